// The piece clipboard and moving pieces, on copies of the sample game's
// custom levels files: the editor starts once, offscreen, with Qt's
// in-process clipboard, and dialogs are answered by the scripted responder.
#include "ResponderTestMain.h"
#include "editor/LevelWindowKit.h"

int main(int argc, char** argv)
{
    return testmain::Run(argc, argv, {},
                         [] { ::testing::AddGlobalTestEnvironment(new editortest::LevelWindowEnvironment); });
}

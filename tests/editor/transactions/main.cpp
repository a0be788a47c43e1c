// The Resize Piece Set and Piece Set Animation windows on the sample game:
// the editor starts once, offscreen, and the windows are worked with the
// scripted responder's mouse and key actions.
#include "ResponderTestMain.h"
#include "editor/LevelWindowKit.h"

int main(int argc, char** argv)
{
    return testmain::Run(argc, argv, {},
                         [] { ::testing::AddGlobalTestEnvironment(new editortest::LevelWindowEnvironment); });
}

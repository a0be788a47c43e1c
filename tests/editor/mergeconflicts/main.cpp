// A level that a merge left with conflicts, opened in the editor on the
// sample game: offscreen, dialogs answered by the scripted responder.
#include "ResponderTestMain.h"
#include "editor/LevelWindowKit.h"

int main(int argc, char** argv)
{
    return testmain::Run(argc, argv, {},
                         [] { ::testing::AddGlobalTestEnvironment(new editortest::LevelWindowEnvironment); });
}

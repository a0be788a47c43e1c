// The Resize Level window on the sample game: the editor starts once,
// offscreen, and the window is driven with mouse, keys and the responder.
#include "ResponderTestMain.h"
#include "editor/LevelWindowKit.h"

int main(int argc, char** argv)
{
    return testmain::Run(argc, argv, {},
                         [] { ::testing::AddGlobalTestEnvironment(new editortest::LevelWindowEnvironment); });
}

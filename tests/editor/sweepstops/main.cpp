// Commands that walk every level of a levels file, meeting a level they cannot
// read or one another program changes while they run, on the sample game: the
// editor starts once, offscreen, and dialogs are answered by the scripted
// responder.
#include "ResponderTestMain.h"
#include "editor/LevelWindowKit.h"

int main(int argc, char** argv)
{
    return testmain::Run(argc, argv, {},
                         [] { ::testing::AddGlobalTestEnvironment(new editortest::LevelWindowEnvironment); });
}

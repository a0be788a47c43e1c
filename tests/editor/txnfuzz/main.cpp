// Random multi-file commands stopped at random files, in a program of their
// own: what each stop leaves in memory stays out of the other tests. The
// editor starts once, offscreen, and dialogs are answered by the scripted
// responder.
#include "ResponderTestMain.h"
#include "editor/FileSeams.h"
#include "editor/LevelWindowKit.h"

int main(int argc, char** argv)
{
    return testmain::Run(argc, argv, {},
                         [] { ::testing::AddGlobalTestEnvironment(new editortest::LevelWindowEnvironment); });
}

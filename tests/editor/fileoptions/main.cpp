// File Options and the password change on the sample game: the editor starts
// once, offscreen, with no levels file open; dialogs are answered by the
// scripted responder.
#include "ResponderTestMain.h"
#include "editor/fileoptions/FileOptionsKit.h"

int main(int argc, char** argv)
{
    return testmain::Run(argc, argv, {},
                         [] { ::testing::AddGlobalTestEnvironment(new editortest::LevelsFilesEnvironment); });
}

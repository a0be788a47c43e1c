// Levels files on disk as two editors and the file system leave them: the
// editor starts once, offscreen, with no levels file open; a second editor,
// when a test needs one, is this program again, run with a script.
#include "ResponderTestMain.h"
#include "editor/ondisk/OnDiskKit.h"

int main(int argc, char** argv)
{
    return testmain::Run(argc, argv, {}, [] {
        editortest::SecondEditor::Filter();
        ::testing::AddGlobalTestEnvironment(new editortest::OnDiskEnvironment);
    });
}

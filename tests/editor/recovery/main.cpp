// Recovery copies of changed levels: the tests start editors as separate
// processes (this program again, with a script) on one home, kill them and
// start others; the program itself starts no editor. The editors' file
// operations in the copies' folder go through FileSeams.h, which kills one
// at a chosen operation and notes the syncs it owes.
#include "ResponderTestMain.h"
#include "editor/FileSeams.h"
#include "editor/recovery/RecoveryKit.h"

int main(int argc, char** argv)
{
    return testmain::Run(argc, argv, {}, [] {
        editortest::Editor::Filter();
        ::testing::AddGlobalTestEnvironment(new editortest::RecoveryEnvironment);
    });
}

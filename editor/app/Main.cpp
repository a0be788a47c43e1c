// The program's entry.
#include "MainProgram.h"
#include "NQP_LargePages.h"

int main()
{
    NQP_RunWithHeapOnLargePages();
    return EditorMain();
}

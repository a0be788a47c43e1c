// The program's entry.
#include "MainProgram.h"

int main()
{
    return EditorMain();
}

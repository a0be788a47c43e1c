// The program's entry.
#include "MainProgram.h"

int main(int argc, char** argv)
{
    return EditorMain(argc, argv);
}

// Keys typed through the X server under the keyboard layouts of three
// countries. The layout is the X server's own, so the program runs on a
// server of its own.
#include "editor/OwnServerMain.h"

int main(int argc, char** argv)
{
    return editortest::RunOnAServerOfItsOwn(argc, argv, "TARN_KEYS_OWN_SERVER");
}

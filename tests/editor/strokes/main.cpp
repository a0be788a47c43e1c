// Strokes drawn with the X server's mouse as quickly as a hand draws them. The
// pointer is the X server's own, so the program runs on a server of its own.
#include "editor/OwnServerMain.h"

int main(int argc, char** argv)
{
    return editortest::RunOnAServerOfItsOwn(argc, argv, "TARN_STROKES_OWN_SERVER");
}

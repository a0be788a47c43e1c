// The stamp buffer, picking up and stamping.
#include "LevelEditor.h"
#include "NQ_PLISTs.h"

PlistTag* pickupPlist = nullptr;

// Stand-in: the buffer emptied, the selection and the picked-up parameters dropped.
void LevelEditor::ClearBuffer()
{
    for (UInt32 i = 0; i < pieceBuff.Size(); ++i)
        pieceBuff[i] = 0;
    chosenRect = Rect{0, 0, 0, 0};
    firstChosen = 0xFFFF;
    if (pickupPlist) {
        pickupPlist->DeleteChildren();
        delete pickupPlist;
        pickupPlist = nullptr;
    }
}

// Stand-in: the layer made current and the buffer cleared.
void LevelEditor::SelectLayer(SInt8 newLayer)
{
    layer = newLayer;
    ClearBuffer();
}

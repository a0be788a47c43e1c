#include "Clipboard.h"

// Stand-ins: the piece clipboard is not built yet.
void ClearClipboardPieces() {}

void Menu_CopyPieces() {}

void CheckClipboardPieces() {}

void CopyPicture(PicHandle) {}

PicHandle PastePicture()
{
    return nullptr;
}

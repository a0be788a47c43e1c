// The editor's pieces on the clipboard, and pictures put on it and taken off it.
#pragma once

#include "NQ_PixMaps.h"

// Removes the editor's pieces from the clipboard.
void ClearClipboardPieces();
// Copies the palette's selected pieces to the clipboard.
void Menu_CopyPieces();
// Moves the clipboard's pieces over the palette selection.
void Menu_PastePieces();
// Brings clipWIDTH and clipHEIGHT up to date with the clipboard.
void CheckClipboardPieces();
// Puts the picture on the clipboard (the caller keeps it); null does nothing.
void CopyPicture(PicHandle picture);
// The clipboard's picture, owned by the caller; null when there is none.
PicHandle PastePicture();

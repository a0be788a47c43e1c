// The masks dialog of the Pset Tools menu.
#pragma once

#include "NQ_InterfaceBuilder.h"
#include "NQ_PixMaps.h"
#include "NQ_Types.h"

class LevelEditor;
class PieceSet;

// The masks dialog, or the shadows editor, while it is open, else null.
extern WindowRef pieceMasksDlog;
extern Rect pieceMasksRect;
extern UInt16 curPieceMask;

// The masks dialog for a global piece number (negative: the palette's first
// chosen piece). maskOut gets the chosen mask when it ends with 'ok  ' on an
// editable set; multiple adds " (multiple pieces)" to the prompt; a
// non-empty prompt replaces the standard one. The command that ended it.
OSType PieceMasksDialog(SInt32 piece, SInt16* maskOut, UInt8 multiple, const unsigned char* prompt);
void PieceMasksDialogHandler(WindowRef window, UInt32 command, ControlPartCode part);
// The Edit Masks command: the masks dialog on the selected pieces.
void Menu_EditMasks();

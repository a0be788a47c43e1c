// The shadows and alpha editor of the Pset Tools menu, and what it shares
// with the masks dialog and colour filtering.
#pragma once

#include "NQ_InterfaceBuilder.h"
#include "NQ_PixMaps.h"
#include "NQ_Types.h"

class LevelEditor;
class PieceSet;

// The editor's window is pieceMasksDlog (MasksDialog.h), shared with the masks
// dialog: one of the two is open at a time.
// The right well (shadows or alpha), the well that has the focus, and which
// of the two that is (0 pieces, 1 shadows; kept from one opening to the next).
extern ControlRef shadowsWell, focusWellRef;
extern UInt8 whichWell;
extern PicHandle piecesPict, shadowsPict;
extern ControlRef previewCheck;
extern PieceSet* editEffectsPset;
extern UInt8 effectsCanEdit;
extern EventHandlerProcPtr pieceShadowsHandlerUPP;

// Opens the editor on the brush's pieces: 'ok  ' or 'not!' as it ended; 0
// without a level editor; 'not!' when saving the open levels was cancelled;
// -1 when the user declined to create an alpha image.
OSType PieceShadowsDialog(UInt8 alphaMode);
// The editor window's handler of control hits and key-downs; commandOut
// (an OSType) receives the command that ends it.
OSStatus PieceShadowsHandler(NQPTarget* target, const NQPEvent* event, void* commandOut);
// whichWell from focusWellRef.
void CheckWhichWell();
// True unless every pixel of the rectangle of a 16-bit map is white.
bool CheckShadowColors(PixMapHandle pixmap, const Rect* rect);
// Centred text in `colour`.
void SetControlFontColor_Centered(ControlRef control, RGBColor colour);
// The name of the set's piece with that local index into nameOut (a Str31):
// true when it is not empty; false, with an empty name, outside the set.
bool GetPieceName(PieceSet* set, SInt32 index, unsigned char* nameOut);

// The Edit Shadows and Edit Alpha commands: the editor on the selected pieces.
void Menu_EditShadows();
void Menu_EditAlpha();

// ---- shared with the masks dialog and colour filtering ----

// Every 16-bit pixel of `rect` copied from src to dst as the table's entry for it.
void CopyThroughTable(PixMapHandle src, PixMapHandle dst, const Rect& rect, const UInt16* table);
// The brush's first piece as a global number: the stamp buffer's first
// entry, or the palette's first chosen piece of the current set when that
// entry is empty; 0 when there is none.
UInt16 BrushFirstPiece(LevelEditor* editor);
// The editor's current piece set, or null.
PieceSet* CurrentPieceSet(LevelEditor* editor);
// A level editor with a brush, a palette selection and the palette window open.
bool PieceArtReady();
// The default button "Save" (editable) or "OK" ('ok  ') and "Cancel"
// ('not!', hidden when not editable), both 4 pixels left of their standard
// places in a dialog of `local`'s size. Gives the OK button; cancelOut gets Cancel.
ControlRef AddSaveCancel(WindowRef window, const Rect& local, bool editable, ControlRef* cancelOut);

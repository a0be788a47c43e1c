#include "RandomBrushPick.h"

#include "Globals.h"
#include "LevelEditor.h"
#include "LevelView.h"
#include "NQ_Levels.h"
#include "NQ_Windows.h"

bool AddPaletteCellToRandomBrush(LevelEditor& editor, SInt32 column, SInt32 row)
{
    Level* level = editor.level;
    if (!level || editor.curPset < 0 || editor.curPset >= level->NumPieceSets()) return false;
    PieceSet* set = level->pset[UInt32(editor.curPset)];
    if (!set || column < 0 || row < 0 || column >= set->PiecesH()) return false;
    const SInt32 k = row * set->PiecesH() + column;
    if (k >= set->NumPieces()) return false;
    const UInt16 piece = set->GlobalPiece(UInt16(k));
    const SInt8 pieceLayer = set->Layer(UInt16(k));
    if (pieceLayer < 0 || level->propTable[piece] == 0) return false;
    // The brush, until now another or of another layer, becomes this one cell.
    RandomBrush kept = editor.randomBrush;
    if (pieceLayer != editor.layer) {
        editor.SelectLayer(pieceLayer);
        kept.Clear();
    } else if (kept.Empty()) {
        editor.ClearBuffer();
    }
    editor.SetBufferSize(1, 1);
    editor.pieceBuff[0] = piece;
    editor.randomBrush = kept;
    editor.randomBrush.Add(piece);
    // The palette outlines each piece of the choice; the selection is the piece added last.
    if (psetWIND) {
        InvalWindowRect(psetWIND, GetPortRect(psetWIND));
        editor.chosenRect = PaletteCellRect(column, row);
        editor.firstChosen = UInt16(k);
    }
    return true;
}

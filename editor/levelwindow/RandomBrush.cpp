#include "RandomBrush.h"

#include <algorithm>
#include <random>

#include "Globals.h"
#include "LevelEditor.h"
#include "NQ_Levels.h"
#include "NQ_Windows.h"

namespace {

std::mt19937_64& Generator()
{
    static std::mt19937_64 generator{std::random_device{}()};
    return generator;
}

} // namespace

UInt32 RandomBrush::WeightOf(UInt16 piece) const
{
    const auto at = std::find(pieces.begin(), pieces.end(), piece);
    return at == pieces.end() ? 0 : weights[size_t(at - pieces.begin())];
}

void RandomBrush::Clear()
{
    pieces.clear();
    weights.clear();
    total = 0;
}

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
    RandomBrush& brush = editor.randomBrush;
    const auto at = std::find(brush.pieces.begin(), brush.pieces.end(), piece);
    if (at == brush.pieces.end()) {
        brush.pieces.push_back(piece);
        brush.weights.push_back(1);
    } else {
        ++brush.weights[size_t(at - brush.pieces.begin())];
    }
    ++brush.total;
    // The palette outlines the piece added last.
    if (psetWIND) {
        const SInt16 cell = smallEditSIZE;
        InvalWindowRect(psetWIND, GetPortRect(psetWIND));
        editor.chosenRect = Rect{SInt16(row * cell), SInt16(column * cell), SInt16((row + 1) * cell),
                                 SInt16((column + 1) * cell)};
        editor.firstChosen = UInt16(k);
    }
    return true;
}

UInt16 DrawRandomPiece(LevelEditor& editor)
{
    const RandomBrush& brush = editor.randomBrush;
    if (brush.total == 0) return 0;
    UInt32 drawn = UInt32(Generator()() % brush.total);
    for (size_t i = 0; i < brush.pieces.size(); ++i) {
        if (drawn < brush.weights[i]) return brush.pieces[i];
        drawn -= brush.weights[i];
    }
    return brush.pieces.back();
}

void SeedRandomBrushes(UInt64 seed)
{
    Generator().seed(seed);
}

/*
 * Finds the words a piece is shown by. A level's piece number is looked up in psetTable to find
 * its set, and LocalPiece turns it into an index within that set. The name the set keeps wins if
 * anything is left once trailing blanks are cut; otherwise one is built from the index, the set's
 * name and, on request, the layer.
 */
#include "NQ_PieceNames.h"

#include "NQ_LevelConflicts.h"
#include "NQ_Levels.h"
#include "NQ_MacRoman.h"

std::string KeptPieceName(PieceSet* set, SInt32 index)
{
    if (!set || index < 0 || index >= set->NumPieces() || UInt32(index) >= set->piece.Size()) return {};
    std::string name = PStrToUTF8(set->piece[UInt32(index)].name);
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    return name;
}

PieceSet* PieceSetOf(Level& level, UInt16 piece)
{
    // A number past the table's end counts as slot -1, which the range check below turns into
    // null.
    const SInt8 slot = piece < level.psetTable.Size() ? level.psetTable[piece] : SInt8(-1);
    return slot >= 0 && slot < level.NumPieceSets() && UInt32(slot) < level.pset.Size()
               ? level.pset[UInt32(slot)]
               : nullptr;
}

std::string PieceName(PieceSet* set, SInt32 index, bool withLayer)
{
    if (!set || index < 0 || index >= set->NumPieces() || UInt32(index) >= set->piece.Size()) return {};
    std::string name = KeptPieceName(set, index);
    if (!name.empty()) return name;
    name = "piece " + std::to_string(index) + " of the set \"" + PStrToUTF8(set->name) + "\"";
    const SInt8 layer = set->piece[UInt32(index)].layer;
    return withLayer && layer >= 0 && layer < 9 ? name + ", " + LevelLayerName(layer) : name;
}

std::string PieceName(Level& level, UInt16 piece, bool withLayer)
{
    PieceSet* set = PieceSetOf(level, piece);
    const std::string name = set ? PieceName(set, set->LocalPiece(piece), withLayer) : std::string();
    return name.empty() ? "piece " + std::to_string(piece) : name;
}

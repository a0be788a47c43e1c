// Finding a piece in the current level window: Find Piece counts its
// placements on each layer, Find Next and Find Previous bring each into view
// in reading order (row by row, left to right, lower layer first).
#pragma once

#include <vector>

#include "NQ_Types.h"

class Level;
struct CellRect;

// A placement of a piece: its layer and its cell.
struct PiecePlacement
{
    SInt8 layer;
    SInt32 cell;
    bool operator==(const PiecePlacement&) const = default;
};

// Every placement of `piece` in the level, in reading order.
std::vector<PiecePlacement> PlacementsOf(Level& level, UInt16 piece);
// Where Replace Piece acts: either scope is cut to the selection where one is made.
enum class ReplaceScope : UInt8 { kCurrentLayer, kEveryLayer };
// The placements of `piece` Replace Piece changes in `scope`, in reading
// order; `layer` is the current layer; with `within`, only its cells.
std::vector<PiecePlacement> PlacementsToReplace(Level& level, UInt16 piece, ReplaceScope scope, SInt8 layer,
                                                const CellRect* within = nullptr);
// Find Piece: the brush's first piece (a piece chosen in the palette), else
// the current layer's piece under the brush frame, counted on each layer of
// the current level in an alert; the first placement is brought into view.
void Menu_FindPiece();
// Find Next (step 1) and Find Previous (step -1): the next placement of the
// found piece after (before) the last one shown, round the level's end;
// Find Piece first when none was found yet.
void Menu_FindNext(int step);
// Replace Piece: every placement of the found piece on the current layer, or
// on every layer where it lies on others too (inside the selection where one
// is made), becomes the brush's first
// piece, after a question that says how many, as one step of the history; an
// alert says how many cells changed. A piece of another layer, one that is
// not drawn, and a locked layer are refused in words; on Stamps a cell keeps
// its parameters only where both pieces are markers of the same kind, and the
// question says how many go.
void Menu_ReplacePiece();

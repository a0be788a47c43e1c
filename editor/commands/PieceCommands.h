// Commands on the pieces selected in the piece-set window: their layer and
// draw property, "X" Pieces, animation clearing, Check Usage and Custom
// Stairs. Menu_SetPieceLayer, Menu_SetPieceProp, Menu_XPieces,
// Menu_CheckUsage and Menu_CustomStairs are declared in Commands.h.
#pragma once

#include <vector>

#include "NQ_Types.h"

class Level;

// Sets the animation target and delay of the selected pieces to 0 and writes
// the set's property list; with confirm the user is asked first. True when
// it ran to the end.
bool Menu_ClearAnimation(unsigned char confirm);

// Marks, for each global number of pieceTable, whether the level places it:
// one read of every cell, layers from 0 upward. Entries of 0 never match.
void FindPlacedPieces(Level& level, const std::vector<UInt16>& pieceTable, std::vector<UInt8>* found);

// The writes of Custom Stairs, in order; customStairsHOOK (tests) is called
// before each.
enum CustomStairsWrite : UInt8 {
    kStairsPictureWrite,  // the set's picture
    kStairsPropertyWrite, // the draw properties (LevelEditor::SetPieceProp)
    kStairsLayerWrite,    // Set Layer's sweep and the set
    kStairsFinalWrite,    // the set's property list
};
extern void (*customStairsHOOK)(CustomStairsWrite write);

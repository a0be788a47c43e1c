// Commands on the pieces selected in the piece-set window: their layer and
// draw property, "X" Pieces, animation clearing, Check Usage and Custom
// Stairs.
#pragma once

#include <string>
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
// How many times the level places each entry's piece (0 for an entry 0).
void CountPlacedPieces(Level& level, const std::vector<UInt16>& pieceTable, std::vector<UInt32>* counts);
// The level `name` as the designer sees it: as its window holds it, unsaved
// changes and all, when it is open; else `saved`, as a sweep read its file.
Level& LevelAsShown(Level& saved, const std::string& name);

// The writes of Custom Stairs, in order; customStairsHOOK (tests) is called
// before each.
enum CustomStairsWrite : UInt8 {
    kStairsPictureWrite,  // the set's picture
    kStairsPropertyWrite, // the draw properties (LevelEditor::SetPieceProp)
    kStairsLayerWrite,    // Set Layer's sweep and the set
    kStairsFinalWrite,    // the set's property list
};
extern void (*customStairsHOOK)(CustomStairsWrite write);

// Gives the selected pieces a layer (-1: chosen from the Layer pop-up at the
// mouse) and moves their placements in every level of the open levels file;
// with confirm the user is asked first. True when it ran to the end.
bool Menu_SetPieceLayer(SInt8 layer, UInt8 confirm);
// The Property pop-up at the mouse: the chosen draw property to the selected pieces.
void Menu_SetPieceProp();
// Wipes the selected pieces out of their set and every level.
void Menu_XPieces();
// Shows, piece by piece, the first level found to place each selected piece.
void Menu_CheckUsage();
// Turns an 8 x 3 palette selection into the custom stair pieces.
void Menu_CustomStairs();

// The piece hash: pairs of pieces that the stair builder joins into a third
// piece showing both (a stair crossing a floor edge, a stair meeting a ladder
// top).
#pragma once

#include <map>

#include "NQ_Types.h"

// Keyed by (placed piece x 65,536) + existing piece; the joined piece.
extern std::map<UInt32, UInt16> pieceHASH;

// Enters the game's joins; called once at start.
void SetupPieceHash();
// Stores `joined` for the pair, replacing an earlier value. `flag` is unused.
void AddHashPiece(UInt16 existing, UInt16 placed, UInt16 joined, UInt8 flag);
// The joined piece of the pair, or 0 when the pair has none.
UInt16 GetPieceHash(UInt16 existing, UInt16 placed);

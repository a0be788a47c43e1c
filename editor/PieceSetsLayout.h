// The piece-set grid: for each kind of piece set (built-in, custom) 96 slots,
// each a fixed base piece owned by at most one set.
#pragma once

#include "NQ_PixMaps.h"
#include "NQ_Types.h"

struct PsetGridEntry
{
    PixMapHandle thumbnail;
    UInt16 basePiece;
    Str31 name; // empty: the slot is free
};

// Builds the built-in grid (custom 0) or the open levels file's grid (1).
void InitPieceSetsLayout(UInt8 custom);

// The benches' dense level, the same for a seed on every machine: every
// layer about 40 % filled, each piece a single cell between single empty
// cells and pairs of them, and each piece one of 256 pieces of one set
// ("Basic Stuff", whose pieces are numbered 20 to 39 across its rows of
// 256), picked cell by cell. The editor's benches (bench/editor_lib.sh) and
// git's (bench/gitlevels) draw, stroke and merge this level.
#pragma once

#include "NQ_Levels.h"

#include <cstddef>
#include <random>

// The set's k-th piece (0 to 255), row after row of its 20 columns.
inline UInt16 DenseLevelPiece(UInt32 k)
{
    return UInt16(k / 20 * 256 + 20 + k % 20);
}

// Every layer of `level` filled so, its size kept.
inline void FillDenseLevel(Level& level, UInt32 seed)
{
    std::mt19937 random(seed);
    const size_t cellsOfLayer = size_t(level.sizeX) * size_t(level.sizeY);
    for (SInt16 l = 0; l < level.NumLayers(); l++) {
        UInt16* layer = &level.piece[UInt32(l)][0];
        for (size_t c = 0; c < cellsOfLayer;) {
            layer[c++] = DenseLevelPiece(random() % 256);
            for (UInt32 gap = 1 + random() % 2; gap > 0 && c < cellsOfLayer; gap--)
                layer[c++] = 0;
        }
    }
}

// Piece sets' pictures at a reduced scale, made once per set and scale and
// kept until the set lets go of them or its picture is written: what the
// level window's reduced views and the level's exported pictures draw from.
// A set's pictures at every scale from 1/2 to 1/32 together hold fewer
// pixels than two thirds of its picture.
#pragma once

#include <vector>

#include "NQ_Types.h"

class Level;
class PieceSet;

// The set's picture at 1/divisor (2 to 32), each pixel the average of the
// visible pixels it stands for, the key colour where fewer than half show;
// *width is its width in pixels. Made at the first call for the set and
// divisor (kept beside the set's other scales); null when the set has no picture.
const UInt16* ReducedPicture(PieceSet* set, SInt32 divisor, SInt32* width);
// Lets go of the reduced pictures of a set, or of every set of a level and
// the layers' pictures kept for it.
void FreeReducedPictures(const PieceSet* set);
void FreeLevelReducedPictures(Level* level);

// At a pixel a cell, each layer's pixel for each cell (the key colour where
// its piece shows none) beside the cells it was found from, and the pixels
// the layers laid over one another leave (the key colour where none shows)
// with the layer each comes from, kept for the last level drawn so from
// draw to draw: the level window's reduced view fills and reads them. A row
// is made at its first draw.
struct LayerPictures
{
    static constexpr UInt16 kNoLayer = 0xFFFF;
    const Level* level = nullptr;
    SInt32 width = 0, height = 0, layers = 0;
    UInt64 pieces = 0;                 // what the pixels were found with
    std::vector<UInt16> cells, pixels; // layer after layer, row after row
    std::vector<UInt16> shown;         // row after row
    std::vector<UInt16> top;           // the layer shown, or kNoLayer
    std::vector<UInt8> made;           // by row
    std::vector<UInt16> leftOut;       // by row, the layers left out of `shown`
};
LayerPictures& KeptLayerPictures();
// The reduced pictures in memory.
SInt32 ReducedPictureCount();
// Moves at each reduced picture made or let go: a picture made again may
// take the memory of the one let go, so its address cannot tell them apart.
UInt64 ReducedPicturesGeneration();

// Below 1:1 the sky behind the pieces is the sky picture (at the top-left of
// the level's back map) taken at every divisor-th pixel and repeated: the
// picture's place of the view's pixel `at` (counted from the view's edge) on
// a side of the picture `size` pixels long (SkyRepeatSize).
inline SInt32 ReducedSkyPlace(SInt32 at, SInt32 divisor, SInt32 size)
{
    return at * divisor % size;
}

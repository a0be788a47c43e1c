// Piece sets' pictures at a reduced scale, made once per set and scale and
// kept until the set lets go of them: what the level window's reduced views
// and the level's exported pictures draw from.
#pragma once

#include "NQ_Types.h"

class Level;
class PieceSet;

// The set's picture at 1/divisor (2 to 32), each pixel the average of the
// visible pixels it stands for, the key colour where fewer than half show;
// *width is its width in pixels. Made at the first call for the set and
// divisor; null when the set has no picture.
const UInt16* ReducedPicture(PieceSet* set, SInt32 divisor, SInt32* width);
// Lets go of the reduced pictures of a set, or of every set of a level.
void FreeReducedPictures(const PieceSet* set);
void FreeLevelReducedPictures(Level* level);
// The reduced pictures in memory.
SInt32 ReducedPictureCount();
// Moves at each reduced picture made or let go: a picture made again may
// take the memory of the one let go, so its address cannot tell them apart.
UInt64 ReducedPicturesGeneration();

// Below 1:1 the sky behind the pieces is the level's back map taken at every
// divisor-th pixel and repeated: the back map's place of the view's pixel
// `at` (counted from the view's edge) on a side of the map `size` pixels long.
inline SInt32 ReducedSkyPlace(SInt32 at, SInt32 divisor, SInt32 size)
{
    return at * divisor % size;
}

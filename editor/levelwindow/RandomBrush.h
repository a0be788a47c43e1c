// The random brush: pieces taken into the brush as a choice, each with a
// weight (how many times it was added); while the choice holds pieces, each
// cell a stroke stamps takes one of them at random, in proportion to its
// weight. The pieces palette adds them (RandomBrushPick.h); any other choice
// of the brush (a click, a pick-up, a layer) ends it.
#pragma once

#include <vector>

#include "NQ_Types.h"

struct RandomBrush
{
    std::vector<UInt16> pieces;  // the choice, each piece once, in the order added
    std::vector<UInt32> weights; // each piece's weight, beside it
    UInt32 total = 0;            // the weights' sum

    bool Empty() const { return pieces.empty(); }
    // The piece's weight; 0 for a piece not in the choice.
    UInt32 WeightOf(UInt16 piece) const;
    // The piece into the choice, or its weight one more when it is there.
    void Add(UInt16 piece);
    void Clear();
    // One of the pieces drawn at random by weight; 0 for an empty choice.
    UInt16 Draw() const;
};

// The draws from now on follow `seed`, the same for the same seed: for tests.
void SeedRandomBrushes(UInt64 seed);

// The random brush: pieces taken into the brush as a choice, each with a
// weight (how many times it was added); while the choice holds pieces, each
// cell a stroke stamps takes one of them at random, in proportion to its
// weight. Ctrl+click on a piece of the pieces palette adds it, as
// Ctrl+Return does on the highlighted piece in the palette's keyboard mode;
// any other choice of the brush (a click, a pick-up, a layer) ends it.
#pragma once

#include <vector>

#include "NQ_Types.h"

class LevelEditor;

struct RandomBrush
{
    std::vector<UInt16> pieces;  // the choice, each piece once, in the order added
    std::vector<UInt32> weights; // each piece's weight, beside it
    UInt32 total = 0;            // the weights' sum

    bool Empty() const { return pieces.empty(); }
    // The piece's weight; 0 for a piece not in the choice.
    UInt32 WeightOf(UInt16 piece) const;
    void Clear();
};

// Adds the piece at (column, row) of the palette's current set to the
// window's choice: a piece of another layer than the brush's selects that
// layer and starts the choice again. The brush shows the piece just added.
// False when no piece of the set lies there.
bool AddPaletteCellToRandomBrush(LevelEditor& editor, SInt32 column, SInt32 row);
// One of the choice's pieces drawn at random by weight; 0 for an empty choice.
UInt16 DrawRandomPiece(LevelEditor& editor);
// The draws from now on follow `seed`, the same for the same seed: for tests.
void SeedRandomBrushes(UInt64 seed);

// The pieces palette worked by keys: F6 gives it the keyboard (opening it
// first) and gives the keyboard back to the level window; in it the arrows
// move the highlighted piece, Shift and the arrows grow a block from it as a
// drag does, and Return takes it into the brush as a click does.
#pragma once

#include "NQ_Types.h"

class LevelEditor;

// The keys of this pass that the palette takes (F6 in the level window, the
// palette's keys in the palette). A key taken is used up.
void PaletteKeys();
// The start of a choice in the palette, by a press or by Return: the brush
// emptied, the layer of the piece at `first` (a palette cell) made current,
// the stamp tool chosen and the cell outlined as the selection.
void BeginPaletteChoice(LevelEditor* editor, const Rect& first);

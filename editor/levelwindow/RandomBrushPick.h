// The random brush's choice taken from the pieces palette: Ctrl+click on a
// piece adds it, as Ctrl+Return does on the highlighted piece in the
// palette's keyboard mode.
#pragma once

#include "NQ_Types.h"

class LevelEditor;

// Adds the piece at (column, row) of the palette's current set to the
// window's choice: a piece of another layer than the brush's selects that
// layer and starts the choice again. The brush shows the piece just added.
// False when no piece of the set lies there.
bool AddPaletteCellToRandomBrush(LevelEditor& editor, SInt32 column, SInt32 row);

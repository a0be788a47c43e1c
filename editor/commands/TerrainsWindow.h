// Piece Sets > Tools > Terrains: the terrains of the current piece set and the marks
// of its pieces. A list of the set's pieces, each with its marks in words; a
// button for each corner, edge and the middle of the piece chosen, which a
// click or Space turns to the next value ("any", "empty", each terrain in
// turn); the set's terrains, added, renamed and recoloured from the Name and
// Colour (#RRGGBB) fields, and deleted; Undo of
// each change. Save writes the marks beside the set and makes the terrain
// chosen in the list the one the Terrain tool paints.
#pragma once

#include "NQ_Types.h"

class LevelEditor;

// False when there is no current set, or when the window was cancelled.
bool TerrainsWindow(LevelEditor* editor);

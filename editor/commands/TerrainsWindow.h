// Piece Sets > Tools > Terrains: the terrains of the current piece set and the marks
// of its pieces. The set's pieces drawn as the palette lays them out, each
// with its marks over it (a square of the terrain's colour at each corner,
// edge and middle marked); a click on one of those spots of a piece gives it
// the terrain chosen in the list, a click again or with a modifier clears it.
// The piece chosen drawn large, marked the same way by clicks on its thirds.
// A list of the set's pieces, each with its marks in words; a button for each
// corner, edge and the middle of the piece chosen, beside the large piece
// where the spot lies, showing its value, which a click or Space turns to the
// next ("any", "empty", each terrain in turn); the set's
// terrains, added, renamed and recoloured from the Name and Colour (#RRGGBB)
// fields, and deleted; Undo of each change. Save writes the marks beside the
// set and makes the terrain chosen in the list the one the Terrain tool paints.
#pragma once

#include "NQ_Types.h"

class LevelEditor;

// False when there is no current set, or when the window was cancelled.
bool TerrainsWindow(LevelEditor* editor);

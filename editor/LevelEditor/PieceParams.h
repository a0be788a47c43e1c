// The piece parameter store: the "Piece Params" dictionaries of a level, one
// per cell that has settings, and the level editor's per-cell flags.
#pragma once

// Sets every cell's flag of the current editor's hasParams to whether the
// level holds a dictionary for that cell.
void CheckPlistTags();
// The hook run before a level is saved or the preview copy is written.
void ClearOldPlistTags();

#include "NQ_Types.h"

class PlistTag;

// Tidies the cell's dictionary (empty parts removed, the dictionary itself
// when nothing is left) and sets its hasParams flag to whether it remains.
void CheckPieceHasParams(long cell);
// The cell's dictionary receives a deep copy of the children of `params`.
void SetPieceParams(long cell, PlistTag* params);
// Deletes the cell's dictionary: true when there was one.
bool ClearPlistTags(long cell);
// The parameter dialog of the Stamps-layer piece of a cell.
void EditPieceParams(long cell, UInt16 piece);

class Level;

// The exits dialog as a sheet of `parent`: true when it ended with OK.
bool SetExitsDialog(Level* level, unsigned char readOnly, WindowRef parent);

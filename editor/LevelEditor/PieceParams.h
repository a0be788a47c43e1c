// The piece parameter store: the "Piece Params" dictionaries of a level, one
// per cell that has settings, and the level editor's per-cell flags.
#pragma once

// Sets every cell's flag of the current editor's hasParams to whether the
// level holds a dictionary for that cell.
void CheckPlistTags();
// The hook run before a level is saved or the preview copy is written.
void ClearOldPlistTags();

// An open level's file that another program changed on disk (a pull, a
// merge, another editor's save): a level without unsaved changes is read
// again and drawn, one with changes is kept and the designer told; a file
// removed, or one that does not read, leaves the window's level as it is and
// is said once.
#pragma once

#include "NQ_Types.h"

// Looks at the files of the open levels as the program comes to the front
// or another of its windows becomes active, and while it is in front, a
// moment after the system tells of a change to one of them (every two
// seconds where the system cannot tell of them all); not while a press is held, taken by this pass or queued
// (the look waits for the stroke's end: a level is read again between strokes). A file is changed when the
// look a save takes before replacing it would find it changed. True when a window's level or words changed:
// the pass that follows must be a whole one.
bool FollowLevelFilesOnDisk();
// Makes a look due at the next pass, as a notice of a change would: the tests
// put a press under a due look without waiting out the time.
void MakeLevelFilesLookDue();
// The tick the next look is due at, while the program is in front with
// levels open; 0 when none is due until the system tells of a change.
UInt32 LevelFilesLookDue();

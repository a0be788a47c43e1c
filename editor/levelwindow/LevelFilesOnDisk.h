// An open level's file that another program changed on disk (a pull, a
// merge, another editor's save): a level without unsaved changes is read
// again and drawn, one with changes is kept and the designer told; a file
// removed, or one that does not read, leaves the window's level as it is and
// is said once.
#pragma once

// Looks at the files of the open levels as the program comes to the front
// or another of its windows becomes active, and every two seconds while it
// is in front; not while a press is held, taken by this pass or queued (the
// look waits for the stroke's end: a level is read again between strokes).
// A file is changed when the look a save takes before replacing it would
// find it changed. True when a window's level or words changed: the pass
// that follows must be a whole one.
bool FollowLevelFilesOnDisk();
// Makes a look due at the next pass, as two seconds in front without one
// would: the tests put a press under a due look without waiting out the time.
void MakeLevelFilesLookDue();

// Files and folders followed by the system's notices: a program that must see
// another program's writes learns of them as they happen, where it would
// otherwise look at every file again and again.
#pragma once

#include <string>
#include <vector>

struct NQPFileWatch;

// A watch that follows nothing yet; null without the application object.
NQPFileWatch* NQP_NewFileWatch();
void NQP_DisposeFileWatch(NQPFileWatch* watch);
// Follows exactly `paths` from now on: a file is followed for its writes, its
// removal and its replacement, a folder for the files put into it, taken from
// it or renamed in it. A notice wakes the program's wait for input. False when
// some path could not be followed (it does not exist, or the system follows
// no more): the caller must then look at it itself.
bool NQP_SetWatchedPaths(NQPFileWatch* watch, const std::vector<std::string>& paths);
// Whether a notice came since the last call; the next call starts afresh. A
// file replaced or removed is no longer followed until it is set again.
bool NQP_TakeFileNotice(NQPFileWatch* watch);

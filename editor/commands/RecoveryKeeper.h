// The keeper of this editor's copies: its clock, which every loop serves
// (the main loop, a modal dialog or alert up, a menu held open, a button
// held), and its passes, which decide what to copy when. A copy is written
// off the stroke by a thread of its own, at most about once a second and
// only when the level changed since the last copy, once the latest change
// has had a moment to reach the screen (or the first change not yet copied
// is a second old); it goes when its changes do (a save, a revert, a close
// without saving, a normal quit), never at a quit nobody answered. While a
// button is down the steps closed before the press are copied, never the
// open stroke: a record of them appended, or, when none can say them (the
// level's first change, one after a save), the level whole as they left it,
// the stroke's cells as they were at the press. The X server going away
// ends the editor, but not before its copies hold every change.
#pragma once

#include <sys/types.h>

#include <string>

#include "NQ_Types.h"

class LevelEditor;

// Makes this process the one that keeps copies (a forked child of it keeps
// none), its clock started.
void StartRecoveryKeeper();
// Whether this process keeps the copies.
bool KeepsRecoveryCopies();

// A seam for tests: called on the thread that builds a copy's bytes, before
// it builds them (null: none).
void SetRecoveryBuildHook(void (*hook)());
// Another, called on the main thread at each copy attempted: one started, or
// one whose folder or lock could not be had.
void SetRecoveryAttemptHook(void (*hook)());

// The main loop's share, each pass, and the copies' clock's, whatever loop
// runs: a copy of a changed level started or finished, the copies of levels
// no longer changed (or no longer open) removed. Nothing is written while
// nothing changes.
void RecoveryPass();
// Removes the copies of work that has ended (saved, reverted, closed without
// saving) at once: a window closed unsaved during a quit loses its copy before
// the next window's question, so a kill then cannot offer what was discarded.
void DropCopiesOfEndedWork();

// A quit nobody answered (a quit signal ended its question): every unsaved
// level's copy is written up to the level as it is now, and kept, with the
// windows that close after, for the next start to offer.
void KeepCopiesOfUnsavedWork();
// Whether every open unsaved level has a copy on disk that holds it as it is now.
bool CopiesHoldEveryChange();

// At a quit: waits for a copy being written, then removes every copy this
// editor made and its lock, but those a quit nobody answered kept.
void EndRecovery();

// A level window's copy, as the keeper follows it.
struct TrackedCopy
{
    LevelEditor* editor = nullptr;
    std::string levelsFile;
    std::string level;
    std::string path;
    bool written = false;  // a copy stands at path
    UInt32 generation = 0; // the editor's generation that copy holds
    bool kept = false;     // a quit nobody answered left it for the next start
    // What the next copy may append to: the history's state the copy holds,
    // the check its last record (or the whole copy) ends with, the journal's
    // length, and what decides that a record cannot say what changed.
    bool journal = false;
    UInt64 mark = 0, check = 0;
    off_t steps = 0;
    size_t wholeBytes = 0;
    std::string settings;
    std::string salt; // the whole copy's, which its records take
};

// A copy restored into a level window, followed from now on as this editor's own.
void TrackRestoredCopy(const TrackedCopy& copy);
// What a record cannot carry and the next whole copy must, of the editor's
// level as it is now: its file on disk as last read or saved, its size and its key.
std::string RecoverySettingsOf(LevelEditor& editor);

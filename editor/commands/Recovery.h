// Recovery copies. While a level window's level has unsaved changes the
// editor keeps a copy of it in its own data folder ("Recovery" in
// $XDG_DATA_HOME/Tarn Level Editor), so that a kill, a crash or a power cut
// loses no more than the last seconds of work. A copy is written off the
// stroke, at most about once a second and only when the level changed since
// the last copy, once the latest change has had a moment to reach the screen
// (or the first change not yet copied is a second old), and goes when its
// changes do (a save, a revert, a close
// without saving, a normal quit), never at a quit nobody answered. The
// copies keep their own clock, which every loop serves (the main loop, a
// modal dialog or alert up, a menu held open, a button held): while a button
// is down the steps closed before the press are copied, never the open
// stroke: a record of them appended, or, when none can say them (the level's
// first change, one after a save), the level whole as they left it, the
// stroke's cells as they were at the press. The X server
// going away ends the editor, but not before its copies hold every change. The next
// start offers the copies that no running editor holds: each editor holds a
// lock file of its own in the folder, which the kernel releases when the
// editor dies.
#pragma once

#include <ctime>
#include <string>

#include "NQ_Paths.h"
#include "NQ_Types.h"

// What a copy holds.
struct RecoveryCopy
{
    std::string levelsFile; // the path of the levels file the level is in
    std::string level;      // the level's name, Mac Roman
    time_t when = 0;        // when the copy was taken
    // What the level's file on disk was when the editor last read or saved
    // it: a file that is not that any more was saved since the copy.
    bool seenKnown = false;
    FileSeen seen;
    bool sealed = false; // the level is enciphered under its levels file's password
    // The copy's own salt: sealed, its data and the records after it are
    // enciphered under the password with it, each thing at its own place, so
    // that none shares a stream with another or with the level's file. Empty
    // in a copy an older editor wrote, whose data and records all took the
    // password's own stream, as the level's file does.
    std::string salt;
    std::string data;  // the level file's bytes (sealed: enciphered as above)
    std::string steps; // the complete records appended since (RecoveryJournal.h)
};

// The bytes of a copy's file, and back: false for bytes that are not one
// whole copy (damaged, cut short, another kind of file).
std::string RecoveryCopyBytes(const RecoveryCopy& copy);
bool ReadRecoveryCopy(const std::string& bytes, RecoveryCopy* copy);

// A seam for tests: called on the thread that builds a copy's bytes, before
// it builds them (null: none).
void SetRecoveryBuildHook(void (*hook)());
// Another, called on the main thread at each copy attempted: one started, or
// one whose folder or lock could not be had.
void SetRecoveryAttemptHook(void (*hook)());

// The folder of the copies; with make, made when it is missing. Empty when
// it is not there or cannot be made.
std::string RecoveryFolder(bool make);

// The main loop's share, each pass, and the copies' clock's, whatever loop
// runs: a copy of a changed level started or finished, the copies of levels
// no longer changed (or no longer open) removed. Nothing is written while
// nothing changes.
void RecoveryPass();
// Removes the copies of work that has ended (saved, reverted, closed without
// saving) at once: a window closed unsaved during a quit loses its copy before
// the next window's question, so a kill then cannot offer what was discarded.
void DropCopiesOfEndedWork();

// At start, before the launch palette: the copies that an editor that
// stopped left are offered (Restore, Discard, Later); a copy that does not
// read is named and set aside. Makes this process the one that keeps copies.
void OfferRecoveryCopies();
// When a levels file opens: its copies that no running editor holds, offered as at start.
void OfferRecoveryCopiesOf(const std::string& levelsFile);

// A quit nobody answered (a quit signal ended its question): every unsaved
// level's copy is written up to the level as it is now, and kept, with the
// windows that close after, for the next start to offer.
void KeepCopiesOfUnsavedWork();
// Whether every open unsaved level has a copy on disk that holds it as it is now.
bool CopiesHoldEveryChange();

// At a quit: waits for a copy being written, then removes every copy this
// editor made and its lock, but those a quit nobody answered kept.
void EndRecovery();

// The commands of the offer's buttons: Restore is its default button, Later
// its cancel button (Escape).
constexpr OSType kRestoreCommand = FourCC("ok  ");
constexpr OSType kDiscardCommand = FourCC("disc");
constexpr OSType kLaterCommand = FourCC("not!");

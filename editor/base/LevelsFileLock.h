// One editor per levels file: the editor that opens a levels file holds a
// lock on it, a hidden file in the levels file's folder that names the host,
// process, user and time of the holder and is held with flock() where the
// file system has it. Every editor that has the file open, the holder and
// those that opened it anyway, also keeps a shared flock on the levels file's
// folder, so that the next editor is asked while any of them has it open.
// Another editor opening the same file is told who has it and may still open
// it. A lock whose holder is gone (a killed editor) is taken over without a
// word. Where no lock can be made, the designer is told.
#pragma once

#include <string>

// The lock file's name: hidden, and no level, set, map or temporary's name.
constexpr const char kLevelsFileLockName[] = ".Editor Lock";

struct LevelsFileLockHolder
{
    std::string host, user, time;
    long pid = 0;
};

// How this editor has the open levels file.
enum class LevelsFileLockRole : unsigned char {
    kNone,    // no levels file open, or not yet
    kHolder,  // it holds the lock
    kGuest,   // opened anyway while another editor had it
    kWithout, // no lock could be made
};

// Takes the lock of the levels file at `file` (its folder), first letting go
// of any lock this editor holds. When another editor holds it or has it open
// the designer is asked; false when they cancelled. True when the lock is held
// now, and when the file is opened without it (Open Anyway, or a folder where
// no lock can be made: read-only, or its name taken by something else; the
// designer is told).
bool TakeLevelsFileLock(const std::string& file);
// Lets go of the lock this editor holds, removing its file; nothing when none
// is held.
void ReleaseLevelsFileLock();
// Whether this editor holds the lock of the levels file at `file`.
bool HoldsLevelsFileLock(const std::string& file);
LevelsFileLockRole LevelsFileLockRoleNow();
// What the lock file of the levels file at `file` says of its holder; false
// when there is none or it says nothing.
bool ReadLevelsFileLock(const std::string& file, LevelsFileLockHolder* holder);

// A command that changes several files holds the lock of its journal for its
// whole run; a repair takes it first, so that it touches only an abandoned
// command.
enum class JournalLock : unsigned char {
    kHeld,        // taken, and `path` still names the journal
    kBusy,        // another process holds it, or the journal was removed meanwhile
    kUnsupported, // the file system has no flock
};
// Takes the lock of the journal open as `fd` at `path`, never waiting.
JournalLock LockChangeJournal(int fd, const std::string& path);

// flock(); a test puts a stand-in for a file system without it here.
extern int (*levelsFileFLOCK)(int fd, int operation);

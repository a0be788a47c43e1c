// One editor per levels file: the editor that opens a levels file holds a
// lock on it, a hidden file in the levels file's folder that names the host,
// process, user and time of the holder and is held with flock() where the
// file system has it. Another editor opening the same file is told who has
// it and may still open it. A lock whose holder is gone (a killed editor) is
// taken over without a word.
#pragma once

#include <string>

// The lock file's name: hidden, and no level, set, map or temporary's name.
constexpr const char kLevelsFileLockName[] = ".Editor Lock";

struct LevelsFileLockHolder
{
    std::string host, user, time;
    long pid = 0;
};

// Takes the lock of the levels file at `file` (its folder), first letting go
// of any lock this editor holds. When another editor holds it the designer
// is asked; false when they cancelled. True when the lock is held now, and
// when the file is opened without it (Open Anyway, or a folder where no lock
// can be made: read-only, or its name taken by something else).
bool TakeLevelsFileLock(const std::string& file);
// Lets go of the lock this editor holds, removing its file; nothing when none
// is held.
void ReleaseLevelsFileLock();
// Whether this editor holds the lock of the levels file at `file`.
bool HoldsLevelsFileLock(const std::string& file);
// What the lock file of the levels file at `file` says of its holder; false
// when there is none or it says nothing.
bool ReadLevelsFileLock(const std::string& file, LevelsFileLockHolder* holder);

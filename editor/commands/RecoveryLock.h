// The copies' folder ("Recovery" in the editor's own data folder) and this
// editor's lock in it: a file under flock, put in place already locked, so
// that no other editor finds it free while this one runs; the kernel
// releases it when the editor dies, and the next start offers what it left.
// The copies' files are named after the lock's id, and come and go here.
#pragma once

#include <string>

constexpr char kRecoveryCopyExtension[] = ".copy";
constexpr char kRecoveryLockExtension[] = ".lock";
// Added to a copy's file, or its journal's, that does not read: set aside, never deleted.
constexpr char kRecoveryDamagedExtension[] = ".damaged";

// The folder of the copies; with make, made when it is missing. Empty when
// it is not there or cannot be made.
std::string RecoveryFolder(bool make);
// Why the folder cannot be had: what the system said (`error`), or that
// something that is not a folder has its name.
std::string RecoveryFolderProblem(int error);
// The copies' folder is the editor's own: a link in its place is followed by
// neither the copies nor the offer, which says so once.
void SayIfRecoveryFolderIsLink();

// This editor's lock in `folder`, made before its first copy; true once held.
bool HoldRecoveryLock(const std::string& folder);
// The lock's id, which this editor's copies' names begin with; empty before it is held.
const std::string& RecoveryLockId();
// Lets the lock go at a quit; its file stays for copies kept for the next
// start, as a stopped editor's does.
void ReleaseRecoveryLock(bool copiesKept);

// A new name for a copy of this editor in `folder`.
std::string NewRecoveryCopyPath(const std::string& folder);
// Removes a copy, its journal first: a copy left without it is an earlier state, whole.
void RemoveRecoveryCopyFile(const std::string& path);
// A copy and its journal under a new name: the journal is linked first, so
// that a kill at any point leaves the copy with its journal under one name.
bool MoveRecoveryCopyFile(const std::string& from, const std::string& to);
// A file of the folder whole, never through a link, and no larger than a copy can be.
bool ReadRecoveryFile(const std::string& path, std::string* bytes);

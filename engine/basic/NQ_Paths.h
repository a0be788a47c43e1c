// Paths as text and files as stdio streams.
//
// A path is a std::string of the file system's own bytes (UTF-8), absolute,
// with '/' between items. Names that callers pass are Mac Roman, as the
// program's Str31/Str255 hold them; they are checked and converted to UTF-8
// only where they are joined to a folder. Names coming back from the file
// system are converted to Mac Roman.
//
// Writing never replaces a file in place: a stream opened for writing is a
// temporary file beside its target, and CloseFile moves it over the target
// only when every write on it succeeded.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>

#include "NQ_Types.h"

template <class T> class Array;

extern std::string homeFOLD;      // the folder that holds the bundle ("<bundle>/..")
extern std::string resourcesFOLD; // the bundle's Contents/Resources
extern std::string supportFOLD;   // the editor's own Application Support folder

// ---- Path text --------------------------------------------------------------
const char* PathStr();
void ClosePath(std::string* path);
bool IsPathOpen(const std::string& path);
// The last item of a path, converted to Mac Roman (empty when it has no Mac
// Roman form); without the extension when withExtension is 0.
std::string LastPathItem(const char* path, UInt8 withExtension);
std::string GetFileName(const std::string& path, UInt8 withExtension);
std::string GetParentDirectory(const char* path);

// ---- Names at the file-system boundary -------------------------------------
// True when a Mac Roman name may become one item of a path: not empty, no '/'
// or NUL, not "." or "..".
bool IsValidFileName(const unsigned char* name, size_t length);
bool IsValidFileName(const char* name);
// folder + "/" + the name in UTF-8. False (and *out untouched) for an empty
// folder, a refused name or a name without a UTF-8 form.
bool JoinPathName(const std::string& folder, const char* name, std::string* out);
bool JoinPathName(const std::string& folder, const unsigned char* name, size_t length, std::string* out);
// A name as the file system holds it (UTF-8) to Mac Roman and back.
bool DiskNameToMacRoman(std::string_view diskName, std::string* macRoman);
bool MacRomanToDiskName(const unsigned char* name, size_t length, std::string* diskName);

// ---- Files ------------------------------------------------------------------
// Whether the path names something this process may read; nothing is opened.
bool FileExists(const char* path);
bool FileExistsInDirectory(const char* name, const std::string& folder);
// Whether the path is a regular file itself, not a symbolic link to one: a
// file that may be read as its folder's own.
bool IsOwnRegularFile(const char* path);
// A mode that writes ('w', 'a' or '+') gives a stream on a temporary file in
// the target's folder; see CloseFile. Reading opens only a regular file (a
// pipe, a device or a socket is refused, never waited on); a symbolic link is
// followed, and a save through one replaces the file it leads to.
FILE* OpenFile(const char* path, const char* mode);
// The same for a file that must be its folder's own (the files of a levels
// file): a symbolic link in the last place is refused, for reading and for
// saving, so nothing outside the folder is read or replaced through it.
FILE* OpenOwnFile(const char* path, const char* mode);
// OpenOwnFile of the name in the folder.
FILE* OpenFileInDirectory(const char* name, const std::string& folder, const char* mode);
// Closes the stream and nulls the pointer. For a writing stream: flushes and
// syncs it, then renames it over its target only when nothing failed;
// otherwise the temporary file is removed and the old file stays; then
// syncs the target's folder. 0 on success, -1 on any failure or a null
// stream (a failed folder sync too, though the file then stands in its
// place, as a crash might yet undo); after a failed save errno
// holds its reason (ECANCELED when saveCheckHOOK refused it, ESTALE when
// another program removed the temporary before its rename).
SInt16 CloseFile(FILE** stream);
// Closes the stream and nulls the pointer; a writing stream's temporary file
// is removed and its target left as it is.
void AbandonFile(FILE** stream);
// Asked at the close of every writing stream, once its temporary file is
// written, with its target's path and whether the target is there and holds
// other bytes than this program (or the SeparateFileStates reader that
// saves) last read of it through OpenFile and its kin or saved through
// CloseFile: a file replaced or rewritten since, even with its modification
// time put back, counts; one only touched, its bytes the same, does not.
// False refuses the save, which then leaves the target as it is. Null: every
// save goes on.
extern bool (*saveCheckHOOK)(const std::string& target, bool changedOnDisk);
// Forgets what was read of `path` (a file deleted or given up), by every reader.
void ForgetFileState(const std::string& path);
// What was seen of a file at one moment: its identity, size and times and,
// for a file small enough, a hash of its bytes. A command that walks many
// files keeps one for each, to tell at its end whether a file is still the
// one it read or wrote.
struct FileSeen
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec modified = {0, 0};
    struct timespec changed = {0, 0};
    bool hashed = false; // false for a file too large to hash cheaply
    UInt64 hash = 0;
    // Seen within the file system's clock tick of its last change: a rewrite
    // in that same tick could leave every time as it was, so only its bytes
    // can tell.
    bool racy = false;
};
// What the open file is now; false when it cannot be told.
bool SeeOpenFile(int fd, FileSeen* seen);
// What the current reader (see SeparateFileStates) last read of `path`
// through OpenFile and its kin, or saved there through CloseFile; false when
// it saw nothing of it.
bool LastSeenOf(const std::string& path, FileSeen* seen);
// Makes `seen` what the current reader last saw of `path`: a file taken up
// from an older look at it (a recovered copy of its contents), whose next
// save must find it as it was then.
void SetLastSeenOf(const std::string& path, const FileSeen& seen);
// Whether the file at `path` (never through a link) is there and holds other
// bytes than `seen` saw: the look a save takes before it replaces a file,
// which any pass may take as often as it likes. Its identity, size and times
// are compared first; its bytes are read only when those moved and its size
// did not, or when `seen` was taken within its clock tick. False for a file
// gone.
bool ChangedSince(const std::string& path, const FileSeen& seen);
// Whether two looks saw the same file: the same bytes where both were hashed,
// else the same identity, size and times.
bool SameFileSeen(const FileSeen& a, const FileSeen& b);
// Whether the regular file at `path` (never through a link) is still what
// `seen` saw: false for one gone, replaced by other bytes, or that cannot be
// read to tell.
bool StillAsSeen(const std::string& path, const FileSeen& seen);
// While one lives, what reads and saves see of files is its own: kept apart
// from what the rest of the program saw (a pass over many files must not
// change what an open window knows of its file), and its saves compare with
// its own reads alone. They nest; the innermost counts.
struct SeparateFileStates
{
    SeparateFileStates();
    ~SeparateFileStates();
    SeparateFileStates(const SeparateFileStates&) = delete;
    SeparateFileStates& operator=(const SeparateFileStates&) = delete;
};
// While one lives, reads are not remembered: a look at a file that must not
// count as having seen its contents.
struct UnrecordedReads
{
    UnrecordedReads();
    ~UnrecordedReads();
    UnrecordedReads(const UnrecordedReads&) = delete;
    UnrecordedReads& operator=(const UnrecordedReads&) = delete;
};
// Tests: when set, every look at a file (FileSeen, and what saves compare)
// sees the times it leaves: a file system that keeps whole seconds, or
// coarser, shows a rewrite within one tick of its clock with the times it had.
extern void (*fileTimesHOOK)(struct timespec* modified, struct timespec* changed);
// Tests: when set, asked at the close of every writing stream with its
// target's path; true makes that save fail as a full disk does (ENOSPC).
extern bool (*saveFailHOOK)(const std::string& target);
// Tests: when set, asked as a save of the path begins; an errno other than 0
// refuses the save there, as a folder that takes no new file (EROFS, EACCES)
// or is gone (ENOENT) does.
extern int (*saveRefusedHOOK)(const std::string& target);
// Tests: when set, asked at the close of every writing stream once its
// temporary file is written and synced; true ends the save there as a killed
// program would: the temporary file stays, the target is untouched and
// CloseFile gives -1.
extern bool (*saveStopHOOK)(const std::string& target);
// Tests: when set, asked once a save stands in its place; true makes the
// sync of its folder fail as a disk error does (EIO).
extern bool (*folderSyncFailHOOK)(const std::string& target);
// Asked before a writing stream is opened, with the path of the file it will
// replace or make; false refuses the save (the open fails, nothing changes).
// Null, every save goes on. A command that must be able to undo its writes
// keeps each file's original here. A refusal's errno is the save's reason
// (EIO when the hook sets none).
extern bool (*saveBeginHOOK)(const std::string& target);
// Asked once a save stands in its place, with its target's path and a
// descriptor of the file saved: what the save wrote, for a command that must
// tell its own writes from later ones. Null, nobody is.
extern void (*saveDoneHOOK)(const std::string& target, int fd);
// Folds n bytes into the hash h, eight at a time: the mixing of HashFile,
// for bytes already in memory.
UInt64 HashBytes(UInt64 h, const void* bytes, size_t n);
// A 64-bit hash of the file's bytes, read at their offsets (the descriptor's
// position stays). False when it could not be read whole.
bool HashFile(int fd, UInt64* hash);
// Removes the temporary files that saves killed midway left in the folder:
// regular files named as the save path names its temporaries (with
// kSaveTempMarker; any other hidden file is the designer's) whose save no
// longer runs (a running save, in this program or another, holds its
// temporary's lock; where the file system keeps no locks, one untouched for
// longer than any save runs). With `item`, only those of the file of that
// name (as the file system holds it). Symbolic links and every other entry
// are left alone. The number removed.
int RemoveStaleSaveTemps(const std::string& folder, const std::string& item = std::string());
// What every temporary of a save carries between the target's name and six
// random letters or digits (".Name.plist" + marker + "Ab12Cd"): only names
// that hold it are ever removed as a killed save's.
constexpr char kSaveTempMarker[] = ".TarnSave-";
// Whether a name is one the save path gives its temporaries (of the file
// named `item`, when given).
bool IsSaveTempName(const std::string& name, const std::string& item = std::string());
// How long a save's temporary file may stand untouched before it counts as
// left by a killed save where its lock cannot tell.
constexpr int kStaleSaveSeconds = 600;
// Flushes the folder that holds `path` to disk, so that renames and new
// entries in it survive a crash; nothing when it cannot be opened. False,
// with errno, when the disk refused the flush (a file system that cannot
// flush a folder at all is no failure).
bool SyncFolderOf(const std::string& path);
SInt16 DeleteFileInDirectory(const char* name, const std::string& folder);
SInt16 DeleteFileAtPath(const char* path);

// ---- Folders ----------------------------------------------------------------
std::string GetDirectory(const char* name, const std::string& folder);
std::string GetNewDirectory(const char* name, const std::string& folder, UInt8* created);
// The folder's own sub-folder of that name, made when missing: empty for a
// symbolic link or anything else that is not a real folder.
std::string GetOwnDirectory(const char* name, const std::string& folder, UInt8* created);
// Entries whose extension is `extension` (every entry when it is empty), as
// Mac Roman names sorted by their bytes. -1 for an empty folder path, -3 when
// the folder cannot be listed.
SInt64 CountFilesInDirectory(const std::string& folder, const char* extension, Array<std::string>* list,
                             UInt8 withExtension);
// Told of each entry of the extension asked for that CountFilesInDirectory
// leaves out because its disk name has no Mac Roman form (it could never be
// shown or named again): the folder and the disk name. The program tells the
// user; null, nobody is.
extern void (*unlistedNameHOOK)(const std::string& folder, const char* diskName);

// ---- Shared by the file and folder objects ---------------------------------
// The program's error code for the C library's errno.
OSErr OSErrFromErrno(int error);
// The reason of a failed file operation in a designer's words ("the disk is
// full"), lower case, for "... could not be saved: <reason>."
std::string FileErrorText(int error);
// Every program of the project calls this first: a write past the file-size
// limit its shell set (ulimit -f) then fails with EFBIG, said and undone as
// any failed write, instead of ending the program by SIGXFSZ with its
// temporary file left and its other unsaved work lost.
void IgnoreFileSizeSignal();
// Renames without ever replacing: dupFNErr (-48) when `to` exists.
OSErr RenameNoReplace(const char* from, const char* to);
// The path RenameNoReplace takes where the file system refuses
// RENAME_NOREPLACE: a hard link for files, a reserved name for folders.
OSErr RenameNoReplaceFallback(const char* from, const char* to);

#include "NQ_Paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <string_view>
#include <vector>

#include "NQ_ArrayClass.h"
#include "NQ_MacRoman.h"
#include "NQ_StringUtils.h"
#include "NQP_Files.h"

std::string homeFOLD;
std::string resourcesFOLD;
std::string supportFOLD;

namespace {
// What this program last read or wrote of each file, by the path it was
// reached by: a save over a file that no longer matches it replaces someone
// else's change. The modification time alone misses a change within the same
// tick on some file systems, and a rewrite that puts the time back; the
// inode shows a replaced file, the change time a rewrite in place. A hash of
// the bytes tells a real change from a touch that left them as they were.
using FileState = FileSeen;

using FileStates = std::map<std::string, FileState>;

FileStates& fileStates()
{
    static FileStates states;
    return states;
}

// The states of the readers that keep their own (SeparateFileStates), the
// innermost last.
std::vector<FileStates*>& separateStates()
{
    static std::vector<FileStates*> stack;
    return stack;
}

// Where reads and saves now record what they saw, and what saves compare with.
FileStates& currentStates()
{
    return separateStates().empty() ? fileStates() : *separateStates().back();
}

int unrecordedReads = 0;

// Larger files are told apart by their times alone: hashing them at every
// read would cost more than the question it spares.
constexpr off_t kHashedBytes = off_t(8) << 20;

} // namespace

void (*fileTimesHOOK)(struct timespec* modified, struct timespec* changed) = nullptr;

UInt64 HashBytes(UInt64 h, const void* bytes, size_t n)
{
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        UInt64 word;
        std::memcpy(&word, p + i, 8);
        h = (h ^ word) * 0x100000001B3ull;
        h ^= h >> 29;
    }
    for (; i < n; i++)
        h = (h ^ p[i]) * 0x100000001B3ull;
    return h;
}

bool HashFile(int fd, UInt64* hash)
{
    UInt64 h = 0x9E3779B97F4A7C15ull;
    alignas(8) unsigned char buffer[65536];
    off_t at = 0;
    for (bool end = false; !end;) {
        // Whole buffers, so that the hash of the same bytes never depends on how reads came back.
        size_t filled = 0;
        while (filled < sizeof buffer) {
            const ssize_t n = pread(fd, buffer + filled, sizeof buffer - filled, at + off_t(filled));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return false;
            if (n == 0) {
                end = true;
                break;
            }
            filled += size_t(n);
        }
        h = HashBytes(h, buffer, filled);
        at += off_t(filled);
    }
    h ^= UInt64(at);
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    *hash = h;
    return true;
}

namespace {

FileState StateOf(const struct stat& st)
{
    FileState state{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim, false, 0, false};
    if (fileTimesHOOK) fileTimesHOOK(&state.modified, &state.changed);
    return state;
}

// The state of an open file, its bytes hashed when it is small enough.
FileState StateOfOpen(int fd, const struct stat& st)
{
    FileState state = StateOf(st);
    if (S_ISREG(st.st_mode) && st.st_size <= kHashedBytes) state.hashed = HashFile(fd, &state.hash);
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    state.racy = now.tv_sec - std::max(st.st_ctim.tv_sec, st.st_mtim.tv_sec) < 2;
    return state;
}

bool SameTime(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool SameState(const FileState& a, const FileState& b)
{
    return a.device == b.device && a.inode == b.inode && a.size == b.size &&
           SameTime(a.modified, b.modified) && SameTime(a.changed, b.changed);
}

// The path a save of `path` replaces: through a final link only when links are followed.
std::string SavedPath(const char* path, bool followLastLink)
{
    struct stat st;
    if (followLastLink && lstat(path, &st) == 0 && S_ISLNK(st.st_mode))
        if (char* real = realpath(path, nullptr)) {
            std::string target = real;
            free(real);
            return target;
        }
    return path;
}

void RecordFileState(int fd, const char* path, bool followLastLink)
{
    struct stat st;
    if (fstat(fd, &st) == 0) currentStates()[SavedPath(path, followLastLink)] = StateOfOpen(fd, st);
}

// Whether the file at `target` is there and is not what this reader last
// read or wrote of it. A file never read here, or gone, replaces nothing
// seen.
bool ChangedSinceRecorded(const std::string& target)
{
    FileSeen seen;
    return LastSeenOf(target, &seen) && ChangedSince(target, seen);
}

} // namespace

bool ChangedSince(const std::string& target, const FileSeen& seen)
{
    struct stat st;
    if (lstat(target.c_str(), &st) != 0) return false;
    if (SameState(seen, StateOf(st)) && !(seen.racy && seen.hashed)) return false;
    if (!seen.hashed || st.st_size != seen.size || !S_ISREG(st.st_mode)) return true;
    const int fd = open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return true;
    UInt64 hash = 0;
    const bool same = HashFile(fd, &hash) && hash == seen.hash;
    close(fd);
    return !same;
}

// ---- Path text --------------------------------------------------------------

const char* PathStr()
{
    return "/";
}

void ClosePath(std::string* path)
{
    if (path) path->clear();
}

bool IsPathOpen(const std::string& path)
{
    return !path.empty();
}

std::string LastPathItem(const char* path, UInt8 withExtension)
{
    if (!path) return std::string();
    std::string p(path);
    size_t slash = p.rfind('/');
    size_t start = slash == std::string::npos ? 0 : slash + 1;
    size_t end = p.size();
    if (!withExtension) {
        size_t dot = p.rfind('.');
        if (dot != std::string::npos && dot >= start) end = dot;
    }
    std::string item;
    if (!DiskNameToMacRoman(p.substr(start, end - start), &item)) return std::string();
    return item;
}

std::string GetFileName(const std::string& path, UInt8 withExtension)
{
    return LastPathItem(path.c_str(), withExtension);
}

std::string GetParentDirectory(const char* path)
{
    if (!path) return std::string();
    std::string p(path);
    size_t slash = p.rfind('/');
    if (slash == std::string::npos) return p;
    return p.substr(0, slash);
}

// ---- Names at the file-system boundary -------------------------------------

bool IsValidFileName(const unsigned char* name, size_t length)
{
    if (!name || length == 0) return false;
    if (length == 1 && name[0] == '.') return false;
    if (length == 2 && name[0] == '.' && name[1] == '.') return false;
    for (size_t i = 0; i < length; i++)
        if (name[i] == '/' || name[i] == 0) return false;
    return true;
}

bool IsValidFileName(const char* name)
{
    return name && IsValidFileName(reinterpret_cast<const unsigned char*>(name), std::strlen(name));
}

bool MacRomanToDiskName(const unsigned char* name, size_t length, std::string* diskName)
{
    if (!name || !diskName) return false;
    // Every Mac Roman byte has a character, so this cannot fail.
    *diskName = MacRomanToUTF8(name, length);
    return true;
}

bool DiskNameToMacRoman(std::string_view diskName, std::string* macRoman)
{
    if (!macRoman) return false;
    return UTF8ToMacRoman(diskName, *macRoman);
}

bool JoinPathName(const std::string& folder, const unsigned char* name, size_t length, std::string* out)
{
    // An empty folder would put the item at the root.
    if (folder.empty() || !out || !IsValidFileName(name, length)) return false;
    std::string diskName;
    if (!MacRomanToDiskName(name, length, &diskName)) return false;
    std::string path = folder + "/" + diskName;
    struct stat st;
    bool ascii = std::all_of(name, name + length, [](unsigned char c) { return c < 0x80; });
    if (!ascii && lstat(path.c_str(), &st) != 0 && errno == ENOENT) {
        // A name written decomposed (as copied from a Mac) lists as the same
        // Mac Roman name: join the entry that is there rather than a twin.
        std::string wanted(reinterpret_cast<const char*>(name), length);
        if (DIR* dir = opendir(folder.c_str())) {
            while (struct dirent* entry = readdir(dir)) {
                std::string macName;
                if (DiskNameToMacRoman(entry->d_name, &macName) && macName == wanted) {
                    path = folder + "/" + entry->d_name;
                    break;
                }
            }
            closedir(dir);
        }
    }
    *out = path;
    return true;
}

bool JoinPathName(const std::string& folder, const char* name, std::string* out)
{
    if (!name) return false;
    return JoinPathName(folder, reinterpret_cast<const unsigned char*>(name), std::strlen(name), out);
}

// ---- Errors and renames -----------------------------------------------------

OSErr OSErrFromErrno(int error)
{
    switch (error) {
    case 0:
        return noErr;
    case ENOENT:
        return fnfErr; // -43
    case EEXIST:
    case ENOTEMPTY:
        return dupFNErr; // -48
    case ENOTDIR:
        return -120; // dirNFErr
    case EISDIR:
        return -1302; // notAFileErr
    case EACCES:
    case EPERM:
        return -5000; // afpAccessDenied
    case EROFS:
        return -44; // wPrErr
    case ENOSPC:
    case EDQUOT:
        return -34; // dskFulErr
    case ENAMETOOLONG:
        return -37; // bdNamErr
    case EXDEV:
        return -1303; // diffVolErr
    case EMFILE:
    case ENFILE:
        return -42; // tmfoErr
    case EBUSY:
        return -47; // fBsyErr
    case ENOMEM:
        return memFullErr;
    case EINVAL:
        return paramErr;
    default:
        return -36; // ioErr
    }
}

std::string FileErrorText(int error)
{
    switch (error) {
    case ENOSPC:
        return "the disk is full";
    case EDQUOT:
        return "the disk space allowed to you is used up";
    case EROFS:
        return "the disk is read-only";
    case EACCES:
    case EPERM:
        return "you do not have permission to change it";
    case ENOENT:
    case ENOTDIR:
        return "its folder is no longer there";
    case EBUSY:
    case ETXTBSY:
        return "another program is using it";
    case EFBIG:
        // Past the limit set with ulimit -f, or the largest file the disk's kind holds.
        return "it is too large for the limits set on this program or its disk";
    case EISDIR:
        return "a folder has its name";
    case EIO:
        return "the disk could not be read or written";
    case ESTALE:
        return "another program removed the copy being saved";
    case EWOULDBLOCK:
        // A lock another editor holds: its command is changing the levels file.
        return "another editor is changing its levels file";
    default: {
        std::string text = std::strerror(error);
        if (!text.empty()) text[0] = char(std::tolower(static_cast<unsigned char>(text[0])));
        return text;
    }
    }
}

void IgnoreFileSizeSignal()
{
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, nullptr);
}

OSErr RenameNoReplaceFallback(const char* from, const char* to)
{
    if (!from || !to) return paramErr;
    struct stat st;
    if (lstat(from, &st) != 0) return OSErrFromErrno(errno);
    if (S_ISDIR(st.st_mode)) {
        // Reserve the name with an empty folder; rename replaces only that.
        if (mkdir(to, 0700) != 0) return OSErrFromErrno(errno);
        if (rename(from, to) != 0) {
            int e = errno;
            rmdir(to);
            return OSErrFromErrno(e);
        }
        return noErr;
    }
    if (link(from, to) == 0) {
        if (unlink(from) != 0) {
            int e = errno;
            unlink(to);
            return OSErrFromErrno(e);
        }
        return noErr;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK) return OSErrFromErrno(errno);
    // No hard links here: reserve the name with an empty file instead.
    int fd = open(to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return OSErrFromErrno(errno);
    close(fd);
    if (rename(from, to) != 0) {
        int e = errno;
        unlink(to);
        return OSErrFromErrno(e);
    }
    return noErr;
}

// A file moved by this program is still the one it read or wrote, under its new name.
static void MoveFileState(const char* from, const char* to)
{
    auto move = [&](FileStates& states) {
        const auto it = states.find(from);
        if (it == states.end()) return;
        const FileState state = it->second;
        states.erase(it);
        states[to] = state;
    };
    move(fileStates());
    for (FileStates* states : separateStates())
        move(*states);
}

OSErr RenameNoReplace(const char* from, const char* to)
{
    if (!from || !to) return paramErr;
    OSErr result;
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) result = noErr;
    // A plain rename would silently replace `to`; never fall back to one.
    else if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)
        result = RenameNoReplaceFallback(from, to);
    else
        result = OSErrFromErrno(errno);
    if (result == noErr) MoveFileState(from, to);
    return result;
}

// ---- Files ------------------------------------------------------------------

bool FileExists(const char* path)
{
    if (!path || !*path) return false;
    // Opening would wait on a named pipe for a writer.
    return faccessat(AT_FDCWD, path, R_OK, AT_EACCESS) == 0;
}

bool IsOwnRegularFile(const char* path)
{
    struct stat st;
    return path && lstat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool FileExistsInDirectory(const char* name, const std::string& folder)
{
    std::string path;
    return JoinPathName(folder, name, &path) && FileExists(path.c_str());
}

namespace {
// A stream opened for writing: its temporary file and the file it replaces.
struct SaveStream
{
    FILE* stream;
    std::string temp;
    std::string target;
};

struct SaveStreams
{
    std::vector<SaveStream> open;
    // Temporary files of streams never closed must not outlive the run.
    ~SaveStreams()
    {
        for (const SaveStream& s : open)
            unlink(s.temp.c_str());
    }
};

SaveStreams& saveStreams()
{
    static SaveStreams streams;
    return streams;
}

bool CopyFileContents(int from, int to)
{
    char buffer[65536];
    for (;;) {
        ssize_t n = read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        for (ssize_t done = 0; done < n;) {
            ssize_t w = write(to, buffer + done, size_t(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) return false;
            done += w;
        }
    }
}

// The temporary file of a save: hidden, beside the target (so the final
// rename stays on one volume), short enough for any target name, and marked
// as this program's own, so that only ours are ever taken for a killed save's.
constexpr size_t kTempItemBytes = 200;
constexpr size_t kTempRandomBytes = 6;

std::string SaveTempTemplate(const std::string& folder, const std::string& item)
{
    return folder + "/." + item.substr(0, kTempItemBytes) + kSaveTempMarker +
           std::string(kTempRandomBytes, 'X');
}

} // namespace

// Whether a name is one SaveTempTemplate makes (of `item`, when given).
bool IsSaveTempName(const std::string& name, const std::string& item)
{
    const size_t marker = sizeof kSaveTempMarker - 1;
    const size_t suffix = marker + kTempRandomBytes;
    if (name.size() < 2 + suffix || name[0] != '.' ||
        name.compare(name.size() - suffix, marker, kSaveTempMarker) != 0)
        return false;
    for (size_t i = name.size() - kTempRandomBytes; i < name.size(); i++)
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
    const std::string stem = name.substr(1, name.size() - 1 - suffix);
    return item.empty() ? stem.size() <= kTempItemBytes : stem == item.substr(0, kTempItemBytes);
}

bool (*saveBeginHOOK)(const std::string& target) = nullptr;
void (*saveDoneHOOK)(const std::string& target, int fd) = nullptr;

namespace {

// A new temporary of a save, locked for as long as the save runs: a killed
// program's lock goes with it, so the next start knows its temporaries from
// those of a save still running in another program. -1 when none was made.
int MakeSaveTemp(std::string* temp, const std::string& folder, const std::string& item)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        *temp = SaveTempTemplate(folder, item);
        const int fd = mkostemp(temp->data(), O_CLOEXEC);
        if (fd < 0) return -1;
        // Taken away between its making and its lock by another program that
        // found it unlocked: made again.
        struct stat st;
        const bool locked = flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (!locked || (fstat(fd, &st) == 0 && st.st_nlink > 0)) return fd;
        close(fd);
    }
    errno = EEXIST;
    return -1;
}

FILE* OpenSaveStream(const char* path, const char* mode, bool followLastLink)
{
    if (saveRefusedHOOK)
        if (const int error = saveRefusedHOOK(path)) {
            errno = error;
            return nullptr;
        }
    std::string target(path);
    struct stat st;
    bool exists = lstat(path, &st) == 0;
    if (exists && S_ISLNK(st.st_mode) && !followLastLink) {
        errno = ELOOP;
        return nullptr;
    }
    if (exists && S_ISLNK(st.st_mode)) {
        // Replace the file the link leads to, not the link.
        char* real = realpath(path, nullptr);
        if (real) {
            target = real;
            free(real);
        }
        exists = stat(target.c_str(), &st) == 0;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return nullptr;
    }
    if (exists && access(target.c_str(), W_OK) != 0) return nullptr; // a locked file stays locked
    bool keepContents = mode[0] == 'a' || mode[0] == 'r';
    if (mode[0] == 'r' && !exists) return nullptr;

    size_t slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash);
    std::string item = slash == std::string::npos ? target : target.substr(slash + 1);
    // The hook's own reason is the save's: a full disk, a folder it may not
    // write, another editor's change.
    errno = 0;
    if (saveBeginHOOK && !saveBeginHOOK(target)) {
        if (errno == 0) errno = EIO;
        return nullptr;
    }
    std::string temp;
    int fd = MakeSaveTemp(&temp, folder, item);
    if (fd < 0) return nullptr;

    mode_t perms;
    if (exists)
        perms = st.st_mode & 07777;
    else {
        mode_t mask = umask(0);
        umask(mask);
        perms = 0666 & ~mask;
    }
    bool ok = fchmod(fd, perms) == 0;
    if (ok && keepContents && exists) {
        int old = NQP_OpenRegularFile(target.c_str(), followLastLink);
        ok = old >= 0 && CopyFileContents(old, fd);
        if (old >= 0) close(old);
        if (ok && mode[0] == 'r') ok = lseek(fd, 0, SEEK_SET) == 0;
    }
    bool update = std::strchr(mode, '+') != nullptr;
    const char* fdMode = mode[0] == 'a'   ? (update ? "a+" : "a")
                         : mode[0] == 'r' ? "r+"
                                          : (update ? "w+" : "w");
    FILE* stream = ok ? fdopen(fd, fdMode) : nullptr;
    if (!stream) {
        close(fd);
        unlink(temp.c_str());
        return nullptr;
    }
    saveStreams().open.push_back(SaveStream{stream, temp, target});
    return stream;
}

} // namespace

UnrecordedReads::UnrecordedReads()
{
    ++unrecordedReads;
}

UnrecordedReads::~UnrecordedReads()
{
    --unrecordedReads;
}

void ForgetFileState(const std::string& path)
{
    fileStates().erase(path);
    for (FileStates* states : separateStates())
        states->erase(path);
}

bool SeeOpenFile(int fd, FileSeen* seen)
{
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) return false;
    *seen = StateOfOpen(fd, st);
    return true;
}

bool LastSeenOf(const std::string& path, FileSeen* seen)
{
    const FileStates& states = currentStates();
    const auto it = states.find(path);
    if (it == states.end()) return false;
    *seen = it->second;
    return true;
}

void SetLastSeenOf(const std::string& path, const FileSeen& seen)
{
    currentStates()[path] = seen;
}

bool SameFileSeen(const FileSeen& a, const FileSeen& b)
{
    if (a.hashed && b.hashed) return a.size == b.size && a.hash == b.hash;
    return SameState(a, b) && !a.racy && !b.racy;
}

bool StillAsSeen(const std::string& path, const FileSeen& seen)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    const bool same = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && SameFileSeen(seen, StateOfOpen(fd, st));
    close(fd);
    return same;
}

SeparateFileStates::SeparateFileStates()
{
    separateStates().push_back(new FileStates);
}

SeparateFileStates::~SeparateFileStates()
{
    delete separateStates().back();
    separateStates().pop_back();
}

bool SyncFolderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? std::string(".")
                         : slash == 0               ? "/"
                                                    : path.substr(0, slash);
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return true;
    const bool synced =
        fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP || errno == ENOSYS || errno == EBADF;
    const int error = errno;
    close(fd);
    errno = error;
    return synced;
}

static FILE* OpenStream(const char* path, const char* mode, bool followLastLink)
{
    if (!path || !*path || !mode || !*mode) return nullptr;
    bool writes = mode[0] == 'w' || mode[0] == 'a' || std::strchr(mode, '+') != nullptr;
    if (writes) return OpenSaveStream(path, mode, followLastLink);
    int fd = NQP_OpenRegularFile(path, followLastLink);
    if (fd < 0) return nullptr;
    if (unrecordedReads == 0) RecordFileState(fd, path, followLastLink);
    FILE* stream = fdopen(fd, mode);
    if (!stream) close(fd);
    return stream;
}

FILE* OpenFile(const char* path, const char* mode)
{
    return OpenStream(path, mode, true);
}

FILE* OpenOwnFile(const char* path, const char* mode)
{
    return OpenStream(path, mode, false);
}

FILE* OpenFileInDirectory(const char* name, const std::string& folder, const char* mode)
{
    std::string path;
    if (!JoinPathName(folder, name, &path)) return nullptr;
    return OpenOwnFile(path.c_str(), mode);
}

bool (*saveFailHOOK)(const std::string& target) = nullptr;
int (*saveRefusedHOOK)(const std::string& target) = nullptr;
bool (*saveStopHOOK)(const std::string& target) = nullptr;
bool (*folderSyncFailHOOK)(const std::string& target) = nullptr;
bool (*saveCheckHOOK)(const std::string& target, bool changedOnDisk) = nullptr;

int RemoveStaleSaveTemps(const std::string& folder, const std::string& item)
{
    if (folder.empty()) return 0;
    int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return 0;
    DIR* dir = fdopendir(dirFd);
    if (!dir) {
        close(dirFd);
        return 0;
    }
    const time_t before = time(nullptr) - kStaleSaveSeconds;
    int removed = 0;
    while (struct dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (!IsSaveTempName(name, item)) continue;
        // A link of that name is no temporary of ours, and unlinkat never
        // follows one anyway.
        struct stat st;
        if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        const std::string path = folder + "/" + name;
        const std::vector<SaveStream>& open = saveStreams().open;
        if (std::any_of(open.begin(), open.end(), [&](const SaveStream& s) { return s.temp == path; }))
            continue;
        // A running save holds its temporary's lock. Where the file system
        // keeps no locks, only a temporary untouched for longer than any save
        // runs is taken for a killed one's.
        const int fd = openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        bool stale = false;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
            stale = true;
        else if (errno != EWOULDBLOCK)
            stale = st.st_mtime <= before;
        // Removed while the lock is held, so that no save can take it up meanwhile.
        if (stale && unlinkat(dirFd, name.c_str(), 0) == 0) removed++;
        close(fd);
    }
    closedir(dir);
    return removed;
}

// Why a save's rename failed: a missing temporary is not a missing folder.
static int RenameFailure(int error, const SaveStream& save)
{
    if (error != ENOENT) return error;
    const size_t slash = save.target.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : save.target.substr(0, slash);
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ENOENT;
    return lstat(save.temp.c_str(), &st) != 0 ? ESTALE : ENOENT;
}

SInt16 CloseFile(FILE** stream)
{
    if (!stream || !*stream) return -1;
    FILE* f = *stream;
    *stream = nullptr;
    std::vector<SaveStream>& open = saveStreams().open;
    auto it = std::find_if(open.begin(), open.end(), [f](const SaveStream& s) { return s.stream == f; });
    if (it == open.end()) return std::fclose(f) == 0 ? 0 : -1;

    SaveStream save = *it;
    open.erase(it);
    // The first failure's reason is the one the caller reports.
    int error = std::ferror(f) ? (errno ? errno : EIO) : 0;
    auto fails = [&error](bool failed) {
        if (failed && error == 0) error = errno ? errno : EIO;
    };
    fails(std::fflush(f) != 0);
    // A file system that cannot sync at all (EINVAL, ENOTSUP) is not a failed write.
    fails(fsync(fileno(f)) != 0 && errno != EINVAL && errno != ENOTSUP && errno != ENOSYS);
    // What is saved, as a read of it would see it.
    struct stat st;
    FileState written{};
    const bool known = error == 0 && fstat(fileno(f), &st) == 0;
    if (known) written = StateOfOpen(fileno(f), st);
    // The temporary keeps its lock until its rename: another program's open
    // must not take it for a killed save's while this one waits on a question.
    // However the close is left (a hook may throw), the lock goes with it.
    struct HeldLock
    {
        int fd;
        ~HeldLock() { Release(); }
        void Release()
        {
            if (fd >= 0) close(fd);
            fd = -1;
        }
    } held{fcntl(fileno(f), F_DUPFD_CLOEXEC, 0)};
    fails(std::fclose(f) != 0);
    if (error == 0 && saveStopHOOK && saveStopHOOK(save.target)) return -1;
    if (error == 0 && saveFailHOOK && saveFailHOOK(save.target)) error = ENOSPC;
    // The last look before the rename: what is there now must be what was read.
    if (error == 0 && saveCheckHOOK && !saveCheckHOOK(save.target, ChangedSinceRecorded(save.target)))
        error = ECANCELED;
    if (error == 0 && rename(save.temp.c_str(), save.target.c_str()) != 0) error = RenameFailure(errno, save);
    if (error != 0) {
        unlink(save.temp.c_str());
        held.Release();
        errno = error;
        return -1;
    }
    if (saveDoneHOOK) saveDoneHOOK(save.target, held.fd);
    held.Release();
    if (known && lstat(save.target.c_str(), &st) == 0 && st.st_ino == written.inode) {
        // The rename changed the change time; the bytes are the ones hashed.
        written.changed = st.st_ctim;
        written.modified = st.st_mtim;
        currentStates()[save.target] = written;
    } else if (lstat(save.target.c_str(), &st) == 0) {
        currentStates()[save.target] = StateOf(st);
    }
    const bool synced = SyncFolderOf(save.target);
    const int syncError = errno;
    // What an earlier save of this file left when it was killed goes now.
    const size_t slash = save.target.rfind('/');
    if (slash != std::string::npos)
        RemoveStaleSaveTemps(slash == 0 ? "/" : save.target.substr(0, slash), save.target.substr(slash + 1));
    if (!synced || (folderSyncFailHOOK && folderSyncFailHOOK(save.target))) {
        errno = synced ? EIO : syncError;
        return -1;
    }
    return 0;
}

void AbandonFile(FILE** stream)
{
    if (!stream || !*stream) return;
    FILE* f = *stream;
    *stream = nullptr;
    std::vector<SaveStream>& open = saveStreams().open;
    auto it = std::find_if(open.begin(), open.end(), [f](const SaveStream& s) { return s.stream == f; });
    if (it != open.end()) {
        unlink(it->temp.c_str());
        open.erase(it);
    }
    std::fclose(f);
}

SInt16 DeleteFileInDirectory(const char* name, const std::string& folder)
{
    std::string path;
    if (!JoinPathName(folder, name, &path)) return -1;
    return DeleteFileAtPath(path.c_str());
}

SInt16 DeleteFileAtPath(const char* path)
{
    if (!path || !*path) return -1;
    if (std::remove(path) != 0) return -1;
    ForgetFileState(path);
    return 0;
}

// ---- Folders ----------------------------------------------------------------

static bool OpensAsDirectory(const std::string& path)
{
    DIR* dir = opendir(path.c_str());
    if (!dir) return false;
    closedir(dir);
    return true;
}

std::string GetDirectory(const char* name, const std::string& folder)
{
    std::string path;
    if (!JoinPathName(folder, name, &path) || !OpensAsDirectory(path)) return std::string();
    return path;
}

std::string GetOwnDirectory(const char* name, const std::string& folder, UInt8* created)
{
    if (created) *created = 0;
    std::string path;
    if (!JoinPathName(folder, name, &path)) return std::string();
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT || mkdir(path.c_str(), 0700) != 0 || lstat(path.c_str(), &st) != 0)
            return std::string();
        if (created) *created = 1;
    }
    return S_ISDIR(st.st_mode) ? path : std::string();
}

std::string GetNewDirectory(const char* name, const std::string& folder, UInt8* created)
{
    if (created) *created = 0;
    std::string path;
    if (!JoinPathName(folder, name, &path)) return std::string();
    if (OpensAsDirectory(path)) return path;
    if (errno != ENOENT) return std::string();
    if (mkdir(path.c_str(), 0700) != 0) return std::string();
    if (!OpensAsDirectory(path)) return std::string();
    if (created) *created = 1;
    return path;
}

void (*unlistedNameHOOK)(const std::string& folder, const char* diskName) = nullptr;

namespace {

// A listed name: where its bytes start in the listing's buffer, its length,
// and the length kept when the extension is left off.
struct ListedName
{
    UInt32 at, length, stem;
};

// The buffers of the last listing, kept for the next: a fresh block for every
// listing costs a page fault for each page it touches.
struct ListingBuffers
{
    std::string bytes;
    std::vector<ListedName> names;
    bool inUse = false;
};
// Enough for the names of a folder of some hundred thousand files.
constexpr size_t kKeptListingBytes = size_t(4) << 20;

// The text after the last separator, or the whole name when there is none.
std::string_view ExtensionOf(std::string_view name)
{
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? name : name.substr(dot + 1);
}

} // namespace

SInt64 CountFilesInDirectory(const std::string& folder, const char* extension, Array<std::string>* list,
                             UInt8 withExtension)
{
    if (folder.empty()) return -1;
    if (list) {
        list->Dispose();
        list->SetName("*fileList", -1);
    }
    DIR* dir = opendir(folder.c_str());
    if (!dir) return -3;
    // Names that have no Mac Roman form cannot be shown or named again: leave
    // them out, and say which were left out.
    const std::string_view wanted = extension ? extension : "";
    // A listing started from the hook while this one runs has buffers of its own.
    thread_local ListingBuffers kept;
    ListingBuffers own;
    ListingBuffers& buffers = kept.inUse ? own : kept;
    buffers.inUse = true;
    struct Release
    {
        ListingBuffers& buffers;
        ~Release()
        {
            buffers.inUse = false;
            buffers.bytes.clear();
            buffers.names.clear();
            // A listing of an uncommonly large folder does not keep its memory.
            if (buffers.bytes.capacity() > kKeptListingBytes) {
                buffers.bytes = std::string();
                buffers.names = std::vector<ListedName>();
            }
        }
    } release{buffers};
    std::string& bytes = buffers.bytes;
    std::vector<ListedName>& names = buffers.names;
    std::string converted;
    SInt64 count = 0;
    while (struct dirent* entry = readdir(dir)) {
        std::string_view name(entry->d_name);
        // ASCII is its own Mac Roman: most names need no conversion.
        if (!std::all_of(name.begin(), name.end(), [](char c) { return UInt8(c) < 0x80; })) {
            if (!DiskNameToMacRoman(name, &converted)) {
                if (unlistedNameHOOK && (wanted.empty() || ExtensionOf(name) == wanted))
                    unlistedNameHOOK(folder, entry->d_name);
                continue;
            }
            name = converted;
        }
        if (!wanted.empty() && ExtensionOf(name) != wanted) continue;
        ++count;
        if (!list) continue;
        const size_t dot = name.rfind('.');
        const size_t stem = withExtension || dot == std::string_view::npos ? name.size() : dot;
        names.push_back(ListedName{UInt32(bytes.size()), UInt32(name.size()), UInt32(stem)});
        bytes.append(name);
    }
    closedir(dir);
    if (!list) return count;

    // The menus built from the list need one stable order: the Mac Roman bytes
    // of the whole names.
    const char* text = bytes.data();
    std::sort(names.begin(), names.end(), [text](const ListedName& a, const ListedName& b) {
        return std::string_view(text + a.at, a.length) < std::string_view(text + b.at, b.length);
    });
    // The list is made once at its size: grown a name at a time it would move
    // every name it holds for each name added.
    list->ResizeComplex(UInt32(names.size()), 0);
    for (UInt32 i = 0; i < list->Size(); ++i)
        (*list)[i].assign(text + names[i].at, names[i].stem);
    return count;
}

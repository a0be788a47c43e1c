#include "LevelsFileLock.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "NQ_Dialogs.h"
#include "NQ_Paths.h"
#include "NQ_Report.h"
#include "NQ_StringUtils.h"
#include "NQ_Windows.h"

int (*levelsFileFLOCK)(int fd, int operation) = flock;

namespace {

int lockFD = -1;
std::string lockFILE; // the levels file whose lock is held
std::string lockPATH;
int openFD = -1; // the levels file's folder, held shared while it is open here
LevelsFileLockRole role = LevelsFileLockRole::kNone;

int Flock(int fd, int operation)
{
    for (;;) {
        const int result = levelsFileFLOCK(fd, operation);
        if (result == 0 || errno != EINTR) return result;
    }
}

std::string LockPath(const std::string& file)
{
    return file + "/" + kLevelsFileLockName;
}

std::string ThisHost()
{
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return "this computer";
    return name;
}

std::string ThisUser()
{
    if (const passwd* entry = getpwuid(geteuid()))
        if (entry->pw_name && *entry->pw_name) return entry->pw_name;
    const char* user = std::getenv("USER");
    return user && *user ? user : "uid " + std::to_string(geteuid());
}

std::string Now()
{
    const time_t now = time(nullptr);
    struct tm local;
    char text[64] = {};
    if (localtime_r(&now, &local)) strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// A value as the question shows it: control characters (a NUL would end the
// text) and the dialog's "^0" markers stand as '?'.
std::string Shown(std::string value)
{
    for (size_t i = 0; i < value.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(value[i]);
        if (c < 0x20 || c == 0x7F ||
            (c == '^' && i + 1 < value.size() && value[i + 1] >= '0' && value[i + 1] <= '3'))
            value[i] = '?';
    }
    return value;
}

// "key: value" lines; a value is cut at the line's end, so nothing read
// from the file can add a line to the question.
LevelsFileLockHolder ParseHolder(const std::string& text)
{
    LevelsFileLockHolder holder;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        const size_t colon = line.find(": ");
        if (colon == std::string::npos) continue;
        const std::string key = line.substr(0, colon), value = Shown(line.substr(colon + 2, 200));
        if (key == "host")
            holder.host = value;
        else if (key == "user")
            holder.user = value;
        else if (key == "time")
            holder.time = value;
        else if (key == "pid")
            holder.pid = std::strtol(value.c_str(), nullptr, 10);
    }
    return holder;
}

LevelsFileLockHolder ReadHolder(int fd)
{
    std::string text;
    char buffer[1024];
    for (off_t offset = 0; text.size() < 4096;) {
        const ssize_t n = pread(fd, buffer, sizeof buffer, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, size_t(n));
        offset += n;
    }
    return ParseHolder(text);
}

bool WriteHolder(int fd)
{
    const std::string text = "host: " + ThisHost() + "\npid: " + std::to_string(long(getpid())) +
                             "\nuser: " + ThisUser() + "\ntime: " + Now() + "\n";
    if (ftruncate(fd, 0) != 0) return false;
    return pwrite(fd, text.data(), text.size(), 0) == ssize_t(text.size());
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the holder named is a process of this host that has ended (or this
// very process): its lock blocks nobody.
bool HolderIsGone(const LevelsFileLockHolder& holder)
{
    if (holder.host.empty() && holder.pid == 0) return true;
    if (holder.host != ThisHost() || holder.pid <= 0) return false;
    if (holder.pid == long(getpid())) return true;
    return kill(pid_t(holder.pid), 0) != 0 && errno == ESRCH;
}

// The designer's choice when another editor holds the file: true to open it anyway.
bool AskOpenAnyway(const std::string& file, const LevelsFileLockHolder& holder)
{
    std::string who = "another editor";
    if (!holder.user.empty() || !holder.host.empty()) {
        who += " (" + (holder.user.empty() ? std::string("someone") : holder.user);
        if (!holder.host.empty()) who += " on " + holder.host;
        if (holder.pid > 0) who += ", process " + std::to_string(holder.pid);
        if (!holder.time.empty()) who += ", since " + holder.time;
        who += ")";
    }
    const std::string question = "The file \"" + LastPathItem(file.c_str(), 0) + "\" is open in " + who +
                                 ". If you open it too, each editor may replace the other's changes.";
    dlogPARAMS.SetOKString("Open Anyway");
    dlogPARAMS.cancelIsDefault = 1;
    dlogPARAMS.iconID = 2;
    return ConfirmDialog(question.c_str(), 0) == FourCC("ok  ");
}

void Hold(int fd, const std::string& file, const std::string& path)
{
    WriteHolder(fd);
    lockFD = fd;
    lockFILE = file;
    lockPATH = path;
}

// What taking the lock file came to.
enum class Taken : UInt8 {
    kHeld,    // this editor holds it
    kOther,   // another editor holds it (`holder`)
    kWithout, // no lock can be made here (`reason`)
};

std::string WithoutReason(int error)
{
    switch (error) {
    case EROFS:
    case EACCES:
    case EPERM:
        return "its folder cannot be written";
    case ENOSPC:
    case EDQUOT:
        return "the disk is full";
    case EISDIR:
    case ELOOP:
    case ENXIO:
        return std::string("something else has the name of its lock, \"") + kLevelsFileLockName + "\"";
    default:
        return std::string("its lock could not be made: ") + std::strerror(error);
    }
}

Taken TakeLockFile(const std::string& file, LevelsFileLockHolder* holder, std::string* reason)
{
    const std::string path = LockPath(file);
    // A holder letting go removes the file: the name is tried again when the
    // file locked is no longer the one of that name.
    for (int attempt = 0; attempt < 3; ++attempt) {
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
        int error = errno;
        if (fd < 0 && (error == EROFS || error == EACCES || error == EPERM)) {
            fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0 && errno != ENOENT) error = errno;
        }
        // No lock can be had here (a link or folder of that name, no such
        // file in a read-only folder, a full disk).
        if (fd < 0) {
            *reason = WithoutReason(error);
            return Taken::kWithout;
        }
        struct stat opened;
        if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            close(fd);
            *reason = WithoutReason(EISDIR);
            return Taken::kWithout;
        }
        const bool writable = (fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDWR;
        if (Flock(fd, LOCK_EX | LOCK_NB) == 0) {
            struct stat named;
            if (lstat(path.c_str(), &named) != 0 || !SameFile(named, opened)) {
                close(fd);
                continue;
            }
            // Read-only, it could not name this editor: the next one would be
            // told of the editor it last named.
            if (!writable) {
                close(fd);
                *reason = WithoutReason(EROFS);
                return Taken::kWithout;
            }
            Hold(fd, file, path);
            return Taken::kHeld;
        }
        if (errno == EWOULDBLOCK) {
            *holder = ReadHolder(fd);
            close(fd);
            return Taken::kOther;
        }
        // A file system without flock: the holder's own words decide.
        *holder = ReadHolder(fd);
        if (HolderIsGone(*holder) && writable) {
            Hold(fd, file, path);
            return Taken::kHeld;
        }
        close(fd);
        if (HolderIsGone(*holder)) {
            *reason = WithoutReason(EROFS);
            return Taken::kWithout;
        }
        return Taken::kOther;
    }
    *reason = WithoutReason(EAGAIN);
    return Taken::kWithout;
}

// Joins the editors that have the levels file open (a shared flock on its
// folder, kept while it is open here); `others` tells whether any other had
// it open before. False where no such lock can be had.
bool JoinEditors(const std::string& file, bool* others)
{
    *others = false;
    const int fd = open(file.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    if (Flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) {
            close(fd);
            return false;
        }
        *others = true;
    }
    // Alone, the try is made shared (the next editor's try then fails); else
    // one of the others may be between its own try and that.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (Flock(fd, LOCK_SH | LOCK_NB) == 0) {
            openFD = fd;
            return true;
        }
        if (errno != EWOULDBLOCK) break;
        usleep(1000);
    }
    close(fd);
    return false;
}

void TellWithout(const std::string& file, const std::string& reason, bool joined)
{
    Str255 name, why;
    CopyCString255(LastPathItem(file.c_str(), 0).c_str(), name);
    CopyCString255(reason.c_str(), why);
    ParamText_(name, why, nullptr, nullptr);
    AlertDialog("The file \"^0\" is open without a lock: ^1.",
                joined ? "Another editor that opens it will be told that it is open, but not by whom."
                       : "Other editors that open it will not be warned that it is open here.",
                "OK");
}

void LetGo()
{
    if (lockFD >= 0) {
        struct stat held, named;
        // Only while it is still this lock's file: a name that another editor
        // took since stays.
        if (fstat(lockFD, &held) == 0 && lstat(lockPATH.c_str(), &named) == 0 && SameFile(held, named))
            unlink(lockPATH.c_str());
        close(lockFD);
    }
    lockFD = -1;
    lockFILE.clear();
    lockPATH.clear();
    if (openFD >= 0) close(openFD);
    openFD = -1;
    role = LevelsFileLockRole::kNone;
}

} // namespace

bool TakeLevelsFileLock(const std::string& file)
{
    ReleaseLevelsFileLock();
    LevelsFileLockHolder holder;
    std::string reason;
    const Taken taken = TakeLockFile(file, &holder, &reason);
    bool others = false;
    const bool joined = JoinEditors(file, &others);
    switch (taken) {
    case Taken::kHeld:
        // Free, while an editor that opened it anyway still has it open.
        if (others && !AskOpenAnyway(file, LevelsFileLockHolder())) break;
        role = LevelsFileLockRole::kHolder;
        return true;
    case Taken::kOther:
        if (!AskOpenAnyway(file, holder)) break;
        role = LevelsFileLockRole::kGuest;
        return true;
    case Taken::kWithout:
        if (others && !AskOpenAnyway(file, LevelsFileLockHolder())) break;
        TellWithout(file, reason, joined);
        role = LevelsFileLockRole::kWithout;
        return true;
    }
    LetGo();
    return false;
}

void ReleaseLevelsFileLock()
{
    LetGo();
}

bool HoldsLevelsFileLock(const std::string& file)
{
    return lockFD >= 0 && lockFILE == file;
}

LevelsFileLockRole LevelsFileLockRoleNow()
{
    return role;
}

bool ReadLevelsFileLock(const std::string& file, LevelsFileLockHolder* holder)
{
    const int fd = open(LockPath(file).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    *holder = ReadHolder(fd);
    close(fd);
    return !holder->host.empty() || holder->pid != 0;
}

JournalLock LockChangeJournal(int fd, const std::string& path)
{
    if (Flock(fd, LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? JournalLock::kBusy : JournalLock::kUnsupported;
    // Locked only after another editor's repair removed it: no journal of that name any more.
    struct stat held, named;
    if (fstat(fd, &held) != 0 || lstat(path.c_str(), &named) != 0 || !SameFile(held, named))
        return JournalLock::kBusy;
    return JournalLock::kHeld;
}

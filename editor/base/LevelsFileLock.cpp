#include "LevelsFileLock.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>

#include "NQ_Dialogs.h"
#include "NQ_Paths.h"
#include "NQ_Report.h"

namespace {

int lockFD = -1;
std::string lockFILE; // the levels file whose lock is held
std::string lockPATH;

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
        const std::string key = line.substr(0, colon), value = line.substr(colon + 2, 200);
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

} // namespace

bool TakeLevelsFileLock(const std::string& file)
{
    ReleaseLevelsFileLock();
    const std::string path = LockPath(file);
    // A holder letting go removes the file: the name is tried again when the
    // file locked is no longer the one of that name.
    for (int attempt = 0; attempt < 3; ++attempt) {
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
        if (fd < 0 && (errno == EROFS || errno == EACCES || errno == EPERM))
            fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        // No lock can be had here (a link or folder of that name, no such
        // file in a read-only folder): the file opens without one.
        if (fd < 0) return true;
        struct stat opened;
        if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            close(fd);
            return true;
        }
        const bool writable = (fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDWR;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            struct stat named;
            if (lstat(path.c_str(), &named) != 0 || !SameFile(named, opened)) {
                close(fd);
                continue;
            }
            if (writable)
                Hold(fd, file, path);
            else
                close(fd);
            return true;
        }
        if (errno == EWOULDBLOCK) {
            const LevelsFileLockHolder holder = ReadHolder(fd);
            close(fd);
            return AskOpenAnyway(file, holder);
        }
        // A file system without flock: the holder's own words decide.
        const LevelsFileLockHolder holder = ReadHolder(fd);
        if (HolderIsGone(holder)) {
            if (writable)
                Hold(fd, file, path);
            else
                close(fd);
            return true;
        }
        close(fd);
        return AskOpenAnyway(file, holder);
    }
    return true;
}

void ReleaseLevelsFileLock()
{
    if (lockFD < 0) return;
    struct stat held, named;
    // Only while it is still this lock's file: a name that another editor
    // took since stays.
    if (fstat(lockFD, &held) == 0 && lstat(lockPATH.c_str(), &named) == 0 && SameFile(held, named))
        unlink(lockPATH.c_str());
    close(lockFD);
    lockFD = -1;
    lockFILE.clear();
    lockPATH.clear();
}

bool HoldsLevelsFileLock(const std::string& file)
{
    return lockFD >= 0 && lockFILE == file;
}

bool ReadLevelsFileLock(const std::string& file, LevelsFileLockHolder* holder)
{
    const int fd = open(LockPath(file).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    *holder = ReadHolder(fd);
    close(fd);
    return !holder->host.empty() || holder->pid != 0;
}

#include "RecoveryLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "Globals.h"
#include "NQ_Dialogs.h"
#include "NQ_Paths.h"
#include "NQ_Report.h"
#include "RecoveryJournal.h"

namespace {

// The folder of the copies, in the editor's own data folder.
constexpr char kFolderName[] = "Recovery";
// A copy is a level and a few lines: anything this large is no copy.
constexpr size_t kMaxCopyBytes = size_t(1) << 30;

// This editor's lock: its file, held while the editor runs, and its id.
int lockFD = -1;
std::string lockID;
unsigned copiesNAMED = 0;

// The path of the copies' folder, whatever stands there; empty without a data folder.
std::string FolderPath()
{
    const std::string support = supportFOLD.empty() ? GetApplicationSupportPath(nullptr) : supportFOLD;
    std::string path;
    if (support.empty() || !JoinPathName(support, kFolderName, &path)) return std::string();
    return path;
}

} // namespace

// Why the folder of the copies cannot be had: what the system said, or that
// something that is not a folder has its name.
std::string RecoveryFolderProblem(int error)
{
    const std::string path = FolderPath();
    struct stat st;
    if (!path.empty() && lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
        return "\"" + path + (S_ISLNK(st.st_mode) ? "\" is a link, not a folder" : "\" is not a folder");
    return FileErrorText(error ? error : EIO);
}

// The copies' folder is the editor's own: a link in its place is followed by
// neither the copies nor the offer, which says so once.
void SayIfRecoveryFolderIsLink()
{
    static bool said = false;
    const std::string path = FolderPath();
    struct stat st;
    if (said || path.empty() || lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return;
    said = true;
    AlertDialogUTF8("Recovery copies of changed levels cannot be read: " + RecoveryFolderProblem(0) + ".",
                    "The editor keeps its copies only in a folder of its own: nothing where the link leads "
                    "was read or changed.",
                    "OK");
}

std::string RecoveryFolder(bool make)
{
    const std::string support = supportFOLD.empty() ? GetApplicationSupportPath(nullptr) : supportFOLD;
    if (support.empty()) return std::string();
    if (make) return GetOwnDirectory(kFolderName, support, nullptr);
    // Found as it is made: a folder of its own, never one a link leads to.
    const std::string path = FolderPath();
    struct stat st;
    return !path.empty() && lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? path : std::string();
}

// This editor's lock, made before its first copy: a file in the folder under
// flock, put in place already locked, so that no other editor ever finds it
// free while this one runs.
bool HoldRecoveryLock(const std::string& folder)
{
    if (lockFD >= 0) return true;
    std::random_device randomDevice;
    for (int attempt = 0; attempt < 8; ++attempt) {
        char id[64];
        std::snprintf(id, sizeof id, "%d-%08x", int(getpid()), unsigned(randomDevice()));
        const std::string temp = folder + "/." + id + kRecoveryLockExtension + kSaveTempMarker + "000000";
        const int fd = open(temp.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        const std::string lock = folder + "/" + id + kRecoveryLockExtension;
        struct stat st;
        if (flock(fd, LOCK_EX | LOCK_NB) != 0 || lstat(lock.c_str(), &st) == 0 ||
            rename(temp.c_str(), lock.c_str()) != 0) {
            unlink(temp.c_str());
            close(fd);
            continue;
        }
        lockFD = fd;
        lockID = id;
        return true;
    }
    return false;
}

const std::string& RecoveryLockId()
{
    return lockID;
}

void ReleaseRecoveryLock(bool copiesKept)
{
    if (lockFD < 0) return;
    const std::string folder = RecoveryFolder(false);
    if (!folder.empty() && !copiesKept) unlink((folder + "/" + lockID + kRecoveryLockExtension).c_str());
    close(lockFD);
    lockFD = -1;
}

std::string NewRecoveryCopyPath(const std::string& folder)
{
    return folder + "/" + lockID + "." + std::to_string(++copiesNAMED) + kRecoveryCopyExtension;
}

// The journal first: a copy left without it is an earlier state, whole.
void RemoveRecoveryCopyFile(const std::string& path)
{
    unlink(StepsPathOf(path).c_str());
    if (unlink(path.c_str()) == 0) SyncFolderOf(path);
}

// A copy and its journal under a new name: the journal is linked first, so
// that a kill at any point leaves the copy with its journal under one name.
bool MoveRecoveryCopyFile(const std::string& from, const std::string& to)
{
    const std::string stepsFrom = StepsPathOf(from), stepsTo = StepsPathOf(to);
    bool linked = link(stepsFrom.c_str(), stepsTo.c_str()) == 0;
    if (!linked && errno != ENOENT) linked = rename(stepsFrom.c_str(), stepsTo.c_str()) == 0;
    if (rename(from.c_str(), to.c_str()) != 0) {
        if (linked) rename(stepsTo.c_str(), stepsFrom.c_str());
        return false;
    }
    if (linked) unlink(stepsFrom.c_str());
    SyncFolderOf(to);
    return true;
}

bool ReadRecoveryFile(const std::string& path, std::string* bytes)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && size_t(st.st_size) <= kMaxCopyBytes;
    if (ok) {
        bytes->resize(size_t(st.st_size));
        size_t done = 0;
        while (ok && done < bytes->size()) {
            const ssize_t n = read(fd, bytes->data() + done, bytes->size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0)
                ok = false;
            else
                done += size_t(n);
        }
    }
    close(fd);
    return ok;
}

// A command killed as a crash kills it, at the k-th operation of the levels
// file's transaction, at the k-th save (its temporary written, not yet
// renamed) or at the k-th file operation (rename, link, unlink, rmdir, mkdir,
// write) on the levels file, which the program's file system calls stand for
// (FileSeams.h). KilledRun runs it in a child process of the test program
// that SIGKILLs itself there: what the parent then finds on disk is what a
// designer's next start finds. FullDiskRun runs it here with the k-th write
// that takes room on the disk failing as on a full disk. StoppedRun ends a
// command with an exception instead, for what cannot run in a child.
#pragma once

#include <sched.h>
#include <cerrno>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <dirent.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <mutex>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "LevelsTransaction.h"
#include "NQ_Paths.h"

namespace killkit {

enum class KillAt : unsigned char {
    kOperation,     // before the k-th operation of the transaction
    kSave,          // at the k-th save's rename
    kFileOperation, // before the k-th file operation in Watched()
};

// The folder whose file operations count; empty, none do.
inline std::string& Watched()
{
    static std::string folder;
    return folder;
}
// The write that fails as on a full disk (from 1; 0 none), and the writes so far.
inline int& FullAt()
{
    static int at = 0;
    return at;
}
inline int& Writes()
{
    static int writes = 0;
    return writes;
}
// The reason that write fails with: a full disk's unless a test gives
// another (a quota used up, a read-only disk, no permission).
inline int& FullError()
{
    static int error = ENOSPC;
    return error;
}
inline bool& CountsFileOperations()
{
    static bool counts = false;
    return counts;
}

// The kind of file operation that counts (its FileOp letter; 0: every kind).
inline char& CountedKind()
{
    static char kind = 0;
    return kind;
}

// The syncs the program owes in Watched(), as a power cut would find them
// (FileSeams.h keeps it while `on`): a file written and not synced since, a
// folder whose names changed and that was not synced since, and the files
// renamed into place while so written.
struct SyncLedger
{
    std::mutex lock;
    bool on = false;
    std::set<std::pair<dev_t, ino_t>> dirty;
    std::vector<std::string> renamedUnsynced;

    // What a power cut now could lose: the renames of unsynced files, then
    // the names in the folder (".", the folder itself) not synced since written.
    std::string Owed(const std::string& folder)
    {
        std::lock_guard<std::mutex> hold(lock);
        std::string owed;
        for (const std::string& name : renamedUnsynced)
            owed += "renamed unsynced " + name + "\n";
        std::vector<std::string> names{"."};
        if (DIR* dir = opendir(folder.c_str())) {
            while (dirent* e = readdir(dir))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                    names.push_back(e->d_name);
            closedir(dir);
        }
        for (const std::string& name : names) {
            struct stat st;
            if (stat((folder + "/" + name).c_str(), &st) == 0 && dirty.count({st.st_dev, st.st_ino}))
                owed += "not synced " + name + "\n";
        }
        return owed;
    }
};
inline SyncLedger& Ledger()
{
    static SyncLedger ledger;
    return ledger;
}

// A KilledRun child's exit status when its command ran to its end unkilled.
constexpr int kRanToItsEnd = 57;

inline int& Countdown()
{
    static int left = 0;
    return left;
}

// Thrown where StoppedRun's command ends.
struct Killed
{
};

// Whether this is a KilledRun child.
inline bool& InChild()
{
    static bool child = false;
    return child;
}

inline bool& Throws()
{
    static bool throws = false;
    return throws;
}

inline void Tick()
{
    if (--Countdown() != 0) return;
    if (Throws()) throw Killed{};
    raise(SIGKILL);
}

// The kinds of file operation the program's file system calls stand for,
// and a save's writing of its temporary (its write counts once).
enum class FileOp : char {
    kRename = 'r',
    kLink = 'l',
    kUnlink = 'u',
    kRmdir = 'd',
    kMkdir = 'm',
    kWrite = 'w',
    kSave = 's',
};

// While set, the kind of each file operation counted for a kill, and of
// each write counted for a full disk, is added to them.
inline std::vector<FileOp>*& OperationsSeen()
{
    static std::vector<FileOp>* kinds = nullptr;
    return kinds;
}
inline std::vector<FileOp>*& WritesSeen()
{
    static std::vector<FileOp>* kinds = nullptr;
    return kinds;
}

// Asked before each file operation on `path` (FileSeams.h) and each save's
// write: true makes it fail as on a full disk (ENOSPC) when it takes room. A
// kill at the operation comes first; a save's write is no file operation of
// its own (its temporary's rename is).
inline bool FileOperation(const std::string& path, FileOp op)
{
    const std::string& root = Watched();
    if (root.empty() || path.compare(0, root.size(), root) != 0 ||
        (path.size() > root.size() && path[root.size()] != '/'))
        return false;
    if (CountsFileOperations() && op != FileOp::kSave && (CountedKind() == 0 || CountedKind() == char(op))) {
        if (OperationsSeen()) OperationsSeen()->push_back(op);
        Tick();
    }
    const bool takesRoom = op == FileOp::kMkdir || op == FileOp::kWrite || op == FileOp::kSave;
    if (!takesRoom || FullAt() <= 0) return false;
    if (WritesSeen()) WritesSeen()->push_back(op);
    return ++Writes() == FullAt();
}

inline void SetHook(KillAt where)
{
    if (where == KillAt::kFileOperation)
        CountsFileOperations() = true;
    else if (where == KillAt::kOperation)
        levelsTransactionHOOK = [](TxnStep, const std::string&) {
            Tick();
            return TxnFault::kGoOn;
        };
    else
        saveStopHOOK = [](const std::string&) {
            Tick();
            return false;
        };
}

// A child stays on the processor it starts on. Its first writes to each page
// it shares with this program copy the page, and each copy flushes the page's
// old mapping on every processor the child has run on: a child that moved
// between processors spends most of its time waiting on the others.
// (`cpu`, when given, is the one to stay on.)
inline void StayOnThisProcessor(int cpu = -1)
{
    if (cpu < 0) cpu = sched_getcpu();
    if (cpu < 0) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    sched_setaffinity(0, sizeof one, &one);
}

// This process's connections to the X server.
inline std::vector<int> DisplaySockets()
{
    std::vector<int> display;
    DIR* fds = opendir("/proc/self/fd");
    if (!fds) return display;
    while (dirent* e = readdir(fds)) {
        const int fd = atoi(e->d_name);
        sockaddr_un peer{};
        socklen_t size = sizeof peer;
        if (fd <= 2 || getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0 ||
            peer.sun_family != AF_UNIX)
            continue;
        const std::string name(peer.sun_path + 1,
                               size > sizeof(sa_family_t) + 1 ? size - sizeof(sa_family_t) - 1 : 0);
        if (name.find(".X11-unix") != std::string::npos) display.push_back(fd);
    }
    closedir(fds);
    return display;
}

// The child shares the parent's connection to the X server: a request of its
// own would break the parent's. Its end goes to a sink that swallows what
// the child sends.
inline void DetachFromDisplay()
{
    for (int fd : DisplaySockets()) {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) continue;
        dup2(pair[0], fd);
        close(pair[0]);
        std::thread([sink = pair[1]] {
            char buffer[4096];
            while (read(sink, buffer, sizeof buffer) > 0) {
            }
        }).detach();
    }
}

// How a KilledRun child ended, in words: "" when it died by the kill.
inline std::string ChildEnd(int status)
{
    if (WIFSIGNALED(status))
        return WTERMSIG(status) == SIGKILL ? "" : "died of signal " + std::to_string(WTERMSIG(status));
    if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
    return "ended in an unknown way";
}

// Runs the command in a child killed at the `at`-th point (from 1): true when
// it died there, false when the command ended before it. A child that could
// not run, or that ended any other way (a crash, an exit of its own), fails
// the case: it proves nothing about the kill, and the points after it would
// go untried.
inline bool KilledRun(const std::function<void()>& command, KillAt where, int at)
{
    fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        ADD_FAILURE() << "no child for kill point " << at;
        return false;
    }
    if (child == 0) {
        StayOnThisProcessor();
        InChild() = true;
        DetachFromDisplay();
        Countdown() = at;
        SetHook(where);
        command();
        _exit(kRanToItsEnd);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) {
        ADD_FAILURE() << "the child of kill point " << at << " was lost";
        return false;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == kRanToItsEnd) return false;
    const std::string end = ChildEnd(status);
    EXPECT_EQ(end, "") << "the command, to be killed at point " << at << ", ended otherwise";
    return end.empty();
}

// Runs the command here with the `at`-th write that takes room in Watched()
// failing as on a full disk (a save's write counts once): true when that
// write came, false when the command ended with fewer. The number of such
// writes in `writes`.
inline bool FullDiskRun(const std::function<void()>& command, int at, int* writes = nullptr)
{
    FullAt() = at;
    Writes() = 0;
    saveFailHOOK = [](const std::string& target) { return FileOperation(target, FileOp::kSave); };
    command();
    saveFailHOOK = nullptr;
    FullAt() = 0;
    if (writes) *writes = Writes();
    return Writes() >= at;
}

// Runs the command, ended by an exception at the `at`-th point (from 1): true
// when it ended there, false when it ran to its end first.
inline bool StoppedRun(const std::function<void()>& command, KillAt where, int at)
{
    Countdown() = at;
    Throws() = true;
    SetHook(where);
    bool stopped = false;
    try {
        command();
    } catch (const Killed&) {
        stopped = true;
    }
    Throws() = false;
    levelsTransactionHOOK = nullptr;
    saveStopHOOK = nullptr;
    return stopped;
}

} // namespace killkit

// The seams of KillKit.h in the system's own calls, for a program that kills
// or fills the disk under its commands: included by its main.cpp only (these
// are the program's one definition of each call).
//
// File operations: rename, link, unlink, rmdir, mkdir and write (of a file)
// are counted in the folder KillKit watches, whoever calls them (the program,
// the C++ library's folder removal), and a kill or a full disk comes there.
//
// Syncs: none, in these programs (a kill is no power cut); the sync ledger
// (KillKit.h) notes what a power cut would have lost.
//
// Drawing: a forked child has the parent's X connection but not its replies,
// so a GL context's round trip there would wait for ever: in a child no
// context becomes current (the toolkit's own calls, under their linker
// names, are stood in for here), and the program draws nothing, as it does
// where no GL is to be had; and painting that would hand work to the
// toolkit's pool of threads, gone in the child, does it itself.
//
// Sound: none in a child (the mixer's thread is gone, and may have held the
// device's lock at the fork).
#pragma once

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>

#include <cerrno>

#include "editor/KillKit.h"

namespace killkit {
template <typename F> F* RealToolkitCall(const char* name)
{
    return reinterpret_cast<F*>(dlsym(RTLD_NEXT, name));
}
} // namespace killkit

extern "C" {
// QOpenGLContext::makeCurrent(QSurface*)
bool _ZN14QOpenGLContext11makeCurrentEP8QSurface(void* context, void* surface)
{
    if (killkit::InChild()) return false;
    static auto* const real =
        killkit::RealToolkitCall<bool(void*, void*)>("_ZN14QOpenGLContext11makeCurrentEP8QSurface");
    return real(context, surface);
}
// QOpenGLContext::doneCurrent()
void _ZN14QOpenGLContext11doneCurrentEv(void* context)
{
    if (killkit::InChild()) return;
    static auto* const real = killkit::RealToolkitCall<void(void*)>("_ZN14QOpenGLContext11doneCurrentEv");
    real(context);
}
// QThreadPool::contains(const QThread*) const: the painting that would hand
// work to the pool's threads asks first whether it runs on one of them; in a
// child, where they are gone, it does the work itself.
bool _ZNK11QThreadPool8containsEPK7QThread(const void* pool, const void* thread)
{
    if (killkit::InChild()) return true;
    static auto* const real =
        killkit::RealToolkitCall<bool(const void*, const void*)>("_ZNK11QThreadPool8containsEPK7QThread");
    return real(pool, thread);
}
// Sound: a child may be forked while the mixer's thread, gone in the child,
// holds the device's lock that starting or stopping a source takes; a child
// plays no sound and asks for none.
void alSourcePlay(unsigned int source)
{
    if (killkit::InChild()) return;
    static auto* const real = killkit::RealToolkitCall<void(unsigned int)>("alSourcePlay");
    real(source);
}
void alSourceStop(unsigned int source)
{
    if (killkit::InChild()) return;
    static auto* const real = killkit::RealToolkitCall<void(unsigned int)>("alSourceStop");
    real(source);
}
void alSourcePause(unsigned int source)
{
    if (killkit::InChild()) return;
    static auto* const real = killkit::RealToolkitCall<void(unsigned int)>("alSourcePause");
    real(source);
}
void alGetSourcei(unsigned int source, int param, int* value)
{
    if (killkit::InChild()) {
        if (value) *value = 0;
        return;
    }
    static auto* const real = killkit::RealToolkitCall<void(unsigned int, int, int*)>("alGetSourcei");
    real(source, param, value);
}
// QOpenGLContext::swapBuffers(QSurface*)
void _ZN14QOpenGLContext11swapBuffersEP8QSurface(void* context, void* surface)
{
    if (killkit::InChild()) return;
    static auto* const real =
        killkit::RealToolkitCall<void(void*, void*)>("_ZN14QOpenGLContext11swapBuffersEP8QSurface");
    real(context, surface);
}
}

namespace killkit {

// The path of an open file, or of `name` inside the folder `dirFd`.
inline std::string PathAt(int dirFd, const char* name)
{
    if (name && name[0] == '/') return name;
    std::string base;
    if (dirFd == AT_FDCWD) {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd)) return std::string();
        base = cwd;
    } else {
        char link[64], target[PATH_MAX];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", dirFd);
        const ssize_t n = readlink(link, target, sizeof target - 1);
        if (n <= 0) return std::string();
        base.assign(target, size_t(n));
    }
    return name && *name ? base + "/" + name : base;
}

inline bool InWatched(const std::string& path)
{
    const std::string& root = Watched();
    return !root.empty() && path.compare(0, root.size(), root) == 0 &&
           (path.size() == root.size() || path[root.size()] == '/');
}

// The sync ledger's share of a file operation on `path`: a rename of a file
// written and not synced is noted, and the folder's names are owed a sync.
inline void Owe(const std::string& path, FileOp op)
{
    SyncLedger& ledger = Ledger();
    if (!ledger.on || op == FileOp::kWrite || op == FileOp::kSave || !InWatched(path)) return;
    std::lock_guard<std::mutex> hold(ledger.lock);
    struct stat st;
    // An operation on a name that is not there changes nothing.
    const bool there = lstat(path.c_str(), &st) == 0;
    if (!there && op != FileOp::kLink && op != FileOp::kMkdir) return;
    if (op == FileOp::kRename && ledger.dirty.count({st.st_dev, st.st_ino}))
        ledger.renamedUnsynced.push_back(path.substr(path.rfind('/') + 1));
    const std::string folder = path.substr(0, path.rfind('/'));
    if (stat(folder.c_str(), &st) == 0) ledger.dirty.insert({st.st_dev, st.st_ino});
}

// The ledger's share of a write to, or a sync of, the open file `fd`.
inline void Note(int fd, bool synced)
{
    SyncLedger& ledger = Ledger();
    if (!ledger.on) return;
    struct stat st;
    if (fstat(fd, &st) != 0 || !InWatched(PathAt(fd, nullptr))) return;
    std::lock_guard<std::mutex> hold(ledger.lock);
    if (synced)
        ledger.dirty.erase({st.st_dev, st.st_ino});
    else if (S_ISREG(st.st_mode))
        ledger.dirty.insert({st.st_dev, st.st_ino});
}

// Whether the operation on `path` goes on; false with errno set when it
// fails as on a full disk.
inline bool Goes(const std::string& path, FileOp op)
{
    Owe(path, op);
    if (Watched().empty() || !FileOperation(path, op)) return true;
    errno = FullError();
    return false;
}

} // namespace killkit

#define KILLKIT_REAL(name, type) static auto* const real = killkit::RealToolkitCall<type>(#name)

extern "C" {
int rename(const char* from, const char* to) noexcept
{
    KILLKIT_REAL(rename, int(const char*, const char*));
    if (!killkit::Goes(killkit::PathAt(AT_FDCWD, from), killkit::FileOp::kRename)) return -1;
    return real(from, to);
}
int renameat(int fromFd, const char* from, int toFd, const char* to) noexcept
{
    KILLKIT_REAL(renameat, int(int, const char*, int, const char*));
    if (!killkit::Goes(killkit::PathAt(fromFd, from), killkit::FileOp::kRename)) return -1;
    return real(fromFd, from, toFd, to);
}
int renameat2(int fromFd, const char* from, int toFd, const char* to, unsigned int flags) noexcept
{
    KILLKIT_REAL(renameat2, int(int, const char*, int, const char*, unsigned int));
    if (!killkit::Goes(killkit::PathAt(fromFd, from), killkit::FileOp::kRename)) return -1;
    return real(fromFd, from, toFd, to, flags);
}
int link(const char* from, const char* to) noexcept
{
    KILLKIT_REAL(link, int(const char*, const char*));
    // A name only: where it fails the program copies, which a full disk fails.
    if (!killkit::Goes(killkit::PathAt(AT_FDCWD, to), killkit::FileOp::kLink)) return -1;
    return real(from, to);
}
int linkat(int fromFd, const char* from, int toFd, const char* to, int flags) noexcept
{
    KILLKIT_REAL(linkat, int(int, const char*, int, const char*, int));
    if (!killkit::Goes(killkit::PathAt(toFd, to), killkit::FileOp::kLink)) return -1;
    return real(fromFd, from, toFd, to, flags);
}
int unlink(const char* path) noexcept
{
    KILLKIT_REAL(unlink, int(const char*));
    if (!killkit::Goes(killkit::PathAt(AT_FDCWD, path), killkit::FileOp::kUnlink)) return -1;
    return real(path);
}
int unlinkat(int dirFd, const char* path, int flags) noexcept
{
    KILLKIT_REAL(unlinkat, int(int, const char*, int));
    const auto op = flags & AT_REMOVEDIR ? killkit::FileOp::kRmdir : killkit::FileOp::kUnlink;
    if (!killkit::Goes(killkit::PathAt(dirFd, path), op)) return -1;
    return real(dirFd, path, flags);
}
int rmdir(const char* path) noexcept
{
    KILLKIT_REAL(rmdir, int(const char*));
    if (!killkit::Goes(killkit::PathAt(AT_FDCWD, path), killkit::FileOp::kRmdir)) return -1;
    return real(path);
}
int remove(const char* path) noexcept
{
    KILLKIT_REAL(remove, int(const char*));
    if (!killkit::Goes(killkit::PathAt(AT_FDCWD, path), killkit::FileOp::kUnlink)) return -1;
    return real(path);
}
int mkdir(const char* path, mode_t mode) noexcept
{
    KILLKIT_REAL(mkdir, int(const char*, mode_t));
    if (!killkit::Goes(killkit::PathAt(AT_FDCWD, path), killkit::FileOp::kMkdir)) return -1;
    return real(path, mode);
}
// A kill of the process loses nothing the kernel holds: the disk's syncs
// would only slow the loops that kill at every operation. The ledger notes them.
int fsync(int fd)
{
    killkit::Note(fd, true);
    return 0;
}
int fdatasync(int fd)
{
    killkit::Note(fd, true);
    return 0;
}
ssize_t write(int fd, const void* data, size_t size)
{
    KILLKIT_REAL(write, ssize_t(int, const void*, size_t));
    killkit::Note(fd, false);
    if (!killkit::Watched().empty()) {
        struct stat st;
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            !killkit::Goes(killkit::PathAt(fd, nullptr), killkit::FileOp::kWrite))
            return -1;
    }
    return real(fd, data, size);
}
}

#undef KILLKIT_REAL

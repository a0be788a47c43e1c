// Launching other programs with posix_spawn (an argument vector, never a
// shell) and opening items and addresses through the desktop.
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QUrl>

#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "NQP_Launch.h"
#include "NQP_Internal.h"

extern char** environ;

namespace {

struct Child
{
    std::string executable; // resolved path
    pid_t pid;
    int pidfd;                          // -1 without one
    QPointer<QSocketNotifier> notifier; // wakes the event loop when the child ends
};

std::vector<Child>& Children()
{
    static std::vector<Child> children;
    return children;
}

NQPURLOpenerProc& Opener()
{
    static NQPURLOpenerProc opener = nullptr;
    return opener;
}

// True when the child has ended (and is now reaped).
bool Reap(const Child& child)
{
    int status = 0;
    pid_t r = waitpid(child.pid, &status, WNOHANG);
    return r == child.pid || (r == -1 && errno == ECHILD);
}

std::vector<Child>::iterator Forget(std::vector<Child>::iterator it)
{
    if (it->notifier) {
        it->notifier->setEnabled(false);
        it->notifier->deleteLater();
    }
    if (it->pidfd >= 0) close(it->pidfd);
    return Children().erase(it);
}

// Whoever finds a child's end first (its watch, a look at whether it runs, the
// next launch) reaps it and forgets its watch, so the end is acted on here,
// once: a game that held the keyboard left it on no window (without a window
// manager nothing else gives it back).
void ReapAll()
{
    std::vector<Child>& children = Children();
    bool ended = false;
    for (auto it = children.begin(); it != children.end();) {
        if (Reap(*it)) {
            it = Forget(it);
            ended = true;
        } else {
            ++it;
        }
    }
    if (ended && qobject_cast<QGuiApplication*>(QCoreApplication::instance())) KeyboardBackFromChild();
}

// With an event loop, a child's end is noticed through its pidfd, so no
// zombie waits for the next launch.
void WatchChild(Child* child)
{
    if (!QCoreApplication::instance()) return;
    // A pidfd is opened close-on-exec; it stays readable once the child has ended.
    child->pidfd = int(syscall(SYS_pidfd_open, child->pid, 0));
    if (child->pidfd < 0) return;
    auto* notifier = new QSocketNotifier(child->pidfd, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] { ReapAll(); });
    child->notifier = notifier;
}

bool DesktopOpen(const char* encodedUrl)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    return QDesktopServices::openUrl(QUrl::fromEncoded(QByteArray(encodedUrl)));
}

int16_t HandToDesktop(const QUrl& url)
{
    QByteArray encoded = url.toEncoded();
    NQPURLOpenerProc opener = Opener() ? Opener() : DesktopOpen;
    return opener(encoded.constData()) ? int16_t(0) : int16_t(kNQPLaunchNoOpener);
}

} // namespace

int16_t NQP_LaunchApplication(const char* pathUtf8, const char* const* args, int32_t* pid, bool* reused)
{
    if (reused) *reused = false;
    char resolved[PATH_MAX];
    if (int16_t err = NQP_ResolveExecutable(pathUtf8, resolved, sizeof resolved)) return err;
    const std::string executable(resolved);

    ReapAll();
    for (const Child& c : Children()) {
        if (c.executable == executable) {
            if (pid) *pid = c.pid;
            if (reused) *reused = true;
            return 0;
        }
    }

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(executable.c_str()));
    for (const char* const* a = args; a && *a; ++a)
        argv.push_back(const_cast<char*>(*a));
    argv.push_back(nullptr);

    // The child gets none of our descriptors, the default signal dispositions
    // and mask, and a session of its own (a signal to our terminal's process
    // group does not end it).
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
    pid_t child = 0;
    int err = posix_spawn(&child, executable.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) {
        if (err == ENOMEM || err == EAGAIN) return kNQPLaunchNoMemory;
        return NQP_LaunchErrorOf(err);
    }

    Children().push_back(Child{executable, child, -1, nullptr});
    WatchChild(&Children().back());
    if (pid) *pid = int32_t(child);
    return 0;
}

bool NQP_IsLaunchedProcessRunning(int32_t pid)
{
    ReapAll();
    for (const Child& c : Children())
        if (c.pid == pid_t(pid)) return true;
    return false;
}

void NQP_ReapLaunchedProcesses()
{
    ReapAll();
}

int16_t NQP_OpenPath(const char* pathUtf8)
{
    if (!pathUtf8 || !*pathUtf8) return kNQPLaunchNoSuchFile;
    struct stat st;
    if (stat(pathUtf8, &st) != 0) return kNQPLaunchNoSuchFile;
    QString path = QFileInfo(QFile::decodeName(QByteArray(pathUtf8))).absoluteFilePath();
    return HandToDesktop(QUrl::fromLocalFile(path));
}

int16_t NQP_OpenURL(const char* urlUtf8)
{
    if (!urlUtf8) return kNQPLaunchNotExecutable;
    QUrl url(QString::fromUtf8(urlUtf8), QUrl::StrictMode);
    bool absolute = url.isValid() && !url.isRelative() && !url.scheme().isEmpty() &&
                    (!url.host().isEmpty() || !url.path().isEmpty());
    if (!absolute) return kNQPLaunchNotExecutable;
    return HandToDesktop(url);
}

void NQP_SetURLOpener(NQPURLOpenerProc opener)
{
    Opener() = opener;
}

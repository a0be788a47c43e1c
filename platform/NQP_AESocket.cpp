// Events between programs: one message per connection over a Unix-domain
// stream socket named after the receiving program's signature. A thread that
// sleeps on the listening socket hands connections to the toolkit's loop as
// they come, waking an idle loop; the pump only polls while a message is
// still arriving. Only peers of our own user are heard.
#include <QCoreApplication>
#include <QObject>
#include <QWidget>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "NQP_App.h"
#include "NQP_AppleEvents.h"
#include "NQP_Internal.h"
#include "NQP_Launch.h"
#include "NQP_Window.h"
#include "NQP_Testing.h"

namespace {

constexpr uint32_t kKeyDirectObject = NQPCode("----");
constexpr uint32_t kTypeText = NQPCode("TEXT");
constexpr uint64_t kMessageTimeout = 2000000; // microseconds a connection has to deliver
constexpr uint64_t kRetryPeriod = 50000;      // between connect tries
// A game on a cold disk or a busy machine can take many seconds to come up;
// one that lives this long without listening is taken for stuck.
constexpr uint64_t kRetryLimit = 30000000; // for a program that is starting
constexpr size_t kMaxConnections = 16;     // waiting at once; more are closed

uint64_t retryLimit = kRetryLimit;

uint64_t Now()
{
    return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

uint32_t Get32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

void Put32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

int RealConnect(int fd, const void* address, unsigned length)
{
    return ::connect(fd, static_cast<const sockaddr*>(address), socklen_t(length));
}

bool RealPeerUid(int fd, unsigned* uid)
{
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return false;
    *uid = unsigned(cred.uid);
    return true;
}

NQPAEConnectProc connectProc = RealConnect;
NQPAEPeerUidProc peerUidProc = RealPeerUid;

bool PeerIsUs(int fd)
{
    unsigned uid = 0;
    return peerUidProc(fd, &uid) && uid == unsigned(geteuid());
}

bool MakeAddress(const std::string& path, sockaddr_un* address)
{
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    if (path.size() >= sizeof address->sun_path) return false;
    std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return true;
}

// A folder we may keep sockets in: a real folder, ours, mode 0700 exactly.
enum class Folder { Usable, Missing, Refused };

Folder CheckFolder(const std::string& folder)
{
    struct stat st;
    if (lstat(folder.c_str(), &st) != 0) return errno == ENOENT ? Folder::Missing : Folder::Refused;
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 07777) != 0700)
        return Folder::Refused;
    return Folder::Usable;
}

std::string FolderPath()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A relative or empty value is no value.
    if (runtime && runtime[0] == '/') return std::string(runtime) + "/tnh-events";
    return "/tmp/tnh-events-" + std::to_string(unsigned(geteuid()));
}

std::vector<uint32_t>& DisplayScoped()
{
    static std::vector<uint32_t> signatures;
    return signatures;
}

// The display this program shows its windows on, as a name's part: the X
// display without its screen, else the Wayland one; "" without either.
std::string DisplayPart()
{
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    std::string display = x && *x ? x : wayland && *wayland ? wayland : "";
    const size_t colon = display.rfind(':');
    if (x && *x && colon != std::string::npos) {
        const size_t dot = display.find('.', colon);
        if (dot != std::string::npos) display.erase(dot);
    }
    for (char& c : display)
        if (c == '/') c = '_';
    return display;
}

std::string SignatureName(uint32_t signature)
{
    char name[9];
    std::snprintf(name, sizeof name, "%08X", unsigned(signature));
    const auto& scoped = DisplayScoped();
    const std::string display = DisplayPart();
    if (display.empty() || std::find(scoped.begin(), scoped.end(), signature) == scoped.end()) return name;
    return std::string(name) + "-" + display;
}

struct Connection
{
    int fd;
    uint64_t since;
    std::vector<uint8_t> bytes;
};

// Sleeps in its own poll of the listening socket, so that the toolkit's loop
// polls no more than its own sources each tick. A waiting connection is handed
// to the loop, and the thread sleeps until the loop has taken it (or it is
// stopped).
struct Watcher
{
    std::thread thread;
    pid_t owner = 0;   // a forked child has the state but not the thread
    int stop = -1;     // eventfd: the thread ends
    int taken = -1;    // eventfd: the loop took what was waiting
    QObject* receiver; // in the loop's thread; its posted calls go with it
};

struct Listener
{
    int fd = -1;
    Watcher* watcher = nullptr; // null while there is no application object: then polled
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    std::vector<Connection> connections;
};

Listener& L()
{
    static Listener listener;
    return listener;
}

// Removes the socket file only while it is still the one we bound.
void RemoveOwnSocket(Listener& l)
{
    struct stat st;
    if (!l.path.empty() && lstat(l.path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_dev == l.device &&
        st.st_ino == l.inode)
        unlink(l.path.c_str());
}

// In the loop's thread: takes what the watcher saw and lets it sleep on.
void TakeWatchedConnections()
{
    NQP_AEPollSocket();
    if (const Watcher* w = L().watcher) {
        const uint64_t one = 1;
        ssize_t r = write(w->taken, &one, sizeof one);
        (void)r;
    }
}

void WatchLoop(int listening, int stop, int taken, QObject* receiver)
{
    for (;;) {
        pollfd fds[2] = {{listening, POLLIN, 0}, {stop, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        if (!fds[0].revents) continue;
        QMetaObject::invokeMethod(
            receiver, [] { TakeWatchedConnections(); }, Qt::QueuedConnection);
        pollfd wait[2] = {{taken, POLLIN, 0}, {stop, POLLIN, 0}};
        while (poll(wait, 2, -1) < 0 && errno == EINTR) {
        }
        if (wait[1].revents) return;
        uint64_t count;
        ssize_t r = read(taken, &count, sizeof count);
        (void)r;
    }
}

Watcher* StartWatcher(int listening)
{
    auto* w = new Watcher;
    w->stop = eventfd(0, EFD_CLOEXEC);
    w->taken = eventfd(0, EFD_CLOEXEC);
    if (w->stop < 0 || w->taken < 0) {
        if (w->stop >= 0) close(w->stop);
        if (w->taken >= 0) close(w->taken);
        delete w;
        return nullptr;
    }
    w->owner = getpid();
    w->receiver = new QObject;
    w->thread = std::thread(WatchLoop, listening, w->stop, w->taken, w->receiver);
    return w;
}

void StopWatcher(Watcher* w)
{
    if (!w) return;
    if (w->owner != getpid()) {
        // Forked: the thread is the parent's; its object is left as it is.
        new (&w->thread) std::thread;
    } else {
        const uint64_t one = 1;
        ssize_t r = write(w->stop, &one, sizeof one);
        (void)r;
        w->thread.join();
    }
    // Its calls not yet made go with it.
    delete w->receiver;
    close(w->stop);
    close(w->taken);
    delete w;
}

void CloseConnection(Connection& c)
{
    if (c.fd >= 0) close(c.fd);
    c.fd = -1;
}

void StopAtExit()
{
    NQP_AEStopListening();
}

// Whether a live process accepts connections on the socket at `path`.
bool SomeoneListens(const sockaddr_un& address)
{
    int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (probe < 0) return false;
    const int r = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const bool live = r == 0 || errno == EAGAIN || errno == EINPROGRESS;
    close(probe);
    return live;
}

void Deliver(const NQPAEMessage& m)
{
    NQPAppleEvent* event = NQP_AECreateEvent(m.eventClass, m.eventID);
    NQP_AEAddItem(event, kTypeText, m.parameter, m.size);
    NQP_AEPost(event);
}

// Reads what a connection has; true when it is finished with (delivered,
// dropped or ended) and may be closed.
bool Service(Connection& c, uint64_t now)
{
    for (;;) {
        uint8_t chunk[kNQPAEMaxMessageSize];
        const size_t room = kNQPAEMaxMessageSize - c.bytes.size();
        const ssize_t got = room ? recv(c.fd, chunk, room, MSG_DONTWAIT) : 0;
        if (got > 0) c.bytes.insert(c.bytes.end(), chunk, chunk + got);
        NQPAEMessage m{};
        const NQPAEMessageStatus status = NQP_AEReadMessage(c.bytes.data(), c.bytes.size(), &m);
        if (status == kNQPAEMessageComplete) {
            Deliver(m);
            return true;
        }
        if (status == kNQPAEMessageBad) return true;
        if (got == 0) return true; // ended before the message was whole
        if (got < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) return true;
            return now - c.since > kMessageTimeout;
        }
    }
}

} // namespace

// ---- the message ------------------------------------------------------------------

NQPAEMessageStatus NQP_AEReadMessage(const uint8_t* bytes, size_t size, NQPAEMessage* message)
{
    // Each field is judged as soon as it has arrived, so garbage is dropped early.
    if (size >= 12 && Get32(bytes + 8) != kKeyDirectObject) return kNQPAEMessageBad;
    if (size >= 16 && Get32(bytes + 12) != kTypeText) return kNQPAEMessageBad;
    if (size < kNQPAEMessageHeaderSize) return kNQPAEMessagePartial;
    const uint32_t n = Get32(bytes + 16);
    if (n > kNQPAEMaxParameterSize) return kNQPAEMessageBad;
    if (size < kNQPAEMessageHeaderSize + n) return kNQPAEMessagePartial;
    if (message) *message = NQPAEMessage{Get32(bytes), Get32(bytes + 4), bytes + kNQPAEMessageHeaderSize, n};
    return kNQPAEMessageComplete;
}

size_t NQP_AEWriteMessage(const NQPAppleEvent* event, uint8_t out[kNQPAEMaxMessageSize])
{
    size_t n = 0;
    long count = 0;
    if (!event || NQP_AECountItems(event, &count) != 0 || count < 1) return 0;
    if (NQP_AEGetNthItem(event, 1, kTypeText, out + kNQPAEMessageHeaderSize, kNQPAEMaxParameterSize, &n) !=
            0 ||
        n > kNQPAEMaxParameterSize)
        return 0;
    Put32(out, NQP_AEEventClass(event));
    Put32(out + 4, NQP_AEEventID(event));
    Put32(out + 8, kKeyDirectObject);
    Put32(out + 12, kTypeText);
    Put32(out + 16, uint32_t(n));
    return kNQPAEMessageHeaderSize + n;
}

// ---- addresses --------------------------------------------------------------------

bool NQP_AESocketFolder(std::string* folder, bool create)
{
    const std::string path = FolderPath();
    // Made with exactly 0700 whatever the umask; an existing one is only checked.
    if (create && mkdir(path.c_str(), 0700) == 0) chmod(path.c_str(), 0700);
    if (CheckFolder(path) != Folder::Usable) return false;
    if (folder) *folder = path;
    return true;
}

bool NQP_AESocketPath(uint32_t signature, std::string* path, bool create)
{
    std::string folder;
    if (!NQP_AESocketFolder(&folder, create)) return false;
    if (path) *path = folder + "/" + SignatureName(signature);
    return true;
}

// ---- receiving ----------------------------------------------------------------------

int16_t NQP_AEListen(uint32_t signature)
{
    NQP_AEStopListening();
    std::string path;
    if (!NQP_AESocketPath(signature, &path, true)) return kNQPAENoSuchProcess;
    sockaddr_un address;
    if (!MakeAddress(path, &address)) return kNQPAENoSuchProcess;

    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return kNQPAESocketFailed;
    const sockaddr* a = reinterpret_cast<const sockaddr*>(&address);
    if (bind(fd, a, sizeof address) != 0) {
        struct stat st;
        // Something of that name: a live listener is left alone; a socket
        // file that nobody listens on is a leftover and is replaced. Any
        // other kind of file is not ours to remove.
        if (errno != EADDRINUSE || lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) {
            close(fd);
            return kNQPAESocketFailed;
        }
        if (SomeoneListens(address)) {
            close(fd);
            return kNQPAESocketInUse;
        }
        unlink(path.c_str());
        if (bind(fd, a, sizeof address) != 0) {
            close(fd);
            return errno == EADDRINUSE ? kNQPAESocketInUse : kNQPAESocketFailed;
        }
    }
    struct stat st;
    if (listen(fd, 8) != 0 || lstat(path.c_str(), &st) != 0) {
        close(fd);
        unlink(path.c_str());
        return kNQPAESocketFailed;
    }
    Listener& l = L();
    l.fd = fd;
    l.path = path;
    l.device = st.st_dev;
    l.inode = st.st_ino;
    NQPI_AEWatchSocket();
    static bool atExit = false;
    if (!atExit) atExit = std::atexit(StopAtExit) == 0;
    return 0;
}

bool NQP_AEIsListening()
{
    return L().fd >= 0;
}

void NQP_AEStopListening()
{
    Listener& l = L();
    for (Connection& c : l.connections)
        CloseConnection(c);
    l.connections.clear();
    StopWatcher(l.watcher);
    l.watcher = nullptr;
    if (l.fd < 0) return;
    close(l.fd);
    l.fd = -1;
    RemoveOwnSocket(l);
    l.path.clear();
}

void NQP_AEPollSocket()
{
    Listener& l = L();
    if (l.fd < 0) return;
    const uint64_t now = Now();
    for (;;) {
        const int c = accept4(l.fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (c < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            break;
        }
        // Another user's connection is closed unread; so is one too many.
        if (!PeerIsUs(c) || l.connections.size() >= kMaxConnections) {
            close(c);
            continue;
        }
        l.connections.push_back(Connection{c, now, {}});
    }
    for (Connection& c : l.connections)
        if (Service(c, now)) CloseConnection(c);
    std::erase_if(l.connections, [](const Connection& c) { return c.fd < 0; });
}

void NQPI_AEWatchSocket()
{
    Listener& l = L();
    if (l.fd < 0 || l.watcher || !QCoreApplication::instance()) return;
    l.watcher = StartWatcher(l.fd);
}

void NQPI_AEServiceSocket()
{
    // A socket opened before the application object existed is watched from
    // the first pump after it does, so that an idle pass never polls it.
    NQPI_AEWatchSocket();
    const Listener& l = L();
    if (l.fd >= 0 && (!l.watcher || !l.connections.empty())) NQP_AEPollSocket();
}

bool NQPI_AEReading()
{
    const Listener& l = L();
    return l.fd >= 0 && (!l.watcher || !l.connections.empty());
}

// ---- sending ------------------------------------------------------------------------

namespace {
enum class Try { Sent, Again, NoListener, WriteFailed };

Try SendOnce(uint32_t signature, const uint8_t* message, size_t length)
{
    const std::string folder = FolderPath();
    switch (CheckFolder(folder)) {
    case Folder::Missing:
        return Try::Again; // the program that makes it may still be starting
    case Folder::Refused:
        return Try::NoListener;
    case Folder::Usable:
        break;
    }
    sockaddr_un address;
    if (!MakeAddress(folder + "/" + SignatureName(signature), &address)) return Try::NoListener;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return Try::NoListener;
    if (connectProc(fd, &address, sizeof address) != 0) {
        const int error = errno;
        close(fd);
        // No socket yet, a leftover nobody listens on, or a full backlog.
        if (error == ENOENT || error == ECONNREFUSED || error == EAGAIN) return Try::Again;
        return Try::NoListener;
    }
    if (!PeerIsUs(fd)) {
        close(fd);
        return Try::NoListener;
    }
    size_t sent = 0;
    while (sent < length) {
        const ssize_t r = send(fd, message + sent, length - sent, MSG_NOSIGNAL);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        sent += size_t(r);
    }
    close(fd);
    return sent == length ? Try::Sent : Try::WriteFailed;
}
} // namespace

int16_t NQP_AESendToSignature(uint32_t signature, const NQPAppleEvent* event, int32_t launchedPid)
{
    uint8_t message[kNQPAEMaxMessageSize];
    const size_t length = NQP_AEWriteMessage(event, message);
    if (length == 0) return -50;
    const uint64_t start = Now();
    for (;;) {
        switch (SendOnce(signature, message, length)) {
        case Try::Sent:
            return 0;
        case Try::WriteFailed:
            return kNQPAEConnectionInvalid;
        case Try::NoListener:
            return kNQPAENoSuchProcess;
        case Try::Again:
            break;
        }
        if (launchedPid <= 0 || !NQP_IsLaunchedProcessRunning(launchedPid) || Now() - start >= retryLimit)
            return kNQPAENoSuchProcess;
        const uint64_t next = Now() + kRetryPeriod;
        NQP_SystemIdle();
        const uint64_t t = Now();
        if (t < next) std::this_thread::sleep_for(std::chrono::microseconds(next - t));
    }
}

// ---- seams --------------------------------------------------------------------------

void NQP_AESetConnectProc(NQPAEConnectProc proc)
{
    connectProc = proc ? proc : RealConnect;
}

void NQP_AESetPeerUidProc(NQPAEPeerUidProc uid)
{
    peerUidProc = uid ? uid : RealPeerUid;
}

void NQP_AEScopeToDisplay(uint32_t signature)
{
    auto& scoped = DisplayScoped();
    if (std::find(scoped.begin(), scoped.end(), signature) == scoped.end()) scoped.push_back(signature);
}

void NQP_AESetRetryLimit(uint64_t micros)
{
    retryLimit = micros ? micros : kRetryLimit;
}

bool NQP_SaveWindowPicture(NQPWindow* window, const char* pngPathUtf8)
{
    QWidget* content = window ? NQP_WindowContentWidget(window) : nullptr;
    if (!content || !pngPathUtf8) return false;
    return content->grab().save(QString::fromUtf8(pngPathUtf8), "PNG");
}

// Helpers of the event-socket tests: a private runtime folder per test, raw
// sockets standing for other programs, and hand-made messages.
#pragma once

#include <gtest/gtest.h>

#include <errno.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <limits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "NQP_App.h"
#include "NQP_AppleEvents.h"
#include "NQP_Events.h"

namespace eventkit {

// A 0700 temporary folder that is $XDG_RUNTIME_DIR while the object lives.
struct RuntimeDir
{
    std::string path;
    std::string previous;
    bool hadPrevious = false;

    RuntimeDir()
    {
        char templ[] = "/tmp/tnh_runtime_XXXXXX";
        if (mkdtemp(templ)) path = templ;
        if (const char* old = getenv("XDG_RUNTIME_DIR")) previous = old, hadPrevious = true;
        setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
    }
    ~RuntimeDir()
    {
        if (hadPrevious)
            setenv("XDG_RUNTIME_DIR", previous.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string Folder() const { return path + "/tnh-events"; }
    std::string Socket(const char* hex) const { return Folder() + "/" + hex; }
};

inline bool Address(const std::string& path, sockaddr_un* a)
{
    std::memset(a, 0, sizeof *a);
    a->sun_family = AF_UNIX;
    if (path.size() >= sizeof a->sun_path) return false;
    std::memcpy(a->sun_path, path.c_str(), path.size() + 1);
    return true;
}

// A client connected to the socket at `path`, or -1.
inline int Connect(const std::string& path)
{
    sockaddr_un a;
    if (!Address(path, &a)) return -1;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A listener bound at `path` (its folder must exist), or -1.
inline int Listen(const std::string& path)
{
    sockaddr_un a;
    if (!Address(path, &a)) return -1;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 4) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

inline void Put32(std::string* s, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        s->push_back(char(uint8_t(v >> shift)));
}

// A message: class, ID, '----', 'TEXT', the size `n` as given, then `param`.
inline std::string Message(uint32_t cls, uint32_t id, const std::string& param, uint32_t n)
{
    std::string m;
    Put32(&m, cls);
    Put32(&m, id);
    m += "----TEXT";
    Put32(&m, n);
    return m + param;
}
inline std::string Message(uint32_t cls, uint32_t id, const std::string& param)
{
    return Message(cls, id, param, uint32_t(param.size()));
}

inline bool SendAll(int fd, const std::string& bytes)
{
    return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
}

// Connects, writes `bytes` and closes, as another program would.
inline bool SendRaw(const std::string& path, const std::string& bytes)
{
    int fd = Connect(path);
    if (fd < 0) return false;
    const bool ok = SendAll(fd, bytes);
    close(fd);
    return ok;
}

// Whether the other end has closed the connection (nothing is read).
inline bool PeerClosed(int fd)
{
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return false;
    char c;
    const ssize_t r = recv(fd, &c, 1, MSG_DONTWAIT | MSG_PEEK);
    return r == 0 || (r < 0 && errno == ECONNRESET);
}

// Pumps until `done` holds or `seconds` pass: a bound only a hang reaches,
// however loaded the machine.
template <class Done> bool PumpUntil(Done done, double seconds = 60)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        NQP_Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Pumps until `want` Apple events have arrived (each run by its handler), for at
// most `seconds`, which only a lost event reaches; gives how many arrived.
inline int PumpEventsUntil(int want, double seconds = 30)
{
    int count = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (count < want && std::chrono::steady_clock::now() < end) {
        NQP_Pump();
        NQPEvent e;
        while (NQP_NextEvent(&e))
            if (e.eventClass == kNQPClassAppleEvent) {
                NQP_AEProcessQueued(e.aeRef);
                count++;
            }
        if (count < want) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return count;
}

// Pumps for a while, running the handler of every Apple event that arrives;
// gives how many arrived.
inline int PumpEvents(double seconds)
{
    return PumpEventsUntil(std::numeric_limits<int>::max(), seconds);
}

// Accepts one connection on a raw listener and reads until the peer closes.
inline std::string ReceiveOne(int listener, double seconds = 5)
{
    pollfd p{listener, POLLIN, 0};
    if (poll(&p, 1, int(seconds * 1000)) <= 0) return std::string();
    int fd = accept(listener, nullptr, nullptr);
    if (fd < 0) return std::string();
    std::string bytes;
    char buf[512];
    for (;;) {
        pollfd q{fd, POLLIN, 0};
        if (poll(&q, 1, int(seconds * 1000)) <= 0) break;
        const ssize_t r = recv(fd, buf, sizeof buf, 0);
        if (r <= 0) break;
        bytes.append(buf, size_t(r));
    }
    close(fd);
    return bytes;
}

inline bool Exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

} // namespace eventkit

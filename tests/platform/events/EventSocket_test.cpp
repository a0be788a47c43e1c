// Events between programs: the message form, the socket folder's rules,
// listening (stale and live sockets), the peer's user id, and sending with
// its retries while the target starts.
#include "EventTestKit.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "NQP_Launch.h"
#include "NQP_Testing.h"

using namespace eventkit;

namespace {

constexpr uint32_t kSig = NQPCode("TNHE");
constexpr uint32_t kOther = NQPCode("TNH\xC6");
constexpr uint32_t kTNTR = NQPCode("TNTR");

// ---- the message reader -------------------------------------------------------------

struct ReadCase
{
    const char* name;
    std::string bytes;
    NQPAEMessageStatus status;
    uint32_t size; // of a complete message's parameter
};

void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.name;
}

class MessageReader : public ::testing::TestWithParam<ReadCase>
{
};

TEST_P(MessageReader, JudgesWhatHasArrived)
{
    const ReadCase& c = GetParam();
    NQPAEMessage m{};
    const auto* bytes = reinterpret_cast<const uint8_t*>(c.bytes.data());
    ASSERT_EQ(NQP_AEReadMessage(bytes, c.bytes.size(), &m), c.status);
    if (c.status != kNQPAEMessageComplete) return;
    EXPECT_EQ(m.eventClass, kOther);
    EXPECT_EQ(m.eventID, kTNTR);
    EXPECT_EQ(m.size, c.size);
    EXPECT_EQ(m.parameter, bytes + 20);
}

const std::string kFull = Message(kOther, kTNTR, std::string(288, 'x'));

INSTANTIATE_TEST_SUITE_P(
    Cases, MessageReader,
    ::testing::Values(
        ReadCase{"full", kFull, kNQPAEMessageComplete, 288},
        ReadCase{"empty_parameter", Message(kOther, kTNTR, ""), kNQPAEMessageComplete, 0},
        ReadCase{"ten", Message(kOther, kTNTR, "0123456789"), kNQPAEMessageComplete, 10},
        // What follows a whole message is not part of it.
        ReadCase{"trailing", Message(kOther, kTNTR, "abc") + "zzz", kNQPAEMessageComplete, 3},
        ReadCase{"nothing_yet", "", kNQPAEMessagePartial, 0},
        ReadCase{"short_header", kFull.substr(0, 19), kNQPAEMessagePartial, 0},
        ReadCase{"short_parameter", kFull.substr(0, 300), kNQPAEMessagePartial, 0},
        ReadCase{"over_size", Message(kOther, kTNTR, std::string(289, 'x')), kNQPAEMessageBad, 0},
        ReadCase{"huge_size_header_only", Message(kOther, kTNTR, "", 0xFFFFFFFFu), kNQPAEMessageBad, 0},
        ReadCase{"wrong_keyword", "TNH\xC6TNTRkeywTEXT" + std::string(4, '\0'), kNQPAEMessageBad, 0},
        // A bad keyword is seen before the rest arrives.
        ReadCase{"wrong_keyword_early", "TNH\xC6TNTR-x--", kNQPAEMessageBad, 0},
        ReadCase{"wrong_type", "TNH\xC6TNTR----utf8" + std::string(4, '\0'), kNQPAEMessageBad, 0},
        ReadCase{"garbage", std::string(40, '\xAB'), kNQPAEMessageBad, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MessageWriter, WritesTextEventsAndRefusesOthers)
{
    uint8_t out[kNQPAEMaxMessageSize];
    NQPAppleEvent* e = NQP_AECreateEvent(kOther, kTNTR);
    NQP_AEAddItem(e, NQPCode("TEXT"), "hello", 5);
    ASSERT_EQ(NQP_AEWriteMessage(e, out), 25u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 25), Message(kOther, kTNTR, "hello"));
    NQP_AEDisposeEvent(e);

    struct
    {
        const char* name;
        uint32_t type;
        size_t size;
        bool hasItem;
    } refused[] = {{"no item", NQPCode("TEXT"), 0, false},
                   {"not text", NQPCode("fss "), 10, true},
                   {"too long", NQPCode("TEXT"), 289, true}};
    const std::string data(300, 'q');
    for (const auto& r : refused) {
        NQPAppleEvent* x = NQP_AECreateEvent(kOther, kTNTR);
        if (r.hasItem) NQP_AEAddItem(x, r.type, data.data(), r.size);
        EXPECT_EQ(NQP_AEWriteMessage(x, out), 0u) << r.name;
        EXPECT_EQ(NQP_AESendToSignature(kOther, x, 0), -50) << r.name;
        NQP_AEDisposeEvent(x);
    }
}

// ---- receiving -----------------------------------------------------------------------

std::vector<std::string> received;

int16_t Record(const NQPAppleEvent* event, NQPAppleEvent*, intptr_t)
{
    char buf[400];
    size_t actual = 0;
    if (NQP_AEGetNthItem(event, 1, NQPCode("TEXT"), buf, sizeof buf, &actual) != 0) return -1;
    received.emplace_back(buf, actual);
    return 0;
}

int16_t SendText(uint32_t signature, const std::string& text, int32_t pid = 0)
{
    NQPAppleEvent* e = NQP_AECreateEvent(signature, kTNTR);
    NQP_AEAddItem(e, NQPCode("TEXT"), text.data(), text.size());
    const int16_t r = NQP_AESendToSignature(signature, e, pid);
    NQP_AEDisposeEvent(e);
    return r;
}

int connectTries = 0;
std::vector<std::chrono::steady_clock::time_point> tryTimes; // when each try began
int CountingConnect(int fd, const void* address, unsigned length)
{
    connectTries++;
    tryTimes.push_back(std::chrono::steady_clock::now());
    return connect(fd, static_cast<const sockaddr*>(address), socklen_t(length));
}

bool StrangerUid(int, unsigned* uid)
{
    *uid = unsigned(geteuid()) + 1;
    return true;
}

class EventSocket : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        received.clear();
        connectTries = 0;
        tryTimes.clear();
        NQP_AEInstallEventHandler(kSig, kTNTR, Record, 0);
        NQP_AESetConnectProc(CountingConnect);
    }
    void TearDown() override
    {
        NQP_AEStopListening();
        NQP_AESetConnectProc(nullptr);
        NQP_AESetPeerUidProc(nullptr);
        NQP_AESetRetryLimit(0);
        PumpEvents(0); // nothing left queued for the next test
    }
    RuntimeDir runtime;
};

TEST_F(EventSocket, ListensInAPrivateFolderAndDeliversAnEvent)
{
    ASSERT_EQ(NQP_AEListen(kSig), 0);
    EXPECT_TRUE(NQP_AEIsListening());
    struct stat st;
    ASSERT_EQ(lstat(runtime.Folder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    ASSERT_TRUE(Exists(runtime.Socket("544E4845")));

    const std::string text = "\x05Hello" + std::string(250, '\0') + "\x03Art";
    ASSERT_EQ(SendText(kSig, text), 0);
    EXPECT_EQ(connectTries, 1);
    EXPECT_EQ(PumpEventsUntil(1), 1);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], text);

    NQP_AEStopListening();
    EXPECT_FALSE(Exists(runtime.Socket("544E4845")));
}

// A message that arrives while the program idles in the toolkit's loop is
// taken during that wait, whether the socket was opened before or after the
// application object: the listener is watched, not polled by each pass. Run
// in a child, which keeps its application object to itself.
TEST_F(EventSocket, AMessageWakesTheIdleWaitWhicheverOrderTheProgramStarts)
{
    for (const bool listenFirst : {true, false}) {
        EXPECT_EXIT(
            {
                if (listenFirst && NQP_AEListen(kSig) != 0) std::_Exit(2);
                if (!NQP_InitApplication(0, nullptr)) std::_Exit(3);
                if (!listenFirst && NQP_AEListen(kSig) != 0) std::_Exit(2);
                auto messageTaken = [] {
                    NQPEvent e;
                    while (NQP_NextEvent(&e))
                        if (e.eventClass == kNQPClassAppleEvent) return true;
                    return false;
                };
                NQP_WaitNextTick(); // the program settles into its idle passes
                if (messageTaken()) std::_Exit(4);
                if (SendText(kSig, "wake") != 0) std::_Exit(5);
                // No pump: only a watched socket can deliver during the waits.
                bool taken = false;
                // As late as a loaded machine delivers it; a minute only if never.
                for (const uint32_t until = NQP_TickCount() + 3600; !taken && NQP_TickCount() < until;) {
                    NQP_WaitNextTick();
                    taken = messageTaken();
                }
                std::_Exit(taken ? 0 : 6);
            },
            ::testing::ExitedWithCode(0), "")
            << (listenFirst ? "listening before the application object exists" : "listening after it");
    }
}

TEST_F(EventSocket, TheFolderIsMadeWithMode0700WhateverTheUmask)
{
    const mode_t old = umask(0177);
    const int16_t r = NQP_AEListen(kSig);
    umask(old);
    ASSERT_EQ(r, 0);
    struct stat st;
    ASSERT_EQ(lstat(runtime.Folder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

struct FolderCase
{
    const char* name;
    void (*make)(const std::string& folder, const std::string& runtime);
};

void PrintTo(const FolderCase& c, std::ostream* os)
{
    *os << c.name;
}

class UnsafeFolder : public EventSocket, public ::testing::WithParamInterface<FolderCase>
{
};

// A folder that others could reach, or that is not really ours, is never used.
TEST_P(UnsafeFolder, IsNotUsed)
{
    GetParam().make(runtime.Folder(), runtime.path);
    EXPECT_EQ(NQP_AEListen(kSig), kNQPAENoSuchProcess);
    EXPECT_FALSE(NQP_AEIsListening());
    EXPECT_FALSE(Exists(runtime.Folder() + "/544E4845"));
    EXPECT_FALSE(Exists(runtime.path + "/real/544E4845"));
    std::string path;
    EXPECT_FALSE(NQP_AESocketPath(kSig, &path, true));
    EXPECT_EQ(SendText(kSig, "x"), kNQPAENoSuchProcess);
}

INSTANTIATE_TEST_SUITE_P(Cases, UnsafeFolder,
                         ::testing::Values(FolderCase{"mode_0755",
                                                      [](const std::string& f, const std::string&) {
                                                          mkdir(f.c_str(), 0700);
                                                          chmod(f.c_str(), 0755);
                                                      }},
                                           FolderCase{"mode_0701",
                                                      [](const std::string& f, const std::string&) {
                                                          mkdir(f.c_str(), 0700);
                                                          chmod(f.c_str(), 0701);
                                                      }},
                                           FolderCase{"symbolic_link",
                                                      [](const std::string& f, const std::string& r) {
                                                          mkdir((r + "/real").c_str(), 0700);
                                                          symlink((r + "/real").c_str(), f.c_str());
                                                      }},
                                           FolderCase{"plain_file",
                                                      [](const std::string& f, const std::string&) {
                                                          close(creat(f.c_str(), 0600));
                                                      }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EventSocket, WithoutARuntimeFolderTheSocketsLiveInTmp)
{
    unsetenv("XDG_RUNTIME_DIR");
    std::string path;
    ASSERT_TRUE(NQP_AESocketPath(kSig, &path, true));
    EXPECT_EQ(path, "/tmp/tnh-events-" + std::to_string(geteuid()) + "/544E4845");
    setenv("XDG_RUNTIME_DIR", "relative/dir", 1);
    ASSERT_TRUE(NQP_AESocketPath(kOther, &path, true));
    EXPECT_EQ(path, "/tmp/tnh-events-" + std::to_string(geteuid()) + "/544E48C6");
}

TEST_F(EventSocket, AStaleSocketFileIsReplaced)
{
    std::string path;
    ASSERT_TRUE(NQP_AESocketPath(kSig, &path, true));
    // Bound and closed without removing: a socket file nobody listens on.
    const int old = Listen(path);
    ASSERT_GE(old, 0);
    close(old);
    ASSERT_TRUE(Exists(path));

    ASSERT_EQ(NQP_AEListen(kSig), 0);
    ASSERT_EQ(SendText(kSig, "after"), 0);
    EXPECT_EQ(PumpEventsUntil(1), 1);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], "after");
}

TEST_F(EventSocket, ALiveListenerIsLeftAloneAndKeepsItsSocket)
{
    std::string path;
    ASSERT_TRUE(NQP_AESocketPath(kSig, &path, true));
    const int other = Listen(path);
    ASSERT_GE(other, 0);

    EXPECT_EQ(NQP_AEListen(kSig), kNQPAESocketInUse);
    EXPECT_FALSE(NQP_AEIsListening());
    // The other program still gets what is sent.
    ASSERT_EQ(SendText(kSig, "for the other"), 0);
    // The first connection it sees is the check that found it alive, which sends nothing.
    EXPECT_EQ(ReceiveOne(other), "");
    EXPECT_EQ(ReceiveOne(other), Message(kSig, kTNTR, "for the other"));
    close(other);
    EXPECT_TRUE(Exists(path));
}

TEST_F(EventSocket, AnotherUsersConnectionIsClosedUnread)
{
    ASSERT_EQ(NQP_AEListen(kSig), 0);
    NQP_AESetPeerUidProc(StrangerUid);
    const int fd = Connect(runtime.Socket("544E4845"));
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(SendAll(fd, Message(kSig, kTNTR, "sneaky")));
    EXPECT_TRUE(PumpUntil([&] { return PeerClosed(fd); }, 60));
    close(fd);
    EXPECT_EQ(PumpEvents(0.1), 0);
    EXPECT_TRUE(received.empty());

    // Our own user is heard again.
    NQP_AESetPeerUidProc(nullptr);
    ASSERT_EQ(SendText(kSig, "mine"), 0);
    EXPECT_EQ(PumpEventsUntil(1), 1);
}

TEST_F(EventSocket, NothingIsSentToAListenerOfAnotherUser)
{
    std::string path;
    ASSERT_TRUE(NQP_AESocketPath(kOther, &path, true));
    const int other = Listen(path);
    ASSERT_GE(other, 0);
    NQP_AESetPeerUidProc(StrangerUid);
    EXPECT_EQ(SendText(kOther, "secret"), kNQPAENoSuchProcess);
    EXPECT_EQ(connectTries, 1);
    EXPECT_EQ(ReceiveOne(other, 0.5), "");
    close(other);
}

TEST_F(EventSocket, WithoutAListenerOneTryGivesNoSuchProcess)
{
    // No folder at all, then a folder without the socket.
    EXPECT_EQ(SendText(kOther, "x"), kNQPAENoSuchProcess);
    ASSERT_TRUE(NQP_AESocketFolder(nullptr, true));
    EXPECT_EQ(SendText(kOther, "x"), kNQPAENoSuchProcess);
    EXPECT_EQ(connectTries, 1); // the first try found no folder to connect in
}

int listenerToDrop = -1;
int ConnectThenDropListener(int fd, const void* address, unsigned length)
{
    const int r = connect(fd, static_cast<const sockaddr*>(address), socklen_t(length));
    // The listener goes away with our connection still waiting to be taken.
    close(listenerToDrop);
    return r;
}

TEST_F(EventSocket, AFailedWriteGivesConnectionInvalid)
{
    std::string path;
    ASSERT_TRUE(NQP_AESocketPath(kOther, &path, true));
    listenerToDrop = Listen(path);
    ASSERT_GE(listenerToDrop, 0);
    NQP_AESetConnectProc(ConnectThenDropListener);
    EXPECT_EQ(SendText(kOther, "lost"), kNQPAEConnectionInvalid);
}

// A started process that never listens: tries go on while it lives.
TEST_F(EventSocket, RetriesOnlyWhileTheLaunchedProcessLives)
{
    const char* shortArgs[] = {"0.4", nullptr};
    int32_t pid = 0;
    bool reused = false;
    ASSERT_EQ(NQP_LaunchApplication("/bin/sleep", shortArgs, &pid, &reused), 0);
    ASSERT_TRUE(NQP_AESocketFolder(nullptr, true));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SendText(kOther, "x", pid), kNQPAENoSuchProcess);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GT(connectTries, 1);
    EXPECT_LT(took, 4.0) << "the tries should end when the process does";
    EXPECT_FALSE(NQP_IsLaunchedProcessRunning(pid));
}

// A game that takes longer than a few seconds to come up (a cold disk, a
// busy machine) still gets the event once it listens.
TEST_F(EventSocket, AProgramThatListensOnlyAfterSixSecondsStillGetsTheEvent)
{
    const char* longArgs[] = {"60", nullptr};
    int32_t pid = 0;
    bool reused = false;
    ASSERT_EQ(NQP_LaunchApplication("/bin/sleep", longArgs, &pid, &reused), 0);
    std::string path;
    ASSERT_TRUE(NQP_AESocketPath(kOther, &path, true));
    std::string got;
    std::thread late([&] {
        std::this_thread::sleep_for(std::chrono::seconds(6));
        const int fd = Listen(path);
        if (fd < 0) return;
        got = ReceiveOne(fd, 30);
        close(fd);
        unlink(path.c_str());
    });
    EXPECT_EQ(SendText(kOther, "late", pid), 0);
    late.join();
    EXPECT_EQ(got, Message(kOther, kTNTR, "late"));
    kill(pid, SIGKILL);
    PumpUntil([&] { return !NQP_IsLaunchedProcessRunning(pid); });
}

// The tries to reach a started program that never listens end once the
// limit has passed, and until then come one a period (50 ms) at most, and
// keep coming: counted against the time they took, since a slow build may
// take much longer than the period for each try.
TEST_F(EventSocket, RetriesEndAtTheirLimit)
{
    NQP_AESetRetryLimit(2000000);
    const char* longArgs[] = {"30", nullptr};
    int32_t pid = 0;
    bool reused = false;
    ASSERT_EQ(NQP_LaunchApplication("/bin/sleep", longArgs, &pid, &reused), 0);
    ASSERT_TRUE(NQP_AESocketFolder(nullptr, true));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SendText(kOther, "x", pid), kNQPAENoSuchProcess);
    const auto end = std::chrono::steady_clock::now();
    kill(pid, SIGKILL);
    PumpUntil([&] { return !NQP_IsLaunchedProcessRunning(pid); });
    const auto seconds = [](auto d) { return std::chrono::duration<double>(d).count(); };
    const double took = seconds(end - start);
    EXPECT_GE(took, 2.0) << "the tries ended before their limit";
    EXPECT_LT(took, 10.0) << "the tries went on long past their limit";
    ASSERT_GE(tryTimes.size(), 2u) << "tried once in " << took << " s";
    double shortest = took, longest = 0;
    for (size_t i = 1; i < tryTimes.size(); ++i) {
        shortest = std::min(shortest, seconds(tryTimes[i] - tryTimes[i - 1]));
        longest = std::max(longest, seconds(tryTimes[i] - tryTimes[i - 1]));
    }
    const double spread = seconds(tryTimes.back() - tryTimes.front());
    // Never faster than the period: not a spin on the socket.
    EXPECT_GE(shortest, 0.049) << tryTimes.size() << " tries in " << spread << " s";
    // At least one try for every half second of the wait, ten periods,
    // which a slow machine still keeps; the last at the limit.
    EXPECT_GE(double(tryTimes.size()), spread / 0.5)
        << tryTimes.size() << " tries in " << spread << " s, the longest gap " << longest << " s";
    EXPECT_GE(seconds(tryTimes.back() - start), 2.0 - 0.5) << "the last try came long before the limit";
    // The try that finds the limit passed is the last.
    const auto late =
        std::count_if(tryTimes.begin(), tryTimes.end(), [&](auto t) { return seconds(t - start) >= 2.0; });
    EXPECT_LE(late, 2) << "tries after the limit had passed";
}

} // namespace

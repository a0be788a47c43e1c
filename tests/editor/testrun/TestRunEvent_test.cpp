// The test-run event: the message the editor sends the game, and the
// editor's own diagnostic receiver with what it shows and what it drops.
#include "TestRunTestEnv.h"

#include <fstream>
#include <sstream>

#include "NQ_AppleEvents.h"
#include "NQ_Globals.h"

using namespace eventkit;

namespace {

// Cycles through 26 letters from `first`, so neighbouring bytes differ and a name placed one byte
// off fails the comparison: 31 letters from 'A' run A to Z, then A to E.
std::string Letters(size_t n, char first)
{
    std::string s;
    for (size_t i = 0; i < n; i++)
        s.push_back(char(first + i % 26));
    return s;
}

// An empty string counts as all zero, which the layout test relies on when a name fills its field
// and leaves no tail.
bool AllZero(const std::string& s)
{
    return s.find_first_not_of('\0') == std::string::npos;
}

// The game's socket, stood for by a raw listener; the game's executable is
// missing, so the launch fails and the one connect reaches this listener.
class SentMessage : public TestRunTest
{
  protected:
    // The socket folder has to exist before the listener can bind in it, and the listener has to
    // be up before a test sends, since the sender's connect must find it.
    void SetUp() override
    {
        TestRunTest::SetUp();
        ASSERT_TRUE(NQP_AESocketFolder(nullptr, true));
        game = Listen(runtime.Socket("544E48C6"));
        ASSERT_GE(game, 0);
    }
    void TearDown() override
    {
        close(game);
        TestRunTest::TearDown();
    }
    // Sends first and reads afterwards in the same thread, so AE_TestRun has to return without
    // waiting for an answer from the game.
    std::string Send(const unsigned char* file, const unsigned char* level)
    {
        EXPECT_EQ(AE_TestRun(file, level), 0);
        return ReceiveOne(game);
    }
    // Stays -1 if SetUp stops early; TearDown still runs then, and closing -1 merely fails.
    int game = -1;
};

struct NameLengths
{
    size_t file, level;
};

// GoogleTest finds this by its name and argument type, and prints a failing parameter as "9 and 31
// characters" instead of raw bytes.
void PrintTo(const NameLengths& n, std::ostream* os)
{
    *os << n.file << " and " << n.level << " characters";
}

class ParameterLayout : public SentMessage, public ::testing::WithParamInterface<NameLengths>
{
};

// A message is a 20-byte header (four four-character codes and a big-endian size) and a 288-byte
// block: 256 bytes for the file's name, 32 for the level's, each with its length byte first. PName
// fills the bytes behind a name with 0xEE, so zero tails prove that the sender copies the name and
// not the caller's whole buffer.
TEST_P(ParameterLayout, PlacesBothNamesAndZeroesTheirTails)
{
    const NameLengths n = GetParam();
    const std::string file = Letters(n.file, 'a'), level = Letters(n.level, 'A');
    const std::string m = Send(PName(file), PName(level));
    ASSERT_EQ(m.size(), 308u);
    EXPECT_EQ(m.substr(0, 16), "TNH\xC6TNTR----TEXT");
    // The explicit length of 4 is needed because the literal starts with zero bytes; 0x0120 is
    // 288.
    EXPECT_EQ(m.substr(16, 4), std::string("\0\0\x01\x20", 4)) << "the size is always 288";
    const std::string p = m.substr(20);
    EXPECT_EQ(uint8_t(p[0]), n.file);
    EXPECT_EQ(p.substr(1, n.file), file);
    EXPECT_TRUE(AllZero(p.substr(1 + n.file, 255 - n.file)));
    EXPECT_EQ(uint8_t(p[256]), n.level);
    EXPECT_EQ(p.substr(257, n.level), level);
    // With a 31-character level this starts at 257 + 31 = 288, the very end of the block, where
    // substr gives an empty string and does not throw.
    EXPECT_TRUE(AllZero(p.substr(257 + n.level)));
}

// Pairs an empty, a middling and the longest file name with a short and the longest level name.
// The generated test names, such as file255_level31, may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Names, ParameterLayout,
                         ::testing::Values(NameLengths{0, 4}, NameLengths{0, 31}, NameLengths{9, 4},
                                           NameLengths{9, 31}, NameLengths{255, 4}, NameLengths{255, 31}),
                         [](const auto& info) {
                             return "file" + std::to_string(info.param.file) + "_level" +
                                    std::to_string(info.param.level);
                         });

TEST_F(SentMessage, MatchesTheFixtureByteForByte)
{
    std::ifstream in(std::string(std::getenv("TARN_FIXTURES")) + "/testrun/adventure-cave.message",
                     std::ios::binary);
    std::stringstream fixture;
    fixture << in.rdbuf();
    // A fixture that could not be opened reads as empty and stops the test here, before the
    // comparison.
    ASSERT_EQ(fixture.str().size(), 308u);
    EXPECT_EQ(Send(PName("Adventure"), PName("Cave")), fixture.str());
}

// ---- the diagnostic receiver -----------------------------------------------------------

// The display the editor runs on while a test lasts (one editor listens on
// each display, on a socket named after it).
class OnDisplay
{
  public:
    explicit OnDisplay(const char* display)
    {
        // The old value is copied before setenv, which may invalidate the pointer getenv gave.
        // `had` keeps an unset variable apart from an empty one, so the destructor restores either
        // exactly.
        const char* was = std::getenv("DISPLAY");
        had = was != nullptr;
        if (had) saved = was;
        setenv("DISPLAY", display, 1);
    }
    ~OnDisplay()
    {
        if (had)
            setenv("DISPLAY", saved.c_str(), 1);
        else
            unsetenv("DISPLAY");
    }

  private:
    bool had = false;
    std::string saved;
};

class Diagnostic : public TestRunTest
{
  protected:
    void SetUp() override
    {
        TestRunTest::SetUp();
        InitLocalAppleEvents();
        ASSERT_TRUE(NQP_AEIsListening());
        // The display without its screen.
        socket = runtime.Socket("544E4845-:7");
    }
    // As a member it is built before SetUp runs and destroyed after TearDown, so DISPLAY is
    // already :7.0 when the receiver starts listening.
    OnDisplay display{":7.0"};
    std::string socket;
};

// Builds the 288-byte parameter by hand, independently of the sender. The file name may have up to
// 255 bytes and the level up to 31; a longer level would make the block grow.
std::string Block(const std::string& file, const std::string& level)
{
    std::string b(288, '\0');
    b[0] = char(file.size());
    b.replace(1, file.size(), file);
    b[256] = char(level.size());
    b.replace(257, level.size(), level);
    return b;
}

TEST_F(Diagnostic, InstalledByTheAppleEventStartUp)
{
    // SetUp has already started the receiver; stopping it first means that the listening checked
    // below comes from InitAppleEvents calling the hook.
    NQP_AEStopListening();
    APPL.initLocalAppleEventsHook = InitLocalAppleEvents;
    InitAppleEvents();
    // APPL is global, so a hook left set would reach later tests.
    APPL.initLocalAppleEventsHook = nullptr;
    NQPAEHandlerProc proc = nullptr;
    ASSERT_EQ(NQP_AEGetEventHandler(FourCC("TNHE"), FourCC("TNTR"), &proc, nullptr), 0);
    EXPECT_EQ(proc, &AETestRunHandler);
    EXPECT_TRUE(NQP_AEIsListening());
    EXPECT_TRUE(Exists(socket));
}

TEST_F(Diagnostic, ShowsTheSizeThenTheNames)
{
    // One answer for the size alert and one for the names alert, queued before the events are
    // pumped; TearDown fails on any left over.
    PressOK();
    PressOK();
    NQPAppleEvent* e = NQP_AECreateEvent(FourCC("TNHE"), FourCC("TNTR"));
    // Mac Roman: 0x8E is e acute, 0xA5 a bullet.
    const std::string block = Block("Caf\x8E Levels", "\xA5 Start");
    NQP_AEAddItem(e, FourCC("TEXT"), block.data(), block.size());
    ASSERT_EQ(NQP_AESendToSignature(FourCC("TNHE"), e, 0), 0);
    NQP_AEDisposeEvent(e);
    EXPECT_EQ(PumpEventsUntil(1), 1);
    const auto alerts = Alerts();
    ASSERT_EQ(alerts.size(), 2u);
    // The size received comes first, the size expected second; the short parameter below gives 10
    // and 288.
    EXPECT_EQ(alerts[0], std::make_pair(std::string("288"), std::string("288")));
    EXPECT_EQ(alerts[1],
              std::make_pair(std::string("Caf\xC3\xA9 Levels"), std::string("\xE2\x80\xA2 Start")));
}

TEST_F(Diagnostic, AShortParameterIsReadIntoAZeroedBlock)
{
    PressOK();
    PressOK();
    // The literal is split because a hex escape takes every hex digit that follows, and the A and
    // d of Adventure are hex digits. The parameter is 1 + 9 = 10 bytes.
    ASSERT_TRUE(SendRaw(socket, Message(FourCC("TNHE"), FourCC("TNTR"),
                                        "\x09"
                                        "Adventure")));
    EXPECT_EQ(PumpEventsUntil(1), 1);
    const auto alerts = Alerts();
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0], std::make_pair(std::string("10"), std::string("288")));
    EXPECT_EQ(alerts[1], std::make_pair(std::string("Adventure"), std::string("")));
}

// The level's name is a Str31: a larger length byte must not read past the block.
TEST_F(Diagnostic, ALevelNameLengthOver31IsHeldTo31)
{
    PressOK();
    PressOK();
    std::string block = Block("Keep", std::string(31, 'L'));
    // Only the length byte lies: 200 characters from offset 257 would end at 457, far beyond the
    // block's 288 bytes.
    block[256] = char(200);
    ASSERT_TRUE(SendRaw(socket, Message(FourCC("TNHE"), FourCC("TNTR"), block)));
    EXPECT_EQ(PumpEventsUntil(1), 1);
    const auto alerts = Alerts();
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[1], std::make_pair(std::string("Keep"), std::string(31, 'L')));
}

TEST_F(Diagnostic, BadMessagesAreDroppedWithoutAWordAndAGoodOneStillArrives)
{
    const uint32_t cls = FourCC("TNHE"), id = FourCC("TNTR");
    const std::string good = Message(cls, id, Block("Adventure", "Cave"));
    // Each peer is dropped for a different reason: a parameter one byte too large, an end after
    // 150 of 308 bytes, a header of nonsense, and silence.
    struct Peer
    {
        const char* name;
        std::string bytes;
        bool endsWriting; // the peer says it has finished
        int fd = -1;
    } peers[] = {
        {"size 289", Message(cls, id, std::string(289, 'x')), false},
        {"truncated", good.substr(0, 150), true},
        {"garbage header", std::string(40, '\xAB'), false},
        {"sends nothing", "", false},
    };
    const auto start = std::chrono::steady_clock::now();
    for (Peer& p : peers) {
        p.fd = Connect(socket);
        ASSERT_GE(p.fd, 0) << p.name;
        if (!p.bytes.empty()) {
            ASSERT_TRUE(SendAll(p.fd, p.bytes)) << p.name;
        }
        // Closes only the writing half, so the receiver sees the end of the data while this side
        // can still notice being dropped.
        if (p.endsWriting) shutdown(p.fd, SHUT_WR);
    }
    // A slow sender that finishes within the time allowed is still heard.
    const int slow = Connect(socket);
    ASSERT_TRUE(SendAll(slow, good.substr(0, 10)));
    // Ten bytes are not even a whole header, and 0.8 seconds is well inside the two allowed, so
    // nothing may arrive yet and the connection must survive.
    EXPECT_EQ(PumpEvents(0.8), 0);
    PressOK();
    PressOK();
    ASSERT_TRUE(SendAll(slow, good.substr(10)));
    EXPECT_EQ(PumpEventsUntil(1), 1);
    close(slow);
    EXPECT_EQ(Alerts().size(), 2u);

    int events = 0;
    auto allClosed = [&] {
        for (const Peer& p : peers)
            if (!PeerClosed(p.fd)) return false;
        return true;
    };
    // Only a peer never dropped takes the whole minute.
    const auto limit = start + std::chrono::seconds(60);
    // The receiver works only while events are pumped, so the wait pumps in short turns and counts
    // any event a bad peer might deliver.
    while (!allClosed() && std::chrono::steady_clock::now() < limit)
        events += PumpEvents(0.05);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (const Peer& p : peers) {
        EXPECT_TRUE(PeerClosed(p.fd)) << p.name << " was not dropped";
        close(p.fd);
    }
    // The clock started before the peers connected, so this lower limit shows that the silent peer
    // was not dropped at once; 1.9 leaves a little slack for timers.
    EXPECT_GE(took, 1.9) << "the silent peer has two seconds";
    EXPECT_EQ(events, 0);
    EXPECT_EQ(Alerts().size(), 2u) << "a dropped message showed something";

    PressOK();
    PressOK();
    ASSERT_TRUE(SendRaw(socket, good));
    EXPECT_EQ(PumpEventsUntil(1), 1);
    const auto alerts = Alerts();
    ASSERT_EQ(alerts.size(), 4u);
    // Records 0 and 1 belong to the slow sender, so the last message's alerts are 2 and 3.
    EXPECT_EQ(alerts[2], std::make_pair(std::string("288"), std::string("288")));
    EXPECT_EQ(alerts[3], std::make_pair(std::string("Adventure"), std::string("Cave")));
}

TEST_F(Diagnostic, AnotherUsersMessageShowsNothing)
{
    // Reports a user id one above our own for the peer. The message itself is whole and valid, so
    // only the sender's identity can cause the drop; TearDown removes the replacement.
    NQP_AESetPeerUidProc([](int, unsigned* uid) {
        *uid = unsigned(geteuid()) + 1;
        return true;
    });
    const int fd = Connect(socket);
    ASSERT_TRUE(SendAll(fd, Message(FourCC("TNHE"), FourCC("TNTR"), Block("Adventure", "Cave"))));
    EXPECT_TRUE(PumpUntil([&] { return PeerClosed(fd); }, 60));
    close(fd);
    EXPECT_EQ(PumpEvents(0.2), 0);
    EXPECT_TRUE(Alerts().empty());
}

// Any program of the user may send the event: an unreadable one ends nothing.
TEST_F(Diagnostic, AnUnreadableParameterIsDroppedSilently)
{
    NQPAppleEvent* noObject = NQP_AECreateEvent(FourCC("TNHE"), FourCC("TNTR"));
    NQP_AERemoveDirectObject(noObject);
    NQPAppleEvent* noItem = NQP_AECreateEvent(FourCC("TNHE"), FourCC("TNTR"));
    NQPAppleEvent* notText = NQP_AECreateEvent(FourCC("TNHE"), FourCC("TNTR"));
    NQP_AEAddItem(notText, FourCC("fss "), "abc", 3);
    // Calls the handler directly, without the socket, to see its error for an event with no direct
    // object, one with an empty object, and one whose item is of another type than TEXT.
    for (NQPAppleEvent* e : {noObject, noItem, notText}) {
        EXPECT_NE(AETestRunHandler(e, nullptr, 0), 0);
        NQP_AEDisposeEvent(e);
    }
    EXPECT_TRUE(Alerts().empty());
}

// Uses the plain fixture because the other listener must hold the socket before
// InitLocalAppleEvents runs. The handler is installed even though listening fails, and no alert is
// shown.
TEST_F(TestRunTest, TheEditorGoesOnWhenAnotherCopyListens)
{
    OnDisplay display(":7");
    ASSERT_TRUE(NQP_AESocketFolder(nullptr, true));
    const int other = Listen(runtime.Socket("544E4845-:7"));
    ASSERT_GE(other, 0);
    InitLocalAppleEvents();
    EXPECT_FALSE(NQP_AEIsListening());
    NQPAEHandlerProc proc = nullptr;
    ASSERT_EQ(NQP_AEGetEventHandler(FourCC("TNHE"), FourCC("TNTR"), &proc, nullptr), 0);
    EXPECT_EQ(proc, &AETestRunHandler);
    EXPECT_TRUE(Alerts().empty());
    close(other);
}

// An editor on another display (or one that names no display) is another
// designer's session: this one listens on its own display all the same.
TEST_F(TestRunTest, AnEditorOnAnotherDisplayLeavesThisOneItsOwn)
{
    OnDisplay display(":7");
    ASSERT_TRUE(NQP_AESocketFolder(nullptr, true));
    // A socket's name ends in its display, and an editor without a display has no such ending, so
    // neither of these takes the name for :7.
    const int other = Listen(runtime.Socket("544E4845-:8")), unnamed = Listen(runtime.Socket("544E4845"));
    ASSERT_GE(other, 0);
    ASSERT_GE(unnamed, 0);
    InitLocalAppleEvents();
    EXPECT_TRUE(NQP_AEIsListening());
    EXPECT_TRUE(Exists(runtime.Socket("544E4845-:7")));
    close(other);
    close(unnamed);
}

} // namespace

// The shell's parts that need no window: the port stack, start-up and
// shut-down, versions, key tables and transitions, menus by text, Apple events.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "NQ_AppleEvents.h"
#include "NQ_Dialogs.h"
#include "NQ_Engine.h"
#include "NQ_OSXFrameworks.h"
#include "NQ_FileClass.h"
#include "NQ_Paths.h"
#include "NQ_EventHandler.h"
#include "NQ_Globals.h"
#include "NQ_Keyboards.h"
#include "NQ_Menus.h"
#include "NQ_ProgramUtils.h"
#include "NQ_Startup.h"
#include "NQ_StringUtils.h"
#include "NQP_Window.h"
#include "NQ_Windows.h"

namespace {

// Drives the shell through its global state, such as APPL, theEVENT, the key tables and the port
// stack, and reads back what changed. That state outlives a test, so cases set what they depend on
// and put back hooks that later ones must not meet. Calls that end the process run in a child: a
// gtest death test or, for the application version, a copy of this program started from a private
// bundle. The Apple event fixture installs its own handlers before InitAppleEvents, so that events
// passed on by the engine can be seen arriving. Text turns a length-prefixed string into a
// std::string for comparison.
std::string Text(const unsigned char* p)
{
    return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

TEST(PortStackDeathTest, The129thPushIsFatal)
{
    // The threadsafe style runs the test program anew for the child, which therefore starts with
    // an empty port stack.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The printed line proves that 128 pushes came back. Should the 129th return too, exit(0)
    // gives the wrong status and the test fails.
    EXPECT_EXIT(
        {
            for (int i = 0; i < 128; ++i)
                PushPort();
            std::fprintf(stderr, "128 pushed\n");
            PushPort();
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "128 pushed\n(.|\n)*GWorld stack is full!");
    // The pushes above happened in another process, so the stack is empty here.
    EXPECT_EXIT(PopPort(), ::testing::ExitedWithCode(1), "GWorld stack is empty!(.|\n)*PopPort\\(\\)");
}

TEST(ShutdownDeathTest, ExitStatusSaysWhetherAFatalErrorEndedTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // With 0 Shutdown ends the process; with 1, as DontExitRunsTheCleanUpAndComesBack shows, it
    // returns to its caller.
    EXPECT_EXIT(Shutdown(0), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(ErrorDialog("Broken.", "Here()", 0, 1), ::testing::ExitedWithCode(1), "Broken.");
}

TEST(PortStack, PushAndPopRestoreThePort)
{
    NQPPort a{}, b{};
    SetGWorld(&a, nullptr);
    PushPort();
    SetGWorld(&b, nullptr);
    EXPECT_EQ(PortStackSize(), 1);
    CGrafPtr old = nullptr;
    // GetOldPort looks at the saved port without removing it, so PopPort still has an entry to
    // restore.
    EXPECT_TRUE(GetOldPort(&old, nullptr));
    EXPECT_EQ(old, &a);
    PopPort();
    CGrafPtr now = nullptr;
    GetGWorld(&now, nullptr);
    EXPECT_EQ(now, &a);
    EXPECT_EQ(PortStackSize(), 0);
    // On an empty stack this answers false, where PopPort would end the program.
    EXPECT_FALSE(GetOldPort(&old, nullptr));
}

TEST(Startup, RunsOnceAndBuildsTheGrayTables)
{
    APPL.bundleApp = 0;
    APPL.depth = 16;
    Startup();
    EXPECT_TRUE(didStartup);
    // The values hold 5 bits per channel and run from white to black: 0x7FFF is 31 in each
    // channel, 0x77BD is 29, 0x39CE is 14, and entry 15 is 0.
    EXPECT_EQ(UInt16(grayRGBINDEX[0]), 0x7FFF);
    EXPECT_EQ(UInt16(grayRGBINDEX[1]), 0x77BD);
    EXPECT_EQ(UInt16(grayRGBINDEX[8]), 0x39CE);
    EXPECT_EQ(grayRGBINDEX[15], 0);
    EXPECT_EQ(grayINDEX[8], 31);
    EXPECT_EQ(grayINDEX[15], 255);
    EXPECT_EQ(grayRGB.red, 32768);
    EXPECT_NE(mainDEVICE, nullptr);
    // A second call changes nothing.
    APPL.depth = 8;
    // A marker that differs from the 0x77BD built above; a second build of the table would
    // overwrite it.
    grayRGBINDEX[1] = 5;
    Startup();
    EXPECT_EQ(grayRGBINDEX[1], 5);
    APPL.depth = 16;
}

TEST(Shutdown, DontExitRunsTheCleanUpAndComesBack)
{
    // Static, so that the hook can count without capturing anything.
    static int hooks = 0;
    APPL.shutdownHook = [] { ++hooks; };
    APPL.bundleApp = 0;
    // Hidden first, so that the visible menu bar below must come from the clean-up.
    NQ_HideMenuBar();
    Shutdown(1);
    EXPECT_EQ(hooks, 1);
    EXPECT_TRUE(shuttingDown);
    EXPECT_TRUE(IsMenuBarVisible());
    APPL.shutdownHook = nullptr;
}

TEST(Versions, TextsOfBundleVersions)
{
    struct
    {
        const char* text;
        // The minor number sits in the high four bits and the bug number in the low four: 4.5.6
        // gives 0x56 and 1.2 gives 0x20. Stages are 0x20 for d, 0x40 for a, 0x60 for b and 0x80
        // for a release. A final candidate shares 0x80 and differs by its non-zero nonRel.
        UInt8 major, minorAndBug, stage, nonRel;
        const char* longText;
        const char* shortText;
    } cases[] = {
        {"1.0.2", 1, 0x02, 0x80, 0, "1.0.2", "1.0.2"},
        {"2.1b3", 2, 0x10, 0x60, 3, "2.1 - Beta 3", "2.1b3"},
        {"1.0fc2", 1, 0x00, 0x80, 2, "1.0 - Final Candidate 2", "1.0fc2"},
        {"3", 3, 0x00, 0x80, 0, "3.0", "3.0"},
        {"1.2d7", 1, 0x20, 0x20, 7, "1.2 - Developer 7", "1.2d7"},
        {"4.5.6a1", 4, 0x56, 0x40, 1, "4.5.6 - Alpha 1", "4.5.6a1"},
    };
    for (auto& c : cases) {
        NumVersion v{};
        ParseVersionText(c.text, &v);
        EXPECT_EQ(v.majorRev, c.major) << c.text;
        EXPECT_EQ(v.minorAndBugRev, c.minorAndBug) << c.text;
        EXPECT_EQ(v.stage, c.stage) << c.text;
        EXPECT_EQ(v.nonRelRev, c.nonRel) << c.text;
        Str255 text;
        // The last argument picks the long form with the stage spelled out; 0 gives the short
        // form.
        GetVersionString(v, text, 1);
        EXPECT_EQ(Text(text), c.longText);
        GetVersionString(v, text, 0);
        EXPECT_EQ(Text(text), c.shortText);
    }
    // Pieces that would pass 31 characters are left off.
    NumVersion fc{1, 0, 0x80, 2};
    Str255 text;
    GetVersionString(fc, text, 1);
    AddCString(", build ", text);
    // "1.0 - Final Candidate 2" has 23 characters and ", build " adds 8, which makes exactly 31.
    // The three digits no longer fit, so the call returns -1 and leaves the text as it was.
    EXPECT_EQ(AddNumToString(123, text), -1);
    EXPECT_EQ(Text(text), "1.0 - Final Candidate 2, build ");
}

TEST(Versions, SystemAnswers)
{
    EXPECT_EQ(OSXMode(), 1);
    // Asked again, since a repeated call has to give the same answer as the first.
    EXPECT_EQ(OSXMode(), 1);
}

TEST(KeyTables, PositionsAndTheirInverse)
{
    EXPECT_EQ(codeToKey[48], 136);
    EXPECT_EQ(codeToKey[7], 0);
    EXPECT_EQ(keyToCode[137], 63);
    EXPECT_EQ(keyToCode[138], 62);
    EXPECT_EQ(keyToCode[139], 61);
    EXPECT_EQ(keyToCode[140], 60);
    EXPECT_EQ(keyToCode[192], 120);
    // 255 marks a key without a position in the table, as for 10, 52 and 127; the loop below
    // counts the keys that do have one.
    EXPECT_EQ(keyToCode[10], 255);
    EXPECT_EQ(keyToCode[52], 255);
    EXPECT_EQ(keyToCode[127], 255);
    int positioned = 0;
    for (int k = 0; k < 128; ++k)
        positioned += keyToCode[k] != 255;
    EXPECT_EQ(positioned, 95);
    EXPECT_EQ(codeToKey[255], 255);
    // Key 10 has no position, so it reads as not down.
    EXPECT_FALSE(KeyDown(10));
}

TEST(KeyTransitions, PressesAndReleasesStayWithinOne)
{
    FlushKeyState(255);
    UpdateKeyState(5, 1);
    UpdateKeyState(5, 1); // a second press without a release is ignored
    EXPECT_EQ(KeyState(5), 1);
    // Repeated releases are ignored like repeated presses: the reads below still give 1 once and
    // then 0.
    UpdateKeyState(5, 0);
    UpdateKeyState(5, 0);
    // A tap between two reads is seen once as down, then consumed.
    EXPECT_EQ(KeyState(5), 1);
    EXPECT_EQ(KeyState(5), 0);
    EXPECT_EQ(KeyState(5), 0);
    // Code 161 is the mouse button, which shares the key tables; GetMouseState reads what is set
    // here.
    UpdateKeyState(161, 1);
    EXPECT_EQ(GetMouseState(), 1);
    FlushMouseState();
    EXPECT_EQ(GetMouseState(), 0);
}

// Whether a key is held is counted as the tables change: presses, repeated
// presses, reads of a tap, releases and flushes, one key or all, keep it true
// exactly while some key or the button is down.
TEST(KeyTransitions, AnyKeyHeldFollowsEveryChange)
{
    // 255 flushes all keys at once, so that nothing left by an earlier test is counted.
    FlushKeyState(255);
    EXPECT_FALSE(AnyKeyHeld());
    UpdateKeyState(5, 1);
    UpdateKeyState(5, 1);
    UpdateKeyState(161, 1);
    EXPECT_TRUE(AnyKeyHeld());
    UpdateKeyState(5, 0);
    EXPECT_TRUE(AnyKeyHeld()) << "the button is still down";
    FlushMouseState();
    // Key 5 was released but its tap is not read yet, as KeyState below shows; a waiting tap does
    // not count as held.
    EXPECT_FALSE(AnyKeyHeld());
    UpdateKeyState(5, 0); // a release without a press changes nothing
    EXPECT_FALSE(AnyKeyHeld());
    // A tap read out, pressed again and flushed alone.
    EXPECT_EQ(KeyState(5), 1);
    EXPECT_EQ(KeyState(5), 0);
    UpdateKeyState(5, 1);
    EXPECT_TRUE(AnyKeyHeld());
    // Flushing a key that is up must not lower the count, or key 5 would be lost from it.
    FlushKeyState(7); // another key, not down
    EXPECT_TRUE(AnyKeyHeld());
    FlushKeyState(5);
    EXPECT_FALSE(AnyKeyHeld());
    // The flush has already taken key 5 out of the count, so this late release must not subtract
    // it again.
    UpdateKeyState(5, 0);
    UpdateKeyState(9, 1);
    UpdateKeyState(10, 1);
    FlushKeyState(255);
    EXPECT_FALSE(AnyKeyHeld());
    // After a flush of all keys, presses and releases have to balance again from zero.
    UpdateKeyState(9, 1);
    UpdateKeyState(9, 0);
    EXPECT_FALSE(AnyKeyHeld());
}

TEST(Predicates, ExactModifierMatching)
{
    // The message holds the key code in its second byte and the character in its low byte, here
    // code 12 and 'q'.
    EventRecord r{keyDown, (12u << 8) | 'q', 0, {0, 0}, UInt16(cmdKey)};
    // 136 asks for the command key alone, so adding caps lock below breaks the match. 0 asks for
    // no modifiers and -1 accepts whatever is held.
    EXPECT_TRUE(KeyEvent(12, 136, &r));
    EXPECT_FALSE(KeyEvent(12, 0, &r));
    EXPECT_FALSE(KeyEvent(13, 136, &r));
    r.modifiers = cmdKey | alphaLock;
    EXPECT_FALSE(KeyEvent(12, 136, &r));
    EXPECT_TRUE(KeyEvent(12, -1, &r));
    // Unlike in KeyEvent, -1 is no wildcard here.
    EXPECT_FALSE(ModifierEvent(-1, &r));
    r.modifiers = 0;
    EXPECT_TRUE(ModifierEvent(0, &r));
    r.what = keyUp;
    // Even with both wildcards a key-up record is refused, because KeyEvent wants a key-down.
    EXPECT_FALSE(KeyEvent(-1, -1, &r));
    EXPECT_TRUE(KeyUpEvent(12, 0, &r));
}

TEST(Predicates, SyntheticEventsSeeANullRecord)
{
    theEVENT = EventRecord{keyDown, 0x0C71, 5, {3, 4}, 0};
    // SaveEvent sets theEVENT aside and leaves a null event in its place. Predicates called
    // without a record read theEVENT, so they see no key until RestoreEvent brings the old one
    // back.
    SaveEvent();
    EXPECT_EQ(theEVENT.what, nullEvent);
    EXPECT_EQ(theEVENT.where.h, -32768);
    EXPECT_FALSE(KeyEvent(-1, -1));
    RestoreEvent();
    EXPECT_TRUE(KeyEvent(-1, -1));
}

class MenusByText : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        menu = NewMenu(200, reinterpret_cast<const unsigned char*>("\005Level"));
        // "Level" appears twice, as items 1 and 3, so that a search can be made to pass over the
        // first.
        for (const char* s : {"\005Level", "\004Cave", "\005Level", "\004Lava"})
            AppendMenuItem(menu, reinterpret_cast<const unsigned char*>(s));
    }
    void TearDown() override { DisposeMenu(menu); }
    MenuRef menu = nullptr;
};

TEST_F(MenusByText, FindEnableCheck)
{
    auto p = [](const char* s) { return reinterpret_cast<const unsigned char*>(s); };
    EXPECT_EQ(FindMenuItemByText(menu, p("\005Level"), 1), 1);
    EXPECT_EQ(FindMenuItemByText(menu, p("\005Level"), 2), 3);
    // The comparison is case-sensitive.
    EXPECT_EQ(FindMenuItemByText(menu, p("\005level"), 1), -1);
    EXPECT_EQ(FindMenuItemByText(menu, p("\004Cave"), 5), -1);
    // These calls return the number of the item they changed, or -1 if no item has the text.
    EXPECT_EQ(DisableMenuItemByText(menu, p("\004Lava"), 1), 4);
    EXPECT_FALSE(IsMenuItemEnabled(menu, 4));
    EXPECT_EQ(EnableMenuItemByText(menu, p("\004Lava"), 1), 4);
    EXPECT_TRUE(IsMenuItemEnabled(menu, 4));
    EXPECT_EQ(CheckMenuItemByText(menu, p("\004Cave"), 1, 1), 2);
    EXPECT_EQ(CheckMenuItemByText(menu, p("\004None"), 1, 1), -1);
    EXPECT_EQ(AppendMenuItem(menu, p("\004Fifth")), 5);
    MenuRef empty = NewMenu(201, p("\001E"));
    // The menu's title is the text searched for, and a title is not an item.
    EXPECT_EQ(FindMenuItemByText(empty, p("\001E"), 1), -1);
    DisposeMenu(empty);
}

TEST(MenuBar, AboutItemAndEmptyMenuBar)
{
    APPL.SetName("ABCDEFGHIJKLMNOPQRSTUVWXYZ12345", "");
    InitMenuBar(1);
    MenuRef apple = GetMenuHandle(128);
    ASSERT_NE(apple, nullptr);
    Str255 text;
    GetMenuItemText(apple, 1, text);
    // The name has 31 characters and the whole item 38. Byte 0 is the length, so text[38] is the
    // last character; 0xC9 is the ellipsis in Mac Roman.
    EXPECT_EQ(text[0], 38);
    EXPECT_EQ(text[38], 0xC9);
    EXPECT_TRUE(menuBarINIT);
    // InitMenuBar(1) leaves the bar hidden, with no height and an empty rectangle.
    EXPECT_FALSE(IsMenuBarVisible());
    EXPECT_EQ(menuBarHeight, 0);
    EXPECT_EQ(menuBarRECT.bottom, menuBarRECT.top);
    NQ_ShowMenuBar();
    // Taken out of the menu bar before it is disposed of, so the bar does not keep a menu that is
    // gone.
    DeleteMenu(128);
    DisposeMenu(apple);
}

// ---- Apple events ------------------------------------------------------------------

int16_t previousQuitResult = -128;
// Counts the events that reach the fixture's own 'odoc' handler. This and the variables around it
// are global because handlers and hooks here capture nothing.
int previousODoc = 0;
std::vector<std::string> urls;
std::vector<std::string> openedNames;
int filesDone = 0;

class AppleEvents : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        // Handlers stay installed for the life of the process, so a repeated run of the suite must
        // not install them and call InitAppleEvents again.
        static bool done = false;
        if (done) return;
        done = true;
        NQP_AEInstallEventHandler(
            NQPCode("aevt"), NQPCode("quit"),
            [](const NQPAppleEvent*, NQPAppleEvent*, intptr_t) -> int16_t { return previousQuitResult; }, 0);
        NQP_AEInstallEventHandler(
            NQPCode("aevt"), NQPCode("odoc"),
            [](const NQPAppleEvent*, NQPAppleEvent*, intptr_t) -> int16_t { return ++previousODoc, 0; }, 0);
        // Null while InitAppleEvents runs. The 'odoc' test below sets the hook afterwards and
        // still expects its event to reach the handler installed above.
        APPL.aeOpenFileHook = nullptr;
        APPL.aeGetURLHook = [](const char* url) { urls.push_back(url); };
        InitAppleEvents();
    }
    // The array references accept just four letters and a terminator, so a code of the wrong
    // length does not compile.
    static int16_t Send(const char (&cls)[5], const char (&id)[5])
    {
        NQPAppleEvent* e = NQP_AECreateEvent(NQPCode(cls), NQPCode(id));
        int16_t r = NQP_AESend(e);
        NQP_AEDisposeEvent(e);
        return r;
    }
};

TEST_F(AppleEvents, QuitSetsTheFlagAndPassesOn)
{
    quitEVENT = 0;
    previousQuitResult = -128;
    // The earlier handler's result comes back unchanged, and quitEVENT is set whether that result
    // is -128 or 0.
    EXPECT_EQ(Send("aevt", "quit"), -128);
    EXPECT_TRUE(quitEVENT);
    quitEVENT = 0;
    previousQuitResult = 0;
    EXPECT_EQ(Send("aevt", "quit"), 0);
    EXPECT_TRUE(quitEVENT);
    quitEVENT = 0;
}

TEST_F(AppleEvents, StandaloneResults)
{
    // Print requests are turned down with -1708, while the other events sent here are answered
    // with 0.
    EXPECT_EQ(Send("aevt", "pdoc"), -1708);
    EXPECT_EQ(Send("aevt", "oapp"), 0);
    prefsEVENT = 0;
    EXPECT_EQ(Send("aevt", "pref"), 0);
    EXPECT_TRUE(prefsEVENT);
    // Whether or not the user may be asked, the event is passed on.
    EXPECT_EQ(Send("Simp", "SIMP"), 0);
}

TEST_F(AppleEvents, OpenDocumentsReachThePreviousHandlerWhenTheHookWasNotSet)
{
    previousODoc = 0;
    // Setting the hook after InitAppleEvents does not redirect the event; the earlier handler
    // counts it.
    APPL.aeOpenFileHook = [](FSSpec*) -> SInt16 { return 0; };
    EXPECT_EQ(Send("aevt", "odoc"), 0);
    EXPECT_EQ(previousODoc, 1);
    APPL.aeOpenFileHook = nullptr;
}

TEST_F(AppleEvents, OpenDocumentsCallsTheHookPerFileAndSkipsOthers)
{
    openedNames.clear();
    filesDone = 0;
    APPL.aeOpenFileHook = [](FSSpec* spec) -> SInt16 {
        // An FSSpec starts with a 2-byte volume and a 4-byte folder number, so the length-prefixed
        // name begins at byte 6.
        const unsigned char* name = reinterpret_cast<const unsigned char*>(spec) + 6;
        openedNames.push_back(Text(name));
        return 0;
    };
    APPL.aeOpenFilesDoneHook = [] { ++filesDone; };
    NQPAppleEvent* e = NQP_AECreateEvent(NQPCode("aevt"), NQPCode("odoc"));
    for (const char* name : {"\001A", "\001B", "\001C"}) {
        // 70 bytes are the 6 before the name and 64 for the name field; the copy below fills in
        // the length and one letter.
        unsigned char spec[70] = {};
        std::memcpy(spec + 6, name, 2);
        NQP_AEAddItem(e, NQPCode("fss "), spec, sizeof spec);
        // The list becomes A, B, text, C. The handler must skip the text item and still go on to
        // C.
        if (name[1] == 'B') NQP_AEAddItem(e, NQPCode("TEXT"), "x", 1);
    }
    // Called directly, because a sent 'odoc' event goes to the fixture's handler, as the test
    // before this one shows.
    EXPECT_EQ(AEOpenDocHandler(e, nullptr, 0), 0);
    EXPECT_EQ(openedNames, (std::vector<std::string>{"A", "B", "C"}));
    // The done hook runs once for the event, not once per file.
    EXPECT_EQ(filesDone, 1);
    NQP_AEDisposeEvent(e);
    APPL.aeOpenFileHook = nullptr;
    APPL.aeOpenFilesDoneHook = nullptr;
}

TEST_F(AppleEvents, AURLLongerThanTheBufferIsCutNotOverrun)
{
    urls.clear();
    NQPAppleEvent* e = NQP_AECreateEvent(NQPCode("GURL"), NQPCode("GURL"));
    std::string shortURL = "tarn://level/1", longURL(1500, 'x');
    NQP_AEAddItem(e, NQPCode("TEXT"), shortURL.data(), shortURL.size());
    NQP_AEAddItem(e, NQPCode("TEXT"), longURL.data(), longURL.size());
    EXPECT_EQ(NQP_AESend(e), 0);
    ASSERT_EQ(urls.size(), 2u);
    EXPECT_EQ(urls[0], shortURL);
    // Of the 1500 characters 1100 arrive; the short URL in the same event is passed on whole and
    // first.
    EXPECT_EQ(urls[1].size(), 1100u);
    NQP_AEDisposeEvent(e);
}

TEST(AppleEventsDeathTest, AListThatCannotBeReadIsFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    NQPAppleEvent* e = NQP_AECreateEvent(NQPCode("GURL"), NQPCode("GURL"));
    // Without its direct object the event has no list to read, which is the failure that AEGetURL
    // treats as fatal.
    NQP_AERemoveDirectObject(e);
    EXPECT_EXIT(AEGetURL(e, nullptr, 0), ::testing::ExitedWithCode(1),
                "\\(-1701\\)  AEGetParamDesc\\(\\) failed\\.");
    NQP_AEDisposeEvent(e);
}

TEST(ProgramUtils, SmallHelpers)
{
    // Rect lists top, left, bottom, right, so this one is 20 wide and 10 high. The right edge lies
    // outside it: h 25 is pulled back to 19. The result tells whether the point was moved, hence
    // false the second time.
    Rect r{0, 0, 10, 20};
    Point p{5, 25};
    EXPECT_TRUE(ContainPoint(&p, &r));
    EXPECT_EQ(p.h, 19);
    EXPECT_FALSE(ContainPoint(&p, &r));
    long v = 9;
    // The range 0 to 10 includes both ends and so has 11 values: 9 + 3 is 12, and 12 - 11 is 1.
    // Going down, -1 + 11 is 10.
    LoopNumber(&v, 3, 0, 10);
    EXPECT_EQ(v, 1);
    v = 0;
    LoopNumber(&v, -1, 0, 10);
    EXPECT_EQ(v, 10);
    // Position n gives the nth power of two, 1 for 1 and 8 for 4. UnDoubleNum goes back from 8 to
    // 4, and the negative inputs give 0.
    EXPECT_EQ(DoubleNum(1), 1);
    EXPECT_EQ(DoubleNum(4), 8);
    EXPECT_EQ(DoubleNum(-1), 0);
    EXPECT_EQ(UnDoubleNum(8), 4);
    EXPECT_EQ(UnDoubleNum(-3), 0);
    Rect box{0, 0, 10, 10}, wall{0, 8, 10, 30};
    // The box overlaps the wall by 2, from h 8 to 10, and is pushed left until its right edge is
    // 8. The second call finds no overlap left.
    EXPECT_TRUE(ForceRect(&box, &wall, 0));
    EXPECT_EQ(box.right, 8);
    EXPECT_FALSE(ForceRect(&box, &wall, 1));
    Ptr block = static_cast<Ptr>(std::malloc(4));
    // Takes the address of the pointer so that it can set it to null after freeing.
    DisposePtr_Safe(&block);
    EXPECT_EQ(block, nullptr);
}

} // namespace

namespace {
TEST(Mouse, WarpsStayOnTheMainScreen)
{
    SetGlobalMouse(Point{-50, -60});
    Point p = GetGlobalMouse();
    EXPECT_EQ(p.h, NQP_MainDevice()->bounds.left);
    EXPECT_EQ(p.v, NQP_MainDevice()->bounds.top);
    OffsetGlobalMouse(7, 3);
    p = GetGlobalMouse();
    EXPECT_EQ(p.h, NQP_MainDevice()->bounds.left + 7);
    EXPECT_EQ(p.v, NQP_MainDevice()->bounds.top + 3);
    // Non-zero at first, so the 0 below must have been written; moving the pointer by program does
    // not count as mouse motion.
    float v = 1, h = 1;
    GetMouseDeltaF(&v, &h);
    EXPECT_EQ(v, 0.0f);
    GetVirtualMouseF(&v, &h);
    EXPECT_GE(v, float(NQP_MainDevice()->bounds.top));
    EXPECT_LT(h, float(NQP_MainDevice()->bounds.right));
}
} // namespace

namespace {
// The build tree is the bundle, with the editor's own Info.plist.
TEST(ApplicationVersion, ReadFromTheShippedInfoPlist)
{
    NumVersion v{};
    Str255 text;
    GetApplicationVersion(&v, text, 1);
    EXPECT_EQ(v.majorRev, 0);
    // 0x10 is minor 1 with bug 0, which prints as "0.1".
    EXPECT_EQ(v.minorAndBugRev, 0x10);
    EXPECT_EQ(Text(text), "0.1, build 1");
}

// The build tree's bundle always holds the editor's own Info.plist. The other
// cases run this test program again from a private bundle folder, whose
// Contents/Info.plist the test writes (or leaves out); started there with
// TARN_VERSION_PROBE set, the program prints the version it reads and exits.
class PrivateBundle
{
  public:
    PrivateBundle()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tarn-bundle.XXXXXX").string();
        // program stays empty on this path, so Ready() answers false and the destructor has no
        // folder to remove.
        if (!mkdtemp(pattern.data())) return;
        folder = pattern;
        const std::string macos = folder + "/Probe.app/Contents/MacOS";
        std::filesystem::create_directories(macos);
        std::filesystem::create_directories(folder + "/Probe.app/Contents/Resources");
        program = macos + "/probe";
        std::error_code ec;
        // The program must be a real file in the bundle: through a symbolic link the child's own
        // path would lead back to the build tree. If no hard link can be made, a copy takes its
        // place.
        std::filesystem::create_hard_link("/proc/self/exe", program, ec);
        if (ec) std::filesystem::copy_file(std::filesystem::read_symlink("/proc/self/exe"), program, ec);
        if (ec) program.clear();
    }
    ~PrivateBundle()
    {
        std::error_code ec;
        if (!folder.empty()) std::filesystem::remove_all(folder, ec);
    }
    bool Ready() const { return !program.empty(); }

    void WriteInfoPlist(const char* text) const
    {
        FILE* f = std::fopen((folder + "/Probe.app/Contents/Info.plist").c_str(), "w");
        // An ASSERT leaves just this method, not the test that called it.
        ASSERT_NE(f, nullptr);
        std::fputs(text, f);
        std::fclose(f);
    }

    // Runs the copy as the probe: its exit status; what it wrote goes to *output.
    int RunProbe(std::string* output) const
    {
        const std::string log = folder + "/probe.log";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Must follow the redirection of stdout: stderr then shares the log file and its position,
        // so fatal messages are collected too.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::vector<std::string> env = {"TARN_VERSION_PROBE=1"};
        for (char** e = environ; *e; ++e)
            env.emplace_back(*e);
        // Pointers are taken once env is complete, because a growing vector may move its strings.
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        // Limits the child to the one test that answers the probe variable.
        std::string filter = "--gtest_filter=ApplicationVersion.ReadFromTheBundlesInfoPlist";
        char* argv[] = {const_cast<char*>(program.c_str()), filter.data(), nullptr};
        pid_t pid = -1;
        const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) return -1;
        int status = 0;
        if (waitpid(pid, &status, 0) != pid) return -1;
        std::ifstream in(log);
        output->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // -1 stands for a child that could not be started or was ended by a signal; it cannot be
        // mistaken for an exit status.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    std::string folder, program;
};

TEST(ApplicationVersion, ReadFromTheBundlesInfoPlist)
{
    // In the child this branch prints and exits before the loop below, or the child would start
    // further copies of itself.
    if (std::getenv("TARN_VERSION_PROBE")) {
        NumVersion v{};
        Str255 text;
        GetApplicationVersion(&v, text, 1);
        std::printf("version %d %d %d %d \"%s\"\n", v.majorRev, v.minorAndBugRev, v.stage, v.nonRelRev,
                    Text(text).c_str());
        std::exit(0);
    }
    // The numbers are printed in decimal: 2.1b3 gives 16 for 0x10, 96 for 0x60 and 3. Without a
    // "Build number" key the text ends right after ", build ".
    struct Case
    {
        const char* plist;
        const char* printed;
    } cases[] = {
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
         "\t<key>CFBundleVersion</key>\n\t<string>2.1b3</string>\n"
         "\t<key>Build number</key>\n\t<string>57</string>\n</dict>\n</plist>\n",
         "version 2 16 96 3 \"2.1 - Beta 3, build 57\"\n"},
        {"<dict><key>CFBundleVersion</key><string>1.0.2</string></dict>",
         "version 1 2 128 0 \"1.0.2, build \"\n"},
    };
    for (auto& c : cases) {
        PrivateBundle bundle;
        ASSERT_TRUE(bundle.Ready());
        bundle.WriteInfoPlist(c.plist);
        std::string output;
        EXPECT_EQ(bundle.RunProbe(&output), 0) << output;
        // Searched for within the output, since gtest prints its own lines around the probe's.
        EXPECT_NE(output.find(c.printed), std::string::npos) << output;
    }
}

TEST(ApplicationVersionDeathTest, AMissingInfoPlistIsFatal)
{
    struct Case
    {
        const char* plist; // null: none
        const char* message;
        const char* detail;
    } cases[] = {
        {nullptr, "Unable to determine the application version.", "FileExists()"},
        {"<dict><key>CFBundleName</key><string>Probe</string></dict>",
         "Failed to locate \"CFBundleVersion\" tag.  PLIST file could be in binary form.",
         "GetApplicationVersion()"},
    };
    for (auto& c : cases) {
        PrivateBundle bundle;
        ASSERT_TRUE(bundle.Ready());
        // A null plist leaves the bundle without an Info.plist; the other case has one that lacks
        // the version key. Both must end the child with status 1.
        if (c.plist) bundle.WriteInfoPlist(c.plist);
        std::string output;
        EXPECT_EQ(bundle.RunProbe(&output), 1) << output;
        EXPECT_NE(output.find(c.message), std::string::npos) << output;
        EXPECT_NE(output.find(c.detail), std::string::npos) << output;
    }
}
} // namespace

namespace {
// The child reports through its exit status, so the checks are gathered in one bool: 0 if the
// paths were right after activation and the references were null after deactivation, otherwise 2.
TEST(BundleResourcesDeathTest, ActivationFillsTheFoldersAndDeactivationReleasesThem)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In a child process: activation changes the working directory.
    EXPECT_EXIT(
        {
            ActivateBundleResources(nullptr);
            const std::string resources = GetBundlePath() + "/Contents/Resources";
            bool ok = appBundleREF && resourcesFOLD == resources &&
                      URLPath(fontsFoldURL) == resources + "/Fonts" &&
                      URLPath(layoutsFoldURL) == resources + "/Layouts";
            DeactivateBundleResources();
            ok = ok && !appBundleREF && !appFolderURL && !resourcesFoldURL && !fontsFoldURL &&
                 !soundsFoldURL && !musicFoldURL && !layoutsFoldURL;
            std::exit(ok ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}
} // namespace

// The event pump pass by pass: synthetic Qt input goes into a window, and
// the per-pass hook records what the predicates report.
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QWidget>

#include <csignal>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "NQ_AppleEvents.h"
#include "NQ_Engine.h"
#include "NQ_EventHandler.h"
#include "NQ_Globals.h"
#include "NQ_Keyboards.h"
#include "NQ_Menus.h"
#include "NQ_ProgramUtils.h"
#include "NQ_Startup.h"
#include "NQP_Events.h"
#include "NQP_Testing.h"
#include "NQP_Window.h"
#include "NQ_Windows.h"

namespace {

// What one call of the hook found. The predicates are asked there because a menu choice or an
// update can no longer be read once the pass is over.
struct Seen
{
    UInt16 what = 0;
    UInt32 message = 0;
    UInt16 modifiers = 0;
    Byte menu = 0;
    short menuID = 0, item = 0;
    Byte update = 0;
    WindowRef updateWindow = nullptr;
    Rect updateRect{};
    Byte resume = 0, suspend = 0;
    Byte click = 0;
    short h = 0, v = 0;
    WindowRef clickWindow = nullptr;
};

// Holds the hook calls of the latest pass only; Pass empties it before each one.
std::vector<Seen> seen;
int abouts = 0;

// Runs inside HandleEvents and may be called more than once in a pass, or not at all. Each call
// adds one entry, so the size of seen is itself something the tests check.
void Hook()
{
    Seen s;
    s.what = theEVENT.what;
    s.message = theEVENT.message;
    s.modifiers = theEVENT.modifiers;
    s.menu = MenuEvent(&s.menuID, &s.item);
    s.update = UpdateEvent(&s.updateWindow, &s.updateRect);
    s.resume = ResumeEvent();
    s.suspend = SuspendEvent();
    s.click = ClickEvent(&s.h, &s.v, nullptr, &s.clickWindow);
    seen.push_back(s);
}

void About()
{
    ++abouts;
}

// The strings are Pascal strings whose first byte is the length: "\006Open/O" has six characters,
// and "/O" gives the item the command key O. Items count from 1, so Open is 1 and Close is 2.
void LocalMenus()
{
    MenuRef file = NewMenu(129, reinterpret_cast<const unsigned char*>("\004File"));
    AppendMenuItem(file, reinterpret_cast<const unsigned char*>("\006Open/O"));
    AppendMenuItem(file, reinterpret_cast<const unsigned char*>("\005Close"));
    InsertMenu(file, 0);
}

class Pump : public ::testing::Test
{
  protected:
    // Engine start-up is done once for all the tests. The hooks and the name go into APPL first,
    // since the menu bar built at the end needs the local menus hook and the program's name.
    static void SetUpTestSuite()
    {
        APPL.SetName("Tarn Level Editor", "");
        APPL.bundleApp = 0;
        APPL.depth = 16;
        APPL.customEventsHook = Hook;
        APPL.aboutDialogHook = About;
        APPL.initLocalMenusHook = LocalMenus;
        InitAppleEvents();
        Startup();
        InitMenuBar(0);
    }
    // Each test gets a fresh window of 64 by 48. Settling afterwards keeps the events of its
    // opening out of the first pass a test looks at.
    void SetUp() override
    {
        window = NQP_NewWindow(30, 40, 64, 48, 16, kNQPWindowHasMenuBar);
        NQP_ShowWindow(window);
        Settle();
    }
    void TearDown() override
    {
        NQP_DisposeWindow(window);
        // A test may end with a key still held, and the key map is shared by all of them.
        NQP_ClearKeyMap();
        Settle();
        quitEVENT = 0;
    }
    // Runs passes until the queue is empty, then forgets what the hook saw.
    void Settle()
    {
        // The comma runs a pass before the queue is looked at, so there is at least one. The limit
        // of 8 keeps a queue that refills itself from hanging the test.
        for (int i = 0; i < 8 && (Pass(), NQP_EventAvail()); ++i) {
        }
        seen.clear();
    }
    // One turn of a program's main loop: GetEvent takes the next event into theEVENT and
    // HandleEvents dispatches it. Predicates such as KeyEvent can still be asked about that record
    // after the return.
    std::vector<Seen> Pass()
    {
        seen.clear();
        GetEvent(everyEvent, nullptr);
        HandleEvents();
        return seen;
    }
    void Key(QEvent::Type type, int key, Qt::KeyboardModifiers mods, const QString& text = {},
             bool repeat = false)
    {
        QKeyEvent ev(type, key, mods, text, repeat);
        // sendEvent delivers at once, so an event on the stack is enough. The engine's record of
        // it waits in the queue for a pass.
        QApplication::sendEvent(NQP_WindowContentWidget(window), &ev);
    }
    void Tap(int key, Qt::KeyboardModifiers mods, const QString& text = {})
    {
        Key(QEvent::KeyPress, key, mods, text);
        Key(QEvent::KeyRelease, key, mods, text);
    }
    // Sends only the press. A test that needs the button up again sends the release itself.
    void Click(Qt::MouseButton button, QPointF local)
    {
        QWidget* w = NQP_WindowContentWidget(window);
        QMouseEvent down(QEvent::MouseButtonPress, local, w->mapToGlobal(local), button, button,
                         Qt::NoModifier);
        QApplication::sendEvent(w, &down);
    }
    // Menu titles may contain Qt's '&' mnemonic marks, which are removed before comparing. The
    // index counts from 0, one less than the engine's item number. An unknown title or index gives
    // null, which callers check.
    QAction* MenuAction(const QString& menuTitle, int index)
    {
        QMenuBar* bar = NQP_WindowMenuBar(window);
        for (QAction* m : bar->actions())
            if (QString(m->text()).remove(QLatin1Char('&')) == menuTitle)
                return m->menu()->actions().value(index);
        return nullptr;
    }
    NQPWindow* window = nullptr;
};

TEST_F(Pump, KeysCarryMacCodesAndCharacters)
{
    // code is the Mac virtual key code and ch the character in the low byte of the message. The
    // same digit on the keypad has a code of its own, and keypad Enter gives 3 where Return gives
    // 13, though Qt sends the same text for both. 0x8E is the Mac Roman e-acute.
    struct
    {
        int key;
        Qt::KeyboardModifiers mods;
        const char* text;
        long code;
        UInt8 ch;
    } cases[] = {
        {Qt::Key_A, Qt::NoModifier, "a", 0, 'a'},
        {Qt::Key_Z, Qt::NoModifier, "z", 6, 'z'},
        {Qt::Key_1, Qt::NoModifier, "1", 18, '1'},
        {Qt::Key_Left, Qt::NoModifier, "", 123, 28},
        {Qt::Key_Up, Qt::NoModifier, "", 126, 30},
        {Qt::Key_Down, Qt::NoModifier, "", 125, 31},
        {Qt::Key_5, Qt::KeypadModifier, "5", 87, '5'},
        {Qt::Key_Enter, Qt::KeypadModifier, "\r", 76, 3},
        {Qt::Key_Return, Qt::NoModifier, "\r", 36, 13},
        {Qt::Key_Tab, Qt::NoModifier, "\t", 48, 9},
        {Qt::Key_Eacute, Qt::NoModifier, "\u00e9", 127, 0x8E},
    };
    for (auto& c : cases) {
        Tap(c.key, c.mods, QString::fromUtf8(c.text));
        auto s = Pass();
        ASSERT_EQ(s.size(), 1u) << c.key;
        EXPECT_TRUE(KeyEvent(c.code, 0)) << c.key;
        EXPECT_EQ(theEVENT.message & 0xFF, c.ch) << c.key;
        // 137 asks for Shift, which is not held, so the same key must not match.
        EXPECT_FALSE(KeyEvent(c.code, 137)) << c.key;
        Pass(); // the key-up
    }
}

// In these calls 137 stands for Shift and 138 for Caps Lock. A modifier argument of 0 asks for
// none and -1 accepts any; a key of -1 accepts any key.
TEST_F(Pump, ModifiersMatchExactlyAndCapsLockCounts)
{
    Key(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    Pass();
    EXPECT_TRUE(KeyDown(137));
    EXPECT_FALSE(KeyDown(10));
    Tap(Qt::Key_A, Qt::ShiftModifier, "A");
    Pass();
    // Key 0 is the A key. With Shift held it matches only when Shift is asked for, or with -1.
    EXPECT_FALSE(KeyEvent(0, 0));
    EXPECT_TRUE(KeyEvent(0, 137));
    EXPECT_FALSE(KeyEvent(0, 139));
    EXPECT_TRUE(KeyEvent(0, -1));
    // With -1 as the key, the 0 for the modifiers does not exclude the held Shift, as it does for
    // a given key above.
    EXPECT_TRUE(KeyEvent(-1, 0));
    EXPECT_TRUE(ModifierEvent(137));
    EXPECT_FALSE(ModifierEvent(-1));
    Pass();
    Key(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
    Pass();
    EXPECT_FALSE(KeyDown(137));

    Tap(Qt::Key_CapsLock, Qt::NoModifier);
    Pass();
    Pass();
    // Caps Lock still counts as down after its key was released; it takes a second tap to end it,
    // as the last lines show.
    EXPECT_TRUE(KeyDown(138));
    Tap(Qt::Key_A, Qt::NoModifier, "A");
    Pass();
    EXPECT_FALSE(KeyEvent(0, 0));
    EXPECT_TRUE(KeyEvent(0, 138));
    EXPECT_EQ(theEVENT.message & 0xFF, 'A');
    Pass();
    Tap(Qt::Key_CapsLock, Qt::NoModifier);
    Settle();
    EXPECT_FALSE(KeyDown(138));
}

TEST_F(Pump, CommandKeyIsAMenuChoiceThenAKey)
{
    // Ctrl plays the part of the Command key, 136 below. Its text for O is the control character
    // 15, O being the fifteenth letter.
    Key(QEvent::KeyPress, Qt::Key_O, Qt::ControlModifier, QString(QChar(15)));
    auto s = Pass();
    // One key press calls the hook twice in the same pass: first as the menu choice, then as the
    // key itself, so a program can react to either. Both calls see the same key-down record.
    ASSERT_EQ(s.size(), 2u);
    EXPECT_TRUE(s[0].menu);
    EXPECT_EQ(s[0].menuID, 129);
    EXPECT_EQ(s[0].item, 1);
    EXPECT_EQ(s[0].what, keyDown);
    EXPECT_FALSE(s[1].menu);
    EXPECT_EQ(s[1].what, keyDown);
    EXPECT_TRUE(KeyEvent(31, 136));

    // Without a command key, the same letter is only a key.
    Key(QEvent::KeyRelease, Qt::Key_O, Qt::ControlModifier);
    Pass();
    Tap(Qt::Key_O, Qt::NoModifier, "o");
    s = Pass();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_FALSE(s[0].menu);
}

// A held key's repeats queued faster than the passes take them: each is the
// record of a pass of its own, in order, and none is lost to the next.
TEST_F(Pump, EachRepeatIsAPassOfItsOwn)
{
    Key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
    Pass();
    Key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x", true);
    Pass();
    // Key 7 is X. A repeat answers to AutoKeyEvent and not to KeyEvent, so holding a key does not
    // look like pressing it again.
    EXPECT_TRUE(AutoKeyEvent(7));
    EXPECT_TRUE(AutoKeyEvent(-1));
    EXPECT_FALSE(KeyEvent(7, 0));

    // A burst of repeats and a key-down: a pass each, the key-down last.
    Key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x", true);
    Key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x", true);
    Key(QEvent::KeyPress, Qt::Key_Y, Qt::NoModifier, "y");
    for (int repeat = 0; repeat < 2; ++repeat) {
        Pass();
        EXPECT_TRUE(AutoKeyEvent(-1)) << "repeat " << repeat;
        EXPECT_TRUE(AutoKeyEvent(7)) << "repeat " << repeat;
    }
    Pass();
    EXPECT_TRUE(KeyEvent(16, 0));
    // Three events took exactly three passes, so none was merged with another or left behind.
    EXPECT_FALSE(NQP_EventAvail());
    Key(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, "x");
    Key(QEvent::KeyRelease, Qt::Key_Y, Qt::NoModifier, "y");
    Settle();
}

TEST_F(Pump, DeactivationClearsTheKeyMapAndActivationsReachTheHook)
{
    Key(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    Key(QEvent::KeyPress, Qt::Key_Control, Qt::ShiftModifier | Qt::ControlModifier);
    Settle();
    EXPECT_TRUE(KeyDown(137));
    EXPECT_TRUE(KeyDown(136));
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(NQP_WindowFrameWidget(window), &deactivate);
    // The map is cleared as soon as the window is deactivated, before a pass runs. The releases of
    // held keys may go to another window, and the keys would otherwise seem stuck.
    EXPECT_FALSE(KeyDown(137));
    EXPECT_FALSE(KeyDown(136));
    EXPECT_FALSE(AnyKey());
    auto s = Pass();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].what, activateEvt);
    // Both changes arrive as activateEvt; only the activeFlag bit tells activation from
    // deactivation.
    EXPECT_EQ(s[0].modifiers & activeFlag, 0);
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(NQP_WindowFrameWidget(window), &activate);
    s = Pass();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].what, activateEvt);
    EXPECT_EQ(s[0].modifiers & activeFlag, activeFlag);
}

TEST_F(Pump, MenuClicksAreChoicesWithNoEventBehindThem)
{
    // Index 1 is Close, reported below as item 2 of menu 129.
    QAction* close = MenuAction("File", 1);
    ASSERT_NE(close, nullptr);
    close->trigger();
    auto s = Pass();
    ASSERT_GE(s.size(), 1u);
    EXPECT_TRUE(s[0].menu);
    EXPECT_EQ(s[0].menuID, 129);
    EXPECT_EQ(s[0].item, 2);
    EXPECT_EQ(s[0].what, nullEvent);
    // The choice lasts only for the pass that reported it. Null is accepted for results the caller
    // does not want.
    EXPECT_FALSE(MenuEvent(nullptr, nullptr));

    // The About item runs the about hook before the choice is reported.
    abouts = 0;
    // The program's own menu carries its name and is reported as menu 128.
    QAction* about = MenuAction("Tarn Level Editor", 0);
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->text(), QString::fromUtf8("About Tarn Level Editor\u2026"));
    about->trigger();
    s = Pass();
    EXPECT_EQ(abouts, 1);
    ASSERT_GE(s.size(), 1u);
    EXPECT_EQ(s[0].menuID, 128);
    EXPECT_EQ(s[0].item, 1);
}

TEST_F(Pump, UpdatesAreSyntheticWithANullRecord)
{
    // A null rectangle invalidates the whole content, so the update rectangle must be the full 48
    // by 64.
    NQP_InvalWindowRect(window, nullptr);
    auto s = Pass();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_TRUE(s[0].update);
    EXPECT_EQ(s[0].updateWindow, EngineWindow(window));
    EXPECT_EQ(s[0].updateRect.bottom, 48);
    EXPECT_EQ(s[0].updateRect.right, 64);
    EXPECT_EQ(s[0].what, nullEvent);
    EXPECT_FALSE(s[0].click);
    EXPECT_FALSE(UpdateEvent(nullptr, nullptr));
    // Whatever ports the update pushed have been popped again; a difference would add up with
    // every update.
    EXPECT_EQ(PortStackSize(), 0);
}

TEST_F(Pump, ClicksGiveLocalPointsAndRightButtonIsControlClick)
{
    Click(Qt::LeftButton, {10, 20});
    auto s = Pass();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_TRUE(s[0].click);
    EXPECT_EQ(s[0].h, 10);
    EXPECT_EQ(s[0].v, 20);
    EXPECT_EQ(s[0].clickWindow, EngineWindow(window));
    EXPECT_TRUE(ButtonEvent(0));
    QWidget* w = NQP_WindowContentWidget(window);
    // In a Qt release the first button is the one that changed and the second the set still held,
    // which is now empty.
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(10, 20), w->mapToGlobal(QPointF(10, 20)),
                   Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &up);
    Pass();
    Point where{};
    EXPECT_TRUE(MouseUpEvent(&where));
    EXPECT_EQ(where.h, 10);

    Click(Qt::RightButton, {5, 6});
    Pass();
    // The right button matches modifier 140 and no longer matches a plain click with 0.
    EXPECT_TRUE(ButtonEvent(140));
    EXPECT_FALSE(ButtonEvent(0));
    QMouseEvent rup(QEvent::MouseButtonRelease, QPointF(5, 6), w->mapToGlobal(QPointF(5, 6)), Qt::RightButton,
                    Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &rup);
    Settle();
}

// A click queued with the next press behind it, the button down again when
// the passes take them: the press taken is held until its own release, and
// its pointer is where that release was, not where the next press is.
TEST_F(Pump, APressTakenEndsWithItsOwnRelease)
{
    QWidget* w = NQP_WindowContentWidget(window);
    auto release = [&](QPointF local) {
        QMouseEvent up(QEvent::MouseButtonRelease, local, w->mapToGlobal(local), Qt::LeftButton, Qt::NoButton,
                       Qt::NoModifier);
        QApplication::sendEvent(w, &up);
    };
    // PressPointer is in screen coordinates, so the expected points are converted the same way.
    const QPoint first = w->mapToGlobal(QPoint(10, 20)), second = w->mapToGlobal(QPoint(70, 40));
    Click(Qt::LeftButton, {10, 20});
    release({10, 20});
    Click(Qt::LeftButton, {70, 40});
    // NQP_Button tells the button's state now, after all three events. PressHeld below is about
    // the press a pass has taken, so the two differ while events are still queued.
    EXPECT_TRUE(NQP_Button()) << "the second press";

    Pass();
    EXPECT_TRUE(ButtonEvent(0)) << "the first press";
    EXPECT_FALSE(PressHeld()) << "the first press, its release queued";
    EXPECT_EQ(PressPointer().h, first.x());
    EXPECT_EQ(PressPointer().v, first.y());
    Pass();
    EXPECT_TRUE(MouseUpEvent(nullptr));
    EXPECT_FALSE(PressHeld()) << "the first release taken";
    Pass();
    EXPECT_TRUE(ButtonEvent(0)) << "the second press";
    EXPECT_TRUE(PressHeld()) << "the second press, not released";
    EXPECT_EQ(PressPointer().h, second.x());
    EXPECT_EQ(PressPointer().v, second.y());
    release({70, 40});
    // The release counts as soon as it is queued, before any pass takes it. A tracking loop can
    // therefore end without running a pass.
    EXPECT_FALSE(PressHeld()) << "the second press, its release queued";
    Settle();
    EXPECT_FALSE(PressHeld());
}

// A drag queued whole while a pass is slow (the press, a move with the button
// held, the release at another place): the press taken reads its pointer where
// its own release was, not where it pressed, nor where a press behind it is.
TEST_F(Pump, AQueuedDragEndsWhereItsReleaseWas)
{
    QWidget* w = NQP_WindowContentWidget(window);
    // A move changes no button but has the left one held, while a release names the button and
    // leaves none held. The two arguments must therefore be given separately.
    auto mouse = [&](QEvent::Type type, QPointF local, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent e(type, local, w->mapToGlobal(local), button, held, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    };
    const struct
    {
        const char* what;
        bool pressBehind;
    } cases[] = {{"the drag alone", false}, {"another press queued behind it, held", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QPoint released = w->mapToGlobal(QPoint(50, 40));
        Click(Qt::LeftButton, {10, 20});
        mouse(QEvent::MouseMove, {30, 28}, Qt::NoButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, {50, 40}, Qt::LeftButton, Qt::NoButton);
        // This later press puts the button down again at (4, 6), which must affect neither the
        // held state nor the pointer of the drag.
        if (c.pressBehind) Click(Qt::LeftButton, {4, 6});

        Pass();
        EXPECT_TRUE(ButtonEvent(0)) << "the drag's press";
        EXPECT_FALSE(PressHeld()) << "the drag's press, its release queued";
        EXPECT_EQ(PressPointer().h, released.x()) << "the pointer read from the release";
        EXPECT_EQ(PressPointer().v, released.y()) << "the pointer read from the release";
        Pass();
        Point where{};
        EXPECT_TRUE(MouseUpEvent(&where)) << "the move and the release, one pass";
        // MouseUpEvent gives window-local coordinates, where PressPointer above gives the same
        // place on the screen.
        EXPECT_EQ(where.h, 50);
        EXPECT_EQ(where.v, 40);
        // Without this release the press behind the drag would still be held when the case ends.
        if (c.pressBehind) mouse(QEvent::MouseButtonRelease, {4, 6}, Qt::LeftButton, Qt::NoButton);
        Settle();
        EXPECT_FALSE(PressHeld());
    }
}

TEST_F(Pump, WindowManagerCloseArrivesAsACloseBoxClick)
{
    // Static, because the handler is a plain function pointer and its lambda can capture nothing.
    static int closeClicks = 0;
    closeClicks = 0;
    NQP_InstallEventHandler(
        NQP_GetWindowTarget(window), kNQPClassWindow, kNQPWindowClickCloseRgn,
        [](NQPTarget*, const NQPEvent*, void*) -> int32_t { return ++closeClicks, 0; }, nullptr);
    QCloseEvent close;
    QApplication::sendEvent(NQP_WindowFrameWidget(window), &close);
    auto s = Pass();
    EXPECT_EQ(closeClicks, 1);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].what, mouseDown);
    EXPECT_EQ(s[0].clickWindow, EngineWindow(window));
    NQPWindow* found = nullptr;
    // The made-up mouse-down is placed on the close box, so a program's usual find-window code
    // recognises it. Tracking then succeeds although no release was ever sent.
    EXPECT_EQ(NQP_FindWindow(ToNQPPoint(theEVENT.where), &found), inGoAway);
    EXPECT_TRUE(NQP_TrackGoAway(found, ToNQPPoint(theEVENT.where)));
    // The request alone does not close the window; that is left to the program.
    EXPECT_TRUE(NQP_IsWindowVisible(window));
}

// Handlers on the window run before those on the application. One that returns kNQPEventNotHandled
// lets the event go on, and one that returns 0 ends the chain. The hook still gets the key after
// both have run.
TEST_F(Pump, HandlersSeeEveryEventBeforeTheRecordIsDispatched)
{
    static std::vector<int> order;
    order.clear();
    NQPHandler* app = NQP_InstallEventHandler(
        NQP_ApplicationTarget(), kNQPClassKeyboard, kNQPRawKeyDown,
        [](NQPTarget*, const NQPEvent*, void*) -> int32_t { return order.push_back(2), 0; }, nullptr);
    NQPHandler* passes = NQP_InstallEventHandler(
        NQP_GetWindowTarget(window), kNQPClassKeyboard, kNQPRawKeyDown,
        [](NQPTarget*, const NQPEvent*, void*) -> int32_t {
            // The record already holds the event the handler is given.
            order.push_back(theEVENT.what == keyDown ? 1 : -1);
            return kNQPEventNotHandled;
        },
        nullptr);
    Tap(Qt::Key_K, Qt::NoModifier, "k");
    auto s = Pass();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    ASSERT_EQ(s.size(), 1u);
    EXPECT_TRUE(KeyEvent(40, 0));

    order.clear();
    // A handler installed later on the same target runs first. It returns 0, so neither of the
    // earlier two is reached and the order is just {0}.
    NQP_InstallEventHandler(
        NQP_GetWindowTarget(window), kNQPClassKeyboard, kNQPRawKeyDown,
        [](NQPTarget*, const NQPEvent*, void*) -> int32_t { return order.push_back(0), 0; }, nullptr);
    // Takes the key-up left over from the first tap, so the next pass starts with the new
    // key-down.
    Pass();
    Tap(Qt::Key_K, Qt::NoModifier, "k");
    Pass();
    EXPECT_EQ(order, (std::vector<int>{0}));
    // The application target outlives this test's window, so a handler left on it would also see
    // the keys of later tests.
    NQP_RemoveEventHandler(app);
    NQP_RemoveEventHandler(passes);
    Settle();
}

TEST_F(Pump, BackgroundDropsInputButHandlesUpdates)
{
    // Changes the application's state directly, without a real switch to another program.
    NQP_TestSetApplicationActive(false);
    auto s = Pass();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_TRUE(s[0].suspend);
    EXPECT_FALSE(IsFrontProcess_Var());
    Tap(Qt::Key_A, Qt::NoModifier, "a");
    s = Pass();
    // The key is dropped before the hook, whereas the update further down still reaches it: a
    // program in the background must keep its windows drawn.
    EXPECT_TRUE(s.empty());
    Pass();
    NQP_InvalWindowRect(window, nullptr);
    s = Pass();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_TRUE(s[0].update);
    // Besides testing the resume, this brings back the active state the other tests depend on.
    NQP_TestSetApplicationActive(true);
    s = Pass();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_TRUE(s[0].resume);
    EXPECT_TRUE(IsFrontProcess_Var());
}

TEST_F(Pump, QuitSourcesSetTheQuitFlagAndAreNoMenuChoice)
{
    // The signal does not end the process; it is turned into the quit flag by the next pass.
    std::raise(SIGTERM);
    Pass();
    EXPECT_TRUE(quitEVENT);
    quitEVENT = 0;

    QAction* quit = MenuAction("Tarn Level Editor", 2);
    ASSERT_NE(quit, nullptr);
    EXPECT_TRUE(quit->text().startsWith("Quit"));
    quit->trigger();
    auto s = Pass();
    EXPECT_TRUE(quitEVENT);
    // The pass may call the hook or not, but no call may report Quit as a menu choice the program
    // would have to handle.
    for (auto& x : s)
        EXPECT_FALSE(x.menu);
    quitEVENT = 0;

    // Ctrl+Q is still an ordinary key for the hook.
    Key(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier, QString(QChar(17)));
    s = Pass();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_FALSE(s[0].menu);
    EXPECT_TRUE(KeyEvent(12, 136));
    // The hook gets the key in the first pass; the quit flag is checked after one more.
    Pass();
    EXPECT_TRUE(quitEVENT);
    Key(QEvent::KeyRelease, Qt::Key_Q, Qt::ControlModifier);
    Settle();
}

TEST_F(Pump, AnEmptyPassWaitsForTheNextTickAndCountsMissedReleases)
{
    // Enters key 0, the A key, as down without a Qt event, so the key map knows nothing of it.
    // This is the state a missed release leaves behind.
    UpdateKeyState(0, 1);
    EXPECT_EQ(KeyState(0), 1);
    UInt32 t0 = TickCount();
    EXPECT_EQ(GetEvent(everyEvent, nullptr), 0);
    EXPECT_EQ(theEVENT.what, nullEvent);
    // With nothing queued, GetEvent waits for the tick count to move on, so an idle main loop does
    // not spin.
    EXPECT_GE(TickCount(), t0 + 1);
    // The A key is not down in the key map: its release is counted.
    EXPECT_EQ(KeyState(0), 1);
    // The press counted by the pass has been read once, and now the key is up.
    EXPECT_EQ(KeyState(0), 0);
}

} // namespace

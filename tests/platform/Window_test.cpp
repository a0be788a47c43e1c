// Windows, the queue fed from synthetic Qt input, the dispatcher and the
// menu model, at the platform's own interface.
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWidget>

#include <csignal>
#include <cstring>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "NQP_App.h"
#include "NQP_AppleEvents.h"
#include "NQP_Events.h"
#include "NQP_Menus.h"
#include "NQP_PressPath.h"
#include "NQP_ScrollBar.h"
#include "NQP_Testing.h"
#include "NQP_Window.h"

namespace {

// Drives the platform layer through its own functions and checks geometry, pixels, keys, mouse,
// updates, activation, handlers, menus, quitting and ticks. The fixture opens one window per test;
// Key and Mouse send Qt events straight to its content widget, and Drain pumps and empties the
// queue so that the test can compare the events in order. Queue, key map and button state are
// shared by the windows, so a test must not leave its own input behind for the next. Tests outside
// the fixture make and dispose of their own windows.
class PlatformWindow : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The content is 64 wide and 48 high at 16 bits a pixel, which the port and bounds tests
        // read back.
        window = NQP_NewWindow(40, 60, 64, 48, 16, kNQPWindowHasMenuBar);
        // A fatal failure here keeps the test body from running with a null window.
        ASSERT_NE(window, nullptr);
        NQP_ShowWindow(window);
        NQP_Pump();
        // Events that come from showing the window are dropped, so a test counts only those it
        // caused.
        Drain();
    }
    void TearDown() override
    {
        NQP_DisposeWindow(window);
        // Some tests press a key and never release it; without this it would still be down in the
        // next test.
        NQP_ClearKeyMap();
        Drain();
    }
    std::vector<NQPEvent> Drain()
    {
        // The pump comes first so that what the toolkit still holds can reach the queue before it
        // is read.
        NQP_Pump();
        std::vector<NQPEvent> out;
        NQPEvent e;
        while (NQP_NextEvent(&e))
            out.push_back(e);
        return out;
    }
    void Key(QEvent::Type type, int key, Qt::KeyboardModifiers mods, const QString& text = {},
             bool repeat = false)
    {
        QKeyEvent ev(type, key, mods, text, repeat);
        // sendEvent delivers at once, so the widget has handled the key when this returns.
        QApplication::sendEvent(NQP_WindowContentWidget(window), &ev);
    }
    void Mouse(QEvent::Type type, Qt::MouseButton button, QPointF local)
    {
        QWidget* w = NQP_WindowContentWidget(window);
        // Qt reports the buttons held after the event: a press includes its own button, a release
        // here leaves none. A move sent with NoButton also reports none held.
        Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent ev(type, local, w->mapToGlobal(local), button, held, Qt::NoModifier);
        QApplication::sendEvent(w, &ev);
    }
    NQPWindow* window = nullptr;
};

TEST_F(PlatformWindow, PortIsThePixelMapArea)
{
    NQPRect r = NQP_GetWindowPortBounds(window);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.bottom, 48);
    EXPECT_EQ(r.right, 64);
    NQPPort* port = NQP_GetWindowPort(window);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->pixMap.pixelSize, 16);
    // A row of 64 pixels at 16 bits takes 128 bytes; whatever padding is added, the row must stay
    // a multiple of 8.
    EXPECT_EQ(port->pixMap.rowBytes % 8, 0);
    EXPECT_EQ(NQP_GetWindowFromPort(port), window);
    // The vertical part comes first in an NQPPoint, so this is 5 down and 7 across.
    NQPPoint p{5, 7};
    NQP_LocalToGlobal(window, &p);
    // Going to the screen and back must cancel out wherever the window stands, so no screen place
    // needs to be known.
    NQP_GlobalToLocal(window, &p);
    EXPECT_EQ(p.v, 5);
    EXPECT_EQ(p.h, 7);
}

// The content's place on the screen is what the toolkit says, after every move and
// after the menu bar above the content goes, however often it was asked before.
TEST_F(PlatformWindow, ContentBoundsFollowTheWindow)
{
    // Toolkit and platform are asked at the same moment, so the check holds wherever the window
    // system puts the window. The point 4 down and 3 across from the content's corner must also
    // convert back to just that.
    auto expectToolkitPlace = [&](const char* when) {
        SCOPED_TRACE(when);
        const QPoint g = NQP_WindowContentWidget(window)->mapToGlobal(QPoint(0, 0));
        const NQPRect c = NQP_GetWindowContentBounds(window);
        EXPECT_EQ(c.left, g.x());
        EXPECT_EQ(c.top, g.y());
        EXPECT_EQ(c.right - c.left, 64);
        EXPECT_EQ(c.bottom - c.top, 48);
        NQPPoint p{int16_t(g.y() + 4), int16_t(g.x() + 3)};
        NQP_GlobalToLocal(window, &p);
        EXPECT_EQ(p.h, 3);
        EXPECT_EQ(p.v, 4);
    };
    expectToolkitPlace("as made");
    // These points are vertical first too: {150, 200} asks for left 200 and top 150.
    for (NQPPoint to : {NQPPoint{150, 200}, NQPPoint{90, 30}}) {
        NQP_MoveWindow(window, to.h, to.v);
        // No pump has run since the move, so a place remembered from the earlier query would show
        // up here.
        expectToolkitPlace("moved, before the window system answers");
        Drain();
        expectToolkitPlace("moved");
        // Only after the drain is the content's corner compared with the place asked for, and not
        // just with the toolkit's answer.
        const NQPRect c = NQP_GetWindowContentBounds(window);
        EXPECT_EQ(c.left, to.h);
        EXPECT_EQ(c.top, to.v);
    }
    // This shifts the content inside its frame without any call to NQP_MoveWindow, so the bounds
    // must follow the layout as well as moves.
    NQP_WindowFrameWidget(window)->findChild<QMenuBar*>()->hide();
    Drain();
    expectToolkitPlace("without its menu bar");
}

TEST(PlatformPixels, EachDepthIsShownFromTheSameMemory)
{
    // At each depth one pixel, column 2 of row 1, is written straight into the port's memory and
    // must be shown as red.
    for (int16_t depth : {8, 16, 32}) {
        NQPWindow* w = NQP_NewWindow(0, 0, 4, 2, depth, 0);
        NQPPixMap& pm = NQP_GetWindowPort(w)->pixMap;
        // rowBytes counts bytes, so the step to the next row is made on a byte pointer, before the
        // cast to the pixel's type.
        uint8_t* row1 = static_cast<uint8_t*>(pm.baseAddr) + pm.rowBytes;
        // The zeroed table leaves index 0 black, which is what the untouched neighbour must show
        // at 8 bits.
        uint32_t colours[256] = {};
        colours[7] = 0x00FF0000;
        NQP_SetWindowColours(w, colours);
        // At 8 bits the value 7 is an index into the colour table. At 16 bits 0x7C00 sets the five
        // red bits, and a full 31 widens to 255, so the same 0xFF0000 is expected from all three.
        if (depth == 8)
            row1[2] = 7;
        else if (depth == 16)
            reinterpret_cast<uint16_t*>(row1)[2] = 0x7C00;
        else
            reinterpret_cast<uint32_t*>(row1)[2] = 0x00FF0000;
        // grab paints the widget into a pixmap, so the window needs no showing first.
        QImage shot = NQP_WindowContentWidget(w)->grab().toImage();
        // The mask drops the alpha byte and compares colour alone.
        EXPECT_EQ(shot.pixel(2, 1) & 0xFFFFFF, 0xFF0000u) << depth;
        EXPECT_EQ(shot.pixel(1, 1) & 0xFFFFFF, depth == 8 ? 0u : 0u) << depth;
        NQP_DisposeWindow(w);
    }
}

// A 16-bit window is shown as the toolkit itself would widen its pixels,
// whatever part is painted: every 16-bit value (the top bit is no colour),
// the whole window and parts at odd places and widths.
TEST(PlatformPixels, A16BitWindowShowsItsPixelsAsTheToolkitWidensThem)
{
    NQPWindow* w = NQP_NewWindow(0, 0, 256, 256, 16, 0);
    ASSERT_NE(w, nullptr);
    NQPPixMap& pm = NQP_GetWindowPort(w)->pixMap;
    // The 65536 pixels hold the 65536 possible values once each: column 5 of row 3 holds 3 * 256 +
    // 5 = 773.
    for (int v = 0; v < 256; ++v)
        for (int h = 0; h < 256; ++h)
            reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(pm.baseAddr) + v * pm.rowBytes)[h] =
                uint16_t(v * 256 + h);
    // The first QImage only wraps the port's memory; the conversion makes a copy of its own.
    // RGB555 ignores the top bit, so 0x0000 and 0x8000 are both expected to be black.
    const QImage expected =
        QImage(static_cast<const uchar*>(pm.baseAddr), 256, 256, pm.rowBytes, QImage::Format_RGB555)
            .convertToFormat(QImage::Format_RGB32);
    QWidget* content = NQP_WindowContentWidget(w);
    // The parts vary in start and width: one ends exactly at the right edge (250 + 6 = 256) and
    // the last is a single pixel.
    for (const QRect& part : {QRect(0, 0, 256, 256), QRect(3, 5, 37, 11), QRect(250, 1, 6, 200),
                              QRect(100, 30, 25, 3), QRect(17, 99, 1, 1)}) {
        const QImage shot = content->grab(part).toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shot.size(), part.size());
        int wrong = 0;
        // The shot starts at the part's corner, so its pixel (x, y) is compared with the expected
        // one moved by that corner. The count goes up only where the two differ, and only the
        // first five differences are printed, so a broken conversion does not flood the log.
        for (int y = 0; y < part.height(); ++y)
            for (int x = 0; x < part.width(); ++x)
                if (shot.pixel(x, y) != expected.pixel(part.x() + x, part.y() + y) && wrong++ < 5)
                    ADD_FAILURE() << "pixel " << part.x() + x << "," << part.y() + y << " of value "
                                  << part.y() + y << "*256+" << part.x() + x << ": shown " << std::hex
                                  << shot.pixel(x, y) << ", the toolkit's "
                                  << expected.pixel(part.x() + x, part.y() + y);
        EXPECT_EQ(wrong, 0) << part.x() << "," << part.y() << " " << part.width() << "x" << part.height();
    }
    NQP_DisposeWindow(w);
}

TEST_F(PlatformWindow, LettersCarryMacCodeAndCharacter)
{
    Key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    Key(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a");
    auto ev = Drain();
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].what, kNQPKeyDownEvt);
    // The key code sits above the low byte and the character in it. The code for A is 0, which
    // leaves just the character.
    EXPECT_EQ(ev[0].message, (0u << 8) | 'a');
    EXPECT_EQ(ev[0].modifiers, 0);
    EXPECT_EQ(ev[1].what, kNQPKeyUpEvt);
}

TEST_F(PlatformWindow, SpecialKeysCarryControlCodes)
{
    // For the left arrow the message is 123 * 256 + 28 = 31516. The keypad modifier matters: Enter
    // there has code 76 and character 3, where Return has 36 and 13, and the 7 there has a code of
    // its own, 89.
    struct
    {
        int key;
        Qt::KeyboardModifiers mods;
        uint32_t message;
    } cases[] = {
        {Qt::Key_Left, Qt::NoModifier, (123u << 8) | 28},
        {Qt::Key_Right, Qt::NoModifier, (124u << 8) | 29},
        {Qt::Key_Up, Qt::NoModifier, (126u << 8) | 30},
        {Qt::Key_Down, Qt::NoModifier, (125u << 8) | 31},
        {Qt::Key_Return, Qt::NoModifier, (36u << 8) | 13},
        {Qt::Key_Enter, Qt::KeypadModifier, (76u << 8) | 3},
        {Qt::Key_7, Qt::KeypadModifier, (89u << 8) | '7'},
        {Qt::Key_Escape, Qt::NoModifier, (53u << 8) | 27},
        {Qt::Key_Delete, Qt::NoModifier, (117u << 8) | 127},
        {Qt::Key_Backspace, Qt::NoModifier, (51u << 8) | 8},
    };
    for (auto& c : cases) {
        // No text is passed, so the character in the message has to come from the key itself.
        Key(QEvent::KeyPress, c.key, c.mods);
        Key(QEvent::KeyRelease, c.key, c.mods);
        auto ev = Drain();
        ASSERT_EQ(ev.size(), 2u);
        EXPECT_EQ(ev[0].message, c.message) << c.key;
    }
}

TEST_F(PlatformWindow, CommandKeyGivesTheLetterNotAControlCharacter)
{
    // Qt gives Ctrl+S the control character 19 as its text; the message must carry the plain
    // letter all the same. Qt's Control modifier arrives as the Command key.
    Key(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier, QString(QChar(19)));
    auto ev = Drain();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].message, (1u << 8) | 's');
    EXPECT_EQ(ev[0].modifiers, kNQPCmdKey);
}

// Under Command a key carries the letter its layout puts on it, as the
// toolkit's key gives it, whatever its place (the X11 key code); the US place
// decides on the digit row (where a layout may put signs unshifted) and for a
// key that has no letter or sign of ASCII. Ctrl+Q, by that letter, asks to quit.
TEST_F(PlatformWindow, CommandKeysCarryTheLayoutsLetterAndDigitsAndOtherScriptsByPlace)
{
    struct
    {
        const char* what;
        // The key code in the message follows this place, whatever the layout puts there: 25 gives
        // 13, and 52 gives 6 for both the German Y and the Cyrillic letter.
        uint32_t x11;
        int key;
        Qt::KeyboardModifiers mods;
        uint32_t message;
        bool quits;
    } const cases[] = {
        {"French Z on the US W key", 25, Qt::Key_Z, Qt::ControlModifier, (13u << 8) | 'z', false},
        {"French A on the US Q key", 24, Qt::Key_A, Qt::ControlModifier, (12u << 8) | 'a', false},
        {"French Q on the US A key", 38, Qt::Key_Q, Qt::ControlModifier, (0u << 8) | 'q', true},
        {"German Y on the US Z key, with Shift", 52, Qt::Key_Y, Qt::ControlModifier | Qt::ShiftModifier,
         (6u << 8) | 'Y', false},
        {"French & on the US 1 key", 10, Qt::Key_Ampersand, Qt::ControlModifier, (18u << 8) | '1', false},
        {"a sign on the US Q key", 24, Qt::Key_Apostrophe, Qt::ControlModifier, (12u << 8) | '\'', false},
        {"Cyrillic on the US Z key", 52, 0x042F /* Я */, Qt::ControlModifier, (6u << 8) | 'z', false},
        {"Cyrillic on the US Q key", 24, 0x0419 /* Й */, Qt::ControlModifier, (12u << 8) | 'q', true},
    };
    for (const auto& c : cases) {
        // Key cannot pass a native scan code, so the event is built here with the longer
        // constructor.
        QKeyEvent ev(QEvent::KeyPress, c.key, c.mods, c.x11, 0, 0, QString());
        QApplication::sendEvent(NQP_WindowContentWidget(window), &ev);
        const auto events = Drain();
        ASSERT_FALSE(events.empty()) << c.what;
        EXPECT_EQ(events[0].message, c.message) << c.what;
        // Quit events are counted and not merely looked for, so one posted twice fails as well.
        // The key itself is still expected first in the queue.
        int quits = 0;
        for (const NQPEvent& e : events)
            quits += e.eventClass == kNQPClassAppleEvent && e.aeID == NQPCode("quit");
        EXPECT_EQ(quits, c.quits ? 1 : 0) << c.what;
        // Places 24 and 52 are used by several cases, so the key goes up again before the next
        // one.
        QKeyEvent up(QEvent::KeyRelease, c.key, c.mods, c.x11, 0, 0, QString());
        QApplication::sendEvent(NQP_WindowContentWidget(window), &up);
        Drain();
    }
}

TEST_F(PlatformWindow, ModifierKeysHoldTheKeyMapAndFocusLossClearsIt)
{
    Key(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    auto ev = Drain();
    ASSERT_EQ(ev.size(), 1u);
    // A modifier pressed alone gives a raw key event of its own kind.
    EXPECT_EQ(ev[0].kind, kNQPRawKeyModifiersChanged);
    EXPECT_EQ(ev[0].modifiers, kNQPShiftKey);
    uint8_t map[16];
    NQP_GetKeys(map);
    // The map has one bit for each key code: 56 is in byte 56 >> 3 = 7, at bit 56 & 7 = 0.
    EXPECT_TRUE(map[56 >> 3] & (1 << (56 & 7)));
    // No release of Shift is sent after this, so the deactivation alone must clear the key.
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(NQP_WindowFrameWidget(window), &deactivate);
    NQP_GetKeys(map);
    EXPECT_FALSE(NQP_AnyKeyDown());
    ev = Drain();
    // Clearing the map posts no event for the key: the activate event is the only one.
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].what, kNQPActivateEvt);
    // The same event type serves both ways; without the active flag it tells of a deactivation.
    EXPECT_EQ(ev[0].modifiers & kNQPActiveFlag, 0);
}

TEST_F(PlatformWindow, CapsLockFollowsTheLockState)
{
    // The lock changes on the press, and the release leaves it on, so the B that follows carries
    // the Caps Lock modifier.
    Key(QEvent::KeyPress, Qt::Key_CapsLock, Qt::NoModifier);
    Key(QEvent::KeyRelease, Qt::Key_CapsLock, Qt::NoModifier);
    Key(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, "B");
    auto ev = Drain();
    // Two events come from the Caps Lock key and the third is the letter.
    ASSERT_EQ(ev.size(), 3u);
    EXPECT_EQ(ev[2].modifiers, kNQPAlphaLock);
    uint8_t map[16];
    NQP_GetKeys(map);
    // Key code 57 is bit 1 of byte 7. It stays set although the key is up, as it stands for the
    // lock and not for the key.
    EXPECT_TRUE(map[57 >> 3] & (1 << (57 & 7)));
    // A second press turns the lock off again, so the last letter carries no modifier.
    Key(QEvent::KeyPress, Qt::Key_CapsLock, Qt::NoModifier);
    Key(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, "b");
    ev = Drain();
    EXPECT_EQ(ev.back().modifiers, 0);
}

TEST_F(PlatformWindow, RepeatsAreAutoKeysWithoutReleases)
{
    Key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
    // A release marked as a repeat is swallowed: three events go in and only the first press and
    // the auto-key come out.
    Key(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, "x", true);
    Key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x", true);
    auto ev = Drain();
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[1].what, kNQPAutoKeyEvt);
    EXPECT_EQ(ev[1].kind, kNQPRawKeyRepeat);
}

// X sends a held key's repeats as a release and a press of the same time,
// which the toolkit misses as a repeat when the press is not yet read: such a
// press is still an auto-key, or a held Ctrl+Z would undo an uneven number of
// times. A press at a later time is a new press.
TEST_F(PlatformWindow, APressAtTheTimeOfItsReleaseIsARepeat)
{
    struct Step
    {
        QEvent::Type type;
        quint64 time;
    };
    // The presses at 1660 and 1700 share the time of the release just before them and count as
    // repeats. The press at 2400 comes 500 after the release at 1900 and is a new key down. The
    // releases still come through as key ups.
    const Step steps[] = {{QEvent::KeyPress, 1000},   {QEvent::KeyRelease, 1660}, {QEvent::KeyPress, 1660},
                          {QEvent::KeyRelease, 1700}, {QEvent::KeyPress, 1700},   {QEvent::KeyRelease, 1900},
                          {QEvent::KeyPress, 2400}};
    for (const Step& s : steps) {
        // The Z key (X keycode 52), typed with Control, as the server gives it.
        QKeyEvent ev(s.type, Qt::Key_Z, Qt::ControlModifier, 52, 0x7a, 0x4, QString(QChar(0x1a)));
        // The constructor takes no time, so it is set by hand; the whole test rests on it.
        ev.setTimestamp(s.time);
        QApplication::sendEvent(NQP_WindowContentWidget(window), &ev);
    }
    std::vector<uint16_t> whats;
    for (const NQPEvent& e : Drain())
        whats.push_back(e.what);
    const std::vector<uint16_t> expected = {kNQPKeyDownEvt, kNQPKeyUpEvt, kNQPAutoKeyEvt, kNQPKeyUpEvt,
                                            kNQPAutoKeyEvt, kNQPKeyUpEvt, kNQPKeyDownEvt};
    EXPECT_EQ(whats, expected);
}

// A press's path keeps every place the pointer went, in order, while the
// queue holds movements that follow each other as one (moved by both); the
// press taken names the path, also when other presses were flushed first.
TEST_F(PlatformWindow, APressKeepsItsWholePathWhileTheQueueJoinsMovements)
{
    // Queued places are on the screen; taking off this corner gives the local places the test
    // sent.
    const NQPRect c = NQP_GetWindowContentBounds(window);
    Mouse(QEvent::MouseButtonPress, Qt::LeftButton, {10, 12});
    QWidget* w = NQP_WindowContentWidget(window);
    for (const QPointF at : {QPointF(20, 12), QPointF(30, 14), QPointF(40, 20)}) {
        // These moves are built here because Mouse would report no button held during a move.
        QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(w, &move);
    }
    // The release comes at the place of the last move, which is why the expected path ends with
    // {40, 20} twice.
    Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, {40, 20});
    NQP_Pump();
    ASSERT_EQ(NQP_QueueLength(), 3) << "the press, one movement, the release";
    NQPEvent e;
    ASSERT_TRUE(NQP_NextEvent(&e));
    ASSERT_EQ(e.what, kNQPMouseDownEvt);
    // The number is read right after the press is taken, as it names the latest one taken;
    // NQP_PressPath then finds the path by it.
    const uint32_t press = NQP_LastPressTaken();
    ASSERT_NE(press, 0u);
    ASSERT_TRUE(NQP_NextEvent(&e));
    EXPECT_EQ(e.kind, kNQPMouseDragged);
    EXPECT_EQ(e.where.h, c.left + 40);
    // The three moves add up to 10 + 10 + 10 = 30 across and 0 + 2 + 6 = 8 down, while the place
    // is that of the last one.
    EXPECT_EQ(e.deltaH, 30.0f) << "the joined movement is moved by all three";
    EXPECT_EQ(e.deltaV, 8.0f);

    std::vector<NQPPathPoint> path;
    bool released = false;
    ASSERT_TRUE(NQP_PressPath(press, 0, &path, &released));
    EXPECT_TRUE(released);
    const std::vector<std::pair<int, int>> expected = {{10, 12}, {20, 12}, {30, 14}, {40, 20}, {40, 20}};
    std::vector<std::pair<int, int>> places;
    for (const NQPPathPoint& p : path)
        places.push_back({p.where.h - c.left, p.where.v - c.top});
    EXPECT_EQ(places, expected);
    path.clear();
    // Starting at index 3 leaves two of the five places. A caller that does not care about the
    // release may pass null for it.
    ASSERT_TRUE(NQP_PressPath(press, 3, &path, nullptr));
    EXPECT_EQ(path.size(), 2u) << "read from the fourth place on";
    Drain();

    // Two presses queued, the first flushed: the one taken is the second.
    Mouse(QEvent::MouseButtonPress, Qt::LeftButton, {1, 1});
    Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, {1, 1});
    NQP_Pump();
    // The mask has one bit for each event type, so only the press is flushed and its release can
    // stay behind; the next press is therefore asked for by type.
    NQP_FlushEvents(uint16_t(1u << kNQPMouseDownEvt));
    Mouse(QEvent::MouseButtonPress, Qt::LeftButton, {5, 6});
    NQP_Pump();
    ASSERT_TRUE(NQP_NextEventMatching(uint16_t(1u << kNQPMouseDownEvt), &e));
    path.clear();
    ASSERT_TRUE(NQP_PressPath(NQP_LastPressTaken(), 0, &path, &released));
    ASSERT_EQ(path.size(), 1u);
    EXPECT_EQ(path[0].where.h - c.left, 5) << "the press taken is not the second";
    // The second press is still held at this point, so its path must not be closed yet.
    EXPECT_FALSE(released);
    // Lets the button go, so that it is not still held in the next test.
    Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, {5, 6});
}

TEST_F(PlatformWindow, RightButtonIsAControlClickUntilReleased)
{
    Mouse(QEvent::MouseButtonPress, Qt::RightButton, {10, 12});
    // This move reports no button, yet a drag with the Control key is expected: both must come
    // from the right press remembered before it.
    Mouse(QEvent::MouseMove, Qt::NoButton, {11, 12});
    Mouse(QEvent::MouseButtonRelease, Qt::RightButton, {11, 12});
    Mouse(QEvent::MouseButtonPress, Qt::LeftButton, {3, 4});
    auto ev = Drain();
    ASSERT_EQ(ev.size(), 4u);
    EXPECT_EQ(ev[0].what, kNQPMouseDownEvt);
    EXPECT_EQ(ev[0].modifiers, kNQPControlKey);
    EXPECT_EQ(ev[0].local.h, 10);
    EXPECT_EQ(ev[0].local.v, 12);
    EXPECT_EQ(ev[1].kind, kNQPMouseDragged);
    EXPECT_EQ(ev[1].modifiers, kNQPControlKey);
    EXPECT_EQ(ev[2].what, kNQPMouseUpEvt);
    EXPECT_EQ(ev[2].modifiers, kNQPControlKey);
    // The left press after the release has no modifier, so Control does not outlast the right
    // click.
    EXPECT_EQ(ev[3].modifiers, 0);
    NQPRect c = NQP_GetWindowContentBounds(window);
    // The global place is the content's corner plus the local place, here 3 across.
    EXPECT_EQ(ev[3].where.h, c.left + 3);
    NQPWindow* found = nullptr;
    EXPECT_EQ(NQP_FindWindow(ev[3].where, &found), kNQPInContent);
    EXPECT_EQ(found, window);
    Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, {3, 4});
}

// The program pumps without exec(): a widget handed to deleteLater must still
// go at the next pump, or every disposed scroll bar, control and timer stays.
TEST_F(PlatformWindow, DisposedWidgetsGoAtTheNextPump)
{
    QWidget* content = NQP_WindowContentWidget(window);
    for (int i = 0; i < 3; i++) {
        NQPScrollBar* bar = NQP_NewScrollBar(window, NQPRect{0, 0, 16, 48}, 0, 0, 10);
        ASSERT_NE(bar, nullptr);
        NQP_DisposeScrollBar(bar);
    }
    // Drain is called for its pump. A bar whose deletion is still waiting would remain a child of
    // the content and be found below.
    Drain();
    EXPECT_TRUE(content->findChildren<QScrollBar*>().isEmpty());
}

TEST_F(PlatformWindow, WindowManagerCloseIsACloseBoxClick)
{
    QCloseEvent close;
    QApplication::sendEvent(NQP_WindowFrameWidget(window), &close);
    // Qt hands over a close event as accepted, so the handler has to refuse it; the window then
    // stays until the program itself decides.
    EXPECT_FALSE(close.isAccepted());
    NQPEvent e;
    ASSERT_TRUE(NQP_NextEvent(&e));
    EXPECT_EQ(e.what, kNQPMouseDownEvt);
    NQPWindow* found = nullptr;
    EXPECT_EQ(NQP_FindWindow(e.where, &found), kNQPInGoAway);
    EXPECT_EQ(found, window);
    // No real button is down at this point, yet tracking must report the click as completed, and
    // the window must still be visible afterwards.
    EXPECT_TRUE(NQP_TrackGoAway(window, e.where));
    EXPECT_TRUE(NQP_IsWindowVisible(window));

    // The window's handlers see it as a click in the close region.
    static int closeClicks = 0;
    // A lambda passed as a handler cannot capture, so the count is static; it is set back here
    // because statics outlive a repeated run.
    closeClicks = 0;
    // The comma expression counts the click and returns 0, which stops the event there and becomes
    // the result of the dispatch.
    NQP_InstallEventHandler(
        NQP_GetWindowTarget(window), kNQPClassWindow, kNQPWindowClickCloseRgn,
        [](NQPTarget*, const NQPEvent*, void*) -> int32_t { return ++closeClicks, 0; }, nullptr);
    EXPECT_EQ(NQP_DispatchEvent(&e), 0);
    EXPECT_EQ(closeClicks, 1);
}

TEST_F(PlatformWindow, ShowingAndInvalidatingPostOneUpdate)
{
    // Fields run top, left, bottom, right. The rectangle of the one update has to reach the
    // farther edges of both, bottom 20 and right 30.
    NQPRect a{0, 0, 4, 4}, b{10, 10, 20, 30};
    NQP_InvalWindowRect(window, &a);
    NQP_InvalWindowRect(window, &b);
    auto ev = Drain();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].what, kNQPUpdateEvt);
    // The message holds a window's number and not a pointer, so it is looked up.
    EXPECT_EQ(NQP_WindowFromID(ev[0].message), window);
    EXPECT_EQ(ev[0].rect.bottom, 20);
    EXPECT_EQ(ev[0].rect.right, 30);
}

// Draw content comes when the window system exposes the window, once, and
// never from an invalidation (that is an update).
TEST(PlatformExpose, DrawContentArrivesWhenTheWindowIsExposed)
{
    NQPWindow* w = NQP_NewWindow(80, 90, 64, 48, 16, kNQPWindowHasCloseBox);
    ASSERT_NE(w, nullptr);
    // Exposure comes from the window system at a moment the test cannot fix, so several passes are
    // made with a tick between them, and draw content events are counted over the whole stretch.
    auto drawContents = [w](int passes) {
        int n = 0;
        for (int i = 0; i < passes; ++i) {
            NQP_Pump();
            NQPEvent e;
            while (NQP_NextEvent(&e))
                if (e.eventClass == kNQPClassWindow && e.kind == kNQPWindowDrawContent) {
                    EXPECT_EQ(e.window, w);
                    EXPECT_EQ(NQP_WindowFromID(e.message), w);
                    ++n;
                }
            NQP_WaitNextTick();
        }
        return n;
    };
    EXPECT_EQ(drawContents(3), 0) << "hidden: not exposed";
    NQP_ShowWindow(w);
    // Ten passes leave room for a late exposure and would also catch a second one.
    EXPECT_EQ(drawContents(10), 1);
    NQP_InvalWindowRect(w, nullptr);
    NQP_FlushWindow(w, nullptr);
    EXPECT_EQ(drawContents(5), 0) << "repainting an exposed window is no new exposure";
    NQP_HideWindow(w);
    // These passes let the hiding take effect before the window is shown again; their count is not
    // needed.
    drawContents(3);
    NQP_ShowWindow(w);
    EXPECT_EQ(drawContents(10), 1) << "shown again";
    NQP_DisposeWindow(w);
}

TEST_F(PlatformWindow, DisposingAWindowDropsItsQueuedEvents)
{
    Key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    // The key event has not been drained yet, so it is the disposal that must remove it from the
    // queue.
    NQP_DisposeWindow(window);
    // TearDown would otherwise dispose of the same window a second time.
    window = nullptr;
    EXPECT_TRUE(Drain().empty());
}

TEST_F(PlatformWindow, APressEndsWithItsWindowAndTheNextPressIsTaken)
{
    // A second window takes the press and goes away, while the fixture's own stays to receive the
    // next one.
    NQPWindow* other = NQP_NewWindow(200, 60, 64, 48, 16, kNQPWindowHasMenuBar);
    NQP_ShowWindow(other);
    Drain();
    QWidget* w = NQP_WindowContentWidget(other);
    // Mouse aims only at the fixture's window, so this press is built here.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    EXPECT_TRUE(NQP_Button());
    // Its release reaches no window of ours.
    NQP_DisposeWindow(other);
    // The disposal must end the press itself; a button still counted as down would get in the way
    // of the next press.
    EXPECT_FALSE(NQP_Button());
    Drain();
    Mouse(QEvent::MouseButtonPress, Qt::LeftButton, {3, 4});
    auto ev = Drain();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].what, kNQPMouseDownEvt);
    Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, {3, 4});
}

TEST(PlatformDispatcher, NewestFirstThenControlWindowApplication)
{
    // Static because the handlers below cannot capture; it is cleared at once in case the test is
    // run again.
    static std::vector<int> order;
    order.clear();
    NQPWindow* w = NQP_NewWindow(0, 0, 8, 8, 32, 0);
    // The control's parent is the window's target, so an unhandled event goes on from control to
    // window and then to the application.
    NQPTarget* control = NQP_NewTarget(NQP_GetWindowTarget(w));
    // The number travels in the handler's data pointer and is cast back when the handler runs, so
    // two functions serve for all the entries.
    auto rec = [](int n) { return reinterpret_cast<void*>(intptr_t(n)); };
    NQPEventHandlerProc pass = [](NQPTarget*, const NQPEvent*, void* d) -> int32_t {
        order.push_back(int(reinterpret_cast<intptr_t>(d)));
        return kNQPEventNotHandled;
    };
    NQPEventHandlerProc take = [](NQPTarget*, const NQPEvent*, void* d) -> int32_t {
        order.push_back(int(reinterpret_cast<intptr_t>(d)));
        return 0;
    };
    // Installed first and yet run last: the order of installing counts only within one target.
    NQPHandler* app =
        NQP_InstallEventHandler(NQP_ApplicationTarget(), kNQPClassKeyboard, kNQPRawKeyDown, take, rec(4));
    NQP_InstallEventHandler(NQP_GetWindowTarget(w), kNQPClassKeyboard, kNQPRawKeyDown, pass, rec(3));
    NQP_InstallEventHandler(control, kNQPClassKeyboard, kNQPRawKeyDown, pass, rec(1));
    NQPHandler* newest = NQP_InstallEventHandler(control, kNQPClassKeyboard, kNQPRawKeyDown, pass, rec(0));
    // It listens for another kind of event, so 9 must not turn up in the order.
    NQP_InstallEventHandler(control, kNQPClassKeyboard, kNQPRawKeyUp, take, rec(9));
    NQPEvent e{};
    e.eventClass = kNQPClassKeyboard;
    e.kind = kNQPRawKeyDown;
    EXPECT_EQ(NQP_SendEvent(control, &e), 0);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 3, 4}));

    // A consuming handler stops the chain; a removed one no longer runs.
    order.clear();
    NQP_RemoveEventHandler(newest);
    // Now the newest on the control, it returns 0, so handlers 1, 3 and 4 are not reached.
    NQP_InstallEventHandler(control, kNQPClassKeyboard, kNQPRawKeyDown, take, rec(2));
    EXPECT_EQ(NQP_SendEvent(control, &e), 0);
    EXPECT_EQ(order, (std::vector<int>{2}));

    // Nobody consumes: the standard handler runs and the result says so.
    order.clear();
    NQP_RemoveEventHandler(app);
    NQP_DisposeTarget(control);
    static int standard = 0;
    NQP_SetStandardHandler(
        NQP_ApplicationTarget(),
        [](NQPTarget*, const NQPEvent*, void*) -> int32_t { return ++standard, kNQPEventNotHandled; },
        nullptr);
    // With the control gone, the dispatcher finds the target from the event's window. Handler 3
    // passes the event on, the application's own handler has been removed, and so the standard one
    // runs.
    e.window = w;
    EXPECT_EQ(NQP_DispatchEvent(&e), kNQPEventNotHandled);
    EXPECT_EQ(order, (std::vector<int>{3}));
    EXPECT_EQ(standard, 1);
    // The application's target outlives this test, so the handler is taken off again.
    NQP_SetStandardHandler(NQP_ApplicationTarget(), nullptr, nullptr);
    NQP_DisposeWindow(w);
}

TEST(PlatformDispatcher, AHandlerMayRemoveItselfWhileRunning)
{
    // The handler needs its own handle to remove itself and cannot capture it, hence the static.
    static NQPHandler* self = nullptr;
    static int runs = 0;
    runs = 0;
    NQPTarget* t = NQP_NewTarget(nullptr);
    self = NQP_InstallEventHandler(
        t, kNQPClassMouse, kNQPMouseDown,
        [](NQPTarget*, const NQPEvent*, void*) -> int32_t {
            ++runs;
            NQP_RemoveEventHandler(self);
            return kNQPEventNotHandled;
        },
        nullptr);
    NQPEvent e{};
    e.eventClass = kNQPClassMouse;
    e.kind = kNQPMouseDown;
    NQP_SendEvent(t, &e);
    // The first send runs the handler, which removes itself during the call; the second must find
    // nothing, leaving one run.
    NQP_SendEvent(t, &e);
    EXPECT_EQ(runs, 1);
    NQP_DisposeTarget(t);
}

TEST(PlatformMenus, InsertingInterpretsMetacharactersSettingDoesNot)
{
    const unsigned char title[] = {'F', 'i', 'l', 'e'};
    NQPMenu* m = NQP_NewMenu(129, title, 4);
    // The current item count as position puts the new item last.
    auto insert = [&](const char* s) {
        NQP_InsertMenuItemText(m, reinterpret_cast<const unsigned char*>(s), int(std::strlen(s)),
                               NQP_CountMenuItems(m));
    };
    // The slash and the character after it become the command key, which leaves "Open" with 4
    // characters; in the same way "A/B" keeps only "A". The parenthesis disables "Revert", and a
    // lone hyphen makes a separator.
    insert("Open/O");
    insert("(Revert");
    insert("-");
    insert("A/B");
    ASSERT_EQ(NQP_CountMenuItems(m), 4);
    unsigned char text[256];
    EXPECT_EQ(NQP_GetMenuItemText(m, 1, text), 4);
    EXPECT_EQ(std::memcmp(text, "Open", 4), 0);
    EXPECT_EQ(NQP_GetItemCmd(m, 1), 'O');
    EXPECT_FALSE(NQP_IsMenuItemEnabled(m, 2));
    EXPECT_TRUE(NQP_IsMenuItemSeparator(m, 3));
    EXPECT_EQ(NQP_GetMenuItemText(m, 4, text), 1);
    // Set this way, the text keeps all four characters, slash and parenthesis included, and the
    // item stays enabled.
    NQP_SetMenuItemText(m, 4, reinterpret_cast<const unsigned char*>("(x/y"), 4);
    EXPECT_EQ(NQP_GetMenuItemText(m, 4, text), 4);
    EXPECT_TRUE(NQP_IsMenuItemEnabled(m, 4));
    // There is no item 5, and -1 tells that apart from an empty text of length 0.
    EXPECT_EQ(NQP_GetMenuItemText(m, 5, text), -1);

    NQP_InsertMenu(m, 0);
    // The menu's number is in the upper half and the item in the lower: 129 * 65536 + 1 = 8454145.
    // The small o matches the command key O, and without Command or with the item disabled the
    // result is 0.
    EXPECT_EQ(NQP_MenuKey('o', kNQPCmdKey), (129u << 16) | 1);
    EXPECT_EQ(NQP_MenuKey('o', 0), 0u);
    NQP_EnableMenuItem(m, 1, false);
    EXPECT_EQ(NQP_MenuKey('o', kNQPCmdKey), 0u);
    NQP_DeleteMenu(129);
    NQP_DisposeMenu(m);
}

TEST(PlatformMenus, MenuBarShowsTheModelAndClicksAreChoicesNotEvents)
{
    // A menu with this one-byte title is expected to appear under the application's name.
    const unsigned char apple[] = {0x14};
    NQPMenu* a = NQP_NewMenu(128, apple, 1);
    // The last character is a single byte, so the length is 10 + 1 = 11.
    NQP_InsertMenuItemText(a, reinterpret_cast<const unsigned char*>("About Tarn\xC9"), 11, 0);
    NQP_InsertMenu(a, 0);
    NQPMenu* m = NQP_NewMenu(130, reinterpret_cast<const unsigned char*>("Edit"), 4);
    NQP_InsertMenuItemText(m, reinterpret_cast<const unsigned char*>("Cut & Paste"), 11, 0);
    NQP_InsertMenu(m, 0);
    NQP_SetApplicationName("Tarn Level Editor");
    NQPWindow* w = NQP_NewWindow(0, 0, 8, 8, 16, kNQPWindowHasMenuBar);
    QMenuBar* bar = NQP_WindowMenuBar(w);
    ASSERT_NE(bar, nullptr);
    QList<QAction*> menus = bar->actions();
    ASSERT_EQ(menus.size(), 2);
    // A title's mnemonic mark is no part of its text.
    EXPECT_EQ(QString(menus[0]->text()).remove(QLatin1Char('&')), "Tarn Level Editor");
    EXPECT_EQ(QString(menus[1]->text()).remove(QLatin1Char('&')), "Edit");
    QList<QAction*> edit = menus[1]->menu()->actions();
    ASSERT_EQ(edit.size(), 1);
    // Qt reads a single ampersand as a mnemonic mark, so it has to be doubled to be shown.
    EXPECT_EQ(edit[0]->text(), "Cut && Paste");
    // Triggering the action stands in for a user's click, without opening the menu.
    edit[0]->trigger();
    QList<QAction*> app = menus[0]->menu()->actions();
    // The model holds one item; the separator and Quit are added when the menu is shown.
    ASSERT_EQ(app.size(), 3); // About, separator, Quit
    EXPECT_TRUE(app[2]->text().startsWith("Quit"));
    int16_t id = 0, item = 0;
    EXPECT_TRUE(NQP_TakeMenuChoice(&id, &item));
    EXPECT_EQ(id, 130);
    EXPECT_EQ(item, 1);
    // Taking a choice uses it up, so the second call finds none.
    EXPECT_FALSE(NQP_TakeMenuChoice(&id, &item));
    NQP_Pump();
    NQPEvent e;
    while (NQP_NextEvent(&e))
        EXPECT_NE(e.what, kNQPMouseDownEvt);

    // Quit is not a menu choice: it posts the quit Apple event.
    app[2]->trigger();
    // The earlier choice was already taken, so a true here could only come from Quit.
    EXPECT_FALSE(NQP_TakeMenuChoice(&id, &item));
    ASSERT_TRUE(NQP_NextEvent(&e));
    EXPECT_EQ(e.what, kNQPHighLevelEvt);
    EXPECT_EQ(e.aeID, NQPCode("quit"));
    EXPECT_EQ(NQP_AEProcessQueued(e.aeRef), kNQPAEEventNotHandled);
    NQP_DisposeWindow(w);
    // The bar is cleared before the menus are disposed of, so it does not keep hold of them.
    NQP_ClearMenuBar();
    NQP_DisposeMenu(a);
    NQP_DisposeMenu(m);
}

TEST(PlatformQuit, SignalsPostTheQuitEvent)
{
    // This must come before the signal is raised, as the default action of SIGTERM would end the
    // test process.
    NQP_InstallQuitSources();
    std::raise(SIGTERM);
    // The signal turns into a queued event by way of the pump.
    NQP_Pump();
    NQPEvent e;
    ASSERT_TRUE(NQP_NextEvent(&e));
    EXPECT_EQ(e.what, kNQPHighLevelEvt);
    EXPECT_EQ(e.aeClass, NQPCode("aevt"));
    EXPECT_EQ(e.aeID, NQPCode("quit"));
    NQP_AEProcessQueued(e.aeRef);
}

// Counted in ticks, not in time: a loaded machine may wake any one wait late,
// so of many waits one must end within the next tick. A wait aimed at a later
// tick, or a sleep of two ticks, never does; none without an event to
// take may end before it.
TEST(PlatformTime, TicksFollowTheClockAndTheWaitEndsAtTheNextTick)
{
    // The tick is read between two clock readings, so it must lie between theirs at 60 ticks a
    // second: 1000000 microseconds make 60 ticks.
    const uint64_t u0 = NQP_Microseconds();
    const uint32_t t = NQP_TickCount();
    const uint64_t u1 = NQP_Microseconds();
    EXPECT_GE(t, uint32_t(u0 * 60 / 1000000));
    EXPECT_LE(t, uint32_t(u1 * 60 / 1000000));

    int waits = 0;
    bool endedInTheNextTick = false;
    for (; waits < 100 && !endedInTheNextTick; ++waits) {
        // The queue is emptied before a wait because an event ready to be taken may end it early.
        NQP_Pump();
        NQPEvent e;
        while (NQP_NextEvent(&e)) {
        }
        const uint32_t t0 = NQP_TickCount();
        NQP_WaitNextTick();
        const uint32_t t1 = NQP_TickCount();
        // Only an event (a window's, left by a case before) ends it sooner.
        if (t1 == t0 && NQP_EventAvail()) continue;
        ASSERT_GE(t1, t0 + 1) << "the wait ended before the next tick";
        // With t0 at 500, a wake at 501 ends the loop, a wake at 502 is only late and leads to
        // another try, and one still at 500 with no event waiting has already failed above.
        endedInTheNextTick = t1 == t0 + 1;
    }
    EXPECT_TRUE(endedInTheNextTick) << "none of " << waits << " waits ended within the next tick";
}

// The toolkit answers each activation the engine asks for at a later pump,
// however late that is: an answer to a request that a later one overtook
// activates nothing, so no window hears a second activation.
TEST(PlatformActivation, AnAnswerToAnOvertakenRequestChangesNothing)
{
    static std::vector<NQPWindow*> heard;
    heard.clear();
    NQPWindow* a = NQP_NewWindow(20, 40, 64, 48, 16, kNQPWindowHasMenuBar);
    NQPWindow* b = NQP_NewWindow(120, 40, 64, 48, 16, kNQPWindowHasMenuBar);
    // It notes the window and returns not handled, so the activation goes on to whatever else
    // listens.
    NQPEventHandlerProc note = [](NQPTarget*, const NQPEvent* e, void*) -> int32_t {
        heard.push_back(e->window);
        return kNQPEventNotHandled;
    };
    for (NQPWindow* w : {a, b}) {
        NQP_ShowWindow(w);
        NQP_InstallEventHandler(NQP_GetWindowTarget(w), kNQPClassWindow, kNQPWindowActivated, note, nullptr);
    }
    // Both windows start from a known state with b selected, and what was heard until then is
    // dropped.
    NQP_SelectWindow(b);
    NQP_Pump();
    heard.clear();

    // The toolkit's answers, as they reach the windows.
    struct Answers : QObject
    {
        QWidget* last = nullptr;
        bool lastAnswered = false;
        // Installed on the application, the filter sees the events of every object in this thread;
        // returning false lets them through unchanged.
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (e->type() == QEvent::WindowActivate && o == last) lastAnswered = true;
            return false;
        }
    } answers;
    // The toolkit activates top-level windows, so the filter watches the one around b's content.
    answers.last = NQP_WindowContentWidget(b)->window();
    qApp->installEventFilter(&answers);

    // The request for b overtakes the one for a. Both activations are heard at once, before any
    // pump.
    NQP_SelectWindow(a);
    NQP_SelectWindow(b);
    EXPECT_EQ(heard, (std::vector<NQPWindow*>{a, b}));
    // A program busy for longer than the half second the answers are awaited
    // (a loaded machine only makes it longer): the next pump comes long
    // after the requests. Then pumps until the last request's answer has
    // come, and every earlier one with it; only a minute without it is a hang.
    usleep(800 * 1000);
    // From here on, anything heard can only come from the late answers.
    heard.clear();
    // 3600 ticks are one minute at 60 a second; normally the loop ends as soon as the answer is
    // seen.
    for (const uint32_t until = NQP_TickCount() + 3600; !answers.lastAnswered && NQP_TickCount() < until;)
        NQP_Pump();
    qApp->removeEventFilter(&answers);
    EXPECT_TRUE(answers.lastAnswered) << "the toolkit never answered the activation";
    EXPECT_EQ(NQP_ActiveWindow(), b);
    EXPECT_TRUE(heard.empty()) << heard.size() << " activations heard from the toolkit's late answers";
    NQPEvent e;
    while (NQP_NextEvent(&e)) {
    }
    NQP_DisposeWindow(a);
    NQP_DisposeWindow(b);
}

} // namespace

namespace {
TEST(PlatformKeys, BothShiftKeysHoldShiftUntilTheLastIsReleased)
{
    NQPWindow* w = NQP_NewWindow(0, 0, 8, 8, 16, 0);
    NQP_ShowWindow(w);
    QWidget* content = NQP_WindowContentWidget(w);
    // Both keys have the same Qt key, so only the scan code, 50 or 62, tells them apart.
    auto key = [&](QEvent::Type type, quint32 scan, Qt::KeyboardModifiers mods) {
        QKeyEvent ev(type, Qt::Key_Shift, mods, scan, 0, 0);
        QApplication::sendEvent(content, &ev);
    };
    key(QEvent::KeyPress, 50, Qt::ShiftModifier);
    key(QEvent::KeyPress, 62, Qt::ShiftModifier);
    // The modifiers still include Shift, as the other key is down.
    key(QEvent::KeyRelease, 50, Qt::ShiftModifier);
    EXPECT_EQ(NQP_CurrentModifiers() & kNQPShiftKey, kNQPShiftKey);
    uint8_t map[16];
    NQP_GetKeys(map);
    // The two keys share the bit of key code 56, which must stay set while either is held.
    EXPECT_TRUE(map[56 >> 3] & (1 << (56 & 7)));
    key(QEvent::KeyRelease, 62, Qt::NoModifier);
    EXPECT_EQ(NQP_CurrentModifiers() & kNQPShiftKey, 0);
    EXPECT_FALSE(NQP_AnyKeyDown());
    NQP_DisposeWindow(w);
    // The queue is emptied so that no later test finds these events.
    NQP_Pump();
    NQPEvent e;
    while (NQP_NextEvent(&e)) {
    }
}
} // namespace

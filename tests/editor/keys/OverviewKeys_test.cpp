// The Overview worked by keys through the X server: shown by View > Overview
// it holds the keyboard, its arrows move the level window's view (Shift a
// room at a time) with its frame following, and Escape gives the keyboard
// back to the level window with the Overview left open. A reader hears it
// named for its level. Its arrows take the level window's cell cursor with
// the view, and it closes with its level window or by its own Ctrl+W.
#include <QAccessible>
#include <QWidget>

#include "KeysKit.h"
#include "LevelOverview.h"
#include "LevelView.h"
#include "NQ_MacRoman.h"
#include "NQP_Window.h"

using namespace editortest;

namespace {

NQPWindow* OverviewOnScreen()
{
    for (NQPWindow* w = NQP_FrontWindow(); w; w = NQP_NextWindow(w))
        if (IsOverviewWindow(EngineWindow(w))) return w;
    return nullptr;
}

Point ViewOrigin()
{
    SInt16 x = 0, y = 0;
    levelEDIT->level->GetXY(&x, &y);
    return Point{y, x};
}

// The column of the frame's left edge and the row of its top on the
// Overview's picture: its first pixel of the frame's colour, row by row.
Point FrameCorner(NQPWindow* overview)
{
    const NQPPixMap& map = NQP_GetWindowPort(overview)->pixMap;
    for (int v = 0; v < map.bounds.bottom - map.bounds.top; ++v)
        for (int h = 0; h < map.bounds.right - map.bounds.left; ++h) {
            const UInt16 p = reinterpret_cast<const UInt16*>(static_cast<const UInt8*>(map.baseAddr) +
                                                             v * (map.rowBytes & 0x7FFF))[h];
            if ((p & 0x7FFF) == 0x7FE0) return Point{SInt16(v), SInt16(h)};
        }
    return Point{-1, -1};
}

// View > Overview chosen by keys in a level window: the Overview shown and
// holding the keyboard, else null.
NQPWindow* ShowOverviewByKeys(NQPWindow* level)
{
    if (!Type(MenuKeys(level, "View", "Overview"), Qt::Key_Return).empty()) return nullptr;
    PassesUntilQuiet();
    NQPWindow* overview = OverviewOnScreen();
    if (!overview) return nullptr;
    WaitUntilMapped(overview);
    return HoldsKeyboard(overview) ? overview : nullptr;
}

} // namespace

TEST_F(Keys, TheOverviewsArrowsMoveTheViewAndEscapeGivesTheKeyboardBack)
{
    ASSERT_TRUE(WriteGardenPathCopy("Wide Path", 120, 80));
    NQPWindow* level = OpenLevel("Wide Path");
    ASSERT_NE(level, nullptr);
    const SInt32 pw = levelEDIT->level->pieceWidth, ph = levelEDIT->level->pieceHeight;
    levelEDIT->level->SetXY(SInt16(30 * pw), SInt16(30 * ph));
    ASSERT_EQ(Type(MenuKeys(level, "View", "Overview"), Qt::Key_Return), "");
    PassesUntilQuiet();
    Settle();
    NQPWindow* overview = OverviewOnScreen();
    ASSERT_NE(overview, nullptr) << "View > Overview by keys showed no Overview";
    WaitUntilMapped(overview);
    ASSERT_TRUE(HoldsKeyboard(overview)) << "the Overview does not take the keyboard as it shows";

    // Heard as a picture named for its level, not as an unnamed filler.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(NQP_WindowContentWidget(overview));
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::Canvas);
    EXPECT_EQ(face->text(QAccessible::Name).toStdString(), "Overview of Wide Path");
    QAccessibleInterface* frame =
        QAccessible::queryAccessibleInterface(NQP_WindowContentWidget(overview)->window());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->text(QAccessible::Name).toStdString(), "Overview of Wide Path");

    // A pixel of this Overview is a cell: an arrow moves the view a cell, Shift a room.
    struct Case
    {
        const char* keys;
        int last;
        SInt32 columns, rows; // the view's move in cells
    } cases[] = {
        {"Right", Qt::Key_Right, 1, 0},
        {"Down Down", Qt::Key_Down, 0, 2},
        {"shift+Left", Qt::Key_Left, -20, 0},
        {"shift+Down", Qt::Key_Down, 0, 14},
        {"Up shift+Right", Qt::Key_Right, 20, -1},
    };
    const SInt8 brushW = levelEDIT->buffW, brushH = levelEDIT->buffH;
    for (const Case& c : cases) {
        const Point before = ViewOrigin(), frameBefore = FrameCorner(overview);
        ASSERT_GE(frameBefore.h, 0) << "no frame on the Overview";
        ASSERT_EQ(Type(c.keys, c.last), "");
        PassesUntilQuiet();
        const Point after = ViewOrigin(), frameAfter = FrameCorner(overview);
        EXPECT_EQ(after.h - before.h, c.columns * pw) << c.keys;
        EXPECT_EQ(after.v - before.v, c.rows * ph) << c.keys;
        EXPECT_EQ(frameAfter.h - frameBefore.h, c.columns) << c.keys << ": the frame";
        EXPECT_EQ(frameAfter.v - frameBefore.v, c.rows) << c.keys << ": the frame";
        EXPECT_TRUE(levelEDIT->buffW == brushW && levelEDIT->buffH == brushH)
            << c.keys << " reached the level window and resized its brush";
    }

    ASSERT_EQ(Type("Escape", Qt::Key_Escape), "");
    PassesUntilQuiet();
    EXPECT_TRUE(OverviewShown()) << "Escape closed the Overview";
    ASSERT_TRUE(HoldsKeyboard(level)) << "Escape did not give the keyboard back to the level";
    ASSERT_EQ(Type("k", Qt::Key_K), "");
    PassesUntilQuiet();
    EXPECT_TRUE(levelEDIT->keyboardMode) << "K typed after Escape did not reach the level";
    levelEDIT->keyboardMode = false;
    CloseOverview();
}

// On a level 900 cells wide a pixel of this screen's Overview stands for 3 x 3
// cells: an arrow moves the view 3 cells (96 level pixels) and the frame a
// pixel, Shift a room; the cell cursor goes with the view, so that the first
// arrow typed in the level after Escape moves it a cell from there and the
// view stays.
TEST_F(Keys, TheOverviewsArrowsMoveTheViewAndTheCursorByWhatAPixelOfItStandsFor)
{
    ASSERT_TRUE(WriteGardenPathCopy("Long Path", 900, 28));
    NQPWindow* level = OpenLevel("Long Path");
    ASSERT_NE(level, nullptr);
    levelEDIT->level->SetXY(960, 0);
    ASSERT_EQ(Type("k", Qt::Key_K), "");
    PassesUntilQuiet();
    // K puts the cursor at the view's centre: 960 / 32 + 10 across, 7 down.
    ASSERT_TRUE(levelEDIT->keyboardMode);
    ASSERT_EQ(levelEDIT->cursorColumn, 40);
    ASSERT_EQ(levelEDIT->cursorRow, 7);
    NQPWindow* overview = ShowOverviewByKeys(level);
    ASSERT_NE(overview, nullptr) << "View > Overview by keys showed no Overview holding the keyboard";
    const NQPRect bounds = NQP_GetWindowPortBounds(overview);
    ASSERT_EQ(bounds.right - bounds.left, 300) << "a pixel of the Overview is not 3 cells";

    struct Case
    {
        const char* keys;
        int last;
        SInt16 x, y;           // the view's origin after the keys, in level pixels
        SInt16 frameH, frameV; // the frame's corner on the Overview
        SInt32 column, row;    // the cursor's cell
    } cases[] = {
        {"Right", Qt::Key_Right, 1056, 0, 11, 0, 43, 7},
        {"Down", Qt::Key_Down, 1056, 96, 11, 1, 43, 10},
        {"shift+Right", Qt::Key_Right, 1696, 96, 17, 1, 63, 10},
        {"Left Left", Qt::Key_Left, 1504, 96, 15, 1, 57, 10},
        // The view stops at the level's bottom edge (28 rows, 14 shown): 448.
        {"Down Down Down Down Down", Qt::Key_Down, 1504, 448, 15, 4, 57, 21},
        {"shift+Up", Qt::Key_Up, 1504, 0, 15, 0, 57, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        ASSERT_EQ(Type(c.keys, c.last), "");
        PassesUntilQuiet();
        const Point view = ViewOrigin(), frame = FrameCorner(overview);
        EXPECT_EQ(view.h, c.x);
        EXPECT_EQ(view.v, c.y);
        EXPECT_EQ(frame.h, c.frameH) << "the frame";
        EXPECT_EQ(frame.v, c.frameV) << "the frame";
        EXPECT_EQ(levelEDIT->cursorColumn, c.column) << "the cursor";
        EXPECT_EQ(levelEDIT->cursorRow, c.row) << "the cursor";
    }

    // In the level the cursor moves on from where the view took it.
    ASSERT_EQ(Type("Escape", Qt::Key_Escape), "");
    PassesUntilQuiet();
    ASSERT_TRUE(HoldsKeyboard(level));
    ASSERT_EQ(Type("Right", Qt::Key_Right), "");
    PassesUntilQuiet();
    EXPECT_EQ(levelEDIT->cursorColumn, 58);
    EXPECT_EQ(levelEDIT->cursorRow, 7);
    EXPECT_EQ(ViewOrigin().h, 1504) << "the first arrow in the level took the view back";
    EXPECT_EQ(ViewOrigin().v, 0);
    levelEDIT->keyboardMode = false;
    CloseOverview();
}

// The Overview goes with its level window: Ctrl+W on the window shown shows
// the next level window's Overview, and on the last one closes it; Ctrl+W
// typed in the Overview closes it and gives the keyboard back to the level.
TEST_F(Keys, TheOverviewClosesWithItsLevelWindowAndByItsOwnCtrlW)
{
    ASSERT_TRUE(WriteGardenPathCopy("Wide Path", 120, 80));
    ASSERT_NE(OpenLevelWindow("Garden Path"), nullptr);
    WindowRef wideWindow = OpenLevelWindow("Wide Path");
    ASSERT_NE(wideWindow, nullptr);
    NQPWindow* wide = PlatformWindow(wideWindow);
    Settle();
    WaitUntilMapped(wide);
    ActivateByWindowManager(wideWindow);
    ASSERT_TRUE(HoldsKeyboard(wide));
    // The window manager's activation reaches the program in its own time.
    ASSERT_TRUE(WaitFor([wideWindow] {
        Passes(1);
        return levelEDIT && levelEDIT->window == wideWindow;
    })) << "the level window brought to the front is not the one the editor works in";
    PassesUntilQuiet();
    ASSERT_EQ(PStrToUTF8(levelEDIT->level->name), "Wide Path");
    NQPWindow* overview = ShowOverviewByKeys(wide);
    ASSERT_NE(overview, nullptr) << "View > Overview by keys showed no Overview holding the keyboard";
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(NQP_WindowContentWidget(overview));
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->text(QAccessible::Name).toStdString(), "Overview of Wide Path");
    ASSERT_EQ(Type("Escape", Qt::Key_Escape), "");
    PassesUntilQuiet();
    ASSERT_TRUE(HoldsKeyboard(wide));

    ASSERT_EQ(Type("ctrl+w", Qt::Key_Control), "");
    PassesUntilQuiet();
    ASSERT_NE(levelEDIT, nullptr);
    NQPWindow* garden = PlatformWindow(levelEDIT->window);
    EXPECT_TRUE(HoldsKeyboard(garden)) << "the Overview took the keyboard as the level window closed";
    EXPECT_TRUE(OverviewShown());
    EXPECT_TRUE(WaitFor([&] {
        Passes(1);
        return face->text(QAccessible::Name).toStdString() == "Overview of Garden Path";
    })) << "the Overview is heard as \""
        << face->text(QAccessible::Name).toStdString() << "\"";

    ASSERT_EQ(Type("ctrl+w", Qt::Key_Control), "");
    PassesUntilQuiet();
    EXPECT_EQ(levelEDIT, nullptr);
    EXPECT_FALSE(OverviewShown()) << "the Overview outlived the last level window";
    EXPECT_FALSE(NQP_WindowContentWidget(overview)->isVisible()) << "a reader still finds the Overview";

    // Shown again, Ctrl+W typed in it closes it; the level window stays.
    NQPWindow* level = OpenLevel("Garden Path");
    ASSERT_NE(level, nullptr);
    ASSERT_EQ(ShowOverviewByKeys(level), overview);
    ASSERT_EQ(Type("ctrl+w", Qt::Key_Control), "");
    PassesUntilQuiet();
    EXPECT_FALSE(OverviewShown()) << "Ctrl+W in the Overview";
    ASSERT_NE(levelEDIT, nullptr) << "Ctrl+W in the Overview closed the level window";
    EXPECT_TRUE(HoldsKeyboard(level));
}

// The Overview worked by keys through the X server: shown by View > Overview
// it holds the keyboard, its arrows move the level window's view (Shift a
// room at a time) with its frame following, and Escape gives the keyboard
// back to the level window with the Overview left open. A reader hears it
// named for its level.
#include <QAccessible>
#include <QWidget>

#include "KeysKit.h"
#include "LevelOverview.h"
#include "LevelView.h"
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

// Level windows as a designer meets them: closing with and without the save
// question, the palette window, saving every changed level, quitting.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "LaunchScreen.h"
#include "Commands.h"
#include "LevelCommands.h"
#include "Menus.h"
#include "NQP_Menus.h"
#include "Preferences.h"
#include <QWidget>

#include <QMouseEvent>

#include "LevelCommands.h"
#include "NQP_Alert.h"
#include "NQP_App.h"
#include "NQP_Testing.h"
#include "editor/LevelWindowKit.h"
#include "LevelFiles.h"
#include "MenuIDs.h"

namespace {
using namespace editortest;
namespace fs = std::filesystem;

class LevelWindows : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        NQP_ResponderClear();
        // In front, whatever the test before left: a window behind takes no events.
        NQP_TestSetApplicationActive(true);
        saved[0] = ReadFile(LevelPath("Garden Path"));
        saved[1] = ReadFile(LevelPath("Garden Shed"));
        // The events of the windows the case before closed are taken first.
        PassesUntilQuiet();
    }
    void TearDown() override
    {
        CloseAllLevelWindows();
        WriteFile(LevelPath("Garden Path"), saved[0]);
        WriteFile(LevelPath("Garden Shed"), saved[1]);
    }
    static LevelEditor& Editor(WindowRef w) { return RecordOfWindow(w)->windEditor; }
    static fs::file_time_type Stamp(const std::string& level)
    {
        return fs::last_write_time(LevelPath(level));
    }
    std::string saved[2];
};

TEST_F(LevelWindows, ClosingTheOnlyChangedWindowWithDontSaveClosesItUnsaved)
{
    WindowRef w = OpenLevelWindow("Garden Path");
    ASSERT_NE(w, nullptr);
    OpenPieceSetWindow();
    ASSERT_NE(psetWIND, nullptr);
    Editor(w).LevelChanged();
    const auto before = Stamp("Garden Path");
    const int shown = LaunchWindow::shownCount;
    NQP_ResponderQueue(PressCommand(FourCC("dont")));

    EXPECT_EQ(CloseLevelWindow(w), 1);
    EXPECT_EQ(DialogsSaying("Save changes to level \"Garden Path\" in file \"Sample Adventure?\""), 1);
    EXPECT_EQ(Stamp("Garden Path"), before) << "not saved";
    EXPECT_EQ(LaunchWindow::shownCount, shown + 1) << "the launch palette again";
    EXPECT_EQ(psetWIND, nullptr);
    EXPECT_EQ(levelEDIT, nullptr);
    EXPECT_EQ(CountLevelWindows(), 0);
}

// Another window that keeps its own record in its reference constant (as the
// sky-map editor keeps its drag record) is never taken for a level window.
TEST_F(LevelWindows, WalksOverTheWindowsTakeOnlyLevelWindows)
{
    WindowRef w = OpenLevelWindow("Garden Path");
    ASSERT_NE(w, nullptr);
    UInt32 dragRecord[4] = {7, 7, 7, 7};
    NQPWindow* other = NQP_NewWindow(80, 80, 64, 64, 16, 0);
    ASSERT_NE(other, nullptr);
    NQP_SetWindowRefCon(other, dragRecord);
    NQP_ShowWindow(other);
    NQP_SelectWindow(other);
    ASSERT_EQ(NQP_ActiveWindow(), other);

    EXPECT_FALSE(IsLevelWindow(EngineWindow(other)));
    ASSERT_EQ(CountLevelWindows(), 1);
    // The Level menu marks the open level, and choosing it opens no second window.
    BuildLevelMenu();
    MenuRef menu = GetMenuHandle(132);
    const SInt16 item = FindMenuItemByText(menu, PStr("Garden Path"), firstLevelITEM);
    ASSERT_GT(item, 0);
    EXPECT_TRUE(NQP_IsMenuItemChecked(menu, item));
    Menu_OpenLevel(item);
    EXPECT_EQ(CountLevelWindows(), 1);
    UpdateLevelWindows();
    SaveRecentWindows();
    ASSERT_EQ(PREFS.recentWindow.Size(), 1u);
    EXPECT_EQ(std::string(Str(PREFS.recentWindow[0])), "Garden Path");
    NQP_DisposeWindow(other);
}

TEST_F(LevelWindows, AChangedWindowBehindComesForwardForTheQuestion)
{
    WindowRef back = OpenLevelWindow("Garden Path");
    WindowRef front = OpenLevelWindow("Garden Shed");
    ASSERT_TRUE(back && front);
    ASSERT_EQ(levelEDIT, &Editor(front));
    Editor(back).LevelChanged();
    NQP_ResponderQueue(PressCommand(FourCC("not!")));

    EXPECT_EQ(CloseLevelWindow(back), 0) << "Cancel keeps it";
    EXPECT_EQ(NQP_ActiveWindow(), PlatformWindow(back));
    EXPECT_EQ(levelEDIT, &Editor(back));
    EXPECT_EQ(CountLevelWindows(), 2);
}

TEST_F(LevelWindows, ClosingAnUnchangedWindowBehindLeavesTheFrontOneCurrent)
{
    WindowRef back = OpenLevelWindow("Garden Path");
    WindowRef front = OpenLevelWindow("Garden Shed");
    ASSERT_TRUE(back && front);
    const int enabled = levelMenuCALLS.enabled;

    EXPECT_EQ(CloseLevelWindow(back), 1);
    EXPECT_EQ(levelEDIT, &Editor(front));
    EXPECT_GT(levelMenuCALLS.enabled, enabled) << "the level menus are on again for the front window";
    EXPECT_EQ(NQP_ActiveWindow(), PlatformWindow(front));
}

TEST_F(LevelWindows, ClosingTheCurrentWindowWithThePreviewNextLeavesNoEditor)
{
    NQPWindow* preview = NQP_NewWindow(100, 100, 320, 240, 16, 0);
    previewWIND = EngineWindow(preview);
    NQP_ShowWindow(preview);
    NQP_SelectWindow(preview);
    WindowRef w = OpenLevelWindow("Garden Path");
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(levelEDIT, &Editor(w));

    EXPECT_EQ(CloseLevelWindow(w), 1);
    EXPECT_EQ(levelEDIT, nullptr);
    EXPECT_EQ(NQP_ActiveWindow(), preview);
    Passes(3); // a pass with a freed editor current would be seen by the sanitizer
    EXPECT_EQ(levelEDIT, nullptr);
}

struct SaveAllCase
{
    OSType first, second; // answers, front window first
    bool frontSaved, backSaved;
};

TEST_F(LevelWindows, SaveOpenLevelsIsFalseWhenAnyAnswerWasCancel)
{
    const SaveAllCase cases[] = {
        {FourCC("not!"), FourCC("ok  "), false, true},
        {FourCC("ok  "), FourCC("not!"), true, false},
    };
    for (const SaveAllCase& c : cases) {
        WindowRef back = OpenLevelWindow("Garden Path");
        WindowRef front = OpenLevelWindow("Garden Shed");
        ASSERT_TRUE(back && front);
        Editor(back).LevelChanged();
        Editor(front).LevelChanged();
        OpenPieceSetWindow();
        NQP_ResponderQueue(PressCommand(c.first));
        NQP_ResponderQueue(PressCommand(c.second));

        EXPECT_EQ(SaveOpenLevels(1), 0);
        EXPECT_EQ(Editor(front).changed == 0, c.frontSaved);
        EXPECT_EQ(Editor(back).changed == 0, c.backSaved);
        EXPECT_EQ(DialogsSaying("Save changes to level"), 2);
        EXPECT_NE(psetWIND, nullptr) << "the palette window is open again";
        EXPECT_EQ(levelEDIT, &Editor(front)) << "the window current before";
        CloseAllLevelWindows();
        NQP_ResponderClear();
    }
}

TEST_F(LevelWindows, UpdateOpenLevelsRevertsOrDropsASkyMap)
{
    WindowRef w = OpenLevelWindow("Garden Path");
    ASSERT_NE(w, nullptr);
    Level& level = RecordOfWindow(w)->windLevel;
    const UInt16 original = level.GetPiece(3, 0);
    level.SetPiece(3, 0, UInt16(original + 1));
    const auto before = Stamp("Garden Path");

    UpdateOpenLevels(1, "");
    EXPECT_EQ(level.GetPiece(3, 0), original) << "read again from its file";
    EXPECT_EQ(Stamp("Garden Path"), before) << "nothing saved";

    ASSERT_NE(ReadFile(LevelPath("Garden Path")).find("Garden Sky"), std::string::npos);
    UpdateOpenLevels(0, "Other Sky");
    EXPECT_NE(ReadFile(LevelPath("Garden Path")).find("Garden Sky"), std::string::npos)
        << "another map: untouched";
    UpdateOpenLevels(0, "Garden Sky");
    EXPECT_EQ(level.skyMap.name[0], 0);
    EXPECT_EQ(ReadFile(LevelPath("Garden Path")).find("Garden Sky"), std::string::npos)
        << "saved with the default sky";
}

TEST_F(LevelWindows, ThePaletteWindowFitsItsSetAndAnEmptySlotBeeps)
{
    WindowRef w = OpenLevelWindow("Garden Path");
    ASSERT_NE(w, nullptr);
    Level& level = RecordOfWindow(w)->windLevel;
    PieceSet* bricks = level.HasPieceSet("Garden Bricks");
    ASSERT_NE(bricks, nullptr);
    SInt8 slot = 0;
    while (level.pset[UInt32(slot)] != bricks)
        ++slot;
    Editor(w).curPset = slot;
    const SInt16 rows = bricks->piecesV;
    bricks->piecesV = 8; // a 10 x 8 set

    OpenPieceSetWindow();
    bricks->piecesV = rows;
    ASSERT_NE(psetWIND, nullptr);
    const NQPRect port = NQP_GetWindowPortBounds(PlatformWindow(psetWIND));
    EXPECT_EQ(port.right - port.left, 240);
    EXPECT_EQ(port.bottom - port.top, 192);
    // Beside the level's view, not over it: on a screen this small it may
    // cover a strip of the view, never most of the palette.
    const NQPRect content = NQP_GetWindowContentBounds(PlatformWindow(psetWIND));
    const NQPRect view = NQP_GetWindowContentBounds(PlatformWindow(w));
    const int coverW =
        std::max(0, std::min<int>(content.right, view.right) - std::max<int>(content.left, view.left));
    const int coverH =
        std::max(0, std::min<int>(content.bottom, view.bottom) - std::max<int>(content.top, view.top));
    EXPECT_LT(coverW * coverH, 240 * 192 / 4) << "the palette at " << content.left << ", " << content.top
                                              << " covers " << coverW << " x " << coverH << " of the view";
    EXPECT_EQ(NQP_ActiveWindow(), PlatformWindow(w)) << "the palette never takes the activation";
    ClosePieceSetWindow();

    // A slot that holds no set.
    PieceSet* kept = level.pset[UInt32(slot)];
    level.pset[UInt32(slot)] = nullptr;
    const int beeps = NQP_BeepCount();
    OpenPieceSetWindow();
    level.pset[UInt32(slot)] = kept;
    EXPECT_EQ(NQP_BeepCount(), beeps + 1);
    EXPECT_EQ(psetWIND, nullptr);
}

TEST_F(LevelWindows, QuittingAsksFrontFirstAndCancelKeepsTheProgramRunning)
{
    WindowRef back = OpenLevelWindow("Garden Path");
    WindowRef front = OpenLevelWindow("Garden Shed");
    ASSERT_TRUE(back && front);
    Editor(back).LevelChanged();
    Editor(front).LevelChanged();
    NQP_ResponderQueue(PressCommand(FourCC("dont")));
    NQP_ResponderQueue(PressCommand(FourCC("not!")));

    quitEVENT = 1;
    CustomEvents();
    const auto& records = NQP_ResponderRecords();
    ASSERT_GE(records.size(), 2u);
    EXPECT_NE(records[records.size() - 2].texts.back().find("Garden Shed"), std::string::npos);
    EXPECT_NE(records.back().texts.back().find("Garden Path"), std::string::npos);
    EXPECT_EQ(applQUIT, 0) << "Cancel stops the quit";
    EXPECT_EQ(CountLevelWindows(), 1);
    EXPECT_EQ(levelEDIT, &Editor(back));
}

TEST_F(LevelWindows, QuittingWithThePreviewInFrontStillAsksAboutTheLevelBehind)
{
    WindowRef w = OpenLevelWindow("Garden Path");
    ASSERT_NE(w, nullptr);
    Editor(w).LevelChanged();
    NQPWindow* preview = NQP_NewWindow(100, 100, 320, 240, 16, 0);
    previewWIND = EngineWindow(preview);
    NQP_ShowWindow(preview);
    NQP_SelectWindow(preview);
    ASSERT_EQ(levelEDIT, nullptr) << "the preview in front leaves no editor current";
    NQP_ResponderQueue(PressCommand(FourCC("dont")));

    quitEVENT = 1;
    CustomEvents();
    EXPECT_EQ(DialogsSaying("Save changes to level \"Garden Path\""), 1);
    EXPECT_EQ(previewWIND, nullptr);
    EXPECT_EQ(CountLevelWindows(), 0);
    EXPECT_EQ(applQUIT, 1);
}

TEST_F(LevelWindows, TheWheelStepsThroughThePieceSets)
{
    struct Case
    {
        SInt8 start;
        SInt32 delta;
        SInt8 expected;
    } cases[] = {{1, 3, 0}, {0, -10, 2}, {1, 0, 1}};
    WindowRef w = OpenLevelWindow("Garden Path");
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(RecordOfWindow(w)->windLevel.NumPieceSets(), 3);
    for (const Case& c : cases) {
        Editor(w).curPset = c.start;
        NQPEvent e{};
        e.eventClass = kNQPClassMouse;
        e.kind = kNQPMouseWheel;
        e.wheelDelta = c.delta;
        EXPECT_EQ(ScrollWheelHandler(nullptr, &e, nullptr), noErr);
        EXPECT_EQ(Editor(w).curPset, c.expected) << int(c.start) << " by " << c.delta;
    }
}

TEST_F(LevelWindows, SelectingTwiceKeepsOneRegionAndClosingGivesBackEveryMap)
{
    const size_t maps = pixmapMAP.size();
    WindowRef w = OpenLevelWindow("Garden Path");
    ASSERT_NE(w, nullptr);
    const SInt32 regions = CountRegions();
    SelectLevelWindow(w);
    SelectLevelWindow(w);
    EXPECT_EQ(CountRegions(), regions);
    CloseLevelWindow(w);
    EXPECT_EQ(pixmapMAP.size(), maps) << "the window's maps, sky maps included, are gone";
}

TEST_F(LevelWindows, TheCloseBoxClosesAndTheWindowShowsTheLevel)
{
    // The mouse away from the window, wherever an earlier test left it: over
    // the level the brush's frame would be drawn into the window.
    NQP_SetGlobalMouse(NQPPoint{2, 2});
    // The events earlier tests' windows left are taken first, by passes.
    for (int i = 0; i < 200 && NQP_EventAvail(); ++i)
        Passes(1);
    WindowRef w = OpenLevelWindow("Garden Path");
    ASSERT_NE(w, nullptr);
    Passes(2);
    for (int i = 0; i < 200 && NQP_EventAvail(); ++i)
        Passes(1);
    L_WindowData* data = RecordOfWindow(w);
    EXPECT_EQ(WindowPixel(w, 100, 440) & 0x7FFF, MapPixel(data->buildPmap, 100, 440))
        << "the update copied the level";
    SaveScreenshot(NQP_GetWindowPort(PlatformWindow(w))->pixMap,
                   LevelWindowEnvironment::BuildDir() + "/level-window.png");

    // The window manager's close arrives as a click in the close box.
    QWidget* frame = NQP_WindowFrameWidget(PlatformWindow(w));
    frame->close();
    Passes(2);
    for (int i = 0; i < 200 && NQP_EventAvail(); ++i)
        Passes(1);
    EXPECT_EQ(CountLevelWindows(), 0);
    EXPECT_EQ(levelEDIT, nullptr);
}

} // namespace

namespace {

// The mouse moved, with no button, to a point of a window's content.
void MoveMouseTo(WindowRef w, QPoint local)
{
    QWidget* content = NQP_WindowContentWidget(PlatformWindow(w));
    QMouseEvent move(QEvent::MouseMove, QPointF(local), content->mapToGlobal(QPointF(local)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(content, &move);
}

// Passes of the main loop over some ticks, so that the frame blinks on.
void PassesOverTicks()
{
    for (int i = 0; i < 16; ++i) {
        Passes(1);
        NQP_WaitNextTick();
    }
}

// Whether the window shows its level as drawn, without a brush frame over it,
// in the 64-pixel square around a point.
bool ShowsTheLevelAround(WindowRef w, QPoint local)
{
    PixMapHandle build = RecordOfWindow(w)->buildPmap;
    for (int v = std::max(0, local.y() - 32); v < std::min(448, local.y() + 32); ++v)
        for (int h = std::max(0, local.x() - 32); h < std::min(640, local.x() + 32); ++h)
            if ((WindowPixel(w, h, v) & 0x7FFF) != MapPixel(build, h, v)) return false;
    return true;
}

// Passes over ticks until the brush frame has blinked on around a point, for
// as long as a loaded machine takes (a minute only if it never does): whether
// the window shows the level without it.
bool ShowsTheLevelUntilTheFrameBlinksOn(WindowRef w, QPoint local)
{
    for (const UInt32 until = TickCount() + 3600; TickCount() < until;) {
        Passes(1);
        if (!ShowsTheLevelAround(w, local)) return false;
        NQP_WaitNextTick();
    }
    return true;
}

// Where the mouse rests in a second level window opened over the first
// without the mouse moving: its point in the second window.
QPoint OpenedUnderARestingMouse(WindowRef first, WindowRef second, QPoint at)
{
    return NQP_WindowContentWidget(PlatformWindow(second))
        ->mapFromGlobal(NQP_WindowContentWidget(PlatformWindow(first))->mapToGlobal(at));
}

} // namespace

TEST_F(LevelWindows, ANewLevelWindowDrawsNoBrushFrameUntilTheMouseMoves)
{
    WindowRef first = OpenLevelByName(PStr("Garden Path"));
    ASSERT_NE(first, nullptr);
    const QPoint at(300, 200);
    MoveMouseTo(first, at);
    EXPECT_FALSE(ShowsTheLevelUntilTheFrameBlinksOn(first, at))
        << "the frame follows the mouse in the first window";

    WindowRef second = OpenLevelByName(PStr("Garden Shed"));
    ASSERT_NE(second, nullptr);
    PassesOverTicks();
    // Where the mouse was, seen from the new window.
    const QPoint stale = OpenedUnderARestingMouse(first, second, at);
    EXPECT_TRUE(ShowsTheLevelAround(second, stale))
        << "a stale frame where the mouse was in the other window";

    MoveMouseTo(second, stale + QPoint(24, 24));
    EXPECT_FALSE(ShowsTheLevelUntilTheFrameBlinksOn(second, stale + QPoint(24, 24)))
        << "the frame shows once the mouse moves";
}

// The pixels of a window's port in the 64-pixel square around a point, as one number.
UInt64 PictureAround(WindowRef w, QPoint local)
{
    const NQPPixMap& map = NQP_GetWindowPort(PlatformWindow(w))->pixMap;
    const int width = map.bounds.right - map.bounds.left, height = map.bounds.bottom - map.bounds.top;
    UInt64 h = 1469598103934665603ULL;
    for (int v = std::max(0, local.y() - 32); v < std::min(height, local.y() + 32); ++v)
        for (int x = std::max(0, local.x() - 32); x < std::min(width, local.x() + 32); ++x)
            h = (h ^ UInt64(WindowPixel(w, x, v))) * 1099511628211ULL;
    return h;
}

// With the mouse resting no input comes at all, and the passes that can find
// nothing are left out; a blink still goes at its rate, a step every other
// tick: the picture around the point comes and goes every dozen passes or so,
// whatever the machine's load (a minute at most if it never does). Gives
// whether eight changes came, each within 30 passes of the one before.
testing::AssertionResult KeepsBlinking(WindowRef w, QPoint at)
{
    std::vector<int> changes;
    UInt64 shown = PictureAround(w, at);
    int pass = 0;
    for (const UInt32 until = TickCount() + 3600; changes.size() < 8 && TickCount() < until; ++pass) {
        Passes(1);
        if (const UInt64 now = PictureAround(w, at); now != shown) {
            shown = now;
            changes.push_back(pass);
        }
        NQP_WaitNextTick();
    }
    if (changes.size() < 8) return testing::AssertionFailure() << "it stopped blinking once the mouse rested";
    for (size_t i = 1; i < changes.size(); ++i)
        if (changes[i] - changes[i - 1] > 30)
            return testing::AssertionFailure() << "a blink came late, at pass " << changes[i];
    return testing::AssertionSuccess();
}

// The brush frame under the mouse resting in the level window.
TEST_F(LevelWindows, TheBrushFrameKeepsBlinkingWhileTheMouseRests)
{
    WindowRef w = OpenLevelByName(PStr("Garden Path"));
    ASSERT_NE(w, nullptr);
    // The program idles first with nothing to do, the mouse elsewhere.
    for (int i = 0; i < 30; ++i) {
        Passes(1);
        NQP_WaitNextTick();
    }
    const QPoint at(300, 200);
    MoveMouseTo(w, at);
    EXPECT_TRUE(KeepsBlinking(w, at));
}

// The pieces chosen in the palette window, the mouse resting over it after
// the click (outside the level window, whose frame then does not blink).
TEST_F(LevelWindows, ThePaletteSelectionKeepsBlinkingWhileTheMouseRests)
{
    WindowRef w = OpenLevelByName(PStr("Garden Path"));
    ASSERT_NE(w, nullptr);
    if (!psetWIND) OpenPieceSetWindow();
    ASSERT_NE(psetWIND, nullptr);
    const QPoint at(16 + 32, 16);
    ASSERT_TRUE(PressThenScriptedRelease(NQP_WindowContentWidget(PlatformWindow(psetWIND)), at));
    ASSERT_FALSE(EmptyRect(&levelEDIT->chosenRect)) << "the click chose no pieces";
    for (int i = 0; i < 30; ++i) {
        Passes(1);
        NQP_WaitNextTick();
    }
    EXPECT_TRUE(KeepsBlinking(psetWIND, at));
    EXPECT_EQ(levelEDIT->active, 0) << "the brush frame blinked too";
}

// A click in a new level window before the mouse has moved in it (the
// window opened from the keyboard under a resting mouse) stamps under the
// mouse, not where the held frame last was.
TEST_F(LevelWindows, AClickBeforeTheMouseMovesInANewWindowStampsUnderIt)
{
    WindowRef first = OpenLevelByName(PStr("Garden Path"));
    ASSERT_NE(first, nullptr);
    const QPoint at(300, 200);
    MoveMouseTo(first, at);
    PassesOverTicks();
    WindowRef second = OpenLevelByName(PStr("Garden Shed"));
    ASSERT_NE(second, nullptr);
    PassesOverTicks();
    ASSERT_EQ(levelEDIT->window, second);
    LevelEditor* editor = levelEDIT;
    Level* level = editor->level;
    const UInt16 piece = APieceOfTheLayer(*editor);
    ASSERT_NE(piece, 0);
    editor->ClearBuffer();
    editor->SetBufferSize(1, 1);
    editor->pieceBuff[0] = long(piece);

    const QPoint here = OpenedUnderARestingMouse(first, second, at);
    SInt16 h = 0, v = 0;
    level->GetXY(&h, &v);
    const SInt16 column = SInt16(h + here.x() / 32), row = SInt16(v + here.y() / 32);
    ASSERT_TRUE(column > 0 && row > 0 && column < level->sizeX && row < level->sizeY);
    const UInt16 corner = (*level)(SInt16(h), SInt16(v), editor->layer);
    ASSERT_NE((*level)(column, row, editor->layer), piece);
    QuickClick(NQP_WindowContentWidget(PlatformWindow(second)), QPointF(here));
    Passes(3);
    EXPECT_EQ((*level)(column, row, editor->layer), piece) << "under the mouse";
    EXPECT_EQ((*level)(SInt16(h), SInt16(v), editor->layer), corner) << "nothing where the frame was held";
}

// The piece-set palette stays in front of every level window in the window
// list whatever the designer does: a modal dialog answered or cancelled, a
// second level window opening, a level window brought forward.
TEST_F(LevelWindows, ThePaletteStaysInFrontOfEveryLevelWindow)
{
    const auto paletteInFront = [](const char* step) -> ::testing::AssertionResult {
        if (!psetWIND || !NQP_IsWindowVisible(PlatformWindow(psetWIND)))
            return ::testing::AssertionFailure() << step << ": no palette shown";
        for (NQPWindow* w = NQP_FrontWindow(); w != PlatformWindow(psetWIND); w = NQP_NextWindow(w))
            if (IsLevelWindow(EngineWindow(w)))
                return ::testing::AssertionFailure() << step << ": a level window is in front of the palette";
        return ::testing::AssertionSuccess();
    };
    WindowRef first = OpenLevelWindow("Garden Path");
    ASSERT_NE(first, nullptr);
    OpenPieceSetWindow();
    EXPECT_TRUE(paletteInFront("opened"));

    struct Step
    {
        const char* what;
        SInt16 menu, item;
        OSType answer;
    };
    for (const Step& s : {Step{"resize level, cancelled", kLevelMenuID, 3, FourCC("not!")},
                          Step{"jump to, cancelled", kViewMenuID, 4, FourCC("not!")},
                          Step{"an alert answered", 0, 0, FourCC("ok  ")}}) {
        NQP_ResponderQueue(PressCommand(s.answer));
        if (s.menu)
            DoMenuCommand(s.menu, s.item);
        else
            AlertDialog("A message", "", "OK");
        Passes(2);
        EXPECT_EQ(NQP_ResponderPending(), 0) << s.what << ": the dialog was answered";
        EXPECT_TRUE(paletteInFront(s.what));
    }

    WindowRef second = OpenLevelWindow("Garden Shed");
    ASSERT_NE(second, nullptr);
    if (!psetWIND) OpenPieceSetWindow();
    EXPECT_TRUE(paletteInFront("a second level window"));
    NQP_SelectWindow(PlatformWindow(first));
    Passes(2);
    EXPECT_TRUE(paletteInFront("the first level window brought forward"));
    EXPECT_EQ(NQP_ActiveWindow(), PlatformWindow(first)) << "the palette never takes the activation";
}

// Saving and reverting a level window's level, drawing it, and the level extras.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "NQP_App.h"
#include "NQ_PLISTs.h"
#include "PieceParams.h"
#include "Preferences.h"
#include "Requirements.h"
#include "TNHLevelExtra.h"
#include "editor/LevelWindowKit.h"

namespace {
using namespace editortest;
namespace fs = std::filesystem;

class LevelFiles : public GardenPathWindow
{
  protected:
    void TearDown() override
    {
        // The hook is global and would go on refusing saves in later tests. It is reset here
        // because a failed ASSERT leaves the test body before its own reset.
        levelRequirementsTEST = nullptr;
        GardenPathWindow::TearDown();
    }
    // True only when items 5 and 6 of menu 129 are both enabled, so one item going grey is enough
    // to fail a check.
    static bool SaveItemsOn()
    {
        MenuRef file = GetMenuHandle(129);
        return IsMenuItemEnabled(file, 5) && IsMenuItemEnabled(file, 6);
    }
};

TEST_F(LevelFiles, ASaveThatCannotHappenKeepsTheLevelChanged)
{
    struct Case
    {
        const char* what;
        // A plain function pointer, so the lambdas capture nothing and reach what they change
        // through globals or the level passed in.
        void (*arrange)(Level* level);
    } cases[] = {
        {"requirements refuse", [](Level*) { levelRequirementsTEST = [](Level*) { return false; }; }},
        {"the write fails",
         [](Level*) {
             // A folder where the file goes: the finished write cannot take its place.
             fs::remove(LevelPath("Garden Path"));
             fs::create_directory(LevelPath("Garden Path"));
             // The failed write raises an alert, so its OK has to be queued before SaveLevel is
             // called.
             NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
         }},
        {"a built-in level", [](Level* level) { level->builtIn = 1; }},
    };
    for (const Case& c : cases) {
        // Marked again in each pass, so that every case starts from a changed level with something
        // to save.
        editor->LevelChanged();
        // The bytes are read before arrange runs, because the second case replaces the file with a
        // folder that cannot be read this way.
        const std::string before =
            fs::is_regular_file(LevelPath("Garden Path")) ? ReadFile(LevelPath("Garden Path")) : "";
        c.arrange(level);
        // All three refusals give -1 and leave the changed mark and the menu items on, so the
        // designer can try the save again.
        EXPECT_EQ(editor->SaveLevel(), -1) << c.what;
        EXPECT_EQ(editor->changed, 1) << c.what;
        EXPECT_TRUE(SaveItemsOn()) << c.what;
        if (fs::is_regular_file(LevelPath("Garden Path"))) {
            EXPECT_EQ(ReadFile(LevelPath("Garden Path")), before) << c.what;
        }
        // Undoes the first and third arrangements. Left in place, either would refuse the save in
        // the next case or the good save after the loop.
        levelRequirementsTEST = nullptr;
        level->builtIn = 0;
        // Only the failed-write case leaves a folder here, so this condition picks out that case
        // for its alert check and for putting the file back.
        if (fs::is_directory(LevelPath("Garden Path"))) {
            EXPECT_EQ(DialogsSaying("could not be saved: a folder has its name."), 1)
                << c.what << ": the write reports its failure once";
            fs::remove_all(LevelPath("Garden Path"));
            WriteFile(LevelPath("Garden Path"), saved);
            ForgetFileState(LevelPath("Garden Path")); // put back by the test, as the window read it
        }
    }
    // And a save that works clears the mark and writes the level as it is.
    const UInt16 edited = UInt16(level->GetPiece(3, 0) + 1);
    level->SetPiece(3, 0, edited);
    EXPECT_EQ(editor->SaveLevel(), 0);
    EXPECT_EQ(editor->changed, 0);
    EXPECT_FALSE(IsMenuItemEnabled(GetMenuHandle(129), 5));
    // The window is closed and opened again so that the piece is read from the file, not from the
    // model that was just edited.
    CloseAllLevelWindows();
    WindowRef reopened = OpenLevelWindow("Garden Path");
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(RecordOfWindow(reopened)->windLevel.GetPiece(3, 0), edited);
}

TEST_F(LevelFiles, RevertingAMissingOrDamagedFileKeepsTheLevel)
{
    struct Case
    {
        const char* what;
        void (*arrange)(const std::string& path);
        const char* alert;
    } cases[] = {
        {"deleted", [](const std::string& path) { fs::remove(path); },
         "The level \"Garden Path\" cannot be reverted: its file is not in the levels file."},
        {"damaged",
         [](const std::string& path) { WriteFile(path, "<dict><array><key>x</key></array></dict>"); },
         "Error opening level \"Garden Path.\""},
    };
    for (const Case& c : cases) {
        const UInt16 original = level->GetPiece(3, 0);
        // The edit is what has to survive: if a failed revert replaced or emptied the model, the
        // cell would no longer hold original + 1.
        level->SetPiece(3, 0, UInt16(original + 1));
        editor->LevelChanged();
        c.arrange(LevelPath("Garden Path"));
        NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
        editor->RevertLevel();
        EXPECT_EQ(DialogsSaying(c.alert), 1) << c.what;
        EXPECT_EQ(level->GetPiece(3, 0), UInt16(original + 1)) << c.what << ": the level as it was";
        EXPECT_EQ(editor->changed, 1) << c.what;
        // The cell and the file are both put back, so that the next case starts from a level that
        // matches its file.
        level->SetPiece(3, 0, original);
        WriteFile(LevelPath("Garden Path"), saved);
    }
    // From a good file the level comes back unchanged.
    level->SetPiece(3, 0, UInt16(level->GetPiece(3, 0) + 1));
    editor->LevelChanged();
    editor->RevertLevel();
    EXPECT_EQ(editor->changed, 0);
}

TEST_F(LevelFiles, RevertDropsTheParametersGivenSinceTheSave)
{
    // Gathers the numbers of the flagged cells. Comparing whole lists shows both that the new flag
    // has gone and that no flag from the file was lost.
    auto flagged = [&] {
        std::vector<UInt32> cells;
        for (UInt32 i = 0; i < editor->hasParams.Size(); ++i)
            if (editor->hasParams[i]) cells.push_back(i);
        return cells;
    };
    const std::vector<UInt32> onDisk = flagged();
    const long cell = 33;
    // Cell 33 must start without parameters, or finding its flag after the revert would prove
    // nothing.
    ASSERT_EQ(std::count(onDisk.begin(), onDisk.end(), UInt32(cell)), 0);
    // Parameters given to a cell as the parameter windows give them.
    if (!level->pieceParams) level->pieceParams = new PlistTag;
    PlistTag params;
    params.SetNumber("Count", 2);
    SetPieceParams(cell, &params);
    // Storing the parameters and flagging the cell are separate steps. The flag is what the check
    // below reads, so this call has to follow SetPieceParams.
    CheckPieceHasParams(cell);
    params.DeleteChildren();
    ASSERT_EQ(editor->hasParams[UInt32(cell)], 1);
    editor->LevelChanged();

    editor->RevertLevel();
    EXPECT_EQ(flagged(), onDisk);
    // Parameters are stored under the cell number written as text, here "33". A level without a
    // parameter list counts as having none.
    EXPECT_TRUE(!level->pieceParams || !level->pieceParams->FindDictionary("33", 0));
    EXPECT_EQ(editor->changed, 0);
}

TEST(LevelDrawing, RevertingALevelThatGotSmallerClampsTheScroll)
{
    struct Case
    {
        const char* what;
        SInt16 width, height; // the file's level, in cells
        // The largest scroll is the level's size less the 640 x 448 view. For 30 x 20 cells of 32
        // pixels that is 960 - 640 = 320 and 640 - 448 = 192. A level of 10 x 5 cells is 320 x
        // 160, smaller than the view, so both are held at 0.
        SInt16 scrollX, scrollY;
    } cases[] = {
        {"still wider than the view", 30, 20, 30 * 32 - 640, 20 * 32 - 448},
        {"smaller than the view", 10, 5, 0, 0},
    };
    for (const Case& c : cases) {
        // The file holds the smaller level; the window, the larger one scrolled to its far corner.
        WindowRef source = OpenLevelWindow("Garden Path");
        ASSERT_NE(source, nullptr);
        Level& model = RecordOfWindow(source)->windLevel;
        // With the model renamed, Save writes Shrunk and leaves the file of Garden Path as it is.
        CopyCString("Shrunk", model.name);
        model.SetLevelCorners(0, 0, c.width, c.height);
        ASSERT_EQ(model.Save(levelsFILE), 0);
        // The level is saved twice under one name. The bytes of the small one are kept aside here,
        // then the 40 x 28 one replaces them on disk, so that the window below opens on the large
        // level.
        const std::string smaller = ReadFile(LevelPath("Shrunk"));
        model.SetLevelCorners(0, 0, 40, 28);
        ASSERT_EQ(model.Save(levelsFILE), 0);
        CloseAllLevelWindows();

        WindowRef w = OpenLevelWindow("Shrunk");
        ASSERT_NE(w, nullptr);
        Level& level = RecordOfWindow(w)->windLevel;
        // Asks for more than the level allows, 1280 and 896, and relies on SetXY to hold the
        // scroll at the far corner: 1280 - 640 = 640 across and 896 - 448 = 448 down.
        level.SetXY(40 * 32, 28 * 32);
        ASSERT_EQ(level.scrollX, 40 * 32 - 640);
        // The file shrinks behind the open window, so the revert loads a level for which the
        // current scroll is too large.
        WriteFile(LevelPath("Shrunk"), smaller);
        levelEDIT->RevertLevel();
        EXPECT_EQ(level.sizeX, c.width) << c.what;
        EXPECT_EQ(level.scrollX, c.scrollX) << c.what;
        EXPECT_EQ(level.scrollY, c.scrollY) << c.what;
        EXPECT_EQ(levelEDIT->changed, 0) << c.what;
        CloseAllLevelWindows();
        fs::remove(LevelPath("Shrunk"));
    }
}

TEST(LevelDrawing, RoomGridFramesTheVisibleRooms)
{
    // A level two rooms wide.
    ASSERT_TRUE(WriteGardenPathCopy("Two Rooms", 40, 14));
    WindowRef w = OpenLevelWindow("Two Rooms");
    ASSERT_NE(w, nullptr);
    L_WindowData* data = RecordOfWindow(w);
    ASSERT_EQ(data->windLevel.sizeX, 40);
    // Pure red in 15-bit colour, with five bits for each of red, green and blue.
    const UInt16 red = 0x7C00;
    PREFS.roomGrid = 1;
    levelEDIT->DrawWindow(1);
    EXPECT_EQ(MapPixel(data->buildPmap, 0, 200), red) << "left room's left side";
    EXPECT_EQ(MapPixel(data->buildPmap, 639, 200), red) << "its right side, the right room from 640 on";
    EXPECT_EQ(MapPixel(data->buildPmap, 300, 0), red);
    // The mask drops the top bit of the 16-bit pixel, which is no part of the colour.
    EXPECT_EQ(WindowPixel(w, 0, 200) & 0x7FFF, red) << "copied to the window";

    // Scrolled: the boundary at 640 in the level moves into the view.
    struct GridCase
    {
        SInt16 scrollX;
        // The left room ends at column 639 of the level and the right one starts at 640. Scrolled
        // by 320, these sides stand at 319 and 320 in the view; scrolled by 640, the right room
        // fills the view and has its sides at 0 and 639.
        int redColumns[2]; // the sides of rooms in view
        int plainColumn;   // a column with no room side
    } grid[] = {
        {0, {0, 639}, 320},
        {320, {319, 320}, 0},
        {640, {0, 639}, 320},
    };
    for (const GridCase& g : grid) {
        data->windLevel.SetXY(g.scrollX, 0);
        levelEDIT->DrawWindow(1);
        // Rows 1 and 446 lie just inside the first and last rows of the view, so a side is
        // followed over nearly its whole height without counting on the frame's horizontal edges.
        for (int h : g.redColumns)
            for (int v : {1, 200, 446})
                EXPECT_EQ(MapPixel(data->buildPmap, h, v), red)
                    << "from x = " << g.scrollX << ", column " << h;
        EXPECT_NE(MapPixel(data->buildPmap, g.plainColumn, 200), red) << "from x = " << g.scrollX;
    }

    // Reverting keeps the scroll position.
    data->windLevel.SetXY(320, 0);
    levelEDIT->RevertLevel();
    EXPECT_EQ(data->windLevel.scrollX, 320);

    PREFS.roomGrid = 0;
    levelEDIT->DrawWindow(1);
    int reds = 0;
    // Sampling starts at row 0, where the top edge of a room frame would colour many of the
    // columns looked at.
    for (int v = 0; v < 448; v += 7)
        for (int h = 0; h < 640; h += 3)
            reds += MapPixel(data->buildPmap, h, v) == red;
    EXPECT_EQ(reds, 0);
    NQP_ResponderClear();
    CloseAllLevelWindows();
    fs::remove(LevelPath("Two Rooms"));
}

TEST(LevelDrawing, ParameterIconsOnlyInsideASmallLevel)
{
    // No window opens on a level smaller than its view...
    ASSERT_TRUE(WriteGardenPathCopy("Tiny", 10, 5));
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    EXPECT_EQ(OpenLevelWindow("Tiny"), nullptr);
    EXPECT_EQ(DialogsSaying("Error opening level \"Tiny.\""), 1);
    NQP_ResponderClear();
    fs::remove(LevelPath("Tiny"));
    // ...so an open level is cut to 10 x 5 in place, with parameters on its last cell.
    WindowRef w = OpenLevelWindow("Garden Path");
    ASSERT_NE(w, nullptr);
    Level& tiny = RecordOfWindow(w)->windLevel;
    tiny.SetLevelCorners(0, 0, 10, 5);
    if (!tiny.pieceParams) tiny.pieceParams = new PlistTag;
    // Cells are numbered row by row, so in a level 10 wide the cell in column 9 of row 4 is 4 * 10
    // + 9 = 49, the last of 50.
    tiny.pieceParams->NewDictionary("49");
    // The flags still have the size of the larger level. They are sized again for 50 cells before
    // CheckPlistTags sets them from the parameter list; the check on flag 49 below depends on this
    // order.
    levelEDIT->hasParams.ManualInit(UInt32(tiny.NumPieces()));
    CheckPlistTags();
    tiny.PrepareTempPmap(1);
    L_WindowData* data = RecordOfWindow(w);
    ASSERT_EQ(levelEDIT->hasParams[49], 1);
    // The window is first drawn with the icons off and copied pixel by pixel. Whatever differs in
    // the second drawing, with the icons on, is then an icon.
    PREFS.pieceParams = 0;
    levelEDIT->DrawWindow(1);
    std::vector<UInt16> plain(640 * 448);
    for (int v = 0; v < 448; ++v)
        for (int h = 0; h < 640; ++h)
            plain[size_t(v * 640 + h)] = MapPixel(data->buildPmap, h, v);
    PREFS.pieceParams = 1;
    levelEDIT->DrawWindow(1);
    int inside = 0, outside = 0;
    for (int v = 0; v < 448; ++v)
        for (int h = 0; h < 640; ++h)
            if (MapPixel(data->buildPmap, h, v) != plain[size_t(v * 640 + h)])
                (h >= 9 * 32 && h < 10 * 32 && v >= 4 * 32 && v < 5 * 32 ? inside : outside)++;
    EXPECT_GT(inside, 0) << "the icon on the last cell";
    EXPECT_EQ(outside, 0) << "and nowhere else";
    // The mark is cleared so that closing the cut-down level has no changes to ask about.
    levelEDIT->changed = 0;
    CloseAllLevelWindows();
}

TEST(LevelDrawing, TheBrushFrame)
{
    WindowRef w = OpenLevelWindow("Garden Path");
    ASSERT_NE(w, nullptr);
    L_WindowData* data = RecordOfWindow(w);
    LevelEditor& e = data->windEditor;
    Passes(8);
    const NQPRect content = NQP_GetWindowContentBounds(PlatformWindow(w));

    // A 20 x 15 brush at the bottom-right corner stays inside.
    e.buffW = 20;
    e.buffH = 15;
    for (UInt32 i = 0; i < 300; ++i)
        e.pieceBuff[i] = -2;
    // The mouse is given in global coordinates, vertical first, so the content's top and left are
    // added to the place meant in the window.
    NQP_SetGlobalMouse(NQPPoint{SInt16(content.top + 440), SInt16(content.left + 630)});
    e.prevFrame = Rect{0, 0, 0, 0};
    e.SetFrame(0, 0, 0);
    EXPECT_LE(e.frame.right, 640);
    EXPECT_LE(e.frame.bottom, 448);
    EXPECT_EQ(e.frame.right - e.frame.left, 640);

    // A 3 x 2 brush: level, white and an X.
    e.buffW = 3;
    e.buffH = 2;
    e.pieceBuff[0] = -2;
    e.pieceBuff[1] = 0;
    // A piece drawn with property 0 shows as the X.
    UInt16 xPiece = 0;
    // Takes the first nonzero piece number that belongs to a piece set of this level, so the test
    // does not depend on which sets the level uses.
    for (UInt32 g = 1; g < 65536 && !xPiece; ++g)
        if (data->windLevel.psetTable[g] >= 0) xPiece = UInt16(g);
    ASSERT_NE(xPiece, 0);
    // The table belongs to the open level, so the old property is kept and put back once the X has
    // been checked.
    const SInt8 prop = data->windLevel.propTable[xPiece];
    data->windLevel.propTable[xPiece] = 0;
    e.pieceBuff[2] = xPiece;
    // Rows of the brush buffer are 20 entries apart whatever the brush's width, so the second row
    // of a 3 x 2 brush is at 20, 21 and 22, not at 3, 4 and 5.
    for (int i : {20, 21, 22})
        e.pieceBuff[UInt32(i)] = -2;
    NQP_SetGlobalMouse(NQPPoint{SInt16(content.top + 100), SInt16(content.left + 100)});
    e.SetFrame(0, 0, 0);
    // The frame snaps to whole cells: 100 / 32 gives cell 3 and 3 * 32 = 96, both across and down.
    EXPECT_EQ(e.frame.left, 96);
    EXPECT_EQ(e.frame.top, 96);
    const Rect levelCell = e.cellRects[0][0];
    // The brush is drawn in the window and not in buildPmap, so buildPmap still tells what the
    // level looks like under it. The point 10, 10 into the cell keeps clear of the frame's
    // outline.
    EXPECT_EQ(WindowPixel(w, levelCell.left + 10, levelCell.top + 10) & 0x7FFF,
              MapPixel(data->buildPmap, levelCell.left + 10, levelCell.top + 10));
    const Rect white = e.cellRects[1][0];
    EXPECT_EQ(WindowPixel(w, white.left + 10, white.top + 10) & 0x7FFF, 0x7FFF);
    const Rect x = e.cellRects[2][0];
    EXPECT_EQ(WindowPixel(w, x.left + 10, x.top + 10) & 0x7FFF, MapPixel(xPMAP, 10, 10)) << "the X image";
    data->windLevel.propTable[xPiece] = prop;
    SaveScreenshot(NQP_GetWindowPort(PlatformWindow(w))->pixMap,
                   LevelWindowEnvironment::BuildDir() + "/level-window-brush.png");

    // Brushes of one kind of cell over all six cells.
    struct Fill
    {
        const char* what;
        long entry;
        bool white; // else the level under it
    } fills[] = {{"only 0 entries", 0, true}, {"only -2 entries", -2, false}};
    SInt16 at = 132;
    for (const Fill& f : fills) {
        for (int i : {0, 1, 2, 20, 21, 22})
            e.pieceBuff[UInt32(i)] = f.entry;
        // The two fills land at 196 and 260, in cells 6 and 8, so the second frame does not fall
        // on the same cell as the first.
        at = SInt16(at + 64); // a fresh place, so the frame moves
        NQP_SetGlobalMouse(NQPPoint{SInt16(content.top + at), SInt16(content.left + at)});
        e.SetFrame(0, 0, 0);
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 2; ++r) {
                const Rect cell = e.cellRects[c][r];
                // The points 1 and 30 lie one pixel in from the cell's edges at 0 and 31, so the
                // fill is tested right up to the outline without touching it.
                for (const auto& [dh, dv] : {std::pair{1, 1}, std::pair{16, 16}, std::pair{30, 30}}) {
                    const int h = cell.left + dh, v = cell.top + dv;
                    EXPECT_EQ(WindowPixel(w, h, v) & 0x7FFF,
                              f.white ? UInt16(0x7FFF) : MapPixel(data->buildPmap, h, v))
                        << f.what << ", cell " << c << "," << r;
                }
            }
    }

    // The parameter tool's frame is one cell; the area kept for the next move is the brush.
    NQP_SetGlobalMouse(NQPPoint{SInt16(content.top + 200), SInt16(content.left + 200)});
    // The last argument asks for the parameter tool's frame. It shrinks frame to 32 pixels, while
    // prevFrame keeps the 3 x 2 brush, 96 x 64.
    e.SetFrame(0, 0, 1);
    EXPECT_EQ(e.frame.right - e.frame.left, 32);
    EXPECT_EQ(e.prevFrame.right - e.prevFrame.left, 96);
    EXPECT_EQ(e.prevFrame.bottom - e.prevFrame.top, 64);
    // Its outline is the one cell's: over a brush of level cells, every pixel
    // that differs from the level lies on that cell's edge, in black.
    int outline = 0;
    for (int v = e.prevFrame.top; v < e.prevFrame.bottom; ++v)
        for (int h = e.prevFrame.left; h < e.prevFrame.right; ++h) {
            const UInt16 shown = WindowPixel(w, h, v) & 0x7FFF;
            // The brush still holds only -2 entries from the last fill, so a pixel that matches
            // buildPmap is level showing through and needs no check.
            if (shown == MapPixel(data->buildPmap, h, v)) continue;
            const bool onEdge =
                h >= e.frame.left && h < e.frame.right && v >= e.frame.top && v < e.frame.bottom &&
                (h == e.frame.left || h == e.frame.right - 1 || v == e.frame.top || v == e.frame.bottom - 1);
            EXPECT_TRUE(onEdge) << "pixel " << h << "," << v;
            EXPECT_EQ(shown, 0) << "pixel " << h << "," << v;
            outline += onEdge;
        }
    // The loop passes over matching pixels, so without this count a frame that was not drawn at
    // all would pass.
    EXPECT_GT(outline, 0) << "the frame is drawn";
    CloseAllLevelWindows();
}

// The brush's frame is drawn only in the window under the mouse; when another
// level window takes over with the mouse still resting there (opened from a
// menu, or brought forward by the keyboard), the frame leaves the window it
// was in: left, it showed pieces that are not in the level.
TEST(LevelDrawing, TheBrushFrameLeavesAWindowAnotherTakesOverFrom)
{
    // A failed check leaves no window to the cases after it.
    struct Closer
    {
        // Runs on every way out of the test, also when an ASSERT returns early.
        ~Closer() { CloseAllLevelWindows(); }
    } closer;
    WindowRef first = OpenLevelWindow("Garden Path");
    ASSERT_NE(first, nullptr);
    L_WindowData* data = RecordOfWindow(first);
    LevelEditor& e = data->windEditor;
    Passes(8);
    // White cells stand out from the level under them, so a frame left behind can be found by
    // comparing pixels.
    GiveWhiteBrush(e);
    const NQPRect content = NQP_GetWindowContentBounds(PlatformWindow(first));
    NQP_SetGlobalMouse(NQPPoint{SInt16(content.top + 100), SInt16(content.left + 100)});
    Passes(8);
    ASSERT_FALSE(EmptyRect(&e.prevFrame)) << "no frame drawn under the mouse";
    // A copy, because prevFrame is the editor's own record and can change when the frame goes; the
    // same area has to be examined afterwards.
    const Rect shown = e.prevFrame;
    auto framed = [&] { return PixelsOverLevel(first, data->buildPmap, shown); };
    // The frame blinks: on a slow machine eight passes can end in its off
    // half. Its on half comes within a blink's few ticks; a second is plenty.
    bool seen = false;
    // There are about 60 ticks to a second. Each round runs one pass and then waits for the next
    // tick, so the blink has time to change between looks.
    for (const UInt32 until = TickCount() + 60; !seen && TickCount() < until;) {
        seen = framed() > 0;
        if (!seen) {
            Passes(1);
            NQP_WaitNextTick();
        }
    }
    ASSERT_TRUE(seen) << "the frame does not show within a second of the mouse resting";

    WindowRef second = OpenLevelWindow("Garden Shed");
    ASSERT_NE(second, nullptr);
    Passes(8);
    // The second window's editor must be the current one, or the checks below would be looking at
    // a window that had not been left.
    ASSERT_EQ(levelEDIT, &RecordOfWindow(second)->windEditor);
    // Left for good: not in any half of the blinks of a second.
    for (const UInt32 until = TickCount() + 60; TickCount() < until;) {
        ASSERT_EQ(framed(), 0) << "the frame stayed in the window left behind";
        Passes(1);
        NQP_WaitNextTick();
    }
}

// ---- level extras ---------------------------------------------------------------------

struct PropCase
{
    const char* what;
    // The test gives these pixels alpha 10 and all others 32, so 1024 makes the whole 32 x 32
    // piece less than opaque and -1 makes none of it so.
    int alphaLow; // pixels with alpha below 32: -1 none, else that many first pixels
    bool white, shadow, withAlpha;
    SInt16 expected;
};

TEST(LevelExtras, CustomDrawProperty)
{
    // With any pixel below opaque the answer is 7, or 9 if an opaque pixel is white. A fully
    // opaque piece gives 3 with a shadow colour, 4 with white as well, and -1 without a shadow
    // colour. In the first case the white and shadow pixels are themselves below opaque, so they
    // do not count.
    const PropCase cases[] = {
        {"every pixel below opaque", 1024, true, true, true, 7},
        {"partly opaque with opaque white", 10, true, false, true, 9},
        {"partly opaque without white", 10, false, false, true, 7},
        {"opaque, shadow, no white", -1, false, true, true, 3},
        {"opaque, shadow and white", -1, true, true, true, 4},
        {"opaque, no shadow colour", -1, true, false, true, -1},
    };
    ASSERT_NE(shadTABLE, nullptr);
    UInt16 shadowColour = 0;
    // A colour counts as shadow when its table entry has the top bit set, which reads as negative
    // once signed. The search goes on past colour 0, since 0 also means that none has been found.
    for (UInt32 c = 0; c < 32768 && !shadowColour; ++c)
        if (SInt16(shadTABLE[c]) < 0) shadowColour = UInt16(c);
    for (const PropCase& c : cases) {
        PieceSet set;
        CreatePixMap2(16, &set.pmap, Rect{0, 0, 32, 32}, 1, 0, 1);
        set.hasAlpha = c.withAlpha;
        set.rect.ManualInit(1);
        set.rect[0] = Rect{0, 0, 32, 32};
        PixMapHandle alpha = GetPixMapAlpha(set.pmap);
        UInt8* a = reinterpret_cast<UInt8*>(GetPixBaseAddr(alpha));
        UInt8* p = reinterpret_cast<UInt8*>(GetPixBaseAddr(set.pmap));
        for (int i = 0; i < 1024; ++i) {
            const int h = i % 32, v = i / 32;
            a[v * GetPixRowBytes(alpha) + h] = i < c.alphaLow ? 10 : 32;
            // Row bytes count bytes, so the row offset is added to the byte pointer before the
            // cast to 16-bit pixels.
            reinterpret_cast<UInt16*>(p + v * GetPixRowBytes(set.pmap))[h] = 0x1234;
        }
        // The special pixels sit in the opaque part.
        if (c.white) reinterpret_cast<UInt16*>(p + 31 * GetPixRowBytes(set.pmap))[31] = 0x7FFF;
        if (c.shadow) reinterpret_cast<UInt16*>(p + 31 * GetPixRowBytes(set.pmap))[30] = shadowColour;
        EXPECT_EQ(CalcCustomPieceProp(&set, 0), c.expected) << c.what;
        DestroyPixMap(&set.pmap);
        // The PieceSet lives on to the end of the pass, so it must not keep a handle to the
        // destroyed image.
        set.pmap = nullptr;
    }
}

TEST(LevelExtras, CustomStairsAndSpecialSets)
{
    auto makeSet = [](const char* name, UInt16 base, int stairIndex) {
        auto* set = new PieceSet;
        CopyCString(name, set->name);
        set->basePiece = base;
        set->piecesH = 10;
        set->piecesV = 1;
        set->numPieces = 10;
        set->piece.ManualInit(10);
        for (UInt32 i = 0; i < 10; ++i)
            set->piece[i].mask = 0;
        // A mask of 249 marks the stair piece. With -1 no piece has it.
        if (stairIndex >= 0) set->piece[UInt32(stairIndex)].mask = 249;
        return set;
    };
    struct Case
    {
        const char* what;
        int first, second; // index of the mask-249 piece in each set, -1 none
        // The pair is the piece before the marked one and the marked one itself, numbered from the
        // set's base. Index 4 in the set at 100 gives 103 and 104. Index 0 has no piece before it
        // in its set, so the search moves on and index 6 in the set at 200 gives 205 and 206.
        UInt16 stairA, stairB;
    } cases[] = {
        {"no mask-249 piece", -1, -1, 0, 0},
        {"two sets hold one: the lower slot wins", 4, 2, 103, 104},
        {"the first piece of a set pairs with nothing", 0, 6, 205, 206},
    };
    for (const Case& c : cases) {
        Level level;
        level.pset.ManualInit(2);
        level.pset[0] = makeSet("Water", 100, c.first);
        // The names differ only in case, so the flag checked below must come from the exact
        // spelling "Water".
        level.pset[1] = makeSet("water", 200, c.second);
        level.numPieceSets = 2;
        LevelExtra extra;
        TNH_SetupCustomStairs(&level, &extra);
        EXPECT_EQ(extra.customStairs[0], c.stairA) << c.what;
        EXPECT_EQ(extra.customStairs[1], c.stairB) << c.what;
        TNH_CheckPieceSets(&level, &extra);
        EXPECT_EQ(extra.setFlags[1], 1) << "\"Water\" in slot 0";
        EXPECT_EQ(extra.setFlags[2], 0);
        delete level.pset[0];
        delete level.pset[1];
        // The sets are deleted by hand, so the slots and the count are cleared before the level is
        // used again or goes out of scope.
        level.pset[0] = level.pset[1] = nullptr;
        level.numPieceSets = 0;
        // Lower case alone sets nothing.
        level.pset[1] = makeSet("water", 200, -1);
        level.pset[0] = makeSet("Tangled Roots", 100, -1);
        level.numPieceSets = 2;
        // The same extra is passed again with flag 1 still set from the call above. The flag has
        // to drop to 0, so the call works out both flags afresh and does not only add to them.
        TNH_CheckPieceSets(&level, &extra);
        EXPECT_EQ(extra.setFlags[1], 0);
        EXPECT_EQ(extra.setFlags[2], 1);
        delete level.pset[0];
        delete level.pset[1];
        level.pset[0] = level.pset[1] = nullptr;
        level.numPieceSets = 0;
    }
}

TEST(LevelExtras, LevelsPopupListsTheLevelsLiterally)
{
    const std::string folder = LevelWindowEnvironment::Home().root + "/popup.tnhlevels";
    // Four of these names end in ".plist" and are levels. The backup copy, Options.txt and the
    // Piece Sets folder made below must not be listed. The menu calls can take a leading "(" as a
    // disabled item and "-" as a dividing line, so those two names test that the text is set
    // literally.
    for (const char* f : {"A.plist", "B.plist.bak", "Options.txt", "x.y.plist", "(Dusk.plist", "-.plist"})
        WriteFile(folder + "/" + f, "");
    fs::create_directories(folder + "/Piece Sets");
    const std::string kept = levelsFILE;
    levelsFILE = folder;
    DeleteMenu(1000);
    MenuRef menu = NewMenu(1000, PStr(""));
    const SInt16 count = BuildLevelsPopup(menu);
    // levelsFILE is global and names the file the other tests use, so it is put back as soon as
    // the list is built.
    levelsFILE = kept;
    EXPECT_EQ(count, 4);
    std::vector<std::string> items;
    for (SInt16 i = 1; i <= SInt16(CountMenuItems(menu)); ++i) {
        Str255 text;
        GetMenuItemText(menu, i, text);
        // A Pascal string holds its length in byte 0 and its characters from byte 1 on, with no
        // closing zero to rely on.
        items.emplace_back(reinterpret_cast<const char*>(text + 1), text[0]);
        EXPECT_TRUE(IsMenuItemEnabled(menu, i)) << items.back();
    }
    // Sorted so that the check does not depend on the order of the menu. By character code "("
    // comes before "-", then the capitals, then the small letters.
    std::sort(items.begin(), items.end());
    EXPECT_EQ(items, (std::vector<std::string>{"(Dusk", "-", "A", "x.y"}));
    DisposeMenu(menu);

    levelsFILE.clear();
    EXPECT_EQ(BuildLevelsPopup(menu), 0) << "no levels file open, no alert";
    levelsFILE = kept;
}

} // namespace

// Presses, keys and commands in the level window that can do nothing, made
// as a designer makes them through the X server: each beeps and says in
// words its own reason and what to do instead (a machine without sound hears
// no beep), and the level is left as it was.
#include "FieldKit.h"

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "LevelFill.h"
#include "LevelRegion.h"
#include "LevelTerrain.h"
#include "LevelTools.h"

namespace editortest {
namespace {

class Refusals : public Field
{
  protected:
    void TearDown() override
    {
        terrainTOOL = false;
        fillMODE = FillMode::kNone;
        ForgetTerrains();
        Field::TearDown();
    }

    // What the status strip reads, where a reader hears it.
    std::string Strip() const
    {
        QAccessibleInterface* bar = LevelStatusBar(levelEDIT->window);
        return bar ? bar->text(QAccessible::Name).toStdString() : std::string("(no status bar)");
    }

    // A level of the field's size naming no piece set, written into the levels file.
    void WriteLevelWithoutSets(const char* name)
    {
        Level level;
        CopyCString(name, level.name);
        level.Init(kFieldWidth, kFieldHeight, 9, 0);
        ASSERT_EQ(level.Save(levelsFILE), 0);
        level.Dispose();
        written.push_back(name);
    }

    // Every layer of the level as it is now.
    std::vector<std::vector<UInt16>> Layers()
    {
        std::vector<std::vector<UInt16>> layers;
        for (SInt8 layer = 0; layer < levelEDIT->level->NumLayers(); ++layer)
            layers.push_back(Memory(layer));
        return layers;
    }

    // A click on a cell, until the beep that answers it.
    ::testing::AssertionResult ClickUntilBeep(SInt32 column, SInt32 row)
    {
        const int beeps = NQP_BeepCount();
        return DragUntil(
            column, row, column, row, [&] { return NQP_BeepCount() > beeps; }, "a beep");
    }

    // A click on a cell with Ctrl held, which makes the press the Piece
    // Parameters tool's, until the beep that answers it.
    ::testing::AssertionResult CtrlClickUntilBeep(SInt32 column, SInt32 row)
    {
        const std::string hold = "xdotool mousemove " + At(OnScreen(column, row)) + " keydown ctrl";
        if (std::system(hold.c_str()) != 0) return ::testing::AssertionFailure() << hold << " failed";
        const bool held = WaitFor([&] {
            Passes(1);
            return levelEDIT->tool == 2;
        });
        const int beeps = NQP_BeepCount();
        const bool clicked = held && std::system("xdotool click 1") == 0;
        const bool beeped = clicked && WaitFor([&] {
                                Passes(1);
                                return NQP_BeepCount() > beeps;
                            });
        const bool released = std::system("xdotool keyup ctrl") == 0;
        PassesUntilQuiet();
        if (!held) return ::testing::AssertionFailure() << "Ctrl held never made the tool Piece Parameters";
        if (!clicked) return ::testing::AssertionFailure() << "xdotool click 1 failed";
        if (!beeped) return ::testing::AssertionFailure() << "a beep never came after the click with Ctrl";
        if (!released) return ::testing::AssertionFailure() << "xdotool keyup ctrl failed";
        return ::testing::AssertionSuccess();
    }
};

// Each refusal of the level window's presses and keys is said first in the
// status strip and in what a reader of the view is told, with one beep; no
// cell, step or unsaved change comes of it.
TEST_F(Refusals, EachPressOrKeyThatCanDoNothingSaysWhyAndWhatToDo)
{
    std::vector<UInt16> p;
    ASSERT_NO_FATAL_FAILURE(OpenZoomedOut(&p));
    ASSERT_EQ(levelEDIT->layer, 0) << "the pieces chosen are not of the layer the words name";
    ASSERT_EQ(Text(CurrentSetOf(*levelEDIT)->name), "Basic Stamps");
    SInt32 lastColumn = 0, lastRow = 0;
    ViewOf(*levelEDIT)
        .CellAt(levelEDIT->portRect.right - 1, levelEDIT->portRect.bottom - 1, &lastColumn, &lastRow);
    ASSERT_GE(lastColumn, kFieldWidth + 6) << "the window shows too little right of the level";
    // A cell beyond the level's right edge; the cursor's cell, empty on every layer.
    const SInt32 beyond = kFieldWidth + 4, row = 20;
    Brush({long(p[0])}, 1);
    const std::vector<std::vector<UInt16>> before = Layers();

    struct Case
    {
        const char* what;
        std::function<::testing::AssertionResult()> act;
        const char* words;
    };
    const Case cases[] = {
        {"Delete in keyboard mode on an empty cell", [&] { return Key("Delete", Qt::Key_Delete); },
         "The cell under the cursor holds nothing to erase on the Scenery layer: move the cursor to a piece "
         "of that layer, or choose the layer of the piece."},
        {"I in keyboard mode on a cell without a marker", [&] { return Key("i", Qt::Key_I); },
         "This cell holds no marker on the Stamps layer, so it has no parameters to open: choose a cell with "
         "a marker."},
        {"Alt and an arrow with no cells selected", [&] { return Key("alt+Right", Qt::Key_Right); },
         "No cells are selected to move: select them first with Shift and the arrows."},
        {"Next Terrain with no terrain made", [&] { return Key("j", Qt::Key_J); },
         "The piece set \"Basic Stamps\" has no terrain to choose yet: make one in Piece Sets > Tools > "
         "Terrains."},
        {"Box Fill pressed beyond the level",
         [&] {
             if (auto r = Key("k", Qt::Key_K); !r) return r; // keyboard mode left
             if (auto r = Key("ctrl+b", Qt::Key_Control); !r) return r;
             return ClickUntilBeep(beyond, row);
         },
         "Box Fill fills nothing beyond the level's edge: press on a cell of the level."},
        {"Flood Fill pressed beyond the level",
         [&] {
             fillMODE = FillMode::kNone;
             if (auto r = Key("ctrl+shift+f", Qt::Key_Control); !r) return r;
             return ClickUntilBeep(beyond, row);
         },
         "Flood Fill fills nothing beyond the level's edge: press on a cell of the level."},
        {"the Terrain tool pressed beyond the level",
         [&] {
             fillMODE = FillMode::kNone;
             if (auto r = Key("g", Qt::Key_G); !r) return r;
             if (!terrainTOOL) return ::testing::AssertionFailure() << "G did not choose the Terrain tool";
             return ClickUntilBeep(beyond, row);
         },
         "The Terrain tool paints nothing beyond the level's edge: press on a cell of the level."},
        {"the Piece Parameters tool pressed beyond the level",
         [&] {
             if (auto r = Key("g", Qt::Key_G); !r) return r;
             if (terrainTOOL) return ::testing::AssertionFailure() << "G did not put the Terrain tool down";
             return CtrlClickUntilBeep(beyond, row);
         },
         "There are no parameters beyond the level's edge: choose a cell of the level that holds a marker."},
        {"a block carried by Paste Cells clicked beyond the level",
         [&] {
             if (auto r = Key("q", Qt::Key_Q); !r) return r;
             const CellRect& s = levelEDIT->selection;
             if (auto r = DragUntil(
                     2, 2, 5, 5, [&] { return s.left == 2 && s.top == 2 && s.right == 6 && s.bottom == 6; },
                     "the selection of 4 x 4 cells");
                 !r)
                 return r;
             if (auto r = Key("ctrl+shift+c", Qt::Key_Control); !r) return r;
             if (auto r = Key("ctrl+shift+v", Qt::Key_Control); !r) return r;
             if (!levelEDIT->carrying) return ::testing::AssertionFailure() << "Paste Cells carries nothing";
             auto r = ClickUntilBeep(beyond, row);
             if (r && !levelEDIT->carrying) return ::testing::AssertionFailure() << "the block was let go";
             return r;
         },
         "The carried cells cannot be placed beyond the level's edge: click a cell of the level for their "
         "top-left corner, or press Escape to let them go."},
    };
    ASSERT_TRUE(Key("k", Qt::Key_K));
    ASSERT_TRUE(levelEDIT->keyboardMode) << "K did not start keyboard mode";
    ASSERT_EQ(before[0][size_t(levelEDIT->cursorRow * kFieldWidth + levelEDIT->cursorColumn)], 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int beeps = NQP_BeepCount();
        const size_t steps = levelEDIT->history.Steps();
        ASSERT_TRUE(c.act());
        Passes(2);
        EXPECT_EQ(NQP_BeepCount(), beeps + 1);
        EXPECT_EQ(Strip().rfind(c.words, 0), 0u) << "the status strip reads: " << Strip();
        EXPECT_NE(ViewTold(levelEDIT->window).find(c.words), std::string::npos)
            << "a reader of the view is told: " << ViewTold(levelEDIT->window);
        EXPECT_TRUE(Layers() == before) << "a cell changed";
        EXPECT_EQ(levelEDIT->history.Steps(), steps) << levelEDIT->history.UndoName();
        EXPECT_EQ(levelEDIT->changed, 0);
    }
}

// A level left without piece sets (Configure Piece Sets took them all out):
// F6 has no set for the palette and J no set to take a terrain from, and
// each says so, with a beep, and how to add one.
TEST_F(Refusals, ALevelWithoutPieceSetsSaysSoForThePaletteAndNextTerrain)
{
    const char* name = "No Sets";
    ASSERT_NO_FATAL_FAILURE(WriteLevelWithoutSets(name));
    ASSERT_NE(OpenLevel(name), nullptr);
    ASSERT_EQ(levelEDIT->level->NumPieceSets(), 0);
    const std::vector<std::vector<UInt16>> before = Layers();
    struct Case
    {
        const char* keys;
        int last;
        const char* words;
    };
    const Case cases[] = {
        {"F6", Qt::Key_F6,
         "This level has no piece set for the palette to show: add one with Piece Sets > Configure Piece "
         "Sets."},
        {"j", Qt::Key_J,
         "This level has no piece set loaded to take a terrain from: add one with Piece Sets > Configure "
         "Piece Sets."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        const int beeps = NQP_BeepCount();
        ASSERT_TRUE(Key(c.keys, c.last));
        Passes(2);
        EXPECT_EQ(NQP_BeepCount(), beeps + 1);
        EXPECT_EQ(psetWIND, nullptr) << "a palette opened";
        EXPECT_EQ(Strip().rfind(c.words, 0), 0u) << "the status strip reads: " << Strip();
        EXPECT_NE(ViewTold(levelEDIT->window).find(c.words), std::string::npos)
            << "a reader of the view is told: " << ViewTold(levelEDIT->window);
        EXPECT_TRUE(Layers() == before) << "a cell changed";
        EXPECT_EQ(levelEDIT->changed, 0);
    }
}

// F6 in a level without piece sets while another level's palette is open:
// the refusal is said, with a beep, and the keyboard stays with the level
// window; the other level's palette does not take it.
TEST_F(Refusals, F6InALevelWithoutPieceSetsKeepsTheKeyboardThoughAnotherLevelsPaletteIsOpen)
{
    const char* name = "No Sets";
    ASSERT_NO_FATAL_FAILURE(WriteLevelWithoutSets(name));
    // Garden Path's palette opened by F6, the keyboard given back by F6.
    ASSERT_NE(OpenLevel(), nullptr);
    ASSERT_TRUE(Key("F6", Qt::Key_F6));
    ASSERT_NE(psetWIND, nullptr) << "F6 opened no palette";
    ASSERT_TRUE(HoldsKeyboard(PlatformWindow(psetWIND))) << "F6 did not give the palette the keyboard";
    ASSERT_TRUE(Key("F6", Qt::Key_F6));
    ASSERT_TRUE(HoldsKeyboard(PlatformWindow(levelEDIT->window)));

    const WindowRef noSets = OpenLevelWindow(name);
    ASSERT_NE(noSets, nullptr);
    Settle();
    WaitUntilMapped(PlatformWindow(noSets));
    ActivateByWindowManager(noSets);
    ASSERT_TRUE(HoldsKeyboard(PlatformWindow(noSets))) << "No Sets does not hold the keyboard";
    ASSERT_EQ(levelEDIT->window, noSets);
    ASSERT_EQ(levelEDIT->level->NumPieceSets(), 0);
    ASSERT_NE(psetWIND, nullptr) << "Garden Path's palette closed: the case has nothing to show";

    const int beeps = NQP_BeepCount();
    ASSERT_TRUE(Key("F6", Qt::Key_F6));
    Passes(2);
    const std::string words = "This level has no piece set for the palette to show: add one with Piece Sets "
                              "> Configure Piece Sets.";
    EXPECT_EQ(NQP_BeepCount(), beeps + 1);
    EXPECT_EQ(Strip().rfind(words, 0), 0u) << "the status strip reads: " << Strip();
    EXPECT_NE(ViewTold(noSets).find(words), std::string::npos)
        << "a reader of the view is told: " << ViewTold(noSets);
    EXPECT_TRUE(HoldsKeyboard(PlatformWindow(noSets))) << "the keyboard left the level window";
    EXPECT_EQ(levelEDIT->changed, 0);
}

// Edit > Copy and Paste work on the pieces picked in the open palette: with
// none picked each beeps and an alert says why and what to do.
TEST_F(Refusals, CopyAndPasteOfPiecesWithNoPiecePickedSayWhyInAnAlert)
{
    std::vector<UInt16> p;
    ASSERT_NO_FATAL_FAILURE(OpenZoomedOut(&p));
    ASSERT_TRUE(Key("Tab", Qt::Key_Tab));
    ASSERT_NE(psetWIND, nullptr) << "Tab opened no palette";
    ASSERT_EQ(levelEDIT->firstChosen, 0xFFFF) << "a piece is picked already";
    const std::vector<std::vector<UInt16>> before = Layers();
    struct Case
    {
        const char* keys;
        const char* words;
    };
    const Case cases[] = {
        {"ctrl+c",
         "No pieces are picked in the palette to copy: click or drag over the pieces in the palette first."},
        {"ctrl+v",
         "No pieces are picked in the palette to paste over: click or drag over the pieces to replace "
         "first."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        NQP_ResponderClear();
        NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
        const int beeps = NQP_BeepCount();
        ASSERT_TRUE(Key(c.keys, Qt::Key_Control));
        EXPECT_EQ(NQP_ResponderPending(), 0) << "no alert came";
        EXPECT_EQ(DialogTexts(), std::vector<std::string>{c.words});
        EXPECT_EQ(NQP_BeepCount(), beeps + 1);
        EXPECT_TRUE(Layers() == before) << "a cell changed";
        EXPECT_EQ(levelEDIT->changed, 0);
    }
}

// A level whose top-left corner was moved near the farthest it can go (as
// some 35 resizes since it was opened that each added 930 cells at the left
// and cut them at the right would leave it): cells added at the left, which
// would move it past that, are refused in an alert that says what to do, and
// the level keeps its size.
TEST_F(Refusals, AResizeThatWouldMoveTheLevelsCornerTooFarSaysSo)
{
    ASSERT_NE(OpenLevel(kField), nullptr);
    levelEDIT->level->resizeOrigin.h = -32760;
    const std::vector<std::vector<UInt16>> before = Layers();
    const size_t steps = levelEDIT->history.Steps();
    NQP_ResponderClear();
    // 20 cells typed under "Add at left:", Save, and the alert's OK.
    NQP_ResponderQueue(act::SetText(FourCC("left"), "20"));
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    const int beeps = NQP_BeepCount();
    ASSERT_TRUE(Key(MenuKeys(PlatformWindow(levelEDIT->window), "Level", "Resize Level\xE2\x80\xA6"),
                    Qt::Key_Return));
    ASSERT_TRUE(WaitFor([&] {
        Passes(1);
        return NQP_ResponderPending() == 0;
    })) << "Resize Level and its alert were not both answered";
    PassesUntilQuiet();
    const std::vector<std::string> texts = DialogTexts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(),
              "The level's top-left corner cannot move more than 32767 cells from where it stood "
              "when the level was opened: choose Resize Level again and add or cut fewer cells at "
              "the left or the top.");
    EXPECT_EQ(NQP_BeepCount(), beeps + 1);
    EXPECT_EQ(levelEDIT->level->sizeX, kFieldWidth);
    EXPECT_EQ(levelEDIT->level->resizeOrigin.h, -32760);
    EXPECT_TRUE(Layers() == before) << "a cell changed";
    EXPECT_EQ(levelEDIT->history.Steps(), steps) << levelEDIT->history.UndoName();
    EXPECT_EQ(levelEDIT->changed, 0);
}

} // namespace
} // namespace editortest

// Box Fill and Flood Fill as a designer uses them: the mode chosen by its
// key, the level dragged or clicked with the X server's mouse, the level
// saved with its key and read back from disk.
#include "FieldKit.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "LevelFill.h"
#include "LevelRegion.h"
#include "LevelTools.h"
#include "NQP_Alert.h"

namespace editortest {
namespace {

constexpr SInt16 kWidth = kFieldWidth, kHeight = kFieldHeight;

class Fill : public Field
{
  protected:
    void TearDown() override
    {
        fillMODE = FillMode::kNone;
        Field::TearDown();
    }
};

TEST_F(Fill, BoxAndFloodFillGiveExactlyTheirCellsAndEachUndoesInOneStep)
{
    std::vector<UInt16> p;
    ASSERT_NO_FATAL_FAILURE(OpenZoomedOut(&p));
    const SInt8 layer = levelEDIT->layer;

    // A two-piece brush repeats from the box's top-left cell.
    Brush({p[0], p[1]}, 2);
    ASSERT_TRUE(Key("ctrl+b", Qt::Key_Control));
    ASSERT_EQ(fillMODE, FillMode::kBox);
    const SInt32 left = 6, top = 4, right = left + 50, bottom = top + 40;
    // Dragged from the bottom-right corner up to the top-left one.
    ASSERT_TRUE(Drag(right - 1, bottom - 1, left, top));
    std::vector<UInt16> box(size_t(kWidth * kHeight), 0);
    for (SInt32 row = top; row < bottom; ++row)
        for (SInt32 column = left; column < right; ++column)
            box[size_t(row * kWidth + column)] = (column - left) % 2 == 0 ? p[0] : p[1];
    EXPECT_EQ(levelEDIT->history.UndoName(), "Fill");
    EXPECT_EQ(Saved(layer), box);

    // A column of the first piece is enclosed by the second's and the empty
    // cells around the box. The brush, a piece over a "nothing here" entry,
    // repeats from the clicked cell up and down: every other cell is left.
    Brush({p[2], -2}, 1);
    ASSERT_TRUE(Key("ctrl+shift+f", Qt::Key_Control));
    ASSERT_EQ(fillMODE, FillMode::kFlood);
    const SInt32 column = left + 2, clicked = top + 11;
    ASSERT_TRUE(Drag(column, clicked, column, clicked));
    std::vector<UInt16> flooded = box;
    for (SInt32 row = top; row < bottom; ++row)
        if ((row - clicked) % 2 == 0) flooded[size_t(row * kWidth + column)] = p[2];
    EXPECT_EQ(levelEDIT->history.UndoName(), "Fill");
    EXPECT_EQ(Saved(layer), flooded);

    // Each fill is one step back.
    ASSERT_TRUE(Key("ctrl+z", Qt::Key_Control));
    EXPECT_EQ(Memory(layer), box);
    ASSERT_TRUE(Key("ctrl+z", Qt::Key_Control));
    EXPECT_EQ(Memory(layer), std::vector<UInt16>(size_t(kWidth * kHeight), 0));
    EXPECT_EQ(Saved(layer), std::vector<UInt16>(size_t(kWidth * kHeight), 0));
}

// A Box Fill drag is the window's passes', as a stroke is, not a loop of its
// own: while the button is held the passes go on, the box's outline
// follows the pointer, and Escape then ends the drag filling nothing; the
// next drag fills its box at its release. The button is let go only once
// the passes were seen with it held (or after half the hang bound).
TEST_F(Fill, ABoxFillDragIsFollowedPassByPassAndEscapeEndsItEmpty)
{
    std::vector<UInt16> p;
    ASSERT_NO_FATAL_FAILURE(OpenZoomedOut(&p));
    const SInt8 layer = levelEDIT->layer;
    Brush({p[0]}, 1);
    ASSERT_TRUE(Key("ctrl+b", Qt::Key_Control));
    ASSERT_EQ(fillMODE, FillMode::kBox);
    const std::vector<UInt16> before = Memory(layer);
    const std::string release = ::testing::TempDir() + "box-drag-release";
    std::filesystem::remove(release);
    const std::string script = "(xdotool mousemove " + At(OnScreen(4, 4)) +
                               " mousedown 1 sleep 0.05 mousemove " + At(OnScreen(8, 7)) +
                               "; for i in $(seq 600); do [ -e " + release +
                               " ] && break; sleep 0.05; done; xdotool mouseup 1) &";
    ASSERT_EQ(std::system(script.c_str()), 0);
    const bool seenHeld = WaitFor([&] {
        Passes(1);
        return NQP_Button() && ToolPressUnderWay() && BoxFillUnderWay();
    });
    if (seenHeld) {
        ASSERT_TRUE(Key("Escape", Qt::Key_Escape));
    }
    std::ofstream(release).put('\n');
    ASSERT_TRUE(WaitFor([&] {
        Passes(1);
        return !NQP_Button() && !ToolPressUnderWay();
    })) << "the drag's release never reached the window";
    PassesUntilQuiet();
    std::filesystem::remove(release);
    ASSERT_TRUE(seenHeld) << "the passes did not go on while the box was dragged";
    EXPECT_EQ(Memory(layer), before) << "Escape let the box fill";
    ASSERT_TRUE(Drag(4, 4, 8, 7));
    std::vector<UInt16> boxed = before;
    for (SInt32 r = 4; r <= 7; ++r)
        for (SInt32 c = 4; c <= 8; ++c)
            boxed[size_t(r * kWidth + c)] = p[0];
    EXPECT_EQ(Memory(layer), boxed);
}

TEST_F(Fill, AFillThatCannotPlaceItsPiecesChangesNothingAndSaysWhy)
{
    std::vector<UInt16> p;
    ASSERT_NO_FATAL_FAILURE(OpenZoomedOut(&p));
    const SInt8 layer = levelEDIT->layer;
    const std::vector<UInt16> empty(size_t(kWidth * kHeight), 0);
    struct Case
    {
        const char* name;
        const char* modeKey;
        bool lock;       // the layer locked first
        bool noProperty; // the brush's second piece given draw property 0
        const char* says;
    };
    const Case cases[] = {
        {"box on a locked layer", "ctrl+b", true, false,
         "locked in this window, so Box Fill changed nothing"},
        {"flood on a locked layer", "ctrl+shift+f", true, false, "so Flood Fill changed nothing"},
        {"box with a piece of draw property 0", "ctrl+b", false, true, "has draw property 0"},
        {"flood with a piece of draw property 0", "ctrl+shift+f", false, true, "has draw property 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fillMODE = FillMode::kNone;
        ASSERT_TRUE(Key(c.modeKey, Qt::Key_Control));
        const SInt8 property = levelEDIT->level->propTable[p[1]];
        if (c.noProperty) levelEDIT->level->propTable[p[1]] = 0;
        Brush({p[0], p[1]}, 2);
        if (c.lock) {
            ASSERT_TRUE(Key("ctrl+l", Qt::Key_Control));
        }
        NQP_ResponderClear();
        NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
        ASSERT_TRUE(Drag(2, 2, 30, 20));
        const std::vector<std::string> texts = DialogTexts();
        ASSERT_FALSE(texts.empty()) << "no dialog said why";
        EXPECT_NE(texts.back().find(c.says), std::string::npos) << texts.back();
        EXPECT_EQ(Memory(layer), empty);
        EXPECT_EQ(levelEDIT->history.UndoName(), "");
        levelEDIT->level->propTable[p[1]] = property;
        if (c.lock) {
            ASSERT_TRUE(Key("ctrl+l", Qt::Key_Control));
        }
    }
    EXPECT_EQ(levelEDIT->changed, 0);
}

// A corner closed only by a diagonal line of pieces from (10, 0) to (0, 10):
// Flood Fill clicked inside it fills the 55 cells above the line and goes
// no further, though each of them but the corner touches an empty cell
// beyond the line at a corner.
TEST_F(Fill, FloodFillDoesNotLeakThroughADiagonalLine)
{
    std::vector<UInt16> p;
    ASSERT_NO_FATAL_FAILURE(OpenZoomedOut(&p));
    const SInt8 layer = levelEDIT->layer;
    constexpr SInt32 kLine = 10;
    std::vector<UInt16> want(size_t(kWidth * kHeight), 0);
    for (SInt32 column = 0; column <= kLine; ++column) {
        const SInt32 cell = (kLine - column) * kWidth + column;
        levelEDIT->level->SetPiece(layer, cell, p[1]);
        want[size_t(cell)] = p[1];
    }
    levelEDIT->DrawWindow(1);
    for (SInt32 row = 0; row < kLine; ++row)
        for (SInt32 column = 0; column + row < kLine; ++column)
            want[size_t(row * kWidth + column)] = p[0];
    Brush({p[0]}, 1);
    ASSERT_TRUE(Key("ctrl+shift+f", Qt::Key_Control));
    ASSERT_EQ(fillMODE, FillMode::kFlood);
    ASSERT_TRUE(Drag(2, 3, 2, 3));
    EXPECT_EQ(levelEDIT->history.UndoName(), "Fill");
    EXPECT_EQ(Saved(layer), want);
}

// Zoomed out to a quarter the window shows the dark beyond the level's right
// edge and bottom. A stamp click there stamps nothing, Box Fill dragged and
// Flood Fill clicked there beep and fill nothing, the Select tool's drag
// there selects nothing and a pasted block clicked there stays carried; a
// box dragged from the level out past its corner fills to the level's edges.
TEST_F(Fill, APressBeyondTheLevelsEdgeChangesNoCell)
{
    std::vector<UInt16> p;
    ASSERT_NO_FATAL_FAILURE(OpenZoomedOut(&p));
    const SInt8 layer = levelEDIT->layer;
    SInt32 lastColumn = 0, lastRow = 0;
    ViewOf(*levelEDIT)
        .CellAt(levelEDIT->portRect.right - 1, levelEDIT->portRect.bottom - 1, &lastColumn, &lastRow);
    ASSERT_GE(lastColumn, kWidth + 6) << "the window shows too little right of the level";
    ASSERT_GE(lastRow, kHeight + 3) << "the window shows too little below the level";
    const std::vector<UInt16> empty(size_t(kWidth * kHeight), 0);
    const SInt32 belowColumn = 20, belowRow = kHeight + 2, rightColumn = kWidth + 4, rightRow = 20;
    Brush({p[0]}, 1);

    // The clicks beyond the level first, then one on it that the test waits
    // for: only that one stamps.
    for (const std::string& click : {DragWords(belowColumn, belowRow, belowColumn, belowRow),
                                     DragWords(rightColumn, rightRow, rightColumn, rightRow)})
        ASSERT_EQ(std::system(click.c_str()), 0) << click;
    ASSERT_TRUE(Drag(5, 5, 5, 5));
    std::vector<UInt16> stamped = empty;
    stamped[size_t(5 * kWidth + 5)] = p[0];
    EXPECT_EQ(Memory(layer), stamped) << "a click beyond the level stamped";
    ASSERT_TRUE(Key("ctrl+z", Qt::Key_Control));
    ASSERT_EQ(Memory(layer), empty);

    struct Case
    {
        const char* name;
        const char* modeKey;
        SInt32 c0, r0, c1, r1;
    };
    const Case cases[] = {
        {"a box dragged right of the level", "ctrl+b", rightColumn, 3, rightColumn + 2, 12},
        {"a box dragged below the level", "ctrl+b", 3, belowRow, 12, belowRow},
        {"a flood click below the level", "ctrl+shift+f", belowColumn, belowRow, belowColumn, belowRow},
        {"a flood click right of the level", "ctrl+shift+f", rightColumn, rightRow, rightColumn, rightRow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fillMODE = FillMode::kNone;
        ASSERT_TRUE(Key(c.modeKey, Qt::Key_Control));
        const int beeps = NQP_BeepCount();
        ASSERT_TRUE(DragUntil(
            c.c0, c.r0, c.c1, c.r1, [&] { return NQP_BeepCount() > beeps; }, "a beep"));
        EXPECT_EQ(Memory(layer), empty);
        EXPECT_EQ(levelEDIT->history.UndoName(), "");
    }

    fillMODE = FillMode::kNone;
    ASSERT_TRUE(Key("ctrl+b", Qt::Key_Control));
    ASSERT_TRUE(Drag(kWidth - 3, kHeight - 2, kWidth + 3, kHeight + 2));
    std::vector<UInt16> corner = empty;
    for (SInt32 row = kHeight - 2; row < kHeight; ++row)
        for (SInt32 column = kWidth - 3; column < kWidth; ++column)
            corner[size_t(row * kWidth + column)] = p[0];
    EXPECT_EQ(Memory(layer), corner) << "a box dragged out of the level";
    ASSERT_TRUE(Key("ctrl+z", Qt::Key_Control));

    ASSERT_TRUE(Key("q", Qt::Key_Q));
    ASSERT_EQ(levelEDIT->tool, kSelectTool) << "q did not choose Select Cells";
    const CellRect& s = levelEDIT->selection;
    ASSERT_TRUE(DragUntil(
        2, 2, 5, 5, [&] { return s.left == 2 && s.top == 2 && s.right == 6 && s.bottom == 6; },
        "the selection of 4 x 4 cells"));
    ASSERT_TRUE(DragUntil(
        rightColumn, 5, rightColumn + 2, 20, [&] { return s.Empty(); }, "the selection dropped"));
    EXPECT_EQ(Memory(layer), empty);

    // A copied block carried by Paste Cells and clicked beyond the level
    // stays carried, placed nowhere.
    ASSERT_TRUE(DragUntil(
        2, 2, 5, 5, [&] { return s.left == 2 && s.top == 2 && s.right == 6 && s.bottom == 6; },
        "the selection of 4 x 4 cells"));
    ASSERT_TRUE(Key("ctrl+shift+c", Qt::Key_Control));
    ASSERT_TRUE(Key("ctrl+shift+v", Qt::Key_Control));
    ASSERT_TRUE(levelEDIT->carrying) << "Paste Cells carries nothing";
    const int beeps = NQP_BeepCount();
    ASSERT_TRUE(DragUntil(
        rightColumn, 5, rightColumn, 5, [&] { return NQP_BeepCount() > beeps; }, "a beep"));
    EXPECT_TRUE(levelEDIT->carrying) << "the click beyond the level dropped the block";
    EXPECT_EQ(levelEDIT->history.UndoName(), "");
    ASSERT_TRUE(Key("Escape", Qt::Key_Escape));
    EXPECT_FALSE(levelEDIT->carrying);
    EXPECT_EQ(Memory(layer), empty);
}

// A level of 300 x 220 cells whose Stamps layer is empty but for a note
// marker with its note and the hero start: the marker picked up by a right
// click and flooded over the layer gives 65,999 cells their own note, more
// than 16 bits count. The flags, one Undo and one Redo, and the saved file
// read back all hold every one.
TEST_F(Fill, AMarkerFloodedWithItsNoteOverMoreCellsThan16BitsCountKeepsEveryNote)
{
    constexpr SInt16 kW = 300, kH = 220;
    constexpr const char* kName = "Noted Field";
    constexpr const char* kNote = "a note for every cell";
    constexpr UInt32 kCells = UInt32(kW) * UInt32(kH) - 1;
    static_assert(kCells > 65535);
    {
        Level level;
        CopyCString(kName, level.name);
        level.Init(kW, kH, 9, 0);
        level.AddPieceSet("Basic Stamps");
        level.AddPieceSet("Basic Stuff");
        level.SetPiece(8, kW + 1, 8);
        level.SetPiece(8, kW * kH - 1, kHeroStart);
        level.pieceParams = new PlistTag;
        level.pieceParams->SetTagName("Piece Params");
        level.pieceParams->NewDictionary(std::to_string(kW + 1).c_str())->SetString255("Note", kNote);
        ASSERT_EQ(level.Save(levelsFILE), 0);
        level.Dispose();
        written.push_back(kName);
    }
    ASSERT_NE(OpenLevel(kName), nullptr);
    ASSERT_TRUE(Key("8", Qt::Key_8));
    ASSERT_EQ(levelEDIT->layer, 8);
    const std::string pickup = "xdotool mousemove " + At(OnScreen(1, 1)) + " click 3";
    ASSERT_EQ(std::system(pickup.c_str()), 0) << pickup;
    ASSERT_TRUE(WaitFor([&] {
        Passes(1);
        return pickupPlist != nullptr;
    })) << "the right click picked no parameters up";
    ASSERT_TRUE(Key("ctrl+shift+f", Qt::Key_Control));
    ASSERT_EQ(fillMODE, FillMode::kFlood);
    ASSERT_TRUE(Drag(5, 5, 5, 5));
    EXPECT_EQ(levelEDIT->history.UndoName(), "Fill");

    // The notes of a level: how many, and whether each cell but the hero's holds one.
    auto notes = [&](Level* level, const Array<unsigned char>* flags) {
        UInt32 noted = 0, flagged = 0;
        for (UInt32 i = 0; level->pieceParams && i < level->pieceParams->NumChildren(); ++i) {
            Str255 note{};
            level->pieceParams->GetChild(i)->GetString255("Note", note, 0);
            noted += std::string(reinterpret_cast<const char*>(note + 1), note[0]) == kNote;
        }
        for (UInt32 i = 0; flags && i < flags->Size(); ++i)
            flagged += (*flags)[i] != 0;
        return std::vector<UInt32>{level->pieceParams ? level->pieceParams->NumChildren() : 0, noted,
                                   flagged};
    };
    EXPECT_EQ(notes(levelEDIT->level, &levelEDIT->hasParams), std::vector<UInt32>({kCells, kCells, kCells}));
    ASSERT_TRUE(Key("ctrl+z", Qt::Key_Control));
    EXPECT_EQ(notes(levelEDIT->level, &levelEDIT->hasParams), std::vector<UInt32>({1, 1, 1}));
    ASSERT_TRUE(Key("ctrl+shift+z", Qt::Key_Control));
    EXPECT_EQ(notes(levelEDIT->level, &levelEDIT->hasParams), std::vector<UInt32>({kCells, kCells, kCells}));
    std::unique_ptr<Level> disk = SaveAndRead(kName);
    ASSERT_NE(disk, nullptr);
    EXPECT_EQ(notes(disk.get(), nullptr), std::vector<UInt32>({kCells, kCells, 0}));
    EXPECT_EQ(disk->GetPiece(8, kW * kH - 2), 8);
}

} // namespace
} // namespace editortest

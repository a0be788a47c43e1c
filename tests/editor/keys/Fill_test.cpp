// Box Fill and Flood Fill as a designer uses them: the mode chosen by its
// key, the level dragged or clicked with the X server's mouse, the level
// saved with its key and read back from disk.
#include "FieldKit.h"

#include <string>
#include <vector>

#include "LevelFill.h"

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

} // namespace
} // namespace editortest

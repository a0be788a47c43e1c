// Box Fill and Flood Fill as a designer uses them: the mode chosen by its
// key, the level dragged or clicked with the X server's mouse, the level
// saved with its key and read back from disk.
#include "KeysKit.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/EditorTestEnv.h"
#include "LevelFill.h"
#include "LevelView.h"
#include "LevelZoom.h"
#include "Menus.h"
#include "NQ_Levels.h"
#include "NQ_FileClass.h"
#include "NQP_Window.h"
#include "editor/levelsfiles/LevelsFilesKit.h"
#include "editor/piececmds/PieceCmdsKit.h"

namespace editortest {
namespace {

constexpr const char* kField = "Fill Field";
constexpr SInt16 kWidth = 70, kHeight = 50;
constexpr UInt16 kHeroStart = 3603;

class Fill : public Keys
{
  protected:
    void SetUp() override
    {
        Keys::SetUp();
        Level level;
        CopyCString(kField, level.name);
        level.Init(kWidth, kHeight, 9, 0);
        level.AddPieceSet("Basic Stamps");
        level.AddPieceSet("Basic Stuff");
        // A level is saved only with a hero start.
        level.SetPiece(8, kWidth * kHeight - 1, kHeroStart);
        ASSERT_EQ(level.Save(levelsFILE), 0);
        level.Dispose();
        BuildLevelMenu();
    }
    void TearDown() override
    {
        fillMODE = FillMode::kNone;
        Keys::TearDown();
        std::error_code ignored;
        std::filesystem::remove(std::string(levelsFILE) + "/" + kField + ".plist", ignored);
        BuildLevelMenu();
    }

    // Three pieces of one layer below the Stamps that the level can place;
    // the layer's key is typed to make it current.
    ::testing::AssertionResult ChoosePieces(std::vector<UInt16>* pieces)
    {
        Level* level = levelEDIT->level;
        for (SInt8 layer = 0; layer < 8; ++layer) {
            pieces->clear();
            for (SInt16 s = 0; s < level->NumPieceSets(); ++s) {
                PieceSet* set = level->pset[UInt32(s)];
                for (SInt32 k = 0; set && k < set->NumPieces() && pieces->size() < 3; ++k) {
                    const UInt16 g = set->GlobalPiece(UInt16(k));
                    if (set->Layer(UInt16(k)) == layer && level->propTable[g] != 0) pieces->push_back(g);
                }
            }
            if (pieces->size() < 3) continue;
            if (std::string lost = Type(std::to_string(layer), Qt::Key_0 + layer); !lost.empty())
                return ::testing::AssertionFailure() << lost;
            PassesUntilQuiet();
            if (levelEDIT->layer != layer)
                return ::testing::AssertionFailure()
                       << "the key " << int(layer) << " did not choose its layer";
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "no layer of the level's sets has three placeable pieces";
    }

    // The brush: `entries` row by row, `columns` wide.
    void Brush(const std::vector<long>& entries, size_t columns)
    {
        levelEDIT->ClearBuffer();
        levelEDIT->SetBufferSize(UInt8(columns), UInt8(entries.size() / columns));
        for (size_t i = 0; i < entries.size(); ++i)
            levelEDIT->SetBuffer(UInt8(i % columns), UInt8(i / columns), entries[i]);
    }

    // The centre of a cell on the X server's screen.
    QPoint OnScreen(SInt32 column, SInt32 row)
    {
        const Rect r = ViewOf(*levelEDIT).CellRect(column, row);
        NQPPoint p{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)};
        NQP_LocalToGlobal(PlatformWindow(levelEDIT->window), &p);
        return QPoint(p.h, p.v);
    }

    // A drag with the X server's mouse from one cell to another, then passes
    // until the level's edits moved on (or `settled` holds).
    ::testing::AssertionResult Drag(SInt32 c0, SInt32 r0, SInt32 c1, SInt32 r1)
    {
        const QPoint a = OnScreen(c0, r0), b = OnScreen(c1, r1);
        const UInt32 before = levelEDIT->editGeneration;
        const size_t dialogs = NQP_ResponderRecords().size();
        const std::string drag = "xdotool mousemove " + std::to_string(a.x()) + " " + std::to_string(a.y()) +
                                 " mousedown 1 mousemove " + std::to_string((a.x() + b.x()) / 2) + " " +
                                 std::to_string((a.y() + b.y()) / 2) + " mousemove " + std::to_string(b.x()) +
                                 " " + std::to_string(b.y()) + " mouseup 1";
        if (std::system(drag.c_str()) != 0) return ::testing::AssertionFailure() << drag << " failed";
        if (!WaitFor([&] {
                Passes(1);
                return levelEDIT->editGeneration != before || NQP_ResponderRecords().size() != dialogs;
            }))
            return ::testing::AssertionFailure()
                   << "the level never changed, nor a dialog showed, after " << drag;
        PassesUntilQuiet();
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult Key(const std::string& keys, int last)
    {
        if (std::string lost = Type(keys, last); !lost.empty()) return ::testing::AssertionFailure() << lost;
        PassesUntilQuiet();
        return ::testing::AssertionSuccess();
    }

    // The current layer's cells as the saved file holds them.
    std::vector<UInt16> Saved(SInt8 layer)
    {
        // Save asks first.
        NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
        EXPECT_TRUE(Key("ctrl+s", Qt::Key_Control));
        EXPECT_EQ(NQP_ResponderPending(), 0) << "ctrl+s asked nothing";
        EXPECT_EQ(levelEDIT->changed, 0) << "ctrl+s left the level unsaved";
        EXPECT_EQ(RunLevelsChecker(levelsFILE, Text(filePREFS.cryptKey), mainLevelsFILE), 0);
        std::unique_ptr<Level> disk = piececmdstest::ReadLevel(kField);
        if (!disk) {
            ADD_FAILURE() << "the saved level cannot be read";
            return {};
        }
        std::vector<UInt16> cells;
        for (SInt32 cell = 0; cell < disk->NumPieces(); ++cell)
            cells.push_back(disk->piece[UInt32(layer)][UInt32(cell)]);
        return cells;
    }

    std::vector<UInt16> Memory(SInt8 layer)
    {
        std::vector<UInt16> cells;
        for (SInt32 cell = 0; cell < levelEDIT->level->NumPieces(); ++cell)
            cells.push_back(levelEDIT->level->piece[UInt32(layer)][UInt32(cell)]);
        return cells;
    }

    // The field level open with its pieces chosen (`p`), zoomed out to 1/4,
    // where 50 x 40 cells fit the window.
    void OpenZoomedOut(std::vector<UInt16>* p)
    {
        ASSERT_NE(OpenLevel(kField), nullptr);
        ASSERT_TRUE(ChoosePieces(p));
        while (levelEDIT->viewDivisor < 4)
            ASSERT_TRUE(Key("ctrl+minus", Qt::Key_Control));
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

} // namespace
} // namespace editortest

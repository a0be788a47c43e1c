// Strokes as a quick hand draws them, with the X server's mouse while the
// program works: a flick of a few cells, a drag of a row in motions 2 ms
// apart, diagonals, one long motion, at 1:1, 1/2 and 1/8, with a brush of
// several cells, with Shift's axis lock, the eraser and the random brush.
// Every cell the path crossed is painted, nothing off it, and each stroke
// is one step of Undo.
#include "editor/keys/FieldKit.h"

#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "LevelTools.h"
#include "LevelView.h"
#include "ToolsScreen.h"
#include "RandomBrush.h"
#include "StrokePath.h"

namespace editortest {
namespace {

using CellSet = std::set<std::pair<SInt32, SInt32>>; // (column, row)

// Processes that keep busy every core the test may run on while they live,
// as a designer's build or game does beside the editor: one on each, held
// there, and none on the cores the test was not given (other programs' own).
class CpuStress
{
  public:
    CpuStress()
    {
        cpu_set_t mine;
        CPU_ZERO(&mine);
        if (sched_getaffinity(0, sizeof mine, &mine) != 0) return;
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (!CPU_ISSET(cpu, &mine)) continue;
            const pid_t pid = fork();
            if (pid == 0) {
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(cpu, &one);
                sched_setaffinity(0, sizeof one, &one);
                std::atomic<unsigned long> spins{0};
                for (;;)
                    spins.fetch_add(1, std::memory_order_relaxed);
            }
            if (pid > 0) pids.push_back(pid);
        }
    }
    ~CpuStress()
    {
        for (pid_t pid : pids)
            kill(pid, SIGKILL);
        for (pid_t pid : pids)
            waitpid(pid, nullptr, 0);
    }
    size_t Count() const { return pids.size(); }

  private:
    std::vector<pid_t> pids;
};

class Strokes : public Field
{
  protected:
    // The field open, one piece of a layer below the Stamps in a 1 x 1 brush,
    // at the scale 1/divisor (Ctrl+minus until it is reached).
    void OpenAt(SInt32 divisor)
    {
        ASSERT_NE(OpenLevel(kField), nullptr);
        ASSERT_TRUE(ChoosePieces(&pieces));
        layer = levelEDIT->layer;
        Brush({pieces[0]}, 1);
        while (levelEDIT->viewDivisor < divisor)
            ASSERT_TRUE(Key("ctrl+minus", Qt::Key_Control));
        ASSERT_EQ(levelEDIT->viewDivisor, divisor);
        Move(-1, -1);
    }

    // The pointer to a cell's centre, the button up, and the passes quiet.
    void Move(SInt32 column, SInt32 row)
    {
        const QPoint at = column < 0 ? OnScreen(0, 0) - QPoint(40, 40) : OnScreen(column, row);
        ASSERT_EQ(std::system(("xdotool mousemove " + At(at)).c_str()), 0);
        PassesUntilQuiet();
    }

    // A stroke through the cells `path` (a press at the first, a motion to
    // each of the others, `pause` between them, the release at the last) sent
    // by the X server while the program works; passes until it is over.
    // With `pressOnEntry` the pointer comes into the window from outside it
    // and is pressed at once, no pass between.
    ::testing::AssertionResult Stroke(const std::vector<std::pair<SInt32, SInt32>>& path, const char* pause,
                                      const char* modifier = nullptr, bool pressOnEntry = false)
    {
        std::string words = "xdotool";
        if (modifier) words += std::string(" keydown ") + modifier;
        words += " mousemove " + At(OnScreen(path[0].first, path[0].second)) +
                 (pressOnEntry ? " mousedown 1" : " sleep 0.05 mousedown 1");
        for (size_t i = 1; i < path.size(); ++i) {
            if (pause) words += std::string(" sleep ") + pause;
            words += " mousemove " + At(OnScreen(path[i].first, path[i].second));
        }
        words += " mouseup 1";
        if (modifier) words += std::string(" keyup ") + modifier;
        const size_t steps = levelEDIT->history.Steps();
        if (RunWhilePassing(words) != 0) return ::testing::AssertionFailure() << words << " failed";
        if (!WaitFor([&] {
                Passes(1);
                return pieceEditMODE == 0 && !NQP_Button() && levelEDIT->history.Steps() != steps;
            }))
            return ::testing::AssertionFailure()
                   << "the stroke never ended as one new step of Undo (steps " << steps << ", now "
                   << levelEDIT->history.Steps() << ") after " << words;
        PassesUntilQuiet();
        if (levelEDIT->history.Steps() != steps + 1)
            return ::testing::AssertionFailure()
                   << "the stroke made " << levelEDIT->history.Steps() - steps << " steps of Undo, not one";
        return ::testing::AssertionSuccess();
    }

    // xdotool's words sent whole while the program takes none of them (no
    // pass runs until they are all with the X server), then passes until
    // the program has made `steps` new steps of Undo and the button is up.
    ::testing::AssertionResult Queued(const std::string& words, size_t steps)
    {
        const size_t before = levelEDIT->history.Steps();
        if (std::system(words.c_str()) != 0) return ::testing::AssertionFailure() << words << " failed";
        if (!WaitFor([&] {
                Passes(1);
                return pieceEditMODE == 0 && !NQP_Button() && levelEDIT->history.Steps() == before + steps;
            }))
            return ::testing::AssertionFailure()
                   << "the strokes never ended as " << steps << " new steps of Undo (now "
                   << levelEDIT->history.Steps() - before << ") after " << words;
        PassesUntilQuiet();
        return ::testing::AssertionSuccess();
    }

    // The cells of the layer that hold `piece` (any piece when 0) in the
    // columns and rows given.
    CellSet Painted(SInt32 columns, SInt32 rows, UInt16 piece = 0)
    {
        CellSet cells;
        for (SInt32 r = 0; r < rows; ++r)
            for (SInt32 c = 0; c < columns; ++c) {
                const UInt16 v = (*levelEDIT->level)(SInt16(c), SInt16(r), layer);
                if (piece ? v == piece : v != 0) cells.insert({c, r});
            }
        return cells;
    }

    // The layer emptied in the level and the window drawn again.
    void ClearLayer()
    {
        for (SInt32 r = 0; r < kFieldHeight; ++r)
            for (SInt32 c = 0; c < kFieldWidth; ++c)
                if (c != kFieldWidth - 1 || r != kFieldHeight - 1)
                    (*levelEDIT->level)(SInt16(c), SInt16(r), layer) = 0;
        levelEDIT->Redraw();
        PassesUntilQuiet();
    }

    // The cells of a row from `first` to `last`.
    static CellSet Row(SInt32 row, SInt32 first, SInt32 last)
    {
        CellSet cells;
        for (SInt32 c = first; c <= last; ++c)
            cells.insert({c, row});
        return cells;
    }
    static CellSet Column(SInt32 column, SInt32 first, SInt32 last)
    {
        CellSet cells;
        for (SInt32 r = first; r <= last; ++r)
            cells.insert({column, r});
        return cells;
    }
    static std::vector<std::pair<SInt32, SInt32>> RowPath(SInt32 row, SInt32 first, SInt32 last)
    {
        std::vector<std::pair<SInt32, SInt32>> path;
        for (SInt32 c = first; c <= last; ++c)
            path.push_back({c, row});
        return path;
    }

    std::vector<UInt16> pieces;
    SInt8 layer = 0;
};

// A flick: pressed in a cell, moved once three cells on and released at
// once, the way a designer drops a piece a few cells along, with every core
// the test runs on busy. The press's cell, the two crossed and the release's are stamped,
// every time.
TEST_F(Strokes, AFlickOfThreeCellsPaintsItsFourCellsUnderACpuStress)
{
    ASSERT_NO_FATAL_FAILURE(OpenAt(1));
    SInt32 firstColumn = 0, firstRow = 0, lastColumn = -1, lastRow = -1;
    ViewOf(*levelEDIT).VisibleCells(&firstColumn, &firstRow, &lastColumn, &lastRow);
    ASSERT_GE(lastColumn, 19) << "the view shows twenty columns";
    ASSERT_GE(lastRow, 11) << "the view shows twelve rows";
    CpuStress stress;
    ASSERT_GT(stress.Count(), 0u) << "no process to load the cores";
    int whole = 0;
    for (int flick = 0; flick < 60; ++flick) {
        // Twelve rows of five flicks, each on cells of its own.
        const SInt32 row = flick % 12, from = (flick / 12) * 4;
        SCOPED_TRACE("flick " + std::to_string(flick) + " along row " + std::to_string(row));
        const CellSet before = Painted(20, 12);
        ASSERT_TRUE(Stroke({{from, row}, {from + 3, row}}, nullptr));
        CellSet expected = before;
        for (SInt32 c = from; c <= from + 3; ++c)
            expected.insert({c, row});
        const CellSet painted = Painted(20, 12, pieces[0]);
        EXPECT_EQ(painted, expected);
        if (painted == expected) ++whole;
    }
    EXPECT_EQ(whole, 60) << "flicks painted whole";
}

// A row dragged in thirteen motions of a cell, 2 ms apart, then released: all
// fourteen cells, thirty times over; one Ctrl+Z takes back the last stroke
// whole and nothing else.
TEST_F(Strokes, AQuickDragOfARowPaintsEveryCellAsOneStep)
{
    ASSERT_NO_FATAL_FAILURE(OpenAt(1));
    for (int drag = 0; drag < 30; ++drag) {
        const SInt32 row = 1 + drag % 10;
        SCOPED_TRACE("drag " + std::to_string(drag) + " along row " + std::to_string(row));
        if (drag % 10 == 0) ClearLayer();
        ASSERT_TRUE(Stroke(RowPath(row, 1, 14), "0.002"));
        CellSet expected;
        for (SInt32 r = 1; r <= row; ++r)
            for (SInt32 c = 1; c <= 14; ++c)
                expected.insert({c, r});
        EXPECT_EQ(Painted(20, 12), expected);
        if (drag % 10 == 9) {
            EXPECT_EQ(DiffersFromAFullRedraw(levelEDIT->window, levelEDIT), "")
                << "the window does not show the strokes' cells";
        }
    }
    // The last drag was along row 10.
    ASSERT_TRUE(Key("ctrl+z", Qt::Key_Control));
    CellSet left;
    for (SInt32 r = 1; r <= 9; ++r)
        for (SInt32 c = 1; c <= 14; ++c)
            left.insert({c, r});
    EXPECT_EQ(Painted(20, 12), left) << "one Ctrl+Z after the thirtieth drag";
}

// Diagonals and lines at other angles, in motions of a cell or in one
// motion, at each scale: the cells nearest the line, written out.
TEST_F(Strokes, DiagonalsAndLongMotionsAtEachScalePaintTheirLine)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<SInt32, SInt32>> path;
        const char* pause;
        CellSet cells;
    };
    const Case cases[] = {
        {"a diagonal down and right in eight motions",
         {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9}},
         "0.002",
         {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9}}},
        {"a diagonal up and left in one motion",
         {{9, 9}, {1, 1}},
         nullptr,
         {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9}}},
        {"a shallow line in one motion",
         {{0, 0}, {6, 2}},
         nullptr,
         {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}, {6, 2}}},
        {"a steep line up in one motion",
         {{3, 9}, {5, 3}},
         nullptr,
         {{3, 9}, {3, 8}, {4, 7}, {4, 6}, {4, 5}, {5, 4}, {5, 3}}},
        // 30 ms apart: a busy X server joins motions that reach it together,
        // and the bend's corner must reach the program as its own place.
        {"a bend: right, then down, in two motions",
         {{2, 2}, {8, 2}, {8, 7}},
         "0.03",
         {{2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2}, {7, 2}, {8, 2}, {8, 3}, {8, 4}, {8, 5}, {8, 6}, {8, 7}}},
    };
    for (SInt32 divisor : {1, 2, 8}) {
        SCOPED_TRACE("at 1/" + std::to_string(divisor));
        ASSERT_NO_FATAL_FAILURE(OpenAt(divisor));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            ClearLayer();
            ASSERT_TRUE(Stroke(c.path, c.pause));
            EXPECT_EQ(Painted(20, 20), c.cells);
            EXPECT_EQ(DiffersFromAFullRedraw(levelEDIT->window, levelEDIT), "")
                << "the window does not show the stroke's cells";
        }
        CloseAllLevelWindows();
        Settle();
    }
}

// The line between two places of the path, as the manual gives it: a cell a
// column or a row along the longer axis, the nearest to the line, halves
// rounded away from the start; in every direction, with a tie each way.
TEST(LineOfAStroke, EachStepTakesTheNearestCellHalvesAwayFromTheStart)
{
    struct Case
    {
        const char* what;
        SInt32 fromColumn, fromRow, toColumn, toRow;
        std::vector<std::pair<SInt32, SInt32>> cells;
    };
    const Case cases[] = {
        {"shallow, right and down, two ties", 0, 0, 4, 2, {{1, 1}, {2, 1}, {3, 2}, {4, 2}}},
        {"the same line drawn back: its ties go the other way", 4, 2, 0, 0, {{3, 1}, {2, 1}, {1, 0}, {0, 0}}},
        {"steep, down and left, two ties", 5, 0, 3, 4, {{4, 1}, {4, 2}, {3, 3}, {3, 4}}},
        {"shallow, up and left, no tie", 6, 5, 0, 3, {{5, 5}, {4, 4}, {3, 4}, {2, 4}, {1, 3}, {0, 3}}},
        {"from beyond the level's left edge", -1, 0, 1, 1, {{0, 1}, {1, 1}}},
        {"one cell on", 0, 0, 1, 0, {{1, 0}}},
        {"no move", 2, 2, 2, 2, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<SInt32, SInt32>> cells;
        for (const PathCell& cell : CellsOfLine(c.fromColumn, c.fromRow, c.toColumn, c.toRow))
            cells.emplace_back(cell.column, cell.row);
        EXPECT_EQ(cells, c.cells) << c.what;
    }
}

// A stroke carried past the window's right edge goes on along the last
// column the view shows, where the brush's frame stays: a quick motion out
// paints what a slow one, seen a cell at a time, does, never a line bent
// towards the edge before the pointer reached it.
TEST_F(Strokes, AStrokeCarriedPastTheWindowsEdgeRunsAlongItAsASlowOneDoes)
{
    ASSERT_NO_FATAL_FAILURE(OpenAt(1));
    SInt32 firstColumn = 0, firstRow = 0, lastColumn = -1, lastRow = -1;
    ViewOf(*levelEDIT).VisibleCells(&firstColumn, &firstRow, &lastColumn, &lastRow);
    ASSERT_EQ(lastColumn, 19) << "the view's last column";
    const CellSet alongTheEdge{{18, 2}, {19, 3}, {19, 4}, {19, 5}, {19, 6}, {19, 7}, {19, 8}, {19, 9}};
    // Seven cells right and down from column 18, past the edge at column 19.
    ASSERT_TRUE(Stroke({{18, 2}, {25, 9}}, nullptr));
    EXPECT_EQ(Painted(30, 12), alongTheEdge) << "one quick motion out of the window";
    ClearLayer();
    ASSERT_TRUE(Stroke({{18, 2}, {19, 3}, {20, 4}, {21, 5}, {22, 6}, {23, 7}, {24, 8}, {25, 9}}, "0.1"));
    EXPECT_EQ(Painted(30, 12), alongTheEdge) << "the same line drawn slowly";
    EXPECT_EQ(DiffersFromAFullRedraw(levelEDIT->window, levelEDIT), "")
        << "the window does not show the stroke's cells";
}

// At 1/8 a motion crosses many cells: a row of sixty cells in one motion.
TEST_F(Strokes, AtAnEighthOneMotionPaintsSixtyCells)
{
    ASSERT_NO_FATAL_FAILURE(OpenAt(8));
    ASSERT_TRUE(Stroke({{2, 30}, {61, 30}}, nullptr));
    EXPECT_EQ(Painted(kFieldWidth, kFieldHeight - 1), Row(30, 2, 61));
}

// A brush of 2 x 2: its first cell travels the line; Shift's axis lock
// keeps the row of the first move; the eraser takes the path's cells away.
TEST_F(Strokes, ABrushOfFourCellsTheAxisLockAndTheEraserFollowThePath)
{
    ASSERT_NO_FATAL_FAILURE(OpenAt(1));
    Brush({pieces[0], pieces[1], pieces[2], pieces[0]}, 2);
    ASSERT_TRUE(Stroke({{1, 1}, {5, 1}}, nullptr));
    EXPECT_EQ(
        Painted(20, 12),
        (CellSet{
            {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2}}));
    EXPECT_EQ((*levelEDIT->level)(6, 1, layer), pieces[1]) << "the brush's top-right at the release";
    EXPECT_EQ((*levelEDIT->level)(5, 2, layer), pieces[2]) << "the brush's bottom-left at the release";

    ClearLayer();
    Brush({pieces[0]}, 1);
    // Right along row 5 first, then down and on: held to row 5. 30 ms apart:
    // the first move must reach the program alone, or a busy X server joins
    // it with the next and the lock takes the column.
    ASSERT_TRUE(Stroke({{2, 5}, {4, 5}, {7, 9}, {9, 11}}, "0.03", "shift"));
    EXPECT_EQ(Painted(20, 12), Row(5, 2, 9));

    // The eraser across the row just painted: cells 4 to 7 gone.
    Brush({0}, 1);
    ASSERT_TRUE(Stroke({{4, 5}, {7, 5}}, nullptr));
    EXPECT_EQ(levelEDIT->history.UndoName(), "Erase");
    EXPECT_EQ(Painted(20, 12), (CellSet{{2, 5}, {3, 5}, {8, 5}, {9, 5}}));
}

// A random brush's stroke over a row and back: a piece of the brush in
// every cell the path crossed, nothing beside it.
TEST_F(Strokes, TheRandomBrushDrawsOnceACellAlongTheWholePath)
{
    ASSERT_NO_FATAL_FAILURE(OpenAt(1));
    for (UInt16 p : pieces)
        levelEDIT->randomBrush.Add(p);
    ASSERT_FALSE(levelEDIT->randomBrush.Empty());
    // 30 ms apart, as the bend's: the turn must reach the program as its own place.
    ASSERT_TRUE(Stroke({{1, 3}, {12, 3}, {4, 3}}, "0.03"));
    EXPECT_EQ(levelEDIT->history.UndoName(), "Stamp (random)");
    EXPECT_EQ(Painted(20, 12), Row(3, 1, 12));
    for (SInt32 c = 1; c <= 12; ++c) {
        const UInt16 v = (*levelEDIT->level)(SInt16(c), 3, layer);
        EXPECT_TRUE(v == pieces[0] || v == pieces[1] || v == pieces[2]) << "column " << c << " holds " << v;
    }
    levelEDIT->randomBrush.Clear();
}

// A layer chosen by its key in the Layer menu empties the brush, so the next
// stroke erases: said before the press in the status strip (which a reader
// hears), as the eraser chosen by E is, and the stroke's step is an Erase.
TEST_F(Strokes, AStampWithTheBrushALayerKeyEmptiedIsSaidToEraseBeforeThePress)
{
    ASSERT_NO_FATAL_FAILURE(OpenAt(1));
    auto strip = [] {
        QAccessibleInterface* bar = LevelStatusBar(levelEDIT->window);
        return bar ? bar->text(QAccessible::Name).toStdString() : std::string("(no status bar)");
    };
    ASSERT_TRUE(Stroke({{2, 2}, {4, 2}}, nullptr));
    Move(8, 8);
    EXPECT_EQ(strip().find("erasing"), std::string::npos) << strip();
    const SInt8 other = layer == 0 ? 1 : 0;
    ASSERT_TRUE(Key(std::to_string(other), Qt::Key_0 + other));
    ASSERT_EQ(levelEDIT->layer, other);
    ASSERT_TRUE(Key(std::to_string(layer), Qt::Key_0 + layer));
    ASSERT_EQ(levelEDIT->layer, layer);
    ASSERT_TRUE(levelEDIT->BrushErases()) << "the Layer menu's key kept the brush";
    Move(8, 8);
    EXPECT_NE(strip().find("tool: Stamp, erasing"), std::string::npos) << strip();
    ASSERT_TRUE(Stroke({{2, 2}, {3, 2}}, nullptr));
    EXPECT_EQ(levelEDIT->history.UndoName(), "Erase");
    EXPECT_EQ(Painted(20, 12), (CellSet{{4, 2}}));
}

// Shift held at a stroke's first move that leaves the press's cell keeps the
// stroke on that move's row when it stayed in the row, else (a diagonal too)
// on its column, to the release; the frame under the pointer is held there
// with it. Shift held as the pointer comes into the window and presses at
// once, before any pass has drawn the frame there, locks nothing until that
// first move: the stroke is not pulled to the view's left column.
TEST_F(Strokes, ShiftHoldsAStrokeToTheAxisOfItsFirstMove)
{
    ASSERT_NO_FATAL_FAILURE(OpenAt(1));
    struct Case
    {
        const char* what;
        std::vector<std::pair<SInt32, SInt32>> path;
        bool pressOnEntry;
        CellSet cells;
    };
    const Case cases[] = {
        {"first along a diagonal, then right and down: the column",
         {{4, 2}, {5, 3}, {9, 3}, {6, 8}},
         false,
         Column(4, 2, 8)},
        {"first down the column, then right", {{3, 2}, {3, 4}, {8, 6}}, false, Column(3, 2, 6)},
        {"first along the row, then down a diagonal", {{2, 9}, {4, 9}, {7, 11}}, false, Row(9, 2, 7)},
        {"pressed as it came in, then along row 5", {{3, 5}, {6, 5}, {9, 7}}, true, Row(5, 3, 9)},
        {"pressed as it came in, then along row 7", {{4, 7}, {8, 7}, {10, 9}}, true, Row(7, 4, 10)},
        {"pressed as it came in, then along row 3", {{5, 3}, {7, 3}, {12, 1}}, true, Row(3, 5, 12)},
        {"pressed as it came in, then down column 11", {{11, 2}, {11, 5}, {14, 8}}, true, Column(11, 2, 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearLayer();
        Move(-1, -1);
        // 30 ms apart: the first move must reach the program alone, or a busy
        // X server joins it with the next.
        ASSERT_TRUE(Stroke(c.path, "0.03", "shift", c.pressOnEntry));
        EXPECT_EQ(Painted(20, 12), c.cells);
    }
}

// A random brush drawn along a row and back over it draws no cell twice: the
// row holds what the same draws give drawn one way.
TEST_F(Strokes, TheRandomBrushDrawnThereAndBackEqualsOneWayWithTheSameSeed)
{
    ASSERT_NO_FATAL_FAILURE(OpenAt(1));
    for (UInt16 p : pieces)
        levelEDIT->randomBrush.Add(p);
    auto row = [&] {
        std::vector<UInt16> cells;
        for (SInt32 c = 0; c < 20; ++c)
            cells.push_back((*levelEDIT->level)(SInt16(c), 3, layer));
        return cells;
    };
    SeedRandomBrushes(20261218);
    ASSERT_TRUE(Stroke({{1, 3}, {12, 3}}, "0.03"));
    const std::vector<UInt16> oneWay = row();
    ClearLayer();
    SeedRandomBrushes(20261218);
    ASSERT_TRUE(Stroke({{1, 3}, {12, 3}, {4, 3}}, "0.03"));
    EXPECT_EQ(row(), oneWay);
    EXPECT_EQ(Painted(20, 12), Row(3, 1, 12));
    levelEDIT->randomBrush.Clear();
}

// Strokes the X server holds whole before the program takes any of them: the
// motions of one sent together, the release in the same batch as the last
// motion, and two strokes queued before the first press is taken. Each
// stroke paints its own path to its own release, as one step.
TEST_F(Strokes, StrokesQueuedWholeBeforeTheProgramLooksPaintTheirOwnPaths)
{
    ASSERT_NO_FATAL_FAILURE(OpenAt(1));
    auto press = [&](SInt32 c, SInt32 r) { return " mousemove " + At(OnScreen(c, r)) + " mousedown 1"; };
    auto move = [&](SInt32 c, SInt32 r) { return " mousemove " + At(OnScreen(c, r)); };
    struct Case
    {
        const char* what;
        std::string words;
        size_t steps;
        CellSet cells;
    };
    CellSet two = Row(2, 2, 6);
    for (const auto& cell : Row(8, 3, 9))
        two.insert(cell);
    const Case cases[] = {
        {"motions sent together, the release with the last",
         "xdotool" + press(2, 5) + move(4, 5) + move(6, 5) + move(9, 5) + " mouseup 1", 1, Row(5, 2, 9)},
        // A pause between the strokes, for the window manager's grab of a
        // press (which may join the motions after it) to end first.
        {"two strokes queued",
         "xdotool" + press(2, 2) + move(4, 2) + move(6, 2) + " mouseup 1 sleep 0.1" + press(3, 8) +
             move(6, 8) + move(9, 8) + " mouseup 1",
         2, two},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearLayer();
        Move(-1, -1);
        ASSERT_TRUE(Queued(c.words, c.steps));
        EXPECT_EQ(Painted(20, 12), c.cells);
    }
}

// A held stroke of the stamp ends at Escape, what it stamped kept as one
// step, or at Undo chosen by its key, which takes it back: either way the
// rest of the drag stamps nothing. The button is let go only once the key
// was taken (or after half the hang bound).
TEST_F(Strokes, EscapeOrAnUndoDuringAHeldStrokeEndsItTheRestOfTheDragPaintsNothing)
{
    ASSERT_NO_FATAL_FAILURE(OpenAt(1));
    struct Case
    {
        const char* keys;
        int last;
        CellSet left;
        const char* redo; // the stroke is a step to redo after the Undo
    };
    const Case cases[] = {{"Escape", Qt::Key_Escape, Row(4, 2, 5), ""},
                          {"ctrl+z", Qt::Key_Control, {}, "Stamp"}};
    const std::string release = ::testing::TempDir() + "held-stamp-release";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        ClearLayer();
        Move(-1, -1);
        std::filesystem::remove(release);
        const size_t steps = levelEDIT->history.Steps();
        const std::string script = "(xdotool mousemove " + At(OnScreen(2, 4)) +
                                   " mousedown 1 sleep 0.05 mousemove " + At(OnScreen(5, 4)) +
                                   "; for i in $(seq 600); do [ -e " + release +
                                   " ] && break; sleep 0.05; done; xdotool mousemove " + At(OnScreen(9, 4)) +
                                   " sleep 0.1 mousemove " + At(OnScreen(9, 8)) + " sleep 0.1 mouseup 1) &";
        ASSERT_EQ(std::system(script.c_str()), 0);
        const bool held = WaitFor([&] {
            Passes(1);
            return Painted(20, 12) == Row(4, 2, 5) && NQP_Button();
        });
        if (held) {
            EXPECT_TRUE(Key(c.keys, c.last));
        }
        std::ofstream(release).put('\n');
        ASSERT_TRUE(WaitFor([&] {
            Passes(1);
            return !NQP_Button() && !ToolPressUnderWay() && pieceEditMODE == 0;
        })) << "the drag's release never reached the window";
        PassesUntilQuiet();
        std::filesystem::remove(release);
        ASSERT_TRUE(held) << "the held stroke never stamped its first cells";
        EXPECT_EQ(Painted(20, 12), c.left);
        EXPECT_EQ(levelEDIT->history.Steps(), steps + 1) << "the stroke is one step";
        EXPECT_EQ(levelEDIT->history.RedoName(), c.redo);
    }
}

// In keyboard mode a stroke of the pointer paints the pointer's own path, a
// drag as a click: never the keyboard cursor's cell, which no one touched.
TEST_F(Strokes, InKeyboardModeThePointersStrokePaintsItsPathAndNotTheCursorsCell)
{
    ASSERT_NO_FATAL_FAILURE(OpenAt(1));
    ASSERT_TRUE(Key("k", Qt::Key_K));
    ASSERT_TRUE(levelEDIT->keyboardMode);
    ASSERT_TRUE(CursorTo(10, 8));
    ASSERT_TRUE(Stroke({{2, 2}, {5, 2}, {8, 2}}, "0.03"));
    EXPECT_EQ(Painted(20, 12), Row(2, 2, 8)) << "a drag";
    ClearLayer();
    ASSERT_TRUE(Stroke({{4, 4}}, nullptr));
    EXPECT_EQ(Painted(20, 12), (CellSet{{4, 4}})) << "a click";
}

// Keyboard mode: Space held while the arrows move the cursor stamps every
// cell the cursor passes, the press's first, as one step of Undo, ended when
// Space is let go; the arrows after it only move the cursor.
TEST_F(Strokes, SpaceHeldWhileTheArrowsMoveTheCursorStampsEveryCellItPasses)
{
    ASSERT_NO_FATAL_FAILURE(OpenAt(1));
    ASSERT_TRUE(Key("k", Qt::Key_K));
    ASSERT_TRUE(CursorTo(3, 4));
    const size_t steps = levelEDIT->history.Steps();
    released.clear();
    ASSERT_EQ(std::system("xdotool keydown space"), 0);
    // Said while Space is held, in the strip, which a reader hears.
    std::string strip;
    const bool told = WaitFor([&] {
        Passes(1);
        QAccessibleInterface* bar = LevelStatusBar(levelEDIT->window);
        strip = bar ? bar->text(QAccessible::Name).toStdString() : std::string("(no status bar)");
        return strip.find("Space held: the arrows paint") != std::string::npos;
    });
    const std::string words = "xdotool key --delay 15 Right Right Right Down Down keyup space";
    ASSERT_EQ(std::system(words.c_str()), 0);
    EXPECT_TRUE(told) << "the strip said: " << strip;
    ASSERT_TRUE(SpaceRunEnded()) << "Space's release never ended the stroke";
    PassesUntilQuiet();
    EXPECT_EQ(Painted(20, 12), (CellSet{{3, 4}, {4, 4}, {5, 4}, {6, 4}, {6, 5}, {6, 6}}));
    EXPECT_EQ(levelEDIT->history.Steps(), steps + 1);
    EXPECT_EQ(levelEDIT->history.UndoName(), "Stamp");
    ASSERT_TRUE(CursorTo(8, 6));
    EXPECT_EQ(Painted(20, 12), (CellSet{{3, 4}, {4, 4}, {5, 4}, {6, 4}, {6, 5}, {6, 6}}))
        << "the arrows after Space was let go";
    ASSERT_TRUE(Key("ctrl+z", Qt::Key_Control));
    EXPECT_EQ(Painted(20, 12), CellSet{}) << "one Ctrl+Z";
}

// The Hand, chosen in the tools palette, flicked: the view follows the
// drag's whole path to its release, however quick, in one motion or in many.
// (Alt's drag is the window manager's on the test's desktop, as on many.)
TEST_F(Strokes, AFlickOfTheHandMovesTheViewByTheWholeDrag)
{
    ASSERT_NO_FATAL_FAILURE(OpenAt(1));
    NQPPoint hand{SInt16(32 * kHandTool + 16), 16};
    NQP_LocalToGlobal(PlatformWindow(toolsWINDOW.context.Window()), &hand);
    ASSERT_EQ(std::system(
                  ("xdotool mousemove " + std::to_string(hand.h) + " " + std::to_string(hand.v) + " click 1")
                      .c_str()),
              0);
    ASSERT_TRUE(WaitFor([&] {
        Passes(1);
        return levelEDIT->paletteTool == kHandTool;
    })) << "the tools palette's Hand was never chosen";
    struct Case
    {
        const char* what;
        SInt32 motions;
    };
    const Case cases[] = {{"one motion of six columns", 1}, {"eight motions of a column", 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        levelEDIT->level->SetXY(0, 0);
        levelEDIT->DrawWindow(1);
        PassesUntilQuiet();
        const SInt32 columns = c.motions == 1 ? 6 : c.motions;
        std::string words = "xdotool mousemove " + At(OnScreen(12, 5)) + " sleep 0.05 mousedown 1";
        for (SInt32 i = 1; i <= c.motions; ++i)
            words += " mousemove " + At(OnScreen(12 - (c.motions == 1 ? columns : i), 5));
        words += " mouseup 1";
        ASSERT_EQ(std::system(words.c_str()), 0);
        // xdotool ends once the server has the events, maybe before the
        // program read the press: the wait ends on the view moved whole and
        // the press over, and the view must stay there.
        SInt16 x = 0, y = 0;
        const bool moved = WaitFor([&] {
            Passes(1);
            levelEDIT->level->GetXY(&x, &y);
            return x == columns * 32 && !NQP_Button() && !ToolPressUnderWay();
        });
        EXPECT_TRUE(moved) << "the view's left edge stayed at " << x << " pixels of the level, not "
                           << columns * 32;
        PassesUntilQuiet();
        levelEDIT->level->GetXY(&x, &y);
        EXPECT_EQ(x, columns * 32) << "the view's left edge, in pixels of the level";
        EXPECT_EQ(y, 0);
    }
}
} // namespace
} // namespace editortest

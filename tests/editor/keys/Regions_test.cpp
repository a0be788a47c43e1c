// Regions of cells as a designer works them through the X server: Select
// Cells by its key, drags with the mouse that select and move a block of
// pieces on two layers and a marker with parameters, Escape held against a
// move, a drag that scrolls the view, Copy and Paste Cells into another level
// of the levels file with the block shown under the pointer, Delete Cells
// from the menu; the levels read back from the saved file.
#include "FieldKit.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "LevelRegion.h"
#include "NQ_PLISTs.h"

namespace editortest {
namespace {

constexpr const char* kTarget = "Region Target";
// The block: columns 4..13, rows 4..7. Wider than high, so that a
// parameter's place in it read by the wrong side lands elsewhere.
constexpr SInt32 kLeft = 4, kTop = 4, kWide = 10, kHigh = 4;
// The note marker with parameters inside it.
constexpr SInt32 kNoteColumn = 6, kNoteRow = 7;

// Every layer of a level: what a step must leave or put back exactly.
using Layers = std::vector<std::vector<UInt16>>;

// Runs `step` every few milliseconds while the program is busy, a drag's
// own loop included, until it says it is done; past `seconds` it lets the
// mouse's button go instead, so that a drag that never ends on its own does
// not hold the test.
class Watcher
{
  public:
    explicit Watcher(std::function<bool()> step, double seconds = 20) : step(std::move(step))
    {
        deadline.start();
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this, seconds] {
            if (this->step()) {
                done = finished = true;
                timer.stop();
            } else if (deadline.elapsed() > seconds * 1000) {
                timer.stop();
                std::system("xdotool mouseup 1");
                finished = true;
            }
        });
        timer.start();
    }
    bool done = false, finished = false;

  private:
    std::function<bool()> step;
    QTimer timer;
    QElapsedTimer deadline;
};

class Regions : public Field
{
  protected:
    void SetUp() override
    {
        Field::SetUp();
        if (HasFatalFailure()) return;
        selectEveryLAYER = true;
        cellCLIPBOARD = CellBlock{};
        // The block: one piece everywhere on its layer, another on a layer
        // above it in a checkerboard, and a note marker with its note; the
        // loaded field given them, saved and closed.
        WindowRef seeded = OpenLevelWindow(kField);
        ASSERT_NE(seeded, nullptr);
        {
            Level& level = RecordOfWindow(seeded)->windLevel;
            // The first placeable piece of each layer below the Stamps.
            std::vector<UInt16> first(8, 0);
            for (SInt16 s = 0; s < level.NumPieceSets(); ++s) {
                PieceSet* set = level.pset[UInt32(s)];
                for (SInt32 k = 0; set && k < set->NumPieces(); ++k) {
                    const UInt16 g = set->GlobalPiece(UInt16(k));
                    const SInt8 l = set->Layer(UInt16(k));
                    if (l >= 0 && l < 8 && level.propTable[g] != 0 && !first[size_t(l)]) first[size_t(l)] = g;
                }
            }
            for (SInt8 l = 0; l < 8; ++l) {
                if (!first[size_t(l)]) continue;
                if (!low) {
                    low = first[size_t(l)];
                    lowLayer = l;
                } else if (!high) {
                    high = first[size_t(l)];
                    highLayer = l;
                }
            }
            ASSERT_NE(high, 0) << "no two layers of the sets have placeable pieces";
            for (SInt32 r = kTop; r < kTop + kHigh; ++r)
                for (SInt32 c = kLeft; c < kLeft + kWide; ++c) {
                    level.SetPiece(lowLayer, Cell(c, r), low);
                    if ((c + r) % 2) level.SetPiece(highLayer, Cell(c, r), high);
                }
            // The level's last column and last row, which every region of
            // the whole level must reach.
            for (SInt32 r = 0; r < kFieldHeight; ++r)
                level.SetPiece(lowLayer, Cell(kFieldWidth - 1, r), low);
            for (SInt32 c = 0; c < kFieldWidth; ++c)
                level.SetPiece(lowLayer, Cell(c, kFieldHeight - 1), low);
            level.SetPiece(8, Cell(kNoteColumn, kNoteRow), kNoteMarker);
            if (!level.pieceParams) {
                level.pieceParams = new PlistTag;
                level.pieceParams->SetTagName("Piece Params");
            }
            level.pieceParams->NewDictionary(std::to_string(Cell(kNoteColumn, kNoteRow)).c_str())
                ->SetString255("Note", "carried along");
            ASSERT_EQ(level.Save(levelsFILE), 0);
            RecordOfWindow(seeded)->windEditor.changed = 0;
        }
        CloseLevelWindow(seeded);
        ASSERT_NO_FATAL_FAILURE(WriteField(kTarget));
    }
    void TearDown() override
    {
        selectEveryLAYER = true;
        cellCLIPBOARD = CellBlock{};
        Field::TearDown();
    }
    static SInt32 Cell(SInt32 column, SInt32 row) { return row * kFieldWidth + column; }

    static Layers LayersOf(Level* level)
    {
        Layers layers;
        for (SInt8 l = 0; l < level->NumLayers(); ++l)
            layers.push_back(Cells(level, l));
        return layers;
    }
    // The block's cells of `from` put with their top-left at (column, row)
    // of `to`; with `emptied`, the cells it left in `to` emptied first.
    static Layers Placed(const Layers& from, Layers to, SInt32 column, SInt32 row, bool emptied)
    {
        for (size_t l = 0; l < to.size(); ++l) {
            if (emptied)
                for (SInt32 r = kTop; r < kTop + kHigh; ++r)
                    for (SInt32 c = kLeft; c < kLeft + kWide; ++c)
                        to[l][size_t(Cell(c, r))] = 0;
            for (SInt32 r = 0; r < kHigh; ++r)
                for (SInt32 c = 0; c < kWide; ++c)
                    to[l][size_t(Cell(column + c, row + r))] = from[l][size_t(Cell(kLeft + c, kTop + r))];
        }
        return to;
    }
    static std::vector<std::pair<std::string, std::string>> NoteAt(SInt32 column, SInt32 row)
    {
        return {{std::to_string(Cell(column, row)), "carried along"}};
    }

    // The Select tool chosen by its key.
    void SelectTool()
    {
        ASSERT_TRUE(Key("q", Qt::Key_Q));
        ASSERT_EQ(levelEDIT->tool, kSelectTool) << "q did not choose Select Cells";
    }
    // The block selected by a drag across it, corner to corner.
    void SelectBlock()
    {
        const CellRect want{kLeft, kTop, kLeft + kWide, kTop + kHigh};
        ASSERT_TRUE(DragUntil(
            kLeft + kWide - 1, kTop + kHigh - 1, kLeft, kTop,
            [&] {
                const CellRect& s = levelEDIT->selection;
                return s.left == want.left && s.top == want.top && s.right == want.right &&
                       s.bottom == want.bottom;
            },
            "the selection of the block's cells"));
    }
    // The window's pixels of a rectangle of cells but for its outline, row by row.
    std::vector<UInt16> Shown(CellRect area)
    {
        const LevelView view = ViewOf(*levelEDIT);
        Rect r = view.CellRect(area.left, area.top);
        const Rect last = view.CellRect(area.right - 1, area.bottom - 1);
        r.right = last.right;
        r.bottom = last.bottom;
        SectRect(&r, &levelEDIT->portRect, &r);
        std::vector<UInt16> pixels;
        // The outlines are drawn 2 pixels wide inside the rectangle.
        for (int v = r.top + 2; v < r.bottom - 2; ++v)
            for (int h = r.left + 2; h < r.right - 2; ++h)
                pixels.push_back(WindowPixel(levelEDIT->window, h, v) & 0x7FFF);
        return pixels;
    }

    // Edit > Delete Cells chosen through `window`'s menu bar by its keys: one step.
    void DeleteCellsFromTheBar(NQPWindow* window)
    {
        const std::string keys = MenuKeys(window, "Edit", "Delete Cells");
        ASSERT_NE(keys, "") << "the bar has no Edit > Delete Cells";
        const UInt32 generation = levelEDIT->editGeneration;
        ASSERT_EQ(Type(keys, Qt::Key_Return), "");
        ASSERT_TRUE(WaitFor([&] {
            Passes(1);
            return levelEDIT->editGeneration != generation;
        })) << "Delete Cells changed nothing";
        PassesUntilQuiet();
        EXPECT_EQ(levelEDIT->history.UndoName(), "Delete Cells");
    }

    // How many pixels two views of the same cells differ in.
    static size_t Differing(const std::vector<UInt16>& a, const std::vector<UInt16>& b)
    {
        size_t n = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
        for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
            n += a[i] != b[i];
        return n;
    }

    UInt16 low = 0, high = 0;
    SInt8 lowLayer = 0, highLayer = 0;
};

TEST_F(Regions, ADraggedBlockMovesFiveRightWithItsMarkersParametersIsSavedSoAndOneUndoTakesItBack)
{
    ASSERT_NE(OpenLevel(kField), nullptr);
    ASSERT_NO_FATAL_FAILURE(SelectTool());
    const Layers before = LayersOf(levelEDIT->level);
    ASSERT_NO_FATAL_FAILURE(SelectBlock());
    EXPECT_EQ(LayersOf(levelEDIT->level), before) << "selecting changed cells";
    EXPECT_EQ(levelEDIT->history.UndoName(), "") << "selecting made a step";

    // Picked up inside the block, put down five cells to the right.
    ASSERT_TRUE(Drag(kLeft + 3, kTop + 2, kLeft + 8, kTop + 2));
    EXPECT_EQ(levelEDIT->history.UndoName(), "Move Cells");
    const Layers moved = Placed(before, before, kLeft + 5, kTop, true);
    EXPECT_EQ(LayersOf(levelEDIT->level), moved);
    const CellRect& s = levelEDIT->selection;
    EXPECT_EQ(std::vector<SInt32>({s.left, s.top, s.right, s.bottom}),
              std::vector<SInt32>({kLeft + 5, kTop, kLeft + 5 + kWide, kTop + kHigh}))
        << "the selection goes with the block";

    std::unique_ptr<Level> disk = SaveAndRead();
    ASSERT_NE(disk, nullptr);
    EXPECT_EQ(LayersOf(disk.get()), moved) << "the saved file";
    EXPECT_EQ(Notes(disk.get()), NoteAt(kNoteColumn + 5, kNoteRow)) << "the saved file";

    // One Ctrl+Z: every layer and the note where they were; Redo moves again.
    ASSERT_TRUE(Key("ctrl+z", Qt::Key_Control));
    EXPECT_EQ(LayersOf(levelEDIT->level), before);
    EXPECT_EQ(Notes(levelEDIT->level), NoteAt(kNoteColumn, kNoteRow));
    ASSERT_TRUE(Key("ctrl+shift+z", Qt::Key_Control));
    EXPECT_EQ(LayersOf(levelEDIT->level), moved);
    EXPECT_EQ(Notes(levelEDIT->level), NoteAt(kNoteColumn + 5, kNoteRow));
}

TEST_F(Regions, EscapeWithTheButtonStillDownCancelsTheMove)
{
    ASSERT_NE(OpenLevel(kField), nullptr);
    ASSERT_NO_FATAL_FAILURE(SelectTool());
    const Layers before = LayersOf(levelEDIT->level);
    ASSERT_NO_FATAL_FAILURE(SelectBlock());
    const UInt32 generation = levelEDIT->editGeneration;

    // The block carried five cells right, the button held; once the window
    // shows it there, Escape, then the button let go.
    const QPoint a = OnScreen(kLeft + 3, kTop + 2), b = OnScreen(kLeft + 8, kTop + 2);
    const std::string press =
        "xdotool mousemove " + At(a) + " mousedown 1 mousemove " + At((a + b) / 2) + " mousemove " + At(b);
    ASSERT_EQ(std::system(press.c_str()), 0) << press;
    bool carriedThere = false, escaped = false;
    Watcher watcher([&] {
        carriedThere = carriedThere || (levelEDIT->carrying && levelEDIT->carried.left == kLeft + 5);
        if (!carriedThere) return false;
        if (!escaped) escaped = std::system("xdotool key Escape") == 0;
        // The drag ends at the key, with the button still down.
        if (levelEDIT->carrying) return false;
        return std::system("xdotool mouseup 1") == 0;
    });
    EXPECT_TRUE(WaitFor([&] {
        Passes(1);
        return watcher.finished;
    }));
    const bool ended = watcher.done;
    ASSERT_TRUE(carriedThere) << "the block was never carried five cells right";
    ASSERT_TRUE(escaped) << "xdotool key Escape failed";
    ASSERT_TRUE(ended) << "the drag went on after Escape";
    PassesUntilQuiet();
    EXPECT_EQ(LayersOf(levelEDIT->level), before);
    EXPECT_EQ(Notes(levelEDIT->level), NoteAt(kNoteColumn, kNoteRow));
    EXPECT_EQ(levelEDIT->history.UndoName(), "");
    EXPECT_EQ(levelEDIT->editGeneration, generation);
    EXPECT_EQ(levelEDIT->changed, 0);
    EXPECT_FALSE(levelEDIT->carrying);
    const CellRect& s = levelEDIT->selection;
    EXPECT_EQ(std::vector<SInt32>({s.left, s.top, s.right, s.bottom}),
              std::vector<SInt32>({kLeft, kTop, kLeft + kWide, kTop + kHigh}))
        << "the selection stays where it was";
}

TEST_F(Regions, ASelectionDragHeldAtTheRightEdgeScrollsTheViewAndGrowsPastIt)
{
    ASSERT_NE(OpenLevel(kField), nullptr);
    ASSERT_NO_FATAL_FAILURE(SelectTool());
    const LevelView first = ViewOf(*levelEDIT);
    ASSERT_EQ(first.x, 0);
    SInt32 lastColumn = 0, lastRow = 0, firstColumn = 0, firstRow = 0;
    first.VisibleCells(&firstColumn, &firstRow, &lastColumn, &lastRow);
    ASSERT_LT(lastColumn + 5, kFieldWidth) << "the level is no wider than the view";

    // Pressed at cell (2, 3), held a few pixels inside the right edge.
    const QPoint a = OnScreen(2, 3);
    NQPPoint edge{SInt16(a.y()), 0};
    {
        NQPPoint corner{0, SInt16(levelEDIT->portRect.right - 4)};
        NQP_LocalToGlobal(PlatformWindow(levelEDIT->window), &corner);
        edge.h = corner.h;
    }
    const std::string press = "xdotool mousemove " + At(a) + " mousedown 1 mousemove " +
                              std::to_string(edge.h) + " " + std::to_string(edge.v);
    ASSERT_EQ(std::system(press.c_str()), 0) << press;
    Watcher watcher([&] {
        SInt16 x = 0, y = 0;
        levelEDIT->level->GetXY(&x, &y);
        return x >= 3 * first.pieceW && std::system("xdotool mouseup 1") == 0;
    });
    EXPECT_TRUE(WaitFor([&] {
        Passes(1);
        return watcher.finished;
    }));
    const bool scrolled = watcher.done;
    ASSERT_TRUE(scrolled) << "the view never scrolled three cells while the pointer was held at its edge";
    PassesUntilQuiet();
    const CellRect& s = levelEDIT->selection;
    EXPECT_EQ(s.left, 2);
    EXPECT_EQ(s.top, 3);
    EXPECT_EQ(s.bottom, 4);
    EXPECT_GT(s.right, lastColumn + 3) << "the selection did not grow with the view";
    SInt32 nowLast = 0;
    ViewOf(*levelEDIT).VisibleCells(&firstColumn, &firstRow, &nowLast, &lastRow);
    EXPECT_LE(s.right - 1, nowLast) << "the selection ends beyond what the view shows";
    EXPECT_EQ(levelEDIT->history.UndoName(), "");
}

TEST_F(Regions, CopiedCellsShowUnderThePointerPasteIntoAnotherLevelAndDeleteCellsEmptiesThem)
{
    ASSERT_NE(OpenLevel(kField), nullptr);
    ASSERT_NO_FATAL_FAILURE(SelectTool());
    const Layers source = LayersOf(levelEDIT->level);
    ASSERT_NO_FATAL_FAILURE(SelectBlock());
    ASSERT_TRUE(Key("ctrl+shift+c", Qt::Key_Control));
    ASSERT_EQ(cellCLIPBOARD.width, kWide) << "Copy Cells kept nothing";

    // The other level of the file, zoomed out to a half.
    ASSERT_NE(OpenLevelWindow(kTarget), nullptr);
    NQPWindow* target = OpenLevel();
    ASSERT_NE(target, nullptr);
    ASSERT_EQ(Text(levelEDIT->level->name), kTarget);
    ASSERT_NO_FATAL_FAILURE(SelectTool());
    const Layers empty = LayersOf(levelEDIT->level);

    // At full size the block shows under the pointer, and Escape leaves the
    // level's own cells shown again.
    {
        const CellRect at{6, 2, 6 + kWide, 2 + kHigh};
        const std::vector<UInt16> bare = Shown(at);
        ASSERT_EQ(std::system(("xdotool mousemove " + At(OnScreen(at.left, at.top))).c_str()), 0);
        ASSERT_TRUE(Key("ctrl+shift+v", Qt::Key_Control));
        ASSERT_TRUE(WaitFor([&] {
            Passes(1);
            return levelEDIT->carrying && levelEDIT->carried.left == at.left &&
                   levelEDIT->carried.top == at.top;
        })) << "the block was never carried under the pointer";
        EXPECT_GT(Differing(Shown(at), bare), 0u)
            << "nothing of the block shows under the pointer at full size";
        ASSERT_TRUE(Key("Escape", Qt::Key_Escape));
        EXPECT_FALSE(levelEDIT->carrying);
        EXPECT_EQ(Differing(Shown(at), bare), 0u) << "the block stayed in the window after Escape";
        EXPECT_EQ(LayersOf(levelEDIT->level), empty);
    }

    ASSERT_TRUE(Key("ctrl+minus", Qt::Key_Control));
    ASSERT_EQ(levelEDIT->viewDivisor, 2);

    // Paste Cells by its keys with the pointer over (20, 6): the block's
    // pieces show there, as they will when placed, before any click.
    const SInt32 column = 20, row = 6;
    const CellRect at{column, row, column + kWide, row + kHigh};
    const std::vector<UInt16> bare = Shown(at);
    const std::string hover = "xdotool mousemove " + At(OnScreen(column, row));
    ASSERT_EQ(std::system(hover.c_str()), 0);
    ASSERT_TRUE(Key("ctrl+shift+v", Qt::Key_Control));
    ASSERT_TRUE(WaitFor([&] {
        Passes(1);
        return levelEDIT->carrying && levelEDIT->carried.left == column && levelEDIT->carried.top == row;
    })) << "the block was never carried under the pointer";
    const std::vector<UInt16> carried = Shown(at);
    EXPECT_GT(Differing(carried, bare), 0u) << "nothing of the block shows under the pointer";
    EXPECT_EQ(LayersOf(levelEDIT->level), empty) << "carrying the block changed the level";

    // A click places it: the window shows what it showed under the pointer.
    ASSERT_TRUE(Drag(column, row, column, row));
    EXPECT_FALSE(levelEDIT->carrying);
    EXPECT_EQ(levelEDIT->history.UndoName(), "Paste Cells");
    const Layers pasted = Placed(source, empty, column, row, false);
    EXPECT_EQ(LayersOf(levelEDIT->level), pasted);
    EXPECT_EQ(Differing(Shown(at), carried), 0u)
        << "the block under the pointer was not drawn as the level draws it";
    std::unique_ptr<Level> disk = SaveAndRead(kTarget);
    ASSERT_NE(disk, nullptr);
    EXPECT_EQ(LayersOf(disk.get()), pasted) << "the saved file";
    EXPECT_EQ(Notes(disk.get()), NoteAt(column + kNoteColumn - kLeft, row + kNoteRow - kTop))
        << "the note re-keyed to its new cell";

    // The pasted block is the selection: Edit > Delete Cells from the menu
    // bar empties it, note and all.
    ASSERT_NO_FATAL_FAILURE(DeleteCellsFromTheBar(target));
    disk = SaveAndRead(kTarget);
    ASSERT_NE(disk, nullptr);
    EXPECT_EQ(LayersOf(disk.get()), empty);
    EXPECT_TRUE(Notes(disk.get()).empty());
    EXPECT_EQ(Differing(Shown(at), bare), 0u) << "the deleted cells still show";
}

// Zoomed out to a quarter, where the whole level and the window's dark
// beyond it show, the block dragged with the pointer let go past the right
// edge, then past the bottom: held there, it is carried stopped at the edge;
// let go, it stops there, whole, on every layer, its note re-keyed with it.
TEST_F(Regions, ABlockDraggedPastTheLevelsEdgeStopsThereWholeWithItsNote)
{
    ASSERT_NE(OpenLevel(kField), nullptr);
    while (levelEDIT->viewDivisor < 4)
        ASSERT_TRUE(Key("ctrl+minus", Qt::Key_Control));
    SInt32 lastColumn = 0, lastRow = 0;
    ViewOf(*levelEDIT)
        .CellAt(levelEDIT->portRect.right - 20, levelEDIT->portRect.bottom - 20, &lastColumn, &lastRow);
    ASSERT_GT(lastColumn, kFieldWidth + 4) << "the window shows nothing right of the level";
    ASSERT_GT(lastRow, kFieldHeight + 2) << "the window shows nothing below the level";
    ASSERT_NO_FATAL_FAILURE(SelectTool());
    const Layers before = LayersOf(levelEDIT->level);
    const CellRect* s = &levelEDIT->selection;
    auto selection = [&] { return std::vector<SInt32>({s->left, s->top, s->right, s->bottom}); };
    struct Case
    {
        const char* name;
        SInt32 toColumn, toRow; // the cell the pointer is let go over
        SInt32 column, row;     // where the block's top-left stops
    };
    const Case cases[] = {
        {"past the right edge", kFieldWidth + 4, kTop + 2, kFieldWidth - kWide, kTop},
        {"past the bottom", kLeft + 3, kFieldHeight + 2, kLeft, kFieldHeight - kHigh},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(SelectBlock());
        const UInt32 generation = levelEDIT->editGeneration;
        const QPoint a = OnScreen(kLeft + 3, kTop + 2), b = OnScreen(c.toColumn, c.toRow);
        const std::string press = "xdotool mousemove " + At(a) + " mousedown 1 mousemove " + At((a + b) / 2) +
                                  " mousemove " + At(b);
        ASSERT_EQ(std::system(press.c_str()), 0) << press;
        // The button let go once the block is carried where it will stop.
        Watcher watcher([&] {
            const CellRect& k = levelEDIT->carried;
            if (!levelEDIT->carrying || k.left != c.column || k.top != c.row || k.right != c.column + kWide ||
                k.bottom != c.row + kHigh)
                return false;
            return std::system("xdotool mouseup 1") == 0;
        });
        EXPECT_TRUE(WaitFor([&] {
            Passes(1);
            return watcher.finished && levelEDIT->editGeneration != generation;
        })) << "the move never ended";
        EXPECT_TRUE(watcher.done) << "held past the edge, the block was not carried stopped there";
        PassesUntilQuiet();
        EXPECT_EQ(levelEDIT->history.UndoName(), "Move Cells");
        EXPECT_EQ(LayersOf(levelEDIT->level), Placed(before, before, c.column, c.row, true));
        EXPECT_EQ(Notes(levelEDIT->level), NoteAt(kNoteColumn - kLeft + c.column, kNoteRow - kTop + c.row));
        EXPECT_EQ(selection(), std::vector<SInt32>({c.column, c.row, c.column + kWide, c.row + kHigh}))
            << "the selection is not the block where it stopped";
        std::unique_ptr<Level> disk = SaveAndRead();
        ASSERT_NE(disk, nullptr);
        EXPECT_EQ(LayersOf(disk.get()), Placed(before, before, c.column, c.row, true)) << "the saved file";
        EXPECT_EQ(Notes(disk.get()), NoteAt(kNoteColumn - kLeft + c.column, kNoteRow - kTop + c.row))
            << "the saved file";
        ASSERT_TRUE(Key("ctrl+z", Qt::Key_Control));
        EXPECT_EQ(LayersOf(levelEDIT->level), before);
        EXPECT_EQ(Notes(levelEDIT->level), NoteAt(kNoteColumn, kNoteRow));
    }
}

// Select All Cells by its keys takes the whole level, its last column and
// row too: Copy Cells keeps every piece, Delete Cells from the menu and Cut
// Cells empty every cell, each undone in one step.
TEST_F(Regions, SelectAllCellsReachesTheLastColumnAndRowForCopyCutAndDelete)
{
    NQPWindow* window = OpenLevel(kField);
    ASSERT_NE(window, nullptr);
    const Layers before = LayersOf(levelEDIT->level);
    const Layers empty(before.size(), std::vector<UInt16>(before[0].size(), 0));
    size_t pieces = 0;
    for (const std::vector<UInt16>& layer : before)
        pieces += size_t(std::count_if(layer.begin(), layer.end(), [](UInt16 g) { return g != 0; }));
    // The pieces a block holds: entries that are not an empty cell.
    auto kept = [] {
        size_t n = 0;
        for (size_t i = 0; i < cellCLIPBOARD.piece.size(); ++i)
            n += cellCLIPBOARD.setOf[i] != CellBlock::kRaw || cellCLIPBOARD.piece[i] != 0;
        return n;
    };
    auto whole = [&](const char* after) {
        const CellRect& s = levelEDIT->selection;
        EXPECT_EQ(std::vector<SInt32>({s.left, s.top, s.right, s.bottom}),
                  std::vector<SInt32>({0, 0, kFieldWidth, kFieldHeight}))
            << "the selection after " << after;
    };

    ASSERT_TRUE(Key("ctrl+shift+a", Qt::Key_Control));
    whole("Select All Cells");
    ASSERT_TRUE(Key("ctrl+shift+c", Qt::Key_Control));
    EXPECT_EQ(cellCLIPBOARD.width, kFieldWidth);
    EXPECT_EQ(cellCLIPBOARD.height, kFieldHeight);
    EXPECT_EQ(kept(), pieces) << "Copy Cells left pieces out";
    EXPECT_EQ(cellCLIPBOARD.params.size(), 1u) << "Copy Cells left the note out";

    ASSERT_NO_FATAL_FAILURE(DeleteCellsFromTheBar(window));
    EXPECT_EQ(LayersOf(levelEDIT->level), empty) << "Delete Cells left cells";
    EXPECT_TRUE(Notes(levelEDIT->level).empty());
    ASSERT_TRUE(Key("ctrl+z", Qt::Key_Control));
    EXPECT_EQ(LayersOf(levelEDIT->level), before);

    cellCLIPBOARD = CellBlock{};
    ASSERT_TRUE(Key("ctrl+shift+a", Qt::Key_Control));
    whole("Select All Cells");
    ASSERT_TRUE(Key("ctrl+shift+x", Qt::Key_Control));
    EXPECT_EQ(levelEDIT->history.UndoName(), "Cut Cells");
    EXPECT_EQ(LayersOf(levelEDIT->level), empty) << "Cut Cells left cells";
    EXPECT_EQ(kept(), pieces) << "Cut Cells kept less than it took";
    ASSERT_TRUE(Key("ctrl+z", Qt::Key_Control));
    EXPECT_EQ(LayersOf(levelEDIT->level), before);
    EXPECT_EQ(Notes(levelEDIT->level), NoteAt(kNoteColumn, kNoteRow));
}

} // namespace
} // namespace editortest

// Undo and Redo of a level window's steps, driven as a designer does: strokes
// with the mouse, commands from the menus, dialogs answered by the responder;
// then the level in memory, the file on disk and the menu items are checked.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QRegion>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "LevelFill.h"
#include "LevelHistory.h"
#include "LevelRegion.h"
#include "LevelView.h"
#include "LevelZoom.h"
#include "NQ_GraphicUtils.h"
#include "NQ_ReducedPictures.h"
#include "MenuTable.h"
#include "NQP_Alert.h"
#include "NQP_Menus.h"
#include "NQ_PLISTs.h"
#include "ResponderActions.h"
#include "editor/LevelWindowKit.h"
#include "editor/psetedits/PsetEditsKit.h"

namespace {
using namespace editortest;
using C = MenuCommand;

void Mouse(WindowRef window, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held,
           Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWidget* w = NQP_WindowContentWidget(PlatformWindow(window));
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, held, mods);
    QApplication::sendEvent(w, &e);
}

void KeyEvent(WindowRef window, QEvent::Type type, int key, Qt::KeyboardModifiers mods)
{
    QKeyEvent e(type, key, mods);
    QApplication::sendEvent(NQP_WindowContentWidget(PlatformWindow(window)), &e);
}

NQPResponse Typed(const std::string& text)
{
    NQPResponse r;
    r.kind = kNQPRespondType;
    r.text = text;
    return r;
}

NQPResponse PopupCommand(OSType command, int item)
{
    NQPResponse r = act::Press(command);
    r.kind = kNQPRespondPopup;
    r.item = item;
    return r;
}

// Every layer of a level with its size: what a step must put back exactly.
struct Layers
{
    SInt16 width = 0, height = 0;
    std::vector<std::vector<UInt16>> cells;
    bool operator==(const Layers&) const = default;
};

// A failure shows the size and how many cells of each layer hold a piece.
void PrintTo(const Layers& l, std::ostream* os)
{
    *os << l.width << " x " << l.height << ", pieces on the layers:";
    for (const std::vector<UInt16>& layer : l.cells)
        *os << " " << std::count_if(layer.begin(), layer.end(), [](UInt16 p) { return p != 0; });
}

Layers LayersOf(Level* level)
{
    Layers l;
    l.width = level->sizeX;
    l.height = level->sizeY;
    for (SInt16 layer = 0; layer < level->NumLayers(); ++layer) {
        l.cells.emplace_back();
        for (SInt32 cell = 0; cell < level->NumPieces(); ++cell)
            l.cells.back().push_back(level->GetPiece(SInt8(layer), cell));
    }
    return l;
}

// A parameter tree as text: names, values and children.
std::string Describe(PlistTag* tag)
{
    std::string text =
        tag->GetName() + "=" + std::string(reinterpret_cast<const char*>(tag->value + 1), tag->value[0]);
    for (unsigned short i = 0; i < tag->NumChildren(); ++i)
        text += "{" + Describe(tag->GetChild(i)) + "}";
    return text;
}

// The level's piece parameters, cell by cell, as text.
std::vector<std::string> ParamsOf(Level* level)
{
    std::vector<std::string> cells;
    if (!level->pieceParams) return cells;
    for (unsigned short i = 0; i < level->pieceParams->NumChildren(); ++i)
        cells.push_back(Describe(level->pieceParams->GetChild(i)));
    std::sort(cells.begin(), cells.end());
    return cells;
}

std::vector<std::string> ExitsOf(Level* level)
{
    std::vector<std::string> names;
    for (Array<Str31>* list : {&level->sideExit, &level->doorExit})
        for (UInt32 i = 0; i < list->Size(); ++i)
            names.emplace_back(reinterpret_cast<const char*>((*list)[i] + 1), (*list)[i][0]);
    return names;
}

std::string ItemText(C command)
{
    Str255 t;
    GetMenuItemText(GetMenuHandle(kEditMenuID), ItemOf(command), t);
    return std::string(reinterpret_cast<const char*>(t + 1), t[0]);
}

bool Enabled(SInt16 menu, C command)
{
    return IsMenuItemEnabled(GetMenuHandle(menu), ItemOf(command));
}

class Undo : public GardenPathWindow
{
  protected:
    void SetUp() override
    {
        GardenPathWindow::SetUp();
        if (HasFatalFailure()) return;
        NQP_TestScriptClear();
        NQP_TestSetApplicationActive(true);
        processSwitchTrigger = 0;
        pieceEditMODE = 0;
        PassesUntilQuiet();
        Passes(2);
        ASSERT_EQ(editor->changed, 0);
        original = LayersOf(level);
        // A piece of the current set on its layer, for the brush.
        PieceSet* set = level->pset[UInt32(editor->curPset)];
        for (SInt32 i = 0; i < set->NumPieces() && piece == 0; ++i)
            if (level->propTable[set->GlobalPiece(UInt16(i))] != 0) {
                piece = set->GlobalPiece(UInt16(i));
                pieceLayer = set->Layer(UInt16(i));
            }
        ASSERT_NE(piece, 0);
        Brush(piece);
    }

    void Brush(long entry)
    {
        editor->SelectLayer(pieceLayer);
        editor->ClearBuffer();
        editor->SetBufferSize(1, 1);
        editor->pieceBuff[0] = entry;
    }

    static QPoint CellPoint(int column, int row) { return QPoint(column * 32 + 5, row * 32 + 5); }

    // The level's cell under a point of the window.
    SInt32 CellAt(QPoint at) const
    {
        return (at.y() + level->scrollY) / 32 * level->sizeX + (at.x() + level->scrollX) / 32;
    }

    // A note marker on the Stamps layer at the cell under (column, row),
    // without parameters; gives the cell.
    SInt32 PutNoteMarker(int column, int row)
    {
        const SInt32 cell = CellAt(CellPoint(column, row));
        level->SetPiece(8, cell, 8);
        ClearPlistTags(cell);
        editor->Redraw();
        return cell;
    }

    // The parameters tool (Command, the Control key here) on the note marker
    // at (column, row): its note dialog given `text` and answered `answer`.
    void NoteParameters(int column, int row, const std::string& text, OSType answer = FourCC("ok  "))
    {
        NQP_ResponderQueue(Typed(text));
        NQP_ResponderQueue(PressCommand(answer));
        Press(CellPoint(column, row), CellPoint(column, row), Qt::ControlModifier);
        EXPECT_EQ(NQP_ResponderPending(), 0) << "the note dialog never came";
    }

    // A stroke with the mouse from the press in one cell to the release in
    // another (the same by default), the moves between scripted to come once
    // the stroke looks at the mouse.
    void Stroke(int column, int row, int toColumn = -1, int toRow = -1)
    {
        Press(CellPoint(column, row), toColumn < 0 ? CellPoint(column, row) : CellPoint(toColumn, toRow));
    }

    // A press and its release (with the modifiers held), the moves between
    // scripted to come once the program looks at the mouse.
    void Press(QPoint at, QPoint end, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        if (mods & Qt::ControlModifier) KeyEvent(w, QEvent::KeyPress, Qt::Key_Control, mods);
        Mouse(w, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton, mods);
        Passes(2);
        Mouse(w, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, mods);
        if (end != at)
            NQP_TestScriptStep(
                [=, this] { Mouse(w, QEvent::MouseMove, end, Qt::NoButton, Qt::LeftButton, mods); });
        NQP_TestScriptStep(
            [=, this] { Mouse(w, QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton, mods); });
        for (int i = 0; i < 200 && NQP_TestScriptPending() > 0; ++i)
            Passes(1);
        EXPECT_EQ(NQP_TestScriptPending(), 0) << "the program never looked at the mouse";
        NQP_TestScriptClear();
        Passes(4);
        if (mods & Qt::ControlModifier) KeyEvent(w, QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
        Passes(1);
    }

    void Choose(SInt16 menu, C command) { ChooseAndDispatch(menu, ItemOf(command), 2); }

    // Layer > Clear Layer on the layer, its question answered "Clear".
    void ClearLayer(SInt8 layer)
    {
        editor->SelectLayer(layer);
        NQPResponse clear;
        clear.kind = kNQPRespondPress;
        clear.text = "Clear";
        NQP_ResponderQueue(clear);
        Choose(kLayerMenuID, C::kClearLayer);
    }
    void UndoStep() { Choose(kEditMenuID, C::kUndo); }
    void RedoStep() { Choose(kEditMenuID, C::kRedo); }

    // The piece's pixel (h, v) of its reduced picture at 1/divisor.
    UInt16 ReducedPixel(UInt16 g, SInt32 divisor, int h, int v) const
    {
        PieceSet* set = level->pset[UInt32(level->psetTable[g])];
        SInt32 width = 0;
        const UInt16* picture = ReducedPicture(set, divisor, &width);
        if (!picture) return kKeyColor16;
        const Rect source = set->PieceRect(set->LocalPiece(g));
        const Rect bounds = GetPixBounds(set->pmap);
        return picture[size_t((source.top - bounds.top) / divisor + v) * size_t(width) +
                       size_t((source.left - bounds.left) / divisor + h)];
    }

    // Zoomed out to a pixel a cell, passes until the view's layers' pictures
    // are made for every row it shows.
    void AtAPixelACellWithItsPicturesMade()
    {
        while (editor->viewDivisor < 32)
            Choose(kViewMenuID, C::kZoomOut);
        ASSERT_EQ(editor->viewDivisor, 32);
        for (int i = 0; i < 2000 && !PicturesMade(); ++i)
            Passes(1);
        ASSERT_TRUE(PicturesMade()) << "the layers' pictures were never made for the view at a pixel a cell";
    }
    // The window's rectangle over the level's cells the view shows: beyond
    // them the brush frame blinks at the pointer, in one half or the other.
    QRegion OverTheCells() const
    {
        SInt32 firstColumn = 0, firstRow = 0, lastColumn = -1, lastRow = -1;
        const LevelView view = ViewOf(*editor);
        view.VisibleCells(&firstColumn, &firstRow, &lastColumn, &lastRow);
        const Rect first = view.CellRect(std::max<SInt32>(firstColumn, 0), std::max<SInt32>(firstRow, 0));
        const Rect last =
            view.CellRect(std::min(lastColumn, level->sizeX - 1), std::min(lastRow, level->sizeY - 1));
        const Rect r = level->destRect;
        return QRegion(first.left, first.top, last.right - first.left, last.bottom - first.top) &
               QRegion(r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
    bool PicturesMade() const
    {
        const LayerPictures& kept = KeptLayerPictures();
        SInt32 firstColumn = 0, firstRow = 0, lastColumn = -1, lastRow = -1;
        ViewOf(*editor).VisibleCells(&firstColumn, &firstRow, &lastColumn, &lastRow);
        lastRow = std::min(lastRow, level->sizeY - 1);
        if (kept.level != level || SInt32(kept.made.size()) <= lastRow) return false;
        for (SInt32 row = std::max<SInt32>(firstRow, 0); row <= lastRow; ++row)
            if (!kept.made[size_t(row)]) return false;
        return true;
    }

    struct NamedStep
    {
        const char* what;
        std::function<void()> step;
    };
    // Each step, then its undo and its redo: each leaves the layers as they
    // were after or before the step, and the window as a full redraw shows
    // them. `settle` runs after each step, before the window is looked at.
    void EachUndoneAndRedoneAsDrawn(const std::vector<NamedStep>& steps,
                                    const std::function<void()>& settle = {});
    // File > Save, answering its question with Save.
    void Save()
    {
        NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
        Choose(kFileMenuID, C::kSave);
        ASSERT_EQ(editor->changed, 0) << "the save did not take";
    }

    // The level unchanged as the window shows it: Save and Revert off.
    void ExpectUnchanged(const char* when)
    {
        EXPECT_EQ(editor->changed, 0) << when;
        EXPECT_FALSE(Enabled(kFileMenuID, C::kSave)) << when;
        EXPECT_FALSE(Enabled(kFileMenuID, C::kRevert)) << when;
    }
    void ExpectChanged(const char* when)
    {
        EXPECT_EQ(editor->changed, 1) << when;
        EXPECT_TRUE(Enabled(kFileMenuID, C::kSave)) << when;
    }

    Layers original;
    UInt16 piece = 0;
    SInt8 pieceLayer = 0;
};

// ---- strokes and the saved state -------------------------------------------------------------

TEST_F(Undo, FiveStrokesUndoneLeaveTheLevelAsReadAndRedoneSaveAsTheStrokesDid)
{
    // The strokes saved without undo give the file to compare with.
    for (int i = 0; i < 5; ++i)
        Stroke(2 + i, 3, 2 + i, 4);
    ASSERT_NE(LayersOf(level), original);
    const Layers stroked = LayersOf(level);
    Save();
    const std::string strokedFile = ReadFile(LevelPath("Garden Path"));
    CloseAllLevelWindows();
    WriteFile(LevelPath("Garden Path"), saved);
    w = OpenLevelWindow("Garden Path");
    ASSERT_NE(w, nullptr);
    editor = &RecordOfWindow(w)->windEditor;
    level = editor->level;
    Passes(2);
    Brush(piece);
    ASSERT_EQ(LayersOf(level), original);

    for (int i = 0; i < 5; ++i)
        Stroke(2 + i, 3, 2 + i, 4);
    EXPECT_EQ(LayersOf(level), stroked);
    EXPECT_EQ(ItemText(C::kUndo), "Undo Stamp");
    for (int i = 0; i < 5; ++i)
        UndoStep();
    EXPECT_EQ(LayersOf(level), original);
    ExpectUnchanged("after five undos");
    EXPECT_EQ(ItemText(C::kUndo), "Undo");
    EXPECT_FALSE(Enabled(kEditMenuID, C::kUndo));
    EXPECT_EQ(ItemText(C::kRedo), "Redo Stamp");
    EXPECT_EQ(ReadFile(LevelPath("Garden Path")), saved) << "the file on disk was touched";

    for (int i = 0; i < 5; ++i)
        RedoStep();
    EXPECT_EQ(LayersOf(level), stroked);
    ExpectChanged("after five redos");
    EXPECT_EQ(ItemText(C::kRedo), "Redo");
    EXPECT_FALSE(Enabled(kEditMenuID, C::kRedo));
    Save();
    EXPECT_EQ(ReadFile(LevelPath("Garden Path")), strokedFile);
}

TEST_F(Undo, AnUndoAcrossASaveMakesTheLevelChangedAndItsSaveGivesTheOriginal)
{
    Stroke(3, 3);
    Save();
    ExpectUnchanged("after the save");
    UndoStep();
    ExpectChanged("undone past the save");
    EXPECT_EQ(LayersOf(level), original);
    RedoStep();
    ExpectUnchanged("redone to the save");
    UndoStep();
    Save();
    // What the file holds now, read back by File > Revert.
    Stroke(5, 5);
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    Choose(kFileMenuID, C::kRevert);
    EXPECT_EQ(LayersOf(level), original);
}

TEST_F(Undo, AStrokeIsOneStepAndAnEraserStrokeIsAnErase)
{
    // A drag over three cells is one step.
    const SInt32 pressed = CellAt(CellPoint(2, 2));
    Stroke(2, 2, 4, 2);
    const Layers dragged = LayersOf(level);
    ASSERT_NE(dragged, original);
    // The eraser then has the brush's piece to take away where the drag began.
    ASSERT_EQ(level->GetPiece(pieceLayer, pressed), piece) << "the drag stamped nothing where it began";
    Brush(0);
    Stroke(2, 2);
    EXPECT_EQ(level->GetPiece(pieceLayer, pressed), 0) << "the eraser stroke left the piece";
    EXPECT_EQ(ItemText(C::kUndo), "Undo Erase");
    UndoStep();
    EXPECT_EQ(LayersOf(level), dragged);
    EXPECT_EQ(ItemText(C::kUndo), "Undo Stamp");
    UndoStep();
    EXPECT_EQ(LayersOf(level), original);
    EXPECT_FALSE(Enabled(kEditMenuID, C::kUndo));
}

TEST_F(Undo, UndoAndRedoRedrawTheCellsTheyChange)
{
    const QPoint at = CellPoint(4, 4) + QPoint(11, 11);
    // The frame drawn over the cell under the mouse is moved away first.
    auto pixel = [&] {
        Mouse(w, QEvent::MouseMove, CellPoint(12, 9), Qt::NoButton, Qt::NoButton);
        Passes(3);
        return WindowPixel(w, at.x(), at.y());
    };
    const UInt16 before = pixel();
    Stroke(4, 4);
    const UInt16 stamped = pixel();
    ASSERT_NE(stamped, before) << "the piece looks like the cell under it";
    UndoStep();
    EXPECT_EQ(pixel(), before);
    RedoStep();
    EXPECT_EQ(pixel(), stamped);
}

void Undo::EachUndoneAndRedoneAsDrawn(const std::vector<NamedStep>& steps,
                                      const std::function<void()>& settle)
{
    for (const NamedStep& s : steps) {
        const Layers was = LayersOf(level);
        s.step();
        const Layers done = LayersOf(level);
        ASSERT_NE(done, was) << s.what;
        if (settle) settle();
        EXPECT_EQ(DiffersFromAFullRedraw(w, editor), "") << s.what;
        UndoStep();
        EXPECT_EQ(LayersOf(level), was) << s.what;
        EXPECT_EQ(DiffersFromAFullRedraw(w, editor), "") << "undone: " << s.what;
        RedoStep();
        EXPECT_EQ(LayersOf(level), done) << s.what;
        EXPECT_EQ(DiffersFromAFullRedraw(w, editor), "") << "redone: " << s.what;
    }
}

// Counts the paints of a window's content that cover its whole view.
class WholePaints : public QObject
{
  public:
    explicit WholePaints(WindowRef window) : content(NQP_WindowContentWidget(PlatformWindow(window)))
    {
        content->installEventFilter(this);
    }
    ~WholePaints() override { content->removeEventFilter(this); }
    int count = 0;
    QRegion painted; // what every paint covered

  protected:
    bool eventFilter(QObject*, QEvent* ev) override
    {
        if (ev->type() != QEvent::Paint) return false;
        painted += static_cast<QPaintEvent*>(ev)->region();
        if (static_cast<QPaintEvent*>(ev)->rect().contains(content->rect())) ++count;
        return false;
    }

  private:
    QWidget* content;
};

// An undo or a redo that redraws the whole view sends it to the window once:
// the redraw sent it and asked for an update as well, which sent it again.
TEST_F(Undo, AWholeViewUndoReachesTheWindowOnce)
{
    // Resize Level to two rooms wide: its undo and redo redraw the whole view.
    NQP_ResponderQueue(act::Type("2"));
    NQP_ResponderQueue(act::Key(13));
    Choose(kLevelMenuID, C::kResizeLevel);
    ASSERT_EQ(level->sizeX, 40);
    PassesUntilQuiet();
    QCoreApplication::processEvents();
    for (const C command : {C::kUndo, C::kRedo}) {
        WholePaints paints(w);
        Choose(kEditMenuID, command);
        PassesUntilQuiet();
        Passes(3);
        QCoreApplication::processEvents();
        EXPECT_EQ(paints.count, 1) << ItemText(command);
    }
}

TEST_F(Undo, UndoAndRedoShowWhatAFullRedrawShows)
{
    // Two rooms wide, the view half a cell into the level: the tiles at both
    // edges of the view are cut.
    NQP_ResponderQueue(act::Type("2"));
    NQP_ResponderQueue(act::Key(13));
    NQP_ChooseMenuItem(kLevelMenuID, ItemOf(C::kResizeLevel));
    Passes(2);
    ASSERT_EQ(level->sizeX, 40);
    level->SetXY(16, 0);
    editor->Redraw();
    ASSERT_NE(level->scrollX % 32, 0);
    // A layer the window's tile cache holds and the brush's layer, both
    // with pieces in every room: a piece of the ground on every other cell,
    // the brush's piece on every third column.
    SInt8 ground = -1;
    UInt16 groundPiece = 0;
    for (SInt8 l = 0; l <= level->CachedTopLayer() && ground < 0; ++l)
        for (SInt32 c = 0; c < level->NumPieces(); ++c)
            if (level->GetPiece(l, c) != 0) {
                ground = l;
                groundPiece = level->GetPiece(l, c);
                break;
            }
    ASSERT_GE(ground, 0);
    ASSERT_NE(ground, pieceLayer);
    for (SInt32 y = 0; y < level->sizeY; ++y)
        for (SInt32 x = 0; x < 40; ++x) {
            if ((x + y) % 2 == 0) level->SetPiece(ground, y * 40 + x, groundPiece);
            if (x % 3 == 0) level->SetPiece(pieceLayer, y * 40 + x, piece);
        }
    editor->Redraw();

    // A stroke that changes the cell under `at`: the brush's piece, or the
    // eraser where the piece is.
    auto toggle = [&](QPoint at) {
        return [&, at] {
            Brush(level->GetPiece(pieceLayer, CellAt(at)) == piece ? 0 : piece);
            Press(at, at);
            Brush(piece);
        };
    };
    // The view's edges: inside the level and the window, 4 pixels in.
    const Rect& view = editor->portRect;
    const int left = view.left + 4, top = view.top + 4,
              right = std::min<int>(view.right, view.left + level->sizeX * 32 - level->scrollX) - 4,
              bottom = std::min<int>(view.bottom, view.top + level->sizeY * 32 - level->scrollY) - 4;
    const std::vector<NamedStep> cases = {
        {"a stroke in the view's first column, cut by the view", toggle(QPoint(left, 5 * 32 + 5))},
        {"a stroke in the view's last column", toggle(QPoint(right, 5 * 32 + 5))},
        {"a stroke in the view's first row", toggle(QPoint(8 * 32 + 5, top))},
        {"a stroke in the view's last row", toggle(QPoint(8 * 32 + 5, bottom))},
        {"a stroke over a few cells", [&] { Stroke(2, 2, 6, 2); }},
        {"a 12 x 12 brush over part of the view",
         [&] {
             editor->SetBufferSize(12, 12);
             for (int r = 0; r < 12; ++r)
                 for (int c = 0; c < 12; ++c)
                     editor->pieceBuff[UInt32(c + r * 20)] = piece;
             Stroke(2, 1);
             Brush(piece);
         }},
        {"Clear Layer of the brush's layer, wider than the view", [&] { ClearLayer(pieceLayer); }},
        {"Clear Layer of the ground, wider than the view", [&] { ClearLayer(ground); }},
    };
    // The brush's frame away from the step's cells.
    EachUndoneAndRedoneAsDrawn(cases, [&] {
        Mouse(w, QEvent::MouseMove, CellPoint(19, 13), Qt::NoButton, Qt::NoButton);
        Passes(3);
    });
}

TEST_F(Undo, AStrokeThatChangesNothingMakesNoStep)
{
    Stroke(6, 6);
    Stroke(6, 6);
    UndoStep();
    EXPECT_EQ(LayersOf(level), original);
    EXPECT_FALSE(Enabled(kEditMenuID, C::kUndo)) << "the second stroke stamped what was there";
}

TEST_F(Undo, ANewStrokeAfterAnUndoDisablesRedo)
{
    Stroke(2, 2);
    Stroke(3, 3);
    UndoStep();
    EXPECT_TRUE(Enabled(kEditMenuID, C::kRedo));
    Stroke(4, 4);
    EXPECT_FALSE(Enabled(kEditMenuID, C::kRedo));
    EXPECT_EQ(ItemText(C::kRedo), "Redo");
    UndoStep();
    UndoStep();
    EXPECT_EQ(LayersOf(level), original);
    ExpectUnchanged("every step undone");
}

// A step of another kind than a stroke after an undo drops what Redo would
// take as well: a parameters step that kept it had Undo name and take back
// a stroke no longer in the level.
TEST_F(Undo, ParametersChangedAfterAnUndoDropTheStepsRedoWouldTake)
{
    const SInt32 cell = PutNoteMarker(2, 2);
    const Layers marked = LayersOf(level);
    const std::vector<std::string> unnoted = ParamsOf(level);
    Stroke(4, 4);
    const Layers stroked = LayersOf(level);
    Stroke(5, 5);
    UndoStep();
    ASSERT_EQ(ItemText(C::kRedo), "Redo Stamp");
    NoteParameters(2, 2, "gate");
    ASSERT_TRUE(editor->hasParams[UInt32(cell)]) << "the note took no parameters";
    EXPECT_FALSE(Enabled(kEditMenuID, C::kRedo));
    EXPECT_EQ(ItemText(C::kRedo), "Redo");
    EXPECT_EQ(ItemText(C::kUndo), "Undo Piece Parameters");
    UndoStep();
    EXPECT_EQ(ParamsOf(level), unnoted);
    EXPECT_EQ(LayersOf(level), stroked);
    ExpectChanged("the stroke still in the level");
    EXPECT_EQ(ItemText(C::kUndo), "Undo Stamp");
    UndoStep();
    EXPECT_EQ(LayersOf(level), marked);
    ExpectUnchanged("every step undone");
    EXPECT_FALSE(Enabled(kEditMenuID, C::kUndo));
}

TEST_F(Undo, TheKeysUndoAndRedo)
{
    Stroke(2, 2);
    const Layers stroked = LayersOf(level);
    auto tap = [this](Qt::KeyboardModifiers mods) {
        QWidget* content = NQP_WindowContentWidget(PlatformWindow(w));
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Z, mods, "z");
        QApplication::sendEvent(content, &press);
        PassesUntilTaken(kNQPKeyDownEvt);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Z, mods, "z");
        QApplication::sendEvent(content, &release);
        PassesUntilTaken(kNQPKeyUpEvt);
        Passes(2);
    };
    tap(Qt::ControlModifier);
    EXPECT_EQ(LayersOf(level), original) << "Ctrl+Z";
    tap(Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(LayersOf(level), stroked) << "Shift+Ctrl+Z";
}

TEST_F(Undo, EachWindowHasItsOwnHistory)
{
    Stroke(2, 2);
    const Layers stroked = LayersOf(level);
    WindowRef shed = OpenLevelWindow("Garden Shed");
    ASSERT_NE(shed, nullptr);
    Passes(2);
    ASSERT_EQ(levelEDIT, &RecordOfWindow(shed)->windEditor);
    EXPECT_FALSE(Enabled(kEditMenuID, C::kUndo)) << "the new window has no step";
    EXPECT_EQ(ItemText(C::kUndo), "Undo");
    UndoStep();
    EXPECT_EQ(LayersOf(level), stroked) << "an undo in another window";
    SelectLevelWindow(w);
    Passes(2);
    EXPECT_EQ(ItemText(C::kUndo), "Undo Stamp");
    UndoStep();
    EXPECT_EQ(LayersOf(level), original);
}

// ---- the level commands -----------------------------------------------------------------------

TEST_F(Undo, ClearLayerIsUndoneAndRedoneExactly)
{
    SInt8 layer = -1;
    for (SInt8 l = 0; l < level->NumLayers() && layer < 0; ++l)
        for (SInt32 c = 0; c < level->NumPieces(); ++c)
            if (level->GetPiece(l, c) != 0) {
                layer = l;
                break;
            }
    ASSERT_GE(layer, 0);
    ClearLayer(layer);
    const Layers cleared = LayersOf(level);
    ASSERT_NE(cleared, original);
    EXPECT_EQ(ItemText(C::kUndo), "Undo Clear Layer");
    UndoStep();
    EXPECT_EQ(LayersOf(level), original);
    ExpectUnchanged("Clear Layer undone");
    EXPECT_EQ(ItemText(C::kRedo), "Redo Clear Layer");
    RedoStep();
    EXPECT_EQ(LayersOf(level), cleared);
}

// A fill of a whole 1000 x 700 layer is one step of about eight bytes a
// cell it changed, and puts the level back and forward exactly.
TEST_F(Undo, AWholeLayerFillIsOneStepOfEightBytesACellUndoneAndRedoneExactly)
{
    level->SetLevelCorners(0, 0, 1000, 700);
    editor->hasParams.ManualInit(UInt32(level->NumPieces()));
    editor->stampChanged.ManualInit(UInt32(level->NumPieces()));
    editor->history.Clear(true);
    editor->changed = 0;
    editor->Redraw();
    const Layers before = LayersOf(level);
    size_t changing = 0;
    for (SInt32 cell = 0; cell < level->NumPieces(); ++cell)
        changing += level->GetPiece(pieceLayer, cell) != piece;
    ASSERT_GT(changing, size_t(690000));

    ASSERT_TRUE(BoxFill(editor, 0, 0, 1000, 700));
    const Layers filled = LayersOf(level);
    EXPECT_EQ(editor->history.Steps(), 1u);
    EXPECT_EQ(ItemText(C::kUndo), "Undo Fill");
    EXPECT_GE(editor->history.Bytes(), changing * 8);
    EXPECT_LE(editor->history.Bytes(), changing * 8 + 65536);
    for (SInt32 cell = 0; cell < level->NumPieces(); ++cell)
        ASSERT_EQ(level->GetPiece(pieceLayer, cell), piece) << "cell " << cell;

    UndoStep();
    EXPECT_EQ(LayersOf(level), before);
    ExpectUnchanged("the fill undone");
    RedoStep();
    EXPECT_EQ(LayersOf(level), filled);
    UndoStep();
    EXPECT_EQ(LayersOf(level), before);
}

TEST_F(Undo, ResizeLevelIsUndoneAndRedoneWithTheCellsAndParametersItCut)
{
    auto resize = [this](const char* rooms, bool asked) {
        NQP_ResponderClear();
        NQP_ResponderQueue(act::Type(rooms));
        NQP_ResponderQueue(act::Key(13));
        if (asked) NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
        NQP_ChooseMenuItem(kLevelMenuID, ItemOf(C::kResizeLevel));
        Passes(2);
        EXPECT_EQ(NQP_ResponderPending(), 0) << rooms;
    };
    // Two rooms wide, with pieces and a cell's parameters in the second room
    // and parameters in the first.
    ASSERT_EQ(level->sizeX, 20);
    resize("2", false);
    ASSERT_EQ(level->sizeX, 40);
    EXPECT_EQ(ItemText(C::kUndo), "Undo Resize Level");
    for (SInt32 y = 0; y < level->sizeY; ++y)
        for (SInt32 x = 20; x < 40; x += 3)
            level->SetPiece(pieceLayer, y * 40 + x, piece);
    if (!level->pieceParams) {
        level->pieceParams = new PlistTag;
        level->pieceParams->SetTagName("Piece Params");
    }
    for (long cell : {2L * 40 + 30, 3L * 40 + 5})
        level->pieceParams->NewDictionary(std::to_string(cell).c_str())->SetNumber("Count", 1);
    CheckPlistTags();
    const Layers wide = LayersOf(level);
    const std::vector<std::string> wideParams = ParamsOf(level);
    const Point origin = level->resizeOrigin;

    // Back to one room: the second is cut, which is asked first.
    resize("1", true);
    ASSERT_EQ(level->sizeX, 20);
    const Layers cut = LayersOf(level);
    const std::vector<std::string> cutParams = ParamsOf(level);
    ASSERT_NE(cutParams, wideParams);

    UndoStep();
    EXPECT_EQ(LayersOf(level), wide);
    EXPECT_EQ(ParamsOf(level), wideParams);
    EXPECT_EQ(level->resizeOrigin.h, origin.h);
    EXPECT_EQ(level->resizeOrigin.v, origin.v);
    ASSERT_EQ(editor->hasParams.Size(), UInt32(level->NumPieces()));
    EXPECT_TRUE(editor->hasParams[2 * 40 + 30]);
    RedoStep();
    EXPECT_EQ(LayersOf(level), cut);
    EXPECT_EQ(ParamsOf(level), cutParams);
    // Both resizes undone: the level as read.
    UndoStep();
    UndoStep();
    EXPECT_EQ(level->sizeX, 20);
    EXPECT_EQ(LayersOf(level), original);
}

TEST_F(Undo, APiecesParametersChangedByOKAreUndoneAndRedone)
{
    const SInt32 cell = PutNoteMarker(2, 2);
    const std::vector<std::string> before = ParamsOf(level);
    NoteParameters(2, 2, "gate");
    const std::vector<std::string> noted = ParamsOf(level);
    ASSERT_NE(noted, before);
    EXPECT_EQ(ItemText(C::kUndo), "Undo Piece Parameters");
    UndoStep();
    EXPECT_EQ(ParamsOf(level), before);
    EXPECT_FALSE(editor->hasParams[UInt32(cell)]);
    RedoStep();
    EXPECT_EQ(ParamsOf(level), noted);
    EXPECT_TRUE(editor->hasParams[UInt32(cell)]);

    // Cancel changes nothing and makes no step.
    UndoStep();
    NoteParameters(2, 2, "other", FourCC("not!"));
    EXPECT_EQ(ItemText(C::kRedo), "Redo Piece Parameters");
}

TEST_F(Undo, ConfigureExitsIsUndoneAndRedone)
{
    const std::vector<std::string> exits = ExitsOf(level);
    for (const NQPResponse& a :
         {act::Press(FourCC("rdd1")), PopupCommand(FourCC("link"), 3), act::Press(FourCC("ok  "))})
        NQP_ResponderQueue(a);
    Choose(kLevelToolsMenuID, C::kConfigureExits);
    EXPECT_EQ(NQP_ResponderPending(), 0);
    const std::vector<std::string> linked = ExitsOf(level);
    ASSERT_NE(linked, exits);
    EXPECT_EQ(ItemText(C::kUndo), "Undo Configure Exits");
    UndoStep();
    EXPECT_EQ(ExitsOf(level), exits);
    ExpectUnchanged("the exits undone");
    RedoStep();
    EXPECT_EQ(ExitsOf(level), linked);
}

TEST_F(Undo, ASkyMapChosenIsUndoneAndRedone)
{
    auto skyName = [this] {
        return std::string(reinterpret_cast<const char*>(level->skyMap.name + 1), level->skyMap.name[0]);
    };
    const std::string was = skyName();
    MenuRef menu = GetMenuHandle(kSkyMapMenuID);
    ASSERT_NE(menu, nullptr);
    SInt16 item = 0;
    std::string chosen;
    for (SInt16 i = SInt16(ItemOf(C::kDefaultSkyMap) + 1); i <= SInt16(CountMenuItems(menu)) && !item; ++i) {
        Str255 t;
        GetMenuItemText(menu, i, t);
        const std::string text(reinterpret_cast<const char*>(t + 1), t[0]);
        if (!text.empty() && text != "-" && text != was) {
            item = i;
            chosen = text;
        }
    }
    ASSERT_NE(item, 0) << "no other sky map in the menu";
    ChooseAndDispatch(kSkyMapMenuID, item, 2);
    ASSERT_EQ(skyName(), chosen);
    EXPECT_EQ(ItemText(C::kUndo), "Undo Sky Map");
    UndoStep();
    EXPECT_EQ(skyName(), was);
    ExpectUnchanged("the sky map undone");
    RedoStep();
    EXPECT_EQ(skyName(), chosen);
}

// ---- the budget --------------------------------------------------------------------------------

TEST_F(Undo, PastTheBudgetTheOldestStepsGoAndTheSavedStateWithThem)
{
    // A budget no step fits in: only the newest is kept.
    editor->history.SetBudget(1);
    Stroke(2, 2);
    Save();
    Stroke(3, 3);
    EXPECT_EQ(editor->history.Steps(), 1u);
    UndoStep();
    ExpectUnchanged("back at the save, whose step was dropped");
    RedoStep();
    const Layers both = LayersOf(level);
    Stroke(4, 4);
    EXPECT_EQ(editor->history.Steps(), 1u);
    UndoStep();
    EXPECT_EQ(LayersOf(level), both);
    EXPECT_FALSE(Enabled(kEditMenuID, C::kUndo));
    ExpectChanged("the saved state went with the dropped step");
}

TEST_F(Undo, PastTheBudgetOnlyTheOldestStepGoes)
{
    // Room for three strokes of a cell each, not four.
    Stroke(2, 2);
    const Layers first = LayersOf(level);
    ASSERT_EQ(editor->history.Steps(), 1u);
    const size_t stroke = editor->history.Bytes();
    editor->history.SetBudget(3 * stroke + stroke / 2);
    for (int i = 3; i <= 5; ++i)
        Stroke(i, i);
    const Layers all = LayersOf(level);
    EXPECT_EQ(editor->history.Steps(), 3u);
    for (int i = 0; i < 3; ++i)
        UndoStep();
    EXPECT_EQ(LayersOf(level), first) << "the three newest strokes undone leave only the oldest";
    EXPECT_FALSE(Enabled(kEditMenuID, C::kUndo));
    ExpectChanged("the oldest stroke, whose step went, is still in the level");
    for (int i = 0; i < 3; ++i)
        RedoStep();
    EXPECT_EQ(LayersOf(level), all);
}

// ---- where the history ends -------------------------------------------------------------------

TEST_F(Undo, RevertClearsTheHistory)
{
    Stroke(2, 2);
    Stroke(3, 3);
    UndoStep();
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    Choose(kFileMenuID, C::kRevert);
    EXPECT_EQ(LayersOf(level), original);
    EXPECT_FALSE(Enabled(kEditMenuID, C::kUndo));
    EXPECT_FALSE(Enabled(kEditMenuID, C::kRedo));
    EXPECT_EQ(ItemText(C::kUndo), "Undo");
}

// The commands that rewrite several files of a levels file work on a copy of
// the sample's, opened in place of it, so that every test after finds the
// sample as installed.
class UndoOnACopy : public Undo
{
  protected:
    void SetUp() override
    {
        NQP_ResponderClear();
        std::error_code ignored;
        std::filesystem::remove_all(Copy(), ignored);
        std::filesystem::copy(levelsFOLD + "/" + kSampleLevelsFile, Copy(),
                              std::filesystem::copy_options::recursive);
        ASSERT_TRUE(Menu_OpenLevelsFile(kCopyStem));
        Undo::SetUp();
    }
    void TearDown() override
    {
        Undo::TearDown();
        LevelWindowEnvironment::OpenSampleLevelsFile();
        std::error_code ignored;
        std::filesystem::remove_all(Copy(), ignored);
    }
    static constexpr const char* kCopyStem = "Undo Copy";
    static std::string Copy() { return levelsFOLD + "/" + kCopyStem + ".tnhlevels"; }

    // Makes the window of `window` the one the strokes go to.
    void Use(WindowRef window)
    {
        // What the last command's dialogs queued (their windows' activations) comes first.
        PassesUntilQuiet();
        SelectLevelWindow(window);
        Passes(2);
        w = window;
        editor = &RecordOfWindow(w)->windEditor;
        level = editor->level;
        Brush(piece);
    }
};

std::string SkyMapOf(Level* level)
{
    return std::string(reinterpret_cast<const char*>(level->skyMap.name + 1), level->skyMap.name[0]);
}

// The item of a sky map in the sky-map chooser, which lists the maps' files.
int SkyMapChooserItem(const std::string& name)
{
    Array<std::string> names;
    CountFilesInDirectory(levelsFILE + "/Sky Maps", "plist", &names, 0);
    for (UInt32 i = 0; i < names.Size(); ++i)
        if (names[i] == name) return int(i) + 1;
    return 0;
}

TEST_F(UndoOnACopy, ACommandThatRewritesTheLevelsFileEndsTheHistoryOfEveryWindowItRewrote)
{
    struct Case
    {
        const char* what;
        C command;
        std::vector<NQPResponse> answers; // after the save questions
        std::function<bool(Level*)> done; // the command's mark on a level
    };
    using namespace pseteditstest;
    NQPResponse chooseMap = ChoosePopup("", SkyMapChooserItem("Garden Sky"));
    chooseMap.signature = kSkyMapPopupSignature;
    chooseMap.id = kSkyMapPopupControlID;
    const Case cases[] = {
        {"Rename Piece Set",
         C::kRenamePieceSet,
         {ChoosePopup("Piece Set", SetChooserItem("Garden Bricks")), Ok(), Type("Moss Bricks"), Ok()},
         [](Level* l) { return LevelSetNames(l).back() == "Moss Bricks"; }},
        {"Rename Sky Map",
         C::kRenameSkyMap,
         {chooseMap, Ok(), Type("Meadow Sky"), Ok()},
         [](Level* l) { return SkyMapOf(l) == "Meadow Sky"; }},
    };
    WindowRef path = w, shed = OpenLevelWindow("Garden Shed");
    ASSERT_NE(shed, nullptr);
    int column = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Strokes in both windows; in the front one a step undone as well.
        for (WindowRef window : {shed, path}) {
            Use(window);
            Stroke(column, 2);
            Stroke(column, 3);
            ASSERT_TRUE(Enabled(kEditMenuID, C::kUndo));
        }
        UndoStep();
        ASSERT_TRUE(Enabled(kEditMenuID, C::kRedo));
        ++column;
        const Layers stroked = LayersOf(level);

        // Each changed level saved at the command's question, then its dialogs.
        NQP_ResponderQueue(Ok());
        NQP_ResponderQueue(Ok());
        for (const NQPResponse& a : c.answers)
            NQP_ResponderQueue(a);
        Choose(MenuOf(c.command), c.command);
        EXPECT_EQ(NQP_ResponderPending(), 0) << "a dialog never came";
        NQP_ResponderClear();

        EXPECT_FALSE(Enabled(kEditMenuID, C::kUndo));
        EXPECT_FALSE(Enabled(kEditMenuID, C::kRedo));
        EXPECT_EQ(ItemText(C::kUndo), "Undo");
        EXPECT_EQ(ItemText(C::kRedo), "Redo");
        ExpectUnchanged("after the command");
        for (WindowRef window : {path, shed}) {
            LevelEditor* e = &RecordOfWindow(window)->windEditor;
            EXPECT_EQ(e->history.Steps(), 0u) << (window == shed ? "Garden Shed" : "Garden Path");
            EXPECT_TRUE(c.done(e->level)) << "the window shows the level as the command left it";
        }
        // The level in the window is the one on disk: the strokes saved, then the command's change.
        DiskLevel disk("Garden Path");
        ASSERT_TRUE(disk.ok);
        EXPECT_TRUE(c.done(&disk.level));
        EXPECT_EQ(LayersOf(&disk.level), stroked);
        EXPECT_EQ(LayersOf(editor->level), stroked);
        // What Undo would now take back is nothing: the menu's Undo changes nothing.
        UndoStep();
        EXPECT_EQ(LayersOf(editor->level), stroked);
        ExpectUnchanged("an undo after the command");
    }
}

TEST_F(Undo, AChangeNoStepHoldsEndsTheHistoryAndTheWayBackToTheSave)
{
    Stroke(2, 2);
    // Another part of the program puts content into the window.
    level->SetPiece(pieceLayer, 0, piece);
    editor->LevelChanged();
    EXPECT_FALSE(Enabled(kEditMenuID, C::kUndo));
    Stroke(3, 3);
    UndoStep();
    ExpectChanged("undone to a state that was never saved");
}

TEST_F(Undo, EveryChangeMovesTheEditGeneration)
{
    UInt32 last = editor->editGeneration;
    auto moved = [&](const char* what) {
        EXPECT_NE(editor->editGeneration, last) << what;
        last = editor->editGeneration;
    };
    Stroke(2, 2);
    moved("a stroke");
    UndoStep();
    moved("an undo");
    RedoStep();
    moved("a redo");
}

// ---- regions of cells: select, move, copy, paste, delete ---------------------------------

class Regions : public Undo
{
  protected:
    void SetUp() override
    {
        Undo::SetUp();
        if (HasFatalFailure()) return;
        selectEveryLAYER = true;
        cellCLIPBOARD = CellBlock{};
        // A piece made for another layer than the brush's, from any set of the level.
        for (SInt8 slot = 0; slot < level->NumPieceSets() && other == 0; ++slot) {
            PieceSet* set = level->pset[UInt32(slot)];
            for (SInt32 i = 0; set && i < set->NumPieces() && other == 0; ++i) {
                const UInt16 g = set->GlobalPiece(UInt16(i));
                const SInt8 l = set->Layer(UInt16(i));
                if (level->propTable[g] != 0 && l != pieceLayer && l != 8) {
                    other = g;
                    otherLayer = l;
                }
            }
        }
        ASSERT_NE(other, 0);
        // The 10 x 10 block at cells 2..11: the brush's piece on its layer
        // everywhere, the other piece on its layer in a checkerboard, and a
        // note marker with parameters at (4, 4).
        for (SInt32 r = 2; r < 12; ++r)
            for (SInt32 c = 2; c < 12; ++c) {
                level->SetPiece(pieceLayer, Cell(c, r), piece);
                level->SetPiece(otherLayer, Cell(c, r), (c + r) % 2 ? other : 0);
            }
        editor->Redraw();
        PutNoteMarker(4, 4);
        NoteParameters(4, 4, "carried along");
        ASSERT_EQ(ParamsOf(level).size(), 1u);
        Choose(kLayerMenuID, C::kSelectCells);
        ASSERT_EQ(editor->tool, kSelectTool);
    }
    SInt32 Cell(SInt32 c, SInt32 r) const { return r * level->sizeX + c; }

    // A drag with the Select tool from one cell to another.
    void Drag(int column, int row, int toColumn, int toRow)
    {
        Press(CellPoint(column, row), CellPoint(toColumn, toRow));
    }
    void SelectBlock()
    {
        Drag(2, 2, 11, 11);
        ASSERT_EQ(editor->selection.left, 2);
        ASSERT_EQ(editor->selection.top, 2);
        ASSERT_EQ(editor->selection.right, 12);
        ASSERT_EQ(editor->selection.bottom, 12);
    }
    // `from` with the block at cells 2..11 moved `dc` columns right: the
    // cells left behind empty on every layer.
    Layers Moved(const Layers& from, SInt32 dc) const
    {
        Layers to = from;
        for (auto& layer : to.cells)
            for (SInt32 r = 2; r < 12; ++r)
                for (SInt32 c = 2; c < 12; ++c)
                    layer[size_t(Cell(c, r))] = 0;
        for (size_t l = 0; l < to.cells.size(); ++l)
            for (SInt32 r = 2; r < 12; ++r)
                for (SInt32 c = 2; c < 12; ++c)
                    to.cells[l][size_t(Cell(c + dc, r))] = from.cells[l][size_t(Cell(c, r))];
        return to;
    }
    // The parameters' cell keys.
    std::vector<std::string> ParamKeys() const
    {
        std::vector<std::string> keys;
        for (unsigned short i = 0; level->pieceParams && i < level->pieceParams->NumChildren(); ++i)
            keys.push_back(level->pieceParams->GetChild(i)->GetName());
        return keys;
    }
    void Reopen(const std::string& name)
    {
        CloseAllLevelWindows();
        w = OpenLevelWindow(name);
        ASSERT_NE(w, nullptr) << name;
        editor = &RecordOfWindow(w)->windEditor;
        level = editor->level;
        Passes(2);
    }
    // The level "name": Garden Path as saved now, without the set `dropped`
    // when one is given.
    void WriteCopy(const std::string& name, const std::string& dropped = "")
    {
        WindowRef source = OpenLevelWindow("Garden Path");
        ASSERT_NE(source, nullptr);
        Level& copy = RecordOfWindow(source)->windLevel;
        CopyCString(name.c_str(), copy.name);
        if (!dropped.empty()) copy.RemovePieceSet(PStr(dropped.c_str()), 1);
        ASSERT_EQ(copy.Save(levelsFILE), 0);
        RecordOfWindow(source)->windEditor.changed = 0;
        CloseLevelWindow(source);
        copies.push_back(name);
    }
    void TearDown() override
    {
        Undo::TearDown();
        for (const std::string& name : copies)
            std::filesystem::remove(LevelPath(name));
    }
    void ExpectLevelsCheckPasses()
    {
        EXPECT_EQ(RunLevelsChecker(levelsFILE, std::string(Str(filePREFS.cryptKey)), mainLevelsFILE), 0);
    }
    std::string SetNameOf(UInt16 g) const
    {
        Str31 name;
        level->pset[UInt32(level->psetTable[g])]->GetName(name);
        return std::string(reinterpret_cast<const char*>(name + 1), name[0]);
    }

    UInt16 other = 0;
    SInt8 otherLayer = 0;
    std::vector<std::string> copies;
};

TEST_F(Regions, ABlockMovedFiveRightIsSavedMovedWithItsParameters)
{
    const Layers before = LayersOf(level);
    const std::vector<std::string> paramsBefore = ParamsOf(level);
    SelectBlock();
    EXPECT_EQ(LayersOf(level), before) << "selecting changed cells";
    Drag(5, 5, 10, 5);
    EXPECT_EQ(ItemText(C::kUndo), "Undo Move Cells");
    const Layers moved = Moved(before, 5);
    ASSERT_EQ(LayersOf(level), moved);
    EXPECT_EQ(ParamKeys(), std::vector<std::string>{std::to_string(Cell(9, 4))});
    Save();
    ExpectLevelsCheckPasses();
    Reopen("Garden Path");
    EXPECT_EQ(LayersOf(level), moved) << "the saved file";
    EXPECT_EQ(ParamKeys(), std::vector<std::string>{std::to_string(Cell(9, 4))}) << "the saved file";
    EXPECT_NE(ParamsOf(level), paramsBefore);
}

TEST_F(Regions, OneUndoTakesBackTheWholeMoveAndItsParameters)
{
    const Layers before = LayersOf(level);
    const std::vector<std::string> paramsBefore = ParamsOf(level);
    SelectBlock();
    Drag(5, 5, 10, 5);
    ASSERT_EQ(LayersOf(level), Moved(before, 5));
    KeyEvent(w, QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier);
    KeyEvent(w, QEvent::KeyRelease, Qt::Key_Z, Qt::ControlModifier);
    Passes(3);
    EXPECT_EQ(LayersOf(level), before);
    EXPECT_EQ(ParamsOf(level), paramsBefore);
    RedoStep();
    EXPECT_EQ(LayersOf(level), Moved(before, 5));
}

TEST_F(Regions, AClickWithoutADragDropsTheSelectionAndMovesNothing)
{
    const Layers before = LayersOf(level);
    SelectBlock();
    Drag(15, 12, 15, 12);
    EXPECT_TRUE(editor->selection.Empty());
    Drag(5, 5, 10, 5);
    EXPECT_EQ(LayersOf(level), before);
}

TEST_F(Regions, DeleteCellsEmptiesTheSelectionOnEveryLayerOrOnlyTheCurrentOne)
{
    const Layers before = LayersOf(level);
    Choose(kEditMenuID, C::kSelectEveryLayer);
    ASSERT_FALSE(selectEveryLAYER);
    editor->SelectLayer(otherLayer);
    Choose(kLayerMenuID, C::kSelectCells);
    SelectBlock();
    Choose(kEditMenuID, C::kDeleteCells);
    Layers expected = before;
    for (SInt32 r = 2; r < 12; ++r)
        for (SInt32 c = 2; c < 12; ++c)
            expected.cells[size_t(otherLayer)][size_t(Cell(c, r))] = 0;
    EXPECT_EQ(LayersOf(level), expected) << "only the current layer";
    Choose(kEditMenuID, C::kSelectEveryLayer);
    ASSERT_TRUE(selectEveryLAYER);
    Choose(kEditMenuID, C::kDeleteCells);
    EXPECT_EQ(ItemText(C::kUndo), "Undo Delete Cells");
    Layers all = before;
    for (auto& layer : all.cells)
        for (SInt32 r = 2; r < 12; ++r)
            for (SInt32 c = 2; c < 12; ++c)
                layer[size_t(Cell(c, r))] = 0;
    EXPECT_EQ(LayersOf(level), all);
    EXPECT_TRUE(ParamKeys().empty()) << "the marker's parameters went with it";
    Save();
    ExpectLevelsCheckPasses();
    UndoStep();
    EXPECT_EQ(LayersOf(level), expected);
}

TEST_F(Regions, ALockedLayerRefusesDeleteMoveAndPasteInWords)
{
    const Layers before = LayersOf(level);
    SelectBlock();
    Choose(kEditMenuID, C::kCopyCells);
    editor->SelectLayer(otherLayer);
    Choose(kShownLayersMenuID, C::kLockLayer);
    Choose(kLayerMenuID, C::kSelectCells);
    struct Case
    {
        const char* what;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"Delete Cells", [&] { Choose(kEditMenuID, C::kDeleteCells); }},
        {"Move Cells", [&] { Drag(5, 5, 10, 5); }},
        {"Paste Cells",
         [&] {
             Choose(kEditMenuID, C::kPasteCells);
             Drag(15, 0, 15, 0);
         }},
    };
    for (const Case& c : cases) {
        editor->selection = CellRect{2, 2, 12, 12};
        const size_t shown = NQP_ResponderRecords().size();
        NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
        c.act();
        EXPECT_EQ(LayersOf(level), before) << c.what;
        ASSERT_EQ(NQP_ResponderRecords().size(), shown + 1) << c.what << ": no word in the window";
        std::string texts;
        for (const std::string& t : NQP_ResponderRecords().back().texts)
            texts += t + "\n";
        EXPECT_NE(texts.find("is locked in this window, so " + std::string(c.what)), std::string::npos)
            << texts;
    }
}

TEST_F(Regions, CopiedCellsPasteIntoAnotherLevelAndARefusalNamesTheSetItLacks)
{
    const Layers source = LayersOf(level);
    SelectBlock();
    Choose(kEditMenuID, C::kCopyCells);
    const CellBlock block = cellCLIPBOARD;
    ASSERT_EQ(block.width, 10);
    const std::string lacking = SetNameOf(other);
    CloseAllLevelWindows();
    WriteCopy("Garden Copy");
    WriteCopy("Garden Without", lacking);

    Reopen("Garden Without");
    const Layers without = LayersOf(level);
    Choose(kLayerMenuID, C::kSelectCells);
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    Choose(kEditMenuID, C::kPasteCells);
    Drag(14, 3, 14, 3);
    EXPECT_EQ(LayersOf(level), without);
    ASSERT_FALSE(NQP_ResponderRecords().empty());
    std::string texts;
    for (const std::string& t : NQP_ResponderRecords().back().texts)
        texts += t + "\n";
    EXPECT_NE(texts.find("\"" + lacking + "\""), std::string::npos) << texts;

    Reopen("Garden Copy");
    const Layers target = LayersOf(level);
    Choose(kLayerMenuID, C::kSelectCells);
    Choose(kEditMenuID, C::kPasteCells);
    EXPECT_TRUE(editor->carrying);
    Drag(8, 3, 8, 3);
    EXPECT_FALSE(editor->carrying);
    EXPECT_EQ(ItemText(C::kUndo), "Undo Paste Cells");
    Save();
    ExpectLevelsCheckPasses();
    Reopen("Garden Copy");
    const Layers pasted = LayersOf(level);
    Layers expected = target;
    for (size_t l = 0; l < pasted.cells.size(); ++l)
        for (SInt32 r = 0; r < 10; ++r)
            for (SInt32 c = 0; c < 10; ++c)
                expected.cells[l][size_t(Cell(8 + c, 3 + r))] = source.cells[l][size_t(Cell(2 + c, 2 + r))];
    EXPECT_EQ(pasted, expected);
    EXPECT_EQ(ParamKeys(), std::vector<std::string>{std::to_string(Cell(10, 5))});
}

// Zoomed out, a region command or its undo draws again only the cells it
// changed: the window shows what a full redraw shows, the room grid, the
// found piece's marks and the outlines of the selection and of a carried
// block (moved, left where a paste replaced them, past the level's edge)
// included.
TEST_F(Regions, ZoomedOutEachRegionStepShowsWhatAFullRedrawShows)
{
    Choose(kViewMenuID, C::kZoomOut);
    Choose(kViewMenuID, C::kZoomOut);
    ASSERT_EQ(editor->viewDivisor, 4);
    ASSERT_EQ(level->scrollX, 0);
    ASSERT_EQ(level->scrollY, 0);
    const UInt8 grid = PREFS.roomGrid;
    PREFS.roomGrid = 1;
    editor->foundPiece = other;
    editor->Redraw();
    // A cell is 8 pixels.
    auto at = [](int column, int row) { return QPoint(column * 8 + 3, row * 8 + 3); };
    const std::vector<NamedStep> cases = {
        {"a selected block moved 5 right",
         [&] {
             Press(at(2, 2), at(11, 11));
             ASSERT_EQ(editor->selection.right, 12);
             Press(at(5, 5), at(10, 5));
         }},
        {"the block copied and pasted away from the selection, over the level's right edge",
         [&] {
             Choose(kEditMenuID, C::kCopyCells);
             Choose(kEditMenuID, C::kPasteCells);
             Press(at(level->sizeX - 4, 1), at(level->sizeX - 4, 1));
             ASSERT_EQ(editor->selection.left, level->sizeX - 4);
         }},
        {"the selection deleted", [&] { Choose(kEditMenuID, C::kDeleteCells); }},
        {"a box fill of 12 x 9 cells",
         [&] {
             editor->tool = editor->paletteTool = 0;
             editor->showBrush = 1;
             Brush(piece);
             Choose(kLayerMenuID, C::kBoxFill);
             Press(at(level->sizeX - 12, 3), at(level->sizeX - 1, 11));
             Choose(kLayerMenuID, C::kBoxFill);
         }},
    };
    EachUndoneAndRedoneAsDrawn(cases);
    PREFS.roomGrid = grid;
}

// Zoomed out, a cell shows the reduced picture of the piece on its uppermost
// shown layer where that picture is not the key colour; with that layer
// hidden through View > Layers, the piece under it. At 1/4 a cell is 8 x 8
// pixels; at 1/32 it is one, drawn by a way of its own.
TEST_F(Regions, ZoomedOutTheUpperLayersPieceCoversTheLowerOnes)
{
    // Cell (3, 2) of the block holds both pieces.
    ASSERT_EQ(level->GetPiece(pieceLayer, Cell(3, 2)), piece);
    ASSERT_EQ(level->GetPiece(otherLayer, Cell(3, 2)), other);
    const bool otherAbove = otherLayer > pieceLayer;
    const UInt16 upper = otherAbove ? other : piece, lower = otherAbove ? piece : other;
    const SInt8 upperLayer = otherAbove ? otherLayer : pieceLayer;
    for (const SInt32 divisor : {4, 32}) {
        SCOPED_TRACE("at 1/" + std::to_string(divisor));
        while (editor->viewDivisor < divisor)
            Choose(kViewMenuID, C::kZoomOut);
        ASSERT_EQ(editor->viewDivisor, divisor);
        const int size = 32 / divisor;
        // The piece's reduced pixel at (h, v) of its cell.
        auto reduced = [&](UInt16 g, int h, int v) {
            PieceSet* set = level->pset[UInt32(level->psetTable[g])];
            SInt32 width = 0;
            const UInt16* picture = ReducedPicture(set, divisor, &width);
            const Rect source = set->PieceRect(set->LocalPiece(g));
            const Rect bounds = GetPixBounds(set->pmap);
            return picture[size_t((source.top - bounds.top) / divisor + v) * size_t(width) +
                           size_t((source.left - bounds.left) / divisor + h)];
        };
        auto shownAt = [&](UInt16 g, const char* what) {
            int found = 0;
            for (int v = 0; v < size; ++v)
                for (int h = 0; h < size; ++h) {
                    const UInt16 p = reduced(g, h, v);
                    if (p == kKeyColor16) continue;
                    ++found;
                    EXPECT_EQ(WindowPixel(w, 3 * size + h, 2 * size + v) & 0x7FFF, p)
                        << what << " at (" << h << ", " << v << ")";
                }
            EXPECT_GT(found, 0) << what << ": the piece shows nothing";
        };
        shownAt(upper, "the upper layer's piece");
        ChooseAndDispatch(204, SInt16(1 + upperLayer), 2);
        ASSERT_TRUE((editor->hiddenLayers >> upperLayer) & 1);
        shownAt(lower, "the lower layer's piece, the upper hidden");
        ChooseAndDispatch(204, SInt16(1 + upperLayer), 2);
    }
}

// Zoomed out on a level full on every layer (the first whole, each other one
// a piece in two cells of five, each layer its own pattern), each pixel shows
// the topmost shown layer's piece where its reduced picture is not the key
// colour: fresh, after a whole layer box-filled and undone at a pixel a cell,
// and after cells filled at 1/8 and layers hidden and shown again there, at
// 1/16 and at a pixel a cell.
TEST_F(Undo, ZoomedOutAFullLevelShowsEachCellsTopmostPieceAfterUndoAndHiding)
{
    auto reduced = [&](UInt16 g, SInt32 divisor, int h, int v) { return ReducedPixel(g, divisor, h, v); };
    // A piece for each layer from the level's sets; for the first, one whose
    // reduced pictures at 1/8 and 1/32 cover its cell, so that no sky shows.
    std::vector<UInt16> ofLayer(9, 0);
    for (SInt8 slot = 0; slot < level->NumPieceSets(); ++slot) {
        PieceSet* set = level->pset[UInt32(slot)];
        for (SInt32 i = 0; set && i < set->NumPieces(); ++i) {
            const UInt16 g = set->GlobalPiece(UInt16(i));
            const SInt8 l = set->Layer(UInt16(i));
            if (l < 0 || l > 7 || ofLayer[size_t(l)] != 0 || level->propTable[g] == 0) continue;
            bool covers = reduced(g, 32, 0, 0) != kKeyColor16;
            for (int v = 0; v < 4 && covers; ++v)
                for (int h = 0; h < 4 && covers; ++h)
                    covers = reduced(g, 8, h, v) != kKeyColor16;
            if (l != 0 || covers) ofLayer[size_t(l)] = g;
        }
    }
    ASSERT_NE(ofLayer[0], 0) << "no piece of the first layer covers its cell zoomed out";
    for (SInt32 r = 0; r < level->sizeY; ++r)
        for (SInt32 c = 0; c < level->sizeX; ++c)
            for (SInt8 l = 0; l < 8; ++l)
                level->SetPiece(l, r * level->sizeX + c,
                                l == 0 || (c + 2 * r + 3 * l) % 5 < 2 ? ofLayer[size_t(l)] : 0);
    editor->Redraw();

    // Every pixel of the level's cells the view shows, against the topmost
    // shown piece's reduced pixel there.
    auto expectTopmost = [&](const char* when) {
        // The pointer beyond the level's cells: no brush frame over them.
        Mouse(w, QEvent::MouseMove, QPoint(600, 400), Qt::NoButton, Qt::NoButton);
        Passes(3);
        const SInt32 divisor = editor->viewDivisor, size = 32 / divisor;
        int wrong = 0;
        std::string first;
        for (SInt32 r = 0; r < level->sizeY; ++r)
            for (SInt32 c = 0; c < level->sizeX; ++c)
                for (int v = 0; v < size; ++v)
                    for (int h = 0; h < size; ++h) {
                        UInt16 want = kKeyColor16;
                        for (SInt8 l = SInt8(level->NumLayers() - 1); l >= 0 && want == kKeyColor16; --l) {
                            const UInt16 g = level->GetPiece(l, r * level->sizeX + c);
                            if (((editor->hiddenLayers >> l) & 1) || g == 0 || level->propTable[g] == 0)
                                continue;
                            want = reduced(g, divisor, h, v);
                        }
                        const UInt16 got = WindowPixel(w, int(c * size + h), int(r * size + v)) & 0x7FFF;
                        if (got == want) continue;
                        if (wrong++ == 0)
                            first = "cell (" + std::to_string(c) + ", " + std::to_string(r) + ") pixel (" +
                                    std::to_string(h) + ", " + std::to_string(v) +
                                    "): " + std::to_string(got) + " instead of " + std::to_string(want);
                    }
        EXPECT_EQ(wrong, 0) << when << " at 1/" << divisor << ", first " << first;
    };
    auto hideAndShow = [&](SInt8 layer) {
        ChooseAndDispatch(204, SInt16(1 + layer), 2);
        ASSERT_TRUE((editor->hiddenLayers >> layer) & 1);
        expectTopmost(("layer " + std::to_string(layer + 1) + " hidden").c_str());
        ChooseAndDispatch(204, SInt16(1 + layer), 2);
        ASSERT_FALSE((editor->hiddenLayers >> layer) & 1);
        expectTopmost(("layer " + std::to_string(layer + 1) + " shown again").c_str());
    };

    // Layers above the first hidden (it covers every cell, so no sky shows):
    // the brush's when it is one of them, and the topmost with a piece.
    std::vector<SInt8> hidden;
    for (SInt8 l = 7; l >= 1; --l)
        if (ofLayer[size_t(l)] != 0 && (hidden.empty() || l == pieceLayer)) hidden.push_back(l);
    ASSERT_FALSE(hidden.empty());

    while (editor->viewDivisor < 32)
        Choose(kViewMenuID, C::kZoomOut);
    ASSERT_EQ(editor->viewDivisor, 32);
    ASSERT_EQ(level->scrollX, 0);
    ASSERT_EQ(level->scrollY, 0);
    expectTopmost("fresh");
    // The brush's layer box-filled whole, a cell a pixel, and undone.
    const Layers before = LayersOf(level);
    Brush(piece);
    Choose(kLayerMenuID, C::kBoxFill);
    Press(QPoint(level->sizeX - 1, level->sizeY - 1), QPoint(0, 0));
    Choose(kLayerMenuID, C::kBoxFill);
    ASSERT_EQ(level->GetPiece(pieceLayer, 0), piece);
    ASSERT_EQ(level->GetPiece(pieceLayer, level->NumPieces() - 1), piece);
    expectTopmost("the brush's layer filled");
    UndoStep();
    ASSERT_EQ(LayersOf(level), before);
    expectTopmost("the fill undone");
    // One cell stamped and undone, each drawn alone.
    Press(QPoint(5, 4), QPoint(5, 4));
    ASSERT_EQ(level->GetPiece(pieceLayer, 4 * level->sizeX + 5), piece);
    ASSERT_NE(LayersOf(level), before) << "the stamp changed nothing";
    expectTopmost("a cell stamped");
    UndoStep();
    ASSERT_EQ(LayersOf(level), before);
    expectTopmost("the stamp undone");
    // A block of cells copied on every layer and pasted over others, and
    // undone: one step that changes each layer's cells in the same rows.
    const bool everyLayer = selectEveryLAYER;
    selectEveryLAYER = true;
    Choose(kLayerMenuID, C::kSelectCells);
    Press(QPoint(2, 1), QPoint(level->sizeX / 2, 9));
    Choose(kEditMenuID, C::kCopyCells);
    Choose(kEditMenuID, C::kPasteCells);
    ASSERT_TRUE(editor->carrying);
    Press(QPoint(5, 4), QPoint(5, 4));
    KeyEvent(w, QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    KeyEvent(w, QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    Passes(3);
    ASSERT_FALSE(editor->carrying);
    ASSERT_TRUE(editor->selection.Empty());
    {
        const Layers pasted = LayersOf(level);
        int layersChanged = 0;
        for (size_t l = 0; l < pasted.cells.size(); ++l)
            layersChanged += pasted.cells[l] != before.cells[l];
        ASSERT_GE(layersChanged, 3) << "the paste changed too few layers";
    }
    expectTopmost("a block pasted on every layer");
    UndoStep();
    ASSERT_EQ(LayersOf(level), before);
    expectTopmost("the paste on every layer undone");
    selectEveryLAYER = everyLayer;
    editor->tool = editor->paletteTool = 0;
    editor->showBrush = 1;
    Brush(piece);

    // At 1/8 (a cell 4 pixels): a box of cells filled, then layers hidden
    // and shown, there and again at a pixel a cell.
    Choose(kViewMenuID, C::kZoomIn);
    Choose(kViewMenuID, C::kZoomIn);
    ASSERT_EQ(editor->viewDivisor, 8);
    Choose(kLayerMenuID, C::kBoxFill);
    Press(QPoint(2 * 4 + 1, 3 * 4 + 1), QPoint(9 * 4 + 1, 8 * 4 + 1));
    Choose(kLayerMenuID, C::kBoxFill);
    ASSERT_NE(LayersOf(level), before);
    expectTopmost("a box filled");
    for (const SInt8 layer : hidden)
        hideAndShow(layer);
    // Hiding a layer draws again only the cells where it shows: a pixel of a
    // cell where it has no piece, painted over in the build map, stays.
    {
        const SInt8 layer = hidden.front();
        SInt32 column = 0, row = 0;
        while (level->GetPiece(layer, row * level->sizeX + column) != 0)
            column = (column + 1) % 20, row += column == 0 ? 1 : 0;
        const Rect cell = ViewOf(*editor).CellRect(column, row);
        PixMapHandle map = level->destPmap;
        UInt16& pixel =
            reinterpret_cast<UInt16*>(reinterpret_cast<UInt8*>(GetPixBaseAddr(map)) +
                                      (cell.top + 1) * (GetPixRowBytes(map) & 0x7FFF))[cell.left + 1];
        const UInt16 was = pixel, painted = UInt16(was ^ 0x1F);
        pixel = painted;
        ChooseAndDispatch(204, SInt16(1 + layer), 2);
        ASSERT_TRUE((editor->hiddenLayers >> layer) & 1);
        EXPECT_EQ(pixel, painted) << "hiding layer " << layer + 1 << " drew again cell (" << column << ", "
                                  << row << "), where it has no piece";
        pixel = was;
        ChooseAndDispatch(204, SInt16(1 + layer), 2);
        expectTopmost("the layer shown again after a pixel was painted");
    }
    // At 1/16 (a cell 2 x 2 pixels: drawn cell by cell, no layers' pictures
    // kept) and at a pixel a cell.
    Choose(kViewMenuID, C::kZoomOut);
    ASSERT_EQ(editor->viewDivisor, 16);
    for (const SInt8 layer : hidden)
        hideAndShow(layer);
    // A layer under another whose piece shows part of its cell and lets the
    // rest through: hiding it changes the cells where that piece lies right
    // over it.
    {
        auto partly = [&](UInt16 g) {
            int shows = 0;
            for (int v = 0; v < 2; ++v)
                for (int h = 0; h < 2; ++h)
                    shows += reduced(g, 16, h, v) != kKeyColor16;
            return g != 0 && shows > 0 && shows < 4;
        };
        auto rightUnder = [&](SInt8 upper, SInt8 lower) {
            for (SInt32 cell = 0; cell < level->NumPieces(); ++cell) {
                bool between = false;
                for (SInt8 l = SInt8(lower + 1); l < upper; ++l)
                    between = between || level->GetPiece(l, cell) != 0;
                if (!between && level->GetPiece(upper, cell) != 0 && level->GetPiece(lower, cell) != 0)
                    return true;
            }
            return false;
        };
        SInt8 under = -1;
        for (SInt8 l = 7; l >= 2 && under < 0; --l)
            for (SInt8 k = SInt8(l - 1); partly(ofLayer[size_t(l)]) && k >= 1 && under < 0; --k)
                if (rightUnder(l, k)) under = k;
        ASSERT_GE(under, 1) << "no layer lies under a piece that shows part of its cell at 1/16";
        hideAndShow(under);
    }
    Choose(kViewMenuID, C::kZoomOut);
    ASSERT_EQ(editor->viewDivisor, 32);
    for (const SInt8 layer : hidden)
        hideAndShow(layer);

    // The layers' pictures kept for the level at a pixel a cell (25 MB on
    // a level of 1000 x 700 x 9) go with its window.
    ASSERT_EQ(KeptLayerPictures().level, level) << "the layers' pictures were not kept for the level";
    ASSERT_FALSE(KeptLayerPictures().pixels.empty());
    UndoStep();
    ASSERT_EQ(editor->changed, 0) << "Close would ask to save";
    Choose(kFileMenuID, C::kClose);
    for (NQPWindow* open = NQP_FrontWindow(); open; open = NQP_NextWindow(open))
        ASSERT_EQ(LevelWindowRecord(EngineWindow(open)), nullptr) << "Close left the level's window open";
    EXPECT_EQ(KeptLayerPictures().level, nullptr) << "the closed level's pictures are still kept";
    EXPECT_EQ(KeptLayerPictures().pixels.capacity(), 0u);
    EXPECT_EQ(KeptLayerPictures().cells.capacity(), 0u);
}

// At a pixel a cell an undo draws again and sends only the pixels whose look
// it changes: of the two cells a Clear Layer took, the one under an opaque
// piece of a layer above changes nothing shown, and the cells between them
// stay as they are in the build map and the window.
TEST_F(Undo, AtAPixelACellAnUndoDrawsAndSendsOnlyThePixelsItChanges)
{
    // A piece that shows its cell's pixel at 1/32 on a layer, and one on a
    // layer above it.
    std::vector<UInt16> ofLayer(9, 0);
    for (SInt8 slot = 0; slot < level->NumPieceSets(); ++slot) {
        PieceSet* set = level->pset[UInt32(slot)];
        for (SInt32 i = 0; set && i < set->NumPieces(); ++i) {
            const UInt16 g = set->GlobalPiece(UInt16(i));
            const SInt8 l = set->Layer(UInt16(i));
            if (l >= 0 && l < 9 && ofLayer[size_t(l)] == 0 && level->propTable[g] != 0 &&
                ReducedPixel(g, 32, 0, 0) != kKeyColor16)
                ofLayer[size_t(l)] = g;
        }
    }
    SInt8 lower = -1, upper = -1;
    for (SInt8 l = 0; l < 9 && upper < 0; ++l)
        if (ofLayer[size_t(l)] != 0) (lower < 0 ? lower : upper) = l;
    ASSERT_GE(upper, 0) << "no two layers have pieces that show at a pixel a cell";
    // The lower layer holds two pieces: at A with nothing above, at B under
    // the upper layer's piece.
    const SInt32 a = 2 * level->sizeX + 2, b = 9 * level->sizeX + 14;
    for (SInt32 cell = 0; cell < level->NumPieces(); ++cell)
        level->SetPiece(lower, cell, 0);
    for (SInt8 l = SInt8(lower + 1); l < level->NumLayers(); ++l)
        level->SetPiece(l, a, 0);
    level->SetPiece(lower, a, ofLayer[size_t(lower)]);
    level->SetPiece(lower, b, ofLayer[size_t(lower)]);
    level->SetPiece(upper, b, ofLayer[size_t(upper)]);
    editor->Redraw();
    AtAPixelACellWithItsPicturesMade();
    if (HasFatalFailure()) return;
    ClearLayer(lower);
    ASSERT_EQ(level->GetPiece(lower, a), 0);
    ASSERT_EQ(level->GetPiece(lower, b), 0);
    AtAPixelACellWithItsPicturesMade();
    if (HasFatalFailure()) return;

    // The pointer beyond the level's cells: no brush frame over them.
    Mouse(w, QEvent::MouseMove, QPoint(600, 400), Qt::NoButton, Qt::NoButton);
    Passes(3);
    const LevelView view = ViewOf(*editor);
    const Rect atA = view.CellRect(a % level->sizeX, a / level->sizeX);
    // Between A and B: a pixel painted over in the build map, another in the
    // window alone.
    const Rect inMap = view.CellRect(8, 5), inWindow = view.CellRect(9, 6);
    PixMapHandle map = level->destPmap;
    UInt16& mapPixel = reinterpret_cast<UInt16*>(reinterpret_cast<UInt8*>(GetPixBaseAddr(map)) +
                                                 inMap.top * (GetPixRowBytes(map) & 0x7FFF))[inMap.left];
    const NQPPixMap& port = NQP_GetWindowPort(PlatformWindow(w))->pixMap;
    UInt16& windowPixel = reinterpret_cast<UInt16*>(static_cast<UInt8*>(port.baseAddr) +
                                                    inWindow.top * port.rowBytes)[inWindow.left];
    const UInt16 mapWas = mapPixel, windowWas = windowPixel;
    mapPixel = UInt16(mapWas ^ 0x1F);
    windowPixel = UInt16(windowWas ^ 0x1F);
    QCoreApplication::processEvents();
    {
        WholePaints paints(w);
        UndoStep();
        QCoreApplication::processEvents();
        ASSERT_EQ(level->GetPiece(lower, a), ofLayer[size_t(lower)]);
        ASSERT_EQ(level->GetPiece(lower, b), ofLayer[size_t(lower)]);
        EXPECT_EQ(WindowPixel(w, atA.left, atA.top) & 0x7FFF, ReducedPixel(ofLayer[size_t(lower)], 32, 0, 0))
            << "the undo did not show the piece back at A";
        // The frame's blinks at the pointer are no part of the undo.
        const QRegion overCells = paints.painted & OverTheCells();
        const QRect sent = overCells.boundingRect();
        EXPECT_TRUE((overCells - QRegion(atA.left, atA.top, 1, 1)).isEmpty())
            << "the undo sent " << sent.width() << " x " << sent.height() << " pixels at (" << sent.x()
            << ", " << sent.y() << "), not A's pixel alone";
    }
    EXPECT_EQ(mapPixel, UInt16(mapWas ^ 0x1F)) << "the undo drew again a cell it did not change";
    EXPECT_EQ(windowPixel, UInt16(windowWas ^ 0x1F)) << "the undo sent a cell it did not change";
    mapPixel = mapWas;
    windowPixel = windowWas;
}

// At a pixel a cell, a whole layer box-filled and undone, on the top layer
// and on a middle one, with a piece that shows there and one that does not:
// each time the window shows what a draw straight from the cells shows (the
// layers' pictures set aside for it), the sky wherever no layer has a piece.
TEST_F(Undo, AtAPixelACellAWholeLayerFillUndoneShowsWhatTheCellsShow)
{
    ASSERT_NE(level->backPmap, nullptr) << "no sky behind the cells";
    // Pieces whose pixel at 1/32 shows, and one whose pixel there is the key colour.
    std::vector<UInt16> showing;
    UInt16 unseen = 0;
    for (SInt8 slot = 0; slot < level->NumPieceSets(); ++slot) {
        PieceSet* set = level->pset[UInt32(slot)];
        for (SInt32 i = 0; set && i < set->NumPieces(); ++i) {
            const UInt16 g = set->GlobalPiece(UInt16(i));
            if (level->propTable[g] == 0) continue;
            if (ReducedPixel(g, 32, 0, 0) == kKeyColor16)
                unseen = unseen ? unseen : g;
            else if (showing.size() < 5)
                showing.push_back(g);
        }
    }
    ASSERT_EQ(showing.size(), 5u) << "too few pieces show at a pixel a cell";
    ASSERT_NE(unseen, 0) << "every piece shows at a pixel a cell";
    // Every layer about 40 % filled, different pieces side by side; every
    // third diagonal empty on all layers, where the sky shows.
    const SInt8 top = SInt8(level->NumLayers() - 1), middle = SInt8(level->NumLayers() / 2);
    for (SInt32 r = 0; r < level->sizeY; ++r)
        for (SInt32 c = 0; c < level->sizeX; ++c)
            for (SInt8 l = 0; l <= top; ++l)
                level->SetPiece(l, r * level->sizeX + c,
                                (c + r) % 3 != 0 && (c + 2 * r + 3 * l) % 5 < 2
                                    ? showing[size_t(c + r + l) % showing.size()]
                                    : 0);
    editor->Redraw();
    AtAPixelACellWithItsPicturesMade();
    if (HasFatalFailure()) return;

    // The window against a draw from the cells: the layers' pictures are
    // set aside for it and kept again after, as they still hold the cells.
    auto differsFromTheCells = [&] {
        Mouse(w, QEvent::MouseMove, QPoint(600, 400), Qt::NoButton, Qt::NoButton);
        Passes(3);
        LayerPictures& kept = KeptLayerPictures();
        const std::vector<UInt8> made = kept.made;
        std::fill(kept.made.begin(), kept.made.end(), 0);
        const std::string differs = DiffersFromAFullRedraw(w, editor);
        kept.made = made;
        return differs;
    };
    struct Case
    {
        const char* what;
        SInt8 layer;
        UInt16 fill;
    };
    const Case cases[] = {
        {"the top layer, a piece that shows", top, showing[0]},
        {"the top layer, a piece that shows nothing", top, unseen},
        {"a middle layer, a piece that shows", middle, showing[1]},
        {"a middle layer, a piece that shows nothing", middle, unseen},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const Layers before = LayersOf(level);
        editor->SelectLayer(k.layer);
        editor->ClearBuffer();
        editor->SetBufferSize(1, 1);
        editor->pieceBuff[0] = k.fill;
        Choose(kLayerMenuID, C::kBoxFill);
        Press(QPoint(level->sizeX - 1, level->sizeY - 1), QPoint(0, 0));
        Choose(kLayerMenuID, C::kBoxFill);
        ASSERT_EQ(level->GetPiece(k.layer, 0), k.fill);
        ASSERT_EQ(level->GetPiece(k.layer, level->NumPieces() - 1), k.fill);
        EXPECT_EQ(differsFromTheCells(), "") << "filled";
        // The undo lays the changed cells over the kept pictures.
        ASSERT_TRUE(PicturesMade());
        UndoStep();
        ASSERT_EQ(LayersOf(level), before);
        EXPECT_EQ(differsFromTheCells(), "") << "undone";
        RedoStep();
        ASSERT_EQ(level->GetPiece(k.layer, level->NumPieces() - 1), k.fill);
        EXPECT_EQ(differsFromTheCells(), "") << "redone";
        UndoStep();
        ASSERT_EQ(LayersOf(level), before);
        EXPECT_EQ(differsFromTheCells(), "") << "undone again";
    }
}

// The layers' pictures kept for a view at a pixel a cell (27 MB for a level
// of 1000 x 700 x 9) go once another scale has been shown for a while, not
// at once; back at a pixel a cell the view is drawn from the cells at once,
// the pictures are made again after, and an undo and a hidden layer there
// show what the cells hold.
TEST_F(Undo, ThePicturesKeptForAPixelACellGoAfterAWhileAtAnotherScaleAndComeBack)
{
    AtAPixelACellWithItsPicturesMade();
    if (HasFatalFailure()) return;
    Choose(kViewMenuID, C::kZoomIn);
    ASSERT_EQ(editor->viewDivisor, 16);
    const auto zoomedIn = std::chrono::steady_clock::now();
    Passes(3);
    EXPECT_EQ(KeptLayerPictures().level, level) << "the pictures went at once";
    // Waited for by the clock: a loaded machine's passes may be few.
    for (const auto until = zoomedIn + std::chrono::seconds(30);
         KeptLayerPictures().level && std::chrono::steady_clock::now() < until;) {
        Passes(1);
        if (std::chrono::steady_clock::now() - zoomedIn < std::chrono::seconds(2)) {
            ASSERT_EQ(KeptLayerPictures().level, level) << "the pictures went before 2 s at 1/16";
        }
    }
    EXPECT_EQ(KeptLayerPictures().level, nullptr) << "the pictures stayed 30 s while the view was at 1/16";
    EXPECT_EQ(KeptLayerPictures().pixels.capacity(), 0u);
    EXPECT_EQ(KeptLayerPictures().cells.capacity(), 0u);
    EXPECT_EQ(KeptLayerPictures().shown.capacity(), 0u);

    // The window's pixels over the level's cells.
    auto overTheCells = [&] {
        std::vector<std::pair<QPoint, UInt16>> pixels;
        for (const QRect& part : OverTheCells())
            for (int v = part.top(); v <= part.bottom(); ++v)
                for (int h = part.left(); h <= part.right(); ++h)
                    pixels.emplace_back(QPoint(h, v), WindowPixel(w, h, v));
        return pixels;
    };
    // The window as the cells draw it, no picture kept: what an undo and a
    // hidden layer are held to after.
    auto drawnFromTheCells = [&] {
        FreeLevelReducedPictures(level);
        editor->DrawWindow(1);
        QCoreApplication::processEvents();
        return overTheCells();
    };
    auto shown = [&] {
        // The pointer beyond the level's cells: no brush frame over them.
        Mouse(w, QEvent::MouseMove, QPoint(600, 400), Qt::NoButton, Qt::NoButton);
        Passes(3);
        QCoreApplication::processEvents();
        return overTheCells();
    };
    // The pixels of `got` unlike `want`'s, and the first of them: none when alike.
    auto unlike = [](const std::vector<std::pair<QPoint, UInt16>>& got,
                     const std::vector<std::pair<QPoint, UInt16>>& want) {
        size_t count = 0;
        std::string first;
        for (size_t i = 0; i < std::min(got.size(), want.size()); ++i)
            if (got[i].second != want[i].second && count++ == 0)
                first = ", the first at (" + std::to_string(got[i].first.x()) + ", " +
                        std::to_string(got[i].first.y()) + ")";
        return count == 0 ? std::string("none") : std::to_string(count) + first;
    };
    Choose(kViewMenuID, C::kZoomOut);
    ASSERT_EQ(editor->viewDivisor, 32);
    AtAPixelACellWithItsPicturesMade();
    if (HasFatalFailure()) return;
    // A stroke along a row, its ends 18 cells apart: more than the few cells
    // drawn as they are, so that its undo lays the pictures' cells; then the
    // brush's layer hidden.
    Press(QPoint(1, 1), QPoint(18, 1));
    ASSERT_NE(LayersOf(level), original) << "the stroke changed nothing";
    AtAPixelACellWithItsPicturesMade();
    if (HasFatalFailure()) return;
    UndoStep();
    ASSERT_EQ(LayersOf(level), original) << "the undo did not bring the level back";
    {
        const auto afterUndo = shown();
        EXPECT_EQ(unlike(afterUndo, drawnFromTheCells()), "none")
            << "the undo at a pixel a cell left pixels the cells do not show";
    }
    AtAPixelACellWithItsPicturesMade();
    if (HasFatalFailure()) return;
    ChooseAndDispatch(204, SInt16(1 + pieceLayer), 2);
    ASSERT_TRUE((editor->hiddenLayers >> pieceLayer) & 1);
    {
        const auto hidden = shown();
        EXPECT_EQ(unlike(hidden, drawnFromTheCells()), "none")
            << "the hidden layer left pixels the cells do not show";
    }
    ChooseAndDispatch(204, SInt16(1 + pieceLayer), 2);
}

TEST_F(Regions, EscapeDropsACarriedBlockAndTheSelection)
{
    const Layers before = LayersOf(level);
    SelectBlock();
    Choose(kEditMenuID, C::kCopyCells);
    Choose(kEditMenuID, C::kPasteCells);
    ASSERT_TRUE(editor->carrying);
    KeyEvent(w, QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    KeyEvent(w, QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    Passes(3);
    EXPECT_FALSE(editor->carrying);
    EXPECT_TRUE(editor->selection.Empty());
    Drag(15, 0, 15, 0);
    EXPECT_EQ(LayersOf(level), before);
}

} // namespace

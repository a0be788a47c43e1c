// The stamp buffer, stamping and picking up with real mouse and key input on
// level windows, clicks in the palette window, and the editor's pass.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "NQP_Alert.h"
#include "NQP_App.h"
#include "NQP_Cursor.h"
#include "NQP_Menus.h"
#include "NQP_Testing.h"
#include "NQ_PLISTs.h"
#include "NQ_ProgramUtils.h"
#include "NQ_Windows.h"
#include "Preferences.h"
#include "MenuTable.h"
#include "ResponderActions.h"
#include "editor/LevelWindowKit.h"
#include "EventHandler.h"
#include "LevelFill.h"
#include "LevelOverview.h"
#include "LevelRegion.h"
#include "LevelView.h"
#include "PieceParams.h"

namespace {
using namespace editortest;
namespace fs = std::filesystem;

// Input on a window's content, as the toolkit delivers it.
void Mouse(WindowRef window, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held,
           Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWidget* w = NQP_WindowContentWidget(PlatformWindow(window));
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, held, mods);
    QApplication::sendEvent(w, &e);
}

void Move(WindowRef window, QPoint at, Qt::MouseButtons held = Qt::NoButton,
          Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    Mouse(window, QEvent::MouseMove, at, Qt::NoButton, held, mods);
}

void Key(WindowRef window, QEvent::Type type, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent e(type, key, mods);
    QApplication::sendEvent(NQP_WindowContentWidget(PlatformWindow(window)), &e);
}

// A key pressed and released, each seen by a pass of its own.
void Tap(WindowRef window, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    Key(window, QEvent::KeyPress, key, mods);
    PassesUntilTaken(kNQPKeyDownEvt);
    Key(window, QEvent::KeyRelease, key, mods);
    PassesUntilTaken(kNQPKeyUpEvt);
}

// The modifier key's own press, so that the key map holds it.
int ModifierKey(Qt::KeyboardModifiers mods)
{
    if (mods & Qt::AltModifier) return Qt::Key_Alt;
    if (mods & Qt::ControlModifier) return Qt::Key_Control;
    if (mods & Qt::MetaModifier) return Qt::Key_Meta;
    if (mods & Qt::ShiftModifier) return Qt::Key_Shift;
    return 0;
}

class Stamping : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        NQP_ResponderClear();
        NQP_TestScriptClear();
        NQP_TestSetApplicationActive(true);
        saved = ReadFile(LevelPath("Garden Path"));
        w = OpenLevelWindow("Garden Path");
        ASSERT_NE(w, nullptr);
        editor = &RecordOfWindow(w)->windEditor;
        level = editor->level;
        processSwitchTrigger = 0;
        pieceEditMODE = 0;
        editor->changed = 0;
        Passes(2);
    }
    void TearDown() override
    {
        NQP_TestScriptClear();
        CloseAllLevelWindows();
        std::error_code ignored;
        fs::remove_all(LevelPath("Garden Path"), ignored);
        WriteFile(LevelPath("Garden Path"), saved);
    }

    PieceSet* Set() { return level->pset[UInt32(editor->curPset)]; }

    // A piece of the current set on a layer, and one on another; 0 when none.
    UInt16 PieceOnLayer(SInt8 l, bool onIt = true)
    {
        PieceSet* set = Set();
        for (SInt32 i = 0; i < set->NumPieces(); ++i)
            if ((set->Layer(UInt16(i)) == l) == onIt && level->propTable[set->GlobalPiece(UInt16(i))] != 0)
                return set->GlobalPiece(UInt16(i));
        return 0;
    }

    static QPoint CellPoint(int column, int row) { return QPoint(column * 32 + 5, row * 32 + 5); }

    // Runs passes until every scripted step has been delivered, then `after`
    // more to finish what the last step started.
    void RunScript(int after = 3)
    {
        for (int i = 0; i < 200 && NQP_TestScriptPending() > 0; ++i)
            Passes(1);
        EXPECT_EQ(NQP_TestScriptPending(), 0) << "steps the program never waited for";
        NQP_TestScriptClear();
        Passes(after);
    }

    // Moves to a cell, then a click there (with the button's modifiers); the
    // mouse goes to `to` before the release. The move and the release are
    // scripted: each arrives once the editor has looked at the mouse.
    void Click(QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier,
               Qt::MouseButton button = Qt::LeftButton, QPoint* to = nullptr, bool holdKey = true)
    {
        const int modKey = holdKey ? ModifierKey(mods) : 0;
        if (modKey) Key(w, QEvent::KeyPress, modKey, mods);
        Move(w, at, Qt::NoButton, mods);
        Passes(2);
        Mouse(w, QEvent::MouseButtonPress, at, button, button, mods);
        const QPoint end = to ? *to : at;
        if (end != at) NQP_TestScriptStep([=, this] { Move(w, end, button, mods); });
        NQP_TestScriptStep(
            [=, this] { Mouse(w, QEvent::MouseButtonRelease, end, button, Qt::NoButton, mods); });
        RunScript(3);
        if (modKey) Key(w, QEvent::KeyRelease, modKey, Qt::NoModifier);
        Passes(1);
    }

    // The brush exactly as given (the size first, so that 0 stays an eraser).
    void SetBrush(std::initializer_list<long> entries, UInt8 bw, UInt8 bh)
    {
        editor->ClearBuffer();
        editor->SetBufferSize(bw, bh);
        int i = 0;
        for (long v : entries) {
            editor->pieceBuff[UInt32(i % bw + (i / bw) * 20)] = v;
            ++i;
        }
    }

    std::string saved;
    WindowRef w = nullptr;
    LevelEditor* editor = nullptr;
    Level* level = nullptr;
};

// ---- the brush ------------------------------------------------------------------------------

TEST_F(Stamping, BufferSizeOutsideTheBrushChangesNothing)
{
    struct Case
    {
        UInt8 w, h;
        bool taken;
    } cases[] = {{21, 1, false}, {1, 16, false}, {0, 3, false}, {1, 0, false}, {20, 15, true}, {3, 2, true}};
    for (const Case& c : cases) {
        editor->ClearBuffer();
        editor->SetBufferSize(1, 1);
        editor->SetBufferSize(c.w, c.h);
        EXPECT_EQ(editor->buffW, c.taken ? c.w : 1) << int(c.w) << " x " << int(c.h);
        EXPECT_EQ(editor->buffH, c.taken ? c.h : 1) << int(c.w) << " x " << int(c.h);
        if (c.taken) {
            EXPECT_EQ(editor->buffCount, c.w * c.h);
            EXPECT_EQ(editor->pieceBuff[UInt32(c.w - 1 + (c.h - 1) * 20)], -2)
                << "empty entries stamp nothing";
        }
    }
}

TEST_F(Stamping, FillBufferFromPaletteSelections)
{
    PieceSet* set = Set();
    const SInt32 cols = set->PiecesH();
    ASSERT_GE(cols, 2);
    // A selection of the set's first two rows' first two columns.
    Rect sel{0, 0, SInt16(2 * smallEditSIZE), SInt16(2 * smallEditSIZE)};
    editor->layer = set->Layer(0);
    editor->FillBuffer(&sel);
    EXPECT_EQ(editor->buffW, 2);
    EXPECT_EQ(editor->buffH, 2);
    EXPECT_EQ(editor->firstChosen, 0);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            const UInt16 k = UInt16(j + i * cols);
            const long expected = set->Layer(k) == editor->layer ? long(set->GlobalPiece(k)) : -2;
            EXPECT_EQ(editor->pieceBuff[UInt32(j + i * 20)], expected) << j << ", " << i;
        }
    // On a layer that none of them is on (four pieces leave one of the
    // layers free), every entry is empty.
    auto onLayer = [&](SInt8 l) {
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
                if (set->Layer(UInt16(j + i * cols)) == l) return true;
        return false;
    };
    SInt8 free = SInt8(level->NumLayers() - 1);
    while (free >= 0 && onLayer(free))
        --free;
    ASSERT_GE(free, 0);
    editor->layer = free;
    editor->FillBuffer(&sel);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            EXPECT_EQ(editor->pieceBuff[UInt32(j + i * 20)], -2)
                << j << ", " << i << " on layer " << int(free);
}

TEST_F(Stamping, FillBufferNeverPassesTwentyByFifteen)
{
    Rect sel{0, 0, SInt16(20 * smallEditSIZE), SInt16(30 * smallEditSIZE)};
    for (UInt32 i = 0; i < 300; ++i)
        editor->pieceBuff[i] = 7;
    editor->FillBuffer(&sel);
    EXPECT_EQ(editor->buffW, 20);
    EXPECT_EQ(editor->buffH, 15);
    EXPECT_EQ(editor->pieceBuff.Size(), 300u);
}

TEST_F(Stamping, ArrowKeysStopAtTwentyColumnsAndFourteenRows)
{
    editor->SetBufferSize(19, 13);
    Move(w, CellPoint(1, 1));
    Passes(2);
    for (int i = 0; i < 3; ++i) {
        Tap(w, Qt::Key_Right);
        Tap(w, Qt::Key_Down);
        Passes(2);
    }
    EXPECT_EQ(editor->buffW, 20);
    EXPECT_EQ(editor->buffH, 14);
    for (int i = 0; i < 25; ++i) {
        Tap(w, Qt::Key_Left);
        Tap(w, Qt::Key_Up);
        Passes(2);
    }
    EXPECT_EQ(editor->buffW, 1);
    EXPECT_EQ(editor->buffH, 1);
}

TEST_F(Stamping, ArrowKeysChangeOnlyTheirOwnAxisOfAFifteenRowBrush)
{
    // A palette drag gives up to 15 rows; the arrows never add a fifteenth but keep one.
    editor->SetBufferSize(20, 15);
    Move(w, CellPoint(1, 1));
    Passes(2);
    struct Step
    {
        Qt::Key key;
        int w, h;
    };
    const Step steps[] = {{Qt::Key_Left, 19, 15},
                          {Qt::Key_Down, 19, 15},
                          {Qt::Key_Right, 20, 15},
                          {Qt::Key_Up, 20, 14},
                          {Qt::Key_Down, 20, 14}};
    for (const Step& s : steps) {
        Tap(w, s.key);
        Passes(2);
        EXPECT_EQ(int(editor->buffW), s.w) << "after key " << s.key;
        EXPECT_EQ(int(editor->buffH), s.h) << "after key " << s.key;
        EXPECT_EQ(editor->buffCount, s.w * s.h);
    }
}

TEST_F(Stamping, PiecesRectStartsFromTheFirstChosenPiece)
{
    PieceSet* set = Set();
    // An 8 x 3 selection whose entry 0 is empty (another layer's piece).
    editor->ClearBuffer();
    editor->firstChosen = 1;
    editor->pieceBuff[0] = -2;
    editor->buffW = 8;
    editor->buffH = 3;
    Rect r = editor->GetPiecesRect();
    const Rect first = set->PieceRect(1);
    EXPECT_EQ(r.left, first.left);
    EXPECT_EQ(r.top, first.top);
    EXPECT_EQ(r.right - r.left, 8 * 32);
    EXPECT_EQ(r.bottom - r.top, 3 * 32);
    EXPECT_EQ(rectW, 8 * 32);
    // Nothing chosen and an empty entry 0: an empty rectangle.
    editor->ClearBuffer();
    editor->pieceBuff[0] = -2;
    r = editor->GetPiecesRect();
    EXPECT_TRUE(EmptyRect(&r));
}

TEST_F(Stamping, SetBufferWithAPieceOfNoLoadedSetStoresEmpty)
{
    editor->ClearBuffer();
    editor->layer = 0;
    editor->SetBuffer(0, 0, 65000);
    EXPECT_EQ(editor->pieceBuff[0], -2);
    EXPECT_EQ(editor->layer, 0);
}

// ---- stamping ----------------------------------------------------------------------------------

TEST_F(Stamping, ABrushWritesTheCurrentLayerOnly)
{
    const UInt16 piece = PieceOnLayer(editor->layer);
    ASSERT_NE(piece, 0);
    std::vector<UInt16> before;
    for (int l = 0; l < level->NumLayers(); ++l)
        before.push_back((*level)(3, 3, SInt16(l)));
    SetBrush({long(piece), long(piece), long(piece), long(piece)}, 2, 2);
    Click(CellPoint(2, 2));
    for (int l = 0; l < level->NumLayers(); ++l) {
        for (int c = 2; c <= 3; ++c)
            for (int r = 2; r <= 3; ++r)
                if (l == editor->layer) {
                    EXPECT_EQ((*level)(SInt16(c), SInt16(r), SInt16(l)), piece);
                }
        if (l != editor->layer) {
            EXPECT_EQ((*level)(3, 3, SInt16(l)), before[size_t(l)]) << "layer " << l;
        }
    }
    EXPECT_EQ(editor->changed, 1);
    SaveScreenshot(NQP_GetWindowPort(PlatformWindow(w))->pixMap,
                   LevelWindowEnvironment::BuildDir() + "/stamped-level.png");
}

// A quick click (or a touchpad tap) has its release in before the program
// handles the press: it still stamps, once, where it was made, whether the
// mouse rested there first or came there with the click (a pen's tap).
TEST_F(Stamping, AClickShorterThanAPassStamps)
{
    const UInt16 piece = PieceOnLayer(editor->layer);
    ASSERT_NE(piece, 0);
    SetBrush({long(piece)}, 1, 1);
    const SInt16 l = editor->layer;
    (*level)(1, 1, l) = 0;
    for (const bool rested : {true, false}) {
        SCOPED_TRACE(rested ? "the mouse rested on the cell" : "the mouse came with the click");
        const SInt16 column = rested ? 4 : 6;
        (*level)(column, 2, l) = 0;
        editor->changed = 0;
        Move(w, CellPoint(1, 1), Qt::NoButton);
        Passes(2);
        const QPoint at = CellPoint(column, 2);
        Move(w, at, Qt::NoButton);
        if (rested) Passes(2);
        Mouse(w, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        Mouse(w, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        Passes(3);
        EXPECT_EQ((*level)(column, 2, l), piece);
        EXPECT_EQ((*level)(1, 1, l), 0) << "stamped where the mouse was before the click";
        EXPECT_EQ(editor->changed, 1);
    }
}

// Quick clicks queued before any pass, each a press and its release at once:
// each stamps its own cell, though the mouse has gone on by the time a pass
// takes the press and the button is already up.
TEST_F(Stamping, QuickClicksQueuedBeforeAPassEachStampTheirCell)
{
    const UInt16 piece = PieceOnLayer(editor->layer);
    ASSERT_NE(piece, 0);
    SetBrush({long(piece)}, 1, 1);
    const SInt16 l = editor->layer;
    struct Case
    {
        const char* what;
        std::vector<std::pair<SInt16, SInt16>> cells;
        QPoint after; // where the mouse goes once the clicks are queued
    };
    const Case cases[] = {
        {"one click, the mouse gone on to another cell", {{2, 3}}, CellPoint(9, 9)},
        {"one click, the mouse gone out of the view", {{5, 1}}, QPoint(-40, 40)},
        {"three clicks in a row", {{1, 4}, {4, 4}, {7, 4}}, CellPoint(7, 4)},
        {"a column of clicks, the mouse on a stamped cell", {{8, 1}, {8, 2}, {8, 3}}, CellPoint(8, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& [column, row] : c.cells)
            (*level)(column, row, l) = 0;
        (*level)(9, 9, l) = 0;
        Move(w, CellPoint(12, 8));
        Passes(2);
        for (const auto& [column, row] : c.cells) {
            const QPoint at = CellPoint(column, row);
            Mouse(w, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
            Mouse(w, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        }
        Move(w, c.after);
        PassesUntilTaken(kNQPMouseUpEvt);
        Passes(2);
        for (const auto& [column, row] : c.cells)
            EXPECT_EQ((*level)(column, row, l), piece) << column << "," << row;
        EXPECT_EQ((*level)(9, 9, l), 0) << "stamped where the mouse went after the click";
    }
}

// Clicks coming faster than the passes take them, as on a busy machine: each
// pass finds later presses already queued, the button down again for one of
// them. Each click is a step of its own at its own cell, however far behind
// the passes are, for the stamp and for Box Fill; Ctrl+Z, typed as fast,
// takes back one click a key, newest first, and no step made before them.
TEST_F(Stamping, ClicksFasterThanThePassesAreEachAStepAtTheirOwnCell)
{
    const UInt16 piece = PieceOnLayer(editor->layer);
    ASSERT_NE(piece, 0);
    SetBrush({long(piece)}, 1, 1);
    const SInt16 l = editor->layer;
    // 18 x 12 cells of the view, row by row.
    std::vector<std::pair<SInt16, SInt16>> cells;
    for (SInt16 row = 0; row < 12; ++row)
        for (SInt16 column = 0; column < 18; ++column)
            cells.emplace_back(column, row);
    ASSERT_EQ(cells.size(), 216u);
    auto press = [&](size_t i) {
        Mouse(w, QEvent::MouseButtonPress, CellPoint(cells[i].first, cells[i].second), Qt::LeftButton,
              Qt::LeftButton);
    };
    auto release = [&](size_t i) {
        Mouse(w, QEvent::MouseButtonRelease, CellPoint(cells[i].first, cells[i].second), Qt::LeftButton,
              Qt::NoButton);
    };
    auto ctrlZ = [&] {
        Key(w, QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier);
        Key(w, QEvent::KeyRelease, Qt::Key_Z, Qt::ControlModifier);
    };
    struct Case
    {
        const char* what;
        FillMode mode;
        const char* step;
        // A press's release is sent after a pass; else every click is queued
        // before the first pass, the last press still held, its release
        // coming while the program waits.
        bool passBetween;
    };
    const Case cases[] = {
        {"stamps, a pass between each press and its release", FillMode::kNone, "Stamp", true},
        {"stamps queued before a pass, the last press held", FillMode::kNone, "Stamp", false},
        {"Box Fill queued before a pass, the last press held", FillMode::kBox, "Fill", false},
    };
    struct StampAgain
    {
        ~StampAgain() { fillMODE = FillMode::kNone; }
    } stampAgain;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fillMODE = FillMode::kNone;
        for (const auto& [column, row] : cells)
            (*level)(column, row, l) = 0;
        // A step made before the clicks, which no Ctrl+Z for them may reach.
        (*level)(19, 13, l) = 0;
        QuickClick(NQP_WindowContentWidget(PlatformWindow(w)), QPointF(CellPoint(19, 13)));
        PassesUntilQuiet();
        ASSERT_EQ((*level)(19, 13, l), piece);
        ASSERT_EQ(editor->history.UndoName(), "Stamp");
        const size_t stepsBefore = editor->history.Steps();
        fillMODE = c.mode;

        const size_t last = cells.size() - 1;
        size_t stepsAtRelease = 0;
        if (c.passBetween) {
            press(0);
            release(0);
            for (size_t i = 1; i < cells.size(); ++i) {
                press(i);
                Passes(1);
                release(i);
            }
        } else {
            for (size_t i = 0; i < last; ++i) {
                press(i);
                release(i);
            }
            press(last);
            NQP_TestScriptStep([&] {
                stepsAtRelease = editor->history.Steps();
                release(last);
            });
        }
        const long long until = SteadyMs() + 60000;
        while ((NQP_QueueLength() > 0 || NQP_TestScriptPending() > 0) && SteadyMs() < until)
            Passes(1);
        ASSERT_EQ(NQP_TestScriptPending(), 0) << "the last release never came";
        Passes(2);
        fillMODE = FillMode::kNone;
        for (const auto& [column, row] : cells)
            EXPECT_EQ((*level)(column, row, l), piece) << column << "," << row;
        EXPECT_EQ(editor->history.Steps(), stepsBefore + cells.size()) << "steps made by the clicks";
        EXPECT_EQ(editor->history.UndoName(), c.step);
        if (!c.passBetween) {
            EXPECT_EQ(stepsAtRelease, stepsBefore + last)
                << "a click before the held press waited for its release";
        }

        ctrlZ();
        PassesUntilQuiet();
        EXPECT_EQ((*level)(17, 11, l), 0) << "the first Ctrl+Z left the last click";
        EXPECT_EQ((*level)(16, 11, l), piece) << "the first Ctrl+Z took back more than the last click";
        for (size_t i = 1; i < cells.size(); ++i)
            ctrlZ();
        PassesUntilQuiet();
        Passes(2);
        for (const auto& [column, row] : cells)
            EXPECT_EQ((*level)(column, row, l), 0)
                << column << "," << row << " after a Ctrl+Z for each click";
        EXPECT_EQ((*level)(19, 13, l), piece) << "a Ctrl+Z for each click took back the step before them";
        EXPECT_EQ(editor->history.UndoName(), "Stamp");
    }
}

// Drags queued whole while the passes lag (a press, a move with the button
// held, the release at another cell) and the mouse gone on before a pass takes
// them: each box and each selection ends at its own release's cell, not at its
// press's nor where the mouse is. The last press is still held when the passes
// reach it, its release coming while the program waits.
TEST_F(Stamping, DragsFasterThanThePassesEndAtTheirOwnReleasesCell)
{
    const UInt16 piece = PieceOnLayer(editor->layer);
    ASSERT_NE(piece, 0);
    SetBrush({long(piece)}, 1, 1);
    const SInt16 l = editor->layer;
    struct Drag
    {
        QPoint from, to; // cells
    };
    struct Case
    {
        const char* what;
        bool select; // Select Cells, else Box Fill
        std::vector<Drag> drags;
        // The cells each ends with filled, or the last one's selection:
        // left, top, right, bottom (the right and bottom ones past it).
        std::vector<std::tuple<int, int, int, int>> boxes;
    };
    const Case cases[] = {
        {"Box Fill, three drags, one up and to the left",
         false,
         {{{1, 1}, {3, 2}}, {{5, 6}, {8, 9}}, {{12, 8}, {10, 4}}},
         {{1, 1, 4, 3}, {5, 6, 9, 10}, {10, 4, 13, 9}}},
        {"Box Fill, one drag down a column", false, {{{15, 2}, {15, 10}}}, {{15, 2, 16, 11}}},
        {"Select Cells, one drag", true, {{{2, 2}, {7, 5}}}, {{2, 2, 8, 6}}},
        {"Select Cells, a click and then a drag",
         true,
         {{{9, 9}, {9, 9}}, {{4, 9}, {1, 10}}},
         {{1, 9, 5, 11}}},
    };
    struct StampAgain
    {
        ~StampAgain() { fillMODE = FillMode::kNone; }
    } stampAgain;
    auto at = [](QPoint cell) { return CellPoint(cell.x(), cell.y()); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (SInt16 row = 0; row < 12; ++row)
            for (SInt16 column = 0; column < 18; ++column)
                (*level)(column, row, l) = 0;
        if (c.select) {
            ChooseAndDispatch(MenuOf(MenuCommand::kSelectCells), ItemOf(MenuCommand::kSelectCells), 2);
            ASSERT_EQ(editor->tool, kSelectTool);
        } else {
            fillMODE = FillMode::kBox;
        }
        Move(w, CellPoint(17, 11));
        PassesUntilQuiet();
        const size_t stepsBefore = editor->history.Steps();

        for (size_t i = 0; i < c.drags.size(); ++i) {
            const QPoint from = at(c.drags[i].from), to = at(c.drags[i].to);
            Mouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
            Move(w, (from + to) / 2, Qt::LeftButton);
            Move(w, to, Qt::LeftButton);
            if (i + 1 < c.drags.size()) {
                Mouse(w, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
            } else {
                NQP_TestScriptStep([=, this] {
                    Mouse(w, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
                    Move(w, CellPoint(17, 0));
                });
            }
        }
        const long long until = SteadyMs() + 20000;
        while ((NQP_QueueLength() > 0 || NQP_TestScriptPending() > 0) && SteadyMs() < until)
            Passes(1);
        ASSERT_EQ(NQP_TestScriptPending(), 0) << "the last release never came";
        Passes(2);

        if (c.select) {
            const auto& [left, top, right, bottom] = c.boxes.back();
            EXPECT_EQ(std::tuple(editor->selection.left, editor->selection.top, editor->selection.right,
                                 editor->selection.bottom),
                      std::tuple(left, top, right, bottom));
            continue;
        }
        fillMODE = FillMode::kNone;
        EXPECT_EQ(editor->history.Steps(), stepsBefore + c.drags.size()) << "steps made by the drags";
        for (SInt16 row = 0; row < 12; ++row)
            for (SInt16 column = 0; column < 18; ++column) {
                bool inside = false;
                for (const auto& [left, top, right, bottom] : c.boxes)
                    inside = inside || (column >= left && column < right && row >= top && row < bottom);
                EXPECT_EQ((*level)(column, row, l), inside ? piece : 0) << column << "," << row;
            }
    }
}

// A fill or a stroke that changes nothing says so: a beep, and words first in
// the status strip, where a reader hears them, until the next press. A
// layer chosen in the Layer menu empties the brush, so the Flood Fill clicked
// next over empty cells is the designer's likeliest such click.
TEST_F(Stamping, AFillOrStrokeThatChangesNothingBeepsAndSaysSo)
{
    const UInt16 piece = PieceOnLayer(editor->layer);
    ASSERT_NE(piece, 0);
    struct StampAgain
    {
        ~StampAgain() { fillMODE = FillMode::kNone; }
    } stampAgain;
    struct Case
    {
        const char* what;
        MenuCommand mode; // the Layer menu's item for the fill; kNone for a stroke
        bool layerFromMenu;
        const char* words;
    };
    const Case cases[] = {
        {"Flood Fill after a layer is chosen in the Layer menu", MenuCommand::kFloodFill, true,
         "Flood Fill changed nothing: the brush is empty, and so were the cells."},
        {"Flood Fill of the brush's piece over the piece", MenuCommand::kFloodFill, false,
         "Flood Fill changed nothing: the cells held the brush's pieces already."},
        {"Box Fill after a layer is chosen in the Layer menu", MenuCommand::kBoxFill, true,
         "Box Fill changed nothing: the brush is empty, and so were the cells."},
        {"a stroke of the brush's piece over the piece", MenuCommand::kNone, false,
         "The stroke changed nothing: the cells held the brush's pieces already."},
        {"a stroke after a layer is chosen in the Layer menu", MenuCommand::kNone, true,
         "The stroke changed nothing: the brush is empty, and so were the cells."},
    };
    auto strip = [&] {
        QAccessibleInterface* bar = LevelStatusBar(w);
        return bar ? bar->text(QAccessible::Name).toStdString() : std::string("(no status bar)");
    };
    const SInt8 pieceLayer = editor->layer;
    // A layer other than the piece's, as the Layer menu names it.
    const MenuCommand otherLayer = pieceLayer == 1 ? MenuCommand::kScenery : MenuCommand::kBackground;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fillMODE = FillMode::kNone;
        editor->layer = pieceLayer;
        SetBrush({long(piece)}, 1, 1);
        if (c.layerFromMenu) {
            ChooseAndDispatch(MenuOf(otherLayer), ItemOf(otherLayer), 2);
            ASSERT_EQ(editor->layer, pieceLayer == 1 ? 0 : 1);
            ASSERT_EQ(editor->pieceBuff[0], 0) << "the Layer menu's choice left the brush";
        }
        const SInt8 l = editor->layer;
        const UInt16 there = c.layerFromMenu ? 0 : piece;
        for (SInt16 column = 2; column <= 4; ++column)
            for (SInt16 row = 2; row <= 4; ++row)
                (*level)(column, row, l) = there;
        if (c.mode != MenuCommand::kNone) ChooseAndDispatch(MenuOf(c.mode), ItemOf(c.mode), 2);
        ASSERT_EQ(fillMODE, c.mode == MenuCommand::kFloodFill ? FillMode::kFlood
                            : c.mode == MenuCommand::kBoxFill ? FillMode::kBox
                                                              : FillMode::kNone);
        const std::string undoBefore = editor->history.UndoName();
        const size_t stepsBefore = editor->history.Steps();
        const int beeps = NQP_BeepCount();
        Click(CellPoint(3, 3));
        Passes(2);
        EXPECT_EQ(NQP_BeepCount(), beeps + 1) << "beeps";
        EXPECT_EQ(editor->history.Steps(), stepsBefore);
        EXPECT_EQ(editor->history.UndoName(), undoBefore);
        EXPECT_EQ((*level)(3, 3, l), there);
        EXPECT_EQ(strip().rfind(c.words, 0), 0u) << "the status strip reads: " << strip();
        EXPECT_NE(ViewTold(w).find(c.words), std::string::npos)
            << "a reader of the view is told: " << ViewTold(w);

        // The next press, which changes a cell, takes the words away, silently.
        fillMODE = FillMode::kNone;
        SetBrush({long(piece)}, 1, 1);
        (*level)(7, 6, l) = 0;
        Click(CellPoint(7, 6));
        Passes(2);
        EXPECT_EQ((*level)(7, 6, l), piece);
        EXPECT_EQ(NQP_BeepCount(), beeps + 1) << "the click that stamped beeped";
        EXPECT_EQ(strip().find("changed nothing"), std::string::npos)
            << "the status strip reads: " << strip();
    }
}

TEST_F(Stamping, EmptyEntriesLeaveCellsAndZeroErases)
{
    const UInt16 piece = PieceOnLayer(editor->layer);
    ASSERT_NE(piece, 0);
    const SInt16 l = editor->layer;
    (*level)(4, 4, l) = piece;
    (*level)(5, 4, l) = piece;
    SetBrush({-2, 0}, 2, 1);
    Click(CellPoint(4, 4));
    EXPECT_EQ((*level)(4, 4, l), piece) << "-2 leaves the cell";
    EXPECT_EQ((*level)(5, 4, l), 0) << "0 erases";
}

TEST_F(Stamping, ABrushOverTheEdgesWritesOnlyInsideTheLevel)
{
    // A 10 x 5 level: the view is larger, so the frame can pass its edges.
    level->SetLevelCorners(0, 0, 10, 5);
    editor->hasParams.ManualInit(UInt32(level->NumPieces()));
    editor->stampChanged.ManualInit(UInt32(level->NumPieces()));
    level->PrepareTempPmap(1);
    editor->DrawWindow(1);
    const UInt16 piece = PieceOnLayer(editor->layer);
    ASSERT_NE(piece, 0);
    SetBrush({long(piece), long(piece), long(piece), long(piece)}, 2, 2);
    Click(CellPoint(9, 4));
    EXPECT_EQ((*level)(9, 4, editor->layer), piece);
    EXPECT_EQ(level->NumPieces(), 50);
}

TEST_F(Stamping, StampingTheSameValueChangesNothing)
{
    const SInt16 l = editor->layer;
    const UInt16 value = (*level)(6, 6, l);
    SetBrush({long(value)}, 1, 1);
    ASSERT_TRUE(value == 0 || level->propTable[value] != 0) << "a cell whose piece the brush stamps";
    editor->changed = 0;
    level->changed = 0;
    Click(CellPoint(6, 6));
    EXPECT_EQ((*level)(6, 6, l), value);
    EXPECT_EQ(editor->changed, 0);
}

TEST_F(Stamping, AShiftDragKeepsItsAxis)
{
    const UInt16 piece = PieceOnLayer(editor->layer);
    ASSERT_NE(piece, 0);
    const SInt16 l = editor->layer;
    for (int c = 0; c < 12; ++c)
        for (int r = 0; r < 8; ++r)
            (*level)(SInt16(c), SInt16(r), l) = 0;
    SetBrush({long(piece)}, 1, 1);
    const QPoint to = CellPoint(6, 5);
    // Drag: press, move right along the row, then down and right.
    Key(w, QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    Move(w, CellPoint(2, 3), Qt::NoButton, Qt::ShiftModifier);
    Passes(2);
    Mouse(w, QEvent::MouseButtonPress, CellPoint(2, 3), Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
    // Each step reaches the editor only after it has looked at the mouse
    // again, so the stroke sees (4, 3) before (6, 5).
    NQP_TestScriptStep([&] { Move(w, CellPoint(4, 3), Qt::LeftButton, Qt::ShiftModifier); });
    NQP_TestScriptStep([&] { Move(w, to, Qt::LeftButton, Qt::ShiftModifier); });
    NQP_TestScriptStep(
        [&] { Mouse(w, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, Qt::ShiftModifier); });
    RunScript(3);
    Key(w, QEvent::KeyRelease, Qt::Key_Shift);
    Passes(2);
    for (int r = 0; r < 8; ++r) {
        if (r == 3) continue;
        for (int c = 0; c < 12; ++c) {
            EXPECT_EQ((*level)(SInt16(c), SInt16(r), l), 0) << "off the row: " << c << ", " << r;
        }
    }
    EXPECT_EQ((*level)(2, 3, l), piece);
    EXPECT_EQ((*level)(4, 3, l), piece);
    EXPECT_EQ((*level)(6, 3, l), piece) << "the last move, held to the row";
}

TEST_F(Stamping, GoingToTheBackgroundHidesTheBrushFrame)
{
    // An eraser brush shows its cell white over the level.
    SetBrush({0}, 1, 1);
    L_WindowData* data = RecordOfWindow(w);
    editor->DrawWindow(1);
    int column = 0, row = 0;
    while (row < 14 && MapPixel(data->buildPmap, column * 32 + 16, row * 32 + 16) == 0x7FFF)
        if (++column == 20) column = 0, ++row;
    ASSERT_LT(row, 14) << "a cell that is not white itself";
    const QPoint at = CellPoint(column, row);
    const int h = column * 32 + 16, v = row * 32 + 16;
    Move(w, at);
    // Up within a few passes (the frame follows the clock, not each pass).
    for (int i = 0; i < 60 && (WindowPixel(w, h, v) & 0x7FFF) != 0x7FFF; ++i) {
        Passes(1);
        NQP_WaitNextTick();
    }
    ASSERT_EQ(WindowPixel(w, h, v) & 0x7FFF, 0x7FFF) << "the brush frame is up";

    NQP_TestSetApplicationActive(false);
    Passes(3);
    EXPECT_EQ(WindowPixel(w, h, v) & 0x7FFF, MapPixel(data->buildPmap, h, v)) << "the level again";
    NQP_TestSetApplicationActive(true);
}

// Counts the pictures a widget is sent to show: each goes to the X server.
class PaintCount : public QObject
{
  public:
    explicit PaintCount(QWidget* w) : widget(w) { widget->installEventFilter(this); }
    ~PaintCount() override { widget->removeEventFilter(this); }
    PaintCount(const PaintCount&) = delete;
    PaintCount& operator=(const PaintCount&) = delete;
    int paints = 0;

  protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        paints += e->type() == QEvent::Paint;
        return false;
    }

  private:
    QWidget* widget;
};

// While nothing the window shows changes, nothing is sent to it: the brush
// frame, once taken down, is not drawn again over the level pass after pass.
TEST_F(Stamping, NothingIsSentWhileNothingShownChanges)
{
    const SInt16 selectCells = MenuItemReading(kLayerMenuID, "Select Cells");
    const SInt16 floodFill = MenuItemReading(kLayerMenuID, "Flood Fill");
    ASSERT_NE(selectCells, 0);
    ASSERT_NE(floodFill, 0);
    struct Case
    {
        const char* what;
        SInt16 item; // the Layer menu's tool, 0 for the stamp
        QPoint at;
    } cases[] = {
        {"the pointer off the view", 0, QPoint(700, 500)},
        {"Select Cells, the pointer in the view", selectCells, CellPoint(3, 3)},
        {"Flood Fill, the pointer off the view", floodFill, QPoint(-20, 300)},
    };
    for (const Case& c : cases) {
        Move(w, CellPoint(2, 2));
        Passes(3);
        if (c.item) ChooseAndDispatch(kLayerMenuID, c.item, 1);
        Move(w, c.at);
        Passes(3);
        PaintCount count(NQP_WindowContentWidget(PlatformWindow(w)));
        // Long enough for the frame's blink to have come round twice.
        for (int i = 0; i < 30; ++i) {
            Passes(1);
            NQP_WaitNextTick();
        }
        EXPECT_EQ(count.paints, 0) << c.what;
        if (c.item == floodFill) ChooseAndDispatch(kLayerMenuID, floodFill, 1);
        if (c.item == selectCells) editor->tool = editor->paletteTool = 0;
    }
}

TEST_F(Stamping, AfterComingToTheFrontTheFirstClickPaintsNothing)
{
    const UInt16 piece = PieceOnLayer(editor->layer);
    ASSERT_NE(piece, 0);
    const SInt16 l = editor->layer;
    (*level)(3, 2, l) = 0;
    SetBrush({long(piece)}, 1, 1);
    // A pass while the program is in the background.
    NQP_TestSetApplicationActive(false);
    editor->EventLoop();
    EXPECT_EQ(processSwitchTrigger, 1);
    NQP_TestSetApplicationActive(true);
    Move(w, CellPoint(3, 2));
    Passes(1);
    Mouse(w, QEvent::MouseButtonPress, CellPoint(3, 2), Qt::LeftButton, Qt::LeftButton);
    NQP_TestScriptStep(
        [&] { Mouse(w, QEvent::MouseButtonRelease, CellPoint(3, 2), Qt::LeftButton, Qt::NoButton); });
    RunScript(3);
    EXPECT_EQ((*level)(3, 2, l), 0) << "the click that brought the program forward";
    Click(CellPoint(3, 2));
    EXPECT_EQ((*level)(3, 2, l), piece) << "the next one paints";
}

// ---- parameters on the Stamps layer -------------------------------------------------------------

class StampParams : public Stamping
{
  protected:
    void SetUp() override
    {
        Stamping::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_GE(level->NumLayers(), 9);
        editor->layer = 8;
        if (!level->pieceParams) level->pieceParams = new PlistTag;
    }
    long CellIndex(int c, int r) { return r * level->sizeX + c; }
    void GiveParams(int c, int r, UInt16 piece)
    {
        (*level)(SInt16(c), SInt16(r), 8) = piece;
        PlistTag* dict = level->pieceParams->FindDictionary(std::to_string(CellIndex(c, r)).c_str(), 1);
        dict->SetNumber("Delay", 42);
        editor->hasParams[UInt32(CellIndex(c, r))] = 1;
    }
    bool HasParams(int c, int r)
    {
        return level->pieceParams->FindDictionary(std::to_string(CellIndex(c, r)).c_str(), 0) != nullptr &&
               editor->hasParams[UInt32(CellIndex(c, r))] == 1;
    }
};

TEST_F(StampParams, AnotherPieceDropsParametersTheSamePieceKeepsThem)
{
    const UInt16 mine = PieceOnLayer(8), other = 0;
    ASSERT_NE(mine, 0);
    struct Case
    {
        const char* what;
        long stamped;
        bool kept;
    } cases[] = {{"the same piece", long(mine), true}, {"the eraser", long(other), false}};
    for (const Case& c : cases) {
        GiveParams(5, 5, mine);
        SetBrush({c.stamped}, 1, 1);
        editor->layer = 8;
        Click(CellPoint(5, 5));
        EXPECT_EQ(HasParams(5, 5), c.kept) << c.what;
    }
}

TEST_F(StampParams, PickedUpParametersAreCopiedUnderTheNewCell)
{
    const UInt16 mine = PieceOnLayer(8);
    ASSERT_NE(mine, 0);
    GiveParams(2, 2, mine);
    (*level)(7, 3, 8) = 0;
    editor->SetBufferSize(1, 1);
    Click(CellPoint(2, 2), Qt::MetaModifier); // Control: pick up
    ASSERT_NE(pickupPlist, nullptr);
    EXPECT_EQ(editor->pieceBuff[0], mine);
    editor->layer = 8;
    Click(CellPoint(7, 3));
    EXPECT_EQ((*level)(7, 3, 8), mine);
    ASSERT_TRUE(HasParams(7, 3));
    long delay = 0;
    level->pieceParams->FindDictionary(std::to_string(CellIndex(7, 3)).c_str(), 0)
        ->GetNumber("Delay", &delay, 0);
    EXPECT_EQ(delay, 42);
    EXPECT_TRUE(HasParams(2, 2)) << "the source keeps its own";
}

TEST_F(StampParams, NotesAndTimersOpenTheirDialogOnlyInsideTheLevel)
{
    const struct
    {
        UInt16 piece;
        const char* dialog;
    } markers[] = {{8, "Text"}, {3593, "Lasers"}};
    for (const auto& [piece, dialog] : markers) {
        if (level->propTable[piece] == 0) continue;
        NQP_ResponderClear();
        NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
        SetBrush({long(piece)}, 1, 1);
        editor->layer = 8;
        (*level)(4, 2, 8) = 0;
        Click(CellPoint(4, 2));
        int opened = 0;
        for (const NQPDialogRecord& r : NQP_ResponderRecords())
            opened += r.name == dialog;
        EXPECT_EQ(opened, 1) << piece;
    }
}

TEST_F(StampParams, PastASmallLevelsRightEdgeNoDialogAndNoParameters)
{
    // A 10 x 5 level: the view is wider, so the frame passes the right edge.
    level->SetLevelCorners(0, 0, 10, 5);
    editor->hasParams.ManualInit(UInt32(level->NumPieces()));
    editor->stampChanged.ManualInit(UInt32(level->NumPieces()));
    level->PrepareTempPmap(1);
    editor->DrawWindow(1);
    for (UInt16 piece : {UInt16(8), UInt16(3593)}) {
        if (level->propTable[piece] == 0) continue;
        NQP_ResponderClear();
        NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
        SetBrush({long(piece)}, 1, 1);
        editor->layer = 8;
        Click(CellPoint(12, 2));
        EXPECT_EQ(DialogsSaying("parameters"), 0) << piece << " opened a dialog outside the level";
        // Nothing is stored under the index the frame's cell would have.
        EXPECT_EQ(level->pieceParams->FindDictionary(std::to_string(2 * 10 + 12).c_str(), 0), nullptr);
    }
    NQP_ResponderClear(); // the answer left for a dialog that must not open
    // Picking up there reads no parameters either.
    ClearPickupPlist();
    editor->SetBufferSize(1, 1);
    Click(CellPoint(12, 2), Qt::MetaModifier);
    EXPECT_EQ(pickupPlist, nullptr);
    EXPECT_EQ(level->NumPieces(), 50);
}

// ---- the palette's cells -------------------------------------------------------------------------

// What the palette window shows in piece i's cell, against what the cell
// would show copied from `source` (a 32 x 32 picture scaled to the cell).
class PaletteCells : public Stamping
{
  protected:
    void SetUp() override
    {
        Stamping::SetUp();
        OpenPieceSetWindow();
        ASSERT_NE(psetWIND, nullptr);
        Redraw();
    }
    void Redraw()
    {
        const Rect whole = GetPortRect(psetWIND);
        NQP_InvalWindowRect(PlatformWindow(psetWIND), reinterpret_cast<const NQPRect*>(&whole));
        for (int i = 0; i < 20 && NQP_EventKindQueued(uint16_t(1u << kNQPUpdateEvt)); ++i)
            Passes(1);
        Passes(1);
    }
    Rect Cell(SInt32 i)
    {
        PieceSet* set = Set();
        const Rect source = set->PieceRect(i), pict = set->pictRect, port = GetPortRect(psetWIND);
        const SInt32 w = port.right - port.left, h = port.bottom - port.top;
        const SInt32 sw = set->PiecesH() * 32, sh = set->PiecesV() * 32;
        return Rect{SInt16(port.top + (source.top - pict.top) * h / sh),
                    SInt16(port.left + (source.left - pict.left) * w / sw),
                    SInt16(port.top + (source.bottom - pict.top) * h / sh),
                    SInt16(port.left + (source.right - pict.left) * w / sw)};
    }
    std::vector<UInt16> Shown(SInt32 i)
    {
        const Rect c = Cell(i);
        const NQPPixMap& map = NQP_GetWindowPort(PlatformWindow(psetWIND))->pixMap;
        std::vector<UInt16> px;
        for (int v = c.top; v < c.bottom; ++v)
            for (int h = c.left; h < c.right; ++h)
                px.push_back(reinterpret_cast<const UInt16*>(static_cast<const UInt8*>(map.baseAddr) +
                                                             v * map.rowBytes)[h] &
                             0x7FFF);
        return px;
    }
    std::vector<UInt16> CopiedFrom(PixMapHandle source, Rect from, SInt32 i)
    {
        const Rect c = Cell(i);
        const Rect to{0, 0, SInt16(c.bottom - c.top), SInt16(c.right - c.left)};
        PixMapHandle scratch = nullptr;
        CreatePixMap2(16, &scratch, to, 1, 0, 1);
        CopyBits(source, scratch, &from, &to, srcCopy, nullptr);
        std::vector<UInt16> px;
        for (int v = 0; v < to.bottom; ++v)
            for (int h = 0; h < to.right; ++h)
                px.push_back(MapPixel(scratch, h, v));
        DestroyPixMap(&scratch);
        return px;
    }
    // A piece of the current set that is drawn plainly (no X, no mask).
    SInt32 PlainPiece()
    {
        PieceSet* set = Set();
        for (SInt32 i = 0; i < set->NumPieces(); ++i) {
            const UInt16 g = set->GetPieceFromIndex(i);
            const SInt8 p = level->propTable[g];
            if (g != 0 && p != 0 && p != 7 && p != 8 && p != 9) return i;
        }
        return -1;
    }
};

TEST_F(PaletteCells, APieceAnXAndAFaintPieceOfAnotherLayer)
{
    const SInt32 i = PlainPiece();
    ASSERT_GE(i, 0);
    PieceSet* set = Set();
    const SInt8 own = set->Layer(UInt16(i));
    editor->layer = own;
    Redraw();
    const std::vector<UInt16> full = CopiedFrom(set->pmap, set->PieceRect(i), i);
    EXPECT_EQ(Shown(i), full) << "the piece as it is, on its layer";

    editor->layer = SInt8(own == 0 ? 1 : 0);
    Redraw();
    const std::vector<UInt16> faint = Shown(i);
    ASSERT_EQ(faint.size(), full.size());
    EXPECT_NE(faint, full) << "on another layer it is not drawn as it is";
    auto brightness = [](const std::vector<UInt16>& px) {
        long sum = 0;
        for (UInt16 p : px)
            sum += ((p >> 10) & 31) + ((p >> 5) & 31) + (p & 31);
        return sum;
    };
    EXPECT_GT(brightness(faint), brightness(full)) << "but faint, over white";

    // Property 0 shows the X.
    editor->layer = own;
    const UInt16 g = set->GetPieceFromIndex(i);
    const SInt8 prop = level->propTable[g];
    level->propTable[g] = 0;
    Redraw();
    EXPECT_EQ(Shown(i), CopiedFrom(xPMAP, Rect{0, 0, 32, 32}, i)) << "the X";
    level->propTable[g] = prop;
    Redraw();
    EXPECT_EQ(Shown(i), full);
}

// ---- clicks and the pass -------------------------------------------------------------------------

TEST_F(Stamping, AClickInAWindowBehindOnlyBringsItForward)
{
    WindowRef second = OpenLevelWindow("Garden Shed");
    ASSERT_NE(second, nullptr);
    Passes(2);
    ASSERT_EQ(levelEDIT->window, second);
    const UInt16 piece = PieceOnLayer(editor->layer);
    const SInt16 l = editor->layer;
    // The first cell, which the second window (cascaded on it) leaves uncovered.
    (*level)(0, 0, l) = 0;
    SetBrush({long(piece)}, 1, 1);
    Click(CellPoint(0, 0));
    EXPECT_EQ(levelEDIT, editor) << "the window came forward";
    EXPECT_EQ((*level)(0, 0, l), 0) << "and nothing was stamped";
    Click(CellPoint(0, 0));
    EXPECT_EQ((*level)(0, 0, l), piece) << "the next click stamps";
}

TEST_F(Stamping, ToolsByModifier)
{
    struct Case
    {
        Qt::KeyboardModifiers mods;
        UInt8 tool;
    } cases[] = {{Qt::AltModifier, 3}, {Qt::ControlModifier, 2}, {Qt::MetaModifier, 1}, {Qt::NoModifier, 0}};
    for (const Case& c : cases) {
        const int key = ModifierKey(c.mods);
        Move(w, CellPoint(3, 3));
        if (key) Key(w, QEvent::KeyPress, key, c.mods);
        Passes(2);
        EXPECT_EQ(editor->tool, c.tool);
        if (key) Key(w, QEvent::KeyRelease, key);
        Passes(1);
    }
}

TEST_F(Stamping, ControlPicksUpControlShiftAndTheRightButton)
{
    const UInt16 piece = PieceOnLayer(editor->layer);
    ASSERT_NE(piece, 0);
    const SInt16 l = editor->layer;
    struct Case
    {
        const char* what;
        Qt::KeyboardModifiers mods;
        Qt::MouseButton button;
        bool picksUp;
    } cases[] = {{"Control", Qt::MetaModifier, Qt::LeftButton, true},
                 {"Control-Shift", Qt::MetaModifier | Qt::ShiftModifier, Qt::LeftButton, true},
                 {"Shift", Qt::ShiftModifier, Qt::LeftButton, false},
                 {"right button", Qt::NoModifier, Qt::RightButton, true}};
    // The click's own modifiers decide, though the keys' presses never
    // reached the editor: Control held picks up, with Shift as well, as the
    // right button does.
    for (const Case& c : cases) {
        (*level)(6, 2, l) = piece;
        SetBrush({0}, 1, 1);
        editor->paletteTool = 0;
        Click(CellPoint(6, 2), c.mods, c.button, nullptr, false);
        if (c.picksUp) {
            EXPECT_EQ(editor->pieceBuff[0], piece) << c.what;
            EXPECT_EQ((*level)(6, 2, l), piece) << c.what;
        } else {
            EXPECT_EQ((*level)(6, 2, l), 0) << c.what << " stamps the eraser";
        }
    }
}

TEST_F(Stamping, ARightDragShowsThePickupTool)
{
    const UInt16 piece = PieceOnLayer(editor->layer);
    ASSERT_NE(piece, 0);
    const SInt16 l = editor->layer;
    (*level)(2, 2, l) = piece;
    (*level)(5, 2, l) = 0;
    SetBrush({0}, 1, 1);
    editor->paletteTool = 0;
    Move(w, CellPoint(2, 2));
    Passes(2);
    ASSERT_EQ(editor->tool, 0);
    Mouse(w, QEvent::MouseButtonPress, CellPoint(2, 2), Qt::RightButton, Qt::RightButton);
    UInt8 toolSeen = 255;
    NQPCursor* cursorSeen = nullptr;
    NQP_TestScriptStep([&] { Move(w, CellPoint(5, 2), Qt::RightButton); });
    // A few passes over the level with the button still down, then the release.
    NQP_TestScriptStep(
        [&] {
            toolSeen = editor->tool;
            cursorSeen = NQP_CurrentCursor();
            Mouse(w, QEvent::MouseButtonRelease, CellPoint(5, 2), Qt::RightButton, Qt::NoButton);
        },
        3);
    RunScript(3);
    EXPECT_EQ(toolSeen, 1) << "the pick-up tool while the right button is held";
    ASSERT_NE(editor->pickupCursor, nullptr);
    EXPECT_EQ(cursorSeen, editor->pickupCursor->cursor);
    EXPECT_EQ(editor->pieceBuff[0], piece) << "the press picked up";
    EXPECT_EQ((*level)(5, 2, l), 0) << "the drag stamped nothing";
    EXPECT_EQ((*level)(2, 2, l), piece);
    Passes(2);
    EXPECT_EQ(editor->tool, 0) << "the stamp tool again after the release";
}

TEST_F(Stamping, TheParameterToolOnAnEmptyCellBeeps)
{
    ASSERT_GE(level->NumLayers(), 9);
    (*level)(3, 3, 8) = 0;
    const int beeps = NQP_BeepCount();
    Click(CellPoint(3, 3), Qt::ControlModifier);
    EXPECT_EQ(NQP_BeepCount(), beeps + 1);
    EXPECT_EQ(DialogsSaying("parameters"), 0);
}

TEST_F(Stamping, TheParameterToolBeepsOutsideASmallLevel)
{
    level->SetLevelCorners(0, 0, 10, 5);
    editor->hasParams.ManualInit(UInt32(level->NumPieces()));
    level->PrepareTempPmap(1);
    const int beeps = NQP_BeepCount();
    Click(CellPoint(12, 2), Qt::ControlModifier);
    EXPECT_EQ(NQP_BeepCount(), beeps + 1);
    EXPECT_EQ(DialogsSaying("parameters"), 0);
}

TEST_F(Stamping, ScrollKeys)
{
    SInt16 x = 0, y = 0;
    const SInt32 levelW = level->levelRect.right - level->levelRect.left;
    const SInt32 viewW = viewRECT.right - viewRECT.left;
    Move(w, CellPoint(3, 3));
    Passes(1);
    Tap(w, Qt::Key_End);
    Passes(1);
    level->GetXY(&x, &y);
    EXPECT_EQ(x, std::max<SInt32>(0, levelW - viewW)) << "End: the right edge, clamped";
    Tap(w, Qt::Key_Home, Qt::AltModifier);
    Passes(1);
    level->GetXY(&x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    level->SetXY(64, 32);
    editor->DrawWindow(1);
    // Pixels away from the brush's frame, which blinks with the clock.
    const auto sample = [&] {
        std::vector<UInt16> px;
        for (int v = 192; v < 320; v += 16)
            for (int h = 192; h < 448; h += 16)
                px.push_back(WindowPixel(w, h, v));
        return px;
    };
    const std::vector<UInt16> before = sample();
    Tap(w, Qt::Key_Escape);
    Passes(1);
    level->GetXY(&x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(sample(), before) << "no redraw yet";
}

// A level three rooms wide and three tall, so that every scroll shows.
// The overview window, or null where none is open.
WindowRef OverviewWindow()
{
    for (NQPWindow* x = NQP_FrontWindow(); x; x = NQP_NextWindow(x))
        if (IsOverviewWindow(EngineWindow(x))) return EngineWindow(x);
    return nullptr;
}

class LargeLevel : public Stamping
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(WriteGardenPathCopy(kName, 60, 42));
        Stamping::SetUp();
        CloseAllLevelWindows();
        w = OpenLevelWindow(kName);
        ASSERT_NE(w, nullptr);
        editor = &RecordOfWindow(w)->windEditor;
        level = editor->level;
        editor->changed = 0;
        processSwitchTrigger = 0;
        Passes(2);
        Move(w, CellPoint(3, 3));
        Passes(2);
    }
    void TearDown() override
    {
        Stamping::TearDown();
        std::error_code ignored;
        fs::remove(LevelPath(kName), ignored);
    }
    std::pair<SInt16, SInt16> Scroll()
    {
        SInt16 x = 0, y = 0;
        level->GetXY(&x, &y);
        return {x, y};
    }
    static constexpr const char* kName = "Garden Fields";
    // A 1000 x 700 copy of Garden Path, open in place of the fixture's level,
    // and gone again.
    void OpenPlains()
    {
        ASSERT_TRUE(WriteGardenPathCopy("Garden Plains", 1000, 700));
        CloseAllLevelWindows();
        w = OpenLevelWindow("Garden Plains");
        ASSERT_NE(w, nullptr);
        editor = &RecordOfWindow(w)->windEditor;
        level = editor->level;
    }
    void ClosePlains()
    {
        editor->changed = 0;
        CloseAllLevelWindows();
        std::error_code ignored;
        fs::remove(LevelPath("Garden Plains"), ignored);
    }
};

// An arrow held in keyboard mode while the passes lag behind its repeats
// (three repeats come for each pass): the cursor moves a cell for the press
// and one for each repeat, at 1:1 and at Whole Level.
TEST_F(LargeLevel, HeldArrowsMoveTheCursorACellForEachRepeatWhilePassesLag)
{
    struct Case
    {
        const char* what;
        bool wholeLevel;
        int key;
        int repeats;
        SInt32 dx, dy;
    };
    const Case cases[] = {
        {"Right at 1:1", false, Qt::Key_Right, 24, 1, 0},
        {"Down at 1:1", false, Qt::Key_Down, 19, 0, 1},
        {"Left at Whole Level", true, Qt::Key_Left, 21, -1, 0},
        {"Up at Whole Level", true, Qt::Key_Up, 16, 0, -1},
    };
    QWidget* content = NQP_WindowContentWidget(PlatformWindow(w));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.wholeLevel && editor->viewDivisor == 1)
            ChooseAndDispatch(kViewMenuID, MenuItemReading(kViewMenuID, "Whole Level"), 1);
        ASSERT_EQ(editor->viewDivisor > 1, c.wholeLevel);
        if (!editor->keyboardMode) Tap(w, Qt::Key_K);
        ASSERT_TRUE(editor->keyboardMode) << "K";
        const SInt32 column = editor->cursorColumn, row = editor->cursorRow;
        const SInt32 moved = c.repeats + 1;
        ASSERT_TRUE(editor->InLevel(column + c.dx * moved, row + c.dy * moved))
            << "no room from " << column << "," << row;
        Key(w, QEvent::KeyPress, c.key);
        for (int sent = 0; sent < c.repeats;) {
            for (int i = 0; i < 3 && sent < c.repeats; ++i, ++sent) {
                QKeyEvent repeat(QEvent::KeyPress, c.key, Qt::NoModifier, QString(), true);
                QApplication::sendEvent(content, &repeat);
            }
            Passes(1);
        }
        Key(w, QEvent::KeyRelease, c.key);
        PassesUntilQuiet();
        Passes(2);
        EXPECT_EQ(editor->cursorColumn - column, c.dx * moved);
        EXPECT_EQ(editor->cursorRow - row, c.dy * moved);
    }
}

TEST_F(LargeLevel, ScrollKeysMoveByAViewAndStopAtTheEdges)
{
    // 1920 x 1344 pixels in a 640 x 448 view: 1280 and 896 at the far edges.
    const Qt::KeyboardModifiers none = Qt::NoModifier, option = Qt::AltModifier;
    struct Step
    {
        const char* what;
        int key;
        Qt::KeyboardModifiers mods;
        SInt16 x, y;
    } steps[] = {
        {"End", Qt::Key_End, none, 1280, 0},
        {"Page Up", Qt::Key_PageUp, none, 640, 0},
        {"Page Up again", Qt::Key_PageUp, none, 0, 0},
        {"Page Up at the left edge", Qt::Key_PageUp, none, 0, 0},
        {"Page Down", Qt::Key_PageDown, none, 640, 0},
        {"Page Down again", Qt::Key_PageDown, none, 1280, 0},
        {"Page Down at the right edge", Qt::Key_PageDown, none, 1280, 0},
        {"Home", Qt::Key_Home, none, 0, 0},
        // With Option both rows match: the corners and the diagonals.
        {"Option-End", Qt::Key_End, option, 1280, 896},
        {"Option-Page Up", Qt::Key_PageUp, option, 640, 448},
        {"Option-Page Down", Qt::Key_PageDown, option, 1280, 896},
        {"Option-Page Down at the far corner", Qt::Key_PageDown, option, 1280, 896},
        {"Page Up with the view low", Qt::Key_PageUp, none, 640, 896},
        {"Option-Home", Qt::Key_Home, option, 0, 0},
        {"Option-Page Down before keypad Enter", Qt::Key_PageDown, option, 640, 448},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, 0, 0},
        {"Option-Page Down before Escape", Qt::Key_PageDown, option, 640, 448},
        {"Escape", Qt::Key_Escape, none, 0, 0},
    };
    for (const Step& s : steps) {
        const int modKey = ModifierKey(s.mods);
        if (modKey) Key(w, QEvent::KeyPress, modKey, s.mods);
        Tap(w, s.key, s.mods);
        if (modKey) Key(w, QEvent::KeyRelease, modKey, Qt::NoModifier);
        Passes(1);
        EXPECT_EQ(Scroll(), std::make_pair(s.x, s.y)) << s.what;
    }
}

TEST_F(LargeLevel, OptionDragScrollsWithTheHandAndAStampLandsUnderTheMouse)
{
    // The level follows the hand: dragged 100 left and 50 up, it scrolls by
    // as much, to a place that is not a whole cell either way.
    QPoint to(200, 150);
    Click(QPoint(300, 200), Qt::AltModifier, Qt::LeftButton, &to);
    EXPECT_EQ(Scroll(), std::make_pair(SInt16(100), SInt16(50)));
    EXPECT_EQ(editor->changed, 0) << "the hand stamps nothing";

    // The stamp goes to the cell under the mouse: (30 + 100) / 32 = 4 across
    // and (20 + 50) / 32 = 2 down, where whole cells of each would give 3 and 1.
    const UInt16 piece = PieceOnLayer(editor->layer);
    ASSERT_NE(piece, 0);
    ASSERT_NE((*level)(4, 2, editor->layer), piece);
    const UInt16 left = (*level)(3, 2, editor->layer), above = (*level)(4, 1, editor->layer);
    SetBrush({long(piece)}, 1, 1);
    Click(QPoint(30, 20));
    EXPECT_EQ((*level)(4, 2, editor->layer), piece);
    EXPECT_EQ((*level)(3, 2, editor->layer), left);
    EXPECT_EQ((*level)(4, 1, editor->layer), above);
    EXPECT_EQ(Scroll(), std::make_pair(SInt16(100), SInt16(50)));

    // With the palette's Hand chosen (as choosing it leaves the editor) a
    // plain drag scrolls, here back to the corner, and stamps nothing.
    editor->paletteTool = 3;
    editor->changed = 0;
    QPoint back(300, 200);
    Click(QPoint(200, 150), Qt::NoModifier, Qt::LeftButton, &back);
    EXPECT_EQ(Scroll(), std::make_pair(SInt16(0), SInt16(0)));
    EXPECT_EQ(editor->changed, 0);
    editor->paletteTool = 0;
}

// What the button's press says is held decides between the hand and the
// stamp, however the key map came to differ from it.
TEST_F(LargeLevel, ThePressChoosesTheHandByTheModifiersItCarries)
{
    enum Before { kNothing, kKeyHeardThenFocusLost, kKeyHeardOnly };
    struct Case
    {
        const char* what;
        Before before;
        Qt::KeyboardModifiers mods;
        bool scrolls;
    } cases[] = {
        {"Option pressed while another window had the keyboard", kNothing, Qt::AltModifier, true},
        {"Option held while the window lost and regained focus", kKeyHeardThenFocusLost, Qt::AltModifier,
         true},
        {"Option released where the editor did not hear it", kKeyHeardOnly, Qt::NoModifier, false},
    };
    const UInt16 piece = PieceOnLayer(editor->layer);
    ASSERT_NE(piece, 0);
    for (const Case& c : cases) {
        level->SetXY(0, 0);
        (*level)(9, 6, editor->layer) = 0;
        SetBrush({long(piece)}, 1, 1);
        editor->changed = 0;
        if (c.before != kNothing) {
            Key(w, QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
            Passes(1);
        }
        if (c.before == kKeyHeardThenFocusLost) {
            QEvent deactivate(QEvent::WindowDeactivate), activate(QEvent::WindowActivate);
            QApplication::sendEvent(NQP_WindowFrameWidget(PlatformWindow(w)), &deactivate);
            Passes(1);
            QApplication::sendEvent(NQP_WindowFrameWidget(PlatformWindow(w)), &activate);
            Passes(1);
        }
        QPoint to(200, 150);
        Click(QPoint(300, 200), c.mods, Qt::LeftButton, &to, false);
        if (c.scrolls) {
            EXPECT_EQ(Scroll(), std::make_pair(SInt16(100), SInt16(50))) << c.what;
            EXPECT_EQ(editor->changed, 0) << c.what << ": the hand stamps nothing";
        } else {
            EXPECT_EQ(Scroll(), std::make_pair(SInt16(0), SInt16(0))) << c.what;
            EXPECT_EQ((*level)(9, 6, editor->layer), piece) << c.what << ": the drag stamps";
        }
        Key(w, QEvent::KeyRelease, Qt::Key_Alt);
        Move(w, CellPoint(3, 3));
        Passes(2);
        EXPECT_EQ(editor->tool, 0) << c.what << ": the key's release ends the hand";
    }
}

// The designer drags the window's edge as a window manager resizes it: the
// view follows, never larger than the level nor smaller than the first view.
TEST_F(LargeLevel, TheViewFollowsTheWindowsSizeAndAStrokeAtItsFarRightLandsUnderTheMouse)
{
    QWidget* frame = NQP_WindowFrameWidget(PlatformWindow(w));
    QWidget* content = NQP_WindowContentWidget(PlatformWindow(w));
    auto resizeContent = [&](int width, int height) {
        frame->resize(frame->size() + QSize(width - content->width(), height - content->height()));
        for (int i = 0; i < 50 && (content->width() != width || content->height() != height); ++i)
            Passes(1);
        Passes(2);
    };
    struct Case
    {
        const char* what;
        int width, height;
        SInt16 viewW, viewH;
    } cases[] = {
        {"grown", 1000, 600, 1000, 600},
        {"past the level (1920 x 1344)", 2400, 1600, 1920, 1344},
        {"below the first view", 300, 200, 640, 448},
        {"grown again", 1000, 600, 1000, 600},
    };
    for (const Case& c : cases) {
        resizeContent(c.width, c.height);
        EXPECT_EQ(level->destRect.right, c.viewW) << c.what;
        EXPECT_EQ(level->destRect.bottom, c.viewH) << c.what;
        const NQPRect port = NQP_GetWindowPortBounds(PlatformWindow(w));
        EXPECT_EQ(port.right, c.viewW) << c.what << ": the window takes the view's size";
        EXPECT_EQ(port.bottom, c.viewH) << c.what;
        EXPECT_EQ(editor->portRect.right, c.viewW) << c.what;
    }

    // Scrolled part-way into a cell, a stroke near the far right corner lands
    // in the cell under the mouse: (980 + 40) / 32 = 31 across, (590 + 20) / 32 = 19 down.
    level->SetXY(40, 20);
    editor->DrawWindow(1);
    const UInt16 piece = PieceOnLayer(editor->layer);
    ASSERT_NE(piece, 0);
    ASSERT_NE((*level)(31, 19, editor->layer), piece);
    SetBrush({long(piece)}, 1, 1);
    const UInt16 before = WindowPixel(w, 968, 594);
    Click(QPoint(980, 590));
    EXPECT_EQ((*level)(31, 19, editor->layer), piece);
    EXPECT_NE((*level)(30, 19, editor->layer), piece);
    EXPECT_NE((*level)(31, 18, editor->layer), piece);
    // The grown part of the window shows the level as drawn, the new piece too.
    Move(w, CellPoint(3, 3));
    Passes(3);
    EXPECT_NE(WindowPixel(w, 968, 594), before) << "the piece shows in its cell";
    const Rect grown{448, 640, 600, 1000};
    EXPECT_EQ(PixelsOverLevel(w, RecordOfWindow(w)->buildPmap, grown), 0)
        << "the window shows its build map beyond the first view";
}

// View > Zoom Out and its key: the view shows twice as much each time, drawn
// from reduced pictures, and a stroke lands in the cell under the mouse.
TEST_F(LargeLevel, ZoomedOutAStrokeLandsInTheCellUnderTheMouseAndShows)
{
    const SInt16 zoomIn = MenuItemReading(kViewMenuID, "Zoom In");
    const SInt16 zoomOut = MenuItemReading(kViewMenuID, "Zoom Out");
    const SInt16 actual = MenuItemReading(kViewMenuID, "Actual Size");
    ASSERT_NE(zoomIn, 0);
    ASSERT_NE(zoomOut, 0);
    ASSERT_NE(actual, 0);
    const UInt16 piece = PieceOnLayer(editor->layer);
    ASSERT_NE(piece, 0);
    struct Case
    {
        const char* what;
        SInt32 divisor;
        QPoint at;
        // The view after zooming out about its middle and then dragged by
        // the hand 20 left and 10 up (where the level leaves room).
        SInt16 x, y;
    } cases[] = {{"at 1/2", 2, QPoint(301, 203), 40, 20},
                 {"at 1/4, the whole level in view", 4, QPoint(403, 117), 0, 0}};
    for (const Case& c : cases) {
        ChooseAndDispatch(kViewMenuID, actual, 1);
        level->SetXY(40, 20);
        while (editor->viewDivisor < c.divisor)
            ChooseAndDispatch(kViewMenuID, zoomOut, 1);
        ASSERT_EQ(editor->viewDivisor, c.divisor) << c.what;
        const std::string title = NQP_WindowFrameWidget(PlatformWindow(w))->windowTitle().toStdString();
        EXPECT_NE(title.find("(1/" + std::to_string(c.divisor) + ")"), std::string::npos)
            << c.what << ": the title says the scale";
        // Zoomed out about the middle the view stands at the level's corner:
        // scrolled off it, a click mapped without the scroll misses its cell.
        QPoint to(280, 190);
        Click(QPoint(300, 200), Qt::AltModifier, Qt::LeftButton, &to);
        Move(w, CellPoint(0, 0));
        Passes(2);
        ASSERT_EQ(Scroll(), std::make_pair(c.x, c.y)) << c.what;
        const SInt16 x = c.x, y = c.y;
        const int column = (c.at.x() * c.divisor + x) / 32, row = (c.at.y() * c.divisor + y) / 32;
        (*level)(SInt16(column), SInt16(row), editor->layer) = 0;
        editor->DrawWindow(1);
        const UInt16 before = WindowPixel(w, c.at.x(), c.at.y());
        const Rect cell = ViewOf(*editor).CellRect(column, row);
        auto cellPixels = [&] {
            std::vector<UInt16> pixels;
            for (int v = cell.top; v < cell.bottom; ++v)
                for (int h = cell.left; h < cell.right; ++h)
                    pixels.push_back(WindowPixel(w, h, v));
            return pixels;
        };
        const std::vector<UInt16> empty = cellPixels();
        SetBrush({long(piece)}, 1, 1);
        Click(c.at);
        EXPECT_EQ((*level)(SInt16(column), SInt16(row), editor->layer), piece) << c.what;
        EXPECT_NE((*level)(SInt16(column - 1), SInt16(row), editor->layer), piece) << c.what;
        EXPECT_NE((*level)(SInt16(column), SInt16(row + 1), editor->layer), piece) << c.what;
        Move(w, CellPoint(0, 0));
        Passes(3);
        int changed = 0;
        for (int v = cell.top; v < cell.bottom; ++v)
            for (int h = cell.left; h < cell.right; ++h)
                changed += WindowPixel(w, h, v) != before;
        EXPECT_GT(changed, 0) << c.what << ": the reduced piece shows in its cell";
        // Undone while zoomed out, the cell shows as it was.
        ChooseAndDispatch(kEditMenuID, MenuItemReading(kEditMenuID, "Undo Stamp"), 1);
        EXPECT_NE((*level)(SInt16(column), SInt16(row), editor->layer), piece) << c.what;
        EXPECT_EQ(cellPixels(), empty) << c.what << ": the undo shows the cell as it was";
    }
    // The keys: Ctrl+= back to 1/2, Ctrl+- out to 1/8 from there.
    Tap(w, Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_EQ(editor->viewDivisor, 2);
    Tap(w, Qt::Key_Minus, Qt::ControlModifier);
    Tap(w, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(editor->viewDivisor, 8);
    ChooseAndDispatch(kViewMenuID, actual, 1);
    EXPECT_EQ(editor->viewDivisor, 1);
    const std::string title = NQP_WindowFrameWidget(PlatformWindow(w))->windowTitle().toStdString();
    EXPECT_EQ(title.rfind(kName, 0), 0u) << title;
    EXPECT_EQ(title.find("(1/"), std::string::npos) << "at 1:1 the title gives no scale: " << title;
}

// Ctrl and the wheel zoom about the pointer: the level's pixel under it stays under it.
TEST_F(LargeLevel, CtrlWheelZoomsAboutThePointer)
{
    auto wheel = [&](QPoint at, int notches) {
        NQPEvent e{};
        e.eventClass = kNQPClassMouse;
        e.kind = kNQPMouseWheel;
        e.window = PlatformWindow(w);
        e.local = NQPPoint{SInt16(at.y()), SInt16(at.x())};
        e.modifiers = kNQPCmdKey;
        e.wheelDelta = notches;
        EXPECT_EQ(ScrollWheelHandler(nullptr, &e, nullptr), noErr);
    };
    level->SetXY(640, 448);
    const QPoint at(200, 100);
    const int levelX = 640 + 200, levelY = 448 + 100;
    const SInt8 set = editor->curPset;
    wheel(at, -1);
    ASSERT_EQ(editor->viewDivisor, 2);
    EXPECT_EQ(editor->curPset, set) << "with Ctrl the wheel leaves the piece set";
    SInt16 x = 0, y = 0;
    level->GetXY(&x, &y);
    EXPECT_EQ(x + at.x() * 2, levelX);
    EXPECT_EQ(y + at.y() * 2, levelY);
    wheel(at, 1);
    EXPECT_EQ(editor->viewDivisor, 1);
    level->GetXY(&x, &y);
    EXPECT_EQ(std::make_pair(int(x), int(y)), std::make_pair(640, 448));
}

// Where am I: the title reads the cell and the room under the mouse, and
// View > Go To Cell centres the view on the cell typed, refusing one outside.
TEST_F(LargeLevel, TheTitleReadsTheCellUnderTheMouseAndGoToCellCentresIt)
{
    auto title = [&] { return NQP_WindowTitle(PlatformWindow(w)); };
    struct Reading
    {
        SInt16 x, y;
        QPoint at;
        const char* title;
    } readings[] = {
        {40, 20, QPoint(100, 50), "Garden Fields  \xE2\x80\x94  cell 4, 2  room 0, 0"},
        {700, 500, QPoint(101, 50), "Garden Fields  \xE2\x80\x94  cell 25, 17  room 1, 1"},
    };
    for (const Reading& r : readings) {
        level->SetXY(r.x, r.y);
        Move(w, r.at);
        Passes(2);
        EXPECT_EQ(title(), r.title);
    }

    const SInt16 goTo = MenuItemReading(kViewMenuID, "Go To Cell\xC9");
    ASSERT_NE(goTo, 0);
    struct Case
    {
        const char* typed;
        const char* refusal; // the alert's words; null for a cell of the level
        SInt16 x, y;         // the view after it
    } cases[] = {
        // Cell 30, 20 in the middle of a 640 x 448 view: (976 - 320, 656 - 224).
        {"30\t20", nullptr, 656, 432},
        {"60\t5", "Its cells run from 0, 0 to 59, 41.", 656, 432},
        {"-1\t5", "There is no cell -1, 5 in this level.", 656, 432},
        {"3x\t5", "two whole numbers", 656, 432},
        {"99999999999\t5", "There is no cell 99999999999, 5 in this level.", 656, 432},
        {"5\t-99999999999", "Its cells run from 0, 0 to 59, 41.", 656, 432},
        {"0\t0", nullptr, 0, 0},
    };
    // After a refusal the dialog is back with the x typed, selected whole.
    static std::string backWith;
    for (const Case& c : cases) {
        backWith = "(not back)";
        NQP_ResponderClear();
        NQP_ResponderQueue(act::Type(c.typed));
        NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
        if (c.refusal) {
            NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
            NQP_ResponderQueue(act::Call([](NQPWindow* d) {
                auto* x = qobject_cast<QLineEdit*>(
                    NQP_ControlWidget(PlatformControl(GetControlByCommand(EngineWindow(d), FourCC("fld1")))));
                backWith = x ? x->selectedText().toStdString() : "(no x field)";
                NQP_ResponderQueue(PressCommand(FourCC("not!")));
            }));
        }
        ChooseAndDispatch(kViewMenuID, goTo, 1);
        EXPECT_EQ(Scroll(), std::make_pair(c.x, c.y)) << c.typed;
        EXPECT_EQ(NQP_ResponderPending(), 0) << c.typed;
        if (c.refusal) {
            EXPECT_EQ(DialogsSaying(c.refusal), 1) << c.typed;
            EXPECT_EQ(backWith, std::string(c.typed).substr(0, std::string(c.typed).find('\t'))) << c.typed;
        }
    }
}

// Whole Level on a 1000 x 700 level shows it whole in any window: grown to
// that many pixels a pixel a cell, in the first 640 x 448 view a pixel for
// each square of 2 x 2 cells. Pieces at its four corners show, each in its
// own pixel, and nothing shows past the level.
TEST_F(LargeLevel, WholeLevelShowsPiecesAtTheFourCorners)
{
    ASSERT_NO_FATAL_FAILURE(OpenPlains());
    QWidget* frame = NQP_WindowFrameWidget(PlatformWindow(w));
    QWidget* content = NQP_WindowContentWidget(PlatformWindow(w));
    const UInt16 piece = PieceOnLayer(editor->layer);
    ASSERT_NE(piece, 0);
    struct Case
    {
        const char* what;
        int width, height; // the window's content
        SInt32 divisor;
    } cases[] = {{"grown to 1000 x 700", 1000, 700, 32}, {"at its first size", 640, 448, 64}};
    for (const Case& c : cases) {
        frame->resize(frame->size() + QSize(c.width - content->width(), c.height - content->height()));
        for (int i = 0; i < 50 && content->width() != c.width; ++i)
            Passes(1);
        ASSERT_EQ(level->destRect.right, c.width) << c.what;
        ASSERT_EQ(level->destRect.bottom, c.height) << c.what;
        ChooseAndDispatch(kViewMenuID, MenuItemReading(kViewMenuID, "Actual Size"), 1);
        ChooseAndDispatch(kViewMenuID, MenuItemReading(kViewMenuID, "Whole Level"), 1);
        ASSERT_EQ(editor->viewDivisor, c.divisor) << c.what;
        EXPECT_NE(NQP_WindowTitle(PlatformWindow(w)).find("(1/" + std::to_string(c.divisor) + ")"),
                  std::string::npos)
            << c.what;
        const int cells = int(c.divisor / 32);
        // And a piece alone in its row of the layer, at the end of a run of
        // cells a draw takes together, and inside the next.
        for (int column = 0; column < 1000; ++column)
            SetLevelCell(editor, editor->layer, 351 * 1000 + column, 0);
        const std::pair<int, int> corners[] = {{0, 0}, {999, 0}, {0, 699}, {999, 699}, {15, 351}, {40, 351}};
        std::vector<UInt16> kept, empty;
        for (auto [column, row] : corners) {
            kept.push_back((*level)(SInt16(column), SInt16(row), editor->layer));
            SetLevelCell(editor, editor->layer, row * 1000 + column, 0);
        }
        editor->DrawWindow(1);
        for (auto [column, row] : corners)
            empty.push_back(WindowPixel(w, column / cells, row / cells));
        for (auto [column, row] : corners)
            SetLevelCell(editor, editor->layer, row * 1000 + column, piece);
        editor->DrawWindow(1);
        for (size_t i = 0; i < std::size(corners); ++i)
            EXPECT_NE(WindowPixel(w, corners[i].first / cells, corners[i].second / cells), empty[i])
                << c.what << ": cell " << corners[i].first << "," << corners[i].second;
        // Past the level's far corner the view is dark.
        if (c.width > 1000 / cells) {
            EXPECT_EQ(WindowPixel(w, 1000 / cells, 0) & 0x7FFF, 0) << c.what;
        }
        if (c.height > 700 / cells) {
            EXPECT_EQ(WindowPixel(w, 0, 700 / cells) & 0x7FFF, 0) << c.what;
        }
        for (size_t i = 0; i < std::size(corners); ++i)
            SetLevelCell(editor, editor->layer, corners[i].second * 1000 + corners[i].first, kept[i]);
        if (cells == 1) continue;
        // Below a pixel a cell each pixel is its square of cells in the
        // overview's colours of them, averaged channel by channel: drawn
        // whole, and where a box filled and its undo drew their cells alone.
        auto expectOverviewColours = [&](const std::string& when) {
            BuildOverview(*editor);
            const std::vector<UInt16>& colours = editor->overview.pixels;
            ASSERT_EQ(colours.size(), size_t(1000 * 700));
            int differing = 0;
            for (int v = 0; v < 700 / cells; ++v)
                for (int h = 0; h < 1000 / cells; ++h) {
                    int red = 0, green = 0, blue = 0;
                    for (int row = v * cells; row < (v + 1) * cells; ++row)
                        for (int column = h * cells; column < (h + 1) * cells; ++column) {
                            const UInt16 p = colours[size_t(row * 1000 + column)];
                            red += (p >> 10) & 31, green += (p >> 5) & 31, blue += p & 31;
                        }
                    const int n = cells * cells;
                    differing +=
                        (WindowPixel(w, h, v) & 0x7FFF) != ((red / n) << 10 | (green / n) << 5 | blue / n);
                }
            EXPECT_EQ(differing, 0) << c.what << ", " << when
                                    << ": pixels unlike the overview's colours of their cells";
        };
        editor->DrawWindow(1);
        expectOverviewColours("drawn whole");
        // From an odd cell to an odd one: the box's edges cut squares of cells.
        const UInt16 farCorner = (*level)(SInt16(702), SInt16(408), editor->layer);
        SetBrush({long(piece)}, 1, 1);
        ASSERT_TRUE(BoxFill(editor, 101, 51, 703, 409));
        ASSERT_EQ((*level)(SInt16(702), SInt16(408), editor->layer), piece);
        Passes(2);
        expectOverviewColours("a box filled");
        ChooseAndDispatch(MenuOf(MenuCommand::kUndo), ItemOf(MenuCommand::kUndo), 2);
        ASSERT_EQ((*level)(SInt16(702), SInt16(408), editor->layer), farCorner) << "the fill was not undone";
        expectOverviewColours("the fill undone");
    }
    ClosePlains();
}

// Below a pixel a cell no tool acts on cells: the pointer's frame shows the
// 1:1 view a press brings, centred on the cell the title reads, and a press
// with any tool brings that view and changes no cell; past the level a press
// does nothing.
TEST_F(LargeLevel, BelowAPixelACellAPressBringsTheCellUnderItToActualSize)
{
    ASSERT_NO_FATAL_FAILURE(OpenPlains());
    const UInt16 piece = PieceOnLayer(editor->layer);
    ASSERT_NE(piece, 0);
    const SInt16 wholeLevel = MenuItemReading(kViewMenuID, "Whole Level");
    const SInt16 floodFill = MenuItemReading(kLayerMenuID, "Flood Fill");
    const SInt16 selectCells = MenuItemReading(kLayerMenuID, "Select Cells");
    ASSERT_NE(floodFill, 0);
    ASSERT_NE(selectCells, 0);
    L_WindowData* data = RecordOfWindow(w);
    struct Case
    {
        const char* what;
        SInt16 item; // the Layer menu's tool, 0 for the stamp
        QPoint at;
        int column, row; // the cell under the pointer
    } cases[] = {
        {"the stamp", 0, QPoint(250, 175), 500, 350},
        {"Flood Fill, near the far corner", floodFill, QPoint(498, 348), 996, 696},
        {"Select Cells, near the first corner", selectCells, QPoint(3, 2), 6, 4},
    };
    for (const Case& c : cases) {
        ChooseAndDispatch(kViewMenuID, wholeLevel, 1);
        ASSERT_EQ(editor->viewDivisor, 64) << c.what;
        SetBrush({long(piece)}, 1, 1);
        if (c.item) ChooseAndDispatch(kLayerMenuID, c.item, 1);
        editor->changed = 0;
        Move(w, c.at);
        Passes(3);
        const std::string cell = "cell " + std::to_string(c.column) + ", " + std::to_string(c.row);
        EXPECT_NE(NQP_WindowTitle(PlatformWindow(w)).find(cell), std::string::npos)
            << c.what << ": " << NQP_WindowTitle(PlatformWindow(w));
        // The 1:1 view centred on the cell, kept inside the level.
        const int x = std::clamp(c.column * 32 + 16 - 320, 0, 32000 - 640),
                  y = std::clamp(c.row * 32 + 16 - 224, 0, 22400 - 448);
        if (c.item != selectCells) {
            const Rect shown{SInt16(y / 64), SInt16(x / 64), SInt16((y + 448) / 64), SInt16((x + 640) / 64)};
            int framed = 0;
            for (int i = 0; i < 60 && framed == 0; ++i) {
                Passes(1);
                NQP_WaitNextTick();
                for (int h = shown.left; h < shown.right; ++h)
                    framed +=
                        (WindowPixel(w, h, shown.top) & 0x7FFF) != MapPixel(data->buildPmap, h, shown.top);
            }
            EXPECT_GT(framed, 0) << c.what << ": the frame of the view a press brings";
            const Rect inside{SInt16(shown.top + 1), SInt16(shown.left + 1), SInt16(shown.bottom - 1),
                              SInt16(shown.right - 1)};
            EXPECT_EQ(PixelsOverLevel(w, data->buildPmap, inside), 0) << c.what << ": no brush in it";
        }
        Click(c.at);
        EXPECT_EQ(editor->viewDivisor, 1) << c.what;
        EXPECT_EQ(Scroll(), std::make_pair(SInt16(x), SInt16(y))) << c.what;
        EXPECT_EQ(editor->changed, 0) << c.what << ": no cell changed";
        EXPECT_EQ(editor->history.UndoName(), "") << c.what;
        EXPECT_EQ(NQP_WindowTitle(PlatformWindow(w)).find("(1/"), std::string::npos) << c.what;
        if (c.item == floodFill) ChooseAndDispatch(kLayerMenuID, floodFill, 1);
        if (c.item == selectCells) editor->tool = editor->paletteTool = 0;
    }
    // Past the level's far corner: nothing.
    ChooseAndDispatch(kViewMenuID, wholeLevel, 1);
    Click(QPoint(600, 400));
    EXPECT_EQ(editor->viewDivisor, 64);
    EXPECT_EQ(editor->changed, 0);
    ClosePlains();
}

// Zoomed out, the view's far edge stops at the level's, whatever scrolls it:
// Go To Cell, the scroll keys and the overview near the level's far corner.
TEST_F(LargeLevel, ZoomedOutTheViewStopsAtTheLevelsFarCorner)
{
    ChooseAndDispatch(kViewMenuID, MenuItemReading(kViewMenuID, "Zoom Out"), 1);
    ASSERT_EQ(editor->viewDivisor, 2);
    // 1920 x 1344 pixels in a view of 1280 x 896 of them.
    const auto farCorner = std::make_pair(SInt16(640), SInt16(448));
    NQP_ResponderClear();
    NQP_ResponderQueue(act::Type("58\t40"));
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    ChooseAndDispatch(kViewMenuID, MenuItemReading(kViewMenuID, "Go To Cell\xC9"), 1);
    EXPECT_EQ(Scroll(), farCorner) << "Go To Cell";
    EXPECT_NE(WindowPixel(w, 639, 447) & 0x7FFF, 0) << "the view's far corner shows the level";

    level->SetXY(0, 0);
    Key(w, QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    Tap(w, Qt::Key_End, Qt::AltModifier);
    Key(w, QEvent::KeyRelease, Qt::Key_Alt);
    Passes(1);
    EXPECT_EQ(Scroll(), farCorner) << "Option-End";

    level->SetXY(0, 0);
    ChooseAndDispatch(kViewMenuID, MenuItemReading(kViewMenuID, "Overview"), 2);
    WindowRef ov = OverviewWindow();
    ASSERT_NE(ov, nullptr);
    const QPoint at(58, 40);
    Mouse(ov, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    NQP_TestScriptStep([&] { Mouse(ov, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton); });
    RunScript(2);
    EXPECT_EQ(Scroll(), farCorner) << "the overview";
    ChooseAndDispatch(kViewMenuID, MenuItemReading(kViewMenuID, "Overview"), 1);
}

// The overview of a 1000 x 700 level stands a pixel for a block of cells
// where a pixel a cell would cover most of the screen and the level window's
// menu bar; a click still brings the cell it shows to the view's centre.
TEST_F(LargeLevel, TheOverviewOfALargeLevelLeavesTheScreenRoom)
{
    ASSERT_NO_FATAL_FAILURE(OpenPlains());
    Passes(2);
    ChooseAndDispatch(kViewMenuID, MenuItemReading(kViewMenuID, "Overview"), 2);
    ASSERT_TRUE(OverviewShown());
    WindowRef ov = OverviewWindow();
    ASSERT_NE(ov, nullptr);
    const NQPRect bounds = NQP_GetWindowPortBounds(PlatformWindow(ov));
    const int width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
    const NQPRect screen = NQP_MainDevice()->bounds;
    EXPECT_LE(width, std::max(160, (screen.right - screen.left) / 3));
    EXPECT_LE(height, std::max(120, (screen.bottom - screen.top) / 2));
    const int step = (1000 + width - 1) / width;
    ASSERT_GT(step, 1) << "a pixel a cell on a screen of " << screen.right << " x " << screen.bottom;
    EXPECT_EQ((700 + step - 1) / step, height) << "the same block across and down";
    // A click in the middle of the picture: the view centres on that block's cell.
    const QPoint at(width / 2, height / 2);
    Mouse(ov, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    NQP_TestScriptStep([&] { Mouse(ov, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton); });
    RunScript(2);
    const LevelView view = ViewOf(*editor);
    const int column = at.x() * step + step / 2, row = at.y() * step + step / 2;
    EXPECT_EQ(Scroll(), std::make_pair(SInt16(column * 32 + 16 - view.LevelWidth() / 2),
                                       SInt16(row * 32 + 16 - view.LevelHeight() / 2)));
    ChooseAndDispatch(kViewMenuID, MenuItemReading(kViewMenuID, "Overview"), 1);
    ClosePlains();
}

// On a 1000 x 700 level's overview, a pixel standing for a block of cells
// shows the mark where one of them holds the found piece.
TEST_F(LargeLevel, TheOverviewOfALargeLevelMarksTheBlockOfAFoundPiece)
{
    ASSERT_NO_FATAL_FAILURE(OpenPlains());
    const UInt16 piece = PieceOnLayer(editor->layer);
    ASSERT_NE(piece, 0);
    for (SInt16 k = 0; k < level->NumLayers(); ++k)
        for (SInt32 cell = 0; cell < level->NumPieces(); ++cell)
            if (level->piece[UInt32(k)][UInt32(cell)] == piece) level->piece[UInt32(k)][UInt32(cell)] = 0;
    (*level)(501, 350, editor->layer) = piece;
    editor->Redraw();
    Passes(2);
    ChooseAndDispatch(kViewMenuID, MenuItemReading(kViewMenuID, "Overview"), 2);
    ASSERT_TRUE(OverviewShown());
    WindowRef ov = OverviewWindow();
    ASSERT_NE(ov, nullptr);
    const NQPRect bounds = NQP_GetWindowPortBounds(PlatformWindow(ov));
    const int width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
    const int step = (1000 + width - 1) / width;
    ASSERT_GT(step, 1);
    auto marks = [&] {
        std::vector<std::pair<int, int>> at;
        for (int v = 0; v < height; ++v)
            for (int h = 0; h < width; ++h)
                if ((WindowPixel(ov, h, v) & 0x7FFF) == kOverviewFoundColour) at.emplace_back(h, v);
        return at;
    };
    ASSERT_TRUE(marks().empty());
    SetBrush({long(piece)}, 1, 1);
    NQP_ResponderClear();
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    ChooseAndDispatch(MenuOf(MenuCommand::kFindPiece), ItemOf(MenuCommand::kFindPiece), 2);
    EXPECT_EQ(marks(), (std::vector<std::pair<int, int>>{{501 / step, 350 / step}}));
    ChooseAndDispatch(kViewMenuID, MenuItemReading(kViewMenuID, "Overview"), 1);
    ClosePlains();
}

// View > Overview: the whole level at a pixel a cell, the view framed. A drag
// there brings the cell under the pointer to the view's centre, where a stroke
// then lands and shows in the overview; a stroke made zoomed out and undone
// leaves the overview's pixels as they were. The picture kept from the
// changed cells is the one built whole.
TEST_F(LargeLevel, TheOverviewMovesTheViewAndFollowsStrokesAndUndo)
{
    ChooseAndDispatch(kViewMenuID, MenuItemReading(kViewMenuID, "Overview"), 2);
    ASSERT_TRUE(OverviewShown());
    WindowRef ov = OverviewWindow();
    ASSERT_NE(ov, nullptr);
    const NQPRect bounds = NQP_GetWindowPortBounds(PlatformWindow(ov));
    ASSERT_EQ(bounds.right - bounds.left, 60);
    ASSERT_EQ(bounds.bottom - bounds.top, 42);
    auto picture = [&] {
        std::vector<UInt16> p;
        for (int v = 0; v < 42; ++v)
            for (int h = 0; h < 60; ++h)
                p.push_back(WindowPixel(ov, h, v) & 0x7FFF);
        return p;
    };
    auto builtWhole = [&] {
        const std::vector<UInt16> kept = editor->overview.pixels;
        BuildOverview(*editor);
        return kept == editor->overview.pixels;
    };
    const UInt16 frame = 0x7FE0;
    // The 640 x 448 view at the top-left: cells 0..19 by 0..13.
    EXPECT_EQ(WindowPixel(ov, 0, 0) & 0x7FFF, frame);
    EXPECT_EQ(WindowPixel(ov, 19, 13) & 0x7FFF, frame);
    EXPECT_NE(WindowPixel(ov, 20, 14) & 0x7FFF, frame);

    // Pressed at 10, 10 and dragged to 45, 30: the view centres on cell 45, 30.
    Mouse(ov, QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton, Qt::LeftButton);
    NQP_TestScriptStep([&] { Mouse(ov, QEvent::MouseMove, QPoint(45, 30), Qt::NoButton, Qt::LeftButton); });
    NQP_TestScriptStep(
        [&] { Mouse(ov, QEvent::MouseButtonRelease, QPoint(45, 30), Qt::LeftButton, Qt::NoButton); });
    RunScript(3);
    EXPECT_EQ(Scroll(), std::make_pair(SInt16(45 * 32 + 16 - 320), SInt16(30 * 32 + 16 - 224)));
    EXPECT_EQ(WindowPixel(ov, 35, 23) & 0x7FFF, frame) << "the frame follows the view";
    EXPECT_NE(WindowPixel(ov, 0, 0) & 0x7FFF, frame);

    // A stroke at the view's centre lands in that cell and shows in the overview.
    const UInt16 piece = PieceOnLayer(editor->layer);
    ASSERT_NE(piece, 0);
    editor->hiddenLayers = UInt16(~0u << (editor->layer + 1)) & 0x1FF; // nothing above hides it
    Passes(2);
    ASSERT_NE((*level)(45, 30, editor->layer), piece);
    const UInt16 before = WindowPixel(ov, 45, 30);
    SetBrush({long(piece)}, 1, 1);
    Click(QPoint(320, 224));
    EXPECT_EQ((*level)(45, 30, editor->layer), piece);
    Passes(2);
    const UInt16 stroked = WindowPixel(ov, 45, 30);
    EXPECT_NE(stroked, before) << "the stroke shows in the overview";
    EXPECT_TRUE(builtWhole());
    // The layer hidden through View > Layers takes the stroke out of the overview too.
    ChooseAndDispatch(204, SInt16(1 + editor->layer), 2);
    ASSERT_TRUE((editor->hiddenLayers >> editor->layer) & 1);
    EXPECT_NE(WindowPixel(ov, 45, 30), stroked) << "a hidden layer does not show in the overview";
    ChooseAndDispatch(204, SInt16(1 + editor->layer), 2);
    EXPECT_EQ(WindowPixel(ov, 45, 30), stroked);

    // Zoomed out, a stroke shows and its undo puts the overview back.
    ChooseAndDispatch(kViewMenuID, MenuItemReading(kViewMenuID, "Zoom Out"), 2);
    ASSERT_EQ(editor->viewDivisor, 2);
    const std::vector<UInt16> shown = picture();
    SetBrush({long(piece), long(piece), long(piece), long(piece)}, 2, 2);
    Click(QPoint(100, 60));
    Passes(2);
    EXPECT_NE(picture(), shown) << "the stroke made zoomed out shows";
    ChooseAndDispatch(kEditMenuID, MenuItemReading(kEditMenuID, "Undo Stamp"), 2);
    EXPECT_EQ(picture(), shown) << "the undo puts the overview's pixels back";
    EXPECT_TRUE(builtWhole());
    ChooseAndDispatch(kEditMenuID, MenuItemReading(kEditMenuID, "Redo Stamp"), 2);
    EXPECT_NE(picture(), shown) << "the redo shows the stroke again";
    EXPECT_TRUE(builtWhole());

    ChooseAndDispatch(kViewMenuID, MenuItemReading(kViewMenuID, "Overview"), 1);
    EXPECT_FALSE(OverviewShown());
    editor->changed = 0;
}

// A level window resized by the designer: the preference file keeps its size
// and the level window opened after reading it again opens at that size. The
// size fits the test's 800 x 600 screen, which a level window never outgrows.
TEST_F(LargeLevel, AResizedLevelWindowsSizeIsRememberedInThePreferenceFile)
{
    QWidget* frame = NQP_WindowFrameWidget(PlatformWindow(w));
    QWidget* content = NQP_WindowContentWidget(PlatformWindow(w));
    frame->resize(frame->size() + QSize(736 - content->width(), 512 - content->height()));
    for (int i = 0; i < 50 && content->size() != QSize(736, 512); ++i)
        Passes(1);
    ASSERT_EQ(content->size(), QSize(736, 512));
    SavePreferences();
    CloseAllLevelWindows();
    ASSERT_EQ(PREFS.levelWindowSize.h, 0);
    ASSERT_EQ(PREFS.Load(), 1);
    EXPECT_EQ(std::make_pair(int(PREFS.levelWindowSize.h), int(PREFS.levelWindowSize.v)),
              std::make_pair(736, 512));
    w = OpenLevelWindow(kName);
    ASSERT_NE(w, nullptr);
    editor = &RecordOfWindow(w)->windEditor;
    level = editor->level;
    content = NQP_WindowContentWidget(PlatformWindow(w));
    for (int i = 0; i < 50 && content->size() != QSize(736, 512); ++i)
        Passes(1);
    EXPECT_EQ(content->size(), QSize(736, 512));
    EXPECT_EQ(std::make_pair(int(level->destRect.right), int(level->destRect.bottom)),
              std::make_pair(736, 512));
    // A stroke at the grown view's far corner lands in the cell under it.
    const UInt16 piece = PieceOnLayer(editor->layer);
    ASSERT_NE(piece, 0);
    SetBrush({long(piece)}, 1, 1);
    Click(QPoint(730, 506));
    EXPECT_EQ((*level)(SInt16(22), SInt16(15), editor->layer), piece);
    editor->changed = 0;
}

// The layer keys (the keypad's digits, the brackets) stop at the last layer,
// and the Layer menu's mark follows the layer they pick, alone.
TEST_F(Stamping, LayerKeysStopAtTheLastLayerAndMoveTheLayerMark)
{
    ASSERT_EQ(level->NumLayers(), 9);
    Move(w, CellPoint(3, 3));
    Passes(1);
    editor->SelectLayer(8);
    struct Step
    {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        SInt8 layer;
    };
    const Step steps[] = {{Qt::Key_9, Qt::KeypadModifier, 8},
                          {Qt::Key_BracketRight, Qt::NoModifier, 8},
                          {Qt::Key_3, Qt::KeypadModifier, 3},
                          {Qt::Key_BracketLeft, Qt::NoModifier, 2}};
    MenuRef menu = GetMenuHandle(kLayerMenuID);
    for (const Step& s : steps) {
        Tap(w, s.key, s.mods);
        Passes(2);
        EXPECT_EQ(editor->layer, s.layer) << "key " << s.key;
        for (SInt8 l = 0; l < 9; ++l)
            EXPECT_EQ(bool(NQP_IsMenuItemChecked(menu, ItemOf(CommandAfter(MenuCommand::kScenery, l)))),
                      l == s.layer)
                << "key " << s.key << ": the mark of layer " << int(l);
    }
}

// ---- layers shown, hidden and locked -----------------------------------------------------------

class Layers : public Stamping
{
  protected:
    // The level's cells in the window's view (the view at the level's corner).
    int ViewColumns() const { return std::min<int>(editor->portRect.right / 32, level->sizeX); }
    int ViewRows() const { return std::min<int>(editor->portRect.bottom / 32, level->sizeY); }

    // The window's pixels over the cells of the view.
    std::vector<UInt16> ViewPixels() const
    {
        std::vector<UInt16> pixels;
        for (int v = 0; v < ViewRows() * 32; ++v)
            for (int h = 0; h < ViewColumns() * 32; ++h)
                pixels.push_back(WindowPixel(w, h, v) & 0x7FFF);
        return pixels;
    }

    std::vector<UInt16> LayerCells(SInt16 l) const
    {
        std::vector<UInt16> cells;
        for (SInt16 r = 0; r < level->sizeY; ++r)
            for (SInt16 c = 0; c < level->sizeX; ++c)
                cells.push_back((*level)(c, r, l));
        return cells;
    }

    void Choose(MenuCommand command) { ChooseAndDispatch(MenuOf(command), ItemOf(command), 2); }

    // Saves the level by its menu and opens it again in a new window: the
    // level as its file holds it.
    void SaveAndOpenAgain()
    {
        NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
        Choose(MenuCommand::kSave);
        ASSERT_EQ(editor->changed, 0) << "the save did not take";
        CloseAllLevelWindows();
        w = OpenLevelWindow("Garden Path");
        ASSERT_NE(w, nullptr);
        editor = &RecordOfWindow(w)->windEditor;
        level = editor->level;
    }

    // A drawn piece of the layer other than `not_`; 0 when none.
    UInt16 SecondPieceOnLayer(SInt8 l, UInt16 not_)
    {
        for (SInt16 k = 0; k < level->NumPieceSets(); ++k)
            if (PieceSet* set = level->pset[UInt32(k)])
                for (SInt32 i = 0; i < set->NumPieces(); ++i) {
                    const UInt16 g = set->GlobalPiece(UInt16(i));
                    if (set->Layer(UInt16(i)) == l && g != not_ && level->propTable[g] != 0) return g;
                }
        return 0;
    }

    // A replace's pieces: two layers with pieces, `from` a piece of the
    // first, `to` another piece of it; `from` is taken out of the level, so
    // it lies only where the case puts it.
    void PrepareReplace(SInt8* l, SInt8* other, UInt16* from, UInt16* to)
    {
        *l = LayerWithPiece();
        ASSERT_GE(*l, 0);
        *other = LayerWithPiece(*l);
        ASSERT_GE(*other, 0);
        *from = AnyPieceOnLayer(*l);
        *to = SecondPieceOnLayer(*l, *from);
        ASSERT_NE(*to, 0) << "a second piece of layer " << int(*l);
        for (SInt16 k = 0; k < level->NumLayers(); ++k)
            for (SInt32 cell = 0; cell < level->NumPieces(); ++cell)
                if (level->piece[UInt32(k)][UInt32(cell)] == *from) level->piece[UInt32(k)][UInt32(cell)] = 0;
    }

    // A drawn piece of any of the level's sets on a layer; 0 when none.
    UInt16 AnyPieceOnLayer(SInt8 l)
    {
        for (SInt16 s = 0; s < level->NumPieceSets(); ++s)
            if (PieceSet* set = level->pset[UInt32(s)])
                for (SInt32 i = 0; i < set->NumPieces(); ++i)
                    if (set->Layer(UInt16(i)) == l && level->propTable[set->GlobalPiece(UInt16(i))] != 0)
                        return set->GlobalPiece(UInt16(i));
        return 0;
    }
    // A layer below Stamps, other than `not_`, with a piece; -1 when none.
    SInt8 LayerWithPiece(SInt16 not_ = -1)
    {
        for (SInt8 l = 0; l < 8; ++l)
            if (l != not_ && AnyPieceOnLayer(l) != 0) return l;
        return -1;
    }

    bool Checked(MenuCommand command)
    {
        return NQP_IsMenuItemChecked(GetMenuHandle(MenuOf(command)), ItemOf(command));
    }
};

// A layer hidden from View > Layers leaves the window where it shows and
// nowhere else; shown again, the window is as before. The level is not
// changed by it, and a save made while it is hidden keeps its pieces.
TEST_F(Layers, AHiddenLayerLeavesTheWindowAndComesBackUnsaved)
{
    // A layer that is the top piece of some cell of the view.
    SInt16 shown = -1;
    for (SInt16 l = SInt16(level->NumLayers() - 1); l >= 1 && shown < 0; --l)
        for (SInt16 r = 0; r < ViewRows() && shown < 0; ++r)
            for (SInt16 c = 0; c < ViewColumns() && shown < 0; ++c)
                if ((*level)(c, r, l) != 0 && level->propTable[(*level)(c, r, l)] == 1) shown = l;
    ASSERT_GE(shown, 1) << "Garden Path's view has an opaque piece above the sky";
    PassesUntilQuiet();
    const std::vector<UInt16> before = ViewPixels();
    const std::vector<UInt16> cells = LayerCells(shown);

    const MenuCommand item = CommandAfter(MenuCommand::kShowScenery, shown);
    EXPECT_TRUE(Checked(item));
    Choose(item);
    EXPECT_FALSE(Checked(item));
    const std::vector<UInt16> hidden = ViewPixels();
    int changedWhereItLies = 0;
    const int across = ViewColumns() * 32;
    for (int r = 0; r < ViewRows(); ++r)
        for (int c = 0; c < ViewColumns(); ++c) {
            bool differs = false;
            for (int v = r * 32; v < r * 32 + 32 && !differs; ++v)
                for (int h = c * 32; h < c * 32 + 32 && !differs; ++h)
                    differs = hidden[size_t(v * across + h)] != before[size_t(v * across + h)];
            if ((*level)(SInt16(c), SInt16(r), shown) == 0)
                EXPECT_FALSE(differs)
                    << "cell " << c << ", " << r << " changed; it has no piece on layer " << shown;
            else
                changedWhereItLies += differs;
        }
    EXPECT_GT(changedWhereItLies, 0) << "layer " << shown << " still shows";
    EXPECT_EQ(editor->changed, 0) << "hiding a layer changed the level";
    Choose(item);
    EXPECT_TRUE(Checked(item));
    EXPECT_EQ(ViewPixels(), before) << "layer " << shown << " shown again";

    // A stamp on another layer, then a save, while it is hidden.
    Choose(item);
    const SInt8 other = LayerWithPiece(shown);
    ASSERT_GE(other, 0) << "a piece of another layer than " << shown;
    editor->SelectLayer(other);
    const UInt16 piece = AnyPieceOnLayer(other);
    SetBrush({long(piece)}, 1, 1);
    Click(CellPoint(1, 1));
    ASSERT_EQ(editor->changed, 1);
    // The saved level, opened again, has every piece of the hidden layer.
    ASSERT_NO_FATAL_FAILURE(SaveAndOpenAgain());
    EXPECT_EQ(LayerCells(shown), cells) << "the save left out the hidden layer";
    EXPECT_EQ((*level)(1, 1, other), piece);
    EXPECT_EQ(editor->hiddenLayers, 0) << "a window opened again shows every layer";
}

// A layer the tile cache holds (the lowest ones) leaves the window when
// hidden and comes back when shown: the cache is refilled for the change.
TEST_F(Layers, AHiddenCachedLayerLeavesTheWindowAndComesBack)
{
    SInt16 cached = -1, column = -1, row = -1;
    for (SInt16 l = level->CachedTopLayer(); l >= 0 && cached < 0; --l)
        for (SInt16 r = 0; r < ViewRows() && cached < 0; ++r)
            for (SInt16 c = 0; c < ViewColumns() && cached < 0; ++c) {
                bool above = false;
                for (SInt16 k = SInt16(l + 1); k < level->NumLayers(); ++k)
                    above = above || (*level)(c, r, k) != 0;
                if (!above && level->propTable[(*level)(c, r, l)] != 0) cached = l, column = c, row = r;
            }
    ASSERT_GE(cached, 0) << "a cell of the view topped by a piece of a cached layer";
    PassesUntilQuiet();
    const std::vector<UInt16> before = ViewPixels();
    const int across = ViewColumns() * 32;
    auto cellPixels = [&](const std::vector<UInt16>& pixels) {
        std::vector<UInt16> cell;
        for (int v = row * 32; v < row * 32 + 32; ++v)
            for (int h = column * 32; h < column * 32 + 32; ++h)
                cell.push_back(pixels[size_t(v * across + h)]);
        return cell;
    };
    const MenuCommand item = CommandAfter(MenuCommand::kShowScenery, cached);
    Choose(item);
    EXPECT_NE(cellPixels(ViewPixels()), cellPixels(before))
        << "layer " << cached << " still shows at " << column << ", " << row;
    Choose(item);
    EXPECT_EQ(ViewPixels(), before) << "layer " << cached << " shown again";
}

// What the tile cache holds changes when a cached layer is hidden or shown
// and when Dim Other Layers leaves the current layer out or takes it back:
// each change fills the cache once, so the window shows what a redraw from
// the level shows, and nothing fills it again while nothing changes.
TEST_F(Layers, TheTileCacheIsFilledOnceForEachChangeOfWhatItHolds)
{
    SInt16 cached = -1;
    for (SInt16 l = level->CachedTopLayer(); l >= 0 && cached < 0; --l)
        for (SInt16 r = 0; r < ViewRows() && cached < 0; ++r)
            for (SInt16 c = 0; c < ViewColumns() && cached < 0; ++c) {
                bool above = false;
                for (SInt16 k = SInt16(l + 1); k < level->NumLayers(); ++k)
                    above = above || (*level)(c, r, k) != 0;
                if (!above && level->propTable[(*level)(c, r, l)] != 0) cached = l;
            }
    ASSERT_GE(cached, 0) << "a cell of the view topped by a piece of a cached layer";
    editor->SelectLayer(SInt8(cached));
    const UInt16 piece = AnyPieceOnLayer(SInt8(cached));
    const MenuCommand item = CommandAfter(MenuCommand::kShowScenery, cached);
    struct Step
    {
        const char* what;
        std::function<void()> act;
        UInt32 fills;
    };
    const Step steps[] = {
        {"the cached layer hidden", [&] { Choose(item); }, 1},
        {"the cached layer shown", [&] { Choose(item); }, 1},
        {"a selection drawn", [&] { Choose(MenuCommand::kSelectAllCells); }, 0},
        {"the others dimmed", [&] { Choose(MenuCommand::kDimOtherLayers); }, 1},
        // Find redraws the view from the level while the current layer is left out.
        {"a find while dimmed",
         [&] {
             SetBrush({long(piece)}, 1, 1);
             NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
             Choose(MenuCommand::kFindPiece);
         },
         1},
        {"undimmed", [&] { Choose(MenuCommand::kDimOtherLayers); }, 1},
    };
    PassesUntilQuiet();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const UInt32 before = level->cacheRefills;
        step.act();
        EXPECT_EQ(level->cacheRefills - before, step.fills) << "cache fills for " << step.what;
        const std::vector<UInt16> shown = ViewPixels();
        editor->Redraw();
        EXPECT_EQ(ViewPixels(), shown) << "the window after " << step.what << " is not the level drawn again";
        // Idle passes fill nothing.
        const UInt32 settled = level->cacheRefills;
        PassesUntilQuiet();
        Passes(5);
        EXPECT_EQ(level->cacheRefills, settled) << "the cache was filled while nothing changed";
    }
}

// Current Layer Only hides the others, Show All Layers shows them again: the
// window's pixels come back as they were.
TEST_F(Layers, CurrentLayerOnlyAndShowAllLayers)
{
    PassesUntilQuiet();
    const std::vector<UInt16> before = ViewPixels();
    editor->SelectLayer(3);
    Choose(MenuCommand::kCurrentLayerOnly);
    for (SInt8 l = 0; l < 9; ++l)
        EXPECT_EQ(Checked(CommandAfter(MenuCommand::kShowScenery, l)), l == 3) << "layer " << int(l);
    EXPECT_NE(ViewPixels(), before);
    Choose(MenuCommand::kShowAllLayers);
    for (SInt8 l = 0; l < 9; ++l)
        EXPECT_TRUE(Checked(CommandAfter(MenuCommand::kShowScenery, l))) << "layer " << int(l);
    EXPECT_EQ(ViewPixels(), before);
}

// A locked layer refuses a stamp, the eraser and Clear Layer, each with an
// alert that says the layer is locked; unlocked, a stamp lands.
TEST_F(Layers, ALockedLayerRefusesChangesAndSaysWhy)
{
    const SInt8 l = LayerWithPiece();
    ASSERT_GE(l, 0);
    editor->SelectLayer(l);
    const UInt16 piece = AnyPieceOnLayer(l);
    const std::string locked =
        "The " + MenuItemTitle(CommandAfter(MenuCommand::kScenery, l)) + " layer is locked";
    (*level)(2, 2, l) = 0;
    (*level)(4, 4, l) = piece;
    Choose(MenuCommand::kLockLayer);
    EXPECT_TRUE(Checked(MenuCommand::kLockLayer));
    const std::vector<UInt16> cells = LayerCells(l);
    struct Case
    {
        const char* what;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"the stamp",
         [&] {
             SetBrush({long(piece)}, 1, 1);
             Click(CellPoint(2, 2));
         }},
        {"the eraser",
         [&] {
             SetBrush({0}, 1, 1);
             Click(CellPoint(4, 4));
         }},
        {"Clear Layer", [&] { Choose(MenuCommand::kClearLayer); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NQP_ResponderClear();
        NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
        c.act();
        EXPECT_EQ(LayerCells(l), cells) << c.what << " changed the locked layer";
        EXPECT_EQ(editor->changed, 0);
        EXPECT_EQ(DialogsSayingBoth(locked, c.what), 1) << "nothing said why";
        EXPECT_EQ(NQP_ResponderPending(), 0) << "no alert came";
    }
    EXPECT_EQ(ReadFile(LevelPath("Garden Path")), saved);

    // Another layer is not locked, and the mark follows the current layer.
    editor->SelectLayer(2);
    EXPECT_FALSE(Checked(MenuCommand::kLockLayer));
    editor->SelectLayer(l);
    EXPECT_TRUE(Checked(MenuCommand::kLockLayer));
    Choose(MenuCommand::kLockLayer);
    EXPECT_FALSE(Checked(MenuCommand::kLockLayer));
    NQP_ResponderClear();
    SetBrush({long(piece)}, 1, 1);
    Click(CellPoint(2, 2));
    EXPECT_EQ((*level)(2, 2, l), piece) << "the unlocked layer refused the stamp";
    EXPECT_EQ(DialogsSaying("is locked"), 0);
}

// ---- finding a piece --------------------------------------------------------------------------

// Find Piece counts the brush's piece on each layer of the level as its file
// holds it: on one layer, on two, and nowhere.
TEST_F(Layers, FindPieceCountsThePlacementsTheLevelsFileHolds)
{
    const SInt8 own = LayerWithPiece();
    ASSERT_GE(own, 0);
    const SInt8 second = SInt8(own == 7 ? 6 : 7);
    const UInt16 piece = AnyPieceOnLayer(own);
    struct Case
    {
        const char* what;
        std::vector<std::pair<SInt8, std::pair<SInt16, SInt16>>> cells; // layer, column and row
        const char* says;
    };
    const std::string ownName = MenuItemTitle(CommandAfter(MenuCommand::kScenery, own));
    const std::string secondName = MenuItemTitle(CommandAfter(MenuCommand::kScenery, second));
    const Case cases[] = {
        {"one layer", {{own, {2, 2}}, {own, {5, 3}}}, "placed 2 times"},
        {"two layers", {{own, {2, 2}}, {second, {7, 4}}, {own, {9, 1}}}, "placed 3 times"},
        {"nowhere", {}, "is not placed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (SInt16 l = 0; l < level->NumLayers(); ++l)
            for (SInt32 cell = 0; cell < level->NumPieces(); ++cell)
                if (level->piece[UInt32(l)][UInt32(cell)] == piece) level->piece[UInt32(l)][UInt32(cell)] = 0;
        for (const auto& [l, at] : c.cells)
            (*level)(at.first, at.second, l) = piece;
        editor->LevelChanged();
        // The level as its file holds it, in a window opened again.
        ASSERT_NO_FATAL_FAILURE(SaveAndOpenAgain());
        int onOwn = 0, onSecond = 0;
        for (SInt32 cell = 0; cell < level->NumPieces(); ++cell) {
            onOwn += level->piece[UInt32(own)][UInt32(cell)] == piece;
            onSecond += level->piece[UInt32(second)][UInt32(cell)] == piece;
        }
        SetBrush({long(piece)}, 1, 1);
        NQP_ResponderClear();
        NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
        Choose(MenuCommand::kFindPiece);
        EXPECT_EQ(DialogsSaying(c.says), 1);
        std::string counts;
        if (onOwn) counts += ownName + " " + std::to_string(onOwn);
        if (onSecond) counts += (counts.empty() ? "" : ", ") + secondName + " " + std::to_string(onSecond);
        if (!counts.empty()) {
            EXPECT_EQ(DialogsSaying(": " + counts + "."), 1) << counts;
        }
        EXPECT_EQ(onOwn + onSecond, int(c.cells.size())) << "the file holds what was saved";
    }
}

// Replace Piece makes exactly the found piece's cells of the current layer
// the brush's piece, as one step Undo takes back; the saved file holds it.
// A piece of another layer and a locked layer are refused in words.
TEST_F(Layers, ReplacePieceChangesExactlyTheFoundCellsAsOneStep)
{
    SInt8 l = -1, other = -1;
    UInt16 from = 0, to = 0;
    ASSERT_NO_FATAL_FAILURE(PrepareReplace(&l, &other, &from, &to));
    (*level)(2, 2, l) = from;
    (*level)(5, 3, l) = from;
    (*level)(7, 4, other) = from;
    std::vector<std::vector<UInt16>> before;
    for (SInt16 k = 0; k < level->NumLayers(); ++k)
        before.push_back(LayerCells(k));
    std::vector<std::vector<UInt16>> replaced = before;
    replaced[size_t(l)][size_t(2 * level->sizeX + 2)] = to;
    replaced[size_t(l)][size_t(3 * level->sizeX + 5)] = to;
    auto cells = [&] {
        std::vector<std::vector<UInt16>> now;
        for (SInt16 k = 0; k < level->NumLayers(); ++k)
            now.push_back(LayerCells(k));
        return now;
    };

    editor->SelectLayer(l);
    SetBrush({long(from)}, 1, 1);
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    Choose(MenuCommand::kFindPiece);

    // Refused: a piece of another layer, then the layer locked.
    SetBrush({long(AnyPieceOnLayer(other))}, 1, 1);
    NQP_ResponderClear();
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    Choose(MenuCommand::kReplacePiece);
    EXPECT_EQ(DialogsSaying("cannot replace pieces there"), 1);
    SetBrush({long(to)}, 1, 1);
    Choose(MenuCommand::kLockLayer);
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    Choose(MenuCommand::kReplacePiece);
    EXPECT_EQ(DialogsSayingBoth("is locked", "Replace Piece"), 1);
    Choose(MenuCommand::kLockLayer);
    EXPECT_EQ(cells(), before) << "a refused Replace Piece changed cells";

    NQP_ResponderClear();
    NQPResponse replace;
    replace.kind = kNQPRespondPress;
    replace.text = "Replace";
    NQP_ResponderQueue(replace);
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    Choose(MenuCommand::kReplacePiece);
    EXPECT_EQ(DialogsSaying("in 2 cells of the"), 1);
    EXPECT_EQ(DialogsSaying("Replace Piece changed 2 cells."), 1);
    EXPECT_EQ(cells(), replaced);
    Str255 text;
    GetMenuItemText(GetMenuHandle(kEditMenuID), ItemOf(MenuCommand::kUndo), text);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text + 1), text[0]), "Undo Replace Piece");
    Choose(MenuCommand::kUndo);
    EXPECT_EQ(cells(), before) << "one Undo";
    Choose(MenuCommand::kRedo);
    EXPECT_EQ(cells(), replaced) << "Redo";

    ASSERT_NO_FATAL_FAILURE(SaveAndOpenAgain());
    EXPECT_EQ(cells(), replaced) << "the saved file";
}

// Every layer's cells of the level, layer by layer.
std::vector<std::vector<UInt16>> AllCells(Level* level)
{
    std::vector<std::vector<UInt16>> cells(size_t(level->NumLayers()));
    for (SInt16 k = 0; k < level->NumLayers(); ++k)
        for (SInt32 cell = 0; cell < level->NumPieces(); ++cell)
            cells[size_t(k)].push_back(level->piece[UInt32(k)][UInt32(cell)]);
    return cells;
}

// Replace Piece's Every Layer changes the found piece on each layer it lies
// on, as one step; a locked layer among them takes the answer away, and with
// the current layer's cells refused too the whole replace is refused in words.
TEST_F(Layers, ReplacePieceOnEveryLayerChangesEachLayersCellsAsOneStep)
{
    SInt8 l = -1, other = -1;
    UInt16 from = 0, to = 0;
    ASSERT_NO_FATAL_FAILURE(PrepareReplace(&l, &other, &from, &to));
    (*level)(2, 2, l) = from;
    (*level)(7, 4, other) = from;
    (*level)(8, 5, other) = from;
    const auto before = AllCells(level);
    auto replaced = before;
    for (const auto& [k, c, r] : {std::tuple{l, 2, 2}, {other, 7, 4}, {other, 8, 5}})
        replaced[size_t(k)][size_t(r * level->sizeX + c)] = to;

    editor->SelectLayer(l);
    SetBrush({long(from)}, 1, 1);
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    Choose(MenuCommand::kFindPiece);

    // Both layers locked: nothing is offered, and the alert says why.
    editor->SelectLayer(other);
    Choose(MenuCommand::kLockLayer);
    editor->SelectLayer(l);
    Choose(MenuCommand::kLockLayer);
    SetBrush({long(to)}, 1, 1);
    NQP_ResponderClear();
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    Choose(MenuCommand::kReplacePiece);
    EXPECT_EQ(DialogsSayingBoth("is locked", "Replace Piece"), 1);
    EXPECT_EQ(AllCells(level), before);
    // The current layer unlocked: only it is offered.
    Choose(MenuCommand::kLockLayer);
    NQP_ResponderClear();
    NQP_ResponderQueue(act::PressTitled("Cancel"));
    Choose(MenuCommand::kReplacePiece);
    EXPECT_EQ(DialogsSaying("in 1 cell of the"), 1);
    EXPECT_EQ(DialogsSaying("of every layer"), 0) << "Every Layer offered over a locked layer";
    editor->SelectLayer(other);
    Choose(MenuCommand::kLockLayer);
    editor->SelectLayer(l);
    SetBrush({long(to)}, 1, 1);

    NQP_ResponderClear();
    NQP_ResponderQueue(act::PressTitled("Every Layer"));
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    Choose(MenuCommand::kReplacePiece);
    EXPECT_EQ(DialogsSaying("in 1 cell of the " + MenuItemTitle(CommandAfter(MenuCommand::kScenery, l)) +
                            " layer, or in 3 cells of every layer."),
              1);
    EXPECT_EQ(DialogsSaying("Replace Piece changed 3 cells."), 1);
    EXPECT_EQ(AllCells(level), replaced);
    Choose(MenuCommand::kUndo);
    EXPECT_EQ(AllCells(level), before) << "one Undo";
    Choose(MenuCommand::kRedo);
    ASSERT_NO_FATAL_FAILURE(SaveAndOpenAgain());
    EXPECT_EQ(AllCells(level), replaced) << "the saved file";
}

// With cells selected, Replace Piece changes the found piece only inside the
// selection, on the current layer or on every layer, as one step Ctrl+Z
// takes back; the saved file holds it and passes the levels checker.
TEST_F(Layers, ReplacePieceInsideTheSelectionChangesOnlyItsCells)
{
    SInt8 l = -1, other = -1;
    UInt16 from = 0, to = 0;
    ASSERT_NO_FATAL_FAILURE(PrepareReplace(&l, &other, &from, &to));
    // Selected below: columns and rows 1..6. Two cells of the layer and one
    // of the other inside, one of each outside.
    const std::tuple<SInt8, SInt16, SInt16> inside[] = {{l, 2, 2}, {l, 5, 4}, {other, 3, 5}};
    for (const auto& [k, c, r] : inside)
        (*level)(c, r, k) = from;
    (*level)(9, 2, l) = from;
    (*level)(4, 8, other) = from;
    editor->Redraw();
    const auto before = AllCells(level);

    editor->SelectLayer(l);
    SetBrush({long(from)}, 1, 1);
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    Choose(MenuCommand::kFindPiece);
    Choose(MenuCommand::kSelectCells);
    QPoint corner = CellPoint(6, 6);
    Click(CellPoint(1, 1), Qt::NoModifier, Qt::LeftButton, &corner);
    ASSERT_EQ(std::tuple(editor->selection.left, editor->selection.top, editor->selection.right,
                         editor->selection.bottom),
              std::tuple(1, 1, 7, 7));
    SetBrush({long(to)}, 1, 1);

    const std::string question = "in 2 cells of the " +
                                 MenuItemTitle(CommandAfter(MenuCommand::kScenery, l)) +
                                 " layer, or in 3 cells of every layer, inside the selection.";
    struct Case
    {
        const char* answer;
        size_t changed; // the first cells of `inside`
    };
    const Case cases[] = {{"Replace", 2}, {"Every Layer", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        auto replaced = before;
        for (size_t i = 0; i < c.changed; ++i) {
            const auto& [k, column, row] = inside[i];
            replaced[size_t(k)][size_t(row * level->sizeX + column)] = to;
        }
        NQP_ResponderClear();
        NQP_ResponderQueue(act::PressTitled(c.answer));
        NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
        Choose(MenuCommand::kReplacePiece);
        EXPECT_EQ(DialogsSaying(question), 1);
        EXPECT_EQ(DialogsSaying("Replace Piece changed " + std::to_string(c.changed) + " cells."), 1);
        EXPECT_EQ(AllCells(level), replaced);
        Key(w, QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier);
        Key(w, QEvent::KeyRelease, Qt::Key_Z, Qt::ControlModifier);
        Passes(3);
        EXPECT_EQ(AllCells(level), before) << "one Ctrl+Z";
        if (&c != &cases[1]) continue;
        Choose(MenuCommand::kRedo);
        ASSERT_NO_FATAL_FAILURE(SaveAndOpenAgain());
        EXPECT_EQ(AllCells(level), replaced) << "the saved file";
        EXPECT_EQ(RunLevelsChecker(levelsFILE, std::string(Str(filePREFS.cryptKey)), mainLevelsFILE), 0);
    }

    // A selection without the piece says so and changes nothing.
    Choose(MenuCommand::kSelectCells);
    QPoint far = CellPoint(8, 7);
    Click(CellPoint(7, 6), Qt::NoModifier, Qt::LeftButton, &far);
    ASSERT_FALSE(editor->selection.Empty());
    const auto now = AllCells(level);
    SetBrush({long(from)}, 1, 1);
    NQP_ResponderClear();
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    Choose(MenuCommand::kFindPiece);
    SetBrush({long(to)}, 1, 1);
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    Choose(MenuCommand::kReplacePiece);
    EXPECT_EQ(DialogsSaying("is not placed inside the selection"), 1);
    EXPECT_EQ(AllCells(level), now);
}

// On Stamps a replaced marker keeps its parameters where the new piece is a
// marker of the same kind; otherwise the question says how many go, and
// they go.
TEST_F(Layers, ReplacePieceKeepsParametersOnlyBetweenMarkersOfOneKind)
{
    constexpr SInt8 kStamps = 8;
    // Two markers of one kind (release delays) and one of another (a note).
    const UInt16 from = 1, same = 2, otherKind = 8;
    for (UInt16 p : {from, same, otherKind})
        ASSERT_TRUE(level->propTable[p] != 0 && editor->LayerOfPiece(p) == kStamps) << "marker " << p;
    for (SInt32 cell = 0; cell < level->NumPieces(); ++cell)
        if (level->piece[UInt32(kStamps)][UInt32(cell)] == from)
            level->piece[UInt32(kStamps)][UInt32(cell)] = 0;
    const SInt32 cells[] = {3 * level->sizeX + 3, 3 * level->sizeX + 4};
    if (!level->pieceParams) level->pieceParams = new PlistTag;
    for (SInt32 cell : cells) {
        level->piece[UInt32(kStamps)][UInt32(cell)] = from;
        PlistTag params;
        params.SetNumber("Count", 2);
        SetPieceParams(cell, &params);
        CheckPieceHasParams(cell);
        params.DeleteChildren();
        ASSERT_TRUE(editor->hasParams[UInt32(cell)]);
    }
    editor->SelectLayer(kStamps);
    SetBrush({long(from)}, 1, 1);
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    Choose(MenuCommand::kFindPiece);

    struct Case
    {
        UInt16 to;
        bool kept;
    };
    for (const Case& c : {Case{same, true}, Case{otherKind, false}}) {
        SCOPED_TRACE(c.to);
        SetBrush({long(c.to)}, 1, 1);
        NQP_ResponderClear();
        NQP_ResponderQueue(act::PressTitled("Replace"));
        NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
        Choose(MenuCommand::kReplacePiece);
        EXPECT_EQ(DialogsSaying("The parameters of 2 cells are dropped."), c.kept ? 0 : 1);
        for (SInt32 cell : cells) {
            EXPECT_EQ(level->piece[UInt32(kStamps)][UInt32(cell)], c.to);
            EXPECT_EQ(bool(editor->hasParams[UInt32(cell)]), c.kept) << "cell " << cell;
        }
        Choose(MenuCommand::kUndo);
        for (SInt32 cell : cells)
            EXPECT_TRUE(editor->hasParams[UInt32(cell)]) << "Undo gave back the parameters of " << cell;
    }
}

// What the dim tests compare: the highest layer below the Stamps with an
// opaque piece in the view's `columns` x `rows` cells that no layer above
// covers, a cell it tops, and a cell without a piece of that layer; -1 where
// there is none.
struct DimCellsFound
{
    SInt16 top = -1, topColumn = -1, topRow = -1, bareColumn = -1, bareRow = -1;
};
DimCellsFound DimCells(Level& level, SInt16 columns, SInt16 rows)
{
    DimCellsFound f;
    for (SInt16 l = SInt16(level.NumLayers() - 2); l >= 1 && f.top < 0; --l)
        for (SInt16 r = 0; r < rows && f.top < 0; ++r)
            for (SInt16 c = 0; c < columns && f.top < 0; ++c) {
                bool above = false;
                for (SInt16 k = SInt16(l + 1); k < level.NumLayers(); ++k)
                    above = above || level(c, r, k) != 0;
                if (!above && level.propTable[level(c, r, l)] == 1) f.top = l, f.topColumn = c, f.topRow = r;
            }
    for (SInt16 r = 0; r < rows && f.top >= 0 && f.bareColumn < 0; ++r)
        for (SInt16 c = 0; c < columns && f.bareColumn < 0; ++c)
            if (level(c, r, f.top) == 0) f.bareColumn = c, f.bareRow = r;
    return f;
}

// Dim Other Layers veils every layer but the current one in the window: a
// cell whose top piece is the current layer's shows as before, a cell
// without a piece there shows veiled; off again, the window is as before.
TEST_F(Layers, DimOtherLayersVeilsAllButTheCurrentLayer)
{
    const auto [top, topColumn, topRow, bareColumn, bareRow] = DimCells(*level, ViewColumns(), ViewRows());
    ASSERT_GE(top, 1) << "Garden Path's view has a cell topped by an opaque piece";
    ASSERT_GE(bareColumn, 0) << "a cell of the view without a piece of layer " << top;
    editor->SelectLayer(SInt8(top));
    PassesUntilQuiet();
    const std::vector<UInt16> before = ViewPixels();
    const int across = ViewColumns() * 32;
    auto cellPixels = [&](const std::vector<UInt16>& pixels, int c, int r) {
        std::vector<UInt16> cell;
        for (int v = r * 32; v < r * 32 + 32; ++v)
            for (int h = c * 32; h < c * 32 + 32; ++h)
                cell.push_back(pixels[size_t(v * across + h)]);
        return cell;
    };

    Choose(MenuCommand::kDimOtherLayers);
    EXPECT_TRUE(Checked(MenuCommand::kDimOtherLayers));
    const std::vector<UInt16> dimmed = ViewPixels();
    EXPECT_EQ(cellPixels(dimmed, topColumn, topRow), cellPixels(before, topColumn, topRow))
        << "the current layer's piece at " << topColumn << ", " << topRow << " was veiled";
    EXPECT_NE(cellPixels(dimmed, bareColumn, bareRow), cellPixels(before, bareColumn, bareRow))
        << "cell " << bareColumn << ", " << bareRow << " was not veiled";
    EXPECT_EQ(editor->changed, 0) << "dimming changed the level";

    // Another layer made current is the one drawn whole.
    editor->SelectLayer(SInt8(top == 1 ? 2 : 1));
    EXPECT_NE(cellPixels(ViewPixels(), topColumn, topRow), cellPixels(before, topColumn, topRow))
        << "the layer no longer current still shows unveiled";
    Choose(MenuCommand::kDimOtherLayers);
    EXPECT_FALSE(Checked(MenuCommand::kDimOtherLayers));
    EXPECT_EQ(ViewPixels(), before) << "undimmed";
}

// Zoomed out to 1/2 and 1/4, Dim Other Layers veils every layer but the
// current one as at 1:1: a cell the current layer's piece tops shows as
// undimmed, a cell without one paler; undimmed, the window is as before.
TEST_F(Layers, DimOtherLayersVeilsAtReducedScales)
{
    const auto [top, topColumn, topRow, bareColumn, bareRow] = DimCells(*level, ViewColumns(), ViewRows());
    ASSERT_GE(top, 1) << "Garden Path's view has a cell topped by an opaque piece";
    ASSERT_GE(bareColumn, 0) << "a cell of the view without a piece of layer " << top;
    editor->SelectLayer(SInt8(top));
    auto cellPixels = [&](int c, int r) {
        const Rect cell = ViewOf(*editor).CellRect(c, r);
        std::vector<UInt16> pixels;
        for (int v = cell.top; v < cell.bottom; ++v)
            for (int h = cell.left; h < cell.right; ++h)
                pixels.push_back(WindowPixel(w, h, v) & 0x7FFF);
        return pixels;
    };
    for (const SInt32 divisor : {2, 4}) {
        SCOPED_TRACE(divisor);
        Choose(MenuCommand::kZoomOut);
        ASSERT_EQ(editor->viewDivisor, divisor);
        ASSERT_EQ(ViewOf(*editor).CellRect(1, 1).left, 32 / divisor) << "the view at the level's corner";
        PassesUntilQuiet();
        const std::vector<UInt16> topBefore = cellPixels(topColumn, topRow);
        const std::vector<UInt16> bareBefore = cellPixels(bareColumn, bareRow);
        Choose(MenuCommand::kDimOtherLayers);
        ASSERT_TRUE(Checked(MenuCommand::kDimOtherLayers));
        EXPECT_EQ(cellPixels(topColumn, topRow), topBefore)
            << "the current layer's piece at " << topColumn << ", " << topRow << " was veiled";
        const std::vector<UInt16> veiled = cellPixels(bareColumn, bareRow);
        EXPECT_NE(veiled, bareBefore) << "cell " << bareColumn << ", " << bareRow << " was not veiled";
        // Veiled means paler: no channel darker, some lighter.
        int lighter = 0;
        for (size_t i = 0; i < veiled.size(); ++i)
            for (int shift : {0, 5, 10}) {
                const int now = (veiled[i] >> shift) & 31, was = (bareBefore[i] >> shift) & 31;
                EXPECT_GE(now, was) << "pixel " << i << " darker";
                lighter += now > was;
            }
        EXPECT_GT(lighter, 0);
        Choose(MenuCommand::kDimOtherLayers);
        EXPECT_EQ(cellPixels(bareColumn, bareRow), bareBefore) << "undimmed";
        EXPECT_EQ(cellPixels(topColumn, topRow), topBefore) << "undimmed";
    }
    Choose(MenuCommand::kActualSize);
    EXPECT_EQ(editor->changed, 0) << "dimming changed the level";
}

// Find Piece frames its placements in the view while the find is current.
TEST_F(Layers, FindPieceMarksItsPlacementsInView)
{
    const SInt8 l = LayerWithPiece();
    ASSERT_GE(l, 0);
    const UInt16 piece = AnyPieceOnLayer(l);
    for (SInt32 cell = 0; cell < level->NumPieces(); ++cell)
        for (SInt16 k = 0; k < level->NumLayers(); ++k)
            if (level->piece[UInt32(k)][UInt32(cell)] == piece) level->piece[UInt32(k)][UInt32(cell)] = 0;
    (*level)(3, 2, l) = piece;
    editor->SelectLayer(l);
    editor->Redraw();
    PassesUntilQuiet();
    const std::vector<UInt16> before = ViewPixels();
    SetBrush({long(piece)}, 1, 1);
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    Choose(MenuCommand::kFindPiece);
    ASSERT_EQ(level->scrollX, 0) << "the placement is in the first view";
    ASSERT_EQ(level->scrollY, 0);
    const std::vector<UInt16> found = ViewPixels();
    const int across = ViewColumns() * 32;
    int changedOnFrame = 0, changedElsewhere = 0;
    for (size_t i = 0; i < found.size(); ++i) {
        if (found[i] == before[i]) continue;
        const int h = int(i) % across, v = int(i) / across;
        const bool onFrame = h >= 3 * 32 && h < 4 * 32 && v >= 2 * 32 && v < 3 * 32 &&
                             (h < 3 * 32 + 2 || h >= 4 * 32 - 2 || v < 2 * 32 + 2 || v >= 3 * 32 - 2);
        (onFrame ? changedOnFrame : changedElsewhere)++;
    }
    EXPECT_GT(changedOnFrame, 0) << "no mark on cell 3, 2";
    EXPECT_EQ(changedElsewhere, 0) << "marks where the piece is not";
}

// With the overview open, Find Piece marks each cell of the found piece on
// it and no other; a replace takes the marks away and its undo gives them back.
TEST_F(LargeLevel, FindPieceMarksItsPlacementsInTheOverview)
{
    const UInt16 piece = PieceOnLayer(editor->layer);
    ASSERT_NE(piece, 0);
    const SInt8 l = editor->layer;
    UInt16 to = 0;
    for (SInt16 s = 0; s < level->NumPieceSets() && to == 0; ++s)
        if (PieceSet* set = level->pset[UInt32(s)])
            for (SInt32 i = 0; i < set->NumPieces() && to == 0; ++i) {
                const UInt16 g = set->GlobalPiece(UInt16(i));
                if (set->Layer(UInt16(i)) == l && g != piece && level->propTable[g] != 0) to = g;
            }
    ASSERT_NE(to, 0) << "a second piece of layer " << int(l);
    for (SInt16 k = 0; k < level->NumLayers(); ++k)
        for (SInt32 cell = 0; cell < level->NumPieces(); ++cell)
            if (level->piece[UInt32(k)][UInt32(cell)] == piece) level->piece[UInt32(k)][UInt32(cell)] = 0;
    const std::pair<int, int> placed[] = {{50, 3}, {5, 30}, {40, 30}};
    for (const auto& [c, r] : placed)
        (*level)(SInt16(c), SInt16(r), l) = piece;
    editor->Redraw();
    ChooseAndDispatch(kViewMenuID, MenuItemReading(kViewMenuID, "Overview"), 2);
    ASSERT_TRUE(OverviewShown());
    WindowRef ov = OverviewWindow();
    ASSERT_NE(ov, nullptr);
    auto marks = [&] {
        std::vector<std::pair<int, int>> at;
        for (int v = 0; v < 42; ++v)
            for (int h = 0; h < 60; ++h)
                if ((WindowPixel(ov, h, v) & 0x7FFF) == kOverviewFoundColour) at.emplace_back(h, v);
        return at;
    };
    ASSERT_TRUE(marks().empty()) << "the mark colour is found in the level's own picture";

    SetBrush({long(piece)}, 1, 1);
    NQP_ResponderClear();
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    ChooseAndDispatch(MenuOf(MenuCommand::kFindPiece), ItemOf(MenuCommand::kFindPiece), 2);
    const std::vector<std::pair<int, int>> found = {{50, 3}, {5, 30}, {40, 30}};
    auto sorted = [](std::vector<std::pair<int, int>> v) {
        std::sort(v.begin(), v.end(),
                  [](auto a, auto b) { return std::pair(a.second, a.first) < std::pair(b.second, b.first); });
        return v;
    };
    EXPECT_EQ(marks(), sorted(found));

    SetBrush({long(to)}, 1, 1);
    NQP_ResponderQueue(act::PressTitled("Replace"));
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    ChooseAndDispatch(MenuOf(MenuCommand::kReplacePiece), ItemOf(MenuCommand::kReplacePiece), 2);
    EXPECT_EQ(DialogsSaying("Replace Piece changed 3 cells."), 1);
    EXPECT_TRUE(marks().empty()) << "the replaced cells are still marked";
    ChooseAndDispatch(MenuOf(MenuCommand::kUndo), ItemOf(MenuCommand::kUndo), 2);
    EXPECT_EQ(marks(), sorted(found)) << "undone";

    ChooseAndDispatch(kViewMenuID, MenuItemReading(kViewMenuID, "Overview"), 1);
    editor->changed = 0;
}

// With the overview closed, a layer hidden and a piece found wait for it to
// open: opened, it shows both, as a picture built whole shows them.
TEST_F(LargeLevel, TheOverviewOpenedLaterShowsWhatChangedWhileItWasClosed)
{
    ASSERT_FALSE(OverviewShown());
    const UInt16 piece = PieceOnLayer(editor->layer);
    ASSERT_NE(piece, 0);
    (*level)(50, 3, editor->layer) = piece;
    editor->Redraw();
    PassesUntilQuiet();
    const SInt8 hidden = SInt8(editor->layer == 0 ? 1 : 0);
    ChooseAndDispatch(kShownLayersMenuID, SInt16(1 + hidden), 2);
    ASSERT_TRUE((editor->hiddenLayers >> hidden) & 1);
    SetBrush({long(piece)}, 1, 1);
    NQP_ResponderClear();
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    ChooseAndDispatch(MenuOf(MenuCommand::kFindPiece), ItemOf(MenuCommand::kFindPiece), 2);
    PassesUntilQuiet();

    ChooseAndDispatch(kViewMenuID, MenuItemReading(kViewMenuID, "Overview"), 2);
    ASSERT_TRUE(OverviewShown());
    WindowRef ov = OverviewWindow();
    ASSERT_NE(ov, nullptr);
    EXPECT_EQ(WindowPixel(ov, 50, 3) & 0x7FFF, kOverviewFoundColour) << "the found piece is not marked";
    const std::vector<UInt16> shown = editor->overview.pixels;
    BuildOverview(*editor);
    EXPECT_EQ(editor->overview.pixels, shown)
        << "the picture is not the level's with layer " << int(hidden) << " hidden";
    ChooseAndDispatch(kViewMenuID, MenuItemReading(kViewMenuID, "Overview"), 1);
    editor->changed = 0;
}

// Find Next and Find Previous bring each placement into view in reading
// order, round the level's end.
TEST_F(LargeLevel, FindNextAndPreviousVisitEachPlacement)
{
    const UInt16 piece = PieceOnLayer(editor->layer);
    ASSERT_NE(piece, 0);
    const SInt16 l = editor->layer;
    for (SInt16 k = 0; k < level->NumLayers(); ++k)
        for (SInt32 cell = 0; cell < level->NumPieces(); ++cell)
            if (level->piece[UInt32(k)][UInt32(cell)] == piece) level->piece[UInt32(k)][UInt32(cell)] = 0;
    const std::pair<SInt16, SInt16> placed[] = {{50, 3}, {5, 30}, {40, 30}};
    for (const auto& [c, r] : placed)
        (*level)(c, r, l) = piece;
    SetBrush({long(piece)}, 1, 1);
    auto inView = [&](int i) {
        const auto [x, y] = Scroll();
        const int px = placed[i].first * 32, py = placed[i].second * 32;
        return px >= x && px + 32 <= x + editor->portRect.right && py >= y &&
               py + 32 <= y + editor->portRect.bottom;
    };
    NQP_ResponderClear();
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    ChooseAndDispatch(MenuOf(MenuCommand::kFindPiece), ItemOf(MenuCommand::kFindPiece), 2);
    EXPECT_EQ(DialogsSaying("placed 3 times"), 1);
    EXPECT_TRUE(inView(0)) << "Find Piece shows the first placement";
    struct Step
    {
        MenuCommand command;
        int shows;
    };
    const Step steps[] = {{MenuCommand::kFindNext, 1},
                          {MenuCommand::kFindNext, 2},
                          {MenuCommand::kFindNext, 0},
                          {MenuCommand::kFindPrevious, 2},
                          {MenuCommand::kFindPrevious, 1}};
    for (const Step& s : steps) {
        ChooseAndDispatch(MenuOf(s.command), ItemOf(s.command), 2);
        EXPECT_TRUE(inView(s.shows)) << MenuItemTitle(s.command) << " to placement " << s.shows;
        for (int other = 0; other < 3; ++other)
            if (other != s.shows) {
                EXPECT_FALSE(inView(other)) << "placement " << other << " is in view too";
            }
    }
    EXPECT_EQ(editor->changed, 0) << "finding changed the level";
}

// ---- the palette window ----------------------------------------------------------------------

class Palette : public Stamping
{
  protected:
    void SetUp() override
    {
        Stamping::SetUp();
        if (HasFatalFailure()) return;
        OpenPieceSetWindow();
        ASSERT_NE(psetWIND, nullptr);
        Passes(2);
        lastClick = 0xFFFFFFFF;
    }
    static QPoint Cell(int c, int r) { return QPoint(c * 24 + 6, r * 24 + 6); }
    // A press on `from`, a move to the cell halfway along the row, a move to
    // `to` and the release there, each step seen by the selection's loop.
    void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers mods = Qt::NoModifier,
              Qt::MouseButton button = Qt::LeftButton)
    {
        Move(psetWIND, from);
        Mouse(psetWIND, QEvent::MouseButtonPress, from, button, button, mods);
        const QPoint half = Cell((from.x() / 24 + to.x() / 24) / 2, from.y() / 24);
        NQP_TestScriptStep([=] { Move(psetWIND, half, button, mods); });
        NQP_TestScriptStep([=] { Move(psetWIND, to, button, mods); });
        NQP_TestScriptStep(
            [=] { Mouse(psetWIND, QEvent::MouseButtonRelease, to, button, Qt::NoButton, mods); });
        RunScript(3);
    }
};

TEST_F(Palette, ADragSelectsCellsWithItsHelpTag)
{
    editor->layer = Set()->Layer(0);
    Drag(Cell(1, 0), Cell(0, 2));
    EXPECT_EQ(editor->chosenRect.left, 0);
    EXPECT_EQ(editor->chosenRect.top, 0);
    EXPECT_EQ(editor->chosenRect.right, 48);
    EXPECT_EQ(editor->chosenRect.bottom, 72);
    EXPECT_EQ(editor->buffW, 2);
    EXPECT_EQ(editor->buffH, 3);
    EXPECT_STREQ(NQP_LastHelpTag(), "2 x 3");
    EXPECT_FALSE(NQP_HelpTagShown());
    for (bool contrast : {false, true}) {
        PREFS.highContrast = contrast ? 1 : 0;
        UpdateWindow(psetWIND, nullptr);
        PushPort();
        SetPort_Window(psetWIND);
        editor->DrawOutline();
        PopPort();
        SaveScreenshot(NQP_GetWindowPort(PlatformWindow(psetWIND))->pixMap,
                       LevelWindowEnvironment::BuildDir() +
                           (contrast ? "/palette-high-contrast.png" : "/palette-selection.png"));
    }
    PREFS.highContrast = 0;
}

TEST_F(Palette, ADragEndingOnAMarkerKeepsItsSizeTagUntilThePointerMovesOn)
{
    PieceSet* set = Set();
    const SInt32 columns = set->PiecesH();
    std::vector<SInt32> named;
    for (SInt32 i = 0; i < set->NumPieces() && named.size() < 2; ++i)
        if (i % columns > 0 && !PaletteCellName(set, i, true).empty()) named.push_back(i);
    ASSERT_EQ(named.size(), 2u) << "the set names at least two markers";
    const SInt32 marker = named[0], other = named[1];
    editor->layer = set->Layer(UInt16(marker - 1));
    Drag(Cell(marker % columns - 1, marker / columns), Cell(marker % columns, marker / columns));
    EXPECT_STREQ(NQP_LastHelpTag(), "2 x 1");
    Passes(3);
    EXPECT_FALSE(NQP_HelpTagShown()) << "the marker under the released pointer does not pop up its name";
    EXPECT_STREQ(NQP_LastHelpTag(), "2 x 1");
    Move(psetWIND, Cell(other % columns, other / columns));
    Passes(3);
    EXPECT_TRUE(NQP_HelpTagShown()) << "another marker shows its name once the button is up";
    EXPECT_EQ(NQP_LastHelpTag(), PaletteCellName(set, other, true));
}

TEST_F(Palette, ADragAcrossAThirtyColumnSetStopsAtTwentyColumns)
{
    // The set's 300 pieces laid out 30 x 10, over a picture of that size.
    ClosePieceSetWindow();
    PieceSet* set = Set();
    ASSERT_EQ(set->NumPieces(), 300);
    const SInt16 oldH = set->piecesH, oldV = set->piecesV;
    PixMapHandle oldMap = set->pmap;
    PixMapHandle wide = level->NewPixMap(30 * 32, 10 * 32, 1);
    ASSERT_NE(wide, nullptr);
    const auto use = [&](PixMapHandle map, SInt16 h, SInt16 v) {
        set->pmap = map;
        set->pmapBase = reinterpret_cast<UInt8*>(GetPixBaseAddr(map));
        set->pmapRow = SInt16(GetPixRowBytes(map) & 0x7FFF);
        set->piecesH = h;
        set->piecesV = v;
        set->SetPieceRects();
    };
    use(wide, 30, 10);
    OpenPieceSetWindow();
    ASSERT_NE(psetWIND, nullptr);
    EXPECT_EQ(GetPortRect(psetWIND).right, 30 * 24);
    Passes(2);
    editor->layer = set->Layer(0);
    Drag(Cell(0, 0), Cell(29, 1));
    EXPECT_EQ(editor->chosenRect.left, 0);
    EXPECT_EQ(editor->chosenRect.right, 20 * 24) << "the selection stops growing at 20 columns";
    EXPECT_EQ(editor->chosenRect.bottom, 2 * 24);
    EXPECT_EQ(editor->buffW, 20);
    EXPECT_EQ(editor->buffH, 2);
    EXPECT_STREQ(NQP_LastHelpTag(), "20 x 2");
    // Leftwards from the last column it keeps the 20 columns nearest the start.
    Drag(Cell(29, 0), Cell(0, 0));
    EXPECT_EQ(editor->chosenRect.left, 10 * 24);
    EXPECT_EQ(editor->chosenRect.right, 30 * 24);
    EXPECT_EQ(editor->buffW, 20);
    ClosePieceSetWindow();
    use(oldMap, oldH, oldV);
}

TEST_F(Palette, ASelectionOnAnotherLayerSwitchesToIt)
{
    const SInt8 first = Set()->Layer(0);
    editor->layer = SInt8(first == 0 ? 1 : 0);
    Drag(Cell(0, 0), Cell(0, 0));
    EXPECT_EQ(editor->layer, first);
}

TEST_F(Palette, AControlClickPopsUpTheMarkedLayers)
{
    // Control is Meta, or the right button, which arrives as a left press with Control.
    struct Case
    {
        Qt::KeyboardModifiers mods;
        Qt::MouseButton button;
    } cases[] = {{Qt::MetaModifier, Qt::LeftButton}, {Qt::NoModifier, Qt::RightButton}};
    MenuRef popup = GetMenuHandle(300);
    ASSERT_NE(popup, nullptr);
    // A custom set: the built-in ones take no new layers.
    editor->ChoosePieceSetName("Garden Bricks", 1);
    ASSERT_TRUE(EqualStr(Set()->name, "Garden Bricks"));
    Passes(2);
    const SInt8 first = Set()->Layer(1);
    for (const Case& c : cases) {
        editor->layer = first;
        lastClick = 0xFFFFFFFF; // a new selection, not a second click in it
        Drag(Cell(1, 0), Cell(1, 0));
        ASSERT_NE(editor->firstChosen, 0xFFFF);
        NQP_ResponderClear();
        NQPResponse dismiss;
        dismiss.kind = kNQPRespondMenuPopup;
        dismiss.item = 0;
        NQP_ResponderQueue(dismiss);
        if (c.mods) Key(psetWIND, QEvent::KeyPress, Qt::Key_Meta, c.mods);
        Drag(Cell(1, 0), Cell(1, 0), c.mods, c.button);
        if (c.mods) Key(psetWIND, QEvent::KeyRelease, Qt::Key_Meta);
        EXPECT_EQ(NQP_ResponderPending(), 0) << "the Layer pop-up came up";
        ASSERT_FALSE(NQP_ResponderRecords().empty());
        EXPECT_EQ(NQP_ResponderRecords().back().name, "Pop-up Menu");
        // Only the layer of the one selected piece is marked.
        for (SInt16 item = 1; item <= 8; ++item) {
            unsigned char mark = 0;
            GetItemMark(popup, item, &mark);
            EXPECT_EQ(mark, item == first + 1 ? 0xA5 : 0) << "item " << item;
        }
    }
}

TEST_F(Palette, ASecondClickInsideTheSelectionOpensShadowsOrAlpha)
{
    enum Opens { kNothing, kShadows, kAlpha };
    struct Case
    {
        Qt::KeyboardModifiers mods;
        UInt32 ticksLater; // since the first click
        Opens opens;
    } cases[] = {{Qt::NoModifier, 0, kShadows},
                 {Qt::AltModifier, 0, kAlpha},
                 {Qt::NoModifier, 20, kShadows},
                 {Qt::NoModifier, 60, kNothing}};
    for (const Case& c : cases) {
        // Piece 0 of the first set is global number 0, no piece: the editors need one.
        editor->layer = Set()->Layer(1);
        Drag(Cell(1, 0), Cell(1, 0));
        ASSERT_NE(lastClick, 0xFFFFFFFFu) << "the first click is remembered";
        // Whatever opens is closed with Escape.
        NQP_ResponderClear();
        NQPResponse escape;
        escape.kind = kNQPRespondKey;
        escape.key = 27;
        NQP_ResponderQueue(escape);
        if (c.mods) Key(psetWIND, QEvent::KeyPress, Qt::Key_Alt, c.mods);
        Move(psetWIND, Cell(1, 0));
        Mouse(psetWIND, QEvent::MouseButtonPress, Cell(1, 0), Qt::LeftButton, Qt::LeftButton, c.mods);
        // How long after the first click the second one comes is the case's,
        // not the machine's: the first click's time is moved back just before
        // the release that the editor measures.
        NQP_TestScriptStep([&] {
            lastClick = TickCount() - c.ticksLater;
            Mouse(psetWIND, QEvent::MouseButtonRelease, Cell(1, 0), Qt::LeftButton, Qt::NoButton, c.mods);
        });
        RunScript(2);
        if (c.mods) Key(psetWIND, QEvent::KeyRelease, Qt::Key_Alt);
        Passes(1);
        // The alpha editor on a set without an alpha image asks first.
        int shadows = 0, alpha = 0;
        for (const NQPDialogRecord& r : NQP_ResponderRecords()) {
            const auto ends = [&](const std::string& tail) {
                return r.title.size() >= tail.size() &&
                       r.title.compare(r.title.size() - tail.size(), tail.size(), tail) == 0;
            };
            if (ends(" Piece Shadows")) ++shadows;
            if (ends(" Piece Alpha") || DialogsSaying("does not have an alpha image") > 0) ++alpha;
        }
        EXPECT_EQ(shadows, c.opens == kShadows ? 1 : 0) << c.ticksLater << " ticks later";
        EXPECT_EQ(alpha, c.opens == kAlpha ? 1 : 0) << c.ticksLater << " ticks later";
        NQP_ResponderClear();
        lastClick = 0xFFFFFFFF;
    }
}

// The palette floats over the level window: a click on a cell that lies over
// the level picks that cell, after whatever brought the level window forward.
TEST_F(Palette, AClickOnThePaletteOverTheLevelWindowPicksThere)
{
    enum Forward { kStamp, kShadowsEditor };
    struct Case
    {
        Forward forward;
        const char* name;
    } cases[] = {{kStamp, "a stamp in the level window"}, {kShadowsEditor, "the Shadows editor closing"}};
    // The palette's cells (1, 0) and (2, 1) lie inside the level's content.
    const NQPRect level = NQP_GetWindowContentBounds(PlatformWindow(w));
    NQP_MoveWindow(PlatformWindow(psetWIND), SInt16(level.left + 40), SInt16(level.top + 40));
    Passes(2);
    for (const Case& c : cases) {
        editor->layer = Set()->Layer(1);
        Drag(Cell(1, 0), Cell(1, 0));
        ASSERT_EQ(editor->chosenRect.left, 24) << c.name;
        lastClick = 0xFFFFFFFF;
        if (c.forward == kStamp) {
            Move(w, CellPoint(18, 0));
            Mouse(w, QEvent::MouseButtonPress, CellPoint(18, 0), Qt::LeftButton, Qt::LeftButton);
            NQP_TestScriptStep([&] {
                Mouse(w, QEvent::MouseButtonRelease, CellPoint(18, 0), Qt::LeftButton, Qt::NoButton);
            });
            RunScript(3);
            EXPECT_NE(editor->changed, 0) << "the click stamped";
        } else {
            NQP_ResponderQueue(act::Key(27));
            NQP_ChooseMenuItem(202, 5); // Piece Tools > Edit Shadows
            Passes(3);
            EXPECT_EQ(NQP_ResponderPending(), 0) << "the Shadows editor opened";
        }
        EXPECT_EQ(NQP_ActiveWindow(), PlatformWindow(w)) << c.name;
        NQP_ResponderClear();
        editor->layer = Set()->Layer(1);
        Drag(Cell(2, 1), Cell(2, 1));
        EXPECT_EQ(editor->chosenRect.left, 48) << c.name;
        EXPECT_EQ(editor->chosenRect.top, 24) << c.name;
        EXPECT_NE(lastClick, 0xFFFFFFFFu) << c.name << ": the palette took the click";
        lastClick = 0xFFFFFFFF;
    }
}

TEST_F(Palette, TheOverlaysLeaveUnknownCellsAsDrawn)
{
    PieceSet* set = Set();
    const UInt16 g0 = set->GlobalPiece(0), g1 = set->GlobalPiece(1);
    level->propTable[g0] = 12;
    level->maskTable[g1] = 300;
    UpdateWindow(psetWIND, nullptr);
    const UInt16 cell0 = WindowPixel(psetWIND, 12, 12), cell1 = WindowPixel(psetWIND, 36, 12);
    struct Case
    {
        int key;
        const char* shot;
        int h;
        UInt16 expected;
    } cases[] = {{Qt::Key_Slash, "/palette-properties-overlay.png", 12, cell0},
                 {Qt::Key_Asterisk, "/palette-masks-overlay.png", 36, cell1}};
    for (const Case& c : cases) {
        UpdateWindow(psetWIND, nullptr);
        Move(psetWIND, Cell(2, 1));
        Passes(2);
        Key(psetWIND, QEvent::KeyPress, c.key, Qt::KeypadModifier);
        UInt16 seen = 0;
        // Looked at while the overlay waits for the key to come up.
        NQP_TestScriptStep([&] {
            seen = WindowPixel(psetWIND, c.h, 12);
            SaveScreenshot(NQP_GetWindowPort(PlatformWindow(psetWIND))->pixMap,
                           LevelWindowEnvironment::BuildDir() + c.shot);
            Key(psetWIND, QEvent::KeyRelease, c.key, Qt::KeypadModifier);
        });
        RunScript(1);
        EXPECT_EQ(seen, c.expected) << c.shot;
    }
    // The level's mask overlay.
    Move(w, CellPoint(3, 3));
    Passes(2);
    Key(w, QEvent::KeyPress, Qt::Key_Asterisk, Qt::KeypadModifier);
    NQP_TestScriptStep([&] {
        SaveScreenshot(NQP_GetWindowPort(PlatformWindow(w))->pixMap,
                       LevelWindowEnvironment::BuildDir() + "/level-masks-overlay.png");
        Key(w, QEvent::KeyRelease, Qt::Key_Asterisk, Qt::KeypadModifier);
    });
    RunScript(1);
}

} // namespace

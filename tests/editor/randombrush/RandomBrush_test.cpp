// The random brush through the program's input: pieces taken into the
// choice with Ctrl+click in the pieces palette (a piece added twice weighs
// twice) or with Ctrl+Return in the palette's keyboard mode; strokes, Space in
// keyboard mode and Box Fill then put one of them in each cell, in
// proportion to the weights; Edit > Undo names the stroke "Stamp (random)".
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "EventHandler.h"
#include "MenuTable.h"
#include "RandomBrush.h"
#include "RandomBrushPick.h"
#include "ResponderActions.h"
#include "editor/LevelWindowKit.h"

namespace {
using namespace editortest;
namespace fs = std::filesystem;
using C = MenuCommand;

std::string ItemText(C command)
{
    Str255 t;
    GetMenuItemText(GetMenuHandle(kEditMenuID), ItemOf(command), t);
    return std::string(reinterpret_cast<const char*>(t + 1), t[0]);
}

// On a level of `width` x `height` cells made from Garden Path, its pieces
// palette open; the draws seeded so that each run draws the same.
class RandomBrushes : public ::testing::Test
{
  protected:
    static constexpr const char* kLevel = "Random Field";

    void Open(SInt16 width, SInt16 height)
    {
        NQP_ResponderClear();
        NQP_TestScriptClear();
        NQP_TestSetApplicationActive(true);
        ASSERT_TRUE(WriteGardenPathCopy(kLevel, width, height));
        w = OpenLevelWindow(kLevel);
        ASSERT_NE(w, nullptr);
        editor = &RecordOfWindow(w)->windEditor;
        level = editor->level;
        OpenPieceSetWindow();
        ASSERT_NE(psetWIND, nullptr);
        Passes(2);
        lastClick = 0xFFFFFFFF;
        SeedRandomBrushes(20261216);
        // Three placeable pieces of one layer of the current set, at its cells.
        PieceSet* set = level->pset[UInt32(editor->curPset)];
        for (SInt8 l = 0; l < level->NumLayers() && chosen.size() < 3; ++l) {
            chosen.clear();
            for (SInt32 k = 0; k < set->NumPieces() && chosen.size() < 3; ++k)
                if (set->Layer(UInt16(k)) == l && level->propTable[set->GlobalPiece(UInt16(k))] != 0)
                    chosen.push_back(k);
            chosenLayer = l;
        }
        ASSERT_EQ(chosen.size(), 3u) << "the current set has three pieces of one layer";
        for (SInt32 k : chosen)
            pieces.push_back(set->GlobalPiece(UInt16(k)));
    }
    void TearDown() override
    {
        NQP_TestScriptClear();
        CloseAllLevelWindows();
        std::error_code ignored;
        fs::remove(LevelPath(kLevel), ignored);
    }

    void Choose(SInt16 menu, C command) { ChooseAndDispatch(menu, ItemOf(command), 2); }

    // The palette's cell of a piece of the current set, as a point of the palette window.
    QPoint PaletteCell(SInt32 k) const
    {
        const SInt32 columns = level->pset[UInt32(editor->curPset)]->PiecesH();
        return QPoint(int(k % columns) * smallEditSIZE + 6, int(k / columns) * smallEditSIZE + 6);
    }

    // A click on the palette's piece with the modifiers held.
    void ClickPalette(SInt32 k, Qt::KeyboardModifiers mods)
    {
        const QPoint at = PaletteCell(k);
        if (mods & Qt::ControlModifier) ContentKey(psetWIND, QEvent::KeyPress, Qt::Key_Control, mods);
        ContentMouse(psetWIND, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton, mods);
        Passes(1);
        ContentMouse(psetWIND, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, mods);
        ContentMouse(psetWIND, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, mods);
        // Taken before the modifier is let go, however many updates the last click queued ahead of it.
        PassesUntilQuiet();
        if (mods & Qt::ControlModifier)
            ContentKey(psetWIND, QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
        Passes(1);
    }

    // A stroke with the mouse in the level window from one window point to
    // another, the moves scripted to come once the stroke looks at the mouse.
    void Stroke(QPoint from, QPoint to)
    {
        ContentMouse(w, QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
        Passes(2);
        ContentMouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        // A move a cell at a time at 1:1: the stroke stamps the cells it is seen in.
        const int steps =
            std::max(1, std::max(std::abs(to.x() - from.x()), std::abs(to.y() - from.y())) / 32);
        for (int i = 1; i <= steps; ++i) {
            const QPoint p = from + (to - from) * i / steps;
            NQP_TestScriptStep(
                [=, this] { ContentMouse(w, QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton); });
        }
        NQP_TestScriptStep(
            [=, this] { ContentMouse(w, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton); });
        for (int i = 0; i < 400 && NQP_TestScriptPending() > 0; ++i)
            Passes(1);
        EXPECT_EQ(NQP_TestScriptPending(), 0) << "the program never looked at the mouse";
        NQP_TestScriptClear();
        Passes(4);
    }

    // How many cells of the chosen layer hold each piece, over the level.
    std::map<UInt16, int> Counts() const
    {
        std::map<UInt16, int> counts;
        for (SInt32 cell = 0; cell < SInt32(level->sizeX) * level->sizeY; ++cell)
            ++counts[level->GetPiece(chosenLayer, cell)];
        return counts;
    }

    // Passes until `done` holds, false after a minute: the palette blinks in its own time.
    static bool PassesUntil(const std::function<bool()>& done)
    {
        const long long until = SteadyMs() + 60000;
        while (!done()) {
            if (SteadyMs() > until) return false;
            Passes(1);
        }
        return true;
    }

    WindowRef w = nullptr;
    LevelEditor* editor = nullptr;
    Level* level = nullptr;
    std::vector<SInt32> chosen;
    std::vector<UInt16> pieces;
    SInt8 chosenLayer = -1;
};

// Weights 1, 2 and 1 (the second piece Ctrl+clicked twice), then 1, 1 and 2
// (the last one twice), and a Box Fill of 125 x 80 cells at 1/8: each of the
// 10,000 cells takes a piece of the choice, in proportion to its weight within
// 2.5 % of the cells.
TEST_F(RandomBrushes, TenThousandStampsTakeTheChoicesPiecesByWeight)
{
    struct Case
    {
        const char* what;
        std::vector<int> clicks; // which of the three pieces, in click order
        std::array<int, 3> cells;
    };
    const Case cases[] = {
        {"the middle piece twice", {0, 1, 1, 2}, {2500, 5000, 2500}},
        {"the last piece twice", {0, 1, 2, 2}, {2500, 2500, 5000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CloseAllLevelWindows();
        chosen.clear();
        pieces.clear();
        Open(125, 80);
        if (HasFatalFailure()) return;
        for (int i : c.clicks)
            ClickPalette(chosen[size_t(i)], Qt::ControlModifier);
        ASSERT_EQ(editor->layer, chosenLayer);
        ASSERT_EQ(editor->buffW, 1);
        ASSERT_EQ(editor->buffH, 1);
        // Cleared of the level's own pieces on that layer first.
        for (SInt32 cell = 0; cell < SInt32(level->sizeX) * level->sizeY; ++cell)
            level->SetPiece(chosenLayer, cell, 0);
        while (editor->viewDivisor < 8)
            Choose(kViewMenuID, C::kZoomOut);
        ASSERT_EQ(editor->viewDivisor, 8);
        Choose(kLayerMenuID, C::kBoxFill);
        Stroke(QPoint(1, 1), QPoint(125 * 4 - 2, 80 * 4 - 2));
        Choose(kLayerMenuID, C::kBoxFill);
        const std::map<UInt16, int> counts = Counts();
        ASSERT_EQ(counts.size(), 3u) << "a cell holds a piece outside the choice, or none";
        for (size_t i = 0; i < 3; ++i) {
            ASSERT_EQ(counts.count(pieces[i]), 1u) << "piece " << pieces[i] << " was never drawn";
            EXPECT_NEAR(counts.at(pieces[i]), c.cells[i], 250) << "piece " << pieces[i];
        }
        EXPECT_EQ(ItemText(C::kUndo), "Undo Fill");
    }
}

// A stroke across a row at 1:1 puts a piece of the choice in each cell it
// crosses, not all the same; Edit > Undo names it and takes it back whole.
// A plain click in the palette ends the choice: the next stroke stamps that
// piece alone, as "Stamp".
TEST_F(RandomBrushes, AStrokeIsOneRandomStepAndAPlainClickEndsTheChoice)
{
    Open(20, 14);
    if (HasFatalFailure()) return;
    for (SInt32 k : chosen)
        ClickPalette(k, Qt::ControlModifier);
    ASSERT_EQ(editor->randomBrush.pieces, pieces);
    const std::vector<UInt16> before(&level->piece[UInt32(chosenLayer)][0],
                                     &level->piece[UInt32(chosenLayer)][0] + 20 * 14);
    Stroke(QPoint(10, 5 * 32 + 10), QPoint(19 * 32 + 10, 5 * 32 + 10));
    std::map<UInt16, int> inRow;
    for (SInt16 column = 0; column < 20; ++column)
        ++inRow[(*level)(column, 5, chosenLayer)];
    EXPECT_EQ(inRow.size(), 3u) << "the row holds the three pieces of the choice and nothing else";
    for (UInt16 p : pieces)
        EXPECT_GT(inRow[p], 0) << "piece " << p;
    EXPECT_EQ(ItemText(C::kUndo), "Undo Stamp (random)");
    Choose(kEditMenuID, C::kUndo);
    const std::vector<UInt16> after(&level->piece[UInt32(chosenLayer)][0],
                                    &level->piece[UInt32(chosenLayer)][0] + 20 * 14);
    EXPECT_TRUE(after == before) << "the undo put the layer back";

    ClickPalette(chosen[1], Qt::NoModifier);
    Stroke(QPoint(10, 7 * 32 + 10), QPoint(19 * 32 + 10, 7 * 32 + 10));
    for (SInt16 column = 0; column < 20; ++column)
        EXPECT_EQ((*level)(column, 7, chosenLayer), pieces[1]) << "column " << column;
    EXPECT_EQ(ItemText(C::kUndo), "Undo Stamp");
}

// By keys alone: F6, the arrows and Ctrl+Return in the palette add pieces
// to the choice (the view's words then tell the choice), F6 goes back, K and
// Space stamp at the cell cursor.
TEST_F(RandomBrushes, ByKeysAlone)
{
    Open(20, 14);
    if (HasFatalFailure()) return;
    PieceSet* set = level->pset[UInt32(editor->curPset)];
    const SInt32 columns = set->PiecesH();
    TapKey(w, Qt::Key_F6);
    ASSERT_NE(psetWIND, nullptr);
    for (SInt32 k : chosen) {
        while (editor->paletteRow < k / columns)
            TapKey(psetWIND, Qt::Key_Down);
        while (editor->paletteRow > k / columns)
            TapKey(psetWIND, Qt::Key_Up);
        while (editor->paletteColumn < k % columns)
            TapKey(psetWIND, Qt::Key_Right);
        while (editor->paletteColumn > k % columns)
            TapKey(psetWIND, Qt::Key_Left);
        ASSERT_EQ(editor->paletteRow * columns + editor->paletteColumn, k);
        TapKey(psetWIND, Qt::Key_Return, Qt::ControlModifier);
    }
    EXPECT_EQ(editor->randomBrush.pieces, pieces);
    TapKey(psetWIND, Qt::Key_F6);
    TapKey(w, Qt::Key_K);
    ASSERT_TRUE(editor->keyboardMode);
    Passes(2);
    // What Space will do is said: the tool stamps at random, from the choice
    // (Garden Path's first three pieces of Basic Stamps' Stamps layer, which
    // the set names alike).
    const std::string told = ViewTold(w);
    EXPECT_NE(told.find("; tool: Stamp (random); "), std::string::npos) << told;
    EXPECT_NE(told.find("; brush: a random choice of 3 pieces: Trap Release, Stamps, or Trap Release, "
                        "Stamps, or Trap Release, Stamps; "),
              std::string::npos)
        << told;
    std::map<UInt16, int> stamped;
    for (int column = 0; column < 12; ++column) {
        TapKey(w, Qt::Key_Space);
        Passes(2);
        ++stamped[(*level)(SInt16(editor->cursorColumn), SInt16(editor->cursorRow), chosenLayer)];
        EXPECT_EQ(ItemText(C::kUndo), "Undo Stamp (random)");
        TapKey(w, Qt::Key_Right);
    }
    for (const auto& [piece, count] : stamped)
        EXPECT_NE(std::find(pieces.begin(), pieces.end(), piece), pieces.end()) << "piece " << piece;
    EXPECT_GE(stamped.size(), 2u) << "twelve cells took more than one piece of the choice";
}

// A Note marker in the choice, taken last (the brush shows it), with a Trap
// Release: the note's text is asked where a stamp put the Note, and only
// there; a Trap Release stamped is given no note.
TEST_F(RandomBrushes, ANotesTextIsAskedOnlyWhereTheDrawPutTheNote)
{
    Open(20, 14);
    if (HasFatalFailure()) return;
    PieceSet* set = level->pset[UInt32(editor->curPset)];
    SInt32 note = -1;
    for (SInt32 k = 0; k < set->NumPieces() && note < 0; ++k)
        if (set->GlobalPiece(UInt16(k)) == 8) note = k;
    ASSERT_GE(note, 0) << "the current set holds the Note marker";
    ASSERT_EQ(chosenLayer, 8);
    ASSERT_NE(pieces[0], 8);
    ClickPalette(chosen[0], Qt::ControlModifier);
    ClickPalette(note, Qt::ControlModifier);
    PassesUntilQuiet();
    ASSERT_EQ(editor->randomBrush.pieces, (std::vector<UInt16>{pieces[0], 8}));
    TapKey(w, Qt::Key_K);
    ASSERT_TRUE(editor->keyboardMode);
    std::map<UInt16, int> stamped;
    for (int column = 0; column < 16; ++column) {
        SCOPED_TRACE("column " + std::to_string(editor->cursorColumn));
        NQP_ResponderClear(); // the answers of a note not asked for
        NQP_ResponderQueue(act::SetText(FourCC("text"), "by the gate"));
        NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
        TapKey(w, Qt::Key_Space);
        Passes(2);
        const SInt32 cell = editor->cursorRow * level->sizeX + editor->cursorColumn;
        const UInt16 piece = (*level)(SInt16(editor->cursorColumn), SInt16(editor->cursorRow), 8);
        ++stamped[piece];
        const bool hasParams = UInt32(cell) < editor->hasParams.Size() && editor->hasParams[UInt32(cell)];
        if (piece == 8) {
            EXPECT_EQ(NQP_ResponderPending(), 0) << "the Note's text was not asked";
            EXPECT_TRUE(hasParams) << "the Note holds no text";
        } else {
            EXPECT_EQ(piece, pieces[0]);
            EXPECT_EQ(NQP_ResponderPending(), 2) << "a note's text was asked for a Trap Release";
            EXPECT_FALSE(hasParams) << "the Trap Release was given a note";
        }
        TapKey(w, Qt::Key_Right);
    }
    NQP_ResponderClear(); // the last answers, when the last stamp was no Note
    EXPECT_EQ(stamped.size(), 2u) << "sixteen cells took both pieces of the choice";
}

// Each piece of the choice is framed in the palette as a piece taken alone
// is, the frames blinking together; a plain click ends the choice and its
// frames with it.
TEST_F(RandomBrushes, ThePaletteFramesEachPieceOfTheChoice)
{
    Open(20, 14);
    if (HasFatalFailure()) return;
    PieceSet* set = level->pset[UInt32(editor->curPset)];
    for (SInt32 k : chosen)
        ClickPalette(k, Qt::ControlModifier);
    ASSERT_EQ(editor->randomBrush.pieces, pieces);
    // A piece of the layer outside the choice.
    SInt32 other = -1;
    for (SInt32 k = chosen.back() + 1; k < set->NumPieces() && other < 0; ++k)
        if (set->Layer(UInt16(k)) == chosenLayer && level->propTable[set->GlobalPiece(UInt16(k))] != 0)
            other = k;
    ASSERT_GE(other, 0) << "the layer has a fourth piece";
    // The middles of a palette cell's four sides, where its frame runs.
    auto sides = [&](SInt32 k) {
        const int size = smallEditSIZE, left = int(k % set->PiecesH()) * size,
                  top = int(k / set->PiecesH()) * size;
        const int at[4][2] = {{left + size / 2, top},
                              {left + size / 2, top + size - 1},
                              {left, top + size / 2},
                              {left + size - 1, top + size / 2}};
        std::array<UInt16, 4> shown{};
        for (int i = 0; i < 4; ++i)
            shown[size_t(i)] = WindowPixel(psetWIND, at[i][0], at[i][1]) & 0x7FFF;
        return shown;
    };
    // The palette drawn as it is under no frame.
    UpdateWindow(psetWIND, nullptr);
    std::map<SInt32, std::array<UInt16, 4>> clean;
    for (SInt32 k : {chosen[0], chosen[1], chosen[2], other})
        clean[k] = sides(k);
    auto framed = [&](SInt32 k) {
        const std::array<UInt16, 4> now = sides(k);
        for (size_t i = 0; i < 4; ++i)
            if (now[i] == clean[k][i]) return false;
        return true;
    };
    auto unframed = [&](SInt32 k) { return sides(k) == clean[k]; };

    ASSERT_TRUE(PassesUntil([&] { return framed(chosen[2]); })) << "the piece added last is never framed";
    for (SInt32 k : chosen)
        EXPECT_TRUE(framed(k)) << "piece " << k << " of the choice is not framed with the last";
    EXPECT_TRUE(unframed(other)) << "a piece outside the choice is framed";
    ASSERT_TRUE(PassesUntil([&] { return unframed(chosen[2]); }))
        << "the last piece's frame never blinks off";
    for (SInt32 k : chosen)
        EXPECT_TRUE(unframed(k)) << "piece " << k
                                 << " of the choice stays framed as the last's frame blinks off";

    ClickPalette(other, Qt::NoModifier);
    ASSERT_TRUE(editor->randomBrush.Empty());
    ASSERT_TRUE(PassesUntil([&] { return framed(other); })) << "the piece clicked is never framed";
    for (SInt32 k : chosen)
        EXPECT_TRUE(unframed(k)) << "piece " << k << " is framed after the choice ended";
}

} // namespace

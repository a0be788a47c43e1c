// The Terrain tool as a designer uses it: G chooses it, strokes dragged with
// the X server's mouse paint and erase a terrain of the current set, Box Fill
// fills with it, keyboard mode's Space paints at the cursor; the pieces are
// checked cell by cell against tables of neighbourhoods, and on disk.
#include "FieldKit.h"

#include <QAbstractButton>
#include <QImage>
#include <QWidget>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "LevelFill.h"
#include "LevelKeyboard.h"
#include "LevelTerrain.h"
#include "LevelTools.h"
#include "LevelView.h"
#include "NQP_Alert.h"
#include "NQP_Testing.h"
#include "NQ_Terrains.h"
#include "NQ_InterfaceBuilder.h"
#include "PieceSetsLayout.h"
#include "MenuTable.h"
#include "ResponderActions.h"

namespace editortest {
namespace {

// The tables below stand at this cell of the field, 9 x 7 cells each.
// The marked pieces begin at the set's second: its first may be numbered 0, which no cell can hold.
constexpr UInt16 kFirstMarked = 1;
constexpr SInt32 kTableLeft = 20, kTableTop = 12, kTableW = 9, kTableH = 7;

// What the Terrains window's words said, read while it was open.
std::string terrainsWORDS;

// An action on the Terrains window's control of that command.
NQPResponse TerrainsAction(NQPResponseKind kind, const char (&command)[5], int row = 0, const char* text = "")
{
    NQPResponse r;
    r.kind = kind;
    r.command = FourCC(command);
    r.id = row;
    r.text = text;
    return r;
}

class Terrain : public Field
{
  protected:
    void TearDown() override
    {
        terrainTOOL = false;
        fillMODE = FillMode::kNone;
        std::error_code ignored;
        if (!marksFile.empty()) std::filesystem::remove(marksFile, ignored);
        ForgetTerrains();
        Field::TearDown();
    }

    // The field open at 1/4 (once), its current set's first pieces marked as
    // a 16-piece corner set or a 47-piece blob set of the terrain "moss".
    void OpenMarked(bool blob)
    {
        if (!levelEDIT) {
            ASSERT_NO_FATAL_FAILURE(OpenZoomedOut(&pieces));
        }
        Mark(blob);
    }

    void Mark(bool blob)
    {
        set = CurrentSetOf(*levelEDIT);
        ASSERT_NE(set, nullptr);
        ASSERT_GE(set->NumPieces(), 47 + kFirstMarked);
        // A piece in the brush: the Terrain tool paints (with the eraser it erases).
        Brush({long(pieces[0])}, 1);
        TerrainSet marks;
        marks.terrains.push_back({"moss", 40, 160, 60});
        if (blob)
            MarkBlobLayout(&marks, kFirstMarked, 1);
        else
            MarkCornerLayout(&marks, kFirstMarked, 1);
        const std::string folder = SetFolderOf(*levelEDIT, set);
        ASSERT_EQ(SaveTerrains(folder, Text(set->name), marks), 0);
        marksFile = folder + "/" + TerrainsFileName(Text(set->name));
        ForgetTerrains();
    }

    // OpenMarked at 1/2, the Terrain tool chosen by its key.
    void OpenMarkedAtHalfWithTheTool(bool blob)
    {
        ASSERT_NO_FATAL_FAILURE(OpenMarked(blob));
        for (int i = 0; i < 4 && levelEDIT->viewDivisor > 2; ++i)
            ASSERT_TRUE(Key("ctrl+equal", Qt::Key_Control));
        ASSERT_EQ(levelEDIT->viewDivisor, 2);
        if (!terrainTOOL) {
            ASSERT_TRUE(Key("g", Qt::Key_G));
        }
        ASSERT_TRUE(terrainTOOL) << "G did not choose the Terrain tool";
    }

    // The field open at 1/4 with its current set's marks file, which is not there yet.
    void OpenUnmarked()
    {
        ASSERT_NO_FATAL_FAILURE(OpenZoomedOut(&pieces));
        set = CurrentSetOf(*levelEDIT);
        ASSERT_NE(set, nullptr);
        marksFile = SetFolderOf(*levelEDIT, set) + "/" + TerrainsFileName(Text(set->name));
        ASSERT_FALSE(std::filesystem::exists(marksFile));
    }

    // The whole layer as a table at (kTableLeft, kTableTop) expects it: each entry a
    // piece of the set by its place, -1 empty; every other cell empty.
    std::vector<UInt16> Expected(const std::vector<int>& table)
    {
        std::vector<UInt16> cells(size_t(kFieldWidth * kFieldHeight), 0);
        for (SInt32 r = 0; r < kTableH; ++r)
            for (SInt32 c = 0; c < kTableW; ++c) {
                const int local = table[size_t(r * kTableW + c)];
                if (local >= 0)
                    cells[size_t((kTableTop + r) * kFieldWidth + kTableLeft + c)] =
                        set->GlobalPiece(UInt16(local + kFirstMarked));
            }
        return cells;
    }

    ::testing::AssertionResult Stroke(SInt32 c0, SInt32 r0, SInt32 c1, SInt32 r1)
    {
        return Drag(kTableLeft + c0, kTableTop + r0, kTableLeft + c1, kTableTop + r1);
    }

    // The cells where two layers differ, "column,row: got / wanted" each.
    static std::string Differences(const std::vector<UInt16>& got, const std::vector<UInt16>& want)
    {
        std::string out;
        for (size_t i = 0; i < std::min(got.size(), want.size()); ++i)
            if (got[i] != want[i])
                out += " " + std::to_string(i % kFieldWidth) + "," + std::to_string(i / kFieldWidth) + ": " +
                       std::to_string(got[i]) + " / " + std::to_string(want[i]) + ";";
        return out;
    }

    // What the status strip reads, where a reader hears it.
    std::string Strip() const
    {
        QAccessibleInterface* bar = LevelStatusBar(levelEDIT->window);
        return bar ? bar->text(QAccessible::Name).toStdString() : std::string("(no status bar)");
    }

    // Each cell of the table's place judged spot by spot against the cells
    // painted (rects of the table, from c0, r0 to c1, r1 inclusive), from
    // the set's marks file rather than the pieces' numbers: in a blob set a
    // painted cell's edge is the terrain where the cell beside is painted, a
    // corner only where both its edges and the cell between them are; in a
    // corner set a corner is the terrain where any of the four cells meeting
    // there is. A cell asked for nothing is empty. And no cell is said to
    // match no piece.
    ::testing::AssertionResult CornerByCorner(const std::vector<std::array<SInt32, 4>>& painted, bool blob)
    {
        TerrainSet marks;
        std::string fault;
        if (LoadTerrains(SetFolderOf(*levelEDIT, set), Text(set->name), &marks, &fault) != 0)
            return ::testing::AssertionFailure() << "the marks file cannot be read: " << fault;
        auto on = [&](SInt32 c, SInt32 r) {
            for (const auto& [c0, r0, c1, r1] : painted)
                if (c >= c0 && c <= c1 && r >= r0 && r <= r1) return true;
            return false;
        };
        // The corner point at the top-left of cell (c, r).
        auto point = [&](SInt32 c, SInt32 r) {
            return on(c - 1, r - 1) || on(c, r - 1) || on(c - 1, r) || on(c, r);
        };
        std::string wrong;
        for (SInt32 r = 0; r < kTableH; ++r)
            for (SInt32 c = 0; c < kTableW; ++c) {
                TerrainSpots asked;
                asked.fill(kTerrainAny);
                bool any = false;
                auto ask = [&](TerrainSpot s, bool terrain) {
                    asked[s] = terrain ? 1 : kTerrainEmpty;
                    any = any || terrain;
                };
                if (blob) {
                    if (on(c, r)) {
                        ask(kSpotMiddle, true);
                        ask(kSpotTop, on(c, r - 1));
                        ask(kSpotRight, on(c + 1, r));
                        ask(kSpotBottom, on(c, r + 1));
                        ask(kSpotLeft, on(c - 1, r));
                        ask(kSpotTopLeft, on(c - 1, r) && on(c, r - 1) && on(c - 1, r - 1));
                        ask(kSpotTopRight, on(c + 1, r) && on(c, r - 1) && on(c + 1, r - 1));
                        ask(kSpotBottomRight, on(c + 1, r) && on(c, r + 1) && on(c + 1, r + 1));
                        ask(kSpotBottomLeft, on(c - 1, r) && on(c, r + 1) && on(c - 1, r + 1));
                    }
                } else {
                    ask(kSpotTopLeft, point(c, r));
                    ask(kSpotTopRight, point(c + 1, r));
                    ask(kSpotBottomRight, point(c + 1, r + 1));
                    ask(kSpotBottomLeft, point(c, r + 1));
                }
                const UInt16 held =
                    (*levelEDIT->level)(SInt16(kTableLeft + c), SInt16(kTableTop + r), levelEDIT->layer);
                const std::string cell =
                    " cell " + std::to_string(c) + "," + std::to_string(r) + " of the table";
                if (!any) {
                    if (held != 0)
                        wrong += cell + " holds piece " + std::to_string(held) + " where nothing is painted;";
                    continue;
                }
                const auto m = held == 0 ? marks.marks.end() : marks.marks.find(set->LocalPiece(held));
                if (m == marks.marks.end()) {
                    wrong += cell + " holds no marked piece of the set (" + std::to_string(held) + ");";
                    continue;
                }
                for (int s = 0; s < kTerrainSpots; ++s)
                    if (asked[size_t(s)] != kTerrainAny && m->second.at[size_t(s)] != asked[size_t(s)])
                        wrong += cell + ": its piece's " + kTerrainSpotNames[s] + " is " +
                                 (m->second.at[size_t(s)] == 1 ? "moss" : "not moss") + ";";
            }
        if (Strip().rfind("No piece of the set matches", 0) == 0) wrong += " the strip reads: " + Strip();
        if (!wrong.empty()) return ::testing::AssertionFailure() << wrong;
        return ::testing::AssertionSuccess();
    }

    PieceSet* set = nullptr;
    std::vector<UInt16> pieces;
    std::string marksFile;
    const std::vector<UInt16> empty = std::vector<UInt16>(size_t(kFieldWidth * kFieldHeight), 0);
};

// A row of four, then two cells below its left end, in a blob set and in a corner set.
const std::vector<int> kBlobRow = {
    -1, -1, -1, -1, -1, -1, -1, -1, -1, //
    -1, -1, -1, -1, -1, -1, -1, -1, -1, //
    -1, -1, -1, -1, -1, -1, -1, -1, -1, //
    -1, -1, 2,  10, 10, 8,  -1, -1, -1, //
    -1, -1, -1, -1, -1, -1, -1, -1, -1, //
    -1, -1, -1, -1, -1, -1, -1, -1, -1, //
    -1, -1, -1, -1, -1, -1, -1, -1, -1, //
};
const std::vector<int> kBlobBoth = {
    -1, -1, -1, -1, -1, -1, -1, -1, -1, //
    -1, -1, -1, -1, -1, -1, -1, -1, -1, //
    -1, -1, -1, -1, -1, -1, -1, -1, -1, //
    -1, -1, 26, 36, 10, 8,  -1, -1, -1, //
    -1, -1, 20, 16, -1, -1, -1, -1, -1, //
    -1, -1, -1, -1, -1, -1, -1, -1, -1, //
    -1, -1, -1, -1, -1, -1, -1, -1, -1, //
};
const std::vector<int> kCornerRow = {
    -1, -1, -1, -1, -1, -1, -1, -1, -1, //
    -1, -1, -1, -1, -1, -1, -1, -1, -1, //
    -1, 4,  12, 12, 12, 12, 8,  -1, -1, //
    -1, 6,  15, 15, 15, 15, 9,  -1, -1, //
    -1, 2,  3,  3,  3,  3,  1,  -1, -1, //
    -1, -1, -1, -1, -1, -1, -1, -1, -1, //
    -1, -1, -1, -1, -1, -1, -1, -1, -1, //
};
const std::vector<int> kCornerBoth = {
    -1, -1, -1, -1, -1, -1, -1, -1, -1, //
    -1, -1, -1, -1, -1, -1, -1, -1, -1, //
    -1, 4,  12, 12, 12, 12, 8,  -1, -1, //
    -1, 6,  15, 15, 15, 15, 9,  -1, -1, //
    -1, 6,  15, 15, 11, 3,  1,  -1, -1, //
    -1, 2,  3,  3,  1,  -1, -1, -1, -1, //
    -1, -1, -1, -1, -1, -1, -1, -1, -1, //
};
// A plus: a row of three and a column of three crossing at (4, 3). Each arm
// has the centre on one side and a cell beside the centre at a corner, with
// no cell between them: every corner of a blob piece, lacking either edge.
const std::vector<int> kBlobPlus = {
    -1, -1, -1, -1, -1, -1, -1, -1, -1, //
    -1, -1, -1, -1, -1, -1, -1, -1, -1, //
    -1, -1, -1, -1, 4,  -1, -1, -1, -1, //
    -1, -1, -1, 2,  15, 8,  -1, -1, -1, //
    -1, -1, -1, -1, 1,  -1, -1, -1, -1, //
    -1, -1, -1, -1, -1, -1, -1, -1, -1, //
    -1, -1, -1, -1, -1, -1, -1, -1, -1, //
};
const std::vector<int> kCornerPlus = {
    -1, -1, -1, -1, -1, -1, -1, -1, -1, //
    -1, -1, -1, 4,  12, 8,  -1, -1, -1, //
    -1, -1, 4,  14, 15, 13, 8,  -1, -1, //
    -1, -1, 6,  15, 15, 15, 9,  -1, -1, //
    -1, -1, 2,  7,  15, 11, 1,  -1, -1, //
    -1, -1, -1, 2,  3,  1,  -1, -1, -1, //
    -1, -1, -1, -1, -1, -1, -1, -1, -1, //
};
// A box of 3 x 3 cells from (3, 2).
const std::vector<int> kBlobBox = {
    -1, -1, -1, -1, -1, -1, -1, -1, -1, //
    -1, -1, -1, -1, -1, -1, -1, -1, -1, //
    -1, -1, -1, 26, 42, 34, -1, -1, -1, //
    -1, -1, -1, 31, 46, 38, -1, -1, -1, //
    -1, -1, -1, 20, 24, 16, -1, -1, -1, //
    -1, -1, -1, -1, -1, -1, -1, -1, -1, //
    -1, -1, -1, -1, -1, -1, -1, -1, -1, //
};
const std::vector<int> kCornerBox = {
    -1, -1, -1, -1, -1, -1, -1, -1, -1, //
    -1, -1, 4,  12, 12, 12, 8,  -1, -1, //
    -1, -1, 6,  15, 15, 15, 9,  -1, -1, //
    -1, -1, 6,  15, 15, 15, 9,  -1, -1, //
    -1, -1, 6,  15, 15, 15, 9,  -1, -1, //
    -1, -1, 2,  3,  3,  3,  1,  -1, -1, //
    -1, -1, -1, -1, -1, -1, -1, -1, -1, //
};

TEST_F(Terrain, StrokesPaintTheTablesPiecesJoinEraseAndUndoInOneStep)
{
    for (bool blob : {true, false}) {
        SCOPED_TRACE(blob ? "blob set" : "corner set");
        ASSERT_NO_FATAL_FAILURE(OpenMarked(blob));
        const SInt8 layer = levelEDIT->layer;
        ASSERT_TRUE(Key("g", Qt::Key_G));
        ASSERT_TRUE(terrainTOOL) << "G did not choose the Terrain tool";
        ASSERT_TRUE(Stroke(2, 3, 5, 3));
        EXPECT_EQ(levelEDIT->history.UndoName(), "Terrain");
        const std::vector<UInt16> row = Expected(blob ? kBlobRow : kCornerRow);
        EXPECT_EQ(Memory(layer), row);
        EXPECT_TRUE(CornerByCorner({{2, 3, 5, 3}}, blob));
        // A second stroke over the first's terrain, read back from its pieces.
        ASSERT_TRUE(Stroke(2, 4, 3, 4));
        EXPECT_TRUE(CornerByCorner({{2, 3, 5, 3}, {2, 4, 3, 4}}, blob));
        EXPECT_EQ(Saved(layer), Expected(blob ? kBlobBoth : kCornerBoth));
        ASSERT_TRUE(Key("ctrl+z", Qt::Key_Control));
        EXPECT_EQ(Memory(layer), row) << "one Undo took back more or less than the second stroke";
        // The eraser in the brush: strokes take the terrain away.
        ASSERT_TRUE(Key("e", Qt::Key_E));
        ASSERT_TRUE(Stroke(1, 3, 6, 3));
        EXPECT_EQ(levelEDIT->history.UndoName(), "Erase Terrain");
        EXPECT_EQ(Saved(layer), empty);
        ASSERT_TRUE(Key("g", Qt::Key_G));
        ASSERT_FALSE(terrainTOOL);
    }
}

// Painting never turns into erasing unsaid. A layer chosen by the Layer
// menu's key empties the brush, and the keypad's layer keys keep it: either
// way the Terrain tool still paints the terrain chosen. Only the eraser the
// designer chose (E) erases, said in the status strip and the view's words
// before the press.
TEST_F(Terrain, OnlyTheEraserChosenErasesAndTheWordsSaySoBeforeThePress)
{
    ASSERT_NO_FATAL_FAILURE(OpenMarked(true));
    const SInt8 layer = levelEDIT->layer;
    const SInt8 other = layer == 3 ? 4 : 3;
    ASSERT_LT(other, levelEDIT->level->NumLayers());
    auto strip = [] {
        QAccessibleInterface* bar = LevelStatusBar(levelEDIT->window);
        return bar ? bar->text(QAccessible::Name).toStdString() : std::string("(no status bar)");
    };
    ASSERT_TRUE(Key("g", Qt::Key_G));
    ASSERT_TRUE(Stroke(2, 3, 5, 3));
    ASSERT_EQ(Memory(layer), Expected(kBlobRow));

    // The keypad's keys to another layer and back: the brush stays as it was.
    const long piece = levelEDIT->pieceBuff[0];
    ASSERT_GT(piece, 0);
    // The keypad's digits as X names them with Num Lock off, its default.
    const char* const keypad[] = {"KP_Insert", "KP_End",   "KP_Down", "KP_Next", "KP_Left",
                                  "KP_Begin",  "KP_Right", "KP_Home", "KP_Up"};
    ASSERT_TRUE(Key(std::string(keypad[other]) + " Shift_L", Qt::Key_Shift));
    EXPECT_EQ(levelEDIT->layer, other);
    ASSERT_TRUE(Key(std::string(keypad[layer]) + " Shift_L", Qt::Key_Shift));
    ASSERT_EQ(levelEDIT->layer, layer);
    EXPECT_EQ(levelEDIT->pieceBuff[0], piece) << "a keypad layer key changed the brush";

    // The Layer menu's key of the current layer: the brush emptied, no eraser
    // said or used; a stroke paints moss beside the row.
    ASSERT_TRUE(Key(std::to_string(layer), Qt::Key_0 + layer));
    ASSERT_TRUE(levelEDIT->BrushErases()) << "the Layer menu's key left the brush as it was";
    EXPECT_NE(strip().find("; tool: Terrain; "), std::string::npos) << "the status strip reads: " << strip();
    EXPECT_NE(ViewTold(levelEDIT->window).find("; brush: empty"), std::string::npos)
        << "a reader of the view is told: " << ViewTold(levelEDIT->window);
    ASSERT_TRUE(Stroke(2, 4, 3, 4));
    EXPECT_EQ(levelEDIT->history.UndoName(), "Terrain");
    EXPECT_EQ(Differences(Memory(layer), Expected(kBlobBoth)), "");

    // E: said before the press, then the stroke erases.
    ASSERT_TRUE(Key("e", Qt::Key_E));
    EXPECT_NE(strip().find("; tool: Terrain, erasing; "), std::string::npos)
        << "the status strip reads: " << strip();
    EXPECT_NE(ViewTold(levelEDIT->window).find("; tool: Terrain, erasing; "), std::string::npos)
        << "a reader of the view is told: " << ViewTold(levelEDIT->window);
    EXPECT_NE(ViewTold(levelEDIT->window).find("; brush: eraser"), std::string::npos)
        << "a reader of the view is told: " << ViewTold(levelEDIT->window);
    ASSERT_TRUE(Stroke(1, 3, 6, 3));
    EXPECT_EQ(levelEDIT->history.UndoName(), "Erase Terrain");
    ASSERT_TRUE(Stroke(1, 4, 4, 4));
    EXPECT_EQ(Saved(layer), empty);
}

// A plus painted by two strokes, the row and then the column through it:
// each cell matches a piece exactly, judged corner by corner.
TEST_F(Terrain, APlusTakesAPieceForEveryCornerLackingAnEdge)
{
    for (bool blob : {true, false}) {
        SCOPED_TRACE(blob ? "blob set" : "corner set");
        ASSERT_NO_FATAL_FAILURE(OpenMarked(blob));
        if (!terrainTOOL) {
            ASSERT_TRUE(Key("g", Qt::Key_G));
        }
        ASSERT_TRUE(Stroke(3, 3, 5, 3));
        ASSERT_TRUE(Stroke(4, 2, 4, 4));
        EXPECT_EQ(Differences(Memory(levelEDIT->layer), Expected(blob ? kBlobPlus : kCornerPlus)), "");
        EXPECT_TRUE(CornerByCorner({{3, 3, 5, 3}, {4, 2, 4, 4}}, blob));
        ASSERT_TRUE(Key("ctrl+z ctrl+z", Qt::Key_Control));
        ASSERT_EQ(Memory(levelEDIT->layer), empty);
    }
}

// A stroke held while the pointer moves by separate motions, the editor idle
// between them, paints each cell the pointer reaches, as a quick drag does.
TEST_F(Terrain, AStrokeMovedInStepsWithPausesPaintsEveryCellItReaches)
{
    for (bool blob : {true, false}) {
        SCOPED_TRACE(blob ? "blob set" : "corner set");
        ASSERT_NO_FATAL_FAILURE(OpenMarkedAtHalfWithTheTool(blob));
        const SInt8 layer = levelEDIT->layer;
        const std::string done = ::testing::TempDir() + "stroke-in-steps-done";
        std::filesystem::remove(done);
        const auto cell = [&](SInt32 c) { return At(OnScreen(kTableLeft + c, kTableTop + 3)); };
        const std::string script =
            "(xdotool mousemove " + cell(2) + " mousedown 1; sleep 0.4; xdotool mousemove " + cell(3) +
            "; sleep 0.4; xdotool mousemove " + cell(4) + "; sleep 0.4; xdotool mousemove " + cell(5) +
            "; sleep 0.4; xdotool mouseup 1; touch " + done + ") &";
        ASSERT_EQ(std::system(script.c_str()), 0);
        ASSERT_TRUE(WaitFor([&] {
            Passes(1);
            return std::filesystem::exists(done);
        })) << "the stroke's input never ended";
        PassesUntilQuiet();
        EXPECT_EQ(levelEDIT->history.UndoName(), "Terrain");
        EXPECT_EQ(Memory(layer), Expected(blob ? kBlobRow : kCornerRow));
        EXPECT_EQ(Saved(layer), Expected(blob ? kBlobRow : kCornerRow));
        std::filesystem::remove(done);
    }
}

// A stroke is the window's passes', not a loop of the tool's own: while the
// button is still held the cells the pointer crossed are painted, the window
// working on between the motions, and the release ends the stroke as one
// step. The button is let go only once the painting was seen (or, should the
// passes never come back while it is held, after half the hang bound).
TEST_F(Terrain, AHeldStrokeIsPaintedPassByPassBeforeItsRelease)
{
    ASSERT_NO_FATAL_FAILURE(OpenMarkedAtHalfWithTheTool(true));
    const SInt8 layer = levelEDIT->layer;
    const std::string release = ::testing::TempDir() + "held-stroke-release",
                      done = ::testing::TempDir() + "held-stroke-done";
    std::filesystem::remove(release);
    std::filesystem::remove(done);
    const auto cell = [&](SInt32 c) { return At(OnScreen(kTableLeft + c, kTableTop + 3)); };
    const std::string script = "(xdotool mousemove " + cell(2) + " mousedown 1 sleep 0.05 mousemove " +
                               cell(3) + " sleep 0.05 mousemove " + cell(4) +
                               "; for i in $(seq 600); do [ -e " + release +
                               " ] && break; sleep 0.05; done; xdotool mouseup 1; touch " + done + ") &";
    const size_t steps = levelEDIT->history.Steps();
    ASSERT_EQ(std::system(script.c_str()), 0);
    const auto painted = [&] {
        for (SInt32 c = 2; c <= 4; ++c)
            if ((*levelEDIT->level)(SInt16(kTableLeft + c), SInt16(kTableTop + 3), layer) == 0) return false;
        return true;
    };
    const bool seenHeld = WaitFor([&] {
        Passes(1);
        return painted() && NQP_Button() && ToolPressUnderWay();
    });
    std::ofstream(release).put('\n');
    // The window's own news of the release ends the wait: the script's
    // mouseup may still be on its way to the program when the script ends.
    const bool releaseSeen = WaitFor([&] {
        Passes(1);
        return !NQP_Button() && !ToolPressUnderWay() && levelEDIT->history.Steps() == steps + 1;
    });
    ASSERT_TRUE(WaitFor([&] {
        Passes(1);
        return std::filesystem::exists(done);
    })) << "the stroke's script never ended";
    PassesUntilQuiet();
    EXPECT_TRUE(seenHeld) << "the cells crossed were not painted while the button was held, the press "
                          << (ToolPressUnderWay() ? "still" : "no longer") << " under way";
    EXPECT_TRUE(releaseSeen) << "the release did not end the press as one step: the button "
                             << (NQP_Button() ? "down" : "up") << ", the press "
                             << (ToolPressUnderWay() ? "still" : "no longer") << " under way, "
                             << levelEDIT->history.Steps() - steps << " new steps";
    EXPECT_EQ(levelEDIT->history.UndoName(), "Terrain");
    EXPECT_TRUE(painted());
    std::filesystem::remove(release);
    std::filesystem::remove(done);
}

// Undo chosen by its key while a stroke is held (Ctrl leaves the Terrain
// tool's stroke going) takes back the stroke so far; the rest of the drag
// paints nothing, so the level stays what its steps say: a second Undo
// takes back the stroke before and leaves the layer empty.
TEST_F(Terrain, AnUndoChosenDuringAStrokeTakesItBackAndTheRestOfTheDragPaintsNothing)
{
    ASSERT_NO_FATAL_FAILURE(OpenMarkedAtHalfWithTheTool(true));
    const SInt8 layer = levelEDIT->layer;
    const auto cell = [&](SInt32 c, SInt32 r) { return At(OnScreen(kTableLeft + c, kTableTop + r)); };
    // The stroke before: Undo has a step to offer while the next is held.
    const UInt32 before = levelEDIT->editGeneration;
    ASSERT_EQ(std::system(("xdotool mousemove " + cell(2, 3) + " mousedown 1 sleep 0.01 mousemove " +
                           cell(5, 3) + " sleep 0.01 mouseup 1")
                              .c_str()),
              0);
    ASSERT_TRUE(WaitFor([&] {
        Passes(1);
        return levelEDIT->editGeneration != before && !NQP_Button() && !ToolPressUnderWay();
    })) << "the first stroke never ended: the level "
        << (levelEDIT->editGeneration != before ? "" : "un") << "changed, the button "
        << (NQP_Button() ? "down" : "up") << ", the press " << (ToolPressUnderWay() ? "" : "not ")
        << "under way";
    PassesUntilQuiet();
    const std::vector<UInt16> first = Memory(layer);
    ASSERT_NE(first, empty);

    const std::string undo = ::testing::TempDir() + "undo-in-stroke",
                      done = ::testing::TempDir() + "undo-done";
    std::filesystem::remove(undo);
    std::filesystem::remove(done);
    const std::string script = "(xdotool mousemove " + cell(2, 6) + " mousedown 1 sleep 0.05 mousemove " +
                               cell(4, 6) + "; for i in $(seq 600); do [ -e " + undo +
                               " ] && break; sleep 0.05; done; xdotool key ctrl+z sleep 0.3 mousemove " +
                               cell(4, 9) + " sleep 0.3 mouseup 1; touch " + done + ") &";
    ASSERT_EQ(std::system(script.c_str()), 0);
    const bool held = WaitFor([&] {
        Passes(1);
        return (*levelEDIT->level)(SInt16(kTableLeft + 4), SInt16(kTableTop + 6), layer) != 0 && NQP_Button();
    });
    std::ofstream(undo).put('\n');
    ASSERT_TRUE(WaitFor([&] {
        Passes(1);
        return std::filesystem::exists(done);
    })) << "the stroke's input never ended";
    PassesUntilQuiet();
    std::filesystem::remove(undo);
    std::filesystem::remove(done);
    ASSERT_TRUE(held) << "the held stroke never painted its cells";
    EXPECT_FALSE(ToolPressUnderWay()) << "the press is still under way";
    EXPECT_EQ(Memory(layer), first) << "the stroke after the Undo painted cells no step holds";
    ASSERT_TRUE(Key("ctrl+z", Qt::Key_Control));
    EXPECT_EQ(Memory(layer), empty) << "the second Undo left cells behind";
}

// A quick stroke that bends, sent whole before the editor's next pass: right
// along row 3, then down column 5, the motions 30 ms apart as a hand's come
// (a busy X server joins motions that reach it together, and the bend's
// corner must reach the program as its own place). The terrain follows
// the path, the bend included, not the straight line from the press to the
// release.
TEST_F(Terrain, AQuickBentStrokePaintsItsWholePath)
{
    for (bool blob : {true, false}) {
        SCOPED_TRACE(blob ? "blob set" : "corner set");
        ASSERT_NO_FATAL_FAILURE(OpenMarkedAtHalfWithTheTool(blob));
        const auto cell = [&](SInt32 c, SInt32 r) { return At(OnScreen(kTableLeft + c, kTableTop + r)); };
        const std::string stroke = "xdotool mousemove " + cell(2, 3) + " mousedown 1 sleep 0.03 mousemove " +
                                   cell(5, 3) + " sleep 0.03 mousemove " + cell(5, 5) +
                                   " sleep 0.03 mouseup 1";
        const UInt32 before = levelEDIT->editGeneration;
        ASSERT_EQ(std::system(stroke.c_str()), 0);
        ASSERT_TRUE(WaitFor([&] {
            Passes(1);
            return levelEDIT->editGeneration != before && !NQP_Button();
        })) << "the stroke never changed the level";
        PassesUntilQuiet();
        EXPECT_EQ(levelEDIT->history.UndoName(), "Terrain");
        EXPECT_TRUE(CornerByCorner({{2, 3, 5, 3}, {5, 4, 5, 5}}, blob));
        ASSERT_TRUE(Key("ctrl+z", Qt::Key_Control));
        EXPECT_EQ(Memory(levelEDIT->layer), empty) << "one Undo took back more or less than the stroke";
    }
}

// Shift held at the Terrain tool's first move keeps its stroke on that
// move's row, as the stamp's; the lock ends with the stroke: the next one,
// drawn plain after the pointer left the window (the frame hidden), lands
// where it was drawn, not on the view's first row.
TEST_F(Terrain, ShiftHoldsAStrokeToItsRowAndTheLockEndsWithTheStroke)
{
    ASSERT_NO_FATAL_FAILURE(OpenMarkedAtHalfWithTheTool(true));
    const SInt8 layer = levelEDIT->layer;
    const auto cell = [&](SInt32 c, SInt32 r) { return At(OnScreen(kTableLeft + c, kTableTop + r)); };
    // Sent by the X server while the program works, pass by pass, as a hand draws.
    const auto stroke = [&](const std::string& words) {
        const UInt32 before = levelEDIT->editGeneration;
        if (RunWhilePassing(words) != 0) return ::testing::AssertionFailure() << words << " failed";
        if (!WaitFor([&] {
                Passes(1);
                return levelEDIT->editGeneration != before && !NQP_Button() && !ToolPressUnderWay();
            }))
            return ::testing::AssertionFailure() << "the stroke never ended after " << words;
        PassesUntilQuiet();
        return ::testing::AssertionSuccess();
    };
    const auto paintedCells = [&] {
        std::set<std::pair<SInt32, SInt32>> cells;
        const std::vector<UInt16> memory = Memory(layer);
        for (size_t i = 0; i < memory.size(); ++i)
            if (memory[i] != 0)
                cells.insert({SInt32(i % kFieldWidth) - kTableLeft, SInt32(i / kFieldWidth) - kTableTop});
        return cells;
    };
    // Right along row 3, then down: 30 ms apart, the first move reaches the program alone.
    ASSERT_TRUE(stroke("xdotool keydown shift mousemove " + cell(2, 3) +
                       " sleep 0.05 mousedown 1 sleep 0.03 mousemove " + cell(5, 3) +
                       " sleep 0.03 mousemove " + cell(5, 5) + " sleep 0.03 mouseup 1 keyup shift"));
    EXPECT_EQ(Memory(layer), Expected(kBlobRow)) << "the Shift stroke left its row";
    SInt32 firstColumn = 0, firstRow = 0, lastColumn = -1, lastRow = -1;
    ViewOf(*levelEDIT).VisibleCells(&firstColumn, &firstRow, &lastColumn, &lastRow);
    const QPoint outside = OnScreen(firstColumn, firstRow) - QPoint(40, 40);
    ASSERT_EQ(std::system(("xdotool mousemove " + At(outside)).c_str()), 0);
    PassesUntilQuiet();
    ASSERT_TRUE(stroke("xdotool mousemove " + cell(2, 6) + " sleep 0.05 mousedown 1 sleep 0.03 mousemove " +
                       cell(3, 6) + " sleep 0.03 mousemove " + cell(5, 6) + " sleep 0.03 mouseup 1"));
    EXPECT_EQ(paintedCells(), (std::set<std::pair<SInt32, SInt32>>{
                                  {2, 3}, {3, 3}, {4, 3}, {5, 3}, {2, 6}, {3, 6}, {4, 6}, {5, 6}}))
        << "table cells (column, row) painted after the plain stroke";
}

// Keyboard mode: Space held while the arrows move the cursor along row 3
// paints the terrain in every cell it passes, as the same stroke drawn with
// the pointer does, one step of Undo.
TEST_F(Terrain, SpaceHeldWhileTheArrowsMovePaintsTheCellsPassedAsOneStroke)
{
    ASSERT_NO_FATAL_FAILURE(OpenMarkedAtHalfWithTheTool(true));
    const SInt8 layer = levelEDIT->layer;
    ASSERT_TRUE(Key("k", Qt::Key_K));
    ASSERT_TRUE(CursorTo(kTableLeft + 2, kTableTop + 3));
    const size_t steps = levelEDIT->history.Steps();
    released.clear();
    ASSERT_EQ(std::system("xdotool keydown space key --delay 15 Right Right Right keyup space"), 0);
    ASSERT_TRUE(SpaceRunEnded()) << "Space's release never ended the stroke";
    PassesUntilQuiet();
    EXPECT_EQ(Memory(layer), Expected(kBlobRow));
    EXPECT_EQ(levelEDIT->history.Steps(), steps + 1);
    EXPECT_EQ(levelEDIT->history.UndoName(), "Terrain");
}

// A stroke dragged past the view's edge paints as far as the edge, as the
// stamp does: no cell out of sight takes the terrain. At 1/2 the field's
// columns past the view's last are out of sight; the stroke runs from two
// cells inside the edge to ten cells' width past the window.
TEST_F(Terrain, AStrokeDraggedPastTheViewsEdgePaintsNoCellOutOfSight)
{
    ASSERT_NO_FATAL_FAILURE(OpenMarkedAtHalfWithTheTool(true));
    const SInt8 layer = levelEDIT->layer;
    SInt32 firstColumn = 0, firstRow = 0, lastColumn = -1, lastRow = -1;
    ViewOf(*levelEDIT).VisibleCells(&firstColumn, &firstRow, &lastColumn, &lastRow);
    ASSERT_LT(lastColumn + 10, kFieldWidth) << "the field reaches ten columns past the view";
    const SInt32 row = kTableTop + 3;
    const QPoint from = OnScreen(lastColumn - 2, row), past = OnScreen(lastColumn, row) + QPoint(10 * 16, 0);
    const std::string drag = "xdotool mousemove " + At(from) + " mousedown 1 mousemove " +
                             At((from + past) / 2) + " mousemove " + At(past) + " mouseup 1";
    const UInt32 before = levelEDIT->editGeneration;
    ASSERT_EQ(std::system(drag.c_str()), 0);
    ASSERT_TRUE(WaitFor([&] {
        Passes(1);
        return levelEDIT->editGeneration != before && !NQP_Button();
    })) << "the stroke never changed the level";
    PassesUntilQuiet();
    const std::vector<UInt16> cells = Memory(layer);
    for (SInt32 column = lastColumn - 2; column <= lastColumn; ++column)
        EXPECT_NE(cells[size_t(row * kFieldWidth + column)], 0) << "column " << column << " in sight";
    for (SInt32 column = lastColumn + 1; column < kFieldWidth; ++column)
        EXPECT_EQ(cells[size_t(row * kFieldWidth + column)], 0) << "column " << column << " out of sight";
}

TEST_F(Terrain, BoxFillAndKeyboardModeFillAndPaintByKeysAlone)
{
    for (bool blob : {true, false}) {
        SCOPED_TRACE(blob ? "blob set" : "corner set");
        ASSERT_NO_FATAL_FAILURE(OpenMarked(blob));
        const SInt8 layer = levelEDIT->layer;
        ASSERT_TRUE(Key("g ctrl+b", Qt::Key_Control));
        ASSERT_TRUE(terrainTOOL && fillMODE == FillMode::kBox);
        // Dragged from the box's bottom-right cell to its top-left one.
        ASSERT_TRUE(Stroke(5, 4, 3, 2));
        EXPECT_EQ(levelEDIT->history.UndoName(), "Fill");
        const std::vector<UInt16> box = Expected(blob ? kBlobBox : kCornerBox);
        EXPECT_EQ(Memory(layer), box);
        EXPECT_TRUE(CornerByCorner({{3, 2, 5, 4}}, blob));
        ASSERT_TRUE(Key("ctrl+z", Qt::Key_Control));
        EXPECT_EQ(Memory(layer), empty);

        // By keys: the cursor to the box's corner, the box selected with
        // Shift and the arrows, Space fills it; Escape drops the selection.
        ASSERT_TRUE(Key("k", Qt::Key_K));
        ASSERT_TRUE(levelEDIT->keyboardMode);
        MoveCursor(*levelEDIT, kTableLeft + 3, kTableTop + 2);
        ASSERT_TRUE(Key("shift+Right shift+Right shift+Down shift+Down space", Qt::Key_Space));
        EXPECT_EQ(Memory(layer), box);
        EXPECT_EQ(levelEDIT->history.UndoName(), "Fill");
        ASSERT_TRUE(Key("ctrl+z Escape", Qt::Key_Escape));
        EXPECT_EQ(Memory(layer), empty);
        // Stamping again: Space paints the row a cell at a time, each its own step.
        ASSERT_TRUE(Key("ctrl+b", Qt::Key_Control));
        ASSERT_EQ(fillMODE, FillMode::kNone);
        MoveCursor(*levelEDIT, kTableLeft + 2, kTableTop + 3);
        ASSERT_TRUE(Key("space Right space Right space Right space", Qt::Key_Space));
        EXPECT_EQ(Saved(layer), Expected(blob ? kBlobRow : kCornerRow));
        ASSERT_TRUE(Key("Escape g", Qt::Key_G));
        ASSERT_FALSE(levelEDIT->keyboardMode);
        ASSERT_FALSE(terrainTOOL);
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(Key("ctrl+z", Qt::Key_Control));
        EXPECT_EQ(Memory(layer), empty);
    }
}

// A corner set whose piece with the terrain at all four corners is not
// marked: the middle of every painted cell asks for it, and takes the first
// piece that differs at one corner alone (the set's 7th: top-left, top-right
// and bottom-right). Each such cell is framed in magenta in the window while
// it holds that piece, until the next stroke; the strip, where a reader
// hears it, names the first.
TEST_F(Terrain, ACellNoPieceMatchesIsFramedAndSaidUntilItChangesOrTheNextStroke)
{
    ASSERT_NO_FATAL_FAILURE(OpenMarked(false));
    {
        TerrainSet marks;
        std::string fault;
        const std::string folder = SetFolderOf(*levelEDIT, set);
        ASSERT_EQ(LoadTerrains(folder, Text(set->name), &marks, &fault), 0) << fault;
        ASSERT_EQ(marks.marks.erase(UInt16(kFirstMarked + 15)), 1u);
        ASSERT_EQ(SaveTerrains(folder, Text(set->name), marks), 0);
        ForgetTerrains();
    }
    const SInt8 layer = levelEDIT->layer;
    const UInt16 nearest = set->GlobalPiece(UInt16(kFirstMarked + 7));
    constexpr UInt16 kMagenta = 0x7C1F;
    // Whether the window shows the cell's frame: its left and right edges' middle pixels.
    auto framed = [&](SInt32 c, SInt32 r) {
        const Rect cell = ViewOf(*levelEDIT).CellRect(kTableLeft + c, kTableTop + r);
        const int v = (cell.top + cell.bottom) / 2;
        return (WindowPixel(levelEDIT->window, cell.left, v) & 0x7FFF) == kMagenta &&
               (WindowPixel(levelEDIT->window, cell.right - 1, v) & 0x7FFF) == kMagenta;
    };
    // The pointer on the level's top-left cell, so that the brush frame under it hides no cell looked at.
    auto pointerAway = [&] {
        ASSERT_EQ(std::system(("xdotool mousemove " + At(OnScreen(0, 0))).c_str()), 0);
        const Rect corner = ViewOf(*levelEDIT).CellRect(0, 0);
        ASSERT_TRUE(WaitFor([&] {
            Passes(1);
            return levelEDIT->prevFrame.left == corner.left && levelEDIT->prevFrame.top == corner.top;
        })) << "the brush frame never came to the level's top-left cell";
        PassesUntilQuiet();
    };
    auto strip = [&] { return Strip(); };
    auto held = [&](SInt32 c, SInt32 r) {
        return (*levelEDIT->level)(SInt16(kTableLeft + c), SInt16(kTableTop + r), layer);
    };
    ASSERT_TRUE(Key("g", Qt::Key_G));

    // A row of four: its four cells are the middles.
    ASSERT_TRUE(Stroke(2, 3, 5, 3));
    const std::string rowWords =
        "No piece of the set matches at 22,15 and 3 other cells: the nearest was placed, each framed.";
    EXPECT_EQ(strip().rfind(rowWords, 0), 0u) << "the status strip reads: " << strip();
    EXPECT_NE(ViewTold(levelEDIT->window).find(rowWords), std::string::npos)
        << "a reader of the view is told: " << ViewTold(levelEDIT->window);
    ASSERT_NO_FATAL_FAILURE(pointerAway());
    for (SInt32 c = 1; c <= 6; ++c)
        for (SInt32 r = 2; r <= 4; ++r) {
            const bool middle = r == 3 && c >= 2 && c <= 5;
            EXPECT_EQ(framed(c, r), middle) << "cell " << c << "," << r << " of the table";
            if (middle) {
                EXPECT_EQ(held(c, r), nearest) << "cell " << c << "," << r;
            }
        }

    // Undone, the cells change: no frame, and none again when redone.
    ASSERT_TRUE(Key("ctrl+z", Qt::Key_Control));
    EXPECT_EQ(held(3, 3), 0);
    EXPECT_EQ(strip().find("No piece"), std::string::npos) << strip();
    for (SInt32 c = 2; c <= 5; ++c)
        EXPECT_FALSE(framed(c, 3)) << "undone, cell " << c << ",3 of the table";
    ASSERT_TRUE(Key("ctrl+shift+z", Qt::Key_Control));
    ASSERT_NO_FATAL_FAILURE(pointerAway());
    for (SInt32 c = 2; c <= 5; ++c) {
        EXPECT_EQ(held(c, 3), nearest);
        EXPECT_FALSE(framed(c, 3)) << "redone, cell " << c << ",3 of the table";
    }

    // Painted again, framed again; the next stroke, apart from the row,
    // frames its own middle alone.
    ASSERT_TRUE(Key("ctrl+z", Qt::Key_Control));
    ASSERT_TRUE(Stroke(2, 3, 5, 3));
    ASSERT_NO_FATAL_FAILURE(pointerAway());
    for (SInt32 c = 2; c <= 5; ++c)
        EXPECT_TRUE(framed(c, 3)) << "painted again, cell " << c << ",3 of the table";
    ASSERT_TRUE(Stroke(7, 6, 7, 6));
    const std::string cellWords = "No piece of the set matches at 27,18: the nearest was placed.";
    EXPECT_EQ(strip().rfind(cellWords, 0), 0u) << "the status strip reads: " << strip();
    ASSERT_NO_FATAL_FAILURE(pointerAway());
    EXPECT_TRUE(framed(7, 6));
    EXPECT_EQ(held(7, 6), nearest);
    for (SInt32 c = 2; c <= 5; ++c) {
        EXPECT_EQ(held(c, 3), nearest);
        EXPECT_FALSE(framed(c, 3)) << "after the next stroke, cell " << c << ",3 of the table";
    }
}

// A marked piece whose draw property is 0 is one the stamp never places, and
// the Terrain tool never chooses it: the cells that ask for it take the
// nearest piece that can be placed, said as any cell no piece matches. A set
// none of whose marked pieces is drawn has no terrains to paint.
TEST_F(Terrain, MarkedPiecesOfDrawPropertyZeroAreNeverPlaced)
{
    ASSERT_NO_FATAL_FAILURE(OpenMarked(false));
    Level* level = levelEDIT->level;
    const SInt8 layer = levelEDIT->layer;
    // The draw properties taken away, given back whatever fails.
    struct GiveBack
    {
        Level* level;
        std::vector<std::pair<UInt16, SInt8>> taken;
        ~GiveBack()
        {
            for (auto [g, prop] : taken)
                level->propTable[g] = prop;
        }
    } giveBack{level, {}};
    auto undrawn = [&](UInt16 local) {
        const UInt16 g = set->GlobalPiece(UInt16(kFirstMarked + local));
        ASSERT_NE(level->propTable[g], 0);
        giveBack.taken.push_back({g, level->propTable[g]});
        level->propTable[g] = 0;
    };
    auto strip = [&] {
        QAccessibleInterface* bar = LevelStatusBar(levelEDIT->window);
        return bar ? bar->text(QAccessible::Name).toStdString() : std::string("(no status bar)");
    };
    ASSERT_TRUE(Key("g", Qt::Key_G));

    // The piece of moss at every corner undrawn: a row's four middles take the
    // nearest, the piece of moss but at its bottom-left corner.
    ASSERT_NO_FATAL_FAILURE(undrawn(15));
    ASSERT_TRUE(Stroke(2, 3, 5, 3));
    std::vector<int> table = kCornerRow;
    for (SInt32 c = 2; c <= 5; ++c)
        table[size_t(3 * kTableW + c)] = 7;
    EXPECT_EQ(Differences(Memory(layer), Expected(table)), "");
    const std::string rowWords =
        "No piece of the set matches at 22,15 and 3 other cells: the nearest was placed, each framed.";
    EXPECT_EQ(strip().rfind(rowWords, 0), 0u) << "the status strip reads: " << strip();
    ASSERT_TRUE(Key("ctrl+z", Qt::Key_Control));
    ASSERT_EQ(Memory(layer), empty);

    // Every marked piece undrawn: refused in words, the layer as it was.
    for (UInt16 local = 0; local < 16; ++local)
        if (local != 15) {
            ASSERT_NO_FATAL_FAILURE(undrawn(local));
        }
    const std::string said =
        "No piece the piece set \"" + Text(set->name) +
        "\" marks can be placed: its 16 marked pieces (piece 1 the first) have draw "
        "property 0, which the stamp and the Terrain tool never place. | Pick them in the "
        "palette and give them a draw property in Piece Sets > Tools > Set Property; a new "
        "set's pieces have none until given one.";
    NQP_ResponderClear();
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    ASSERT_TRUE(Stroke(2, 3, 5, 3));
    EXPECT_EQ(NQP_ResponderPending(), 0) << "no dialog answered";
    const std::vector<std::string> texts = DialogTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].substr(0, said.size()), said);
    EXPECT_EQ(Differences(Memory(layer), empty), "");

    // The Terrains window says it of the piece chosen.
    NQP_ResponderClear();
    NQP_ResponderQueue(TerrainsAction(kNQPRespondSelectRow, "pcs ", kFirstMarked + 1));
    NQP_ResponderQueue(act::Call([](NQPWindow* w) {
        terrainsWORDS =
            NQP_ControlText(PlatformControl(GetControlByCommand(EngineWindow(w), FourCC("word"))));
    }));
    NQP_ResponderQueue(PressCommand(FourCC("not!")));
    ChooseAndDispatch(MenuOf(MenuCommand::kTerrains), ItemOf(MenuCommand::kTerrains), 2);
    EXPECT_EQ(NQP_ResponderPending(), 0);
    const std::string why = ". Its draw property is 0, so the Terrain tool never places it: give it one in "
                            "Piece Sets > Tools > Set Property.";
    EXPECT_GT(terrainsWORDS.size(), why.size());
    EXPECT_EQ(terrainsWORDS.substr(terrainsWORDS.size() - std::min(why.size(), terrainsWORDS.size())), why);
}

TEST_F(Terrain, ALockedLayerAndASetWithoutTerrainsAreRefusedInWords)
{
    ASSERT_NO_FATAL_FAILURE(OpenZoomedOut(&pieces));
    set = CurrentSetOf(*levelEDIT);
    ASSERT_NE(set, nullptr);
    const SInt8 layer = levelEDIT->layer;
    Brush({long(pieces[0])}, 1);
    ASSERT_TRUE(Key("g", Qt::Key_G));
    NQP_ResponderClear();
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    ASSERT_TRUE(Stroke(2, 3, 5, 3));
    std::vector<std::string> texts = DialogTexts();
    ASSERT_FALSE(texts.empty()) << "no dialog said why";
    EXPECT_EQ(texts.back(),
              "The piece set \"" + Text(set->name) +
                  "\" has no terrain marks yet. | Name its terrains and mark its pieces in Piece "
                  "Sets > Tools > Terrains.");

    // Terrains named, no piece marked.
    TerrainSet named;
    named.terrains.push_back({"moss", 40, 160, 60});
    ASSERT_EQ(SaveTerrains(SetFolderOf(*levelEDIT, set), Text(set->name), named), 0);
    marksFile = SetFolderOf(*levelEDIT, set) + "/" + TerrainsFileName(Text(set->name));
    ForgetTerrains();
    NQP_ResponderClear();
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    ASSERT_TRUE(Stroke(2, 3, 5, 3));
    texts = DialogTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0],
              "The piece set \"" + Text(set->name) +
                  "\" names terrains but marks none of its pieces. | Mark its pieces in Piece Sets > "
                  "Tools > Terrains: click a corner, an edge or the middle of a piece.");
    EXPECT_EQ(Memory(layer), empty);

    ASSERT_NO_FATAL_FAILURE(Mark(true));
    ASSERT_TRUE(Key("ctrl+l", Qt::Key_Control));
    NQP_ResponderClear();
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    ASSERT_TRUE(Stroke(2, 3, 5, 3));
    texts = DialogTexts();
    ASSERT_FALSE(texts.empty()) << "no dialog said why";
    EXPECT_NE(texts.back().find("locked in this window, so the Terrain tool changed nothing"),
              std::string::npos)
        << texts.back();
    ASSERT_TRUE(Key("ctrl+l", Qt::Key_Control));

    // A damaged marks file is said, and the set has no terrains.
    std::ofstream(marksFile, std::ios::binary | std::ios::trunc)
        << "<plist><dict><key>Version</key><integer>1</integer>";
    ForgetTerrains();
    NQP_ResponderClear();
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    ASSERT_TRUE(Stroke(2, 3, 5, 3));
    texts = DialogTexts();
    ASSERT_GE(texts.size(), 2u);
    EXPECT_NE(texts[0].find("could not be read, so it has no terrains"), std::string::npos) << texts[0];
    EXPECT_NE(texts[0].find("ends before its last value"), std::string::npos) << texts[0];
    EXPECT_EQ(Memory(layer), empty);
    EXPECT_EQ(levelEDIT->changed, 0);
}

// Marks naming only pieces past the set's end (a bigger set's, or the set's
// own before it lost pieces) mark none of its pieces: each way of painting is
// refused in words that name them, and the cells painted before stay.
TEST_F(Terrain, MarksOnlyOfPiecesPastTheSetsEndAreRefusedAndThePaintedCellsStay)
{
    ASSERT_NO_FATAL_FAILURE(OpenMarked(true));
    const SInt8 layer = levelEDIT->layer;
    ASSERT_TRUE(Key("g", Qt::Key_G));
    ASSERT_TRUE(Stroke(2, 3, 5, 3));
    const std::vector<UInt16> row = Expected(kBlobRow);
    ASSERT_EQ(Memory(layer), row);

    TerrainSet past;
    past.terrains.push_back({"moss", 40, 160, 60});
    MarkBlobLayout(&past, UInt16(set->NumPieces()), 1);
    ASSERT_FALSE(past.marks.empty());
    ASSERT_GE(SInt32(past.marks.begin()->first), SInt32(set->NumPieces()));
    ASSERT_EQ(SaveTerrains(SetFolderOf(*levelEDIT, set), Text(set->name), past), 0);
    ForgetTerrains();
    const std::string said = "The terrain marks of the piece set \"" + Text(set->name) +
                             "\" mark only pieces past its last: piece " + std::to_string(set->NumPieces()) +
                             " and on, where the set has " + std::to_string(set->NumPieces()) +
                             " pieces. | They may be another set's, or the set's own before it lost pieces. "
                             "Mark its own pieces in Piece Sets > Tools > Terrains.";
    const std::string undoName = levelEDIT->history.UndoName();

    struct Case
    {
        const char* what;
        const char* before; // typed before the stroke, ending in `last`
        int last;
        SInt32 c0, r0, c1, r1;
    };
    const Case cases[] = {
        {"a stroke over the row", "", 0, 1, 3, 6, 3},
        {"a box fill over the row", "ctrl+b", Qt::Key_Control, 5, 4, 3, 2},
        {"a stroke of the eraser", "ctrl+b e", Qt::Key_E, 1, 3, 6, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (*c.before) {
            ASSERT_TRUE(Key(c.before, c.last));
        }
        NQP_ResponderClear();
        // Marks past the set's end are kept as they are read, unsaid (a set made
        // smaller keeps them); the stroke's refusal says what they are.
        NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
        ASSERT_TRUE(Stroke(c.c0, c.r0, c.c1, c.r1));
        EXPECT_EQ(NQP_ResponderPending(), 0) << "no dialog answered";
        const std::vector<std::string> texts = DialogTexts();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts.back(), said);
        EXPECT_EQ(Memory(layer), row) << "the refused stroke changed the painted cells";
        EXPECT_EQ(levelEDIT->history.UndoName(), undoName);
    }
    EXPECT_EQ(Saved(layer), row);
}

// A designer's cells beside a painted place: pieces of another set (a tower)
// and a piece of the painted set that carries no marks are left as they were,
// counting as no terrain; a marked piece of the set among them is chosen
// again. A stroke, a Box Fill and a Flood Fill bounded by those cells, at 1/4
// and at 1/8, in a blob set and in a corner set; each one Undo step.
constexpr int kTower = -10, kTower2 = -11, kUnmarked = -20;
constexpr UInt16 kUnmarkedPiece = 100;
// The ring stamped around the row (2..5, 3). Its right end is the set's first
// marked piece: the blob set's lone cell, the corner set's piece of no terrain.
const std::vector<int> kRing = {
    -1, -1,        -1,      -1,        -1,        -1,      -1,     -1, -1, //
    -1, -1,        -1,      -1,        -1,        -1,      -1,     -1, -1, //
    -1, kTower,    kTower,  kUnmarked, kTower,    kTower2, kTower, -1, -1, //
    -1, kUnmarked, -1,      -1,        -1,        -1,      0,      -1, -1, //
    -1, kTower,    kTower2, kTower,    kUnmarked, kTower,  kTower, -1, -1, //
    -1, -1,        -1,      -1,        -1,        -1,      -1,     -1, -1, //
    -1, -1,        -1,      -1,        -1,        -1,      -1,     -1, -1, //
};
// The row painted: the ring as it was but for its marked right end, which joins the row.
const std::vector<int> kRingPaintedBlob = {
    -1, -1,        -1,      -1,        -1,        -1,      -1,     -1, -1, //
    -1, -1,        -1,      -1,        -1,        -1,      -1,     -1, -1, //
    -1, kTower,    kTower,  kUnmarked, kTower,    kTower2, kTower, -1, -1, //
    -1, kUnmarked, 2,       10,        10,        10,      8,      -1, -1, //
    -1, kTower,    kTower2, kTower,    kUnmarked, kTower,  kTower, -1, -1, //
    -1, -1,        -1,      -1,        -1,        -1,      -1,     -1, -1, //
    -1, -1,        -1,      -1,        -1,        -1,      -1,     -1, -1, //
};
const std::vector<int> kRingPaintedCorner = {
    -1, -1,        -1,      -1,        -1,        -1,      -1,     -1, -1, //
    -1, -1,        -1,      -1,        -1,        -1,      -1,     -1, -1, //
    -1, kTower,    kTower,  kUnmarked, kTower,    kTower2, kTower, -1, -1, //
    -1, kUnmarked, 15,      15,        15,        15,      9,      -1, -1, //
    -1, kTower,    kTower2, kTower,    kUnmarked, kTower,  kTower, -1, -1, //
    -1, -1,        -1,      -1,        -1,        -1,      -1,     -1, -1, //
    -1, -1,        -1,      -1,        -1,        -1,      -1,     -1, -1, //
};

TEST_F(Terrain, CellsOfAnotherSetOrUnmarkedBesideAStrokeOrAFillAreLeftAsTheyWere)
{
    for (bool blob : {true, false}) {
        SCOPED_TRACE(blob ? "blob set" : "corner set");
        ASSERT_NO_FATAL_FAILURE(OpenMarked(blob));
        const SInt8 layer = levelEDIT->layer;
        // The tower's pieces are the other set's (those chosen for the layer).
        ASSERT_NE(levelEDIT->level->psetTable[pieces[0]], levelEDIT->curPset);
        ASSERT_NE(levelEDIT->level->psetTable[pieces[1]], levelEDIT->curPset);
        ASSERT_FALSE(TerrainsOf(set, SetFolderOf(*levelEDIT, set))->MarksOf(kUnmarkedPiece).Marked());
        auto layerOf = [&](const std::vector<int>& table) {
            std::vector<UInt16> out(size_t(kFieldWidth * kFieldHeight), 0);
            for (SInt32 r = 0; r < kTableH; ++r)
                for (SInt32 c = 0; c < kTableW; ++c) {
                    const int v = table[size_t(r * kTableW + c)];
                    const UInt16 piece = v == kTower      ? pieces[0]
                                         : v == kTower2   ? pieces[1]
                                         : v == kUnmarked ? set->GlobalPiece(kUnmarkedPiece)
                                         : v >= 0         ? set->GlobalPiece(UInt16(v + kFirstMarked))
                                                          : UInt16(0);
                    out[size_t((kTableTop + r) * kFieldWidth + kTableLeft + c)] = piece;
                }
            return out;
        };
        const std::vector<UInt16> ring = layerOf(kRing);
        const std::vector<UInt16> painted = layerOf(blob ? kRingPaintedBlob : kRingPaintedCorner);
        // The ring as a brush of 6 x 3 cells from (1, 2), -2 where it leaves the level's cell.
        std::vector<long> ringBrush;
        for (SInt32 r = 2; r <= 4; ++r)
            for (SInt32 c = 1; c <= 6; ++c) {
                const UInt16 piece = ring[size_t((kTableTop + r) * kFieldWidth + kTableLeft + c)];
                ringBrush.push_back(piece != 0 ? long(piece) : -2);
            }

        struct Case
        {
            const char* what;
            int divisor;
            const char* mode; // the keys that choose the fill, "" for a stroke
            int modeLast;
            SInt32 c0, r0, c1, r1; // the drag, in the table
        };
        const Case cases[] = {
            {"a stroke at 1/4", 4, "", 0, 2, 3, 5, 3},
            {"a box fill at 1/4", 4, "ctrl+b", Qt::Key_Control, 5, 3, 2, 3},
            {"a flood fill at 1/4", 4, "ctrl+shift+f", Qt::Key_Control, 3, 3, 3, 3},
            {"a box fill at 1/8", 8, "ctrl+b", Qt::Key_Control, 2, 3, 5, 3},
            {"a flood fill at 1/8", 8, "ctrl+shift+f", Qt::Key_Control, 4, 3, 4, 3},
        };
        for (const Case& k : cases) {
            SCOPED_TRACE(k.what);
            while (levelEDIT->viewDivisor < k.divisor)
                ASSERT_TRUE(Key("ctrl+minus", Qt::Key_Control));
            ASSERT_EQ(levelEDIT->viewDivisor, k.divisor);
            ASSERT_FALSE(terrainTOOL);
            ASSERT_EQ(fillMODE, FillMode::kNone);
            // Put in the brush as a pick-up would: its pieces are of other layers than the current.
            levelEDIT->ClearBuffer();
            levelEDIT->SetBufferSize(6, 3);
            for (size_t i = 0; i < ringBrush.size(); ++i)
                levelEDIT->pieceBuff[UInt32(i % 6 + i / 6 * 20)] = ringBrush[i];
            ASSERT_TRUE(Stroke(1, 2, 1, 2));
            ASSERT_EQ(Memory(layer), ring)
                << "the ring was not stamped as drawn:" << Differences(Memory(layer), ring);

            Brush({long(pieces[0])}, 1);
            ASSERT_TRUE(Key("g", Qt::Key_G));
            if (*k.mode) {
                ASSERT_TRUE(Key(k.mode, k.modeLast));
            }
            ASSERT_TRUE(Stroke(k.c0, k.r0, k.c1, k.r1));
            EXPECT_EQ(levelEDIT->history.UndoName(), *k.mode ? "Fill" : "Terrain");
            EXPECT_EQ(Memory(layer), painted)
                << "a cell of the ring was replaced, or the row is not as drawn:"
                << Differences(Memory(layer), painted);
            if (!*k.mode) {
                EXPECT_EQ(Saved(layer), painted);
            }
            ASSERT_TRUE(Key("ctrl+z", Qt::Key_Control));
            EXPECT_EQ(Memory(layer), ring)
                << "one Undo did not take back the paint alone:" << Differences(Memory(layer), ring);
            ASSERT_TRUE(Key("ctrl+z", Qt::Key_Control));
            ASSERT_EQ(Memory(layer), empty) << "the ring's stamp was not undone";
            if (*k.mode) {
                ASSERT_TRUE(Key(k.mode, k.modeLast));
            }
            ASSERT_TRUE(Key("g", Qt::Key_G));
        }
        while (levelEDIT->viewDivisor > 4)
            ASSERT_TRUE(Key("ctrl+equal", Qt::Key_Control));
    }
}

// A terrain stroke or fill that changes no cell says so as the stamp's does:
// a beep, and words first in the status strip, where a reader hears them.
// An empty brush is the eraser: over cells with no terrain it changes nothing.
TEST_F(Terrain, AStrokeOrFillThatChangesNothingBeepsAndSaysSo)
{
    struct Case
    {
        const char* what;
        bool eraser;
        bool painted; // the row painted with the terrain first
        bool boxFill;
        const char* words;
    };
    const Case cases[] = {
        {"the eraser's stroke over empty cells", true, false, false,
         "The stroke changed nothing: the brush is empty, and so were the cells."},
        {"a stroke over the row painted already", false, true, false,
         "The stroke changed nothing: the cells held the terrain already."},
        {"the eraser's Box Fill over empty cells", true, false, true,
         "Box Fill changed nothing: the brush is empty, and so were the cells."},
        {"a Box Fill over the row painted already", false, true, true,
         "Box Fill changed nothing: the cells held the terrain already."},
    };
    auto strip = [] {
        QAccessibleInterface* bar = LevelStatusBar(levelEDIT->window);
        return bar ? bar->text(QAccessible::Name).toStdString() : std::string("(no status bar)");
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(OpenMarkedAtHalfWithTheTool(true));
        const SInt8 layer = levelEDIT->layer;
        if (c.painted) {
            ASSERT_TRUE(Stroke(2, 3, 5, 3));
            ASSERT_EQ(Memory(layer), Expected(kBlobRow));
        }
        if (c.eraser) {
            ASSERT_TRUE(Key("e", Qt::Key_E));
        }
        if (c.boxFill) {
            ASSERT_TRUE(Key("ctrl+b", Qt::Key_Control));
            ASSERT_EQ(fillMODE, FillMode::kBox);
        }
        const std::vector<UInt16> before = Memory(layer);
        const size_t steps = levelEDIT->history.Steps();
        const int beeps = NQP_BeepCount();
        ASSERT_TRUE(DragUntil(
            kTableLeft + 2, kTableTop + 3, kTableLeft + 5, kTableTop + 3,
            [&] { return NQP_BeepCount() > beeps; }, "a beep"));
        Passes(2);
        EXPECT_EQ(NQP_BeepCount(), beeps + 1);
        EXPECT_EQ(Differences(Memory(layer), before), "");
        EXPECT_EQ(levelEDIT->history.Steps(), steps) << levelEDIT->history.UndoName();
        EXPECT_EQ(strip().rfind(c.words, 0), 0u) << "the status strip reads: " << strip();
        EXPECT_NE(ViewTold(levelEDIT->window).find(c.words), std::string::npos)
            << "a reader of the view is told: " << ViewTold(levelEDIT->window);
        fillMODE = FillMode::kNone;
        for (size_t i = 0; i < steps; ++i)
            levelEDIT->history.Undo(levelEDIT);
        Brush({long(pieces[0])}, 1);
    }
}

// With the Terrain tool on, the frame under the pointer shows what a press
// will do: the one cell it paints, showing the level's own pixels, framed in
// the terrain's colour (with the eraser in the brush, framed as the stamp's
// is); never the brush's pieces, which it does not place. At 1/4 and 1/2.
TEST_F(Terrain, TheFrameUnderThePointerShowsTheCellPaintedNotTheBrushsPieces)
{
    ASSERT_NO_FATAL_FAILURE(OpenMarked(false));
    // A row painted first, so that the cells under the frame hold pieces.
    ASSERT_TRUE(Key("g", Qt::Key_G));
    ASSERT_TRUE(Stroke(1, 3, 6, 3));
    ASSERT_TRUE(Key("g", Qt::Key_G));
    ASSERT_FALSE(terrainTOOL);
    // The moss's colour, 40, 160, 60, in the window's 5 bits a channel.
    constexpr UInt16 kMoss = 5 << 10 | 20 << 5 | 7;
    PixMapHandle build = RecordOfWindow(levelEDIT->window)->buildPmap;
    ASSERT_NE(build, nullptr);
    const SInt32 column = kTableLeft + 3, row = kTableTop + 3;
    for (int divisor : {4, 2}) {
        SCOPED_TRACE("at 1/" + std::to_string(divisor));
        while (levelEDIT->viewDivisor > divisor)
            ASSERT_TRUE(Key("ctrl+equal", Qt::Key_Control));
        ASSERT_EQ(levelEDIT->viewDivisor, divisor);
        // A brush of 3 x 2 pieces.
        Brush({long(pieces[0]), long(pieces[1]), long(pieces[2]), long(pieces[2]), long(pieces[1]),
               long(pieces[0])},
              3);
        const Rect cell = ViewOf(*levelEDIT).CellRect(column, row);
        const SInt16 cellW = SInt16(cell.right - cell.left), cellH = SInt16(cell.bottom - cell.top);
        const Rect block{cell.top, cell.left, SInt16(cell.top + 2 * cellH), SInt16(cell.left + 3 * cellW)};
        // The window's pixels of the brush's block other than the level's, but for the cell's frame.
        auto strays = [&] {
            int n = 0;
            for (int v = block.top; v < block.bottom; ++v)
                for (int h = block.left; h < block.right; ++h) {
                    const bool ring =
                        v >= cell.top && v < cell.bottom && h >= cell.left && h < cell.right &&
                        (v == cell.top || v == cell.bottom - 1 || h == cell.left || h == cell.right - 1);
                    if (!ring && (WindowPixel(levelEDIT->window, h, v) & 0x7FFF) != MapPixel(build, h, v))
                        ++n;
                }
            return n;
        };
        // The frame's four sides, at their middles, in a colour.
        auto framedIn = [&](UInt16 colour) {
            const int h = (cell.left + cell.right) / 2, v = (cell.top + cell.bottom) / 2;
            const int at[4][2] = {{h, cell.top}, {h, cell.bottom - 1}, {cell.left, v}, {cell.right - 1, v}};
            for (const auto& p : at)
                if ((WindowPixel(levelEDIT->window, p[0], p[1]) & 0x7FFF) != colour) return false;
            return true;
        };
        ASSERT_EQ(std::system(("xdotool mousemove " + At(OnScreen(column, row))).c_str()), 0);
        ASSERT_TRUE(WaitFor([&] {
            Passes(1);
            return levelEDIT->prevFrame.left == cell.left && levelEDIT->prevFrame.top == cell.top;
        })) << "the brush frame never came to the cell under the pointer";
        PassesUntilQuiet();
        // The stamp's frame shows its pieces: what the look below tells apart.
        EXPECT_GT(strays(), 6 * (cellW - 2) * (cellH - 2) / 2) << "the stamp's brush is not shown";

        ASSERT_TRUE(Key("g", Qt::Key_G));
        ASSERT_TRUE(terrainTOOL);
        EXPECT_TRUE(WaitFor([&] {
            Passes(1);
            return framedIn(kMoss);
        })) << "the cell is never framed in the moss's colour";
        EXPECT_EQ(strays(), 0) << "the frame shows more than the level's cell, framed";

        // The eraser: the cell framed as ever, the level's pixels inside, not an empty cell's.
        ASSERT_TRUE(Key("e", Qt::Key_E));
        PassesUntilQuiet();
        EXPECT_EQ(strays(), 0) << "with the eraser, the frame shows more than the level's cell, framed";
        EXPECT_TRUE(WaitFor([&] {
            Passes(1);
            int drawn = 0, moss = 0;
            for (int v = cell.top; v < cell.bottom; ++v)
                for (int h = cell.left; h < cell.right; ++h) {
                    const UInt16 shown = WindowPixel(levelEDIT->window, h, v) & 0x7FFF;
                    drawn += shown != MapPixel(build, h, v);
                    moss += shown == kMoss;
                }
            return drawn > 0 && moss == 0;
        })) << "the eraser's frame is never drawn, or drawn in the terrain's colour";
        ASSERT_TRUE(Key("g", Qt::Key_G));
        ASSERT_FALSE(terrainTOOL);
    }
}

} // namespace
} // namespace editortest

namespace editortest {
namespace {

TEST_F(Terrain, TheTerrainsWindowNamesTerrainsMarksPiecesUndoesAndSaves)
{
    ASSERT_NO_FATAL_FAILURE(OpenUnmarked());
    const std::string folder = SetFolderOf(*levelEDIT, set);
    NQP_ResponderClear();
    auto press = [](const char(&command)[5]) {
        NQP_ResponderQueue(TerrainsAction(kNQPRespondPress, command));
    };
    // Two terrains, the second renamed and recoloured.
    auto type = [](const char(&field)[5], const char* text) {
        NQP_ResponderQueue(TerrainsAction(kNQPRespondSetText, field, 0, text));
    };
    type("tnam", "moss");
    press("addT");
    type("tnam", "watr");
    press("addT");
    type("tnam", "water");
    press("renT");
    type("tcol", "#1020F0");
    press("colT");
    // Piece 12: its top-left and top moss, its middle the water; its right
    // marked by mistake and taken back with Undo.
    NQP_ResponderQueue(TerrainsAction(kNQPRespondSelectRow, "pcs ", 13));
    press("spt0");
    press("spt0");
    press("spt1");
    press("spt1");
    press("spt8");
    press("spt8");
    press("spt8");
    press("spt3");
    press("undo");
    NQP_ResponderQueue(act::Call([](NQPWindow* w) {
        terrainsWORDS =
            NQP_ControlText(PlatformControl(GetControlByCommand(EngineWindow(w), FourCC("word"))));
    }));
    NQP_ResponderQueue(TerrainsAction(kNQPRespondSelectRow, "trns", 2));
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    ChooseAndDispatch(MenuOf(MenuCommand::kTerrains), ItemOf(MenuCommand::kTerrains), 2);
    EXPECT_EQ(NQP_ResponderPending(), 0) << "the window did not take every action";

    // The piece's own name, as the palette says it, then its marks.
    EXPECT_EQ(terrainsWORDS, PieceName(set, 12) + ": top-left moss, top moss, middle water");
    EXPECT_EQ(terrainCHOSEN, 2);
    TerrainSet read;
    std::string fault;
    ASSERT_EQ(LoadTerrains(folder, Text(set->name), &read, &fault), 0) << fault;
    ASSERT_EQ(read.terrains.size(), 2u);
    EXPECT_EQ(read.terrains[0].name, "moss");
    EXPECT_EQ(read.terrains[1].name, "water");
    EXPECT_EQ(read.terrains[1].red, 0x10);
    EXPECT_EQ(read.terrains[1].green, 0x20);
    EXPECT_EQ(read.terrains[1].blue, 0xF0);
    ASSERT_EQ(read.marks.size(), 1u);
    PieceMarks want;
    want.at[kSpotTopLeft] = want.at[kSpotTop] = 1;
    want.at[kSpotMiddle] = 2;
    EXPECT_TRUE(read.MarksOf(12) == want) << read.DescribeMarks(12);

    // Opened again it shows what was saved; a change cancelled leaves the file.
    std::ifstream in(marksFile, std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    NQP_ResponderClear();
    NQP_ResponderQueue(TerrainsAction(kNQPRespondSelectRow, "pcs ", 13));
    NQP_ResponderQueue(act::Call([](NQPWindow* w) {
        terrainsWORDS =
            NQP_ControlText(PlatformControl(GetControlByCommand(EngineWindow(w), FourCC("word"))));
    }));
    press("delT");
    NQP_ResponderQueue(PressCommand(FourCC("not!")));
    NQP_ResponderQueue(PressCommand(FourCC("dont")));
    ChooseAndDispatch(MenuOf(MenuCommand::kTerrains), ItemOf(MenuCommand::kTerrains), 2);
    EXPECT_EQ(NQP_ResponderPending(), 0);
    EXPECT_NE(terrainsWORDS.find(": top-left moss, top moss, middle water"), std::string::npos)
        << terrainsWORDS;
    std::ifstream after(marksFile, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), std::istreambuf_iterator<char>()), saved);
}

// A name the Terrains window cannot take is refused by Add and Rename, each
// for its own reason and with what to type instead, and a terrain renamed to
// its own name is not; Save stores the marks whatever is left typed in the
// Name field.
TEST_F(Terrain, TheTerrainsWindowRefusesEachNameItCannotTakeInItsOwnWordsAndSavesPastIt)
{
    ASSERT_NO_FATAL_FAILURE(OpenUnmarked());
    const std::string folder = SetFolderOf(*levelEDIT, set);
    NQP_ResponderClear();
    auto press = [](const char(&command)[5]) {
        NQP_ResponderQueue(TerrainsAction(kNQPRespondPress, command));
    };
    auto type = [](const char* text) {
        NQP_ResponderQueue(TerrainsAction(kNQPRespondSetText, "tnam", 0, text));
    };
    auto refused = [] { NQP_ResponderQueue(PressCommand(FourCC("ok  "))); };
    const std::string longName(40, 'm');
    type("moss");
    press("addT");
    type("moss");
    press("addT");
    refused();
    type("\xE6\xB0\xB4 pond");
    press("addT");
    refused();
    type(longName.c_str());
    press("addT");
    refused();
    type("");
    press("addT");
    refused();
    type("stone");
    press("addT");
    // Stone, chosen as it was added, renamed to its own name: no name in use
    // but its own, nothing refused.
    type("stone");
    press("renT");
    // Then renamed as moss.
    type("moss");
    press("renT");
    refused();
    type("\xE6\xB0\xB4 pond");
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    ChooseAndDispatch(MenuOf(MenuCommand::kTerrains), ItemOf(MenuCommand::kTerrains), 2);
    EXPECT_EQ(NQP_ResponderPending(), 0) << "the window did not take every action";

    const std::string isolated = "\"\xE2\x81\xA8";
    const std::string end = "\xE2\x81\xA9\"";
    const std::vector<std::string> said = {
        "The set already has a terrain named " + isolated + "moss" + end +
            ". | Type another name, or choose terrain 1 in the list to rename or recolour it.",
        "The terrain name " + isolated + "\xE6\xB0\xB4 pond" + end +
            " cannot be used: the marks file cannot store the character \"\xE6\xB0\xB4\". | Type the name "
            "with other characters: letters, digits and signs other than < and >.",
        "The terrain name " + isolated + longName + end +
            " is 40 characters long, and a terrain's name holds at most 31. | Type a shorter name.",
        "The Name field is empty, and a terrain needs a name. | Type the terrain's name in the Name field, "
        "then choose Add or Rename.",
        "The set already has a terrain named " + isolated + "moss" + end +
            ". | Type another name, or choose terrain 1 in the list to rename or recolour it.",
    };
    std::vector<std::string> alerts;
    for (const std::string& t : DialogTexts())
        if (t.rfind("The ", 0) == 0) alerts.push_back(t);
    EXPECT_EQ(alerts, said);
    TerrainSet read;
    std::string fault;
    ASSERT_EQ(LoadTerrains(folder, Text(set->name), &read, &fault), 0) << fault;
    ASSERT_EQ(read.terrains.size(), 2u) << "Save did not store the terrains";
    EXPECT_EQ(read.terrains[0].name, "moss");
    EXPECT_EQ(read.terrains[1].name, "stone");
}

// Marks the editor reads that do not match the set are said as they are
// read, each fault its own, and the rest of the marks kept: a terrain named
// twice, a mark of a terrain the set does not name. Marks past the set's end
// are kept for a set resized to hold them, unsaid. The set still paints with
// what matches.
TEST_F(Terrain, MarksThatDoNotMatchTheSetAreSaidAsTheyAreReadAndTheRestKept)
{
    ASSERT_NO_FATAL_FAILURE(OpenMarked(true));
    const SInt8 layer = levelEDIT->layer;
    TerrainSet marks;
    ASSERT_EQ(LoadTerrains(SetFolderOf(*levelEDIT, set), Text(set->name), &marks, nullptr), 0);
    marks.terrains.push_back({"moss", 1, 2, 3});
    PieceMarks stray;
    stray.at[kSpotMiddle] = 5;
    marks.marks[UInt16(kFirstMarked + 60)] = stray;
    marks.marks[UInt16(set->NumPieces() + 2)] = marks.marks[kFirstMarked];
    ASSERT_EQ(SaveTerrains(SetFolderOf(*levelEDIT, set), Text(set->name), marks), 0);
    ForgetTerrains();
    // The first moss, as the Terrains window chooses it first.
    terrainCHOSEN = 1;
    NQP_ResponderClear();
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    ASSERT_TRUE(Key("g", Qt::Key_G));
    EXPECT_EQ(NQP_ResponderPending(), 0) << "the marks were read without a word";
    const std::string said =
        "The terrain marks of the piece set \"" + Text(set->name) +
        "\" do not all match the set; the rest were read. | Its file \"" + Text(set->name) +
        ".terrains\": terrains 1 and 2 are both named \"moss\"; piece " + std::to_string(kFirstMarked + 60) +
        " marks its middle with terrain 5, which the set does not name. Rename one of the two in Piece Sets "
        "> "
        "Tools > Terrains and save. Add the terrain the marks name in Piece Sets > Tools > Terrains, or mark "
        "those pieces again.";
    const std::vector<std::string> texts = DialogTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], said);
    // Every mark kept: the stroke paints the blob's pieces.
    ASSERT_TRUE(Stroke(2, 3, 5, 3));
    EXPECT_EQ(Differences(Memory(layer), Expected(kBlobRow)), "");
    EXPECT_EQ(TerrainsOf(set, SetFolderOf(*levelEDIT, set))->marks.size(), marks.marks.size());
}

// The window's drawn pieces: Basic Stamps is 20 x 15 pieces of 32 pixels,
// drawn whole in a well whose picture starts at (20, 36) of the window; piece
// 12 lies at (384, 0) of it, piece 45 at (160, 64). A mark is an 8-pixel
// square at the piece's corner, the middle of its edge or its centre.
constexpr int kSheetLeft = 20, kSheetTop = 36;

// A click at (h, v) of the drawn pieces.
void ClickSheet(int h, int v, uint16_t modifiers = 0)
{
    NQP_ResponderQueue(act::Mouse(kNQPRespondMouseDown, kSheetLeft + h, kSheetTop + v, modifiers));
    NQP_ResponderQueue(act::Mouse(kNQPRespondMouseUp, kSheetLeft + h, kSheetTop + v, modifiers));
}

// What the Terrains window's buttons and clicks cannot do is said in the
// window's words under the pieces, which a reader hears, with its beep: a
// machine without sound hears no beep. Each refusal has its own words, naming
// what to do instead; the piece's line comes back with the next piece chosen.
std::vector<std::string> terrainsSAID;

TEST_F(Terrain, WhatTheTerrainsWindowCannotDoIsSaidInItsWords)
{
    ASSERT_NO_FATAL_FAILURE(OpenUnmarked());
    NQP_ResponderClear();
    terrainsSAID.clear();
    auto press = [](const char(&command)[5]) {
        NQP_ResponderQueue(TerrainsAction(kNQPRespondPress, command));
        NQP_ResponderQueue(act::Call([](NQPWindow* w) {
            terrainsSAID.push_back(
                NQP_ControlText(PlatformControl(GetControlByCommand(EngineWindow(w), FourCC("word")))));
        }));
    };
    // A click at the middle of piece 13 of the drawn pieces.
    auto click = [] {
        ClickSheet(13 * 32 + 16, 16);
        NQP_ResponderQueue(act::Call([](NQPWindow* w) {
            terrainsSAID.push_back(
                NQP_ControlText(PlatformControl(GetControlByCommand(EngineWindow(w), FourCC("word")))));
        }));
    };
    auto type = [](const char* text) {
        NQP_ResponderQueue(TerrainsAction(kNQPRespondSetText, "tnam", 0, text));
    };
    // No terrain yet: a piece clicked, Rename, Colour, Delete, Undo.
    NQP_ResponderQueue(TerrainsAction(kNQPRespondSelectRow, "pcs ", 13));
    click();
    press("renT");
    press("colT");
    press("delT");
    press("undo");
    // Terrains made, none of them chosen.
    type("moss");
    NQP_ResponderQueue(TerrainsAction(kNQPRespondPress, "addT"));
    NQP_ResponderQueue(TerrainsAction(kNQPRespondSelectRow, "trns", 0));
    click();
    press("renT");
    press("colT");
    press("delT");
    // The 32 a set holds, and one more.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (int i = 2; i <= 33; ++i)
            n.push_back("terrain " + std::to_string(i));
        return n;
    }();
    for (size_t i = 0; i + 1 < names.size(); ++i) {
        type(names[i].c_str());
        NQP_ResponderQueue(TerrainsAction(kNQPRespondPress, "addT"));
    }
    type(names.back().c_str());
    press("addT");
    // The next piece chosen says its own line again.
    NQP_ResponderQueue(TerrainsAction(kNQPRespondSelectRow, "pcs ", 15));
    NQP_ResponderQueue(act::Call([](NQPWindow* w) {
        terrainsSAID.push_back(
            NQP_ControlText(PlatformControl(GetControlByCommand(EngineWindow(w), FourCC("word")))));
    }));
    NQP_ResponderQueue(PressCommand(FourCC("not!")));
    NQP_ResponderQueue(PressCommand(FourCC("dont")));
    const int beeps = NQP_BeepCount();
    ChooseAndDispatch(MenuOf(MenuCommand::kTerrains), ItemOf(MenuCommand::kTerrains), 2);
    EXPECT_EQ(NQP_ResponderPending(), 0) << "the window did not take every action";
    EXPECT_EQ(NQP_BeepCount(), beeps + 10);
    std::string all;
    for (const std::string& w : terrainsSAID)
        all += "\n  " + w;
    ASSERT_EQ(terrainsSAID.size(), 11u) << all;
    const std::string back = terrainsSAID.back();
    terrainsSAID.pop_back();
    EXPECT_EQ(back.rfind(PieceName(set, 14) + ": ", 0), 0u) << back;
    EXPECT_EQ(
        terrainsSAID,
        (std::vector<std::string>{
            "There is no terrain to mark it with yet: type a name under Name and press Add to make one.",
            "There is no terrain to rename yet: type a name under Name and press Add to make one.",
            "There is no terrain to colour yet: type a name under Name and press Add to make one.",
            "There is no terrain to delete yet: type a name under Name and press Add to make one.",
            "There is no change to undo: the terrains and marks are as the window opened them.",
            "No terrain is chosen to mark it with: choose one in the Terrains list first.",
            "No terrain is chosen to rename: choose one in the Terrains list first.",
            "No terrain is chosen to colour: choose one in the Terrains list first.",
            "No terrain is chosen to delete: choose one in the Terrains list first.",
            "A piece set holds no more than 32 terrains: delete one to add another."}));
}

// The colour at (h, v) of the drawn pieces in a picture of the window, 0xRRGGBB.
unsigned SheetPixel(const QImage& window, int h, int v)
{
    return unsigned(window.pixel(kSheetLeft + h, kSheetTop + v)) & 0xFFFFFFu;
}

TEST_F(Terrain, ClicksOnTheDrawnPiecesMarkThemAndTheMarksAreDrawnOverThem)
{
    ASSERT_NO_FATAL_FAILURE(OpenZoomedOut(&pieces));
    set = CurrentSetOf(*levelEDIT);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(Text(set->name), "Basic Stamps");
    const std::string folder = SetFolderOf(*levelEDIT, set);
    marksFile = folder + "/" + TerrainsFileName(Text(set->name));
    ASSERT_FALSE(std::filesystem::exists(marksFile));
    const std::string before = ::testing::TempDir() + "terrains-window-before.png";
    const std::string after = ::testing::TempDir() + "terrains-window-after.png";
    for (const std::string& path : {before, after})
        std::filesystem::remove(path);
    auto grab = [](const std::string& path) {
        NQPResponse r;
        r.kind = kNQPRespondGrab;
        r.text = path;
        NQP_ResponderQueue(r);
    };
    auto type = [](const char(&field)[5], const char* text) {
        NQP_ResponderQueue(TerrainsAction(kNQPRespondSetText, field, 0, text));
    };
    auto words = [] {
        NQP_ResponderQueue(act::Call([](NQPWindow* w) {
            terrainsWORDS =
                NQP_ControlText(PlatformControl(GetControlByCommand(EngineWindow(w), FourCC("word"))));
        }));
    };
    NQP_ResponderClear();
    grab(before);
    type("tnam", "moss");
    type("tcol", "#28A03C");
    NQP_ResponderQueue(TerrainsAction(kNQPRespondPress, "addT"));
    type("tnam", "water");
    type("tcol", "#1020F0");
    NQP_ResponderQueue(TerrainsAction(kNQPRespondPress, "addT"));
    // Moss at piece 12's top-left and top; its right marked and clicked
    // again, its bottom marked and cleared with Shift: both "do not matter".
    NQP_ResponderQueue(TerrainsAction(kNQPRespondSelectRow, "trns", 1));
    ClickSheet(384 + 3, 3);
    ClickSheet(384 + 16, 2);
    ClickSheet(384 + 29, 16);
    ClickSheet(384 + 28, 17);
    ClickSheet(384 + 16, 29);
    ClickSheet(384 + 15, 30, kNQPShiftKey);
    // Water in its middle; moss at piece 45's bottom-right, and at its top,
    // taken back by the window's Undo.
    NQP_ResponderQueue(TerrainsAction(kNQPRespondSelectRow, "trns", 2));
    ClickSheet(384 + 16, 16);
    NQP_ResponderQueue(TerrainsAction(kNQPRespondSelectRow, "trns", 1));
    ClickSheet(160 + 30, 64 + 30);
    ClickSheet(160 + 16, 64 + 1);
    NQP_ResponderQueue(TerrainsAction(kNQPRespondPress, "undo"));
    // The piece clicked last is the one the words tell; back to piece 12.
    ClickSheet(384 + 16, 16, kNQPOptionKey);
    ClickSheet(384 + 16, 16);
    NQP_ResponderQueue(TerrainsAction(kNQPRespondSelectRow, "trns", 2));
    ClickSheet(384 + 16, 16);
    words();
    grab(after);
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    ChooseAndDispatch(MenuOf(MenuCommand::kTerrains), ItemOf(MenuCommand::kTerrains), 2);
    EXPECT_EQ(NQP_ResponderPending(), 0) << "the window did not take every action";

    EXPECT_EQ(terrainsWORDS, PieceName(set, 12) + ": top-left moss, top moss, middle water");
    ASSERT_FALSE(NQP_ResponderRecords().empty());
    const NQPDialogRecord& shown = NQP_ResponderRecords().front();
    EXPECT_EQ(shown.name, "Terrains");
    for (const std::string& unnamed : shown.unnamed)
        ADD_FAILURE() << "a control without a name: " << unnamed;
    for (const std::string& cut : shown.clippedButtons)
        ADD_FAILURE() << "a button's title cut off: " << cut;
    TerrainSet read;
    std::string fault;
    ASSERT_EQ(LoadTerrains(folder, "Basic Stamps", &read, &fault), 0) << fault;
    ASSERT_EQ(read.terrains.size(), 2u);
    EXPECT_EQ(read.terrains[0].name, "moss");
    EXPECT_EQ(read.terrains[1].name, "water");
    ASSERT_EQ(read.marks.size(), 2u);
    PieceMarks twelve, fortyFive;
    twelve.at[kSpotTopLeft] = twelve.at[kSpotTop] = 1;
    twelve.at[kSpotMiddle] = 2;
    fortyFive.at[kSpotBottomRight] = 1;
    EXPECT_TRUE(read.MarksOf(12) == twelve) << read.DescribeMarks(12);
    EXPECT_TRUE(read.MarksOf(45) == fortyFive) << read.DescribeMarks(45);

    // The pictures of the window before and after: each mark's square in its
    // terrain's colour, framed in black; a spot cleared shows the piece as before.
    QImage was(QString::fromStdString(before)), is(QString::fromStdString(after));
    ASSERT_FALSE(was.isNull()) << before;
    ASSERT_FALSE(is.isNull()) << after;
    struct Spot
    {
        int h, v;
        unsigned colour; // 0xFFFFFFFF: as before
    };
    const unsigned kAsBefore = 0xFFFFFFFFu;
    for (const Spot& s :
         {Spot{384 + 4, 4, 0x28A03Cu}, Spot{384 + 16, 4, 0x28A03Cu}, Spot{384 + 16, 16, 0x1020F0u},
          Spot{160 + 28, 64 + 28, 0x28A03Cu}, Spot{384 + 12, 12, 0x000000u}, Spot{384 + 28, 16, kAsBefore},
          Spot{384 + 16, 28, kAsBefore}, Spot{160 + 16, 64 + 4, kAsBefore}, Spot{384 + 4, 28, kAsBefore},
          Spot{200, 200, kAsBefore}}) {
        const unsigned want = s.colour == kAsBefore ? SheetPixel(was, s.h, s.v) : s.colour;
        EXPECT_EQ(SheetPixel(is, s.h, s.v), want) << "at " << s.h << ", " << s.v;
    }
    EXPECT_NE(SheetPixel(was, 384 + 4, 4), 0x28A03Cu) << "the piece itself is not moss-coloured there";
}

TEST_F(Terrain, SavingTheTerrainsWindowOfADamagedMarksFileLeavesTheFileAsItIs)
{
    ASSERT_NO_FATAL_FAILURE(OpenMarked(true));
    // A marks file cut short, as a copy that stopped half-way leaves it: the
    // alert says it is left as it is, and a Save with nothing marked keeps it.
    const std::string damaged = "<plist><dict><key>Version</key><integer>1</integer><key>Terrains</key>";
    std::ofstream(marksFile, std::ios::binary | std::ios::trunc) << damaged;
    ForgetTerrains();
    NQP_ResponderClear();
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    ChooseAndDispatch(MenuOf(MenuCommand::kTerrains), ItemOf(MenuCommand::kTerrains), 2);
    EXPECT_EQ(NQP_ResponderPending(), 0) << "the alert and the window did not each take their answer";
    const std::vector<std::string> texts = DialogTexts();
    ASSERT_FALSE(texts.empty()) << "no alert said the marks could not be read";
    EXPECT_NE(texts[0].find("could not be read, so it has no terrains"), std::string::npos) << texts[0];
    ASSERT_TRUE(std::filesystem::exists(marksFile)) << "the damaged marks file was removed";
    EXPECT_EQ(ReadFile(marksFile), damaged);
}

// A terrain deleted and brought back by the window's Undo is the one chosen
// again: a click on piece 12's middle then marks it with that terrain, not
// with nothing (the only terrain) nor with the one left (the second of two).
TEST_F(Terrain, ATerrainDeletedAndUndoneIsChosenAgainForTheClicks)
{
    struct Case
    {
        const char* name;
        std::vector<const char*> terrains;
        int deleted; // its row, from 1
    };
    for (const Case& c :
         {Case{"the only terrain", {"moss"}, 1}, Case{"the second of two", {"moss", "water"}, 2}}) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(OpenUnmarked());
        const std::string folder = SetFolderOf(*levelEDIT, set);
        NQP_ResponderClear();
        for (const char* t : c.terrains) {
            NQP_ResponderQueue(TerrainsAction(kNQPRespondSetText, "tnam", 0, t));
            NQP_ResponderQueue(TerrainsAction(kNQPRespondPress, "addT"));
        }
        NQP_ResponderQueue(TerrainsAction(kNQPRespondSelectRow, "trns", c.deleted));
        NQP_ResponderQueue(TerrainsAction(kNQPRespondPress, "delT"));
        NQP_ResponderQueue(TerrainsAction(kNQPRespondPress, "undo"));
        ClickSheet(384 + 16, 16);
        NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
        ChooseAndDispatch(MenuOf(MenuCommand::kTerrains), ItemOf(MenuCommand::kTerrains), 2);
        EXPECT_EQ(NQP_ResponderPending(), 0) << "the window did not take every action";
        TerrainSet read;
        std::string fault;
        ASSERT_EQ(LoadTerrains(folder, Text(set->name), &read, &fault), 0) << fault;
        ASSERT_EQ(read.terrains.size(), c.terrains.size());
        EXPECT_EQ(read.MarksOf(12).at[kSpotMiddle], c.deleted) << read.DescribeMarks(12);
        std::filesystem::remove(marksFile);
        ForgetTerrains();
    }
}

// Closed with a change not saved (Cancel, Escape, the close box), the Terrains window asks
// before the change is lost. Don't Save leaves the file and the marks the
// tool paints with as they were; Save writes the change; Cancel goes back to
// the window, the change still in it, and its own Save writes it. Closed
// with no change, or with a change undone, it asks nothing.
TEST_F(Terrain, ClosingTheTerrainsWindowWithAChangeNotSavedAsksBeforeItIsLost)
{
    const NQPResponse cancel = PressCommand(FourCC("not!")), escape = act::Key(27);
    // The title bar's close box, as the window manager asks the window to close.
    const NQPResponse closeBox = act::Call([](NQPWindow* w) { NQP_WindowFrameWidget(w)->close(); });
    const NQPResponse dont = PressCommand(FourCC("dont")), save = act::PressTitled("Save"),
                      back = act::PressTitled("Cancel");
    struct Case
    {
        const char* name;
        int changes; // presses of the top-left button of piece 1: 0, or 1 and Undo
        bool undone;
        NQPResponse close;
        std::vector<NQPResponse> answers;
        bool written;
    };
    const Case cases[] = {
        {"Cancel, Don't Save", 1, false, cancel, {dont}, false},
        {"Escape, Don't Save", 1, false, escape, {dont}, false},
        {"Cancel, Save", 1, false, cancel, {save}, true},
        {"Escape, Cancel, then the window's Save",
         1,
         false,
         escape,
         {back, PressCommand(FourCC("ok  "))},
         true},
        {"no change, Cancel", 0, false, cancel, {}, false},
        {"a change undone, Escape", 1, true, escape, {}, false},
        {"the close box, Don't Save", 1, false, closeBox, {dont}, false},
        {"the close box, Save", 1, false, closeBox, {save}, true},
        {"no change, the close box", 0, false, closeBox, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(OpenMarked(false));
        const std::string folder = SetFolderOf(*levelEDIT, set);
        const std::string before = ReadFile(marksFile);
        const PieceMarks was = TerrainsOf(set, folder)->MarksOf(kFirstMarked);
        NQP_ResponderClear();
        NQP_ResponderQueue(TerrainsAction(kNQPRespondSelectRow, "pcs ", kFirstMarked + 1));
        for (int i = 0; i < c.changes; ++i)
            NQP_ResponderQueue(TerrainsAction(kNQPRespondPress, "spt0"));
        if (c.undone) NQP_ResponderQueue(TerrainsAction(kNQPRespondPress, "undo"));
        NQP_ResponderQueue(c.close);
        for (const NQPResponse& a : c.answers)
            NQP_ResponderQueue(a);
        const std::string question =
            "Save changes to the terrains of the piece set \"" + Text(set->name) + "\"?";
        auto asked = [&] {
            const std::vector<std::string> texts = DialogTexts();
            return std::count_if(texts.begin(), texts.end(),
                                 [&](const std::string& t) { return t.find(question) != std::string::npos; });
        };
        const auto askedBefore = asked();
        ChooseAndDispatch(MenuOf(MenuCommand::kTerrains), ItemOf(MenuCommand::kTerrains), 2);
        EXPECT_EQ(NQP_ResponderPending(), 0) << "the window and the question did not take every answer";
        EXPECT_EQ(asked() - askedBefore, c.answers.empty() ? 0 : 1) << question;
        const PieceMarks is = TerrainsOf(set, folder)->MarksOf(kFirstMarked);
        if (c.written) {
            EXPECT_TRUE(ReadFile(marksFile) != before) << "the marks file was left as it was";
            EXPECT_FALSE(is == was) << "the tool paints with the marks from before";
        } else {
            EXPECT_TRUE(ReadFile(marksFile) == before) << "the marks file was written";
            EXPECT_TRUE(is == was) << "the tool paints with the change not saved";
        }
    }
}

// A Save that would replace the marks another program wrote while the
// window was up asks first. Kept as that program wrote them (the question's
// Cancel), the window says so, stays open with its change, and nothing is
// said to have failed; a second Save then writes the change over that file
// (Replace), or the window's Cancel leaves it (Don't Save).
TEST_F(Terrain, TheTerrainsWindowKeepsItsChangesWhenReplacingAnotherProgramsFileIsDeclined)
{
    struct Case
    {
        const char* name;
        bool replace;
    };
    for (const Case& c : {Case{"then Cancel, Don't Save", false}, Case{"then Save, Replace", true}}) {
        SCOPED_TRACE(c.name);
        // A set of the levels file's own (another program's changes to the
        // game's built-in sets are not asked about): the sample's Garden
        // Bricks in Garden Path, marked as a corner set.
        ASSERT_NE(OpenLevel("Garden Path"), nullptr);
        levelEDIT->ChoosePieceSetName("Garden Bricks", 1);
        set = CurrentSetOf(*levelEDIT);
        ASSERT_NE(set, nullptr);
        ASSERT_EQ(Text(set->name), "Garden Bricks");
        const std::string folder = SetFolderOf(*levelEDIT, set);
        TerrainSet ours;
        ours.terrains.push_back({"moss", 40, 160, 60});
        MarkCornerLayout(&ours, kFirstMarked, 1);
        ASSERT_EQ(SaveTerrains(folder, Text(set->name), ours), 0);
        marksFile = folder + "/" + TerrainsFileName(Text(set->name));
        ForgetTerrains();
        const PieceMarks was = TerrainsOf(set, folder)->MarksOf(kFirstMarked);
        // The other program's marks: these with a terrain added.
        TerrainSet theirs = *TerrainsOf(set, folder);
        theirs.terrains.push_back({"sand", 200, 180, 90});
        static std::string text, path;
        text = TerrainsText(theirs);
        path = marksFile;
        NQP_ResponderClear();
        NQP_ResponderQueue(TerrainsAction(kNQPRespondSelectRow, "pcs ", kFirstMarked + 1));
        NQP_ResponderQueue(TerrainsAction(kNQPRespondPress, "spt0"));
        NQP_ResponderQueue(
            act::Call([](NQPWindow*) { std::ofstream(path, std::ios::binary | std::ios::trunc) << text; }));
        NQP_ResponderQueue(PressCommand(FourCC("ok  "))); // Save
        NQP_ResponderQueue(PressCommand(FourCC("not!"))); // "Replace it with your version?": Cancel
        NQP_ResponderQueue(PressCommand(FourCC("ok  "))); // what became of the Save: OK
        if (c.replace) {
            NQP_ResponderQueue(PressCommand(FourCC("ok  "))); // Save again
            NQP_ResponderQueue(PressCommand(FourCC("ok  "))); // Replace
        } else {
            NQP_ResponderQueue(PressCommand(FourCC("not!"))); // the window's Cancel
            NQP_ResponderQueue(
                PressCommand(FourCC("dont"))); // "Save changes to the terrains...?": Don't Save
        }
        ChooseAndDispatch(MenuOf(MenuCommand::kTerrains), ItemOf(MenuCommand::kTerrains), 2);
        EXPECT_EQ(NQP_ResponderPending(), 0) << "the window closed before it took every answer";
        // What the window and its questions said (the answers were cleared before it).
        const std::vector<std::string> said = DialogTexts();
        const auto saying = [&said](const std::string& words) {
            return std::count_if(said.begin(), said.end(),
                                 [&](const std::string& t) { return t.find(words) != std::string::npos; });
        };
        EXPECT_EQ(saying("was changed on disk since you opened it. Replace it with your version?"),
                  c.replace ? 2 : 1)
            << ::testing::PrintToString(said);
        EXPECT_EQ(saying("The terrain marks of the piece set \"" + Text(set->name) +
                         "\" were not saved: the file on disk is the one another program wrote, as you "
                         "chose."),
                  1)
            << ::testing::PrintToString(said);
        EXPECT_EQ(saying("could not be saved"), 0) << ::testing::PrintToString(said);
        const TerrainSet* now = TerrainsOf(set, folder);
        ASSERT_NE(now, nullptr);
        if (c.replace) {
            EXPECT_NE(ReadFile(marksFile), text) << "the other program's file was kept";
            EXPECT_FALSE(now->MarksOf(kFirstMarked) == was) << "the window's change was not saved";
            EXPECT_EQ(now->terrains.size(), 1u);
        } else {
            EXPECT_EQ(ReadFile(marksFile), text) << "the other program's file was replaced";
            EXPECT_TRUE(now->MarksOf(kFirstMarked) == was) << "the tool paints with the change not saved";
            EXPECT_EQ(now->terrains.size(), 2u) << "the tool paints without the other program's terrain";
        }
    }
}

TEST_F(Terrain, MarksAnotherProgramWroteAfterTheSetWasFirstReadAreTheOnesShownPaintedAndKept)
{
    ASSERT_NO_FATAL_FAILURE(OpenUnmarked());
    // The window opened while the set has no marks file; a pull brings a team
    // mate's marks (written by another program) while it is up, and a Save
    // with nothing marked says it leaves them.
    TerrainSet theirs;
    theirs.terrains.push_back({"moss", 40, 160, 60});
    MarkBlobLayout(&theirs, kFirstMarked, 1);
    static std::string text, path;
    text = TerrainsText(theirs);
    path = marksFile;
    NQP_ResponderClear();
    NQP_ResponderQueue(
        act::Call([](NQPWindow*) { std::ofstream(path, std::ios::binary | std::ios::trunc) << text; }));
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    ChooseAndDispatch(MenuOf(MenuCommand::kTerrains), ItemOf(MenuCommand::kTerrains), 2);
    EXPECT_EQ(NQP_ResponderPending(), 0);
    const std::vector<std::string> texts = DialogTexts();
    ASSERT_FALSE(texts.empty()) << "no alert said the marks file was kept";
    EXPECT_NE(texts.back().find("were changed on disk since they were read, so their file was left as it is"),
              std::string::npos)
        << texts.back();
    ASSERT_TRUE(std::filesystem::exists(marksFile))
        << "a Save with nothing marked removed the team mate's marks";

    // The window shows them, and a Save with no change keeps them.
    NQP_ResponderClear();
    NQP_ResponderQueue(TerrainsAction(kNQPRespondSelectRow, "pcs ", 3));
    NQP_ResponderQueue(act::Call([](NQPWindow* w) {
        terrainsWORDS =
            NQP_ControlText(PlatformControl(GetControlByCommand(EngineWindow(w), FourCC("word"))));
    }));
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    ChooseAndDispatch(MenuOf(MenuCommand::kTerrains), ItemOf(MenuCommand::kTerrains), 2);
    EXPECT_EQ(NQP_ResponderPending(), 0);
    EXPECT_EQ(terrainsWORDS,
              PieceName(set, 2) +
                  ": top-left empty, top moss, top-right empty, right empty, bottom-right empty, "
                  "bottom empty, bottom-left empty, left empty, middle moss");
    ASSERT_TRUE(std::filesystem::exists(marksFile)) << "the team mate's marks file was removed";
    EXPECT_EQ(ReadFile(marksFile), text);

    // The Terrain tool paints with them.
    Brush({long(pieces[0])}, 1);
    ASSERT_TRUE(Key("g", Qt::Key_G));
    ASSERT_TRUE(Stroke(2, 3, 5, 3));
    ASSERT_TRUE(Stroke(2, 4, 3, 4));
    EXPECT_EQ(Memory(levelEDIT->layer), Expected(kBlobBoth));
}

} // namespace
} // namespace editortest

namespace editortest {
namespace {

// The window's chosen piece drawn large: its picture starts at (684, 164) of
// the window, 144 pixels a side, each third 48; a mark is a 36-pixel square.
constexpr int kBigLeft = 684, kBigTop = 164;

// What the window shows of the piece chosen and its list, read while it is up.
struct TerrainsShown
{
    std::vector<std::string> rows;          // the list's rows 10 to 14
    std::vector<std::string> titles, names; // the nine buttons' titles and what a reader hears
    std::vector<std::string> clipped;       // the buttons whose title is cut off
    std::vector<std::pair<std::string, std::string>> overlapping; // buttons lying over one another
};
TerrainsShown terrainsSHOWN;

void ReadTerrainsShown(NQPWindow* w)
{
    TerrainsShown& s = terrainsSHOWN;
    s = TerrainsShown{};
    WindowRef window = EngineWindow(w);
    NQPControl* list = PlatformControl(GetControlByCommand(window, FourCC("pcs ")));
    for (int row = 10; row <= 14; ++row)
        s.rows.push_back(NQP_ControlItem(list, row));
    std::vector<QWidget*> buttons;
    for (int spot = 0; spot < 9; ++spot) {
        QWidget* b =
            NQP_ControlWidget(PlatformControl(GetControlByCommand(window, FourCC("spt0") + UInt32(spot))));
        buttons.push_back(b);
        s.titles.push_back(qobject_cast<QAbstractButton*>(b)->text().toStdString());
        s.names.push_back(b->accessibleName().toStdString());
    }
    s.clipped = NQP_TestButtonsNotShownWhole(w);
    QWidget* content = NQP_WindowContentWidget(w);
    const QList<QAbstractButton*> all = content->findChildren<QAbstractButton*>();
    for (QAbstractButton* a : all)
        for (QAbstractButton* b : all)
            if (a < b && a->isVisible() && b->isVisible() &&
                QRect(a->mapTo(content, QPoint(0, 0)), a->size())
                    .intersects(QRect(b->mapTo(content, QPoint(0, 0)), b->size())))
                s.overlapping.emplace_back(a->text().toStdString(), b->text().toStdString());
}

void ClickWindow(int h, int v, uint16_t modifiers = 0)
{
    NQP_ResponderQueue(act::Mouse(kNQPRespondMouseDown, h, v, modifiers));
    NQP_ResponderQueue(act::Mouse(kNQPRespondMouseUp, h, v, modifiers));
}

TEST_F(Terrain, TheTerrainsWindowLeadsEachRowWithWhatDiffersShowsItsButtonsWholeAndMarksTheLargePiece)
{
    ASSERT_NO_FATAL_FAILURE(OpenUnmarked());
    ASSERT_EQ(Text(set->name), "Basic Stamps");
    const std::string folder = SetFolderOf(*levelEDIT, set);
    const std::string picture = ::testing::TempDir() + "terrains-window-large.png";
    std::filesystem::remove(picture);
    // "moss", and a terrain of the longest name a terrain takes.
    const char* const kLong = "Deep water under the old bridge";
    ASSERT_EQ(std::strlen(kLong), 31u);
    NQP_ResponderClear();
    NQP_ResponderQueue(TerrainsAction(kNQPRespondSetText, "tnam", 0, "moss"));
    NQP_ResponderQueue(TerrainsAction(kNQPRespondSetText, "tcol", 0, "#28A03C"));
    NQP_ResponderQueue(TerrainsAction(kNQPRespondPress, "addT"));
    NQP_ResponderQueue(TerrainsAction(kNQPRespondSetText, "tnam", 0, kLong));
    NQP_ResponderQueue(TerrainsAction(kNQPRespondSetText, "tcol", 0, "#1020F0"));
    NQP_ResponderQueue(TerrainsAction(kNQPRespondPress, "addT"));
    // Piece 12: its bottom-right "empty" and its top-right the long terrain by
    // its buttons; moss at its top-left, its bottom-left and its middle by
    // clicks on the piece drawn large, the middle clicked again (cleared).
    NQP_ResponderQueue(TerrainsAction(kNQPRespondSelectRow, "pcs ", 13));
    NQP_ResponderQueue(TerrainsAction(kNQPRespondPress, "spt4"));
    NQP_ResponderQueue(TerrainsAction(kNQPRespondPress, "spt2"));
    NQP_ResponderQueue(TerrainsAction(kNQPRespondPress, "spt2"));
    NQP_ResponderQueue(TerrainsAction(kNQPRespondPress, "spt2"));
    NQP_ResponderQueue(TerrainsAction(kNQPRespondSelectRow, "trns", 1));
    ClickWindow(kBigLeft + 5, kBigTop + 40);
    ClickWindow(kBigLeft + 47, kBigTop + 100);
    ClickWindow(kBigLeft + 72, kBigTop + 72);
    ClickWindow(kBigLeft + 60, kBigTop + 90);
    NQP_ResponderQueue(act::Call(ReadTerrainsShown));
    NQPResponse grab;
    grab.kind = kNQPRespondGrab;
    grab.text = picture;
    NQP_ResponderQueue(grab);
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    ChooseAndDispatch(MenuOf(MenuCommand::kTerrains), ItemOf(MenuCommand::kTerrains), 2);
    EXPECT_EQ(NQP_ResponderPending(), 0) << "the window did not take every action";

    // Each row begins with the piece's number and its marks; its own name, or
    // else its layer, follows.
    const TerrainsShown& shown = terrainsSHOWN;
    EXPECT_EQ(shown.rows,
              (std::vector<std::string>{
                  "9: no marks (Stamps)",
                  "10: no marks (Stamps)",
                  "11: no marks (Henchman Post)",
                  "12: top-left moss, top-right Deep water under the old bridge, bottom-right empty, "
                  "bottom-left moss (Henchman Post)",
                  "13: no marks (Henchman Post)",
              }));
    // The buttons show each spot's value whole, or the long name cut with an
    // ellipsis; a reader hears the spot and its whole value.
    EXPECT_TRUE(shown.clipped.empty()) << "cut off: " << shown.clipped[0];
    EXPECT_TRUE(shown.overlapping.empty())
        << "\"" << shown.overlapping[0].first << "\" lies over \"" << shown.overlapping[0].second << "\"";
    ASSERT_EQ(shown.titles.size(), 9u);
    const std::vector<std::string> titles = {"moss", "any", "", "any", "empty", "any", "moss", "any", "any"};
    for (size_t spot = 0; spot < 9; ++spot)
        if (spot != kSpotTopRight) {
            EXPECT_EQ(shown.titles[spot], titles[spot]) << kTerrainSpotNames[spot];
        }
    EXPECT_NE(shown.titles[kSpotTopRight].find("\u2026"), std::string::npos) << shown.titles[kSpotTopRight];
    EXPECT_EQ(shown.titles[kSpotTopRight].rfind("Deep", 0), 0u) << shown.titles[kSpotTopRight];
    EXPECT_EQ(shown.names, (std::vector<std::string>{"Top-left: moss", "Top: any",
                                                     "Top-right: Deep water under the old bridge",
                                                     "Right: any", "Bottom-right: empty", "Bottom: any",
                                                     "Bottom-left: moss", "Left: any", "Middle: any"}));

    TerrainSet read;
    std::string fault;
    ASSERT_EQ(LoadTerrains(folder, "Basic Stamps", &read, &fault), 0) << fault;
    PieceMarks twelve;
    twelve.at[kSpotTopLeft] = twelve.at[kSpotBottomLeft] = 1;
    twelve.at[kSpotTopRight] = 2;
    twelve.at[kSpotBottomRight] = kTerrainEmpty;
    EXPECT_TRUE(read.MarksOf(12) == twelve) << read.DescribeMarks(12);

    // The large piece: a 36-pixel square of each mark's colour in its corner,
    // framed in black; "empty" white; nothing where no mark is.
    QImage is(QString::fromStdString(picture));
    ASSERT_FALSE(is.isNull()) << picture;
    auto at = [&](int h, int v) { return unsigned(is.pixel(kBigLeft + h, kBigTop + v)) & 0xFFFFFFu; };
    struct Spot
    {
        int h, v;
        unsigned colour;
    };
    for (const Spot& p : {Spot{18, 18, 0x28A03Cu}, Spot{2, 2, 0x28A03Cu}, Spot{34, 34, 0x28A03Cu},
                          Spot{0, 0, 0x000000u}, Spot{35, 18, 0x000000u}, Spot{126, 18, 0x1020F0u},
                          Spot{126, 126, 0xFFFFFFu}, Spot{143, 143, 0x000000u}, Spot{18, 126, 0x28A03Cu}})
        EXPECT_EQ(at(p.h, p.v), p.colour) << "at " << p.h << ", " << p.v;
    for (const Spot& p : {Spot{72, 72, 0}, Spot{72, 18, 0}, Spot{40, 72, 0}})
        EXPECT_NE(at(p.h, p.v), 0x28A03Cu) << "a mark drawn where none is, at " << p.h << ", " << p.v;
}

// A set of one's own from a picture to a painted terrain, as a designer
// makes one: New Piece Set ("Moss Tiles", on Midground), a picture of 4 x 4
// pieces of 32 pixels, each a colour of its own, imported into it (the blank
// set resized to the picture), the 16 pieces marked as a corner set in the
// Terrains window (moss corners by clicks on the drawn pieces, the others
// "empty" by the spots' buttons), then a stroke of the Terrain tool in the
// level and Save: the level on disk holds the set's pieces the marks choose.
TEST_F(Terrain, ASetOfOnesOwnFromAPictureIsMarkedAndPaintedFromItsMarksAlone)
{
    constexpr const char* kOwn = "Moss Tiles";
    ASSERT_NE(OpenLevel(kField), nullptr);
    const std::string folder = levelEDIT->level->customPieceSetsFolder;
    // The set's files taken away and the grid built again, whatever fails.
    struct TakeAway
    {
        std::string folder;
        ~TakeAway()
        {
            std::error_code ignored;
            for (const char* ending : {".plist", ".png", " (alpha).png", ".terrains"})
                std::filesystem::remove(folder + "/" + kOwn + ending, ignored);
            InitPieceSetsLayout(1);
        }
    } takeAway{folder};

    NQPResponse layer;
    layer.kind = kNQPRespondPopup;
    layer.text = "Layer";
    layer.item = 4; // 3 - Midground
    NQP_ResponderClear();
    NQP_ResponderQueue(act::SetText(FourCC("inpu"), kOwn));
    NQP_ResponderQueue(layer);
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    ChooseAndDispatch(MenuOf(MenuCommand::kNewPieceSet), ItemOf(MenuCommand::kNewPieceSet), 2);
    ASSERT_EQ(NQP_ResponderPending(), 0) << "New Piece Set asked less than expected";
    set = CurrentSetOf(*levelEDIT);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(Text(set->name), kOwn);
    ASSERT_EQ(set->basePiece, 30740);
    marksFile = folder + "/" + TerrainsFileName(kOwn);

    // The picture: piece k (row after row) a solid colour of its own.
    QImage picture(4 * 32, 4 * 32, QImage::Format_RGB32);
    for (int k = 0; k < 16; ++k)
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                picture.setPixel(k % 4 * 32 + x, k / 4 * 32 + y, qRgb(8 * k + 40, 200 - 8 * k, 96));
    const std::string path = ::testing::TempDir() + "moss tiles.png";
    ASSERT_TRUE(picture.save(QString::fromStdString(path), "PNG"));
    NQP_ResponderClear();
    NQP_ResponderQueue(act::Choose(path));
    NQP_ResponderQueue(PressCommand(FourCC("ok  "))); // Resize
    NQP_ResponderQueue(PressCommand(FourCC("ok  "))); // what the import did
    ChooseAndDispatch(MenuOf(MenuCommand::kImportPicture), ItemOf(MenuCommand::kImportPicture), 2);
    EXPECT_EQ(NQP_ResponderPending(), 0) << ::testing::PrintToString(DialogTexts());
    EXPECT_EQ(DialogsSaying("The picture \"moss tiles.png\" holds 4 x 4 pieces; the piece set \"Moss Tiles\" "
                            "holds 10 x 15. Resize the set to 4 x 4 pieces and import the picture into it?"),
              1)
        << ::testing::PrintToString(DialogTexts());
    EXPECT_EQ(
        DialogsSaying("The picture \"moss tiles.png\" is now the picture of the piece set \"Moss Tiles\". "
                      "16 pieces without a draw property took one from the new pixels"),
        1)
        << ::testing::PrintToString(DialogTexts());
    set = CurrentSetOf(*levelEDIT);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(Text(set->name), kOwn);
    ASSERT_EQ(set->PiecesH(), 4);
    ASSERT_EQ(set->PiecesV(), 4);

    // Piece k marked as the usual corner set's k-th: moss at its top-left
    // for bit 0 of k, top-right bit 1, bottom-right bit 2, bottom-left bit 3,
    // "empty" at the other corners. Drawn 64 pixels a piece in the window.
    const TerrainSpot corners[4] = {kSpotTopLeft, kSpotTopRight, kSpotBottomRight, kSpotBottomLeft};
    const int cornerH[4] = {4, 59, 59, 4}, cornerV[4] = {4, 4, 59, 59};
    NQP_ResponderClear();
    NQP_ResponderQueue(TerrainsAction(kNQPRespondSetText, "tnam", 0, "moss"));
    NQP_ResponderQueue(TerrainsAction(kNQPRespondSetText, "tcol", 0, "#28A03C"));
    NQP_ResponderQueue(TerrainsAction(kNQPRespondPress, "addT"));
    for (int k = 0; k < 16; ++k) {
        for (int b = 0; b < 4; ++b)
            if ((k >> b) & 1) ClickSheet(k % 4 * 64 + cornerH[b], k / 4 * 64 + cornerV[b]);
        NQP_ResponderQueue(TerrainsAction(kNQPRespondSelectRow, "pcs ", k + 1));
        for (int b = 0; b < 4; ++b)
            if (!((k >> b) & 1)) {
                const char spot[5] = {'s', 'p', 't', char('0' + corners[b]), 0};
                NQP_ResponderQueue(TerrainsAction(kNQPRespondPress, spot));
            }
    }
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    ChooseAndDispatch(MenuOf(MenuCommand::kTerrains), ItemOf(MenuCommand::kTerrains), 2);
    EXPECT_EQ(NQP_ResponderPending(), 0) << "the window did not take every action";
    TerrainSet read, want;
    std::string fault;
    ASSERT_EQ(LoadTerrains(folder, kOwn, &read, &fault), 0) << fault;
    ASSERT_EQ(read.terrains.size(), 1u);
    EXPECT_EQ(read.terrains[0].name, "moss");
    MarkCornerLayout(&want, 0, 1);
    for (UInt16 k = 0; k < 16; ++k)
        EXPECT_TRUE(read.MarksOf(k) == want.MarksOf(k)) << "piece " << k << ": " << read.DescribeMarks(k);

    // Midground by its key (the brush emptied: the tool paints the current
    // set's terrain), the Terrain tool, a stroke over cells 22 to 24 of row 15.
    ASSERT_TRUE(Key("3", Qt::Key_3));
    ASSERT_EQ(levelEDIT->layer, 3);
    while (levelEDIT->viewDivisor < 4)
        ASSERT_TRUE(Key("ctrl+minus", Qt::Key_Control));
    ASSERT_TRUE(Key("g", Qt::Key_G));
    ASSERT_TRUE(terrainTOOL) << "G did not choose the Terrain tool";
    ASSERT_TRUE(Stroke(2, 3, 4, 3)) << ::testing::PrintToString(DialogTexts());
    EXPECT_EQ(levelEDIT->history.UndoName(), "Terrain");

    // Each cell round the stroke takes the corner set's piece of its moss
    // corners: piece k of the 4 x 4 set is numbered 30740 + 256 * (k / 4) + k % 4.
    const SInt32 left = kTableLeft + 1, top = kTableTop + 2;
    const UInt16 rows[3][5] = {
        {30740 + 256 + 0, 30740 + 768 + 0, 30740 + 768 + 0, 30740 + 768 + 0, 30740 + 512 + 0}, // 4 12 12 12 8
        {30740 + 256 + 2, 30740 + 768 + 3, 30740 + 768 + 3, 30740 + 768 + 3, 30740 + 512 + 1}, // 6 15 15 15 9
        {30740 + 0 + 2, 30740 + 0 + 3, 30740 + 0 + 3, 30740 + 0 + 3, 30740 + 0 + 1},           // 2 3 3 3 1
    };
    std::vector<UInt16> expected = empty;
    for (SInt32 r = 0; r < 3; ++r)
        for (SInt32 c = 0; c < 5; ++c)
            expected[size_t((top + r) * kFieldWidth + left + c)] = rows[r][c];
    EXPECT_EQ(Differences(Memory(3), expected), "");
    // The view draws the cells with the picture's colours (1-5-5-5): piece 15
    // (160, 80, 96), piece 4 (72, 168, 96), piece 2 (56, 184, 96).
    struct Shown
    {
        SInt32 column, row;
        UInt16 colour;
    };
    for (const Shown& s : {Shown{22, 15, 0x514C}, Shown{21, 14, 0x26AC}, Shown{21, 16, 0x1EEC}}) {
        const Rect cell = ViewOf(*levelEDIT).CellRect(s.column, s.row);
        EXPECT_EQ(WindowPixel(levelEDIT->window, (cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2) &
                      0x7FFF,
                  s.colour)
            << "the view at cell " << s.column << "," << s.row;
    }
    EXPECT_EQ(Differences(Saved(3), expected), "");
}

} // namespace
} // namespace editortest

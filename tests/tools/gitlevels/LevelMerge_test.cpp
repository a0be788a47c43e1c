// The three-way merge on small levels made in memory: which side's value
// each place takes, and which places are conflicts.
#include "LevelMerge.h"
#include "LevelText.h"
#include "ResizeLevel.h"

#include "NQ_Levels.h"
#include "NQ_PLISTs.h"
#include "NQ_StringUtils.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace level_merge {

// A 3 x 2 level of two layers, two sets, a sky map, two side exits, and a
// note on cell 1.
void MakeLevel(Level& level)
{
    // A cell's index is y * width + x, so in this grid of width 3 cell 4 is at 1,1 and cell 5 at
    // 2,1. The cases below rely on that when they write to piece[layer][cell] directly.
    level.Init(3, 2, 2, 0);
    // Each cell gets its own value, 100 to 105 in layer 0 and 200 to 205 in layer 1, so a cell
    // that lands in the wrong place or layer after a merge shows up by its number.
    for (UInt32 l = 0; l < 2; l++)
        for (UInt32 c = 0; c < 6; c++)
            level.piece[l][c] = UInt16(100 * (l + 1) + c);
    level.AddPieceSet("Rocks");
    level.AddPieceSet("Moss");
    CopyCString("Day", level.skyMap.name);
    // The array has to be given its two entries before the names are copied into them. CopyCString
    // takes the source first and the destination second.
    level.sideExit.ManualInit(2);
    CopyCString("Meadow", level.sideExit[0]);
    CopyCString("", level.sideExit[1]);
    level.doorExit.ManualInit(0);
    // Parameters are kept in a dictionary keyed by the cell's index written as text. Key "1" is
    // the cell at 1,0 only while the width is 3, so a resize that moves the cell must also change
    // its key.
    level.pieceParams = new PlistTag;
    level.pieceParams->SetTagName("Piece Params");
    level.pieceParams->NewDictionary("1")->SetString("Note", "base");
}

// A change made in place to one side's level, after MakeLevel has filled it.
typedef std::function<void(Level&)> Edit;

// Gives a cell's parameters as text, such as "Note = base (string)\n", or "none" when the cell has
// no dictionary, so one string comparison covers both a wrong value and a missing entry.
std::string Note(Level& level, const char* cell)
{
    PlistTag* params = level.pieceParams->FindDictionary(cell, 0);
    return params ? CellParamsText(params, "") : "none";
}

} // namespace level_merge

using namespace level_merge;

TEST(LevelMerge, EachPlaceTakesTheSideThatChangedItOrIsAConflict)
{
    // Each case starts from three equal levels, edits two of them and merges. Some edits touch the
    // same cell in different ways, such as a piece on one side and parameters on the other, to
    // show that these merge as separate places.
    const struct
    {
        const char* what;
        Edit ours, theirs;
        // The exact text of the conflicts, in the order MergeLevels reports them; an empty list
        // means the merge must be clean. Layer 0 is written as Scenery and layer 1 as Background,
        // and a cell by its x,y, so index 5 reads as 2,1.
        std::vector<std::string> conflicts;
        // Checks run on ours after the merge, because MergeLevels writes its result there. Where
        // both sides changed a place differently, ours' value is expected to stay.
        std::function<void(Level&)> expect;
    } cases[] = {
        {"a cell only theirs changed",
         [](Level&) {},
         [](Level& l) { l.piece[1][4] = 7; },
         {},
         [](Level& l) { EXPECT_EQ(l.piece[1][4], 7); }},
        {"a cell only ours changed",
         [](Level& l) { l.piece[0][2] = 9; },
         [](Level& l) { l.piece[1][4] = 7; },
         {},
         [](Level& l) {
             // Edits to different cells, even in different layers, must both survive.
             EXPECT_EQ(l.piece[0][2], 9);
             EXPECT_EQ(l.piece[1][4], 7);
         }},
        {"a cell changed alike",
         [](Level& l) { l.piece[0][0] = 5; },
         [](Level& l) { l.piece[0][0] = 5; },
         {},
         [](Level& l) { EXPECT_EQ(l.piece[0][0], 5); }},
        {"a cell changed two ways",
         [](Level& l) { l.piece[1][5] = 1; },
         [](Level& l) { l.piece[1][5] = 2; },
         {"Background at 2,1: base 205, ours 1, theirs 2"},
         [](Level& l) { EXPECT_EQ(l.piece[1][5], 1); }},
        {"parameters theirs removed",
         [](Level&) {},
         [](Level& l) { l.pieceParams->FindDictionary("1", 0)->Delete(); },
         {},
         [](Level& l) { EXPECT_EQ(Note(l, "1"), "none"); }},
        {"parameters theirs gave a cell",
         [](Level& l) { l.piece[0][3] = 1; },
         [](Level& l) { l.pieceParams->NewDictionary("3")->SetString("Note", "theirs"); },
         {},
         [](Level& l) { EXPECT_EQ(Note(l, "3"), "Note = theirs (string)\n"); }},
        {"parameters changed two ways",
         [](Level& l) { l.pieceParams->FindDictionary("1", 0)->SetString("Note", "o"); },
         [](Level& l) { l.pieceParams->FindDictionary("1", 0)->SetString("Note", "t"); },
         {"params at 1,0: base {Note = base (string)}, ours {Note = o (string)}, theirs {Note = t (string)}"},
         [](Level& l) { EXPECT_EQ(Note(l, "1"), "Note = o (string)\n"); }},
        {"the sky map ours changed and an exit theirs changed",
         [](Level& l) { CopyCString("Night", l.skyMap.name); },
         [](Level& l) { CopyCString("Cave", l.sideExit[1]); },
         {},
         [](Level& l) {
             EXPECT_EQ(std::string(Str(l.skyMap.name)), "Night");
             EXPECT_EQ(std::string(Str(l.sideExit[1])), "Cave");
             // Exit 0 was changed by neither side, so taking theirs' exit 1 must leave it as it
             // was.
             EXPECT_EQ(std::string(Str(l.sideExit[0])), "Meadow");
         }},
        {"an exit changed two ways",
         [](Level& l) { CopyCString("Cave", l.sideExit[0]); },
         [](Level& l) { CopyCString("Hill", l.sideExit[0]); },
         {"side exit 0: base \"Meadow\", ours \"Cave\", theirs \"Hill\""},
         [](Level& l) { EXPECT_EQ(std::string(Str(l.sideExit[0])), "Cave"); }},
        {"the piece sets reordered two ways",
         [](Level& l) { l.AddPieceSet("Ice"); },
         [](Level& l) { CopyCString("Sand", l.psetName[1]); },
         {"piece sets: base [\"Rocks\", \"Moss\"], ours [\"Rocks\", \"Moss\", \"Ice\"], theirs [\"Rocks\", "
          "\"Sand\"]"},
         [](Level& l) { EXPECT_EQ(l.numPieceSets, 3); }},
        {"the piece sets only theirs changed",
         [](Level&) {},
         [](Level& l) { l.AddPieceSet("Ice"); },
         {},
         [](Level& l) {
             // An ASSERT here returns from this lambda only, before the third name is read; the
             // loop still goes on to dispose of the levels.
             ASSERT_EQ(l.numPieceSets, 3);
             EXPECT_EQ(std::string(Str(l.psetName[2])), "Ice");
         }},
        {"the grid only theirs resized",
         [](Level& l) { CopyCString("Night", l.skyMap.name); },
         [](Level& l) {
             // The four numbers are the left, top, right and bottom edges of the new grid in the
             // old grid's coordinates. Here 0 to 4 adds a column at the right, after which index 3
             // is the new cell 3,0 and no longer 0,1.
             Resize(l, 0, 0, 4, 2);
             l.piece[0][3] = 42;
         },
         {},
         [](Level& l) {
             EXPECT_EQ(l.sizeX, 4);
             EXPECT_EQ(l.piece[0][3], 42);
             EXPECT_EQ(std::string(Str(l.skyMap.name)), "Night");
         }},
        {"the grid theirs resized at the left while ours changed cells",
         [](Level& l) {
             // These indices belong to the grid of width 3, while the merged grid is 4 wide. A
             // left edge of -1 shifts x by one, so cell 0 at 0,0 becomes 1,0, index 1, and cell 5
             // at 2,1 becomes 3,1, index 1 * 4 + 3 = 7.
             l.piece[0][0] = 1;
             l.piece[1][5] = 2;
         },
         [](Level& l) { Resize(l, -1, 0, 3, 2); },
         {},
         [](Level& l) {
             ASSERT_EQ(l.sizeX, 4);
             // The zeros at indices 0 and 4 are the column added at the left, one in each row.
             const UInt16 layer0[] = {0, 1, 101, 102, 0, 103, 104, 105};
             const UInt16 layer1[] = {0, 200, 201, 202, 0, 203, 204, 2};
             for (UInt32 c = 0; c < 8; c++) {
                 EXPECT_EQ(l.piece[0][c], layer0[c]) << "cell " << c;
                 EXPECT_EQ(l.piece[1][c], layer1[c]) << "cell " << c;
             }
             // The note moves with its cell from 1,0 to 2,0, so its key goes from "1" to "2" and
             // the old key must be gone.
             EXPECT_EQ(Note(l, "2"), "Note = base (string)\n");
             EXPECT_EQ(Note(l, "1"), "none");
         }},
        {"the grid ours resized at the left while theirs changed cells and a note",
         [](Level& l) { Resize(l, -1, 0, 3, 2); },
         [](Level& l) {
             // The reverse of the case before: ours already has the new grid, so theirs' changes,
             // made with the old indices, have to be carried over to it.
             l.piece[0][0] = 1;
             l.piece[1][5] = 2;
             l.pieceParams->FindDictionary("1", 0)->SetString("Note", "t");
         },
         {},
         [](Level& l) {
             ASSERT_EQ(l.sizeX, 4);
             EXPECT_EQ(l.piece[0][1], 1);
             EXPECT_EQ(l.piece[0][0], 0);
             EXPECT_EQ(l.piece[1][7], 2);
             // A cell neither side edited, old 2,0 with 202, now stands at 3,0.
             EXPECT_EQ(l.piece[1][3], 202);
             EXPECT_EQ(Note(l, "2"), "Note = t (string)\n");
         }},
        {"the grid ours grew at the right and bottom while theirs changed a cell",
         [](Level& l) { Resize(l, 0, 0, 4, 3); },
         [](Level& l) { l.piece[1][5] = 2; },
         {},
         [](Level& l) {
             ASSERT_EQ(l.sizeX, 4);
             ASSERT_EQ(l.sizeY, 3);
             // Growth at the right and bottom keeps each x,y but changes the index: 2,1 goes from
             // 1 * 3 + 2 = 5 to 1 * 4 + 2 = 6.
             EXPECT_EQ(l.piece[1][6], 2);
             EXPECT_EQ(l.piece[1][4], 203);
             // The last cell, at 3,2, lies in the added row and column and is empty.
             EXPECT_EQ(l.piece[1][11], 0);
         }},
        {"the grid theirs cut at the top while ours changed a cell of the row left",
         [](Level& l) { l.piece[0][4] = 9; },
         [](Level& l) { Resize(l, 0, 1, 3, 2); },
         {},
         [](Level& l) {
             // A top edge of 1 drops row 0, so old cell 4 at 1,1 becomes 1,0, index 1. The note on
             // old cell 1 goes with its row and is no conflict, because ours had not changed it.
             ASSERT_EQ(l.sizeY, 1);
             const UInt16 layer0[] = {103, 9, 105};
             for (UInt32 c = 0; c < 3; c++)
                 EXPECT_EQ(l.piece[0][c], layer0[c]) << "cell " << c;
             EXPECT_EQ(Note(l, "1"), "none");
         }},
        {"a cell theirs changed that ours' resize cut away",
         [](Level& l) { Resize(l, 1, 0, 3, 2); },
         [](Level& l) {
             // Ours cuts column 0. Cell 3 at 0,1 is lost with it, so theirs' change there can only
             // be reported, in theirs' own coordinates. Cell 4 at 1,1 survives as 0,1, index 1 * 2
             // + 0 = 2.
             l.piece[1][3] = 7;
             l.piece[0][4] = 8;
         },
         {"Background at 0,1 of theirs, cut away by ours' resize: base 203, ours none, theirs 7"},
         [](Level& l) {
             ASSERT_EQ(l.sizeX, 2);
             EXPECT_EQ(l.piece[0][2], 8);
             // Layer 1 of the same cell, unedited, must move along with layer 0.
             EXPECT_EQ(l.piece[1][2], 204);
         }},
        {"a note ours changed on a cell theirs' resize cut away",
         [](Level& l) { l.pieceParams->FindDictionary("1", 0)->SetString("Note", "o"); },
         [](Level& l) { Resize(l, 2, 0, 3, 2); },
         {"params at 1,0 of ours, cut away by a resize: base {Note = base (string)}, ours {Note = o "
          "(string)}, "
          "theirs {Note = base (string)}"},
         [](Level& l) {
             // Only column 2 is left. The cut is kept even though ours had changed the note at
             // 1,0; the conflict is what tells of the lost change.
             EXPECT_EQ(l.sizeX, 1);
             EXPECT_EQ(Note(l, "1"), "none");
         }},
        {"the grid resized alike on both sides, different cells changed",
         [](Level& l) {
             // Both sides resize first, so the indices that follow are those of the grid of width
             // 4: index 0 is in the added column and 7 is 3,1.
             Resize(l, -1, 0, 3, 2);
             l.piece[0][0] = 5;
         },
         [](Level& l) {
             Resize(l, -1, 0, 3, 2);
             l.piece[1][7] = 6;
         },
         {},
         [](Level& l) {
             ASSERT_EQ(l.sizeX, 4);
             EXPECT_EQ(l.piece[0][0], 5);
             EXPECT_EQ(l.piece[1][7], 6);
             // The old cell 0,0 with its 100 has moved by one column once, not twice.
             EXPECT_EQ(l.piece[0][1], 100);
         }},
        {"the grid resized two ways",
         [](Level& l) { Resize(l, 0, 0, 4, 2); },
         [](Level& l) {
             // With two different new sizes, ours' size stays and the size is a conflict, yet
             // theirs' change to a cell both grids have is still taken.
             Resize(l, 0, 0, 3, 3);
             l.piece[0][0] = 4;
         },
         {"size: base 3 x 2 x 2 (pieces 32 x 32), ours 4 x 2 x 2 (pieces 32 x 32), theirs 3 x 3 x 2 (pieces "
          "32 x 32)"},
         [](Level& l) {
             EXPECT_EQ(l.sizeX, 4);
             EXPECT_EQ(l.sizeY, 2);
             EXPECT_EQ(l.piece[0][0], 4);
         }},
    };
    for (const auto& c : cases) {
        // Puts the case's name into any failure message from this pass of the loop.
        SCOPED_TRACE(c.what);
        Level base, ours, theirs;
        for (Level* level : {&base, &ours, &theirs})
            MakeLevel(*level);
        // Both edits must come before the merge, and base stays unedited so that the merge can
        // tell which side changed a place.
        c.ours(ours);
        c.theirs(theirs);
        std::vector<std::string> found;
        for (const LevelConflict& conflict : MergeLevels(&base, ours, theirs))
            found.push_back(conflict.where + ": base " + conflict.base + ", ours " + conflict.ours +
                            ", theirs " + conflict.theirs);
        // An EXPECT lets the run go on after a mismatch, so the merged level is still checked and
        // all three levels are disposed of.
        EXPECT_EQ(found, c.conflicts);
        c.expect(ours);
        for (Level* level : {&base, &ours, &theirs})
            level->Dispose();
    }
}

TEST(LevelMerge, BothSidesAddingALevelMergeWhatTheyHoldAlike)
{
    // With no base there is no telling which side changed a place: what is equal on both sides is
    // kept, and what differs is a conflict with ours' value left in.
    Level ours, theirs;
    MakeLevel(ours);
    MakeLevel(theirs);
    ours.piece[0][0] = 1;
    theirs.piece[0][0] = 2;
    // Ours still has MakeLevel's 200 here. With a base, theirs' 100 would simply be taken; without
    // one it is a conflict.
    theirs.piece[1][0] = 100;
    CopyCString("Night", theirs.skyMap.name);
    std::vector<std::string> found;
    for (const LevelConflict& conflict : MergeLevels(nullptr, ours, theirs))
        found.push_back(conflict.where + ": base " + conflict.base + ", ours " + conflict.ours + ", theirs " +
                        conflict.theirs);
    // Cell conflicts come first, layer by layer, and the sky map after them. The equal notes,
    // exits and piece sets give none.
    EXPECT_EQ(found, (std::vector<std::string>{"Scenery at 0,0: base none, ours 1, theirs 2",
                                               "Background at 0,0: base none, ours 200, theirs 100",
                                               "sky map: base none, ours \"Day\", theirs \"Night\""}));
    EXPECT_EQ(ours.piece[0][0], 1);
    EXPECT_EQ(ours.piece[0][1], 101);
    EXPECT_EQ(Note(ours, "1"), "Note = base (string)\n");
    EXPECT_EQ(std::string(Str(ours.skyMap.name)), "Day");
    ours.Dispose();
    theirs.Dispose();
}

// Cells of two rows are neighbours in the array, so a run of one piece could wrongly go on into
// the next row. In the first case indices 1 to 4 all hold 5 at width 3, and must give one line for
// 1,0 to 2,0 and another for 0,1 to 1,1.
TEST(LevelText, ALineOfPiecesEndsAtItsRowsEnd)
{
    // One layer's rows, and the lines of its pieces.
    const struct
    {
        const char* what;
        SInt16 w, h;
        // Row by row from the top, w * h values in each case. Empty cells, 0, at the ends of a row
        // are left out of its line.
        std::vector<UInt16> cells;
        std::vector<std::string> lines;
    } cases[] = {
        {"a run reaching the end of the first row, the next row beginning with its piece",
         3,
         3,
         {0, 5, 5, 5, 5, 0, 0, 0, 0},
         {"Scenery at 1,0 to 2,0: piece 5", "Scenery at 0,1 to 1,1: piece 5"}},
        {"a piece filling two rows",
         3,
         3,
         {7, 7, 7, 7, 7, 7, 0, 0, 0},
         {"Scenery at 0,0 to 2,0: piece 7", "Scenery at 0,1 to 2,1: piece 7"}},
        {"one cell at a row's end and one at the next row's start",
         3,
         3,
         {0, 0, 0, 0, 0, 9, 9, 0, 0},
         {"Scenery at 2,1: piece 9", "Scenery at 0,2: piece 9"}},
        {"pieces that vary at a row's end, and the next row's",
         4,
         2,
         {0, 3, 4, 4, 6, 6, 5, 0},
         {"Scenery at 1,0 to 3,0: piece 3; 2x piece 4", "Scenery at 0,1 to 2,1: 2x piece 6; piece 5"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Level level;
        // A single layer, so the piece lines all begin with "Scenery at ".
        level.Init(c.w, c.h, 1, 0);
        for (UInt32 i = 0; i < c.cells.size(); i++)
            level.piece[0][i] = c.cells[i];
        std::vector<std::string> lines;
        std::istringstream text(LevelText(level));
        // Keeps only the lines that start with that prefix; rfind from position 0 can match
        // nowhere else.
        for (std::string line; std::getline(text, line);)
            if (line.rfind("Scenery at ", 0) == 0) lines.push_back(line);
        EXPECT_EQ(lines, c.lines);
        level.Dispose();
    }
}

TEST(LevelText, ARunAsWideAsARoomHasALineAndShorterOnesShareFiveRoomsWidth)
{
    Level level;
    // The edges at columns 40 and 100 used below fit rooms 20 cells wide. The level is 125 wide so
    // that its rows go past the five rooms' edge at 100.
    level.Init(125, 2, 1, 0);
    // A run of 25 is at least a room wide, so it gets a line to itself.
    for (UInt32 x = 0; x < 25; x++)
        level.piece[0][x] = 4;
    // These two touch the long run but must start a new line, which they share with the runs that
    // follow.
    level.piece[0][25] = 5;
    level.piece[0][26] = 6;
    // Across a room's edge (column 40): one line.
    for (UInt32 x = 38; x < 43; x++)
        level.piece[0][x] = x < 40 ? 7 : 8;
    // Runs of more than nine cells, each shorter than a room.
    for (UInt32 x = 0; x < 25; x++)
        level.piece[0][125 + x] = x < 12 ? 3 : 4;
    // Across five rooms' edge (column 100): a line each side, the gaps before it in the first.
    for (UInt32 x = 96; x < 104; x++)
        level.piece[0][125 + x] = x < 98 || x > 101 ? 8 : 9;
    std::vector<std::string> lines;
    std::istringstream text(LevelText(level));
    for (std::string line; std::getline(text, line);)
        if (line.rfind("Scenery at ", 0) == 0) lines.push_back(line);
    // In row 0 the gap from 27 to 37 is written as 11x. and the line crosses column 40 unbroken.
    // In row 1 the runs of 12 and 13 are shorter than a room and share a line, the gap from 25 to
    // 95 gives 71x., and the four 9s at 98 to 101 are split into two and two at column 100.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Scenery at 0,0 to 24,0: piece 4",
                         "Scenery at 25,0 to 42,0: piece 5; piece 6; 11x. 2x piece 7; 3x piece 8",
                         "Scenery at 0,1 to 99,1: 12x piece 3; 13x piece 4; 71x. 2x piece 8; 2x piece 9",
                         "Scenery at 100,1 to 103,1: 2x piece 9; 2x piece 8"}));
    level.Dispose();
}

TEST(LevelMerge, BothSidesAddingALevelOfTwoSizesKeepOursSizeAndNameTheirsCellsBeyondIt)
{
    Level ours, theirs;
    MakeLevel(ours);
    MakeLevel(theirs);
    // Widens theirs to four columns, so index 3 in the next line is 3,0, a cell that ours does not
    // have.
    theirs.SetLevelCorners(0, 0, 4, 2);
    theirs.piece[1][3] = 9;
    std::vector<std::string> found;
    for (const LevelConflict& conflict : MergeLevels(nullptr, ours, theirs))
        found.push_back(conflict.where + ": base " + conflict.base + ", ours " + conflict.ours + ", theirs " +
                        conflict.theirs);
    // The cell beyond ours' size is named before the size itself. The cells both grids have are
    // equal and give no conflict, although their indices differ in row 1.
    EXPECT_EQ(found,
              (std::vector<std::string>{
                  "Background at 3,0 of theirs, cut away by the size ours keeps: base none, ours none, "
                  "theirs 9",
                  "size: base none, ours 3 x 2 x 2 (pieces 32 x 32), theirs 4 x 2 x 2 (pieces 32 x 32)"}));
    EXPECT_EQ(ours.sizeX, 3);
    ours.Dispose();
    theirs.Dispose();
}

// The three-way merge on small levels made in memory: which side's value
// each place takes, and which places are conflicts.
#include "LevelMerge.h"
#include "LevelText.h"

#include "NQ_Levels.h"
#include "NQ_PLISTs.h"
#include "NQ_StringUtils.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace level_merge {

// A 3 x 2 level of two layers, two sets, a sky map, two side exits, and a
// note on cell 1.
void MakeLevel(Level& level)
{
    level.Init(3, 2, 2, 0);
    for (UInt32 l = 0; l < 2; l++)
        for (UInt32 c = 0; c < 6; c++)
            level.piece[l][c] = UInt16(100 * (l + 1) + c);
    level.AddPieceSet("Rocks");
    level.AddPieceSet("Moss");
    CopyCString("Day", level.skyMap.name);
    level.sideExit.ManualInit(2);
    CopyCString("Meadow", level.sideExit[0]);
    CopyCString("", level.sideExit[1]);
    level.doorExit.ManualInit(0);
    level.pieceParams = new PlistTag;
    level.pieceParams->SetTagName("Piece Params");
    level.pieceParams->NewDictionary("1")->SetString("Note", "base");
}

typedef std::function<void(Level&)> Edit;

std::string Note(Level& level, const char* cell)
{
    PlistTag* params = level.pieceParams->FindDictionary(cell, 0);
    return params ? CellParamsText(params, "") : "none";
}

} // namespace level_merge

using namespace level_merge;

TEST(LevelMerge, EachPlaceTakesTheSideThatChangedItOrIsAConflict)
{
    const struct
    {
        const char* what;
        Edit ours, theirs;
        std::vector<std::string> conflicts;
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
             ASSERT_EQ(l.numPieceSets, 3);
             EXPECT_EQ(std::string(Str(l.psetName[2])), "Ice");
         }},
        {"the grid only theirs resized",
         [](Level& l) { CopyCString("Night", l.skyMap.name); },
         [](Level& l) {
             l.SetLevelCorners(0, 0, 4, 2);
             l.piece[0][3] = 42;
         },
         {},
         [](Level& l) {
             EXPECT_EQ(l.sizeX, 4);
             EXPECT_EQ(l.piece[0][3], 42);
             EXPECT_EQ(std::string(Str(l.skyMap.name)), "Night");
         }},
        {"the grid theirs resized while ours changed a cell",
         [](Level& l) { l.piece[0][0] = 1; },
         [](Level& l) { l.SetLevelCorners(0, 0, 4, 2); },
         {"size: base 3 x 2 x 2 (pieces 32 x 32), ours 3 x 2 x 2 (pieces 32 x 32), theirs 4 x 2 x 2 (pieces "
          "32 x "
          "32)"},
         [](Level& l) {
             EXPECT_EQ(l.sizeX, 3);
             EXPECT_EQ(l.piece[0][0], 1);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Level base, ours, theirs;
        for (Level* level : {&base, &ours, &theirs})
            MakeLevel(*level);
        c.ours(ours);
        c.theirs(theirs);
        std::vector<std::string> found;
        for (const LevelConflict& conflict : MergeLevels(base, ours, theirs))
            found.push_back(conflict.where + ": base " + conflict.base + ", ours " + conflict.ours +
                            ", theirs " + conflict.theirs);
        EXPECT_EQ(found, c.conflicts);
        c.expect(ours);
        for (Level* level : {&base, &ours, &theirs})
            level->Dispose();
    }
}

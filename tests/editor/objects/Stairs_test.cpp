// Stairs: one piece at a time, and whole flights from their markers.
#include <gtest/gtest.h>

#include "TNHLevelExtra.h"
#include "TNHLevelObjects.h"
#include "editor/objects/ObjectsKit.h"

namespace {
using namespace objtest;

// Checks how stair pieces land on the Items layer, first one cell at a time through
// SetPiece_Stairs, then as whole flights through BuildStairs. Each case starts from a fresh small
// level holding whatever the stairs must join, avoid or stop at. Flights are compared as the text
// of the whole layer, so a stray piece outside the flight fails just as a missing one does.
TEST(StairPiece, JoinsThroughTheHashAndKeepsOutOfBlockedCells)
{
    struct Case
    {
        const char* what;
        UInt16 existing, stamp, piece;
        // Kind 0 places the number as it is, kind 1 adds 8, and kind -1 counts from custom. Going
        // right the base stands for 124, so 380 gives 5000 + 380 - 124 = 5256; going left it
        // stands for 123.
        SInt8 kind, direction;
        SInt32 custom;
        UInt16 expected;
    } cases[] = {
        {"124 and a placed 635 become 126", 124, 0, 635, 0, 1, 0, 126},
        {"the same pair the other way round does not join", 635, 0, 124, 0, 1, 0, 124},
        {"an empty cell takes the piece", 0, 0, 380, 0, -1, 0, 380},
        {"kind 1: 132 and 643 become 134", 132, 0, 635, 1, 1, 0, 134},
        {"kind 1 moves the piece 8 on", 0, 0, 124, 1, 1, 0, 132},
        {"the stair blocker keeps the cell", 124, 3343, 635, 0, 1, 0, 124},
        {"custom going right: 124 is the second custom piece", 0, 0, 124, -1, 1, 5000, 5000},
        {"custom going right: 380 is that piece + 256", 0, 0, 380, -1, 1, 5000, 5256},
        {"custom going left: 123 is the first custom piece", 0, 0, 123, -1, -1, 4000, 4000},
        {"a ladder top under a stair joins", 380, 0, 2936, 0, 1, 0, 2945},
    };
    for (const Case& c : cases) {
        ObjectLevel o(3, 3);
        // Goes in before the call because the result depends on what the cell holds: 635 onto 124
        // gives 126, but 124 onto 635 leaves plain 124.
        o.level.SetPiece(kItems, 4, c.existing);
        o.level.SetPiece(kStamps, 4, c.stamp);
        SetPiece_Stairs(&o.level, 4, c.piece, c.kind, c.direction, c.custom);
        EXPECT_EQ(o.level.GetPiece(kItems, 4), c.expected) << c.what;
    }
    // Cells outside the level are neither read into nor written.
    ObjectLevel o(3, 3);
    // A 3 x 3 level has cells 0 to 8, so -1 and 9 lie just past either end.
    SetPiece_Stairs(&o.level, -1, 124, 0, 1, 0);
    SetPiece_Stairs(&o.level, 9, 124, 0, 1, 0);
    EXPECT_EQ(o.Layer(kItems), Normal({". . .", ". . .", ". . ."}));
}

// One flight and the layer it should leave. Direction is 1 for right and -1 for left, and kind
// picks the numbers as in the single-piece cases. The cases below fill the fields by position, so
// their order matters.
struct FlightCase
{
    const char* what;
    SInt8 direction, kind;
    UInt8 pair;
    SInt16 markerX, markerY;
    Rows terrain;
    Rows stamps;
    Rows items;
};

// Printed as its description, in test names too.
void PrintTo(const FlightCase& c, std::ostream* os)
{
    *os << c.what;
}

class Flights : public ::testing::TestWithParam<FlightCase>
{
};

TEST_P(Flights, RunDownToTheFloor)
{
    const FlightCase& c = GetParam();
    ObjectLevel o(8, 5);
    // Terrain and stamps must be in place before BuildStairs runs, since they decide where the
    // flight ends and which cells it skips.
    o.Draw(kMidground, c.terrain);
    o.Draw(kStamps, c.stamps);
    LevelExtra extra;
    // The bases differ so that taking the wrong one shows: index 0 serves flights to the left,
    // index 1 those to the right, and both matter only for kind -1.
    extra.customStairs[0] = 4000;
    extra.customStairs[1] = 5000;
    BuildStairs(&o.level, &extra, o.Cell(c.markerX, c.markerY), c.direction, c.kind, c.pair);
    EXPECT_EQ(o.Layer(kItems), Normal(c.items)) << c.what << Show(o.Layer(kItems));
}

const Rows kFloor = {". . . . . . . .", ". . . . . . . .", ". . . . . . . .", "# # # # # # # #",
                     ". . . . . . . ."};
// For the pair case, whose marker at (1, 1) lies right below the second solid piece. The flight
// starts at (0, 1) instead, with 893 where a plain one has 124.
const Rows kLedgeAndFloor = {"# # . . . . . .", ". . . . . . . .", ". . . . . . . .", "# # # # # # # #",
                             ". . . . . . . ."};
const Rows kNoStamps = {};

// Going right from (1, 0), the pair 124 125 comes back at (4, 2), three columns on and two rows
// down, and the flight stops above the solid row 3. Going left mirrors this with 122 123. A
// blocked cell stays empty while the rest of the flight carries on. Descriptions become test
// names, so they must still differ once spaces and punctuation are dropped.
INSTANTIATE_TEST_SUITE_P(
    Builders, Flights,
    ::testing::Values(FlightCase{"down to the right",
                                 1,
                                 0,
                                 0,
                                 1,
                                 0,
                                 kFloor,
                                 kNoStamps,
                                 {". 124 125 . . . . .", ". 380 381 382 383 . . .", ". . . 638 124 125 . .",
                                  ". . . . . . . .", ". . . . . . . ."}},
                      FlightCase{"down to the left",
                                 -1,
                                 0,
                                 0,
                                 6,
                                 0,
                                 kFloor,
                                 kNoStamps,
                                 {". . . . . 122 123 .", ". . . 376 377 378 379 .", ". . 122 123 633 . . .",
                                  ". . . . . . . .", ". . . . . . . ."}},
                      FlightCase{"second look: pieces 8 on",
                                 1,
                                 1,
                                 0,
                                 1,
                                 0,
                                 kFloor,
                                 kNoStamps,
                                 {". 132 133 . . . . .", ". 388 389 390 391 . . .", ". . . 646 132 133 . .",
                                  ". . . . . . . .", ". . . . . . . ."}},
                      FlightCase{"custom going right",
                                 1,
                                 -1,
                                 0,
                                 1,
                                 0,
                                 kFloor,
                                 kNoStamps,
                                 {". 5000 5001 . . . . .", ". 5256 5257 5258 5259 . . .",
                                  ". . . 5514 5000 5001 . .", ". . . . . . . .", ". . . . . . . ."}},
                      FlightCase{"custom going left",
                                 -1,
                                 -1,
                                 0,
                                 6,
                                 0,
                                 kFloor,
                                 kNoStamps,
                                 {". . . . . 3999 4000 .", ". . . 4253 4254 4255 4256 .",
                                  ". . 3999 4000 4510 . . .", ". . . . . . . .", ". . . . . . . ."}},
                      FlightCase{"the blocker keeps its cells",
                                 1,
                                 0,
                                 0,
                                 1,
                                 0,
                                 kFloor,
                                 {". 3343 . . . . . .", ". . 3343 . . . . ."},
                                 {". . 125 . . . . .", ". 380 . 382 383 . . .", ". . . 638 124 125 . .",
                                  ". . . . . . . .", ". . . . . . . ."}},
                      FlightCase{"the pair starts half a piece lower, one cell back",
                                 1,
                                 0,
                                 1,
                                 1,
                                 1,
                                 kLedgeAndFloor,
                                 kNoStamps,
                                 {". . . . . . . .", "893 125 . . . . . .", "380 381 382 383 . . . .",
                                  ". . . . . . . .", ". . . . . . . ."}}),
    NameFromWhat());

} // namespace

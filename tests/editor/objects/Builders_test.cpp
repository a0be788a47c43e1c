// The piece hash and the wall, ladder and stair builders on small levels.
#include <gtest/gtest.h>

#include "Globals.h"
#include "PieceHash.h"
#include "TNHLevelExtra.h"
#include "TNHLevelObjects.h"
#include "editor/objects/ObjectsKit.h"

namespace {
using namespace objtest;

// The pair is looked up as the piece already in the cell first and the piece placed on it second,
// which is why swapping 124 and 635 finds nothing. 0 is the answer for a pair without a join, so
// it can't serve as the result of a real one.
TEST(PieceHash, JoinsOrderedPairsAndKeepsTheLaterJoin)
{
    // Start-up filled the table.
    EXPECT_EQ(GetPieceHash(124, 635), 126);
    EXPECT_EQ(GetPieceHash(635, 124), 0) << "the pair is ordered";
    EXPECT_EQ(GetPieceHash(380, 2936), 2945);
    EXPECT_EQ(GetPieceHash(1044, 124), 1913);
    EXPECT_EQ(GetPieceHash(1, 2), 0) << "a missing pair";

    // The table is one global shared by the tests in this program, so a copy is kept here and put
    // back at the end. The checks in between use EXPECT rather than ASSERT, so a failure still
    // reaches the line that restores it.
    const auto saved = pieceHASH;
    pieceHASH.clear();
    EXPECT_EQ(GetPieceHash(124, 635), 0) << "before the table is filled";
    // The same pair is added twice with different results, so the second call has to replace the
    // first entry rather than be ignored or stored beside it.
    AddHashPiece(7, 9, 100, 0);
    AddHashPiece(7, 9, 200, 0);
    EXPECT_EQ(GetPieceHash(7, 9), 200) << "the later join stands";
    // For existing 7 and placed 9 the key is 9 x 65,536 + 7 = 589,831. The unsigned constants keep
    // the product from overflowing a signed int when the placed piece is large.
    EXPECT_EQ(pieceHASH.count(9u * 65536u + 7u), 1u) << "keyed by placed x 65,536 + existing";
    // Filling the table adds to what is there and doesn't clear it first. The join of 7 and 9 made
    // above therefore survives beside the 14 start-up joins, which gives 15.
    SetupPieceHash();
    EXPECT_EQ(pieceHASH.size(), 14u + 1u);
    pieceHASH = saved;
}

// ---- walls ----

struct WallCase
{
    // Has to differ between the cases, since the test names are made from it and gtest refuses two
    // tests of one name in a suite.
    const char* what;
    // The low bit picks the form: an even marker such as 274 writes one column, and the odd one
    // after it, 275, is the right-hand form. The rest of the number picks the normal or
    // alternative pieces, for some markers depending on the skill.
    UInt16 marker;
    // 0 is Beginner, 1 Intermediate and 2 Advanced.
    UInt8 skill;
    SInt16 markerX, markerY;
    Rows terrain;
    // The whole Items layer after the build. The marker's own row stays empty when the floor is
    // further down, because the wall is placed from the floor upwards.
    Rows items;
};

// Printed as its description, in test names too.
void PrintTo(const WallCase& c, std::ostream* os)
{
    *os << c.what;
}

class Walls : public ::testing::TestWithParam<WallCase>
{
};

// The builder is called directly, without the pass that finds markers on the Stamps layer, so the
// marker is only an argument here and is never drawn in the level.
TEST_P(Walls, BuildDownToTheFloor)
{
    const WallCase& c = GetParam();
    ObjectLevel o(3, 5);
    o.Draw(kMidground, c.terrain);
    // The builder reads the skill from this global. It goes back to 0 straight after the call, so
    // that later tests start from Beginner.
    skillLEVEL = c.skill;
    // Clearing the low bit treats both forms alike: 1043 becomes 1042 and gets variant 1, while
    // 275 becomes 274 and gets 0.
    const UInt8 variant = (c.marker & ~1) == 1042 ? 1 : 0;
    BuildWall(&o.level, c.marker, o.Cell(c.markerX, c.markerY), variant);
    skillLEVEL = 0;
    // Comparing the full layer also catches a piece written in a wrong column or row, not just a
    // missing one.
    EXPECT_EQ(o.Layer(kItems), Normal(c.items)) << c.what << Show(o.Layer(kItems));
}

// The floor fills row 3, so a wall stands in rows 1 and 2, wherever above them its marker is.
const Rows kShaftToFloor = {". . .", ". . .", ". . .", "# # #", ". . ."};
// The floor lies in the lower half of row 3, so a wall reaches into that cell and needs a third
// piece there: 1664, 1920 and 2176 in rows 1 to 3.
const Rows kShaftToHalfFloor = {". . .", ". . .", ". . .", "_ _ _", ". . ."};

// The cases pair each kind of marker with a floor, a cap or a skill. Marker 530 is alternative at
// skill 0 and normal from 1 on, 786 is still alternative at 1 and normal at 2, and 18 stays
// alternative even at 2. A capped wall keeps only its lower piece, because the cell for the upper
// one is taken: with the floor in row 2, 1408 goes in row 1 and nothing in row 0.
INSTANTIATE_TEST_SUITE_P(
    Builders, Walls,
    ::testing::Values(WallCase{"normal wall down an open shaft to the first floor",
                               274,
                               0,
                               1,
                               0,
                               kShaftToFloor,
                               {". . .", ". 1152 .", ". 1408 .", ". . .", ". . ."}},
                      WallCase{"floor in the lower half of the cell below",
                               274,
                               0,
                               1,
                               0,
                               kShaftToHalfFloor,
                               {". . .", ". 1664 .", ". 1920 .", ". 2176 .", ". . ."}},
                      WallCase{"no floor at all writes nothing",
                               274,
                               2,
                               1,
                               0,
                               {". . .", ". . .", ". . .", ". . .", ". . ."},
                               {". . .", ". . .", ". . .", ". . .", ". . ."}},
                      WallCase{"a solid piece above the wall caps it",
                               274,
                               0,
                               1,
                               1,
                               {". # .", ". . .", "# # #", ". . .", ". . ."},
                               {". . .", ". 1408 .", ". . .", ". . .", ". . ."}},
                      WallCase{"a ledge above the wall caps it",
                               274,
                               0,
                               1,
                               1,
                               {". = .", ". . .", "# # #", ". . .", ". . ."},
                               {". . .", ". 1408 .", ". . .", ". . .", ". . ."}},
                      WallCase{"right-hand form writes two columns",
                               275,
                               0,
                               0,
                               0,
                               kShaftToFloor,
                               {". . .", "1153 1154 .", "1409 1410 .", ". . .", ". . ."}},
                      WallCase{"right-hand form half",
                               275,
                               0,
                               0,
                               0,
                               kShaftToHalfFloor,
                               {". . .", "1665 1666 .", "1921 1410 .", "2177 2178 .", ". . ."}},
                      WallCase{"right-hand form in the last column stays on its row",
                               275,
                               0,
                               2,
                               0,
                               kShaftToFloor,
                               {". . .", ". . 1153", ". . 1409", ". . .", ". . ."}},
                      WallCase{"18 is always the alternative form",
                               18,
                               2,
                               1,
                               0,
                               kShaftToFloor,
                               {". . .", ". 1413 .", ". 1669 .", ". . .", ". . ."}},
                      WallCase{"530 at Beginner: alternative",
                               530,
                               0,
                               1,
                               0,
                               kShaftToHalfFloor,
                               {". . .", ". 1415 .", ". 1669 .", ". 1671 .", ". . ."}},
                      WallCase{"530 at Intermediate: normal",
                               530,
                               1,
                               1,
                               0,
                               kShaftToHalfFloor,
                               {". . .", ". 1664 .", ". 1920 .", ". 2176 .", ". . ."}},
                      WallCase{"530 at Advanced: normal",
                               530,
                               2,
                               1,
                               0,
                               kShaftToFloor,
                               {". . .", ". 1152 .", ". 1408 .", ". . .", ". . ."}},
                      WallCase{"786 at Intermediate: alternative",
                               786,
                               1,
                               1,
                               0,
                               kShaftToFloor,
                               {". . .", ". 1413 .", ". 1669 .", ". . .", ". . ."}},
                      WallCase{"787 at Beginner: alternative, right-hand half",
                               787,
                               0,
                               0,
                               0,
                               kShaftToHalfFloor,
                               {". . .", "1416 0 .", "1670 0 .", "1672 0 .", ". . ."}},
                      WallCase{"786 at Advanced: normal",
                               786,
                               2,
                               1,
                               0,
                               kShaftToFloor,
                               {". . .", ". 1152 .", ". 1408 .", ". . .", ". . ."}},
                      WallCase{"1042 over a floor in the lower half writes nothing",
                               1042,
                               0,
                               1,
                               0,
                               kShaftToHalfFloor,
                               {". . .", ". . .", ". . .", ". . .", ". . ."}},
                      WallCase{"1042 over a full floor",
                               1042,
                               0,
                               1,
                               0,
                               kShaftToFloor,
                               {". . .", ". 896 .", ". 896 .", ". . .", ". . ."}},
                      WallCase{"1043 right-hand, capped",
                               1043,
                               0,
                               1,
                               1,
                               {". # .", ". . .", "# # #", ". . .", ". . ."},
                               {". . .", ". 897 .", ". . .", ". . .", ". . ."}}),
    NameFromWhat());

TEST(WallsInTheFirstRow, WriteNothingAboveTheLevel)
{
    // The wall's floor is right below the marker in the first row: the
    // piece one row up would be outside the level.
    ObjectLevel o(3, 3);
    // With the floor in row 1, the lower piece belongs in row 0 and the upper one in row -1.
    o.Draw(kMidground, {". . .", "# # #", ". . ."});
    // Marker 275 would write 1153 and 1154 above 1409 and 1410. The upper pair is outside the
    // level and 1410 would be in column 3 of a level three wide, where a plain cell number plus
    // one would land at the start of the next row. Only 1409 is left.
    BuildWall(&o.level, 275, o.Cell(2, 0), 0);
    EXPECT_EQ(o.Layer(kItems), Normal({". . 1409", ". . .", ". . ."})) << Show(o.Layer(kItems));
}

// ---- ladders ----

struct LadderCase
{
    const char* what;
    // 2816 is the narrow first form and 2817 the wide one; 2818 and 2819 are the same two widths
    // in the second form, which has no top piece.
    UInt16 marker;
    Rows terrain;
    // What the Items layer holds before the build. It matters because the ladder joins with, skips
    // or overwrites what it meets, depending on which of its parts lands there.
    Rows itemsBefore;
    Rows items;
};

// Printed as its description, in test names too.
void PrintTo(const LadderCase& c, std::ostream* os)
{
    *os << c.what;
}

class Ladders : public ::testing::TestWithParam<LadderCase>
{
};

// The first floor below the marker starts the ladder and the next one ends it, so a level without
// a floor gets no ladder at all.
TEST_P(Ladders, GrowDownToTheFloor)
{
    const LadderCase& c = GetParam();
    ObjectLevel o(4, 6);
    o.Draw(kMidground, c.terrain);
    // The existing pieces must be drawn before the build, since the builder looks at a cell's
    // contents before it writes there.
    o.Draw(kItems, c.itemsBefore);
    // The marker is in row 1, not row 0, because a marker in the first row follows a different
    // rule, tested further down. Column 1 leaves room at the right for the second column of a wide
    // ladder.
    BuildLadder(&o.level, c.marker, o.Cell(1, 1));
    EXPECT_EQ(o.Layer(kItems), Normal(c.items)) << c.what << Show(o.Layer(kItems));
}

const Rows kEmpty = {". . . .", ". . . .", ". . . .", ". . . .", ". . . .", ". . . ."};
// The full floor in row 2 puts the top piece in row 1, just above it, and the ladder then passes
// through that floor down to its foot in row 5.
const Rows kFloors = {". . . .", ". . . .", "# # # #", ". . . .", ". . . .", "_ _ _ _"};
// With the first floor in the lower half of row 2, the top piece goes into that same cell, one row
// lower than over a full floor.
const Rows kHalfFloors = {". . . .", ". . . .", "_ _ _ _", ". . . .", ". . . .", "_ _ _ _"};

// The body repeats three pieces, 3192, 3448 and 3704 in the narrow first form, and the foot is the
// next one in turn plus 3. After 3704 comes 3192, so the foot is 3195; in the lower-half case it
// follows 3192 and is 3451. A cell that is skipped still counts as a turn: with 500 in row 3, row
// 4 gets 3704 as before. If either cell of a wide row is taken, neither is written.
INSTANTIATE_TEST_SUITE_P(
    Builders, Ladders,
    ::testing::Values(
        LadderCase{"narrow, first form, through a floor",
                   2816,
                   kFloors,
                   kEmpty,
                   {". . . .", ". 2936 . .", ". 3192 . .", ". 3448 . .", ". 3704 . .", ". 3195 . ."}},
        LadderCase{
            "wide, first form",
            2817,
            kFloors,
            kEmpty,
            {". . . .", ". 2937 2938 .", ". 3193 3194 .", ". 3449 3450 .", ". 3705 3706 .", ". 3196 3197 ."}},
        LadderCase{"narrow, from a floor in the lower half",
                   2816,
                   kHalfFloors,
                   kEmpty,
                   {". . . .", ". . . .", ". 2939 . .", ". 3704 . .", ". 3192 . .", ". 3451 . ."}},
        LadderCase{
            "wide, from a floor in the lower half",
            2817,
            kHalfFloors,
            kEmpty,
            {". . . .", ". . . .", ". 2940 2941 .", ". 3705 3706 .", ". 3193 3194 .", ". 3452 3453 ."}},
        LadderCase{"narrow, second form: no top piece",
                   2818,
                   kFloors,
                   kEmpty,
                   {". . . .", ". . . .", ". 3198 . .", ". 3454 . .", ". 3710 . .", ". 3195 . ."}},
        LadderCase{
            "wide, second form",
            2819,
            kFloors,
            kEmpty,
            {". . . .", ". . . .", ". 3199 3200 .", ". 3455 3456 .", ". 3711 3712 .", ". 3196 3197 ."}},
        LadderCase{"other Items pieces are left where they are",
                   2816,
                   kFloors,
                   {". . . .", ". . . .", ". . . .", ". 500 . .", ". . . .", ". . . ."},
                   {". . . .", ". 2936 . .", ". 3192 . .", ". 500 . .", ". 3704 . .", ". 3195 . ."}},
        LadderCase{
            "a wide ladder needs both cells empty",
            2817,
            kFloors,
            {". . . .", ". . . .", ". . 501 .", ". . . .", ". . . .", ". . . ."},
            {". . . .", ". 2937 2938 .", ". . 501 .", ". 3449 3450 .", ". 3705 3706 .", ". 3196 3197 ."}},
        LadderCase{"narrow first form on 8096 becomes 8099",
                   2816,
                   kFloors,
                   {". . . .", ". 8096 . .", ". . . .", ". . . .", ". . . .", ". . . ."},
                   {". . . .", ". 8099 . .", ". 3192 . .", ". 3448 . .", ". 3704 . .", ". 3195 . ."}},
        LadderCase{
            "wide first form on 8097 8098 becomes 8100 8101",
            2817,
            kFloors,
            {". . . .", ". 8097 8098 .", ". . . .", ". . . .", ". . . .", ". . . ."},
            {". . . .", ". 8100 8101 .", ". 3193 3194 .", ". 3449 3450 .", ". 3705 3706 .", ". 3196 3197 ."}},
        LadderCase{"the foot is written over what is there",
                   2816,
                   kFloors,
                   {". . . .", ". . . .", ". . . .", ". . . .", ". . . .", ". 777 . ."},
                   {". . . .", ". 2936 . .", ". 3192 . .", ". 3448 . .", ". 3704 . .", ". 3195 . ."}},
        LadderCase{"no floor: the ladder never starts", 2816, kEmpty, kEmpty, kEmpty}),
    NameFromWhat());

TEST(LaddersInTheFirstRow, StartInTheMarkersCellWithoutATop)
{
    // The marker is in row 0 and the only floor is in row 2. That floor is the ladder's foot here,
    // not its start: the body begins at once with 3192 and 3448, and the next in turn, 3704, gives
    // the foot 3704 + 3 = 3707.
    ObjectLevel o(3, 4);
    o.Draw(kMidground, {". . .", ". . .", "_ _ _", ". . ."});
    BuildLadder(&o.level, 2816, o.Cell(1, 0));
    EXPECT_EQ(o.Layer(kItems), Normal({". 3192 .", ". 3448 .", ". 3707 .", ". . ."}))
        << Show(o.Layer(kItems));
}

} // namespace

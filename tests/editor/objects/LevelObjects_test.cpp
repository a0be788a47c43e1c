// The object passes over a level copy: torches, re-basing, markers,
// platforms, exit frames, jump puzzles and the random pick.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Globals.h"
#include "NQ_BasicUtils.h"
#include "NQ_Keyboards.h"
#include "NQP_Dialog.h"
#include "NQP_Internal.h"
#include "ResponderTestMain.h"
#include "TNHLevelExtra.h"
#include "TNHLevelObjects.h"
#include "editor/LevelWindowKit.h"
#include "editor/objects/ObjectsKit.h"

namespace {
using namespace objtest;

// The generator's step, to know which numbers a pass draws.
UInt32 NextSeed(UInt32 s)
{
    // The product wraps at 32 bits before the remainder is taken, so the casts have to stay where
    // they are. From 12345 the product is 4,094,725,395, its remainder 102,630,215 and the new
    // seed 102,695,304.
    return UInt32((UInt32(s * 331691u) % 199604759u) + 65089u);
}

// Dialogs shown while a test runs, answered or not.
std::vector<std::string> shown;
// Does nothing, so that a dialog with no queued answer doesn't fail the test. The puzzle failure
// cases queue none and read the text from the responder's records instead.
void Ignore(const char*) {}

// Gives each test a fixed seed, Beginner skill and an empty dialog record, since the passes work
// on globals that would otherwise carry over from one test to the next.
class LevelObjects : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        NQP_ResponderClear();
        NQP_ResponderSetFailureHook(Ignore);
        // A fixed start lets a test work out with NextSeed which numbers a pass will draw, and so
        // which pieces it must choose.
        randomSEED = 12345;
        skillLEVEL = 0;
    }
    void TearDown() override
    {
        // The hook is global to the program, so the usual one has to come back, or unanswered
        // dialogs in later tests would go unnoticed.
        NQP_ResponderSetFailureHook(testmain::Unanswered);
        NQP_ResponderClear();
        skillLEVEL = 0;
    }
    // The texts of every dialog recorded since the test began.
    static std::vector<std::string> Texts()
    {
        std::vector<std::string> out;
        for (const NQPDialogRecord& r : NQP_ResponderRecords())
            for (const std::string& t : r.texts)
                out.push_back(t);
        return out;
    }
    // Looks for the text as part of a dialog's text, so a case can check one sentence or number
    // without spelling out the whole message.
    static bool Shows(const std::string& text)
    {
        for (const std::string& t : Texts())
            if (t.find(text) != std::string::npos) return true;
        return false;
    }
};

TEST_F(LevelObjects, TorchesRebasingAndPlatforms)
{
    // Twenty columns by three rows hold two complete torch holders, one without its lower piece
    // and some single pieces that are only re-based.
    ObjectLevel o(20, 3);
    o.level.SetPiece(kAnimation, o.Cell(5, 0), 17228);
    o.level.SetPiece(kAnimation, o.Cell(5, 1), 17229);
    o.level.SetPiece(kAnimation, o.Cell(10, 0), 17231);
    o.level.SetPiece(kAnimation, o.Cell(10, 1), 17740);
    o.level.SetPiece(kAnimation, o.Cell(15, 0), 17484); // nothing below it: no torch
    o.level.SetPiece(kAnimation, o.Cell(2, 2), 17230);
    o.level.SetPiece(kAnimation, o.Cell(3, 2), 17487);
    o.level.SetPiece(kAnimation, o.Cell(4, 2), 17743);
    // 999 belongs to none of the re-based pieces, so it must come through unchanged.
    o.level.SetPiece(kAnimation, o.Cell(6, 2), 999);
    o.level.SetPiece(kMidground, o.Cell(0, 2), 2600);
    o.level.SetPiece(kMidground, o.Cell(1, 2), 2601);
    LevelExtra extra;
    // Values other than 0 are put in first, to show that a level without a random marker resets
    // both fields instead of leaving them as they were.
    extra.randCount = 4;
    extra.randPick = 3;

    // Cells are visited from the last: the holder at column 10 draws first.
    const UInt32 first = NextSeed(12345), second = NextSeed(first);
    // Each draw picks one of eight torches two cells wide, so the offset is even and runs from 0
    // to 14. From seed 12345 the first draw gives 0 for column 10, and the second, 25,391,693,
    // gives 2 x 5 = 10 for column 5.
    const UInt16 k10 = UInt16(2 * (first % 8)), k5 = UInt16(2 * (second % 8));
    BuildLevelObjects(&o.level, &extra);

    // The holder at column 15 has nothing below it and must not draw either, or the seed would be
    // one step further on.
    EXPECT_EQ(randomSEED, second) << "one draw per torch, none for the pick";
    EXPECT_EQ(extra.randCount, 0);
    EXPECT_EQ(extra.randPick, 0);
    // A torch is two cells by two, and its lower row is the upper one plus 256. With the offset
    // 10, column 5 gets 17478 and 17479 over 17734 and 17735.
    const std::string t5a = std::to_string(17468 + k5), t5b = std::to_string(17469 + k5);
    const std::string t5c = std::to_string(17724 + k5), t5d = std::to_string(17725 + k5);
    const std::string t10a = std::to_string(17468 + k10), t10b = std::to_string(17469 + k10);
    const std::string t10c = std::to_string(17724 + k10), t10d = std::to_string(17725 + k10);
    const std::string blank = ". . . . ";
    // The two holders face different ways: the torch for column 5 covers columns 4 and 5, while
    // the one for column 10 covers columns 10 and 11.
    EXPECT_EQ(o.Layer(kForeground),
              Normal({". . . . " + t5a + " " + t5b + " . . . . " + t10a + " " + t10b + " . . . . . . . .",
                      ". . . . " + t5c + " " + t5d + " . . . . " + t10c + " " + t10d + " . . . . . . . .",
                      blank + blank + blank + blank + blank}))
        << Show(o.Layer(kForeground));
    // Re-based by position: row and column within the room.
    EXPECT_EQ(o.level.GetPiece(kAnimation, o.Cell(5, 0)), 16719 - 14);
    // The expected numbers shift along diagonals. Pieces 17228, 17229, 17484 and 17740 go down by
    // 19 minus the column, plus the row, so column 5 in row 1 gives 14 + 1 = 15. Pieces 17230,
    // 17231, 17487 and 17743 go up by the column plus the row, so column 3 in row 2 gives 3 + 2 =
    // 5.
    EXPECT_EQ(o.level.GetPiece(kAnimation, o.Cell(5, 1)), 15695 - 15);
    EXPECT_EQ(o.level.GetPiece(kAnimation, o.Cell(10, 0)), 16188 + 10);
    EXPECT_EQ(o.level.GetPiece(kAnimation, o.Cell(10, 1)), 18255 - 10);
    EXPECT_EQ(o.level.GetPiece(kAnimation, o.Cell(15, 0)), 16975 - 4);
    EXPECT_EQ(o.level.GetPiece(kAnimation, o.Cell(2, 2)), 15420 + 4);
    EXPECT_EQ(o.level.GetPiece(kAnimation, o.Cell(3, 2)), 16444 + 5);
    EXPECT_EQ(o.level.GetPiece(kAnimation, o.Cell(4, 2)), 17980 + 6);
    EXPECT_EQ(o.level.GetPiece(kAnimation, o.Cell(6, 2)), 999);
    // The left and right halves of a platform both move up by 256, so 2600 and 2601 stay a pair as
    // 2856 and 2857.
    EXPECT_EQ(o.level.GetPiece(kMidground, o.Cell(0, 2)), 2856);
    EXPECT_EQ(o.level.GetPiece(kMidground, o.Cell(1, 2)), 2857);
}

// A marker acts only from its own skill upwards. Below that the midground stays and no animation
// appears; 15736, for instance, leaves 50 alone at skill 0 and swaps it for the animation 2424 at
// 1 and 2.
TEST_F(LevelObjects, SkillMarkersFollowThePreviewsSkill)
{
    struct Case
    {
        UInt16 marker, midground;
        // Indexed by the skill, 0 to 2, with the layers' contents expected after the build. 0 is
        // an empty cell.
        UInt16 midAt[3], animAt[3], stampAt[3];
    } cases[] = {
        {15480, 50, {0, 0, 0}, {2424, 2424, 2424}, {15480, 15480, 15480}},
        {15485, 50, {0, 0, 0}, {2682, 2682, 2682}, {15485, 15485, 15485}},
        {15736, 50, {50, 0, 0}, {0, 2424, 2424}, {15736, 15736, 15736}},
        {15994, 50, {50, 50, 0}, {0, 0, 2426}, {15994, 15994, 15994}},
        {16248, 50, {50, 0, 0}, {0, 0, 0}, {16248, 16248, 16248}},
        {16249, 50, {50, 286, 286}, {0, 0, 0}, {16249, 16249, 16249}},
        {16253, 1069, {1069, 555, 555}, {0, 0, 0}, {16253, 16253, 16253}},
        {16254, 41, {41, 552, 552}, {0, 0, 0}, {16254, 16254, 16254}},
        {16256, 50, {50, 0, 0}, {0, 0, 0}, {16256, 2827, 2827}},
        {16509, 41, {41, 41, 553}, {0, 0, 0}, {16509, 16509, 16509}},
        {16513, 50, {50, 50, 0}, {0, 0, 0}, {16513, 16513, 2828}},
    };
    for (const Case& c : cases)
        for (UInt8 skill = 0; skill < 3; ++skill) {
            // A new level for each marker and skill, because a build changes the level it is given
            // and a second one would start from its results.
            ObjectLevel o(20, 2);
            const SInt32 cell = o.Cell(7, 1);
            o.level.SetPiece(kStamps, cell, c.marker);
            o.level.SetPiece(kMidground, cell, c.midground);
            skillLEVEL = skill;
            // The extra values may be left out by passing null when only the layers matter.
            BuildLevelObjects(&o.level, nullptr);
            const std::string what = std::to_string(c.marker) + " at skill " + std::to_string(skill);
            EXPECT_EQ(o.level.GetPiece(kMidground, cell), c.midAt[skill]) << what;
            EXPECT_EQ(o.level.GetPiece(kAnimation, cell), c.animAt[skill]) << what;
            // Most markers stay on the Stamps layer, but 16256 and 16513 turn into 2827 and 2828
            // once their skill is reached.
            EXPECT_EQ(o.level.GetPiece(kStamps, cell), c.stampAt[skill]) << what;
        }
}

TEST_F(LevelObjects, RandomCountTakesTheHighestMarkerAndPicksBelowIt)
{
    ObjectLevel o(20, 2);
    // 2060 stands for a count of 3 and is the higher of the two markers, so 2058 adds nothing to
    // it.
    o.level.SetPiece(kStamps, o.Cell(3, 0), 2060);
    o.level.SetPiece(kStamps, o.Cell(9, 1), 2058);
    LevelExtra extra;
    for (UInt32 seed : {1u, 777u, 123456789u}) {
        // One draw gives the pick, from 0 to 2. Seed 1 steps to 331,691 + 65,089 = 396,780, which
        // divides by 3, so the pick is 0. The same level is built again for each seed, which works
        // because the markers stay in place.
        randomSEED = seed;
        BuildLevelObjects(&o.level, &extra);
        EXPECT_EQ(extra.randCount, 3);
        EXPECT_EQ(extra.randPick, NextSeed(seed) % 3) << seed;
    }
}

TEST_F(LevelObjects, ItemsPiece19430MarksTheTwoCellsAbove)
{
    ObjectLevel o(20, 3);
    // Row 2 is the first row with two cells above it, so both marks fit, 2835 in row 0 and 15 in
    // row 1.
    o.level.SetPiece(kItems, o.Cell(4, 2), 19430);
    BuildLevelObjects(&o.level, nullptr);
    EXPECT_EQ(o.level.GetPiece(kStamps, o.Cell(4, 0)), 2835);
    EXPECT_EQ(o.level.GetPiece(kStamps, o.Cell(4, 1)), 15);
    // In the first row the cells above are outside the level: nothing is written.
    ObjectLevel top(20, 2);
    top.level.SetPiece(kItems, top.Cell(4, 0), 19430);
    BuildLevelObjects(&top.level, nullptr);
    EXPECT_EQ(top.level.GetPiece(kStamps, top.Cell(4, 0)), 0);
    // The row below is checked too, so marks that belong above can't turn up under the piece
    // instead.
    EXPECT_EQ(top.level.GetPiece(kStamps, top.Cell(4, 1)), 0);
}

// ---- exit frames ----

struct ExitCase
{
    const char* what;
    Rows background;
    Rows midground;
    Rows itemsBefore;
    // The cell of the exit marker 2886, which has to stand directly to the right of the frame: at
    // column 4 it finds a frame ending in column 3, at column 5 it doesn't.
    SInt16 markerX, markerY;
    // The expected pieces start in the row below the one that holds 3142 or 3145, with two rows in
    // all.
    Rows items;
};

TEST_F(LevelObjects, ExitFramesOverTheirFramePieces)
{
    // A frame two cells by two in columns 2 and 3, of mixed exit values, which count together as
    // one frame.
    const Rows frame = {". . . . . . . .", ". . x7 x8 . . . .", ". . x9 x7 . . . .", ". . . . . . . .",
                        ". . . . . . . ."};
    const Rows none = {};
    // The piece left of the frame chooses the set: 3142 gives seven pieces, 3145 six, and another
    // piece none. In the joined case 2955 meets 276 and becomes 2440, while 532 and 2439 are
    // simply replaced by 2954 and 3211.
    const ExitCase cases[] = {
        {"over 3142",
         frame,
         {". . . . . . . .", ". 3142 . . . . . ."},
         none,
         4,
         1,
         {". . . . . . . .", ". . . . . . . .", "2952 2953 2954 2955 . . . .", ". 3209 3210 3211 . . . .",
          ". . . . . . . ."}},
        {"over 3142, joined with the pieces there",
         frame,
         {". . . . . . . .", ". 3142 . . . . . ."},
         {". . . . . . . .", ". . . . . . . .", ". . 532 276 . . . .", ". . . 2439 . . . ."},
         4,
         1,
         {". . . . . . . .", ". . . . . . . .", "2952 2953 2954 2440 . . . .", ". 3209 3210 3211 . . . .",
          ". . . . . . . ."}},
        {"over 3145",
         frame,
         {". . . . . . . .", ". 3145 . . . . . ."},
         none,
         4,
         1,
         {". . . . . . . .", ". . . . . . . .", ". 3465 3466 3467 . . . .", ". 3721 3722 3723 . . . .",
          ". . . . . . . ."}},
        {"over neither",
         frame,
         {". . . . . . . .", ". 3000 . . . . . ."},
         none,
         4,
         1,
         {". . . . . . . .", ". . . . . . . .", ". . . . . . . .", ". . . . . . . .", ". . . . . . . ."}},
        {"too far left of the marker",
         frame,
         {". . . . . . . .", ". 3142 . . . . . ."},
         none,
         5,
         1,
         {". . . . . . . .", ". . . . . . . .", ". . . . . . . .", ". . . . . . . .", ". . . . . . . ."}},
        {"a frame touching the level's top row",
         {". . x7 x7 . . . .", ". . x7 x7 . . . .", ". . . . . . . ."},
         {". 3142 . . . . . ."},
         none,
         4,
         0,
         {". . . . . . . .", "2952 2953 2954 2955 . . . .", ". 3209 3210 3211 . . . .", ". . . . . . . .",
          ". . . . . . . ."}},
    };
    for (const ExitCase& c : cases) {
        ObjectLevel o(8, 5);
        o.Draw(kBackground, c.background);
        o.Draw(kMidground, c.midground);
        o.Draw(kItems, c.itemsBefore);
        // The marker is set last, on a layer of its own, so it doesn't disturb the frame or the
        // piece beside it.
        o.level.SetPiece(kStamps, o.Cell(c.markerX, c.markerY), 2886);
        BuildLevelObjects(&o.level, nullptr);
        EXPECT_EQ(o.Layer(kItems), Normal(c.items)) << c.what << Show(o.Layer(kItems));
    }
}

TEST_F(LevelObjects, FrameWalkStopsAtTheLevelsTopAndLeft)
{
    ObjectLevel o(4, 3);
    o.Draw(kLighting, {"x8 x8 . .", "x8 x8 . .", ". . . ."});
    // Pixels, at 32 to a cell: x is the right edge of the two-cell frame and y lies in its second
    // row. The call changes both as it walks.
    SInt16 x = 64, y = 40;
    // A Rect is given as top, left, bottom, right.
    const Rect limit = {32, 32, 64, 64};
    Rect found = {0, 0, 0, 0};
    ASSERT_TRUE(FindExitPixels_(&o.level, x, y, &limit, &found));
    // The frame fills the level's corner, so the walk has no empty cell to stop it and must end at
    // the edges without reading outside the level.
    EXPECT_LE(x, 1);
    EXPECT_LE(y, 1);
    EXPECT_EQ(found.right, 64);
    EXPECT_EQ(found.bottom, 64);
    // Nothing to the left within the limit.
    ObjectLevel empty(4, 3);
    // The walk above moved both values, so they are set again before each call.
    x = 64;
    y = 40;
    EXPECT_FALSE(FindExitPixels_(&empty.level, x, y, &limit, nullptr));
    // Exit values on the Scenery layer are not a frame.
    ObjectLevel scenery(4, 3);
    scenery.Draw(0, {"x8 x8 . .", "x8 x8 . .", ". . . ."});
    x = 64;
    y = 40;
    EXPECT_FALSE(FindExitPixels_(&scenery.level, x, y, &limit, nullptr));
}

TEST(ExitRect, CopiedIntoAnEmptyOneElseRaisesTheTop)
{
    // A rectangle of zeros counts as empty and takes over all of the first one given.
    Rect into = {0, 0, 0, 0};
    const Rect a = {40, 10, 80, 30};
    SetExitRect(&into, &a);
    EXPECT_EQ(into.top, 40);
    EXPECT_EQ(into.right, 30);
    // The second call isn't a union. A lower rectangle changes nothing in the top, and a higher
    // one moves only the top, from 40 to 20, while the left side stays at 10 and not 50.
    const Rect higher = {20, 50, 60, 70}, lower = {60, 0, 90, 5};
    SetExitRect(&into, &lower);
    EXPECT_EQ(into.top, 40);
    SetExitRect(&into, &higher);
    EXPECT_EQ(into.top, 20);
    EXPECT_EQ(into.left, 10);
}

// ---- jump puzzles ----

// A field of free platform slots with START at (2, 1) and END at (14, 9).
void DrawPuzzleField(ObjectLevel& o)
{
    // A slot 2344 in every second column leaves room for platforms, which are two cells wide. The
    // path goes downwards, so START is put in row 1 and END in row 9.
    for (SInt16 y = 1; y < 10; ++y)
        for (SInt16 x = 0; x < 20; x += 2)
            o.level.SetPiece(kMidground, o.Cell(x, y), 2344);
    for (SInt16 x = 0; x < 20; ++x)
        o.level.SetPiece(kMidground, o.Cell(x, 11), kSolidPiece);
    o.level.SetPiece(kStamps, o.Cell(2, 1), 3339);
    o.level.SetPiece(kStamps, o.Cell(14, 9), 3340);
}

TEST_F(LevelObjects, JumpPuzzleIsTheSameFromTheSameSeed)
{
    std::vector<Rows> built;
    std::vector<UInt32> seedsAfter;
    // Both runs start from a freshly drawn field, since the first build replaces slots by
    // platforms.
    for (int run = 0; run < 2; ++run) {
        ObjectLevel o(20, 12);
        DrawPuzzleField(o);
        randomSEED = 4242;
        skillLEVEL = 2;
        BuildLevelObjects(&o.level, nullptr);
        // The seed kept is the one from before the puzzle's first draw, which is what is needed to
        // build the same puzzle again.
        EXPECT_EQ(jumpPuzzleSeed, 4242u);
        built.push_back(o.Layer(kMidground));
        seedsAfter.push_back(randomSEED);
    }
    EXPECT_EQ(built[0], built[1]) << Show(built[0]) << Show(built[1]);
    EXPECT_NE(seedsAfter[0], 4242u) << "the puzzle drew numbers";
    // Equal seeds afterwards show that both runs drew equally many numbers, so whatever is drawn
    // next agrees as well.
    EXPECT_EQ(seedsAfter[0], seedsAfter[1]);
    int platforms = 0;
    // Counts the left halves, 2856, so a platform of two cells counts once. The search goes on one
    // character after each find until the row has no more.
    for (const std::string& row : built[0])
        for (size_t at = row.find("2856"); at != std::string::npos; at = row.find("2856", at + 1))
            ++platforms;
    EXPECT_GE(platforms, 2) << "a path of platforms" << Show(built[0]);
}

TEST_F(LevelObjects, OptionRebuildsThePreviousPuzzleAndShowsItsSeed)
{
    ObjectLevel o(20, 12);
    DrawPuzzleField(o);
    randomSEED = 98765;
    BuildLevelObjects(&o.level, nullptr);
    const Rows first = o.Layer(kMidground);
    // The second half depends on this seed having been kept, so the test stops here if it wasn't.
    ASSERT_EQ(jumpPuzzleSeed, 98765u);

    ObjectLevel again(20, 12);
    DrawPuzzleField(again);
    randomSEED = 5; // another seed: Option brings the old one back
    const UInt32 option = 0x7FFF0001u;
    NQPI_KeyPressed(option, 58); // the Option key's key code
    // Makes sure that the press is seen as Option being down. Without it the build would start
    // from seed 5 and the comparison would fail for the wrong reason.
    ASSERT_TRUE(KeyDown(139));
    // The answer must be queued before the build, because the dialog with the old seed appears
    // while the build is running.
    NQP_ResponderQueue(editortest::PressCommand(FourCC("ok  ")));
    BuildLevelObjects(&again.level, nullptr);
    // Key state is global, so the key is let go before the checks, or later builds would also
    // bring back an old puzzle.
    NQPI_KeyReleased(option, 58);
    EXPECT_EQ(again.Layer(kMidground), first) << Show(again.Layer(kMidground));
    EXPECT_TRUE(Shows("Previous jump puzzle random seed:"));
    EXPECT_TRUE(Shows("98765"));
    EXPECT_EQ(jumpPuzzleSeed, 98765u);
}

TEST_F(LevelObjects, JumpPuzzleFailuresSayWhy)
{
    struct Case
    {
        const char* what;
        Rows midground;
        Rows stamps;
        const char* text;
        // Left empty where the puzzle fails before its first step; the checks on the seed and the
        // built step are then skipped.
        Rows items;
    } cases[] = {
        {"no free slot two cells to either side",
         {},
         {". . . . . . . . . .", ". . . 3339 . . . . . ."},
         "Jump Puzzle failed because start is invalid.",
         {}},
        {"END above START",
         {". . . . . . . . . .", ". . . . . . . . . .", ". . . . . . . . . .", ". . . . . 2344 . . . ."},
         {". . . . . . 3340 . . .", ". . . . . . . . . .", ". . . 3339 . . . . . ."},
         "Jump Puzzle failed because START must be above END.",
         {}},
        {"a step to a cell without a slot",
         {". . . . . . . . . .", ". . . . . . . . . .", ". . . . . 2344 . . . ."},
         {". . . . . . . . . .", ". . . 3339 . . . . . ."},
         "Jump Puzzle failed because end is invalid.",
         {". . . . . . . . . .", ". . . . . . . . . .", ". . . . . . . . . .", ". . . 3340 3340 . . . . ."}},
    };
    for (const Case& c : cases) {
        // Drops the dialogs of the case before, so its message can't satisfy this one.
        NQP_ResponderClear();
        ObjectLevel o(10, 5);
        o.Draw(kMidground, c.midground);
        o.Draw(kStamps, c.stamps);
        randomSEED = 31337;
        BuildLevelObjects(&o.level, nullptr);
        EXPECT_TRUE(Shows(c.text)) << c.what;
        if (!c.items.empty()) {
            Rows expected = c.items;
            // The table gives four rows and the level has five, so an empty last row is added for
            // the comparison.
            expected.push_back(". . . . . . . . . .");
            EXPECT_EQ(o.Layer(kItems), Normal(expected)) << c.what << Show(o.Layer(kItems));
            EXPECT_TRUE(Shows("Random seed")) << c.what;
            EXPECT_TRUE(Shows("31337")) << c.what;
            // The one step built stays, turned into a platform by the last pass.
            EXPECT_EQ(o.level.GetPiece(kMidground, o.Cell(5, 2)), 2856) << c.what;
            EXPECT_EQ(o.level.GetPiece(kMidground, o.Cell(6, 2)), 2857) << c.what;
        }
    }
}

// ---- large levels ----

TEST_F(LevelObjects, MarkersBeyondCell32767AreBuiltInFull)
{
    // 700,000 cells, so cell numbers need more than 16 bits throughout the passes.
    ObjectLevel o(1000, 700);
    // A wall at column 900 of row 600, far past 32,767 cells, down to a floor.
    for (SInt16 x = 890; x < 910; ++x)
        o.level.SetPiece(kMidground, o.Cell(x, 605), kSolidPiece);
    // The floor is in row 605, so the wall belongs in rows 603 and 604, not next to its marker in
    // row 600.
    o.level.SetPiece(kStamps, o.Cell(900, 600), 274);
    // An exit frame there too, over 3142.
    o.level.SetPiece(kBackground, o.Cell(950, 650), kExit7);
    // A frame of one cell is enough: 3142 at its left, the marker at its right.
    o.level.SetPiece(kMidground, o.Cell(949, 650), 3142);
    o.level.SetPiece(kStamps, o.Cell(951, 650), 2886);
    // And a marker in the very last cell.
    o.level.SetPiece(kStamps, o.Cell(999, 699), 275);
    // The marker in the last cell has no row below it and no column to its right, so the build
    // must leave it without looking past the end of the layers.
    BuildLevelObjects(&o.level, nullptr);
    EXPECT_EQ(o.level.GetPiece(kItems, o.Cell(900, 603)), 1152);
    EXPECT_EQ(o.level.GetPiece(kItems, o.Cell(900, 604)), 1408);
    // The same places relative to 3142 as in the small levels: from column 949, row 650, the upper
    // row starts one to the left and one down, at 948, 651, and ends at 951.
    EXPECT_EQ(o.level.GetPiece(kItems, o.Cell(948, 651)), 2952);
    EXPECT_EQ(o.level.GetPiece(kItems, o.Cell(951, 651)), 2955);
    EXPECT_EQ(o.level.GetPiece(kItems, o.Cell(951, 652)), 3211);
}

} // namespace

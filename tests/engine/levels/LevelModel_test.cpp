/*
 * Exercises a level's cell grid, the global list of levels, and the piece sets whose global
 * numbers the cells store. Global numbers form a grid 256 wide, in which a set covers a rectangle
 * of columns and rows starting at its basePiece, and the level's tables map such a number back to
 * the slot holding the set. Tests that need cells call Init first and Dispose at the end.
 * Hand-made sets enter a slot through Hold, which leaves the tables untouched, so a test that
 * reads a table has to rebuild or sync it first, or call a method that does.
 */
#include "LevelsTestEnv.h"

#include <algorithm>

namespace {

// True needs exactly one entry, so a duplicate fails the check just as absence does. A list that
// does not exist yet counts as not holding the level.
bool InLevelList(Level* level)
{
    return levelList && std::count(levelList->begin(), levelList->end(), level) == 1;
}

// Fills every cell of every layer with a number that names its place.
void Number(Level& level)
{
    // The + 1 keeps the first cell of layer 0 from being 0, the number of an empty cell. Numbers
    // stay distinct between layers only while a layer has at most 1000 cells.
    for (SInt16 l = 0; l < level.numLayers; l++)
        for (SInt32 c = 0; c < level.numPieces; c++)
            level.SetPiece(SInt8(l), c, UInt16(l * 1000 + c + 1));
}

// Gives the number that Number left at column x, row y when the level was oldW cells wide. Layer
// 1, column 5, row 3 at width 6 gives 1000 + 18 + 5 + 1 = 1024.
UInt16 Numbered(SInt16 l, SInt32 x, SInt32 y, SInt32 oldW)
{
    return UInt16(l * 1000 + y * oldW + x + 1);
}

} // namespace

TEST_F(LevelsTest, NewLevelHasItsDefaults)
{
    // Construction alone does not list the level; Init does that, and Dispose takes it out again.
    Level level;
    EXPECT_FALSE(InLevelList(&level));
    EXPECT_EQ(level.cacheLayer, 1);
    EXPECT_EQ(level.pset.Size(), 11u);
    EXPECT_EQ(level.assemblyPset.Size(), 10u);
    EXPECT_EQ(level.numInfoPmaps, 1);
    // The animation table starts as the identity, so a number without animation stands for itself.
    // The set table starts at 0, which says nothing about slot 0 until RebuildPieceSetTable has
    // run.
    for (UInt32 n : {0u, 1u, 300u, 65535u}) {
        EXPECT_EQ(level.animTable[n], n);
        EXPECT_EQ(level.psetTable[n], 0);
        EXPECT_EQ(level.propTable[n], 0);
        EXPECT_EQ(level.maskTable[n], 0);
    }
    EXPECT_EQ(level.skyMap.version, 1);
    EXPECT_EQ(level.skyMap.skyObjects, 1);

    level.Init(40, 28, 9, 0);
    EXPECT_EQ(level.pieceWidth, 32);
    EXPECT_EQ(level.pieceHeight, 32);
    // 40 * 28 cells of 32 pixels give 1120 cells, 1280 pixels across and 896 down.
    EXPECT_EQ(level.numPieces, 1120);
    EXPECT_EQ(level.levelRect.bottom, 896);
    EXPECT_EQ(level.levelRect.right, 1280);
    ASSERT_EQ(level.piece.Size(), 9u);
    for (UInt32 l = 0; l < 9; l++) {
        ASSERT_EQ(level.piece[l].Size(), 1120u);
        EXPECT_EQ(*std::max_element(level.piece[l].data, level.piece[l].data + 1120), 0);
    }
    EXPECT_TRUE(InLevelList(&level));
    level.Init(40, 28, 9, 0);
    EXPECT_TRUE(InLevelList(&level)) << "listed once";
    level.Dispose();
    EXPECT_FALSE(InLevelList(&level));
    EXPECT_EQ(level.numLayers, 0);
    EXPECT_EQ(level.sizeX, 40) << "the sizes stay for a new Init";
    // A second Dispose, and removing a level that is no longer listed, must both do nothing.
    level.Dispose();
    RemoveLevel(&level);
}

TEST_F(LevelsTest, CellsAreAddressedAndClamped)
{
    Level level;
    level.Init(6, 4, 2, 0);
    Number(level);
    // Reading one past the last cell gives 0xFFFF, and writing there is dropped. Cell 0 is read
    // afterwards to show that the write did not wrap round to the start.
    EXPECT_EQ(level.GetPiece(1, level.numPieces), 0xFFFF);
    EXPECT_EQ(level.GetPiece(1, level.numPieces - 1), 1000 + 24);
    level.SetPiece(0, level.numPieces, 7);
    EXPECT_EQ(level.GetPiece(0, 0), 1);

    // The call operator takes column, row, layer and clamps instead of failing: column -3 becomes
    // 0, and column 11, row 4 becomes column 5, row 3, which is cell 3 * 6 + 5 = 23.
    EXPECT_EQ(&level(-3, 2, 1), &level.piece[1][2 * 6 + 0]);
    EXPECT_EQ(&level(6 + 5, 4, 0), &level.piece[0][23]);

    EXPECT_EQ(level.GetPieceNumber(-10, -10), 0);
    // Pixels are divided by the piece size and then clamped. The right edge, 192, gives column 6,
    // one too many, and so lands in column 5.
    EXPECT_EQ(level.GetPieceNumber(level.levelRect.right, 0), 5);
    EXPECT_EQ(level.GetPieceNumber(33, 65), 2 * 6 + 1);

    Rect r = level.GetPieceRect(6 + 1);
    EXPECT_EQ(r.top, 32);
    EXPECT_EQ(r.left, 32);
    EXPECT_EQ(r.bottom, 64);
    EXPECT_EQ(r.right, 64);
    level.Dispose();
}

TEST_F(LevelsTest, EmptyGridsHaveNoCells)
{
    Level level;
    EXPECT_EQ(level.GetPieceNumber(10, 10), 0) << "no piece size yet";
    level.Init(4, 4, 1, 0);
    // Right lies before left, so the width becomes 0. GetPieceRect then has no columns to divide
    // by and must still return, with a rectangle of no width.
    level.SetLevelCorners(2, 0, 1, 4);
    EXPECT_EQ(level.sizeX, 0);
    Rect r = level.GetPieceRect(3);
    EXPECT_EQ(r.right - r.left, 0);
    level.Dispose();
}

TEST_F(LevelsTest, PieceNumberOfALargeLevelNeedsMoreThan16Bits)
{
    Level level;
    level.Init(1000, 700, 1, 0);
    // 31999 / 32 is column 999 and 22399 / 32 is row 699, so the cell is 699,999. The second point
    // gives 40,500, which fits an unsigned 16-bit number but not a signed one.
    EXPECT_EQ(level.GetPieceNumber(31999, 22399), 699 * 1000 + 999);
    EXPECT_EQ(level.GetPieceNumber(32 * 500, 32 * 40), 40 * 1000 + 500);
    level.Dispose();
}

TEST_F(LevelsTest, SetLevelCornersCropsAndExtends)
{
    struct Case
    {
        const char* what;
        // Corners are counted in cells of the old grid, with right and bottom exclusive. A left of
        // -1 therefore adds a column, and -1 to 6 makes the level 7 wide.
        SInt16 left, top, right, bottom;
    } cases[] = {
        {"one empty column on the left", -1, 0, 6, 4},
        {"two columns off each side, three rows off the top", 2, 3, 4, 4},
        {"grown right and down", 0, 0, 9, 7},
        {"shifted wholly outside", 10, 10, 14, 13},
        {"right before left", 4, 0, 2, 4},
        {"bottom above top", 0, 3, 6, 1},
        {"same", 0, 0, 6, 4},
    };
    for (const Case& c : cases) {
        Level level;
        level.Init(6, 4, 3, 0);
        Number(level);
        level.SetLevelCorners(c.left, c.top, c.right, c.bottom);
        SInt32 w = std::max(0, c.right - c.left), h = std::max(0, c.bottom - c.top);
        SInt16 left = c.right < c.left ? 0 : c.left, top = c.bottom < c.top ? 0 : c.top;
        EXPECT_EQ(level.sizeX, w) << c.what;
        EXPECT_EQ(level.sizeY, h) << c.what;
        EXPECT_EQ(level.numPieces, w * h) << c.what;
        EXPECT_EQ(level.levelRect.right, w * 32) << c.what;
        EXPECT_EQ(level.levelRect.bottom, h * 32) << c.what;
        for (SInt16 l = 0; l < 3; l++) {
            ASSERT_EQ(level.piece[UInt32(l)].Size(), UInt32(w * h)) << c.what;
            for (SInt32 y = 0; y < h; y++)
                for (SInt32 x = 0; x < w; x++) {
                    // Each new cell is traced back to its old place, and cells from outside the
                    // old 6 by 4 grid must be 0. With corners 2, 3, 4, 4 the new cell 0,0 was
                    // column 2, row 3, so layer 1 holds 1000 + 18 + 2 + 1 = 1021.
                    SInt32 ox = x + left, oy = y + top;
                    UInt16 want = ox >= 0 && ox < 6 && oy >= 0 && oy < 4 ? Numbered(l, ox, oy, 6) : 0;
                    ASSERT_EQ(level.piece[UInt32(l)][UInt32(y * w + x)], want)
                        << c.what << " layer " << l << " cell " << x << "," << y;
                }
        }
        level.Dispose();
    }
}

TEST_F(LevelsTest, NamesFromFileNames)
{
    Level level;
    level.SetFileName("Mill Race.plist");
    EXPECT_EQ(Text(level.name), "Mill Race");
    level.SetFileName("Mill");
    EXPECT_EQ(Text(level.name), "Mill");
    // A name that does not fit is not shortened: the field is emptied, so "Mill" from the call
    // before cannot linger.
    level.SetFileName("A name that is far too long for the field.plist");
    EXPECT_EQ(Text(level.name), "") << "never the previous level's name";
}

TEST_F(LevelsTest, LevelListHoldsEachLevelOnce)
{
    Level a, b;
    AddLevel(&a);
    AddLevel(&a);
    AddLevel(&b);
    EXPECT_TRUE(InLevelList(&a));
    RemoveLevel(&a);
    // Removing a level twice must not disturb the other entries; b is still listed afterwards.
    RemoveLevel(&a);
    EXPECT_FALSE(InLevelList(&a));
    EXPECT_TRUE(InLevelList(&b));
    // The list refers to levels on this stack frame, so b is taken out before the test returns.
    RemoveLevel(&b);
}

// ---- global numbering ------------------------------------------------------------------

TEST_F(LevelsTest, GlobalPieceNumbering)
{
    PieceSet set;
    set.basePiece = 768;
    set.piecesH = 10;
    set.piecesV = 3;
    // A local index is split into row and column by piecesH, and each row adds 256. Index 23 in a
    // set 10 wide is row 2, column 3, so 768 + 512 + 3 = 1283.
    EXPECT_EQ(set.GlobalPiece(0), 768);
    EXPECT_EQ(set.GlobalPiece(9), 777);
    EXPECT_EQ(set.GlobalPiece(10), 1024);
    EXPECT_EQ(set.GlobalPiece(23), 1283);
    EXPECT_EQ(set.LocalPiece(1283), 23);
    EXPECT_EQ(set.GetPieceFromIndex(23), 1283);
    for (UInt16 i = 0; i < 30; i++) {
        EXPECT_EQ(set.LocalPiece(set.GlobalPiece(i)), i);
        EXPECT_EQ(set.GetPieceFromIndex(i), set.GlobalPiece(i));
    }

    // This base sits in column 20 of the global grid, so the base has to be subtracted before a
    // number is split by 256: 2838 - 2580 = 258 is row 1, column 2, which is local piece 7.
    set.basePiece = 2580;
    set.piecesH = 5;
    EXPECT_EQ(set.GlobalPiece(7), 2838);
    EXPECT_EQ(set.LocalPiece(2838), 7);

    set.basePiece = 0xFF00;
    set.piecesH = 4;
    EXPECT_EQ(set.GlobalPiece(4), 0x0000) << "numbers wrap at 65,536";

    // PiecesH hands the count back as a signed byte, so 200 reads as 200 - 256 = -56.
    set.piecesH = 200;
    EXPECT_EQ(set.PiecesH(), -56);
    // Without columns there is nothing to divide the index by, so the result is 0 and the base is
    // not added.
    set.piecesH = 0;
    EXPECT_EQ(set.GlobalPiece(3), 0) << "a set without columns owns no number";
}

TEST_F(LevelsTest, PieceRectsCoverTheGridWithoutGaps)
{
    PieceSet set;
    set.pieceWidth = 16;
    set.pieceHeight = 8;
    set.piecesH = 3;
    set.piecesV = 2;
    set.SetPieceRects();
    ASSERT_EQ(set.numPieces, 6);
    ASSERT_EQ(set.rect.Size(), 6u);
    Rect r = set.PieceRect(4); // row 1, column 1
    EXPECT_EQ(r.top, 8);
    EXPECT_EQ(r.left, 16);
    EXPECT_EQ(r.bottom, 16);
    EXPECT_EQ(r.right, 32);
    // The piece count and the rectangles follow piecesH and piecesV only when SetPieceRects is
    // called again.
    set.piecesV = 0;
    set.SetPieceRects();
    EXPECT_EQ(set.numPieces, 0);
    EXPECT_EQ(set.rect.Size(), 0u);

    set.piecesH = set.piecesV = 300; // 90,000 pieces: the 16-bit count is 24,464
    set.SetPieceRects();
    EXPECT_EQ(set.numPieces, SInt16(90000));
    // The rectangle table is sized from the wrapped 16-bit count, so the table and numPieces still
    // agree.
    EXPECT_EQ(set.rect.Size(), UInt32(SInt16(90000)));
}

// ---- the tables by global piece number ------------------------------------------------

namespace {
// A set in memory with numbered records, held by a level slot.
PieceSet* MakeSet(const char* name, UInt16 basePiece, SInt16 ph, SInt16 pv)
{
    PieceSet* set = new PieceSet;
    CopyCString(name, set->name);
    set->basePiece = basePiece;
    set->pieceWidth = set->pieceHeight = 32;
    set->piecesH = ph;
    set->piecesV = pv;
    set->SetPieceRects();
    // The record table is larger than the grids used here, and the loop below relies on numPieces
    // staying within 300.
    set->piece.ManualInit(300);
    for (SInt16 i = 0; i < set->numPieces; i++) {
        // The values identify the old index: piece 12 gets prop 0x0102 and mask 13. The mask is
        // never 0, so a lost record shows up.
        set->piece[UInt32(i)].prop = SInt16(0x0100 + i % 10);
        set->piece[UInt32(i)].mask = SInt16(i + 1);
    }
    return set;
}

// The slot takes over the one reference a new set starts with; the count is not raised, and
// releasing the slot gives the set up. numPieceSets only grows here, to cover the highest slot
// filled.
void Hold(Level& level, SInt16 slot, PieceSet* set)
{
    level.pset[UInt32(slot)] = set;
    psetLIST.push_back(set);
    if (level.numPieceSets <= slot) level.numPieceSets = SInt16(slot + 1);
}
} // namespace

TEST_F(LevelsTest, PieceSetTableFollowsTheSlots)
{
    Level level;
    level.Init(4, 4, 2, 0);
    level.RebuildPieceSetTable();
    // After a rebuild, -1 marks a number that no set owns.
    EXPECT_EQ(level.psetTable[0], -1);
    EXPECT_EQ(level.psetTable[65535], -1);

    Hold(level, 0, MakeSet("A", 256, 4, 2));
    Hold(level, 1, MakeSet("B", 512, 2, 2)); // 512, 513, 768, 769: 768 overlaps A's second row
    level.RebuildPieceSetTable();
    // A covers 256 to 259 and 512 to 515, while B starts at 512. The number 512 is thus claimed by
    // both, and 260 lies just past A's first row.
    EXPECT_EQ(level.psetTable[256], 0);
    EXPECT_EQ(level.psetTable[259], 0);
    EXPECT_EQ(level.psetTable[512], 1);
    EXPECT_EQ(level.psetTable[260], -1);
    level.pset[0]->basePiece = 768 - 256; // A now covers 512..515 and 768..771
    level.RebuildPieceSetTable();
    EXPECT_EQ(level.psetTable[512], 1) << "the higher slot wins";
    EXPECT_EQ(level.psetTable[514], 0);
    EXPECT_EQ(level.psetTable[769], 1);

    // Syncing copies the records of slot 0 to their global numbers. Piece 7 is now row 1, column
    // 3, so its values land at 512 + 256 + 3 = 771.
    level.SyncPropTable(0);
    level.SyncMaskTable(0);
    EXPECT_EQ(level.propTable[level.pset[0]->GlobalPiece(7)], 7) << "the low byte of 0x0107";
    EXPECT_EQ(level.maskTable[level.pset[0]->GlobalPiece(7)], 8);

    // The number is changed in place: 515 less A's base of 512 leaves 3.
    UInt16 n = 515;
    level.StripBasePiece(&n, 0);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(level.PieceSetsReady(), 1);
    level.SetPiece(1, 2, 514);
    EXPECT_EQ(level.PieceMask(1, 2, 0), level.maskTable[514]);
    EXPECT_EQ(level.GetPieceSetPixMap(1), nullptr);
    level.Dispose();
}

TEST_F(LevelsTest, CheckPieceRangesStripsOrphans)
{
    Level level;
    level.Init(4, 4, 3, 0);
    Hold(level, 0, MakeSet("A", 256, 4, 1));
    level.SetPiece(0, 0, 256);
    level.SetPiece(2, 15, 259);
    testing::internal::CaptureStderr();
    EXPECT_EQ(level.CheckPieceRanges(1), 0);
    EXPECT_EQ(level.changed, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // 260 is the first number past A's single row, and 9999 is far from any set. The pieces at
    // both ends of A's range, 256 and 259, must survive the same pass.
    level.SetPiece(1, 5, 260);
    level.SetPiece(2, 6, 9999);
    EXPECT_EQ(level.CheckPieceRanges(0), 1);
    EXPECT_EQ(level.changed, 1);
    EXPECT_EQ(level.GetPiece(1, 5), 0);
    EXPECT_EQ(level.GetPiece(2, 6), 0);
    EXPECT_EQ(level.GetPiece(0, 0), 256);
    EXPECT_EQ(level.GetPiece(2, 15), 259);

    level.SetPiece(0, 1, 300);
    testing::internal::CaptureStderr();
    EXPECT_EQ(level.CheckPieceRanges(1), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "Some pieces were removed because their parent piece sets are not available."),
              std::string::npos);
    level.Dispose();
}

// A large layer is looked at in runs of cells; a run holding pieces of two
// sets apart spans numbers without a set, and only a cell on one is removed,
// wherever in the layer it lies.
TEST_F(LevelsTest, CheckPieceRangesFindsAnOrphanInAnyRunOfALargeLayer)
{
    struct Case
    {
        const char* what;
        SInt32 cell;
        UInt16 number; // 0: no orphan placed
    };
    // The 5000 cells of a layer fall into runs of 2048, so cells 2047 and 2048 lie on either side
    // of a run boundary, and the last cell sits in a shorter final run.
    const Case cases[] = {
        {"two sets apart in every run, nothing between", 0, 0},
        {"below every set, in the first run", 17, 1},
        {"between the sets, the last cell of the layer", 100 * 50 - 1, 600},
        {"above every set, the first cell of the second run", 2048, 9999},
        {"just past the first set, the last cell of the first run", 2047, 260},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Level level;
        level.Init(100, 50, 2, 0);
        Hold(level, 0, MakeSet("A", 256, 4, 1));
        Hold(level, 1, MakeSet("B", 1024, 4, 1));
        // Pieces of A and B across the layer, some cells empty.
        for (SInt32 i = 0; i < 100 * 50; i++)
            level.SetPiece(1, i, i % 3 == 0 ? 0 : UInt16(i % 3 == 1 ? 256 + i % 4 : 1024 + i % 4));
        // Each orphan replaces a cell that the pattern had filled with a piece of A or B, so
        // finding 0 there afterwards proves a removal.
        if (c.number) level.SetPiece(1, c.cell, c.number);
        EXPECT_EQ(level.CheckPieceRanges(0), c.number ? 1 : 0);
        EXPECT_EQ(level.changed, c.number ? 1 : 0);
        for (SInt32 i = 0; i < 100 * 50; i++) {
            const UInt16 want = c.number && i == c.cell ? UInt16(0)
                                : i % 3 == 0            ? UInt16(0)
                                                        : UInt16(i % 3 == 1 ? 256 + i % 4 : 1024 + i % 4);
            if (level.GetPiece(1, i) != want) {
                ADD_FAILURE() << "cell " << i << " holds " << level.GetPiece(1, i) << ", not " << want;
                // One mismatch is enough; going on could report thousands of cells.
                break;
            }
        }
        level.Dispose();
    }
}

TEST_F(LevelsTest, SharedSetIsReleasedByReferenceCount)
{
    Level a, b;
    a.Init(2, 2, 1, 0);
    b.Init(2, 2, 1, 0);
    PieceSet* set = MakeSet("Shared", 256, 2, 1);
    Hold(a, 0, set);
    // The second level shares the set by raising its count. Hold is not used, because it would
    // list the set in psetLIST twice.
    b.pset[0] = static_cast<PieceSet*>(set->Acquire());
    b.numPieceSets = 1;
    EXPECT_EQ(set->Count(), 2);
    // This clears a's slot and drops one reference. The set stays alive and listed for b, whose
    // Dispose releases the last one and takes it off psetLIST.
    a.DisposePieceSet(0);
    EXPECT_EQ(a.pset[0], nullptr);
    EXPECT_EQ(set->Count(), 1);
    ASSERT_EQ(psetLIST.size(), 1u);
    b.Dispose();
    EXPECT_TRUE(psetLIST.empty());
    // The slot of a is already null, so nothing may be released a second time.
    a.Dispose();
}

TEST_F(LevelsTest, PieceSetNamesAndAssemblyNames)
{
    Level level;
    // Adding a name returns 1 if it is new and 0 if it is known. It fills only the name and the
    // count, so HasPieceSet still finds no set to return.
    EXPECT_EQ(level.AddPieceSet("Rocks"), 1);
    EXPECT_EQ(level.AddPieceSet("Trees"), 1);
    EXPECT_EQ(level.AddPieceSet("Rocks"), 0);
    EXPECT_EQ(level.numPieceSets, 2);
    EXPECT_EQ(Text(level.psetName[1]), "Trees");
    EXPECT_EQ(level.HasPieceSet("Trees"), nullptr) << "named but not loaded";
    EXPECT_EQ(level.HasPieceSet("Sand"), nullptr);

    level.AddAssemblyPieceSet("Basic Assembly");
    level.AddAssemblyPieceSet("Basic Assembly");
    EXPECT_EQ(level.numAssemblyPsets, 1);
    for (int i = 1; i < 10; i++)
        level.AddAssemblyPieceSet(Str("Assembly %d", i));
    EXPECT_EQ(level.numAssemblyPsets, 10);
    // The name is already present, yet the call exits: a full list is checked before duplicates.
    // The exit happens in a child process, so this level keeps its ten names.
    EXPECT_EXIT(level.AddAssemblyPieceSet("Basic Assembly"), testing::ExitedWithCode(1),
                "Can't add any more assembly piece sets.");
    level.ClearAssemblyPieceSets();
    EXPECT_EQ(level.numAssemblyPsets, 0);
    EXPECT_EQ(Text(level.assemblyPset[0]), "");
}

TEST_F(LevelsTest, RemovePieceSetMovesTheLaterSlotsDown)
{
    Level level;
    level.Init(4, 1, 1, 0);
    const char* names[] = {"A", "B", "C"};
    for (SInt16 i = 0; i < 3; i++) {
        level.AddPieceSet(names[i]);
        // AddPieceSet has already counted the slot, so Hold does not raise numPieceSets again. The
        // sets start at 256, 512 and 768.
        Hold(level, i, MakeSet(names[i], UInt16(256 * (i + 1)), 2, 1));
    }
    level.SetPiece(0, 0, 512);
    level.SetPiece(0, 1, 768);
    PieceSet* c = level.pset[2];
    // Slots above the removed one move down and the last is cleared, while the array keeps its 11
    // entries. Cells holding C's numbers need no change, since those come from the set's base and
    // not from its slot.
    level.RemovePieceSet(P("B"), 1);
    EXPECT_EQ(level.numPieceSets, 2);
    EXPECT_EQ(level.pset.Size(), 11u);
    EXPECT_EQ(level.pset[1], c);
    EXPECT_EQ(level.pset[2], nullptr);
    EXPECT_EQ(Text(level.psetName[1]), "C");
    EXPECT_EQ(level.GetPiece(0, 0), 0) << "stripped";
    EXPECT_EQ(level.GetPiece(0, 1), 768);
    EXPECT_EQ(psetLIST.size(), 2u);
    EXPECT_EXIT(level.RemovePieceSet(P("B"), 0), testing::ExitedWithCode(1),
                "Failed to remove the piece set \"B\" from the level");
    level.Dispose();
}

TEST_F(LevelsTest, ResizeKeepsEachPieceAtItsColumnAndRow)
{
    Level level;
    level.Init(4, 4, 1, 0);
    PieceSet* set = MakeSet("Grid", 256, 10, 3);
    CopyCString("Named", set->piece[0].name);
    // In a grid 10 wide, piece 12 is row 1, column 2. At 5 columns the same place is index 7,
    // where these values are looked for below.
    set->piece[12].layer = 5;
    set->piece[12].anim = 999;
    set->piece[12].animDelay = 4;
    Hold(level, 0, set);

    set->Resize(5, 4, &level);
    EXPECT_EQ(set->numPieces, 20);
    EXPECT_EQ(set->rect.Size(), 20u);
    EXPECT_EQ(set->piece.Size(), 20u);
    for (SInt16 r = 0; r < 4; r++)
        for (SInt16 c = 0; c < 5; c++) {
            const Piece& p = set->piece[UInt32(r * 5 + c)];
            if (r < 3) {
                // The mask tells which old record arrived: row 1, column 2 must hold 13, from old
                // index 12. Columns 5 to 9 are dropped.
                EXPECT_EQ(p.mask, r * 10 + c + 1) << r << "," << c;
                EXPECT_EQ(p.prop, 0x0100 + (r * 10 + c) % 10);
            } else {
                EXPECT_EQ(p.mask, 0) << "new row";
                EXPECT_EQ(p.prop, 0);
            }
        }
    EXPECT_EQ(set->piece[1 * 5 + 2].layer, 5);
    EXPECT_EQ(set->piece[1 * 5 + 2].anim, 999);
    EXPECT_EQ(set->piece[1 * 5 + 2].animDelay, 4);
    EXPECT_EQ(Text(set->piece[0].name), "") << "names are not carried over";
    // Resize also brings the level's set table up to date. Column 5 loses its owner, and the new
    // fourth row ends at 256 + 768 + 4 = 1028.
    EXPECT_EQ(level.psetTable[256 + 4], 0);
    EXPECT_EQ(level.psetTable[256 + 5], -1);
    EXPECT_EQ(level.psetTable[256 + 3 * 256 + 4], 0);

    set->Resize(5, 4, &level);
    EXPECT_EQ(set->piece[1 * 5 + 2].anim, 999) << "the same grid keeps the tables";
    level.Dispose();
}

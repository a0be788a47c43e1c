// Drawing a level through its tile cache: against the reference compositor,
// after scrolling, after piece updates, and the cache's refills.
#include "DrawWorld.h"

#include "NQ_DataUtils.h"
#include "NQ_ImageUtilsOLD.h"
#include "NQ_PLISTs.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace {

// The order is top, left, bottom, right. In pieces of 32 the cache for it is 8 x 6 slots: 7 x 5 to
// cover the view, plus one each way for a view that starts inside a tile.
const Rect kView = {8, 12, 158, 212}; // 200 x 150, offset inside the map

// 14 x 10 cells, 9 layers: the cached layers mix every property, the upper
// ones hold a quarter of their cells; one animated piece turns opaque.
void MakeMixedLevel(DrawWorld& w, SInt16 sizeX = 14, SInt16 sizeY = 10)
{
    // The calls below share one random sequence; moving or adding one changes the layers filled
    // after it.
    w.Init(sizeX, sizeY, 9);
    w.AddSet(0, "Mixed", 0x0101, 8, 4, {1, 2, 3, 4, 7, 8, 9, 5, 6, 0, 1, 2});
    w.AddSet(1, "Second", 0x0401, 5, 2, {1, 2, 9, 7, 4});
    // Without this table properties 5 and 6 could not be drawn, and the reference would treat
    // those pieces as empty.
    w.level.transTable = w.trans.data();
    w.Scatter(0, 90, {1, 1, 2, 9});
    w.Scatter(1, 60, {2, 3, 4, 7, 9, 1});
    w.Scatter(2, 40, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    w.Scatter(3, 30, {2, 4, 7, 9, 1});
    w.Scatter(4, 25, {2, 3, 9, 8});
    for (SInt16 l = 5; l < 9; l++)
        w.Scatter(l, 25, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    // A partial piece whose animation target is opaque, on an upper layer.
    const UInt16 partial = w.byProp[2][0], opaque = w.byProp[1][0];
    // Both pieces come from the first set, which the target requires. The change applies to each
    // upper-layer copy of this piece; cached copies keep their partial look.
    w.level.animTable[partial] = opaque;
    w.level.piece[6][UInt32(w.level.numPieces / 2)] = partial;
}

class LevelDrawTest : public ::testing::Test
{
  protected:
    // Runs after the test body has returned, when its DrawWorld is already destroyed, so a set
    // left in the list was leaked.
    void TearDown() override { EXPECT_TRUE(psetLIST.empty()); }
};

void ResetDest(DrawWorld& w)
{
    // Puts the marker back everywhere, so pixels left from an earlier frame cannot pass for newly
    // drawn ones.
    DrawWorld::FillMap(w.dest, [](int, int) { return kMarker; });
}

} // namespace

TEST_F(LevelDrawTest, FrameMatchesReferenceAtEdgesAndInBetween)
{
    DrawWorld w(7);
    MakeMixedLevel(w);
    w.Attach(kView, 240, 180);
    // The level is 448 x 320 pixels and the view 200 x 150, so (248, 170) is the farthest scroll.
    // (32, 64) falls on tile edges and the others inside tiles.
    const std::pair<SInt16, SInt16> positions[] = {{0, 0}, {37, 21}, {32, 64}, {248, 170}, {1, 169}};
    for (auto [x, y] : positions) {
        ResetDest(w);
        ASSERT_EQ(w.level.SetXY(x, y), 0);
        // With 1 the cache is filled afresh. With 0, as CheckRefills uses it, only slots whose
        // cell changed are refilled.
        w.level.PrepareTempPmap(1);
        w.DrawFrame();
        EXPECT_TRUE(ViewMatches(w, RefViewOf(w)));
    }
}

TEST_F(LevelDrawTest, ScrollingByAnyOffsetMatchesAFreshDraw)
{
    DrawWorld w(11);
    MakeMixedLevel(w);
    w.Attach(kView, 240, 180);
    w.level.SetXY(0, 0);
    w.level.PrepareTempPmap(1);
    w.DrawFrame();
    // Whole tiles and parts of tiles, both axes, both ways, and jumps past the edges.
    const std::pair<int, int> moves[] = {{32, 0},  {0, 32},   {-32, 0},  {1, 0},   {0, 1},     {-1, -1},
                                         {31, 33}, {64, 5},   {-65, 30}, {17, -9}, {300, 300}, {-7, -40},
                                         {0, -96}, {-999, 2}, {100, 0},  {3, 96},  {-33, -31}};
    Rng rng(5);
    std::vector<std::pair<int, int>> all(std::begin(moves), std::end(moves));
    // Adds twelve offsets between -70 and 70 on each axis, from a generator of their own, so the
    // level's sequence is not touched.
    for (int i = 0; i < 12; i++)
        all.push_back({rng.Below(141) - 70, rng.Below(141) - 70});
    for (auto [dx, dy] : all) {
        ResetDest(w);
        // A target past an edge is passed on as it is. The reference reads the scroll the level
        // settled on, so both sides agree on the place.
        w.level.SetXY(SInt16(w.level.scrollX + dx), SInt16(w.level.scrollY + dy));
        // No PrepareTempPmap comes before this draw: the frame has to bring in the missing tiles
        // itself and reuse the rest of the cache.
        w.DrawFrame();
        const auto expected = RefViewOf(w);
        ASSERT_TRUE(ViewMatches(w, expected)) << "after moving by (" << dx << ", " << dy << ")";
        // A fresh cache gives the same picture.
        ResetDest(w);
        // Drawing again from a full refill separates the two paths: a failure only above would
        // point to slots wrongly kept or wrongly replaced by the scroll.
        w.level.PrepareTempPmap(1);
        w.DrawFrame();
        ASSERT_TRUE(ViewMatches(w, expected));
    }
}

namespace {

// Slots of the cache that something wrote since it was filled with the marker.
int RefilledSlots(Level& level)
{
    // One changed pixel is enough to count a slot. Empty cells count as well when refilled, since
    // the key colour is not the marker.
    int n = 0;
    for (UInt32 s = 0; s < level.tempRect.Size(); s++) {
        const Rect& r = level.tempRect[s];
        bool touched = false;
        // The break below leaves only the inner loop; the test of touched ends the outer one.
        for (int y = r.top; y < r.bottom && !touched; y++)
            for (int x = r.left; x < r.right; x++)
                if (DrawWorld::At(level.tempPmap, x, y) != kMarker) {
                    touched = true;
                    break;
                }
        n += touched;
    }
    return n;
}

struct RefillCase
{
    int dx, dy;  // pixels
    int columns; // columns of slots refilled
    int rows;    // rows of slots refilled
};

// Fills the cache at the start point, overwrites it with the marker, moves, and counts the slots
// that lost the marker.
void CheckRefills(DrawWorld& w, SInt16 x0, SInt16 y0, const RefillCase& c)
{
    w.level.SetXY(x0, y0);
    w.level.PrepareTempPmap(1);
    DrawWorld::FillMap(w.level.tempPmap, [](int, int) { return kMarker; });
    w.level.SetXY(SInt16(x0 + c.dx), SInt16(y0 + c.dy));
    // The argument must be 0 here: a forced fill would touch each slot and hide what the move
    // alone needs.
    w.level.PrepareTempPmap(0);
    // Slots in both a new column and a new row are counted once. Moving by (32, 32) in an 8 x 6
    // cache gives 1 * 6 + 1 * 8 - 1 = 13.
    const int expected = c.columns * w.level.tempH + c.rows * w.level.tempW - c.columns * c.rows;
    EXPECT_EQ(RefilledSlots(w.level), expected) << "move (" << c.dx << ", " << c.dy << ")";
}

} // namespace

TEST_F(LevelDrawTest, ScrollRefillsOnlyTheTilesThatCameIntoTheCacheWindow)
{
    DrawWorld w(3);
    MakeMixedLevel(w, 40, 30);
    w.Attach(kView, 240, 180);
    // The expected counts below rest on this window size, so the test stops if it is different.
    ASSERT_EQ(w.level.tempW, 8);
    ASSERT_EQ(w.level.tempH, 6);
    // A move counts by the tile edges it crosses: 325 + 10 = 335 is still in the tile from 320 to
    // 351, so nothing is refilled. Moves of more tiles than the window holds are limited to 8
    // columns or 6 rows, and 263 - 288 stops at the level's top edge.
    const RefillCase cases[] = {
        {32, 0, 1, 0},  {-32, 0, 1, 0}, {96, 0, 3, 0},  {0, 64, 0, 2},  {0, -32, 0, 1},
        {224, 0, 7, 0}, {256, 0, 8, 0}, {384, 0, 8, 0}, {0, 192, 0, 6}, {0, -288, 0, 6},
        {10, 0, 0, 0},  {0, -5, 0, 0},  {20, 20, 0, 0}, {32, 32, 1, 1}, {-64, 96, 2, 3},
    };
    // From a point inside a tile: (325, 263) is 5 and 7 pixels into its tile.
    for (const RefillCase& c : cases)
        CheckRefills(w, 325, 263, c);
}

TEST_F(LevelDrawTest, ScrollOnTheEditorsViewRefillsAtMostTheWholeCache)
{
    DrawWorld w(4);
    MakeMixedLevel(w, 70, 45);
    w.Attach({0, 0, 448, 640}, 640, 480);
    // 640 / 32 = 20 columns and 448 / 32 = 14 rows, each with one extra.
    ASSERT_EQ(w.level.tempW, 21);
    ASSERT_EQ(w.level.tempH, 15);
    const Rect b = GetPixBounds(w.level.tempPmap);
    EXPECT_EQ(b.right - b.left, 672);
    EXPECT_EQ(b.bottom - b.top, 480);
    // 25 columns is more than the cache holds, so all 21 are refilled; the 20-column move after it
    // must leave one column alone.
    CheckRefills(w, 100, 100, {32 * 25, 0, 21, 0});
    CheckRefills(w, 100, 100, {32 * 20, 0, 20, 0});
    CheckRefills(w, 100, 100, {0, 32 * 16, 0, 15});
    CheckRefills(w, 100, 100, {0, 32 * 14, 0, 14});
}

TEST_F(LevelDrawTest, UpdatePieceEqualsAFullRedraw)
{
    DrawWorld w(23);
    MakeMixedLevel(w);
    w.Attach(kView, 240, 180);
    w.level.SetXY(45, 29);
    w.level.PrepareTempPmap(1);
    w.DrawFrame();
    Rng rng(9);
    const int props[] = {0, 1, 2, 3, 4, 7, 8, 9};
    for (int i = 0; i < 30; i++) {
        // Some of these cells lie outside the view: at scroll 45 it ends in column 7, and at
        // scroll 29 in row 5. An edit there must leave the picture as it is.
        const SInt16 col = SInt16(rng.Below(9) + 1), row = SInt16(rng.Below(7));
        const SInt16 layer = SInt16(rng.Below(9));
        const int p = props[rng.Below(8)];
        // Property 0 erases the cell; Random is not asked for it.
        const UInt16 n = p == 0 ? 0 : w.Random(p);
        // Written straight into the grid, so UpdatePiece alone has to bring both the cache and the
        // destination up to date.
        w.level.piece[UInt32(layer)][UInt32(row * w.level.sizeX + col)] = n;
        const Rect r = w.level.UpdatePiece(col, row, 1);
        // The returned rectangle is not clipped to the view: column 1 at scroll 45 starts at 12 +
        // 32 - 45 = -1, left of the view's edge at 12.
        EXPECT_EQ(r.left, kView.left + col * 32 - 45);
        EXPECT_EQ(r.top, kView.top + row * 32 - 29);
        EXPECT_EQ(r.right - r.left, 32);
        // The destination is not reset between edits, so an error left by one edit would still
        // show after the next.
        ASSERT_TRUE(ViewMatches(w, RefViewOf(w)))
            << "edit " << i << ": layer " << layer << " cell (" << col << ", " << row << ") property " << p;
    }
}

TEST_F(LevelDrawTest, UpdatePieceWithoutDrawRefreshesOnlyTheCache)
{
    DrawWorld w(29);
    MakeMixedLevel(w);
    w.Attach(kView, 240, 180);
    w.level.SetXY(10, 10);
    w.level.PrepareTempPmap(1);
    w.DrawFrame();
    // A new opaque piece on a cached layer of a visible cell, no opaque piece above it.
    for (SInt16 l = 5; l < 9; l++)
        w.level.piece[UInt32(l)][UInt32(2 * 14 + 3)] = 0;
    // Redraws with the cell's upper layers empty, so that nothing above the cache covers the
    // coming edit.
    w.DrawFrame();
    w.level.piece[3][UInt32(2 * 14 + 3)] = w.byProp[1][1];
    // The last argument 0 asks for the cache slot to be refreshed without drawing.
    w.level.UpdatePiece(3, 2, 0);
    // The destination is as it was before the edit...
    const auto unchanged = RefViewOf(w);
    // The reference already contains the edit, so a mismatch here means the destination does not
    // show it yet.
    EXPECT_FALSE(ViewMatches(w, unchanged));
    // ...and the next frame shows the edit without any refill of its own.
    w.DrawFrame();
    EXPECT_TRUE(ViewMatches(w, unchanged));
}

TEST_F(LevelDrawTest, OpaqueUpperPieceLimitsTheRedrawToItselfAndAbove)
{
    DrawWorld w(31);
    MakeMixedLevel(w);
    w.Attach(kView, 240, 180);
    w.level.SetXY(0, 0);
    w.level.PrepareTempPmap(1);
    w.DrawFrame();
    const UInt32 cell = 1 * 14 + 2;
    for (SInt16 l = 5; l < 9; l++)
        w.level.piece[l][cell] = 0;
    // With an opaque piece on layer 6, whatever lies on the layers below is hidden in this cell.
    w.level.piece[6][cell] = w.byProp[1][0];
    w.DrawFrame();
    // Poison the tile: only layers 6 up may be drawn, and layer 6 covers it whole.
    const Rect t = w.level.UpdatePiece(2, 1, 0);
    // Any pixel that the redraw leaves out keeps the marker and fails the comparison below.
    for (int y = t.top; y < t.bottom; y++)
        for (int x = t.left; x < t.right; x++)
            DrawWorld::At(w.dest, x, y) = kMarker;
    w.level.backBase = nullptr; // a background copy would now read nothing: none may happen
    w.level.UpdatePiece(2, 1, 1);
    // Attaching the map again restores the base address cleared above.
    w.level.SetBackPmap(w.back);
    EXPECT_TRUE(ViewMatches(w, RefViewOf(w)));
}

TEST_F(LevelDrawTest, VisibleLayersFollowTheAnimationTargetAndSkipLayerZero)
{
    DrawWorld w(37);
    w.Init(10, 8, 9);
    w.AddSet(0, "Set", 0x0101, 4, 2, {1, 2});
    w.Attach({0, 0, 96, 128}, 128, 96);
    // Top left cell of an unscrolled view, and so also entry 0 of visLayer.
    const UInt32 cell = 0;
    w.level.piece[0][cell] = w.byProp[1][0]; // layer 0 never counts
    w.DrawFrame();
    // The entry gives the layer of the opaque upper piece over a tile, or 0 when the tile has
    // none.
    EXPECT_EQ(w.level.visLayer[0], 0);
    w.level.piece[7][cell] = w.byProp[1][1];
    w.DrawFrame();
    EXPECT_EQ(w.level.visLayer[0], 7);
    w.level.piece[7][cell] = 0;
    w.level.piece[5][cell] = w.byProp[2][0];
    // The stored piece is partial and only its target is opaque. Layer 5 counts all the same,
    // because upper layers are drawn from the target.
    w.level.animTable[w.byProp[2][0]] = w.byProp[1][2];
    w.DrawFrame();
    EXPECT_EQ(w.level.visLayer[0], 5);
    EXPECT_TRUE(ViewMatches(w, RefViewOf(w)));
}

TEST_F(LevelDrawTest, ViewEdgesAndDegenerateViews)
{
    struct Case
    {
        Rect view;
        SInt16 x, y;
    } cases[] = {
        {{0, 0, 96, 128}, 0, 0},      // tile-aligned: edge tiles clipped with the same pixels
        {{0, 0, 96, 128}, 32, 64},    // aligned, scrolled
        {{5, 3, 6, 203}, 17, 40},     // one pixel high
        {{5, 3, 150, 4}, 17, 40},     // one pixel wide
        {{10, 10, 107, 131}, 31, 33}, // right edge not on a tile edge
    };
    for (const Case& c : cases) {
        // A new world from the same seed for each case, so the cases share one level and differ
        // only in view and scroll.
        DrawWorld w(41);
        MakeMixedLevel(w);
        w.Attach(c.view, 240, 180);
        w.level.SetXY(c.x, c.y);
        // The cache is not prepared by the test; this first frame has to work with what Attach and
        // SetXY left.
        w.DrawFrame();
        EXPECT_TRUE(ViewMatches(w, RefViewOf(w))) << "view " << c.view.left << "," << c.view.top;
    }
}

TEST_F(LevelDrawTest, EmptyViewDrawsNothingAndLeavesTheCache)
{
    DrawWorld w(43);
    MakeMixedLevel(w);
    // Top equals bottom and left equals right, so the view has no pixels.
    w.Attach({20, 30, 20, 30}, 240, 180);
    // No columns are needed to cover the view, and the one extra slot remains.
    EXPECT_EQ(w.level.tempW, 1);
    DrawWorld::FillMap(w.level.tempPmap, [](int, int) { return kMarker; });
    w.DrawFrame();
    // No point lies inside the view, so each pixel of the map must still be the marker and the
    // empty picture is not read.
    EXPECT_TRUE(ViewMatches(w, {}));
    EXPECT_EQ(RefilledSlots(w.level), 0);
}

TEST_F(LevelDrawTest, LayersBelowTheCacheLayerAndPastTheLastDrawNothing)
{
    DrawWorld w(47);
    MakeMixedLevel(w);
    w.Attach(kView, 240, 180);
    // Layers 0 to 3 lie under cache layer 4 and reach the screen through Draw(4), which is not
    // called here. 9 and 12 are past the nine layers, and -1 is below the first.
    for (SInt16 l : {0, 1, 2, 3, 9, 12, -1})
        w.level.Draw(l);
    EXPECT_TRUE(ViewMatches(w, std::vector<UInt16>(200 * 150, kMarker)));
}

TEST_F(LevelDrawTest, LevelWithFewerLayersThanTheCacheLayer)
{
    DrawWorld w(53);
    w.Init(12, 9, 3);
    w.AddSet(0, "Few", 0x0101, 8, 4, {1, 2, 3, 4, 7, 8, 9});
    w.Scatter(0, 80, {1, 2});
    w.Scatter(1, 50, {2, 3, 9, 7});
    w.Scatter(2, 50, {2, 4, 9, 8});
    // The cache layer is above the last layer, so the whole level is composed in the cache and no
    // upper layers remain.
    w.Attach(kView, 240, 180, 4);
    w.level.SetXY(40, 20);
    w.DrawFrame();
    EXPECT_TRUE(ViewMatches(w, RefViewOf(w)));
    // An update of a cell reads only the three layers.
    w.level.piece[2][20] = w.byProp[9][0];
    // Cell 20 in a level 12 wide is column 8, row 1.
    w.level.UpdatePiece(20 % 12, 20 / 12, 1);
    EXPECT_TRUE(ViewMatches(w, RefViewOf(w)));
}

TEST_F(LevelDrawTest, BlendedPieceJustAboveTheCacheDoesNotHideTheCachedPiece)
{
    DrawWorld w(59);
    w.Init(10, 8, 9);
    w.AddSet(0, "Set", 0x0101, 4, 2, {1, 2, 9});
    w.Attach({0, 0, 96, 128}, 128, 96);
    w.level.piece[4][0] = w.byProp[1][0];
    // Layer 5 is the first one outside the cache. A blended piece inside the cache would take the
    // layer below as its blend partner; here it must not.
    w.level.piece[5][0] = w.byProp[9][0];
    w.DrawFrame();
    // The opaque cached piece shows wherever the upper one is the key colour.
    EXPECT_TRUE(ViewMatches(w, RefViewOf(w)));
    const PieceSet* set = w.level.pset[0];
    const UInt16 upper = w.byProp[9][0];
    // LocalPiece turns the global number into an index into the set's rectangles.
    const Rect& r = set->rect[UInt32(w.level.pset[0]->LocalPiece(upper))];
    int shown = 0;
    // Looks only at the holes of the upper piece and counts those where the destination is not the
    // background, which is where the cached piece shows.
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++)
            if (reinterpret_cast<const UInt16*>(set->pmapBase + (r.top + y) * set->pmapRow)[r.left + x] ==
                kKey)
                shown += DrawWorld::At(w.dest, x, y) != DrawWorld::At(w.back, x, y);
    // The comparison with the reference would also pass for a piece without holes; this makes sure
    // that there were some.
    EXPECT_GT(shown, 0);
}

// ---- pieces that cannot be drawn, and missing tables --------------------------------------

TEST_F(LevelDrawTest, PiecesThatCannotBeDrawnShowAsEmptyCells)
{
    DrawWorld w(61);
    w.Init(10, 8, 9);
    w.AddSet(0, "Set", 0x0101, 4, 2, {1, 2, 3, 4, 5, 6, 7, 9});
    w.AddSet(1, "Hidden", 0x0301, 2, 1, {1}, false); // loaded without its picture
    w.Attach({0, 0, 96, 128}, 128, 96);
    // Comes after Attach, which sets the table.
    w.level.shadowTable = nullptr; // 3 and 4 have no table; 5 and 6 never had one
    // Cells 0..: stale-looking pieces on every layer.
    const UInt16 noSet = 0x0A0A;       // in no set
    const UInt16 outside = 0x0109;     // past the set's columns: index outside the set
    const UInt16 pictureless = 0x0301; // set without picture
    // Assigned to slot 0 on purpose: the lookup of the set succeeds, and the index 9 - 1 = 8, past
    // the set's 8 pieces, has to stop the drawing.
    w.level.psetTable[outside] = 0;
    w.level.propTable[outside] = 1;
    // Property 1 would be drawn as opaque, so neither this piece nor the one without a picture can
    // be skipped on its property alone.
    w.level.propTable[noSet] = 1;
    w.level.propTable[pictureless] = 1;
    const UInt16 shadowed = w.byProp[3][0], transl = w.byProp[5][0];
    const UInt16 pieces[] = {noSet, outside, pictureless, shadowed, transl};
    // Each piece is placed three times: alone on layer 0, alone on upper layer 6 one row down, and
    // on cached layer 4 over an opaque piece in the row after that.
    for (UInt32 c = 0; c < 5; c++) {
        w.level.piece[0][c] = pieces[c];
        w.level.piece[6][c + 10] = pieces[c];
        w.level.piece[2][c + 20] = w.byProp[1][0];
        w.level.piece[4][c + 20] = pieces[c];
    }
    // A piece whose animation target lies outside its set.
    w.level.piece[7][30] = w.byProp[2][0];
    // The stored piece is fine and its set is found, but the target's column gives index 0xFF - 1
    // = 254, far outside the set.
    w.level.animTable[w.byProp[2][0]] = 0x01FF;
    w.level.propTable[0x01FF] = 1;
    w.DrawFrame();
    EXPECT_TRUE(ViewMatches(w, RefViewOf(w)));
    // The cells drawn as empty show the background; no stale slot or tile is left.
    for (int c = 0; c < 5; c++)
        for (int y = 0; y < 32; y++)
            EXPECT_EQ(DrawWorld::At(w.dest, c * 32 + 3, y), DrawWorld::At(w.back, c * 32 + 3, y));
}

TEST_F(LevelDrawTest, TranslucentCacheTileShowsItsSlotOverTheBackground)
{
    DrawWorld w(67);
    w.Init(10, 8, 9);
    w.AddSet(0, "Set", 0x0101, 4, 2, {5, 6, 2});
    w.level.transTable = w.trans.data();
    w.Attach({0, 0, 96, 128}, 128, 96);
    // Layer 0 is copied plainly, so the slot holds the translucent colours themselves, and they
    // show over the background.
    w.level.piece[0][0] = w.byProp[5][0];
    // There is only key colour under this piece, and key colour is not dimmed: its translucent
    // pixels leave holes and its plain ones are stored.
    w.level.piece[1][1] = w.byProp[6][0];
    w.level.piece[0][2] = w.byProp[2][0];
    // Here the translucent piece lies on a partial one and dims the pixels that one left in the
    // slot.
    w.level.piece[3][2] = w.byProp[6][0];
    w.DrawFrame();
    EXPECT_TRUE(ViewMatches(w, RefViewOf(w)));
}

// ---- background callbacks -----------------------------------------------------------------

namespace {
// One recorded call. The clipped flag tells which of the two callbacks received it.
struct BackCall
{
    Rect source, destination;
    int prop;
    bool clipped;
};
// The callbacks are plain functions without a context argument for the test, so the record has to
// be global; the test clears it before drawing.
std::vector<BackCall> backCALLS;
void RecordClip(Level*, const Rect* s, const Rect* d, char p)
{
    backCALLS.push_back({*s, *d, p, true});
}
void RecordNoClip(Level*, const Rect* s, const Rect* d, char p)
{
    backCALLS.push_back({*s, *d, p, false});
}
} // namespace

TEST_F(LevelDrawTest, BackgroundCallbacksGetTheTileAndItsSlot)
{
    DrawWorld w(71);
    w.Init(10, 8, 9);
    w.AddSet(0, "Set", 0x0101, 4, 2, {1, 2, 5, 7});
    w.level.transTable = w.trans.data();
    w.Attach({0, 0, 96, 128}, 128, 96);
    SetupSkyMap(&w.level, RecordClip, RecordNoClip);
    // Scrolling by one whole tile puts level column 1 at the view's left edge, so cell numbers and
    // view positions differ by one column.
    w.level.SetXY(32, 0);
    w.level.piece[0][1] = w.byProp[1][0];  // opaque: no callback
    w.level.piece[0][2] = w.byProp[2][0];  // partial: background and slot
    // Cell 11 is column 1, row 1.
    w.level.piece[1][11] = w.byProp[5][0]; // translucent: as partial
    backCALLS.clear();
    w.level.Draw(4);
    // The view shows 4 x 3 tiles and the one opaque tile needs no background, which leaves 11
    // calls.
    ASSERT_EQ(backCALLS.size(), size_t(4 * 3 - 1));
    int partial = 0;
    for (const BackCall& c : backCALLS) {
        // Tiles in the top row or left column go to the clipping callback even though they are
        // aligned here; the rest go to the other one.
        EXPECT_EQ(c.clipped, c.destination.top == 0 || c.destination.left == 0);
        if (c.prop == 0) {
            // An empty tile has no slot to lay over the background, so source and destination are
            // the same rectangle.
            EXPECT_EQ(std::memcmp(&c.source, &c.destination, sizeof(Rect)), 0);
        } else {
            EXPECT_EQ(c.prop, 2);
            partial++;
            // The 1 added is the scroll of one tile, which turns the view column back into the
            // level column.
            const int column = c.destination.left / 32 + 1, row = c.destination.top / 32;
            // Slots repeat with the cache's width: with 5 columns, level column 2 lies at 2 * 32 =
            // 64.
            EXPECT_EQ(c.source.left, (column % w.level.tempW) * 32);
            EXPECT_EQ(c.source.top, (row % w.level.tempH) * 32);
        }
    }
    EXPECT_EQ(partial, 2);
}

// ---- the cache itself -----------------------------------------------------------------------

TEST_F(LevelDrawTest, CacheFillDrawsEveryRowWhileRowsAreSkipped)
{
    DrawWorld w(73);
    MakeMixedLevel(w);
    w.Attach(kView, 240, 180);
    // Both switches are global. Row skipping is on only while the cache is being filled.
    APPL.interlace = 1;
    lineSKIPPING = 1;
    w.level.PrepareTempPmap(1);
    // The fill must leave the flag as it found it, whatever it does with it in between.
    EXPECT_EQ(lineSKIPPING, 1);
    // Off again before drawing, so a row missing from the picture can only have been left out by
    // the fill.
    lineSKIPPING = 0;
    w.level.Draw(4);
    for (SInt16 l = 5; l < 9; l++)
        w.level.Draw(l);
    // Reset for the tests that follow.
    APPL.interlace = 0;
    EXPECT_TRUE(ViewMatches(w, RefViewOf(w)));
}

TEST_F(LevelDrawTest, CacheSlotsOfSinglePieces)
{
    DrawWorld w(79);
    w.Init(10, 8, 9);
    w.AddSet(0, "Set", 0x0101, 4, 2, {1, 2, 9});
    w.Attach({0, 0, 96, 128}, 128, 96);
    // Compares a slot pixel by pixel with one piece's picture. Cell numbers are split by 10, the
    // width of this level.
    auto slotEqualsPiece = [&](UInt32 cell, UInt16 n) {
        Rect r;
        EXPECT_TRUE(w.level.GetTempRect(SInt16(cell % 10), SInt16(cell / 10), &r));
        PieceSet* set = w.level.pset[0];
        const Rect& pr = set->rect[UInt32(set->LocalPiece(n))];
        for (int y = 0; y < 32; y++)
            for (int x = 0; x < 32; x++)
                if (DrawWorld::At(w.level.tempPmap, r.left + x, r.top + y) !=
                    reinterpret_cast<const UInt16*>(set->pmapBase + (pr.top + y) * set->pmapRow)[pr.left + x])
                    return false;
        return true;
    };
    // A partial piece alone on layer 0: an exact copy, key colour included.
    w.level.piece[0][0] = w.byProp[2][0];
    // An opaque piece on layer 3 hides layers 0 to 2.
    w.level.piece[0][1] = w.byProp[2][1];
    // The slot has to equal this piece exactly, with nothing of the partial piece on layer 0 left
    // in it.
    w.level.piece[3][1] = w.byProp[1][0];
    w.level.PrepareTempPmap(1);
    EXPECT_TRUE(slotEqualsPiece(0, w.byProp[2][0]));
    EXPECT_TRUE(slotEqualsPiece(1, w.byProp[1][0]));
    // An empty layer 0 under a blended piece: the blend is made over the key colour.
    w.level.piece[1][2] = w.byProp[9][0];
    // The grid was written directly, so the slot is stale until this refill.
    w.level.PrepareTempPmap(1);
    const RefImage im = RefCompose(w.level);
    Rect r;
    ASSERT_TRUE(w.level.GetTempRect(2, 0, &r));
    // Cell 2 starts at pixel 2 * 32 = 64 of the reference image, while its slot lies wherever
    // GetTempRect says.
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++)
            ASSERT_EQ(DrawWorld::At(w.level.tempPmap, r.left + x, r.top + y),
                      im.cache[size_t(y) * im.width + 64 + x]);
}

TEST_F(LevelDrawTest, TempRectAndPixelLookups)
{
    DrawWorld w(83);
    w.Init(20, 20, 9);
    w.AddSet(0, "Set", 0x0101, 4, 2, {1});
    w.Attach({0, 0, 96, 128}, 128, 96);
    ASSERT_EQ(w.level.tempW, 5);
    ASSERT_EQ(w.level.tempH, 4);
    // 100 / 32 = 3 and 70 / 32 = 2, so the window holds columns 3 to 7 and rows 2 to 5.
    w.level.SetXY(100, 70); // first column 3, first row 2
    Rect r;
    // The refused cells lie just left of the window, just right of it, just below it, past the
    // level's last column, and before its first.
    EXPECT_FALSE(w.level.GetTempRect(2, 2, &r));
    EXPECT_FALSE(w.level.GetTempRect(8, 2, &r));
    EXPECT_FALSE(w.level.GetTempRect(3, 6, &r));
    EXPECT_FALSE(w.level.GetTempRect(20, 2, &r));
    EXPECT_FALSE(w.level.GetTempRect(-1, 2, &r));
    // The last cell of the window: 7 % 5 = 2 and 5 % 4 = 1 put it at (64, 32).
    ASSERT_TRUE(w.level.GetTempRect(7, 5, &r));
    EXPECT_EQ(r.left, (7 % 5) * 32);
    EXPECT_EQ(r.top, (5 % 4) * 32);
    w.level.piece[0][2 * 20 + 3] = w.byProp[1][0];
    w.level.PrepareTempPmap(1);
    // View point (0, 0) is level pixel (100, 70): 4 and 6 into cell (3, 2).
    ASSERT_TRUE(w.level.GetTempRect(3, 2, &r));
    // The lookup takes view coordinates and adds the scroll itself: 100 - 96 = 4 and 70 - 64 = 6
    // inside the cell.
    EXPECT_EQ(w.level.GetTempPixel(0, 0),
              SInt16(w.level.tempBase[(r.top + 6) * w.level.tempRow + r.left + 4]));
    // -1 means "outside the view". A 15-bit colour cannot be mistaken for it, as it is not
    // negative when read as SInt16.
    EXPECT_EQ(w.level.GetTempPixel(-1, 0), -1);
    EXPECT_EQ(w.level.GetTempPixel(128, 0), -1);
    EXPECT_EQ(w.level.GetTempPixel(0, 96), -1);
}

TEST_F(LevelDrawTest, ALevelAsWideAsItsViewWrapsItsFirstColumnIntoTheExtraSlot)
{
    DrawWorld w(89);
    // Exactly the size of the view, 4 x 3 tiles, while the cache has 5 x 4 slots: one column and
    // one row more than the level.
    w.Init(4, 3, 9);
    w.AddSet(0, "Set", 0x0101, 4, 2, {1});
    w.Attach({0, 0, 96, 128}, 128, 96);
    for (UInt32 c = 0; c < 12; c++)
        w.level.piece[0][c] = w.byProp[1][c % w.byProp[1].size()];
    w.level.PrepareTempPmap(1);
    // Slot 4 is the fifth in the first row of slots. The level has no column 4, so it takes column
    // 4 % 4 = 0.
    EXPECT_EQ(w.level.tempSourceX[4], 0);
    EXPECT_EQ(w.level.tempSourceY[4], 0);
    Rect r;
    // The slot has contents, but a cell outside the level still has no rectangle.
    EXPECT_FALSE(w.level.GetTempRect(4, 0, &r));
    w.DrawFrame();
    EXPECT_TRUE(ViewMatches(w, RefViewOf(w)));
}

TEST_F(LevelDrawTest, SetTempPieceStoresAndRefillsOnlyCachedLayersInTheWindow)
{
    DrawWorld w(97);
    MakeMixedLevel(w, 40, 30);
    w.Attach(kView, 240, 180);
    w.level.SetXY(0, 0);
    w.level.PrepareTempPmap(1);
    DrawWorld::FillMap(w.level.tempPmap, [](int, int) { return kMarker; });
    // The arguments are column, row, layer and piece. At scroll 0 the slot of cell (2, 1) lies at
    // (64, 32).
    Rect r = w.level.SetTempPiece(2, 1, 3, w.byProp[1][0]);
    EXPECT_EQ(w.level.piece[3][1 * 40 + 2], w.byProp[1][0]);
    EXPECT_EQ(r.left, 64);
    EXPECT_EQ(r.top, 32);
    EXPECT_EQ(RefilledSlots(w.level), 1);
    // No slot holds this layer, so there is nothing to refill and the returned rectangle is empty.
    r = w.level.SetTempPiece(2, 1, 6, w.byProp[1][1]); // above the cache
    EXPECT_TRUE(r.right == 0 && r.bottom == 0);
    // The window covers columns 0 to 7. The piece is stored for when column 30 scrolls in, and no
    // slot is touched.
    r = w.level.SetTempPiece(30, 1, 2, w.byProp[1][1]); // outside the window
    EXPECT_TRUE(r.right == 0 && r.bottom == 0);
    EXPECT_EQ(w.level.piece[2][1 * 40 + 30], w.byProp[1][1]);
    r = w.level.SetTempPiece(2, 1, 9, w.byProp[1][1]); // no such layer: nothing stored
    EXPECT_TRUE(r.right == 0 && r.bottom == 0);
    // Still the one slot from the first call: the three later calls refilled nothing.
    EXPECT_EQ(RefilledSlots(w.level), 1);
}

TEST_F(LevelDrawTest, PrepareTempPmapWithoutPieceSetsChangesNothing)
{
    DrawWorld w(101);
    w.Init(10, 8, 9);
    w.Attach({0, 0, 96, 128}, 128, 96);
    // The level itself may scroll, but tempScrollX must stay at 0, because without piece sets
    // nothing is filled for the new position.
    w.level.SetXY(40, 40);
    DrawWorld::FillMap(w.level.tempPmap, [](int, int) { return kMarker; });
    w.level.PrepareTempPmap(1);
    EXPECT_EQ(w.level.tempScrollX, 0);
    EXPECT_EQ(RefilledSlots(w.level), 0);
    w.DrawFrame();
    // Not even the background is drawn: the whole view keeps the marker.
    EXPECT_TRUE(ViewMatches(w, std::vector<UInt16>(128 * 96, kMarker)));
}

// ---- a level smaller than its view ----------------------------------------------------------

TEST_F(LevelDrawTest, LevelSmallerThanItsViewIsRefusedAndNotDrawn)
{
    DrawWorld w(103);
    w.Init(3, 3, 9);
    w.AddSet(0, "Set", 0x0101, 4, 2, {1});
    w.level.piece[0][0] = w.byProp[1][0];
    // The level is 96 x 96 pixels and this view is 97 wide, one pixel too many.
    Rect view = {0, 0, 96, 97};
    EXPECT_EQ(w.level.SetDestRect(&view), kLevelViewTooLargeErr);
    // The refusal holds for scrolling as well, and the scroll stays where it was.
    EXPECT_EQ(w.level.SetXY(5, 5), kLevelViewTooLargeErr);
    EXPECT_EQ(w.level.scrollX, 0);
    EXPECT_EQ(w.level.scrollY, 0);
    // Attach is not used, as it asserts that the view is accepted. The world's destructor destroys
    // this map.
    CreatePixMap(16, &w.dest, {0, 0, 100, 100}, 1, 0, 1);
    DrawWorld::FillMap(w.dest, [](int, int) { return kMarker; });
    w.level.SetDestPmap(w.dest);
    w.level.PrepareTempPmap(1);
    // -1 marks a slot without a source cell, so the forced fill above put nothing in it.
    EXPECT_EQ(w.level.tempSourceX[0], -1);
    w.DrawFrame();
    for (int y = 0; y < 100; y++)
        for (int x = 0; x < 100; x++)
            ASSERT_EQ(DrawWorld::At(w.dest, x, y), kMarker);
    // As large as the view: accepted, scrolls only to (0, 0).
    view = {0, 0, 96, 96};
    EXPECT_EQ(w.level.SetDestRect(&view), 0);
    // Accepted, but limited to (0, 0), since 96 - 96 leaves no room to scroll.
    EXPECT_EQ(w.level.SetXY(50, 50), 0);
    EXPECT_EQ(w.level.scrollX, 0);
    EXPECT_EQ(w.level.scrollY, 0);
}

// ---- the current level's updates -------------------------------------------------------------

TEST_F(LevelDrawTest, SetUpdatePieceStoresInsideTheGridOnly)
{
    DrawWorld w(107);
    w.Init(10, 8, 9);
    w.AddSet(0, "Set", 0x0101, 4, 2, {1, 2});
    w.Attach({0, 0, 96, 128}, 128, 96);
    w.DrawFrame();
    // The free functions SetUpdatePiece and UpdatePiece take no level; they work on the one set
    // here.
    APPL.previewLevel = &w.level;
    // This form takes layer, column, row and piece: column 3 of row 1 is cell 13.
    SetUpdatePiece(2, 3, 1, w.byProp[1][0]);
    EXPECT_EQ(w.level.piece[2][13], w.byProp[1][0]);
    // This form takes layer, cell number and piece; 79 is the last of the 80 cells.
    SetUpdatePiece(1, 79, w.byProp[2][0]);
    EXPECT_EQ(w.level.piece[1][79], w.byProp[2][0]);
    // A copy of the layer to compare with after the calls that must store nothing.
    const std::vector<UInt16> layer0(w.level.piece[0].data, w.level.piece[0].data + 80);
    // 80 is the first number past the grid, and the next call tries the one before its start.
    SetUpdatePiece(0, 80, 7);
    SetUpdatePiece(0, -1, 7);
    SetUpdatePiece(0, 10, 8, 7); // row 8 of 8
    SetUpdatePiece(9, 5, 7);     // no such layer
    EXPECT_TRUE(std::equal(layer0.begin(), layer0.end(), w.level.piece[0].data));
    // The cache follows; the destination is not drawn until the next frame.
    w.DrawFrame();
    EXPECT_TRUE(ViewMatches(w, RefViewOf(w)));
    w.level.piece[0][5] = w.byProp[1][1];
    UpdatePiece(5, 1);
    EXPECT_TRUE(ViewMatches(w, RefViewOf(w)));
    // The level is destroyed when the test returns, so the global pointer must not outlive it.
    APPL.previewLevel = nullptr;
}

// ---- golden pictures -------------------------------------------------------------------------

namespace {

// Level A: 10 x 7 pieces of 32, nine layers, every property. Level B: 18 x 12
// pieces of 16, six layers, cache layer 2.
void MakeGoldenLevel(DrawWorld& w, char which)
{
    if (which == 'A') {
        MakeMixedLevel(w, 10, 7);
        return;
    }
    // Set before Init, because the set and its picture take their sizes from the level.
    w.level.pieceWidth = w.level.pieceHeight = 16;
    w.Init(18, 12, 6);
    w.AddSet(0, "Small", 0x0201, 6, 3, {1, 2, 4, 7, 9, 3, 2});
    // The stored picture depends on each of these calls and on their order; a change here calls
    // for a new golden file.
    w.Scatter(0, 85, {1, 2});
    w.Scatter(1, 50, {2, 4, 9, 7});
    w.Scatter(2, 40, {9, 3, 1});
    w.Scatter(3, 30, {1, 2, 3, 4, 7, 9});
    w.Scatter(4, 20, {2, 9});
    w.Scatter(5, 20, {1, 7});
}

std::string FixturePath(const std::string& name)
{
    const char* dir = std::getenv("TARN_FIXTURES");
    // The environment variable names the folder; without it the path is relative to the directory
    // the tests run in.
    return std::string(dir ? dir : "tests/fixtures") + "/leveldraw/" + name;
}

std::vector<UInt8> ToRGBA(const std::vector<UInt16>& pixels)
{
    std::vector<UInt8> out;
    for (UInt16 p : pixels)
        for (int shift : {10, 5, 0}) {
            const int c = Ch(p, shift);
            // Spreads five bits over eight by repeating the top ones: 31 becomes 248 | 7 = 255, 16
            // becomes 128 | 4 = 132, and 0 stays 0. Three bytes per pixel come out, without alpha.
            out.push_back(UInt8((c << 3) | (c >> 2)));
        }
    return out;
}

} // namespace

class GoldenTest : public LevelDrawTest, public ::testing::WithParamInterface<char>
{
};

TEST_P(GoldenTest, WholeLevelDrawnThroughTheCacheMatchesItsGoldenPicture)
{
    // The letter gives the seed, 65 * 1009 = 65585 for 'A', so each level has a random sequence of
    // its own.
    DrawWorld w(UInt32(GetParam()) * 1009);
    MakeGoldenLevel(w, GetParam());
    const SInt16 width = SInt16(w.level.sizeX * w.level.pieceWidth);
    const SInt16 height = SInt16(w.level.sizeY * w.level.pieceHeight);
    // The view is the whole level, so there is nothing to scroll and each cell appears in the
    // picture.
    w.Attach({0, 0, height, width}, width, height, w.level.numLayers == 6 ? 2 : 4);
    w.DrawFrame();
    const auto expected = RefViewOf(w);
    // The drawing must equal the reference before a golden file is written or read, so a wrong
    // drawing is not saved as the new standard.
    ASSERT_TRUE(ViewMatches(w, expected));

    const std::string path = FixturePath(std::string("level_") + GetParam() + ".png");
    const auto rgb = ToRGBA(expected);
    // With the variable set, the file is written first and then read back and compared like any
    // other.
    if (std::getenv("TARN_WRITE_GOLDENS")) {
        std::vector<UInt8> rgba;
        // Adds a full alpha byte to each group of three, since the picture is saved with four
        // bytes per pixel.
        for (size_t i = 0; i < rgb.size(); i += 3)
            rgba.insert(rgba.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        ASSERT_EQ(SavePNG(path.c_str(), rgba.data(), width, height, 0, nullptr, 0), 1);
    }
    int pw = 0, ph = 0;
    UInt8* golden = LoadPNG(path.c_str(), &pw, &ph, 0, nullptr, nullptr);
    ASSERT_NE(golden, nullptr) << path;
    ASSERT_EQ(pw, width);
    ASSERT_EQ(ph, height);
    int bad = 0;
    // The loaded picture has four bytes per pixel and the expected one three; the loaded alpha is
    // not compared.
    for (int i = 0; i < width * height; i++)
        for (int c = 0; c < 3; c++)
            bad += golden[i * 4 + c] != rgb[size_t(i) * 3 + c];
    // The loaded buffer belongs to the caller.
    delete[] golden;
    EXPECT_EQ(bad, 0) << "the drawing differs from " << path;
}

// A new letter needs a branch in MakeGoldenLevel: anything but 'A' builds level B there.
INSTANTIATE_TEST_SUITE_P(Levels, GoldenTest, ::testing::Values('A', 'B'));

TEST_F(LevelDrawTest, EditUnderAnOpaqueUpperPieceRefreshesTheSlotThatShadowsAboveReadAsTheirMask)
{
    DrawWorld w(109);
    w.Init(10, 8, 9);
    w.AddSet(0, "Set", 0x0101, 4, 2, {1, 2, 3});
    w.Attach({0, 0, 96, 128}, 128, 96);
    const UInt32 cell = 1 * 10 + 1;
    // Hides the cached layers completely, which makes it tempting to skip them on an update; the
    // shadow on layer 7 is the reason not to.
    w.level.piece[6][cell] = w.byProp[1][0];
    w.level.piece[7][cell] = w.byProp[3][0];
    w.DrawFrame();
    ASSERT_TRUE(ViewMatches(w, RefViewOf(w)));
    // The cached layers were empty: the shadow dimmed nothing. Now they are not.
    w.level.piece[2][cell] = w.byProp[1][1];
    // The shadow dims only where the cached pixel is not the key colour. With a stale slot it
    // would still find an empty mask and leave the opaque piece bright.
    w.level.UpdatePiece(1, 1, 1);
    EXPECT_TRUE(ViewMatches(w, RefViewOf(w)));
}

TEST_F(LevelDrawTest, DoublesWalkDrawsTheSamePicture)
{
    DrawWorld w(113);
    MakeMixedLevel(w);
    w.Attach(kView, 240, 180);
    w.level.SetXY(61, 47);
    w.level.Draw(4); // finds the visible layers
    // Wipes what Draw(4) put there, so the comparison sees only what the loop below draws.
    ResetDest(w);
    // Starts at the cache layer and goes up, the same order as a normal frame.
    for (SInt16 l = 4; l < 9; l++)
        w.level.DrawLayer_Doubles(l);
    EXPECT_TRUE(ViewMatches(w, RefViewOf(w)));
}

// ---- a level of the sample game ---------------------------------------------------------------

TEST_F(LevelDrawTest, ABuiltInSampleLevelIsDrawnWholeAndSavedForAPersonToLookAt)
{
    // The sample game is generated in the build tree, where the tests run,
    // before this test (a fixture of the test set-up). Run without it (the
    // program on its own), the test generates one of its own for the while.
    std::string levels = std::string("tools/sample-test/a/") + kBuiltInLevelsName;
    std::vector<std::string> names;
    // Passed to the directory walk so that a missing folder gives an empty list and not an
    // exception.
    std::error_code ignored;
    // Captures by reference, so the second call lists the new folder once levels has been changed.
    auto list = [&] {
        names.clear();
        for (const auto& e : std::filesystem::directory_iterator(levels, ignored))
            if (e.path().extension() == ".plist") names.push_back(e.path().string());
    };
    list();
    // Removes the generated folder when the test returns, also when a failed assertion returns
    // early. An empty name means that nothing was generated.
    struct Own
    {
        std::string folder;
        ~Own()
        {
            std::error_code ignored;
            if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
        }
    } own;
    if (names.empty()) {
        std::string templ = std::filesystem::temp_directory_path().string() + "/sample-draw-XXXXXX";
        // mkdtemp replaces the X's in the string itself, so templ holds the real name afterwards.
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        own.folder = templ;
        // Found from the running program's own path: two levels up, then into tools.
        const std::string generator =
            (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools" /
             "TarnSampleGame")
                .string();
        // The quotes keep paths with spaces in one piece, and the generator's output is dropped.
        const std::string command = "\"" + generator + "\" \"" + own.folder + "/a\" > /dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        levels = own.folder + "/a/" + kBuiltInLevelsName;
        list();
    }
    ASSERT_FALSE(names.empty()) << "no sample game (" << levels << ")";
    // A directory is listed in no fixed order; sorting makes names[0] the same level on each run.
    std::sort(names.begin(), names.end());

    const char* bundle = std::getenv("TARN_BUNDLE");
    const std::string settings = std::string(bundle ? bundle : ".") + "/Contents/Resources/Settings.plist";
    // Global to the program, so it is loaded only if nothing has done so already. Both loads come
    // before the level is read.
    if (!KeyMaskLoaded()) LoadKeyMask(settings.c_str());
    ASSERT_EQ(LoadBuiltInCryptKey(settings.c_str()), 0);
    APPL.depth = 16;

    // Neither Init nor AddSet is called: grid and piece sets come from the loaded file, and the
    // world supplies maps, tables and the comparison.
    DrawWorld w(1);
    Level& level = w.level;
    ASSERT_EQ(level.SetupFolders(levels, ""), 0);
    level.pmapsOnDemand = 1;
    FILE* f = std::fopen(names[0].c_str(), "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(level.Load(f, true, true), 0) << names[0];
    std::fclose(f);
    const SInt16 width = SInt16(level.sizeX * level.pieceWidth),
                 height = SInt16(level.sizeY * level.pieceHeight);
    // The sample's shadow colours are (1, 0, b): dim to b/32.
    for (int b = 1; b < 32; b++)
        w.shadow[(1 << 10) | b] = UInt16(0x8000 + b);
    // Points the level at the world's shadow table, including the entries just added for the
    // sample's own colours.
    w.Attach({0, 0, height, width}, width, height, 4);
    // One flat colour replaces the pattern from Attach, so the saved picture is easier to look at.
    DrawWorld::FillMap(w.back, [](int, int) { return Pack(12, 20, 28); });
    w.level.PrepareTempPmap(1);
    w.DrawFrame();
    const auto expected = RefViewOf(w);
    EXPECT_TRUE(ViewMatches(w, expected));

    std::vector<UInt8> rgba;
    // Shift -1 stands for the alpha byte, which is 255 throughout.
    for (UInt16 p : expected)
        for (int shift : {10, 5, 0, -1})
            rgba.push_back(shift < 0 ? 255 : UInt8((Ch(p, shift) << 3) | (Ch(p, shift) >> 2)));
    // Written to the directory the test runs in, and left there.
    EXPECT_EQ(SavePNG("leveldraw-sample-level.png", rgba.data(), width, height, 0, nullptr, 0), 1);
    level.skyMap.Dispose();
}

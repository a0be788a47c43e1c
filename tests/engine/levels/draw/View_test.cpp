// The view of a level: scrolling with its clamps, the action rects, the
// mapping from level to destination coordinates and the cache's geometry.
#include "DrawWorld.h"

namespace {

// Rect literals here run top, left, bottom, right, so {512, 640, 960, 1280} spans rows 512 to 960
// and columns 640 to 1280.
bool Same(const Rect& a, const Rect& b)
{
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

class ViewTest : public ::testing::Test
{
  protected:
    DrawWorld w{1};
    void SetUp() override
    {
        w.Init(40, 30, 9); // 1280 x 960 pixels
        // 448 high and 640 wide, set off from the origin so that a mapping that forgets the
        // destination's corner gives wrong numbers.
        const Rect view = {10, 20, 458, 660};
        ASSERT_EQ(w.level.SetDestRect(&view), 0);
    }
    // One test points this global at the fixture's own level, which is destroyed with the fixture;
    // clearing it keeps later tests from following a dangling pointer.
    void TearDown() override { APPL.previewLevel = nullptr; }
};

} // namespace

TEST_F(ViewTest, ScrollPositionsAreClampedIntoTheLevel)
{
    SInt16 x, y;
    EXPECT_EQ(w.level.SetXY(-5, -7), 0);
    w.level.GetXY(&x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    w.level.SetXY(32767, 32767);
    w.level.GetXY(&x, &y);
    EXPECT_EQ(x, 1280 - 640);
    EXPECT_EQ(y, 960 - 448);
    EXPECT_TRUE(Same(w.level.viewRect, {512, 640, 960, 1280}));
}

TEST_F(ViewTest, PreviousPositionIsKeptByTheLevelAndTheGlobals)
{
    // The -3 is clamped before it is kept, so the old y read back below is 0.
    w.level.SetXY(100, -3);
    w.level.SetXY(7, 9);
    SInt16 x, y;
    w.level.GetOldXY(&x, &y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(w.level.oldScrollX, 100);
    EXPECT_EQ(w.level.oldScrollY, 0);
}

TEST_F(ViewTest, ActionRectsWidenTheViewFromTheNextScrollOn)
{
    w.level.SetXY(0, 0);
    // Setting the margins leaves actionRect alone; the next SetXY works it out, even when the
    // position stays the same.
    w.level.SetActionHV(64, 64);
    EXPECT_TRUE(Same(w.level.actionRect, {0, 0, 448, 640}));
    w.level.SetXY(0, 0);
    EXPECT_TRUE(Same(w.level.actionRect, {0, 0, 512, 704}));
    // The outer rect lies 32 pixels beyond the action rect on each side and, unlike it, is not cut
    // at the level's edges.
    EXPECT_TRUE(Same(w.level.outerActionRect, {-32, -32, 544, 736}));
    w.level.SetXY(300, 200);
    // Top 200 - 64, left 300 - 64, bottom 200 + 448 + 64, right 300 + 640 + 64.
    EXPECT_TRUE(Same(w.level.actionRect, {136, 236, 712, 1004}));
    w.level.SetXY(32767, 32767);
    EXPECT_TRUE(Same(w.level.actionRect, {448, 576, 960, 1280}));
    EXPECT_TRUE(Same(w.level.outerActionRect, {416, 544, 992, 1312}));
}

TEST_F(ViewTest, CornersAndDestRect)
{
    SInt16 h = 0, v = 0;
    // Either pointer may be null: that size is skipped and the other variable keeps its value.
    w.level.GetLevelCorners(&h, nullptr);
    EXPECT_EQ(h, 40);
    EXPECT_EQ(v, 0);
    w.level.GetLevelCorners(nullptr, &v);
    EXPECT_EQ(v, 30);
    Rect r;
    w.level.GetDestRect(&r);
    EXPECT_TRUE(Same(r, {10, 20, 458, 660}));
}

TEST_F(ViewTest, LevelRectsMapToTheDestination)
{
    w.level.SetXY(100, 50);
    Rect r = {50, 100, 60, 110};
    // Subtracts the scroll and adds the destination's corner: top 50 - 50 + 10 = 10, left 100 -
    // 100 + 20 = 20.
    MapLevelRect(&w.level, &r);
    EXPECT_TRUE(Same(r, {10, 20, 20, 30}));
    // Outside the view: outside destRect, unclipped.
    Rect far = {0, 0, 5, 5};
    EXPECT_TRUE(Same(GetLevelRect(&far, &w.level), {-40, -80, -35, -75}));
    APPL.previewLevel = &w.level;
    // With a null level the preview level is used; the two calls below take no level and rest on
    // it too.
    EXPECT_TRUE(Same(GetLevelRect(&far, nullptr), {-40, -80, -35, -75}));
    EXPECT_EQ(GetLevelLocH(100), 20);
    EXPECT_EQ(GetLevelLocV(51), 11);
}

TEST_F(ViewTest, CacheGeometryFollowsTheView)
{
    struct Case
    {
        Rect view;
        // The view's size in 32-pixel cells, rounded up, plus one: 640 gives 20 + 1, 650 gives 21
        // + 1, an empty side 0 + 1.
        SInt16 tempW, tempH;
    } cases[] = {
        {{0, 0, 448, 640}, 21, 15}, {{0, 0, 448, 650}, 22, 15},
        {{0, 0, 449, 640}, 21, 16}, {{0, 50, 100, 40}, 1, 5}, // right < left: no width
        {{5, 5, 5, 5}, 1, 1},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(w.level.SetDestRect(&c.view), 0);
        EXPECT_EQ(w.level.tempW, c.tempW);
        EXPECT_EQ(w.level.tempH, c.tempH);
        const Rect b = GetPixBounds(w.level.tempPmap);
        EXPECT_EQ(b.right, c.tempW * 32);
        EXPECT_EQ(b.bottom, c.tempH * 32);
        EXPECT_EQ(w.level.tempRect.Size(), UInt32(c.tempW * c.tempH));
        EXPECT_EQ(w.level.visLayer.Size(), UInt32(c.tempW * c.tempH));
        // Cells are stored row by row, so the last entry is the bottom-right one.
        const Rect& last = w.level.tempRect[UInt32(c.tempW * c.tempH - 1)];
        EXPECT_TRUE(Same(last, {SInt16((c.tempH - 1) * 32), SInt16((c.tempW - 1) * 32), SInt16(c.tempH * 32),
                                SInt16(c.tempW * 32)}));
        EXPECT_EQ(w.level.tempSourceX[0], -1);
        EXPECT_GE(w.level.destRect.right, w.level.destRect.left);
    }
    // The scratch map is made once, the cache map anew each time.
    Str255 name;
    GetPixMapName(w.level.scratchPmap, name);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name) + 1, name[0]), "scratchPmap");
    GetPixMapName(w.level.tempPmap, name);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name) + 1, name[0]), ": tempPmap");
}

TEST_F(ViewTest, SettingTheViewClampsTheScroll)
{
    // Within the limits of the 640 x 448 view (640 and 512), but past those of the larger one:
    // 1280 - 1200 = 80 and 960 - 900 = 60.
    w.level.SetXY(600, 500);
    const Rect bigger = {0, 0, 900, 1200};
    ASSERT_EQ(w.level.SetDestRect(&bigger), 0);
    EXPECT_EQ(w.level.scrollX, 80);
    EXPECT_EQ(w.level.scrollY, 60);
}

TEST_F(ViewTest, PieceIndexAndBackgroundCallbackOfTheTileDrawers)
{
    w.AddSet(0, "Five", 0x0101, 5, 3, {1});
    CreatePixMap(16, &w.dest, {0, 0, 480, 680}, 1, 0, 1);
    w.level.SetDestPmap(w.dest);
    w.level.SetXY(0, 0);
    w.level.PrepareTempPmap(1);
    w.level.piece[6][0] = 0x0203;
    LevelDrawLocals locals = {};
    locals.layer = 6;
    locals.cell = 0;
    locals.destX = 20;
    locals.destY = 10;
    locals.clip = w.level.destRect;
    // Making the temporary does the work, and its results come back in the caller's locals.
    BlitRect<Chars, 1>{&w.level, locals};
    EXPECT_EQ(locals.piece, 0x0203);
    EXPECT_EQ(locals.psetSlot, 0);
    // Counted from the set's first piece 0x0101, five to a row: one row down and two across, 1 * 5
    // + 2 = 7.
    EXPECT_EQ(locals.pieceIndex, 7);
    EXPECT_EQ(BackProc<1>::Func(&w.level), nullptr);
    EXPECT_EQ(BackProc<0>::Func(&w.level), nullptr);
}

// Game coordinates: mainRECT drawn into the scaled game rectangle of the main
// window, and the mouse in those coordinates.
#include <gtest/gtest.h>

#include "NQ_EventHandler.h"
#include "NQ_Globals.h"
#include "NQ_PixMaps.h"
#include "NQP_Events.h"
#include "NQP_Window.h"

namespace {

// Puts back the game's size and rectangle after each test. It also closes a main window left open
// when an ASSERT ended a test early, so a test that disposes its own window must set mainWIND to
// null.
class GameCoordinates : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        savedRect = mainRECT;
        savedSize = APPL.gameSize;
        // Rect is top, left, bottom, right and ApplSize is height first: both describe a game 640
        // wide and 448 high.
        mainRECT = Rect{0, 0, 448, 640};
        APPL.gameSize = ApplSize{448, 640};
    }
    void TearDown() override
    {
        if (mainWIND) NQP_DisposeWindow(PlatformWindow(mainWIND));
        mainWIND = nullptr;
        mainRECT = savedRect;
        APPL.gameSize = savedSize;
    }
    // Takes width before height, unlike the engine's types. It replaces mainWIND without closing
    // the old window, so callers dispose of that first.
    void OpenMainWindow(SInt16 width, SInt16 height)
    {
        NQPWindow* w = NQP_NewWindow(20, 30, width, height, 32, 0);
        NQP_ShowWindow(w);
        mainWIND = EngineWindow(w);
    }
    Rect savedRect;
    ApplSize savedSize;
};

} // namespace

TEST_F(GameCoordinates, ScaledRectangleKeepsTheGamesProportionsAndIsCentred)
{
    // The smaller of the two scales wins. For 1000x800 it is 1000 / 640 = 1.5625, making the game
    // 700 high with 50 left above and below. For 900x600 it is 600 / 448, making it 857.14 wide,
    // from 21.43 to 878.57, which rounds outwards to 21 and 879.
    struct Case
    {
        SInt16 width, height;
        Rect want;
    } cases[] = {
        {640, 448, {0, 0, 448, 640}},    // the game's own size
        {1280, 896, {0, 0, 896, 1280}},  // exactly doubled
        {1000, 800, {50, 0, 750, 1000}}, // bars above and below
        {900, 600, {0, 21, 600, 879}},   // 857.14 wide: edges rounded outwards
        {320, 448, {112, 0, 336, 320}},  // smaller than the game
    };
    for (const Case& c : cases) {
        OpenMainWindow(c.width, c.height);
        Rect r;
        GetScaledGameRect(&r);
        EXPECT_EQ(r.top, c.want.top) << c.width << "x" << c.height;
        EXPECT_EQ(r.left, c.want.left) << c.width << "x" << c.height;
        EXPECT_EQ(r.bottom, c.want.bottom) << c.width << "x" << c.height;
        EXPECT_EQ(r.right, c.want.right) << c.width << "x" << c.height;
        NQP_DisposeWindow(PlatformWindow(mainWIND));
        mainWIND = nullptr;
    }
}

TEST_F(GameCoordinates, EveryGamePointComesBackThroughTheWindow)
{
    // With a height of 700 the scales are 1, 1.5625, 1.40625 and 1.5625. None is below 1, so no
    // two game points share a window pixel and an exact return is possible.
    for (SInt16 width : {640, 1000, 900, 1280}) {
        OpenMainWindow(width, 700);
        const NQPRect content = NQP_GetWindowContentBounds(PlatformWindow(mainWIND));
        Rect frame;
        GetScaledGameRect(&frame);
        for (SInt16 v = 0; v < 448; v++)
            for (SInt16 h = 0; h < 640; h++) {
                const Point local = GameToLocal(Point{v, h});
                const Point back = LocalToGame(local);
                // An ASSERT, because the loops visit 286,720 points per width and one failure is
                // enough to report.
                ASSERT_TRUE(back.v == v && back.h == h)
                    << width << " wide: (" << h << ", " << v << ") came back as (" << back.h << ", " << back.v
                    << ")";
                const Point global = GameToGlobal(Point{v, h});
                // Global and local points differ only by the origin of the window's content.
                ASSERT_EQ(global.h, local.h + content.left);
                ASSERT_EQ(global.v, local.v + content.top);
                const Point fromGlobal = GlobalToGame(global);
                ASSERT_TRUE(fromGlobal.v == v && fromGlobal.h == h) << width << " wide, through global";
            }
        // The game's corners land on the frame's.
        const Point corner = GameToLocal(Point{0, 0});
        EXPECT_EQ(corner.h, frame.left);
        EXPECT_EQ(corner.v, frame.top);
        // Bottom and right lie one past the last pixel, so they must map to the full 448 and 640,
        // which the loops above never reach.
        const PointF far = LocalToGameF(PointF{float(frame.bottom), float(frame.right)});
        EXPECT_FLOAT_EQ(far.v, 448);
        EXPECT_FLOAT_EQ(far.h, 640);
        NQP_DisposeWindow(PlatformWindow(mainWIND));
        mainWIND = nullptr;
    }
}

TEST_F(GameCoordinates, WithoutAMainWindowGameIsGlobal)
{
    // With no window there is no scaling and only the origin of mainRECT is subtracted: 110 - 10 =
    // 100 and 220 - 20 = 200. The scaled rectangle itself starts at zero.
    mainRECT = Rect{10, 20, 458, 660}; // placed away from the origin
    Rect r;
    GetScaledGameRect(&r);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.bottom, 448);
    EXPECT_EQ(r.right, 640);
    const Point g = GameToGlobal(Point{110, 220});
    EXPECT_EQ(g.v, 100);
    EXPECT_EQ(g.h, 200);
    const Point back = GlobalToGame(g);
    EXPECT_EQ(back.v, 110);
    EXPECT_EQ(back.h, 220);
}

TEST_F(GameCoordinates, MouseInGameCoordinates)
{
    OpenMainWindow(1280, 896); // twice the game
    const NQPRect content = NQP_GetWindowContentBounds(PlatformWindow(mainWIND));
    SetGameMouse(Point{100, 200});
    const Point global = GetGlobalMouse();
    EXPECT_EQ(global.h, content.left + 400);
    EXPECT_EQ(global.v, content.top + 200);
    Point game = GetGameMouse();
    EXPECT_EQ(game.h, 200);
    EXPECT_EQ(game.v, 100);

    // The offsets are h first, then v, in game units: 200 - 5 = 195 and 100 + 7 = 107.
    OffsetGameMouse(-5, 7);
    game = GetGameMouse();
    EXPECT_EQ(game.h, 195);
    EXPECT_EQ(game.v, 107);

    // An odd window position falls between game points: 401 / 2 = 200.5 and 215 / 2 = 107.5. The
    // float call keeps the half and the integer call drops it.
    SetGlobalMouse(Point{SInt16(content.top + 215), SInt16(content.left + 401)});
    const PointF f = GetGameMouseF();
    EXPECT_FLOAT_EQ(f.h, 200.5f);
    EXPECT_FLOAT_EQ(f.v, 107.5f);
    game = GetGameMouse();
    EXPECT_EQ(game.h, 200);
    EXPECT_EQ(game.v, 107);
}

// Each axis is mapped on its own. "middle" gives v = 10 + 50 / 100 * 50 = 35 and h = 20 + 50 / 200
// * 400 = 120. Points outside the source are carried on in proportion, not clamped. An axis of
// zero length cannot be divided by and gives the target's top or left.
TEST(MapPointF, ProportionalAndEmptyAxes)
{
    const Rect from{0, 0, 100, 200}, to{10, 20, 60, 420};
    struct Case
    {
        const char* what;
        Rect source;
        PointF in, want;
    } cases[] = {
        {"corner", from, {0, 0}, {10, 20}},
        {"far corner", from, {100, 200}, {60, 420}},
        {"middle", from, {50, 50}, {35, 120}},
        {"outside", from, {-20, 300}, {0, 620}},
        {"empty height", {5, 0, 5, 200}, {7, 100}, {10, 220}},
        {"empty width", {0, 8, 100, 8}, {50, 9}, {35, 20}},
        {"empty both", {3, 3, 3, 3}, {3, 3}, {10, 20}},
    };
    for (const Case& c : cases) {
        const PointF out = MapPointF(c.in, &c.source, &to);
        EXPECT_FLOAT_EQ(out.v, c.want.v) << c.what;
        EXPECT_FLOAT_EQ(out.h, c.want.h) << c.what;
    }
}

TEST(MouseInRgn, RegionLocalToTheCurrentPort)
{
    NQPWindow* w = NQP_NewWindow(50, 60, 100, 80, 32, 0);
    NQP_ShowWindow(w);
    // The region's coordinates are taken relative to the current port, so the window's port has to
    // be set first.
    NQP_SetGWorld(NQP_GetWindowPort(w), nullptr);
    const NQPRect content = NQP_GetWindowContentBounds(w);
    RgnHandle region = NewRgn();
    const Rect r{10, 10, 40, 40};
    // Corner ovals as large as the rectangle make this a circle of radius 15 around (25, 25). That
    // leaves (11, 11) outside although it is within the bounds; row 39 is the last one inside.
    RoundRectRgn(region, &r, 30, 30);
    struct Case
    {
        SInt16 v, h;
        bool inside;
    } cases[] = {{25, 25, true},
                 {11, 11, false} /* cut off by the rounded corner */,
                 {39, 25, true},
                 {40, 25, false},
                 {5, 5, false}};
    for (const Case& c : cases) {
        SetGlobalMouse(Point{SInt16(content.top + c.v), SInt16(content.left + c.h)});
        EXPECT_EQ(MouseInRgn(region), c.inside ? 1 : 0) << c.h << "," << c.v;
        // The call also leaves the port-local mouse position in theMOUSE, whether or not the point
        // is inside.
        EXPECT_EQ(theMOUSE.v, c.v);
        EXPECT_EQ(theMOUSE.h, c.h);
    }
    EXPECT_EQ(MouseInRgn(nullptr), 0);
    DisposeRgn(region);
    // The port is given up before its window is disposed, so the current port does not outlive it.
    NQP_SetGWorld(nullptr, nullptr);
    NQP_DisposeWindow(w);
}

// The pixel, line and colour-replacement routines: their worked examples,
// and points, areas and clips that reach outside the maps changing nothing
// outside them (the maps' rows carry padding pixels that must stay as they
// are; the blocks are exactly the maps' size).
#include <gtest/gtest.h>

#include "DispatchHarness.h"

namespace {

template <typename T> bool PaddingIntact(const Map<T>& m, T value)
{
    for (int y = 0; y < m.height; ++y)
        for (int x = m.width; x < m.row; ++x)
            if (m.At(x, y) != value) return false;
    return true;
}

// The pixels of a map set to `value`, as (x, y) offsets, in row order.
template <typename T> std::vector<std::pair<int, int>> Where(const Map<T>& m, T value)
{
    std::vector<std::pair<int, int>> at;
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x)
            if (m.At(x, y) == value) at.emplace_back(x, y);
    return at;
}

std::vector<std::pair<int, int>> Block(int left, int top, int right, int bottom)
{
    std::vector<std::pair<int, int>> at;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            at.emplace_back(x, y);
    return at;
}

// ---- DrawPixelRGB_16 ---------------------------------------------------------------

TEST(DrawPixelRGB16, SetsOrBlends)
{
    Map<UInt16> m(3, 2, 7, 7);
    RGBAColor16 red;
    red.red = 31, red.green = 0, red.blue = 0, red.alpha = 32;
    DrawPixelRGB_16(m.Handle(), 1, 1, &red);
    EXPECT_EQ(m.At(1, 1), 0x7C00);
    red.alpha = 16;
    DrawPixelRGB_16(m.Handle(), 0, 0, &red); // offsets from the first pixel, not bounds
    EXPECT_EQ(m.At(0, 0), 0x3C00);
    m.At(2, 0) = 0x1234;
    red.alpha = 0;
    DrawPixelRGB_16(m.Handle(), 2, 0, &red);
    EXPECT_EQ(m.At(2, 0), 0x1234);
    // Each channel toward its value, rounded down.
    RGBAColor16 c;
    c.red = 10, c.green = 20, c.blue = 30, c.alpha = 8;
    m.At(2, 1) = UInt16(30 << 10 | 20 << 5 | 10);
    DrawPixelRGB_16(m.Handle(), 2, 1, &c);
    EXPECT_EQ(m.At(2, 1), UInt16(25 << 10 | 20 << 5 | 15));
}

TEST(DrawPixelRGB16, PointsOutsideTheMapAndOtherMapsChangeNothing)
{
    Map<UInt16> m(3, 2, 0, 0, 2);
    m.Fill(UInt16(0x0421));
    RGBAColor16 white;
    white.red = white.green = white.blue = 31;
    for (auto [x, y] : {std::pair{-1, 0}, std::pair{3, 0}, std::pair{4, 1}, std::pair{0, 2}, std::pair{0, -1},
                        std::pair{-2147483647 - 1, 0}, std::pair{2147483647, 2147483647}})
        DrawPixelRGB_16(m.Handle(), x, y, &white);
    EXPECT_EQ(m.pixels, std::vector<UInt16>(10, 0x0421));
    DrawPixelRGB_16(m.Handle(), 0, 0, nullptr);
    DrawPixelRGB_16(nullptr, 0, 0, &white);
    Map<UInt8> eight(3, 2);
    DrawPixelRGB_16(eight.Handle(), 2, 1, &white);
    EXPECT_EQ(eight.pixels, std::vector<UInt8>(6, 0));
    EXPECT_EQ(m.pixels, std::vector<UInt16>(10, 0x0421));
}

// ---- ReplaceColor_16 and ReplaceColor ------------------------------------------------------

TEST(ReplaceColor, SixteenBitsOverAnArea)
{
    Map<UInt16> m(6, 5, 0, 0, 1);
    m.Fill([n = 0]() mutable { return UInt16(n++ % 3 == 0 ? 0x7FFF : 5); });
    const Map<UInt16> before = m;
    const Rect area = R(1, 1, 5, 4);
    ReplaceColor_16(m.Handle(), &area, 0x7FFF, 0);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            const bool inside = x >= 1 && x < 5 && y >= 1 && y < 4;
            const UInt16 was = before.At(x, y);
            EXPECT_EQ(m.At(x, y), inside && was == 0x7FFF ? 0 : was) << x << "," << y;
        }
}

TEST(ReplaceColor, EightBitsWholeMapEmptyAreaAndAreasPastTheMap)
{
    Map<UInt8> m(4, 3, 10, 10, 2);
    m.Fill(UInt8(9));
    ReplaceColor(m.Handle(), nullptr, 9, 1); // the whole map, whatever its bounds
    EXPECT_EQ(Where(m, UInt8(1)), Block(0, 0, 4, 3));
    EXPECT_TRUE(PaddingIntact(m, UInt8(9)));

    const Rect empty = R(2, 2, 2, 3), inverted = R(3, 2, 1, 3);
    ReplaceColor(m.Handle(), &empty, 1, 2);
    ReplaceColor(m.Handle(), &inverted, 1, 2);
    EXPECT_EQ(Where(m, UInt8(2)), Block(0, 0, 0, 0));

    const Rect past = R(-5, 1, 40, 30);
    ReplaceColor(m.Handle(), &past, 1, 3);
    EXPECT_EQ(Where(m, UInt8(3)), Block(0, 1, 4, 3));
    EXPECT_TRUE(PaddingIntact(m, UInt8(9)));

    Map<UInt16> m16(4, 3, 0, 0, 1);
    const Rect huge = R(-32768, -32768, 32767, 32767);
    ReplaceColor_16(m16.Handle(), &huge, 0, 7);
    EXPECT_EQ(Where(m16, UInt16(7)).size(), 12u);
    EXPECT_TRUE(PaddingIntact(m16, UInt16(0)));

    // The wrong depth, or no map, is left alone.
    ReplaceColor(m16.Handle(), nullptr, 7, 8);
    ReplaceColor_16(m.Handle(), nullptr, 1, 8);
    ReplaceColor(nullptr, nullptr, 1, 8);
    EXPECT_EQ(Where(m16, UInt16(8)).size(), 0u);
    EXPECT_EQ(Where(m, UInt8(8)).size(), 0u);
}

// ---- DrawLine and CopyLine --------------------------------------------------------------

TEST(Lines, WorkedExamples)
{
    Map<UInt8> m(20, 20);
    const Rect clip = R(0, 0, 20, 20);
    DrawLine(m.Handle(), nullptr, 0, 0, 10, 0, &clip, 5, 1);
    EXPECT_EQ(Where(m, UInt8(5)), Block(0, 0, 11, 1));
    DrawLine(m.Handle(), nullptr, 0, 0, 10, 0, &clip, 0x106, 3); // the colour's low byte
    EXPECT_EQ(Where(m, UInt8(6)), Block(0, 0, 13, 3));

    m.Fill(UInt8(0));
    DrawLine(m.Handle(), nullptr, 10, 10, 10, 10, &clip, 5, 3);
    DrawLine(m.Handle(), nullptr, 0, 0, 10, 5, &clip, 5, 0);
    DrawLine(m.Handle(), nullptr, 0, 0, 10, 5, &clip, 5, -3);
    EXPECT_EQ(Where(m, UInt8(5)).size(), 0u);

    // A diagonal of width 1 in each direction: its own points only.
    for (auto [x1, y1, x2, y2] :
         {std::array{2, 2, 6, 6}, std::array{6, 6, 2, 2}, std::array{6, 2, 2, 6}, std::array{2, 6, 6, 2}}) {
        m.Fill(UInt8(0));
        DrawLine(m.Handle(), nullptr, SInt16(x1), SInt16(y1), SInt16(x2), SInt16(y2), &clip, 1, 1);
        const auto at = Where(m, UInt8(1));
        EXPECT_EQ(at.size(), 5u) << x1 << "," << y1;
        for (auto [x, y] : at)
            EXPECT_EQ(std::abs(x - x1), std::abs(y - y1)) << x << "," << y;
    }
    // Leftwards and upwards, the brush still covers the two end points.
    m.Fill(UInt8(0));
    DrawLine(m.Handle(), nullptr, 12, 9, 3, 9, &clip, 1, 2);
    EXPECT_EQ(Where(m, UInt8(1)), Block(3, 9, 14, 11));
    m.Fill(UInt8(0));
    DrawLine(m.Handle(), nullptr, 4, 12, 4, 2, &clip, 1, 2);
    EXPECT_EQ(Where(m, UInt8(1)), Block(4, 2, 6, 14));
}

TEST(Lines, ClipMaskAndOwnCoordinates)
{
    // Source, destination and mask with bounds of their own: every point is
    // the pixel at that coordinate of each.
    Map<UInt8> src(12, 6, 100, 50), dst(12, 6, 100, 50, 3), mask(14, 8, 99, 49);
    src.Fill([n = 0]() mutable { return UInt8(1 + n++ % 200); });
    mask.Fill(UInt8(0));
    mask.Coord(104, 52) = 1;
    const Rect clip = R(101, 50, 111, 56);
    CopyLine(src.Handle(), dst.Handle(), mask.Handle(), 100, 52, 115, 52, &clip, 1);
    for (int x = 100; x < 112; ++x) {
        const bool drawn = x >= 101 && x < 111 && x != 104;
        EXPECT_EQ(dst.Coord(x, 52), drawn ? src.Coord(x, 52) : 0) << x;
    }
    EXPECT_TRUE(PaddingIntact(dst, UInt8(0)));
    EXPECT_EQ(Where(dst, UInt8(0)).size(), 72u - 9u);

    // No clip: the destination's bounds.
    Map<UInt8> d2(8, 4, -3, -2);
    DrawLine(d2.Handle(), nullptr, -10, 0, 20, 0, nullptr, 4, 1);
    EXPECT_EQ(Where(d2, UInt8(4)), Block(0, 2, 8, 3));
}

TEST(Lines, ClipsReachingPastTheMapsAreCutToEveryMap)
{
    // The source is smaller than the destination, the mask smaller still:
    // a line across everything touches only the pixels all three hold.
    Map<UInt8> src(6, 6, 0, 0, 2), dst(10, 10, 0, 0, 2), mask(4, 10, 1, 0, 2);
    src.Fill(UInt8(3));
    mask.Fill(UInt8(0));
    const Rect everything = R(-100, -100, 100, 100);
    for (SInt8 width : {SInt8(1), SInt8(4), SInt8(127)}) {
        dst.Fill(UInt8(0));
        CopyLine(src.Handle(), dst.Handle(), mask.Handle(), -50, -50, 60, 60, &everything, width);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 12; ++x)
                if (dst.At(x, y) != 0) {
                    EXPECT_TRUE(x >= 1 && x < 5 && y < 6) << x << "," << y << " width " << int(width);
                }
        EXPECT_FALSE(Where(dst, UInt8(3)).empty());
        DrawLine(dst.Handle(), mask.Handle(), -50, 3, 60, 3, &everything, 9, width);
        EXPECT_TRUE(PaddingIntact(dst, UInt8(0)));
        EXPECT_TRUE(PaddingIntact(mask, UInt8(0)));
        EXPECT_TRUE(PaddingIntact(src, UInt8(3)));
    }
}

TEST(Lines, ExtremeCoordinatesEndAndStayInside)
{
    Map<UInt8> m(16, 16, 0, 0, 1);
    const Rect clip = R(-32768, -32768, 32767, 32767);
    DrawLine(m.Handle(), nullptr, -32768, -32768, 32767, 32767, &clip, 1, 2);
    DrawLine(m.Handle(), nullptr, 32767, -32768, -32768, 32767, &clip, 2, 3);
    DrawLine(m.Handle(), nullptr, -32768, 5, 32767, 5, &clip, 3, 1);
    EXPECT_EQ(m.At(7, 7), 1);
    EXPECT_EQ(m.At(0, 0), 2); // the second line's brush covers x + y from -1 to 3
    EXPECT_EQ(m.At(3, 5), 3);
    EXPECT_TRUE(PaddingIntact(m, UInt8(0)));
}

TEST(Lines, NullAndWrongDepthMapsDrawNothing)
{
    Map<UInt8> src(4, 4), dst(4, 4);
    Map<UInt16> wide(4, 4);
    src.Fill(UInt8(2));
    const Rect clip = R(0, 0, 4, 4);
    CopyLine(nullptr, dst.Handle(), nullptr, 0, 0, 3, 3, &clip, 1);
    CopyLine(src.Handle(), nullptr, nullptr, 0, 0, 3, 3, &clip, 1);
    CopyLine(src.Handle(), dst.Handle(), wide.Handle(), 0, 0, 3, 3, &clip, 1);
    DrawLine(dst.Handle(), wide.Handle(), 0, 0, 3, 3, &clip, 1, 1);
    DrawLine(wide.Handle(), nullptr, 0, 0, 3, 3, &clip, 1, 1);
    DrawLine(nullptr, nullptr, 0, 0, 3, 3, &clip, 1, 1);
    EXPECT_EQ(dst.pixels, std::vector<UInt8>(16, 0));
    EXPECT_EQ(wide.pixels, std::vector<UInt16>(16, 0));
}

} // namespace

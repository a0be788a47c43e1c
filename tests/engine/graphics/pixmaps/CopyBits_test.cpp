#include <gtest/gtest.h>

#include <vector>

#include "NQ_Globals.h"
#include "NQ_ProgramUtils.h"
#include "PixMapTestKit.h"

using kit::Map;

namespace {

// Colours every depth holds exactly: each 16-bit channel widens back to the same byte.
struct Sample
{
    RGBColor rgb;
    UInt32 xrgb;
    UInt16 p16;
};
const std::vector<Sample> kSamples = {
    {{0xFFFF, 0xFFFF, 0xFFFF}, 0xFFFFFF, 0x7FFF}, {{0, 0, 0}, 0x000000, 0x0000},
    {{0xFFFF, 0, 0}, 0xFF0000, 0x7C00},           {{0, 0xFFFF, 0}, 0x00FF00, 0x03E0},
    {{0, 0, 0xFFFF}, 0x0000FF, 0x001F},           {{0xFFFF, 0xFFFF, 0}, 0xFFFF00, 0x7FE0},
    {{0x8484, 0x8484, 0x8484}, 0x848484, 0x4210}, {{0x2121, 0xC6C6, 0x0808}, 0x21C608, 0x1301},
};

class CopyBitsDepths : public ::testing::TestWithParam<std::pair<int, int>>
{
  protected:
    void SetUp() override
    {
        saved = mainCLUT;
        std::vector<RGBColor> colours;
        for (const Sample& s : kSamples)
            colours.push_back(s.rgb);
        mainCLUT = kit::MakeTable(colours);
    }
    void TearDown() override
    {
        DisposeCTable(mainCLUT);
        mainCLUT = saved;
    }
    CTabHandle saved = nullptr;
};

void Fill(const Map& m, int depth)
{
    for (size_t i = 0; i < kSamples.size(); ++i) {
        const int x = int(i % 4), y = int(i / 4);
        if (depth == 8) m.At<UInt8>(x, y) = UInt8(i);
        if (depth == 16) m.At<UInt16>(x, y) = kSamples[i].p16;
        if (depth == 32) m.At<UInt32>(x, y) = kSamples[i].xrgb;
    }
}

TEST_P(CopyBitsDepths, EveryPixelArrivesInTheDestinationsForm)
{
    const auto [from, to] = GetParam();
    Map src(SInt8(from), 4, 2), dst(SInt8(to), 6, 4);
    Fill(src, from);
    CopyBits(src.h, dst.h, QuickRect(0, 0, 4, 2), QuickRect(1, 1, 5, 3), srcCopy, nullptr);
    for (size_t i = 0; i < kSamples.size(); ++i) {
        const int x = int(i % 4) + 1, y = int(i / 4) + 1;
        const UInt32 got = to == 8    ? dst.At<UInt8>(x, y)
                           : to == 16 ? dst.At<UInt16>(x, y)
                                      : dst.At<UInt32>(x, y);
        const UInt32 want = to == 8 ? UInt32(i) : to == 16 ? kSamples[i].p16 : kSamples[i].xrgb;
        EXPECT_EQ(got, want) << from << "->" << to << " sample " << i;
    }
    // Outside the destination rectangle nothing changed (still erased white).
    const UInt32 corner = to == 8    ? dst.At<UInt8>(5, 3)
                          : to == 16 ? dst.At<UInt16>(5, 3)
                                     : dst.At<UInt32>(5, 3);
    EXPECT_EQ(corner, to == 8 ? 0u : to == 16 ? 0x7FFFu : 0x00FFFFFFu);
}

INSTANTIATE_TEST_SUITE_P(Pairs, CopyBitsDepths,
                         ::testing::Values(std::pair{8, 8}, std::pair{8, 16}, std::pair{8, 32},
                                           std::pair{16, 8}, std::pair{16, 16}, std::pair{16, 32},
                                           std::pair{32, 8}, std::pair{32, 16}, std::pair{32, 32}));

TEST(CopyBits, EightBitMapsWithDifferentTablesCopyColoursNotIndices)
{
    Map a(8, 2, 1), b(8, 2, 1);
    CTabHandle ta = kit::MakeTable({{0xFFFF, 0xFFFF, 0xFFFF}, {0xFFFF, 0, 0}});
    CTabHandle tb = kit::MakeTable({{0xFFFF, 0, 0}, {0xFFFF, 0xFFFF, 0xFFFF}});
    SetPixMapColorTable(a, ta);
    SetPixMapColorTable(b, tb);
    a.At<UInt8>(0, 0) = 0;
    a.At<UInt8>(1, 0) = 1;
    CopyBits(a.h, b.h, QuickRect(0, 0, 2, 1), QuickRect(0, 0, 2, 1), srcCopy, nullptr);
    EXPECT_EQ(b.At<UInt8>(0, 0), 1);
    EXPECT_EQ(b.At<UInt8>(1, 0), 0);
    DisposeCTable(ta);
    DisposeCTable(tb);
}

TEST(CopyBits, ScalesClipsAndHonoursTheMask)
{
    Map src(16, 2, 2), dst(16, 4, 4);
    src.At<UInt16>(0, 0) = 1;
    src.At<UInt16>(1, 0) = 2;
    src.At<UInt16>(0, 1) = 3;
    src.At<UInt16>(1, 1) = 4;
    // Doubled, and partly off the destination's top-left edge.
    CopyBits(src.h, dst.h, QuickRect(0, 0, 2, 2), QuickRect(-1, -1, 3, 3), srcCopy, nullptr);
    const UInt16 expected[3][3] = {{1, 2, 2}, {3, 4, 4}, {3, 4, 4}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(dst.At<UInt16>(x, y), expected[y][x]) << x << "," << y;
    EXPECT_EQ(dst.At<UInt16>(3, 3), 0x7FFF);

    Map masked(16, 4, 4);
    RgnHandle inner = NewRgn(), outer = NewRgn(), ring = NewRgn();
    RectRgn(outer, QuickRect(0, 0, 4, 4));
    RectRgn(inner, QuickRect(1, 1, 3, 3));
    XorRgn(outer, inner, ring);
    Map solid(16, 4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            solid.At<UInt16>(x, y) = 0x1234;
    CopyBits(solid.h, masked.h, QuickRect(0, 0, 4, 4), QuickRect(0, 0, 4, 4), srcCopy, ring);
    EXPECT_EQ(masked.At<UInt16>(0, 0), 0x1234);
    EXPECT_EQ(masked.At<UInt16>(3, 2), 0x1234);
    EXPECT_EQ(masked.At<UInt16>(1, 1), 0x7FFF);
    EXPECT_EQ(masked.At<UInt16>(2, 2), 0x7FFF);
    DisposeRgn(inner);
    DisposeRgn(outer);
    DisposeRgn(ring);
}

TEST(CopyBits, OverlappingCopyWithinOneMap)
{
    Map m(8, 4, 1);
    for (int x = 0; x < 4; ++x)
        m.At<UInt8>(x, 0) = UInt8(x + 1);
    CopyBits(m.h, m.h, QuickRect(0, 0, 3, 1), QuickRect(1, 0, 4, 1), srcCopy, nullptr);
    EXPECT_EQ(m.At<UInt8>(1, 0), 1);
    EXPECT_EQ(m.At<UInt8>(2, 0), 2);
    EXPECT_EQ(m.At<UInt8>(3, 0), 3);
}

TEST(Regions, RoundedRectangleCutsItsCorners)
{
    RgnHandle r = NewRgn();
    RoundRectRgn(r, QuickRect(0, 0, 20, 20), 10, 10);
    EXPECT_FALSE(PtInRgn(Point{0, 0}, r));
    EXPECT_TRUE(PtInRgn(Point{10, 0}, r));
    EXPECT_TRUE(PtInRgn(Point{10, 10}, r));
    EXPECT_FALSE(PtInRgn(Point{19, 19}, r));
    EXPECT_TRUE(PtInRgn(Point{19, 10}, r));
    RectRgn(r, QuickRect(3, 3, 3, 9));
    EXPECT_TRUE(EmptyRgn(r));
    DisposeRgn(r);
}

} // namespace

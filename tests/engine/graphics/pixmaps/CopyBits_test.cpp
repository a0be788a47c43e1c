/*
 * Checks CopyBits by drawing between small maps and reading the destination's pixels back, then
 * checks a few region calls. The tests over pairs of depths share one list of sample colours;
 * their fixtures put a table of those colours in mainCLUT before any map is made and put the old
 * table back afterwards. An 8-bit pixel therefore equals its sample's number, which the expected
 * values depend on. The ditherCopy tests extend that table with tinted colours, draw through a
 * helper that sets the port's colours, and compare results as 24-bit colours whatever the depth. A
 * last test checks the average of a dithered area against the colour asked for.
 */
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
    // Five bits a channel, red highest. For 0x21C608 the channels shift down to 4, 24 and 1,
    // giving 0x1000 + 0x300 + 1 = 0x1301; widening 4 again gives 32 + 1 = 0x21.
    UInt16 p16;
};
// The order matters: a sample's position is its index in the colour table and its place in the 4
// by 2 picture. White comes first, so index 0 is also what an erased 8-bit map holds.
const std::vector<Sample> kSamples = {
    {{0xFFFF, 0xFFFF, 0xFFFF}, 0xFFFFFF, 0x7FFF}, {{0, 0, 0}, 0x000000, 0x0000},
    {{0xFFFF, 0, 0}, 0xFF0000, 0x7C00},           {{0, 0xFFFF, 0}, 0x00FF00, 0x03E0},
    {{0, 0, 0xFFFF}, 0x0000FF, 0x001F},           {{0xFFFF, 0xFFFF, 0}, 0xFFFF00, 0x7FE0},
    {{0x8484, 0x8484, 0x8484}, 0x848484, 0x4210}, {{0x2121, 0xC6C6, 0x0808}, 0x21C608, 0x1301},
};

// The parameter is the source depth followed by the destination depth.
class CopyBitsDepths : public ::testing::TestWithParam<std::pair<int, int>>
{
  protected:
    void SetUp() override
    {
        // mainCLUT is shared by the whole program, so the old handle is kept for TearDown.
        saved = mainCLUT;
        std::vector<RGBColor> colours;
        for (const Sample& s : kSamples)
            colours.push_back(s.rgb);
        mainCLUT = kit::MakeTable(colours);
    }
    void TearDown() override
    {
        // Disposed before the old handle goes back, since mainCLUT is the only thing still holding
        // the test's table.
        DisposeCTable(mainCLUT);
        mainCLUT = saved;
    }
    CTabHandle saved = nullptr;
};

// Puts sample i at column i % 4, row i / 4, so the map must be at least 4 by 2. Sample 6, the
// grey, lands at (2, 1). The depth must be the map's own, because it picks the type the pixels are
// written through.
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
    // The destination is one pixel larger on each side than the copied 4 by 2 picture, which
    // leaves a border to check.
    Map src(SInt8(from), 4, 2), dst(SInt8(to), 6, 4);
    Fill(src, from);
    // QuickRect takes left, top, right, bottom, unlike a Rect's own order of top, left, bottom,
    // right.
    CopyBits(src.h, dst.h, QuickRect(0, 0, 4, 2), QuickRect(1, 1, 5, 3), srcCopy, nullptr);
    for (size_t i = 0; i < kSamples.size(); ++i) {
        const int x = int(i % 4) + 1, y = int(i / 4) + 1;
        const UInt32 got = to == 8    ? dst.At<UInt8>(x, y)
                           : to == 16 ? dst.At<UInt16>(x, y)
                                      : dst.At<UInt32>(x, y);
        // For an 8-bit destination the sample's number is expected even from a 16-bit or 32-bit
        // source, so the colour has to be looked up in the table.
        const UInt32 want = to == 8 ? UInt32(i) : to == 16 ? kSamples[i].p16 : kSamples[i].xrgb;
        EXPECT_EQ(got, want) << from << "->" << to << " sample " << i;
    }
    // Outside the destination rectangle nothing changed (still erased white).
    const UInt32 corner = to == 8    ? dst.At<UInt8>(5, 3)
                          : to == 16 ? dst.At<UInt16>(5, 3)
                                     : dst.At<UInt32>(5, 3);
    // White in each form: index 0, five full bits a channel, or three full bytes with the top byte
    // clear.
    EXPECT_EQ(corner, to == 8 ? 0u : to == 16 ? 0x7FFFu : 0x00FFFFFFu);
}

INSTANTIATE_TEST_SUITE_P(Pairs, CopyBitsDepths,
                         ::testing::Values(std::pair{8, 8}, std::pair{8, 16}, std::pair{8, 32},
                                           std::pair{16, 8}, std::pair{16, 16}, std::pair{16, 32},
                                           std::pair{32, 8}, std::pair{32, 16}, std::pair{32, 32}));

// Both tables hold the same two colours in opposite order, so copying the bare indices would swap
// white and red.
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
    // White is index 0 in the first table and 1 in the second; red goes the other way.
    EXPECT_EQ(b.At<UInt8>(0, 0), 1);
    EXPECT_EQ(b.At<UInt8>(1, 0), 0);
    DisposeCTable(ta);
    DisposeCTable(tb);
}

TEST(CopyBits, ScalesClipsAndHonoursTheMask)
{
    Map src(16, 2, 2), dst(16, 4, 4);
    // Four different values, so each destination pixel tells which source pixel it came from.
    src.At<UInt16>(0, 0) = 1;
    src.At<UInt16>(1, 0) = 2;
    src.At<UInt16>(0, 1) = 3;
    src.At<UInt16>(1, 1) = 4;
    // Doubled, and partly off the destination's top-left edge.
    CopyBits(src.h, dst.h, QuickRect(0, 0, 2, 2), QuickRect(-1, -1, 3, 3), srcCopy, nullptr);
    // The doubled picture starts at -1, so destination column x shows source column (x + 1) / 2:
    // columns 0, 1, 2 take 0, 1, 1. Rows work the same way.
    const UInt16 expected[3][3] = {{1, 2, 2}, {3, 4, 4}, {3, 4, 4}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(dst.At<UInt16>(x, y), expected[y][x]) << x << "," << y;
    // The destination rectangle ends before column and row 3, so this pixel keeps its erased
    // white.
    EXPECT_EQ(dst.At<UInt16>(3, 3), 0x7FFF);

    Map masked(16, 4, 4);
    RgnHandle inner = NewRgn(), outer = NewRgn(), ring = NewRgn();
    RectRgn(outer, QuickRect(0, 0, 4, 4));
    RectRgn(inner, QuickRect(1, 1, 3, 3));
    // Removes the middle 2 by 2 from the 4 by 4 square, leaving a ring one pixel wide.
    XorRgn(outer, inner, ring);
    Map solid(16, 4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            solid.At<UInt16>(x, y) = 0x1234;
    CopyBits(solid.h, masked.h, QuickRect(0, 0, 4, 4), QuickRect(0, 0, 4, 4), srcCopy, ring);
    EXPECT_EQ(masked.At<UInt16>(0, 0), 0x1234);
    EXPECT_EQ(masked.At<UInt16>(3, 2), 0x1234);
    // The two middle pixels lie in the hole, so they stay white although the rectangle covers
    // them.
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
    // Source pixels 0 to 2 and destination pixels 1 to 3 share two places. Copying from the left
    // in place would read pixels already overwritten and give 1, 1, 1 where 1, 2, 3 is wanted.
    CopyBits(m.h, m.h, QuickRect(0, 0, 3, 1), QuickRect(1, 0, 4, 1), srcCopy, nullptr);
    EXPECT_EQ(m.At<UInt8>(1, 0), 1);
    EXPECT_EQ(m.At<UInt8>(2, 0), 2);
    EXPECT_EQ(m.At<UInt8>(3, 0), 3);
}

TEST(Regions, RoundedRectangleCutsItsCorners)
{
    RgnHandle r = NewRgn();
    // Ovals 10 wide and 10 high round the corners over 5 pixels each way, so the middle of an edge
    // belongs to the region and the corner pixel does not.
    RoundRectRgn(r, QuickRect(0, 0, 20, 20), 10, 10);
    EXPECT_FALSE(PtInRgn(Point{0, 0}, r));
    EXPECT_TRUE(PtInRgn(Point{10, 0}, r));
    EXPECT_TRUE(PtInRgn(Point{10, 10}, r));
    // The right and bottom sides are exclusive, so 19 is the last row and column of the square.
    EXPECT_FALSE(PtInRgn(Point{19, 19}, r));
    EXPECT_TRUE(PtInRgn(Point{19, 10}, r));
    // Left equals right, so the width is zero and the region becomes empty, replacing the rounded
    // shape it held.
    RectRgn(r, QuickRect(3, 3, 3, 9));
    EXPECT_TRUE(EmptyRgn(r));
    DisposeRgn(r);
}

} // namespace

// ---- ditherCopy -------------------------------------------------------------------------

namespace {

// The samples tinted by the cases below; every one of them is exact at every
// depth (an 8-bit map's table holds them all), so no error is diffused.
const std::vector<UInt32> kTints = {0xFF00FF, 0xFF8484, 0xFFC608, 0x840000, 0x210000};

// Repeats each byte to fill 16 bits: 0x84 becomes 0x8484 and 0xFF becomes 0xFFFF, so full
// intensity stays full.
RGBColor ColourOf(UInt32 xrgb)
{
    auto c = [](UInt32 v) { return UInt16(((v & 0xFF) << 8) | (v & 0xFF)); };
    return RGBColor{c(xrgb >> 16), c(xrgb >> 8), c(xrgb)};
}

// The colour of a destination pixel, whatever its depth.
UInt32 XRGBAt(const Map& m, int depth, int x, int y)
{
    if (depth == 32) return m.At<UInt32>(x, y) & 0xFFFFFF;
    if (depth == 16) {
        // Five bits widen to eight by repeating the top bits below: 16 gives 128 + 4 = 0x84, the
        // exact grey of the samples.
        const UInt32 p = m.At<UInt16>(x, y);
        auto w = [](UInt32 v) { return (v << 3) | (v >> 2); };
        return (w((p >> 10) & 31) << 16) | (w((p >> 5) & 31) << 8) | w(p & 31);
    }
    const UInt8 i = m.At<UInt8>(x, y);
    // Must list kSamples and then kTints in the order DitherCopyDepths puts them in mainCLUT; a
    // colour added there needs adding here.
    const UInt32 table[] = {0xFFFFFF, 0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x848484,
                            0x21C608, 0xFF00FF, 0xFF8484, 0xFFC608, 0x840000, 0x210000};
    // An index past the table gives a value wider than 24 bits, which can match no expected
    // colour.
    return i < std::size(table) ? table[i] : 0xDEADBEEF;
}

// Draws with the destination's port current and its colours set; puts the
// port's colours back afterwards.
void DitherInto(const Map& src, const Map& dst, UInt32 fore, UInt32 back, RgnHandle mask = nullptr)
{
    // The port comes first, because the two colour calls act on whichever port is current. It
    // stays current on return.
    SetPort_(dst.h, nullptr);
    const RGBColor f = ColourOf(fore), b = ColourOf(back);
    RGBForeColor(&f);
    RGBBackColor(&b);
    CopyBits(src.h, dst.h, QuickRect(0, 0, 4, 2), QuickRect(0, 0, 4, 2), ditherCopy, mask);
    const RGBColor black{0, 0, 0}, white{0xFFFF, 0xFFFF, 0xFFFF};
    RGBForeColor(&black);
    RGBBackColor(&white);
}

// Inherits the base TearDown, which disposes of the longer table and restores the old one.
class DitherCopyDepths : public CopyBitsDepths
{
  protected:
    void SetUp() override
    {
        // The base SetUp is not called: saving mainCLUT a second time would replace the original
        // handle with the test's own.
        saved = mainCLUT;
        std::vector<RGBColor> colours;
        for (const Sample& s : kSamples)
            colours.push_back(s.rgb);
        // The tints follow the eight samples, as indices 8 to 12.
        for (UInt32 t : kTints)
            colours.push_back(ColourOf(t));
        mainCLUT = kit::MakeTable(colours);
    }
};

} // namespace

TEST_P(DitherCopyDepths, ColourisesByTheForeAndBackColours)
{
    const auto [from, to] = GetParam();
    const struct
    {
        const char* what;
        // Per channel, source black becomes the foreground and white the background, with levels
        // between blended. Red on white gives full red at both ends, so red is always 0xFF while
        // green and blue pass through: 0x848484 becomes 0xFF8484.
        UInt32 fore, back;
        UInt32 want[8]; // the samples in their order
    } cases[] = {
        {"red foreground tints",
         0xFF0000,
         0xFFFFFF,
         {0xFFFFFF, 0xFF0000, 0xFF0000, 0xFFFF00, 0xFF00FF, 0xFFFF00, 0xFF8484, 0xFFC608}},
        {"black on white copies plainly",
         0x000000,
         0xFFFFFF,
         {0xFFFFFF, 0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x848484, 0x21C608}},
        {"red background keeps only red",
         0x000000,
         0xFF0000,
         {0xFF0000, 0x000000, 0xFF0000, 0x000000, 0x000000, 0xFF0000, 0x840000, 0x210000}},
    };
    for (const auto& c : cases) {
        Map src(SInt8(from), 4, 2), dst(SInt8(to), 4, 2);
        Fill(src, from);
        DitherInto(src, dst, c.fore, c.back);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(XRGBAt(dst, to, i % 4, i / 4), c.want[i])
                << c.what << ": " << from << "->" << to << " sample " << i;
    }

    // A mask region limits it: only the left column is written.
    Map src(SInt8(from), 4, 2), dst(SInt8(to), 4, 2);
    Fill(src, from);
    RgnHandle left = NewRgn();
    RectRgn(left, QuickRect(0, 0, 1, 2));
    DitherInto(src, dst, 0xFF0000, 0xFFFFFF, left);
    DisposeRgn(left);
    // White stays white under this tint and matches an erased pixel, so the blue sample below is
    // the one that proves the column was drawn.
    EXPECT_EQ(XRGBAt(dst, to, 0, 0), 0xFFFFFFu);
    EXPECT_EQ(XRGBAt(dst, to, 0, 1), 0xFF00FFu); // blue tinted
    // Column 0, row 1 holds sample 4, blue.
    EXPECT_EQ(XRGBAt(dst, to, 1, 0), 0xFFFFFFu); // black, untouched: still erased
    EXPECT_EQ(XRGBAt(dst, to, 3, 1), 0xFFFFFFu);
}

INSTANTIATE_TEST_SUITE_P(Pairs, DitherCopyDepths,
                         ::testing::Values(std::pair{8, 8}, std::pair{16, 16}, std::pair{32, 8},
                                           std::pair{32, 16}, std::pair{32, 32}));

// A colour the destination lacks comes out as a mix of its neighbours whose
// average is that colour; a plain copy takes the nearest one everywhere.
TEST(DitherCopy, DiffusesWhatTheDestinationCannotHold)
{
    const struct
    {
        int depth;
        UInt32 colour;
        // How far the average may lie from the colour. At 8 bits only 0 and 255 are there to mix
        // into 128; at 16 bits the levels around 129 are 123 and 132, so the bound can be tighter.
        int tolerance;
    } cases[] = {{8, 0x808080, 8}, {16, 0x818181, 1}};
    CTabHandle saved = mainCLUT;
    // Black is index 0 here and white is 1, which the level function below depends on.
    mainCLUT = kit::MakeTable({{0, 0, 0}, {0xFFFF, 0xFFFF, 0xFFFF}});
    for (const auto& c : cases) {
        Map src(32, 16, 16), dithered(SInt8(c.depth), 16, 16), plain(SInt8(c.depth), 16, 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                src.At<UInt32>(x, y) = c.colour;
        SetPort_(dithered.h, nullptr);
        CopyBits(src.h, dithered.h, QuickRect(0, 0, 16, 16), QuickRect(0, 0, 16, 16), ditherCopy, nullptr);
        CopyBits(src.h, plain.h, QuickRect(0, 0, 16, 16), QuickRect(0, 0, 16, 16), srcCopy, nullptr);
        // Reads one channel only, since the source is grey. At 16 bits that is red, widened to
        // eight bits.
        auto level = [&](const Map& m, int x, int y) -> int {
            if (c.depth == 8) return m.At<UInt8>(x, y) ? 255 : 0;
            const int v = (m.At<UInt16>(x, y) >> 10) & 31;
            return (v << 3) | (v >> 2);
        };
        int sum = 0, plainSum = 0, lowest = 255, highest = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                sum += level(dithered, x, y);
                plainSum += level(plain, x, y);
                lowest = std::min(lowest, level(dithered, x, y));
                highest = std::max(highest, level(dithered, x, y));
            }
        const int want = int(c.colour & 0xFF);
        // 256 is the number of pixels, 16 by 16.
        EXPECT_NEAR(sum / 256.0, want, c.tolerance) << c.depth;
        // Both a darker and a lighter pixel must occur, so one flat level near the colour would
        // not pass.
        EXPECT_LT(lowest, want) << c.depth;
        EXPECT_GT(highest, want) << c.depth;
        // The plain copy is one level throughout: 0 or 255 misses 128 by at least 127, and 123 or
        // 132 misses 129 by at least 3.
        EXPECT_GT(std::abs(plainSum / 256.0 - want), c.tolerance) << c.depth;
    }
    DisposeCTable(mainCLUT);
    mainCLUT = saved;
}

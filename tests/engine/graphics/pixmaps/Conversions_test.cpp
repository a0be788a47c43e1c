/*
 * Checks the pixel format conversions, the dithering, the sprite rectangle arithmetic and a group
 * of older copying and painting routines on very small maps. A test usually fills a map pixel by
 * pixel, runs one routine over it and compares single pixels inside and just outside the area it
 * may touch. Expected values are worked out by hand, except for the random static, where only
 * counts and bits are tested. QuickRect takes left, top, right, bottom, while a Rect literal lists
 * top, left, bottom, right.
 */
#include <gtest/gtest.h>

#include <vector>

#include "NQ_ArrayClass.h"
#include "NQ_Globals.h"
#include "PixMapTestKit.h"

using kit::Map;

namespace {

TEST(Conversions, SixteenAndThirtyTwoBitPixels)
{
    // The channels 255, 128 and 64 shifted right by 3 are 31, 16 and 8, which pack to 0x7C00 +
    // 0x200 + 8.
    EXPECT_EQ(Convert32To16(0x00FF8040), 0x7E08);
    // A field of 1 widens to 1 << 3 | 1 >> 2 = 8. Repeating the top bits this way takes 31 to 255
    // and 0 to 0.
    EXPECT_EQ(Convert16To32(0x0421), 0x00080808u);
    EXPECT_EQ(Convert16To32(0x7FFF), 0x00FFFFFFu);
    EXPECT_EQ(Convert16To32(0), 0u);
    // Every 16-bit value survives the trip through 32 bits.
    for (UInt32 p = 0; p < 0x8000; ++p)
        ASSERT_EQ(Convert32To16(Convert16To32(UInt16(p))), p);
    // Back from 32 bits: the top five bits repeated downward.
    EXPECT_EQ(Convert16To32(Convert32To16(0x00A5C30F)), 0x00A5C608u);
}

TEST(Conversions, AlphaWeightsRoundTrip)
{
    // One pixel for each weight from 0 to 32, which makes 33 values and not 32.
    Map m(8, 33, 1);
    for (int v = 0; v <= 32; ++v)
        m.At<UInt8>(v, 0) = UInt8(v);
    Convert5BitTo8Bit(m, nullptr);
    EXPECT_EQ(m.At<UInt8>(0, 0), 0);
    // These weights become eight times themselves less 1, so 16 gives 127 and 32 gives 255, the
    // largest byte.
    EXPECT_EQ(m.At<UInt8>(16, 0), 127);
    EXPECT_EQ(m.At<UInt8>(31, 0), 247);
    EXPECT_EQ(m.At<UInt8>(32, 0), 255);
    Convert8BitTo5Bit(m, nullptr);
    for (int v = 0; v <= 32; ++v)
        EXPECT_EQ(m.At<UInt8>(v, 0), v);

    // From the file's side: 0-4 are transparent, 5 is the first weight.
    const std::pair<UInt8, UInt8> down[] = {{0, 0}, {4, 0}, {5, 1}, {128, 16}, {255, 32}};
    for (auto [in, out] : down) {
        m.At<UInt8>(0, 0) = in;
        // The pixel is set again on each round because the conversion works in place.
        Convert8BitTo5Bit(m, QuickRect(0, 0, 1, 1));
        EXPECT_EQ(m.At<UInt8>(0, 0), out) << int(in);
    }
    // Only the rectangle changes.
    m.At<UInt8>(1, 0) = 32;
    m.At<UInt8>(2, 0) = 32;
    // Pixel 2 holds the same weight as pixel 1 but lies just past the exclusive right edge.
    Convert5BitTo8Bit(m, QuickRect(1, 0, 2, 1));
    EXPECT_EQ(m.At<UInt8>(1, 0), 255);
    EXPECT_EQ(m.At<UInt8>(2, 0), 32);
}

TEST(Conversions, DitherSpreadsEachChannelsError)
{
    // Red 0x57 is 0x50 plus an error of 7. Part of it goes right, where 0xFF cannot rise and is
    // then cut to 0xF8, and 7 * 2 >> 3 = 1 goes down, where 7 + 1 is exactly 8.
    Map m(32, 3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            m.At<UInt32>(x, y) = 0;
    m.At<UInt32>(0, 0) = 0x00570000; // red 0x57: error 7
    m.At<UInt32>(1, 0) = 0x00FF0000; // red 0xFF: clamped, then itself dithered
    m.At<UInt32>(0, 1) = 0x00070000; // gets 1 from above, then needs no dithering
    DitherRect32To16(m, nullptr, nullptr);
    EXPECT_EQ(m.At<UInt32>(0, 0), 0x00500000u);
    EXPECT_EQ(m.At<UInt32>(1, 0), 0x00F80000u);
    EXPECT_EQ(m.At<UInt32>(0, 1), 0x00080000u); // below: 7 * 2 >> 3
    // Every channel ends on a multiple of 8.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(m.At<UInt32>(x, y) & 0x07070707u, 0u);

    // Nothing outside the clip changes.
    Map c(32, 2, 1);
    c.At<UInt32>(0, 0) = 0x00575757;
    c.At<UInt32>(1, 0) = 0x00575757;
    // Pixel 0 is outside the clip, so it keeps its error of 7 and passes none on; pixel 1 is cut
    // from 0x57 to 0x50 as if it stood alone.
    DitherRect32To16(c, nullptr, QuickRect(1, 0, 2, 1));
    EXPECT_EQ(c.At<UInt32>(0, 0), 0x00575757u);
    EXPECT_EQ(c.At<UInt32>(1, 0), 0x00505050u);
    // A null map must simply be returned from.
    DitherRect32To16(nullptr, nullptr, nullptr);
}

TEST(Conversions, SpriteRectangles)
{
    // The outer rectangle is 64 wide and 32 high, with a 16 x 8 piece in its top left corner. The
    // target is 32 wide and 64 high, as the outer one is after a quarter turn.
    Rect outer{0, 0, 32, 64}, sub{0, 0, 8, 16}, target{100, 100, 164, 132}, result;
    TransformSubRect(&outer, &sub, &target, &result, 0, 0, 1);
    // The turn takes the top left corner to the bottom left: the piece is now 8 wide and 16 high
    // and ends at the target's bottom, 164.
    EXPECT_EQ(result.left, 100);
    EXPECT_EQ(result.top, 148);
    EXPECT_EQ(result.right, 108);
    EXPECT_EQ(result.bottom, 164);
    // No turn, no flip: the same place relative to the target's centre.
    TransformSubRect(&outer, &sub, &target, &result, 0, 0, 0);
    // The piece starts 32 left of and 16 above the outer centre. The target's centre is (116,
    // 132), which gives 84 and 116.
    EXPECT_EQ(result.left, 84);
    EXPECT_EQ(result.top, 116);
    // A half turn is both flips.
    Rect viaFlips;
    TransformSubRect(&outer, &sub, &target, &result, 0, 0, 2);
    TransformSubRect(&outer, &sub, &target, &viaFlips, 1, 1, 0);
    EXPECT_EQ(result.left, viaFlips.left);
    EXPECT_EQ(result.bottom, viaFlips.bottom);

    Rect r{0, 0, 20, 40};
    TransformRect(&r, &result, 1);
    // The rectangle turns about its own centre (20, 10). Sized 40 x 20 before, it is 20 x 40
    // after, so the top goes above 0 to -10.
    EXPECT_EQ(result.left, 10);
    EXPECT_EQ(result.top, -10);
    EXPECT_EQ(result.right, 30);
    EXPECT_EQ(result.bottom, 30);
    TransformRect(&r, &result, 2);
    EXPECT_EQ(result.right, 40);
}

// ---- older utilities ----------------------------------------------------------------

TEST(OlderUtilities, EdgeTracingMarksNeighboursOfTheKey)
{
    // A 5 x 5 field with the key in the middle.
    std::vector<UInt8> src(25, 0), four(25, 0), eight(25, 0);
    // Index 12 is row 2, column 2. Its direct neighbours are 7, 11, 13 and 17; the last argument
    // adds the four diagonal ones.
    src[12] = 9;
    TraceEdges_Chars(src.data(), four.data(), 5, 5, 9, 1, 0);
    TraceEdges_Chars(src.data(), eight.data(), 5, 5, 9, 1, 1);
    int n4 = 0, n8 = 0;
    for (int i = 0; i < 25; ++i) {
        n4 += four[i];
        n8 += eight[i];
    }
    EXPECT_EQ(n4, 4);
    EXPECT_EQ(four[7] + four[11] + four[13] + four[17], 4);
    EXPECT_EQ(n8, 8);

    Array<UInt16> a(25), b(25);
    a.data[12] = 3;
    TraceEdges_ArrayClass_Shorts(&a, &b, 5, 5, 3, 7, 0);
    EXPECT_EQ(b.data[7], 7);
    EXPECT_EQ(b.data[12], 0);
    // Arrays too small for the size given are left alone.
    Array<UInt16> tiny(4);
    TraceEdges_ArrayClass_Shorts(&a, &tiny, 5, 5, 3, 7, 0);

    Map ms(8, 5, 5), md(8, 5, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            ms.At<UInt8>(x, y) = md.At<UInt8>(x, y) = 0;
    ms.At<UInt8>(2, 2) = 9;
    ms.At<UInt8>(0, 0) = 9; // at the edge: no neighbours outside the map are touched
    TraceEdges_PixMap(ms, md, QuickRect(0, 0, 5, 5), QuickRect(0, 0, 5, 5), nullptr, 9, 1, 0);
    EXPECT_EQ(md.At<UInt8>(2, 1), 1);
    EXPECT_EQ(md.At<UInt8>(1, 2), 1);
    // Touches both keys only at a corner, which does not count with the last argument at 0.
    EXPECT_EQ(md.At<UInt8>(1, 1), 0);
}

TEST(OlderUtilities, MaskedAndTranslatedCopiesStayInsideTheirMaps)
{
    Map src(8, 4, 4), dst(8, 4, 4), mask(8, 4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // Zero on the diagonal, otherwise 10 plus the column, so a value tells which column it
            // came from.
            src.At<UInt8>(x, y) = UInt8(x == y ? 0 : 10 + x);
            mask.At<UInt8>(x, y) = 99;
            dst.At<UInt8>(x, y) = 0;
        }
    // Half off the source's left edge: only what both maps hold is copied.
    CopyRectMask(src, dst, mask, QuickRect(-2, 0, 2, 4), QuickRect(0, 0, 4, 4), QuickRect(0, 0, 4, 4),
                 nullptr);
    // Source columns -2 and -1 do not exist, so target columns 0 and 1 stay as they were. Target
    // column 3 gets source column 1, which is 11.
    EXPECT_EQ(dst.At<UInt8>(0, 0), 0);
    EXPECT_EQ(dst.At<UInt8>(2, 0), 99); // source (0, 0) is 0: the mask shows
    EXPECT_EQ(dst.At<UInt8>(3, 0), 11);

    UInt8 first[256], second[256];
    for (int i = 0; i < 256; ++i) {
        first[i] = UInt8(i + 1);
        second[i] = UInt8(i * 2);
    }
    CopyRectTranslateTwice(src, dst, QuickRect(0, 0, 4, 4), QuickRect(0, 0, 4, 4), QuickRect(0, 0, 2, 4),
                           first, second);
    // The source value 11 goes through the first table to 12, and that through the second to 24.
    EXPECT_EQ(dst.At<UInt8>(1, 0), (11 + 1) * 2);
    // Still the 11 from the masked copy above; an unclipped translation would have written 28.
    EXPECT_EQ(dst.At<UInt8>(3, 0), 11); // outside the clip
    // Rectangles of different sizes copy nothing.
    dst.At<UInt8>(1, 1) = 5;
    CopyRectTranslateTwice(src, dst, QuickRect(0, 0, 3, 4), QuickRect(0, 0, 4, 4), nullptr, first, second);
    EXPECT_EQ(dst.At<UInt8>(1, 1), 5);
}

TEST(OlderUtilities, AlphaBytesMoveBetweenMaps)
{
    Map m32(32, 3, 2), m8(8, 2, 2);
    m32.At<UInt32>(1, 1) = 0xAB123456;
    ExtractAlpha(m32, m8, nullptr);
    EXPECT_EQ(m8.At<UInt8>(1, 1), 0xAB);
    m8.At<UInt8>(0, 0) = 0x7F;
    InsertAlpha(m8, m32, nullptr);
    // The colour bits read as white in both pixels. Alpha comes from the 8-bit map, and is 0 where
    // that map, one column narrower, has no pixel.
    EXPECT_EQ(m32.At<UInt32>(0, 0), 0x7FFFFFFFu);
    EXPECT_EQ(m32.At<UInt32>(2, 0), 0x00FFFFFFu); // beyond the 8-bit map
}

TEST(OlderUtilities, StaticNoiseAndMeanColour)
{
    Map m(8, 16, 16);
    UInt8 table[256];
    // Every entry is odd, so the lowest bit shows that a drawn byte went through the table,
    // whatever the random value was.
    for (int i = 0; i < 256; ++i)
        table[i] = UInt8(i | 1);
    PaintRectStatic(m, QuickRect(0, 0, 16, 8), nullptr, 0, table, 255);
    for (int x = 0; x < 16; ++x)
        EXPECT_EQ(m.At<UInt8>(x, 3) & 1, 1);
    EXPECT_EQ(m.At<UInt8>(0, 8), 0);
    // Mode 0 writes T(255) wherever the draw misses.
    PaintRectStatic(m, QuickRect(0, 8, 16, 16), QuickRect(0, 8, 8, 16), 0, nullptr, 1);
    int fulls = 0;
    for (int y = 8; y < 16; ++y)
        for (int x = 0; x < 8; ++x)
            fulls += m.At<UInt8>(x, y) == 255;
    // The clip leaves 8 x 8 = 64 pixels. How many are missed is random, so only a lower bound can
    // be tested.
    EXPECT_GT(fulls, 40);
    EXPECT_EQ(m.At<UInt8>(12, 12), 0); // outside the clip

    Map src(8, 2, 1), dst(8, 2, 1);
    src.At<UInt8>(0, 0) = 0;
    src.At<UInt8>(1, 0) = 4;
    dst.At<UInt8>(0, 0) = dst.At<UInt8>(1, 0) = 7;
    CopySpriteStatic(src, dst, QuickRect(0, 0, 2, 1), QuickRect(0, 0, 2, 1), nullptr, 1, nullptr, 255);
    // A source pixel of 0 is transparent, so the target keeps its 7.
    EXPECT_EQ(dst.At<UInt8>(0, 0), 7);
    EXPECT_EQ(dst.At<UInt8>(1, 0), 4);

    Map c(8, 2, 1);
    CTabHandle t = kit::MakeTable({{0, 0, 0}, {1000, 2000, 3000}, {3000, 4000, 5000}});
    SetPixMapColorTable(c, t);
    c.At<UInt8>(0, 0) = 1;
    c.At<UInt8>(1, 0) = 2;
    RGBColor mean;
    GetRectColor(c, QuickRect(0, 0, 2, 1), &mean, 1);
    // The mean of table entries 1 and 2, not of their indices: (1000 + 3000) / 2.
    EXPECT_EQ(mean.red, 2000);
    EXPECT_EQ(mean.blue, 4000);
    c.At<UInt8>(0, 0) = c.At<UInt8>(1, 0) = 0;
    GetRectColor(c, QuickRect(0, 0, 2, 1), &mean, 1);
    EXPECT_EQ(mean.red | mean.green | mean.blue, 0);
    DisposeCTable(t);
}

// Kept apart from the test because the comma between the two maps would split the arguments of the
// EXPECT_EXIT macro.
void HiliteThirtyTwoBits()
{
    Map a(32, 4, 4), b(32, 4, 4);
    HiliteRoundRect(a, b, QuickRect(0, 0, 4, 4), QuickRect(0, 0, 4, 4), 2, 24, 0);
}

TEST(OlderUtilities, RoundedCopiesKeepTheirCornersOrTheirInside)
{
    // mainRECT is shared by the whole program, so the old value is put back once the copies are
    // done.
    const Rect savedMain = mainRECT;
    mainRECT = Rect{0, 0, 16, 16};
    Map src(16, 16, 16), in(16, 16, 16), out(16, 16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            src.At<UInt16>(x, y) = 0x1111;
    // With the last argument at 0 the inside is copied and the corners become 0x7FFF, white in 16
    // bits; with 1, below, it is the other way round.
    CopyRoundRect(src, in, QuickRect(0, 0, 16, 16), QuickRect(0, 0, 16, 16), srcCopy, 8, 0);
    EXPECT_EQ(in.At<UInt16>(8, 8), 0x1111);
    EXPECT_EQ(in.At<UInt16>(0, 0), 0x7FFF);
    CopyRoundRect(src, out, QuickRect(0, 0, 16, 16), QuickRect(0, 0, 16, 16), srcCopy, 8, 1);
    EXPECT_EQ(out.At<UInt16>(8, 8), 0x7FFF);
    EXPECT_EQ(out.At<UInt16>(0, 0), 0x1111);
    mainRECT = savedMain;

    EXPECT_EXIT(HiliteThirtyTwoBits(), ::testing::ExitedWithCode(1),
                "HiliteRoundRect needs to be finished for 32 bits");
}

} // namespace

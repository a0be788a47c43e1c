// The packed operations the colour-transform kernels add: blend toward a spread word,
// scale-and-add, channel extraction and re-pack.
#include <gtest/gtest.h>

#include "NQ_GraphicUtilsRGB16.h"

namespace {

// Checks arithmetic on all three five-bit channels of a pixel at once, against hand-worked values
// and then against per-channel arithmetic or PowerPC rotate-and-mask forms over many inputs. The
// operations share a spread layout, blue in bits 0-4, red in 10-14 and green in 21-25, whose gaps
// leave room for a multiply. Rgb builds the expected pixels without masking, so each channel
// passed must be at most 31.
UInt16 Rgb(unsigned r, unsigned g, unsigned b)
{
    return UInt16((r << 10) | (g << 5) | b);
}

TEST(PackedChannels, BlendTowardASpreadTarget)
{
    // The weight counts 32nds of the way to the spread target: 31 * 8 / 32 = 7.75, cut to 7. The
    // next line falls instead: 31 - 7.75 = 23.25, cut to 23.
    EXPECT_EQ(BlendSpread16(SpreadPixel16(0x7FFF), 0, 8), Rgb(7, 7, 7));
    EXPECT_EQ(BlendSpread16(SpreadPixel16(0), 0x7FFF, 8), Rgb(23, 23, 23));
    EXPECT_EQ(BlendSpread16(SpreadPixel16(0), 1, 1), 0);  // falling fields move at least 1
    EXPECT_EQ(BlendSpread16(SpreadPixel16(1), 0, 31), 0); // rising ones by the truncated fraction
    EXPECT_EQ(BlendSpread16(SpreadPixel16(0x1234), 0xFFFF, 0), 0x7FFF);
    EXPECT_EQ(BlendSpread16(SpreadPixel16(0x1234), 0xFFFF, 32), 0x1234);
    // Bit 15 sits just above red and counts as 32 there: 32 * 8 / 32 = 8. In the next line red
    // starts at 63, and 63 * 24 / 32 = 47 leaves 15 in five bits.
    EXPECT_EQ(BlendSpread16(SpreadPixel16(0x8000), 0, 8), Rgb(8, 0, 0));
    EXPECT_EQ(BlendSpread16(SpreadPixel16(0), 0xFFFF, 8), Rgb(15, 23, 23));
}

TEST(PackedChannels, BlendTowardASpreadTargetMatchesTheTileBlend)
{
    for (UInt32 s = 0; s < 0x8000; s += 97)
        for (UInt32 d = 0; d < 0x8000; d += 89)
            for (UInt32 w = 0; w <= 32; w += 4)
                ASSERT_EQ(BlendSpread16(SpreadPixel16(UInt16(s)), UInt16(d), w),
                          BlendPixel16(UInt16(s), UInt16(d), w));
}

TEST(PackedChannels, SpreadOfAWholeWordKeepsTheSpareBits)
{
    EXPECT_EQ(SpreadWord16(0x7FFF), 0x03E07C1Fu);
    EXPECT_EQ(SpreadWord16(0xFFFFFFFF), 0xFFFFFC1Fu);
    EXPECT_EQ(SpreadWord16(0x001F0000), 0x001F0000u);
    for (UInt32 p = 0; p < 0x10000; p++)
        ASSERT_EQ(SpreadWord16(p), SpreadPixel16(UInt16(p)));
}

TEST(PackedChannels, ScaleAndAddIsFloorPlusAddendPerField)
{
    EXPECT_EQ(ScaleAddPixel16(0x7FFF, 16, 0), Rgb(15, 15, 15));
    EXPECT_EQ(ScaleAddPixel16(0x7FFF, 16, 16u | (16u << 10) | (16u << 21)), Rgb(31, 31, 31));
    // For every pixel, each multiplier and the two addends the dispatcher makes.
    for (UInt32 k = 0; k <= 32; k++) {
        // For k above 0 the largest scaled field is k - 1 (31 * 16 / 32 = 15), so adding 32 - k
        // reaches at most 31 and cannot carry. At k = 0 the lift would be 32, too wide for a
        // field, hence 31.
        const UInt32 lift = k == 0 ? 31 : 32 - k;
        const UInt32 add = lift | (lift << 10) | (lift << 21);
        for (UInt32 p = 0; p < 0x8000; p += 7) {
            const UInt32 r = (p >> 10) & 31, g = (p >> 5) & 31, b = p & 31;
            ASSERT_EQ(ScaleAddPixel16(UInt16(p), k, 0), Rgb(r * k / 32, g * k / 32, b * k / 32));
            if (k < 32) {
                ASSERT_EQ(ScaleAddPixel16(UInt16(p), k, add),
                          Rgb(r * k / 32 + lift, g * k / 32 + lift, b * k / 32 + lift));
            }
            // Bit 15 adds k to red, modulo 32.
            ASSERT_EQ(ScaleAddPixel16(UInt16(p | 0x8000), k, 0),
                      Rgb((r * k / 32 + k) & 31, g * k / 32, b * k / 32));
        }
    }
}

TEST(PackedChannels, ScaleAndAddWithoutTheAdditionIsTheZeroAddendCase)
{
    // Multipliers above 32 can overflow the fields, and both forms must still agree; the nonzero
    // addend shows that the false form ignores it.
    for (UInt32 p = 0; p < 0x10000; p += 13)
        for (UInt32 k : {0u, 1u, 16u, 31u, 32u, 33u, 255u, 0xFFFFFFFFu})
            ASSERT_EQ(ScaleAddSpread16<false>(UInt16(p), k, 0x12345678), ScaleAddSpread16(UInt16(p), k, 0));
}

TEST(PackedChannels, ChannelExtraction)
{
    const UInt16 p = 0x8000 | Rgb(21, 10, 3);
    EXPECT_EQ(RedChannel16(p), 21u);
    EXPECT_EQ(GreenChannel16(p), 10u);
    EXPECT_EQ(BlueChannel16(p), 3u);
    for (UInt32 x = 0; x < 0x10000; x += 3) {
        // Rotating left by 22 equals rotating right by 10; mask 27 to 31, counted from the top
        // bit, keeps the low five.
        ASSERT_EQ(RedChannel16(x), __rlwinm(x, 22, 27, 31));
        ASSERT_EQ(GreenChannel16(x), __rlwinm(x, 27, 27, 31));
    }
}

TEST(PackedChannels, RepackTakesBits5To9OfEachScaledResult)
{
    EXPECT_EQ(RepackPixel16(31 * 32, 0, 1023), Rgb(31, 0, 31));
    EXPECT_EQ(RepackPixel16(62 * 32, 0, 0), Rgb(30, 0, 0)); // cut to five bits, no carry
    EXPECT_EQ(RepackPixel16(0, 0, 1u << 20), 0x8000);       // bit 15 is bit 20 of blue
    EXPECT_EQ(RepackSpread16(31 * 32, 17 * 32, 5 * 32 + 31), SpreadPixel16(Rgb(31, 17, 5)));
    // A blue result above 1023 keeps its high bits in the spread word.
    EXPECT_EQ(RepackSpread16(0, 0, 0x400 | (3 << 5)), 0x20u | 3u);
    EXPECT_EQ(RepackSpread16(0, 0, 1u << 20), 0x8000u);
}

TEST(PackedChannels, RepackMatchesTheRotateAndInsertForms)
{
    const UInt32 words[] = {0, 1023, 0x3E0, 0x7C00, 0x12345678, 0xFFFFFFFF, 0x000FFFFF, 0xDEADBEEF};
    for (UInt32 r : words)
        for (UInt32 g : words)
            for (UInt32 b : words) {
                // Red's bits 5-9 land in 10-14 above the shifted blue. Green then goes to 5-9 for
                // a pixel or, rotated by 16, to 21-25 for the spread word.
                const UInt32 base = __rlwimi(b >> 5, r, 5, 17, 21);
                ASSERT_EQ(RepackPixel16(r, g, b), UInt16(__rlwimi(base, g, 0, 22, 26)));
                ASSERT_EQ(RepackSpread16(r, g, b), __rlwimi(base, g, 16, 6, 10));
            }
}

} // namespace

// The packed 1-5-5-5 arithmetic against plain per-channel arithmetic.
#include <gtest/gtest.h>

#include <random>

#include "NQ_GraphicUtils.h"

namespace {

// Arguments are not masked, so each has to stay within 0 to 31 or it spills into the next field.
// Pixel(21, 9, 30) is 0x5400 | 0x120 | 0x1E = 0x553E.
UInt16 Pixel(unsigned r, unsigned g, unsigned b)
{
    return UInt16((r << 10) | (g << 5) | b);
}

// Channel 0 is the low field b, 1 is g and 2 is r. Bit 15 is never read, so the reference
// functions below return it clear.
unsigned Channel(UInt16 p, int c)
{
    return (p >> (c * 5)) & 31;
}

// floor(n / 32) for negative n as well.
int FloorDiv32(int n)
{
    // Plain division rounds toward zero, which would turn -1 / 32 into 0. Adding 31 first gives -1
    // for both -1 and -32, and -2 for -33.
    return n >= 0 ? n / 32 : -((-n + 31) / 32);
}

UInt16 ShadeByChannel(UInt16 p, unsigned k)
{
    UInt16 out = 0;
    for (int c = 0; c < 3; c++)
        out |= UInt16(((Channel(p, c) * k) / 32) << (c * 5));
    return out;
}

UInt16 BlendByChannel(UInt16 s, UInt16 d, unsigned a)
{
    UInt16 out = 0;
    for (int c = 0; c < 3; c++) {
        const int sc = int(Channel(s, c)), dc = int(Channel(d, c));
        // With a in 0 to 32 the sum lies between dc and sc, so it cannot leave its five bits. For
        // sc 4, dc 16 and a 1 it is 16 + floor(-12 / 32) = 15.
        out |= UInt16((dc + FloorDiv32(int(a) * (sc - dc))) << (c * 5));
    }
    return out;
}

} // namespace

TEST(PackedArithmetic, MaskTableEntries)
{
    struct Case
    {
        int mb, me;
        UInt32 mask;
    };
    // Bit 0 is the most significant bit here, and a run with me below mb wraps past bit 31: {30,
    // 1} covers bits 30, 31, 0 and 1.
    const Case cases[] = {
        {6, 10, 0x03E00000}, {22, 26, 0x000003E0}, {17, 21, 0x00007C00}, {27, 31, 0x0000001F},
        {0, 31, 0xFFFFFFFF}, {31, 0, 0x80000001},  {16, 15, 0xFFFFFFFF}, {5, 5, 0x04000000},
        {0, 0, 0x80000000},  {31, 31, 0x00000001}, {30, 1, 0xC0000003},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rlMask[c.mb][c.me], c.mask) << "rlMask[" << c.mb << "][" << c.me << "]";

    // Every entry has exactly the run of ones it names.
    for (int mb = 0; mb < 32; mb++)
        for (int me = 0; me < 32; me++) {
            const int run = me >= mb ? me - mb + 1 : 32 - mb + me + 1;
            ASSERT_EQ(std::popcount(rlMask[mb][me]), run) << mb << "," << me;
            ASSERT_TRUE(rlMask[mb][me] & (0x80000000u >> mb));
            ASSERT_TRUE(rlMask[mb][me] & (0x80000000u >> me));
        }
}

TEST(PackedArithmetic, RotateAndMaskOperations)
{
    std::mt19937 rng(7);
    for (int i = 0; i < 2000; i++) {
        const UInt32 x = rng(), y = rng();
        ASSERT_EQ(__rlwinm(x, 0, 0, 31), x);
        ASSERT_EQ(__rlwimi(x, y, 0, 0, 31), y);
        // The shift is taken modulo 32.
        ASSERT_EQ(__rlwinm(x, 40, 0, 31), std::rotl(x, 8));
    }
    // The channel forms the sprite kernels use.
    const UInt16 p = Pixel(21, 9, 30);
    // Rotating left by 22 acts as a right shift by 10 once the mask keeps only the low five bits,
    // which brings down r.
    EXPECT_EQ(__rlwinm(p, 22, 27, 31), 21u);
    EXPECT_EQ(__rlwinm(p, 27, 27, 31), 9u);
    EXPECT_EQ(__rlwimi(0, UInt32(17) << 5, 5, 17, 21), UInt32(17) << 10);
    EXPECT_EQ(__rlwimi(0x7FFF, UInt32(3) << 5, 0, 22, 26), 0x7C7Fu);
}

TEST(PackedArithmetic, SpreadAndFoldMatchTheTableForms)
{
    EXPECT_EQ(SpreadPixel16(0x7FFF), 0x03E07C1Fu);
    EXPECT_EQ(FoldPixel16(0x03E07C1F), 0x7FFF);
    for (UInt32 p = 0; p <= 0xFFFF; p++) {
        // Rotation by 16 copies the middle field from 0x03E0 to 0x03E00000, and the AND clears its
        // old place. Bit 15 stays put, so the fold can return p for values above 0x7FFF too.
        const UInt32 spread = __rlwimi(p, p, 16, 6, 10) & 0xFFFFFC1F;
        ASSERT_EQ(SpreadPixel16(UInt16(p)), spread) << p;
        ASSERT_EQ(FoldPixel16(spread), UInt16(p)) << p;
        ASSERT_EQ(FoldPixel16(spread), UInt16(__rlwimi(spread, spread, 16, 22, 26))) << p;
    }
}

TEST(PackedArithmetic, WorkedValues)
{
    struct Shade
    {
        UInt16 p;
        UInt32 k;
        UInt16 result;
    };
    // Products are cut, not rounded: 31 * 16 / 32 = 15 per channel gives 0x3DEF. Factor 32 leaves
    // the pixel unchanged.
    const Shade shades[] = {
        {0x7FFF, 16, 0x3DEF}, {0x7FFF, 31, 0x7BDE}, {0x7FFF, 32, 0x7FFF},
        {0x7FFF, 0, 0x0000},  {0x4210, 16, 0x2108},
    };
    for (const Shade& c : shades)
        EXPECT_EQ(ShadePixel16(c.p, c.k), c.result) << std::hex << c.p << " by " << std::dec << c.k;

    struct Blend
    {
        UInt16 s, d;
        UInt32 a;
        UInt16 result;
    };
    // In the first row r rises by floor(15.5) = 15 and b falls from 31 by 16, also to 15, so
    // swapping s and d gives the same pixel.
    const Blend blends[] = {
        {0x7C00, 0x001F, 16, 0x3C0F}, {0x001F, 0x7C00, 16, 0x3C0F}, {0x1234, 0x4321, 0, 0x4321},
        {0x1234, 0x4321, 1, 0x3F01},  {0x1234, 0x4321, 31, 0x1233}, {0x1234, 0x4321, 32, 0x1234},
    };
    for (const Blend& c : blends)
        EXPECT_EQ(BlendPixel16(c.s, c.d, c.a), c.result)
            << std::hex << c.s << " over " << c.d << " at " << std::dec << c.a;
}

TEST(PackedArithmetic, ShadeAgreesWithChannelsForEveryPixelAndFactor)
{
    for (UInt32 k = 0; k <= 32; k++)
        for (UInt32 p = 0; p < 0x8000; p++)
            ASSERT_EQ(ShadePixel16(UInt16(p), k), ShadeByChannel(UInt16(p), k))
                << std::hex << p << " by " << std::dec << k;
}

TEST(PackedArithmetic, BlendAgreesWithChannelsForEveryFieldPairAndWeight)
{
    // Each field value pair in every channel, with the neighbouring channels
    // borrowing in the same and in the opposite direction.
    for (UInt32 a = 0; a <= 32; a++)
        for (unsigned sv = 0; sv < 32; sv++)
            for (unsigned dv = 0; dv < 32; dv++) {
                const UInt16 pairs[][2] = {
                    {Pixel(sv, sv, sv), Pixel(dv, dv, dv)}, {Pixel(sv, dv, sv), Pixel(dv, sv, dv)},
                    {Pixel(sv, 0, 31), Pixel(dv, 31, 0)},   {Pixel(31, sv, 0), Pixel(0, dv, 31)},
                    {Pixel(0, 31, sv), Pixel(31, 0, dv)},
                };
                for (const auto& pr : pairs)
                    ASSERT_EQ(BlendPixel16(pr[0], pr[1], a), BlendByChannel(pr[0], pr[1], a))
                        << std::hex << pr[0] << " over " << pr[1] << " at " << std::dec << a;
            }

    std::mt19937 rng(12);
    for (int i = 0; i < 200000; i++) {
        // Bit 15 is masked off because BlendByChannel drops it.
        const UInt16 s = UInt16(rng() & 0x7FFF), d = UInt16(rng() & 0x7FFF);
        const UInt32 a = rng() % 33;
        ASSERT_EQ(BlendPixel16(s, d, a), BlendByChannel(s, d, a))
            << std::hex << s << " over " << d << " at " << std::dec << a;
    }
}

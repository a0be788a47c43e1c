#include <gtest/gtest.h>

#include "NQ_BasicUtils.h"
#include "NQ_MathUtils.h"

#include <cmath>
#include <cstring>

TEST(RandomHelpers, SeedsAndRanges)
{
    unsigned long seed = 1;
    EXPECT_EQ(SubRandom_Seed(&seed), 396780u);
    EXPECT_EQ(seed, 396780u);

    randomSEED = 0;
    EXPECT_EQ(RandomRange(5, 5), 5);
    EXPECT_EQ(RandomRange(10, 18), 10 + 65089 % 8);

    randomSEED = 12345;
    for (int i = 0; i < 200; ++i) {
        unsigned int mask = 0xA5A5u;
        int bit = RandomBit(mask);
        ASSERT_TRUE(bit >= 0 && ((mask >> bit) & 1u)) << bit;
        unsigned int kept = RandomBits(mask, 3);
        ASSERT_EQ(CountBits(kept), 3);
        ASSERT_EQ(kept & ~mask, 0u);
        int values[16];
        EXPECT_EQ(DistributeNum(mask, 19, values, 16), 16);
        int total = 0;
        for (int k = 0; k < 16; ++k) {
            total += values[k];
            if (!((mask >> k) & 1u))
                ASSERT_EQ(values[k], 0);
            else
                ASSERT_TRUE(values[k] == 2 || values[k] == 3);
        }
        ASSERT_EQ(total, 19);
    }
    EXPECT_EQ(RandomBit(0), -1);
    EXPECT_EQ(RandomBits(0, 3), 0u);
    EXPECT_EQ(RandomBits(0xFF, 0), 0u);
    EXPECT_EQ(RandomBits(0x3, 5), 0x3u);
}

TEST(Integers, PrimesRootsAndSums)
{
    EXPECT_EQ(CountBits(0), 0);
    EXPECT_EQ(CountBits(0xFFFFFFFFu), 32);
    const unsigned long primes[] = {2, 3, 5, 7, 11, 13, 97, 7919};
    for (unsigned long p : primes)
        EXPECT_TRUE(IsPrime(p)) << p;
    const unsigned long composites[] = {0, 1, 4, 9, 15, 25, 49, 7917};
    for (unsigned long c : composites)
        EXPECT_FALSE(IsPrime(c)) << c;
    EXPECT_EQ(FindPrime(0), 2u);
    EXPECT_EQ(FindPrime(14), 17u);
    EXPECT_EQ(FindPrime(17), 17u);
    EXPECT_EQ(SlowSqrt(0), 0);
    EXPECT_EQ(SlowSqrt(-4), 0);
    EXPECT_EQ(SlowSqrt(144), 12);
    EXPECT_EQ(SlowSqrt(1000000), 1000);
    EXPECT_EQ(SummationTotal(4), 10);
    EXPECT_EQ(SummationTotal(-4), -10);
    EXPECT_EQ(SummationAmount(10), 4);
    EXPECT_EQ(SummationAmount(11), 5);
    EXPECT_EQ(SummationAmount(-10), -4);
    EXPECT_EQ(SummationAmount(0), 0);
}

TEST(Vectors, LengthsAndProjections)
{
    SInt16 dx = 30, dy = 40;
    PinVector(&dx, &dy, 10);
    EXPECT_EQ(dx, 6);
    EXPECT_EQ(dy, 8);
    dx = 3, dy = 4;
    PinVector(&dx, &dy, 10);
    EXPECT_EQ(dx, 3);

    float x = 3, y = 4;
    SetVectorLength(&x, &y, 10);
    EXPECT_FLOAT_EQ(x, 6);
    EXPECT_FLOAT_EQ(y, 8);
    PinVector(&x, &y, 5.0f);
    EXPECT_FLOAT_EQ(x, 3);
    ExtendVector(&x, &y, 20.0f);
    EXPECT_FLOAT_EQ(y, 16);
    EXPECT_FLOAT_EQ(Component_A_Along_B(2, 5, 1, 0), 2);
}

TEST(Angles, DirectionsAndDistances)
{
    struct Case
    {
        float x1, y1, x2, y2, degrees;
    };
    const Case cases[] = {
        {0, 0, 10, 0, 0},   {0, 0, -10, 0, 180},  {0, 0, 0, 10, 90},     {0, 10, 0, 0, 270},
        {0, 0, 10, 10, 45}, {0, 0, -10, 10, 135}, {0, 0, -10, -10, 225}, {0, 0, 10, -10, 315},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(calcAngle(c.x1, c.y1, c.x2, c.y2), c.degrees, 1e-3) << c.x2 << "," << c.y2;
    EXPECT_NEAR(AngleFromPoints_Slow(Point{0, 0}, Point{10, 0}), 90, 1e-3); // Point is (v, h)
    EXPECT_FLOAT_EQ(DistFromPoints_Slow(Point{0, 0}, Point{3, 4}), 5);

    Point out;
    RotatePoint_Slow(&out, Point{10, 20}, 0, 10); // centre v 10, h 20
    EXPECT_EQ(out.h, 30);
    EXPECT_EQ(out.v, 10);
    RotatePoint_Slow(&out, Point{10, 20}, 90, 10);
    EXPECT_EQ(out.h, 20);
    EXPECT_EQ(out.v, 20);

    struct Approach
    {
        SInt16 a, b, turn, difference;
    };
    const Approach approaches[] = {
        {10, 20, 360, 10}, {350, 10, 360, 20}, {10, 350, 360, -20}, {5, 5, 360, 0}, {0, 180, 360, 180}};
    for (const Approach& c : approaches)
        EXPECT_EQ(ApproachAngle(c.a, c.b, c.turn), c.difference) << c.a << "->" << c.b;
}

TEST(Angles, LineInRect)
{
    Rect r = {10, 10, 20, 20}; // top, left, bottom, right
    EXPECT_TRUE(LineInRect(0, 15, 30, 15, &r));
    EXPECT_TRUE(LineInRect(12, 12, 13, 13, &r));
    EXPECT_FALSE(LineInRect(0, 0, 5, 30, &r));
    EXPECT_FALSE(LineInRect(0, 0, 30, 5, &r));
    EXPECT_TRUE(LineInRect(0, 0, 30, 30, &r));
    Rect empty = {10, 10, 10, 20};
    EXPECT_FALSE(LineInRect(0, 10, 30, 10, &empty));
}

TEST(Clock, LocalTimeAndMilliseconds)
{
    InitTime();
    const char* text = LocalTime();
    EXPECT_EQ(std::strlen(text), 24u);
    EXPECT_EQ(std::strchr(text, '\n'), nullptr);
    StartMilliseconds();
    double before = LocalMilliseconds();
    WaitMilliseconds(5);
    EXPECT_GE(LocalMilliseconds() - before, 4.0);

    unsigned char block[8];
    std::memset(block, 0xFF, sizeof block);
    Initializer clear(block, sizeof block);
    for (unsigned char b : block)
        EXPECT_EQ(b, 0);
}

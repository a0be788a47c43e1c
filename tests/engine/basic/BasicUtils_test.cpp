/*
 * Pins down the random generator, percentage scaling and clock setup with known values. The random
 * tests work through the global randomSEED, which each step reads and replaces with its result.
 */
#include <gtest/gtest.h>

#include "NQ_BasicUtils.h"

TEST(Random, StepsFromKnownSeeds)
{
    struct Case
    {
        UInt32 seed;
        unsigned long next;
    };
    // A step is seed * 331691 % 199604759 + 65089: seed 1 gives 396780. The last case shows that
    // the product wraps at 32 bits before the remainder is taken.
    const Case cases[] = {{0, 65089}, {1, 396780}, {0xFFFFFFFFu, 0xFFFFFFFFu * 331691u % 199604759u + 65089}};
    for (const Case& c : cases) {
        randomSEED = c.seed;
        EXPECT_EQ(SubRandom_Trace("f", 1, "g", "e"), c.next) << c.seed;
        EXPECT_EQ(randomSEED, c.next);
    }
    randomSEED = 0;
    // Seed 0 steps to 65089, and 65089 % 8 is 1.
    EXPECT_EQ(RandomOf(8), 1u);
    // Results stay within the generator's range.
    for (int i = 0; i < 1000; ++i) {
        unsigned long v = SubRandom_Trace("", 0, "", "");
        ASSERT_GE(v, 65089u);
        ASSERT_LE(v, 199669847u);
    }
}

TEST(Random, SeedFromTheClock)
{
    SeedRandom();
    EXPECT_GT(randomSEED, 3'000'000'000u); // seconds since 1904 passed this in 1999
}

TEST(Numbers, StretchNumFromPercentages)
{
    struct Case
    {
        SInt16 a, result;
    };
    // Fractions round up: 1 * 256 / 100 is 2.56 and gives 3, 99 gives 253.44 and so 254.
    const Case cases[] = {{0, 0}, {1, 3}, {25, 64}, {50, 128}, {99, 254}, {100, 256}};
    for (const Case& c : cases)
        EXPECT_EQ(StretchNum(c.a, 100, 256), c.result) << c.a;
    EXPECT_EQ(StretchNum(5, 10, 10), 5);
}

TEST(Time, CalibratesOnce)
{
    InitTime();
    EXPECT_EQ(timeInited, 1);
    double up = firstUpTime, micro = firstMicroseconds;
    InitTime();
    EXPECT_EQ(firstUpTime, up);
    EXPECT_EQ(firstMicroseconds, micro);
    UpdateTime();
    EXPECT_GT(timeRate, 0.0);
    // The first field is the high half: 1 * 4294967296 + 2.
    EXPECT_EQ(UnsignedWideToDouble(UnsignedWide{1, 2}), 4294967298.0);
}

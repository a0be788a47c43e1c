/*
 * Checks number, vector, angle, clock and region helpers, partly against values worked out by hand
 * and partly against rules that must hold over a whole sweep of inputs. Many helpers write their
 * results through pointers, so the lines of a test often start from what the call before left
 * behind. Setting the global randomSEED makes the random draws repeatable. The SynchTime test
 * replaces the local clock with a counter it advances itself, and its steps depend on each other's
 * order, while the other clock tests wait in real time.
 */
#include <gtest/gtest.h>

#include "NQ_BasicUtils.h"
#include "NQ_MathUtils.h"
#include "NQ_PixMaps.h"

#include <cmath>
#include <cstring>

TEST(RandomHelpers, SeedsAndRanges)
{
    unsigned long seed = 1;
    // The new seed is both returned and stored through the pointer, so the two must agree.
    EXPECT_EQ(SubRandom_Seed(&seed), 396780u);
    EXPECT_EQ(seed, 396780u);

    randomSEED = 0;
    EXPECT_EQ(RandomRange(5, 5), 5);
    // 65089 % 8 is 1, so the expected value is 11. The modulus is 18 - 10, which yields 10 to 17
    // and leaves out the upper bound.
    EXPECT_EQ(RandomRange(10, 18), 10 + 65089 % 8);

    randomSEED = 12345;
    for (int i = 0; i < 200; ++i) {
        unsigned int mask = 0xA5A5u;
        int bit = RandomBit(mask);
        ASSERT_TRUE(bit >= 0 && ((mask >> bit) & 1u)) << bit;
        // The picked bits must be exactly three and a subset of the mask, whatever the seed has
        // become by this round.
        unsigned int kept = RandomBits(mask, 3);
        ASSERT_EQ(CountBits(kept), 3);
        ASSERT_EQ(kept & ~mask, 0u);
        int values[16];
        // The mask has 8 bits set, so 19 splits into 2 each with 3 left over: three slots get 3
        // and five get 2. Slots whose bit is clear get 0, and the return value is the 16 slots,
        // not the 8 in use.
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
    // An empty mask has no bit to name, so the index is -1. Asking for more bits than are set, as
    // with 5 out of 0x3, gives back the whole mask.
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
    // 0 and 1 count as not prime. 9, 25 and 49 are squares of primes, which a divisor loop that
    // stops just short of the root would let through.
    const unsigned long composites[] = {0, 1, 4, 9, 15, 25, 49, 7917};
    for (unsigned long c : composites)
        EXPECT_FALSE(IsPrime(c)) << c;
    EXPECT_EQ(FindPrime(0), 2u);
    // The search goes upward and includes its starting number: 14 leads to 17, and 17 stays 17.
    EXPECT_EQ(FindPrime(14), 17u);
    EXPECT_EQ(FindPrime(17), 17u);
    EXPECT_EQ(SlowSqrt(0), 0);
    EXPECT_EQ(SlowSqrt(-4), 0);
    EXPECT_EQ(SlowSqrt(144), 12);
    EXPECT_EQ(SlowSqrt(1000000), 1000);
    EXPECT_EQ(SummationTotal(4), 10);
    EXPECT_EQ(SummationTotal(-4), -10);
    // The inverse of SummationTotal, rounded up: 1+2+3+4 is 10, so 10 needs 4 terms and 11 needs a
    // fifth. The sign carries through.
    EXPECT_EQ(SummationAmount(10), 4);
    EXPECT_EQ(SummationAmount(11), 5);
    EXPECT_EQ(SummationAmount(-10), -4);
    EXPECT_EQ(SummationAmount(0), 0);
}

TEST(Vectors, LengthsAndProjections)
{
    SInt16 dx = 30, dy = 40;
    // 30,40 has length 50, so it is scaled by 10/50 to 6,8. The 3,4 below has length 5, already
    // under the limit, and must not be stretched.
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
    // The pinned vector is 3,4 with length 5, so reaching length 20 multiplies both parts by 4,
    // giving 12,16.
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
    // Angles grow from +x towards +y and stay in 0 to 360, so straight towards -y is 270, not -90.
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
    // The result is the signed shorter way round: 350 to 10 is +20 across the wrap and 10 to 350
    // is -20. An exact half turn comes out positive.
    const Approach approaches[] = {
        {10, 20, 360, 10}, {350, 10, 360, 20}, {10, 350, 360, -20}, {5, 5, 360, 0}, {0, 180, 360, 180}};
    for (const Approach& c : approaches)
        EXPECT_EQ(ApproachAngle(c.a, c.b, c.turn), c.difference) << c.a << "->" << c.b;
}

TEST(Angles, LineInRect)
{
    Rect r = {10, 10, 20, 20}; // top, left, bottom, right
    EXPECT_TRUE(LineInRect(0, 15, 30, 15, &r));
    // This line lies wholly inside and crosses no edge, so testing the edges alone would miss it.
    EXPECT_TRUE(LineInRect(12, 12, 13, 13, &r));
    EXPECT_FALSE(LineInRect(0, 0, 5, 30, &r));
    EXPECT_FALSE(LineInRect(0, 0, 30, 5, &r));
    EXPECT_TRUE(LineInRect(0, 0, 30, 30, &r));
    // Top and bottom are both 10, so the rect has no height and the answer must be false.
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
    // One millisecond of slack is allowed below the wait. There is no upper limit, since a busy
    // machine may sleep longer.
    EXPECT_GE(LocalMilliseconds() - before, 4.0);

    unsigned char block[8];
    // Filling with 0xFF first means the zeros found below can only come from the Initializer.
    std::memset(block, 0xFF, sizeof block);
    Initializer clear(block, sizeof block);
    for (unsigned char b : block)
        EXPECT_EQ(b, 0);
}

TEST(Angles, CalcRotationRebuildsEveryAngle)
{
    for (SInt16 turn : {SInt16(360), SInt16(256)}) {
        for (int angle = -turn; angle < 2 * turn; ++angle) {
            SInt16 pos, quarter;
            UInt8 flipH, flipV;
            CalcRotation(SInt16(angle), turn, &pos, &flipH, &flipV, &quarter);
            ASSERT_GE(pos, 0) << turn << " " << angle;
            ASSERT_LE(pos, turn / 8) << turn << " " << angle;
            ASSERT_TRUE(quarter >= 0 && quarter < 4) << angle;
            // Undoes the folding in a fixed order: negate for flipV, mirror about the half turn
            // for flipH, then add the quarter turns. For 150 of 360, pos 30 with flipH gives 180 -
            // 30 = 150.
            int rebuilt = flipV ? -pos : pos;
            if (flipH) rebuilt = turn / 2 - rebuilt;
            rebuilt += quarter * turn / 4;
            // The C++ remainder keeps the sign of its left side, so turn is added and the
            // remainder taken again: -30 becomes 330.
            rebuilt = ((rebuilt % turn) + turn) % turn;
            ASSERT_EQ(rebuilt, ((angle % turn) + turn) % turn) << turn << " " << angle;
        }
    }
    // Mirror images share one drawn frame.
    SInt16 p1, p2, q1, q2;
    UInt8 h1, v1, h2, v2;
    CalcRotation(30, 360, &p1, &h1, &v1, &q1);
    CalcRotation(150, 360, &p2, &h2, &v2, &q2);
    EXPECT_EQ(p1, 30);
    EXPECT_EQ(p2, 30);
    EXPECT_EQ(h2, 1);
}

TEST(Angles, CalcReflectionKeepsTheSpeed)
{
    struct Case
    {
        float a, b;       // the surface
        float vx, vy;     // the velocity
        float outX, outY; // reflected
    } cases[] = {
        {1, 0, 3, 4, 3, -4},   // horizontal
        {-5, 0, 3, 4, 3, -4},  // horizontal, drawn the other way
        {0, 1, 3, 4, -3, 4},   // vertical
        {1, 1, 3, 4, 4, 3},    // 45 degrees
        {2, 2, -1, 0, 0, -1},  // 45 degrees, head on from the side
        {1, -1, 3, 4, -4, -3}, // -45 degrees
        {0, 0, 3, 4, 3, 4},    // no surface: unchanged
    };
    for (const Case& c : cases) {
        float x = c.vx, y = c.vy;
        CalcReflection(&x, &y, c.a, c.b);
        EXPECT_NEAR(x, c.outX, 1e-5) << c.a << "," << c.b;
        EXPECT_NEAR(y, c.outY, 1e-5) << c.a << "," << c.b;
    }
    // Any surface, to the whole degree: the speed is the same after.
    for (int deg = 0; deg < 360; deg += 7) {
        float x = 6, y = -2.5f;
        CalcReflection(&x, &y, std::cos(deg * float(M_PI) / 180), std::sin(deg * float(M_PI) / 180));
        EXPECT_NEAR(std::sqrt(x * x + y * y), 6.5f, 1e-4) << deg;
    }
}

TEST(Vectors, ProjectionsAndAxisLimits)
{
    SInt16 x, y;
    Component_A_Along_B_Vector(3, 4, 10, 0, &x, &y);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 0);
    // The dot product 2 over the squared length 2 gives a factor of 1, hence 1,1.
    Component_A_Along_B_Vector(2, 0, 1, 1, &x, &y);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 1);
    Component_A_Along_B_Vector(-6, 0, 2, 0, &x, &y); // pointing away stays pointing away
    EXPECT_EQ(x, -6);
    // A zero B has no direction, and its squared length would be a zero divisor; the expected
    // answer is a zero vector.
    Component_A_Along_B_Vector(3, 4, 0, 0, &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);

    SInt16 mh, mv;
    // The longer axis, h with 100, gets the full step of 10, and v gets its share, 10 * 50 / 100 =
    // 5.
    SynchPoints(Point{0, 0}, Point{50, 100}, 10, &mh, &mv); // Point is {v, h}
    EXPECT_EQ(mh, 10);
    EXPECT_EQ(mv, 5);
    SynchPoints(Point{0, 0}, Point{1, 1000}, 10, &mh, &mv);
    EXPECT_EQ(mv, 1); // a short axis still moves
    SynchPoints(Point{7, 7}, Point{7, 7}, 10, &mh, &mv);
    EXPECT_EQ(mh, 10);
    EXPECT_EQ(mv, 10);
}

TEST(Vectors, MomentumPointReachesItsTarget)
{
    struct Case
    {
        Point from, to;
        SInt16 accel, maxSpeed;
    } cases[] = {
        {{0, 0}, {0, 100}, 1, 8},       // one axis
        {{0, 0}, {-300, 0}, 3, 20},     // backwards, the other axis
        {{10, -40}, {250, 120}, 2, 12}, // both axes
        {{0, 0}, {1, 999}, 4, 30},      // a long shallow line
        {{5, 5}, {6, 5}, 10, 50},       // one pixel with a big step
        {{0, 0}, {0, 0}, 1, 1},         // already there
    };
    for (const Case& c : cases) {
        MomentumPoint m(c.to, c.accel, c.maxSpeed);
        Point p = c.from;
        long lastDist = std::labs(long(c.to.h) - p.h) + std::labs(long(c.to.v) - p.v);
        int steps = 0;
        // The cap turns a point that circles its target for ever into a failed check below instead
        // of a hang.
        for (; steps < 5000 && !m.Aligned(&p); ++steps) {
            m.Update(&p);
            // Lengths are whole numbers, as SlowSqrt measures them.
            ASSERT_LE(SlowSqrt(m.speedH * m.speedH + m.speedV * m.speedV), c.maxSpeed);
            // From rest on a straight path it never passes the target on either axis.
            ASSERT_LE(std::labs(long(c.to.h) - p.h), std::labs(long(c.to.h) - c.from.h));
            ASSERT_LE(std::labs(long(c.to.v) - p.v), std::labs(long(c.to.v) - c.from.v));
            long dist = std::labs(long(c.to.h) - p.h) + std::labs(long(c.to.v) - p.v);
            // The distance summed over both axes may stand still but not grow, so a step away from
            // the target fails at once.
            ASSERT_LE(dist, lastDist);
            lastDist = dist;
        }
        EXPECT_TRUE(m.Aligned(&p)) << c.to.h << "," << c.to.v << " after " << steps;
        // A further update on the target must leave the point at rest, so that arriving does not
        // turn into drifting.
        m.Update(&p);
        EXPECT_EQ(m.speedH, 0);
        EXPECT_EQ(m.speedV, 0);
    }

    // A target moved in flight is still reached.
    MomentumPoint m(Point{0, 200}, 2, 16);
    Point p{0, 0};
    for (int i = 0; i < 10; ++i)
        m.Update(&p);
    // The point is still moving towards h 200 when the target jumps to h -20, so it must first
    // turn round. The distance may grow meanwhile, which is why only arrival is checked.
    m.target = Point{-150, -20};
    for (int i = 0; i < 5000 && !m.Aligned(&p); ++i)
        m.Update(&p);
    EXPECT_TRUE(m.Aligned(&p));

    // Braking: moving on one axis, the speed falls to 0 on the target.
    EXPECT_EQ(MomentumCoord(0, 0, 0, 2, 10), 0);
    // Only 5 remain to the target, so the speed drops from 10 to 5 and the next move lands exactly
    // on 100.
    EXPECT_EQ(MomentumCoord(95, 10, 100, 2, 10), 5);
    EXPECT_EQ(MomentumCoord(0, 0, 100, 2, 10), 2);
    EXPECT_EQ(MomentumCoord(0, -6, 100, 2, 10), -4); // turning round takes time
}

namespace {
// The hand-set time in microseconds that FakeClock returns, so the clock test needs no real
// waiting.
double fakeMICROSECONDS;
double FakeClock()
{
    return fakeMICROSECONDS;
}
} // namespace

TEST(Clock, SynchTimeNeverRunsBackwards)
{
    SynchTime clock;
    clock.localSource = FakeClock;
    fakeMICROSECONDS = 1000;
    // At local 1000 the global time is 50000, an offset of 49000. Local 2000 therefore reads 51000
    // microseconds, or 51 milliseconds.
    clock.SynchMicroseconds(50000, 0);
    EXPECT_DOUBLE_EQ(clock.GlobalMicroseconds(), 50000);
    fakeMICROSECONDS = 2000;
    EXPECT_DOUBLE_EQ(clock.GlobalMilliseconds(), 51);

    // Corrected 500 microseconds into the past: held until time catches up.
    double last = clock.GlobalMicroseconds();
    // Corrected time is 50600 after the first step and regains 51000 on the fifth. With 0 as
    // second argument no drift is learnt, which keeps the final 52500 exact.
    clock.SynchMicroseconds(50500, 0);
    for (int i = 0; i < 20; ++i) {
        fakeMICROSECONDS += 100;
        double now = clock.GlobalMicroseconds();
        ASSERT_GE(now, last) << i;
        last = now;
    }
    EXPECT_DOUBLE_EQ(last, 52500); // 50500 + 2000 since the correction

    // The remote clock runs 0.1% fast: one learnt correction follows it.
    fakeMICROSECONDS = 1000000;
    clock.SynchMicroseconds(0, 0);
    fakeMICROSECONDS = 2000000;
    // The remote clock advanced 1001000 while the local one advanced 1000000, a drift of 0.001.
    // The next local second then adds 1001000 again, giving 2002000.
    clock.SynchMicroseconds(1001000, 1);
    EXPECT_NEAR(clock.driftRate, 0.001, 1e-9);
    fakeMICROSECONDS = 3000000;
    EXPECT_NEAR(clock.GlobalMicroseconds(), 2002000, 1e-3);

    // A wild reading does not make a wild clock.
    clock.SynchMicroseconds(5e9, 1);
    // The learnt drift is held to at most 0.01, however far off the reading is.
    EXPECT_LE(clock.driftRate, 0.01);
}

TEST(Clock, TimerAndRegions)
{
    EXPECT_EQ(EndTimer(), 0);
    StartTimer();
    Delay(1);
    long elapsed = EndTimer();
    // The delay is one tick, about a sixtieth of a second or 16667 microseconds, and the bound
    // leaves a little slack.
    EXPECT_GE(elapsed, 16000);
    EXPECT_EQ(EndTimer(), 0); // stopped

    RgnHandle r = NewRgn();
    Rect box{10, 20, 30, 40}; // top, left, bottom, right
    RectRgn(r, &box);
    struct Case
    {
        SInt16 h, v;
        // Left and top edges belong to the region, right and bottom do not: 39,29 is in, while h
        // 40 or v 30 is out.
        bool in;
    } cases[] = {{20, 10, true}, {39, 29, true}, {40, 20, false}, {25, 30, false}, {19, 15, false}};
    for (const Case& c : cases)
        EXPECT_EQ(CoordInRgn(c.h, c.v, r), c.in) << c.h << "," << c.v;
    EXPECT_FALSE(CoordInRgn(20, 10, nullptr));
    DisposeRgn(r);
}

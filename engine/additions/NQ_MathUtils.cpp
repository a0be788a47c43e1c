/*
 * Supplies the numeric helpers: random picks, integer and float vectors, angles and reflections,
 * power-of-two rounding, and clocks. MomentumPoint::Update chains several of them: it projects the
 * speed on the way to the target, gets a limit per axis from SynchPoints, steps each axis with
 * MomentumCoord and pins the result. CalcReflection reads sine and cosine tables filled during
 * static initialization. WaitMilliseconds counts from the mark left by StartMilliseconds, and
 * EndTimer from the one left by StartTimer, so each pair must be called in that order. SynchTime
 * keeps its own state and feeds each correction into later readings.
 */
#include "NQ_MathUtils.h"

#include "NQ_BasicUtils.h"
#include "NQ_MacRoman.h"
#include "NQP_Clock.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

unsigned long SubRandom_Seed(unsigned long* seed)
{
    // The seed is cut to 32 bits and the product wraps modulo 2^32. The new seed lies between
    // 65089 and 199669847, so it never becomes 0, a value the multiplication could not leave by
    // itself.
    UInt32 t = UInt32(*seed) * 331691u;
    *seed = (t % 199604759u) + 65089u;
    return *seed;
}

long RandomRange_Trace(long a, long b, const char* file, long line, const char* function,
                       const char* expression)
{
    if (a == b) return a;
    // The upper end is excluded: a = 3 and b = 7 give 3 to 6. The divisor is taken as unsigned, so
    // b must not be below a.
    return a + long(SubRandom_Trace(file, line, function, expression) % (unsigned long)(b - a));
}

int CountBits(unsigned int n)
{
    int count = 0;
    // Each pass clears the lowest set bit, so the loop runs once per set bit: 12 (binary 1100)
    // becomes 8, then 0, which counts 2.
    for (; n; n &= n - 1)
        ++count;
    return count;
}

int RandomBit(unsigned int mask)
{
    int bits = CountBits(mask);
    if (bits == 0) return -1;
    // The pick counts down over the set bits alone. For mask 22 (bits 1, 2 and 4) a pick of 1
    // passes bit 1 and returns 2.
    int pick = int(RandomOf(bits));
    for (int i = 0; i < 32; ++i)
        if ((mask >> i) & 1u)
            if (pick-- == 0) return i;
    return -1;
}

unsigned int RandomBits(unsigned int mask, int n)
{
    if (mask == 0 || n <= 0) return 0;
    // Each pass removes one set bit, so the loop ends with exactly n left, or with the mask
    // untouched if it had no more than n.
    while (CountBits(mask) > n)
        mask &= ~(1u << RandomBit(mask));
    return mask;
}

int DistributeNum(unsigned int mask, int total, int* values, int count)
{
    int bits = CountBits(mask);
    // With mask 5 and total 7 both set bits get 3, and one chosen at random gets the odd 1, giving
    // 4, 0, 3 or 3, 0, 4. The values add up to total only if no set bit lies at or above count. An
    // empty mask gives zeros and skips the division.
    unsigned int extra = bits ? RandomBits(mask, total % bits) : 0;
    for (int i = 0; i < count; ++i) {
        bool set = i < 32 && ((mask >> i) & 1u);
        values[i] = set ? total / bits + ((extra >> i) & 1u ? 1 : 0) : 0;
    }
    return count;
}

bool IsPrime(unsigned long n)
{
    if (n < 2) return false;
    if (n % 2 == 0) return n == 2;
    // Comparing d with n / d stops at the square root without computing d * d, which could
    // overflow.
    for (unsigned long d = 3; d <= n / d; d += 2)
        if (n % d == 0) return false;
    return true;
}

unsigned long FindPrime(unsigned long n)
{
    if (n <= 2) return 2;
    while (!IsPrime(n))
        ++n;
    return n;
}

long SlowSqrt(long n)
{
    if (n < 1) return 0;
    // Newton's method with a fixed 20 rounds. For n of 1 or more x never drops to 0, so the
    // division holds. The result can be one above the whole root: for 3 the rounds alternate
    // between 1 and 2 and end on 2.
    long x = 10000;
    for (int i = 0; i < 20; ++i)
        x = (x + n / x) / 2;
    return x;
}

long SummationTotal(long n)
{
    long a = n < 0 ? -n : n;
    long total = a * (a + 1) / 2;
    return n < 0 ? -total : total;
}

long SummationAmount(long n)
{
    long a = n < 0 ? -n : n, k = 0, sum = 0;
    // Rounds up: for 7 the sums are 1, 3, 6, 10, so k is 4. MomentumCoord relies on this and steps
    // back by one when it needs the sum not to exceed its limit.
    while (sum < a)
        sum += ++k;
    return n < 0 ? -k : k;
}

void PinVector(SInt16* dx, SInt16* dy, SInt16 max)
{
    // The squares are computed as long, since a 16-bit speed squared would not fit its own type. A
    // vector of (30, 40) with max 25 has length 50 and becomes (15, 20).
    long len = SlowSqrt(long(*dx) * *dx + long(*dy) * *dy);
    if (len > max && len > 0) {
        *dx = SInt16(long(*dx) * max / len);
        *dy = SInt16(long(*dy) * max / len);
    }
}

void SetVectorLength(float* x, float* y, float length)
{
    float len = std::sqrt(*x * *x + *y * *y);
    // A zero vector has no direction to scale along, so it stays zero, even when ExtendVector asks
    // for a minimum length.
    if (len <= 0) return;
    *x = *x * length / len;
    *y = *y * length / len;
}

void PinVector(float* x, float* y, float max)
{
    if (std::sqrt(*x * *x + *y * *y) > max) SetVectorLength(x, y, max);
}

void ExtendVector(float* x, float* y, float min)
{
    if (std::sqrt(*x * *x + *y * *y) < min) SetVectorLength(x, y, min);
}

float Component_A_Along_B(float ax, float ay, float bx, float by)
{
    float len = std::sqrt(bx * bx + by * by);
    return len > 0 ? (ax * bx + ay * by) / len : 0;
}

void Component_A_Along_B_Vector(SInt16 ax, SInt16 ay, SInt16 bx, SInt16 by, SInt16* outX, SInt16* outY)
{
    // The result is b * dot / len2, multiplied before dividing to keep the fraction: for a = (3,
    // 4) and b = (10, 0), 10 * 30 / 100 gives 3, whereas 30 / 100 alone would be 0. The inputs are
    // copies, so Update can pass its own speed fields as both input and output.
    long dot = long(ax) * bx + long(ay) * by;
    long len2 = long(bx) * bx + long(by) * by;
    *outX = len2 ? SInt16(bx * dot / len2) : 0;
    *outY = len2 ? SInt16(by * dot / len2) : 0;
}

void SynchPoints(Point from, Point to, SInt16 maxSpeed, SInt16* maxH, SInt16* maxV)
{
    long dh = std::labs(long(to.h) - from.h), dv = std::labs(long(to.v) - from.v);
    long longest = dh > dv ? dh : dv;
    // With no distance to cover there is no proportion to work out, and dividing by longest would
    // fail.
    if (longest == 0) {
        *maxH = *maxV = maxSpeed;
        return;
    }
    // From (0, 0) to (100, 25) with maxSpeed 8 the limits are 8 and 2. At (100, 3) the second
    // share rounds down to 0 and is raised to 1, or that axis would never arrive.
    auto share = [&](long d) -> SInt16 {
        if (d == 0) return 0;
        long m = long(maxSpeed) * d / longest;
        return SInt16(m < 1 ? 1 : m);
    };
    *maxH = share(dh);
    *maxV = share(dv);
}

SInt16 MomentumCoord(SInt16 pos, SInt16 speed, SInt16 target, SInt16 accel, SInt16 maxSpeed)
{
    long d = long(target) - pos;
    if (d == 0) return 0;
    // Both are raised to at least 1: a is a divisor below, and a zero top speed would stop the
    // point short of its target.
    long a = accel < 1 ? 1 : accel, top = maxSpeed < 1 ? 1 : maxSpeed;
    long dist = std::labs(d), dir = d > 0 ? 1 : -1;

    // From a speed of k * a, braking by a each step covers a * k(k + 1) / 2.
    long k = SummationAmount(dist / a);
    // With 70 to go and a = 10, SummationAmount(7) gives 4, but 1 + 2 + 3 + 4 = 10 exceeds 7, so k
    // drops to 3. The allowed speed is 30, and braking from it covers 30 + 20 + 10 = 60.
    if (SummationTotal(k) > dist / a) --k;
    long allowed = k * a;
    if (allowed > top) allowed = top;
    if (allowed < 1) allowed = dist < a ? dist : a; // the last short stretch

    // The speed moves toward the wanted one by at most a and stops exactly on it, so it doesn't
    // swing around that value.
    long v = speed, want = dir * allowed;
    if (v < want)
        v = v + a < want ? v + a : want;
    else if (v > want)
        v = v - a > want ? v - a : want;
    // A speed too high to brake in time is cut to the remaining distance: at speed 50, with 20 to
    // go and a = 10, v falls to 40 and is then set to 20, landing on the target.
    if (v * dir > dist) v = d; // never past the target
    return SInt16(v);
}

MomentumPoint::MomentumPoint() : target{0, 0}, speedH(0), speedV(0), accel(1), maxSpeed(1) {}

MomentumPoint::MomentumPoint(Point target, SInt16 accel, SInt16 maxSpeed)
    : target(target), speedH(0), speedV(0), accel(accel), maxSpeed(maxSpeed)
{
}

void MomentumPoint::Update(Point* p)
{
    if (Aligned(p)) {
        // Arriving clears the speed, so a target set later is approached from rest.
        speedH = speedV = 0;
        return;
    }
    // Only the part of the speed that heads for the target is kept, so that
    // a point whose target moved turns toward it instead of circling it.
    Component_A_Along_B_Vector(speedH, speedV, SInt16(target.h - p->h), SInt16(target.v - p->v), &speedH,
                               &speedV);
    SInt16 maxH, maxV;
    // The limits are worked out again from the current position at each step, which keeps the two
    // axes in proportion as the distances shrink.
    SynchPoints(*p, target, maxSpeed, &maxH, &maxV);
    speedH = MomentumCoord(p->h, speedH, target.h, accel, maxH);
    speedV = MomentumCoord(p->v, speedV, target.v, accel, maxV);
    // Each axis may reach its own limit, so a diagonal step could be longer than maxSpeed until
    // the whole vector is pinned.
    PinVector(&speedH, &speedV, maxSpeed);
    p->h = SInt16(p->h + speedH);
    p->v = SInt16(p->v + speedV);
}

bool MomentumPoint::Aligned(Point* p)
{
    return p->h == target.h && p->v == target.v;
}

float calcAngle(float x1, float y1, float x2, float y2)
{
    if (x1 == x2) {
        if (y1 > y2) return 270;
        if (y1 < y2) return 90;
        return 0;
    }
    if (y1 == y2) return x1 < x2 ? 0 : 180;
    // The vertical and horizontal cases are settled above, with coinciding points giving 0. From
    // (0, 0) to (1, 1) atan2 gives -45, which becomes 315, then 405, and finally 45. Angles
    // therefore grow from +x toward +y, matching RotatePoint_Slow.
    double a = std::atan2(double(x1 - x2), double(y2 - y1)) * 180.0 / M_PI;
    if (a < 0) a += 360;
    a += 90;
    while (a >= 360)
        a -= 360;
    return float(a);
}

float AngleFromCoords_Slow(float x1, float y1, float x2, float y2)
{
    return calcAngle(x1, y1, x2, y2);
}
float AngleFromPoints_Slow(Point a, Point b)
{
    return calcAngle(a.h, a.v, b.h, b.v);
}

float DistFromCoords_Slow(float x1, float y1, float x2, float y2)
{
    return std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
}

float DistFromPoints_Slow(Point a, Point b)
{
    return DistFromCoords_Slow(a.h, a.v, b.h, b.v);
}

void RotatePoint_Slow(Point* out, Point centre, float degrees, float radius)
{
    float rad = degrees * 3.14159f / 180.0f;
    // The offset is cut toward zero before the centre is added, so points on opposite sides are
    // rounded alike.
    out->h = SInt16(centre.h + SInt32(radius * std::cos(rad)));
    out->v = SInt16(centre.v + SInt32(radius * std::sin(rad)));
}

SInt16 ApproachAngle(SInt16 a, SInt16 b, SInt16 turn)
{
    if (turn <= 0 || a == b) return 0;
    // From 350 to 10 with turn 360 the remainder is -340, which becomes 20, the short way round.
    // An exact half turn comes out positive.
    int d = (int(b) - int(a)) % turn;
    if (d < 0) d += turn;
    if (d > turn / 2) d -= turn;
    return SInt16(d);
}

bool LineInRect(SInt16 x1, SInt16 y1, SInt16 x2, SInt16 y2, const Rect* r)
{
    if (r->left >= r->right || r->top >= r->bottom) return false;
    // Clip the segment against each edge in turn (Liang-Barsky).
    double t0 = 0, t1 = 1, dx = x2 - x1, dy = y2 - y1;
    // One entry per edge: left, right, top, bottom. p tells how fast the segment moves toward that
    // edge's outer side and q how far inside its start lies, so q / p is the fraction of the
    // segment at which it crosses.
    double p[4] = {-dx, dx, -dy, dy};
    double q[4] = {double(x1 - r->left), double(r->right - x1), double(y1 - r->top), double(r->bottom - y1)};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            // A segment parallel to the edge never crosses it, so it is decided by its side alone.
            // Lying exactly on the edge counts as inside.
            if (q[i] < 0) return false;
            continue;
        }
        double t = q[i] / p[i];
        // A negative p means the segment is entering, which can only raise t0; a positive p means
        // it is leaving, which can only lower t1. Running from x = 0 to 10 with left at 4 gives -4
        // / -10, so it enters at 0.4. Once t0 would pass t1 nothing is left inside.
        if (p[i] < 0) {
            if (t > t1) return false;
            if (t > t0) t0 = t;
        } else {
            if (t < t0) return false;
            if (t < t1) t1 = t;
        }
    }
    return true;
}

void CalcRotation(SInt16 angle, SInt16 turn, SInt16* pos, UInt8* flipH, UInt8* flipV, SInt16* quarter)
{
    *pos = *quarter = 0;
    *flipH = *flipV = 0;
    if (turn < 8) return;
    long t = turn, a = angle % t;
    // The remainder of a negative angle is negative, so one turn brings it into 0 to turn - 1.
    if (a < 0) a += t;
    auto eighth = [t](long k) { return k * t / 8; };
    long o = 0;
    // Finds which eighth holds the angle. With turn 32 each is 4 wide: angle 10 gives o = 2, so
    // pos is 2 and quarter is 1, and 2 + 8 = 10.
    while (o < 7 && a >= eighth(o + 1))
        ++o;
    // Even eighths are the drawn eighth turned by quarters; odd ones are it
    // mirrored, counted back from the eighth's far edge.
    long p = 0;
    switch (o) {
    case 1:
        // With turn 32 and angle 6, pos is 8 - 6 = 2; the vertical flip makes it -2 and the
        // quarter turn adds 8, giving 6 again. The other odd cases work the same way from their
        // own far edges.
        p = eighth(2) - a, *flipV = 1, *quarter = 1;
        break;
    case 3:
        p = eighth(4) - a, *flipH = 1;
        break;
    case 5:
        p = eighth(6) - a, *flipH = 1, *quarter = 1;
        break;
    case 7:
        p = t - a, *flipV = 1;
        break;
    default:
        p = a - eighth(o), *quarter = SInt16(o / 2);
        break;
    }
    *pos = SInt16(p);
}

float sinTABLE[360];
float cosTABLE[360];

static bool MakeAngleTables()
{
    for (int d = 0; d < 360; ++d) {
        sinTABLE[d] = float(std::sin(d * M_PI / 180.0));
        cosTABLE[d] = float(std::cos(d * M_PI / 180.0));
    }
    return true;
}
// Filling the tables through a static initializer makes them ready before main. CalcReflection
// tests the flag, so a call made from an earlier initializer leaves the velocity alone rather than
// multiplying it by zeros.
static const bool angleTablesMade = MakeAngleTables();

void CalcReflection(float* vx, float* vy, float a, float b)
{
    if ((a == 0 && b == 0) || !angleTablesMade) return;
    // Mirroring across a line at angle phi is the matrix
    // (cos 2phi, sin 2phi; sin 2phi, -cos 2phi).
    long phi = std::lround(std::atan2(double(b), double(a)) * 180.0 / M_PI);
    // The angle may be negative, so the doubled value is brought into 0 to 359 to serve as a table
    // index. A surface along (0, 1) gives 90 and then 180, which turns (3, 4) into (-3, 4).
    long twice = (2 * phi) % 360;
    if (twice < 0) twice += 360;
    float c = cosTABLE[twice], s = sinTABLE[twice];
    float x = *vx, y = *vy;
    *vx = c * x + s * y;
    *vy = s * x - c * y;
}

double LocalMicroseconds()
{
    return (double(UpTime()) - firstUpTime) * timeRate + firstMicroseconds;
}

double LocalMilliseconds()
{
    return LocalMicroseconds() / 1000.0;
}

static double startMILLISECONDS;

void StartMilliseconds()
{
    startMILLISECONDS = LocalMilliseconds();
}

void WaitMilliseconds(long ms)
{
    // The wait ends ms after the last StartMilliseconds, not after this call, so work done in
    // between counts toward it. If that moment has passed, the call returns at once.
    double until = startMILLISECONDS + double(ms);
    for (double now = LocalMilliseconds(); now < until; now = LocalMilliseconds())
        std::this_thread::sleep_for(std::chrono::microseconds(long((until - now) * 1000) + 1));
}

const char* LocalTime()
{
    // The text sits in one static buffer that the next call overwrites, so a caller that keeps it
    // must copy it.
    static char text[256];
    std::time_t now = std::time(nullptr);
    std::tm local;
    localtime_r(&now, &local);
    std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &local);
    return text;
}

static double MonotonicMicroseconds()
{
    return double(NQP_Microseconds());
}

SynchTime::SynchTime()
    : localSource(MonotonicMicroseconds), offset(0), driftRate(0), lastCorrection(-1),
      lastGiven(std::numeric_limits<double>::lowest())
{
}

double SynchTime::GlobalMicroseconds()
{
    double local = localSource();
    double t = local + offset;
    // Drift is counted from the last correction, so it has no meaning before the first one, while
    // lastCorrection is still negative.
    if (lastCorrection >= 0) t += driftRate * (local - lastCorrection);
    if (t < lastGiven) t = lastGiven;
    lastGiven = t;
    return t;
}

double SynchTime::GlobalMilliseconds()
{
    return GlobalMicroseconds() / 1000.0;
}

void SynchTime::SynchMicroseconds(double remote, unsigned char learnDrift)
{
    // A drift beyond one percent is a bad reading, not a clock.
    const double kMaxDrift = 0.01;
    double local = localSource();
    // Learning divides by the time since the last correction, so it needs an earlier one and some
    // time passed. An error of 5000 microseconds after 10 seconds adds 0.0005 to the rate.
    if (learnDrift && lastCorrection >= 0 && local > lastCorrection) {
        double predicted = local + offset + driftRate * (local - lastCorrection);
        driftRate += (remote - predicted) / (local - lastCorrection);
        if (driftRate > kMaxDrift) driftRate = kMaxDrift;
        if (driftRate < -kMaxDrift) driftRate = -kMaxDrift;
    }
    // After this the clock reads exactly remote at local, with drift starting again from zero.
    // Both fields must change after the learning step, which still needs their old values.
    offset = remote - local;
    lastCorrection = local;
}

void SynchTime::SynchMilliseconds(double remote, unsigned char learnDrift)
{
    SynchMicroseconds(remote * 1000.0, learnDrift);
}

static bool timerRUNNING;
static UInt64 timerSTART;

void StartTimer()
{
    timerSTART = NQP_Microseconds();
    timerRUNNING = true;
}

long EndTimer()
{
    // Stopping clears the flag, so a second EndTimer without a new StartTimer returns 0.
    if (!timerRUNNING) return 0;
    timerRUNNING = false;
    UInt64 elapsed = NQP_Microseconds() - timerSTART;
    return elapsed > 2000000000u ? 2000000000L : long(elapsed);
}

Initializer::Initializer(void* block, int size)
{
    if (block && size > 0) std::memset(block, 0, std::size_t(size));
}

// ---- powers of two ---------------------------------------------------------------------

SInt32 LogBaseTwo(SInt32 n)
{
    if (n <= 0) return INT32_MIN;
    SInt32 k = -1;
    // k starts at -1 and rises once per shift: 10 passes through 5, 2, 1 and 0, giving 3.
    while (n) {
        n >>= 1;
        ++k;
    }
    return k;
}

SInt32 PowBaseTwo(SInt32 k)
{
    // An exponent over 31 has no 32-bit power and gives -1, while a negative one gives 0.
    // NextLogTwo relies on that 0: for n <= 0 its test fails and INT32_MIN passes through
    // unchanged.
    if (k > 31) return -1;
    if (k < 0) return 0;
    return SInt32(1u << k);
}

SInt32 NextLogTwo(SInt32 n)
{
    SInt32 k = LogBaseTwo(n);
    // The floor exponent is raised unless n is itself a power: 10 gives 3, and since 8 < 10 the
    // answer is 4, while 8 stays at 3.
    if (PowBaseTwo(k) < n) ++k;
    return k;
}

SInt32 NextPowTwo(SInt32 n)
{
    if (n <= 0) return 0;
    const SInt32 p = SInt32(1u << LogBaseTwo(n));
    // Doubling is done unsigned to avoid signed overflow. Above 2^30 the next power no longer fits
    // a positive SInt32, so n must not exceed that for a usable size.
    return n > p ? SInt32(UInt32(p) << 1) : p;
}

SInt32 PrevPowTwo(SInt32 n)
{
    if (n <= 0) return 0;
    return SInt32(1u << LogBaseTwo(n));
}

#include "NQ_MathUtils.h"

#include "NQ_BasicUtils.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <thread>

unsigned long SubRandom_Seed(unsigned long* seed)
{
    UInt32 t = UInt32(*seed) * 331691u;
    *seed = (t % 199604759u) + 65089u;
    return *seed;
}

long RandomRange_Trace(long a, long b, const char* file, long line, const char* function,
                       const char* expression)
{
    if (a == b) return a;
    return a + long(SubRandom_Trace(file, line, function, expression) % (unsigned long)(b - a));
}

int CountBits(unsigned int n)
{
    int count = 0;
    for (; n; n &= n - 1)
        ++count;
    return count;
}

int RandomBit(unsigned int mask)
{
    int bits = CountBits(mask);
    if (bits == 0) return -1;
    int pick = int(RandomOf(bits));
    for (int i = 0; i < 32; ++i)
        if ((mask >> i) & 1u)
            if (pick-- == 0) return i;
    return -1;
}

unsigned int RandomBits(unsigned int mask, int n)
{
    if (mask == 0 || n <= 0) return 0;
    while (CountBits(mask) > n)
        mask &= ~(1u << RandomBit(mask));
    return mask;
}

int DistributeNum(unsigned int mask, int total, int* values, int count)
{
    int bits = CountBits(mask);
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
    while (sum < a)
        sum += ++k;
    return n < 0 ? -k : k;
}

void PinVector(SInt16* dx, SInt16* dy, SInt16 max)
{
    long len = SlowSqrt(long(*dx) * *dx + long(*dy) * *dy);
    if (len > max && len > 0) {
        *dx = SInt16(long(*dx) * max / len);
        *dy = SInt16(long(*dy) * max / len);
    }
}

void SetVectorLength(float* x, float* y, float length)
{
    float len = std::sqrt(*x * *x + *y * *y);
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

float calcAngle(float x1, float y1, float x2, float y2)
{
    if (x1 == x2) {
        if (y1 > y2) return 270;
        if (y1 < y2) return 90;
        return 0;
    }
    if (y1 == y2) return x1 < x2 ? 0 : 180;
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
    out->h = SInt16(centre.h + SInt32(radius * std::cos(rad)));
    out->v = SInt16(centre.v + SInt32(radius * std::sin(rad)));
}

SInt16 ApproachAngle(SInt16 a, SInt16 b, SInt16 turn)
{
    if (turn <= 0 || a == b) return 0;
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
    double p[4] = {-dx, dx, -dy, dy};
    double q[4] = {double(x1 - r->left), double(r->right - x1), double(y1 - r->top), double(r->bottom - y1)};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        double t = q[i] / p[i];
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
    double until = startMILLISECONDS + double(ms);
    for (double now = LocalMilliseconds(); now < until; now = LocalMilliseconds())
        std::this_thread::sleep_for(std::chrono::microseconds(long((until - now) * 1000) + 1));
}

const char* LocalTime()
{
    static char text[256];
    std::time_t now = std::time(nullptr);
    std::tm local;
    localtime_r(&now, &local);
    std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &local);
    return text;
}

Initializer::Initializer(void* block, int size)
{
    if (block && size > 0) std::memset(block, 0, std::size_t(size));
}

void SpeakString(const char*) {}

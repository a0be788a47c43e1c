/*
 * Keeps the global random state and a time base pairing nanosecond up-time with microseconds since
 * start, both read from the steady clock. SeedRandom sets the state that each generator step
 * replaces. UpdateTime runs InitTime, which takes the reference pair once, then measures the rate
 * from that pair.
 */
#include "NQ_BasicUtils.h"

#include <chrono>
#include <ctime>
#include <thread>

UInt32 randomSEED = 0;
double firstUpTime = 0;
double firstMicroseconds = 0;
double timeRate = 0;
Boolean timeInited = 0;

void SeedRandom()
{
    randomSEED = GetDateTime();
}

unsigned long SubRandom_Trace(const char*, long, const char*, const char*)
{
    // The product wraps at 32 bits; the new state lies within 65089 to 199669847, never zero.
    UInt32 t = randomSEED * 331691u;
    randomSEED = (t % 199604759u) + 65089u;
    return randomSEED;
}

SInt16 StretchNum(SInt16 a, SInt16 b, SInt16 c)
{
    if (b == 0 || c == 0) return 0;
    // Truncation can land low, so r climbs until it scales back to a: 1, 3, 4 starts at 1 (3/4
    // gives 0) and ends at 2 (6/4 gives 1).
    SInt32 r = SInt32(a) * c / b;
    // The callers guarantee a >= 0 and c >= b; the bound keeps a bad call from looping.
    for (int guard = 0; SInt32(b) * r / c != a && guard < 65536; ++guard)
        ++r;
    return SInt16(r);
}

static const auto kClockStart = std::chrono::steady_clock::now();

UInt64 UpTime()
{
    return UInt64(std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}

double Microseconds()
{
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - kClockStart).count();
}

UInt32 GetDateTime()
{
    // Seconds from 1904 to 1970.
    return UInt32(UInt64(std::time(nullptr)) + 2082844800ull);
}

void Delay(UInt32 ticks)
{
    std::this_thread::sleep_for(std::chrono::microseconds(UInt64(ticks) * 1000000 / 60));
}

void InitTime()
{
    if (timeInited) return;
    double u = double(UpTime()), m2 = Microseconds();
    for (int pass = 0; pass < 5; ++pass) {
        double m1 = Microseconds();
        u = double(UpTime());
        m2 = Microseconds();
        // After five slow passes the last pair is kept anyway.
        if (m2 - m1 < 150) break;
        Delay(1);
    }
    firstUpTime = u;
    firstMicroseconds = m2;
    timeRate = 1;
    // Set before UpdateTime, which calls InitTime again and would otherwise recurse endlessly.
    timeInited = 1;
    Delay(2);
    UpdateTime();
}

void UpdateTime()
{
    InitTime();
    double u = double(UpTime()), m = Microseconds();
    if (u != firstUpTime) timeRate = (m - firstMicroseconds) / (u - firstUpTime);
}

double UnsignedWideToDouble(const UnsignedWide& w)
{
    return double((UInt64(w.hi) << 32) | w.lo);
}

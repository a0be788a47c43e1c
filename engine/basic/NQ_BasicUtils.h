// The random generator, the time base and small utilities.
#pragma once

#include "NQ_Types.h"

// The generator's state; assign it to replay a sequence.
extern UInt32 randomSEED;
extern double firstUpTime;
extern double firstMicroseconds;
extern double timeRate; // microseconds per up-time unit
extern Boolean timeInited;

// Seeds from the date and time in seconds.
void SeedRandom();
// One step of the generator; the arguments only name the caller.
unsigned long SubRandom_Trace(const char* file, long line, const char* function, const char* expression);
// A value in 0 .. n-1.
#define RandomOf(n) (SubRandom_Trace(__FILE__, __LINE__, __func__, "RandomOf( " #n " )") % (unsigned long)(n))

// Rescales a from a scale of b to one of c (a >= 0, c >= b).
SInt16 StretchNum(SInt16 a, SInt16 b, SInt16 c);

// Pairs the up-time clock with the microsecond clock, once.
void InitTime();
void UpdateTime();
double UnsignedWideToDouble(const UnsignedWide& w);

// The clocks behind the time base: a monotonic count of nanoseconds, the
// microseconds since the program started, and the date in seconds since 1904.
UInt64 UpTime();
double Microseconds();
UInt32 GetDateTime();
// Waits the given number of sixtieths of a second.
void Delay(UInt32 ticks);

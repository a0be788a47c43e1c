// Small numeric helpers around the random generator, integer and float
// vectors, angles and the local clock.
#pragma once

#include "NQ_Types.h"

// The random step applied to *seed instead of the global seed.
unsigned long SubRandom_Seed(unsigned long* seed);
// a when a = b, else a + (random step mod (b - a)).
long RandomRange_Trace(long a, long b, const char* file, long line, const char* function,
                       const char* expression);
#define RandomRange(a, b)                                                                                    \
    RandomRange_Trace((a), (b), __FILE__, __LINE__, __func__, "RandomRange( " #a ", " #b " )")

int CountBits(unsigned int n);
// The index of one randomly chosen set bit; -1 for 0.
int RandomBit(unsigned int mask);
// Clears randomly chosen set bits until n remain; 0 when mask or n is 0.
unsigned int RandomBits(unsigned int mask, int n);
// Shares total among the set bits of mask, the remainder going one each to random ones.
int DistributeNum(unsigned int mask, int total, int* values, int count);

bool IsPrime(unsigned long n);
unsigned long FindPrime(unsigned long n); // the smallest prime not below n
long SlowSqrt(long n);
long SummationTotal(long n);  // n(n+1)/2 with the sign of n
long SummationAmount(long n); // the smallest k with 1 + ... + k >= |n|, with the sign of n

// Integer vector held to a length of at most max.
void PinVector(SInt16* dx, SInt16* dy, SInt16 max);
// Float vectors: set the length, hold to a maximum, raise to a minimum.
void SetVectorLength(float* x, float* y, float length);
void PinVector(float* x, float* y, float max);
void ExtendVector(float* x, float* y, float min);
// The length of a's projection on b.
float Component_A_Along_B(float ax, float ay, float bx, float by);

// Direction in degrees, 0 to below 360.
float calcAngle(float x1, float y1, float x2, float y2);
float AngleFromCoords_Slow(float x1, float y1, float x2, float y2);
float AngleFromPoints_Slow(Point a, Point b);
float DistFromCoords_Slow(float x1, float y1, float x2, float y2);
float DistFromPoints_Slow(Point a, Point b);
void RotatePoint_Slow(Point* out, Point centre, float degrees, float radius);
// The signed shortest difference from a to b on a circle of turn units.
SInt16 ApproachAngle(SInt16 a, SInt16 b, SInt16 turn);
// Whether the segment meets the rectangle; false for an empty rectangle.
bool LineInRect(SInt16 x1, SInt16 y1, SInt16 x2, SInt16 y2, const Rect* r);

double LocalMicroseconds();
double LocalMilliseconds();
void StartMilliseconds();
void WaitMilliseconds(long ms);
// The local date and time as asctime writes it, without its line feed.
const char* LocalTime();

struct Initializer
{
    Initializer(void* block, int size);
};

// Speaks the text. Silent for now: the program has no voice yet.
void SpeakString(const char* text);

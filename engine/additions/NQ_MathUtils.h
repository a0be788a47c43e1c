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

// The component of vector a along vector b, as a vector; zero for a zero b.
void Component_A_Along_B_Vector(SInt16 ax, SInt16 ay, SInt16 bx, SInt16 by, SInt16* outX, SInt16* outY);
// Speed limits for each axis of a move from `from` to `to`, in proportion to
// the distance on that axis, so that both axes arrive together; an axis with
// any distance left gets at least 1.
void SynchPoints(Point from, Point to, SInt16 maxSpeed, SInt16* maxH, SInt16* maxV);
// The next speed on one axis of a point moving from pos to target: speeding up
// by accel a step, never faster than maxSpeed, braking in time to stop on the
// target, and never stepping past it.
SInt16 MomentumCoord(SInt16 pos, SInt16 speed, SInt16 target, SInt16 accel, SInt16 maxSpeed);

// A point that glides to its target, speeding up and braking.
struct MomentumPoint
{
    MomentumPoint();
    MomentumPoint(Point target, SInt16 accel, SInt16 maxSpeed);

    // One step of *p toward the target; the speed stays within maxSpeed.
    void Update(Point* p);
    // Whether *p has reached the target.
    bool Aligned(Point* p);

    Point target;
    SInt16 speedH, speedV;
    SInt16 accel;
    SInt16 maxSpeed;
};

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

// Rotated frames are drawn for one eighth of a turn only, the rest by
// mirroring and quarter turns. CalcRotation splits an angle of a turn of
// `turn` units (a multiple of 4, at least 8) so that
//   angle = (mirror of pos) + quarter * turn / 4   (mod turn)
// where pos lies in 0 .. turn / 8, and the mirror of pos is -pos when flipV is
// set, then turn / 2 minus that when flipH is set.
void CalcRotation(SInt16 angle, SInt16 turn, SInt16* pos, UInt8* flipH, UInt8* flipV, SInt16* quarter);
// Reflects the velocity (vx, vy) off a surface running along (a, b); the
// surface's direction is taken to the whole degree. A zero surface leaves the
// velocity alone.
void CalcReflection(float* vx, float* vy, float a, float b);
// The tables behind CalcReflection, one entry per whole degree, made when the
// program starts.
extern float sinTABLE[360];
extern float cosTABLE[360];

double LocalMicroseconds();
double LocalMilliseconds();
void StartMilliseconds();
void WaitMilliseconds(long ms);
// The local date and time as asctime writes it, without its line feed.
const char* LocalTime();

// A clock kept in step with another machine's: the local source plus an
// offset and a drift rate learnt from corrections. The global time it gives
// never runs backwards: after a correction into the past it holds still until
// the corrected time catches up.
class SynchTime
{
  public:
    SynchTime();

    double GlobalMicroseconds();
    double GlobalMilliseconds();
    // The remote clock reads `remote` now. With learnDrift set, the error
    // since the last correction also adjusts the drift rate.
    void SynchMicroseconds(double remote, unsigned char learnDrift);
    void SynchMilliseconds(double remote, unsigned char learnDrift);

    // The local time source, in microseconds; the monotonic clock by default.
    double (*localSource)();
    double offset;
    double driftRate;
    double lastCorrection; // local time of the last correction; negative before the first
    double lastGiven;      // the latest global time handed out
};

// Starts the stopwatch; EndTimer stops it and gives the microseconds since,
// at most 2,000,000,000; 0 when it was not running.
void StartTimer();
long EndTimer();

struct Initializer
{
    Initializer(void* block, int size);
};

// Powers of two (a texture's sides; an image padded to them): the exponent
// of the largest power not above n (INT32_MIN for n <= 0), 2^k, the exponent
// of the smallest power not below n, that power, and the largest not above n.
SInt32 LogBaseTwo(SInt32 n);
SInt32 PowBaseTwo(SInt32 k);
SInt32 NextLogTwo(SInt32 n);
SInt32 NextPowTwo(SInt32 n);
SInt32 PrevPowTwo(SInt32 n);

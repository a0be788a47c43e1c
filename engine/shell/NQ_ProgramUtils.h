// Program utilities: versions, and small window, time and geometry helpers
// (the port stack and the display hooks are the graphics layer's NQ_Ports.h).
#pragma once

#include "NQ_PlatformTypes.h"
#include "NQ_Ports.h"

// ---- versions and system -------------------------------------------------------

// The bundle's version from its Contents/Info.plist ("CFBundleVersion" and
// "Build number"), with its display text when text is given.
void GetApplicationVersion(NumVersion* version, unsigned char* text, Boolean longForm);
// The display text of a version (a Str31's worth of pieces).
void GetVersionString(NumVersion version, unsigned char* text, Boolean longForm);
// Parses a bundle version text ("1.0.2", "2.1b3", "1.0fc2") as the bundle's version does.
void ParseVersionText(const char* text, NumVersion* version);
Byte OSXMode();
void CheckMainDate();
NumVersion SystemVersion();
SInt16 CompareVersion(const NumVersion* a, const NumVersion* b);
UInt32 VersionValue(UInt8 major, UInt8 minor, UInt8 patch, UInt8 stage, UInt8 nonRel);
NumVersion VersionOfString(const unsigned char* text);

// ---- windows, cursor, memory, geometry -------------------------------------------

UInt16 CountWindows();
void SetApplCursor();
void SystemIdle();
void DisposePtr_Safe(Ptr* p);
Boolean ContainPoint(Point* pt, const Rect* r);
Boolean ContainRectH(Rect* r, const Rect* bounds);
Boolean ContainRectV(Rect* r, const Rect* bounds);
Boolean ContainRect(Rect* r, const Rect* bounds);
Boolean ForceRect(Rect* r, const Rect* obstacle, Boolean step);
void LoopNumber(long* value, long add, long low, long high);
long DoubleNum(short n);
short UnDoubleNum(long x);
Boolean LowNumCloser(short a, short b, short c);
void GetMonitorMode(GDHandle device, short* depth, Boolean* color);
void SetMonitorMode(GDHandle device, short depth, Boolean color);
void* GetWindowBufferBaseAddr(WindowRef window);

// Tick and time stopwatches.
void StartTicks();
void WaitTicks(short n);
Boolean UpdateTicks(short n);
UInt32 DelayTicks();

// A window's pixels stay where they are: locking has nothing to do.
void LockWindow(WindowRef window);
void UnlockWindow(WindowRef window);
// Resizes the main window and centres it on the main device.
void SetMainWindow(short width, short height);

// Time stopwatch on the engine's time counter (ticks since mainTIME), kept in
// theTime. WaitTime idles and sleeps; it never spins.
void StartTime();
void WaitTime(long n);
UInt32 DelayTime();

// ---- processes ---------------------------------------------------------------------

struct FSRef;
// The first process of this user (lowest id first) whose executable lies in a
// "*.app" folder whose Info.plist gives the type or the creator (a zero code
// matches nothing): its serial number and its "*.app" folder. 0, or -600.
OSErr FindRunningAppBySignature(OSType type, OSType creator, ProcessSerialNumber* psn, FSRef* app);
// The same walk leaving out this process: the process id, or 0.
SInt32 FindOtherRunningApp(OSType type, OSType creator, FSRef* app);

// ---- pixel helpers ---------------------------------------------------------------

// Gives an off-screen world of 8 bits or fewer a copy of mainCLUT.
void ResetGWorldClut(CGrafPtr world);
// Every non-zero byte of an 8-bit source rectangle becomes a set bit of a
// 1-bit destination (its rectangle cleared first unless merge). A destination
// of another depth, or rectangles of different sizes, are fatal.
void CopyBlack(PixMapHandle src, PixMapHandle dst, const Rect* srcRect, const Rect* dstRect, Boolean merge);
// Copies an 8-bit rectangle into another of the same size, limited to `clip`
// (destination coordinates; null: no limit) and to both maps, every second
// row when interlacing is on.
void CopyRect(PixMapHandle src, PixMapHandle dst, const Rect* srcRect, const Rect* dstRect, const Rect* clip);
// Mirrors a rectangle of a 16-bit map left to right.
void FlipPixels(PixMapHandle pixMap, const Rect* rect);

// ---- fixed-point geometry ----------------------------------------------------------
// Angles are whole degrees, 0 along +h and 90 along +v (down the screen).

// The distance, rounded to the nearest whole number.
SInt32 DistFromCoords(SInt32 h1, SInt32 v1, SInt32 h2, SInt32 v2);
SInt32 DistFromPoints(Point a, Point b);
// The direction from the first point to the second, 0 to 359.
SInt16 AngleFromCoords(SInt32 h1, SInt32 v1, SInt32 h2, SInt32 v2);
SInt16 AngleFromPoints(Point a, Point b);
// The point at the angle and distance from the centre, rounded.
void RotatePoint(Point* out, Point centre, SInt16 degrees, SInt16 radius);

// ---- resource files ------------------------------------------------------------------

struct Picture;
typedef Picture* PicPtr;
typedef PicPtr* PicHandle;

// The picture file `name` (a path below the folder; null folder: the bundle's
// resources) as an icon. 0; -1 when there is no such picture; the caller
// releases the icon (ReleaseIconRef).
OSStatus LoadIconFile(IconRef* icon, const char* name, OSType creator, OSType type, CFURLRef folder);
// Resolves the picture file `name` in the folder (-1 when it is not there) and
// hands it to the reference form, which reads no picture format and gives 0;
// `frame` then receives the frame of the picture passed in (empty for none).
OSErr LoadPictFile(PicHandle* picture, const char* name, CFURLRef folder, Rect* frame);
OSErr LoadPictFile(PicHandle* picture, FSRef* file);

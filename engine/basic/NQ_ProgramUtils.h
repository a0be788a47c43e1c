// Program utilities: the port stack, the display hooks, versions, and small
// window, time and geometry helpers.
#pragma once

#include "NQ_PlatformTypes.h"

// ---- display hooks ---------------------------------------------------------------

typedef void (*FlushToScreenProcPtr)(WindowRef window);
typedef Boolean (*IsFullScreenProcPtr)();
typedef void (*FullScreenModeProcPtr)(Boolean on);
typedef void (*SetPortProcPtr)(PixMap** pixmap, GDHandle device);

extern FlushToScreenProcPtr FlushToScreenProc;
extern IsFullScreenProcPtr IsFullScreenProc;
extern FullScreenModeProcPtr FullScreenModeProc;
extern SetPortProcPtr SetPort_Proc;

class ProgramUtils
{
  public:
    ProgramUtils(); // installs each default into an empty slot
    static void FlushToScreen(WindowRef w);
    static Boolean IsFullScreen();
    static void FullScreenMode(Boolean on);
    static void SetPort_(PixMap** pixmap, GDHandle device);
};

void FlushToScreen(WindowRef w);
Byte IsFullScreen();
void FullScreenMode(Boolean on);
void SetPort_(PixMap** pixmap, GDHandle device);

// ---- ports -----------------------------------------------------------------------

struct GWorldInfo
{
    CGrafPtr port;
    GDHandle device;
};

void GetGWorld(CGrafPtr* port, GDHandle* device);
void SetGWorld(CGrafPtr port, GDHandle device);
// Saves the current port and device; a full stack (128) is fatal.
void PushPort();
// Makes the entry saved last current again; an empty stack is fatal.
void PopPort();
SInt16 PortStackSize();
Byte GetOldPort(CGrafPtr* port, GDHandle* device);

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

// The port stack and the display hooks: where drawing goes, and how a
// finished frame reaches the screen.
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
// From the first call on, a window's port that goes is forgotten: taken off the
// port stack and its drawing state dropped.
void WatchPortsGone();
// Saves the current port and device; a full stack (128) is fatal.
void PushPort();
// Makes the entry saved last current again; an empty stack is fatal.
void PopPort();
SInt16 PortStackSize();
Byte GetOldPort(CGrafPtr* port, GDHandle* device);

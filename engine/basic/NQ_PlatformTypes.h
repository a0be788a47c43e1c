// The records of the platform layer as the engine names them: windows,
// ports, devices, menus, the classic event record, dates and processes.
#pragma once

#include "NQ_Types.h"
#include "NQP_Types.h"

typedef NQPPort GrafPort;
typedef NQPPort* CGrafPtr;
typedef CGrafPtr GrafPtr;
typedef CGrafPtr GWorldPtr;
typedef NQPDevice* GDHandle;
typedef NQPPixMap PixMap;
typedef PixMap* PixMapPtr;
typedef PixMapPtr* PixMapHandle;
typedef NQPMenu* MenuRef;
typedef MenuRef MenuHandle;
typedef struct OpaqueCFBundle* CFBundleRef;
typedef struct OpaqueCFURL* CFURLRef;

// The classic event record.
struct EventRecord
{
    UInt16 what;
    UInt32 message;
    UInt32 when;
    Point where;
    UInt16 modifiers;
};

enum {
    nullEvent = 0,
    mouseDown = 1,
    mouseUp = 2,
    keyDown = 3,
    keyUp = 4,
    autoKey = 5,
    updateEvt = 6,
    activateEvt = 8,
    osEvt = 15,
    kHighLevelEvent = 23,
    everyEvent = 0xFFFF,
};

// The mouse and key events (down, up, key down, key up, auto key): the mask a
// flush clears so that no click or key press from before carries into what follows.
constexpr UInt16 kMouseAndKeyEvents =
    (1 << mouseDown) | (1 << mouseUp) | (1 << keyDown) | (1 << keyUp) | (1 << autoKey);
static_assert(kMouseAndKeyEvents == 62);

enum {
    activeFlag = 0x0001,
    cmdKey = 0x0100,
    shiftKey = 0x0200,
    alphaLock = 0x0400,
    optionKey = 0x0800,
    controlKey = 0x1000,
};

enum {
    inDesk = 0,
    inMenuBar = 1,
    inSysWindow = 2,
    inContent = 3,
    inDrag = 4,
    inGrow = 5,
    inGoAway = 6,
    inZoomIn = 7,
    inZoomOut = 8,
};

struct DateTimeRec
{
    SInt16 year, month, day, hour, minute, second, dayOfWeek;
};

struct ProcessSerialNumber
{
    UInt32 highLongOfPSN;
    UInt32 lowLongOfPSN;
};

struct ProcessInfoRec
{
    UInt32 processInfoLength;
    StringPtr processName;
    ProcessSerialNumber processNumber;
    UInt32 processType;
    OSType processSignature;
    UInt32 processMode;
    Ptr processLocation;
    UInt32 processSize;
    UInt32 processFreeMem;
    ProcessSerialNumber processLauncher;
    UInt32 processLaunchDate;
    UInt32 processActiveTime;
    void* processAppSpec;
};

typedef OSType DescType;

// An Apple-event descriptor as the scripting calls hand one back.
struct AEDesc
{
    DescType descriptorType;
    void* dataHandle;
};

constexpr DescType typeNull = FourCC("null");
// A file or folder as a descriptor: dataHandle is a heap FSRef (new FSRef) holding its canonical path.
// 'fss ' is the older form of the same reference and carries the same data.
constexpr DescType typeFSRef = FourCC("fsrf");
constexpr DescType typeFSS = FourCC("fss ");

// Windows are the platform's; the engine's WindowRef names the same object.
inline NQPWindow* PlatformWindow(WindowRef w)
{
    return reinterpret_cast<NQPWindow*>(w);
}
inline WindowRef EngineWindow(NQPWindow* w)
{
    return reinterpret_cast<WindowRef>(w);
}
inline Rect ToRect(const NQPRect& r)
{
    return Rect{r.top, r.left, r.bottom, r.right};
}
inline NQPPoint ToNQPPoint(Point p)
{
    return NQPPoint{p.v, p.h};
}
inline Point ToPoint(NQPPoint p)
{
    return Point{p.v, p.h};
}

// Ticks: 1/60 s since the program started.
UInt32 TickCount();

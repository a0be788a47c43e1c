/*
 * Gathers small helpers that share little beyond a few globals: replaceable display hooks, a stack
 * of saved ports, version parsing and formatting, tick timing, and window and rectangle
 * arithmetic. The display calls go through function pointers, which a static object fills at
 * start-up wherever nothing has been installed yet. PushPort and PopPort work as a pair around
 * code that changes the current port. Version data runs from the bundle's property list through
 * ParseVersionText into a packed NumVersion and back to text in GetVersionString. StartTicks sets
 * the one start time that the other timing calls measure from.
 */
#include "NQ_ProgramUtils.h"

#include <sys/utsname.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>

#include "NQ_Dialogs.h"
#include "NQ_Engine.h"
#include "NQ_FileClass.h"
#include "NQ_Globals.h"
#include "NQ_PLISTs.h"
#include "NQ_Paths.h"
#include "NQ_StackClass.h"
#include "NQ_StringUtils.h"
#include "NQP_App.h"
#include "NQP_Cursor.h"
#include "NQP_Window.h"

UInt32 TickCount()
{
    return NQP_TickCount();
}

// ---- display hooks ---------------------------------------------------------------

FlushToScreenProcPtr FlushToScreenProc;
IsFullScreenProcPtr IsFullScreenProc;
FullScreenModeProcPtr FullScreenModeProc;
SetPortProcPtr SetPort_Proc;

// The hook pointers are zero before any constructor runs, so one set by an earlier static
// constructor elsewhere is kept and only the empty ones get a default.
ProgramUtils::ProgramUtils()
{
    // Within the class these names mean the static members, not the free functions below; a
    // pointer to the free function would make it call itself without end.
    if (!FlushToScreenProc) FlushToScreenProc = FlushToScreen;
    if (!IsFullScreenProc) IsFullScreenProc = IsFullScreen;
    if (!FullScreenModeProc) FullScreenModeProc = FullScreenMode;
    if (!SetPort_Proc) SetPort_Proc = SetPort_;
}

void ProgramUtils::FlushToScreen(WindowRef w)
{
    FlushWindow(w ? w : mainWIND, nullptr);
}
// The defaults describe a program that stays in a window: until a hook is replaced, FullScreenMode
// and SetPort_ have no effect.
Boolean ProgramUtils::IsFullScreen()
{
    return 0;
}
void ProgramUtils::FullScreenMode(Boolean) {}
void ProgramUtils::SetPort_(PixMap**, GDHandle) {}

static ProgramUtils programUtils;
static Stack<GWorldInfo> gWorldStack(128);

void FlushToScreen(WindowRef w)
{
    FlushToScreenProc(w ? w : mainWIND);
}
Byte IsFullScreen()
{
    return Byte(IsFullScreenProc() ? 1 : 0);
}
void FullScreenMode(Boolean on)
{
    FullScreenModeProc(on);
}
void SetPort_(PixMap** pixmap, GDHandle device)
{
    SetPort_Proc(pixmap, device);
}

// ---- ports -----------------------------------------------------------------------

void GetGWorld(CGrafPtr* port, GDHandle* device)
{
    NQP_GetGWorld(port, device);
}
void SetGWorld(CGrafPtr port, GDHandle device)
{
    NQP_SetGWorld(port, device);
}

void PushPort()
{
    GWorldInfo info{};
    GetGWorld(&info.port, &info.device);
    if (!gWorldStack.Push(info)) ErrorDialog("GWorld stack is full!", "", 0, 1);
}

void PopPort()
{
    GWorldInfo info{};
    if (!gWorldStack.Pop(&info)) {
        ErrorDialog("GWorld stack is empty!", "PopPort()", 0, 1);
        // ErrorDialog returns if a fatal error is already being handled, so this return keeps the
        // zeroed info from being made current.
        return;
    }
    SetGWorld(info.port, info.device);
}

SInt16 PortStackSize()
{
    return gWorldStack.Size();
}

// Reads the top entry without removing it. On an empty stack it returns 0 and leaves both outputs
// untouched; either output may be null.
Byte GetOldPort(CGrafPtr* port, GDHandle* device)
{
    GWorldInfo info{};
    if (!gWorldStack.Top(&info)) return 0;
    if (port) *port = info.port;
    if (device) *device = info.device;
    return 1;
}

// ---- versions and system -------------------------------------------------------

void ParseVersionText(const char* text, NumVersion* version)
{
    // The four slots are major, minor, bug and the number after the stage letter. For "2.1b3" the
    // dot stores 2, the b stores 1, jumps to slot 3 and picks stage 0x60, and the final endNumber
    // stores 3, giving major 2, minorAndBugRev 0x10 and nonRelRev 3.
    long parts[4] = {0, 0, 0, 0};
    int part = 0;
    std::string digits;
    UInt8 stage = 0x80;
    auto endNumber = [&] {
        if (part < 4) parts[part] = digits.empty() ? 0 : std::atol(digits.c_str());
        ++part;
        digits.clear();
    };
    for (const char* s = text ? text : ""; *s; ++s) {
        char c = *s;
        if (std::isdigit(static_cast<unsigned char>(c))) {
            digits += c;
        } else if (c == 'c') {
            continue;
        } else {
            endNumber();
            if (c != '.') {
                // A letter leads straight to the last slot however many numbers came before, so an
                // absent bug number stays 0.
                part = 3;
                switch (c) {
                case 'a':
                    stage = 0x40;
                    break;
                case 'b':
                    stage = 0x60;
                    break;
                case 'd':
                    stage = 0x20;
                    break;
                case 'f':
                    stage = 0x80;
                    break;
                default:
                    break;
                }
            }
        }
    }
    endNumber();
    if (!version) return;
    version->majorRev = UInt8(parts[0]);
    // Minor and bug share one byte, four bits each, so each holds 0 to 15: 1.0.2 packs as 0x02.
    version->minorAndBugRev = UInt8(((parts[1] & 0xF) << 4) | (parts[2] & 0xF));
    version->stage = stage;
    version->nonRelRev = UInt8(parts[3]);
}

// With stage 0x60 and nonRelRev 3, version 2.1 reads "2.1b3" in short form and "2.1 - Beta 3" in
// long form. A zero bug number is left out, and a zero nonRelRev ends the text before any stage is
// named.
void GetVersionString(NumVersion version, unsigned char* text, Boolean longForm)
{
    if (!text) return;
    // Each piece is added only when it keeps the text within 31 characters.
    ClearString(text);
    AddNumToString(version.majorRev, text);
    AddCString(".", text);
    AddNumToString(version.minorAndBugRev >> 4, text);
    if (version.minorAndBugRev & 0xF) {
        AddCString(".", text);
        AddNumToString(version.minorAndBugRev & 0xF, text);
    }
    if (!version.nonRelRev) return;
    if (longForm) {
        AddCString(" - ", text);
        switch (version.stage) {
        case 0x20:
            AddCString("Developer", text);
            break;
        case 0x40:
            AddCString("Alpha", text);
            break;
        case 0x60:
            AddCString("Beta", text);
            break;
        case 0x80:
            AddCString("Final Candidate", text);
            break;
        default:
            break;
        }
        AddCString(" ", text);
    } else {
        switch (version.stage) {
        case 0x20:
            AddCString("d", text);
            break;
        case 0x40:
            AddCString("a", text);
            break;
        case 0x60:
            AddCString("b", text);
            break;
        case 0x80:
            AddCString("fc", text);
            break;
        default:
            break;
        }
    }
    AddNumToString(version.nonRelRev, text);
}

void GetApplicationVersion(NumVersion* version, unsigned char* text, Boolean longForm)
{
    std::string path = GetBundlePath() + "/" + "Contents" + "/" + "Info.plist";
    if (!FileExists(path.c_str())) {
        ErrorDialog("Unable to determine the application version.", "FileExists()", 0, 1);
        return;
    }
    PlistTag tree;
    FILE* file = OpenFile(path.c_str(), "r");
    // A file that cannot be opened takes the same error path as one that fails to load.
    short err = file ? tree.LoadFile(file) : -1;
    if (file) CloseFile(&file);
    Str31 versionText;
    if (err != 0 || !tree.GetString("CFBundleVersion", versionText, 0)) {
        tree.DeleteChildren();
        ErrorDialog("Failed to locate \"CFBundleVersion\" tag.  PLIST file could be in binary form.",
                    "GetApplicationVersion()", 0, 1);
        return;
    }
    Str255 build;
    // The build number is optional, unlike the version: without it the build text is simply empty.
    if (!tree.GetString255("Build number", build, 0)) build[0] = 0;
    tree.DeleteChildren();
    char cText[32];
    PToCStr(versionText, cText);
    NumVersion v{};
    ParseVersionText(cText, &v);
    if (version) *version = v;
    GetVersionString(v, text, longForm);
    if (text && longForm) {
        AddCString(", build ", text);
        AddString(build, text);
    }
}

static Byte osxMode = 0, osxModeInited = 0;

Byte OSXMode()
{
    // The system here is always the modern one the program was written for.
    if (!osxModeInited) {
        osxMode = 1;
        osxModeInited = 1;
    }
    return osxMode;
}

// Stores the local time in mainDATE. The tm fields count years from 1900 and months and weekdays
// from 0, hence the offsets; Sunday becomes day 1.
void CheckMainDate()
{
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    mainDATE =
        DateTimeRec{SInt16(t.tm_year + 1900), SInt16(t.tm_mon + 1), SInt16(t.tm_mday),    SInt16(t.tm_hour),
                    SInt16(t.tm_min),         SInt16(t.tm_sec),     SInt16(t.tm_wday + 1)};
}

NumVersion SystemVersion()
{
    // The kernel's version stands for the system's.
    NumVersion v{0, 0, 0, 0};
    struct utsname u;
    if (uname(&u) != 0) return v;
    // Parsing stops at the first part that does not match, so "6.8.0-45" gives 6, 8 and 0, and
    // missing numbers stay 0.
    int major = 0, minor = 0, patch = 0;
    std::sscanf(u.release, "%d.%d.%d", &major, &minor, &patch);
    v.majorRev = UInt8(major);
    // Clamping at 15 keeps a large minor or patch within its four bits: 5.15.120 is stored as 5
    // and 0xFF.
    v.minorAndBugRev = UInt8((std::min(minor, 15) << 4) | std::min(patch, 15));
    v.stage = 0x80;
    return v;
}

// Only major, minor and bug take part; stage and nonRelRev are ignored, so 2.1b3 and 2.1 compare
// as equal.
SInt16 CompareVersion(const NumVersion* a, const NumVersion* b)
{
    auto key = [](const NumVersion* v) { return (v->majorRev << 8) | v->minorAndBugRev; };
    if (key(a) > key(b)) return 1;
    if (key(a) < key(b)) return -1;
    return 0;
}

// The most significant part sits on top, so plain unsigned comparison orders by major, minor,
// patch, stage and then nonRel. Version 1.0.2 with stage 0x80 and nonRel 0 gives 0x01028000.
UInt32 VersionValue(UInt8 major, UInt8 minor, UInt8 patch, UInt8 stage, UInt8 nonRel)
{
    return (UInt32(major) << 24) | (UInt32(((minor & 0xF) << 4) | (patch & 0xF)) << 16) |
           (UInt32(stage) << 8) | nonRel;
}

// Each number is a single digit, which is why only lengths 1, 3 and 5 pass. "1.0.2" gives major 1
// and minorAndBugRev 0x02, while "10.2" has length 4 and is a fatal error, as is a null text.
NumVersion VersionOfString(const unsigned char* text)
{
    NumVersion v{0, 0, 0x80, 0};
    int n = text ? text[0] : 0;
    bool ok = (n == 1 || n == 3 || n == 5);
    for (int i = 1; ok && i <= n; ++i)
        ok = (i % 2) ? std::isdigit(text[i]) : text[i] == '.';
    if (!ok) {
        ErrorDialog("Version string must be in the format \"X\" or \"X.X\" or \"X.X.X\"", "", 0, 1);
        return v;
    }
    v.majorRev = UInt8(text[1] - '0');
    UInt8 minor = n >= 3 ? UInt8(text[3] - '0') : 0, patch = n >= 5 ? UInt8(text[5] - '0') : 0;
    v.minorAndBugRev = UInt8((minor << 4) | patch);
    return v;
}

// ---- windows, cursor, memory, geometry -------------------------------------------

UInt16 CountWindows()
{
    UInt16 n = 0;
    for (NQPWindow* w = NQP_FrontWindow(); w; w = NQP_NextWindow(w))
        ++n;
    return n;
}

void SetApplCursor()
{
    NQP_SetCursor(nullptr);
}

void SystemIdle()
{
    if (OSXMode()) NQP_SystemIdle();
}

// Takes the address of the pointer so that it can be cleared after the free; a second call then
// does nothing. The block must come from malloc or its relatives.
void DisposePtr_Safe(Ptr* p)
{
    if (!p) {
        ErrorDialog("Tried to pass nil to DisposePtr_Safe()!", "", 0, 1);
        return;
    }
    if (*p) {
        std::free(*p);
        *p = nullptr;
    }
}

// Right and bottom are exclusive, so with a rectangle from 0 to 100 a coordinate of 120 becomes
// 99. Returns 1 if the point had to move.
Boolean ContainPoint(Point* pt, const Rect* r)
{
    Boolean moved = 0;
    if (pt->h < r->left) pt->h = r->left, moved = 1;
    if (pt->h > r->right - 1) pt->h = SInt16(r->right - 1), moved = 1;
    if (pt->v < r->top) pt->v = r->top, moved = 1;
    if (pt->v > r->bottom - 1) pt->v = SInt16(r->bottom - 1), moved = 1;
    return moved;
}

// Slides the rectangle without changing its width. One wider than the bounds ends up aligned to
// their right edge, because that side is tested last.
Boolean ContainRectH(Rect* r, const Rect* bounds)
{
    Boolean moved = 0;
    if (r->left < bounds->left) OffsetRect(r, SInt16(bounds->left - r->left), 0), moved = 1;
    if (r->right > bounds->right) OffsetRect(r, SInt16(bounds->right - r->right), 0), moved = 1;
    return moved;
}

Boolean ContainRectV(Rect* r, const Rect* bounds)
{
    Boolean moved = 0;
    if (r->top < bounds->top) OffsetRect(r, 0, SInt16(bounds->top - r->top)), moved = 1;
    if (r->bottom > bounds->bottom) OffsetRect(r, 0, SInt16(bounds->bottom - r->bottom)), moved = 1;
    return moved;
}

Boolean ContainRect(Rect* r, const Rect* bounds)
{
    // Both calls are made before the results are combined, so a horizontal move does not skip the
    // vertical one.
    Boolean h = ContainRectH(r, bounds);
    Boolean v = ContainRectV(r, bounds);
    return Boolean(h || v);
}

Boolean ForceRect(Rect* r, const Rect* o, Boolean step)
{
    auto overlaps = [&] {
        return r->left < o->right && o->left < r->right && r->top < o->bottom && o->top < r->bottom;
    };
    if (!overlaps()) return 0;
    // Push out along the axis of least overlap, toward the nearer side.
    int toLeft = r->right - o->left, toRight = o->right - r->left;
    // Each distance is what it takes to just clear that side. If r spans 10 to 30 and o spans 25
    // to 50 horizontally, toLeft is 5 and toRight 40; with a vertical overlap of 20, r moves 5 to
    // the left and then only touches o.
    int toTop = r->bottom - o->top, toBottom = o->bottom - r->top;
    int h = std::min(toLeft, toRight), v = std::min(toTop, toBottom);
    int dh = 0, dv = 0;
    if (h <= v)
        dh = toLeft < toRight ? -toLeft : toRight;
    else
        dv = toTop < toBottom ? -toTop : toBottom;
    if (!step) {
        OffsetRect(r, SInt16(dh), SInt16(dv));
    } else {
        int sh = dh > 0 ? 1 : dh < 0 ? -1 : 0, sv = dv > 0 ? 1 : dv < 0 ? -1 : 0;
        // Overlap makes all four distances positive, so one of sh and sv is nonzero and each pass
        // brings r one unit nearer to clear.
        while (overlaps())
            OffsetRect(r, SInt16(sh), SInt16(sv));
    }
    return 1;
}

void LoopNumber(long* value, long add, long low, long high)
{
    *value += add;
    if (*value > high) *value = *value - high - 1;
    if (*value < low) *value += high + 1;
}

// 2 to the power n - 1, and back.
long DoubleNum(short n)
{
    // An n of 1 gives 1 and 4 gives 8; anything outside 1 to 31 gives 0.
    return n <= 0 || n > 31 ? 0 : 1L << (n - 1);
}

short UnDoubleNum(long x)
{
    if (x <= 0) return 0;
    short n = 1;
    // Counts the position of the highest set bit, so a value between powers rounds down: 8 and 10
    // both give 4.
    while (x > 1)
        x >>= 1, ++n;
    return n;
}

// Tells whether a lies nearer to b than to c, for b no greater than c. A tie goes to b: between 10
// and 20, 15 gives 1 and 16 gives 0.
Boolean LowNumCloser(short a, short b, short c)
{
    return Boolean(a <= b + (c - b) / 2);
}

void GetMonitorMode(GDHandle device, short* depth, Boolean* color)
{
    GDHandle d = device ? device : (mainDEVICE ? mainDEVICE : NQP_MainDevice());
    if (depth) *depth = d->pixelSize;
    if (color) *color = 1;
}

void SetMonitorMode(GDHandle, short, Boolean)
{
    // The desktop owns the display's depth.
}

void* GetWindowBufferBaseAddr(WindowRef window)
{
    NQPPort* port = NQP_GetWindowPort(PlatformWindow(window));
    return port ? port->pixMap.baseAddr : nullptr;
}

// One start time is shared by all callers, so a new StartTicks call resets any measurement in
// progress.
static UInt32 theTicks;

void StartTicks()
{
    theTicks = TickCount();
}

// Waits until n ticks after StartTicks, not after this call, so time already spent counts and the
// wait may be over at once.
void WaitTicks(short n)
{
    while (TickCount() < theTicks + UInt32(n))
        NQP_WaitNextTick();
}

// Returns 1 while fewer than n ticks have passed since StartTicks, without waiting.
Boolean UpdateTicks(short n)
{
    return Boolean(TickCount() - theTicks < UInt32(n));
}

UInt32 DelayTicks()
{
    return TickCount() - theTicks;
}

void LockWindow(WindowRef) {}
void UnlockWindow(WindowRef) {}

void SetMainWindow(short width, short height)
{
    if (!mainWIND) {
        ErrorDialog("Program Error:  InitWindow() must be called once before SetMainWindow().", "", 0, 1);
        return;
    }
    NQPWindow* w = PlatformWindow(mainWIND);
    NQP_SizeWindow(w, width, height);
    NQPRect screen = NQP_MainDevice()->bounds;
    // Half the leftover space goes on each side: a width of 640 on a screen from 0 to 1024 gives
    // 192. The same corner is kept in offsH, offsV and windowCORN, which must agree with where the
    // window is moved.
    offsH = SInt16(screen.left + ((screen.right - screen.left) - width) / 2);
    offsV = SInt16(screen.top + ((screen.bottom - screen.top) - height) / 2);
    windowCORN = Point{offsV, offsH};
    NQP_MoveWindow(w, offsH, offsV);
}

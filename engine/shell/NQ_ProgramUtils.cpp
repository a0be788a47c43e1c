/*
 * Gathers general helpers for the engine: version numbers, rectangles kept inside or apart, tick
 * timers, a search of the running programs, pixel copies, whole-degree geometry and files found by
 * relative name. Version text is parsed into the packed NumVersion form, which the formatting and
 * comparing code works on. The two timers keep separate start marks; the second counts from
 * mainTIME, which CheckMainDate resets, so an interval should not span that call. Pixel copies
 * check depths, then clip both rectangles together, and only then touch memory. Angles start at
 * the right and grow toward larger v.
 */
#include "NQ_ProgramUtils.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "NQ_Dialogs.h"
#include "NQ_Engine.h"
#include "NQ_FileClass.h"
#include "NQ_Files.h"
#include "NQ_Globals.h"
#include "NQ_OSXFrameworks.h"
#include "NQ_PixMaps.h"
#include "NQ_PLISTs.h"
#include "NQ_Paths.h"
#include "NQ_StringUtils.h"
#include "NQP_App.h"
#include "NQP_Cursor.h"
#include "NQP_Dialog.h"
#include "NQP_Window.h"

// ---- versions and system -------------------------------------------------------

void ParseVersionText(const char* text, NumVersion* version)
{
    // The slots are major, minor, bug fix and the number after the stage letter. "1.2.3b4" fills
    // them with 1, 2, 3 and 4 at stage 0x60; "1.2b4" jumps over the third, which stays 0.
    long parts[4] = {0, 0, 0, 0};
    int part = 0;
    std::string digits;
    // Text without a stage letter gets the same stage as 'f'.
    UInt8 stage = 0x80;
    auto endNumber = [&] {
        // Numbers past the fourth slot are dropped while part goes on counting, so long text
        // cannot write outside the array.
        if (part < 4) parts[part] = digits.empty() ? 0 : std::atol(digits.c_str());
        ++part;
        digits.clear();
    };
    for (const char* s = text ? text : ""; *s; ++s) {
        char c = *s;
        if (std::isdigit(static_cast<unsigned char>(c))) {
            digits += c;
        } else if (c == 'c') {
            // Skipped without ending a number, so "fc" acts as 'f' alone: in "1.0fc2" the 2 still
            // lands in the last slot.
            continue;
        } else {
            endNumber();
            if (c != '.') {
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
    // No character follows the last number to end it, so it is stored here.
    endNumber();
    if (!version) return;
    version->majorRev = UInt8(parts[0]);
    // Minor and bug fix share one byte and keep four bits each: 1.2.3 gives 0x23, and a minor of
    // 16 would become 0.
    version->minorAndBugRev = UInt8(((parts[1] & 0xF) << 4) | (parts[2] & 0xF));
    version->stage = stage;
    version->nonRelRev = UInt8(parts[3]);
}

// The bug fix appears only when it is not 0, and the stage only when its number is not 0. Version
// 1.2.0 at stage 0x60 with number 3 reads "1.2b3", or "1.2 - Beta 3" in the long form.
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

// The text is rebuilt from the parsed numbers, not copied from the property list. When the file or
// its version key cannot be read, both outputs keep their old contents.
void GetApplicationVersion(NumVersion* version, unsigned char* text, Boolean longForm)
{
    std::string path = GetBundlePath() + "/" + "Contents" + "/" + "Info.plist";
    if (!FileExists(path.c_str())) {
        ErrorDialog("Unable to determine the application version.", "FileExists()", 0, 1);
        return;
    }
    PlistTag tree;
    FILE* file = OpenFile(path.c_str(), "r");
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
    // A missing build number is no error; it becomes an empty string.
    if (!tree.GetString255("Build number", build, 0)) build[0] = 0;
    tree.DeleteChildren();
    // A Str31 holds at most 31 characters, which leaves one byte for the closing zero.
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

void CheckMainDate()
{
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    // The C library counts years from 1900, months from 0 and weekdays from 0 for Sunday; the
    // record wants the full year, 1 for January and 1 for Sunday.
    mainDATE =
        DateTimeRec{SInt16(t.tm_year + 1900), SInt16(t.tm_mon + 1), SInt16(t.tm_mday),    SInt16(t.tm_hour),
                    SInt16(t.tm_min),         SInt16(t.tm_sec),     SInt16(t.tm_wday + 1)};
    // This is the zero point of TimeCounter.
    mainTIME = TickCount();
}

NumVersion SystemVersion()
{
    // The kernel's version stands for the system's.
    NumVersion v{0, 0, 0, 0};
    struct utsname u;
    if (uname(&u) != 0) return v;
    int major = 0, minor = 0, patch = 0;
    // Numbers the release text lacks keep their 0, and anything after the third is ignored.
    std::sscanf(u.release, "%d.%d.%d", &major, &minor, &patch);
    v.majorRev = UInt8(major);
    // Each half byte holds at most 15, so larger numbers are capped instead of spilling into their
    // neighbour: release 5.15.120 gives 0xFF here.
    v.minorAndBugRev = UInt8((std::min(minor, 15) << 4) | std::min(patch, 15));
    v.stage = 0x80;
    return v;
}

// Stage and its number are not weighed, so 1.2b3 equals 1.2. Gives 1 when a is the higher, -1 when
// it is the lower.
SInt16 CompareVersion(const NumVersion* a, const NumVersion* b)
{
    auto key = [](const NumVersion* v) { return (v->majorRev << 8) | v->minorAndBugRev; };
    if (key(a) > key(b)) return 1;
    if (key(a) < key(b)) return -1;
    return 0;
}

// The major number sits in the highest byte, so plain comparison orders the values, stages
// included: 10, 4, 2, 0x80, 0 gives 0x0A428000.
UInt32 VersionValue(UInt8 major, UInt8 minor, UInt8 patch, UInt8 stage, UInt8 nonRel)
{
    return (UInt32(major) << 24) | (UInt32(((minor & 0xF) << 4) | (patch & 0xF)) << 16) |
           (UInt32(stage) << 8) | nonRel;
}

// Each part is a single digit, so digits stand at odd places and dots at even ones. "1.2.3" gives
// major 1 and 0x23; "10.4" has four characters and is refused. Refused text gives version 0 at
// stage 0x80.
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

// Clears the caller's pointer after freeing, so a second call on the same variable does nothing.
// The block must come from malloc or its kin, since std::free releases it.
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

// The right and bottom edges lie outside a rectangle, so the furthest point allowed is one less:
// between 0 and 10, an h of 12 becomes 9.
Boolean ContainPoint(Point* pt, const Rect* r)
{
    Boolean moved = 0;
    if (pt->h < r->left) pt->h = r->left, moved = 1;
    if (pt->h > r->right - 1) pt->h = SInt16(r->right - 1), moved = 1;
    if (pt->v < r->top) pt->v = r->top, moved = 1;
    if (pt->v > r->bottom - 1) pt->v = SInt16(r->bottom - 1), moved = 1;
    return moved;
}

// The right edge is tested last and wins when r is wider than bounds: 0 to 120 within 10 to 100
// moves to 10 to 130, then to -20 to 100.
Boolean ContainRectH(Rect* r, const Rect* bounds)
{
    Boolean moved = 0;
    if (r->left < bounds->left) OffsetRect(r, SInt16(bounds->left - r->left), 0), moved = 1;
    if (r->right > bounds->right) OffsetRect(r, SInt16(bounds->right - r->right), 0), moved = 1;
    return moved;
}

// For a rectangle taller than bounds the bottom edge wins in the same way.
Boolean ContainRectV(Rect* r, const Rect* bounds)
{
    Boolean moved = 0;
    if (r->top < bounds->top) OffsetRect(r, 0, SInt16(bounds->top - r->top)), moved = 1;
    if (r->bottom > bounds->bottom) OffsetRect(r, 0, SInt16(bounds->bottom - r->bottom)), moved = 1;
    return moved;
}

Boolean ContainRect(Rect* r, const Rect* bounds)
{
    // Both calls must run; joining them directly with || would skip the vertical move after a
    // horizontal one.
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
    int toTop = r->bottom - o->top, toBottom = o->bottom - r->top;
    // Each distance is the slide after which the edges just touch. With r at 0 to 10 and o at 8 to
    // 30 across, left takes 2 and right takes 30, so h is 2. On equal distances the push goes
    // sideways, to the right or down.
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
        // While the two overlap the chosen push is at least 1, so one step is not 0 and the loop
        // ends, at the place the single jump would reach.
        while (overlaps())
            OffsetRect(r, SInt16(sh), SInt16(sv));
    }
    return 1;
}

// Wraps once, by high + 1, which suits a range that begins at 0. With low 0 and high 9, 8 plus 3
// becomes 1, and 1 minus 3 becomes 8.
void LoopNumber(long* value, long add, long low, long high)
{
    *value += add;
    if (*value > high) *value = *value - high - 1;
    if (*value < low) *value += high + 1;
}

// 2 to the power n - 1, and back.
long DoubleNum(short n)
{
    // 1 gives 1 and 5 gives 16; an n outside 1 to 31 gives 0.
    return n <= 0 || n > 31 ? 0 : 1L << (n - 1);
}

short UnDoubleNum(long x)
{
    if (x <= 0) return 0;
    // Counts the bits up to the highest one set, so a value between two powers rounds down: 16 and
    // 20 both give 5.
    short n = 1;
    while (x > 1)
        x >>= 1, ++n;
    return n;
}

// Tells whether a lies nearer to b than to c, with b no greater than c. The midpoint counts as
// nearer to b: between 10 and 20, 15 answers true and 16 false.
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

// One mark serves all the tick functions below, so a new StartTicks ends the measure of the one
// before.
static UInt32 theTicks;

void StartTicks()
{
    theTicks = TickCount();
}

void WaitTicks(short n)
{
    // The wait ends n ticks after StartTicks, not after this call, so work done in between counts
    // toward it.
    while (TickCount() < theTicks + UInt32(n))
        NQP_WaitNextTick();
}

Boolean UpdateTicks(short n)
{
    // True while fewer than n ticks have passed. The unsigned difference stays right when the tick
    // counter wraps past zero.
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
    // The screen's own origin is added because its bounds need not start at 0. On a screen from 0
    // to 1920, a width of 640 gives 640; a window wider than the screen gets a negative offset.
    // offsH, offsV and windowCORN must agree with where the window is moved.
    offsH = SInt16(screen.left + ((screen.right - screen.left) - width) / 2);
    offsV = SInt16(screen.top + ((screen.bottom - screen.top) - height) / 2);
    windowCORN = Point{offsV, offsH};
    NQP_MoveWindow(w, offsH, offsV);
}

// ---- the time counter ------------------------------------------------------------

static UInt32 theTime;

static UInt32 TimeCounter()
{
    return TickCount() - mainTIME;
}

void StartTime()
{
    theTime = TimeCounter();
}

void WaitTime(long n)
{
    for (;;) {
        // The system gets its turn at least once, even when the time is already up.
        SystemIdle();
        const UInt32 passed = TimeCounter() - theTime;
        // n is tested before the cast, since a negative one would turn into a huge unsigned wait.
        if (n <= 0 || passed >= UInt32(n)) return;
        // A tick at most, so the system keeps being given its time.
        std::this_thread::sleep_for(std::chrono::microseconds(1000000 / 60));
    }
}

UInt32 DelayTime()
{
    return TimeCounter() - theTime;
}

// ---- processes ---------------------------------------------------------------------

namespace {

// The innermost "*.app" folder holding the path, or empty.
std::string AppFolderOf(const std::string& path)
{
    // Cuts one name at a time off the end, so "/opt/Game.app/Contents/MacOS/Game" gives
    // "/opt/Game.app". The last name, the program file itself, is cut before the first test.
    std::string folder = path;
    for (;;) {
        const size_t slash = folder.rfind('/');
        if (slash == std::string::npos || slash == 0) return std::string();
        folder.erase(slash);
        if (folder.size() > 4 && folder.compare(folder.size() - 4, 4, ".app") == 0) return folder;
    }
}

// Calls `found` with each process of this user that runs from a "*.app"
// folder, lowest id first, until it answers true; gives that process's id or 0.
template <typename F> SInt32 WalkApps(F found)
{
    DIR* proc = opendir("/proc");
    if (!proc) return 0;
    std::vector<SInt32> ids;
    while (struct dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const long id = std::strtol(entry->d_name, &end, 10);
        // Only names that are wholly a number above 0 are processes; /proc holds other entries
        // too, such as "meminfo".
        if (end && *end == 0 && id > 0) ids.push_back(SInt32(id));
    }
    closedir(proc);
    // Directory order is not fixed, so sorting is what makes the lowest id come first.
    std::sort(ids.begin(), ids.end());
    const uid_t me = getuid();
    for (SInt32 id : ids) {
        const std::string base = "/proc/" + std::to_string(id);
        struct stat st;
        // A process may end during the walk, so a failed stat or readlink just passes on to the
        // next one.
        if (stat(base.c_str(), &st) != 0 || st.st_uid != me) continue;
        char exe[kFSRefPathSize];
        // readlink writes no closing zero, so one byte is held back for it.
        const ssize_t n = readlink((base + "/exe").c_str(), exe, sizeof exe - 1);
        if (n <= 0) continue;
        exe[n] = 0;
        const std::string app = AppFolderOf(exe);
        if (!app.empty() && found(id, app)) return id;
    }
    return 0;
}

bool AppMatches(const std::string& app, OSType type, OSType creator, FSRef* out)
{
    const FSRef ref = FSRefOfPath(app.c_str());
    OSType appType = 0, appCreator = 0;
    if (LSGetApplicationTypeCreator(&ref, &appType, &appCreator) != noErr) return false;
    // Either code is enough, and a code of 0 is not compared, so two zeros match nothing. `out` is
    // written only on a match.
    if (!((type != 0 && appType == type) || (creator != 0 && appCreator == creator))) return false;
    if (out) *out = ref;
    return true;
}

} // namespace

OSErr FindRunningAppBySignature(OSType type, OSType creator, ProcessSerialNumber* psn, FSRef* app)
{
    const SInt32 id =
        WalkApps([&](SInt32, const std::string& folder) { return AppMatches(folder, type, creator, app); });
    // psn is left alone when no program matches; otherwise its second field carries the process
    // id. The calling program can itself be the match.
    if (id == 0) return -600;
    if (psn) *psn = ProcessSerialNumber{0, UInt32(id)};
    return noErr;
}

SInt32 FindOtherRunningApp(OSType type, OSType creator, FSRef* app)
{
    const SInt32 self = SInt32(getpid());
    return WalkApps([&](SInt32 id, const std::string& folder) {
        // The own id is ruled out first, so `app` is never filled with this process's match.
        return id != self && AppMatches(folder, type, creator, app);
    });
}

// ---- pixel helpers ---------------------------------------------------------------

void ResetGWorldClut(CGrafPtr world)
{
    // A window's map takes the desktop's colours; only off-screen worlds have a table.
    if (!world || world->window || !mainCLUT) return;
    PixMapHandle pm = GetPortPixMap(world);
    // Deeper maps hold colours in their pixels, not indexes, and need no table.
    if (pm && GetPixDepth(pm) <= 8) SetPixMapColorTable(pm, mainCLUT);
}

namespace {

// Limits a pair of equal-sized rectangles to both maps' bounds, keeping them
// in step. False when nothing is left.
bool ClipPair(Rect* s, Rect* d, const Rect& sBounds, const Rect& dBounds)
{
    // Each cut is the larger overhang of the two and is taken from both rectangles. If d starts 3
    // to the left of its bounds and s fits, both lose 3 columns on the left, so source and
    // destination pixels still pair up.
    const SInt32 cutLeft = std::max({0, sBounds.left - s->left, dBounds.left - d->left});
    const SInt32 cutTop = std::max({0, sBounds.top - s->top, dBounds.top - d->top});
    const SInt32 cutRight = std::max({0, s->right - sBounds.right, d->right - dBounds.right});
    const SInt32 cutBottom = std::max({0, s->bottom - sBounds.bottom, d->bottom - dBounds.bottom});
    for (Rect* r : {s, d}) {
        r->left = SInt16(r->left + cutLeft);
        r->top = SInt16(r->top + cutTop);
        r->right = SInt16(r->right - cutRight);
        r->bottom = SInt16(r->bottom - cutBottom);
    }
    // Both have the same size, so testing s answers for d as well.
    return s->right > s->left && s->bottom > s->top;
}

// Gives the first byte of row v, counted in the map's own coordinates; callers add the horizontal
// offset. The row must lie within the bounds, which callers ensure by clipping first.
UInt8* PixelRow(PixMapHandle pm, SInt32 v)
{
    const Rect b = GetPixBounds(pm);
    return reinterpret_cast<UInt8*>(GetPixBaseAddr(pm)) + SInt32(v - b.top) * GetPixRowBytes(pm);
}

void DepthFatal(SInt16 depth, const char* where)
{
    ErrorDialog(PStr(Str("Bit Depth unsupported: %d", int(depth))), PStr(where), 0, 1);
}

} // namespace

// Turns an 8-bit map into a one-bit one: every index other than 0 sets its bit. With merge, index
// 0 leaves the destination bit as it was; without it, the bit is cleared.
void CopyBlack(PixMapHandle src, PixMapHandle dst, const Rect* srcRect, const Rect* dstRect, Boolean merge)
{
    if (!src || !dst || !srcRect || !dstRect) return;
    if (GetPixDepth(dst) != 1) {
        ErrorDialog("Destination must be a one bit PixMap (BitMap).", "CopyBlack()", 0, 1);
        return;
    }
    if (srcRect->right - srcRect->left != dstRect->right - dstRect->left ||
        srcRect->bottom - srcRect->top != dstRect->bottom - dstRect->top) {
        ErrorDialog("Source & destination rects are not equal size.", "CopyBlack()", 0, 1);
        return;
    }
    if (GetPixDepth(src) != 8) {
        DepthFatal(GetPixDepth(src), "CopyBlack()");
        return;
    }
    Rect s = *srcRect, d = *dstRect;
    if (!ClipPair(&s, &d, GetPixBounds(src), GetPixBounds(dst))) return;
    const SInt16 dLeft = GetPixBounds(dst).left;
    for (SInt32 y = 0; y < s.bottom - s.top; y++) {
        const UInt8* in = PixelRow(src, s.top + y) + (s.left - GetPixBounds(src).left);
        UInt8* out = PixelRow(dst, d.top + y);
        for (SInt32 x = 0; x < s.right - s.left; x++) {
            // Bits count from the map's left edge, the highest bit of a byte being leftmost: bit
            // 10 is in byte 1 with mask 0x20.
            const SInt32 bit = d.left - dLeft + x;
            const UInt8 mask = UInt8(0x80 >> (bit & 7));
            if (in[x])
                out[bit >> 3] |= mask;
            else if (!merge)
                out[bit >> 3] &= UInt8(~mask);
        }
    }
}

void CopyRect(PixMapHandle src, PixMapHandle dst, const Rect* srcRect, const Rect* dstRect, const Rect* clip)
{
    if (!src || !dst || !srcRect || !dstRect) return;
    if (GetPixDepth(src) != 8 || GetPixDepth(dst) != 8) {
        DepthFatal(GetPixDepth(src) != 8 ? GetPixDepth(src) : GetPixDepth(dst), "CopyRect()");
        return;
    }
    // The copy is as large as the smaller of the two rectangles.
    Rect s = *srcRect, d = *dstRect;
    const SInt16 w = SInt16(std::min(s.right - s.left, d.right - d.left));
    const SInt16 h = SInt16(std::min(s.bottom - s.top, d.bottom - d.top));
    s.right = SInt16(s.left + w);
    s.bottom = SInt16(s.top + h);
    d.right = SInt16(d.left + w);
    d.bottom = SInt16(d.top + h);
    Rect limit = GetPixBounds(dst);
    // SectRect fails when the clip misses the map, and then there is nothing to copy.
    if (clip && !SectRect(&limit, clip, &limit)) return;
    if (!ClipPair(&s, &d, GetPixBounds(src), limit)) return;

    SInt32 first = 0, step = 1;
    if (APPL.interlace && lineSKIPPING) {
        // Copies every second row, those whose parity in the destination equals lineINTERLACE.
        // With d.top 5 and lineINTERLACE 0, first is 1 and rows 6, 8 and so on are copied. Using d
        // after clipping keeps the choice tied to the map, not to the rectangle.
        step = 2;
        if ((d.top & 1) != lineINTERLACE) first = 1;
    }
    const SInt16 sLeft = GetPixBounds(src).left, dLeft = GetPixBounds(dst).left;
    for (SInt32 y = first; y < d.bottom - d.top; y += step)
        std::memmove(PixelRow(dst, d.top + y) + (d.left - dLeft), PixelRow(src, s.top + y) + (s.left - sLeft),
                     size_t(d.right - d.left));
}

void FlipPixels(PixMapHandle pixMap, const Rect* rect)
{
    if (!pixMap || !rect) return;
    if (GetPixDepth(pixMap) != 16) {
        DepthFatal(GetPixDepth(pixMap), "FlipPixels()");
        return;
    }
    Rect r = *rect;
    const Rect bounds = GetPixBounds(pixMap);
    // The mirror axis is the middle of what remains after this cut, not of the rectangle given.
    if (!SectRect(&r, &bounds, &r)) return;
    for (SInt32 v = r.top; v < r.bottom; v++) {
        UInt16* row = reinterpret_cast<UInt16*>(PixelRow(pixMap, v)) + (r.left - bounds.left);
        std::reverse(row, row + (r.right - r.left));
    }
}

// ---- fixed-point geometry ----------------------------------------------------------

namespace {

// Sine of each whole degree in 16.16.
const SInt32* SineTable()
{
    // Filled on the first call and kept; 65536 stands for 1, so 30 degrees holds 32768.
    static SInt32 table[360];
    static bool made = false;
    if (!made) {
        for (int d = 0; d < 360; d++)
            table[d] = SInt32(std::lround(std::sin(d * M_PI / 180.0) * 65536.0));
        made = true;
    }
    return table;
}

SInt32 FixedSin(SInt32 degrees)
{
    degrees %= 360;
    // The remainder of a negative number is negative in C++, so -90 must be lifted to 270 to be a
    // valid index.
    if (degrees < 0) degrees += 360;
    return SineTable()[degrees];
}

SInt32 FixedCos(SInt32 degrees)
{
    return FixedSin(degrees + 90);
}

// The integer square root, rounded to the nearest whole number.
SInt64 RoundedSqrt(UInt64 n)
{
    // Finds the root one binary digit at a time, from the largest power of four not above n. For 0
    // the bit runs out and the root is 0. For 7 the root is 2 with remainder 3, which exceeds 2,
    // so the result is 3; for 6 the remainder is 2 and it stays 2.
    UInt64 r = 0, bit = UInt64(1) << 62;
    while (bit > n)
        bit >>= 2;
    while (bit) {
        if (n >= r + bit) {
            n -= r + bit;
            r = (r >> 1) + bit;
        } else {
            r >>= 1;
        }
        bit >>= 2;
    }
    // n now holds the remainder: the root rounds up when it exceeds r.
    return SInt64(n > r ? r + 1 : r);
}

// Rounds a 16.16 product to the nearest whole number, halves away from zero.
SInt32 RoundFixed(SInt64 x)
{
    // A right shift of a negative number rounds downward, so the sign is taken off first: -1.5
    // gives -2, as 1.5 gives 2.
    return SInt32(x >= 0 ? (x + 0x8000) >> 16 : -((-x + 0x8000) >> 16));
}

} // namespace

SInt32 DistFromCoords(SInt32 h1, SInt32 v1, SInt32 h2, SInt32 v2)
{
    // Widened before subtracting, so that far coordinates do not overflow 32 bits.
    const SInt64 dh = SInt64(h2) - h1, dv = SInt64(v2) - v1;
    return SInt32(RoundedSqrt(UInt64(dh * dh + dv * dv)));
}

SInt32 DistFromPoints(Point a, Point b)
{
    return DistFromCoords(a.h, a.v, b.h, b.v);
}

SInt16 AngleFromCoords(SInt32 h1, SInt32 v1, SInt32 h2, SInt32 v2)
{
    const SInt64 dh = SInt64(h2) - h1, dv = SInt64(v2) - v1;
    // Points on one axis are answered exactly, and two equal points give 0. The search below
    // relies on both differences being other than 0.
    if (dh == 0) return dv < 0 ? 270 : dv > 0 ? 90 : 0;
    if (dv == 0) return dh > 0 ? 0 : 180;
    const SInt64 ah = dh < 0 ? -dh : dh, av = dv < 0 ? -dv : dv;
    // In the first quadrant, av·cos(a) − ah·sin(a) falls from positive to
    // negative as a goes from 0 to 90; the angle is the degree nearest its zero.
    auto f = [&](SInt32 a) { return av * FixedCos(a) - ah * FixedSin(a); };
    SInt32 lo = 0, hi = 90;
    // Halves the range while f(lo) stays positive and f(hi) does not, until they are neighbouring
    // degrees.
    while (hi - lo > 1) {
        const SInt32 mid = (lo + hi) / 2;
        if (f(mid) > 0)
            lo = mid;
        else
            hi = mid;
    }
    const SInt64 flo = f(lo), fhi = -f(hi);
    // Nearest in angle: compare the two sides by their distance, weighted by
    // the slope, which is the same at both ends to first order.
    const SInt32 a = flo <= fhi ? lo : hi;
    // Mirrors the first-quadrant angle into the real one: a difference of -1 across and 1 down has
    // a = 45 and gives 135.
    SInt32 angle;
    if (dh > 0)
        angle = dv > 0 ? a : 360 - a;
    else
        angle = dv > 0 ? 180 - a : 180 + a;
    // 360 - a is 360 when a is 0, and the remainder brings that back to 0.
    return SInt16(angle % 360);
}

SInt16 AngleFromPoints(Point a, Point b)
{
    return AngleFromCoords(a.h, a.v, b.h, b.v);
}

void RotatePoint(Point* out, Point centre, SInt16 degrees, SInt16 radius)
{
    if (!out) return;
    // Uses the same direction of angle as AngleFromCoords. Around h 100, v 100 with radius 10, 30
    // degrees gives h 109 and v 105.
    out->h = SInt16(centre.h + RoundFixed(SInt64(radius) * FixedCos(degrees)));
    out->v = SInt16(centre.v + RoundFixed(SInt64(radius) * FixedSin(degrees)));
}

// ---- resource files ------------------------------------------------------------------

namespace {

// folder (null: the bundle's resources) + a relative name that never leaves it.
bool ResourceFilePath(const char* name, CFURLRef folder, std::string* path)
{
    if (!name || !*name || name[0] == '/') return false;
    std::string rest = name;
    // Checks every part between slashes. The loop also runs with start at the very end, so a
    // trailing slash yields an empty part and is refused, as "a//b" is.
    for (size_t start = 0; start <= rest.size();) {
        size_t slash = rest.find('/', start);
        if (slash == std::string::npos) slash = rest.size();
        const std::string part = rest.substr(start, slash - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = slash + 1;
    }
    const std::string base = folder ? std::string(URLPath(folder)) : resourcesFOLD;
    // Without a base the path would begin at the root of the file system.
    if (base.empty()) return false;
    *path = base + "/" + rest;
    return true;
}

} // namespace

// The two type codes are ignored. On success the caller owns the icon and must release it; on
// failure *icon is null.
OSStatus LoadIconFile(IconRef* icon, const char* name, OSType, OSType, CFURLRef folder)
{
    if (!icon) return paramErr;
    *icon = nullptr;
    std::string path;
    struct stat st;
    if (!ResourceFilePath(name, folder, &path) || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    NQPIcon* loaded = NQP_GetIcon(-1, path.c_str());
    // The toolkit can answer with its default icon; that one is released and reported as a
    // failure, so callers can keep a plain button.
    if (NQP_IconIsDefault(loaded)) {
        NQP_ReleaseIcon(loaded);
        return -1;
    }
    *icon = reinterpret_cast<IconRef>(loaded);
    return noErr;
}

OSErr LoadPictFile(PicHandle* picture, const char* name, CFURLRef folder, Rect* frame)
{
    std::string path;
    // A name that leads to no file ends here, with both outputs untouched.
    if (!ResourceFilePath(name, folder, &path) || !FileExists(path.c_str())) return -1;
    FSRef ref = FSRefOfPath(path.c_str());
    const OSErr err = LoadPictFile(picture, &ref);
    if (frame) *frame = picture && *picture ? QDGetPictureBounds(*picture) : Rect{0, 0, 0, 0};
    return err;
}

OSErr LoadPictFile(PicHandle*, FSRef*)
{
    // No picture-file format is read by this program.
    return noErr;
}

/*
 * A software drawing layer: it makes pixel maps in memory, keeps drawing settings for each port,
 * fills and copies pixels at 8, 16 and 32 bits, and handles regions, recorded pictures and a
 * registry of maps. CreatePixMap builds a world through MakeWorld, erases it if asked and enters
 * its handle in pixmapMAP, where the later calls look it up. Drawing calls take no target: they
 * ask for the current port, fetch its colours, pen and clip by the port's address, turn the colour
 * into a pixel value and write it. CopyBits is given both maps, yet its dither and transparent
 * modes still read the current port's colours. As settings are keyed by address, a port's entry
 * has to go before its memory is reused.
 */
#include "NQ_PixMaps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>
#include <vector>

#include "NQ_Ports.h"
#include "NQ_Report.h"
#include "NQ_Engine.h"
#include "NQ_FileClass.h"
#include "NQ_Files.h"
#include "NQ_Paths.h"
#include "NQ_Globals.h"
#include "NQ_MacRoman.h"
#include "NQ_Ports.h"
#include "NQ_StringUtils.h"
#include "NQP_Ports.h"

// ---- worlds -----------------------------------------------------------------------------

namespace {

// A world: its port (first, so the port's address is the world's), the master
// pointer that makes the map's handle, and the colour table it owns.
struct GWorldRecord
{
    NQPPort port;
    PixMap* master;
    // A private clone, so replacing or disposing it never touches the table the caller passed in.
    CTabHandle table;
    // The table as xRGB words. At depth 8 the port's map points straight at this array, so the
    // record must stay at one address while the map is in use.
    UInt32 colours[256];
    char* ownedPixels; // null when the caller gave the memory
};

// Drawing state of a port: colours, pen and text settings.
struct PortState
{
    // Colours are kept at 16 bits a channel and turned into a pixel only when something is drawn,
    // so a later change of colour table is taken into account.
    RGBColor fore{0, 0, 0};
    RGBColor back{0xFFFF, 0xFFFF, 0xFFFF};
    Point pen{0, 0};
    SInt16 font = 0, face = 0, mode = srcOr, size = 0;
    Pattern penPat{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
    // FrameRect and PenCover invert for patXor and srcXor; with another mode they write the fore
    // colour.
    SInt16 penMode = 8; // patCopy; 2 inverts
    // A size of 0 or less makes LineTo draw nothing, whereas FrameRect raises it to 1.
    SInt16 penW = 1, penH = 1;
    Rect clip{-32768, -32768, 32767, 32767}; // wide open
};

// A std::map keeps its nodes in place, so a PortState reference stays good while other ports are
// added. An entry left behind by a freed port would give its colours and clip to the next port
// made at that address.
std::map<const NQPPort*, PortState>& PortStates()
{
    static std::map<const NQPPort*, PortState> states;
    return states;
}

// The first request for a port, even one that only reads a colour, creates its entry with the
// defaults: black on white, a 1 x 1 pen and an open clip. Callers test for a null port beforehand,
// since null would be stored as a key like another.
PortState& StateOf(const NQPPort* port)
{
    auto& states = PortStates();
    auto it = states.find(port);
    if (it != states.end()) return it->second;
    WatchPortsGone();
    return states[port];
}

// The cast is unchecked, so refCon must have been set by MakeWorld. GetCPixel, Index2Color and
// Color2Index test port->window before they come here.
GWorldRecord* RecordOf(GWorldPtr world)
{
    return world ? static_cast<GWorldRecord*>(world->refCon) : nullptr;
}

// Master pointers of windows' maps, so a window's map has a handle too.
std::map<const NQPPort*, PixMap*>& WindowMasters()
{
    static std::map<const NQPPort*, PixMap*> masters;
    return masters;
}

// ctSize is the last index, not a count: 255 means 256 entries. Each 16-bit channel keeps its high
// byte, so red 0xFFFF, green 0x8000, blue 0 becomes 0xFF8000.
void FillColours(GWorldRecord* rec)
{
    // Clearing first leaves black in the entries a shorter table does not reach, instead of
    // colours from the table before it.
    std::fill(rec->colours, rec->colours + 256, 0u);
    if (!rec->table || !*rec->table) return;
    const ColorTable& t = **rec->table;
    for (int i = 0; i <= t.ctSize && i < 256; ++i) {
        const RGBColor& c = t.ctTable[i].rgb;
        rec->colours[i] = (UInt32(c.red >> 8) << 16) | (UInt32(c.green >> 8) << 8) | UInt32(c.blue >> 8);
    }
}

// mainCLUT is looked at on each call, so it takes over as soon as it is set. The result is shared:
// MakeWorld clones it and the colour lookups only read it.
CTabHandle DefaultTable()
{
    if (mainCLUT) return mainCLUT;
    static CTabHandle standard = GetCTable(8);
    return standard;
}

// The 0 for other depths doubles as the test for an unsupported depth in MakeWorld, CreatePixMap
// and CopyBitsWith.
SInt32 BytesPerPixel(SInt16 depth)
{
    return depth == 8 ? 1 : depth == 16 ? 2 : depth == 32 ? 4 : 0;
}

// With a null `base` the world allocates zeroed pixels and owns them; otherwise it borrows the
// caller's memory and checks the caller's `rowBytes`. *world is null after every failure.
QDErr MakeWorld(GWorldPtr* world, SInt16 depth, const Rect* bounds, CTabHandle table, char* base,
                SInt32 rowBytes)
{
    *world = nullptr;
    if (!bounds || BytesPerPixel(depth) == 0) return cDepthErr;
    const SInt32 width = SInt32(bounds->right) - bounds->left, height = SInt32(bounds->bottom) - bounds->top;
    // A width or height of zero is accepted and gives an empty map; only reversed rectangles are
    // refused.
    if (width < 0 || height < 0) return paramErr;
    // Rounds the row up to a multiple of 8 bytes: 5 pixels at 16 bits need 10, and (10 + 7) & ~7
    // gives 16.
    if (!base) rowBytes = (width * BytesPerPixel(depth) + 7) & ~7;
    // Rows must stay below 0x4000 bytes, which limits a 32-bit map made here to 4094 pixels
    // across: 4094 x 4 = 16376 passes, while 4095 x 4 rounds up to 16384 and is refused. A
    // caller's own row length must also be a multiple of 8 and cover the width.
    if (rowBytes < 0 || rowBytes >= 0x4000 || (rowBytes & 7) || rowBytes < width * BytesPerPixel(depth))
        return paramErr;
    // The parentheses zero the record, so ownedPixels stays null for borrowed memory and the later
    // free() does nothing.
    auto* rec = new (std::nothrow) GWorldRecord();
    if (!rec) return memFullErr;
    if (!base) {
        // An empty map still asks for 8 bytes, because calloc of 0 may return null and would be
        // taken for a lack of memory.
        const size_t size = std::max<size_t>(size_t(rowBytes) * size_t(height), 8);
        rec->ownedPixels = static_cast<char*>(std::calloc(size, 1));
        if (!rec->ownedPixels) {
            delete rec;
            return memFullErr;
        }
        base = rec->ownedPixels;
    }
    rec->table = CloneCTab(table ? table : DefaultTable());
    FillColours(rec);
    // The colour pointer is set at depth 8 alone; null there tells the pixel conversions that no
    // table applies.
    rec->port.pixMap =
        NQPPixMap{base, rowBytes, NQPRect{bounds->top, bounds->left, bounds->bottom, bounds->right}, depth,
                  depth == 8 ? rec->colours : nullptr};
    rec->port.window = nullptr;
    // The record points at itself through its port. RecordOfMap checks this loop before it trusts
    // a map to be a world's.
    rec->port.refCon = rec;
    // The address of this field is the map's handle, so the handle dies with the record.
    rec->master = &rec->port.pixMap;
    *world = &rec->port;
    return noErr;
}

} // namespace

// The device and the flags are ignored. Passing no memory makes MakeWorld allocate the pixels,
// zeroed.
QDErr NewGWorld(GWorldPtr* world, SInt16 depth, const Rect* bounds, CTabHandle table, GDHandle, UInt32)
{
    return MakeWorld(world, depth, bounds, table, nullptr, 0);
}

// `pixelFormat` is taken as a depth of 8, 16 or 32. The memory stays the caller's: it has to
// outlive the world and be freed by the caller afterwards.
QDErr NewGWorldFromPtr(GWorldPtr* world, UInt32 pixelFormat, const Rect* bounds, CTabHandle table, GDHandle,
                       UInt32, Ptr base, SInt32 rowBytes)
{
    // Refused here because MakeWorld reads a null base as a request to allocate.
    if (!base) {
        *world = nullptr;
        return paramErr;
    }
    return MakeWorld(world, SInt16(pixelFormat), bounds, table, base, rowBytes);
}

// For a port that is going away by another route than DisposeGWorld, so that a new port at the
// same address starts from the defaults. A port without an entry is no error.
void ForgetPortState(const NQPPort* port)
{
    PortStates().erase(port);
}

// Counts the ports whose settings have been asked for, not the ports that exist.
size_t PortStateCount()
{
    return PortStates().size();
}

// The current port is moved off the world and its settings are erased while the record still
// exists; the table, the pixels and the record go last. Handles from GetGWorldPixMap are dead
// afterwards.
void DisposeGWorld(GWorldPtr world)
{
    GWorldRecord* rec = RecordOf(world);
    if (!rec) return;
    CGrafPtr port = nullptr;
    GDHandle device = nullptr;
    GetGWorld(&port, &device);
    // If the world stayed current, the next drawing call would be handed the freed port.
    if (port == world) SetGWorld(nullptr, nullptr);
    PortStates().erase(world);
    DisposeCTable(rec->table);
    // Null for borrowed pixels, which free() accepts; DestroyPixMap releases the block of an
    // aligned map itself.
    std::free(rec->ownedPixels);
    delete rec;
}

PixMapHandle GetGWorldPixMap(GWorldPtr world)
{
    GWorldRecord* rec = RecordOf(world);
    return rec ? &rec->master : nullptr;
}

// A world's map has its handle in the world record. A window's port has no such record, so its
// handle is a slot in WindowMasters.
PixMapHandle GetPortPixMap(CGrafPtr port)
{
    if (!port) return nullptr;
    if (!port->window) return GetGWorldPixMap(port);
    PixMap*& master = WindowMasters()[port];
    // Written again on each call, but the slot itself does not move, so one window port keeps
    // giving the same handle.
    master = &port->pixMap;
    return &master;
}

// Nothing is pinned: the result only says whether the handle leads to a map, and the three calls
// after it do nothing.
Boolean LockPixels(PixMapHandle pixMap)
{
    return pixMap && *pixMap;
}
void UnlockPixels(PixMapHandle) {}
void LockPortBits(GWorldPtr) {}
void UnlockPortBits(GWorldPtr) {}
Ptr GetPixBaseAddr(PixMapHandle pixMap)
{
    return pixMap && *pixMap ? static_cast<Ptr>((*pixMap)->baseAddr) : nullptr;
}
// Bit 15 is masked off before the value serves as a byte count; the pixel loops do the same
// wherever they step from row to row.
SInt32 GetPixRowBytes(PixMapHandle pixMap)
{
    return pixMap && *pixMap ? (*pixMap)->rowBytes & 0x7FFF : 0;
}
Rect GetPixBounds(PixMapHandle pixMap)
{
    if (!pixMap || !*pixMap) return Rect{0, 0, 0, 0};
    return ToRect((*pixMap)->bounds);
}
SInt16 GetPixDepth(PixMapHandle pixMap)
{
    return pixMap && *pixMap ? (*pixMap)->pixelSize : 0;
}

namespace {
// The world record of a map made here: the map lives inside its port.
GWorldRecord* RecordOfMap(const PixMap* map)
{
    if (!map) return nullptr;
    // Steps back from the map to the port around it, so `map` has to be the pixMap member of a
    // port. A bare map, such as the temporary one in MakePicture, must not be passed.
    const NQPPort* port =
        reinterpret_cast<const NQPPort*>(reinterpret_cast<const char*>(map) - offsetof(NQPPort, pixMap));
    if (port->window) return nullptr;
    auto* rec = static_cast<GWorldRecord*>(port->refCon);
    // A world is recognised by its refCon leading to a record whose own port is this very one.
    return rec && &rec->port == port ? rec : nullptr;
}
} // namespace

// Gives the world's own table, not a copy: SetPixMapColorTable and DisposeGWorld both dispose it,
// so don't keep the handle across them. A window's map gives null.
CTabHandle GetPixMapColorTable(PixMapHandle pixMap)
{
    GWorldRecord* rec = pixMap ? RecordOfMap(*pixMap) : nullptr;
    return rec ? rec->table : nullptr;
}

// The pixels are left as they are, so the same indices show the new table's colours. Maps without
// a world record, and a null table, are ignored.
void SetPixMapColorTable(PixMapHandle pixMap, CTabHandle table)
{
    GWorldRecord* rec = pixMap ? RecordOfMap(*pixMap) : nullptr;
    if (!rec || !table) return;
    // Cloned before the old table is disposed: a failed clone leaves the map unchanged, and
    // passing the map its own table works.
    CTabHandle copy = CloneCTab(table);
    if (!copy) return;
    DisposeCTable(rec->table);
    rec->table = copy;
    // Pixel conversion reads the xRGB array, not the table, so it must be rebuilt with each
    // change.
    FillColours(rec);
}

// ---- the registry -------------------------------------------------------------------------

std::map<PixMapHandle, PixMapInfo>& pixmapMAP = *new std::map<PixMapHandle, PixMapInfo>;
// InitBuildWorld fills these four together. The last three are derived from the map and hold only
// while that map exists.
PixMapHandle buildPMAP;
GWorldPtr buildWORLD;
Ptr buildBASE;
SInt32 buildROWB;

// Runs during static initialisation, through the global object below, and installs the routine
// that turns a map handle into its world before making it current.
PixMaps::PixMaps()
{
    SetPort_Proc = PixMaps::SetPort_;
}
void PixMaps::SetPort_(PixMapHandle pixMap, GDHandle device)
{
    SetGWorld(GetPixMapGWorld(pixMap), device);
}
PixMaps pixMaps;

namespace {

// A Pascal string: the leading \x10 is the length, 16 characters.
const unsigned char kUnnamed[] = "\x10(unnamed pixmap)";

// The silent lookup. The pointer leads into a map node and stays good, even as other maps are
// added, until that map's entry is erased.
PixMapInfo* FindInfo(PixMapHandle pixMap)
{
    auto it = pixmapMAP.find(pixMap);
    return it == pixmapMAP.end() ? nullptr : &it->second;
}

// The lookup for calls that expect a registered map: a miss brings up a dialog and yields null,
// which the callers turn into a neutral result.
PixMapInfo* FindOrReport(PixMapHandle pixMap, const char* message, const char* detail)
{
    PixMapInfo* info = FindInfo(pixMap);
    if (!info) ErrorDialog(message, detail, 0, 1);
    return info;
}

const char kNotLocated[] = "Pixmap was not located in the list!";
const char kNotInList[] = "That pixmap was not in the list.";

// The common way out of a failed CreatePixMap: it clears the caller's handle, shows the dialog
// only if `report` is set, and hands `err` back as given. `codeDetail` picks the error number over
// an empty detail line.
OSErr CreateFailed(PixMapHandle* pixMap, OSErr err, UInt8 report, const char* reportText, Boolean codeDetail)
{
    *pixMap = nullptr;
    if (report) {
        if (codeDetail)
            ErrorDialog(reportText, short(err), 0, 1);
        else
            ErrorDialog(reportText, "", 0, 1);
    }
    return err;
}

} // namespace

// With `aligned` the pixels sit in a malloc block of its own, starting on a 32-byte boundary;
// otherwise NewGWorld allocates them. Both ways then share the erase and the registration, which
// records what DestroyPixMap needs to undo the work.
OSErr CreatePixMap(SInt8 depth, PixMapHandle* pixMap, Rect bounds, UInt8 report, UInt8 aligned, UInt8 erase)
{
    // Every map is addressed from its first pixel; maps elsewhere would break that.
    if (bounds.top != 0 || bounds.left != 0) {
        ErrorDialog("CreatePixMap() was given bounds that do not start at (0, 0).", "CreatePixMap()", 0, 1);
        *pixMap = nullptr;
        return paramErr;
    }
    GWorldPtr world = nullptr;
    UInt8 pad = 0;
    QDErr err;
    if (!aligned) {
        err = NewGWorld(&world, depth, &bounds, mainCLUT, nullptr, keepLocal | kNativeEndianPixMap);
    } else {
        const SInt32 width = std::max<SInt32>(SInt32(bounds.right) - bounds.left, 0);
        // Rounds the width up to 32 pixels, which also keeps each row on a 32-byte boundary. A
        // width of 100 at 16 bits gives 2 x 8 x 4 x 4 = 256 bytes, room for 128 pixels.
        const SInt32 rowBytes = BytesPerPixel(depth) * 8 * ((width + 31) / 32) * 4;
        // The 32 extra bytes leave room to slide the first pixel to the boundary, a shift of at
        // most 31.
        const SInt32 blockSize = std::max<SInt32>((SInt32(bounds.bottom) - bounds.top) * rowBytes + 32, 0);
        if (BytesPerPixel(depth) == 0)
            return CreateFailed(pixMap, cDepthErr, report, "CreatePixMap() failed.", 1);
        // The same row limit as in MakeWorld, tested before memory is taken. With the rounding, an
        // aligned 32-bit map can be 4064 pixels wide: 127 groups of 32.
        if (rowBytes >= 0x4000 || bounds.bottom < bounds.top || bounds.right < bounds.left)
            return CreateFailed(pixMap, paramErr, report, "CreatePixMap() failed.", 1);
        char* block = static_cast<char*>(std::malloc(size_t(blockSize)));
        if (!block)
            return CreateFailed(pixMap, memFullErr, report, "CreatePixMap() failed because \"mem\" is nil.",
                                0);
        const uintptr_t address = reinterpret_cast<uintptr_t>(block);
        // The distance to the next multiple of 32: an address with remainder 20 gives 12, and one
        // already on the boundary gives 0.
        pad = UInt8(address % 32 ? 32 - address % 32 : 0);
        err = NewGWorldFromPtr(&world, UInt32(depth), &bounds, mainCLUT, nullptr,
                               keepLocal | kNativeEndianPixMap, block + pad, rowBytes);
        // The world never took the block over, so after a failure it has to be freed here.
        if (err) std::free(block);
    }
    if (err) return CreateFailed(pixMap, err, report, "CreatePixMap() failed.", 1);
    if (!world)
        return CreateFailed(pixMap, noErr, report, "CreatePixMap() failed because \"worldPtr\" is nil.", 0);
    LockPortBits(world);
    *pixMap = GetGWorldPixMap(world);
    LockPixels(*pixMap);
    // A map of our own block comes zeroed: erasing it to a background whose
    // pixel is zero (white in an 8-bit map) would only touch every page of it.
    if (erase && (aligned || ColorToPixel(&world->pixMap, &StateOf(world).back) != 0)) {
        // An aligned block comes from malloc with undefined contents, so this fill is its first;
        // without `erase` the pixels stay undefined. The new world is current only for the fill,
        // and its clip is still wide open.
        CGrafPtr savedPort = nullptr;
        GDHandle savedDevice = nullptr;
        GetGWorld(&savedPort, &savedDevice);
        SetGWorld(world, nullptr);
        EraseRect(&bounds);
        SetGWorld(savedPort, nullptr);
    }
    PixMapInfo* info;
    try {
        info = &pixmapMAP[*pixMap];
    } catch (const std::bad_alloc&) {
        return memFullErr;
    }
    info->gWorld = world;
    info->clutUpdate = 0;
    info->inUse = 0;
    info->aligned = aligned ? 1 : 0;
    // DestroyPixMap subtracts this from the pixel address to get back the pointer malloc returned.
    info->alignPad = pad;
    CopyString255(kUnnamed, info->name);
    return noErr;
}

// Makes a map and an 8-bit companion of the same bounds, stored as its alpha. The companion has a
// registry entry of its own but belongs to the first map, and DestroyPixMap takes both.
OSErr CreatePixMap2(SInt8 depth, PixMapHandle* pixMap, Rect bounds, UInt8 report, UInt8 aligned, UInt8 erase)
{
    OSErr err = CreatePixMap(depth, pixMap, bounds, report, aligned, erase);
    if (err) return err;
    PixMapInfo* info = FindInfo(*pixMap);
    if (!info) {
        ErrorDialog(kNotLocated, "CreatePixMap2()", 0, 1);
        return noErr;
    }
    PixMapHandle alpha = nullptr;
    err = CreatePixMap(8, &alpha, bounds, report, aligned, erase);
    if (err) {
        // Undoes the first map and clears the handle, so the caller ends up with both maps or
        // neither.
        DestroyPixMap(pixMap);
        return err;
    }
    info->alpha = alpha; // records of a std::map stay where they are

    return noErr;
}

// Null, or a handle already cleared, is ignored. The caller's variable is set to null on success,
// so calling it twice through the same variable is harmless; other copies of the handle dangle.
void DestroyPixMap(PixMapHandle* pixMap)
{
    if (!pixMap || !*pixMap) return;
    PixMapInfo* info = FindOrReport(*pixMap, kNotLocated, "DestroyPixMap()");
    if (!info) return;
    // Recurses into the companion map; the null alpha of an ordinary map ends the recursion at
    // once. Erasing the companion's entry leaves `info` valid.
    DestroyPixMap(&info->alpha);
    char* block = nullptr;
    // Must be worked out first: the map that holds baseAddr lies inside the world disposed on the
    // next line.
    if (info->aligned) block = static_cast<char*>((**pixMap)->baseAddr) - info->alignPad;
    DisposeGWorld(info->gWorld);
    // The world only borrowed this block, so DisposeGWorld has left it alone.
    if (block) std::free(block);
    // Comes last because `info` points into this entry. The handle's target is already gone, but
    // as a key only its address is compared.
    pixmapMAP.erase(*pixMap);
    *pixMap = nullptr;
}

// The companion stays owned by `pixMap`; null means either no companion or, after a dialog, an
// unregistered map.
PixMapHandle GetPixMapAlpha(PixMapHandle pixMap)
{
    PixMapInfo* info = FindOrReport(pixMap, kNotLocated, "GetPixMapAlpha()");
    return info ? info->alpha : nullptr;
}

void SetPixMapInUse(PixMapHandle pixMap, UInt8 flag)
{
    if (PixMapInfo* info = FindOrReport(pixMap, kNotLocated, "SetPixMapInUse()")) info->inUse = flag;
}

UInt8 GetPixMapInUse(PixMapHandle pixMap)
{
    PixMapInfo* info = FindOrReport(pixMap, kNotInList, "GetInUse()");
    return info ? info->inUse : 0;
}

void SetClutUpdate(PixMapHandle pixMap, UInt8 flag)
{
    if (PixMapInfo* info = FindOrReport(pixMap, kNotLocated, "SetClutUpdate()")) info->clutUpdate = flag;
}

UInt8 GetClutUpdate(PixMapHandle pixMap)
{
    PixMapInfo* info = FindOrReport(pixMap, kNotLocated, "GetClutUpdate()");
    return info ? info->clutUpdate : 0;
}

void SetPixMapName(PixMapHandle pixMap, const unsigned char* name)
{
    if (PixMapInfo* info = FindOrReport(pixMap, kNotLocated, "SetPixMapName()"))
        CopyString255(name, info->name);
}

// The caller's buffer must have room for the whole stored name. For an unregistered map it is left
// untouched.
void GetPixMapName(PixMapHandle pixMap, unsigned char* name)
{
    if (PixMapInfo* info = FindOrReport(pixMap, kNotInList, "GetPixMapName()")) CopyString(info->name, name);
}

void SetPixMapPictName(PixMapHandle pixMap, const unsigned char* name)
{
    if (PixMapInfo* info = FindOrReport(pixMap, kNotLocated, "SetPixMapPictName()"))
        CopyString255(name, info->pictName);
}

void GetPixMapPictName(PixMapHandle pixMap, unsigned char* name)
{
    if (PixMapInfo* info = FindOrReport(pixMap, kNotInList, "GetPixMapPictName()"))
        CopyString(info->pictName, name);
}

// Tries the registry first, then the main window's map, the full-screen build map and the other
// windows, so registered maps need only one lookup. If nothing matches, a dialog appears and the
// result is null.
GWorldPtr GetPixMapGWorld(PixMapHandle pixMap)
{
    if (PixMapInfo* info = FindInfo(pixMap)) return info->gWorld;
    // An unregistered handle is dereferenced here, so it must still lead to a live master pointer.
    if (pixMap && *pixMap) {
        if (mainWIND) {
            CGrafPtr port = NQP_PortOfWindow(PlatformWindow(mainWIND));
            if (port && &port->pixMap == *pixMap) return port;
        }
        if (APPL.fullScreenApp && pixMap == buildPMAP) return buildWORLD;
        if (CGrafPtr port = NQP_WindowPortOfMap(*pixMap)) return port;
    }
    ErrorDialog("GetPixMapGWorld() failed.", "", 0, 1);
    return nullptr;
}

void LockPixMaps()
{
    for (auto& [handle, info] : pixmapMAP) {
        // Aligned maps are passed over, since their pixels lie in CreatePixMap's own malloc block,
        // which does not move. UnlockPixMaps leaves out the same ones, so the two stay paired.
        if (info.aligned) continue;
        LockPortBits(info.gWorld);
        LockPixels(handle);
    }
    APPL.LockLocalPixMaps();
}

void UnlockPixMaps()
{
    for (auto& [handle, info] : pixmapMAP) {
        if (info.aligned) continue;
        UnlockPortBits(info.gWorld);
        UnlockPixels(handle);
    }
    APPL.UnlockLocalPixMaps();
}

// Does nothing unless the application is full screen. Afterwards the build map is the current
// port, painted in the background colour, with its fore colour put back to black.
void InitBuildWorld()
{
    if (!APPL.fullScreenApp) return;
    CreatePixMap(SInt8(APPL.depth), &buildPMAP, mainRECT, 1, 1, 1);
    // CreatePixMap clears the handle when it fails, so testing the handle is enough.
    if (!buildPMAP) {
        ErrorDialog("Failed to create the buildPMAP.", "WindowInitGL()", 0, 1);
        return;
    }
    buildWORLD = GetPixMapGWorld(buildPMAP);
    buildBASE = GetPixBaseAddr(buildPMAP);
    buildROWB = GetPixRowBytes(buildPMAP);
    ::SetPort_(buildPMAP, nullptr);
    RGBForeColor(&APPL.backgroundColor);
    PaintRect(&mainRECT);
    RGBForeColor(&blackRGB);
}

// ---- rectangles ---------------------------------------------------------------------------

Boolean EmptyRect(const Rect* r)
{
    // Null and reversed rectangles count as empty, which lets callers use this as their only
    // check.
    return !r || r->right <= r->left || r->bottom <= r->top;
}

Boolean SectRect(const Rect* a, const Rect* b, Rect* out)
{
    // Built apart from `out`, so `out` may be one of the inputs, as CopyBitsWith relies on. Right
    // and bottom edges are exclusive: columns 0 to 10 and 10 to 20 only touch, and the result is
    // empty.
    Rect r{std::max(a->top, b->top), std::max(a->left, b->left), std::min(a->bottom, b->bottom),
           std::min(a->right, b->right)};
    if (EmptyRect(&r)) {
        *out = Rect{0, 0, 0, 0};
        return 0;
    }
    *out = r;
    return 1;
}

// ---- regions ------------------------------------------------------------------------------

struct Region
{
    Rect bbox{0, 0, 0, 0};
    // Each span is half-open, [first, second), and a row's spans run left to right without
    // overlap. There are as many rows as the box is high; an empty region has no rows and a zero
    // box.
    std::vector<std::vector<std::pair<SInt32, SInt32>>> rows; // one per bbox row

    const std::vector<std::pair<SInt32, SInt32>>* Row(SInt32 y) const
    {
        // Null means the row is outside the box; a row inside it without coverage gives an empty
        // list instead.
        if (y < bbox.top || y >= bbox.bottom) return nullptr;
        return &rows[size_t(y - bbox.top)];
    }
    // Shrinks the box to the rows and columns that hold spans.
    void Tighten()
    {
        SInt32 first = -1, last = -1, left = 0x7FFF, right = -0x8000;
        for (size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].empty()) continue;
            if (first < 0) first = SInt32(i);
            last = SInt32(i);
            // Spans are sorted, so the first and the last of a row are enough to find its extent.
            left = std::min(left, rows[i].front().first);
            right = std::max(right, rows[i].back().second);
        }
        if (first < 0) {
            bbox = Rect{0, 0, 0, 0};
            rows.clear();
            return;
        }
        // The tail goes before the head, as erasing from the front would shift the row that `last`
        // names.
        rows.erase(rows.begin() + last + 1, rows.end());
        rows.erase(rows.begin(), rows.begin() + first);
        // With a box top of 10 and spans in rows 2 to 5 only, the new box runs from 12 to 16.
        bbox = Rect{SInt16(bbox.top + first), SInt16(left), SInt16(bbox.top + last + 1), SInt16(right)};
    }
};

namespace {
// Counts regions from NewRgn that are not yet disposed; Region objects used as locals do not go
// through it.
SInt32 liveRegions = 0;
}

RgnHandle NewRgn()
{
    RgnHandle rgn = new (std::nothrow) Region();
    if (rgn) ++liveRegions;
    return rgn;
}
void DisposeRgn(RgnHandle rgn)
{
    if (rgn) --liveRegions;
    delete rgn;
}
SInt32 CountRegions()
{
    return liveRegions;
}

// Replaces whatever the region held, so an empty or null rectangle leaves it empty.
void RectRgn(RgnHandle rgn, const Rect* rect)
{
    if (!rgn) return;
    *rgn = Region();
    if (EmptyRect(rect)) return;
    rgn->bbox = *rect;
    rgn->rows.assign(size_t(rect->bottom - rect->top), {{rect->left, rect->right}});
}

// Starts from the full rectangle and trims the rows that cross the corner ovals. A corner size of
// zero or less leaves the plain rectangle.
void RoundRectRgn(RgnHandle rgn, const Rect* rect, SInt16 ovalWidth, SInt16 ovalHeight)
{
    if (!rgn) return;
    RectRgn(rgn, rect);
    if (EmptyRect(rect)) return;
    const double w = rect->right - rect->left, h = rect->bottom - rect->top;
    // Half the oval's size, held to half the rectangle, so opposite corners can meet but not
    // cross.
    const double a = std::min<double>(std::max<SInt16>(ovalWidth, 0), w) / 2.0;
    const double b = std::min<double>(std::max<SInt16>(ovalHeight, 0), h) / 2.0;
    if (a <= 0 || b <= 0) return;
    for (SInt32 i = 0; i < SInt32(h); ++i) {
        // Distance of the row's centre from the nearer corner oval's centre line.
        const double y = i + 0.5;
        double dy = 0;
        if (y < b)
            dy = b - y;
        else if (y > h - b)
            dy = y - (h - b);
        // Rows between the upper and lower corners keep their full width.
        if (dy <= 0) continue;
        const double t = 1.0 - (dy / b) * (dy / b);
        // The ellipse equation gives how far the edge draws in. With 10 x 10 ovals a = b = 5; in
        // row 0 dy is 4.5, t is 0.19, and 5 - 5 x 0.436 = 2.82 rounds to an inset of 3.
        const SInt32 inset = SInt32(std::lround(a - a * std::sqrt(std::max(t, 0.0))));
        auto& row = rgn->rows[size_t(i)];
        row.clear();
        // In a narrow shape the two insets may use up the whole row. It then stays empty, and
        // Tighten cuts such rows from the top and bottom.
        if (rect->left + inset < rect->right - inset)
            row.push_back({rect->left + inset, rect->right - inset});
    }
    rgn->Tighten();
}

// Keeps the points that lie in exactly one of the two regions. The result is built aside and moved
// at the end, so `out` may be `a` or `b`.
void XorRgn(RgnHandle a, RgnHandle b, RgnHandle out)
{
    if (!a || !b || !out) return;
    Region result;
    const Region* inputs[2] = {a, b};
    SInt32 top = 0x7FFF, bottom = -0x8000, left = 0x7FFF, right = -0x8000;
    for (const Region* r : inputs) {
        // An empty region's zero box would otherwise pull the union out to the origin.
        if (r->rows.empty()) continue;
        top = std::min<SInt32>(top, r->bbox.top);
        bottom = std::max<SInt32>(bottom, r->bbox.bottom);
        left = std::min<SInt32>(left, r->bbox.left);
        right = std::max<SInt32>(right, r->bbox.right);
    }
    if (top >= bottom) {
        *out = Region();
        return;
    }
    result.bbox = Rect{SInt16(top), SInt16(left), SInt16(bottom), SInt16(right)};
    result.rows.resize(size_t(bottom - top));
    for (SInt32 y = top; y < bottom; ++y) {
        // Every span edge toggles coverage; an even count of edges at x is outside.
        std::vector<SInt32> edges;
        for (const Region* r : inputs)
            if (auto* row = r->Row(y))
                for (auto& s : *row) {
                    edges.push_back(s.first);
                    edges.push_back(s.second);
                }
        // Sorted edges are taken in pairs. Spans [0, 10) and [5, 15) give 0, 5, 10, 15 and so [0,
        // 5) and [10, 15). Equal edges make a pair of no width, which is dropped.
        std::sort(edges.begin(), edges.end());
        auto& spans = result.rows[size_t(y - top)];
        for (size_t i = 0; i + 1 < edges.size(); i += 2)
            if (edges[i] < edges[i + 1]) {
                // Joins spans that touch: [0, 5) and [5, 9) become a single [0, 9).
                if (!spans.empty() && spans.back().second == edges[i])
                    spans.back().second = edges[i + 1];
                else
                    spans.push_back({edges[i], edges[i + 1]});
            }
    }
    result.Tighten();
    *out = std::move(result);
}

// Points on the right or bottom edge are outside, in line with the half-open spans.
Boolean PtInRgn(Point pt, RgnHandle rgn)
{
    if (!rgn) return 0;
    if (auto* row = rgn->Row(pt.v))
        for (auto& s : *row)
            if (pt.h >= s.first && pt.h < s.second) return 1;
    return 0;
}

bool CoordInRgn(SInt16 h, SInt16 v, Region* r)
{
    Point p;
    p.h = h;
    p.v = v;
    return r && PtInRgn(p, r);
}

Boolean EmptyRgn(RgnHandle rgn)
{
    // This holds because an emptied region has its rows cleared by Tighten or by a fresh
    // assignment.
    return !rgn || rgn->rows.empty();
}

// ---- pixels and colours ----------------------------------------------------------------------

namespace {

CGrafPtr CurrentPort()
{
    CGrafPtr port = nullptr;
    GDHandle device = nullptr;
    GetGWorld(&port, &device);
    return port;
}

UInt32 XRGBOf(const RGBColor& c)
{
    return (UInt32(c.red >> 8) << 16) | (UInt32(c.green >> 8) << 8) | UInt32(c.blue >> 8);
}

RGBColor ColorOfXRGB(UInt32 p)
{
    // Repeats the byte in both halves, so 0xFF becomes 0xFFFF and 0xAB becomes 0xABAB; a plain
    // shift would never reach full white.
    auto widen = [](UInt32 c) { return UInt16((c << 8) | c); };
    return RGBColor{widen((p >> 16) & 0xFF), widen((p >> 8) & 0xFF), widen(p & 0xFF)};
}

UInt32 Widen16(UInt32 p)
{
    // Fills the low three bits from the top ones, so 31 becomes 255 and 16 becomes 132. Bit 15 of
    // the pixel is ignored.
    auto c = [](UInt32 v) { return (v << 3) | (v >> 2); };
    return (c((p >> 10) & 0x1F) << 16) | (c((p >> 5) & 0x1F) << 8) | c(p & 0x1F);
}

UInt32 Narrow32(UInt32 p)
{
    // Cuts each channel to its top five bits without rounding: 0xFF8040 becomes 0x7E08. A pixel
    // widened by Widen16 comes back unchanged.
    return ((p >> 9) & 0x7C00) | ((p >> 6) & 0x3E0) | ((p >> 3) & 0x1F);
}

// The nearest entry of a 256-colour xRGB table (squared distance; the lowest index wins ties).
UInt8 NearestIndex(const UInt32* colours, UInt32 xrgb)
{
    if (!colours) return 0;
    const int r = (xrgb >> 16) & 0xFF, g = (xrgb >> 8) & 0xFF, b = xrgb & 0xFF;
    int best = 0;
    long bestDistance = 0x7FFFFFFF;
    for (int i = 0; i < 256; ++i) {
        const int dr = int((colours[i] >> 16) & 0xFF) - r, dg = int((colours[i] >> 8) & 0xFF) - g,
                  db = int(colours[i] & 0xFF) - b;
        const long d = long(dr) * dr + long(dg) * dg + long(db) * db;
        // The strict comparison keeps the lowest index among equals, and an exact match ends the
        // scan as nothing can beat it.
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
            if (d == 0) break;
        }
    }
    return UInt8(best);
}

// Takes x and y counted from the map's first pixel, not port coordinates, and checks no range.
// Callers clip first and subtract bounds.left and bounds.top.
UInt32 ReadPixel(const PixMap* map, SInt32 x, SInt32 y)
{
    const char* row = static_cast<const char*>(map->baseAddr) + size_t(y) * size_t(map->rowBytes & 0x7FFF);
    switch (map->pixelSize) {
    case 8:
        return reinterpret_cast<const UInt8*>(row)[x];
    case 16:
        return reinterpret_cast<const UInt16*>(row)[x];
    case 32:
        return reinterpret_cast<const UInt32*>(row)[x];
    default:
        return 0;
    }
}

// Has the same coordinates and preconditions as ReadPixel. The value must already be in the map's
// form; at 32 bits the whole word is replaced, top byte included.
void WritePixel(const PixMap* map, SInt32 x, SInt32 y, UInt32 value)
{
    char* row = static_cast<char*>(map->baseAddr) + size_t(y) * size_t(map->rowBytes & 0x7FFF);
    switch (map->pixelSize) {
    case 8:
        reinterpret_cast<UInt8*>(row)[x] = UInt8(value);
        break;
    case 16:
        reinterpret_cast<UInt16*>(row)[x] = UInt16(value);
        break;
    case 32:
        reinterpret_cast<UInt32*>(row)[x] = value;
        break;
    default:
        break;
    }
}

// Reduces a pixel of any supported depth to 0xRRGGBB. An 8-bit map without colours reads as black,
// and a 32-bit pixel loses its top byte.
UInt32 PixelToXRGB(const PixMap* map, UInt32 value)
{
    switch (map->pixelSize) {
    case 8:
        return map->colours ? map->colours[value & 0xFF] & 0xFFFFFF : 0;
    case 16:
        return Widen16(value);
    default:
        return value & 0xFFFFFF;
    }
}

// Fills rect ∩ bounds (local coordinates) of the port's map with one pixel value.
void FillRect(const PixMap* map, const Rect* rect, UInt32 value)
{
    // Limits the fill to the map's bounds but knows nothing of the port's clip, which ClippedFill
    // applies beforehand.
    if (!map || !rect || !map->baseAddr) return;
    const Rect bounds = ToRect(map->bounds);
    Rect r;
    if (!SectRect(rect, &bounds, &r)) return;
    // A row at a time: new maps are erased whole, and a pixel at a time made
    // that a large share of opening a level window.
    const SInt32 x0 = r.left - bounds.left, x1 = r.right - bounds.left;
    for (SInt32 y = r.top; y < r.bottom; ++y) {
        char* row =
            static_cast<char*>(map->baseAddr) + size_t(y - bounds.top) * size_t(map->rowBytes & 0x7FFF);
        switch (map->pixelSize) {
        case 8:
            std::fill(reinterpret_cast<UInt8*>(row) + x0, reinterpret_cast<UInt8*>(row) + x1, UInt8(value));
            break;
        case 16:
            std::fill(reinterpret_cast<UInt16*>(row) + x0, reinterpret_cast<UInt16*>(row) + x1,
                      UInt16(value));
            break;
        case 32:
            std::fill(reinterpret_cast<UInt32*>(row) + x0, reinterpret_cast<UInt32*>(row) + x1, value);
            break;
        default:
            return;
        }
    }
}

} // namespace

// At 8 bits this scans the whole table, so the drawing calls convert once per shape and not per
// pixel. At 32 bits the top byte comes out 0.
UInt32 ColorToPixel(const PixMap* map, const RGBColor* color)
{
    if (!map || !color) return 0;
    switch (map->pixelSize) {
    case 8:
        return NearestIndex(map->colours, XRGBOf(*color));
    case 16:
        return RGBTo16(*color);
    case 32:
        return XRGBOf(*color);
    default:
        return 0;
    }
}

void RGBForeColor(const RGBColor* color)
{
    if (CGrafPtr port = CurrentPort(); port && color) StateOf(port).fore = *color;
}
void RGBBackColor(const RGBColor* color)
{
    if (CGrafPtr port = CurrentPort(); port && color) StateOf(port).back = *color;
}
void GetForeColor(RGBColor* color)
{
    CGrafPtr port = CurrentPort();
    if (color) *color = port ? StateOf(port).fore : RGBColor{0, 0, 0};
}
void GetBackColor(RGBColor* color)
{
    CGrafPtr port = CurrentPort();
    if (color) *color = port ? StateOf(port).back : RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
}

// Replaces the clip instead of narrowing the old one. It may reach past the map, as the fills are
// also cut to the map's bounds.
void ClipRect(const Rect* rect)
{
    if (CGrafPtr port = CurrentPort(); port && rect) StateOf(port).clip = *rect;
}

Rect GetPortClipRect(CGrafPtr port)
{
    return port ? StateOf(port).clip : PortState().clip;
}

namespace {
// A fill of the current port inside its clip rectangle.
void ClippedFill(CGrafPtr port, const Rect* rect, UInt32 value)
{
    Rect r;
    if (rect && SectRect(rect, &StateOf(port).clip, &r)) FillRect(&port->pixMap, &r, value);
}
} // namespace

// A plain fill with the back colour, cut to the clip; the pen's pattern and mode play no part.
// PaintRect does the same with the fore colour.
void EraseRect(const Rect* rect)
{
    CGrafPtr port = CurrentPort();
    if (!port) return;
    ClippedFill(port, rect, ColorToPixel(&port->pixMap, &StateOf(port).back));
}

void PaintRect(const Rect* rect)
{
    CGrafPtr port = CurrentPort();
    if (!port) return;
    ClippedFill(port, rect, ColorToPixel(&port->pixMap, &StateOf(port).fore));
}

void FrameRect(const Rect* rect)
{
    CGrafPtr port = CurrentPort();
    if (!port || EmptyRect(rect)) return;
    const PortState& state = StateOf(port);
    const UInt32 value = ColorToPixel(&port->pixMap, &state.fore);
    const Rect& r = *rect;
    const SInt16 w = std::max<SInt16>(1, state.penW), h = std::max<SInt16>(1, state.penH);
    // The pen hangs below and right of the outline: the sides are pen-sized
    // and lie inside the rectangle. Corners belong to the top and bottom only,
    // so that an inverting pen touches every pixel once.
    const SInt16 top2 = SInt16(std::min<SInt32>(r.top + h, r.bottom));
    const SInt16 bottom2 = SInt16(std::max<SInt32>(r.bottom - h, top2));
    const Rect sides[4] = {{r.top, r.left, top2, r.right},
                           {bottom2, r.left, r.bottom, r.right},
                           {top2, r.left, bottom2, SInt16(std::min<SInt32>(r.left + w, r.right))},
                           {top2, SInt16(std::max<SInt32>(r.right - w, r.left + w)), bottom2, r.right}};
    bool solid = true;
    for (UInt8 row : state.penPat.pat)
        solid = solid && row == 0xFF;
    const bool invert = state.penMode == patXor || state.penMode == srcXor;
    // A solid pen that does not invert can use row fills; patterns and inversion have to go pixel
    // by pixel.
    if (solid && !invert) {
        for (const Rect& side : sides)
            ClippedFill(port, &side, value);
        return;
    }
    const PixMap* map = &port->pixMap;
    const Rect bounds = ToRect(map->bounds);
    // The bits an inverting pen flips: 24 colour bits, 15 at depth 16, or the whole index. Drawing
    // the same frame again restores the picture.
    const UInt32 all = map->pixelSize >= 32 ? 0x00FFFFFFu : map->pixelSize == 16 ? 0x7FFFu : 0xFFu;
    for (const Rect& side : sides) {
        Rect part, clipped;
        if (EmptyRect(&side) || !SectRect(&side, &bounds, &part) || !SectRect(&part, &state.clip, &clipped))
            continue;
        part = clipped;
        // The pattern is anchored to port coordinates, not to the rectangle, so neighbouring
        // shapes line up. The low three bits of y choose the pattern row and those of x the bit,
        // highest first: x = 10 tests 0x20. Going through UInt32 makes -1 select 7.
        for (SInt32 y = part.top; y < part.bottom; ++y)
            for (SInt32 x = part.left; x < part.right; ++x)
                if (state.penPat.pat[UInt32(y) & 7] & (0x80 >> (UInt32(x) & 7))) {
                    const SInt32 px = x - bounds.left, py = y - bounds.top;
                    WritePixel(map, px, py, invert ? ReadPixel(map, px, py) ^ all : value);
                }
    }
}

namespace {
// Writes the pixels set in `covered` (a w x h grid over `box`, port
// coordinates) through the pen's pattern and mode, each pixel once, so an
// inverting pen leaves every pixel it touches inverted exactly once.
void PenCover(CGrafPtr port, const Rect& box, const std::vector<UInt8>& covered, const RGBColor& colour)
{
    const PortState& state = StateOf(port);
    const PixMap* map = &port->pixMap;
    if (!map->baseAddr) return;
    const Rect bounds = ToRect(map->bounds);
    Rect part, clipped;
    // `box` may extend past the map or the clip; only the part inside both is visited.
    if (!SectRect(&box, &bounds, &part) || !SectRect(&part, &state.clip, &clipped)) return;
    const UInt32 value = ColorToPixel(map, &colour);
    const UInt32 all = map->pixelSize >= 32 ? 0x00FFFFFFu : map->pixelSize == 16 ? 0x7FFFu : 0xFFu;
    const bool invert = state.penMode == patXor || state.penMode == srcXor;
    // `covered` is indexed by the full width of `box`, not by the clipped part, so it must hold
    // one byte for each pixel of the box.
    const SInt32 width = box.right - box.left;
    for (SInt32 y = clipped.top; y < clipped.bottom; ++y)
        for (SInt32 x = clipped.left; x < clipped.right; ++x) {
            if (!covered[size_t(y - box.top) * size_t(width) + size_t(x - box.left)]) continue;
            if (!(state.penPat.pat[UInt32(y) & 7] & (0x80 >> (UInt32(x) & 7)))) continue;
            const SInt32 px = x - bounds.left, py = y - bounds.top;
            WritePixel(map, px, py, invert ? ReadPixel(map, px, py) ^ all : value);
        }
}
} // namespace

// Marks the pen's rectangle at each step of the line in a grid, then lets PenCover write the
// marked pixels, so overlapping pen positions count once.
void LineTo(SInt16 h, SInt16 v)
{
    CGrafPtr port = CurrentPort();
    if (!port) return;
    PortState& state = StateOf(port);
    const SInt32 h0 = state.pen.h, v0 = state.pen.v;
    // The pen moves before the early returns, so a line that shows nothing still leaves it at the
    // end point.
    state.pen = Point{v, h};
    const SInt32 penW = state.penW, penH = state.penH;
    if (penW <= 0 || penH <= 0) return;
    // The pen's rectangle hangs below and right of every point of the line.
    // Only the part of the line that can show is marked.
    const Rect whole{SInt16(std::min<SInt32>(v0, v)), SInt16(std::min<SInt32>(h0, h)),
                     SInt16(std::min<SInt32>(std::max<SInt32>(v0, v) + penH, 32767)),
                     SInt16(std::min<SInt32>(std::max<SInt32>(h0, h) + penW, 32767))};
    const Rect bounds = ToRect(port->pixMap.bounds);
    Rect inMap, box;
    if (!SectRect(&whole, &bounds, &inMap) || !SectRect(&inMap, &state.clip, &box)) return;
    const SInt32 width = box.right - box.left, height = box.bottom - box.top;
    std::vector<UInt8> covered(size_t(width) * size_t(height), 0);
    // Bresenham's algorithm with dy held negative, so one error term serves all directions. From
    // (0, 0) to (3, 1) it starts with err = 2 and visits (0, 0), (1, 0), (2, 1) and (3, 1).
    const SInt32 dx = std::abs(h - h0), dy = -std::abs(v - v0);
    const SInt32 sx = h0 < h ? 1 : -1, sy = v0 < v ? 1 : -1;
    SInt32 x = h0, y = v0, err = dx + dy;
    for (;;) {
        for (SInt32 py = 0; py < penH; ++py)
            for (SInt32 px = 0; px < penW; ++px) {
                const SInt32 cx = x + px - box.left, cy = y + py - box.top;
                // The walk covers the whole line, hidden parts too, so that clipping does not
                // change which visible pixels are hit.
                if (cx >= 0 && cx < width && cy >= 0 && cy < height)
                    covered[size_t(cy) * size_t(width) + size_t(cx)] = 1;
            }
        // Tested after marking, so both end points are drawn and a line of no length still leaves
        // one pen mark.
        if (x == h && y == v) break;
        const SInt32 e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
    PenCover(port, box, covered, state.fore);
}

void PaintOval(const Rect* rect)
{
    CGrafPtr port = CurrentPort();
    if (!port || !rect || EmptyRect(rect)) return;
    const Rect& r = *rect;
    const SInt32 width = r.right - r.left, height = r.bottom - r.top;
    std::vector<UInt8> covered(size_t(width) * size_t(height), 0);
    // A pixel belongs to the oval when its centre lies inside the ellipse
    // inscribed in the rectangle.
    const double a = width / 2.0, b = height / 2.0;
    for (SInt32 y = 0; y < height; ++y)
        for (SInt32 x = 0; x < width; ++x) {
            // Offsets from the centre in units of the radii. In a 4 x 4 oval the corner pixel
            // gives 0.75² + 0.75² = 1.125 and stays out, while the one beside it gives 0.0625 +
            // 0.5625 and is in.
            const double u = (x + 0.5 - a) / a, w = (y + 0.5 - b) / b;
            if (u * u + w * w <= 1.0) covered[size_t(y) * size_t(width) + size_t(x)] = 1;
        }
    PortState& state = StateOf(port);
    // A painted shape is solid, whatever the pen's pattern.
    const Pattern pattern = state.penPat;
    const SInt16 mode = state.penMode;
    state.penPat = Pattern{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
    state.penMode = patCopy;
    PenCover(port, r, covered, state.fore);
    // PenCover reads pattern and mode from the port, so they were swapped for the call and have to
    // be put back.
    state.penPat = pattern;
    state.penMode = mode;
}

void PenPat(const Pattern* pattern)
{
    if (CGrafPtr port = CurrentPort(); port && pattern) StateOf(port).penPat = *pattern;
}

void PenMode(SInt16 mode)
{
    if (CGrafPtr port = CurrentPort()) StateOf(port).penMode = mode;
}

void PenSize(SInt16 width, SInt16 height)
{
    if (CGrafPtr port = CurrentPort()) {
        StateOf(port).penW = width;
        StateOf(port).penH = height;
    }
}

// Resets pattern, mode and size only; the pen's position and the colours stay.
void PenNormal()
{
    if (CGrafPtr port = CurrentPort()) {
        PortState& state = StateOf(port);
        state.penPat = Pattern{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
        state.penMode = patCopy;
        state.penW = state.penH = 1;
    }
}

// Points outside the map, or having no current port, give black.
void GetCPixel(SInt16 h, SInt16 v, RGBColor* color)
{
    CGrafPtr port = CurrentPort();
    if (!color) return;
    *color = RGBColor{0, 0, 0};
    if (!port) return;
    const PixMap* map = &port->pixMap;
    const SInt32 x = h - map->bounds.left, y = v - map->bounds.top;
    if (x < 0 || y < 0 || x >= map->bounds.right - map->bounds.left ||
        y >= map->bounds.bottom - map->bounds.top)
        return;
    const UInt32 pixel = ReadPixel(map, x, y);
    *color = ColorOfXRGB(PixelToXRGB(map, pixel));
    if (map->pixelSize == 16) IndexToRGB_16(int(pixel), color);
    // An indexed world gives its table's entry at full precision.
    GWorldRecord* rec = map->pixelSize == 8 && !port->window ? RecordOf(port) : nullptr;
    // The table keeps 16 bits a channel: an entry of 0x1234 comes back as such, where the route
    // through xRGB gives 0x1212. Window ports are left out because their refCon is not read as a
    // world record.
    if (rec && rec->table && *rec->table && SInt32(pixel) <= (*rec->table)->ctSize)
        *color = (*rec->table)->ctTable[pixel].rgb;
}

void SetCPixel(SInt16 h, SInt16 v, const RGBColor* color)
{
    CGrafPtr port = CurrentPort();
    if (!port || !color) return;
    Rect r{v, h, SInt16(v + 1), SInt16(h + 1)};
    // Goes straight to FillRect, which ignores points outside the map; the port's clip is not
    // consulted.
    FillRect(&port->pixMap, &r, ColorToPixel(&port->pixMap, color));
}

// Looks in the current world's table, or the default table for a window or no port, then in the
// port's xRGB colours. An index found in none of them gives black.
void Index2Color(SInt32 index, RGBColor* color)
{
    if (!color) return;
    *color = RGBColor{0, 0, 0};
    CGrafPtr port = CurrentPort();
    GWorldRecord* rec = port && !port->window ? RecordOf(port) : nullptr;
    CTabHandle table = rec ? rec->table : DefaultTable();
    if (table && *table && index >= 0 && index <= (*table)->ctSize) {
        *color = (*table)->ctTable[index].rgb;
        return;
    }
    if (port && port->pixMap.colours && index >= 0 && index < 256)
        *color = ColorOfXRGB(port->pixMap.colours[index]);
}

SInt32 Color2Index(const RGBColor* color)
{
    if (!color) return 0;
    CGrafPtr port = CurrentPort();
    GWorldRecord* rec = port && !port->window ? RecordOf(port) : nullptr;
    CTabHandle table = rec ? rec->table : DefaultTable();
    if (!table || !*table)
        return port && port->pixMap.colours ? NearestIndex(port->pixMap.colours, XRGBOf(*color)) : 0;
    // Nearest at full 16-bit precision, lowest index on ties.
    const ColorTable& t = **table;
    SInt32 best = 0;
    // Squared differences of 16-bit channels add up to as much as 1.3e10, too large for 32 bits,
    // hence doubles.
    double bestDistance = 1e300;
    for (SInt32 i = 0; i <= t.ctSize; ++i) {
        const double dr = double(t.ctTable[i].rgb.red) - color->red,
                     dg = double(t.ctTable[i].rgb.green) - color->green,
                     db = double(t.ctTable[i].rgb.blue) - color->blue;
        const double d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

// ---- text ---------------------------------------------------------------------------------------

namespace {
std::vector<std::string>& FontFamilies()
{
    // A font number is an index into this list, and nothing is ever removed, so a number once
    // handed out keeps its meaning.
    static std::vector<std::string> families{""}; // 0: the toolkit's default
    return families;
}
} // namespace

// The number is stored unchecked; CurrentPortText deals with one that is out of range.
void TextFont(SInt16 font)
{
    if (CGrafPtr port = CurrentPort()) StateOf(port).font = font;
}
void TextFace(SInt16 face)
{
    if (CGrafPtr port = CurrentPort()) StateOf(port).face = face;
}
void TextMode(SInt16 mode)
{
    if (CGrafPtr port = CurrentPort()) StateOf(port).mode = mode;
}
void TextSize(SInt16 size)
{
    if (CGrafPtr port = CurrentPort()) StateOf(port).size = size;
}
SInt16 GetPortTextFont(CGrafPtr port)
{
    return port ? StateOf(port).font : 0;
}
SInt16 GetPortTextFace(CGrafPtr port)
{
    return port ? StateOf(port).face : 0;
}
SInt16 GetPortTextMode(CGrafPtr port)
{
    return port ? StateOf(port).mode : SInt16(srcOr);
}
SInt16 GetPortTextSize(CGrafPtr port)
{
    return port ? StateOf(port).size : 0;
}

// An unknown name is added and gets the next number, so the result does not show that such a font
// is installed. An empty or null name gives 0, the default.
void GetFNum(const unsigned char* name, SInt16* font)
{
    if (!font) return;
    *font = 0;
    if (!name || !name[0]) return;
    const std::string family = PStrToUTF8(name);
    auto& families = FontFamilies();
    for (size_t i = 1; i < families.size(); ++i)
        if (families[i] == family) {
            *font = SInt16(i);
            return;
        }
    // Stops before an index would no longer fit in an SInt16; further new names get 0.
    if (families.size() >= 0x7FFF) return;
    families.push_back(family);
    *font = SInt16(families.size() - 1);
}

void MoveTo(SInt16 h, SInt16 v)
{
    if (CGrafPtr port = CurrentPort()) StateOf(port).pen = Point{v, h};
}

void GetPen(Point* pen)
{
    CGrafPtr port = CurrentPort();
    if (pen) *pen = port ? StateOf(port).pen : Point{0, 0};
}

// Takes a snapshot of the settings, so later changes to the port don't reach it. The map pointer
// is borrowed and is good only as long as the port.
PortText CurrentPortText()
{
    CGrafPtr port = CurrentPort();
    const PortState s = port ? StateOf(port) : PortState();
    PortText t;
    const auto& families = FontFamilies();
    t.family = s.font >= 0 && size_t(s.font) < families.size() ? families[size_t(s.font)] : std::string();
    t.size = s.size;
    t.face = UInt8(s.face & 0x7F);
    t.mode = s.mode;
    t.pen = s.pen;
    t.clip = s.clip;
    t.map = port ? &port->pixMap : nullptr;
    if (t.map) {
        // An 8-bit map gets a table index; the other depths get xRGB, even at 16 bits, so a user
        // of these fields must look at the map's depth.
        t.fore = t.map->pixelSize == 8 ? ColorToPixel(t.map, &s.fore) : XRGBOf(s.fore);
        t.back = t.map->pixelSize == 8 ? ColorToPixel(t.map, &s.back) : XRGBOf(s.back);
    }
    return t;
}

// ---- CopyBits --------------------------------------------------------------------------------------

namespace {

// How a source pixel becomes a destination pixel.
struct PixelConverter
{
    const PixMap* src;
    const PixMap* dst;
    bool same;                                 // same depth (and, at 8 bits, the same colours)
    std::unordered_map<UInt32, UInt8> nearest; // xRGB -> index for an 8-bit destination

    PixelConverter(const PixMap* s, const PixMap* d) : src(s), dst(d)
    {
        // Comparing the table pointers first saves the 1024-byte comparison for maps that share
        // colours. If just one 8-bit map has colours, the two count as different.
        same = s->pixelSize == d->pixelSize &&
               (s->pixelSize != 8 || s->colours == d->colours ||
                (s->colours && d->colours && std::memcmp(s->colours, d->colours, 256 * sizeof(UInt32)) == 0));
    }

    UInt32 operator()(UInt32 p)
    {
        if (same) return p;
        if (src->pixelSize == 16 && dst->pixelSize == 32) return Widen16(p);
        if (src->pixelSize == 32 && dst->pixelSize == 16) return Narrow32(p);
        const UInt32 xrgb = PixelToXRGB(src, p);
        switch (dst->pixelSize) {
        case 16:
            return Narrow32(xrgb);
        case 32:
            return xrgb;
        case 8: {
            // NearestIndex scans 256 entries and pictures repeat their colours, so each answer is
            // remembered. The converter lasts for one copy, so the cache can't outlive a change of
            // table.
            auto it = nearest.find(xrgb);
            if (it != nearest.end()) return it->second;
            const UInt8 index = NearestIndex(dst->colours, xrgb);
            nearest.emplace(xrgb, index);
            return index;
        }
        default:
            return 0;
        }
    }
};

// ditherCopy's writer: colourises each source colour by the port's colours
// and puts it into the destination's form, carrying the difference between
// the wanted colour and the one written to the pixels still to come
// (Floyd-Steinberg: 7/16 right, 3/16, 5/16 and 1/16 on the next row).
// Errors are kept in sixteenths per channel, for the columns of one
// destination area.
class Ditherer
{
  public:
    // The colours come from the current port, which need not be the port of the destination map,
    // and are read once for the whole copy.
    Ditherer(const PixMap* d, SInt32 left, SInt32 width)
        : dst(d), area(left), current(Slots(width)), next(Slots(width))
    {
        RGBColor fc{0, 0, 0}, bc{0xFFFF, 0xFFFF, 0xFFFF};
        if (CGrafPtr port = CurrentPort()) {
            fc = StateOf(port).fore;
            bc = StateOf(port).back;
        }
        fore = XRGBOf(fc);
        back = XRGBOf(bc);
    }

    // Writes the colour `xrgb` at the destination's (x, y), global x and y
    // of the area; rows come top to bottom, columns left to right.
    void Put(SInt32 x, SInt32 y, SInt32 mapX, SInt32 mapY, UInt32 xrgb)
    {
        if (y != row) {
            // On the next row the errors gathered for it become current. On the first row, or
            // after a gap, they belong to other pixels and are dropped.
            if (y == row + 1) {
                current.swap(next);
                std::fill(next.begin(), next.end(), 0);
            } else {
                std::fill(current.begin(), current.end(), 0);
                std::fill(next.begin(), next.end(), 0);
            }
            row = y;
        }
        // Clear source bits take the fore colour and set bits the back colour. Black on white
        // leaves the source unchanged; with a fore colour of 0xFF0000 black turns red.
        const UInt32 tinted = ((~xrgb & fore) | (xrgb & back)) & 0xFFFFFF;
        const size_t at = size_t(x - area + 1) * 3; // one spare column on each side
        int wanted[3], held[3];
        for (int c = 0; c < 3; ++c) {
            const int value = int((tinted >> (16 - 8 * c)) & 0xFF) + Sixteenths(current[at + size_t(c)]);
            // Clamping keeps the wanted colour real, so accumulated errors cannot run away.
            wanted[c] = std::clamp(value, 0, 255);
        }
        const UInt32 want = (UInt32(wanted[0]) << 16) | (UInt32(wanted[1]) << 8) | UInt32(wanted[2]);
        UInt32 pixel = 0, got = 0;
        switch (dst->pixelSize) {
        case 8:
            pixel = Index(want);
            got = dst->colours ? dst->colours[pixel] & 0xFFFFFF : 0;
            break;
        case 16:
            for (int c = 0; c < 3; ++c)
                pixel |= UInt32(Nearest5(wanted[c])) << (10 - 5 * c);
            got = Widen16(pixel);
            break;
        default:
            pixel = got = want;
            break;
        }
        WritePixel(dst, mapX, mapY, pixel);
        for (int c = 0; c < 3; ++c)
            held[c] = int((got >> (16 - 8 * c)) & 0xFF);
        for (int c = 0; c < 3; ++c) {
            const int e = wanted[c] - held[c];
            if (!e) continue;
            // The whole error times its weight is stored and divided by 16 only when used, so
            // rounding happens once on the sum. An error of 32 sends 14 right, 6, 10 and 2 below,
            // which is 32 again.
            current[at + 3 + size_t(c)] += 7 * e;
            next[at - 3 + size_t(c)] += 3 * e;
            next[at + size_t(c)] += 5 * e;
            next[at + 3 + size_t(c)] += e;
        }
    }

  private:
    static size_t Slots(SInt32 width) { return size_t(std::max<SInt32>(width, 0) + 2) * 3; }

    // Rounds halves away from zero on both sides: 8 gives 1 and -8 gives -1, so errors of opposite
    // sign are treated alike.
    static int Sixteenths(int e) { return e >= 0 ? (e + 8) / 16 : -((-e + 8) / 16); }

    // The 5-bit value whose widened byte is nearest.
    static UInt32 Nearest5(int value)
    {
        auto widen = [](int v) { return (v << 3) | (v >> 2); };
        // Truncation can miss by one, so the neighbours are tried too: 7 >> 3 is 0, which widens
        // to 0, but 1 widens to 8 and is nearer.
        int best = value >> 3;
        for (int v = std::max(0, best - 1); v <= std::min(31, best + 1); ++v)
            if (std::abs(widen(v) - value) < std::abs(widen(best) - value)) best = v;
        return UInt32(best);
    }

    UInt32 Index(UInt32 xrgb)
    {
        auto it = nearest.find(xrgb);
        if (it != nearest.end()) return it->second;
        const UInt8 index = NearestIndex(dst->colours, xrgb);
        nearest.emplace(xrgb, index);
        return index;
    }

    const PixMap* dst;
    SInt32 area;
    // A value no real row precedes by one, so the first Put starts with cleared errors.
    SInt32 row = INT32_MIN;
    UInt32 fore = 0, back = 0xFFFFFF;
    std::vector<int> current, next;
    std::unordered_map<UInt32, UInt8> nearest;
};

// Columns [from, to) of a row doubled in width: each source pixel twice, in
// pairs from the first column that starts one, so the loop widens.
template <typename T> void CopyDoubled(T* d, const T* s, const SInt32* columns, SInt32 from, SInt32 to)
{
    SInt32 i = from;
    // A clipped run may begin on the second half of a pair. With source columns 3, 4, 4, 5, 5 the
    // first pixel is written alone and the pairs start at 4.
    if (i < to && i + 1 < to && columns[i + 1] != columns[i]) {
        d[i] = s[columns[i]];
        ++i;
    }
    if (i >= to) return;
    const T* p = s + columns[i];
    for (; i + 1 < to; i += 2, ++p) {
        d[i] = *p;
        d[i + 1] = *p;
    }
    // The run may also end in the middle of a pair.
    if (i < to) d[i] = *p;
}

// Same depth and colours, neither dithered nor transparent: every destination
// pixel takes its source pixel's bits, so whole runs move as bytes. The source
// column of each destination column is worked out once per call; a row of the
// destination whose source row is the one before is a copy of the row before.
template <typename T>
void CopyRows(const PixMap& source, const PixMap* dst, const Rect* srcRect, const Rect* dstRect,
              const Rect& area, RgnHandle mask)
{
    const Rect srcBounds = ToRect(source.bounds), dstBounds = ToRect(dst->bounds);
    const SInt32 sw = srcRect->right - srcRect->left, sh = srcRect->bottom - srcRect->top;
    const SInt32 dw = dstRect->right - dstRect->left, dh = dstRect->bottom - dstRect->top;
    const SInt32 width = area.right - area.left;
    // Columns are counted from area.left; -1 where the source map has none. The
    // source column never falls as the destination column rises, so the columns
    // that have one are a single run [first, last).
    std::vector<SInt32> columns(size_t(width), -1);
    SInt32 first = width, last = 0;
    for (SInt32 i = 0; i < width; ++i) {
        // Scales the offset and truncates: 3 source columns over 6 give 0, 0, 1, 1, 2, 2, and 4
        // over 2 give 0, 2. CopyBitsWith uses the same formula, so both routes pick the same
        // pixels.
        const SInt32 sx = srcRect->left + SInt32((SInt64(area.left + i - dstRect->left) * sw) / dw);
        if (sx < srcBounds.left || sx >= srcBounds.right) continue;
        columns[size_t(i)] = sx - srcBounds.left;
        first = std::min(first, i);
        last = i + 1;
    }
    if (first >= last) return;
    const bool unit = sw == dw, doubled = dw == 2 * sw;
    const size_t srcRowBytes = size_t(source.rowBytes & 0x7FFF), dstRowBytes = size_t(dst->rowBytes & 0x7FFF);
    // Stands in for a region's row when there is no mask, so one span loop serves both cases.
    const std::vector<std::pair<SInt32, SInt32>> whole{{area.left, area.right}};
    SInt32 previous = INT32_MIN;
    for (SInt32 y = area.top; y < area.bottom; ++y) {
        const SInt32 sy = srcRect->top + SInt32((SInt64(y - dstRect->top) * sh) / dh);
        if (sy < srcBounds.top || sy >= srcBounds.bottom) continue;
        const auto* spans = mask ? mask->Row(y) : &whole;
        if (!spans) continue;
        // Points at the pixel for area.left, so `d` is indexed by the same column numbers as
        // `columns`.
        T* d = reinterpret_cast<T*>(static_cast<char*>(dst->baseAddr) +
                                    size_t(y - dstBounds.top) * dstRowBytes) -
               dstBounds.left + area.left;
        // The row above already holds this result, as repeated source rows come one after another.
        // With a mask it may be only partly written, so the shortcut is not taken.
        if (!mask && sy == previous) {
            std::memcpy(d + first, reinterpret_cast<const char*>(d + first) - dstRowBytes,
                        size_t(last - first) * sizeof(T));
            continue;
        }
        previous = sy;
        const T* s = reinterpret_cast<const T*>(static_cast<const char*>(source.baseAddr) +
                                                size_t(sy - srcBounds.top) * srcRowBytes);
        for (const auto& span : *spans) {
            // Mask spans are in destination coordinates; they are shifted to count from area.left
            // and cut to the columns that have a source.
            const SInt32 from = std::max(span.first - area.left, first);
            const SInt32 to = std::min(span.second - area.left, last);
            if (from >= to) continue;
            // At equal widths the source columns are consecutive, so a whole run moves at once.
            if (unit)
                std::memcpy(d + from, s + columns[size_t(from)], size_t(to - from) * sizeof(T));
            else if (doubled)
                CopyDoubled(d, s, columns.data(), from, to);
            else
                for (SInt32 i = from; i < to; ++i)
                    d[i] = s[columns[size_t(i)]];
        }
    }
}

// Maps srcRect onto dstRect with nearest-pixel scaling, inside the destination's bounds and the
// mask. Destination pixels whose source falls outside the source map are left untouched, and a
// null map or an empty rectangle makes it do nothing.
void CopyBitsWith(const PixMap* src, const PixMap* dst, const Rect* srcRect, const Rect* dstRect, SInt16 mode,
                  RgnHandle mask, bool byRows)
{
    if (!src || !dst || !srcRect || !dstRect || !src->baseAddr || !dst->baseAddr) return;
    if (EmptyRect(srcRect) || EmptyRect(dstRect)) return;
    if (BytesPerPixel(src->pixelSize) == 0 || BytesPerPixel(dst->pixelSize) == 0) return;
    const Rect srcBounds = ToRect(src->bounds), dstBounds = ToRect(dst->bounds);
    Rect area;
    if (!SectRect(dstRect, &dstBounds, &area)) return;
    // Narrowing to the mask's box first spares the loops the rows and columns the mask cannot
    // reach.
    if (mask && !SectRect(&area, &mask->bbox, &area)) return;
    const SInt32 sw = srcRect->right - srcRect->left, sh = srcRect->bottom - srcRect->top;
    const SInt32 dw = dstRect->right - dstRect->left, dh = dstRect->bottom - dstRect->top;
    PixelConverter convert(src, dst);
    // Reading and writing one map: go through a copy of the source rows first.
    std::vector<char> copy;
    // A shallow copy whose base address alone may be redirected; depth, colours and bounds still
    // match `src`.
    PixMap source = *src;
    if (src->baseAddr == dst->baseAddr) {
        const size_t size = size_t(src->rowBytes & 0x7FFF) * size_t(src->bounds.bottom - src->bounds.top);
        copy.assign(static_cast<const char*>(src->baseAddr), static_cast<const char*>(src->baseAddr) + size);
        source.baseAddr = copy.data();
    }
    // Rows can move as bytes only if each pixel keeps its bits and none is left out, which rules
    // out dithering and transparency.
    if (byRows && convert.same && mode != ditherCopy && mode != transparent) {
        switch (dst->pixelSize) {
        case 8:
            return CopyRows<UInt8>(source, dst, srcRect, dstRect, area, mask);
        case 16:
            return CopyRows<UInt16>(source, dst, srcRect, dstRect, area, mask);
        default:
            return CopyRows<UInt32>(source, dst, srcRect, dstRect, area, mask);
        }
    }
    std::optional<Ditherer> dither;
    if (mode == ditherCopy) dither.emplace(dst, area.left, area.right - area.left);
    // Transparent copies leave out the source's pixels of the background colour.
    std::optional<UInt32> clear;
    if (mode == transparent) {
        RGBColor back{0xFFFF, 0xFFFF, 0xFFFF};
        if (CGrafPtr port = CurrentPort()) back = StateOf(port).back;
        // Made in the source's form because the test below sees the pixel before conversion. The
        // colour is the current port's, not one tied to the destination map.
        clear = ColorToPixel(src, &back);
    }
    for (SInt32 y = area.top; y < area.bottom; ++y) {
        const SInt32 sy = srcRect->top + SInt32((SInt64(y - dstRect->top) * sh) / dh);
        if (sy < srcBounds.top || sy >= srcBounds.bottom) continue;
        const auto* spans = mask ? mask->Row(y) : nullptr;
        if (mask && !spans) continue;
        for (SInt32 x = area.left; x < area.right; ++x) {
            if (mask) {
                bool inside = false;
                for (auto& s : *spans)
                    if (x >= s.first && x < s.second) {
                        inside = true;
                        break;
                    }
                if (!inside) continue;
            }
            const SInt32 sx = srcRect->left + SInt32((SInt64(x - dstRect->left) * sw) / dw);
            if (sx < srcBounds.left || sx >= srcBounds.right) continue;
            const UInt32 pixel = ReadPixel(&source, sx - srcBounds.left, sy - srcBounds.top);
            // Bits that carry no colour, the top byte at 32 bits and bit 15 at 16, are masked off
            // so they cannot spoil the match.
            if (clear && (src->pixelSize == 32   ? (pixel & 0xFFFFFF) == *clear
                          : src->pixelSize == 16 ? (pixel & 0x7FFF) == *clear
                                                 : pixel == *clear))
                continue;
            if (dither)
                dither->Put(x, y, x - dstBounds.left, y - dstBounds.top, PixelToXRGB(&source, pixel));
            else
                WritePixel(dst, x - dstBounds.left, y - dstBounds.top, convert(pixel));
        }
    }
}

} // namespace

void CopyBits(const PixMap* src, const PixMap* dst, const Rect* srcRect, const Rect* dstRect, SInt16 mode,
              RgnHandle mask)
{
    CopyBitsWith(src, dst, srcRect, dstRect, mode, mask, true);
}

// Leaves out the row shortcut, so each pixel is read, converted and written by itself; the result
// matches CopyBits.
void CopyBitsPixelByPixel(const PixMap* src, const PixMap* dst, const Rect* srcRect, const Rect* dstRect,
                          SInt16 mode, RgnHandle mask)
{
    CopyBitsWith(src, dst, srcRect, dstRect, mode, mask, false);
}

void CopyBits(PixMapHandle src, const PixMap* dst, const Rect* srcRect, const Rect* dstRect, SInt16 mode,
              RgnHandle mask)
{
    // A null handle is passed on as a null map, for which the copy does nothing.
    CopyBits(src ? *src : nullptr, dst, srcRect, dstRect, mode, mask);
}

void CopyBits(PixMapHandle src, PixMapHandle dst, const Rect* srcRect, const Rect* dstRect, SInt16 mode,
              RgnHandle mask)
{
    CopyBits(src ? *src : nullptr, dst ? *dst : nullptr, srcRect, dstRect, mode, mask);
}

// ---- pictures ---------------------------------------------------------------------------------------

PicHandle MakePicture(PixMapHandle pixMap, const Rect* rect)
{
    // The caller owns the returned picture and releases it with KillPicture. Null means an empty
    // rectangle, a missing map or no memory.
    if (EmptyRect(rect) || !pixMap || !*pixMap) return nullptr;
    PushPort();
    ::SetPort_(pixMap, nullptr);
    const SInt32 w = rect->right - rect->left, h = rect->bottom - rect->top;
    auto* pic = new (std::nothrow) Picture();
    auto* handle = pic ? new (std::nothrow) PicPtr(pic) : nullptr;
    UInt32* pixels = handle ? new (std::nothrow) UInt32[size_t(w) * size_t(h)]() : nullptr;
    // The three allocations are chained, so a failure in any of them ends with null pixels, and
    // one block cleans up whatever was made.
    if (!pixels) {
        delete handle;
        delete pic;
        PopPort();
        return nullptr;
    }
    pic->picFrame = *rect;
    pic->width = w;
    pic->height = h;
    pic->pixels = pixels;
    // Record the rectangle as it shows, in 32-bit colour (outside the map: white).
    NQPPixMap image{pixels, w * 4, NQPRect{rect->top, rect->left, rect->bottom, rect->right}, 32, nullptr};
    std::fill(pixels, pixels + size_t(w) * size_t(h), 0x00FFFFFFu);
    CopyBits(*pixMap, &image, rect, rect, srcCopy, nullptr);
    PopPort();
    return handle;
}

void KillPicture(PicHandle picture)
{
    if (!picture) return;
    if (*picture) {
        // Frees from the inside out, since each level is reached through the next. The caller's
        // handle is dangling afterwards.
        delete[](*picture)->pixels;
        delete *picture;
    }
    delete picture;
}

Rect QDGetPictureBounds(PicHandle picture)
{
    return picture && *picture ? (*picture)->picFrame : Rect{0, 0, 0, 0};
}

void DrawPicture(PicHandle picture, const Rect* rect)
{
    CGrafPtr port = CurrentPort();
    if (!picture || !*picture || !port || !rect) return;
    const Picture& pic = **picture;
    NQPPixMap image{pic.pixels, pic.width * 4,
                    NQPRect{pic.picFrame.top, pic.picFrame.left, pic.picFrame.bottom, pic.picFrame.right}, 32,
                    nullptr};
    // Scales the recorded frame to `rect`. The copy is limited by the port's map, not by its clip
    // rectangle.
    CopyBits(&image, &port->pixMap, &pic.picFrame, rect, srcCopy, nullptr);
}

namespace {
// Makes the map's world current just for the drawing and puts the caller's port back afterwards.
Rect DrawInto(PicHandle pict, PixMapHandle pixMap, const Rect& r)
{
    PushPort();
    SetGWorld(GetPixMapGWorld(pixMap), nullptr);
    DrawPicture(pict, &r);
    PopPort();
    return r;
}

void FrameSize(PicHandle pict, SInt16* w, SInt16* h)
{
    const Rect frame = QDGetPictureBounds(pict);
    *w = SInt16(frame.right - frame.left);
    *h = SInt16(frame.bottom - frame.top);
}
} // namespace

Rect PlacePicHandle_Point(PicHandle pict, PixMapHandle pixMap, SInt16 h, SInt16 v, UInt8 centred,
                          WindowRef window, Rect* placed)
{
    if (!pict) return Rect{0, 0, 0, 0};
    SInt16 w, ht;
    FrameSize(pict, &w, &ht);
    Rect r;
    if (centred) {
        // These globals are updated only in the centred case.
        rectW = w;
        rectH = ht;
        const CGrafPtr port = NQP_PortOfWindow(PlatformWindow(window ? window : mainWIND));
        const Rect p = port ? ToRect(port->pixMap.bounds) : Rect{0, 0, 0, 0};
        // `h` and `v` are offsets from the window's centre here. In a window 640 wide a picture
        // 100 wide with h = 10 starts at 320 + 10 - 50 = 280. Without a port the centre is taken
        // as (0, 0).
        r.left = SInt16(p.left + (p.right - p.left) / 2 + h - w / 2);
        r.top = SInt16(p.top + (p.bottom - p.top) / 2 + v - ht / 2);
    } else {
        r.left = h;
        r.top = v;
    }
    r.right = SInt16(r.left + w);
    r.bottom = SInt16(r.top + ht);
    DrawInto(pict, pixMap, r);
    if (placed) *placed = r;
    return r;
}

Rect PlacePicHandle_Coord(PicHandle pict, PixMapHandle pixMap, SInt16 left, SInt16 top, SInt16 right,
                          SInt16 bottom, WindowRef, Rect* placed)
{
    if (!pict) return Rect{0, 0, 0, 0};
    // `placed` receives the picture's own frame, while the return value is the rectangle drawn
    // into.
    if (placed) *placed = QDGetPictureBounds(pict);
    return DrawInto(pict, pixMap, Rect{top, left, bottom, right});
}

Rect PlacePicHandle_Rect(PicHandle pict, PixMapHandle pixMap, Rect rect, WindowRef window, Rect* placed)
{
    return PlacePicHandle_Coord(pict, pixMap, rect.left, rect.top, rect.right, rect.bottom, window, placed);
}

// Centres the picture across `rect` and stands it on the bottom edge at its own size. `rect` is
// rewritten to the area used.
Rect PlacePicHandle_Base(PicHandle pict, PixMapHandle pixMap, Rect* rect, WindowRef, Rect* placed)
{
    if (!pict || !rect) return Rect{0, 0, 0, 0};
    if (placed) *placed = QDGetPictureBounds(pict);
    SInt16 w, ht;
    FrameSize(pict, &w, &ht);
    rectW = w;
    // Uses the old right edge, so it must come before the next line. With edges at 100 and 200 and
    // a picture 40 wide, left becomes 130 and right 170.
    rect->left = SInt16(rect->left + (rect->right - rect->left) / 2 - w / 2);
    rect->right = SInt16(rect->left + w);
    rectH = ht;
    rect->top = SInt16(rect->bottom - ht);
    // Drawn into the named map's world, not whichever port happens to be current.
    return DrawInto(pict, pixMap, *rect);
}

Rect PlacePictFile_Point(const char*, PixMapHandle, SInt16, SInt16, WindowRef, Rect*)
{
    return Rect{0, 0, 0, 0};
}
Rect PlacePictFile_Coord(const char*, PixMapHandle, SInt16, SInt16, SInt16, SInt16, WindowRef, Rect*)
{
    return Rect{0, 0, 0, 0};
}
Rect PlacePictFile_Rect(const char*, PixMapHandle, Rect*, WindowRef, Rect*)
{
    return Rect{0, 0, 0, 0};
}
Rect PlacePictFile_Base(const char*, PixMapHandle, Rect*, WindowRef, Rect*)
{
    return Rect{0, 0, 0, 0};
}

// Writes 512 zero bytes, the frame as four shorts (top, left, bottom, right) and then one 32-bit
// value per pixel, row by row. Null pictures, names too long and each failed step end with an
// error code.
OSErr SavePictFile(PicHandle picture, const unsigned char* name, FileClass* folder)
{
    if (!picture || !*picture) {
        ErrorDialog("The picHandle is nil", "SavePictFile()", 0, 1);
        return paramErr;
    }
    // Leaves room for the four characters of ".pct" within the 255 a Pascal string can hold.
    if (!name || name[0] > 251) return paramErr;
    Str255 fileName;
    CopyString255(name, fileName);
    AddString255(reinterpret_cast<const unsigned char*>("\x04.pct"), fileName);
    FileClass file;
    OSErr err = FindNewFile(&file, fileName, folder, FourCC("ogle"), FourCC("PICT"), nullptr);
    if (err) return err;
    const Picture& pic = **picture;
    const size_t pixels = size_t(pic.width) * size_t(pic.height);
    std::vector<unsigned char> bytes;
    try {
        // Sized in advance because the writes below do no checking: a 10 x 10 picture takes 512 +
        // 8 + 400 = 920 bytes. The zero fill also supplies the header.
        bytes.assign(512 + 8 + pixels * 4, 0);
    } catch (const std::bad_alloc&) {
        ErrorDialog("Sorry, a memory error has occured.", "SavePictFile()", 0, 1);
        return memFullErr;
    }
    unsigned char* p = bytes.data() + 512;
    PtrWrite_Short(p, pic.picFrame.top);
    PtrWrite_Short(p, pic.picFrame.left);
    PtrWrite_Short(p, pic.picFrame.bottom);
    PtrWrite_Short(p, pic.picFrame.right);
    for (size_t i = 0; i < pixels; ++i)
        PtrWrite_Long(p, SInt32(pic.pixels[i]));
    FILE* stream = OpenFile(PathOfFSRef(&file.ref).c_str(), "wb");
    if (!stream) return -1;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
    // The close comes first in the condition, so the stream is closed even after a short write.
    // Its result counts too, as buffered data may fail to reach the disk only then.
    return CloseFile(&stream) == 0 && written ? OSErr(noErr) : OSErr(-1);
}

void ReportPictError(OSType code, const unsigned char* name, OSErr error)
{
    if (error == 0) return;
    // This error gets a text naming the item, the four-character code followed by the quoted name.
    // Other nonzero errors fall through to the memory message.
    if (error == -192) {
        // Each piece is added only while the text stays within 31 characters.
        Str31 text;
        // Unpacks the code from its highest byte down, which is the order its characters are read
        // in.
        const char four[5] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code), 0};
        CopyCString(four, text);
        AddCString("    \"", text);
        AddString(name, text);
        AddCString("\"", text);
        const unsigned char noDetail[1] = {0};
        ErrorDialog(text, noDetail, 0, 1);
        return;
    }
    ErrorDialog("Sorry, a memory error has occured.", "PlacePicture_xxxx()", 0, 1);
}

// ---- patterns ------------------------------------------------------------------------

Pattern* GetQDGlobalsBlack(Pattern* pattern)
{
    // A set bit lets the pen mark that pixel, so this pattern paints everywhere.
    if (pattern) *pattern = Pattern{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
    return pattern;
}

Pattern* GetQDGlobalsWhite(Pattern* pattern)
{
    // With no bits set, a pen that follows the pattern touches no pixel at all.
    if (pattern) *pattern = Pattern{{0, 0, 0, 0, 0, 0, 0, 0}};
    return pattern;
}

Pattern* GetQDGlobalsGray(Pattern* pattern)
{
    // The two bytes are complements and alternate row by row, a checkerboard in which half of the
    // pixels are marked.
    if (pattern) *pattern = Pattern{{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}};
    return pattern;
}

/*
 * Makes, copies, loads and saves colour tables, and builds lookup tables that map one pixel value
 * to another. A colour table is a handle to a block sized for its entries, while a lookup table is
 * a plain array whose size follows APPL.depth: 32,768 two-byte entries at 16, 256 bytes at 8.
 * Since the lookup functions work out the size from the depth at each call, a table must be used
 * at the depth it was made for. The builders turn an index into RGB, change it as HSV or HSL, and
 * store the index of the resulting colour.
 */
#include "NQ_ColorTables.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "NQ_Report.h"
#include "NQ_Globals.h"
#include "NQ_ImageUtilsOLD.h"
#include "NQ_PLISTs.h"
#include "NQ_Paths.h"
#include "NQ_PixMaps.h"
#include "NQ_Ports.h"
#include "NQ_StringUtils.h"

CTabHandle mainCLUT;

// ---- colour tables ----------------------------------------------------------------

namespace {
SInt32 nextSeed = 1024; // below are the fixed seeds of built-in tables

size_t CTabBytes(SInt16 entries)
{
    // Counts the header up to the array plus the entries asked for, whatever length the struct
    // declares for the array.
    return offsetof(ColorTable, ctTable) + sizeof(ColorSpec) * size_t(entries);
}
} // namespace

SInt32 GetCTSeed()
{
    return nextSeed++;
}

CTabHandle NewCTab(SInt16 entries)
{
    // The count runs from 1 to 256, but ctSize holds the last index, so 256 entries are stored as
    // 255. Loops over a table therefore run to ctSize inclusive.
    if (entries < 1 || entries > 256) return nullptr;
    auto* table = static_cast<CTabPtr>(::operator new(CTabBytes(entries), std::nothrow));
    if (!table) return nullptr;
    // Loaders rely on this clearing: an entry that a file leaves out stays black with value 0.
    std::memset(static_cast<void*>(table), 0, CTabBytes(entries));
    auto* handle = new (std::nothrow) CTabPtr(table);
    if (!handle) {
        ::operator delete(table);
        return nullptr;
    }
    table->ctSeed = GetCTSeed();
    table->ctSize = SInt16(entries - 1);
    return handle;
}

void DisposeCTable(CTabHandle table)
{
    // Takes handles made by NewCTab: the block came from the raw operator new and the handle from
    // a plain new, and each is released in the matching way. The block goes first, because it is
    // reached through the handle.
    if (!table) return;
    ::operator delete(*table);
    delete table;
}

CTabHandle CloneCTab(CTabHandle table)
{
    if (!table || !*table) return nullptr;
    CTabHandle copy = NewCTab(SInt16((*table)->ctSize + 1));
    // The copy covers the header too, so the clone carries the source's seed instead of the fresh
    // one NewCTab gave it.
    if (copy) std::memcpy(static_cast<void*>(*copy), *table, CTabBytes(SInt16((*table)->ctSize + 1)));
    return copy;
}

namespace {
// The standard 8-bit table: a 6 x 6 x 6 cube from white down (its black moved
// to the end), then ten-step ramps of red, green, blue and grey, then black.
CTabHandle StandardTable8()
{
    CTabHandle table = NewCTab(256);
    if (!table) return nullptr;
    ColorTable& t = **table;
    // Replaces the fresh seed with the fixed one, so two tables built here share a seed; NewCTable
    // gives its own table a new one.
    t.ctSeed = 8;
    int i = 0;
    for (int r = 5; r >= 0; --r)
        for (int g = 5; g >= 0; --g)
            for (int b = 5; b >= 0; --b) {
                // Skipping black leaves 215 cube colours; 40 ramp colours and the final black
                // bring the total to 256.
                if (r + g + b == 0) continue;
                // Five steps of 0x3333 reach 0xFFFF exactly. Index 0 is white, and index 1 has
                // blue one step lower at 0xCCCC.
                t.ctTable[i].rgb = RGBColor{UInt16(r * 0x3333), UInt16(g * 0x3333), UInt16(b * 0x3333)};
                ++i;
            }
    // The multiples of 0x3333 are left out, because the cube already holds those levels.
    static const UInt16 ramp[10] = {0xEEEE, 0xDDDD, 0xBBBB, 0xAAAA, 0x8888,
                                    0x7777, 0x5555, 0x4444, 0x2222, 0x1111};
    for (int channel = 0; channel < 4; ++channel)
        for (UInt16 level : ramp) {
            // i runs on from the cube, so the ramps fill 215 to 254 and leave 255 for black.
            RGBColor& c = t.ctTable[i++].rgb;
            c.red = channel == 0 || channel == 3 ? level : 0;
            c.green = channel == 1 || channel == 3 ? level : 0;
            c.blue = channel == 2 || channel == 3 ? level : 0;
        }
    t.ctTable[i].rgb = RGBColor{0, 0, 0};
    for (int k = 0; k < 256; ++k)
        t.ctTable[k].value = SInt16(k);
    return table;
}
} // namespace

CTabHandle LoadCTableFile(const char* path)
{
    if (!path) return nullptr;
    FILE* file = OpenFile(path, "rb");
    if (!file) return nullptr;
    PlistTag tree;
    const short loaded = tree.LoadFile(file);
    CloseFile(&file);
    CTabHandle table = nullptr;
    long size = -1, seed = 0, flags = 0;
    // ctSize is the last index, so 0 to 255 are accepted; without a usable size no table is made.
    if (loaded == 0 && tree.GetNumber("ctSize", &size, 0) && size >= 0 && size <= 255) {
        table = NewCTab(SInt16(size + 1));
        if (table) {
            ColorTable& t = **table;
            tree.GetNumber("ctSeed", &seed, 0);
            tree.GetNumber("ctFlags", &flags, 0);
            // The file's seed replaces the one NewCTab drew.
            t.ctSeed = SInt32(seed);
            t.ctFlags = SInt16(flags);
            if (PlistTag* entries = tree.FindDictionary("ctTable", 0)) {
                for (long i = 0; i <= size; ++i) {
                    // The key names, such as "rgb 0" and "value 0", must stay the same as those
                    // SaveCTableFile writes.
                    const std::string n = std::to_string(i);
                    if (PlistTag* rgb = entries->FindDictionary(("rgb " + n).c_str(), 0)) {
                        long red = 0, green = 0, blue = 0;
                        rgb->GetNumber("Red", &red, 0);
                        rgb->GetNumber("Green", &green, 0);
                        rgb->GetNumber("Blue", &blue, 0);
                        t.ctTable[i].rgb = RGBColor{UInt16(red), UInt16(green), UInt16(blue)};
                    }
                    long value = 0;
                    if (entries->GetNumber(("value " + n).c_str(), &value, 0))
                        t.ctTable[i].value = SInt16(value);
                }
            }
        }
    }
    // The table holds copies of the numbers, so the tree can be emptied on success and failure
    // alike.
    tree.DeleteChildren();
    return table;
}

SInt16 SaveCTableFile(CTabHandle table, const char* path)
{
    if (!table || !*table || !path) return -1;
    const ColorTable& t = **table;
    PlistTag tree;
    tree.NewLong("ctSeed", t.ctSeed);
    tree.NewShort("ctFlags", t.ctFlags);
    tree.NewShort("ctSize", t.ctSize);
    PlistTag* entries = tree.NewDictionary("ctTable");
    for (int i = 0; entries && i <= t.ctSize; ++i) {
        const std::string n = std::to_string(i);
        if (PlistTag* rgb = entries->NewDictionary(("rgb " + n).c_str())) {
            // Written as longs because a component can reach 65535, which does not fit a signed
            // short.
            rgb->NewLong("Red", t.ctTable[i].rgb.red);
            rgb->NewLong("Green", t.ctTable[i].rgb.green);
            rgb->NewLong("Blue", t.ctTable[i].rgb.blue);
        }
        entries->NewShort(("value " + n).c_str(), t.ctTable[i].value);
    }
    SInt16 result = -1;
    if (FILE* file = OpenFile(path, "wb")) {
        const short written = tree.SaveFile(file);
        // Closing can fail too, when buffered data is flushed, so success needs both the write and
        // the close.
        const SInt16 closed = CloseFile(&file);
        result = written == 0 && closed == 0 ? 0 : -1;
    }
    tree.DeleteChildren();
    return result;
}

CTabHandle GetCTable(SInt16 id)
{
    // The 8-bit table is built in code; other ids are read from a plist named after the number.
    if (id == 8) return StandardTable8();
    std::string path;
    if (!JoinPathName(resourcesFOLD + "/Color Tables", (std::to_string(id) + ".plist").c_str(), &path))
        return nullptr;
    return LoadCTableFile(path.c_str());
}

CTabHandle GetNamedCTable(const unsigned char* name)
{
    if (!name || !name[0]) return nullptr;
    std::string path;
    // The name is a Pascal string: its first byte is the length, and no terminating zero is
    // assumed.
    const std::string fileName = std::string(reinterpret_cast<const char*>(name + 1), name[0]) + ".plist";
    if (!JoinPathName(resourcesFOLD + "/Color Tables", fileName.c_str(), &path)) return nullptr;
    return LoadCTableFile(path.c_str());
}

void CopyCTable(CTabHandle source, CTabHandle destination)
{
    if (!source || !*source) {
        ErrorDialog("srceClut is nil.", "CopyCTable();", 0, 1);
        return;
    }
    if (!destination || !*destination) {
        ErrorDialog("destClut is nil.", "CopyCTable();", 0, 1);
        return;
    }
    ColorTable& s = **source;
    ColorTable& d = **destination;
    // Entries beyond either table are never touched.
    const int last = std::min(s.ctSize, d.ctSize);
    for (int i = 0; i <= last; ++i)
        d.ctTable[i] = s.ctTable[i];
    d.ctSeed = s.ctSeed;
    // The destination may shrink: copying 16 entries into a 256-entry table sets ctSize to 15. Its
    // block keeps its size, but later copies into it stop at 16 entries as well.
    d.ctSize = SInt16(last);
    d.ctFlags = s.ctFlags;
}

void LoadCTable(CTabHandle* table, SInt16 id)
{
    if (!table) return;
    // The old table is gone before the new one is read, so a failed load leaves the caller with
    // null.
    DisposeCTable(*table);
    *table = GetCTable(id);
}

void NewCTable(CTabHandle* table)
{
    // Unlike LoadCTable, this overwrites the handle without releasing it, so the caller disposes
    // of an old table first.
    if (!table) return;
    *table = GetCTable(8);
    if (*table) (**table)->ctSeed = GetCTSeed();
}

// ---- lookup tables ---------------------------------------------------------------------

void DisposeLookupTable(Ptr* table)
{
    if (!table || !*table) return;
    delete[] * table;
    *table = nullptr;
}

void NewLookupTable(Ptr* table)
{
    if (!table) return;
    DisposeLookupTable(table);
    // The size is in bytes, so 65536 holds 32,768 two-byte entries. At other depths no table is
    // made and the pointer stays null.
    const size_t size = APPL.depth == 16 ? 65536 : APPL.depth == 8 ? 256 : 0;
    if (!size) return;
    *table = new (std::nothrow) char[size]();
    if (!*table) {
        ErrorDialog("Sorry, a memory error has occured.", "NewLookupTable()", 1, 1);
        return;
    }
    ResetLookupTable(table);
}

void ResetLookupTable(Ptr* table)
{
    if (!table || !*table) return;
    // Writes the identity, each entry holding its own index, so that a lookup changes nothing.
    // This is the starting point for builders that read the table's present contents.
    if (APPL.depth == 16) {
        auto* t = reinterpret_cast<UInt16*>(*table);
        for (int i = 0; i < 32768; ++i)
            t[i] = UInt16(i);
    } else if (APPL.depth == 8) {
        auto* t = reinterpret_cast<UInt8*>(*table);
        for (int i = 0; i < 256; ++i)
            t[i] = UInt8(i);
    }
}

void CopyLookupTable(Ptr source, Ptr destination)
{
    // Both tables must have the full size for the current depth, as no length is passed.
    if (!source || !destination) return;
    if (APPL.depth == 16)
        std::memcpy(destination, source, 65536);
    else if (APPL.depth == 8)
        std::memcpy(destination, source, 256);
}

void LoadLookupTable16(Ptr* table, const unsigned char* name)
{
    if (!table) return;
    std::string path;
    // The name is Mac Roman, as the join expects.
    std::string fileName =
        name ? std::string(reinterpret_cast<const char*>(name + 1), name[0]) + ".tabl" : std::string();
    // The file is read into a local buffer first, so a failed load leaves the caller's table as it
    // was.
    unsigned char bytes[65536];
    bool loaded = false;
    if (name && JoinPathName(resourcesFOLD, fileName.c_str(), &path)) {
        // The file must hold exactly the table: a shorter one would leave
        // entries unset, a longer one is not a table.
        if (FILE* file = std::fopen(path.c_str(), "rb")) {
            loaded = std::fread(bytes, 1, sizeof bytes, file) == sizeof bytes && std::fgetc(file) == EOF;
            std::fclose(file);
        }
    }
    if (!loaded) {
        const unsigned char noName[1] = {0};
        // The leading 0x13 is the Pascal length byte for the 19 characters that follow.
        ErrorDialog(reinterpret_cast<const unsigned char*>("\x13LoadLookupTable16()"), name ? name : noName,
                    0, 1);
        return;
    }
    DisposeLookupTable(table);
    *table = new (std::nothrow) char[65536];
    if (!*table) {
        ErrorDialog("Sorry, a memory error has occured.", "NewLookupTable()", 1, 1);
        return;
    }
    auto* t = reinterpret_cast<UInt16*>(*table);
    // The file stores the high byte first, so bytes 0x7C and 0x00 give 0x7C00 on any machine.
    for (int i = 0; i < 32768; ++i)
        t[i] = UInt16((bytes[2 * i] << 8) | bytes[2 * i + 1]);
}

SInt16 LoadLookupTable_PNG(Ptr* table, const char* path)
{
    if (!table) return -1;
    // A table held already is written as 32,768 entries only when the depth
    // says it has them; at other depths it may be 256 bytes.
    if (*table && APPL.depth != 16) return -1;
    PushPort();
    GWorldPtr world = nullptr;
    // 128 rows of 256 pixels give 32,768, one pixel for each entry of a 16-bit table.
    Rect bounds{0, 0, 128, 256};
    SInt16 result = -1;
    if (NewGWorld(&world, 16, &bounds, mainCLUT, nullptr, keepLocal | kNativeEndianPixMap) == noErr &&
        world) {
        // GetCPixel reads the current port, so the offscreen world has to be current during the
        // loop below.
        SetGWorld(world, nullptr);
        const Rect placed = PlacePNG_Point(path, GetGWorldPixMap(world), 0, 0, nullptr);
        if (!EmptyRect(&placed)) {
            // A table the caller already holds is filled in place; one allocated here passes to
            // the caller.
            if (!*table) {
                *table = new (std::nothrow) char[65536]();
                if (!*table) ErrorDialog("Sorry, a memory error has occured.", "NewLookupTable()", 1, 1);
            }
            if (*table) {
                auto* t = reinterpret_cast<UInt16*>(*table);
                for (int i = 0; i < 32768; ++i) {
                    RGBColor c;
                    // Entry 1000 comes from column 232 of row 3, since 3 * 256 + 232 = 1000.
                    GetCPixel(SInt16(i % 256), SInt16(i / 256), &c);
                    t[i] = RGBTo16(c);
                }
                result = 0;
            }
        }
    }
    // The saved port comes back before the world is disposed of, so the current port is not left
    // on a released world.
    PopPort();
    DisposeGWorld(world);
    return result;
}

// ---- colours ----------------------------------------------------------------------------

SInt32 Minimum(SInt32 a, SInt32 b, SInt32 c)
{
    return std::min(a, std::min(b, c));
}
SInt32 Maximum(SInt32 a, SInt32 b, SInt32 c)
{
    return std::max(a, std::max(b, c));
}

namespace {
// One sixth of the hue circle, which spans 65536 steps.
constexpr double kSector = 65536.0 / 6.0; // 10922.667
}

void RGBToHSV(const RGBColor* rgb, HSVColor* hsv)
{
    const SInt32 r = rgb->red, g = rgb->green, b = rgb->blue;
    const SInt32 max = Maximum(r, g, b), min = Minimum(r, g, b);
    hsv->value = UInt16(max);
    if (max == 0) {
        hsv->hue = hsv->saturation = 0;
        return;
    }
    const SInt32 delta = max - min;
    // The largest product, 65535 * 65535, still fits 32 unsigned bits; signed arithmetic would
    // overflow.
    hsv->saturation = UInt16(UInt32(delta) * 65535u / UInt32(max));
    if (delta == 0) {
        hsv->hue = 0;
        return;
    }
    // The largest component picks the base, 0 for red, 21845 for green and 43690 for blue, and the
    // other two move the hue up to a sixth of the circle either way.
    double hue;
    if (r == max)
        hue = (g - b) * kSector / delta;
    else if (g == max)
        hue = (b - r) * kSector / delta + 21845;
    else
        hue = (r - g) * kSector / delta + 43690;
    // The hue is negative when red is largest and blue exceeds green. Going through a signed
    // integer makes it wrap: full red and blue give -10922, stored as 54614.
    hsv->hue = UInt16(SInt32(hue));
}

void HSVToRGB(const HSVColor* hsv, RGBColor* rgb)
{
    const UInt32 v = hsv->value, s = hsv->saturation;
    // Greys return early to stay exact; the shifts below would turn 65535 into 65534.
    if (s == 0) {
        rgb->red = rgb->green = rgb->blue = UInt16(v);
        return;
    }
    // This is the hue times six, with the sector in the high word and the position within it in
    // the low word. Hue 16384 gives 98304, which is sector 1 and f 32768; the largest hue, 65535,
    // still falls in sector 5.
    const UInt32 e = UInt32(hsv->hue * 65536.0 / kSector);
    const UInt32 sector = e >> 16, f = e & 0xFFFF;
    // p is the lowest component, q falls across a sector as f grows, and t rises. Each sector
    // below places these three and v differently.
    const UInt16 p = UInt16(((65535 - s) * v) >> 16);
    const UInt16 q = UInt16((UInt64(65535 - s * f / 65536) * v) >> 16);
    const UInt16 t = UInt16((UInt64(65535 - (((65535 - f) * s) >> 16)) * v) >> 16);
    const UInt16 vv = UInt16(v);
    switch (sector) {
    case 0:
        *rgb = RGBColor{vv, t, p};
        break;
    case 1:
        *rgb = RGBColor{q, vv, p};
        break;
    case 2:
        *rgb = RGBColor{p, vv, t};
        break;
    case 3:
        *rgb = RGBColor{p, q, vv};
        break;
    case 4:
        *rgb = RGBColor{t, p, vv};
        break;
    case 5:
        *rgb = RGBColor{vv, p, q};
        break;
    default:
        *rgb = RGBColor{0, 0, 0};
        break;
    }
}

void RGB2HSL(const RGBColor* rgb, HSLColor* hsl)
{
    const double r = rgb->red / 65535.0, g = rgb->green / 65535.0, b = rgb->blue / 65535.0;
    const double max = std::max({r, g, b}), min = std::min({r, g, b});
    const double l = (max + min) / 2;
    double h = 0, s = 0;
    // Greys skip this block, which would divide by zero, and keep hue and saturation 0.
    if (max > min) {
        const double d = max - min;
        // Dividing by the largest spread possible at this lightness keeps saturation within 0 to
        // 1.
        s = l > 0.5 ? d / (2 - max - min) : d / (max + min);
        if (max == r)
            h = (g - b) / d + (g < b ? 6 : 0);
        else if (max == g)
            h = (b - r) / d + 2;
        else
            h = (r - g) / d + 4;
        h /= 6;
    }
    hsl->hue = UInt16(std::lround(h * 65535) & 0xFFFF);
    hsl->saturation = UInt16(std::lround(s * 65535));
    hsl->lightness = UInt16(std::lround(l * 65535));
}

void HSL2RGB(const HSLColor* hsl, RGBColor* rgb)
{
    const double h = hsl->hue / 65536.0, s = hsl->saturation / 65535.0, l = hsl->lightness / 65535.0;
    if (s == 0) {
        rgb->red = rgb->green = rgb->blue = hsl->lightness;
        return;
    }
    // q and p are the highest and lowest component levels; at lightness 0.5 and full saturation
    // they are 1 and 0.
    const double q = l < 0.5 ? l * (1 + s) : l + s - l * s, p = 2 * l - q;
    auto channel = [&](double t) {
        // Red is taken a third of the circle ahead and blue a third behind, so t can leave 0 to 1
        // by less than one turn, and a single step brings it back.
        if (t < 0) t += 1;
        if (t > 1) t -= 1;
        double c;
        if (t < 1.0 / 6)
            c = p + (q - p) * 6 * t;
        else if (t < 0.5)
            c = q;
        else if (t < 2.0 / 3)
            c = p + (q - p) * (2.0 / 3 - t) * 6;
        else
            c = p;
        return UInt16(std::clamp(std::lround(c * 65535), 0L, 65535L));
    };
    rgb->red = channel(h + 1.0 / 3);
    rgb->green = channel(h);
    rgb->blue = channel(h - 1.0 / 3);
}

// ---- table builders -------------------------------------------------------------------------

namespace {
UInt16 Pack(const RGBColor& c)
{
    return RGBTo16(c);
}
} // namespace

namespace {
// Runs every colour of an 8-bit table (entries 1 to 254) through an HSV change.
// The colour taken is the entry's own index, or, with fromTable, the index the
// entry holds now (so changes can be stacked).
template <class Change> void ChangeTable8(UInt8* table, bool fromTable, Change change)
{
    // The end entries are left alone here; builders that rebuild a table set them through
    // KeepBlackAndWhite8.
    for (int i = 1; i <= 254; ++i) {
        RGBColor c;
        HSVColor hsv;
        Index2Color(fromTable ? table[i] : i, &c);
        RGBToHSV(&c, &hsv);
        change(hsv);
        HSVToRGB(&hsv, &c);
        table[i] = UInt8(Color2Index(&c));
    }
}

// The same over every 1-5-5-5 colour of a 16-bit table; black and white stay.
template <class Change> void ChangeTable16(UInt16* table, Change change)
{
    for (int i = 1; i <= 32766; ++i) {
        RGBColor c;
        HSVColor hsv;
        IndexToRGB_16(i, &c);
        RGBToHSV(&c, &hsv);
        change(hsv);
        HSVToRGB(&hsv, &c);
        table[i] = Pack(c);
    }
    // The loop stops short of both ends, so they are written here and the table is complete even
    // if it was not filled before.
    table[0] = 0;
    table[32767] = 32767;
}

void KeepBlackAndWhite8(UInt8* table)
{
    table[0] = 0;
    table[255] = 255;
}
} // namespace

void SetTableBrightness(UInt8* table, float factor)
{
    if (!table) return;
    // Works from the table's present entries, so calls add up and the table must hold valid
    // indices beforehand. Entries 0 and 255 keep what they had.
    ChangeTable8(table, true, [&](HSVColor& hsv) {
        const double v = double(hsv.value) * factor;
        // With factor 2, a value of 40000 is capped at 65535 and a saturation of 30000 drops to
        // 15000, so brighter colours also turn paler. The test on factor avoids dividing by zero.
        hsv.value = v >= 65536 || v <= -1 ? 65535 : UInt16(SInt32(v));
        if (factor > 0) hsv.saturation = UInt16(std::min(hsv.saturation / double(factor), 65535.0));
    });
}

void MakeSatTable(UInt8* table, UInt32 scale)
{
    if (!table) return;
    // The scale is in 65536ths: 32768 halves the saturation, 65536 keeps it, and values up to that
    // stay in range. Earlier contents of the table are discarded.
    ChangeTable8(table, false,
                 [&](HSVColor& hsv) { hsv.saturation = UInt16(UInt64(hsv.saturation) * scale / 65536); });
    KeepBlackAndWhite8(table);
}

void MakeHueTable2(UInt8* table, UInt16 hue)
{
    if (!table) return;
    // Greys stay grey, because HSVToRGB ignores the hue when saturation is 0.
    ChangeTable8(table, false, [&](HSVColor& hsv) { hsv.hue = hue; });
    KeepBlackAndWhite8(table);
}

void BrightenTable(UInt8* table, UInt16 amount)
{
    if (!table) return;
    for (int i = 1; i <= 254; ++i) {
        RGBColor c;
        HSLColor hsl;
        Index2Color(table[i], &c);
        RGB2HSL(&c, &hsl);
        // The sum is made in 32 bits so that it can be capped: 60000 plus 10000 gives 65535
        // instead of wrapping. Since the colour comes from the table's own entry, repeated calls
        // keep brightening.
        hsl.lightness = UInt16(std::min<UInt32>(UInt32(hsl.lightness) + amount, 65535));
        HSL2RGB(&hsl, &c);
        table[i] = UInt8(Color2Index(&c));
    }
    table[0] = 0;
    table[255] = 255;
}

void MakeHueTable(Ptr table, UInt16 hue, UInt32 satScale, UInt32 valScale)
{
    if (!table) return;
    // One change serves both depths. Saturation is scaled, not set, so greys take no tint and just
    // change in value.
    auto shift = [&](HSVColor& hsv) {
        hsv.hue = hue;
        hsv.saturation = UInt16(UInt64(hsv.saturation) * satScale / 65536);
        hsv.value = UInt16(UInt64(valScale) * hsv.value / 65536);
    };
    if (APPL.depth == 16) {
        ChangeTable16(reinterpret_cast<UInt16*>(table), shift);
    } else if (APPL.depth == 8) {
        auto* t = reinterpret_cast<UInt8*>(table);
        ChangeTable8(t, false, shift);
        KeepBlackAndWhite8(t);
    }
}

void MakeHueTable3(Ptr table, UInt16 hue, UInt16 sat, UInt32 valScale, SInt32 percent)
{
    if (!table) return;
    if (APPL.depth == 16) {
        ChangeTable16(reinterpret_cast<UInt16*>(table), [&](HSVColor& hsv) {
            // Moves each component percent of the way to its target. At 25 percent, hue 10000
            // heading for 20000 becomes 12500, and value 40000 with a valScale of 32768 heads for
            // 20000 and becomes 35000.
            const SInt64 target = SInt64(hsv.value) * valScale / 65536;
            // The difference can be negative, hence the signed 64-bit arithmetic. The blend is
            // linear and does not take the short way round the circle: 60000 heading for 2000 is
            // 31000 at half way.
            hsv.hue = UInt16(hsv.hue + (SInt64(hue) - hsv.hue) * percent / 100);
            hsv.saturation = UInt16(hsv.saturation + (SInt64(sat) - hsv.saturation) * percent / 100);
            hsv.value = UInt16(hsv.value - percent * (SInt64(hsv.value) - target) / 100);
        });
    } else if (APPL.depth == 8) {
        auto* t = reinterpret_cast<UInt8*>(table);
        // At this depth the change is applied in full, without percent. Saturation is set
        // outright, so greys are tinted too, unlike in MakeHueTable.
        ChangeTable8(t, false, [&](HSVColor& hsv) {
            hsv.hue = hue;
            hsv.saturation = sat;
            hsv.value = UInt16(UInt64(hsv.value) * valScale / 65536);
        });
        KeepBlackAndWhite8(t);
    }
}

void SetPort_(CGrafPtr port, GDHandle)
{
    // The device argument is ignored and SetGWorld is given null in its place.
    SetGWorld(port, nullptr);
}

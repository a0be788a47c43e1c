// Colour tables and lookup tables.
//
// A lookup table maps every pixel value of the application's depth to another
// (16 bits: 32,768 16-bit entries; 8 bits: 256 bytes; other depths: none).
// Colour tables are the 8-bit maps' palettes; the bundle stores them as
// property lists ("ctSeed", "ctFlags", "ctSize", "ctTable").
#pragma once

#include <string>

#include "NQ_PlatformTypes.h"

struct ColorSpec
{
    SInt16 value;
    RGBColor rgb;
};

// ctSize is the index of the last entry; the entries follow the header.
struct ColorTable
{
    SInt32 ctSeed;
    SInt16 ctFlags;
    SInt16 ctSize;
    ColorSpec ctTable[1];
};
typedef ColorTable* CTabPtr;
typedef CTabPtr* CTabHandle;

struct HSVColor
{
    UInt16 hue;
    UInt16 saturation;
    UInt16 value;
};

struct HSLColor
{
    UInt16 hue;
    UInt16 saturation;
    UInt16 lightness;
};

// The application's colour table: every pixel map made afterwards takes a copy.
extern CTabHandle mainCLUT;

// ---- colour tables -------------------------------------------------------------

// A zero-filled table of `entries` entries (1..256) with a fresh seed; nil when
// the count is out of range or memory is short.
CTabHandle NewCTab(SInt16 entries);
void DisposeCTable(CTabHandle table);
// A copy with the same seed, or nil.
CTabHandle CloneCTab(CTabHandle table);
// A seed no table has had yet.
SInt32 GetCTSeed();
// Colour table `id`: 8 is the built-in standard 8-bit table (white at 0,
// black at 255); any other id is the bundle's "Color Tables/<id>.plist".
// Nil when it is missing or unreadable.
CTabHandle GetCTable(SInt16 id);
// The bundle's colour table of that (Mac Roman) name: "Color Tables/<name>.plist".
CTabHandle GetNamedCTable(const unsigned char* name);
// The colour-table property list at `path`: nil when the file does not open,
// does not parse, or its "ctSize" is outside 0..255. Entries whose keys are
// missing stay zero.
CTabHandle LoadCTableFile(const char* path);
// Writes the table as a colour-table property list through the safe save:
// 0, or -1 when anything failed (the old file then stays).
SInt16 SaveCTableFile(CTabHandle table, const char* path);

void CopyCTable(CTabHandle source, CTabHandle destination);
void LoadCTable(CTabHandle* table, SInt16 id);
void NewCTable(CTabHandle* table);

// ---- lookup tables ---------------------------------------------------------------

void NewLookupTable(Ptr* table);
void ResetLookupTable(Ptr* table);
void DisposeLookupTable(Ptr* table);
void CopyLookupTable(Ptr source, Ptr destination);
// The bundle's lookup table `name` ("<name>.tabl" in the resources folder:
// 32,768 big-endian 16-bit entries) as a 32,768-entry table whatever the
// depth. A missing file, or one of any other size, is fatal: the table is part
// of the program.
void LoadLookupTable16(Ptr* table, const unsigned char* name);
// A 256 x 128 PNG whose pixel (i mod 256, i / 256) gives entry i, into a
// 32,768-entry table; -1 when nothing was placed, or when a table is held
// already at a depth other than 16.
SInt16 LoadLookupTable_PNG(Ptr* table, const char* path);

// ---- colours ---------------------------------------------------------------------

// Each 5-bit field repeated to 16 bits: 31 gives 65535, 16 gives 33825.
inline void IndexToRGB_16(int pixel, RGBColor* rgb)
{
    auto widen = [](int c) { return UInt16((c << 11) + (c << 6) + (c << 1) + (c >> 4)); };
    rgb->red = widen((pixel >> 10) & 0x1F);
    rgb->green = widen((pixel >> 5) & 0x1F);
    rgb->blue = widen(pixel & 0x1F);
}

// The 1-5-5-5 value of a colour: the top five bits of each channel.
inline UInt16 RGBTo16(const RGBColor& rgb)
{
    return UInt16(((rgb.red >> 11) << 10) | ((rgb.green >> 11) << 5) | (rgb.blue >> 11));
}

SInt32 Minimum(SInt32 a, SInt32 b, SInt32 c);
SInt32 Maximum(SInt32 a, SInt32 b, SInt32 c);
void RGBToHSV(const RGBColor* rgb, HSVColor* hsv);
void HSVToRGB(const HSVColor* hsv, RGBColor* rgb);
void RGB2HSL(const RGBColor* rgb, HSLColor* hsl);
void HSL2RGB(const HSLColor* hsl, RGBColor* rgb);

// Table builders.
void SetTableBrightness(UInt8* table, float factor);
void MakeSatTable(UInt8* table, UInt32 scale);
void MakeHueTable2(UInt8* table, UInt16 hue);
void BrightenTable(UInt8* table, UInt16 amount);
void MakeHueTable(Ptr table, UInt16 hue, UInt32 satScale, UInt32 valScale);
void MakeHueTable3(Ptr table, UInt16 hue, UInt16 sat, UInt32 valScale, SInt32 percent);

// The port form: makes the port current with no device.
void SetPort_(CGrafPtr port, GDHandle device);

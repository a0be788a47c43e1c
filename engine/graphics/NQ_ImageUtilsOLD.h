// PNG import and export, pixel conversions and the older image utilities.
#pragma once

#include <vector>

#include <png.h>

#include <vector>

#include "NQ_PixMaps.h"

struct FSRef;

// Images larger than this either way are refused before any pixel is read.
constexpr SInt32 kMaxPNGSide = 16384;

// One-shot options of the next PlacePNG_Point.
class ImageParams
{
  public:
    UInt8 flag;
    UInt8 centre;
    SInt16 spare1, spare2;

    ImageParams() { Reset(); }
    void Reset();
};
extern ImageParams imagePARAMS;

// The two regions the rounded-rectangle copies reuse.
extern RgnHandle rgn;
extern RgnHandle rectRgn;

// ---- PNG ---------------------------------------------------------------------------------

// A zero-filled new[] block of width x height x (1 indexed, else 4: R, G, B, A)
// bytes, or nil. Indexed loads give palette indices or 8-bit grey levels (RGB
// turned grey); samples narrower than 8 bits are unpacked to one per byte.
// Width and height are 0 when the file is not a PNG, else the header's size.
// A header naming more pixels than the file's size can hold packed is
// refused (nil) before the block is made.
UInt8* LoadPNG(const char* path, int* width, int* height, UInt8 indexed, png_color* palette, int* count);
// The same from a PNG file's bytes in memory (nil unless they start with the signature).
UInt8* LoadPNGBytes(const UInt8* bytes, size_t size, int* width, int* height, UInt8 indexed,
                    png_color* palette, int* count);
// Encodes as SavePNG writes, into out: true when done.
bool SavePNGBytes(std::vector<UInt8>* out, const UInt8* pixels, int width, int height, UInt8 indexed,
                  const png_color* palette, int count);
// Writes through the safe save: 1 written, 0 on any failure (the old file stays).
UInt8 SavePNG(const char* path, const UInt8* pixels, int width, int height, UInt8 indexed,
              const png_color* palette, int count);
// 1 written, 0 failed, 255 for a nil map. ".png" is added unless the name ends with it.
UInt8 ExportPixMapPNG(const char* name, PixMapHandle pixMap, const Rect* rect, FSRef* folder, UInt8 indexed,
                      UInt8 noPalette);
Rect PlacePNG_Point(const char* path, PixMapHandle pixMap, SInt16 h, SInt16 v, Rect* placed);
SInt16 GetPNGDimensions(const char* path, int* width, int* height);
SInt16 GetPNGPalette(const char* path, png_color* palette, int* count);

// ---- conversions -------------------------------------------------------------------------

inline UInt16 Convert32To16(UInt32 p)
{
    return UInt16(((p >> 9) & 0x7C00) | ((p >> 6) & 0x3E0) | ((p >> 3) & 0x1F));
}

inline UInt32 Convert16To32(UInt16 p)
{
    auto c = [](UInt32 v) { return (v << 3) | (v >> 2); };
    return (c((p >> 10) & 0x1F) << 16) | (c((p >> 5) & 0x1F) << 8) | c(p & 0x1F);
}

// Alpha maps: 0..32 in memory, 0..255 in files.
void Convert5BitTo8Bit(PixMapHandle pixMap, const Rect* rect);
void Convert8BitTo5Bit(PixMapHandle pixMap, const Rect* rect);
void DitherRect32To16(PixMapHandle pixMap, const Rect* rect, const Rect* clip);
void TransformSubRect(const Rect* outer, const Rect* sub, const Rect* target, Rect* result, UInt8 flipH,
                      UInt8 flipV, UInt8 rotation);
void TransformRect(const Rect* source, Rect* result, UInt8 rotation);

// ---- older utilities ---------------------------------------------------------------------

void TraceEdges_Chars(const UInt8* src, UInt8* dst, SInt32 width, SInt32 height, UInt8 key, UInt8 mark,
                      UInt8 eight);
void TraceEdges_Shorts(const UInt16* src, UInt16* dst, SInt32 width, SInt32 height, UInt16 key, UInt16 mark,
                       UInt8 eight);
template <class T> class Array;
void TraceEdges_ArrayClass_Shorts(Array<UInt16>* src, Array<UInt16>* dst, SInt32 width, SInt32 height,
                                  UInt16 key, UInt16 mark, UInt8 eight);
void TraceEdges_PixMap(PixMapHandle src, PixMapHandle dst, const Rect* srcRect, const Rect* dstRect,
                       const Rect* clip, UInt8 key, UInt8 mark, UInt8 eight);
void CopyRectTranslateTwice(PixMapHandle src, PixMapHandle dst, const Rect* srcRect, const Rect* dstRect,
                            const Rect* clip, const UInt8* firstTable, const UInt8* secondTable);
void CopyRectMask(PixMapHandle src, PixMapHandle dst, PixMapHandle mask, const Rect* srcRect,
                  const Rect* dstRect, const Rect* maskRect, const Rect* clip);
void ExtractAlpha(PixMapHandle src32, PixMapHandle dst8, const Rect* rect);
void InsertAlpha(PixMapHandle src8, PixMapHandle dst32, const Rect* rect);
void CopyRoundRect(PixMapHandle src, PixMapHandle dst, const Rect* srcRect, const Rect* dstRect, SInt16 mode,
                   SInt16 corner, UInt8 invert);
void HiliteRoundRect(PixMapHandle src, PixMapHandle dst, const Rect* srcRect, const Rect* dstRect,
                     SInt16 corner, SInt16 brightness, UInt8 invert);
void PaintRectStatic(PixMapHandle pixMap, const Rect* rect, const Rect* clip, SInt16 mode, const UInt8* table,
                     UInt8 density);
void CopySpriteStatic(PixMapHandle src, PixMapHandle dst, const Rect* srcRect, const Rect* dstRect,
                      const Rect* clip, SInt16 mode, const UInt8* table, UInt8 density);
void GetRectColor(PixMapHandle pixMap, const Rect* rect, RGBColor* rgb, UInt8 skipZero);

// Pixel formats, the packed 1-5-5-5 arithmetic, and colour tests on rectangles.
//
// A 16-bit pixel holds red in bits 10-14, green in 5-9 and blue in 0-4; bit 15
// carries no colour. The drawing kernels shade and blend such pixels in their
// "spread" form: green moved up to bits 21-25 so that each channel has five free
// bits above it, and one 32-bit multiplication by a weight up to 32 scales all
// three channels at once without one running into the next.
#pragma once

#include "NQ_Types.h"

#include <bit>

// Key (transparent) colours, always compared as the whole pixel value.
constexpr UInt8 kKeyColor8 = 0;
constexpr UInt16 kKeyColor16 = 0x7FFF;
constexpr UInt32 kKeyColor32 = 0x00FFFFFF;

// Channel fields of the spread form: green 0x03E00000, red 0x00007C00, blue 0x0000001F.
constexpr UInt32 kSpreadMask16 = 0x03E07C1F;
constexpr UInt32 kSpreadGreen16 = 0x03E00000;
constexpr UInt32 kSpreadRed16 = 0x00007C00;
constexpr UInt32 kSpreadBlue16 = 0x0000001F;

// ---- Rotate-and-mask bit-field operations -------------------------------------------

// rlMask[mb][me]: ones at bit positions mb..me counted from the most significant bit
// (position 0 is 0x80000000); when me < mb the run wraps: mb..31 and 0..me.
extern UInt32 rlMask[32][32];

// Fills rlMask; one static instance does so before main runs.
class MaskTableConstructor
{
  public:
    MaskTableConstructor();
};

// The mask entry for (mb, me), as stored in rlMask.
constexpr UInt32 RotateMask(unsigned mb, unsigned me)
{
    const UInt32 a = 0xFFFFFFFFu >> mb;
    const UInt32 b = 0xFFFFFFFFu << (31 - me);
    return mb <= me ? (a & b) : (a | b);
}

// source rotated left by shift, inserted into value under the mask rlMask[mb][me].
inline UInt32 __rlwimi(UInt32 value, UInt32 source, UInt8 shift, UInt8 mb, UInt8 me)
{
    const UInt32 m = rlMask[mb][me];
    return (value & ~m) | (std::rotl(source, shift & 31) & m);
}

// value rotated left by shift, then masked with rlMask[mb][me].
inline UInt32 __rlwinm(UInt32 value, UInt8 shift, UInt8 mb, UInt8 me)
{
    return std::rotl(value, shift & 31) & rlMask[mb][me];
}

// ---- Packed 1-5-5-5 forms ------------------------------------------------------------
// These are the fixed argument sets of the two operations above, written with their
// constant masks so the kernels' inner loops load nothing from the table.

// Spread form of a pixel: __rlwimi(p, p, 16, 6, 10) & 0xFFFFFC1F. Bit 15 is kept.
inline UInt32 SpreadPixel16(UInt16 p)
{
    return (UInt32(p) & 0xFC1Fu) | ((UInt32(p) & 0x03E0u) << 16);
}

// Back to a pixel: __rlwimi(t, t, 16, 22, 26), low 16 bits. Bits 21-25 drop to 5-9.
inline UInt16 FoldPixel16(UInt32 t)
{
    return UInt16((t & 0xFC1Fu) | ((t >> 16) & 0x03E0u));
}

// Each channel c becomes floor(c * k / 32); k in 0..32 (32 leaves the pixel as it is).
inline UInt16 ShadePixel16(UInt16 p, UInt32 k)
{
    return FoldPixel16(((SpreadPixel16(p) * k) >> 5) & kSpreadMask16);
}

// Each channel becomes d + floor(a * (s - d) / 32), rounding towards minus infinity;
// a in 0..32 (0 gives d, 32 gives s). The packed difference may wrap: its borrows
// land in the free bits, and what the wrap leaves above bit 25 is masked off.
inline UInt16 BlendPixel16(UInt16 s, UInt16 d, UInt32 a)
{
    const UInt32 sp = SpreadPixel16(s);
    const UInt32 dp = SpreadPixel16(d);
    const UInt32 t = ((sp - dp) * a) >> 5;
    return FoldPixel16((dp + t) & kSpreadMask16);
}

// ---- Colour tests on a rectangle -------------------------------------------------------
// The pixels are read from a block: its first pixel at `base`, rows `rowBytes` apart
// (bit 15 is a flag and is ignored). The rectangle counts from that first pixel.
// Pixels are compared, as unsigned values of their own width, with the 32-bit
// argument, so a colour with bits above the pixel's width matches nothing.
// A nil block is a fatal error.

// 0: no pixel of the rectangle is `color`; 1: some are; 2: all are (so is an empty rectangle).
UInt8 RectHasColor8(const UInt8* base, short rowBytes, const Rect* rect, long color);
UInt8 RectHasColor16(const UInt8* base, short rowBytes, const Rect* rect, long color);
UInt8 RectHasColor32(const UInt8* base, short rowBytes, const Rect* rect, long color);
// By pixel size: 16, 8, and 32 bits for any other size.
UInt8 RectHasColor(const UInt8* base, short rowBytes, short pixelSize, const Rect* rect, long color);

// 1 when some pixel of the rectangle lies in low..high; at 16 bits with a flagTable,
// when its table entry has bit 15 set instead. When noKey is not nil it receives 1
// if no pixel is the key colour, else 0.
UInt8 RectContainsColors8(const UInt8* base, short rowBytes, const Rect* rect, unsigned long low,
                          unsigned long high, unsigned char* noKey, const void* flagTable);
UInt8 RectContainsColors16(const UInt8* base, short rowBytes, const Rect* rect, unsigned long low,
                           unsigned long high, unsigned char* noKey, const void* flagTable);
UInt8 RectContainsColors32(const UInt8* base, short rowBytes, const Rect* rect, unsigned long low,
                           unsigned long high, unsigned char* noKey, const void* flagTable);
UInt8 RectContainsColors(const UInt8* base, short rowBytes, short pixelSize, const Rect* rect,
                         unsigned long low, unsigned long high, unsigned char* noKey, const void* flagTable);

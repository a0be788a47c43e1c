// The packed-arithmetic mask table, and colour tests on rectangles.
#include "NQ_GraphicUtils.h"

#include <cstddef>
#include <cstdio>

#include "NQ_Report.h"

// Builds the table of 32-bit masks that __rlwimi and __rlwinm index, and scans rectangles of 8, 16
// or 32-bit pixels for one colour or for a set of colours. The public functions only fix the pixel
// width and pass on to two templates, which share the row addressing and the nil report. The scans
// read the pixels without changing them and do not use the mask table.
UInt32 rlMask[32][32];

// Until this has run the table holds zeros, so __rlwinm would give 0 and __rlwimi would return its
// value unchanged; static initialisers elsewhere must not count on it.
MaskTableConstructor::MaskTableConstructor()
{
    // For example (22, 26) gives 0x3FF & 0xFFFFFFE0 = 0x3E0, and the wrapped (30, 1) gives 0x3 |
    // 0xC0000000 = 0xC0000003.
    for (unsigned mb = 0; mb < 32; mb++)
        for (unsigned me = 0; me < 32; me++)
            rlMask[mb][me] = RotateMask(mb, me);
}

// Built during static initialisation, so the table is complete before any drawing.
MaskTableConstructor maskTableConstructor;

// ---- Colour tests on a rectangle -------------------------------------------------------

namespace {

void ReportNilPixMap(const char* name, int bytesPerPixel)
{
    char message[80];
    std::snprintf(message, sizeof message, "Tried to pass a nil pixmap to %s%d", name, bytesPerPixel);
    ErrorDialog(message, "", 0, 1);
}

// Row stride: the row bytes without their flag bit, in whole pixels.
template <typename P> ptrdiff_t Stride(short rowBytes)
{
    // The result is in bytes. With 16-bit pixels, 0x8041 loses its flag to become 65, and the
    // division drops the odd byte, giving 64.
    return ptrdiff_t(UInt16(rowBytes) & 0x7FFF) / ptrdiff_t(sizeof(P)) * ptrdiff_t(sizeof(P));
}

template <typename P> const P* RowStart(const UInt8* base, short rowBytes, const Rect* rect, int y)
{
    // The row offset is added in bytes before the cast, the left edge in pixels after it. Nothing
    // is clipped, so the rectangle must lie inside the block.
    return reinterpret_cast<const P*>(base + ptrdiff_t(y) * Stride<P>(rowBytes)) + rect->left;
}

template <typename P> UInt8 HasColor(const UInt8* base, short rowBytes, const Rect* rect, long color)
{
    if (!base) {
        ReportNilPixMap("RectHasColorName", sizeof(P));
        return 0;
    }
    const UInt32 wanted = UInt32(color);
    const long w = rect->right - rect->left, h = rect->bottom - rect->top;
    long count = 0;
    for (int y = rect->top; y < rect->bottom; y++) {
        const P* p = RowStart<P>(base, rowBytes, rect, y);
        for (int x = rect->left; x < rect->right; x++, p++)
            count += UInt32(*p) == wanted;
    }
    // A zero width or height makes both sides 0 and gives 2. A rectangle with one negative side
    // counts nothing against a nonzero product and gives 0.
    if (count == w * h) return 2;
    return count > 0 ? 1 : 0;
}

template <typename P>
UInt8 ContainsColors(const UInt8* base, short rowBytes, const Rect* rect, unsigned long low,
                     unsigned long high, unsigned char* noKey, const void* flagTable)
{
    if (!base) {
        ReportNilPixMap("RectContainsColorsName", sizeof(P));
        // This path leaves noKey unwritten.
        return 0;
    }
    constexpr UInt32 key = sizeof(P) == 1 ? kKeyColor8 : sizeof(P) == 2 ? kKeyColor16 : kKeyColor32;
    // Both ends are inclusive, so low above high matches nothing.
    const UInt32 lo = UInt32(low), hi = UInt32(high);
    // Only 16-bit pixels are looked up; the table covers pixels with bit 15 clear.
    const SInt16* flags = sizeof(P) == 2 ? static_cast<const SInt16*>(flagTable) : nullptr;
    // The scan does not stop at the first match, because a key pixel may still follow it.
    long count = 0;
    UInt8 keyless = 1;
    for (int y = rect->top; y < rect->bottom; y++) {
        const P* p = RowStart<P>(base, rowBytes, rect, y);
        for (int x = rect->left; x < rect->right; x++, p++) {
            const UInt32 v = *p;
            // A negative entry is one with bit 15 set. Pixel 0xFFFF uses entry 0x7FFF, yet it is
            // not the key colour below, where the whole value is compared.
            if (flags)
                count += flags[v & 0x7FFF] < 0;
            else
                count += lo <= v && v <= hi;
            if (v == key) keyless = 0;
        }
    }
    // An empty rectangle stores 1 here and returns 0.
    if (noKey) *noKey = keyless;
    return count > 0 ? 1 : 0;
}

} // namespace

UInt8 RectHasColor8(const UInt8* base, short rowBytes, const Rect* rect, long color)
{
    return HasColor<UInt8>(base, rowBytes, rect, color);
}
UInt8 RectHasColor16(const UInt8* base, short rowBytes, const Rect* rect, long color)
{
    return HasColor<UInt16>(base, rowBytes, rect, color);
}
UInt8 RectHasColor32(const UInt8* base, short rowBytes, const Rect* rect, long color)
{
    return HasColor<UInt32>(base, rowBytes, rect, color);
}
UInt8 RectHasColor(const UInt8* base, short rowBytes, short pixelSize, const Rect* rect, long color)
{
    if (pixelSize == 16) return RectHasColor16(base, rowBytes, rect, color);
    if (pixelSize == 8) return RectHasColor8(base, rowBytes, rect, color);
    return RectHasColor32(base, rowBytes, rect, color);
}

UInt8 RectContainsColors8(const UInt8* base, short rowBytes, const Rect* rect, unsigned long low,
                          unsigned long high, unsigned char* noKey, const void*)
{
    return ContainsColors<UInt8>(base, rowBytes, rect, low, high, noKey, nullptr);
}
UInt8 RectContainsColors16(const UInt8* base, short rowBytes, const Rect* rect, unsigned long low,
                           unsigned long high, unsigned char* noKey, const void* flagTable)
{
    return ContainsColors<UInt16>(base, rowBytes, rect, low, high, noKey, flagTable);
}
UInt8 RectContainsColors32(const UInt8* base, short rowBytes, const Rect* rect, unsigned long low,
                           unsigned long high, unsigned char* noKey, const void*)
{
    return ContainsColors<UInt32>(base, rowBytes, rect, low, high, noKey, nullptr);
}
UInt8 RectContainsColors(const UInt8* base, short rowBytes, short pixelSize, const Rect* rect,
                         unsigned long low, unsigned long high, unsigned char* noKey, const void* flagTable)
{
    if (pixelSize == 16) return RectContainsColors16(base, rowBytes, rect, low, high, noKey, flagTable);
    if (pixelSize == 8) return RectContainsColors8(base, rowBytes, rect, low, high, noKey, flagTable);
    // The table may be passed at any depth, but the 8 and 32-bit versions drop it and test
    // low..high, so the range must be valid there.
    return RectContainsColors32(base, rowBytes, rect, low, high, noKey, flagTable);
}

// Small drawing routines kept with the sprite code: one blended 16-bit pixel,
// colour replacement at 16 and 8 bits, and thick lines copied or painted on
// 8-bit maps. Every one keeps to its maps whatever points, areas and clips it
// is given.
#include "NQ_SpritePlan.h"

#include <cstdlib>

namespace {

// Spread form of a 1-5-5-5 word: green up to bits 21-25, the other bits of
// the word dropped.
UInt32 Spread(UInt32 x)
{
    return (x & 0x7C1Fu) | ((x & 0x03E0u) << 16);
}

SpriteBox BoundsOf(const SpriteMapView& v)
{
    return SpriteBox{v.left, v.top, v.left + v.width, v.top + v.height};
}

template <typename T> void Replace(PixMapHandle pixMap, const Rect* area, T oldValue, T newValue)
{
    SpriteMapView v;
    if (!ViewPixMap(pixMap, v) || v.depth != SInt32(sizeof(T) * 8)) return;
    SpriteBox box{0, 0, v.width, v.height};
    if (area) box = Intersect(BoxOf(*area), box);
    const SInt32 rowPixels = v.RowPixels();
    for (SInt32 y = box.top; y < box.bottom; ++y) {
        T* row = reinterpret_cast<T*>(v.base) + std::ptrdiff_t(y) * rowPixels;
        for (SInt32 x = box.left; x < box.right; ++x)
            if (row[x] == oldValue) row[x] = newValue;
    }
}

// Calls plot(x, y) for every point of the line drawn with a width x width
// brush: 2 x width - 1 strokes of the same line, each from one pixel of the
// brush's two trailing edges until either coordinate reaches the far side of
// the brush at the end point. Differences are taken in 32 bits, so no line
// wraps round and every stroke ends.
template <typename Plot> void StrokeLine(SInt32 x1, SInt32 y1, SInt32 x2, SInt32 y2, SInt32 width, Plot plot)
{
    if (width <= 0) return;
    SInt32 dx = x2 - x1, dy = y2 - y1;
    const SInt32 sx = (dx > 0) - (dx < 0), sy = (dy > 0) - (dy < 0);
    const SInt32 e0 = dy == 0 ? 0 : dy > 0 ? (dx + dy) / 2 : std::abs(dx - dy) / 2;
    dx = std::abs(dx);
    dy = std::abs(dy);
    if (dx == 0 && dy == 0) return;

    const bool left = x2 < x1, up = y2 < y1;
    const SInt32 w1 = width - 1;
    const SInt32 baseX = left ? x1 + w1 : x1, baseY = up ? y1 + w1 : y1;
    const SInt32 stopX = left ? x2 - 1 : x2 + width, stopY = up ? y2 - 1 : y2 + width;
    const SInt32 inX = left ? -1 : 1, inY = up ? -1 : 1; // from the trailing corner into the brush

    auto stroke = [&](SInt32 x, SInt32 y) {
        SInt32 e = e0;
        while (x != stopX && y != stopY) {
            plot(x, y);
            if (dx > dy) {
                x += sx;
                e += dy;
                if (e >= dx) y += sy, e -= dx;
            } else {
                y += sy;
                e += dx;
                if (e >= dy) x += sx, e -= dy;
            }
        }
    };
    for (SInt32 i = 0; i < width; ++i)
        stroke(baseX + inX * i, baseY);
    for (SInt32 i = 1; i < width; ++i)
        stroke(baseX, baseY + inY * i);
}

// The clip of a line call: the given one (or the destination's bounds) cut to
// every map the call reads or writes, all in the maps' shared coordinates.
SpriteBox LineClip(const Rect* clip, const SpriteMapView& dst, const SpriteMapView* src,
                   const SpriteMapView* mask)
{
    SpriteBox box = BoundsOf(dst);
    if (clip) box = Intersect(BoxOf(*clip), box);
    if (src) box = Intersect(box, BoundsOf(*src));
    if (mask) box = Intersect(box, BoundsOf(*mask));
    return box;
}

UInt8& PixelAt(const SpriteMapView& v, SInt32 x, SInt32 y)
{
    return v.base[std::ptrdiff_t(y - v.top) * v.rowBytes + (x - v.left)];
}

template <typename Write>
void Line(const SpriteMapView& dst, const SpriteMapView* src, const SpriteMapView* mask, SInt32 x1, SInt32 y1,
          SInt32 x2, SInt32 y2, const Rect* clip, SInt32 width, Write write)
{
    const SpriteBox box = LineClip(clip, dst, src, mask);
    if (box.Empty()) return;
    StrokeLine(x1, y1, x2, y2, width, [&](SInt32 x, SInt32 y) {
        if (x < box.left || x >= box.right || y < box.top || y >= box.bottom) return;
        if (mask && PixelAt(*mask, x, y) != 0) return;
        write(x, y);
    });
}

bool View8(PixMapHandle map, SpriteMapView& v)
{
    return ViewPixMap(map, v) && v.depth == 8;
}

} // namespace

void DrawPixelRGB_16(PixMapHandle pixMap, SInt32 x, SInt32 y, const RGBAColor16* color)
{
    SpriteMapView v;
    if (!color || !ViewPixMap(pixMap, v) || v.depth != 16) return;
    if (x < 0 || y < 0 || x >= v.width || y >= v.height) return;
    UInt16& p = reinterpret_cast<UInt16*>(v.base)[std::ptrdiff_t(y) * v.RowPixels() + x];
    const UInt32 n = UInt32(color->red) * 1024 + UInt32(color->green) * 32 + color->blue;
    if (color->alpha == 32) {
        p = UInt16(n);
        return;
    }
    const UInt32 d = Spread(p);
    const UInt32 m = (d + (((Spread(n) - d) * UInt32(SInt32(color->alpha))) >> 5)) & kSpreadMask16;
    p = UInt16((m & 0xFC1Fu) | ((m >> 16) & 0x03E0u));
}

void ReplaceColor_16(PixMapHandle pixMap, const Rect* area, UInt16 oldValue, UInt16 newValue)
{
    Replace<UInt16>(pixMap, area, oldValue, newValue);
}

void ReplaceColor(PixMapHandle pixMap, const Rect* area, UInt8 oldValue, UInt8 newValue)
{
    Replace<UInt8>(pixMap, area, oldValue, newValue);
}

void CopyLine(PixMapHandle srcMap, PixMapHandle dstMap, PixMapHandle maskMap, SInt16 x1, SInt16 y1, SInt16 x2,
              SInt16 y2, const Rect* clip, SInt8 width)
{
    SpriteMapView src, dst, mask;
    if (!View8(srcMap, src) || !View8(dstMap, dst)) return;
    if (maskMap && !View8(maskMap, mask)) return;
    Line(dst, &src, maskMap ? &mask : nullptr, x1, y1, x2, y2, clip, width,
         [&](SInt32 x, SInt32 y) { PixelAt(dst, x, y) = PixelAt(src, x, y); });
}

void DrawLine(PixMapHandle dstMap, PixMapHandle maskMap, SInt16 x1, SInt16 y1, SInt16 x2, SInt16 y2,
              const Rect* clip, SInt16 color, SInt8 width)
{
    SpriteMapView dst, mask;
    if (!View8(dstMap, dst)) return;
    if (maskMap && !View8(maskMap, mask)) return;
    const UInt8 value = UInt8(color & 0xFF);
    Line(dst, nullptr, maskMap ? &mask : nullptr, x1, y1, x2, y2, clip, width,
         [&](SInt32 x, SInt32 y) { PixelAt(dst, x, y) = value; });
}

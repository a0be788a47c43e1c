// The part of sprite dispatch that every dispatcher shares: reading and
// checking the pixel maps, turning rectangles into pixel offsets, clipping,
// orienting the walk and growing the scale table. Private to the sprite
// sources.
#pragma once

#include "NQ_Sprites.h"

#include <cstddef>

// What a dispatcher reads of a pixel map. Valid only for a map that holds its
// own bounds: a base address, bounds not inverted, a depth of 8, 16 or 32 and
// rows long enough for its width.
struct SpriteMapView
{
    UInt8* base = nullptr;
    SInt32 rowBytes = 0; // the flag bit masked off
    SInt32 left = 0, top = 0;
    SInt32 width = 0, height = 0;
    SInt32 depth = 0;

    SInt32 RowPixels() const { return rowBytes / (depth / 8); }
};

bool ViewPixMap(PixMapHandle pixMap, SpriteMapView& view);

// A rectangle in 32-bit arithmetic, so that moving one between coordinate
// systems never wraps.
struct SpriteBox
{
    SInt32 left = 0, top = 0, right = 0, bottom = 0;

    SInt32 Width() const { return right - left; }
    SInt32 Height() const { return bottom - top; }
    bool Empty() const { return left >= right || top >= bottom; }
};

SpriteBox BoxOf(const Rect& r);
SpriteBox Intersect(const SpriteBox& a, const SpriteBox& b);
SpriteBox Offset(const SpriteBox& b, SInt32 dx, SInt32 dy);
// The box as a Rect; false when an edge does not fit 16 bits.
bool RectOf(const SpriteBox& b, Rect& r);
// Whether the box lies inside (0, 0, width, height).
bool InsideMap(const SpriteBox& b, SInt32 width, SInt32 height);

// Everything about one call that does not depend on its options: the walk of
// the source, destination and mask, as pixel offsets from each map's first
// pixel and steps in pixels.
struct SpritePlan
{
    SpriteMapView src, dst, mask;
    bool hasMask = false;
    SInt32 rotation = 0; // 0-3

    Rect callerSrc{}; // the source rectangle in pixel offsets, before clipping
    Rect src0{};      // the same, narrowed to what lands inside the clip
    Rect dstRect{};   // the destination rectangle in pixel offsets
    Rect clipped{};   // the drawn part of it

    SInt32 startKind = 0, stepKind = 0, backKind = 0, advanceKind = 0;
    UInt8 shrinkH = 0, shrinkV = 0;

    std::ptrdiff_t srcStart = 0, dstStart = 0, maskStart = 0;
    SInt32 srcRow = 0, dstRow = 0, maskRow = 0;
    SInt32 srcStep = 0, srcRowSkip = 0;
    SInt32 width = 0, height = 0, dstEnd = 0;
    SInt32 rowInc = 0, rowMod = 0; // scaled walks only
};

// Checks and works out one call at the given depth; false when it draws
// nothing. scale: no size rule, and rowInc and rowMod are set.
bool PlanSprite(PixMapHandle srcMap, PixMapHandle dstMap, PixMapHandle maskMap, const Rect* srcRect,
                const Rect* dstRect, const Rect* clipRect, UInt8 flipH, UInt8 flipV, SInt8 rotation,
                const Rect* maskRect, SInt32 depth, bool scale, SpritePlan& plan);

// The corner of r that a walk of the given start kind begins at, and the
// steps of a walk over r in a map whose rows are rowLength elements long.
void WalkStart(const Rect& r, SInt32 startKind, SInt32& x, SInt32& y);
SInt32 WalkStep(SInt32 stepKind, SInt32 rowLength);
SInt32 WalkRowSkip(const Rect& r, SInt32 backKind, SInt32 advanceKind, SInt32 rowLength);

// Gives scaleTABLE at least `entries` entries; false when it cannot be had.
bool ReserveScaleTable(SInt32 entries);

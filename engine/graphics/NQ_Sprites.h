// Sprite dispatch: the entry points that draw a rectangle of one pixel map
// into another with quarter turns, mirroring, clipping, key-colour
// transparency, a mask map, a lookup table, a solid colour, at 8 bits a
// translucency table and, at 16 bits, a colour transform with an alpha map.
//
// A dispatcher checks its arguments, clips and orients the copy, settles the
// options and calls one kernel, picked from its table by the options present,
// with the whole walk worked out. A call it cannot serve draws nothing and
// reports nothing. Before drawing it checks everything the kernels trust: the
// source rectangle lies inside the source map, every map has the depth the
// kernel reads, the mask and alpha maps hold every pixel the walk reads.
//
// Also here: the scale table every scaled copy fills, the depth wrappers the
// program calls, and five small pixel and line routines.
#pragma once

#include "NQ_GraphicUtilsRGB16.h"
#include "NQ_PlatformTypes.h"
#include "NQ_SpriteKernels.h"

#include <array>

// ---- the scale table -----------------------------------------------------------

// Makes scaleTABLE anew: 1,024 zero-filled entries (the old table is freed).
// A scaled copy that needs more entries, or finds no table, makes one itself.
void InitScaleTable();
// Frees scaleTABLE and sets it to null.
void DisposeScaleTable();

// ---- kernel tables ---------------------------------------------------------------

constexpr int kSpriteJumpSlots = 128;

// Slot = lookup x 8 + color x 4 + trans x 2 + mask. Slots 0-11 hold the
// kernels, 12-15 placeholders that no call selects, 16-127 nothing.
extern const std::array<SpriteKernel8, kSpriteJumpSlots> CopySprite8Jump;
extern const std::array<SpriteKernel16, kSpriteJumpSlots> CopySprite16Jump;
extern const std::array<SpriteKernel32, kSpriteJumpSlots> CopySprite32Jump;
extern const std::array<SpriteKernel8, kSpriteJumpSlots> ScaleSprite8Jump;
extern const std::array<SpriteKernel16, kSpriteJumpSlots> ScaleSprite16Jump;
extern const std::array<SpriteKernel32, kSpriteJumpSlots> ScaleSprite32Jump;
// Slots 0-15: the generic kernel TEST16___lookup___color___trans___mask.
extern const std::array<SpriteKernel16, kSpriteJumpSlots> TestSprite16Jump;

// Effect tables: slot 1 with a mask map, else 0.
extern const std::array<EffectKernel8, kSpriteJumpSlots> CopySpriteFX8Jump;
extern const std::array<EffectKernel16, kSpriteJumpSlots> CopySpriteFX16Jump;
extern const std::array<EffectKernel32, kSpriteJumpSlots> CopySpriteFX32Jump;
extern const std::array<EffectKernel8, kSpriteJumpSlots> ScaleSpriteFX8Jump;
extern const std::array<EffectKernel16, kSpriteJumpSlots> ScaleSpriteFX16Jump;
extern const std::array<EffectKernel32, kSpriteJumpSlots> ScaleSpriteFX32Jump;
extern const std::array<EffectKernel16, kSpriteJumpSlots> TestSpriteFX16Jump;

// The placeholder in slot kSlot (12-15) of a copy or scale table: an alert
// with its own name, and nothing drawn.
template <typename T, bool kScale, int kSlot>
void SpritePlaceholder(SInt32 mode, const T* src, T* dst, const T* mask, SInt32 srcStep, SInt32 srcRow,
                       SInt32 dstRow, SInt32 maskRow, SInt32 srcRowSkip, SInt32 rowInc, SInt32 rowMod,
                       SInt32 dstEnd, SInt32 width, SInt32 advanceKind, SInt32 shrinkH, SInt32 rowAcc,
                       const T* lookup, SInt32 color, const T* trans);

#define NQ_SK_PLACEHOLDER(l, c, t, m, op, Kernel, T, kScale)                                                 \
    inline constexpr Kernel NQ_SK_CAT2(NQ_SK_NAME(op, l, c, t, m), _UNUSED) =                                \
        &SpritePlaceholder<T, kScale, (l)*8 + (c)*4 + (t)*2 + (m)>;
#define NQ_SK_PLACEHOLDERS(X, ...)                                                                           \
    X(1, 1, 0, 0, __VA_ARGS__)                                                                               \
    X(1, 1, 0, 1, __VA_ARGS__)                                                                               \
    X(1, 1, 1, 0, __VA_ARGS__)                                                                               \
    X(1, 1, 1, 1, __VA_ARGS__)
NQ_SK_PLACEHOLDERS(NQ_SK_PLACEHOLDER, COPY8, SpriteKernel8, UInt8, false)
NQ_SK_PLACEHOLDERS(NQ_SK_PLACEHOLDER, COPY16, SpriteKernel16, UInt16, false)
NQ_SK_PLACEHOLDERS(NQ_SK_PLACEHOLDER, COPY32, SpriteKernel32, UInt32, false)
NQ_SK_PLACEHOLDERS(NQ_SK_PLACEHOLDER, SCALE8, SpriteKernel8, UInt8, true)
NQ_SK_PLACEHOLDERS(NQ_SK_PLACEHOLDER, SCALE16, SpriteKernel16, UInt16, true)
NQ_SK_PLACEHOLDERS(NQ_SK_PLACEHOLDER, SCALE32, SpriteKernel32, UInt32, true)

// ---- the basic dispatchers -------------------------------------------------------
//
// Arguments: source, destination and mask maps (the mask may be null); the
// source rectangle (source coordinates) and the destination rectangle
// (destination coordinates), both required; the clip rectangle (destination
// coordinates, null: the destination's bounds); the mode; the colour (-1:
// none); the lookup table (kSpriteLookupEntries8, 16 or 32 entries by the
// depth) and the translucency table (8 bits only; null: none); mirror flags; clockwise quarter turns (taken &
// 3); the mask rectangle (destination coordinates, null: the mask is read under the clipped destination).
//
// The copy and test dispatchers draw only when the sizes agree after the turn.

#define NQ_SPRITE_PARAMS                                                                                     \
    PixMapHandle srcMap, PixMapHandle dstMap, PixMapHandle maskMap, const Rect *srcRect,                     \
        const Rect *dstRect, const Rect *clipRect, SInt32 mode, SInt32 color, const void *lookup,            \
        const void *trans, UInt8 flipH, UInt8 flipV, SInt8 rotation, const Rect *maskRect

void CopySprite8(NQ_SPRITE_PARAMS);
void CopySprite16(NQ_SPRITE_PARAMS);
void CopySprite32(NQ_SPRITE_PARAMS);
void ScaleSprite8(NQ_SPRITE_PARAMS);
void ScaleSprite16(NQ_SPRITE_PARAMS);
void ScaleSprite32(NQ_SPRITE_PARAMS);
void TestSprite16(NQ_SPRITE_PARAMS);

// The same dispatch through any table of the depth; scale selects the scaled
// walk (no size rule, scale table built, kernel arguments 10, 11 and 16 set).
void DispatchSprite(const std::array<SpriteKernel8, kSpriteJumpSlots>& table, bool scale, NQ_SPRITE_PARAMS);
void DispatchSprite(const std::array<SpriteKernel16, kSpriteJumpSlots>& table, bool scale, NQ_SPRITE_PARAMS);
void DispatchSprite(const std::array<SpriteKernel32, kSpriteJumpSlots>& table, bool scale, NQ_SPRITE_PARAMS);

// ---- the effect-table dispatchers --------------------------------------------------
//
// The lookup argument is the effect table; every one scales (the copy ones are
// the scaling ones under another name). They draw nothing without a table or
// with a colour other than -1; the translucency table is ignored.

void CopySpriteFX8(NQ_SPRITE_PARAMS);
void CopySpriteFX16(NQ_SPRITE_PARAMS);
void CopySpriteFX32(NQ_SPRITE_PARAMS);
void ScaleSpriteFX8(NQ_SPRITE_PARAMS);
void ScaleSpriteFX16(NQ_SPRITE_PARAMS);
void ScaleSpriteFX32(NQ_SPRITE_PARAMS);
void TestSpriteFX16(NQ_SPRITE_PARAMS);

void DispatchSpriteFX(const std::array<EffectKernel8, kSpriteJumpSlots>& table, NQ_SPRITE_PARAMS);
void DispatchSpriteFX(const std::array<EffectKernel16, kSpriteJumpSlots>& table, NQ_SPRITE_PARAMS);
void DispatchSpriteFX(const std::array<EffectKernel32, kSpriteJumpSlots>& table, NQ_SPRITE_PARAMS);

// ---- the 16-bit colour-transform dispatchers -----------------------------------------
//
// The basic 16-bit arguments with a colour transform (null: none, opaque) in
// place of the translucency table, then an 8-bit alpha map (null: none) laid
// out like the source, and an alpha rectangle in the source's coordinates
// (null: the source rectangle) of the source rectangle's size.

#define NQ_SPRITE_RGB16_PARAMS                                                                               \
    PixMapHandle srcMap, PixMapHandle dstMap, PixMapHandle maskMap, const Rect *srcRect,                     \
        const Rect *dstRect, const Rect *clipRect, SInt32 mode, SInt32 color, const void *lookup,            \
        const RGBAColor16 *transform, UInt8 flipH, UInt8 flipV, SInt8 rotation, const Rect *maskRect,        \
        PixMapHandle alphaMap, const Rect *alphaRect

void CopySpriteRGB16(NQ_SPRITE_RGB16_PARAMS);
void ScaleSpriteRGB16(NQ_SPRITE_RGB16_PARAMS);
void TestSpriteRGB16(NQ_SPRITE_RGB16_PARAMS);

void DispatchSpriteRGB16(const std::array<SpriteRGB16Kernel, 128>& table, bool scale, NQ_SPRITE_RGB16_PARAMS);

// ---- the depth wrappers ----------------------------------------------------------------
//
// By the destination's depth; a null destination, or a depth the wrapper has
// no dispatcher for, draws nothing.

// 8, 16 or 32 bits.
void CopySprite(NQ_SPRITE_PARAMS);
// 16 bits only.
void CopySpriteRGB(NQ_SPRITE_RGB16_PARAMS);
void ScaleSpriteRGB(NQ_SPRITE_RGB16_PARAMS);
// CopySpriteRGB when the sizes agree after the turn, else ScaleSpriteRGB.
void CopyScaleSpriteRGB(NQ_SPRITE_RGB16_PARAMS);

// ---- pixels, lines and colour replacement ----------------------------------------------
//
// None of them touches memory outside its maps: a null map, or one of another
// depth, draws nothing.

// Sets the pixel at offset (x, y) from the map's first pixel to the colour
// (channels 0-31) or, with an alpha below 32, blends it toward the colour.
// A point outside the map is ignored.
void DrawPixelRGB_16(PixMapHandle pixMap, SInt32 x, SInt32 y, const RGBAColor16* color);

// Every pixel of the area (pixel offsets from the first pixel, cut to the
// map; null: the whole map) equal to oldValue becomes newValue.
void ReplaceColor_16(PixMapHandle pixMap, const Rect* area, UInt16 oldValue, UInt16 newValue);
void ReplaceColor(PixMapHandle pixMap, const Rect* area, UInt8 oldValue, UInt8 newValue);

// A line of a width x width square brush from (x1, y1) to (x2, y2), in each
// map's own coordinates, on 8-bit maps. Drawn where the point lies inside the
// clip (null: the destination's bounds; always cut to every map) and, with a
// mask map, where the mask byte is 0. CopyLine copies the source's pixels,
// DrawLine writes the colour's low byte.
void CopyLine(PixMapHandle srcMap, PixMapHandle dstMap, PixMapHandle maskMap, SInt16 x1, SInt16 y1, SInt16 x2,
              SInt16 y2, const Rect* clip, SInt8 width);
void DrawLine(PixMapHandle dstMap, PixMapHandle maskMap, SInt16 x1, SInt16 y1, SInt16 x2, SInt16 y2,
              const Rect* clip, SInt16 color, SInt8 width);

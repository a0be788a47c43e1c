// Sprite kernels: the argument contract shared by every sprite kernel, the
// orientation and clipping geometry, the scale table builder, the copy, scale
// and effect-table kernel families, and the colour-transform record.
//
// A sprite operation is split in two: a dispatcher clips and orients the copy
// (CalcRectStart), works out the kernel arguments and calls one kernel picked
// from a table by the options in use; the kernel walks the destination with
// no per-pixel option tests. The kernels see only base addresses and steps.
#pragma once

#include "NQ_GraphicUtils.h"
#include "NQ_Types.h"

// ---- modes --------------------------------------------------------------------

// Drawing modes. kModeMaskInvert is added to one of the others.
enum {
    kModeCopy = 0,
    kModeSkipKey = 1,
    kModeSkipKeyBoth = 2,
    kModeSkipLookupKey = 3,
    kModeMaskInvert = 0x10
};

// Lookup tables have one entry for each colour a pixel can hold: 256 at 8
// bits, 32,768 at 16 bits (bit 15 is no colour) and 2^24 at 32 bits, where
// the top byte is no colour either (the loaders put alpha there). A pixel or
// colour indexes its table by those bits alone.
constexpr size_t kSpriteLookupEntries8 = size_t(1) << 8;
constexpr size_t kSpriteLookupEntries16 = size_t(1) << 15;
constexpr size_t kSpriteLookupEntries32 = size_t(1) << 24;

// Slot of a kernel in its table: lookup x 8 + color x 4 + trans x 2 + mask.
enum { kSlotMask = 1, kSlotTrans = 2, kSlotColor = 4, kSlotLookup = 8 };
constexpr int kSpriteKernelSlots = 12; // slots 12-15 (lookup with colour) hold no kernel

// ---- the kernel contract ---------------------------------------------------
//
// T is the pixel element of the depth (UInt8, UInt16, UInt32); every step and
// length counts pixels. src, dst and mask point at the first pixel drawn (or
// read); the walk moves by offsets from them and never forms a pointer outside
// the buffers, so dstEnd is an offset too:
//
//  mode        drawing mode
//  src         source pixel at the start corner (startKind)
//  dst         top-left pixel of the clipped destination rectangle
//  mask        first mask pixel, or null without a mask map
//  srcStep     source step per destination pixel (stepKind)
//  srcRow      source row length
//  dstRow      destination row length
//  maskRow     mask row length
//  srcRowSkip  source step after each row: rewind plus advance (copy kernels)
//  rowInc      whole source extent along the destination's vertical (scaling)
//  rowMod      whole destination rectangle's height (scaling)
//  dstEnd      offset from dst of the first row not drawn: clipped height x dstRow
//  width       clipped destination width
//  advanceKind row-advance kind 0..3 (scaling)
//  shrinkH     1 when the destination is narrower than the source across (scaling)
//  rowAcc      start of the vertical accumulator (scaling)
//  lookup      table indexed by a pixel value, or null (16 bits: by its low 15
//              bits, 32 bits: by its low 24 bits)
//  color       solid colour as a pixel value, or -1
//  trans       table indexed by colour x 256 + destination pixel, or null
template <typename T>
using SpriteKernelT = void (*)(SInt32 mode, const T* src, T* dst, const T* mask, SInt32 srcStep,
                               SInt32 srcRow, SInt32 dstRow, SInt32 maskRow, SInt32 srcRowSkip, SInt32 rowInc,
                               SInt32 rowMod, SInt32 dstEnd, SInt32 width, SInt32 advanceKind, SInt32 shrinkH,
                               SInt32 rowAcc, const T* lookup, SInt32 color, const T* trans);
typedef SpriteKernelT<UInt8> SpriteKernel8;
typedef SpriteKernelT<UInt16> SpriteKernel16;
typedef SpriteKernelT<UInt32> SpriteKernel32;

// The effect-table kernels take the first sixteen arguments, then the effect
// table (indexed by the source pixel; 16 bits: by its low 15 bits) and a
// colour that they ignore. Without a table they draw nothing.
template <typename T>
using EffectKernelT = void (*)(SInt32 mode, const T* src, T* dst, const T* mask, SInt32 srcStep,
                               SInt32 srcRow, SInt32 dstRow, SInt32 maskRow, SInt32 srcRowSkip, SInt32 rowInc,
                               SInt32 rowMod, SInt32 dstEnd, SInt32 width, SInt32 advanceKind, SInt32 shrinkH,
                               SInt32 rowAcc, const T* effectTable, SInt32 color);
typedef EffectKernelT<UInt8> EffectKernel8;
typedef EffectKernelT<UInt16> EffectKernel16;
typedef EffectKernelT<UInt32> EffectKernel32;

// ---- geometry ---------------------------------------------------------------

// Turns rotation (quarter turns clockwise, taken & 3), the flips (applied after
// the rotation, in destination space) and the clip into the walk kinds 0..3,
// and moves the source edges (in proportion) and the mask edges (by the cut)
// inward for the parts of dstRect outside clipRect. dstRect must not be empty.
void CalcRectStart(Rect& srcRect, const Rect& dstRect, const Rect& clipRect, Rect* maskRect, UInt8 flipH,
                   UInt8 flipV, SInt8 rotation, SInt32& startKind, SInt32& stepKind, SInt32& backKind,
                   SInt32& advanceKind, UInt8& shrinkH, UInt8& shrinkV);

// The shared scale table read by the scale, effect-table and colour-transform
// scale kernels; it is owned, made and grown by the sprite dispatchers, which
// give it room for at least the clipped width + 1 entries before each call.
extern SInt32* scaleTABLE;

// Fills table with one clipped destination row of a scaled copy: the step
// layout (source advances, each a multiple of srcStep) when the destination is
// narrower than the source across, else the run layout (destination pixels
// per source column, closed by a 0 when the row ends on a run's end). Writes
// at most the clipped width + 1 entries. rowAcc receives the start of the
// vertical accumulator. A null clipRect stands for dstRect.
void BuildScaleTable(const Rect* srcRect, const Rect* dstRect, const Rect* clipRect, SInt32 rotation,
                     SInt32 srcStep, SInt32* table, SInt32* rowAcc);

// ---- the kernel families ----------------------------------------------------

// One instantiation per depth and slot; defined in the kernel sources.
template <typename T, int kSlot>
void CopyKernel(SInt32 mode, const T* src, T* dst, const T* mask, SInt32 srcStep, SInt32 srcRow,
                SInt32 dstRow, SInt32 maskRow, SInt32 srcRowSkip, SInt32 rowInc, SInt32 rowMod, SInt32 dstEnd,
                SInt32 width, SInt32 advanceKind, SInt32 shrinkH, SInt32 rowAcc, const T* lookup,
                SInt32 color, const T* trans);
template <typename T, int kSlot>
void ScaleKernel(SInt32 mode, const T* src, T* dst, const T* mask, SInt32 srcStep, SInt32 srcRow,
                 SInt32 dstRow, SInt32 maskRow, SInt32 srcRowSkip, SInt32 rowInc, SInt32 rowMod,
                 SInt32 dstEnd, SInt32 width, SInt32 advanceKind, SInt32 shrinkH, SInt32 rowAcc,
                 const T* lookup, SInt32 color, const T* trans);
template <typename T, bool kMask>
void EffectKernel(SInt32 mode, const T* src, T* dst, const T* mask, SInt32 srcStep, SInt32 srcRow,
                  SInt32 dstRow, SInt32 maskRow, SInt32 srcRowSkip, SInt32 rowInc, SInt32 rowMod,
                  SInt32 dstEnd, SInt32 width, SInt32 advanceKind, SInt32 shrinkH, SInt32 rowAcc,
                  const T* effectTable, SInt32 color);

// The generic 16-bit kernels: every option tested per pixel; the copy one
// handles modes 0-3 and 16-19, the mask tested only when mask is not null.
void TEST16___lookup___color___trans___mask(SInt32 mode, const UInt16* src, UInt16* dst, const UInt16* mask,
                                            SInt32 srcStep, SInt32 srcRow, SInt32 dstRow, SInt32 maskRow,
                                            SInt32 srcRowSkip, SInt32 rowInc, SInt32 rowMod, SInt32 dstEnd,
                                            SInt32 width, SInt32 advanceKind, SInt32 shrinkH, SInt32 rowAcc,
                                            const UInt16* lookup, SInt32 color, const UInt16* trans);
// The effect table read as a shadow table: an entry with bit 15 clear writes
// the source pixel, one with bit 15 set dims the destination by its low bits
// in 32nds. Modes 0-2 and 16-18; scaled walk.
void TEST16___lookup___color___mask(SInt32 mode, const UInt16* src, UInt16* dst, const UInt16* mask,
                                    SInt32 srcStep, SInt32 srcRow, SInt32 dstRow, SInt32 maskRow,
                                    SInt32 srcRowSkip, SInt32 rowInc, SInt32 rowMod, SInt32 dstEnd,
                                    SInt32 width, SInt32 advanceKind, SInt32 shrinkH, SInt32 rowAcc,
                                    const UInt16* effectTable, SInt32 color);

// The kernels of slots 0 to 11 of each family, in slot order.
extern const SpriteKernel8 kCopyKernels8[kSpriteKernelSlots];
extern const SpriteKernel16 kCopyKernels16[kSpriteKernelSlots];
extern const SpriteKernel32 kCopyKernels32[kSpriteKernelSlots];
extern const SpriteKernel8 kScaleKernels8[kSpriteKernelSlots];
extern const SpriteKernel16 kScaleKernels16[kSpriteKernelSlots];
extern const SpriteKernel32 kScaleKernels32[kSpriteKernelSlots];

// Each kernel under its own name: the operation and depth, then for lookup,
// color, trans and mask "_X_" and the word when the option is on, "___" and
// the word when it is off.
#define NQ_SK_CAT5_(a, b, c, d, e) a##b##c##d##e
#define NQ_SK_CAT5(a, b, c, d, e) NQ_SK_CAT5_(a, b, c, d, e)
#define NQ_SK_CAT2_(a, b) a##b
#define NQ_SK_CAT2(a, b) NQ_SK_CAT2_(a, b)
#define NQ_SK_FLAG0(word) ___##word
#define NQ_SK_FLAG1(word) _X_##word
#define NQ_SK_FLAG(bit, word) NQ_SK_FLAG##bit(word)
#define NQ_SK_NAME(op, l, c, t, m)                                                                           \
    NQ_SK_CAT5(op, NQ_SK_FLAG(l, lookup), NQ_SK_FLAG(c, color), NQ_SK_FLAG(t, trans), NQ_SK_FLAG(m, mask))
#define NQ_SK_SLOTS(X, ...)                                                                                  \
    X(0, 0, 0, 0, __VA_ARGS__)                                                                               \
    X(0, 0, 0, 1, __VA_ARGS__)                                                                               \
    X(0, 0, 1, 0, __VA_ARGS__)                                                                               \
    X(0, 0, 1, 1, __VA_ARGS__)                                                                               \
    X(0, 1, 0, 0, __VA_ARGS__)                                                                               \
    X(0, 1, 0, 1, __VA_ARGS__)                                                                               \
    X(0, 1, 1, 0, __VA_ARGS__)                                                                               \
    X(0, 1, 1, 1, __VA_ARGS__)                                                                               \
    X(1, 0, 0, 0, __VA_ARGS__)                                                                               \
    X(1, 0, 0, 1, __VA_ARGS__)                                                                               \
    X(1, 0, 1, 0, __VA_ARGS__)                                                                               \
    X(1, 0, 1, 1, __VA_ARGS__)
#define NQ_SK_NAMED(l, c, t, m, op, Family, Kernel, T)                                                       \
    inline constexpr Kernel NQ_SK_NAME(op, l, c, t, m) = &Family<T, (l)*8 + (c)*4 + (t)*2 + (m)>;
NQ_SK_SLOTS(NQ_SK_NAMED, COPY8, CopyKernel, SpriteKernel8, UInt8)
NQ_SK_SLOTS(NQ_SK_NAMED, COPY16, CopyKernel, SpriteKernel16, UInt16)
NQ_SK_SLOTS(NQ_SK_NAMED, COPY32, CopyKernel, SpriteKernel32, UInt32)
NQ_SK_SLOTS(NQ_SK_NAMED, SCALE8, ScaleKernel, SpriteKernel8, UInt8)
NQ_SK_SLOTS(NQ_SK_NAMED, SCALE16, ScaleKernel, SpriteKernel16, UInt16)
NQ_SK_SLOTS(NQ_SK_NAMED, SCALE32, ScaleKernel, SpriteKernel32, UInt32)

// The effect-table kernels: the copy and the scale member of one depth and
// mask flag are one kernel.
#define NQ_SK_EFFECT(op, m, Kernel, T)                                                                       \
    inline constexpr Kernel NQ_SK_CAT2(op, NQ_SK_FLAG(m, mask)) = &EffectKernel<T, (m) != 0>;
NQ_SK_EFFECT(COPY8, 0, EffectKernel8, UInt8)
NQ_SK_EFFECT(COPY8, 1, EffectKernel8, UInt8)
NQ_SK_EFFECT(COPY16, 0, EffectKernel16, UInt16)
NQ_SK_EFFECT(COPY16, 1, EffectKernel16, UInt16)
NQ_SK_EFFECT(COPY32, 0, EffectKernel32, UInt32)
NQ_SK_EFFECT(COPY32, 1, EffectKernel32, UInt32)
NQ_SK_EFFECT(SCALE8, 0, EffectKernel8, UInt8)
NQ_SK_EFFECT(SCALE8, 1, EffectKernel8, UInt8)
NQ_SK_EFFECT(SCALE16, 0, EffectKernel16, UInt16)
NQ_SK_EFFECT(SCALE16, 1, EffectKernel16, UInt16)
NQ_SK_EFFECT(SCALE32, 0, EffectKernel32, UInt32)
NQ_SK_EFFECT(SCALE32, 1, EffectKernel32, UInt32)

// ---- colour-transform parameters --------------------------------------------

// The colour transform of a 16-bit sprite, all in 32nds: channel weights 0-64
// (below 32 dims, 32 keeps, above 32 lightens, 64 gives full intensity) and the
// sprite's opacity 0-32 (32 opaque).
struct RGBAColor16
{
    UInt8 red;
    UInt8 green;
    UInt8 blue;
    SInt8 alpha;

    RGBAColor16() { Reset(); }
    void Reset();
};

// Holds one RGBAColor16 built inline from four numbers (their low bytes), for
// passing where an RGBAColor16 pointer is expected while the holder lives.
class QuickRGBA16
{
  public:
    QuickRGBA16(UInt16 red, UInt16 green, UInt16 blue, UInt16 alpha);
    operator RGBAColor16*() { return &color; }

  private:
    RGBAColor16 color;
};

// The walks and pixel rules that the sprite kernel families are generated
// from. Private to the kernel sources.
//
// Every walk keeps element offsets from the pointers it was given and only
// indexes with offsets of pixels it draws or reads: the position after the
// last pixel of a row, or after the last row, may lie outside the buffer and
// is never turned into a pointer.
#pragma once

#include "NQ_SpriteKernels.h"

#include <cstddef>

template <typename T> struct SpritePixel;

template <> struct SpritePixel<UInt8>
{
    static constexpr UInt8 kKey = kKeyColor8;
    static size_t Index(UInt8 v) { return v; }
};

// A 16-bit table has 32,768 entries; bit 15 carries no colour.
template <> struct SpritePixel<UInt16>
{
    static constexpr UInt16 kKey = kKeyColor16;
    static size_t Index(UInt16 v) { return v & (kSpriteLookupEntries16 - 1); }
};

// A 32-bit table has 2^24 entries; the top byte (alpha) carries no colour.
template <> struct SpritePixel<UInt32>
{
    static constexpr UInt32 kKey = kKeyColor32;
    static size_t Index(UInt32 v) { return v & (kSpriteLookupEntries32 - 1); }
};

// The kernel arguments the walks use, widened for offset arithmetic.
template <typename T> struct SpriteArgs
{
    const T* src;
    T* dst;
    const T* mask;
    ptrdiff_t srcStep;
    ptrdiff_t srcRow;
    ptrdiff_t dstRow;
    ptrdiff_t maskRow;
    ptrdiff_t srcRowSkip;
    SInt32 rowInc;
    SInt32 rowMod;
    ptrdiff_t dstEnd;
    ptrdiff_t width;
    SInt32 advanceKind;
    SInt32 shrinkH;
    SInt32 rowAcc;
};

#define NQ_SK_ARGS_INIT                                                                                      \
    {                                                                                                        \
        src, dst, mask, srcStep, srcRow, dstRow, maskRow, srcRowSkip, rowInc, rowMod, dstEnd, width,         \
            advanceKind, shrinkH, rowAcc                                                                     \
    }

// Source step for one row by the advance kind.
inline ptrdiff_t SpriteRowAdvance(SInt32 advanceKind, ptrdiff_t srcRow)
{
    switch (advanceKind) {
    case 0:
        return srcRow;
    case 1:
        return 1;
    case 2:
        return -srcRow;
    case 3:
        return -1;
    default:
        return 0;
    }
}

// op(d, so, mo): one destination pixel d, the source offset so and the mask
// offset mo that belong to it.

// Unscaled: srcStep per pixel, srcRowSkip per row. A forward unit step, the
// common case, gets a loop indexed by x alone, which the compiler can widen.
template <typename T, typename Op> inline void CopyWalk(const SpriteArgs<T>& a, const Op& op)
{
    ptrdiff_t so = 0;
    ptrdiff_t mo = 0;
    if (a.srcStep == 1) {
        for (ptrdiff_t ro = 0; ro < a.dstEnd; ro += a.dstRow) {
            T* d = a.dst + ro;
            for (ptrdiff_t x = 0; x < a.width; ++x)
                op(d[x], so + x, mo + x);
            so += a.width + a.srcRowSkip;
            mo += a.maskRow;
        }
        return;
    }
    for (ptrdiff_t ro = 0; ro < a.dstEnd; ro += a.dstRow) {
        T* d = a.dst + ro;
        for (ptrdiff_t x = 0; x < a.width; ++x) {
            op(d[x], so, mo + x);
            so += a.srcStep;
        }
        so += a.srcRowSkip;
        mo += a.maskRow;
    }
}

// Scaled: along a row through scaleTABLE (step layout when shrinking, run
// layout otherwise), from row to row by the vertical accumulator.
template <typename T, typename Op> inline void ScaleWalk(const SpriteArgs<T>& a, const Op& op)
{
    const SInt32* table = scaleTABLE;
    const ptrdiff_t advance = SpriteRowAdvance(a.advanceKind, a.srcRow);
    ptrdiff_t rowStart = 0;
    ptrdiff_t mo = 0;
    SInt32 acc = a.rowAcc;
    for (ptrdiff_t ro = 0; ro < a.dstEnd; ro += a.dstRow) {
        T* d = a.dst + ro;
        ptrdiff_t so = rowStart;
        ptrdiff_t x = 0;
        const SInt32* entry = table;
        if (a.shrinkH == 0) {
            while (x < a.width) {
                ptrdiff_t runEnd = x + *entry++;
                if (runEnd > a.width) runEnd = a.width;
                do {
                    op(d[x], so, mo + x);
                    ++x;
                } while (x < runEnd);
                so += a.srcStep;
            }
        } else {
            for (; x < a.width; ++x) {
                op(d[x], so, mo + x);
                so += *entry++;
            }
        }
        mo += a.maskRow;
        acc += a.rowInc;
        while (acc >= a.rowMod) {
            acc -= a.rowMod;
            rowStart += advance;
        }
    }
}

// The pixel rule of the kernel in slot kSlot for the mode kBase (0..3), the
// mask test inverted when kInvert.
template <typename T, int kSlot, int kBase, bool kInvert> struct SpriteRule
{
    static constexpr bool kMask = (kSlot & kSlotMask) != 0;
    static constexpr bool kTrans = (kSlot & kSlotTrans) != 0;
    static constexpr bool kColor = (kSlot & kSlotColor) != 0;
    static constexpr bool kLookup = (kSlot & kSlotLookup) != 0;

    const T* src;
    const T* mask;
    const T* lookup;
    const T* trans;
    T color;

    void operator()(T& d, ptrdiff_t so, ptrdiff_t mo) const
    {
        using P = SpritePixel<T>;
        if constexpr (!kTrans) {
            // A copy: the tests pick the new pixel or the old one rather than
            // branch, so that the walk's loop vectorises. Every pixel under the
            // sprite has its source pixel, so reading it when masked out is safe.
            bool draw = true;
            if constexpr (kMask) draw = (mask[mo] == P::kKey) != kInvert;
            T v;
            if constexpr (kBase == kModeSkipLookupKey) {
                v = lookup[P::Index(src[so])];
                draw &= v != P::kKey;
            } else {
                if constexpr (kColor && kBase == kModeCopy)
                    v = color;
                else {
                    const T s = src[so];
                    if constexpr (kBase != kModeCopy) draw &= s != P::kKey;
                    if constexpr (kBase == kModeSkipKeyBoth) draw &= d != P::kKey;
                    v = kColor ? color : s;
                }
                if constexpr (kLookup) v = lookup[P::Index(v)];
            }
            const T old = d;
            d = draw ? v : old;
            return;
        }
        if constexpr (kMask) {
            if ((mask[mo] == P::kKey) == kInvert) return;
        }
        T v;
        if constexpr (kBase == kModeSkipLookupKey) {
            // The table decides which pixels stay transparent.
            v = lookup[P::Index(src[so])];
            if (v == P::kKey) return;
            if constexpr (kTrans && kMask) {
                if (d == P::kKey) return;
            }
        } else {
            if constexpr (kColor && kBase == kModeCopy)
                v = color;
            else {
                const T s = src[so];
                if constexpr (kBase != kModeCopy) {
                    if (s == P::kKey) return;
                }
                if constexpr (kBase == kModeSkipKeyBoth) {
                    if (d == P::kKey) return;
                }
                v = kColor ? color : s;
            }
            if constexpr (kLookup) v = lookup[P::Index(v)];
        }
        if constexpr (kTrans)
            d = trans[size_t(v) * 256 + d];
        else
            d = v;
    }
};

// Resolves the mode once and runs its loop; modes the slot does not handle
// draw nothing.
template <typename T, int kSlot, bool kScaled>
inline void RunSpriteKernel(SInt32 mode, const SpriteArgs<T>& a, const T* lookup, SInt32 color,
                            const T* trans)
{
    constexpr bool kMask = (kSlot & kSlotMask) != 0;
    constexpr bool kLookup = (kSlot & kSlotLookup) != 0;
    auto run = [&]<int kBase, bool kInvert>() {
        const SpriteRule<T, kSlot, kBase, kInvert> rule{a.src, a.mask, lookup, trans, T(color)};
        if constexpr (kScaled)
            ScaleWalk(a, rule);
        else
            CopyWalk(a, rule);
    };
    switch (mode) {
    case kModeCopy:
        run.template operator()<kModeCopy, false>();
        break;
    case kModeSkipKey:
        run.template operator()<kModeSkipKey, false>();
        break;
    case kModeSkipKeyBoth:
        run.template operator()<kModeSkipKeyBoth, false>();
        break;
    case kModeSkipLookupKey:
        if constexpr (kLookup) run.template operator()<kModeSkipLookupKey, false>();
        break;
    case kModeMaskInvert + kModeCopy:
        if constexpr (kMask) run.template operator()<kModeCopy, true>();
        break;
    case kModeMaskInvert + kModeSkipKey:
        if constexpr (kMask) run.template operator()<kModeSkipKey, true>();
        break;
    case kModeMaskInvert + kModeSkipKeyBoth:
        if constexpr (kMask) run.template operator()<kModeSkipKeyBoth, true>();
        break;
    case kModeMaskInvert + kModeSkipLookupKey:
        if constexpr (kMask && kLookup) run.template operator()<kModeSkipLookupKey, true>();
        break;
    default:
        break;
    }
}

// Parameter types of a kernel of element T, for explicit instantiations.
#define NQ_SK_PARAM_TYPES(T)                                                                                 \
    SInt32, const T*, T*, const T*, SInt32, SInt32, SInt32, SInt32, SInt32, SInt32, SInt32, SInt32, SInt32,  \
        SInt32, SInt32, SInt32, const T*, SInt32, const T*

// A slow model of the 16-bit colour-transform copy kernels, and random cases to run
// both on. The model decides everything per pixel, finds each position from its row
// and column, and writes in destination order, so overlapping maps behave the same.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "NQ_GraphicUtilsRGB16.h"

namespace copymodel {

constexpr UInt16 K = 0x7FFF;
constexpr UInt32 kFields = 0x03E07C1F;
constexpr std::ptrdiff_t kGuard = 16; // spare elements before and after every map

inline UInt16 Rgb(unsigned r, unsigned g, unsigned b)
{
    return UInt16((r << 10) | (g << 5) | b);
}

inline UInt32 Spread(UInt32 x)
{
    return (x & ~0x03E003E0u) | ((x & 0x3E0u) << 16);
}

inline UInt16 Fold(UInt32 r)
{
    return UInt16((r & ~0x3E0u) | ((r >> 16) & 0x3E0u));
}

// Which modes a kernel of these options has a loop for.
inline bool Handles(unsigned slot, SInt32 mode)
{
    const bool shape = slot & (kOptLookup16 | kOptColor16);
    const bool mask = slot & kOptMask16;
    switch (mode) {
    case 0:
    case 1:
    case 2:
        return true;
    case 3:
        return shape;
    case 16:
    case 17:
    case 18:
        return mask;
    case 19:
        return mask && shape;
    default:
        return false;
    }
}

// One map: a row-major block with a guard before and after it.
template <class T> struct Map
{
    std::ptrdiff_t rowPixels = 0, rows = 0;
    std::vector<T> data;

    void Make(std::ptrdiff_t w, std::ptrdiff_t h)
    {
        rowPixels = w;
        rows = h;
        data.assign(size_t(w * h + 2 * kGuard), T(0));
    }
    std::ptrdiff_t Index(std::ptrdiff_t row, std::ptrdiff_t col) const
    {
        return kGuard + row * rowPixels + col;
    }
};

// The walk of one map in one orientation, as positions: pixel (r, i) of the
// destination reads index start + r * rowStep + i * step.
struct Walk
{
    std::ptrdiff_t start = 0, step = 0, rowStep = 0;
    std::ptrdiff_t At(std::ptrdiff_t r, std::ptrdiff_t i) const { return start + r * rowStep + i * step; }
};

struct Case
{
    unsigned slot = 0;
    SpriteRGB16Args args;
    SInt32 width = 0, height = 0;
    bool sharedDst = false, sharedMask = false;
    Map<UInt16> src, dst, mask;
    Map<UInt8> alpha;
    Walk srcWalk, dstWalk, maskWalk, alphaWalk;
    const std::vector<UInt16>* lookup = nullptr;

    Map<UInt16>& DstMap() { return sharedDst ? src : dst; }
    Map<UInt16>& MaskMap() { return sharedMask ? DstMap() : mask; }

    // Points the block's pointers at this case's own maps (after a copy).
    void Bind()
    {
        args.src = src.data.data() + srcWalk.start;
        args.dst = DstMap().data.data() + dstWalk.start;
        args.mask = (slot & kOptMask16) ? MaskMap().data.data() + maskWalk.start : nullptr;
        args.alpha = (slot & kOptAlpha16) ? alpha.data.data() + alphaWalk.start : nullptr;
        args.lookup = lookup ? const_cast<UInt16*>(lookup->data()) : nullptr;
    }

    std::string Describe() const
    {
        return "slot " + std::to_string(slot) + " mode " + std::to_string(args.mode) + " size " +
               std::to_string(width) + "x" + std::to_string(height) + " step " +
               std::to_string(args.srcStep) + " skip " + std::to_string(args.srcRowSkip) +
               (sharedDst ? " shared" : "");
    }
};

// Whether a slot draws anything at all in the block's mode.
inline bool Draws(unsigned slot, const SpriteRGB16Args& a, const std::vector<UInt16>* lookup)
{
    if (!Handles(slot, a.mode)) return false;
    return !((slot & kOptColor16) && (a.mode & 3) == 3 && !lookup);
}

// One destination pixel d as the slot's rule draws it, given the pixel's source
// pixel s, mask pixel m and alpha byte (the last two ignored without the option).
// Called only when Draws() holds.
inline void ModelPixel(unsigned slot, const SpriteRGB16Args& a, const std::vector<UInt16>* table, UInt16 s,
                       UInt16& d, UInt16 m, UInt8 alphaByte)
{
    const SInt32 test = a.mode & 3;
    const bool inverted = a.mode & 16;
    const bool color = slot & kOptColor16, lookup = slot & kOptLookup16, alpha = slot & kOptAlpha16,
               trans = slot & kOptTrans16, mapping = slot & kOptMapping16, bright = slot & kOptBright16;
    const bool weighted = alpha || trans;
    if ((slot & kOptMask16) && (m == K) == inverted) return;
    if ((test == 1 || test == 2) && s == K) return;
    if (test == 2 && d == K) return;
    if (test == 3 && (*table)[s & 0x7FFF] == K) return;
    const UInt16 v = lookup ? (*table)[s & 0x7FFF] : s;

    if (!weighted && !bright && !mapping) {
        d = color ? UInt16(a.color) : v;
        return;
    }
    UInt32 t;
    if (color)
        t = Spread(UInt32(a.color));
    else if (bright) {
        t = (((Spread(v) * a.brightMul) >> 5) + a.brightAdd) & kFields;
        if (!weighted) {
            d = Fold(t);
            return;
        }
    } else if (mapping) {
        const UInt32 R = ((v >> 10) & 31) * a.redMul + a.redAdd;
        const UInt32 G = ((v >> 5) & 31) * a.greenMul + a.greenAdd;
        const UInt32 B = (v & 31) * a.blueMul + a.blueAdd;
        UInt32 p = B >> 5;
        p = (p & ~0x7C00u) | (((R >> 5) & 31) << 10);
        if (!weighted) {
            d = UInt16((p & ~0x3E0u) | (((G >> 5) & 31) << 5));
            return;
        }
        t = (p & ~0x03E00000u) | (((G >> 5) & 31) << 21);
    } else
        t = Spread(v);

    UInt32 w = a.opacity;
    if (alpha) {
        w = alphaByte;
        if (trans) w = (w * a.opacity) >> 5;
    }
    const UInt32 D = Spread(d);
    d = Fold((D + (((t - D) * w) >> 5)) & kFields);
}

// The whole copy: every pixel's positions from its row and column, in destination order.
inline void RunModel(Case& c)
{
    if (!Draws(c.slot, c.args, c.lookup)) return;
    for (SInt32 r = 0; r < c.height; r++)
        for (SInt32 i = 0; i < c.width; i++) {
            const UInt16 m = (c.slot & kOptMask16) ? c.MaskMap().data[size_t(c.maskWalk.At(r, i))] : K;
            const UInt8 alphaByte = (c.slot & kOptAlpha16) ? c.alpha.data[size_t(c.alphaWalk.At(r, i))] : 0;
            ModelPixel(c.slot, c.args, c.lookup, c.src.data[size_t(c.srcWalk.At(r, i))],
                       c.DstMap().data[size_t(c.dstWalk.At(r, i))], m, alphaByte);
        }
}

// ---- Random cases --------------------------------------------------------------------

struct Rng
{
    std::mt19937 gen;
    explicit Rng(unsigned seed) : gen(seed) {}
    UInt32 Below(UInt32 n) { return UInt32(gen() % n); }
    UInt32 Word() { return UInt32(gen()); }
    bool Chance(unsigned percent) { return Below(100) < percent; }
};

// What the dispatcher makes of one transform byte 0..64 (multiplier, addend).
inline void ChannelNumbers(unsigned v, UInt32& mul, UInt32& add)
{
    if (v <= 32)
        mul = v, add = 0;
    else
        mul = 64 - v, add = mul == 0 ? 992 : 32 * (32 - mul);
}

inline UInt32 BrightAddend(UInt32 k)
{
    return k == 0 ? 0x03E07C1Fu : (32 - k) * (1u | (1u << 10) | (1u << 21));
}

struct Ranges
{
    bool inContract = false; // transform numbers, alpha bytes and opacity as the dispatcher makes them
    bool clearBit15 = false; // source pixels and colours without bit 15
};

inline UInt16 RandomPixel(Rng& rng, bool clearBit15)
{
    UInt16 p;
    const UInt32 pick = rng.Below(100);
    if (pick < 20)
        p = K;
    else if (pick < 25)
        p = 0xFFFF;
    else if (pick < 30)
        p = 0;
    else
        p = UInt16(rng.Word());
    return clearBit15 ? UInt16(p & 0x7FFF) : p;
}

// Places a w x h rectangle walk in a map, in one of eight orientations (for the
// destination and the mask, orientation 0 only).
template <class T>
Walk Place(Rng& rng, Map<T>& map, std::ptrdiff_t top, std::ptrdiff_t left, std::ptrdiff_t rectW,
           std::ptrdiff_t rectH, bool vertical, bool stepBack, bool rowBack)
{
    Walk w;
    const std::ptrdiff_t bottom = top + rectH, right = left + rectW;
    (void)rng;
    if (!vertical) {
        w.step = stepBack ? -1 : 1;
        w.rowStep = rowBack ? -map.rowPixels : map.rowPixels;
        w.start = map.Index(rowBack ? bottom - 1 : top, stepBack ? right - 1 : left);
    } else {
        w.step = stepBack ? -map.rowPixels : map.rowPixels;
        w.rowStep = rowBack ? -1 : 1;
        w.start = map.Index(stepBack ? bottom - 1 : top, rowBack ? right - 1 : left);
    }
    return w;
}

template <class T, class Fill>
void MakeMap(Rng& rng, Map<T>& map, std::ptrdiff_t needW, std::ptrdiff_t needH, Fill fill)
{
    map.Make(needW + rng.Below(4), needH + rng.Below(4));
    for (T& e : map.data)
        e = fill();
}

// A random case for one slot and mode. Sizes 1..maxSize in both directions.
inline Case MakeCase(Rng& rng, unsigned slot, SInt32 mode, const std::vector<UInt16>* table, Ranges ranges,
                     SInt32 maxSize = 40)
{
    Case c;
    c.slot = slot;
    SpriteRGB16Args& a = c.args;
    a.mode = mode;
    c.width = SInt32(1 + rng.Below(UInt32(maxSize)));
    c.height = SInt32(1 + rng.Below(UInt32(maxSize)));
    const bool vertical = rng.Chance(50), stepBack = rng.Chance(50), rowBack = rng.Chance(50);
    const std::ptrdiff_t srcW = vertical ? c.height : c.width, srcH = vertical ? c.width : c.height;
    auto pixel = [&] { return RandomPixel(rng, false); };
    auto srcPixel = [&] { return RandomPixel(rng, ranges.clearBit15); };

    c.sharedDst = rng.Chance(25);
    if (c.sharedDst) {
        // Source and destination in one map, usually overlapping.
        const std::ptrdiff_t w = std::max<std::ptrdiff_t>(srcW, c.width),
                             h = std::max<std::ptrdiff_t>(srcH, c.height);
        MakeMap(rng, c.src, w + rng.Below(3), h + rng.Below(3), srcPixel);
        const std::ptrdiff_t sl = rng.Below(UInt32(c.src.rowPixels - srcW + 1)),
                             st = rng.Below(UInt32(c.src.rows - srcH + 1));
        const std::ptrdiff_t dl = rng.Below(UInt32(c.src.rowPixels - c.width + 1)),
                             dt = rng.Below(UInt32(c.src.rows - c.height + 1));
        c.srcWalk = Place(rng, c.src, st, sl, srcW, srcH, vertical, stepBack, rowBack);
        c.dstWalk = Place(rng, c.src, dt, dl, c.width, c.height, false, false, false);
    } else {
        MakeMap(rng, c.src, srcW, srcH, srcPixel);
        c.srcWalk =
            Place(rng, c.src, rng.Below(UInt32(c.src.rows - srcH + 1)),
                  rng.Below(UInt32(c.src.rowPixels - srcW + 1)), srcW, srcH, vertical, stepBack, rowBack);
        MakeMap(rng, c.dst, c.width, c.height, pixel);
        c.dstWalk =
            Place(rng, c.dst, rng.Below(UInt32(c.dst.rows - c.height + 1)),
                  rng.Below(UInt32(c.dst.rowPixels - c.width + 1)), c.width, c.height, false, false, false);
    }

    if (slot & kOptMask16) {
        c.sharedMask = c.sharedDst && rng.Chance(20);
        if (c.sharedMask)
            c.maskWalk = c.dstWalk;
        else {
            auto maskPixel = [&] {
                const UInt32 pick = rng.Below(10);
                return pick < 5 ? K : pick < 7 ? UInt16(0) : pick < 8 ? UInt16(0xFFFF) : UInt16(rng.Word());
            };
            MakeMap(rng, c.mask, c.width, c.height, maskPixel);
            c.maskWalk = Place(rng, c.mask, rng.Below(UInt32(c.mask.rows - c.height + 1)),
                               rng.Below(UInt32(c.mask.rowPixels - c.width + 1)), c.width, c.height, false,
                               false, false);
        }
    }
    if (slot & kOptAlpha16) {
        auto alphaByte = [&] {
            return UInt8(ranges.inContract || rng.Chance(70) ? rng.Below(33) : rng.Below(256));
        };
        MakeMap(rng, c.alpha, srcW, srcH, alphaByte);
        c.alphaWalk =
            Place(rng, c.alpha, rng.Below(UInt32(c.alpha.rows - srcH + 1)),
                  rng.Below(UInt32(c.alpha.rowPixels - srcW + 1)), srcW, srcH, vertical, stepBack, rowBack);
    }

    // The block, from the walks: steps per pixel and the skip after a row.
    a.srcStep = SInt32(c.srcWalk.step);
    a.srcRowPixels = SInt32(c.src.rowPixels);
    a.srcRowSkip = SInt32(c.srcWalk.rowStep - c.width * c.srcWalk.step);
    a.dstRowPixels = SInt32(c.DstMap().rowPixels);
    a.dstEnd = SInt32(c.height * c.DstMap().rowPixels);
    a.width = c.width;
    a.maskRowPixels = (slot & kOptMask16) ? SInt32(c.MaskMap().rowPixels) : SInt32(rng.Word());
    if (slot & kOptAlpha16) {
        a.alphaStep = SInt32(c.alphaWalk.step);
        a.alphaRowBytes = SInt32(c.alpha.rowPixels);
        a.alphaRowSkip = SInt32(c.alphaWalk.rowStep - c.width * c.alphaWalk.step);
    }

    // Transform numbers: what the dispatcher makes, or anything at all.
    if (ranges.inContract || rng.Chance(60)) {
        const unsigned red = rng.Below(65), green = rng.Below(65), blue = rng.Below(65);
        ChannelNumbers(red, a.redMul, a.redAdd);
        ChannelNumbers(green, a.greenMul, a.greenAdd);
        ChannelNumbers(blue, a.blueMul, a.blueAdd);
        if (rng.Chance(30)) a.redAdd = a.greenAdd = a.blueAdd = 0;
        a.brightMul = rng.Below(32);
        a.brightAdd = rng.Chance(50) ? 0 : BrightAddend(a.brightMul);
        a.opacity = rng.Below(32);
    } else {
        auto big = [&] { return rng.Chance(50) ? rng.Below(256) : rng.Word(); };
        a.redMul = big(), a.greenMul = big(), a.blueMul = big();
        a.redAdd = rng.Chance(20) ? 0 : big();
        a.greenAdd = rng.Chance(20) ? 0 : big();
        a.blueAdd = rng.Chance(20) ? 0 : big();
        if (rng.Chance(30)) a.redAdd = a.greenAdd = a.blueAdd = 0;
        a.brightMul = big();
        a.brightAdd = rng.Chance(30) ? 0 : rng.Word();
        a.opacity = rng.Chance(50) ? rng.Below(64) : rng.Word();
    }

    if (slot & kOptColor16) {
        a.color = ranges.clearBit15 ? SInt32(rng.Below(0x8000))
                  : rng.Chance(80)  ? SInt32(RandomPixel(rng, false))
                                    : SInt32(rng.Word() & 0x7FFFFFFF);
        c.lookup = rng.Chance(50) ? table : nullptr;
    } else
        a.color = -1;
    if (slot & kOptLookup16) c.lookup = table;

    // Unread positions get noise, so a kernel that reads them shows it.
    a.scaleStep = SInt32(rng.Word()), a.scaleSpan = SInt32(rng.Word()), a.rowStepKind = SInt32(rng.Word());
    a.shrink = SInt32(rng.Word()), a.scaleStart = SInt32(rng.Word());
    c.Bind();
    return c;
}

// Runs the kernel and a model on copies of one case; true when every element of
// every map, guards included, agrees. On failure `where` says where.
template <class Model>
inline bool AgreesWith(const Case& original, SpriteRGB16Kernel kernel, std::string& where, const Model& model)
{
    Case k = original, m = original;
    k.Bind();
    m.Bind();
    kernel(k.args);
    model(m);
    auto compare = [&](const char* name, const auto& x, const auto& y) {
        for (size_t i = 0; i < x.size(); i++)
            if (x[i] != y[i]) {
                where = std::string(name) + "[" + std::to_string(i) + "] kernel " + std::to_string(x[i]) +
                        " model " + std::to_string(y[i]);
                return false;
            }
        return true;
    };
    return compare("src", k.src.data, m.src.data) && compare("dst", k.dst.data, m.dst.data) &&
           compare("mask", k.mask.data, m.mask.data) && compare("alpha", k.alpha.data, m.alpha.data);
}

inline bool Agrees(const Case& original, SpriteRGB16Kernel kernel, std::string& where)
{
    return AgreesWith(original, kernel, where, [](Case& m) { RunModel(m); });
}

} // namespace copymodel

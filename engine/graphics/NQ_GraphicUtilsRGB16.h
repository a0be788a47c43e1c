// The 16-bit colour-transform sprite kernels: their argument block, slot options and
// names, the packed channel arithmetic they add to NQ_GraphicUtils.h, and the
// per-pixel rule that every kernel of a family instantiates for its options.
//
// A family (the copy kernels here, the scale kernels beside them) is one walk over
// the destination plus one pixel rule per option combination. Everything that does
// not change per pixel is decided once per call: the options by the slot, the mode
// and mask sense by the loop, a zero addend by a second copy of the loops.
#pragma once

#include "NQ_GraphicUtils.h"

#include <array>
#include <cstddef>

// ---- The argument block ----------------------------------------------------------------

// One block for every slot of every table of the family. The walk keeps offsets from
// the first pixel of each map rather than moving pointers, so no pointer is ever
// formed outside a map: that is why dstEnd is a count of pixels, not an address.
struct SpriteRGB16Args
{
    SInt32 mode = 0;          // drawing mode: 0-3, +16 inverts the mask test
    UInt16* src = nullptr;    // the source pixel that lands on the first destination pixel
    UInt16* dst = nullptr;    // top-left pixel of the clipped destination
    UInt16* mask = nullptr;   // mask pixel under the first destination pixel, or null
    SInt32 srcStep = 0;       // source advance per destination pixel
    SInt32 srcRowPixels = 0;  // source row length (read by no copy kernel)
    SInt32 dstRowPixels = 0;  // destination row length
    SInt32 maskRowPixels = 0; // mask row length
    SInt32 srcRowSkip = 0;    // source advance after the last step of a row
    SInt32 scaleStep = 0;     // scaling kernels only
    SInt32 scaleSpan = 0;     // scaling kernels only
    SInt32 dstEnd = 0;        // rows x dstRowPixels, counted from dst: the walk stops there
    SInt32 width = 0;         // pixels per row
    SInt32 rowStepKind = 0;   // scaling kernels only
    SInt32 shrink = 0;        // scaling kernels only
    SInt32 scaleStart = 0;    // scaling kernels only
    UInt16* lookup = nullptr; // 32,768 entries indexed by a pixel's low 15 bits, or null
    SInt32 color = -1;        // solid colour, or -1
    UInt8* alpha = nullptr;   // alpha byte of the first source pixel, or null
    SInt32 alphaStep = 0;     // alpha advance per destination pixel, in bytes
    SInt32 alphaRowBytes = 0; // read by no copy kernel
    SInt32 alphaRowSkip = 0;  // alpha advance after a row, like srcRowSkip
    UInt32 redMul = 32, greenMul = 32, blueMul = 32; // channel multipliers in 32nds
    UInt32 opacity = 32;                             // whole-sprite opacity in 32nds
    UInt32 redAdd = 0, greenAdd = 0, blueAdd = 0;    // channel addends in 32nds of a step
    UInt32 brightMul = 32;                           // uniform multiplier in 32nds
    UInt32 brightAdd = 0;                            // uniform addend in spread positions
};

typedef void (*SpriteRGB16Kernel)(const SpriteRGB16Args& args);

// The copy tables: 56 kernels and 72 stubs, and the generic kernel in every slot.
extern const std::array<SpriteRGB16Kernel, 128> CopySpriteRGB16Jump;
extern const std::array<SpriteRGB16Kernel, 128> TestSpriteRGB16Jump;

// The scale table: the same 56 pixel rules over the scale walk, and 72 stubs.
extern const std::array<SpriteRGB16Kernel, 128> ScaleSpriteRGB16Jump;

// Decides every option per pixel; the tables' reference behaviour, not used for drawing.
void TEST16___bright___mapping___alpha___lookup___color___trans___mask(const SpriteRGB16Args& args);

// ---- Slot options and names ------------------------------------------------------------

enum : unsigned {
    kOptMask16 = 1,
    kOptTrans16 = 2,
    kOptColor16 = 4,
    kOptLookup16 = 8,
    kOptAlpha16 = 16,
    kOptMapping16 = 32,
    kOptBright16 = 64,
};

// The dispatchers never make these: a colour meets neither a table nor a channel
// transform (they are folded into it first), and bright and mapping exclude each other.
constexpr bool IsKernelSlotRGB16(unsigned slot)
{
    const bool color = slot & kOptColor16;
    if (color && (slot & (kOptLookup16 | kOptBright16 | kOptMapping16))) return false;
    return !((slot & kOptBright16) && (slot & kOptMapping16));
}

struct KernelNameRGB16
{
    char text[80];
};

// "COPY16" etc., then each option from bright down to mask as "_X_word" when on and
// "___word" when off; a stub adds "_UNUSED".
constexpr KernelNameRGB16 MakeKernelNameRGB16(const char* family, unsigned slot, bool stub)
{
    constexpr const char* kWords[7] = {"bright", "mapping", "alpha", "lookup", "color", "trans", "mask"};
    KernelNameRGB16 name{};
    std::size_t n = 0;
    auto put = [&](const char* s) {
        while (*s)
            name.text[n++] = *s++;
    };
    put(family);
    for (unsigned i = 0; i < 7; i++) {
        put((slot & (64u >> i)) ? "_X_" : "___");
        put(kWords[i]);
    }
    if (stub) put("_UNUSED");
    name.text[n] = 0;
    return name;
}

// ---- Packed channel arithmetic beyond spread, fold and blend ---------------------------

// Spread form of a whole word: as SpreadPixel16, keeping bits 16-20 and 26-31 of x.
inline UInt32 SpreadWord16(UInt32 x)
{
    return (x & ~0x03E003E0u) | ((x & 0x03E0u) << 16);
}

// Packed blend of d toward a target given as a spread word, weight w in 32nds.
inline UInt16 BlendSpread16(UInt32 target, UInt16 d, UInt32 w)
{
    const UInt32 dp = SpreadPixel16(d);
    return FoldPixel16((dp + (((target - dp) * w) >> 5)) & kSpreadMask16);
}

// Packed scale-and-add: each field c becomes floor(c * k / 32) plus its field of the
// addend a (given in spread positions); the masked spread word, not yet folded.
template <bool kAdd = true> inline UInt32 ScaleAddSpread16(UInt16 x, UInt32 k, UInt32 a)
{
    UInt32 s = (SpreadPixel16(x) * k) >> 5;
    if constexpr (kAdd) s += a;
    return s & kSpreadMask16;
}

inline UInt16 ScaleAddPixel16(UInt16 x, UInt32 k, UInt32 a)
{
    return FoldPixel16(ScaleAddSpread16(x, k, a));
}

// Channel extraction: __rlwinm(x, 22, 27, 31), __rlwinm(x, 27, 27, 31), x & 31.
inline UInt32 RedChannel16(UInt32 x)
{
    return (x >> 10) & 31;
}
inline UInt32 GreenChannel16(UInt32 x)
{
    return (x >> 5) & 31;
}
inline UInt32 BlueChannel16(UInt32 x)
{
    return x & 31;
}

// Re-pack of scaled channel results (each a channel times 32 plus a fraction): B >> 5
// with bits 10-14 taken from bits 5-9 of R (__rlwimi(p, R, 5, 17, 21)).
inline UInt32 RepackBase16(UInt32 r, UInt32 b)
{
    return ((b >> 5) & ~0x7C00u) | ((r << 5) & 0x7C00u);
}

// ... to a pixel: green from bits 5-9 of G (__rlwimi(p, G, 0, 22, 26)); bit 15 is bit 20 of B.
inline UInt16 RepackPixel16(UInt32 r, UInt32 g, UInt32 b)
{
    return UInt16((RepackBase16(r, b) & ~0x03E0u) | (g & 0x03E0u));
}

// ... to a spread word: green into bits 21-25 instead (__rlwimi(p, G, 16, 6, 10)), and
// the rest of B >> 5 kept, so a blue result above 31 reaches the blend as it is.
inline UInt32 RepackSpread16(UInt32 r, UInt32 g, UInt32 b)
{
    return (RepackBase16(r, b) & ~kSpreadGreen16) | ((g & 0x03E0u) << 16);
}

// ---- The per-pixel rule ----------------------------------------------------------------

// What a kernel does to one destination pixel, for one option combination, one mode
// (0-3; the +16 sense is kInvertMask) and one addend case. Built once per call from the
// block; called with the pixel's own source pixel, destination pixel, mask pixel and
// alpha byte (the last two null when the kernel has no such option).
template <unsigned kOptions, unsigned kMode, bool kInvertMask, bool kAddend> class PixelRuleRGB16
{
  public:
    static constexpr bool kMask = kOptions & kOptMask16;
    static constexpr bool kTrans = kOptions & kOptTrans16;
    static constexpr bool kColor = kOptions & kOptColor16;
    static constexpr bool kLookup = kOptions & kOptLookup16;
    static constexpr bool kAlpha = kOptions & kOptAlpha16;
    static constexpr bool kMapping = kOptions & kOptMapping16;
    static constexpr bool kBright = kOptions & kOptBright16;
    static constexpr bool kWeighted = kTrans || kAlpha;

    // A copy that only chooses between the source (or the colour) and the old pixel
    // also draws a vector of pixels at once, by the same tests as one at a time.
    static constexpr bool kChunked = !kWeighted && !kBright && !kMapping && !kLookup && kMode != 3;

    explicit PixelRuleRGB16(const SpriteRGB16Args& a)
        : lookup(a.lookup), colorSpread(SpreadWord16(UInt32(a.color))), color16(UInt16(a.color)),
          opacity(a.opacity), redMul(a.redMul), greenMul(a.greenMul), blueMul(a.blueMul), redAdd(a.redAdd),
          greenAdd(a.greenAdd), blueAdd(a.blueAdd), brightMul(a.brightMul), brightAdd(a.brightAdd)
    {
    }

    inline void operator()(const UInt16* src, UInt16* dst, const UInt16* mask, const UInt8* alpha) const
    {
        if constexpr (!kWeighted && !kBright && !kMapping) {
            // A copy: the tests pick the new pixel or the old one rather than branch,
            // so that the walk's loop vectorises. Every pixel under the sprite has its
            // source pixel, so reading it for a masked-out pixel is safe.
            bool draw = true;
            if constexpr (kMask) draw = (*mask == kKeyColor16) != kInvertMask;
            UInt16 s = 0, v = 0;
            if constexpr (kMode == 1 || kMode == 2) {
                s = *src;
                draw &= s != kKeyColor16;
            }
            if constexpr (kMode == 2) draw &= *dst != kKeyColor16;
            if constexpr (kMode == 3) {
                v = lookup[*src & 0x7FFF];
                draw &= v != kKeyColor16;
            }
            if constexpr (!kColor) {
                if constexpr (kMode == 0) s = *src;
                if constexpr (kLookup && kMode != 3) v = lookup[s & 0x7FFF];
                if constexpr (!kLookup) v = s;
            }
            const UInt16 old = *dst;
            *dst = draw ? (kColor ? color16 : v) : old; // written as it is, bit 15 included
            return;
        }
        if constexpr (kMask)
            if ((*mask == kKeyColor16) == kInvertMask) return;

        // Key tests come before any lookup, colour or arithmetic; modes 1 and 2 test
        // the source pixel itself, mode 3 only its table entry.
        UInt16 s = 0, v = 0;
        if constexpr (kMode == 1 || kMode == 2) {
            s = *src;
            if (s == kKeyColor16) return;
        }
        if constexpr (kMode == 2)
            if (*dst == kKeyColor16) return;
        if constexpr (kMode == 3) {
            v = lookup[*src & 0x7FFF];
            if (v == kKeyColor16) return;
        }

        // The colour to transform: the source pixel or its table entry. A colour
        // kernel never reads the source for it (in mode 0 not at all).
        if constexpr (!kColor) {
            if constexpr (kMode == 0) s = *src;
            if constexpr (kLookup && kMode != 3) v = lookup[s & 0x7FFF];
            if constexpr (!kLookup) v = s;
        }

        UInt32 target;
        if constexpr (kColor)
            target = colorSpread;
        else if constexpr (kBright) {
            target = ScaleAddSpread16<kAddend>(v, brightMul, brightAdd);
            if constexpr (!kWeighted) {
                *dst = FoldPixel16(target);
                return;
            }
        } else if constexpr (kMapping) {
            UInt32 r = RedChannel16(v) * redMul, g = GreenChannel16(v) * greenMul,
                   b = BlueChannel16(v) * blueMul;
            if constexpr (kAddend) {
                r += redAdd;
                g += greenAdd;
                b += blueAdd;
            }
            if constexpr (!kWeighted) {
                *dst = RepackPixel16(r, g, b);
                return;
            }
            target = RepackSpread16(r, g, b);
        } else
            target = SpreadPixel16(v);

        UInt32 w;
        if constexpr (kAlpha) {
            w = *alpha;
            if constexpr (kTrans) w = (w * opacity) >> 5; // the weight is truncated before the blend
        } else
            w = opacity;
        *dst = BlendSpread16(target, *dst, w);
    }

    // Source, destination and mask pixels (the mask unused without one) in vectors of
    // SInt16 lanes to the new destination pixels, r.
    template <class V>
    [[gnu::always_inline]] void operator()(const V& s, const V& d, const V& m, V& r) const requires kChunked
    {
        V draw, v;
        Drawn(s, d, m, draw);
        Value(s, v);
        r = (v & draw) | (d & ~draw);
    }

    // The two halves of that: which lanes are drawn (all bits set) and what they take.
    // Only mode 2 looks at the destination to decide.
    static constexpr bool kChunkReadsDst = kMode == 2;
    template <class V>
    [[gnu::always_inline]] static void Drawn(const V& s, const V& d, const V& m, V& draw) requires kChunked
    {
        const SInt16 key = SInt16(kKeyColor16);
        draw = V{} - 1;
        if constexpr (kMask) draw = kInvertMask ? V(m != key) : V(m == key);
        if constexpr (kMode == 1 || kMode == 2) draw &= V(s != key);
        if constexpr (kMode == 2) draw &= V(d != key);
    }
    template <class V> [[gnu::always_inline]] void Value(const V& s, V& v) const requires kChunked
    {
        v = kColor ? V{} + SInt16(color16) : s;
    }

  private:
    const UInt16* lookup;
    UInt32 colorSpread;
    UInt16 color16;
    UInt32 opacity, redMul, greenMul, blueMul, redAdd, greenAdd, blueAdd, brightMul, brightAdd;
};

// ---- Choice of loop --------------------------------------------------------------------

// Runs Walker::Walk(args, rule) with the rule for args.mode, or returns at once when
// the kernel has no loop for that mode. The walker calls rule(src, dst, mask, alpha)
// once per destination pixel, in destination order, with pointers at that pixel's own
// elements (mask and alpha null in a kernel without them), and keeps its positions as
// offsets so that no pointer leaves a map. kColorShapeMode says whether a colour kernel
// has the mode-3 shape test (its table is then read only for that test); one whose
// table is null draws nothing in mode 3.
template <unsigned kOptions, bool kColorShapeMode, class Walker> class KernelRGB16
{
  public:
    static void Run(const SpriteRGB16Args& a)
    {
        if constexpr ((kOptions & kOptMapping16) != 0) {
            if (a.redAdd | a.greenAdd | a.blueAdd)
                Mode<true>(a);
            else
                Mode<false>(a);
        } else if constexpr ((kOptions & kOptBright16) != 0) {
            if (a.brightAdd)
                Mode<true>(a);
            else
                Mode<false>(a);
        } else
            Mode<false>(a);
    }

  private:
    static constexpr bool kHasMask = kOptions & kOptMask16;
    static constexpr bool kHasShape =
        (kOptions & kOptLookup16) || ((kOptions & kOptColor16) && kColorShapeMode);

    template <bool kAddend> static void Mode(const SpriteRGB16Args& a)
    {
        switch (a.mode) {
        case 0:
            return Loop<0, false, kAddend>(a);
        case 1:
            return Loop<1, false, kAddend>(a);
        case 2:
            return Loop<2, false, kAddend>(a);
        case 3:
            if constexpr (kHasShape) return Loop<3, false, kAddend>(a);
            return;
        case 16:
            if constexpr (kHasMask) return Loop<0, true, kAddend>(a);
            return;
        case 17:
            if constexpr (kHasMask) return Loop<1, true, kAddend>(a);
            return;
        case 18:
            if constexpr (kHasMask) return Loop<2, true, kAddend>(a);
            return;
        case 19:
            if constexpr (kHasMask && kHasShape) return Loop<3, true, kAddend>(a);
            return;
        default:
            return;
        }
    }

    template <unsigned kMode, bool kInvert, bool kAddend> static void Loop(const SpriteRGB16Args& a)
    {
        if constexpr (kMode == 3 && (kOptions & kOptColor16) != 0)
            if (!a.lookup) return;
        Walker::Walk(a, PixelRuleRGB16<kOptions, kMode, kInvert, kAddend>(a));
    }
};

// The 16-bit colour-transform copy kernels: a sprite drawn at its own size with
// brightness, colour mapping, an alpha map, a lookup table, a solid colour, opacity
// and a mask. Each of the 56 combinations the dispatcher makes is one instantiation
// of the pixel rule over the copy walk; the other 72 slots hold stubs that name
// themselves in an alert.
#include "NQ_GraphicUtilsRGB16.h"

#include "NQ_CopyTile.h"
#include "NQ_Report.h"
#include "NQ_StringUtils.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

// The destination is walked top row first, left to right; the source and the alpha
// map by their steps, the mask in step with the destination. Every position is an
// offset from the block's first pixel, and every offset advances for every pixel,
// drawn or not.
struct CopyWalkRGB16
{
    template <class Rule> static void Walk(const SpriteRGB16Args& a, const Rule& rule)
    {
        if (a.srcStep == 1 && (!Rule::kAlpha || a.alphaStep == 1)) {
            if constexpr (Rule::kChunked)
                if (a.width >= kChunk16 && a.dstRowPixels > 0 && Apart(a, Rule::kMask)) {
#if defined(__x86_64__) || defined(__i386__)
                    const int level = TileKernelLevelInUse();
                    if (a.width >= kChunk64 && level >= kTileAVX512) return WalkChunksAVX512(a, rule);
                    if (a.width >= kChunk32 && level >= kTileAVX2) return WalkChunksAVX2(a, rule);
#endif
                    return WalkBlend<Chunk16>(a, rule);
                }
            WalkForward(a, rule);
        } else
            WalkAnyStep(a, rule);
    }

    typedef SInt16 Chunk16 __attribute__((vector_size(16)));
    typedef SInt16 Chunk32 __attribute__((vector_size(32)));
    typedef SInt16 Chunk64 __attribute__((vector_size(64)));
    static constexpr SInt32 kChunk16 = 8, kChunk32 = 16, kChunk64 = 32;

    // The addresses from the lowest to one past the highest element that `rows` rows
    // of `width` elements read or write, a row `step` elements after the last.
    struct Span
    {
        std::uintptr_t lo, hi;
        bool Meets(const Span& o) const { return lo < o.hi && o.lo < hi; }
    };
    static Span SpanOf(const UInt16* first, std::ptrdiff_t rows, std::ptrdiff_t step, SInt32 width)
    {
        const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(first);
        const std::ptrdiff_t last = (rows - 1) * step;
        const std::ptrdiff_t lo = std::min<std::ptrdiff_t>(0, last),
                             hi = std::max<std::ptrdiff_t>(0, last) + width;
        return {base + std::uintptr_t(lo * 2), base + std::uintptr_t(hi * 2)};
    }

    // Whether the destination shares no element with the source or the mask: only
    // then may a row be drawn in chunks, whatever order they go in.
    static bool Apart(const SpriteRGB16Args& a, bool mask)
    {
        if (a.dstEnd <= 0) return false;
        const std::ptrdiff_t rows = (a.dstEnd - 1) / a.dstRowPixels + 1;
        const Span dst = SpanOf(a.dst, rows, a.dstRowPixels, a.width);
        if (dst.Meets(SpanOf(a.src, rows, a.width + a.srcRowSkip, a.width))) return false;
        return !mask || !dst.Meets(SpanOf(a.mask, rows, a.maskRowPixels, a.width));
    }

    // Rows of at least one chunk, drawn a chunk at a time by step(d0, s0, m0, x) at
    // x of the row's destination, source and mask; a row's last chunk ends at its last
    // pixel and may draw some pixels a second time, which gives them the value they
    // already have.
    template <SInt32 kN, bool kMask, class Step>
    [[gnu::always_inline]] static inline void WalkChunks(const SpriteRGB16Args& a, const Step& step)
    {
        // The block's numbers in locals: the stores could otherwise be taken to change them.
        const SInt32 width = a.width, last = width - kN;
        const std::ptrdiff_t dstEnd = a.dstEnd, dstRow = a.dstRowPixels, srcRow = width + a.srcRowSkip;
        const std::ptrdiff_t maskRow = a.maskRowPixels;
        UInt16* const dst = a.dst;
        const UInt16* const src = a.src;
        const UInt16* const mask = a.mask;
        std::ptrdiff_t si = 0, mi = 0;
        for (std::ptrdiff_t row = 0; row < dstEnd; row += dstRow) {
            UInt16* const d0 = dst + row;
            const UInt16* const s0 = src + si;
            const UInt16* const m0 = kMask ? mask + mi : nullptr;
            SInt32 x = 0;
            for (; x < last; x += kN)
                step(d0, s0, m0, x);
            step(d0, s0, m0, last);
            si += srcRow;
            if constexpr (kMask) mi += maskRow;
        }
    }

    // A chunk of the rule's choice between the new pixels and the old ones.
    template <class V, class Rule> struct BlendChunk
    {
        const Rule& rule;
        [[gnu::always_inline]] void operator()(UInt16* d0, const UInt16* s0, const UInt16* m0, SInt32 x) const
        {
            V s, d, m{}, r;
            std::memcpy(&s, s0 + x, sizeof s);
            std::memcpy(&d, d0 + x, sizeof d);
            if constexpr (Rule::kMask) std::memcpy(&m, m0 + x, sizeof m);
            rule(s, d, m, r);
            std::memcpy(d0 + x, &r, sizeof r);
        }
    };

    template <class V, class Rule>
    [[gnu::always_inline]] static inline void WalkBlend(const SpriteRGB16Args& a, const Rule& rule)
    {
        WalkChunks<sizeof(V) / sizeof(UInt16), Rule::kMask>(a, BlendChunk<V, Rule>{rule});
    }

#if defined(__x86_64__) || defined(__i386__)
    template <class Rule>
    [[gnu::target("avx2"), gnu::noinline]] static void WalkChunksAVX2(const SpriteRGB16Args& a,
                                                                      const Rule& rule)
    {
        WalkBlend<Chunk32>(a, rule);
    }

    // With AVX-512 a lane mask stores only the drawn pixels, so unless the rule looks
    // at the destination it is never read.
    template <class Rule> struct StoreDrawnChunk
    {
        const Rule& rule;
        [[gnu::target("avx512bw,avx512vl")]] void operator()(UInt16* d0, const UInt16* s0, const UInt16* m0,
                                                             SInt32 x) const
        {
            const Chunk64 s = Chunk64(_mm512_loadu_si512(s0 + x));
            Chunk64 m{};
            if constexpr (Rule::kMask) m = Chunk64(_mm512_loadu_si512(m0 + x));
            Chunk64 drawn, v;
            Rule::Drawn(s, Chunk64{}, m, drawn);
            rule.Value(s, v);
            _mm512_mask_storeu_epi16(d0 + x, _mm512_movepi16_mask(__m512i(drawn)), __m512i(v));
        }
    };

    // Flattened, so that the chunk steps are compiled for these instructions.
    template <class Rule>
    [[gnu::target("avx512bw,avx512vl"), gnu::noinline, gnu::flatten]] static void
    WalkChunksAVX512(const SpriteRGB16Args& a, const Rule& rule)
    {
        if constexpr (Rule::kChunkReadsDst)
            WalkBlend<Chunk64>(a, rule);
        else
            WalkChunks<kChunk64, Rule::kMask>(a, StoreDrawnChunk<Rule>{rule});
    }
#endif

    // Source and alpha map read forward one pixel at a time, as most sprites are
    // drawn: every map is indexed by the same x, a loop the compiler can widen.
    template <class Rule> static void WalkForward(const SpriteRGB16Args& a, const Rule& rule)
    {
        std::ptrdiff_t si = 0, mi = 0, ai = 0;
        for (std::ptrdiff_t row = 0; row < a.dstEnd; row += a.dstRowPixels) {
            UInt16* const dstRow = a.dst + row;
            const UInt16* const srcRow = a.src + si;
            const UInt16* const maskRow = Rule::kMask ? a.mask + mi : nullptr;
            const UInt8* const alphaRow = Rule::kAlpha ? a.alpha + ai : nullptr;
            for (SInt32 x = 0; x < a.width; x++)
                rule(srcRow + x, dstRow + x, Rule::kMask ? maskRow + x : nullptr,
                     Rule::kAlpha ? alphaRow + x : nullptr);
            si += a.width + a.srcRowSkip;
            if constexpr (Rule::kMask) mi += a.maskRowPixels;
            if constexpr (Rule::kAlpha) ai += a.width + a.alphaRowSkip;
        }
    }

    template <class Rule> static void WalkAnyStep(const SpriteRGB16Args& a, const Rule& rule)
    {
        std::ptrdiff_t si = 0, mi = 0, ai = 0;
        for (std::ptrdiff_t row = 0; row < a.dstEnd; row += a.dstRowPixels) {
            UInt16* const dstRow = a.dst + row;
            for (SInt32 x = 0; x < a.width; x++) {
                rule(a.src + si, dstRow + x, Rule::kMask ? a.mask + mi : nullptr,
                     Rule::kAlpha ? a.alpha + ai : nullptr);
                si += a.srcStep;
                if constexpr (Rule::kMask) mi++;
                if constexpr (Rule::kAlpha) ai += a.alphaStep;
            }
            si += a.srcRowSkip;
            if constexpr (Rule::kMask) mi += a.maskRowPixels - a.width;
            if constexpr (Rule::kAlpha) ai += a.alphaRowSkip;
        }
    }
};

// A slot the dispatcher never chooses: if one is ever reached, say which.
template <unsigned kSlot> void CopyStubRGB16(const SpriteRGB16Args&)
{
    static constexpr KernelNameRGB16 kName = MakeKernelNameRGB16("COPY16", kSlot, true);
    AlertDialog(kName.text, static_cast<const char*>(kEmptyStr), "OK");
}

template <unsigned kSlot> constexpr SpriteRGB16Kernel CopySlotRGB16()
{
    if constexpr (IsKernelSlotRGB16(kSlot))
        return &KernelRGB16<kSlot, true, CopyWalkRGB16>::Run;
    else
        return &CopyStubRGB16<kSlot>;
}

template <std::size_t... kSlots>
constexpr std::array<SpriteRGB16Kernel, 128> MakeCopyTable(std::index_sequence<kSlots...>)
{
    return {CopySlotRGB16<kSlots>()...};
}

template <std::size_t... kSlots>
constexpr std::array<SpriteRGB16Kernel, 128> MakeTestTable(std::index_sequence<kSlots...>)
{
    return {(void(kSlots), &TEST16___bright___mapping___alpha___lookup___color___trans___mask)...};
}

} // namespace

const std::array<SpriteRGB16Kernel, 128> CopySpriteRGB16Jump = MakeCopyTable(std::make_index_sequence<128>());
const std::array<SpriteRGB16Kernel, 128> TestSpriteRGB16Jump = MakeTestTable(std::make_index_sequence<128>());

// Every option is decided per pixel from the block. With the dispatcher's numbers it
// draws what the specialised kernel of the same slot draws, except that a mode from 16
// to 18 draws without a mask, bit 15 of a source or table entry is ignored, and each
// channel always takes its own multiplier and addend. Mode 3 or 19 without a table
// draws nothing, as every specialised kernel chosen without one does.
void TEST16___bright___mapping___alpha___lookup___color___trans___mask(const SpriteRGB16Args& a)
{
    const SInt32 mode = a.mode;
    if ((mode < 0 || mode > 3) && (mode < 16 || mode > 19)) return;
    const SInt32 test = mode & 3;
    const bool inverted = mode & 16;
    if (test == 3 && !a.lookup) return;

    const UInt32 colorSpread = SpreadWord16(UInt32(a.color));
    std::ptrdiff_t si = 0, mi = 0, ai = 0;
    for (std::ptrdiff_t row = 0; row < a.dstEnd; row += a.dstRowPixels) {
        for (SInt32 x = 0; x < a.width; x++) {
            UInt16& dst = a.dst[row + x];
            bool draw = true;
            if (a.mask) draw = (a.mask[mi] == kKeyColor16) != inverted;

            UInt16 s = 0, v = 0;
            if (draw) {
                s = a.src[si];
                if ((test == 1 || test == 2) && s == kKeyColor16) draw = false;
                if (draw && test == 2 && dst == kKeyColor16) draw = false;
            }
            if (draw) {
                v = a.lookup ? a.lookup[s & 0x7FFF] : s;
                if (test == 3 && v == kKeyColor16) draw = false;
            }
            if (draw) {
                UInt32 target;
                if (a.color != -1)
                    target = colorSpread;
                else {
                    const UInt32 r = ((a.redMul * ((v >> 10) & 31) + a.redAdd) >> 5) & 31;
                    const UInt32 g = ((a.greenMul * ((v >> 5) & 31) + a.greenAdd) >> 5) & 31;
                    const UInt32 b = (a.blueMul * (v & 31) + a.blueAdd) >> 5;
                    target = (b & ~0x03E07C00u) | (r << 10) | (g << 21);
                }
                const UInt32 w = a.alpha ? (UInt32(a.alpha[ai]) * a.opacity) >> 5 : a.opacity;
                const UInt32 d = (UInt32(dst) & 0xFC1Fu) | ((UInt32(dst) & 0x03E0u) << 16);
                const UInt32 m = (d + (((target - d) * w) >> 5)) & kSpreadMask16;
                dst = UInt16((m & 0x7C1Fu) | ((m >> 16) & 0x03E0u));
            }

            si += a.srcStep;
            if (a.mask) mi++;
            if (a.alpha) ai += a.alphaStep;
        }
        si += a.srcRowSkip;
        if (a.mask) mi += a.maskRowPixels - a.width;
        if (a.alpha) ai += a.alphaRowSkip;
    }
}

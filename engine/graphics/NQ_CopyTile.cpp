// Tile kernels and their depth-neutral entry points.
//
// One walker (DrawTile) finds the area to draw, the rows interlacing leaves and the
// first pixel of every block; a pixel operation (an Op below) draws one row. Each
// named kernel is the walker instantiated with one operation, depth and clipping
// mode, so its inner loop holds nothing but its own pixel rule.
#include "NQ_CopyTile.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "NQ_Globals.h"
#include "NQ_GraphicUtils.h"
#include "NQ_SpriteKernels.h"

namespace {

// Zero is the key for any pixel type without a specialisation, which here serves the 8-bit copy
// and mask operations. A new pixel type would silently take 0 as its key too, so give it a
// specialisation if its key differs.
template <typename P> constexpr P kKey = P(0);
template <> constexpr UInt16 kKey<UInt16> = kKeyColor16;
template <> constexpr UInt32 kKey<UInt32> = kKeyColor32;

// One block read by a kernel: the rectangle whose corner meets the destination's,
// its base address and row bytes.
struct Block
{
    // Left null for blocks that an operation does not read. BlockStart dereferences it, so the
    // walker may call BlockStart only for blocks whose flag the operation sets.
    const Rect* rect = nullptr;
    const UInt8* base = nullptr;
    ptrdiff_t rowBytes = 0;
};

// The first pixel that a block contributes, dy rows and dx pixels into its rectangle.
template <typename T> const T* BlockStart(const Block& b, int dy, int dx)
{
    // Rows are counted in bytes and columns in pixels, so the cast to T comes between the two
    // additions. With 16-bit pixels, 1024 row bytes, a rectangle at top 32, left 64, and dy 2, dx
    // 3, the start is 34 * 1024 + 67 * 2 = byte 34950. The row is widened to ptrdiff_t before the
    // multiplication so that the product is not limited to an int.
    return reinterpret_cast<const T*>(b.base + ptrdiff_t(b.rect->top + dy) * b.rowBytes) +
           (b.rect->left + dx);
}

// ---- Kernel levels --------------------------------------------------------------------------

#if defined(__x86_64__) || defined(__i386__)
constexpr bool kHasLevels = true;
#else
constexpr bool kHasLevels = false;
#endif

// Tests from the widest level down and returns the first that the processor supports, so the order
// of the tests matters. The top level needs both AVX-512 extensions together. Builds for other
// processor families report the baseline.
int BestLevel()
{
    if constexpr (kHasLevels) {
        // The feature data must be filled in before it is queried. Calling this explicitly keeps
        // the answer right even when the first query comes from a static initialiser that runs
        // early.
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl")) return kTileAVX512;
        if (__builtin_cpu_supports("avx2")) return kTileAVX2;
        if (__builtin_cpu_supports("sse4.1")) return kTileSSE41;
    }
    return kTileBaseline;
}

// Holds the chosen level for all kernels. The processor is examined once, on the first call. The
// result is a reference so that UseTileKernelLevel can replace the level through it, and DrawTile
// sees the new value at its next call.
int& LevelInUse()
{
    static int level = BestLevel();
    return level;
}

// An operation with wider variants says so (kLevels) and has RowAt<kLevel>; DrawTile
// runs it through a copy of the walker compiled for that level's instructions.
template <class Op> constexpr bool HasLevels()
{
    // Most operations have no kLevels member, and naming it directly would not compile for them.
    // The requires test turns its absence into false, so an operation opts in simply by declaring
    // the constant and RowAt.
    if constexpr (requires { Op::kLevels; })
        return kHasLevels && Op::kLevels;
    else
        return false;
}

#if defined(__x86_64__) || defined(__i386__)
// ---- The wider rows: the scalar rules' own 32-bit arithmetic, a lane per pixel -------------
// Each draws whole groups of lanes from the start of the row and says how many
// pixels it drew; the caller draws the rest with the scalar rule.

// The spread form (SpreadPixel16) and its fold (FoldPixel16), lane by lane.
// V is the intrinsics' prefix and S their whole-register suffix.
#define NQ_SPREAD(V, S, p) V##_or_##S(V##_and_##S(p, lowFields), V##_slli_epi32(V##_and_##S(p, green), 16))
// Spreading leaves blue in bits 0-4, red in bits 10-14 and moves green up to bits 21-25, so each
// field has at least five clear bits above it once masked. White, 0x7FFF, becomes 0x03E07C1F and
// folds back to 0x7FFF. That headroom lets one 32-bit multiplication scale all three channels by a
// factor up to 32, as 31 * 32 = 992 still fits in ten bits.
#define NQ_FOLD(V, S, t) V##_or_##S(V##_and_##S(t, lowFields), V##_and_##S(V##_srli_epi32(t, 16), green))

// The translucent rule (Trans16Op::Row). The table is read entry by entry: its
// entries are 16 bits, and gathering 32-bit words proved slower than the loads.
template <bool kSkipKey>
[[gnu::target("avx2")]] int TransRowAVX2(UInt16* d, const UInt16* s, const UInt16* table, int width)
{
    const __m256i lowFields = _mm256_set1_epi32(0xFC1F), green = _mm256_set1_epi32(0x03E0);
    const __m256i spreadMask = _mm256_set1_epi32(int(kSpreadMask16)), key = _mm256_set1_epi32(kKeyColor16);
    const __m256i low15 = _mm256_set1_epi32(0x7FFF), shadeBit = _mm256_set1_epi32(0x8000);
    int x = 0;
    // Only full groups of eight are drawn, so no load or store goes past the row. A width of 20
    // draws 16 pixels here and returns 16, leaving four for the scalar rule. A width below 8
    // returns 0.
    for (; x + 8 <= width; x += 8) {
        const __m256i sv = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x)));
        const __m256i dv = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d + x)));
        const UInt16* sp = s + x;
        // Masking the index to 15 bits keeps it inside the 32,768 entries even if a source pixel
        // has bit 15 set. The setr form puts its first argument in the lowest lane, which matches
        // the order of the pixels loaded above.
        const __m256i t = _mm256_setr_epi32(
            table[sp[0] & 0x7FFF], table[sp[1] & 0x7FFF], table[sp[2] & 0x7FFF], table[sp[3] & 0x7FFF],
            table[sp[4] & 0x7FFF], table[sp[5] & 0x7FFF], table[sp[6] & 0x7FFF], table[sp[7] & 0x7FFF]);
        // Multiplies all three channels by the entry's low 15 bits and divides by 32. A channel of
        // 20 with an entry of 0x8010 gives 20 * 16 / 32 = 10. The mask removes the fraction bits
        // that the shift leaves between the fields; without it they would run into the
        // neighbouring channel when folded.
        const __m256i shade = _mm256_and_si256(
            _mm256_srli_epi32(_mm256_mullo_epi32(NQ_SPREAD(_mm256, si256, dv), _mm256_and_si256(t, low15)),
                              5),
            spreadMask);
        // blendv takes its second operand where the mask is set, so lanes whose destination is the
        // key colour keep it unshaded. It selects by bytes, which works per lane because the
        // comparison sets all four bytes of a lane alike.
        const __m256i shaded =
            _mm256_blendv_epi8(NQ_FOLD(_mm256, si256, shade), dv, _mm256_cmpeq_epi32(dv, key));
        // Bit 15 of the table entry decides between the shaded destination and a plain copy of the
        // source pixel.
        __m256i r =
            _mm256_blendv_epi8(sv, shaded, _mm256_cmpeq_epi32(_mm256_and_si256(t, shadeBit), shadeBit));
        // This comes last because a key-colour source overrides both outcomes, whatever the table
        // holds for that colour.
        if constexpr (kSkipKey) r = _mm256_blendv_epi8(r, dv, _mm256_cmpeq_epi32(sv, key));
        // The 256-bit pack works on each 128-bit half separately, so the eight results land in
        // quarters 0 and 2 with copies between them. The permutation with 0x08 brings those two
        // quarters together in the low half. Every lane holds at most 0xFFFF, so the pack's
        // saturation changes nothing.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(r, r), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm256_castsi256_si128(packed));
    }
    return x;
}

// The same rule as TransRowAVX2 with four lanes, leaving up to three pixels for the caller. Any
// change to the rule has to be made in both and in Trans16Op::Row, or the picture would depend on
// the level in use. No permutation is needed here, since a 128-bit pack already puts the four
// results in the low half.
template <bool kSkipKey>
[[gnu::target("sse4.1")]] int TransRowSSE41(UInt16* d, const UInt16* s, const UInt16* table, int width)
{
    const __m128i lowFields = _mm_set1_epi32(0xFC1F), green = _mm_set1_epi32(0x03E0);
    const __m128i spreadMask = _mm_set1_epi32(int(kSpreadMask16)), key = _mm_set1_epi32(kKeyColor16);
    const __m128i low15 = _mm_set1_epi32(0x7FFF), shadeBit = _mm_set1_epi32(0x8000);
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        const __m128i sv = _mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + x)));
        const __m128i dv = _mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(d + x)));
        const __m128i t = _mm_setr_epi32(table[s[x] & 0x7FFF], table[s[x + 1] & 0x7FFF],
                                         table[s[x + 2] & 0x7FFF], table[s[x + 3] & 0x7FFF]);
        const __m128i shade = _mm_and_si128(
            _mm_srli_epi32(_mm_mullo_epi32(NQ_SPREAD(_mm, si128, dv), _mm_and_si128(t, low15)), 5),
            spreadMask);
        const __m128i shaded = _mm_blendv_epi8(NQ_FOLD(_mm, si128, shade), dv, _mm_cmpeq_epi32(dv, key));
        __m128i r = _mm_blendv_epi8(sv, shaded, _mm_cmpeq_epi32(_mm_and_si128(t, shadeBit), shadeBit));
        if constexpr (kSkipKey) r = _mm_blendv_epi8(r, dv, _mm_cmpeq_epi32(sv, key));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d + x), _mm_packus_epi32(r, r));
    }
    return x;
}

// The alpha rule (Alpha16Op::Row).
[[gnu::target("avx2")]] int AlphaRowAVX2(UInt16* d, const UInt16* s, const UInt8* a, int width)
{
    const __m256i lowFields = _mm256_set1_epi32(0xFC1F), green = _mm256_set1_epi32(0x03E0);
    const __m256i spreadMask = _mm256_set1_epi32(int(kSpreadMask16)), key = _mm256_set1_epi32(kKeyColor16);
    const __m256i full = _mm256_set1_epi32(31);
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m256i sv = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x)));
        const __m256i dv = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d + x)));
        // Loads exactly eight weight bytes, one per pixel, and widens each to its own 32-bit lane.
        const __m256i av = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + x)));
        const __m256i dp = NQ_SPREAD(_mm256, si256, dv);
        // Computes (source - destination) * weight / 32 for all channels in one wrapping
        // subtraction and multiplication. Take blue alone, source 10, destination 20, weight 16:
        // the difference wraps to 0xFFFFFFF6, the product is 0xFFFFFF60, and the shift gives
        // 0x07FFFFFB. Adding 20 on the next step yields 0x0800000F, whose blue field is 15, the
        // expected midpoint. The stray high bit lies outside the fields and is masked off.
        const __m256i t =
            _mm256_srli_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(NQ_SPREAD(_mm256, si256, sv), dp), av), 5);
        const __m256i blend = NQ_FOLD(_mm256, si256, _mm256_and_si256(_mm256_add_epi32(dp, t), spreadMask));
        // andnot inverts its first operand, so this marks lanes where the weight is 31 or less and
        // the destination is the key colour. Such a pixel stays as it is at weight 31 and becomes
        // the source at weight 32, where the blend gives exactly the source.
        const __m256i keep = _mm256_andnot_si256(_mm256_cmpgt_epi32(av, full), _mm256_cmpeq_epi32(dv, key));
        const __m256i r = _mm256_blendv_epi8(blend, dv, keep);
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(r, r), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm256_castsi256_si128(packed));
    }
    return x;
}

// The four-lane form of AlphaRowAVX2, with the same arithmetic and the same key rule. The two and
// Alpha16Op::Row have to change together.
[[gnu::target("sse4.1")]] int AlphaRowSSE41(UInt16* d, const UInt16* s, const UInt8* a, int width)
{
    const __m128i lowFields = _mm_set1_epi32(0xFC1F), green = _mm_set1_epi32(0x03E0);
    const __m128i spreadMask = _mm_set1_epi32(int(kSpreadMask16)), key = _mm_set1_epi32(kKeyColor16);
    const __m128i full = _mm_set1_epi32(31);
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        const __m128i sv = _mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + x)));
        const __m128i dv = _mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(d + x)));
        int bytes;
        // Copies just the four weight bytes of this group into an int. memcpy avoids both an
        // aliasing violation and an alignment requirement, and nothing beyond the fourth byte is
        // read.
        std::memcpy(&bytes, a + x, 4);
        const __m128i av = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(bytes));
        const __m128i dp = NQ_SPREAD(_mm, si128, dv);
        const __m128i t =
            _mm_srli_epi32(_mm_mullo_epi32(_mm_sub_epi32(NQ_SPREAD(_mm, si128, sv), dp), av), 5);
        const __m128i blend = NQ_FOLD(_mm, si128, _mm_and_si128(_mm_add_epi32(dp, t), spreadMask));
        const __m128i keep = _mm_andnot_si128(_mm_cmpgt_epi32(av, full), _mm_cmpeq_epi32(dv, key));
        // Only the low half of the pack is stored, so the second operand is mere filler and its
        // value does not matter.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d + x),
                         _mm_packus_epi32(_mm_blendv_epi8(blend, dv, keep), dv));
    }
    return x;
}
#undef NQ_SPREAD
#undef NQ_FOLD
#endif

// Draws the visible part of one tile: it intersects the rectangles, picks the rows for the current
// field, finds each block's first pixel and then calls the operation row by row. Everything about
// the operation, including which blocks exist, is settled at compile time. The destination
// rectangle sets the size, and the tile is drawn one to one without scaling.
template <class Op, bool kClip, int kLevel>
void DrawTileRows(const Op& op, const Rect* dstRect, UInt8* dstBase, short dstRowBytes, const Rect* clipRect,
                  Block src, Block layer2, Block layer3, Block alpha)
{
    using P = typename Op::Pixel;
    // Leaves before any rectangle or pointer is looked at, so these kernels do nothing whatever
    // their arguments are.
    if constexpr (Op::kDrawsNothing) return;

    int top = dstRect->top, left = dstRect->left, bottom = dstRect->bottom, right = dstRect->right;
    // Bottom and right are exclusive, so the intersection takes the larger top and left and the
    // smaller bottom and right. Without clipping, clipRect is null and is not touched; the whole
    // destination rectangle then has to lie within the destination's memory.
    if constexpr (kClip) {
        top = std::max(top, int(clipRect->top));
        left = std::max(left, int(clipRect->left));
        bottom = std::min(bottom, int(clipRect->bottom));
        right = std::min(right, int(clipRect->right));
    }
    // Catches an empty or inverted rectangle as well as a tile entirely outside the clip. The row
    // count and width below rely on both extents being positive.
    if (right <= left || bottom <= top) return;

    int first = top, step = 1;
    // When lines are skipped, only rows whose parity equals lineINTERLACE are drawn. The parity is
    // that of the destination row, not of the row within the tile, so neighbouring tiles agree on
    // the lines they draw wherever they start. With lineINTERLACE 0, a tile from row 11 to 20
    // starts at row 12.
    if (APPL.interlace && lineSKIPPING) {
        step = 2;
        if ((top & 1) != lineINTERLACE) first++;
    }
    // A tile one row high may have no row of the wanted parity: top 11 and bottom 12 with
    // lineINTERLACE 0 move first to 12, which is already the end.
    if (first >= bottom) return;
    // Divides by the step, rounding up; the shift works because the step is 1 or 2. From first 12
    // to bottom 20 with step 2 it is (8 + 1) >> 1 = 4, for rows 12, 14, 16 and 18. With step 1 it
    // is just the difference.
    const int rows = (bottom - first + step - 1) >> (step - 1);
    const int width = right - left;
    // Measured from the unclipped destination corner, so the blocks are entered as far in as
    // clipping and interlacing moved the start. A tile at top 100 clipped to 110 reads its blocks
    // from their eleventh row. Using the clipped corner instead would make the picture slide along
    // with the clip edge.
    const int dy = first - dstRect->top, dx = left - dstRect->left;

    P* d = reinterpret_cast<P*>(dstBase + ptrdiff_t(first) * dstRowBytes) + left;
    const P* s = nullptr;
    const P* m2 = nullptr;
    const P* m3 = nullptr;
    const UInt8* a = nullptr;
    // The flags guard these calls because an unused block has a null rectangle. The pointers of
    // such blocks stay null and are handed to the row function, which ignores them.
    if constexpr (Op::kSource) s = BlockStart<P>(src, dy, dx);
    if constexpr (Op::kLayer2) m2 = BlockStart<P>(layer2, dy, dx);
    if constexpr (Op::kLayer3) m3 = BlockStart<P>(layer3, dy, dx);
    if constexpr (Op::kAlpha) a = BlockStart<UInt8>(alpha, dy, dx);

    // Row steps in bytes, taken once.
    const ptrdiff_t dStep = ptrdiff_t(dstRowBytes) * step;
    // Each block has its own row bytes, all scaled by the same step, so every block skips the same
    // rows as the destination. Unused blocks have zero row bytes and give a step of zero.
    const ptrdiff_t sStep = src.rowBytes * step, m2Step = layer2.rowBytes * step;
    const ptrdiff_t m3Step = layer3.rowBytes * step, aStep = alpha.rowBytes * step;

    for (int row = 0; row < rows; row++) {
        if constexpr (kLevel == kTileBaseline)
            op.Row(d, s, m2, m3, a, width);
        else
            op.template RowAt<kLevel>(d, s, m2, m3, a, width);
        // The steps are in bytes, so the pointer passes through UInt8 before it moves; adding
        // dStep to a P pointer would scale it by the pixel size.
        d = reinterpret_cast<P*>(reinterpret_cast<UInt8*>(d) + dStep);
        if constexpr (Op::kSource) s = reinterpret_cast<const P*>(reinterpret_cast<const UInt8*>(s) + sStep);
        if constexpr (Op::kLayer2)
            m2 = reinterpret_cast<const P*>(reinterpret_cast<const UInt8*>(m2) + m2Step);
        if constexpr (Op::kLayer3)
            m3 = reinterpret_cast<const P*>(reinterpret_cast<const UInt8*>(m3) + m3Step);
        if constexpr (Op::kAlpha) a += aStep;
    }
}

#define NQ_DRAWTILE_PARAMS                                                                                   \
    const Op &op, const Rect *dstRect, UInt8 *dstBase, short dstRowBytes, const Rect *clipRect, Block src,   \
        Block layer2, Block layer3, Block alpha
// Must name the parameters in the order in which NQ_DRAWTILE_PARAMS declares them. The blocks
// share one type, so swapping two of them would still compile and would draw the wrong picture.
#define NQ_DRAWTILE_ARGS op, dstRect, dstBase, dstRowBytes, clipRect, src, layer2, layer3, alpha

// The walker and the operation inlined into one function per level, compiled for
// that level's instructions; only reached when the processor has them.
template <class Op, bool kClip> [[gnu::target("sse4.1"), gnu::flatten]] void DrawTileSSE41(NQ_DRAWTILE_PARAMS)
{
    DrawTileRows<Op, kClip, kTileSSE41>(NQ_DRAWTILE_ARGS);
}
template <class Op, bool kClip> [[gnu::target("avx2"), gnu::flatten]] void DrawTileAVX2(NQ_DRAWTILE_PARAMS)
{
    DrawTileRows<Op, kClip, kTileAVX2>(NQ_DRAWTILE_ARGS);
}

// Chooses the walker for one tile. An operation without wider rows goes straight to the baseline
// and does not consult the level at all. The others read it on every call, so a changed level
// takes effect with the next tile. Blocks left out of the call default to empty ones.
template <class Op, bool kClip>
void DrawTile(const Op& op, const Rect* dstRect, UInt8* dstBase, short dstRowBytes, const Rect* clipRect,
              Block src = {}, Block layer2 = {}, Block layer3 = {}, Block alpha = {})
{
    if constexpr (HasLevels<Op>()) {
        switch (LevelInUse()) {
        // There are no separate AVX-512 rows, so that level shares the AVX2 walker. RowAt is
        // therefore instantiated only for AVX2 and SSE4.1, and its implementations treat anything
        // other than AVX2 as SSE4.1.
        case kTileAVX512:
        case kTileAVX2:
            return DrawTileAVX2<Op, kClip>(NQ_DRAWTILE_ARGS);
        case kTileSSE41:
            return DrawTileSSE41<Op, kClip>(NQ_DRAWTILE_ARGS);
        default:
            break;
        }
    }
    DrawTileRows<Op, kClip, kTileBaseline>(NQ_DRAWTILE_ARGS);
}

// ---- Pixel operations ---------------------------------------------------------------------
// Each names the blocks it reads; Row draws `width` pixels of one row.

template <typename P, bool kSrc = true, bool kL2 = false, bool kL3 = false, bool kA = false> struct OpBase
{
    using Pixel = P;
    static constexpr bool kDrawsNothing = false;
    // The walker uses these flags to decide which pointers to set up and advance. An operation
    // that reads a block without setting its flag would receive a null pointer.
    static constexpr bool kSource = kSrc, kLayer2 = kL2, kLayer3 = kL3, kAlpha = kA;
};

// Whole-word moves. kExact finishes each row pixel by pixel; otherwise the pixels
// past the last whole word of the row are left as they are. A fill repeats a pattern
// of its word; a copy moves the source row. Runs of four or two words go as
// 16-byte moves, which the compiler keeps inline.
template <size_t kWord, bool kExact, bool kFill, typename P>
inline void MoveWords(P* d, const UInt8* __restrict pattern, int width)
{
    // The 16-byte moves below have to hold a whole number of words, and a fill's pattern has to
    // repeat within each word. Both hold for 4 and 8.
    static_assert(kWord == 4 || kWord == 8);
    const size_t bytes = size_t(width) * sizeof(P);
    // For 29 pixels of 8 bits and 8-byte words, whole is 24: one 16-byte move, then one 8-byte
    // word. An exact row adds the last five bytes singly; an inexact one leaves them untouched.
    const size_t whole = bytes / kWord * kWord;
    // The restrict qualifiers promise that the source and destination rows do not overlap. The
    // memcpy calls need the same, so this cannot be used to shift a picture within itself.
    UInt8* __restrict db = reinterpret_cast<UInt8*>(d);
    size_t i = 0;
    for (; i + 32 <= whole; i += 32) {
        // A fill reads from the start of its pattern each time. That keeps the pixels in step
        // because every offset reached is a multiple of the pixel size and all pixels of the
        // pattern are equal.
        std::memcpy(db + i, pattern + (kFill ? 0 : i), 16);
        std::memcpy(db + i + 16, pattern + (kFill ? 0 : i + 16), 16);
    }
    if (i + 16 <= whole) {
        std::memcpy(db + i, pattern + (kFill ? 0 : i), 16);
        i += 16;
    }
    for (; i < whole; i += kWord)
        std::memcpy(db + i, pattern + (kFill ? 0 : i), kWord);
    if constexpr (kExact) {
        for (; i < bytes; i += sizeof(P))
            std::memcpy(db + i, pattern + (kFill ? 0 : i), sizeof(P));
    }
}

template <typename P, size_t kWord, bool kExact> struct FillOp : OpBase<P, false>
{
    // Sixteen bytes, because the widest single move of MoveWords reads that many from the start of
    // the pattern.
    UInt8 pattern[16];
    // The colour has to fit the pixel depth. At 8 bits, 0x2A gives 0x2A2A2A2A, but 0x12A would
    // carry into the neighbouring bytes and give 0x2B2B2B2A. At 16 bits, 0x7C00 gives 0x7C007C00.
    explicit FillOp(unsigned long color)
    {
        // 8 bits: color x 0x01010101; 16 bits: color x 0x00010001; 32 bits: color.
        const UInt32 word = sizeof(P) == 1   ? UInt32(color) * 0x01010101u
                            : sizeof(P) == 2 ? UInt32(color) * 0x00010001u
                                             : UInt32(color);
        for (int i = 0; i < 16; i += 4)
            std::memcpy(pattern + i, &word, 4);
    }
    void Row(P* d, const P*, const P*, const P*, const UInt8*, int width) const
    {
        MoveWords<kWord, kExact, true>(d, pattern, width);
    }
};

// Copies source pixels without looking at the key colour, so holes in the source are copied as key
// pixels. PartialOp is the one that leaves the destination showing through them.
template <typename P, size_t kWord, bool kExact> struct CopyOp : OpBase<P>
{
    void Row(P* d, const P* s, const P*, const P*, const UInt8*, int width) const
    {
        MoveWords<kWord, kExact, false>(d, reinterpret_cast<const UInt8*>(s), width);
    }
};

template <typename P> struct PartialOp : OpBase<P>
{
    void Row(P* d, const P* s, const P*, const P*, const UInt8*, int width) const
    {
        // Written as a select so that the loop vectorises; a key pixel stores d back.
        for (; width > 0; width--, d++, s++)
            *d = *s != kKey<P> ? *s : *d;
    }
};

// Lays the source over layer 2 and writes the result in one pass. The old destination is not read:
// where the source is the key colour, the layer 2 pixel is stored, even if that is the key colour
// itself.
template <typename P> struct MaskOp : OpBase<P, true, true>
{
    void Row(P* d, const P* s, const P* m2, const P*, const UInt8*, int width) const
    {
        // Both pixels are loaded first so that the select vectorises.
        for (; width > 0; width--, d++, s++, m2++) {
            const P sv = *s, mv = *m2;
            *d = sv != kKey<P> ? sv : mv;
        }
    }
};

template <typename P> struct TwiceMaskOp : OpBase<P, true, true, true>
{
    void Row(P* d, const P* s, const P* m2, const P* m3, const UInt8*, int width) const
    {
        for (; width > 0; width--, d++, s++, m2++, m3++) {
            // The source wins over layer 2, and layer 2 over layer 3. Layer 3 is the last resort
            // and is stored without a key test, so every pixel of the row is overwritten.
            const P sv = *s, mv2 = *m2, mv3 = *m3;
            *d = sv != kKey<P> ? sv : mv2 != kKey<P> ? mv2 : mv3;
        }
    }
};

// The per-pixel rules below compute the new pixel and then pick it or the old one
// with a bit mask rather than a branch: the choice follows the picture and predicts
// badly. Writing an unchanged pixel back leaves it as it was.
template <typename P> inline P Pick(bool c, P a, P b)
{
    // Subtracting the condition from zero gives all ones for true and zero for false; for UInt8, 0
    // - 1 becomes 0xFF. The casts matter because arithmetic on small types is done in int, which
    // would leave extra high bits set. Both candidates are computed before the call, so computing
    // either must be valid for every pixel.
    const P m = P(P(0) - P(c));
    return P((a & m) | (b & P(~m)));
}

// 8 bits: the table holds the result of every source and destination pair.
// kSkipKey leaves the destination where the source is the key colour.
template <bool kSkipKey> struct Trans8Op : OpBase<UInt8>
{
    // Holds 256 rows of 256 bytes, one row per source value and one column per destination value.
    // Source 3 over destination 10 reads entry 3 * 256 + 10 = 778, so exchanging the two would
    // give a different blend wherever the table is not symmetric.
    const UInt8* table;
    void Row(UInt8* d, const UInt8* s, const UInt8*, const UInt8*, const UInt8*, int width) const
    {
        for (; width > 0; width--, d++, s++) {
            const UInt8 sv = *s, dv = *d;
            const UInt8 r = table[(unsigned(sv) << 8) | dv];
            *d = Pick<UInt8>(kSkipKey && sv == kKeyColor8, dv, r);
        }
    }
};

// 8 bits over layer 2: only where layer 2 is not the key colour. Source index 0 goes
// through the table like any other, with or without key skipping.
struct TransMask8Op : OpBase<UInt8, true, true>
{
    // Laid out as in Trans8Op. Layer 2 acts purely as a stencil here: its pixels are compared with
    // the key colour but not written.
    const UInt8* table;
    void Row(UInt8* d, const UInt8* s, const UInt8* m2, const UInt8*, const UInt8*, int width) const
    {
        for (; width > 0; width--, d++, s++, m2++) {
            const UInt8 dv = *d;
            const UInt8 r = table[(unsigned(*s) << 8) | dv];
            *d = Pick<UInt8>(*m2 != kKeyColor8, r, dv);
        }
    }
};

// 16 bits: an entry with bit 15 set shades the destination by its low bits / 32; a
// clear one copies the source. A key-colour destination is not shaded. The table
// covers source pixels with bit 15 clear; the index is kept to them even for pixels
// whose result is not used.
template <bool kSkipKey> struct Trans16Op : OpBase<UInt16>
{
    static constexpr bool kLevels = true;
    // One entry per 15-bit source colour. An entry of 0x8010 shades the destination to 16/32 of
    // its brightness and ignores the source colour, while any entry below 0x8000 puts the source
    // pixel down as it is.
    const UInt16* table;
    void Row(UInt16* d, const UInt16* s, const UInt16*, const UInt16*, const UInt8*, int width) const
    {
        for (; width > 0; width--, d++, s++) {
            const UInt16 sv = *s, dv = *d;
            const UInt16 t = table[sv & 0x7FFF];
            const UInt16 shaded = Pick<UInt16>(dv != kKeyColor16, ShadePixel16(dv, t & 0x7FFF), dv);
            const UInt16 r = Pick<UInt16>(t & 0x8000, shaded, sv);
            *d = Pick<UInt16>(kSkipKey && sv == kKeyColor16, dv, r);
        }
    }
#if defined(__x86_64__) || defined(__i386__)
    template <int kLevel>
    void RowAt(UInt16* d, const UInt16* s, const UInt16*, const UInt16*, const UInt8*, int width) const
    {
        int done;
        if constexpr (kLevel == kTileAVX2)
            done = TransRowAVX2<kSkipKey>(d, s, table, width);
        else
            done = TransRowSSE41<kSkipKey>(d, s, table, width);
        // The scalar rule finishes the pixels the wide row left, up to seven at AVX2 or three at
        // SSE4.1. Both must give identical results for the same pixel, or a seam would show near
        // the right edge of the tile.
        Row(d + done, s + done, nullptr, nullptr, nullptr, width - done);
    }
#endif
};

// 16 bits over layer 2: only where layer 2 is not the key colour, and there even a
// key-colour destination is shaded.
template <bool kSkipKey> struct TransMask16Op : OpBase<UInt16, true, true>
{
    const UInt16* table;
    void Row(UInt16* d, const UInt16* s, const UInt16* m2, const UInt16*, const UInt8*, int width) const
    {
        for (; width > 0; width--, d++, s++, m2++) {
            const UInt16 sv = *s, dv = *d;
            const UInt16 t = table[sv & 0x7FFF];
            // Differs from Trans16Op in applying the shade without checking the destination for
            // the key colour. The wide rows do check it, so they cannot be reused for this
            // operation as they stand.
            const UInt16 r = Pick<UInt16>(t & 0x8000, ShadePixel16(dv, t & 0x7FFF), sv);
            // The plain | evaluates both sides and so avoids a branch per pixel. Either a
            // key-colour layer 2 pixel or, when skipping is on, a key-colour source pixel
            // preserves the destination.
            const bool keep = (*m2 == kKeyColor16) | (kSkipKey && sv == kKeyColor16);
            *d = Pick<UInt16>(keep, dv, r);
        }
    }
};

// 16 bits: blend by the alpha weight; a key-colour destination shows through only
// at full weight.
struct Alpha16Op : OpBase<UInt16, true, false, false, true>
{
    static constexpr bool kLevels = true;
    void Row(UInt16* d, const UInt16* s, const UInt16*, const UInt16*, const UInt8* a, int width) const
    {
        for (; width > 0; width--, d++, s++, a++) {
            const UInt16 dv = *d;
            const UInt8 av = *a;
            // Weights run from 0, which leaves the destination, to 32, which gives the source. The
            // blend is computed even for pixels that the next step discards.
            const UInt16 r = BlendPixel16(*s, dv, av);
            *d = Pick<UInt16>((dv != kKeyColor16) | (av > 31), r, dv);
        }
    }
#if defined(__x86_64__) || defined(__i386__)
    template <int kLevel>
    void RowAt(UInt16* d, const UInt16* s, const UInt16*, const UInt16*, const UInt8* a, int width) const
    {
        int done;
        if constexpr (kLevel == kTileAVX2)
            done = AlphaRowAVX2(d, s, a, width);
        else
            done = AlphaRowSSE41(d, s, a, width);
        // The weights advance together with the pixels, as the alpha map holds one byte per pixel.
        // The remaining pixels then follow the scalar rule from the same column.
        Row(d + done, s + done, nullptr, nullptr, a + done, width - done);
    }
#endif
};

// The translucent kernels at 32 bits and the alpha kernels at 8 and 32 bits.
template <typename P> struct NoDrawOp : OpBase<P>
{
    // Hides the base's false value, which makes the walker return at once.
    static constexpr bool kDrawsNothing = true;
    NoDrawOp() = default;
    explicit NoDrawOp(const UInt8*) {}
    // Not run, but required: the walker's code after its early return is still compiled for this
    // operation and calls Row.
    void Row(P*, const P*, const P*, const P*, const UInt8*, int) const {}
};

// Builds an operation around the caller's table. The pointer is cast to the type of the
// operation's own table member, so a 16-bit operation needs memory that is properly aligned and
// holds 16-bit entries in the machine's byte order. The table is borrowed, not copied, and must
// last for the call.
template <class Op> Op WithTable(const unsigned char* transTable)
{
    if constexpr (Op::kDrawsNothing)
        return Op();
    else
        return Op{{}, reinterpret_cast<decltype(Op::table)>(transTable)};
}

// ---- Family shapes: the argument lists of the header, onto the walker ---------------------

template <class Op> void FillNoClip(NQ_FILL_NOCLIP_PARAMS)
{
    DrawTile<Op, false>(Op(color), dstRect, dstBase, dstRowBytes, nullptr);
}
template <class Op> void FillClip(NQ_FILL_CLIP_PARAMS)
{
    DrawTile<Op, true>(Op(color), dstRect, dstBase, dstRowBytes, &clipRect);
}
// Only the top and left of the source rectangle are used. The size comes from the destination
// rectangle, so the source image must have at least that many rows and pixels from its corner on.
template <class Op, bool kClip> void Copy(const Op& op, NQ_COPY_NOCLIP_PARAMS, const Rect* clipRect)
{
    DrawTile<Op, kClip>(op, dstRect, dstBase, dstRowBytes, clipRect, {srcRect, srcBase, srcRowBytes});
}
template <class Op> void CopyNoClip(NQ_COPY_NOCLIP_PARAMS)
{
    Copy<Op, false>(Op(), srcRect, dstRect, srcBase, dstBase, srcRowBytes, dstRowBytes, nullptr);
}
template <class Op> void CopyClip(NQ_COPY_CLIP_PARAMS)
{
    Copy<Op, true>(Op(), srcRect, dstRect, srcBase, dstBase, srcRowBytes, dstRowBytes, &clipRect);
}
template <class Op> void TransNoClip(NQ_TRANS_NOCLIP_PARAMS)
{
    Copy<Op, false>(WithTable<Op>(transTable), srcRect, dstRect, srcBase, dstBase, srcRowBytes, dstRowBytes,
                    nullptr);
}
template <class Op> void TransClip(NQ_TRANS_CLIP_PARAMS)
{
    Copy<Op, true>(WithTable<Op>(transTable), srcRect, dstRect, srcBase, dstBase, srcRowBytes, dstRowBytes,
                   &clipRect);
}
// Layer 2 has its own rectangle, base and row bytes, so it may come from another image. It is
// entered at the same offset as the source, which keeps the two in register when the tile is
// clipped.
template <class Op, bool kClip> void Layer2(const Op& op, NQ_LAYER2_NOCLIP_PARAMS, const Rect* clipRect)
{
    DrawTile<Op, kClip>(op, dstRect, dstBase, dstRowBytes, clipRect, {srcRect, srcBase, srcRowBytes},
                        {layer2Rect, layer2Base, layer2RowBytes});
}
template <class Op> void Layer2NoClip(NQ_LAYER2_NOCLIP_PARAMS)
{
    Layer2<Op, false>(Op(), srcRect, dstRect, layer2Rect, srcBase, dstBase, layer2Base, srcRowBytes,
                      dstRowBytes, layer2RowBytes, nullptr);
}
template <class Op> void Layer2Clip(NQ_LAYER2_CLIP_PARAMS)
{
    Layer2<Op, true>(Op(), srcRect, dstRect, layer2Rect, srcBase, dstBase, layer2Base, srcRowBytes,
                     dstRowBytes, layer2RowBytes, &clipRect);
}
template <class Op> void TransLayer2NoClip(NQ_TRANSLAYER2_NOCLIP_PARAMS)
{
    Layer2<Op, false>(WithTable<Op>(transTable), srcRect, dstRect, layer2Rect, srcBase, dstBase, layer2Base,
                      srcRowBytes, dstRowBytes, layer2RowBytes, nullptr);
}
template <class Op> void TransLayer2Clip(NQ_TRANSLAYER2_CLIP_PARAMS)
{
    Layer2<Op, true>(WithTable<Op>(transTable), srcRect, dstRect, layer2Rect, srcBase, dstBase, layer2Base,
                     srcRowBytes, dstRowBytes, layer2RowBytes, &clipRect);
}
// Takes no operation argument, unlike Copy and Layer2, because the three-layer rule carries no
// table and can be constructed on the spot.
template <class Op, bool kClip> void Layer3(NQ_LAYER3_NOCLIP_PARAMS, const Rect* clipRect)
{
    DrawTile<Op, kClip>(Op(), dstRect, dstBase, dstRowBytes, clipRect, {srcRect, srcBase, srcRowBytes},
                        {layer2Rect, layer2Base, layer2RowBytes}, {layer3Rect, layer3Base, layer3RowBytes});
}
template <class Op> void Layer3NoClip(NQ_LAYER3_NOCLIP_PARAMS)
{
    Layer3<Op, false>(srcRect, dstRect, layer2Rect, layer3Rect, srcBase, dstBase, layer2Base, layer3Base,
                      srcRowBytes, dstRowBytes, layer2RowBytes, layer3RowBytes, nullptr);
}
template <class Op> void Layer3Clip(NQ_LAYER3_CLIP_PARAMS)
{
    Layer3<Op, true>(srcRect, dstRect, layer2Rect, layer3Rect, srcBase, dstBase, layer2Base, layer3Base,
                     srcRowBytes, dstRowBytes, layer2RowBytes, layer3RowBytes, &clipRect);
}
// Sharing the source rectangle means that the weight for a pixel sits at the same row and column
// in the alpha map as the pixel does in the source image. Only the row bytes may differ, since a
// weight takes one byte and a pixel two.
template <class Op, bool kClip> void Alpha(NQ_ALPHA_NOCLIP_PARAMS, const Rect* clipRect)
{
    // The alpha map is addressed with the source rectangle.
    DrawTile<Op, kClip>(Op(), dstRect, dstBase, dstRowBytes, clipRect, {srcRect, srcBase, srcRowBytes}, {},
                        {}, {srcRect, alphaBase, alphaRowBytes});
}
template <class Op> void AlphaNoClip(NQ_ALPHA_NOCLIP_PARAMS)
{
    Alpha<Op, false>(srcRect, dstRect, srcBase, dstBase, alphaBase, srcRowBytes, dstRowBytes, alphaRowBytes,
                     nullptr);
}
template <class Op> void AlphaClip(NQ_ALPHA_CLIP_PARAMS)
{
    Alpha<Op, true>(srcRect, dstRect, srcBase, dstBase, alphaBase, srcRowBytes, dstRowBytes, alphaRowBytes,
                    &clipRect);
}

} // namespace

// ---- The named kernels ------------------------------------------------------------------
// Arguments of each family shape, passed on unchanged.
#define NQ_FILL_NOCLIP_ARGS dstRect, dstBase, dstRowBytes, color
// These lists have to match the order of the header's parameter macros. The clip rectangle follows
// the row bytes and comes before the colour or table. Neighbouring arguments of one type, such as
// the rectangles, could be swapped without a compile error.
#define NQ_FILL_CLIP_ARGS dstRect, dstBase, dstRowBytes, clipRect, color
#define NQ_COPY_NOCLIP_ARGS srcRect, dstRect, srcBase, dstBase, srcRowBytes, dstRowBytes
#define NQ_COPY_CLIP_ARGS NQ_COPY_NOCLIP_ARGS, clipRect
#define NQ_LAYER2_NOCLIP_ARGS                                                                                \
    srcRect, dstRect, layer2Rect, srcBase, dstBase, layer2Base, srcRowBytes, dstRowBytes, layer2RowBytes
#define NQ_LAYER2_CLIP_ARGS NQ_LAYER2_NOCLIP_ARGS, clipRect
#define NQ_LAYER3_NOCLIP_ARGS                                                                                \
    srcRect, dstRect, layer2Rect, layer3Rect, srcBase, dstBase, layer2Base, layer3Base, srcRowBytes,         \
        dstRowBytes, layer2RowBytes, layer3RowBytes
#define NQ_LAYER3_CLIP_ARGS NQ_LAYER3_NOCLIP_ARGS, clipRect
#define NQ_TRANS_NOCLIP_ARGS NQ_COPY_NOCLIP_ARGS, transTable
#define NQ_TRANS_CLIP_ARGS NQ_COPY_NOCLIP_ARGS, clipRect, transTable
#define NQ_TRANSLAYER2_NOCLIP_ARGS NQ_LAYER2_NOCLIP_ARGS, transTable
#define NQ_TRANSLAYER2_CLIP_ARGS NQ_LAYER2_NOCLIP_ARGS, clipRect, transTable
#define NQ_ALPHA_NOCLIP_ARGS                                                                                 \
    srcRect, dstRect, srcBase, dstBase, alphaBase, srcRowBytes, dstRowBytes, alphaRowBytes
#define NQ_ALPHA_CLIP_ARGS NQ_ALPHA_NOCLIP_ARGS, clipRect

// A kernel: the family shape `shape` (FILL_NOCLIP, ...) run by `runner` with the operation given last.
#define NQ_KERNEL(name, shape, runner, ...)                                                                  \
    void name(NQ_##shape##_PARAMS)                                                                           \
    {                                                                                                        \
        runner<__VA_ARGS__>(NQ_##shape##_ARGS);                                                              \
    }

// The NoClip2 fills and plain copies are inexact: the row's byte count should be a multiple of the
// word, or its end stays undrawn. At 16 bits a width of 30 is 60 bytes, which 4-byte words cover
// fully, but 8-byte words stop at 56 and miss two pixels. The Clip variants finish each row pixel
// by pixel, as a clip edge can cut a tile at any column.
NQ_KERNEL(SetTile_8_Chars_NoClip2, FILL_NOCLIP, FillNoClip, FillOp<UInt8, 4, false>)
NQ_KERNEL(SetTile_16_Chars_NoClip2, FILL_NOCLIP, FillNoClip, FillOp<UInt16, 4, false>)
NQ_KERNEL(SetTile_32_Chars_NoClip2, FILL_NOCLIP, FillNoClip, FillOp<UInt32, 4, false>)
NQ_KERNEL(SetTile_8_Doubles_NoClip2, FILL_NOCLIP, FillNoClip, FillOp<UInt8, 8, false>)
NQ_KERNEL(SetTile_16_Doubles_NoClip2, FILL_NOCLIP, FillNoClip, FillOp<UInt16, 8, false>)
NQ_KERNEL(SetTile_32_Doubles_NoClip2, FILL_NOCLIP, FillNoClip, FillOp<UInt32, 8, false>)
NQ_KERNEL(SetTile_8_Chars_Clip, FILL_CLIP, FillClip, FillOp<UInt8, 4, true>)
NQ_KERNEL(SetTile_16_Chars_Clip, FILL_CLIP, FillClip, FillOp<UInt16, 4, true>)
NQ_KERNEL(SetTile_32_Chars_Clip, FILL_CLIP, FillClip, FillOp<UInt32, 4, true>)
NQ_KERNEL(SetTile_8_Doubles_Clip, FILL_CLIP, FillClip, FillOp<UInt8, 8, true>)
NQ_KERNEL(SetTile_16_Doubles_Clip, FILL_CLIP, FillClip, FillOp<UInt16, 8, true>)
NQ_KERNEL(SetTile_32_Doubles_Clip, FILL_CLIP, FillClip, FillOp<UInt32, 8, true>)

NQ_KERNEL(BlitTile_8_Chars_NoClip2, COPY_NOCLIP, CopyNoClip, CopyOp<UInt8, 4, false>)
NQ_KERNEL(BlitTile_16_Chars_NoClip2, COPY_NOCLIP, CopyNoClip, CopyOp<UInt16, 4, false>)
NQ_KERNEL(BlitTile_32_Chars_NoClip2, COPY_NOCLIP, CopyNoClip, CopyOp<UInt32, 4, false>)
NQ_KERNEL(BlitTile_8_Doubles_NoClip2, COPY_NOCLIP, CopyNoClip, CopyOp<UInt8, 8, false>)
NQ_KERNEL(BlitTile_16_Doubles_NoClip2, COPY_NOCLIP, CopyNoClip, CopyOp<UInt16, 8, false>)
NQ_KERNEL(BlitTile_32_Doubles_NoClip2, COPY_NOCLIP, CopyNoClip, CopyOp<UInt32, 8, false>)
NQ_KERNEL(BlitTile_8_Chars_Clip, COPY_CLIP, CopyClip, CopyOp<UInt8, 4, true>)
NQ_KERNEL(BlitTile_16_Chars_Clip, COPY_CLIP, CopyClip, CopyOp<UInt16, 4, true>)
NQ_KERNEL(BlitTile_32_Chars_Clip, COPY_CLIP, CopyClip, CopyOp<UInt32, 4, true>)
NQ_KERNEL(BlitTile_8_Doubles_Clip, COPY_CLIP, CopyClip, CopyOp<UInt8, 8, true>)
NQ_KERNEL(BlitTile_16_Doubles_Clip, COPY_CLIP, CopyClip, CopyOp<UInt16, 8, true>)
NQ_KERNEL(BlitTile_32_Doubles_Clip, COPY_CLIP, CopyClip, CopyOp<UInt32, 8, true>)

NQ_KERNEL(BlitTilePartial_8_Chars_NoClip2, COPY_NOCLIP, CopyNoClip, PartialOp<UInt8>)
NQ_KERNEL(BlitTilePartial_16_Chars_NoClip2, COPY_NOCLIP, CopyNoClip, PartialOp<UInt16>)
NQ_KERNEL(BlitTilePartial_32_Chars_NoClip2, COPY_NOCLIP, CopyNoClip, PartialOp<UInt32>)
NQ_KERNEL(BlitTilePartial_8_Chars_Clip, COPY_CLIP, CopyClip, PartialOp<UInt8>)
NQ_KERNEL(BlitTilePartial_16_Chars_Clip, COPY_CLIP, CopyClip, PartialOp<UInt16>)
NQ_KERNEL(BlitTilePartial_32_Chars_Clip, COPY_CLIP, CopyClip, PartialOp<UInt32>)

NQ_KERNEL(BlitTileMask_8_Chars_NoClip2, LAYER2_NOCLIP, Layer2NoClip, MaskOp<UInt8>)
NQ_KERNEL(BlitTileMask_16_Chars_NoClip2, LAYER2_NOCLIP, Layer2NoClip, MaskOp<UInt16>)
NQ_KERNEL(BlitTileMask_32_Chars_NoClip2, LAYER2_NOCLIP, Layer2NoClip, MaskOp<UInt32>)
NQ_KERNEL(BlitTileMask_8_Chars_Clip, LAYER2_CLIP, Layer2Clip, MaskOp<UInt8>)
NQ_KERNEL(BlitTileMask_16_Chars_Clip, LAYER2_CLIP, Layer2Clip, MaskOp<UInt16>)
NQ_KERNEL(BlitTileMask_32_Chars_Clip, LAYER2_CLIP, Layer2Clip, MaskOp<UInt32>)
NQ_KERNEL(BlitTileTwiceMask_8_Chars_NoClip2, LAYER3_NOCLIP, Layer3NoClip, TwiceMaskOp<UInt8>)
NQ_KERNEL(BlitTileTwiceMask_16_Chars_NoClip2, LAYER3_NOCLIP, Layer3NoClip, TwiceMaskOp<UInt16>)
NQ_KERNEL(BlitTileTwiceMask_32_Chars_NoClip2, LAYER3_NOCLIP, Layer3NoClip, TwiceMaskOp<UInt32>)
NQ_KERNEL(BlitTileTwiceMask_8_Chars_Clip, LAYER3_CLIP, Layer3Clip, TwiceMaskOp<UInt8>)
NQ_KERNEL(BlitTileTwiceMask_16_Chars_Clip, LAYER3_CLIP, Layer3Clip, TwiceMaskOp<UInt16>)
NQ_KERNEL(BlitTileTwiceMask_32_Chars_Clip, LAYER3_CLIP, Layer3Clip, TwiceMaskOp<UInt32>)

NQ_KERNEL(BlitTile_8_TransSolid_NoClip2, TRANS_NOCLIP, TransNoClip, Trans8Op<false>)
NQ_KERNEL(BlitTile_16_TransSolid_NoClip2, TRANS_NOCLIP, TransNoClip, Trans16Op<false>)
NQ_KERNEL(BlitTile_32_TransSolid_NoClip2, TRANS_NOCLIP, TransNoClip, NoDrawOp<UInt32>)
NQ_KERNEL(BlitTile_8_TransSolid_Clip, TRANS_CLIP, TransClip, Trans8Op<false>)
NQ_KERNEL(BlitTile_16_TransSolid_Clip, TRANS_CLIP, TransClip, Trans16Op<false>)
NQ_KERNEL(BlitTile_32_TransSolid_Clip, TRANS_CLIP, TransClip, NoDrawOp<UInt32>)
NQ_KERNEL(BlitTile_8_TransPartial_NoClip2, TRANS_NOCLIP, TransNoClip, Trans8Op<true>)
NQ_KERNEL(BlitTile_16_TransPartial_NoClip2, TRANS_NOCLIP, TransNoClip, Trans16Op<true>)
NQ_KERNEL(BlitTile_32_TransPartial_NoClip2, TRANS_NOCLIP, TransNoClip, NoDrawOp<UInt32>)
NQ_KERNEL(BlitTile_8_TransPartial_Clip, TRANS_CLIP, TransClip, Trans8Op<true>)
NQ_KERNEL(BlitTile_16_TransPartial_Clip, TRANS_CLIP, TransClip, Trans16Op<true>)
NQ_KERNEL(BlitTile_32_TransPartial_Clip, TRANS_CLIP, TransClip, NoDrawOp<UInt32>)

NQ_KERNEL(BlitTileMask_8_TransSolid_NoClip2, TRANSLAYER2_NOCLIP, TransLayer2NoClip, TransMask8Op)
NQ_KERNEL(BlitTileMask_16_TransSolid_NoClip2, TRANSLAYER2_NOCLIP, TransLayer2NoClip, TransMask16Op<false>)
NQ_KERNEL(BlitTileMask_32_TransSolid_NoClip2, TRANSLAYER2_NOCLIP, TransLayer2NoClip, NoDrawOp<UInt32>)
NQ_KERNEL(BlitTileMask_8_TransSolid_Clip, TRANSLAYER2_CLIP, TransLayer2Clip, TransMask8Op)
NQ_KERNEL(BlitTileMask_16_TransSolid_Clip, TRANSLAYER2_CLIP, TransLayer2Clip, TransMask16Op<false>)
NQ_KERNEL(BlitTileMask_32_TransSolid_Clip, TRANSLAYER2_CLIP, TransLayer2Clip, NoDrawOp<UInt32>)
NQ_KERNEL(BlitTileMask_8_TransPartial_NoClip2, TRANSLAYER2_NOCLIP, TransLayer2NoClip, TransMask8Op)
NQ_KERNEL(BlitTileMask_16_TransPartial_NoClip2, TRANSLAYER2_NOCLIP, TransLayer2NoClip, TransMask16Op<true>)
NQ_KERNEL(BlitTileMask_32_TransPartial_NoClip2, TRANSLAYER2_NOCLIP, TransLayer2NoClip, NoDrawOp<UInt32>)
NQ_KERNEL(BlitTileMask_8_TransPartial_Clip, TRANSLAYER2_CLIP, TransLayer2Clip, TransMask8Op)
NQ_KERNEL(BlitTileMask_16_TransPartial_Clip, TRANSLAYER2_CLIP, TransLayer2Clip, TransMask16Op<true>)
NQ_KERNEL(BlitTileMask_32_TransPartial_Clip, TRANSLAYER2_CLIP, TransLayer2Clip, NoDrawOp<UInt32>)

NQ_KERNEL(BlitTile_8_AlphaSolid_NoClip2, ALPHA_NOCLIP, AlphaNoClip, NoDrawOp<UInt8>)
NQ_KERNEL(BlitTile_16_AlphaSolid_NoClip2, ALPHA_NOCLIP, AlphaNoClip, Alpha16Op)
NQ_KERNEL(BlitTile_32_AlphaSolid_NoClip2, ALPHA_NOCLIP, AlphaNoClip, NoDrawOp<UInt32>)
NQ_KERNEL(BlitTile_8_AlphaSolid_Clip, ALPHA_CLIP, AlphaClip, NoDrawOp<UInt8>)
NQ_KERNEL(BlitTile_16_AlphaSolid_Clip, ALPHA_CLIP, AlphaClip, Alpha16Op)
NQ_KERNEL(BlitTile_32_AlphaSolid_Clip, ALPHA_CLIP, AlphaClip, NoDrawOp<UInt32>)

// ---- Depth-neutral entry points -----------------------------------------------------------
// `family` is the kernel name with the depth left out: `family`_16_`variant` and so on.
#define NQ_ENTRY(family, variant, shape)                                                                     \
    void family##_##variant(NQ_##shape##_PARAMS)                                                             \
    {                                                                                                        \
        if (APPL.depth == 16)                                                                                \
            family##_16_##variant(NQ_##shape##_ARGS);                                                        \
        else if (APPL.depth == 8)                                                                            \
            family##_8_##variant(NQ_##shape##_ARGS);                                                         \
        else                                                                                                 \
            family##_32_##variant(NQ_##shape##_ARGS);                                                        \
    }

NQ_ENTRY(SetTile, Chars_NoClip2, FILL_NOCLIP)
NQ_ENTRY(SetTile, Doubles_NoClip2, FILL_NOCLIP)
NQ_ENTRY(BlitTile, Chars_NoClip2, COPY_NOCLIP)
NQ_ENTRY(BlitTile, Doubles_NoClip2, COPY_NOCLIP)
NQ_ENTRY(BlitTileMask, Chars_NoClip2, LAYER2_NOCLIP)
NQ_ENTRY(BlitTileTwiceMask, Chars_NoClip2, LAYER3_NOCLIP)
NQ_ENTRY(BlitTilePartial, Chars_NoClip2, COPY_NOCLIP)
NQ_ENTRY(BlitTile, TransSolid_NoClip2, TRANS_NOCLIP)
NQ_ENTRY(BlitTile, TransPartial_NoClip2, TRANS_NOCLIP)
NQ_ENTRY(BlitTileMask, TransSolid_NoClip2, TRANSLAYER2_NOCLIP)
NQ_ENTRY(BlitTileMask, TransPartial_NoClip2, TRANSLAYER2_NOCLIP)
NQ_ENTRY(BlitTile, AlphaSolid_NoClip2, ALPHA_NOCLIP)
NQ_ENTRY(BlitTile, Chars_Clip, COPY_CLIP)
NQ_ENTRY(BlitTile, Doubles_Clip, COPY_CLIP)
NQ_ENTRY(BlitTileMask, Chars_Clip, LAYER2_CLIP)
NQ_ENTRY(BlitTileTwiceMask, Chars_Clip, LAYER3_CLIP)
NQ_ENTRY(BlitTilePartial, Chars_Clip, COPY_CLIP)
NQ_ENTRY(BlitTile, TransSolid_Clip, TRANS_CLIP)
NQ_ENTRY(BlitTile, TransPartial_Clip, TRANS_CLIP)
NQ_ENTRY(BlitTileMask, TransSolid_Clip, TRANSLAYER2_CLIP)
NQ_ENTRY(BlitTileMask, TransPartial_Clip, TRANSLAYER2_CLIP)
NQ_ENTRY(BlitTile, AlphaSolid_Clip, ALPHA_CLIP)

// ---- Kernel levels ------------------------------------------------------------------------

bool TileKernelLevelSupported(int level)
{
    // Compares with what the processor can do, not with the level in use, so a level that was
    // lowered can be raised again. The range test relies on the level constants increasing from
    // the baseline to the widest.
    return level >= kTileBaseline && level <= BestLevel();
}

int TileKernelLevelInUse()
{
    // Reports the level as chosen, so it can say AVX-512 although the rows drawn are then the AVX2
    // ones.
    return LevelInUse();
}

bool UseTileKernelLevel(int level)
{
    // An unsupported level is refused and the current one stays in force. Without this test
    // DrawTile could enter a walker whose instructions the processor lacks, which would end the
    // program.
    if (!TileKernelLevelSupported(level)) return false;
    LevelInUse() = level;
    return true;
}

// Every tile kernel and entry point against one slow per-pixel reference, on random
// blocks with guard rows around them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "NQ_CopyTile.h"
#include "NQ_Globals.h"

namespace {

// The kind picks the pixel rule in RefPixel, and in RunCase it decides which blocks, weights and
// table are handed to the kernel.
enum class Kind {
    Fill,
    Copy,
    Partial,
    Mask,
    TwiceMask,
    TransSolid,
    TransPartial,
    MaskTransSolid,
    MaskTransPartial,
    Alpha
};

// Everything any kernel takes.
struct Args
{
    // RunCase zero-initialises this, so a pointer left null marks an input the kind does not use;
    // RefDraw then takes 0 for that layer's pixels.
    Rect srcRect, dstRect, layer2Rect, layer3Rect, clipRect;
    const UInt8 *src, *layer2, *layer3, *alpha, *table;
    UInt8* dst;
    short srcRowBytes, dstRowBytes, layer2RowBytes, layer3RowBytes, alphaRowBytes;
    unsigned long color;
};

// The lambdas built by the macros below capture nothing, which is what lets each one convert to
// the plain function pointer in call.
struct Slot
{
    const char* name;
    Kind kind;
    int depth; // 0: a depth-neutral entry point
    bool clip;
    // At 8 bits with 4-byte moves, a tile 7 pixels wide draws 4 of them and leaves the last 3
    // columns alone.
    int word; // unclipped fill and copy: bytes per move; 0: exact widths
    void (*call)(const Args&);
};

// clang-format off
#define FILL_N(fn, d, w) {#fn, Kind::Fill, d, false, w, [](const Args& a) { fn(&a.dstRect, a.dst, a.dstRowBytes, a.color); }}
// Clipped slots get word 0, so the reference expects them to draw every column of the clipped
// tile, including the Doubles variants.
#define FILL_C(fn, d) {#fn, Kind::Fill, d, true, 0, [](const Args& a) { fn(&a.dstRect, a.dst, a.dstRowBytes, a.clipRect, a.color); }}
#define COPY_N(fn, k, d, w) {#fn, k, d, false, w, [](const Args& a) { fn(&a.srcRect, &a.dstRect, a.src, a.dst, a.srcRowBytes, a.dstRowBytes); }}
#define COPY_C(fn, k, d) {#fn, k, d, true, 0, [](const Args& a) { fn(&a.srcRect, &a.dstRect, a.src, a.dst, a.srcRowBytes, a.dstRowBytes, a.clipRect); }}
#define L2_N(fn, d) {#fn, Kind::Mask, d, false, 0, [](const Args& a) { fn(&a.srcRect, &a.dstRect, &a.layer2Rect, a.src, a.dst, a.layer2, a.srcRowBytes, a.dstRowBytes, a.layer2RowBytes); }}
#define L2_C(fn, d) {#fn, Kind::Mask, d, true, 0, [](const Args& a) { fn(&a.srcRect, &a.dstRect, &a.layer2Rect, a.src, a.dst, a.layer2, a.srcRowBytes, a.dstRowBytes, a.layer2RowBytes, a.clipRect); }}
#define L3_N(fn, d) {#fn, Kind::TwiceMask, d, false, 0, [](const Args& a) { fn(&a.srcRect, &a.dstRect, &a.layer2Rect, &a.layer3Rect, a.src, a.dst, a.layer2, a.layer3, a.srcRowBytes, a.dstRowBytes, a.layer2RowBytes, a.layer3RowBytes); }}
#define L3_C(fn, d) {#fn, Kind::TwiceMask, d, true, 0, [](const Args& a) { fn(&a.srcRect, &a.dstRect, &a.layer2Rect, &a.layer3Rect, a.src, a.dst, a.layer2, a.layer3, a.srcRowBytes, a.dstRowBytes, a.layer2RowBytes, a.layer3RowBytes, a.clipRect); }}
#define TR_N(fn, k, d) {#fn, k, d, false, 0, [](const Args& a) { fn(&a.srcRect, &a.dstRect, a.src, a.dst, a.srcRowBytes, a.dstRowBytes, a.table); }}
#define TR_C(fn, k, d) {#fn, k, d, true, 0, [](const Args& a) { fn(&a.srcRect, &a.dstRect, a.src, a.dst, a.srcRowBytes, a.dstRowBytes, a.clipRect, a.table); }}
#define TL2_N(fn, k, d) {#fn, k, d, false, 0, [](const Args& a) { fn(&a.srcRect, &a.dstRect, &a.layer2Rect, a.src, a.dst, a.layer2, a.srcRowBytes, a.dstRowBytes, a.layer2RowBytes, a.table); }}
#define TL2_C(fn, k, d) {#fn, k, d, true, 0, [](const Args& a) { fn(&a.srcRect, &a.dstRect, &a.layer2Rect, a.src, a.dst, a.layer2, a.srcRowBytes, a.dstRowBytes, a.layer2RowBytes, a.clipRect, a.table); }}
// No rectangle is passed for the alpha map: it is addressed through srcRect, at one byte per
// pixel.
#define AL_N(fn, d) {#fn, Kind::Alpha, d, false, 0, [](const Args& a) { fn(&a.srcRect, &a.dstRect, a.src, a.dst, a.alpha, a.srcRowBytes, a.dstRowBytes, a.alphaRowBytes); }}
#define AL_C(fn, d) {#fn, Kind::Alpha, d, true, 0, [](const Args& a) { fn(&a.srcRect, &a.dstRect, a.src, a.dst, a.alpha, a.srcRowBytes, a.dstRowBytes, a.alphaRowBytes, a.clipRect); }}

// #fn turns each function name into the slot's name, which also becomes the test's name, so a
// function may be listed once only.
const Slot kSlots[] = {
    FILL_N(SetTile_8_Chars_NoClip2, 8, 4), FILL_N(SetTile_16_Chars_NoClip2, 16, 4), FILL_N(SetTile_32_Chars_NoClip2, 32, 4),
    FILL_N(SetTile_8_Doubles_NoClip2, 8, 8), FILL_N(SetTile_16_Doubles_NoClip2, 16, 8), FILL_N(SetTile_32_Doubles_NoClip2, 32, 8),
    FILL_C(SetTile_8_Chars_Clip, 8), FILL_C(SetTile_16_Chars_Clip, 16), FILL_C(SetTile_32_Chars_Clip, 32),
    FILL_C(SetTile_8_Doubles_Clip, 8), FILL_C(SetTile_16_Doubles_Clip, 16), FILL_C(SetTile_32_Doubles_Clip, 32),

    COPY_N(BlitTile_8_Chars_NoClip2, Kind::Copy, 8, 4), COPY_N(BlitTile_16_Chars_NoClip2, Kind::Copy, 16, 4), COPY_N(BlitTile_32_Chars_NoClip2, Kind::Copy, 32, 4),
    COPY_N(BlitTile_8_Doubles_NoClip2, Kind::Copy, 8, 8), COPY_N(BlitTile_16_Doubles_NoClip2, Kind::Copy, 16, 8), COPY_N(BlitTile_32_Doubles_NoClip2, Kind::Copy, 32, 8),
    COPY_C(BlitTile_8_Chars_Clip, Kind::Copy, 8), COPY_C(BlitTile_16_Chars_Clip, Kind::Copy, 16), COPY_C(BlitTile_32_Chars_Clip, Kind::Copy, 32),
    COPY_C(BlitTile_8_Doubles_Clip, Kind::Copy, 8), COPY_C(BlitTile_16_Doubles_Clip, Kind::Copy, 16), COPY_C(BlitTile_32_Doubles_Clip, Kind::Copy, 32),

    COPY_N(BlitTilePartial_8_Chars_NoClip2, Kind::Partial, 8, 0), COPY_N(BlitTilePartial_16_Chars_NoClip2, Kind::Partial, 16, 0), COPY_N(BlitTilePartial_32_Chars_NoClip2, Kind::Partial, 32, 0),
    COPY_C(BlitTilePartial_8_Chars_Clip, Kind::Partial, 8), COPY_C(BlitTilePartial_16_Chars_Clip, Kind::Partial, 16), COPY_C(BlitTilePartial_32_Chars_Clip, Kind::Partial, 32),

    L2_N(BlitTileMask_8_Chars_NoClip2, 8), L2_N(BlitTileMask_16_Chars_NoClip2, 16), L2_N(BlitTileMask_32_Chars_NoClip2, 32),
    L2_C(BlitTileMask_8_Chars_Clip, 8), L2_C(BlitTileMask_16_Chars_Clip, 16), L2_C(BlitTileMask_32_Chars_Clip, 32),
    L3_N(BlitTileTwiceMask_8_Chars_NoClip2, 8), L3_N(BlitTileTwiceMask_16_Chars_NoClip2, 16), L3_N(BlitTileTwiceMask_32_Chars_NoClip2, 32),
    L3_C(BlitTileTwiceMask_8_Chars_Clip, 8), L3_C(BlitTileTwiceMask_16_Chars_Clip, 16), L3_C(BlitTileTwiceMask_32_Chars_Clip, 32),

    TR_N(BlitTile_8_TransSolid_NoClip2, Kind::TransSolid, 8), TR_N(BlitTile_16_TransSolid_NoClip2, Kind::TransSolid, 16), TR_N(BlitTile_32_TransSolid_NoClip2, Kind::TransSolid, 32),
    TR_C(BlitTile_8_TransSolid_Clip, Kind::TransSolid, 8), TR_C(BlitTile_16_TransSolid_Clip, Kind::TransSolid, 16), TR_C(BlitTile_32_TransSolid_Clip, Kind::TransSolid, 32),
    TR_N(BlitTile_8_TransPartial_NoClip2, Kind::TransPartial, 8), TR_N(BlitTile_16_TransPartial_NoClip2, Kind::TransPartial, 16), TR_N(BlitTile_32_TransPartial_NoClip2, Kind::TransPartial, 32),
    TR_C(BlitTile_8_TransPartial_Clip, Kind::TransPartial, 8), TR_C(BlitTile_16_TransPartial_Clip, Kind::TransPartial, 16), TR_C(BlitTile_32_TransPartial_Clip, Kind::TransPartial, 32),

    TL2_N(BlitTileMask_8_TransSolid_NoClip2, Kind::MaskTransSolid, 8), TL2_N(BlitTileMask_16_TransSolid_NoClip2, Kind::MaskTransSolid, 16), TL2_N(BlitTileMask_32_TransSolid_NoClip2, Kind::MaskTransSolid, 32),
    TL2_C(BlitTileMask_8_TransSolid_Clip, Kind::MaskTransSolid, 8), TL2_C(BlitTileMask_16_TransSolid_Clip, Kind::MaskTransSolid, 16), TL2_C(BlitTileMask_32_TransSolid_Clip, Kind::MaskTransSolid, 32),
    TL2_N(BlitTileMask_8_TransPartial_NoClip2, Kind::MaskTransPartial, 8), TL2_N(BlitTileMask_16_TransPartial_NoClip2, Kind::MaskTransPartial, 16), TL2_N(BlitTileMask_32_TransPartial_NoClip2, Kind::MaskTransPartial, 32),
    TL2_C(BlitTileMask_8_TransPartial_Clip, Kind::MaskTransPartial, 8), TL2_C(BlitTileMask_16_TransPartial_Clip, Kind::MaskTransPartial, 16), TL2_C(BlitTileMask_32_TransPartial_Clip, Kind::MaskTransPartial, 32),

    AL_N(BlitTile_8_AlphaSolid_NoClip2, 8), AL_N(BlitTile_16_AlphaSolid_NoClip2, 16), AL_N(BlitTile_32_AlphaSolid_NoClip2, 32),
    AL_C(BlitTile_8_AlphaSolid_Clip, 8), AL_C(BlitTile_16_AlphaSolid_Clip, 16), AL_C(BlitTile_32_AlphaSolid_Clip, 32),

    // The entry points, run at every application depth.
    FILL_N(SetTile_Chars_NoClip2, 0, 4), FILL_N(SetTile_Doubles_NoClip2, 0, 8),
    COPY_N(BlitTile_Chars_NoClip2, Kind::Copy, 0, 4), COPY_N(BlitTile_Doubles_NoClip2, Kind::Copy, 0, 8),
    L2_N(BlitTileMask_Chars_NoClip2, 0), L3_N(BlitTileTwiceMask_Chars_NoClip2, 0),
    COPY_N(BlitTilePartial_Chars_NoClip2, Kind::Partial, 0, 0),
    TR_N(BlitTile_TransSolid_NoClip2, Kind::TransSolid, 0), TR_N(BlitTile_TransPartial_NoClip2, Kind::TransPartial, 0),
    TL2_N(BlitTileMask_TransSolid_NoClip2, Kind::MaskTransSolid, 0), TL2_N(BlitTileMask_TransPartial_NoClip2, Kind::MaskTransPartial, 0),
    AL_N(BlitTile_AlphaSolid_NoClip2, 0),
    COPY_C(BlitTile_Chars_Clip, Kind::Copy, 0), COPY_C(BlitTile_Doubles_Clip, Kind::Copy, 0),
    L2_C(BlitTileMask_Chars_Clip, 0), L3_C(BlitTileTwiceMask_Chars_Clip, 0),
    COPY_C(BlitTilePartial_Chars_Clip, Kind::Partial, 0),
    TR_C(BlitTile_TransSolid_Clip, Kind::TransSolid, 0), TR_C(BlitTile_TransPartial_Clip, Kind::TransPartial, 0),
    TL2_C(BlitTileMask_TransSolid_Clip, Kind::MaskTransSolid, 0), TL2_C(BlitTileMask_TransPartial_Clip, Kind::MaskTransPartial, 0),
    AL_C(BlitTile_AlphaSolid_Clip, 0),
};
// clang-format on

void PrintTo(const Slot& slot, std::ostream* os)
{
    *os << slot.name;
}

// ---- The reference: straight from the per-pixel rules, one pixel at a time ----------------

UInt32 Key(int depth)
{
    // The key is compared with the whole stored pixel. At 16 bits 0xFFFF is therefore not the key,
    // and at 32 bits neither is 0xFFFFFFFF.
    return depth == 8 ? 0 : depth == 16 ? 0x7FFF : 0x00FFFFFF;
}

// Reads one pixel, zero-extended to 32 bits. The memcpy keeps the read valid whatever the
// alignment of the address. The base is that of row 0, behind any guard rows.
UInt32 Get(const UInt8* base, int rowBytes, int bpp, int x, int y)
{
    UInt32 v = 0;
    const UInt8* p = base + y * rowBytes + x * bpp;
    if (bpp == 1) v = *p;
    if (bpp == 2) {
        UInt16 w;
        std::memcpy(&w, p, 2);
        v = w;
    }
    if (bpp == 4) std::memcpy(&v, p, 4);
    return v;
}

// Writes the low bpp bytes of v and drops the rest, so the rules in RefPixel may return a wider
// value such as the fill colour.
void Put(UInt8* base, int rowBytes, int bpp, int x, int y, UInt32 v)
{
    UInt8* p = base + y * rowBytes + x * bpp;
    if (bpp == 1) *p = UInt8(v);
    if (bpp == 2) {
        const UInt16 w = UInt16(v);
        std::memcpy(p, &w, 2);
    }
    if (bpp == 4) std::memcpy(p, &v, 4);
}

// Channel 0 is the lowest five bits and channel 2 is bits 10 to 14; bit 15 belongs to none of
// them.
UInt32 Chan(UInt32 p, int c)
{
    return (p >> (5 * c)) & 31;
}

// Scales each channel of d by k/32, rounding down. With bit 15 clear, k = 32 gives d back and k =
// 0 gives black.
UInt32 RefShade(UInt32 d, UInt32 k)
{
    // Bit 15 carries no colour, and the packed multiplication that defines
    // shading lets a set one run into the red field: such pixels follow the
    // definition step by step (spread, scale, mask, fold back).
    if (d & 0x8000) {
        // Green moves up to bits 21 to 25, so that each field has room for its product with k. Bit
        // 15 stays directly above red and is scaled with it: d = 0x8000 and k = 16 give 0x8000 *
        // 16 >> 5 = 0x4000, a red of 16, where the channel loop below would give 0.
        const UInt32 spread = (d & 0xFC1F) | ((d & 0x03E0) << 16);
        const UInt32 t = ((spread * k) >> 5) & 0x03E07C1F;
        return (t & 0xFC1F) | ((t >> 16) & 0x03E0);
    }
    UInt32 out = 0;
    // With bit 15 clear the fields cannot disturb each other, so working channel by channel equals
    // the packed form. For 0x7FFF and k = 16 each channel is 31 * 16 / 32 = 15, which makes
    // 0x3DEF.
    for (int c = 0; c < 3; c++)
        out |= (Chan(d, c) * k / 32) << (5 * c);
    return out;
}

// Moves each channel of d towards s by a/32 of their distance. Weight 0 keeps d's channels and 32
// yields those of s; for weights within 0 to 32 the result stays within 0 to 31, so no channel
// spills into the next.
UInt32 RefBlend(UInt32 s, UInt32 d, UInt32 a)
{
    UInt32 out = 0;
    for (int c = 0; c < 3; c++) {
        const int diff = int(a) * (int(Chan(s, c)) - int(Chan(d, c)));
        // Rounds towards minus infinity, while C++ division rounds towards zero. With a = 1, s = 0
        // and d = 31, diff is -31 and the step is -(62 / 32) = -1, giving 30; plain division would
        // leave 31.
        const int step = diff >= 0 ? diff / 32 : -((-diff + 31) / 32);
        out |= UInt32(int(Chan(d, c)) + step) << (5 * c);
    }
    // Bit 15 of both inputs is lost here, so even weight 0 would change a destination that has it
    // set. This is why RunCase asks for colour-clear blocks for Alpha.
    return out;
}

// The pixel drawn over d, or d itself where the destination is left unchanged.
UInt32 RefPixel(Kind kind, int depth, const Args& args, UInt32 s, UInt32 d, UInt32 m2, UInt32 m3, UInt32 a)
{
    const UInt32 key = Key(depth);
    // The 16-bit table covers the pixels with bit 15 clear: a pixel with it set
    // takes the entry of its low 15 bits.
    UInt16 t = 0;
    // The table is addressed in bytes, two per entry: source 0x8005 reads the entry at byte 10,
    // the same as source 0x0005.
    if (depth == 16 && args.table) std::memcpy(&t, args.table + 2 * (s & 0x7FFF), 2);
    switch (kind) {
    case Kind::Fill:
        return UInt32(args.color);
    case Kind::Copy:
        return s;
    case Kind::Partial:
        return s == key ? d : s;
    // Layer 2 is written as it is, key or not, so this kind replaces every pixel it covers.
    case Kind::Mask:
        return s != key ? s : m2;
    // The first of source and layer 2 that is not the key wins; otherwise layer 3 is written, even
    // where it holds the key itself.
    case Kind::TwiceMask:
        return s != key ? s : m2 != key ? m2 : m3;
    case Kind::TransSolid:
    case Kind::TransPartial:
        // This is the one difference between the two kinds: Solid sends a key-coloured source
        // through the table like any other pixel.
        if (kind == Kind::TransPartial && s == key) return d;
        // The 8-bit table has one row of 256 bytes per source index, and the destination index
        // picks the column.
        if (depth == 8) return args.table[s * 256 + d];
        // An entry with bit 15 clear means an opaque copy of the source, even onto a key
        // destination. With it set, the low bits are the shade factor, and a key destination stays
        // as it is.
        if (depth == 16) return !(t & 0x8000) ? s : d == key ? d : RefShade(d, t & 0x7FFF);
        // At 32 bits the translucent kinds draw nothing, so these cases check that the destination
        // is left untouched.
        return d;
    case Kind::MaskTransSolid:
    case Kind::MaskTransPartial:
        // The 8-bit rule looks at layer 2 only. A source of 0 still goes through the table, so
        // Solid and Partial give the same result at this depth.
        if (depth == 8) return m2 != 0 ? args.table[s * 256 + d] : d;
        if (depth == 16) {
            // The key in layer 2 protects the destination. The source key does so for Partial
            // only.
            if (m2 == key || (kind == Kind::MaskTransPartial && s == key)) return d;
            // Unlike the kinds without a mask, this shades a key-coloured destination too; 0x7FFF
            // shaded by 16 becomes 0x3DEF.
            return !(t & 0x8000) ? s : RefShade(d, t & 0x7FFF);
        }
        return d;
    case Kind::Alpha:
        // Over a key destination nothing short of full weight draws: 31 leaves it alone, 32 writes
        // the source. Depths other than 16 draw nothing.
        if (depth != 16 || (d == key && a <= 31)) return d;
        return RefBlend(s, d, a);
    }
    return d;
}

// RunCase draws these once, stores them in the globals the kernels go by, and passes the same
// values to RefDraw.
struct Interlace
{
    UInt8 interlace, skipping, parity;
};

// Draws the tile into dst in place, reading each destination pixel just before replacing it. dst
// is separate from args.dst, so the kernel and the reference start from equal copies.
void RefDraw(const Slot& slot, int depth, const Args& args, UInt8* dst, Interlace il)
{
    const int bpp = depth / 8;
    const Rect& r = args.dstRect;
    int top = r.top, left = r.left, bottom = r.bottom, right = r.right;
    if (slot.clip) {
        top = std::max(top, int(args.clipRect.top));
        left = std::max(left, int(args.clipRect.left));
        bottom = std::min(bottom, int(args.clipRect.bottom));
        right = std::min(right, int(args.clipRect.right));
    }
    // Evaluated left to right, this rounds the row down to whole moves. A 16-bit tile 6 wide with
    // 8-byte moves has 12 bytes, so one move, 8 bytes, 4 pixels.
    if (slot.word) right = left + (right - left) * bpp / slot.word * slot.word / bpp;
    // Both flags must be set for rows to be skipped; either one alone draws every row.
    const bool interlaced = il.interlace && il.skipping;
    for (int y = top; y < bottom; y++) {
        if (interlaced) {
            // The first drawn row is the first at or below the clipped top whose low bit equals
            // the parity, and then every second one. With top 5 and parity 0 that is rows 6, 8,
            // 10.
            const int first = (top & 1) == il.parity ? top : top + 1;
            if (y < first || (y - first) % 2) continue;
        }
        for (int x = left; x < right; x++) {
            // Offsets count from the tile's own corner, not the clipped one. If the clip cuts 3
            // columns off the left, the first pixel drawn comes from source column srcRect.left +
            // 3.
            const int ox = x - r.left, oy = y - r.top;
            const UInt32 d = Get(dst, args.dstRowBytes, bpp, x, y);
            UInt32 s = 0, m2 = 0, m3 = 0, a = 0;
            if (args.src)
                s = Get(args.src, args.srcRowBytes, bpp, args.srcRect.left + ox, args.srcRect.top + oy);
            if (args.layer2)
                m2 = Get(args.layer2, args.layer2RowBytes, bpp, args.layer2Rect.left + ox,
                         args.layer2Rect.top + oy);
            if (args.layer3)
                m3 = Get(args.layer3, args.layer3RowBytes, bpp, args.layer3Rect.left + ox,
                         args.layer3Rect.top + oy);
            if (args.alpha)
                a = args.alpha[(args.srcRect.top + oy) * args.alphaRowBytes + args.srcRect.left + ox];
            Put(dst, args.dstRowBytes, bpp, x, y, RefPixel(slot.kind, depth, args, s, d, m2, m3, a));
        }
    }
}

// ---- Random fixtures ----------------------------------------------------------------------

constexpr int kGuardRows = 2;

// A pixel block with guard rows above and below, allocated to its exact size so that
// reading past it is caught by the address sanitizer.
struct Block
{
    std::vector<UInt8> bytes;
    int rowBytes = 0, width = 0, height = 0;
    // Points at row 0, past the upper guard rows. Resizing bytes would invalidate it, so it is
    // taken after the block is complete.
    UInt8* Base() { return bytes.data() + kGuardRows * rowBytes; }
};

// Everything random in a case comes from one generator seeded by the caller. Adding, removing or
// reordering draws changes what every later draw of that seed yields.
class Fixture
{
  public:
    Fixture(unsigned seed, int depth) : rng(seed), depth(depth), bpp(depth / 8) {}

    // Both ends are included, and lo must not exceed hi.
    int Rand(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

    // A quarter of the draws give the key and an eighth a near miss, since evenly spread 16-bit or
    // 32-bit values would hardly ever hit the key tests.
    UInt32 RandomPixel(bool colourClear)
    {
        const UInt32 key = Key(depth);
        switch (Rand(0, 7)) {
        case 0:
        case 1:
            return key;
        case 2: // not the key, though close to it
            if (depth == 16 && !colourClear) return 0xFFFF;
            if (depth == 32) return 0xFFFFFFFF;
            // With bit 15 kept clear the 16-bit near miss is 0x7FFE; at 8 bits it is 1.
            return key ^ 1;
        default:
            if (depth == 8) return UInt32(Rand(0, 255));
            if (depth == 16) return UInt32(Rand(0, colourClear ? 0x7FFF : 0xFFFF));
            return UInt32(rng());
        }
    }

    // A block of at least the given size in pixels, random pixels in it and in its
    // guard rows. Pixels that go through the blending arithmetic keep bit 15 clear;
    // elsewhere 16-bit pixels have it set as often as not.
    Block MakeBlock(int minWidth, int minHeight, bool colourClear)
    {
        Block b;
        // Rows are padded to a multiple of 8 bytes, sometimes with 8 more, so strides differ
        // between blocks. Five 16-bit pixels take 10 bytes, giving 16 or 24, and width then counts
        // all 8 or 12 pixels of the row as usable.
        b.rowBytes = (minWidth * bpp + 7) / 8 * 8 + 8 * Rand(0, 1);
        b.width = b.rowBytes / bpp;
        b.height = minHeight + Rand(0, 2);
        b.bytes.resize(size_t(b.rowBytes) * (b.height + 2 * kGuardRows));
        for (size_t i = 0; i < b.bytes.size(); i += bpp) {
            const UInt32 v = RandomPixel(colourClear);
            // Copies the first bpp bytes of v, which are its low ones on a little-endian
            // processor.
            std::memcpy(&b.bytes[i], &v, bpp);
        }
        return b;
    }

    // A rectangle of width w and height h placed at random inside the block, with a
    // bottom that nothing may read.
    Rect PlaceIn(const Block& b, int w, int h)
    {
        // w and h must fit in the block, or the ranges passed to Rand are reversed.
        Rect r;
        r.left = SInt16(Rand(0, b.width - w));
        r.top = SInt16(Rand(0, b.height - h));
        r.right = SInt16(r.left + w);
        // The height has to come from dstRect. A kernel that took it from this rectangle would
        // draw the wrong number of rows and fail the comparison.
        r.bottom = SInt16(Rand(-5, 200));
        return r;
    }

    std::mt19937 rng;
    int depth, bpp;
};

// One random case of a slot at one kernel depth; the application depth is set by the caller.
void RunCase(const Slot& slot, int depth, unsigned seed, const std::vector<UInt8>& table)
{
    Fixture f(seed, depth);
    const int bpp = f.bpp;
    const bool usesTable = slot.kind == Kind::TransSolid || slot.kind == Kind::TransPartial ||
                           slot.kind == Kind::MaskTransSolid || slot.kind == Kind::MaskTransPartial;

    // The destination block, the tile rectangle inside it (sometimes empty, sometimes
    // flush with an edge) and a clip rectangle inside it.
    const bool arithmetic = slot.kind == Kind::Alpha;
    Block dst = f.MakeBlock(f.Rand(1, 40), f.Rand(1, 20), arithmetic);
    // The braces clear every pointer and rectangle, which RefDraw relies on to tell the unused
    // layers.
    Args args{};
    Rect& r = args.dstRect;
    // One case in nine has zero width, and independently one in nine zero height. Such tiles must
    // leave the block unchanged.
    const int w = f.Rand(0, 8) == 0 ? 0 : f.Rand(1, dst.width);
    const int h = f.Rand(0, 8) == 0 ? 0 : f.Rand(1, dst.height);
    r.left = SInt16(f.Rand(0, dst.width - w));
    r.top = SInt16(f.Rand(0, dst.height - h));
    r.right = SInt16(r.left + w);
    r.bottom = SInt16(r.top + h);
    if (f.Rand(0, 3) == 0) { // whole block, or an edge-touching clip
        args.clipRect = Rect{0, 0, SInt16(dst.height), SInt16(dst.width)};
    } else {
        // The clip lies inside the block but is chosen without regard to the tile, so it may be
        // empty or miss the tile altogether.
        const int t = f.Rand(0, dst.height), l = f.Rand(0, dst.width);
        args.clipRect =
            Rect{SInt16(t), SInt16(l), SInt16(f.Rand(t, dst.height)), SInt16(f.Rand(l, dst.width))};
    }
    args.dst = dst.Base();
    args.dstRowBytes = SInt16(dst.rowBytes);
    // The colour is kept within the pixel size, so no case depends on what a kernel does with
    // higher bits.
    args.color = depth == 8 ? f.Rand(0, 255) : depth == 16 ? f.Rand(0, 0xFFFF) : UInt32(f.rng());

    // The blocks the kernel reads, each sized for the whole tile.
    const int rw = std::max(w, 1), rh = std::max(h, 1);
    // Sized from rw and rh rather than w and h, so that an empty tile still gets blocks with at
    // least one pixel. Layers 2 and 3 may have bit 15 set because they never enter the blend.
    Block src = f.MakeBlock(rw, rh, arithmetic), layer2 = f.MakeBlock(rw, rh, false),
          layer3 = f.MakeBlock(rw, rh, false), alpha;
    // The alpha map shares srcRect: one weight byte for every source pixel.
    if (slot.kind == Kind::Alpha) {
        alpha.rowBytes = (src.width + 7) / 8 * 8;
        alpha.width = alpha.rowBytes;
        alpha.height = src.height;
        alpha.bytes.resize(size_t(alpha.rowBytes) * (alpha.height + 2 * kGuardRows));
        // Weights run from 0 to 32 inclusive. A quarter of them are drawn from 31 and 32 alone,
        // the two sides of the rule for key destinations.
        for (UInt8& a : alpha.bytes)
            a = UInt8(f.Rand(0, 3) == 0 ? f.Rand(31, 32) : f.Rand(0, 32));
    }
    const bool needsSrc = slot.kind != Kind::Fill;
    const bool needsL2 = slot.kind == Kind::Mask || slot.kind == Kind::TwiceMask ||
                         slot.kind == Kind::MaskTransSolid || slot.kind == Kind::MaskTransPartial;
    if (needsSrc) {
        args.src = src.Base();
        args.srcRowBytes = SInt16(src.rowBytes);
        args.srcRect = f.PlaceIn(src, w, h);
    }
    if (needsL2) {
        args.layer2 = layer2.Base();
        args.layer2RowBytes = SInt16(layer2.rowBytes);
        args.layer2Rect = f.PlaceIn(layer2, w, h);
    }
    if (slot.kind == Kind::TwiceMask) {
        args.layer3 = layer3.Base();
        args.layer3RowBytes = SInt16(layer3.rowBytes);
        args.layer3Rect = f.PlaceIn(layer3, w, h);
    }
    if (slot.kind == Kind::Alpha) {
        args.alpha = alpha.Base();
        args.alphaRowBytes = SInt16(alpha.rowBytes);
    }
    if (usesTable) args.table = table.data();

    const Interlace il{UInt8(f.Rand(0, 1)), UInt8(f.Rand(0, 1)), UInt8(f.Rand(0, 1))};
    // These globals must be set before the call, as the kernel receives no interlace argument.
    APPL.interlace = il.interlace;
    lineSKIPPING = il.skipping;
    lineINTERLACE = il.parity;

    // Copied before the kernel runs and with the guard rows included, so a write outside the tile,
    // even above or below the block, shows up as a difference.
    std::vector<UInt8> expected = dst.bytes;
    RefDraw(slot, depth, args, expected.data() + kGuardRows * dst.rowBytes, il);
    const std::vector<UInt8> srcBefore = src.bytes, l2Before = layer2.bytes, l3Before = layer3.bytes;

    slot.call(args);

    SCOPED_TRACE(testing::Message() << slot.name << " at depth " << depth << ", seed " << seed << ": dst "
                                    << r.top << "," << r.left << "," << r.bottom << "," << r.right << " clip "
                                    << args.clipRect.top << "," << args.clipRect.left << ","
                                    << args.clipRect.bottom << "," << args.clipRect.right << " interlace "
                                    << int(il.interlace) << int(il.skipping) << int(il.parity));
    for (size_t i = 0; i < expected.size(); i++)
        if (expected[i] != dst.bytes[i]) {
            // Rows are counted from the block's row 0: -1 and -2 are the guard rows above, and
            // numbers from the height on are those below.
            const int row = int(i) / dst.rowBytes - kGuardRows, col = int(i) % dst.rowBytes / bpp;
            FAIL() << "first difference at row " << row << ", pixel " << col;
        }
    // Comparing whole blocks, guard rows included, shows that the kernel writes nowhere but in the
    // destination.
    EXPECT_TRUE(srcBefore == src.bytes && l2Before == layer2.bytes && l3Before == layer3.bytes)
        << "a source block changed";
}

// Random tables: at 8 bits any bytes; at 16 bits entries that copy and entries that
// shade by 0..32, one of them the key colour's entry. The 16-bit table has 32768
// more entries than the kernels may read, each the opposite kind of its twin
// below: a source pixel with bit 15 set read unmasked would draw differently.
std::vector<UInt8> MakeTable(int depth, unsigned seed)
{
    std::mt19937 rng(seed);
    // At 8 bits there are 256 x 256 one-byte entries; otherwise 65536 entries of two bytes, of
    // which the lower half is the real table.
    std::vector<UInt8> table(depth == 8 ? 65536 : 131072);
    if (depth == 8) {
        for (UInt8& b : table)
            b = UInt8(rng());
    } else {
        for (size_t i = 0; i < 32768; i++) {
            const bool shades = rng() & 1;
            // A shade entry has bit 15 set and a factor of 0 to 32 below it; a copy entry is any
            // value with bit 15 clear.
            const UInt16 shade = UInt16(0x8000 | (rng() % 33)), copy = UInt16(rng() & 0x7FFF);
            const UInt16 e = shades ? shade : copy, twin = shades ? copy : shade;
            std::memcpy(&table[2 * i], &e, 2);
            std::memcpy(&table[2 * (i + 32768)], &twin, 2);
        }
    }
    return table;
}

class TileKernels : public testing::TestWithParam<Slot>
{
  protected:
    void TearDown() override
    {
        // The interlace flags and the depth are globals that outlive a test, so they are cleared
        // here, even after a failure, to keep them from reaching the next one.
        APPL.interlace = 0;
        APPL.depth = 0;
        lineSKIPPING = 0;
        lineINTERLACE = 0;
    }
};

TEST_P(TileKernels, AgreeWithTheReference)
{
    const Slot& slot = GetParam();
    struct Run
    {
        int applDepth, kernelDepth;
    };
    std::vector<Run> runs;
    // A kernel for a fixed depth always runs with application depth 16, so its result must follow
    // its own depth and not the global one.
    if (slot.depth)
        runs = {{16, slot.depth}};
    else // an entry point: 16 and 8 pick their own kernels, any other depth the 32-bit one
        runs = {{16, 16}, {8, 8}, {32, 32}, {24, 32}, {0, 32}};
    // Every kernel level the processor has draws what the reference draws.
    const int inUse = TileKernelLevelInUse();
    for (int level = kTileBaseline; level <= kTileAVX512; level++) {
        // A level the processor lacks is refused and skipped, so how many levels are tested
        // depends on the machine.
        if (!UseTileKernelLevel(level)) continue;
        SCOPED_TRACE("kernel level " + std::to_string(level));
        for (const Run& run : runs) {
            // The fixed seed gives each level the same table, and the seeds below give it the same
            // cases.
            const std::vector<UInt8> table = MakeTable(run.kernelDepth, 99);
            APPL.depth = UInt8(run.applDepth);
            for (unsigned seed = 1; seed <= 150; seed++) {
                RunCase(slot, run.kernelDepth, seed, table);
                // FAIL in RunCase returns from that function only, so the loops must check for
                // themselves. This ends the seed loop; the check after the runs ends the level
                // loop.
                if (HasFailure()) break;
            }
        }
        if (HasFailure()) break;
    }
    // The level is global as well. Without this, later tests would run on the last level tried,
    // and the test below would no longer see the chosen one.
    UseTileKernelLevel(inUse);
}

// The processor's best level is the one in use, and a level it lacks is refused.
TEST(TileKernelLevels, TheBestLevelIsChosenAndMissingOnesRefused)
{
    EXPECT_TRUE(TileKernelLevelSupported(kTileBaseline));
    EXPECT_FALSE(TileKernelLevelSupported(kTileAVX512 + 1));
    const int inUse = TileKernelLevelInUse();
    // Levels are consecutive integers, so the next one up being unsupported shows that the startup
    // choice did not stop short.
    EXPECT_FALSE(TileKernelLevelSupported(inUse + 1));
    EXPECT_FALSE(UseTileKernelLevel(kTileAVX512 + 1));
    // A refused request must leave the current level in place.
    EXPECT_EQ(TileKernelLevelInUse(), inUse);
}

// The slot name becomes the last part of the test name, so one kernel can be picked with a test
// filter. It must be unique and made of letters, digits and underscores, which function names are.
INSTANTIATE_TEST_SUITE_P(Slots, TileKernels, testing::ValuesIn(kSlots),
                         [](const testing::TestParamInfo<Slot>& info) {
                             return std::string(info.param.name);
                         });

// ---- Worked cases: the rules the reference encodes, on small fixed blocks ---------------

// A 16-bit block of 8 x 12 pixels, every pixel `fill`.
struct Block16
{
    static constexpr int kWidth = 8, kHeight = 12;
    UInt16 pixels[kHeight][kWidth];
    explicit Block16(UInt16 fill) { std::fill(&pixels[0][0], &pixels[0][0] + kWidth * kHeight, fill); }
    UInt8* Base() { return reinterpret_cast<UInt8*>(pixels); }
    // 16 bytes per row, without padding: exactly two 8-byte moves.
    static constexpr short kRowBytes = kWidth * 2;
};

class TileCases : public testing::Test
{
  protected:
    void TearDown() override
    {
        APPL.interlace = 0;
        APPL.depth = 0;
        lineSKIPPING = 0;
        lineINTERLACE = 0;
    }
};

TEST_F(TileCases, WordMovesRoundTheRowDown)
{
    struct Case
    {
        int width, drawn;
    };
    // 8-bit Chars: whole 4-pixel words only.
    for (const Case c : {Case{1, 0}, Case{3, 0}, Case{4, 4}, Case{7, 4}}) {
        UInt8 src[8] = {1, 2, 3, 4, 5, 6, 7, 8}, dst[8] = {};
        const Rect r{0, 0, 1, SInt16(c.width)};
        BlitTile_8_Chars_NoClip2(&r, &r, src, dst, 8, 8);
        for (int x = 0; x < 8; x++)
            EXPECT_EQ(dst[x], x < c.drawn ? src[x] : 0) << "width " << c.width << ", pixel " << x;
    }
    // 16-bit: Chars leave the last column of an odd width, Doubles draw 4 of 6.
    Block16 src(0x1234), dst(0);
    // Rectangles are top, left, bottom, right, so these are row 0 with 5 pixels and row 1 with 6.
    // Five pixels are 10 bytes, or two 4-byte moves; six are 12 bytes, or one 8-byte move. Both
    // draw 4 pixels.
    const Rect five{0, 0, 1, 5}, six{1, 0, 2, 6};
    BlitTile_16_Chars_NoClip2(&five, &five, src.Base(), dst.Base(), Block16::kRowBytes, Block16::kRowBytes);
    BlitTile_16_Doubles_NoClip2(&six, &six, src.Base(), dst.Base(), Block16::kRowBytes, Block16::kRowBytes);
    EXPECT_EQ(dst.pixels[0][3], 0x1234);
    EXPECT_EQ(dst.pixels[0][4], 0);
    EXPECT_EQ(dst.pixels[1][3], 0x1234);
    EXPECT_EQ(dst.pixels[1][4], 0);
    // The clipped copy draws a tile 1 pixel wide.
    const Rect one{2, 3, 3, 4};
    BlitTile_16_Doubles_Clip(&one, &one, src.Base(), dst.Base(), Block16::kRowBytes, Block16::kRowBytes,
                             Rect{0, 0, 12, 8});
    EXPECT_EQ(dst.pixels[2][3], 0x1234);
}

TEST_F(TileCases, InterlacedRows)
{
    struct Case
    {
        UInt8 interlace, skipping;
        int top;
        const char* rows; // 'x' for a drawn row, from row 0
    };
    const Case cases[] = {
        {1, 1, 5, ".....-x-x-x-"},
        {1, 1, 4, "....x-x-x-x-"},
        {1, 0, 5, ".....xxxxxxx"},
        {0, 1, 5, ".....xxxxxxx"},
    };
    // The entry point called below picks its kernel by this depth, so it must match the 16-bit
    // block. Parity 0 then selects the even rows.
    APPL.depth = 16;
    lineINTERLACE = 0;
    for (const Case& c : cases) {
        APPL.interlace = c.interlace;
        lineSKIPPING = c.skipping;
        Block16 dst(0);
        const Rect r{SInt16(c.top), 0, 12, 8};
        // The colour must not be 0, because a row counts as drawn when its first pixel is no
        // longer 0.
        SetTile_Doubles_NoClip2(&r, dst.Base(), Block16::kRowBytes, 0x0421);
        std::string rows;
        for (int y = 0; y < 12; y++)
            rows += dst.pixels[y][0] ? 'x' : y < c.top ? '.' : '-';
        EXPECT_EQ(rows, c.rows) << "interlace " << int(c.interlace) << ", skipping " << int(c.skipping);
    }
}

TEST_F(TileCases, KeyColourDestinationUnderShadingAndBlending)
{
    // One table entry: shade by 16.
    std::vector<UInt16> table(32768, 0);
    // Source 0x0100 selects this entry: bit 15 asks for shading and the low bits hold the factor
    // 16.
    table[0x0100] = 0x8000 | 16;
    Block16 src(0x0100), white(0x7FFF), layer2(0x0001);
    const Rect r{0, 0, 1, 2};
    BlitTile_16_TransSolid_NoClip2(&r, &r, src.Base(), white.Base(), Block16::kRowBytes, Block16::kRowBytes,
                                   reinterpret_cast<const UInt8*>(table.data()));
    EXPECT_EQ(white.pixels[0][0], 0x7FFF) << "white stays white";
    // This works on the same block, still all white because the first call left it alone. Layer 2
    // holds 0x0001, which is not the key, so it lets the shading through.
    BlitTileMask_16_TransSolid_NoClip2(&r, &r, &r, src.Base(), white.Base(), layer2.Base(),
                                       Block16::kRowBytes, Block16::kRowBytes, Block16::kRowBytes,
                                       reinterpret_cast<const UInt8*>(table.data()));
    EXPECT_EQ(white.pixels[0][0], 0x3DEF) << "over layer 2 even white is shaded";

    // Alpha: 31 over the key leaves it, 32 writes the source, 0 writes another pixel back.
    UInt8 alpha[8] = {31, 32, 0, 0, 0, 0, 0, 0};
    Block16 dst(0x7FFF), s(0x1234);
    // Bit 15 is clear here, so blending with weight 0 gives back exactly the same value.
    dst.pixels[0][2] = 0x4321;
    const Rect three{0, 0, 1, 3};
    BlitTile_16_AlphaSolid_NoClip2(&three, &three, s.Base(), dst.Base(), alpha, Block16::kRowBytes,
                                   Block16::kRowBytes, 8);
    EXPECT_EQ(dst.pixels[0][0], 0x7FFF);
    EXPECT_EQ(dst.pixels[0][1], 0x1234);
    EXPECT_EQ(dst.pixels[0][2], 0x4321);
}

TEST_F(TileCases, KeyTestsCompareTheWholeWord)
{
    // The first source pixel differs from the key in its top byte alone and must be drawn; the
    // second is the key and must leave the 2 in place.
    UInt32 src[2] = {0xFFFFFFFF, 0x00FFFFFF}, dst[2] = {1, 2};
    const Rect r{0, 0, 1, 2};
    BlitTilePartial_32_Chars_NoClip2(&r, &r, reinterpret_cast<UInt8*>(src), reinterpret_cast<UInt8*>(dst), 8,
                                     8);
    EXPECT_EQ(dst[0], 0xFFFFFFFFu);
    EXPECT_EQ(dst[1], 2u);

    // 8-bit layer-2 translucency with key skipping still draws source index 0.
    std::vector<UInt8> table(65536, 0);
    // Row 0 is the source and column 9 the destination. All other entries are 0, so 77 can come
    // from this lookup only, while a skipped pixel would stay 9.
    table[0 * 256 + 9] = 77;
    UInt8 s8[8] = {0}, d8[8] = {9}, m8[8] = {5};
    const Rect one{0, 0, 1, 1};
    BlitTileMask_8_TransPartial_Clip(&one, &one, &one, s8, d8, m8, 8, 8, 8, Rect{0, 0, 1, 8}, table.data());
    EXPECT_EQ(d8[0], 77);
}

} // namespace

// The kernels on small worked examples: modes, options, masks, scaling,
// effect tables and the shadow reading.
#include <gtest/gtest.h>

#include "SpriteHarness.h"

namespace {

// Also used below as an index into 32,768-entry tables, which holds only while the key has bit 15
// clear.
constexpr UInt16 K16 = kKeyColor16;

// Fills row by row from the left, with no padding between rows. The number of values isn't
// checked: missing ones leave the guard value in place, and surplus ones land in the guard border
// behind the rows, so pass exactly w x h.
template <typename T> TestMap<T> MapOf(int w, int h, std::initializer_list<T> values)
{
    TestMap<T> m(w, h);
    int i = 0;
    for (T v : values) {
        m.At(i % w, i / w) = v;
        ++i;
    }
    return m;
}

template <typename T> TestMap<T> Filled(int w, int h, T v)
{
    TestMap<T> m(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            m.At(x, y) = v;
    return m;
}

// Reads up to width, not row, so padding elements would stay out of the comparison.
template <typename T> std::vector<T> Pixels(const TestMap<T>& m)
{
    std::vector<T> out;
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x)
            out.push_back(m.At(x, y));
    return out;
}

// Both rectangles cover their whole map, so maps of different sizes ask for scaling. Mask, lookup,
// translucency and clip start out absent and the colour as -1, which means none. The call keeps
// pointers to src and dst, so both must outlive it.
template <typename T> SpriteCall<T> Call(const TestMap<T>& src, TestMap<T>& dst, SInt32 mode)
{
    SpriteCall<T> c;
    c.src = &src;
    c.dst = &dst;
    c.srcRect = src.Bounds();
    c.dstRect = dst.Bounds();
    c.mode = mode;
    return c;
}

// Draws through a kernel of the basic contract and answers the destination.
template <typename T> std::vector<T> Draw(const SpriteCall<T>& c, Walk walk, SpriteKernelT<T> kernel)
{
    // The answer is dropped on purpose: if clipping leaves nothing to draw, the kernel isn't
    // called and the destination comes back as it was.
    Dispatch(c, walk, kernel, c.lookup, c.color, c.trans);
    EXPECT_TRUE(c.dst->GuardsIntact());
    return Pixels(*c.dst);
}

// Effect kernels take no translucency table. They are walked as scaling even when named COPY,
// because those enlarge as well and need the scale table and the row steps that Dispatch fills in
// for that walk.
template <typename T> std::vector<T> DrawEffect(const SpriteCall<T>& c, EffectKernelT<T> kernel)
{
    Dispatch(c, Walk::kScale, kernel, c.lookup, c.color);
    EXPECT_TRUE(c.dst->GuardsIntact());
    return Pixels(*c.dst);
}

using V16 = std::vector<UInt16>;
using V8 = std::vector<UInt8>;

} // namespace

TEST(CopyKernels, ModesOnKeyPixels)
{
    const auto src = MapOf<UInt16>(3, 1, {K16, 1, 2});
    struct Row
    {
        SpriteKernel16 kernel;
        SInt32 mode, color;
        V16 expected;
    };
    // Worked on source {key, 1, 2} over {5, key, 6}: mode 2 keeps pixel 0 for its key source and
    // pixel 1 for its key destination, so just the 2 arrives. Without a lookup mode 3 draws
    // nothing. Without a mask an inverted mode draws nothing in a specialised kernel, while the
    // TEST16 kernel ignores the inversion. Mode 4 is outside the valid set (0 to 3 and 16 to 19)
    // and draws nothing.
    const Row rows[] = {
        {COPY16___lookup___color___trans___mask, kModeCopy, -1, {K16, 1, 2}},
        {COPY16___lookup___color___trans___mask, kModeSkipKey, -1, {5, 1, 2}},
        {COPY16___lookup___color___trans___mask, kModeSkipKeyBoth, -1, {5, K16, 2}},
        {COPY16___lookup___color___trans___mask, kModeSkipLookupKey, -1, {5, K16, 6}},
        {COPY16___lookup___color___trans___mask, kModeMaskInvert + kModeSkipKey, -1, {5, K16, 6}},
        // A colour fills the whole clipped rectangle in mode 0 and paints the shape in mode 1.
        {COPY16___lookup_X_color___trans___mask, kModeCopy, 9, {9, 9, 9}},
        {COPY16___lookup_X_color___trans___mask, kModeSkipKey, 9, {5, 9, 9}},
        {COPY16___lookup_X_color___trans___mask, kModeSkipLookupKey, 9, {5, K16, 6}},
        {TEST16___lookup___color___trans___mask, kModeMaskInvert + kModeCopy, -1, {K16, 1, 2}},
        {TEST16___lookup___color___trans___mask, kModeMaskInvert + kModeSkipKey, -1, {5, 1, 2}},
        {TEST16___lookup___color___trans___mask, kModeSkipLookupKey, -1, {5, K16, 6}},
        {TEST16___lookup___color___trans___mask, 4, -1, {5, K16, 6}},
    };
    for (const Row& r : rows) {
        // Kernels draw in place, so each row of the table needs a fresh destination.
        auto dst = MapOf<UInt16>(3, 1, {5, K16, 6});
        auto c = Call(src, dst, r.mode);
        c.color = r.color;
        EXPECT_EQ(Draw(c, Walk::kCopy, r.kernel), r.expected) << "mode " << r.mode;
    }
}

TEST(CopyKernels, LookupTestsBeforeOrAfter)
{
    // Mode 1 tests the source, mode 3 the looked-up value.
    std::vector<UInt16> lookup(32768, 0);
    // Key and non-key swap roles here to tell the modes apart. Source key becomes 7: mode 1 skips
    // it and leaves 5, mode 3 writes 7. Source 1 becomes the key: mode 1 writes the key, mode 3
    // leaves 6.
    lookup[K16] = 7;
    lookup[1] = K16;
    lookup[2] = 3;
    lookup[0x7FFE] = 8; // reached by 0xFFFE, whose bit 15 carries no colour
    const auto src = MapOf<UInt16>(4, 1, {K16, 1, 2, 0xFFFE});
    for (auto [mode, expected] :
         {std::pair{kModeSkipKey, V16{5, K16, 3, 8}}, {kModeSkipLookupKey, V16{7, 6, 3, 8}}}) {
        auto dst = MapOf<UInt16>(4, 1, {5, 6, 6, 6});
        auto c = Call(src, dst, mode);
        c.lookup = lookup.data();
        EXPECT_EQ(Draw(c, Walk::kCopy, COPY16_X_lookup___color___trans___mask), expected) << mode;
        // Resets the pixels the first kernel changed. The call stays valid because it points at
        // the map object, which is assigned to and not replaced.
        dst = MapOf<UInt16>(4, 1, {5, 6, 6, 6});
        EXPECT_EQ(Draw(c, Walk::kCopy, TEST16___lookup___color___trans___mask), expected) << mode;
    }
}

TEST(CopyKernels, EightBitTranslucencyAndLookupWithMask)
{
    std::vector<UInt8> lookup(256), same(65536), keep(65536);
    for (int v = 0; v < 256; ++v) {
        // The sum wraps from 246 upwards, but the source holds just 0, 1 and 2, which become 10,
        // 11 and 12.
        lookup[v] = UInt8(v + 10);
        for (int d = 0; d < 256; ++d) {
            // The index is value x 256 + destination, so the row is chosen by the pixel being
            // drawn and the column by the pixel already there.
            same[v * 256 + d] = UInt8(v); // row v holds v: a plain copy
            keep[v * 256 + d] = UInt8(d); // row v holds the column: nothing changes
        }
    }
    const auto src = MapOf<UInt8>(3, 1, {1, 2, 0});
    // An all-key mask lets each pixel through in the modes used here, so masked and unmasked
    // kernels differ below only in how they treat key destinations.
    const auto mask = Filled<UInt8>(3, 1, kKeyColor8);
    struct Row
    {
        SpriteKernel8 kernel;
        const UInt8* lookup;
        const UInt8* trans;
        SInt32 mode;
        V8 expected;
    };
    // In the last three rows the sources 1, 2, 0 look up to 11, 12, 10, none of them the key.
    // Destination pixel 0 holds the key, and it alone shows the difference: it stays 0 with
    // lookup, translucency and mask together, and becomes 11 in the other two.
    const Row rows[] = {
        {COPY8___lookup___color_X_trans___mask, nullptr, same.data(), kModeCopy, {1, 2, 0}},
        {COPY8___lookup___color_X_trans___mask, nullptr, keep.data(), kModeCopy, {0, 4, 9}},
        // Mode 3 with a mask: the lookup-and-translucency kernel spares key
        // destinations, the lookup kernel does not.
        {COPY8_X_lookup___color___trans_X_mask, lookup.data(), nullptr, kModeSkipLookupKey, {11, 12, 10}},
        {COPY8_X_lookup___color_X_trans_X_mask, lookup.data(), same.data(), kModeSkipLookupKey, {0, 12, 10}},
        {COPY8_X_lookup___color_X_trans___mask, lookup.data(), same.data(), kModeSkipLookupKey, {11, 12, 10}},
    };
    for (const Row& r : rows) {
        auto dst = MapOf<UInt8>(3, 1, {0, 4, 9});
        auto c = Call(src, dst, r.mode);
        c.lookup = r.lookup;
        c.trans = r.trans;
        c.mask = &mask;
        EXPECT_EQ(Draw(c, Walk::kCopy, r.kernel), r.expected);
    }
}

TEST(CopyKernels, MaskModes)
{
    const auto src = MapOf<UInt16>(4, 1, {1, K16, 3, 4});
    // A plain mode draws where the mask holds the key, here pixels 0 and 1; an inverted mode draws
    // at pixels 2 and 3. Masks are compared as whole values, so 0xFFFF does not count as the key.
    const auto mask = MapOf<UInt16>(4, 1, {K16, K16, 0, 0xFFFF});
    struct Row
    {
        SpriteKernel16 kernel;
        bool withMask;
        SInt32 mode;
        V16 expected;
    };
    // Inverted mode 3 leaves all four pixels at 9, since this kernel has no lookup to test. The
    // last two rows show the TEST16 kernel deciding by the mask argument: inversion has no effect
    // without one and works as usual with one.
    const Row rows[] = {
        {COPY16___lookup___color___trans_X_mask, true, kModeCopy, {1, K16, 9, 9}},
        {COPY16___lookup___color___trans_X_mask, true, kModeMaskInvert + kModeCopy, {9, 9, 3, 4}},
        {COPY16___lookup___color___trans_X_mask, true, kModeMaskInvert + kModeSkipKey, {9, 9, 3, 4}},
        {COPY16___lookup___color___trans_X_mask, true, kModeMaskInvert + kModeSkipLookupKey, {9, 9, 9, 9}},
        {COPY16___lookup___color___trans___mask, false, kModeMaskInvert + kModeCopy, {9, 9, 9, 9}},
        {COPY16___lookup___color___trans___mask, false, kModeMaskInvert + kModeSkipKey, {9, 9, 9, 9}},
        {TEST16___lookup___color___trans___mask, false, kModeMaskInvert + kModeCopy, {1, K16, 3, 4}},
        {TEST16___lookup___color___trans___mask, true, kModeMaskInvert + kModeSkipKey, {9, 9, 3, 4}},
    };
    for (const Row& r : rows) {
        auto dst = Filled<UInt16>(4, 1, 9);
        auto c = Call(src, dst, r.mode);
        if (r.withMask) c.mask = &mask;
        EXPECT_EQ(Draw(c, Walk::kCopy, r.kernel), r.expected) << r.mode;
    }
}

TEST(CopyKernels, ThirtyTwoBitKeyIsTheWholeValue)
{
    // Differing from the key in the top byte or in one low bit is enough to be drawn. Table
    // lookups are different: they drop the top byte.
    const auto src = MapOf<UInt32>(3, 1, {0xFFFFFFFF, kKeyColor32, 0x00FFFFFE});
    auto dst = Filled<UInt32>(3, 1, 1);
    EXPECT_EQ(Draw(Call(src, dst, kModeSkipKey), Walk::kCopy, COPY32___lookup___color___trans___mask),
              (std::vector<UInt32>{0xFFFFFFFF, 1, 0x00FFFFFE}));
}

// ---- scaling -------------------------------------------------------------------

namespace {

// A source whose pixel (x, y) is 100 + 10 y + x, drawn scaled at rotation 0;
// answers the source (column, row) each destination pixel shows.
std::vector<std::pair<int, int>> ScaledPositions(int sw, int sh, int dw, int dh,
                                                 std::optional<Rect> clip = {})
{
    TestMap<UInt16> src(sw, sh);
    // Row and column are packed into one value, so sources may be at most 40 wide or the columns
    // run into the next row. The base of 1000 keeps source values away from 0.
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x)
            src.At(x, y) = UInt16(1000 + 40 * y + x);
    // 0 marks pixels that were never drawn, such as those outside the clip; they are answered as
    // (-1, -1).
    auto dst = Filled<UInt16>(dw, dh, 0);
    auto c = Call(src, dst, kModeCopy);
    c.clip = clip;
    std::vector<std::pair<int, int>> out;
    // Undoes the packing: 1043 is column 3 of row 1.
    for (UInt16 v : Draw(c, Walk::kScale, SCALE16___lookup___color___trans___mask))
        out.push_back(v ? std::pair{(v - 1000) % 40, (v - 1000) / 40} : std::pair{-1, -1});
    return out;
}

// The list runs row by row, so dw must be the destination width the positions were made with.
std::vector<int> Columns(const std::vector<std::pair<int, int>>& p, int dw, int row)
{
    std::vector<int> out;
    for (int x = 0; x < dw; ++x)
        out.push_back(p[size_t(row) * dw + x].first);
    return out;
}

std::vector<int> Rows(const std::vector<std::pair<int, int>>& p, int dw, int dh, int column)
{
    std::vector<int> out;
    for (int y = 0; y < dh; ++y)
        out.push_back(p[size_t(y) * dw + column].second);
    return out;
}

using Ints = std::vector<int>;

} // namespace

TEST(ScaleKernels, WorkedPositions)
{
    // An accumulator starts at half the source extent, gains the source extent per destination
    // pixel and moves on one source pixel for each destination extent it holds. For 2 to 4 it
    // starts at 1, then reads 3 (stay), 5 (move on, 1 left) and 3 (stay), giving 0, 0, 1, 1.
    const auto doubled = ScaledPositions(2, 2, 4, 4);
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(Columns(doubled, 4, y), (Ints{0, 0, 1, 1}));
    EXPECT_EQ(Rows(doubled, 4, 4, 3), (Ints{0, 0, 1, 1}));

    // Shrinking does not give 0, 2, 4, 6. For 8 to 4 the accumulator starts at 4, so the first
    // step reaches 12 and passes three source pixels; later steps hold 8 and pass two, giving 0,
    // 3, 5, 7.
    const auto halved = ScaledPositions(8, 8, 4, 4);
    EXPECT_EQ(Columns(halved, 4, 2), (Ints{0, 3, 5, 7}));
    EXPECT_EQ(Rows(halved, 4, 4, 1), (Ints{0, 3, 5, 7}));

    // Half of a source extent of 1 truncates to 0, so the accumulator reaches 4 of 5 at the last
    // row and never leaves source row 0.
    EXPECT_EQ(Rows(ScaledPositions(3, 1, 3, 5), 3, 5, 2), (Ints{0, 0, 0, 0, 0}));
    // For 3 to 7 the accumulator runs 1, 4, 7 (move on, 0 left), 3, 6, 9 (move on, 2 left), 5, so
    // the middle pixel gets the longer run.
    EXPECT_EQ(Rows(ScaledPositions(2, 3, 2, 7), 2, 7, 0), (Ints{0, 0, 1, 1, 1, 2, 2}));
    EXPECT_EQ(Columns(ScaledPositions(3, 2, 7, 2), 7, 1), (Ints{0, 0, 1, 1, 1, 2, 2}));

    // Drawn 20 wide but clipped to the right half: source columns 5 to 9, twice each.
    const auto half = ScaledPositions(10, 1, 20, 1, MakeRect(10, 0, 10, 1));
    // The clipped-off 10 pixels count as 10 x 10 / 20 = 5 source columns, so drawing starts at
    // column 5 instead of restarting at 0.
    EXPECT_EQ(Columns(half, 20, 0),
              (Ints{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9}));
}

TEST(ScaleKernels, QuarterTurnEnlargesAcross)
{
    // 10 wide, 20 high, turned into 40 x 10: runs of 2 across; down, one
    // source column per row.
    TestMap<UInt16> src(10, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 10; ++x)
            src.At(x, y) = UInt16(100 * x + y);
    auto dst = Filled<UInt16>(40, 10, 0);
    auto c = Call(src, dst, kModeCopy);
    // After a quarter turn the source's 20 rows run across and its 10 columns run down, so the
    // scale is 2 across and 1 down.
    c.rotation = 1;
    Draw(c, Walk::kScale, SCALE16___lookup___color___trans___mask);
    // Rows are read from the bottom up: x = 0 and 1 show source row 19, x = 39 shows row 0.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(dst.At(x, y), 100 * y + (19 - x / 2)) << x << "," << y;
}

TEST(ScaleKernels, ModesMasksAndColour)
{
    const auto src = MapOf<UInt16>(2, 1, {K16, 4});
    // Without a mask rectangle the mask is read at destination positions, so it is as wide as the
    // destination, not the source.
    const auto mask = Filled<UInt16>(4, 1, K16);
    struct Row
    {
        SpriteKernel16 kernel;
        bool withMask;
        SInt32 mode, color;
        V16 expected;
    };
    // Each source pixel covers two destination pixels, so the key source spans pixels 0 and 1 and
    // the 4 spans pixels 2 and 3. Mode 2 therefore writes 4 to the right half only, and the colour
    // in mode 1 follows the same shape.
    const Row rows[] = {
        {SCALE16___lookup___color___trans___mask, false, kModeSkipLookupKey, -1, {K16, 8, 8, 8}},
        {SCALE16___lookup___color___trans___mask, false, kModeMaskInvert + kModeCopy, -1, {K16, 8, 8, 8}},
        {SCALE16___lookup___color___trans_X_mask, true, kModeCopy, -1, {K16, K16, 4, 4}},
        {SCALE16___lookup___color___trans_X_mask, true, kModeMaskInvert + kModeCopy, -1, {K16, 8, 8, 8}},
        {SCALE16___lookup___color___trans_X_mask, true, kModeSkipKeyBoth, -1, {K16, 8, 4, 4}},
        {SCALE16___lookup_X_color___trans___mask, false, kModeCopy, 3, {3, 3, 3, 3}},
        {SCALE16___lookup_X_color___trans___mask, false, kModeSkipKey, 3, {K16, 8, 3, 3}},
    };
    for (const Row& r : rows) {
        auto dst = MapOf<UInt16>(4, 1, {K16, 8, 8, 8});
        auto c = Call(src, dst, r.mode);
        c.color = r.color;
        if (r.withMask) c.mask = &mask;
        EXPECT_EQ(Draw(c, Walk::kScale, r.kernel), r.expected) << r.mode;
    }
}

TEST(ScaleKernels, WideRowsFitTheirTable)
{
    // Clipped widths around and above 1,023: each call's table holds exactly
    // the clipped width + 1 entries.
    for (int w = 1022; w <= 1100; ++w) {
        // In turn: same size, enlarged from 600, shrunk to 700, and enlarged by just 3 pixels.
        for (auto [sw, dw] : {std::pair{w, w}, {600, w}, {w, 700}, {w, w + 3}}) {
            TestMap<UInt16> src(sw, 2);
            // Offsetting the second row by 2000, more than the widest source, keeps the two rows
            // from sharing a value.
            for (int x = 0; x < sw; ++x)
                src.At(x, 0) = UInt16(x), src.At(x, 1) = UInt16(x + 2000);
            TestMap<UInt16> dst(dw, 3);
            auto c = Call(src, dst, kModeCopy);
            c.flipH = w & 1;
            // This clip reaches past the right edge and is cut to the destination, leaving dw - 5
            // columns and the lower two of three rows.
            if (w % 3 == 0) c.clip = MakeRect(5, 1, dw, 2);
            const TestMap<UInt16> before = dst;
            // Worked out before Draw, so that model and kernel start from the same destination.
            const auto expected = Reference(c, KernelRule{KernelRule::kSlotted, 0}, before);
            Draw(c, Walk::kScale, SCALE16___lookup___color___trans___mask);
            ASSERT_EQ(Pixels(dst), Pixels(expected)) << sw << " -> " << dw;
        }
    }
}

// ---- effect tables -------------------------------------------------------------

TEST(EffectKernels, IdentityTableIsThePlainCopy)
{
    std::vector<UInt16> identity(32768);
    for (int v = 0; v < 32768; ++v)
        identity[v] = UInt16(v);
    TestMap<UInt16> src(5, 4);
    // The largest product is 19 x 1601 = 30,419, so all 20 pixels are distinct and stay within the
    // table's range.
    for (int i = 0; i < 20; ++i)
        src.At(i % 5, i / 5) = UInt16(i * 1601 % 32768);
    for (int rotation = 0; rotation < 4; ++rotation) {
        // Odd rotations swap width and height. That keeps the drawing at one to one, where the
        // scaling walk must agree with the plain copy.
        TestMap<UInt16> viaTable(rotation & 1 ? 4 : 5, rotation & 1 ? 5 : 4), plain = viaTable;
        auto c = Call(src, viaTable, kModeCopy);
        c.rotation = SInt8(rotation);
        c.lookup = identity.data();
        c.flipV = 1;
        DrawEffect(c, COPY16___mask);
        auto p = Call(src, plain, kModeCopy);
        p.rotation = SInt8(rotation);
        p.flipV = 1;
        EXPECT_EQ(Pixels(viaTable), Draw(p, Walk::kCopy, COPY16___lookup___color___trans___mask));
    }
}

TEST(EffectKernels, CopyMemberEnlargesLikeTheScaleMember)
{
    std::vector<UInt16> table(32768);
    // The exclusive or changes each value, so a pixel written without the lookup would show up.
    for (int v = 0; v < 32768; ++v)
        table[v] = UInt16(v ^ 0x155);
    const auto src = MapOf<UInt16>(2, 2, {1, 2, 3, 4});
    auto dst = Filled<UInt16>(4, 4, 0);
    auto c = Call(src, dst, kModeCopy);
    c.lookup = table.data();
    // Compares function addresses: both names must refer to one and the same kernel.
    EXPECT_EQ(COPY16___mask, SCALE16___mask);
    const UInt16 a = 1 ^ 0x155, b = 2 ^ 0x155, e = 3 ^ 0x155, d = 4 ^ 0x155;
    EXPECT_EQ(DrawEffect(c, COPY16___mask), (V16{a, a, b, b, a, a, b, b, e, e, d, d, e, e, d, d}));
}

TEST(EffectKernels, TableDecidesTransparencyInModeThree)
{
    std::vector<UInt16> table(32768, 0);
    table[5] = K16; // colour 5 becomes transparent
    table[K16] = 0x1234;
    table[6] = 0x0666;
    const auto src = MapOf<UInt16>(3, 1, {5, K16, 6});
    const auto mask = Filled<UInt16>(3, 1, K16);
    struct Row
    {
        EffectKernel16 kernel;
        SInt32 mode;
        V16 expected;
    };
    // Mode 3 judges the looked-up value, so 5 is left out and the source key is drawn as 0x1234.
    // Mode 1 judges the source, so 5 writes the key and the source key is left out. The inverted
    // rows draw nothing: the first kernel has no mask, and the second is given one that is all
    // key.
    const Row rows[] = {
        {COPY16___mask, kModeSkipLookupKey, {9, 0x1234, 0x0666}},
        {COPY16___mask, kModeSkipKey, {K16, 9, 0x0666}},
        {COPY16___mask, kModeMaskInvert + kModeSkipKey, {9, 9, 9}},
        {COPY16_X_mask, kModeSkipLookupKey, {9, 0x1234, 0x0666}},
        {COPY16_X_mask, kModeMaskInvert + kModeSkipLookupKey, {9, 9, 9}},
    };
    for (const Row& r : rows) {
        auto dst = Filled<UInt16>(3, 1, 9);
        auto c = Call(src, dst, r.mode);
        c.lookup = table.data();
        if (r.kernel == COPY16_X_mask) c.mask = &mask;
        EXPECT_EQ(DrawEffect(c, r.kernel), r.expected) << r.mode;
    }
}

TEST(EffectKernels, EightBitModeTwo)
{
    std::vector<UInt8> table(256);
    for (int v = 0; v < 256; ++v)
        table[v] = UInt8(255 - v);
    const auto src = MapOf<UInt8>(4, 1, {0, 3, 0, 4});
    auto dst = MapOf<UInt8>(4, 1, {0, 0, 7, 7});
    auto c = Call(src, dst, kModeSkipKeyBoth);
    c.lookup = table.data();
    // Only pixel 3 has neither a key source nor a key destination, and it becomes 255 - 4 = 251.
    EXPECT_EQ(DrawEffect(c, SCALE8___mask), (V8{0, 0, 7, 251}));
}

TEST(EffectKernels, ShadowReading)
{
    const auto src = MapOf<UInt16>(4, 1, {0x0001, K16, 0x0421, 0x7C00});
    const auto mask = MapOf<UInt16>(4, 1, {K16, 0, K16, K16});
    // With bit 15 set, the low bits are a brightness in 32nds applied to the destination: 0x8010
    // means 16/32. With bit 15 clear the entry's own value is not used, so 0x0123 never appears in
    // the results.
    std::vector<UInt16> halve(32768, 0x8010), plain(32768, 0x0123);
    struct Row
    {
        const std::vector<UInt16>* table;
        bool withMask;
        SInt32 mode;
        V16 expected;
    };
    // 0x1084 has 4 in each channel and halves to 2 in each, 0x0842; 0x0001 truncates to 0. Mode 3
    // draws nothing in this kernel, and inversion is ignored without a mask. With the mask,
    // inversion leaves just pixel 1, whose source is the key, so mode 1 skips that too.
    const Row rows[] = {
        // Every destination pixel halved per channel; the key colour too.
        {&halve, false, kModeCopy, {0x3DEF, 0x0842, 0x3DEF, 0x0000}},
        {&halve, false, kModeSkipKey, {0x3DEF, 0x1084, 0x3DEF, 0x0000}},
        {&halve, false, kModeSkipKeyBoth, {K16, 0x1084, K16, 0x0000}},
        {&halve, false, kModeSkipLookupKey, {K16, 0x1084, K16, 0x0001}},
        {&halve, false, kModeMaskInvert + kModeSkipKey, {0x3DEF, 0x1084, 0x3DEF, 0x0000}},
        {&halve, true, kModeMaskInvert + kModeSkipKey, {K16, 0x1084, K16, 0x0001}},
        {&halve, true, kModeMaskInvert + kModeSkipLookupKey, {K16, 0x1084, K16, 0x0001}},
        // An entry with bit 15 clear writes the source pixel itself.
        {&plain, false, kModeCopy, {0x0001, K16, 0x0421, 0x7C00}},
        {&plain, true, kModeCopy, {0x0001, 0x1084, 0x0421, 0x7C00}},
    };
    for (const Row& r : rows) {
        auto dst = MapOf<UInt16>(4, 1, {K16, 0x1084, K16, 0x0001});
        auto c = Call(src, dst, r.mode);
        c.lookup = r.table->data();
        if (r.withMask) c.mask = &mask;
        EXPECT_EQ(DrawEffect(c, TEST16___lookup___color___mask), r.expected) << r.mode;
    }
}

TEST(EffectKernels, WithoutATableNothingIsDrawn)
{
    const auto src = MapOf<UInt16>(2, 1, {1, 2});
    // Call leaves the lookup null; both kernels must then return without touching the destination,
    // even in plain copy mode.
    for (EffectKernel16 kernel : {COPY16___mask, TEST16___lookup___color___mask}) {
        auto dst = Filled<UInt16>(2, 1, 9);
        EXPECT_EQ(DrawEffect(Call(src, dst, kModeCopy), kernel), (V16{9, 9}));
    }
}

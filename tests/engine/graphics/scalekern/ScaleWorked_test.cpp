// The scale table's promises: which source pixels a scaled draw shows (shrink,
// enlarge, equal widths, one column, a row step that moves nothing, turned sprites),
// the mask laid over the destination, the modes each kernel draws, colours that draw
// nothing in mode 3, the source read again for every pixel of a run, and worked
// pixel values of every slot group.
#include <gtest/gtest.h>

#include "ScaleModel.h"

using namespace scalemodel;

namespace {

// The addend is packed like a pixel with its channels spread apart: blue from bit 0, red from bit
// 10, green from bit 21, the same number in each. That number is 32 - k and is added after a
// channel has been multiplied by k / 32. With k = 16 a channel of 31 becomes 15 + 16 = 31, so
// white stays white, while black rises to 16.
constexpr UInt32 kAdd16 = 16u | (16u << 10) | (16u << 21); // lightening addend for k = 16
constexpr UInt32 kAdd8 = 8u | (8u << 10) | (8u << 21);     // ... for k = 24
// By the same rule each field would be 32, which five bits cannot hold, so each is 31. With k = 0
// nothing of the source is left and the result is white.
constexpr UInt32 kAdd31 = 0x03E07C1F;                      // ... for k = 0

// One scaled draw as the dispatcher sets it up, without clipping: a source of
// srcW x srcH pixels (each holding its own row * 64 + column unless filled otherwise)
// into a destination of dstW x dstH, upright or turned so that destination rows run
// down the source's columns, with its alpha map laid over the source.
struct Scene
{
    // The source sizes are those of the map as stored. A turned draw scales srcH onto dstW and
    // srcW onto dstH.
    SInt32 srcW, srcH, dstW, dstH;
    bool turned = false;
    // A mask row is three pixels longer than a destination row, so a kernel that steps the mask by
    // the destination's row length drifts and is noticed.
    std::vector<UInt16> src, dst, mask;
    // Full weight everywhere, so that an alpha kernel shows the source values unchanged unless a
    // test lowers it.
    std::vector<UInt8> alpha;
    // Borrowed, not owned. It must be set before a slot with the lookup option is drawn, because
    // Draw dereferences it for those slots.
    const std::vector<UInt16>* lookup = nullptr;
    // Kept after the draw so that tests can look at the entries the builder made.
    std::vector<SInt32> table;
    SInt32 maskRow;

    // The mask is sized from dw and not from maskRow: members are initialised in declaration
    // order, and maskRow comes after mask, so it has no value yet at that point.
    Scene(SInt32 sw, SInt32 sh, SInt32 dw, SInt32 dh, bool turn = false)
        : srcW(sw), srcH(sh), dstW(dw), dstH(dh), turned(turn), src(size_t(sw * sh)), dst(size_t(dw * dh), 0),
          mask(size_t((dw + 3) * dh), K), alpha(size_t(sw * sh), 32), maskRow(dw + 3)
    {
        // The value names its own position: row 3, column 5 holds 197, and Shown reads back 197 /
        // 64 = 3 and 197 % 64 = 5. This works for sources up to 64 columns wide; wider ones would
        // run into the next row's numbers.
        for (SInt32 r = 0; r < sh; r++)
            for (SInt32 c = 0; c < sw; c++)
                src[size_t(r * sw + c)] = UInt16(r * 64 + c);
    }

    // Runs one slot of the scale table over the scene.
    void Draw(unsigned slot, SInt32 mode = 0, SInt32 rowKind = -1)
    {
        // Options that the scene has no field for, such as colour, opacity and brightness, stay at
        // the defaults of the argument struct.
        SpriteRGB16Args a;
        a.mode = mode;
        // The source as the destination sees it: how many source pixels lie along a destination
        // row, and how many along a destination column. A turned 20 x 10 source is 10 across and
        // 20 down.
        const SInt32 across = turned ? srcH : srcW, down = turned ? srcW : srcH;
        // Turned: a destination row runs down a source column; the next row is the column to its left.
        const std::ptrdiff_t start = turned ? srcW - 1 : 0;
        // A turned draw has to begin in the last column because its row step is -1; from column 0
        // it would step in front of the buffer. For 32 x 32 onto 24 x 24, destination pixel (1, 1)
        // has passed two columns and two rows, which gives offset 31 + 2 * 32 - 2 = 93, source row
        // 2, column 29.
        a.src = src.data() + start;
        a.dst = dst.data();
        a.srcStep = turned ? srcW : 1;
        a.srcRowPixels = srcW;
        a.dstRowPixels = dstW;
        // The destination height goes in as an offset, rows times row length: 576 for 24 x 24.
        a.dstEnd = dstW * dstH;
        a.width = dstW;
        // A negative rowKind means the kind that fits the orientation: 3 steps back one pixel, 0
        // steps on one whole row. A negative kind therefore cannot itself be drawn through a
        // scene.
        a.rowStepKind = rowKind >= 0 ? rowKind : turned ? 3 : 0;
        // Edges are in the order top, left, bottom, right, and the source rectangle uses the
        // turned sizes, since the builder has to scale what lies along each destination axis.
        const Rect srcRect = {0, 0, SInt16(down), SInt16(across)},
                   dstRect = {0, 0, SInt16(dstH), SInt16(dstW)};
        // The vector is refilled on each draw, with room for one entry past the width. The filler
        // -99 can't be mistaken for a count or a run, which are at least 1.
        table.assign(size_t(dstW) + 1, -99);
        // The builder also supplies the accumulator's start. An alpha kernel gets plain counts,
        // because it has two maps to step through; the others get counts already multiplied by the
        // source step. Turned from 32 to 24, the counts 2, 1, 1 become 64, 32, 32.
        BuildScaleTable(&srcRect, &dstRect, nullptr, 0, (slot & kOptAlpha16) ? 1 : a.srcStep, table.data(),
                        &a.scaleStart);
        // Equal widths take the enlarge form, with runs of one.
        a.shrink = dstW < across;
        // Row r of the destination lies (scaleStart + r * scaleStep) / scaleSpan source rows down.
        // For 32 rows onto 24, row 1 has to show source row 2, which needs (scaleStart + 32) / 24
        // = 2, a start from 16 to 23.
        a.scaleStep = down;
        a.scaleSpan = dstH;
        if (slot & kOptMask16) a.mask = mask.data(), a.maskRowPixels = maskRow;
        // The alpha map has the source's size and layout, so it takes the same start offset and
        // the same steps; with others the weights would belong to different pixels than the
        // colours.
        if (slot & kOptAlpha16)
            a.alpha = alpha.data() + start, a.alphaStep = a.srcStep, a.alphaRowBytes = srcW;
        if (slot & kOptLookup16) a.lookup = const_cast<UInt16*>(lookup->data());
        // The kernel finds its step table through this global and not through its arguments, so it
        // must be set before the call. It is cleared afterwards so that it does not point into a
        // vector that a later draw refills or that dies with the scene.
        scaleTABLE = table.data();
        ScaleSpriteRGB16Jump[slot](a);
        scaleTABLE = nullptr;
    }

    UInt16 At(SInt32 r, SInt32 i) const { return dst[size_t(r * dstW + i)]; }
    // The source position (row and column of the source as stored) that a pixel shows.
    std::pair<int, int> Shown(SInt32 r, SInt32 i) const { return {At(r, i) / 64, At(r, i) % 64}; }
};

// Gives the source column behind each pixel of one destination row. This means something only for
// slots and settings that write source values unchanged, since a blended value no longer spells a
// position. Note that an undrawn pixel is 0 and reads as source position (0, 0).
std::vector<int> Columns(const Scene& s, SInt32 row)
{
    std::vector<int> cols;
    for (SInt32 i = 0; i < s.dstW; i++)
        cols.push_back(s.Shown(row, i).second);
    return cols;
}

// The same for one destination column, giving source rows. Turned draws swap the two meanings, so
// those tests read Shown directly.
std::vector<int> Rows(const Scene& s, SInt32 col)
{
    std::vector<int> rows;
    for (SInt32 r = 0; r < s.dstH; r++)
        rows.push_back(s.Shown(r, col).first);
    return rows;
}

// 32 -> 24 shows columns 4k, 4k + 2, 4k + 3; 24 -> 32 shows 3k, 3k + 1, 3k + 1, 3k + 2.
std::vector<int> ShrinkPattern()
{
    std::vector<int> v;
    // The counts 2, 1, 1 repeat, so the running sums are 0, 2, 3, then 4, 6, 7 and so on. Eight
    // groups make the 24 pixels and end with 28, 30, 31, the last source column.
    for (int k = 0; k < 8; k++)
        v.insert(v.end(), {4 * k, 4 * k + 2, 4 * k + 3});
    return v;
}

std::vector<int> EnlargePattern()
{
    std::vector<int> v;
    // The runs 1, 2, 1 repeat: the first column of each three once, the second twice, the third
    // once. Eight groups make 32 pixels and end with 21, 22, 22, 23.
    for (int k = 0; k < 8; k++)
        v.insert(v.end(), {3 * k, 3 * k + 1, 3 * k + 1, 3 * k + 2});
    return v;
}

// ---- Which source pixels a draw shows --------------------------------------------------

TEST(ScaleWalk, ThirtyTwoToTwentyFourDropsEveryFourthColumnAndRow)
{
    for (unsigned slot : {0u, 16u}) { // step entries and plain counts
        Scene s(32, 32, 24, 24);
        s.Draw(slot);
        // Upright, the source step is 1, so both kinds of table hold the same numbers and one
        // expectation serves both slots.
        EXPECT_EQ(std::vector<SInt32>(s.table.begin(), s.table.begin() + 3), (std::vector<SInt32>{2, 1, 1}));
        EXPECT_EQ(Columns(s, 0), ShrinkPattern()) << slot;
        // The last row repeats the check of the first because the walk through the table has to
        // start afresh on each row.
        EXPECT_EQ(Columns(s, 23), ShrinkPattern()) << slot;
        EXPECT_EQ(Rows(s, 0), ShrinkPattern()) << slot;
        EXPECT_EQ(Rows(s, 17), ShrinkPattern()) << slot;
    }
}

TEST(ScaleWalk, TwentyFourToThirtyTwoRepeatsEveryThirdColumnAndRow)
{
    for (unsigned slot : {0u, 16u}) {
        Scene s(24, 24, 32, 32);
        s.Draw(slot);
        // Two whole periods of the runs. Their sum, 8, is the number of destination pixels made
        // from six source columns.
        EXPECT_EQ(std::vector<SInt32>(s.table.begin(), s.table.begin() + 6),
                  (std::vector<SInt32>{1, 2, 1, 1, 2, 1}));
        EXPECT_EQ(Columns(s, 0), EnlargePattern()) << slot;
        EXPECT_EQ(Columns(s, 31), EnlargePattern()) << slot;
        EXPECT_EQ(Rows(s, 0), EnlargePattern()) << slot;
        EXPECT_EQ(Rows(s, 9), EnlargePattern()) << slot;
    }
}

// Without an alpha map the table's entries hold whole source steps; with one, plain
// counts that the kernel multiplies by both column steps. Turned, a step is a row.
TEST(ScaleWalk, TurnedShrinkStepsDownTheSourceColumns)
{
    // Slot 24 looks its source up, so it needs a table that returns each value unchanged for the
    // position code to survive. The slots without the lookup option are not given the table.
    std::vector<UInt16> identity(0x8000);
    for (size_t i = 0; i < identity.size(); i++)
        identity[i] = UInt16(i);
    for (unsigned slot : {0u, 16u, 24u, 80u}) { // brightness 32 with no addend changes nothing
        Scene s(32, 32, 24, 24, true);
        s.lookup = &identity;
        s.Draw(slot, 0);
        for (SInt32 r : {0, 11, 23})
            for (SInt32 i = 0; i < 24; i++) {
                const auto [row, col] = s.Shown(r, i);
                // Along a destination row the source row advances by the pattern; down the
                // destination the source column falls back from 31 by the same pattern. Pixel (11,
                // 23) shows source row 31 and column 31 - 15 = 16.
                ASSERT_EQ(row, ShrinkPattern()[size_t(i)]) << "slot " << slot << " at " << r << "," << i;
                ASSERT_EQ(col, 31 - ShrinkPattern()[size_t(r)]) << "slot " << slot << " at " << r << "," << i;
            }
    }
}

TEST(ScaleWalk, EqualWidthsShowTheSameColumnsAndScaleOnlyTheRows)
{
    Scene s(20, 10, 20, 30);
    s.Draw(0);
    // All ones, although the table is built by the same call as a real enlargement. The kernel has
    // no separate table form for an unscaled width.
    for (SInt32 i = 0; i < 20; i++)
        EXPECT_EQ(s.table[size_t(i)], 1);
    std::vector<int> same;
    for (int i = 0; i < 20; i++)
        same.push_back(i);
    EXPECT_EQ(Columns(s, 0), same);
    EXPECT_EQ(Columns(s, 29), same);
    std::vector<int> tripled;
    // Ten source rows onto thirty: the accumulator grows by 10 per row against a span of 30, so it
    // passes a source row on every third destination row.
    for (int r = 0; r < 10; r++)
        tripled.insert(tripled.end(), {r, r, r});
    EXPECT_EQ(Rows(s, 5), tripled);
}

TEST(ScaleWalk, OnePixelWideShowsEachRowStart)
{
    // With one destination column no step is taken within a row. What remains to check is that
    // each row starts one stored source row further on, 32 pixels in the first scene and 1 in the
    // second, and that nothing of the column walk leaks into the next row.
    for (SInt32 srcW : {32, 1}) { // shrink, and an enlarge run of one
        Scene s(srcW, 8, 1, 8);
        s.Draw(0);
        EXPECT_EQ(Columns(s, 0), std::vector<int>{0});
        EXPECT_EQ(Rows(s, 0), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    }
}

TEST(ScaleWalk, RowKindOutsideZeroToThreeShowsTheFirstRowThroughout)
{
    // Such a kind gives a row step of 0: the accumulator still counts rows, but passing one moves
    // nothing. Column scaling is untouched, so the last row shows the full enlarge pattern, taken
    // from source row 0. Negative kinds are left to the random cases.
    for (SInt32 kind : {4, 7, 1000}) {
        Scene s(24, 24, 32, 32);
        s.Draw(16, 0, kind);
        EXPECT_EQ(Rows(s, 3), std::vector<int>(32, 0)) << kind;
        EXPECT_EQ(Columns(s, 31), EnlargePattern()) << kind;
    }
}

// ---- Masks and modes ---------------------------------------------------------------------

// The mask lies over the destination: 24 x 24 mask pixels for a 24 x 24 draw, however
// many source rows and columns the draw passes over.
TEST(ScaleMask, FollowsTheDestinationNotTheSource)
{
    // Bit 0x10 reverses the sense of the mask: without it a pixel is drawn where the mask is K,
    // with it where the mask is 0.
    for (SInt32 mode : {0, 0x10}) {
        Scene s(32, 32, 24, 24);
        // Diagonal stripes with one pixel in three at 0, padding included. They tell the two walks
        // apart: destination pixel (0, 2) shows source column 3, and its own mask pixel is K,
        // while the mask at column 3 is 0.
        for (SInt32 r = 0; r < 24; r++)
            for (SInt32 i = 0; i < s.maskRow; i++)
                s.mask[size_t(r * s.maskRow + i)] = (r + i) % 3 ? K : 0;
        // No source pixel holds this value, since the largest is 31 * 64 + 31 = 0x07DF, so a kept
        // pixel can't pass for a drawn one.
        std::fill(s.dst.begin(), s.dst.end(), 0x7C00);
        s.Draw(1, mode);
        for (SInt32 r = 0; r < 24; r++)
            for (SInt32 i = 0; i < 24; i++) {
                const bool open = ((r + i) % 3 != 0) != (mode == 0x10);
                const UInt16 want = open
                                        ? UInt16(ShrinkPattern()[size_t(r)] * 64 + ShrinkPattern()[size_t(i)])
                                        : UInt16(0x7C00);
                ASSERT_EQ(s.At(r, i), want) << "mode " << mode << " at " << r << "," << i;
            }
    }
}

// Which modes draw at all, per slot group. The colour kernels of this table have no
// shape test: mode 3 draws nothing with them, though the copy table's draw in it.
TEST(ScaleModes, EachKernelDrawsOnlyItsOwnModes)
{
    // One entry for every source value, and not the key colour, so mode 3 has no reason of its own
    // to skip a pixel.
    const std::vector<UInt16> flat(0x8000, 0x1234);
    for (unsigned slot = 0; slot < 128; slot++) {
        if (!IsKernelSlotRGB16(slot)) continue;
        const bool mask = slot & kOptMask16, lookup = slot & kOptLookup16;
        for (SInt32 mode = -2; mode <= 0x22; mode++) {
            // Source and background are not the key colour either, so modes 1 and 2 also find
            // nothing to skip. Whatever stays undrawn is due to the mode and slot alone.
            Scene s(4, 4, 3, 3);
            s.lookup = &flat;
            std::fill(s.dst.begin(), s.dst.end(), 0x4321);
            std::fill(s.mask.begin(), s.mask.end(), (mode & 0x10) ? 0 : K); // open in either sense
            s.Draw(slot, mode);
            // The mode without the bit that reverses the mask, which leaves 0 to 3 for the valid
            // ones.
            const SInt32 base = mode & ~0x10;
            // Three conditions: no bits beyond 0x13, which also rules out negative modes; mode 3
            // only with a lookup, whose entry it tests; the reversing bit only with a mask to
            // reverse. So 0x12 draws in slot 1 but not in slot 0, and 0x13 draws in slot 9 but in
            // neither slot 1 nor slot 8.
            const bool draws = (mode & ~0x13) == 0 && (base != 3 || lookup) && (!(mode & 0x10) || mask);
            EXPECT_EQ(s.At(1, 1) != 0x4321, draws) << "slot " << slot << " mode " << mode;
        }
    }
}

TEST(ScaleModes, ColourKernelsDrawNothingInModeThreeUnlikeTheCopyTable)
{
    for (unsigned slot : {4u, 5u, 6u, 7u, 20u, 21u, 22u, 23u}) {
        for (SInt32 mode : {3, 19}) {
            // Mode 19 is mode 3 with the mask reversed. Without a mask neither table is expected
            // to draw in it, so it would show no difference.
            if (mode == 19 && !(slot & kOptMask16)) continue;
            // The source value 1 finds entry 0, which is not the key colour, so the shape test of
            // the copy kernels lets the pixels through. Both destinations start with the same
            // background.
            std::vector<UInt16> lookup(0x8000, 0x0000), src(4, 0x0001), scaled(4, 0x5555), copied(4, 0x5555);
            // Open in either sense, so that the mask cannot be what stops the scaled draw.
            std::vector<UInt16> mask(4, mode == 3 ? K : 0);
            std::vector<UInt8> alpha(4, 32);
            // Runs of one and equal row numbers make the scaled draw the same size as the copy, so
            // that the two tables differ in nothing but the mode rule.
            SInt32 runs[] = {1, 1};
            SpriteRGB16Args a;
            a.mode = mode;
            a.src = src.data(), a.srcStep = 1, a.srcRowPixels = 2;
            a.dstRowPixels = 2, a.dstEnd = 4, a.width = 2;
            a.mask = mask.data(), a.maskRowPixels = 2;
            a.alpha = alpha.data(), a.alphaStep = 1, a.alphaRowBytes = 2;
            a.lookup = lookup.data(); // the copy table reads a colour kernel's table for its shape test
            a.color = 0x03E0;
            a.scaleStep = a.scaleSpan = 1;
            a.rowStepKind = 0;
            a.dst = scaled.data();
            scaleTABLE = runs;
            ScaleSpriteRGB16Jump[slot](a);
            scaleTABLE = nullptr;
            a.dst = copied.data();
            // The copy kernels move between rows by a skip past the row's end, not by a row
            // length. The rows here are packed, so the skip is 0.
            a.srcRowSkip = 0;
            CopySpriteRGB16Jump[slot](a);
            // The scaled draw must leave every pixel as it was; for the copy it is enough that
            // something changed.
            EXPECT_EQ(scaled, std::vector<UInt16>(4, 0x5555)) << "slot " << slot << " mode " << mode;
            EXPECT_NE(copied, std::vector<UInt16>(4, 0x5555)) << "slot " << slot << " mode " << mode;
        }
    }
}

// A run of destination pixels reads its source pixel again for each of them: where the
// destination row is the source row, the run's first pixel rewrites its own source
// (through a table that adds 1), and the rest of the run shows the new value.
TEST(ScaleWalk, EnlargeReadsTheSourceAgainForEveryPixelOfARun)
{
    // One slot without and one with an alpha map, at full weight, since these are separate kernels
    // with separate loops to check.
    for (unsigned slot : {8u, 24u}) {
        std::vector<UInt16> row = {5, 0, 0, 0}, lookup(0x8000);
        std::vector<UInt8> alpha(4, 32);
        for (size_t i = 0; i < lookup.size(); i++)
            lookup[i] = UInt16((i + 1) & 0x7FFF);
        // One run covers the whole row, so all four pixels come from source column 0.
        SInt32 runs[] = {4};
        SpriteRGB16Args a;
        // Pixel 0 looks up 5 and writes 6 over its own source. Pixels 1 to 3 then read 6 and write
        // 7, and as they write elsewhere the source stays 6. A kernel that kept the looked-up
        // value for the whole run would give 6, 6, 6, 6.
        a.src = a.dst = row.data();
        a.srcStep = 1, a.srcRowPixels = a.dstRowPixels = 4, a.dstEnd = 4, a.width = 4;
        a.lookup = lookup.data();
        a.alpha = alpha.data(), a.alphaStep = 1, a.alphaRowBytes = 4;
        a.scaleStep = a.scaleSpan = 1;
        scaleTABLE = runs;
        ScaleSpriteRGB16Jump[slot](a);
        scaleTABLE = nullptr;
        EXPECT_EQ(row, (std::vector<UInt16>{6, 7, 7, 7})) << slot;
    }
}

// ---- Worked pixel values -------------------------------------------------------------------

// One destination pixel drawn by one slot, through the shrink and the enlarge path.
struct Px
{
    // The defaults are neutral: full alpha and opacity, multipliers of 32 out of 32, no addends. A
    // case therefore states just the numbers that matter to it.
    const char* what;
    unsigned slot;
    SInt32 mode = 0;
    UInt16 src = 0, dst = 0;
    UInt8 alpha = 32;
    UInt32 opacity = 32;
    SInt32 color = -1;
    bool hasEntry = false;
    UInt16 entry = 0; // the table's entry for src (the table is otherwise the identity)
    UInt32 mul[3] = {32, 32, 32}, add[3] = {0, 0, 0};
    UInt32 brightMul = 32, brightAdd = 0;
    UInt16 expect = 0;

    Px(const char* w, unsigned s) : what(w), slot(s) {}
    // Each setter assigns, then returns the object through the comma operator, so that calls can
    // be chained. The reference is to a temporary, which is copied into the list of cases before
    // it goes away.
    Px& Mode(SInt32 m) { return mode = m, *this; }
    Px& Src(UInt16 v) { return src = v, *this; }
    Px& Dst(UInt16 v) { return dst = v, *this; }
    Px& Alpha(UInt8 v) { return alpha = v, *this; }
    Px& Opacity(UInt32 v) { return opacity = v, *this; }
    Px& Color(SInt32 v) { return color = v, *this; }
    // The flag is needed because 0 is a valid entry and could not stand for "none given".
    Px& Entry(UInt16 v) { return hasEntry = true, entry = v, *this; }
    Px& Bytes(unsigned r, unsigned g, unsigned b)
    {
        // Going by the cases below, a number up to 32 darkens a channel and one above 32 lightens
        // it: 16 turns 20 into 10, while 48 turns 10 into 10 * 16 / 32 + 16 = 21.
        ChannelNumbers(r, mul[0], add[0]);
        ChannelNumbers(g, mul[1], add[1]);
        ChannelNumbers(b, mul[2], add[2]);
        return *this;
    }
    Px& Bright(UInt32 k, UInt32 a) { return brightMul = k, brightAdd = a, *this; }
    Px& Expect(UInt16 v) { return expect = v, *this; }

    UInt16 Draw(bool shrink) const
    {
        std::vector<UInt16> lookup(0x8000);
        for (size_t i = 0; i < lookup.size(); i++)
            lookup[i] = UInt16(i);
        // The table has 0x8000 entries and is indexed by the low 15 bits of the source. Without
        // the mask a source such as 0x8005 would write past its end.
        if (hasEntry) lookup[src & 0x7FFF] = entry;
        // Local copies, as the kernel writes through its pointers and the case is drawn twice.
        UInt16 s = src, d = dst;
        UInt8 al = alpha;
        UInt16 m = K;
        // A single 1 is valid in both forms: a run of one that fills the width, or a count of one.
        SInt32 entries[] = {1};
        SpriteRGB16Args a;
        a.mode = mode;
        a.src = &s, a.dst = &d;
        // Every step, row length and size is 1, so the kernel has exactly one pixel to handle and
        // any further one would lie outside the locals.
        a.srcStep = a.srcRowPixels = a.dstRowPixels = a.dstEnd = a.width = 1;
        a.shrink = shrink;
        a.scaleStep = a.scaleSpan = 1;
        if (slot & kOptLookup16) a.lookup = lookup.data();
        if (slot & kOptAlpha16) a.alpha = &al, a.alphaStep = a.alphaRowBytes = 1;
        if (slot & kOptMask16) a.mask = &m, a.maskRowPixels = 1;
        a.color = color;
        a.opacity = opacity;
        a.redMul = mul[0], a.greenMul = mul[1], a.blueMul = mul[2];
        a.redAdd = add[0], a.greenAdd = add[1], a.blueAdd = add[2];
        a.brightMul = brightMul, a.brightAdd = brightAdd;
        scaleTABLE = entries;
        ScaleSpriteRGB16Jump[slot](a);
        scaleTABLE = nullptr;
        return d;
    }
};

void Check(const std::vector<Px>& cases)
{
    // A width of one gives the same pixel in both forms, so one expected value serves for both.
    // Failures are not fatal, so that one run reports all wrong cases.
    for (const Px& p : cases)
        for (bool shrink : {false, true}) {
            const UInt16 got = p.Draw(shrink);
            EXPECT_EQ(got, p.expect) << p.what << " (slot " << p.slot << (shrink ? ", shrink" : ", enlarge")
                                     << "): got 0x" << std::hex << got << ", want 0x" << p.expect;
        }
}

// A blended channel is dst + (src - dst) * weight / 32, rounded down. Rounding down favours
// neither side: red over black and black over red at 16 both come to 15.5 and give 15. Mode 1
// tests the source for the key colour and mode 2 the destination.
TEST(ScaleWorked, PlainAndOpacity)
{
    // Black over blue at 8 is 31 - 7.75 = 23.25, so 23 or 0x17. Bit 15 is not masked off before
    // blending and counts as 32 in the red channel: a source of 0x8000 at 8 adds 32 * 8 / 32 = 8
    // to red, giving 0x2000. It does not survive a blend, though, while the unblended slot writes
    // it as it is.
    Check({
        Px("mode 0 writes a key-coloured source", 0).Src(K).Dst(0x1234).Expect(K),
        Px("mode 1 keeps the pixel under a key-coloured source", 0).Mode(1).Src(K).Dst(0x1234).Expect(0x1234),
        Px("mode 1 writes 0xFFFF, bit 15 and all", 0).Mode(1).Src(0xFFFF).Dst(0x1234).Expect(0xFFFF),
        Px("mode 2 keeps a key-coloured destination", 0).Mode(2).Src(0x1111).Dst(K).Expect(K),
        Px("blue over black at 8", 2).Src(0x001F).Opacity(8).Expect(0x0007),
        Px("black over blue at 8 rounds down", 2).Dst(0x001F).Opacity(8).Expect(0x0017),
        Px("white over black at 8, mode 0", 2).Src(K).Opacity(8).Expect(0x1CE7),
        Px("black over white at 8, mode 1", 2).Mode(1).Dst(K).Opacity(8).Expect(0x5EF7),
        Px("green over black at 8", 2).Src(0x03E0).Opacity(8).Expect(0x00E0),
        Px("red over black at 16", 2).Src(0x7C00).Opacity(16).Expect(0x3C00),
        Px("black over red at 16", 2).Dst(0x7C00).Opacity(16).Expect(0x3C00),
        Px("source bit 15 lifts red", 2).Src(0x8000).Opacity(8).Expect(0x2000),
        Px("destination bit 15 lowers red", 2).Dst(0x8000).Opacity(8).Expect(0x6000),
        Px("opacity 0 keeps the colour, clears bit 15", 2).Src(0x1111).Dst(0x9234).Opacity(0).Expect(0x1234),
        Px("mode 2 keeps a key-coloured destination", 3).Mode(2).Src(0).Dst(K).Opacity(8).Expect(K),
    });
}

// With a solid colour the source serves only for the key test of mode 1. With a lookup there are
// two tests to tell apart: mode 1 looks at the source before the lookup, mode 3 at the entry
// found. So a key entry is written in mode 1 and skipped in mode 3, and a key source does the
// opposite.
TEST(ScaleWorked, SolidColourAndLookup)
{
    // Green at 16 over red moves both channels: red 31 - 15.5 and green 15.5 both round to 15,
    // which makes 0x3DE0. Slot 4 stores the colour with bit 15, slot 6 blends it and so loses the
    // bit even at 32.
    Check({
        Px("colour, mode 0, over a key-coloured source", 4).Src(K).Color(0x8123).Expect(0x8123),
        Px("colour, mode 1, under a key-coloured source", 4)
            .Mode(1)
            .Src(K)
            .Dst(0x1234)
            .Color(0x0123)
            .Expect(0x1234),
        Px("colour, mode 2, onto a key-coloured destination", 4).Mode(2).Dst(K).Color(0x0123).Expect(K),
        Px("red colour at 8 over black", 6).Color(0x7C00).Opacity(8).Expect(0x1C00),
        Px("green colour at 16 over red", 6).Dst(0x7C00).Color(0x03E0).Opacity(16).Expect(0x3DE0),
        Px("colour at 32 loses bit 15", 6).Color(0x8123).Opacity(32).Expect(0x0123),
        Px("lookup, mode 0: the key's entry", 8).Src(K).Entry(0x1111).Expect(0x1111),
        Px("lookup, mode 1: a key source is skipped", 8)
            .Mode(1)
            .Src(K)
            .Dst(0x2222)
            .Entry(0x1111)
            .Expect(0x2222),
        Px("lookup, mode 1: an entry that is the key is written", 8).Mode(1).Src(5).Entry(K).Expect(K),
        Px("lookup, mode 3: a key source with another entry draws", 8)
            .Mode(3)
            .Src(K)
            .Entry(0x3333)
            .Expect(0x3333),
        Px("lookup, mode 3: a key entry is skipped", 8).Mode(3).Src(5).Dst(0x2222).Entry(K).Expect(0x2222),
        Px("lookup by the low 15 bits of the source", 8).Src(0x8005).Entry(0x0123).Expect(0x0123),
        Px("lookup at 16: entry red over black", 10).Src(5).Entry(0x7C00).Opacity(16).Expect(0x3C00),
    });
}

// The alpha byte is the weight; with opacity as well the weight is alpha * opacity / 32, rounded
// down before it is used. Alpha 3 at opacity 8 is 0.75 and becomes 0. Weight 0 is still a write,
// which clears bit 15, whereas a pixel skipped by its mode keeps all 16 bits.
TEST(ScaleWorked, AlphaMap)
{
    // At weight 1 rounding is easiest to see: 10 - 10 / 32 gives 9, but 0 + 10 / 32 gives 0. For
    // the equal colours, source bit 15 makes red 35 against 3, so half the difference lifts it to
    // 19.
    Check({
        Px("weight 16: 0 over 31", 16).Dst(0x7FFF).Alpha(16).Expect(0x3DEF),
        Px("weight 16: 31 over 0", 16).Src(0x7FFF).Alpha(16).Expect(0x3DEF),
        Px("weight 1: 0 over 10", 16).Dst(Rgb(10, 10, 10)).Alpha(1).Expect(Rgb(9, 9, 9)),
        Px("weight 1: 10 over 0", 16).Src(Rgb(10, 10, 10)).Alpha(1).Expect(0),
        Px("weight 0 clears bit 15", 16).Src(0x1111).Dst(0x8421).Alpha(0).Expect(0x0421),
        Px("mode 1: a key source is untouched", 16).Mode(1).Src(K).Dst(0x1234).Alpha(16).Expect(0x1234),
        Px("equal colours, source bit 15, weight 16", 16)
            .Src(UInt16(0x8000 | Rgb(3, 4, 5)))
            .Dst(Rgb(3, 4, 5))
            .Alpha(16)
            .Expect(Rgb(19, 4, 5)),
        Px("alpha 3 at opacity 8 is weight 0", 18).Src(K).Dst(0x1234).Alpha(3).Opacity(8).Expect(0x1234),
        Px("alpha 32 at opacity 8 is weight 8", 18).Src(K).Alpha(32).Opacity(8).Expect(0x1CE7),
        Px("colour by weight 16, key source, mode 0", 20).Src(K).Color(0x7C00).Alpha(16).Expect(0x3C00),
        Px("colour by alpha 32 at opacity 16", 22).Color(0x7C00).Alpha(32).Opacity(16).Expect(0x3C00),
    });
}

// The key test of mode 3 compares all 16 bits of the entry, so 0xFFFF is not the key and is drawn.
// At weight 16 its red counts as 63 and gives 31, while green and blue give 15: 0x7DEF. In slot 26
// two roundings follow each other: 31 * 8 / 32 is 7, then 31 * 7 / 32 is 6.
TEST(ScaleWorked, AlphaMapWithLookup)
{
    Check({
        Px("mode 0: a key source draws its entry", 24).Src(K).Entry(0x03E0).Expect(0x03E0),
        Px("mode 1: a key entry is blended as white", 24).Mode(1).Src(5).Entry(K).Alpha(16).Expect(0x3DEF),
        Px("mode 3: a key source with a green entry", 24)
            .Mode(3)
            .Src(K)
            .Entry(0x03E0)
            .Alpha(16)
            .Expect(0x01E0),
        Px("mode 3: a key entry is skipped", 24).Mode(3).Src(5).Dst(0x1234).Entry(K).Expect(0x1234),
        Px("mode 3: entry 0xFFFF at 16", 24).Mode(3).Src(5).Entry(0xFFFF).Alpha(16).Expect(0x7DEF),
        Px("mode 3: entry 0xFFFF at 32", 24).Mode(3).Src(5).Entry(0xFFFF).Alpha(32).Expect(0x7FFF),
        Px("mode 2: a key destination stays", 24).Mode(2).Src(5).Dst(K).Entry(0).Expect(K),
        Px("alpha 0 clears bit 15", 24).Src(5).Dst(0x8421).Alpha(0).Expect(0x0421),
        Px("alpha 31 at opacity 8 is weight 7", 26).Src(5).Entry(K).Alpha(31).Opacity(8).Expect(0x18C6),
    });
}

// The channels are mapped first and blended afterwards, with a rounding at each stage. Key tests
// come before the mapping, so a pixel that becomes the key colour through its mapping is written
// like any other.
TEST(ScaleWorked, ColourMapped)
{
    // For (16, 32, 48) on 0x7C1F red becomes 15 and blue 15 + 16 = 31; blending at 16 then gives 7
    // and 15, or 0x1C0F. In slot 58, (20, 10, 0) maps to (10, 21, 31), and alpha 16 at opacity 16
    // is weight 8: 2, 5 and 7 over black.
    Check({
        Px("(16, 32, 48) on 0x7C1F", 32).Src(0x7C1F).Bytes(16, 32, 48).Expect(0x3C1F),
        Px("... blended at 16", 34).Src(0x7C1F).Bytes(16, 32, 48).Opacity(16).Expect(0x1C0F),
        Px("... blended at 32", 34).Src(0x7C1F).Bytes(16, 32, 48).Opacity(32).Expect(0x3C1F),
        Px("... blended at 0", 34).Src(0x7C1F).Dst(0x1234).Bytes(16, 32, 48).Opacity(0).Expect(0x1234),
        Px("mode 0 maps the key colour", 32).Src(K).Bytes(16, 16, 16).Expect(0x3DEF),
        Px("mode 1 skips the key colour", 32).Mode(1).Src(K).Dst(0x1234).Bytes(16, 16, 16).Expect(0x1234),
        Px("bytes 64, 0, 32", 32).Src(Rgb(3, 9, 27)).Bytes(64, 0, 32).Expect(Rgb(31, 0, 27)),
        Px("lookup, mode 3: a key entry is skipped", 40)
            .Mode(3)
            .Src(5)
            .Dst(0x1234)
            .Entry(K)
            .Bytes(16, 32, 32)
            .Expect(0x1234),
        Px("lookup, mode 3: entry 0xFFFF maps as white", 40)
            .Mode(3)
            .Src(5)
            .Entry(0xFFFF)
            .Bytes(16, 32, 32)
            .Expect(0x3FFF),
        Px("lookup, mode 3: a mapped key colour is written", 40)
            .Mode(3)
            .Src(5)
            .Entry(Rgb(30, 31, 31))
            .Bytes(48, 32, 32)
            .Expect(K),
        Px("lookup at 16 over red", 42)
            .Src(5)
            .Dst(0x7C00)
            .Entry(K)
            .Bytes(16, 32, 32)
            .Opacity(16)
            .Expect(Rgb(23, 15, 15)),
        Px("lookup at 16 rounds down", 42)
            .Src(5)
            .Dst(Rgb(31, 0, 0))
            .Entry(Rgb(28, 0, 0))
            .Bytes(16, 32, 32)
            .Opacity(16)
            .Expect(Rgb(22, 0, 0)),
        Px("alpha 32: (32, 32, 16) on white", 48).Src(K).Dst(0x1234).Bytes(32, 32, 16).Expect(0x7FEF),
        Px("alpha 0 clears bit 15", 48).Src(K).Dst(0x9234).Bytes(32, 32, 16).Alpha(0).Expect(0x1234),
        Px("alpha 16: white over black", 48).Src(K).Bytes(32, 32, 16).Alpha(16).Expect(0x3DE7),
        Px("alpha 16: black over white", 48).Dst(K).Bytes(32, 32, 16).Alpha(16).Expect(0x3DEF),
        Px("alpha 32 at opacity 8", 50).Src(K).Bytes(32, 32, 16).Opacity(8).Expect(0x1CE3),
        Px("alpha 4 at opacity 8", 50).Src(K).Bytes(32, 32, 16).Alpha(4).Opacity(8).Expect(0x0000),
        Px("mode 1 tests the raw source only", 48).Mode(1).Src(0x7FE3).Bytes(32, 32, 64).Expect(K),
        Px("destination bit 15 lowers red", 48).Src(K).Dst(0x8000).Bytes(32, 32, 16).Alpha(8).Expect(0x7CE3),
        Px("lookup and alpha 32: (16, 48, 64)", 56)
            .Src(5)
            .Entry(Rgb(20, 10, 0))
            .Bytes(16, 48, 64)
            .Expect(Rgb(10, 21, 31)),
        Px("... alpha 16", 56)
            .Src(5)
            .Entry(Rgb(20, 10, 0))
            .Bytes(16, 48, 64)
            .Alpha(16)
            .Expect(Rgb(5, 10, 15)),
        Px("... alpha 0", 56).Src(5).Entry(Rgb(20, 10, 0)).Bytes(16, 48, 64).Alpha(0).Expect(0),
        Px("(8, 16, 24) at alpha 8", 56)
            .Src(5)
            .Dst(Rgb(10, 20, 30))
            .Entry(Rgb(20, 10, 0))
            .Bytes(8, 16, 24)
            .Alpha(8)
            .Expect(Rgb(8, 16, 22)),
        Px("mode 3: entry 0xFFFF drawn as white", 56)
            .Mode(3)
            .Src(5)
            .Entry(0xFFFF)
            .Bytes(16, 48, 64)
            .Expect(Rgb(15, 31, 31)),
        Px("alpha 32 at opacity 16", 58)
            .Src(5)
            .Entry(Rgb(20, 10, 0))
            .Bytes(16, 48, 64)
            .Opacity(16)
            .Expect(Rgb(5, 10, 15)),
        Px("alpha 16 at opacity 16", 58)
            .Src(5)
            .Entry(Rgb(20, 10, 0))
            .Bytes(16, 48, 64)
            .Alpha(16)
            .Opacity(16)
            .Expect(Rgb(2, 5, 7)),
        Px("alpha 3 at opacity 15", 58)
            .Src(5)
            .Entry(Rgb(20, 10, 0))
            .Bytes(16, 48, 64)
            .Alpha(3)
            .Opacity(15)
            .Expect(0),
        Px("over white rounds down", 58)
            .Src(5)
            .Dst(K)
            .Entry(Rgb(20, 10, 0))
            .Bytes(16, 48, 64)
            .Alpha(16)
            .Opacity(16)
            .Expect(Rgb(25, 28, 31)),
    });
}

// One multiplier serves all three channels, and the packed addend is added before the blend. Slot
// 80 with addend 16 turns (20, 10, 0) into (26, 21, 16); a quarter of that over (10, 20, 30) is
// (14, 20, 26).
TEST(ScaleWorked, Brightened)
{
    // No channel of this pair divides evenly, so rounding shows at each stage. At brightness 20
    // the entry becomes (2, 10, 12), from 2.5, 10.6 and 12.5, and half of that over the
    // destination is (9, 17, 6).
    const UInt16 entry = Rgb(4, 17, 20), under = Rgb(16, 25, 1);
    // Alpha 64 pins down what packed arithmetic does out of range. Red is 16 - 28 = -12, which
    // wraps to 20 and borrows one from green above it; green is 25 - 30 - 1 = -6, which wraps to
    // 26; blue is 1 + 22 = 23. A kernel working channel by channel would give green 27.
    Check({
        Px("bright 16", 64).Src(0x7C00).Bright(16, 0).Expect(0x3C00),
        Px("bright 16 with addend 16", 64).Src(0x7C00).Bright(16, kAdd16).Expect(0x7E10),
        Px("bright 0 with the full addend", 64).Src(0x1234).Bright(0, kAdd31).Expect(K),
        Px("opacity 1: 0 over 31", 66).Src(0).Dst(K).Bright(16, 0).Opacity(1).Expect(Rgb(30, 30, 30)),
        Px("opacity 1: 31 over 0", 66).Src(0).Bright(0, kAdd31).Opacity(1).Expect(0),
        Px("lookup, mode 3: a key entry is skipped", 72)
            .Mode(3)
            .Src(5)
            .Dst(0x1234)
            .Entry(K)
            .Bright(16, 0)
            .Expect(0x1234),
        Px("lookup, mode 0: a key source brightens its entry", 72)
            .Src(K)
            .Entry(0x7C00)
            .Bright(16, 0)
            .Expect(0x3C00),
        Px("alpha 8", 80)
            .Src(Rgb(20, 10, 0))
            .Dst(Rgb(10, 20, 30))
            .Bright(16, 0)
            .Alpha(8)
            .Expect(Rgb(10, 16, 22)),
        Px("alpha 8 over bit 15", 80)
            .Src(Rgb(20, 10, 0))
            .Dst(UInt16(0x8000 | Rgb(10, 20, 30)))
            .Bright(16, 0)
            .Alpha(8)
            .Expect(Rgb(2, 16, 22)),
        Px("addend 16, alpha 8", 80)
            .Src(Rgb(20, 10, 0))
            .Dst(Rgb(10, 20, 30))
            .Bright(16, kAdd16)
            .Alpha(8)
            .Expect(Rgb(14, 20, 26)),
        Px("addend 16, alpha 0", 80)
            .Src(Rgb(20, 10, 0))
            .Dst(Rgb(10, 20, 30))
            .Bright(16, kAdd16)
            .Alpha(0)
            .Expect(Rgb(10, 20, 30)),
        Px("addend 16, alpha 32", 80)
            .Src(Rgb(20, 10, 0))
            .Dst(Rgb(10, 20, 30))
            .Bright(16, kAdd16)
            .Expect(Rgb(26, 21, 16)),
        Px("full addend, alpha 16", 80)
            .Src(0)
            .Dst(Rgb(10, 20, 30))
            .Bright(0, kAdd31)
            .Alpha(16)
            .Expect(Rgb(20, 25, 30)),
        Px("alpha 1: black over white", 80).Src(0x1234).Dst(K).Bright(0, 0).Alpha(1).Expect(Rgb(30, 30, 30)),
        Px("alpha 16 at opacity 16", 82)
            .Src(Rgb(20, 10, 0))
            .Dst(Rgb(10, 20, 30))
            .Bright(16, 0)
            .Alpha(16)
            .Opacity(16)
            .Expect(Rgb(10, 16, 22)),
        Px("addend 16, alpha 32 at opacity 8", 82)
            .Src(Rgb(20, 10, 0))
            .Dst(Rgb(10, 20, 30))
            .Bright(16, kAdd16)
            .Opacity(8)
            .Expect(Rgb(14, 20, 26)),
        Px("addend 16, alpha 32 at opacity 31", 82)
            .Src(Rgb(20, 10, 0))
            .Dst(Rgb(10, 20, 30))
            .Bright(16, kAdd16)
            .Opacity(31)
            .Expect(Rgb(25, 20, 16)),
        Px("full addend, alpha 16 at opacity 16", 82)
            .Dst(Rgb(10, 20, 30))
            .Bright(0, kAdd31)
            .Alpha(16)
            .Opacity(16)
            .Expect(Rgb(15, 22, 30)),
        Px("alpha 24 at opacity 10 is weight 7", 82)
            .Bright(0, kAdd31)
            .Alpha(24)
            .Opacity(10)
            .Expect(Rgb(6, 6, 6)),
        Px("alpha 3 at opacity 15 is weight 1", 82).Bright(0, kAdd31).Alpha(3).Opacity(15).Expect(0),
        Px("lookup, alpha 0", 88).Src(5).Dst(under).Entry(entry).Bright(20, 0).Alpha(0).Expect(under),
        Px("lookup, alpha 16", 88)
            .Src(5)
            .Dst(under)
            .Entry(entry)
            .Bright(20, 0)
            .Alpha(16)
            .Expect(Rgb(9, 17, 6)),
        Px("lookup, alpha 32", 88)
            .Src(5)
            .Dst(under)
            .Entry(entry)
            .Bright(20, 0)
            .Alpha(32)
            .Expect(Rgb(2, 10, 12)),
        Px("lookup, alpha 64 (outside 0 to 32)", 88)
            .Src(5)
            .Dst(under)
            .Entry(entry)
            .Bright(20, 0)
            .Alpha(64)
            .Expect(Rgb(20, 26, 23)),
        Px("lookup, addend 8, alpha 16", 88)
            .Src(5)
            .Dst(under)
            .Entry(entry)
            .Bright(24, kAdd8)
            .Alpha(16)
            .Expect(Rgb(13, 22, 12)),
        Px("lookup, addend 8, alpha 32", 88)
            .Src(5)
            .Dst(under)
            .Entry(entry)
            .Bright(24, kAdd8)
            .Alpha(32)
            .Expect(Rgb(11, 20, 23)),
        Px("lookup, alpha 32 at opacity 16", 90)
            .Src(5)
            .Dst(under)
            .Entry(entry)
            .Bright(20, 0)
            .Opacity(16)
            .Expect(Rgb(9, 17, 6)),
        Px("lookup, alpha 16 at opacity 32", 90)
            .Src(5)
            .Dst(under)
            .Entry(entry)
            .Bright(20, 0)
            .Alpha(16)
            .Expect(Rgb(9, 17, 6)),
        Px("lookup, alpha 24 at opacity 10", 90)
            .Src(5)
            .Dst(under)
            .Entry(entry)
            .Bright(20, 0)
            .Alpha(24)
            .Opacity(10)
            .Expect(Rgb(12, 21, 3)),
        Px("lookup, alpha 31 at opacity 1", 90)
            .Src(5)
            .Dst(under)
            .Entry(entry)
            .Bright(20, 0)
            .Alpha(31)
            .Opacity(1)
            .Expect(under),
        Px("lookup, addend 8, alpha 24 at opacity 10", 90)
            .Src(5)
            .Dst(under)
            .Entry(entry)
            .Bright(24, kAdd8)
            .Alpha(24)
            .Opacity(10)
            .Expect(Rgb(14, 23, 5)),
        Px("lookup, addend 8, alpha 32 at opacity 16", 90)
            .Src(5)
            .Dst(under)
            .Entry(entry)
            .Bright(24, kAdd8)
            .Opacity(16)
            .Expect(Rgb(13, 22, 12)),
        Px("lookup, red entry over blue", 90)
            .Src(5)
            .Dst(Rgb(0, 0, 31))
            .Entry(Rgb(31, 0, 0))
            .Bright(16, 0)
            .Alpha(16)
            .Opacity(16)
            .Expect(0x0C17),
    });
}

} // namespace

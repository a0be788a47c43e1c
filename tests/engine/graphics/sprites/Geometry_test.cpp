// Orientation and clipping (CalcRectStart), the scale table and the
// colour-transform record, on worked values.
#include <gtest/gtest.h>

#include "SpriteHarness.h"

#include <climits>

namespace {

struct Kinds
{
    SInt32 start, step, back, advance;
    UInt8 shrinkH, shrinkV;
};

Kinds Orient(Rect& src, const Rect& dst, const Rect& clip, Rect* mask, int flipH, int flipV, int rotation)
{
    Kinds k{};
    CalcRectStart(src, dst, clip, mask, UInt8(flipH), UInt8(flipV), SInt8(rotation), k.start, k.step, k.back,
                  k.advance, k.shrinkH, k.shrinkV);
    return k;
}

// The sprite
//   1 2 3
//   4 5 6
// drawn through the plain 16-bit copy kernel, read back row by row.
std::string DrawOriented(int rotation, int flipH, int flipV)
{
    TestMap<UInt16> src(3, 2);
    for (int i = 0; i < 6; ++i)
        src.At(i % 3, i / 3) = UInt16(i + 1);
    const bool odd = rotation & 1;
    TestMap<UInt16> dst(odd ? 2 : 3, odd ? 3 : 2);
    SpriteCall<UInt16> c;
    c.src = &src;
    c.dst = &dst;
    c.srcRect = src.Bounds();
    c.dstRect = dst.Bounds();
    c.rotation = SInt8(rotation);
    c.flipH = UInt8(flipH);
    c.flipV = UInt8(flipV);
    Dispatch(c, Walk::kCopy, COPY16___lookup___color___trans___mask, (const UInt16*)nullptr, SInt32(-1),
             (const UInt16*)nullptr);
    std::string out;
    for (int y = 0; y < dst.height; ++y) {
        if (y) out += '/';
        for (int x = 0; x < dst.width; ++x)
            out += char('0' + dst.At(x, y));
    }
    return out;
}

} // namespace

TEST(CalcRectStart, OrientationTable)
{
    // rotation, flipH, flipV -> startKind, stepKind, advanceKind, the source
    // edges at the destination's left and top, the sprite as drawn.
    struct Row
    {
        int rotation, flipH, flipV, start, step, advance;
        const char* atLeft;
        const char* atTop;
        const char* drawn;
    };
    const Row rows[] = {
        {0, 0, 0, 0, 0, 0, "left", "top", "123/456"},      {0, 0, 1, 1, 0, 2, "left", "bottom", "456/123"},
        {0, 1, 0, 3, 2, 0, "right", "top", "321/654"},     {0, 1, 1, 2, 2, 2, "right", "bottom", "654/321"},
        {1, 0, 0, 1, 1, 1, "bottom", "left", "41/52/63"},  {1, 0, 1, 2, 1, 3, "bottom", "right", "63/52/41"},
        {1, 1, 0, 0, 3, 1, "top", "left", "14/25/36"},     {1, 1, 1, 3, 3, 3, "top", "right", "36/25/14"},
        {2, 0, 0, 2, 2, 2, "right", "bottom", "654/321"},  {2, 0, 1, 3, 2, 0, "right", "top", "321/654"},
        {2, 1, 0, 1, 0, 2, "left", "bottom", "456/123"},   {2, 1, 1, 0, 0, 0, "left", "top", "123/456"},
        {3, 0, 0, 3, 3, 3, "top", "right", "36/25/14"},    {3, 0, 1, 0, 3, 1, "top", "left", "14/25/36"},
        {3, 1, 0, 2, 1, 3, "bottom", "right", "63/52/41"}, {3, 1, 1, 1, 1, 1, "bottom", "left", "41/52/63"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "rotation " << r.rotation << " flips " << r.flipH << r.flipV);
        // A 10 x 10 sprite cut by 2 on the left and 3 at the top shows which
        // source edges land there.
        Rect src = MakeRect(0, 0, 10, 10);
        const Kinds k =
            Orient(src, MakeRect(0, 0, 10, 10), MakeRect(2, 3, 8, 7), nullptr, r.flipH, r.flipV, r.rotation);
        EXPECT_EQ(k.start, r.start);
        EXPECT_EQ(k.step, r.step);
        EXPECT_EQ(k.back, r.step);
        EXPECT_EQ(k.advance, r.advance);
        auto moved = [&](int amount) {
            std::string edges;
            if (src.left == amount) edges += "left";
            if (src.top == amount) edges += "top";
            if (src.right == 10 - amount) edges += "right";
            if (src.bottom == 10 - amount) edges += "bottom";
            return edges;
        };
        EXPECT_EQ(moved(2), r.atLeft);
        EXPECT_EQ(moved(3), r.atTop);
        EXPECT_EQ(DrawOriented(r.rotation, r.flipH, r.flipV), r.drawn);
    }
}

TEST(CalcRectStart, AnyNonZeroFlipFlipsAndRotationIsTakenModuloFour)
{
    EXPECT_EQ(DrawOriented(0, 7, 0), DrawOriented(0, 1, 0));
    EXPECT_EQ(DrawOriented(1, 0, 200), DrawOriented(1, 0, 1));
    EXPECT_EQ(DrawOriented(5, 0, 0), DrawOriented(1, 0, 0));
    EXPECT_EQ(DrawOriented(-1, 0, 0), DrawOriented(3, 0, 0));
}

TEST(CalcRectStart, ClippedEdges)
{
    // Cut by 5 at the left: the source starts 5 further right; mirrored, its
    // right edge comes in by 5 instead.
    Rect src = MakeRect(10, 20, 30, 8);
    Orient(src, MakeRect(0, 0, 30, 8), MakeRect(5, 0, 100, 100), nullptr, 0, 0, 0);
    EXPECT_EQ(src.left, 15);
    EXPECT_EQ(src.right, 40);
    src = MakeRect(10, 20, 30, 8);
    const Kinds k = Orient(src, MakeRect(0, 0, 30, 8), MakeRect(5, 0, 100, 100), nullptr, 1, 0, 0);
    EXPECT_EQ(src.left, 10);
    EXPECT_EQ(src.right, 35);
    EXPECT_EQ(k.start, 3); // (right - 1, top): 5 further left than before

    // Cut at the bottom: the top stays, the bottom moves up by the cut.
    src = MakeRect(0, 0, 8, 12);
    Orient(src, MakeRect(0, 0, 8, 12), MakeRect(0, 0, 8, 9), nullptr, 0, 0, 0);
    EXPECT_EQ(src.top, 0);
    EXPECT_EQ(src.bottom, 9);

    // Scaled 10 -> 30 and cut by 4 at the left: 4 x 10 / 30 = 1.33, truncated.
    src = MakeRect(0, 0, 10, 10);
    Orient(src, MakeRect(0, 0, 30, 10), MakeRect(4, 0, 30, 10), nullptr, 0, 0, 0);
    EXPECT_EQ(src.left, 1);

    // A clip wider than the destination cuts nothing.
    src = MakeRect(3, 4, 6, 6);
    Orient(src, MakeRect(10, 10, 6, 6), MakeRect(0, 0, 50, 50), nullptr, 1, 1, 2);
    EXPECT_EQ(RectText(src), RectText(MakeRect(3, 4, 6, 6)));
}

TEST(CalcRectStart, MaskRectMovesByTheCuts)
{
    Rect src = MakeRect(0, 0, 10, 20);
    Rect mask = MakeRect(100, 200, 20, 10);
    // A quarter turn: the mask moves by the destination cuts on each side.
    Orient(src, MakeRect(0, 0, 20, 10), MakeRect(3, 1, 15, 7), &mask, 0, 0, 1);
    EXPECT_EQ(mask.left, 103);
    EXPECT_EQ(mask.top, 201);
    EXPECT_EQ(mask.right, 118);
    EXPECT_EQ(mask.bottom, 208);
}

TEST(CalcRectStart, ShrinkFlags)
{
    Rect src = MakeRect(0, 0, 20, 10);
    EXPECT_EQ(Orient(src, MakeRect(0, 0, 10, 10), MakeRect(0, 0, 10, 10), nullptr, 0, 0, 0).shrinkH, 1);
    src = MakeRect(0, 0, 20, 10);
    const Kinds k = Orient(src, MakeRect(0, 0, 10, 10), MakeRect(0, 0, 10, 10), nullptr, 0, 0, 1);
    EXPECT_EQ(k.shrinkH, 0); // across, the source is 10 high
    EXPECT_EQ(k.shrinkV, 1);
}

TEST(CalcRectStart, CutTimesExtentBeyond32Bits)
{
    // A cut of 65,534 of a 65,535-wide destination over a 65,535-wide source.
    Rect src = MakeRect(SHRT_MIN, 0, 65535, 4);
    const Rect dst = MakeRect(SHRT_MIN, 0, 65535, 4);
    Orient(src, dst, Rect{0, SHRT_MAX - 1, 4, SHRT_MAX}, nullptr, 0, 0, 0);
    EXPECT_EQ(src.left, SHRT_MAX - 1);
}

// ---- the scale table --------------------------------------------------------

namespace {

struct Built
{
    std::vector<SInt32> entries;
    SInt32 rowAcc;
};

Built Build(int ws, int hs, int wd, int hd, int srcStep, std::optional<Rect> clip = {}, int rotation = 0)
{
    const Rect src = MakeRect(0, 0, ws, hs);
    const Rect dst = MakeRect(0, 0, wd, hd);
    const int wc = clip ? clip->right - clip->left : wd;
    Built b{std::vector<SInt32>(size_t(wc) + 1, 99), 0};
    BuildScaleTable(&src, &dst, clip ? &*clip : nullptr, rotation, srcStep, b.entries.data(), &b.rowAcc);
    return b;
}

std::vector<SInt32> Entries(std::initializer_list<SInt32> e)
{
    return e;
}

} // namespace

TEST(BuildScaleTable, WorkedExamples)
{
    struct Row
    {
        const char* name;
        Built built;
        std::vector<SInt32> expected; // the written entries; 99 marks an entry left alone
    };
    const Row rows[] = {
        {"same width", Build(5, 1, 5, 1, 1), Entries({1, 1, 1, 1, 1, 0})},
        {"doubling", Build(4, 1, 8, 1, 1), Entries({2, 2, 2, 2, 0, 99, 99, 99, 99})},
        {"doubling, first 5 columns", Build(4, 1, 8, 1, 1, MakeRect(0, 0, 5, 1)),
         Entries({2, 2, 1, 99, 99, 99})},
        {"halving", Build(8, 1, 4, 1, 1), Entries({3, 2, 2, 2, 99})},
        {"halving mirrored", Build(8, 1, 4, 1, -1), Entries({-3, -2, -2, -2, 99})},
        {"3 onto 7", Build(3, 1, 7, 1, 1), Entries({2, 3, 2, 0, 99, 99, 99, 99})},
        {"7 onto 3", Build(7, 1, 3, 1, 1), Entries({3, 2, 3, 99})},
        {"32 onto 24", Build(32, 1, 24, 1, 1),
         Entries({2, 1, 1, 2, 1, 1, 2, 1, 1, 2, 1, 1, 2, 1, 1, 2, 1, 1, 2, 1, 1, 2, 1, 1, 99})},
        {"clipped start", Build(5, 1, 10, 1, 1, MakeRect(3, 0, 7, 1)), Entries({1, 2, 2, 2, 0, 99, 99, 99})},
        {"7 onto 3 up the rows", Build(7, 1, 3, 1, -5), Entries({-15, -10, -15, 99})},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.built.entries, r.expected) << r.name;
}

TEST(BuildScaleTable, VerticalStartAndQuarterTurn)
{
    EXPECT_EQ(Build(4, 32, 4, 24, 1).rowAcc, 16);
    EXPECT_EQ(Build(4, 32, 4, 24, 1, MakeRect(0, 5, 4, 19)).rowAcc, 32); // (5 x 32) mod 24 + 16
    // A 40 x 10 source turned a quarter into 20 columns enlarges: across it is 10.
    const Built turned = Build(40, 10, 20, 40, 1, {}, 1);
    EXPECT_EQ(std::vector<SInt32>(turned.entries.begin(), turned.entries.begin() + 11),
              Entries({2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 0}));
    EXPECT_EQ(turned.rowAcc, 20); // down, the source's 40 over 40 rows, half a pixel ahead
    EXPECT_EQ(Build(40, 10, 20, 40, 1, {}, 3).entries, turned.entries);
}

TEST(BuildScaleTable, CutTimesExtentBeyond32Bits)
{
    // (65,534 x 65,535) mod 65,535 + 65,535 / 2.
    const Rect src = MakeRect(0, SHRT_MIN, 1, 65535);
    const Rect dst = MakeRect(0, SHRT_MIN, 1, 65535);
    const Rect clip = {SHRT_MAX - 1, 0, SHRT_MAX, 1};
    SInt32 table[2], rowAcc = 0;
    BuildScaleTable(&src, &dst, &clip, 0, 1, table, &rowAcc);
    EXPECT_EQ(rowAcc, 32767);
}

TEST(BuildScaleTable, WritesAtMostClippedWidthPlusOne)
{
    // Every same-size and enlarging row of up to 40 columns, every clip start:
    // the entry after the clipped width + 1 is never written, and the runs
    // add up to the clipped width.
    for (int ws = 1; ws <= 40; ++ws)
        for (int wd = ws; wd <= 40; ++wd)
            for (int left = 0; left < wd; ++left) {
                const int wc = wd - left;
                const Rect src = MakeRect(0, 0, ws, 1), dst = MakeRect(0, 0, wd, 1),
                           clip = MakeRect(left, 0, wc, 1);
                std::vector<SInt32> t(size_t(wc) + 2, 99);
                SInt32 rowAcc;
                BuildScaleTable(&src, &dst, &clip, 0, 1, t.data(), &rowAcc);
                ASSERT_EQ(t[size_t(wc) + 1], 99) << ws << " " << wd << " " << left;
                SInt32 sum = 0;
                for (int j = 0; sum < wc; ++j)
                    sum += t[j];
                ASSERT_EQ(sum, wc);
            }
}

// ---- the colour-transform record --------------------------------------------

TEST(RGBAColor16, DefaultAndQuickHolder)
{
    const RGBAColor16 plain;
    EXPECT_EQ(plain.red, 32);
    EXPECT_EQ(plain.green, 32);
    EXPECT_EQ(plain.blue, 32);
    EXPECT_EQ(plain.alpha, 32);
    EXPECT_EQ(sizeof(RGBAColor16), 4u);

    QuickRGBA16 quick(300, 48, 64, 16);
    const RGBAColor16* c = quick;
    EXPECT_EQ(c->red, 44); // the low byte of 300
    EXPECT_EQ(c->green, 48);
    EXPECT_EQ(c->blue, 64);
    EXPECT_EQ(c->alpha, 16);

    RGBAColor16 changed;
    changed.red = 0;
    changed.alpha = -3;
    changed.Reset();
    EXPECT_EQ(changed.red, 32);
    EXPECT_EQ(changed.alpha, 32);
}

// The colour-transform dispatchers: the slot and the nine parameters each
// transform decodes to, the tinted colour, the alpha walk and the scale table,
// through a recording table; then drawn pixels, the agreement of the copy and
// test dispatchers, and the colour-transform depth wrappers.
#include <gtest/gtest.h>

#include "DispatchHarness.h"
#include "engine/graphics/sprites/SpriteHarness.h"

#include <optional>

namespace {

// The 16-bit key colour, mixed into random pixels and table entries below so that skipping on the
// key is exercised as well as plain drawing.
constexpr UInt16 K16 = kKeyColor16;

// One transform as plain numbers. Colour weights of 32 leave a channel as it is, lower ones darken
// it and higher ones lighten it up to 64; a is the opacity, where 32 is opaque. The fields are
// ints so that cases can hold out-of-range values such as 200, which Call narrows to UInt16.
struct Weights
{
    int r, g, b, a;
};

// The call the recording table saw, for a 6 x 4 sprite drawn at the same size.
struct Recorded
{
    Map<UInt16> src{8, 8}, dst{10, 10}, mask{10, 10};
    Map<UInt8> alpha{8, 8};
    // One entry for each 15-bit pixel, 32768 in all.
    std::vector<UInt16> lookup = std::vector<UInt16>(32768);
    // Both rectangles are 6 x 4 and lie inside their maps, so nothing is clipped and the slot
    // depends on the options alone.
    Rect s = R(1, 1, 7, 5), d = R(2, 2, 8, 6);

    Recorded()
    {
        // The entries keep bit 15 clear. None equals its own index, because 3i + 1 = i would need
        // the odd number 2i + 1 to be a multiple of 32768; entry 5, for example, is 16.
        for (size_t i = 0; i < lookup.size(); ++i)
            lookup[i] = UInt16((i * 3 + 1) & 0x7FFF);
    }

    // Returns a reference to the shared record, so a reference kept from one call shows the next
    // call's values as soon as Call runs again. Tests must check a result before asking for
    // another.
    const RGB16Call& Call(std::optional<Weights> w, SInt32 color = -1, bool useLookup = false,
                          bool useAlpha = false, bool useMask = false, SInt32 mode = 0, bool scale = false)
    {
        // Keeps the transform object alive until the dispatcher has returned; when w is empty, the
        // dispatcher gets a null transform pointer instead.
        std::optional<QuickRGBA16> t;
        if (w) t.emplace(UInt16(w->r), UInt16(w->g), UInt16(w->b), UInt16(w->a));
        // Clears the record first, so a dispatcher that chooses no kernel fails the check on
        // called instead of passing on values left from an earlier call.
        rgbCALL = RGB16Call{};
        DispatchSpriteRGB16(RGB16Recorder(), scale, src.Handle(), dst.Handle(),
                            useMask ? mask.Handle() : nullptr, &s, &d, nullptr, mode, color,
                            useLookup ? lookup.data() : nullptr, t ? static_cast<RGBAColor16*>(*t) : nullptr,
                            0, 0, 0, nullptr, useAlpha ? alpha.Handle() : nullptr, nullptr);
        // EXPECT rather than ASSERT, since gtest's fatal assertions can't be used in a function
        // that returns a value.
        EXPECT_TRUE(rgbCALL.called);
        return rgbCALL;
    }
};

// A null transform and one with all four weights at 32 must dispatch alike. The slot is a sum of
// option bits: 1 for a mask map, 4 for a colour, 8 for a lookup table and 16 for an alpha map, so
// a table with an alpha map gives 24.
TEST(SpriteDispatchRGB16, UnchangedTransformLeavesTheOptionsAlone)
{
    Recorded f;
    for (std::optional<Weights> w :
         {std::optional<Weights>(), std::optional<Weights>(Weights{32, 32, 32, 32})})
        for (bool mask : {false, true}) {
            const unsigned m = mask ? 1 : 0;
            EXPECT_EQ(f.Call(w, -1, false, false, mask).slot, 0 + m);
            EXPECT_EQ(f.Call(w, -1, false, true, mask).slot, 16 + m);
            EXPECT_EQ(f.Call(w, 0x1234, false, false, mask).slot, 4 + m);
            EXPECT_EQ(f.Call(w, -1, true, false, mask).slot, 8 + m);
            // The reference points into rgbCALL, so the slot check on the next line and the
            // parameter checks after it all concern this one call.
            const SpriteRGB16Args& a = f.Call(w, -1, true, true, mask).args;
            EXPECT_EQ(rgbCALL.slot, 24 + m);
            EXPECT_EQ(a.redMul, 32u);
            EXPECT_EQ(a.opacity, 32u);
            EXPECT_EQ(a.brightMul, 32u);
            EXPECT_EQ(a.brightAdd, 0u);
        }
}

TEST(SpriteDispatchRGB16, TransformsDecodeToSlotsAndParameters)
{
    // The value 16 placed in three five-bit fields at bits 0, 10 and 21, the packed form of
    // brightAdd. The gaps between the fields leave room for products of the channels. With 31 in
    // each field the same layout gives 0x3E07C1F.
    constexpr UInt32 kHalfWhite = 16 | 16 << 10 | 16 << 21;
    struct Case
    {
        // The input comes first, then the expected slot and parameters in the order the rows below
        // list them; bright is compared with brightMul.
        Weights w;
        unsigned slot;
        UInt32 red, green, blue, opacity, redAdd, greenAdd, blueAdd, bright, brightAdd;
    };
    // A weight w up to 32 becomes multiplier w and addend 0. Above 32 the multiplier is 64 - w and
    // the addend is 32 times the excess, capped at 31: 48 gives 16 and 512, 64 gives 0 and 992.
    // Slot bit 64 stands for equal weights other than 32, bit 32 for unequal weights and bit 2 for
    // an opacity below 32. An opacity of 0xFB ends at 0, not 32, as it would if read as the signed
    // byte -5.
    const Case cases[] = {
        {{32, 32, 32, 8}, 2, 32, 32, 32, 8, 0, 0, 0, 32, 0},
        {{16, 16, 16, 32}, 64, 16, 16, 16, 32, 0, 0, 0, 16, 0},
        {{16, 16, 16, 8}, 66, 16, 16, 16, 8, 0, 0, 0, 16, 0},
        {{48, 48, 48, 32}, 64, 16, 16, 16, 32, 512, 512, 512, 16, kHalfWhite},
        {{64, 64, 64, 32}, 64, 0, 0, 0, 32, 992, 992, 992, 0, 0x3E07C1F},
        {{0, 0, 0, 32}, 64, 0, 0, 0, 32, 0, 0, 0, 0, 0},
        {{33, 33, 33, 32}, 64, 31, 31, 31, 32, 32, 32, 32, 31, 1 | 1 << 10 | 1 << 21},
        {{32, 32, 16, 32}, 32, 32, 32, 16, 32, 0, 0, 0, 32, 0},
        // Unequal weights are a mapping even when they fold to one multiplier.
        {{24, 40, 24, 32}, 32, 24, 24, 24, 32, 0, 256, 0, 32, 0},
        {{40, 24, 24, 32}, 32, 24, 24, 24, 32, 256, 0, 0, 32, 0},
        {{64, 32, 32, 32}, 32, 0, 32, 32, 32, 992, 0, 0, 32, 0},
        // Weights above 64 are 64, opacities are cut to 0-32.
        {{200, 200, 200, 100}, 64, 0, 0, 0, 32, 992, 992, 992, 0, 0x3E07C1F},
        {{255, 32, 32, 32}, 32, 0, 32, 32, 32, 992, 0, 0, 32, 0},
        {{32, 32, 32, 0xFB}, 2, 32, 32, 32, 0, 0, 0, 0, 32, 0},
        {{32, 32, 32, 33}, 0, 32, 32, 32, 32, 0, 0, 0, 32, 0},
    };
    Recorded f;
    for (const Case& c : cases) {
        const RGB16Call& call = f.Call(c.w);
        const SpriteRGB16Args& a = call.args;
        const std::string what = std::to_string(c.w.r) + "," + std::to_string(c.w.g) + "," +
                                 std::to_string(c.w.b) + "," + std::to_string(c.w.a);
        EXPECT_EQ(call.slot, c.slot) << what;
        // Every parameter is checked in every case, also those the chosen slot has no use for:
        // with unequal weights the brightness pair must still be the neutral 32 and 0.
        EXPECT_EQ(a.redMul, c.red) << what;
        EXPECT_EQ(a.greenMul, c.green) << what;
        EXPECT_EQ(a.blueMul, c.blue) << what;
        EXPECT_EQ(a.opacity, c.opacity) << what;
        EXPECT_EQ(a.redAdd, c.redAdd) << what;
        EXPECT_EQ(a.greenAdd, c.greenAdd) << what;
        EXPECT_EQ(a.blueAdd, c.blueAdd) << what;
        EXPECT_EQ(a.brightMul, c.bright) << what;
        EXPECT_EQ(a.brightAdd, c.brightAdd) << what;
    }
}

TEST(SpriteDispatchRGB16, ColoursAreLookedUpThenTinted)
{
    Recorded f;
    // White at half weight, quarter opacity: the colour kernel with trans.
    const RGB16Call& c1 = f.Call(Weights{16, 16, 16, 8}, 0x7FFF);
    // Slot 6 is colour (4) plus reduced opacity (2). The brightness bit 64 is absent because the
    // tint has already gone into the colour.
    EXPECT_EQ(c1.slot, 6u);
    // Each white channel becomes 31 * 16 / 32 = 15, rounded down, and 15 in all three fields is
    // 0x3DEF.
    EXPECT_EQ(c1.args.color, 0x3DEF);
    EXPECT_EQ(c1.args.opacity, 8u);
    // The multipliers must be back at 32, or a kernel would tint the colour a second time.
    EXPECT_EQ(c1.args.redMul, 32u);
    EXPECT_EQ(c1.args.brightMul, 32u);

    // Lightening white stays white: (31 * 16 + 512) / 32 is 31 after rounding down, so no channel
    // runs over into its neighbour.
    EXPECT_EQ(f.Call(Weights{48, 48, 48, 32}, 0x7FFF).args.color, 0x7FFF);
    EXPECT_EQ(rgbCALL.slot, 4u);

    // A table and a colour: the colour's entry (by its low 15 bits), tinted.
    f.lookup[5] = UInt16(20 << 10 | 10 << 5 | 31);
    // 0x8005 selects entry 5, whose channels are 20, 10 and 31. Weights 16, 32 and 64 turn them
    // into 10, 10 and 31. Once the entry has become the colour the table is dropped, so the slot
    // has the colour bit and not the lookup bit.
    const RGB16Call& c2 = f.Call(Weights{16, 32, 64, 32}, 0x8005, true, true);
    EXPECT_EQ(c2.slot, 16u | 4u);
    EXPECT_EQ(c2.args.color, 10 << 10 | 10 << 5 | 31);
    EXPECT_EQ(c2.args.lookup, nullptr);

    // A table and no colour keep mode 3 for the lookup kernels; without a
    // table mode 3 is mode 1, the mask sense kept.
    const RGB16Call& c3 = f.Call(Weights{16, 16, 16, 32}, -1, true, false, false, 3);
    // 72 is brightness (64) plus lookup (8): without a colour the table stays, and the tint is
    // left to the kernel.
    EXPECT_EQ(c3.slot, 72u);
    EXPECT_EQ(c3.args.mode, 3);
    EXPECT_EQ(f.Call(Weights{16, 16, 16, 32}, 4, true, false, true, 0x13).args.mode, 0x11);
    EXPECT_EQ(f.Call(std::nullopt, -1, false, false, false, 3).args.mode, 1);
}

TEST(SpriteDispatchRGB16, TintedWhiteIsDrawnAtAQuarter)
{
    // The source value doesn't matter here, as the colour replaces it. The two destination pixels,
    // black and full red, show that the tinted colour is blended with what was there.
    Map<UInt16> src(2, 1), dst(2, 1);
    src.Fill(UInt16(0x1234));
    dst.At(0, 0) = 0;
    dst.At(1, 0) = UInt16(31 << 10);
    const Rect r = R(0, 0, 2, 1);
    CopySpriteRGB16(src.Handle(), dst.Handle(), nullptr, &r, &r, nullptr, 0, 0x7FFF, nullptr,
                    QuickRGBA16(16, 16, 16, 8), 0, 0, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(dst.At(0, 0), BlendPixel16(0x3DEF, 0, 8));
    EXPECT_EQ(dst.At(1, 0), BlendPixel16(0x3DEF, UInt16(31 << 10), 8));
    // A fixed number beside the two BlendPixel16 checks, so that the test doesn't rest on that
    // helper alone: 15 * 8 / 32 over black rounds down to 3.
    EXPECT_EQ(dst.At(0, 0), UInt16(3 << 10 | 3 << 5 | 3));
}

// ---- the alpha walk ---------------------------------------------------------------------

TEST(SpriteDispatchRGB16, AlphaWalkOfAClippedCopy)
{
    // The source's bounds start at (10, 20), the alpha map's rows are 10 bytes.
    Map<UInt16> src(8, 8, 10, 20), dst(10, 10);
    // The alpha map's bounds start at (-3, 7), unlike the source's, so code that mixed up the two
    // origins would give a different pointer.
    Map<UInt8> alpha(8, 8, -3, 7, 2), narrow(4, 5), small(6, 5);
    Map<UInt16> wide16(8, 8);
    const Rect s = R(11, 21, 17, 25), d = R(-3, 2, 3, 6);
    // Returns a copy of the record, unlike Recorded::Call, so c keeps its values while later calls
    // overwrite rgbCALL.
    auto call = [&](SInt8 rotation, PixMapHandle alphaMap, const Rect* alphaRect) {
        rgbCALL = RGB16Call{};
        DispatchSpriteRGB16(RGB16Recorder(), false, src.Handle(), dst.Handle(), nullptr, &s, &d, nullptr, 0,
                            -1, nullptr, nullptr, 0, 0, rotation, nullptr, alphaMap, alphaRect);
        return rgbCALL;
    };
    // Rotation 0: 3 columns cut at the left; the walk starts 3 bytes right of
    // the source rectangle's left edge (its own bounds play no part).
    RGB16Call c = call(0, alpha.Handle(), nullptr);
    ASSERT_TRUE(c.called);
    EXPECT_EQ(c.slot, 16u);
    // The source rectangle begins at offset (1, 1) of its map, and the 3 clipped columns move the
    // start to column 4.
    EXPECT_EQ(c.args.src, &src.At(4, 1));
    EXPECT_EQ(c.args.alpha, &alpha.At(4, 1));
    EXPECT_EQ(c.args.alphaStep, 1);
    EXPECT_EQ(c.args.alphaRowBytes, 10);
    // After 3 steps to the right, adding 10 - 3 = 7 reaches the start of the next row of the alpha
    // map.
    EXPECT_EQ(c.args.alphaRowSkip, -3 + 10);
    EXPECT_EQ(c.args.width, 3);

    // Rotation 2: from the clipped source's bottom-right corner, leftwards.
    c = call(2, alpha.Handle(), nullptr);
    ASSERT_TRUE(c.called);
    // The half turn puts the source's right side on the clipped left, so source columns 1 to 3
    // remain and the walk begins at column 3 of the bottom row, 4.
    EXPECT_EQ(c.args.src, &src.At(3, 4));
    EXPECT_EQ(c.args.alpha, &alpha.At(3, 4));
    EXPECT_EQ(c.args.alphaStep, -1);
    EXPECT_EQ(c.args.alphaRowSkip, 3 - 10);
    // The clipped source is all the alpha map has to cover.
    EXPECT_TRUE(call(2, narrow.Handle(), nullptr).called);
    // narrow holds columns 0 to 3. Rotation 2 reads columns 1 to 3, which fit, but rotation 0
    // reads columns 4 to 6, which don't.
    EXPECT_FALSE(call(0, narrow.Handle(), nullptr).called);

    // An alpha rectangle is in the source's coordinates, of the source's
    // size, its edges moved as the clip moved the source's.
    const Rect alphaRect = R(12, 23, 18, 27);
    c = call(0, alpha.Handle(), &alphaRect);
    ASSERT_TRUE(c.called);
    // Less the source's origin (10, 20), the rectangle starts at (2, 3); the 3 clipped columns
    // bring the walk to (5, 3).
    EXPECT_EQ(c.args.alpha, &alpha.At(5, 3));
    c = call(2, alpha.Handle(), &alphaRect);
    EXPECT_EQ(c.args.alpha, &alpha.At(4, 6));

    // otherSize is 5 wide where the source is 6. pastTheMap starts at column 3 and ends at column
    // 8, one past the alpha map's last.
    const Rect otherSize = R(12, 23, 17, 27), pastTheMap = R(13, 23, 19, 27);
    EXPECT_FALSE(call(0, alpha.Handle(), &otherSize).called);
    EXPECT_FALSE(call(0, alpha.Handle(), &pastTheMap).called);
    EXPECT_FALSE(call(0, small.Handle(), &alphaRect).called);
    EXPECT_FALSE(call(0, wide16.Handle(), nullptr).called); // not 8 bits
    EXPECT_FALSE(call(0, src.Handle(), nullptr).called);    // the picture itself
    PixMap* none = nullptr;
    EXPECT_FALSE(call(0, &none, nullptr).called);
    // Without an alpha map the alpha rectangle plays no part.
    c = call(0, nullptr, &pastTheMap);
    ASSERT_TRUE(c.called);
    EXPECT_EQ(c.args.alpha, nullptr);
    EXPECT_EQ(c.slot, 0u);
}

TEST(SpriteDispatchRGB16, ScaleTableCountsSourcePixelsWithAnAlphaMap)
{
    InitScaleTable();
    Map<UInt16> src(32, 32), dst(24, 24);
    Map<UInt8> alpha(32, 32);
    const Rect s = R(0, 0, 32, 32), d = R(0, 0, 24, 24);
    auto call = [&](PixMapHandle alphaMap, UInt8 flipH) {
        rgbCALL = RGB16Call{};
        DispatchSpriteRGB16(RGB16Recorder(), true, src.Handle(), dst.Handle(), nullptr, &s, &d, nullptr, 0,
                            -1, nullptr, nullptr, flipH, 0, 0, nullptr, alphaMap, nullptr);
        return rgbCALL;
    };
    RGB16Call c = call(alpha.Handle(), 0);
    ASSERT_TRUE(c.called);
    EXPECT_EQ(c.args.shrink, 1);
    EXPECT_EQ(c.args.scaleStep, 32);
    EXPECT_EQ(c.args.scaleSpan, 24);
    EXPECT_EQ(c.args.scaleStart, 16);
    // The steps follow an accumulator that starts at 16, gains 32 per pixel and gives up whole
    // 24s: 48 gives 2, then 32 gives 1 with 8 left, then 40 gives 1 with 16 left, and the pattern
    // repeats. The 24 entries add up to the 32 source pixels.
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(c.scale[size_t(i)], i % 3 == 0 ? 2 : 1) << i;

    // Without an alpha map, mirrored: the entries are the source's advances.
    c = call(nullptr, 1);
    ASSERT_TRUE(c.called);
    EXPECT_EQ(c.args.srcStep, -1);
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(c.scale[size_t(i)], i % 3 == 0 ? -2 : -1) << i;

    // Drawn: each pixel shows the source pixel the reference walk places
    // there, blended by that pixel's alpha byte.
    std::mt19937 rng(3224);
    src.Fill([&] { return UInt16(rng() & 0x7FFF); });
    alpha.Fill([&] { return UInt8(rng() % 33); });
    dst.Fill([&] { return UInt16(rng() & 0x7FFF); });
    // The blend needs the old destination pixels, so they are kept for the comparison and restored
    // before the second pass. The copied ptr does no harm, since Handle points it at its own
    // object again.
    const Map<UInt16> before = dst;
    for (UInt8 flipH : {UInt8(0), UInt8(1)}) {
        dst = before;
        ScaleSpriteRGB16(src.Handle(), dst.Handle(), nullptr, &s, &d, nullptr, 0, -1, nullptr, nullptr, flipH,
                         0, 0, nullptr, alpha.Handle(), nullptr);
        const auto at = RefAxis(32, 24, 0, 24, false);
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x) {
                // The source and destination are square, so one axis walk serves both directions;
                // mirroring reads the same walk from the right edge, 31 - index.
                const int sx = flipH ? 31 - int(at[size_t(x)]) : int(at[size_t(x)]), sy = int(at[size_t(y)]);
                ASSERT_EQ(dst.At(x, y), BlendPixel16(src.At(sx, sy), before.At(x, y), alpha.At(sx, sy)))
                    << x << "," << y << " flip " << int(flipH);
            }
    }
}

// ---- the copy and test dispatchers agree ----------------------------------------------

// In-contract calls (bit 15 clear everywhere, weights 0-64, opacities and
// alpha bytes 0-32): the copy kernels draw what the generic kernel draws,
// except for modes 16-18 without a mask map, which only the generic kernel
// draws.
TEST(SpriteDispatchRGB16, CopyAgreesWithTest)
{
    std::mt19937 rng(5203);
    // A number from lo to hi, both included. The unsigned span keeps negative bounds right: for -3
    // and 8 it is 12, so the results run from -3 to 8.
    auto Int = [&](int lo, int hi) { return lo + int(rng() % (unsigned(hi) - unsigned(lo) + 1u)); };
    std::vector<UInt16> lookup(32768);
    for (UInt16& e : lookup)
        e = Int(0, 5) == 0 ? K16 : UInt16(rng() & 0x7FFF);
    // Two times in three a weight from the list, which favours the unchanged, extreme and equal
    // cases that choose different slots; otherwise a number from 0 to 64.
    auto weight = [&] {
        static const int kUsual[] = {0, 16, 24, 32, 32, 40, 48, 64};
        return Int(0, 2) ? kUsual[Int(0, 7)] : Int(0, 64);
    };
    for (int i = 0; i < 1500; ++i) {
        const int sw = Int(1, 7), sh = Int(1, 7);
        const SInt8 rotation = SInt8(Int(0, 3));
        // A quarter turn swaps the sides. Without the swap the copy dispatchers would draw nothing
        // and the comparison would prove little.
        const int dw = (rotation & 1) ? sh : sw, dh = (rotation & 1) ? sw : sh;
        // The source has 2 spare columns and rows, and the alpha map 3, to match the largest
        // offsets of their rectangles below, so source and alpha rectangles stay inside their
        // maps.
        Map<UInt16> src(sw + 2, sh + 2), mask(13, 13), a(10, 10), b;
        Map<UInt8> alpha(sw + 3, sh + 3);
        src.Fill([&] { return Int(0, 3) == 0 ? K16 : UInt16(rng() & 0x7FFF); });
        mask.Fill([&] { return Int(0, 1) ? K16 : UInt16(0); });
        alpha.Fill([&] { return UInt8(Int(0, 32)); });
        a.Fill([&] { return Int(0, 4) == 0 ? K16 : UInt16(rng() & 0x7FFF); });
        b = a;
        const Rect s = MakeRect(Int(0, 2), Int(0, 2), sw, sh);
        const Rect d = MakeRect(Int(-3, 8), Int(-3, 8), dw, dh);
        const Rect clip = MakeRect(Int(-2, 5), Int(-2, 5), Int(2, 10), Int(2, 10));
        const Rect alphaRect = MakeRect(Int(0, 3), Int(0, 3), sw, sh);
        const bool useMask = Int(0, 2) == 0, useClip = Int(0, 1), useAlpha = Int(0, 2) == 0;
        const bool useAlphaRect = useAlpha && Int(0, 1), useLookup = Int(0, 2) == 0;
        const SInt32 color = Int(0, 3) == 0 ? Int(0, 0x7FFF) : -1;
        SInt32 mode = Int(0, 3);
        // The invert bit goes with a mask map only, because without one the two dispatchers are
        // meant to differ.
        if (useMask && Int(0, 1)) mode += 16;
        std::optional<QuickRGBA16> t;
        if (Int(0, 4))
            t.emplace(UInt16(weight()), UInt16(weight()), UInt16(weight()),
                      UInt16(Int(0, 3) ? 32 : Int(0, 32)));
        RGBAColor16* transform = t ? static_cast<RGBAColor16*>(*t) : nullptr;
        const UInt8 flipH = UInt8(Int(0, 1)), flipV = UInt8(Int(0, 1));
        // Both dispatchers get the same arguments and equal starting pixels; the copy draws into a
        // and the generic one into b.
        for (auto* run : {&CopySpriteRGB16, &TestSpriteRGB16}) {
            Map<UInt16>& target = run == &CopySpriteRGB16 ? a : b;
            run(src.Handle(), target.Handle(), useMask ? mask.Handle() : nullptr, &s, &d,
                useClip ? &clip : nullptr, mode, color, useLookup ? lookup.data() : nullptr, transform, flipH,
                flipV, rotation, nullptr, useAlpha ? alpha.Handle() : nullptr,
                useAlphaRect ? &alphaRect : nullptr);
        }
        // Compares whole maps, so a stray pixel outside the rectangle or clip fails as well. In
        // the message -1 stands for no transform.
        ASSERT_EQ(a.pixels, b.pixels)
            << "case " << i << " mode " << mode << " color " << color << " transform "
            << (t ? int(transform->red) : -1) << "," << (t ? int(transform->green) : -1) << ","
            << (t ? int(transform->blue) : -1) << "," << (t ? int(transform->alpha) : -1);
    }
}

// ---- the colour-transform depth wrappers ------------------------------------------------

struct Pixel1
{
    Map<UInt16> src{1, 1}, dst{1, 1};
    Rect r = R(0, 0, 1, 1);
    // Sets both pixels anew, so results don't carry over from one call to the next.
    UInt16 Draw(UInt16 s, UInt16 d, RGBAColor16* t)
    {
        src.At(0, 0) = s;
        dst.At(0, 0) = d;
        CopySpriteRGB(src.Handle(), dst.Handle(), nullptr, &r, &r, nullptr, 0, -1, nullptr, t, 0, 0, 0,
                      nullptr, nullptr, nullptr);
        return dst.At(0, 0);
    }
};

// v must be from 0 to 31, or it spills into the next field.
UInt16 Grey(int v)
{
    return UInt16(v << 10 | v << 5 | v);
}

TEST(DepthWrappersRGB, TransformsAsThePicturesSee)
{
    Pixel1 p;
    RGBAColor16 plain;
    const UInt16 c = UInt16(3 << 10 | 17 << 5 | 30);
    EXPECT_EQ(p.Draw(c, 0, &plain), c);
    EXPECT_EQ(p.Draw(c, 0, QuickRGBA16(32, 32, 32, 32)), c);
    EXPECT_EQ(p.Draw(c, 5, QuickRGBA16(0, 0, 0, 32)), 0);
    EXPECT_EQ(p.Draw(c, 5, QuickRGBA16(64, 64, 64, 32)), 0x7FFF);
    EXPECT_EQ(p.Draw(K16, 5, QuickRGBA16(0, 0, 0, 32)), 0); // mode 0 draws the key too
    // (10 * 16 + 512) / 32 = 21. The next line shows the top of the range: 31 stays 31.
    EXPECT_EQ(p.Draw(Grey(10), 0, QuickRGBA16(48, 48, 48, 32)), Grey(21));
    EXPECT_EQ(p.Draw(Grey(31), 0, QuickRGBA16(48, 48, 48, 32)), Grey(31));
    EXPECT_EQ(p.Draw(Grey(20), Grey(10), QuickRGBA16(32, 32, 32, 16)), Grey(15));
    EXPECT_EQ(p.Draw(Grey(10), Grey(20), QuickRGBA16(32, 32, 32, 16)), Grey(15));
    // Blending rounds down: (9 * 1 + 10 * 31) / 32 is just under 10 and gives 9.
    EXPECT_EQ(p.Draw(Grey(9), Grey(10), QuickRGBA16(32, 32, 32, 1)), Grey(9));
}

TEST(DepthWrappersRGB, OnlySixteenBitDestinations)
{
    const Rect r = R(0, 0, 2, 2);
    Map<UInt16> src(2, 2), dst16(2, 2);
    Map<UInt8> dst8(2, 2);
    Map<UInt32> dst32(2, 2);
    src.Fill(UInt16(7));
    // The maps start zeroed, so zeros after the 8-bit, 32-bit and null destinations mean that
    // nothing was drawn, while the 16-bit one must fill with 7.
    for (auto* wrapper : {&CopySpriteRGB, &ScaleSpriteRGB, &CopyScaleSpriteRGB}) {
        wrapper(src.Handle(), dst8.Handle(), nullptr, &r, &r, nullptr, 0, -1, nullptr, nullptr, 0, 0, 0,
                nullptr, nullptr, nullptr);
        wrapper(src.Handle(), dst32.Handle(), nullptr, &r, &r, nullptr, 0, -1, nullptr, nullptr, 0, 0, 0,
                nullptr, nullptr, nullptr);
        wrapper(src.Handle(), nullptr, nullptr, &r, &r, nullptr, 0, -1, nullptr, nullptr, 0, 0, 0, nullptr,
                nullptr, nullptr);
        EXPECT_EQ(dst8.pixels, std::vector<UInt8>(4, 0));
        EXPECT_EQ(dst32.pixels, std::vector<UInt32>(4, 0));
        dst16.Fill(UInt16(0));
        wrapper(src.Handle(), dst16.Handle(), nullptr, &r, &r, nullptr, 0, -1, nullptr, nullptr, 0, 0, 0,
                nullptr, nullptr, nullptr);
        EXPECT_EQ(dst16.pixels, std::vector<UInt16>(4, 7));
    }
}

TEST(DepthWrappersRGB, CopyOrScaleBySizeAfterTheTurn)
{
    InitScaleTable();
    Map<UInt16> src(20, 10);
    src.Fill([n = 0]() mutable { return UInt16(n++ & 0x7FFF); });
    const Rect s = R(0, 0, 20, 10), d = R(0, 0, 10, 20);
    // Turned by an odd rotation, the 20 x 10 source is exactly 10 x 20 and is copied; unturned it
    // has to be scaled. -1 counts as odd because its lowest bit is set.
    for (SInt8 rotation : {SInt8(0), SInt8(1), SInt8(3), SInt8(-1)}) {
        Map<UInt16> viaWrapper(10, 20), direct(10, 20);
        CopyScaleSpriteRGB(src.Handle(), viaWrapper.Handle(), nullptr, &s, &d, nullptr, 0, -1, nullptr,
                           nullptr, 0, 0, rotation, nullptr, nullptr, nullptr);
        auto* expected = (rotation & 1) ? &CopySpriteRGB16 : &ScaleSpriteRGB16;
        expected(src.Handle(), direct.Handle(), nullptr, &s, &d, nullptr, 0, -1, nullptr, nullptr, 0, 0,
                 rotation, nullptr, nullptr, nullptr);
        EXPECT_EQ(viaWrapper.pixels, direct.pixels) << int(rotation);
        // Two blank maps would also be equal, so this makes sure that something was drawn.
        EXPECT_NE(direct.pixels, std::vector<UInt16>(200, 0)) << int(rotation);
    }
}

} // namespace

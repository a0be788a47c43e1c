// The basic and effect-table dispatchers: their geometry against the slow
// reference model on maps with bounds anywhere, option folding and slots
// through recording tables, the checks that keep the kernels inside their
// maps, the scale table, the placeholders and the plain depth wrapper.
#include <gtest/gtest.h>

#include "DispatchHarness.h"
#include "engine/graphics/sprites/SpriteHarness.h"

#include <sstream>

namespace {

constexpr UInt16 K16 = kKeyColor16;

// ---- geometry against the reference model --------------------------------------------

template <typename T> struct Wrapped
{
    // A pixel-map record over a TestMap's storage. It borrows the pixels, so the TestMap must
    // outlive it, and ptr points at the object's own pm, so a copy of a Wrapped would still point
    // at the first one.
    PixMap pm{};
    PixMap* ptr = &pm;
    Wrapped(TestMap<T>& m, int left, int top)
    {
        pm.baseAddr = m.Base();
        // Counts the padding pixels too, as the kernels step by whole rows; the bounds cover the
        // width alone.
        pm.rowBytes = SInt32(m.row * sizeof(T));
        pm.bounds = NQPRect{SInt16(top), SInt16(left), SInt16(top + m.height), SInt16(left + m.width)};
        pm.pixelSize = SInt16(sizeof(T) * 8);
    }
    PixMapHandle H() { return &ptr; }
};

// Shifts both edges of each axis, so the size is kept.
Rect Moved(const Rect& r, int dx, int dy)
{
    return Rect{SInt16(r.top + dy), SInt16(r.left + dx), SInt16(r.bottom + dy), SInt16(r.right + dx)};
}

// Makes random calls and draws each one twice, through the dispatcher and through Reference. The
// random generator and the tables last for the whole series, so a failing case depends on the seed
// and on all the calls before it.
template <typename T> class GeometryCase
{
  public:
    // 8 bits need 256 lookup entries and 16 bits use 32768. The translucency table has 65536, one
    // for each pair of 8-bit values.
    explicit GeometryCase(unsigned seed) : rng(seed), lookup(sizeof(T) == 1 ? 256 : 32768), trans(65536)
    {
        // One entry in five is the key, so that mode 3, which tests the looked-up value, has
        // something to skip.
        for (T& e : lookup)
            e = Chance(20) ? KeyOf<T>() : T(rng());
        for (T& e : trans)
            e = T(rng());
    }

    int Int(int lo, int hi) { return lo + int(rng() % (unsigned(hi) - unsigned(lo) + 1u)); }
    bool Chance(int percent) { return Int(0, 99) < percent; }
    // A quarter of the pixels are the key. 32-bit pixels are otherwise kept to 0 to 300, because a
    // lookup is indexed by the whole pixel and a random 32-bit value could lie far past the 2^24
    // entries of Lookup32.
    T Pixel()
    {
        if (Chance(25)) return KeyOf<T>();
        return sizeof(T) == 4 ? T(Int(0, 300)) : T(rng());
    }

    // One random call with options the kernels take as they are (no folding),
    // drawn through the dispatcher and through the reference model.
    void Run(bool scale)
    {
        const int sw = Int(1, 9), sh = Int(1, 9);
        // Goes beyond 0 to 3 on both sides, so the reduction to four turns is tested as well. The
        // lowest bit tells a quarter turn for negative values too: -1 and -5 are odd.
        const SInt8 rotation = SInt8(Int(-6, 6));
        const bool odd = rotation & 1;
        int dw = odd ? sh : sw, dh = odd ? sw : sh;
        // A scaled call may take a size from 1 x 1 to 15 x 15. About one in seven keeps the copy's
        // size, so scaling at 1:1 occurs too.
        if (scale && !Chance(15)) dw = Int(1, 15), dh = Int(1, 15);

        TestMap<T> src(sw + Int(0, 4), sh + Int(0, 4), Int(0, 3));
        // The source rectangle stays inside its map, because a dispatcher refuses one that
        // doesn't. The destination rectangle may stick out on any side or miss the map altogether.
        const Rect srcRect = MakeRect(Int(0, src.width - sw), Int(0, src.height - sh), sw, sh);
        TestMap<T> dst(Int(4, 16), Int(4, 16), Int(0, 2));
        const Rect dstRect = MakeRect(Int(-4, dst.width), Int(-4, dst.height), dw, dh);
        // Large enough for both uses: without a rectangle the mask covers the destination, and
        // with one it must hold dw x dh at an offset of up to 3.
        TestMap<T> mask(std::max(dst.width, dw + 3), std::max(dst.height, dh + 3));
        // Fills the padding columns too, so that a write into them changes a known pixel and shows
        // up in the comparison of the stores.
        for (auto* m : {&src, &dst})
            for (int y = 0; y < m->height; ++y)
                for (int x = 0; x < m->row; ++x)
                    m->At(x, y) = Pixel();
        for (int y = 0; y < mask.height; ++y)
            for (int x = 0; x < mask.row; ++x)
                mask.At(x, y) = Chance(50) ? KeyOf<T>() : T(1);

        // The call is described in coordinates that start at 0, as the reference takes it; the
        // dispatcher gets the same rectangles moved.
        SpriteCall<T> c;
        c.src = &src;
        c.dst = &dst;
        c.srcRect = srcRect;
        c.dstRect = dstRect;
        // Sizes start at 0, so empty clips occur, which must leave the destination as it was.
        if (Chance(60)) c.clip = MakeRect(Int(-2, dst.width), Int(-2, dst.height), Int(0, 14), Int(0, 14));
        const bool useMask = Chance(40);
        if (useMask) {
            c.mask = &mask;
            if (Chance(50)) c.maskRect = MakeRect(Int(0, 3), Int(0, 3), dw, dh);
        }
        c.rotation = rotation;
        // 2 is tried as well as 0 and 1, so the flags aren't taken to be strictly 0 or 1.
        c.flipH = UInt8(Int(0, 2));
        c.flipV = UInt8(Int(0, 2));
        // A lookup and a colour never come together here. The dispatcher would fold the table into
        // the colour, and the slot worked out below would no longer be the one it picks.
        const bool useLookup = Chance(35), useColor = !useLookup && Chance(30);
        if (useLookup)
            c.lookup = sizeof(T) == 4 ? reinterpret_cast<const T*>(Lookup32().data()) : lookup.data();
        // The ranges start at 0, so a random colour can't be -1, which means no colour.
        if (useColor)
            c.color = SInt32(sizeof(T) == 4 ? Int(0, 0x7FFFFFFF) : Int(0, (1 << (8 * sizeof(T))) - 1));
        // Just at 8 bits, since the dispatcher ignores the table at the other depths and the
        // expected slot would have a bit too many.
        if (sizeof(T) == 1 && Chance(40)) c.trans = trans.data();
        // Mode 3 needs a lookup table, as without one the dispatcher turns it into mode 1. The
        // invert bit needs a mask map.
        c.mode = Int(0, useLookup ? 3 : 2) + (useMask && Chance(40) ? kModeMaskInvert : 0);

        // The slot that the dispatcher should arrive at by itself, built from the same options,
        // tells the reference which kernel's rule to follow.
        const int slot = (c.lookup ? kSlotLookup : 0) | (c.color != -1 ? kSlotColor : 0) |
                         (c.trans ? kSlotTrans : 0) | (c.mask ? kSlotMask : 0);
        // Must run before the dispatcher, because it starts from the destination's pixels as they
        // are now.
        const TestMap<T> expected = Reference(c, KernelRule{KernelRule::kSlotted, slot}, dst);

        // The maps' bounds start anywhere; every rectangle moves with its map.
        const int sx = Int(-40, 40), sy = Int(-40, 40), dx = Int(-40, 40), dy = Int(-40, 40);
        // The bounds shift while the pixels stay put, so the outcome must not change. The mask
        // map's origin is drawn separately, as it plays no part in where the mask is read.
        Wrapped<T> srcMap(src, sx, sy), dstMap(dst, dx, dy), maskMap(mask, Int(-9, 9), Int(-9, 9));
        const Rect s = Moved(srcRect, sx, sy), d = Moved(dstRect, dx, dy);
        const Rect clip = c.clip ? Moved(*c.clip, dx, dy) : Rect{};
        // Moves with the destination and not with the mask map, because a mask rectangle is given
        // in destination coordinates.
        const Rect maskRect = c.maskRect ? Moved(*c.maskRect, dx, dy) : Rect{};
        const auto& table = Table(scale);
        DispatchSprite(table, scale, srcMap.H(), dstMap.H(), c.mask ? maskMap.H() : nullptr, &s, &d,
                       c.clip ? &clip : nullptr, c.mode, c.color, c.lookup, c.trans, c.flipH, c.flipV,
                       c.rotation, c.maskRect ? &maskRect : nullptr);
        // The guards come first: if a kernel wrote outside the map, that is the more useful
        // failure. The next check compares the whole store, padding included.
        ASSERT_TRUE(dst.GuardsIntact()) << c.Describe();
        ASSERT_EQ(dst.store, expected.store) << c.Describe() << (scale ? " scaled" : " copied");
    }

  private:
    std::mt19937 rng;
    std::vector<T> lookup, trans; // 8 and 16 bits; a 32-bit lookup is Lookup32

    static const std::array<SpriteKernelT<T>, kSpriteJumpSlots>& Table(bool scale)
    {
        if constexpr (sizeof(T) == 1)
            return scale ? ScaleSprite8Jump : CopySprite8Jump;
        else if constexpr (sizeof(T) == 2)
            return scale ? ScaleSprite16Jump : CopySprite16Jump;
        else
            return scale ? ScaleSprite32Jump : CopySprite32Jump;
    }
};

template <typename T> void RunGeometry(unsigned seed)
{
    InitScaleTable();
    GeometryCase<T> g(seed);
    for (int i = 0; i < 1500; ++i) {
        g.Run(false);
        g.Run(true);
        // A fatal assertion inside Run leaves just Run, so the loop has to look for it and stop,
        // or one fault would be reported again and again.
        if (testing::Test::HasFatalFailure()) return;
    }
}

TEST(SpriteDispatch, GeometryMatchesTheReferenceAt8Bits)
{
    RunGeometry<UInt8>(81);
}
TEST(SpriteDispatch, GeometryMatchesTheReferenceAt16Bits)
{
    RunGeometry<UInt16>(161);
}
TEST(SpriteDispatch, GeometryMatchesTheReferenceAt32Bits)
{
    RunGeometry<UInt32>(321);
}

// ---- CopySprite16 against TestSprite16 ------------------------------------------------

// In-contract calls, options folded by the dispatcher included: the two agree
// except that the generic kernel takes a mode with 0x10 and no mask map as
// passing the mask test.
TEST(SpriteDispatch, CopySprite16AgreesWithTestSprite16)
{
    std::mt19937 rng(1616);
    auto Int = [&](int lo, int hi) { return lo + int(rng() % (unsigned(hi) - unsigned(lo) + 1u)); };
    std::vector<UInt16> lookup(32768);
    for (UInt16& e : lookup)
        e = Int(0, 4) == 0 ? K16 : UInt16(rng() & 0x7FFF);
    for (int i = 0; i < 600; ++i) {
        const int sw = Int(1, 8), sh = Int(1, 8);
        const SInt8 rotation = SInt8(Int(0, 3));
        const int dw = (rotation & 1) ? sh : sw, dh = (rotation & 1) ? sw : sh;
        // The source has 2 spare columns and rows for its rectangle's offset, and the 14 x 14 mask
        // more than covers the 12 x 12 destination.
        Map<UInt16> src(sw + 2, sh + 2), mask(14, 14);
        Map<UInt16> a(12, 12), b;
        src.Fill([&] { return Int(0, 3) == 0 ? K16 : UInt16(rng() & 0x7FFF); });
        mask.Fill([&] { return Int(0, 1) ? K16 : UInt16(3); });
        a.Fill([&] { return Int(0, 3) == 0 ? K16 : UInt16(rng() & 0x7FFF); });
        b = a;
        const Rect s = MakeRect(Int(0, 2), Int(0, 2), sw, sh);
        const Rect d = MakeRect(Int(-3, 10), Int(-3, 10), dw, dh);
        const Rect clip = MakeRect(Int(-2, 6), Int(-2, 6), Int(2, 12), Int(2, 12));
        const bool useMask = Int(0, 2) == 0, useClip = Int(0, 1);
        // Unlike GeometryCase::Run, this allows a lookup and a colour together, and mode 3 without
        // a table, so the dispatcher's folding is compared too.
        const bool useLookup = Int(0, 1), useColor = Int(0, 2) == 0;
        const SInt32 color = useColor ? Int(0, 0x7FFF) : -1;
        SInt32 mode = Int(0, 3);
        // Added just when there is a mask map; the next test shows how the two differ without one.
        if (useMask && Int(0, 1)) mode += kModeMaskInvert;
        const UInt8 flipH = UInt8(Int(0, 1)), flipV = UInt8(Int(0, 1));
        CopySprite16(src.Handle(), a.Handle(), useMask ? mask.Handle() : nullptr, &s, &d,
                     useClip ? &clip : nullptr, mode, color, useLookup ? lookup.data() : nullptr, nullptr,
                     flipH, flipV, rotation, nullptr);
        TestSprite16(src.Handle(), b.Handle(), useMask ? mask.Handle() : nullptr, &s, &d,
                     useClip ? &clip : nullptr, mode, color, useLookup ? lookup.data() : nullptr, nullptr,
                     flipH, flipV, rotation, nullptr);
        ASSERT_EQ(a.pixels, b.pixels) << "case " << i << " mode " << mode << " color " << color;
    }
}

TEST(SpriteDispatch, MaskModeWithoutMaskMapDrawsOnlyThroughTheTestDispatcher)
{
    Map<UInt16> src(2, 1), a(2, 1), b(2, 1);
    src.At(0, 0) = 5;
    src.At(1, 0) = K16;
    a.Fill(UInt16(9));
    b.Fill(UInt16(9));
    const Rect r = R(0, 0, 2, 1);
    CopySprite16(src.Handle(), a.Handle(), nullptr, &r, &r, nullptr, 0x11, -1, nullptr, nullptr, 0, 0, 0,
                 nullptr);
    TestSprite16(src.Handle(), b.Handle(), nullptr, &r, &r, nullptr, 0x11, -1, nullptr, nullptr, 0, 0, 0,
                 nullptr);
    // The copy leaves both pixels at 9. The generic kernel draws the 5 and still skips the key
    // pixel, as mode 1 asks.
    EXPECT_EQ(a.pixels, (std::vector<UInt16>{9, 9}));
    EXPECT_EQ(b.pixels, (std::vector<UInt16>{5, 9}));
}

// ---- folding, slots and kernel arguments -----------------------------------------------

struct Fixture16
{
    // The 4 x 3 drawing at (1, 1) leaves a border of untouched destination pixels on all four
    // sides, where a misplaced copy would show.
    Map<UInt16> src{4, 3}, dst{6, 5}, mask{6, 5};
    Rect s = R(0, 0, 4, 3), d = R(1, 1, 5, 4);
    std::vector<UInt16> lookup = std::vector<UInt16>(32768);

    Fixture16()
    {
        // Each entry differs from its index, so a colour that was looked up can't be mistaken for
        // one that wasn't: entry 5 is 0x1231.
        for (size_t i = 0; i < lookup.size(); ++i)
            lookup[i] = UInt16(i ^ 0x1234) & 0x7FFF;
    }
    // Returns the shared record after clearing it. The reference shows the newest call, so check
    // it before calling again.
    const BasicCall& Call(SInt32 mode, SInt32 color, const void* table, const void* trans = nullptr,
                          bool withMask = false)
    {
        basicCALL = BasicCall{};
        DispatchSprite(BasicRecorder<UInt16>(), false, src.Handle(), dst.Handle(),
                       withMask ? mask.Handle() : nullptr, &s, &d, nullptr, mode, color, table, trans, 0, 0,
                       0, nullptr);
        return basicCALL;
    }
};

TEST(SpriteDispatch, LookupAndColourFoldAndModeThreeNormalises)
{
    Fixture16 f;
    struct Case
    {
        // mode, color and table go into the dispatcher; slot, mode2, color2 and table2 are what
        // the kernel should receive.
        SInt32 mode, color;
        bool table;
        int slot;
        SInt32 mode2, color2;
        bool table2;
    };
    const UInt16 entry5 = f.lookup[5];
    const Case cases[] = {
        {1, 5, true, kSlotColor, 1, entry5, false},       // the colour is looked up, the table dropped
        {3, 5, true, kSlotColor, 1, entry5, false},       // mode 3 without a table is mode 1
        {0x13, 5, true, kSlotColor, 0x11, entry5, false}, // keeping the mask sense
        {3, -1, true, kSlotLookup, 3, -1, true},          // the lookup kernels do mode 3
        {0x13, -1, true, kSlotLookup, 0x13, -1, true},    //
        {3, -1, false, 0, 1, -1, false},                  // no table: mode 1
        {0x13, -1, false, 0, 0x11, -1, false},            //
        {0x8005 + 0, -1, false, 0, 0x8005, -1, false},    // other bits pass
        {2, 0x8005, true, kSlotColor, 2, entry5, false},  // 16 bits index by the low 15
        {0, 0x7FFF, false, kSlotColor, 0, 0x7FFF, false}, // a colour without a table stays
    };
    for (const Case& c : cases) {
        const BasicCall& call = f.Call(c.mode, c.color, c.table ? f.lookup.data() : nullptr);
        // Stops the test here, because the checks below would otherwise compare the defaults of a
        // cleared record.
        ASSERT_TRUE(call.called);
        EXPECT_EQ(call.slot, c.slot) << c.mode << " " << c.color;
        EXPECT_EQ(call.mode, c.mode2) << c.mode << " " << c.color;
        EXPECT_EQ(call.color, c.color2) << c.mode << " " << c.color;
        EXPECT_EQ(call.lookup != nullptr, c.table2) << c.mode << " " << c.color;
    }
}

TEST(SpriteDispatch, LookupWithColourPaintsTheColoursEntry)
{
    Fixture16 f;
    f.src.Fill(UInt16(7));
    f.src.At(1, 1) = K16;
    f.dst.Fill(UInt16(1));
    CopySprite16(f.src.Handle(), f.dst.Handle(), nullptr, &f.s, &f.d, nullptr, 1, 5, f.lookup.data(), nullptr,
                 0, 0, 0, nullptr);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            // The destination rectangle spans columns 1 to 4 and rows 1 to 3. The key pixel at (1,
            // 1) of the source lands at (2, 2) and is skipped: mode 1 tests the source pixel, not
            // the colour painted in its place.
            const bool inside = x >= 1 && x < 5 && y >= 1 && y < 4;
            const bool key = x == 2 && y == 2;
            EXPECT_EQ(f.dst.At(x, y), inside && !key ? f.lookup[5] : 1) << x << "," << y;
        }
}

TEST(SpriteDispatch, ModeThreeSkipsPixelsWhoseEntryIsTheKey)
{
    Fixture16 f;
    f.src.Fill(UInt16(7));
    // Pixel 8 is drawn through an entry that is the key, pixel 7 through an ordinary one. Mode 3
    // therefore leaves the first destination pixel at 1 and draws the second.
    f.src.At(0, 0) = 8;
    f.lookup[7] = 0x0123;
    f.lookup[8] = K16;
    f.dst.Fill(UInt16(1));
    CopySprite16(f.src.Handle(), f.dst.Handle(), nullptr, &f.s, &f.d, nullptr, 3, -1, f.lookup.data(),
                 nullptr, 0, 0, 0, nullptr);
    EXPECT_EQ(f.dst.At(1, 1), 1);
    EXPECT_EQ(f.dst.At(2, 1), 0x0123);
}

TEST(SpriteDispatch, TranslucencyTableCountsOnlyAtEightBits)
{
    std::vector<UInt8> trans(65536, 3);
    Fixture16 f;
    const BasicCall& c16 = f.Call(0, -1, nullptr, trans.data());
    // The table must be gone from both the slot and the argument, or a kernel without translucency
    // would be handed a table of the wrong pixel size.
    EXPECT_EQ(c16.slot, 0);
    EXPECT_EQ(c16.trans, nullptr);

    Map<UInt32> src32(4, 3), dst32(6, 5);
    basicCALL = BasicCall{};
    DispatchSprite(BasicRecorder<UInt32>(), false, src32.Handle(), dst32.Handle(), nullptr, &f.s, &f.d,
                   nullptr, 0, -1, nullptr, trans.data(), 0, 0, 0, nullptr);
    EXPECT_EQ(basicCALL.slot, 0);
    EXPECT_EQ(basicCALL.trans, nullptr);

    Map<UInt8> src8(4, 3), dst8(6, 5);
    basicCALL = BasicCall{};
    DispatchSprite(BasicRecorder<UInt8>(), false, src8.Handle(), dst8.Handle(), nullptr, &f.s, &f.d, nullptr,
                   0, 0x1FF, nullptr, trans.data(), 0, 0, 0, nullptr);
    // At 8 bits the table stays and adds its bit to the colour's. A colour of 0x1FF is still a
    // colour here, although its low byte is all ones.
    EXPECT_EQ(basicCALL.slot, kSlotTrans | kSlotColor);
    EXPECT_EQ(basicCALL.trans, trans.data());

    // Drawn: 16 and 32 bits unchanged by the table, 8 bits through it.
    src8.Fill(UInt8(4));
    CopySprite8(src8.Handle(), dst8.Handle(), nullptr, &f.s, &f.d, nullptr, 0, -1, nullptr, trans.data(), 0,
                0, 0, nullptr);
    // Every entry of the table is 3, so a 3 shows that the pixel went through it; at 32 bits the
    // source's 4 arrives unchanged.
    EXPECT_EQ(dst8.At(1, 1), 3);
    src32.Fill(UInt32(4));
    CopySprite32(src32.Handle(), dst32.Handle(), nullptr, &f.s, &f.d, nullptr, 0, -1, nullptr, trans.data(),
                 0, 0, 0, nullptr);
    EXPECT_EQ(dst32.At(1, 1), 4u);
}

TEST(SpriteDispatch, EightBitColourIndexesItsTableByTheLowByte)
{
    std::vector<UInt8> lookup(256);
    for (int i = 0; i < 256; ++i)
        lookup[size_t(i)] = UInt8(255 - i);
    Map<UInt8> src(2, 2), dst(2, 2);
    const Rect r = R(0, 0, 2, 2);
    basicCALL = BasicCall{};
    DispatchSprite(BasicRecorder<UInt8>(), false, src.Handle(), dst.Handle(), nullptr, &r, &r, nullptr, 0,
                   0x1FE, lookup.data(), nullptr, 0, 0, 0, nullptr);
    // The low byte of 0x1FE is 254, and entry 254 is 255 - 254 = 1.
    EXPECT_EQ(basicCALL.color, 1);
    EXPECT_EQ(basicCALL.slot, kSlotColor);
}

TEST(SpriteDispatch, ThirtyTwoBitAllOnesIsNoColour)
{
    Map<UInt32> src(2, 2), dst(2, 2);
    const Rect r = R(0, 0, 2, 2);
    basicCALL = BasicCall{};
    DispatchSprite(BasicRecorder<UInt32>(), false, src.Handle(), dst.Handle(), nullptr, &r, &r, nullptr, 0,
                   SInt32(0xFFFFFFFF), nullptr, nullptr, 0, 0, 0, nullptr);
    // As a signed number 0xFFFFFFFF is -1, the value that means no colour, so at 32 bits that
    // colour can't be asked for.
    EXPECT_EQ(basicCALL.slot, 0);
    // A table entry of all ones folded into the colour is no colour either.
    std::vector<UInt32> lookup(16, 0xFFFFFFFFu);
    basicCALL = BasicCall{};
    DispatchSprite(BasicRecorder<UInt32>(), false, src.Handle(), dst.Handle(), nullptr, &r, &r, nullptr, 0, 3,
                   lookup.data(), nullptr, 0, 0, 0, nullptr);
    // The folding takes entry 3, which reads as -1, and drops the table as well. What is left is a
    // plain copy in slot 0.
    EXPECT_EQ(basicCALL.slot, 0);
    EXPECT_EQ(basicCALL.color, -1);
    EXPECT_EQ(basicCALL.lookup, nullptr);
}

TEST(SpriteDispatch, KernelArgumentsOfAClippedCopy)
{
    // A 4 x 3 source at (2, 1) of a map with bounds from (10, 20), drawn at
    // (-3, 1) of a destination with bounds from (-5, -5): 3 columns cut.
    Map<UInt16> src(8, 6, 10, 20, 2), dst(9, 7, -5, -5, 3), mask(9, 8, 40, 40);
    const Rect s = R(12, 21, 16, 24), d = R(-8, -4, -4, -1), maskRect = R(-4, -2, 0, 1);
    basicCALL = BasicCall{};
    DispatchSprite(BasicRecorder<UInt16>(), false, src.Handle(), dst.Handle(), mask.Handle(), &s, &d, nullptr,
                   1, -1, nullptr, nullptr, 0, 0, 0, &maskRect);
    const BasicCall& c = basicCALL;
    ASSERT_TRUE(c.called);
    EXPECT_EQ(c.slot, kSlotMask);
    // The source rectangle starts at offset (2, 1) of its map, and the 3 columns cut at the left
    // move the start to column 5.
    EXPECT_EQ(c.src, &src.At(5, 1));
    EXPECT_EQ(c.dst, &dst.At(0, 1));
    // The mask rectangle is in destination coordinates; its walk starts
    // 3 pixels right of its left edge.
    EXPECT_EQ(c.mask, &mask.At(1 + 3, 3));
    EXPECT_EQ(c.srcStep, 1);
    // Rows are counted in pixels, padding included, and not in bytes: 8 + 2 for the source and 9 +
    // 3 for the destination.
    EXPECT_EQ(c.srcRow, 10);
    EXPECT_EQ(c.dstRow, 12);
    EXPECT_EQ(c.maskRow, 9);
    // One pixel is drawn per row, so 10 - 1 = 9 leads from the end of one source row to the start
    // of the next.
    EXPECT_EQ(c.srcRowSkip, -1 + 10);
    EXPECT_EQ(c.width, 1);
    // The distance to the end of the drawing in pixels, 3 rows of 12.
    EXPECT_EQ(c.dstEnd, 3 * 12);
    // Both are 0 for an unscaled call; the recorder goes by rowMod to tell whether there is a
    // scale table to save.
    EXPECT_EQ(c.rowInc, 0);
    EXPECT_EQ(c.rowMod, 0);

    // Rotation 2 of the same: the walk starts at the bottom right and moves
    // left; the 3 cut columns come off the source's right.
    basicCALL = BasicCall{};
    DispatchSprite(BasicRecorder<UInt16>(), false, src.Handle(), dst.Handle(), nullptr, &s, &d, nullptr, 1,
                   -1, nullptr, nullptr, 0, 0, 2, nullptr);
    // Turned by half, the one visible column comes from the source's left, column 2, and the walk
    // begins in its last row, 3. After one step left, 1 - 10 leads to the row above.
    EXPECT_EQ(basicCALL.src, &src.At(2, 3));
    EXPECT_EQ(basicCALL.srcStep, -1);
    EXPECT_EQ(basicCALL.srcRowSkip, 1 - 10);
}

TEST(SpriteDispatch, RotationIsTakenModuloFour)
{
    Map<UInt16> src(10, 20), dst(20, 10);
    // All 200 pixels differ, so each turn gives a picture of its own and a wrong one can't match
    // by chance.
    src.Fill([n = 0]() mutable { return UInt16(n++ & 0x7FFF); });
    const Rect s = R(0, 0, 10, 20), d = R(0, 0, 20, 10);
    std::vector<UInt16> expected;
    for (SInt8 rotation : {SInt8(1), SInt8(3)}) {
        dst.Fill(UInt16(0));
        CopySprite16(src.Handle(), dst.Handle(), nullptr, &s, &d, nullptr, 0, -1, nullptr, nullptr, 0, 0,
                     rotation, nullptr);
        expected = dst.pixels;
        // 4 and 120 are multiples of four, so all three aliases name the same turn; 3 + 120 = 123
        // still fits in a signed byte.
        for (SInt8 alias : {SInt8(rotation + 4), SInt8(rotation - 4), SInt8(rotation + 120)}) {
            dst.Fill(UInt16(0));
            CopySprite16(src.Handle(), dst.Handle(), nullptr, &s, &d, nullptr, 0, -1, nullptr, nullptr, 0, 0,
                         alias, nullptr);
            EXPECT_EQ(dst.pixels, expected) << int(alias);
        }
    }
}

TEST(SpriteDispatch, QuarterTurnNeedsTheTurnedSize)
{
    Map<UInt16> src(10, 20), wide(20, 10), tall(10, 20);
    src.Fill(UInt16(3));
    const Rect s = R(0, 0, 10, 20), dWide = R(0, 0, 20, 10), dTall = R(0, 0, 10, 20);
    CopySprite16(src.Handle(), wide.Handle(), nullptr, &s, &dWide, nullptr, 0, -1, nullptr, nullptr, 0, 0, 1,
                 nullptr);
    CopySprite16(src.Handle(), tall.Handle(), nullptr, &s, &dTall, nullptr, 0, -1, nullptr, nullptr, 0, 0, 1,
                 nullptr);
    EXPECT_EQ(wide.pixels, std::vector<UInt16>(200, 3));
    // The second call asks for a quarter turn into a rectangle of the unturned size. The copy
    // dispatcher neither scales nor crops to fit, so the map stays empty.
    EXPECT_EQ(tall.pixels, std::vector<UInt16>(200, 0));
}

TEST(SpriteDispatch, MirroringBothWaysIsTheHalfTurn)
{
    Map<UInt32> src(5, 4), a(5, 4), b(5, 4);
    src.Fill([n = 0]() mutable { return UInt32(n++); });
    const Rect r = R(0, 0, 5, 4);
    // An uneven clip, so the two ways of turning must also agree on which source part the clip
    // leaves.
    const Rect clip = R(1, 0, 4, 3);
    CopySprite32(src.Handle(), a.Handle(), nullptr, &r, &r, &clip, 0, -1, nullptr, nullptr, 1, 1, 0, nullptr);
    CopySprite32(src.Handle(), b.Handle(), nullptr, &r, &r, &clip, 0, -1, nullptr, nullptr, 0, 0, 2, nullptr);
    EXPECT_EQ(a.pixels, b.pixels);
    // A fixed point beside the comparison: in a 5 x 4 picture, (1, 0) shows the pixel at (4 - 1, 3
    // - 0).
    EXPECT_EQ(a.At(1, 0), src.At(3, 3));
}

// Each of these would lead a kernel outside a map; the call draws nothing.
TEST(SpriteDispatch, CallsTheKernelsCannotServeDrawNothing)
{
    // The source's bounds start at (2, 2), so s is the whole map while a rectangle one column to
    // the right, outside, already passes its edge.
    Map<UInt16> src(4, 4, 2, 2), dst(6, 6), mask(6, 6), smallMask(3, 3);
    Map<UInt8> src8(4, 4, 2, 2), mask8(6, 6);
    const Rect s = R(2, 2, 6, 6), d = R(1, 1, 5, 5);
    const Rect outside = R(3, 2, 7, 6), empty = R(3, 3, 3, 6), inverted = R(5, 2, 2, 6),
               farMask = R(4, 4, 8, 8);
    // offMap begins at 6, just past the last column and row of the 6 x 6 destination, because
    // right and bottom edges are exclusive.
    const Rect farClip = R(10, 10, 20, 20), offMap = R(6, 6, 10, 10);
    Map<UInt16> noPixels(0, 0);
    Map<UInt16> shortRows(6, 6);
    struct Case
    {
        const char* what;
        PixMapHandle src, dst, mask;
        const Rect *s, *d, *clip, *maskRect;
        SInt32 mode;
    };
    // Two kinds of missing map: a null handle, and a handle that points to a null map pointer.
    PixMapHandle nullHandle = nullptr;
    PixMap* nullMap = nullptr;
    const Case cases[] = {
        {"null source", nullHandle, dst.Handle(), nullptr, &s, &d, nullptr, nullptr, 0},
        {"null destination", src.Handle(), nullHandle, nullptr, &s, &d, nullptr, nullptr, 0},
        {"handle of nothing", &nullMap, dst.Handle(), nullptr, &s, &d, nullptr, nullptr, 0},
        {"null source rectangle", src.Handle(), dst.Handle(), nullptr, nullptr, &d, nullptr, nullptr, 0},
        {"null destination rectangle", src.Handle(), dst.Handle(), nullptr, &s, nullptr, nullptr, nullptr, 0},
        {"source past the map", src.Handle(), dst.Handle(), nullptr, &outside, &d, nullptr, nullptr, 0},
        {"empty source", src.Handle(), dst.Handle(), nullptr, &empty, &d, nullptr, nullptr, 0},
        {"inverted source", src.Handle(), dst.Handle(), nullptr, &inverted, &d, nullptr, nullptr, 0},
        {"8-bit source", src8.Handle(), dst.Handle(), nullptr, &s, &d, nullptr, nullptr, 0},
        {"8-bit mask", src.Handle(), dst.Handle(), mask8.Handle(), &s, &d, nullptr, nullptr, 0},
        {"mask too small", src.Handle(), dst.Handle(), smallMask.Handle(), &s, &d, nullptr, nullptr, 0},
        {"mask rectangle past the mask", src.Handle(), dst.Handle(), mask.Handle(), &s, &d, nullptr, &farMask,
         0},
        {"clip off the destination", src.Handle(), dst.Handle(), nullptr, &s, &d, &farClip, nullptr, 0},
        {"destination off the map", src.Handle(), dst.Handle(), nullptr, &s, &offMap, nullptr, nullptr, 0},
        {"map without pixels", src.Handle(), noPixels.Handle(), nullptr, &s, &d, nullptr, nullptr, 0},
    };
    // Each case runs unscaled and scaled, since the checks have to hold before either kind of
    // kernel. The record is cleared in between, so one call can't hide the other.
    for (const Case& c : cases) {
        basicCALL = BasicCall{};
        DispatchSprite(BasicRecorder<UInt16>(), false, c.src, c.dst, c.mask, c.s, c.d, c.clip, c.mode, -1,
                       nullptr, nullptr, 0, 0, 0, c.maskRect);
        EXPECT_FALSE(basicCALL.called) << c.what;
        basicCALL = BasicCall{};
        DispatchSprite(BasicRecorder<UInt16>(), true, c.src, c.dst, c.mask, c.s, c.d, c.clip, c.mode, -1,
                       nullptr, nullptr, 0, 0, 0, c.maskRect);
        EXPECT_FALSE(basicCALL.called) << c.what << " (scaled)";
    }
    // Rows shorter than the map's width.
    PixMapHandle h = shortRows.Handle();
    (*h)->rowBytes = 10;
    // The row now holds 10 bytes, five 16-bit pixels, for a map 6 wide. The call uses h because
    // another shortRows.Handle() would set rowBytes back to 12.
    basicCALL = BasicCall{};
    DispatchSprite(BasicRecorder<UInt16>(), false, src.Handle(), h, nullptr, &s, &d, nullptr, 0, -1, nullptr,
                   nullptr, 0, 0, 0, nullptr);
    EXPECT_FALSE(basicCALL.called);

    // The depth is checked at every depth: a 16-bit map claiming 8 bits.
    Map<UInt16> liar(4, 4, 2, 2);
    // Set on the Map and not on the record, because Handle copies it into the record at every
    // call.
    liar.pixelSize = 8;
    basicCALL = BasicCall{};
    DispatchSprite(BasicRecorder<UInt8>(), false, liar.Handle(), src8.Handle(), nullptr, &s, &s, nullptr, 0,
                   -1, nullptr, nullptr, 0, 0, 0, nullptr);
    EXPECT_TRUE(basicCALL.called); // rows hold its width at 8 bits: it is a valid 8-bit map
    liar.pixelSize = 24;
    basicCALL = BasicCall{};
    DispatchSprite(BasicRecorder<UInt8>(), false, liar.Handle(), src8.Handle(), nullptr, &s, &s, nullptr, 0,
                   -1, nullptr, nullptr, 0, 0, 0, nullptr);
    EXPECT_FALSE(basicCALL.called);
}

TEST(SpriteDispatch, DestinationStickingOutShowsTheMatchingPart)
{
    // Source pixel (x, y) holds 5y + x, so the expected values below identify both the column and
    // the row they came from.
    Map<UInt16> src(5, 4), dst(6, 6);
    src.Fill([n = 0]() mutable { return UInt16(n++); });
    const Rect s = R(0, 0, 5, 4);
    // Rotation 1 with horizontal mirroring is the transpose: 4 wide, 5 high.
    const Rect d = R(-3, 1, 1, 6);
    CopySprite16(src.Handle(), dst.Handle(), nullptr, &s, &d, nullptr, 0, -1, nullptr, nullptr, 1, 0, 1,
                 nullptr);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            // The rectangle runs from column -3 to 0, so just its last column is visible. In the
            // transpose that column is source row 3 and runs down along x: dst(0, 2) shows src(1,
            // 3), which is 16.
            const bool drawn = x == 0 && y >= 1;
            EXPECT_EQ(dst.At(x, y), drawn ? src.At(y - 1, 3) : 0) << x << "," << y;
        }
}

// ---- the scale table ---------------------------------------------------------------------

TEST(ScaleTable, InitTwiceLeavesOneZeroFilledTable)
{
    InitScaleTable();
    ASSERT_NE(scaleTABLE, nullptr);
    // Overwrites the table so that the second InitScaleTable has to supply zeros and can't pass by
    // keeping the old contents.
    std::fill(scaleTABLE, scaleTABLE + 1024, 7);
    InitScaleTable();
    ASSERT_NE(scaleTABLE, nullptr);
    EXPECT_TRUE(std::all_of(scaleTABLE, scaleTABLE + 1024, [](SInt32 v) { return v == 0; }));
    DisposeScaleTable();
    EXPECT_EQ(scaleTABLE, nullptr);
    // A second disposal finds no table and must leave the pointer null.
    DisposeScaleTable();
    EXPECT_EQ(scaleTABLE, nullptr);
}

// A scaled copy without a table, or wider than the table, makes the table it
// needs; what it draws is what the reference draws.
TEST(ScaleTable, ScaledCopiesMakeOrGrowTheTable)
{
    std::mt19937 rng(77);
    // Widths and whether a table exists beforehand. Counting width + 1 entries, 1023 just fits a
    // table of 1024 and 1024 is the first that doesn't; 12 and the last case begin with no table.
    for (const auto& [width, init] : {std::pair{12, false}, std::pair{1023, true}, std::pair{1024, true},
                                      std::pair{1100, true}, std::pair{1100, false}}) {
        // Each case begins without a table, so one that grew in an earlier case can't help a later
        // one.
        DisposeScaleTable();
        if (init) InitScaleTable();
        // One spare destination column on each side of the drawing, filled with 1, shows a row
        // that starts too early or runs too long.
        TestMap<UInt16> src(width / 2 + 1, 3), dst(width + 2, 4);
        for (auto& p : src.store)
            p = UInt16(rng() & 0x7FFF);
        for (int y = 0; y < dst.height; ++y)
            for (int x = 0; x < dst.row; ++x)
                dst.At(x, y) = 1;
        SpriteCall<UInt16> c;
        c.src = &src;
        c.dst = &dst;
        c.srcRect = MakeRect(0, 0, width / 2 + 1, 3);
        c.dstRect = MakeRect(1, 0, width, 4);
        const TestMap<UInt16> expected = Reference(c, KernelRule{KernelRule::kSlotted, 0}, dst);
        Wrapped<UInt16> srcMap(src, 0, 0), dstMap(dst, 0, 0);
        ScaleSprite16(srcMap.H(), dstMap.H(), nullptr, &c.srcRect, &c.dstRect, nullptr, 0, -1, nullptr,
                      nullptr, 0, 0, 0, nullptr);
        ASSERT_NE(scaleTABLE, nullptr);
        EXPECT_EQ(dst.store, expected.store) << width;
    }
    // Leaves a fresh table for tests that run later, as scaleTABLE is shared by all of them.
    InitScaleTable();
}

// ---- effect tables ------------------------------------------------------------------------

TEST(EffectDispatch, CopyIsTheScaleUnderAnotherName)
{
    InitScaleTable();
    std::vector<UInt16> table(32768);
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = UInt16((i * 7) & 0x7FFF);
    Map<UInt16> src(16, 16), a(34, 34), b(34, 34);
    src.Fill([n = 0]() mutable { return UInt16(n++ % 300); });
    // 16 x 16 drawn at 32 x 32. The copy takes this size without complaint, unlike the basic copy,
    // because it runs the scaling kernels.
    const Rect s = R(0, 0, 16, 16), d = R(1, 1, 33, 33);
    CopySpriteFX16(src.Handle(), a.Handle(), nullptr, &s, &d, nullptr, 0, -1, table.data(), nullptr, 0, 0, 0,
                   nullptr);
    ScaleSpriteFX16(src.Handle(), b.Handle(), nullptr, &s, &d, nullptr, 0, -1, table.data(), nullptr, 0, 0, 0,
                    nullptr);
    EXPECT_EQ(a.pixels, b.pixels);
    // At twice the size, each source pixel covers a 2 x 2 block, so x / 2 and y / 2 give its
    // origin.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(a.At(x + 1, y + 1), table[src.At(x / 2, y / 2)]) << x << "," << y;
    EXPECT_EQ(a.At(0, 0), 0);
}

TEST(EffectDispatch, SlotsAndWhatIsIgnored)
{
    Map<UInt16> src(4, 4), dst(4, 4), mask(4, 4);
    const Rect r = R(0, 0, 4, 4);
    std::vector<UInt16> table(32768, 5);
    std::vector<UInt8> trans(65536, 9);
    const Rect maskRect = R(0, 0, 4, 4);
    struct Case
    {
        const char* what;
        PixMapHandle mask;
        const void* table;
        SInt32 color;
        bool called;
        int slot;
    };
    // An effect needs its table. With a colour the table is folded into it and none is left for
    // the kernel, so the call draws nothing, just as when no table is given.
    const Case cases[] = {
        {"plain", nullptr, table.data(), -1, true, 0},
        {"mask", mask.Handle(), table.data(), -1, true, 1},
        {"no table", nullptr, nullptr, -1, false, 0},
        {"a colour folds the table away", nullptr, table.data(), 3, false, 0},
    };
    for (const Case& c : cases) {
        basicCALL = BasicCall{};
        // The translucency table and the mask rectangle are passed in all cases, also where there
        // is no mask map, to show that they don't change the slot.
        DispatchSpriteFX(EffectRecorder<UInt16>(), src.Handle(), dst.Handle(), c.mask, &r, &r, nullptr, 3,
                         c.color, c.table, trans.data(), 0, 0, 0, &maskRect);
        EXPECT_EQ(basicCALL.called, c.called) << c.what;
        if (!c.called) continue;
        EXPECT_EQ(basicCALL.slot, c.slot) << c.what;
        EXPECT_EQ(basicCALL.mode, 3) << c.what; // the table is kept, so is mode 3
        EXPECT_EQ(basicCALL.color, -1) << c.what;
        // Source and destination have the same size, yet rowInc and rowMod are set and not 0 as in
        // a basic copy: effect calls always take the scaling path.
        EXPECT_EQ(basicCALL.rowInc, 4) << c.what;
        EXPECT_EQ(basicCALL.rowMod, 4) << c.what;
    }

    // Drawn: mode 3 skips pixels whose entry is the key; the translucency
    // table changes nothing.
    src.Fill(UInt16(1));
    // Pixel 2 looks up the key and is skipped, so the 8 stays; pixel 1 looks up 5 and is drawn.
    src.At(0, 0) = 2;
    table[2] = K16;
    dst.Fill(UInt16(8));
    CopySpriteFX16(src.Handle(), dst.Handle(), nullptr, &r, &r, nullptr, 3, -1, table.data(), trans.data(), 0,
                   0, 0, nullptr);
    EXPECT_EQ(dst.At(0, 0), 8);
    EXPECT_EQ(dst.At(1, 0), 5);
}

TEST(EffectDispatch, TestDispatcherReadsAShadowTable)
{
    Map<UInt16> src(2, 1), dst(2, 1);
    src.At(0, 0) = 1;
    src.At(1, 0) = 2;
    std::vector<UInt16> table(32768, 0);
    // An entry with bit 15 set darkens the destination instead of replacing it. Its low part, 16,
    // is half of 32, so 20, 10 and 31 become 10, 5 and 15.
    table[1] = 0x8010;
    const UInt16 grey = UInt16(20 << 10 | 10 << 5 | 31);
    dst.Fill(grey);
    const Rect r = R(0, 0, 2, 1);
    TestSpriteFX16(src.Handle(), dst.Handle(), nullptr, &r, &r, nullptr, 0, -1, table.data(), nullptr, 0, 0,
                   0, nullptr);
    EXPECT_EQ(dst.At(0, 0), UInt16(10 << 10 | 5 << 5 | 15));
    // Entry 2 is 0, with bit 15 clear, and the source pixel itself is drawn.
    EXPECT_EQ(dst.At(1, 0), 2);
}

TEST(EffectDispatch, EightAndThirtyTwoBits)
{
    std::vector<UInt8> table8(256);
    for (int i = 0; i < 256; ++i)
        table8[size_t(i)] = UInt8(i + 1);
    Map<UInt8> src8(3, 3), dst8(6, 6), mask8(6, 6);
    src8.Fill([n = 0]() mutable { return UInt8(n++); });
    mask8.Fill(UInt8(0));
    mask8.At(0, 0) = 9;
    const Rect s = R(0, 0, 3, 3), d = R(0, 0, 6, 6);
    CopySpriteFX8(src8.Handle(), dst8.Handle(), mask8.Handle(), &s, &d, nullptr, 0, -1, table8.data(),
                  nullptr, 0, 0, 0, nullptr);
    EXPECT_EQ(dst8.At(0, 0), 0); // the mask lets through only where it is the key, 0
    EXPECT_EQ(dst8.At(1, 0), 1);
    // The last destination pixel shows source pixel (2, 2), which is 8, and entry 8 is 9.
    EXPECT_EQ(dst8.At(5, 5), 9);

    Map<UInt32> src32(3, 3), dst32(6, 6);
    src32.Fill([n = 0]() mutable { return UInt32(n++); });
    ScaleSpriteFX32(src32.Handle(), dst32.Handle(), nullptr, &s, &d, nullptr, 0, -1, Lookup32().data(),
                    nullptr, 0, 0, 0, nullptr);
    EXPECT_EQ(dst32.At(5, 5), Lookup32()[8]);
}

// ---- placeholders and tables --------------------------------------------------------------

template <typename T>
std::string PlaceholderAlert(const std::array<SpriteKernelT<T>, kSpriteJumpSlots>& table, int slot)
{
    testing::internal::CaptureStderr();
    table[size_t(slot)](0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, -1,
                        nullptr);
    std::istringstream text(testing::internal::GetCapturedStderr());
    std::string message, detail;
    std::getline(text, message);
    std::getline(text, detail);
    EXPECT_EQ(detail, "");
    return message;
}

TEST(SpriteTables, PlaceholdersNameThemselves)
{
    // The tails follow the slot order from 12 to 15, with the mask as the lowest bit and the
    // translucency table as the next. An X before a name marks the option as present.
    const char* kTails[4] = {
        "_X_lookup_X_color___trans___mask_UNUSED", "_X_lookup_X_color___trans_X_mask_UNUSED",
        "_X_lookup_X_color_X_trans___mask_UNUSED", "_X_lookup_X_color_X_trans_X_mask_UNUSED"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(PlaceholderAlert(CopySprite8Jump, 12 + i), std::string("COPY8") + kTails[i]);
        EXPECT_EQ(PlaceholderAlert(CopySprite16Jump, 12 + i), std::string("COPY16") + kTails[i]);
        EXPECT_EQ(PlaceholderAlert(CopySprite32Jump, 12 + i), std::string("COPY32") + kTails[i]);
        EXPECT_EQ(PlaceholderAlert(ScaleSprite8Jump, 12 + i), std::string("SCALE8") + kTails[i]);
        EXPECT_EQ(PlaceholderAlert(ScaleSprite16Jump, 12 + i), std::string("SCALE16") + kTails[i]);
        EXPECT_EQ(PlaceholderAlert(ScaleSprite32Jump, 12 + i), std::string("SCALE32") + kTails[i]);
    }
    // The names alone could match while the tables held other functions, so two entries are
    // compared directly.
    EXPECT_EQ(CopySprite16Jump[12], COPY16_X_lookup_X_color___trans___mask_UNUSED);
    EXPECT_EQ(ScaleSprite32Jump[15], SCALE32_X_lookup_X_color_X_trans_X_mask_UNUSED);
}

TEST(SpriteTables, SlotsHoldTheirKernels)
{
    for (int slot = 0; slot < kSpriteJumpSlots; ++slot) {
        // Three ranges: kernels first, then the placeholders up to slot 15, and from 16 on null
        // entries.
        const bool kernel = slot < kSpriteKernelSlots;
        const bool filled = slot < 16;
        EXPECT_EQ(CopySprite16Jump[size_t(slot)] != nullptr, filled) << slot;
        EXPECT_EQ(ScaleSprite8Jump[size_t(slot)] != nullptr, filled) << slot;
        if (kernel) {
            EXPECT_EQ(CopySprite8Jump[size_t(slot)], kCopyKernels8[slot]);
            EXPECT_EQ(CopySprite32Jump[size_t(slot)], kCopyKernels32[slot]);
            EXPECT_EQ(ScaleSprite16Jump[size_t(slot)], kScaleKernels16[slot]);
        }
        // The generic kernel sorts out the options itself, so one function fills all 16 slots.
        EXPECT_EQ(TestSprite16Jump[size_t(slot)], filled ? &TEST16___lookup___color___trans___mask : nullptr);
        // Effects have just two slots, without and with a mask.
        EXPECT_EQ(TestSpriteFX16Jump[size_t(slot)], slot < 2 ? &TEST16___lookup___color___mask : nullptr);
        // The copy and scale effects share their kernels, so their tables must match slot by slot,
        // null entries included.
        EXPECT_EQ(CopySpriteFX16Jump[size_t(slot)], ScaleSpriteFX16Jump[size_t(slot)]);
    }
    EXPECT_EQ(CopySpriteFX8Jump[1], COPY8_X_mask);
    EXPECT_EQ(ScaleSpriteFX32Jump[0], SCALE32___mask);
}

// ---- the plain depth wrapper ----------------------------------------------------------------

TEST(DepthWrappers, CopySpriteChoosesByTheDestinationsDepth)
{
    const Rect r = R(0, 0, 2, 2);
    Map<UInt8> src8(2, 2), dst8(2, 2);
    Map<UInt16> src16(2, 2), dst16(2, 2);
    Map<UInt32> src32(2, 2), dst32(2, 2);
    // Each depth has its own value, so a wrapper that picked the wrong dispatcher would leave
    // zeros or a wrong number.
    src8.Fill(UInt8(8));
    src16.Fill(UInt16(16));
    src32.Fill(UInt32(32));
    CopySprite(src8.Handle(), dst8.Handle(), nullptr, &r, &r, nullptr, 0, -1, nullptr, nullptr, 0, 0, 0,
               nullptr);
    CopySprite(src16.Handle(), dst16.Handle(), nullptr, &r, &r, nullptr, 0, -1, nullptr, nullptr, 0, 0, 0,
               nullptr);
    CopySprite(src32.Handle(), dst32.Handle(), nullptr, &r, &r, nullptr, 0, -1, nullptr, nullptr, 0, 0, 0,
               nullptr);
    EXPECT_EQ(dst8.pixels, std::vector<UInt8>(4, 8));
    EXPECT_EQ(dst16.pixels, std::vector<UInt16>(4, 16));
    EXPECT_EQ(dst32.pixels, std::vector<UInt32>(4, 32));

    // A null destination, or one of a depth without a dispatcher, is left alone.
    CopySprite(src32.Handle(), nullptr, nullptr, &r, &r, nullptr, 0, -1, nullptr, nullptr, 0, 0, 0, nullptr);
    PixMap* none = nullptr;
    CopySprite(src32.Handle(), &none, nullptr, &r, &r, nullptr, 0, -1, nullptr, nullptr, 0, 0, 0, nullptr);
    Map<UInt32> odd(2, 2);
    // The storage is that of a 32-bit map; the claimed depth of 24 alone must keep the wrapper
    // from drawing.
    odd.pixelSize = 24;
    CopySprite(src32.Handle(), odd.Handle(), nullptr, &r, &r, nullptr, 0, -1, nullptr, nullptr, 0, 0, 0,
               nullptr);
    EXPECT_EQ(odd.pixels, std::vector<UInt32>(4, 0));
}

} // namespace

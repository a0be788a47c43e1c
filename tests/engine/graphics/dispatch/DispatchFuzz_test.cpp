// Random calls of every dispatcher and depth wrapper: small maps of any size,
// bounds and padding (some lying about their depth), rectangles, clips, mask
// and alpha rectangles anywhere, every rotation byte, flips, modes -1 to 20,
// colours -1, 0-0xFFFF and any 32-bit value, with and without tables,
// transform bytes 0-255, mask and alpha maps of the wrong size; and wide
// scaled copies of 1,022 to 1,100 clipped pixels. The maps' blocks are
// exactly their rows, so the sanitizers see any access past them; every call
// must leave the source, mask and alpha maps, the rows' padding and every
// destination pixel outside the clipped destination rectangle as they were.
#include <gtest/gtest.h>

#include "DispatchHarness.h"

#include <algorithm>
#include <optional>

namespace {

constexpr int kCalls = 3000;

class Fuzz
{
  public:
    explicit Fuzz(unsigned seed) : rng(seed) {}

    int Int(int lo, int hi) { return lo + int(rng() % (unsigned(hi) - unsigned(lo) + 1u)); }
    bool Chance(int percent) { return Int(0, 99) < percent; }
    UInt32 Any() { return UInt32(rng()); }

    // A pixel; 32-bit ones carry any byte on top, as the loaders put alpha
    // there, and only their low 24 bits index a table.
    template <typename T> T Pixel()
    {
        if (Chance(25)) {
            if constexpr (sizeof(T) == 1)
                return kKeyColor8;
            else if constexpr (sizeof(T) == 2)
                return kKeyColor16;
            else
                return kKeyColor32;
        }
        return T(Any());
    }

    // Sizes up to maxW x maxH (empty maps too), bounds anywhere, padded rows;
    // sometimes a map claiming a depth it does not have. Answers whether it
    // tells the truth. A tame map is none of these odd ones.
    template <typename T> bool Shape(Map<T>& m, int maxW, int maxH, bool tame)
    {
        const int least = tame || !Chance(5) ? 1 : 0;
        m = Map<T>(Int(least, maxW), Int(least, maxH), Int(-20, 20), Int(-20, 20), Int(0, 2));
        m.Fill([&] { return Pixel<T>(); });
        if (!tame && Chance(6)) {
            static const SInt16 kDepths[] = {1, 8, 16, 24, 32};
            m.pixelSize = kDepths[Int(0, 4)];
        }
        return m.pixelSize == SInt16(sizeof(T) * 8);
    }

    // A rectangle in the map's coordinates, usually meeting it, sometimes
    // empty or inverted.
    template <typename T> Rect Near(const Map<T>& m, int maxSize = 14)
    {
        const int left = m.left + Int(-5, m.width + 2), top = m.top + Int(-5, m.height + 2);
        return R(left, top, left + Int(-1, maxSize), top + Int(-1, maxSize));
    }

    // A rectangle of the given size inside the map (when it fits).
    template <typename T> Rect Inside(const Map<T>& m, int w, int h)
    {
        const int left = m.left + Int(0, std::max(0, m.width - w)),
                  top = m.top + Int(0, std::max(0, m.height - h));
        return R(left, top, left + w, top + h);
    }

    SInt32 Color()
    {
        switch (Int(0, 2)) {
        case 0:
            return -1;
        case 1:
            return Int(0, 0xFFFF);
        default:
            return SInt32(Any());
        }
    }

    SInt8 Rotation() { return Chance(70) ? SInt8(Int(0, 3)) : SInt8(Any()); }
    UInt8 Flip() { return Chance(70) ? UInt8(Int(0, 1)) : UInt8(Any()); }

  private:
    std::mt19937 rng;
};

struct Box
{
    int left, top, right, bottom;
};

// The destination pixels a call may change: its rectangle cut by the clip
// (or the bounds), in pixel offsets.
template <typename T> Box Drawable(const Map<T>& m, const Rect* d, const Rect* clip)
{
    Box b{m.left, m.top, m.left + m.width, m.top + m.height};
    auto cut = [&](const Rect& r) {
        b.left = std::max<int>(b.left, r.left);
        b.top = std::max<int>(b.top, r.top);
        b.right = std::min<int>(b.right, r.right);
        b.bottom = std::min<int>(b.bottom, r.bottom);
    };
    if (d) cut(*d);
    if (clip) cut(*clip);
    return Box{b.left - m.left, b.top - m.top, b.right - m.left, b.bottom - m.top};
}

template <typename T>
void ExpectOnlyDrawable(const Map<T>& before, const Map<T>& after, const Rect* d, const Rect* clip,
                        bool truthful)
{
    ASSERT_EQ(before.pixels.size(), after.pixels.size());
    if (!truthful) return; // read as another depth, its pixels are not ours to place
    const Box b = Drawable(after, d, clip);
    for (int y = 0; y < after.height; ++y)
        for (int x = 0; x < after.row; ++x) {
            const bool inside = x >= b.left && x < b.right && y >= b.top && y < b.bottom;
            if (!inside) {
                ASSERT_EQ(after.At(x, y), before.At(x, y)) << "pixel " << x << "," << y;
            }
        }
}

// One call of a basic or effect dispatcher at depth T; answers whether the
// destination changed.
template <typename T> struct BasicScene
{
    Map<T> src, dst, mask;
    bool srcTrue = true, dstTrue = true, maskTrue = true;
    Rect s{}, d{}, clip{}, maskRect{};
    bool useClip = false, useMask = false, useMaskRect = false;
    SInt32 mode = 0, color = -1;
    const void* lookup = nullptr;
    const void* trans = nullptr;
    UInt8 flipH = 0, flipV = 0;
    SInt8 rotation = 0;
    bool tame = false;

    // effect: the call is an effect-table one, which draws only with a table
    // and no colour.
    void Make(Fuzz& f, const void* table, const void* transTable, bool scaled, bool wide, bool effect = false)
    {
        // Half the calls keep to what a caller would pass, so that many get
        // through the checks; the other half need not.
        tame = f.Chance(50);
        const bool withTable = table && ((tame && effect) || f.Chance(45));
        srcTrue = f.Shape(src, wide ? 1200 : 12, wide ? 3 : 12, tame);
        dstTrue = f.Shape(dst, wide ? 1110 : 12, wide ? 3 : 12, tame);
        maskTrue = f.Shape(mask, wide ? 1110 : 14, wide ? 4 : 14, tame);
        if (tame) {
            mask = Map<T>(dst.width + f.Int(0, 16), dst.height + f.Int(0, 16), f.Int(-9, 9), f.Int(-9, 9),
                          f.Int(0, 2));
            mask.Fill([&] { return f.Chance(50) ? KeyOf() : f.Pixel<T>(); });
        }
        rotation = f.Rotation();
        flipH = f.Flip();
        flipV = f.Flip();
        const bool odd = rotation & 1;
        if (wide) {
            // Wide destinations of 1,022 to 1,100 clipped pixels.
            const int cw = f.Int(1022, 1100);
            dst = Map<T>(cw + f.Int(0, 6), f.Int(1, 3), f.Int(-9, 9), f.Int(-9, 9), f.Int(0, 2));
            dst.Fill([&] { return f.Pixel<T>(); });
            dstTrue = true;
            const int sw = scaled ? f.Int(1, 1200) : cw, sh = f.Int(1, 3);
            src = Map<T>(odd ? sh : sw, odd ? sw : sh, 0, 0, f.Int(0, 2));
            src.Fill([&] { return f.Pixel<T>(); });
            srcTrue = true;
            s = R(0, 0, src.width, src.height);
            const int dw = scaled ? cw + f.Int(0, 30) : cw;
            d = R(dst.left - (dw - cw), dst.top, dst.left + cw, dst.top + (scaled ? f.Int(1, 3) : sh));
            clip = R(dst.left, dst.top - 1, dst.left + cw, dst.top + 5);
            useClip = f.Chance(50);
        } else {
            s = tame || f.Chance(50)
                    ? f.Inside(src, f.Int(1, std::max(1, src.width)), f.Int(1, std::max(1, src.height)))
                    : f.Near(src);
            const int sw = s.right - s.left, sh = s.bottom - s.top;
            const int left = dst.left + f.Int(-3, dst.width - 1), top = dst.top + f.Int(-3, dst.height - 1);
            if (!scaled && (tame || f.Chance(50)))
                d = R(left, top, left + (odd ? sh : sw), top + (odd ? sw : sh));
            else if (tame)
                d = R(left, top, left + f.Int(4, 16), top + f.Int(4, 16));
            else
                d = f.Near(dst, 16);
            useClip = f.Chance(50);
            clip = tame ? Meeting(f, d) : f.Near(dst, 16);
        }
        useMask = f.Chance(40);
        useMaskRect = f.Chance(40);
        maskRect = tame || f.Chance(50) ? f.Inside(mask, d.right - d.left, d.bottom - d.top) : f.Near(mask);
        static const SInt32 kModes[] = {0, 1, 2, 3, 16, 17, 18, 19};
        mode = tame ? kModes[f.Int(0, useMask ? 7 : 3)] : f.Int(-1, 20);
        color = tame && effect ? -1 : f.Color();
        lookup = withTable ? table : nullptr;
        trans = f.Chance(40) ? transTable : nullptr;
    }

    static T KeyOf()
    {
        if constexpr (sizeof(T) == 1)
            return kKeyColor8;
        else if constexpr (sizeof(T) == 2)
            return kKeyColor16;
        else
            return kKeyColor32;
    }

    // A clip that meets the rectangle.
    static Rect Meeting(Fuzz& f, const Rect& r)
    {
        const int x = f.Int(std::min<int>(r.left, r.right), std::max<int>(r.left, r.right));
        const int y = f.Int(std::min<int>(r.top, r.bottom), std::max<int>(r.top, r.bottom));
        return R(x - f.Int(0, 8), y - f.Int(0, 8), x + f.Int(1, 8), y + f.Int(1, 8));
    }

    template <typename Call> bool Run(Call call)
    {
        const Map<T> srcBefore = src, dstBefore = dst, maskBefore = mask;
        call(src.Handle(), dst.Handle(), useMask ? mask.Handle() : nullptr, &s, &d, useClip ? &clip : nullptr,
             mode, color, lookup, trans, flipH, flipV, rotation, useMaskRect ? &maskRect : nullptr);
        EXPECT_EQ(src.pixels, srcBefore.pixels);
        EXPECT_EQ(mask.pixels, maskBefore.pixels);
        ExpectOnlyDrawable(dstBefore, dst, &d, useClip ? &clip : nullptr, dstTrue);
        return dst.pixels != dstBefore.pixels;
    }
};

template <typename T> struct Tables
{
    std::vector<T> lookup, trans;
    Tables() : lookup(sizeof(T) == 1 ? 256 : sizeof(T) == 2 ? 32768 : 0), trans(65536)
    {
        std::mt19937 rng(unsigned(sizeof(T)));
        for (T& e : lookup)
            e = rng() % 5 == 0 ? T(~T(0)) : T(rng());
        for (T& e : trans)
            e = T(rng());
    }
    const void* Lookup() const
    {
        if constexpr (sizeof(T) == 4)
            return Lookup32().data();
        else
            return lookup.data();
    }
};

template <typename T> void FuzzBasic(unsigned seed, bool wide)
{
    Fuzz f(seed);
    Tables<T> tables;
    int drawn = 0, calls = 0;
    const int n = wide ? 60 : kCalls;
    for (int i = 0; i < n; ++i) {
        for (int kind = 0; kind < 3; ++kind) {
            const bool scaled = kind != 0;
            BasicScene<T> scene;
            scene.Make(f, tables.Lookup(), tables.trans.data(), scaled, wide, kind == 2);
            bool changed = false;
            if (kind == 2) {
                // The effect-table dispatchers: every one scales.
                changed = scene.Run([&](auto... a) {
                    if constexpr (sizeof(T) == 1)
                        (f.Chance(50) ? CopySpriteFX8 : ScaleSpriteFX8)(a...);
                    else if constexpr (sizeof(T) == 2)
                        (f.Chance(33)   ? CopySpriteFX16
                         : f.Chance(50) ? ScaleSpriteFX16
                                        : TestSpriteFX16)(a...);
                    else
                        (f.Chance(50) ? CopySpriteFX32 : ScaleSpriteFX32)(a...);
                });
            } else {
                changed = scene.Run([&](auto... a) {
                    if constexpr (sizeof(T) == 1)
                        (scaled ? ScaleSprite8 : CopySprite8)(a...);
                    else if constexpr (sizeof(T) == 2)
                        (scaled ? ScaleSprite16 : f.Chance(50) ? CopySprite16 : TestSprite16)(a...);
                    else
                        (scaled ? ScaleSprite32 : CopySprite32)(a...);
                });
            }
            ++calls;
            drawn += changed;
            if (testing::Test::HasFailure()) {
                ADD_FAILURE() << "call " << i << " kind " << kind;
                return;
            }
        }
    }
    // Enough calls get through the checks to exercise the kernels.
    EXPECT_GT(drawn, calls / 5);
}

TEST(DispatchFuzz, EightBits)
{
    InitScaleTable();
    FuzzBasic<UInt8>(8, false);
}

TEST(DispatchFuzz, SixteenBits)
{
    InitScaleTable();
    FuzzBasic<UInt16>(16, false);
}

TEST(DispatchFuzz, ThirtyTwoBits)
{
    InitScaleTable();
    FuzzBasic<UInt32>(32, false);
}

TEST(DispatchFuzz, WideClippedRows)
{
    InitScaleTable();
    FuzzBasic<UInt8>(1022, true);
    FuzzBasic<UInt16>(1023, true);
    DisposeScaleTable(); // the wide copies make their own
    FuzzBasic<UInt32>(1024, true);
}

// ---- the colour-transform dispatchers and the depth wrappers --------------------------------

struct RGBScene : BasicScene<UInt16>
{
    Map<UInt8> alpha;
    bool useAlpha = false, useAlphaRect = false, alphaIsSource = false;
    Rect alphaRect{};
    std::optional<RGBAColor16> transform;

    void MakeRGB(Fuzz& f, const void* table, bool scaled, bool wide)
    {
        Make(f, table, nullptr, scaled, wide);
        f.Shape(alpha, wide ? 1200 : 14, wide ? 4 : 14, false);
        if (tame || f.Chance(50)) {
            // Often one that holds the source, so the alpha kernels run.
            alpha = Map<UInt8>(src.width + f.Int(0, 2), src.height + f.Int(0, 2), f.Int(-5, 5), f.Int(-5, 5),
                               f.Int(0, 2));
            alpha.Fill([&] { return UInt8(f.Chance(80) ? f.Int(0, 32) : f.Int(0, 255)); });
        }
        useAlpha = f.Chance(45);
        alphaIsSource = useAlpha && !tame && f.Chance(8);
        useAlphaRect = f.Chance(35);
        alphaRect = tame || f.Chance(50) ? f.Inside(src, s.right - s.left, s.bottom - s.top) : f.Near(src);
        if (f.Chance(80)) {
            RGBAColor16 t;
            t.red = UInt8(f.Chance(50) ? f.Int(0, 64) : f.Int(0, 255));
            t.green = f.Chance(40) ? t.red : UInt8(f.Int(0, 255));
            t.blue = f.Chance(40) ? t.red : UInt8(f.Int(0, 255));
            t.alpha = SInt8(f.Chance(50) ? f.Int(0, 32) : f.Int(-128, 127));
            transform = t;
        }
    }

    template <typename Call> bool RunRGB(Call call)
    {
        const Map<UInt16> srcBefore = src, dstBefore = dst, maskBefore = mask;
        const Map<UInt8> alphaBefore = alpha;
        PixMapHandle alphaMap = alphaIsSource ? src.Handle() : useAlpha ? alpha.Handle() : nullptr;
        call(src.Handle(), dst.Handle(), useMask ? mask.Handle() : nullptr, &s, &d, useClip ? &clip : nullptr,
             mode, color, lookup, transform ? &*transform : nullptr, flipH, flipV, rotation,
             useMaskRect ? &maskRect : nullptr, alphaMap, useAlphaRect ? &alphaRect : nullptr);
        EXPECT_EQ(src.pixels, srcBefore.pixels);
        EXPECT_EQ(mask.pixels, maskBefore.pixels);
        EXPECT_EQ(alpha.pixels, alphaBefore.pixels);
        ExpectOnlyDrawable(dstBefore, dst, &d, useClip ? &clip : nullptr, dstTrue);
        return dst.pixels != dstBefore.pixels;
    }
};

void FuzzRGB16(unsigned seed, bool wide)
{
    Fuzz f(seed);
    Tables<UInt16> tables;
    int drawn = 0, calls = 0;
    const int n = wide ? 80 : kCalls;
    for (int i = 0; i < n; ++i) {
        for (int kind = 0; kind < 3; ++kind) {
            RGBScene scene;
            const bool scaled = kind == 1;
            scene.MakeRGB(f, tables.Lookup(), scaled, wide);
            static void (*const kDispatchers[3])(NQ_SPRITE_RGB16_PARAMS) = {
                &CopySpriteRGB16, &ScaleSpriteRGB16, &TestSpriteRGB16};
            drawn += scene.RunRGB(kDispatchers[kind]);
            ++calls;
            if (testing::Test::HasFailure()) {
                ADD_FAILURE() << "call " << i << " kind " << kind;
                return;
            }
        }
    }
    EXPECT_GT(drawn, calls / 5);
}

TEST(DispatchFuzz, ColourTransforms)
{
    InitScaleTable();
    FuzzRGB16(5203, false);
}

TEST(DispatchFuzz, WideColourTransforms)
{
    InitScaleTable();
    FuzzRGB16(1100, true);
}

// The wrappers pass whatever depth they are given; maps of one element type
// claim other depths here.
TEST(DispatchFuzz, DepthWrappers)
{
    InitScaleTable();
    Fuzz f(5103);
    Tables<UInt16> tables;
    for (int i = 0; i < kCalls / 2; ++i) {
        RGBScene scene;
        scene.MakeRGB(f, tables.Lookup(), f.Chance(50), false);
        if (f.Chance(30)) scene.dst.pixelSize = SInt16(f.Chance(50) ? 8 : 32);
        scene.dstTrue = scene.dst.pixelSize == 16;
        switch (f.Int(0, 3)) {
        case 0:
            scene.lookup = nullptr;
            scene.trans = f.Chance(50) ? tables.trans.data() : nullptr;
            scene.Run(CopySprite);
            break;
        case 1:
            scene.RunRGB(CopySpriteRGB);
            break;
        case 2:
            scene.RunRGB(ScaleSpriteRGB);
            break;
        default:
            scene.RunRGB(CopyScaleSpriteRGB);
            break;
        }
        if (testing::Test::HasFailure()) {
            ADD_FAILURE() << "call " << i;
            return;
        }
    }
}

} // namespace

// Every kernel slot against the slow reference model, on random in-contract
// calls: all eight orientations, clipping on every side, masks with and
// without a mask rectangle, every mode from -1 to 20, guard borders around
// the destination and exactly sized source, mask, lookup and scale tables.
#include <gtest/gtest.h>

#include "SpriteHarness.h"

namespace {

constexpr int kCasesPerKernel = 250;

template <typename T> struct Case
{
    TestMap<T> src, dst, mask;
    SpriteCall<T> call;
};

// What the generator may put where. Translucency tables are indexed by
// value x 256 + destination, so at 16 and 32 bits every value that reaches
// one stays below 256; a 32-bit lookup table is indexed by the low 24 bits
// of a pixel, and the tables here are small: a 32-bit source read through
// one has its low 24 bits below 256, and any top byte (alpha).
struct Options
{
    bool lookup = false;
    bool color = false;
    bool trans = false;
    bool mask = false;
    bool shadow = false; // the table is a shadow table
};

template <typename T> class Generator
{
  public:
    explicit Generator(unsigned seed) : rng(seed) {}

    int Int(int lo, int hi) { return lo + int(rng() % unsigned(hi - lo + 1)); }
    bool Chance(int percent) { return Int(0, 99) < percent; }

    T Pixel(bool small)
    {
        const T key = KeyOf<T>();
        if (sizeof(T) == 1 || !small) {
            if (Chance(25)) return key;
            if (Chance(5)) return T(~T(0));
            return T(rng());
        }
        return T(Int(0, 255));
    }

    T MaskPixel() { return Chance(50) ? KeyOf<T>() : T(rng()); }

    void Fill(TestMap<T>& map, bool small)
    {
        for (int y = 0; y < map.height; ++y)
            for (int x = 0; x < map.row; ++x)
                map.At(x, y) = Pixel(small);
    }

    // Fills c in place: the call points into it.
    void Make(Case<T>& c, Walk walk, const Options& o)
    {
        c = Case<T>();
        SpriteCall<T>& call = c.call;
        call.src = &c.src;
        call.dst = &c.dst;
        const bool wide = sizeof(T) > 1;
        const bool transSmall = o.trans && wide;
        const bool srcSmall = transSmall || (o.lookup && sizeof(T) == 4);

        call.rotation = SInt8(Int(0, 3));
        call.flipH = UInt8(Int(0, 2));
        call.flipV = UInt8(Int(0, 2));
        const int sw = Int(1, 12), sh = Int(1, 12);
        const bool odd = call.rotation & 1;
        int dw = odd ? sh : sw, dh = odd ? sw : sh;
        if (walk == Walk::kScale && !Chance(15)) {
            dw = Int(1, 26);
            dh = Int(1, 26);
        }

        const int ml = Int(0, 2), mt = Int(0, 2);
        c.src = TestMap<T>(ml + sw + Int(0, 2), mt + sh + Int(0, 2), Int(0, 3));
        Fill(c.src, srcSmall);
        if (sizeof(T) == 4 && o.lookup && !transSmall)
            for (int y = 0; y < c.src.height; ++y)
                for (int x = 0; x < c.src.row; ++x)
                    c.src.At(x, y) = T(c.src.At(x, y) | (UInt32(Int(0, 255)) << 24));
        call.srcRect = MakeRect(ml, mt, sw, sh);

        Rect k;
        do {
            c.dst = TestMap<T>(Int(1, 30), Int(1, 30), Int(0, 3));
            call.dstRect = MakeRect(Int(-6, c.dst.width - 1), Int(-6, c.dst.height - 1), dw, dh);
            call.clip.reset();
            if (Chance(50))
                call.clip = MakeRect(Int(-4, c.dst.width), Int(-4, c.dst.height), Int(1, 34), Int(1, 34));
            Rect clip;
            if (ClipOf(call, clip, k)) break;
        } while (true);
        Fill(c.dst, transSmall);

        if (o.mask) {
            if (Chance(50)) {
                const int mx = Int(0, 3), my = Int(0, 3);
                c.mask = TestMap<T>(mx + dw + Int(0, 3), my + dh + Int(0, 3), Int(0, 2));
                call.maskRect = MakeRect(mx, my, dw, dh);
            } else
                c.mask = TestMap<T>(c.dst.width, c.dst.height, Int(0, 2));
            for (int y = 0; y < c.mask.height; ++y)
                for (int x = 0; x < c.mask.row; ++x)
                    c.mask.At(x, y) = MaskPixel();
            call.mask = &c.mask;
        }
        if (o.lookup) call.lookup = Table(o.shadow ? 2 : transSmall, sizeof(T) == 2 ? 32768 : 256).data();
        if (o.trans) call.trans = Table(3 + transSmall, 65536).data();
        if (o.color) {
            do
                call.color = SInt32(Pixel(transSmall));
            while (call.color == -1);
        }
        call.mode = Int(-1, 20);
    }

  private:
    // Tables are costly to fill, so each kind is refilled every few cases.
    // Kinds: 0 any pixels, 1 small pixels, 2 shadow entries, 3-4 translucency.
    const std::vector<T>& Table(int kind, size_t size)
    {
        std::vector<T>& t = tables[kind];
        if (t.size() != size || ++uses[kind] % 20 == 0) {
            t.resize(size);
            for (T& e : t) {
                if (kind == 2)
                    e = Chance(50) ? T(0x8000 | (Chance(90) ? Int(0, 32) : Int(0, 0x7FFF)))
                                   : T(rng() & 0x7FFF);
                else
                    e = Pixel(kind == 1 || kind == 4);
            }
        }
        return t;
    }

    std::mt19937 rng;
    std::vector<T> tables[5];
    int uses[5] = {};
};

template <typename T, typename Kernel, typename... Extra>
void RunOne(Case<T>& c, Walk walk, const KernelRule& rule, Kernel kernel, Extra... extra)
{
    const TestMap<T> before = c.dst;
    const TestMap<T> expected = Reference(c.call, rule, before);
    ASSERT_TRUE(Dispatch(c.call, walk, kernel, extra...));
    ASSERT_TRUE(c.dst.GuardsIntact()) << c.call.Describe();
    for (int y = 0; y < c.dst.height; ++y)
        for (int x = 0; x < c.dst.row; ++x)
            ASSERT_EQ(c.dst.At(x, y), expected.At(x, y))
                << "at (" << x << "," << y << ") " << c.call.Describe() << " before " << before.At(x, y);
}

Options SlotOptions(int slot)
{
    Options o;
    o.lookup = slot & kSlotLookup;
    o.color = slot & kSlotColor;
    o.trans = slot & kSlotTrans;
    o.mask = slot & kSlotMask;
    return o;
}

template <typename T> void CheckFamily(Walk walk, const SpriteKernelT<T>* kernels, unsigned seed)
{
    for (int slot = 0; slot < kSpriteKernelSlots; ++slot) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        Generator<T> gen(seed + slot);
        const KernelRule rule{KernelRule::kSlotted, slot};
        for (int n = 0; n < kCasesPerKernel; ++n) {
            Case<T> c;
            gen.Make(c, walk, SlotOptions(slot));
            const T* lookup = c.call.lookup;
            const T* trans = c.call.trans;
            RunOne(c, walk, rule, kernels[slot], lookup, c.call.color, trans);
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
}

template <typename T> void CheckEffect(EffectKernelT<T> kernel, bool mask, unsigned seed)
{
    Generator<T> gen(seed);
    const KernelRule rule{KernelRule::kSlotted, kSlotLookup | (mask ? kSlotMask : 0)};
    Options o;
    o.lookup = true;
    o.mask = mask;
    for (int n = 0; n < kCasesPerKernel; ++n) {
        Case<T> c;
        gen.Make(c, n % 3 ? Walk::kScale : Walk::kCopy, o);
        // The colour argument is not read.
        RunOne(c, Walk::kScale, rule, kernel, c.call.lookup, SInt32(n * 7919));
        if (::testing::Test::HasFatalFailure()) return;
    }
}

} // namespace

TEST(SpriteKernelReference, CopyKernels8)
{
    CheckFamily<UInt8>(Walk::kCopy, kCopyKernels8, 100);
}
TEST(SpriteKernelReference, CopyKernels16)
{
    CheckFamily<UInt16>(Walk::kCopy, kCopyKernels16, 200);
}
TEST(SpriteKernelReference, CopyKernels32)
{
    CheckFamily<UInt32>(Walk::kCopy, kCopyKernels32, 300);
}
TEST(SpriteKernelReference, ScaleKernels8)
{
    CheckFamily<UInt8>(Walk::kScale, kScaleKernels8, 400);
}
TEST(SpriteKernelReference, ScaleKernels16)
{
    CheckFamily<UInt16>(Walk::kScale, kScaleKernels16, 500);
}
TEST(SpriteKernelReference, ScaleKernels32)
{
    CheckFamily<UInt32>(Walk::kScale, kScaleKernels32, 600);
}

TEST(SpriteKernelReference, EffectKernels)
{
    CheckEffect<UInt8>(COPY8___mask, false, 700);
    CheckEffect<UInt8>(COPY8_X_mask, true, 701);
    CheckEffect<UInt16>(COPY16___mask, false, 702);
    CheckEffect<UInt16>(COPY16_X_mask, true, 703);
    CheckEffect<UInt32>(SCALE32___mask, false, 704);
    CheckEffect<UInt32>(SCALE32_X_mask, true, 705);
}

// The generic kernels take their options from the arguments: every
// combination, the mask tested only when one is given.
TEST(SpriteKernelReference, GenericCopyKernel16)
{
    Generator<UInt16> gen(800);
    const KernelRule rule{KernelRule::kGeneric, 0};
    for (int n = 0; n < 16 * kCasesPerKernel / 2; ++n) {
        Options o = SlotOptions(n % 16);
        Case<UInt16> c;
        gen.Make(c, Walk::kCopy, o);
        if (!o.color) c.call.color = -1;
        RunOne(c, Walk::kCopy, rule, TEST16___lookup___color___trans___mask, c.call.lookup, c.call.color,
               c.call.trans);
        if (HasFatalFailure()) return;
    }
}

TEST(SpriteKernelReference, GenericShadowKernel16)
{
    Generator<UInt16> gen(900);
    const KernelRule rule{KernelRule::kShadow, 0};
    for (int n = 0; n < 2 * kCasesPerKernel; ++n) {
        Options o;
        o.lookup = true;
        o.shadow = true;
        o.mask = n & 1;
        Case<UInt16> c;
        gen.Make(c, n % 3 ? Walk::kScale : Walk::kCopy, o);
        RunOne(c, Walk::kScale, rule, TEST16___lookup___color___mask, c.call.lookup, SInt32(-1));
        if (HasFatalFailure()) return;
    }
}

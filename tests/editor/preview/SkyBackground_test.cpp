// The sky behind a level's tiles, checked against a reference fill: the sky
// picture repeated without end, offset by the drift and by the scroll
// position times the parallax factors, under every draw property, for tiles
// inside the view and on its edges.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "NQ_Globals.h"
#include "NQ_Levels.h"
#include "NQ_PixMaps.h"
#include "SkyMaps.h"
#include "LevelSky.h"

namespace {

// White in 15 bits, the tile pixel that lets the sky through. The fills in SetUp rely on it: sky
// pixels stop at 0x7FFD and plain tile pixels at 0x7FFE, so neither can be mistaken for the key.
constexpr UInt16 kKey = 0x7FFF;
constexpr SInt16 kPiece = 32;

// Pixel (h, v) of a 16-bit map.
struct Pixels
{
    UInt8* base = nullptr;
    SInt32 row = 0;
    // The address and row length are copied here, so a map that is made again must be bound again.
    void Bind(PixMapHandle map)
    {
        base = reinterpret_cast<UInt8*>(GetPixBaseAddr(map));
        row = GetPixRowBytes(map);
    }
    // The row length is in bytes, so the row is found on the byte pointer before the cast, and h
    // then counts 16-bit pixels.
    UInt16& operator()(int h, int v) const { return reinterpret_cast<UInt16*>(base + v * row)[h]; }
};

// A level bound to a destination larger than its view, a back map holding a
// sky picture at its top-left, and a tile cache of keyed and plain pixels.
class SkyBackground : public ::testing::Test
{
  protected:
    // 160 rows by 224 columns, set inside a 240 by 320 map, so a drawing that strays past the view
    // lands on pixels the tests compare.
    const Rect view = {24, 40, 24 + 160, 40 + 224}; // top, left, bottom, right
    PixMapHandle dest = nullptr, back = nullptr, cache = nullptr;
    Level level;
    // The fixed seed gives each test the same tiles, drifts and scroll positions on each run. The
    // cache fill in SetUp draws from it first, so changing that fill shifts the values that
    // follow.
    std::mt19937 rng{20261212};
    UInt8 savedDepth = 0;
    Pixels destPx, backPx, cachePx;

    UInt16& Pixel(PixMapHandle map, int h, int v)
    {
        // A map that is neither dest nor back is taken to be the cache; no other map may be
        // passed.
        return map == dest ? destPx(h, v) : map == back ? backPx(h, v) : cachePx(h, v);
    }

    void SetUp() override
    {
        savedDepth = APPL.depth;
        APPL.depth = 16;
        CreatePixMap(16, &dest, Rect{0, 0, 240, 320}, 1, 0, 1);
        CreatePixMap(16, &back, Rect{0, 0, 480, 640}, 1, 0, 1);
        CreatePixMap(16, &cache, Rect{0, 0, 96, 96}, 1, 0, 1);
        destPx.Bind(dest);
        backPx.Bind(back);
        cachePx.Bind(cache);
        for (int v = 0; v < 480; v++)
            for (int h = 0; h < 640; h++)
                Pixel(back, h, v) = UInt16((h * 37 + v * 1031 + (h ^ v) * 7) % 0x7FFE);
        // About a third of the pixels are the key, so nearly any 32 by 32 piece of the cache mixes
        // sky and tile pixels.
        for (int v = 0; v < 96; v++)
            for (int h = 0; h < 96; h++)
                Pixel(cache, h, v) = rng() % 3 == 0 ? kKey : UInt16(rng() % 0x7FFF);
        level.pieceWidth = level.pieceHeight = kPiece;
        level.destRect = view;
        level.SetDestPmap(dest);
        level.SetBackPmap(back);
        // The map, its base address and its row length must describe the same cache, so the three
        // are set together.
        level.tempPmap = cache;
        level.tempBase = reinterpret_cast<UInt8*>(GetPixBaseAddr(cache));
        level.tempRow = SInt16(GetPixRowBytes(cache));
    }

    void TearDown() override
    {
        // The level is a member and outlives TearDown, so it lets go of the cache before the
        // fixture destroys that map.
        level.tempPmap = nullptr;
        DestroyPixMap(&dest);
        DestroyPixMap(&back);
        DestroyPixMap(&cache);
        APPL.depth = savedDepth;
    }

    void Sky(SInt16 w, SInt16 h, SInt32 dx, SInt32 dy, double sH, double sV)
    {
        // Drifts are in 1/256 pixel and sizes in pixels. The scroll position is not set here;
        // tests that need one set it on the level.
        SkyMap& sky = level.skyMap;
        sky.skyWidth = w;
        sky.skyHeight = h;
        sky.driftOffsetH = dx;
        sky.driftOffsetV = dy;
        sky.scrollH = sH;
        sky.scrollV = sV;
    }

    // The dest map filled with a pattern that no drawing produces by chance.
    void FillDest()
    {
        static std::vector<UInt16> pattern;
        if (pattern.empty())
            for (int v = 0; v < 240; v++)
                for (int h = 0; h < 320; h++)
                    pattern.push_back(UInt16(0x5A5A ^ (h * 3 + v * 5)));
        // Copied row by row because the map's rows may be longer than the 640 bytes of 320 pixels.
        for (int v = 0; v < 240; v++)
            std::memcpy(&destPx(0, v), &pattern[size_t(v) * 320], 320 * 2);
    }

    std::vector<UInt16> Snapshot()
    {
        // Rows are packed without padding, so pixel (h, v) is at v * 320 + h, the index Reference
        // uses.
        std::vector<UInt16> out(320 * 240);
        for (int v = 0; v < 240; v++)
            std::memcpy(&out[size_t(v) * 320], &destPx(0, v), 320 * 2);
        return out;
    }

    // The picture offset along one axis, written out apart from the code:
    // the drift brought into range, whole pixels, the parallax sum truncated
    // in double arithmetic, then an exact integer remainder.
    static SInt64 Offset(SInt32 drift, SInt32 size, SInt16 scroll, double factor)
    {
        const SInt64 span = SInt64(size) * 256;
        // The second remainder lifts negative drifts. For a width of 640 the span is 163840, and a
        // drift of -1 becomes 163839, which is pixel 639.
        const SInt64 d = ((SInt64(drift) % span) + span) % span;
        // The drift's fraction is dropped before the sum: 3 pixels of drift, scroll 5 and factor
        // 0.5 give 5.5, then 5. With the factor 1e12 the sum can pass 2^53, where doubles round,
        // so summing in integers could give another offset.
        const double sum = std::trunc(double(d / 256) + double(scroll) * factor);
        // Converting a double outside the 64-bit range is undefined, so such a sum counts as
        // offset 0. The largest one here, about 3.3e16, stays well below the limit.
        if (!std::isfinite(sum) || std::fabs(sum) > 9e18) return 0;
        const SInt64 whole = SInt64(sum);
        // Negative sums wrap too: -197 in a picture 100 wide leaves -97, then 3.
        return ((whole % size) + size) % size;
    }

    // What the dest map must hold after one tile: sky pixel ((sx + i) mod W,
    // (sy + j) mod H) under the tile's own pixels, by property.
    std::vector<UInt16> Reference(const std::vector<UInt16>& before, const Rect& src, const Rect& dst,
                                  char prop, bool clip, SInt16 W, SInt16 H, SInt32 dx, SInt32 dy, double sH,
                                  double sV)
    {
        std::vector<UInt16> out = before;
        // Properties 5 and 6 are expected to draw as 2 does, and 1 leaves the map untouched.
        // Property 0 ignores the tile's pixels, while the remaining ones put them over the sky.
        if (prop == 5 || prop == 6) prop = 2;
        if (prop == 1) return out;
        const bool keyed = prop != 0;
        // A size below 1 means no picture. Offset is then skipped, as it would divide by zero.
        const bool sky = W >= 1 && H >= 1;
        const SInt64 ox = sky ? Offset(dx, W, level.scrollX, sH) : 0;
        const SInt64 oy = sky ? Offset(dy, H, level.scrollY, sV) : 0;
        for (int j = 0; j < dst.bottom - dst.top; j++)
            for (int i = 0; i < dst.right - dst.left; i++) {
                const int h = dst.left + i, v = dst.top + j;
                // This has to come before the index below: an edge tile can start at row -7, above
                // the map itself. Without clip the caller must pass a tile inside the map.
                if (clip && (h < view.left || h >= view.right || v < view.top || v >= view.bottom)) continue;
                UInt16& d = out[size_t(v) * 320 + size_t(h)];
                const UInt16 t = Pixel(cache, src.left + i, src.top + j);
                if (keyed && t != kKey) {
                    d = t;
                    continue;
                }
                // With no picture, a key pixel leaves what the map held before.
                if (!sky) continue;
                // The sky is anchored to the view's corner, not the map's. A tile over the left
                // border makes the middle term negative, down to -31, hence the double remainder.
                const SInt64 x = ((ox + (dst.left - view.left) + i) % W + W) % W;
                const SInt64 y = ((oy + (dst.top - view.top) + j) % H + H) % H;
                d = Pixel(back, int(x), int(y));
            }
        return out;
    }

    // A tile wholly inside the view, or (edge) one that straddles its border.
    Rect RandomTile(bool edge)
    {
        SInt16 left, top;
        if (!edge) {
            // The + 1 lets a tile lie flush with the far border: left runs from 40 to 232, and 232
            // + 32 is the view's right, 264.
            left = SInt16(view.left + rng() % (view.right - view.left - kPiece + 1));
            top = SInt16(view.top + rng() % (view.bottom - view.top - kPiece + 1));
        } else {
            const int side = rng() % 4;
            left = SInt16(view.left + rng() % (view.right - view.left - kPiece + 1));
            top = SInt16(view.top + rng() % (view.bottom - view.top - kPiece + 1));
            // From 1 to 31 pixels stay inside, so the tile crosses the chosen border without
            // leaving the view entirely. On the other axis it keeps its inside position.
            const SInt16 in = SInt16(1 + rng() % (kPiece - 1));
            if (side == 0) left = SInt16(view.left - kPiece + in);
            if (side == 1) left = SInt16(view.right - in);
            if (side == 2) top = SInt16(view.top - kPiece + in);
            if (side == 3) top = SInt16(view.bottom - in);
        }
        return {top, left, SInt16(top + kPiece), SInt16(left + kPiece)};
    }
};

// 450 placements (3 sizes, 25 factor pairs, 6 rounds) are each drawn under ten properties. The
// whole map is compared, so a pixel written outside the tile or the view fails as well.
TEST_F(SkyBackground, EveryPropertyMatchesTheReferenceFill)
{
    const double factors[] = {0, 0.5, 1, -2, 1e12};
    // A tile is wider and higher than the 16 by 16 picture, so the sky must repeat within it; 100
    // by 37 gives wraps that don't line up with the tiles.
    const SInt16 sizes[][2] = {{640, 480}, {100, 37}, {16, 16}};
    for (const auto& size : sizes)
        for (double sH : factors)
            for (double sV : factors)
                for (int round = 0; round < 6; round++) {
                    const bool edge = round % 2 == 1;
                    // The conversion to signed covers the full 32-bit range, negative drifts
                    // included.
                    const SInt32 dx = SInt32(rng()), dy = SInt32(rng());
                    level.scrollX = SInt16(rng() % 32768);
                    level.scrollY = SInt16(rng() % 32768);
                    const Rect dst = RandomTile(edge);
                    // At most 63, so the 32-pixel source ends within the 96-pixel cache.
                    const SInt16 sl = SInt16(rng() % 64), st = SInt16(rng() % 64);
                    const Rect src = {st, sl, SInt16(st + kPiece), SInt16(sl + kPiece)};
                    for (char prop = 0; prop <= 9; prop++) {
                        // Set again for each property, because drawing writes the reduced drift
                        // back into the sky map.
                        Sky(size[0], size[1], dx, dy, sH, sV);
                        FillDest();
                        const std::vector<UInt16> before = Snapshot();
                        if (edge)
                            BackProc_Clip(&level, &src, &dst, prop);
                        else
                            BackProc_NoClip(&level, &src, &dst, prop);
                        const std::vector<UInt16> want =
                            Reference(before, src, dst, prop, edge, size[0], size[1], dx, dy, sH, sV);
                        const std::vector<UInt16> got = Snapshot();
                        ASSERT_EQ(got, want)
                            << "picture " << size[0] << "x" << size[1] << ", sH " << sH << ", sV " << sV
                            << ", drift " << dx << "," << dy << ", scroll " << level.scrollX << ","
                            << level.scrollY << ", tile (" << dst.left << "," << dst.top << "), property "
                            << int(prop) << (edge ? ", edge" : ", inside");
                    }
                }
}

TEST_F(SkyBackground, WithoutAPictureOnlyTheKeyedTileIsDrawn)
{
    // Sizes a sky map may leave behind: never set, zero, negative.
    const SInt16 sizes[][2] = {{0, 0}, {640, 0}, {0, 480}, {-5, 100}};
    const Rect dst = {SInt16(view.top + 32), SInt16(view.left + 32), SInt16(view.top + 64),
                      SInt16(view.left + 64)};
    // Hangs 8 pixels over both the top and the left border, so 24 by 24 pixels remain in view.
    const Rect edgeDst = {SInt16(view.top - 8), SInt16(view.left - 8), SInt16(view.top + 24),
                          SInt16(view.left + 24)};
    const Rect src = {0, 0, kPiece, kPiece};
    for (const auto& size : sizes)
        for (char prop = 0; prop <= 9; prop++)
            for (bool edge : {false, true}) {
                Sky(size[0], size[1], -77, 123, 0.5, 1);
                FillDest();
                const std::vector<UInt16> before = Snapshot();
                const Rect& d = edge ? edgeDst : dst;
                if (edge)
                    BackProc_Clip(&level, &src, &d, prop);
                else
                    BackProc_NoClip(&level, &src, &d, prop);
                // The drift and factors are passed as 0 because Reference doesn't read them
                // without a picture.
                EXPECT_EQ(Snapshot(), Reference(before, src, d, prop, edge, size[0], size[1], 0, 0, 0, 0))
                    << size[0] << "x" << size[1] << ", property " << int(prop);
            }
}

TEST_F(SkyBackground, TheDriftIsBroughtIntoRangeAndKept)
{
    const Rect dst = {view.top, view.left, SInt16(view.top + kPiece), SInt16(view.left + kPiece)};
    const struct
    {
        SInt32 in, wantH;
    } drifts[] = {
        {-1, 640 * 256 - 1}, {640 * 256, 0}, {640 * 256 + 5, 5}, {INT32_MIN, 131072}, {INT32_MAX, 32767}};
    for (const auto& d : drifts) {
        Sky(640, 480, d.in, d.in, 0, 0);
        // The destination also serves as source: it fits the cache, and property 0 ignores the
        // tile's pixels.
        BackProc_NoClip(&level, &dst, &dst, 0);
        // INT32_MIN leaves -32768 after whole spans of 163840, and adding one span gives 131072.
        EXPECT_EQ(level.skyMap.driftOffsetH, d.wantH) << d.in;
        // The height has its own span, 480 * 256 = 122880, so the horizontal results don't apply
        // and the range alone is checked.
        EXPECT_GE(level.skyMap.driftOffsetV, 0);
        EXPECT_LT(level.skyMap.driftOffsetV, 480 * 256);
    }
}

TEST_F(SkyBackground, HalfParallaxMovesTheSkyHalfTheScroll)
{
    const Rect dst = {view.top, view.left, SInt16(view.top + kPiece), SInt16(view.left + kPiece)};
    Sky(640, 480, 0, 0, 0.5, 0);
    level.scrollX = 64;
    level.scrollY = 0;
    BackProc_NoClip(&level, &dst, &dst, 0);
    // Scroll 64 times 0.5 is 32, so the view's first column shows the picture's column 32.
    for (int i = 0; i < kPiece; i++)
        EXPECT_EQ(Pixel(dest, view.left + i, view.top), Pixel(back, 32 + i, 0)) << i;
}

TEST_F(SkyBackground, ATileAcrossThePicturesRightEdgeIsTwoStrips)
{
    // The tile's sky starts 8 pixels before the right edge: 8 from there, 24 from column 0.
    const Rect dst = {view.top, view.left, SInt16(view.top + kPiece), SInt16(view.left + kPiece)};
    for (bool edge : {false, true}) {
        Sky(640, 480, (640 - 8) * 256, 0, 0, 0);
        level.scrollX = level.scrollY = 0;
        FillDest();
        if (edge)
            BackProc_Clip(&level, &dst, &dst, 0);
        else
            BackProc_NoClip(&level, &dst, &dst, 0);
        for (int j = 0; j < kPiece; j++) {
            for (int i = 0; i < 8; i++)
                ASSERT_EQ(Pixel(dest, view.left + i, view.top + j), Pixel(back, 632 + i, j));
            for (int i = 8; i < kPiece; i++)
                ASSERT_EQ(Pixel(dest, view.left + i, view.top + j), Pixel(back, i - 8, j));
        }
    }
}

TEST_F(SkyBackground, PropertyOneGetsNothingAndZeroPureSky)
{
    const Rect dst = {SInt16(view.top + 40), SInt16(view.left + 40), SInt16(view.top + 72),
                      SInt16(view.left + 72)};
    const Rect src = {0, 0, kPiece, kPiece};
    Sky(640, 480, 3 * 256, 5 * 256, 0, 0);
    FillDest();
    const std::vector<UInt16> before = Snapshot();
    // Both procedures draw before the one comparison, so a write by either fails it.
    BackProc_NoClip(&level, &src, &dst, 1);
    BackProc_Clip(&level, &src, &dst, 1);
    EXPECT_EQ(Snapshot(), before);
    BackProc_NoClip(&level, &src, &dst, 0);
    // The tile lies 40 pixels into the view and the drift adds 3 across and 5 down, so its corner
    // shows sky pixel (43, 45).
    for (int j = 0; j < kPiece; j++)
        for (int i = 0; i < kPiece; i++)
            ASSERT_EQ(Pixel(dest, dst.left + i, dst.top + j), Pixel(back, 3 + 40 + i, 5 + 40 + j));
}

} // namespace

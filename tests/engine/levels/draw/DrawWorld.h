// A level built in memory for the drawing tests: piece sets with pictures and
// alpha maps drawn from a seed, a destination and a background map, and a
// per-pixel reference compositor written from the drawing rules, pixel by
// pixel, with none of the engine's kernels.
#pragma once

#include <gtest/gtest.h>

#include "NQ_Globals.h"
#include "NQ_LevelsDraw.h"
#include "NQ_PixMaps.h"
#include "NQ_StringUtils.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

// All three channels at 31 with the top bit clear. The rules below treat a source pixel of this
// value as a hole and a cached one as "nothing here".
constexpr UInt16 kKey = 0x7FFF;
// Never drawn by a fixture: marks pixels nothing should have written.
constexpr UInt16 kMarker = 0x1234;

// A xorshift generator, so one seed gives the same level on each run. The results depend on the
// order of calls: one more draw anywhere changes the pieces and pictures made after it, and with
// them the golden pictures.
struct Rng
{
    // Must not be zero: shifts and XORs of zero give zero, and the sequence would stay there.
    UInt32 s;
    explicit Rng(UInt32 seed) : s(seed ? seed : 1) {}
    UInt32 Next()
    {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    // Gives 0 to n - 1. n must be above zero, or the remainder divides by zero.
    int Below(int n) { return int(Next() % UInt32(n)); }
};

// ---- pixel rules, channel by channel ------------------------------------------------

inline int Ch(UInt16 p, int shift)
{
    return (p >> shift) & 31;
}
inline UInt16 Pack(int r, int g, int b)
{
    // Does not mask, so each channel must already lie in 0 to 31; a larger one would spill into
    // its neighbour.
    return UInt16((r << 10) | (g << 5) | b);
}

// Each channel scaled by k/32, rounded down.
inline UInt16 RefShade(UInt16 p, int k)
{
    // A channel of 20 with k = 8 becomes 20 * 8 / 32 = 5; k = 32 would leave it as it is.
    return Pack(Ch(p, 10) * k / 32, Ch(p, 5) * k / 32, Ch(p, 0) * k / 32);
}

// Each channel d + floor(a * (s - d) / 32).
inline int FloorDiv32(int v)
{
    // C++ division rounds towards zero, so negative values need their own branch: -33 gives -((33
    // + 31) / 32) = -2, where plain division gives -1.
    return v >= 0 ? v / 32 : -((-v + 31) / 32);
}
inline UInt16 RefBlend(UInt16 s, UInt16 d, int a)
{
    // Weight 32 gives the source exactly and 0 the destination. Between them the floor pulls a
    // falling channel down: s = 10, d = 20, a = 1 gives 20 + floor(-10 / 32) = 19.
    auto c = [&](int shift) { return Ch(d, shift) + FloorDiv32(a * (Ch(s, shift) - Ch(d, shift))); };
    return Pack(c(10), c(5), c(0));
}

// The table is indexed by source colour. An entry with its top bit set means "dim the destination
// by the low bits over 32"; any other entry makes the source pixel itself opaque.
inline UInt16 RefTrans(UInt16 d, UInt16 s, const UInt16* table, bool partial)
{
    if (partial && s == kKey) return d;
    const UInt16 t = table[s & 0x7FFF];
    // A key-colour destination is left undimmed. Dimming would turn it into an ordinary grey, and
    // the hole in the cache would then show as a solid pixel.
    if (t & 0x8000) return d == kKey ? d : RefShade(d, t & 0x7FFF);
    return s;
}

// Over a second layer: nothing where that layer is the key colour.
inline UInt16 RefTransMask(UInt16 d, UInt16 s, UInt16 under, const UInt16* table, bool partial)
{
    // Here the second layer, not the destination, decides whether there is anything to write on,
    // so even opaque source pixels are dropped over a hole in it.
    if (under == kKey || (partial && s == kKey)) return d;
    const UInt16 t = table[s & 0x7FFF];
    if (t & 0x8000) return RefShade(d, t & 0x7FFF);
    return s;
}

// A key-colour destination takes only fully opaque pixels.
inline UInt16 RefAlpha(UInt16 d, UInt16 s, int a)
{
    // At weight 31 a hole stays a hole; at 32 the blend returns the source unmixed, so no trace of
    // the key colour gets into the result.
    if (d == kKey && a <= 31) return d;
    return RefBlend(s, d, a);
}

// ---- the world ---------------------------------------------------------------------------

// Shadow colour i (1 to 31) dims to i/32.
inline UInt16 ShadowColour(int i)
{
    // i sits in the low five bits, which 0x6000 leaves free, so the 31 colours are distinct.
    return UInt16(0x6000 | i);
}

// Use it in this order: constructor, Init, AddSet, Scatter or direct writes to the grid, Attach,
// then SetXY and DrawFrame. AddSet needs the slots Init prepares, and Scatter needs the lists
// AddSet fills.
class DrawWorld
{
  public:
    Level level;
    // One entry for each 15-bit colour. The level is given a bare pointer to these entries, so the
    // vector must not be resized once attached.
    std::vector<UInt16> shadow;
    std::vector<UInt16> trans;
    // Owned by the world. Attach replaces both, and the destructor destroys whatever is here at
    // the end.
    PixMapHandle dest = nullptr, back = nullptr;
    Rng rng;
    // Pieces of each property, by global number.
    std::vector<UInt16> byProp[10];

    // Both tables start as the identity, which stands for "opaque", and only the special colours
    // are then overwritten.
    explicit DrawWorld(UInt32 seed) : shadow(32768), trans(32768), rng(seed)
    {
        // This is global state, set here so that each test draws in 16-bit pixels whatever ran
        // before it.
        APPL.depth = 16;
        for (UInt32 i = 0; i < 32768; i++)
            shadow[i] = trans[i] = UInt16(i);
        // Colour 0x6000 | i maps to 0x8000 + i. The second table below runs the other way: 0x5000
        // | 1 gives factor 31 and 0x5000 | 31 gives factor 1.
        for (int i = 1; i < 32; i++)
            shadow[ShadowColour(i)] = UInt16(0x8000 + i);
        // The translucency table dims other colours, so 5 and 6 differ from 3 and 4.
        for (int i = 1; i < 32; i++)
            trans[0x5000 | i] = UInt16(0x8000 + 32 - i);
    }

    ~DrawWorld()
    {
        // The level goes first because Attach handed it both maps. The fixture's TearDown then
        // expects psetLIST to be empty, so the sets made by AddSet must be gone by the end of this
        // destructor.
        level.Dispose();
        DestroyPixMap(&dest);
        DestroyPixMap(&back);
    }

    // A colour of no special meaning.
    UInt16 PlainColour()
    {
        // Draws again until the colour is neither key nor marker and both tables map it to itself,
        // so it counts as opaque under either table.
        for (;;) {
            UInt16 c = UInt16(rng.Next() & 0x7FFF);
            if (c != kKey && c != kMarker && shadow[c] == c && trans[c] == c) return c;
        }
    }

    void Init(SInt16 sizeX, SInt16 sizeY, SInt16 layers)
    {
        // A test that wants another piece size sets pieceWidth and pieceHeight before this call,
        // and AddSet then copies them into each set.
        level.Init(sizeX, sizeY, layers, 0);
        level.pmapsOnDemand = 1;
        level.InitPsets();
    }

    // A set of piecesH x piecesV pieces in `slot`, piece i of property props[i % size].
    PieceSet* AddSet(SInt8 slot, const char* name, UInt16 base, SInt16 piecesH, SInt16 piecesV,
                     const std::vector<SInt8>& props, bool withPicture = true)
    {
        // Nothing here deletes the set; from the registration below on, it is reached through
        // psetLIST and the level's slot.
        auto* set = new PieceSet;
        CopyCString(name, set->name);
        set->pieceWidth = SInt16(level.pieceWidth);
        set->pieceHeight = SInt16(level.pieceHeight);
        // The low byte counts columns and the high byte rows. With base 0x0101 and 8 columns,
        // piece 0x0202 is one column and one row on: index 1 + 1 * 8 = 9.
        set->basePiece = base;
        set->piecesH = piecesH;
        set->piecesV = piecesV;
        // Comes after the sizes and the grid, and before numPieces is read to size the piece
        // array.
        set->SetPieceRects();
        set->piece.ManualInit(UInt32(set->numPieces));
        for (SInt16 i = 0; i < set->numPieces; i++) {
            // The list repeats: {1, 2, 9} over 8 pieces gives 1, 2, 9, 1, 2, 9, 1, 2, so byProp[1]
            // gains three pieces and byProp[9] two.
            set->piece[UInt32(i)].prop = props[size_t(i) % props.size()];
            set->piece[UInt32(i)].mask = SInt16(i);
            // Each piece starts as its own animation target; tests redirect single pieces through
            // animTable after their last AddSet.
            set->piece[UInt32(i)].anim = set->GlobalPiece(UInt16(i));
        }
        // Without a picture pmapBase is not set here, and RefResolve treats the pieces of such a
        // set as not drawable.
        if (withPicture) {
            set->pmap = level.MakePoolPixMap(SInt16(piecesH * level.pieceWidth),
                                             SInt16(piecesV * level.pieceHeight), 1, 1);
            set->pmapBase = reinterpret_cast<UInt8*>(GetPixBaseAddr(set->pmap));
            set->pmapRow = SInt16(GetPixRowBytes(set->pmap));
            set->alphaPmap = GetPixMapAlpha(set->pmap);
            set->alphaBase = reinterpret_cast<UInt8*>(GetPixBaseAddr(set->alphaPmap));
            set->alphaRow = SInt16(GetPixRowBytes(set->alphaPmap));
            set->hasAlpha = 1;
            // Painting comes after the base addresses and row sizes are stored, since PixelAt and
            // AlphaAt work from them.
            for (SInt16 i = 0; i < set->numPieces; i++)
                PaintPiece(set, i, set->piece[UInt32(i)].prop);
        }
        psetLIST.push_back(set);
        level.pset[UInt32(slot)] = set;
        // Holds the highest used slot plus one, not a count of sets. Slots may be filled out of
        // order, so the loop below skips empty ones.
        if (level.numPieceSets <= slot) level.numPieceSets = SInt16(slot + 1);
        level.RebuildPieceSetTable();
        for (SInt16 i = 0; i < level.numPieceSets; i++)
            if (level.pset[UInt32(i)]) {
                level.SyncPropTable(SInt8(i));
                level.SyncMaskTable(SInt8(i));
            }
        // Number 0 stands for an empty cell and must have no property.
        level.propTable[0] = 0;
        // Pieces are appended set by set, so byProp[p][0] comes from the first set added that has
        // property p.
        for (SInt16 i = 0; i < set->numPieces; i++) {
            SInt8 p = set->piece[UInt32(i)].prop;
            if (p >= 0 && p <= 9) byProp[p].push_back(set->GlobalPiece(UInt16(i)));
        }
        return set;
    }

    UInt16* PixelAt(PieceSet* set, SInt16 i, int x, int y)
    {
        const Rect& r = set->rect[UInt32(i)];
        // The row size is in bytes and is therefore added before the cast; left and x count 16-bit
        // pixels and are added after it.
        return reinterpret_cast<UInt16*>(set->pmapBase + (r.top + y) * set->pmapRow) + r.left + x;
    }
    UInt8* AlphaAt(PieceSet* set, SInt16 i, int x, int y)
    {
        const Rect& r = set->rect[UInt32(i)];
        // One byte per pixel, found through the same rectangle as the picture.
        return set->alphaBase + (r.top + y) * set->alphaRow + r.left + x;
    }

    // A picture that suits the property: opaque ones without key colour,
    // partial ones with holes, shadows with shadow colours, alpha ones with
    // weights 0 to 32 (blended ones with opaque key-colour pixels too).
    void PaintPiece(PieceSet* set, SInt16 i, SInt8 prop)
    {
        const int w = level.pieceWidth, h = level.pieceHeight;
        const UInt16 a = PlainColour(), b = PlainColour();
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                // A checkerboard of 4 x 4 blocks in two colours.
                UInt16 c = ((x / 4 + y / 4) & 1) ? a : b;
                // Every seventh pixel along a row gets a colour of its own, so a copy shifted by a
                // pixel does not match the expected picture.
                if ((x + 3 * y) % 7 == 0) c = PlainColour();
                // One roll from 0 to 99 decides both the colour and the weight of the pixel, which
                // lets property 9 tie key colour to full weight.
                const int roll = rng.Below(100);
                switch (prop) {
                case 2:
                case 6:
                    if (roll < 40) c = kKey;
                    break;
                case 3:
                    if (roll < 50) c = ShadowColour(1 + rng.Below(31));
                    break;
                case 4:
                    // About 40 percent shadow, 30 percent holes, and the rest plain.
                    if (roll < 40)
                        c = ShadowColour(1 + rng.Below(31));
                    else if (roll < 70)
                        c = kKey;
                    break;
                case 5:
                    if (roll < 50) c = UInt16(0x5000 | (1 + rng.Below(31)));
                    break;
                case 9:
                    // Rolls below 15 also fall under the weight 32 branch below, and that makes
                    // these key-colour pixels opaque.
                    if (roll < 15) c = kKey;
                    break;
                default:
                    break;
                }
                // Property 6 shares its holes with property 2 above; rolls 40 to 69 then become
                // translucent colours and the rest stay plain.
                if (prop == 6 && c != kKey && roll < 70) c = UInt16(0x5000 | (1 + rng.Below(31)));
                *PixelAt(set, i, x, y) = c;
                UInt8 alpha = 32;
                if (prop == 7 || prop == 8) alpha = UInt8(rng.Below(33));
                // Rolls 0 to 29 give full weight, 30 to 44 none, and the others anything from 0 to
                // 32.
                if (prop == 9) alpha = roll < 30 ? 32 : roll < 45 ? 0 : UInt8(rng.Below(33));
                *AlphaAt(set, i, x, y) = alpha;
            }
    }

    // A destination map with a margin around the view, and a background of the
    // same size; both filled with patterns.
    void Attach(Rect view, SInt16 mapWidth, SInt16 mapHeight, SInt16 cacheLayer = 4)
    {
        // A Rect lists top, left, bottom, right, hence height before width.
        Rect bounds = {0, 0, mapHeight, mapWidth};
        DestroyPixMap(&dest);
        DestroyPixMap(&back);
        CreatePixMap(16, &dest, bounds, 1, 0, 1);
        CreatePixMap(16, &back, bounds, 1, 0, 1);
        // ViewMatches later expects this value outside the view, so a write into the margin shows
        // up.
        FillMap(dest, [](int, int) { return kMarker; });
        FillMap(back, [](int x, int y) { return Pack((x / 3) & 31, (y / 5) & 31, (x + y) & 31); });
        // A failed assertion returns from Attach only: the maps are then not handed to the level,
        // and the calling test goes on.
        ASSERT_EQ(level.SetDestRect(&view), 0);
        level.SetDestPmap(dest);
        level.SetBackPmap(back);
        level.cacheLayer = cacheLayer;
        // transTable is not set here; a test that wants properties 5 and 6 drawn sets it itself.
        level.shadowTable = shadow.data();
    }

    static UInt16& At(PixMapHandle pm, int x, int y)
    {
        // x and y count from the map's first pixel and are not checked against its bounds.
        return reinterpret_cast<UInt16*>(GetPixBaseAddr(pm) + y * GetPixRowBytes(pm))[x];
    }

    static void FillMap(PixMapHandle pm, const std::function<UInt16(int, int)>& f)
    {
        const Rect b = GetPixBounds(pm);
        for (int y = 0; y < b.bottom - b.top; y++)
            for (int x = 0; x < b.right - b.left; x++)
                At(pm, x, y) = f(x, y);
    }

    void DrawFrame()
    {
        // Runs through layer 8 even for a level with fewer. With three layers and cache layer 4,
        // Draw(4) is still the call that shows the cache.
        for (SInt16 l = 0; l < 9 || l < level.numLayers; l++)
            level.Draw(l);
    }

    // The list for this property must not be empty, since Below(0) would divide by zero.
    UInt16 Random(int prop) { return byProp[prop][size_t(rng.Below(int(byProp[prop].size())))]; }

    // Fills every layer: `density` percent of its cells, properties drawn from `props`.
    void Scatter(SInt16 layer, int density, const std::vector<int>& props)
    {
        // Writes the given layer only; cells the roll misses keep what they held.
        for (SInt32 c = 0; c < level.numPieces; c++)
            if (rng.Below(100) < density) {
                // Listing a property twice doubles its share: {1, 1, 2, 9} picks an opaque piece
                // half the time.
                const int p = props[size_t(rng.Below(int(props.size())))];
                level.piece[UInt32(layer)][UInt32(c)] = byProp[p].empty() ? 0 : Random(p);
            }
    }
};

// ---- the reference compositor ----------------------------------------------------------

struct RefPiece
{
    const PieceSet* set = nullptr; // null: nothing to draw
    int index = 0;
    // A piece with property 0 may still have a set. RefCompose skips it as a layer of its own but
    // copies its pixels when it lies right under a blended piece.
    int prop = 0; // 0 also for a property that cannot be drawn
};

inline RefPiece RefResolve(const Level& lv, UInt16 stored, bool animated)
{
    RefPiece r;
    if (stored == 0) return r;
    // Read as signed, so a table entry with its high bit set comes out negative and means "in no
    // set".
    const int slot = SInt8(lv.psetTable[stored]);
    if (slot < 0 || slot >= lv.numPieceSets || !lv.pset[UInt32(slot)]) return r;
    const PieceSet* set = lv.pset[UInt32(slot)];
    // The set comes from the stored number, but index and property come from the animation target.
    // A target outside that set draws nothing.
    const UInt16 n = animated ? lv.animTable[stored] : stored;
    // The column is not checked alone: with 4 columns and base 0x0101, 0x0106 gives index 5, a
    // piece of the next row, while 0x0109 gives 8 and is refused in a set of 8.
    const int index =
        ((n & 0xFF) - (set->basePiece & 0xFF)) + ((n >> 8) - (set->basePiece >> 8)) * set->piecesH;
    if (index < 0 || index >= set->numPieces || !set->pmapBase) return r;
    int prop = lv.propTable[n];
    // From here on, a property out of range or lacking its table or alpha map falls back to 0,
    // while set and index stay filled.
    if (prop < 0 || prop > 9) prop = 0;
    if ((prop == 3 || prop == 4) && !lv.shadowTable) prop = 0;
    if ((prop == 5 || prop == 6) && !lv.transTable) prop = 0;
    if (prop >= 7 && !set->alphaBase) prop = 0;
    r.set = set;
    r.index = index;
    r.prop = prop;
    return r;
}

inline UInt16 RefPix(const RefPiece& p, int x, int y)
{
    // The piece must have a set; callers check the set or a non-zero property first.
    const Rect& r = p.set->rect[UInt32(p.index)];
    return reinterpret_cast<const UInt16*>(p.set->pmapBase + (r.top + y) * p.set->pmapRow)[r.left + x];
}

inline int RefAlphaOf(const RefPiece& p, int x, int y)
{
    const Rect& r = p.set->rect[UInt32(p.index)];
    return p.set->alphaBase[(r.top + y) * p.set->alphaRow + r.left + x];
}

// The whole level as the cache rules compose it, and each cell's deciding property.
struct RefImage
{
    int width = 0, height = 0;
    // Row after row in level pixels, for the whole level. The engine's own cache holds a window of
    // it, found through GetTempRect.
    std::vector<UInt16> cache;
    std::vector<int> deciding;
};

inline RefImage RefCompose(const Level& lv)
{
    const int pw = lv.pieceWidth, ph = lv.pieceHeight;
    // A level with three layers and cache layer 4 is cached up to layer 2. A level without layers
    // gives -1, which the code below allows for.
    const int top = std::min<int>(lv.cacheLayer, lv.numLayers - 1);
    RefImage im;
    im.width = lv.sizeX * pw;
    im.height = lv.sizeY * ph;
    im.cache.assign(size_t(im.width) * im.height, kKey);
    im.deciding.assign(size_t(lv.numPieces), 0);
    for (int cell = 0; cell < lv.numPieces; cell++) {
        std::vector<RefPiece> p(size_t(std::max(top + 1, 0)));
        // Cached layers take the stored piece number; the animation target counts only in the
        // upper layers, which RefView draws.
        for (int k = 0; k <= top; k++)
            p[size_t(k)] = RefResolve(lv, lv.piece[UInt32(k)][UInt32(cell)], false);
        // True when the next cached layer holds a blended piece. Such a piece mixes with the layer
        // right under it, so that layer must not be drawn by itself.
        auto blendAbove = [&](int k) { return k + 1 <= top && p[size_t(k + 1)].prop == 9; };

        // Searches downwards past empty layers and stops at 1, 8 or 9; otherwise the lowest
        // non-empty piece decides. Layers 2, 0, 1, 3, 0 counted from the bottom give 1, and 2, 0,
        // 0, 3, 0 give 2.
        int d = 0;
        for (int k = top; k >= 0; k--) {
            if (p[size_t(k)].prop == 0) continue;
            d = p[size_t(k)].prop;
            if (d == 1 || d == 8 || d == 9) break;
        }
        im.deciding[size_t(cell)] = d;

        // Composing starts at the highest opaque piece not used up by a blend above it, as it
        // covers all below. If there is none, it starts at layer 0.
        int start = top;
        while (start > 0 && !(p[size_t(start)].prop == 1 && !blendAbove(start)))
            start--;
        const int cx = (cell % lv.sizeX) * pw, cy = (cell / lv.sizeX) * ph;
        for (int y = 0; y < ph; y++)
            for (int x = 0; x < pw; x++) {
                if (top < 0) break;
                UInt16 v = kKey, scratch = kKey;
                int k0 = start;
                if (start == 0) {
                    if (blendAbove(0)) {
                        k0 = 0;
                    } else {
                        // Layer 0 is copied as it is whatever its property, key colour and shadow
                        // colours included, because there is nothing under it to apply a rule to.
                        v = p[0].prop == 0 ? kKey : RefPix(p[0], x, y);
                        k0 = 1;
                    }
                }
                for (int k = k0; k <= top; k++) {
                    const RefPiece& q = p[size_t(k)];
                    if (blendAbove(k)) {
                        // Kept aside for the next layer and not written to v. If this piece is
                        // itself blended, its raw pixels are used, not a blend.
                        scratch = q.set ? RefPix(q, x, y) : kKey;
                        continue;
                    }
                    if (q.prop == 0) continue;
                    const UInt16 s = RefPix(q, x, y);
                    switch (q.prop) {
                    case 1:
                        v = s;
                        break;
                    case 2:
                        if (s != kKey) v = s;
                        break;
                    case 3:
                        v = RefTrans(v, s, lv.shadowTable, false);
                        break;
                    case 4:
                        v = RefTrans(v, s, lv.shadowTable, true);
                        break;
                    case 5:
                        v = RefTrans(v, s, lv.transTable, false);
                        break;
                    case 6:
                        v = RefTrans(v, s, lv.transTable, true);
                        break;
                    case 7:
                    case 8:
                        v = RefAlpha(v, s, RefAlphaOf(q, x, y));
                        break;
                    case 9: {
                        // The blend works on the layer set aside, not on what is composed so far.
                        // Where it yields the key colour, v keeps the lower layers.
                        const UInt16 blended = RefAlpha(scratch, s, RefAlphaOf(q, x, y));
                        if (blended != kKey) v = blended;
                        break;
                    }
                    }
                }
                im.cache[size_t(cy + y) * im.width + cx + x] = v;
            }
    }
    return im;
}

// The view as the destination shows it after drawing every layer: the cache
// over the background by the cell's deciding property, then the upper layers.
// `background` gives the background at a destination point.
inline std::vector<UInt16> RefView(const Level& lv, const RefImage& im,
                                   const std::function<UInt16(int, int)>& background)
{
    const Rect& v = lv.destRect;
    const int W = v.right - v.left, H = v.bottom - v.top;
    const int pw = lv.pieceWidth, ph = lv.pieceHeight;
    const int top = std::min<int>(lv.cacheLayer, lv.numLayers - 1);
    std::vector<UInt16> out(size_t(W) * H);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            // View coordinates become level pixels here. The background below is asked for in
            // destination coordinates instead, so it does not move with the scroll.
            const int lx = lv.scrollX + x, ly = lv.scrollY + y;
            const int cell = (ly / ph) * lv.sizeX + lx / pw;
            const int px = lx % pw, py = ly % ph;
            const UInt16 cached = im.cache[size_t(ly) * im.width + lx];
            const UInt16 bg = background(v.left + x, v.top + y);
            int d = im.deciding[size_t(cell)];
            if (d == 5 || d == 6) d = 2;
            // Property 1 shows the slot without a key test and 0 ignores it; the others let the
            // background through where the slot is the key colour.
            UInt16 o = d == 0 ? bg : d == 1 ? cached : (cached != kKey ? cached : bg);
            for (int k = top + 1; k < lv.numLayers; k++) {
                const RefPiece q = RefResolve(lv, lv.piece[UInt32(k)][UInt32(cell)], true);
                if (q.prop == 0) continue;
                const UInt16 s = RefPix(q, px, py);
                switch (q.prop) {
                case 1:
                    o = s;
                    break;
                case 2:
                case 9:
                    // Above the cache a blended piece is drawn like a partial one: its weights are
                    // not used.
                    if (s != kKey) o = s;
                    break;
                case 3:
                    // Shadows read the cached pixel as their mask, so they fall on cached pieces
                    // and leave the bare background undimmed.
                    o = RefTransMask(o, s, cached, lv.shadowTable, false);
                    break;
                case 4:
                    o = RefTransMask(o, s, cached, lv.shadowTable, true);
                    break;
                case 5:
                    // Translucent pieces test the destination drawn so far, not the cached pixel,
                    // and so can dim the background.
                    o = RefTrans(o, s, lv.transTable, false);
                    break;
                case 6:
                    o = RefTrans(o, s, lv.transTable, true);
                    break;
                case 7:
                case 8:
                    o = RefAlpha(o, s, RefAlphaOf(q, px, py));
                    break;
                }
            }
            out[size_t(y) * W + x] = o;
        }
    return out;
}

// Compares the view in the destination with the reference, and checks that
// nothing outside the view was written. Reports the first few differences.
inline ::testing::AssertionResult ViewMatches(DrawWorld& w, const std::vector<UInt16>& expected)
{
    const Rect& v = w.level.destRect;
    const int W = v.right - v.left;
    const Rect b = GetPixBounds(w.dest);
    int bad = 0;
    std::string first;
    for (int y = 0; y < b.bottom; y++)
        for (int x = 0; x < b.right; x++) {
            const bool inside = x >= v.left && x < v.right && y >= v.top && y < v.bottom;
            // The expected picture is read inside the view only, so an empty vector will do for an
            // empty view.
            const UInt16 want = inside ? expected[size_t(y - v.top) * W + (x - v.left)] : kMarker;
            const UInt16 got = DrawWorld::At(w.dest, x, y);
            // Counts each difference but describes just the first four.
            if (got != want && bad++ < 4)
                first += " (" + std::to_string(x) + "," + std::to_string(y) + "): got " +
                         std::to_string(got) + " want " + std::to_string(want) + ";";
        }
    if (bad == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << bad << " pixels differ at scroll (" << w.level.scrollX << ", "
                                         << w.level.scrollY << "):" << first;
}

inline std::vector<UInt16> RefViewOf(DrawWorld& w)
{
    // Composed anew from the level's present state, so it must be called after the edit or scroll
    // it is meant to reflect.
    const RefImage im = RefCompose(w.level);
    PixMapHandle back = w.back;
    return RefView(w.level, im, [back](int x, int y) { return DrawWorld::At(back, x, y); });
}

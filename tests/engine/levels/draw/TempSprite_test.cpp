// Sprites drawn cell by cell with the tile cache (and the chosen layers' piece
// masks) as their mask, and the table copy that turns mask pixels transparent.
#include "DrawWorld.h"

#include "NQ_Sprites.h"

namespace {

constexpr int kSheetAcross = 4, kSheetDown = 2; // 8 mask cells of 32 x 32

// Each test draws the sprite twice at the same rects: through CopyTempSprite or its RGB twin into
// w.dest, and with the unmasked copy into plain. Matches then expects the pixel from plain
// wherever Shows says the sprite shows, and the marker elsewhere. Pieces and tables are set before
// Prepare, so that the cache and Shows describe the same level.
class TempSpriteTest : public ::testing::Test
{
  protected:
    DrawWorld w{131};
    PixMapHandle sprite = nullptr, sheet = nullptr, plain = nullptr, alpha = nullptr;
    std::vector<UInt16> lookup; // covers the sheet values of 128 and above

    void SetUp() override
    {
        // Ten columns by eight rows of 32-pixel cells give a level of 320 x 256 pixels. With a
        // destination of 128 x 96 the furthest scroll is 192, 160. A layer has 80 slots, indexed
        // row * 10 + column.
        w.Init(10, 8, 9);
        w.AddSet(0, "Set", 0x0101, 4, 3, {1, 2, 4, 0}); // pieces 8 to 11 name no mask cell
        PieceSet* hidden = w.AddSet(1, "Hidden", 0x0501, 2, 1, {2});
        hidden->hidden = 1;
        w.Attach({0, 0, 96, 128}, 128, 96);
        CreatePixMap(8, &sheet, {0, 0, kSheetDown * 32, kSheetAcross * 32}, 1, 0, 1);
        Rng rng(3);
        for (int y = 0; y < kSheetDown * 32; y++)
            for (int x = 0; x < kSheetAcross * 32; x++)
                (reinterpret_cast<UInt8*>(GetPixBaseAddr(sheet)) + y * GetPixRowBytes(sheet))[x] =
                    UInt8(rng.Next());
        w.level.SetInfoPmap(0, sheet);
        // The sheet holds random bytes, so both halves of this table get used: a mask pixel up to
        // 127 finds the key colour and does not cover, one from 128 up finds another value and
        // does. Shows only asks whether the entry is the key.
        lookup.assign(256, kKey);
        for (int v = 128; v < 256; v++)
            lookup[size_t(v)] = 0x0421;
        CreatePixMap(16, &sprite, {0, 0, 50, 60}, 1, 0, 1);
        DrawWorld::FillMap(sprite, [&](int, int) { return w.PlainColour(); });
        // Same size as the destination, so the two maps can be compared at equal coordinates, also
        // where a sprite hangs over an edge.
        CreatePixMap(16, &plain, {0, 0, 96, 128}, 1, 0, 1);
        CreatePixMap(8, &alpha, {0, 0, 50, 60}, 1, 0, 1);
        for (int y = 0; y < 50; y++)
            for (int x = 0; x < 60; x++)
                (reinterpret_cast<UInt8*>(GetPixBaseAddr(alpha)) + y * GetPixRowBytes(alpha))[x] =
                    UInt8(rng.Below(33));
    }

    void TearDown() override
    {
        // The sheet belongs to the fixture even though SetInfoPmap handed it to the level. It goes
        // here, while w is destroyed later, together with the fixture object.
        DestroyPixMap(&sprite);
        DestroyPixMap(&sheet);
        DestroyPixMap(&plain);
        DestroyPixMap(&alpha);
    }

    // Sets the scroll before preparing the cache, since the cached cells are looked up relative to
    // it. Both maps then get the same marker: untouched pixels compare equal, and a blending copy
    // mixes with the same ground in both. Call it before each comparison, or pixels of the
    // previous draw remain.
    void Prepare(SInt16 x, SInt16 y)
    {
        w.level.SetXY(x, y);
        w.level.PrepareTempPmap(1);
        DrawWorld::FillMap(w.dest, [](int, int) { return kMarker; });
        DrawWorld::FillMap(plain, [](int, int) { return kMarker; });
    }

    UInt8 SheetAt(int x, int y)
    {
        return (reinterpret_cast<UInt8*>(GetPixBaseAddr(sheet)) + y * GetPixRowBytes(sheet))[x];
    }

    // Whether the sprite shows at destination point (x, y): the cell must be in
    // the cache window; the mask there is the key colour where the cached
    // layers are, or where a chosen layer's piece mask covers.
    bool Shows(int x, int y, UInt32 layerMask, bool invert, bool animated)
    {
        Level& lv = w.level;
        // Turns the destination point into level pixels, then into a cell and an offset inside it.
        // With the scroll at 20, 12 and destRect starting at 0, 0, the point (30, 25) is level
        // pixel (50, 37): column 1, row 1, offset 18, 5.
        const int lx = lv.scrollX + x - lv.destRect.left, ly = lv.scrollY + y - lv.destRect.top;
        const int c = lx / 32, r = ly / 32;
        Rect slot;
        // The sign is tested on the pixels because division rounds toward zero: -5 / 32 is 0,
        // which would pass for column 0.
        if (lx < 0 || ly < 0 || !lv.GetTempRect(SInt16(c), SInt16(r), &slot)) return false;
        bool key = DrawWorld::At(lv.tempPmap, slot.left + lx % 32, slot.top + ly % 32) == kKey;
        for (int k = 0; k < lv.numLayers && layerMask; k++) {
            if (!(layerMask & (1u << k))) continue;
            UInt16 n = lv.piece[UInt32(k)][UInt32(r * lv.sizeX + c)];
            // The set number is read as signed, so a negative entry means that the piece has no
            // set.
            const int s = SInt8(lv.psetTable[n]);
            if (n == 0 || s < 0 || !lv.pset[UInt32(s)] || lv.pset[UInt32(s)]->hidden) continue;
            // Animation replaces the piece only after the set was checked, so the hidden flag is
            // that of the placed piece and just the mask cell follows the target.
            if (animated) n = lv.animTable[n];
            // Read as unsigned, a negative index becomes a large one and fails the range test
            // below. Index 5 is column 1, row 1 of the sheet, so its pixels start at 32, 32.
            const int i = UInt16(lv.maskTable[n]);
            if (i >= kSheetAcross * kSheetDown) continue;
            const UInt8 v = SheetAt((i % kSheetAcross) * 32 + lx % 32, (i / kSheetAcross) * 32 + ly % 32);
            if (lookup[v] != kKey) key = true;
        }
        // Normally the sprite shows on key pixels; inverted it shows on the others. A covering
        // piece mask therefore adds to the sprite in one mode and takes away from it in the other.
        return key != invert;
    }

    // The destination against a plain copy of the whole sprite, shown where Shows says.
    ::testing::AssertionResult Matches(const Rect& dstRect, const Rect* clip, UInt32 layerMask, bool invert,
                                       bool animated)
    {
        int bad = 0, shown = 0;
        for (int y = 0; y < 96; y++)
            for (int x = 0; x < 128; x++) {
                // Right and bottom edges are exclusive, as for the clip below.
                bool inside =
                    x >= dstRect.left && x < dstRect.right && y >= dstRect.top && y < dstRect.bottom;
                if (clip)
                    inside =
                        inside && x >= clip->left && x < clip->right && y >= clip->top && y < clip->bottom;
                const bool show = inside && Shows(x, y, layerMask, invert, animated);
                shown += show;
                // Pixels outside the rect are compared too, so a stray write anywhere in the map
                // counts as bad.
                const UInt16 want = show ? DrawWorld::At(plain, x, y) : kMarker;
                bad += DrawWorld::At(w.dest, x, y) != want;
            }
        if (bad == 0) return ::testing::AssertionSuccess() << shown << " pixels shown";
        return ::testing::AssertionFailure() << bad << " pixels differ (" << shown << " shown)";
    }
};

} // namespace

TEST_F(TempSpriteTest, OverEmptySlotsTheSpriteIsOnePlainCopyAcrossCells)
{
    Prepare(20, 12);
    const struct
    {
        // Rotations 1 and 3 swap the sides: the second case takes 37 rows by 20 columns to 20 rows
        // by 37 columns. The sizes must agree after the turn, so that nothing is scaled.
        Rect src, dst;
        UInt8 flipH, flipV;
        SInt8 rotation;
    } cases[] = {
        {{0, 0, 20, 50}, {30, 25, 50, 75}, 0, 0, 0},
        {{3, 5, 40, 25}, {10, 40, 30, 77}, 1, 0, 1},
        {{10, 10, 50, 60}, {50, 60, 90, 110}, 1, 1, 2},
        {{0, 7, 45, 27}, {1, 2, 21, 47}, 0, 1, 3},
    };
    for (const auto& c : cases) {
        Prepare(20, 12);
        w.level.CopyTempSprite(sprite, w.dest, nullptr, &c.src, &c.dst, nullptr, 0, -1, nullptr, nullptr,
                               c.flipH, c.flipV, c.rotation, 0, nullptr, 0);
        CopySprite(sprite, plain, nullptr, &c.src, &c.dst, nullptr, 0, -1, nullptr, nullptr, c.flipH, c.flipV,
                   c.rotation, nullptr);
        EXPECT_TRUE(Matches(c.dst, nullptr, 0, false, false)) << "rotation " << int(c.rotation);
    }
    // With the mask inverted nothing shows over empty slots.
    Prepare(20, 12);
    // Mode 16 is the inverted mask. Empty slots are key colour throughout, so Shows is false
    // everywhere and the destination must stay marker.
    const Rect src = {0, 0, 20, 50}, dst = {30, 25, 50, 75};
    w.level.CopyTempSprite(sprite, w.dest, nullptr, &src, &dst, nullptr, 16, -1, nullptr, nullptr, 0, 0, 0, 0,
                           nullptr, 0);
    EXPECT_TRUE(Matches(dst, nullptr, 0, true, false));
}

TEST_F(TempSpriteTest, CachedLayersAndChosenPieceMasksDecideWhereTheSpriteShows)
{
    Rng rng(17);
    for (SInt16 l = 0; l < 9; l++)
        for (UInt32 c = 0; c < 80; c++)
            if (rng.Below(100) < 40) {
                // Only layer 5 gets pieces of the hidden set, about one in four of those placed
                // there.
                const SInt16 set = SInt16(l == 5 && rng.Below(4) == 0);
                w.level.piece[UInt32(l)][c] =
                    set ? UInt16(0x0501 + rng.Below(2)) : UInt16(0x0101 + rng.Below(4) + 256 * rng.Below(3));
            }
    // An animated piece whose target has another mask cell.
    w.level.animTable[0x0102] = 0x0104;
    const Rect clipRect = {20, 10, 90, 100};
    struct Case
    {
        // Bit k chooses layer k: 0x1E0 is layers 5 to 8, and the last case takes layers 5 and 0.
        UInt32 layerMask;
        SInt8 mode;
        UInt8 anim;
        bool clip;
    } cases[] = {
        {0, 0, 0, false},     {0, 16, 0, false},    {1u << 5, 0, 0, false}, {1u << 5, 16, 0, false},
        {0x1E0, 0, 1, false}, {0x1E0, 16, 0, true}, {1u << 2, 0, 0, true},  {(1u << 5) | 1u, 0, 1, false},
    };
    for (const Case& c : cases) {
        // The scrolls put the view between cell edges, exactly on them (64 is two cells), and at
        // the far corner of the level.
        for (auto [x, y] : {std::pair<SInt16, SInt16>{20, 12}, {64, 64}, {192, 160}}) {
            Prepare(x, y);
            const Rect src = {0, 0, 50, 60}, dst = {15, 8, 65, 68};
            w.level.CopyTempSprite(sprite, w.dest, nullptr, &src, &dst, c.clip ? &clipRect : nullptr, c.mode,
                                   -1, nullptr, nullptr, 0, 0, 0, c.layerMask, lookup.data(), c.anim);
            // Drawn without clip, layers or inversion, since Matches works those out itself.
            CopySprite(sprite, plain, nullptr, &src, &dst, nullptr, 0, -1, nullptr, nullptr, 0, 0, 0,
                       nullptr);
            EXPECT_TRUE(Matches(dst, c.clip ? &clipRect : nullptr, c.layerMask, c.mode == 16, c.anim))
                << "layers " << c.layerMask << " mode " << int(c.mode) << " at " << x << "," << y;
        }
    }
}

TEST_F(TempSpriteTest, MissingLookupOrSheetAddsNothingToTheMask)
{
    // Layer 5 is filled completely, so a mask taken from it by mistake would show up under the
    // whole sprite.
    for (UInt32 c = 0; c < 80; c++)
        w.level.piece[5][c] = UInt16(0x0101 + c % 4);
    w.level.piece[1][3] = 0x0101;
    const Rect src = {0, 0, 50, 60}, dst = {15, 8, 65, 68};
    Prepare(0, 0);
    w.level.CopyTempSprite(sprite, w.dest, nullptr, &src, &dst, nullptr, 0, -1, nullptr, nullptr, 0, 0, 0,
                           1u << 5, nullptr, 0);
    CopySprite(sprite, plain, nullptr, &src, &dst, nullptr, 0, -1, nullptr, nullptr, 0, 0, 0, nullptr);
    // The layer is passed as 0 here although the draw asked for layer 5: without a lookup the
    // result must equal that of the cache alone.
    EXPECT_TRUE(Matches(dst, nullptr, 0, false, false));
    // Pieces whose mask index lies past the sheet.
    for (UInt32 c = 0; c < 80; c++)
        w.level.piece[5][c] = UInt16(0x0301 + c % 4);
    // Pieces from 0x0301 are the third row of the set, numbers 8 to 11. The lookup is given this
    // time, so only the mask index can keep them out.
    Prepare(0, 0);
    w.level.CopyTempSprite(sprite, w.dest, nullptr, &src, &dst, nullptr, 0, -1, nullptr, nullptr, 0, 0, 0,
                           1u << 5, lookup.data(), 0);
    CopySprite(sprite, plain, nullptr, &src, &dst, nullptr, 0, -1, nullptr, nullptr, 0, 0, 0, nullptr);
    EXPECT_TRUE(Matches(dst, nullptr, 0, false, false));
}

TEST_F(TempSpriteTest, CellsOutsideTheLevelOrTheCacheWindowGetNothing)
{
    // At the far right and bottom the sprite reaches past the last column and row.
    Prepare(320 - 128, 256 - 96);
    // The sprite spans level x 282 to 341 and y 230 to 279, beyond the level's 320 x 256. The 38 x
    // 26 pixels that fall on the map lie in columns 8 and 9 of row 7.
    const Rect src = {0, 0, 50, 60}, dst = {70, 90, 120, 150};
    w.level.CopyTempSprite(sprite, w.dest, nullptr, &src, &dst, nullptr, 0, -1, nullptr, nullptr, 0, 0, 0, 0,
                           nullptr, 0);
    CopySprite(sprite, plain, nullptr, &src, &dst, nullptr, 0, -1, nullptr, nullptr, 0, 0, 0, nullptr);
    EXPECT_TRUE(Matches(dst, nullptr, 0, false, false));
    // Left of the view the cells lie outside the cache window.
    Prepare(100, 70);
    // Rects run top, left, bottom, right: this one covers rows -40 to 9, and only its last 10 rows
    // land on the map.
    const Rect left = {-40, 20, 10, 80};
    w.level.CopyTempSprite(sprite, w.dest, nullptr, &src, &left, nullptr, 0, -1, nullptr, nullptr, 0, 0, 0, 0,
                           nullptr, 0);
    CopySprite(sprite, plain, nullptr, &src, &left, nullptr, 0, -1, nullptr, nullptr, 0, 0, 0, nullptr);
    EXPECT_TRUE(Matches(left, nullptr, 0, false, false));
}

TEST_F(TempSpriteTest, ColourTransformTwinReadsTheAlphaMapAtTheSamePartOfTheSprite)
{
    for (UInt32 c = 0; c < 80; c += 3)
        w.level.piece[2][c] = 0x0102;
    for (UInt32 c = 0; c < 80; c += 2)
        w.level.piece[5][c] = 0x0103;
    // The three rects are equal in size but start at different places, so the alpha map has to
    // advance with the sprite from its own origin. At scroll 40 the second column begins 4 pixels
    // into the sprite, at source x 9 and alpha x 12.
    const Rect src = {5, 5, 45, 55}, dst = {12, 20, 52, 70}, alphaRect = {10, 8, 50, 58};
    QuickRGBA16 tint(40, 20, 32, 24);
    for (UInt32 layerMask : {0u, 1u << 5}) {
        Prepare(40, 20);
        w.level.CopyTempSpriteRGB(sprite, w.dest, nullptr, &src, &dst, nullptr, 1, -1, nullptr, tint, 0, 0, 0,
                                  nullptr, alpha, &alphaRect, layerMask, lookup.data(), 0);
        // The plain copy is drawn over the marker, as the destination was.
        CopySpriteRGB(sprite, plain, nullptr, &src, &dst, nullptr, 1, -1, nullptr, tint, 0, 0, 0, nullptr,
                      alpha, &alphaRect);
        EXPECT_TRUE(Matches(dst, nullptr, layerMask, false, false)) << "layers " << layerMask;
    }
}

// ---- CopyRectTable --------------------------------------------------------------------------

namespace {

// Source pixels hold y * 16 + x, so each value from 0 to 255 occurs once and tells where it came
// from. As y * 16 is even, the even columns are the covering ones.
class RectTableTest : public ::testing::Test
{
  protected:
    PixMapHandle src = nullptr, dst = nullptr;
    std::vector<UInt16> table;

    void SetUp() override
    {
        APPL.depth = 16;
        CreatePixMap(8, &src, {0, 0, 16, 16}, 1, 0, 1);
        CreatePixMap(16, &dst, {0, 0, 20, 20}, 1, 0, 1);
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++)
                (reinterpret_cast<UInt8*>(GetPixBaseAddr(src)) + y * GetPixRowBytes(src))[x] =
                    UInt8(y * 16 + x);
        DrawWorld::FillMap(dst, [](int, int) { return kMarker; });
        table.assign(256, kKey);
        for (int v = 0; v < 256; v += 2)
            table[size_t(v)] = 1; // even source values cover
    }
    void TearDown() override
    {
        DestroyPixMap(&src);
        DestroyPixMap(&dst);
        // These are globals, so they are put back for the tests that follow.
        APPL.interlace = 0;
        lineSKIPPING = 0;
    }

    // Destination pixels made transparent.
    std::vector<std::pair<int, int>> Cleared()
    {
        // Goes row by row, so the points come in rising y, which the interlace test relies on. It
        // also checks that a copy leaves nothing but key or marker behind.
        std::vector<std::pair<int, int>> out;
        for (int y = 0; y < 20; y++)
            for (int x = 0; x < 20; x++) {
                const UInt16 p = DrawWorld::At(dst, x, y);
                EXPECT_TRUE(p == kKey || p == kMarker);
                if (p == kKey) out.push_back({x, y});
            }
        return out;
    }
};

} // namespace

TEST_F(RectTableTest, CoveringSourcePixelsClearTheirDestinationPixels)
{
    const Rect s = {2, 3, 6, 11}, d = {10, 1, 14, 9}, clip = {0, 0, 20, 20};
    CopyRectTable(src, dst, &s, &d, &clip, table.data());
    const auto cleared = Cleared();
    EXPECT_EQ(cleared.size(), size_t(16)); // every other source pixel of 4 x 8
    // Maps the point back to its source value: (2, 10) comes from column 4, row 2, value 36, which
    // is even and covers.
    for (auto [x, y] : cleared)
        EXPECT_EQ(((y - 10 + 2) * 16 + (x - 1 + 3)) % 2, 0);
}

TEST_F(RectTableTest, HalfOutsideTheClipOnlyTheInnerHalfChanges)
{
    // The clip leaves x 8 to 11 of the destination, fed by source columns 4 to 7. Half of those 4
    // x 4 pixels are even, hence 8.
    const Rect s = {0, 0, 4, 8}, d = {4, 4, 8, 12}, clip = {0, 8, 20, 20};
    CopyRectTable(src, dst, &s, &d, &clip, table.data());
    const auto cleared = Cleared();
    EXPECT_EQ(cleared.size(), size_t(8));
    for (auto [x, y] : cleared) {
        EXPECT_GE(x, 8);
        EXPECT_EQ(((y - 4) * 16 + (x - 4)) % 2, 0);
    }
}

TEST_F(RectTableTest, NothingHappensForUnequalSizesAKeyTableOrMissingArguments)
{
    // The destination is not refilled between the calls, so the single check at the end answers
    // for them together. An unguarded full copy with the normal table would clear 128 pixels.
    const Rect s = {0, 0, 16, 16}, d = {0, 0, 8, 16}, full = {0, 0, 16, 16}, clip = {0, 0, 20, 20};
    CopyRectTable(src, dst, &s, &d, &clip, table.data());
    std::vector<UInt16> keys(256, kKey);
    CopyRectTable(src, dst, &full, &full, &clip, keys.data());
    CopyRectTable(src, dst, &full, &full, &clip, nullptr);
    CopyRectTable(nullptr, dst, &full, &full, &clip, table.data());
    CopyRectTable(src, dst, &full, &full, nullptr, table.data());
    const Rect outside = {4, 4, 20, 20}; // reaches past the 16 x 16 source
    CopyRectTable(src, dst, &outside, &outside, &clip, table.data());
    EXPECT_TRUE(Cleared().empty());
}

TEST_F(RectTableTest, InterlacedRowsStayInsideTheClippedDestination)
{
    APPL.interlace = 1;
    struct Case
    {
        UInt8 skipping;
        Rect s, d;
        // In the first case the rows after 4 and 6 would go on at 8, which is already the
        // exclusive bottom of d. In the second, row 6 would need source row 6, just past the end
        // of s.
        std::vector<int> rows; // destination rows written
    } cases[] = {
        {2, {0, 0, 5, 4}, {3, 0, 8, 4}, {4, 6}}, // parities differ: the last row would fall below
        {2, {1, 0, 6, 4}, {2, 0, 7, 4}, {2, 4}}, // the source starts a row lower
        {1, {0, 0, 5, 4}, {2, 0, 7, 4}, {2, 3, 4, 5, 6}},
        {1, {1, 0, 6, 4}, {2, 0, 7, 4}, {2, 3, 4, 5}}, // odd start: the source starts one lower
    };
    for (const Case& c : cases) {
        DrawWorld::FillMap(dst, [](int, int) { return kMarker; });
        lineSKIPPING = c.skipping;
        const Rect clip = {0, 0, 20, 20};
        // With no key entry, a written row is cleared across its width, so looking at column 0 is
        // enough to list the rows.
        std::vector<UInt16> all(256, 1);
        CopyRectTable(src, dst, &c.s, &c.d, &clip, all.data());
        std::vector<int> rows;
        for (auto [x, y] : Cleared())
            if (x == 0) rows.push_back(y);
        EXPECT_EQ(rows, c.rows) << "lineSKIPPING " << int(c.skipping) << " from row " << c.s.top;
    }
}

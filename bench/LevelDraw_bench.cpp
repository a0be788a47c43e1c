// Level drawing on the editor's 640 x 448 view of a 60 x 40 level: layers 0 to
// 4 mix draw properties 1, 2, 3, 7 and 9, layers 5 to 8 are a quarter full.
// Beside them, a memcpy of the nine layers' bytes. Targets: a full nine-layer
// redraw within four times that memcpy; the cache refresh after a one-tile
// scroll within a tenth of a full cache refresh (PrepareTempPmap(1)); the
// same full redraw over a 640 x 480 sky map with parallax (the editor's
// background procedures) within twice the redraw over a plain background,
// reported as the counter sky/plain.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "NQ_Globals.h"
#include "NQ_LevelsDraw.h"
#include "NQ_PixMaps.h"
#include "NQ_StringUtils.h"
#include "SkyMaps.h"
#include "LevelSky.h"

namespace {

// The view is smaller than the 60 x 40 level, which at 32 pixels a cell is 1920 x 1280, so there
// is room to scroll both ways.
constexpr SInt16 kViewW = 640, kViewH = 448;

// Holds a level, its one piece set and the pixel maps it draws into. The seed is fixed, so two
// instances built the same way get the same pixels and the same pieces, which is what lets the sky
// and plain redraws be compared.
struct BenchLevel
{
    Level level;
    std::vector<UInt16> shadow;
    PixMapHandle dest = nullptr, back = nullptr;
    std::vector<UInt16> byProp[10];
    UInt32 seed = 12345;

    // A xorshift step: the state never becomes zero when it starts from a nonzero seed. The order
    // of the calls decides the whole level, so an added or removed call changes everything
    // generated after it.
    UInt32 Next()
    {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    }

    BenchLevel() : shadow(32768)
    {
        APPL.depth = 16;
        for (UInt32 i = 0; i < 32768; i++)
            shadow[i] = UInt16(i);
        // The table maps every colour to itself except 0x6001 to 0x601F, which become 0x8001 to
        // 0x801F. Those are the colours that property 3 pieces get below.
        for (int i = 1; i < 32; i++)
            shadow[0x6000 | i] = UInt16(0x8000 + i);
        level.Init(60, 40, 9, 0);
        level.pmapsOnDemand = 1;
        level.InitPsets();

        // The properties are dealt out in turn by piece index. Each one used in the layer mixes
        // below must appear here, or Random would divide by an empty list's size.
        const SInt8 props[] = {1, 2, 3, 7, 9};
        auto* set = new PieceSet;
        CopyCString("Bench", set->name);
        set->pieceWidth = set->pieceHeight = 32;
        set->basePiece = 0x0101;
        set->piecesH = 10;
        set->piecesV = 4;
        set->SetPieceRects();
        set->piece.ManualInit(UInt32(set->numPieces));
        set->pmap = level.MakePoolPixMap(320, 128, 1, 1);
        set->pmapBase = reinterpret_cast<UInt8*>(GetPixBaseAddr(set->pmap));
        set->pmapRow = SInt16(GetPixRowBytes(set->pmap));
        set->alphaPmap = GetPixMapAlpha(set->pmap);
        set->alphaBase = reinterpret_cast<UInt8*>(GetPixBaseAddr(set->alphaPmap));
        set->alphaRow = SInt16(GetPixRowBytes(set->alphaPmap));
        for (SInt16 i = 0; i < set->numPieces; i++) {
            const SInt8 p = props[i % 5];
            set->piece[UInt32(i)].prop = p;
            byProp[p].push_back(set->GlobalPiece(UInt16(i)));
            const Rect& r = set->rect[UInt32(i)];
            for (int y = 0; y < 32; y++)
                for (int x = 0; x < 32; x++) {
                    // The mask keeps ordinary colours at 0x3FFF or less, clear of the shadow
                    // entries from 0x6001 and of 0x7FFF. About a third of the pixels of properties
                    // 2 and 9 then become 0x7FFF, and about half of those of property 3 become a
                    // shadow entry.
                    UInt16 c = UInt16(Next() & 0x3FFF);
                    if ((p == 2 || p == 9) && Next() % 3 == 0) c = 0x7FFF;
                    if (p == 3 && Next() % 2) c = UInt16(0x6000 | (1 + Next() % 31));
                    // Row sizes are in bytes, so the row is found from the byte pointer before the
                    // cast to 16-bit pixels.
                    reinterpret_cast<UInt16*>(set->pmapBase + (r.top + y) * set->pmapRow)[r.left + x] = c;
                    set->alphaBase[(r.top + y) * set->alphaRow + r.left + x] = UInt8(Next() % 33);
                }
        }
        psetLIST.push_back(set);
        level.pset[0] = set;
        level.numPieceSets = 1;
        level.RebuildPieceSetTable();
        level.SyncPropTable(0);

        const int mix[] = {1, 2, 3, 7, 9};
        // Layer 0 gets a piece in every cell, always property 1 or 2. Layers 1 to 4 get one in
        // about half of their cells.
        for (UInt32 c = 0; c < UInt32(level.numPieces); c++) {
            level.piece[0][c] = Random(Next() % 2 ? 1 : 2);
            for (UInt32 l = 1; l < 5; l++)
                if (Next() % 2) level.piece[l][c] = Random(mix[Next() % 5]);
            for (UInt32 l = 5; l < 9; l++)
                if (Next() % 4 == 0) level.piece[l][c] = Random(mix[Next() % 5]);
        }

        const Rect bounds = {0, 0, 480, 640};
        CreatePixMap(16, &dest, bounds, 1, 1, 1);
        CreatePixMap(16, &back, bounds, 1, 1, 1);
        const Rect view = {0, 0, kViewH, kViewW};
        level.SetDestRect(&view);
        level.SetDestPmap(dest);
        level.SetBackPmap(back);
        level.SetXY(0, 0);
        level.cacheLayer = 4;
        level.shadowTable = shadow.data();
        // The full refresh comes last, once the maps, the position, the cache layer and the shadow
        // table are set.
        level.PrepareTempPmap(1);
    }

    ~BenchLevel()
    {
        // The level was given both maps, so it is disposed of before they are destroyed.
        level.Dispose();
        DestroyPixMap(&dest);
        DestroyPixMap(&back);
    }

    // Needs a property that at least one piece has.
    UInt16 Random(int p) { return byProp[p][Next() % byProp[p].size()]; }

    // The back map becomes a 640 x 480 sky drawn through the background
    // procedures, drifting and scrolling at half and a quarter of the level.
    void UseSky()
    {
        // Call this before the full cache refresh, as the benchmarks do. The colours run from 0 to
        // 0x7FFD, so the sky never holds 0x7FFF.
        UInt8* base = reinterpret_cast<UInt8*>(GetPixBaseAddr(back));
        const SInt32 row = GetPixRowBytes(back);
        for (int v = 0; v < 480; v++)
            for (int h = 0; h < 640; h++)
                reinterpret_cast<UInt16*>(base + v * row)[h] = UInt16((h * 37 + v * 1031) % 0x7FFE);
        SkyMap& sky = level.skyMap;
        sky.skyWidth = 640;
        sky.skyHeight = 480;
        sky.scrollH = 0.5;
        sky.scrollV = 0.25;
        // A fixed offset: nothing here advances it, so every frame draws the sky at the same
        // place.
        sky.driftOffsetH = 1234;
        level.SetBackProc_Clip(BackProc_Clip);
        level.SetBackProc_NoClip(BackProc_NoClip);
    }

    void Frame()
    {
        for (SInt16 l = 0; l < 9; l++)
            level.Draw(l);
    }
};

void BM_LevelFullRedraw(benchmark::State& state)
{
    BenchLevel b;
    // Neither coordinate is a multiple of 32 (333 is 10 x 32 + 13, 211 is 6 x 32 + 19), so the
    // view cuts tiles at its edges and touches 21 columns and 15 rows.
    b.level.SetXY(333, 211);
    // Done outside the loop, so that only the drawing is timed.
    b.level.PrepareTempPmap(1);
    for (auto _ : state) {
        b.Frame();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LevelFullRedraw);

void BM_LevelFullRedrawWithSky(benchmark::State& state)
{
    BenchLevel b;
    b.UseSky();
    b.level.SetXY(333, 211);
    b.level.PrepareTempPmap(1);
    for (auto _ : state) {
        b.Frame();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LevelFullRedrawWithSky);

// The two redraws timed side by side, frame for frame.
void BM_LevelSkyOverPlainRatio(benchmark::State& state)
{
    BenchLevel plain, sky;
    sky.UseSky();
    for (BenchLevel* b : {&plain, &sky}) {
        b->level.SetXY(333, 211);
        b->level.PrepareTempPmap(1);
    }
    using Clock = std::chrono::steady_clock;
    Clock::duration plainTime{}, skyTime{};
    for (auto _ : state) {
        // The frames alternate within each iteration, so a change in the machine's speed falls on
        // both sums alike. The benchmark's own time covers the two frames together; only the
        // counter separates them.
        const auto t0 = Clock::now();
        plain.Frame();
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        sky.Frame();
        benchmark::ClobberMemory();
        skyTime += Clock::now() - t1;
        plainTime += t1 - t0;
    }
    if (plainTime.count() > 0)
        state.counters["sky/plain"] = double(skyTime.count()) / double(plainTime.count());
}
BENCHMARK(BM_LevelSkyOverPlainRatio);

void BM_LevelCacheRefreshAfterOneTileScroll(benchmark::State& state)
{
    BenchLevel b;
    SInt16 x = 333;
    b.level.SetXY(x, 211);
    b.level.PrepareTempPmap(1);
    for (auto _ : state) {
        // Swings between two positions 32 pixels apart, so every iteration scrolls by exactly one
        // tile and the view stays inside the level however long the run is.
        x = SInt16(x == 333 ? 365 : 333);
        b.level.SetXY(x, 211);
        b.level.PrepareTempPmap(0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LevelCacheRefreshAfterOneTileScroll);

void BM_LevelCacheFullRefresh(benchmark::State& state)
{
    BenchLevel b;
    b.level.SetXY(333, 211);
    for (auto _ : state) {
        b.level.PrepareTempPmap(1);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LevelCacheFullRefresh);

void BM_LevelScrollPlusFrame(benchmark::State& state)
{
    BenchLevel b;
    SInt16 x = 333;
    b.level.SetXY(x, 211);
    b.level.PrepareTempPmap(1);
    for (auto _ : state) {
        x = SInt16(x == 333 ? 365 : 333);
        b.level.SetXY(x, 211);
        // PrepareTempPmap is not called after the move, so the time is that of SetXY and the nine
        // Draw calls.
        b.Frame();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LevelScrollPlusFrame);

void BM_LevelMemcpyNineLayers(benchmark::State& state)
{
    // 640 x 448 pixels of 2 bytes are 573,440 bytes a layer, about 5.2 MB for nine.
    const size_t bytes = size_t(kViewW) * kViewH * 2;
    // Nine layers' bytes into one view, as a frame draws them.
    std::vector<UInt8> src(bytes * 9, 1), dst(bytes);
    for (auto _ : state) {
        for (int l = 0; l < 9; l++)
            std::memcpy(dst.data(), src.data() + l * bytes, bytes);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LevelMemcpyNineLayers);

} // namespace

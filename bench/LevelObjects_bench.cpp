// The preview's object passes on a 1000 x 700-cell level with a wall, a
// ladder and a flight of stairs in every 20 x 14-cell room, beside a memcpy
// of the level's nine layers. The counter vs_memcpy is the ratio of one
// build to one copy.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "NQ_Levels.h"
#include "NQ_PixMaps.h"
#include "TNHLevelExtra.h"
#include "TNHLevelObjects.h"

namespace {

// The rooms divide the level exactly: 50 across and 50 down, 2,500 in all.
constexpr SInt16 kW = 1000, kH = 700, kRoomW = 20, kRoomH = 14;
constexpr UInt16 kSolid = 40001;

// Owns the level, the mask sheet and a copy of the nine layers as first filled, from which each
// build starts again.
struct ObjectsLevel
{
    Level level;
    PixMapHandle sheet = nullptr;
    std::vector<std::vector<UInt16>> original;

    ObjectsLevel()
    {
        level.Init(kW, kH, 9, 0);
        level.InitPsets();
        CreatePixMap(8, &sheet, Rect{0, 0, 32, 64}, 1, 0, 1);
        UInt8* base = reinterpret_cast<UInt8*>(GetPixBaseAddr(sheet));
        const SInt32 row = GetPixRowBytes(sheet);
        // Only the right half of the 64 x 32 sheet is set to 255.
        for (int y = 0; y < 32; ++y)
            for (int x = 32; x < 64; ++x)
                base[y * row + x] = 255;
        level.infoPmap[0] = sheet;
        level.infoBase[0] = base;
        level.infoRow[0] = SInt16(row);
        level.maskTable[kSolid] = 1;
        for (SInt32 ry = 0; ry < kH / kRoomH; ++ry)
            for (SInt32 rx = 0; rx < kW / kRoomW; ++rx) {
                // A cell's index is its row times 1000 plus its column, up to 699,999, hence the
                // 32-bit arithmetic. In the second room down and third across, top is 14 and left
                // is 40, so the first layer 8 piece below lands on cell 15,042.
                const SInt32 top = ry * kRoomH, left = rx * kRoomW;
                for (SInt32 x = 0; x < kRoomW; ++x)
                    level.SetPiece(3, (top + kRoomH - 1) * kW + left + x, kSolid);
                level.SetPiece(8, (top + 1) * kW + left + 2, 274);
                level.SetPiece(8, (top + 1) * kW + left + 6, 2816);
                level.SetPiece(8, (top + 1) * kW + left + 10, 3073);
                level.SetPiece(6, (top + 3) * kW + left + 16, 17228);
                level.SetPiece(6, (top + 4) * kW + left + 16, 17229);
            }
        // Taken once all the rooms are in place and before any build runs.
        for (SInt32 l = 0; l < 9; ++l) {
            std::vector<UInt16> layer(UInt32(level.NumPieces()));
            for (SInt32 c = 0; c < level.NumPieces(); ++c)
                layer[UInt32(c)] = level.GetPiece(SInt8(l), c);
            original.push_back(std::move(layer));
        }
    }
    ~ObjectsLevel()
    {
        // The sheet belongs to this struct, so its slot is emptied before the level is disposed of
        // and the sheet is destroyed once, below.
        level.infoPmap[0] = nullptr;
        level.Dispose();
        DestroyPixMap(&sheet);
    }
    // Copies 2 bytes a cell straight into the level's layers, so their size must not have changed
    // since the copy was taken.
    void Restore()
    {
        for (SInt32 l = 0; l < 9; ++l)
            std::memcpy(&level.piece[UInt32(l)][0], original[UInt32(l)].data(),
                        original[UInt32(l)].size() * 2);
    }
};

void BM_BuildLevelObjects(benchmark::State& state)
{
    ObjectsLevel o;
    // Shared by all iterations, so every build after the first is handed the extra that the one
    // before it filled.
    LevelExtra extra;
    std::vector<UInt16> copy(o.original[0].size() * 9);
    double buildSeconds = 0, copySeconds = 0;
    for (auto _ : state) {
        // The restore and the copy stay out of the reported time. The copy is measured with its
        // own clock, in the same iteration as the build it is compared with.
        state.PauseTiming();
        o.Restore();
        const auto c0 = std::chrono::steady_clock::now();
        for (SInt32 l = 0; l < 9; ++l)
            std::memcpy(copy.data() + size_t(l) * o.original[0].size(), o.original[UInt32(l)].data(),
                        o.original[0].size() * 2);
        benchmark::DoNotOptimize(copy.data());
        const auto c1 = std::chrono::steady_clock::now();
        copySeconds += std::chrono::duration<double>(c1 - c0).count();
        state.ResumeTiming();
        const auto b0 = std::chrono::steady_clock::now();
        BuildLevelObjects(&o.level, &extra);
        const auto b1 = std::chrono::steady_clock::now();
        buildSeconds += std::chrono::duration<double>(b1 - b0).count();
    }
    // Both sums cover the same number of iterations, so their ratio is that of the average build
    // to the average copy of 12.6 MB.
    state.counters["vs_memcpy"] = copySeconds > 0 ? buildSeconds / copySeconds : 0;
}
BENCHMARK(BM_BuildLevelObjects)->Unit(benchmark::kMillisecond);

} // namespace

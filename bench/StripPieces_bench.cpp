// StripPieces with a 300-number list on a 1000 x 700-cell, 9-layer level,
// beside one read pass over the same cells (a sum of every cell). The
// counter vs_read is the ratio of one strip to one read.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "LevelEditor.h"
#include "NQ_Levels.h"

namespace {

constexpr SInt16 kW = 1000, kH = 700, kLayers = 9;

struct StripLevel
{
    Level level;
    Array<unsigned short> list{0, "pieceList"};
    std::vector<std::vector<UInt16>> original;

    StripLevel()
    {
        level.Init(kW, kH, kLayers, 0);
        // A block of 20 x 15 pieces of a custom set, every other cell of the
        // level holding some piece, one in sixteen one of the block's.
        list.ManualInit(300);
        for (UInt32 i = 0; i < 300; ++i)
            list[i] = UInt16(30720 + (i / 20) * 256 + i % 20);
        for (SInt16 l = 0; l < kLayers; ++l) {
            std::vector<UInt16> layer(UInt32(level.NumPieces()));
            for (SInt32 c = 0; c < level.NumPieces(); ++c) {
                const UInt32 mix = UInt32(c) * 2654435761u + UInt32(l);
                layer[UInt32(c)] = (mix & 1)           ? 0
                                   : (mix & 0xF0) == 0 ? list[(mix >> 8) % 300]
                                                       : UInt16(mix >> 16);
            }
            original.push_back(std::move(layer));
        }
    }
    ~StripLevel() { level.Dispose(); }
    void Restore()
    {
        for (SInt16 l = 0; l < kLayers; ++l)
            std::memcpy(&level.piece[UInt32(l)][0], original[UInt32(l)].data(),
                        original[UInt32(l)].size() * 2);
    }
};

void BM_StripPieces(benchmark::State& state)
{
    StripLevel s;
    double stripSeconds = 0, readSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        s.Restore();
        const auto r0 = std::chrono::steady_clock::now();
        UInt32 sum = 0;
        for (SInt16 l = 0; l < kLayers; ++l) {
            const UInt16* cell = &s.level.piece[UInt32(l)][0];
            for (SInt32 c = 0; c < s.level.NumPieces(); ++c)
                sum += cell[c];
        }
        benchmark::DoNotOptimize(sum);
        const auto r1 = std::chrono::steady_clock::now();
        readSeconds += std::chrono::duration<double>(r1 - r0).count();
        state.ResumeTiming();
        const auto s0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(StripPieces(&s.level, &s.list));
        const auto s1 = std::chrono::steady_clock::now();
        stripSeconds += std::chrono::duration<double>(s1 - s0).count();
    }
    state.counters["vs_read"] = readSeconds > 0 ? stripSeconds / readSeconds : 0;
}
BENCHMARK(BM_StripPieces)->Unit(benchmark::kMillisecond);

} // namespace

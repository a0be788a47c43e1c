// Check Usage's search of one level: the 300 pieces of a 20 x 15 selection
// looked for in a 1000 x 700-cell, 9-layer level that places none of them
// (every cell is read), beside one pass that reads the same cells. The
// counter vs_read is the ratio of the search to the read pass.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "NQ_Levels.h"
#include "PieceCommands.h"

namespace {

constexpr SInt16 kW = 1000, kH = 700, kLayers = 9;

void BM_CheckUsageOfALevel(benchmark::State& state)
{
    Level level;
    level.Init(kW, kH, kLayers, 0);
    // Every cell holds a piece, none of them selected.
    for (SInt8 l = 0; l < kLayers; ++l)
        for (SInt32 c = 0; c < level.NumPieces(); ++c)
            level.SetPiece(l, c, UInt16(1 + (c + l * 7) % 4000));
    // A 20 x 15 selection of a set based at 30720, 20 pieces across.
    std::vector<UInt16> pieceTable;
    for (int row = 0; row < 15; ++row)
        for (int column = 0; column < 20; ++column)
            pieceTable.push_back(UInt16(30720 + row * 256 + column));
    std::vector<UInt8> found;
    double searchSeconds = 0, readSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto r0 = std::chrono::steady_clock::now();
        UInt32 sum = 0;
        for (SInt8 l = 0; l < kLayers; ++l)
            for (SInt32 c = 0; c < level.NumPieces(); ++c)
                sum += level.GetPiece(l, c);
        benchmark::DoNotOptimize(sum);
        const auto r1 = std::chrono::steady_clock::now();
        readSeconds += std::chrono::duration<double>(r1 - r0).count();
        state.ResumeTiming();
        const auto s0 = std::chrono::steady_clock::now();
        FindPlacedPieces(level, pieceTable, &found);
        benchmark::DoNotOptimize(found.data());
        const auto s1 = std::chrono::steady_clock::now();
        searchSeconds += std::chrono::duration<double>(s1 - s0).count();
    }
    state.counters["vs_read"] = readSeconds > 0 ? searchSeconds / readSeconds : 0;
    level.Dispose();
}
BENCHMARK(BM_CheckUsageOfALevel)->Unit(benchmark::kMillisecond);

} // namespace

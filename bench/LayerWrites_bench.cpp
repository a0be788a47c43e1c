// The yardstick of bench/fill_layer.sh: what writing 700,000 cells of a
// 1000 x 700 layer from a step's lists costs on its own (each cell's place
// packed with its layer, its piece beside it, put back in reverse order), so
// that an undo of a whole-layer fill is set against a frame plus these writes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

void BM_WriteLayerCells(benchmark::State& state)
{
    constexpr uint32_t kCells = 1000 * 700, kLayers = 9;
    std::vector<std::vector<uint16_t>> layers(kLayers, std::vector<uint16_t>(kCells, 7));
    std::vector<uint32_t> where(kCells);
    std::vector<uint16_t> before(kCells);
    for (uint32_t i = 0; i < kCells; ++i) {
        where[i] = (1u << 24) | i;
        before[i] = uint16_t(i & 0x3FF);
    }
    for (auto _ : state) {
        for (size_t i = where.size(); i-- > 0;) {
            const uint32_t layer = where[i] >> 24, cell = where[i] & 0xFFFFFF;
            if (layer < kLayers && cell < kCells) layers[layer][cell] = before[i];
        }
        benchmark::DoNotOptimize(layers[1].data());
        benchmark::ClobberMemory();
    }
}

} // namespace

BENCHMARK(BM_WriteLayerCells)->Unit(benchmark::kMillisecond);

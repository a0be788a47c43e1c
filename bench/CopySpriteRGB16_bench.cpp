// Pixels per second of the copy kernels the editor draws with (mode 0, no mask),
// beside memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "NQ_GraphicUtilsRGB16.h"

namespace {

struct CopyBench
{
    std::vector<UInt16> src, dst, table;
    std::vector<UInt8> alpha;
    SpriteRGB16Args args;

    explicit CopyBench(unsigned slot, SInt32 side)
    {
        std::mt19937 rng(3);
        const size_t n = size_t(side) * size_t(side);
        src.resize(n), dst.resize(n), alpha.resize(n), table.resize(0x8000);
        for (UInt16& p : src)
            p = UInt16(rng() & 0x7FFF);
        for (UInt16& p : dst)
            p = UInt16(rng() & 0x7FFF);
        for (UInt8& a : alpha)
            a = UInt8(rng() % 33);
        for (size_t i = 0; i < table.size(); i++)
            table[i] = UInt16(0x7FFF - i);
        args.src = src.data();
        args.dst = (slot & kOptColor16) ? src.data() : dst.data(); // the colour wash works in place
        args.srcStep = 1;
        args.srcRowPixels = args.dstRowPixels = side;
        args.dstEnd = side * side;
        args.width = side;
        if (slot & kOptAlpha16) args.alpha = alpha.data(), args.alphaStep = 1, args.alphaRowBytes = side;
        if (slot & kOptLookup16) args.lookup = table.data();
        if (slot & kOptColor16) args.color = 0x7FFF;
        if (slot & kOptTrans16) args.opacity = 8;
    }
};

// Runs the slot's kernel over the block, counting its pixels and bytes.
void Run(benchmark::State& state, const CopyBench& b, unsigned slot, SInt32 side)
{
    for (auto _ : state) {
        CopySpriteRGB16Jump[slot](b.args);
        benchmark::ClobberMemory();
    }
    state.counters["pixels"] =
        benchmark::Counter(double(side) * side * double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(int64_t(state.iterations()) * side * side * 2);
}

void BM_CopySpriteRGB16(benchmark::State& state)
{
    const unsigned slot = unsigned(state.range(0));
    const SInt32 side = SInt32(state.range(1));
    CopyBench b(slot, side);
    Run(state, b, slot, side);
}
BENCHMARK(BM_CopySpriteRGB16)->ArgNames({"slot", "side"})->ArgsProduct({{0, 2, 6, 8, 16, 18, 24}, {32, 256}});

// The keyed copies: slot 0 in mode 1 over a source a quarter of whose pixels are the
// key colour, and slot 1 (a mask of the same quarter) in mode 0.
void BM_CopySpriteRGB16Keyed(benchmark::State& state)
{
    const unsigned slot = unsigned(state.range(0));
    const SInt32 side = SInt32(state.range(1));
    CopyBench b(slot, side);
    std::vector<UInt16> mask(b.src.size());
    std::mt19937 rng(4);
    for (size_t i = 0; i < b.src.size(); i++) {
        const bool key = (rng() & 3) == 0;
        if (key) b.src[i] = kKeyColor16;
        mask[i] = key ? UInt16(0x1234) : kKeyColor16;
    }
    if (slot & kOptMask16) {
        b.args.mask = mask.data();
        b.args.maskRowPixels = side;
    } else
        b.args.mode = 1;
    Run(state, b, slot, side);
}
BENCHMARK(BM_CopySpriteRGB16Keyed)->ArgNames({"slot", "side"})->ArgsProduct({{0, 1}, {32, 256}});

void BM_CopySpriteRGB16Memcpy(benchmark::State& state)
{
    const size_t side = size_t(state.range(0));
    std::vector<UInt16> src(side * side, 0x1234), dst(side * side);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size() * 2);
        benchmark::ClobberMemory();
    }
    state.counters["pixels"] =
        benchmark::Counter(double(side * side) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(side * side * 2));
}
BENCHMARK(BM_CopySpriteRGB16Memcpy)->ArgName("side")->Arg(32)->Arg(256);

} // namespace

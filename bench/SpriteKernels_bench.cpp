// Throughput of the main sprite kernels in pixels per second, beside memcpy of
// the same bytes: the plain 16-bit copy (forward and mirrored), the 16-bit
// lookup copy, and the 16-bit scale kernel shrinking and enlarging.
#include <benchmark/benchmark.h>

#include "NQ_SpriteKernels.h"

#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int kSide = 256;

struct Buffers
{
    std::vector<UInt16> src, dst, lookup;
    Buffers() : src(size_t(kSide) * kSide), dst(size_t(kSide) * kSide), lookup(32768)
    {
        std::mt19937 rng(1);
        for (UInt16& p : src)
            p = UInt16(rng() & 0x7FFF);
        // 0x1234 fits in 15 bits, so the XOR maps 0..0x7FFF onto itself with no two entries alike;
        // entry 0 holds 0x1234 and entry 0x1234 holds 0.
        for (size_t i = 0; i < lookup.size(); ++i)
            lookup[i] = UInt16(i ^ 0x1234);
    }
};

// Call it after the timing loop, when state.iterations() is the final count. Bytes are counted
// once per pixel, not for read and write separately: 65536 pixels give 131072 bytes per iteration.
void Report(benchmark::State& state, long pixels)
{
    state.SetItemsProcessed(state.iterations() * pixels);
    state.counters["Mpixels/s"] =
        benchmark::Counter(double(state.iterations()) * double(pixels) / 1e6, benchmark::Counter::kIsRate);
    state.SetBytesProcessed(state.iterations() * pixels * long(sizeof(UInt16)));
}

void BM_Memcpy16(benchmark::State& state)
{
    Buffers b;
    for (auto _ : state) {
        // Copies row by row, 512 bytes a call, rather than the whole block at once.
        for (int y = 0; y < kSide; ++y)
            std::memcpy(&b.dst[size_t(y) * kSide], &b.src[size_t(y) * kSide], kSide * sizeof(UInt16));
        benchmark::ClobberMemory();
    }
    Report(state, long(kSide) * kSide);
}

// A whole-sprite copy, unrotated (srcStep 1) or mirrored (srcStep -1).
void CopyBench(benchmark::State& state, SpriteKernel16 kernel, SInt32 mode, bool mirrored)
{
    Buffers b;
    const SInt32 step = mirrored ? -1 : 1;
    const UInt16* start = mirrored ? &b.src[kSide - 1] : b.src.data();
    // A mirrored row starts at index 255 and steps down 256 times, ending at -1; adding 512 gives
    // 511, the last pixel of the next row. A forward row already ends at the start of the next
    // one, so it needs no skip.
    const SInt32 rowSkip = mirrored ? kSide + kSide : 0;
    for (auto _ : state) {
        kernel(mode, start, b.dst.data(), nullptr, step, kSide, kSide, 0, rowSkip, 0, 0, kSide * kSide, kSide,
               0, 0, 0, b.lookup.data(), -1, nullptr);
        benchmark::ClobberMemory();
    }
    Report(state, long(kSide) * kSide);
}

void BM_Copy16Plain(benchmark::State& state)
{
    CopyBench(state, COPY16___lookup___color___trans___mask, kModeCopy, false);
}
void BM_Copy16PlainMirrored(benchmark::State& state)
{
    CopyBench(state, COPY16___lookup___color___trans___mask, kModeCopy, true);
}
void BM_Copy16SkipKey(benchmark::State& state)
{
    // Same kernel and buffers as the plain copy, so the difference between the two results comes
    // from the mode alone.
    CopyBench(state, COPY16___lookup___color___trans___mask, kModeSkipKey, false);
}
void BM_Copy16Lookup(benchmark::State& state)
{
    CopyBench(state, COPY16_X_lookup___color___trans___mask, kModeCopy, false);
}

// The whole source scaled into a destination of side state.range(0).
void BM_Scale16(benchmark::State& state)
{
    Buffers b;
    const int side = int(state.range(0));
    // The destination is allocated here because Buffers::dst holds only 256 * 256 pixels, too few
    // for side 341, which needs 116281.
    std::vector<UInt16> dst(size_t(side) * side);
    std::vector<SInt32> table(size_t(side) + 1);
    // The casts are needed because brace initialisation rejects narrowing a non-constant int.
    const Rect srcRect = {0, 0, kSide, kSide}, dstRect = {0, 0, SInt16(side), SInt16(side)};
    SInt32 rowAcc = 0;
    // Fills both the table and rowAcc, so it must run before the kernel, which is passed rowAcc as
    // an argument and the table through scaleTABLE.
    BuildScaleTable(&srcRect, &dstRect, nullptr, 0, 1, table.data(), &rowAcc);
    scaleTABLE = table.data();
    for (auto _ : state) {
        // The side < kSide argument is true for 192, which shrinks the source, and false for 341,
        // which enlarges it.
        SCALE16___lookup___color___trans___mask(kModeCopy, b.src.data(), dst.data(), nullptr, 1, kSide, side,
                                                0, 0, kSide, side, side * side, side, 0, side < kSide, rowAcc,
                                                nullptr, -1, nullptr);
        benchmark::ClobberMemory();
    }
    scaleTABLE = nullptr;
    // The rate counts destination pixels, 36864 for side 192, not the 65536 in the source.
    Report(state, long(side) * side);
}

} // namespace

BENCHMARK(BM_Memcpy16);
BENCHMARK(BM_Copy16Plain);
BENCHMARK(BM_Copy16PlainMirrored);
BENCHMARK(BM_Copy16SkipKey);
BENCHMARK(BM_Copy16Lookup);
BENCHMARK(BM_Scale16)->Arg(192)->Arg(341);

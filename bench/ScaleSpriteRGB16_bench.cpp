// Pixels per second of the scale kernels the piece-set window draws with: a 32 x 32
// piece into a 24 x 24 cell, mode 0, no mask; plain, dimmed, through the high-contrast
// table, through the alpha map, dimmed through it, and both.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "NQ_GraphicUtilsRGB16.h"
#include "NQ_SpriteKernels.h"

namespace {

constexpr SInt32 kPiece = 32, kCell = 24;

// args holds raw pointers into the vectors beside it, so a copied ScaleBench would still point at
// the original's buffers.
struct ScaleBench
{
    std::vector<UInt16> src, dst, lookup;
    std::vector<UInt8> alpha;
    std::vector<SInt32> table;
    SpriteRGB16Args args;

    explicit ScaleBench(unsigned slot)
        : src(kPiece * kPiece), dst(kCell * kCell), lookup(0x8000), alpha(kPiece * kPiece), table(kCell + 1)
    {
        std::mt19937 rng(5);
        // The mask keeps pixels in 0..0x7FFF, so each one is a valid index into the 0x8000-entry
        // lookup.
        for (UInt16& p : src)
            p = UInt16(rng() & 0x7FFF);
        for (UInt16& p : dst)
            p = UInt16(rng() & 0x7FFF);
        // The remainder gives alpha values from 0 to 32, both ends included.
        for (UInt8& a : alpha)
            a = UInt8(rng() % 33);
        for (size_t i = 0; i < lookup.size(); i++)
            lookup[i] = UInt16(0x7FFF - i);
        const Rect srcRect = {0, 0, kPiece, kPiece}, dstRect = {0, 0, kCell, kCell};
        BuildScaleTable(&srcRect, &dstRect, nullptr, 0, 1, table.data(), &args.scaleStart);
        args.src = src.data();
        args.dst = dst.data();
        args.srcStep = 1;
        args.srcRowPixels = kPiece;
        args.dstRowPixels = kCell;
        args.dstEnd = kCell * kCell;
        args.width = kCell;
        args.scaleStep = kPiece;
        args.scaleSpan = kCell;
        args.shrink = 1;
        // An option whose bit is clear in slot leaves its fields as SpriteRGB16Args initialised
        // them.
        if (slot & kOptAlpha16) args.alpha = alpha.data(), args.alphaStep = 1, args.alphaRowBytes = kPiece;
        if (slot & kOptLookup16) args.lookup = lookup.data();
        if (slot & kOptTrans16) args.opacity = 8;
    }
};

void BM_ScaleSpriteRGB16(benchmark::State& state)
{
    const unsigned slot = unsigned(state.range(0));
    ScaleBench b(slot);
    // The table is not part of args, so this shared pointer has to be set before the first kernel
    // call. It is cleared after the loop because b's table dies with this function.
    scaleTABLE = b.table.data();
    for (auto _ : state) {
        ScaleSpriteRGB16Jump[slot](b.args);
        benchmark::ClobberMemory();
    }
    scaleTABLE = nullptr;
    // Each iteration counts 24 * 24 = 576 destination pixels, and kIsRate divides the total by
    // elapsed time.
    state.counters["Mpixels/s"] = benchmark::Counter(double(kCell * kCell) * double(state.iterations()) / 1e6,
                                                     benchmark::Counter::kIsRate);
}
// Slots are bit sets: 18 is 16 | 2 and 24 is 16 | 8, so the last two runs combine options timed
// singly before them.
BENCHMARK(BM_ScaleSpriteRGB16)->ArgName("slot")->Arg(0)->Arg(2)->Arg(8)->Arg(16)->Arg(18)->Arg(24);

} // namespace

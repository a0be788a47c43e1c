// The copy of the editor's 640 x 448 build map into its window's map, as every
// update makes it: a plain same-size copy, the same through a clip of a few
// rectangles, and a build map half the size doubled. Beside them, a memcpy of
// the same rows: the copy should cost about what moving its bytes costs; and
// a copy of a 32-bit picture of the view's size, which page downs are set against.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "NQ_PixMaps.h"

namespace {

constexpr SInt16 kViewW = 640, kViewH = 448;

struct Maps
{
    PixMapHandle build = nullptr, half = nullptr, window = nullptr;
    RgnHandle clip = nullptr;
    Maps()
    {
        CreatePixMap(16, &build, Rect{0, 0, 480, kViewW}, 0, 1, 1);
        CreatePixMap(16, &half, Rect{0, 0, kViewH / 2, kViewW / 2}, 0, 1, 1);
        CreatePixMap(16, &window, Rect{0, 0, kViewH, kViewW}, 0, 1, 1);
        std::mt19937 rng(5);
        for (PixMapHandle m : {build, half}) {
            const Rect b{(*m)->bounds.top, (*m)->bounds.left, (*m)->bounds.bottom, (*m)->bounds.right};
            for (int y = 0; y < b.bottom - b.top; ++y) {
                auto* row =
                    reinterpret_cast<UInt16*>(GetPixBaseAddr(m) + size_t(y) * size_t(GetPixRowBytes(m)));
                for (int x = 0; x < b.right - b.left; ++x)
                    row[x] = UInt16(rng() & 0x7FFF);
            }
        }
        // The window less a box in its middle: rows of one span and rows of two.
        clip = NewRgn();
        RgnHandle whole = NewRgn(), box = NewRgn();
        const Rect all{0, 0, kViewH, kViewW}, inner{100, 200, 300, 440};
        RectRgn(whole, &all);
        RectRgn(box, &inner);
        XorRgn(whole, box, clip);
        DisposeRgn(whole);
        DisposeRgn(box);
    }
};

Maps& TheMaps()
{
    static Maps maps;
    return maps;
}

void Report(benchmark::State& state)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * kViewW * kViewH * 2);
}

void BM_WindowCopyMemcpyRows(benchmark::State& state)
{
    Maps& m = TheMaps();
    const char* src = GetPixBaseAddr(m.build);
    char* dst = GetPixBaseAddr(m.window);
    const size_t srcRow = size_t(GetPixRowBytes(m.build)), dstRow = size_t(GetPixRowBytes(m.window));
    for (auto _ : state) {
        for (size_t y = 0; y < size_t(kViewH); ++y)
            std::memcpy(dst + y * dstRow, src + y * srcRow, size_t(kViewW) * 2);
        benchmark::ClobberMemory();
    }
    Report(state);
}
BENCHMARK(BM_WindowCopyMemcpyRows);

// One copy of a 640 x 448 32-bit picture, row by row: the yardstick of a
// page down, which ends in such a picture on the screen.
void BM_WindowCopy32Rows(benchmark::State& state)
{
    constexpr size_t kRow = size_t(kViewW) * 4;
    static std::vector<uint32_t> src(size_t(kViewW) * kViewH, 0xFF204060u), dst(src.size());
    for (auto _ : state) {
        for (size_t y = 0; y < size_t(kViewH); ++y)
            std::memcpy(reinterpret_cast<char*>(dst.data()) + y * kRow,
                        reinterpret_cast<const char*>(src.data()) + y * kRow, kRow);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kRow) * kViewH);
}
BENCHMARK(BM_WindowCopy32Rows)->Unit(benchmark::kMicrosecond);

// 0: plain, 1: through the clip, 2: the half-size map doubled.
void BM_WindowCopy(benchmark::State& state)
{
    Maps& m = TheMaps();
    const Rect view{0, 0, kViewH, kViewW}, half{0, 0, kViewH / 2, kViewW / 2};
    const int kind = int(state.range(0));
    for (auto _ : state) {
        if (kind == 2)
            CopyBits(m.half, m.window, &half, &view, srcCopy, nullptr);
        else
            CopyBits(m.build, m.window, &view, &view, srcCopy, kind == 1 ? m.clip : nullptr);
        benchmark::ClobberMemory();
    }
    Report(state);
}
BENCHMARK(BM_WindowCopy)->ArgName("kind")->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

} // namespace

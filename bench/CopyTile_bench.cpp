// Tile kernels drawing a 640 x 480 16-bit map full of 32 x 32 tiles, in megapixels per
// second, beside a memcpy of the same bytes. The plain 16-bit copy should reach at
// least half of memcpy's throughput.
#include <benchmark/benchmark.h>

#include <cstring>
#include <new>
#include <random>
#include <vector>

#include "NQ_CopyTile.h"
#include "NQ_Globals.h"

namespace {

// Both map sides are whole multiples of the tile: 640 / 32 = 20 across and 480 / 32 = 15 down. The
// 300 tiles therefore cover each pixel exactly once, which lets Report credit a full map per
// iteration.
constexpr int kMapWidth = 640, kMapHeight = 480, kTile = 32;
constexpr short kRowBytes = kMapWidth * 2;
constexpr double kPixels = double(kMapWidth) * kMapHeight;

// Pixel maps start on a cache line, as the registry's aligned maps do.
template <typename T> struct AlignedAlloc
{
    using value_type = T;
    AlignedAlloc() = default;
    // Needed so that a container can rebind the allocator to another element type; there is no
    // state to carry over.
    template <typename U> AlignedAlloc(const AlignedAlloc<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t(64))); }
    // Memory from the aligned operator new must go back through the delete that takes the same
    // alignment, so the 64 here and in allocate change together.
    void deallocate(T* p, size_t) { ::operator delete(p, std::align_val_t(64)); }
    // With no state, one instance can free what another allocated, so containers may hand storage
    // over when moved.
    bool operator==(const AlignedAlloc&) const { return true; }
};
template <typename T> using Map = std::vector<T, AlignedAlloc<T>>;

struct Maps
{
    // The table has 32768 entries, one for each 15-bit value a source pixel can take (0 to
    // 0x7FFF).
    Map<UInt16> src, dst, layer2, layer3, table;
    Map<UInt8> alpha;
    Maps()
        : src(kMapWidth * kMapHeight), dst(kMapWidth * kMapHeight), layer2(kMapWidth * kMapHeight),
          layer3(kMapWidth * kMapHeight), table(32768), alpha(kMapWidth * kMapHeight)
    {
        // The fixed seed gives every run the same data. The fills below share this generator, so
        // adding or reordering one changes the contents of those after it.
        std::mt19937 rng(1);
        // A quarter key colour, as in a typical piece sheet.
        for (auto* map : {&src, &dst, &layer2, &layer3})
            for (UInt16& p : *map)
                p = (rng() & 3) == 0 ? 0x7FFF : UInt16(rng() & 0x7FFF);
        // About half the entries become 0x8000 to 0x8020 (the high bit plus 0 to 32), the rest 0.
        for (UInt16& e : table)
            e = (rng() & 1) ? UInt16(0x8000 | (rng() % 33)) : 0;
        for (UInt8& a : alpha)
            a = UInt8(rng() % 33);
    }
    // The kernels take byte pointers and row strides in bytes, hence 1280 for a 640-pixel row.
    UInt8* Bytes(Map<UInt16>& v) { return reinterpret_cast<UInt8*>(v.data()); }
};

Maps& TheMaps()
{
    // Built on the first call, which the benchmarks make before their timed loop. The maps are
    // then shared, so each benchmark starts with the dst its predecessor left.
    static Maps maps;
    return maps;
}

void Report(benchmark::State& state)
{
    // One iteration counts 307,200 pixels, or 0.3072 megapixels; kIsRate divides the total by the
    // measured time.
    state.counters["MPix/s"] =
        benchmark::Counter(kPixels * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

// Draws every tile of the map with `draw(tileRect, maps)`.
template <class Draw> void DrawMap(benchmark::State& state, Draw draw)
{
    // APPL is global and is not restored, so these values outlast the benchmark.
    APPL.interlace = 0;
    APPL.depth = 16;
    Maps& m = TheMaps();
    for (auto _ : state) {
        for (int y = 0; y < kMapHeight; y += kTile)
            for (int x = 0; x < kMapWidth; x += kTile) {
                // The order is top, left, bottom, right, with the last two exclusive: the final
                // tile is {448, 608, 480, 640}.
                const Rect r{SInt16(y), SInt16(x), SInt16(y + kTile), SInt16(x + kTile)};
                draw(r, m);
            }
        // Makes the compiler treat the written pixels as observed, so the stores can't be dropped.
        benchmark::ClobberMemory();
    }
    Report(state);
}

void Memcpy(benchmark::State& state)
{
    Maps& m = TheMaps();
    for (auto _ : state) {
        std::memcpy(m.dst.data(), m.src.data(), m.dst.size() * 2);
        benchmark::ClobberMemory();
    }
    Report(state);
}
BENCHMARK(Memcpy);

// The same bytes again, one memcpy per tile row: the cost of the tile layout itself.
void MemcpyTileRows(benchmark::State& state)
{
    DrawMap(state, [](const Rect& r, Maps& m) {
        for (int y = r.top; y < r.bottom; y++)
            std::memcpy(&m.dst[y * kMapWidth + r.left], &m.src[y * kMapWidth + r.left], kTile * 2);
    });
}
BENCHMARK(MemcpyTileRows);

// The clip is the whole map, so no tile is cut and the Clip kernels write full tiles.
const Rect kClip{0, 0, kMapHeight, kMapWidth};

// Each benchmark function bears its kernel's name and hides it inside this namespace. The call
// still reaches the kernel through argument-dependent lookup on the Rect pointer.
#define TILE_BENCH(name, ...)                                                                                \
    void name(benchmark::State& state)                                                                       \
    {                                                                                                        \
        DrawMap(state, [](const Rect& r, Maps& m) { __VA_ARGS__; });                                         \
    }                                                                                                        \
    BENCHMARK(name);

// Each 16-bit map is passed with kRowBytes as its stride, while alpha, at one byte per pixel, goes
// with kMapWidth.
TILE_BENCH(SetTile_16_Chars_NoClip2, SetTile_16_Chars_NoClip2(&r, m.Bytes(m.dst), kRowBytes, 0x1234))
TILE_BENCH(SetTile_16_Doubles_NoClip2, SetTile_16_Doubles_NoClip2(&r, m.Bytes(m.dst), kRowBytes, 0x1234))
TILE_BENCH(BlitTile_16_Chars_NoClip2,
           BlitTile_16_Chars_NoClip2(&r, &r, m.Bytes(m.src), m.Bytes(m.dst), kRowBytes, kRowBytes))
TILE_BENCH(BlitTile_16_Doubles_NoClip2,
           BlitTile_16_Doubles_NoClip2(&r, &r, m.Bytes(m.src), m.Bytes(m.dst), kRowBytes, kRowBytes))
TILE_BENCH(BlitTile_16_Chars_Clip,
           BlitTile_16_Chars_Clip(&r, &r, m.Bytes(m.src), m.Bytes(m.dst), kRowBytes, kRowBytes, kClip))
TILE_BENCH(BlitTilePartial_16_Chars_NoClip2,
           BlitTilePartial_16_Chars_NoClip2(&r, &r, m.Bytes(m.src), m.Bytes(m.dst), kRowBytes, kRowBytes))
TILE_BENCH(BlitTilePartial_16_Chars_Clip,
           BlitTilePartial_16_Chars_Clip(&r, &r, m.Bytes(m.src), m.Bytes(m.dst), kRowBytes, kRowBytes, kClip))
TILE_BENCH(BlitTileMask_16_Chars_NoClip2,
           BlitTileMask_16_Chars_NoClip2(&r, &r, &r, m.Bytes(m.src), m.Bytes(m.dst), m.Bytes(m.layer2),
                                         kRowBytes, kRowBytes, kRowBytes))
TILE_BENCH(BlitTileTwiceMask_16_Chars_NoClip2,
           BlitTileTwiceMask_16_Chars_NoClip2(&r, &r, &r, &r, m.Bytes(m.src), m.Bytes(m.dst),
                                              m.Bytes(m.layer2), m.Bytes(m.layer3), kRowBytes, kRowBytes,
                                              kRowBytes, kRowBytes))
TILE_BENCH(BlitTile_16_TransSolid_NoClip2,
           BlitTile_16_TransSolid_NoClip2(&r, &r, m.Bytes(m.src), m.Bytes(m.dst), kRowBytes, kRowBytes,
                                          m.Bytes(m.table)))
TILE_BENCH(BlitTile_16_TransPartial_NoClip2,
           BlitTile_16_TransPartial_NoClip2(&r, &r, m.Bytes(m.src), m.Bytes(m.dst), kRowBytes, kRowBytes,
                                            m.Bytes(m.table)))
TILE_BENCH(BlitTileMask_16_TransSolid_NoClip2,
           BlitTileMask_16_TransSolid_NoClip2(&r, &r, &r, m.Bytes(m.src), m.Bytes(m.dst), m.Bytes(m.layer2),
                                              kRowBytes, kRowBytes, kRowBytes, m.Bytes(m.table)))
TILE_BENCH(BlitTile_16_AlphaSolid_NoClip2,
           BlitTile_16_AlphaSolid_NoClip2(&r, &r, m.Bytes(m.src), m.Bytes(m.dst), m.alpha.data(), kRowBytes,
                                          kRowBytes, kMapWidth))
TILE_BENCH(BlitTile_Chars_NoClip2,
           BlitTile_Chars_NoClip2(&r, &r, m.Bytes(m.src), m.Bytes(m.dst), kRowBytes, kRowBytes))

} // namespace

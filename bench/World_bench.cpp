// The world of a levels file of 200 levels of 100 x 28 cells, a grid of 20
// by 10 joined both ways by their side exits, each with a few hundred pieces
// on each layer: reading every level's part of it from the files (names,
// sizes, exits, markers), laying it out and finding its faults, which the
// world window does at its first open within its second (a cold process in
// the window's own bench, here the files in the cache), and laying it out
// again after a level changed, within a frame; and drawing it whole a pixel a
// cell, and every level's name written over it.
#include <benchmark/benchmark.h>

#include "NQ_Levels.h"
#include "NQ_NameTags.h"
#include "NQ_StringUtils.h"
#include "NQ_World.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int kColumns = 20, kRows = 10;
constexpr SInt16 kW = 100, kH = 28;

std::string Name(int column, int row)
{
    return "Level " + std::to_string(row) + "-" + std::to_string(column);
}

// The world's folder, written once for the run.
const std::string& WorldFolder()
{
    static const std::string folder = [] {
        const std::string f =
            fs::temp_directory_path().string() + "/tarn-world-bench-" + std::to_string(getpid());
        fs::create_directories(f);
        for (int row = 0; row < kRows; ++row)
            for (int column = 0; column < kColumns; ++column) {
                Level level;
                level.Init(kW, kH, 9, 0);
                CopyCString(Name(column, row).c_str(), level.name);
                level.sideExit.ManualInit(8);
                level.doorExit.ManualInit(8);
                for (UInt32 i = 0; i < 8; ++i) {
                    CopyCString("    -", level.sideExit[i]);
                    CopyCString("    -", level.doorExit[i]);
                }
                if (column > 0) CopyCString(Name(column - 1, row).c_str(), level.sideExit[0]);
                if (column + 1 < kColumns) CopyCString(Name(column + 1, row).c_str(), level.sideExit[1]);
                if (row > 0) CopyCString(Name(column, row - 1).c_str(), level.sideExit[2]);
                if (row + 1 < kRows) CopyCString(Name(column, row + 1).c_str(), level.sideExit[3]);
                for (SInt16 l = 0; l < 9; ++l)
                    for (UInt32 c = 0; c < UInt32(kW * kH); c += 97)
                        level.piece[UInt32(l)][c] = UInt16(30 + l * 256 + c % 7);
                level.piece[8][UInt32(20 * kW)] = 2048;
                level.piece[8][UInt32(20 * kW + kW - 1)] = 2049;
                level.Save(f);
                level.Dispose();
            }
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(WorldFolder(), ignored);
        });
        return f;
    }();
    return folder;
}

void BM_WorldRead200Levels(benchmark::State& state)
{
    const std::string& folder = WorldFolder();
    for (auto _ : state) {
        World world;
        ReadWorld(folder, reinterpret_cast<const unsigned char*>("\0"), Name(0, 0), &world);
        if (world.levels.size() != size_t(kColumns * kRows) || !world.faults.empty())
            state.SkipWithError("the world did not read whole and sound");
        benchmark::DoNotOptimize(world.at.data());
    }
}
BENCHMARK(BM_WorldRead200Levels)->Unit(benchmark::kMillisecond);

void BM_WorldLayOut200Levels(benchmark::State& state)
{
    World world;
    ReadWorld(WorldFolder(), reinterpret_cast<const unsigned char*>("\0"), Name(0, 0), &world);
    for (auto _ : state) {
        world.LayOut();
        benchmark::DoNotOptimize(world.at.data());
    }
}
BENCHMARK(BM_WorldLayOut200Levels)->Unit(benchmark::kMicrosecond);

void BM_WorldDrawnWholeAPixelACell(benchmark::State& state)
{
    World world;
    ReadWorld(WorldFolder(), reinterpret_cast<const unsigned char*>("\0"), Name(0, 0), &world);
    std::vector<WorldLevelPicture> pictures(world.levels.size());
    for (WorldLevelPicture& p : pictures) {
        p.width = kW;
        p.height = kH;
        p.pixels.assign(size_t(kW * kH), 0xFF336699);
    }
    SInt32 width = 0, height = 0;
    const WorldView view = WholeWorldView(world, 4096, 4096, &width, &height);
    std::vector<UInt32> pixels(size_t(width) * size_t(height));
    for (auto _ : state) {
        DrawWorld(
            world, view, [&](SInt32 i) { return &pictures[size_t(i)]; }, pixels.data(), width, height);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.counters["pixels"] = double(width) * height;
}
BENCHMARK(BM_WorldDrawnWholeAPixelACell)->Unit(benchmark::kMillisecond);

// Every level's name written over the world drawn whole at two pixels a
// cell, where each name fits: as the window writes them at each redraw, the
// names once made kept (the first writing, each name made, as a counter).
void BM_WorldNamesWritten(benchmark::State& state)
{
    World world;
    ReadWorld(WorldFolder(), reinterpret_cast<const unsigned char*>("\0"), Name(0, 0), &world);
    SInt32 width = 0, height = 0;
    WorldView view = WholeWorldView(world, 4096, 4096, &width, &height);
    view.cellPixels = 2;
    std::vector<UInt32> pixels(size_t(width) * size_t(height), 0xFF336699);
    FT_Face face = NameTagFace();
    if (!face) state.SkipWithError("the bundle's typeface cannot be read");
    auto write = [&] {
        SInt32 written = 0;
        for (const WorldNameTag& tag : WorldNameTags(world, view, width, height))
            written += DrawNameTag(pixels.data(), width, height, tag.left, tag.top, tag.right, tag.bottom,
                                   tag.name, face);
        return written;
    };
    const auto start = std::chrono::steady_clock::now();
    if (write() != kColumns * kRows) state.SkipWithError("a name was not written");
    state.counters["first ms"] =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    for (auto _ : state) {
        benchmark::DoNotOptimize(write());
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_WorldNamesWritten)->Unit(benchmark::kMillisecond);

} // namespace

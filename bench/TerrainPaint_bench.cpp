// The Terrain tool's own work: a terrain Flood Fill of a whole 1000 x 700
// layer (every cell painted and given its piece: the target is 300 ms with
// the editor's recording of the cells, which bench/fill_layer.sh times for a
// plain fill), and a stroke across a room, cell by cell as a drag paints it,
// which must leave room in a frame (16 ms) for the redraw.
#include <benchmark/benchmark.h>

#include "NQ_Levels.h"
#include "NQ_Terrains.h"

#include <vector>

namespace {

struct Field
{
    Level level;
    PieceSet* set = new PieceSet;
    TerrainSet marks;

    Field(SInt16 w, SInt16 h)
    {
        level.Init(w, h, 9, 0);
        set->piecesH = 10;
        set->piecesV = 5;
        set->basePiece = 0x7800;
        set->numPieces = 50;
        for (UInt16 j = 0; j < 50; ++j)
            level.propTable[set->GlobalPiece(j)] = 1;
        marks.terrains.push_back({"cave wall", 96, 88, 110});
        MarkBlobLayout(&marks, 0, 1);
    }
    ~Field()
    {
        set->Release();
        level.Dispose();
    }
};

void BM_TerrainFloodFillWholeLayer(benchmark::State& state)
{
    Field field(1000, 700);
    std::vector<SInt32> cells(size_t(1000) * 700);
    for (size_t i = 0; i < cells.size(); ++i)
        cells[i] = SInt32(i);
    UInt8 terrain = 1;
    for (auto _ : state) {
        TerrainPainter painter(field.level, 3, *field.set, field.marks);
        size_t changed = 0;
        painter.Paint(
            cells, terrain,
            [&](SInt16 x, SInt16 y, UInt16 piece) {
                field.level.SetPiece(3, SInt32(x) + SInt32(y) * 1000, piece);
                ++changed;
            },
            nullptr);
        benchmark::DoNotOptimize(changed);
        terrain = terrain == 1 ? kTerrainEmpty : 1;
    }
}

void BM_TerrainStrokeAcrossARoom(benchmark::State& state)
{
    Field field(1000, 700);
    for (auto _ : state) {
        TerrainPainter painter(field.level, 3, *field.set, field.marks);
        for (SInt32 x = 400; x < 420; ++x)
            painter.Paint(
                {SInt32(350) * 1000 + x}, 1,
                [&](SInt16 cx, SInt16 cy, UInt16 piece) {
                    field.level.SetPiece(3, SInt32(cx) + SInt32(cy) * 1000, piece);
                },
                nullptr);
        state.PauseTiming();
        for (SInt32 y = 349; y <= 351; ++y)
            for (SInt32 x = 399; x <= 420; ++x)
                field.level.SetPiece(3, y * 1000 + x, 0);
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_TerrainFloodFillWholeLayer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TerrainStrokeAcrossARoom)->Unit(benchmark::kMicrosecond);

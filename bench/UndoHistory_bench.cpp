// A level window's history on a large level (1000 x 700 cells, the sample's
// nine layers): BM_UndoStrokesMemory stamps 1,000 single-cell strokes with the
// mouse and reads the resident memory they add (under 20 MB), then takes all
// 1,000 back with Edit > Undo and says whether the level is as it started
// (`back_to_start` 1). BM_UndoLargeStep times Edit > Undo and Edit > Redo of
// a step of 10,000 cells (a 100 x 100 block emptied from the view's top-left
// corner, more than the whole view) in the window at its normal size,
// against drawing one frame of the same window: every tile of its view
// composed from the level's layers and shown, as a scroll or a full redraw
// does (`undo_ms`, `redo_ms` against `frame_ms`). `present_ms` is the bare
// copy of the composed picture to the window, which any drawing of the whole
// view ends with. The block lies on a layer the window's tile cache holds
// (/cached:1) or on one above it (/cached:0). Run with
// --benchmark_repetitions=5 for the fastest and the median.
#include <benchmark/benchmark.h>

#ifdef TARN_BENCH_LEVEL_WINDOWS

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "EditorStart.h"
#include "LevelCommands.h"
#include "LevelEditorApp.h"
#include "LevelHistory.h"
#include "LevelsFileCommands.h"
#include "MenuIDs.h"
#include "MenuTable.h"
#include "NQP_Alert.h"
#include "NQ_Windows.h"
#include "editor/LevelWindowKit.h"
#include "editor/menus/MenusKit.h"

namespace {

double ResidentMB()
{
    malloc_trim(0);
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double Ms(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// The large level written once into the sample's levels file and opened.
WindowRef OpenLargeLevel()
{
    if (!benchstart::StartOnce()) return nullptr;
    if (levelsFILE.find("Sample Adventure") == std::string::npos) Menu_OpenLevelsFile("Sample Adventure");
    editortest::Passes(2);
    static bool written = false;
    if (!written) written = editortest::WriteGardenPathCopy("Undo Bench", 1000, 700);
    if (!written) return nullptr;
    WindowRef w = editortest::OpenLevelWindow("Undo Bench");
    editortest::Passes(2);
    return w;
}

std::vector<UInt16> AllCells(Level* level)
{
    std::vector<UInt16> cells;
    cells.reserve(size_t(level->NumPieces()) * size_t(level->NumLayers()));
    for (SInt8 l = 0; l < level->NumLayers(); ++l)
        for (SInt32 c = 0; c < level->NumPieces(); ++c)
            cells.push_back(level->GetPiece(l, c));
    return cells;
}

void Mouse(WindowRef window, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
{
    QWidget* w = NQP_WindowContentWidget(PlatformWindow(window));
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// A click of the mouse in the window: a stroke of one cell.
void Stroke(WindowRef w, QPoint at)
{
    Mouse(w, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
    editortest::Passes(1);
    Mouse(w, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    NQP_TestScriptStep([=] { Mouse(w, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton); });
    for (int i = 0; i < 200 && NQP_TestScriptPending() > 0; ++i)
        editortest::Passes(1);
    NQP_TestScriptClear();
    editortest::Passes(2);
}

// A brush of one piece of the current set, on its layer.
bool OnePieceBrush(LevelEditor* editor)
{
    Level* level = editor->level;
    PieceSet* set = level->pset[UInt32(editor->curPset)];
    for (SInt32 i = 0; i < set->NumPieces(); ++i)
        if (level->propTable[set->GlobalPiece(UInt16(i))] != 0) {
            editor->SelectLayer(set->Layer(UInt16(i)));
            editor->SetBufferSize(1, 1);
            editor->pieceBuff[0] = set->GlobalPiece(UInt16(i));
            return true;
        }
    return false;
}

void BM_UndoStrokesMemory(benchmark::State& state)
{
    WindowRef w = OpenLargeLevel();
    if (!w || !levelEDIT || !OnePieceBrush(levelEDIT)) {
        state.SkipWithError("no level window of the large level");
        return;
    }
    LevelEditor* editor = levelEDIT;
    const std::vector<UInt16> start = AllCells(editor->level);
    double before = 0, after = 0, strokes = 0;
    bool back = false;
    for (auto _ : state) {
        before = ResidentMB();
        // The strokes go over the window's cells, stamping the piece in one
        // round and erasing it in the next.
        const long piece = editor->pieceBuff[0];
        for (int i = 0; i < 1000; ++i) {
            editor->pieceBuff[0] = (i / 216) % 2 ? 0 : piece;
            Stroke(w, QPoint((i % 18) * 32 + 8, ((i / 18) % 12) * 32 + 8));
        }
        strokes = double(editor->history.Steps());
        after = ResidentMB();
        while (editor->history.Steps() > 0 && !editor->history.UndoName().empty())
            editortest::ChooseAndDispatch(kEditMenuID, ItemOf(MenuCommand::kUndo));
        back = AllCells(editor->level) == start;
    }
    state.counters["steps"] = strokes;
    state.counters["rss_growth_MB"] = after - before;
    state.counters["back_to_start"] = back ? 1 : 0;
    editor->changed = 0;
    CloseLevelWindow(w);
    editortest::Passes(2);
}

// A piece that draws, on a layer the tile cache holds or on one above it.
bool PieceOn(Level* level, bool cached, UInt16* piece, SInt8* layer)
{
    for (SInt16 slot = 0; slot < level->numPieceSets; ++slot) {
        PieceSet* set = level->pset[UInt32(slot)];
        for (SInt32 i = 0; set && i < set->NumPieces(); ++i) {
            const UInt16 global = set->GlobalPiece(UInt16(i));
            if (level->propTable[global] == 0 || (set->Layer(UInt16(i)) <= level->CachedTopLayer()) != cached)
                continue;
            *piece = global;
            *layer = set->Layer(UInt16(i));
            return true;
        }
    }
    return false;
}

void BM_UndoLargeStep(benchmark::State& state)
{
    WindowRef w = OpenLargeLevel();
    if (!w || !levelEDIT) {
        state.SkipWithError("no level window of the large level");
        return;
    }
    LevelEditor* editor = levelEDIT;
    Level* level = editor->level;
    UInt16 piece = 0;
    SInt8 layer = 0;
    if (!PieceOn(level, state.range(0) != 0, &piece, &layer)) {
        state.SkipWithError("no piece to fill with");
        return;
    }
    // A block of 100 x 100 cells of one piece on its layer, the rest of the
    // layer empty, from the top-left corner of the view the window opened on.
    for (SInt32 c = 0; c < level->NumPieces(); ++c)
        level->SetPiece(layer, c, 0);
    for (SInt32 y = 0; y < 100; ++y)
        for (SInt32 x = 0; x < 100; ++x)
            level->SetPiece(layer, y * level->sizeX + x, piece);
    editor->Redraw();
    editor->history.Clear(true);
    // The block emptied as one step, through the level's one place of change
    // (what Clear Layer does after its question, which nothing answers here).
    {
        LevelStepScope step(editor, "Clear Layer");
        for (SInt32 y = 0; y < 100; ++y)
            for (SInt32 x = 0; x < 100; ++x)
                SetLevelCell(editor, layer, y * level->sizeX + x, 0);
        editor->Redraw();
        editor->LevelChanged();
    }
    auto time = [](auto&& what) {
        const auto t0 = std::chrono::steady_clock::now();
        what();
        return Ms(std::chrono::steady_clock::now() - t0);
    };
    auto present = [editor, level] {
        CopyBits(level->destPmap, editor->portBits, &editor->portRect, &editor->portRect, srcCopy, nullptr);
        FlushWindow(editor->window, &editor->portRect);
    };
    double undoMs = 0, redoMs = 0, frameMs = 0, presentMs = 0;
    bool undone = false, redone = false;
    for (auto _ : state) {
        // Each timed once, after a round untimed, so that each starts from
        // what the one before it left in the caches. The frame draws the
        // view the undo drew, the block back in it, right after the undo:
        // the pieces it reads are then at hand, which favours the frame.
        for (bool timed : {false, true}) {
            const double u = time(Menu_Undo);
            undone = level->GetPiece(layer, 99 * level->sizeX + 99) == piece && levelEDIT == editor;
            const double f = time([editor] { editor->Redraw(); });
            const double r = time(Menu_Redo);
            redone = level->GetPiece(layer, 99 * level->sizeX + 99) == 0;
            const double p = time(present);
            if (timed) {
                undoMs = u;
                frameMs = f;
                redoMs = r;
                presentMs = p;
            }
        }
    }
    const Rect view = level->destRect;
    state.counters["undo_ms"] = undoMs;
    state.counters["redo_ms"] = redoMs;
    state.counters["frame_ms"] = frameMs;
    state.counters["present_ms"] = presentMs;
    state.counters["view_w"] = view.right - view.left;
    state.counters["view_h"] = view.bottom - view.top;
    state.counters["layer"] = layer;
    state.counters["undone"] = undone && redone ? 1 : 0;
    editor->changed = 0;
    CloseLevelWindow(w);
    editortest::Passes(2);
}

} // namespace

BENCHMARK(BM_UndoStrokesMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoLargeStep)->ArgName("cached")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

#endif

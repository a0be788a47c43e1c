// A level window of the sample game: a full redraw of the window, the brush
// frame moving to the next cell, and page downs on a level larger than the view. A frame move redraws only
// the cells under the old and the new frame, so it should cost a small fraction of a full redraw; the frame
// benchmark reports that fraction. So does the stamp benchmark for a 1 x 1 stamp.
#include <benchmark/benchmark.h>

#ifdef TARN_BENCH_LEVEL_WINDOWS

#include <sys/stat.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DenseLevel.h"
#include "NQP_App.h"
#include "NQP_Dialog.h"
#include "NQP_Testing.h"
#include "NQ_PLISTs.h"
#include "NQ_ReducedPictures.h"
#include "LevelFill.h"
#include "LevelHistory.h"
#include "LevelView.h"
#include "LevelZoom.h"
#include "Preferences.h"
#include "RandomBrushPick.h"
#include "Recovery.h"
#include "editor/LevelWindowKit.h"
#include "yardstick/LevelAsTmx.h"

namespace {

using namespace editortest;

// The editor started once on the installed sample game, with one level open.
// It starts as the program's main starts it: the application object comes
// with the engine's start-up, after the editor's own services.
WindowRef LevelWindow()
{
    static WindowRef window = [] {
        if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("ALSOFT_DRIVERS", "null", 0);
        NQP_ResponderEnable(true);
        static LevelWindowEnvironment environment;
        environment.SetUp();
        std::atexit([] { environment.TearDown(); });
        WindowRef w = OpenLevelWindow("Garden Path");
        Passes(8);
        return w;
    }();
    return window;
}

// The level window, or null after marking the benchmark skipped.
WindowRef OpenOrSkip(benchmark::State& state)
{
    WindowRef w = LevelWindow();
    if (w && levelEDIT) return w;
    state.SkipWithError("no level window");
    return nullptr;
}

double FullDrawSeconds(LevelEditor& editor, int rounds)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
        editor.DrawWindow(1);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
}

void BM_LevelWindowFullDraw(benchmark::State& state)
{
    WindowRef w = OpenOrSkip(state);
    if (!w) return;
    for (auto _ : state)
        levelEDIT->DrawWindow(1);
}

// A 3 x 2 brush of level cells moving one cell right and back.
void BM_LevelWindowFrameMove(benchmark::State& state)
{
    WindowRef w = OpenOrSkip(state);
    if (!w) return;
    LevelEditor& editor = *levelEDIT;
    editor.buffW = 3;
    editor.buffH = 2;
    for (UInt32 i = 0; i < 300; ++i)
        editor.pieceBuff[i] = -2;
    const NQPRect content = NQP_GetWindowContentBounds(PlatformWindow(w));
    const NQPPoint at[2] = {{SInt16(content.top + 200), SInt16(content.left + 200)},
                            {SInt16(content.top + 200), SInt16(content.left + 232)}};
    const SInt16 x = SInt16(editor.level->scrollX), y = SInt16(editor.level->scrollY);
    int next = 0;
    long moves = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        NQP_SetGlobalMouse(at[next]);
        next ^= 1;
        editor.SetFrame(x, y, 0);
        ++moves;
    }
    const double perMove =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / double(moves);
    editor.HideEditFrame();
    state.counters["fraction_of_full_draw"] = perMove / FullDrawSeconds(editor, 20);
}

// `count` pieces of one layer of the set (their indices), none with a
// parameter dialog; fewer when the set has no such layer.
std::vector<SInt32> StampablePieces(Level& level, PieceSet* set, size_t count)
{
    std::vector<SInt32> found;
    for (SInt8 l = 0; l < 9 && found.size() < count; ++l) {
        found.clear();
        for (SInt32 i = 0; i < set->NumPieces() && found.size() < count; ++i) {
            const UInt16 g = set->GlobalPiece(UInt16(i));
            // Notes and timers would open their parameter dialog.
            if (g == 8 || g == 3593) continue;
            if (set->Layer(UInt16(i)) == l && level.propTable[g] != 0) found.push_back(i);
        }
    }
    return found;
}

// A 1 x 1 stamp, the button held, of two pieces in turn on one cell. A stamp
// redraws only the stamped tile and the frame.
void BM_LevelWindowStamp(benchmark::State& state)
{
    WindowRef w = OpenOrSkip(state);
    if (!w) return;
    LevelEditor& editor = *levelEDIT;
    Level& level = *editor.level;
    PieceSet* set = level.pset[UInt32(editor.curPset)];
    const std::vector<SInt32> found = StampablePieces(level, set, 2);
    if (found.size() < 2) {
        state.SkipWithError("no two pieces to stamp");
        return;
    }
    editor.layer = set->Layer(UInt16(found[0]));
    const UInt16 pieces[2] = {set->GlobalPiece(UInt16(found[0])), set->GlobalPiece(UInt16(found[1]))};
    editor.ClearBuffer();
    editor.SetBufferSize(1, 1);
    const NQPRect content = NQP_GetWindowContentBounds(PlatformWindow(w));
    const QPoint cell(200, 200), away(264, 200);
    // The frame on the stamped cell; the pointer then leaves it, so that each
    // stamp ends at once instead of holding the stroke.
    NQP_SetGlobalMouse(NQPPoint{SInt16(content.top + cell.y()), SInt16(content.left + cell.x())});
    editor.SetFrame(SInt16(level.scrollX), SInt16(level.scrollY), 0);
    QWidget* widget = NQP_WindowContentWidget(PlatformWindow(w));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(cell), widget->mapToGlobal(QPointF(cell)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    NQP_SetGlobalMouse(NQPPoint{SInt16(content.top + away.y()), SInt16(content.left + away.x())});
    editor.changed = 0;
    int next = 0;
    long stamps = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        editor.pieceBuff[0] = pieces[next];
        next ^= 1;
        editor.SetPieces();
        ++stamps;
    }
    const double perStamp =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / double(stamps);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(away), widget->mapToGlobal(QPointF(away)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
    Passes(2);
    const bool stamped = editor.changed != 0;
    editor.changed = 0;
    level.changed = 0;
    editor.HideEditFrame();
    if (!stamped) {
        state.SkipWithError("nothing was stamped");
        return;
    }
    state.counters["fraction_of_full_draw"] = perStamp / FullDrawSeconds(editor, 20);
}

// A stroke of the mouse across 18 cells of a row, each cell stamped as the
// pass stamps it: with a plain 1 x 1 brush (0), and with a random brush of
// three pieces, one of them added twice (1). A random stroke draws a piece for
// each cell: it should cost what a plain one does.
void BM_LevelWindowStroke(benchmark::State& state)
{
    WindowRef w = OpenOrSkip(state);
    if (!w) return;
    LevelEditor& editor = *levelEDIT;
    Level& level = *editor.level;
    PieceSet* set = level.pset[UInt32(editor.curPset)];
    const std::vector<SInt32> chosen = StampablePieces(level, set, 3);
    if (chosen.size() < 3) {
        state.SkipWithError("no three pieces to stamp");
        return;
    }
    const SInt32 columns = set->PiecesH();
    editor.ClearBuffer();
    if (state.range(0) == 0) {
        editor.SelectLayer(set->Layer(UInt16(chosen[0])));
        editor.SetBufferSize(1, 1);
        editor.pieceBuff[0] = set->GlobalPiece(UInt16(chosen[0]));
    } else {
        for (SInt32 k : {chosen[0], chosen[1], chosen[1], chosen[2]})
            AddPaletteCellToRandomBrush(editor, k % columns, k / columns);
    }
    const NQPRect content = NQP_GetWindowContentBounds(PlatformWindow(w));
    auto mouseAt = [&](int column) {
        NQP_SetGlobalMouse(
            NQPPoint{SInt16(content.top + 6 * 32 + 10), SInt16(content.left + column * 32 + 10)});
    };
    QWidget* widget = NQP_WindowContentWidget(PlatformWindow(w));
    const QPoint first(10, 6 * 32 + 10);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(first), widget->mapToGlobal(QPointF(first)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    constexpr int kCells = 18;
    long strokes = 0;
    for (auto _ : state) {
        // The plain brush changes its piece at each stroke, so that each stroke changes its cells.
        if (state.range(0) == 0) editor.pieceBuff[0] = set->GlobalPiece(UInt16(chosen[strokes % 2]));
        for (int column = 0; column < kCells; ++column) {
            mouseAt(column);
            editor.SetFrame(SInt16(level.scrollX), SInt16(level.scrollY), 0);
            // The pointer already in the next cell: the stamp does not hold the stroke.
            mouseAt(column + 1);
            editor.SetPieces();
        }
        ++strokes;
    }
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(first), widget->mapToGlobal(QPointF(first)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
    Passes(2);
    editor.SetPieces();
    const bool random = editor.history.UndoName() == "Stamp (random)";
    editor.changed = 0;
    level.changed = 0;
    editor.HideEditFrame();
    editor.ClearBuffer();
    if (random != (state.range(0) == 1)) {
        state.SkipWithError("the stroke was not the brush's");
        return;
    }
    state.counters["cells_per_stroke"] = kCells;
}

constexpr SInt16 kLargeW = 1000, kLargeH = 700;
// The dense level's seed, as bench/gitlevels/LevelTextFiles.cpp makes it.
constexpr UInt32 kDenseSeed = 131;
constexpr const char* kLargeName = "Paging Bench";

// A 1000 x 700-cell level in the open levels file, named `name`: "Garden
// Path" on every layer, repeated across and down, saved as the editor saves a
// level (over the level of that name, if there is one). Pieces that keep
// parameters (notes, timers) stay only where the original has them. Dense
// (TARN_BENCH_DENSE set): the benches' dense level of bench/DenseLevel.h
// instead, every layer about 40 % filled with single pieces of 256 of one
// set between single empty cells and pairs, git's benches' level too.
bool WriteLargeLevel(const char* name)
{
    WindowRef source = OpenLevelWindow("Garden Path");
    if (!source) return false;
    Level& level = RecordOfWindow(source)->windLevel;
    const SInt16 w = level.sizeX, h = level.sizeY, layers = level.NumLayers();
    std::vector<UInt16> tile;
    for (SInt16 l = 0; l < layers; ++l)
        for (SInt16 y = 0; y < h; ++y)
            for (SInt16 x = 0; x < w; ++x)
                tile.push_back(level(x, y, l));
    CopyCString(name, level.name);
    level.SetLevelCorners(0, 0, kLargeW, kLargeH);
    for (SInt16 l = 0; l < layers; ++l)
        for (SInt16 y = 0; y < kLargeH; ++y)
            for (SInt16 x = 0; x < kLargeW; ++x) {
                if (x < w && y < h) continue;
                const UInt16 g = tile[(size_t(l) * size_t(h) + size_t(y % h)) * size_t(w) + size_t(x % w)];
                level(x, y, l) = g == 8 || g == 3593 ? 0 : g;
            }
    if (std::getenv("TARN_BENCH_DENSE")) FillDenseLevel(level, kDenseSeed);
    const bool saved = level.Save(levelsFILE) == 0;
    RecordOfWindow(source)->windEditor.changed = 0;
    CloseLevelWindow(source);
    return saved;
}

bool WriteLargeLevel()
{
    static const bool written = WriteLargeLevel(kLargeName);
    return written;
}

// For bench/editor_keys.sh, which runs the editor itself on a home of its
// own: with TARN_EDITOR_TEST_ROOT naming that home's root (the sample game
// installed in it) and TARN_BENCH_LARGE_LEVEL naming a level of "Sample
// Adventure", that level becomes a 1000 x 700-cell one. Skipped otherwise.
void BM_WriteLargeLevelForEditor(benchmark::State& state)
{
    const char* name = std::getenv("TARN_BENCH_LARGE_LEVEL");
    if (!name || !std::getenv("TARN_EDITOR_TEST_ROOT")) {
        state.SkipWithError("for bench/editor_keys.sh only");
        return;
    }
    if (!OpenOrSkip(state)) return;
    const bool written = WriteLargeLevel(name);
    for (auto _ : state)
        benchmark::DoNotOptimize(written);
    if (!written) state.SkipWithError("the 1000 x 700 level could not be written");
}

// For bench/world_open.sh: with TARN_EDITOR_TEST_ROOT naming a home (the
// sample game installed in it) and TARN_BENCH_WORLD set, "Sample Adventure"
// is given a world of TARN_BENCH_WORLD_LEVELS levels (200 without a number
// from 1 to 9999 there) of 100 x 28 cells, "World 000" on ("World 0000"
// on past 1000; Garden Path's top-left corner each), in a grid 20 levels
// wide whose side exits lead to their neighbours both ways, the first its
// start level.
void BM_WriteWorldForEditor(benchmark::State& state)
{
    if (!std::getenv("TARN_BENCH_WORLD") || !std::getenv("TARN_EDITOR_TEST_ROOT")) {
        state.SkipWithError("for bench/world_open.sh only");
        return;
    }
    if (!OpenOrSkip(state)) return;
    WindowRef source = OpenLevelWindow("Garden Path");
    bool written = source != nullptr;
    if (source) {
        Level& level = RecordOfWindow(source)->windLevel;
        level.SetLevelCorners(0, 0, 100, 28);
        constexpr int kAcross = 20;
        const char* count = std::getenv("TARN_BENCH_WORLD_LEVELS");
        const int asked = count ? std::atoi(count) : 0;
        const int kLevels = asked >= 1 && asked <= 9999 ? asked : 200;
        const int digits = kLevels > 1000 ? 4 : 3;
        auto name = [digits](int i) {
            char text[24];
            std::snprintf(text, sizeof text, "World %0*d", digits, i);
            return std::string(text);
        };
        for (int i = 0; i < kLevels && written; ++i) {
            const int column = i % kAcross, row = i / kAcross;
            const int next[4] = {column > 0 ? i - 1 : -1, column < kAcross - 1 ? i + 1 : -1,
                                 row > 0 ? i - kAcross : -1, i + kAcross < kLevels ? i + kAcross : -1};
            for (UInt32 slot = 0; slot < level.sideExit.Size(); ++slot)
                CopyCString(slot < 4 && next[slot] >= 0 ? name(next[slot]).c_str() : "",
                            level.sideExit[slot]);
            for (UInt32 slot = 0; slot < level.doorExit.Size(); ++slot)
                CopyCString("", level.doorExit[slot]);
            CopyCString(name(i).c_str(), level.name);
            written = level.Save(levelsFILE) == 0;
        }
        RecordOfWindow(source)->windEditor.changed = 0;
        CloseLevelWindow(source);
        CopyCString(name(0).c_str(), filePREFS.startLevel);
        written = written && WriteFileOptions() == 0;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(written);
    if (!written) state.SkipWithError("the world could not be written");
}

// For bench/fill_params.sh, on a home as BM_WriteLargeLevelForEditor's:
// "Garden Path" becomes an empty level of TARN_BENCH_PARAMS_SIZE cells
// ("200x150") whose Stamps layer holds only note markers with their notes in
// columns 7 to 9 of rows 5 to 7 (a pointer there picks one up, whatever the
// height of the menu bar above the view) and the hero start at the
// bottom-right cell, so that its other Stamps cells are one region for Flood
// Fill.
void BM_WriteParamsLevelForEditor(benchmark::State& state)
{
    const char* size = std::getenv("TARN_BENCH_PARAMS_SIZE");
    int w = 0, h = 0;
    if (!size || std::sscanf(size, "%dx%d", &w, &h) != 2 || !std::getenv("TARN_EDITOR_TEST_ROOT")) {
        state.SkipWithError("for bench/fill_params.sh only");
        return;
    }
    if (!OpenOrSkip(state)) return;
    WindowRef source = OpenLevelWindow("Garden Path");
    bool written = false;
    if (source) {
        Level& level = RecordOfWindow(source)->windLevel;
        level.SetLevelCorners(0, 0, SInt16(w), SInt16(h));
        for (SInt16 l = 0; l < level.NumLayers(); ++l)
            for (SInt32 cell = 0; cell < level.NumPieces(); ++cell)
                level.piece[UInt32(l)][UInt32(cell)] = 0;
        if (!level.pieceParams) {
            level.pieceParams = new PlistTag;
            level.pieceParams->SetTagName("Piece Params");
        }
        level.pieceParams->DeleteChildren();
        for (SInt32 r = 5; r <= 7; ++r)
            for (SInt32 c = 7; c <= 9; ++c) {
                level.SetPiece(8, r * w + c, 8);
                level.pieceParams->NewDictionary(std::to_string(r * w + c).c_str())
                    ->SetString255("Note", "carried to every cell");
            }
        level.SetPiece(8, level.NumPieces() - 1, 3603);
        written = level.Save(levelsFILE) == 0;
        RecordOfWindow(source)->windEditor.changed = 0;
        CloseLevelWindow(source);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(written);
    if (!written) state.SkipWithError("the level could not be written");
}

// For bench/page_zoomed_out.sh: with TARN_EDITOR_TEST_ROOT naming a home as
// BM_WriteLargeLevelForEditor leaves it and TARN_BENCH_TMX a folder, the level
// TARN_BENCH_LARGE_LEVEL names is written there as the yardstick's map.
void BM_WriteLargeLevelAsTmx(benchmark::State& state)
{
    const char* name = std::getenv("TARN_BENCH_LARGE_LEVEL");
    const char* folder = std::getenv("TARN_BENCH_TMX");
    if (!name || !folder || !std::getenv("TARN_EDITOR_TEST_ROOT")) {
        state.SkipWithError("for bench/page_zoomed_out.sh only");
        return;
    }
    if (!OpenOrSkip(state)) return;
    WindowRef w = OpenLevelWindow(name);
    const bool written = w && WriteLevelAsTmx(RecordOfWindow(w)->windLevel, folder);
    for (auto _ : state)
        benchmark::DoNotOptimize(written);
    if (!written) state.SkipWithError("the map could not be written");
}

// The CPU time the X server has used so far, in seconds, when the display is
// an Xvfb of ours (all its threads, from the scheduler's nanosecond count);
// negative when there is none.
double XServerSeconds()
{
    static const std::string tasks = []() -> std::string {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) return {};
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            std::ifstream in(entry.path() / "cmdline", std::ios::binary);
            std::string cmd((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            std::vector<std::string> args;
            for (size_t at = 0; at < cmd.size();) {
                const size_t end = cmd.find('\0', at);
                args.push_back(cmd.substr(at, end - at));
                at = end == std::string::npos ? cmd.size() : end + 1;
            }
            if (args.empty() || args[0].find("Xvfb") == std::string::npos) continue;
            for (const std::string& a : args)
                if (a == display) return (entry.path() / "task").string();
        }
        return {};
    }();
    if (tasks.empty()) return -1;
    double total = 0;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
        std::ifstream in(task.path() / "schedstat");
        double ns = 0;
        if (in >> ns) total += ns / 1e9;
    }
    return total;
}

// The editor opened on the 1000 x 700-cell level, its window settled; null,
// the bench skipped with the reason, where that cannot be done.
WindowRef OpenLargeLevelOrSkip(benchmark::State& state)
{
    if (!OpenOrSkip(state)) return nullptr;
    if (!WriteLargeLevel()) {
        state.SkipWithError("the 1000 x 700 level could not be written");
        return nullptr;
    }
    WindowRef w = OpenLevelWindow(kLargeName);
    if (!w || !levelEDIT) {
        state.SkipWithError("the 1000 x 700 level did not open");
        return nullptr;
    }
    Passes(8);
    return w;
}

// One page down as the editor serves the key on a 1000 x 700-cell level, so
// that every iteration scrolls: the view moves a page right (at the row's end
// back left and a page down, at the level's end back to the top), the level is
// drawn into the build map, and the pass's update copies it into the window and
// presents it. Under an Xvfb, x_server_ms is the X server's CPU time a page.
void BM_LevelWindowPageDown(benchmark::State& state)
{
    WindowRef w = OpenLargeLevelOrSkip(state);
    if (!w) return;
    LevelEditor& editor = *levelEDIT;
    Level& level = *editor.level;
    const SInt32 levelW = level.levelRect.right - level.levelRect.left;
    const SInt32 levelH = level.levelRect.bottom - level.levelRect.top;
    const SInt32 viewW = viewRECT.right - viewRECT.left, viewH = viewRECT.bottom - viewRECT.top;
    SInt32 x = 0, y = 0;
    const double x0 = XServerSeconds();
    for (auto _ : state) {
        x += viewW;
        if (x + viewW > levelW) {
            x = 0;
            y = y + 2 * viewH <= levelH ? y + viewH : 0;
        }
        level.SetXY(SInt16(x), SInt16(y));
        editor.DrawWindow(0);
        Passes(1);
    }
    // The X server finishes what the last pages sent it.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const double x1 = XServerSeconds();
    if (x0 >= 0 && x1 >= 0)
        state.counters["x_server_ms"] =
            benchmark::Counter((x1 - x0) * 1e3, benchmark::Counter::kAvgIterations);
    editor.changed = 0;
    CloseLevelWindow(w);
    Passes(2);
}

double ProcessSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The loop idling with the level window open: its share of a core.
void BM_LevelWindowIdle(benchmark::State& state)
{
    WindowRef w = OpenOrSkip(state);
    if (!w) return;
    const char* given = std::getenv("TARN_IDLE_SECONDS");
    const double seconds = given ? std::atof(given) : 3.0;
    Passes(30);
    std::fprintf(stderr, "idling for %g s\n", seconds);
    const double cpu0 = ProcessSeconds(CLOCK_PROCESS_CPUTIME_ID), wall0 = ProcessSeconds(CLOCK_MONOTONIC);
    for (auto _ : state)
        while (ProcessSeconds(CLOCK_MONOTONIC) < wall0 + seconds && !applQUIT)
            MainLoopPass();
    const double wall = ProcessSeconds(CLOCK_MONOTONIC) - wall0;
    state.counters["core_fraction"] = (ProcessSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0) / wall;
}

// The same level's file read into a level in the process, its piece sets and
// pictures left alone: the file's own share of an open.
void BM_LargeLevelDecode(benchmark::State& state)
{
    if (!OpenOrSkip(state)) return;
    if (!WriteLargeLevel()) {
        state.SkipWithError("the 1000 x 700 level could not be written");
        return;
    }
    const std::string fileName = std::string(kLargeName) + ".plist";
    for (auto _ : state) {
        const double cpu0 = ProcessSeconds(CLOCK_PROCESS_CPUTIME_ID);
        FILE* file = OpenFileInDirectory(fileName.c_str(), levelsFILE, "rb");
        auto level = std::make_unique<Level>();
        level->loadGraphics = 0;
        level->loadSkyMap = 0;
        level->SetCryptKey(filePREFS.cryptKey);
        SInt16 err = file ? level->SetupFolders(mainLevelsFILE, levelsFILE) : SInt16(-1);
        if (err == 0) err = level->Load(file, false, true);
        if (file) CloseFile(&file);
        state.SetIterationTime(ProcessSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0);
        if (err != 0 || level->sizeX != kLargeW) {
            state.SkipWithError("the 1000 x 700 level did not read");
            return;
        }
        level->Dispose();
    }
}

// The overview of the 1000 x 700 x 9 level as the open builds it, beside the
// open itself: each iteration opens the level in a window of its own (the
// window's first passes build the overview), then builds the overview again
// whole, every piece's colour asked afresh as at the open. The iteration's
// time is the build's CPU time; open_ms is the open's (its build included),
// build_share the one over the other, and bytes_per_cell what the overview
// holds (its picture and its colours by piece) over the level's cells.
void BM_OverviewBuildAtOpen(benchmark::State& state)
{
    if (!OpenOrSkip(state)) return;
    if (!WriteLargeLevel()) {
        state.SkipWithError("the 1000 x 700 level could not be written");
        return;
    }
    double open = 0, build = 0, bytesPerCell = 0;
    for (auto _ : state) {
        const double cpu0 = ProcessSeconds(CLOCK_PROCESS_CPUTIME_ID);
        WindowRef w = OpenLevelWindow(kLargeName);
        Passes(2);
        const double cpu1 = ProcessSeconds(CLOCK_PROCESS_CPUTIME_ID);
        L_WindowData* record = w ? RecordOfWindow(w) : nullptr;
        if (!record || record->windLevel.sizeX != kLargeW || !record->windEditor.overview.built) {
            state.SkipWithError("the 1000 x 700 level did not open with its overview");
            return;
        }
        LevelEditor& editor = record->windEditor;
        BuildOverview(editor);
        const double cpu2 = ProcessSeconds(CLOCK_PROCESS_CPUTIME_ID);
        state.SetIterationTime(cpu2 - cpu1);
        open += cpu1 - cpu0;
        build += cpu2 - cpu1;
        const LevelOverview& overview = editor.overview;
        const double held = double(sizeof overview) + double(overview.pixels.capacity() * sizeof(UInt16)) +
                            double(overview.colours.capacity() * sizeof(UInt16));
        bytesPerCell = held / (double(editor.level->sizeX) * double(editor.level->sizeY));
        editor.changed = 0;
        CloseLevelWindow(w);
        Passes(2);
    }
    state.counters["open_ms"] = benchmark::Counter(open * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["build_share"] = open > 0 ? build / open : 0;
    state.counters["bytes_per_cell"] = bytesPerCell;
}

void BM_LevelDrawings(benchmark::State& state)
{
    const char* path = std::getenv("TARN_BENCH_DRAWINGS");
    if (path && LevelWindow()) {
        std::ofstream out(path, std::ios::binary);
        Array<std::string> names;
        CountFilesInDirectory(levelsFILE, "plist", &names, 0);
        std::vector<std::string> levels;
        for (UInt32 i = 0; i < names.Size(); ++i)
            levels.push_back(names[i]);
        for (const std::string& name : levels) {
            WindowRef w = OpenLevelWindow(name);
            if (!w || !levelEDIT) continue;
            LevelEditor& editor = *levelEDIT;
            Level& level = *editor.level;
            const SInt32 levelW = level.levelRect.right - level.levelRect.left;
            const SInt32 levelH = level.levelRect.bottom - level.levelRect.top;
            const SInt32 viewW = viewRECT.right - viewRECT.left, viewH = viewRECT.bottom - viewRECT.top;
            out << name << '\n';
            for (SInt32 y = 0; y < levelH; y += viewH)
                for (SInt32 x = 0; x < levelW; x += viewW) {
                    level.SetXY(SInt16(x), SInt16(y));
                    editor.DrawWindow(1);
                    const NQPPixMap& map = NQP_GetWindowPort(PlatformWindow(w))->pixMap;
                    const int rows = map.bounds.bottom - map.bounds.top;
                    out.write(static_cast<const char*>(map.baseAddr), std::streamsize(map.rowBytes) * rows);
                }
        }
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(path);
}

} // namespace

BENCHMARK(BM_LevelDrawings)->Iterations(1);
BENCHMARK(BM_WriteLargeLevelForEditor)->Iterations(1);
BENCHMARK(BM_WriteParamsLevelForEditor)->Iterations(1);
BENCHMARK(BM_WriteWorldForEditor)->Iterations(1);
BENCHMARK(BM_WriteLargeLevelAsTmx)->Iterations(1);
BENCHMARK(BM_OverviewBuildAtOpen)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
// The 1000 x 700-cell, 9-layer level's view drawn whole at 1/divisor (8: a
// cell is 4 pixels; 32: a pixel a cell; 64: Whole Level, a pixel for each
// square of 2 x 2 cells), as an undo or a move that changed
// every cell shown draws it: the time of a draw into the build map, and per
// pixel of the view (the window's first size, 640 x 448).
void BM_LargeLevelZoomedOutDraw(benchmark::State& state)
{
    WindowRef w = OpenLargeLevelOrSkip(state);
    if (!w) return;
    LevelEditor& editor = *levelEDIT;
    editor.viewDivisor = SInt32(state.range(0));
    SetViewOrigin(editor, 0, 0);
    editor.DrawWindow(0);
    for (auto _ : state)
        DrawReducedCells(editor, 0, 0, editor.level->sizeX - 1, editor.level->sizeY - 1);
    const Rect view = editor.level->destRect;
    state.counters["a_pixel"] =
        benchmark::Counter(double(view.right - view.left) * double(view.bottom - view.top),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    editor.viewDivisor = 1;
    editor.changed = 0;
    CloseLevelWindow(w);
    Passes(2);
}

// Whether the layers' pictures of the editor's level are made for every row its view shows.
bool LayerPicturesMade(const LevelEditor& editor)
{
    const LayerPictures& kept = KeptLayerPictures();
    SInt32 firstColumn = 0, firstRow = 0, lastColumn = -1, lastRow = -1;
    ViewOf(editor).VisibleCells(&firstColumn, &firstRow, &lastColumn, &lastRow);
    lastRow = std::min(lastRow, editor.level->sizeY - 1);
    return kept.level == editor.level && SInt32(kept.made.size()) > lastRow &&
           std::find(kept.made.begin() + firstRow, kept.made.begin() + lastRow + 1, 0) ==
               kept.made.begin() + lastRow + 1;
}

// View > Whole Level on the 1000 x 700-cell, 9-layer level (dense with
// TARN_BENCH_DENSE) in a window of 1040 x 740 (bench/whole_level.sh's) where
// the screen allows, the view at a pixel a cell (1/32) from 1:1 as the
// program meets it after opening the level: no piece set's picture reduced,
// no layers' pictures kept. In the thread's CPU time, the fastest and the
// median of five: first_ms, the change of scale (the draw into the build map
// and its copy to the window); making_ms, the passes after it until the
// layers' pictures are made, and pass_ms, the longest of them (what input
// may wait behind).
void BM_LargeLevelWholeLevelFirstDraw(benchmark::State& state)
{
    const Point size = PREFS.levelWindowSize;
    PREFS.levelWindowSize = Point{740, 1040};
    WindowRef w = OpenLargeLevelOrSkip(state);
    PREFS.levelWindowSize = size;
    if (!w) return;
    LevelEditor& editor = *levelEDIT;
    Level& level = *editor.level;
    auto time = [](auto&& what) {
        const double t0 = ProcessSeconds(CLOCK_THREAD_CPUTIME_ID);
        what();
        return (ProcessSeconds(CLOCK_THREAD_CPUTIME_ID) - t0) * 1e3;
    };
    const char* given = std::getenv("TARN_BENCH_ROUNDS");
    const int rounds = given ? std::max(1, std::atoi(given)) : 5;
    std::vector<double> first, making, pass;
    for (auto _ : state)
        for (int i = 0; i < rounds; ++i) {
            Menu_Zoom(ZoomStep::kActualSize);
            Passes(2);
            FreeLevelReducedPictures(&level);
            first.push_back(time([&editor] { SetViewScale(editor, 32, 0, 0); }));
            double all = 0, most = 0;
            for (int p = 0; p < 1000 && !LayerPicturesMade(editor); ++p) {
                const double t = time([] { Passes(1); });
                all += t;
                most = std::max(most, t);
            }
            making.push_back(all);
            pass.push_back(most);
        }
    fprintf(stderr, "divisor %d kept %p level %p made %zu\n", editor.viewDivisor,
            (void*)KeptLayerPictures().level, (void*)&level,
            (size_t)std::count(KeptLayerPictures().made.begin(), KeptLayerPictures().made.end(), 1));
    if (editor.viewDivisor != 32 || !LayerPicturesMade(editor)) {
        state.SkipWithError("Whole Level was not a pixel a cell, or its layers' pictures were never made");
        return;
    }
    auto put = [&state](const char* name, std::vector<double> v) {
        std::sort(v.begin(), v.end());
        state.counters[std::string(name) + "_fastest"] = v.front();
        state.counters[std::string(name) + "_median"] = v[v.size() / 2];
    };
    put("first_ms", first);
    put("making_ms", making);
    put("pass_ms", pass);
    Menu_Zoom(ZoomStep::kActualSize);
    editor.changed = 0;
    CloseLevelWindow(w);
    Passes(2);
}

// A whole layer's change redrawn zoomed out on the 1000 x 700-cell, 9-layer
// level (dense with TARN_BENCH_DENSE), as Edit > Undo and Edit > Redo of a
// Box Fill over all of a layer (the second argument: Midground, 3, a middle
// one, or Stamps, 8, the top one) draw it, and the layer hidden and shown
// again through View > Layers: at 1/32 in a 1000 x 700 view (a pixel a cell,
// the whole level) and at 1/16 there; at 1/64 in the window's first size (a
// pixel for each square of 2 x 2 cells) the undo and redo alone. The fastest
// and the median of five of each in the thread's CPU time, the draw into the
// build map and its copy to the window included: undo_ms, redo_ms, hide_ms,
// show_ms. A profile of the draws that bench/fill_layer.sh and
// bench/hide_zoomed.sh time in the program itself.
void BM_LargeLevelWholeLayerChange(benchmark::State& state)
{
    const SInt32 divisor = SInt32(state.range(0));
    const Point size = PREFS.levelWindowSize;
    if (divisor <= 32) PREFS.levelWindowSize = Point{700, 1000};
    WindowRef w = OpenLargeLevelOrSkip(state);
    PREFS.levelWindowSize = size;
    if (!w) return;
    LevelEditor& editor = *levelEDIT;
    Level& level = *editor.level;
    const SInt8 filled = SInt8(state.range(1));
    while (editor.viewDivisor < divisor)
        ZoomAbout(editor, false, 0, 0);
    UInt16 piece = 0;
    for (SInt32 c = 0; c < level.NumPieces() && piece == 0; ++c)
        piece = level.GetPiece(filled, c);
    if (editor.viewDivisor != divisor || piece == 0) {
        state.SkipWithError("no such scale, or no piece on the layer");
        return;
    }
    editor.SelectLayer(filled);
    editor.SetBufferSize(1, 1);
    editor.pieceBuff[0] = piece;
    if (!BoxFill(&editor, 0, 0, level.sizeX, level.sizeY)) {
        state.SkipWithError("the fill was refused");
        return;
    }
    Passes(2);
    // At a pixel a cell, the passes after the view was shown make its layers' pictures.
    for (int i = 0; i < 1000 && divisor == 32 && !LayerPicturesMade(editor); ++i)
        Passes(1);
    // The thread's CPU time: other work on a loaded machine left out.
    auto time = [](auto&& what) {
        const double t0 = ProcessSeconds(CLOCK_THREAD_CPUTIME_ID);
        what();
        return (ProcessSeconds(CLOCK_THREAD_CPUTIME_ID) - t0) * 1e3;
    };
    // TARN_BENCH_ROUNDS rounds (5) for a profile of more.
    const char* given = std::getenv("TARN_BENCH_ROUNDS");
    const int rounds = given ? std::max(1, std::atoi(given)) : 5;
    std::vector<double> undo, redo, hide, show;
    for (auto _ : state)
        for (int i = 0; i < rounds; ++i) {
            undo.push_back(time(Menu_Undo));
            Passes(1);
            if (divisor != 64) {
                hide.push_back(time([&] { editor.SetHiddenLayers(UInt16(1u << filled)); }));
                Passes(1);
                show.push_back(time([&] { editor.SetHiddenLayers(0); }));
                Passes(1);
            }
            redo.push_back(time(Menu_Redo));
            Passes(1);
        }
    auto put = [&state](const char* name, std::vector<double> v) {
        if (v.empty()) return;
        std::sort(v.begin(), v.end());
        state.counters[std::string(name) + "_fastest"] = v.front();
        state.counters[std::string(name) + "_median"] = v[v.size() / 2];
    };
    put("undo_ms", undo);
    put("redo_ms", redo);
    put("hide_ms", hide);
    put("show_ms", show);
    Menu_Undo();
    editor.viewDivisor = 1;
    editor.changed = 0;
    CloseLevelWindow(w);
    Passes(2);
}

BENCHMARK(BM_LevelWindowPageDown)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeLevelZoomedOutDraw)->Arg(8)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeLevelWholeLevelFirstDraw)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeLevelWholeLayerChange)
    ->ArgNames({"divisor", "layer"})
    ->Args({16, 3})
    ->Args({32, 3})
    ->Args({32, 8})
    ->Args({64, 3})
    ->Args({64, 8})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeLevelDecode)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LevelWindowIdle)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LevelWindowFullDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LevelWindowFrameMove)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LevelWindowStamp)->Unit(benchmark::kMicrosecond);
// Plain, then random: the fastest and the median of five runs, the first of them cold.
BENCHMARK(BM_LevelWindowStroke)
    ->Arg(0)
    ->Arg(1)
    ->Repetitions(5)
    ->ComputeStatistics("fastest",
                        [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
    ->Unit(benchmark::kMicrosecond);

// The recovery copy of the changed 1000 x 700-cell, 9-layer level against its
// save, each one's CPU time (every thread of the process: the copy is written
// by a thread of its own): the copy from the pass that takes it up to its file
// in place, the save as the level window saves it. Side by side, the fastest
// and the median of five:
//   nq_bench --benchmark_filter='^BM_LargeLevel(RecoveryCopy|Save)/'
namespace {

constexpr const char* kCopyBenchName = "Recovery Bench";

// The large level in a window of its own, marked changed; null after marking the benchmark skipped.
LevelEditor* LargeLevelEditor(benchmark::State& state)
{
    static LevelEditor* editor = nullptr;
    if (!editor && OpenOrSkip(state) && WriteLargeLevel(kCopyBenchName) && OpenLevelWindow(kCopyBenchName))
        editor = levelEDIT;
    if (!editor) state.SkipWithError("the 1000 x 700 level did not open");
    return editor;
}

// The copy's file's identity: a new copy is a new file renamed into place.
ino_t CopyInode()
{
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(RecoveryFolder(false), ec))
        if (entry.path().extension() == ".copy") {
            struct stat st;
            if (stat(entry.path().c_str(), &st) == 0) return st.st_ino;
        }
    return 0;
}

} // namespace

void BM_LargeLevelRecoveryCopy(benchmark::State& state)
{
    LevelEditor* editor = LargeLevelEditor(state);
    if (!editor) return;
    for (auto _ : state) {
        // Copies are at most about one a second.
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        const ino_t before = CopyInode();
        editor->LevelChanged();
        const double cpu0 = ProcessSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const double wall0 = ProcessSeconds(CLOCK_MONOTONIC);
        while (CopyInode() == before && ProcessSeconds(CLOCK_MONOTONIC) < wall0 + 30) {
            RecoveryPass();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        state.SetIterationTime(ProcessSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0);
        if (CopyInode() == before) {
            state.SkipWithError("no copy was written");
            return;
        }
    }
}

void BM_LargeLevelSave(benchmark::State& state)
{
    LevelEditor* editor = LargeLevelEditor(state);
    if (!editor) return;
    for (auto _ : state) {
        const double cpu0 = ProcessSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const bool saved = editor->level->Save(levelsFILE) == 0;
        state.SetIterationTime(ProcessSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0);
        if (!saved) {
            state.SkipWithError("the level was not saved");
            return;
        }
    }
}

BENCHMARK(BM_LargeLevelRecoveryCopy)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeLevelSave)->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);

#endif

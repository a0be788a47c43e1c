// A level window of the sample game: a full redraw of the window, and the
// brush frame moving to the next cell. A frame move redraws only the cells
// under the old and the new frame, so it should cost a small fraction of a
// full redraw; the frame benchmark reports that fraction.
#include <benchmark/benchmark.h>

#ifdef TARN_BENCH_LEVEL_WINDOWS

#include <QApplication>

#include <chrono>
#include <cstdlib>

#include "NQP_App.h"
#include "NQP_Dialog.h"
#include "editor/LevelWindowKit.h"

namespace {

using namespace editortest;

// The editor started once on the installed sample game, with one level open.
WindowRef LevelWindow()
{
    static WindowRef window = [] {
        if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("ALSOFT_DRIVERS", "null", 0);
        static int argc = 1;
        static char name[] = "nq_bench";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance()) new QApplication(argc, argv);
        NQP_InitApplication(argc, argv);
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

double FullDrawSeconds(LevelEditor& editor, int rounds)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
        editor.DrawWindow(1);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
}

void BM_LevelWindowFullDraw(benchmark::State& state)
{
    WindowRef w = LevelWindow();
    if (!w || !levelEDIT) {
        state.SkipWithError("no level window");
        return;
    }
    for (auto _ : state)
        levelEDIT->DrawWindow(1);
}

// A 3 x 2 brush of level cells moving one cell right and back.
void BM_LevelWindowFrameMove(benchmark::State& state)
{
    WindowRef w = LevelWindow();
    if (!w || !levelEDIT) {
        state.SkipWithError("no level window");
        return;
    }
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

} // namespace

BENCHMARK(BM_LevelWindowFullDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LevelWindowFrameMove)->Unit(benchmark::kMicrosecond);

#endif

// A level window of the sample game: a full redraw of the window, and the
// brush frame moving to the next cell. A frame move redraws only the cells
// under the old and the new frame, so it should cost a small fraction of a
// full redraw; the frame benchmark reports that fraction. So does the stamp
// benchmark for a 1 x 1 stamp.
#include <benchmark/benchmark.h>

#ifdef TARN_BENCH_LEVEL_WINDOWS

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <chrono>
#include <cstdlib>

#include "NQP_App.h"
#include "NQP_Dialog.h"
#include "NQP_Testing.h"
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

// A 1 x 1 stamp, the button held, of two pieces in turn on one cell. A stamp
// redraws only the stamped tile and the frame.
void BM_LevelWindowStamp(benchmark::State& state)
{
    WindowRef w = LevelWindow();
    if (!w || !levelEDIT) {
        state.SkipWithError("no level window");
        return;
    }
    LevelEditor& editor = *levelEDIT;
    Level& level = *editor.level;
    PieceSet* set = level.pset[UInt32(editor.curPset)];
    // Two pieces of one layer, neither with a parameter dialog.
    UInt16 pieces[2] = {0, 0};
    int found = 0;
    for (SInt8 l = 0; l < 9 && found < 2; ++l) {
        found = 0;
        for (SInt32 i = 0; i < set->NumPieces() && found < 2; ++i) {
            const UInt16 g = set->GlobalPiece(UInt16(i));
            // Notes and timers would open their parameter dialog.
            if (g == 8 || g == 3593) continue;
            if (set->Layer(UInt16(i)) == l && level.propTable[g] != 0) pieces[found++] = g;
        }
        if (found == 2) editor.layer = l;
    }
    if (found < 2) {
        state.SkipWithError("no two pieces to stamp");
        return;
    }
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

} // namespace

BENCHMARK(BM_LevelWindowFullDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LevelWindowFrameMove)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LevelWindowStamp)->Unit(benchmark::kMicrosecond);

#endif

// The idle main loop: with nothing happening, a pass waits for the next tick,
// so passes run at about 60 per second and use little of one core.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>

#include "NQ_EventHandler.h"
#include "NQ_Globals.h"
#include "NQP_App.h"
#include "NQP_Window.h"

namespace {
double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double WallSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void BM_IdleLoop(benchmark::State& state)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    NQP_InitApplication(0, nullptr);
    NQPWindow* window = NQP_NewWindow(0, 0, 320, 240, 16, kNQPWindowHasMenuBar);
    NQP_ShowWindow(window);
    APPL.customEventsHook = nullptr;
    long passes = 0;
    const double cpu0 = CpuSeconds(), wall0 = WallSeconds();
    for (auto _ : state) {
        // One second of passes, as the editor's main loop runs them.
        const double end = WallSeconds() + 1.0;
        while (WallSeconds() < end) {
            GetEvent(everyEvent, nullptr);
            HandleEvents();
            ++passes;
        }
    }
    const double wall = WallSeconds() - wall0, cpu = CpuSeconds() - cpu0;
    state.counters["passes_per_second"] = double(passes) / wall;
    state.counters["core_fraction"] = cpu / wall;
    NQP_DisposeWindow(window);
}
} // namespace

BENCHMARK(BM_IdleLoop)->Iterations(3)->Unit(benchmark::kMillisecond);

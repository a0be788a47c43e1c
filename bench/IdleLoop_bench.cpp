// The idle main loop: with nothing happening, a pass waits for the next tick,
// so passes run at about 60 per second and use little of one core.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "NQ_EventHandler.h"
#include "NQ_Globals.h"
#include "NQP_App.h"
#include "NQP_Events.h"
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
// The least an idle loop at 60 passes a second costs: sleeping until each
// next sixtieth of a second, for TARN_IDLE_SECONDS (3 by default). The
// editor's idle share is set against this one's, on the same core.
void BM_SleepLoop60Hz(benchmark::State& state)
{
    const char* given = std::getenv("TARN_IDLE_SECONDS");
    const double seconds = given ? std::atof(given) : 3.0;
    std::fprintf(stderr, "idling for %g s\n", seconds);
    const double cpu0 = CpuSeconds(), wall0 = WallSeconds();
    for (auto _ : state) {
        timespec next{};
        clock_gettime(CLOCK_MONOTONIC, &next);
        while (WallSeconds() < wall0 + seconds) {
            next.tv_nsec += 1000000000L / 60;
            if (next.tv_nsec >= 1000000000L) {
                next.tv_nsec -= 1000000000L;
                ++next.tv_sec;
            }
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
        }
    }
    state.counters["core_fraction"] = (CpuSeconds() - cpu0) / (WallSeconds() - wall0);
}

// The floor under the editor's idle pass: the toolkit's application with one
// window shown, looking at the toolkit and then waiting for the next tick or
// input exactly as a pass that found nothing does (the same source in the
// toolkit's loop, the same quit sources), and nothing else, for
// TARN_IDLE_SECONDS (3 by default). bench/idle_floor.sh sets the editor's
// idle share against this one's, on the same core.
void BM_ToolkitIdleFloor(benchmark::State& state)
{
    if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    NQP_InitApplication(0, nullptr);
    NQP_InstallQuitSources();
    NQPWindow* window = NQP_NewWindow(60, 60, 320, 240, 32, kNQPWindowHasMenuBar);
    NQP_ShowWindow(window);
    const char* given = std::getenv("TARN_IDLE_SECONDS");
    const double seconds = given ? std::atof(given) : 3.0;
    // As the engine's pump: what is queued is taken and handled as the
    // platform handles it, and only a look that found nothing waits.
    auto pass = [] {
        NQP_Pump();
        bool took = false;
        for (NQPEvent e; NQP_NextEvent(&e);) {
            NQP_DispatchEvent(&e);
            took = true;
        }
        if (took)
            NQP_SystemIdle();
        else
            NQP_WaitNextTick();
    };
    for (int i = 0; i < 30; ++i)
        pass();
    std::fprintf(stderr, "idling for %g s\n", seconds);
    const double cpu0 = CpuSeconds(), wall0 = WallSeconds();
    for (auto _ : state)
        while (WallSeconds() < wall0 + seconds && NQP_QuitSignalCount() == 0)
            pass();
    state.counters["core_fraction"] = (CpuSeconds() - cpu0) / (WallSeconds() - wall0);
    NQP_DisposeWindow(window);
}
} // namespace

BENCHMARK(BM_SleepLoop60Hz)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToolkitIdleFloor)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleLoop)->Iterations(3)->Unit(benchmark::kMillisecond);

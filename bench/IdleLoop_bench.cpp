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

} // namespace

BENCHMARK(BM_SleepLoop60Hz)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleLoop)->Iterations(3)->Unit(benchmark::kMillisecond);

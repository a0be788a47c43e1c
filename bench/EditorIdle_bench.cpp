// The editor idling on the sample game with no level window open, also with
// the tutorial open: a pass waits for the next tick when it finds nothing to
// do, so the loop runs at about 60 passes a second and uses a small part of
// one core. Under a display the tools and launch palettes are shown and
// drawn; the plain idle benchmark also gives its CPU time as a ratio to the
// same loop with both palettes hidden.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "EditorStart.h"
#include "EventHandler.h"
#include "HelpScreen.h"
#include "LaunchScreen.h"
#include "NQ_Globals.h"
#include "ToolsScreen.h"

namespace {

using benchstart::StartOnce;

double Seconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Passes for a second each iteration, with their rate and the share of a core they use.
void IdlePasses(benchmark::State& state)
{
    long passes = 0;
    const double cpu0 = Seconds(CLOCK_PROCESS_CPUTIME_ID), wall0 = Seconds(CLOCK_MONOTONIC);
    for (auto _ : state) {
        const double end = Seconds(CLOCK_MONOTONIC) + 1.0;
        while (Seconds(CLOCK_MONOTONIC) < end) {
            MainLoopPass();
            ++passes;
        }
    }
    const double wall = Seconds(CLOCK_MONOTONIC) - wall0, cpu = Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
    state.counters["passes_per_second"] = double(passes) / wall;
    state.counters["core_fraction"] = cpu / wall;
}

void BM_EditorIdle(benchmark::State& state)
{
    if (!StartOnce()) {
        state.SkipWithError("the sample game could not be installed");
        return;
    }
    // Under a display both palettes are shown and drawn every pass; their
    // first frames and the windows' own events come first.
    const bool palettes = toolsWINDOW.context.Context() && launchWINDOW.IsVisible();
    state.counters["palettes_shown"] = palettes ? 1 : 0;
    for (int i = 0; i < 60; ++i)
        MainLoopPass();
    IdlePasses(state);
    if (!palettes) return;
    // The same loop with both palettes hidden, which then draw nothing.
    toolsWINDOW.Hide();
    launchWINDOW.Hide();
    for (int i = 0; i < 10; ++i)
        MainLoopPass();
    const double cpu0 = Seconds(CLOCK_PROCESS_CPUTIME_ID), wall0 = Seconds(CLOCK_MONOTONIC);
    while (Seconds(CLOCK_MONOTONIC) < wall0 + 3.0)
        MainLoopPass();
    const double bare = (Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0) / (Seconds(CLOCK_MONOTONIC) - wall0);
    state.counters["core_fraction_without_palettes"] = bare;
    state.counters["ratio_to_without_palettes"] =
        bare > 0 ? double(state.counters["core_fraction"]) / bare : 0;
    toolsWINDOW.Show();
    launchWINDOW.Show();
}

// The same with the tutorial open beside the tools and launch palettes, as on a first start.
void BM_EditorIdleWithTutorial(benchmark::State& state)
{
    if (!StartOnce()) {
        state.SkipWithError("the sample game could not be installed");
        return;
    }
    HelpWindow::Init("Tutorial");
    IdlePasses(state);
    if (helpWINDOW.context.Window()) HelpWindow::Close();
}

// The editor started as the program's main starts it, idling with only its
// palettes for TARN_IDLE_SECONDS (3 by default); bench/idle_cpu.sh measures
// its share of a core from outside once it says it idles, and ends it as a
// user's session does, with a quit signal.
void BM_EditorIdlePalettesOnly(benchmark::State& state)
{
    if (!StartOnce()) {
        state.SkipWithError("the sample game could not be installed");
        return;
    }
    const char* given = std::getenv("TARN_IDLE_SECONDS");
    const double seconds = given ? std::atof(given) : 3.0;
    for (int i = 0; i < 30; ++i)
        MainLoopPass();
    std::fprintf(stderr, "idling for %g s\n", seconds);
    const double cpu0 = Seconds(CLOCK_PROCESS_CPUTIME_ID), wall0 = Seconds(CLOCK_MONOTONIC);
    for (auto _ : state)
        while (Seconds(CLOCK_MONOTONIC) < wall0 + seconds && !applQUIT)
            MainLoopPass();
    state.counters["core_fraction"] =
        (Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0) / (Seconds(CLOCK_MONOTONIC) - wall0);
}

} // namespace

BENCHMARK(BM_EditorIdlePalettesOnly)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorIdle)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorIdleWithTutorial)->Iterations(3)->Unit(benchmark::kMillisecond);

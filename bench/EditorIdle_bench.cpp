// The editor idling on the sample game with no level window open, also with
// the tutorial open: a pass waits for the next tick when it finds nothing to
// do, so the loop runs at about 60 passes a second and uses a small part of
// one core. Under a display the tools and launch palettes are shown and
// drawn; the plain idle benchmark also gives its CPU time as a ratio to the
// same loop with both palettes hidden.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "EventHandler.h"
#include "HelpScreen.h"
#include "LaunchScreen.h"
#include "MainProgram.h"
#include "ToolsScreen.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

double Seconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// A temporary home with the sample game installed and a preference file
// naming it, so that start-up asks nothing.
bool PrepareHome(std::string* root)
{
    std::string templ = (fs::temp_directory_path() / "editor-bench-XXXXXX").string();
    if (!mkdtemp(templ.data())) return false;
    *root = templ;
    const std::string data = templ + "/home/.local/share";
    fs::create_directories(data);
    setenv("HOME", (templ + "/home").c_str(), 1);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("XDG_DATA_DIRS", (templ + "/none").c_str(), 1);
    char* argv[] = {const_cast<char*>(TARN_SAMPLE_GAME), const_cast<char*>("--install"), nullptr};
    // The installer's report goes to standard error, not into the benchmark's.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, 2, 1);
    pid_t pid;
    int status = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    fs::create_directories(data + "/Tarn Level Editor");
    std::ofstream(data + "/Tarn Level Editor/Tarn Level Editor Prefs.plist")
        << "<dict><key>TNH Application</key><string>" << data
        << "/Tarnhollow Sample/Tarnhollow.app</string></dict>";
    return true;
}

// The editor started once for the benchmarks of this file; false when the
// sample game could not be installed.
bool StartOnce()
{
    static const bool started = [] {
        // Without a display the toolkit runs offscreen.
        if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("ALSOFT_DRIVERS", "null", 0);
        static std::string root;
        if (!PrepareHome(&root)) return false;
        StartEditor();
        StartMainProgram();
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(root, ignored);
        });
        return true;
    }();
    return started;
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

} // namespace

BENCHMARK(BM_EditorIdle)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorIdleWithTutorial)->Iterations(3)->Unit(benchmark::kMillisecond);

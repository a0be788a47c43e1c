// The editor idling on the sample game with no level window open: a pass
// waits for the next tick when it finds nothing to do, so the loop runs at
// about 60 passes a second and uses a small part of one core. Under a display
// the tools and launch palettes are shown and drawn; the CPU time is also
// given as a ratio to the same loop with both hidden.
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
    pid_t pid;
    int status = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) != 0 || waitpid(pid, &status, 0) != pid ||
        !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    fs::create_directories(data + "/Tarn Level Editor");
    std::ofstream(data + "/Tarn Level Editor/Tarn Level Editor Prefs.plist")
        << "<dict><key>TNH Application</key><string>" << data
        << "/Tarnhollow Sample/Tarnhollow.app</string></dict>";
    return true;
}

void BM_EditorIdle(benchmark::State& state)
{
    // Without a display the toolkit runs offscreen.
    if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("ALSOFT_DRIVERS", "null", 0);
    std::string root;
    if (!PrepareHome(&root)) {
        state.SkipWithError("the sample game could not be installed");
        return;
    }
    StartEditor();
    StartMainProgram();
    // Under a display both palettes are shown and drawn every pass.
    state.counters["palettes_shown"] =
        double(toolsWINDOW.context.Context() && launchWINDOW.IsVisible() ? 1 : 0);
    // The palettes' first frames and the windows' own events first.
    for (int i = 0; i < 60; ++i)
        MainLoopPass();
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
    // The same loop with both palettes hidden, which then draw nothing.
    if (state.counters["palettes_shown"] > 0) {
        toolsWINDOW.Hide();
        launchWINDOW.Hide();
        for (int i = 0; i < 10; ++i)
            MainLoopPass();
        const double cpu1 = Seconds(CLOCK_PROCESS_CPUTIME_ID), wall1 = Seconds(CLOCK_MONOTONIC);
        while (Seconds(CLOCK_MONOTONIC) < wall1 + 3.0)
            MainLoopPass();
        const double bare = (Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu1) / (Seconds(CLOCK_MONOTONIC) - wall1);
        state.counters["core_fraction_without_palettes"] = bare;
        state.counters["ratio_to_without_palettes"] = bare > 0 ? (cpu / wall) / bare : 0;
        toolsWINDOW.Show();
        launchWINDOW.Show();
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

} // namespace

BENCHMARK(BM_EditorIdle)->Iterations(3)->Unit(benchmark::kMillisecond);

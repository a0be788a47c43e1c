// Resident memory of the editor on the sample game: through 10,000 layer
// switches typed in a level window (the menus' check marks change each time:
// the growth should stay under 1 MB), the cost of one level window of the
// sample's size (under 5 MB), and 100 cycles of opening a level, changing
// it, saving it and closing its window (memory back to within 5 MB of the
// start). Each reading first gives the allocator's free pages back to the
// system, so that it counts what the program holds. BM_OpenCloseTwentyWindows
// reads the memory as the system sees it as well, without that trim: what
// opening and closing windows leaves the running editor holding.
// BM_FurtherWindowMemory opens a levels file of 11 and of 3,000 levels as a
// designer opens it, and reads what each further level window costs (under
// 5 MB at either count: each bar has menus of its own, but a menu of
// thousands of items is shared by every bar, not copied into each window).
#include <benchmark/benchmark.h>

#ifdef TARN_BENCH_LEVEL_WINDOWS

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "EditorStart.h"
#include "LevelCommands.h"
#include "LevelEditorApp.h"
#include "editor/menus/MenusKit.h"
#include "LevelFiles.h"
#include "LevelsFileCommands.h"
#include "MenuIDs.h"
#include "Menus.h"

namespace {

using namespace menutest;

double ResidentMB(bool trim = true)
{
    if (trim) malloc_trim(0);
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The sample's levels file open through its menu command; false when the
// editor could not start.
bool SampleOpen()
{
    if (!benchstart::StartOnce()) return false;
    if (levelsFILE.find("Sample Adventure") == std::string::npos) Menu_OpenLevelsFile("Sample Adventure");
    Passes(2);
    return levelsFILE.find("Sample Adventure") != std::string::npos;
}

WindowRef Open(const char* level)
{
    WindowRef w = OpenLevelByName(PStr(level));
    Passes(2);
    return w;
}

void Close(WindowRef w)
{
    CloseLevelWindow(w);
    Passes(2);
}

void TypeKey(WindowRef w, int key, const QString& text)
{
    SendKey(w, QEvent::KeyPress, key, Qt::NoModifier, text);
    Passes(1);
    SendKey(w, QEvent::KeyRelease, key, Qt::NoModifier, text);
    Passes(1);
}

void BM_LayerSwitchMemory(benchmark::State& state)
{
    if (!SampleOpen()) {
        state.SkipWithError("the editor could not open the sample");
        return;
    }
    WindowRef w = Open("Garden Path");
    if (!w) {
        state.SkipWithError("no level window");
        return;
    }
    MoveMouse(w, QPoint(200, 200));
    // What the first switches make once (sounds, the bars' widgets) comes first.
    for (int i = 0; i < 100; ++i)
        TypeKey(w, i % 2 ? Qt::Key_3 : Qt::Key_4, i % 2 ? "3" : "4");
    const double before = ResidentMB();
    for (auto _ : state)
        for (int i = 0; i < 10000; ++i)
            TypeKey(w, i % 2 ? Qt::Key_3 : Qt::Key_4, i % 2 ? "3" : "4");
    const double after = ResidentMB();
    state.counters["rss_before_MB"] = before;
    state.counters["rss_after_MB"] = after;
    state.counters["growth_MB"] = after - before;
    Close(w);
}

void BM_LevelWindowMemory(benchmark::State& state)
{
    if (!SampleOpen()) {
        state.SkipWithError("the editor could not open the sample");
        return;
    }
    // One window first: what the first window makes once is not a window's cost.
    Close(Open("Garden Path"));
    constexpr int kWindows = 10;
    const double start = ResidentMB();
    double open = start;
    for (auto _ : state) {
        std::vector<WindowRef> windows;
        for (int i = 0; i < kWindows; ++i)
            windows.push_back(Open("Garden Path"));
        open = ResidentMB();
        for (WindowRef w : windows)
            Close(w);
    }
    const double closed = ResidentMB();
    state.counters["per_window_MB"] = (open - start) / kWindows;
    state.counters["left_after_closing_MB"] = closed - start;
}

void BM_OpenChangeSaveCloseMemory(benchmark::State& state)
{
    if (!SampleOpen()) {
        state.SkipWithError("the editor could not open the sample");
        return;
    }
    auto cycle = [] {
        WindowRef w = Open("Garden Shed");
        if (!w || !levelEDIT) return false;
        MoveMouse(w, QPoint(200, 200));
        TypeKey(w, Qt::Key_4, "4");
        levelEDIT->LevelChanged();
        Menu_SaveLevel(false, false);
        Close(w);
        return true;
    };
    if (!cycle()) {
        state.SkipWithError("no level window");
        return;
    }
    const double start = ResidentMB();
    for (auto _ : state)
        for (int i = 0; i < 100; ++i)
            cycle();
    const double end = ResidentMB();
    state.counters["rss_start_MB"] = start;
    state.counters["rss_end_MB"] = end;
    state.counters["growth_MB"] = end - start;
}

// Ten windows open and closed, then twenty, on the sample's two levels of one
// sky: memory per open window, and what is left after closing, each as the
// system sees it (`_MB`) and after a trim (`_trimmed_MB`).
void BM_OpenCloseTwentyWindows(benchmark::State& state)
{
    if (!SampleOpen()) {
        state.SkipWithError("the editor could not open the sample");
        return;
    }
    const char* const levels[2] = {"Garden Path", "Garden Shed"};
    for (const char* level : levels)
        Close(Open(level));
    struct Reading
    {
        double raw, trimmed;
    };
    auto read = [] {
        const double raw = ResidentMB(false);
        return Reading{raw, ResidentMB(true)};
    };
    auto openSome = [&](int count) {
        std::vector<WindowRef> windows;
        for (int i = 0; i < count; ++i)
            if (WindowRef w = Open(levels[i % 2])) windows.push_back(w);
        return windows;
    };
    Reading before{}, open10{}, closed10{}, open20{}, closed20{};
    size_t opened = 0;
    for (auto _ : state) {
        before = read();
        std::vector<WindowRef> windows = openSome(10);
        opened = windows.size();
        open10 = read();
        for (WindowRef w : windows)
            Close(w);
        closed10 = read();
        windows = openSome(20);
        opened += windows.size();
        open20 = read();
        for (WindowRef w : windows)
            Close(w);
        closed20 = read();
    }
    if (opened != 30) state.SkipWithError("a level window did not open");
    // Each untrimmed reading is taken against the trimmed one before it.
    state.counters["rss_before_MB"] = before.trimmed;
    state.counters["per_window_MB"] = (open10.raw - before.trimmed) / 10;
    state.counters["per_window_trimmed_MB"] = (open10.trimmed - before.trimmed) / 10;
    state.counters["per_window_of_20_MB"] = (open20.raw - closed10.trimmed) / 20;
    state.counters["after_closing_10_MB"] = closed10.raw - before.trimmed;
    state.counters["after_closing_10_trimmed_MB"] = closed10.trimmed - before.trimmed;
    state.counters["after_closing_20_MB"] = closed20.raw - before.trimmed;
    state.counters["after_closing_20_trimmed_MB"] = closed20.trimmed - before.trimmed;
}

// The open levels file holding `levels` levels: the sample's two and links to
// one of them, named "Level 0000" on. Gives the names of the links made.
std::vector<std::string> GrowSample(int levels)
{
    const std::string file = levelsFOLD + "/Sample Adventure.tnhlevels";
    std::vector<std::string> made;
    for (int i = 0; i + 2 < levels; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/Level %04d.plist", i);
        if (link((file + "/Garden Path.plist").c_str(), (file + name).c_str()) == 0)
            made.push_back(file + name);
    }
    return made;
}

double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// A levels file of range(0) levels chosen in the Open Levels menu as a
// designer chooses it, then its first level in the Level menu (what a click
// on the launch palette runs): that open's CPU; then nine further windows,
// each its own level chosen in the Level menu: the memory each costs.
void BM_FurtherWindowMemory(benchmark::State& state)
{
    const int levels = int(state.range(0));
    if (!benchstart::StartOnce()) {
        state.SkipWithError("the editor could not start");
        return;
    }
    CloseAllLevelWindows();
    CloseLevelsFile();
    const std::vector<std::string> links = GrowSample(levels);
    BuildLevelFilesMenu();
    const SInt16 file = MenuItemReading(kLevelFilesMenuID, "Sample Adventure");
    if (!file) {
        state.SkipWithError("the levels file is not in its menu");
        return;
    }
    constexpr int kWindows = 9; // at 11 levels, every level has its window
    double openCpu = 0, before = 0, after = 0;
    int listed = 0, windows = 0;
    for (auto _ : state) {
        const double start = CpuSeconds();
        ChooseAndDispatch(kLevelFilesMenuID, file, 2);
        ChooseAndDispatch(kLevelMenuID, firstLevelITEM, 2);
        openCpu = CpuSeconds() - start;
        MenuRef menu = GetMenuHandle(kLevelMenuID);
        listed = menu ? int(CountMenuItems(menu)) - firstLevelITEM + 1 : 0;
        // One more first: what a second window makes once is no window's cost.
        ChooseAndDispatch(kLevelMenuID, SInt16(firstLevelITEM + 1), 2);
        before = ResidentMB();
        for (int i = 0; i < kWindows; ++i)
            ChooseAndDispatch(kLevelMenuID, SInt16(firstLevelITEM + 2 + i), 2);
        after = ResidentMB();
        windows = CountLevelWindows();
        CloseAllLevelWindows();
        CloseLevelsFile();
    }
    for (const std::string& made : links)
        unlink(made.c_str());
    BuildLevelFilesMenu();
    if (listed != levels || windows != kWindows + 2) state.SkipWithError("a level or a window is missing");
    state.counters["levels_listed"] = listed;
    state.counters["open_cpu_s"] = openCpu;
    state.counters["per_further_window_MB"] = (after - before) / kWindows;
}

} // namespace

BENCHMARK(BM_FurtherWindowMemory)->Arg(11)->Arg(3000)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_LayerSwitchMemory)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_LevelWindowMemory)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_OpenChangeSaveCloseMemory)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_OpenCloseTwentyWindows)->Iterations(1)->Unit(benchmark::kSecond);

#endif

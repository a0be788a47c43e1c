// A folder listing against the system's own: CountFilesInDirectory on folders
// of 1,000, 10,000 and 40,000 level files (links to one empty file), and in
// the same run a plain readdir of the same folder, each as the thread's CPU
// time. `vs_readdir` is the
// listing's time over readdir's (the goal: at most 3); `count_ok` is 1 when
// the listing counted every file.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "NQ_ArrayClass.h"
#include "NQ_Paths.h"

namespace {

namespace fs = std::filesystem;

// A folder of `files` level files, made once per size; empty on failure.
std::string FolderOf(int files)
{
    static std::string root;
    if (root.empty()) {
        std::string templ = (fs::temp_directory_path() / "listing-bench-XXXXXX").string();
        if (!mkdtemp(templ.data())) return std::string();
        root = templ;
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(root, ignored);
        });
        if (FILE* f = std::fopen((root + "/empty").c_str(), "w")) std::fclose(f);
    }
    const std::string folder = root + "/" + std::to_string(files);
    if (fs::exists(folder)) return folder;
    fs::create_directories(folder);
    for (int i = 0; i < files; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/Level %05d.plist", i);
        if (link((root + "/empty").c_str(), (folder + name).c_str()) != 0) return std::string();
    }
    return folder;
}

// CPU time, so that a loaded machine times both alike.
double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

long PlainReaddir(const std::string& folder)
{
    long n = 0;
    if (DIR* dir = opendir(folder.c_str())) {
        while (struct dirent* entry = readdir(dir))
            n += entry->d_name[0] != 0;
        closedir(dir);
    }
    return n;
}

void BM_FolderListing(benchmark::State& state)
{
    const int files = int(state.range(0));
    const std::string folder = FolderOf(files);
    if (folder.empty()) {
        state.SkipWithError("the folder could not be made");
        return;
    }
    double listing = 0, plain = 0;
    SInt64 counted = 0;
    long entries = 0;
    for (auto _ : state) {
        // Side by side: readdir, then the listing, of the same folder.
        const double t0 = ThreadSeconds();
        entries = PlainReaddir(folder);
        const double t1 = ThreadSeconds();
        Array<std::string> list;
        counted = CountFilesInDirectory(folder, "plist", &list, 0);
        const double t2 = ThreadSeconds();
        benchmark::DoNotOptimize(list.data);
        plain += t1 - t0;
        listing += t2 - t1;
    }
    state.counters["listing_ms"] = benchmark::Counter(listing * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["readdir_ms"] = benchmark::Counter(plain * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["vs_readdir"] = plain > 0 ? listing / plain : 0;
    state.counters["count_ok"] = counted == files && entries == files + 2 ? 1 : 0;
}

} // namespace

BENCHMARK(BM_FolderListing)->Arg(1000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

// The new start that lays the heap on large pages, seen from a program that
// starts as the editor's main does: the start is made when the system gives
// large pages on request and the setting is not already chosen; the program
// keeps its name and every argument; the environment it goes on with, and
// hands to the programs it starts, is the one it was given.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HostileFiles.h"

namespace {

bool LargePagesOnRequest()
{
    std::ifstream in("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string mode;
    std::getline(in, mode);
    return mode.find("[madvise]") != std::string::npos;
}

constexpr bool kSanitized =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    true;
#else
    false;
#endif

struct Report
{
    int status = -1; // exit code; -1 when it did not run or finish
    std::string text;
    std::map<std::string, std::string> values;
    std::vector<std::string> args;
};

// Runs the probe with `tunables` as its GLIBC_TUNABLES (null: none) and the
// arguments, bounded: a start that went round for ever fails the case.
Report RunProbe(const char* tunables, const std::vector<std::string>& args)
{
    const char* given = std::getenv("GLIBC_TUNABLES");
    const bool had = given != nullptr;
    const std::string ours = had ? given : "";
    if (tunables)
        setenv("GLIBC_TUNABLES", tunables, 1);
    else
        unsetenv("GLIBC_TUNABLES");
    std::string folder = (std::filesystem::temp_directory_path() / "large-pages-XXXXXX").string();
    Report report;
    if (mkdtemp(folder.data())) {
        const hostile::ChildRun run =
            hostile::RunBounded(TARN_LARGE_PAGES_PROBE, args, folder + "/out", std::chrono::seconds(60));
        std::filesystem::remove_all(folder);
        report.status = run.finished ? run.status : -1;
        report.text = run.output;
    }
    if (had)
        setenv("GLIBC_TUNABLES", ours.c_str(), 1);
    else
        unsetenv("GLIBC_TUNABLES");
    const std::string& text = report.text;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        if (line.rfind("arg=[", 0) == 0 && line.back() == ']')
            report.args.push_back(line.substr(5, line.size() - 6));
        else if (const size_t eq = line.find('='); eq != std::string::npos)
            report.values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return report;
}

TEST(LargePages, TheProgramStartsAgainOnlyWhenItGainsAndGoesOnAsItWasStarted)
{
    const bool offered = LargePagesOnRequest() && !kSanitized;
    const std::vector<std::string> args{"--open", "", "a level name with spaces", "ünïcode"};
    struct Case
    {
        const char* given; // GLIBC_TUNABLES as started; null for none
        bool startsAgain;  // whether the image it goes on in began with the large-page heap
    } cases[] = {
        {nullptr, offered},
        {"glibc.malloc.arena_max=2", offered},
        {"glibc.malloc.hugetlb=0", false}, // the user's own choice stands
    };
    const std::string probe = TARN_LARGE_PAGES_PROBE;
    const std::string probeName = probe.substr(probe.rfind('/') + 1, 15);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given ? c.given : "(none)");
        const Report r = RunProbe(c.given, args);
        ASSERT_EQ(r.status, 0) << r.text;
        EXPECT_EQ(r.values.at("began_on_large_pages"), c.startsAgain ? "1" : "0");
        EXPECT_EQ(r.values.at("tunables"), c.given ? c.given : "<none>");
        EXPECT_EQ(r.values.at("before"), "<none>");
        // Its own name, as the system keeps it (15 characters), not that of the link it was started again by.
        EXPECT_EQ(r.values.at("name"), probeName);
        EXPECT_EQ(r.args, args);
    }
}

} // namespace

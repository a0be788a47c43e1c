// The new start that lays the heap on large pages, seen from a program that
// starts as the editor's main does: the start is made when the system gives
// large pages on request and the setting is not already chosen; the program
// keeps its name and every argument; the environment it goes on with, and
// hands to the programs it starts, is the one it was given.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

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
    int status = -1;
    std::map<std::string, std::string> values;
    std::vector<std::string> args;
};

// Runs the probe with `tunables` as its GLIBC_TUNABLES (null: none) and the arguments.
Report RunProbe(const char* tunables, const std::vector<std::string>& args)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "GLIBC_TUNABLES=", 15) != 0 &&
            std::strncmp(*e, "TARN_TUNABLES_BEFORE=", 21) != 0)
            env.emplace_back(*e);
    if (tunables) env.push_back(std::string("GLIBC_TUNABLES=") + tunables);
    std::vector<char*> envp, argv{const_cast<char*>(TARN_LARGE_PAGES_PROBE)};
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> kept = args;
    for (std::string& a : kept)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    Report report;
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return report;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;)
        text.append(buf, size_t(n));
    close(out[0]);
    if (spawned != 0 || waitpid(pid, &report.status, 0) != pid) return report;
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
        ASSERT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << "status " << r.status;
        EXPECT_EQ(r.values.at("began_on_large_pages"), c.startsAgain ? "1" : "0");
        EXPECT_EQ(r.values.at("tunables"), c.given ? c.given : "<none>");
        EXPECT_EQ(r.values.at("before"), "<none>");
        // Its own name, as the system keeps it (15 characters), not that of the link it was started again by.
        EXPECT_EQ(r.values.at("name"), probeName);
        EXPECT_EQ(r.args, args);
    }
}

} // namespace

// Test runs against the generated sample game, whose executable is the
// stand-in game: it is started, told what to play, reached again while it
// runs, kept to one instance, and ended by SIGTERM with its socket removed.
#include "TestRunTestEnv.h"
#include "editor/EditorTestEnv.h"

#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "NQ_Launcher.h"
#include "NQP_Launch.h"

extern char** environ;

using namespace eventkit;

namespace {

// The sample game the test run generates first; a program started by hand
// makes its own copy.
std::string SampleApp()
{
    static const std::string app = [] {
        const std::string shared = std::string(TARN_SAMPLE_OUT) + "/a/Tarnhollow.app";
        if (fs::exists(shared + "/Contents/MacOS/Tarnhollow")) return shared;
        const std::string own = fs::current_path().string() + "/testrun-sample";
        fs::remove_all(own);
        const std::string command = std::string("'") + editortest::SampleGameProgram() + "' '" + own + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return own + "/Tarnhollow.app";
    }();
    return app;
}

std::string SampleExecutable()
{
    return fs::canonical(SampleApp() + "/Contents/MacOS/Tarnhollow").string();
}

class StandIn : public TestRunTest
{
  protected:
    void SetUp() override
    {
        TestRunTest::SetUp();
        ASSERT_TRUE(fs::exists(SampleApp()));
        log = runtime.path + "/stand-in.log";
        setenv("TNH_STANDIN_LOG", log.c_str(), 1);
        mainApplFILE = FileClassOfPath(SampleApp().c_str());
    }
    void TearDown() override
    {
        // A test that stopped early leaves no game running either: one left
        // would keep the test program's output open after it ends.
        for (int32_t pid : StandInsHere())
            if (std::find(started.begin(), started.end(), pid) == started.end()) started.push_back(pid);
        for (int32_t pid : started) {
            kill(pid, SIGTERM);
            EXPECT_TRUE(PumpUntil([&] { return !NQP_IsLaunchedProcessRunning(pid); }, 60))
                << "the stand-in did not end on SIGTERM";
        }
        if (!started.empty()) {
            EXPECT_FALSE(Exists(runtime.Socket("544E48C6"))) << "the socket was left behind";
        }
        unsetenv("TNH_STANDIN_LOG");
        unsetenv("TNH_STANDIN_SCREENSHOT");
        TestRunTest::TearDown();
    }

    // The running stand-in's process, as the launcher gives it back.
    int32_t GamePid()
    {
        ProcessSerialNumber psn{0, 0};
        EXPECT_EQ(LaunchApp(&mainApplFILE, &psn), 0);
        const int32_t pid = int32_t(psn.lowLongOfPSN);
        if (std::find(started.begin(), started.end(), pid) == started.end()) started.push_back(pid);
        return pid;
    }

    std::vector<std::string> Lines() const
    {
        std::ifstream in(log);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // The game starts in well under a second; a machine running many
    // sanitized programs at once may take far longer.
    bool WaitForLines(size_t n) const
    {
        return PumpUntil([&] { return Lines().size() >= n; }, 60);
    }

    // Stand-ins of this test: the sample's executable with our runtime folder.
    std::vector<int32_t> StandInsHere() const
    {
        std::vector<int32_t> pids;
        const std::string exe = SampleExecutable();
        const std::string mine = "XDG_RUNTIME_DIR=" + runtime.path;
        DIR* proc = opendir("/proc");
        while (dirent* d = proc ? readdir(proc) : nullptr) {
            const std::string name = d->d_name;
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            std::error_code error;
            if (fs::read_symlink("/proc/" + name + "/exe", error).string() != exe || error) continue;
            std::ifstream env("/proc/" + name + "/environ", std::ios::binary);
            std::stringstream all;
            all << env.rdbuf();
            std::istringstream entries(all.str());
            for (std::string entry; std::getline(entries, entry, '\0');)
                if (entry == mine) pids.push_back(std::stoi(name));
        }
        if (proc) closedir(proc);
        return pids;
    }

    std::string log;
    std::vector<int32_t> started;
};

TEST_F(StandIn, ATestRunStartsTheGameAndASecondReachesTheSameProcess)
{
    // A picture of the window for a person to look at: on the X server when
    // there is one (under xvfb-run), else offscreen.
    const fs::path shots = fs::current_path() / "standin-screenshots";
    fs::create_directories(shots);
    const std::string shot = (shots / "test-run.png").string();
    fs::remove(shot);
    setenv("TNH_STANDIN_SCREENSHOT", shot.c_str(), 1);
    const char* display = std::getenv("DISPLAY");
    if (display && *display) setenv("QT_QPA_PLATFORM", "xcb", 1);

    // Mac Roman 0x8E is e acute.
    EXPECT_EQ(AE_TestRun(PName("Sample Adventure"), PName("Caf\x8E Terrace")), 0);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ASSERT_TRUE(WaitForLines(1));
    EXPECT_EQ(Lines()[0], "Sample Adventure\tCaf\xC3\xA9 Terrace");
    const std::vector<int32_t> first = StandInsHere();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(GamePid(), first[0]);
    EXPECT_TRUE(PumpUntil([&] { return fs::exists(shot) && fs::file_size(shot) > 0; }, 60));

    EXPECT_EQ(AE_TestRun(PName("Locked Keep"), PName("Keep Vault")), 0);
    ASSERT_TRUE(WaitForLines(2));
    EXPECT_EQ(Lines()[1], "Locked Keep\tKeep Vault");
    EXPECT_EQ(StandInsHere(), first) << "a second game runs";
    EXPECT_EQ(GamePid(), first[0]);
}

TEST_F(StandIn, ASecondInstanceExitsAndLeavesTheFirstRunning)
{
    EXPECT_EQ(AE_TestRun(PName("Sample Adventure"), PName("Garden Path")), 0);
    ASSERT_TRUE(WaitForLines(1));
    const int32_t first = GamePid();

    const std::string exe = SampleExecutable();
    char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
    pid_t second = 0;
    ASSERT_EQ(posix_spawn(&second, exe.c_str(), nullptr, nullptr, argv, environ), 0);
    int status = -1;
    bool ended = PumpUntil([&] { return waitpid(second, &status, WNOHANG) == second; }, 60);
    if (!ended) kill(second, SIGKILL), waitpid(second, &status, 0);
    ASSERT_TRUE(ended) << "the second instance kept running";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    EXPECT_TRUE(NQP_IsLaunchedProcessRunning(first));
    EXPECT_TRUE(Exists(runtime.Socket("544E48C6")));
    EXPECT_EQ(AE_TestRun(PName("Sample Adventure"), PName("Garden Shed")), 0);
    ASSERT_TRUE(WaitForLines(2));
    EXPECT_EQ(Lines()[1], "Sample Adventure\tGarden Shed");
}

TEST_F(StandIn, WithTheGamesExecutableMissingTheConnectIsTriedOnce)
{
    // A copy of the game's bundle without its program.
    const fs::path app = fs::path(runtime.path) / "Broken" / "Tarnhollow.app";
    fs::create_directories(app / "Contents" / "MacOS");
    fs::copy_file(SampleApp() + "/Contents/Info.plist", app / "Contents" / "Info.plist");
    mainApplFILE = FileClassOfPath(app.c_str());
    ASSERT_TRUE(NQP_AESocketFolder(nullptr, true));
    static int tries;
    tries = 0;
    NQP_AESetConnectProc([](int fd, const void* address, unsigned length) {
        tries++;
        return connect(fd, static_cast<const sockaddr*>(address), socklen_t(length));
    });
    EXPECT_NE(AE_TestRun(PName("Sample Adventure"), PName("Garden Path")), 0);
    EXPECT_LE(tries, 1);
    EXPECT_TRUE(StandInsHere().empty());
}

} // namespace

// A home for the editor's tests: a fresh temporary HOME with its XDG
// folders, the sample game installed there as a user installs it (its
// desktop entry included), and optionally a preference file that names it.
//
// The folders are made once per test. A death test's child (gtest's
// threadsafe style runs the test again in a new process) finds them through
// the environment and reuses them, so what the child writes the parent reads.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace editortest {

namespace fs = std::filesystem;

// The sample-game generator: TARN_SAMPLE_GAME when set, else the one the
// build put beside the test programs (build/tests -> build/tools). Kept out
// of the compile line so that test objects do not depend on the build folder.
inline const char* SampleGameProgram()
{
    static const std::string program = [] {
        const char* set = std::getenv("TARN_SAMPLE_GAME");
        if (set && *set) return std::string(set);
        std::error_code ec;
        const fs::path self = fs::read_symlink("/proc/self/exe", ec);
        return (self.parent_path().parent_path() / "tools" / "TarnSampleGame").string();
    }();
    return program.c_str();
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteFile(const std::string& path, const std::string& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Runs a program with its arguments (no shell); its exit status, or -1.
inline int Run(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // What the program prints goes to standard error: a benchmark that runs it
    // keeps its standard output for its report.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, 2, 1);
    pid_t pid;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The levels checker the build put beside the sample-game generator.
inline std::string LevelsCheckerProgram()
{
    return (fs::path(SampleGameProgram()).parent_path() / "TarnCheckLevels").string();
}

// Runs the levels checker on the levels file `folder` (with its password,
// and the built-in levels file its levels take their sets from) as the
// designer would: its exit status, 0 when every file passed. What it prints
// goes to standard error, into the test's log.
inline int RunLevelsChecker(const std::string& folder, const std::string& password,
                            const std::string& builtIn)
{
    std::vector<std::string> args{LevelsCheckerProgram(), folder};
    if (!password.empty()) args.push_back(password);
    args.insert(args.end(), {"--built-in", builtIn});
    return Run(args);
}

class EditorHome
{
  public:
    static constexpr const char* kRootVariable = "TARN_EDITOR_TEST_ROOT";

    std::string root, home, data;

    // Makes the folders (or, in a death test's child, finds them), installs
    // the sample game when asked and points every XDG variable into the root.
    void SetUp(bool installGame = true)
    {
        const char* inherited = std::getenv(kRootVariable);
        if (inherited && *inherited) {
            root = inherited;
        } else {
            const char* tmp = std::getenv("TMPDIR");
            std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/editor-test-XXXXXX";
            ASSERT_NE(mkdtemp(templ.data()), nullptr);
            root = fs::canonical(templ).string();
            setenv(kRootVariable, root.c_str(), 1);
            owner = true;
            saved.clear();
            for (const char* name : kVariables) {
                const char* value = std::getenv(name);
                saved.push_back({name, value != nullptr, value ? value : ""});
            }
        }
        home = root + "/home";
        data = home + "/.local/share";
        fs::create_directories(data);
        fs::create_directories(root + "/runtime");
        fs::permissions(root + "/runtime", fs::perms::owner_all);
        fs::create_directories(root + "/tmp");
        fs::create_directories(root + "/data-dirs");
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        setenv("XDG_DATA_DIRS", (root + "/data-dirs").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (root + "/runtime").c_str(), 1);
        setenv("TMPDIR", (root + "/tmp").c_str(), 1);
        if (owner && installGame) {
            ASSERT_TRUE(InstallSampleGame());
        }
    }

    // The sample game as its --install leaves it. Generating it costs more
    // than most tests that need it, so it is installed once per build of the
    // generator, into the build tree, and copied; only its desktop entry
    // names the folder it is in.
    bool InstallSampleGame()
    {
        const char* bundle = std::getenv("TARN_BUNDLE");
        if (!bundle || !*bundle) return Run({SampleGameProgram(), "--install"}) == 0;
        const std::string cache = std::string(bundle) + "/sample-game-cache";
        const std::string cacheData = cache + "/home/.local/share";
        const int lock = open((cache + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
        if (lock < 0 || flock(lock, LOCK_EX) != 0) return false;
        std::error_code ec;
        const std::string marker = cache + "/installed";
        const bool fresh = fs::exists(marker, ec) &&
                           fs::last_write_time(marker, ec) >= fs::last_write_time(SampleGameProgram(), ec);
        bool ok = true;
        if (!fresh) {
            fs::remove_all(cache, ec);
            fs::create_directories(cacheData, ec);
            const std::string home = std::getenv("HOME"), xdgData = std::getenv("XDG_DATA_HOME");
            setenv("HOME", (cache + "/home").c_str(), 1);
            setenv("XDG_DATA_HOME", cacheData.c_str(), 1);
            ok = Run({SampleGameProgram(), "--install"}) == 0;
            setenv("HOME", home.c_str(), 1);
            setenv("XDG_DATA_HOME", xdgData.c_str(), 1);
            if (ok) WriteFile(marker, "");
        }
        const std::string entry = "/applications/tarnhollow-sample.desktop";
        std::string desktop = ok ? ReadFile(cacheData + entry) : std::string();
        flock(lock, LOCK_UN);
        close(lock);
        if (!ok || desktop.empty()) return false;
        fs::copy(cacheData + "/Tarnhollow Sample", data + "/Tarnhollow Sample", fs::copy_options::recursive,
                 ec);
        if (ec) return false;
        for (size_t at; (at = desktop.find(cacheData)) != std::string::npos;)
            desktop.replace(at, cacheData.size(), data);
        WriteFile(data + entry, desktop);
        return true;
    }

    void TearDown()
    {
        if (!owner) return;
        unsetenv(kRootVariable);
        // The next test in this process must not find HOME or TMPDIR naming
        // the folder removed here.
        for (const Saved& s : saved) {
            if (s.set)
                setenv(s.name, s.value.c_str(), 1);
            else
                unsetenv(s.name);
        }
        saved.clear();
        owner = false;
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    // The installed sample game.
    std::string GameFolder() const { return data + "/Tarnhollow Sample"; }
    std::string GameApp() const { return GameFolder() + "/Tarnhollow.app"; }
    std::string PrefsFile() const { return data + "/Tarn Level Editor/Tarn Level Editor Prefs.plist"; }

    // A preference file that names the game, so that start-up asks nothing.
    void WritePrefsNamingGame() const
    {
        WriteFile(PrefsFile(),
                  "<dict>\n\t<key>TNH Application</key>\n\t<string>" + GameApp() + "</string>\n</dict>\n");
    }

  private:
    static constexpr const char* kVariables[] = {"HOME",          "XDG_DATA_HOME",   "XDG_CONFIG_HOME",
                                                 "XDG_DATA_DIRS", "XDG_RUNTIME_DIR", "TMPDIR"};
    struct Saved
    {
        const char* name;
        bool set;
        std::string value;
    };
    std::vector<Saved> saved;
    bool owner = false;
};

} // namespace editortest

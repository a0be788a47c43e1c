// Editors that are killed and started again on one home. The tests are this
// program; each editor is the same program started again (a real process)
// that runs only RecoveryEditor.FollowsItsScript: it starts the editor as a
// designer does, answering the start's alerts as told, then takes the steps
// of its script with the program's own commands and real mouse clicks.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Recovery.h"
#include "editor/levelsfiles/LevelsFilesKit.h"

extern char** environ;

namespace editortest {

namespace fs = std::filesystem;

constexpr const char* kAdventure = "Sample Adventure";

class RecoveryEnvironment : public ::testing::Environment
{
  public:
    static EditorHome& Home()
    {
        static EditorHome home;
        return home;
    }
    static std::string Levels() { return Home().GameFolder() + "/TNH Custom Levels"; }
    static std::string Adventure() { return Levels() + "/" + kAdventure + ".tnhlevels"; }
    static std::string Pristine() { return Home().root + "/pristine-adventure"; }
    static std::string Copies() { return Home().data + "/Tarn Level Editor/Recovery"; }

    void SetUp() override;
    void TearDown() override { Home().TearDown(); }
};

// One editor process, seen from the tests.
class Editor
{
  public:
    static constexpr const char* kScriptVariable = "TARN_RECOVERY_SCRIPT";
    static constexpr const char* kStartVariable = "TARN_RECOVERY_START";
    static constexpr const char* kSyncVariable = "TARN_RECOVERY_SYNC";

    static bool IsThisProcess()
    {
        const char* script = std::getenv(kScriptVariable);
        return script && *script;
    }
    static void Filter()
    {
        std::string filter = GTEST_FLAG_GET(filter);
        if (IsThisProcess())
            filter = "RecoveryEditor.*";
        else
            filter += filter.find('-') == std::string::npos ? "-RecoveryEditor.*" : ":RecoveryEditor.*";
        GTEST_FLAG_SET(filter, filter);
    }

    // Starts it. `start` answers the alerts of the start, in order:
    //   restore / discard / later   the recovery alert's buttons
    //   ok                          an alert's OK
    // `script` is its steps, ';' between them:
    //   open                        opens "Sample Adventure" (Levels File menu's command)
    //   password <new>              gives the open levels file a password
    //   level <name>                opens a level window
    //   strokes <n>                 n clicks of the brush at n cells of the front window
    //   pass <ms>                   runs the main loop that long
    //   layers <tag>                writes the front level's layers to <tag>.layers
    //   changed                     writes whether the front level is marked changed
    //   copies                      writes the number of copies in Recovery/
    //   save [keep] / revert        File > Save (keep: the changed-on-disk question answered
    //                               Cancel), File > Revert (its question answered Revert)
    //   close [dont|save]           File > Close, its question (if any) answered so
    //   quit                        the quit a desktop asks for; a save question answered Don't Save
    //   signal <name> / wait <name> a file in the shared folder
    //   soak                        strokes until killed, each one's layers written (snap-<n>)
    //   idle                        the main loop until killed
    void Start(const std::string& start, const std::string& script)
    {
        static int count = 0;
        sync = RecoveryEnvironment::Home().root + "/editor-" + std::to_string(++count);
        fs::create_directories(sync);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            env.push_back(*e);
        env.push_back(std::string(kScriptVariable) + "=" + script);
        env.push_back(std::string(kStartVariable) + "=" + start);
        env.push_back(std::string(kSyncVariable) + "=" + sync);
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        const std::string self = fs::read_symlink("/proc/self/exe").string();
        char* argv[] = {const_cast<char*>(self.c_str()), nullptr};
        ASSERT_EQ(posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    }
    // Waits up to a minute for its signal; false when it ended first or never gave it.
    bool WaitFor(const std::string& name)
    {
        for (int i = 0; i < 6000; ++i) {
            if (fs::exists(sync + "/" + name)) return true;
            int status = 0;
            if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                return fs::exists(sync + "/" + name);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // Its exit status (0: the script ran whole; -1 killed or after two minutes).
    int Finish()
    {
        for (int i = 0; pid > 0 && i < 12000; ++i) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        Kill();
        return exitStatus;
    }
    // As a crash, a force-quit or a power cut ends it.
    void Kill()
    {
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
        exitStatus = -1;
    }
    std::string Dialogs() const { return ReadFile(sync + "/dialogs.txt"); }
    std::string Results() const { return ReadFile(sync + "/results.txt"); }
    std::string Folder() const { return sync; }
    std::string Layers(const std::string& tag) const { return ReadFile(sync + "/" + tag + ".layers"); }
    ~Editor() { Kill(); }

  private:
    pid_t pid = -1;
    int exitStatus = -1;
    std::string sync;
};

inline void RecoveryEnvironment::SetUp()
{
    if (!Editor::IsThisProcess()) {
        Home().SetUp();
        Home().WritePrefsNamingGame();
        fs::copy(Adventure(), Pristine(), fs::copy_options::recursive);
        return;
    }
    // The tests' home, found through the environment.
    Home().SetUp(false);
}

// The files of a folder and its sub-folders, with their bytes.
inline std::vector<std::pair<std::string, std::string>> FilesIn(const std::string& folder)
{
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        // The lock of an open levels file is no file of its levels.
        if (e.is_regular_file() && e.path().filename() != ".Editor Lock")
            files.emplace_back(fs::relative(e.path(), folder).string(), ReadFile(e.path().string()));
    std::sort(files.begin(), files.end());
    return files;
}

inline std::vector<std::string> NamesIn(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.path().filename() != ".Editor Lock") names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

inline int CopiesIn(const std::string& folder)
{
    int n = 0;
    for (const std::string& name : NamesIn(folder))
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".copy") == 0) ++n;
    return n;
}

// Every test begins with the levels file as installed and no copies.
class Recovery : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        std::error_code ec;
        fs::remove_all(RecoveryEnvironment::Copies(), ec);
        fs::permissions(RecoveryEnvironment::Adventure(), fs::perms::owner_all, ec);
        fs::remove_all(RecoveryEnvironment::Adventure(), ec);
        fs::copy(RecoveryEnvironment::Pristine(), RecoveryEnvironment::Adventure(),
                 fs::copy_options::recursive);
        pristine = FilesIn(RecoveryEnvironment::Adventure());
    }
    std::vector<std::pair<std::string, std::string>> pristine;
};

} // namespace editortest

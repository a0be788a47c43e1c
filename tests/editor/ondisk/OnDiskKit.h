// Two editors on one levels file. The first is this test program; the second
// is the same program started again (a real process, with a HOME of its own)
// that runs only SecondEditor.FollowsItsScript: the steps its script names,
// taken with the program's own commands, each dialog answered as the step
// says. The two wait on each other through files in a folder they share.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "FileCommands.h"
#include "LevelsFileLock.h"
#include "editor/levelsfiles/LevelsFilesKit.h"

extern char** environ;

namespace editortest {

namespace fs = std::filesystem;

constexpr const char* kSampleStem = "Sample Adventure";

class OnDiskEnvironment : public ::testing::Environment
{
  public:
    static EditorHome& Home()
    {
        static EditorHome home;
        return home;
    }
    static std::string Pristine() { return Home().root + "/pristine-levels"; }

    void SetUp() override;
    void TearDown() override { Home().TearDown(); }
};

// The second editor, seen from the first.
class SecondEditor
{
  public:
    static constexpr const char* kScriptVariable = "TARN_SECOND_EDITOR_SCRIPT";
    static constexpr const char* kGameVariable = "TARN_SECOND_EDITOR_GAME";
    static constexpr const char* kSyncVariable = "TARN_SECOND_EDITOR_SYNC";

    static bool IsThisProcess()
    {
        const char* script = std::getenv(kScriptVariable);
        return script && *script;
    }
    // The second editor runs its script and nothing else; the first never runs it.
    static void Filter()
    {
        std::string filter = GTEST_FLAG_GET(filter);
        if (IsThisProcess())
            filter = "SecondEditor.*";
        else
            filter += filter.find('-') == std::string::npos ? "-SecondEditor.*" : ":SecondEditor.*";
        GTEST_FLAG_SET(filter, filter);
    }

    // Starts it on the first's game with a script of steps, ';' between them:
    //   open <stem> <none|anyway|cancel>   Open Levels, answering the lock's question
    //   level <name>                       opens a level window
    //   stamp <cell> <piece>               puts a piece in layer 0 of the front level
    //   save <none|replace|cancel>         Save, answering the changed-on-disk question
    //   password <new>                     changes the open file's password
    //   alerts <n>                         OK for the next step's n alerts
    //   signal <name> / wait <name>        a file in the shared folder
    //   quit                               closes its windows unsaved and quits
    void Start(const std::string& script)
    {
        static int count = 0;
        sync = OnDiskEnvironment::Home().root + "/second-" + std::to_string(++count);
        fs::create_directories(sync);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            env.push_back(*e);
        env.push_back(std::string(kScriptVariable) + "=" + script);
        env.push_back(std::string(kGameVariable) + "=" + OnDiskEnvironment::Home().GameApp());
        env.push_back(std::string(kSyncVariable) + "=" + sync);
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        const std::string self = fs::read_symlink("/proc/self/exe").string();
        char* argv[] = {const_cast<char*>(self.c_str()), nullptr};
        ASSERT_EQ(posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    }
    // Waits for its signal `name`; false when it ended or took a minute.
    bool WaitFor(const std::string& name)
    {
        for (int i = 0; i < 6000; ++i) {
            if (fs::exists(sync + "/" + name)) return true;
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                return fs::exists(sync + "/" + name);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    void Signal(const std::string& name) { WriteFile(sync + "/" + name, ""); }
    // Its exit status once it ended (-1 killed or after two minutes).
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
    void Kill()
    {
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
        exitStatus = -1;
    }
    pid_t Pid() const { return pid; }
    // The texts of every dialog it showed, one line each.
    std::string Dialogs() const { return ReadFile(sync + "/dialogs.txt"); }
    // One line per step that answers: "open 1", "save 0", ...
    std::string Results() const { return ReadFile(sync + "/results.txt"); }
    ~SecondEditor() { Kill(); }

  private:
    pid_t pid = -1;
    int exitStatus = -1;
    std::string sync;
};

inline void OnDiskEnvironment::SetUp()
{
    if (!SecondEditor::IsThisProcess()) {
        LevelWindowEnvironment::StartOnSampleGame(Home());
        fs::copy(levelsFOLD, Pristine(), fs::copy_options::recursive);
        return;
    }
    // A designer of its own: its own HOME and preferences, naming the same game.
    unsetenv(EditorHome::kRootVariable);
    Home().SetUp(false);
    WriteFile(Home().PrefsFile(), "<dict>\n\t<key>TNH Application</key>\n\t<string>" +
                                      std::string(std::getenv(SecondEditor::kGameVariable)) +
                                      "</string>\n</dict>\n");
    LevelWindowEnvironment::ClickThroughSplash();
    StartEditor();
    NQP_TestScriptClear();
    StartMainProgram();
}

// The sample's levels file put back as it was installed, nothing open.
class OnDisk : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        CloseAllLevelWindows();
        CloseLevelsFile();
        const std::string file = LevelsFilePath(kSampleStem);
        fs::permissions(file, fs::perms::owner_all);
        fs::remove_all(file);
        fs::copy(OnDiskEnvironment::Pristine() + "/" + kSampleStem + ".tnhlevels", file,
                 fs::copy_options::recursive);
        NQP_ResponderClear();
    }
    void TearDown() override
    {
        saveFailHOOK = nullptr;
        saveRefusedHOOK = nullptr;
        CloseAllLevelWindows();
        CloseLevelsFile();
    }
    static std::string GardenPath() { return LevelsFilePath(kSampleStem) + "/Garden Path.plist"; }
    // Puts a piece into layer 0 of the front level, as a stamp leaves it.
    static void Stamp(UInt32 cell, UInt16 piece)
    {
        ASSERT_NE(levelEDIT, nullptr);
        levelEDIT->level->piece[0][cell] = piece;
        levelEDIT->changed = 1;
    }
};

// Whether the level file reads whole under `key` (empty: plain), and its
// layer-0 piece at `cell`.
inline bool ReadsUnder(const std::string& path, const std::string& key, UInt16* piece = nullptr,
                       UInt32 cell = 0)
{
    // The test's look is not the editor's reading.
    UnrecordedReads look;
    FILE* file = OpenFile(path.c_str(), "rb");
    if (!file) return false;
    PlistTag root;
    bool whole = false;
    Str31 pkey;
    CopyCString(key.c_str(), pkey);
    const short read = key.empty() ? root.LoadFile(file, &whole) : root.LoadEncryptedFile(file, pkey, &whole);
    CloseFile(&file);
    UInt8* block = nullptr;
    long length = 0;
    bool ok = read == 0 && whole && root.GetData("Pieces", &block, &length, 1, nullptr) == 0 &&
              length >= long(cell * 2 + 2);
    if (ok && piece) *piece = UInt16((block[cell * 2] << 8) | block[cell * 2 + 1]);
    delete[] block;
    root.DeleteChildren();
    return ok;
}

} // namespace editortest

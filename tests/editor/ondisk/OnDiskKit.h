// Two editors on one levels file. The first is this test program; the second
// is the same program started again (a real process, with a HOME of its own)
// that runs only SecondEditor.FollowsItsScript: the steps its script names,
// taken with the program's own commands, each dialog answered as the step
// says. The two wait on each other through files in a folder they share.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "FileCommands.h"
#include "LevelsFileLock.h"
#include "editor/EditorProcessKit.h"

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
class SecondEditor : public EditorProcess
{
  public:
    static constexpr const char* kScriptVariable = "TARN_SECOND_EDITOR_SCRIPT";
    static constexpr const char* kGameVariable = "TARN_SECOND_EDITOR_GAME";
    static constexpr const char* kSyncVariable = "TARN_SECOND_EDITOR_SYNC";

    static bool IsThisProcess() { return StartedWithScript(kScriptVariable); }
    // The second editor runs its script and nothing else; the first never runs it.
    static void Filter() { FilterForScript(kScriptVariable, "SecondEditor"); }

    // Starts it on the first's game with a script of steps, ';' between them:
    //   open <stem> <none|anyway|cancel>   Open Levels, answering the lock's question
    //   level <name>                       opens a level window
    //   stamp <cell> <piece>               puts a piece in layer 0 of the front level
    //   save <none|replace|cancel>         Save, answering the changed-on-disk question
    //   password <new>                     changes the open file's password
    //   alerts <n>                         OK for the next step's n alerts
    //   signal <name> / wait <name>        a file in the shared folder
    //   quit                               closes its windows unsaved and quits
    // Its results are one line per step that answers: "open 1", "save 0", ...
    void Start(const std::string& script)
    {
        static int count = 0;
        const std::string sync = OnDiskEnvironment::Home().root + "/second-" + std::to_string(++count);
        Spawn(sync, {std::string(kScriptVariable) + "=" + script,
                     std::string(kGameVariable) + "=" + OnDiskEnvironment::Home().GameApp(),
                     std::string(kSyncVariable) + "=" + sync});
    }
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

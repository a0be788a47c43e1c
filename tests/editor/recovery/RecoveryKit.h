// Editors that are killed and started again on one home. The tests are this
// program; each editor is the same program started again (a real process)
// that runs only RecoveryEditor.FollowsItsScript: it starts the editor as a
// designer does, answering the start's alerts as told, then takes the steps
// of its script with the program's own commands and real mouse clicks.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "Recovery.h"
#include "editor/EditorProcessKit.h"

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
class Editor : public EditorProcess
{
  public:
    static constexpr const char* kScriptVariable = "TARN_RECOVERY_SCRIPT";
    static constexpr const char* kStartVariable = "TARN_RECOVERY_START";
    static constexpr const char* kSyncVariable = "TARN_RECOVERY_SYNC";

    static bool IsThisProcess() { return StartedWithScript(kScriptVariable); }
    static void Filter() { FilterForScript(kScriptVariable, "RecoveryEditor"); }

    // Starts it. `start` answers the alerts of the start, in order:
    //   restore / discard / later   the recovery alert's buttons
    //   tab-later-return            Tab until Later holds the keyboard, then Return
    //   ok                          an alert's OK
    //   password:<p>                a password prompt's answer
    // `script` is its steps, ';' between them:
    //   open                        opens "Sample Adventure" (Levels File menu's command)
    //   password <new>              gives the open levels file a password
    //   level <name>                opens a level window
    //   strokes <n>                 n clicks of the brush at n cells of the front window
    //   pass <ms>                   runs the main loop that long
    //   layers <tag>                writes the front level's layers to <tag>.layers
    //   changed                     writes whether the front level is marked changed
    //   copies [n]                  writes the number of copies in Recovery/ (with n: once
    //                               there are n, or after 30 s)
    //   copied                      passes until every unsaved level's copy holds it as it is
    //   answer <answers>            queues answers, as the start's, for the dialogs of the steps after
    //   save [keep|replace] / revert File > Save (the changed-on-disk question answered Cancel
    //                               or Replace), File > Revert (its question answered Revert)
    //   close [dont|save]           File > Close, its question (if any) answered so
    //   quit                        the quit a desktop asks for; a save question answered Don't Save
    //   unanswered                  the next save question waits, unanswered, for a quit signal
    //                               (it writes "asking" when it is up)
    //   ctrlq / run                 Ctrl+Q typed, or nothing; then the main loop until the quit ends it
    //   clear                       Clear Layer of the front window's layer, answered Clear
    //   inode                       writes the copy's name and its file's inode
    //   snapshot <tag>              copies the files of Recovery/ as they are to <tag>/
    //   files                       writes the kinds of files in Recovery/ (but the locks)
    //   attempts <n>                passes until n copies were attempted (started or refused)
    //   limit <bytes>               files limited to that size from now on (`ulimit -f`)
    //   hold / held / release       the first copy's building held on its thread, waited for, let go
    //   killat <letter>             killed at the next file operation of that kind in Recovery/
    //   signal <name> / wait <name> a file in the shared folder
    //   press <signal> [moving|selecting]
    //                               the button pressed at the last stroke's cell with another piece
    //                               and held until the signal, still or moving to a next cell, or a
    //                               selection's drag there with Select Cells; once the press is
    //                               taken a held copy is let go and "pressing" written
    //   replace <tag>               Replace Piece on the front window's layer; its alert held up
    //                               a minute, "alerting" and the layers (<tag>.layers) written at it
    //   held-question               the next save question held up a minute ("asking" when up)
    //   soak                        strokes until killed, each one's layers written (snap-<n>)
    //   idle                        the main loop until killed
    void Start(const std::string& start, const std::string& script)
    {
        static int count = 0;
        const std::string sync = RecoveryEnvironment::Home().root + "/editor-" + std::to_string(++count);
        Spawn(sync, {std::string(kScriptVariable) + "=" + script, std::string(kStartVariable) + "=" + start,
                     std::string(kSyncVariable) + "=" + sync});
    }
    std::string Layers(const std::string& tag) const { return ReadFile(Folder() + "/" + tag + ".layers"); }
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

// The names of the recovery copies in the folder (not the locks, nor copies set aside).
inline std::vector<std::string> CopyNames(const std::string& folder)
{
    std::vector<std::string> copies;
    for (const std::string& name : NamesIn(folder))
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".copy") == 0) copies.push_back(name);
    return copies;
}

inline int CopiesIn(const std::string& folder)
{
    return int(CopyNames(folder).size());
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

    // The levels checker on the levels file (its output goes to the test's log).
    static ::testing::AssertionResult LevelsCheck(const std::string& password = "")
    {
        const std::string checker = fs::path(SampleGameProgram()).parent_path().string() + "/TarnCheckLevels";
        std::vector<std::string> args{checker, RecoveryEnvironment::Adventure()};
        if (!password.empty()) args.push_back(password);
        if (editortest::Run(args) == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "TarnCheckLevels failed on the levels file";
    }

    // An editor started on the script, killed as a crash kills it once it
    // signals "ready"; the layers it wrote as "stroked" go to `stroked`.
    ::testing::AssertionResult KilledWhenReady(const std::string& script, std::string* stroked = nullptr)
    {
        Editor first;
        first.Start("", script);
        if (!first.WaitFor("ready"))
            return ::testing::AssertionFailure() << "the editor never got ready: " << first.Dialogs();
        first.Kill();
        if (stroked) *stroked = first.Layers("stroked");
        if (stroked && stroked->empty()) return ::testing::AssertionFailure() << "it wrote no stroked layers";
        return ::testing::AssertionSuccess();
    }
};

} // namespace editortest

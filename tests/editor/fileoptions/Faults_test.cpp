// A password change that fails or stops at any of its operations: afterwards
// the file reads under one password, the one "Options.txt" names, at once
// after a failure and after the next open when the change was cut short.
#include "LevelsFileLock.h"
#include "editor/KillKit.h"
#include "editor/fileoptions/FileOptionsKit.h"
#include "LevelsFileCommands.h"

#include <signal.h>
#include <sys/resource.h>

using namespace editortest;

namespace {

// The changes each fault is tried on: set, change and remove.
struct Route
{
    const char* file;
    const char* oldKey;
    const char* newKey;
    const char* level;
};
const Route kRoutes[] = {
    {"Sample Adventure", "", "Tarn#42", "Garden Shed"},
    {"Locked Keep", kLockedKeepPassword, "Lantern&Moss8", "Keep Vault"},
    {"Locked Keep", kLockedKeepPassword, "", "Keep Vault"},
};

std::string Failed(const Route& r)
{
    return "The password encryption for the file \"" + std::string(r.file) +
           "\" could not be changed.  No file was changed.";
}
// The alert of a change whose roll back failed too.
std::string RepairedLater(const Route& r)
{
    return "The password encryption for the file \"" + std::string(r.file) +
           "\" could not be changed, and not every file could be put back.  The file will be repaired when "
           "it is next opened.";
}
// The one alert of the next open after a change was cut short.
std::string Repaired(const Route& r)
{
    return "The file \"" + std::string(r.file) + "\" was repaired: the interrupted command \"Password\" was";
}

// What the hook does: the operation numbered `at` (from 1) fails; with
// failRollBack every operation after it fails too.
struct Plan
{
    int at = 0;
    bool failRollBack = false;
    std::vector<TxnStep> steps;
    bool failed = false;
};
Plan& CurrentPlan()
{
    static Plan plan;
    return plan;
}
TxnFault FollowPlan(TxnStep step, const std::string&)
{
    Plan& plan = CurrentPlan();
    plan.steps.push_back(step);
    if (int(plan.steps.size()) == plan.at) {
        plan.failed = true;
        return TxnFault::kFail;
    }
    return plan.failed && plan.failRollBack ? TxnFault::kFail : TxnFault::kGoOn;
}

class PasswordFaults : public FileCommands
{
  public:
    // The sample's file, open, with the texts of the files that change.
    void Prepare(const Route& r)
    {
        route = r;
        RestoreLevelsFile(r.file);
        ASSERT_TRUE(OpenWithPassword(r.file, r.oldKey));
        before = Tree(levelsFILE);
        texts.clear();
        for (const auto& [relative, bytes] : before)
            if (IsPlist(relative) && !(IsSkyMap(relative) && !Deciphered(bytes, "").empty()))
                texts[relative] = Deciphered(bytes, r.oldKey);
        NQP_ResponderClear();
    }
    SInt16 Change(const Plan& plan)
    {
        CurrentPlan() = plan;
        levelsTransactionHOOK = FollowPlan;
        const SInt16 result = Change();
        levelsTransactionHOOK = nullptr;
        return result;
    }
    SInt16 Change()
    {
        Str31 oldKey;
        CopyString(filePREFS.cryptKey, oldKey);
        return EncryptLevelsFile(oldKey, PStr(route.newKey));
    }
    // Opens the file again as after a restart and checks that every file reads
    // under one password with its old text: the new one when the change was
    // committed (its journal's last line), else the old one with every file
    // as it was.
    void ReopenAndCheck(bool expectRepair)
    {
        levelsFILE.clear();
        filePREFS = FilePrefs{};
        const std::string journal =
            ReadFile(LevelsFilePath(route.file) + "/" + kChangeFolder + "/Journal.txt");
        const bool committed = journal.size() >= 7 && journal.compare(journal.size() - 7, 7, "commit\n") == 0;
        const std::string key = committed         ? route.newKey
                                : journal.empty() ? OptionsKey(route.file)
                                                  : route.oldKey;
        ASSERT_TRUE(key == route.oldKey || key == route.newKey) << key;
        NQP_ResponderClear();
        if (expectRepair) Press("ok  ");
        if (!key.empty()) TypePassword(key);
        ASSERT_TRUE(Menu_OpenLevelsFile(route.file));
        EXPECT_EQ(DialogsSaying(Repaired(route)), expectRepair ? 1 : 0);
        EXPECT_EQ(OptionsKey(route.file), key);
        if (expectRepair && !committed) {
            EXPECT_EQ(Tree(levelsFILE), before) << "undone: every file as it was";
        }
        EXPECT_FALSE(fs::exists(levelsFILE + "/" + kChangeFolder));
        EXPECT_FALSE(fs::exists(levelsFILE + "/" + kFinishedFolder)) << "a cleanup cut short is finished";
        const auto now = Tree(levelsFILE);
        for (const auto& [relative, text] : texts) {
            SCOPED_TRACE(relative);
            ASSERT_EQ(now.count(relative), 1u);
            EXPECT_EQ(Deciphered(now.at(relative), key), text);
        }
        for (const auto& [relative, bytes] : before)
            // The lock names the time the file was opened again.
            if (!texts.count(relative) && relative != "Options.txt" && relative != kLevelsFileLockName) {
                EXPECT_EQ(now.at(relative), bytes) << relative;
            }
        EXPECT_EQ(now.size(), before.size());
        WindowRef w = OpenLevelWindow(route.level);
        EXPECT_NE(w, nullptr) << "the level opens with the password the options name";
        CloseAllLevelWindows();
    }

    Route route{};
    std::map<std::string, std::string> before, texts;
};

// The operations of a clean change, in order.
std::vector<TxnStep> CleanRun(PasswordFaults& test)
{
    Plan plan;
    EXPECT_EQ(test.Change(plan), 0);
    return CurrentPlan().steps;
}

TEST_F(PasswordFaults, AFailureAtAnyOperationPutsEveryFileBack)
{
    for (const Route& r : kRoutes) {
        SCOPED_TRACE(std::string(r.file) + " to \"" + r.newKey + "\"");
        Prepare(r);
        const std::vector<TxnStep> steps = CleanRun(*this);
        ASSERT_GE(steps.size(), 10u)
            << "three files or more: journal and keep each; options; commit; clean up";
        ASSERT_EQ(steps.back(), TxnStep::kRemove);
        const auto cleanUp = std::find(steps.begin(), steps.end(), TxnStep::kCleanUp);
        ASSERT_NE(cleanUp, steps.end());
        for (int at = 1; at <= int(steps.size()); ++at) {
            SCOPED_TRACE("operation " + std::to_string(at));
            Prepare(r);
            Plan plan;
            plan.at = at;
            const bool committed = at > cleanUp - steps.begin();
            if (!committed) Press("ok  ");
            const SInt16 result = Change(plan);
            if (committed) {
                // Committed: only the kept originals stay, and the next open removes them.
                EXPECT_EQ(result, 0);
                EXPECT_EQ(Text(filePREFS.cryptKey), r.newKey);
                ReopenAndCheck(fs::exists(levelsFILE + "/" + kChangeFolder));
                continue;
            }
            EXPECT_EQ(result, -1);
            ASSERT_FALSE(DialogTexts().empty());
            EXPECT_EQ(DialogTexts().back().substr(0, Failed(r).size()), Failed(r));
            EXPECT_GT(DialogTexts().back().size(), Failed(r).size() + 3) << "the failing file is named";
            EXPECT_EQ(Tree(levelsFILE), before) << "every file as it was, Options.txt too";
            EXPECT_EQ(Text(filePREFS.cryptKey), r.oldKey);
        }
    }
}

TEST_F(PasswordFaults, AChangeKilledAnywhereIsRepairedOnTheNextOpen)
{
    for (const Route& r : kRoutes) {
        SCOPED_TRACE(std::string(r.file) + " to \"" + r.newKey + "\"");
        for (killkit::KillAt where : {killkit::KillAt::kOperation, killkit::KillAt::kSave}) {
            for (int at = 1;; ++at) {
                SCOPED_TRACE(std::string(where == killkit::KillAt::kSave ? "save " : "operation ") +
                             std::to_string(at));
                Prepare(r);
                if (!killkit::KilledRun([this] { Change(); }, where, at)) break;
                // Killed while its folder was removed, the change is finished: nothing to repair.
                ReopenAndCheck(fs::exists(levelsFILE + "/" + kChangeFolder));
                for (const auto& [relative, bytes] : Tree(levelsFILE))
                    EXPECT_NE(fs::path(relative).filename().string()[0], '.')
                        << relative << ": the temporaries of the killed saves are gone";
            }
        }
    }
}

TEST_F(PasswordFaults, AFailedRollBackLeavesTheBackupForTheNextOpen)
{
    for (const Route& r : kRoutes) {
        SCOPED_TRACE(std::string(r.file) + " to \"" + r.newKey + "\"");
        Prepare(r);
        const std::vector<TxnStep> steps = CleanRun(*this);
        const auto commit = std::find(steps.begin(), steps.end(), TxnStep::kCommit);
        for (int at = 1; at <= commit - steps.begin() + 1; ++at) {
            SCOPED_TRACE("operation " + std::to_string(at));
            Prepare(r);
            Plan plan;
            plan.at = at;
            plan.failRollBack = true;
            Press("ok  ");
            EXPECT_EQ(Change(plan), -1);
            // An original that did not go back: never "No file was changed".
            bool left = false;
            if (fs::exists(levelsFILE + "/" + kChangeFolder + "/old"))
                for (const auto& e :
                     fs::recursive_directory_iterator(levelsFILE + "/" + kChangeFolder + "/old"))
                    left = left || e.is_regular_file();
            const std::string said = left ? RepairedLater(r) : Failed(r);
            EXPECT_EQ(DialogTexts().back().substr(0, said.size()), said);
            EXPECT_EQ(Text(filePREFS.cryptKey), r.oldKey) << "no later save uses the new key";
            // Whatever stayed under the new key, Options.txt too, goes back at the next open.
            EXPECT_TRUE(fs::exists(levelsFILE + "/" + kChangeFolder));
            // Where every original went back, only the folder's removal failed:
            // the change ended, and the next open removes it without a word.
            ReopenAndCheck(left);
        }
    }
}

TEST_F(PasswordFaults, AChangeAfterAFailedRollBackRepairsFirst)
{
    const Route& r = kRoutes[1];
    Prepare(r);
    Plan plan;
    plan.at = 8; // among the files kept
    plan.failRollBack = true;
    Press("ok  ");
    EXPECT_EQ(Change(plan), -1);
    NQP_ResponderClear();
    Press("ok  "); // repaired
    Plan none;
    EXPECT_EQ(Change(none), 0);
    ASSERT_EQ(DialogTexts().size(), 1u);
    EXPECT_EQ(DialogTexts()[0].substr(0, Repaired(r).size()), Repaired(r));
    EXPECT_EQ(OptionsKey(r.file), r.newKey);
    for (const auto& [relative, text] : texts)
        EXPECT_EQ(Deciphered(ReadFile(levelsFILE + "/" + relative), r.newKey), text) << relative;
    EXPECT_FALSE(fs::exists(levelsFILE + "/" + kChangeFolder));
}

TEST_F(PasswordFaults, ABackupThatNothingCanReplaceIsKept)
{
    const Route& r = kRoutes[1];
    Prepare(r);
    // A kept level that reads under no key the options name, in place of one
    // that reads neither: nothing tells which is right, so nothing is lost.
    const std::string kept = levelsFILE + "/" + kPasswordChangeFolder + "/old/Keep Hall.plist";
    fs::create_directories(fs::path(kept).parent_path());
    WriteFile(kept, std::string(64, 'k'));
    WriteFile(levelsFILE + "/Keep Hall.plist", std::string(64, 'p'));
    levelsFILE.clear();
    TypePassword(r.oldKey);
    Press("ok  ");
    ASSERT_TRUE(Menu_OpenLevelsFile(r.file));
    EXPECT_EQ(DialogsSaying("was repaired after an interrupted password change"), 0);
    EXPECT_EQ(DialogsSaying("The levels file holds an unfinished password change that cannot be repaired."),
              1);
    EXPECT_EQ(ReadFile(kept), std::string(64, 'k'));
    EXPECT_EQ(ReadFile(levelsFILE + "/Keep Hall.plist"), std::string(64, 'p'));
}

TEST_F(PasswordFaults, ADiskThatTakesNoWritesChangesNothing)
{
    const Route& r = kRoutes[1];
    Prepare(r);
    rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit none = saved;
    none.rlim_cur = 0;
    setrlimit(RLIMIT_FSIZE, &none);
    Press("ok  ");
    const SInt16 result = Change(Plan{});
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(DialogTexts().back().substr(0, Failed(r).size()), Failed(r));
    EXPECT_EQ(Tree(levelsFILE), before);
    EXPECT_EQ(Text(filePREFS.cryptKey), r.oldKey);
}

} // namespace

// A password change that fails or stops at any of its operations: afterwards
// the file reads under one password, the one "Options.txt" names, at once
// after a failure and after the next open when the change was cut short.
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
std::string Repaired(const Route& r)
{
    return "The file \"" + std::string(r.file) + "\" was repaired after an interrupted password change.";
}

// What the hook does: the operation numbered `at` (from 1) fails or stops the
// change; with failRollBack every operation after a failure fails too.
struct Plan
{
    int at = 0;
    PasswordChangeFault fault = kChangeGoOn;
    bool failRollBack = false;
    std::vector<PasswordChangeStep> steps;
    bool failed = false;
};
Plan& CurrentPlan()
{
    static Plan plan;
    return plan;
}
PasswordChangeFault FollowPlan(PasswordChangeStep step, const std::string&)
{
    Plan& plan = CurrentPlan();
    plan.steps.push_back(step);
    if (int(plan.steps.size()) == plan.at) {
        plan.failed = plan.fault == kChangeFail;
        return plan.fault;
    }
    return plan.failed && plan.failRollBack ? kChangeFail : kChangeGoOn;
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
        passwordChangeHOOK = FollowPlan;
        Str31 oldKey;
        CopyString(filePREFS.cryptKey, oldKey);
        const SInt16 result = EncryptLevelsFile(oldKey, PStr(route.newKey));
        passwordChangeHOOK = nullptr;
        return result;
    }
    // Opens the file again as after a restart, with the password its options
    // name, and checks that every file reads under it with its old text.
    void ReopenAndCheck(bool expectRepair)
    {
        levelsFILE.clear();
        filePREFS = FilePrefs{};
        const std::string key = OptionsKey(route.file);
        ASSERT_TRUE(key == route.oldKey || key == route.newKey) << key;
        NQP_ResponderClear();
        if (!key.empty()) TypePassword(key);
        if (expectRepair) Press("ok  ");
        ASSERT_TRUE(Menu_OpenLevelsFile(route.file));
        EXPECT_EQ(DialogsSaying(Repaired(route)), expectRepair ? 1 : 0);
        EXPECT_FALSE(fs::exists(levelsFILE + "/" + kPasswordChangeFolder));
        const auto now = Tree(levelsFILE);
        for (const auto& [relative, text] : texts) {
            SCOPED_TRACE(relative);
            ASSERT_EQ(now.count(relative), 1u);
            EXPECT_EQ(Deciphered(now.at(relative), key), text);
        }
        for (const auto& [relative, bytes] : before)
            if (!texts.count(relative) && relative != "Options.txt") {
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
std::vector<PasswordChangeStep> CleanRun(PasswordFaults& test)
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
        const std::vector<PasswordChangeStep> steps = CleanRun(*this);
        ASSERT_GE(steps.size(), 11u)
            << "three files or more: copy, back up and put in place each; options; clean up";
        ASSERT_EQ(steps.back(), kChangeRemoveFolder);
        for (int at = 1; at <= int(steps.size()); ++at) {
            SCOPED_TRACE("operation " + std::to_string(at));
            Prepare(r);
            Plan plan;
            plan.at = at;
            plan.fault = kChangeFail;
            const bool committed = steps[size_t(at - 1)] == kChangeRemoveFolder;
            if (!committed) Press("ok  ");
            const SInt16 result = Change(plan);
            if (committed) {
                // Committed: only the backup stays, and the next open removes it.
                EXPECT_EQ(result, 0);
                EXPECT_EQ(Text(filePREFS.cryptKey), r.newKey);
                ReopenAndCheck(true);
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

TEST_F(PasswordFaults, AChangeCutShortAnywhereIsRepairedOnTheNextOpen)
{
    for (const Route& r : kRoutes) {
        SCOPED_TRACE(std::string(r.file) + " to \"" + r.newKey + "\"");
        Prepare(r);
        const std::vector<PasswordChangeStep> steps = CleanRun(*this);
        for (int at = 1; at <= int(steps.size()); ++at) {
            SCOPED_TRACE("stopped before operation " + std::to_string(at));
            Prepare(r);
            Plan plan;
            plan.at = at;
            plan.fault = kChangeStop;
            EXPECT_EQ(Change(plan), -1);
            EXPECT_TRUE(NQP_ResponderRecords().empty()) << "nothing more happens after a crash";
            ReopenAndCheck(true);
        }
    }
}

TEST_F(PasswordFaults, AFailedRollBackLeavesTheBackupForTheNextOpen)
{
    for (const Route& r : kRoutes) {
        SCOPED_TRACE(std::string(r.file) + " to \"" + r.newKey + "\"");
        Prepare(r);
        const std::vector<PasswordChangeStep> steps = CleanRun(*this);
        for (int at = 1; at <= int(steps.size()); ++at) {
            if (steps[size_t(at - 1)] == kChangeRemoveFolder) continue;
            SCOPED_TRACE("operation " + std::to_string(at));
            Prepare(r);
            Plan plan;
            plan.at = at;
            plan.fault = kChangeFail;
            plan.failRollBack = true;
            Press("ok  ");
            EXPECT_EQ(Change(plan), -1);
            EXPECT_EQ(DialogTexts().back().substr(0, Failed(r).size()), Failed(r));
            EXPECT_EQ(Text(filePREFS.cryptKey), r.oldKey) << "no later save uses the new key";
            EXPECT_EQ(OptionsKey(r.file), r.oldKey);
            EXPECT_TRUE(fs::exists(levelsFILE + "/" + kPasswordChangeFolder));
            ReopenAndCheck(true);
        }
    }
}

TEST_F(PasswordFaults, AChangeAfterAFailedRollBackRepairsFirst)
{
    const Route& r = kRoutes[1];
    Prepare(r);
    Plan plan;
    plan.at = 8; // among the moves into place
    plan.fault = kChangeFail;
    plan.failRollBack = true;
    Press("ok  ");
    EXPECT_EQ(Change(plan), -1);
    NQP_ResponderClear();
    Press("ok  "); // repaired
    Plan none;
    EXPECT_EQ(Change(none), 0);
    EXPECT_EQ(DialogTexts(), (std::vector<std::string>{Repaired(r)}));
    EXPECT_EQ(OptionsKey(r.file), r.newKey);
    for (const auto& [relative, text] : texts)
        EXPECT_EQ(Deciphered(ReadFile(levelsFILE + "/" + relative), r.newKey), text) << relative;
    EXPECT_FALSE(fs::exists(levelsFILE + "/" + kPasswordChangeFolder));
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
    EXPECT_EQ(DialogsSaying(Repaired(r)), 0);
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
    signal(SIGXFSZ, SIG_IGN);
    rlimit none = saved;
    none.rlim_cur = 0;
    setrlimit(RLIMIT_FSIZE, &none);
    Press("ok  ");
    const SInt16 result = Change(Plan{});
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, SIG_DFL);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(DialogTexts().back().substr(0, Failed(r).size()), Failed(r));
    EXPECT_EQ(Tree(levelsFILE), before);
    EXPECT_EQ(Text(filePREFS.cryptKey), r.oldKey);
}

} // namespace

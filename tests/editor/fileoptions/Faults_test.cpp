// A password change that fails or stops at any of its operations: afterwards
// the file reads under one password, the one "Options.txt" names, at once
// after a failure and after the next open when the change was cut short.
#include "editor/fileoptions/FileOptionsKit.h"

using namespace editortest;

namespace {

constexpr const char* kNewKey = "Lantern&Moss8";
constexpr const char* kFile = "Locked Keep";
const std::string kFailed = "The password encryption for the file \"Locked Keep\" could not be changed.  No file was changed.";
const std::string kRepaired = "The file \"Locked Keep\" was repaired after an interrupted password change.";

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
    // The sample's file, open, with its texts under the old key.
    void Prepare()
    {
        RestoreLevelsFile(kFile);
        ASSERT_TRUE(OpenWithPassword(kFile, kLockedKeepPassword));
        before = Tree(levelsFILE);
        texts.clear();
        for (const auto& [relative, bytes] : before)
            if (IsPlist(relative)) texts[relative] = Deciphered(bytes, kLockedKeepPassword);
        NQP_ResponderClear();
    }
    SInt16 Change(const Plan& plan)
    {
        CurrentPlan() = plan;
        passwordChangeHOOK = FollowPlan;
        Str31 oldKey;
        CopyString(filePREFS.cryptKey, oldKey);
        const SInt16 result = EncryptLevelsFile(oldKey, PStr(kNewKey));
        passwordChangeHOOK = nullptr;
        return result;
    }
    // Opens the file again as after a restart, with the password its options
    // name, and checks that every file reads under it with its old text.
    void ReopenAndCheck(bool expectRepair)
    {
        levelsFILE.clear();
        filePREFS = FilePrefs{};
        const std::string key = OptionsKey(kFile);
        ASSERT_TRUE(key == kLockedKeepPassword || key == kNewKey) << key;
        NQP_ResponderClear();
        TypePassword(key);
        if (expectRepair) Press("ok  ");
        ASSERT_TRUE(Menu_OpenLevelsFile(kFile));
        EXPECT_EQ(DialogsSaying(kRepaired), expectRepair ? 1 : 0);
        EXPECT_FALSE(fs::exists(levelsFILE + "/" + kPasswordChangeFolder));
        const auto now = Tree(levelsFILE);
        for (const auto& [relative, text] : texts) {
            SCOPED_TRACE(relative);
            ASSERT_EQ(now.count(relative), 1u);
            EXPECT_EQ(Deciphered(now.at(relative), key), text);
        }
        for (const auto& [relative, bytes] : before)
            if (!IsPlist(relative) && relative != "Options.txt") {
                EXPECT_EQ(now.at(relative), bytes) << relative;
            }
        EXPECT_EQ(now.size(), before.size());
        WindowRef w = OpenLevelWindow("Keep Vault");
        EXPECT_NE(w, nullptr) << "the level opens with the password the options name";
        CloseAllLevelWindows();
    }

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
    Prepare();
    const std::vector<PasswordChangeStep> steps = CleanRun(*this);
    ASSERT_GE(steps.size(), 14u) << "four files: copy, back up and put in place each; options; clean up";
    ASSERT_EQ(steps.back(), kChangeRemoveFolder);
    for (int at = 1; at <= int(steps.size()); ++at) {
        SCOPED_TRACE("operation " + std::to_string(at));
        Prepare();
        Plan plan;
        plan.at = at;
        plan.fault = kChangeFail;
        const bool committed = steps[size_t(at - 1)] == kChangeRemoveFolder;
        if (!committed) Press("ok  ");
        const SInt16 result = Change(plan);
        if (committed) {
            // Committed: only the backup stays, and the next open removes it.
            EXPECT_EQ(result, 0);
            EXPECT_EQ(Text(filePREFS.cryptKey), kNewKey);
            ReopenAndCheck(true);
            continue;
        }
        EXPECT_EQ(result, -1);
        ASSERT_FALSE(DialogTexts().empty());
        EXPECT_EQ(DialogTexts().back().substr(0, kFailed.size()), kFailed);
        EXPECT_GT(DialogTexts().back().size(), kFailed.size() + 3) << "the failing file is named";
        EXPECT_EQ(Tree(levelsFILE), before) << "every file as it was, Options.txt too";
        EXPECT_EQ(Text(filePREFS.cryptKey), kLockedKeepPassword);
    }
}

TEST_F(PasswordFaults, AChangeCutShortAnywhereIsRepairedOnTheNextOpen)
{
    Prepare();
    const std::vector<PasswordChangeStep> steps = CleanRun(*this);
    for (int at = 1; at <= int(steps.size()); ++at) {
        SCOPED_TRACE("stopped before operation " + std::to_string(at));
        Prepare();
        Plan plan;
        plan.at = at;
        plan.fault = kChangeStop;
        EXPECT_EQ(Change(plan), -1);
        EXPECT_TRUE(NQP_ResponderRecords().empty()) << "nothing more happens after a crash";
        ReopenAndCheck(true);
    }
}

TEST_F(PasswordFaults, AFailedRollBackLeavesTheBackupForTheNextOpen)
{
    Prepare();
    const std::vector<PasswordChangeStep> steps = CleanRun(*this);
    for (int at = 1; at <= int(steps.size()); ++at) {
        if (steps[size_t(at - 1)] == kChangeRemoveFolder) continue;
        SCOPED_TRACE("operation " + std::to_string(at));
        Prepare();
        Plan plan;
        plan.at = at;
        plan.fault = kChangeFail;
        plan.failRollBack = true;
        Press("ok  ");
        EXPECT_EQ(Change(plan), -1);
        EXPECT_EQ(DialogTexts().back().substr(0, kFailed.size()), kFailed);
        EXPECT_EQ(Text(filePREFS.cryptKey), kLockedKeepPassword) << "no later save uses the new key";
        EXPECT_EQ(OptionsKey(kFile), kLockedKeepPassword);
        EXPECT_TRUE(fs::exists(levelsFILE + "/" + kPasswordChangeFolder));
        ReopenAndCheck(true);
    }
}

TEST_F(PasswordFaults, AChangeAfterAFailedRollBackRepairsFirst)
{
    Prepare();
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
    EXPECT_EQ(DialogTexts(), (std::vector<std::string>{kRepaired}));
    EXPECT_EQ(OptionsKey(kFile), kNewKey);
    for (const auto& [relative, text] : texts)
        EXPECT_EQ(Deciphered(ReadFile(levelsFILE + "/" + relative), kNewKey), text) << relative;
    EXPECT_FALSE(fs::exists(levelsFILE + "/" + kPasswordChangeFolder));
}

} // namespace

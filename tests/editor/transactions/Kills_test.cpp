// Every command that rewrites several files, stopped as a kill stops it at
// every one of its operations and at every one of its saves: the next open leaves the levels
// file as it was before the command or as the command leaves it, never
// between, and says which once.
#include "editor/transactions/TransactionsKit.h"

namespace {
using namespace txntest;

// The entries that differ, for the failure's message.
std::string Differences(const std::map<std::string, std::string>& a,
                        const std::map<std::string, std::string>& b)
{
    std::string out;
    for (const auto& [name, bytes] : a)
        if (!b.count(name) || b.at(name) != bytes) out += " +" + name;
    for (const auto& [name, bytes] : b)
        if (!a.count(name)) out += " -" + name;
    return out;
}

TEST_F(Transactions, ACommandKilledAnywhereLeavesTheFileAsBeforeOrAsAfter)
{
    MakeUsers(6);
    for (const Command& command : MultiFileCommands()) {
        SCOPED_TRACE(command.name);
        Reset();
        const auto before = Files();
        command.prepare();
        command.run();
        EXPECT_EQ(NQP_ResponderPending(), 0) << "every answer was asked for";
        const auto after = Files();
        ASSERT_NE(after, before) << "the command changes the file";
        EXPECT_EQ(after.count(kChangeFolder), 0u);

        int kills = 0;
        for (killkit::KillAt where : {killkit::KillAt::kOperation, killkit::KillAt::kSave}) {
            for (int at = 1;; ++at) {
                SCOPED_TRACE(std::string(where == killkit::KillAt::kSave ? "save " : "operation ") +
                             std::to_string(at));
                Reset();
                command.prepare();
                if (!killkit::StoppedRun(command.run, where, at)) break;
                ++kills;
                const bool left = fs::exists(copy + "/" + kChangeFolder);
                EXPECT_EQ(Reopen(), left ? 1 : 0) << "one alert when a change was left";
                const auto now = Files();
                EXPECT_TRUE(now == before || now == after)
                    << "neither as before nor as after:" << Differences(now, before) << " /"
                    << Differences(now, after);
            }
        }
        EXPECT_GE(kills, 6) << "a kill at each level's save at least";
    }
}

TEST_F(Transactions, TheRepairSaysWhetherItFinishedOrUndidTheCommand)
{
    MakeUsers(3);
    const Command rename = MultiFileCommands()[0];
    // Killed before its commit (the first operation), and after it (the last).
    for (const bool committed : {false, true}) {
        SCOPED_TRACE(committed ? "after its commit" : "before its commit");
        Reset();
        rename.prepare();
        std::vector<TxnStep> steps;
        static std::vector<TxnStep>* seen;
        seen = &steps;
        levelsTransactionHOOK = [](TxnStep step, const std::string&) {
            seen->push_back(step);
            return TxnFault::kGoOn;
        };
        rename.run();
        levelsTransactionHOOK = nullptr;
        ASSERT_FALSE(steps.empty());
        ASSERT_EQ(steps.back(), TxnStep::kCleanUp);
        Reset();
        rename.prepare();
        ASSERT_TRUE(
            killkit::StoppedRun(rename.run, killkit::KillAt::kOperation, committed ? int(steps.size()) : 2));
        std::string alert;
        ASSERT_EQ(Reopen(&alert), 1);
        EXPECT_EQ(alert, committed
                             ? "The file \"Psets Copy\" was repaired: the interrupted command \"Rename Piece "
                               "Set\" was completed."
                             : "The file \"Psets Copy\" was repaired: the interrupted command \"Rename Piece "
                               "Set\" was undone, and its files are as they were before it.");
        EXPECT_EQ(fs::exists(SetFile().substr(0, SetFile().rfind('/')) + "/Moss Set.plist"), committed);
        EXPECT_FALSE(fs::exists(copy + "/" + kChangeFolder));
    }
}

} // namespace

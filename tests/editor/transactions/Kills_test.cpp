// Every command that rewrites several files, killed for real (a child
// process SIGKILLed) at every file operation it makes, its cleanup's
// included, and run on a disk that fills at every write it makes: the levels
// file is then as it was before the command or as the command leaves it,
// never between, every level reads with its sets, and the designer is told
// which.
#include <gtest/gtest-spi.h>

#include "ResponderTestMain.h"
#include "editor/transactions/TransactionsKit.h"

namespace {
using namespace txntest;

constexpr int kLevels = 2;
constexpr const char kUndone[] = "could not finish, so it was undone: no file of \"Psets Copy\" was changed.";
constexpr const char kEnded[] = "the command ended before that write";
constexpr const char kRepairLater[] = "will be repaired when it is next opened.";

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

// Runs `check` in a child process of the test program, as the program's
// next start would run: the failures it met, one a line (its own gtest
// failures are caught there, where the parent would never see them).
std::string InChild(const std::function<void()>& check)
{
    int out[2];
    if (pipe(out) != 0) return "no pipe";
    fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) return "no child";
    if (child == 0) {
        close(out[0]);
        killkit::InChild() = true;
        killkit::DetachFromDisplay();
        ::testing::TestPartResultArray results;
        {
            const ::testing::ScopedFakeTestPartResultReporter reporter(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
            check();
        }
        std::string failures;
        for (int i = 0; i < results.size(); ++i)
            failures += results.GetTestPartResult(i).message() + std::string("\n");
        for (size_t done = 0; done < failures.size();) {
            const ssize_t n = write(out[1], failures.data() + done, failures.size() - done);
            if (n <= 0) break;
            done += size_t(n);
        }
        _exit(0);
    }
    close(out[1]);
    std::string failures;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        failures.append(buffer, size_t(n));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status)) failures += "the check ended before its end\n";
    return failures;
}

class Kills : public Transactions
{
  protected:
    void TearDown() override
    {
        killkit::Watched().clear();
        std::error_code ignored;
        fs::remove_all(linked, ignored);
        Transactions::TearDown();
    }

    // The command prepared on the file as MakeUsers left it, its files
    // before it and after it (run whole in a child), and the files as they
    // are before it kept as links, for Restore.
    void Prepare(const Command& command)
    {
        Reset();
        command.prepare();
        before = Files();
        linked = copy + ".links";
        std::error_code ignored;
        fs::remove_all(linked, ignored);
        fs::create_directories(linked);
        for (const auto& entry : fs::directory_iterator(copy))
            if (entry.path().filename() != kLevelsFileLockName)
                fs::copy(entry.path(), linked / entry.path().filename(),
                         fs::copy_options::recursive | fs::copy_options::create_hard_links);
        killkit::KilledRun(command.run, killkit::KillAt::kOperation, 1 << 30);
        after = Files();
        Restore();
        ASSERT_NE(after, before) << "the command changes the file";
        EXPECT_EQ(after.count(kChangeFolder), 0u);
    }
    // The files as they were before, the very same files: this program,
    // which has the file open, finds nothing changed on disk.
    void Restore()
    {
        for (const auto& entry : fs::directory_iterator(copy))
            if (entry.path().filename() != kLevelsFileLockName) fs::remove_all(entry.path());
        for (const auto& entry : fs::directory_iterator(linked))
            fs::copy(entry.path(), copy / entry.path().filename(),
                     fs::copy_options::recursive | fs::copy_options::create_hard_links);
    }
    // The next start, in a child (this program keeps its memory and its
    // scripted answers for the next run): it opens the file, repairing it
    // with one alert when a command's journal was left, and finds it as
    // before (or, with mayBeAfter, as after), every level whole.
    std::string NextStart(bool mayBeAfter)
    {
        const std::string journal = copy + "/" + kChangeFolder + "/Journal.txt";
        // Killed before its journal's first line, it changed nothing and the open says nothing.
        const bool journaled = fs::exists(journal) && fs::file_size(journal) > 0;
        // The next start is the only editor with the file open: this program
        // lets go of its locks meanwhile (the child shares them, and would
        // find the file open in another editor and ask whether to open it).
        const std::string file = levelsFILE;
        ReleaseLevelsFileLock();
        const std::string failures = InChild([&] {
            EXPECT_EQ(Reopen(), journaled ? 1 : 0) << "one alert when a command was left";
            const auto now = Files();
            if (mayBeAfter)
                EXPECT_TRUE(now == before || now == after)
                    << "neither as before nor as after:" << Differences(now, before) << " /"
                    << Differences(now, after);
            else
                EXPECT_TRUE(now == before) << "not as before:" << Differences(now, before);
            ExpectEveryLevelWhole(kLevels - 1);
        });
        EXPECT_TRUE(TakeLevelsFileLock(file));
        return failures;
    }

    std::map<std::string, std::string> before, after;
    fs::path linked;
};

TEST_F(Kills, ACommandKilledAtAnyFileOperationLeavesTheFileAsBeforeOrAsAfter)
{
    MakeUsers(kLevels);
    for (const Command& command : MultiFileCommands()) {
        SCOPED_TRACE(command.name);
        Prepare(command);
        if (HasFatalFailure()) return;
        int kills = 0;
        for (int at = 1;; ++at) {
            SCOPED_TRACE("file operation " + std::to_string(at));
            killkit::Watched() = copy;
            const bool killed = killkit::KilledRun(command.run, killkit::KillAt::kFileOperation, at);
            killkit::Watched().clear();
            if (!killed) break;
            ++kills;
            EXPECT_EQ(NextStart(true), "");
            Restore();
            if (HasFatalFailure()) return;
        }
        NQP_ResponderClear();
        EXPECT_GE(kills, 5) << "a kill at each of its files and its cleanup at least";
    }
}

TEST_F(Kills, ACommandOnAFullDiskChangesNoFileAndSaysSo)
{
    MakeUsers(kLevels);
    for (const Command& command : MultiFileCommands()) {
        SCOPED_TRACE(command.name);
        Prepare(command);
        if (HasFatalFailure()) return;
        for (int at = 1;; ++at) {
            SCOPED_TRACE("write " + std::to_string(at));
            killkit::Watched() = copy;
            const std::string ran = InChild([&] {
                // The alerts of a failing command are answered as they come.
                NQP_ResponderSetFailureHook(nullptr);
                if (!killkit::FullDiskRun(command.run, at)) {
                    ADD_FAILURE() << kEnded;
                    return;
                }
                // The command's own alert says why; the transaction's, that nothing changed.
                // (A rename that never happened says so itself.)
                if (at > 1)
                    EXPECT_EQ(DialogsSaying(kUndone) + DialogsSaying(kRepairLater) +
                                  DialogsSaying("There was an error renaming the level."),
                              1)
                        << "one alert says that nothing was changed";
                EXPECT_EQ(DialogsSaying("was completed"), 0);
            });
            killkit::Watched().clear();
            if (ran.find(kEnded) != std::string::npos) break;
            EXPECT_EQ(ran, "");
            EXPECT_EQ(NextStart(false), "");
            Restore();
            if (HasFatalFailure()) return;
        }
        NQP_ResponderClear();
    }
}

TEST_F(Kills, TheRepairSaysWhetherItFinishedOrUndidTheCommand)
{
    MakeUsers(kLevels);
    const Command rename = MultiFileCommands()[0];
    // Killed before its commit (the first operation), and after it (the clean up).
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
        const auto cleanUp = std::find(steps.begin(), steps.end(), TxnStep::kCleanUp);
        ASSERT_NE(cleanUp, steps.end());
        Reset();
        rename.prepare();
        ASSERT_TRUE(killkit::KilledRun(rename.run, killkit::KillAt::kOperation,
                                       committed ? int(cleanUp - steps.begin()) + 1 : 2));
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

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

// A child's report to its parent, through a pipe.
void WriteAll(int fd, const char* data, size_t size)
{
    for (size_t done = 0; done < size;) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) break;
        done += size_t(n);
    }
}

// What the child wrote, up to its end; the pipe is closed.
std::string ReadAll(int fd)
{
    std::string bytes;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, size_t(n));
    close(fd);
    return bytes;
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
        killkit::StayOnThisProcessor();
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
        WriteAll(out[1], failures.data(), failures.size());
        _exit(0);
    }
    close(out[1]);
    std::string failures = ReadAll(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status)) failures += "the check ended before its end\n";
    return failures;
}

// The transaction's step each file operation of a whole run of the command
// comes in, from the first (0 before the transaction's first step, else the
// step + 1), counted in a child as KilledRun counts them.
std::vector<int> StepsOfOperations(const std::function<void()>& command)
{
    constexpr int kMany = 1 << 30;
    int out[2];
    if (pipe(out) != 0) return {};
    fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) return {};
    if (child == 0) {
        killkit::StayOnThisProcessor();
        close(out[0]);
        killkit::InChild() = true;
        killkit::DetachFromDisplay();
        killkit::Countdown() = kMany;
        killkit::CountsFileOperations() = true;
        // Each step's number and the file operations made before it.
        static std::vector<int> marks;
        levelsTransactionHOOK = [](TxnStep step, const std::string&) {
            marks.push_back(kMany - killkit::Countdown());
            marks.push_back(int(step) + 1);
            return TxnFault::kGoOn;
        };
        command();
        marks.push_back(kMany - killkit::Countdown());
        const char* data = reinterpret_cast<const char*>(marks.data());
        const size_t size = marks.size() * sizeof(int);
        WriteAll(out[1], data, size);
        _exit(0);
    }
    close(out[1]);
    const std::string bytes = ReadAll(out[0]);
    waitpid(child, nullptr, 0);
    std::vector<int> marks(bytes.size() / sizeof(int));
    std::memcpy(marks.data(), bytes.data(), marks.size() * sizeof(int));
    if (marks.empty()) return {};
    std::vector<int> steps(size_t(marks.back()), 0);
    for (size_t m = 0; m + 1 < marks.size(); m += 2)
        for (size_t op = size_t(marks[m]); op < steps.size(); ++op)
            steps[op] = marks[m + 1];
    return steps;
}

// Whether a kill comes at file operation `at` (from 1) of a command whose
// operations come in `steps`. Every child costs the copy of this program's
// memory, so not every operation of the command's own writing is killed at:
// the first and the last of each run of operations in one step are (where a
// file's journal line, its original kept and its new bytes begin and end),
// and of those between one in kStride, from an offset that differs by
// command, so the commands together kill at every place in a save. Every
// operation of the cleanup (the change folder's rename, each unlink and
// rmdir after it) and of a roll back is killed at.
bool KillsAt(const std::vector<int>& steps, size_t at, size_t offset)
{
    constexpr size_t kStride = 4;
    const size_t i = at - 1;
    if (i >= steps.size()) return true;
    const int step = steps[i];
    if (step == int(TxnStep::kCleanUp) + 1 || step == int(TxnStep::kRemove) + 1 ||
        step == int(TxnStep::kRestore) + 1)
        return true;
    if (i == 0 || steps[i - 1] != step || i + 1 == steps.size() || steps[i + 1] != step) return true;
    return (i + offset) % kStride == 0;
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
    // before it and after it (run whole in a child, its file operations
    // counted), and the files as they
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
        killkit::Watched() = copy;
        steps = StepsOfOperations(command.run);
        killkit::Watched().clear();
        ASSERT_FALSE(steps.empty()) << "the command makes file operations";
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
    std::vector<int> steps; // of the command's file operations (StepsOfOperations)
    fs::path linked;
};

TEST_F(Kills, ACommandKilledAtAnyFileOperationLeavesTheFileAsBeforeOrAsAfter)
{
    MakeUsers(kLevels);
    const std::vector<Command> commands = MultiFileCommands();
    for (size_t offset = 0; offset < commands.size(); ++offset) {
        const Command& command = commands[offset];
        SCOPED_TRACE(command.name);
        Prepare(command);
        if (HasFatalFailure()) return;
        int kills = 0;
        for (int at = 1;; ++at) {
            if (!KillsAt(steps, size_t(at), offset)) continue;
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

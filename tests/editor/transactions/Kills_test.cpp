// Every command that rewrites several files, killed for real (a child
// process SIGKILLed) at every kind of file operation it makes, its cleanup's
// included, and on each side of its commit, and run on a disk that fills at
// every kind of write it makes: the levels file is then as it was before the
// command or as the command leaves it, never between, every level reads with
// its sets, and the designer is told which. The commands run side by side,
// each in a child of its own on its own copy of the levels file.
#include <gtest/gtest-spi.h>
#include <poll.h>

#include <set>

#include "ResponderTestMain.h"
#include "editor/transactions/TransactionsKit.h"

namespace {
using namespace txntest;

constexpr int kLevels = 2;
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
void WriteAll(int fd, const void* data, size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    for (size_t done = 0; done < size;) {
        const ssize_t n = write(fd, bytes + done, size - done);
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

// A child process of the test program and its report's pipe.
struct Child
{
    pid_t pid = -1;
    int out = -1;
};

// Starts `check` in a child process of the test program, as the program's
// next start would run, on the processor `cpu` (-1: the one it starts on).
// Its own gtest failures are caught there, where the parent would never see
// them, and reported through the pipe one a line.
Child StartChild(const std::function<void()>& check, int cpu = -1)
{
    int out[2];
    if (pipe(out) != 0) return {};
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        close(out[0]);
        close(out[1]);
        return {};
    }
    if (pid == 0) {
        killkit::StayOnThisProcessor(cpu);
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
    return {pid, out[0]};
}

// The failures a child met, `reported` through its pipe, once it ended; a
// child that ended any other way than at its own end (a crash, a
// sanitizer's report) failed.
std::string Ended(pid_t pid, std::string reported)
{
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        reported += "the check ended before its end: " + killkit::ChildEnd(status) + "\n";
    return reported;
}

// Runs `work(i)` for each i below `count` in child processes, as many at
// once as this program has processors, each on a processor of its own: the
// failures of each, in the order of i.
std::vector<std::string> InParallelChildren(size_t count, const std::function<void(size_t)>& work)
{
    std::vector<int> cpus;
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &allowed)) cpus.push_back(cpu);
    if (cpus.empty()) cpus.push_back(-1);
    struct Slot
    {
        size_t work;
        Child child;
        std::string reported;
    };
    std::vector<Slot> places(cpus.size(), Slot{count, {}, {}});
    std::vector<std::string> failures(count);
    size_t next = 0, ended = 0;
    while (ended < count) {
        for (size_t c = 0; c < places.size() && next < count; ++c)
            if (places[c].work == count) {
                const size_t i = next++;
                places[c] = Slot{i, StartChild([&work, i] { work(i); }, cpus[c]), {}};
                if (places[c].child.pid < 0) {
                    failures[i] = "no child\n";
                    places[c].work = count;
                    ++ended;
                }
            }
        std::vector<pollfd> fds;
        for (const Slot& slot : places)
            if (slot.work != count) fds.push_back({slot.child.out, POLLIN, 0});
        if (fds.empty()) continue;
        if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) break;
        for (Slot& slot : places) {
            if (slot.work == count) continue;
            const auto fd =
                std::find_if(fds.begin(), fds.end(), [&](const pollfd& p) { return p.fd == slot.child.out; });
            if (fd == fds.end() || fd->revents == 0) continue;
            char buffer[4096];
            const ssize_t n = read(slot.child.out, buffer, sizeof buffer);
            if (n > 0) {
                slot.reported.append(buffer, size_t(n));
                continue;
            }
            close(slot.child.out);
            failures[slot.work] = Ended(slot.child.pid, slot.reported);
            slot.work = count;
            ++ended;
        }
    }
    return failures;
}

// A file operation of a command's whole run: the transaction's step it comes
// in (0 before the transaction's first step, else the step + 1) and its kind.
struct Operation
{
    int step;
    killkit::FileOp kind;
};

// The file operations of a whole run of the command, and the writes that
// take room on the disk, counted in a child as KilledRun and FullDiskRun
// count them.
struct Operations
{
    std::vector<Operation> all, writes;
};

Operations OperationsOf(const std::function<void()>& command)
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
        static std::vector<killkit::FileOp> operations, writes;
        killkit::OperationsSeen() = &operations;
        killkit::WritesSeen() = &writes;
        // Each step's number and the operations and writes made before it.
        static std::vector<int> marks;
        levelsTransactionHOOK = [](TxnStep step, const std::string&) {
            marks.insert(marks.end(), {int(operations.size()), int(writes.size()), int(step) + 1});
            return TxnFault::kGoOn;
        };
        killkit::FullDiskRun(command, kMany);
        const int sizes[] = {int(marks.size()), int(operations.size()), int(writes.size())};
        WriteAll(out[1], sizes, sizeof sizes);
        WriteAll(out[1], marks.data(), marks.size() * sizeof(int));
        WriteAll(out[1], operations.data(), operations.size());
        WriteAll(out[1], writes.data(), writes.size());
        _exit(0);
    }
    close(out[1]);
    const std::string bytes = ReadAll(out[0]);
    const std::string failed = Ended(child, "");
    EXPECT_EQ(failed, "") << "the command's whole run";
    int sizes[3] = {};
    if (!failed.empty() || bytes.size() < sizeof sizes) return {};
    std::memcpy(sizes, bytes.data(), sizeof sizes);
    if (bytes.size() != sizeof sizes + size_t(sizes[0]) * sizeof(int) + size_t(sizes[1]) + size_t(sizes[2]))
        return {};
    std::vector<int> marks(static_cast<size_t>(sizes[0]));
    std::memcpy(marks.data(), bytes.data() + sizeof sizes, marks.size() * sizeof(int));
    const char* kinds = bytes.data() + sizeof sizes + marks.size() * sizeof(int);
    Operations ops;
    for (int i = 0; i < sizes[1]; ++i)
        ops.all.push_back({0, killkit::FileOp(kinds[i])});
    for (int i = 0; i < sizes[2]; ++i)
        ops.writes.push_back({0, killkit::FileOp(kinds[sizes[1] + i])});
    for (size_t m = 0; m + 2 < marks.size(); m += 3) {
        for (size_t op = size_t(marks[m]); op < ops.all.size(); ++op)
            ops.all[op].step = marks[m + 2];
        for (size_t w = size_t(marks[m + 1]); w < ops.writes.size(); ++w)
            ops.writes[w].step = marks[m + 2];
    }
    return ops;
}

// The operations (from 1) a command is killed at, of those it makes. Every
// child costs the copy of this program's memory: a short command is killed
// at each of its operations; a longer one at the first of each kind of
// operation in each step of its transaction (a file's journal line, its
// original kept, its new bytes, its rename; the commit line; the cleanup's
// rename, unlinks and removal of its folder; a roll back's restores), on
// each side of the commit line, at its last operation and at a spread
// between. The random kills (txnfuzz) reach the rest.
std::vector<int> KillPoints(const std::vector<Operation>& ops)
{
    constexpr size_t kShort = 8, kSpread = 2;
    std::set<size_t> at;
    if (ops.size() <= kShort) {
        for (size_t i = 0; i < ops.size(); ++i)
            at.insert(i);
    } else {
        std::set<std::pair<int, killkit::FileOp>> kinds;
        for (size_t i = 0; i < ops.size(); ++i)
            if (kinds.insert({ops[i].step, ops[i].kind}).second) at.insert(i);
        const int commit = int(TxnStep::kCommit) + 1;
        for (size_t i = 1; i < ops.size(); ++i)
            if ((ops[i].step == commit) != (ops[i - 1].step == commit)) at.insert({i - 1, i});
        for (size_t k = 0; k <= kSpread; ++k)
            at.insert(k * (ops.size() - 1) / kSpread);
    }
    std::vector<int> points;
    for (size_t i : at)
        points.push_back(int(i) + 1);
    return points;
}

// Whether the kills at `points` reach both sides of the commit line: a kill
// before it (the command undone) and one after it (the command finished).
bool KillsOnBothSidesOfTheCommit(const std::vector<Operation>& ops, const std::vector<int>& points)
{
    const int commit = int(TxnStep::kCommit) + 1;
    bool before = false, after = false;
    for (int at : points) {
        const int step = ops[size_t(at - 1)].step;
        before = before || step == commit;
        after = after || step > commit;
    }
    return before && after;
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

    // Runs `check(command, i)` for every command that rewrites several files
    // in parallel children, each on its own copy of the levels file made from
    // the one MakeUsers left (this program lets go of its lock meanwhile):
    // the failures of each.
    void ForEveryCommand(const std::function<void(const Command&, size_t)>& check)
    {
        const std::vector<Command> commands = MultiFileCommands();
        const std::string file = levelsFILE;
        ReleaseLevelsFileLock();
        const std::vector<std::string> failures = InParallelChildren(commands.size(), [&](size_t i) {
            stem = "Psets Copy " + std::to_string(i + 1);
            copy = levelsFOLD + "/" + stem + ".tnhlevels";
            check(commands[i], i);
            NQP_ResponderClear();
            CloseWhatAStopLeft();
            std::error_code ignored;
            fs::remove_all(copy, ignored);
            fs::remove_all(linked, ignored);
        });
        EXPECT_TRUE(TakeLevelsFileLock(file));
        for (size_t i = 0; i < commands.size(); ++i)
            EXPECT_EQ(failures[i], "") << commands[i].name;
    }

    // The command prepared on the file as MakeUsers left it, its files
    // before it and after it (run whole in a child, its file operations
    // counted).
    void Prepare(const Command& command)
    {
        Ready(command);
        if (HasFatalFailure()) return;
        before = Files();
        killkit::Watched() = copy;
        ops = OperationsOf(command.run);
        killkit::Watched().clear();
        ASSERT_FALSE(ops.all.empty()) << "the command makes file operations";
        after = Files();
        Restore();
        ASSERT_NE(after, before) << "the command changes the file";
        EXPECT_EQ(after.count(kChangeFolder), 0u);
    }
    // The command prepared again after a run and the next start it was
    // checked by: the files as before it.
    void ReadyAgain(const Command& command)
    {
        Ready(command);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(Files() == before) << "prepared again differently:" << Differences(Files(), before);
    }
    // The file as MakeUsers left it, opened, the command prepared, and the
    // files kept as links, for Restore.
    void Ready(const Command& command)
    {
        Reset();
        command.prepare();
        linked = copy + ".links";
        std::error_code ignored;
        fs::remove_all(linked, ignored);
        fs::create_directories(linked);
        for (const auto& entry : fs::directory_iterator(copy))
            if (entry.path().filename() != kLevelsFileLockName)
                fs::copy(entry.path(), linked / entry.path().filename(),
                         fs::copy_options::recursive | fs::copy_options::create_hard_links);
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
    // The next start, run in the command's own child once its kill or its
    // full disk is over: it opens the file, repairing it with one alert when
    // a command's journal was left, and finds it as before (or, with
    // mayBeAfter, as after), every level whole.
    void ExpectOpenedAsBefore(bool mayBeAfter)
    {
        const std::string journal = copy + "/" + kChangeFolder + "/Journal.txt";
        // Killed before its journal's first line, it changed nothing and the open says nothing.
        const bool journaled = fs::exists(journal) && fs::file_size(journal) > 0;
        EXPECT_EQ(Reopen(), journaled ? 1 : 0) << "one alert when a command was left";
        const auto now = Files();
        if (mayBeAfter)
            EXPECT_TRUE(now == before || now == after)
                << "neither as before nor as after:" << Differences(now, before) << " /"
                << Differences(now, after);
        else
            EXPECT_TRUE(now == before) << "not as before:" << Differences(now, before);
        ExpectEveryLevelWhole(kLevels - 1);
    }

    std::map<std::string, std::string> before, after;
    Operations ops; // of the command's whole run (OperationsOf)
    fs::path linked;
};

TEST_F(Kills, ACommandKilledAtAnyFileOperationLeavesTheFileAsBeforeOrAsAfter)
{
    MakeUsers(kLevels);
    ForEveryCommand([this](const Command& command, size_t) {
        Prepare(command);
        if (HasFatalFailure()) return;
        const std::vector<int> points = KillPoints(ops.all);
        EXPECT_TRUE(KillsOnBothSidesOfTheCommit(ops.all, points));
        for (const int at : points) {
            SCOPED_TRACE("file operation " + std::to_string(at) + " of " + std::to_string(ops.all.size()));
            killkit::Watched() = copy;
            const bool killed = killkit::KilledRun(command.run, killkit::KillAt::kFileOperation, at);
            killkit::Watched().clear();
            ASSERT_TRUE(killed) << "the command ended before it";
            ExpectOpenedAsBefore(true);
            ReadyAgain(command);
            if (HasFatalFailure()) return;
        }
    });
}

TEST_F(Kills, ACommandOnAFullDiskChangesNoFileAndSaysSo)
{
    MakeUsers(kLevels);
    ForEveryCommand([this](const Command& command, size_t) {
        Prepare(command);
        if (HasFatalFailure()) return;
        ASSERT_FALSE(ops.writes.empty());
        const std::string undone =
            "could not finish, so it was undone: no file of \"" + stem + "\" was changed.";
        // The alerts of a failing command are answered as they come.
        NQP_ResponderSetFailureHook(nullptr);
        for (const int at : KillPoints(ops.writes)) {
            SCOPED_TRACE("write " + std::to_string(at) + " of " + std::to_string(ops.writes.size()));
            killkit::Watched() = copy;
            ASSERT_TRUE(killkit::FullDiskRun(command.run, at)) << "the command ended before that write";
            // The command's own alert says why; the transaction's, that nothing changed.
            // (A rename that never happened says so itself.)
            if (at > 1) {
                EXPECT_EQ(DialogsSaying(undone) + DialogsSaying(kRepairLater) +
                              DialogsSaying("There was an error renaming the level."),
                          1)
                    << "one alert says that nothing was changed";
            }
            EXPECT_EQ(DialogsSaying("was completed"), 0);
            // Opened again, by this editor or the next start.
            killkit::Watched().clear();
            ExpectOpenedAsBefore(false);
            ReadyAgain(command);
            if (HasFatalFailure()) return;
        }
    });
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

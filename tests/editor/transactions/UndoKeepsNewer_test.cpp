// A command undone after another program wrote or removed one of the files it
// had changed: the undo keeps what that program left, puts the command's
// original beside it under a visible name, and says so; the rest is undone.
// The same when the command was killed and the next open undoes it.
#include <sys/wait.h>
#include <unistd.h>

#include "editor/transactions/TransactionsKit.h"

namespace {
using namespace txntest;

constexpr const char kUndoneExcept[] =
    "could not finish, so it was undone, except for files of \"Psets Copy\" that another program changed "
    "meanwhile: those were kept as it left them.";
constexpr const char kRepairedExcept[] =
    "was repaired: the interrupted command \"Rename Piece Set\" was undone, except for files that another "
    "program changed meanwhile: those were kept as it left them.";

// Another program at work in the levels file: a shell running `script` with
// the file's path as $1, to its end.
void AnotherProgram(const std::string& script, const std::string& path)
{
    fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        execl("/bin/sh", "sh", "-c", script.c_str(), "sh", path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << script;
}

// What the other program does, and to which file of the levels file.
struct Change
{
    const char* what;
    const char* place;  // in the levels file
    const char* script; // $1 the file's path
    const char* beside; // where the command's original goes; empty where it had none
    const char* said;   // the alert's line for the file
};
const Change kChanges[] = {
    {"rewrites a level in place, as many programs save", "Txn Aa.plist", "printf 'newer work' > \"$1\"",
     "Txn Aa (before Rename Piece Set).plist",
     "\"Txn Aa.plist\" was kept as another program left it; as it was before the command, it is \"Txn Aa "
     "(before Rename Piece Set).plist\"."},
    {"changes one byte of a level, its length and identity the same", "Txn Ab.plist",
     "printf X | dd of=\"$1\" bs=1 seek=60 conv=notrunc status=none",
     "Txn Ab (before Rename Piece Set).plist", "\"Txn Ab.plist\" was kept as another program left it"},
    {"saves a level anew and renames it over", "Txn Aa.plist",
     "printf 'newer work' > \"$1.new\" && mv \"$1.new\" \"$1\"", "Txn Aa (before Rename Piece Set).plist",
     "\"Txn Aa.plist\" was kept as another program left it"},
    {"deletes a level", "Txn Ab.plist", "rm \"$1\"", "Txn Ab (before Rename Piece Set).plist",
     "\"Txn Ab.plist\" was removed by another program and stays removed; as it was before the command, it is "
     "\"Txn Ab (before Rename Piece Set).plist\"."},
    {"rewrites the set the command renamed", "Piece Sets/Moss Set.plist", "printf 'newer set' > \"$1\"", "",
     "\"Piece Sets/Moss Set.plist\" was kept as another program left it."},
};

class UndoKeepsNewer : public Transactions
{
  protected:
    // The steps of a whole run of Rename Piece Set, and its commit's number (from 1).
    int CommitStep(const Command& rename)
    {
        Reset();
        rename.prepare();
        static std::vector<TxnStep> steps;
        steps.clear();
        levelsTransactionHOOK = [](TxnStep step, const std::string&) {
            steps.push_back(step);
            return TxnFault::kGoOn;
        };
        rename.run();
        levelsTransactionHOOK = nullptr;
        const auto commit = std::find(steps.begin(), steps.end(), TxnStep::kCommit);
        EXPECT_NE(commit, steps.end());
        return int(commit - steps.begin()) + 1;
    }

    // The levels file as the change and the undo leave it: the other
    // program's file (`newer`, or nothing) in its place, the original beside
    // it, every other file as before, and nothing hidden left.
    void ExpectKept(const Change& c, const std::map<std::string, std::string>& before,
                    const std::string& newer)
    {
        auto expected = before;
        if (c.beside[0]) expected[c.beside] = before.at(c.place);
        if (newer.empty())
            expected.erase(c.place);
        else
            expected[c.place] = newer;
        const auto now = Files();
        for (const auto& [name, bytes] : expected) {
            SCOPED_TRACE(name);
            ASSERT_EQ(now.count(name), 1u) << "is there";
            EXPECT_EQ(now.at(name), bytes);
        }
        for (const auto& [name, bytes] : now)
            EXPECT_EQ(expected.count(name), 1u) << name << " is left";
    }
};

TEST_F(UndoKeepsNewer, AnUndoKeepsWhatAnotherProgramWroteAfterTheCommand)
{
    MakeUsers(2);
    const Command rename = MultiFileCommands()[0];
    const int commit = CommitStep(rename);
    for (const Change& c : kChanges) {
        SCOPED_TRACE(c.what);
        Reset();
        rename.prepare();
        const auto before = Files();
        // The other program works once the command has written every file;
        // then the commit fails, as a disk that cannot be written fails it.
        static const Change* change;
        static std::string path, newer;
        change = &c;
        path = copy + "/" + c.place;
        newer.clear();
        levelsTransactionHOOK = [](TxnStep step, const std::string&) {
            if (step != TxnStep::kCommit) return TxnFault::kGoOn;
            AnotherProgram(change->script, path);
            newer = hostile::Snapshot(
                path.substr(0, path.size() - std::strlen(change->place) - 1))[change->place];
            errno = EIO;
            return TxnFault::kFail;
        };
        NQP_ResponderQueue(Ok()); // the one alert, shown whole
        rename.run();
        levelsTransactionHOOK = nullptr;
        ExpectKept(c, before, newer);
        EXPECT_EQ(DialogsSaying(kUndoneExcept), 1);
        EXPECT_EQ(DialogsSaying(c.said), 1) << "the alert names the file and its original";
        EXPECT_EQ(DialogsSaying("was changed"), 0) << "no alert says no file was changed";
    }

    // Killed at its commit, the command is undone by the next open, which
    // keeps the other program's file the same way.
    for (const Change& c : kChanges) {
        SCOPED_TRACE(std::string("killed: ") + c.what);
        Reset();
        rename.prepare();
        const auto before = Files();
        ASSERT_TRUE(killkit::KilledRun(rename.run, killkit::KillAt::kOperation, commit));
        AnotherProgram(c.script, copy + "/" + c.place);
        const std::string newer = hostile::Snapshot(copy)[c.place];
        std::string said;
        EXPECT_EQ(Reopen(&said), 1);
        EXPECT_NE(said.find(kRepairedExcept), std::string::npos) << said;
        ExpectKept(c, before, newer);
    }
}

} // namespace

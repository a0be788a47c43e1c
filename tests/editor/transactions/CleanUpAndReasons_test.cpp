// The end of a command on a file system that refuses some of its calls: a
// finished command's folder that could not be removed is removed later and
// never stops the next command nor is taken for an interrupted one; a command
// refused before it began says so, and every alert gives the system's reason.
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "editor/transactions/TransactionsKit.h"

namespace {
using namespace txntest;

// A step of the cleanup that fails `times` times running, with `error`.
struct Fault
{
    TxnStep step;
    int error;
    int times;
};
Fault& CurrentFault()
{
    static Fault fault{};
    return fault;
}
TxnFault FailCleanUp(TxnStep step, const std::string&)
{
    Fault& fault = CurrentFault();
    if (step != fault.step || fault.times <= 0) return TxnFault::kGoOn;
    --fault.times;
    errno = fault.error;
    return TxnFault::kFail;
}

class CleanUpAndReasons : public Transactions
{
  protected:
    void TearDown() override
    {
        killkit::Watched().clear();
        killkit::FullError() = ENOSPC;
        Transactions::TearDown();
    }
    bool Left(const char* folder) const { return fs::exists(copy + "/" + folder); }
    bool Renamed() const { return fs::exists(copy + "/Piece Sets/Moss Set.plist"); }
};

TEST_F(CleanUpAndReasons, AFinishedCommandsFolderTheDiskRefusedGoesLaterAndStopsNothing)
{
    MakeUsers(2);
    const std::vector<Command> commands = MultiFileCommands();
    const Command& rename = commands[0];
    const Command& renameSky = commands[6];
    ASSERT_STREQ(renameSky.name, "Rename Sky Map");
    // What comes after the command: the next command, the file's close (as
    // at the quit), or the next open.
    enum Then { kNextCommand, kClose, kReopen };
    struct Case
    {
        const char* what;
        Fault fault;
        Then then;
        bool leftAfterCommand; // the folder is still there once the command ended
    } cases[] = {
        {"its rename for removal fails once (EIO)", {TxnStep::kCleanUp, EIO, 1}, kNextCommand, false},
        {"its rename fails twice (EIO), then the next command",
         {TxnStep::kCleanUp, EIO, 2},
         kNextCommand,
         true},
        {"its rename fails twice (EIO), then the close", {TxnStep::kCleanUp, EIO, 2}, kClose, true},
        {"its rename fails until the next open (EIO)", {TxnStep::kCleanUp, EIO, 1000}, kReopen, true},
        {"a kept original's removal fails once (EROFS)", {TxnStep::kRemove, EROFS, 1}, kNextCommand, false},
        {"a kept original's removal fails three times (EROFS)",
         {TxnStep::kRemove, EROFS, 3},
         kNextCommand,
         true},
        {"a kept original's removal fails twice (EROFS), then the close",
         {TxnStep::kRemove, EROFS, 2},
         kClose,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        rename.prepare();
        CurrentFault() = c.fault;
        levelsTransactionHOOK = FailCleanUp;
        rename.run();
        EXPECT_TRUE(Renamed()) << "the command stands";
        EXPECT_EQ(NQP_ResponderPending(), 0);
        EXPECT_EQ(Left(kChangeFolder) || Left(kFinishedFolder), c.leftAfterCommand)
            << "tried again at once: only what the disk still refuses is left";
        switch (c.then) {
        case kNextCommand:
            renameSky.prepare();
            renameSky.run();
            EXPECT_TRUE(fs::exists(copy + "/Sky Maps/Meadow Sky.plist")) << "the next command runs";
            break;
        case kClose:
            levelsTransactionHOOK = nullptr;
            CloseAllLevelWindows();
            EXPECT_TRUE(CloseLevelsFile());
            break;
        case kReopen:
            break;
        }
        levelsTransactionHOOK = nullptr;
        if (c.then != kReopen) {
            EXPECT_FALSE(Left(kChangeFolder));
            EXPECT_FALSE(Left(kFinishedFolder)) << "no hidden copy of an original is left";
        }
        EXPECT_EQ(Reopen(), 0) << "no finished command is called interrupted";
        EXPECT_FALSE(Left(kChangeFolder));
        EXPECT_FALSE(Left(kFinishedFolder));
        EXPECT_TRUE(Renamed());
        ExpectEveryLevelWhole(2);
    }
}

// A real second process that holds the journal's lock of a change folder, as
// an editor running a command does, until Release.
struct AnotherEditorsCommand
{
    pid_t child = -1;
    int go[2] = {-1, -1};
    explicit AnotherEditorsCommand(const std::string& folder)
    {
        fs::create_directories(folder + "/old/Piece Sets");
        fs::create_directories(folder + "/old/Sky Maps");
        WriteFile(folder + "/Journal.txt", "command Rename Sky Map\n");
        int ready[2];
        if (pipe(ready) != 0 || pipe(go) != 0) return;
        fflush(nullptr);
        child = fork();
        if (child == 0) {
            close(ready[0]);
            close(go[1]);
            const int fd = open((folder + "/Journal.txt").c_str(), O_RDONLY | O_CLOEXEC);
            const char held = fd >= 0 && flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
            (void)!write(ready[1], &held, 1);
            char end;
            (void)!read(go[0], &end, 1);
            _exit(0);
        }
        close(ready[1]);
        close(go[0]);
        char held = 'n';
        (void)!read(ready[0], &held, 1);
        close(ready[0]);
        if (held != 'y') Release();
    }
    bool Holds() const { return child > 0; }
    void Release()
    {
        if (go[1] >= 0) close(go[1]);
        go[1] = -1;
        if (child > 0) waitpid(child, nullptr, 0);
        child = -1;
    }
    ~AnotherEditorsCommand() { Release(); }
};

TEST_F(CleanUpAndReasons, ACommandRefusedBeforeItBeganSaysWhyAndThatNothingChanged)
{
    MakeUsers(2);
    const Command rename = MultiFileCommands()[0];
    constexpr const char kNotBegun[] =
        "The command \"Rename Piece Set\" could not begin: no file of \"Psets Copy\" was changed.";
    struct Case
    {
        const char* what;
        int error; // of the change folder's making; 0: another editor's command holds its folder
        const char* reason;
    } cases[] = {
        {"the disk is full", ENOSPC, "the disk is full"},
        {"the quota is used up", EDQUOT, "the disk space allowed to you is used up"},
        {"the levels folder may not be written", EACCES, "you do not have permission to change it"},
        {"the disk is read-only", EROFS, "the disk is read-only"},
        {"another editor runs a command", 0, "another editor is changing its levels file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        rename.prepare();
        const auto before = Files();
        // The save's alert and the command's, each shown whole.
        NQP_ResponderQueue(Ok());
        NQP_ResponderQueue(Ok());
        if (c.error) {
            // The change folder is the command's first write.
            killkit::Watched() = copy;
            killkit::FullError() = c.error;
            EXPECT_TRUE(killkit::FullDiskRun(rename.run, 1));
            killkit::Watched().clear();
            killkit::FullError() = ENOSPC;
            EXPECT_EQ(Files(), before) << "no file changed";
        } else {
            AnotherEditorsCommand other(copy + "/" + kChangeFolder);
            ASSERT_TRUE(other.Holds());
            const auto held = Files();
            rename.run();
            EXPECT_EQ(Files(), held) << "no file changed, the other editor's change left to it";
            other.Release();
            fs::remove_all(copy + "/" + kChangeFolder);
        }
        EXPECT_EQ(NQP_ResponderPending(), 0);
        std::string reason = c.reason;
        EXPECT_EQ(DialogsSaying("could not be saved: " + reason + "."), 1) << "the save says why";
        reason[0] = char(std::toupper(static_cast<unsigned char>(reason[0])));
        EXPECT_EQ(DialogsSaying(kNotBegun), 1) << "the command says that nothing changed";
        EXPECT_EQ(DialogsSaying(reason + "."), 1) << "and why";
        EXPECT_EQ(DialogsSaying("could not be read or written"), 0) << "no reason but the true one";
        EXPECT_FALSE(Renamed());
    }
}

} // namespace

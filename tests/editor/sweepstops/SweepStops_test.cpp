// Every command that walks the levels stops, undone, at a level it cannot
// read (no permission, a disk error, a damaged file) and at a level another
// program adds, removes or rewrites while it runs: afterwards the levels file
// is as it was, but for the other program's own change, and every level
// reads, names only sets and sky maps that are there and places only pieces
// its sets hold; the designer is told which level and why.
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "FaultSeams.h"
#include "editor/transactions/TransactionsKit.h"

extern char** environ;

namespace {
using namespace txntest;

constexpr int kLevels = 3;

std::string Stopped(const std::string& level)
{
    return "The level \"" + level + "\" could not be read, so the command was stopped.";
}
// The entries that differ, for a failure's message.
std::string Differences(const std::map<std::string, std::string>& a,
                        const std::map<std::string, std::string>& b)
{
    std::string out;
    for (const auto& [name, bytes] : a)
        if (!b.count(name) || b.at(name) != bytes) out += " " + name;
    for (const auto& [name, bytes] : b)
        if (!a.count(name)) out += " +" + name;
    return out;
}

// A file's entry in a snapshot of the levels file's files.
std::string Entry(const std::string& bytes)
{
    return std::to_string(bytes.size()) + " bytes, hash " + std::to_string(std::hash<std::string>{}(bytes));
}

// Another program, run as its own process: `script` given to the shell with
// the arguments; its standard input a pipe the test writes to.
struct OtherProgram
{
    pid_t pid = -1;
    int input = -1;

    void Start(const std::string& script, const std::vector<std::string>& args)
    {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        std::vector<std::string> words = {"sh", "-c", script, "sh"};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        ASSERT_EQ(posix_spawn(&pid, "/bin/sh", &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[0]);
        input = fds[1];
    }
    // Lets it go on past its `read`, and waits for its end.
    void Finish()
    {
        if (pid < 0) return;
        if (input >= 0) {
            // A program that reads nothing may have ended already: its pipe's
            // broken end is no fault of the test's.
            struct sigaction ignore = {}, old = {};
            ignore.sa_handler = SIG_IGN;
            sigaction(SIGPIPE, &ignore, &old);
            [[maybe_unused]] const ssize_t n = write(input, "go\n", 3);
            sigaction(SIGPIPE, &old, nullptr);
            close(input);
            input = -1;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other program ran to its end";
    }
};

// What the other program does while the command is held after its first
// level read, and what it leaves.
struct Meddling
{
    const char* what;
    // Started at the hold: the other program on `level` (its path), with
    // `newer` the path of a level file outside the levels file.
    void (*start)(OtherProgram& other, const std::string& level, const std::string& newer);
    // The files as the other program leaves them, from those before.
    void (*expect)(std::map<std::string, std::string>& files, const std::string& level,
                   const std::string& newer);
};

class SweepStops : public Transactions
{
  protected:
    void SetUp() override
    {
        Transactions::SetUp();
        MakeUsers(kLevels);
        // Another program's version of the last level: it names the test set
        // and places other pieces.
        MakeLevel("Txn Newer", {"Basic Stamps", kTestSet}, {{8, 0, kHeroStart}, {7, 30, Global(3, 2)}});
        newer = copy + ".newer.plist";
        fs::rename(copy + "/Txn Newer.plist", newer);
    }
    void TearDown() override
    {
        faultSEAMS = FaultSeams{};
        other.Finish();
        std::error_code ignored;
        fs::remove(newer, ignored);
        Transactions::TearDown();
    }

    // The commands that walk the levels.
    std::vector<Command> SweepCommands()
    {
        std::vector<Command> sweeps;
        for (Command& c : MultiFileCommands())
            for (const char* name : {"Rename Piece Set", "Delete Piece Set", "\"X\" Pieces",
                                     "Resize Piece Set", "Paste Pieces", "Set Layer", "Rename Sky Map"})
                if (std::string(c.name) == name) sweeps.push_back(c);
        EXPECT_EQ(sweeps.size(), 7u);
        return sweeps;
    }

    // The command prepared on a fresh copy, answers queued for its alerts.
    void Prepare(const Command& c)
    {
        Reset();
        c.prepare();
        for (int i = 0; i < 4; ++i)
            NQP_ResponderQueue(Ok());
        before = Files();
    }

    // What every run must leave: the files as `expected`, each level whole
    // (the sky maps it names there too), the levels checker content.
    void ExpectWhole(const std::map<std::string, std::string>& expected)
    {
        NQP_ResponderClear();
        const auto now = Files();
        EXPECT_EQ(now, expected) << "changed:" << Differences(now, expected);
        ExpectEveryLevelWhole(kLevels);
        Array<std::string> files;
        CountFilesInDirectory(levelsFILE, "plist", &files, 1);
        for (UInt32 i = 0; i < files.Size(); ++i) {
            Level level;
            level.loadSkyMap = 0;
            level.loadGraphics = 0;
            level.SetCryptKey(filePREFS.cryptKey);
            level.SetupFolders(mainLevelsFILE, levelsFILE);
            level.SetFileName(files[i].c_str());
            FILE* file = OpenFileInDirectory(files[i].c_str(), levelsFILE, "rb");
            if (!file || level.Load(file, false, true) != 0) continue; // ExpectEveryLevelWhole says so
            CloseFile(&file);
            const std::string sky(Str(level.skyMap.name));
            EXPECT_TRUE(sky.empty() || fs::exists(levelsFILE + "/Sky Maps/" + sky + ".plist") ||
                        fs::exists(mainLevelsFILE + "/Sky Maps/" + sky + ".plist"))
                << files[i] << " names the sky map " << sky;
            level.Dispose();
        }
        ExpectLevelsCheckPasses(levelsFILE);
    }

    std::map<std::string, std::string> before;
    std::string newer;
    OtherProgram other;
};

struct ReadFault
{
    const char* what;
    int error;
    bool atOpen;
    bool everyRead; // at every read of the command in turn; else at its first only
    const char* reason;
};

TEST_F(SweepStops, ALevelThatCannotBeReadAnywhereStopsTheCommandWhichChangesNothing)
{
    const ReadFault faults[] = {
        {"no permission at the open", EACCES, true, true, "You do not have permission to read it."},
        {"a disk error as its bytes are read", EIO, false, false, "The disk could not be read."},
    };
    for (const Command& c : SweepCommands())
        for (const ReadFault& f : faults) {
            int hits = 0;
            for (int k = 1;; ++k) {
                SCOPED_TRACE(std::string(c.name) + ", " + f.what + ", read " + std::to_string(k));
                Prepare(c);
                faultSEAMS.readErrno = f.error;
                faultSEAMS.failReadAt = k;
                faultSEAMS.failReadOpen = f.atOpen;
                c.run();
                const bool hit = faultSEAMS.readsSoFar >= k;
                faultSEAMS = FaultSeams{};
                if (!hit) break;
                ++hits;
                int told = 0;
                for (const NQPDialogRecord& r : NQP_ResponderRecords())
                    if (r.texts.size() == 2 &&
                        r.texts[0].find("could not be read, so the command was stopped") !=
                            std::string::npos) {
                        ++told;
                        EXPECT_EQ(r.texts[1], f.reason);
                    }
                EXPECT_EQ(told, 1) << "the designer is told which level, and why";
                ExpectWhole(before);
                if (!f.everyRead) break;
            }
            EXPECT_GT(hits, 0) << c.name << " reads the levels";
        }
}

TEST_F(SweepStops, ADamagedLevelStopsEveryCommandAndIsLeftAsItIs)
{
    for (const Command& c : SweepCommands()) {
        SCOPED_TRACE(c.name);
        Prepare(c);
        // The last level cut short, as a copy that stopped half-way leaves it.
        const std::string last = copy + "/" + LevelName(kLevels - 1) + ".plist";
        const std::string bytes = ReadFile(last);
        WriteFile(last, bytes.substr(0, bytes.size() / 2));
        const auto damaged = Files();
        c.run();
        EXPECT_EQ(DialogsSaying(Stopped(LevelName(kLevels - 1))), 1);
        NQP_ResponderClear();
        EXPECT_EQ(Files(), damaged);
        // Put back, the file is whole.
        WriteFile(last, bytes);
        ExpectWhole(before);
    }
}

TEST_F(SweepStops, AnotherProgramsChangeWhileTheCommandRunsStopsItAndStays)
{
    const Meddling meddlings[] = {
        {"the last level rewritten in place, cut to nothing first",
         [](OtherProgram& other, const std::string& level, const std::string& newer) {
             // The shell's ">" truncates at the open; the bytes follow once
             // the command has been let go on.
             other.Start("exec 3>\"$1\"; read go; cat \"$2\" >&3", {level, newer});
             for (int i = 0; i < 2000 && fs::file_size(level) != 0; ++i)
                 std::this_thread::sleep_for(std::chrono::milliseconds(1));
             ASSERT_EQ(fs::file_size(level), 0u) << "the other program began its rewrite";
         },
         [](std::map<std::string, std::string>& files, const std::string& level, const std::string& newer) {
             files[fs::path(level).filename().string()] = Entry(ReadFile(newer));
         }},
        {"the last level removed",
         [](OtherProgram& other, const std::string& level, const std::string&) {
             other.Start("rm \"$1\"", {level});
             other.Finish();
         },
         [](std::map<std::string, std::string>& files, const std::string& level, const std::string&) {
             files.erase(fs::path(level).filename().string());
         }},
        {"a level moved in",
         [](OtherProgram& other, const std::string& level, const std::string& newer) {
             other.Start(
                 "cp \"$2\" \"$2.moving\" && mv \"$2.moving\" \"$(dirname \"$1\")/Txn Moved In.plist\"",
                 {level, newer});
             other.Finish();
         },
         [](std::map<std::string, std::string>& files, const std::string&, const std::string& newer) {
             files["Txn Moved In.plist"] = Entry(ReadFile(newer));
         }},
    };
    // What the hold hands the other program.
    static OtherProgram* meddler = nullptr;
    static const Meddling* meddling = nullptr;
    static std::string target, newerFile;
    static int held = 0;
    meddler = &other;
    target = copy + "/" + LevelName(kLevels - 1) + ".plist";
    newerFile = newer;
    for (const Command& c : SweepCommands())
        for (const Meddling& m : meddlings) {
            SCOPED_TRACE(std::string(c.name) + ": " + m.what);
            Prepare(c);
            meddling = &m;
            held = 0;
            // The command is held after its first level read while the other program works.
            faultSEAMS.levelReadHOOK = [](const std::string&) {
                if (++held == 1) meddling->start(*meddler, target, newerFile);
            };
            c.run();
            faultSEAMS = FaultSeams{};
            other.Finish();
            EXPECT_GT(held, 0) << "the command read a level";
            EXPECT_EQ(DialogsSaying("so the command was stopped."), 1) << "the designer is told";
            auto expected = before;
            m.expect(expected, target, newer);
            ExpectWhole(expected);
        }
}

// Another program rewrites a level the command saved earlier (the first
// level, seen at a later read of the last): the command's last look before
// its commit sees it, the command is undone, the level goes back as it was
// before and that program's version is kept aside, out of the levels file.
TEST_F(SweepStops, ALevelTheCommandSavedRewrittenBeforeItsCommitUndoesIt)
{
    static OtherProgram* meddler = nullptr;
    static std::string first, lastName, firstBytes, newerFile;
    static bool meddled = false;
    meddler = &other;
    first = copy + "/" + LevelName(0) + ".plist";
    lastName = LevelName(kLevels - 1) + ".plist";
    newerFile = newer;
    for (const Command& c : SweepCommands()) {
        SCOPED_TRACE(c.name);
        Prepare(c);
        firstBytes = ReadFile(first);
        meddled = false;
        faultSEAMS.levelReadHOOK = [](const std::string& path) {
            if (meddled || fs::path(path).filename() != lastName || ReadFile(first) == firstBytes) return;
            meddled = true;
            // Rewritten in place, as many programs save.
            meddler->Start("cat \"$2\" > \"$1\"", {first, newerFile});
            meddler->Finish();
        };
        c.run();
        faultSEAMS = FaultSeams{};
        ASSERT_TRUE(meddled) << "the command saved the first level before it read the last";
        EXPECT_EQ(DialogsSaying("was changed by another program while the command ran, so the command was "
                                "stopped."),
                  1);
        EXPECT_EQ(DialogsSaying("that program's version was kept as \"Kept Versions/" + LevelName(0) +
                                ".plist\", which is not part of the levels file."),
                  1)
            << "the designer is told where the other version is";
        auto expected = before;
        expected[kKeptFolder] = "<folder>";
        expected[std::string(kKeptFolder) + "/" + LevelName(0) + ".plist"] = Entry(ReadFile(newer));
        ExpectWhole(expected);
    }
}

// The levels file's folder renamed by another program while a command runs,
// after the command wrote a level: the undo follows it to its new name, puts
// every file back there and says where it went; no alert says that no file
// was changed.
TEST_F(SweepStops, ALevelsFileMovedWhileACommandRunsIsUndoneWhereItWent)
{
    static OtherProgram* meddler = nullptr;
    static std::string first, lastName, firstBytes, from, moved;
    static bool meddled = false;
    meddler = &other;
    from = copy;
    first = copy + "/" + LevelName(0) + ".plist";
    lastName = LevelName(kLevels - 1) + ".plist";
    moved = copy + " Moved";
    for (const Command& c : SweepCommands()) {
        SCOPED_TRACE(c.name);
        Prepare(c);
        std::error_code ignored;
        fs::remove_all(moved, ignored);
        firstBytes = ReadFile(first);
        meddled = false;
        faultSEAMS.levelReadHOOK = [](const std::string& path) {
            if (meddled || fs::path(path).filename() != lastName || ReadFile(first) == firstBytes) return;
            meddled = true;
            meddler->Start("mv \"$1\" \"$2\"", {from, moved});
            meddler->Finish();
        };
        c.run();
        faultSEAMS = FaultSeams{};
        ASSERT_TRUE(meddled) << "the command saved the first level before it read the last";
        EXPECT_EQ(DialogsSaying("another program moved the file \"" + stem +
                                "\" while it ran, and at its new place every file is as it was before the "
                                "command."),
                  1);
        EXPECT_EQ(DialogsSaying("It is now \"" + moved + "\"."), 1) << "the alert says where it went";
        EXPECT_EQ(DialogsSaying("was changed."), 0) << "no alert says that no file was changed";
        auto now = hostile::Snapshot(moved);
        now.erase(kLevelsFileLockName);
        EXPECT_EQ(now, before) << "changed:" << Differences(now, before);
        ExpectLevelsCheckPasses(moved);
        NQP_ResponderClear();
        fs::remove_all(moved, ignored);
    }
}

// A level whose file name is longer than a level's name can be: a command
// that need not change it passes over it; one that must change it stops,
// naming the file and the true reason, and changes nothing.
TEST_F(SweepStops, ALevelFileNamedPastTheLimitStopsOnlyACommandThatMustChangeIt)
{
    const std::string longName = "Txn Level Whose Name Runs Past 31";
    struct Row
    {
        const char* what;
        std::vector<std::string> sets;
        std::vector<Placed> pieces;
        bool stops;
    };
    const Row rows[] = {
        {"it uses the set", {"Basic Stamps", kTestSet}, {{8, 0, kHeroStart}, {7, 12, Global(0, 0)}}, true},
        {"it does not use the set", {"Basic Stamps"}, {{8, 0, kHeroStart}}, false},
    };
    for (const Command& c : SweepCommands()) {
        const std::string name = c.name;
        if (name != "Rename Piece Set" && name != "Resize Piece Set" && name != "\"X\" Pieces") continue;
        for (const Row& row : rows) {
            SCOPED_TRACE(name + ": " + row.what);
            Reset();
            MakeLevel("Txn Long", row.sets, row.pieces);
            fs::rename(copy + "/Txn Long.plist", copy + "/" + longName + ".plist");
            c.prepare();
            for (int i = 0; i < 4; ++i)
                NQP_ResponderQueue(Ok());
            before = Files();
            const std::string longBytes = ReadFile(copy + "/" + longName + ".plist");
            c.run();
            EXPECT_EQ(DialogsSaying("no name"), 0) << "no alert says a named file has no name";
            EXPECT_EQ(ReadFile(copy + "/" + longName + ".plist"), longBytes);
            if (row.stops) {
                int told = 0;
                for (const NQPDialogRecord& r : NQP_ResponderRecords())
                    if (r.texts.size() == 2 && r.texts[0] == "The level \"" + longName +
                                                                 "\" could not be changed, so the command "
                                                                 "was stopped.") {
                        ++told;
                        EXPECT_NE(r.texts[1].find("longer than the 31 characters"), std::string::npos)
                            << r.texts[1];
                    }
                EXPECT_EQ(told, 1) << "the designer is told which file, and why";
                ExpectWhole(before);
            } else {
                EXPECT_EQ(DialogsSaying("so the command was stopped."), 0);
                EXPECT_NE(Files(), before) << "the command went through";
                NQP_ResponderClear();
                ExpectLevelsCheckPasses(copy);
            }
        }
    }
}

} // namespace

// Editors sharing one levels file: a repair touches only an abandoned command
// (a running one holds its journal's lock), every editor that has the file
// open is known to the next one, a file opened without a lock says so, and
// the lock's own text cannot cut the question short.
#include "editor/KillKit.h"
#include "editor/ondisk/OnDiskKit.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <functional>
#include <map>

#include "LevelEditor.h"
#include "PieceSetDialogs.h"

namespace editortest {
namespace sharedfile {
namespace {

// Runs one editor in this process and others as scripted processes on the same levels file, and
// makes them meet at chosen moments. RenameBricks does the interleaving: a transaction hook stops
// a rename partway, runs the test's callback there, then lets the rename go on, and ExpectRenamed
// checks that it ended whole. The lock tests instead make flock fail, write the lock's text by
// hand or put something else under its name. The hooks are global, so TearDown resets them after
// each test.
constexpr const char kBusy[] = "Another editor is changing the file \"Sample Adventure\" right now.";
// Goes from "another editor" straight to the full stop, so it matches only the question that names
// no holder in parentheses.
constexpr const char kAskedByNoName[] =
    "The file \"Sample Adventure\" is open in another editor. If you open";
constexpr const char kRepaired[] = "was repaired: the interrupted command \"Password\" was undone";

std::string TheLock()
{
    return LevelsFilePath(kSampleStem) + "/" + kLevelsFileLockName;
}

std::string TheChange()
{
    return LevelsFilePath(kSampleStem) + "/" + kChangeFolder;
}

// Called before each file a command journals.
std::function<void(const std::string&)>& BeforeKeep()
{
    static std::function<void(const std::string&)> call;
    return call;
}

// Watches a transaction without changing its course: kGoOn is returned whatever the callback did.
// The empty check matters because calling an empty std::function throws.
TxnFault CallBeforeKeep(TxnStep step, const std::string& path)
{
    if (step == TxnStep::kKeep && BeforeKeep()) BeforeKeep()(path);
    return TxnFault::kGoOn;
}

// A file system without flock.
int NoFlock(int, int)
{
    // flock reports failure as -1 with the reason in errno. ENOLCK is not EWOULDBLOCK, which would
    // mean that someone else holds the lock.
    errno = ENOLCK;
    return -1;
}

std::string AllDialogs()
{
    std::string all;
    for (const std::string& text : DialogTexts())
        all += text + "\n";
    return all;
}

class SharedFile : public OnDisk
{
  protected:
    void TearDown() override
    {
        // Reset before the base class tears down, so its own work runs with the real flock and no
        // callback.
        levelsTransactionHOOK = nullptr;
        levelsFileFLOCK = flock;
        BeforeKeep() = nullptr;
        OnDisk::TearDown();
    }

    // Rename Piece Set as a designer gives it: "Garden Bricks" chosen, "Moss
    // Bricks" typed; `between` runs before its second level is written.
    static void RenameBricks(const std::function<void()>& between)
    {
        // The popup is answered by item number, so the same menu is built here just to find the
        // number that goes with the name.
        MenuRef menu = NewMenu(999, PStr(""));
        BuildPieceSetsPopup(menu, 0);
        int item = 0;
        // Menu items count from 1, which leaves 0 to mean that the set was not found.
        for (SInt16 i = 1; i <= SInt16(CountMenuItems(menu)); ++i) {
            Str255 text;
            GetMenuItemText(menu, i, text);
            if (Text(text) == "Garden Bricks") item = i;
        }
        DisposeMenu(menu);
        ASSERT_GT(item, 0);
        // Four answers for two dialogs, queued in the order they are taken: the popup choice and
        // its OK, then the new name and its OK.
        NQPResponse choose;
        choose.kind = kNQPRespondPopup;
        choose.text = "Piece Set";
        choose.item = item;
        NQP_ResponderQueue(choose);
        Press("ok  ");
        Queue(kNQPRespondSetText, "Moss Bricks", FourCC("inpu"));
        Press("ok  ");
        bool ran = false;
        BeforeKeep() = [&](const std::string& path) {
            // By the time Garden Shed is journaled the rename is already under way, which is the
            // halfway point the tests need. The flag keeps the callback to one run, even if that
            // path comes by again.
            if (ran || path.find("/Garden Shed.plist") == std::string::npos) return;
            ran = true;
            between();
        };
        levelsTransactionHOOK = CallBeforeKeep;
        RenamePieceSetDialog();
        // Taken out before returning, since the callback refers to locals that end with this
        // function.
        levelsTransactionHOOK = nullptr;
        // Without this a rename that never reached Garden Shed would pass with nothing having met
        // it halfway.
        EXPECT_TRUE(ran);
    }

    // The rename ended whole, and its editor said nothing of a failure.
    static void ExpectRenamed()
    {
        for (const char* level : {"Garden Path", "Garden Shed"}) {
            SCOPED_TRACE(level);
            const std::string text = ReadFile(LevelsFilePath(kSampleStem) + "/" + level + ".plist");
            EXPECT_NE(text.find("<key>Moss Bricks</key>"), std::string::npos);
            EXPECT_EQ(text.find("<key>Garden Bricks</key>"), std::string::npos);
            EXPECT_TRUE(ReadsUnder(LevelsFilePath(kSampleStem) + "/" + level + ".plist", ""));
        }
        const std::string sets = LevelsFilePath(kSampleStem) + "/Piece Sets/";
        EXPECT_TRUE(fs::exists(sets + "Moss Bricks.plist"));
        EXPECT_FALSE(fs::exists(sets + "Garden Bricks.plist"));
        EXPECT_FALSE(fs::exists(TheChange()));
        // Counts the dialogs since the last NQP_ResponderClear, so a test clears the records
        // before it calls RenameBricks. A third one would be an alert.
        EXPECT_EQ(NQP_ResponderRecords().size(), 2u) << "the chooser and the name only:\n" << AllDialogs();
    }
};

TEST_F(SharedFile, APasswordChangeInAnEditorThatOpenedAnywayLeavesACommandRunningElsewhereAlone)
{
    ASSERT_TRUE(Menu_OpenLevelsFile(kSampleStem));
    const std::string options = ReadFile(OptionsPath(kSampleStem));
    SecondEditor other;
    // "opened" tells this test that the file is open there; "wait go" holds the password change
    // back until the rename is halfway. The two alerts are OKs queued for the password step.
    other.Start("open Sample Adventure anyway;signal opened;wait go;alerts 2;password Tarn#7;quit");
    ASSERT_TRUE(other.WaitFor("opened")) << other.Dialogs();
    NQP_ResponderClear();

    // Halfway through the rename here, File > Password... there.
    RenameBricks([&] {
        other.Signal("go");
        // Waits inside the callback for the other editor to end, so its whole password attempt
        // falls within the unfinished rename.
        EXPECT_EQ(other.Finish(), 0) << other.Dialogs();
    });
    EXPECT_EQ(other.Results(), "open 1\npassword -1\n");
    EXPECT_NE(other.Dialogs().find(kBusy), std::string::npos) << other.Dialogs();
    ExpectRenamed();
    EXPECT_EQ(ReadFile(OptionsPath(kSampleStem)), options) << "no password was set";
}

TEST_F(SharedFile, AThirdEditorIsAskedWhileAnEditorThatOpenedAnywayHasTheFileAndLeavesItsCommandAlone)
{
    SecondEditor holder;
    holder.Start("open Sample Adventure none;signal opened;wait quit;quit");
    ASSERT_TRUE(holder.WaitFor("opened")) << holder.Dialogs();
    Press("ok  ");
    ASSERT_TRUE(Menu_OpenLevelsFile(kSampleStem));
    // Shows that this editor got in by answering the question, while the holder had the file.
    ASSERT_EQ(DialogsSaying("is open in another editor"), 1);
    NQP_ResponderClear();

    // Halfway through the rename here, the holder quits and a third editor opens the file.
    SecondEditor third;
    RenameBricks([&] {
        // The holder must be gone before the third editor starts: the only editor left with the
        // file is then the one that opened anyway, and the question can name nobody.
        holder.Signal("quit");
        EXPECT_EQ(holder.Finish(), 0) << holder.Dialogs();
        // Two OKs in all: "alerts 1" queues one and "anyway" the other, for the question and the
        // busy notice checked below.
        third.Start("alerts 1;open Sample Adventure anyway;quit");
        EXPECT_EQ(third.Finish(), 0) << third.Dialogs();
    });
    EXPECT_EQ(third.Results(), "open 1\n");
    EXPECT_NE(third.Dialogs().find(kAskedByNoName), std::string::npos) << third.Dialogs();
    EXPECT_NE(third.Dialogs().find(kBusy), std::string::npos) << third.Dialogs();
    ExpectRenamed();

    // With no holder left, a fourth is still asked while this one has it open.
    SecondEditor fourth;
    fourth.Start("open Sample Adventure cancel");
    EXPECT_EQ(fourth.Finish(), 0) << fourth.Dialogs();
    EXPECT_EQ(fourth.Results(), "open 0\n");
    EXPECT_NE(fourth.Dialogs().find(kAskedByNoName), std::string::npos) << fourth.Dialogs();
}

TEST_F(SharedFile, WithoutFlockALiveHolderIsNeverTakenOverAndAGoneOneIs)
{
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    // The child exits at once and is reaped, which gives a process id with no process behind it.
    // Left unreaped, it would still count as existing.
    const pid_t gone = fork();
    if (gone == 0) _exit(0);
    ASSERT_GT(gone, 0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    struct Case
    {
        const char* what;
        std::string host;
        long pid;
        bool asked;
    };
    // The parent process serves as a live editor other than this one. A process id means something
    // only on its own host, so the lock from elsewhere must lead to a question.
    const Case cases[] = {
        {"a live editor of this host", host, long(getppid()), true},
        {"an editor of another host", "elsewhere.example", long(getppid()), true},
        {"a killed editor of this host", host, long(gone), false},
        {"a lock naming no one", "", 0, false},
    };
    levelsFileFLOCK = NoFlock;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Lets go of the file the previous case may have opened, before that case's lock is
        // overwritten.
        ASSERT_TRUE(CloseLevelsFile());
        NQP_ResponderClear();
        const std::string text = c.pid == 0 ? std::string()
                                            : "host: " + c.host + "\npid: " + std::to_string(c.pid) +
                                                  "\nuser: pat\ntime: 2026-01-02 03:04:05\n";
        WriteFile(TheLock(), text);
        if (c.asked) ReturnKey(); // Cancel
        EXPECT_EQ(Menu_OpenLevelsFile(kSampleStem), !c.asked);
        EXPECT_EQ(DialogsSaying("is open in another editor"), c.asked ? 1 : 0) << AllDialogs();
        EXPECT_EQ(NQP_ResponderPending(), 0);
        if (c.asked) {
            EXPECT_EQ(ReadFile(TheLock()), text) << "its lock is left as it was";
            // Cancelled, so the file is not open here and there is no lock of ours to check.
            continue;
        }
        // Opened without a question, the lock must now be held by this process and carry its id in
        // place of the old text.
        EXPECT_TRUE(HoldsLevelsFileLock(LevelsFilePath(kSampleStem)));
        LevelsFileLockHolder now;
        ASSERT_TRUE(ReadLevelsFileLock(LevelsFilePath(kSampleStem), &now));
        EXPECT_EQ(now.pid, long(getpid()));
    }
}

TEST_F(SharedFile, WhereNoLockCanBeMadeTheDesignerIsToldAndAKilledCommandIsStillRepaired)
{
    std::map<std::string, std::string> before;
    // Kept as bytes, so the repair has to give back exactly these files, not just readable ones.
    for (const char* file : {"Garden Path.plist", "Garden Shed.plist", "Options.txt"})
        before[file] = ReadFile(LevelsFilePath(kSampleStem) + "/" + file);
    struct Case
    {
        const char* what;
        void (*make)(const std::string& path);
    };
    // Opening a pipe for reading can block until a writer comes, so that case also catches an open
    // that would hang.
    const Case cases[] = {
        {"a folder", [](const std::string& path) { fs::create_directory(path); }},
        {"a pipe", [](const std::string& path) { mkfifo(path.c_str(), 0600); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NQP_ResponderClear();
        ASSERT_TRUE(Menu_OpenLevelsFile(kSampleStem));
        // A password change killed at its second file.
        ASSERT_TRUE(killkit::KilledRun(
            [] {
                const unsigned char none[1] = {0};
                EncryptLevelsFile(none, PStr("Tarn#7"));
            },
            killkit::KillAt::kOperation, 4));
        // Makes sure the kill left a journal behind; otherwise there would be nothing to repair.
        ASSERT_TRUE(fs::exists(TheChange()));
        // Closed first, so that the lock's name is free for the folder or pipe.
        ASSERT_TRUE(CloseLevelsFile());
        c.make(TheLock());

        // Two OKs for two dialogs: three texts are looked for below and no answer may be left
        // over, so two of the texts share one dialog.
        Press("ok  ");
        Press("ok  ");
        ASSERT_TRUE(Menu_OpenLevelsFile(kSampleStem));
        EXPECT_EQ(
            DialogsSaying("The file \"Sample Adventure\" is open without a lock: something else has the "
                          "name of its lock, \".Editor Lock\"."),
            1)
            << AllDialogs();
        EXPECT_EQ(
            DialogsSaying("Another editor that opens it will be told that it is open, but not by whom."), 1);
        EXPECT_EQ(DialogsSaying(kRepaired), 1) << AllDialogs();
        EXPECT_EQ(NQP_ResponderPending(), 0);
        EXPECT_FALSE(fs::exists(TheChange()));
        for (const auto& [file, bytes] : before)
            EXPECT_EQ(ReadFile(LevelsFilePath(kSampleStem) + "/" + file), bytes) << file;
        ASSERT_TRUE(CloseLevelsFile());
        // Frees the name again, for the next case's first open and for what it then puts there.
        fs::remove(TheLock());
    }
}

TEST_F(SharedFile, TheLocksTextIsShownWholeItsControlCharactersReplaced)
{
    // The literal is split after \x01 because a hex escape takes in every hex digit that follows,
    // and the "a" of "away" is one.
    const char raw[] = "host: far\x01"
                       "away\npid: 4242\nuser: De\0si^0gner\x1b[1m\ntime: 2026-01-02\x7f\n";
    // The length is given because the text holds a zero byte: built from the pointer alone, the
    // string would end after "De".
    const std::string text(raw, sizeof raw - 1);
    WriteFile(TheLock(), text);
    // flock locks belong to the open file description, so this separate open stands in the
    // editor's way even within one process.
    const int held = open(TheLock().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    ReturnKey(); // Cancel
    EXPECT_FALSE(Menu_OpenLevelsFile(kSampleStem));
    close(held);
    // Each control byte becomes one "?", the zero byte and \x7f included, and so does the "^". The
    // "[1m" after the escape byte is printable and stays.
    EXPECT_EQ(DialogsSaying("The file \"Sample Adventure\" is open in another editor (De?si?0gner?[1m on "
                            "far?away, process 4242, since 2026-01-02?). If you open it too, each editor "
                            "may replace the other's changes."),
              1)
        << AllDialogs();
}

} // namespace
} // namespace sharedfile
} // namespace editortest

// A command undone after another program wrote or removed one of the files it
// had changed: the levels file goes wholly back to before the command (the
// levels checker passes on it), that program's version is kept aside in the
// kept folder, which no listing of levels, sets or maps reads, never over
// anything there, and the alert says which file was kept and where. The same
// when the command was killed and the next open undoes it.
#include <sys/wait.h>
#include <unistd.h>

#include "editor/transactions/TransactionsKit.h"

namespace {
using namespace txntest;

constexpr const char kUndoneExcept[] =
    "could not finish, so it was undone: every file of \"Psets Copy\" is as it was before it.  Another "
    "program changed some of them meanwhile; its versions were kept aside:";
constexpr const char kRepairedExcept[] =
    "was repaired: the interrupted command \"Rename Piece Set\" was undone, and its files are as they were "
    "before it.  Another program changed some of them meanwhile; its versions were kept aside:";
constexpr const char kNotPart[] = "which is not part of the levels file.";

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
    const char* kept;   // where that program's version is kept; empty where it removed the file
    bool withSet;       // the set's pictures are kept with it
    const char* said;   // the alert's line for the file
};
const Change kChanges[] = {
    {"rewrites a level in place, as many programs save", "Txn Aa.plist", "printf 'newer work' > \"$1\"",
     "Kept Versions/Txn Aa.plist", false,
     "\"Txn Aa.plist\" was changed by another program meanwhile; it is back as it was before the command, "
     "and "
     "that program's version was kept as \"Kept Versions/Txn Aa.plist\", which is not part of the levels "
     "file."},
    {"appends to a level the command rewrote", "Txn Ab.plist", "printf 'appended' >> \"$1\"",
     "Kept Versions/Txn Ab.plist", false, "\"Txn Ab.plist\" was changed by another program meanwhile"},
    {"changes one byte of a level, its length and identity the same", "Txn Ab.plist",
     "printf X | dd of=\"$1\" bs=1 seek=60 conv=notrunc status=none", "Kept Versions/Txn Ab.plist", false,
     "\"Txn Ab.plist\" was changed by another program meanwhile"},
    {"saves a level anew and renames it over", "Txn Aa.plist",
     "printf 'newer work' > \"$1.new\" && mv \"$1.new\" \"$1\"", "Kept Versions/Txn Aa.plist", false,
     "\"Txn Aa.plist\" was changed by another program meanwhile"},
    {"deletes a level", "Txn Ab.plist", "rm \"$1\"", "", false,
     "\"Txn Ab.plist\" was removed by another program meanwhile; it is back as it was before the command."},
    {"rewrites the set the command renamed", "Piece Sets/Moss Set.plist", "printf 'newer set' > \"$1\"",
     "Kept Versions/Piece Sets/Moss Set.plist", true,
     "\"Piece Sets/Moss Set.plist\" was changed by another program meanwhile; it was removed with the "
     "command, and that program's version was kept as \"Kept Versions/Piece Sets/Moss Set.plist\" with its "
     "pictures, which is not part of the levels file."},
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

    // The levels file as the undo leaves it: every file as before the
    // command, and the other program's version (`newer`) in the kept
    // folder, with the pictures of the set the command wrote when it is a
    // set's; the levels checker passes on it.
    void ExpectKept(const Change& c, const std::map<std::string, std::string>& before,
                    const std::string& newer)
    {
        auto expected = before;
        if (c.kept[0]) {
            const std::string kept = c.kept;
            expected[kKeptFolder] = "<folder>";
            if (kept.find('/', std::strlen(kKeptFolder) + 1) != std::string::npos)
                expected[fs::path(kept).parent_path().string()] = "<folder>";
            expected[kept] = newer;
            // The renamed set's pictures, as the command wrote them, are the rest of that set.
            const std::string keptStem = kept.substr(0, kept.size() - 6);
            for (const auto& [name, bytes] : before)
                if (c.withSet && name.rfind("Piece Sets/Test Set", 0) == 0 &&
                    name != "Piece Sets/Test Set.plist")
                    expected[keptStem + name.substr(std::strlen("Piece Sets/Test Set"))] = bytes;
        }
        const auto now = Files();
        for (const auto& [name, bytes] : expected) {
            SCOPED_TRACE(name);
            ASSERT_EQ(now.count(name), 1u) << "is there";
            EXPECT_EQ(now.at(name), bytes);
        }
        for (const auto& [name, bytes] : now)
            EXPECT_EQ(expected.count(name), 1u) << name << " is left";
        ExpectLevelsCheckPasses(copy);
    }

    // Runs the command, whose commit fails after `script` ran on the file at
    // `place`: what that program left there.
    std::string UndoAfter(const Command& command, const std::string& script, const std::string& place)
    {
        static const std::string* program;
        static std::string path, folder, relative, newer;
        program = &script;
        folder = copy;
        relative = place;
        path = copy + "/" + place;
        newer.clear();
        // The other program works once the command has written every file;
        // then the commit fails, as a disk that cannot be written fails it.
        levelsTransactionHOOK = [](TxnStep step, const std::string&) {
            if (step != TxnStep::kCommit) return TxnFault::kGoOn;
            AnotherProgram(*program, path);
            newer = hostile::Snapshot(folder)[relative];
            errno = EIO;
            return TxnFault::kFail;
        };
        NQP_ResponderQueue(Ok()); // the one alert, shown whole
        command.run();
        levelsTransactionHOOK = nullptr;
        return newer;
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
        const std::string newer = UndoAfter(rename, c.script, c.place);
        ExpectKept(c, before, newer);
        EXPECT_EQ(DialogsSaying(kUndoneExcept), 1);
        EXPECT_EQ(DialogsSaying(c.said), 1) << "the alert names the file and where its other version is";
        EXPECT_EQ(DialogsSaying("was changed."), 0) << "no alert says no file was changed";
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

TEST_F(UndoKeepsNewer, AKeptVersionNeverGoesOverAFileOfItsName)
{
    MakeUsers(2);
    const Command rename = MultiFileCommands()[0];
    Reset();
    rename.prepare();
    // An earlier undo's kept version, and the designer's own file that took
    // the next number.
    const std::string kept = copy + "/" + kKeptFolder;
    fs::create_directory(kept);
    WriteFile(kept + "/Txn Aa.plist", "kept by an earlier undo");
    WriteFile(kept + "/Txn Aa 2.plist", "the designer's own");
    const auto before = Files();
    const std::string newer = UndoAfter(rename, "printf 'newer work' > \"$1\"", "Txn Aa.plist");
    auto expected = before;
    expected[std::string(kKeptFolder) + "/Txn Aa 3.plist"] = newer;
    EXPECT_EQ(Files(), expected);
    EXPECT_EQ(DialogsSaying("that program's version was kept as \"Kept Versions/Txn Aa 3.plist\""), 1);
    ExpectLevelsCheckPasses(copy);
}

// A numbered kept name is one the editor could give a level: at most 31
// characters, the name cut to leave room for the number, without the spaces
// the cut leaves at its end.
TEST_F(UndoKeepsNewer, ANumberedKeptNameStaysWithin31Characters)
{
    MakeUsers(2);
    const Command rename = MultiFileCommands()[0];
    const struct
    {
        const char* level; // 30 and 31 characters
        const char* kept;
    } cases[] = {
        {"Txn Level Whose Name Is Thirty", "Txn Level Whose Name Is Thirt 2"},
        {"Txn Level Whose Name Is Thirty1", "Txn Level Whose Name Is Thirt 2"},
        {"Txn Level Whose Name Is Dawn X", "Txn Level Whose Name Is Dawn 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        Reset();
        MakeLevel(c.level, {"Basic Stamps", kTestSet}, {{8, 0, kHeroStart}, {7, 10, Global(1, 0)}});
        // An earlier undo's kept version takes the name itself.
        WriteFile(copy + "/" + kKeptFolder + "/" + c.level + ".plist", "kept by an earlier undo");
        rename.prepare();
        const auto before = Files();
        const std::string newer =
            UndoAfter(rename, "printf 'newer work' > \"$1\"", std::string(c.level) + ".plist");
        auto expected = before;
        expected[std::string(kKeptFolder) + "/" + c.kept + ".plist"] = newer;
        EXPECT_EQ(Files(), expected);
        EXPECT_EQ(DialogsSaying(std::string("kept as \"Kept Versions/") + c.kept + ".plist\""), 1);
    }
}

TEST_F(UndoKeepsNewer, AKeptSetWhoseNameIsTakenGoesWholeUnderTheNextNumber)
{
    MakeUsers(2);
    const Command rename = MultiFileCommands()[0];
    Reset();
    rename.prepare();
    // Only the set's picture is taken under the first name: plist and
    // picture go together under the next.
    const std::string kept = copy + "/" + kKeptFolder + "/Piece Sets";
    fs::create_directories(kept);
    WriteFile(kept + "/Moss Set.png", "an earlier picture");
    const auto before = Files();
    const std::string newer = UndoAfter(rename, "printf 'newer set' > \"$1\"", "Piece Sets/Moss Set.plist");
    auto expected = before;
    const std::string at = std::string(kKeptFolder) + "/Piece Sets/Moss Set 2";
    expected[at + ".plist"] = newer;
    for (const auto& [name, bytes] : before)
        if (name.rfind("Piece Sets/Test Set", 0) == 0 && name != "Piece Sets/Test Set.plist")
            expected[at + name.substr(std::strlen("Piece Sets/Test Set"))] = bytes;
    EXPECT_EQ(Files(), expected);
    EXPECT_EQ(DialogsSaying("kept as \"Kept Versions/Piece Sets/Moss Set 2.plist\" with its pictures"), 1);
    ExpectLevelsCheckPasses(copy);
}

// Resize Piece Set undone after another program saved the set's property
// list again: the set goes back whole, as before, and is never left narrower
// than the levels' pieces; that program's list is kept with the picture the
// command made for it.
TEST_F(UndoKeepsNewer, AnUndoOfAResizeKeepsTheSetSavedAgainWhole)
{
    MakeUsers(2);
    Command resize;
    for (const Command& c : MultiFileCommands())
        if (std::string(c.name) == "Resize Piece Set") resize = c;
    ASSERT_TRUE(resize.run);
    Reset();
    resize.prepare();
    const auto before = Files();
    const std::string newer = UndoAfter(resize, "printf 'saved again' > \"$1\"", "Piece Sets/Test Set.plist");
    const std::string kept = std::string(kKeptFolder) + "/Piece Sets/Test Set";
    auto now = Files();
    EXPECT_EQ(now[kept + ".plist"], newer);
    EXPECT_EQ(now.count(kept + ".png"), 1u) << "the set is kept with its picture";
    for (const auto& [name, bytes] : now) {
        if (name.rfind(kKeptFolder, 0) == 0) continue;
        EXPECT_EQ(bytes, before.count(name) ? before.at(name) : "") << name;
    }
    for (const auto& [name, bytes] : before)
        EXPECT_EQ(now.count(name), 1u) << name << " is back";
    EXPECT_EQ(DialogsSaying("kept as \"Kept Versions/Piece Sets/Test Set.plist\" with its pictures"), 1);
    ExpectEveryLevelWhole(2);
    ExpectLevelsCheckPasses(copy);
}

// Rename Sky Map undone after another program rewrote the renamed map: the
// map goes back under its old name, and that program's map is kept with the
// pictures the command had renamed for it.
TEST_F(UndoKeepsNewer, AnUndoKeepsAMapRewrittenMeanwhileWithItsPictures)
{
    MakeUsers(2);
    Command rename;
    for (const Command& c : MultiFileCommands())
        if (std::string(c.name) == "Rename Sky Map") rename = c;
    ASSERT_TRUE(rename.run);
    Reset();
    rename.prepare();
    const auto before = Files();
    const std::string newer = UndoAfter(rename, "printf 'newer map' > \"$1\"", "Sky Maps/Meadow Sky.plist");
    auto expected = before;
    const std::string kept = std::string(kKeptFolder) + "/Sky Maps/Meadow Sky";
    expected[kKeptFolder] = expected[std::string(kKeptFolder) + "/Sky Maps"] = "<folder>";
    expected[kept + ".plist"] = newer;
    int pictures = 0;
    for (const auto& [name, bytes] : before)
        if (name.rfind("Sky Maps/Garden Sky", 0) == 0 && name != "Sky Maps/Garden Sky.plist") {
            expected[kept + name.substr(std::strlen("Sky Maps/Garden Sky"))] = bytes;
            ++pictures;
        }
    ASSERT_GT(pictures, 0) << "the map has a picture";
    EXPECT_EQ(Files(), expected);
    EXPECT_EQ(DialogsSaying("kept as \"Kept Versions/Sky Maps/Meadow Sky.plist\" with its pictures"), 1);
    ExpectLevelsCheckPasses(copy);
}

} // namespace

// Pipes, sockets, devices and links where the program reads and saves its
// files, own sub-folders, and the temporaries of saves killed midway.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "FilesTestEnv.h"
#include "HostileFiles.h"
#include "NQ_Paths.h"

namespace {

bool Opens(FILE* f)
{
    if (!f) return false;
    CloseFile(&f);
    return true;
}

class SpecialFilesTest : public FilesTest
{
  protected:
    std::string other; // another folder, whose file a link leads to

    void SetUp() override
    {
        FilesTest::SetUp();
        other = root + "/other";
        fs::create_directories(other);
        WriteText(other + "/Theirs.plist", "theirs");
        WriteText(work + "/Plain.plist", "plain");
        ASSERT_TRUE(hostile::MakePipe(work + "/Pipe.plist"));
        ASSERT_TRUE(hostile::MakeSocketFile(work + "/Socket.plist"));
        fs::create_symlink(other + "/Theirs.plist", work + "/Link.plist");
        fs::create_symlink(work + "/Pipe.plist", work + "/LinkToPipe.plist");
        fs::create_symlink("/dev/zero", work + "/Device.plist");
        fs::create_directories(work + "/Folder.plist");
    }
};

TEST_F(SpecialFilesTest, ReadsOpenOnlyRegularFilesAndNeverWait)
{
    struct Case
    {
        const char* name;
        bool opens;    // OpenFile: links are followed
        bool ownOpens; // OpenOwnFile and OpenFileInDirectory: a link is refused
    } cases[] = {
        {"Plain.plist", true, true},    {"Pipe.plist", false, false},       {"Socket.plist", false, false},
        {"Link.plist", true, false},    {"LinkToPipe.plist", false, false}, {"Device.plist", false, false},
        {"Folder.plist", false, false}, {"Missing.plist", false, false},
    };
    hostile::PipeWatch watch({work + "/Pipe.plist"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = work + "/" + c.name;
        EXPECT_EQ(Opens(OpenFile(path.c_str(), "rb")), c.opens);
        EXPECT_EQ(Opens(OpenOwnFile(path.c_str(), "rb")), c.ownOpens);
        EXPECT_EQ(Opens(OpenFileInDirectory(c.name, work, "r")), c.ownOpens);
        FileExists(path.c_str());
        // A save never keeps a copy of what stands at a special path.
        EXPECT_FALSE(Opens(OpenFileInDirectory(c.name, work, "r+b")) && !c.ownOpens);
    }
    watch.Stop();
    EXPECT_FALSE(watch.Waited()) << "a read waited on the pipe";
    EXPECT_TRUE(IsOwnRegularFile((work + "/Plain.plist").c_str()));
    EXPECT_FALSE(IsOwnRegularFile((work + "/Link.plist").c_str()));
    EXPECT_FALSE(IsOwnRegularFile((work + "/Pipe.plist").c_str()));
}

TEST_F(SpecialFilesTest, SavesOfAFoldersOwnFileNeverReplaceWhatALinkLeadsTo)
{
    const auto before = hostile::Snapshot(root);
    for (const char* name :
         {"Link.plist", "LinkToPipe.plist", "Device.plist", "Pipe.plist", "Socket.plist"}) {
        SCOPED_TRACE(name);
        for (const char* mode : {"wb", "ab", "r+b"})
            EXPECT_EQ(OpenFileInDirectory(name, work, mode), nullptr) << mode;
    }
    EXPECT_EQ(hostile::Snapshot(root), before) << "nothing changed, nothing left behind";

    // A folder's own file is still saved as always.
    FILE* f = OpenFileInDirectory("Plain.plist", work, "wb");
    ASSERT_NE(f, nullptr);
    fputs("new", f);
    EXPECT_EQ(CloseFile(&f), 0);
    EXPECT_EQ(ReadText(work + "/Plain.plist"), "new");
    EXPECT_EQ(ReadText(other + "/Theirs.plist"), "theirs");
}

TEST_F(SpecialFilesTest, OwnFoldersAreRealFolders)
{
    fs::create_directories(other + "/Piece Sets");
    fs::create_symlink(other + "/Piece Sets", work + "/Linked Sets");
    UInt8 created = 9;
    EXPECT_EQ(GetOwnDirectory("Linked Sets", work, &created), "");
    EXPECT_EQ(created, 0);
    EXPECT_EQ(GetOwnDirectory("Plain.plist", work, nullptr), "");
    EXPECT_EQ(GetOwnDirectory("Pipe.plist", work, nullptr), "");
    EXPECT_EQ(GetOwnDirectory("Folder.plist", work, &created), work + "/Folder.plist");
    EXPECT_EQ(created, 0);
    EXPECT_EQ(GetOwnDirectory("New", work, &created), work + "/New");
    EXPECT_EQ(created, 1);
    EXPECT_TRUE(fs::is_empty(other + "/Piece Sets"));
}

class StaleTempsTest : public FilesTest
{
  protected:
    void TearDown() override
    {
        saveStopHOOK = nullptr;
        FilesTest::TearDown();
    }

    // A save of the file killed after its temporary was written: the temporary's path.
    std::string KilledSave(const char* name)
    {
        saveStopHOOK = [](const std::string&) { return true; };
        const auto before = Entries(work);
        FILE* f = OpenFileInDirectory(name, work, "wb");
        EXPECT_NE(f, nullptr);
        if (!f) return "";
        fputs("unfinished", f);
        EXPECT_EQ(CloseFile(&f), -1);
        saveStopHOOK = nullptr;
        for (const std::string& e : Entries(work))
            if (std::find(before.begin(), before.end(), e) == before.end()) return work + "/" + e;
        return "";
    }

    // "new" saved as Level.plist over "old", `check` asked before the rename:
    // CloseFile's answer (-2 when the file could not be opened), errno as the
    // save left it.
    SInt16 SaveNewOverOld(bool (*check)(const std::string&, bool))
    {
        saveCheckHOOK = check;
        WriteText(work + "/Level.plist", "old");
        FILE* f = OpenFileInDirectory("Level.plist", work, "wb");
        EXPECT_NE(f, nullptr);
        SInt16 result = -2;
        if (f) {
            fputs("new", f);
            errno = 0;
            result = CloseFile(&f);
        }
        const int error = errno;
        saveCheckHOOK = nullptr;
        errno = error;
        return result;
    }

    static std::vector<std::string> Entries(const std::string& folder)
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(StaleTempsTest, AKilledSaveLeavesItsTemporaryAndTheOldFile)
{
    WriteText(work + "/Level.plist", "old");
    const std::string temp = KilledSave("Level.plist");
    ASSERT_FALSE(temp.empty());
    EXPECT_EQ(ReadText(temp), "unfinished");
    EXPECT_EQ(ReadText(work + "/Level.plist"), "old");
}

TEST_F(StaleTempsTest, OnlyTemporariesOfKilledSavesAreRemoved)
{
    WriteText(work + "/Level.plist", "old");
    const std::string stale = KilledSave("Level.plist");
    const std::string fresh = KilledSave("Fresh.plist"); // killed a moment ago
    const std::string running = KilledSave("Other.plist");
    ASSERT_FALSE(stale.empty());
    ASSERT_FALSE(fresh.empty());
    ASSERT_FALSE(running.empty());
    ASSERT_TRUE(hostile::Age(stale, kStaleSaveSeconds + 60));
    ASSERT_TRUE(hostile::Age(running, kStaleSaveSeconds + 60));
    // Another program's save still running holds its temporary's lock, however old it is.
    const int held = open(running.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);

    // Named like temporaries but not regular files, or not of the pattern: kept.
    const std::string marker = kSaveTempMarker;
    const std::vector<std::string> lookalikes = {".Link.plist" + marker + "abc123",
                                                 ".Folder.plist" + marker + "abc123",
                                                 ".notes.txt.swp",
                                                 ".Level.plist" + marker + "ab-123",
                                                 ".Level.plist" + marker + "abc1234",
                                                 "Level.plist" + marker + "abc123"};
    WriteText(root + "/outside", "outside");
    fs::create_symlink(root + "/outside", work + "/" + lookalikes[0]);
    fs::create_directories(work + "/" + lookalikes[1]);
    for (size_t i = 2; i < lookalikes.size(); i++)
        WriteText(work + "/" + lookalikes[i], "keep");
    for (const std::string& name : lookalikes)
        ASSERT_TRUE(hostile::Age(work + "/" + name, kStaleSaveSeconds + 60));

    auto expected = Entries(work);
    for (const std::string& gone : {stale, fresh})
        expected.erase(std::find(expected.begin(), expected.end(), fs::path(gone).filename().string()));
    EXPECT_EQ(RemoveStaleSaveTemps(work), 2);
    EXPECT_EQ(Entries(work), expected);
    close(held);
    EXPECT_EQ(ReadText(root + "/outside"), "outside");
    EXPECT_EQ(ReadText(work + "/Level.plist"), "old");
}

// Hidden files of the designer's own, whatever their name looks like, are
// never taken for a killed save's temporary: only the program's marker counts.
TEST_F(StaleTempsTest, HiddenFilesWithoutTheProgramsMarkerAreNeverRemoved)
{
    WriteText(work + "/Level.plist", "old");
    const std::string killed = KilledSave("Level.plist");
    ASSERT_FALSE(killed.empty());
    EXPECT_NE(killed.find(kSaveTempMarker), std::string::npos) << killed;
    const char* const designers[] = {".notes.backup", ".Room plan.draft1", ".Level.plist.before",
                                     ".Level.plist.Ab12Cd", ".Level.plist.XXXXXX"};
    for (const char* name : designers) {
        WriteText(work + "/" + name, name);
        ASSERT_TRUE(hostile::Age(work + "/" + name, kStaleSaveSeconds + 60));
    }
    EXPECT_EQ(RemoveStaleSaveTemps(work), 1);
    EXPECT_FALSE(Exists(killed));
    for (const char* name : designers)
        EXPECT_EQ(ReadText(work + "/" + name), name) << name << " is the designer's";
    for (const char* name : designers)
        EXPECT_FALSE(IsSaveTempName(name)) << name;
}

// A save that waits on its last question (the changed-on-disk one) holds its
// temporary's lock until its rename: another editor's open, which sweeps
// killed saves' temporaries, leaves it, and the save then goes through.
TEST_F(StaleTempsTest, ASaveWaitingOnItsQuestionKeepsItsTemporary)
{
    static std::string folder;
    static int removed;
    folder = work;
    removed = -1;
    const auto sweepMeanwhile = [](const std::string&, bool) {
        removed = RemoveStaleSaveTemps(folder);
        return true;
    };
    EXPECT_EQ(SaveNewOverOld(sweepMeanwhile), 0) << FileErrorText(errno);
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(ReadText(work + "/Level.plist"), "new");
    EXPECT_EQ(Entries(work), std::vector<std::string>{"Level.plist"});
}

// A temporary another program took away before the rename: the save fails
// with that reason, not with a folder that is still there.
TEST_F(StaleTempsTest, ASaveWhoseTemporaryWasTakenSaysSo)
{
    static std::string folder;
    folder = work;
    const auto takeTemporary = [](const std::string&, bool) {
        for (const auto& e : fs::directory_iterator(folder))
            if (IsSaveTempName(e.path().filename().string())) fs::remove(e.path());
        return true;
    };
    EXPECT_EQ(SaveNewOverOld(takeTemporary), -1);
    EXPECT_EQ(FileErrorText(errno), "another program removed the copy being saved");
    EXPECT_EQ(ReadText(work + "/Level.plist"), "old");
}

TEST_F(StaleTempsTest, TheNextSaveOfTheFileRemovesItsOwnStaleTemporaries)
{
    WriteText(work + "/Level.plist", "old");
    const std::string mine = KilledSave("Level.plist");
    const std::string theirs = KilledSave("Other.plist");
    ASSERT_FALSE(mine.empty());
    ASSERT_FALSE(theirs.empty());
    ASSERT_TRUE(hostile::Age(mine, kStaleSaveSeconds + 60));
    ASSERT_TRUE(hostile::Age(theirs, kStaleSaveSeconds + 60));

    FILE* f = OpenFileInDirectory("Level.plist", work, "wb");
    ASSERT_NE(f, nullptr);
    fputs("new", f);
    EXPECT_EQ(CloseFile(&f), 0);
    EXPECT_FALSE(Exists(mine));
    EXPECT_TRUE(Exists(theirs)) << "another file's temporary waits for that file";
    EXPECT_EQ(ReadText(work + "/Level.plist"), "new");
}

} // namespace

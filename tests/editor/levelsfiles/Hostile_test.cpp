// A levels file received from someone else: pipes, sockets and links planted
// as levels, as "Options.txt" and as its folders are refused without any wait
// and without reading or writing another folder's files; the temporaries of a
// save killed midway go at the next open.
#include "LevelsFileLock.h"
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "HostileFiles.h"
#include "LevelsSweep.h"
#include "editor/levelsfiles/LevelsFilesKit.h"
#include "LevelFiles.h"
#include "LevelsFileCommands.h"
#include "MenuIDs.h"

namespace editortest {
namespace {

// The item of the Level menu that shows `name`, or 0.
SInt16 LevelMenuItem(const std::string& name)
{
    MenuRef menu = GetMenuHandle(kLevelMenuID);
    if (!menu) return 0;
    for (SInt16 i = 1; i <= SInt16(CountMenuItems(menu)); ++i) {
        Str255 text;
        GetMenuItemText(menu, i, text);
        if (Text(text) == name) return i;
    }
    return 0;
}

class HostileLevelsFile : public LevelsFiles
{
  protected:
    void TearDown() override
    {
        saveStopHOOK = nullptr;
        CloseAllLevelWindows();
        EXPECT_TRUE(CloseLevelsFile());
        LevelsFiles::TearDown();
    }
    std::string Adventure() const { return LevelsFilePath("Sample Adventure"); }
    // The other levels files, whose files nothing done here may touch.
    std::map<std::string, std::string> Others() const
    {
        auto all = hostile::Snapshot(LevelsFilePath("Locked Keep"));
        for (const auto& [name, what] : hostile::Snapshot(mainLevelsFILE))
            all["game/" + name] = what;
        return all;
    }
};

TEST_F(HostileLevelsFile, PipesSocketsAndLinksAsLevelsAreRefusedWithoutWaiting)
{
    ASSERT_TRUE(hostile::MakePipe(Adventure() + "/Pipe.plist"));
    ASSERT_TRUE(hostile::MakeSocketFile(Adventure() + "/Socket.plist"));
    fs::create_symlink(LevelsFilePath("Locked Keep") + "/Keep Hall.plist", Adventure() + "/Linked.plist");
    fs::create_symlink(Adventure() + "/Pipe.plist", Adventure() + "/Linked Pipe.plist");
    const auto others = Others();
    hostile::PipeWatch watch({Adventure() + "/Pipe.plist"});

    ASSERT_TRUE(Menu_OpenLevelsFile("Sample Adventure"));
    const std::string notAFile = "Its name is not a file's: a pipe, a socket, a device or a folder has it.";
    const std::string aLink = "Its file is a link: a level's file must be the levels file's own.";
    for (const auto& [name, why] : {std::pair{"Pipe", notAFile}, std::pair{"Socket", notAFile},
                                    std::pair{"Linked", aLink}, std::pair{"Linked Pipe", aLink}}) {
        SCOPED_TRACE(name);
        const SInt16 item = LevelMenuItem(name);
        ASSERT_GT(item, 0) << "listed by name, never opened to list it";
        NQP_ResponderClear();
        Press("ok  ");
        Menu_OpenLevel(item);
        EXPECT_EQ(DialogTexts(),
                  (std::vector<std::string>{"Error opening level \"" + std::string(name) + ".\" | " + why}));
        EXPECT_EQ(CountLevelWindows(), 0);
    }

    // A pass over every level that passes over what it cannot read saves
    // each one that reads, and none of these.
    int saved = 0;
    SweepOptions passing;
    passing.passOverUnread = true;
    const SweepOutcome outcome = SweepLevelsFile(passing, [&](Level&, const std::string&) {
        ++saved;
        return SweepStep::kSave;
    });
    EXPECT_EQ(outcome.end, SweepEnd::kDone);
    EXPECT_EQ(saved, 2) << "Garden Path and Garden Shed";
    EXPECT_EQ(outcome.passedOver, (std::vector<std::string>{"Linked Pipe", "Linked", "Pipe", "Socket"}));
    // Any other pass stops at the first of them, and says what is there.
    saved = 0;
    const SweepOutcome stopped = SweepLevelsFile({}, [&](Level&, const std::string&) {
        ++saved;
        return SweepStep::kKeep;
    });
    EXPECT_EQ(stopped.end, SweepEnd::kUnreadable);
    EXPECT_EQ(stopped.failedLevel, "Linked Pipe");
    EXPECT_EQ(stopped.reason, "It is not a file of its own: a link, a pipe or a device has its name.");
    EXPECT_EQ(saved, 2) << "the levels before it";
    EXPECT_TRUE(fs::is_symlink(Adventure() + "/Linked.plist"));
    EXPECT_TRUE(fs::is_fifo(Adventure() + "/Pipe.plist"));

    watch.Stop();
    EXPECT_FALSE(watch.Waited()) << "a read waited on the pipe";
    EXPECT_EQ(Others(), others);
}

TEST_F(HostileLevelsFile, AnOptionsFileThatIsNoFileOfItsOwnIsRefusedWithoutWaiting)
{
    struct Case
    {
        const char* what;
        void (*plant)(const std::string& path);
    } cases[] = {
        {"a pipe", [](const std::string& path) { ASSERT_TRUE(hostile::MakePipe(path)); }},
        {"a socket", [](const std::string& path) { ASSERT_TRUE(hostile::MakeSocketFile(path)); }},
        {"a link to another levels file's options",
         [](const std::string& path) { fs::create_symlink(OptionsPath("Locked Keep"), path); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string options = OptionsPath("Sample Adventure");
        fs::remove(options);
        c.plant(options);
        const auto others = Others();
        hostile::PipeWatch watch({options});
        NQP_ResponderClear();
        Press("ok  ");
        EXPECT_FALSE(Menu_OpenLevelsFile("Sample Adventure"));
        watch.Stop();
        EXPECT_FALSE(watch.Waited()) << "the open waited on the pipe";
        const auto texts = DialogTexts();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].rfind("The options of the levels file \"", 0), 0u) << texts[0];
        EXPECT_NE(texts[0].find("cannot be read: their file is missing, damaged"), std::string::npos)
            << texts[0];
        EXPECT_TRUE(levelsFILE.empty());
        EXPECT_EQ(Others(), others);
        fs::remove(options);
    }
}

TEST_F(HostileLevelsFile, FoldersThatLeadOutOfTheLevelsFileAreRefused)
{
    for (const char* folder : {"Piece Sets", "Sky Maps"}) {
        SCOPED_TRACE(folder);
        const std::string path = Adventure() + "/" + folder;
        fs::remove_all(path);
        fs::create_directory_symlink(LevelsFilePath("Locked Keep") + "/" + folder, path);
        const auto others = Others();
        NQP_ResponderClear();
        Press("ok  ");
        EXPECT_FALSE(Menu_OpenLevelsFile("Sample Adventure"));
        EXPECT_EQ(DialogTexts(), (std::vector<std::string>{"Unable to open TNH Levels file."}));
        EXPECT_TRUE(levelsFILE.empty());
        EXPECT_EQ(Others(), others);
        fs::remove(path);
        fs::copy(LevelsFilesEnvironment::Pristine() + "/Sample Adventure.tnhlevels/" + folder, path,
                 fs::copy_options::recursive);
    }
}

TEST_F(HostileLevelsFile, ASaveNeverReplacesWhatALinkInItsPlaceLeadsTo)
{
    ASSERT_TRUE(Menu_OpenLevelsFile("Sample Adventure"));
    WindowRef w = OpenLevelWindow("Garden Path");
    ASSERT_NE(w, nullptr);
    // Put in the level's place while its window is open.
    fs::remove(Adventure() + "/Garden Path.plist");
    fs::create_symlink(LevelsFilePath("Locked Keep") + "/Keep Hall.plist",
                       Adventure() + "/Garden Path.plist");
    const auto others = Others();
    const auto before = hostile::Snapshot(Adventure());
    RecordOfWindow(w)->windEditor.LevelChanged();
    NQP_ResponderClear();
    for (int i = 0; i < 4; ++i)
        Press("ok  ");
    EXPECT_NE(Menu_SaveLevel(false, false), FourCC("ok  "));
    NQP_ResponderClear();
    EXPECT_EQ(Others(), others);
    EXPECT_EQ(hostile::Snapshot(Adventure()), before) << "the link stays, and no temporary is left";
}

TEST_F(HostileLevelsFile, TemporariesOfAKilledSaveGoAtTheNextOpen)
{
    ASSERT_TRUE(Menu_OpenLevelsFile("Sample Adventure"));
    auto pristine = hostile::Snapshot(Adventure());
    WindowRef w = OpenLevelWindow("Garden Path");
    ASSERT_NE(w, nullptr);
    RecordOfWindow(w)->windEditor.LevelChanged();
    // The save is stopped after it wrote its temporary, as a kill would stop it.
    saveStopHOOK = [](const std::string& target) {
        return target.find("Garden Path.plist") != std::string::npos;
    };
    NQP_ResponderClear();
    for (int i = 0; i < 4; ++i)
        Press("ok  ");
    EXPECT_NE(Menu_SaveLevel(false, false), FourCC("ok  "));
    NQP_ResponderClear();
    saveStopHOOK = nullptr;
    std::vector<std::string> temps;
    for (const std::string& name : Entries(Adventure()))
        if (name.rfind(".Garden Path.plist.", 0) == 0) temps.push_back(name);
    ASSERT_EQ(temps.size(), 1u) << "the killed save left its temporary";
    EXPECT_EQ(ReadFile(Adventure() + "/Garden Path.plist"),
              ReadFile(LevelsFilesEnvironment::Pristine() + "/Sample Adventure.tnhlevels/Garden Path.plist"));

    // Beside it, what only looks like one, or belongs to a save still running
    // in another program (which holds its lock).
    const std::string marker = kSaveTempMarker;
    const std::string shed = ".Garden Shed.plist" + marker + "Abc123";
    const std::string link = ".Options.txt" + marker + "Xyz789";
    const std::string folder = "Piece Sets/.Garden Bricks.png" + marker + "Q1w2e3";
    WriteFile(Adventure() + "/" + shed, "running");
    const int running = open((Adventure() + "/" + shed).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(running, 0);
    ASSERT_EQ(flock(running, LOCK_EX | LOCK_NB), 0);
    WriteFile(Adventure() + "/.notes.txt", "notes");
    ASSERT_TRUE(hostile::Age(Adventure() + "/.notes.txt", kStaleSaveSeconds + 60));
    fs::create_symlink(OptionsPath("Locked Keep"), Adventure() + "/" + link);
    ASSERT_TRUE(hostile::Age(Adventure() + "/" + link, kStaleSaveSeconds + 60));
    fs::create_directories(Adventure() + "/" + folder);
    ASSERT_TRUE(hostile::Age(Adventure() + "/" + folder, kStaleSaveSeconds + 60));
    const auto others = Others();

    CloseAllLevelWindows();
    ASSERT_TRUE(CloseLevelsFile());
    ASSERT_TRUE(Menu_OpenLevelsFile("Sample Adventure"));
    EXPECT_FALSE(fs::exists(Adventure() + "/" + temps[0]));
    auto now = hostile::Snapshot(Adventure());
    for (const std::string& kept : {shed, std::string(".notes.txt"), link, folder})
        EXPECT_EQ(now.erase(kept), 1u) << kept << " is kept";
    // The lock names the time of each open.
    EXPECT_EQ(now.erase(kLevelsFileLockName), 1u);
    pristine.erase(kLevelsFileLockName);
    EXPECT_EQ(now, pristine);
    EXPECT_EQ(Others(), others);
    close(running);
}

// Hidden files of the designer's, whatever their names look like, outlive
// every open and save; the program's own temporaries of killed saves (named
// with its marker) go at the open, and beside a file saved.
TEST_F(HostileLevelsFile, OnlyTheProgramsOwnTemporariesAreEverRemoved)
{
    const std::vector<std::string> designers = {".notes.backup",
                                                ".Room plan.draft1",
                                                ".L00.plist.before",
                                                ".Garden Path.plist.Ab12Cd",
                                                "Piece Sets/.notes.backup",
                                                "Piece Sets/.Garden Bricks.plist.before",
                                                "Sky Maps/.Room plan.draft1",
                                                "Sky Maps/.Garden Sky.plist.Zz99Yy"};
    for (const std::string& name : designers) {
        WriteFile(Adventure() + "/" + name, name);
        ASSERT_TRUE(hostile::Age(Adventure() + "/" + name, kStaleSaveSeconds + 60));
    }
    // A save of `name` in `folder` killed after it wrote its temporary: the temporary's name.
    auto killedSave = [](const std::string& folder, const char* name) {
        saveStopHOOK = [](const std::string&) { return true; };
        const auto before = Entries(folder);
        FILE* f = OpenFileInDirectory(name, folder, "wb");
        EXPECT_NE(f, nullptr);
        if (f) {
            fputs("half", f);
            EXPECT_EQ(CloseFile(&f), -1);
        }
        saveStopHOOK = nullptr;
        for (const std::string& e : Entries(folder))
            if (std::find(before.begin(), before.end(), e) == before.end()) return e;
        return std::string();
    };
    const std::vector<std::string> killed = {
        killedSave(Adventure(), "Garden Shed.plist"),
        "Piece Sets/" + killedSave(Adventure() + "/Piece Sets", "Garden Bricks.plist"),
        "Sky Maps/" + killedSave(Adventure() + "/Sky Maps", "Garden Sky.plist")};
    for (const std::string& name : killed)
        ASSERT_TRUE(fs::is_regular_file(Adventure() + "/" + name)) << name;

    ASSERT_TRUE(Menu_OpenLevelsFile("Sample Adventure"));
    for (const std::string& name : killed)
        EXPECT_FALSE(fs::exists(Adventure() + "/" + name)) << name << " is the program's own";
    for (const std::string& name : designers)
        EXPECT_EQ(ReadFile(Adventure() + "/" + name), name) << name << " is the designer's, after the open";

    // A save beside them sweeps its own file's killed temporaries only.
    const std::string again = killedSave(Adventure(), "Garden Path.plist");
    ASSERT_FALSE(again.empty());
    WindowRef w = OpenLevelWindow("Garden Path");
    ASSERT_NE(w, nullptr);
    RecordOfWindow(w)->windEditor.LevelChanged();
    NQP_ResponderClear();
    EXPECT_EQ(Menu_SaveLevel(false, false), FourCC("ok  "));
    EXPECT_FALSE(fs::exists(Adventure() + "/" + again));
    for (const std::string& name : designers)
        EXPECT_EQ(ReadFile(Adventure() + "/" + name), name) << name << " is the designer's, after the save";
}

} // namespace
} // namespace editortest

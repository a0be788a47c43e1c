// File > Options...: the start-level pop-up, what Save stores and writes,
// and what the dialog looks like.
#include "editor/fileoptions/FileOptionsKit.h"
#include "Commands.h"
#include "FileCommands.h"
#include "LevelsFileCommands.h"

#include <signal.h>
#include <sys/resource.h>

using namespace editortest;

namespace {

// The pop-up's items and its value when the dialog came up.
std::vector<std::string>& PopupSeen()
{
    // The list lives as long as the program and is shared by the tests, so it holds the last
    // reading made. A test that looks at it has to queue ReadPopup first.
    static std::vector<std::string> seen;
    return seen;
}
void ReadPopup(NQPWindow* w)
{
    // The names come in the pop-up's order, then the value as "value N", counted from 1. Two
    // levels give three strings; a file with no level gives just "value 0".
    PopupSeen() = PopupState(EngineWindow(w), kStartLevelPopupSignature, kStartLevelPopupControlID);
}

void PickStartLevel(int item)
{
    PickPopupItem(kStartLevelPopupSignature, kStartLevelPopupControlID, item);
}

std::string StartLevelOnDisk(const std::string& file)
{
    for (const auto& [key, value] : ReadOptions(OptionsPath(file)))
        if (key == "Start Level") return value;
    // A file without the key gives this text, so that it is told apart from a start level stored
    // as empty.
    return "(none)";
}

TEST_F(FileCommands, TheStartLevelIsPreselectedByItsExactBytesAndSaveStoresTheChoice)
{
    struct Case
    {
        const char* name;
        // Null stands for the name of the second level, which is not known until the pop-up has
        // been read.
        const char* startLevel; // before the dialog
        bool matchesSecond;     // it names the pop-up's second level exactly
        int pick;               // item chosen, 0 for none
        bool save;              // else Cancel
    };
    const Case cases[] = {
        {"exact name kept", nullptr, true, 0, true},
        {"other case is no match", "KEEP VAULT", false, 0, true},
        {"unknown name falls back to the first", "Nowhere", false, 0, true},
        {"choice stored", "", false, 2, true},
        {"cancel keeps everything", "Nowhere", false, 2, false},
    };
    ASSERT_TRUE(OpenWithPassword("Locked Keep", kLockedKeepPassword));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The pop-up's own order: its second item is the one matched exactly.
        NQP_ResponderClear();
        // This first dialog is cancelled and serves to learn the two names in the pop-up's order;
        // the check itself is made on the second dialog below.
        Call(ReadPopup);
        Press("not!");
        ASSERT_EQ(FileOptionsDialog(), FourCC("not!"));
        ASSERT_EQ(PopupSeen().size(), 3u) << "two levels and the value";
        const std::string first = PopupSeen()[0], second = PopupSeen()[1];
        // The name goes straight into memory, past the dialog and the disk, so the next dialog
        // comes up with a start level the file may not hold.
        CopyCString(c.startLevel ? c.startLevel : second.c_str(), filePREFS.startLevel);
        // The file still holds what the case before saved. For "cancel keeps everything" that is
        // the second level, stored by "choice stored", while memory says "Nowhere", so Cancel is
        // checked against this reading.
        const std::string onDiskBefore = StartLevelOnDisk("Locked Keep");

        NQP_ResponderClear();
        Call(ReadPopup);
        if (c.pick) PickStartLevel(c.pick);
        NQP_ResponderQueue(PressCommand(c.save ? FourCC("ok  ") : FourCC("not!")));
        DoMenuCommand(kFileMenu, kFileOptionsItem);
        // ReadPopup was queued ahead of the pick, so this is the preselection: "choice stored"
        // shows "value 1" here although item 2 is chosen afterwards.
        EXPECT_EQ(PopupSeen().back(), c.matchesSecond ? "value 2" : "value 1");
        // Save stores the item shown, not the name from before: "KEEP VAULT" matches nothing
        // exactly, item 1 is shown, and the first level's name is stored.
        std::string expected = c.pick == 2 ? second : c.matchesSecond ? second : first;
        // A case that cancels needs a start level of its own, since a null one cannot be made into
        // a string here.
        if (!c.save) expected = c.startLevel;
        EXPECT_EQ(Text(filePREFS.startLevel), expected);
        EXPECT_EQ(StartLevelOnDisk("Locked Keep"), c.save ? expected : onDiskBefore);
        EXPECT_EQ(OptionsKey("Locked Keep"), kLockedKeepPassword) << "the password is kept";
        ASSERT_EQ(NQP_ResponderRecords().size(), 1u);
        EXPECT_EQ(NQP_ResponderRecords()[0].name, "File Options");
    }
}

TEST_F(FileCommands, ALevelsFileWithNoLevelOffersNoneAndKeepsTheStartLevel)
{
    AnswerName("Empty Rooms");
    ASSERT_TRUE(Menu_NewLevelsFile());
    CopyCString("Somewhere", filePREFS.startLevel);
    NQP_ResponderClear();
    Call(ReadPopup);
    Press("ok  ");
    Menu_FileOptions();
    EXPECT_EQ(PopupSeen(), (std::vector<std::string>{"value 0"}));
    // With no item to choose, Save must not put an empty name in place of the one held, in memory
    // or in the file.
    EXPECT_EQ(Text(filePREFS.startLevel), "Somewhere");
    EXPECT_EQ(StartLevelOnDisk("Empty Rooms"), "Somewhere");
}

TEST_F(FileCommands, AnOptionsFileThatCannotBeWrittenSaysSoAndKeepsTheChoice)
{
    ASSERT_TRUE(Menu_OpenLevelsFile("Sample Adventure"));
    // On disk a start level no item is, so the choice below is new to the file
    // (options the file holds already are not written again).
    CopyCString("Nowhere", filePREFS.startLevel);
    ASSERT_EQ(SaveFileOptions(), 0);
    const std::string before = ReadFile(OptionsPath("Sample Adventure"));
    static rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit none = saved;
    // Just the soft limit drops to 0 bytes, so writing to a file fails. The hard limit stays,
    // which lets the soft one be raised again below.
    none.rlim_cur = 0;
    setrlimit(RLIMIT_FSIZE, &none);
    PickStartLevel(2);
    Press("ok  ");
    Press("ok  "); // the failure alert
    Menu_FileOptions();
    // The limit holds for the whole process, so it is put back before the checks. An ASSERT
    // between the two calls could return early and leave later tests unable to write.
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(DialogTexts().back(),
              "The options of the levels file \"Sample Adventure\" (Options.txt) could not "
              "be saved: it is too large for the limits set on this program or its disk. | " +
                  OptionsPath("Sample Adventure"));
    EXPECT_NE(Text(filePREFS.startLevel), "Nowhere") << "the choice stays in memory";
    EXPECT_FALSE(Text(filePREFS.startLevel).empty());
    EXPECT_EQ(ReadFile(OptionsPath("Sample Adventure")), before);
}

TEST_F(FileCommands, FileOptionsScreenshot)
{
    ASSERT_TRUE(Menu_OpenLevelsFile("Sample Adventure"));
    static std::string path;
    path = LevelsFilesEnvironment::BuildDir() + "/file-options.png";
    std::error_code ignored;
    // A picture left by an earlier run would pass the size check below even if no new one were
    // taken.
    fs::remove(path, ignored);
    // The grab is queued ahead of the Cancel press, while the dialog is still up to be drawn.
    Queue(kNQPRespondGrab, path);
    Press("not!");
    EXPECT_EQ(FileOptionsDialog(), FourCC("not!"));
    const NQPDialogRecord& r = NQP_ResponderRecords().at(0);
    EXPECT_EQ(r.title, "File Options");
    EXPECT_EQ(r.width, 280);
    EXPECT_EQ(r.height, 88);
    EXPECT_EQ(r.texts, (std::vector<std::string>{"Start Level"}));
    EXPECT_EQ(PngSize(path), (std::pair<UInt32, UInt32>{280, 88})) << "the picture is the dialog's content";
}

} // namespace

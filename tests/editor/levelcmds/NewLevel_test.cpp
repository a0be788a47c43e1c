// Level > New Level: the dialog, its checks, the file it writes and the set-up
// that follows.
#include <QString>

#include "LevelCmdsKit.h"
#include "LevelCommands.h"
#include "LevelFiles.h"

namespace {
using namespace levelcmdstest;

// An answer that puts a picture of the dialog at `path`. It does not close the dialog, so the
// press that does is queued after it.
NQPResponse Grab(const std::string& path)
{
    NQPResponse r;
    r.kind = kNQPRespondGrab;
    r.text = path;
    return r;
}

// Answers the New Level dialog: the name and the two room counts, then New.
void AnswerNewLevel(const std::string& name, const std::string& width, const std::string& height)
{
    // The answers are queued before the command that shows the dialog and taken in this order: the
    // fields have to be filled before the press that closes it.
    NQP_ResponderQueue(SetText(FourCC("name"), name));
    NQP_ResponderQueue(SetText(FourCC("wide"), width));
    NQP_ResponderQueue(SetText(FourCC("high"), height));
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
}

// Counts the dialogs of that name since the last NQP_ResponderClear, which empties the records as
// well as the queue.
int Records(const std::string& name)
{
    int n = 0;
    for (const NQPDialogRecord& r : NQP_ResponderRecords())
        n += r.name == name;
    return n;
}

class NewLevel : public LevelCmds
{
  protected:
    // Configure Piece Sets is cancelled and Jump To, when it comes, too.
    static void AnswerSetUp(bool jump)
    {
        // These go in after the answers to New Level itself, as the set-up dialogs come up once
        // that one has closed.
        NQP_ResponderQueue(PressCommand(FourCC("not!")));
        if (jump) NQP_ResponderQueue(PressCommand(FourCC("not!")));
    }
};

// A room is 20 by 14 cells, so 2 x 1 rooms give 40 x 14. Counts out of range are pulled in, not
// refused: "0" becomes 1 room, 20 cells wide, and "99" becomes 50 rooms, 50 * 14 = 700 cells high.
// Jump To is expected once there is more than one room in either direction.
TEST_F(NewLevel, OneRoomOpensWithoutJumpToAndTwoWithIt)
{
    struct Case
    {
        const char* name;
        const char* width;
        const char* height;
        SInt16 cellsH, cellsV;
        bool jump;
    } cases[] = {
        {"Meadow", "1", "1", 20, 14, false},
        {"Long Meadow", "2", "1", 40, 14, true},
        {"Clamped", "0", "99", 20, 700, true},
    };
    for (const Case& c : cases) {
        NQP_ResponderClear();
        AnswerNewLevel(c.name, c.width, c.height);
        AnswerSetUp(c.jump);
        Choose(132, 1);
        // A Jump To that failed to come would leave its Cancel in the queue.
        EXPECT_EQ(NQP_ResponderPending(), 0) << c.name;
        ASSERT_TRUE(std::filesystem::is_regular_file(LevelPath(c.name))) << c.name;
        ASSERT_NE(levelEDIT, nullptr) << c.name;
        EXPECT_EQ(NQP_WindowTitle(PlatformWindow(levelEDIT->window)), c.name);
        EXPECT_EQ(levelEDIT->level->sizeX, c.cellsH) << c.name;
        EXPECT_EQ(levelEDIT->level->sizeY, c.cellsV) << c.name;
        EXPECT_EQ(levelEDIT->level->NumLayers(), 9);
        EXPECT_EQ(Records("Jump To"), c.jump ? 1 : 0) << c.name;
        EXPECT_GT(LevelItem(c.name), 0) << c.name;
        EXPECT_NE(psetWIND, nullptr) << c.name << ": the palette opens";
        // A second Level, read from the file, so that the piece sets checked below are the ones
        // written and not the ones in the editor's memory.
        Level onDisk;
        onDisk.SetupFolders(mainLevelsFILE, levelsFILE);
        FILE* file = OpenFileInDirectory((std::string(c.name) + ".plist").c_str(), levelsFILE, "rb");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(onDisk.Load(file, false, true), 0);
        CloseFile(&file);
        ASSERT_EQ(onDisk.psetName.Size(), 2u);
        EXPECT_EQ(Text(onDisk.psetName[0]), "Basic Stamps");
        EXPECT_EQ(Text(onDisk.psetName[1]), "Basic Stuff");
        CloseAllLevelWindows();
    }
}

TEST_F(NewLevel, AnEmptyNameKeepsNewDisabled)
{
    // "Untitled" typed away, wherever the insertion point is.
    NQPResponse focus;
    focus.kind = kNQPRespondFocus;
    focus.command = FourCC("name");
    NQP_ResponderQueue(focus);
    // Eight of each key for the eight letters of "Untitled": with the insertion point after the
    // third letter, 8 erases the three before it and 0x7F the five after it, and the spare keys
    // find nothing to erase.
    for (int key : {8, 0x7F})
        for (int i = 0; i < 8; ++i) {
            NQPResponse erase;
            erase.kind = kNQPRespondKey;
            erase.key = key;
            NQP_ResponderQueue(erase);
        }
    // Runs after the keys while the dialog is still up; the Cancel queued next takes the button
    // away.
    NQP_ResponderQueue(Call([](NQPWindow* w) {
        NQPControl* button = FindByCommand(NQP_RootControl(w), FourCC("ok  "));
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(NQP_IsControlActive(button));
    }));
    NQP_ResponderQueue(PressCommand(FourCC("not!")));
    Menu_NewLevel();
    EXPECT_EQ(CountLevelWindows(), 0);
    EXPECT_FALSE(std::filesystem::exists(LevelPath("Untitled")));
}

TEST_F(NewLevel, NamesThatAreRefused)
{
    struct Case
    {
        // `alert` may be just a part of the text. U+2068 and U+2069, also written here as the
        // bytes E2 81 A8 and E2 81 A9, open and close a Unicode isolate, which keeps the direction
        // of the typed name from reordering the sentence around it.
        std::string typed, alert;
    } cases[] = {
        {"Garden Path", "There is already a level named \"Garden Path.\"  Please choose a different name."},
        {"Tower Top", "There is already a level named \"Tower Top.\"  Please choose a different name."},
        {"a/b", "The name \"a/b\" cannot be used.  Please use a different name."},
        {"..", "The name \"..\" cannot be used.  Please use a different name."},
        {"<Hall>", "The name \"<Hall>\" cannot be used.  Please use a different name."},
        {"Tab\there", "cannot be used."},
        {"Snow \xE2\x98\x83", "\"\xE2\x81\xA8Snow \xE2\x98\x83\xE2\x81\xA9\" cannot be used: the files "
                              "cannot store the character \"\xE2\x98\x83\"."},
        // Right-to-left names stay inside their quotes: the sentence reads left to right.
        {"\u0645\u0633\u062A\u0648\u0649 2",
         "\"\u2068\u0645\u0633\u062A\u0648\u0649 2\u2069\" cannot be used: the "
         "files cannot store the character \"\u0645\"."},
        {"\u05E9\u05DC\u05D1 (3)",
         "\"\u2068\u05E9\u05DC\u05D1 (3)\u2069\" cannot be used: the files cannot store "
         "the character \"\u05E9\"."},
    };
    for (const Case& c : cases) {
        NQP_ResponderClear();
        NQP_ResponderQueue(SetText(FourCC("name"), c.typed));
        // A refusal leads back to the dialog, so the queue holds the press of New, the alert's OK,
        // a look at the dialog beneath and the Cancel that leaves it.
        NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
        NQP_ResponderQueue(PressCommand(FourCC("ok  "))); // the alert, a sheet on the dialog
        NQP_ResponderQueue(Call([](NQPWindow* w) {
            // Still open, with the name as typed.
            EXPECT_EQ(NQP_DialogName(w), "New Level");
        }));
        NQP_ResponderQueue(PressCommand(FourCC("not!")));
        Menu_NewLevel();
        EXPECT_EQ(DialogsSaying(c.alert), 1) << c.typed;
        // As the alert lays its text out: the paragraph's direction is its first strong letter's.
        for (const NQPDialogRecord& r : NQP_ResponderRecords())
            for (const std::string& t : r.texts)
                if (t.find("cannot be used") != std::string::npos) {
                    EXPECT_FALSE(QString::fromStdString(t).isRightToLeft()) << t;
                }
        EXPECT_EQ(NQP_ResponderPending(), 0) << c.typed;
        EXPECT_EQ(CountLevelWindows(), 0) << c.typed;
    }
    // Taken as a path, "a/b" would need a folder "a" among the levels.
    EXPECT_FALSE(std::filesystem::exists(levelsFILE + "/a"));
}

TEST_F(NewLevel, AFailedWriteOpensNothing)
{
    // The folder is made from the hook and not before the dialog, so the name is still free when
    // it is typed and the alert expected below is about the write, not about a name in use.
    levelNameCheckedHOOK = [](const unsigned char* name) {
        // Something takes the file's place: the finished write cannot land.
        std::filesystem::create_directory(LevelPath(Text(name)));
    };
    AnswerNewLevel("Blocked", "1", "1");
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    Menu_NewLevel();
    // One alert, naming the file and the reason.
    EXPECT_EQ(DialogsSaying("The level file \"Blocked.plist\" could not be saved: a folder has its name."),
              1);
    EXPECT_EQ(CountLevelWindows(), 0);
}

TEST_F(NewLevel, AFailedOpenRunsNoSetUpAndLeavesTheOtherLevel)
{
    WindowRef garden = OpenFromMenu("Garden Path");
    ASSERT_NE(garden, nullptr);
    LevelEditor* gardenEditor = levelEDIT;
    // The load reports -1, an error, so New Level gets past the name and the write and fails at
    // opening the level.
    openLevelLoadHOOK = [](SInt16) { return SInt16(-1); };
    AnswerNewLevel("Doomed", "2", "2");
    NQP_ResponderQueue(PressCommand(FourCC("ok  "))); // "Error opening level"
    NQP_ResponderQueue(PressCommand(FourCC("not!"))); // would be Configure Piece Sets
    Menu_NewLevel();
    EXPECT_EQ(DialogsSaying("Error opening level \"Doomed.\""), 1);
    // The Cancel queued last is there to be left over: a set-up dialog would have taken it and
    // brought the count to 0.
    EXPECT_EQ(NQP_ResponderPending(), 1) << "no Configure Piece Sets, no Jump To";
    NQP_ResponderClear(); // the answer left for the dialog that must not open
    EXPECT_EQ(levelEDIT, gardenEditor);
    EXPECT_FALSE(gardenEditor->changed);
    EXPECT_EQ(CountLevelWindows(), 1);
}

TEST_F(NewLevel, Screenshots)
{
    const std::string dialogPng = LevelWindowEnvironment::BuildDir() + "/levelcmds-new-level.png";
    const std::string jumpPng = LevelWindowEnvironment::BuildDir() + "/levelcmds-jump-to.png";
    // Pictures left by an earlier run would satisfy the size checks at the end.
    std::filesystem::remove(dialogPng);
    std::filesystem::remove(jumpPng);
    NQP_ResponderQueue(Grab(dialogPng));
    NQP_ResponderQueue(PressCommand(FourCC("not!")));
    Menu_NewLevel();
    ASSERT_NE(OpenFromMenu("Garden Path"), nullptr);
    NQP_ResponderQueue(Grab(jumpPng));
    NQP_ResponderQueue(PressCommand(FourCC("not!")));
    JumpToDialog();
    const auto& records = NQP_ResponderRecords();
    // Records stand in the order the dialogs came up: New Level first, then Jump To.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].width, 300);
    EXPECT_EQ(records[0].height, 168);
    EXPECT_EQ(records[1].width, 144);
    EXPECT_EQ(records[1].height, 188);
    EXPECT_TRUE(records[1].sheet);
    EXPECT_EQ(records[1].title, "Jump To");
    EXPECT_TRUE(std::filesystem::file_size(dialogPng) > 0);
    EXPECT_TRUE(std::filesystem::file_size(jumpPng) > 0);
}

} // namespace

// Level > Rename Level, Level > Delete Level and View > Jump To.
#include "NQ_World.h"
#include "LevelCmdsKit.h"
#include "LevelCommands.h"

namespace {
using namespace levelcmdstest;

// Only the text: each caller queues a PressCommand after it to answer the dialog.
NQPResponse Input(const std::string& text)
{
    return SetText(FourCC("inpu"), text);
}

// The answer that leaves other levels' exits leading to the old name.
constexpr OSType kLeave = FourCC("dont");

TEST_F(LevelCmds, RenameRefusesTakenAndUnusableNames)
{
    ASSERT_NE(OpenFromMenu("Garden Path"), nullptr);
    // The level's own current name counts as taken, just like another level's. The last two cases
    // are refused for their characters and get the other wording.
    struct Case
    {
        std::string typed, alert;
    } cases[] = {
        {"Garden Path", "There is already a level named \"Garden Path.\"  Please choose a different name."},
        {"Garden Shed", "There is already a level named \"Garden Shed.\"  Please choose a different name."},
        {"a/b", "The name \"a/b\" cannot be used.  Please use a different name."},
        {"Hall>", "The name \"Hall>\" cannot be used.  Please use a different name."},
    };
    for (const Case& c : cases) {
        // Drops the records and leftover answers of the case before, so that the counts below
        // belong to this name alone.
        NQP_ResponderClear();
        NQP_ResponderQueue(Input(c.typed));
        NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
        NQP_ResponderQueue(PressCommand(FourCC("ok  "))); // the refusal
        NQP_ResponderQueue(PressCommand(FourCC("not!"))); // asked again: Cancel
        Choose(132, 2);
        EXPECT_EQ(DialogsSaying(c.alert), 1) << c.typed;
        // An empty queue shows that the name dialog came back after the refusal and took the
        // Cancel.
        EXPECT_EQ(NQP_ResponderPending(), 0) << c.typed;
        EXPECT_EQ(Text(levelEDIT->level->name), "Garden Path") << c.typed;
        EXPECT_TRUE(std::filesystem::is_regular_file(LevelPath("Garden Path"))) << c.typed;
    }
}

TEST_F(LevelCmds, RenameToABuiltInNameMovesFileTitleMenuAndStartLevel)
{
    // The start level is the one about to be renamed and is saved to disk first, so the last check
    // can tell that the rename rewrote the preference there too.
    CopyCString("Garden Path", filePREFS.startLevel);
    ASSERT_EQ(SaveFileOptions(), 0);
    WindowRef w = OpenFromMenu("Garden Path");
    ASSERT_NE(w, nullptr);
    const std::string bytes = ReadFile(LevelPath("Garden Path"));
    // With an edit pending, the rename has to move the file's bytes as they are: it may neither
    // save the edit nor forget it.
    levelEDIT->LevelChanged();
    NQP_ResponderQueue(Input("Tower Top"));
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    NQP_ResponderQueue(PressCommand(kLeave)); // Garden Shed's exits
    Choose(132, 2);
    // One record is the name dialog, which takes the text and the OK, the other the question about
    // exits. A refusal would add a third.
    EXPECT_TRUE(NQP_ResponderRecords().size() == 2u) << "no refusal";
    EXPECT_FALSE(std::filesystem::exists(LevelPath("Garden Path")));
    EXPECT_EQ(ReadFile(LevelPath("Tower Top")), bytes);
    EXPECT_EQ(Text(levelEDIT->level->name), "Tower Top");
    EXPECT_EQ(NQP_WindowTitle(PlatformWindow(w)), "Tower Top");
    EXPECT_EQ(LevelItem("Garden Path"), 0);
    ASSERT_GT(LevelItem("Tower Top"), 0);
    EXPECT_TRUE(NQP_IsMenuItemChecked(NQP_GetMenuHandle(132), LevelItem("Tower Top")));
    EXPECT_TRUE(levelEDIT->changed) << "the content's changes stay";
    EXPECT_EQ(StartLevelOnDisk(), "Tower Top");
}

TEST_F(LevelCmds, ARenameTheFileSystemRefusesChangesNothing)
{
    WindowRef w = OpenFromMenu("Garden Path");
    ASSERT_NE(w, nullptr);
    // Runs once the name has passed the check, so the clash is met by the rename itself and not by
    // the taken-name refusal.
    levelNameCheckedHOOK = [](const unsigned char* name) {
        // Another program takes the name between the check and the rename.
        WriteFile(LevelPath(Text(name)), "someone else's");
    };
    NQP_ResponderQueue(Input("Orchard"));
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    NQP_ResponderQueue(PressCommand(kLeave)); // Garden Shed's exits
    // Dismisses the error alert, which comes after the question about exits has been answered.
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    Choose(132, 2);
    EXPECT_EQ(DialogsSaying("There was an error renaming the level."), 1);
    EXPECT_EQ(ReadFile(LevelPath("Orchard")), "someone else's");
    EXPECT_TRUE(std::filesystem::is_regular_file(LevelPath("Garden Path")));
    EXPECT_EQ(Text(levelEDIT->level->name), "Garden Path");
    EXPECT_EQ(NQP_WindowTitle(PlatformWindow(w)), "Garden Path");
}

TEST_F(LevelCmds, DeleteCancelKeepsAndOKRemovesWithoutASaveOffer)
{
    CopyCString("Garden Path", filePREFS.startLevel);
    ASSERT_EQ(SaveFileOptions(), 0);
    // The only place in the world is Garden Path's: the places file goes with it.
    WorldPlaces places;
    places.places["Garden Path"] = {4, 4};
    ASSERT_EQ(SaveWorldPlaces(levelsFILE, places), 0);
    ASSERT_NE(OpenFromMenu("Garden Path"), nullptr);
    // Gives the window something unsaved, so that closing it could prompt an offer to save.
    levelEDIT->LevelChanged();

    NQP_ResponderQueue(PressCommand(FourCC("not!")));
    Choose(132, 4);
    EXPECT_EQ(DialogsSaying("Are you sure you want to delete the level \"Garden Path\"?"), 1);
    EXPECT_TRUE(std::filesystem::is_regular_file(LevelPath("Garden Path")));
    EXPECT_EQ(CountLevelWindows(), 1);

    // Without this the cancelled question would still be on record and the count of one below
    // would fail.
    NQP_ResponderClear();
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    Choose(132, 4);
    EXPECT_EQ(NQP_ResponderRecords().size(), 1u) << "no save offer";
    EXPECT_FALSE(std::filesystem::exists(LevelPath("Garden Path")));
    EXPECT_EQ(CountLevelWindows(), 0);
    EXPECT_EQ(LevelItem("Garden Path"), 0);
    EXPECT_GT(LevelItem("Garden Shed"), 0);
    EXPECT_EQ(StartLevelOnDisk(), "");
    EXPECT_FALSE(std::filesystem::exists(levelsFILE + "/World.places"));
}

TEST_F(LevelCmds, JumpToAnchors)
{
    WriteLevel("Wide", 60, 28); // 3 x 2 rooms
    WriteLevel("Single", 20, 14);
    BuildLevelMenu();
    // Anchors run row by row, three to a row: column is anchor % 3, row is anchor / 3. A room is
    // 640 by 448 pixels, so Wide (1920 by 896) scrolls at most 1280 across and 448 down, and the
    // middle anchors take half of that. Anchor 5 is column 2, row 1: (1280, 224). Single has no
    // room to scroll, so its anchors all give (0, 0).
    struct Case
    {
        const char* level;
        SInt8 anchor;
        SInt16 x, y;
    } cases[] = {
        {"Wide", 0, 0, 0},      {"Wide", 1, 640, 0},    {"Wide", 2, 1280, 0}, {"Wide", 3, 0, 224},
        {"Wide", 4, 640, 224},  {"Wide", 5, 1280, 224}, {"Wide", 6, 0, 448},  {"Wide", 7, 640, 448},
        {"Wide", 8, 1280, 448}, {"Single", 0, 0, 0},    {"Single", 4, 0, 0},  {"Single", 8, 0, 0},
    };
    for (const Case& c : cases) {
        NQP_ResponderClear();
        // The window stays open between anchors of one level, so each jump starts where the last
        // one ended and must not depend on that position.
        if (!levelEDIT || Text(levelEDIT->level->name) != c.level) {
            CloseAllLevelWindows();
            ASSERT_NE(OpenFromMenu(c.level), nullptr);
        }
        NQP_ResponderQueue(PressAnchor(c.anchor));
        Choose(131, 4);
        // No case expects -1, so a GetXY that wrote nothing would fail.
        SInt16 x = -1, y = -1;
        levelEDIT->level->GetXY(&x, &y);
        EXPECT_EQ(x, c.x) << c.level << " " << int(c.anchor);
        EXPECT_EQ(y, c.y) << c.level << " " << int(c.anchor);
    }
}

TEST_F(LevelCmds, JumpToCancelKeepsThePositionAndReopensThePalette)
{
    WriteLevel("Wide", 60, 28);
    BuildLevelMenu();
    ASSERT_NE(OpenFromMenu("Wide"), nullptr);
    // Starts away from the top-left corner, so a Cancel that reset the view would show.
    JumpTo(4);
    OpenPieceSetWindow();
    ASSERT_NE(psetWIND, nullptr);
    // Runs while the sheet is up, so it has to be queued ahead of the Cancel that ends it.
    NQP_ResponderQueue(Call([](NQPWindow*) { EXPECT_EQ(psetWIND, nullptr) << "closed meanwhile"; }));
    NQP_ResponderQueue(PressCommand(FourCC("not!")));
    // The result is the command of the button that closed the sheet; with no level window it is 0,
    // as checked further down.
    EXPECT_EQ(JumpToDialog(), FourCC("not!"));
    SInt16 x = -1, y = -1;
    levelEDIT->level->GetXY(&x, &y);
    EXPECT_EQ(x, 640);
    EXPECT_EQ(y, 224);
    EXPECT_NE(psetWIND, nullptr);

    CloseAllLevelWindows();
    EXPECT_EQ(JumpToDialog(), 0u) << "no level window";
    EXPECT_TRUE(NQP_ResponderRecords().empty()) << "no sheet without a level";
}

} // namespace

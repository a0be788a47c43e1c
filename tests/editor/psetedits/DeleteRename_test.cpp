// Delete and Rename Piece Set: the chooser, the sweep over the levels file,
// the set's files and the grid.
#include "editor/psetedits/PsetEditsKit.h"
#include "PieceSetDialogs.h"
#include "PieceSetsLayout.h"
#include "LevelTerrain.h"
#include "NQ_Terrains.h"

#include <algorithm>
#include <functional>
#include <map>

namespace {
using namespace pseteditstest;

// Ticks the warning's "Remove from all" box without closing the dialog, so an Ok() has to be
// queued after it. Queued at the first level's warning, it lets the sweep go on through the other
// levels without asking again.
NQPResponse ToggleRemoveAll()
{
    NQPResponse r;
    r.kind = kNQPRespondToggle;
    r.text = "Remove from all";
    return r;
}

// Looks the level up by name through DiskLevel instead of asking the open level, so the answer
// shows what a command saved and not just what the editor holds.
bool Names(const std::string& level, const std::string& set)
{
    DiskLevel disk(level);
    const std::vector<std::string> sets = disk.Sets();
    return std::find(sets.begin(), sets.end(), set) != sets.end();
}

// Saves of level files, counted by name; none is refused.
std::map<std::string, int>& SavesSeen()
{
    // The counts last for the whole test program, so a test has to clear them just before it sets
    // the hook, or saves counted in an earlier test would be added to its own.
    static std::map<std::string, int> seen;
    return seen;
}
bool CountSave(const std::string& target)
{
    // The key is what follows the last slash: a save to "levels/Garden Path.plist" counts under
    // "Garden Path.plist". With no slash, rfind gives npos, adding 1 wraps it to 0, and the whole
    // string is the key.
    SavesSeen()[target.substr(target.rfind('/') + 1)]++;
    return false;
}

class PsetCommands : public PsetEdits
{
  protected:
    void SetUp() override
    {
        PsetEdits::SetUp();
        // Lays out custom grid 1 from the sets present at this point. A test that writes another
        // set must call this again before the grid shows it.
        InitPieceSetsLayout(1);
    }
    void TearDown() override
    {
        // Both hooks are globals, and a failed ASSERT leaves a test body before its own clean-up.
        // Putting them back here keeps a refused save or rename from reaching the next test.
        saveFailHOOK = nullptr;
        renamePsetFilePROC = RenameNoReplace;
        PsetEdits::TearDown();
        InitPieceSetsLayout(1);
    }
    // Three levels placing Garden Bricks pieces, listed before the sample's two.
    void MakeUsers()
    {
        // The set list puts Garden Bricks in slot 1, and the brick at (3, 10) is the cell the
        // delete tests look at afterwards. The hero start is there because a level without one is
        // refused when saved.
        for (const char* name : {"Del A", "Del B", "Del C"})
            MakeLevel(name, {"Basic Stamps", kBricks}, {{8, 0, kHeroStart}, {3, 10, Brick(1, 0)}});
        for (const char* name : {"Del A", "Del B", "Del C", "Garden Path", "Garden Shed"})
            before[name] = ReadFile(LevelPath(name));
    }
    // Gives one entry for each slot, with an empty string for a free one, so an index is a slot
    // number. Tests can then clear one entry and compare the whole grid to show that no other slot
    // moved.
    std::vector<std::string> GridNames()
    {
        std::vector<std::string> names;
        for (UInt32 s = 0; s < psetGRID[1].Size(); ++s)
            names.push_back(std::string(Str(psetGRID[1][s].name)));
        return names;
    }
    // The bytes of each level file by level name, taken by MakeUsers before the command runs.
    // Loops over it cover the three levels made there and the sample's two.
    std::map<std::string, std::string> before;
};

// ---- Delete ------------------------------------------------------------------------

TEST_F(PsetCommands, DeletingASetNoLevelUsesGoesStraightToTheConfirmation)
{
    // This base belongs to the custom grid's second slot, the first being held by Garden Bricks,
    // which is why the name is expected at grid[1] below.
    WriteSet("Lonely Set", 30740);
    // Its terrain marks go with it.
    TerrainSet marks;
    marks.terrains.push_back({"moss", 40, 160, 60});
    MarkCornerLayout(&marks, 0, 1);
    WriteFile(SetFile("Lonely Set", ".terrains"), TerrainsText(marks));
    InitPieceSetsLayout(1);
    std::vector<std::string> grid = GridNames();
    ASSERT_EQ(grid[1], "Lonely Set");
    MakeUsers();
    // Answers are taken in the order queued: the popup choice and the first Ok() belong to the
    // chooser, the second Ok() to the confirmation. That makes two dialogs for three answers, and
    // a warning about a level in use would raise the record count.
    NQP_ResponderQueue(ChoosePopup("Piece Set", SetChooserItem("Lonely Set")));
    NQP_ResponderQueue(Ok());
    NQP_ResponderQueue(Ok());
    DeletePieceSetDialog();
    ASSERT_EQ(NQP_ResponderRecords().size(), 2u);
    EXPECT_EQ(NQP_ResponderRecords()[0].title, "Delete Piece Set");
    EXPECT_EQ(DialogsSaying("Are you sure you want to delete the piece set \"Lonely Set?\""), 1);
    EXPECT_FALSE(std::filesystem::exists(SetFile("Lonely Set")));
    EXPECT_FALSE(std::filesystem::exists(SetFile("Lonely Set", ".png")));
    EXPECT_FALSE(std::filesystem::exists(SetFile("Lonely Set", ".terrains")));
    grid[1].clear();
    EXPECT_EQ(GridNames(), grid) << "exactly its slot is freed";
    // These levels use Garden Bricks and not the deleted set, so the sweep must leave them byte
    // for byte as they were, not merely equal in content.
    for (const auto& [name, bytes] : before)
        EXPECT_EQ(ReadFile(LevelPath(name)), bytes) << name;
    EXPECT_EQ(psetDLOG, nullptr);
    EXPECT_EQ(progressDLOG, nullptr);
}

TEST_F(PsetCommands, RemoveFromAllAsksOnceAndDeletingTheCurrentSetMovesDownAndEmptiesTheBrush)
{
    MakeUsers();
    // The open level is the second of the three, so it is changed on disk by the sweep while the
    // editor still holds it, and it has to be read again afterwards.
    ASSERT_NE(Open("Del B"), nullptr);
    bricksSlot = SlotOf(level, kBricks);
    ASSERT_EQ(bricksSlot, 1);
    editor->ChoosePieceSet(bricksSlot, 1);
    Choose(1, 0, 1, 1);
    // Makes sure the brush holds something now. Without this, the loop at the end that finds it
    // empty would prove nothing.
    ASSERT_NE(editor->pieceBuff[0], 0);
    std::vector<std::string> grid = GridNames();

    NQP_ResponderQueue(Ok()); // the only set: item 1
    NQP_ResponderQueue(ToggleRemoveAll());
    NQP_ResponderQueue(Ok());
    NQP_ResponderQueue(Ok()); // the confirmation
    DeletePieceSetDialog();
    // The chooser, one warning and the confirmation. Five levels use the set, so without the
    // ticked box there would be a warning for each of them.
    EXPECT_EQ(NQP_ResponderRecords().size(), 3u);
    EXPECT_EQ(DialogsSaying("WARNING:  The level \"Del A\" is using this piece set."), 1);
    for (const auto& [name, bytes] : before) {
        EXPECT_FALSE(Names(name, kBricks)) << name;
        EXPECT_EQ(DiskLevel(name).Cell(3, 10), 0) << name;
    }
    for (const char* ending : {".plist", ".png"})
        EXPECT_FALSE(std::filesystem::exists(SetFile(kBricks, ending)));
    grid[0].clear();
    EXPECT_EQ(GridNames(), grid);

    // The open level read again without the set; the set below is current.
    EXPECT_EQ(LevelSetNames(level), std::vector<std::string>{"Basic Stamps"});
    EXPECT_EQ(editor->curPset, 0);
    for (UInt32 i = 0; i < editor->pieceBuff.Size(); ++i)
        ASSERT_EQ(editor->pieceBuff[i], 0) << i;
}

TEST_F(PsetCommands, ASetAboveTheDeletedOneStaysCurrentWithItsBrush)
{
    MakeUsers();
    // Garden Bricks sits in slot 1 between two built-in sets, so removing it moves Basic Stuff
    // from slot 2 to slot 1. The current set's index has to follow that move while the brush keeps
    // its piece.
    MakeLevel("Del Mid", {"Basic Stamps", kBricks, "Basic Stuff"}, {{8, 0, kHeroStart}});
    ASSERT_NE(Open("Del Mid"), nullptr);
    const SInt8 stuff = SlotOf(level, "Basic Stuff");
    ASSERT_EQ(stuff, 2);
    editor->ChoosePieceSet(stuff, 1);
    PieceSet* set = level->pset[UInt32(stuff)];
    editor->SelectLayer(set->Layer(0));
    Rect sel = {0, 0, 24, 24};
    editor->chosenRect = sel;
    editor->FillBuffer(&sel);
    const long brush = editor->pieceBuff[0];
    ASSERT_GT(brush, 0);

    NQP_ResponderQueue(Ok());
    NQP_ResponderQueue(ToggleRemoveAll());
    NQP_ResponderQueue(Ok());
    // The confirmation comes after the sweep, when the levels are already saved without the set.
    // Cancelling here therefore spares the set's files but does not put the set back into the
    // levels.
    NQP_ResponderQueue(Cancel()); // the files are kept: only the levels change
    DeletePieceSetDialog();
    EXPECT_EQ(LevelSetNames(level), (std::vector<std::string>{"Basic Stamps", "Basic Stuff"}));
    EXPECT_EQ(editor->curPset, 1) << "Basic Stuff, one slot lower now";
    EXPECT_EQ(editor->pieceBuff[0], brush);
    EXPECT_TRUE(std::filesystem::exists(SetFile(kBricks)));
}

TEST_F(PsetCommands, CancellingAtTheThirdLevelKeepsTheFirstTwoSavedAndTheSetsFiles)
{
    MakeUsers();
    ASSERT_NE(Open("Del A"), nullptr);
    const std::string plist = ReadFile(SetFile(kBricks));
    // The chooser first, then a warning each for Del A, Del B and Del C. The box is not ticked, so
    // every level asks for itself, and Cancel falls on the third.
    NQP_ResponderQueue(Ok());
    NQP_ResponderQueue(Ok());
    NQP_ResponderQueue(Ok());
    NQP_ResponderQueue(Cancel());
    DeletePieceSetDialog();
    EXPECT_EQ(NQP_ResponderRecords().size(), 4u) << "the chooser and three warnings, no confirmation";
    // Each level is saved as its own warning is accepted, and a later Cancel does not undo that.
    // This differs from Rename, which puts the levels back when it cannot finish.
    EXPECT_FALSE(Names("Del A", kBricks));
    EXPECT_FALSE(Names("Del B", kBricks));
    for (const char* kept : {"Del C", "Garden Path", "Garden Shed"})
        EXPECT_EQ(ReadFile(LevelPath(kept)), before[kept]) << kept;
    EXPECT_EQ(ReadFile(SetFile(kBricks)), plist);
    EXPECT_EQ(GridNames()[0], kBricks);
    EXPECT_EQ(LevelSetNames(level), std::vector<std::string>{"Basic Stamps"})
        << "the open level was read again";
}

// The marks the editor holds of a deleted set go with it: a set made later
// under its name starts without them.
TEST_F(PsetCommands, ADeletedSetsMarksAreNotGivenToTheNextSetOfItsName)
{
    // Drops marks held from earlier tests, so the first TerrainsOf below has to take them from the
    // file written here.
    ForgetTerrains();
    WriteSet("Lonely Set", 30740);
    TerrainSet marks;
    marks.terrains.push_back({"moss", 40, 160, 60});
    MarkCornerLayout(&marks, 0, 1);
    WriteFile(SetFile("Lonely Set", ".terrains"), TerrainsText(marks));
    const std::string folder = std::filesystem::path(SetFile("Lonely Set")).parent_path().string();
    // TerrainsOf is given only a name and a folder to go by, so a PieceSet with nothing but its
    // name filled in is enough; the set need not be in an open level.
    PieceSet lonely;
    CopyCString("Lonely Set", lonely.name);
    ASSERT_TRUE(*TerrainsOf(&lonely, folder) == marks) << "held as the Terrain tool holds them";
    InitPieceSetsLayout(1);
    MakeUsers();
    NQP_ResponderQueue(ChoosePopup("Piece Set", SetChooserItem("Lonely Set")));
    NQP_ResponderQueue(Ok());
    NQP_ResponderQueue(Ok());
    DeletePieceSetDialog();
    ASSERT_FALSE(std::filesystem::exists(SetFile("Lonely Set", ".terrains")));
    // Written again with the same name but no .terrains file. Marks found now could only be the
    // ones held in memory since before the deletion.
    WriteSet("Lonely Set", 30740);
    EXPECT_TRUE(TerrainsOf(&lonely, folder)->Empty())
        << "the new set is given " << TerrainsOf(&lonely, folder)->marks.size() << " marked pieces";
}

// ---- Rename ------------------------------------------------------------------------

class RenameSet : public PsetCommands
{
  protected:
    // Only queues the answers for the chooser and the name prompt; the caller then runs
    // RenamePieceSetDialog. Answers to any alert that follows must be queued between the two,
    // since they are taken in order.
    void Rename(int item, const std::string& to)
    {
        NQP_ResponderQueue(ChoosePopup("Piece Set", item));
        NQP_ResponderQueue(Ok());
        NQP_ResponderQueue(Type(to));
        NQP_ResponderQueue(Ok());
    }
};

TEST_F(RenameSet, EveryLevelNamingTheSetIsSavedOnceWithTheNewNameAndTheFilesFollow)
{
    OpenBricksLevel();
    const std::string picture = ReadFile(SetFile(kBricks, ".png"));
    TerrainSet marked;
    marked.terrains.push_back({"moss", 40, 160, 60});
    MarkBlobLayout(&marked, 0, 1);
    const std::string marks = TerrainsText(marked);
    WriteFile(SetFile(kBricks, ".terrains"), marks);
    // Cleared after the set-up, which saves levels of its own, so that the counts below belong to
    // the rename alone.
    SavesSeen().clear();
    saveFailHOOK = CountSave;
    Rename(1, "Moss Bricks");
    RenamePieceSetDialog();
    saveFailHOOK = nullptr;
    EXPECT_EQ(NQP_ResponderRecords().size(), 2u) << "the chooser and the prompt, no alert";
    for (const char* name : {"Garden Path.plist", "Garden Shed.plist", "Edit Test.plist"})
        EXPECT_EQ(SavesSeen()[name], 1) << name;
    // The set's files are moved to the new name, not saved afresh, so no save may name them.
    // count() is used here because operator[] would add the missing key.
    EXPECT_EQ(SavesSeen().count("Garden Bricks.plist"), 0u) << "no set file is written";
    for (const char* name : {"Garden Path", "Garden Shed", "Edit Test"})
        EXPECT_TRUE(Names(name, "Moss Bricks")) << name;
    EXPECT_EQ(FilesOf(kBricks), std::vector<std::string>{});
    EXPECT_EQ(FilesOf("Moss Bricks"), (std::vector<std::string>{".plist", ".png", ".terrains"}));
    EXPECT_EQ(ReadFile(SetFile("Moss Bricks", ".png")), picture);
    EXPECT_EQ(ReadFile(SetFile("Moss Bricks", ".terrains")), marks);
    EXPECT_EQ(LevelSetNames(level).back(), "Moss Bricks") << "the open level was read again";
    EXPECT_EQ(GridNames()[0], kBricks) << "the grid keeps the old name";
    EXPECT_EQ(psetDLOG, nullptr);
}

// The marks go with the new name, readable and equal, and none stay behind
// under the old one for a set given it later.
TEST_F(RenameSet, TheMarksHeldGoWithTheNewNameAndNoneStayUnderTheOld)
{
    ForgetTerrains();
    OpenBricksLevel();
    TerrainSet marked;
    marked.terrains.push_back({"moss", 40, 160, 60});
    marked.terrains.push_back({"water", 16, 32, 240});
    MarkBlobLayout(&marked, 0, 1);
    // Starts at piece 47, past the blob layout that begins at piece 0, so the two terrains mark
    // different pieces and both must survive the rename.
    MarkCornerLayout(&marked, 47, 2);
    WriteFile(SetFile(kBricks, ".terrains"), TerrainsText(marked));
    const std::string folder = SetFolderOf(*editor, Bricks());
    ASSERT_TRUE(*TerrainsOf(Bricks(), folder) == marked) << "held as the Terrain tool holds them";
    Rename(1, "Moss Bricks");
    RenamePieceSetDialog();
    // Looked up afresh because the open level was read again during the rename; a PieceSet pointer
    // taken before it must not be used now.
    const SInt8 slot = SlotOf(level, "Moss Bricks");
    ASSERT_GE(slot, 0);
    PieceSet* renamed = level->pset[UInt32(slot)];
    ASSERT_NE(renamed, nullptr);
    EXPECT_TRUE(*TerrainsOf(renamed, folder) == marked);
    TerrainSet read;
    std::string fault;
    // Reads the file itself, apart from what is held in memory. The check above could pass on held
    // marks alone, even if the file had not followed the rename.
    ASSERT_EQ(LoadTerrains(folder, "Moss Bricks", &read, &fault), 0) << fault;
    EXPECT_TRUE(read == marked);
    PieceSet again;
    CopyCString(kBricks, again.name);
    EXPECT_TRUE(TerrainsOf(&again, folder)->Empty())
        << "the old name still holds " << TerrainsOf(&again, folder)->marks.size() << " marked pieces";
}

TEST_F(RenameSet, ANameInUseOrAMissingPropertyListIsRefusedWithEveryFileUnchanged)
{
    WriteSet("Other Set", 30740);
    WriteFile(SetFile("Png Only", ".png"), "picture");
    const std::string gardenPath = ReadFile(LevelPath("Garden Path"));
    const int bricks = SetChooserItem(kBricks);
    // A custom set, a lone picture with no property list, and a built-in set: each makes the name
    // count as taken.
    for (const char* used : {"Other Set", "Png Only", "Basic Stuff"}) {
        NQP_ResponderClear();
        Rename(bricks, used);
        NQP_ResponderQueue(Ok());     // the refusal
        NQP_ResponderQueue(Cancel()); // asked again
        RenamePieceSetDialog();
        EXPECT_EQ(DialogsSaying("already exists.  Please choose a different name."), 1) << used;
        // Nothing left in the queue shows that both the refusal and the second prompt came up,
        // since each had to take one answer.
        EXPECT_EQ(NQP_ResponderPending(), 0) << used;
        EXPECT_EQ(ReadFile(LevelPath("Garden Path")), gardenPath) << used;
        EXPECT_EQ(FilesOf(kBricks), (std::vector<std::string>{".plist", ".png"})) << used;
    }
    EXPECT_EQ(FilesOf("Png Only"), std::vector<std::string>{".png"});

    // The set's property list gone while the prompt was up.
    NQP_ResponderClear();
    NQP_ResponderQueue(ChoosePopup("Piece Set", bricks));
    NQP_ResponderQueue(Ok());
    // Runs while the prompt is open, after the chooser has accepted the set, so the missing file
    // is met by the rename itself and not by the chooser. The last Ok() answers the error alert.
    NQP_ResponderQueue(Call([](NQPWindow*) { std::filesystem::remove(SetFile(kBricks)); }));
    NQP_ResponderQueue(Type("Moss Bricks"));
    NQP_ResponderQueue(Ok());
    NQP_ResponderQueue(Ok());
    RenamePieceSetDialog();
    EXPECT_EQ(DialogsSaying("There was an error renaming the piece set."), 1);
    // The property list is found missing before any level is left changed, so the levels still
    // name the old set and its picture stays where it was.
    EXPECT_EQ(ReadFile(LevelPath("Garden Path")), gardenPath);
    EXPECT_EQ(FilesOf(kBricks), std::vector<std::string>{".png"});
    EXPECT_EQ(FilesOf("Moss Bricks"), std::vector<std::string>{});
}

TEST_F(RenameSet, ASetWithoutAPictureIsRenamedAndSaysSo)
{
    WriteSet("Bare Set", 30740, false, false);
    MakeLevel("Uses Bare", {"Bare Set"}, {});
    Rename(SetChooserItem("Bare Set"), "Bare Renamed");
    NQP_ResponderQueue(Ok());
    RenamePieceSetDialog();
    // A missing picture is reported but does not stop the command: the property list and the
    // levels still take the new name. A property list that cannot be renamed undoes everything
    // instead.
    EXPECT_EQ(DialogsSaying("There was an error renaming the piece set picture."), 1);
    EXPECT_EQ(FilesOf("Bare Renamed"), std::vector<std::string>{".plist"});
    EXPECT_EQ(FilesOf("Bare Set"), std::vector<std::string>{});
    EXPECT_TRUE(Names("Uses Bare", "Bare Renamed"));
}

// The set's own name is not refused as already in use, though Duplicate refuses it. The level
// sweep still runs, saving each level once, while the set's files stay in place.
TEST_F(RenameSet, ItsOwnNameRenamesNoFileButSavesTheLevelsAgain)
{
    const std::string plist = ReadFile(SetFile(kBricks));
    SavesSeen().clear();
    saveFailHOOK = CountSave;
    Rename(SetChooserItem(kBricks), kBricks);
    RenamePieceSetDialog();
    saveFailHOOK = nullptr;
    EXPECT_EQ(SavesSeen()["Garden Path.plist"], 1);
    EXPECT_EQ(SavesSeen()["Garden Shed.plist"], 1);
    EXPECT_EQ(FilesOf(kBricks), (std::vector<std::string>{".plist", ".png"}));
    EXPECT_EQ(ReadFile(SetFile(kBricks)), plist);
    EXPECT_EQ(NQP_ResponderRecords().size(), 2u);
}

TEST_F(RenameSet, ARenameTheFileSystemRefusesIsReported)
{
    // Any result other than zero counts as a refusal. TearDown puts the real routine back.
    renamePsetFilePROC = [](const char*, const char*) { return OSErr(-36); };
    Rename(SetChooserItem(kBricks), "Moss Bricks");
    // One answer for the alert naming the file and one for the alert saying the command was
    // undone.
    NQP_ResponderQueue(Ok());
    NQP_ResponderQueue(Ok());
    RenamePieceSetDialog();
    EXPECT_EQ(DialogsSaying("The file \"Garden Bricks.plist\" could not be renamed."), 1);
    // Whole or nothing: the levels go back to the old name with the files.
    EXPECT_EQ(DialogsSaying("The command \"Rename Piece Set\" could not finish, so it was undone"), 1);
    EXPECT_EQ(FilesOf(kBricks), (std::vector<std::string>{".plist", ".png"}));
    EXPECT_TRUE(Names("Garden Shed", kBricks));
}

TEST_F(RenameSet, AStoppedSweepLeavesTheFilesAndRunningItAgainCompletesIt)
{
    // Each stops the sweep at a level listed before "Garden Shed", which
    // names the set too; the cause is then taken away.
    const std::string longName = "A level whose name is too long to save";
    struct Case
    {
        const char* what;
        // make sets up the cause of the stop and undo takes it away; the second rename in the loop
        // then runs with nothing in its way.
        std::function<void()> make, undo;
        std::string alert;
    };
    const Case cases[] = {
        {"a save that fails",
         [] {
             // The slash ties the match to the whole file name, so a level whose name merely ends
             // in "Garden Path" would still be saved.
             saveFailHOOK = [](const std::string& target) { return target.ends_with("/Garden Path.plist"); };
         },
         [] { saveFailHOOK = nullptr; },
         "The level file \"Garden Path.plist\" could not be saved: the disk is full."},
        {"a file name too long for a level's name",
         [&] { WriteFile(LevelPath(longName), ReadFile(LevelPath("Garden Path"))); },
         [&] { std::filesystem::remove(LevelPath(longName)); },
         "The level \"" + longName + "\" could not be changed, so the command was stopped."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NQP_ResponderClear();
        // Read anew for each case, because the renames at the end of the previous case have saved
        // this level again.
        const std::string gardenShed = ReadFile(LevelPath("Garden Shed"));
        c.make();
        Rename(SetChooserItem(kBricks), "Moss Bricks");
        NQP_ResponderQueue(Ok());
        NQP_ResponderQueue(Ok());
        RenamePieceSetDialog();
        c.undo();
        EXPECT_EQ(DialogsSaying(c.alert), 1);
        // The over-long name must be reported as a level that could not be changed, not mistaken
        // for a level without a name.
        EXPECT_EQ(DialogsSaying("it has no name"), 0);
        EXPECT_EQ(ReadFile(LevelPath("Garden Shed")), gardenShed);
        EXPECT_EQ(FilesOf(kBricks), (std::vector<std::string>{".plist", ".png"}));
        EXPECT_TRUE(Names("Garden Path", kBricks));

        NQP_ResponderClear();
        Rename(SetChooserItem(kBricks), "Moss Bricks");
        RenamePieceSetDialog();
        EXPECT_TRUE(Names("Garden Path", "Moss Bricks"));
        EXPECT_TRUE(Names("Garden Shed", "Moss Bricks"));
        EXPECT_EQ(FilesOf("Moss Bricks"), (std::vector<std::string>{".plist", ".png"}));
        // Back to the set's own name for the next case.
        NQP_ResponderClear();
        Rename(SetChooserItem("Moss Bricks"), kBricks);
        RenamePieceSetDialog();
        // An ASSERT, because the next case starts from this state and its results would mean
        // nothing if the old name were not back.
        ASSERT_EQ(FilesOf(kBricks), (std::vector<std::string>{".plist", ".png"}));
        ASSERT_TRUE(Names("Garden Shed", kBricks));
    }
}

TEST_F(RenameSet, NamesThatCannotBeUsedAreAskedForAgain)
{
    const std::string gardenPath = ReadFile(LevelPath("Garden Path"));
    // The name becomes part of a file name: "a/b" would lead into another folder and ".." is the
    // parent folder. Each is refused once and asked for again, and Cancel then ends the command.
    for (const char* bad : {"a/b", "..", "a<b", ""}) {
        NQP_ResponderClear();
        Rename(SetChooserItem(kBricks), bad);
        NQP_ResponderQueue(Ok());
        NQP_ResponderQueue(Cancel());
        RenamePieceSetDialog();
        EXPECT_EQ(DialogsSaying("cannot be used.  Please use a different name."), 1) << bad;
        EXPECT_EQ(NQP_ResponderPending(), 0) << bad;
    }
    EXPECT_EQ(ReadFile(LevelPath("Garden Path")), gardenPath);
    EXPECT_EQ(FilesOf(kBricks), (std::vector<std::string>{".plist", ".png"}));
}

// ---- the chooser and the retired routines ---------------------------------------------

TEST_F(PsetCommands, TheChooserOffersNothingWithTheGamesOwnLevelsFileOpen)
{
    // Put back right after the call and before the checks, so the swapped path cannot outlast the
    // one call that needs it.
    const std::string open = levelsFILE;
    levelsFILE = mainLevelsFILE;
    NQP_ResponderQueue(Ok());
    Str31 name;
    const bool chosen = ChoosePieceSetDialog(PStr("Delete"), name, 0, 1);
    levelsFILE = open;
    EXPECT_FALSE(chosen);
    EXPECT_EQ(DialogsSaying("There are no piece sets available to choose from."), 1);
    EXPECT_NE(psetDLOG, nullptr) << "kept for its caller";
    // The chooser leaves its window to whoever called it, even when nothing is chosen. Here the
    // test is the caller, so it disposes of the window and clears the global that other tests
    // expect to be null.
    DisposeWindow(psetDLOG);
    psetDLOG = nullptr;
}

TEST_F(PsetCommands, TheRetiredDialogsGiveTheCommandOfTheirButton)
{
    for (OSType button : {FourCC("ok  "), FourCC("dont"), FourCC("not!")}) {
        NQP_ResponderClear();
        NQP_ResponderQueue(PressCommand(button));
        EXPECT_EQ(BuiltInDataDialog(PStr("piece set")), button);
        EXPECT_EQ(DialogsSaying("Is this piece set going to be built-in or custom?"), 1);
        // The queue is filled anew for the second dialog, but the records are not cleared, so the
        // first record of a round is always the built-in or custom question. Its width is checked
        // after the loop.
        NQP_ResponderQueue(PressCommand(button));
        EXPECT_EQ(WhichPartDialog(PStr("Edit")), button);
        EXPECT_EQ(DialogsSaying("Edit which part?"), 1);
    }
    EXPECT_EQ(NQP_ResponderRecords()[0].width, 352);
    // The filter accepts the application's path and turns down both a picture file and a plain
    // folder.
    EXPECT_TRUE(MyFilterProc(LevelWindowEnvironment::Home().GameApp().c_str()));
    EXPECT_FALSE(MyFilterProc(SetFile(kBricks, ".png").c_str()));
    EXPECT_FALSE(MyFilterProc(PieceSetsFolder().c_str()));
}

} // namespace

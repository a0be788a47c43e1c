// X-ing pieces: the block wiped out of its set and its numbers stripped from
// every level of the open levels file through the one levels-file sweep.
#include "editor/psetedits/PsetEditsKit.h"

#include "NQP_Internal.h"
#include "NQ_Keyboards.h"

namespace {
using namespace pseteditstest;

// ---- StripPieces -----------------------------------------------------------------

TEST(StripPieces, EmptiesEveryPlacementOfTheListOnAnyLayerAndCounts)
{
    struct Case
    {
        const char* what;
        std::vector<UInt16> list;
        SInt32 emptied;
    };
    // 30721 stands in three cells, two on layer 3 and one on layer 8, which gives 3; 61423 stands
    // once in the last cell, which makes 4.
    const Case cases[] = {
        {"empty list", {}, 0},
        {"numbers the level does not hold", {7, 30999}, 0},
        {"one number on two layers", {30721}, 3},
        {"two numbers, one also at the last cell", {30721, 61423}, 4},
    };
    for (const Case& c : cases) {
        Level level;
        level.Init(40, 28, 9, 0);
        // 40 x 28 cells are 1120, so the last is 1119; a loop that stops one short would miss the
        // piece placed there.
        const UInt32 last = 40 * 28 - 1;
        level.piece[3][5] = 30721;
        level.piece[3][6] = 30721;
        level.piece[8][5] = 30721; // placed on a layer that is not its own
        level.piece[0][last] = 61423;
        level.piece[1][7] = 30722;
        // Cleared after the cells are filled, so that a 1 later can only come from StripPieces.
        level.changed = 0;
        Array<unsigned short> list(0, "pieceList");
        for (UInt16 n : c.list) {
            list.Resize(list.Size() + 1, 0);
            list[list.Size() - 1] = n;
        }
        EXPECT_EQ(StripPieces(&level, &list), c.emptied) << c.what;
        // The mark is set only when a cell was emptied. A level that holds none of the numbers
        // stays unmarked.
        EXPECT_EQ(level.changed, c.emptied ? 1 : 0) << c.what;
        EXPECT_EQ(level.piece[1][7], 30722) << c.what;
        for (UInt16 n : c.list)
            for (SInt16 l = 0; l < 9; ++l)
                for (UInt32 cell = 0; cell <= last; ++cell)
                    ASSERT_NE(level.piece[UInt32(l)][cell], n) << c.what;
    }
}

// ---- XPieces ---------------------------------------------------------------------

// The block X'd in these tests: 2 x 2 pieces from column 1 of row 0.
const std::vector<UInt16> kBlock = {Brick(1, 0), Brick(2, 0), Brick(1, 1), Brick(2, 1)};

// The string members hold the bytes of files before the command, so a test can show that a file
// was not written at all, not merely that it still reads the same.
class XPieces : public PsetEdits
{
  protected:
    // Levels around the edited one: one placing the block (on its layers and
    // elsewhere), one naming the set but placing none of the block, one that
    // does not name the set yet holds the numbers.
    void MakeLevels()
    {
        MakeLevel("Uses Block", {"Basic Stamps", kBricks},
                  {{3, 10, Brick(1, 0)}, {7, 11, Brick(2, 1)}, {3, 12, Brick(5, 0)}, {0, 13, Brick(1, 1)}});
        MakeLevel("Names But None", {kBricks}, {{3, 10, Brick(5, 0)}});
        // These numbers lie in the block's range, but the level does not name the set, so they are
        // not the set's pieces and must stay.
        MakeLevel("Does Not Name", {"Basic Stuff"}, {{3, 10, Brick(1, 0)}, {4, 11, Brick(2, 0)}});
        namesButNone = ReadFile(LevelPath("Names But None"));
        doesNotName = ReadFile(LevelPath("Does Not Name"));
        // Cell 20 holds a piece of the block and cell 21 one just right of it, so the edited level
        // shows both what goes and what stays.
        OpenBricksLevel("Edit Test", {{3, 20, Brick(2, 0)}, {3, 21, Brick(3, 0)}});
        picture = ReadFile(SetFile(kBricks, ".png"));
        plist = ReadFile(SetFile(kBricks));
    }
    std::string namesButNone, doesNotName, picture, plist;
};

TEST_F(XPieces, WipesTheBlockStripsTheLevelsThatNameTheSetAndWritesTheSet)
{
    MakeLevels();
    PieceSet* set = Bricks();
    // Records that the X keeps or resets.
    for (UInt16 k : {UInt16(1), UInt16(2), UInt16(11), UInt16(12), UInt16(5)}) {
        // Values that differ from those a wiped piece gets, so a reset can be seen. Index 5 lies
        // outside the block and serves as the control.
        set->piece[k].mask = 7;
        set->piece[k].prop = 2;
        set->piece[k].layer = 4;
        set->piece[k].anim = UInt16(30720 + 5);
        set->piece[k].animDelay = 3;
    }
    level->maskTable[Brick(1, 0)] = 7;
    level->propTable[Brick(1, 0)] = 2;

    // Slot, first index, a block of 2 by 2, and 1 for a progress window of its own. From index 1
    // in rows of 10 this covers 1, 2, 11 and 12.
    const SweepOutcome outcome = editor->XPieces(bricksSlot, 1, 2, 2, 1);
    EXPECT_TRUE(outcome.Done());
    EXPECT_TRUE(outcome.passedOver.empty());
    EXPECT_EQ(outcome.levels, 6) << "the sample's two levels and four made here";

    // The open level was read again, with the set as written.
    set = Bricks();
    // Picture white, records reset, animation kept.
    for (UInt16 k : {UInt16(1), UInt16(2), UInt16(11), UInt16(12)}) {
        const Rect r = set->PieceRect(k);
        // Sampled 5 pixels in from the piece's corner, well inside its 32.
        EXPECT_EQ(MapPixel(set->pmap, r.left + 5, r.top + 5), 0x7FFF) << "piece " << k;
        EXPECT_EQ(set->piece[k].mask, 0);
        EXPECT_EQ(set->piece[k].prop, 0);
        EXPECT_EQ(set->piece[k].layer, 0) << "Scenery without Option";
        EXPECT_EQ(set->piece[k].anim, 30725);
        EXPECT_EQ(set->piece[k].animDelay, 3);
    }
    // The level was read again since this mask was set, so 7 here means the command wrote the
    // set's other records as they stood in memory.
    EXPECT_EQ(set->piece[5].mask, 7) << "outside the block";
    EXPECT_EQ(level->maskTable[Brick(1, 0)], 0);
    EXPECT_EQ(level->propTable[Brick(1, 0)], 0);

    // On disk: the levels.
    DiskLevel uses("Uses Block");
    // Checked first: cells of a level that failed to load would say nothing about the strip.
    ASSERT_TRUE(uses.ok);
    EXPECT_EQ(uses.Cell(3, 10), 0);
    EXPECT_EQ(uses.Cell(7, 11), 0);
    EXPECT_EQ(uses.Cell(0, 13), 0) << "placed on another layer than its own";
    EXPECT_EQ(uses.Cell(3, 12), Brick(5, 0));
    // This level names the set but holds none of the block, so its file is the same byte for byte.
    EXPECT_EQ(ReadFile(LevelPath("Names But None")), namesButNone);
    EXPECT_EQ(ReadFile(LevelPath("Does Not Name")), doesNotName);
    DiskLevel edited("Edit Test");
    EXPECT_EQ(edited.Cell(3, 20), 0);
    EXPECT_EQ(edited.Cell(3, 21), Brick(3, 0));
    // The open level was read again.
    EXPECT_EQ(level->GetPiece(3, 20), 0);
    EXPECT_EQ(level->GetPiece(3, 21), Brick(3, 0));

    // On disk: the set's files.
    EXPECT_NE(ReadFile(SetFile(kBricks, ".png")), picture);
    DiskSet disk(kBricks);
    ASSERT_NE(disk.set, nullptr);
    EXPECT_EQ(disk.set->piece[1].layer, 0);
    EXPECT_EQ(disk.set->piece[12].mask, 0);
    EXPECT_EQ(disk.set->piece[5].mask, 7);
    EXPECT_FALSE(std::filesystem::exists(SetFile(kBricks, " (alpha).png"))) << "a set without alpha";
    // The command closed the window it had opened for itself.
    EXPECT_EQ(progressDLOG, nullptr);
}

TEST_F(XPieces, WithOptionTheWipedPiecesTakeTheSetsMostUsedLayerTheLowestOnATie)
{
    MakeLevels();
    PieceSet* set = Bricks();
    // Indexes 20 to 29 add 22 and 26 to layer 2, which then has 12 pieces against 10 on layer 5.
    // Leaving out the block, two from each, it still leads by 10 to 8.
    for (SInt16 i = 0; i < set->NumPieces(); ++i)
        set->piece[UInt32(i)].layer = SInt8(i < 10 ? 2 : i < 20 ? 5 : i % 4);
    const UInt32 option = 0x7FFF0001u;
    NQPI_KeyPressed(option, 58);
    // Makes sure the simulated key is seen as held; otherwise the command would run as without
    // Option and put the pieces on layer 0.
    ASSERT_TRUE(KeyDown(139));
    editor->XPieces(bricksSlot, 1, 2, 2, 1);
    // Released straight after the command, since a key left down would reach later tests.
    NQPI_KeyReleased(option, 58);
    set = Bricks();
    EXPECT_EQ(set->piece[1].layer, 2);
    EXPECT_EQ(set->piece[12].layer, 2);
}

TEST_F(XPieces, ALevelThatCannotBeSavedStopsTheSweepAndTheSetStaysAsItWas)
{
    // Each stopping level places the block and is listed before "Uses Block".
    MakeLevels();
    // 38 characters, over the 31 that a level's name can have.
    const std::string longName = "A level whose name is too long to save";
    struct Case
    {
        const char* what;
        std::string level;
        SweepEnd end;
        std::vector<std::vector<std::string>> alerts; // the texts of each, in order
    };
    // A failed save gives two alerts, the cause and then the undoing of the command; a name that
    // is too long gives one.
    const Case cases[] = {
        {"a save that fails",
         "Blocked Save",
         SweepEnd::kSaveFailed,
         {{"The level file \"Blocked Save.plist\" could not be saved: the disk is full.",
           std::filesystem::path(LevelPath("Blocked Save")).parent_path().string()},
          {"The command \"\"X\" Pieces\" could not finish, so it was undone: no file of \"Psets Copy\" was "
           "changed.",
           ""}}},
        {"a file name too long for a level's name",
         longName,
         SweepEnd::kNameTooLong,
         {{"The level \"" + longName + "\" could not be changed, so the command was stopped.",
           "Its file name is longer than the 31 characters a level's name can have.  "
           "Give the file a shorter name, then try again."}}},
    };
    // Also serves as the content of each stopping level. That way the level names the set and
    // holds the block, so the sweep has to change it.
    const std::string usesBefore = ReadFile(LevelPath("Uses Block"));
    PieceSet* set = Bricks();
    const Rect r = set->PieceRect(1);
    const UInt16 pixel = MapPixel(set->pmap, r.left + 5, r.top + 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NQP_ResponderClear();
        WriteFile(LevelPath(c.level), usesBefore);
        // Only the first case needs the hook; the long name stops the sweep by itself.
        if (c.end == SweepEnd::kSaveFailed)
            saveFailHOOK = [](const std::string& target) { return target.ends_with("/Blocked Save.plist"); };

        // One Ok for each alert expected.
        for (size_t i = 0; i < c.alerts.size(); ++i)
            NQP_ResponderQueue(Ok());
        const SweepOutcome outcome = editor->XPieces(bricksSlot, 1, 2, 2, 1);
        saveFailHOOK = nullptr;
        EXPECT_EQ(outcome.end, c.end);
        EXPECT_EQ(outcome.failedLevel, c.level);
        std::vector<std::vector<std::string>> alerts;
        // Whole texts are compared in order, so an extra alert, a missing one or a swapped pair
        // fails.
        for (const NQPDialogRecord& record : NQP_ResponderRecords())
            alerts.push_back(record.texts);
        EXPECT_EQ(alerts, c.alerts);
        EXPECT_EQ(ReadFile(LevelPath(c.level)), usesBefore) << "the old file is kept";
        EXPECT_EQ(ReadFile(LevelPath("Uses Block")), usesBefore) << "nothing after the failure is written";
        EXPECT_EQ(ReadFile(SetFile(kBricks, ".png")), picture);
        EXPECT_EQ(ReadFile(SetFile(kBricks)), plist);
        // Fetched again, as the command may have read the open level anew and replaced the set.
        set = Bricks();
        EXPECT_EQ(MapPixel(set->pmap, r.left + 5, r.top + 5), pixel) << "the picture in memory too";
        // Leaves each case with a single level that stops the sweep.
        std::filesystem::remove(LevelPath(c.level));
    }
}

TEST_F(XPieces, AnUnreadableLevelStopsTheCommandWhichChangesNothingAndNamesIt)
{
    MakeLevels();
    WriteFile(LevelPath("Broken One"), "not a level at all");
    // A second damaged file, so that the test can tell the first one found from the last, and one
    // alert from two.
    WriteFile(LevelPath("Broken Two"), std::string(300, '\x01'));
    const std::string usesBefore = ReadFile(LevelPath("Uses Block"));
    NQP_ResponderQueue(Ok());
    const SweepOutcome outcome = editor->XPieces(bricksSlot, 1, 2, 2, 1);
    EXPECT_EQ(outcome.end, SweepEnd::kUnreadable);
    EXPECT_EQ(outcome.failedLevel, "Broken One") << "the first that does not read";
    // A zero error separates contents that make no sense from a file that could not be read at
    // all; the alert's "It is damaged." goes with the former.
    EXPECT_EQ(outcome.error, 0) << "the file read, and is damaged";
    ASSERT_EQ(NQP_ResponderRecords().size(), 1u);
    EXPECT_EQ(
        NQP_ResponderRecords()[0].texts,
        (std::vector<std::string>{"The level \"Broken One\" could not be read, so the command was stopped.",
                                  "It is damaged."}));
    EXPECT_EQ(ReadFile(LevelPath("Uses Block")), usesBefore) << "no level is stripped";
    EXPECT_EQ(ReadFile(SetFile(kBricks)), plist);
    EXPECT_EQ(ReadFile(SetFile(kBricks, ".png")), picture);
}

TEST_F(XPieces, AnUnlistableLevelsFileChangesNothing)
{
    MakeLevels();
    PieceSet* set = Bricks();
    // Set in memory only, so reading the level and its set again would lose it; the check for 7
    // below depends on that.
    set->piece[1].mask = 7;
    const std::string open = levelsFILE;
    levelsFILE = copy + "/No Such Folder";
    NQP_ResponderQueue(Ok());
    const SweepOutcome outcome = editor->XPieces(bricksSlot, 1, 2, 2, 1);
    // Put back before the checks, since reading a level from disk goes through this global.
    levelsFILE = open;
    EXPECT_EQ(outcome.end, SweepEnd::kUnlisted);
    // The failure comes before any level is counted.
    EXPECT_EQ(outcome.levels, 0);
    EXPECT_EQ(DialogsSaying("could not be listed"), 1);
    EXPECT_EQ(set, Bricks()) << "the open level was not read again";
    EXPECT_EQ(set->piece[1].mask, 7);
    const Rect r = set->PieceRect(1);
    EXPECT_NE(MapPixel(set->pmap, r.left + 5, r.top + 5), 0x7FFF);
    EXPECT_EQ(ReadFile(SetFile(kBricks)), plist);
    EXPECT_EQ(DiskLevel("Uses Block").Cell(3, 10), Brick(1, 0));
}

TEST_F(XPieces, ALevelKeepsItsLongNameAndASkyMapWithoutFiles)
{
    MakeLevels();
    const std::string name30 = "A level name of thirty letters";
    // Long, but within the limit of 31, so the sweep must accept it and keep every letter.
    ASSERT_EQ(name30.size(), 30u);
    MakeLevel(name30, {kBricks}, {{3, 10, Brick(1, 0)}});
    {
        // The block ends before the sweep, so the level edited here is gone by the time its file
        // is rewritten.
        DiskLevel made(name30);
        made.level.skyMap.name[0] = 0;
        CopyCString("Sky Nobody Drew", made.level.skyMap.name);
        // The name inside the level is set to match its file, as Save is given only the folder and
        // not a file name.
        CopyCString(name30.c_str(), made.level.name);
        made.level.SetCryptKey(filePREFS.cryptKey);
        ASSERT_EQ(made.level.Save(levelsFILE), 0);
    }
    const SweepOutcome outcome = editor->XPieces(bricksSlot, 1, 2, 2, 1);
    EXPECT_TRUE(outcome.Done());
    DiskLevel after(name30);
    ASSERT_TRUE(after.ok);
    EXPECT_EQ(after.Cell(3, 10), 0);
    // The sky map's name has no files behind it, so it survives only if the sweep carries the name
    // through without needing the picture.
    EXPECT_STREQ(Str(after.level.skyMap.name), "Sky Nobody Drew");
    Array<std::string> files;
    CountFilesInDirectory(levelsFILE, "plist", &files, 1);
    // The sample's two levels, the four from MakeLevels and this one make 7. A save under a
    // shortened name would leave an eighth.
    EXPECT_EQ(files.Size(), 7u) << "rewritten under its own file, no other";
}

TEST_F(XPieces, WithoutItsOwnProgressWindowTheCallersWindowShowsTheSweep)
{
    MakeLevels();
    // Opened with a maximum of 1, so the check against the number of levels shows that the sweep
    // set the bar itself.
    OpenProgressDialog("Caller", 1, "");
    const SweepOutcome outcome = editor->XPieces(bricksSlot, 1, 2, 2, 0);
    EXPECT_NE(progressDLOG, nullptr) << "the caller's window stays";
    EXPECT_EQ(GetControlMaximum(progressBAR), outcome.levels);
    // The window is the caller's to close, even after the command has finished.
    CloseProgressDialog();
    EXPECT_TRUE(outcome.Done());
    // With 0 as the last argument only the file is stripped; the open level in memory still holds
    // the piece until the caller reads it again.
    EXPECT_EQ(level->GetPiece(3, 20), Brick(2, 0)) << "the caller reads the open levels again";
    EXPECT_EQ(DiskLevel("Edit Test").Cell(3, 20), 0);
}

} // namespace

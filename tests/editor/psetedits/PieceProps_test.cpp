// Draw properties of the palette selection, the set's writers, pictures of
// pieces and the built-in guard.
#include "editor/psetedits/PsetEditsKit.h"
#include "BuiltInSets.h"

namespace {
using namespace pseteditstest;

// Every record text of the responder's dialogs, joined.
std::string AllTexts()
{
    // Streamed into failing checks, so that an unexpected alert shows its words in the test log.
    std::string all;
    for (const NQPDialogRecord& r : NQP_ResponderRecords())
        for (const std::string& t : r.texts)
            all += t + "\n";
    return all;
}

class PieceProps : public PsetEdits
{
  protected:
    // Garden Bricks current and its 2 x 2 block from column 1 of row 0 chosen.
    void Ready()
    {
        OpenBricksLevel();
        // The set has 10 pieces in a row, so columns 1 and 2 of rows 0 and 1 are indexes 1, 2, 11
        // and 12, the list in selected.
        Choose(1, 0, 2, 2);
        ASSERT_GT(editor->pieceBuff[0], 0);
    }
    // Takes the properties of the whole set in index order, so one comparison covers both the
    // pieces that should change and those that should not.
    std::vector<SInt16> Props(PieceSet* set)
    {
        std::vector<SInt16> p;
        for (SInt16 i = 0; i < set->NumPieces(); ++i)
            p.push_back(set->piece[UInt32(i)].prop);
        return p;
    }
    // Every later save of a file whose path ends so fails as a failed write does.
    static void FailSaves(const char* ending)
    {
        // The hook captures nothing and reads the ending from this static, so a second call simply
        // replaces the ending.
        failEnding = ending;
        saveFailHOOK = [](const std::string& target) {
            // The length is checked first because the subtraction below is unsigned and would wrap
            // for a target shorter than the ending.
            return target.size() >= failEnding.size() &&
                   target.compare(target.size() - failEnding.size(), failEnding.size(), failEnding) == 0;
        };
    }
    void TearDown() override
    {
        // The hook is a global; left set, it would make saves of later tests fail too.
        saveFailHOOK = nullptr;
        PsetEdits::TearDown();
    }
    static inline std::string failEnding;
    const std::vector<UInt16> selected = {1, 2, 11, 12};
};

TEST_F(PieceProps, AGivenPropertyGoesToTheSelectionOnlyAndIsWritten)
{
    Ready();
    std::vector<SInt16> expected = Props(Bricks());
    for (UInt16 k : selected)
        expected[k] = 9;
    EXPECT_TRUE(editor->SetPieceProp(9, 1));
    PieceSet* set = Bricks();
    EXPECT_EQ(Props(set), expected);
    // The level keeps its own table by global number, which must follow the set. Brick(2, 1) is
    // 30720 + 256 + 2 = 30978, the set's index 12.
    EXPECT_EQ(level->propTable[Brick(2, 1)], 9);
    // Read back from the property list, so this checks what was written and not what is in memory.
    DiskSet disk(kBricks);
    ASSERT_NE(disk.set, nullptr);
    EXPECT_EQ(Props(disk.set), expected);
    EXPECT_TRUE(NQP_ResponderRecords().empty());
}

TEST_F(PieceProps, MinusOneGivesEachPieceItsComputedProperty)
{
    Ready();
    PieceSet* set = Bricks();
    std::vector<SInt16> expected = Props(set);
    for (UInt16 k : selected) {
        // The expected value is taken first, then the stored one is spoilt with 7, so the test
        // cannot pass by leaving the old properties in place.
        expected[k] = set->CalcPieceProp(k);
        set->piece[k].prop = 7;
    }
    // The corner piece made all key colour: its computed property is 0.
    PixMaps::SetPort_(set->pmap, nullptr);
    // Index 12 is column 2 of row 1. It is erased after the loop has worked out its old property,
    // hence the correction to 0 below.
    const Rect corner = set->PieceRect(12);
    EraseRect(&corner);
    expected[12] = 0;
    EXPECT_TRUE(editor->SetPieceProp(-1, 1));
    EXPECT_EQ(Props(Bricks()), expected);
    DiskSet disk(kBricks);
    EXPECT_EQ(Props(disk.set), expected);
}

TEST_F(PieceProps, RefusalsChangeNothingAndGiveFalse)
{
    Ready();
    const std::string plist = ReadFile(SetFile(kBricks));
    const std::vector<SInt16> before = Props(Bricks());

    // Not ready: an eraser in the brush, or nothing chosen.
    for (int c = 0; c < 2; ++c) {
        NQP_ResponderClear();
        // Both values are saved and put back, so that each pass has just one reason to be refused.
        const long first = editor->pieceBuff[0];
        const UInt16 chosen = editor->firstChosen;
        if (c == 0)
            editor->pieceBuff[0] = 0;
        else
            editor->firstChosen = 0xFFFF;
        NQP_ResponderQueue(Ok());
        EXPECT_FALSE(editor->SetPieceProp(9, 1));
        EXPECT_EQ(DialogsSaying("The piece set is not ready for editing."), 1) << c;
        // The alert also names the method that refused.
        EXPECT_EQ(DialogsSaying("LevelEditor::SetPieceProp()"), 1) << c;
        editor->pieceBuff[0] = first;
        editor->firstChosen = chosen;
    }

    // The save prompt of a changed level cancelled, with save on and off.
    for (UInt8 save : {UInt8(1), UInt8(0)}) {
        // The prompt comes whether or not the set is to be written, so cancelling must stop the
        // change with save off as well.
        NQP_ResponderClear();
        editor->LevelChanged();
        NQP_ResponderQueue(Cancel());
        EXPECT_FALSE(editor->SetPieceProp(9, save)) << int(save);
        EXPECT_EQ(DialogsSaying("Save changes"), 1) << int(save);
        EXPECT_EQ(Props(Bricks()), before) << int(save);
        // The level's table is checked beside the set's own records: before[1] is the piece at
        // column 1 of row 0.
        EXPECT_EQ(level->propTable[Brick(1, 0)], before[1]);
    }
    // The cancelled prompts leave the level marked as changed; the mark is taken back by hand.
    editor->changed = 0;
    EXPECT_EQ(ReadFile(SetFile(kBricks)), plist);
}

TEST_F(PieceProps, BuiltInSetsAreGuardedWithOneAlertARun)
{
    Ready();
    const SInt8 stuff = SlotOf(level, "Basic Stuff");
    // SlotOf gives -1 for a set the level does not name, which the cast to UInt32 below would turn
    // into a huge index.
    ASSERT_GE(stuff, 0);
    PieceSet* builtIn = level->pset[UInt32(stuff)];
    ASSERT_TRUE(builtIn->builtIn);
    // The flag is global to the run, so an earlier test may have used up the one alert; cleared,
    // the first call here shows it.
    didAlert = false;

    NQP_ResponderQueue(Ok());
    // True means the set is built in and the caller must stop; for a custom set it is false, with
    // no beep.
    EXPECT_TRUE(CheckBuiltInModify(builtIn));
    EXPECT_EQ(Beeps(), 1);
    EXPECT_EQ(DialogsSaying("Built-in piece sets cannot be modified."), 1);
    // Emptied so that the text found after the second call can only come from that call.
    editor->notice.clear();
    EXPECT_TRUE(CheckBuiltInModify(builtIn));
    EXPECT_EQ(Beeps(), 2) << "a beep each time";
    EXPECT_EQ(NQP_ResponderRecords().size(), 1u) << "the alert once a run";
    EXPECT_EQ(editor->notice, "Built-in piece sets cannot be modified.")
        << "after the alert, words in the strip";
    EXPECT_FALSE(CheckBuiltInModify(Bricks()));
    EXPECT_EQ(Beeps(), 2);

    // SetPieceProp on the built-in set stops there.
    editor->ChoosePieceSet(stuff, 1);
    editor->SelectLayer(builtIn->Layer(0));
    // Choose() takes its layer and columns from Garden Bricks, so on another set the selection is
    // made by hand. A Rect is top, left, bottom, right.
    Rect sel = {0, 0, 24, 24};
    editor->chosenRect = sel;
    editor->FillBuffer(&sel);
    ASSERT_GT(editor->pieceBuff[0], 0);
    const SInt16 prop = builtIn->piece[0].prop;
    EXPECT_FALSE(editor->SetPieceProp(9, 1));
    EXPECT_EQ(builtIn->piece[0].prop, prop);
    // The count runs on from the two beeps above: SetPieceProp asked the same guard.
    EXPECT_EQ(Beeps(), 3);
}

TEST_F(PieceProps, AFailedWriteOfTheSetIsReportedOnceNamingTheSet)
{
    Ready();
    FailSaves("/Garden Bricks.plist");
    NQP_ResponderQueue(Ok());
    EXPECT_FALSE(editor->SetPieceProp(9, 1));
    // One record shows that the writer and its caller do not both report the failure.
    EXPECT_EQ(NQP_ResponderRecords().size(), 1u) << AllTexts();
    EXPECT_EQ(DialogsSaying("Failed to save the piece set:"), 1) << AllTexts();
    EXPECT_EQ(DialogsSaying(kBricks), 1);

    NQP_ResponderClear();
    NQP_ResponderQueue(Ok());
    // The writers give an error code, 0 for success, where SetPieceProp gives true or false.
    EXPECT_NE(editor->SavePieceSet(), 0);
    EXPECT_EQ(DialogsSaying("Failed to save the piece set:"), 1) << AllTexts();

    NQP_ResponderClear();
    // Replaces the ending, so the property list can be written again and only the picture fails.
    FailSaves("/Garden Bricks.png");
    NQP_ResponderQueue(Ok());
    EXPECT_NE(editor->SavePieceSetPict(bricksSlot), 0);
    EXPECT_EQ(DialogsSaying("Failed to save the piece set:"), 1) << AllTexts();
    EXPECT_EQ(NQP_ResponderRecords().size(), 1u);
}

TEST_F(PieceProps, SavePieceSetWritesTheLevelsMasksOfTheWholeSet)
{
    Ready();
    // The level's table goes by global number and the set's records by index: column 9 of row 2 is
    // 2 * 10 + 9 = 29, checked below.
    level->maskTable[Brick(9, 2)] = 5; // far outside the brush
    level->maskTable[Brick(1, 0)] = 3;
    EXPECT_EQ(editor->SavePieceSet(), 0);
    DiskSet disk(kBricks);
    ASSERT_NE(disk.set, nullptr);
    EXPECT_EQ(disk.set->piece[29].mask, 5);
    EXPECT_EQ(disk.set->piece[1].mask, 3);
}

TEST_F(PieceProps, TheSetsPictureIsWrittenAndAnAlphaImageOnlyWhenItHasOne)
{
    Ready();
    PieceSet* set = Bricks();
    PixMaps::SetPort_(set->pmap, nullptr);
    // Changes the picture in memory; without that the file could be written and still equal the
    // old one.
    const Rect first = set->PieceRect(0);
    EraseRect(&first);
    const std::string before = ReadFile(SetFile(kBricks, ".png"));
    EXPECT_EQ(editor->SavePieceSetPict(bricksSlot), 0);
    EXPECT_NE(ReadFile(SetFile(kBricks, ".png")), before);
    // Having no alpha image is a success that writes no file, not an error.
    EXPECT_EQ(editor->SavePieceSetAlpha(bricksSlot), 0);
    EXPECT_FALSE(std::filesystem::exists(SetFile(kBricks, " (alpha).png")));

    set->alphaPmap = GetPixMapAlpha(set->pmap);
    ASSERT_NE(set->alphaPmap, nullptr);
    set->hasAlpha = 1;
    EXPECT_EQ(editor->SavePieceSetAlpha(bricksSlot), 0);
    EXPECT_TRUE(std::filesystem::exists(SetFile(kBricks, " (alpha).png")));
    set->hasAlpha = 0;
}

// ---- pictures of pieces --------------------------------------------------------------

TEST_F(PieceProps, TheBrushPictureCoversTheBrushFromItsFirstPiece)
{
    OpenBricksLevel();
    // Column 2, row 1 of 32-pixel pieces: left 64, top 32.
    Choose(2, 1, 3, 2);
    ASSERT_EQ(editor->pieceBuff[0], Brick(2, 1));
    struct Case
    {
        const char* what;
        long firstEntry;
    };
    // The area must come from the chosen block and not from the first entry: 3 columns from 64 end
    // at 160 and 2 rows from 32 end at 96, even when that entry is empty.
    for (const Case c : {Case{"first entry a piece", Brick(2, 1)}, Case{"first entry empty", -2}}) {
        editor->pieceBuff[0] = c.firstEntry;
        // Globals that the call fills in, zeroed on each pass so that the first pass cannot answer
        // for the second.
        rectW = rectH = 0;
        PicHandle picture = nullptr;
        // -1 asks for the whole brush; another number asks for that one piece, as further down.
        const Rect r = editor->MakePiecesPict(-1, &picture);
        EXPECT_EQ(r.left, 64) << c.what;
        EXPECT_EQ(r.top, 32) << c.what;
        EXPECT_EQ(r.right, 160) << c.what;
        EXPECT_EQ(r.bottom, 96) << c.what;
        EXPECT_EQ(rectW, 96);
        EXPECT_EQ(rectH, 64);
        EXPECT_NE(picture, nullptr) << c.what;
        // The picture belongs to the caller, who must dispose of it.
        KillPicture(picture);

        picture = nullptr;
        const Rect a = editor->MakeAlphaPict(-1, &picture);
        EXPECT_EQ(a.right, 160) << c.what;
        KillPicture(picture);
    }

    // One piece by its global number.
    PicHandle picture = nullptr;
    // Column 9 of row 2 gives left 9 * 32 = 288 and top 2 * 32 = 64, one piece wide.
    const Rect one = editor->MakePiecesPict(Brick(9, 2), &picture);
    EXPECT_EQ(one.left, 288);
    EXPECT_EQ(one.top, 64);
    EXPECT_EQ(one.right, 320);
    EXPECT_NE(picture, nullptr);
    KillPicture(picture);
}

TEST_F(PieceProps, APieceOfASetTheLevelHasNotLoadedGivesNoPicture)
{
    MakeLevel("Bricks Only", {kBricks}, {});
    ASSERT_NE(Open("Bricks Only"), nullptr);
    // A cell of a set the level does not name, as a level file may hold.
    level->SetPiece(3, 10, 3603);
    struct Case
    {
        const char* what;
        long piece;
    };
    // The set has columns 0 to 9 and rows 0 to 2, so column 10 and row 3 are the first ones
    // outside. 70000 cut to 16 bits would be 4464, another piece's number.
    const Case cases[] = {{"a Basic Stamps piece", 3603},
                          {"past the set's columns", Brick(10, 0)},
                          {"past the set's rows", Brick(0, 3)},
                          {"past the 16 bits", 70000}};
    for (const Case& c : cases) {
        // Starts as a handle that is not null, so a null afterwards shows that the call itself
        // cleared it.
        PicHandle picture = reinterpret_cast<PicHandle>(1);
        const Rect r = editor->MakePiecesPict(c.piece, &picture);
        EXPECT_EQ(picture, nullptr) << c.what;
        EXPECT_TRUE(EmptyRect(&r)) << c.what;
        picture = reinterpret_cast<PicHandle>(1);
        editor->MakeAlphaPict(c.piece, &picture);
        EXPECT_EQ(picture, nullptr) << c.what;
    }
}

TEST_F(PieceProps, HiddenSetsLoseTheirPicturesAndDrawProperties)
{
    // Base 30740 starts past the last column of Garden Bricks, 30729, so the sets share no number
    // and 30741 is the hidden set's second piece.
    WriteSet("Hidden Bricks", 30740, true);
    MakeLevel("With Hidden", {kBricks, "Hidden Bricks"}, {});
    ASSERT_NE(Open("With Hidden"), nullptr);
    const SInt8 hidden = SlotOf(level, "Hidden Bricks");
    ASSERT_GE(hidden, 0);
    PieceSet* set = level->pset[UInt32(hidden)];
    ASSERT_NE(set->pmap, nullptr);
    level->propTable[30741] = 2;
    level->propTable[Brick(1, 0)] = 2;
    editor->DisposeHidden();
    EXPECT_EQ(set->pmap, nullptr);
    EXPECT_EQ(level->propTable[30741], 0);
    // Both table entries were set to 2, so this one shows that clearing stops at the hidden set's
    // own numbers.
    EXPECT_EQ(level->propTable[Brick(1, 0)], 2) << "a set that is not hidden";
    EXPECT_NE(level->pset[UInt32(SlotOf(level, kBricks))]->pmap, nullptr);
}

} // namespace

// Set Layer and Set Property on the pieces selected in the palette window.
#include "PieceCmdsKit.h"
#include "PieceCommands.h"

using namespace piececmdstest;

namespace {

// These tests drive the two palette commands that change a layer or a property of the selected
// pieces, with every dialog answered from a queue filled beforehand. A layer test writes its
// levels, opens "Moves", selects pieces and runs the command, then compares the pieces in memory
// with the levels and set read back from disk. File bytes show whether content changed; inodes
// show whether a file was saved at all, even with equal content. Answers must be queued before the
// command runs, since it asks its questions while running.
class SetLayer : public PieceCmds
{
  protected:
    // "Moves" is opened: a Foreground piece shares cell 5 with Brick(0) on
    // Midground, Brick(1) lies on Midground at 7 and, off its own layer, on
    // Lighting at 6. "Names" names the set and places none of them,
    // "Elsewhere" holds Brick(0) without naming the set, "Small" has 5 layers.
    void MakeLevels()
    {
        MakeLevel(
            "Moves", BricksLevelSets(),
            {{kMidground, 5, Brick(0)}, {kForeground, 5, 25}, {kMidground, 7, Brick(1)}, {2, 6, Brick(1)}});
        MakeLevel("Names", BricksLevelSets(), {{kMidground, 3, Brick(20)}});
        // The cell holds the same number, 30720, as cell 5 of "Moves", so only the missing set
        // name can keep this level out of the command's reach.
        MakeLevel("Elsewhere", {"Basic Stamps", "Basic Stuff"}, {{kMidground, 5, Brick(0)}});
        MakeLevel("Small", BricksLevelSets(), {{kMidground, 5, Brick(0)}, {4, 6, Brick(1)}}, 5);
        OpenOn("Moves");
    }
};

TEST_F(SetLayer, ThePopupMarksEveryLayerOfTheSelectedPieces)
{
    MakeLevels();
    struct Case
    {
        // A layer n is marked at item n + 1, so {2, 2, 5} marks items 3 and 6, the shared layer
        // once. In the last case 0 and 7 mark items 1 and 8, while layer 8 adds no mark among the
        // eight items checked.
        std::vector<SInt8> layers; // of local pieces 0, 1, 2
        std::vector<SInt16> marked;
    } cases[] = {{{2, 2, 5}, {3, 6}}, {{3, 3, 3}, {4}}, {{0, 7, 8}, {1, 8}}};
    MenuRef popup = GetMenuHandle(300);
    ASSERT_NE(popup, nullptr);
    const auto before = Files();
    for (const Case& c : cases) {
        // The layers are changed in memory only, so the snapshot of the files taken above stays
        // valid for all cases.
        for (UInt16 k = 0; k < 3; ++k)
            Set()->piece[k].layer = c.layers[k];
        Select(0, 0, 3, 1, c.layers[0]);
        NQP_ResponderClear();
        // Item 0 answers the pop-up without a choice; the marks can still be read from the menu
        // after the command has returned.
        NQP_ResponderQueue(Popup(0));
        EXPECT_FALSE(Menu_SetPieceLayer(-1, 1));
        EXPECT_EQ(NQP_ResponderPending(), 0);
        for (SInt16 item = 1; item <= 8; ++item) {
            unsigned char mark = 0;
            GetItemMark(popup, item, &mark);
            const bool expected = std::count(c.marked.begin(), c.marked.end(), item) > 0;
            EXPECT_EQ(mark, expected ? 0xA5 : 0) << "item " << item;
        }
        EXPECT_EQ(PortStackSize(), ports);
    }
    EXPECT_EQ(Files(), before) << "a dismissed pop-up writes nothing";
}

TEST_F(SetLayer, PlacementsMoveToTheNewLayerInTheLevelsThatNameTheSet)
{
    MakeLevels();
    const std::string elsewhere = ReadFile(LevelPath("Elsewhere"));
    // No cell of "Names" is due to move, so its content could not tell a save from no save. The
    // inode can, because a safe save puts a new file in place.
    const ino_t elsewhereNode = Inode(LevelPath("Elsewhere")), namesNode = Inode(LevelPath("Names"));
    Select(0, 0, 2, 1);
    // Pop-up items count from 1 and layers from 0, so layer 7 is item 8.
    NQP_ResponderQueue(Popup(kForeground + 1));
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    EXPECT_TRUE(Menu_SetPieceLayer(-1, 1));
    EXPECT_EQ(NQP_ResponderPending(), 0);
    EXPECT_EQ(DialogsSaying("Assigning a new layer to the selected pieces will affect all levels"), 1);

    auto moves = ReadLevel("Moves");
    ASSERT_TRUE(moves);
    EXPECT_EQ(moves->GetPiece(kForeground, 5), Brick(0)) << "the Foreground piece is replaced";
    EXPECT_EQ(moves->GetPiece(kMidground, 5), 0);
    EXPECT_EQ(moves->GetPiece(kForeground, 7), Brick(1));
    EXPECT_EQ(moves->GetPiece(kMidground, 7), 0);
    // Brick(1) belongs to Midground, layer 3, but this copy lies on layer 2. Only placements on
    // the layer the piece is leaving are moved.
    EXPECT_EQ(moves->GetPiece(2, 6), Brick(1)) << "a placement off the piece's own layer stays";
    EXPECT_EQ(moves->GetPiece(kForeground, 6), 0);

    auto names = ReadLevel("Names");
    ASSERT_TRUE(names);
    EXPECT_EQ(names->GetPiece(kMidground, 3), Brick(20));
    EXPECT_NE(Inode(LevelPath("Names")), namesNode) << "a level naming the set is saved";
    EXPECT_EQ(ReadFile(LevelPath("Elsewhere")), elsewhere);
    EXPECT_EQ(Inode(LevelPath("Elsewhere")), elsewhereNode) << "a level not naming the set is untouched";

    // A level of 5 layers has no Foreground: its cells stay.
    auto small = ReadLevel("Small");
    // Five layers are numbered 0 to 4, so layer 7 does not exist here and moving Brick(0) would
    // lose it. Brick(1) lies on layer 4, off its own layer, and would stay in any case.
    ASSERT_TRUE(small);
    EXPECT_EQ(small->NumLayers(), 5);
    EXPECT_EQ(small->GetPiece(kMidground, 5), Brick(0));
    EXPECT_EQ(small->GetPiece(4, 6), Brick(1));

    // The set, in memory and on disk, and the editor.
    EXPECT_EQ(Set()->Layer(0), kForeground);
    EXPECT_EQ(Set()->Layer(1), kForeground);
    EXPECT_EQ(Set()->Layer(2), kMidground);
    Level scratch;
    PieceSet* saved = ReadSet(kBricks, &scratch);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->Layer(0), kForeground);
    EXPECT_EQ(saved->Layer(1), kForeground);
    // The set is disposed with the same level it was loaded with, so scratch has to outlive it.
    saved->Dispose(&scratch);
    saved->Release();
    EXPECT_EQ(editor->layer, kForeground) << "the new layer is current";
    EXPECT_EQ(editor->pieceBuff[0], Brick(0)) << "the brush holds the pieces again";
    EXPECT_EQ(editor->pieceBuff[1], Brick(1));
    EXPECT_EQ(level->GetPiece(kForeground, 5), Brick(0)) << "the open level was read again";
}

TEST_F(SetLayer, ThePresentLayerSavesTheLevelsAndTheSetAgain)
{
    MakeLevels();
    const ino_t moves = Inode(LevelPath("Moves")), names = Inode(LevelPath("Names")),
                set = Inode(SetFile(kBricks, ".plist")), elsewhere = Inode(LevelPath("Elsewhere"));
    Select(0, 0, 2, 1);
    // Item 4 is layer 3, which both pieces already have. No cell changes, yet the levels naming
    // the set and the set itself must get new inodes.
    NQP_ResponderQueue(Popup(kMidground + 1));
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    EXPECT_TRUE(Menu_SetPieceLayer(-1, 1));
    auto read = ReadLevel("Moves");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetPiece(kMidground, 5), Brick(0));
    EXPECT_EQ(read->GetPiece(kForeground, 5), 25);
    EXPECT_NE(Inode(LevelPath("Moves")), moves);
    EXPECT_NE(Inode(LevelPath("Names")), names);
    EXPECT_NE(Inode(SetFile(kBricks, ".plist")), set);
    EXPECT_EQ(Inode(LevelPath("Elsewhere")), elsewhere);
}

TEST_F(SetLayer, ANamedLayerAsksNothing)
{
    MakeLevels();
    Select(0, 0, 1, 1);
    // A layer passed in is the layer itself, 4 here, not a pop-up item one higher. No answer is
    // queued because no question may come.
    EXPECT_TRUE(Menu_SetPieceLayer(kItems, 0));
    EXPECT_TRUE(NQP_ResponderRecords().empty()) << "no pop-up and no confirmation";
    EXPECT_EQ(Set()->Layer(0), kItems);
    auto read = ReadLevel("Moves");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetPiece(kItems, 5), Brick(0));
}

TEST_F(SetLayer, ACancelChangesNothing)
{
    MakeLevels();
    const CancelCase cases[] = {
        {"the confirmation", false, {Popup(kForeground + 1), PressCommand(FourCC("not!"))}},
        {"the save prompt",
         true,
         {Popup(kForeground + 1), PressCommand(FourCC("ok  ")), PressCommand(FourCC("not!"))}},
    };
    for (const CancelCase& c : cases) {
        Select(0, 0, 2, 1);
        // Marking the open level as changed brings up the save prompt after the confirmation, so
        // this case needs a third answer.
        if (c.levelChanged) editor->LevelChanged();
        const auto before = Files();
        Answer(c.answers);
        EXPECT_FALSE(Menu_SetPieceLayer(-1, 1)) << c.what;
        // An answer left in the queue would mean that the command stopped before reaching the
        // question meant to cancel it.
        EXPECT_EQ(NQP_ResponderPending(), 0) << c.what;
        EXPECT_EQ(Files(), before) << c.what;
        EXPECT_EQ(Set()->Layer(0), kMidground) << c.what;
        EXPECT_EQ(PortStackSize(), ports) << c.what;
        // The mark set for the save prompt must not carry over into the next case or into
        // TearDown.
        editor->changed = 0;
    }
}

TEST_F(SetLayer, WithoutASelectionNothingHappens)
{
    MakeLevels();
    editor->ClearBuffer();
    const auto before = Files();
    EXPECT_FALSE(Menu_SetPieceLayer(-1, 1));
    EXPECT_TRUE(NQP_ResponderRecords().empty());
    EXPECT_EQ(Files(), before);
    EXPECT_EQ(Beeps(), 0);
}

// ---- Set Property ----

TEST_F(SetLayer, SetPropertyGivesThePropertyOfTheChosenItem)
{
    MakeLevel("Props", BricksLevelSets(), {});
    OpenOn("Props");
    struct Case
    {
        int item;
        // Items count from 1 with the separator included: "Window" is 3 and gives 9, "Cutout
        // (Deep)" is 4 and gives 8. The separator, 2, and a dismissal, 0, must leave the property
        // alone.
        SInt16 prop; // -1: computed from each piece's picture; -2: unchanged
    } cases[] = {{3, 9}, {4, 8}, {1, -1}, {2, -2}, {0, -2}};
    for (const Case& c : cases) {
        // Something else first, so that every case shows a change.
        for (UInt16 k = 0; k < 3; ++k)
            Set()->piece[k].prop = 5;
        // The expected values for "Default" are taken before the command runs, one for each piece,
        // as pictures may differ.
        std::vector<SInt16> computed;
        for (UInt16 k = 0; k < 3; ++k)
            computed.push_back(Set()->CalcPieceProp(k));
        Select(0, 0, 3, 1);
        NQP_ResponderClear();
        NQP_ResponderQueue(Popup(c.item));
        Menu_SetPieceProp();
        EXPECT_EQ(NQP_ResponderPending(), 0) << c.item;
        // This must be a fatal check, since front() on an empty list is undefined.
        ASSERT_FALSE(NQP_ResponderRecords().empty());
        EXPECT_EQ(NQP_ResponderRecords().front().name, "Pop-up Menu");
        EXPECT_EQ(NQP_ResponderRecords().front().texts,
                  (std::vector<std::string>{"Default", "-", "Window", "Cutout (Deep)"}));
        for (UInt16 k = 0; k < 3; ++k) {
            // For item 2 the result stays the 5 set above, for item 1 it is the piece's own
            // computed value, and for item 3 it is 9 for all three pieces.
            const SInt16 expected = c.prop == -2 ? 5 : c.prop == -1 ? computed[k] : c.prop;
            EXPECT_EQ(Set()->piece[k].prop, expected) << "item " << c.item << ", piece " << k;
        }
    }
}

} // namespace

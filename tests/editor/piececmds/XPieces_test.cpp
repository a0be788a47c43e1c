// "X" Pieces and the animation clearing that follows it.
#include "PieceCmdsKit.h"
#include "PieceCommands.h"

#include <map>

#include "LevelTerrain.h"
#include "NQ_Terrains.h"

using namespace piececmdstest;

namespace {

class XPieces : public PieceCmds
{
  protected:
    // "Wiped" is opened with pieces 0 and 1 selected, which animate.
    void Prepare()
    {
        MakeLevel("Wiped", BricksLevelSets(), {{kMidground, 5, Brick(0)}, {kMidground, 9, Brick(2)}});
        OpenOn("Wiped");
        for (UInt16 k = 0; k < 2; ++k) {
            Set()->piece[k].anim = Brick(5);
            Set()->piece[k].animDelay = 4;
        }
        ASSERT_EQ(Set()->Save(levelsFILE), 0);
        Select(0, 0, 2, 1);
    }

    // The set's pieces 0 to 2 marked with the terrain "moss" in the middle,
    // weighing 100 to 102, written as another program writes them: the
    // editor reads them afresh.
    void MarkFirstThree()
    {
        TerrainSet marks;
        marks.terrains.push_back({"moss", 40, 160, 60});
        for (UInt16 k = 0; k < 3; ++k) {
            PieceMarks m;
            m.at[kSpotMiddle] = 1;
            m.weight = UInt16(100 + k);
            marks.marks[k] = m;
        }
        ASSERT_EQ(SaveTerrains(PieceSetsFolder(), kBricks, marks), 0);
        ForgetTerrains();
    }

    // Whether every pixel of the piece in the set's picture is white.
    bool Blank(UInt16 k)
    {
        const Rect r = Set()->PieceRect(k);
        for (int v = r.top; v < r.bottom; ++v)
            for (int h = r.left; h < r.right; ++h)
                if (MapPixel(Set()->PixMap(), h, v) != 0x7FFF) return false;
        return true;
    }
};

TEST_F(XPieces, WipesThePiecesTheirAnimationAndTheSelection)
{
    Prepare();
    ASSERT_FALSE(Blank(0));
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    Menu_XPieces();
    EXPECT_EQ(DialogsSaying("Are you sure you want to \"X\" the selected pieces in the set?"), 1);
    Level scratch;
    PieceSet* saved = ReadSet(kBricks, &scratch);
    ASSERT_NE(saved, nullptr);
    for (UInt16 k = 0; k < 2; ++k) {
        EXPECT_EQ(saved->piece[k].anim, 0) << k;
        EXPECT_EQ(saved->piece[k].animDelay, 0) << k;
        EXPECT_EQ(Set()->piece[k].anim, 0) << k;
        EXPECT_EQ(Set()->piece[k].animDelay, 0) << k;
        EXPECT_TRUE(Blank(k)) << k;
    }
    EXPECT_EQ(saved->piece[2].anim, 0) << "unselected pieces keep theirs";
    saved->Dispose(&scratch);
    saved->Release();
    for (UInt32 i = 0; i < 300; ++i)
        ASSERT_EQ(editor->pieceBuff[i], 0) << "entry " << i;
    EXPECT_EQ(editor->firstChosen, 0xFFFF);
    auto wiped = ReadLevel("Wiped");
    ASSERT_TRUE(wiped);
    EXPECT_EQ(wiped->GetPiece(kMidground, 5), 0);
    EXPECT_EQ(wiped->GetPiece(kMidground, 9), Brick(2));
}

// The marks of the pieces wiped go with their art: the Terrain tool never
// paints an "X"; an unselected piece keeps its marks.
TEST_F(XPieces, TheWipedPiecesLoseTheirTerrainMarks)
{
    ASSERT_NO_FATAL_FAILURE(MarkFirstThree());
    Prepare();
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    Menu_XPieces();
    TerrainSet after;
    std::string fault;
    ASSERT_EQ(LoadTerrains(PieceSetsFolder(), kBricks, &after, &fault), 0) << fault;
    std::map<UInt16, UInt16> weights;
    for (const auto& [k, m] : after.marks)
        weights[k] = m.weight;
    EXPECT_EQ(weights, (std::map<UInt16, UInt16>{{2, 102}}));
    EXPECT_EQ(after.terrains.size(), 1u);
}

// The wiped pieces' marks go in the command's own change: when their file
// cannot be written, the "X" is taken back with them, and the set's files,
// the level that held the pieces and the marks stay as they were.
TEST_F(XPieces, MarksThatCannotBeWrittenTakeBackTheWholeX)
{
    ASSERT_NO_FATAL_FAILURE(MarkFirstThree());
    Prepare();
    const std::string marksFile = PieceSetsFolder() + "/" + TerrainsFileName(kBricks);
    const std::vector<std::string> files = {SetFile(kBricks, ".plist"), SetFile(kBricks, ".png"), marksFile,
                                            LevelPath("Wiped")};
    std::vector<std::string> before;
    for (const std::string& f : files)
        before.push_back(ReadFile(f));
    struct Unhooked
    {
        ~Unhooked() { saveFailHOOK = nullptr; }
    } unhooked;
    saveFailHOOK = [](const std::string& target) { return target.ends_with(TerrainsFileName("")); };
    // The confirmation, the marks' failure, the command undone.
    for (int i = 0; i < 3; ++i)
        NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    Menu_XPieces();
    saveFailHOOK = nullptr;
    EXPECT_EQ(DialogsSaying("The terrain marks of the piece set \"Garden Bricks\" could not be saved."), 1);
    EXPECT_EQ(DialogsSaying("The command \"\"X\" Pieces\" could not finish, so it was undone"), 1);
    for (size_t i = 0; i < files.size(); ++i)
        EXPECT_TRUE(ReadFile(files[i]) == before[i]) << files[i] << " changed";
    EXPECT_FALSE(Blank(0)) << "the set in memory was left wiped";
    EXPECT_EQ(Set()->piece[0].animDelay, 4) << "the animation was cleared";
    TerrainSet* held = TerrainsOf(Set(), PieceSetsFolder());
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->marks.size(), 3u) << "the marks in memory lost the wiped pieces'";
}

TEST_F(XPieces, ABuiltInSetIsOfferedForSavingThenRefused)
{
    MakeLevel("Wiped", BricksLevelSets(), {});
    OpenOn("Wiped", "Basic Stuff");
    Select(0, 0, 2, 1);
    editor->LevelChanged();
    const UInt8 anim = Set()->piece[0].animDelay;
    NQP_ResponderQueue(PressCommand(FourCC("ok  "))); // Save
    NQP_ResponderQueue(PressCommand(FourCC("ok  "))); // the built-in alert, shown once a run
    Menu_XPieces();
    ASSERT_FALSE(NQP_ResponderRecords().empty());
    EXPECT_EQ(DialogsSaying("Save changes to level"), 1);
    EXPECT_NE(NQP_ResponderRecords().front().texts.empty(), true);
    EXPECT_NE(NQP_ResponderRecords().front().texts.front().find("Save changes"), std::string::npos)
        << "the save prompt comes first";
    EXPECT_EQ(DialogsSaying("\"X\""), 0) << "no confirmation";
    EXPECT_GE(Beeps(), 1);
    EXPECT_EQ(Set()->piece[0].animDelay, anim);
    EXPECT_NE(editor->firstChosen, 0xFFFF);
}

TEST_F(XPieces, AFailedLevelSaveStopsItBeforeTheAnimationClearing)
{
    Prepare();
    // Level files are larger than the set's property list: only they fail.
    const auto setSize = fs::file_size(SetFile(kBricks, ".plist"));
    const auto levelSize = fs::file_size(LevelPath("Wiped"));
    ASSERT_LT(setSize, levelSize);
    static rlim_t limit;
    limit = (setSize + levelSize) / 2;
    const std::string setBytes = ReadFile(SetFile(kBricks, ".plist"));
    std::vector<long> buffer;
    for (UInt32 i = 0; i < 300; ++i)
        buffer.push_back(editor->pieceBuff[i]);
    NQP_ResponderQueue(Call([](NQPWindow*) { LimitWrites(limit); }));
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    for (int i = 0; i < 3; ++i)
        NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    Menu_XPieces();
    Unlimit();
    NQP_ResponderClear();
    EXPECT_EQ(ReadFile(SetFile(kBricks, ".plist")), setBytes) << "the property list is as before";
    for (UInt32 i = 0; i < 300; ++i)
        ASSERT_EQ(editor->pieceBuff[i], buffer[i]) << "entry " << i;
    EXPECT_NE(editor->firstChosen, 0xFFFF);
}

} // namespace

// Custom Stairs on the custom set "Garden Bricks".
#include "Commands.h"
#include "MenuTable.h"
#include "NQ_ImageUtilsOLD.h"
#include "NQ_InterfaceBuilder.h"
#include "PieceCmdsKit.h"
#include "TNHLevelExtra.h"
#include "PieceCommands.h"

using namespace piececmdstest;

namespace {

// Runs Custom Stairs on selections of the set and follows the result everywhere it must arrive:
// the set's picture, masks, layers and draw properties, the open level's mask table, and the saved
// set and levels. kMasks gives the mask expected for each piece of the 8 x 3 block, by row and
// then column; the 249 in row 0, column 4 also serves as the sign that a conversion took place.
// Refusals and cancels are checked by comparing the files before and after, and failed writes by a
// hook that snapshots the files and then makes the write fail.
constexpr SInt16 kMasks[3][8] = {{247, 248, 247, 248, 249, 250, 249, 250},
                                 {265, 266, 267, 0, 0, 270, 271, 272},
                                 {285, 0, 250, 0, 0, 247, 0, 292}};
// Not 0, so that stairs drawn at the set's corner instead of at the selection are noticed, and
// piece 0 stays outside the block.
constexpr int kLeft = 1; // the stairs' first column in the set

class CustomStairs : public PieceCmds
{
  protected:
    // "Stairs" (opened) names only the set and places two of the pieces the
    // stairs take; "Other" does not name it.
    void Prepare(const char* set = kBricks)
    {
        // Both pieces lie inside the block at column 1: piece 1 is its top-left, and piece 12 is
        // row 1, column 2 in a set 10 pieces wide.
        MakeLevel("Stairs", {kBricks}, {{kMidground, 10, Brick(1)}, {kMidground, 11, Brick(12)}});
        // Holds the same piece number without naming the set, so a sweep that went by numbers
        // alone would change this file.
        MakeLevel("Other", {"Basic Stamps", "Basic Stuff"}, {{kMidground, 10, Brick(1)}});
        OpenOn("Stairs", set);
    }

    static NQPResponse Ok() { return PressCommand(FourCC("ok  ")); }

    // Whether the set's picture holds the stair picture with its top-left at
    // the piece `first`.
    bool StairsAt(UInt16 first)
    {
        // Compares a sample of pixels, every 5th row and 7th column, and stops at the first
        // difference. A picture that fails to load or is not exactly 8 x 3 pieces in size fails
        // the test by itself.
        int w = 0, h = 0;
        UInt8* rgba =
            LoadPNG(ResourcePath("Graphics/Custom Stairs.png").c_str(), &w, &h, 0, nullptr, nullptr);
        if (!rgba || w != 8 * Set()->pieceWidth || h != 3 * Set()->pieceHeight) {
            delete[] rgba;
            ADD_FAILURE() << "the stair picture is " << w << " x " << h;
            return false;
        }
        const Rect at = Set()->PieceRect(first);
        bool same = true;
        for (int v = 0; v < h && same; v += 5)
            for (int x = 0; x < w && same; x += 7) {
                // Four bytes per pixel, row by row: in a picture 256 wide, x 7 of row 5 starts at
                // byte (5 * 256 + 7) * 4 = 5148.
                const UInt8* p = rgba + (size_t(v) * size_t(w) + size_t(x)) * 4;
                const UInt32 xrgb = (UInt32(p[0]) << 16) | (UInt32(p[1]) << 8) | p[2];
                // The file's colour is reduced to 5 bits a channel like the set's picture, and the
                // top bit, which is no part of the colour, is left out on both sides.
                same = MapPixel(Set()->PixMap(), at.left + x, at.top + v) == (Convert32To16(xrgb) & 0x7FFF);
            }
        delete[] rgba;
        return same;
    }
};

TEST_F(CustomStairs, OtherSelectionsAndBuiltInSetsAreRefused)
{
    Prepare();
    const auto before = Files();
    // One column short, one row over and one column over: the size must match exactly, not merely
    // be large enough.
    for (auto [columns, rows] : {std::pair{7, 3}, std::pair{8, 4}, std::pair{9, 3}}) {
        Select(0, 0, columns, rows);
        NQP_ResponderClear();
        NQP_ResponderQueue(Ok());
        Menu_CustomStairs();
        EXPECT_EQ(
            DialogsSaying("Building custom stairs requires a selection in your piece set equal to 8 x 3 "
                          "pieces."),
            1)
            << columns << " x " << rows;
        // The refusal is the only dialog, so the question about erasing pieces was never reached.
        EXPECT_EQ(NQP_ResponderRecords().size(), 1u) << "no confirmation";
    }
    // Chosen from the menu, the refusal is titled by the command, whole.
    NQP_ResponderClear();
    NQP_ResponderQueue(Ok());
    DoMenuCommand(MenuOf(MenuCommand::kCustomStairs), ItemOf(MenuCommand::kCustomStairs));
    ASSERT_EQ(NQP_ResponderRecords().size(), 1u);
    EXPECT_EQ(NQP_ResponderRecords()[0].title, "Custom Stairs");
    EXPECT_EQ(Files(), before);

    editor->ChoosePieceSetName("Basic Stamps", 1);
    ClosePieceSetWindow();
    CloseAllLevelWindows();
    MakeLevel("Built In", BricksLevelSets(), {});
    OpenOn("Built In", "Basic Stuff");
    // The size is right this time, so only the kind of set can cause the refusal.
    Select(0, 0, 8, 3);
    NQP_ResponderClear();
    for (int i = 0; i < 2; ++i)
        NQP_ResponderQueue(Ok()); // the guard's own alert is shown once a run
    const int beepsBefore = NQP_BeepCount();
    // Taken after "Built In" is written, since that level was not there for the first snapshot.
    const auto builtIn = Files();
    Menu_CustomStairs();
    EXPECT_EQ(DialogsSaying("This function cannot be used on built-in piece sets."), 1);
    EXPECT_EQ(DialogsSaying("The selected pieces will be erased"), 0);
    // At least one and not an exact number, because the guard's own alert may or may not come in
    // this run.
    EXPECT_GE(NQP_BeepCount() - beepsBefore, 1);
    EXPECT_EQ(Files(), builtIn);
}

TEST_F(CustomStairs, ACancelWritesNothing)
{
    Prepare();
    // The first case stops at the confirmation. In the second the open level has unsaved changes,
    // so the confirmation is accepted and the Cancel goes to the save prompt behind it.
    const CancelCase cases[] = {{"the confirmation", false, {PressCommand(FourCC("not!"))}},
                                {"the save prompt", true, {Ok(), PressCommand(FourCC("not!"))}}};
    for (const CancelCase& c : cases) {
        Select(kLeft, 0, 8, 3);
        if (c.levelChanged) editor->LevelChanged();
        const auto before = Files();
        Answer(c.answers);
        Menu_CustomStairs();
        EXPECT_EQ(NQP_ResponderPending(), 0) << c.what;
        EXPECT_EQ(DialogsSaying("The selected pieces will be erased and converted to custom stairs."), 1)
            << c.what;
        EXPECT_EQ(Files(), before) << c.what;
        // The piece in row 0, column 4 of the block would carry mask 249 after a conversion, so
        // the set in memory is untouched as well.
        EXPECT_EQ(Set()->piece[UInt32(kLeft + 4)].mask == 249, false) << c.what;
        // Clears the unsaved mark so that it does not outlast its case and bring up another save
        // prompt.
        editor->changed = 0;
    }
}

TEST_F(CustomStairs, AnEightByThreeSelectionBecomesTheStairs)
{
    Prepare();
    // Kept as raw bytes: a level that does not name the set must not even be written again with
    // the same content.
    const std::string other = ReadFile(LevelPath("Other"));
    Select(kLeft, 0, 8, 3);
    NQP_ResponderQueue(Ok());
    Menu_CustomStairs();
    EXPECT_EQ(NQP_ResponderPending(), 0);
    EXPECT_EQ(NQP_ResponderRecords().size(), 1u) << "only the confirmation";
    EXPECT_TRUE(StairsAt(kLeft));

    Level scratch;
    // Reads the set back from its files, so the loop can tell a change made only in memory from
    // one that was saved.
    PieceSet* saved = ReadSet(kBricks, &scratch);
    ASSERT_NE(saved, nullptr);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 8; ++c) {
            // The set is 10 pieces wide: row 1, column 2 of the block is local piece 1 + 2 + 10 =
            // 13, whose mask must be 267.
            const UInt16 k = UInt16(kLeft + c + r * 10);
            // The set's own tables go by the local number k, the level's mask table by the number
            // the piece has in a level.
            const UInt16 g = Brick(k);
            EXPECT_EQ(Set()->piece[k].mask, kMasks[r][c]) << r << ", " << c;
            EXPECT_EQ(level->maskTable[g], kMasks[r][c]) << r << ", " << c;
            EXPECT_EQ(Set()->Layer(k), kItems) << r << ", " << c;
            // The stored property must agree with one calculated afresh, since the pixels under
            // these pieces were replaced.
            EXPECT_EQ(Set()->piece[k].prop, Set()->CalcPieceProp(k)) << r << ", " << c;
            EXPECT_EQ(saved->piece[k].mask, kMasks[r][c]) << r << ", " << c;
            EXPECT_EQ(saved->Layer(k), kItems) << r << ", " << c;
            EXPECT_EQ(saved->piece[k].prop, Set()->piece[k].prop) << r << ", " << c;
        }
    EXPECT_EQ(saved->Layer(0), kMidground) << "pieces outside the stairs keep their layer";
    saved->Dispose(&scratch);
    saved->Release();

    auto stairs = ReadLevel("Stairs");
    ASSERT_TRUE(stairs);
    // The pieces now belong to the Items layer, so the saved level has them moved there in the
    // same cells, and the old cells on Midground are empty.
    EXPECT_EQ(stairs->GetPiece(kItems, 10), Brick(1));
    EXPECT_EQ(stairs->GetPiece(kItems, 11), Brick(12));
    EXPECT_EQ(stairs->GetPiece(kMidground, 10), 0);
    EXPECT_EQ(ReadFile(LevelPath("Other")), other);

    LevelExtra extra;
    // Checks that the level code can find the stairs from the masks: the pair is columns 3 and 4
    // of the top row, masks 248 and 249, local pieces 4 and 5.
    TNH_SetupCustomStairs(level, &extra);
    EXPECT_EQ(extra.customStairs[0], Brick(kLeft + 3));
    EXPECT_EQ(extra.customStairs[1], Brick(kLeft + 4)) << "the pair ends at the mask-249 piece";
}

TEST_F(CustomStairs, ASelectionStartingOnAnotherLayerIsDrawnAtTheSelection)
{
    Prepare();
    // The top-left piece is on Scenery; the drag started at the bottom-right
    // piece, on Midground, so the brush's first entry holds no piece.
    Set()->piece[kLeft].layer = 0;
    Select(kLeft, 0, 8, 3, kMidground);
    // Confirms the setup: the first brush entry is -2 and no piece number, so the command has to
    // take the place from the selection.
    ASSERT_EQ(editor->pieceBuff[0], -2);
    NQP_ResponderQueue(Ok());
    Menu_CustomStairs();
    // Fails if the picture's place was worked out from that first brush entry.
    EXPECT_TRUE(StairsAt(kLeft));
    EXPECT_EQ(Set()->piece[UInt32(kLeft + 4)].mask, 249);
}

// A failure at each write stops the command there: nothing after it reaches
// the disk, and no later write is tried (it would fail and say so).
std::map<std::string, std::string> atFailure;
// Chosen by the test before each run and read by the hook, which is told only which write is due.
CustomStairsWrite failAt;
BlockedFile blocked;
rlim_t writeLimit;

// Lets the other writes pass. At the chosen one it records the files first and only then blocks
// the picture file or sets the size limit, so the snapshot shows the disk as the earlier writes
// left it.
void FailHere(CustomStairsWrite write)
{
    if (write != failAt) return;
    atFailure = Files();
    if (write == kStairsPictureWrite)
        blocked.Block(SetFile(kBricks, ".png"));
    else
        LimitWrites(writeLimit);
}

TEST_F(CustomStairs, AFailedWriteStopsTheCommandThere)
{
    constexpr const char* kSetFailed = "Failed to save the piece set:";
    constexpr const char* kLevelFailed =
        "could not be saved: it is too large for the limits set on this program or its disk.";
    struct Case
    {
        CustomStairsWrite write;
        // Decides both the size limit and which of the two messages must appear.
        bool levelFails; // the write that fails is a level's (the sweep's)
    } cases[] = {{kStairsPictureWrite, false},
                 {kStairsPropertyWrite, false},
                 {kStairsLayerWrite, true},
                 {kStairsFinalWrite, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.write));
        // Each case starts from a fresh set and fresh levels, because the case before may have
        // left some of its writes done.
        CloseAllLevelWindows();
        PsetsFile::TearDown();
        PieceCmds::SetUp();
        Prepare();
        const auto setSize = fs::file_size(SetFile(kBricks, ".plist"));
        const auto levelSize = fs::file_size(LevelPath("Stairs"));
        // The midpoint used below needs this order. With a set of 4000 bytes and a level of 6000,
        // the limit is 5000: the set's list still fits and the level does not. The other cases use
        // 16 bytes, too few for the set's list.
        ASSERT_LT(setSize, levelSize);
        // Level files are larger than the set's property list: a limit
        // between them fails only the levels.
        writeLimit = c.levelFails ? (setSize + levelSize) / 2 : 16;
        failAt = c.write;
        customStairsHOOK = FailHere;
        Select(kLeft, 0, 8, 3);
        // May be more answers than the command takes, so nothing is asserted about those left;
        // they are cleared at the end of the case.
        for (int i = 0; i < 4; ++i)
            NQP_ResponderQueue(Ok());
        Menu_CustomStairs();
        // The limit and the block are lifted before the comparison, so that the files are read in
        // their normal state.
        Unlimit();
        blocked.Restore();
        customStairsHOOK = nullptr;
        // Equal to the snapshot taken at the failing write: neither that write nor a later one
        // changed a file.
        EXPECT_EQ(Files(), atFailure);
        // Exactly one message of the matching kind and none of the other, which also shows that no
        // later write was tried and failed.
        EXPECT_EQ(DialogsSaying(kLevelFailed), c.levelFails ? 1 : 0);
        EXPECT_EQ(DialogsSayingBoth(kSetFailed, kBricks), c.levelFails ? 0 : 1);
        NQP_ResponderClear();
    }
}

} // namespace

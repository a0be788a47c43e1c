// The masks dialog: its prompt, a click in the mask grid, Save and Cancel,
// and built-in sets.
#include "PieceArtKit.h"
#include "MasksDialog.h"

namespace {
using namespace pieceart;

// A click in the grid's cell (column, row), in window points.
void QueueGridClick(int column, int row)
{
    // The grid starts at (12, 60) with cells 24 points wide and high; the extra 10 puts the click
    // well inside the cell. Cell (5, 2) is clicked at (142, 118).
    QueueClick(SInt16(12 + column * 24 + 10), SInt16(60 + row * 24 + 10));
}

// Reads the set again from disk, so it sees what was saved and not the table in memory. The result
// stays -1 if the callback never runs.
SInt16 MaskInFile(int piece)
{
    SInt16 mask = -1;
    WithSetOnDisk([&](PieceSet& reread) { mask = reread.piece[UInt32(piece)].mask; });
    return mask;
}

class Masks : public PieceArtFile
{
  protected:
    // The table is indexed by global piece number, while the tests count pieces within the set.
    SInt16 TableMask(int piece) { return level->maskTable[UInt32(set->GlobalPiece(UInt16(piece)))]; }
};

// The dialog is first called directly, to control the number and the multiple flag. A piece of -1
// gives 34560, the same number the menu shows for the selected piece 0.
TEST_F(Masks, ThePromptNamesThePieceAndMultiplePieces)
{
    Open();
    ASSERT_FALSE(HasFatalFailure());
    Select(0, 0, 0, 0);
    struct Case
    {
        SInt32 piece;
        UInt8 multiple;
        const char* prompt;
    } cases[] = {{1234, 0, "Set mask for piece #1234 to:"},
                 {1234, 1, "Set mask for piece #1234 (multiple pieces) to:"},
                 {34560, 0, "Set mask for piece #34560 to:"},
                 {-1, 0, "Set mask for piece #34560 to:"}};
    for (const Case& c : cases) {
        NQP_ResponderClear();
        QueueKey(27);
        // A marker that is no mask in these tests: cancelling with Escape must leave the caller's
        // value untouched.
        SInt16 mask = -7;
        EXPECT_EQ(PieceMasksDialog(c.piece, &mask, c.multiple, PStr("")), FourCC("not!"));
        EXPECT_EQ(mask, -7);
        ASSERT_EQ(NQP_ResponderRecords().size(), 1u);
        const NQPDialogRecord& r = NQP_ResponderRecords()[0];
        EXPECT_EQ(r.width, 504);
        EXPECT_EQ(r.height, 480);
        EXPECT_EQ(r.title, "");
        ASSERT_FALSE(r.texts.empty());
        EXPECT_EQ(r.texts[0], c.prompt);
    }
    // Through the menu, a custom piece shows its own number.
    NQP_ResponderClear();
    QueueGrab("pieceart-masks.png");
    QueueKey(27);
    Menu_EditMasks();
    ASSERT_EQ(NQP_ResponderRecords().size(), 1u);
    EXPECT_EQ(NQP_ResponderRecords()[0].texts.at(0), "Set mask for piece #34560 to:");
}

// The grid has 20 masks to a row, so the click on column 5, row 2 chooses 2 * 20 + 5 = 45. Save
// must then reach both the level's mask table and the set's file. The prompt takes its number from
// the brush's first cell, piece 4: 34560 + 4.
TEST_F(Masks, AClickChoosesTheMaskAndSaveGivesItToTheWholeBrush)
{
    Open();
    ASSERT_FALSE(HasFatalFailure());
    Select(4, 0, 6, 1); // 3 x 2: pieces 4, 5, 6, 14, 15, 16
    ASSERT_EQ(editor->buffW, 3);
    ASSERT_EQ(editor->buffH, 2);
    editor->pieceBuff[1] = 0; // a cell that holds nothing: piece 5 keeps its mask
    NQP_ResponderClear();
    QueueGridClick(5, 2);
    // Queued between the click and Save, so it looks at the choice while the dialog is still open.
    QueueCall([](NQPWindow*) { EXPECT_EQ(curPieceMask, 45); });
    QueueGrab("pieceart-masks-chosen.png");
    QueuePress(FourCC("ok  "));
    Menu_EditMasks();
    ASSERT_EQ(NQP_ResponderRecords().size(), 1u);
    EXPECT_EQ(NQP_ResponderRecords()[0].texts.at(0), "Set mask for piece #34564 (multiple pieces) to:");
    for (int piece : {4, 6, 14, 15, 16}) {
        EXPECT_EQ(TableMask(piece), 45) << piece;
        EXPECT_EQ(MaskInFile(piece), 45) << piece;
    }
    // Piece 5 lies in the brush but its entry was emptied; 3, 7 and 13 lie just outside it. Their
    // masks still equal their own numbers, as the fixture set them.
    for (int piece : {5, 3, 7, 13}) {
        EXPECT_EQ(TableMask(piece), piece) << piece;
        EXPECT_EQ(MaskInFile(piece), piece) << piece;
    }
}

TEST_F(Masks, CancelWritesNothing)
{
    Open();
    ASSERT_FALSE(HasFatalFailure());
    Select(2, 0, 2, 0);
    const std::string before = ReadFile(SetPlist());
    NQP_ResponderClear();
    // Chooses mask 3 * 20 + 7 = 67 first, so that Cancel has a real change to throw away.
    QueueGridClick(7, 3);
    QueuePress(FourCC("not!"));
    Menu_EditMasks();
    EXPECT_EQ(TableMask(2), 2);
    EXPECT_EQ(ReadFile(SetPlist()), before);
}

// The dialog opens for viewing: Cancel is hidden, a grid click is ignored and OK changes nothing.
// Besides the table and the built-in plist, the test checks that no copy of the set appears in the
// piece sets folder.
TEST_F(Masks, ABuiltInSetIsOnlyShown)
{
    Open("Basic Stuff");
    ASSERT_FALSE(HasFatalFailure());
    Select(1, 0, 1, 0);
    const UInt16 piece = set->GlobalPiece(1);
    const SInt16 before = level->maskTable[piece];
    const std::string plist = ReadFile(mainLevelsFILE + "/Piece Sets/Basic Stuff.plist");
    NQP_ResponderClear();
    QueueCall([](NQPWindow* w) {
        ControlRef cancel = GetControlByCommand(EngineWindow(w), FourCC("not!"));
        EXPECT_FALSE(NQP_IsControlVisible(PlatformControl(cancel)));
    });
    QueueGridClick(5, 2);
    QueueCall([](NQPWindow*) { EXPECT_NE(curPieceMask, 45) << "no clicks in the grid"; });
    QueuePress(FourCC("ok  "));
    Menu_EditMasks();
    ASSERT_EQ(NQP_ResponderRecords().size(), 1u);
    // rfind with position 0 tests for a prefix, so the piece's number is left open.
    EXPECT_EQ(NQP_ResponderRecords()[0].texts.at(0).rfind("View mask for piece #", 0), 0u);
    EXPECT_EQ(level->maskTable[piece], before);
    EXPECT_EQ(ReadFile(mainLevelsFILE + "/Piece Sets/Basic Stuff.plist"), plist);
    EXPECT_FALSE(fs::exists(PieceSetsFolder() + "/Basic Stuff.plist"));
}

TEST_F(Masks, AMaskOffTheSheetHasNoFrameAndIsKeptUntilAClick)
{
    Open();
    ASSERT_FALSE(HasFatalFailure());
    Select(8, 0, 8, 0);
    // Changed in memory alone, so finding 300 in the file later proves that OK writes the dialog's
    // value even when nothing was clicked.
    level->maskTable[set->GlobalPiece(8)] = 300;
    // OK without a click keeps 300.
    NQP_ResponderClear();
    QueueCall([](NQPWindow*) { EXPECT_EQ(curPieceMask, 300); });
    QueuePress(FourCC("ok  "));
    Menu_EditMasks();
    EXPECT_EQ(TableMask(8), 300);
    EXPECT_EQ(MaskInFile(8), 300);
    // A first click chooses its mask; no cell was framed to be redrawn.
    NQP_ResponderClear();
    // The first cell is mask 0, which must be stored like the others and not be taken for "no
    // choice".
    QueueGridClick(0, 0);
    QueuePress(FourCC("ok  "));
    Menu_EditMasks();
    EXPECT_EQ(TableMask(8), 0);
    EXPECT_EQ(MaskInFile(8), 0);
}

} // namespace

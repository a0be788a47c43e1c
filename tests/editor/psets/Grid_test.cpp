// The piece-set grid: slot bases, which set owns which slot, conflicts, and
// the layout window nothing opens.
#include "editor/psets/PsetsKit.h"
#include "PieceSetsLayout.h"

namespace {
using namespace psetstest;

// InitPieceSetsLayout(0) fills psetGRID[0] with the game's own sets and InitPieceSetsLayout(1)
// fills psetGRID[1] with those of the current levels file. A test therefore arranges files on disk
// first, builds, and then reads the slots back.
class Grid : public PsetsFile
{
  protected:
    void TearDown() override
    {
        PsetsFile::TearDown();
        // Later tests find the grids as start-up and the sample file leave them.
        InitPieceSetsLayout(0);
    }
    static std::string SlotName(UInt8 custom, SInt16 slot)
    {
        // A free slot gives an empty string, so comparing with "" is how a test asks whether a
        // slot is unowned.
        return std::string(Str(psetGRID[custom][UInt32(slot)].name));
    }
    static int FreeSlots(UInt8 custom)
    {
        int n = 0;
        // Ownership shows only in the name: a slot has its base piece whether or not a set claims
        // it.
        for (UInt32 s = 0; s < psetGRID[custom].Size(); ++s)
            n += EmptyString(psetGRID[custom][s].name) ? 1 : 0;
        return n;
    }
};

// A grid is 8 rows of 12 slots, and a slot's base is row * 3840 + column * 20, plus 30720 in the
// custom grid. Slot 95 is row 7, column 11: 26880 + 220 = 27100, or 57820 as a custom base.
TEST_F(Grid, SlotBasesStepTwentyAlongARowAnd3840DownInBothGrids)
{
    InitPieceSetsLayout(0);
    InitPieceSetsLayout(1);
    struct Case
    {
        SInt16 slot;
        UInt16 builtIn, custom;
    };
    const Case cases[] = {
        {0, 0, 30720}, {1, 20, 30740}, {11, 220, 30940}, {12, 3840, 34560}, {95, 27100, 57820}};
    for (UInt8 custom = 0; custom < 2; ++custom) {
        ASSERT_EQ(psetGRID[custom].Size(), 96u);
        EXPECT_STREQ(Str(psetGRID[custom].name), "psetGRID[customSets]");
    }
    for (const Case& c : cases) {
        EXPECT_EQ(psetGRID[0][UInt32(c.slot)].basePiece, c.builtIn) << "slot " << c.slot;
        EXPECT_EQ(psetGRID[1][UInt32(c.slot)].basePiece, c.custom) << "slot " << c.slot;
        EXPECT_EQ(psetGRID[0][UInt32(c.slot)].thumbnail, nullptr);
    }
}

TEST_F(Grid, EverySetOwnsTheSlotOfItsBaseHiddenOnesToo)
{
    InitPieceSetsLayout(0);
    EXPECT_EQ(SlotName(0, 0), "Basic Stamps");
    EXPECT_EQ(SlotName(0, 6), "Basic Assembly");
    // 4040 is 3840 + 200, so row 1, column 10: slot 12 + 10 = 22.
    EXPECT_EQ(SlotName(0, 22), "Dungeon Items"); // 4040
    EXPECT_EQ(SlotName(0, 54), "Skill Markers"); // 15480, hidden
    EXPECT_EQ(SlotName(0, 71), "Items");         // 19420
    EXPECT_EQ(FreeSlots(0), 96 - 13);

    InitPieceSetsLayout(1);
    EXPECT_EQ(SlotName(1, 0), "Garden Bricks");
    EXPECT_EQ(FreeSlots(1), 95);
}

// Custom bases pass the signed 16-bit limit: slot 12 is 30720 + 3840 = 34560, which would turn
// negative in an SInt16 and match no slot.
TEST_F(Grid, CustomSetsAbove32767AreFoundAndASecondFileRebuildsTheGrid)
{
    levelsFILE = levelsFOLD + "/Locked Keep.tnhlevels";
    CopyCString("Moss&Lantern7", filePREFS.cryptKey);
    InitPieceSetsLayout(1);
    EXPECT_EQ(SlotName(1, 12), "Keep Stones");
    EXPECT_EQ(psetGRID[1][12].basePiece, 34560);
    EXPECT_EQ(FreeSlots(1), 95);

    // A set at the last custom base, 57,820, is registered like the others.
    levelsFILE = copy;
    filePREFS.cryptKey[0] = 0;
    WriteSet("Far Corner", 57820);
    InitPieceSetsLayout(1);
    EXPECT_EQ(SlotName(1, 95), "Far Corner");
    EXPECT_EQ(SlotName(1, 0), "Garden Bricks");
    EXPECT_EQ(SlotName(1, 12), "") << "nothing of the first file survives";
}

// "Another Brick" is given the base Garden Bricks already has, 30720, so both claim slot 0. Only
// one slot is used up, which leaves 95 free.
TEST_F(Grid, TwoSetsOnOneBaseAlertAndTheFirstListedKeepsTheSlot)
{
    WriteSet("Another Brick", 30720);
    // The answer has to be queued before the build, because the alert comes up inside
    // InitPieceSetsLayout.
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    InitPieceSetsLayout(1);
    EXPECT_EQ(
        DialogsSaying("Piece set \"Another Brick\" and piece set \"Garden Bricks\" have conflicting base "
                      "pieces."),
        1);
    EXPECT_EQ(SlotName(1, 0), "Another Brick");
    EXPECT_EQ(FreeSlots(1), 95);
}

TEST_F(Grid, ASetBetweenSlotsOrThatDoesNotLoadOwnsNothing)
{
    // No slot has base 25: bases are multiples of 20, and those of this grid start at 30720.
    WriteSet("Odd Base", 25);
    WriteBrokenSet("Broken");
    WriteBrokenSet("A Name Far Longer Than Any Set Can Carry");
    WriteSet("Second", 30740);
    InitPieceSetsLayout(1); // no dialog is answered: none may appear
    EXPECT_TRUE(NQP_ResponderRecords().empty());
    EXPECT_EQ(SlotName(1, 1), "Second");
    // Garden Bricks in slot 0 and Second in slot 1 are the two owners.
    EXPECT_EQ(FreeSlots(1), 94);
    for (SInt16 s = 0; s < 96; ++s) {
        EXPECT_NE(SlotName(1, s), "Odd Base");
        EXPECT_NE(SlotName(1, s), "Broken");
    }
}

TEST_F(Grid, AnEmptyOrMissingPieceSetsFolderLeavesEverySlotFree)
{
    for (const auto& entry : fs::directory_iterator(PieceSetsFolder()))
        fs::remove(entry.path());
    InitPieceSetsLayout(1);
    EXPECT_EQ(psetGRID[1].Size(), 96u);
    EXPECT_EQ(FreeSlots(1), 96);

    fs::remove_all(PieceSetsFolder());
    InitPieceSetsLayout(1);
    EXPECT_EQ(FreeSlots(1), 96);
    EXPECT_FALSE(fs::exists(PieceSetsFolder())) << "reading the grid makes no folder";
    EXPECT_TRUE(NQP_ResponderRecords().empty());
}

// A build makes the 100 tables with empty lookups. The first call of Lookup() sizes one to 65536
// entries, an entry for each 16-bit piece number, and its first and last entries read 0xFFFF.
TEST_F(Grid, ConversionTablesAreMadeAtEveryBuildTheirLookupOnFirstUse)
{
    InitPieceSetsLayout(0);
    ASSERT_EQ(conversTABLE.Size(), 100u);
    EXPECT_STREQ(Str(conversTABLE.name), "conversTABLE");
    ConversionTable& t = conversTABLE[7];
    EXPECT_EQ(t.lookup.Size(), 0u);
    EXPECT_TRUE(EmptyString(t.name));
    Array<unsigned short>& lookup = t.Lookup();
    ASSERT_EQ(lookup.Size(), 65536u);
    EXPECT_EQ(lookup[0], 0xFFFF);
    EXPECT_EQ(lookup[65535], 0xFFFF);
}

// ---- the layout window ----------------------------------------------------------

std::string layoutTitle;
// The window is gone by the time PieceSetsLayoutWindow returns, so InspectLayout leaves its
// findings in these globals for the test to check.
bool thumbAtSlot0 = false, thumbAtSlot95 = false;
std::string nameUnderMouse;

void InspectLayout(NQPWindow* window)
{
    layoutTitle = NQP_WindowTitle(window);
    auto has = [&](int slot) {
        ControlRef c = GetControlBySignature(EngineWindow(window), FourCC("thmb"), slot);
        // A slot without a control and a control without a picture both count as no thumbnail.
        return c && NQP_ControlHasPicture(PlatformControl(c));
    };
    thumbAtSlot0 = has(0);
    thumbAtSlot95 = has(95);
    // The mouse over slot 1 names its set in the text line.
    NQPEvent moved{};
    moved.eventClass = kNQPClassMouse;
    moved.kind = kNQPMouseMoved;
    // Ten pixels into row 0, column 1, which is slot 1, base 20. The point is vertical first, then
    // horizontal.
    moved.local = NQPPoint{SInt16(kLayoutTop + 10), SInt16(kLayoutLeft + kThumbWidth + 10)};
    PieceSetsFilter(nullptr, &moved, nullptr);
    Str255 line;
    GetControlText(GetControlByCommand(EngineWindow(window), FourCC("name")), line);
    nameUnderMouse = std::string(Str(line));
}

TEST_F(Grid, TheLayoutWindowShowsTheBuiltInGridWithThumbnails)
{
    InitPieceSetsLayout(0);
    // Responses are used in the order queued: the window is inspected while open, and only then
    // dismissed.
    NQP_ResponderQueue(Call(InspectLayout));
    NQP_ResponderQueue(PressCommand(FourCC("not!")));
    EXPECT_EQ(PieceSetsLayoutWindow(0), FourCC("not!"));
    EXPECT_EQ(layoutTitle, "Piece Sets Layout (Built-In)");
    EXPECT_TRUE(thumbAtSlot0);
    EXPECT_FALSE(thumbAtSlot95);
    EXPECT_EQ(nameUnderMouse, "Basic Stuff");
    EXPECT_EQ(psetGRID[0][0].thumbnail, nullptr) << "the thumbnails go with the window";
}

TEST_F(Grid, AClickDerivesTheBaseFromRowAndColumn)
{
    auto at = [](int row, int column) {
        return Point{SInt16(kLayoutTop + row * kThumbHeight + 5),
                     SInt16(kLayoutLeft + column * kThumbWidth + 5)};
    };
    // Row 2, column 3 gives 2 * 3840 + 3 * 20 = 7740.
    EXPECT_EQ(HandleWindowClick_Psets(nullptr, at(2, 3)), 7740);
    EXPECT_EQ(HandleWindowClick_Psets(nullptr, at(0, 0)), 0);
    EXPECT_EQ(HandleWindowClick_Psets(nullptr, at(7, 11)), 27100);
    // A point outside the slots gives 0xFFFF, which is no slot's base.
    EXPECT_EQ(HandleWindowClick_Psets(nullptr, Point{2, 2}), 0xFFFF);
}

TEST_F(Grid, ALayoutOfAGridNeverBuiltOnlyAlerts)
{
    // Disposing of the grid stands for one that was never built. The single dialog record shows
    // that the alert came instead of the layout window, not before it.
    psetGRID[1].Dispose();
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    EXPECT_EQ(PieceSetsLayoutWindow(1), FourCC("not!"));
    EXPECT_EQ(DialogsSaying("The piece set grid [1] has not been initialized."), 1);
    EXPECT_EQ(NQP_ResponderRecords().size(), 1u);
}

} // namespace

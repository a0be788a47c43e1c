// The retired maintenance commands, lightly: nothing in the editor reaches them.
#include "LevelCmdsKit.h"
#include "MaintenanceCommands.h"
#include "TNHLevelExtra.h"

namespace {
using namespace levelcmdstest;

// Each word goes through ProcessCommand with exactly as many answers queued as dialogs it should
// raise, so an answer left pending means an expected dialog never came. The rows "EditPieces" and
// "editpieces " hold the match to the exact word: a capital or a trailing space makes it raise no
// dialog at all.
TEST_F(LevelCmds, ProcessCommandTable)
{
    struct Case
    {
        const char* typed;
        const char* text; // the alert's message, "" for none
        const char* detail;
    } cases[] = {
        {"editpieces", "__BUG__", "EditPiecesDialog()"},
        {"updatepsets", "__BUG__", "UpdatePieceSets()"},
        {"psetoptions", "__BUG__", "PieceSetOptions()"},
        {"maskusage", "__BUG__", "CheckMaskUsage()"},
        {"updatelevels", "__BUG__", "UpdateLevels()"},
        {"checkpsets", "All piece sets checked.", ""},
        {"addlayer", "New layer added successfully.", ""},
        {"EditPieces", "", ""},
        {"editpieces ", "", ""},
        {"nothing", "", ""},
    };
    for (const Case& c : cases) {
        NQP_ResponderClear();
        // This word needs two OKs, one for a dialog that comes before the closing alert and one
        // for the alert itself; "checkpsets" needs only the second.
        if (std::string(c.typed) == "addlayer") NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
        if (*c.text) NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
        ProcessCommand(c.typed);
        EXPECT_EQ(NQP_ResponderPending(), 0) << c.typed;
        if (*c.text) {
            EXPECT_EQ(DialogsSaying(c.text), 1) << c.typed;
            if (*c.detail) {
                EXPECT_EQ(DialogsSaying(c.detail), 1) << c.typed;
            }
        } else {
            EXPECT_TRUE(NQP_ResponderRecords().empty()) << c.typed;
        }
    }
    // The working commands refuse while a level window is open.
    ASSERT_NE(OpenFromMenu("Garden Path"), nullptr);
    for (const char* typed : {"editmasks", "checkpsets", "addlayer"}) {
        NQP_ResponderClear();
        NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
        ProcessCommand(typed);
        EXPECT_EQ(DialogsSaying("All open level windows must be closed before performing this action."), 1)
            << typed;
        // A single record shows that the refusal is the only dialog: the command stopped before
        // raising any of its own.
        EXPECT_EQ(NQP_ResponderRecords().size(), 1u) << typed;
    }
}

TEST_F(LevelCmds, EditMasksWindowClosesWithCancel)
{
    // The answer is queued before the call, because the dialog takes it while EditMasksDialog is
    // still running.
    NQP_ResponderQueue(PressCommand(FourCC("not!")));
    EditMasksDialog();
    ASSERT_EQ(NQP_ResponderRecords().size(), 1u);
    EXPECT_EQ(NQP_ResponderRecords()[0].title, "Edit Masks");
    EXPECT_EQ(NQP_ResponderRecords()[0].width, 660);
    EXPECT_EQ(NQP_ResponderRecords()[0].height, 532);
    // After Cancel both tables are the identity: every mask still stands at its own place.
    for (int i = 0; i < kMaskCount; ++i) {
        EXPECT_EQ(newMaskValue[i], i);
        EXPECT_EQ(origMaskLoc[i], i);
    }
}

TEST(Maintenance, AddLayerKeepsTheLayersBelowAndMovesTheOthersUp)
{
    // Nine layers are numbered 0 to 8, so these insert below them all, in the middle and above the
    // top one.
    for (char at : {char(0), char(4), char(9)}) {
        Level level;
        level.Init(4, 3, 9, 0);
        // Each value tells its layer and cell, as 105 for layer 0, cell 5. None is 0, so the cells
        // of the new layer can't be mistaken for old ones.
        for (SInt8 l = 0; l < 9; ++l)
            for (SInt32 i = 0; i < level.NumPieces(); ++i)
                level.SetPiece(l, i, UInt16(100 * (l + 1) + i));
        level.AddLayer(at);
        ASSERT_EQ(level.NumLayers(), 10) << int(at);
        for (SInt8 l = 0; l < 10; ++l)
            for (SInt32 i = 0; i < level.NumPieces(); ++i) {
                // With the new layer at 4, layer 3 keeps 400 + i, layer 4 reads 0, and layer 5
                // reads 500 + i, which was layer 4's before.
                const UInt16 want = l < at    ? UInt16(100 * (l + 1) + i)
                                    : l == at ? UInt16(0)
                                              : UInt16(100 * l + i);
                EXPECT_EQ(level.GetPiece(l, i), want) << int(at) << " layer " << int(l) << " cell " << i;
            }
        level.Dispose();
    }
}

TEST(Maintenance, TranslateExitsByIdAndZero)
{
    Level level;
    LevelExtra extra;
    extra.doorExit.ManualInit(8);
    extra.sideExit.ManualInit(8);
    for (UInt32 i = 0; i < 8; ++i)
        extra.doorExit[i] = extra.sideExit[i] = 0;
    extra.doorExit[0] = 129;
    extra.sideExit[7] = 130;
    extra.sideExit[1] = 999; // no level has it
    // An id and its name share an index. The ids stand in the opposite order to the exits that use
    // them, so door exit 0, holding 129, must be looked up: it is at index 1, "Cellar".
    Array<short> ids(2);
    ids[0] = 130;
    ids[1] = 129;
    Array<unsigned char[32]> names(2);
    CopyCString("East Wing", names[0]);
    CopyCString("Cellar", names[1]);
    TranslateExits(&level, &extra, &ids, &names);
    ASSERT_EQ(level.doorExit.Size(), 8u);
    ASSERT_EQ(level.sideExit.Size(), 8u);
    EXPECT_EQ(Text(level.doorExit[0]), "Cellar");
    EXPECT_EQ(Text(level.sideExit[7]), "East Wing");
    // An id missing from the list and an exit of 0 both end as an empty name.
    EXPECT_EQ(Text(level.sideExit[1]), "");
    EXPECT_EQ(Text(level.doorExit[3]), "");
}

TEST(Maintenance, FiltersSwapOnADragAndPressOnKeys)
{
    // The filters work on these shared arrays, and no dialog is opened here to size them, so the
    // test does it. Index 25, used in the drag below, must stay under 40.
    newPieceValue.ManualInit(40);
    origPieceLoc.ManualInit(40);
    for (SInt16 i = 0; i < 40; ++i) {
        newPieceValue[UInt32(i)] = origPieceLoc[UInt32(i)] = i;
    }
    for (SInt16 i = 0; i < kMaskCount; ++i)
        newMaskValue[i] = origMaskLoc[i] = i;
    // Point takes the vertical coordinate first. The 5 added to each puts the click inside the
    // cell instead of on its edge.
    auto at = [](SInt16 index) {
        return Point{SInt16(kMaskAreaTop + (index / kMaskColumns) * kMaskSide + 5),
                     SInt16(kMaskAreaLeft + (index % kMaskColumns) * kMaskSide + 5)};
    };
    struct Filter
    {
        ModalFilterProcPtr proc;
        SInt16* newValue;
        SInt16* origLoc;
    } filters[] = {{editMasksFilterUPP, newMaskValue, origMaskLoc},
                   {editPiecesFilterUPP, &newPieceValue[0], &origPieceLoc[0]}};
    for (const Filter& f : filters) {
        SInt16 item = 0;
        EventRecord down{mouseDown, 0, 0, at(3), 0};
        EventRecord up{mouseUp, 0, 0, at(25), 0};
        EXPECT_TRUE(f.proc(nullptr, &down, &item));
        EXPECT_TRUE(f.proc(nullptr, &up, &item));
        // Both tables start as the identity, so one swap of 3 and 25 reads the same in each.
        EXPECT_EQ(f.origLoc[3], 25);
        EXPECT_EQ(f.origLoc[25], 3);
        EXPECT_EQ(f.newValue[3], 25);
        EXPECT_EQ(f.newValue[25], 3);
        struct Key
        {
            UInt32 c;
            UInt16 modifiers;
            SInt16 item;
        } keys[] = {{13, 0, 1}, {3, 0, 1}, {27, 0, 2}, {'.', cmdKey, 2}};
        for (const Key& k : keys) {
            // Cleared for each key: otherwise the 1 left by Return (13) would let Enter (3) pass
            // without the filter setting anything.
            item = 0;
            EventRecord key{keyDown, k.c, 0, Point{0, 0}, k.modifiers};
            EXPECT_TRUE(f.proc(nullptr, &key, &item));
            EXPECT_EQ(item, k.item) << k.c;
        }
    }
    newPieceValue.Dispose();
    origPieceLoc.Dispose();
}

TEST_F(LevelCmds, MaskUsageDialogContinueAndStop)
{
    ASSERT_NE(OpenFromMenu("Garden Path"), nullptr);
    // The set belongs to the open level, so the test doesn't dispose of it.
    PieceSet* set = levelEDIT->level->pset[0];
    ASSERT_NE(set, nullptr);
    for (OSType press : {FourCC("ok  "), FourCC("not!")}) {
        NQP_ResponderClear();
        NQP_ResponderQueue(PressCommand(press));
        EXPECT_EQ(MaskUsageDialog(set, 0), press);
        ASSERT_EQ(NQP_ResponderRecords().size(), 1u);
        EXPECT_EQ(NQP_ResponderRecords()[0].width, 320);
        EXPECT_EQ(NQP_ResponderRecords()[0].height, 104);
        EXPECT_EQ(DialogsSaying("The piece set \"" + Text(set->name) + "\" is using this mask."), 1);
    }
    PicHandle picture = nullptr;
    const Rect r = set->MakePiecesPict(1, &picture, 2, 3);
    // Two pieces across and three down at 32 pixels each give 64 by 96.
    EXPECT_EQ(r.right - r.left, 64);
    EXPECT_EQ(r.bottom - r.top, 96);
    EXPECT_EQ(r.left, set->PieceRect(1).left);
    EXPECT_NE(picture, nullptr);
    // The picture is the caller's to release.
    if (picture) KillPicture(picture);
}

} // namespace

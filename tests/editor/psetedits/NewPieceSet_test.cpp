// New Piece Set: the dialog, the slot it takes, the names it refuses, and
// the menu command that adds the new set to the current level.
#include "editor/psetedits/PsetEditsKit.h"
#include "Commands.h"
#include "PieceSetDialogs.h"
#include "PieceSetsLayout.h"
#include "NQ_ImageUtilsOLD.h"

#include <algorithm>

namespace {
using namespace pseteditstest;

// Directory iteration gives no fixed order, so the names are sorted; two listings of an unchanged
// folder then compare equal with ==.
std::vector<std::string> FolderFiles(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Works on two global grids: psetGRID[0] holds the built-in sets and psetGRID[1] the custom ones,
// the same 0 or 1 that the dialog and InitPieceSetsLayout take.
class NewPieceSet : public PsetEdits
{
  protected:
    void SetUp() override
    {
        PsetEdits::SetUp();
        InitPieceSetsLayout(1); // as opening the levels file builds it
    }
    void TearDown() override
    {
        // Tests here fill the custom grid, dispose of it, or build the built-in one from an empty
        // game. The grids outlive the fixture, so both are built again or the next test would
        // start from what was left.
        PsetEdits::TearDown();
        InitPieceSetsLayout(0);
        InitPieceSetsLayout(1);
    }
    // The New dialog answered with a name, then New pressed.
    static void Answer(const std::string& name, int layerItem = 1)
    {
        // Responses are queued before the dialog is opened and are taken in order. Pop-up items
        // count from 1 and layers from 0, so item 8 means layer 7; item 1 leaves the pop-up alone.
        NQP_ResponderQueue(Type(name));
        if (layerItem != 1) NQP_ResponderQueue(ChoosePopup("Layer", layerItem));
        NQP_ResponderQueue(Ok());
    }
};

// The set comes with a blank picture of its size, so that the game (and the
// levels checker) reads it at once.
TEST_F(NewPieceSet, MakesAForegroundSetInTheFirstFreeSlotWithItsListAndABlankPicture)
{
    // The starting state the rest relies on: slot 0 is taken and slot 1 is the first free one.
    ASSERT_EQ(std::string(Str(psetGRID[1][0].name)), kBricks);
    ASSERT_TRUE(EmptyString(psetGRID[1][1].name));
    NQP_ResponderQueue(Type("Moss Tiles"));
    NQP_ResponderQueue(ChoosePopup("Layer", 8));
    // The grab is queued before the closing Ok, while the dialog is still up with its name and
    // layer filled in.
    NQPResponse grab;
    grab.kind = kNQPRespondGrab;
    grab.text = LevelWindowEnvironment::BuildDir() + "/new-piece-set-dialog.png";
    NQP_ResponderQueue(grab);
    NQP_ResponderQueue(Ok());
    Str255 name = {0};
    EXPECT_EQ(NewPieceSetDialog_NQ(1, name), FourCC("ok  "));
    EXPECT_STREQ(Str(name), "Moss Tiles");
    EXPECT_TRUE(std::filesystem::exists(grab.text));

    // A single record means the dialog alone appeared, with no alert after it.
    ASSERT_EQ(NQP_ResponderRecords().size(), 1u);
    const NQPDialogRecord& dialog = NQP_ResponderRecords()[0];
    EXPECT_EQ(dialog.title, "New Piece Set");
    EXPECT_EQ(dialog.width, 288);
    EXPECT_EQ(dialog.height, 132);

    EXPECT_TRUE(std::filesystem::exists(SetFile("Moss Tiles")));
    int w = 0, h = 0;
    UInt8* picture = LoadPNG(SetFile("Moss Tiles", ".png").c_str(), &w, &h, 0, nullptr, nullptr);
    ASSERT_NE(picture, nullptr) << "a picture";
    // The size follows from the grid of pieces: 10 columns of 32 pixels give 320, and 15 rows of
    // 32 give 480.
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 480);
    const UInt32* pixels = reinterpret_cast<const UInt32*>(picture);
    // Blank here means one colour throughout, whichever it is: each pixel is compared with the
    // first.
    EXPECT_TRUE(std::all_of(pixels, pixels + w * h, [&](UInt32 p) { return p == pixels[0]; })) << "blank";
    delete[] picture;
    EXPECT_FALSE(std::filesystem::exists(SetFile("Moss Tiles", " (alpha).png")));
    EXPECT_EQ(RunLevelsChecker(levelsFILE, std::string(Str(filePREFS.cryptKey)), mainLevelsFILE), 0);
    DiskSet disk("Moss Tiles");
    ASSERT_NE(disk.set, nullptr);
    PieceSet* set = disk.set;
    // Slot 1 starts 20 numbers after the 30720 of Garden Bricks in slot 0. Rows of a set are 256
    // numbers apart, so the two sets lie side by side.
    EXPECT_EQ(set->basePiece, 30740);
    EXPECT_EQ(set->piecesH, 10);
    EXPECT_EQ(set->piecesV, 15);
    EXPECT_EQ(set->pieceWidth, 32);
    EXPECT_EQ(set->pieceHeight, 32);
    EXPECT_EQ(set->hidden, 0);
    EXPECT_EQ(set->privateSet, 0);
    for (SInt16 i = 0; i < set->NumPieces(); ++i) {
        EXPECT_EQ(set->piece[UInt32(i)].layer, 7) << i;
        EXPECT_EQ(set->piece[UInt32(i)].mask, 0) << i;
        EXPECT_EQ(set->piece[UInt32(i)].prop, 0) << i;
    }
    // The grid in memory has the new set without being built again.
    EXPECT_STREQ(Str(psetGRID[1][1].name), "Moss Tiles");
}

TEST_F(NewPieceSet, TheMenuCommandAddsTheNewSetToTheLevelAndSavesIt)
{
    OpenBricksLevel();
    Answer("Moss Tiles", 4);
    DoMenuCommand(kPieceSetsMenuID, 1);
    // A set added to a level goes to the end of its list, so back() finds it both in memory and in
    // the file read back below.
    EXPECT_EQ(LevelSetNames(level).back(), "Moss Tiles");
    EXPECT_EQ(editor->curPset, SlotOf(level, "Moss Tiles"));
    EXPECT_NE(psetWIND, nullptr);
    EXPECT_EQ(DiskLevel("Edit Test").Sets().back(), "Moss Tiles") << "the open level was saved";
}

TEST_F(NewPieceSet, AnEmptyFolderGivesTheFirstBaseOfEitherGrid)
{
    // Custom: the copy's sets all gone.
    for (const std::string& f : FolderFiles(PieceSetsFolder()))
        std::filesystem::remove(PieceSetsFolder() + "/" + f);
    // The grid still lists the removed sets until it is built again; without this the first slot
    // would count as taken.
    InitPieceSetsLayout(1);
    Answer("First Custom");
    EXPECT_EQ(NewPieceSetDialog_NQ(1, nullptr), FourCC("ok  "));
    EXPECT_EQ(DiskSet("First Custom").set->basePiece, 30720);

    // Built-in: a game whose levels file has no sets yet, in a folder of our own.
    const std::string game = mainLevelsFILE;
    const std::string empty = copy + "/Empty Game.tnhlevels";
    std::filesystem::create_directories(empty + "/Piece Sets");
    // The built-in sets are found through this global, so pointing it into the test's copy keeps
    // the new set out of the real game's folder.
    mainLevelsFILE = empty;
    InitPieceSetsLayout(0);
    // Drops the record of the custom dialog, so that records[0] below is the built-in one.
    NQP_ResponderClear();
    Answer("First Built-In", 9);
    const OSType made = NewPieceSetDialog_NQ(0, nullptr);
    const std::vector<NQPDialogRecord> records = NQP_ResponderRecords();
    Level scratch;
    scratch.loadGraphics = 0;
    scratch.basePieceSetsFolder = empty + "/Piece Sets";
    auto* set = new PieceSet;
    const SInt16 loaded = set->Load(PStr("First Built-In"), nullptr, &scratch, 1);
    // Put back before the checks: a failing ASSERT leaves the test at once and would leave the
    // global on the empty game.
    mainLevelsFILE = game;
    EXPECT_EQ(made, FourCC("ok  "));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].title, "New Piece Set (Built-In)");
    ASSERT_EQ(loaded, 0);
    // Built-in numbers start at 0, custom ones at 30720.
    EXPECT_EQ(set->basePiece, 0);
    EXPECT_EQ(set->hidden, 1) << "\"8 - Special\" makes it hidden";
    EXPECT_EQ(set->piece[0].layer, 8);
    set->Dispose(&scratch);
    set->Release();
}

TEST_F(NewPieceSet, ANameInUseIsRefusedOverTheDialogWhichStaysOpen)
{
    const std::vector<std::string> before = FolderFiles(PieceSetsFolder());
    for (const char* used : {"Basic Stamps", kBricks}) {
        // Three responses for each name: the text, New, and the Ok of the refusal. The second name
        // is typed into the same dialog, which works only if the refusal left it open.
        NQP_ResponderQueue(Type(used));
        NQP_ResponderQueue(Ok());
        NQP_ResponderQueue(Ok()); // the refusal
    }
    NQP_ResponderQueue(Cancel());
    EXPECT_EQ(NewPieceSetDialog_NQ(1, nullptr), FourCC("not!"));
    const std::vector<NQPDialogRecord>& records = NQP_ResponderRecords();
    // One record for the dialog and one for each of the two refusals, which are sheets.
    ASSERT_EQ(records.size(), 3u);
    for (int i : {1, 2}) {
        EXPECT_TRUE(records[size_t(i)].sheet) << i;
        EXPECT_EQ(records[size_t(i)].name, "Alert");
    }
    EXPECT_EQ(DialogsSaying("A Piece Set named \"Basic Stamps\" already exists."), 1);
    EXPECT_EQ(DialogsSaying("A Piece Set named \"Garden Bricks\" already exists."), 1);
    EXPECT_EQ(Beeps(), 2);
    EXPECT_EQ(FolderFiles(PieceSetsFolder()), before);
}

TEST_F(NewPieceSet, NamesThatCannotBeFilesOrKeysAreRefusedAndNothingIsWritten)
{
    const std::vector<std::string> before = FolderFiles(PieceSetsFolder());
    const std::string thirtyTwo(32, 'x');
    // Each name fails for its own reason: a path separator, the parent folder, a character that
    // opens a tag in XML, no text at all, and a character the files cannot store.
    for (const std::string& bad : {std::string("a/b"), std::string(".."), std::string("a<b"), std::string(""),
                                   std::string("Snow \xE2\x98\x83")}) {
        NQP_ResponderQueue(Type(bad));
        NQP_ResponderQueue(Ok());
        NQP_ResponderQueue(Ok());
    }
    // Pasted over the selected "Untitled" and confirmed at once.
    NQP_ResponderQueue(Type(""));
    NQPResponse paste;
    paste.kind = kNQPRespondPaste;
    paste.text = thirtyTwo;
    NQP_ResponderQueue(paste);
    NQP_ResponderQueue(Ok());
    NQP_ResponderQueue(Ok());
    NQP_ResponderQueue(Cancel());
    EXPECT_EQ(NewPieceSetDialog_NQ(1, nullptr), FourCC("not!"));
    EXPECT_EQ(FolderFiles(PieceSetsFolder()), before);
    // Nothing left in the queue shows that each refusal appeared and took its Ok; a name let
    // through would have closed the dialog early.
    EXPECT_EQ(NQP_ResponderPending(), 0);
    // Six names are refused in all. Four from the loop and the pasted one share this wording,
    // which makes 5; the snowman has its own message.
    EXPECT_EQ(DialogsSaying("cannot be used.  Please use a different name."), 5);
    // A character the files cannot hold is named, with the name as typed.
    EXPECT_EQ(DialogsSaying("\"\xE2\x81\xA8Snow \xE2\x98\x83\xE2\x81\xA9\" cannot be used: the files cannot "
                            "store the character "
                            "\"\xE2\x98\x83\".  Please use other characters."),
              1);
}

TEST_F(NewPieceSet, AFullGridOrNoCustomGridMakesNothing)
{
    // Only the names are filled in, since a slot with a name counts as taken.
    for (UInt32 s = 0; s < psetGRID[1].Size(); ++s)
        CopyCString("Taken", psetGRID[1][s].name);
    NQP_ResponderQueue(Ok());
    // Zero tells "could not start" apart from a cancelled dialog, which gives "not!".
    EXPECT_EQ(NewPieceSetDialog_NQ(1, nullptr), 0u);
    EXPECT_EQ(DialogsSaying("The maximum number of piece sets for this file has been reached."), 1);
    EXPECT_EQ(Beeps(), 1);

    NQP_ResponderClear();
    psetGRID[1].Dispose();
    EXPECT_EQ(NewPieceSetDialog_NQ(1, nullptr), 0u);
    // Without a grid there is a beep but no alert. Beeps() counts from SetUp, so 2 includes the
    // one from the full grid.
    EXPECT_TRUE(NQP_ResponderRecords().empty());
    EXPECT_EQ(Beeps(), 2);
}

} // namespace

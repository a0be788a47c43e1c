// A level's piece sets: choosing the current set, adding a set, and the
// Configure Piece Sets sheet, on small levels made in a copy of the sample file.
#include "editor/psets/PsetsKit.h"
#include "Commands.h"
#include "NQ_Windows.h"

namespace {
using namespace psetstest;

// DialogsSaying is also given mere fragments of messages, but this is the whole sentence, and it
// has to agree with the program's alert to the letter.
const char kLimitMessage[] = "The maximum number of pieces sets that can be used in a single level is 10.";
// The order matters: a set's position here is its index in level->pset, the number ChoosePieceSet
// takes and its offset from firstPsetITEM in the menu. Garden Bricks, at index 2, is the levels
// file's own set; the other two are the game's.
const std::vector<std::string> kThreeSets = {"Basic Stamps", "Basic Stuff", "Garden Bricks"};
// Exactly at the limit, so one more set is refused. Basic Stuff and Garden Bricks are among the
// ten because OpenThreeSets places pieces of both whatever list it is given.
const std::vector<std::string> kTenSets = {
    "Basic Stamps",  "Basic Stuff",   "Platforms",     "Doors & Windows", "Water",
    "Tangled Roots", "Castle Extras", "Dungeon Items", "Ladder Tops",     "Garden Bricks"};
// The 'full' list of the sheet on the copy: its own set, "-", the game's listed sets.
const std::vector<std::string> kFullRows = {
    "Garden Bricks", "-",     "Basic Assembly", "Basic Stuff", "Castle Extras", "Doors & Windows",
    "Dungeon Items", "Items", "Ladder Tops",    "Platforms",   "Tangled Roots", "Torches",
    "Water"};

// List rows count from 1, so "Garden Bricks" is row 1, "-" is row 2 and "Items" is row 8. A name
// that is not listed gives 0, which is no row.
int FullRow(const std::string& name)
{
    for (size_t i = 0; i < kFullRows.size(); ++i)
        if (kFullRows[i] == name) return int(i) + 1;
    return 0;
}

// Pieces of Garden Bricks (base 30720) and Basic Stuff (base 20).
constexpr UInt32 kBrickCell = 100, kBrickCell2 = 230, kStuffCell = 101;
// Each piece number is its set's base plus an offset: 30721 is 30720 + 1, 30978 is 30720 + 258,
// and 23 is 20 + 3. A piece stays valid only while the level lists the set that covers its number.
constexpr UInt16 kBrick = 30721, kBrick2 = 30720 + 256 + 2, kStuff = 23;

// Fixture for a level with three known pieces. Tests change the level's sets through the editor,
// then compare the names, the loaded sets and those cells with what OpenThreeSets made.
class LevelSets : public PsetsFile
{
  protected:
    void OpenThreeSets(const std::vector<std::string>& sets = kThreeSets)
    {
        // Each placed piece is written as layer, cell, piece. Two sets and two layers are covered,
        // so a test can tell the loss of one set's pieces from damage to the others.
        MakeLevel("Sets Test", sets,
                  {{4, kBrickCell, kBrick}, {4, kStuffCell, kStuff}, {3, kBrickCell2, kBrick2}});
        ASSERT_NE(Open("Sets Test"), nullptr);
        ASSERT_EQ(LevelSetNames(level), sets);
    }
    UInt16 Cell(SInt8 layer, UInt32 cell) { return level->GetPiece(layer, SInt32(cell)); }
    // A piece that falls outside the level's sets is zeroed by the range check, so true here means
    // that no such check has removed any of the three.
    bool CellsAsMade()
    {
        return Cell(4, kBrickCell) == kBrick && Cell(4, kStuffCell) == kStuff &&
               Cell(3, kBrickCell2) == kBrick2;
    }
    static MenuRef PiecesMenu() { return GetMenuHandle(kPieceSetsMenuID); }
};

// ---- choosing --------------------------------------------------------------------

TEST_F(LevelSets, ChoosingKeepsToTheLevelsSets)
{
    OpenThreeSets();
    struct Case
    {
        SInt8 asked, chosen;
    };
    // With three sets the valid indexes are 0 to 2: -5 is raised to 0 and 99 is lowered to 2.
    for (const Case c : {Case{-5, 0}, Case{99, 2}, Case{1, 1}, Case{2, 2}, Case{0, 0}}) {
        editor->ChoosePieceSet(c.asked, 0);
        EXPECT_EQ(editor->curPset, c.chosen) << "asked " << int(c.asked);
    }
}

// The second argument asks for the stamp buffer to be cleared, but it takes effect only when the
// set really changes. Choosing set 2 again with 1 keeps the piece, moving to set 1 with 0 keeps it
// too, and moving back to 2 with 1 empties it.
TEST_F(LevelSets, ChoosingTheSameSetAgainKeepsTheStampBuffer)
{
    OpenThreeSets();
    editor->ChoosePieceSet(2, 1);
    editor->pieceBuff[0] = kBrick;
    editor->ChoosePieceSet(2, 1);
    EXPECT_EQ(editor->pieceBuff[0], kBrick);
    editor->ChoosePieceSet(1, 0);
    EXPECT_EQ(editor->pieceBuff[0], kBrick) << "without clear";
    editor->ChoosePieceSet(2, 1);
    EXPECT_EQ(editor->pieceBuff[0], 0);
}

TEST_F(LevelSets, ThePaletteWindowTakesTheSetsNameAndSize)
{
    OpenThreeSets();
    editor->ChoosePieceSet(0, 0);
    OpenPieceSetWindow();
    ASSERT_NE(psetWIND, nullptr);
    editor->ChoosePieceSetName("Garden Bricks", 1);
    EXPECT_EQ(editor->curPset, 2);
    EXPECT_EQ(NQP_WindowTitle(PlatformWindow(psetWIND)), "Garden Bricks");
    const Rect r = GetWindowPortRect(psetWIND);
    // Garden Bricks is 10 pieces wide and 3 high at 24 pixels a piece, so the palette's content is
    // 240 by 72.
    EXPECT_EQ(r.right - r.left, 10 * 24);
    EXPECT_EQ(r.bottom - r.top, 3 * 24);
    editor->ChoosePieceSetName("garden bricks", 1);
    EXPECT_EQ(editor->curPset, 2) << "names are compared byte for byte";
}

TEST_F(LevelSets, TheMenuMarksTheSetAndEnablesPrevNextAndResize)
{
    OpenThreeSets();
    MenuRef menu = PiecesMenu();
    struct Case
    {
        SInt8 n;
        bool prev, next, resize;
    };
    // Basic Stamps and Basic Stuff are the game's sets: they cannot be resized.
    for (const Case c :
         {Case{0, false, true, false}, Case{1, true, true, false}, Case{2, true, false, true}}) {
        editor->ChoosePieceSet(c.n, 0);
        EXPECT_EQ(bool(IsMenuItemEnabled(menu, 10)), c.prev) << int(c.n);
        EXPECT_EQ(bool(IsMenuItemEnabled(menu, 11)), c.next) << int(c.n);
        EXPECT_EQ(bool(IsMenuItemEnabled(menu, 3)), c.resize) << int(c.n);
        // Going through all three items also proves that the mark of the set chosen before has
        // been taken away.
        for (SInt8 i = 0; i < 3; ++i)
            EXPECT_EQ(NQP_IsMenuItemChecked(menu, firstPsetITEM + i), i == c.n);
    }
}

// ---- adding ----------------------------------------------------------------------

TEST_F(LevelSets, AddingASetMakesItTheLastAndChangesTheLevel)
{
    OpenThreeSets();
    ASSERT_TRUE(editor->AddPieceSet("Items"));
    std::vector<std::string> expected = kThreeSets;
    expected.push_back("Items");
    EXPECT_EQ(LevelSetNames(level), expected);
    ASSERT_NE(level->pset[3], nullptr);
    EXPECT_STREQ(Str(level->pset[3]->name), "Items");
    EXPECT_TRUE(editor->changed);
    EXPECT_TRUE(CellsAsMade());
    EXPECT_EQ(level->pset[2]->Count(), 1) << "the level holds each of its sets once";
    // Set n sits at item firstPsetITEM + n, so the fourth set has to be the last item of the menu.
    ASSERT_EQ(CountMenuItems(PiecesMenu()), UInt16(firstPsetITEM + 3));
    Str255 text;
    GetMenuItemText(PiecesMenu(), SInt16(firstPsetITEM + 3), text);
    EXPECT_STREQ(Str(text), "Items");
}

TEST_F(LevelSets, AddingAnEleventhSetIsRefused)
{
    OpenThreeSets(kTenSets);
    const int beeps = NQP_BeepCount();
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    EXPECT_FALSE(editor->AddPieceSet("Items"));
    EXPECT_EQ(NQP_BeepCount(), beeps + 1);
    EXPECT_EQ(DialogsSaying(kLimitMessage), 1);
    EXPECT_EQ(LevelSetNames(level), kTenSets);
    EXPECT_FALSE(editor->changed);
}

// Unlike the eleventh set, a duplicate is refused silently: no dialog comes up, and the level is
// not marked as changed.
TEST_F(LevelSets, AListedSetIsNotAddedTwice)
{
    OpenThreeSets();
    EXPECT_FALSE(editor->AddPieceSet("Garden Bricks"));
    EXPECT_EQ(LevelSetNames(level), kThreeSets);
    EXPECT_FALSE(editor->changed);
    EXPECT_TRUE(NQP_ResponderRecords().empty());
}

// "Basic Assembly" is private in the sample game: a custom level refuses it.
void ExpectLevelAsBefore(Level* level, LevelEditor* editor)
{
    EXPECT_EQ(LevelSetNames(level), kThreeSets);
    EXPECT_FALSE(editor->changed);
    for (SInt8 i = 0; i < 3; ++i) {
        ASSERT_NE(level->pset[UInt32(i)], nullptr) << int(i);
        EXPECT_STREQ(Str(level->pset[UInt32(i)]->name), kThreeSets[UInt32(i)].c_str());
        // The Piece Sets menu's item of the set chooses it.
        DoMenuCommand(kPieceSetsMenuID, SInt16(firstPsetITEM + i));
        EXPECT_EQ(editor->curPset, i);
    }
    // Choosing a set from the menu can bring up the palette, so it is closed here rather than left
    // open for the next test.
    ClosePieceSetWindow();
}

TEST_F(LevelSets, ASetThatCannotBeUsedLeavesTheLevelAsItWas)
{
    OpenThreeSets();
    NQP_ResponderQueue(PressCommand(FourCC("ok  "))); // the private set
    EXPECT_FALSE(editor->AddPieceSet("Basic Assembly"));
    // The text is matched from the closing quote on, which leaves out the set's name.
    EXPECT_EQ(DialogsSaying("\" is private: the level"), 1);
    EXPECT_EQ(DialogsSaying("could not be found"), 0) << "a set that is there is not offered for removal";
    EXPECT_TRUE(CellsAsMade());
    ExpectLevelAsBefore(level, editor);
}

// ReInitPieceSets uses only the first n names of the array and returns how many pieces its range
// check removed, or kPieceSetsLoadFailed when a set could not be loaded. The two results have to
// stay apart, since after a failed load the level must keep its earlier list.
TEST_F(LevelSets, ReInitReportsAFailedLoadApartFromTheRangeCheck)
{
    OpenThreeSets();
    Array<Str31> names(3, "names");
    CopyCString("Basic Stamps", names[0]);
    CopyCString("Garden Bricks", names[1]);
    CopyCString("Basic Assembly", names[2]);
    // Without Basic Stuff nothing covers piece 23, so that one cell is emptied and the count is 1.
    EXPECT_EQ(editor->ReInitPieceSets(2, names), 1) << "Basic Stuff's piece was removed";
    EXPECT_EQ(Cell(4, kStuffCell), 0);
    NQP_ResponderQueue(PressCommand(FourCC("ok  "))); // the private set
    EXPECT_EQ(editor->ReInitPieceSets(3, names), kPieceSetsLoadFailed);
    EXPECT_EQ(LevelSetNames(level), (std::vector<std::string>{"Basic Stamps", "Garden Bricks"}));
    // The same two names again: the remaining pieces are all covered, so nothing is removed.
    EXPECT_EQ(editor->ReInitPieceSets(2, names), 0);
}

TEST_F(LevelSets, WhenThePreviousSetsAreGoneTooNoSlotWithoutASetIsChosen)
{
    OpenThreeSets({"Basic Stamps", "Garden Bricks", "Basic Stuff"});
    // The file is deleted only after the level has opened with all three sets, so it is the reload
    // that fails, both for the new list and on going back to the previous one.
    fs::remove(PieceSetsFolder() + "/Garden Bricks.plist");
    NQP_ResponderQueue(PressCommand(FourCC("not!"))); // keep Garden Bricks in the new list
    NQP_ResponderQueue(PressCommand(FourCC("not!"))); // and in the previous one
    EXPECT_FALSE(editor->AddPieceSet("Items"));
    EXPECT_EQ(DialogsSaying("The piece set \"Garden Bricks\" could not be found."), 2);
    EXPECT_EQ(LevelSetNames(level),
              (std::vector<std::string>{"Basic Stamps", "Garden Bricks", "Basic Stuff"}));
    EXPECT_NE(level->pset[0], nullptr);
    EXPECT_EQ(level->pset[1], nullptr);
    EXPECT_TRUE(CellsAsMade()) << "no range check wiped the sets that could not be loaded";
    // Slot 1 has no set, and choosing it lands on slot 0. Choosing slot 2, which comes after the
    // missing set, ends there as well.
    for (SInt8 n = 0; n < 3; ++n) {
        DoMenuCommand(kPieceSetsMenuID, SInt16(firstPsetITEM + n));
        EXPECT_EQ(editor->curPset, 0) << int(n);
    }
    DoMenuCommand(kPieceSetsMenuID, 11); // Next Piece Set
    EXPECT_EQ(editor->curPset, 0);
    ClosePieceSetWindow();
    editor->curPset = 2; // as if left on a slot that lost its set
    editor->ChoosePieceSet(1, 0);
    EXPECT_EQ(editor->curPset, 0) << "the first slot that has a set";
}

// ---- the Configure Piece Sets sheet ------------------------------------------------

std::vector<std::vector<std::string>> usedRows;
std::vector<std::string> fullRows;
int usedSelection = 0;

// Runs as a queued response while the sheet is open. Each call appends the 'used' rows, so a test
// can compare successive states, while fullRows and usedSelection keep only the latest.
void CaptureRows(NQPWindow* sheet)
{
    usedRows.push_back(ListRows(sheet, FourCC("used")));
    fullRows = ListRows(sheet, FourCC("full"));
    usedSelection =
        NQP_ControlValue(PlatformControl(GetControlByCommand(EngineWindow(sheet), FourCC("used"))));
}

class Configure : public LevelSets
{
  protected:
    // These are globals and outlive a test, so rows captured by an earlier one would upset the
    // counts and indexes checked here.
    void SetUp() override
    {
        LevelSets::SetUp();
        usedRows.clear();
        fullRows.clear();
        usedSelection = 0;
    }
    // The meaning of id depends on the kind: a row for a selection or double-click, an arrow part
    // for an arrow. A press leaves it at 0.
    static void Queue(NQPResponseKind kind, OSType command, int id = 0)
    {
        NQP_ResponderQueue(Respond(kind, command, id));
    }
};

// The whole script is queued before ConfigurePieceSets runs, as the sheet does not return until it
// is dismissed. usedRows then holds four states: after the add, after the steps that must do
// nothing, after the move up, and after the removal.
TEST_F(Configure, AddRemoveAndMoveThenOKGiveTheLevelTheList)
{
    OpenThreeSets();
    const int beeps = NQP_BeepCount();
    Queue(kNQPRespondSelectRow, FourCC("full"), FullRow("Items"));
    Queue(kNQPRespondPress, FourCC("add "));
    NQP_ResponderQueue(Call(CaptureRows));
    Queue(kNQPRespondSelectRow, FourCC("used"), 1);
    Queue(kNQPRespondArrow, FourCC("move"), kNQPArrowUpPart); // at the top: nothing
    Queue(kNQPRespondPress, FourCC("rmve"));                  // Basic Stamps: a beep and words
    // This answers the alert about Basic Stamps, not the sheet. Without it the next "ok" meant for
    // the sheet would be used up by the alert.
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    Queue(kNQPRespondSelectRow, FourCC("used"), 4);
    Queue(kNQPRespondArrow, FourCC("move"), kNQPArrowDownPart); // at the bottom: nothing
    NQP_ResponderQueue(Call(CaptureRows));
    // Row 4, Items, is still selected from before, so this moves it above Garden Bricks to row 3.
    Queue(kNQPRespondArrow, FourCC("move"), kNQPArrowUpPart);
    NQP_ResponderQueue(Call(CaptureRows));
    Queue(kNQPRespondSelectRow, FourCC("used"), 2);
    Queue(kNQPRespondPress, FourCC("rmve"));
    NQP_ResponderQueue(Call(CaptureRows));
    NQPResponse grab;
    grab.kind = kNQPRespondGrab;
    grab.text = LevelWindowEnvironment::BuildDir() + "/configure-piece-sets-sheet.png";
    NQP_ResponderQueue(grab);
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));

    EXPECT_EQ(editor->ConfigurePieceSets(), FourCC("ok  "));
    ASSERT_EQ(usedRows.size(), 4u);
    EXPECT_EQ(fullRows, kFullRows);
    const std::vector<std::string> added = {"Basic Stamps", "Basic Stuff", "Garden Bricks", "Items"};
    EXPECT_EQ(usedRows[0], added);
    EXPECT_EQ(usedRows[1], added);
    EXPECT_EQ(usedRows[2],
              (std::vector<std::string>{"Basic Stamps", "Basic Stuff", "Items", "Garden Bricks"}));
    EXPECT_EQ(usedRows[3], (std::vector<std::string>{"Basic Stamps", "Items", "Garden Bricks"}));
    // The one beep is for Basic Stamps; an arrow at either end of the list makes no sound.
    EXPECT_EQ(NQP_BeepCount(), beeps + 1);

    // The alert came up while the sheet was open, yet the sheet's record is the front one.
    const NQPDialogRecord& record = NQP_ResponderRecords().front();
    EXPECT_EQ(record.name, "Config Psets");
    EXPECT_TRUE(record.sheet);
    EXPECT_TRUE(fs::exists(grab.text));

    EXPECT_EQ(LevelSetNames(level), (std::vector<std::string>{"Basic Stamps", "Items", "Garden Bricks"}));
    EXPECT_EQ(Cell(4, kStuffCell), 0) << "the removed set's pieces are dropped";
    EXPECT_EQ(Cell(4, kBrickCell), kBrick);
    EXPECT_EQ(Cell(3, kBrickCell2), kBrick2);
    EXPECT_TRUE(editor->changed);
    for (SInt8 i = 0; i < 3; ++i)
        EXPECT_NE(level->pset[UInt32(i)], nullptr);
}

// Chosen from the menu and confirmed: the level is changed, the Piece Sets
// menu lists the new sets, the palette (closed for the sheet) is left on a
// set the level has, and the brush is empty.
TEST_F(Configure, ConfirmedFromTheMenuTheMenusPaletteAndBrushFollow)
{
    OpenThreeSets();
    OpenPieceSetWindow();
    ASSERT_NE(psetWIND, nullptr);
    editor->ChoosePieceSet(2, 1);
    // Cleared so that a true value at the end can only come from confirming the sheet.
    editor->changed = 0;
    // The buffer is made two cells wide before both are filled, so the test can see that the whole
    // brush is emptied and not just its first cell.
    editor->SetBufferSize(2, 1);
    editor->pieceBuff[0] = kBrick;
    editor->pieceBuff[1] = kBrick2;
    Queue(kNQPRespondSelectRow, FourCC("full"), FullRow("Items"));
    Queue(kNQPRespondPress, FourCC("add "));
    Queue(kNQPRespondSelectRow, FourCC("used"), 2);
    Queue(kNQPRespondPress, FourCC("rmve")); // Basic Stuff
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));

    DoMenuCommand(kPieceSetsMenuID, 9);
    // Nothing left over means that every queued step was used, so the sheet really went through
    // the whole script.
    EXPECT_EQ(NQP_ResponderPending(), 0);
    const std::vector<std::string> sets = {"Basic Stamps", "Garden Bricks", "Items"};
    ASSERT_EQ(LevelSetNames(level), sets);
    EXPECT_TRUE(editor->changed);
    std::vector<std::string> listed;
    for (SInt16 i = firstPsetITEM; i <= SInt16(CountMenuItems(PiecesMenu())); ++i) {
        Str255 text;
        GetMenuItemText(PiecesMenu(), i, text);
        // Menu text is a Pascal string: byte 0 holds the length and the characters start at byte
        // 1.
        listed.emplace_back(reinterpret_cast<const char*>(text + 1), text[0]);
    }
    EXPECT_EQ(listed, sets);
    EXPECT_EQ(psetWIND, nullptr) << "closed for the sheet";
    EXPECT_LT(editor->curPset, level->NumPieceSets()) << "the palette opens on a set the level has";
    EXPECT_EQ(editor->pieceBuff[0], 0);
    EXPECT_EQ(editor->pieceBuff[1], 0);
    EXPECT_EQ(editor->firstChosen, 0xFFFF);
}

// Garden Bricks goes from row 3 to 2 to 1 with no new selection between the two arrows. The second
// move reaches the right set only if the selection followed the row the first time.
TEST_F(Configure, MovedRowsKeepTheirSelection)
{
    OpenThreeSets();
    Queue(kNQPRespondSelectRow, FourCC("used"), 3);
    Queue(kNQPRespondArrow, FourCC("move"), kNQPArrowUpPart);
    NQP_ResponderQueue(Call(CaptureRows));
    Queue(kNQPRespondArrow, FourCC("move"), kNQPArrowUpPart);
    NQP_ResponderQueue(Call(CaptureRows));
    NQP_ResponderQueue(PressCommand(FourCC("not!")));
    EXPECT_EQ(editor->ConfigurePieceSets(), FourCC("not!"));
    ASSERT_EQ(usedRows.size(), 2u);
    EXPECT_EQ(usedRows[1], (std::vector<std::string>{"Garden Bricks", "Basic Stamps", "Basic Stuff"}));
    EXPECT_EQ(usedSelection, 1);
}

// A double-click in 'full' adds and one in 'used' removes, like the buttons. The sheet edits a
// list of its own, so cancelling after both leaves the level's sets, cells and changed flag alone.
TEST_F(Configure, DoubleClicksTheSeparatorAndAListedSetThenCancelChangeNothing)
{
    OpenThreeSets();
    const int beeps = NQP_BeepCount();
    Queue(kNQPRespondDoubleClick, FourCC("full"), FullRow("Items"));
    Queue(kNQPRespondSelectRow, FourCC("full"), FullRow("-"));
    Queue(kNQPRespondPress, FourCC("add ")); // the "-" row: a beep and words
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    Queue(kNQPRespondSelectRow, FourCC("full"), FullRow("Garden Bricks"));
    Queue(kNQPRespondPress, FourCC("add ")); // listed already: nothing
    NQP_ResponderQueue(Call(CaptureRows));
    // Row 2 is Basic Stuff, which is why it is missing from the second capture.
    Queue(kNQPRespondDoubleClick, FourCC("used"), 2);
    NQP_ResponderQueue(Call(CaptureRows));
    NQP_ResponderQueue(PressCommand(FourCC("not!")));

    EXPECT_EQ(editor->ConfigurePieceSets(), FourCC("not!"));
    ASSERT_EQ(usedRows.size(), 2u);
    EXPECT_EQ(usedRows[0],
              (std::vector<std::string>{"Basic Stamps", "Basic Stuff", "Garden Bricks", "Items"}));
    EXPECT_EQ(usedRows[1], (std::vector<std::string>{"Basic Stamps", "Garden Bricks", "Items"}));
    EXPECT_EQ(NQP_BeepCount(), beeps + 1);
    EXPECT_EQ(LevelSetNames(level), kThreeSets);
    EXPECT_TRUE(CellsAsMade());
    EXPECT_FALSE(editor->changed);
}

// What the sheet cannot add or remove beeps and says why in an alert, by the
// button and by a double-click alike; each refusal has its own words, and
// the lists stay as they were.
TEST_F(Configure, WhatCannotBeAddedOrRemovedIsSaidInWords)
{
    const std::string separator =
        "The \"-\" row is no piece set: it divides the levels file's own sets from the game's. Choose a "
        "set above or below it to add.";
    const std::string stamps =
        "The set \"Basic Stamps\" cannot be removed: its pieces are the Stamps layer's markers, which the "
        "game turns into walls, ladders, stairs and exits. Choose another set of the level's to remove.";
    struct Case
    {
        const char* what;
        OSType list;
        int row;
        bool doubleClick;
        // The two strings are held by reference, so they have to be declared before the cases and
        // live as long as they do.
        const std::string& said;
        const std::string& notSaid;
    } cases[] = {
        {"Add on the \"-\" row", FourCC("full"), FullRow("-"), false, separator, stamps},
        {"the \"-\" row double-clicked", FourCC("full"), FullRow("-"), true, separator, stamps},
        {"Remove on Basic Stamps", FourCC("used"), 1, false, stamps, separator},
        {"Basic Stamps double-clicked", FourCC("used"), 1, true, stamps, separator},
    };
    OpenThreeSets();
    for (const Case& c : cases) {
        // The dialog records are emptied for each case, otherwise DialogsSaying would also count
        // the alerts of the cases before it.
        NQP_ResponderClear();
        usedRows.clear();
        const int beeps = NQP_BeepCount();
        Queue(kNQPRespondSelectRow, c.list, c.row);
        if (c.doubleClick)
            Queue(kNQPRespondDoubleClick, c.list, c.row);
        else
            Queue(kNQPRespondPress, c.list == FourCC("full") ? FourCC("add ") : FourCC("rmve"));
        NQP_ResponderQueue(PressCommand(FourCC("ok  "))); // the alert
        NQP_ResponderQueue(Call(CaptureRows));
        // This one closes the sheet. Its list is unchanged, so confirming it must leave the
        // level's sets and pieces as they were.
        NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
        DoMenuCommand(kPieceSetsMenuID, 9);
        EXPECT_EQ(NQP_ResponderPending(), 0) << c.what;
        EXPECT_EQ(NQP_BeepCount(), beeps + 1) << c.what;
        EXPECT_EQ(DialogsSaying(c.said), 1) << c.what;
        EXPECT_EQ(DialogsSaying(c.notSaid), 0) << c.what;
        ASSERT_EQ(usedRows.size(), 1u) << c.what;
        EXPECT_EQ(usedRows[0], kThreeSets) << c.what;
        EXPECT_EQ(LevelSetNames(level), kThreeSets) << c.what;
        EXPECT_TRUE(CellsAsMade()) << c.what;
    }
}

TEST_F(Configure, TheEleventhSetAlerts)
{
    OpenThreeSets(kTenSets);
    const int beeps = NQP_BeepCount();
    Queue(kNQPRespondSelectRow, FourCC("full"), FullRow("Items"));
    Queue(kNQPRespondPress, FourCC("add "));
    // The alert is answered first and the sheet is still open behind it, so the capture shows that
    // the list stayed at ten.
    NQP_ResponderQueue(PressCommand(FourCC("ok  "))); // the alert
    NQP_ResponderQueue(Call(CaptureRows));
    NQP_ResponderQueue(PressCommand(FourCC("not!")));
    EXPECT_EQ(editor->ConfigurePieceSets(), FourCC("not!"));
    EXPECT_EQ(DialogsSaying(kLimitMessage), 1);
    EXPECT_EQ(NQP_BeepCount(), beeps + 1);
    ASSERT_EQ(usedRows.size(), 1u);
    EXPECT_EQ(usedRows[0], kTenSets);
}

TEST_F(Configure, ASetThatCannotBeUsedLeavesTheLevelAsItWas)
{
    OpenThreeSets();
    Queue(kNQPRespondSelectRow, FourCC("full"), FullRow("Basic Assembly"));
    Queue(kNQPRespondPress, FourCC("add "));
    // An added set goes to the end of the list, so the new one is row 4.
    Queue(kNQPRespondSelectRow, FourCC("used"), 4);
    // The position is what matters here. Loading fails on Basic Assembly before Garden Bricks is
    // reached, and a range check against only the sets loaded so far would wipe pieces 30721 and
    // 30978.
    Queue(kNQPRespondArrow, FourCC("move"), kNQPArrowUpPart); // before Garden Bricks
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    // Here the alert comes after the sheet's own "ok", since the sets are loaded only once the
    // sheet is confirmed.
    NQP_ResponderQueue(PressCommand(FourCC("ok  "))); // the private set
    // The sheet was confirmed, but the result is "not!" because the new list could not be put into
    // use.
    EXPECT_EQ(editor->ConfigurePieceSets(), FourCC("not!"));
    EXPECT_EQ(DialogsSaying("\" is private: the level"), 1);
    EXPECT_EQ(DialogsSaying("could not be found"), 0);
    EXPECT_TRUE(CellsAsMade()) << "Garden Bricks' pieces survive the failed load";
    ExpectLevelAsBefore(level, editor);
}

} // namespace

// Check Usage and the piece usage dialog.
#include "PieceCmdsKit.h"
#include "PieceUsage.h"
#include "PieceCommands.h"
#include "NQ_Windows.h"
#include "NQP_Window.h"
#include "NQ_InterfaceBuilder.h"
#include "MenuTable.h"

using namespace piececmdstest;

namespace {

// Runs Check Usage and the piece usage dialog against answers queued ahead in the responder, then
// reads back what the dialogs said. A test that runs the check places pieces in levels, selects
// pieces of the set, queues one answer per expected dialog and calls the command; no answers left
// pending means it asked as often as foreseen. The fixture keeps a snapshot of the files in
// `before`, and teardown compares against it, so levels must be made before the snapshot is taken.
// Callbacks that run while a dialog is up pass what they saw back through globals, which a test
// resets first.
class CheckUsage : public PieceCmds
{
  protected:
    // "Uses" (opened) places Brick(0) and Brick(1); "Unnamed" holds Brick(2)
    // without naming the set.
    void Prepare()
    {
        MakeLevel("Uses", BricksLevelSets(), {{kMidground, 10, Brick(0)}, {5, 20, Brick(1)}});
        // Brick(2) is placed in no other file here, so a check that wrongly scanned this level
        // would report a use for it.
        MakeLevel("Unnamed", {"Basic Stamps", "Basic Stuff"}, {{kMidground, 3, Brick(2)}});
        OpenOn("Uses");
        // Taken after the levels above are written; a test with further levels makes them before
        // calling Prepare().
        before = Files();
    }
    void TearDown() override
    {
        // A test that never fills `before` would compare the files with an empty map, so one that
        // skips Prepare() must take the snapshot itself.
        EXPECT_EQ(Files(), before) << "nothing is written";
        PieceCmds::TearDown();
    }
    std::map<std::string, std::string> before;
};

TEST_F(CheckUsage, PiecesNoLevelPlacesAreReportedUnused)
{
    Prepare();
    // Column 2, row 0, one piece wide and high: only local piece 2, which no level naming the set
    // places.
    Select(2, 0, 1, 1);
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    Menu_CheckUsage();
    EXPECT_EQ(NQP_ResponderPending(), 0);
    EXPECT_EQ(DialogsSaying("None of the selected pieces are being used."), 1);
    EXPECT_EQ(DialogsSaying("is using this piece"), 0) << "a level not naming the set is skipped";
}

TEST_F(CheckUsage, EachPlacedPieceIsShownOnceAndStopEndsTheCheck)
{
    Prepare();
    struct Case
    {
        std::vector<OSType> answers;
        // How many "is using this piece" messages the answers lead to; the closing list is not
        // counted.
        int dialogs;
    } cases[] = {{{FourCC("ok  "), FourCC("ok  "), FourCC("ok  ")}, 2}, {{FourCC("not!")}, 1}};
    // With three OKs, Brick(0) and Brick(1) each bring one message for "Uses" and the third OK
    // closes the list: 2 messages. With Stop on the first message, Brick(1) is never asked about
    // and no list follows: 1 message.
    for (const Case& c : cases) {
        Select(0, 0, 3, 1);
        // Drops the dialogs recorded by the previous case, so the counts below belong to this run
        // alone.
        NQP_ResponderClear();
        for (OSType a : c.answers)
            NQP_ResponderQueue(PressCommand(a));
        Menu_CheckUsage();
        EXPECT_EQ(NQP_ResponderPending(), 0);
        EXPECT_EQ(DialogsSaying("The level \"Uses\" is using this piece."), c.dialogs);
        EXPECT_EQ(DialogsSaying("None of the selected pieces"), 0);
        EXPECT_EQ(ProgressDialogVisible(), 0);
    }
}

// A finished check lists, after each level's message, every level that
// places each selected piece with how many times; a stopped one does not.
TEST_F(CheckUsage, AFinishedCheckListsEachPiecesLevelsWithCounts)
{
    // Two cells with the same piece, so this level's count is 2 while its message still comes
    // once. It is made before Prepare() so that the snapshot includes it.
    MakeLevel("Also", BricksLevelSets(), {{kMidground, 4, Brick(0)}, {kMidground, 9, Brick(0)}});
    Prepare();
    Select(0, 0, 3, 1);
    // Four dialogs: Brick(0) in each of the two levels, Brick(1) in "Uses", then the list.
    for (int i = 0; i < 4; ++i)
        NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    Menu_CheckUsage();
    EXPECT_EQ(NQP_ResponderPending(), 0);
    EXPECT_EQ(DialogsSaying("The level \"Also\" is using this piece."), 1);
    EXPECT_EQ(DialogsSaying("The level \"Uses\" is using this piece."), 2);
    // Each piece by the name the palette gives it.
    auto named = [](int local) {
        return "Piece " + std::to_string(local) + " of the set \"Garden Bricks\", Midground: ";
    };
    const std::string both = named(0);
    // Either order of the two levels is accepted; a sum of 1 means exactly one of the two wordings
    // appeared, once.
    const int listed =
        DialogsSaying(both + "\"Uses\" 1, \"Also\" 2.") + DialogsSaying(both + "\"Also\" 2, \"Uses\" 1.");
    EXPECT_EQ(listed, 1) << "Brick(0) with both levels' counts";
    EXPECT_EQ(DialogsSaying(named(1) + "\"Uses\" 1."), 1);
    EXPECT_EQ(DialogsSaying(named(2)), 0) << "a piece no level places";
}

// The open level counts as it stands in its window, its unsaved changes
// too: a piece placed since the save is found, one taken away is not.
TEST_F(CheckUsage, AnOpenLevelCountsWithItsUnsavedChanges)
{
    Prepare();
    Level& level = *levelEDIT->level;
    // Piece 0 empties the cell. The file still holds Brick(0) there, so a check reading the file
    // instead of the window would report it.
    level.SetPiece(kMidground, 10, 0);
    level.SetPiece(kMidground, 30, Brick(2));
    level.SetPiece(kMidground, 31, Brick(2));
    levelEDIT->LevelChanged();
    Select(0, 0, 3, 1);
    // One message for Brick(1), one for Brick(2), and the list; Brick(0) has no message any more.
    for (int i = 0; i < 3; ++i)
        NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    Menu_CheckUsage();
    EXPECT_EQ(NQP_ResponderPending(), 0);
    EXPECT_EQ(DialogsSaying("The level \"Uses\" is using this piece."), 2) << "Brick(1) and Brick(2)";
    EXPECT_EQ(DialogsSaying("Piece 2 of the set \"Garden Bricks\", Midground: \"Uses\" 2."), 1);
    EXPECT_EQ(DialogsSaying("Piece 0 of the set \"Garden Bricks\""), 0) << "taken away since the save";
    // Drops the unsaved mark before teardown: these edits must not reach the file, which is
    // compared with the snapshot.
    levelEDIT->changed = 0;
}

// A set the designer adds to an open level through Configure Piece Sets,
// its pieces stamped there by clicks before any save: the level's file does
// not name the set yet, and the check counts the level as its window holds it.
TEST_F(CheckUsage, ASetAddedToAnOpenLevelCountsWithThePiecesPlacedBeforeTheSave)
{
    // Prepare() is not used because its open level already names the set; here the level must
    // start without it.
    MakeLevel("Adds", {"Basic Stamps", "Basic Stuff"}, {});
    MakeLevel("Unnamed", {"Basic Stamps", "Basic Stuff"}, {{kMidground, 3, Brick(2)}});
    before = Files();
    ASSERT_NE(Open("Adds"), nullptr);
    NQP_ResponderClear();
    // The answers are taken in queue order: the row is selected first, then Add acts on that row,
    // then OK closes the dialog.
    NQPResponse garden;
    garden.kind = kNQPRespondSelectRow;
    garden.command = FourCC("full");
    garden.id = 1; // the levels file's own set, first in the list
    NQP_ResponderQueue(garden);
    NQPResponse add;
    add.kind = kNQPRespondPress;
    add.command = FourCC("add ");
    NQP_ResponderQueue(add);
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    ChooseAndDispatch(MenuOf(MenuCommand::kConfigurePieceSets), ItemOf(MenuCommand::kConfigurePieceSets), 2);
    ASSERT_EQ(NQP_ResponderPending(), 0);
    ASSERT_EQ(LevelSetNames(level), BricksLevelSets());
    // Together with the line before, this fixes the state under test: the open level names the set
    // and its file does not.
    ASSERT_EQ(ReadLevel("Adds")->HasPieceSet(kBricks), nullptr);
    editor->ChoosePieceSetName(kBricks, 1);
    OpenPieceSetWindow();
    ASSERT_NE(psetWIND, nullptr);
    Passes(2);

    // Piece 2 stamped at two cells, a click each.
    Select(2, 0, 1, 1);
    ClickCells({{2, 1}, {5, 2}});
    // Cells are numbered row by row, 40 to a row, while ClickCells takes column and row: {2, 1} is
    // cell 42 and {5, 2} is cell 85.
    ASSERT_EQ(level->GetPiece(kMidground, 1 * 40 + 2), Brick(2));
    ASSERT_EQ(level->GetPiece(kMidground, 2 * 40 + 5), Brick(2));

    Select(0, 0, 3, 1);
    NQP_ResponderClear();
    // One message for piece 2 in "Adds" and one list; pieces 0 and 1 of the selection are placed
    // nowhere.
    for (int i = 0; i < 2; ++i)
        NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    ChooseAndDispatch(MenuOf(MenuCommand::kCheckUsage), ItemOf(MenuCommand::kCheckUsage), 2);
    EXPECT_EQ(NQP_ResponderPending(), 0);
    EXPECT_EQ(DialogsSaying("None of the selected pieces are being used."), 0);
    EXPECT_EQ(DialogsSaying("The level \"Adds\" is using this piece."), 1);
    EXPECT_EQ(DialogsSaying("Piece 2 of the set \"Garden Bricks\", Midground: \"Adds\" 2."), 1);
    EXPECT_EQ(DialogsSaying("\"Unnamed\""), 0) << "a level not naming the set is skipped";
    editor->changed = 0;
}

// ---- the piece usage dialog ----

struct Seen
{
    // In the order the dialog gives them: the test expects the default button first and the cancel
    // button last.
    std::vector<Button> buttons;
    bool picture = false;
};
// Look() receives only the dialog, so it leaves its findings here; the test clears them before
// each case, or a Look() that never ran would pass on old values.
Seen seen;

// While the question shows, the progress window of the check is open but not shown.
int progressShownWhileAsked = 0, asked = 0;
// Queued just ahead of the press that closes a question, so it runs while that question is up. It
// counts its own calls too, to prove that it ran.
void LookForProgress(NQPWindow*)
{
    ++asked;
    if (progressDLOG && NQP_IsWindowVisible(PlatformWindow(progressDLOG))) ++progressShownWhileAsked;
}

TEST_F(CheckUsage, TheProgressWindowIsNotLeftBehindTheQuestion)
{
    Prepare();
    Select(0, 0, 3, 1);
    progressShownWhileAsked = asked = 0;
    // A look and an OK for each of the two messages; the OK after the loop closes the list, which
    // is not looked at.
    for (int i = 0; i < 2; ++i) {
        NQP_ResponderQueue(Call(LookForProgress));
        NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    }
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    Menu_CheckUsage();
    EXPECT_EQ(NQP_ResponderPending(), 0);
    // Without this, a callback that never ran would leave the next count at 0 and pass.
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(progressShownWhileAsked, 0);
    EXPECT_EQ(ProgressDialogVisible(), 0);
}

// Walks the controls directly under the root, whose indexes start at 1, and notes whether the
// image well holds a picture.
void Look(NQPWindow* dialog)
{
    seen.buttons = Buttons(dialog);
    NQPControl* root = NQP_RootControl(dialog);
    for (int i = 1; i <= NQP_CountSubControls(root); ++i) {
        NQPControl* c = NQP_IndexedSubControl(root, i);
        if (NQP_ControlKind(c) == kNQPImageWell) seen.picture = NQP_ControlHasPicture(c);
    }
}

TEST_F(CheckUsage, TheDialogShowsThePieceWithItsButtons)
{
    Prepare();
    struct Case
    {
        // Nonzero asks for the one-button form, which here also carries a message of its own and
        // beeps once.
        UInt8 okOnly;
        OSType press, answer;
        std::vector<std::string> titles;
        int beeps;
    } cases[] = {{0, FourCC("ok  "), FourCC("ok  "), {"Continue", "Stop"}, 0},
                 {0, FourCC("not!"), FourCC("not!"), {"Continue", "Stop"}, 0},
                 {1, FourCC("ok  "), FourCC("ok  "), {"OK"}, 1}};
    for (const Case& c : cases) {
        NQP_ResponderClear();
        seen = Seen();
        const int beepsBefore = NQP_BeepCount();
        // Must come before the press, which ends the dialog and leaves nothing to look at.
        NQP_ResponderQueue(Call(Look));
        if (!c.okOnly && c.press == FourCC("ok  ")) {
            NQPResponse grab;
            grab.kind = kNQPRespondGrab;
            grab.text = LevelWindowEnvironment::BuildDir() + "/piece-usage-dialog.png";
            NQP_ResponderQueue(grab);
        }
        NQP_ResponderQueue(PressCommand(c.press));
        // Supplies the level name for the dialog's standard wording, used when no message is
        // passed.
        ParamText_(PStr("Uses"), nullptr, nullptr, nullptr);
        const PStr given("Side exits must be placed over floors.");
        // Null selects the standard "is using this piece" text; the one-button case passes its own
        // text instead.
        const unsigned char* message = c.okOnly ? static_cast<const unsigned char*>(given) : nullptr;
        EXPECT_EQ(PieceUsageDialog(Brick(1), message, c.okOnly), c.answer);
        EXPECT_EQ(NQP_BeepCount() - beepsBefore, c.beeps);
        std::vector<std::string> titles;
        for (const Button& b : seen.buttons)
            titles.push_back(b.title);
        EXPECT_EQ(titles, c.titles);
        ASSERT_FALSE(seen.buttons.empty());
        // In the one-button case the first and last button are the same, so OK must be both
        // default and cancel.
        EXPECT_TRUE(seen.buttons.front().isDefault);
        EXPECT_TRUE(seen.buttons.back().isCancel);
        EXPECT_TRUE(seen.picture) << "the piece is shown";
        // An ASSERT, since front() on the next line needs a record to exist.
        ASSERT_EQ(NQP_ResponderRecords().size(), 1u);
        const NQPDialogRecord& r = NQP_ResponderRecords().front();
        EXPECT_EQ(r.width, 320);
        EXPECT_EQ(r.height, 104);
        ASSERT_FALSE(r.texts.empty());
        EXPECT_EQ(r.texts.back(), c.okOnly ? "Side exits must be placed over floors."
                                           : "The level \"Uses\" is using this piece.");
    }
    EXPECT_TRUE(fs::exists(LevelWindowEnvironment::BuildDir() + "/piece-usage-dialog.png"));
}

} // namespace

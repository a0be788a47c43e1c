// The level editor's dialogs of an earlier design, on the sample game with
// the real piece-set lists, and the folder count made for them.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "LevelEditorRetired.h"
#include "NQP_Menus.h"
#include "editor/LevelWindowKit.h"

namespace {
using namespace editortest;
namespace fs = std::filesystem;

// An answer that presses the control with this command in the dialog then open. It must be queued
// before the call that runs the dialog, because that call returns only when the dialog is done.
NQPResponse Click(OSType command)
{
    NQPResponse r;
    r.kind = kNQPRespondPress;
    r.command = command;
    return r;
}

// An answer that runs a function on the open dialog, between the clicks queued before and after
// it. The plain function pointer means a lambda given here cannot capture anything, so the checks
// reach the level through globals and menu numbers.
NQPResponse Call(void (*proc)(NQPWindow*))
{
    NQPResponse r;
    r.kind = kNQPRespondCall;
    r.proc = proc;
    return r;
}

// The first byte is the length and the text follows it without a terminator, so the length has to
// be passed on.
std::string PString(const unsigned char* s)
{
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

std::vector<std::string> LevelSets(Level* level)
{
    std::vector<std::string> names;
    for (SInt16 i = 0; i < level->NumPieceSets(); ++i)
        names.push_back(PString(level->psetName[UInt32(i)]));
    return names;
}

NQPControl* Control(NQPWindow* dialog, OSType command)
{
    return PlatformControl(GetControlByCommand(EngineWindow(dialog), command));
}

// Packs three letters and a digit into a control's command: Row("chk", 2) is 'chk2'. One digit is
// added to '0', so the row must be 0 to 9.
OSType Row(const char* kind, int row)
{
    return (OSType(UInt8(kind[0])) << 24) | (OSType(UInt8(kind[1])) << 16) | (OSType(UInt8(kind[2])) << 8) |
           OSType('0' + row);
}

// The fixture puts the first two in the level. The third must be in the game's lists but not in
// the level, so that a test can choose it as a free set.
const std::string kFirst = "Basic Stuff", kSecond = "Garden Bricks", kThird = "Castle Extras";

// The item of a menu with the text.
SInt16 ItemNamed(SInt16 menuID, const std::string& name)
{
    return FindMenuItemByText(GetMenuHandle(menuID), PStr(name.c_str()), 1);
}

// The Garden Path window with exactly two sets.
class OldPieceSetDialog : public GardenPathWindow
{
  protected:
    void SetUp() override
    {
        GardenPathWindow::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so without this check
        // the next line could use a level that was not opened.
        if (HasFatalFailure()) return;
        // The level is given the two sets only when it does not already hold exactly these, in
        // this order, since the tests rely on row 0 being the first and row 1 the second.
        if (LevelSets(level) != std::vector<std::string>{kFirst, kSecond}) {
            Array<Str31> names(2, "names");
            CopyCString(kFirst.c_str(), names[0]);
            CopyCString(kSecond.c_str(), names[1]);
            ASSERT_NE(editor->ReInitPieceSets(2, names), kPieceSetsLoadFailed);
        }
        // Reset after the possible change of sets above, so that a later value of 1 can come only
        // from the dialog.
        editor->changed = 0;
        before = LevelSets(level);
    }
    std::vector<std::string> before;
};

// The dialog as it opens on two sets.
void ExpectTwoRows(NQPWindow* d)
{
    // The dialog has ten rows whatever the level holds, with commands ending in 0 to 9. With two
    // sets, rows 0 and 1 are checked.
    for (int row = 0; row < 10; ++row) {
        NQPControl* check = Control(d, Row("chk", row));
        ASSERT_NE(check, nullptr) << row;
        EXPECT_EQ(NQP_ControlValue(check), row < 2 ? 1 : 0) << row;
        // Rows are added and removed only at the end: with two sets, box 1 can turn the last one
        // off and box 2 can add a third, while box 0 is locked.
        EXPECT_EQ(NQP_IsControlActive(check), row == 1 || row == 2) << "only the last set's box and the next";
        EXPECT_EQ(NQP_IsControlActive(Control(d, Row("pop", row))), row < 2) << row;
        EXPECT_EQ(NQP_IsControlActive(Control(d, Row("swp", row))), row < 2) << row;
        EXPECT_EQ(NQP_ControlTitle(Control(d, Row("swp", row))), "swap");
    }
    // A set of one row cannot be chosen in the other rows' menus.
    const SInt16 first = SInt16(NQP_ControlValue(Control(d, Row("pop", 0))));
    // Menu items count from 1, so a value of 0 would mean that the row shows no set.
    const SInt16 second = SInt16(NQP_ControlValue(Control(d, Row("pop", 1))));
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    // Row n's menu has the number 1000 + n. A row's own set stays enabled in its own menu and is
    // disabled in the others, including those of unused rows such as 5.
    EXPECT_TRUE(IsMenuItemEnabled(GetMenuHandle(1000), first));
    EXPECT_FALSE(IsMenuItemEnabled(GetMenuHandle(1000), second));
    EXPECT_FALSE(IsMenuItemEnabled(GetMenuHandle(1001), first));
    EXPECT_FALSE(IsMenuItemEnabled(GetMenuHandle(1005), first));
    // The used flags run parallel to the menu's items, separators included, so the two counts must
    // agree.
    EXPECT_EQ(psetVars.psetUsed.Size(), UInt32(CountMenuItems(GetMenuHandle(1000))));
}

TEST_F(OldPieceSetDialog, OpensWithTheLevelsSetsAndCancelChangesNothing)
{
    // The answers are taken in the order queued: the check sees the untouched dialog, then Cancel
    // ends it.
    NQP_ResponderQueue(Call(ExpectTwoRows));
    NQP_ResponderQueue(Click(FourCC("not!")));
    EXPECT_EQ(editor->ConfigurePieceSets_OLD(), FourCC("not!"));
    ASSERT_FALSE(NQP_ResponderRecords().empty());
    const NQPDialogRecord& r = NQP_ResponderRecords().back();
    EXPECT_EQ(r.width, 320);
    EXPECT_EQ(r.height, 344);
    EXPECT_NE(std::find(r.texts.begin(), r.texts.end(), "Level \"Garden Path\":"), r.texts.end());
    EXPECT_EQ(LevelSets(level), before);
    EXPECT_EQ(editor->changed, 0);
    EXPECT_EQ(GetMenuHandle(1000), nullptr) << "the menus go with the dialog";
}

TEST_F(OldPieceSetDialog, CheckingTheNextRowTakesTheFirstFreeSet)
{
    NQP_ResponderQueue(Click(Row("chk", 2)));
    NQP_ResponderQueue(Call([](NQPWindow* d) {
        // Works out the expected choice independently of the dialog: the first item that is
        // neither a separator nor one of the two sets in use. If there were none, firstFree would
        // stay 0.
        SInt16 firstFree = 0;
        MenuRef all = GetMenuHandle(1000);
        for (SInt16 i = 1; i <= SInt16(CountMenuItems(all)) && !firstFree; ++i)
            if (!NQP_IsMenuItemSeparator(all, i) && i != ItemNamed(1000, kFirst) &&
                i != ItemNamed(1000, kSecond))
                firstFree = i;
        NQPControl* pop = Control(d, Row("pop", 2));
        EXPECT_EQ(NQP_ControlValue(pop), firstFree);
        EXPECT_TRUE(NQP_IsControlActive(pop));
        EXPECT_TRUE(NQP_IsControlActive(Control(d, Row("chk", 3))));
        EXPECT_FALSE(NQP_IsControlActive(Control(d, Row("chk", 1)))) << "no longer the last";
        EXPECT_FALSE(IsMenuItemEnabled(GetMenuHandle(1000), firstFree));
        // The dialog counts three sets in its own variables while the level still has two; the
        // level's list is compared after Cancel.
        EXPECT_EQ(psetVars.count, 3);
    }));
    NQP_ResponderQueue(Click(FourCC("not!")));
    EXPECT_EQ(editor->ConfigurePieceSets_OLD(), FourCC("not!"));
    EXPECT_EQ(LevelSets(level), before) << "Cancel changes nothing";
    EXPECT_EQ(editor->changed, 0);
}

TEST_F(OldPieceSetDialog, TwoSwapClicksExchangeTwoRowsSets)
{
    // The first click only marks row 0. The second, on another row, makes the exchange, and OK
    // writes the new order to the level.
    NQP_ResponderQueue(Click(Row("swp", 0)));
    NQP_ResponderQueue(Call([](NQPWindow* d) {
        EXPECT_EQ(NQP_ControlValue(Control(d, Row("swp", 0))), 1) << "the first click highlights";
    }));
    NQP_ResponderQueue(Click(Row("swp", 1)));
    NQP_ResponderQueue(Click(FourCC("ok  ")));
    EXPECT_EQ(editor->ConfigurePieceSets_OLD(), FourCC("ok  "));
    EXPECT_EQ(LevelSets(level), (std::vector<std::string>{kSecond, kFirst}));
    EXPECT_EQ(editor->changed, 1);
}

TEST_F(OldPieceSetDialog, APopUpChoiceFreesTheOldSetAndTakesTheNew)
{
    NQP_ResponderQueue(Call([](NQPWindow* d) {
        NQPControl* pop = Control(d, Row("pop", 1));
        const SInt16 old = SInt16(NQP_ControlValue(pop));
        // Row 1's own menu is 1001, so its items are looked up there.
        EXPECT_EQ(old, ItemNamed(1001, kSecond));
        // Row 0's set is taken: choosing it is refused.
        NQP_SetControlValue(pop, ItemNamed(1001, kFirst));
        // Setting the value only moves the control; the hit is what makes the dialog judge the
        // choice. For a set in use it puts the old value back.
        NQP_SendControlHit(pop, 1);
        EXPECT_EQ(NQP_ControlValue(pop), old);
        const SInt16 third = ItemNamed(1001, kThird);
        ASSERT_GT(third, 0);
        NQP_SetControlValue(pop, third);
        NQP_SendControlHit(pop, 1);
        EXPECT_EQ(NQP_ControlValue(pop), third);
        // Looked up in row 0's menu, because a change in row 1 must show in the other rows' menus
        // as well.
        EXPECT_TRUE(IsMenuItemEnabled(GetMenuHandle(1000), old)) << "the old set is free again";
        EXPECT_FALSE(IsMenuItemEnabled(GetMenuHandle(1000), third));
    }));
    NQP_ResponderQueue(Click(FourCC("ok  ")));
    EXPECT_EQ(editor->ConfigurePieceSets_OLD(), FourCC("ok  "));
    EXPECT_EQ(LevelSets(level), (std::vector<std::string>{kFirst, kThird}));
    EXPECT_EQ(editor->changed, 1);
}

TEST_F(OldPieceSetDialog, TurningTheLastRowOffLeavesOneSet)
{
    // Turning row 1 off leaves row 0 as the last, and its box goes inactive so that the count
    // cannot reach zero.
    NQP_ResponderQueue(Click(Row("chk", 1)));
    NQP_ResponderQueue(Call([](NQPWindow* d) {
        EXPECT_FALSE(NQP_IsControlActive(Control(d, Row("chk", 0)))) << "a level keeps one set";
        EXPECT_FALSE(NQP_IsControlActive(Control(d, Row("pop", 1))));
    }));
    NQP_ResponderQueue(Click(Row("chk", 0))); // refused: inactive
    NQP_ResponderQueue(Click(FourCC("ok  ")));
    EXPECT_EQ(editor->ConfigurePieceSets_OLD(), FourCC("ok  "));
    EXPECT_EQ(LevelSets(level), (std::vector<std::string>{kFirst}));
    // With one set left, 0 is the only index that still names a set.
    EXPECT_EQ(editor->curPset, 0);
}

TEST(OldDialogs, NewPieceSetFindsNoFreePicture)
{
    NQP_ResponderClear();
    // This press answers the alert. The function then gives the Cancel command although OK was
    // pressed, since no piece set can be made.
    NQP_ResponderQueue(Click(FourCC("ok  ")));
    EXPECT_EQ(NewPieceSetDialog(), FourCC("not!"));
    EXPECT_EQ(DialogsSaying("There are no free pictures available for creating a new piece set."), 1);
}

TEST(OldDialogs, NewLevelShowsUntitledAndGivesTheButton)
{
    NQP_ResponderClear();
    NQP_ResponderQueue(Call([](NQPWindow* d) {
        EXPECT_EQ(NQP_ControlText(Control(d, FourCC("name"))), "untitled");
        NQPControl* layers = Control(d, FourCC("layr"));
        // The third argument, 4, is the layer count shown at first, out of the choices 1 to 10.
        EXPECT_EQ(NQP_ControlValue(layers), 4);
        EXPECT_EQ(NQP_CountControlItems(layers), 10);
        EXPECT_EQ(NQP_ControlItem(layers, 10), "10");
    }));
    NQP_ResponderQueue(Click(FourCC("ok  ")));
    EXPECT_EQ(NewLevelDialog2(2, 1, 4, 0), FourCC("ok  "));
    const NQPDialogRecord& r = NQP_ResponderRecords().back();
    EXPECT_EQ(r.title, "New Level");
    EXPECT_EQ(r.width, 392);
    EXPECT_EQ(r.height, 196);
    EXPECT_NE(std::find(r.texts.begin(), r.texts.end(), "Create new \"Level\":    ('levl')"), r.texts.end());
    // The size is worked out from the first two arguments: 2 x 1 screens show as 40 x 15, which is
    // 20 x 15 for each screen.
    EXPECT_NE(std::find(r.texts.begin(), r.texts.end(), "40 x 15"), r.texts.end())
        << "pieces of 2 x 1 screens";

    NQP_ResponderQueue(Click(FourCC("not!")));
    EXPECT_EQ(NewLevelDialog2(1, 1, 1, 0), FourCC("not!"));
    EXPECT_EQ(GetMenuHandle(1000), nullptr);
}

// ---- the folder count -------------------------------------------------------------------

int readsBeforeFailing = 0;
// Lets the set number of reads through, then fails. readdir returns null both at the end and on an
// error, so errno is what tells the two apart.
struct dirent* FailingReadDir(DIR* dir)
{
    if (readsBeforeFailing-- > 0) return readdir(dir);
    errno = EIO;
    return nullptr;
}

TEST(OldDialogs, CountPieceSetsCountsPlistItems)
{
    const std::string dir = LevelWindowEnvironment::Home().root + "/count";
    fs::remove_all(dir);
    // Only names that end in .plist count: A.plist and x.y.plist make 2, while B.plist.bak,
    // notes.txt and the subfolder are left out.
    for (const char* name : {"A.plist", "B.plist.bak", "x.y.plist", "notes.txt"})
        WriteFile(dir + "/" + name, "x");
    fs::create_directories(dir + "/Piece Sets");
    FSRef folder = FSRefOfPath(dir.c_str());
    EXPECT_EQ(CountPieceSets(&folder), 2);

    // -1 keeps a folder that cannot be opened apart from an empty one, which has a count of its
    // own.
    FSRef missing = FSRefOfPath((dir + "/none").c_str());
    EXPECT_EQ(CountPieceSets(&missing), -1);
    EXPECT_EQ(CountPieceSets(nullptr), -1);

    // A folder that cannot be read to its end gives -1, and the program goes on.
    readsBeforeFailing = 2;
    // With 2 set, two reads succeed and the third fails. The partial count must not be returned.
    countReadDirPROC = FailingReadDir;
    EXPECT_EQ(CountPieceSets(&folder), -1);
    // The hook is a global, so it is put back before the next count; otherwise that count and
    // later ones would fail too.
    countReadDirPROC = readdir;
    EXPECT_EQ(CountPieceSets(&folder), 2);
    fs::remove_all(dir);
}

} // namespace

// The dispatch table, row by row, and the commands it carries out itself.
#include "EventHandler.h"
#include "MenusKit.h"
#include "NQ_EventHandler.h"
#include "NQ_Windows.h"
#include "PieceSetsLayout.h"
#include "TestRun.h"
#include "Commands.h"
#include "FileCommands.h"
#include "FilterColors.h"
#include "LevelCommands.h"
#include "LevelFiles.h"
#include "LevelResize.h"
#include "LevelsFileCommands.h"
#include "MasksDialog.h"
#include "MovePieces.h"
#include "PieceCommands.h"
#include "PieceSetAnimation.h"
#include "PieceSetDialogs.h"
#include "PieceSetResize.h"
#include "Preview.h"
#include "ShadowsEditor.h"

using namespace menutest;

namespace {

// One menu and item pair with the text that Recorded must give for it in each state. The strings
// are compared whole, so a row with two calls and no "; " between them, such as 133/14, stands for
// a single log entry.
struct Row
{
    SInt16 menu, item;
    std::string withLevel, withoutLevel; // the command recorded; empty: none
};

// Every pair of the bar and some beyond it, with a level window (current
// piece set 1 of at least 3, palette closed) and without one.
std::vector<Row> Table()
{
    // Read from the running program's own global, so the row holds wherever the support folder
    // lies.
    const std::string support = "OpenInFinder(" + mainSupportFOLD + ")";
    Str255 text;
    // The expected name comes from the live menu, so Table has to be called after the menus are
    // built and needs an item 4 there. The text is a Pascal string: text[0] is its length and the
    // characters start at text + 1.
    GetMenuItemText(GetMenuHandle(200), 4, text);
    const std::string firstFile =
        "Menu_OpenLevelsFile(" + std::string(reinterpret_cast<const char*>(text + 1), text[0]) + ")";
    // Several numbers follow from the state the fixture sets up. With set 1 current, 133/10 goes
    // to set 0 and 133/11 to set 2. 65279 is 65535 - 256: every one of the 16 bits but bit 8, the
    // bit of layer 8.
    std::vector<Row> rows = {
        {129, 1, "", ""},
        {129, 2, "CloseLevelWindow()", "ClosePreviewWindow()"},
        {129, 3, support, support},
        {129, 4, "", ""},
        {129, 5, "Menu_SaveLevel(0, 1)", ""},
        {129, 6, "Menu_RevertLevel()", ""},
        {129, 7, "", ""},
        {129, 8, "Menu_FileOptions()", "Menu_FileOptions()"},
        {129, 9, "", ""},
        {129, 10, "Menu_FilePassword()", "Menu_FilePassword()"},
        {129, 11, "", ""},
        {129, 12, "Menu_ExportLevelImage()", ""},
        {129, 13, "Menu_ExportWorldImage()", "Menu_ExportWorldImage()"},
        {129, 14, "", ""},
        {130, 1, "Menu_Undo()", ""},
        {130, 2, "Menu_Redo()", ""},
        {130, 3, "", ""},
        {130, 4, "", ""},
        {130, 5, "", ""},
        {130, 6, "", ""},
        {130, 7, "", ""},
        {131, 1, "TogglePieceParams()", "TogglePieceParams()"},
        {131, 2, "ToggleRoomGrid()", "ToggleRoomGrid()"},
        {131, 3, "", ""},
        {131, 4, "JumpToDialog()", ""},
        {131, 5, "", ""},
        {204, 10, "", ""},
        {204, 11, "SetHiddenLayers(0)", ""},
        // The window's layer is its last, Stamps.
        {204, 12, "SetHiddenLayers(65279)", ""},
        {204, 13, "ToggleDimOtherLayers()", ""},
        {204, 14, "", ""},
        {204, 15, "ToggleLockLayer()", ""},
        {132, 1, "Menu_NewLevel()", "Menu_NewLevel()"},
        {132, 2, "Menu_RenameLevel()", ""},
        {132, 3, "Menu_ResizeLevel()", ""},
        {132, 4, "Menu_DeleteLevel()", ""},
        {132, 7, "Menu_OpenLevel(7)", "Menu_OpenLevel(7)"},
        {132, 9, "Menu_OpenLevel(9)", "Menu_OpenLevel(9)"},
        {201, 1, "TestRun()", ""},
        {201, 2, "", ""},
        {201, 3, "Menu_Preview()", ""},
        {201, 4, "ChooseSkill(0)", "ChooseSkill(0)"},
        {201, 5, "ChooseSkill(1)", "ChooseSkill(1)"},
        {201, 6, "ChooseSkill(2)", "ChooseSkill(2)"},
        {201, 7, "", ""},
        {201, 8, "SetExitsDialog()", ""},
        {201, 9, "", ""},
        {201, 10, "Menu_FindPiece()", ""},
        {201, 11, "Menu_FindNext(1)", ""},
        {201, 12, "Menu_FindNext(-1)", ""},
        {201, 13, "Menu_ReplacePiece()", ""},
        {133, 1, "NewPieceSet()", "NewPieceSet()"},
        {133, 2, "RenamePieceSetDialog()", "RenamePieceSetDialog()"},
        {133, 3, "Menu_ResizePieceSet()", ""},
        {133, 4, "DeletePieceSetDialog()", "DeletePieceSetDialog()"},
        {133, 5, "", ""},
        {133, 6, "Menu_PieceSetAnimation()", ""},
        {133, 7, "", ""},
        {133, 8, "TogglePalette()", ""},
        {133, 9, "Menu_ConfigurePieceSets()", ""},
        {133, 10, "ChoosePieceSet(0, 1)", ""},
        {133, 11, "ChoosePieceSet(2, 1)", ""},
        {133, 12, "DuplicatePieceSetDialog()", "DuplicatePieceSetDialog()"},
        {133, 14, "ChoosePieceSet(0, 1) OpenPieceSetWindow()", ""},
        {133, 16, "ChoosePieceSet(2, 1) OpenPieceSetWindow()", ""},
        {202, 1, "Menu_SetPieceLayer(-1, 1)", ""},
        {202, 2, "Menu_SetPieceProp()", ""},
        {202, 3, "", ""},
        {202, 4, "Menu_EditMasks()", ""},
        {202, 5, "Menu_EditShadows()", ""},
        {202, 6, "Menu_EditAlpha()", ""},
        {202, 7, "", ""},
        {202, 8, "Menu_FilterColors()", ""},
        {202, 9, "Menu_XPieces()", ""},
        {202, 10, "", ""},
        {202, 11, "Menu_CheckUsage()", ""},
        {202, 12, "HighContrast()", "HighContrast()"},
        {202, 13, "", ""},
        {202, 14, "Menu_CustomStairs()", ""},
        {202, 15, "", ""},
        {202, 16, "TerrainsWindow()", ""},
        {134, 1, "ChooseEraser()", ""},
        {134, 2, "PickupPieces()", ""},
        {134, 3, "ClearLayer()", ""},
        {134, 4, "", ""},
        {134, 14, "", ""},
        {134, 18, "Menu_TerrainTool()", "Menu_TerrainTool()"},
        {134, 19, "Menu_NextTerrain()", ""},
        {135, 1, "EditSkyMapDialog(1)", "EditSkyMapDialog(1)"},
        {135, 2, "EditSkyMapDialog(0)", "EditSkyMapDialog(0)"},
        {135, 3, "RenameSkyMapDialog()", "RenameSkyMapDialog()"},
        {135, 4, "DeleteSkyMapDialog()", "DeleteSkyMapDialog()"},
        {135, 5, "", ""},
        {135, 6, "SetLevelSkyMap()", ""},
        {136, 1, "HelpWindow::Init(Tutorial)", "HelpWindow::Init(Tutorial)"},
        {136, 2, "HelpWindow::Init(Hot Keys)", "HelpWindow::Init(Hot Keys)"},
        {136, 3, "Menu_Manual()", "Menu_Manual()"},
        {136, 4, "", ""},
        {200, 1, "Menu_NewLevelsFile()", "Menu_NewLevelsFile()"},
        {200, 2, "Menu_DeleteLevelsFile()", "Menu_DeleteLevelsFile()"},
        {200, 4, firstFile, firstFile},
        {203, 1, "HandleAssistantMenu(203, 1)", "HandleAssistantMenu(203, 1)"},
        {203, 10, "HandleAssistantMenu(203, 10)", "HandleAssistantMenu(203, 10)"},
    };
    // Items 5 to 13 choose layers 0 to 8, so layer 8 is item 13 and the empty row for item 14
    // above comes right after them.
    for (SInt16 layer = 0; layer <= 8; ++layer)
        rows.push_back({134, SInt16(5 + layer), "SelectLayer(" + std::to_string(layer) + ")", ""});
    // Here the argument is a bit mask, not a layer number: item 4 is layer 3 and gives 1 << 3 = 8,
    // item 9 is layer 8 and gives 256.
    for (SInt16 layer = 0; layer <= 8; ++layer)
        rows.push_back({204, SInt16(1 + layer), "SetHiddenLayers(" + std::to_string(1 << layer) + ")", ""});
    // Ids outside the editor's menus, and the pop-ups, do nothing.
    for (SInt16 id : {0, 127, 137, 150, 199, 205, 300, 301, -1})
        for (SInt16 item : {1, 2, 5})
            rows.push_back({id, item, "", ""});
    return rows;
}

// The tests run real commands on shared globals and on a level on disk, so SetUp keeps the level's
// bytes and TearDown puts back the file, the globals and the menus. A test that changes any other
// global restores it itself.
class Dispatch : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Tests count the dialogs recorded and the answers still queued, so leftovers from an
        // earlier test would spoil those counts.
        NQP_ResponderClear();
        RebuildMenus(SampleFile());
        saved = ReadFile(LevelPath("Garden Path"));
    }
    void TearDown() override
    {
        // With the log set, HandleMenu records commands for the test to read. It must be null
        // again before the next test, which may need its commands carried out.
        menuCommandLOG = nullptr;
        // One test puts its level window here; the pointer must not outlast that window, which is
        // closed below.
        pieceMasksDlog = nullptr;
        testRunPROC = AE_TestRun;
        // Takes off the sets that OpenLevel added, while the level is still open. level stays null
        // in tests that never call OpenLevel, and there is nothing to undo then.
        if (level) {
            level->numPieceSets = hadSets;
            level->psetName.Resize(hadNames, 0);
        }
        CloseAllLevelWindows();
        // Whatever now stands at the path goes first, be it a file or a folder, and then the kept
        // bytes are written as a plain file.
        std::filesystem::remove_all(LevelPath("Garden Path"));
        WriteFile(LevelPath("Garden Path"), saved);
        // Comes last, so that the menus are built from the restored files and carry no check marks
        // or sets from this test.
        RebuildMenus(SampleFile());
    }
    // Garden Path in its window, with at least three piece sets, the second current.
    void OpenLevel()
    {
        w = OpenLevelWindow("Garden Path");
        ASSERT_NE(w, nullptr);
        editor = levelEDIT;
        level = editor->level;
        // Both counts are taken before any set is added, since TearDown cuts the level back to
        // them.
        hadSets = level->numPieceSets;
        hadNames = level->psetName.Size();
        // The set count ends the loop and i only makes the names differ: a level with one set gets
        // "Extra 0" and "Extra 1", one with three or more gets none.
        for (int i = 0; level->NumPieceSets() < 3; ++i)
            level->AddPieceSet(("Extra " + std::to_string(i)).c_str());
        // The middle of three sets has a neighbour on both sides, which the table's rows for the
        // previous and the next set rely on.
        editor->curPset = 1;
        // The menu has to list the added sets too, as 133/16 names set 2.
        BuildPieceSetsMenu();
    }
    // The commands one pair reaches.
    static std::string Recorded(SInt16 menu, SInt16 item)
    {
        std::vector<std::string> log;
        // Recording instead of running is what lets one window serve the whole table: 129/2
        // carried out for real would close the window that the later rows need.
        menuCommandLOG = &log;
        HandleMenu(menu, item);
        // The log is a local vector, so the global must let go of it before this method returns.
        menuCommandLOG = nullptr;
        // Entries are joined in the order they were made, "A()" and "B()" giving "A(); B()". No
        // entry gives the empty string, which the rows use for no command.
        std::string all;
        for (const std::string& c : log)
            all += (all.empty() ? "" : "; ") + c;
        return all;
    }
    std::string saved;
    WindowRef w = nullptr;
    LevelEditor* editor = nullptr;
    Level* level = nullptr;
    // The set count and the name count as the level was opened, before OpenLevel adds sets.
    SInt16 hadSets = 0;
    UInt32 hadNames = 0;
};

TEST_F(Dispatch, EveryPairReachesItsCommandWithALevelWindow)
{
    OpenLevel();
    // The row for 200/4 is built from the text of item 4, so it means something only when at least
    // one file is listed after the first three items.
    ASSERT_GT(CountMenuItems(GetMenuHandle(200)), 3) << "the sample game's levels files are listed";
    for (const Row& row : Table())
        EXPECT_EQ(Recorded(row.menu, row.item), row.withLevel) << row.menu << "/" << row.item;

    // Copy and Paste reach the clipboard while the palette is open, and only
    // beep while the masks dialog is.
    OpenPieceSetWindow();
    ASSERT_NE(psetWIND, nullptr);
    EXPECT_EQ(Recorded(130, 5), "Menu_CopyPieces()");
    EXPECT_EQ(Recorded(130, 6), "Menu_PastePieces()");
    EXPECT_EQ(Recorded(133, 8), "TogglePalette()");
    // Closed again so that only the masks dialog's global differs in the next two checks.
    ClosePieceSetWindow();
    // No masks dialog is opened: its global being set is enough for the dispatch to answer with a
    // beep. TearDown clears it.
    pieceMasksDlog = w;
    EXPECT_EQ(Recorded(130, 5), "Beep()");
    EXPECT_EQ(Recorded(130, 6), "Beep()");
}

TEST_F(Dispatch, WithoutALevelWindowTheLevelCommandsDoNothing)
{
    // The whole test rests on no level being open, so it stops here if one is.
    ASSERT_EQ(levelEDIT, nullptr);
    for (const Row& row : Table())
        EXPECT_EQ(Recorded(row.menu, row.item), row.withoutLevel) << row.menu << "/" << row.item;
    // Run for real, the level commands find no level and change nothing.
    for (const Row& row : Table())
        if (row.withoutLevel.empty()) HandleMenu(row.menu, row.item);
    // Commands that do run without a level are skipped above, since they would put up dialogs. The
    // rest must not have raised even an alert.
    EXPECT_TRUE(NQP_ResponderRecords().empty());
}

TEST_F(Dispatch, ASkyMapItemGivesItsNameAndDefaultTheEmptyOne)
{
    OpenLevel();
    MenuRef sky = GetMenuHandle(135);
    const SInt16 items = SInt16(CountMenuItems(sky));
    // More than 7 items puts the last one past item 6, the default, so the two checks below look
    // at different items.
    ASSERT_GT(items, 7) << "the game's sky maps are listed";
    Str255 text;
    GetMenuItemText(sky, items, text);
    EXPECT_EQ(Recorded(135, items),
              "SetLevelSkyMap(" + std::string(reinterpret_cast<char*>(text + 1), text[0]) + ")");
    EXPECT_EQ(Recorded(135, 6), "SetLevelSkyMap()");
}

TEST_F(Dispatch, ASkillItemMovesTheOneCheckAndChangesOnlyTheSkill)
{
    MenuRef tools = GetMenuHandle(201);
    // Kept to show that choosing a skill leaves the neighbouring preferences alone.
    const UInt8 grid = PREFS.roomGrid, params = PREFS.pieceParams, contrast = PREFS.highContrast;
    // Item 5 comes twice on purpose: choosing the skill that is already set must keep its check,
    // not toggle it off.
    for (SInt16 item : {6, 4, 5, 5}) {
        HandleMenu(201, item);
        // Items 4, 5 and 6 stand for skills 0, 1 and 2, so item 6 gives 2.
        EXPECT_EQ(skillLEVEL, item - 4);
        for (SInt16 i = 4; i <= 6; ++i)
            EXPECT_EQ(NQP_IsMenuItemChecked(tools, i), i == item) << "item " << i;
    }
    EXPECT_EQ(PREFS.roomGrid, grid);
    EXPECT_EQ(PREFS.pieceParams, params);
    EXPECT_EQ(PREFS.highContrast, contrast);
    // The skill is a global that outlives the test, so it goes back to 0 here, with the check on
    // item 4.
    HandleMenu(201, 4);
}

TEST_F(Dispatch, ViewTogglesDoneTwiceRestoreThePreferenceAndRedrawEveryLevelWindow)
{
    WindowRef first = OpenLevelWindow("Garden Path");
    // A second window shows that the redraw reaches more than the one in front.
    WindowRef second = OpenLevelWindow("Garden Shed");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    struct Toggle
    {
        SInt16 item;
        // Points at the live preference, so reading it after HandleMenu gives the new value.
        UInt8* flag;
    };
    for (Toggle t : {Toggle{1, &PREFS.pieceParams}, Toggle{2, &PREFS.roomGrid}}) {
        const UInt8 was = *t.flag;
        // Round 1 must flip the flag and round 2 bring it back: 0 becomes 1, then 0 again.
        for (int round = 1; round <= 2; ++round) {
            // A mark in both windows that only a full redraw removes.
            for (WindowRef win : {first, second}) {
                // Writes straight into the window's 16-bit pixels: 100 rows down, then the
                // hundredth pixel of that row, which is byte 100 * rowBytes + 200. Each round
                // plants the mark anew, because the redraw before it has wiped it.
                auto* map = &NQP_GetWindowPort(PlatformWindow(win))->pixMap;
                reinterpret_cast<UInt16*>(static_cast<UInt8*>(map->baseAddr) + 100 * map->rowBytes)[100] =
                    0x1234;
            }
            HandleMenu(131, t.item);
            EXPECT_EQ(*t.flag, round == 1 ? !was : was) << "item " << t.item;
            EXPECT_EQ(NQP_IsMenuItemChecked(GetMenuHandle(131), t.item), bool(*t.flag));
            for (WindowRef win : {first, second})
                EXPECT_NE(WindowPixel(win, 100, 100), 0x1234) << "item " << t.item << " round " << round;
        }
    }
}

TEST_F(Dispatch, PrevAndNextStopAtTheFirstAndLastSet)
{
    OpenLevel();
    const SInt8 last = SInt8(level->NumPieceSets() - 1);
    // The current set is put at each end by hand. With three sets, last is 2: the previous item
    // stays at 0, the next item stays at 2, and the final step back gives 1.
    editor->curPset = 0;
    HandleMenu(133, 10);
    EXPECT_EQ(editor->curPset, 0);
    HandleMenu(133, 11);
    EXPECT_EQ(editor->curPset, 1);
    editor->curPset = last;
    HandleMenu(133, 11);
    EXPECT_EQ(editor->curPset, last);
    HandleMenu(133, 10);
    EXPECT_EQ(editor->curPset, last - 1);
}

TEST_F(Dispatch, ClearLayerAsksAndEmptiesExactlyTheCurrentLayer)
{
    OpenLevel();
    const SInt32 cells = level->NumPieces();
    // Counts the cells of a layer that hold a piece, 0 being an empty cell.
    auto layerCount = [&](SInt8 layer) {
        int n = 0;
        for (SInt32 c = 0; c < cells; ++c)
            n += level->GetPiece(layer, c) != 0;
        return n;
    };
    std::vector<int> before;
    for (SInt8 l = 0; l < level->NumLayers(); ++l)
        before.push_back(layerCount(l));
    // The Stamps layer, with the level's object markers, or the first layer with pieces.
    SInt8 layer = SInt8(level->NumLayers() - 1);
    // The condition looks at the layer chosen so far, so the loop does not run at all when the
    // last layer has pieces, and otherwise stops at the first that has some. If layers 0 and 1 are
    // empty and 2 is not, it ends with layer 2.
    for (SInt8 l = 0; before[size_t(layer)] == 0 && l < level->NumLayers(); ++l)
        if (before[size_t(l)] > 0) layer = l;
    // Clearing an empty layer would prove nothing.
    ASSERT_GT(before[size_t(layer)], 0);
    editor->SelectLayer(layer);
    const char* const names[] = {"Scenery", "Background", "Lighting",   "Midground", "Items",
                                 "Secret",  "Animation",  "Foreground", "Stamps"};
    const std::string question = std::string("Are you sure you want to clear the ") + names[layer] +
                                 " layer for level \"Garden Path?\"";

    // First the question is declined: it must be asked once, and neither the pieces nor the
    // changed mark may move.
    NQP_ResponderQueue(PressCommand(FourCC("not!")));
    HandleMenu(134, 3);
    EXPECT_EQ(DialogsSaying(question), 1);
    EXPECT_EQ(layerCount(layer), before[size_t(layer)]);
    EXPECT_EQ(editor->changed, 0);

    // The second time the button is pressed by its label, which also ties the test to the wording
    // the user sees.
    NQPResponse clear;
    clear.kind = kNQPRespondPress;
    clear.text = "Clear";
    NQP_ResponderQueue(clear);
    HandleMenu(134, 3);
    // An empty queue shows that the question was asked again and took the answer.
    EXPECT_EQ(NQP_ResponderPending(), 0);
    for (SInt8 l = 0; l < level->NumLayers(); ++l)
        EXPECT_EQ(layerCount(l), l == layer ? 0 : before[size_t(l)]) << "layer " << int(l);
    EXPECT_EQ(editor->changed, 1);
    // Item 5 of this menu is the save command, which has to be available once the level is
    // changed.
    EXPECT_TRUE(IsMenuItemEnabled(GetMenuHandle(129), 5));
}

// The test-run launches the dispatch made.
std::vector<std::pair<std::string, std::string>> launches;
// What RecordLaunch reports back; any value but 0 counts as a failed launch. It is a global, like
// launches, because a plain function put in testRunPROC has no other way to reach the test.
OSErr launchResult = 0;
// Takes the place of the real launch and keeps the file and level names, converted from Pascal
// strings. The launch is noted even when it is told to fail.
OSErr RecordLaunch(const unsigned char* file, const unsigned char* level)
{
    launches.emplace_back(std::string(reinterpret_cast<const char*>(file + 1), file[0]),
                          std::string(reinterpret_cast<const char*>(level + 1), level[0]));
    return launchResult;
}

TEST_F(Dispatch, TestRunSavesFirstAndNamesTheFileAndTheLevel)
{
    OpenLevel();
    // Set before the first run so that no game is started; TearDown puts AE_TestRun back.
    testRunPROC = RecordLaunch;
    launches.clear();

    // A changed level whose save is cancelled launches nothing.
    editor->LevelChanged();
    // The changed level makes the test run ask about saving first, and this answer cancels that
    // question.
    NQP_ResponderQueue(PressCommand(FourCC("not!")));
    HandleMenu(201, 1);
    EXPECT_EQ(NQP_ResponderPending(), 0);
    EXPECT_TRUE(launches.empty());

    // Cleared by hand so that the next run finds nothing to save and goes straight to the launch.
    editor->changed = 0;
    launchResult = 0;
    HandleMenu(201, 1);
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0], std::make_pair(std::string("Sample Adventure"), std::string("Garden Path")));
    // The records were not cleared since the cancelled run, so its save question may still be
    // among them.
    EXPECT_TRUE(NQP_ResponderRecords().size() <= 1) << "no alert after a good launch";

    launchResult = -600;
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    HandleMenu(201, 1);
    // The failed launch was tried and recorded as well; the alert comes after it.
    EXPECT_EQ(launches.size(), 2u);
    EXPECT_EQ(
        DialogsSaying(
            "The level \"Garden Path\" could not be test-run: the game did not start or did not answer."),
        1);
    // The alert has to show the error number too, beside the sentence for the user.
    EXPECT_EQ(DialogsSaying("-600"), 1);
    launchResult = 0;
}

// The Pset Tools items reach the piece commands themselves: the pop-ups at
// the mouse, the confirmation, Custom Stairs' own refusal.
TEST_F(Dispatch, ThePieceToolsRunThePieceCommands)
{
    OpenLevel();
    editor->curPset = 2;
    PieceSet* set = level->pset[2];
    // The test depends on which set is third in the sample level, so it stops if that is missing
    // or another one.
    ASSERT_TRUE(set && EqualStr(set->name, "Garden Bricks"));
    OpenPieceSetWindow();
    ASSERT_NE(psetWIND, nullptr);
    // Starts from the layer the set's first piece already has, so that the last check can tell
    // whether a command altered it.
    editor->layer = set->Layer(0);
    // A small square selection gives the pop-ups and the confirmation something to work on, and is
    // not the 8 x 3 pieces that Custom Stairs wants.
    Rect one{0, 0, 24, 24};
    editor->chosenRect = one;
    editor->FillBuffer(&one);
    const std::string before = ReadFile(LevelPath("Garden Path"));

    NQPResponse dismiss;
    dismiss.kind = kNQPRespondMenuPopup;
    // Item 0 closes the pop-up without a choice, so nothing is applied to the set.
    dismiss.item = 0;
    for (const auto& [item, popup] : {std::pair{1, "Layer Popup"}, std::pair{2, "Property Popup"}}) {
        // Cleared on each turn, so that the single record expected below belongs to this pop-up.
        NQP_ResponderClear();
        NQP_ResponderQueue(dismiss);
        HandleMenu(202, SInt16(item));
        EXPECT_EQ(NQP_ResponderPending(), 0) << popup;
        ASSERT_EQ(NQP_ResponderRecords().size(), 1u) << popup;
        EXPECT_EQ(NQP_ResponderRecords()[0].name, "Pop-up Menu");
        EXPECT_EQ(NQP_ResponderRecords()[0].title, popup);
    }

    NQP_ResponderClear();
    NQP_ResponderQueue(PressCommand(FourCC("not!")));
    HandleMenu(202, 9);
    EXPECT_EQ(DialogsSaying("Are you sure you want to \"X\" the selected pieces in the set?"), 1);

    NQP_ResponderClear();
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    HandleMenu(202, 14);
    EXPECT_EQ(
        DialogsSaying("Building custom stairs requires a selection in your piece set equal to 8 x 3 pieces."),
        1);
    // Every command above was dismissed, declined or refused, so the level on disk must be the
    // same byte for byte.
    EXPECT_EQ(ReadFile(LevelPath("Garden Path")), before);
    EXPECT_EQ(set->Layer(0), editor->layer) << "nothing was changed";
}

TEST_F(Dispatch, NewPieceSetWithoutALevelWindowOnlyRunsTheDialog)
{
    ASSERT_EQ(levelEDIT, nullptr);
    InitPieceSetsLayout(1); // as opening the levels file builds it
    const std::string made = levelsFILE + "/Piece Sets/Dispatch Set.plist";
    NQPResponse name;
    name.kind = kNQPRespondSetText;
    name.command = FourCC("inpu");
    name.text = "Dispatch Set";
    // The name has to be queued before the OK: answers are taken in order, and OK ends the dialog.
    NQP_ResponderQueue(name);
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    HandleMenu(133, 1);
    // Two answers but one record, as both went to the same dialog.
    ASSERT_EQ(NQP_ResponderRecords().size(), 1u);
    EXPECT_EQ(NQP_ResponderRecords()[0].title, "New Piece Set");
    EXPECT_TRUE(std::filesystem::exists(made)) << "the set is made in the levels file";
    EXPECT_EQ(levelEDIT, nullptr) << "and no level window is opened for it";
    // The new set's file goes first and the layout is built again after it, so that later tests do
    // not find the set in either.
    std::filesystem::remove(made);
    InitPieceSetsLayout(1);
}

TEST_F(Dispatch, TheResizeAndAnimationItemsOpenTheirWindowsOnTheCurrentSet)
{
    OpenLevel();
    // The sample level's custom set, which the built-in guard lets through.
    for (SInt16 i = 0; i < level->NumPieceSets(); ++i)
        if (std::string(Str(level->psetName[UInt32(i)])) == "Garden Bricks") editor->curPset = SInt8(i);
    // Kept to compare with the file after both windows were cancelled.
    const std::string set = ReadFile(levelsFILE + "/Piece Sets/Garden Bricks.plist");
    for (SInt16 item : {3, 6}) {
        NQP_ResponderClear();
        NQPResponse cancel;
        cancel.kind = kNQPRespondPress;
        cancel.command = FourCC("not!");
        NQP_ResponderQueue(cancel);
        HandleMenu(133, item);
        ASSERT_EQ(NQP_ResponderRecords().size(), 1u) << item;
        EXPECT_EQ(NQP_ResponderRecords()[0].name, item == 3 ? "Resize Piece Set" : "Piece Set Animation");
        // Shows that the window took the queued Cancel and was not closed for want of an answer.
        EXPECT_FALSE(NQP_ResponderRecords()[0].unanswered);
    }
    EXPECT_EQ(ReadFile(levelsFILE + "/Piece Sets/Garden Bricks.plist"), set) << "Cancel writes nothing";
}

} // namespace

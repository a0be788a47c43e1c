// The menu bar's menus, compared with their dumps in every state the editor
// builds them in.
#include <QMenu>
#include <QMenuBar>

#include "MenusKit.h"
#include "LevelFiles.h"

using namespace menutest;

namespace {

// Puts the menus into one state after another (no levels file, an empty one, a current level
// window, a preview) and compares each menu's text with a stored dump or with chosen parts of it.
// A dump opens with the menu's id, title and state, then gives each item's number, title, key in
// brackets, state, check mark and, after ">", its submenu's id. The fixture first sets the
// preferences and skill level that decide the check marks, then rebuilds the menus on the sample
// levels file. Menus, preferences and the levels folder are globals, so what a test changes has to
// be put back for the next one.
const char* const kFile = "129 \"File\" on\n"
                          "1 \"Open Levels\" on >200\n"
                          "2 \"Close\" [Ctrl+W] off\n"
                          "3 \"Support Files…\" [Ctrl+F] on\n"
                          "4 -\n"
                          "5 \"Save\" [Ctrl+S] off\n"
                          "6 \"Revert\" off\n"
                          "7 -\n"
                          "8 \"Options…\" off\n"
                          "9 -\n"
                          "10 \"Password…\" off\n"
                          "11 -\n"
                          "12 \"Export Level as Image…\" off\n"
                          "13 \"Export World as Image…\" off\n";

const char* const kEdit = "130 \"Edit\" on\n"
                          "1 \"Undo\" [Ctrl+Z] off\n"
                          "2 \"Redo\" [Ctrl+Shift+Z] off\n"
                          "3 -\n"
                          "4 \"Cut\" [Ctrl+X] on\n"
                          "5 \"Copy\" [Ctrl+C] on\n"
                          "6 \"Paste\" [Ctrl+V] on\n"
                          "7 \"Clear\" on\n"
                          "8 -\n"
                          "9 \"Select All Cells\" [Ctrl+Shift+A] on\n"
                          "10 \"Select Every Layer\" on checked\n"
                          "11 \"Cut Cells\" [Ctrl+Shift+X] on\n"
                          "12 \"Copy Cells\" [Ctrl+Shift+C] on\n"
                          "13 \"Paste Cells\" [Ctrl+Shift+V] on\n"
                          "14 \"Delete Cells\" on\n";

// The check on item 1 and the lack of one on item 2 go with the preferences SetUp sets,
// pieceParams 1 and roomGrid 0. Item 14 names submenu 204, whose items are in a dump of their own.
const char* const kView = "131 \"View\" on\n"
                          "1 \"Piece Params\" on checked\n"
                          "2 \"Room Grid\" on\n"
                          "3 -\n"
                          "4 \"Jump To…\" [Ctrl+J] off\n"
                          "5 -\n"
                          "6 \"Zoom In\" [Ctrl+=] off\n"
                          "7 \"Zoom Out\" [Ctrl+-] off\n"
                          "8 \"Actual Size\" off\n"
                          "9 \"Whole Level\" off\n"
                          "10 \"Go To Cell…\" off\n"
                          "11 \"Overview\" off\n"
                          "12 \"World\" [Ctrl+Shift+W] off\n"
                          "13 \"Next Level Window\" [Ctrl+`] off\n"
                          "14 \"Layers\" off >204\n";

// The title line says on while every item is off, because a menu's own state and its items' states
// are separate. The keys count from 1 here but from 0 in the Layer menu: Scenery is Ctrl+Shift+1
// here and plain 0 there.
const char* const kShownLayersOff = "204 \"Layers\" on\n"
                                    "1 \"Scenery\" [Ctrl+Shift+1] off\n"
                                    "2 \"Background\" [Ctrl+Shift+2] off\n"
                                    "3 \"Lighting\" [Ctrl+Shift+3] off\n"
                                    "4 \"Midground\" [Ctrl+Shift+4] off\n"
                                    "5 \"Items\" [Ctrl+Shift+5] off\n"
                                    "6 \"Secret\" [Ctrl+Shift+6] off\n"
                                    "7 \"Animation\" [Ctrl+Shift+7] off\n"
                                    "8 \"Foreground\" [Ctrl+Shift+8] off\n"
                                    "9 \"Stamps\" [Ctrl+Shift+9] off\n"
                                    "10 -\n"
                                    "11 \"Show All Layers\" off\n"
                                    "12 \"Current Layer Only\" off\n"
                                    "13 \"Dim Other Layers\" off\n"
                                    "14 -\n"
                                    "15 \"Lock Layer\" [Ctrl+L] off\n";

// Has no title line, so a test can put "132 "Level" on" or "off" before it and the separator and
// level names, from item 6 on, after it.
const char* const kLevelCommands = "1 \"New Level…\" [Ctrl+N] on\n"
                                   "2 \"Rename Level…\" off\n"
                                   "3 \"Resize Level…\" off\n"
                                   "4 \"Delete Level…\" off\n"
                                   "5 \"Tools\" on >201\n";

// Turning the menu off changes only its title line: the items under it keep their own "on".
// Beginner is the checked skill because SetUp sets skillLEVEL to 0.
const char* const kLevelTools = "201 \"Tools\" off\n"
                                "1 \"Test Run\" [Ctrl+R] on\n"
                                "2 -\n"
                                "3 \"Preview\" [Ctrl+P] on\n"
                                "4 \"Beginner\" on checked\n"
                                "5 \"Intermediate\" on\n"
                                "6 \"Advanced\" on\n"
                                "7 -\n"
                                "8 \"Configure Exits\" [Ctrl+E] on\n"
                                "9 -\n"
                                "10 \"Find Piece…\" on\n"
                                "11 \"Find Next\" [Ctrl+G] on\n"
                                "12 \"Find Previous\" [Ctrl+Shift+G] on\n"
                                "13 \"Replace Piece…\" on\n";

// The list ends at item 12: the separator 13 and the sets from 14 on come only with a level
// window. The space before the closing quote of item 8 belongs to its title, and "[[]" and "[]]"
// are the keys [ and ] inside the dump's own brackets.
const char* const kPieceSetsNoLevel = "1 \"New Piece Set…\" [Ctrl+Shift+N] on\n"
                                      "2 \"Rename Piece Set…\" on\n"
                                      "3 \"Resize Piece Set…\" [Ctrl+D] off\n"
                                      "4 \"Delete Piece Set…\" on\n"
                                      "5 \"Tools\" on >202\n"
                                      "6 \"Animation…\" [Ctrl+A] off\n"
                                      "7 -\n"
                                      "8 \"Select Pieces… \" [Tab] off\n"
                                      "9 \"Configure Piece Sets…\" [Ctrl+K] off\n"
                                      "10 \"Prev Piece Set\" [[] off\n"
                                      "11 \"Next Piece Set\" []] off\n"
                                      "12 \"Duplicate Piece Set…\" on\n";

// The items that work on picked pieces ($ below) follow `picked`; High
// Contrast, Terrains and Import Picture need only the menu.
std::string PsetTools(bool on, bool picked, bool highContrast)
{
    // No title here contains "$" or "^", so each one found below is a mark to fill in. Item 9 has
    // quotes within its title, which the dump shows as they are.
    std::string items = "1 \"Set Layer…\" [L] $\n"
                        "2 \"Set Property…\" [R] $\n"
                        "3 -\n"
                        "4 \"Edit Masks…\" [M] $\n"
                        "5 \"Edit Shadows…\" [S] $\n"
                        "6 \"Edit Alpha…\" [A] $\n"
                        "7 -\n"
                        "8 \"Filter Colors…\" [F] $\n"
                        "9 \"\"X\" Pieces…\" [X] $\n"
                        "10 -\n"
                        "11 \"Check Usage…\" [?] $\n"
                        "12 \"High Contrast\" [C] on^\n"
                        "13 -\n"
                        "14 \"Custom Stairs…\" $\n"
                        "15 -\n"
                        "16 \"Terrains…\" on\n"
                        "17 \"Import Picture…\" on\n";
    // Searches from the start each time and ends because neither "on" nor "off" brings in a new
    // "$". With picked false, all nine marks become "off".
    for (size_t at; (at = items.find('$')) != std::string::npos;)
        items.replace(at, 1, picked ? "on" : "off");
    // The mark stands directly after "on", so the replacement carries its own space: the line ends
    // in "on checked" or in plain "on".
    items.replace(items.find('^'), 1, highContrast ? " checked" : "");
    // `on` reaches only the title line. PsetTools(false, false, true) therefore still lists
    // Terrains and High Contrast as on, under a menu that is off.
    return std::string("202 \"Tools\" ") + (on ? "on" : "off") + "\n" + items;
}

// Also the expected text after a level window's menus are disabled, so it holds no check mark: the
// current layer's check has to go as well as the menu's state. A layer's item number is its key
// plus 5, as with Stamps, key 8 and item 13.
const char* const kLayerOff = "134 \"Layer\" off\n"
                              "1 \"Eraser\" [E] on\n"
                              "2 \"Pickup\" [P] on\n"
                              "3 \"Clear Layer\" [Ctrl+Backspace] on\n"
                              "4 -\n"
                              "5 \"Scenery\" [0] on\n"
                              "6 \"Background\" [1] on\n"
                              "7 \"Lighting\" [2] on\n"
                              "8 \"Midground\" [3] on\n"
                              "9 \"Items\" [4] on\n"
                              "10 \"Secret\" [5] on\n"
                              "11 \"Animation\" [6] on\n"
                              "12 \"Foreground\" [7] on\n"
                              "13 \"Stamps\" [8] on\n"
                              "14 -\n"
                              "15 \"Select Cells\" [Q] on\n"
                              "16 \"Box Fill\" [Ctrl+B] on\n"
                              "17 \"Flood Fill\" [Ctrl+Shift+F] on\n"
                              "18 \"Terrain Tool\" [G] on\n"
                              "19 \"Next Terrain\" [J] on\n";

// Default is the one item off in itself; the four commands are stopped only by the menu's title
// being off. Nothing follows item 6, since there are no sky maps to list.
const char* const kSkyMapNoFile = "135 \"Sky Map\" off\n"
                                  "1 \"New Sky Map…\" on\n"
                                  "2 \"Edit Sky Map…\" on\n"
                                  "3 \"Rename Sky Map…\" on\n"
                                  "4 \"Delete Sky Map…\" on\n"
                                  "5 -\n"
                                  "6 \"Default\" off\n";

const char* const kHelpNoLevel = "136 \"Help\" on\n"
                                 "1 \"Tutorial\" on\n"
                                 "2 \"Hot Keys\" on\n"
                                 "3 \"Manual\" [F1] on\n"
                                 "4 \"Assistants\" off >203\n";

// Gives every test the same starting menus and takes away the levels files a test made. A test
// that adds piece sets or moves levelsFOLD puts those back itself.
class MenuBar : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Answers still queued from an earlier test would otherwise go to the dialogs of this one.
        NQP_ResponderClear();
        // The order matters: TearDown reads these back by index, 0 for pieceParams, 1 for roomGrid
        // and 2 for highContrast.
        savedPrefs = {PREFS.pieceParams, PREFS.roomGrid, PREFS.highContrast};
        PREFS.pieceParams = 1;
        PREFS.roomGrid = 0;
        PREFS.highContrast = 1;
        skillLEVEL = 0;
        // Comes after the assignments above, because the menus take their check marks from these
        // values when they are built.
        RebuildMenus(SampleFile());
    }
    void TearDown() override
    {
        // Windows close first, while the level files and folders they may have come from still
        // exist.
        CloseAllLevelWindows();
        for (const std::string& folder : madeFolders)
            std::filesystem::remove_all(folder);
        PREFS.pieceParams = savedPrefs[0];
        PREFS.roomGrid = savedPrefs[1];
        PREFS.highContrast = savedPrefs[2];
        // Last, so that the menus show the restored preferences and no longer list or use a folder
        // just removed.
        RebuildMenus(SampleFile());
    }
    // A levels file holding empty files of these names.
    std::string MakeLevelsFile(const std::string& name, const std::vector<std::string>& files)
    {
        // A levels file is a folder with this extension inside levelsFOLD, which is why one made
        // here also turns up in the Open Levels list. "Menu Names" becomes levelsFOLD/Menu
        // Names.tnhlevels.
        const std::string folder = levelsFOLD + "/" + name + ".tnhlevels";
        std::filesystem::create_directories(folder);
        for (const std::string& f : files)
            WriteFile(folder + "/" + f, "");
        // Noted for TearDown, which removes the folder even when the test stops early at a failed
        // ASSERT.
        madeFolders.push_back(folder);
        return folder;
    }
    std::vector<UInt8> savedPrefs;
    std::vector<std::string> madeFolders;
};

TEST_F(MenuBar, WithNoLevelsFileTheFileMenusAreWhollyDisabledAndOpenLevelsOffersNewAndDelete)
{
    RebuildMenus("");
    EXPECT_EQ(Dump(129), kFile);
    EXPECT_EQ(Dump(130), kEdit);
    EXPECT_EQ(Dump(131), kView);
    EXPECT_EQ(Dump(204), kShownLayersOff);
    EXPECT_EQ(Dump(132), std::string("132 \"Level\" off\n") + kLevelCommands);
    EXPECT_EQ(Dump(201), kLevelTools);
    EXPECT_EQ(Dump(133), std::string("133 \"Piece Sets\" off\n") + kPieceSetsNoLevel);
    EXPECT_EQ(Dump(202), PsetTools(false, false, true));
    EXPECT_EQ(Dump(134), kLayerOff);
    EXPECT_EQ(Dump(135), kSkyMapNoFile);
    EXPECT_EQ(Dump(136), kHelpNoLevel);
    EXPECT_EQ(Dump(203),
              "203 \"\" on\n1 \"Catapult\" on\n2 \"Chopper\" on\n3 \"Doors\" on\n4 \"Dungeons\" on\n"
              "5 \"Henchmen\" on\n6 \"Lasers\" on\n7 \"Platforms\" on\n8 \"Scrolling\" on\n"
              "9 \"Secrets\" on\n10 \"Switches\" on\n");
    // Eight layers only: Stamps, the ninth in the Layer and Layers menus, is not in this popup.
    EXPECT_EQ(Dump(300), "300 \"Layer Popup\" on\n1 \"Scenery\" on\n2 \"Background\" on\n3 \"Lighting\" on\n"
                         "4 \"Midground\" on\n5 \"Items\" on\n6 \"Secret\" on\n7 \"Animation\" on\n"
                         "8 \"Foreground\" on\n");
    EXPECT_EQ(Dump(301), "301 \"Property Popup\" on\n1 \"Default\" on\n2 -\n3 \"Window\" on\n"
                         "4 \"Cutout (Deep)\" on\n");
    const std::string files = Dump(200);
    // The list of files depends on what the folder holds, so only the text before item 4 is
    // compared. "4 " occurs nowhere in the fixed part; if there were no item 4, find would give
    // npos and substr would keep the whole dump.
    EXPECT_EQ(files.substr(0, files.find("4 ")),
              "200 \"\" on\n1 \"New Levels File…\" on\n2 \"Delete Levels File…\" on\n3 -\n");
    // This is the separator's number, not that of the first file: file n is item 3 + n.
    // firstLevelITEM and firstPsetITEM differ, as they hold the number of the first entry itself.
    EXPECT_EQ(firstFileITEM, 3);
    EXPECT_EQ(NQP_CountMenuItems(GetMenuHandle(200)), 3 + levelFileCOUNT);
    EXPECT_GE(levelFileCOUNT, 1) << "the sample game brings custom levels files";
    EXPECT_EQ(firstPsetITEM, -1);

    // A levels folder that cannot be read leaves Open Levels without its list.
    const std::string folder = levelsFOLD;
    // Points at a subfolder that does not exist for one build only, and is put back before
    // anything is checked, so the checks below cannot leave the global changed.
    levelsFOLD = folder + "/missing";
    BuildLevelFilesMenu();
    levelsFOLD = folder;
    EXPECT_EQ(NQP_GetMenuItemSubmenu(GetMenuHandle(129), 1), 0);
    EXPECT_EQ(levelFileCOUNT, 0);
    // Besides checking that the submenu comes back, this leaves a full Open Levels list behind for
    // whatever runs next.
    BuildLevelFilesMenu();
    EXPECT_EQ(NQP_GetMenuItemSubmenu(GetMenuHandle(129), 1), 200);
}

TEST_F(MenuBar, ALevelsFileWithNoLevelsGivesFiveCommandsAndASeparator)
{
    RebuildMenus(MakeLevelsFile("Menu Empty", {}));
    EXPECT_EQ(Dump(132), std::string("132 \"Level\" on\n") + kLevelCommands + "6 -\n");
    // The number is where a first level would go, although the menu ends at the separator, item 6.
    EXPECT_EQ(firstLevelITEM, 7);
    // 16 characters reach exactly to the end of "on"; a disabled menu would give "of" there. The
    // 19 below does the same for the longer title.
    EXPECT_EQ(Dump(135).substr(0, 16), "135 \"Sky Map\" on");
    EXPECT_EQ(Dump(133).substr(0, 19), "133 \"Piece Sets\" on");
}

TEST_F(MenuBar, LevelNamesAreListedByExactExtensionAndAsTheyAreSpelt)
{
    // Two of the four must be left out: Room.PLIST for the case of its extension and Notes.txt for
    // having another one. x.y.plist must lose only its last extension. The parentheses matter
    // because in the classic Mac Menu Manager's AppendMenu a "(" disables the item instead of
    // showing in its title.
    const std::string file =
        MakeLevelsFile("Menu Names", {"Room.PLIST", "x.y.plist", "Cave (Part 2).plist", "Notes.txt"});
    RebuildMenus(file);
    EXPECT_EQ(Dump(132), std::string("132 \"Level\" on\n") + kLevelCommands +
                             "6 -\n"
                             "7 \"Cave (Part 2)\" on\n"
                             "8 \"x.y\" on\n");
    // The levels file is listed by its name without the extension.
    EXPECT_NE(Dump(200).find("\"Menu Names\" on"), std::string::npos);

    ChoiceLog log;
    NQP_ChooseMenuItem(132, 7);
    Passes(1);
    ASSERT_EQ(log.commands, std::vector<std::string>{"Menu_OpenLevel(7)"});
    Str255 text;
    GetMenuItemText(GetMenuHandle(132), 7, text);
    // A Str255 holds its length in byte 0 and its characters from byte 1, with no terminating zero
    // to rely on; here the length is 13.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "Cave (Part 2)");
}

TEST_F(MenuBar, ALevelWindowNumbersItsFirstTenPieceSetsAndChecksTheCurrentOne)
{
    WindowRef w = OpenLevelWindow("Garden Path");
    ASSERT_NE(w, nullptr);
    Level* level = levelEDIT->level;
    // The count and the size of the name table are kept so that the sets added below can be cut
    // off again at the end.
    const SInt16 had = level->numPieceSets;
    const UInt32 names = level->psetName.Size();
    // The level's count ends the loop and i only makes the names, so a level with 8 sets would get
    // Extra 0 to Extra 2. The checks below need a level that starts with fewer than 11.
    for (int i = 0; level->NumPieceSets() < 11; ++i)
        level->AddPieceSet(("Extra " + std::to_string(i)).c_str());
    levelEDIT->curPset = 2;
    BuildPieceSetsMenu();

    // Twelve commands and the separator, item 13, come before the first set.
    EXPECT_EQ(firstPsetITEM, 14);
    MenuRef psets = GetMenuHandle(133);
    ASSERT_EQ(NQP_CountMenuItems(psets), 13 + 11);
    // Slots count from 0 and so do the keys: slot 2 is item 16 with Ctrl+2, and also the checked
    // one, as curPset is 2. Slot 10, item 24, is past the ten digits and has no key.
    for (int slot = 0; slot < 11; ++slot) {
        char key[16] = "";
        NQP_GetMenuItemKeyText(psets, 14 + slot, key, sizeof key);
        EXPECT_EQ(std::string(key), slot < 10 ? "Ctrl+" + std::to_string(slot) : "") << "slot " << slot;
        EXPECT_EQ(NQP_IsMenuItemChecked(psets, 14 + slot), slot == 2) << "slot " << slot;
    }
    const std::string dump = Dump(133);
    EXPECT_NE(dump.find("13 -\n14 \""), std::string::npos);
    EXPECT_NE(dump.find("\"Extra 0\""), std::string::npos);

    level->numPieceSets = had;
    level->psetName.Resize(names, 0);
    levelEDIT->curPset = 0;
}

TEST_F(MenuBar, TheLevelMenusFollowTheCurrentLevelWindow)
{
    WindowRef w = OpenLevelWindow("Garden Path");
    ASSERT_NE(w, nullptr);
    Passes(2);
    // The layer the window shows now is the one checked.
    EnableLevelMenus();
    // Cut at the separator because the level names after it depend on the sample file. Unlike in
    // kLevelCommands, Rename, Resize and Delete are on here, as there is a level for them to work
    // on.
    EXPECT_EQ(Dump(132).substr(0, Dump(132).find("6 -")), std::string("132 \"Level\" on\n") +
                                                              "1 \"New Level…\" [Ctrl+N] on\n"
                                                              "2 \"Rename Level…\" on\n"
                                                              "3 \"Resize Level…\" on\n"
                                                              "4 \"Delete Level…\" on\n"
                                                              "5 \"Tools\" on >201\n");
    EXPECT_NE(Dump(132).find("\"Garden Path\" on checked"), std::string::npos);
    EXPECT_EQ(Dump(201).substr(0, 16), "201 \"Tools\" on\n1");
    EXPECT_TRUE(IsMenuItemEnabled(GetMenuHandle(129), 2));
    EXPECT_TRUE(IsMenuItemEnabled(GetMenuHandle(131), 4));
    EXPECT_TRUE(IsMenuItemEnabled(GetMenuHandle(136), 4));
    const std::string layer = Dump(134);
    // Taking in the line break and the 1 of the first item shows that the title line ends right
    // after "on".
    EXPECT_EQ(layer.substr(0, 16), "134 \"Layer\" on\n1");
    EXPECT_NE(layer.find("\"Stamps\" [8] on checked"), std::string::npos) << layer;
    // The first and last match being the same place means there is no second check; the line above
    // has already shown that there is one.
    EXPECT_EQ(layer.find("checked"), layer.rfind("checked")) << "one layer is checked";
    // Every layer shown, each with its key.
    const std::string shown = Dump(204);
    EXPECT_NE(shown.find("1 \"Scenery\" [Ctrl+Shift+1] on checked\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("9 \"Stamps\" [Ctrl+Shift+9] on checked\n"), std::string::npos) << shown;
    // Every piece-set command but those a level without sets cannot use.
    const std::string psets = Dump(133);
    EXPECT_NE(psets.find("6 \"Animation…\" [Ctrl+A] on"), std::string::npos) << psets;
    // The current set, Basic Stamps, is one of the game's: it cannot be resized.
    EXPECT_NE(psets.find("3 \"Resize Piece Set…\" [Ctrl+D] off"), std::string::npos) << psets;
    EXPECT_NE(psets.find("8 \"Select Pieces… \" [Tab] on"), std::string::npos) << psets;
    EXPECT_EQ(firstPsetITEM, 14);
    // The sky map of the level, or Default.
    const std::string sky = Dump(135);
    EXPECT_NE(sky.find("6 \"Default\" on"), std::string::npos);
    // Also true when nothing is checked, since both searches then give npos. The next check rules
    // that out.
    EXPECT_EQ(sky.find("checked"), sky.rfind("checked")) << sky;
    EXPECT_NE(sky.find("checked"), std::string::npos) << sky;

    // The preview leaves every level-dependent item off and Close on.
    DisableLevelMenus(false);
    EXPECT_TRUE(IsMenuItemEnabled(GetMenuHandle(129), 2));
    EXPECT_FALSE(IsMenuItemEnabled(GetMenuHandle(129), 5));
    EXPECT_FALSE(IsMenuItemEnabled(GetMenuHandle(129), 6));
    EXPECT_FALSE(IsMenuItemEnabled(GetMenuHandle(131), 4));
    // New Level, item 1, is left out of the loop because it does not need a current level; it is
    // on even in the menus built with no level window.
    for (SInt16 item : {2, 3, 4})
        EXPECT_FALSE(IsMenuItemEnabled(GetMenuHandle(132), item)) << item;
    // Item 0 stands for the menu itself, so this asks whether the whole Tools menu is off.
    EXPECT_FALSE(IsMenuItemEnabled(GetMenuHandle(201), 0));
    EXPECT_EQ(Dump(134), kLayerOff);
    EXPECT_FALSE(IsMenuItemEnabled(GetMenuHandle(136), 4));
    // The argument decides about Close alone among the items checked here: false left it on for
    // the preview, true turns it off as well.
    DisableLevelMenus(true);
    EXPECT_FALSE(IsMenuItemEnabled(GetMenuHandle(129), 2));
}

// The Tools of Piece Sets are there while a level window with a piece set
// is current, palette or not (Terrains needs no piece); the items that work
// on picked pieces wait for a pick.
TEST_F(MenuBar, ThePieceSetToolsFollowTheLevelAndHighContrastFollowsThePreference)
{
    WindowRef w = OpenLevelWindow("Garden Path");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Dump(202), PsetTools(true, false, true));
    OpenPieceSetWindow();
    Passes(1);
    ASSERT_NE(psetWIND, nullptr);
    // The same text as before the palette opened: opening it picks no piece, so the items that
    // need a pick stay off.
    EXPECT_EQ(Dump(202), PsetTools(true, false, true));
    PREFS.highContrast = 0;
    // The preference reaches the menu only when the menu is built, so setting it has to be
    // followed by this call.
    BuildPieceSetsMenu();
    EXPECT_EQ(Dump(202), PsetTools(true, false, false));
    ClosePieceSetWindow();
    Passes(1);
    EXPECT_EQ(Dump(202), PsetTools(true, false, false));
    DisableLevelMenus(true);
    // Only the title line differs from the dump before: High Contrast, Terrains and Import Picture
    // stay on within the disabled menu.
    EXPECT_EQ(Dump(202), PsetTools(false, false, false));
}

TEST_F(MenuBar, TheBarReadsInItsOrderAboveTheLevelWindow)
{
    WindowRef w = OpenLevelWindow("Garden Path");
    ASSERT_NE(w, nullptr);
    Passes(2);
    QMenuBar* bar = NQP_WindowMenuBar(PlatformWindow(w));
    ASSERT_NE(bar, nullptr);
    std::vector<std::string> titles;
    // Each title as it reads, its letter's mark (the underline of Alt's letter) aside.
    for (QAction* a : bar->actions())
        titles.push_back(QString(a->text()).remove('&').toStdString());
    EXPECT_EQ(titles, (std::vector<std::string>{"Tarn Level Editor", "File", "Edit", "View", "Level",
                                                "Piece Sets", "Layer", "Sky Map", "Help"}));
    // View > Layers gives each layer's key to its item as the item's binding,
    // as a screen reader names it: Ctrl+Shift+1 to Ctrl+Shift+9.
    QMenu* layers = nullptr;
    // Looks two levels down, for the Layers item inside the View menu. The "&" is removed from a
    // copy of each title, so the action's own text keeps its mark.
    for (QAction* a : bar->actions())
        if (a->menu() && QString(a->text()).remove('&') == "View")
            for (QAction* item : a->menu()->actions())
                if (item->menu() && QString(item->text()).remove('&') == "Layers") layers = item->menu();
    ASSERT_NE(layers, nullptr) << "no View > Layers";
    const QList<QAction*> items = layers->actions();
    // Stops the test before the loop below could index past the end of the list.
    ASSERT_GE(items.size(), 9);
    for (int layer = 0; layer < 9; ++layer)
        EXPECT_EQ(items[layer]->shortcut().toString().toStdString(),
                  "Ctrl+Shift+" + std::to_string(layer + 1))
            << items[layer]->text().toStdString();
    const NQPRect content = NQP_GetWindowContentBounds(PlatformWindow(w));
    EXPECT_EQ(content.right - content.left, 640);
    EXPECT_EQ(content.bottom - content.top, 448);

    // Each menu as a person sees it.
    for (QAction* a : bar->actions()) {
        QMenu* menu = a->menu();
        // An entry in the bar without a menu has nothing to draw.
        if (!menu) continue;
        // A menu that has not been shown may not have its final size yet, and grab draws the
        // widget at the size it has.
        menu->adjustSize();
        // Spaces become hyphens in the file name, so Piece Sets is written as menu-Piece-Sets.png
        // in the build folder.
        const std::string path = LevelWindowEnvironment::BuildDir() + "/menu-" +
                                 a->text().remove('&').replace(' ', '-').toStdString() + ".png";
        // A picture that cannot be written fails the test but does not end it, so the other menus
        // are still drawn.
        EXPECT_TRUE(menu->grab().save(QString::fromStdString(path))) << path;
    }
}

} // namespace

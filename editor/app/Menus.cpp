/*
 * Builds the menu bar from the menu tables and keeps it in step with the disk and the level
 * windows. InitLocalMenus makes the fixed menus with their level items off, while
 * BuildLevelFilesMenu and BuildLevelMenu remake theirs from a folder listing. EnableLevelMenus and
 * DisableLevelMenus then switch groups of items by rule as a level becomes current or goes. They
 * share the globals levelEDIT (null when no level is current) and levelsFILE (empty when no levels
 * file is open). ShowLevelWindowItems serves both the current level and the hook that sets up a
 * single window's own bar.
 */
#include "Menus.h"

#include <cstring>
#include <string>

#include "EventHandler.h"
#include "Globals.h"
#include "LaunchScreen.h"
#include "LevelFiles.h"
#include "LevelEditor.h"
#include "LevelEditorApp.h"
#include "NQ_ArrayClass.h"
#include "NQ_Dialogs.h"
#include "NQ_Engine.h"
#include "NQ_Levels.h"
#include "NQ_Menus.h"
#include "NQ_Paths.h"
#include "NQ_StringUtils.h"
#include "NQP_Menus.h"
#include "NQP_Window.h"
#include "NQ_Windows.h"
#include "Preferences.h"
#include "TNHLevelExtra.h"
#include "ToolsScreen.h"
#include "MenuTable.h"
#include "LevelMenus.h"

namespace {

// Why a level listed by its Mac Roman name cannot be opened by it; empty when it can.
std::string UnopenableLevelReason(const std::string& name)
{
    // Checked before the copy: it keeps the length within the string's length byte and the copy
    // within the buffer.
    if (name.size() > 31) return "its name is longer than 31 characters";
    Str255 text;
    text[0] = UInt8(name.size());
    std::memcpy(text + 1, name.data(), name.size());
    return IsUsableLevelName(text) ? std::string() : "its name cannot be a level's name";
}

// The disk name of a level's file, for the alert that names the files left out.
std::string LevelDiskName(const std::string& name)
{
    std::string disk;
    // The extension is added before the conversion, so the alert shows the complete file name as
    // the disk has it.
    const std::string file = name + ".plist";
    MacRomanToDiskName(reinterpret_cast<const unsigned char*>(file.data()), file.size(), &disk);
    return disk;
}

bool LevelsFileOpen()
{
    return IsFileOpen(levelsFILE);
}

// The file's names with the extension, in the folder's order; false when the
// folder cannot be read.
bool ListFolder(const std::string& folder, const char* extension, Array<std::string>* names)
{
    // Only a negative count is a failure; a folder that was read but holds no such file gives 0
    // and succeeds with an empty list.
    return CountFilesInDirectory(folder, extension, names, 0) >= 0;
}

// A levels file holding more levels than the Level menu can number is said
// so, once for each file and count.
void TellLevelsBeyondMenu(UInt32 listed, UInt32 beyond)
{
    // With 60 listed and 5 beyond, the alert speaks of the first 60 of 65 levels. The total also
    // goes to TellBeyondMenu, so a file whose count has changed is told about again.
    if (beyond == 0) return;
    TellBeyondMenu(levelsFILE, listed + beyond, "This levels file holds more levels than the editor lists.",
                   Str("The Level menu lists the first %u of its %u levels.", unsigned(listed),
                       unsigned(listed + beyond)));
}

} // namespace

// ---- built once -------------------------------------------------------------------------

void InitLocalMenus()
{
    // Each level window's bar shows its own steps and its level's state.
    NQP_SetMenuWindowProc(ShowMenusOfWindow);
    fileMENU = MakeMenuFromTable(kFileMenuID, 0);
    // Quit is the application menu's on this system: File ends with Export Level as Image.
    for (MenuRule rule :
         {MenuRule::kCloseable, MenuRule::kLevelChanged, MenuRule::kLevelsFile, MenuRule::kLevelWindow})
        SetRuleItems(kFileMenuID, rule, false);

    MakeMenuFromTable(kEditMenuID, 0);
    // For these on/off marks 0 stands for on and -1 for off.
    SetMarkItems(kEditMenuID, MenuMark::kSelectEveryLayer, selectEveryLAYER ? 0 : -1);

    MakeMenuFromTable(kViewMenuID, 0);
    // View > World follows the levels file, as File's items do.
    SetRuleItems(kViewMenuID, MenuRule::kLevelsFile, false);
    SetMarkItems(kViewMenuID, MenuMark::kPieceParams, PREFS.pieceParams ? 0 : -1);
    SetMarkItems(kViewMenuID, MenuMark::kRoomGrid, PREFS.roomGrid ? 0 : -1);
    SetRuleItems(kViewMenuID, MenuRule::kLevelWindow, false);
    MakeMenuFromTable(kShownLayersMenuID, hierMenu);
    SetRuleItems(kShownLayersMenuID, MenuRule::kLevelWindow, false);
    HangSubmenu(MenuCommand::kShownLayers, kShownLayersMenuID);

    MenuRef layer = MakeMenuFromTable(kLayerMenuID, 0);
    if (!levelEDIT) DisableMenuItem(layer, kWholeMenuItem);

    UpdateMenus_File(false);
    InitHelpMenu();

    MakeMenuFromTable(kLayerPopupID, hierMenu);
    MenuRef props = MakeMenuFromTable(kPropertyPopupID, hierMenu);
    // Items are numbered from 1, so the count is also the number of the last item, and it is the
    // last property that gets this text.
    SetMenuItemText(props, SInt16(CountMenuItems(props)), PStr("Cutout (Deep)"));
}

void InitHelpMenu()
{
    MakeMenuFromTable(kHelpMenuID, 0);
    if (!levelEDIT) SetRuleItems(kHelpMenuID, MenuRule::kLevelWindow, false);
    MakeMenuFromTable(kAssistantsMenuID, hierMenu);
    HangSubmenu(MenuCommand::kAssistants, kAssistantsMenuID);
}

// ---- rebuilt from the disk and the current level ----------------------------------------

void BuildLevelFilesMenu()
{
    // Hung under Open Levels again only once the folder was read.
    HangSubmenu(MenuCommand::kOpenLevels, 0);
    MenuRef files = MakeMenuFromTable(kLevelFilesMenuID, hierMenu);
    // Taken before any file is added, so this is the number of the last item from the table and
    // the first levels file comes one after it. firstLevelITEM in BuildLevelMenu is counted
    // differently: it is the first level's own number.
    firstFileITEM = SInt8(CountMenuItems(files));
    levelFileCOUNT = 0;

    Array<std::string> names;
    // On this way out Open Levels stays without its submenu and levelFileCOUNT stays 0.
    if (!ListFolder(levelsFOLD, "tnhlevels", &names)) return;
    UInt32 beyond = 0;
    for (UInt32 i = 0; i < names.Size(); ++i) {
        // A name past the menu's limit is only counted, for the alert after the loop. A name that
        // AppendMenuName turns down goes into neither count.
        if (CountMenuItems(files) >= kMaxMenuItem)
            ++beyond;
        else if (AppendMenuName(files, names[i]))
            ++levelFileCOUNT;
    }
    TellLevelsFilesBeyondMenu(UInt32(levelFileCOUNT), beyond);
    if (launchWINDOW.IsVisible()) LaunchWindow::Update();
    HangSubmenu(MenuCommand::kOpenLevels, kLevelFilesMenuID);
}

void BuildLevelMenu()
{
    MenuRef level = MakeMenuFromTable(kLevelMenuID, kLayerMenuID);
    if (!levelEDIT) SetRuleItems(kLevelMenuID, MenuRule::kLevelWindow, false);

    MenuRef tools = MakeMenuFromTable(kLevelToolsMenuID, hierMenu);
    SetMarkItems(kLevelToolsMenuID, MenuMark::kSkill, skillLEVEL);
    if (!levelEDIT) DisableMenuItem(tools, kWholeMenuItem);
    HangSubmenu(MenuCommand::kLevelTools, kLevelToolsMenuID);

    if (LevelsFileOpen()) {
        AppendMenuItem(level, PStr("-"));
        // The divider is already counted here: with 6 items from the table it is item 7, and the
        // first level is item 8.
        firstLevelITEM = SInt8(CountMenuItems(level) + 1);
        if (mainLevelsFILE.empty()) AlertDialog("Levels file has not been setup.", "BuildLevelMenu()", "OK");
        Array<std::string> names;
        if (!ListFolder(levelsFILE, "plist", &names)) return;
        UInt32 listed = 0, beyond = 0;
        for (UInt32 i = 0; i < names.Size(); ++i) {
            // Only a level that can be opened by its name is listed.
            const std::string reason = UnopenableLevelReason(names[i]);
            // The name is judged before the room in the menu, so a level that cannot be opened is
            // noted with its reason and never counted among those beyond the limit.
            if (!reason.empty())
                NoteUnlistedName(levelsFILE, LevelDiskName(names[i]).c_str(), reason);
            else if (CountMenuItems(level) >= kMaxMenuItem)
                ++beyond;
            else if (AppendMenuName(level, names[i]))
                ++listed;
        }
        TellLevelsBeyondMenu(listed, beyond);
        // Goes through all the windows, not just the current one, so every open level gets its
        // check mark back after the menu was made anew. Windows without a level record are passed
        // over.
        for (NQPWindow* w = NQP_FrontWindow(); w; w = NQP_NextWindow(w)) {
            L_WindowData* data = LevelWindowRecord(EngineWindow(w));
            if (!data) continue;
            Str255 title;
            data->windLevel.GetName(title);
            CheckMenuItemByText(level, title, 1, firstLevelITEM);
        }
    } else {
        // Without an open levels file there are no levels to list, and the menu is switched off as
        // a whole.
        DisableMenuItem(level, kWholeMenuItem);
    }
    BuildPieceSetsMenu();
}

// ---- the current level window -----------------------------------------------------------

void EnableLevelMenus()
{
    // Counted before the test below, so calls made with no current level are included.
    ++levelMenuCALLS.enabled;
    if (!levelEDIT) return;
    ShowLevelWindowItems(levelEDIT);
    BuildPieceSetsMenu();
    // Passes the set the editor already has: the choice is made again for the rebuilt menu, not
    // moved to another set.
    levelEDIT->ChoosePieceSet(levelEDIT->curPset, 0);
    toolsSCREEN.EnableTools(1);
}

// The editor must not be null, as Saveable is called on it at once. Only the items under
// kLevelChanged depend on its answer; the other rules here are simply switched on.
void ShowLevelWindowItems(LevelEditor* editor)
{
    SetRuleItems(kFileMenuID, MenuRule::kCloseable, true);
    SetRuleItems(kFileMenuID, MenuRule::kLevelChanged, editor->Saveable());
    SetRuleItems(kFileMenuID, MenuRule::kLevelWindow, true);
    SetRuleItems(kViewMenuID, MenuRule::kLevelWindow, true);
    SetRuleItems(kShownLayersMenuID, MenuRule::kLevelWindow, true);
    SetRuleItems(kLevelMenuID, MenuRule::kLevelWindow, true);
    // BuildLevelMenu makes this menu, not InitLocalMenus, so it is looked up and passed over while
    // it does not exist.
    if (MenuRef tools = GetMenuHandle(kLevelToolsMenuID)) EnableMenuItem(tools, kWholeMenuItem);
    if (MenuRef layer = GetMenuHandle(kLayerMenuID)) {
        SetRuleItems(kLayerMenuID, MenuRule::kLevelWindow, true);
        ShowLayerMarks(editor);
        EnableMenuItem(layer, kWholeMenuItem);
    }
    SetRuleItems(kHelpMenuID, MenuRule::kLevelWindow, true);
    UpdateUndoItems(editor);
}

bool ShowMenusOfWindow(NQPWindow* window)
{
    L_WindowData* data = LevelWindowRecord(EngineWindow(window));
    // A window without a level record, or whose editor has no level yet, is refused before any
    // item is touched. The items are set from the window's own editor, which need not be
    // levelEDIT.
    if (!data || !data->windEditor.level) return false;
    ShowLevelWindowItems(&data->windEditor);
    return true;
}

void DisableLevelMenus(UInt8 closeToo)
{
    ++levelMenuCALLS.disabled;
    levelMenuCALLS.lastCloseToo = closeToo;
    // With closeToo 0 the closing items keep the state they had.
    if (closeToo) SetRuleItems(kFileMenuID, MenuRule::kCloseable, false);
    SetRuleItems(kFileMenuID, MenuRule::kLevelChanged, false);
    SetRuleItems(kFileMenuID, MenuRule::kLevelWindow, false);
    SetRuleItems(kViewMenuID, MenuRule::kLevelWindow, false);
    SetRuleItems(kShownLayersMenuID, MenuRule::kLevelWindow, false);
    SetRuleItems(kLevelMenuID, MenuRule::kLevelWindow, false);
    if (MenuRef tools = GetMenuHandle(kLevelToolsMenuID)) DisableMenuItem(tools, kWholeMenuItem);

    // Comes before the sets' tools are switched off, so that whatever state the rebuild gives them
    // does not last.
    BuildPieceSetsMenu();
    // The window going (or gone) is no longer the sets' tools' to work on.
    if (MenuRef tools = GetMenuHandle(kPsetToolsMenuID)) DisableMenuItem(tools, kWholeMenuItem);
    SetRuleItems(kPsetToolsMenuID, MenuRule::kPickedPieces, false);

    if (MenuRef layer = GetMenuHandle(kLayerMenuID)) {
        DisableMenuItem(layer, kWholeMenuItem);
        // A null editor stands for no level, here and in UpdateUndoItems below.
        ShowLayerMarks(nullptr);
    }
    SetRuleItems(kHelpMenuID, MenuRule::kLevelWindow, false);
    UpdateUndoItems(nullptr);
    toolsSCREEN.EnableTools(0);
}

// ---- the open levels file -----------------------------------------------------------------

bool IsFileOpen(const std::string& path)
{
    // Only the string is looked at, never the disk: a path whose file has since gone still counts
    // as open.
    return !path.empty();
}

OSErr OpenFile_AE(FSSpec*)
{
    // Reports success without reading its argument.
    return 0;
}

void Menu_Preferences() {}

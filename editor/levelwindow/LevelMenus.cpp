/*
 * Rebuilds the menus that depend on the current level window and the open levels file, and sets
 * which of their items are enabled or checked. Building the Piece Sets menu also rebuilds Sky Map
 * and the Tools submenu, so one call refreshes all three, while Sky Map and the state of Tools can
 * be refreshed alone. The functions take no editor: they read the globals levelEDIT, levelsFILE
 * and mainLevelsFILE, which must be up to date before a call.
 */
#include "LevelMenus.h"

#include <map>
#include <string>

#include "Globals.h"
#include "LevelEditor.h"
#include "LevelEditorApp.h"
#include "LevelTerrain.h"
#include "MenuTable.h"
#include "NQ_ArrayClass.h"
#include "NQ_Dialogs.h"
#include "NQ_Levels.h"
#include "NQ_Menus.h"
#include "NQ_Paths.h"
#include "NQ_Report.h"
#include "NQ_StringUtils.h"
#include "NQ_Windows.h"
#include "Preferences.h"
#include "TNHLevelExtra.h"

LevelMenuCalls levelMenuCALLS;

namespace {

bool LevelsFileOpen()
{
    return !levelsFILE.empty();
}

// The file's names with the extension, in the folder's order; false when the
// folder cannot be read.
bool ListFolder(const std::string& folder, const char* extension, Array<std::string>* names)
{
    // A folder with no matching file still counts as read: only a negative count is a failure.
    return CountFilesInDirectory(folder, extension, names, 0) >= 0;
}

} // namespace

void TellBeyondMenu(const std::string& where, UInt32 count, const char* message, const char* detail)
{
    // What was last told, for each message: the folder or file and its count.
    static std::map<std::string, std::pair<std::string, UInt32>> told;
    const std::pair<std::string, UInt32> now(where, count);
    // Only the latest place and count are kept for each message, so going from folder A to B and
    // back to A tells about A again. A new message starts from an empty place and a count of 0.
    auto& last = told[message];
    if (last == now) return;
    last = now;
    AlertDialog(message, detail, "OK");
}

void TellLevelsFilesBeyondMenu(UInt32 listed, UInt32 beyond)
{
    if (beyond == 0) return;
    // The count remembered is the total: 100 listed and 5 beyond give 105, so a file added to the
    // folder brings the message up again.
    TellBeyondMenu(levelsFOLD, listed + beyond,
                   "The custom levels folder holds more levels files than the editor lists.",
                   Str("The editor lists the first %u of its %u levels files.", unsigned(listed),
                       unsigned(listed + beyond)));
}

void BuildPieceSetsMenu()
{
    ++levelMenuCALLS.piecesMenuBuilt;
    MenuRef psets = MakeMenuFromTable(kPsetsMenuID, kLayerMenuID);

    Level* level = levelEDIT ? levelEDIT->level : nullptr;
    // Without a level window all five groups of items go off. With a window whose level is null or
    // has no sets, only the list of sets and the steps between them do.
    if (!levelEDIT) {
        for (MenuRule rule : {MenuRule::kEditableSet, MenuRule::kLevelWindow, MenuRule::kPieceSets,
                              MenuRule::kPrevSet, MenuRule::kNextSet})
            SetRuleItems(kPsetsMenuID, rule, false);
    } else if (!level || level->NumPieceSets() == 0) {
        for (MenuRule rule : {MenuRule::kPieceSets, MenuRule::kPrevSet, MenuRule::kNextSet})
            SetRuleItems(kPsetsMenuID, rule, false);
    }

    // Stays -1 while no level window is there to list sets for.
    firstPsetITEM = -1;
    if (levelEDIT) {
        AppendMenuItem(psets, PStr("-"));
        // Counted after the separator is in, so it is the number the next appended item gets: with
        // 12 items so far, slot 0 becomes item 13.
        firstPsetITEM = SInt8(CountMenuItems(psets) + 1);
        const SInt8 count = level ? level->NumPieceSets() : 0;
        for (SInt8 slot = 0; slot < count; ++slot) {
            // A Pascal string: the first byte is the length and the characters follow it.
            const unsigned char* name = level->psetName[UInt32(slot)];
            const SInt16 item =
                AppendMenuName(psets, std::string(reinterpret_cast<const char*>(name + 1), name[0]));
            // Ctrl+0 to Ctrl+9 choose the first ten.
            if (slot <= 9) SetItemCmd(psets, item, UInt8('0' + slot));
        }
        // Relies on the sets having been appended in slot order without gaps: with the first at
        // item 13, current set 2 is item 15.
        CheckMenuItem(psets, SInt16(firstPsetITEM + levelEDIT->curPset), 1);
    }
    if (!LevelsFileOpen()) DisableMenuItem(psets, kWholeMenuItem);

    UpdateMenu_SkyMap();

    // The submenu has to be made before ShowPieceSetTools, which does nothing when it finds no
    // such menu.
    MakeMenuFromTable(kPsetToolsMenuID, hierMenu);
    SetMarkItems(kPsetToolsMenuID, MenuMark::kHighContrast, PREFS.highContrast ? 0 : -1);
    ShowPieceSetTools();
    HangSubmenu(MenuCommand::kPieceSetTools, kPsetToolsMenuID);
}

void ShowPieceSetTools()
{
    MenuRef tools = GetMenuHandle(kPsetToolsMenuID);
    if (!tools) return;
    LevelEditor* editor = levelEDIT;
    if (editor && CurrentSetOf(*editor))
        EnableMenuItem(tools, kWholeMenuItem);
    else
        DisableMenuItem(tools, kWholeMenuItem);
    // The order of the tests matters: the buffer's size is checked before its first piece is read.
    // A firstChosen of 0xFFFF or a first piece of 0 counts as nothing picked.
    const bool picked = editor && psetWIND && editor->firstChosen != 0xFFFF && editor->pieceBuff.Size() > 0 &&
                        editor->pieceBuff[0] != 0;
    SetRuleItems(kPsetToolsMenuID, MenuRule::kPickedPieces, picked);
}

void UpdateMenu_SkyMap()
{
    MenuRef sky = MakeMenuFromTable(kSkyMapMenuID, kHelpMenuID);

    if (levelEDIT && LevelsFileOpen()) {
        Array<std::string> names;
        // A custom file's own sky maps come before the main file's, and get a separator only if
        // there are some.
        if (IsCustomLevelsFile(levelsFILE) && ListFolder(levelsFILE + "/Sky Maps", "plist", &names)) {
            if (names.Size() > 0) AppendMenuItem(sky, PStr("-"));
            for (UInt32 i = 0; i < names.Size(); ++i)
                AppendMenuName(sky, names[i]);
        }
        if (mainLevelsFILE.empty())
            AlertDialog("Main levels file has not been setup.", "BuildLevelMenu()", "OK");
        AppendMenuItem(sky, PStr("-"));
        if (!mainLevelsFILE.empty() && ListFolder(mainLevelsFILE + "/Sky Maps", "plist", &names))
            for (UInt32 i = 0; i < names.Size(); ++i)
                AppendMenuName(sky, names[i]);
    }

    const SInt16 defaultItem = ItemOf(MenuCommand::kDefaultSkyMap);
    SetRuleItems(kSkyMapMenuID, MenuRule::kLevelWindow, levelEDIT != nullptr);
    if (levelEDIT) {
        // The level may be null even with a window open; that and a name of length 0 both put the
        // check mark on Default.
        const unsigned char* name = levelEDIT->level ? levelEDIT->level->skyMap.name : nullptr;
        if (name && name[0])
            CheckMenuItemByText(sky, name, 1, defaultItem);
        else
            CheckMenuItemByText(sky, PStr("Default"), 1, defaultItem);
    }
    if (LevelsFileOpen())
        EnableMenuItem(sky, kWholeMenuItem);
    else
        DisableMenuItem(sky, kWholeMenuItem);
}

void UpdateMenus_File(bool fileOpen)
{
    // The caller must have set or cleared levelsFILE already, since fileOpen is checked against it
    // before any item changes.
    if (fileOpen && !LevelsFileOpen())
        ErrorDialog("No file is open.", "UpdateMenus_FileOpen()", 0, 1);
    else if (!fileOpen && LevelsFileOpen())
        ErrorDialog("A file is still open.", "UpdateMenus_FileOpen()", 0, 1);
    SetRuleItems(kFileMenuID, MenuRule::kLevelsFile, fileOpen);
    SetRuleItems(kViewMenuID, MenuRule::kLevelsFile, fileOpen);
}

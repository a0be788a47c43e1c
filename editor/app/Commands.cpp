#include "Commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "NQ_DataUtils.h"
#include "ChooserDialog.h"
#include "Clipboard.h"
#include "EventHandler.h"
#include "FileCommands.h"
#include "FileOptions.h"
#include "Globals.h"
#include "HelpScreen.h"
#include "Menus.h"
#include "NQ_BasicUtils.h"
#include "NQ_EventHandler.h"
#include "NQ_Launcher.h"
#include "NQ_Menus.h"
#include "PieceParams.h"
#include "Preferences.h"
#include "SkyMaps.h"
#include "TestRun.h"
#include "LevelEditorApp.h"
#include "NQ_Cursors.h"
#include "NQ_Dialogs.h"
#include "NQ_Engine.h"
#include "NQ_FileClass.h"
#include "NQ_Files.h"
#include "NQ_Globals.h"
#include "NQ_InterfaceBuilder.h"
#include "NQ_Levels.h"
#include "NQ_Paths.h"
#include "NQ_StringUtils.h"
#include "LevelEditor.h"
#include "NQ_MacRoman.h"
#include "NQP_Dialog.h"
#include "NQP_Window.h"
#include "PieceSetsLayout.h"
#include "PieceSetAnimation.h"
#include "PieceSetResize.h"
#include "FilterColors.h"
#include "LevelCommands.h"
#include "LevelFiles.h"
#include "LevelResize.h"
#include "LevelsFileCommands.h"
#include "MasksDialog.h"
#include "MenuIDs.h"
#include "MovePieces.h"
#include "PieceCommands.h"
#include "PieceSetDialogs.h"
#include "Preview.h"
#include "ShadowsEditor.h"

std::vector<std::string>* menuCommandLOG = nullptr;
std::vector<std::pair<SInt16, SInt16>>* menuChoiceLOG = nullptr;
OSErr (*testRunPROC)(const unsigned char*, const unsigned char*) = AE_TestRun;

namespace {

// Runs a command, or only records it while the routing is under test.
template <class F> void Run(const std::string& call, F&& command)
{
    if (menuCommandLOG)
        menuCommandLOG->push_back(call);
    else
        command();
}

std::string Text(const unsigned char* p)
{
    return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

std::string ItemText(SInt16 menu, SInt16 item)
{
    Str255 text = {0};
    GetMenuItemText(GetMenuHandle(menu), item, text);
    return Text(text);
}

void CopyText(const std::string& from, unsigned char* to, size_t max)
{
    to[0] = UInt8(from.size() < max ? from.size() : max);
    std::memcpy(to + 1, from.data(), to[0]);
}

const char* const kLayerNames[9] = {"Scenery", "Background", "Lighting",   "Midground", "Items",
                                    "Secret",  "Animation",  "Foreground", "Stamps"};

// Flips a preference flag and its check mark, then every level window redraws.
void TogglePreference(UInt8& flag, SInt16 menu, SInt16 item, bool redrawLevels)
{
    flag = flag ? 0 : 1;
    CheckMenuItem(GetMenuHandle(menu), item, flag);
    if (redrawLevels) UpdateLevelWindows();
}

void ChooseSkill(SInt16 item)
{
    MenuRef tools = GetMenuHandle(kLevelToolsMenuID);
    CheckMenuItem(tools, SInt16(skillLEVEL + 4), 0);
    skillLEVEL = UInt8(item - 4);
    CheckMenuItem(tools, SInt16(skillLEVEL + 4), 1);
}

void HighContrast()
{
    PREFS.highContrast = PREFS.highContrast ? 0 : 1;
    CheckMenuItem(GetMenuHandle(kPsetToolsMenuID), 12, PREFS.highContrast);
    if (psetWIND) {
        const Rect whole = GetPortRect(psetWIND);
        InvalWindowRect(psetWIND, whole);
    }
}

void TestRun()
{
    if (!levelEDIT || !levelEDIT->level) return;
    std::string stem = levelsFILE.substr(levelsFILE.find_last_of('/') + 1);
    if (const size_t dot = stem.find_last_of('.'); dot != std::string::npos) stem.erase(dot);
    Str255 file;
    CopyText(stem, file, 255);
    Str255 level = {0};
    levelEDIT->level->GetName(level);
    if (level[0] > 31) level[0] = 31;
    if (!SaveOpenLevels(1)) return;
    const OSErr err = testRunPROC(file, level);
    if (err != 0) AlertDialog("AE_TestRun() failed.", long(err), "OK");
}

void NewPieceSet()
{
    if (!SaveOpenLevels(1)) return;
    Str255 name = {0};
    if (NewPieceSetDialog_NQ(1, name) != FourCC("ok  ")) return;
    // With no level window current the set is only made in the levels file.
    if (!levelEDIT) return;
    const std::string set = Text(name);
    levelEDIT->AddPieceSet(set.c_str());
    levelEDIT->ChoosePieceSetName(set.c_str(), 1);
    OpenPieceSetWindow();
    SaveOpenLevels(0);
}

void ClearLayer()
{
    if (!levelEDIT || !levelEDIT->level) return;
    Level* level = levelEDIT->level;
    const SInt8 layer = levelEDIT->layer;
    if (layer < 0 || layer >= level->NumLayers()) return;
    Str255 levelName = {0};
    level->GetName(levelName);
    ParamText_(PStr(layer < 9 ? kLayerNames[layer] : ""), levelName, PStr(""), PStr(""));
    dlogPARAMS.SetOKString("Clear");
    if (ConfirmDialog("Are you sure you want to clear the ^0 layer for level \"^1?\"", 0) != FourCC("ok  "))
        return;
    const SInt32 cells = level->NumPieces();
    for (SInt32 cell = 0; cell < cells; ++cell)
        level->SetPiece(layer, cell, 0);
    levelEDIT->Redraw();
    levelEDIT->LevelChanged();
}

void TogglePalette()
{
    if (psetWIND)
        ClosePieceSetWindow();
    else
        OpenPieceSetWindow();
}

// The commands of a menu that act on the current level window do nothing
// without one, whether or not the menu is enabled.
void FileMenu(SInt16 item)
{
    switch (item) {
    case 2:
        if (levelEDIT)
            Run("CloseLevelWindow()", [] { CloseLevelWindow(levelEDIT->window); });
        else
            Run("ClosePreviewWindow()", [] { ClosePreviewWindow(); });
        break;
    case 3:
        Run("OpenInFinder(" + mainSupportFOLD + ")", [] { OpenInFinder(mainSupportFOLD.c_str()); });
        break;
    case 5:
        if (levelEDIT) Run("Menu_SaveLevel(0, 1)", [] { Menu_SaveLevel(false, true); });
        break;
    case 6:
        if (levelEDIT) Run("Menu_RevertLevel()", [] { Menu_RevertLevel(); });
        break;
    case 8:
        Run("Menu_FileOptions()", [] { Menu_FileOptions(); });
        break;
    case 10:
        Run("Menu_FilePassword()", [] { Menu_FilePassword(); });
        break;
    default:
        break;
    }
}

void EditMenu(SInt16 item)
{
    if (item != 4 && item != 5) return;
    if (levelEDIT && psetWIND) {
        if (item == 4)
            Run("Menu_CopyPieces()", [] { Menu_CopyPieces(); });
        else
            Run("Menu_PastePieces()", [] { Menu_PastePieces(); });
    } else if (pieceMasksDlog) {
        Run("Beep()", [] { Beep(); });
    }
}

void ViewMenu(SInt16 item)
{
    switch (item) {
    case 1:
        Run("TogglePieceParams()", [] { TogglePreference(PREFS.pieceParams, kViewMenuID, 1, true); });
        break;
    case 2:
        Run("ToggleRoomGrid()", [] { TogglePreference(PREFS.roomGrid, kViewMenuID, 2, true); });
        break;
    case 4:
        if (levelEDIT) Run("JumpToDialog()", [] { JumpToDialog(); });
        break;
    default:
        break;
    }
}

void LevelMenu(SInt16 item)
{
    switch (item) {
    case 1:
        Run("Menu_NewLevel()", [] { Menu_NewLevel(); });
        break;
    case 2:
        if (levelEDIT) Run("Menu_RenameLevel()", [] { Menu_RenameLevel(); });
        break;
    case 3:
        if (levelEDIT) Run("Menu_ResizeLevel()", [] { Menu_ResizeLevel(); });
        break;
    case 4:
        if (levelEDIT) Run("Menu_DeleteLevel()", [] { Menu_DeleteLevel(); });
        break;
    default:
        if (item > 0) Run("Menu_OpenLevel(" + std::to_string(item) + ")", [item] { Menu_OpenLevel(item); });
        break;
    }
}

void LevelToolsMenu(SInt16 item)
{
    switch (item) {
    case 1:
        if (levelEDIT) Run("TestRun()", [] { TestRun(); });
        break;
    case 3:
        if (levelEDIT) Run("Menu_Preview()", [] { Menu_Preview(); });
        break;
    case 4:
    case 5:
    case 6:
        Run("ChooseSkill(" + std::to_string(item - 4) + ")", [item] { ChooseSkill(item); });
        break;
    case 8:
        if (levelEDIT)
            Run("SetExitsDialog()", [] {
                if (SetExitsDialog(levelEDIT->level, 0, levelEDIT->window)) levelEDIT->LevelChanged();
            });
        break;
    default:
        break;
    }
}

void PieceSetsMenu(SInt16 item)
{
    switch (item) {
    case 1:
        Run("NewPieceSet()", [] { NewPieceSet(); });
        return;
    case 2:
        Run("RenamePieceSetDialog()", [] { RenamePieceSetDialog(); });
        return;
    case 4:
        Run("DeletePieceSetDialog()", [] { DeletePieceSetDialog(); });
        return;
    default:
        break;
    }
    if (!levelEDIT) return;
    switch (item) {
    case 3:
        Run("Menu_ResizePieceSet()", [] { Menu_ResizePieceSet(); });
        break;
    case 6:
        Run("Menu_PieceSetAnimation()", [] { Menu_PieceSetAnimation(); });
        break;
    case 8:
        Run("TogglePalette()", [] { TogglePalette(); });
        break;
    case 9:
        Run("Menu_ConfigurePieceSets()", [] { Menu_ConfigurePieceSets(); });
        break;
    case 10:
    case 11: {
        const SInt8 slot = SInt8(levelEDIT->curPset + (item == 10 ? -1 : 1));
        Run("ChoosePieceSet(" + std::to_string(slot) + ", 1)",
            [slot] { levelEDIT->ChoosePieceSet(slot, 1); });
        break;
    }
    default:
        if (item >= 12) {
            const SInt8 slot = SInt8(item - firstPsetITEM);
            Run("ChoosePieceSet(" + std::to_string(slot) + ", 1) OpenPieceSetWindow()", [slot] {
                levelEDIT->ChoosePieceSet(slot, 1);
                OpenPieceSetWindow();
            });
        }
        break;
    }
}

void PieceSetToolsMenu(SInt16 item)
{
    if (item == 12) {
        Run("HighContrast()", [] { HighContrast(); });
        return;
    }
    if (!levelEDIT) return;
    switch (item) {
    case 1:
        Run("Menu_SetPieceLayer(-1, 1)", [] { Menu_SetPieceLayer(-1, 1); });
        break;
    case 2:
        Run("Menu_SetPieceProp()", [] { Menu_SetPieceProp(); });
        break;
    case 4:
        Run("Menu_EditMasks()", [] { Menu_EditMasks(); });
        break;
    case 5:
        Run("Menu_EditShadows()", [] { Menu_EditShadows(); });
        break;
    case 6:
        Run("Menu_EditAlpha()", [] { Menu_EditAlpha(); });
        break;
    case 8:
        Run("Menu_FilterColors()", [] { Menu_FilterColors(); });
        break;
    case 9:
        Run("Menu_XPieces()", [] { Menu_XPieces(); });
        break;
    case 11:
        Run("Menu_CheckUsage()", [] { Menu_CheckUsage(); });
        break;
    case 14:
        Run("Menu_CustomStairs()", [] { Menu_CustomStairs(); });
        break;
    default:
        break;
    }
}

void LayerMenu(SInt16 item)
{
    if (!levelEDIT) return;
    switch (item) {
    case 1:
        Run("ClearBuffer()", [] { levelEDIT->ClearBuffer(); });
        break;
    case 2:
        Run("PickupPieces()", [] { levelEDIT->PickupPieces(); });
        break;
    case 3:
        Run("ClearLayer()", [] { ClearLayer(); });
        break;
    default:
        if (item >= 5 && item <= 13)
            Run("SelectLayer(" + std::to_string(item - 5) + ")",
                [item] { levelEDIT->SelectLayer(SInt8(item - 5)); });
        break;
    }
}

void SkyMapMenu(SInt16 item)
{
    switch (item) {
    case 1:
        Run("EditSkyMapDialog(1)", [] { EditSkyMapDialog(1); });
        return;
    case 2:
        Run("EditSkyMapDialog(0)", [] { EditSkyMapDialog(0); });
        return;
    case 3:
        Run("RenameSkyMapDialog()", [] { RenameSkyMapDialog(); });
        return;
    case 4:
        Run("DeleteSkyMapDialog()", [] { DeleteSkyMapDialog(); });
        return;
    default:
        break;
    }
    if (!levelEDIT || item < 6) return;
    Str255 name = {0};
    if (item > 6) CopyText(ItemText(kSkyMapMenuID, item), name, 31);
    Run("SetLevelSkyMap(" + Text(name) + ")", [name]() mutable { SetLevelSkyMap(levelEDIT->level, name); });
}

void HelpMenu(SInt16 item)
{
    if (item == 1)
        Run("HelpWindow::Init(Tutorial)", [] { HelpWindow::Init("Tutorial"); });
    else if (item == 2)
        Run("HelpWindow::Init(Hot Keys)", [] { HelpWindow::Init("Hot Keys"); });
}

void LevelFilesMenu(SInt16 item)
{
    if (item == 1) {
        Run("Menu_NewLevelsFile()", [] { Menu_NewLevelsFile(); });
    } else if (item == 2) {
        Run("Menu_DeleteLevelsFile()", [] { Menu_DeleteLevelsFile(); });
    } else if (item > 0) {
        const std::string name = ItemText(kLevelFilesMenuID, item);
        Run("Menu_OpenLevelsFile(" + name + ")", [name] { Menu_OpenLevelsFile(name.c_str()); });
    }
}

} // namespace

void CustomMenus()
{
    short menu = 0, item = 0;
    if (!MenuEvent(&menu, &item)) return;
    DoMenuCommand(menu, item);
}

namespace {
void RunMenuCommand(SInt16 menu, SInt16 item);

// An item's text as a dialog's title: "New Level…" gives "New Level".
std::string CommandTitle(SInt16 menu, SInt16 item)
{
    MenuRef m = GetMenuHandle(menu);
    if (!m) return "";
    Str255 text;
    GetMenuItemText(m, item, text);
    std::string t(reinterpret_cast<const char*>(text + 1), text[0]);
    while (!t.empty() && (t.back() == '\xC9' || t.back() == '.' || t.back() == ' '))
        t.pop_back();
    return MacRomanToUTF8(t);
}
} // namespace

void DoMenuCommand(SInt16 menu, SInt16 item)
{
    if (menuChoiceLOG) menuChoiceLOG->emplace_back(menu, item);
    // The dialogs the command opens without a title of their own take its name.
    NQP_SetCommandTitle(CommandTitle(menu, item).c_str());
    RunMenuCommand(menu, item);
    NQP_SetCommandTitle("");
}

namespace {
void RunMenuCommand(SInt16 menu, SInt16 item)
{
    switch (menu) {
    case kFileMenuID:
        FileMenu(item);
        break;
    case kEditMenuID:
        EditMenu(item);
        break;
    case kViewMenuID:
        ViewMenu(item);
        break;
    case kLevelMenuID:
        LevelMenu(item);
        break;
    case kPsetsMenuID:
        PieceSetsMenu(item);
        break;
    case kLayerMenuID:
        LayerMenu(item);
        break;
    case kSkyMapMenuID:
        SkyMapMenu(item);
        break;
    case kHelpMenuID:
        HelpMenu(item);
        break;
    case kLevelFilesMenuID:
        LevelFilesMenu(item);
        break;
    case kLevelToolsMenuID:
        LevelToolsMenu(item);
        break;
    case kPsetToolsMenuID:
        PieceSetToolsMenu(item);
        break;
    case kAssistantsMenuID:
        Run("HandleAssistantMenu(" + std::to_string(menu) + ", " + std::to_string(item) + ")",
            [menu, item] { HandleAssistantMenu(menu, item); });
        break;
    default:
        break;
    }
}
} // namespace

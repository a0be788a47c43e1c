#include "Menus.h"

#include <cstring>
#include <string>

#include "Globals.h"
#include "LaunchScreen.h"
#include "LevelEditor.h"
#include "LevelEditorApp.h"
#include "NQ_ArrayClass.h"
#include "NQ_Dialogs.h"
#include "NQ_Engine.h"
#include "NQ_Levels.h"
#include "NQ_Menus.h"
#include "NQ_Paths.h"
#include "NQ_StringUtils.h"
#include "NQP_Window.h"
#include "Preferences.h"
#include "TNHLevelExtra.h"
#include "ToolsScreen.h"
#include "MenuIDs.h"

LevelMenuCalls levelMenuCALLS;

namespace {

constexpr UInt8 kTabKey = 48;

// Appends an item in the menu notation ("/x" key, "(" disabled, "-" line).
SInt16 Append(MenuRef menu, const char* text)
{
    return AppendMenuItem(menu, PStr(text));
}

// Appends a name read from disk: its text is set as it is, never interpreted.
SInt16 AppendName(MenuRef menu, const std::string& name)
{
    const SInt16 item = Append(menu, "x");
    Str255 text;
    text[0] = UInt8(name.size() > 255 ? 255 : name.size());
    std::memcpy(text + 1, name.data(), text[0]);
    SetMenuItemText(menu, item, text);
    return item;
}

// A menu made again replaces the old one, which goes: menus are remade each
// time a level window opens or closes.
MenuRef MakeMenu(SInt16 id, const char* title, SInt16 beforeID)
{
    MenuRef old = GetMenuHandle(id);
    DeleteMenu(id);
    if (old) DisposeMenu(old);
    MenuRef menu = NewMenu(id, PStr(title));
    InsertMenu(menu, beforeID);
    return menu;
}

// Items whose key is typed without Command.
void NoCommand(MenuRef menu, SInt16 first, SInt16 last)
{
    for (SInt16 item = first; item <= last; ++item)
        SetMenuItemModifiers(menu, item, kMenuNoCommandModifier);
}

void SetEnabled(MenuRef menu, SInt16 item, bool on)
{
    if (on)
        EnableMenuItem(menu, item);
    else
        DisableMenuItem(menu, item);
}

bool LevelsFileOpen()
{
    return IsFileOpen(levelsFILE);
}

// The file's names with the extension, in the folder's order; false when the
// folder cannot be read.
bool ListFolder(const std::string& folder, const char* extension, Array<std::string>* names)
{
    return CountFilesInDirectory(folder, extension, names, 0) >= 0;
}

} // namespace

// ---- built once -------------------------------------------------------------------------

void InitLocalMenus()
{
    fileMENU = MakeMenu(kFileMenuID, "File", 0);
    Append(fileMENU, "Open Levels");
    Append(fileMENU, "Close/W");
    Append(fileMENU, "Support Files\xC9/F");
    Append(fileMENU, "-");
    Append(fileMENU, "Save/S");
    Append(fileMENU, "Revert");
    Append(fileMENU, "-");
    Append(fileMENU, "Options\xC9");
    Append(fileMENU, "-");
    Append(fileMENU, "Password\xC9");
    // The program's first menu holds Quit on this system.
    for (SInt16 item : {2, 5, 6, 8, 10})
        DisableMenuItem(fileMENU, item);

    MenuRef edit = MakeMenu(kEditMenuID, "Edit", 0);
    for (const char* text : {"Undo/Z(", "-", "Cut/X", "Copy/C", "Paste/V", "Clear"})
        Append(edit, text);

    MenuRef view = MakeMenu(kViewMenuID, "View", 0);
    Append(view, "Piece Params");
    Append(view, "Room Grid");
    Append(view, "-");
    Append(view, "Jump To\xC9/J");
    CheckMenuItem(view, 1, PREFS.pieceParams);
    CheckMenuItem(view, 2, PREFS.roomGrid);
    DisableMenuItem(view, 4);

    MenuRef layer = MakeMenu(kLayerMenuID, "Layer", 0);
    for (const char* text :
         {"Eraser/E", "Pickup/P", "Clear Layer", "-", "Scenery/0", "Background/1", "Lighting/2",
          "Midground/3", "Items/4", "Secret/5", "Animation/6", "Foreground/7", "Stamps/8"})
        Append(layer, text);
    NoCommand(layer, 1, 2);
    NoCommand(layer, 5, 13);
    SetMenuItemCommandKey(layer, 3, false, 8); // Command-Backspace
    if (!levelEDIT) DisableMenuItem(layer, 0);

    UpdateMenus_File(false);
    InitHelpMenu();

    MenuRef layers = MakeMenu(kLayerPopupID, "Layer Popup", hierMenu);
    for (const char* text :
         {"Scenery", "Background", "Lighting", "Midground", "Items", "Secret", "Animation", "Foreground"})
        Append(layers, text);

    MenuRef props = MakeMenu(kPropertyPopupID, "Property Popup", hierMenu);
    for (const char* text : {"Default", "-", "Window", "Cutout"})
        Append(props, text);
    SetMenuItemText(props, 4, PStr("Cutout (Deep)"));
}

void InitHelpMenu()
{
    MenuRef help = MakeMenu(kHelpMenuID, "Help", 0);
    Append(help, "Tutorial");
    Append(help, "Hot Keys");
    Append(help, "Assistants");
    if (!levelEDIT) DisableMenuItem(help, 3);

    MenuRef assistants = MakeMenu(kAssistantsMenuID, "", hierMenu);
    for (const char* text : {"Catapult", "Chopper", "Doors", "Dungeons", "Henchmen", "Lasers", "Platforms",
                             "Scrolling", "Secrets", "Switches"})
        Append(assistants, text);
    SetMenuItemHierarchicalID(help, 3, kAssistantsMenuID);
}

// ---- rebuilt from the disk and the current level ----------------------------------------

void BuildLevelFilesMenu()
{
    // Hung under Open Levels again only once the folder was read.
    MenuRef file = GetMenuHandle(kFileMenuID);
    if (file) SetMenuItemHierarchicalID(file, 1, 0);
    MenuRef files = MakeMenu(kLevelFilesMenuID, "", hierMenu);
    Append(files, "New Levels File\xC9");
    Append(files, "Delete Levels File\xC9");
    Append(files, "-");
    firstFileITEM = SInt8(CountMenuItems(files));
    levelFileCOUNT = 0;

    Array<std::string> names;
    if (!ListFolder(levelsFOLD, "tnhlevels", &names)) return;
    for (UInt32 i = 0; i < names.Size(); ++i) {
        AppendName(files, names[i]);
        ++levelFileCOUNT;
    }
    if (launchWINDOW.IsVisible()) LaunchWindow::Update();
    if (file) SetMenuItemHierarchicalID(file, 1, kLevelFilesMenuID);
}

void BuildLevelMenu()
{
    MenuRef level = MakeMenu(kLevelMenuID, "Level", kLayerMenuID);
    Append(level, "New Level\xC9/N");
    Append(level, "Rename Level\xC9");
    Append(level, "Resize Level\xC9");
    Append(level, "Delete Level\xC9");
    Append(level, "Tools");
    if (!levelEDIT)
        for (SInt16 item : {2, 3, 4})
            DisableMenuItem(level, item);

    MenuRef tools = MakeMenu(kLevelToolsMenuID, "Tools", hierMenu);
    for (const char* text :
         {"Test Run/R", "-", "Preview/P", "Beginner", "Intermediate", "Advanced", "-", "Configure Exits/E"})
        Append(tools, text);
    CheckMenuItem(tools, SInt16(skillLEVEL + 4), 1);
    if (!levelEDIT) DisableMenuItem(tools, 0);
    SetMenuItemHierarchicalID(level, 5, kLevelToolsMenuID);

    if (LevelsFileOpen()) {
        Append(level, "-");
        firstLevelITEM = SInt8(CountMenuItems(level) + 1);
        if (mainLevelsFILE.empty()) AlertDialog("Levels file has not been setup.", "BuildLevelMenu()", "OK");
        Array<std::string> names;
        if (!ListFolder(levelsFILE, "plist", &names)) return;
        for (UInt32 i = 0; i < names.Size(); ++i)
            AppendName(level, names[i]);
        for (NQPWindow* w = NQP_FrontWindow(); w; w = NQP_NextWindow(w)) {
            L_WindowData* data = LevelWindowRecord(EngineWindow(w));
            if (!data) continue;
            Str255 title;
            data->windLevel.GetName(title);
            CheckMenuItemByText(level, title, 1, firstLevelITEM);
        }
    } else {
        DisableMenuItem(level, 0);
    }
    BuildPieceSetsMenu();
}

void BuildPieceSetsMenu()
{
    ++levelMenuCALLS.piecesMenuBuilt;
    MenuRef psets = MakeMenu(kPsetsMenuID, "Piece Sets", kLayerMenuID);
    for (const char* text : {"New Piece Set\xC9/N", "Rename Piece Set\xC9", "Resize Piece Set\xC9/D",
                             "Delete Piece Set\xC9", "Tools", "Animation\xC9/A", "-", "Select Pieces\xC9/T ",
                             "Configure Piece Sets\xC9/K", "Prev Piece Set/[", "Next Piece Set/]"})
        Append(psets, text);
    SetMenuItemModifiers(psets, 1, kMenuShiftModifier);
    SetMenuItemCommandKey(psets, 8, true, kTabKey);
    NoCommand(psets, 8, 8);
    NoCommand(psets, 10, 11);

    Level* level = levelEDIT ? levelEDIT->level : nullptr;
    if (!levelEDIT) {
        for (SInt16 item : {3, 6, 8, 9, 10, 11})
            DisableMenuItem(psets, item);
    } else if (!level || level->NumPieceSets() == 0) {
        for (SInt16 item : {8, 10, 11})
            DisableMenuItem(psets, item);
    }

    firstPsetITEM = -1;
    if (levelEDIT) {
        Append(psets, "-");
        firstPsetITEM = SInt8(CountMenuItems(psets) + 1);
        const SInt8 count = level ? level->NumPieceSets() : 0;
        for (SInt8 slot = 0; slot < count; ++slot) {
            const unsigned char* name = level->psetName[UInt32(slot)];
            const SInt16 item =
                AppendName(psets, std::string(reinterpret_cast<const char*>(name + 1), name[0]));
            if (slot <= 9) SetItemCmd(psets, item, UInt8('0' + slot));
        }
        CheckMenuItem(psets, SInt16(firstPsetITEM + levelEDIT->curPset), 1);
    }
    if (!LevelsFileOpen()) DisableMenuItem(psets, 0);

    UpdateMenu_SkyMap();

    MenuRef tools = MakeMenu(kPsetToolsMenuID, "Tools", hierMenu);
    for (const char* text :
         {"Set Layer\xC9/L", "Set Property\xC9/R", "-", "Edit Masks\xC9/M", "Edit Shadows\xC9/S",
          "Edit Alpha\xC9/A", "-", "Filter Colors\xC9/F", "\"X\" Pieces\xC9/X", "-", "Check Usage\xC9/?",
          "High Contrast/C", "-", "Custom Stairs\xC9"})
        Append(tools, text);
    NoCommand(tools, 1, 13);
    CheckMenuItem(tools, 12, PREFS.highContrast);
    if (!psetWIND) DisableMenuItem(tools, 0);
    SetMenuItemHierarchicalID(psets, 5, kPsetToolsMenuID);
}

void UpdateMenu_SkyMap()
{
    MenuRef sky = MakeMenu(kSkyMapMenuID, "Sky Map", kHelpMenuID);
    for (const char* text :
         {"New Sky Map\xC9", "Edit Sky Map\xC9", "Rename Sky Map\xC9", "Delete Sky Map\xC9", "-", "Default"})
        Append(sky, text);

    if (levelEDIT && LevelsFileOpen()) {
        Array<std::string> names;
        if (IsCustomLevelsFile(levelsFILE) && ListFolder(levelsFILE + "/Sky Maps", "plist", &names)) {
            if (names.Size() > 0) Append(sky, "-");
            for (UInt32 i = 0; i < names.Size(); ++i)
                AppendName(sky, names[i]);
        }
        if (mainLevelsFILE.empty())
            AlertDialog("Main levels file has not been setup.", "BuildLevelMenu()", "OK");
        Append(sky, "-");
        if (!mainLevelsFILE.empty() && ListFolder(mainLevelsFILE + "/Sky Maps", "plist", &names))
            for (UInt32 i = 0; i < names.Size(); ++i)
                AppendName(sky, names[i]);
    }

    if (levelEDIT) {
        EnableMenuItem(sky, 6);
        const unsigned char* name = levelEDIT->level ? levelEDIT->level->skyMap.name : nullptr;
        if (name && name[0])
            CheckMenuItemByText(sky, name, 1, 6);
        else
            CheckMenuItemByText(sky, PStr("Default"), 1, 6);
    } else {
        DisableMenuItem(sky, 6);
    }
    SetEnabled(sky, 0, LevelsFileOpen());
}

// ---- the current level window -----------------------------------------------------------

void EnableLevelMenus()
{
    ++levelMenuCALLS.enabled;
    if (!levelEDIT) return;
    if (MenuRef file = GetMenuHandle(kFileMenuID)) {
        EnableMenuItem(file, 2);
        SetEnabled(file, 5, levelEDIT->changed);
        SetEnabled(file, 6, levelEDIT->changed);
    }
    if (MenuRef view = GetMenuHandle(kViewMenuID)) EnableMenuItem(view, 4);
    if (MenuRef level = GetMenuHandle(kLevelMenuID))
        for (SInt16 item : {2, 3, 4, 5})
            EnableMenuItem(level, item);
    if (MenuRef tools = GetMenuHandle(kLevelToolsMenuID)) EnableMenuItem(tools, 0);

    BuildPieceSetsMenu();

    if (MenuRef layer = GetMenuHandle(kLayerMenuID)) {
        for (SInt16 item = 5; item <= 13; ++item) {
            EnableMenuItem(layer, item);
            CheckMenuItem(layer, item, 0);
        }
        CheckMenuItem(layer, SInt16(5 + levelEDIT->layer), 1);
        EnableMenuItem(layer, 0);
    }
    if (MenuRef help = GetMenuHandle(kHelpMenuID)) EnableMenuItem(help, 3);

    levelEDIT->ChoosePieceSet(levelEDIT->curPset, 0);
    toolsSCREEN.EnableTools(1);
}

void DisableLevelMenus(UInt8 closeToo)
{
    ++levelMenuCALLS.disabled;
    levelMenuCALLS.lastCloseToo = closeToo;
    if (MenuRef file = GetMenuHandle(kFileMenuID)) {
        if (closeToo) DisableMenuItem(file, 2);
        DisableMenuItem(file, 5);
        DisableMenuItem(file, 6);
    }
    if (MenuRef view = GetMenuHandle(kViewMenuID)) DisableMenuItem(view, 4);
    if (MenuRef level = GetMenuHandle(kLevelMenuID))
        for (SInt16 item : {2, 3, 4})
            DisableMenuItem(level, item);
    if (MenuRef tools = GetMenuHandle(kLevelToolsMenuID)) DisableMenuItem(tools, 0);

    BuildPieceSetsMenu();

    if (MenuRef layer = GetMenuHandle(kLayerMenuID)) {
        DisableMenuItem(layer, 0);
        for (SInt16 item = 5; item <= 13; ++item)
            CheckMenuItem(layer, item, 0);
    }
    if (MenuRef help = GetMenuHandle(kHelpMenuID)) DisableMenuItem(help, 3);
    toolsSCREEN.EnableTools(0);
}

// ---- the open levels file -----------------------------------------------------------------

bool IsFileOpen(const std::string& path)
{
    return !path.empty();
}

void UpdateMenus_File(bool fileOpen)
{
    if (fileOpen && !LevelsFileOpen())
        ErrorDialog("No file is open.", "UpdateMenus_FileOpen()", 0, 1);
    else if (!fileOpen && LevelsFileOpen())
        ErrorDialog("A file is still open.", "UpdateMenus_FileOpen()", 0, 1);
}

OSErr OpenFile_AE(FSSpec*)
{
    return 0;
}

void Menu_Preferences() {}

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
#include "LevelsTransaction.h"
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
#include "NQP_Window.h"
#include "PieceSetsLayout.h"
#include "PieceSetAnimation.h"
#include "PieceSetResize.h"

std::vector<std::string>* menuCommandLOG = nullptr;
std::vector<std::pair<SInt16, SInt16>>* menuChoiceLOG = nullptr;
OSErr (*testRunPROC)(const unsigned char*, const unsigned char*) = AE_TestRun;
WindowRef pieceMasksDlog = nullptr;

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

void DoMenuCommand(SInt16 menu, SInt16 item)
{
    if (menuChoiceLOG) menuChoiceLOG->emplace_back(menu, item);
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

// ---- levels files ----------------------------------------------------------------------

WindowRef levelsFileDLOG = nullptr;
void (*newLevelsFileHOOK)() = nullptr;

namespace {

constexpr SInt16 kFileMenuID = 129;
constexpr SInt16 kLevelsFilesMenuID = 200;
constexpr SInt16 kOptionsItem = 8, kPasswordItem = 10;
constexpr SInt16 kLevelsFilePopupID = 1000;
constexpr const char kLevelsFileExtension[] = ".tnhlevels";

void SetParam0(const std::string& text)
{
    Str255 p;
    p[0] = UInt8(std::min<size_t>(text.size(), 255));
    std::memcpy(p + 1, text.data(), p[0]);
    ParamText_(p, nullptr, nullptr, nullptr);
}

// File > Options... and File > Password... follow whether a levels file is open.
void EnableFileOptionItems(bool enable)
{
    MenuRef file = GetMenuHandle(kFileMenuID);
    if (!file) return;
    for (SInt16 item : {kOptionsItem, kPasswordItem}) {
        if (item > SInt16(CountMenuItems(file))) continue;
        if (enable)
            EnableMenuItem(file, item);
        else
            DisableMenuItem(file, item);
    }
}

void CheckLevelsFileItem(const std::string& name, bool checked)
{
    MenuRef files = GetMenuHandle(kLevelsFilesMenuID);
    if (!files) return;
    Str255 text;
    text[0] = UInt8(std::min<size_t>(name.size(), 255));
    std::memcpy(text + 1, name.data(), text[0]);
    CheckMenuItemByText(files, text, checked ? 1 : 0, firstFileITEM);
}

// The game's own levels file, which no custom levels file may stand for.
std::string BuiltInLevelsFileStem()
{
    std::string stem = kBuiltInLevelsName;
    StripStringExtension(stem, '.');
    return stem;
}

// Whether a typed name can become a new levels file's folder: a single item of
// the levels folder whose name on disk fits, and not the game's own file.
bool IsUsableLevelsFileName(const std::string& name)
{
    const std::string fileName = name + kLevelsFileExtension;
    if (!IsValidFileName(reinterpret_cast<const unsigned char*>(name.data()), name.size())) return false;
    if (!IsValidFileName(reinterpret_cast<const unsigned char*>(fileName.data()), fileName.size()))
        return false;
    std::string diskName;
    if (!MacRomanToDiskName(reinterpret_cast<const unsigned char*>(fileName.data()), fileName.size(),
                            &diskName) ||
        diskName.size() > 255)
        return false;
    return name != BuiltInLevelsFileStem();
}

// Whether the levels file's "Piece Sets" and "Sky Maps" are its own: real
// folders, or not there yet. Through a link, its sets and maps would be read
// and saved in another folder.
bool HasOwnFolders(const std::string& file)
{
    for (const char* name : {"Piece Sets", "Sky Maps"}) {
        struct stat st;
        if (lstat((file + "/" + name).c_str(), &st) == 0 ? !S_ISDIR(st.st_mode) : errno != ENOENT)
            return false;
    }
    return true;
}

// The temporaries that saves killed midway left in the levels file.
void RemoveStaleTemps(const std::string& file)
{
    RemoveStaleSaveTemps(file);
    for (const char* name : {"Piece Sets", "Sky Maps"})
        RemoveStaleSaveTemps(file + "/" + name);
}

// The stop-icon refusal of a name, after which the name is asked for again.
void RefuseName(const char* message, const std::string& name)
{
    Beep();
    SetParam0(name);
    dlogPARAMS.iconID = 0;
    AlertDialog(message, "", "OK");
}

} // namespace

bool Menu_OpenLevelsFile(const char* name)
{
    const std::string stem = name ? name : "";
    // A folder of the game's file's name would be read as the game's own levels.
    if (stem == BuiltInLevelsFileStem()) {
        AlertDialog("Unable to open TNH Levels file.", "", "OK");
        return false;
    }
    const std::string fileName = stem + kLevelsFileExtension;
    if (!CloseLevelsFile()) return false;
    SetParam0(fileName);
    levelsFILE = GetDirectory(fileName.c_str(), levelsFOLD);
    if (levelsFILE.empty()) {
        AlertDialog("Couldn't find the file \"^0.\"", "", "OK");
        return false;
    }
    if (!HasOwnFolders(levelsFILE)) {
        levelsFILE.clear();
        AlertDialog("Unable to open TNH Levels file.", "", "OK");
        return false;
    }
    // An interrupted command is settled before anything is read, the options too.
    RepairLevelsTransaction();
    if (LoadFileOptions() != 0) return false;
    RepairPasswordChange();
    if (IsPathOpen(levelsFILE)) {
        RemoveStaleTemps(levelsFILE);
        EnableFileOptionItems(true);
        CheckLevelsFileItem(stem, true);
        InitPieceSetsLayout(1);
        BuildLevelMenu();
        return true;
    }
    AlertDialog("Unable to open TNH Levels file.", "", "OK");
    return false;
}

bool CloseLevelsFile()
{
    // Front to back; a cancelled save prompt keeps that window and the file open.
    for (;;) {
        NQPWindow* found = nullptr;
        for (NQPWindow* w = NQP_FrontWindow(); w && !found; w = NQP_NextWindow(w))
            if (IsLevelWindow(EngineWindow(w))) found = w;
        if (!found) break;
        if (!CloseLevelWindow(EngineWindow(found))) return false;
    }
    if (IsPathOpen(levelsFILE)) {
        const std::string name = LastPathItem(levelsFILE.c_str(), 0);
        levelsFILE.clear();
        EnableFileOptionItems(false);
        CheckLevelsFileItem(name, false);
        BuildLevelMenu();
        UpdateMenus_File(false);
    }
    return true;
}

bool Menu_NewLevelsFile()
{
    std::string name = "New Levels";
    for (;;) {
        if (InputDialog("New levels file:", &name) != FourCC("ok  ")) return false;
        const std::string fileName = name + kLevelsFileExtension;
        if (!IsUsableLevelsFileName(name)) {
            RefuseName("The name \"^0\" cannot be used.  Please use a different name.", name);
            continue;
        }
        if (FileExistsInDirectory(fileName.c_str(), levelsFOLD)) {
            RefuseName("A file named \"^0\" already exists.  Please use a different name.", name);
            continue;
        }
        if (!CloseLevelsFile()) return false;

        if (newLevelsFileHOOK) newLevelsFileHOOK();
        UInt8 created = 0;
        const std::string folder = GetNewDirectory(fileName.c_str(), levelsFOLD, &created);
        if (folder.empty()) {
            AlertDialog("Couldn't create a new levels file.  The disk may be locked.", fileName.c_str(),
                        "OK");
            return false;
        }
        // Only a folder made here is written into: one that appeared after the
        // check belongs to someone else.
        if (!created) {
            RefuseName("A file named \"^0\" already exists.  Please use a different name.", name);
            continue;
        }
        levelsFILE = folder;

        // The new file's options: no password and no start level yet.
        Str31 kept;
        CopyString(filePREFS.cryptKey, kept);
        ClearString(filePREFS.cryptKey);
        ClearString(filePREFS.startLevel);
        const SInt16 saved = SaveFileOptions();
        CopyString(kept, filePREFS.cryptKey);
        SecureZero(kept, sizeof kept);
        if (saved != 0) {
            // Not created after all: the empty folder goes again.
            levelsFILE.clear();
            rmdir(folder.c_str());
            return false;
        }

        BuildLevelFilesMenu();
        DrawMenuBar();
        Menu_OpenLevelsFile(name.c_str());
        return true;
    }
}

bool Menu_DeleteLevelsFile()
{
    const std::string name = DeleteLevelsFileDialog();
    if (name.empty()) return false;
    if (IsPathOpen(levelsFILE) && name == LastPathItem(levelsFILE.c_str(), 0) && levelEDIT) {
        AlertDialog("All open level windows must be closed before performing this action.", "", "OK");
        return false;
    }
    if (!CloseLevelsFile()) return false;
    SetParam0(name);
    dlogPARAMS.SetOKString("Delete");
    if (ConfirmDialog("Are you sure you want to delete the level file \"^0\"?", 0) != FourCC("ok  "))
        return false;
    FSRef item = FSRefOfFileInDirectory((name + kLevelsFileExtension).c_str(), levelsFOLD);
    const OSErr moved = MoveToTrash(&item);
    BuildLevelFilesMenu();
    if (moved != noErr) {
        SetParam0(name);
        AlertDialog("Failed to delete the level file \"^0\".", "", "OK");
        return false;
    }
    return true;
}

std::string DeleteLevelsFileDialog()
{
    if (!SaveOpenLevels(1)) return std::string();
    std::string name;
    ChooseLevelsFileDialog(PStr("Delete"), &name, true);
    if (levelsFileDLOG) {
        DisposeWindow(levelsFileDLOG);
        levelsFileDLOG = nullptr;
    }
    return name;
}

WindowRef NewChooserDialog(const unsigned char* verb, const char* kind, const char* name)
{
    const SInt16 width = 280, height = 92;
    Rect bounds = DlogPosition(width, height, 0);
    Str255 title;
    CopyString255(verb ? verb : PStr(""), title);
    AddString255(PStr(kind), title);
    WindowRef dialog = NewStandardDialog(&bounds, title, 0);
    if (!dialog) return nullptr;
    NQP_SetDialogName(PlatformWindow(dialog), name);
    const Rect local{0, 0, height, width};
    Rect okRect = ButtonPosition_Dlog(&local, 0);
    okRect.left = SInt16(okRect.left - 4);
    SetDefaultControl(NewDialogControl(dialog, &okRect, 368, verb, 0, 0, 1), 1);
    Rect cancelRect = ButtonPosition_Dlog(&local, 1);
    OffsetRect(&cancelRect, -4, 0);
    SetCancelControl(NewDialogControl(dialog, &cancelRect, 368, PStr("Cancel"), 0, 0, 1), 1);
    return dialog;
}

ControlRef NewTitledPopup(WindowRef dialog, const Rect& local, const unsigned char* title, MenuRef menu,
                          OSType signature, SInt32 id)
{
    const SInt16 top = TextPosition(&local).top, left = 12, titleWidth = 72;
    Rect titleRect{SInt16(top + 2), left, SInt16(top + 18), SInt16(left + titleWidth)};
    NewDialogControl(dialog, &titleRect, 288, title, 0, 0, 0);
    Rect popupRect{top, SInt16(left + titleWidth), SInt16(top + 16), SInt16(local.right - 12)};
    ControlRef popup = NewDialogControl(dialog, &popupRect, 1008, title, 0, 0, 0);
    SetControlPopupMenuHandle_(popup, menu);
    NQP_SetControlID(PlatformControl(popup), signature, id);
    return popup;
}

bool ChooseLevelsFileDialog(const unsigned char* prompt, std::string* name, bool leaveOpen)
{
    ChooserDialog chooser;
    if (!OpenChooserDialog(&chooser, prompt, " Levels File", "Choose Levels File", kLevelsFilePopupID))
        return false;
    levelsFileDLOG = chooser.window;
    OSType result = FourCC("not!");
    if (BuildLevelsFilePopup(chooser.menu) == 0) {
        AlertDialog("There are no level files available to choose from.", "", "OK");
    } else {
        Str255 text;
        result = RunChooserDialog(&chooser, "Levels File", text, kLevelsFilePopupSignature,
                                  kLevelsFilePopupControlID);
        if (result == FourCC("ok  ") && name) name->assign(reinterpret_cast<const char*>(text + 1), text[0]);
    }
    CloseChooserDialog(&chooser, leaveOpen);
    if (!leaveOpen) levelsFileDLOG = nullptr;
    return result == FourCC("ok  ");
}

SInt16 BuildLevelsFilePopup(MenuRef menu)
{
    Array<std::string> found;
    const SInt16 count = CountFilesInDirectory(levelsFOLD, "tnhlevels", &found, 0);
    if (count <= 0) return 0;
    Array<Str255> names(found.Size(), "levelsFileNames");
    for (UInt32 i = 0; i < found.Size(); ++i) {
        const std::string& n = found[i];
        names[i][0] = UInt8(std::min<size_t>(n.size(), 255));
        std::memcpy(names[i] + 1, n.data(), names[i][0]);
    }
    SortStringList(&names, 0);
    for (UInt32 i = 0; i < names.Size(); ++i) {
        // A placeholder, then the name set literally: names may hold "(", "/" or be "-".
        const SInt16 item = AppendMenuItem(menu, PStr(" "));
        if (names[i][0] == 0) {
            SetMenuItemText(menu, item, PStr("(unnamed pict)"));
            DisableMenuItem(menu, item);
        } else {
            SetMenuItemText(menu, item, names[i]);
        }
    }
    return SInt16(names.Size());
}

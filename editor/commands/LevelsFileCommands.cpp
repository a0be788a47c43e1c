#include "LevelsFileCommands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "AppSlots.h"
#include "ChooserDialog.h"
#include "FileCommands.h"
#include "LevelsTransaction.h"
#include "PieceSetUndo.h"
#include "FileOptions.h"
#include "Globals.h"
#include "LevelEditorApp.h"
#include "LevelsFileLock.h"
#include "NQ_BasicUtils.h"
#include "NQ_DataUtils.h"
#include "NQ_Dialogs.h"
#include "NQ_EventHandler.h"
#include "NQ_Engine.h"
#include "NQ_FileClass.h"
#include "NQ_Files.h"
#include "NQ_Globals.h"
#include "NQ_InterfaceBuilder.h"
#include "NQ_Menus.h"
#include "NQ_Paths.h"
#include "NQ_StringUtils.h"
#include "NQ_Windows.h"
#include "NQP_Window.h"
#include "PieceSetsLayout.h"
#include "RecoveryOffer.h"
#include "LevelMenus.h"
#include "MenuIDs.h"

WindowRef levelsFileDLOG = nullptr;
void (*newLevelsFileHOOK)() = nullptr;

namespace {

constexpr const char kLevelsFileExtension[] = ".tnhlevels";

void SetParam0(const std::string& text)
{
    Str255 p;
    p[0] = UInt8(std::min<size_t>(text.size(), 255));
    std::memcpy(p + 1, text.data(), p[0]);
    ParamText_(p, nullptr, nullptr, nullptr);
}

void CheckLevelsFileItem(const std::string& name, bool checked)
{
    MenuRef files = GetMenuHandle(kLevelFilesMenuID);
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
    // Before the password is asked: a file another editor has may be left alone.
    if (!TakeLevelsFileLock(levelsFILE)) {
        levelsFILE.clear();
        return false;
    }
    // An interrupted command is settled before anything is read, the options
    // too: only an abandoned one (a command another editor runs holds its
    // journal's lock), and without a lock too, where the folder is writable.
    RepairLevelsTransaction();
    // The password change of an earlier version has no such lock: an editor
    // that opened the file anyway leaves it to the holder.
    const bool settles = LevelsFileLockRoleNow() != LevelsFileLockRole::kGuest;
    // Options that cannot be read, or a password not given, close the file again.
    if (const SInt16 options = LoadFileOptions(); options != 0) {
        if (options == 2) CloseLevelsFile();
        ReleaseLevelsFileLock();
        return false;
    }
    if (settles) RepairPasswordChange();
    if (IsPathOpen(levelsFILE)) {
        RemoveStaleTemps(levelsFILE);
        // Said, not mended: which level should begin the file is the designer's choice.
        if (StartLevelIsMissing()) {
            SetParam0(std::string(reinterpret_cast<const char*>(filePREFS.startLevel) + 1,
                                  filePREFS.startLevel[0]));
            AlertDialog("The start level \"^0\" of this levels file is not one of its levels.",
                        "The game cannot begin the file. Choose its start level with File > Options\xC9.",
                        "OK");
        }
        UpdateMenus_File(true);
        CheckLevelsFileItem(stem, true);
        InitPieceSetsLayout(1);
        BuildLevelMenu_App();
        // Work a stopped editor left in this file is offered now, not only at the next start.
        OfferRecoveryCopiesOf(levelsFILE);
        return true;
    }
    ReleaseLevelsFileLock();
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
    RetryLevelsCleanup();
    ReleaseLevelsFileLock();
    // A change to one of its sets is no longer Undo's to take back.
    DropPieceSetUndo();
    if (IsPathOpen(levelsFILE)) {
        const std::string name = LastPathItem(levelsFILE.c_str(), 0);
        levelsFILE.clear();
        UpdateMenus_File(false);
        CheckLevelsFileItem(name, false);
        BuildLevelMenu_App();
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

        BuildLevelFilesMenu_App();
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
    BuildLevelFilesMenu_App();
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

SInt32 BuildLevelsFilePopup(MenuRef menu)
{
    Array<std::string> found;
    if (CountFilesInDirectory(levelsFOLD, "tnhlevels", &found, 0) <= 0) return 0;
    Array<Str255> names(found.Size(), "levelsFileNames");
    for (UInt32 i = 0; i < found.Size(); ++i) {
        const std::string& n = found[i];
        names[i][0] = UInt8(std::min<size_t>(n.size(), 255));
        std::memcpy(names[i] + 1, n.data(), names[i][0]);
    }
    SortStringList(&names, 0);
    const UInt32 room = kMaxMenuItem - std::min<UInt32>(CountMenuItems(menu), kMaxMenuItem);
    const UInt32 listed = std::min(names.Size(), room);
    TellLevelsFilesBeyondMenu(listed, names.Size() - listed);
    for (UInt32 i = 0; i < listed; ++i) {
        // A placeholder, then the name set literally: names may hold "(", "/" or be "-".
        const SInt16 item = AppendMenuItem(menu, PStr(" "));
        if (names[i][0] == 0) {
            SetMenuItemText(menu, item, PStr("(unnamed pict)"));
            DisableMenuItem(menu, item);
        } else {
            SetMenuItemText(menu, item, names[i]);
        }
    }
    return SInt32(listed);
}

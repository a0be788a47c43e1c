/*
 * Saves levels and opens, closes, creates and deletes levels files, which are folders with the
 * extension .tnhlevels inside levelsFOLD. The path in levelsFILE is the state these commands
 * share. Opening, creating and deleting each go through CloseLevelsFile, which the user can cancel
 * at a save prompt, and they give up when it returns false. Creating ends by opening the new
 * folder by name. Names reach the dialogs as ^0 through message parameters set beforehand, which a
 * save prompt overwrites.
 */
#include "Commands.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "FileOptions.h"
#include "Globals.h"
#include "LevelEditorApp.h"
#include "Menus.h"
#include "NQ_BasicUtils.h"
#include "NQ_Cursors.h"
#include "NQ_Dialogs.h"
#include "NQ_Engine.h"
#include "NQ_EventHandler.h"
#include "NQ_FileClass.h"
#include "NQ_Files.h"
#include "NQ_Globals.h"
#include "NQ_InterfaceBuilder.h"
#include "NQ_Levels.h"
#include "NQ_Menus.h"
#include "NQ_Paths.h"
#include "NQ_StringUtils.h"
#include "LevelEditor.h"
#include "NQP_Window.h"
#include "PieceSetsLayout.h"

// Stand-in: the commands arrive with the menu bar.
void CustomMenus() {}

// Stand-in: the question as a sheet, then the level editor's save.
OSType Menu_SaveLevel(bool offerDont, bool ask)
{
    // The result is "ok  " for a saved level and "not!" for no level or a failed save; any other
    // answer to the question is passed back as it came.
    if (!levelEDIT || !levelEDIT->level) return FourCC("not!");
    if (ask) {
        ClosePieceSetWindow();
        Str255 name, file;
        levelEDIT->level->GetName(name);
        // "/Levels/Mine.tnhlevels" gives "Mine". Without a slash, npos + 1 wraps to 0 and the
        // whole string is kept.
        std::string stem = levelsFILE.substr(levelsFILE.find_last_of('/') + 1);
        stem = stem.substr(0, stem.find_last_of('.'));
        CopyCString255(stem.c_str(), file);
        ParamText_(name, file, nullptr, nullptr);
        dlogPARAMS.parentWindow = levelEDIT->window;
        dlogPARAMS.useSheet = 1;
        const OSType answer = ConfirmDontDialog(PStr("Save changes to level \"^0\" in file \"^1?\""),
                                                PStr("Save"), 1, 1, offerDont ? 1 : 0);
        if (answer != FourCC("ok  ")) return answer;
    }
    return levelEDIT->SaveLevel() == 0 ? FourCC("ok  ") : FourCC("not!");
}

// Stand-in: opening levels arrives with the level commands.
void Menu_OpenLevel(SInt16) {}

// ---- commands still to come -----------------------------------------------------------

std::vector<std::string>& StandInCalls()
{
    // Built at the first call and kept for the whole run; callers get the list itself, not a copy.
    static std::vector<std::string> calls;
    return calls;
}

// Stand-in: the check mark and the sound come with the level commands.
void Menu_SelectLayer(SInt8 layer, bool clearChosen)
{
    if (!levelEDIT) return;
    levelEDIT->layer = layer;
    if (psetWIND) {
        // The whole window is marked for redrawing, since the layer has changed. The cast relies
        // on Rect and NQPRect having the same layout.
        const Rect whole = GetPortRect(psetWIND);
        NQP_InvalWindowRect(PlatformWindow(psetWIND), reinterpret_cast<const NQPRect*>(&whole));
    }
    if (clearChosen) levelEDIT->NullChosen();
}

// Stand-ins: recorded only.
void Menu_SetPieceLayer(SInt8 layer, UInt8 flag)
{
    StandInCalls().push_back("Menu_SetPieceLayer(" + std::to_string(layer) + ", " + std::to_string(flag) + ")");
}
void Menu_EditShadows()
{
    StandInCalls().push_back("Menu_EditShadows()");
}
void Menu_EditAlpha()
{
    StandInCalls().push_back("Menu_EditAlpha()");
}

// Stand-in: the New Level dialog arrives with the level commands.
void Menu_NewLevel() {}

// ---- levels files ----------------------------------------------------------------------

WindowRef levelsFileDLOG = nullptr;
// When set, runs in Menu_NewLevelsFile between the check that the name is free and the making of
// the folder, the gap in which a folder of that name can turn up.
void (*newLevelsFileHOOK)() = nullptr;

namespace {

constexpr SInt16 kFileMenuID = 129;
constexpr SInt16 kLevelsFilesMenuID = 200;
constexpr SInt16 kOptionsItem = 8, kPasswordItem = 10;
constexpr SInt16 kLevelsFilePopupID = 1000;
constexpr UInt16 kMouseAndKeyEvents = 62;
constexpr const char kLevelsFileExtension[] = ".tnhlevels";

void SetParam0(const std::string& text)
{
    Str255 p;
    // The length is a single byte, so longer text is cut at 255; unclipped, 256 would be stored as
    // 0.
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
        // A File menu too short to hold the item is left as it is.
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
    // The name is tested alone and again with its extension, whose ten characters can push a name
    // that fits by itself over the limit.
    if (!IsValidFileName(reinterpret_cast<const unsigned char*>(name.data()), name.size())) return false;
    if (!IsValidFileName(reinterpret_cast<const unsigned char*>(fileName.data()), fileName.size()))
        return false;
    std::string diskName;
    // The name on disk can take more bytes than the Mac Roman one, so its length is measured after
    // the conversion.
    if (!MacRomanToDiskName(reinterpret_cast<const unsigned char*>(fileName.data()), fileName.size(),
                            &diskName) ||
        diskName.size() > 255)
        return false;
    return name != BuiltInLevelsFileStem();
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
    // Comes after the name check, so a refused name leaves the current file open. Once past this
    // line, a later failure does not bring the earlier file back.
    if (!CloseLevelsFile()) return false;
    // Set after the closing, because a save prompt there puts its own texts into the parameters.
    SetParam0(fileName);
    levelsFILE = GetDirectory(fileName.c_str(), levelsFOLD);
    if (levelsFILE.empty()) {
        AlertDialog("Couldn't find the file \"^0.\"", "", "OK");
        return false;
    }
    if (LoadFileOptions() != 0) return false;
    if (IsPathOpen(levelsFILE)) {
        // The menus change only once the file is known to be open.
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
        // Each round searches again from the front, since closing a window changes the list and
        // the old pointer cannot be followed further.
        NQPWindow* found = nullptr;
        for (NQPWindow* w = NQP_FrontWindow(); w && !found; w = NQP_NextWindow(w))
            if (IsLevelWindow(EngineWindow(w))) found = w;
        if (!found) break;
        if (!CloseLevelWindow(EngineWindow(found))) return false;
    }
    // With no file open this does nothing and the call still succeeds, so callers need not check
    // first.
    if (IsPathOpen(levelsFILE)) {
        // Read before the path is cleared, because the menu item is found by this name.
        const std::string name = LastPathItem(levelsFILE.c_str(), 0);
        levelsFILE.clear();
        EnableFileOptionItems(false);
        CheckLevelsFileItem(name, false);
        BuildLevelMenu();
    }
    return true;
}

bool Menu_NewLevelsFile()
{
    // Kept across rounds, so a refused name is offered again for editing instead of the default.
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
        // Only a usable, free name gets this far, so cancelling the name dialog leaves the current
        // file open. If the folder turns out to exist and the name is asked for again, the next
        // pass finds nothing left to close.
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
        // The options are saved from filePREFS, so the key there is set aside, blanked for the
        // save and put back straight after, before the result is tested, so that a failed save
        // restores it too.
        CopyString(filePREFS.cryptKey, kept);
        ClearString(filePREFS.cryptKey);
        ClearString(filePREFS.startLevel);
        const SInt16 saved = SaveFileOptions();
        CopyString(kept, filePREFS.cryptKey);
        // Writes through a volatile pointer are kept; plain ones to a buffer that is not read
        // again could be optimised away, leaving the key on the stack.
        volatile unsigned char* wipe = kept;
        for (size_t i = 0; i < sizeof kept; ++i)
            wipe[i] = 0;
        if (saved != 0) {
            // Not created after all: the empty folder goes again.
            levelsFILE.clear();
            // rmdir removes a folder only when it is empty, so anything already written inside
            // keeps it in place.
            rmdir(folder.c_str());
            return false;
        }

        // Rebuilt before the file is opened, because opening puts a check mark on the menu item
        // with this name, which has to exist by then.
        BuildLevelFilesMenu();
        DrawMenuBar();
        Menu_OpenLevelsFile(name.c_str());
        // True says that the file was made, whatever came of opening it.
        return true;
    }
}

bool Menu_DeleteLevelsFile()
{
    const std::string name = DeleteLevelsFileDialog();
    // Empty when the user cancelled, when saving the open levels did not go through, or when there
    // was nothing to choose.
    if (name.empty()) return false;
    if (IsPathOpen(levelsFILE) && name == LastPathItem(levelsFILE.c_str(), 0) && levelEDIT) {
        AlertDialog("All open level windows must be closed before performing this action.", "", "OK");
        return false;
    }
    if (!CloseLevelsFile()) return false;
    // Follows the closing for the same reason as in Menu_OpenLevelsFile.
    SetParam0(name);
    dlogPARAMS.SetOKString("Delete");
    if (ConfirmDialog("Are you sure you want to delete the level file \"^0\"?", 0) != FourCC("ok  "))
        return false;
    FSRef item = FSRefOfFileInDirectory((name + kLevelsFileExtension).c_str(), levelsFOLD);
    const OSErr moved = MoveToTrash(&item);
    // Done whether or not the move worked, so the menu shows what the folder holds now.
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
    // The result can be ignored: name is assigned only for a valid choice and otherwise stays
    // empty. The window is left open for this function to dispose of.
    ChooseLevelsFileDialog(PStr("Delete"), &name, true);
    if (levelsFileDLOG) {
        DisposeWindow(levelsFileDLOG);
        levelsFileDLOG = nullptr;
    }
    return name;
}

// True only when OK was pressed on an item that can be chosen; otherwise name is not touched. With
// leaveOpen the window stays in levelsFileDLOG and is the caller's to dispose of.
bool ChooseLevelsFileDialog(const unsigned char* prompt, std::string* name, bool leaveOpen)
{
    const Boolean wasVisible = cursorVIS;
    const SInt16 width = 280, height = 92;
    Rect bounds = DlogPosition(width, height, 0);
    Str255 title;
    CopyString255(prompt ? prompt : PStr(""), title);
    AddString255(PStr(" Levels File"), title);
    levelsFileDLOG = NewStandardDialog(&bounds, title, 0);
    if (!levelsFileDLOG) return false;
    WindowRef dialog = levelsFileDLOG;
    NQP_SetDialogName(PlatformWindow(dialog), "Choose Levels File");
    const Rect local{0, 0, height, width};

    Rect okRect = ButtonPosition_Dlog(&local, 0);
    okRect.left = SInt16(okRect.left - 4);
    SetDefaultControl(NewDialogControl(dialog, &okRect, 368, prompt, 0, 0, 1), 1);
    Rect cancelRect = ButtonPosition_Dlog(&local, 1);
    OffsetRect(&cancelRect, -4, 0);
    SetCancelControl(NewDialogControl(dialog, &cancelRect, 368, PStr("Cancel"), 0, 0, 1), 1);

    MenuRef menu = NewMenu(kLevelsFilePopupID, PStr(""));
    InsertMenu(menu, hierMenu);
    // Stands as the answer when there are no files, so that case runs through the same clean-up as
    // a cancelled dialog.
    OSType result = FourCC("not!");
    if (BuildLevelsFilePopup(menu) == 0) {
        AlertDialog("There are no level files available to choose from.", "", "OK");
    } else {
        // The pop-up with its title, 72 pixels wide, across the dialog at the text's top.
        const SInt16 top = TextPosition(&local).top, left = 12, titleWidth = 72;
        Rect titleRect{SInt16(top + 2), left, SInt16(top + 18), SInt16(left + titleWidth)};
        NewDialogControl(dialog, &titleRect, 288, PStr("Levels File"), 0, 0, 0);
        // The title spans 12 to 84 and the pop-up 84 to 268, which leaves 12 pixels at the right
        // edge of the 280.
        Rect popupRect{top, SInt16(left + titleWidth), SInt16(top + 16), SInt16(width - 12)};
        ControlRef popup = NewDialogControl(dialog, &popupRect, 1008, PStr("Levels File"), 0, 0, 0);
        // The control's value is an item number in this menu, so the menu is attached before a
        // value is set.
        SetControlPopupMenuHandle_(popup, menu);
        NQP_SetControlID(PlatformControl(popup), kLevelsFilePopupSignature, kLevelsFilePopupControlID);
        // The first file that can be chosen ("(unnamed pict)" cannot).
        SInt16 first = 1;
        // Ends on the last item untested when none is enabled; the test after the dialog then
        // refuses it.
        while (first < SInt16(CountMenuItems(menu)) && !IsMenuItemEnabled(menu, first))
            ++first;
        SetControlValue(popup, first);

        SetCCursor(nullptr);
        ShowCursor();
        cursorVIS = 1;
        result = RunStandardDialog(dialog, nullptr, 0);
        const SInt16 chosen = GetControlValue(popup);
        if (result == FourCC("ok  ")) {
            if (chosen >= 1 && chosen <= SInt16(CountMenuItems(menu)) && IsMenuItemEnabled(menu, chosen)) {
                Str255 text;
                GetMenuItemText(menu, chosen, text);
                if (name) name->assign(reinterpret_cast<const char*>(text + 1), text[0]);
            } else {
                result = FourCC("not!");
            }
        }
    }
    // Reached on both paths, and only after the chosen text has been copied out of the menu.
    DisposePopupMenu(menu, kLevelsFilePopupID);
    if (!leaveOpen) {
        DisposeWindow(dialog);
        levelsFileDLOG = nullptr;
    }
    NQFlushEvents(kMouseAndKeyEvents, 0, nullptr);
    if (!wasVisible) {
        HideCursor();
        cursorVIS = 0;
    }
    return result == FourCC("ok  ");
}

SInt16 BuildLevelsFilePopup(MenuRef menu)
{
    Array<std::string> found;
    const SInt16 count = CountFilesInDirectory(levelsFOLD, "tnhlevels", &found, 0);
    // A negative count is treated like an empty folder.
    if (count <= 0) return 0;
    // Copied into Pascal strings, cut at 255 bytes, since both the sort and the menu calls take
    // that form.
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
            // A disabled item still counts in the total returned, so a result above 0 does not
            // promise that anything can be chosen.
            SetMenuItemText(menu, item, PStr("(unnamed pict)"));
            DisableMenuItem(menu, item);
        } else {
            SetMenuItemText(menu, item, names[i]);
        }
    }
    return SInt16(names.Size());
}

#include "LevelCommands.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "AppSlots.h"
#include "FileOptions.h"
#include "Globals.h"
#include "LevelEditor.h"
#include "LevelEditorApp.h"
#include "NQ_BasicUtils.h"
#include "NQ_Cursors.h"
#include "NQ_Dialogs.h"
#include "NQ_Engine.h"
#include "NQ_EventHandler.h"
#include "NQ_FileClass.h"
#include "NQ_Files.h"
#include "NQ_Globals.h"
#include "NQ_InterfaceBuilder.h"
#include "NQ_LevelsDraw.h"
#include "NQ_MacRoman.h"
#include "NQ_Menus.h"
#include "NQ_Paths.h"
#include "NQ_PixMaps.h"
#include "NQ_PLISTs.h"
#include "NQ_StringUtils.h"
#include "NQP_Dialog.h"
#include "NQP_Window.h"
#include "NQ_Windows.h"
#include "NQ_World.h"
#include "PieceParams.h"
#include "SkyMaps.h"
#include "LevelFiles.h"
#include "LevelsSweep.h"
#include "LevelView.h"
#include "LevelZoom.h"
#include "LevelsTransaction.h"
#include "MenuIDs.h"
#include "LevelMenus.h"
#include "WorldHistory.h"

void (*levelNameCheckedHOOK)(const unsigned char* name) = nullptr;

namespace {

constexpr SInt16 kRoomCellsH = 20, kRoomCellsV = 14;
constexpr SInt16 kMaxRooms = 50;
constexpr SInt16 kNewLevelLayers = 9;
constexpr UInt32 kNameField = FourCC("name"), kWidthField = FourCC("wide"), kHeightField = FourCC("high");
constexpr OSType kJumpSignature = FourCC("jump");
constexpr const char kCannotUseName[] = "The name \"^0\" cannot be used.  Please use a different name.";
constexpr const char kAlreadyNamed[] =
    "There is already a level named \"^0.\"  Please choose a different name.";
// A window still showing a level whose file was removed holds its name: a
// save there would write over a new level's file of that name.
constexpr const char kHeldByWindow[] =
    "A window still shows a level named \"^0,\" whose file was removed.  Close that window, or choose a "
    "different name.";

void RefuseName(const char* message, const unsigned char* name, WindowRef sheetParent)
{
    Beep();
    ParamText_(name, nullptr, nullptr, nullptr);
    dlogPARAMS.iconID = 0;
    if (sheetParent) {
        dlogPARAMS.parentWindow = sheetParent;
        dlogPARAMS.useSheet = 1;
    }
    AlertDialog(message, "", "OK");
}

bool ShowCursorNoting()
{
    const bool wasVisible = cursorVIS;
    SetCCursor(nullptr);
    if (!cursorVIS) {
        ShowCursor();
        cursorVIS = 1;
    }
    return wasVisible;
}

void RestoreCursor(bool wasVisible)
{
    if (!wasVisible && cursorVIS) {
        HideCursor();
        cursorVIS = 0;
    }
}

// The start level follows a rename or a delete of the level it names: false
// when the options could not be saved (they are as they were, and said).
bool FollowStartLevel(const unsigned char* oldName, const unsigned char* newName)
{
    if (filePREFS.startLevel[0] == 0 || !SameBytes(filePREFS.startLevel, oldName)) return true;
    Str255 was;
    CopyString255(filePREFS.startLevel, was);
    if (newName)
        CopyString(newName, filePREFS.startLevel);
    else
        ClearString(filePREFS.startLevel);
    if (SaveFileOptions() == 0) return true;
    CopyString(was, filePREFS.startLevel);
    return false;
}

// The level's place in the world and its one-way marks follow a rename (to
// `newName`) or a delete (null) of the level: false when the places file
// could not be written (said; the command's other changes then go back). A
// places file that does not read is left as it is: the world says why.
bool FollowPlaces(const unsigned char* oldName, const unsigned char* newName)
{
    WorldPlaces places;
    if (LoadWorldPlaces(levelsFILE, &places, nullptr) != 0) return true;
    const std::string from(reinterpret_cast<const char*>(oldName) + 1, oldName[0]);
    const std::string to = newName ? std::string(reinterpret_cast<const char*>(newName) + 1, newName[0]) : "";
    if (!RenameLevelInPlaces(&places, from, to)) return true;
    std::string path;
    errno = 0;
    const bool saved = places.Empty() ? JoinPathName(levelsFILE, kWorldPlacesFileName, &path) &&
                                            LevelsTransaction::Remove(path) == 0
                                      : SaveWorldPlaces(levelsFILE, places) == 0;
    if (saved) return true;
    const std::string why =
        "Its place in the world could not be written: " + FileErrorText(errno ? errno : EIO) +
        ". Make room on the disk or let the levels file be written, then try again.";
    AlertDialog(newName ? "The level was not renamed." : "The level was not deleted.", why.c_str(), "OK");
    return false;
}

// Makes every exit of `level` that leads to `from` lead to `to`: whether one did.
bool LeadExits(Level& level, const unsigned char* from, const unsigned char* to)
{
    bool led = false;
    for (Array<Str31>* exits : {&level.sideExit, &level.doorExit})
        for (UInt32 i = 0; i < exits->Size(); ++i)
            if (IsExitLink((*exits)[i]) && SameBytes((*exits)[i], from)) {
                if (to) CopyString(to, (*exits)[i]);
                led = true;
            }
    return led;
}

// The levels of the open levels file whose exits lead to `name`, as the
// levels file holds them (a level that cannot be read is passed over).
std::vector<std::string> LevelsLeadingTo(const unsigned char* name)
{
    std::vector<std::string> found;
    OpenProgressDialog("Rename Level", 0, "Building level list\xC9");
    SweepOptions options;
    options.levelText = "Checking level:\r\"^0\"";
    options.loadGraphics = false;
    options.passOverUnread = true;
    SweepLevelsFile(options, [&](Level& level, const std::string& levelName) {
        if (LeadExits(level, name, nullptr)) found.push_back(levelName);
        return SweepStep::kKeep;
    });
    CloseProgressDialog();
    return found;
}

// Asks whether the exits of `levels` that lead to `oldName` follow the
// rename to `newName`: 'ok  ' they do, 'dont' they stay, 'not!' no rename.
OSType AskExitsFollow(const std::vector<std::string>& levels, const unsigned char* oldName,
                      const unsigned char* newName)
{
    Str255 whichText;
    CopyCString255(NamedLevels(levels).c_str(), whichText);
    ParamText_(whichText, oldName, newName, nullptr);
    dlogPARAMS.SetOKString("Follow");
    CopyCString("Leave", dlogPARAMS.thirdTitle);
    return ConfirmDialog("The exits of ^0 lead to \"^1.\"  Should they lead to \"^2\" from now on?", 1);
}

ControlRef AddStatic(WindowRef w, Rect r, const char* text)
{
    return NewDialogControl(w, &r, 288, PStr(text), 0, 0, 0);
}

} // namespace

// ---- new levels ------------------------------------------------------------------------

namespace {
// The New Level dialog's name field while it is up.
ControlRef newLevelFIELD = nullptr;
} // namespace

Boolean NewLevelHandler(ControlRef button)
{
    WindowRef dialog = EngineWindow(NQP_ControlWindow(PlatformControl(button)));
    if (!newLevelFIELD) return 1;
    Str255 name;
    // The button has refused a character the files cannot store: the name is as typed.
    GetControlText(newLevelFIELD, name);
    return !NewLevelNameRefused(name, dialog);
}

bool NewLevelNameRefused(const unsigned char* name, WindowRef sheetParent)
{
    if (!IsUsableLevelName(name)) {
        RefuseName(kCannotUseName, name, sheetParent);
        return true;
    }
    const std::string fileName = LevelFileName(name);
    if (FileExistsInDirectory(fileName.c_str(), levelsFILE) ||
        FileExistsInDirectory(fileName.c_str(), mainLevelsFILE)) {
        RefuseName(kAlreadyNamed, name, sheetParent);
        return true;
    }
    if (WindowOfLevel(name)) {
        RefuseName(kHeldByWindow, name, sheetParent);
        return true;
    }
    return false;
}

OSType NewLevelDialog(unsigned char* name, SInt8* width, SInt8* height)
{
    const bool wasVisible = cursorVIS;
    const SInt16 dw = 300, dh = 168;
    Rect r = DlogPosition(dw, dh, 0);
    WindowRef w = NewStandardDialog(&r, PStr(""), 0);
    if (!w) return FourCC("not!");
    NQP_SetDialogName(PlatformWindow(w), "New Level");
    const Rect local{0, 0, dh, dw};

    ControlRef newButton = AddDialogButtons(w, local, "New", "Cancel");
    InstallButtonHandler(newButton, NewLevelHandler);
    Rect ir = IconPosition();
    NewDialogControl(w, &ir, 321, nullptr, 1, 0, 0);

    const Rect text = TextPosition(&local);
    AddStatic(w, Rect{text.top, text.left, SInt16(text.top + 16), text.right}, "Create new level:");
    Rect fr{SInt16(text.top + 28), text.left, SInt16(text.top + 44), text.right};
    ControlRef field = NewDialogControl(w, &fr, 272, name, 0, 0, 0);
    SetControlCommandID(field, kNameField);
    CharLimitParams limit(31);
    InstallCharLimitHandler(field, &limit);
    ButtonEnabler enabler;
    InstallButtonEnabler(&enabler, newButton, field);
    if (name[0] == 0) DisableControl(newButton);

    // The size row: "Size" [w] "x" [h], each field headed by its label.
    const SInt16 row = SInt16(fr.top + 52);
    const SInt16 left = text.left;
    AddStatic(w, Rect{row, left, SInt16(row + 16), SInt16(left + 32)}, "Size");
    NumberParams rooms;
    rooms.minimum = 1;
    rooms.maximum = kMaxRooms;
    rooms.decimals = 0;
    ControlRef sizes[2] = {nullptr, nullptr};
    const SInt16 fieldLeft[2] = {SInt16(left + 40), SInt16(left + 88)};
    const char* labels[2] = {"Width", "Height"};
    const UInt32 commands[2] = {kWidthField, kHeightField};
    for (int i = 0; i < 2; ++i) {
        Rect sr{row, fieldLeft[i], SInt16(row + 16), SInt16(fieldLeft[i] + 24)};
        sizes[i] = NewDialogControl(w, &sr, 272, PStr("1"), 0, 0, 0);
        SetControlCommandID(sizes[i], commands[i]);
        InstallNumberFieldHandler(sizes[i], &rooms);
        ControlRef label = AddStatic(
            w, Rect{SInt16(row - 14), SInt16(fieldLeft[i] - 4), SInt16(row - 2), SInt16(fieldLeft[i] + 28)},
            labels[i]);
        NQP_SetControlFontStyle(PlatformControl(label), 9, 0, 1, nullptr);
    }
    AddStatic(w, Rect{row, SInt16(left + 70), SInt16(row + 16), SInt16(left + 82)}, "x");

    SetKeyboardFocus(w, field);
    SelectControlText(field, 0, 32767);
    newLevelFIELD = field;
    ShowCursorNoting();
    const OSType result = RunStandardDialog(w, nullptr, 0);
    newLevelFIELD = nullptr;

    GetControlText(field, name);
    for (int i = 0; i < 2; ++i) {
        long n = GetControlTextAsNumber(sizes[i]);
        if (n < 1) n = 1;
        if (n > kMaxRooms) n = kMaxRooms;
        *(i == 0 ? width : height) = SInt8(n);
    }
    DisposeWindow(w);
    RestoreCursor(wasVisible);
    dlogPARAMS.Reset();
    return result;
}

void Menu_NewLevel()
{
    Str255 name;
    CopyCString255("Untitled", name);
    SInt8 width = 1, height = 1;
    if (NewLevelDialog(name, &width, &height) != FourCC("ok  ")) return;
    if (levelNameCheckedHOOK) levelNameCheckedHOOK(name);

    {
        Level scratch;
        CopyString(name, scratch.name);
        scratch.Init(SInt16(width * kRoomCellsH), SInt16(height * kRoomCellsV), kNewLevelLayers, 0);
        scratch.AddPieceSet("Basic Stamps");
        scratch.AddPieceSet("Basic Stuff");
        scratch.SetCryptKey(filePREFS.cryptKey);
        scratch.compressed = 0;
        // A failed save has said which file and why.
        const SInt16 err = scratch.Save(levelsFILE);
        scratch.Dispose();
        if (err != 0) return;
    }

    BuildLevelMenu_App();
    MenuRef menu = GetMenuHandle(kLevelMenuID);
    const SInt16 item = menu ? FindMenuItemByText(menu, name, 1) : 0;
    if (item < 1) return;
    EnableMenuItem(menu, item);
    Menu_OpenLevel(item);
    // The set-up below acts on the new level's editor only.
    WindowRef window = WindowOfLevel(name);
    if (!window || !levelEDIT || levelEDIT->window != window) return;

    Menu_ConfigurePieceSets();
    if (width > 1 || height > 1) JumpToDialog();
    OpenPieceSetWindow();
}

// ---- saving and reverting ------------------------------------------------------------

void Menu_RevertLevel()
{
    if (!levelEDIT || !levelEDIT->level) return;
    Str255 name, file;
    levelEDIT->level->GetName(name);
    FileStem(file);
    ParamText_(name, file, nullptr, nullptr);
    dlogPARAMS.SetOKString("Revert");
    dlogPARAMS.parentWindow = levelEDIT->window;
    if (ConfirmDialog("Discard changes to level \"^0\" in file \"^1?\"", 0) != FourCC("ok  ")) return;
    levelEDIT->RevertLevel();
    levelEDIT->ChoosePieceSet(0, 1);
}

// ---- the layer and the piece sets --------------------------------------------------------

void Menu_ConfigurePieceSets()
{
    if (!levelEDIT || !levelEDIT->level) return;
    if (levelEDIT->ConfigurePieceSets() != FourCC("ok  ")) return;
    Level* level = levelEDIT->level;
    if (level->NumPieceSets() == 0) ClosePieceSetWindow();
    BuildPieceSetsMenu();
    levelEDIT->LevelChanged();
    level->SetInfoPmap(0, masksPMAP);
    EnableLevelMenus_App();
    levelEDIT->ClearBuffer();
}

// ---- rename, delete and jump ---------------------------------------------------------------

void Menu_RenameLevel()
{
    if (!levelEDIT || !levelEDIT->level) {
        Beep();
        return;
    }
    Level* level = levelEDIT->level;
    WindowRef window = levelEDIT->window;
    Str255 oldName, newName;
    level->GetName(oldName);
    CopyString255(oldName, newName);
    for (;;) {
        dlogPARAMS.shortInput = 1;
        if (InputDialog(PStr("Rename level to:"), newName) != FourCC("ok  ")) return;
        if (!IsUsableLevelName(newName)) {
            RefuseName(kCannotUseName, newName, nullptr);
            continue;
        }
        if (FileExistsInDirectory(LevelFileName(newName).c_str(), levelsFILE)) {
            RefuseName(kAlreadyNamed, newName, nullptr);
            CopyString255(oldName, newName);
            continue;
        }
        if (WindowOfLevel(newName) && WindowOfLevel(newName) != window) {
            RefuseName(kHeldByWindow, newName, nullptr);
            CopyString255(oldName, newName);
            continue;
        }
        break;
    }
    if (levelNameCheckedHOOK) levelNameCheckedHOOK(newName);
    Str31 shortName;
    CopyString(newName, shortName);

    // Exits of levels that lead to the old name lead nowhere after the
    // rename: the designer says whether they follow it.
    const std::vector<std::string> leading = LevelsLeadingTo(oldName);
    bool follow = false;
    if (!leading.empty()) {
        dlogPARAMS.parentWindow = window;
        const OSType answer = AskExitsFollow(leading, oldName, shortName);
        if (answer == FourCC("not!")) return;
        follow = answer == FourCC("ok  ");
        // The levels are rewritten from their files: what the windows hold is saved first.
        if (follow && !SaveOpenLevels(1)) return;
    }

    const std::string oldFile = LevelFileName(oldName);
    // The level's file, the start level in the options and the exits that
    // follow change as one.
    LevelsTransaction change("Rename Level");
    if (FileExistsInDirectory(oldFile.c_str(), levelsFILE)) {
        std::string from, to;
        // A failed rename leaves everything under the old name.
        if (!JoinPathName(levelsFILE, oldFile.c_str(), &from) ||
            !JoinPathName(levelsFILE, LevelFileName(newName).c_str(), &to) ||
            LevelsTransaction::Rename(from, to, RenameNoReplace) != noErr) {
            // Nothing was renamed: the journal goes without a word.
            change.RollBack();
            AlertDialog("There was an error renaming the level.", "", "OK");
            return;
        }
    } else {
        AlertDialog("There was an error renaming the level.", "", "OK");
    }
    if (!FollowStartLevel(oldName, shortName)) return;
    if (!FollowPlaces(oldName, shortName)) return;
    if (follow) {
        OpenProgressDialog("Rename Level", 0, "Building level list\xC9");
        SweptLevels swept;
        SweepOptions options;
        options.levelText = "Updating level:\r\"^0\"";
        options.loadGraphics = false;
        SweepOutcome outcome = SweepLevelsFile(options, [&](Level& sweptLevel, const std::string&) {
            return LeadExits(sweptLevel, oldName, shortName) ? SweepStep::kSave : SweepStep::kKeep;
        });
        const bool done = outcome.Done() && swept.Unchanged(&outcome);
        change.Finish(done);
        CloseProgressDialog();
        ReportSweepOutcome(outcome);
        if (!done) {
            // Everything is under the old name again, the start level too.
            LoadFileOptions();
            return;
        }
        CopyString(newName, level->name);
        // The windows read their levels again, the followed exits with them.
        UpdateOpenLevels(1, "");
    } else {
        change.Finish(true);
        CopyString(newName, level->name);
    }
    // The world's steps that name the level follow it.
    RenameInWorldHistory(std::string(reinterpret_cast<const char*>(oldName) + 1, oldName[0]),
                         std::string(reinterpret_cast<const char*>(shortName) + 1, shortName[0]));
    SetWTitle(window, level->name);
    BuildLevelMenu_App();
}

void Menu_DeleteLevel()
{
    if (!levelEDIT || !levelEDIT->level) {
        Beep();
        return;
    }
    Str255 name;
    levelEDIT->level->GetName(name);
    WindowRef window = levelEDIT->window;
    ParamText_(name, nullptr, nullptr, nullptr);
    dlogPARAMS.iconID = 2;
    dlogPARAMS.SetOKString("Delete");
    if (ConfirmDialog("Are you sure you want to delete the level \"^0\"?", 0) != FourCC("ok  ")) return;
    // The level's file and the start level in the options change as one.
    LevelsTransaction change("Delete Level");
    std::string path;
    if (!JoinPathName(levelsFILE, LevelFileName(name).c_str(), &path) ||
        LevelsTransaction::Remove(path) != 0) {
        ParamText_(name, nullptr, nullptr, nullptr);
        AlertDialog("Failed to delete the level \"^0\".", "", "OK");
        change.Finish(false);
    } else {
        if (!FollowStartLevel(name, nullptr)) return; // the level is back: its window stays
        if (!FollowPlaces(name, nullptr)) return;
        change.Finish(true);
        // Saving now would write back the file just deleted.
        levelEDIT->changed = 0;
    }
    CloseLevelWindow(window);
    BuildLevelMenu_App();
}

void JumpTo(SInt8 anchor)
{
    if (!levelEDIT || !levelEDIT->level) return;
    Level* level = levelEDIT->level;
    const Rect& bounds = level->levelRect;
    const SInt16 W = SInt16(bounds.right - bounds.left), H = SInt16(bounds.bottom - bounds.top);
    const LevelView view = ViewOf(*levelEDIT);
    const SInt16 w = SInt16(view.LevelWidth()), h = SInt16(view.LevelHeight());
    const SInt16 midX = SInt16(bounds.left + W / 2 - w / 2), midY = SInt16(bounds.top + H / 2 - h / 2);
    SInt16 x = 0, y = 0;
    level->GetXY(&x, &y);
    if (anchor >= 0 && anchor <= 8) {
        const SInt16 column = SInt16(anchor % 3), row = SInt16(anchor / 3);
        x = column == 0 ? SInt16(0) : column == 1 ? midX : W;
        y = row == 0 ? SInt16(0) : row == 1 ? midY : H;
    }
    SetViewOrigin(*levelEDIT, x, y);
    levelEDIT->DrawWindow(0);
}

OSType JumpToDialog()
{
    if (!levelEDIT || !levelEDIT->level) return 0;
    const SInt16 cell = 32, gap = 12;
    const SInt16 dw = SInt16(3 * cell + 48), dh = SInt16(3 * cell + 92);
    Rect r = DlogPosition(dw, dh, 0);
    WindowRef w = NewStandardDialog(&r, PStr("Jump To"), 1);
    if (!w) return FourCC("not!");
    NQP_SetDialogName(PlatformWindow(w), "Jump To");
    const Rect local{0, 0, dh, dw};
    for (SInt16 n = 0; n < 9; ++n) {
        const SInt16 left = SInt16(gap + (n % 3) * (cell + gap)), top = SInt16(gap + (n / 3) * (cell + gap));
        Rect br{top, left, SInt16(top + cell), SInt16(left + cell)};
        ControlRef b = NewDialogControl(w, &br, 32, PStr(""), 0, 0, 1);
        SetControlCommandID(b, UInt32(n));
        NQP_SetControlID(PlatformControl(b), kJumpSignature, n);
        if (navArrowPICT[n]) SetControlPict(b, navArrowPICT[n]);
        // Each button shows an arrow; a reader hears where it goes.
        static const char* const kWhere[9] = {"Top left room",    "Top centre room",    "Top right room",
                                              "Middle left room", "Centre room",        "Middle right room",
                                              "Bottom left room", "Bottom centre room", "Bottom right room"};
        NQP_SetControlAccessibleName(PlatformControl(b), kWhere[n]);
    }
    r = ButtonPosition_Dlog(&local, 0);
    OffsetRect(&r, -17, 0);
    ControlRef cancel = NewDialogControl(w, &r, 368, PStr("Cancel"), 0, 0, 1);
    SetControlCommandID(cancel, FourCC("not!"));
    SetCancelControl(cancel, 1);

    const bool wasVisible = ShowCursorNoting();
    const bool paletteOpen = psetWIND != nullptr;
    ClosePieceSetWindow();
    const OSType result = RunStandardDialog(w, levelEDIT->window, 1);
    if (result != FourCC("not!")) JumpTo(SInt8(result));
    NQFlushEvents(kMouseAndKeyEvents, 0, &theEVENT);
    DisposeWindow(w);
    if (paletteOpen) OpenPieceSetWindow();
    NQFlushEvents(kMouseAndKeyEvents, 0, &theEVENT);
    RestoreCursor(wasVisible);
    return result;
}

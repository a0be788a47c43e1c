#include "PieceSetDialogs.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "AppSlots.h"
#include "ChooserDialog.h"
#include "FileOptions.h"
#include "Globals.h"
#include "LevelEditor.h"
#include "LevelEditorApp.h"
#include "LevelTerrain.h"
#include "LevelsSweep.h"
#include "LevelsTransaction.h"
#include "NQ_BasicUtils.h"
#include "NQ_Cursors.h"
#include "NQ_Dialogs.h"
#include "NQ_Engine.h"
#include "NQ_EventHandler.h"
#include "NQ_Globals.h"
#include "NQ_InterfaceBuilder.h"
#include "NQ_Levels.h"
#include "NQ_MacRoman.h"
#include "NQ_Menus.h"
#include "NQ_PLISTs.h"
#include "NQ_Paths.h"
#include "NQ_PixMaps.h"
#include "NQ_StringUtils.h"
#include "NQP_Dialog.h"
#include "NQP_Launch.h"
#include "NQP_Menus.h"
#include "NQP_Window.h"
#include "NQ_Windows.h"
#include "PieceSetsLayout.h"
#include "LevelFiles.h"
#include "MenuIDs.h"
#include "LevelMenus.h"

WindowRef psetDLOG = nullptr;
std::string mainPsetsFOLD;
OSErr (*renamePsetFilePROC)(const char* from, const char* to) = RenameNoReplace;

namespace {

// A set's terrain marks go with it (the game never reads them).
constexpr const char* const kPsetFileEndings[4] = {".plist", ".png", " (alpha).png", ".terrains"};
constexpr const char kUsedName[] =
    "A Piece Set named \"^0\" already exists.  Please choose a different name.";

std::string Text(const unsigned char* p)
{
    return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

void SetParam0(const std::string& text)
{
    Str255 p;
    p[0] = UInt8(text.size() < 255 ? text.size() : 255);
    std::memcpy(p + 1, text.data(), p[0]);
    ParamText_(p, nullptr, nullptr, nullptr);
}

// A name a set can take: it becomes three file names and a property-list key.
bool IsUsablePieceSetName(const std::string& macRoman)
{
    if (macRoman.empty() || macRoman.size() > 31) return false;
    if (!IsValidFileName(reinterpret_cast<const unsigned char*>(macRoman.data()), macRoman.size()))
        return false;
    return IsPlistStorable(macRoman.c_str());
}

// The refusal of a name, with the stop icon; over `sheetOf` when given.
void RefuseName(const char* message, const std::string& name, WindowRef sheetOf)
{
    Beep();
    SetParam0(name);
    dlogPARAMS.iconID = 0;
    if (sheetOf) {
        dlogPARAMS.parentWindow = sheetOf;
        dlogPARAMS.useSheet = 1;
    }
    AlertDialog(message, "", "OK");
    dlogPARAMS.Reset();
}

bool ExistsIn(const std::string& folder, const std::string& name, const char* ending)
{
    return !folder.empty() && FileExistsInDirectory((name + ending).c_str(), folder);
}

std::string CustomPsetsFolder()
{
    return levelsFILE.empty() ? std::string() : levelsFILE + "/Piece Sets";
}

std::string BuiltInPsetsFolder()
{
    return mainLevelsFILE.empty() ? std::string() : mainLevelsFILE + "/Piece Sets";
}

void ArrowCursor()
{
    SetCCursor(nullptr);
}

// The first free slot of the grid, or -1 after the alert that none is.
SInt16 FreeGridSlot(Array<PsetGridEntry>& grid)
{
    for (SInt16 s = 0; s < SInt16(grid.Size()); s++)
        if (EmptyString(grid[UInt32(s)].name)) return s;
    Beep();
    dlogPARAMS.iconID = 0;
    AlertDialog("The maximum number of piece sets for this file has been reached.", "", "OK");
    dlogPARAMS.Reset();
    return -1;
}

// Whether a set of the custom folder could not take `name` without taking
// over another set's files, or a built-in set's name.
bool NameInUse(const std::string& name)
{
    bool used = ExistsIn(BuiltInPsetsFolder(), name, ".plist");
    for (const char* ending : kPsetFileEndings)
        used = used || ExistsIn(CustomPsetsFolder(), name, ending);
    return used;
}

// ---- New Piece Set ----------------------------------------------------------------

struct NewPsetDialog
{
    WindowRef window = nullptr;
    ControlRef field = nullptr;
    UInt8 custom = 1;
};
NewPsetDialog newPSET;

// The field's text as a usable set name (Mac Roman), or false after the refusal.
bool ReadNewName(std::string* name)
{
    const std::string typed = NQP_ControlText(PlatformControl(newPSET.field));
    std::string macRoman;
    if (!UTF8ToMacRoman(typed, macRoman) || !IsUsablePieceSetName(macRoman)) {
        RefuseName("The name \"^0\" cannot be used.  Please use a different name.",
                   UTF8ToMacRomanShown(typed), newPSET.window);
        return false;
    }
    *name = macRoman;
    return true;
}

} // namespace

Boolean NewPsetHandler(ControlRef)
{
    std::string name;
    if (!ReadNewName(&name)) return false;
    // The folders of the current level, else those of the two levels files.
    std::string builtIn = BuiltInPsetsFolder(), custom = CustomPsetsFolder();
    if (levelEDIT && levelEDIT->level) {
        builtIn = levelEDIT->level->basePieceSetsFolder;
        custom = levelEDIT->level->customPieceSetsFolder;
    }
    if (ExistsIn(builtIn, name, ".plist") || ExistsIn(custom, name, ".plist")) {
        RefuseName(kUsedName, name, newPSET.window);
        return false;
    }
    return true;
}

OSType NewPieceSetDialog_NQ(UInt8 custom, unsigned char* nameOut)
{
    custom = custom ? 1 : 0;
    if (nameOut) nameOut[0] = 0;
    mainPsetsFOLD =
        mainLevelsFILE.empty() ? std::string() : GetOwnDirectory("Piece Sets", mainLevelsFILE, nullptr);

    // No custom levels file opened yet: there is no grid to take a slot from.
    Array<PsetGridEntry>& grid = psetGRID[custom];
    const std::string folder = custom ? levelsFILE : mainLevelsFILE;
    if (grid.Size() == 0 || folder.empty()) {
        Beep();
        return 0;
    }
    const SInt16 slot = FreeGridSlot(grid);
    if (slot < 0) return 0;
    const UInt16 base = grid[UInt32(slot)].basePiece;

    const Boolean wasVisible = cursorVIS;
    const SInt16 width = 288, height = 132;
    Rect bounds = DlogPosition(width, height, 0);
    WindowRef dialog =
        NewStandardDialog(&bounds, PStr(custom ? "New Piece Set" : "New Piece Set (Built-In)"), 0);
    if (!dialog) return FourCC("not!");
    NQP_SetDialogName(PlatformWindow(dialog), "New Piece Set");
    const Rect local{0, 0, height, width};

    Rect newRect = ButtonPosition_Dlog(&local, 0);
    ControlRef newButton = NewDialogControl(dialog, &newRect, 368, PStr("New"), 0, 0, 1);
    SetDefaultControl(newButton, 1);
    Rect cancelRect = ButtonPosition_Dlog(&local, 1);
    SetCancelControl(NewDialogControl(dialog, &cancelRect, 368, PStr("Cancel"), 0, 0, 1), 1);

    const SInt16 top = 16, left = 16;
    Rect labelRect{SInt16(top + 1), left, SInt16(top + 17), 60};
    NewDialogControl(dialog, &labelRect, 288, PStr("Name"), 0, 0, 0);
    Rect fieldRect{top, 64, SInt16(top + 16), SInt16(width - 24)};
    ControlRef field = NewDialogControl(dialog, &fieldRect, 272, PStr("Untitled"), 0, 0, 0);
    SetControlCommandID(field, FourCC("inpu"));
    CharLimitParams limit(31);
    InstallCharLimitHandler(field, &limit);
    ButtonEnabler enabler;
    InstallButtonEnabler(&enabler, newButton, field);
    InstallButtonHandler(newButton, NewPsetHandler);

    MenuRef menu = NewMenu(kNewLayerPopupID, PStr("Layer"));
    for (const char* item : {"0 - Scenery", "1 - Background", "2 - Lighting", "3 - Midground", "4 - Items",
                             "5 - Secret", "6 - Animation", "7 - Foreground"})
        SetMenuItemText(menu, AppendMenuItem(menu, PStr("x")), PStr(item));
    if (!custom) SetMenuItemText(menu, AppendMenuItem(menu, PStr("x")), PStr("8 - Special"));
    InsertMenu(menu, hierMenu);
    const SInt16 popupTop = SInt16(top + 36), titleWidth = 48, popupWidth = 208;
    Rect layerTitle{SInt16(popupTop + 2), left, SInt16(popupTop + 18), SInt16(left + titleWidth)};
    NewDialogControl(dialog, &layerTitle, 288, PStr("Layer"), 0, 0, 0);
    Rect popupRect{popupTop, SInt16(left + titleWidth), SInt16(popupTop + 20), SInt16(left + popupWidth)};
    ControlRef popup = NewDialogControl(dialog, &popupRect, 1008, PStr("Layer"), 0, 0, 0);
    SetControlPopupMenuHandle_(popup, menu);
    SetControlValue(popup, 1);

    SetKeyboardFocus(dialog, field);
    SelectControlText(field, 0, 32767);
    newPSET = NewPsetDialog{dialog, field, custom};

    OSType result = RunStandardDialog(dialog, nullptr, 0);
    std::string name;
    if (result == FourCC("ok  ") && !ReadNewName(&name)) result = FourCC("not!");
    if (result == FourCC("ok  ")) {
        const SInt16 item = GetControlValue(popup);
        auto* set = new PieceSet;
        CopyCString(name.c_str(), set->name);
        set->pieceWidth = 32;
        set->pieceHeight = 32;
        set->piecesH = 10;
        set->piecesV = 15;
        set->basePiece = base;
        set->hidden = item - 1 == 8 ? 1 : 0;
        set->privateSet = 0;
        CopyString(custom ? filePREFS.cryptKey : builtInCryptKEY, set->cryptKey);
        set->SetPieceRects();
        set->piece.ManualInit(UInt32(set->NumPieces()));
        set->piece.SetName("thePset.piece", -1);
        for (SInt16 i = 0; i < set->NumPieces(); i++) {
            Piece& p = set->piece[UInt32(i)];
            std::memset(&p, 0, sizeof p);
            p.layer = SInt8(item - 1);
        }
        // A blank picture of the set's size, white as a new picture is: the
        // game reads no set without its picture, and the designer draws
        // into this one. Written before the property list that lists the set.
        const Rect pictBounds{0, 0, SInt16(set->piecesV * set->pieceHeight),
                              SInt16(set->piecesH * set->pieceWidth)};
        SInt16 written = CreatePixMap(16, &set->pmap, pictBounds, 0, 0, 1) == noErr && set->pmap
                             ? set->SavePict(folder)
                             : SInt16(kLevelsWriteErr);
        if (written == 0) written = set->Save(folder);
        if (CheckPieceSetWrite(written, set->name) == 0) {
            CopyString(set->name, grid[UInt32(slot)].name);
            if (nameOut) CopyString(set->name, nameOut);
        } else {
            result = FourCC("not!");
        }
        DestroyPixMap(&set->pmap);
        set->Dispose(nullptr);
        set->Release();
    }
    newPSET = NewPsetDialog{};
    DisposeWindow(dialog);
    DisposePopupMenu(menu, kNewLayerPopupID);
    if (!wasVisible) {
        HideCursor();
        cursorVIS = 0;
    }
    return result;
}

// ---- the chooser and the level warning ---------------------------------------------------

bool ChoosePieceSetDialog(const unsigned char* verb, unsigned char* nameOut, UInt8 withBuiltIn,
                          UInt8 keepOpen)
{
    if (nameOut) nameOut[0] = 0;
    ChooserDialog chooser;
    if (!OpenChooserDialog(&chooser, verb, " Piece Set", "Choose Piece Set", kPsetChooserPopupID))
        return false;
    psetDLOG = chooser.window;
    OSType result = FourCC("not!");
    if (BuildPieceSetsPopup(chooser.menu, withBuiltIn) == 0) {
        AlertDialog("There are no piece sets available to choose from.", "", "OK");
    } else {
        Str255 text;
        result = RunChooserDialog(&chooser, "Piece Set", text);
        if (result == FourCC("ok  ") && text[0] > 31) result = FourCC("not!");
        if (result == FourCC("ok  ") && nameOut) CopyString(text, nameOut);
    }
    CloseChooserDialog(&chooser, keepOpen);
    if (!keepOpen) psetDLOG = nullptr;
    return result == FourCC("ok  ");
}

OSType ConfirmRemovePsetDialog(UInt8* removeAllOut)
{
    const DialogParams p = dlogPARAMS;
    const SInt16 width = SInt16(320 + p.extraWidth), height = SInt16(120 + p.extraHeight);
    Rect bounds = DlogPosition(width, height, 0);
    WindowRef dialog = NewStandardDialog(&bounds, PStr(""), 0);
    if (!dialog) {
        dlogPARAMS.Reset();
        return FourCC("not!");
    }
    NQP_SetDialogName(PlatformWindow(dialog), "Remove Piece Set");
    const Rect local{0, 0, height, width};
    Rect okRect = ButtonPosition_Dlog(&local, 0);
    ControlRef ok = NewDialogControl(dialog, &okRect, 368, PStr("Remove"), 0, 0, 1);
    SetControlCommandID(ok, FourCC("ok  "));
    SetDefaultControl(ok, 1);
    Rect cancelRect = ButtonPosition_Dlog(&local, 1);
    ControlRef cancel = NewDialogControl(dialog, &cancelRect, 368, p.cancelTitle, 0, 0, 1);
    SetControlCommandID(cancel, FourCC("not!"));
    SetCancelControl(cancel, 1);
    Rect boxRect{SInt16(height - 28), 8, SInt16(height - 12), SInt16(8 + 140)};
    ControlRef box = NewDialogControl(dialog, &boxRect, 369, PStr("Remove from all"), 0, 0, 1);

    Rect iconRect = IconPosition();
    if (p.iconCode != FourCC("????")) {
        SetControlIconCode(NewDialogControl(dialog, &iconRect, 325, nullptr, 0, 0, 0), p.iconCode);
    } else {
        NewDialogControl(dialog, &iconRect, 321, nullptr, p.iconID >= 0 ? p.iconID : 1, 0, 0);
    }
    Rect textRect = TextPosition(&local);
    NewDialogControl(
        dialog, &textRect, 288,
        PStr("WARNING:  The level \"^0\" is using this piece set.  If you remove it, pieces may be "
             "permanently lost!"),
        0, 0, 0);

    const OSType result = RunStandardDialog(dialog, nullptr, 0);
    if (removeAllOut) *removeAllOut = GetControlValue(box) ? 1 : 0;
    DisposeWindow(dialog);
    dlogPARAMS.Reset();
    return result;
}

// ---- Delete and Rename Piece Set --------------------------------------------------------

namespace {

// The end of Delete and Rename, whatever happened: the chooser kept open goes.
void DisposeChooser()
{
    if (!psetDLOG) return;
    DisposeWindow(psetDLOG);
    psetDLOG = nullptr;
}

// Frees the grid slot of a set that is being deleted (found by its base).
void FreeGridSlotOf(const unsigned char* setName)
{
    Level scratch;
    scratch.loadGraphics = 0;
    scratch.loadSkyMap = 0;
    scratch.SetCryptKey(filePREFS.cryptKey);
    if (scratch.SetupFolders(mainLevelsFILE, levelsFILE) != 0) return;
    auto* set = new PieceSet;
    CopyString(filePREFS.cryptKey, set->cryptKey);
    if (set->Load(setName, nullptr, &scratch, 1) == 0) {
        Array<PsetGridEntry>& grid = psetGRID[set->builtIn ? 0 : 1];
        for (UInt32 s = 0; s < grid.Size(); s++)
            if (UInt16(grid[s].basePiece) == UInt16(set->basePiece)) grid[s].name[0] = 0;
    }
    set->Dispose(&scratch);
    set->Release();
}

// False when one of the set's files could not be removed.
bool DeletePsetFiles(const std::string& name)
{
    const std::string folder = CustomPsetsFolder();
    bool removed = true;
    for (const char* ending : kPsetFileEndings)
        if (ExistsIn(folder, name, ending) && LevelsTransaction::Remove(folder + "/" + name + ending) != 0)
            removed = false;
    if (!removed) {
        SetParam0(name);
        AlertDialog("The files of the piece set \"^0\" could not be deleted.", "", "OK");
    }
    return removed;
}

// Renames one of a set's files in the custom folder; false when it is
// missing. `failed` is set when it is there and could not be renamed.
bool RenamePsetFile(const std::string& from, const std::string& to, const char* ending, bool* failed)
{
    const std::string folder = CustomPsetsFolder();
    if (!ExistsIn(folder, from, ending)) return false;
    std::string fromPath, toPath;
    const bool joined = JoinPathName(folder, (from + ending).c_str(), &fromPath) &&
                        JoinPathName(folder, (to + ending).c_str(), &toPath);
    if (!joined || LevelsTransaction::Rename(fromPath, toPath, renamePsetFilePROC) != noErr) {
        *failed = true;
        SetParam0(from + ending);
        AlertDialog("The file \"^0\" could not be renamed.", "", "OK");
    }
    return true;
}

// Copies one of a set's files in the custom folder to the same file of
// another set, byte for byte; true when it is not there to copy. After a
// failure, the alert names the file.
bool CopyPsetFile(const std::string& from, const std::string& to, const char* ending)
{
    const std::string folder = CustomPsetsFolder();
    if (!ExistsIn(folder, from, ending)) return true;
    FILE* in = OpenFileInDirectory((from + ending).c_str(), folder, "rb");
    FILE* out = in ? OpenFileInDirectory((to + ending).c_str(), folder, "wb") : nullptr;
    bool copied = in && out;
    char chunk[65536];
    size_t got = 0;
    while (copied && (got = std::fread(chunk, 1, sizeof chunk, in)) > 0)
        copied = std::fwrite(chunk, 1, got, out) == got;
    copied = copied && !std::ferror(in);
    if (in) CloseFile(&in);
    if (out && !copied) AbandonFile(&out);
    if (out && CloseFile(&out) != 0) copied = false;
    if (!copied) {
        SetParam0(from + ending);
        AlertDialog("The file \"^0\" could not be copied.", "", "OK");
    }
    return copied;
}

// Opens the command's progress window and sweeps the levels file, reading
// names and cells only.
SweepOutcome CommandSweep(const char* title, const char* levelText,
                          const std::function<SweepStep(Level&, const std::string&)>& step)
{
    OpenProgressDialog(title, 1, "Building level list\xC9");
    SweepOptions options;
    options.levelText = levelText;
    options.loadGraphics = false;
    return SweepLevelsFile(options, step);
}

} // namespace

void DeletePieceSetDialog()
{
    if (!OpenLevelsSavedFor("Delete Piece Set")) return;
    Str31 chosen;
    if (!ChoosePieceSetDialog(PStr("Delete"), chosen, 0, 0)) {
        DisposeChooser();
        return;
    }
    Str31 current = {0};
    std::string editorLevel;
    if (levelEDIT && levelEDIT->level) {
        Level* own = levelEDIT->level;
        if (levelEDIT->curPset >= 0 && levelEDIT->curPset < own->numPieceSets &&
            own->pset[UInt32(levelEDIT->curPset)])
            CopyString(own->pset[UInt32(levelEDIT->curPset)]->name, current);
        editorLevel = Text(own->name);
    }

    bool removeAll = false, shift = false;
    LevelsTransaction change("Delete Piece Set");
    SweptLevels swept;
    SweepOutcome outcome = CommandSweep(
        "Delete Piece Set", "Checking level:\r\"^0\"", [&](Level& level, const std::string& name) {
            for (SInt16 i = 0; i < level.numPieceSets; i++) {
                if (!SameBytes(level.psetName[UInt32(i)], chosen)) continue;
                OSType answer = FourCC("ok  ");
                if (!removeAll) {
                    SetParam0(name);
                    dlogPARAMS.iconID = 0;
                    UInt8 all = 0;
                    answer = ConfirmRemovePsetDialog(&all);
                    removeAll = all != 0;
                }
                if (answer != FourCC("ok  ")) return SweepStep::kStop;
                level.RemovePieceSet(level.psetName[UInt32(i)], 1);
                // Only the editor's own level moves its current set.
                if (name == editorLevel && levelEDIT && levelEDIT->curPset > i) shift = true;
                return SweepStep::kSave;
            }
            return SweepStep::kKeep;
        });

    // The designer's cancel keeps the levels done so far (the set stays, so
    // they read); a level or a file that could not be written undoes them all.
    bool failed = !outcome.Done() && outcome.end != SweepEnd::kStopped;
    if (outcome.Done()) {
        UpdateProgressDialog("Removing piece set from levels\xC9", -1);
        ParamText_(chosen, nullptr, nullptr, nullptr);
        dlogPARAMS.iconID = 2;
        dlogPARAMS.SetOKString("Delete");
        if (ConfirmDialog("Are you sure you want to delete the piece set \"^0?\"", 0) == FourCC("ok  ")) {
            FreeGridSlotOf(chosen);
            failed = !DeletePsetFiles(Text(chosen));
        }
    }
    // The last look: a level another program changed meanwhile undoes it all.
    if (!failed && !swept.Unchanged(&outcome)) failed = true;
    change.Finish(!failed);
    // The marks held go with the set's files: read again from them as they now stand.
    ForgetTerrains();

    UpdateOpenLevels(1, "");
    BuildPieceSetsMenu();
    if (levelEDIT && levelEDIT->level) {
        if (levelEDIT->level->numPieceSets == 0) {
            ClosePieceSetWindow();
            levelEDIT->ClearBuffer();
        } else if (current[0] && SameBytes(current, chosen)) {
            levelEDIT->ChoosePieceSet(SInt8(levelEDIT->curPset > 0 ? levelEDIT->curPset - 1 : 0), 1);
            levelEDIT->ClearBuffer();
        } else if (shift) {
            levelEDIT->ChoosePieceSet(SInt8(levelEDIT->curPset - 1), 0);
        }
    }
    CloseProgressDialog();
    ArrowCursor();
    DisposeChooser();
    ReportSweepOutcome(outcome);
}

void RenamePieceSetDialog()
{
    if (!OpenLevelsSavedFor("Rename Piece Set")) return;
    Str31 oldName;
    if (!ChoosePieceSetDialog(PStr("Rename"), oldName, 0, 1)) {
        DisposeChooser();
        return;
    }
    const std::string from = Text(oldName);
    std::string to = from;
    for (;;) {
        Str255 typed;
        CopyString255(oldName, typed);
        if (to != from) {
            typed[0] = UInt8(to.size() < 255 ? to.size() : 255);
            std::memcpy(typed + 1, to.data(), typed[0]);
        }
        dlogPARAMS.shortInput = 1;
        if (InputDialog(PStr("Rename piece set to:"), typed) != FourCC("ok  ")) {
            DisposeChooser();
            return;
        }
        to = Text(typed);
        if (!IsUsablePieceSetName(to)) {
            RefuseName("The name \"^0\" cannot be used.  Please use a different name.", to, nullptr);
            continue;
        }
        // Checked before any level changes: a set without its property list
        // cannot be renamed, and a name in use would be taken over.
        if (!ExistsIn(CustomPsetsFolder(), from, ".plist")) {
            AlertDialog("There was an error renaming the piece set.", "", "OK");
            DisposeChooser();
            return;
        }
        if (to == from || !NameInUse(to)) break;
        RefuseName(kUsedName, to, nullptr);
    }

    Str31 newName;
    CopyCString(to.c_str(), newName);
    LevelsTransaction change("Rename Piece Set");
    SweptLevels swept;
    SweepOutcome outcome =
        CommandSweep("Rename Piece Set", "Updating level:\r\"^0\"", [&](Level& level, const std::string&) {
            // The names are what the level file keeps; the loaded set is shared
            // with the open levels and keeps its name until they are read again.
            bool renamed = false;
            for (SInt16 i = 0; i < level.numPieceSets; i++)
                if (SameBytes(level.psetName[UInt32(i)], oldName)) {
                    CopyString(newName, level.psetName[UInt32(i)]);
                    renamed = true;
                }
            return renamed ? SweepStep::kSave : SweepStep::kKeep;
        });

    // The files follow only when every level that names the set does.
    bool failed = !outcome.Done();
    if (outcome.Done() && to != from) {
        UpdateProgressDialog("Renaming piece sets\xC9", -1);
        if (!RenamePsetFile(from, to, ".plist", &failed)) {
            failed = true;
            AlertDialog("There was an error renaming the piece set.", "", "OK");
        }
        if (!failed && !RenamePsetFile(from, to, ".png", &failed))
            AlertDialog("There was an error renaming the piece set picture.", "", "OK");
        if (!failed) RenamePsetFile(from, to, " (alpha).png", &failed);
        if (!failed) RenamePsetFile(from, to, ".terrains", &failed);
    }
    // The last look: a level another program changed meanwhile undoes it all.
    if (!failed && !swept.Unchanged(&outcome)) failed = true;
    change.Finish(!failed);
    // The marks held go with the set's files: read again from them as they now stand.
    ForgetTerrains();

    UpdateOpenLevels(1, "");
    if (psetWIND && levelEDIT && levelEDIT->level && levelEDIT->curPset >= 0 &&
        levelEDIT->curPset < levelEDIT->level->numPieceSets &&
        levelEDIT->level->pset[UInt32(levelEDIT->curPset)])
        SetWTitle(psetWIND, levelEDIT->level->pset[UInt32(levelEDIT->curPset)]->name);
    BuildPieceSetsMenu();
    CloseProgressDialog();
    ArrowCursor();
    DisposeChooser();
    ReportSweepOutcome(outcome);
}

// ---- Duplicate Piece Set ---------------------------------------------------------------------

OSType DuplicatePieceSetDialog(unsigned char* nameOut)
{
    if (nameOut) nameOut[0] = 0;
    Array<PsetGridEntry>& grid = psetGRID[1];
    if (grid.Size() == 0 || levelsFILE.empty()) {
        Beep();
        return 0;
    }
    Str31 chosen;
    if (!ChoosePieceSetDialog(PStr("Duplicate"), chosen, 0, 1)) {
        DisposeChooser();
        return FourCC("not!");
    }
    const std::string from = Text(chosen);
    const SInt16 slot = FreeGridSlot(grid);
    if (slot < 0) {
        DisposeChooser();
        return 0;
    }
    // The name asked as Rename asks it, refused as New refuses one.
    std::string to = from.size() + 5 <= 31 ? from + " copy" : from.substr(0, 26) + " copy";
    for (;;) {
        Str255 typed;
        typed[0] = UInt8(to.size() < 255 ? to.size() : 255);
        std::memcpy(typed + 1, to.data(), typed[0]);
        dlogPARAMS.shortInput = 1;
        if (InputDialog(PStr("Duplicate piece set as:"), typed) != FourCC("ok  ")) {
            DisposeChooser();
            return FourCC("not!");
        }
        to = Text(typed);
        if (!IsUsablePieceSetName(to)) {
            RefuseName("The name \"^0\" cannot be used.  Please use a different name.", to, nullptr);
            continue;
        }
        if (!NameInUse(to)) break;
        RefuseName(kUsedName, to, nullptr);
    }

    // The set read as the levels use it, saved under its new name with the
    // base of its own slot; its picture, alpha picture and terrain marks copied as they are.
    LevelsTransaction change("Duplicate Piece Set");
    bool done = false;
    Level scratch;
    scratch.loadGraphics = 0;
    scratch.loadSkyMap = 0;
    scratch.SetCryptKey(filePREFS.cryptKey);
    auto* set = new PieceSet;
    CopyString(filePREFS.cryptKey, set->cryptKey);
    if (scratch.SetupFolders(mainLevelsFILE, levelsFILE) == 0 &&
        set->Load(chosen, nullptr, &scratch, 1) == 0 && !set->builtIn) {
        CopyCString(to.c_str(), set->name);
        set->basePiece = grid[UInt32(slot)].basePiece;
        // The pictures first: the game reads no set whose property list is
        // there without its picture.
        done = true;
        for (const char* ending : {".png", " (alpha).png", ".terrains"})
            done = done && CopyPsetFile(from, to, ending);
        done = done && CheckPieceSetWrite(set->Save(levelsFILE), set->name) == 0;
    } else {
        SetParam0(from);
        AlertDialog("The piece set \"^0\" could not be read, so it was not duplicated.", "", "OK");
    }
    set->Dispose(&scratch);
    set->Release();
    change.Finish(done);
    if (done) {
        CopyCString(to.c_str(), grid[UInt32(slot)].name);
        if (nameOut) CopyCString(to.c_str(), nameOut);
    }
    // The marks held are read again from the files as they now stand.
    ForgetTerrains();
    ArrowCursor();
    DisposeChooser();
    return done ? FourCC("ok  ") : FourCC("not!");
}

// ---- kept from an earlier design: nothing calls these --------------------------------------

namespace {

// A standard dialog of three buttons: the default's command 'ok  ', the
// second's 'dont', Cancel's 'not!'.
OSType ThreeButtonDialog(const char* message, const unsigned char* what, const char* first,
                         const char* second, SInt16 width)
{
    ParamText_(what ? what : PStr(""), nullptr, nullptr, nullptr);
    dlogPARAMS.extraWidth = SInt16(width - 360);
    dlogPARAMS.SetOKString(first);
    CopyCString(second, dlogPARAMS.thirdTitle);
    return ConfirmDialog(message, 1);
}

} // namespace

OSType BuiltInDataDialog(const unsigned char* what)
{
    return ThreeButtonDialog("Is this ^0 going to be built-in or custom?", what, "Built-In", "Custom", 352);
}

OSType WhichPartDialog(const unsigned char* what)
{
    return ThreeButtonDialog("^0 which part?", what, "Shadows", "Pieces", 360);
}

bool MyFilterProc(const char* path)
{
    char resolved[4096];
    return path && NQP_ResolveExecutable(path, resolved, sizeof resolved) == 0;
}

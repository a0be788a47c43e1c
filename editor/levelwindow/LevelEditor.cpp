#include "LevelEditor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AppSlots.h"
#include "FaultSeams.h"
#include "FileOptions.h"
#include "Globals.h"
#include "LevelEditorApp.h"
#include "NQ_EventHandler.h"
#include "NQ_Audio.h"
#include "NQ_BasicUtils.h"
#include "NQ_Dialogs.h"
#include "NQ_Engine.h"
#include "NQ_FileClass.h"
#include "NQ_Globals.h"
#include "NQ_ImageUtilsOLD.h"
#include "NQ_LevelConflicts.h"
#include "NQ_Levels.h"
#include "NQ_MacRoman.h"
#include "NQ_Menus.h"
#include "NQ_Paths.h"
#include "NQ_StringUtils.h"
#include "NQP_Dialog.h"
#include "NQP_Menus.h"
#include "NQP_Window.h"
#include "NQ_Windows.h"
#include "TNHLevelExtra.h"
#include "PieceParams.h"
#include "Requirements.h"
#include "MenuTable.h"

namespace {

void SetSaveItems(bool on)
{
    SetRuleItems(kFileMenuID, MenuRule::kLevelChanged, on);
}

} // namespace

// ---- the old piece-set dialog's state, built with this file ----
#include "LevelEditorRetired.h"
#include "LevelFiles.h"
#include "LevelSky.h"
#include "MenuIDs.h"
#include "SkyScenes.h"
#include "LevelMenus.h"
#include "LevelView.h"
#include "LevelZoom.h"

PsetVars psetVars;
const EventHandlerProcPtr pieceSetsDialogHandlerUPP = PieceSetsDialogHandler;

LevelEditor::LevelEditor()
    : layer(0), buffW(1), buffH(1), firstChosen(0xFFFF), changed(0), editGeneration(0), showBrush(1), tool(0),
      paletteTool(0), portRect{0, 0, 0, 0}, portRgn(nullptr), iconsPmap(nullptr), scrollCursor(nullptr),
      dragCursor(nullptr), paramsCursor(nullptr), pickupCursor(nullptr), window(nullptr), level(nullptr),
      levelExtra(nullptr), frame{0, 0, 0, 0}, prevFrame{0, 0, 0, 0}, frameHeld(1),
      frameHeldAt(GetGlobalMouse()), cellRects{}, chosenRect{0, 0, 0, 0}, active(0), portBits(nullptr),
      curPset(0), setStepPast(0), buffCount(0), viewDivisor(1)
{
    // The frames start as the (empty) selection.
    frame = prevFrame = chosenRect;

    // -128 is loaded with the others and never used.
    CCrsrHandle unused = GetCCursor(-128);
    scrollCursor = GetCCursor(-129);
    dragCursor = GetCCursor(-130);
    paramsCursor = GetCCursor(-132);
    pickupCursor = GetCCursor(-133);
    DisposeCCursor(unused);

    LoadSound_Editor(&resizeSnd, "Resize");
    LoadSound_Editor(&pickupSnd, "Pickup");
    LoadSound_Editor(&editSnd, "Edit");
    LoadSound_Editor(&smallSnd, "Small");
    LoadSound_Editor(&switchSnd, "Switch");

    CreatePixMap(SInt8(APPL.depth), &iconsPmap, Rect{0, 0, 32, 160}, 1, 0, 1);
    PlacePNG_Point((GetResourcesPath() + "/Graphics/Property Icons.png").c_str(), iconsPmap, 0, 0, nullptr);

    pieceBuff.ManualInit(300);
    pieceBuff.SetName("this->pieceBuff", -1);
    ClearBuffer();
}

LevelEditor::~LevelEditor()
{
    Dispose();
    hasParams.Dispose();
    stampChanged.Dispose();
    pieceBuff.Dispose();
}

void LevelEditor::Dispose()
{
    for (CCrsrHandle* c : {&scrollCursor, &dragCursor, &paramsCursor, &pickupCursor}) {
        DisposeCCursor(*c);
        *c = nullptr;
    }
    for (ALSound* s : {&resizeSnd, &pickupSnd, &editSnd, &smallSnd, &switchSnd})
        DisposeSound_Editor(s);
    DestroyPixMap(&iconsPmap);
    if (portRgn) {
        DisposeRgn(portRgn);
        portRgn = nullptr;
    }
}

void LevelEditor::SetWindow(WindowRef newWindow)
{
    if (!newWindow) return;
    portRect = GetPortRect(newWindow);
    // A binding made earlier gives its region back first.
    if (portRgn) DisposeRgn(portRgn);
    portRgn = NewRgn();
    RectRgn(portRgn, &portRect);
    window = newWindow;
    NQPPort* port = NQP_GetWindowPort(PlatformWindow(newWindow));
    portBits = port ? &port->pixMap : nullptr;
}

void LevelEditor::LevelChanged()
{
    history.NoteChange();
    changed = 1;
    ++editGeneration;
    SetSaveItems(true);
    if (this == levelEDIT) UpdateUndoItems(levelEDIT);
}

namespace {

// A level saved is the designer's answer to the conflicts a merge left in it:
// the merge's list beside it goes (a file of that name without the list's
// marker is another's and stays), and the marks with it.
void RemoveMergeConflicts(LevelEditor& editor)
{
    const std::string listName = LevelFileName(editor.level->name) + kConflictListSuffix;
    if (FILE* file = OpenFileInDirectory(listName.c_str(), levelsFILE, "rb")) {
        const std::string marker = kConflictListMarker;
        std::string first(marker.size(), '\0');
        const bool merges =
            std::fread(first.data(), 1, first.size(), file) == first.size() && first == marker;
        CloseFile(&file);
        std::string path;
        if (merges && JoinPathName(levelsFILE, listName.c_str(), &path)) std::remove(path.c_str());
    }
    editor.mergeListed = false;
    if (editor.conflicts.empty()) return;
    editor.conflicts.clear();
    editor.Redraw();
}

} // namespace

SInt16 LevelEditor::SaveLevel()
{
    if (!level) return -1;
    if (!CheckLevelRequirments(level)) return -1;
    ClearOldPlistTags();
    // A level of the game's own levels file is never written.
    if (level->builtIn) return -1;
    UInt16* seamCell = faultSEAMS.savedCellOffByOne && level->NumPieces() > 0 ? &(*level)(0, 0, 0) : nullptr;
    if (seamCell) ++*seamCell;
    const bool failed = level->Save(levelsFILE) != 0;
    if (seamCell) --*seamCell;
    if (failed) return -1; // the save reported it; the level stays changed
    RemoveMergeConflicts(*this);
    history.MarkSaved();
    changed = 0;
    SetSaveItems(false);
    return 0;
}

SInt16 LevelEditor::SavePreviewLevel()
{
    if (!level) return -1;
    ClearOldPlistTags();
    return level->Save(tempFOLD);
}

void LevelEditor::BindLoadedLevel(L_WindowData* data, SInt16 x, SInt16 y)
{
    // The level read again keeps the window's view.
    const Rect view = FitView(*level, portRect.right - portRect.left, portRect.bottom - portRect.top);
    level->SetDestRect(&view);
    level->SetDestPmap(data->buildPmap);
    level->SetInfoPmap(0, masksPMAP);
    level->SetBackPmap(data->scenePmap);
    level->SetXY(x, y);
    level->PrepareTempPmap(1);
    LoadSkyMapImages(data);
    stampChanged.ManualInit(UInt32(level->NumPieces()));
    stampChanged.SetName("levelEDIT->stampChanged", -1);
    if (hasParams.Size() != UInt32(level->NumPieces())) {
        hasParams.ManualInit(UInt32(level->NumPieces()));
        hasParams.SetName("levelEDIT->hasParams", -1);
    }
}

SInt16 LevelEditor::ReadLevelAgain(FILE* file)
{
    auto* data = static_cast<L_WindowData*>(window ? NQP_GetWindowRefCon(PlatformWindow(window)) : nullptr);
    if (!level || !data || !file) return kLevelsUnreadableErr;
    SInt16 x = 0, y = 0;
    level->GetXY(&x, &y);
    LendSkyPictureMap(level->skyMap);
    const SInt16 err = level->Load(file, true, true);
    if (err != 0) {
        // The level in memory stays as it was, changes and all.
        EndSkyPictureMap(level->skyMap);
        return err;
    }
    BindLoadedLevel(data, x, y);
    changed = 0;
    ++editGeneration;
    // The level as read is the saved state; the steps named what it held before.
    history.Clear(true);
    // Frames of cells that may no longer be there, or hold other pieces.
    nearestCells.clear();
    if (layer >= level->NumLayers()) layer = SInt8(level->NumLayers() - 1);
    CheckPlistTags();
    DrawWindow(1);
    // A list beside the new version is read again after it.
    mergeListed = false;
    SetSaveItems(false);
    if (this == levelEDIT) UpdateUndoItems(levelEDIT);
    BuildPieceSetsMenu();
    if (level->changed) LevelChanged();
    return 0;
}

void LevelEditor::RevertLevel()
{
    if (!level) return;
    if (!window || !NQP_GetWindowRefCon(PlatformWindow(window))) {
        ErrorDialog("Failed to get window data.", "\rRevertLevel()", 0, 1);
        return;
    }
    Str255 name;
    level->GetName(name);
    const std::string fileName = std::string(static_cast<const char*>(Str(name))) + ".plist";
    FILE* file = OpenFileInDirectory(fileName.c_str(), levelsFILE, "rb");
    if (!file) {
        ParamText_(name, nullptr, nullptr, nullptr);
        AlertDialog("The level \"^0\" cannot be reverted: its file is not in the levels file.",
                    levelsFILE.c_str(), "OK");
        return;
    }
    const SInt16 err = ReadLevelAgain(file);
    CloseFile(&file);
    if (err != 0) {
        ParamText_(name, nullptr, nullptr, nullptr);
        AlertDialog("Error opening level \"^0.\"", LevelOpenReason(0, err).c_str(), "OK");
    }
}

bool LevelEditor::InLevel(SInt32 column, SInt32 row)
{
    return level && column >= 0 && row >= 0 && column < level->sizeX && row < level->sizeY;
}

SInt16 LevelEditor::PiecesH()
{
    if (!level || curPset < 0 || curPset >= level->NumPieceSets()) return 0;
    PieceSet* set = level->pset[UInt32(curPset)];
    return set ? set->PiecesH() : 0;
}

// ---- the level's piece sets --------------------------------------------------------------

namespace {

const char kTooManySetsMessage[] =
    "The maximum number of pieces sets that can be used in a single level is 10.";
const char kBasicStampsName[] = "Basic Stamps";
// The "-" row of the sheet's list of every set is no set: it parts the levels
// file's own sets from the game's.
const char kSeparatorRefused[] =
    "The \"-\" row is no piece set: it divides the levels file's own sets from the game's. Choose a "
    "set above or below it to add.";
// The game turns the Stamps layer's markers into its objects: a level
// without the set that holds them loses every marker placed.
const char kBasicStampsRefused[] =
    "The set \"Basic Stamps\" cannot be removed: its pieces are the Stamps layer's markers, which the "
    "game turns into walls, ladders, stairs and exits. Choose another set of the level's to remove.";

PieceSet* SetInSlot(Level* level, SInt16 slot)
{
    if (!level || slot < 0 || slot >= level->numPieceSets || UInt32(slot) >= level->pset.Size())
        return nullptr;
    return level->pset[UInt32(slot)];
}

} // namespace

void LevelEditor::ChoosePieceSet(SInt8 n, UInt8 clear)
{
    if (!level) return;
    const SInt16 count = level->numPieceSets;
    if (count <= 0) return;
    if (n > count - 1) n = SInt8(count - 1);
    if (n < 0) n = 0;
    // A slot can be left without a set (one that did not load and that the
    // user kept): keep the current set, or take the first slot that has one.
    if (!SetInSlot(level, n)) {
        if (SetInSlot(level, curPset)) {
            n = curPset;
        } else {
            SInt16 first = 0;
            while (first < count && !SetInSlot(level, first))
                first++;
            if (first >= count) return;
            n = SInt8(first);
        }
    }
    PieceSet* set = SetInSlot(level, n);
    const SInt8 old = curPset;
    curPset = n;
    if (n != old && clear) ClearBuffer();

    MenuRef menu = GetMenuHandle(kPsetsMenuID);
    if (menu) {
        CheckMenuItem(menu, SInt16(firstPsetITEM + old), false);
        CheckMenuItem(menu, SInt16(firstPsetITEM + n), true);
    }
    if (psetWIND) {
        SetWTitle(psetWIND, set->name);
        const SInt16 width = SInt16(set->PiecesH() * smallEditSIZE),
                     height = SInt16(set->PiecesV() * smallEditSIZE);
        const Rect was = GetPortRect(psetWIND);
        SizeWindow(psetWIND, width, height, true);
        // A palette the program placed beside the view is placed again when
        // it changes size: grown where it stood, it went past the screen's
        // edge. One that keeps its size stays where it is.
        if (was.right - was.left != width || was.bottom - was.top != height) PlacePaletteBeside(window);
        PublishPaletteParts(set);
        InvalWindowRect(psetWIND, Rect{0, 0, height, width});
        PlaySound_Editor(&switchSnd, NextChan_Editor(), nullptr, 1.0f, 1.0f, 0);
    }
    if (menu) {
        SetRuleItems(kPsetsMenuID, MenuRule::kPrevSet, n >= 1);
        SetRuleItems(kPsetsMenuID, MenuRule::kNextSet, n < count - 1);
        SetRuleItems(kPsetsMenuID, MenuRule::kEditableSet, !set->builtIn);
    }
}

void LevelEditor::ChoosePieceSetName(const char* name, UInt8 clear)
{
    if (!level || !name) return;
    PStr wanted(name);
    for (SInt16 i = 0; i < level->numPieceSets && UInt32(i) < level->psetName.Size(); i++)
        if (SameBytes(level->psetName[UInt32(i)], wanted)) ChoosePieceSet(SInt8(i), clear);
}

UInt8 LevelEditor::ReInitPieceSets(SInt8 count, Array<Str31>& names)
{
    if (!level) return 0;
    if (count < 0) count = 0;
    if (count > kMaxPsetSlots) count = kMaxPsetSlots;
    if (UInt32(count) > names.Size()) count = SInt8(names.Size());

    // The names the level had: it goes back to them when the new list cannot be loaded.
    const SInt16 previousCount =
        SInt16(std::min<UInt32>(UInt32(std::max<SInt16>(level->numPieceSets, 0)), level->psetName.Size()));
    Array<Str31> previous(UInt32(previousCount), "previousNames");
    for (SInt16 i = 0; i < previousCount; i++)
        CopyString(level->psetName[UInt32(i)], previous[UInt32(i)]);

    auto load = [this](SInt16 n, Array<Str31>& list) {
        // Whatever sets the level still holds are let go first (nothing after
        // Configure Piece Sets, which releases them itself).
        FreeLevelReducedPictures(level);
        level->DisposePieceSets();
        level->numPieceSets = n;
        level->psetName.ManualInit(UInt32(n));
        level->psetName.SetName("this->level->psetName", -1);
        for (SInt16 i = 0; i < n; i++)
            CopyString(list[UInt32(i)], level->psetName[UInt32(i)]);
        level->InitPsets();
        level->SetInfoPmap(0, masksPMAP);
        return level->LoadPieceSets();
    };
    if (load(count, names) == 0) return level->CheckPieceRanges(0);

    // The user kept a set that cannot be loaded, so it and every later one
    // are missing: a range check now would wipe all their pieces. The level
    // takes its previous sets again instead.
    if (load(previousCount, previous) == 0) level->CheckPieceRanges(0);
    return kPieceSetsLoadFailed;
}

bool LevelEditor::AddPieceSet(const char* name)
{
    if (!level || !name) return false;
    const SInt16 count = level->numPieceSets;
    if (count >= kMaxLevelPieceSets) {
        Beep();
        AlertDialog(kTooManySetsMessage, "", "OK");
        return false;
    }
    PStr wanted(name);
    for (SInt16 i = 0; i < count && UInt32(i) < level->psetName.Size(); i++)
        if (EqualStr(level->psetName[UInt32(i)], wanted)) return false;

    Array<Str31> tempNames(UInt32(count + 1), "tempNames");
    for (SInt16 i = 0; i < count; i++)
        CopyString(level->psetName[UInt32(i)], tempNames[UInt32(i)]);
    CopyString(wanted, tempNames[UInt32(count)]);
    if (ReInitPieceSets(SInt8(count + 1), tempNames) == kPieceSetsLoadFailed) return false;
    BuildPieceSetsMenu();
    LevelChanged();
    return true;
}

void SortStringList(Array<Str255>* list, UInt8)
{
    if (!list || list->Size() < 2) return;
    std::vector<std::vector<unsigned char>> rows;
    for (UInt32 i = 0; i < list->Size(); i++)
        rows.emplace_back((*list)[i], (*list)[i] + 1 + (*list)[i][0]);
    std::stable_sort(rows.begin(), rows.end(),
                     [](const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
                         return CompString(a.data(), b.data()) < 0;
                     });
    for (UInt32 i = 0; i < list->Size(); i++)
        std::memcpy((*list)[i], rows[i].data(), rows[i].size());
}

SInt16 AddPieceSetsToMenu(MenuRef menu, UInt8 custom)
{
    if (!menu) return 0;
    const std::string& file = custom ? levelsFILE : mainLevelsFILE;
    if (file.empty() || mainLevelsFILE.empty()) return 0;
    Array<std::string> files(0, "files");
    if (CountFilesInDirectory(file + "/Piece Sets", "plist", &files, 0) <= 0) return 0;

    // Each set is read without its picture, only to learn its name and whether it is hidden.
    Level scratch;
    scratch.loadGraphics = 0;
    scratch.loadHidden = 1;
    scratch.basePieceSetsFolder = mainLevelsFILE + "/Piece Sets";
    if (!levelsFILE.empty() && !IsMainLevelsFile(levelsFILE))
        scratch.customPieceSetsFolder = levelsFILE + "/Piece Sets";
    // Room for every file at once, cut to the sets named.
    Array<Str255> names(files.Size(), "names");
    UInt32 named = 0;
    for (UInt32 i = 0; i < files.Size(); i++) {
        if (files[i].size() > 31) continue;
        Str31 setName;
        CopyCString(files[i].c_str(), setName);
        auto* set = new PieceSet;
        if (custom) CopyString(filePREFS.cryptKey, set->cryptKey);
        if (set->Load(setName, nullptr, &scratch, 1) == 0 && !set->hidden)
            CopyString255(set->name, names[named++]);
        set->Dispose(&scratch);
        set->Release();
    }
    names.Resize(named, 0);
    SortStringList(&names, 0);
    for (UInt32 i = 0; i < names.Size(); i++) {
        // Names are set literally: "(", "/x" and "-" in them stay plain.
        const SInt16 item = AppendMenuItem(menu, PStr("x"));
        if (EmptyString(names[i])) {
            SetMenuItemText(menu, item, PStr("(unnamed pict)"));
            DisableMenuItem(menu, item);
        } else {
            SetMenuItemText(menu, item, names[i]);
        }
    }
    return SInt16(names.Size());
}

SInt16 BuildPieceSetsPopup(MenuRef menu, UInt8 withBuiltIn)
{
    if (!menu) return 0;
    SInt16 count = 0;
    if (!levelsFILE.empty() && !IsMainLevelsFile(levelsFILE))
        count = SInt16(count + AddPieceSetsToMenu(menu, 1));
    if (withBuiltIn) {
        if (CountMenuItems(menu) > 0) AppendMenuItem(menu, PStr("-"));
        count = SInt16(count + AddPieceSetsToMenu(menu, 0));
    }
    return count;
}

// ---- the Configure Piece Sets sheet ----------------------------------------------------------

namespace {

struct ConfigSheet
{
    WindowRef window = nullptr;
    ListHandle full = nullptr, used = nullptr;
    SInt16 separatorRow = 0; // the "-" row of 'full', 0 when there is none
};
ConfigSheet configSHEET;

ControlRef SheetControl(UInt32 command)
{
    return configSHEET.window ? GetControlByCommand(configSHEET.window, command) : nullptr;
}

void EnableSheetControl(UInt32 command, bool on)
{
    if (ControlRef c = SheetControl(command)) {
        if (on)
            ActivateControl(c);
        else
            DeactivateControl(c);
    }
}

void UpdateUsedButtons()
{
    const bool selected = GetListSelection(configSHEET.used) > 0;
    EnableSheetControl(FourCC("rmve"), selected);
    EnableSheetControl(FourCC("move"), selected);
}

// A list box in place of the placeholder with `command`, of the same bounds and command.
ListHandle ReplacePlaceholder(WindowRef sheet, UInt32 command)
{
    ControlRef placeholder = GetControlByCommand(sheet, command);
    if (!placeholder) return nullptr;
    Rect bounds = GetControlBounds(placeholder);
    NQP_DisposeControl(PlatformControl(placeholder));
    return NewListBox(sheet, bounds, command);
}

void AddSelectedSet()
{
    const SInt16 row = GetListSelection(configSHEET.full);
    if (row < 1) return;
    if (row == configSHEET.separatorRow) {
        Beep();
        AlertDialog(kSeparatorRefused, "", "OK");
        return;
    }
    Str255 name;
    GetListRowText(configSHEET.full, row, name);
    const SInt16 rows = CountListRows(configSHEET.used);
    for (SInt16 r = 1; r <= rows; r++) {
        Str255 listed;
        GetListRowText(configSHEET.used, r, listed);
        if (SameBytes(listed, name)) return;
    }
    if (rows >= kMaxLevelPieceSets) {
        Beep();
        AlertDialog(kTooManySetsMessage, "", "OK");
        return;
    }
    AppendListRow(configSHEET.used, name);
}

void RemoveSelectedSet()
{
    const SInt16 row = GetListSelection(configSHEET.used);
    if (row < 1) return;
    Str255 name;
    GetListRowText(configSHEET.used, row, name);
    if (SameBytes(name, PStr(kBasicStampsName))) {
        Beep();
        AlertDialog(kBasicStampsRefused, "", "OK");
        return;
    }
    DeleteListRow(configSHEET.used, row);
    UpdateUsedButtons();
}

void MoveSelectedSet(ControlPartCode part)
{
    const SInt16 row = GetListSelection(configSHEET.used);
    const SInt16 rows = CountListRows(configSHEET.used);
    if (row < 1) return;
    SInt16 other = 0;
    if (part == kNQPArrowUpPart && row > 1) other = SInt16(row - 1);
    if (part == kNQPArrowDownPart && row < rows) other = SInt16(row + 1);
    if (!other) return;
    Str255 a, b;
    GetListRowText(configSHEET.used, row, a);
    GetListRowText(configSHEET.used, other, b);
    SetListRowText(configSHEET.used, row, b);
    SetListRowText(configSHEET.used, other, a);
    SelectListRow(configSHEET.used, other);
}

} // namespace

void ConfigureDialogHandler(WindowRef, UInt32 command, ControlPartCode part)
{
    if (command == FourCC("full")) {
        if (part == kNQPListDoubleClickPart)
            AddSelectedSet();
        else
            EnableSheetControl(FourCC("add "), GetListSelection(configSHEET.full) > 0);
    } else if (command == FourCC("add ")) {
        AddSelectedSet();
    } else if (command == FourCC("used")) {
        if (part == kNQPListDoubleClickPart)
            RemoveSelectedSet();
        else
            UpdateUsedButtons();
    } else if (command == FourCC("rmve")) {
        RemoveSelectedSet();
    } else if (command == FourCC("move")) {
        MoveSelectedSet(part);
    }
    // 'ok  ' and 'not!' end the sheet's loop by themselves.
}

OSType LevelEditor::ConfigurePieceSets()
{
    if (!level || !window) return FourCC("not!");
    WindowRef sheet = GetNibWindow(mainNIB, "Config Psets");
    if (!sheet) {
        AlertDialog("CreateWindowFromNib() failed.", long(-25), "OK");
        return FourCC("not!");
    }
    // 1. Every set there is, the levels file's own first.
    MenuRef menu = NewMenu(FreeMenuID(), PStr("Piece Sets"));
    BuildPieceSetsPopup(menu, 1);
    DrawFrame(0);
    ClosePieceSetWindow();

    // 2. The lists in place of their placeholders.
    DialogHandler handler;
    handler.customProc = ConfigureDialogHandler;
    InstallCustomDialogHandler(&handler, sheet);
    configSHEET = ConfigSheet{};
    configSHEET.window = sheet;
    configSHEET.full = ReplacePlaceholder(sheet, FourCC("full"));
    configSHEET.used = ReplacePlaceholder(sheet, FourCC("used"));
    const SInt16 items = SInt16(CountMenuItems(menu));
    for (SInt16 i = 1; i <= items; i++) {
        Str255 text;
        if (NQP_IsMenuItemSeparator(menu, i)) {
            CopyString255(PStr("-"), text);
            configSHEET.separatorRow = i;
        } else {
            GetMenuItemText(menu, i, text);
        }
        AppendListRow(configSHEET.full, text);
    }
    for (SInt16 i = 0; i < level->numPieceSets && UInt32(i) < level->psetName.Size(); i++) {
        Str255 text;
        CopyString255(level->psetName[UInt32(i)], text);
        AppendListRow(configSHEET.used, text);
    }
    EnableSheetControl(FourCC("add "), false);
    EnableSheetControl(FourCC("rmve"), false);
    EnableSheetControl(FourCC("move"), false);

    // 3. Modal on the level window; the add and remove buttons keep it open.
    dlogPARAMS.bevelEndsDialog = 0;
    OSType command = RunStandardDialog(sheet, window, 1);

    // 5. The level takes the list.
    if (command == FourCC("ok  ")) {
        const SInt16 rows = std::min<SInt16>(CountListRows(configSHEET.used), kMaxLevelPieceSets);
        Array<Str31> psetName(UInt32(rows), "psetName");
        for (SInt16 r = 1; r <= rows; r++) {
            Str255 text;
            GetListRowText(configSHEET.used, r, text);
            if (text[0] > 31) text[0] = 31;
            CopyString(text, psetName[UInt32(r - 1)]);
        }
        FreeLevelReducedPictures(level);
        level->DisposePieceSets();
        if (ReInitPieceSets(SInt8(rows), psetName) == kPieceSetsLoadFailed) {
            // The level has its previous sets again and is left as it was.
            command = FourCC("not!");
        } else {
            LevelChanged();
            Redraw();
        }
    }
    // 6.
    HideWindow(sheet);
    handler.Dispose();
    configSHEET = ConfigSheet{};
    DisposeWindow(sheet);
    DisposeMenu(menu);
    return command;
}

// ---- sounds ---------------------------------------------------------------------------

SInt16 LoadSound_Editor(ALSound* sound, const char* name)
{
    if (!sound || !name) return -1;
    // The editor's own sounds are decoded once a run: every level window
    // takes the same five, and decoding them was a good part of its opening.
    static std::map<std::string, std::unique_ptr<NQSndCommand>> decoded;
    const std::string path = GetResourcesPath() + "/Sounds/" + name + ".ogg";
    auto found = decoded.find(path);
    if (found == decoded.end()) {
        auto command = std::make_unique<NQSndCommand>();
        const SInt16 err = LoadSoundFile(command.get(), path.c_str());
        if (err != 0) return err;
        found = decoded.emplace(path, std::move(command)).first;
    }
    SetupALSound(sound, &found->second->command, 0, nullptr);
    return 0;
}

UInt32 NextChan_Editor()
{
    return NextALSource(1);
}

void PlaySound_Editor(ALSound* sound, UInt32 chan, Rect* where, float, float, UInt8 flag)
{
    if (!sound) return;
    const Rect& r = where ? *where : mainRECT;
    Point centre{SInt16(r.top + (r.bottom - r.top) / 2), SInt16(r.left + (r.right - r.left) / 2)};
    PlaySound2D(sound->Buffer(0), chan, &centre, 1.0f, 1.0f, flag);
}

void DisposeSound_Editor(ALSound* sound)
{
    if (sound) sound->Dispose(-1);
}

// ---- the current layer ----------------------------------------------------------------------

void Menu_SelectLayer(SInt8 layer, bool clearChosen)
{
    MenuRef menu = GetMenuHandle(kLayerMenuID);
    if (!menu) return;
    if (levelEDIT) PlaySound_Editor(&levelEDIT->switchSnd, NextChan_Editor(), nullptr, 1.0f, 1.0f, 0);
    if (levelEDIT) levelEDIT->layer = layer;
    // Dimmed, the view shows which layer is current.
    if (levelEDIT && levelEDIT->dimOtherLayers) levelEDIT->DrawWindow(1);
    if (levelEDIT)
        ShowLayerMarks(levelEDIT);
    else
        SetMarkItems(kLayerMenuID, MenuMark::kLayer, layer);
    if (psetWIND) {
        const Rect whole = GetPortRect(psetWIND);
        InvalWindowRect(psetWIND, whole);
    }
    if (clearChosen && levelEDIT) levelEDIT->NullChosen();
}

void ShowLayerMarks(const LevelEditor* editor)
{
    const int layer = editor ? editor->layer : -1;
    SetMarkItems(kLayerMenuID, MenuMark::kLayer, layer);
    SetMarkBits(kShownLayersMenuID, MenuMark::kLockedLayer,
                layer >= 0 && (editor->lockedLayers >> layer) & 1 ? 1u : 0u);
    SetMarkBits(kShownLayersMenuID, MenuMark::kShownLayer, editor ? ~UInt32(editor->hiddenLayers) : 0u);
    SetMarkBits(kShownLayersMenuID, MenuMark::kDimmedLayers, editor && editor->dimOtherLayers ? 1u : 0u);
}

void LevelEditor::SetHiddenLayers(UInt16 hidden)
{
    const UInt16 was = hiddenLayers;
    hiddenLayers = UInt16(hidden & 0x1FF);
    DrawShownLayers(was);
    ShowLayerMarks(this);
}

void LevelEditor::ToggleDimOtherLayers()
{
    dimOtherLayers = !dimOtherLayers;
    DrawWindow(1);
    ShowLayerMarks(this);
}

void LevelEditor::ToggleLockLayer()
{
    if (layer < 0 || layer >= 9) return;
    lockedLayers = UInt16(lockedLayers ^ (1u << layer));
    ShowLayerMarks(this);
}

bool LevelEditor::RefusedByLock(const char* what, SInt8 onLayer)
{
    const SInt8 l = onLayer < 0 ? layer : onLayer;
    if (l < 0 || l >= 9 || !((lockedLayers >> l) & 1)) return false;
    const std::string layerName = MenuItemTitle(CommandAfter(MenuCommand::kScenery, l));
    ParamText_(PStr(layerName.c_str()), PStr(what), PStr(""), PStr(""));
    AlertDialog("The ^0 layer is locked in this window, so ^1 changed nothing.",
                "Choose View > Layers > Lock Layer to unlock it.", "OK");
    return true;
}

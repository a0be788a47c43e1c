#include "LevelEditorApp.h"

#include <malloc.h>

#include <cstring>
#include <string>
#include <vector>

#include "AppSlots.h"
#include "FaultSeams.h"
#include "Globals.h"
#include "LevelEditor.h"
#include "NQ_BasicUtils.h"
#include "NQ_Cursors.h"
#include "NQ_Dialogs.h"
#include "NQ_Engine.h"
#include "NQ_EventHandler.h"
#include "NQ_Globals.h"
#include "NQ_Menus.h"
#include "NQ_PixMaps.h"
#include "NQ_ProgramUtils.h"
#include "NQ_StringUtils.h"
#include "NQP_App.h"
#include "NQP_Dialog.h"
#include "NQP_Events.h"
#include "NQP_Accessible.h"
#include "NQP_Window.h"
#include "NQ_MacRoman.h"
#include "NQ_Windows.h"
#include "Preferences.h"
#include "LevelFiles.h"
#include "SkyScenes.h"
#include "MenuTable.h"
#include "LevelMenus.h"
#include "LevelView.h"
#include "LevelViewSize.h"
#include "LevelZoom.h"

void ReleaseLevelWindowData(L_WindowData* data)
{
    // A picture map lent for a read that did not finish goes with it; the
    // level would forget it when disposed.
    EndSkyPictureMap(data->windLevel.skyMap);
    FreeLevelReducedPictures(&data->windLevel);
    data->windLevel.Dispose();
    DestroyPixMap(&data->buildPmap);
    ReleaseSkyScene(&data->scenePmap);
}

namespace {

// Every window, front to back, as a list that survives windows closing.
std::vector<WindowRef> WindowList()
{
    std::vector<WindowRef> list;
    for (NQPWindow* w = NQP_FrontWindow(); w; w = NQP_NextWindow(w))
        list.push_back(EngineWindow(w));
    return list;
}

bool StillOpen(WindowRef window)
{
    return NQP_IsWindow(PlatformWindow(window));
}

void ShowSystemCursor()
{
    if (!cursorVIS) {
        ShowCursor();
        cursorVIS = 1;
    }
}

} // namespace

// ---- the record ---------------------------------------------------------------------------

L_WindowData::L_WindowData() : buildPmap(nullptr), scenePmap(nullptr) {}

L_WindowData::~L_WindowData() {}

// ---- recognising level windows ----------------------------------------------------------

void SetLevelWindowRecord(WindowRef window, L_WindowData* data)
{
    NQPWindow* w = window ? PlatformWindow(window) : nullptr;
    NQP_SetWindowRefCon(w, data);
    NQP_SetWindowKind(w, data ? kLevelWindowKind : 0);
}

L_WindowData* LevelWindowRecord(WindowRef window)
{
    NQPWindow* w = window ? PlatformWindow(window) : nullptr;
    if (!w || NQP_GetWindowKind(w) != kLevelWindowKind) return nullptr;
    return static_cast<L_WindowData*>(NQP_GetWindowRefCon(w));
}

Boolean IsLevelWindow(WindowRef window)
{
    return LevelWindowRecord(window) != nullptr;
}

UInt16 CountLevelWindows()
{
    UInt16 n = 0;
    for (NQPWindow* w = NQP_FrontWindow(); w; w = NQP_NextWindow(w))
        if (LevelWindowRecord(EngineWindow(w))) ++n;
    return n;
}

// ---- the window's events ------------------------------------------------------------------

OSStatus InstallLevelWindowHandler(WindowRef window)
{
    NQPTarget* target = NQP_GetWindowTarget(PlatformWindow(window));
    if (!target) return -1;
    for (UInt32 kind : {UInt32(kNQPWindowActivated), UInt32(kNQPWindowDrawContent),
                        UInt32(kNQPWindowClickCloseRgn), UInt32(kNQPWindowBoundsChanging)})
        if (!NQP_InstallEventHandler(target, kNQPClassWindow, kind, LevelWindowHandler, window)) return -1;
    return noErr;
}

OSStatus LevelWindowHandler(NQPTarget*, const NQPEvent* event, void* userData)
{
    if (!event || event->eventClass != kNQPClassWindow) return noErr;
    WindowRef window = static_cast<WindowRef>(userData);
    L_WindowData* data = LevelWindowRecord(window);
    if (!data) return -1;
    switch (event->kind) {
    case kNQPWindowActivated:
        SelectLevelWindow(window);
        break;
    case kNQPWindowDrawContent:
        data->windEditor.DrawWindow(1);
        break;
    case kNQPWindowBoundsChanging: {
        // The window takes the size of the view it can show.
        NQPRect now{}, before{};
        if (!NQP_GetChangingBounds(PlatformWindow(window), &now, &before)) break;
        if (!SetViewSize(data, now.right - now.left, now.bottom - now.top)) {
            NQP_SetChangingBounds(PlatformWindow(window), before);
            break;
        }
        const Rect view = data->windLevel.destRect;
        // The next level window opens at this size, in this run and the next.
        PREFS.levelWindowSize = Point{view.bottom, view.right};
        NQP_SetChangingBounds(
            PlatformWindow(window),
            NQPRect{now.top, now.left, SInt16(now.top + view.bottom), SInt16(now.left + view.right)});
        break;
    }
    case kNQPWindowClickCloseRgn:
        if (NQP_TrackGoAway(PlatformWindow(window), event->where)) {
            const NQPCommandTitleScope command("Close");
            CloseLevelWindow(window);
            NQFlushEvents(kMouseAndKeyEvents, 0, &theEVENT);
        }
        break;
    default:
        break;
    }
    return noErr;
}

// ---- selecting ---------------------------------------------------------------------------

void SetCurrentLevelEditor(LevelEditor* editor)
{
    if (levelEDIT && levelEDIT != editor) {
        PushPort();
        levelEDIT->HideEditFrame();
        PopPort();
    }
    levelEDIT = editor;
}

void SelectLevelWindow(WindowRef window)
{
    L_WindowData* data = LevelWindowRecord(window);
    if (!data) return;
    SetCurrentLevelEditor(&data->windEditor);
    levelEDIT->SetWindow(window);
    levelEDIT->level = &data->windLevel;
    levelEDIT->levelExtra = &data->windExtra;
    NQP_SelectWindow(PlatformWindow(window));
    SetPort_Window(window);
    EnableLevelMenus_App();
}

void ActivateWindow(WindowRef window)
{
    NQPWindow* w = PlatformWindow(window);
    if (!NQP_IsWindow(w)) return;
    // A level window is made current as a click on it does; windows here
    // have no grow box, so there is no grow icon to draw.
    if (IsLevelWindow(window))
        SelectLevelWindow(window);
    else
        NQP_SelectWindow(w);
    activeWIND = window;
}

void SelectTopLevelWindow()
{
    // The active document window is made current: a level window through its
    // selection, even when it was active already (a window behind it closed);
    // the preview, or nothing, leaves no editor current.
    WindowRef active = EngineWindow(NQP_ActiveWindow());
    if (IsLevelWindow(active)) {
        SelectLevelWindow(active);
        return;
    }
    SetCurrentLevelEditor(nullptr);
    BuildPieceSetsMenu();
    ClosePieceSetWindow();
}

void MakePreviewCurrent()
{
    ClosePieceSetWindow();
    if (previewWIND) {
        NQP_SelectWindow(PlatformWindow(previewWIND));
        SetPort_Window(previewWIND);
    }
    DisableLevelMenus_App(0);
    SetCurrentLevelEditor(nullptr);
    BuildPieceSetsMenu();
}

OSStatus WindowActivatedHandler(NQPTarget*, const NQPEvent* event, void*)
{
    if (event && previewWIND && EngineWindow(event->window) == previewWIND && levelEDIT) MakePreviewCurrent();
    return kNQPEventNotHandled;
}

void InstallWindowActivatedHandler()
{
    static bool installed = false;
    if (installed) return;
    installed = NQP_InstallEventHandler(NQP_ApplicationTarget(), kNQPClassWindow, kNQPWindowActivated,
                                        WindowActivatedHandler, nullptr) != nullptr;
}

// ---- closing -------------------------------------------------------------------------------

namespace {
// A quit signal ended a question of the quit: nobody is there to answer the rest.
bool quitUnanswered = false;
} // namespace

UInt8 CloseLevelWindow(WindowRef window)
{
    if (!window) return 0;
    L_WindowData* data = LevelWindowRecord(window);
    if (!data) {
        ErrorDialog("Window is not a level window!", "CloseLevelWindow()", 0, 1);
        return 0;
    }
    LevelEditor& editor = data->windEditor;
    editor.DrawWindow(1);

    // Once a quit went unanswered the windows after it close without asking.
    if (editor.changed && !(applQUIT && quitUnanswered)) {
        SelectLevelWindow(window);
        const UInt32 signals = NQP_QuitSignalCount();
        const OSType answer = Menu_SaveLevel(true, true);
        if (answer == FourCC("dont") && faultSEAMS.windowLeftOpen) return 0;
        if (answer == FourCC("not!")) {
            // A quit signal that ended the quit's own question quits on
            // without saving: nothing is written that nobody confirmed, and
            // nothing thrown away that nobody gave up: the unsaved levels
            // keep their recovery copies for the next start.
            const bool signalled = applQUIT && NQP_QuitSignalCount() != signals;
            if (!signalled) {
                applQUIT = 0;
                return 0;
            }
            quitUnanswered = true;
            KeepUnsavedWork_App();
        }
    }
    if (CountLevelWindows() == 1) {
        ClosePieceSetWindow();
        ShowLaunchPalette_App();
    }
    ShowSystemCursor();

    Str255 title;
    data->windLevel.GetName(title);
    if (MenuRef levels = GetMenuHandle(kLevelMenuID)) CheckMenuItemByText(levels, title, 0, firstLevelITEM);
    DisableLevelMenus_App(previewWIND ? 0 : 1);

    if (appSLOTS.levelWindowClosing) appSLOTS.levelWindowClosing(editor, CountLevelWindows() == 1);
    ReleaseLevelWindowData(data);
    editor.level = nullptr;
    editor.levelExtra = nullptr;
    // No pointer to the editor outlives its record.
    if (levelEDIT == &editor) levelEDIT = nullptr;
    SetLevelWindowRecord(window, nullptr);
    delete data;
    DisposeWindow(window);
    SelectTopLevelWindow();
    if (appSLOTS.levelWindowClosed) appSLOTS.levelWindowClosed();
    // A window's maps leave holes the allocator would keep: they go back to the system.
    malloc_trim(0);
    return 1;
}

// ---- remembering the open windows ----------------------------------------------------------

void SaveRecentWindows()
{
    const UInt16 count = CountLevelWindows();
    PREFS.recentWindow.ManualInit(count);
    PREFS.recentWindow.SetName("PREFS.recentWindow", -1);
    UInt32 i = 0;
    for (NQPWindow* w = NQP_FrontWindow(); w && i < count; w = NQP_NextWindow(w)) {
        L_WindowData* data = LevelWindowRecord(EngineWindow(w));
        if (!data) continue;
        Str255 name;
        data->windLevel.GetName(name);
        if (name[0] > 31) name[0] = 31;
        std::memcpy(PREFS.recentWindow[i], name, size_t(name[0]) + 1);
        ++i;
    }
}

void RestoreRecentWindows()
{
    MenuRef levels = GetMenuHandle(kLevelMenuID);
    if (!levels) return;
    for (UInt32 n = 0; n < PREFS.recentWindow.Size(); ++n) {
        const SInt16 last = SInt16(CountMenuItems(levels));
        for (SInt16 item = firstLevelITEM; item <= last; ++item) {
            Str255 text;
            GetMenuItemText(levels, item, text);
            const unsigned char* want = PREFS.recentWindow[n];
            if (text[0] == want[0] && std::memcmp(text + 1, want + 1, want[0]) == 0) Menu_OpenLevel(item);
        }
    }
}

// ---- the piece-set palette window ----------------------------------------------------------

namespace {
// Where the designer last dragged the piece-set palette: it opens there again
// for the rest of the session.
bool palettePlaced = false;
NQPRect paletteAt{};
} // namespace

std::string PaletteCellName(PieceSet* set, SInt32 index, bool keptOnly)
{
    return keptOnly ? KeptPieceName(set, index) : Capitalized(PieceName(set, index));
}

void PublishPaletteParts(PieceSet* set)
{
    if (!psetWIND || !set) return;
    std::vector<NQPAccessiblePart> parts;
    const SInt32 columns = set->PiecesH(), rows = set->PiecesV();
    for (SInt32 i = 0; i < columns * rows && i < set->NumPieces(); ++i) {
        NQPAccessiblePart part;
        part.name = PaletteCellName(set, i);
        const SInt16 left = SInt16(i % columns * smallEditSIZE), top = SInt16(i / columns * smallEditSIZE);
        part.bounds = NQPRect{top, left, SInt16(top + smallEditSIZE), SInt16(left + smallEditSIZE)};
        part.role = kNQPPartItem;
        part.focused = levelEDIT && i == levelEDIT->paletteColumn + levelEDIT->paletteRow * columns;
        parts.push_back(std::move(part));
    }
    NQP_SetAccessibleParts(PlatformWindow(psetWIND), parts);
    // The panel the keyboard comes to is named by its set.
    NQP_SetAccessibleName(PlatformWindow(psetWIND), PStrToUTF8(set->name).c_str());
}

void OpenPieceSetWindow(const NQPRect* at)
{
    Level* level = levelEDIT ? levelEDIT->level : nullptr;
    PieceSet* set = nullptr;
    if (level && level->NumPieceSets() > 0 && levelEDIT->curPset >= 0 &&
        levelEDIT->curPset < level->NumPieceSets())
        set = level->pset[UInt32(levelEDIT->curPset)];
    // A slot can hold no set: one that did not load and that the user kept.
    if (!set) {
        const SInt8 slot = level ? levelEDIT->curPset : SInt8(-1);
        if (level && level->NumPieceSets() <= 0)
            levelEDIT->SayRefused("This level has no piece set for the palette to show: add one with "
                                  "Piece Sets > Configure Piece Sets.");
        else if (slot >= 0 && slot < level->NumPieceSets() && UInt32(slot) < level->psetName.Size())
            levelEDIT->SayRefused(
                "The piece set \"" + PStrToUTF8(level->psetName[UInt32(slot)]) +
                "\" did not load, so the palette cannot show it: put its files back, or take it "
                "out with Piece Sets > Configure Piece Sets.");
        else
            Beep();
        return;
    }
    if (psetWIND) return;
    const SInt16 c = set->PiecesH(), r = set->PiecesV();
    ShowSystemCursor();
    PlaySound_Editor(&levelEDIT->switchSnd, NextChan_Editor(), nullptr, 1.0f, 1.0f, 0);
    const SInt16 width = SInt16(c * smallEditSIZE), height = SInt16(r * smallEditSIZE);
    const NQPRect* placed = at ? at : palettePlaced ? &paletteAt : nullptr;
    const NQPPoint place = placed ? NQPPoint{placed->top, placed->left} : NQPPoint{32, 24};
    NQPWindow* w =
        NQP_NewWindow(place.h, place.v, width, height, SInt16(APPL.depth),
                      (faultSEAMS.paletteBehind ? 0u : unsigned(kNQPWindowFloating)) | kNQPWindowHasCloseBox);
    if (!w) return;
    // Until the designer places it, it opens beside the level's view, not over it.
    if (placed) NQP_MoveWindow(w, place.h, place.v);
    psetWIND = EngineWindow(w);
    if (!placed) PlacePaletteBeside(levelEDIT->window);
    SetWTitle(psetWIND, set->name);
    PublishPaletteParts(set);
    NQP_ShowWindow(w);
    if (!faultSEAMS.paletteBehind) NQP_SelectWindow(w);
    ShowPieceSetTools();
}

void PlacePaletteBeside(WindowRef level)
{
    if (!psetWIND || !level || palettePlaced || NQP_WindowMovedByUser(PlatformWindow(psetWIND))) return;
    NQP_PlaceBeside(PlatformWindow(psetWIND), PlatformWindow(level));
}

void ForgetPalettePlace()
{
    palettePlaced = false;
}

void ClosePieceSetWindow()
{
    if (!psetWIND) return;
    if (NQP_WindowMovedByUser(PlatformWindow(psetWIND))) {
        palettePlaced = true;
        paletteAt = NQP_GetWindowContentBounds(PlatformWindow(psetWIND));
    }
    DisposeWindow(psetWIND);
    psetWIND = nullptr;
    if (levelEDIT) PlaySound_Editor(&levelEDIT->switchSnd, NextChan_Editor(), nullptr, 1.0f, 1.0f, 0);
    ShowPieceSetTools();
}

// ---- walks over the open levels --------------------------------------------------------------

UInt8 SaveOpenLevels(UInt8 ask)
{
    const bool paletteOpen = psetWIND != nullptr;
    WindowRef noted = levelEDIT ? levelEDIT->window : nullptr;
    // Every answer counts: a Cancel on one level is not undone by a save of the next.
    bool allSaved = true;
    for (WindowRef window : WindowList()) {
        if (!StillOpen(window)) continue;
        L_WindowData* data = LevelWindowRecord(window);
        if (!data || !data->windEditor.changed) continue;
        if (!levelEDIT || levelEDIT->window != window) SelectLevelWindow(window);
        if (Menu_SaveLevel(false, ask) != FourCC("ok  ")) allSaved = false;
    }
    if (noted && StillOpen(noted)) SelectLevelWindow(noted);
    if (paletteOpen && !psetWIND && !allSaved) OpenPieceSetWindow();
    return allSaved ? 1 : 0;
}

bool OpenLevelsSavedFor(const char* command)
{
    if (SaveOpenLevels(1)) return true;
    ParamText_(PStr(command), PStr(""), PStr(""), PStr(""));
    AlertDialog("^0 was not done: it needs every open level saved first, and one was not.",
                "Save the level, or close it without saving, then choose ^0 again.", "OK");
    return false;
}

void UpdateOpenLevels(UInt8 revert, const char* skyMapName)
{
    const bool clearSky = skyMapName && *skyMapName;
    for (WindowRef window : WindowList()) {
        L_WindowData* data = StillOpen(window) ? LevelWindowRecord(window) : nullptr;
        if (data) {
            Level& level = data->windLevel;
            if (clearSky && std::strlen(skyMapName) == level.skyMap.name[0] &&
                std::memcmp(level.skyMap.name + 1, skyMapName, level.skyMap.name[0]) == 0) {
                level.skyMap.name[0] = 0;
                // A save that failed has said so; the level keeps its change to save later.
                if (level.Save(levelsFILE) != 0) data->windEditor.LevelChanged();
            }
            if (revert) data->windEditor.RevertLevel();
            data->windEditor.Redraw();
        }
        SystemIdle();
    }
}

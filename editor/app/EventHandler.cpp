#include "EventHandler.h"

#include <cstring>
#include <vector>

#include "Clipboard.h"
#include "Commands.h"
#include "FaultSeams.h"
#include "Globals.h"
#include "HelpScreen.h"
#include "LaunchScreen.h"
#include "LevelEditor.h"
#include "RandomBrushPick.h"
#include "LevelEditorApp.h"
#include "LevelMenus.h"
#include "LevelFill.h"
#include "LevelFilesOnDisk.h"
#include "LevelKeyboard.h"
#include "LevelTools.h"
#include "LevelOverview.h"
#include "WorldWindow.h"
#include "LevelZoom.h"
#include "Menus.h"
#include "PaletteKeys.h"
#include "NQ_BasicUtils.h"
#include "NQ_Engine.h"
#include "NQ_Dialogs.h"
#include "NQ_Levels.h"
#include "NQ_EventHandler.h"
#include "NQ_Globals.h"
#include "NQ_InterfaceBuilder.h"
#include "NQ_Keyboards.h"
#include "NQ_MacRoman.h"
#include "NQ_PixMaps.h"
#include "NQ_ProgramUtils.h"
#include "NQ_ScreensGL.h"
#include "NQ_Audio.h"
#include "NQ_StringUtils.h"
#include "NQP_App.h"
#include "NQP_Dialog.h"
#include "NQP_Events.h"
#include "NQP_Menus.h"
#include "NQP_Window.h"
#include "ToolsScreen.h"
#include "ScrollBars.h"
#include "NQ_Menus.h"
#include "NQ_Sprites.h"
#include "NQ_SpriteKernels.h"
#include "NQ_Windows.h"
#include "PieceParams.h"
#include "Preferences.h"
#include "MenuTable.h"
#include "PieceCommands.h"
#include "Recovery.h"
#include "ShadowsEditor.h"
#include <algorithm>
#include <string>

namespace {

constexpr UInt8 kKeypadStar = 67;
constexpr UInt8 kEscapeKey = 53;
constexpr UInt8 kUKey = 32;

// Gives the system its time until the next tick or the next input.
void IdleOneTick()
{
    SystemIdle();
    NQP_IdleUntilNextTick();
}

// The preview's walls view over the level view while keypad * is held; the
// preview's own picture is put back after the release.
void ShowPreviewWalls()
{
    NQPPort* port = NQP_GetWindowPort(PlatformWindow(previewWIND));
    if (!port || !previewWallsPMAP) return;
    const PixMap& map = port->pixMap;
    Rect area;
    const Rect bounds = ToRect(map.bounds);
    if (!SectRect(&viewRECT, &bounds, &area)) return;
    const size_t bytesPerPixel = size_t(map.pixelSize / 8);
    const size_t rowBytes = size_t(area.right - area.left) * bytesPerPixel;
    std::vector<UInt8> saved(rowBytes * size_t(area.bottom - area.top));
    auto row = [&](SInt16 v) {
        return static_cast<UInt8*>(map.baseAddr) + size_t(v - bounds.top) * size_t(map.rowBytes) +
               size_t(area.left - bounds.left) * bytesPerPixel;
    };
    for (SInt16 v = area.top; v < area.bottom; ++v)
        std::memcpy(saved.data() + size_t(v - area.top) * rowBytes, row(v), rowBytes);

    CopyBits(previewWallsPMAP, &map, &viewRECT, &viewRECT, srcCopy, nullptr);
    FlushWindow(previewWIND, &viewRECT);
    while (KeyDown(kKeypadStar))
        IdleOneTick();

    if (!NQP_IsWindow(PlatformWindow(previewWIND))) return;
    for (SInt16 v = area.top; v < area.bottom; ++v)
        std::memcpy(row(v), saved.data() + size_t(v - area.top) * rowBytes, rowBytes);
    FlushWindow(previewWIND, &viewRECT);
}

// ---- passes that can find nothing ----

// Each file left out of a listing since the last alert, once: its folder, its
// disk name and why it was left out (empty: a name with no Mac Roman form).
struct Unlisted
{
    std::string folder, diskName, reason;
    bool operator==(const Unlisted&) const = default;
};
std::vector<Unlisted> unlistedNAMES;
constexpr size_t kUnlistedShown = 5;

// A control that changes with time alone: a press asked for, a held press
// that repeats. (A press's flash and its fade stay as the press left them
// until the next input: nothing counts them down with time.)
template <class Button> bool Animating(const Array<Button>& buttons)
{
    for (UInt32 i = 0; i < buttons.Size(); ++i) {
        const ControlGL& b = buttons[i];
        if (b.pressRequest || (b.repeat && b.pressed)) return true;
    }
    return false;
}

bool PaletteControlsAnimating()
{
    return Animating(toolsSCREEN.buttons) || Animating(launchSCREEN.buttons) ||
           Animating(helpSCREEN.navButtons) || Animating(helpSCREEN.pickButtons);
}

// Whether the palettes' controls changed with time alone as the last whole
// pass left them, and the presses asked for by then. Their counters move only
// in whole passes, and a press asked for since is counted: a pass that may be
// left out reads these instead of every control.
bool controlsAnimatingAtPassEnd = true;
UInt64 pressesAtPassEnd = ~UInt64(0);

// Whether anything shown changes with time alone now: the palettes' flashes
// and presses. (The blinks of the level window are stepped apart: most of
// their steps draw nothing.)
bool SomethingRunsOnTheClock()
{
    if (pieceEditMODE || ToolPressUnderWay() || pressedCONTROL || firstCONTROL || quitEVENT ||
        !unlistedNAMES.empty())
        return true;
    return controlsAnimatingAtPassEnd || ControlPressesAsked() != pressesAtPassEnd;
}

// The input generation when the last whole pass ended; how many whole passes
// in a row began with no input since the one before and ended with none
// either; how many passes since the last whole one were left out.
UInt64 passEndedAt = ~UInt64(0), keysAtPassEnd = ~UInt64(0);
int settledPasses = 0, passesLeftOut = 0;
Byte frontAtPassEnd = 0;
// A whole pass runs at least this often all the same (every second): what the
// program reads of the mouse, keys and windows changes only with input, and
// what changes with time alone is looked at in every pass left out.
constexpr int kMostPassesLeftOut = 60;

// A pass after a whole pass that found nothing new, with no input since (no
// event, nothing the toolkit delivered, no key or button held, no press taken
// or read out), nothing running on the clock but blink steps that draw
// nothing, and the program as much in front as then, can only find nothing
// again: its handlers, screens, level window loop and palette frames are
// left out.
bool PassCanFindNothing()
{
    return settledPasses > 0 && passesLeftOut < kMostPassesLeftOut && theEVENT.what == nullEvent &&
           InputGeneration() == passEndedAt && KeyStateChanges() == keysAtPassEnd && !AnyKeyHeld() &&
           !NQP_MenuChoicePending() && IsFrontProcess() == frontAtPassEnd && !SomethingRunsOnTheClock() &&
           (!levelEDIT || levelEDIT->TakeBlinkStepsThatDrawNothing());
}

bool passesSleep = false;

// After a pass that could find nothing: unless a blink shows, the next wait
// sleeps until input comes or the first of the clock's own work is due (a
// look at the open levels' files, the kept pictures let go, the sound device
// rested); the recovery copies keep their own timer.
void SleepUntilSomethingIsDue()
{
    if (!passesSleep || (levelEDIT && levelEDIT->BlinksInSight()) || WorldLooksEveryTick()) return;
    const UInt32 now = TickCount();
    UInt32 due = 0;
    auto take = [&](UInt32 tick) {
        if (tick && (!due || SInt32(tick - due) < 0)) due = tick;
    };
    take(LevelFilesLookDue());
    take(LayerPicturesDue());
    if (const SInt32 ticks = TicksUntilAudioDeviceRests(); ticks >= 0) take((now + UInt32(ticks)) | 1);
    // Due now: the next tick's pass takes it.
    if (due && SInt32(due - now) <= 1) return;
    SleepAtNextWait(due);
}

} // namespace

// ---- the pass ------------------------------------------------------------------------------

void MainLoopPass()
{
    SpinWhenAsked();
    GetEvent(everyEvent, &theEVENT);
    RecoveryPass();
    KeepLayerPicturesPass();
    SavePreferencesWhenChanged();
    // A level read again, or words about its file, are drawn by a whole pass.
    if (FollowLevelFilesOnDisk()) settledPasses = 0;
    if (PassCanFindNothing()) {
        ++passesLeftOut;
        RestAudioDeviceWhenQuiet();
        SleepUntilSomethingIsDue();
        return;
    }
    const UInt64 began = InputGeneration(), keysBegan = KeyStateChanges();
    // A press not yet read out counts as new until a whole pass leaves it as
    // it found it: then no part of the pass reads it.
    const bool nothingNew = began == passEndedAt && keysBegan == keysAtPassEnd &&
                            theEVENT.what == nullEvent && !AnyKeyHeld() && !NQP_MenuChoicePending();
    passesLeftOut = 0;
    // A key the help or the launch palette takes is its own: it reaches neither the
    // menus nor the level.
    if (HelpWindow::TakeKey() || LaunchWindow::TakeKey()) theEVENT.what = nullEvent;
    HandleEvents();
    ProcessScreens();
    PaletteKeys();
    OverviewKeys();
    WorldKeys();
    if (levelEDIT) levelEDIT->EventLoop();
    WorldPass();
    if (IsFrontProcess()) {
        if (previewWIND && EngineWindow(NQP_ActiveWindow()) == previewWIND && KeyEvent(kKeypadStar, -1))
            ShowPreviewWalls();
        // Escape closes the preview in front; elsewhere it drops the pieces held.
        const bool previewInFront = previewWIND && EngineWindow(NQP_ActiveWindow()) == previewWIND;
        if (KeyEvent(kEscapeKey, -1)) {
            if (previewInFront)
                ClosePreviewWindow();
            else
                ClearClipboardPieces();
        }
    }
    DrawPalettes();
    RestAudioDeviceWhenQuiet();
    passEndedAt = InputGeneration();
    keysAtPassEnd = KeyStateChanges();
    frontAtPassEnd = IsFrontProcess();
    controlsAnimatingAtPassEnd = PaletteControlsAnimating();
    pressesAtPassEnd = ControlPressesAsked();
    settledPasses = nothingNew && passEndedAt == began && keysAtPassEnd == keysBegan ? settledPasses + 1 : 0;
}

void LetPassesSleep(bool sleep)
{
    passesSleep = sleep;
}

void DrawPalettes()
{
    ToolsWindow::Draw();
    LaunchWindow::Draw();
    HelpWindow::Draw();
}

// ---- the per-pass hook ---------------------------------------------------------------------

Byte CustomEvents()
{
    if (quitEVENT) {
        quitEVENT = 0;
        applQUIT = 1;
        ClosePreviewWindow();
        SaveRecentWindows();
        const NQPCommandTitleScope command("Quit");
        // Ctrl+Q typed again at a save question is this same quit.
        NQP_SetAnsweringQuit(true);
        while (applQUIT && levelEDIT)
            CloseLevelWindow(levelEDIT->window);
        NQP_SetAnsweringQuit(false);
    }
    CustomClick();
    CustomUpdate();
    CustomMenus();
    CustomKeys();
    CustomSuspend();
    const Byte resumed = CustomResume();
    TellUnlistedNames();
    return resumed;
}

// ---- files no listing can show ----------------------------------------------------------------

void NoteUnlistedName(const std::string& folder, const char* diskName)
{
    NoteUnlistedName(folder, diskName, std::string());
}

void NoteUnlistedName(const std::string& folder, const char* diskName, const std::string& reason)
{
    if (!diskName) return;
    const Unlisted entry{folder, diskName, reason};
    if (std::find(unlistedNAMES.begin(), unlistedNAMES.end(), entry) == unlistedNAMES.end())
        unlistedNAMES.push_back(entry);
}

void TellUnlistedNames()
{
    if (unlistedNAMES.empty()) return;
    std::vector<std::pair<std::string, std::string>> names;
    bool onlyCharacters = true;
    for (const Unlisted& entry : unlistedNAMES) {
        names.emplace_back(entry.diskName, entry.reason);
        onlyCharacters = onlyCharacters && entry.reason.empty();
    }
    unlistedNAMES.clear();
    std::sort(names.begin(), names.end());
    // Each name whole, in its own characters: the alert grows to show them.
    std::string shown;
    for (size_t i = 0; i < names.size() && i < kUnlistedShown; ++i) {
        shown += (i ? ", \"" : "\"") + DiskNameShown(names[i].first) + "\"";
        if (!onlyCharacters)
            shown += " (" +
                     (names[i].second.empty()
                          ? std::string("its name holds characters the game's files cannot store")
                          : names[i].second) +
                     ")";
    }
    if (names.size() > kUnlistedShown) shown += Str(" and %u more", unsigned(names.size() - kUnlistedShown));
    shown += ". Rename them to list them.";
    AlertDialogUTF8(onlyCharacters ? "Some files are not listed: their names hold characters that the game's "
                                     "files cannot store."
                                   : "Some files are not listed: the editor cannot open them by their names.",
                    shown, "OK");
}

// ---- clicks ---------------------------------------------------------------------------------

UInt32 lastClick = 0xFFFFFFFF;
UInt32 lastPiece = 0xFFFFFFFF;

namespace {

constexpr long kExactlyControl = 140;
constexpr long kExactlyCommand = 136;
constexpr UInt8 kOptionKey = 139;
constexpr SInt16 kMaxBrushW = 20, kMaxBrushH = 15;

bool InRect(SInt32 h, SInt32 v, const Rect& r)
{
    return h >= r.left && h < r.right && v >= r.top && v < r.bottom;
}

void InvalWindow(WindowRef window, const Rect& r)
{
    if (window && !EmptyRect(&r)) InvalWindowRect(window, r);
}

// Shows the tag's text beside its rectangle's bottom-right corner.
void DisplayHelpTag(const HMHelpContentRec& tag)
{
    const unsigned char* s = tag.content[0].tagString;
    const std::string text(reinterpret_cast<const char*>(s + 1), s[0]);
    NQP_ShowHelpTag(NQPPoint{tag.absHotRect.bottom, tag.absHotRect.right}, text.c_str());
}

void PaletteSelection(SInt16 h, SInt16 v)
{
    LevelEditor* editor = levelEDIT;
    if (!editor || !psetWIND) return;
    const SInt16 cell = smallEditSIZE;
    const Rect clickCell{SInt16(v / cell * cell), SInt16(h / cell * cell), SInt16(v / cell * cell + cell),
                         SInt16(h / cell * cell + cell)};
    HMHelpContentRec tag;
    SetupHelpTag(&tag);
    SInt32 prevH = -1, prevV = -1;
    int changes = 0;
    bool tagShown = false;
    Rect clamp = GetPortRect(psetWIND);

    editor->SettlePaletteCellName();
    PushPort();
    SetPort_Window(psetWIND);
    UpdateWindow(psetWIND, nullptr);

    const bool inChosen = InRect(h, v, editor->chosenRect);
    bool stillInCell = false;
    if (inChosen) {
        for (;;) {
            const Point p = WindowMouse(psetWIND);
            stillInCell = InRect(p.h, p.v, clickCell);
            if (!NQP_Button() || !stillInCell) break;
            SystemIdle();
            NQP_IdleUntilNextTick();
        }
    }
    if (!(inChosen && stillInCell)) {
        BeginPaletteChoice(editor, clickCell);
        while (NQP_Button()) {
            Point m = WindowMouse(psetWIND);
            ContainPoint(&m, &clamp);
            const SInt32 ch = m.h / cell, cv = m.v / cell;
            if (ch != prevH || cv != prevV) {
                prevH = ch;
                prevV = cv;
                editor->DrawOutline();
                const SInt32 ah = clickCell.left / cell, av = clickCell.top / cell;
                // The brush holds no more than 20 x 15 pieces: the selection stops there.
                SInt32 left = std::min(ah, ch), right = std::max(ah, ch) + 1;
                SInt32 top = std::min(av, cv), bottom = std::max(av, cv) + 1;
                if (right - left > kMaxBrushW) {
                    if (ch < ah)
                        left = right - kMaxBrushW;
                    else
                        right = left + kMaxBrushW;
                }
                if (bottom - top > kMaxBrushH) {
                    if (cv < av)
                        top = bottom - kMaxBrushH;
                    else
                        bottom = top + kMaxBrushH;
                }
                editor->chosenRect = Rect{SInt16(top * cell), SInt16(left * cell), SInt16(bottom * cell),
                                          SInt16(right * cell)};
                if (changes > 0)
                    PlaySound_Editor(&editor->resizeSnd, NextChan_Editor(), nullptr, 1.0f, 1.0f, 0);
                editor->DrawOutline();
                FlushWindow(psetWIND, nullptr);
                if (changes > 0) {
                    Str255 text;
                    const std::string t = std::to_string(right - left) + " x " + std::to_string(bottom - top);
                    CopyCString(t.c_str(), text);
                    SetHelpTagString(&tag, text);
                    NQPPoint corner{editor->chosenRect.bottom, editor->chosenRect.right};
                    NQP_LocalToGlobal(PlatformWindow(psetWIND), &corner);
                    tag.absHotRect = Rect{corner.v, corner.h, corner.v, corner.h};
                    DisplayHelpTag(tag);
                    tagShown = true;
                }
                ++changes;
            }
            SystemIdle();
            NQP_IdleUntilNextTick();
        }
        if (tagShown) NQP_HideHelpTag();
        editor->SettlePaletteCellName();
        editor->FillBuffer(&editor->chosenRect);
        select_frameBlink = 0;
    }
    PopPort();

    const UInt32 now = TickCount();
    // No click yet is never a first one, however soon after start the next comes.
    if (lastClick != 0xFFFFFFFF && now - lastClick <= 29 && UInt32(editor->pieceBuff[0]) == lastPiece) {
        if (KeyDown(kOptionKey))
            Menu_EditAlpha();
        else
            Menu_EditShadows();
    }
    lastClick = TickCount();
    lastPiece = UInt32(editor->pieceBuff[0]);
    ShowPieceSetTools();
}

void ContentClick(WindowRef window, SInt16 h, SInt16 v)
{
    const bool otherWindow = !levelEDIT || levelEDIT->window != window;
    if (window) NQP_SelectWindow(PlatformWindow(window));
    if (window && IsLevelWindow(window)) {
        if (otherWindow || !levelEDIT) return;
        LevelEditor* editor = levelEDIT;
        // The keys held at the press choose the tool, though no pass has seen
        // them since: a press that comes with its modifier in one pass is not
        // the previous tool's.
        editor->FollowModifierKeys();
        ToolPress(*editor, Point{v, h}, false);
        return;
    }
    if (IsOverviewWindow(window)) {
        OverviewClick(h, v);
        return;
    }
    if (IsWorldWindow(window)) {
        WorldClick(h, v);
        return;
    }
    if (window && window == psetWIND) {
        if (ModifierEvent(kExactlyControl)) {
            Menu_SetPieceLayer(-1, 1);
            return;
        }
        // Ctrl+click: the piece joins the random brush's choice.
        if (ModifierEvent(kExactlyCommand)) {
            if (levelEDIT) AddPaletteCellToRandomBrush(*levelEDIT, h / smallEditSIZE, v / smallEditSIZE);
            return;
        }
        PaletteSelection(h, v);
        return;
    }
    if (window && window == previewWIND) MakePreviewCurrent();
}

} // namespace

void ZoomWindow(WindowRef window)
{
    if (!window) return;
    PushPort();
    SetPort_Window(window);
    Rect port = GetPortRect(window);
    EraseRect(&port);
    NQPWindow* w = PlatformWindow(window);
    if (!windZOOM) {
        NQPPoint topLeft{port.top, port.left}, bottomRight{port.bottom, port.right};
        NQP_LocalToGlobal(w, &topLeft);
        NQP_LocalToGlobal(w, &bottomRight);
        windSave = Rect{topLeft.v, topLeft.h, bottomRight.v, bottomRight.h};
        NQP_MoveWindow(w, 7, 43);
        SetLayoutWindow(&port);
        windZOOM = 1;
    } else {
        NQP_MoveWindow(w, windSave.left, windSave.top);
        windZOOM = 0;
    }
    InvalWindow(window, port);
    PopPort();
}

Rect* SetLayoutWindow(Rect* rect)
{
    return rect;
}

// ---- layout-window utilities ----------------------------------------------------------
// Kept from the layout-window design; nothing in the editor calls them.

void ZoomLayoutWindow() {}

OSType FieldsDialog(const char* name, const unsigned char* prompt, const char* okTitle,
                    const char* const* labels, Str255* values, int count, const SInt32* minimum,
                    const SInt32* maximum)
{
    if (count < 1 || count > 8 || !values || !labels) return FourCC("not!");
    const short width = 320, height = short(110 + 28 * count);
    Rect r = DlogPosition(width, height, 0);
    WindowRef w = NewStandardDialog(&r, PStr(""), 0);
    if (!w) return FourCC("not!");
    NQP_SetDialogName(PlatformWindow(w), name);
    const Rect local{0, 0, height, width};

    Rect pr{16, 20, 32, SInt16(width - 20)};
    NewDialogControl(w, &pr, 288, prompt, 0, 0, 0);
    std::vector<ControlRef> fields(size_t(count), nullptr);
    std::vector<NumberParams> numbers{size_t(count)};
    for (int i = 0; i < count; ++i) {
        const SInt16 top = SInt16(44 + 28 * i);
        Rect lr{SInt16(top + 3), 20, SInt16(top + 19), 130};
        NewDialogControl(w, &lr, 288, PStr(labels[i]), 0, 0, 0);
        Rect fr{top, 136, SInt16(top + 22), SInt16(width - 20)};
        fields[size_t(i)] = NewDialogControl(w, &fr, 272, values[i], 0, 0, 0);
        SetControlCommandID(fields[size_t(i)], FourCC("fld0") + UInt32(i + 1));
        if (minimum && maximum) {
            numbers[size_t(i)].minimum = float(minimum[i]);
            numbers[size_t(i)].maximum = float(maximum[i]);
            InstallNumberFieldHandler(fields[size_t(i)], &numbers[size_t(i)]);
        }
    }
    Rect okRect = ButtonPosition_Dlog(&local, 0), cancelRect = ButtonPosition_Dlog(&local, 1);
    SetDefaultControl(NewDialogControl(w, &okRect, 368, PStr(okTitle), 0, 0, 1), 1);
    SetCancelControl(NewDialogControl(w, &cancelRect, 368, PStr("Cancel"), 0, 0, 1), 1);
    SetKeyboardFocus(w, fields[0]);
    SelectControlText(fields[0], 0, 32767);

    const OSType result = RunStandardDialog(w, nullptr, 0);
    for (int i = 0; i < count; ++i) {
        if (minimum && maximum) ConstrainNumberField(fields[size_t(i)], &numbers[size_t(i)]);
        GetControlText(fields[size_t(i)], values[i]);
    }
    DisposeWindow(w);
    return result;
}

OSType DigitDialog(SInt32* number)
{
    Str255 value[1];
    NQ_NumToString(number ? *number : 0, value[0]);
    const char* labels[1] = {"Number:"};
    const SInt32 low[1] = {0}, high[1] = {32767};
    const OSType result = FieldsDialog("Digit", PStr("Enter a number:"), "OK", labels, value, 1, low, high);
    if (result == FourCC("ok  ") && number) NQ_StringToNum(value[0], number);
    return result;
}

OSType AlignPointDialog(Point* point)
{
    Str255 values[2];
    NQ_NumToString(point ? point->h : 0, values[0]);
    NQ_NumToString(point ? point->v : 0, values[1]);
    const char* labels[2] = {"Horizontal:", "Vertical:"};
    const SInt32 low[2] = {-32768, -32768}, high[2] = {32767, 32767};
    const OSType result =
        FieldsDialog("Alignment Point", PStr("Alignment Point:"), "OK", labels, values, 2, low, high);
    if (result == FourCC("ok  ") && point) {
        SInt32 h = 0, v = 0;
        NQ_StringToNum(values[0], &h);
        NQ_StringToNum(values[1], &v);
        point->h = SInt16(h);
        point->v = SInt16(v);
    }
    return result;
}

Point GetWindowPosition(WindowRef window)
{
    NQPWindow* w = PlatformWindow(window);
    if (!NQP_IsWindow(w)) return Point{0, 0};
    const NQPRect content = NQP_GetWindowContentBounds(w);
    return Point{content.top, content.left};
}

void SelectApplWindow(WindowRef window)
{
    ActivateWindow(window);
}

void CustomClick()
{
    SInt16 h = 0, v = 0;
    unsigned long when = 0;
    WindowRef window = nullptr;
    if (!ClickEvent(&h, &v, &when, &window)) return;
    NQPWindow* found = nullptr;
    const int16_t part = NQP_FindWindow(NQPPoint{theEVENT.where.v, theEVENT.where.h}, &found);
    if (found) window = EngineWindow(found);
    switch (part) {
    case kNQPInContent:
        ContentClick(window, h, v);
        break;
    case kNQPInDrag:
        // The window manager moves windows; the drag bar is never reported.
        if (window && window == previewWIND) MakePreviewCurrent();
        theEVENT.what = nullEvent;
        break;
    case kNQPInGrow:
        Beep();
        break;
    case kNQPInGoAway:
        if (!found || !NQP_TrackGoAway(found, NQPPoint{theEVENT.where.v, theEVENT.where.h})) break;
        if (window == psetWIND) {
            ClosePieceSetWindow();
        } else if (window && window == previewWIND) {
            DisposeWindow(previewWIND);
            previewWIND = nullptr;
            SelectTopLevelWindow();
        } else if (window && HelpWindow::IsHelpWindow(window)) {
            HelpWindow::Close();
        } else if (IsOverviewWindow(window)) {
            CloseOverview();
        } else if (IsWorldWindow(window)) {
            CloseWorld();
        }
        break;
    case kNQPInZoomIn:
    case kNQPInZoomOut:
        ZoomWindow(window);
        break;
    default:
        break;
    }
}

void CustomUpdate()
{
    WindowRef window = nullptr;
    Rect rect;
    if (UpdateEvent(&window, &rect)) UpdateWindow(window, &rect);
}

namespace {

// The current piece set of the current level editor drawn into the palette's cells.
void DrawPalette(WindowRef window)
{
    LevelEditor* editor = levelEDIT;
    Level* level = editor ? editor->level : nullptr;
    if (!level || editor->curPset < 0 || editor->curPset >= level->NumPieceSets()) return;
    PieceSet* set = level->pset[UInt32(editor->curPset)];
    NQPPort* port = NQP_GetWindowPort(PlatformWindow(window));
    if (!set || !port || !set->pmap) return;
    const PixMap* dest = &port->pixMap;
    const Rect portRect = GetPortRect(window);
    const SInt32 cols = set->PiecesH(), rows = set->PiecesV();
    if (cols <= 0 || rows <= 0) return;
    const SInt32 srcW = cols * 32, srcH = rows * 32;
    const SInt32 dstW = portRect.right - portRect.left, dstH = portRect.bottom - portRect.top;
    const Rect pict = set->pictRect;
    const bool contrast = PREFS.highContrast && contrastTABLE;
    const UInt16* table = contrast ? reinterpret_cast<const UInt16*>(contrastTABLE) : nullptr;
    Rect temp{0, 0, smallEditSIZE, smallEditSIZE};
    const Rect xRect{0, 0, 32, 32};
    auto eraseTemp = [&] {
        PushPort();
        SetPort_(tempPMAP, nullptr);
        EraseRect(&temp);
        PopPort();
    };
    for (SInt32 i = 0; i < set->NumPieces(); ++i) {
        const UInt16 g = set->GetPieceFromIndex(i);
        const SInt8 p = level->propTable[g];
        Rect source = set->PieceRect(i);
        Rect cellRect{SInt16(portRect.top + (source.top - pict.top) * dstH / srcH),
                      SInt16(portRect.left + (source.left - pict.left) * dstW / srcW),
                      SInt16(portRect.top + (source.bottom - pict.top) * dstH / srcH),
                      SInt16(portRect.left + (source.right - pict.left) * dstW / srcW)};
        const bool masked = p == 7 || p == 8 || p == 9;
        if (set->Layer(UInt16(i)) == editor->layer) {
            if (p == 0 && g != 0) {
                CopyBits(xPMAP, dest, &xRect, &cellRect, srcCopy, nullptr);
            } else if (masked) {
                eraseTemp();
                CopyScaleSpriteRGB(set->pmap, tempPMAP, nullptr, &source, &temp, nullptr, kModeCopy, -1,
                                   table, nullptr, 0, 0, 0, nullptr, set->alphaPmap, nullptr);
                CopyBits(tempPMAP, dest, &temp, &cellRect, srcCopy, nullptr);
            } else if (contrast) {
                CopyScaleSpriteRGB(set->pmap, tempPMAP, nullptr, &source, &temp, nullptr, kModeCopy, -1,
                                   table, nullptr, 0, 0, 0, nullptr, nullptr, nullptr);
                CopyBits(tempPMAP, dest, &temp, &cellRect, srcCopy, nullptr);
            } else {
                CopyBits(set->pmap, dest, &source, &cellRect, srcCopy, nullptr);
            }
        } else {
            // Pieces of other layers are drawn faint.
            eraseTemp();
            QuickRGBA16 faint(32, 32, 32, 8);
            if (p == 0 && g != 0)
                CopyScaleSpriteRGB(xPMAP, tempPMAP, nullptr, &xRect, &temp, nullptr, kModeCopy, -1, nullptr,
                                   faint, 0, 0, 0, nullptr, nullptr, nullptr);
            else
                CopyScaleSpriteRGB(set->pmap, tempPMAP, nullptr, &source, &temp, nullptr, kModeCopy, -1,
                                   nullptr, faint, 0, 0, 0, nullptr, masked ? set->alphaPmap : nullptr,
                                   nullptr);
            CopyBits(tempPMAP, dest, &temp, &cellRect, srcCopy, nullptr);
        }
    }
}

} // namespace

void UpdateWindow(WindowRef window, Rect*)
{
    if (!window) return;
    NQPPort* port = NQP_GetWindowPort(PlatformWindow(window));
    if (!port) return;
    PushPort();
    SetPort_Window(window);
    if (window == psetWIND) {
        DrawPalette(window);
    } else if (L_WindowData* data = LevelWindowRecord(window); data && data->buildPmap) {
        const Rect view = data->windLevel.destRect;
        CopyBits(data->buildPmap, &port->pixMap, &view, &view, srcCopy, nullptr);
    }
    PopPort();
    FlushWindow(window, nullptr);
}

void CustomKeys()
{
    if (!KeyEvent(kUKey, -1)) return;
    UpdateMenu_SkyMap();
    Beep();
}

void CustomSuspend()
{
    if (SuspendEvent() && levelEDIT) levelEDIT->HideEditFrame();
}

Byte CustomResume()
{
    return ResumeEvent();
}

// ---- windows ---------------------------------------------------------------------------------

void ClosePreviewWindow()
{
    if (!previewWIND) return;
    DisposeWindow(previewWIND);
    previewWIND = nullptr;
    SelectTopLevelWindow();
}

void UpdateLevelWindows()
{
    for (NQPWindow* w = NQP_FrontWindow(); w; w = NQP_NextWindow(w))
        if (L_WindowData* data = LevelWindowRecord(EngineWindow(w))) data->windEditor.DrawWindow(1);
}

// ---- the about box -----------------------------------------------------------------------------

void AboutDialog()
{
    WindowRef window = GetNibWindow(mainNIB, "About");
    if (!window) {
        splashTimer = 0;
        return;
    }
    Str31 text;
    CopyCString("Version ", text);
    Str255 version;
    version[0] = 0;
    GetApplicationVersion(&APPL.version, version, 0);
    if (text[0] + version[0] <= 31) AddString(version, text);
    SetControlText(GetControlByCommand(window, FourCC("vers")), text);

    const UInt32 until = TickCount() + 120;
    PushPort();
    SetPort_Window(window);
    // Modal: in front of the palettes, over the window it was asked from.
    NQP_ShowDialog(PlatformWindow(window), nullptr, false);
    for (;;) {
        SystemIdle();
        // A click too quick for the button's state to be seen still counts;
        // any key closes it too.
        if (NQP_Button() || NQP_EventKindQueued((1u << kNQPMouseDownEvt) | (1u << kNQPKeyDownEvt))) break;
        if (splashTimer && TickCount() > until) break;
        NQP_IdleUntilNextTick();
    }
    NQFlushEvents(kMouseAndKeyEvents, 0, nullptr);
    PopPort();
    DisposeWindow(window);
    splashTimer = 0;
}

// ---- the mouse wheel ---------------------------------------------------------------------------

OSStatus ScrollWheelHandler(NQPTarget*, const NQPEvent* event, void*)
{
    const SInt32 delta = event ? event->wheelDelta : 0;
    // Over the world it scrolls the world, and with Ctrl zooms it about the pointer.
    if (event && event->window && IsWorldWindow(EngineWindow(event->window))) {
        WorldWheel(delta, (event->modifiers & kNQPCmdKey) != 0, (event->modifiers & kNQPShiftKey) != 0,
                   event->local.h, event->local.v);
        return noErr;
    }
    if (!levelEDIT) return -1;
    // Ctrl and the wheel over a level window zoom it about the pointer.
    if (event && (event->modifiers & kNQPCmdKey) && event->window)
        if (L_WindowData* data = LevelWindowRecord(EngineWindow(event->window))) {
            ZoomAbout(data->windEditor, delta > 0, event->local.h, event->local.v);
            return noErr;
        }
    const SInt32 count = levelEDIT->level ? levelEDIT->level->NumPieceSets() : 0;
    SInt32 n = levelEDIT->curPset - delta;
    if (n > count - 1) n = count - 1;
    if (n < 0) n = 0;
    if (n != levelEDIT->curPset) levelEDIT->ChoosePieceSet(SInt8(n), 1);
    return noErr;
}

// ---- help tags ----------------------------------------------------------------------------------

HMHelpContentRec* SetupHelpTag(HMHelpContentRec* record)
{
    if (!record) return record;
    record->version = kMacHelpVersion;
    record->tagSide = kHMOutsideRightBottomAligned;
    record->absHotRect = Rect{0, 0, 0, 0};
    record->content[0].contentType = kHMPascalStrContent;
    record->content[0].tagString[0] = 0;
    record->content[1].contentType = kHMNoContent;
    record->content[1].tagString[0] = 0;
    return record;
}

void SetHelpTagString(HMHelpContentRec* record, const unsigned char* text)
{
    if (record && text) CopyString255(text, record->content[0].tagString);
}

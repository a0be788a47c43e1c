/*
 * Drives one pass of the editor's main loop and holds the hooks, the about box and the wheel
 * handling around it. MainLoopPass polls into theEVENT before anything is dispatched, then gives
 * the level editor, the preview's keys and the palettes their turn. CustomEvents deals with a quit
 * request before it turns to clicks, menus and keys. levelEDIT and previewWIND are shared with the
 * rest of the editor and can be null between passes, so they are tested before use.
 */
#include "EventHandler.h"

#include <cstring>
#include <vector>

#include "Clipboard.h"
#include "Commands.h"
#include "Globals.h"
#include "HelpScreen.h"
#include "LaunchScreen.h"
#include "LevelEditor.h"
#include "LevelEditorApp.h"
#include "Menus.h"
#include "NQ_BasicUtils.h"
#include "NQ_Engine.h"
#include "NQ_Dialogs.h"
#include "NQ_Levels.h"
#include "NQ_EventHandler.h"
#include "NQ_Globals.h"
#include "NQ_InterfaceBuilder.h"
#include "NQ_Keyboards.h"
#include "NQ_PixMaps.h"
#include "NQ_ProgramUtils.h"
#include "NQ_ScreensGL.h"
#include "NQ_StringUtils.h"
#include "NQP_App.h"
#include "NQP_Events.h"
#include "NQP_Window.h"
#include "ToolsScreen.h"

namespace {

constexpr UInt8 kKeypadStar = 67;
constexpr UInt8 kEscapeKey = 53;
constexpr UInt8 kUKey = 32;
// Bits 1 to 5 of the classic event mask, 2 + 4 + 8 + 16 + 32 = 62: mouse down, mouse up, key down,
// key up and auto-key.
constexpr UInt16 kMouseAndKeyEvents = 62;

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
    // Clipping to the port's bounds keeps the row copies below inside the pixel buffer; with no
    // overlap there is nothing to show.
    if (!SectRect(&viewRECT, &bounds, &area)) return;
    const size_t bytesPerPixel = size_t(map.pixelSize / 8);
    const size_t rowBytes = size_t(area.right - area.left) * bytesPerPixel;
    // Rows are packed without the port's padding: at 32 bits a pixel, an area 640 wide needs 2560
    // bytes a row, whatever map.rowBytes is.
    std::vector<UInt8> saved(rowBytes * size_t(area.bottom - area.top));
    // The address of the area's first pixel in row v. Offsets count from the bounds' corner, which
    // need not be (0, 0).
    auto row = [&](SInt16 v) {
        return static_cast<UInt8*>(map.baseAddr) + size_t(v - bounds.top) * size_t(map.rowBytes) +
               size_t(area.left - bounds.left) * bytesPerPixel;
    };
    for (SInt16 v = area.top; v < area.bottom; ++v)
        std::memcpy(saved.data() + size_t(v - area.top) * rowBytes, row(v), rowBytes);

    CopyBits(previewWallsPMAP, &map, &viewRECT, &viewRECT, srcCopy, nullptr);
    FlushWindow(previewWIND, &viewRECT);
    // The main loop stands still here until the key is released; only the idle calls give the
    // system time.
    while (KeyDown(kKeypadStar))
        IdleOneTick();

    // The system ran during the wait and `map` refers into the window's port, so the window must
    // still exist before its pixels are written.
    if (!NQP_IsWindow(PlatformWindow(previewWIND))) return;
    for (SInt16 v = area.top; v < area.bottom; ++v)
        std::memcpy(row(v), saved.data() + size_t(v - area.top) * rowBytes, rowBytes);
    FlushWindow(previewWIND, &viewRECT);
}

} // namespace

// ---- the pass ------------------------------------------------------------------------------

void MainLoopPass()
{
    GetEvent(everyEvent, &theEVENT);
    HandleEvents();
    ProcessScreens();
    if (levelEDIT) levelEDIT->EventLoop();
    if (IsFrontProcess()) {
        if (previewWIND && EngineWindow(NQP_FrontWindow()) == previewWIND && KeyEvent(kKeypadStar, -1))
            ShowPreviewWalls();
        if (KeyEvent(kEscapeKey, -1)) ClearClipboardPieces();
    }
    ToolsWindow::Draw();
    LaunchWindow::Draw();
    HelpWindow::Draw();
}

// ---- the per-pass hook ---------------------------------------------------------------------

Byte CustomEvents()
{
    if (quitEVENT) {
        // Cleared at once, so that one request is handled in one pass only.
        quitEVENT = 0;
        applQUIT = 1;
        ClosePreviewWindow();
        SaveRecentWindows();
        // Ends when levelEDIT becomes null, or when applQUIT is back at 0, which calls off the
        // quit and leaves the remaining windows open.
        while (applQUIT && levelEDIT)
            CloseLevelWindow(levelEDIT->window);
    }
    // The hooks also run in the pass that handled a quit, so they must cope with levelEDIT being
    // null.
    CustomClick();
    CustomUpdate();
    CustomMenus();
    CustomKeys();
    CustomSuspend();
    return CustomResume();
}

// Stand-in: clicks in level and palette windows arrive with the level windows.
void CustomClick() {}

void CustomUpdate()
{
    WindowRef window = nullptr;
    Rect rect;
    if (UpdateEvent(&window, &rect)) UpdateWindow(window, &rect);
}

// Stand-in: level windows draw themselves once they exist.
void UpdateWindow(WindowRef, Rect*) {}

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
    // Cleared before another window is selected, so that nothing called from there finds the
    // disposed one.
    previewWIND = nullptr;
    SelectTopLevelWindow();
}

// Walks from the front window backwards. A non-null reference constant is taken as an L_WindowData
// record; windows without one are passed over.
void UpdateLevelWindows()
{
    for (NQPWindow* w = NQP_FrontWindow(); w; w = NQP_NextWindow(w))
        if (L_WindowData* data = static_cast<L_WindowData*>(NQP_GetWindowRefCon(w)))
            data->windEditor.DrawWindow(1);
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
    // A Str31 holds 31 characters and "Version " takes 8, so a version of up to 23 is added; a
    // longer one is left out whole.
    if (text[0] + version[0] <= 31) AddString(version, text);
    SetControlText(GetControlByCommand(window, FourCC("vers")), text);

    // 120 ticks are about two seconds.
    const UInt32 until = TickCount() + 120;
    PushPort();
    SetPort_Window(window);
    ShowWindow(window);
    NQP_SelectWindow(PlatformWindow(window));
    for (;;) {
        SystemIdle();
        // A click too quick for the button's state to be seen still counts.
        if (NQP_Button() || NQP_EventKindQueued(1u << kNQPMouseDownEvt)) break;
        if (splashTimer && TickCount() > until) break;
        NQP_IdleUntilNextTick();
    }
    // Drops the click that closed the box, and keys typed meanwhile, so that they do not act on
    // the windows beneath.
    NQFlushEvents(kMouseAndKeyEvents, 0, nullptr);
    PopPort();
    DisposeWindow(window);
    splashTimer = 0;
}

// ---- the mouse wheel ---------------------------------------------------------------------------

OSStatus ScrollWheelHandler(NQPTarget*, const NQPEvent* event, void*)
{
    if (!levelEDIT) return -1;
    const SInt32 delta = event ? event->wheelDelta : 0;
    const SInt32 count = levelEDIT->level ? levelEDIT->level->NumPieceSets() : 0;
    SInt32 n = levelEDIT->curPset - delta;
    // The upper limit goes first: with no piece sets it gives -1, which the lower limit lifts to
    // 0. With 5 sets, slot 4 and a delta of -1, n goes from 5 back to 4 and no change is made.
    if (n > count - 1) n = count - 1;
    if (n < 0) n = 0;
    if (n != levelEDIT->curPset) levelEDIT->ChoosePieceSet(SInt8(n), 1);
    return noErr;
}

// ---- help tags ----------------------------------------------------------------------------------

HMHelpContentRec* SetupHelpTag(HMHelpContentRec* record)
{
    // Prepares a record with empty text, so it has to run before SetHelpTagString, whose text it
    // would wipe.
    if (!record) return record;
    record->version = kMacHelpVersion;
    record->tagSide = kHMOutsideRightBottomAligned;
    record->absHotRect = Rect{0, 0, 0, 0};
    record->content[0].contentType = kHMPascalStrContent;
    record->content[0].tagString[0] = 0;
    // The second content is the longer text of an expanded tag; this marks it as absent.
    record->content[1].contentType = kHMNoContent;
    record->content[1].tagString[0] = 0;
    return record;
}

void SetHelpTagString(HMHelpContentRec* record, const unsigned char* text)
{
    if (record && text) CopyString255(text, record->content[0].tagString);
}

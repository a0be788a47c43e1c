// Top-level windows whose content is a pixel map the engine draws into, and
// the current drawing port.
#pragma once

#include <cstdint>

#include "NQP_Ports.h"
#include "NQP_Types.h"

struct NQPTarget;

enum : uint32_t {
    kNQPWindowHasMenuBar = 1, // an editor window: shows the menu bar
    kNQPWindowFloating = 2,   // stays above document windows
    kNQPWindowHasCloseBox = 4,
    // Full zoom and collapse boxes: the desktop may maximise or minimise it.
    // Maximising or restoring it from the desktop posts a 'wind' zoom event
    // (kNQPWindowZoom) whose part is kNQPInZoomOut or kNQPInZoomIn.
    kNQPWindowHasZoomBox = 8,
    // A floating window that takes the keyboard focus when clicked or shown.
    kNQPWindowTakesFocus = 16,
    // A strip of words under the content (NQP_SetWindowStatus): the window
    // is that much taller, its content keeps the size asked for.
    kNQPWindowHasStatusLine = 32,
};

// A window with a `width` x `height` pixel map of `depth` bits (8, 16 or 32),
// at the global point (left, top) of its content. Hidden until shown.
NQPWindow* NQP_NewWindow(int16_t left, int16_t top, int16_t width, int16_t height, int16_t depth,
                         uint32_t flags);
void NQP_DisposeWindow(NQPWindow* window);
bool NQP_IsWindow(const NQPWindow* window);
void NQP_SetWindowTitle(NQPWindow* window, const char* utf8);
// The words of a window's status strip (UTF-8), cut with an ellipsis where
// the strip is too narrow. The strip draws again only when they change; a
// reader finds it as the window's status bar named by them, and hears each
// change. Nothing for a window made without kNQPWindowHasStatusLine.
void NQP_SetWindowStatus(NQPWindow* window, const char* utf8);
void NQP_ShowWindow(NQPWindow* window);
void NQP_HideWindow(NQPWindow* window);
bool NQP_IsWindowVisible(const NQPWindow* window);
// A window of the zoom kind covers the screen, its content centred on black,
// or goes back to its normal frame. Posts no zoom event.
void NQP_SetWindowFullScreen(NQPWindow* window, bool on);
bool NQP_IsWindowFullScreen(const NQPWindow* window);
// Brings the window to the front. A document window becomes the active one
// and its 'wind' activated event is delivered before this returns; a floating
// window comes forward without taking the activation.
void NQP_SelectWindow(NQPWindow* window);
// Brings the program forward with the keyboard in `window` (or, when it is
// null or hidden, the active document window, else the launch palette; a modal
// window up comes first), as another start of the program asks: the window
// comes to the front of the screen and of the program's windows. A start-up
// id the desktop gave that start ("" or null: none) is completed: the window
// carries it, and the desktop is told that start is over.
void NQP_BringForward(NQPWindow* window, const char* startupId);
// A floating window made never to take the keyboard takes it now (it comes
// forward and the window manager gives it the keyboard), or, with false, is
// made never to take it again and the active document window has it back
// (a palette made to take the focus gives the keyboard back and stays open). A designer working without a
// pointer gives the keyboard to a palette this way and back with a key.
void NQP_SetWindowTakesKeyboard(NQPWindow* window, bool take);
// The active document window (null: none). It changes when a window is
// selected, when the active window is disposed of (the document window in
// front takes over, its activated event delivered at once) and when the
// window manager activates another of our windows.
NQPWindow* NQP_ActiveWindow();
// Whether the window holds the keyboard now: the active document window, or
// a floating window given it.
bool NQP_WindowHoldsKeyboard(NQPWindow* window);
void NQP_MoveWindow(NQPWindow* window, int16_t left, int16_t top);
// Places a window beside another's content: right of it where
// the screen has room, else below, left or above it, else where it covers the
// least of it; on the screen either way, clear of the other windows' menu bars
// and of the palettes that cannot be closed where any of those places is.
void NQP_PlaceBeside(NQPWindow* window, const NQPWindow* beside);
// The part of the screen a window's own area may take, in global
// coordinates: the screen's work area (the window's screen; null: the
// primary one) less the window manager's frame around its windows.
NQPRect NQP_WindowRoomOnScreen(const NQPWindow* window);
// The largest content a window may show there, its own menu bar and status
// strip taken from the room above and below it (global coordinates).
NQPRect NQP_ContentRoomOnScreen(const NQPWindow* window);
// Whether the designer moved the window (dragging its title bar).
bool NQP_WindowMovedByUser(const NQPWindow* window);
// Resizes the pixel map (its content is cleared) and the window.
void NQP_SizeWindow(NQPWindow* window, int16_t width, int16_t height);
// Lets the designer resize and maximise a document window: each new size is
// first sent to the window as a bounds-changing event, whose handler may
// correct it (NQP_GetChangingBounds, NQP_SetChangingBounds); the window's map
// then takes that size, cleared, and the window is updated. Before it is shown.
void NQP_SetWindowResizable(NQPWindow* window);
void NQP_SetWindowRefCon(NQPWindow* window, void* refCon);
void* NQP_GetWindowRefCon(const NQPWindow* window);
// The owner's kind of a window, 0 until set (0 too for a window that is gone):
// what its reference constant holds is known only from it.
void NQP_SetWindowKind(NQPWindow* window, int32_t kind);
int32_t NQP_GetWindowKind(const NQPWindow* window);
// Colour table of an 8-bit window (256 xRGB entries, copied).
void NQP_SetWindowColours(NQPWindow* window, const uint32_t* colours);

NQPPort* NQP_GetWindowPort(NQPWindow* window);
NQPWindow* NQP_GetWindowFromPort(const NQPPort* port);
NQPRect NQP_GetWindowPortBounds(const NQPWindow* window);
// Content rectangle in global coordinates.
NQPRect NQP_GetWindowContentBounds(const NQPWindow* window);
NQPTarget* NQP_GetWindowTarget(NQPWindow* window);
// A small number that names the window in 32-bit event messages.
uint32_t NQP_WindowID(const NQPWindow* window);
NQPWindow* NQP_WindowFromID(uint32_t id);

// Front to back over the visible windows.
NQPWindow* NQP_FrontWindow();
NQPWindow* NQP_NextWindow(const NQPWindow* window);

// The window part at a global point, and the window there: the content, or
// the close box of a window the window manager asked to close. The title bar
// belongs to the window manager, so no other part is ever reported. At the
// point of the last press taken, the window that press was delivered to.
int16_t NQP_FindWindow(NQPPoint where, NQPWindow** window);
// Whether a close-box click at `where` was released inside the box.
bool NQP_TrackGoAway(NQPWindow* window, NQPPoint where);

void NQP_LocalToGlobal(const NQPWindow* window, NQPPoint* point);
void NQP_GlobalToLocal(const NQPWindow* window, NQPPoint* point);

// Repaints the rectangle (null: the whole port) from the pixel map.
void NQP_FlushWindow(NQPWindow* window, const NQPRect* rect);
// Asks for an update event over the rectangle (null: the whole port).
void NQP_InvalWindowRect(NQPWindow* window, const NQPRect* rect);
// Saves what a window shows as a PNG file; false when it cannot.
bool NQP_SaveWindowPicture(NQPWindow* window, const char* pngPathUtf8);

// Help tags: a tool tip with the text (UTF-8) shown at a global point, and
// hidden. The text shown last stays readable after it is hidden.
void NQP_ShowHelpTag(NQPPoint where, const char* utf8);
void NQP_HideHelpTag();
const char* NQP_LastHelpTag();
bool NQP_HelpTagShown();

NQPDevice* NQP_MainDevice();

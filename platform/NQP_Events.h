// The event queue the engine polls and the dispatcher that runs handlers
// installed on targets. Qt events are turned into these records by the
// window layer; nothing here depends on the toolkit.
#pragma once

#include <cstdint>

#include "NQP_Types.h"

// Event classes and kinds.
enum : uint32_t {
    kNQPClassMouse = NQPCode("mous"),
    kNQPClassKeyboard = NQPCode("keyb"),
    kNQPClassWindow = NQPCode("wind"),
    kNQPClassApplication = NQPCode("appl"),
    kNQPClassAppleEvent = NQPCode("eppc"),
    kNQPClassCommand = NQPCode("cmds"),
    kNQPClassControl = NQPCode("cntl"),
};
enum : uint32_t {
    kNQPMouseDown = 1,
    kNQPMouseUp = 2,
    kNQPMouseMoved = 5,
    kNQPMouseDragged = 6,
    kNQPMouseWheel = 10,
    kNQPRawKeyDown = 1,
    kNQPRawKeyRepeat = 2,
    kNQPRawKeyUp = 3,
    kNQPRawKeyModifiersChanged = 4,
    kNQPWindowUpdate = 1,
    kNQPWindowDrawContent = 2,
    kNQPWindowActivated = 5,
    kNQPWindowDeactivated = 6,
    kNQPWindowClickCloseRgn = 35,
    kNQPWindowZoom = 76,
    kNQPWindowBoundsChanging = 27,
    kNQPAppActivated = 1,
    kNQPAppDeactivated = 2,
    kNQPAppleEventKind = 1,
};

// Classic event kinds (the record's `what`).
enum : uint16_t {
    kNQPNullEvent = 0,
    kNQPMouseDownEvt = 1,
    kNQPMouseUpEvt = 2,
    kNQPKeyDownEvt = 3,
    kNQPKeyUpEvt = 4,
    kNQPAutoKeyEvt = 5,
    kNQPUpdateEvt = 6,
    kNQPActivateEvt = 8,
    kNQPOSEvt = 15,
    kNQPHighLevelEvt = 23,
};

// Modifier bits of the classic modifier word.
enum : uint16_t {
    kNQPActiveFlag = 0x0001,
    kNQPCmdKey = 0x0100,
    kNQPShiftKey = 0x0200,
    kNQPAlphaLock = 0x0400,
    kNQPOptionKey = 0x0800,
    kNQPControlKey = 0x1000,
};

// OS-event messages: bit 24 marks suspend/resume, bit 0 tells resume.
enum : uint32_t {
    kNQPSuspendResumeMessage = 0x01000000,
    kNQPResumeFlag = 0x00000001,
    kNQPMouseMovedMessage = 0xFA000000,
};

// Window parts, as a window-part question answers them.
enum : int16_t {
    kNQPInDesk = 0,
    kNQPInMenuBar = 1,
    kNQPInSysWindow = 2,
    kNQPInContent = 3,
    kNQPInDrag = 4,
    kNQPInGrow = 5,
    kNQPInGoAway = 6,
    kNQPInZoomIn = 7,
    kNQPInZoomOut = 8,
};

// Handler results: 0 consumes the event, kNQPEventNotHandled passes it on.
enum : int32_t {
    kNQPEventNotHandled = -9874,
};

struct NQPEvent
{
    uint32_t eventClass;
    uint32_t kind;
    // The classic form of the event.
    uint16_t what;
    uint32_t message; // keys: Mac key code in bits 8-15, Mac Roman character low byte
    uint32_t when;    // ticks
    NQPPoint where;   // global
    uint16_t modifiers;
    // Parameters.
    bool hasModifiers;      // carries a modifier word ('kmod')
    uint8_t keyCode;        // Mac virtual key code (key events)
    uint32_t unicode;       // the typed character as Unicode (0 when none)
    NQPWindow* window;      // window the event belongs to
    int16_t part;           // window part for mouse-downs
    NQPPoint local;         // point local to the window's pixel-map area
    float deltaH, deltaV;   // mouse movement
    int32_t wheelDelta;     // wheel steps (positive away from the user)
    NQPRect rect;           // update area
    uint32_t aeClass, aeID; // Apple events
    uint32_t aeRef;         // the queued Apple event
};

// ---- queue ----------------------------------------------------------------

// Appends an event; `when` is stamped when zero.
void NQP_PostEvent(const NQPEvent& event);
// Takes the oldest event; false when the queue is empty.
bool NQP_NextEvent(NQPEvent* event);
// Takes the oldest event whose classic kind is in the classic mask (bit n =
// kind n, bit 10 = high-level events), leaving the others in their order.
// Events with no classic kind are never taken this way.
bool NQP_NextEventMatching(uint16_t mask, NQPEvent* event);
// Looks at the queue without removing anything.
bool NQP_EventAvail();
// The oldest queued event whose classic kind is in `mask` (bit n = kind n),
// left in the queue; false when there is none.
bool NQP_PeekEventOfKind(uint16_t mask, NQPEvent* event);
// Whether an event of one of the classic kinds in `mask` (bit n = kind n) is queued.
bool NQP_EventKindQueued(uint16_t mask);
// Removes queued events whose classic kinds are in `mask` (bit n = kind n).
void NQP_FlushEvents(uint16_t mask);
int NQP_QueueLength();

// ---- dispatcher -------------------------------------------------------------

struct NQPTarget;
struct NQPHandler;
typedef int32_t (*NQPEventHandlerProc)(NQPTarget* target, const NQPEvent* event, void* userData);

NQPTarget* NQP_ApplicationTarget();
// A target below `parent` (a control under a window, say). Events sent to it
// run its handlers, then its parent's, up to the application.
NQPTarget* NQP_NewTarget(NQPTarget* parent);
void NQP_DisposeTarget(NQPTarget* target);
NQPTarget* NQP_TargetParent(NQPTarget* target);
// The default action run when no handler consumed an event sent to this target.
void NQP_SetStandardHandler(NQPTarget* target, NQPEventHandlerProc proc, void* userData);

// Installs a handler for one (class, kind); newer handlers run first.
NQPHandler* NQP_InstallEventHandler(NQPTarget* target, uint32_t eventClass, uint32_t kind,
                                    NQPEventHandlerProc proc, void* userData);
void NQP_RemoveEventHandler(NQPHandler* handler);

// Runs the handlers of `target` and its ancestors, newest first; then the
// standard handlers of the chain. Gives 0 when consumed, else kNQPEventNotHandled.
int32_t NQP_SendEvent(NQPTarget* target, const NQPEvent* event);
// Sends an event taken from the queue to its natural target (the focused
// control or the window of the event, else the application).
int32_t NQP_DispatchEvent(const NQPEvent* event);

// ---- keyboard and mouse state ---------------------------------------------

// The key map: Mac virtual key v is bit (v & 7) of byte (v >> 3).
void NQP_GetKeys(uint8_t keyMap[16]);
bool NQP_AnyKeyDown();
uint16_t NQP_CurrentModifiers();
bool NQP_Button();
NQPPoint NQP_GlobalMouse();
// Moves the pointer to a global point (the desktop may refuse).
void NQP_SetGlobalMouse(NQPPoint where);
// Forgets every held key (focus loss).
void NQP_ClearKeyMap();

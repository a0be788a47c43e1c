// The polled event pump, dispatch, and the predicates with which the
// application's per-pass hook asks what happened.
#pragma once

#include "NQ_PlatformTypes.h"

extern EventRecord* gEventREC; // what the predicates read; theEVENT

struct EventRecInfo
{
    EventRecord* record;
};

// The mouse record of the GL screens.
struct UserInput
{
    Byte state; // 0 nothing, 1 held after a click in the current window, 2 released
    Byte clicked;
    Byte moved;
    Point clickPoint;
    Point mousePoint;
    UInt32 when;
    Byte timed;
    float clock;
    WindowRef window;

    UserInput() { Clear(); }
    void Clear();
};

// ---- pump and dispatch ---------------------------------------------------------

Byte GetEvent(UInt16 mask, EventRecord* record);
// The program found nothing to do until the tick `untilTick` (0: until input
// comes): the next GetEvent that finds no event sleeps until input comes, the
// toolkit delivers anything, or that tick, in place of waiting for the next
// tick. Input that came since the call ends that sleep at once.
void SleepAtNextWait(UInt32 untilTick);
void HandleEvents();
void HandleMenu(SInt16 menu, SInt16 item);
void HandleMouseDown();
void DoOSEvent();
void NQ_UpdateWindow(WindowRef window);
void SaveEvent();
void RestoreEvent();
void NQFlushEvents(UInt16 mask, UInt16 stopMask, EventRecord* record);
Byte IsFrontProcess();
Byte IsFrontProcess_Var();

// ---- predicates --------------------------------------------------------------------
// A modifier argument is 0 (none), -1 (any) or 128 + n (exactly modifier bit n).

Byte KeyEvent(long key, long modifier, EventRecord* record = nullptr);
// The window the last key taken by GetEvent was typed in; null for none.
WindowRef KeyEventWindow();
Byte AutoKeyEvent(long key);
Byte ModifierEvent(long modifier, EventRecord* record = nullptr);
Byte ButtonEvent(long modifier);
Byte ClickEvent(short* h, short* v, unsigned long* when, WindowRef* window);
Byte MouseUpEvent(Point* where);
Byte MenuEvent(short* menu, short* item);
Byte UpdateEvent(WindowRef* window, Rect* rect);
Byte ResumeEvent();
Byte SuspendEvent();

// ---- mouse input of the GL screens -------------------------------------------------

Byte GetUserInput(UserInput* input);
void FlushUserInput();
void SetInputMode(char mode);
char InputMode();

// ---- key transitions and the rest ----------------------------------------------------

extern UInt8 keyToChar[256];
extern UInt8 charToKey[256];

void UpdateKeyState(UInt8 key, Boolean down);
Byte KeyState(UInt8 key);
Byte GetMouseState();
// Whether the press the pump last took is still held: its release neither
// taken nor queued. The button as the toolkit last saw it may already be a
// later press, which a stroke or a drag of the press taken must not join.
Byte PressHeld();
// Where the pointer is for the press the pump last took (global): where it
// was released when its release is queued, else where it is now.
Point PressPointer();
void FlushKeyState(UInt8 key);
// Whether a key (its virtual key code) is down as the events the pump has
// taken have it: its press taken and its release not yet, though the
// keyboard may have let it go since.
Byte KeyTakenDown(UInt8 code);
// Whether any key or the mouse button is held down, as the program has seen them.
Byte AnyKeyHeld();
// Grows with every change of what the key and button states read out: the
// same number at two moments means no press, release or reading came between.
UInt64 KeyStateChanges();
// Grows with every event the pump takes and everything the toolkit delivers:
// the same number at two moments means no input came between them.
UInt64 InputGeneration();
void FlushMouseState();
// Whether the key (a Mac key code) is pressed: held now, or its press
// queued. Its queued presses are taken, so that nothing acts on them later;
// other keys stay queued in their order.
Byte TakeKeyPress(UInt8 key);
UInt8 EventKey(EventRecord* record, UInt16* modifiers);
Byte KeyUpEvent(long key, long modifier, EventRecord* record = nullptr);
Byte NullEvent(EventRecord* record = nullptr);
void SetEventRecord(EventRecord* record);
void PushEventRecord();
void PopEventRecord();
void PostKeyboardEvent(char c);
void PostWholeEvent(UInt16 what, UInt32 message, UInt16 modifiers);
void ClearMouseDelta();
void GetMouseDeltaF(float* dv, float* dh);
Point GetMouseDelta();
// The accumulated movement also moves a virtual mouse, kept within the main screen.
void GetVirtualMouseF(float* v, float* h);
Point GetVirtualMouse();
Point GetGlobalMouse();
// Warping the mouse keeps it within the main screen.
void SetGlobalMouse(Point where);
void OffsetGlobalMouse(short h, short v);
void OffsetMouse(short h, short v);
// A point local to the current port.
void SetMouse(Point where);
Byte MouseInRect(const Rect* r);

struct Region;
typedef Region* RgnHandle;
// Whether the mouse, local to the current port (kept in theMOUSE), lies in the region.
Byte MouseInRgn(RgnHandle region);

// ---- game coordinates ----------------------------------------------------------------
// Game coordinates are those of mainRECT; on screen the game is drawn into the
// scaled game rectangle of mainWIND. With no main window (the editor) that
// rectangle is mainRECT itself at the global origin.

// The largest rectangle of gameSize's proportions that fits mainWIND's content,
// centred, its edges rounded outwards; local to the window.
void GetScaledGameRect(Rect* r);
// Maps a point proportionally from one rectangle to another; along an axis on
// which `from` is empty the point goes to `to`'s leading edge.
PointF MapPointF(PointF point, const Rect* from, const Rect* to);
// A game point gives the first window pixel inside its game pixel; a window
// point gives the game pixel it falls in.
Point GameToLocal(Point game);
Point GameToGlobal(Point game);
Point LocalToGame(Point local);
PointF LocalToGameF(PointF local);
Point GlobalToGame(Point global);
PointF GlobalToGameF(PointF global);
Point GetGameMouse();
PointF GetGameMouseF();
void SetGameMouse(Point game);
void OffsetGameMouse(short h, short v);

// ---- the classic event calls ----------------------------------------------------------
// `mask` is the classic event mask: bit n for kind n, highLevelEventMask for
// high-level events. A high-level record taken here keeps its event until
// DoHighLevel runs it.

enum {
    highLevelEventMask = 0x0400,
    osMask = 0x8000,
};

// Takes the oldest queued event of a kind in mask; false (with a null record
// holding the mouse, modifiers and time) when there is none.
Boolean GetNextEventOrig(UInt16 mask, EventRecord* record);
// The same, waiting up to `sleep` ticks for one without spinning; with a
// region (global coordinates) and osMask in mask, a mouse outside the region
// gives a mouse-moved OS event.
Boolean WaitNextEventOrig(UInt16 mask, EventRecord* record, UInt32 sleep, RgnHandle mouseRgn);
// Runs a high-level record's event through the installed Apple-event
// handlers: the handler's result; -50 for a record that is not high-level,
// -1708 when no taken event matches it.
OSErr DoHighLevel(EventRecord* record);

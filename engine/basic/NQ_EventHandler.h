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
void FlushKeyState(UInt8 key);
void FlushMouseState();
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

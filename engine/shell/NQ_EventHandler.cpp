/*
 * Takes input from the platform's event queue and lets the program question it. GetEvent empties
 * movements and one other event per pass, updates the key, button and mouse-delta state, and
 * leaves a classic record, by default in theEVENT. HandleEvents must follow it: it acts on
 * theEVENT and calls APPL.CustomEvents, during which the predicates read gEventREC and the global
 * flags. SaveEvent and RestoreEvent bracket hook calls that have no queued event behind them.
 * GetNextEventOrig and WaitNextEventOrig draw on the same queue but leave the key tables alone, so
 * an event taken by one path is gone for the other.
 */
#include "NQ_EventHandler.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "NQ_Dialogs.h"
#include "NQ_Engine.h"
#include "NQ_Globals.h"
#include "NQ_Keyboards.h"
#include "NQ_MacRoman.h"
#include "NQ_Menus.h"
#include "NQ_ProgramUtils.h"
#include "NQ_PixMaps.h"
#include "NQ_StackClass.h"
#include "NQP_App.h"
#include "NQP_AppleEvents.h"
#include "NQP_Events.h"
#include "NQP_Keys.h"
#include "NQP_Menus.h"
#include "NQP_Window.h"
#include "NQ_Windows.h"

// The predicates read through this pointer when given no record. HandleEvents reads theEVENT
// directly, so redirecting the pointer changes what the predicates see but not what is dispatched.
EventRecord* gEventREC = &theEVENT;

// Follows the suspend and resume events already handled, unlike IsFrontProcess, which asks the
// platform. It starts at 1, so a resume with no suspend before it is ignored by DoOSEvent.
static Byte isFrontProcess = 1;
static const Byte allEvents = 1;
static EventRecord saveEvent;
static Byte saveMenu;

// keyDowns and keyUps count presses and releases not yet consumed by KeyState. keyDowns is equal
// to keyUps or one more, and one more means held. keyTrigs marks a finished press already reported
// as down once. wasDown follows the key events taken and is not cleared by FlushKeyState.
static UInt8 keyDowns[256], keyUps[256], keyTrigs[256], wasDown[256];
// Counts every change of the three tables above.
static UInt64 keyChanges = 0;
// How many keys (and the button) are held, kept with the tables: an idle pass
// asks every tick, and a count costs less than a look over 256 entries.
static UInt32 keysHeld = 0;
// Queue entries taken so far: with the toolkit's deliveries, InputGeneration.
static UInt64 eventsTaken = 0;
static Byte mouseWasDown;
// The sleep the program asked for at the next wait: the time it ends
// (NQP_Microseconds, 0: none) and what the toolkit had delivered when it was asked.
static bool sleepAsked = false;
static UInt64 sleepUntil = 0, sleepDeliveries = 0;
static WindowRef keyWindow = nullptr;
static float mouseDelta[2]; // vertical, horizontal
// Set by ClearMouseDelta: the next movement taken zeroes the delta instead of adding to it.
static Byte skipMouse;

// stillDown is 1 while GetUserInput follows a press it recorded in the current port's window.
static Byte inputMode, stillDown;

static Stack<EventRecInfo> gEventRecStack(128);

UInt8 keyToChar[256];
UInt8 charToKey[256];

namespace {
struct KeyTransSetter
{
    // Runs during static initialisation, so static constructors in other source files cannot count
    // on these tables being filled. When several codes give one character, the highest code wins.
    // A character that no code gives keeps 0, which is also a valid code, so 0 does not mean "not
    // found".
    KeyTransSetter()
    {
        for (int code = 0; code < 128; ++code) {
            UInt8 c = NQP_CharForMacKey(UInt8(code));
            keyToChar[code] = c;
            charToKey[c] = UInt8(code);
        }
    }
} keyTransSetter;

// The right and bottom edges are outside, as in the other rectangle tests here.
Byte InMenuBar(Point p)
{
    return Byte(p.v >= menuBarRECT.top && p.v < menuBarRECT.bottom && p.h >= menuBarRECT.left &&
                p.h < menuBarRECT.right);
}

// Takes -1 for any modifiers, 0 for none, or 128 to 143 for exactly one modifier bit. With 137 the
// modifiers must equal 1 << 9, or 512; a further bit set makes the match fail. Other values match
// nothing.
Byte ModifiersMatch(UInt16 modifiers, long modifier)
{
    if (modifier == -1) return 1;
    if (modifier == 0) return Byte(modifiers == 0);
    if (modifier < 128 || modifier > 143) return 0;
    return Byte(modifiers == UInt16(1u << (modifier - 128)));
}

EventRecord* Rec(EventRecord* record)
{
    return record ? record : gEventREC;
}

UInt8 KeyCode(const EventRecord* r)
{
    return UInt8((r->message >> 8) & 0xFF);
}

// The message keeps the key code in bits 8 to 15 and the character in the low byte.
void Convert(const NQPEvent& e, EventRecord* r)
{
    r->what = e.what;
    r->message = e.message;
    // A character beyond ASCII is replaced by its Mac Roman byte: é, U+00E9, becomes 0x8E. One
    // without a Mac Roman form leaves the platform's message as it came.
    if ((e.what == keyDown || e.what == keyUp || e.what == autoKey) && e.unicode >= 0x80) {
        UInt8 b = 0;
        if (UnicodeToMacRoman(char32_t(e.unicode), &b)) r->message = (r->message & ~0xFFu) | b;
    }
    r->when = e.when;
    r->where = ToPoint(e.where);
    r->modifiers = e.modifiers;
}

// A synthetic update, resume or suspend: the hook sees the flag alone.
template <class Set, class Clear> void SyntheticEvent(Set set, Clear clear)
{
    // SaveEvent clears the resume and suspend flags, so the flag has to be set after it.
    SaveEvent();
    set();
    APPL.CustomEvents();
    clear();
    RestoreEvent();
}

void WindowLocal(WindowRef window, Point* p)
{
    // The conversion runs with the window's port current, and the caller's port is put back
    // afterwards.
    PushPort();
    SetPort_Window(window, nullptr);
    NQPPoint q = ToNQPPoint(*p);
    NQP_GlobalToLocal(PlatformWindow(window), &q);
    *p = ToPoint(q);
    PopPort();
}
} // namespace

// ---- key transitions ---------------------------------------------------------------

void UpdateKeyState(UInt8 k, Boolean down)
{
    if (down) {
        if (keyDowns[k] != keyUps[k]) return;
        if (keyDowns[k] != 255) {
            ++keyDowns[k];
            ++keysHeld;
        }
    } else {
        if (keyUps[k] >= keyDowns[k]) return;
        if (keyUps[k] != 255) ++keyUps[k];
        // The release that closes the open press is the one that lowers the held count, matching
        // the single increment made by that press.
        if (keyUps[k] >= keyDowns[k]) --keysHeld;
    }
    ++keyChanges;
}

// Lets a tap made entirely between two calls still be seen. After one press and release the counts
// are 1 and 1: the first call returns 1 and sets keyTrigs, the second returns 0 and takes the
// counts back to 0. Two unread taps read as 1, 0, 1, 0. While the key is held it returns 1 and
// consumes nothing.
Byte KeyState(UInt8 k)
{
    if (keyDowns[k] == 0) return 0;
    if (keyDowns[k] > keyUps[k]) return 1;
    // Reading a finished tap alters the tables, so the next answer may differ and the change has
    // to be counted.
    ++keyChanges;
    if (!keyTrigs[k]) {
        keyTrigs[k] = 1;
        return 1;
    }
    keyTrigs[k] = 0;
    --keyDowns[k];
    --keyUps[k];
    return 0;
}

Byte AnyKeyHeld()
{
    return keysHeld != 0;
}

UInt64 KeyStateChanges()
{
    return keyChanges;
}

// Rises both when the toolkit delivers something and when GetEvent takes an event, so an unchanged
// value means neither has happened since it was last read.
UInt64 InputGeneration()
{
    return eventsTaken + NQP_DeliveryCount();
}

Byte PressHeld()
{
    // The live button is not enough: a queued mouseUp shows that the press already taken has
    // ended, and the button may be down again for a later one.
    return Byte(mouseWasDown && NQP_Button() && !NQP_EventKindQueued(UInt16(1u << mouseUp)));
}

Byte KeyTakenDown(UInt8 code)
{
    return wasDown[code];
}

// Once the release of the current press is waiting in the queue, the answer is the place of that
// release, however far the mouse has moved since.
Point PressPointer()
{
    NQPEvent release;
    if (mouseWasDown && NQP_PeekEventOfKind(UInt16(1u << mouseUp), &release)) return ToPoint(release.where);
    return GetGlobalMouse();
}

Byte GetMouseState()
{
    return KeyState(161);
}

// 255 stands for the whole table. A cleared key that is physically still held reads as up until
// another press is counted, because its later release finds no open press.
void FlushKeyState(UInt8 k)
{
    ++keyChanges;
    if (k == 255) {
        std::memset(keyDowns, 0, sizeof keyDowns);
        std::memset(keyUps, 0, sizeof keyUps);
        std::memset(keyTrigs, 0, sizeof keyTrigs);
        keysHeld = 0;
        return;
    }
    // The held count must be corrected before the entries are cleared, while they still tell
    // whether the key was held.
    if (keyDowns[k] > keyUps[k]) --keysHeld;
    keyDowns[k] = keyUps[k] = keyTrigs[k] = 0;
}

void FlushMouseState()
{
    FlushKeyState(161);
}

// ---- pump ----------------------------------------------------------------------------

Byte GetEvent(UInt16, EventRecord* record)
{
    // The mask argument is ignored. Without a record the result goes to theEVENT, where
    // HandleEvents looks for it.
    if (!record) record = &theEVENT;
    record->what = nullEvent;
    // Cleared on each pass, so KeyEventWindow answers only for a key event taken in this one.
    keyWindow = nullptr;
    Byte taken = 0, again = 1, tookAny = 0;
    NQP_Pump();
    // A pass takes movements until the next event of another kind and stops
    // after it: each press, release, key and key repeat is a pass's own event,
    // in the order it came, however many wait behind it.
    while (again) {
        again = 0;
        NQPEvent e;
        if (!NQP_NextEvent(&e)) break;
        tookAny = 1;
        ++eventsTaken;
        switch (e.eventClass) {
        case kNQPClassAppleEvent:
            NQP_AEProcessQueued(e.aeRef);
            break;
        case kNQPClassKeyboard:
            if (e.kind != kNQPRawKeyModifiersChanged) keyWindow = EngineWindow(e.window);
            if (e.kind == kNQPRawKeyDown) {
                // A second press without a release between them ends the first one; otherwise
                // UpdateKeyState would ignore the new press as already held.
                if (wasDown[e.keyCode]) UpdateKeyState(e.keyCode, 0);
                UpdateKeyState(e.keyCode, 1);
                wasDown[e.keyCode] = 1;
            } else if (e.kind == kNQPRawKeyUp) {
                UpdateKeyState(e.keyCode, 0);
                wasDown[e.keyCode] = 0;
            } else if (e.kind == kNQPRawKeyRepeat) {
                // A repeat is of a key held, though the window system may
                // have sent a release before it.
                wasDown[e.keyCode] = 1;
            }
            break;
        case kNQPClassMouse:
            if (e.kind == kNQPMouseDown) {
                // The button is entry 161 of the key tables and gets the same treatment as a key
                // pressed twice.
                if (mouseWasDown) UpdateKeyState(161, 0);
                UpdateKeyState(161, 1);
                mouseWasDown = 1;
            } else if (e.kind == kNQPMouseUp) {
                UpdateKeyState(161, 0);
                mouseWasDown = 0;
            } else if (e.kind == kNQPMouseMoved || e.kind == kNQPMouseDragged) {
                if (skipMouse) {
                    mouseDelta[0] = mouseDelta[1] = 0;
                    skipMouse = 0;
                } else {
                    mouseDelta[0] += e.deltaV;
                    mouseDelta[1] += e.deltaH;
                }
                again = 1;
            }
            break;
        default:
            break;
        }
        // Modifier bits 0 to 15 become keys 128 to 143, so bit 9 set holds key 137. Keys 144 to
        // 159 are always released, and testing n < 16 first keeps the shift within the field.
        // Modifiers therefore follow the state stored in each event, not the live keyboard.
        if (e.hasModifiers)
            for (int n = 0; n < 32; ++n)
                UpdateKeyState(UInt8(128 + n), Boolean(n < 16 && ((e.modifiers >> n) & 1)));
        // Each turn overwrites the record, so after three movements and a press the caller sees
        // the press; the movements survive only in mouseDelta.
        Convert(e, record);
        NQP_DispatchEvent(&e);
        taken = 1;
    }

    // With the queue empty, releases the program never saw are counted (with
    // no key held, there are none to count).
    if (!NQP_EventAvail()) {
        // The live keyboard runs ahead of the queue while events wait. Comparing only when the
        // queue is empty keeps a press from being closed before its own release has been taken.
        if (AnyKeyHeld()) {
            UInt8 map[16];
            NQP_GetKeys(map);
            for (int p = 0; p < 128; ++p)
                if (codeToKey[p] != 255 && !KeyMapPositionDown(map, UInt8(p)))
                    UpdateKeyState(codeToKey[p], 0);
        }
        if (!NQP_Button()) {
            UpdateKeyState(161, 0);
            mouseWasDown = 0;
        }
    }
    // A pass that found nothing waits for the next tick instead of spinning;
    // the wait runs the system's loop, so it is that pass's idle time.
    const bool sleep = sleepAsked;
    // The request is used up by this pass even if an event was taken, so a program that wants to
    // sleep must ask again each time.
    sleepAsked = false;
    if (tookAny)
        SystemIdle();
    else if (sleep)
        NQP_WaitForInput(sleepUntil, sleepDeliveries);
    else
        NQP_WaitNextTick();
    // Events without a classic kind are processed and dispatched all the same, but the caller is
    // told that nothing came.
    if (record->what == nullEvent) taken = 0;
    return taken;
}

// Call before GetEvent. The delivery count is noted now and handed to the wait together with the
// end time, so input delivered between the request and the wait can be told apart.
void SleepAtNextWait(UInt32 untilTick)
{
    sleepAsked = true;
    // The tick's first microsecond, rounded up: the sleep never ends before it.
    sleepUntil = untilTick ? (UInt64(untilTick) * 1000000 + 59) / 60 : 0;
    sleepDeliveries = NQP_DeliveryCount();
}

// There is a single saved record, so a second SaveEvent before RestoreEvent replaces the first.
// The resume, suspend and update state is cleared and not saved, and theMENU and theITEM are left
// as they are.
void SaveEvent()
{
    saveEvent = theEVENT;
    saveMenu = menuCLICKED;
    theEVENT.what = nullEvent;
    theEVENT.message = 0;
    theEVENT.when = 0;
    theEVENT.where = Point{-32768, -32768};
    theEVENT.modifiers = 0;
    menuCLICKED = 0;
    resumeEVENT = 0;
    suspendEVENT = 0;
    updateWIND = nullptr;
}

void RestoreEvent()
{
    theEVENT = saveEvent;
    menuCLICKED = saveMenu;
    updateWIND = nullptr;
}

// Empties the platform's queue but not the key tables. A release lost here is made up for by
// GetEvent's comparison with the live keyboard once the queue is empty.
void NQFlushEvents(UInt16 mask, UInt16, EventRecord* record)
{
    NQP_FlushEvents(mask);
    if (record) record->what = nullEvent;
}

Byte IsFrontProcess()
{
    return Byte(NQP_IsFrontProcess() ? 1 : 0);
}
Byte IsFrontProcess_Var()
{
    return isFrontProcess;
}

void HandleEvents()
{
    if (mainWIND) SetPort_Window(mainWIND, nullptr);
    const UInt16 what = theEVENT.what;
    // In the background only system, high-level and update events go further; the hook gets
    // nothing else, not even null events.
    if (!IsFrontProcess() && what != osEvt && what != kHighLevelEvent && what != updateEvt) return;
    if (what == osEvt) {
        DoOSEvent();
        return;
    }
    GlobalizeMenuBar();
    if (APPL.fullScreenApp && IsFrontProcess() && allEvents) {
        // A full-screen program's menu bar shows only while the mouse is in it.
        Point mouse = GetGlobalMouse();
        if (!InMenuBar(mouse) && IsMenuBarVisible()) {
            NQ_HideMenuBar();
            SetApplCursor();
        } else if (InMenuBar(mouse) && !updateWIND && !IsMenuBarVisible()) {
            NQ_ShowMenuBar();
        }
    }
    // Items chosen in a window's menu bar, which never enter the queue, are
    // reported as choices with no event behind them. A choice acts on the
    // window whose bar it was made in, made current first: the activation a
    // click on a bar may bring comes from the window system after the choice
    // (without a window manager, always), and the current window took it.
    int16_t chosenMenu, chosenItem;
    NQPWindow* chosenIn = nullptr;
    while (allEvents && NQP_TakeMenuChoice(&chosenMenu, &chosenItem, &chosenIn)) {
        if (chosenIn && chosenIn != NQP_ActiveWindow()) NQP_SelectWindow(chosenIn);
        SaveEvent();
        HandleMenu(chosenMenu, chosenItem);
        RestoreEvent();
    }
    switch (what) {
    case updateEvt:
        NQ_UpdateWindow(EngineWindow(NQP_WindowFromID(theEVENT.message)));
        break;
    case keyDown:
        if (allEvents) {
            // The key's character and its virtual key code, which items such
            // as Tab are matched by.
            UInt32 choice = NQP_MenuKey(UInt8(theEVENT.message & 0xFF), theEVENT.modifiers,
                                        UInt8((theEVENT.message >> 8) & 0xFF));
            // The menu is in the high half and the item in the low half: 0x00810002 is item 2 of
            // menu 129, and 0 means no item matched.
            if (choice) HandleMenu(SInt16(choice >> 16), SInt16(choice & 0xFFFF));
        }
        // Runs even when the key chose a menu item. HandleMenu has already called the hook once
        // with menuCLICKED set; this call sees it back at 0.
        APPL.CustomEvents();
        break;
    case mouseDown:
        HandleMouseDown();
        break;
    default:
        APPL.CustomEvents();
        break;
    }
}

void DoOSEvent()
{
    if (!(theEVENT.message & kNQPSuspendResumeMessage)) {
        APPL.CustomEvents();
        return;
    }
    if (theEVENT.message & kNQPResumeFlag) {
        // A resume while already in front would otherwise flush waiting input and run the hook
        // again.
        if (isFrontProcess) return;
        NQP_FlushEvents(kMouseAndKeyEvents);
        if (APPL.fullScreenApp) FullScreenMode(255);
        SyntheticEvent([] { resumeEVENT = 1; }, [] { resumeEVENT = 0; });
        // Set only after the hook, while the suspend branch clears it before its own, so
        // IsFrontProcess_Var returns 0 during both hooks.
        isFrontProcess = 1;
    } else {
        isFrontProcess = 0;
        SyntheticEvent([] { suspendEVENT = 1; }, [] { suspendEVENT = 0; });
        if (APPL.fullScreenApp) FullScreenMode(0);
    }
}

void HandleMouseDown()
{
    NQPWindow* window = nullptr;
    SInt16 part = NQP_FindWindow(ToNQPPoint(theEVENT.where), &window);
    switch (part) {
    case inMenuBar:
        // Menus are chosen in the windows' own bars, reported by HandleEvents.
        break;
    case inContent:
    case inGrow:
        APPL.CustomEvents();
        break;
    case inDrag:
        // The flag is up only for the length of the hook call, which is how the hook tells a
        // title-bar press from one in the content.
        dragWindowEVENT = 1;
        APPL.CustomEvents();
        dragWindowEVENT = 0;
        break;
    case inGoAway:
        if (APPL.fullScreenApp) {
            // Only a full-screen program has the close box tracked here, with the hook called if
            // the tracking succeeds. In other programs the hook gets the plain mouseDown.
            if (NQP_TrackGoAway(window, ToNQPPoint(theEVENT.where))) {
                closeBoxEVENT = 1;
                APPL.CustomEvents();
                closeBoxEVENT = 0;
            }
        } else {
            APPL.CustomEvents();
        }
        break;
    case inZoomIn:
    case inZoomOut:
        // A zoom-box press is swallowed: waiting mouse and key input goes with it and the hook is
        // not called.
        NQP_FlushEvents(kMouseAndKeyEvents);
        theEVENT.what = nullEvent;
        break;
    default: // desktop, system windows, unknown parts
        break;
    }
}

// The hook runs for every choice. Preferences and Quit are turned into their own flags, with
// menuCLICKED taken back so that MenuEvent does not report them as well; those two flags stay set
// on return.
void HandleMenu(SInt16 menu, SInt16 item)
{
    menuCLICKED = 1;
    theMENU = menu;
    theITEM = item;
    if (menu == 130 && !OSXMode() && item == prefsItemID) {
        prefsEVENT = 1;
        menuCLICKED = 0;
    } else if (menu == 129 && !OSXMode() && item == quitItemID) {
        quitEVENT = 1;
        menuCLICKED = 0;
    } else if (menu == 128 && item == 1) {
        APPL.AboutDialog();
    }
    APPL.CustomEvents();
    menuCLICKED = 0;
    HiliteMenu(0);
}

// Two ports are pushed. The outer one keeps the caller's port; the inner one keeps the updated
// window's port while the hook draws with the main window current. The first PopPort therefore
// leaves the updated window current for the flush, and the second restores the caller's.
void NQ_UpdateWindow(WindowRef window)
{
    if (!window) return;
    PushPort();
    SetPort_Window(window, nullptr);
    PushPort();
    if (mainWIND) SetPort_Window(mainWIND, nullptr);
    SaveEvent();
    // Must come after SaveEvent, which sets updateWIND to null. RestoreEvent ends the update by
    // clearing it again.
    updateWIND = window;
    updateRECT = GetPortRect(window);
    if (APPL.fullScreenApp)
        FlushToScreen(nullptr);
    else
        APPL.CustomEvents();
    RestoreEvent();
    PopPort();
    // The end of the update shows what the hook drew.
    NQP_FlushWindow(PlatformWindow(window), nullptr);
    PopPort();
}

// ---- predicates ----------------------------------------------------------------------

Byte KeyEvent(long key, long modifier, EventRecord* record)
{
    EventRecord* r = Rec(record);
    if (r->what != keyDown) return 0;
    // With -1 any key press matches, whatever modifier was asked for.
    if (key == -1) return 1;
    return Byte(KeyCode(r) == key && ModifiersMatch(r->modifiers, modifier));
}

WindowRef KeyEventWindow()
{
    return keyWindow;
}

Byte KeyUpEvent(long key, long modifier, EventRecord* record)
{
    EventRecord* r = Rec(record);
    if (r->what != keyUp) return 0;
    if (key == -1) return 1;
    return Byte(KeyCode(r) == key && ModifiersMatch(r->modifiers, modifier));
}

// With -1 only repeats match; with a given key its first press matches too.
Byte AutoKeyEvent(long key)
{
    EventRecord* r = gEventREC;
    if (key == -1) return Byte(r->what == autoKey);
    return Byte((r->what == keyDown || r->what == autoKey) && KeyCode(r) == key);
}

Byte ModifierEvent(long modifier, EventRecord* record)
{
    // Here -1 matches nothing, unlike in the key and button predicates, where it stands for any
    // modifiers.
    if (modifier == -1) return 0;
    return ModifiersMatch(Rec(record)->modifiers, modifier);
}

Byte ButtonEvent(long modifier)
{
    return Byte(gEventREC->what == mouseDown && ModifiersMatch(gEventREC->modifiers, modifier));
}

Byte ClickEvent(short* h, short* v, unsigned long* when, WindowRef* window)
{
    EventRecord* r = gEventREC;
    if (r->what != mouseDown) return 0;
    NQPWindow* w = nullptr;
    NQP_FindWindow(ToNQPPoint(r->where), &w);
    // The window is reported before the menu bar test, so it is written even when a press in the
    // menu bar makes the result 0.
    if (window) *window = EngineWindow(w);
    if (InMenuBar(r->where)) return 0;
    Point p = r->where;
    // The point is local to the window that was hit, whichever port is current; with no window
    // there it stays in screen coordinates.
    if (w) WindowLocal(EngineWindow(w), &p);
    if (h) *h = p.h;
    if (v) *v = p.v;
    if (when) *when = r->when;
    return 1;
}

Byte MouseUpEvent(Point* where)
{
    EventRecord* r = gEventREC;
    if (r->what != mouseUp || InMenuBar(r->where)) return 0;
    if (where) {
        NQPWindow* w = nullptr;
        NQP_FindWindow(ToNQPPoint(r->where), &w);
        Point p = r->where;
        if (w) WindowLocal(EngineWindow(w), &p);
        *where = p;
    }
    return 1;
}

Byte MenuEvent(short* menu, short* item)
{
    if (!menuCLICKED) return 0;
    if (menu) *menu = theMENU;
    if (item) *item = theITEM;
    return 1;
}

Byte UpdateEvent(WindowRef* window, Rect* rect)
{
    if (!updateWIND) return 0;
    if (window) *window = updateWIND;
    if (rect) *rect = updateRECT;
    return 1;
}

Byte ResumeEvent()
{
    return resumeEVENT;
}
Byte SuspendEvent()
{
    return suspendEVENT;
}

// A null record alone is not enough: synthetic events also run the hook with a null record, and
// their flags are what set them apart.
Byte NullEvent(EventRecord* record)
{
    return Byte(Rec(record)->what == nullEvent && !menuCLICKED && !resumeEVENT && !suspendEVENT &&
                !updateWIND && !dragWindowEVENT && !closeBoxEVENT);
}

UInt8 EventKey(EventRecord* record, UInt16* modifiers)
{
    EventRecord* r = Rec(record);
    if (modifiers) *modifiers = r->modifiers;
    return KeyCode(r);
}

// ---- event-record stack ---------------------------------------------------------------

void SetEventRecord(EventRecord* record)
{
    gEventREC = record ? record : &theEVENT;
}

// Saves the pointer, not the record's contents, so a record changed meanwhile is still changed
// after PopEventRecord.
void PushEventRecord()
{
    if (!gEventRecStack.Push(EventRecInfo{gEventREC})) ErrorDialog("EventRec stack is full!", "", 0, 1);
}

void PopEventRecord()
{
    EventRecInfo info{};
    if (!gEventRecStack.Pop(&info)) {
        ErrorDialog("EventRec stack is empty!", "", 0, 1);
        return;
    }
    gEventREC = info.record;
}

// ---- posting and the mouse -------------------------------------------------------------

void PostKeyboardEvent(char c)
{
    // A character absent from charToKey is posted with key code 0.
    UInt8 code = charToKey[UInt8(c)];
    for (bool press : {true, false}) {
        NQPEvent e{};
        e.eventClass = kNQPClassKeyboard;
        e.kind = press ? kNQPRawKeyDown : kNQPRawKeyUp;
        e.what = press ? keyDown : keyUp;
        e.keyCode = code;
        e.message = (UInt32(code) << 8) | UInt8(c);
        e.where = NQP_GlobalMouse();
        // The modifiers are left at 0, so when GetEvent takes either event it releases all
        // modifier keys in the tables, even ones physically held.
        e.hasModifiers = true;
        NQP_PostEvent(e);
    }
}

void PostWholeEvent(UInt16, UInt32, UInt16) {}

void ClearMouseDelta()
{
    NQP_Pump();
    NQPEvent kept[256];
    int n = 0;
    NQPEvent e;
    // Drop queued movements; keep everything else in order.
    int total = NQP_QueueLength();
    for (int i = 0; i < total && NQP_NextEvent(&e); ++i) {
        if (e.eventClass == kNQPClassMouse && (e.kind == kNQPMouseMoved || e.kind == kNQPMouseDragged))
            continue;
        // Everything is taken out before anything is posted back, and at most 256 events are held;
        // any beyond that are dropped.
        if (n < 256) kept[n++] = e;
    }
    for (int i = 0; i < n; ++i)
        NQP_PostEvent(kept[i]);
    mouseDelta[0] = mouseDelta[1] = 0;
    skipMouse = 1;
}

static float virtualMouse[2], pinnedMouse[2]; // vertical, horizontal
static SInt16 integerMouse[2];

// Only pinnedMouse is clamped; virtualMouse keeps the full sum. With the screen's top at 0, a
// total of -20 pins to 0, and moving down 15 leaves -5, still pinned to 0.
static void MoveVirtualMouse(float dv, float dh)
{
    virtualMouse[0] += dv;
    virtualMouse[1] += dh;
    const NQPRect screen = NQP_MainDevice()->bounds;
    pinnedMouse[0] = std::clamp(virtualMouse[0], float(screen.top), float(screen.bottom) - 0.00001f);
    pinnedMouse[1] = std::clamp(virtualMouse[1], float(screen.left), float(screen.right) - 0.00001f);
}

// Reading consumes the delta, so a second call before new movement gives 0. Each read also
// advances the virtual mouse, for which this is the only way forward.
void GetMouseDeltaF(float* dv, float* dh)
{
    const float v = mouseDelta[0], h = mouseDelta[1];
    mouseDelta[0] = mouseDelta[1] = 0;
    MoveVirtualMouse(v, h);
    if (dv) *dv = v;
    if (dh) *dh = h;
}

// Each read is rounded by itself: a movement of 0.4 returns 0, though the virtual mouse does move
// by 0.4. The position given by GetVirtualMouse is refreshed only here, not by GetMouseDeltaF.
Point GetMouseDelta()
{
    float dv, dh;
    GetMouseDeltaF(&dv, &dh);
    integerMouse[0] = SInt16(std::lround(pinnedMouse[0]));
    integerMouse[1] = SInt16(std::lround(pinnedMouse[1]));
    return Point{SInt16(std::lround(dv)), SInt16(std::lround(dh))};
}

void GetVirtualMouseF(float* v, float* h)
{
    if (v) *v = pinnedMouse[0];
    if (h) *h = pinnedMouse[1];
}

Point GetVirtualMouse()
{
    return Point{integerMouse[0], integerMouse[1]};
}

Point GetGlobalMouse()
{
    return ToPoint(NQP_GlobalMouse());
}

// Keeps the pointer on the main screen. Its right and bottom edges are exclusive, so the last
// reachable position is one less than each.
void SetGlobalMouse(Point where)
{
    const NQPRect screen = NQP_MainDevice()->bounds;
    where.h = std::clamp<SInt16>(where.h, screen.left, SInt16(screen.right - 1));
    where.v = std::clamp<SInt16>(where.v, screen.top, SInt16(screen.bottom - 1));
    NQP_SetGlobalMouse(ToNQPPoint(where));
}

void OffsetGlobalMouse(short h, short v)
{
    Point p = GetGlobalMouse();
    // Point lists the vertical coordinate first, the reverse of the argument order here.
    SetGlobalMouse(Point{SInt16(p.v + v), SInt16(p.h + h)});
}

void OffsetMouse(short h, short v)
{
    OffsetGlobalMouse(h, v);
}

// The point is local to the current port's window; when the port is no window it is taken as a
// screen position.
void SetMouse(Point where)
{
    CGrafPtr port = nullptr;
    GetGWorld(&port, nullptr);
    NQPPoint p = ToNQPPoint(where);
    if (NQPWindow* w = NQP_GetWindowFromPort(port)) NQP_LocalToGlobal(w, &p);
    SetGlobalMouse(ToPoint(p));
}

// The mouse in the current port's window (the screen's coordinates when the
// port is no window).
static Point PortMouse()
{
    CGrafPtr port = nullptr;
    GetGWorld(&port, nullptr);
    NQPPoint p = NQP_GlobalMouse();
    if (NQPWindow* w = NQP_GetWindowFromPort(port)) NQP_GlobalToLocal(w, &p);
    return ToPoint(p);
}

// Also refreshes theMOUSE, even when the rectangle is null and the result is 0.
Byte MouseInRect(const Rect* r)
{
    theMOUSE = PortMouse();
    const Point p = theMOUSE;
    return Byte(r && p.v >= r->top && p.v < r->bottom && p.h >= r->left && p.h < r->right);
}

// ---- mouse input of the GL screens -------------------------------------------------

void UserInput::Clear()
{
    state = clicked = moved = 0;
    clickPoint = mousePoint = Point{0, 0};
    when = 0;
    timed = 0;
    clock = 0.0f;
    window = nullptr;
}

// Call once per pass after GetEvent. state becomes 1 while a press is followed and 2 on its
// release; the 2 remains until a later press, Clear or the background case replaces it.
Byte GetUserInput(UserInput* input)
{
    if (!IsFrontProcess()) {
        input->state = 0;
        input->mousePoint = Point{-1, -1};
        return 0;
    }
    unsigned long when = 0;
    WindowRef window = nullptr;
    Byte result = ClickEvent(&input->mousePoint.h, &input->mousePoint.v, &when, &window);
    if (result) {
        input->when = UInt32(when);
        input->window = window;
        CGrafPtr port = nullptr;
        GetGWorld(&port, nullptr);
        // Only a click in the window of the current port starts a press. A click elsewhere still
        // returns 1 and fills in window and mousePoint.
        if (window && port == NQP_GetWindowPort(PlatformWindow(window))) {
            input->clickPoint = input->mousePoint;
            input->state = 1;
            input->clicked = 1;
            input->moved = 0;
            stillDown = 1;
            inputMode = 0;
        }
    }
    if (MouseUpEvent(&input->mousePoint)) {
        input->state = 2;
        stillDown = 0;
    }
    // Ends the press when the button is up even if its mouseUp never reached this function.
    if (!NQP_Button()) stillDown = 0;
    if (stillDown) {
        input->state = NQP_Button() ? 1 : 0;
        input->mousePoint = PortMouse();
        input->when = TickCount();
        // Once set, moved stays set until the next recorded click or Clear, even if the pointer
        // returns to where it was pressed.
        if (input->mousePoint.h != input->clickPoint.h || input->mousePoint.v != input->clickPoint.v)
            input->moved = 1;
    }
    return result;
}

void FlushUserInput()
{
    stillDown = 0;
}
// The mode lasts until GetUserInput records a new press, which puts it back to 0.
void SetInputMode(char mode)
{
    inputMode = Byte(mode);
}
char InputMode()
{
    return char(inputMode);
}

Byte MouseInRgn(RgnHandle region)
{
    theMOUSE = PortMouse();
    return Byte(region && PtInRgn(theMOUSE, region));
}

// ---- game coordinates ----------------------------------------------------------------

namespace {

// The scaled game rectangle (local) and the global point of the local origin.
Rect GameFrame(NQPPoint* origin)
{
    if (!mainWIND) {
        if (origin) *origin = NQPPoint{0, 0};
        return Rect{0, 0, SInt16(mainRECT.bottom - mainRECT.top), SInt16(mainRECT.right - mainRECT.left)};
    }
    const NQPRect content = NQP_GetWindowContentBounds(PlatformWindow(mainWIND));
    if (origin) *origin = NQPPoint{content.top, content.left};
    const double w = content.right - content.left, h = content.bottom - content.top;
    const double gw = APPL.gameSize.width, gh = APPL.gameSize.height;
    if (gw <= 0 || gh <= 0 || w <= 0 || h <= 0) return Rect{0, 0, SInt16(h), SInt16(w)};
    // The smaller ratio fits the whole game in and centres it. A 640 by 480 game in a 1280 by 720
    // window has ratios 2 and 1.5, so it is drawn 960 by 720 with 160 free on the left and right.
    const double scale = std::min(w / gw, h / gh);
    const double left = (w - gw * scale) / 2, top = (h - gh * scale) / 2;
    return Rect{SInt16(std::floor(top)), SInt16(std::floor(left)), SInt16(std::ceil(top + gh * scale)),
                SInt16(std::ceil(left + gw * scale))};
}

// One axis: the offset from lo is multiplied before it is divided, so that
// whole numbers map exactly where they can.
double MapAxis(double x, SInt16 fromLo, SInt16 fromHi, SInt16 toLo, SInt16 toHi)
{
    // An empty source range maps everything to the start of the target and avoids a division by
    // zero.
    if (fromHi == fromLo) return toLo;
    return toLo + (x - fromLo) * double(toHi - toLo) / double(fromHi - fromLo);
}

// A screen point names the game pixel it falls in; a game point names the
// first screen pixel inside that game pixel, so each comes back unchanged
// through the other while the game is not shrunk.
Point Floor(double v, double h)
{
    return Point{SInt16(std::floor(v)), SInt16(std::floor(h))};
}

Point Ceil(double v, double h)
{
    return Point{SInt16(std::ceil(v)), SInt16(std::ceil(h))};
}

} // namespace

void GetScaledGameRect(Rect* r)
{
    if (r) *r = GameFrame(nullptr);
}

PointF MapPointF(PointF point, const Rect* from, const Rect* to)
{
    return PointF{float(MapAxis(point.v, from->top, from->bottom, to->top, to->bottom)),
                  float(MapAxis(point.h, from->left, from->right, to->left, to->right))};
}

// With 640 game columns shown at 160 to 1120, game column 101 maps to 311.5 and gives 312.
// LocalToGame turns 312 into 101.33 and floors it to 101, while 311 still belongs to column 100.
Point GameToLocal(Point game)
{
    const Rect frame = GameFrame(nullptr);
    return Ceil(MapAxis(game.v, mainRECT.top, mainRECT.bottom, frame.top, frame.bottom),
                MapAxis(game.h, mainRECT.left, mainRECT.right, frame.left, frame.right));
}

Point GameToGlobal(Point game)
{
    NQPPoint origin;
    const Rect frame = GameFrame(&origin);
    return Ceil(origin.v + MapAxis(game.v, mainRECT.top, mainRECT.bottom, frame.top, frame.bottom),
                origin.h + MapAxis(game.h, mainRECT.left, mainRECT.right, frame.left, frame.right));
}

// Keeps the fraction that LocalToGame floors away, and like it does not clamp: a point outside the
// frame gives a position outside mainRECT.
PointF LocalToGameF(PointF local)
{
    const Rect frame = GameFrame(nullptr);
    return MapPointF(local, &frame, &mainRECT);
}

Point LocalToGame(Point local)
{
    const Rect frame = GameFrame(nullptr);
    return Floor(MapAxis(local.v, frame.top, frame.bottom, mainRECT.top, mainRECT.bottom),
                 MapAxis(local.h, frame.left, frame.right, mainRECT.left, mainRECT.right));
}

PointF GlobalToGameF(PointF global)
{
    NQPPoint origin;
    const Rect frame = GameFrame(&origin);
    return MapPointF(PointF{global.v - origin.v, global.h - origin.h}, &frame, &mainRECT);
}

Point GlobalToGame(Point global)
{
    NQPPoint origin;
    const Rect frame = GameFrame(&origin);
    return Floor(MapAxis(global.v - origin.v, frame.top, frame.bottom, mainRECT.top, mainRECT.bottom),
                 MapAxis(global.h - origin.h, frame.left, frame.right, mainRECT.left, mainRECT.right));
}

Point GetGameMouse()
{
    return GlobalToGame(GetGlobalMouse());
}

PointF GetGameMouseF()
{
    const Point m = GetGlobalMouse();
    return GlobalToGameF(PointF{float(m.v), float(m.h)});
}

void SetGameMouse(Point game)
{
    SetGlobalMouse(GameToGlobal(game));
}

// The offset is in game pixels and starts from the whole pixel under the mouse, so the position
// within that pixel is lost.
void OffsetGameMouse(short h, short v)
{
    const Point game = GetGameMouse();
    SetGameMouse(Point{SInt16(game.v + v), SInt16(game.h + h)});
}

// ---- the classic event calls ----------------------------------------------------------

namespace {

// High-level events taken as records, waiting for DoHighLevel.
struct TakenAppleEvent
{
    // A classic record has room for the class and the ID only; the reference needed to process the
    // event is kept here until DoHighLevel asks for it.
    UInt32 eventClass, eventID, ref;
};
std::vector<TakenAppleEvent> takenAppleEvents;

void NullRecord(EventRecord* record)
{
    record->what = nullEvent;
    record->message = 0;
    record->when = TickCount();
    record->where = GetGlobalMouse();
    record->modifiers = NQP_CurrentModifiers();
}

Boolean TakeRecord(UInt16 mask, EventRecord* record)
{
    NQPEvent e;
    if (!NQP_NextEventMatching(mask, &e)) {
        // An empty-handed call still reports the current time, mouse and modifiers;
        // WaitNextEventOrig tests this position against its region.
        NullRecord(record);
        return 0;
    }
    record->what = e.what;
    record->message = e.message;
    record->when = e.when;
    record->where = ToPoint(e.where);
    record->modifiers = e.modifiers;
    if (e.what == kNQPHighLevelEvt) takenAppleEvents.push_back({e.aeClass, e.aeID, e.aeRef});
    return 1;
}

} // namespace

Boolean GetNextEventOrig(UInt16 mask, EventRecord* record)
{
    EventRecord scratch;
    if (!record) record = &scratch;
    NQP_Pump();
    return TakeRecord(mask, record);
}

// Looks at least once, so a sleep of 0 is a plain poll. The elapsed time is an unsigned
// difference, which stays right when the tick count wraps.
Boolean WaitNextEventOrig(UInt16 mask, EventRecord* record, UInt32 sleep, RgnHandle mouseRgn)
{
    EventRecord scratch;
    if (!record) record = &scratch;
    const UInt32 start = TickCount();
    for (;;) {
        NQP_Pump();
        if (TakeRecord(mask, record)) return 1;
        // Reports a mouse-moved event as soon as the pointer is outside the region, so a caller
        // that does not pass a new region gets one on every call that finds no queued event.
        if (mouseRgn && (mask & osMask) && !PtInRgn(record->where, mouseRgn)) {
            record->what = osEvt;
            record->message = kNQPMouseMovedMessage;
            return 1;
        }
        if (TickCount() - start >= sleep) return 0;
        // Events of other kinds may sit in the queue: they must not cut the
        // wait short, or it would spin.
        if (NQP_EventAvail())
            std::this_thread::sleep_for(std::chrono::microseconds(1000000 / 60));
        else
            NQP_WaitNextTick();
    }
}

OSErr DoHighLevel(EventRecord* record)
{
    if (!record || record->what != kHighLevelEvent) return -50;
    // The ID is split over the point: for 'oapp', 0x6F617070, v holds 0x6F61 and h holds 0x7070.
    const UInt32 id = (UInt32(UInt16(record->where.v)) << 16) | UInt16(record->where.h);
    for (auto it = takenAppleEvents.begin(); it != takenAppleEvents.end(); ++it)
        if (it->eventClass == record->message && it->eventID == id) {
            // The entry is removed before its handler runs. A handler that takes further events
            // may grow the vector and invalidate the iterator, and the same event cannot be
            // processed twice.
            const UInt32 ref = it->ref;
            takenAppleEvents.erase(it);
            return NQP_AEProcessQueued(ref);
        }
    return kNQPAEEventNotHandled;
}

// Removes every queued press of this key, so one call answers for all of them.
Byte TakeKeyPress(UInt8 key)
{
    bool pressed = KeyDown(key) != 0;
    std::vector<NQPEvent> others;
    NQPEvent e{};
    while (NQP_NextEventMatching(UInt16(1u << kNQPKeyDownEvt), &e)) {
        if (e.keyCode == key)
            pressed = true;
        else
            others.push_back(e);
    }
    // Other presses go back only after the search has finished; posting them inside the loop would
    // have it find them again without end.
    for (const NQPEvent& other : others)
        NQP_PostEvent(other);
    return pressed;
}

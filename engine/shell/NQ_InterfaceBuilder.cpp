/*
 * Puts the classic nib, control and window calls on top of the NQP layer and builds modal dialogs,
 * control behaviours, timers, field filters and a progress window from them. A dialog is made from
 * a nib window, its controls are found by command or signature, handlers are installed, and a
 * modal loop runs until a hit or key ends it. A handler's result steers the event:
 * eventNotHandledErr lets it go on, noErr keeps it here. Handlers hold their data by bare pointer,
 * so a record given to an installer must outlive its handler. The progress window and the scale
 * sheet come from NQEngineNIB, which must be loaded first.
 */
#include "NQ_InterfaceBuilder.h"

#include "NQ_BasicUtils.h"
#include "NQ_Dialogs.h"
#include "NQ_Engine.h"
#include "NQ_EventHandler.h"
#include "NQ_Globals.h"
#include "NQ_MacRoman.h"
#include "NQ_Paths.h"
#include "NQ_ProgramUtils.h"
#include "NQ_StringUtils.h"

#include "NQP_Dialog.h"
#include "NQP_Window.h"
#include "NQ_Windows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

IBNibRef NQEngineNIB = nullptr;

// A nib reference is the path of the nib's folder of window files.
struct OpaqueIBNibRef
{
    std::string path;
};

enum { kHitPart = 10, errUnknownControl = -30580, kNibNotFound = -25 };

// ---- nibs and look-up -----------------------------------------------------------------

std::string ResourcePath(const std::string& relative)
{
    // Without a resources folder the result is empty, not a path relative to the working
    // directory.
    if (resourcesFOLD.empty()) return std::string();
    // Joins with exactly one slash when the folder ends in at most one: "/res" and "A.nib" give
    // "/res/A.nib", and so does "/res/".
    return resourcesFOLD.back() == '/' ? resourcesFOLD + relative : resourcesFOLD + "/" + relative;
}

// On success the caller owns the reference and gives it back with DisposeNibReference. Every
// failure after the null check leaves *nib null.
OSStatus CreateNibReference(const char* name, IBNibRef* nib)
{
    if (!nib) return paramErr;
    *nib = nullptr;
    if (!name || !*name || resourcesFOLD.empty()) return kNibNotFound;
    // A name is a plain folder name under the resources, never a path.
    if (std::strchr(name, '/') || !std::strcmp(name, ".") || !std::strcmp(name, "..")) return kNibNotFound;
    const std::string path = ResourcePath(MacRomanToUTF8(name) + ".nib");
    // With an error code the folder test returns false on a file-system error in place of
    // throwing.
    std::error_code ec;
    if (!std::filesystem::is_directory(path, ec)) return kNibNotFound;
    auto* ref = new OpaqueIBNibRef;
    if (!ref) return memFullErr;
    ref->path = path;
    *nib = ref;
    return noErr;
}

void DisposeNibReference(IBNibRef nib)
{
    delete nib;
}

// Loads once: later calls find the reference and return at once. A failed load leaves it null, so
// the next call tries again.
OSStatus LoadNQEngineNib()
{
    if (NQEngineNIB) return noErr;
    return CreateNibReference("NQ Engine", &NQEngineNIB);
}

WindowRef GetNibWindow(IBNibRef nib, const char* name)
{
    // A slash is refused so that the window's name stays a single entry of the nib's folder.
    if (!nib || !name || std::strchr(name, '/')) return nullptr;
    return EngineWindow(NQP_NewNibWindow(nib->path.c_str(), MacRomanToUTF8(name).c_str()));
}

// Walks the tree below `parent` depth first, testing each control before its children; sub-control
// indices start at 1. When several controls share a command the first one met wins. `parent`
// itself is not tested.
ControlRef SearchSubControlsByCommand(ControlRef parent, UInt32 command)
{
    NQPControl* p = PlatformControl(parent);
    const int n = NQP_CountSubControls(p);
    for (int i = 1; i <= n; ++i) {
        NQPControl* c = NQP_IndexedSubControl(p, i);
        if (NQP_ControlCommand(c) == command) return EngineControl(c);
        if (ControlRef found = SearchSubControlsByCommand(EngineControl(c), command)) return found;
    }
    return nullptr;
}

ControlRef GetControlByCommand(WindowRef window, UInt32 command)
{
    return SearchSubControlsByCommand(GetRootControl(window), command);
}

// The same depth-first walk as SearchSubControlsByCommand, but signature and id must both match,
// so a group of controls can share a signature and differ by id, as the tab panes do.
static NQPControl* BySignature(NQPControl* parent, OSType signature, SInt32 id)
{
    const int n = NQP_CountSubControls(parent);
    for (int i = 1; i <= n; ++i) {
        NQPControl* c = NQP_IndexedSubControl(parent, i);
        uint32_t sig;
        int32_t cid;
        NQP_GetControlID(c, &sig, &cid);
        if (sig == signature && cid == id) return c;
        if (NQPControl* f = BySignature(c, signature, id)) return f;
    }
    return nullptr;
}

ControlRef GetControlBySignature(WindowRef window, OSType signature, SInt32 id)
{
    return EngineControl(BySignature(NQP_RootControl(PlatformWindow(window)), signature, id));
}

OSType GetControlSignature(ControlRef control)
{
    // Starts at 0 so that the result is defined even if the call writes nothing.
    uint32_t sig = 0;
    NQP_GetControlID(PlatformControl(control), &sig, nullptr);
    return sig;
}

UInt32 GetControlCommandID(ControlRef control)
{
    return NQP_ControlCommand(PlatformControl(control));
}
void SetControlCommandID(ControlRef control, UInt32 command)
{
    NQP_SetControlCommand(PlatformControl(control), command);
}
OSType GetControlKind(ControlRef control)
{
    return NQP_ControlKind(PlatformControl(control));
}
WindowRef GetControlOwner(ControlRef control)
{
    return EngineWindow(NQP_ControlWindow(PlatformControl(control)));
}
ControlRef GetRootControl(WindowRef window)
{
    return EngineControl(NQP_RootControl(PlatformWindow(window)));
}
// Gives only the two classic extremes, 0 for active and 255 for inactive; callers here compare
// with 0.
UInt8 GetControlHilite(ControlRef control)
{
    return NQP_IsControlActive(PlatformControl(control)) ? 0 : 255;
}
void ActivateControl(ControlRef control)
{
    NQP_ActivateControl(PlatformControl(control), true);
}
void DeactivateControl(ControlRef control)
{
    NQP_ActivateControl(PlatformControl(control), false);
}
// Drives the same platform state as ActivateControl, so enabling and activating cannot be told
// apart afterwards.
void EnableControl(ControlRef control)
{
    NQP_ActivateControl(PlatformControl(control), true);
}
void DisableControl(ControlRef control)
{
    NQP_ActivateControl(PlatformControl(control), false);
}
void ShowControl(ControlRef control)
{
    NQP_SetControlVisible(PlatformControl(control), true);
}
void HideControl(ControlRef control)
{
    NQP_SetControlVisible(PlatformControl(control), false);
}
Boolean IsControlVisible(ControlRef control)
{
    return NQP_IsControlShown(PlatformControl(control));
}
void DrawOneControl(ControlRef control)
{
    NQP_DrawControl(PlatformControl(control));
}
SInt16 GetControlValue(ControlRef control)
{
    // The platform's value is narrowed to 16 bits: 40000 would read as -25536.
    return SInt16(NQP_ControlValue(PlatformControl(control)));
}
SInt16 GetControlMinimum(ControlRef control)
{
    return SInt16(NQP_ControlMinimum(PlatformControl(control)));
}
SInt16 GetControlMaximum(ControlRef control)
{
    return SInt16(NQP_ControlMaximum(PlatformControl(control)));
}
void SetControlValue(ControlRef control, SInt16 value)
{
    NQP_SetControlValue(PlatformControl(control), value);
}
void SetControlMinimum(ControlRef control, SInt16 value)
{
    NQP_SetControlMinimum(PlatformControl(control), value);
}
void SetControlMaximum(ControlRef control, SInt16 value)
{
    NQP_SetControlMaximum(PlatformControl(control), value);
}
Rect GetControlBounds(ControlRef control)
{
    return ToRect(NQP_ControlBounds(PlatformControl(control)));
}
void SetKeyboardFocus(WindowRef window, ControlRef control)
{
    NQP_SetKeyboardFocus(PlatformWindow(window), PlatformControl(control));
}
void ClearKeyboardFocus(WindowRef window)
{
    NQP_ClearKeyboardFocus(PlatformWindow(window));
}

// Also gives the button the command "ok  ", whatever the flag, replacing the one it had. DialogKey
// finds the OK button by that command, and the dialog returns it as its result.
void SetDefaultControl(ControlRef button, Boolean flag)
{
    NQP_SetControlDefault(PlatformControl(button), flag != 0);
    SetControlCommandID(button, FourCC("ok  "));
}

// Replaces the command in the same way with "not!", by which CancelTarget finds the button for
// Escape and the close box.
void SetCancelControl(ControlRef button, Boolean flag)
{
    NQP_SetControlCancel(PlatformControl(button), flag != 0);
    SetControlCommandID(button, FourCC("not!"));
}

// Clicks a control from code, sending the same hit event that the handlers here listen for. The
// keyboard handling and the close box both press their buttons through it.
void PostControlClickEvent(ControlRef control, char value)
{
    NQPControl* c = PlatformControl(control);
    // A control that is gone cannot be named in an event: nothing is sent.
    if (!NQP_IsControl(c)) {
        AlertDialog("MacCreateEvent() failed.", long(errUnknownControl), "OK");
        return;
    }
    // An inactive button ignores the click, so Return cannot press an OK button that
    // InstallButtonEnabler's handler has disabled.
    if (GetControlHilite(control) != 0) return;
    // Set before the hit is sent, since a handler may read the control's value, as
    // TabsControlHandler does.
    NQP_SetControlValue(c, value);
    NQP_SendControlHit(c, kHitPart);
}

// ---- windows -----------------------------------------------------------------------

void ShowWindow(WindowRef window)
{
    NQP_ShowWindow(PlatformWindow(window));
}
void HideWindow(WindowRef window)
{
    NQP_HideWindow(PlatformWindow(window));
}
void DisposeWindow(WindowRef window)
{
    NQP_DisposeWindow(PlatformWindow(window));
}
void SetWTitle(WindowRef window, const unsigned char* title)
{
    NQP_SetWindowTitle(PlatformWindow(window), PStrToUTF8(title).c_str());
}
void SizeWindow(WindowRef window, SInt16 width, SInt16 height, Boolean)
{
    // Dialog windows have a sizing call of their own. The last, unnamed argument has no effect.
    if (NQP_IsDialogWindow(PlatformWindow(window)))
        NQP_SizeDialogWindow(PlatformWindow(window), width, height);
    else
        NQP_SizeWindow(PlatformWindow(window), width, height);
}
void MoveWindow(WindowRef window, SInt16 left, SInt16 top, Boolean front)
{
    NQP_MoveWindow(PlatformWindow(window), left, top);
    if (front) NQP_SelectWindow(PlatformWindow(window));
}

// Runs the loop for a window whose handlers the caller has installed; something must call
// QuitAppModalLoopForWindow to end it. A loop that ends with false is reported as cancelled.
OSStatus RunAppModalLoopForWindow(WindowRef window)
{
    if (!NQP_IsDialogWindow(PlatformWindow(window))) return paramErr;
    // Keeps the progress window hidden for as long as this object lives, that is, until the loop
    // returns.
    const ProgressAside aside(window);
    return NQP_RunModalLoop(PlatformWindow(window)) ? noErr : OSStatus(-128); // userCanceledErr
}

void QuitAppModalLoopForWindow(WindowRef window)
{
    NQP_QuitModalLoop(PlatformWindow(window));
}

// ---- running dialogs ------------------------------------------------------------------

void DialogHandler::Dispose()
{
    NQP_RemoveEventHandler(handlerUPP);
    // Cleared so that a second Dispose, or the one each install makes first, does not remove the
    // same handler twice.
    handlerUPP = nullptr;
}

// Substitutes the parameters in the static texts directly under the root; texts nested deeper are
// not visited.
void FixParamText(WindowRef window)
{
    ControlRef root = GetRootControl(window);
    const int n = NQP_CountSubControls(PlatformControl(root));
    for (int i = 1; i <= n; ++i) {
        ControlRef c = EngineControl(NQP_IndexedSubControl(PlatformControl(root), i));
        if (GetControlKind(c) != kNQPStaticText) continue;
        // Only a text that names a parameter changes: the others keep what
        // Mac Roman cannot spell, their length and their laid-out lines.
        const std::string text = NQP_ControlText(PlatformControl(c));
        const std::string shown = SubstituteParamTextUTF8(text);
        if (shown != text) NQP_SetControlText(PlatformControl(c), shown.c_str());
    }
}

// The button Escape and the close box click: the cancel button, without one OK.
static ControlRef CancelTarget(WindowRef w)
{
    ControlRef target = GetControlByCommand(w, FourCC("not!"));
    return target ? target : GetControlByCommand(w, FourCC("ok  "));
}

// Escape clicks the cancel button (without one, OK); Return and Enter click OK,
// or the cancel button where it is the default.
static OSStatus DialogKey(const NQPEvent* e)
{
    if (e->kind != kNQPRawKeyDown) return eventNotHandledErr;
    // The low byte of the message is the character: 27 Escape, 13 Return, 3 Enter.
    const int ch = int(e->message & 0xFF);
    WindowRef w = EngineWindow(e->window);
    ControlRef target = nullptr;
    if (ch == 27) {
        target = CancelTarget(w);
    } else if (ch == 13 || ch == 3) {
        // Return follows the default flag, not the command: if the cancel button is the default
        // one, it is pressed even though an OK button exists.
        ControlRef cancel = GetControlByCommand(w, FourCC("not!"));
        target = cancel && NQP_ControlIsDefault(PlatformControl(cancel))
                     ? cancel
                     : GetControlByCommand(w, FourCC("ok  "));
    }
    // With no matching button, or for any other character, the key stays unhandled and goes on.
    if (!target) return eventNotHandledErr;
    PostControlClickEvent(target, 1);
    return noErr;
}

// Serves the three handlers of RunStandardDialog, telling key, close box and control hit apart by
// event class. A hit records the control's command as the dialog's result, and an ending control
// also quits the loop.
static OSStatus StandardDialogHandler(NQPTarget*, const NQPEvent* e, void* data)
{
    auto* h = static_cast<DialogHandler*>(data);
    if (e->eventClass == kNQPClassKeyboard) return DialogKey(e);
    if (e->eventClass == kNQPClassWindow) {
        // The title bar's close box closes the dialog as Escape does.
        if (e->kind != kNQPWindowClickCloseRgn || !NQP_TrackGoAway(e->window, e->where))
            return eventNotHandledErr;
        // The event counts as handled even when there is no button to click, so the close box then
        // leaves the dialog up.
        if (ControlRef target = CancelTarget(EngineWindow(e->window))) PostControlClickEvent(target, 1);
        return noErr;
    }
    if (e->eventClass != kNQPClassControl || e->kind != kNQPControlHit) return eventNotHandledErr;
    NQPControl* c = NQP_EventControl(e);
    const UInt32 kind = NQP_ControlKind(c);
    const UInt32 command = NQP_ControlCommand(c);
    // What ends the dialog is the control's kind or its command. A push button with the command
    // "abcd" ends it with that result, a check box with the same command only records it, and "ok
    // " or "not!" ends it from any kind of control.
    const bool ends = kind == kNQPPushButton || kind == kNQPRoundButton ||
                      (kind == kNQPBevelButton && h->bevelEndsDialog) || command == FourCC("ok  ") ||
                      command == FourCC("not!");
    // Checked before the command is recorded and the loop quit: a refusal leaves the dialog open
    // with its fields as typed.
    if (ends && AcceptsDialog(EngineControl(c)) && !DialogFieldsStorable(EngineWindow(NQP_ControlWindow(c))))
        return noErr;
    h->lastCommand = command;
    if (ends) NQP_QuitModalLoop(NQP_ControlWindow(c));
    return eventNotHandledErr;
}

// Runs a window as a modal dialog and returns the command of the last control hit, or "not!" when
// the loop is cancelled or the handlers cannot be installed. The window stays the caller's: it is
// neither hidden nor disposed of here.
UInt32 RunStandardDialog(WindowRef window, WindowRef parent, Boolean sheet)
{
    const Boolean wasVisible = cursorVIS;
    DialogHandler handler;
    // An explicit parent wins over the one in dlogPARAMS. The parameters serve one dialog only:
    // they are read here and cleared at once, so the next dialog does not inherit them.
    if (!parent) parent = dlogPARAMS.parentWindow;
    handler.bevelEndsDialog = dlogPARAMS.bevelEndsDialog;
    dlogPARAMS.Reset();

    NQPTarget* target = NQP_GetWindowTarget(PlatformWindow(window));
    NQPHandler* hits =
        NQP_InstallEventHandler(target, kNQPClassControl, kNQPControlHit, StandardDialogHandler, &handler);
    NQPHandler* keys =
        NQP_InstallEventHandler(target, kNQPClassKeyboard, kNQPRawKeyDown, StandardDialogHandler, &handler);
    NQPHandler* closes = NQP_InstallEventHandler(target, kNQPClassWindow, kNQPWindowClickCloseRgn,
                                                 StandardDialogHandler, &handler);
    // All three handlers or none: those that did go in point at `handler` on this stack and must
    // not outlive the call.
    if (!hits || !keys || !closes) {
        NQP_RemoveEventHandler(hits);
        NQP_RemoveEventHandler(keys);
        NQP_RemoveEventHandler(closes);
        AlertDialog("InstallWindowEventHandler() failed.", long(paramErr), "OK");
        return FourCC("not!");
    }
    FixParamText(window);
    PushPort();
    SetPort_(window, nullptr);
    // Clicks and keys queued before the dialog appeared are dropped, or an earlier Return could
    // answer it unseen.
    NQP_FlushEvents(kMouseAndKeyEvents);
    // Only a free-standing dialog is centred; a sheet is handed to NQP_ShowDialog along with its
    // parent.
    if (parent && !sheet) CenterDialogInWindow(window, parent);
    ProgressAside aside(window);
    NQP_ShowDialog(PlatformWindow(window), PlatformWindow(parent), parent && sheet);
    if (!cursorVIS) cursorVIS = 1;

    // A cancelled loop overrides whatever command an earlier hit had recorded.
    if (!NQP_RunModalLoop(PlatformWindow(window))) handler.lastCommand = FourCC("not!");

    // The focus change lets the field filters repair the text callers read next.
    ClearKeyboardFocus(window);
    // Input left over from the dialog is dropped too, before it can reach the window behind.
    NQP_FlushEvents(kMouseAndKeyEvents);
    // Hides the cursor again only if it was hidden on entry and is still shown now.
    if (!wasVisible && cursorVIS) cursorVIS = 0;
    // The handlers go with this call: the record they point at is on its stack.
    NQP_RemoveEventHandler(hits);
    NQP_RemoveEventHandler(keys);
    NQP_RemoveEventHandler(closes);
    // Pairs with the PushPort above; the failure return comes before that push, so the two stay
    // balanced.
    PopPort();
    return handler.lastCommand;
}

// The place and modifiers of the control hit now being handled. They are meaningful while a
// customProc runs and are zero when none does.
static DialogHit dialogHIT{{0, 0}, 0};

DialogHit CurrentDialogHit()
{
    return dialogHIT;
}

// Passes control hits to the record's customProc. Unlike StandardDialogHandler it never quits the
// loop, whatever the button, so the callback has to do that itself.
static OSStatus CustomDialogHandler(NQPTarget*, const NQPEvent* e, void* data)
{
    auto* h = static_cast<DialogHandler*>(data);
    if (!h) {
        ErrorDialog("DialogHandler pointer is nil.", "CustomDialogHandler()", 0, 1);
        return -1;
    }
    if (!h->customProc) {
        ErrorDialog("CustomProc pointer is nil.", "CustomDialogHandler()", 0, 1);
        return -2;
    }
    if (e->eventClass == kNQPClassKeyboard) return DialogKey(e);
    if (e->eventClass != kNQPClassControl || e->kind != kNQPControlHit) return eventNotHandledErr;
    NQPControl* c = NQP_EventControl(e);
    const UInt32 command = NQP_ControlCommand(c);
    if (AcceptsDialog(EngineControl(c)) && !DialogFieldsStorable(EngineWindow(NQP_ControlWindow(c))))
        return noErr;
    // The callback may open another dialog whose hits also come through here. Saving and restoring
    // the outer hit lets CurrentDialogHit still give the right one after the inner dialog closes.
    const DialogHit outer = dialogHIT;
    dialogHIT = DialogHit{{e->local.v, e->local.h}, e->modifiers};
    h->customProc(EngineWindow(NQP_ControlWindow(c)), command, e->part);
    dialogHIT = outer;
    // Written after the callback, which therefore sees the previous command in the record and must
    // not free the record.
    h->lastCommand = command;
    return eventNotHandledErr;
}

OSStatus InstallCustomDialogHandler(DialogHandler* handler, WindowRef window)
{
    if (!handler) return paramErr;
    NQPTarget* t = NQP_GetWindowTarget(PlatformWindow(window));
    // A record holds one handler, so the one from an earlier install is removed first.
    handler->Dispose();
    // Dispose removes only this handler. The key handler below points at the same record until the
    // window goes, so the record must live as long as the window.
    handler->handlerUPP =
        NQP_InstallEventHandler(t, kNQPClassControl, kNQPControlHit, CustomDialogHandler, handler);
    NQPHandler* keys =
        NQP_InstallEventHandler(t, kNQPClassKeyboard, kNQPRawKeyDown, CustomDialogHandler, handler);
    (void)keys; // removed with the window
    return handler->handlerUPP ? noErr : OSStatus(paramErr);
}

static OSStatus CustomControlHandler(NQPTarget*, const NQPEvent* e, void* data)
{
    auto* h = static_cast<DialogHandler*>(data);
    if (!h) {
        ErrorDialog("DialogHandler pointer is nil.", "CustomControlHandler()", 0, 1);
        return -1;
    }
    if (!h->controlProc) {
        ErrorDialog("ControlProc pointer is nil.", "CustomControlHandler()", 0, 1);
        return -2;
    }
    // The callback's own status is returned, so it decides whether the hit goes on to the window's
    // handlers.
    return h->controlProc(EngineControl(NQP_EventControl(e)));
}

// Uses the same handlerUPP as InstallCustomDialogHandler: one record serves one installation, and
// installing with it again removes the handler it held.
OSStatus InstallCustomControlHandler(DialogHandler* handler, ControlRef control)
{
    if (!handler) return paramErr;
    handler->Dispose();
    handler->handlerUPP =
        NQP_InstallEventHandler(NQP_ControlTarget(PlatformControl(control)), kNQPClassControl, kNQPControlHit,
                                CustomControlHandler, handler);
    return handler->handlerUPP ? noErr : OSStatus(paramErr);
}

// Does the whole life of a dialog: opens the nib, makes the window, runs it and releases both. A
// missing nib or window raises an alert and returns "not!", so a caller that checks only for "ok
// " treats it as a cancel.
UInt32 StandardDialog(const char* nibName, const char* windowName, WindowRef parent, Boolean sheet)
{
    IBNibRef nib = nullptr;
    OSStatus err = CreateNibReference(nibName, &nib);
    if (err) {
        AlertDialog("CreateNibReference() failed.", long(err), "OK");
        return FourCC("not!");
    }
    WindowRef w = GetNibWindow(nib, windowName);
    if (!w) {
        AlertDialog("CreateWindowFromNib() failed.", long(kNibNotFound), "OK");
        DisposeNibReference(nib);
        return FourCC("not!");
    }
    const UInt32 result = RunStandardDialog(w, parent, sheet);
    // RunStandardDialog has removed its handlers by now, so the window can go.
    DisposeWindow(w);
    DisposeNibReference(nib);
    return result;
}

// ---- per-control behaviours ------------------------------------------------------------

using ButtonCallback = Boolean (*)(ControlRef);

// The handler's data is the callback itself: nothing is made per installation,
// so nothing outlives the button.
static OSStatus ButtonHandler(NQPTarget*, const NQPEvent* e, void* data)
{
    const auto callback = reinterpret_cast<ButtonCallback>(data);
    ControlRef button = EngineControl(NQP_EventControl(e));
    // A button that accepts the dialog reads its fields: text they cannot
    // store is refused before the callback sees it.
    if (AcceptsDialog(button) &&
        !DialogFieldsStorable(EngineWindow(NQP_ControlWindow(PlatformControl(button)))))
        return noErr;
    // Exactly 1 lets the hit go on to the window; anything else keeps it here.
    return callback(button) == 1 ? OSStatus(eventNotHandledErr) : noErr;
}

// A callback that returns 0 on a push button keeps a standard dialog open, because the handler on
// the window never sees the hit. A null callback is refused here since ButtonHandler calls it
// unchecked.
OSStatus InstallButtonHandler(ControlRef button, Boolean (*callback)(ControlRef))
{
    if (!callback) return paramErr;
    NQPHandler* h = NQP_InstallEventHandler(NQP_ControlTarget(PlatformControl(button)), kNQPClassControl,
                                            kNQPControlHit, ButtonHandler, reinterpret_cast<void*>(callback));
    return h ? noErr : paramErr;
}

static void UpdateEnabler(void* data)
{
    auto* en = static_cast<ButtonEnabler*>(data);
    // Any text enables the button, even text the files cannot store: pressed,
    // it says why that text cannot be used.
    if (!NQP_ControlText(PlatformControl(en->field)).empty())
        EnableControl(en->button);
    else
        DisableControl(en->button);
}

static OSStatus ButtonEnablerHandler(NQPTarget*, const NQPEvent*, void* data)
{
    // The field takes the key first; the button follows its text afterwards.
    NQP_AfterKey(UpdateEnabler, data);
    return eventNotHandledErr;
}

// The record is filled here and kept by address, so it must outlive the field's handlers. The
// button's state is not set now but after the next key, so a field that starts empty needs its
// button disabled by the caller.
OSStatus InstallButtonEnabler(ButtonEnabler* enabler, ControlRef button, ControlRef field)
{
    if (!enabler) return paramErr;
    enabler->button = button;
    enabler->field = field;
    NQPTarget* t = NQP_ControlTarget(PlatformControl(field));
    // Repeats are watched as well: holding Backspace until the field is empty disables the button.
    if (!NQP_InstallEventHandler(t, kNQPClassKeyboard, kNQPRawKeyDown, ButtonEnablerHandler, enabler) ||
        !NQP_InstallEventHandler(t, kNQPClassKeyboard, kNQPRawKeyRepeat, ButtonEnablerHandler, enabler))
        return paramErr;
    return noErr;
}

// Shows the pane whose id equals `value` and hides the others. Panes carry the signature of the
// tabs control and the ids 1, 2, 3 and so on, so tab 2 shows the control with that signature and
// id 2.
void SwitchTabControl(WindowRef window, ControlRef tabs, short value)
{
    const OSType sig = GetControlSignature(tabs);
    const int count = std::min<int>(GetControlMaximum(tabs), 127);
    ControlRef shown = nullptr;
    for (int i = 1; i <= count; ++i) {
        ControlRef pane = GetControlBySignature(window, sig, i);
        // A tab may have no pane; it is passed over.
        if (!pane) continue;
        // Only remembered here and shown after the loop, once the other panes are hidden and the
        // focus is settled.
        if (i == value)
            shown = pane;
        else
            HideControl(pane);
    }
    if (shown) {
        // A field of the page left keeps the keyboard no more; the tabs turned
        // by keys keep it, for the next key to turn them on.
        if (NQP_KeyboardFocus(PlatformWindow(window)) != PlatformControl(tabs)) ClearKeyboardFocus(window);
        ShowControl(shown);
    }
    DrawOneControl(tabs);
}

static OSStatus TabsControlHandler(NQPTarget*, const NQPEvent* e, void* data)
{
    ControlRef tabs = static_cast<ControlRef>(data);
    // Only a hit on the tabs control itself turns the page; hits of other controls go on.
    if (EngineControl(NQP_EventControl(e)) != tabs) return eventNotHandledErr;
    WindowRef w = GetControlOwner(tabs);
    const OSType sig = GetControlSignature(tabs);
    short v = GetControlValue(tabs);
    ControlRef pane = GetControlBySignature(w, sig, v);
    // The chosen page is inactive. With tab 2 of 4 chosen, pane 2 inactive and pane 3 active, the
    // search stops at 3; with panes 2 and 3 both inactive it ends at 4 without testing pane 4.
    if (pane && GetControlHilite(pane) != 0) {
        Beep();
        const short max = GetControlMaximum(tabs);
        // Forward to the next active pane; the last tab is taken even when inactive.
        while (v < max) {
            ControlRef p = GetControlBySignature(w, sig, v);
            if (p && GetControlHilite(p) == 0) break;
            ++v;
        }
        // Puts the tabs back in step with the page shown, as the user's click had set them to the
        // inactive one.
        SetControlValue(tabs, v);
    }
    SwitchTabControl(w, tabs, v);
    return noErr;
}

OSStatus InstallTabsControlHandler(ControlRef tabs)
{
    return NQP_InstallEventHandler(NQP_ControlTarget(PlatformControl(tabs)), kNQPClassControl, kNQPControlHit,
                                   TabsControlHandler, tabs)
               ? noErr
               : OSStatus(paramErr);
}

static OSStatus FieldMonitorHandler(NQPTarget*, const NQPEvent*, void* data)
{
    auto* m = static_cast<FieldMonitor*>(data);
    // The callback is put off until the field has taken the key, so that it reads the new text.
    // The monitor is used again at that moment and must still exist.
    NQP_AfterKey(
        [](void* d) {
            auto* mon = static_cast<FieldMonitor*>(d);
            mon->monitorProc(mon->field, mon->data);
        },
        m);
    return eventNotHandledErr;
}

OSStatus InstallFieldMonitor(FieldMonitor* monitor, ControlRef field, void* data)
{
    if (!monitor) {
        ErrorDialog("FieldMonitor pointer is nil.", "FieldMonitorHandler()", 0, 1);
        return -1;
    }
    // Tested at installation because the handler calls monitorProc without a check.
    if (!monitor->monitorProc) {
        ErrorDialog("CustomProc pointer is nil.", "FieldMonitorHandler()", 0, 1);
        return -2;
    }
    monitor->field = field;
    monitor->data = data;
    // The field's text changes by typing: watched after each key it takes.
    monitor->handlerUPP =
        NQP_InstallEventHandler(NQP_ControlTarget(PlatformControl(field)), kNQPClassKeyboard, kNQPRawKeyDown,
                                FieldMonitorHandler, monitor);
    return monitor->handlerUPP ? noErr : OSStatus(paramErr);
}

// Swallows typing by returning noErr, yet lets Tab, Return, Enter and Escape through so that the
// dialog's keys still work from the field.
static OSStatus ReadOnlyHandler(NQPTarget*, const NQPEvent* e, void* data)
{
    ControlRef field = static_cast<ControlRef>(data);
    if (e->eventClass == kNQPClassKeyboard) {
        if (e->kind == kNQPRawKeyRepeat) return noErr;
        const int ch = int(e->message & 0xFF);
        if (ch == 9 || ch == 13 || ch == 3 || ch == 27) return eventNotHandledErr;
        return noErr;
    }
    if (e->eventClass == kNQPClassControl && e->kind == kNQPControlHit) {
        // A click selects the whole text: 32767 is the largest 16-bit position and so reaches past
        // the end of any shorter text.
        SelectControlText(field, 0, 32767);
        SetKeyboardFocus(GetControlOwner(field), field);
    }
    return eventNotHandledErr;
}

OSStatus InstallReadOnlyHandler(ControlRef field)
{
    NQPTarget* t = NQP_ControlTarget(PlatformControl(field));
    // The field itself is the handler's data, so the caller has no record to keep alive.
    if (!NQP_InstallEventHandler(t, kNQPClassKeyboard, kNQPRawKeyDown, ReadOnlyHandler, field) ||
        !NQP_InstallEventHandler(t, kNQPClassKeyboard, kNQPRawKeyRepeat, ReadOnlyHandler, field) ||
        !NQP_InstallEventHandler(t, kNQPClassControl, kNQPControlHit, ReadOnlyHandler, field))
        return paramErr;
    return noErr;
}

void GetControlTextByCommand(WindowRef window, UInt32 command, unsigned char* text)
{
    GetControlText(GetControlByCommand(window, command), text);
}

SInt8 GetControlValueByCommand(WindowRef window, UInt32 command)
{
    ControlRef c = GetControlByCommand(window, command);
    // Narrowed to 8 bits: a value of 200 reads as -56. A missing control gives 0, the same as a
    // control set to 0.
    return c ? SInt8(GetControlValue(c)) : SInt8(0);
}

void ImportCarbonFramework() {}

// ---- timers ------------------------------------------------------------------------------

OSStatus InstallWindowEventLoop(WindowEventLoop& loop, WindowRef window, EventLoopTimerProcPtr proc)
{
    loop.window = window;
    // The record keeps one timer, so a running one is removed first; otherwise its reference would
    // be lost while it went on firing. A null proc thus stops the timer and returns paramErr.
    RemoveWindowEventLoop(loop);
    if (!proc) return paramErr;
    loop.timerUPP = proc;
    // The first firing has no delay here, and the proc gets the window; InstallControlEventLoop
    // uses loop.delay and passes the control.
    loop.timer = NQP_InstallTimer(0, loop.interval, proc, window);
    return loop.timer ? noErr : OSStatus(paramErr);
}

OSStatus InstallControlEventLoop(WindowEventLoop& loop, ControlRef control, EventLoopTimerProcPtr proc)
{
    loop.control = control;
    RemoveWindowEventLoop(loop);
    if (!proc) return paramErr;
    loop.timerUPP = proc;
    loop.timer = NQP_InstallTimer(loop.delay, loop.interval, proc, control);
    return loop.timer ? noErr : OSStatus(paramErr);
}

void RemoveWindowEventLoop(WindowEventLoop& loop)
{
    // The installers call this before anything else, so a new record must start with a null timer.
    if (loop.timer) {
        NQP_RemoveTimer(loop.timer);
        loop.timer = nullptr;
    }
    loop.timerUPP = nullptr;
}

// ---- field filters -------------------------------------------------------------------------

static bool EditingKey(int ch)
{
    // Tab, Backspace, Escape, Return, Enter and the left and right arrows. The filters swallow
    // other control characters unless they allow them themselves.
    return ch == 9 || ch == 8 || ch == 27 || ch == 13 || ch == 3 || ch == 28 || ch == 29;
}

// Command keys are menu commands (copy, paste), not typing: every filter passes them.
static bool CommandKey(const NQPEvent* e)
{
    return (e->modifiers & cmdKey) != 0;
}

static OSStatus NumberFieldHandler(NQPTarget*, const NQPEvent* e, void* data)
{
    // In a focus event the message is the number of the control; for a key it holds the character
    // and `field` goes unused.
    ControlRef field = EngineControl(NQP_ControlFromNumber(e->message));
    if (e->eventClass == kNQPClassControl) {
        // The range is enforced when the focus changes, not at each key: with a minimum of 10, the
        // 5 on the way to 50 must be allowed to stand.
        if (e->kind == kNQPControlSetFocusPart) ConstrainNumberField(field, static_cast<NumberParams*>(data));
        return eventNotHandledErr;
    }
    const int ch = int(e->message & 0xFF);
    if (CommandKey(e) || EditingKey(ch) || (ch >= '0' && ch <= '9')) return eventNotHandledErr;
    return noErr;
}

static OSStatus RealNumberFieldHandler(NQPTarget*, const NQPEvent* e, void* data)
{
    auto* p = static_cast<NumberParams*>(data);
    if (e->eventClass == kNQPClassControl) {
        if (e->kind == kNQPControlSetFocusPart)
            ConstrainRealNumberField(EngineControl(NQP_ControlFromNumber(e->message)), p);
        return eventNotHandledErr;
    }
    const int ch = int(e->message & 0xFF);
    // Characters are judged one at a time, so the form of the whole number is not checked here;
    // ConstrainRealNumberField rewrites the text at a focus change.
    if (CommandKey(e) || EditingKey(ch) || (ch >= '0' && ch <= '9') || ch == '.') return eventNotHandledErr;
    // A minus sign is let through only where the range reaches below zero.
    if (ch == '-' && p->minimum < 0) return eventNotHandledErr;
    if ((ch == 1 || ch == 32) && p->homeAndSpace) return eventNotHandledErr;
    return noErr;
}

// Stops typing at the limit. A paste comes as a command key and passes, so text can still grow too
// long until the focus change has LimitCharsInField cut it.
static OSStatus CharLimitHandler(NQPTarget*, const NQPEvent* e, void* data)
{
    auto* p = static_cast<CharLimitParams*>(data);
    if (e->eventClass == kNQPClassControl) {
        if (e->kind == kNQPControlSetFocusPart) LimitCharsInField(p->field, &p->limit);
        return eventNotHandledErr;
    }
    const int ch = int(e->message & 0xFF);
    if (CommandKey(e) || EditingKey(ch)) return eventNotHandledErr;
    Str255 t;
    GetControlText(p->field, t);
    // The first byte of a Pascal string is its length. With a limit of 8, a text of 7 characters
    // takes one more; at 8 the key beeps and is dropped.
    if (t[0] < p->limit) return eventNotHandledErr;
    Beep();
    return noErr;
}

static OSStatus LettersOnlyHandler(NQPTarget*, const NQPEvent* e, void*)
{
    // Focus changes correct nothing here, so pasted digits or signs stay in the field.
    if (e->eventClass == kNQPClassControl) return eventNotHandledErr;
    const int ch = int(e->message & 0xFF);
    if (CommandKey(e) || EditingKey(ch) || ch == ' ' || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'))
        return eventNotHandledErr;
    return noErr;
}

// Hooks one procedure to both key presses and focus changes, so each filter has to tell the two
// classes apart before it reads the message as a character.
static OSStatus InstallFilter(ControlRef field, EventHandlerProcPtr proc, void* data)
{
    NQPTarget* t = NQP_ControlTarget(PlatformControl(field));
    if (!NQP_InstallEventHandler(t, kNQPClassKeyboard, kNQPRawKeyDown, proc, data) ||
        !NQP_InstallEventHandler(t, kNQPClassControl, kNQPControlSetFocusPart, proc, data))
        return paramErr;
    return noErr;
}

OSStatus InstallNumberFieldHandler(ControlRef field, NumberParams* params)
{
    return params ? InstallFilter(field, NumberFieldHandler, params) : OSStatus(paramErr);
}

OSStatus InstallRealNumberFieldHandler(ControlRef field, NumberParams* params)
{
    return params ? InstallFilter(field, RealNumberFieldHandler, params) : OSStatus(paramErr);
}

OSStatus InstallCharLimitHandler(ControlRef field, CharLimitParams* params)
{
    if (!params) return paramErr;
    // The handler finds its field through the record, so each limited field needs a
    // CharLimitParams of its own.
    params->field = field;
    return InstallFilter(field, CharLimitHandler, params);
}

OSStatus InstallLettersOnlyHandler(ControlRef field)
{
    return InstallFilter(field, LettersOnlyHandler, nullptr);
}

// Rewrites the field as a whole number within the limits. With a range of 1 to 100, "250" becomes
// "100", and an empty field, counted as 0, becomes "1" unless allowEmpty leaves it alone.
void ConstrainNumberField(ControlRef field, NumberParams* params)
{
    if (!params) return;
    Str255 t;
    GetControlText(field, t);
    if (params->allowEmpty && t[0] == 0) return;
    SInt32 n = 0;
    if (t[0]) NQ_StringToNum(t, &n);
    if (params->minimum > float(n)) n = SInt32(params->minimum);
    // Applied after the minimum, so the maximum wins if the two are the wrong way round.
    if (float(n) > params->maximum) n = SInt32(params->maximum);
    Str255 out;
    NQ_NumToString(n, out);
    SetControlText(field, out);
}

void ConstrainRealNumberField(ControlRef field, NumberParams* params)
{
    if (!params) return;
    Str255 t;
    GetControlText(field, t);
    double v = 0;
    PStringToDouble(t, &v);
    // An empty field becomes the minimum, not 0 as in ConstrainNumberField: with a range of -5 to
    // 5 it reads -5 here and 0 there.
    if (t[0] == 0) {
        if (params->allowEmpty) return;
        v = params->minimum;
    }
    if (v < double(params->minimum)) v = params->minimum;
    if (v > double(params->maximum)) v = params->maximum;
    Str255 out;
    out[0] = 0;
    DoubleToPString(v, params->decimals, out);
    SetControlText(field, out);
}

// Only a text over the limit changes, cut at the limit; a character the files
// cannot store stays as typed, for the dialog's OK button to refuse in words.
void LimitCharsInField(ControlRef field, short* limit)
{
    // A negative limit means no limit at all; 0 empties the field.
    if (!field || !limit || *limit < 0) return;
    const std::string typed = NQP_ControlText(PlatformControl(field));
    std::string roman;
    // Mac Roman has one byte per character, so the converted text's size is its character count.
    if (UTF8ToMacRoman(typed, roman)) {
        if (roman.size() <= size_t(*limit)) return;
        Str255 t;
        // The length byte of a Str255 can hold no more than 255.
        t[0] = UInt8(std::min<size_t>(size_t(*limit), 255));
        std::memcpy(t + 1, roman.data(), t[0]);
        SetControlText(field, t);
        return;
    }
    // Cut by characters of the typed text.
    size_t chars = 0, at = 0;
    // Counts only bytes that start a UTF-8 character; continuation bytes have the form 10xxxxxx.
    // With a limit of 2, "ałb" is the bytes 61 C5 82 62: a and ł are counted, 82 is skipped, and
    // the loop stops at b, so the cut at byte 3 never splits a character.
    for (; at < typed.size(); ++at)
        if ((UInt8(typed[at]) & 0xC0) != 0x80 && chars++ == size_t(*limit)) break;
    // Reaching the end means the text is within its limit, and it is left untouched.
    if (at < typed.size()) NQP_SetControlText(PlatformControl(field), typed.substr(0, at).c_str());
}

// Sets the slider to the position for a value in low..high, in whole steps. For a slider from 0 to
// 10 and a range of 0 to 100 a step is 10, so 35 goes to position 3.
short RealValueToSlider(short value, ControlRef slider, short low, short high)
{
    if (!slider) return 0;
    const long min = GetControlMinimum(slider), max = GetControlMaximum(slider);
    if (max <= min) return 0;
    const long step = (long(high) - low) / (max - min);
    // A range smaller than the slider's span, such as 0 to 5 over 10 positions, makes the step 0.
    // The slider is then left where it is, and the division below is not reached.
    if (step == 0) return 0;
    const short v = short(min + (long(value) - low) / step);
    SetControlValue(slider, v);
    return v;
}

// The inverse of RealValueToSlider with the same whole step. What that rounded away does not come
// back: 35 set the slider to 3, which reads as 30.
short SliderToRealValue(ControlRef slider, short low, short high)
{
    if (!slider) return 0;
    const long min = GetControlMinimum(slider), max = GetControlMaximum(slider);
    if (max <= min) return 0;
    return short(low + (long(GetControlValue(slider)) - min) * ((long(high) - low) / (max - min)));
}

// ---- progress window ---------------------------------------------------------------------

WindowRef progressDLOG = nullptr;
// The bar and the text field belong to the progress window. Closing it clears only progressDLOG,
// so test that before using either, as UpdateProgressDialog does.
ControlRef progressBAR = nullptr;
ControlRef progressFIELD = nullptr;

namespace {

// A virtual key code as TakeKeyPress expects, unlike the character code 27 in DialogKey.
constexpr UInt8 kEscapeKey = 53;
// The open window's Stop button, and whether it was clicked or Escape pressed.
bool progressStoppable = false, progressStopped = false;

OSStatus ProgressStopHit(NQPTarget*, const NQPEvent* e, void*)
{
    if (e->eventClass != kNQPClassControl || e->kind != kNQPControlHit) return eventNotHandledErr;
    // Only a note is made: the work stops when it next polls ProgressStopAsked and acts on the
    // answer.
    progressStopped = true;
    return noErr;
}

} // namespace

void OpenProgressDialog(const char* title, Boolean indeterminate, const char* text, Boolean stoppable)
{
    // Only one progress window exists at a time. Opening again just changes the text and makes the
    // bar indeterminate; the new title and the stoppable flag are ignored.
    if (progressDLOG) {
        UpdateProgressDialog(text, -1);
        return;
    }
    progressDLOG = GetNibWindow(NQEngineNIB, "Progress");
    if (!progressDLOG) {
        ErrorDialog("GetNibWindow() failed.", "", 0, 1);
        return;
    }
    progressStoppable = stoppable != 0;
    progressStopped = false;
    ControlRef stop = GetControlByCommand(progressDLOG, FourCC("stop"));
    if (stop && progressStoppable) {
        NQP_InstallEventHandler(NQP_ControlTarget(PlatformControl(stop)), kNQPClassControl, kNQPControlHit,
                                ProgressStopHit, nullptr);
    } else {
        // A work that cannot stop shows no button that would do nothing.
        if (stop) HideControl(stop);
        const Rect bar = GetControlBounds(GetControlByCommand(progressDLOG, FourCC("prog")));
        const NQPRect window = NQP_GetWindowContentBounds(PlatformWindow(progressDLOG));
        // Shrinks the window to end 20 pixels below the bar, closing the space the button took: a
        // bar with its bottom at 60 gives a height of 80.
        SizeWindow(progressDLOG, SInt16(window.right - window.left), SInt16(bar.bottom + 20), 1);
    }
    SetWTitle(progressDLOG, PStr(title ? title : ""));
    if (dlogPARAMS.parentWindow) CenterDialogInWindow(progressDLOG, dlogPARAMS.parentWindow);
    dlogPARAMS.Reset();
    // This icon reference is held while the window is open and released by CloseProgressDialog.
    OSStatus err = GetIconRef(0, APPL.creatorCode, FourCC("APPL"), &applICON);
    if (err) {
        ErrorDialog("GetIconRef() failed.", short(err), 0, 1);
        return;
    }
    SetControlIconRef(GetControlByCommand(progressDLOG, FourCC("icon")), applICON);
    progressFIELD = GetControlByCommand(progressDLOG, FourCC("txt1"));
    SetControlText(progressFIELD, PStr(text ? text : ""));
    progressBAR = GetControlByCommand(progressDLOG, FourCC("prog"));
    SetControlValues(progressBAR, 0, 0, 0);
    SetIndeterminateFlag(progressBAR, indeterminate);
    // Stays pushed while the window is open; CloseProgressDialog pops it, so port pushes made in
    // between must be balanced by then.
    PushPort();
    ShowWindow(progressDLOG);
    // A work that can stop takes the keyboard, so that Tab reaches its Stop
    // button and a reader hears the window come; closed, it gives the
    // keyboard back to the window in front.
    if (progressStoppable) NQP_SelectWindow(PlatformWindow(progressDLOG));
    SetPort_(progressDLOG, nullptr);
    SystemIdle();
}

// A negative step makes the bar indeterminate, a positive one advances it by exactly 1 whatever
// its size, and 0 changes only the text. A null text empties the field.
void UpdateProgressDialog(const char* text, char step)
{
    if (!progressDLOG) return;
    if (step < 0) {
        SetIndeterminateFlag(progressBAR, 1);
    } else if (step > 0) {
        SetIndeterminateFlag(progressBAR, 0);
        // A step past the control's range leaves the bar full.
        const SInt16 value = GetControlValue(progressBAR);
        // At 32767 another step would wrap the 16-bit value round to a negative one.
        if (value < INT16_MAX) SetControlValue(progressBAR, SInt16(value + 1));
    }
    SetControlText(progressFIELD, PStr(text ? text : ""));
    SystemIdle();
}

// Has to be polled by the running work, since the window has no modal loop of its own. Once true,
// the answer stays true until the window closes.
Boolean ProgressStopAsked()
{
    if (!progressDLOG || !progressStoppable) return 0;
    if (!progressStopped && TakeKeyPress(kEscapeKey)) progressStopped = true;
    // Tab to the Stop button, Space or Return on it.
    if (!progressStopped) NQP_DispatchDialogInput(PlatformWindow(progressDLOG));
    return progressStopped;
}

void CloseProgressDialog()
{
    // Reset even when no window is open, so an old request to stop cannot carry over.
    progressStoppable = progressStopped = false;
    if (!progressDLOG) return;
    // The earlier port comes back before the window goes, so the current port is not left on a
    // window that no longer exists.
    PopPort();
    DisposeWindow(progressDLOG);
    progressDLOG = nullptr;
    OSStatus err = ReleaseIconRef(applICON);
    applICON = nullptr;
    if (err) ErrorDialog("ReleaseIconRef() failed.", short(err), 0, 1);
}

Boolean ProgressDialogVisible()
{
    return progressDLOG != nullptr;
}

ProgressAside::ProgressAside(WindowRef asking)
{
    // Nothing is hidden when the progress window is itself the one asking or is not visible.
    // Nested questions work by this: the inner object finds the window already hidden and leaves
    // it to the outer one to show again.
    if (!progressDLOG || progressDLOG == asking || !NQP_IsWindowVisible(PlatformWindow(progressDLOG))) return;
    hidden = progressDLOG;
    HideWindow(hidden);
}

ProgressAside::~ProgressAside()
{
    // Closed while the question was up: nothing to bring back.
    if (hidden && hidden == progressDLOG) ShowWindow(hidden);
}

// ---- scale-image sheet ----------------------------------------------------------------------

UInt32 ScaleDimensionsDialog(const char* text, char, const char*, Rect* image, Rect* target, WindowRef parent)
{
    // `image` is both input and result. It changes only when the sheet returns "ok  " with one of
    // the three methods chosen; cancelling leaves it as it was.
    if (!image || !target) return FourCC("not!");
    const short w = short(image->right - image->left), h = short(image->bottom - image->top);
    // An empty image has no scale to ask about.
    if (w <= 0 || h <= 0) {
        // RunStandardDialog normally clears these parameters; the returns that never reach it must
        // do so themselves.
        dlogPARAMS.Reset();
        return FourCC("not!");
    }
    const short tw = short(target->right - target->left), th = short(target->bottom - target->top);
    // An image of 400 by 200 and a target of 100 by 100 give 0.25 and 0.5. Cover takes the larger
    // factor and makes 200 by 100; fit takes the smaller and makes 100 by 50.
    double sx = double(tw) / w, sy = double(th) / h;

    WindowRef window = GetNibWindow(NQEngineNIB, "Scale Image");
    if (!window) {
        dlogPARAMS.Reset();
        return FourCC("not!");
    }
    SetControlText(GetControlBySignature(window, FourCC("text"), 0), PStr(text ? text : ""));
    ControlRef method = GetControlBySignature(window, FourCC("mthd"), 0);
    const UInt32 result = RunStandardDialog(window, parent, 1);
    if (result == FourCC("ok  ")) {
        // Read while the window still exists; its controls go with the DisposeWindow below.
        switch (GetControlValue(method)) {
        case 1: { // cover
            const double f = std::max(sx, sy);
            short nw = short(w * f), nh = short(h * f);
            // Cutting off the fraction can leave a side one pixel short of the target, 99 in place
            // of 100. It is raised back where the image was at least as large as the target on
            // that side.
            if (nw < tw && w >= tw) nw = tw;
            if (nh < th && h >= th) nh = th;
            image->right = short(image->left + nw);
            image->bottom = short(image->top + nh);
            break;
        }
        // Takes the target's position as well as its size; the other two methods keep the image's
        // left and top.
        case 2: // stretch
            *image = *target;
            break;
        case 3: { // fit
            const double f = std::min(sx, sy);
            image->right = short(image->left + short(w * f));
            image->bottom = short(image->top + short(h * f));
            break;
        }
        default:
            break;
        }
    }
    HideWindow(window);
    DisposeWindow(window);
    return result;
}

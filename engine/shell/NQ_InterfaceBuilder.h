// Nib windows and dialog event handling: the engine nib, control look-up by
// command and by ControlID, the standard modal run of a dialog, per-control
// behaviours (button callbacks and enablers, tab switching), timers bound to
// a window, the field filters, and the progress and scale-image windows.
#pragma once

#include "NQ_PlatformTypes.h"
#include "NQP_Dialog.h"

#include <string>

typedef struct OpaqueControlRef* ControlRef;
typedef struct OpaqueIBNibRef* IBNibRef;
typedef NQPTimer* EventLoopTimerRef;
typedef SInt16 ControlPartCode;
typedef void (*EventLoopTimerProcPtr)(EventLoopTimerRef timer, void* userData);
// An event handler: 0 consumes the event, eventNotHandledErr passes it on.
typedef OSStatus (*EventHandlerProcPtr)(NQPTarget* target, const NQPEvent* event, void* userData);

enum { eventNotHandledErr = -9874 };

inline NQPControl* PlatformControl(ControlRef c)
{
    return reinterpret_cast<NQPControl*>(c);
}
inline ControlRef EngineControl(NQPControl* c)
{
    return reinterpret_cast<ControlRef>(c);
}

struct ControlID
{
    OSType signature;
    SInt32 id;
};

// ---- nibs and control look-up ------------------------------------------------

// A path inside the bundle's resources folder.
std::string ResourcePath(const std::string& relative);

extern IBNibRef NQEngineNIB;

OSStatus CreateNibReference(const char* name, IBNibRef* nib);
void DisposeNibReference(IBNibRef nib);
OSStatus LoadNQEngineNib();
WindowRef GetNibWindow(IBNibRef nib, const char* name);

ControlRef GetControlByCommand(WindowRef window, UInt32 command);
ControlRef SearchSubControlsByCommand(ControlRef parent, UInt32 command);
ControlRef GetControlBySignature(WindowRef window, OSType signature, SInt32 id);
OSType GetControlSignature(ControlRef control);
UInt32 GetControlCommandID(ControlRef control);
void SetControlCommandID(ControlRef control, UInt32 command);
OSType GetControlKind(ControlRef control);
WindowRef GetControlOwner(ControlRef control);
ControlRef GetRootControl(WindowRef window);
// Inactive or disabled controls have a non-zero highlight.
UInt8 GetControlHilite(ControlRef control);
void ActivateControl(ControlRef control);
void DeactivateControl(ControlRef control);
void EnableControl(ControlRef control);
void DisableControl(ControlRef control);
void ShowControl(ControlRef control);
void HideControl(ControlRef control);
Boolean IsControlVisible(ControlRef control);
void DrawOneControl(ControlRef control);
SInt16 GetControlValue(ControlRef control);
SInt16 GetControlMinimum(ControlRef control);
SInt16 GetControlMaximum(ControlRef control);
void SetControlValue(ControlRef control, SInt16 value);
void SetControlMinimum(ControlRef control, SInt16 value);
void SetControlMaximum(ControlRef control, SInt16 value);
Rect GetControlBounds(ControlRef control);
void SetKeyboardFocus(WindowRef window, ControlRef control);
void ClearKeyboardFocus(WindowRef window);

void SetDefaultControl(ControlRef button, Boolean flag);
void SetCancelControl(ControlRef button, Boolean flag);
// A click made in code: refused for a control whose highlight is not 0.
void PostControlClickEvent(ControlRef control, char value);

// ---- windows -------------------------------------------------------------------

void ShowWindow(WindowRef window);
void HideWindow(WindowRef window);
void DisposeWindow(WindowRef window);
void SetWTitle(WindowRef window, const unsigned char* title);
void SizeWindow(WindowRef window, SInt16 width, SInt16 height, Boolean update);
void MoveWindow(WindowRef window, SInt16 left, SInt16 top, Boolean front);
// The app-modal loop of a window; ended by QuitAppModalLoopForWindow.
OSStatus RunAppModalLoopForWindow(WindowRef window);
void QuitAppModalLoopForWindow(WindowRef window);

// ---- running dialogs -----------------------------------------------------------

// One per running dialog: the command of the last control hit is its result.
struct DialogHandler
{
    NQPHandler* handlerUPP;
    UInt32 lastCommand;
    Byte bevelEndsDialog;
    void (*customProc)(WindowRef window, UInt32 command, ControlPartCode part);
    OSStatus (*controlProc)(ControlRef control);

    DialogHandler()
        : handlerUPP(nullptr), lastCommand(0), bevelEndsDialog(1), customProc(nullptr), controlProc(nullptr)
    {
    }
    ~DialogHandler() { Dispose(); }
    void Dispose();
};

// The hit a dialog's customProc is handling: the point it was made at, local
// to the window (a click's own; (0, 0) for a hit by keys or made in code), and
// the modifier keys held then (Mac bits).
struct DialogHit
{
    Point where;
    UInt16 modifiers;
};
DialogHit CurrentDialogHit();

void FixParamText(WindowRef window);
UInt32 RunStandardDialog(WindowRef window, WindowRef parent, Boolean sheet);
OSStatus InstallCustomDialogHandler(DialogHandler* handler, WindowRef window);
OSStatus InstallCustomControlHandler(DialogHandler* handler, ControlRef control);
UInt32 StandardDialog(const char* nibName, const char* windowName, WindowRef parent, Boolean sheet);

OSStatus InstallButtonHandler(ControlRef button, Boolean (*callback)(ControlRef));

struct ButtonEnabler
{
    ControlRef button;
    ControlRef field;
};
OSStatus InstallButtonEnabler(ButtonEnabler* enabler, ControlRef button, ControlRef field);
OSStatus InstallTabsControlHandler(ControlRef tabs);
void SwitchTabControl(WindowRef window, ControlRef tabs, short value);

struct FieldMonitor
{
    NQPHandler* handlerUPP;
    ControlRef field;
    void* data;
    void (*monitorProc)(ControlRef field, void* data);
};
OSStatus InstallFieldMonitor(FieldMonitor* monitor, ControlRef field, void* data);
OSStatus InstallReadOnlyHandler(ControlRef field);
void GetControlTextByCommand(WindowRef window, UInt32 command, unsigned char* text);
SInt8 GetControlValueByCommand(WindowRef window, UInt32 command);
void ImportCarbonFramework();

// ---- timers --------------------------------------------------------------------

struct WindowEventLoop
{
    WindowRef window;
    ControlRef control;
    EventLoopTimerRef timer;
    EventLoopTimerProcPtr timerUPP;
    double interval; // seconds; a period under one tick fires once per tick
    double delay;

    WindowEventLoop()
        : window(nullptr), control(nullptr), timer(nullptr), timerUPP(nullptr), interval(1e-6), delay(0)
    {
    }
};

OSStatus InstallWindowEventLoop(WindowEventLoop& loop, WindowRef window, EventLoopTimerProcPtr proc);
OSStatus InstallControlEventLoop(WindowEventLoop& loop, ControlRef control, EventLoopTimerProcPtr proc);
void RemoveWindowEventLoop(WindowEventLoop& loop);

// ---- field filters ---------------------------------------------------------------

struct NumberParams
{
    float minimum;
    float maximum;
    Byte allowEmpty;
    Byte homeAndSpace;
    SInt8 decimals;

    NumberParams() : minimum(0), maximum(0), allowEmpty(0), homeAndSpace(0), decimals(2) {}
};

struct CharLimitParams
{
    short limit;
    ControlRef field;

    explicit CharLimitParams(short n = 255) : limit(n), field(nullptr) {}
};

OSStatus InstallNumberFieldHandler(ControlRef field, NumberParams* params);
OSStatus InstallRealNumberFieldHandler(ControlRef field, NumberParams* params);
OSStatus InstallCharLimitHandler(ControlRef field, CharLimitParams* params);
OSStatus InstallLettersOnlyHandler(ControlRef field);
void ConstrainNumberField(ControlRef field, NumberParams* params);
void ConstrainRealNumberField(ControlRef field, NumberParams* params);
void LimitCharsInField(ControlRef field, short* limit);
short RealValueToSlider(short value, ControlRef slider, short low, short high);
short SliderToRealValue(ControlRef slider, short low, short high);

// ---- progress and scale-image windows ----------------------------------------------

extern WindowRef progressDLOG;
extern ControlRef progressBAR;
extern ControlRef progressFIELD;

// A work that can be stopped opens its window `stoppable`: it then shows a
// Stop button, and ProgressStopAsked tells the work when to stop.
void OpenProgressDialog(const char* title, Boolean indeterminate, const char* text, Boolean stoppable = 0);
void UpdateProgressDialog(const char* text, char step);
void CloseProgressDialog();
Boolean ProgressDialogVisible();
// Whether the designer asked the work an open stoppable progress window
// shows to stop: its Stop button clicked, or Escape pressed, since it
// opened. The Escape presses are taken from the queue; other input stays.
Boolean ProgressStopAsked();
// While a modal dialog asks its question, an open progress window steps aside
// (hidden), so that nothing is left behind the question or under another
// window; it comes back when the question is answered.
class ProgressAside
{
  public:
    explicit ProgressAside(WindowRef asking);
    ~ProgressAside();
    ProgressAside(const ProgressAside&) = delete;
    ProgressAside& operator=(const ProgressAside&) = delete;

  private:
    WindowRef hidden = nullptr;
};
UInt32 ScaleDimensionsDialog(const char* text, char flag, const char* text2, Rect* image, Rect* target,
                             WindowRef parent);

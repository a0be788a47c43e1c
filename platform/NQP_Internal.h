// Links between the platform's own files; not for the engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "NQP_Types.h"

class QComboBox;
class QDialog;
class QKeyEvent;
class QMenuBar;
class QObject;
class QWidget;
struct NQPEvent;
struct NQPTarget;

// Key and button state, kept by the window layer from toolkit events.
void NQPI_KeyPressed(uint32_t physicalKey, uint8_t macKey);
// A modifier key's release also ends the hold that a mouse button set for it.
void NQPI_KeyReleased(uint32_t physicalKey, uint8_t macKey);
bool NQPI_MacKeyHeld(uint8_t macKey);
// The modifier keys (Command, Shift, Option, Control) that a mouse button's
// press or release says are held: the key map follows it.
void NQPI_FollowModifierKeys(uint16_t modifiers);
void NQPI_SetCapsLock(bool on);
bool NQPI_CapsLock();
void NQPI_SetModifiers(uint16_t modifiers);
void NQPI_SetButton(bool down);
// While the right button is down the key map holds Control.
void NQPI_SetControlFromButton(bool held);
void NQPI_SetMouse(NQPPoint where);

// The scripted input of tests: the program looked at the input state, and
// the program waits for the next tick or input (a step may run there).
void NQPI_TestInputRead();
void NQPI_TestInputWait();

// One round of the toolkit's events (waiting for one when `wait`); every
// round the platform runs goes through here.
void NQPI_ProcessEvents(bool wait);

// Every control of a window, at every level of embedding, parents before
// their children (the dialog fitting and naming walk them).
std::vector<struct NQPControl*> NQPI_AllControls(struct NQPWindow* window);

// Called as each event leaves the queue, before the engine sees it.
typedef void (*NQPI_TakenProc)(NQPEvent* event);
void NQPI_SetTakenProc(NQPI_TakenProc proc);
// Removes every queued event of a window.
void NQPI_RemoveWindowEvents(NQPWindow* window);
// Key events of a window go to its focused control target when one is set.
void NQPI_SetFocusTarget(NQPTarget* windowTarget, NQPTarget* focus);

// Screen readers: the faces the toolkit gives the windows' widgets
// (installed once, with the application), and a window's parts forgotten as
// the window goes.
void NQPI_InstallAccessibility();
void NQPI_ForgetAccessibleParts(NQPWindow* window);
// The window's content took the keyboard: its focused drawn part is told to
// readers after the toolkit tells them of the content itself.
void NQPI_TellFocusedPart(NQPWindow* window);

// Menu bars: the model's change count, and filling a bar from the model.
uint32_t NQPI_MenuGeneration();
// Brings the bar of `window` to the model as the program sets it for that
// window: a menu whose structure changed is made again (what it replaces
// deleted at once), every other item is updated in place.
void NQPI_UpdateMenuBar(QMenuBar* bar, const char* applicationName, NQPWindow* window);
// The choice just made in a menu every bar shares was made in this window's bar.
void NQPI_MenuChosenIn(uint32_t windowID);
// A menu's serial number while it exists (0 once disposed), and a pop-up's
// items filled from a menu (separators and disabled items kept in place).
uint32_t NQPI_MenuSerial(const NQPMenu* menu);
void NQPI_FillComboFromMenu(QComboBox* box, const NQPMenu* menu);
// A key on a window carrying `bar` that opens its menus (F10, Alt pressed and
// released alone): true when the key is the bar's and goes no further.
bool NQPI_MenuBarKey(QMenuBar* bar, const QKeyEvent* ev, bool press);
void NQPI_PostQuitEvent();
// The character a key chooses menu items by (NQP_KeyRouting.cpp): a keypad
// digit by its place, whether Num Lock is on or off; a key that typed a
// letter of a layout without Latin letters by its US place.
unsigned char NQPI_MenuCharacter(unsigned char character, uint8_t keyCode);
// With Command and without Shift, a sign a US keyboard types only with Shift
// (the German "^" where "`" stands, on a layout without dead keys) stands for
// the sign of its key's US place where no item bears it; 0 for the others.
unsigned char NQPI_MenuPlaceOfSign(unsigned char character, uint16_t modifiers, uint8_t keyCode);

// Quit signals written to the self-pipe are turned into a quit event.
void NQPI_DrainQuitPipe();
int NQPI_QuitPipeFD();
// From a quit signal until the program takes its quit event, every dialog
// ends as Cancel would, also one opened meanwhile.
bool NQPI_QuitPending();
// Whether the object is the toolkit's timer of a quiet timer (NQP_InstallQuietTimer).
bool NQPI_IsQuietTimer(const QObject* object);
// Runs a toolkit dialog modally; a quit signal rejects it as Cancel would.
int NQPI_ExecDialog(QDialog& dialog);
// Whether a modal loop of a dialog window is running.
bool NQPI_InModalLoop();

// The pump's share of the event socket: connections arrive through a watcher,
// so only a message still arriving (or a socket without one) is polled.
void NQPI_AEServiceSocket();
// Whether the event socket is read by the pumps (a message half read, or a
// socket not yet watched by the toolkit's loop): a wait must not outlast a tick.
bool NQPI_AEReading();
// 16-bit pixels (5 bits a channel) as opaque 32-bit xRGB, each channel widened
// as the toolkit widens it: (v << 3) | (v >> 2).
void NQPI_WidenRGB555(uint32_t* dst, const uint16_t* src, int count);

// Watches a listening socket from a thread of its own once the application object
// exists, whichever came first.
void NQPI_AEWatchSocket();

// A toolkit dialog (a file chooser) centred on the front document window, or
// on the screen, wholly on the screen with its title bar.
void NQPI_PlaceToolkitDialog(QWidget* dialog);

// Makes a window modal before it is mapped (to `parent` alone for a sheet),
// transient for the window it belongs to: the sheet's parent, else the modal
// window in front, else the active document window. A window already shown is
// mapped again.
void NQPI_MakeModal(NQPWindow* window, NQPWindow* parent, bool sheet);

// Lets the user resize the window: its content follows the frame, and each
// new size goes through a bounds-changing event first; `afterResize` runs
// once the port has its new size.
void NQPI_SetWindowResizable(NQPWindow* window, void (*afterResize)(NQPWindow*));

// The readers of PDF pages and Mac pictures (readers/NQP_PictureReaders.h),
// their module loaded on the first call; null, with the reason written to
// standard error once, when it cannot be loaded.
const struct NQPPictureReaders* NQPI_PictureReaders();

// A program this one started has ended: the keyboard it may have left on no
// window comes back to the window that held it here (NQP_Stacking.cpp).
void KeyboardBackFromChild();

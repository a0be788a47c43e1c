// Access to the toolkit objects behind the platform's records, for tests that
// drive synthetic input. The engine never includes this file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "NQP_Types.h"

class QWidget;
class QMenuBar;

QWidget* NQP_WindowContentWidget(NQPWindow* window);
QWidget* NQP_WindowFrameWidget(NQPWindow* window);
QMenuBar* NQP_WindowMenuBar(NQPWindow* window);
// How many changes the menu model has had; one that changed nothing is not counted.
uint32_t NQP_TestMenuChanges();
// The widget behind a dialog control (null for a stale one).
QWidget* NQP_ControlWidget(struct NQPControl* control);
// The texts of a dialog's shown static texts that its window does not show
// whole: measured with the font of each text's widget against the widget's
// frame, and the frame against the window's content (a text that scrolls
// against the scrolling view).
std::vector<std::string> NQP_TestTextsNotShownWhole(NQPWindow* window);
// The shown static texts of a dialog in which a word too wide for the window
// was broken across lines (as shown, with the breaks).
std::vector<std::string> NQP_TestTextsWithBrokenWords(NQPWindow* window);
// The titles of a dialog's shown push buttons that are cut off by the
// button's frame or lie partly outside the window.
std::vector<std::string> NQP_TestButtonsNotShownWhole(NQPWindow* window);
// A dialog's title when it is a phrase cut short: a quotation left open, or
// a title taken from its message that stops before that message's first
// sentence does. Empty when the title is whole.
std::string NQP_TestTitleCutShort(NQPWindow* window);
// The shown controls of a dialog that a screen reader has no name for (their
// kind and place).
std::vector<std::string> NQP_TestControlsWithoutNames(NQPWindow* window);
// Stands for the desktop giving the program the focus or taking it away.
void NQP_TestSetApplicationActive(bool active);
// While ignored, the desktop's own focus changes neither send the program to
// the background nor bring it forward: only NQP_TestSetApplicationActive does.
// For test programs that share one X server, whose windows take the focus
// from each other.
void NQP_TestIgnoreDesktopFocus(bool ignore);
// The window the platform last asked the window system to give the focus (a
// document window it activated, a palette made to take the focus); null once
// that window is disposed of.
NQPWindow* NQP_TestFocusAskedFor();
// The screen area that windows are placed on and kept within (its work
// area), in place of the screen's own; a width of 0 gives the screen's back.
void NQP_TestSetScreenArea(int left, int top, int width, int height);
// The folder the module of the PDF and Mac picture readers is looked for in,
// in place of the program's own folder and those above it up to its bundle;
// null gives those back. Either way the module is looked for again at the
// next such picture.
void NQP_TestSetPictureReadersFolder(const char* folder);

// Scripted input, delivered whatever the clock does. Each step (a function
// that sends synthetic toolkit events, say) runs inside one of the program's
// waits for the next tick or input (NQP_WaitNextTick, NQP_IdleUntilNextTick),
// and only in a wait that follows a look at the button, the pointer, the key
// map or the modifiers since the step before. `waits` lets that many such
// waits pass first. So a drag reaches a loop that polls the button one step
// per turn, and each step is seen before the next one arrives.
void NQP_TestScriptStep(std::function<void()> step, int waits = 0);
// The time (NQP_Microseconds) the last of the program's waits was to end at
// by itself, had nothing come sooner; 0 when it had none.
uint64_t NQP_TestLastWaitDue();
// Steps not yet run.
int NQP_TestScriptPending();
void NQP_TestScriptClear();

// Seams of the event sockets. The connect of every send try goes through
// `proc` (null restores connect(2)); the user id of a connection's peer is
// read by `uid` (null restores SO_PEERCRED), false meaning unknown.
typedef int (*NQPAEConnectProc)(int fd, const void* address, unsigned length);
void NQP_AESetConnectProc(NQPAEConnectProc proc);
typedef bool (*NQPAEPeerUidProc)(int fd, unsigned* uid);
void NQP_AESetPeerUidProc(NQPAEPeerUidProc uid);
// How long a send goes on trying a just-launched program that does not
// listen yet, in microseconds (0 restores the usual 30 s).
void NQP_AESetRetryLimit(uint64_t micros);

// The application object, time, idling and the sources of a quit request.
#pragma once

#include <cstdint>

#include "NQP_Clock.h"

// Creates the toolkit's application object once, before any window; later
// calls do nothing. Gives whether the object exists.
bool NQP_InitApplication(int argc, char** argv);
bool NQP_HasApplication();
// The program's name: the title of the first menu, and the name the desktop
// shows for the program (in window titles that have none of their own) with
// the desktop file name made from it ("Tarn Level Editor":
// "tarn-level-editor"), by which a desktop groups the program's windows.
void NQP_SetApplicationName(const char* utf8);

// One look at the toolkit: pending events are turned into queue entries and
// paints are delivered. Never waits.
void NQP_Pump();
// Lets pending paints and exposes through (input still goes to the queue).
void NQP_SystemIdle();
// Waits until the next tick or until input arrives, without spinning.
void NQP_WaitNextTick();
// The wait of a program with nothing to do: until input arrives, the toolkit
// delivers anything more than the `deliveriesSeen` it had delivered
// (NQP_DeliveryCount) when the program found nothing to do, a file followed
// changes, or the clock reaches `untilMicros` (NQP_Microseconds; 0: no time of
// its own). A wait while scripted input is pending, or while a message from
// another program is still being read, ends at the next tick all the same.
void NQP_WaitForInput(uint64_t untilMicros, uint64_t deliveriesSeen);
// The same for a wait inside a pass, which leaves the queue alone: waits until
// the next tick or until more input is queued than there was at the call.
void NQP_IdleUntilNextTick();
// How many events the toolkit has delivered to the program so far (from the
// window system, timers, sockets, its own posted ones), the wait's own tick
// left out: the same count before and after a wait means it brought nothing.
uint64_t NQP_DeliveryCount();

// Whether the program holds the focus of the desktop.
bool NQP_IsFrontProcess();

// SIGTERM, SIGINT and SIGHUP (through a self-pipe), the end of the desktop session
// and the Quit item all post a quit Apple event. Installed once. A signal
// also ends every modal dialog as its Cancel button would (one without Cancel
// closes unanswered): those running when it arrives and those opened before
// the program takes the quit event; dialogs opened after that (the quit's own
// questions) wait for the next signal.
void NQP_InstallQuitSources();
// A procedure run once when the program ends because its connection to the
// window system broke (the X server went away): the toolkit then ends the
// program at once, and nothing can be shown any more. Null: none.
void NQP_SetWindowSystemGoneProc(void (*proc)());
// How many times quit signals have arrived (signals taken together count once).
uint32_t NQP_QuitSignalCount();
// While the program asks its quit's questions (save this level?), Ctrl+Q
// typed again is that same quit and asks nothing more; the Quit item, the
// session's end and signals still post theirs.
void NQP_SetAnsweringQuit(bool answering);
bool NQP_AnsweringQuit();

// Makes every font file of a folder usable by name in this process only;
// gives how many were added. Deactivating removes them all again.
int NQP_ActivateFonts(const char* folderUtf8);
void NQP_DeactivateFonts();

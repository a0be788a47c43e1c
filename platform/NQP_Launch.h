// Other programs: starting them without a shell, and handing files, folders
// and addresses to the desktop.
#pragma once

#include <cstdint>

#include "NQP_Executable.h"

// Starts the executable a path stands for, with `args` (null-terminated, not
// counting the program's name; may be null) and no shell. When a process
// started here from the same executable still runs, none is started: its id
// is given with 0 and `*reused` set. Exited children are reaped first.
int16_t NQP_LaunchApplication(const char* pathUtf8, const char* const* args, int32_t* pid, bool* reused);
// Whether a process started by NQP_LaunchApplication still runs (reaping it
// when it has ended). An end found here is acted on as the event loop's
// notice of it would be: the keyboard a game left on no window comes back.
bool NQP_IsLaunchedProcessRunning(int32_t pid);
// Reaps every child started here that has ended. Also done at each launch,
// and by the event loop when the application object exists.
void NQP_ReapLaunchedProcesses();

// Opens a file in its default application or a folder in the file manager,
// as a double-click would, by handing the desktop a file URL (never a
// command line). 0; kNQPLaunchNoSuchFile when nothing is there;
// kNQPLaunchNoOpener when the desktop refuses it.
int16_t NQP_OpenPath(const char* pathUtf8);
// Asks the desktop's file manager to show the item selected in its folder
// (the freedesktop org.freedesktop.FileManager1.ShowItems call on the session
// bus). true when a file manager took it; false when there is no session bus,
// no file manager on it, an error, or no answer within a second.
bool NQP_ShowItemInFileManager(const char* pathUtf8);
// Opens an absolute URL (with a scheme) in the desktop's browser. 0;
// kNQPLaunchNotExecutable (-50) for text that is not a valid absolute URL,
// which is not opened; kNQPLaunchNoOpener when the desktop refuses it.
int16_t NQP_OpenURL(const char* urlUtf8);

// What hands an address to the desktop: receives the URL in its encoded
// form and gives whether it was opened. Null restores the desktop's own.
typedef bool (*NQPURLOpenerProc)(const char* encodedUrl);
void NQP_SetURLOpener(NQPURLOpenerProc opener);

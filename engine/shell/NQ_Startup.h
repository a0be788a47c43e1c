// Start-up and shut-down of the framework.
#pragma once

#include "NQ_Types.h"

extern Byte didStartup;
// Set as the first step of Shutdown; never cleared.
extern Boolean shuttingDown;

// Prepares the framework once; a second call does nothing.
void Startup();
// The one way out of the program: runs the application's shut-down hook, puts
// back the menu bar and cursor, releases the bundle's resources and, with
// dontExit 0, ends the process (status 1 after a fatal error, else 0).
void Shutdown(Boolean dontExit);
void CheckSystemVersion();

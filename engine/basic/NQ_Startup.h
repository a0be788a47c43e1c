// Start-up and shut-down of the framework.
#pragma once

#include "NQ_Types.h"

// Set as the first step of Shutdown; never cleared.
extern Boolean shuttingDown;

// The one way out of the program: runs the application's shut-down hook and,
// with dontExit 0, ends the process (status 1 after a fatal error, else 0).
void Shutdown(Boolean dontExit);

#include "NQ_Startup.h"

#include "NQ_Dialogs.h"
#include "NQ_Globals.h"

#include <cstdio>
#include <cstdlib>

Boolean shuttingDown = 0;

void Shutdown(Boolean dontExit)
{
    static bool exiting = false;
    shuttingDown = 1;
    APPL.Shutdown();
    if (dontExit) return;

    int status = errorShutdown ? 1 : 0;
    // A Shutdown reached from the program's own exit (a static destructor)
    // must not run exit again.
    if (exiting) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    exiting = true;
    std::exit(status);
}

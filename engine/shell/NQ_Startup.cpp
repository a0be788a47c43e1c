/*
 * Brings the framework up once and takes it down again on the way out. Startup prepares the
 * application, cursor, globals and process fields in turn, then the bundle's resources and the
 * gray tables. Shutdown runs the application's hook, undoes the outward effects and ends the
 * process unless told to return; shuttingDown stays set either way.
 */
#include "NQ_Startup.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "NQ_BasicUtils.h"
#include "NQ_Dialogs.h"
#include "NQ_Globals.h"
#include "NQ_Menus.h"
#include "NQ_Paths.h"
#include "NQ_OSXFrameworks.h"
#include "NQ_ProgramUtils.h"
#include "NQP_App.h"
#include "NQP_Events.h"
#include "NQP_Window.h"

Byte didStartup = 0;
Boolean shuttingDown = 0;

void CheckSystemVersion() {}

void Startup()
{
    if (didStartup) return;
    InstallDialogReporter();
    IgnoreFileSizeSignal();
    NQP_InitApplication(0, nullptr);
    NQP_InstallQuitSources();
    SetApplCursor();
    InitGlobals();
    processINFO = ProcessInfoRec{};
    processINFO.processInfoLength = 60;
    processNUM = ProcessSerialNumber{0, UInt32(getpid())};
    mainDEVICE = NQP_MainDevice();
    cursorVIS = 1;
    animON = 1;
    inputMouseON = 1;
    aquaLAYOUT = 1;
    CheckMainDate();
    SeedRandom();
    if (APPL.bundleApp) {
        ActivateBundleResources(nullptr);
        // A missing Fonts folder is not reported: the program runs with the desktop's typefaces.
        if (fontsFoldURL) NQP_ActivateFonts(URLPath(fontsFoldURL));
    }
    // At 16 bits a gray repeats one five-bit level in three fields: i = 0 gives 31 * 0x421 =
    // 0x7FFF, i = 1 gives 29 * 0x421 = 0x77BD, and i = 15 gives 0.
    for (int i = 0; i < 16; ++i) {
        grayINDEX[i] = UInt8(i < 8 ? i * 32 : 31 + (i - 8) * 32);
        if (APPL.depth == 16) {
            UInt16 h = UInt16(~(i * 0x1111));
            UInt16 g5 = UInt16(h >> 11);
            grayRGBINDEX[i] = SInt16(g5 * 0x421);
        } else if (APPL.depth == 8) {
            grayRGBINDEX[i] = grayINDEX[i];
        }
    }
    CheckSystemVersion();
    NQP_FlushEvents(kMouseAndKeyEvents);
    // Set last, so the guard at the top holds only after the steps above have run.
    didStartup = 1;
}

void Shutdown(Boolean dontExit)
{
    static bool exiting = false;
    shuttingDown = 1;
    APPL.Shutdown();
    NQ_ShowMenuBar();
    if (APPL.bundleApp) {
        NQP_DeactivateFonts();
        DeactivateBundleResources();
    }
    SetApplCursor();
    if (!cursorVIS) cursorVIS = 1;
    NQP_FlushEvents(kMouseAndKeyEvents);
    if (dontExit) return;

    int status = errorShutdown ? 1 : 0;
    // A Shutdown reached from the program's own exit (a static destructor)
    // must not run exit again.
    if (exiting) {
        // _Exit does not write out buffered stdio output, so it is flushed by hand first.
        std::fflush(nullptr);
        std::_Exit(status);
    }
    exiting = true;
    std::exit(status);
}

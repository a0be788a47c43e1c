// Whole start-ups of the editor, each in a process of its own (a death test),
// on the X11 platform when there is a display (under xvfb-run), as the
// program runs; dialogs are answered by the scripted responder.
#include <QByteArray>

#include "ResponderTestMain.h"

int main(int argc, char** argv)
{
    if (!qgetenv("DISPLAY").isEmpty()) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("QT_XCB_GL_INTEGRATION", "xcb_glx");
    }
    return testmain::Run(argc, argv, {.threadsafeDeaths = true});
}

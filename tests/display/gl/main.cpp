// GL tests draw through real contexts on the X11 platform (under xvfb-run with
// Mesa). The test environment chooses the offscreen platform for every test,
// which has no GLX: with a display, the X11 platform is chosen here instead;
// without one the GL tests skip themselves, and say so, unless a display is
// required (TARN_REQUIRE_DISPLAY, set by ./test.sh): then they fail.
#include <QApplication>
#include <QByteArray>

#include <cstdio>

#include <gtest/gtest.h>

#include "NQP_App.h"
#include "KeepLoaded.h"
#include "NQP_GL.h"

int main(int argc, char** argv)
{
    if (!qgetenv("DISPLAY").isEmpty()) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("QT_XCB_GL_INTEGRATION", "xcb_glx");
    } else {
        if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
        if (qgetenv("TARN_REQUIRE_DISPLAY").isEmpty())
            std::fprintf(stderr, "No X display: the GL tests are skipped (run them under xvfb-run).\n");
    }
    QApplication app(argc, argv);
    NQP_InitApplication(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    testmain::KeepLibrariesLoaded();
    return result;
}

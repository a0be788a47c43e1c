// GL tests draw through real contexts on the X11 platform (under xvfb-run with
// Mesa). The test environment chooses the offscreen platform for every test,
// which has no GLX: with a display, the X11 platform is chosen here instead;
// without one the GL tests skip themselves, and say so, unless a display is
// required (TARN_REQUIRE_DISPLAY, set by ./test.sh): then they fail.
#include <QApplication>
#include <QByteArray>

#include <dlfcn.h>
#include <link.h>

#include <cstdio>

#include <gtest/gtest.h>

#include "NQP_App.h"
#include "NQP_GL.h"

// Qt unloads its plugins and Mesa its driver as the program ends, before the
// leak checker of the sanitizer build looks: what they keep for the whole run
// would then be reported from an unknown module, which no suppression can
// name. Every library loaded by then stays until the process is gone.
static int KeepLoaded(dl_phdr_info* info, size_t, void*)
{
    if (info->dlpi_name && *info->dlpi_name) dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}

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
    dl_iterate_phdr(KeepLoaded, nullptr);
    return result;
}

// For tests of the editor's GL palettes: reading a palette's back buffer, and
// the main of a test program that runs them on a real GL under xvfb-run.
#pragma once

#include <QApplication>
#include <QByteArray>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "KeepLoaded.h"
#include "NQP_App.h"
#include "NQP_Dialog.h"
#include "NQP_Testing.h"
#include "NQ_GLWindows.h"
#include "NQ_ImageUtilsOLD.h"
#include "NQ_ScreensGL.h"
#include "DisplayRequired.h"
#include "ToolsScreen.h"
#include "editor/LevelWindowKit.h"

namespace editortest {

// A palette's back buffer after drawing its screen into it.
struct Snapshot
{
    int width = 0, height = 0;
    std::vector<UInt8> rgba;
    std::array<int, 4> At(int x, int y) const
    {
        const UInt8* p = &rgba[(size_t(height - 1 - y) * size_t(width) + size_t(x)) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    std::array<int, 3> Rgb(int x, int y) const
    {
        const std::array<int, 4> p = At(x, y);
        return {p[0], p[1], p[2]};
    }
    bool Save(const std::string& name) const
    {
        std::vector<UInt8> flipped(rgba.size());
        const size_t row = size_t(width) * 4;
        for (int y = 0; y < height; ++y)
            std::memcpy(&flipped[size_t(y) * row], &rgba[size_t(height - 1 - y) * row], row);
        return SavePNG((LevelWindowEnvironment::BuildDir() + "/" + name).c_str(), flipped.data(), width,
                       height, 0, nullptr, 0) == 1;
    }
};

template <class Fn> Snapshot Capture(GLWindow& window, Fn draw)
{
    Snapshot s;
    window.context.BeginDraw(-1, -1);
    draw();
    s.width = window.context.Width();
    s.height = window.context.Height();
    s.rgba.resize(size_t(s.width) * size_t(s.height) * 4);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, s.width, s.height, GL_RGBA, GL_UNSIGNED_BYTE, s.rgba.data());
    window.context.EndDraw();
    return s;
}

// The first statement of a palette test's set-up: without the tools
// palette's GL context the test skips when run by hand and fails where a
// display is required.
#define PALETTES_NEED_GL()                                                                                   \
    do {                                                                                                     \
        if (toolsWINDOW.context.Context()) break;                                                            \
        if (::DisplayRequired()) FAIL() << "the palettes have no GL context although a display is required"; \
        GTEST_SKIP() << "the palettes need GL (run under xvfb-run)";                                         \
    } while (0)

inline void UnansweredDialog(const char* message)
{
    std::fprintf(stderr, "%s\n", message);
    ADD_FAILURE() << message;
}

// The editor starts once on the sample game, on the X11 platform when there
// is a display; dialogs are answered by the scripted responder. Without a
// display the tests skip, or fail where a display is required.
inline int RunPaletteTests(int argc, char** argv)
{
    const bool display = !qgetenv("DISPLAY").isEmpty();
    if (display) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("QT_XCB_GL_INTEGRATION", "xcb_glx");
    }
    QApplication app(argc, argv);
    NQP_InitApplication(argc, argv);
    // Other test programs' windows on the same X server take the focus at any
    // time: the tests say when the editor is in the background.
    NQP_TestIgnoreDesktopFocus(true);
    NQP_ResponderEnable(true);
    NQP_ResponderSetFailureHook(UnansweredDialog);
    ::testing::InitGoogleTest(&argc, argv);
    if (display) ::testing::AddGlobalTestEnvironment(new LevelWindowEnvironment);
    const int result = RUN_ALL_TESTS();
    testmain::KeepLibrariesLoaded();
    return result;
}

} // namespace editortest

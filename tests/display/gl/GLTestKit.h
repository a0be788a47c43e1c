// A 256 x 256 floating palette window with its own GL context, drawn into
// and read back with glReadPixels. The first context made stays alive for the
// whole run, as the editor's tools palette does: later contexts share with it.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>

#include "NQ_GLWindows.h"
#include "NQ_Globals.h"
#include "NQ_PlatformTypes.h"
#include "NQP_App.h"
#include "NQP_GL.h"
#include "NQP_Window.h"
#include "NQ_ImageGL.h"
#include "DisplayRequired.h"

// The typeface the bundle carries for titles and texts.
inline std::string FontPath()
{
    const char* bundle = std::getenv("TARN_BUNDLE");
    return std::string(bundle ? bundle : ".") + "/Contents/Resources/Fonts/DejaVuSans.ttf";
}

using Pixel = std::array<int, 4>;

class GLFixture : public ::testing::Test
{
  protected:
    static constexpr int kSize = 256;
    GLWindow palette;

    static GLWindow& Anchor()
    {
        // Never destroyed: the shared context of every later one.
        static GLWindow* anchor = [] {
            auto* w = new GLWindow;
            NQPWindow* win = NQP_NewWindow(0, 0, 16, 16, 32, kNQPWindowFloating);
            w->context.Init(EngineWindow(win), -1, -1, 0);
            return w;
        }();
        return *anchor;
    }

    void SetUp() override
    {
        if (!HasDisplay()) {
            if (DisplayRequired()) FAIL() << "no X display (DISPLAY is empty) although one is required";
            GTEST_SKIP() << "GL tests need an X display (run under xvfb-run)";
        }
        ASSERT_NE(Anchor().context.Context(), nullptr);
        NQPWindow* win = NQP_NewWindow(40, 40, kSize, kSize, 32, kNQPWindowFloating);
        ASSERT_NE(win, nullptr);
        ASSERT_TRUE(palette.context.Init(EngineWindow(win), -1, -1, 0));
        palette.Show();
        WaitExposed(win);
    }

    void TearDown() override { palette.context.Dispose(); }

    static void WaitExposed(NQPWindow* win)
    {
        // However late a loaded X server exposes it; a minute only if never.
        for (const uint32_t until = NQP_TickCount() + 3600;
             !NQP_GLWindowExposed(win) && NQP_TickCount() < until;) {
            NQP_Pump();
            NQP_WaitNextTick();
        }
    }

    // A pixel of the back buffer, rows counted from the top.
    static Pixel ReadPixel(int x, int y, int height = kSize)
    {
        unsigned char p[4] = {0, 0, 0, 0};
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return Pixel{p[0], p[1], p[2], p[3]};
    }

    // Starts a frame cleared to a colour (the whole window, clip included).
    void Frame(float r, float g, float b)
    {
        palette.context.BeginDraw(-1, -1);
        glDisable(GL_SCISSOR_TEST);
        glClearColor(r, g, b, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
    }
};

inline ::testing::AssertionResult Near(const Pixel& got, const Pixel& want, int tolerance)
{
    for (int i = 0; i < 3; ++i)
        if (std::abs(got[size_t(i)] - want[size_t(i)]) > tolerance)
            return ::testing::AssertionFailure()
                   << "got (" << got[0] << ", " << got[1] << ", " << got[2] << ") want (" << want[0] << ", "
                   << want[1] << ", " << want[2] << ") within " << tolerance;
    return ::testing::AssertionSuccess();
}

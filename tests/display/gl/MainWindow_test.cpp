// The engine's game-style main window: its set-up and its zoom box.
#include "GLTestKit.h"

#include <QWidget>

#include <vector>

#include "NQ_Preferences.h"
#include "NQ_ProgramUtils.h"
#include "NQP_Events.h"
#include "NQP_Testing.h"

namespace {

std::vector<int> fullScreenCalls;
void RecordFullScreen(Boolean on)
{
    fullScreenCalls.push_back(on);
}

// Takes queued events until a zoom event of the window; false when none.
bool TakeZoomEvent(NQPWindow* w, NQPEvent* zoom)
{
    NQPEvent e;
    while (NQP_NextEvent(&e))
        if (e.eventClass == kNQPClassWindow && e.kind == kNQPWindowZoom && e.window == w) {
            *zoom = e;
            return true;
        }
    return false;
}

class MainWindowGL : public GLFixture
{
  protected:
    void SetUp() override
    {
        GLFixture::SetUp(); // the shared context exists before the main window's
        if (IsSkipped()) return;
        savedHook = FullScreenModeProc;
        savedSize = APPL.gameSize;
        savedColour = APPL.backgroundColor;
        savedWindowSize = windowSIZE;
        savedFull = mainPREFS.fullScreen;
        FullScreenModeProc = RecordFullScreen;
        fullScreenCalls.clear();
        APPL.gameSize = ApplSize{120, 160};
        APPL.backgroundColor = RGBColor{0x3333, 0x6666, 0x9999};
        windowSIZE = Point{0, 0};
    }
    void TearDown() override
    {
        if (mainWIND) GLDisposeForWindow(mainWIND); // its window goes with it
        mainWIND = nullptr;
        FullScreenModeProc = savedHook;
        APPL.gameSize = savedSize;
        APPL.backgroundColor = savedColour;
        windowSIZE = savedWindowSize;
        mainPREFS.fullScreen = savedFull;
        GLFixture::TearDown();
    }

    FullScreenModeProcPtr savedHook = nullptr;
    ApplSize savedSize{};
    RGBColor savedColour{};
    Point savedWindowSize{};
    Byte savedFull = 0;
};

} // namespace

TEST_F(MainWindowGL, PaintsTheBackgroundAndFollowsTheFullScreenPreference)
{
    const struct
    {
        Byte preference;
        int hook;
    } cases[] = {{0, 0}, {1, 255}};
    for (const auto& c : cases) {
        mainPREFS.fullScreen = c.preference;
        fullScreenCalls.clear();
        windowSIZE = Point{0, 0};
        InitWindowGL(160, 120);
        ASSERT_NE(mainWIND, nullptr);
        EXPECT_EQ(windowSIZE.h, 160);
        EXPECT_EQ(windowSIZE.v, 120);
        EXPECT_NE(GLFindContext(mainWIND), nullptr);
        EXPECT_TRUE(NQP_IsWindowVisible(PlatformWindow(mainWIND)));
        const NQPPixMap& map = NQP_GetWindowPort(PlatformWindow(mainWIND))->pixMap;
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{80, 60}, std::pair{159, 119}}) {
            const auto* row = reinterpret_cast<const UInt32*>(static_cast<const char*>(map.baseAddr) +
                                                              size_t(y) * size_t(map.rowBytes));
            EXPECT_EQ(row[x] & 0xFFFFFF, 0x336699u) << x << "," << y;
        }
        EXPECT_EQ(fullScreenCalls, std::vector<int>{c.hook}) << int(c.preference);
        GLDisposeForWindow(mainWIND);
        mainWIND = nullptr;
    }
}

TEST_F(MainWindowGL, DesktopZoomSwitchesFullScreen)
{
    mainPREFS.fullScreen = 0;
    InitWindowGL(160, 120);
    ASSERT_NE(mainWIND, nullptr);
    NQPWindow* w = PlatformWindow(mainWIND);
    fullScreenCalls.clear();
    NQP_Pump();
    NQPEvent scratch;
    while (NQP_NextEvent(&scratch)) {
    }

    // The desktop maximises the window: a click in the zoom box, zooming out.
    NQP_WindowFrameWidget(w)->setWindowState(Qt::WindowMaximized);
    NQP_Pump();
    NQPEvent zoom{};
    ASSERT_TRUE(TakeZoomEvent(w, &zoom));
    EXPECT_EQ(zoom.part, kNQPInZoomOut);
    NQP_DispatchEvent(&zoom);
    EXPECT_TRUE(NQP_IsWindowFullScreen(w));
    EXPECT_EQ(fullScreenCalls, std::vector<int>{1});
    // Going full screen on the engine's word is no new zoom.
    NQP_Pump();
    EXPECT_FALSE(TakeZoomEvent(w, &zoom));

    // Restored by the desktop: zooming in gives the window back.
    NQP_WindowFrameWidget(w)->setWindowState(Qt::WindowNoState);
    NQP_Pump();
    ASSERT_TRUE(TakeZoomEvent(w, &zoom));
    EXPECT_EQ(zoom.part, kNQPInZoomIn);
    NQP_DispatchEvent(&zoom);
    EXPECT_FALSE(NQP_IsWindowFullScreen(w));
    EXPECT_EQ(fullScreenCalls, (std::vector<int>{1, 0}));

    // A zoom event without a part code changes nothing.
    NQPEvent bare = zoom;
    bare.part = kNQPInDesk;
    NQP_DispatchEvent(&bare);
    EXPECT_EQ(fullScreenCalls.size(), 2u);
}

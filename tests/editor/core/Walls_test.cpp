// Keypad * over the preview window: the walls view while the key is held.
#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include "EventHandler.h"
#include "Globals.h"
#include "NQ_EventHandler.h"
#include "NQ_Globals.h"
#include "NQ_PixMaps.h"
#include "NQP_App.h"
#include "NQP_Events.h"
#include "NQP_Testing.h"
#include "NQP_Window.h"

namespace {

UInt16 PixelAt(NQPWindow* window, int h, int v)
{
    const NQPPixMap& map = NQP_GetWindowPort(window)->pixMap;
    // rowBytes counts bytes, so the row offset is added to a byte pointer; only then does h index
    // 16-bit pixels.
    return reinterpret_cast<const UInt16*>(static_cast<const UInt8*>(map.baseAddr) + v * map.rowBytes)[h];
}

void SendKey(NQPWindow* window, QEvent::Type type)
{
    QKeyEvent key(type, Qt::Key_Asterisk, Qt::KeypadModifier, "*");
    QApplication::sendEvent(NQP_WindowContentWidget(window), &key);
}

TEST(PreviewWalls, ShownWhileKeypadStarIsHeldThenThePictureIsBack)
{
    NQP_TestSetApplicationActive(true);
    NQPWindow* window = NQP_NewWindow(40, 40, 320, 240, 16, 0);
    ASSERT_NE(window, nullptr);
    NQP_ShowWindow(window);
    NQP_SelectWindow(window);
    previewWIND = EngineWindow(window);
    const NQPPixMap& map = NQP_GetWindowPort(window)->pixMap;
    // The fill differs from the white (0x7FFF) of the walls picture, so a pixel tells which of the
    // two is showing.
    for (int v = 0; v < 240; ++v)
        for (int h = 0; h < 320; ++h)
            reinterpret_cast<UInt16*>(static_cast<UInt8*>(map.baseAddr) + v * map.rowBytes)[h] = 0x1234;
    // As start-up makes it: erased, white, never drawn into.
    ASSERT_EQ(CreatePixMap(8, &previewWallsPMAP, Rect{0, 0, 480, 640}, 1, 0, 1), noErr);
    // The order is top, left, bottom, right: h 30 to 229 and v 20 to 119 lie inside, so (100, 60)
    // is covered and (10, 10) is not.
    viewRECT = Rect{20, 30, 120, 230};
    NQPEvent drained;
    NQP_Pump();
    // Events left from showing and selecting the window are taken out first, so the passes below
    // start from the key press.
    while (NQP_NextEvent(&drained)) {
    }

    UInt16 inside = 0, outside = 0;
    bool looked = false;
    SendKey(window, QEvent::KeyPress);
    // The pixels must be read before the release is sent, since the release ends the view; the
    // timer fires while a pass is still waiting on the held key.
    QTimer::singleShot(80, [&] {
        inside = PixelAt(window, 100, 60);
        outside = PixelAt(window, 10, 10);
        looked = true;
        SendKey(window, QEvent::KeyRelease);
    });
    for (int pass = 0; pass < 5 && !looked; ++pass)
        MainLoopPass();

    ASSERT_TRUE(looked) << "the pass waited while the key was held";
    EXPECT_EQ(inside, 0x7FFF) << "the walls view over the level view";
    EXPECT_EQ(outside, 0x1234) << "nothing outside the level view";
    EXPECT_EQ(PixelAt(window, 100, 60), 0x1234) << "the preview's picture is back";
    EXPECT_EQ(PixelAt(window, 30, 20), 0x1234);
    // With (30, 20) this checks the view's opposite corners, its last column and row included.
    EXPECT_EQ(PixelAt(window, 229, 119), 0x1234);

    // Cleared before the window is disposed of, so the global never points to a dead window.
    previewWIND = nullptr;
    NQP_DisposeWindow(window);
    DestroyPixMap(&previewWallsPMAP);
}

} // namespace

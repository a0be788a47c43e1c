// The mouse wheel: whole steps, however the movement arrives.
#include <QApplication>
#include <QWheelEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

#include "NQP_App.h"
#include "NQP_Events.h"
#include "NQP_Testing.h"
#include "NQP_Window.h"

namespace {

// Sends synthetic wheel events to a window's content and checks the whole steps that come out of
// the queue. Wheel delivers one movement; Steps pumps, empties the queue and keeps only the wheel
// deltas. One window serves all the cases in turn, so the movements of each add up to whole
// notches and leave no part over for the next.
class WheelTest : public ::testing::Test
{
  protected:
    NQPWindow* window = nullptr;
    void SetUp() override
    {
        window = NQP_NewWindow(40, 60, 64, 48, 16, 0);
        NQP_ShowWindow(window);
        // Whatever showing the window queued is dropped here.
        Steps();
    }
    void TearDown() override { NQP_DisposeWindow(window); }

    void Wheel(int x, int y)
    {
        QWidget* w = NQP_WindowContentWidget(window);
        const QPointF at(10, 10);
        // The pixel delta stays empty; the movement goes in the angle delta, where 120 is one
        // notch.
        QWheelEvent ev(at, w->mapToGlobal(at), QPoint(), QPoint(x, y), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &ev);
    }
    // The wheel events queued since the last look, as their steps.
    std::vector<int> Steps()
    {
        NQP_Pump();
        std::vector<int> steps;
        NQPEvent e;
        while (NQP_NextEvent(&e))
            if (e.eventClass == kNQPClassMouse && e.kind == kNQPMouseWheel) steps.push_back(e.wheelDelta);
        return steps;
    }
};

TEST_F(WheelTest, NotchesAndPartsAddUpOnEitherAxis)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<int, int>> moves; // (x, y) in eighths of a degree
        std::vector<int> steps;
    };
    // In the last case 180 gives one step and keeps 60; the next 60 completes 120 and gives the
    // second.
    const Case cases[] = {
        {"one notch away from the user", {{0, 120}}, {1}},
        {"four quarter notches", {{0, 30}, {0, 30}, {0, 30}, {0, 30}}, {1}},
        {"one horizontal notch", {{120, 0}}, {1}},
        {"two notches towards the user", {{0, -240}}, {-2}},
        {"a part then back", {{0, 60}, {0, -60}}, {}},
        {"one and a half, then the other half", {{0, 180}, {0, 60}}, {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& [x, y] : c.moves)
            Wheel(x, y);
        EXPECT_EQ(Steps(), c.steps);
    }
}

} // namespace

// The drop highlight of image wells.
#include <QImage>
#include <QWidget>

#include <utility>
#include <vector>

#include "DialogTestEnv.h"
#include "NQP_Events.h"
#include "NQP_Testing.h"
#include "NQP_Window.h"

namespace {

// Exercises image wells in a real dialog window that is made for each test and disposed after it.
// Controls are created through the engine calls and inspected through the platform calls, with
// PlatformControl and PlatformWindow leading from one to the other. The event handlers are plain
// functions that report into the global wellSeen, so a test that uses them clears it first. They
// are installed before the events they should see and removed while the window still exists.
class WellTest : public DialogTest
{
  protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        // Rect runs top, left, bottom, right: this window is 300 wide and 200 high.
        Rect r{100, 100, 300, 400};
        window = NewStandardDialog(&r, PStr("Wells"), 0);
    }
    void TearDown() override
    {
        // The window goes before the base class takes down the environment it was made in.
        DisposeWindow(window);
        DialogTest::TearDown();
    }
    WindowRef window = nullptr;
};

} // namespace

TEST_F(WellTest, DropHighlightFollowsTheFlagOnWellsOnly)
{
    Rect wr{10, 10, 110, 110}, br{150, 10, 170, 90};
    ControlRef well = NewDialogControl(window, &wr, 176, PStr(""), 0, 0, 0);
    ControlRef button = NewDialogControl(window, &br, 368, PStr("OK"), 0, 0, 0);
    // Confirms that 176 makes a well; the remaining checks would mean nothing for another kind of
    // control.
    ASSERT_EQ(GetControlKind(well), kNQPImageWell);

    EXPECT_FALSE(NQP_IsWellDropTarget(PlatformControl(well)));
    struct Step
    {
        // Boolean holds a whole byte, so the table can try 2: any value but 0 lights the well.
        // Setting 1 twice keeps it lit, and a single 0 then clears it, so the calls are not
        // counted.
        Boolean flag;
        bool lit;
    } steps[] = {{1, true}, {1, true}, {0, false}, {2, true}, {0, false}};
    for (const Step& s : steps) {
        EXPECT_EQ(SetWellDropTarget(well, s.flag), noErr);
        EXPECT_EQ(NQP_IsWellDropTarget(PlatformControl(well)), s.lit) << int(s.flag);
    }

    EXPECT_EQ(SetWellDropTarget(button, 1), -30583) << "only a well takes the highlight";
    EXPECT_FALSE(NQP_IsWellDropTarget(PlatformControl(button)));
    // A missing control has an error code of its own, apart from the one for a control of the
    // wrong kind.
    EXPECT_EQ(SetWellDropTarget(nullptr, 1), -30580);
}

namespace {

struct WellSeen
{
    int draws = 0;
    // Overwritten at each draw, so it tells about the latest one only.
    bool ringDrawn = false;
    std::vector<std::pair<uint32_t, NQPPoint>> hits; // command of the hit control, its point
};
WellSeen wellSeen;

int32_t RingOnDraw(NQPTarget*, const NQPEvent* e, void*)
{
    NQPControl* c = NQP_EventControl(e);
    ++wellSeen.draws;
    NQPRect r = NQP_ControlBounds(c);
    // Insets the ring by 4 on each side: a well from 10 to 110 gets a ring from 14 to 106. The
    // casts are needed because the sums are int and braces do not allow narrowing.
    wellSeen.ringDrawn =
        NQP_DrawFocusRing(NQP_ControlWindow(c), NQPRect{int16_t(r.top + 4), int16_t(r.left + 4),
                                                        int16_t(r.bottom - 4), int16_t(r.right - 4)});
    // Leaves the event unhandled, so watching it does not stop it from going further.
    return kNQPEventNotHandled;
}

int32_t RecordHit(NQPTarget*, const NQPEvent* e, void*)
{
    // The point is relative to the window's content, not to the control: a press at 30, 40 on a
    // well that starts at 10, 10 is recorded as 30, 40.
    wellSeen.hits.push_back({NQP_ControlCommand(NQP_EventControl(e)), e->local});
    return kNQPEventNotHandled;
}

// Takes the horizontal position first, the reverse of Rect. It only queues the action, which
// happens once a dialog runs, and a click needs both a down and an up.
void Mouse(NQPResponseKind kind, int16_t h, int16_t v)
{
    NQPResponse r;
    r.kind = kind;
    r.h = h;
    r.v = v;
    NQP_ResponderQueue(r);
}

} // namespace

TEST_F(WellTest, AWellSendsADrawAfterPaintingAndHandlersDrawTheRingOverIt)
{
    wellSeen = WellSeen{};
    Rect wr{10, 10, 110, 110};
    ControlRef well = NewDialogControl(window, &wr, 176, PStr(""), 0, 0, 0);
    NQPHandler* h = NQP_InstallEventHandler(NQP_ControlTarget(PlatformControl(well)), kNQPClassControl,
                                            kNQPControlDraw, RingOnDraw, nullptr);
    // Outside a control draw there is nothing to draw on.
    EXPECT_FALSE(NQP_DrawFocusRing(PlatformWindow(window), NQPRect{14, 14, 106, 106}));
    NQP_ClearFocusRingCount();
    QWidget* content = NQP_WindowContentWidget(PlatformWindow(window));
    NQP_ShowWindow(PlatformWindow(window));
    // grab() paints the widget before it returns, so the draw handler has run by the next line.
    QImage withRing = content->grab().toImage();
    EXPECT_GE(wellSeen.draws, 1);
    EXPECT_TRUE(wellSeen.ringDrawn);
    EXPECT_GE(NQP_FocusRingCount(), 1);
    // With the handler gone, the second picture differs from the first by the ring alone.
    NQP_RemoveEventHandler(h);
    QImage without = content->grab().toImage();
    // The ring lies 4 pixels inside the well's left edge, halfway down.
    EXPECT_NE(withRing.pixel(15, 60), without.pixel(15, 60));
    // The middle of the well is the same in both pictures, since the ring is an outline and fills
    // nothing.
    EXPECT_EQ(withRing.pixel(60, 60), without.pixel(60, 60));
}

TEST_F(WellTest, APressOnAWellOrACommandedPaneIsAHitThere)
{
    wellSeen = WellSeen{};
    Rect wr{10, 10, 110, 110}, pr{10, 150, 110, 250}, qr{120, 150, 160, 250}, br{170, 300, 190, 380};
    ControlRef well = NewDialogControl(window, &wr, 176, PStr(""), 0, 0, 0);
    SetControlCommandID(well, FourCC("well"));
    ControlRef pane = NewDialogControl(window, &pr, 256, PStr(""), 0, 0, 0);
    SetControlCommandID(pane, FourCC("mask"));
    NewDialogControl(window, &qr, 256, PStr(""), 0, 0, 0); // no command: no hits
    ControlRef ok = NewDialogControl(window, &br, 368, PStr("OK"), 0, 0, 1);
    SetDefaultControl(ok, 1);
    // Installed on the window, so one handler sees the hits of all the controls in it.
    NQPHandler* h = NQP_InstallEventHandler(NQP_GetWindowTarget(PlatformWindow(window)), kNQPClassControl,
                                            kNQPControlHit, RecordHit, nullptr);
    Mouse(kNQPRespondMouseDown, 30, 40);
    Mouse(kNQPRespondMouseUp, 30, 40);
    Mouse(kNQPRespondMouseDown, 170, 60);
    Mouse(kNQPRespondMouseUp, 170, 60);
    Mouse(kNQPRespondMouseDown, 170, 130);
    Mouse(kNQPRespondMouseUp, 170, 130);
    Mouse(kNQPRespondMouseDown, 5, 5); // on nothing
    Mouse(kNQPRespondMouseUp, 5, 5);
    // Ends the dialog, and is itself the third hit recorded.
    Press(FourCC("ok  "));
    EXPECT_EQ(RunStandardDialog(window, nullptr, 0), FourCC("ok  "));
    NQP_RemoveEventHandler(h);
    ASSERT_GE(wellSeen.hits.size(), 2u);
    EXPECT_EQ(wellSeen.hits[0].first, FourCC("well"));
    EXPECT_EQ(wellSeen.hits[0].second.h, 30);
    EXPECT_EQ(wellSeen.hits[0].second.v, 40);
    EXPECT_EQ(wellSeen.hits[1].first, FourCC("mask"));
    EXPECT_EQ(wellSeen.hits[1].second.h, 170);
    // Then only OK's own hit.
    ASSERT_EQ(wellSeen.hits.size(), 3u);
    EXPECT_EQ(wellSeen.hits[2].first, FourCC("ok  "));
}

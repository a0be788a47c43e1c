// RunStandardDialog and the per-control behaviours: tab switching, button
// callbacks, bevel buttons, timers inside the modal loop, look-up order.
#include "DialogTestEnv.h"

#include <vector>

#include "NQ_Keyboards.h"
#include "NQP_App.h"
#include "NQP_Events.h"
#include "NQP_Window.h"

namespace {

// Runs real dialogs with a script queued beforehand and checks what the controls, handlers and
// timers did. Tests start from NewDialog, add their own controls or handlers, queue input, run the
// modal loop and dispose of the window. What happens inside the loop is recorded in globals,
// because the callbacks used here are plain functions without captures. Such a global outlives its
// test, so tests that count or collect reset it first.
struct Built
{
    WindowRef window;
    ControlRef ok;
};

// The content is 400 wide and 160 high, since a Rect lists top, left, bottom, right. OK covers 310
// to 380 across and 120 to 140 down; the tests on centring and on mouse presses rely on these
// numbers.
Built NewDialog()
{
    Rect r{100, 100, 260, 500};
    WindowRef w = NewStandardDialog(&r, PStr(""), 0);
    Rect ok{120, 310, 140, 380};
    ControlRef b = NewDialogControl(w, &ok, 368, PStr("OK"), 0, 0, 1);
    SetDefaultControl(b, 1);
    return {w, b};
}

TEST_F(DialogTest, TabsSkipInactivePanesWithABeep)
{
    Built d = NewDialog();
    Rect tr{10, 10, 110, 390};
    ControlRef tabs = NewDialogControl(d.window, &tr, 128, PStr(""), 1, 1, 3);
    for (const char* t : {"One", "Two", "Three"})
        NQP_AppendControlItem(PlatformControl(tabs), t);
    // The tab control and its panes share one signature: id 0 is the tab control itself, and id n
    // is the pane that tab n shows.
    NQP_SetControlID(PlatformControl(tabs), FourCC("skil"), 0);
    SetControlCommandID(tabs, FourCC("tabs"));
    ControlRef panes[3];
    for (int i = 0; i < 3; ++i) {
        Rect pr{40, 10, 110, 390};
        panes[i] = NewDialogControl(d.window, &pr, 256, PStr(""), 0, 0, 0);
        NQP_SetControlID(PlatformControl(panes[i]), FourCC("skil"), i + 1);
    }
    DeactivateControl(panes[1]);
    InstallTabsControlHandler(tabs);
    // Brings the panes in line with tab 1 before the dialog opens; the two checks below confirm
    // that pane 1 shows and pane 2 does not.
    SwitchTabControl(d.window, tabs, 1);
    EXPECT_TRUE(IsControlVisible(panes[0]));
    EXPECT_FALSE(IsControlVisible(panes[1]));

    PressTab(FourCC("tabs"), 2); // inactive: moves on to 3
    Call([](NQPWindow* w) {
        ControlRef t = GetControlByCommand(EngineWindow(w), FourCC("tabs"));
        EXPECT_EQ(GetControlValue(t), 3);
        EXPECT_TRUE(IsControlVisible(GetControlBySignature(EngineWindow(w), FourCC("skil"), 3)));
        EXPECT_FALSE(IsControlVisible(GetControlBySignature(EngineWindow(w), FourCC("skil"), 1)));
    });
    PressTab(FourCC("tabs"), 1);
    Call([](NQPWindow* w) {
        EXPECT_TRUE(IsControlVisible(GetControlBySignature(EngineWindow(w), FourCC("skil"), 1)));
        EXPECT_FALSE(IsControlVisible(GetControlBySignature(EngineWindow(w), FourCC("skil"), 3)));
    });
    Return();
    // A tab hit is not a button: the dialog stays open until OK.
    EXPECT_EQ(RunStandardDialog(d.window, nullptr, 0), FourCC("ok  "));
    DisposeWindow(d.window);
}

// With panes 2 and 3 inactive, a click on tab 2 moves on to 3. No tab follows that one, so it is
// taken although its pane is inactive.
TEST_F(DialogTest, LastInactiveTabIsTakenAnyway)
{
    Built d = NewDialog();
    Rect tr{10, 10, 110, 390};
    ControlRef tabs = NewDialogControl(d.window, &tr, 128, PStr(""), 1, 1, 3);
    NQP_SetControlID(PlatformControl(tabs), FourCC("skil"), 0);
    ControlRef panes[3];
    for (int i = 0; i < 3; ++i) {
        Rect pr{40, 10, 110, 390};
        panes[i] = NewDialogControl(d.window, &pr, 256, PStr(""), 0, 0, 0);
        NQP_SetControlID(PlatformControl(panes[i]), FourCC("skil"), i + 1);
    }
    DeactivateControl(panes[1]);
    DeactivateControl(panes[2]);
    InstallTabsControlHandler(tabs);
    // No modal loop runs here: the click has been dealt with by the time this returns, so the
    // value can be checked at once.
    PostControlClickEvent(tabs, 2);
    EXPECT_EQ(GetControlValue(tabs), 3);
    EXPECT_TRUE(IsControlVisible(panes[2]));
    DisposeWindow(d.window);
}

int vetoCalls = 0;
// Returns 0 on the first call, which keeps the dialog open, and 1 from then on, which lets the
// button end it.
Boolean VetoFirst(ControlRef)
{
    return ++vetoCalls == 1 ? 0 : 1;
}

TEST_F(DialogTest, ButtonCallbackVetoKeepsTheDialogOpen)
{
    vetoCalls = 0;
    Built d = NewDialog();
    InstallButtonHandler(d.ok, VetoFirst);
    Press(FourCC("ok  "));
    Call([](NQPWindow*) { EXPECT_EQ(vetoCalls, 1); });
    // The second try, by keyboard, goes through the same callback: vetoCalls becomes 2 and the
    // dialog ends.
    Return();
    EXPECT_EQ(RunStandardDialog(d.window, nullptr, 0), FourCC("ok  "));
    EXPECT_EQ(vetoCalls, 2);
    DisposeWindow(d.window);
}

TEST_F(DialogTest, BevelButtonsEndTheDialogOnlyWhileAllowed)
{
    for (Byte ends : {Byte(1), Byte(0)}) {
        Built d = NewDialog();
        Rect br{10, 10, 60, 60};
        ControlRef bevel = NewDialogControl(d.window, &br, 32, PStr("B"), 0, 0, 1);
        SetControlCommandID(bevel, FourCC("bevl"));
        // Set in both passes, because SetUp resets the options once per test and not between
        // passes.
        dlogPARAMS.bevelEndsDialog = ends;
        Press(FourCC("bevl"));
        // If the bevel button ends the dialog, a further press would stay in the script and fail
        // the check in TearDown. If it does not, this press is needed to get out of the loop.
        if (!ends) Press(FourCC("ok  "));
        EXPECT_EQ(RunStandardDialog(d.window, nullptr, 0), ends ? FourCC("bevl") : FourCC("ok  "));
        DisposeWindow(d.window);
    }
}

TEST_F(DialogTest, CheckBoxHitsAreRememberedUntilOK)
{
    Built d = NewDialog();
    Rect cr{10, 10, 30, 0};
    ControlRef box = NewDialogControl(d.window, &cr, 369, PStr("Loop"), 0, 0, 1);
    SetControlCommandID(box, FourCC("loop"));
    // The press turns the box from 0 to 1 without ending the dialog; the Return after it does
    // that.
    Press(FourCC("loop"));
    Return();
    EXPECT_EQ(RunStandardDialog(d.window, nullptr, 0), FourCC("ok  "));
    EXPECT_EQ(GetControlValue(box), 1);
    DisposeWindow(d.window);
}

int timerFires = 0;
void CountFire(EventLoopTimerRef, void*)
{
    ++timerFires;
}

// Inside the modal loop: the loop runs until the timer has fired three times
// (however slowly a loaded machine runs it; a minute means it never will),
// then Return ends the dialog.
UInt32 firesAwaitedSince = 0;
// Queues itself again behind a short wait, so the script does not run dry while the timer still
// has to fire. 3600 ticks, at 60 a second, are the minute after which it gives up; the check for
// three fires then fails instead of the test hanging.
void ReturnAfterThreeFires(NQPWindow*)
{
    if (timerFires >= 3 || NQP_TickCount() - firesAwaitedSince > 3600) {
        Return();
        return;
    }
    Wait(10);
    Call(ReturnAfterThreeFires);
}

TEST_F(DialogTest, TimerFiresInsideTheModalLoopAtMostOncePerTick)
{
    timerFires = 0;
    Built d = NewDialog();
    WindowEventLoop loop; // 1e-6 s: as often as the loop allows
    ASSERT_EQ(InstallWindowEventLoop(loop, d.window, CountFire), noErr);
    const UInt32 start = NQP_TickCount();
    // Must be set before the run, since ReturnAfterThreeFires measures its minute from here.
    firesAwaitedSince = start;
    Call(ReturnAfterThreeFires);
    RunStandardDialog(d.window, nullptr, 0);
    const UInt32 ticks = NQP_TickCount() - start;
    RemoveWindowEventLoop(loop);
    EXPECT_GE(timerFires, 3);
    // Bounds the fires by the time that really passed: after 10 ticks up to 12 are accepted. A
    // timer of 1e-6 s that was not held to the tick would go far beyond that.
    EXPECT_LE(timerFires, int(ticks) + 2);
    DisposeWindow(d.window);
}

// Both check boxes carry the same command, one inside the group and one beside it. A search level
// by level would reach the outer one first; depth first has to give the inner one.
TEST_F(DialogTest, DepthFirstLookUpFindsTheEmbeddedControlFirst)
{
    Built d = NewDialog();
    NQPWindow* w = PlatformWindow(d.window);
    NQPControl* group = NQP_NewControl(w, nullptr, kNQPGroupBox, NQPRect{10, 10, 80, 200}, "Group", 0, 0, 0);
    NQPControl* inner = NQP_NewControl(w, group, kNQPCheckBox, NQPRect{30, 20, 50, 150}, "Inner", 0, 0, 1);
    NQPControl* outer = NQP_NewControl(w, nullptr, kNQPCheckBox, NQPRect{90, 20, 110, 150}, "Outer", 0, 0, 1);
    NQP_SetControlCommand(inner, FourCC("same"));
    NQP_SetControlCommand(outer, FourCC("same"));
    EXPECT_EQ(GetControlByCommand(d.window, FourCC("same")), EngineControl(inner));
    NQP_SetControlID(outer, FourCC("sigg"), 4);
    EXPECT_EQ(GetControlBySignature(d.window, FourCC("sigg"), 4), EngineControl(outer));
    // The signature alone is not enough: the same signature with another id finds nothing.
    EXPECT_EQ(GetControlBySignature(d.window, FourCC("sigg"), 5), nullptr);
    // Hiding the group hides what it holds.
    NQP_SetControlVisible(group, false);
    EXPECT_FALSE(NQP_IsControlShown(inner));
    DisposeWindow(d.window);
}

TEST_F(DialogTest, ClickOnAControlThatIsGoneSendsNothing)
{
    Built d = NewDialog();
    Rect cr{10, 10, 30, 0};
    ControlRef box = NewDialogControl(d.window, &cr, 369, PStr("Gone"), 0, 0, 1);
    NQP_DisposeControl(PlatformControl(box));
    // Queued before the click because the alert runs inside PostControlClickEvent and takes its
    // answer from the script.
    Return(); // answers the alert that reports it
    PostControlClickEvent(box, 1);
    EXPECT_EQ(Last().texts[0], "MacCreateEvent() failed.");
    DisposeWindow(d.window);
}

// Lets the queued lambda, which cannot capture, reach the parent window.
NQPWindow* parentWindow = nullptr;

TEST_F(DialogTest, ParentWindowOfTheOptionsCentresTheDialog)
{
    NQPWindow* parent = parentWindow = NQP_NewWindow(50, 60, 600, 400, 32, 0);
    NQP_ShowWindow(parent);
    Built d = NewDialog();
    // Set after the dialog is built, so the placing that the test checks happens when the dialog
    // is run.
    dlogPARAMS.parentWindow = EngineWindow(parent);
    Call([](NQPWindow* w) {
        NQPRect c = NQP_GetWindowContentBounds(w);
        // 400 x 160 in 600 x 400: left 100, top 120 - 40 = 80, from the parent's corner.
        NQPRect p = NQP_GetWindowContentBounds(parentWindow);
        // Within the few pixels of frame the window system may add.
        EXPECT_NEAR(c.left - p.left, 100, 4);
        EXPECT_NEAR(c.top - p.top, 80, 4);
    });
    Return();
    RunStandardDialog(d.window, nullptr, 0);
    DisposeWindow(d.window);
    // The parent goes last, after the dialog that was placed over it.
    NQP_DisposeWindow(parent);
}

} // namespace

namespace {

std::vector<UInt32> customHits;
// The callback gets no user data pointer, so the commands are collected in a global.
void RecordHit(WindowRef, UInt32 command, ControlPartCode)
{
    customHits.push_back(command);
}

TEST_F(DialogTest, CustomHandlerSeesEveryHitAndEndsNothingItself)
{
    customHits.clear();
    Built d = NewDialog();
    Rect cr{10, 10, 30, 0};
    SetControlCommandID(NewDialogControl(d.window, &cr, 369, PStr("Grid"), 0, 0, 1), FourCC("grid"));
    // The handler is installed by address and lastCommand is read from it after the run, so it
    // must live until the dialog has ended.
    DialogHandler custom;
    custom.customProc = RecordHit;
    ASSERT_EQ(InstallCustomDialogHandler(&custom, d.window), noErr);
    Press(FourCC("grid"));
    Press(FourCC("ok  "));
    EXPECT_EQ(RunStandardDialog(d.window, nullptr, 0), FourCC("ok  "));
    // Both hits arrive in the order pressed. The check box hit leaves the dialog open, and OK
    // still ends it with the custom handler in place.
    EXPECT_EQ(customHits, (std::vector<UInt32>{FourCC("grid"), FourCC("ok  ")}));
    EXPECT_EQ(custom.lastCommand, FourCC("ok  "));
    DisposeWindow(d.window);
}

} // namespace

namespace {

struct SeenMouse
{
    uint32_t kind;
    int16_t h, v;
    uint16_t modifiers;
};
std::vector<SeenMouse> seenMouse;
bool optionInKeyMap = false;

// Copies what the test needs, as the event belongs to the sender, and reports it as not handled so
// that it goes on to other handlers.
int32_t RecordMouse(NQPTarget*, const NQPEvent* e, void*)
{
    seenMouse.push_back({e->kind, e->local.h, e->local.v, e->modifiers});
    return kNQPEventNotHandled;
}

void Mouse(NQPResponseKind kind, int16_t h, int16_t v, uint16_t modifiers = 0)
{
    NQPResponse r;
    r.kind = kind;
    r.h = h;
    r.v = v;
    r.modifiers = modifiers;
    NQP_ResponderQueue(r);
}

// The modifiers stay held for the actions that follow, until another Hold replaces them; Hold(0)
// lets go.
void Hold(uint16_t modifiers)
{
    NQPResponse r;
    r.kind = kNQPRespondHoldModifiers;
    r.modifiers = modifiers;
    NQP_ResponderQueue(r);
}

TEST_F(DialogTest, MouseActionsReachTheWindowAsRealInput)
{
    seenMouse.clear();
    Built d = NewDialog();
    NQPTarget* target = NQP_GetWindowTarget(PlatformWindow(d.window));
    // Kept so that the handlers can be removed before the window they are installed on is
    // disposed.
    std::vector<NQPHandler*> handlers;
    for (uint32_t kind : {kNQPMouseDown, kNQPMouseDragged, kNQPMouseUp})
        handlers.push_back(NQP_InstallEventHandler(target, kNQPClassMouse, kind, RecordMouse, nullptr));
    Mouse(kNQPRespondMouseDown, 20, 30, kNQPShiftKey);
    Mouse(kNQPRespondMouseDrag, 45, 50);
    Mouse(kNQPRespondMouseUp, 45, 50);
    Hold(kNQPOptionKey);
    Call([](NQPWindow*) {
        // Stored for the check after the run, where the same key must read as up again: the key
        // map follows the held modifiers.
        optionInKeyMap = KeyDown(139);
        EXPECT_TRUE(NQP_CurrentModifiers() & kNQPOptionKey);
    });
    Hold(0);
    Call([](NQPWindow*) { EXPECT_FALSE(NQP_CurrentModifiers() & kNQPOptionKey); });
    Press(FourCC("ok  "));
    EXPECT_EQ(RunStandardDialog(d.window, nullptr, 0), FourCC("ok  "));
    for (NQPHandler* h : handlers)
        NQP_RemoveEventHandler(h);
    DisposeWindow(d.window);

    // An ASSERT, because the lines below index three entries and must not run with fewer.
    ASSERT_EQ(seenMouse.size(), 3u);
    EXPECT_EQ(seenMouse[0].kind, uint32_t(kNQPMouseDown));
    EXPECT_EQ(seenMouse[0].h, 20);
    EXPECT_EQ(seenMouse[0].v, 30);
    EXPECT_TRUE(seenMouse[0].modifiers & kNQPShiftKey);
    EXPECT_EQ(seenMouse[1].kind, uint32_t(kNQPMouseDragged));
    EXPECT_EQ(seenMouse[1].h, 45);
    EXPECT_EQ(seenMouse[1].v, 50);
    EXPECT_EQ(seenMouse[2].kind, uint32_t(kNQPMouseUp));
    EXPECT_TRUE(optionInKeyMap);
    EXPECT_FALSE(KeyDown(139));
}

} // namespace

namespace {

// Where the button goes down decides who gets the whole press. From (20, 30) the window sees down,
// drag and up, even though the release is over OK. From (340, 130), inside OK, the button takes it
// and the dialog ends.
TEST_F(DialogTest, AMousePressOnAButtonClicksItAndTheWindowSeesNoneOfIt)
{
    seenMouse.clear();
    Built d = NewDialog(); // OK at (310, 120)-(380, 140)
    NQPTarget* target = NQP_GetWindowTarget(PlatformWindow(d.window));
    std::vector<NQPHandler*> handlers;
    for (uint32_t kind : {kNQPMouseDown, kNQPMouseDragged, kNQPMouseUp})
        handlers.push_back(NQP_InstallEventHandler(target, kNQPClassMouse, kind, RecordMouse, nullptr));
    // A press off the button that ends on it clicks nothing: the window has it all.
    Mouse(kNQPRespondMouseDown, 20, 30);
    Mouse(kNQPRespondMouseDrag, 340, 130);
    Mouse(kNQPRespondMouseUp, 340, 130);
    // Checked inside the loop, before the second press: the dialog is still open, and the three
    // events came from the first press.
    Call([](NQPWindow*) { EXPECT_EQ(seenMouse.size(), 3u); });
    Mouse(kNQPRespondMouseDown, 340, 130);
    Mouse(kNQPRespondMouseUp, 340, 130);
    EXPECT_EQ(RunStandardDialog(d.window, nullptr, 0), FourCC("ok  "));
    for (NQPHandler* h : handlers)
        NQP_RemoveEventHandler(h);
    DisposeWindow(d.window);
    // Still the three events of the first press; the down and up on the button have added none.
    EXPECT_EQ(seenMouse.size(), 3u);
    EXPECT_EQ(NQP_ResponderPending(), 0);
}

} // namespace

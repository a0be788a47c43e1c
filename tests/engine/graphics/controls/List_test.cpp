// The scrolling list: its arrows, selection, double click and the class-wide
// press state, driven pass by pass with hand-filled input records.
#include "ControlsKit.h"

#include <memory>
#include <string>

#include "NQP_Desktop.h"

using namespace controls_kit;

namespace {

// Ten entries on four lines of 20 pixels (0-80, 0-100), in bounds 10 pixels
// taller than the lines; the arrows below the list.
constexpr int kLineH = 20;
constexpr Point kUpAt{110, 10}, kDownAt{110, 40}, kAway{300, 300}, kBelowLines{85, 50};

void Fill(ListGL& list, int top = 0, int entryCount = 10, int lineCount = 4)
{
    list.bounds = Rect{SInt16(top), 0, SInt16(top + lineCount * kLineH + 10), 100};
    list.entries.ManualInit(UInt32(entryCount));
    list.lines.ManualInit(UInt32(lineCount));
    for (int i = 0; i < lineCount; ++i)
        list.lines[UInt32(i)].rect = Rect{SInt16(top + i * kLineH), 0, SInt16(top + (i + 1) * kLineH), 100};
    list.upArrow.bounds = Rect{100, 0, 120, 20};
    list.downArrow.bounds = Rect{100, 30, 120, 50};
}

// The point in the middle of a line.
Point OnLine(int line, int top = 0)
{
    return Point{SInt16(top + line * kLineH + kLineH / 2), 50};
}

class ListTest : public ControlsTest
{
  protected:
    ListGL list;
    char result = 0;

    void SetUp() override
    {
        ControlsTest::SetUp();
        Fill(list);
    }
    ControlGL* Pass(UInt8 state, Point at, UInt32 when = 0)
    {
        UserInput in = Input(state, at.h, at.v, when);
        result = 0;
        return list.HandleInput(&in, &result);
    }
    void Click(Point at, UInt32 when = 0)
    {
        Pass(1, at, when);
        Pass(2, at, when);
        Pass(0, at, when);
    }
};

TEST_F(ListTest, ArrowsScrollWithinTheEntries)
{
    struct Step
    {
        Point at; // the arrow clicked
        int first;
        bool upShown, downShown;
    };
    const Step steps[] = {
        {kAway, 0, false, true},   {kUpAt, 0, false, true}, // the hidden up arrow does nothing
        {kDownAt, 1, true, true},  {kDownAt, 2, true, true}, {kDownAt, 3, true, true},
        {kDownAt, 4, true, true},  {kDownAt, 5, true, true}, {kDownAt, 6, true, false},
        {kDownAt, 6, true, false}, {kUpAt, 5, true, true},
    };
    int i = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE("step " + std::to_string(i++));
        list.scrolled = 0;
        Click(s.at);
        EXPECT_EQ(list.first, s.first);
        Pass(0, kAway); // the arrows follow first in the next pass
        EXPECT_EQ(list.upArrow.visible, s.upShown);
        EXPECT_EQ(list.downArrow.visible, s.downShown);
    }
}

TEST_F(ListTest, ScrollIsClampedAndSoundsOnlyOnAChange)
{
    struct Case
    {
        int entries, lines, first, request;
        int wantFirst;
        bool wantScrolled;
    };
    const Case cases[] = {
        {10, 4, 0, -1, 0, false}, {10, 4, 6, 1, 6, false},
        {10, 4, 5, 1, 6, true},   {3, 4, 0, 1, 0, false}, // everything shows: no scrolling
        {10, 4, 2, -1, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.entries) + " entries, first " + std::to_string(c.first));
        sounds.clear();
        ListGL l;
        Fill(l, 0, c.entries, c.lines);
        l.first = SInt16(c.first);
        l.scrollRequest = SInt16(c.request);
        EXPECT_EQ(l.Scroll(1), c.wantScrolled);
        EXPECT_EQ(l.first, c.wantFirst);
        EXPECT_EQ(sounds.size(), c.wantScrolled ? 1u : 0u);
    }
    // Asked to be silent.
    sounds.clear();
    list.scrollRequest = 1;
    EXPECT_EQ(list.Scroll(0), 1);
    EXPECT_TRUE(sounds.empty());
}

TEST_F(ListTest, SelectionAndDoubleClicks)
{
    const UInt32 dbl = NQP_DoubleClickTicks();
    struct Click
    {
        Point at;
        UInt32 when;
        int wantSelected;
        char wantResult;
        int wantSounds; // selection sounds of this click
    };
    const Click clicks[] = {
        {OnLine(1), 1000, 1, 0, 1},
        {OnLine(1), 1000 + dbl - 1, 1, 2, 0}, // the same entry, quickly
        {OnLine(2), 1000 + dbl, 2, 0, 1},     // another entry, quickly
        {OnLine(2), 1000 + 3 * dbl, 2, 0, 0}, // the same entry, slowly
        {OnLine(2), 1000 + 3 * dbl + 1, 2, 2, 0},
        {kBelowLines, 1000 + 3 * dbl + 2, -1, 0, 0}, // no line: nothing selected, silently
        {kBelowLines, 1000 + 3 * dbl + 3, -1, 0, 0}, // twice is not a double click
    };
    int i = 0;
    for (const Click& c : clicks) {
        SCOPED_TRACE("click " + std::to_string(i++));
        sounds.clear();
        const Point at = c.at;
        Pass(1, at, c.when);
        EXPECT_EQ(result, c.wantResult);
        EXPECT_EQ(list.clickState, c.wantResult == 2 ? 2 : 0);
        EXPECT_EQ(list.selected, c.wantSelected);
        EXPECT_EQ(int(sounds.size()), c.wantSounds);
        Pass(1, at, c.when); // held: no second selection
        EXPECT_EQ(int(sounds.size()), c.wantSounds);
        Pass(0, at, c.when);
        list.clickState = 0; // the owner's part
    }
}

TEST_F(ListTest, SelectionFollowsScrollingAndEmptyLines)
{
    list.first = 6;
    Click(OnLine(3));
    EXPECT_EQ(list.selected, 9);
    EXPECT_EQ(list.NavigationEntry(), 3);

    // Two entries on four lines: the lines below them select only when allowed.
    ListGL shortList;
    Fill(shortList, 0, 2, 4);
    for (UInt8 allow : {0, 1}) {
        SCOPED_TRACE(int(allow));
        shortList.allowEmptyLines = allow;
        for (UInt8 state : {1, 0}) {
            UserInput in = Input(state, 50, OnLine(3).v);
            shortList.HandleInput(&in, nullptr);
        }
        EXPECT_EQ(shortList.selected, allow ? 3 : -1);
    }
}

TEST_F(ListTest, PressesBegunOutside)
{
    struct Gesture
    {
        const char* name;
        std::vector<Point> held; // state-1 passes
        int wantSelected;
        UInt8 goodOriginBeforeRelease;
    };
    const Gesture gestures[] = {
        {"begun outside, held outside, then dragged in", {kAway, kAway, OnLine(2)}, 0, 0},
        {"dragged in at the very next pass", {kAway, OnLine(2)}, 2, 1},
        {"begun inside", {OnLine(3)}, 3, 1},
    };
    for (const Gesture& g : gestures) {
        SCOPED_TRACE(g.name);
        list.selected = 0;
        for (Point p : g.held)
            Pass(1, p);
        EXPECT_EQ(list.selected, g.wantSelected);
        EXPECT_EQ(ListGL::goodOrigin, g.goodOriginBeforeRelease);
        Pass(0, kAway);
        EXPECT_EQ(ListGL::goodOrigin, 1);
        EXPECT_EQ(ListGL::firstControl, nullptr);
        EXPECT_EQ(pressedCONTROL, nullptr);
    }
}

TEST_F(ListTest, ReportedOnlyWhenItsPressedFlagWasSet)
{
    EXPECT_EQ(Pass(1, OnLine(1)), nullptr);
    EXPECT_EQ(Pass(0, OnLine(1)), nullptr); // the list never sets the flag itself
    Pass(1, OnLine(1));
    list.pressed = 1; // an owner may
    EXPECT_EQ(Pass(2, OnLine(1)), nullptr);
    EXPECT_EQ(Pass(0, OnLine(1)), &list);
}

TEST_F(ListTest, DisabledListStillScrolls)
{
    list.enabled = 0;
    Click(kDownAt);
    EXPECT_EQ(list.first, 1);
    Click(OnLine(2));
    EXPECT_EQ(list.selected, 0);
}

TEST_F(ListTest, PressRequestClicksTheNavigationLine)
{
    list.navigationLine = 2;
    list.Press(1);
    UserInput in = Input(0, 300, 300);
    list.HandleInput(&in, nullptr);
    EXPECT_EQ(in.state, 1);
    EXPECT_EQ(in.mousePoint.v, OnLine(2).v);
    EXPECT_EQ(in.mousePoint.h, 50);
    EXPECT_EQ(list.selected, 2);
    EXPECT_EQ(list.pressRequest, 0);

    // Without a navigation line there is nowhere to press.
    Pass(0, kAway);
    list.navigationLine = -1;
    list.Press(1);
    in = Input(0, 300, 300);
    list.HandleInput(&in, nullptr);
    EXPECT_EQ(in.state, 0);
    EXPECT_EQ(list.pressRequest, 0);
}

TEST_F(ListTest, ArrowsPulse)
{
    mainGUI.listArrows.vars.alpha = 1.0f;
    list.pulseStep = 1;
    std::string alphas;
    for (int i = 0; i < 18; ++i) {
        Pass(0, kAway);
        alphas += char('0' + int(mainGUI.listArrows.vars.alpha * 8 + 0.5f));
    }
    EXPECT_EQ(alphas, "876543210123456787");
}

TEST_F(ListTest, DestroyedDuringAPress)
{
    auto doomed = std::make_unique<ListGL>();
    Fill(*doomed);
    ListGL other;
    Fill(other, 200);
    UserInput in = Input(1, 50, 10);
    doomed->HandleInput(&in, nullptr);
    ASSERT_EQ(ListGL::firstControl, doomed.get());
    ASSERT_EQ(pressedCONTROL, doomed.get());
    doomed.reset();
    EXPECT_EQ(ListGL::firstControl, nullptr);
    EXPECT_EQ(pressedCONTROL, nullptr);

    // The next record of the same gesture, now over the other list.
    in = Input(1, 50, OnLine(1, 200).v);
    other.HandleInput(&in, nullptr);
    EXPECT_EQ(ListGL::firstControl, &other);
    EXPECT_EQ(other.selected, 1);
    in = Input(0, 50, OnLine(1, 200).v);
    other.HandleInput(&in, nullptr);
    EXPECT_EQ(ListGL::firstControl, nullptr);
}

TEST_F(ListTest, SelectionSoundPlaysOnTheSelectedLine)
{
    list.first = 2;
    list.selected = 4;
    list.PlaySound();
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].v, OnLine(2).v);
    // An entry scrolled out of view has no line: no reading past the lines.
    sounds.clear();
    list.selected = 9;
    list.PlaySound();
    list.selected = 10;
    list.PlaySound();
    EXPECT_EQ(sounds.size(), 1u);
}

} // namespace

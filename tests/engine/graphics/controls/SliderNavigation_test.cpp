// The slider's arithmetic and press handling, keyboard navigation between
// controls, and the drawn cursor.
#include "ControlsKit.h"

#include <memory>
#include <string>

#include "NQ_EventHandler.h"
#include "NQ_Globals.h"

using namespace controls_kit;

namespace {

// Checks how controls turn passes of input into values, focus and pointer positions. The slider
// tests give HandleInput one UserInput per pass and follow the value, the thumb and the press
// state. The navigation tests link controls by direction and follow navCONTROL and the pointer,
// and the cursor tests move the pointer and read the cursor's state. Presses, focus, input mode
// and screen bounds are global, so they are set up and put back around the tests. A pass builds on
// the ones before it, so the order of calls within a test matters.
class SliderTest : public ControlsTest
{
  protected:
    SliderGL slider;
    void SetUp() override
    {
        ControlsTest::SetUp();
        // With the range 10 to 20, one unit of value is 10 pixels on a track 100 long; the
        // expected numbers rely on this.
        slider.minValue = 10;
        slider.maxValue = 20;
    }
};

TEST_F(SliderTest, ValueFollowsTheDraggedPointer)
{
    struct Drag
    {
        const char* name;
        UInt8 vertical;
        Rect bounds;
        std::vector<std::pair<Point, int>> passes; // pointer (v, h), value after
    };
    // Horizontally the value is 10 + (h - left) * 10 / 100, cut to a whole number: h 99 gives 19,
    // h 57 gives 15. Vertically it grows upwards from the bottom edge: v 99 is 1 pixel up and
    // gives 10, v 0 gives 20. A press once taken follows the pointer out of the bounds, where the
    // value stays at the nearer end.
    const Drag drags[] = {
        {"horizontal, 100 wide",
         0,
         Rect{0, 0, 20, 100},
         {{{10, 0}, 10}, {{10, 50}, 15}, {{10, 99}, 19}, {{10, 150}, 20}, {{10, -30}, 10}, {{10, 57}, 15}}},
        {"vertical, 100 high",
         1,
         Rect{0, 0, 100, 20},
         {{{99, 10}, 10}, {{50, 10}, 15}, {{0, 10}, 20}, {{-40, 10}, 20}, {{140, 10}, 10}}},
    };
    for (const Drag& d : drags) {
        SCOPED_TRACE(d.name);
        SliderGL s;
        s.vertical = d.vertical;
        s.bounds = d.bounds;
        s.minValue = 10;
        s.maxValue = 20;
        // Counts the passes that moved the value; one sound is expected for each. The vertical
        // drag starts at 0 and goes 10, 15, 20, 20, 10, so its 5 passes make 4 sounds.
        int changes = 0, last = s.value;
        for (const auto& [at, want] : d.passes) {
            // Point lists v before h, while Input takes h before v.
            UserInput in = Input(1, at.h, at.v);
            EXPECT_EQ(s.HandleInput(&in), &s); // reported in every dragged pass
            EXPECT_EQ(s.value, want) << "at v " << at.v << ", h " << at.h;
            changes += s.value != last;
            last = s.value;
        }
        EXPECT_EQ(int(sounds.size()), changes);
        const Point end = d.passes.back().first;
        UserInput in = Input(0, end.h, end.v);
        EXPECT_EQ(s.HandleInput(&in), &s); // and in the release pass
        EXPECT_EQ(pressedCONTROL, nullptr);
        in = Input(0, 500, 500);
        EXPECT_EQ(s.HandleInput(&in), nullptr);
        sounds.clear();
    }
}

TEST_F(SliderTest, PressBegunOutsideIsNotTaken)
{
    slider.bounds = Rect{0, 0, 20, 100};
    // The button goes down outside and is still down when the pointer moves in, at v 10, h 50. The
    // last pass alone would look like a good press, so the slider has to know where the press
    // began.
    for (Point at : {Point{50, 50}, Point{50, 50}, Point{10, 50}}) {
        UserInput in = Input(1, at.h, at.v);
        EXPECT_EQ(slider.HandleInput(&in), nullptr);
    }
    EXPECT_EQ(slider.value, 0);
    EXPECT_EQ(SliderGL::goodOrigin, 0);
}

// Nothing divides by an empty range or length: the value is the minimum and
// the thumb stands at the start.
TEST_F(SliderTest, EmptyRangeOrLengthKeepsTheStart)
{
    struct Case
    {
        const char* name;
        SInt16 minValue, maxValue;
        Rect bounds;
        UInt8 vertical;
        bool pressable; // empty bounds take no press
    };
    const Case cases[] = {
        {"no range", 15, 15, Rect{0, 0, 20, 100}, 0, true},
        {"no range, vertical", 15, 15, Rect{0, 0, 100, 20}, 1, true},
        {"no width", 10, 20, Rect{0, 40, 20, 40}, 0, false},
        {"no height", 10, 20, Rect{50, 0, 50, 20}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SliderGL s;
        s.minValue = c.minValue;
        s.maxValue = c.maxValue;
        s.vertical = c.vertical;
        s.bounds = c.bounds;
        // 99 lies outside the ranges used here, so finding minValue later shows that the press has
        // set it.
        s.value = 99;
        s.UpdateThumb();
        // A vertical slider counts upwards, so its start is the bottom edge.
        if (c.vertical)
            EXPECT_EQ(s.thumbRect.top, c.bounds.bottom);
        else
            EXPECT_EQ(s.thumbRect.left, c.bounds.left);
        const Point centre{SInt16((c.bounds.top + c.bounds.bottom) / 2),
                           SInt16((c.bounds.left + c.bounds.right) / 2)};
        UserInput in = Input(1, centre.h, centre.v);
        EXPECT_EQ(s.HandleInput(&in) == &s, c.pressable);
        if (c.pressable) {
            EXPECT_EQ(s.value, c.minValue);
        }
        // A pressed case ends with the button still down; that shared state must not reach the
        // next slider.
        ResetGlobals();
    }
}

TEST_F(SliderTest, ThumbAndAdjust)
{
    slider.bounds = Rect{0, 0, 20, 100};
    slider.value = 15;
    slider.UpdateThumb();
    EXPECT_EQ(slider.thumbRect.left, 50);
    EXPECT_EQ(slider.thumbRect.top, 10);
    // AdjustValue adds to the value, keeps it in range and moves the thumb itself: 15 + 30 stops
    // at 20 with the thumb at 100, then 20 - 4 = 16 puts it at 60.
    slider.AdjustValue(30);
    EXPECT_EQ(slider.value, 20);
    EXPECT_EQ(slider.thumbRect.left, 100);
    slider.AdjustValue(-4);
    EXPECT_EQ(slider.thumbRect.left, 60);
    slider.AdjustValue(-100);
    EXPECT_EQ(slider.value, 10);

    slider.vertical = 1;
    // bounds is still only 20 high, so the 80 expected below must be measured on hitRect: 100 -
    // (12 - 10) * 100 / 10.
    slider.hitRect = Rect{0, 0, 100, 20};
    slider.value = 12;
    slider.UpdateThumb();
    EXPECT_EQ(slider.thumbRect.top, 80);
    EXPECT_EQ(slider.thumbRect.left, 10);
}

// A kept press request holds the slider at its thumb until cancelled.
TEST_F(SliderTest, PressRequestHoldsTheThumb)
{
    slider.bounds = Rect{0, 0, 20, 100};
    slider.value = 15;
    slider.Press(1);
    for (int i = 0; i < 3; ++i) {
        // The button is up and the pointer far away, but HandleInput rewrites the caller's input
        // into a press at the thumb. h 51 is one past the thumb's 50 and still maps to 10 + 5 =
        // 15, so holding does not make the value drift.
        UserInput in = Input(0, 500, 500);
        EXPECT_EQ(slider.HandleInput(&in), &slider);
        EXPECT_EQ(in.state, 1);
        EXPECT_EQ(in.mousePoint.h, 51);
        EXPECT_EQ(slider.value, 15);
    }
    slider.Press(0);
    UserInput in = Input(0, 500, 500);
    // The first pass after the cancel is the release: the slider still reports it, and
    // pressedCONTROL is cleared.
    EXPECT_EQ(slider.HandleInput(&in), &slider);
    EXPECT_EQ(pressedCONTROL, nullptr);
}

TEST_F(SliderTest, DestroyedDuringAPress)
{
    // Held by pointer so that it can be destroyed in the middle of a press, while the static
    // firstControl points at it.
    auto doomed = std::make_unique<SliderGL>();
    doomed->bounds = Rect{0, 0, 20, 100};
    UserInput in = Input(1, 10, 10);
    doomed->HandleInput(&in);
    ASSERT_EQ(SliderGL::firstControl, doomed.get());
    doomed.reset();
    EXPECT_EQ(SliderGL::firstControl, nullptr);
    slider.bounds = Rect{30, 0, 50, 100};
    in = Input(1, 50, 40);
    // No release pass came in between, yet the next slider takes the press: what the destroyed one
    // left behind must not block it.
    EXPECT_EQ(slider.HandleInput(&in), &slider);
    EXPECT_EQ(slider.value, 15);
}

// ---- keyboard navigation ------------------------------------------------------------

class NavigationTest : public ControlsTest
{
  protected:
    Rect savedMain;
    void SetUp() override
    {
        ControlsTest::SetUp();
        savedMain = mainRECT;
        mainRECT = Rect{0, 0, 480, 640};
        SetInputMode(1); // the keyboard was used last
    }
    void TearDown() override
    {
        SetInputMode(0);
        mainRECT = savedMain;
        ControlsTest::TearDown();
    }
    static void Link(ControlGL& from, const char* direction, ControlGL& to)
    {
        // A link is a one-way raw pointer: the way back needs its own Link, and the target must
        // live as long as it can be navigated to.
        from.navigation[direction] = &to;
    }
    static Point Mouse() { return GetGameMouse(); }
};

TEST_F(NavigationTest, PassesOverInvisibleNeighbours)
{
    ButtonGL a, b, c;
    c.bounds = Rect{100, 200, 120, 260};
    Link(a, "Down", b);
    Link(b, "Down", c);
    b.visible = 0;
    navCONTROL = &a;
    // From the invisible b its own Down link is followed to c, and the pointer goes to c's centre:
    // (100 + 120) / 2 and (200 + 260) / 2.
    EXPECT_EQ(NavigateControl("Down"), 1);
    EXPECT_EQ(navCONTROL, &c);
    EXPECT_EQ(Mouse().v, 110);
    EXPECT_EQ(Mouse().h, 230);

    // Past the last neighbour there is nowhere to go.
    EXPECT_EQ(NavigateControl("Down"), 0);
    EXPECT_EQ(NavigateControl("Left"), 0);
    // A move that fails leaves the focus where it was.
    EXPECT_EQ(navCONTROL, &c);
}

TEST_F(NavigationTest, AClosedChainOfInvisibleControlsEnds)
{
    ButtonGL a, b, c;
    Link(a, "Down", b);
    Link(b, "Down", c);
    // b and c lead to each other and not back to a, so watching for the starting control alone
    // would loop for ever.
    Link(c, "Down", b);
    b.visible = c.visible = 0;
    navCONTROL = &a;
    EXPECT_EQ(NavigateControl("Down"), 0);
    Link(c, "Down", a); // back to the start
    // Arriving back at the start counts as no move, even though a is visible.
    EXPECT_EQ(NavigateControl("Down"), 0);
    EXPECT_EQ(navCONTROL, &a);
}

TEST_F(NavigationTest, CancelsAPendingPress)
{
    ButtonGL a;
    a.Press(1);
    navCONTROL = &a;
    // a has no Down neighbour: the request is dropped even when the navigation goes nowhere.
    NavigateControl("Down");
    EXPECT_EQ(a.pressRequest, 0);
    navCONTROL = nullptr;
    EXPECT_EQ(NavigateControl("Down"), 0);
}

TEST_F(NavigationTest, SnapPoints)
{
    ButtonGL plain, titled;
    plain.bounds = titled.bounds = Rect{10, 20, 30, 120};
    titled.SetTitle("OK");
    CheckboxGL box;
    box.bounds = Rect{40, 20, 60, 200};
    RadioGL radio;
    radio.bounds = Rect{70, 20, 86, 200};
    SliderGL slider;
    slider.bounds = Rect{100, 0, 120, 100};
    slider.value = 25;
    StaticTextGL text;
    struct Case
    {
        const char* name;
        ControlGL* control;
        Point want;
    };
    // A plain button is entered at its centre, a titled one 10 short of its right edge. For the
    // check box and the radio button the point is as far from the left edge as from the top: 20 +
    // 10 and 20 + 8. The order of rows matters: static text moves nothing, so it expects the point
    // that the slider row left.
    const Case cases[] = {
        {"button", &plain, Point{20, 70}},
        {"titled button", &titled, Point{20, 110}},
        {"check box", &box, Point{50, 30}},
        {"radio button", &radio, Point{78, 28}},
        {"slider: the thumb", &slider, Point{110, 25}},
        {"static text: the pointer stays", &text, Point{110, 25}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SnapMouseToControl(c.control), 1);
        EXPECT_EQ(navCONTROL, c.control);
        EXPECT_EQ(Mouse().v, c.want.v);
        EXPECT_EQ(Mouse().h, c.want.h);
    }
    plain.visible = 0;
    EXPECT_EQ(SnapMouseToControl(&plain), 0);
    EXPECT_EQ(SnapMouseToControl(nullptr), 0);

    // In mouse mode the pointer stays where the user left it.
    SetInputMode(0);
    EXPECT_EQ(SnapMouseToControl(&titled), 1);
    EXPECT_EQ(navCONTROL, &titled);
    // Still the v of the slider row; a move to the titled button would have given 20.
    EXPECT_EQ(Mouse().v, 110);
}

class ListNavigationTest : public NavigationTest
{
  protected:
    ListGL list;
    ButtonGL above;

    void SetUp() override
    {
        NavigationTest::SetUp();
        list.bounds = Rect{100, 0, 180, 200};
        // More entries than lines, so that the end of the shown lines and the end of the list are
        // different limits.
        list.entries.ManualInit(10);
        list.lines.ManualInit(4);
        for (int i = 0; i < 4; ++i) {
            // Line i is 20 high from 100 + 20 * i, so its middle is 110 + 20 * i. Entry i has the
            // offset i, which makes the horizontal stop differ from line to line.
            list.lines[UInt32(i)].rect = Rect{SInt16(100 + 20 * i), 10, SInt16(120 + 20 * i), 200};
            list.entries[UInt32(i)].textOffset = SInt16(i);
        }
        list.downArrow.bounds = Rect{190, 0, 210, 20};
        above.bounds = Rect{0, 0, 20, 20};
        Link(above, "Down", list);
        Link(list, "Up", above);
    }
};

TEST_F(ListNavigationTest, LineByLineThenOnToTheNeighbours)
{
    navCONTROL = &above;
    EXPECT_EQ(NavigateControl("Down"), 1);
    EXPECT_EQ(navCONTROL, &list);
    EXPECT_EQ(list.NavigationEntry(), 0);
    EXPECT_EQ(Mouse().v, 110);
    // The line's left edge, the entry's offset and a fixed 24.
    EXPECT_EQ(Mouse().h, 10 + 0 + 24);

    struct Step
    {
        const char* direction;
        ControlGL* want;
        int line;
    };
    const Step steps[] = {
        {"Down", &list, 1}, {"Down", &list, 2}, {"Down", &list, 3}, {"Down", &list.downArrow, 3},
        {"Up", &list, 3},   {"Up", &list, 2},   {"Up", &list, 1},   {"Up", &list, 0},
        {"Up", &above, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.direction) + " to line " + std::to_string(s.line));
        EXPECT_EQ(NavigateControl(s.direction), 1);
        EXPECT_EQ(navCONTROL, s.want);
        EXPECT_EQ(list.NavigationEntry(), s.line);
        if (s.want == &list) {
            EXPECT_EQ(Mouse().v, 110 + 20 * s.line);
            EXPECT_EQ(Mouse().h, 10 + s.line + 24);
        }
    }
}

TEST_F(ListNavigationTest, GoingUpIntoAListStartsAtItsLastShownEntry)
{
    ButtonGL below;
    Link(below, "Up", list);
    struct Case
    {
        int entries;
        int wantLine;
    };
    for (const Case c : {Case{10, 3}, Case{2, 1}}) {
        SCOPED_TRACE(c.entries);
        list.entries.ManualInit(UInt32(c.entries));
        navCONTROL = &below;
        EXPECT_EQ(NavigateControl("Up"), 1);
        EXPECT_EQ(navCONTROL, &list);
        EXPECT_EQ(list.NavigationEntry(), c.wantLine);
    }
    // An empty list cannot be snapped to a line, nor has it one of its own.
    list.entries.ManualInit(0);
    // Clears the line kept from the case before, which would name a place the emptied list no
    // longer has.
    list.navigationLine = -1;
    navCONTROL = &below;
    EXPECT_EQ(NavigateControl("Up"), 0);
}

TEST_F(ListNavigationTest, IndirectEntriesLendTheirOffset)
{
    list.indirect = 1;
    list.first = 1;
    list.entries[3].order = 7;
    list.entries[7].textOffset = 40;
    EXPECT_EQ(SnapMouseToListGL(&list, 2), 1);
    EXPECT_EQ(Mouse().h, 10 + 40 + 24);
    for (SInt16 bad : {SInt16(-1), SInt16(4), SInt16(10)})
        EXPECT_EQ(SnapMouseToListGL(&list, bad), 0) << bad;
    list.visible = 0;
    EXPECT_EQ(SnapMouseToListGL(&list, 1), 0);
}

// ---- drawn cursor -------------------------------------------------------------------

TEST(CursorGLTest, FollowsThePointerFromItsHotSpot)
{
    EXPECT_EQ(mainCURS.image, &mainGUI.cursorImage);
    EXPECT_EQ(mainCURS.shown, 0);
    EXPECT_EQ(mainCURS.scale, 1.0f);

    CursorGL cursor;
    cursor.hotSpot = Point{3, 5};
    cursor.scale = 2.0f;
    PointF p{100.0f, 50.0f};
    cursor.Obscure(&p);
    EXPECT_EQ(cursor.obscured, 1);
    cursor.HandleInput(&p);
    EXPECT_EQ(cursor.obscured, 1); // not moved: still obscured
    p = PointF{101.0f, 50.0f};
    const RectF r = cursor.HandleInput(&p);
    EXPECT_EQ(cursor.obscured, 0);
    // The hot spot is scaled before it is taken off: 50 - 5 * 2 = 40 here, and 101 - 3 * 2 = 95
    // for the top.
    EXPECT_FLOAT_EQ(r.left, 40.0f);
    EXPECT_FLOAT_EQ(r.top, 95.0f);

    cursor.Show();
    cursor.Show();
    cursor.Hide();
    cursor.Hide();
    // One Hide more than there were Shows: shown stops at 0.
    cursor.Hide();
    EXPECT_EQ(cursor.shown, 0);
}

TEST(CursorGLTest, SystemCursorHidesOnceInsideAndShowsOnceOutside)
{
    const Rect savedMain = mainRECT;
    const Boolean savedVisible = cursorVIS;
    mainRECT = Rect{0, 0, 480, 640};
    cursorVIS = 1;
    struct Step
    {
        Point at;
        UInt8 inside;
    };
    // The top and left edges are inside, the bottom and right ones are not: v 479, h 639 is the
    // last point in, v 480 is out. Further steps on the same side must leave cursorVIS as it is,
    // and the last step hides the system cursor a second time.
    for (const Step s : {Step{{100, 100}, 1}, Step{{101, 100}, 1}, Step{{479, 639}, 1}, Step{{480, 100}, 0},
                         Step{{500, 700}, 0}, Step{{0, 0}, 1}}) {
        SCOPED_TRACE(std::to_string(s.at.v) + ", " + std::to_string(s.at.h));
        SetGameMouse(s.at);
        HandleCursorGL();
        EXPECT_EQ(mainCURS.inside, s.inside);
        EXPECT_EQ(cursorVIS, s.inside ? 0 : 1);
        EXPECT_FLOAT_EQ(mainCURS.position.v, s.at.v);
    }
    // EXPECT checks do not end the test, so the globals are put back after a failure too.
    mainRECT = savedMain;
    cursorVIS = savedVisible;
}

} // namespace

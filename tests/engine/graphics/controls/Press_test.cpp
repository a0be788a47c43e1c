// The press protocol of the GL controls, driven pass by pass with input
// records filled by hand, as a palette screen offers them to its controls.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "NQ_Audio.h"
#include "NQ_ButtonsGL.h"
#include "NQ_PixMaps.h"

namespace {

struct Click
{
    int h, v;
};
// Filled by RecordClick and emptied before each gesture, so the counts in the pass tables start
// from the gesture's first pass.
std::vector<Click> clicks;

void RecordClick(UInt32, UInt32, int h, int v, float, float, UInt8)
{
    clicks.push_back(Click{h, v});
}

// Offered the record after the buttons: shows what they left in it.
class SpyControl : public ControlGL
{
  public:
    std::string saw;
    ControlGL* HandleInput(UserInput* in) override
    {
        saw = std::to_string(in->state) + "@" + std::to_string(in->mousePoint.h) + "," +
              std::to_string(in->mousePoint.v);
        return nullptr;
    }
};

// Two buttons side by side, A then B, then the spy.
struct World
{
    // Held by pointer so that a pass can destroy A in the middle of a gesture while B and the spy
    // live on.
    std::unique_ptr<ButtonGL> a = std::make_unique<ButtonGL>();
    std::unique_ptr<ButtonGL> b = std::make_unique<ButtonGL>();
    SpyControl spy;

    World()
    {
        a->bounds = Rect{0, 0, 20, 40}; // centre h 20, v 10
        b->bounds = Rect{0, 50, 20, 90};
    }
    // Turns a global control pointer into the small numbers of the tables. Pointers are only
    // compared, not followed, so one left over from a destroyed A is harmless here and shows up as
    // 9.
    int Index(const ControlGL* c) const
    {
        // Null has to be tested first: once A is destroyed a.get() is null too, and "no control"
        // would be reported as A.
        if (!c) return -1;
        if (c == a.get()) return 0;
        if (c == b.get()) return 1;
        return 9; // a stale or foreign pointer
    }
};

constexpr Click kInA{10, 5}, kInB{60, 5}, kOut{200, 200};

// One input record and what must hold after the controls have been offered it. The trailing
// members have defaults, so a row names them only when it needs a preparation step, a clock or the
// spy.
struct Pass
{
    UInt8 state;
    Click at;
    const char* fired; // names of the controls that fired, in order
    int clicks;        // clicks so far in the gesture
    int pressed;       // pressedCONTROL: 0 A, 1 B, -1 none
    int first;         // firstCONTROL, likewise
    std::function<void(World&)> before = nullptr;
    UInt8 timed = 0;
    float clock = 0;
    const char* spySaw = nullptr; // what the control after the buttons saw
};

struct Gesture
{
    const char* name;
    std::function<void(World&)> setup;
    std::vector<Pass> passes;
};

std::function<void(World&)> FireOnPress = [](World& w) { w.a->fireOnPress = 1; };
std::function<void(World&)> Plain = [](World&) {};

// In the rows state 1 is the button held, 2 the mouse-up pass and 0 released. A plain button fires
// on the 0 pass, not on the 2 pass, and a press that had been dragged outside does not fire.
std::vector<Gesture> Gestures()
{
    return {
        {"released inside fires once, after the mouse-up pass",
         Plain,
         {{1, kInA, "", 1, 0, 0},
          {1, kInA, "", 1, 0, 0},
          {2, kInA, "", 1, 0, 0},
          {0, kInA, "A", 1, -1, -1},
          {0, kInA, "", 1, -1, -1}}},
        {"released outside does not fire",
         Plain,
         {{1, kInA, "", 1, 0, 0}, {1, kOut, "", 1, 0, 0}, {2, kOut, "", 1, 0, 0}, {0, kOut, "", 1, -1, -1}}},
        {"dragged out and back in fires once with one click",
         Plain,
         {{1, kInA, "", 1, 0, 0},
          {1, kOut, "", 1, 0, 0},
          {1, kInA, "", 1, 0, 0},
          {2, kInA, "", 1, 0, 0},
          {0, kInA, "A", 1, -1, -1}}},
        {"a second control under a held gesture is neither pressed nor fired",
         Plain,
         {{1, kInA, "", 1, 0, 0}, {1, kInB, "", 1, 0, 0}, {2, kInB, "", 1, 0, 0}, {0, kInB, "", 1, -1, -1}}},
        {"fire-on-press held three passes and released fires four times",
         FireOnPress,
         {{1, kInA, "A", 1, 0, 0},
          {1, kInA, "A", 1, 0, 0},
          {1, kInA, "A", 1, 0, 0},
          {2, kOut, "", 1, 0, 0},
          {0, kOut, "A", 1, -1, -1}}},
        {"a requested press fires at once and shows the press to the controls after",
         FireOnPress,
         {{0, kOut, "A", 1, 0, 0, [](World& w) { w.a->Press(1); }, 0, 0, "1@20,10"},
          {0, kOut, "A", 1, -1, -1, nullptr, 0, 0, "0@200,200"},
          {0, kOut, "", 1, -1, -1}}},
        {"a request on a disabled control is not stored",
         FireOnPress,
         {{0, kOut, "", 0, -1, -1,
           [](World& w) {
               // Disabling comes before the request, so Press drops it and enabling A in the
               // second pass fires nothing. The waiting request further down uses the opposite
               // order.
               w.a->enabled = 0;
               w.a->Press(1);
           }},
          {0, kOut, "", 0, -1, -1, [](World& w) { w.a->enabled = 1; }}}},
        {"a request on a hidden control is not stored",
         FireOnPress,
         {{0, kOut, "", 0, -1, -1,
           [](World& w) {
               w.a->visible = 0;
               w.a->Press(1);
           }},
          {0, kOut, "", 0, -1, -1, [](World& w) { w.a->visible = 1; }}}},
        {"a request waits while its control is disabled",
         FireOnPress,
         {{0, kOut, "", 0, -1, -1,
           [](World& w) {
               // The request is accepted while A is still enabled and then survives two disabled
               // passes, firing in the third as soon as A is enabled again.
               w.a->Press(1);
               w.a->enabled = 0;
           }},
          {0, kOut, "", 0, -1, -1},
          {0, kOut, "A", 1, 0, 0, [](World& w) { w.a->enabled = 1; }}}},
        {"a cancelled request does nothing",
         FireOnPress,
         {{0, kOut, "", 0, -1, -1,
           [](World& w) {
               w.a->Press(1);
               w.a->Press(0);
           }}}},
        {"a hit rectangle narrows the bounds",
         [](World& w) {
             // Only h 20 to 39 is left to hit, so h 10 misses although it is within the bounds,
             // and h 30 presses. The last pass at h 10 still fires, since no held pass had left
             // the rectangle.
             w.a->hitRect = Rect{0, 20, 20, 40};
         },
         {{1, kInA, "", 0, -1, -1},
          {0, kInA, "", 0, -1, -1},
          {1, {30, 5}, "", 1, 0, 0},
          {0, kInA, "A", 1, -1, -1}}},
        {"the pointer on the right and bottom edges is outside",
         Plain,
         {{1, {40, 5}, "", 0, -1, -1}, {1, {10, 20}, "", 0, -1, -1}, {1, {39, 19}, "", 1, 0, 0}}},
        {"a repeating control fires at its deadline and presses anew",
         [](World& w) {
             // A press at clock 1.0 is due at 1.5, but firing needs a later clock, so it comes at
             // 1.6. That ends the press while firstCONTROL keeps the gesture. The new press at 1.7
             // is due at 2.2 and fires at 2.3 even with the pointer outside. The release then
             // finds nothing pressed and does not fire.
             w.a->repeat = 1;
             w.a->repeatDelay = 0.5f;
         },
         {{1, kInA, "", 1, 0, 0, nullptr, 1, 1.0f},
          {1, kInA, "", 1, 0, 0, nullptr, 1, 1.5f},
          {1, kInA, "A", 1, -1, 0, nullptr, 1, 1.6f},
          {1, kInA, "", 2, 0, 0, nullptr, 1, 1.7f},
          {1, kOut, "", 2, 0, 0, nullptr, 1, 2.1f},
          {1, kOut, "A", 2, -1, 0, nullptr, 1, 2.3f},
          {0, kOut, "", 2, -1, -1, nullptr, 1, 2.4f}}},
        {"without timed records nothing repeats",
         [](World& w) {
             // The clock runs far past 1.5, yet with timed at 0 the deadline is not applied, and
             // the release fires as for an ordinary button.
             w.a->repeat = 1;
             w.a->repeatDelay = 0.5f;
         },
         {{1, kInA, "", 1, 0, 0, nullptr, 0, 1.0f},
          {1, kInA, "", 1, 0, 0, nullptr, 0, 9.0f},
          {0, kInA, "A", 1, -1, -1, nullptr, 0, 9.5f}}},
        {"a control destroyed during a gesture frees the next one",
         Plain,
         {{1, kInA, "", 1, 0, 0},
          {2, kInA, "", 1, -1, -1,
           [](World& w) {
               // The pointer is stored before the reset, while a.get() is still valid, to show
               // that destruction clears selectedCONTROL as well as the press globals. With
               // firstCONTROL free again, B can be pressed in the next pass.
               selectedCONTROL = w.a.get();
               w.a.reset();
           }},
          {1, kInB, "", 2, 1, 1},
          {0, kInB, "B", 2, -1, -1}}},
    };
}

class PressProtocol : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        clicks.clear();
        playSound2DRECORDER = RecordClick;
    }
    // The recorder is a global hook, so it is taken out again to keep later tests from writing to
    // clicks.
    void TearDown() override { playSound2DRECORDER = nullptr; }
};

TEST_F(PressProtocol, Gestures)
{
    for (const Gesture& g : Gestures()) {
        SCOPED_TRACE(g.name);
        clicks.clear();
        World w;
        g.setup(w);
        for (size_t i = 0; i < g.passes.size(); ++i) {
            const Pass& p = g.passes[i];
            SCOPED_TRACE("pass " + std::to_string(i));
            if (p.before) p.before(w);
            // One record serves the whole pass and is offered to A, then B, then the spy, so a
            // control sees what the earlier ones changed in it.
            UserInput in;
            in.state = p.state;
            in.mousePoint = Point{SInt16(p.at.v), SInt16(p.at.h)};
            in.timed = p.timed;
            in.clock = p.clock;
            std::string fired;
            // A control reports that it fired by returning itself. A may be gone by now, and B
            // must still be offered the record.
            if (w.a && w.a->HandleInput(&in) == w.a.get()) fired += "A";
            if (w.b->HandleInput(&in) == w.b.get()) fired += "B";
            w.spy.HandleInput(&in);
            EXPECT_EQ(fired, p.fired);
            EXPECT_EQ(int(clicks.size()), p.clicks);
            EXPECT_EQ(w.Index(pressedCONTROL), p.pressed);
            EXPECT_EQ(w.Index(firstCONTROL), p.first);
            // These two are not tabled; they may name A, B or nothing, but not a destroyed
            // control.
            EXPECT_NE(w.Index(navCONTROL), 9);
            EXPECT_NE(w.Index(selectedCONTROL), 9);
            // For the requested press the record arrives as state 0 at 200,200 and the spy reads
            // "1@20,10": A has rewritten it as a press at the centre of its bounds.
            if (p.spySaw) {
                EXPECT_EQ(w.spy.saw, p.spySaw);
            }
        }
        // Each gesture leaves the globals as it found them.
        pressedCONTROL = firstCONTROL = navCONTROL = selectedCONTROL = nullptr;
    }
}

// Without a hit rectangle the bounds are tested, and the hit rectangle stays
// empty, also when a fire-on-press control returns early.
TEST_F(PressProtocol, EmptyHitRectangleStaysEmpty)
{
    for (UInt8 onPress : {0, 1}) {
        SCOPED_TRACE(int(onPress));
        ButtonGL b;
        b.fireOnPress = onPress;
        b.bounds = Rect{10, 10, 30, 50};
        UserInput in;
        in.state = 1;
        in.mousePoint = Point{20, 45};
        // Both kinds become pressed here, but only the fire-on-press button reports itself already
        // on the press.
        EXPECT_EQ(b.HandleInput(&in) == &b, onPress == 1);
        EXPECT_EQ(pressedCONTROL, &b);
        EXPECT_TRUE(EmptyRect(&b.hitRect));
        // EmptyRect alone could accept a rectangle with leftover edges. Had the bounds been copied
        // in, left and right would be 10 and 50.
        EXPECT_EQ(b.hitRect.left, 0);
        EXPECT_EQ(b.hitRect.right, 0);
        in.state = 0;
        EXPECT_EQ(b.HandleInput(&in), &b);
        EXPECT_TRUE(EmptyRect(&b.hitRect));
    }
}

// A control whose press animation runs is not released until its own
// Animate brings the counter back to 0.
TEST_F(PressProtocol, ReleaseWaitsForThePressAnimation)
{
    // No bounds are set, so the test relies on the constructor's own bounds containing h 40, v 40.
    ButtonGL b;
    b.animFrames = 2;
    UserInput in;
    in.state = 1;
    in.mousePoint = Point{40, 40};
    b.HandleInput(&in);
    EXPECT_EQ(b.animCount, 2);
    EXPECT_EQ(b.flashCount, 4);
    in.state = 0;
    EXPECT_EQ(b.HandleInput(&in), nullptr);
    EXPECT_EQ(firstCONTROL, &b);
    // Stands in for Animate, which is not called here. The same state-0 record then completes the
    // release that was held back above.
    b.animCount = 0;
    EXPECT_EQ(b.HandleInput(&in), &b);
    EXPECT_EQ(firstCONTROL, nullptr);
}

TEST_F(PressProtocol, ClickPlaysAtTheCentreOfTheBoundsUnlessSilent)
{
    ButtonGL b;
    // Width 25 and height 21 are odd, so the halves have to be cut to 12 and 10.
    b.bounds = Rect{10, 20, 31, 45};
    b.PlaySound();
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].h, 32); // 20 + 25 / 2
    EXPECT_EQ(clicks[0].v, 20); // 10 + 21 / 2
    b.clickSound = nullptr;
    b.PlaySound();
    EXPECT_EQ(clicks.size(), 1u);
}

TEST(ControlGL, TitlesUpTo31Characters)
{
    ControlGL c;
    c.SetTitle("Levels");
    EXPECT_STREQ(c.GetTitle(), "Levels");
    const std::string fits(31, 'x');
    c.SetTitle(fits.c_str());
    EXPECT_EQ(std::string(c.GetTitle()), fits);
    // A title that is too long is refused as a whole, not shortened, and the previous one stays.
    // Null is ignored in the same way.
    c.SetTitle(std::string(32, 'y').c_str());
    EXPECT_EQ(std::string(c.GetTitle()), fits);
    c.SetTitle(nullptr);
    EXPECT_EQ(std::string(c.GetTitle()), fits);
}

TEST(ControlGL, ToggleAndTypes)
{
    ControlGL c;
    EXPECT_EQ(c.Type(), kControlType);
    EXPECT_EQ(c.Toggle(), 1);
    EXPECT_EQ(c.Toggle(), 0);
    // Toggle treats a nonzero value as on, so 7 becomes 0 and not 6.
    c.value = 7;
    EXPECT_EQ(c.Toggle(), 0);
    ButtonGL b;
    EXPECT_EQ(b.Type(), kButtonType);
    EXPECT_EQ(b.frameImages, mainGUI.buttonImages);
    EXPECT_EQ(b.clickSound, &mainGUI.buttonSound);
    b.value = 3;
    b.title[0] = 1;
    // Reset also takes the type back to the plain control type, so the object no longer answers as
    // a button.
    b.Reset();
    EXPECT_EQ(b.Type(), kControlType);
    EXPECT_EQ(b.value, 0);
    EXPECT_EQ(b.title[0], 0);
}

TEST(ControlListGL, ActiveListFollowsConstructionAndDestruction)
{
    // Declared before the controls so that it outlives them. While it is active, a control enters
    // it on construction and leaves it on destruction.
    ControlListGL list;
    list.Activate();
    auto first = std::make_unique<ButtonGL>();
    ControlGL second;
    list.Add(first.get()); // listed twice
    EXPECT_EQ(list.Size(), 3);
    // Destruction has to remove both entries of the doubly listed button, which moves second down
    // to index 0.
    first.reset();
    EXPECT_EQ(list.Size(), 1);
    EXPECT_EQ(list.controls[0], &second);
    list.Deactivate();
    EXPECT_EQ(activeControlLIST, nullptr);
    {
        // Built and destroyed with no active list, so the size stays at 1.
        ControlGL unlisted;
    }
    EXPECT_EQ(list.Size(), 1);
    list.Clear();
    EXPECT_EQ(list.Size(), 0);
}

} // namespace

// The list of open GL screens: listing, the front screen and the walk that
// runs each open screen's Process once a pass.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "NQ_Globals.h"
#include "NQ_ScreensGL.h"

namespace {

// Drives the global screen list through small scripted acts and checks what one pass over it does.
// A table case gets two new screens, runs its act to open, close or hook them, then calls
// ProcessScreens once and compares run counts, front screen and list entries. The hooks run inside
// the walk, so they change the list while it is being gone through. The list is shared by all
// tests, so the screens of one test must be destroyed before the next one counts entries.
class CountingScreen : public ScreenGL
{
  public:
    int processed = 0;
    // Runs inside ProcessScreens and after the count, so a screen that closes or re-opens itself
    // has already been counted for that visit. It may stay empty; calling an empty std::function
    // would throw, hence the test before the call.
    std::function<void(CountingScreen&)> onProcess;
    void Process() override
    {
        ++processed;
        if (onProcess) onProcess(*this);
    }
};

struct Screens
{
    CountingScreen a, b;
};

// Reacts only the first time: a re-opening screen would otherwise keep moving itself on.
std::function<void(CountingScreen&)> Once(std::function<void(CountingScreen&)> f)
{
    // Copying a std::function copies its target, so the flag is shared: all copies of the hook
    // then see that it has fired.
    auto done = std::make_shared<bool>(false);
    return [f, done](CountingScreen& s) {
        if (*done) return;
        *done = true;
        f(s);
    };
}

struct ScreenCase
{
    const char* name;
    std::function<void(Screens&)> act;
    int processedA, processedB; // in one ProcessScreens
    char front;                 // 'a', 'b' or 0 after the act
    int entries;                // list entries after the pass
    bool anyOpen;
};

std::vector<ScreenCase> Cases()
{
    return {
        {"nothing opened", [](Screens&) {}, 0, 0, 0, 0, false},
        {"opening twice with the flag lists once, in front",
         [](Screens& s) {
             s.a.Open(1);
             s.b.Open(1);
             // Takes a's old entry out and adds it at the end, which leaves b, a.
             s.a.Open(1);
         },
         1, 1, 'a', 2, true},
        {"the flag 0 lists a screen twice",
         [](Screens& s) {
             s.a.Open(1);
             // With flag 0 the old entry stays, so the pass visits a once for each of its 2
             // entries.
             s.a.Open(0);
         },
         2, 0, 'a', 2, true},
        {"the flag 0 sets no front screen", [](Screens& s) { s.a.Open(0); }, 1, 0, 0, 1, true},
        {"closing the only screen",
         [](Screens& s) {
             s.a.Open(1);
             s.a.Close();
         },
         0, 0, 0, 0, false},
        {"closing a screen never opened recomputes the front",
         [](Screens& s) {
             s.a.Open(0);
             // b has no entry to remove, yet the call puts the listed a in front, which a's own
             // Open(0) had not done.
             s.b.Close();
         },
         1, 0, 'a', 1, true},
        {"a screen that closes itself: the walk goes on",
         [](Screens& s) {
             s.a.Open(1);
             s.b.Open(1);
             s.a.onProcess = [](CountingScreen& self) { self.Close(); };
         },
         1, 1, 'b', 1, true},
        {"a screen that re-opens itself with others behind it is reached again",
         [](Screens& s) {
             s.a.Open(1);
             s.b.Open(1);
             // The list turns from a, b into b, a while a is running, so the pass visits a, b and
             // a again.
             s.a.onProcess = Once([](CountingScreen& self) { self.Open(1); });
         },
         2, 1, 'a', 2, true},
        {"a last screen that re-opens itself runs once",
         [](Screens& s) {
             s.b.Open(1);
             s.a.Open(1);
             s.a.onProcess = [](CountingScreen& self) { self.Open(1); };
         },
         1, 1, 'a', 2, true},
        {"a screen opened by the last one waits for the next pass",
         [](Screens& s) {
             s.a.Open(1);
             // b is added behind a while a, the last entry, is running: it is listed and in front
             // at once, but has 0 runs. The captured reference holds because the hook is a member
             // of s.a and dies with it.
             s.a.onProcess = [&s](CountingScreen&) { s.b.Open(1); };
         },
         1, 0, 'b', 2, true},
        {"a screen listed twice that closes itself",
         [](Screens& s) {
             s.a.Open(1);
             s.a.Open(0);
             s.b.Open(0);
             // Close takes both of a's entries out of a, a, b. The walk must go on at b and not at
             // the second a, which was next when the hook ran.
             s.a.onProcess = [](CountingScreen& self) { self.Close(); };
         },
         1, 1, 'b', 1, true},
    };
}

TEST(ScreenList, Cases)
{
    for (const ScreenCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        Screens s;
        c.act(s);
        ProcessScreens();
        EXPECT_EQ(s.a.processed, c.processedA);
        EXPECT_EQ(s.b.processed, c.processedB);
        EXPECT_EQ(s.a.IsFront(), c.front == 'a');
        EXPECT_EQ(s.b.IsFront(), c.front == 'b');
        // Every screen keeps the constructor's id: the counts are the entries.
        EXPECT_EQ(CountScreensWithIDNum(-1), c.entries);
        EXPECT_EQ(CountScreensWithIDString(""), c.entries);
        EXPECT_EQ(CountScreensWithIDNum(0), 0);
        EXPECT_EQ(CountScreensWithIDString("x"), 0);
        EXPECT_EQ(AnyScreenOpen(), c.anyOpen);
    }
    // The screens above are gone, and with them their entries.
    EXPECT_EQ(CountScreensWithIDNum(-1), 0);
}

TEST(ScreenList, OpenAndCloseClearTheCurrentEvent)
{
    CountingScreen s;
    EXPECT_EQ(s.GetIDNum(), -1);
    EXPECT_EQ(s.GetIDString(), "");
    EXPECT_FALSE(s.IsOpen());
    theEVENT.what = mouseDown;
    s.Open(1);
    EXPECT_EQ(theEVENT.what, nullEvent);
    EXPECT_TRUE(s.IsOpen());
    theEVENT.what = keyDown;
    s.Close();
    EXPECT_EQ(theEVENT.what, nullEvent);
    EXPECT_FALSE(s.IsOpen());
    EXPECT_FALSE(s.IsFront());
}

TEST(ScreenList, DrawReachesOpenScreensInListOrder)
{
    struct DrawingScreen : ScreenGL
    {
        std::vector<int>* order;
        int id;
        DrawingScreen(std::vector<int>* o, int i) : order(o), id(i) {}
        void Draw() override { order->push_back(id); }
    };
    std::vector<int> order;
    DrawingScreen one(&order, 1), two(&order, 2), three(&order, 3);
    two.Open(1);
    one.Open(1);
    three.Open(1);
    // Opened last, three would be drawn last. Without it the order is 2, 1, that of opening and
    // not of construction.
    three.Close();
    DrawScreens();
    EXPECT_EQ(order, (std::vector<int>{2, 1}));
}

// A screen destroyed while listed is not reached by the next pass.
TEST(ScreenList, DestroyedScreenLeavesTheList)
{
    CountingScreen stays;
    stays.Open(1);
    {
        CountingScreen gone;
        gone.Open(1);
        EXPECT_TRUE(gone.IsFront());
    }
    ProcessScreens();
    EXPECT_EQ(stays.processed, 1);
    EXPECT_EQ(CountScreensWithIDNum(-1), 1);
    // Unlike Close, destruction puts no remaining screen in front, although stays is still listed
    // and run.
    EXPECT_FALSE(stays.IsFront()); // the front screen went with it
}

} // namespace

// The classic event calls: records taken from the queue by kind, the wait,
// and high-level records run through the Apple-event handlers.
#include <gtest/gtest.h>

#include "NQ_EventHandler.h"
#include "NQ_Globals.h"
#include "NQ_PixMaps.h"
#include "NQP_App.h"
#include "NQP_AppleEvents.h"
#include "NQP_Events.h"

namespace {

int handled = 0;

// Returns the value it was installed with, so the test can follow that number from the
// installation to DoHighLevel's result.
int16_t CountingHandler(const NQPAppleEvent*, NQPAppleEvent*, intptr_t result)
{
    ++handled;
    return int16_t(result);
}

// Mouse records get the keyboard class too, since the calls under test choose by what alone. The
// point is given as v, then h, so it must come back as v 12 and h 34.
NQPEvent Classic(uint16_t what, uint32_t message)
{
    NQPEvent e{};
    e.eventClass = kNQPClassKeyboard;
    e.what = what;
    e.message = message;
    e.where = NQPPoint{12, 34};
    e.modifiers = kNQPShiftKey;
    return e;
}

class ClassicEvents : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Pumping first brings waiting toolkit events into the queue, so that the loop discards
        // them as well and the queue lengths checked later are exact.
        NQP_Pump();
        while (NQP_NextEvent(nullptr)) {
        }
        handled = 0;
    }
    void TearDown() override
    {
        while (NQP_NextEvent(nullptr)) {
        }
    }
};

} // namespace

TEST_F(ClassicEvents, RecordsAreTakenByKindAndTheRestKeepTheirOrder)
{
    NQP_PostEvent(Classic(kNQPMouseDownEvt, 1));
    NQP_PostEvent(Classic(kNQPKeyDownEvt, 2));
    NQP_PostEvent(Classic(kNQPMouseUpEvt, 3));
    NQP_PostEvent(Classic(kNQPKeyDownEvt, 4));

    EventRecord r;
    // A mask has one bit per event kind, so this takes messages 2 and 4 past the mouse events
    // queued around them.
    ASSERT_TRUE(GetNextEventOrig(1 << keyDown, &r));
    EXPECT_EQ(r.what, keyDown);
    EXPECT_EQ(r.message, 2u);
    EXPECT_EQ(r.where.h, 34);
    EXPECT_EQ(r.where.v, 12);
    EXPECT_EQ(r.modifiers, shiftKey);
    ASSERT_TRUE(GetNextEventOrig(1 << keyDown, &r));
    EXPECT_EQ(r.message, 4u);
    EXPECT_FALSE(GetNextEventOrig(1 << keyDown, &r));
    // A call that finds nothing still writes the record, so no old event is left in it.
    EXPECT_EQ(r.what, nullEvent);

    ASSERT_EQ(NQP_QueueLength(), 2) << "the mouse events stay";
    ASSERT_TRUE(GetNextEventOrig(everyEvent, &r));
    EXPECT_EQ(r.message, 1u);
    ASSERT_TRUE(WaitNextEventOrig(everyEvent, &r, 60, nullptr));
    EXPECT_EQ(r.message, 3u);
}

TEST_F(ClassicEvents, WaitEndsAfterItsTicksOrWhenTheMouseLeavesTheRegion)
{
    NQP_PostEvent(Classic(kNQPKeyDownEvt, 9)); // of a kind not asked for
    EventRecord r;
    const UInt32 start = TickCount();
    EXPECT_FALSE(WaitNextEventOrig(1 << mouseDown, &r, 3, nullptr));
    // The unsigned difference stays right even if the tick counter wraps around.
    EXPECT_GE(TickCount() - start, 3u);
    EXPECT_EQ(r.what, nullEvent);
    EXPECT_EQ(NQP_QueueLength(), 1);

    SetGlobalMouse(Point{5, 5});
    RgnHandle region = NewRgn();
    const Rect away{100, 100, 200, 200}, around{0, 0, 50, 50};
    RectRgn(region, &away);
    // The mouse at (5, 5) is outside the region, so the wait ends at once with a mouse-moved
    // record; 600 ticks is only the limit.
    ASSERT_TRUE(WaitNextEventOrig(osMask, &r, 600, region));
    EXPECT_EQ(r.what, osEvt);
    EXPECT_EQ(r.message, UInt32(kNQPMouseMovedMessage));
    RectRgn(region, &around);
    EXPECT_FALSE(WaitNextEventOrig(osMask, &r, 1, region)) << "the mouse is inside";
    DisposeRgn(region);
}

TEST_F(ClassicEvents, HighLevelRecordsRunTheirHandlerOnce)
{
    const uint32_t cls = NQPCode("test"), id = NQPCode("ping");
    ASSERT_EQ(NQP_AEInstallEventHandler(cls, id, CountingHandler, 7), 0);
    NQP_AEPost(NQP_AECreateEvent(cls, id));

    EventRecord r;
    EXPECT_FALSE(GetNextEventOrig(1 << keyDown, &r)) << "high-level events need their own mask bit";
    ASSERT_TRUE(GetNextEventOrig(highLevelEventMask, &r));
    EXPECT_EQ(r.what, kHighLevelEvent);
    // A high-level record carries the event's class in its message.
    EXPECT_EQ(r.message, cls);
    EXPECT_EQ(handled, 0) << "taking the record runs nothing";

    // 7 is the value given at installation, passed back through the handler.
    EXPECT_EQ(DoHighLevel(&r), 7);
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(DoHighLevel(&r), -1708) << "the event was used up";
    EXPECT_EQ(handled, 1);

    EventRecord key{keyDown, 0, 0, {0, 0}, 0};
    // A record of another kind and a null record are both refused with -50, the parameter error,
    // and no handler runs.
    EXPECT_EQ(DoHighLevel(&key), -50);
    EXPECT_EQ(DoHighLevel(nullptr), -50);
}

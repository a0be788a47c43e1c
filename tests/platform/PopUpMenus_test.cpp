// Item marks and pop-up menus at the mouse, answered by the scripted responder.
#include <gtest/gtest.h>

#include <cstring>

#include "NQP_Dialog.h"
#include "NQP_Menus.h"

namespace {

// Checks item marks and what a pop-up menu returns for scripted picks. The fixture builds a
// four-item menu, inserts it as a hierarchical menu and turns the responder on. A test then queues
// a response, calls the select function, and reads the returned item, the responder's records and
// the failure count raised by the hook. Setup and teardown both reset the menu bar and the
// responder, since these are shared by the tests.
int failures = 0;
void CountFailure(const char*)
{
    ++failures;
}

class PopUpMenus : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        NQP_ClearMenuBar();
        menu = NQP_NewMenu(300, reinterpret_cast<const unsigned char*>("Layer Popup"), 11);
        // Position 99 lies past the last item, so the texts are appended and number 1 to 4 in this
        // order. The leading parenthesis disables item 3 and is left out of its text.
        for (const char* s : {"Scenery", "-", "(Locked", "Items"})
            NQP_InsertMenuItemText(menu, reinterpret_cast<const unsigned char*>(s), int(std::strlen(s)), 99);
        NQP_InsertMenu(menu, kNQPHierMenu);
        NQP_ResponderEnable(true);
        NQP_ResponderClear();
        NQP_ResponderSetFailureHook(CountFailure);
        failures = 0;
    }
    void TearDown() override
    {
        NQP_ResponderClear();
        NQP_ResponderSetFailureHook(nullptr);
        NQP_ResponderEnable(false);
        NQP_ClearMenuBar();
    }
    NQPMenu* menu = nullptr;
};

TEST_F(PopUpMenus, MarksBelongToTheirItems)
{
    NQP_SetItemMark(menu, 4, 0xA5);
    NQP_SetItemMark(menu, 9, 0xA5); // no such item
    NQP_SetItemMark(menu, 0, 0xA5);
    EXPECT_EQ(NQP_GetItemMark(menu, 1), 0);
    EXPECT_EQ(NQP_GetItemMark(menu, 4), 0xA5);
    EXPECT_EQ(NQP_GetItemMark(menu, 9), 0);
    // A mark of 0 takes the mark away again.
    NQP_SetItemMark(menu, 4, 0);
    EXPECT_EQ(NQP_GetItemMark(menu, 4), 0);
}

TEST_F(PopUpMenus, OnlyAnItemAPersonCouldPickIsGiven)
{
    struct Case
    {
        // An enabled item, 1 or 4, comes back as its own number; other picks come back as 0.
        int picked, given;
    } cases[] = {{1, 1}, {4, 4}, {0, 0}, {2, 0} /* separator */, {3, 0} /* disabled */, {9, 0}, {-1, 0}};
    for (const Case& c : cases) {
        // The records must start empty for each case, as exactly one is expected after the call.
        NQP_ResponderClear();
        NQPResponse r;
        r.kind = kNQPRespondMenuPopup;
        r.item = c.picked;
        NQP_ResponderQueue(r);
        EXPECT_EQ(NQP_PopUpMenuSelect(menu, 100, 200), c.given) << c.picked;
        EXPECT_EQ(NQP_ResponderPending(), 0);
        ASSERT_EQ(NQP_ResponderRecords().size(), 1u);
        const NQPDialogRecord& rec = NQP_ResponderRecords()[0];
        EXPECT_EQ(rec.name, "Pop-up Menu");
        EXPECT_EQ(rec.title, "Layer Popup");
        EXPECT_EQ(rec.texts, (std::vector<std::string>{"Scenery", "-", "Locked", "Items"}));
        EXPECT_FALSE(rec.unanswered);
    }
    int16_t id = 0, item = 0;
    EXPECT_FALSE(NQP_TakeMenuChoice(&id, &item)) << "a pop-up's choice is not a menu choice";
    EXPECT_EQ(failures, 0);
}

TEST_F(PopUpMenus, WithoutAnAnswerItIsRecordedUnansweredAndGivesNothing)
{
    NQPResponse press;
    press.kind = kNQPRespondPress;
    press.command = 1;
    NQP_ResponderQueue(press); // meant for a dialog, not for the pop-up
    EXPECT_EQ(NQP_PopUpMenuSelect(menu, 0, 0), 0);
    EXPECT_EQ(failures, 1);
    ASSERT_EQ(NQP_ResponderRecords().size(), 1u);
    EXPECT_TRUE(NQP_ResponderRecords()[0].unanswered);
    EXPECT_EQ(NQP_ResponderPending(), 1) << "the dialog's action stays queued";
    EXPECT_EQ(NQP_PopUpMenuSelect(nullptr, 0, 0), 0);
}

} // namespace

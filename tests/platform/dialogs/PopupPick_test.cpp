// The responder's pick of a pop-up item: found by command or (signature, id),
// it sets the value and sends the hit a user's choice sends; items a user
// cannot choose are not chosen.
#include "DialogTestEnv.h"

#include "NQ_Dialogs.h"
#include "NQ_Engine.h"
#include "NQ_Menus.h"
#include "NQP_Window.h"
#include "NQ_Windows.h"

namespace {

// Builds a dialog with an OK button and a pop-up menu, and counts the control hits that reach the
// window for that pop-up. The test makes a fresh one for each case, queues one pick followed by
// OK, runs the dialog and compares the pop-up's value and the hit count. The handler holds a
// pointer to the object, so the object must stay where it was made until its destructor removes
// the handler.
struct PopupDialog
{
    WindowRef w;
    ControlRef popup;
    MenuRef menu;
    int hits = 0;
    PopupDialog()
    {
        Rect r{100, 100, 220, 452};
        w = NewStandardDialog(&r, PStr(""), 0);
        Rect okRect{80, 262, 100, 332};
        SetDefaultControl(NewDialogControl(w, &okRect, 368, PStr("OK"), 0, 0, 1), 1);
        menu = NewMenu(1004, PStr(""));
        // Items count from 1: 2 is the separator, and the "(" in item 4 disables it.
        for (const char* item : {"Slow", "-", "Fast", "Off("})
            AppendMenuItem(menu, PStr(item));
        InsertMenu(menu, hierMenu);
        Rect pr{10, 12, 30, 200};
        popup = NewDialogControl(w, &pr, 1008, PStr(""), 0, 0, 0);
        SetControlPopupMenuHandle_(popup, menu);
        // Set before the handler is installed, so it cannot add to the hits. A refused pick must
        // leave this 1.
        SetControlValue(popup, 1);
        SetControlCommandID(popup, FourCC("sped"));
        NQP_SetControlID(PlatformControl(popup), FourCC("SPED"), 7);
        handler = NQP_InstallEventHandler(NQP_GetWindowTarget(PlatformWindow(w)), kNQPClassControl,
                                          kNQPControlHit, CountHits, this);
    }
    ~PopupDialog()
    {
        NQP_RemoveEventHandler(handler);
        DisposePopupMenu(menu, 1004);
        DisposeWindow(w);
    }
    static OSStatus CountHits(NQPTarget*, const NQPEvent* e, void* data)
    {
        auto* d = static_cast<PopupDialog*>(data);
        // The OK press is a control hit too, so hits of other controls must be left out.
        if (NQP_EventControl(e) == PlatformControl(d->popup)) ++d->hits;
        // Reporting the hit as not handled passes it on, so OK can still end the dialog.
        return eventNotHandledErr;
    }
    NQPHandler* handler;
};

struct PickCase
{
    const char* name;
    uint32_t command;
    uint32_t signature;
    int32_t id;
    int item;
    bool active;
    int value; // afterwards
    int hits;
};

TEST_F(DialogTest, PickChoosesOnlyWhatAUserCouldChoose)
{
    // Picking item 1 again leaves the value at 1 yet sends one hit, so a hit does not depend on a
    // change. In the refused cases the value stays 1 with 0 hits.
    const PickCase cases[] = {
        {"by command", FourCC("sped"), 0, 0, 3, true, 3, 1},
        {"by signature and id", 0, FourCC("SPED"), 7, 3, true, 3, 1},
        {"the first item again", FourCC("sped"), 0, 0, 1, true, 1, 1},
        {"a separator", FourCC("sped"), 0, 0, 2, true, 1, 0},
        {"a disabled item", FourCC("sped"), 0, 0, 4, true, 1, 0},
        {"past the last item", FourCC("sped"), 0, 0, 5, true, 1, 0},
        {"item 0", FourCC("sped"), 0, 0, 0, true, 1, 0},
        {"an inactive pop-up", FourCC("sped"), 0, 0, 3, false, 1, 0},
        {"another control's command", FourCC("othr"), 0, 0, 3, true, 1, 0},
    };
    for (const PickCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops what an earlier failed case may have left in the script, which would otherwise run
        // in this dialog.
        NQP_ResponderClear();
        PopupDialog d;
        if (!c.active) DeactivateControl(d.popup);
        NQPResponse pick;
        pick.kind = kNQPRespondPopup;
        pick.command = c.command;
        pick.signature = c.signature;
        pick.id = c.id;
        pick.item = c.item;
        NQP_ResponderQueue(pick);
        Press(FourCC("ok  "));
        EXPECT_EQ(RunStandardDialog(d.w, nullptr, 0), FourCC("ok  "));
        EXPECT_EQ(GetControlValue(d.popup), c.value);
        EXPECT_EQ(d.hits, c.hits);
    }
}

} // namespace

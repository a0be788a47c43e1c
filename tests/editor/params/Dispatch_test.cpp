// The dispatch from a Stamps-layer piece to its dialog: the window, its
// title and labels, and the skill tabs below the piece's first skill disabled.
#include "ParamsKit.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QTabBar>

#include "NQP_Alert.h"
#include "NQP_Testing.h"

namespace paramstest {
namespace {

// What the dialog showed, read while it runs.
int disabledTabs = -1;

// A skill counts as disabled when its pane and its tab are.
void CountDisabledTabs(NQPWindow* window)
{
    disabledTabs = 0;
    ControlRef tabs = GetControlBySignature(EngineWindow(window), Sig("skil"), 0);
    for (int pane = 1; pane <= 3; ++pane)
        if (ControlRef c = GetControlBySignature(EngineWindow(window), Sig("skil"), pane)) {
            const bool tabOff = tabs && !NQP_IsControlItemEnabled(PlatformControl(tabs), pane);
            EXPECT_EQ(tabOff, GetControlHilite(c) != 0) << "tab and pane " << pane << " agree";
            disabledTabs += tabOff && GetControlHilite(c) != 0;
        }
}

using Dispatch = ParamCell;

TEST_F(Dispatch, EveryRowOpensItsDialogWithTitleLabelsAndTabs)
{
    struct Row
    {
        UInt16 piece;
        const char* window;
        const char* title;
        std::vector<std::string> labels; // static texts shown
        int disabled;                    // skill tabs disabled; -1: no tabs
    } rows[] = {
        {3, "Timing", "Timing", {"Release Delay"}, 0},
        {8, "Text", "Note", {}, -1},
        {256, "Timing", "Timing", {"Attack Delay"}, 0},
        {512, "Timing", "Timing", {"Attack Delay"}, 1},
        {768, "Timing", "Timing", {"Attack Delay"}, 2},
        {257, "Generator", "Generator", {"Rat(s)"}, 0},
        {770, "Generator", "Generator", {"Snake(s)"}, 2},
        {518, "Generator", "Generator", {"Grub(s)"}, 1},
        {265, "Multi-Generator", "Generator", {"Rat(s)", "Min Delay", "Max Delay"}, 0},
        {522, "Multi-Generator", "Generator", {"Snake(s)", "Min Delay", "Max Delay"}, 1},
        {779, "Generator Global Option", "Generator", {"Mutant(s)"}, 2},
        {524, "Generator", "Generator", {"Guard(s)"}, 1},
        {275, "Option", "Bomb Wall", {}, 0},
        {787, "Option", "Bomb Wall", {}, 0},
        {1280, "Timing 3", "Timing", {"Initial Delay", "Extend For", "Retract For"}, 1},
        {1025, "Timing", "Timing", {"Drop Delay"}, 0},
        {1538, "Timing", "Timing", {"Drop Delay"}, 2},
        {1032, "Basic Option 2", "Henchman", {}, -1},
        {1543, "Basic Option 2", "Henchman", {}, -1},
        {1038, "Basic Option", "Flies", {}, -1},
        {1299, "Timing 2", "Timing", {"Min Delay", "Max Delay"}, 0},
        {1795, "Exits", "Exits", {}, -1},
        {2052, "Basic Option", "Exit Options", {}, -1},
        {2055, "Exits", "Exits", {}, -1},
        {2560, "Platform", "Platform", {}, 0},
        {3081, "Option", "Stopper", {}, 0},
        {2833, "Option", "Offset", {}, 0},
        {2829, "Timing 3 Option", "Timing", {"Initial Delay", "Extend For", "Retract For"}, 0},
        {3593, "Lasers", "Laser Timer", {}, 0},
        {16257, "Timing 3", "Timing", {"Initial Delay", "Extend For", "Retract For"}, 1},
        {16512, "Timing 3", "Timing", {"Initial Delay", "Extend For", "Retract For"}, 2},
    };
    for (const Row& row : rows) {
        disabledTabs = -1;
        Edit(row.piece, {Call(CountDisabledTabs), Press(FourCC("not!"))});
        const NQPDialogRecord* rec = LastRecord();
        ASSERT_NE(rec, nullptr) << row.piece;
        EXPECT_EQ(rec->name, row.window) << row.piece;
        EXPECT_EQ(rec->title, row.title) << row.piece;
        for (const std::string& label : row.labels) {
            bool shown = false;
            for (const std::string& t : rec->texts)
                shown = shown || t == label;
            EXPECT_TRUE(shown) << row.piece << " shows " << label;
        }
        if (row.disabled >= 0) {
            EXPECT_EQ(disabledTabs, row.disabled) << row.piece;
        }
        EXPECT_EQ(CellText(), "(none)") << "Cancel leaves nothing behind: " << row.piece;
        EXPECT_EQ(editor->hasParams[UInt32(kCell)], 0) << row.piece;
        EXPECT_EQ(editor->changed, 0) << row.piece;
    }
}

TEST_F(Dispatch, PiecesWithoutParametersShowTheAlertAndLeaveNoDictionary)
{
    for (UInt16 piece : {UInt16(9), UInt16(4095)}) {
        NQP_ResponderClear();
        Edit(piece, {Press(FourCC("ok  "))});
        EXPECT_EQ(DialogsSaying("This piece has no special parameters."), 1) << piece;
        EXPECT_EQ(CellText(), "(none)") << piece;
    }
}

// A person's click on tab `tab` of the skill tabs; the tab shown afterwards.
int clickedTabShows[4] = {0, 0, 0, 0};

template <int tab> void ClickTab(NQPWindow* w)
{
    ControlRef tabs = GetControlBySignature(EngineWindow(w), Sig("skil"), 0);
    auto* bar = qobject_cast<QTabBar*>(NQP_ControlWidget(PlatformControl(tabs)));
    ASSERT_NE(bar, nullptr);
    const QPointF at = bar->tabRect(tab - 1).center(), global = bar->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &release);
    clickedTabShows[tab] = GetControlValue(tabs);
}

TEST_F(Dispatch, ADisabledTabTakesNoClick)
{
    // Attack Delay for Advanced only: a click on the Beginner or Intermediate
    // tab does nothing, without a beep; the Advanced tab stays shown.
    const int beeps = NQP_BeepCount();
    Edit(768, {Call(ClickTab<1>), Call(ClickTab<2>), Press(FourCC("not!"))});
    EXPECT_EQ(clickedTabShows[1], 3);
    EXPECT_EQ(clickedTabShows[2], 3);
    EXPECT_EQ(NQP_BeepCount(), beeps);

    // The scripted responder presses as a person clicks: a disabled tab takes nothing.
    static int shown = 0;
    Edit(768, {Tab(1), Call([](NQPWindow* w) {
                   shown = GetControlValue(GetControlBySignature(EngineWindow(w), Sig("skil"), 0));
               }),
               Press(FourCC("not!"))});
    EXPECT_EQ(shown, 3);
    EXPECT_EQ(NQP_BeepCount(), beeps);

    // An enabled tab still takes its click.
    Edit(256, {Tab(3), Call(ClickTab<1>), Press(FourCC("not!"))});
    EXPECT_EQ(clickedTabShows[1], 1);
}

} // namespace
} // namespace paramstest

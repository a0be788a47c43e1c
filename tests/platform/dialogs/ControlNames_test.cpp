// What a screen reader says for each control of a shown dialog: its title,
// else its label, else its kind and place.
#include "DialogTestEnv.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QWidget>

#include <map>
#include <string>
#include <vector>

#include "NQ_Windows.h"
#include "NQP_Testing.h"
#include "NQP_Window.h"

namespace {

// Builds a dialog of picture buttons, labelled fields, an arrow pair, a check box with its label
// beside it and one field with no label, then checks the accessible name Qt gives for these
// controls. A queued call gathers the names into a global map while the dialog runs, and a queued
// Return then ends it. The expectations on the names are compared afterwards, when the window is
// already disposed.
class ControlNames : public DialogTest
{
};

// Gives an empty string when Qt has no accessible interface for the widget, so a missing interface
// fails the name comparisons instead of crashing the test.
std::string Said(QWidget* w)
{
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    return a ? a->text(QAccessible::Name).toStdString() : std::string();
}

// Searches depth first with indexes that start at 1; the parent itself is not tested. The first
// match wins, so a command shared by two controls gives the earlier one.
NQPControl* ByCommand(NQPControl* parent, OSType command)
{
    for (int i = 1; i <= NQP_CountSubControls(parent); ++i) {
        NQPControl* c = NQP_IndexedSubControl(parent, i);
        if (NQP_ControlCommand(c) == command) return c;
        if (NQPControl* k = ByCommand(c, command)) return k;
    }
    return nullptr;
}

// Global because Call takes a plain function pointer: the lambda that fills the map cannot capture
// a local one.
std::map<std::string, std::string> saidFOR; // a control's test key, what is said

TEST_F(ControlNames, EveryControlIsNamedByItsTitleItsLabelOrItsKindAndPlace)
{
    Rect r{100, 100, 400, 560};
    WindowRef w = NewStandardDialog(&r, PStr("Names"), 0);
    // Nine picture buttons in a grid, as Jump To has them.
    for (SInt16 n = 0; n < 9; ++n) {
        // n / 3 is the row and n % 3 the column, 44 apart. For n = 5 that is row 1, column 2: top
        // 56, left 100, bottom 88, right 132.
        Rect b{SInt16(12 + (n / 3) * 44), SInt16(12 + (n % 3) * 44), SInt16(44 + (n / 3) * 44),
               SInt16(44 + (n % 3) * 44)};
        // The commands run from 0 to 8 by rows, so 0, 4 and 8 are the top left, centre and bottom
        // right buttons looked up below.
        SetControlCommandID(NewDialogControl(w, &b, 32, PStr(""), 0, 0, 1), UInt32(n));
    }
    Rect widthLabel{12, 200, 28, 260}, widthField{12, 264, 28, 330};
    NewDialogControl(w, &widthLabel, 288, PStr("Width:"), 0, 0, 0);
    SetControlCommandID(NewDialogControl(w, &widthField, 272, PStr("16"), 0, 0, 0), FourCC("wdth"));
    Rect arrows{10, 334, 30, 350};
    SetControlCommandID(NewDialogControl(w, &arrows, 96, nullptr, 0, 0, 10), FourCC("arrw"));
    Rect nameLabel{44, 200, 60, 400}, nameField{62, 200, 78, 400};
    NewDialogControl(w, &nameLabel, 288, PStr("Name of the new level:"), 0, 0, 0);
    SetControlCommandID(NewDialogControl(w, &nameField, 272, PStr(""), 0, 0, 0), FourCC("name"));
    Rect box{100, 200, 116, 216}, boxLabel{100, 220, 116, 400};
    SetControlCommandID(NewDialogControl(w, &box, 369, PStr(""), 0, 0, 1), FourCC("more"));
    NewDialogControl(w, &boxLabel, 288, PStr("Second exits and doors"), 0, 0, 0);
    Rect lone{140, 200, 156, 300};
    SetControlCommandID(NewDialogControl(w, &lone, 272, PStr(""), 0, 0, 0), FourCC("lone"));
    Rect ok{260, 370, 280, 440};
    SetDefaultControl(NewDialogControl(w, &ok, 368, PStr("OK"), 0, 0, 1), 1);

    saidFOR.clear();
    Call([](NQPWindow* d) {
        EXPECT_EQ(NQP_TestControlsWithoutNames(d), std::vector<std::string>{});
        auto said = [&](OSType command) {
            NQPControl* c = ByCommand(NQP_RootControl(d), command);
            return c ? Said(NQP_ControlWidget(c)) : std::string("(none)");
        };
        saidFOR["top left"] = said(0);
        saidFOR["centre"] = said(4);
        saidFOR["bottom right"] = said(8);
        saidFOR["width"] = said(FourCC("wdth"));
        saidFOR["name"] = said(FourCC("name"));
        saidFOR["box"] = said(FourCC("more"));
        saidFOR["lone"] = said(FourCC("lone"));
        NQPControl* c = ByCommand(NQP_RootControl(d), FourCC("arrw"));
        // A failed ASSERT leaves the lambda, not the test; the missing "up" and "down" entries
        // then read as empty strings and fail below.
        ASSERT_NE(c, nullptr);
        QWidget* arrows = NQP_ControlWidget(c);
        const auto buttons = arrows->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_EQ(buttons.size(), 2);
        saidFOR["up"] = Said(buttons[0]);
        saidFOR["down"] = Said(buttons[1]);
    });
    Return();
    EXPECT_EQ(RunStandardDialog(w, nullptr, 0), FourCC("ok  "));
    DisposeWindow(w);
    // The message is evaluated just when the check fails, so unnamed[0] is not read from an empty
    // list.
    EXPECT_TRUE(Last().unnamed.empty()) << Last().unnamed[0];
    EXPECT_EQ(saidFOR["top left"], "Button, top left");
    EXPECT_EQ(saidFOR["centre"], "Button, centre");
    EXPECT_EQ(saidFOR["bottom right"], "Button, bottom right");
    EXPECT_EQ(saidFOR["width"], "Width");
    EXPECT_EQ(saidFOR["name"], "Name of the new level");
    EXPECT_EQ(saidFOR["box"], "Second exits and doors");
    EXPECT_EQ(saidFOR["lone"], "Text field");
    EXPECT_EQ(saidFOR["up"], "Width, up");
    EXPECT_EQ(saidFOR["down"], "Width, down");
}

} // namespace

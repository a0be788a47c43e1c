// Field filters: keystrokes dropped as they are typed, text repaired at every
// focus change (including the one that ends a dialog).
#include "DialogTestEnv.h"

#include <functional>

namespace {

// Runs small dialogs whose text field has a filter installed, and compares the text left in the
// field with what was typed. The table cases go through RunFilter, which queues focus, typing and
// OK before it starts the modal loop. The separate tests cover a field emptied by Backspace,
// editing keys and pastes in a full field, and the conversion between slider positions and real
// values. The field text is read back while the window still exists.
enum Filter { kWhole, kReal, kLetters, kLimit };

struct FilterCase
{
    const char* name;
    Filter filter;
    // For kLimit the maximum is the number of characters allowed; for kWhole and kReal both are
    // bounds on the value. kLetters uses neither.
    float minimum, maximum;
    Byte allowEmpty;
    SInt8 decimals;
    const char* start; // the field's text before typing
    const char* typed;
    const char* expected; // after the focus left the field
};

// A dialog with the filtered field 'fld1', a second field 'fld2' and OK;
// the script focuses 'fld1', types, moves the focus to 'fld2' and presses OK.
std::string RunFilter(const FilterCase& c)
{
    Rect r{100, 100, 220, 460};
    WindowRef w = NewStandardDialog(&r, PStr(""), 0);
    Rect f1{10, 20, 26, 200}, f2{40, 20, 56, 200}, ok{80, 270, 100, 340};
    ControlRef field = NewDialogControl(w, &f1, 272, PStr(c.start), 0, 0, 0);
    SetControlCommandID(field, FourCC("fld1"));
    ControlRef other = NewDialogControl(w, &f2, 272, PStr(""), 0, 0, 0);
    SetControlCommandID(other, FourCC("fld2"));
    SetDefaultControl(NewDialogControl(w, &ok, 368, PStr("OK"), 0, 0, 1), 1);
    NumberParams numbers;
    numbers.minimum = c.minimum;
    numbers.maximum = c.maximum;
    numbers.allowEmpty = c.allowEmpty;
    numbers.decimals = c.decimals;
    // Built for every case but installed just for kLimit, where a maximum of 31 becomes a limit of
    // 31 characters.
    CharLimitParams limit(short(c.maximum));
    switch (c.filter) {
    case kWhole:
        InstallNumberFieldHandler(field, &numbers);
        break;
    case kReal:
        InstallRealNumberFieldHandler(field, &numbers);
        break;
    case kLetters:
        InstallLettersOnlyHandler(field);
        break;
    case kLimit:
        InstallCharLimitHandler(field, &limit);
        break;
    }
    Focus(FourCC("fld1"));
    // Selects the whole start text, so that typing replaces it instead of adding to it. 32767 lies
    // past the end of whatever a Str255 can hold.
    Call([](NQPWindow* win) {
        SelectControlText(GetControlByCommand(EngineWindow(win), FourCC("fld1")), 0, 32767);
    });
    // An empty typed string queues no action, so the selected start text stays: the case that
    // starts with "7" still expects "7".
    if (*c.typed) Type(c.typed);
    // Moving the focus away makes the filter repair the text before OK is pressed.
    Focus(FourCC("fld2"));
    Press(FourCC("ok  "));
    EXPECT_EQ(RunStandardDialog(w, nullptr, 0), FourCC("ok  "));
    Str255 t;
    // Read after the dialog has ended but before DisposeWindow, which takes the field with it.
    GetControlText(field, t);
    DisposeWindow(w);
    return Text(t);
}

class FieldFilterTest : public DialogTest, public ::testing::WithParamInterface<FilterCase>
{
};

TEST_P(FieldFilterTest, TypingAndRepair)
{
    EXPECT_EQ(RunFilter(GetParam()), GetParam().expected);
}

// The expected texts show two stages. Dropping while typing turns "1a-2. 3" into "123"; repairing
// on leaving turns "120" into the maximum "50". With a minimum of 0.5 a whole number field accepts
// "0", since the bound is cut to 0. In the limit case 36 characters are typed and 31 stay: 26
// letters and "01234". The case names become part of the test names, so they must be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, FieldFilterTest,
    ::testing::Values(
        FilterCase{"wholeBelowMinimum", kWhole, 1, 50, 0, 2, "", "0", "1"},
        FilterCase{"wholeAboveMaximum", kWhole, 1, 50, 0, 2, "", "120", "50"},
        FilterCase{"wholeEmptied", kWhole, 1, 50, 0, 2, "7", "", "7"},
        FilterCase{"wholeDropsNonDigits", kWhole, 0, 999, 0, 2, "", "1a-2. 3", "123"},
        FilterCase{"wholeFractionalBoundTruncates", kWhole, 0.5f, 10, 0, 2, "", "0", "0"},
        FilterCase{"realAboveMaximum", kReal, 0, 99.99f, 0, 2, "", "100", "99.99"},
        FilterCase{"realTrailingZeros", kReal, 0, 99.99f, 0, 2, "", "1.500", "1.5"},
        FilterCase{"realLonePoint", kReal, 0, 99.99f, 0, 2, "", ".", "0"},
        FilterCase{"realMinusDroppedAtZeroMinimum", kReal, 0, 99.99f, 0, 2, "", "-5", "5"},
        FilterCase{"realMinusTakenBelowZero", kReal, -99.9f, 99.9f, 0, 1, "", "-5", "-5"},
        FilterCase{"realSpaceDropped", kReal, 0, 99, 0, 2, "", "1 2", "12"},
        FilterCase{"lettersOnly", kLetters, 0, 0, 0, 2, "", "ab c1d!", "ab cd"},
        FilterCase{"limitRefusesTheThirtySecond", kLimit, 0, 31, 0, 2, "", "abcdefghijklmnopqrstuvwxyz0123456789",
                   "abcdefghijklmnopqrstuvwxyz01234"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DialogTest, EmptiedWholeNumberFieldShowsTheMinimumUnlessEmptyIsAllowed)
{
    // Both passes run the same script and differ in allowEmpty alone, so the different result
    // comes from that flag.
    for (Byte allow : {Byte(0), Byte(1)}) {
        Rect r{100, 100, 220, 460};
        WindowRef w = NewStandardDialog(&r, PStr(""), 0);
        Rect f1{10, 20, 26, 200}, ok{80, 270, 100, 340};
        ControlRef field = NewDialogControl(w, &f1, 272, PStr("9"), 0, 0, 0);
        SetControlCommandID(field, FourCC("fld1"));
        SetDefaultControl(NewDialogControl(w, &ok, 368, PStr("OK"), 0, 0, 1), 1);
        NumberParams n;
        n.minimum = 1;
        n.maximum = 50;
        n.allowEmpty = allow;
        InstallNumberFieldHandler(field, &n);
        Focus(FourCC("fld1"));
        Key(8); // the caret is at the end: Backspace empties the field
        // The focus never moves to a second field here: the repair to "1" has to come from the
        // focus change that ends the dialog.
        Return();
        RunStandardDialog(w, nullptr, 0);
        Str255 t;
        GetControlText(field, t);
        EXPECT_EQ(Text(t), allow ? "" : "1");
        DisposeWindow(w);
    }
}

TEST_F(DialogTest, FullLimitedFieldStillTakesEditingKeysAndPastesAreCutAtTheNextFocusChange)
{
    Rect r{100, 100, 220, 460};
    WindowRef w = NewStandardDialog(&r, PStr(""), 0);
    Rect f1{10, 20, 26, 200}, f2{40, 20, 56, 200}, ok{80, 270, 100, 340};
    ControlRef field = NewDialogControl(w, &f1, 272, PStr(""), 0, 0, 0);
    SetControlCommandID(field, FourCC("fld1"));
    SetControlCommandID(NewDialogControl(w, &f2, 272, PStr(""), 0, 0, 0), FourCC("fld2"));
    SetDefaultControl(NewDialogControl(w, &ok, 368, PStr("OK"), 0, 0, 1), 1);
    CharLimitParams limit(5);
    InstallCharLimitHandler(field, &limit);
    Focus(FourCC("fld1"));
    Type("abcdef"); // f refused
    Key(28);        // left arrow passes
    // The caret stands between 'd' and 'e' after the left arrow, so Backspace leaves "abce" and
    // the X typed next makes "abcXe", five characters again.
    Key(8);         // Backspace deletes the 'd'
    Type("X");      // room again
    Call([](NQPWindow* win) {
        Str255 t;
        GetControlText(GetControlByCommand(EngineWindow(win), FourCC("fld1")), t);
        EXPECT_EQ(Text(t), "abcXe");
    });
    Paste("123456789"); // pastes are not filtered...
    Call([](NQPWindow* win) {
        Str255 t;
        GetControlText(GetControlByCommand(EngineWindow(win), FourCC("fld1")), t);
        // t[0] is the length byte of the string. The field may hold more than its limit at this
        // point because the focus is still in it.
        EXPECT_GT(t[0], 5);
    });
    Focus(FourCC("fld2")); // ...but cut when the focus moves
    Call([](NQPWindow* win) {
        Str255 t;
        GetControlText(GetControlByCommand(EngineWindow(win), FourCC("fld1")), t);
        EXPECT_EQ(t[0], 5);
    });
    Press(FourCC("ok  "));
    RunStandardDialog(w, nullptr, 0);
    DisposeWindow(w);
}

// The expected numbers fit a scale that is even in 1/value, not in the value. For 800 between 640
// and 1024, (1/640 - 1/800) / (1/640 - 1/1024) = 0.533, position 53 of 100; an even scale would
// give 42. Position 53 converts back to 798.75, hence 799: a round trip can lose a little.
TEST_F(DialogTest, SliderMapping)
{
    Rect r{100, 100, 220, 460};
    WindowRef w = NewStandardDialog(&r, PStr(""), 0);
    Rect s{10, 20, 30, 200};
    ControlRef slider = NewDialogControl(w, &s, 48, PStr(""), 0, 0, 100);
    EXPECT_EQ(RealValueToSlider(800, slider, 640, 1024), 53);
    // The call both returns the position and moves the slider to it.
    EXPECT_EQ(GetControlValue(slider), 53);
    EXPECT_EQ(SliderToRealValue(slider, 640, 1024), 799);
    // A null slider gives 0 in both directions, even though 0 lies outside 640 to 1024.
    EXPECT_EQ(RealValueToSlider(800, nullptr, 640, 1024), 0);
    EXPECT_EQ(SliderToRealValue(nullptr, 640, 1024), 0);
    DisposeWindow(w);
}

} // namespace

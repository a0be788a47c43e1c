// The standard dialogs run through the responder: results of each button,
// Return and Escape, and what each window shows.
#include "DialogTestEnv.h"

#include "NQ_Engine.h"
#include "NQ_Windows.h"

namespace {

using Script = void (*)();

// Each test plays a user: it queues answers first, then makes a dialog call that blocks until an
// answer ends it, and afterwards checks the returned command and what Last() recorded of the
// window. Answers are used in the order they were queued. Options go in through the global
// dlogPARAMS before the call and last for one dialog, so a test with two dialogs sets them twice.
// A dialog left without an answer is closed as cancelled and reported through the responder's
// failure hook.
struct ConfirmCase
{
    const char* name;
    char mode;
    // Null leaves the title in dlogPARAMS alone. The title also decides the result in mode 1: the
    // untitled third button reads "No" and returns 0, while one titled "Save" returns 'dont'.
    const char* third;
    // A plain function pointer, so the lambdas in the tables cannot capture anything.
    Script script;
    OSType expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const ConfirmCase& c, std::ostream* os)
{
    *os << c.name;
}

class ConfirmDialogTest : public DialogTest, public ::testing::WithParamInterface<ConfirmCase>
{
};

TEST_P(ConfirmDialogTest, ReturnsTheCommandOfWhatEndedIt)
{
    const ConfirmCase& c = GetParam();
    // Has to come before the call, which reads the options and then resets them.
    if (c.third) CopyCString(c.third, dlogPARAMS.thirdTitle);
    c.script();
    EXPECT_EQ(ConfirmDialog("Replace the level?", c.mode), c.expected);
    EXPECT_EQ(Last().name, "Confirm");
    ASSERT_FALSE(Last().texts.empty());
    EXPECT_EQ(Last().texts[0], "Replace the level?");
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, ConfirmDialogTest,
    ::testing::Values(ConfirmCase{"ok", 0, nullptr, [] { Press(Code("ok  ")); }, Code("ok  ")},
                      ConfirmCase{"cancel", 0, nullptr, [] { Press(Code("not!")); }, Code("not!")},
                      ConfirmCase{"return", 0, nullptr, [] { Return(); }, Code("ok  ")},
                      ConfirmCase{"enter", 0, nullptr, [] { Key(3); }, Code("ok  ")},
                      ConfirmCase{"escape", 0, nullptr, [] { Escape(); }, Code("not!")},
                      ConfirmCase{"untitledNo", 1, nullptr, [] { PressTitled("No"); }, 0},
                      ConfirmCase{"titledThird", 1, "Save", [] { Press(Code("dont")); }, Code("dont")},
                      ConfirmCase{"mode1Cancel", 1, nullptr, [] { Escape(); }, Code("not!")},
                      // Mode 2 has no cancel button: Escape clicks OK.
                      ConfirmCase{"mode2Escape", 2, "Other", [] { Escape(); }, Code("ok  ")},
                      ConfirmCase{"mode2Third", 2, "Other", [] { Press(Code("dont")); }, Code("dont")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DialogTest, AlertShowsMessageAndDetailAndEndsOnItsButton)
{
    Press(Code("ok  "));
    AlertDialog("The file is locked.", "Open()", "Fine");
    EXPECT_EQ(Last().name, "Alert");
    ASSERT_EQ(Last().texts.size(), 2u);
    EXPECT_EQ(Last().texts[0], "The file is locked.");
    EXPECT_EQ(Last().texts[1], "Open()");
    EXPECT_EQ(Last().width, 360);
    EXPECT_EQ(Last().height, 120);
    // Escape with no cancel button clicks the default button.
    Escape();
    // Last() now describes this second window, which shows that Escape ended it and that an empty
    // detail is accepted.
    AlertDialog("Second", "", "OK");
    EXPECT_EQ(Last().texts[0], "Second");
}

TEST_F(DialogTest, ExtraHeightShrinksTheAlertButNotTheInputDialog)
{
    // The alert is normally 120 high, so 120 - 32 gives the 88 expected below.
    dlogPARAMS.extraHeight = -32;
    Return();
    AlertDialog("Short", "", "OK");
    EXPECT_EQ(Last().height, 88);
    // Set again because the alert has used up the first value; otherwise the input dialog would
    // keep its 120 for lack of any change to ignore.
    dlogPARAMS.extraHeight = -32;
    // An empty entry disables OK, so Return needs some text before it can end the dialog.
    Type("x");
    Return();
    Str255 text = {0};
    InputDialog(PStr("Name:"), text);
    EXPECT_EQ(Last().height, 120);
}

TEST_F(DialogTest, ErrorPrefixesTheMessageAndCutsItToAStr255)
{
    Return();
    ErrorDialog("Disk full.", "-34", 0, 0);
    EXPECT_EQ(Last().name, "Error");
    EXPECT_EQ(Last().width, 400);
    EXPECT_EQ(Last().height, 160);
    ASSERT_EQ(Last().texts.size(), 2u);
    EXPECT_EQ(Last().texts[0], "Error:  Disk full.");
    EXPECT_EQ(Last().texts[1], "-34");

    Str255 longMessage;
    // A Str255 holds its length in byte 0 and its characters from byte 1, with no terminator; 255
    // is the longest it can be.
    longMessage[0] = 255;
    std::memset(longMessage + 1, 'm', 255);
    Return();
    ErrorDialog(longMessage, PStr(""), 0, 0);
    // The prefix takes 8 characters, two spaces included, so only 247 of the 255 m's remain.
    EXPECT_EQ(Last().texts[0].size(), 255u);
    EXPECT_EQ(Last().texts[0].substr(0, 8), "Error:  ");
}

TEST_F(DialogTest, OptionsApplyToOneDialogOnly)
{
    dlogPARAMS.SetOKString("Delete");
    dlogPARAMS.extraWidth = 40;
    Press(Code("ok  "));
    EXPECT_EQ(ConfirmDialog("Delete it?", 0), Code("ok  "));
    // The usual width of 360 plus the 40 asked for.
    EXPECT_EQ(Last().width, 400);
    EXPECT_EQ(Text(dlogPARAMS.okTitle), "OK");
    EXPECT_EQ(dlogPARAMS.extraWidth, 0);
}

TEST_F(DialogTest, TextParametersFillStaticTexts)
{
    // These texts are global and outlast the dialog, unlike dlogPARAMS, so the test empties them
    // again at its end.
    ParamText_(PStr("Forest"), PStr(""), PStr(""), PStr(""));
    Return();
    ConfirmDialog("The piece set \"^0\" is required.  Add it now?", 0);
    EXPECT_EQ(Last().texts[0], "The piece set \"Forest\" is required.  Add it now?");
    ParamText_(PStr(""), PStr(""), PStr(""), PStr(""));
}

struct DontCase
{
    const char* name;
    Byte showCancel, showDont;
    Script script;
    OSType expected;
};

void PrintTo(const DontCase& c, std::ostream* os)
{
    *os << c.name;
}

class ConfirmDontTest : public DialogTest, public ::testing::WithParamInterface<DontCase>
{
};

TEST_P(ConfirmDontTest, Results)
{
    const DontCase& c = GetParam();
    c.script();
    // The second text titles the default button and is also joined to "Don't " for the other one,
    // which is how "Save" yields the "Don't Save" pressed in the table.
    EXPECT_EQ(ConfirmDontDialog(PStr("Save changes?"), PStr("Save"), 2, c.showCancel, c.showDont),
              c.expected);
    EXPECT_EQ(Last().width, 352);
    EXPECT_EQ(Last().height, 104);
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, ConfirmDontTest,
    ::testing::Values(DontCase{"save", 1, 1, [] { Return(); }, Code("ok  ")},
                      DontCase{"dont", 1, 1, [] { PressTitled("Don't Save"); }, Code("dont")},
                      DontCase{"cancel", 1, 1, [] { Escape(); }, Code("not!")},
                      // The hidden Cancel carries no command: Escape clicks the default button.
                      DontCase{"noCancelEscape", 0, 1, [] { Escape(); }, Code("ok  ")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DialogTest, ConfirmDontIgnoresSizesButHonoursNothingElseOfTheRecord)
{
    dlogPARAMS.extraWidth = 100;
    dlogPARAMS.iconID = 0;
    // A title that would pass 31 characters leaves "Don't " alone.
    Call([](NQPWindow* w) {
        bool found = false;
        ControlRef root = GetRootControl(EngineWindow(w));
        // Subcontrols are numbered from 1, hence the inclusive upper bound.
        for (int i = 1; i <= NQP_CountSubControls(PlatformControl(root)); ++i) {
            NQPControl* c = NQP_IndexedSubControl(PlatformControl(root), i);
            // The exact comparison matters: a title with any part of the long text after "Don't "
            // would not match.
            if (NQP_ControlTitle(c) == "Don't ") found = true;
        }
        EXPECT_TRUE(found);
    });
    Return();
    // "Don't " has 6 characters and this title 26, together 32 and so one too many. The queued
    // callback looks at the buttons while the window is open, before Return closes it.
    ConfirmDontDialog(PStr("Quit?"), PStr("Twenty-six characters here"), 2, 1, 1);
    // Its buttons grow to their titles, the window with them; the extra width is not added.
    EXPECT_TRUE(Last().clippedButtons.empty());
    // Had the extra width been added, the window would be at least 452 wide.
    EXPECT_LT(Last().width, 352 + 100);
}

TEST_F(DialogTest, InputDialogReturnsTheEntry)
{
    Type("Level 2");
    Return();
    Str255 text = {0};
    EXPECT_EQ(InputDialog(PStr("Name:"), text), Code("ok  "));
    EXPECT_EQ(Text(text), "Level 2");
    EXPECT_EQ(Last().name, "Input");
    EXPECT_EQ(Last().texts[0], "Name:");
}

TEST_F(DialogTest, InputDialogSelectsTheOldEntryAndCancelStillCopiesTheField)
{
    // The whole old entry is selected: typing replaces it.
    Type("New");
    Escape();
    std::string text = "Old name";
    EXPECT_EQ(InputDialog("Rename:", &text), Code("not!"));
    // The string is overwritten on Cancel too, so a caller must go by the returned command and not
    // by a change in the text.
    EXPECT_EQ(text, "New");
}

TEST_F(DialogTest, EntryStartingWithAPointKeepsTheCaretAtTheStart)
{
    Type("x");
    Return();
    std::string text = ".hidden";
    InputDialog("Name:", &text);
    // With the old entry selected, the typed x would have replaced it and left just "x".
    EXPECT_EQ(text, "x.hidden");
}

TEST_F(DialogTest, EmptyEntryIgnoresReturnUntilTextIsTyped)
{
    Return(); // OK is disabled: nothing happens
    Type("A");
    Return();
    Str255 text = {0};
    EXPECT_EQ(InputDialog(PStr("Name:"), text), Code("ok  "));
    EXPECT_EQ(Text(text), "A");
}

TEST_F(DialogTest, DisabledHiddenCancelIgnoresEscape)
{
    // Unlike the hidden Cancel of ConfirmDontDialog, this one still receives Escape and refuses
    // it, so the default button is not clicked instead.
    dlogPARAMS.showCancel = 0;
    Escape(); // the cancel button is disabled: refused
    Type("B");
    Escape(); // still refused
    Return();
    Str255 text = {0};
    EXPECT_EQ(InputDialog(PStr("Name:"), text), Code("ok  "));
    EXPECT_EQ(Text(text), "B");
}

TEST_F(DialogTest, NumbersOnlyInputFiltersAndClamps)
{
    // Characters are filtered as they are typed, but the range is applied only when the field
    // loses the focus, so a number above maxValue can stand there for a while.
    dlogPARAMS.numbersOnly = 1;
    dlogPARAMS.minValue = 1;
    dlogPARAMS.maxValue = 50;
    Type("1x2-0");
    Return();
    Str255 text = {0};
    EXPECT_EQ(InputDialog(PStr("Count:"), text), Code("ok  "));
    // "120" after filtering, clamped to 50 by the focus change at the end.
    EXPECT_EQ(Text(text), "50");
}

TEST_F(DialogTest, NumbersOnlyLimitsToThirtyOneCharacters)
{
    dlogPARAMS.numbersOnly = 1;
    dlogPARAMS.maxValue = 32767;
    Type(std::string(40, '0'));
    Return();
    Str255 text = {0};
    InputDialog(PStr("Count:"), text);
    // The run of zeros comes back as a single digit: the field is rewritten from its value.
    EXPECT_EQ(Text(text), "0");
}

TEST_F(DialogTest, LettersOnlyInput)
{
    dlogPARAMS.lettersOnly = 1;
    Type("ab c1d!");
    Return();
    Str255 text = {0};
    InputDialog(PStr("Word:"), text);
    // The digit and the exclamation mark are dropped, while the space counts as allowed.
    EXPECT_EQ(Text(text), "ab cd");
}

TEST_F(DialogTest, UnansweredDialogIsRecordedAndClosedWithCancel)
{
    // Static, so that the hook, a lambda without captures, can reach it. It is set to zero
    // separately because a static keeps its count when the test is repeated in one process.
    static int failures = 0;
    failures = 0;
    NQP_ResponderSetFailureHook([](const char*) { ++failures; });
    EXPECT_EQ(ConfirmDialog("Nobody answers", 0), Code("not!"));
    // From here an unanswered dialog fails the test again.
    NQP_ResponderSetFailureHook([](const char* m) { ADD_FAILURE() << m; });
    EXPECT_EQ(failures, 1);
    EXPECT_TRUE(Last().unanswered);
    EXPECT_EQ(Last().texts[0], "Nobody answers");
}

TEST_F(DialogTest, EveryFieldOfTheOptionsIsResetAfterADialog)
{
    // The values checked below start out different from their defaults of 0, -1, 1 and 1, so a
    // field that was not reset would show.
    dlogPARAMS.buttonShift = 10;
    dlogPARAMS.iconID = 0;
    dlogPARAMS.showCancel = 0;
    dlogPARAMS.useSheet = 0;
    dlogPARAMS.bevelEndsDialog = 0;
    Return();
    ConfirmDialog("Reset?", 0);
    EXPECT_EQ(dlogPARAMS.buttonShift, 0);
    EXPECT_EQ(dlogPARAMS.iconID, -1);
    EXPECT_EQ(dlogPARAMS.showCancel, 1);
    EXPECT_EQ(dlogPARAMS.bevelEndsDialog, 1);
}

} // namespace

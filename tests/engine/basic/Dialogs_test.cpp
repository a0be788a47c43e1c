/*
 * Checks how alerts and error reports behave: text goes to stderr, which the tests capture, and
 * the one-shot options in the global dlogPARAMS return to defaults after each dialog shown. A
 * fatal report shows its text, calls the trap hook, then the shutdown hook, and exits with status
 * 1. The global errorShutdown marks that this is under way and reduces further reports to a hook
 * call at most. A fixture saves and restores the globals so that tests do not affect one another.
 */
#include <gtest/gtest.h>

#include "NQ_Dialogs.h"
#include "NQ_Globals.h"
#include "NQ_Startup.h"
#include "NQ_StringUtils.h"
#include "TestStrings.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {
// Gives each option a value different from its default, so that ExpectDefaults notices one the
// reset forgot. A new option needs a line in both functions.
void SetEveryOption()
{
    dlogPARAMS.extraWidth = 5;
    dlogPARAMS.extraHeight = 6;
    dlogPARAMS.buttonShift = 7;
    dlogPARAMS.iconID = 2;
    dlogPARAMS.shortInput = 1;
    dlogPARAMS.iconCode = FourCC("TEXT");
    dlogPARAMS.showCancel = 0;
    dlogPARAMS.SetOKString("Save");
    CopyCString("Stop", dlogPARAMS.cancelTitle);
    CopyCString("Third", dlogPARAMS.thirdTitle);
    dlogPARAMS.numbersOnly = 1;
    dlogPARAMS.minValue = -3;
    dlogPARAMS.maxValue = 9;
    dlogPARAMS.lettersOnly = 1;
    dlogPARAMS.customFlag = 1;
    // The address only has to be non-null, so that the later check against nullptr means
    // something.
    dlogPARAMS.parentWindow = reinterpret_cast<WindowRef>(&dlogPARAMS);
    dlogPARAMS.useSheet = 1;
    dlogPARAMS.bevelEndsDialog = 0;
}

// The argument names the step just done and is added to each failure message, since one test calls
// this several times.
void ExpectDefaults(const char* after)
{
    const DialogParams& d = dlogPARAMS;
    EXPECT_EQ(d.extraWidth, 0) << after;
    EXPECT_EQ(d.extraHeight, 0) << after;
    EXPECT_EQ(d.buttonShift, 0) << after;
    EXPECT_EQ(d.iconID, -1) << after;
    EXPECT_EQ(d.shortInput, 0) << after;
    EXPECT_EQ(d.iconCode, FourCC("????")) << after;
    EXPECT_EQ(d.showCancel, 1) << after;
    EXPECT_EQ(Text(d.okTitle), "OK") << after;
    EXPECT_EQ(Text(d.cancelTitle), "Cancel") << after;
    EXPECT_EQ(Text(d.thirdTitle), "") << after;
    EXPECT_EQ(d.numbersOnly, 0) << after;
    EXPECT_EQ(d.minValue, 0) << after;
    EXPECT_EQ(d.maxValue, 32767) << after;
    EXPECT_EQ(d.lettersOnly, 0) << after;
    EXPECT_EQ(d.customFlag, 0) << after;
    EXPECT_EQ(d.parentWindow, nullptr) << after;
    EXPECT_EQ(d.useSheet, 0) << after;
    EXPECT_EQ(d.bevelEndsDialog, 1) << after;
}

// Shared by several tests, each of which sets it to 0 before use.
int trapCalls = 0;
void CountTrap()
{
    ++trapCalls;
}
void TrapSaysSo()
{
    std::fputs("<trap>\n", stderr);
}
void ShutdownSaysSo()
{
    std::fputs("<shutdown hook>\n", stderr);
}
// Makes a second fatal report from inside the hook. The last line can be printed only if that call
// returned instead of exiting.
void TrapReportsAgain()
{
    std::fputs("<trap>\n", stderr);
    ErrorDialog("Second report", "", 0, 1);
    std::fputs("<second report returned>\n", stderr);
}
// Counts its own entries, so a nested report that called the hook again would show up as a count
// above 1.
void TrapReportsOnce()
{
    ++trapCalls;
    ErrorDialog("From the hook", "", 0, 0);
}

// Each test leaves the global record as it found it.
class FailureReporting : public testing::Test
{
  protected:
    void SetUp() override
    {
        saved = APPL;
        // A value of 1 left over from an earlier test would silence the reports that the next one
        // expects.
        errorShutdown = 0;
        dlogPARAMS.Reset();
    }
    void TearDown() override
    {
        APPL = saved;
        errorShutdown = 0;
        dlogPARAMS.Reset();
    }
    ApplInfo saved;
};
using FailureReportingDeathTest = FailureReporting;
} // namespace

TEST_F(FailureReporting, OptionsStartAtDefaultsAndResetAfterEachAlert)
{
    ExpectDefaults("start");
    SetEveryOption();
    testing::internal::CaptureStderr();
    AlertDialog("message", "detail", "OK");
    testing::internal::GetCapturedStderr();
    ExpectDefaults("AlertDialog");

    SetEveryOption();
    testing::internal::CaptureStderr();
    ErrorDialog("message", "detail", 0, 0);
    testing::internal::GetCapturedStderr();
    ExpectDefaults("ErrorDialog");

    SetEveryOption();
    dlogPARAMS.Reset();
    ExpectDefaults("Reset");
}

TEST_F(FailureReporting, SetOKStringRefusesLongTitles)
{
    // A title has room for 31 characters; with 32 the call is ignored and the earlier "Replace"
    // stays.
    dlogPARAMS.SetOKString("Replace");
    EXPECT_EQ(Text(dlogPARAMS.okTitle), "Replace");
    dlogPARAMS.SetOKString(std::string(32, 't').c_str());
    EXPECT_EQ(Text(dlogPARAMS.okTitle), "Replace");
    dlogPARAMS.SetOKString(std::string(31, 't').c_str());
    EXPECT_EQ(Text(dlogPARAMS.okTitle), std::string(31, 't'));
}

TEST_F(FailureReporting, AlertVariantsShowTheirTexts)
{
    struct Case
    {
        void (*show)();
        const char* shown;
    };
    // The argument types of each call select a different overload, mixing C strings,
    // length-prefixed strings and numbers. The expected text is searched for, not compared whole,
    // so other output around it does not matter.
    const Case cases[] = {
        {[] { AlertDialog("Saved.", "Level 1", "OK"); }, "Saved.\nLevel 1\n[OK]"},
        {[] { AlertDialog("Count", 42L, "Fine"); }, "Count\n42\n[Fine]"},
        {[] { AlertDialog(P("Pascal"), 7L, "OK"); }, "Pascal\n7\n[OK]"},
        {[] { AlertDialog(1L, -2L, "OK"); }, "1\n-2\n[OK]"},
        {[] { AlertDialog(P("Caf\x8E"), P("d"), "OK"); },
         "Caf\u00E9\nd\n[OK]"}, // Mac Roman reaches the toolkit as UTF-8
        {[] { ErrorDialog("CreatePixMap() failed.", short(-108), 0, 0); },
         "Error:  CreatePixMap() failed.\n-108\n"},
        {[] { ErrorDialog(P("Pixmap was not located in the list!"), P("DestroyPixMap()"), 1, 0); },
         "Error:  Pixmap was not located in the list!\nDestroyPixMap()\n"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        c.show();
        std::string out = testing::internal::GetCapturedStderr();
        EXPECT_NE(out.find(c.shown), std::string::npos) << out;
    }
}

TEST_F(FailureReporting, ErrorTextIsCutToAStr255)
{
    std::string longMessage(300, 'm');
    testing::internal::CaptureStderr();
    ErrorDialog(longMessage.c_str(), "", 0, 0);
    std::string out = testing::internal::GetCapturedStderr();
    // The prefix "Error:  " takes 8 of the 255 characters, which leaves 247 for the message.
    EXPECT_NE(out.find("Error:  " + std::string(247, 'm') + "\n"), std::string::npos);
    EXPECT_EQ(out.find(std::string(248, 'm')), std::string::npos);
}

TEST_F(FailureReporting, ReportsDuringAFatalErrorOnlyCallTheHook)
{
    // Pretends a fatal error is already being handled. Both reports then return after calling the
    // hook, with nothing printed.
    errorShutdown = 1;
    trapCalls = 0;
    APPL.errorTrapHook = CountTrap;
    SetEveryOption();
    testing::internal::CaptureStderr();
    ErrorDialog("ignored", "", 0, 1); // returns even though fatal
    ErrorDialog("ignored too", short(3), 0, 0);
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "");
    EXPECT_EQ(trapCalls, 2);
    EXPECT_EQ(dlogPARAMS.extraWidth, 5) << "nothing was shown, so nothing was reset";
}

TEST_F(FailureReporting, ReportFromTheTrapHookDoesNotEnterItAgain)
{
    errorShutdown = 1;
    trapCalls = 0;
    APPL.errorTrapHook = TrapReportsOnce;
    ErrorDialog("ignored", "", 0, 1);
    EXPECT_EQ(trapCalls, 1);
    // The second report reaches the hook again, so the guard against re-entry is lifted once the
    // first has finished.
    ErrorDialog("ignored", "", 0, 1);
    EXPECT_EQ(trapCalls, 2);
}

TEST_F(FailureReporting, DebugDialogShowsNothing)
{
    testing::internal::CaptureStderr();
    // The third argument comes straight back as the result.
    EXPECT_EQ(DebugDialog("a", "b", 9), 9);
    EXPECT_EQ(DebugDialog(P("a"), P("b"), 0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(FailureReportingDeathTest, FatalReportTrapsThenShutsDownWithStatusOne)
{
    APPL.errorTrapHook = TrapSaysSo;
    APPL.shutdownHook = ShutdownSaysSo;
    // The pattern fixes the order: text first, then the trap hook, then the shutdown hook, before
    // the exit.
    EXPECT_EXIT(ErrorDialog("Broken", "Where()", 0, 1), testing::ExitedWithCode(1),
                "Error:  Broken\nWhere\\(\\)\n.*<trap>\n<shutdown hook>\n");
}

TEST_F(FailureReportingDeathTest, FatalReportFromTheTrapHookReturnsAtOnce)
{
    APPL.errorTrapHook = TrapReportsAgain;
    // The two marker lines must follow each other directly, so the nested report may not print its
    // own text. The closing $ allows no output after them.
    EXPECT_EXIT(ErrorDialog("First", "", 0, 1), testing::ExitedWithCode(1),
                "Error:  First\n.*<trap>\n<second report returned>\n$");
}

TEST_F(FailureReportingDeathTest, ShutdownEndsANormalRunWithStatusZero)
{
    APPL.shutdownHook = ShutdownSaysSo;
    EXPECT_EXIT(Shutdown(0), testing::ExitedWithCode(0), "<shutdown hook>");
}

TEST_F(FailureReporting, ShutdownWithDontExitRunsTheHookAndReturns)
{
    trapCalls = 0;
    APPL.shutdownHook = CountTrap;
    // An argument of 1 runs the hook and sets shuttingDown but comes back to the caller, whereas 0
    // ends the process.
    Shutdown(1);
    EXPECT_EQ(trapCalls, 1);
    EXPECT_EQ(shuttingDown, 1);
}

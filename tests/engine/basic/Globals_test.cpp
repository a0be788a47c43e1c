/*
 * Tests the application record, whose hook slots let a program plug in its own behaviour, and the
 * global colours. A method of ApplInfo calls the function in its slot, or falls back to a fixed
 * default when the slot is empty. The small functions in the unnamed namespace serve as hooks and
 * leave their traces in two file-level variables, which the tests read after the call. Most tests
 * build their own ApplInfo, so the hooks they fill do not leak into the global APPL.
 */
#include <gtest/gtest.h>

#include "NQ_Globals.h"
#include "TestStrings.h"

namespace {
// Shared by the tests through CountCall, so it must be set to 0 before a count is taken.
int calls = 0;
void CountCall()
{
    ++calls;
}
// Answers 0 for piece 3 and -1 otherwise, so the result shows whether the piece number reached the
// hook.
SInt16 Answer(PieceSet*, UInt16 piece)
{
    return piece == 3 ? SInt16(0) : SInt16(-1);
}
// Returns 7 and not 1, so a caller that reduced the answer to true or false would be noticed.
Boolean PrefsAnswer(WindowRef)
{
    return 7;
}
// 0 differs from the -1 an empty slot gives, which tells a called hook from the default.
SInt16 OpenAnswer(FSSpec*)
{
    return 0;
}
// Keeps the pointer, not a copy of the text. That works because the test passes a string literal,
// which lives as long as the program.
const char* lastURL = nullptr;
void TakeURL(const char* url)
{
    lastURL = url;
}
} // namespace

TEST(ApplRecord, DefaultsAfterStaticInitialisation)
{
    EXPECT_EQ(APPL.gameSize.height, 768);
    EXPECT_EQ(APPL.gameSize.width, 1024);
    EXPECT_EQ(APPL.size2.height, 480);
    EXPECT_EQ(APPL.size2.width, 640);
    EXPECT_EQ(APPL.size3.height, 768);
    EXPECT_EQ(APPL.size3.width, 1024);
    EXPECT_EQ(APPL.bundleApp, 1);
    EXPECT_EQ(Text(APPL.systemText), "8.6");
    EXPECT_EQ(APPL.depth, 0);
    EXPECT_EQ(APPL.previewLevel, nullptr);
    EXPECT_EQ(APPL.errorTrapHook, nullptr);
    EXPECT_EQ(cursorVIS, 1);
}

TEST(ApplRecord, EmptySlotsGiveTheirDefaults)
{
    ApplInfo a;
    calls = 0;
    // These calls have no result to compare: returning normally with an empty slot is what is
    // tested.
    a.InitLocalMenus();
    a.UpdateLocalMenus();
    a.InitLocalAppleEvents();
    a.CustomEvents();
    a.AboutDialog();
    a.Shutdown();
    a.LockLocalPixMaps();
    a.UnlockLocalPixMaps();
    a.KeyboardDialog();
    a.AE_OpenFilesDone();
    a.AE_GetURL("x");
    a.ErrorTrap();
    // -1 is the answer for "no hook took this", since 0 is a meaningful result for both functions.
    // PrefsDialog falls back to 0 instead.
    EXPECT_EQ(a.AE_OpenFile(nullptr), -1);
    EXPECT_EQ(a.CalcCustomPieceProp(nullptr, 3), -1);
    EXPECT_EQ(a.PrefsDialog(nullptr), 0);
}

TEST(ApplRecord, FilledSlotsAreCalledWithTheirArgumentsAndResults)
{
    ApplInfo a;
    // Entry i here belongs to entry i of callers, so a new slot must be added at the same place in
    // both arrays.
    ApplHookProc ApplInfo::*noArgumentSlots[] = {&ApplInfo::initLocalMenusHook,
                                                 &ApplInfo::updateLocalMenusHook,
                                                 &ApplInfo::initLocalAppleEventsHook,
                                                 &ApplInfo::customEventsHook,
                                                 &ApplInfo::aboutDialogHook,
                                                 &ApplInfo::shutdownHook,
                                                 &ApplInfo::lockLocalPixMapsHook,
                                                 &ApplInfo::unlockLocalPixMapsHook,
                                                 &ApplInfo::keyboardDialogHook,
                                                 &ApplInfo::aeOpenFilesDoneHook,
                                                 &ApplInfo::errorTrapHook};
    void (ApplInfo::*callers[])() = {
        &ApplInfo::InitLocalMenus,   &ApplInfo::UpdateLocalMenus,   &ApplInfo::InitLocalAppleEvents,
        &ApplInfo::CustomEvents,     &ApplInfo::AboutDialog,        &ApplInfo::Shutdown,
        &ApplInfo::LockLocalPixMaps, &ApplInfo::UnlockLocalPixMaps, &ApplInfo::KeyboardDialog,
        &ApplInfo::AE_OpenFilesDone, &ApplInfo::ErrorTrap};
    for (std::size_t i = 0; i < std::size(callers); ++i) {
        // A fresh record has only slot i filled. A method that read another slot would find it
        // empty and leave calls at 0.
        ApplInfo b;
        b.*noArgumentSlots[i] = CountCall;
        calls = 0;
        (b.*callers[i])();
        EXPECT_EQ(calls, 1) << "slot " << i;
    }
    a.calcCustomPiecePropHook = Answer;
    EXPECT_EQ(a.CalcCustomPieceProp(nullptr, 3), 0); // 0 replaces the computed property
    EXPECT_EQ(a.CalcCustomPieceProp(nullptr, 4), -1);
    a.prefsDialogHook = PrefsAnswer;
    EXPECT_EQ(a.PrefsDialog(nullptr), 7);
    a.aeOpenFileHook = OpenAnswer;
    EXPECT_EQ(a.AE_OpenFile(nullptr), 0);
    a.aeGetURLHook = TakeURL;
    a.AE_GetURL("tnh://x");
    EXPECT_STREQ(lastURL, "tnh://x");
}

TEST(ApplRecord, SetNameAndCreatorCode)
{
    ApplInfo a;
    // An empty short name makes the long name serve for both.
    a.SetName("Tarn Level Editor", "");
    EXPECT_EQ(Text(a.name), "Tarn Level Editor");
    EXPECT_EQ(Text(a.shortName), "Tarn Level Editor");
    a.SetName("Tarn Level Editor", "TLE");
    EXPECT_EQ(Text(a.shortName), "TLE");

    ApplInfo fresh;
    // 32 characters exceed the 31 that the name holds. The name is refused whole and stays empty,
    // yet the short name is still stored.
    fresh.SetName(std::string(32, 'n').c_str(), "short");
    EXPECT_EQ(Text(fresh.name), "");
    EXPECT_EQ(Text(fresh.shortName), "short");

    a.SetCreatorCode(FourCC("TNHE"));
    EXPECT_EQ(a.creatorCode, FourCC("TNHE"));
    EXPECT_EQ(Text(a.creatorText), "TNHE");
}

TEST(ApplRecord, InitGlobalsSetsTheColours)
{
    InitGlobals();
    EXPECT_EQ(grayRGB.red, 32768);
    EXPECT_EQ(grayRGB.green, 32768);
    EXPECT_EQ(grayRGB.blue, 32768);
    // A channel holds at most 65535, so the sum reaches 3 * 65535 only when red, green and blue
    // are all at full strength. In the same way, a sum of 0 proves that each channel is 0.
    EXPECT_EQ(whiteRGB.red + whiteRGB.green + whiteRGB.blue, 3 * 65535);
    EXPECT_EQ(redRGB.red, 65535);
    EXPECT_EQ(redRGB.green + redRGB.blue, 0);
    EXPECT_EQ(greenRGB.green, 65535);
    EXPECT_EQ(blueRGB.blue, 65535);
    EXPECT_EQ(blackRGB.red + blackRGB.green + blackRGB.blue, 0);
}

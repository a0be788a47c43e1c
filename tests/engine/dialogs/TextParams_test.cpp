// The text-parameter stack and wrapped-text measuring, without the toolkit:
// text is then measured at a fixed 7 pixels a character.
#include <gtest/gtest.h>

#include "NQ_CarbonText.h"
#include "NQ_Dialogs.h"
#include "NQ_Globals.h"
#include "NQ_StringUtils.h"

#include <cstring>

namespace {

const unsigned char* Bytes(const char* s)
{
    return reinterpret_cast<const unsigned char*>(s);
}

TEST(TextParams, PopRestoresWhatThePushSaw)
{
    SetTextParams(1, 3, 2, 14);
    PushTextParams();
    DefaultTextParams();
    EXPECT_EQ(NQ_GetTextFace(), 0);
    EXPECT_EQ(GetTextFont(), 0);
    EXPECT_EQ(GetTextMode(), 1);
    EXPECT_EQ(GetTextSize(), 0);
    SetTextParams(4, 9, 0, 30);
    PopTextParams();
    EXPECT_EQ(NQ_GetTextFace(), 1);
    EXPECT_EQ(GetTextFont(), 3);
    EXPECT_EQ(GetTextMode(), 2);
    EXPECT_EQ(GetTextSize(), 14);
    EXPECT_TRUE(textParamsSTACK.IsEmpty());
}

int trapCalls = 0;

TEST(TextParams, ThirtyTwoPushesFitAndTheThirtyThirdIsFatal)
{
    for (int i = 0; i < 32; ++i)
        PushTextParams();
    EXPECT_TRUE(textParamsSTACK.IsFull());
    EXPECT_EXIT(PushTextParams(), ::testing::ExitedWithCode(1), "Text params stack is full!");
    // While a fatal error is being handled the report only calls the trap.
    trapCalls = 0;
    APPL.errorTrapHook = [] { ++trapCalls; };
    errorShutdown = 1;
    PushTextParams();
    EXPECT_EQ(trapCalls, 1);
    EXPECT_EQ(textParamsSTACK.Size(), 32);
    for (int i = 0; i < 32; ++i)
        PopTextParams();
    // An empty stack reports and leaves the port with zeros.
    SetTextParams(1, 1, 1, 1);
    PopTextParams();
    EXPECT_EQ(trapCalls, 2);
    EXPECT_EQ(GetTextSize(), 0);
    errorShutdown = 0;
    APPL.errorTrapHook = nullptr;
}

TEST(TextParams, EmptyPopIsFatal)
{
    ASSERT_TRUE(textParamsSTACK.IsEmpty());
    EXPECT_EXIT(PopTextParams(), ::testing::ExitedWithCode(1), "PopTextParams\\(\\)");
}

// "aaaa bbbb cccc" at 70 pixels: "aaaa bbbb " fills the first line exactly.
const char* kText = "aaaa bbbb cccc";
const long kLen = 14;

TEST(WrappedText, LinesAndOffsets)
{
    EXPECT_EQ(MeasureStringLines(Bytes(kText), kLen, 70), 2);
    EXPECT_EQ(MeasureStringLines(Bytes(kText), kLen, 1000), 1);
    EXPECT_EQ(FindWrapOfLineInString(Bytes(kText), kLen, 0, 70), 0);
    EXPECT_EQ(FindWrapOfLineInString(Bytes(kText), kLen, 1, 70), 10);
    EXPECT_EQ(FindWrapOfLineInString(Bytes(kText), kLen, 5, 70), kLen);
    // The character at the start of a wrapped line counts with the line before.
    EXPECT_EQ(FindLineOfCharInString(Bytes(kText), kLen, 10, 70), 0);
    EXPECT_EQ(FindLineOfCharInString(Bytes(kText), kLen, 11, 70), 1);
    EXPECT_EQ(FindWrapOfCharInString(Bytes(kText), kLen, 12, 70), 10);
    EXPECT_EQ(FindColumnOfCharInString(Bytes(kText), kLen, 12, 70), 2);
    EXPECT_EQ(FindLineOfCharInString(Bytes(kText), kLen, 99, 70), 1);
}

TEST(WrappedText, ReturnEndsALineAndLongWordsBreakBetweenCharacters)
{
    const char* t = "ab\rcd";
    EXPECT_EQ(MeasureStringLines(Bytes(t), 5, 1000), 2);
    EXPECT_EQ(FindWrapOfLineInString(Bytes(t), 5, 1, 1000), 3);
    EXPECT_EQ(MeasureStringLines(Bytes("abcdefghij"), 10, 35), 2);
}

TEST(WrappedText, PointsAndBoxes)
{
    const Rect r{0, 0, 100, 70};
    // Caret places 1 and 2 are at 7 and 14 pixels: 10 is nearer the first, 11 the second.
    EXPECT_EQ(FindCharByPointInString(Bytes(kText), kLen, Point{5, 10}, &r, 12, 0, 0, 0), 1);
    EXPECT_EQ(FindCharByPointInString(Bytes(kText), kLen, Point{5, 11}, &r, 12, 0, 0, 0), 2);
    EXPECT_EQ(FindCharByPointInString(Bytes(kText), kLen, Point{-5, 11}, &r, 12, 0, 0, 0), 0);
    EXPECT_EQ(FindCharByPointInString(Bytes(kText), kLen, Point{15, 14}, &r, 12, 0, 0, 0), 12);
    Rect box = FindBoundsOfCharInString(Bytes(kText), kLen, 10, &r, 12, 0, 0, 0);
    EXPECT_EQ(box.top, 0);
    EXPECT_EQ(box.bottom, 12);
    EXPECT_EQ(box.right, 77); // just after line 0's ten characters
    EXPECT_EQ(box.left, 70);
    Rect end = FindBoundsOfCharInString(Bytes(kText), kLen, kLen, &r, 12, 0, 0, 0);
    EXPECT_EQ(end.left, end.right);
}

TEST(Layout, ButtonSlotsOfA360By120Dialog)
{
    const Rect d{0, 0, 120, 360};
    struct Slot
    {
        SInt8 n;
        Rect r;
    };
    for (const Slot& s : {Slot{0, {80, 270, 100, 340}}, Slot{1, {80, 188, 100, 258}}, Slot{3, {80, 24, 100, 94}}}) {
        const Rect r = ButtonPosition_Dlog(&d, s.n);
        EXPECT_EQ(std::memcmp(&r, &s.r, sizeof r), 0) << int(s.n);
    }
    const Rect t = TextPosition(&d), i = InfoPosition(&d), ic = IconPosition();
    EXPECT_EQ(t.bottom, 73);
    EXPECT_EQ(t.right, 337);
    EXPECT_EQ(i.top, 92);
    EXPECT_EQ(i.right, 268);
    EXPECT_EQ(ic.right - ic.left, 32);
    const Rect f = FoldDownPosition(&d);
    EXPECT_EQ(f.top, 64);
    EXPECT_EQ(rectW, 12);
    const Rect w = ButtonPosition_Wind(&d, 1, 80, 10);
    EXPECT_EQ(w.left, 360 - 10 - 80 - 92);
    EXPECT_EQ(w.bottom, 110);
}

TEST(Layout, DialogsAreCentredAndLiftedOnTheMainScreen)
{
    // Without a window system the main screen is 1024 x 768 at the origin.
    Rect r = DlogPosition(400, 160, 0);
    EXPECT_EQ(r.top, 223);
    EXPECT_EQ(r.left, 312);
    EXPECT_EQ(r.bottom, 383);
    EXPECT_EQ(r.right, 712);
    r = DlogPosition(360, 120, 0);
    EXPECT_EQ(r.top, 236);
    EXPECT_EQ(r.left, 332);
    // extraHeight moves the dialog, not its size.
    r = DlogPosition(360, 120, 60);
    EXPECT_EQ(r.bottom - r.top, 120);
    EXPECT_LT(r.top, 236);
}

TEST(Layout, SetControlFontOnNoControlStillResetsTheParams)
{
    ctrlPARAMS.style.size = 30;
    ctrlPARAMS.style.font = 4;
    SetControlFont(nullptr);
    EXPECT_EQ(ctrlPARAMS.style.size, 12);
    EXPECT_EQ(ctrlPARAMS.style.font, 0);
    EXPECT_EQ(ctrlPARAMS.style.flags, 0xFF);
    EXPECT_EQ(ctrlPARAMS.style.backColor.red, 0xFFFF);
}

TEST(Layout, BytesAsKilobytesAndMegabytes)
{
    Str31 s;
    s[0] = 0;
    AddBytesToString(1536, s);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s + 1), s[0]), "1.5 K");
    s[0] = 0;
    AddBytesToString(3 * 1048576 + 104858, s);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s + 1), s[0]), "3.1 M");
}

} // namespace

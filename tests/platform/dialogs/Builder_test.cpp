// The control builder: width fitting, ranges, icons and text reads.
#include "DialogTestEnv.h"

#include "NQ_CarbonText.h"

namespace {

// Each test starts with an empty 360 by 120 window and builds its controls there with
// NewDialogControl, then reads the result back through the control calls and through the Rect it
// passed in, which the builder may rewrite. Rect lists top, left, bottom, right.
class BuilderTest : public DialogTest
{
  protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        Rect r{100, 100, 220, 460};
        window = NewStandardDialog(&r, PStr("Builder"), 0);
    }
    void TearDown() override
    {
        DisposeWindow(window);
        DialogTest::TearDown();
    }
    WindowRef window = nullptr;
};

// Measures the title in the default text style, the one the expected widths are based on. The push
// and pop keep the caller's text parameters unchanged, and the + 1 steps over the length byte of
// the Pascal string.
short DefaultWidth(const char* text)
{
    PushTextParams();
    DefaultTextParams();
    const short w = TextRunWidth(PStr(text) + 1, short(std::strlen(text)));
    PopTextParams();
    return w;
}

// Fitting depends on the exact shape: 26 - 10 is 16 high and 20 - 20 is zero wide, so the right
// edge moves to the title's width plus 12. The second rect is 17 high and keeps its right edge at
// 20.
TEST_F(BuilderTest, StaticTextSixteenHighAndZeroWideFitsItsTitle)
{
    Rect r{10, 20, 26, 20};
    ControlRef c = NewDialogControl(window, &r, 288, PStr("OK"), 0, 0, 0);
    EXPECT_EQ(r.right - r.left, DefaultWidth("OK") + 12);
    EXPECT_EQ(GetControlBounds(c).right, r.right);
    Rect tall{10, 20, 27, 20};
    NewDialogControl(window, &tall, 288, PStr("OK"), 0, 0, 0);
    EXPECT_EQ(tall.right, 20);
}

// The rect is 380 wide, yet the box shrinks to its title plus 28. The range passed in, 7 to 9, is
// replaced by 0 to 1.
TEST_F(BuilderTest, CheckBoxesAlwaysFitTheirTitle)
{
    Rect r{10, 20, 30, 400};
    ControlRef c = NewDialogControl(window, &r, 369, PStr("Loop"), 5, 7, 9);
    EXPECT_EQ(r.right - r.left, DefaultWidth("Loop") + 28);
    EXPECT_EQ(GetControlMinimum(c), 0);
    EXPECT_EQ(GetControlMaximum(c), 1);
    EXPECT_EQ(GetControlKind(c), kNQPCheckBox);
}

TEST_F(BuilderTest, OtherKindsKeepTheirRange)
{
    Rect r{10, 20, 30, 200};
    // The last three arguments are value, minimum and maximum, in that order.
    ControlRef s = NewDialogControl(window, &r, 48, PStr(""), 40, 10, 90);
    EXPECT_EQ(GetControlMinimum(s), 10);
    EXPECT_EQ(GetControlMaximum(s), 90);
    EXPECT_EQ(GetControlValue(s), 40);
}

TEST_F(BuilderTest, EditTextTakesItsTitleAsText)
{
    Rect r{10, 20, 26, 200};
    ControlRef c = NewDialogControl(window, &r, 272, PStr("Forest"), 0, 0, 0);
    Str255 t;
    GetControlText(c, t);
    EXPECT_EQ(Text(t), "Forest");
    SetControlText(c, PStr("Cave"));
    // Text that is not a number reads as 0.
    EXPECT_EQ(GetControlTextAsNumber(c), 0);
    SetControlText(c, PStr("42"));
    EXPECT_EQ(GetControlTextAsNumber(c), 42);
}

TEST_F(BuilderTest, MacRomanTextsRoundTrip)
{
    Rect r{10, 20, 26, 200};
    ControlRef c = NewDialogControl(window, &r, 272, PStr(""), 0, 0, 0);
    const unsigned char roman[] = {5, 'C', 0x8E, 'l', 0xA5, '!'}; // e-acute and a bullet
    SetControlText(c, roman);
    Str255 t;
    GetControlText(c, t);
    // Six bytes are compared, the length byte and five characters, so a changed length fails as
    // well as a changed character.
    EXPECT_EQ(0, std::memcmp(t, roman, sizeof roman));
}

// For an icon control the value argument selects the icon. An id with no icon still has to yield a
// non-null icon marked as the default, while kind 320 with value 0 has to find a real one.
TEST_F(BuilderTest, MissingIconFallsBackToADefault)
{
    Rect r = IconPosition();
    ControlRef c = NewDialogControl(window, &r, 321, PStr(""), 31999, 0, 0);
    ASSERT_NE(NQP_ControlIcon(PlatformControl(c)), nullptr);
    EXPECT_TRUE(NQP_IconIsDefault(NQP_ControlIcon(PlatformControl(c))));
    Rect r2 = IconPosition();
    ControlRef stop = NewDialogControl(window, &r2, 320, PStr(""), 0, 0, 0);
    EXPECT_FALSE(NQP_IconIsDefault(NQP_ControlIcon(PlatformControl(stop))));
}

TEST_F(BuilderTest, DefaultAndCancelSetTheirCommands)
{
    Rect a{80, 270, 100, 340}, b{80, 188, 100, 258};
    ControlRef ok = NewDialogControl(window, &a, 368, PStr("Go"), 0, 0, 1);
    ControlRef no = NewDialogControl(window, &b, 368, PStr("Stop"), 0, 0, 1);
    SetDefaultControl(ok, 0);
    SetCancelControl(no, 1);
    EXPECT_EQ(GetControlCommandID(ok), FourCC("ok  "));
    EXPECT_EQ(GetControlCommandID(no), FourCC("not!"));
    EXPECT_TRUE(NQP_ControlIsCancel(PlatformControl(no)));
}

TEST_F(BuilderTest, FontSettersApplyAndResetTheParams)
{
    Rect r{10, 20, 30, 200};
    ControlRef c = NewDialogControl(window, &r, 288, PStr("Title"), 0, 0, 0);
    // ctrlPARAMS is shared state: SetControlFont takes the size from it and puts it back to 12, so
    // 18 does not carry over to the next control.
    ctrlPARAMS.style.size = 18;
    SetControlFont(c);
    EXPECT_EQ(ctrlPARAMS.style.size, 12);
    SetControlFontJustification(c, 1);
    SetControlFontSize(c, 9);
}

} // namespace

// The drop highlight of image wells.
#include "DialogTestEnv.h"

namespace {

class WellTest : public DialogTest
{
  protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        Rect r{100, 100, 300, 400};
        window = NewStandardDialog(&r, PStr("Wells"), 0);
    }
    void TearDown() override
    {
        DisposeWindow(window);
        DialogTest::TearDown();
    }
    WindowRef window = nullptr;
};

} // namespace

TEST_F(WellTest, DropHighlightFollowsTheFlagOnWellsOnly)
{
    Rect wr{10, 10, 110, 110}, br{150, 10, 170, 90};
    ControlRef well = NewDialogControl(window, &wr, 176, PStr(""), 0, 0, 0);
    ControlRef button = NewDialogControl(window, &br, 368, PStr("OK"), 0, 0, 0);
    ASSERT_EQ(GetControlKind(well), kNQPImageWell);

    EXPECT_FALSE(NQP_IsWellDropTarget(PlatformControl(well)));
    struct Step
    {
        Boolean flag;
        bool lit;
    } steps[] = {{1, true}, {1, true}, {0, false}, {2, true}, {0, false}};
    for (const Step& s : steps) {
        EXPECT_EQ(SetWellDropTarget(well, s.flag), noErr);
        EXPECT_EQ(NQP_IsWellDropTarget(PlatformControl(well)), s.lit) << int(s.flag);
    }

    EXPECT_EQ(SetWellDropTarget(button, 1), -30583) << "only a well takes the highlight";
    EXPECT_FALSE(NQP_IsWellDropTarget(PlatformControl(button)));
    EXPECT_EQ(SetWellDropTarget(nullptr, 1), -30580);
}

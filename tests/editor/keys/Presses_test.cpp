// Presses in the level view with the X server's mouse: none is lost after an
// alert answered in the middle of a press.
#include "FieldKit.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace editortest {
namespace {

class Presses : public Field
{
  protected:
    // A press held on a cell until the alert it raises is up; the button is
    // released over the alert, which is then answered.
    ::testing::AssertionResult PressHeldThroughTheAlert(SInt32 column, SInt32 row)
    {
        NQP_ResponderQueue(act::Call([](NQPWindow*) {
            if (std::system("xdotool mouseup 1") != 0)
                ADD_FAILURE() << "xdotool could not release the button";
        }));
        NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
        const std::string press = "xdotool mousemove " + At(OnScreen(column, row)) + " mousedown 1";
        if (std::system(press.c_str()) != 0) return ::testing::AssertionFailure() << press << " failed";
        const size_t dialogs = NQP_ResponderRecords().size();
        const UInt32 before = levelEDIT->editGeneration;
        if (!WaitFor([&] {
                Passes(1);
                return levelEDIT->editGeneration != before || NQP_ResponderRecords().size() != dialogs;
            })) {
            std::system("xdotool mouseup 1");
            NQP_ResponderClear();
            return ::testing::AssertionFailure() << "no alert and no change came after " << press;
        }
        PassesUntilQuiet();
        return ::testing::AssertionSuccess();
    }
};

// A locked layer refuses each press with its alert, raised while the button
// is down and released over the alert: the press after an answered alert is
// taken as the first was (the alert again), and once unlocked a press stamps.
TEST_F(Presses, EachPressAfterAnAnsweredAlertActs)
{
    std::vector<UInt16> p;
    ASSERT_NE(OpenLevel(kField), nullptr);
    ASSERT_TRUE(ChoosePieces(&p));
    const SInt8 layer = levelEDIT->layer;
    Brush({p[0]}, 1);
    ASSERT_TRUE(Key("ctrl+l", Qt::Key_Control));
    ASSERT_TRUE((levelEDIT->lockedLayers >> layer) & 1) << "Ctrl+L did not lock the layer";
    const char* refusal = "layer is locked in this window";
    for (int press = 1; press <= 3; ++press) {
        ASSERT_TRUE(PressHeldThroughTheAlert(10, 10 + press)) << "press " << press;
        EXPECT_EQ(DialogsSaying(refusal), press) << "the alerts after press " << press;
        ASSERT_EQ(NQP_ResponderPending(), 0) << "press " << press << " raised no alert";
    }
    ASSERT_TRUE(Key("ctrl+l", Qt::Key_Control));
    ASSERT_TRUE(Drag(14, 12, 14, 12)) << "the press after the layer was unlocked";
    EXPECT_EQ(levelEDIT->level->piece[UInt32(layer)][UInt32(12 * kFieldWidth + 14)], p[0]);
}

} // namespace
} // namespace editortest

// A marker's timing set by keys alone: I opens its dialog, the arrows on the
// skill tabs turn to a skill's page as a click on its tab does, and what is
// typed there is that skill's in the saved level.
#include "FieldKit.h"

#include <QWidget>

#include <cmath>
#include <string>

#include "NQP_Testing.h"
#include "PieceParams.h"

namespace editortest {
namespace {

// A marker with one delay per skill: Release Delay.
constexpr UInt16 kTimedMarker = 3;
constexpr SInt32 kTimedColumn = 31, kTimedRow = 19;

// What the dialog showed after Right on its tabs, and what went wrong in it.
int tabShown = 0;
bool intermediatePageShown = false;
std::string dialogFault;

ControlRef Control(NQPWindow* w, const char (&signature)[5], SInt32 id)
{
    return GetControlBySignature(EngineWindow(w), FourCC(signature), id);
}

// The dialog worked a key at a time, each step after the dialog has taken
// the keys before: 7 typed for Beginner, Tab to the skill tabs, Right to
// Intermediate, Tab to its field, 5 and Return. Tab goes at most once round
// the dialog's controls to each.
int step = 0, tabs = 0;
void TypeTwoSkills(NQPWindow* w)
{
    ControlRef skills = Control(w, "skil", 0), intermediate = Control(w, "skil", 2);
    ControlRef intermediateField = Control(w, "dlay", 1);
    auto next = [] {
        NQP_ResponderQueue(act::Wait(100));
        NQP_ResponderQueue(act::Call(TypeTwoSkills));
    };
    auto fail = [](const char* fault) {
        dialogFault = fault;
        NQP_ResponderQueue(PressCommand(FourCC("not!")));
    };
    auto tabTo = [&](ControlRef c) {
        if (NQP_KeyboardFocus(w) == PlatformControl(c)) return true;
        if (++tabs > 12 || !Type("Tab", Qt::Key_Tab).empty())
            fail(step == 1 ? "Tab never reached the skill tabs" : "Tab never reached Intermediate's field");
        else
            next();
        return false;
    };
    if (step == 0) {
        WaitUntilMapped(w);
        if (!skills || !intermediate || !intermediateField)
            return fail("the dialog has no skill tabs or no Intermediate field");
        if (!HoldsKeyboard(w) || !Type("7", Qt::Key_7).empty())
            return fail("7 was not typed into the dialog");
        step = 1;
        tabs = 0;
    }
    if (step == 1) {
        if (!tabTo(skills)) return;
        if (!Type("Right", Qt::Key_Right).empty()) return fail("Right was not typed");
        step = 2;
        return next();
    }
    if (step == 2) {
        tabShown = GetControlValue(skills);
        intermediatePageShown = NQP_ControlWidget(PlatformControl(intermediate))->isVisible();
        step = 3;
        tabs = 0;
    }
    if (!tabTo(intermediateField)) return;
    if (!Type("5 Return", Qt::Key_Return).empty()) fail("5 and Return were not typed");
}

// The delay the level keeps for a skill at the marker; NaN for none.
double Delay(Level* level, const char* skill)
{
    double delay = NAN;
    const std::string cell = std::to_string(kTimedRow * kFieldWidth + kTimedColumn);
    PlistTag* dict = level->pieceParams ? level->pieceParams->FindDictionary(cell.c_str(), 0) : nullptr;
    PlistTag* timing = dict ? dict->FindDictionary("Timing", 0) : nullptr;
    PlistTag* s = timing ? timing->FindDictionary(skill, 0) : nullptr;
    if (s) s->GetRealNumber("Delay", &delay, 0);
    return delay;
}

class SkillTabs : public Field
{
};

TEST_F(SkillTabs, ValuesTypedAfterTheArrowsTurnedTheTabLandInTheSkillShown)
{
    ASSERT_NO_FATAL_FAILURE(WriteField("Timed Field", [](Level& level) {
        level.SetPiece(8, kTimedRow * kFieldWidth + kTimedColumn, kTimedMarker);
    }));
    ASSERT_NE(OpenLevel("Timed Field"), nullptr);
    ASSERT_TRUE(Key("k", Qt::Key_K));
    ASSERT_TRUE(CursorTo(kTimedColumn, kTimedRow));
    SetGuiSkill(0);
    dialogFault.clear();
    step = 0;
    tabShown = 0;
    intermediatePageShown = false;
    NQP_ResponderClear();
    NQP_ResponderQueue(act::Call(TypeTwoSkills));
    ASSERT_TRUE(Key("i", Qt::Key_I));
    ASSERT_TRUE(WaitFor([] {
        Passes(1);
        return NQP_ResponderPending() == 0 && !NQP_ResponderRecords().empty();
    })) << "I opened no dialog";
    PassesUntilQuiet();
    ASSERT_EQ(dialogFault, "");
    EXPECT_EQ(tabShown, 2) << "Right on the tabs";
    EXPECT_TRUE(intermediatePageShown) << "Right on the tabs left Intermediate's page hidden";
    EXPECT_EQ(Delay(levelEDIT->level, "Beginner"), 7.0);
    EXPECT_EQ(Delay(levelEDIT->level, "Intermediate"), 5.0);
    std::unique_ptr<Level> disk = SaveAndRead("Timed Field");
    ASSERT_TRUE(disk);
    EXPECT_EQ(Delay(disk.get(), "Beginner"), 7.0) << "the saved file";
    EXPECT_EQ(Delay(disk.get(), "Intermediate"), 5.0) << "the saved file";
    EXPECT_TRUE(std::isnan(Delay(disk.get(), "Advanced"))) << "the saved file";
}

} // namespace
} // namespace editortest

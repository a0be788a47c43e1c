// Keys as a finger types them under US, German and French layouts, sent by key
// symbol through the X server (xdotool finds each symbol's key in the
// layout): keys a dialog's field does not take leave the editor answering and
// the files as they were, and command keys on a level window choose what the
// menus show for the letter on the key.
#include "KeysKit.h"

using namespace editortest;

namespace {

constexpr const char* kLayouts[] = {"us", "de", "fr"};

// ---- keys a dialog's field does not take ----------------------------------

struct FieldCase
{
    const char* what;
    MenuCommand command; // the menu item that opens the dialog
    const char* typed;   // keys typed after the others, by key symbol
    const char* reads;   // what the field then reads
};
const FieldCase* fieldCase = nullptr;
const char* layout = "";
std::vector<std::string> problems;

// Keys a field does not bind; then End, which leaves the field's text
// unselected, and Ctrl+A, which selects it all for the letters typed next.
constexpr const char* kStrayKeys = "Up Down Prior Next ctrl+s ctrl+q ctrl+w End ctrl+a";

std::string Where()
{
    return std::string(fieldCase->what) + " under \"" + layout + "\": ";
}

void EscapeStep(NQPWindow* w);

// The dialog is up: Tab until a field has the focus (where none has it as the
// dialog opens), then the stray keys and letters typed into the field.
int tabs = 0;
void StrayKeysStep(NQPWindow* w)
{
    WaitUntilMapped(w);
    if (!HoldsKeyboard(w)) {
        problems.push_back(Where() + "the dialog does not hold the keyboard");
        NQP_ResponderQueue(act::Key(27));
        return;
    }
    NQPControl* field = NQP_KeyboardFocus(w);
    if (!field || NQP_ControlKind(field) != kNQPEditText) {
        std::string lost = "Tab never reaches a field";
        if (tabs++ < 12 && (lost = Type("Tab", Qt::Key_Tab)).empty()) {
            NQP_ResponderQueue(act::Call(StrayKeysStep));
            return;
        }
        problems.push_back(Where() + lost);
        NQP_ResponderQueue(act::Key(27));
        return;
    }
    // End, which leaves the field as it is, ends them.
    const std::string keys = std::string(kStrayKeys) + " " + fieldCase->typed + " End";
    if (std::string lost = Type(keys, Qt::Key_End); !lost.empty()) {
        problems.push_back(Where() + lost);
        NQP_ResponderQueue(act::Key(27));
        return;
    }
    // The keys are queued; the dialog takes them once this step returns.
    Dog().Arm(Where() + "the editor did not answer within " + std::to_string(kAnswerSeconds) + " s after " +
                  keys + " in the field",
              kAnswerSeconds);
    NQP_ResponderQueue(act::Call(EscapeStep));
}

// The dialog answered: its field holds the letters, and Escape closes it.
void EscapeStep(NQPWindow* w)
{
    Dog().Disarm();
    NQPControl* field = NQP_KeyboardFocus(w);
    const std::string text = field ? NQP_ControlText(field) : std::string("(no field)");
    if (text != fieldCase->reads)
        problems.push_back(Where() + "the field reads \"" + text + "\" after " + kStrayKeys + " " +
                           fieldCase->typed + ", not \"" + fieldCase->reads + "\"");
    if (std::string lost = Type("Escape", Qt::Key_Escape); !lost.empty()) {
        problems.push_back(Where() + lost);
        NQP_ResponderQueue(act::Key(27));
        return;
    }
    Dog().Arm(Where() + "Escape did not close the dialog within " + std::to_string(kAnswerSeconds) + " s",
              kAnswerSeconds);
}

} // namespace

// Up, Down, Page Up, Page Down, Ctrl+S, Ctrl+Q, Ctrl+W and Ctrl+A in the field
// of each dialog that has one: the field takes what it binds and the rest ends
// there (Ctrl+Q asks to quit once); letters typed next reach the field, Escape
// closes the dialog, and the files are as they were.
TEST_F(Keys, KeysAFieldDoesNotTakeLeaveTheEditorAnswering)
{
    using C = MenuCommand;
    const FieldCase cases[] = {
        {"Rename Level", C::kRenameLevel, "x y", "xy"},
        {"New Level", C::kNewLevel, "x y", "xy"},
        {"Resize Level", C::kResizeLevel, "1 2", "12"},
        {"the sky-map editor", C::kNewSkyMap, "1 2", "12"},
    };
    for (const char* l : kLayouts) {
        ASSERT_TRUE(SetLayout(l)) << "setxkbmap " << l;
        layout = l;
        for (const FieldCase& c : cases) {
            fieldCase = &c;
            tabs = 0;
            if (!OpenLevel()) return;
            const auto before = GameFiles();
            QuitCounter quits;
            NQP_ResponderClear();
            NQP_ResponderQueue(act::Call(StrayKeysStep));
            ChooseAndDispatch(MenuOf(c.command), ItemOf(c.command), 2);
            Dog().Disarm();
            PassesUntilQuiet();
            EXPECT_EQ(NQP_ResponderPending(), 0) << Where() << "the dialog did not open";
            for (const NQPDialogRecord& r : NQP_ResponderRecords())
                EXPECT_FALSE(r.unanswered) << Where() << "\"" << r.name << "\" stayed up after Escape";
            NQP_ResponderClear();
            EXPECT_EQ(quitRequests, 1) << Where() << "Ctrl+Q asks to quit once";
            EXPECT_EQ(GameFiles(), before) << Where() << "the files changed";
        }
    }
    for (const std::string& p : problems)
        ADD_FAILURE() << p;
    problems.clear();
}

// Ctrl with a letter on the level window chooses the item the menus show for
// the letter the layout puts on the key, whatever key that is: Undo is
// disabled, Ctrl+Q asks to quit and chooses nothing.
TEST_F(Keys, CommandKeysFollowTheLayoutsLetters)
{
    using C = MenuCommand;
    struct KeyCase
    {
        char letter;
        MenuCommand chooses; // kNone: nothing
        int quits;
    };
    const KeyCase cases[] = {
        {'z', C::kNone, 0}, {'w', C::kClose, 0},  {'a', C::kAnimation, 0},
        {'s', C::kSave, 0}, {'j', C::kJumpTo, 0}, {'q', C::kNone, 1},
    };
    for (const char* l : kLayouts) {
        ASSERT_TRUE(SetLayout(l)) << "setxkbmap " << l;
        NQPWindow* level = OpenLevel();
        if (!level) return;
        // Save is there to choose.
        levelEDIT->LevelChanged();
        Settle();
        QuitCounter quits;
        // The choices are recorded, their commands not run.
        menutest::ChoiceLog log;
        for (const KeyCase& k : cases) {
            log.choices.clear();
            quitRequests = 0;
            const std::string key = std::string("ctrl+") + k.letter;
            ASSERT_EQ(Type(key, Qt::Key_Control), "") << "under \"" << l << "\"";
            PassesUntilQuiet();
            std::vector<std::pair<SInt16, SInt16>> expected;
            if (k.chooses != C::kNone) expected.emplace_back(MenuOf(k.chooses), ItemOf(k.chooses));
            EXPECT_EQ(log.choices, expected) << key << " under \"" << l << "\"";
            EXPECT_EQ(quitRequests, k.quits) << key << " under \"" << l << "\": quit requests";
        }
    }
}

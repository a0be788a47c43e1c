// The keypad with Num Lock off and on, in a dialog's field and on the level
// window, and Return and Escape in a dialog's open pop-up list, typed by key
// symbol through the X server.
#include "KeysKit.h"

using namespace editortest;

namespace {

// Num Lock, as the X server holds it (the second modifier on every layout).
bool NumLockOn()
{
    xcb_query_pointer_reply_t* p = xcb_query_pointer_reply(X(), xcb_query_pointer(X(), Root()), nullptr);
    const bool on = p && (p->mask & XCB_MOD_MASK_2);
    std::free(p);
    return on;
}

// ---- the keypad in a field ------------------------------------------------

struct FieldKeys
{
    const char* what;
    const char* keys; // by key symbol; Ctrl+A first selects the whole name
    const char* reads;
};
const FieldKeys* fieldKeys = nullptr;
std::vector<std::string> keypadProblems;

void ReadFieldStep(NQPWindow* w);

// Rename Level is up with the level's name in its field: the keys, then
// Shift, released last, to tell when they have all come.
void TypeIntoFieldStep(NQPWindow* w)
{
    WaitUntilMapped(w);
    NQPControl* field = NQP_KeyboardFocus(w);
    if (!HoldsKeyboard(w) || !field || NQP_ControlKind(field) != kNQPEditText) {
        keypadProblems.push_back(std::string(fieldKeys->what) + ": the field does not hold the keyboard");
    } else if (std::string lost = Type(std::string(fieldKeys->keys) + " Shift_L", Qt::Key_Shift);
               !lost.empty()) {
        keypadProblems.push_back(std::string(fieldKeys->what) + ": " + lost);
    } else {
        NQP_ResponderQueue(act::Call(ReadFieldStep));
        return;
    }
    NQP_ResponderQueue(act::Key(27));
}

// The dialog has taken the keys: its field reads what they made, and Escape
// closes it.
void ReadFieldStep(NQPWindow* w)
{
    NQPControl* field = NQP_KeyboardFocus(w);
    const std::string text = field ? NQP_ControlText(field) : std::string("(no field)");
    if (text != fieldKeys->reads)
        keypadProblems.push_back(std::string(fieldKeys->what) + ": \"" + fieldKeys->keys + "\" left \"" +
                                 text + "\" in the field, not \"" + fieldKeys->reads + "\"");
    if (std::string lost = Type("Escape", Qt::Key_Escape); !lost.empty()) {
        keypadProblems.push_back(std::string(fieldKeys->what) + ": " + lost);
        NQP_ResponderQueue(act::Key(27));
        return;
    }
    Dog().Arm(std::string(fieldKeys->what) + ": Escape did not close Rename Level within " +
                  std::to_string(kAnswerSeconds) + " s",
              kAnswerSeconds);
}

} // namespace

// With Num Lock off (X's own default, and many laptops') the keypad's arrows,
// Home, End and Delete edit Rename Level's field as the main keys do; with
// Num Lock on its keys type their digits and point. On the level window the
// keypad's digit keys pick layers by their place, whatever Num Lock says: the
// editor's layer and the Layer menu's check.
TEST_F(Keys, TheKeypadFollowsNumLockInAFieldAndPicksLayersOnTheLevelWindow)
{
    using C = MenuCommand;
    ASSERT_TRUE(SetLayout("us"));
    ASSERT_FALSE(NumLockOn()) << "Num Lock is on as the test begins";
    const FieldKeys cases[] = {
        {"the main keys", "ctrl+a a b c Left Left x Home y End z Home Delete", "axbcz"},
        {"the keypad, Num Lock off", "ctrl+a a b c KP_Left KP_Left x KP_Home y KP_End z KP_Home KP_Delete",
         "axbcz"},
        // With Num Lock on, the keys that are End, Delete and Down without it.
        {"the keypad, Num Lock on", "Num_Lock ctrl+a KP_End KP_Delete KP_Down Num_Lock", "1.2"},
    };
    keypadProblems.clear();
    for (const FieldKeys& c : cases) {
        fieldKeys = &c;
        if (!OpenLevel()) return;
        const auto before = GameFiles();
        NQP_ResponderClear();
        NQP_ResponderQueue(act::Call(TypeIntoFieldStep));
        ChooseAndDispatch(MenuOf(C::kRenameLevel), ItemOf(C::kRenameLevel), 2);
        Dog().Disarm();
        PassesUntilQuiet();
        EXPECT_EQ(NQP_ResponderPending(), 0) << c.what << ": Rename Level did not open";
        for (const NQPDialogRecord& r : NQP_ResponderRecords())
            EXPECT_FALSE(r.unanswered) << c.what << ": \"" << r.name << "\" stayed up after Escape";
        NQP_ResponderClear();
        EXPECT_EQ(GameFiles(), before) << c.what << ": the files changed";
        if (NumLockOn()) {
            ASSERT_EQ(Type("Num_Lock", Qt::Key_NumLock), "");
        }
    }
    for (const std::string& p : keypadProblems)
        ADD_FAILURE() << p;

    NQPWindow* level = OpenLevel();
    if (!level) return;
    ASSERT_GE(levelEDIT->level->NumLayers(), 4);
    struct LayerKey
    {
        const char* keys;
        SInt8 layer;
        MenuCommand item;
    };
    const LayerKey layerKeys[] = {
        {"KP_End", 1, C::kBackground},
        {"KP_Next", 3, C::kMidground},
        {"KP_Insert", 0, C::kScenery},
        {"Num_Lock KP_Down Num_Lock", 2, C::kLighting},
    };
    for (const LayerKey& k : layerKeys) {
        ASSERT_EQ(Type(std::string(k.keys) + " Shift_L", Qt::Key_Shift), "");
        PassesUntilQuiet();
        EXPECT_EQ(levelEDIT->layer, k.layer) << k.keys;
        EXPECT_TRUE(NQP_IsMenuItemChecked(NQP_GetMenuHandle(MenuOf(k.item)), ItemOf(k.item))) << k.keys;
    }
    EXPECT_FALSE(NumLockOn());
}

// ---- an open pop-up list ---------------------------------------------------

namespace {

struct ListCase
{
    const char* what;
    MenuCommand command; // opens the dialog
};
const ListCase* listCase = nullptr;
std::vector<std::string> listProblems;
NQPControl* popup = nullptr;
int listTabs = 0;
int32_t valueBefore = 0;

std::string ListWhere()
{
    return std::string(listCase->what) + ": ";
}

void ListProblem(const std::string& problem)
{
    listProblems.push_back(ListWhere() + problem);
    NQP_ResponderQueue(act::Key(27));
}

bool ListOpen()
{
    return QApplication::activePopupWidget() != nullptr;
}

NQPControl* FindPopup(NQPControl* c)
{
    for (int i = 1; c && i <= NQP_CountSubControls(c); ++i) {
        NQPControl* sub = NQP_IndexedSubControl(c, i);
        if (NQP_ControlKind(sub) == kNQPPopup) return sub;
        if (NQPControl* found = FindPopup(sub)) return found;
    }
    return nullptr;
}

void AfterReturnStep(NQPWindow* w);
void AfterEscapeStep(NQPWindow* w);

// Space, which opens the pop-up's list, Down, then `last` (Return or
// Escape), typed together: the dialog takes them from its queue once this
// step returns, the list opening as it takes Space. Then `next`.
void InTheList(const char* last, int lastKey, void (*next)(NQPWindow*))
{
    valueBefore = NQP_ControlValue(popup);
    if (std::string lost = Type(std::string("space Down ") + last, lastKey); !lost.empty())
        return ListProblem(lost);
    NQP_ResponderQueue(act::Call(next));
}

// The dialog is up: Tab brings the keyboard to its pop-up.
void StartStep(NQPWindow* w)
{
    WaitUntilMapped(w);
    if (!HoldsKeyboard(w)) return ListProblem("the dialog does not hold the keyboard");
    popup = FindPopup(NQP_RootControl(w));
    if (!popup) return ListProblem("the dialog has no pop-up");
    if (NQP_KeyboardFocus(w) != popup) {
        std::string lost = "Tab never reaches the pop-up";
        if (listTabs++ < 40 && (lost = Type("Tab", Qt::Key_Tab)).empty()) {
            NQP_ResponderQueue(act::Call(StartStep));
            return;
        }
        return ListProblem(lost);
    }
    InTheList("Return", Qt::Key_Return, AfterReturnStep);
}

// The dialog is still up with the item chosen and the list closed; the
// list opens again for Escape.
void AfterReturnStep(NQPWindow*)
{
    if (!WaitFor([] { return !ListOpen(); }, 20)) return ListProblem("Return left the list open");
    if (NQP_ControlValue(popup) == valueBefore) listProblems.push_back(ListWhere() + "Return chose nothing");
    InTheList("Escape", Qt::Key_Escape, AfterEscapeStep);
}

// The dialog is still up as it was, the list closed; Escape now cancels it.
void AfterEscapeStep(NQPWindow*)
{
    if (!WaitFor([] { return !ListOpen(); }, 20)) return ListProblem("Escape left the list open");
    if (NQP_ControlValue(popup) != valueBefore) listProblems.push_back(ListWhere() + "Escape chose an item");
    if (std::string lost = Type("Escape", Qt::Key_Escape); !lost.empty()) return ListProblem(lost);
    Dog().Arm(ListWhere() + "Escape did not close the dialog within " + std::to_string(kAnswerSeconds) + " s",
              kAnswerSeconds);
}

} // namespace

// While a pop-up's list is open, Return chooses the item and Escape closes
// the list: neither reaches the dialog's buttons, also when they were typed
// with the Space that opened the list, before the dialog took any of them
// (keys typed once the list shows go to it through the toolkit alone). The
// dialog stays up (New Piece Set makes no set, Configure Exits links
// nothing) until Escape with the list closed cancels it.
TEST_F(Keys, AnOpenListTakesReturnAndEscape)
{
    using C = MenuCommand;
    ASSERT_TRUE(SetLayout("us"));
    const ListCase cases[] = {
        {"New Piece Set's Layer list", C::kNewPieceSet},
        {"Configure Exits' Link To list", C::kConfigureExits},
    };
    listProblems.clear();
    for (const ListCase& c : cases) {
        listCase = &c;
        listTabs = 0;
        popup = nullptr;
        // A level a case before left changed is not this case's.
        if (levelEDIT && levelEDIT->changed) CloseAllLevelWindows();
        if (!OpenLevel()) return;
        const auto before = GameFiles();
        NQP_ResponderClear();
        NQP_ResponderQueue(act::Call(StartStep));
        ChooseAndDispatch(MenuOf(c.command), ItemOf(c.command), 2);
        Dog().Disarm();
        PassesUntilQuiet();
        EXPECT_EQ(NQP_ResponderPending(), 0) << ListWhere() << "the dialog closed before its steps ran";
        for (const NQPDialogRecord& r : NQP_ResponderRecords())
            EXPECT_FALSE(r.unanswered) << ListWhere() << "\"" << r.name << "\" stayed up after Escape";
        NQP_ResponderClear();
        EXPECT_FALSE(levelEDIT && levelEDIT->changed) << ListWhere() << "the level changed";
        EXPECT_EQ(GameFiles(), before) << ListWhere() << "the files changed";
    }
    for (const std::string& p : listProblems)
        ADD_FAILURE() << p;
}

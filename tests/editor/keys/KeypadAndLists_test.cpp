// The keypad with Num Lock off and on, in a dialog's field and on the level
// window; Return, the keypad's Enter and Escape in a dialog's open pop-up
// list; Down in a list as its dialog opens: typed by key symbol through the
// X server.
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <memory>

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

// How the designer opens the list.
enum class Opening {
    kSpaceWithKeys, // Space typed with the keys for the list, before the dialog took any
    kSpace,         // Space, and the keys once the list shows
    kClick,         // a click on the pop-up, and the keys once the list shows
};

struct ListCase
{
    const char* what;
    MenuCommand command; // opens the dialog
    Opening opening;
};
const ListCase* listCase = nullptr;
std::vector<std::string> listProblems;
NQPControl* popup = nullptr;
int listTabs = 0;
int32_t valueBefore = 0;

std::string ListWhere()
{
    static const char* const openings[] = {"Space with the keys", "Space", "a click"};
    return std::string(listCase->what) + ", opened by " + openings[int(listCase->opening)] + ": ";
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

// Whether the open list shows on the screen: the X server has mapped it
// and the toolkit has drawn it.
bool ListShown()
{
    QWidget* list = QApplication::activePopupWidget();
    QWindow* handle = list ? list->windowHandle() : nullptr;
    if (!handle || !handle->isExposed()) return false;
    xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(
        X(), xcb_get_window_attributes(X(), xcb_window_t(handle->winId())), nullptr);
    const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(a);
    return viewable;
}

// Whether a window holds the X server's keyboard, as an open list grabs it
// once the server shows it: a grab of the tests' own is refused then.
bool KeyboardGrabbed()
{
    xcb_grab_keyboard_reply_t* r = xcb_grab_keyboard_reply(
        X(), xcb_grab_keyboard(X(), 0, Root(), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr);
    const bool held = r && r->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
    std::free(r);
    if (!held) {
        xcb_ungrab_keyboard(X(), XCB_CURRENT_TIME);
        xcb_flush(X());
    }
    return held;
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
void AfterKeypadEnterStep(NQPWindow* w);
void AfterEscapeStep(NQPWindow* w);

// What is typed into the open list (a move, then the key that closes it),
// and the step after it.
const char* lastKeys = nullptr;
int lastKey = 0;
void (*afterKeys)(NQPWindow*) = nullptr;

// The release of the click that opens a list, taken late as on a busy
// machine: held back from the program until the double-click time has passed
// since the list showed, then given to the widget it came to, with the time
// the X server gave it, a few milliseconds after the press's.
class LateRelease : public QObject
{
  public:
    bool held = false, taken = false;

  protected:
    bool eventFilter(QObject* to, QEvent* ev) override
    {
        if (held || ev->type() != QEvent::MouseButtonRelease || !ev->spontaneous()) return false;
        held = true;
        QPointer<QObject> receiver(to);
        std::shared_ptr<QEvent> release(ev->clone());
        QTimer::singleShot(QApplication::doubleClickInterval() + 200, qApp, [this, receiver, release] {
            if (receiver) QCoreApplication::sendEvent(receiver, release.get());
            taken = true;
        });
        return true;
    }
};

LateRelease& Late()
{
    static auto* late = new LateRelease;
    return *late;
}

// The list shows: the keys; then the step after. Opened by a click, the list
// stays open once the click's late release is taken.
void ListShowsStep(NQPWindow*)
{
    if (listCase->opening == Opening::kClick) {
        const bool taken = WaitFor([] { return Late().taken; });
        qApp->removeEventFilter(&Late());
        if (!taken) return ListProblem("the click's release never reached the program");
        if (!ListOpen()) return ListProblem("the list closed as the click's release was taken late");
    }
    if (!WaitFor([] { return ListOpen() && ListShown() && KeyboardGrabbed(); }))
        return ListProblem(ListOpen() ? "the open list did not take the keyboard" : "the list did not open");
    if (std::string lost = Type(lastKeys, lastKey); !lost.empty()) return ListProblem(lost);
    NQP_ResponderQueue(act::Call(afterKeys));
}

// The list opened as the case says, then `keys`: a move and the key that
// closes the list (Return, the keypad's Enter or Escape).
// Typed with the Space that opens the list, the keys are all in the
// dialog's queue before it takes Space; Space alone opens the list once
// this step returns, and the keys follow when it shows. Then `next`.
void InTheList(const char* keys, int key, void (*next)(NQPWindow*))
{
    valueBefore = NQP_ControlValue(popup);
    lastKeys = keys;
    lastKey = key;
    afterKeys = next;
    switch (listCase->opening) {
    case Opening::kSpaceWithKeys:
        if (std::string lost = Type(std::string("space ") + keys, key); !lost.empty())
            return ListProblem(lost);
        NQP_ResponderQueue(act::Call(next));
        return;
    case Opening::kSpace:
        if (std::string lost = Type("space", Qt::Key_Space); !lost.empty()) return ListProblem(lost);
        break;
    case Opening::kClick: {
        // Where the server shows the pop-up: the toolkit may not yet have
        // heard where the window manager put the dialog.
        QWidget* box = NQP_ControlWidget(popup);
        NQPWindow* dialog = NQP_ControlWindow(popup);
        const QPoint at = ClientOnServer(dialog).topLeft() +
                          box->mapTo(NQP_WindowFrameWidget(dialog), box->rect().center());
        const std::string click =
            "xdotool mousemove " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " click 1";
        Late().held = Late().taken = false;
        qApp->installEventFilter(&Late());
        if (std::system(click.c_str()) != 0) {
            qApp->removeEventFilter(&Late());
            return ListProblem("\"" + click + "\" failed");
        }
        break;
    }
    }
    NQP_ResponderQueue(act::Call(ListShowsStep));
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
    InTheList("Down Return", Qt::Key_Return, AfterReturnStep);
}

// The dialog is still up with the item chosen and the list closed; the
// list opens again for the keypad's Enter, which closes it as Return does
// (Up: the item Return chose was one below another).
void AfterReturnStep(NQPWindow*)
{
    if (!WaitFor([] { return !ListOpen(); })) return ListProblem("Return left the list open");
    if (NQP_ControlValue(popup) == valueBefore) listProblems.push_back(ListWhere() + "Return chose nothing");
    InTheList("Up KP_Enter", Qt::Key_Enter, AfterKeypadEnterStep);
}

// As after Return; the list opens again for Escape.
void AfterKeypadEnterStep(NQPWindow*)
{
    if (!WaitFor([] { return !ListOpen(); })) return ListProblem("the keypad's Enter left the list open");
    if (NQP_ControlValue(popup) == valueBefore)
        listProblems.push_back(ListWhere() + "the keypad's Enter chose nothing");
    InTheList("Down Escape", Qt::Key_Escape, AfterEscapeStep);
}

// The dialog is still up as it was, the list closed; Escape now cancels it.
void AfterEscapeStep(NQPWindow*)
{
    if (!WaitFor([] { return !ListOpen(); })) return ListProblem("Escape left the list open");
    if (NQP_ControlValue(popup) != valueBefore) listProblems.push_back(ListWhere() + "Escape chose an item");
    if (std::string lost = Type("Escape", Qt::Key_Escape); !lost.empty()) return ListProblem(lost);
    Dog().Arm(ListWhere() + "Escape did not close the dialog within " + std::to_string(kAnswerSeconds) + " s",
              kAnswerSeconds);
}

} // namespace

// While a pop-up's list is open, Return and the keypad's Enter choose the
// item and Escape closes the list: none reaches the dialog's buttons, however the list was
// opened, also when the keys were typed with the Space that opened the list,
// before the dialog took any of them. The dialog stays up (New Piece Set
// makes no set, Configure Exits links nothing, Options writes nothing) until
// Escape with the list closed cancels it.
TEST_F(Keys, AnOpenListTakesReturnKeypadEnterAndEscape)
{
    using C = MenuCommand;
    ASSERT_TRUE(SetLayout("us"));
    const struct
    {
        const char* what;
        MenuCommand command;
    } dialogs[] = {
        {"New Piece Set's Layer list", C::kNewPieceSet},
        {"Configure Exits' Link To list", C::kConfigureExits},
        {"Options' start level list", C::kOptions},
    };
    std::vector<ListCase> cases;
    for (const auto& d : dialogs)
        for (Opening o : {Opening::kSpaceWithKeys, Opening::kSpace, Opening::kClick})
            cases.push_back({d.what, d.command, o});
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

namespace {

std::string setsProblem;
int32_t rowBefore = -1, rowAfter = -1;

void AfterDownStep(NQPWindow* w)
{
    rowAfter = NQP_ControlValue(NQP_KeyboardFocus(w));
    NQP_ResponderQueue(act::Key(27));
}

// Configure Piece Sets is up: Down typed at once, before any Tab.
void DownAtOnceStep(NQPWindow* w)
{
    WaitUntilMapped(w);
    NQPControl* focus = NQP_KeyboardFocus(w);
    if (!HoldsKeyboard(w) || !focus || NQP_ControlKind(focus) != kNQPListBox) {
        setsProblem = "the dialog opened with the keyboard elsewhere than on its list";
        NQP_ResponderQueue(act::Key(27));
        return;
    }
    rowBefore = NQP_ControlValue(focus);
    if (std::string lost = Type("Down", Qt::Key_Down); !lost.empty()) {
        setsProblem = lost;
        NQP_ResponderQueue(act::Key(27));
        return;
    }
    NQP_ResponderQueue(act::Call(AfterDownStep));
}

} // namespace

// Down typed as Configure Piece Sets opens moves in its list of sets: the
// dialog opens with the keyboard on the list, not on its background.
TEST_F(Keys, DownTypedAsConfigurePieceSetsOpensMovesInItsList)
{
    ASSERT_TRUE(SetLayout("us"));
    if (!OpenLevel()) return;
    setsProblem.clear();
    rowBefore = rowAfter = -1;
    NQP_ResponderClear();
    NQP_ResponderQueue(act::Call(DownAtOnceStep));
    ChooseAndDispatch(MenuOf(MenuCommand::kConfigurePieceSets), ItemOf(MenuCommand::kConfigurePieceSets), 2);
    PassesUntilQuiet();
    EXPECT_EQ(setsProblem, "");
    EXPECT_EQ(NQP_ResponderPending(), 0) << "the dialog closed before its steps ran";
    EXPECT_NE(rowAfter, rowBefore) << "Down left the list's row at " << rowBefore;
    NQP_ResponderClear();
}

// Every modal window the designer can open, opened through the editor's menus
// over a level window with the palettes up, read back from the X server while
// it is up: on top of every window of ours, transient for the window it
// belongs to, wholly on the screen and titled with its own name, still on top
// after the level window and a palette are clicked and after an iconify
// request; its keys walk its controls and answer it, checked by what they
// leave on disk and in the open level; keys sent through the X server reach
// the window that holds the keyboard. The same program runs under each window manager
// (tests/CMakeLists.txt).
#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Globals.h"
#include "Menus.h"
#include "NQ_Menus.h"
#include "NQP_Menus.h"
#include "NQP_Testing.h"
#include "NQP_Window.h"
#include "ResponderActions.h"
#include "editor/GLPaletteKit.h"
#include "editor/palettes/XServerKit.h"
#include "Commands.h"
#include "DisplayRequired.h"
#include "LevelEditorApp.h"
#include "MenuIDs.h"

using namespace editortest;

namespace {

// The window a property of `w` names (0 when it names none).
xcb_window_t WindowProperty(xcb_window_t w, xcb_atom_t property)
{
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(X(), xcb_get_property(X(), 0, w, property, XCB_ATOM_WINDOW, 0, 1), nullptr);
    xcb_window_t to = 0;
    if (r && xcb_get_property_value_length(r) == 4)
        to = *static_cast<const xcb_window_t*>(xcb_get_property_value(r));
    std::free(r);
    return to;
}

std::string TextProperty(xcb_window_t w, const char* name)
{
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(X(), xcb_get_property(X(), 0, w, Atom(name), XCB_ATOM_ANY, 0, 1024), nullptr);
    std::string text;
    if (r)
        text.assign(static_cast<const char*>(xcb_get_property_value(r)),
                    size_t(xcb_get_property_value_length(r)));
    std::free(r);
    return text;
}

// The windows of ours the window manager publishes, bottom to top.
std::vector<xcb_window_t> Published()
{
    std::vector<xcb_window_t> list;
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        X(), xcb_get_property(X(), 0, Root(), Atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW, 0, 4096),
        nullptr);
    if (r) {
        const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(r));
        list.assign(ids, ids + xcb_get_property_value_length(r) / 4);
    }
    std::free(r);
    return list;
}

void Problem(const std::string& text);

// Until the server has mapped the window and the window manager, when one
// runs, manages it (frames it and lists it).
void WaitMapped(NQPWindow* w)
{
    const xcb_window_t id = Id(w);
    if (!WaitFor([&] {
            if (!Viewable(id)) return false;
            if (!UnderWindowManager()) return true;
            const std::vector<xcb_window_t> list = Published();
            return TopOf(id) != id && std::find(list.begin(), list.end(), id) != list.end();
        }))
        Problem(UnderWindowManager() ? "never mapped, framed and listed by the window manager"
                                     : "never mapped");
}

std::string Title(NQPWindow* w)
{
    return NQP_WindowFrameWidget(w)->windowTitle().toStdString();
}

// Empty when `w` stands above every other window of ours that is shown.
std::string OnTopNow(NQPWindow* w)
{
    const int h = Height(w);
    for (NQPWindow* other : Visible())
        if (other != w && Height(other) > h) return "\"" + Title(other) + "\" is above it";
    return "";
}

// The window manager and the program answer a click in turn.
std::string OnTop(NQPWindow* w)
{
    std::string above;
    WaitFor([&] { return (above = OnTopNow(w)).empty(); });
    return above;
}

// Until the window manager has published a change of the stacking or of the
// active window since `Watch`, or half a second has passed (it may have had
// nothing to change).
void WatchRoot()
{
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(X(), Root(), XCB_CW_EVENT_MASK, &mask);
    xcb_flush(X());
    while (xcb_generic_event_t* e = xcb_poll_for_event(X()))
        std::free(e);
}
void WaitForWindowManager()
{
    const xcb_atom_t stacking = Atom("_NET_CLIENT_LIST_STACKING"), active = Atom("_NET_ACTIVE_WINDOW");
    bool seen = false;
    WaitFor(
        [&] {
            while (xcb_generic_event_t* e = xcb_poll_for_event(X())) {
                if ((e->response_type & 0x7F) == XCB_PROPERTY_NOTIFY) {
                    const xcb_atom_t a = reinterpret_cast<xcb_property_notify_event_t*>(e)->atom;
                    seen = seen || a == stacking || a == active;
                }
                std::free(e);
            }
            return seen;
        },
        0.5);
}

// What a designer's click on a window makes the window manager do: raise it
// (and activate it, when it takes the keyboard). Without one a click raises
// nothing.
void ClickedByWindowManager(NQPWindow* w)
{
    if (!UnderWindowManager()) return;
    WatchRoot();
    AskWindowManager(Id(w), "_NET_ACTIVE_WINDOW", {2, XCB_CURRENT_TIME, 0}); // the designer's own choice
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(X(), Id(w), XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_flush(X());
    WaitForWindowManager();
}

// ---- keys as the X server delivers them --------------------------------------

// Key releases that reached a widget of the program, and the window of the last.
int keysTaken = 0;
QWidget* keyWindow = nullptr;
class KeyCounter : public QObject
{
  protected:
    bool eventFilter(QObject* object, QEvent* ev) override
    {
        if (ev->type() != QEvent::KeyRelease) return false;
        ++keysTaken;
        if (auto* widget = qobject_cast<QWidget*>(object)) keyWindow = widget->window();
        return false;
    }
};

xcb_keycode_t Keycode(xcb_keysym_t sym)
{
    const xcb_setup_t* setup = xcb_get_setup(X());
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* r = xcb_get_keyboard_mapping_reply(
        X(), xcb_get_keyboard_mapping(X(), setup->min_keycode, uint8_t(count)), nullptr);
    xcb_keycode_t code = 0;
    if (r) {
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(r);
        for (int k = 0; k < count && !code; ++k)
            if (syms[k * r->keysyms_per_keycode] == sym) code = xcb_keycode_t(setup->min_keycode + k);
    }
    std::free(r);
    return code;
}

// A key pressed and released as the X server delivers it: to the window that
// holds the keyboard, whichever the program thinks is in front. Gives where it
// went wrong, or empty once that window, or the modal one `modal` that blocks
// it, has taken it. `given`: a window the test has just given the keyboard
// itself, the program not yet told; the key goes there at once, and must end
// in `modal`.
std::string XKey(QWidget* modal, xcb_keysym_t sym, uint16_t state = 0, xcb_window_t given = 0)
{
    xcb_window_t focus = given;
    if (!given) {
        QCoreApplication::processEvents(); // the program has answered what came before
        xcb_get_input_focus_reply_t* f = xcb_get_input_focus_reply(X(), xcb_get_input_focus(X()), nullptr);
        focus = f ? f->focus : 0;
        std::free(f);
    }
    if (focus <= XCB_INPUT_FOCUS_POINTER_ROOT) return "no window holds the keyboard";
    // Only a window of this program is sent the key: another program's
    // window holding the keyboard is said as it is.
    bool ours = given != 0;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->internalWinId() && TopOf(xcb_window_t(top->internalWinId())) == TopOf(focus)) ours = true;
    if (!ours) return "the keyboard is with window " + std::to_string(focus) + ", not of this program";
    const int before = keysTaken;
    for (const uint8_t type : {uint8_t(XCB_KEY_PRESS), uint8_t(XCB_KEY_RELEASE)}) {
        xcb_key_press_event_t key{};
        key.response_type = type;
        key.detail = Keycode(sym);
        key.time = XCB_CURRENT_TIME;
        key.root = Root();
        key.event = focus;
        key.state = state;
        key.same_screen = 1;
        xcb_send_event(X(), 1, focus,
                       type == XCB_KEY_PRESS ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE,
                       reinterpret_cast<const char*>(&key));
    }
    if (given) {
        // The server has made the focus change and the key before the program
        // reads either: it reads them in one go, as a busy program does.
        std::free(xcb_get_input_focus_reply(X(), xcb_get_input_focus(X()), nullptr));
    }
    xcb_flush(X());
    keyWindow = nullptr;
    if (WaitFor([&] { return keysTaken > before; })) {
        // A window the modal one blocks passes its keys on to it.
        if (keyWindow && keyWindow != modal && (given || xcb_window_t(keyWindow->winId()) != focus))
            return "a key sent to the window holding the keyboard went to \"" +
                   keyWindow->windowTitle().toStdString() + "\"";
    } else {
        std::string holder = std::to_string(focus);
        for (NQPWindow* w : Visible())
            if (Id(w) == focus) holder = "\"" + NQP_WindowFrameWidget(w)->windowTitle().toStdString() + "\"";
        const QWindow* toolkit = QGuiApplication::focusWindow();
        return "a key sent to the window holding the keyboard (" + holder +
               ") reached no widget of the program (the toolkit's focus: " +
               (toolkit ? "\"" + toolkit->title().toStdString() + "\"" : std::string("none")) + ")";
    }
    return "";
}

constexpr xcb_keysym_t kEscape = 0xff1b, kReturn = 0xff0d, kTab = 0xff09;

struct Case
{
    const char* what;
    void (*open)();
    xcb_keysym_t key;    // the key that closes it
    const char* typed;   // typed into the field that has the focus first (none: nothing)
    uint32_t defaultCmd; // the default button's command: Return must do what it does
    bool modal = true;
};
const Case* current = nullptr;
std::vector<std::string> problems;
bool seen = false;
bool keysLost = false;
bool byButton = false; // the change is answered by the default button instead of the key // the case's keys
                       // reach no window: the rest are given to the toolkit

std::string Text(const QRect& r)
{
    return std::to_string(r.width()) + "x" + std::to_string(r.height()) + "+" + std::to_string(r.x()) + "+" +
           std::to_string(r.y());
}

void Problem(const std::string& text)
{
    problems.push_back(std::string(current->what) + ": " + text);
}

// A key for the dialog `w`: through the X server (`throughX`, while keys
// arrive that way), else as the toolkit delivers it to the widget holding
// the keyboard.
bool throughX = false;
void Key(NQPWindow* w, xcb_keysym_t sym, uint16_t state = 0)
{
    if (throughX && !keysLost) {
        const std::string lost = XKey(NQP_WindowFrameWidget(w), sym, state);
        if (lost.empty()) return;
        Problem(lost);
        keysLost = true;
    }
    const int key = sym == kEscape   ? Qt::Key_Escape
                    : sym == kReturn ? Qt::Key_Return
                    : sym == kTab    ? (state ? Qt::Key_Backtab : Qt::Key_Tab)
                                     : int(QChar(char16_t(sym)).toUpper().unicode());
    const QString text = sym == kEscape   ? QString(QChar(27))
                         : sym == kReturn ? QString(QChar(13))
                         : sym == kTab    ? QString(QChar(9))
                                          : QString(QChar(char16_t(sym)));
    const Qt::KeyboardModifiers mods = state ? Qt::ShiftModifier : Qt::NoModifier;
    QWidget* target = QApplication::focusWidget();
    if (!target || target->window() != NQP_WindowFrameWidget(w)) target = NQP_WindowContentWidget(w);
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QCoreApplication::sendEvent(target, &release);
}

// ---- what a dialog leaves behind ----------------------------------------------

// Every file of the game's data (the levels file and the preferences beside it).
std::map<std::string, std::string> Files()
{
    std::map<std::string, std::string> files;
    std::error_code ec;
    const fs::path data = fs::path(levelsFILE).parent_path();
    for (auto it = fs::recursive_directory_iterator(data, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file(ec)) files[it->path().string()] = ReadFile(it->path().string());
    return files;
}

// The open level as it would be saved now, and whether it counts as changed.
std::string Model()
{
    if (!levelEDIT) return "no level window";
    L_WindowData* record = RecordOfWindow(levelEDIT->window);
    if (!record) return "no level window";
    // A folder of its own for the run, gone when the program ends.
    static const struct Scratch
    {
        std::string path = [] {
            const std::string pattern = (fs::temp_directory_path() / "tarn-modal-model-XXXXXX").string();
            std::vector<char> name(pattern.begin(), pattern.end());
            name.push_back(0);
            return std::string(mkdtemp(name.data()));
        }();
        ~Scratch()
        {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    } folder;
    const std::string& scratch = folder.path;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(scratch, ec))
        fs::remove(e.path(), ec);
    record->windLevel.Save(scratch);
    std::string bytes = record->windEditor.changed ? "changed\n" : "unchanged\n";
    for (auto& e : fs::directory_iterator(scratch, ec))
        bytes += ReadFile(e.path().string());
    return bytes;
}

struct Effect
{
    std::map<std::string, std::string> files;
    std::string model;
    bool operator==(const Effect&) const = default;
};

Effect Now()
{
    return Effect{Files(), Model()};
}

// Names what differs between two effects, or empty.
std::string Differs(const Effect& a, const Effect& b)
{
    std::string what;
    for (const auto& [path, bytes] : a.files)
        if (!b.files.count(path) || b.files.at(path) != bytes)
            what += " " + fs::path(path).filename().string();
    for (const auto& [path, bytes] : b.files)
        if (!a.files.count(path)) what += " " + fs::path(path).filename().string();
    if (a.model != b.model) what += " (the open level)";
    return what;
}

// ---- the look at each modal window ----------------------------------------------

// The controls Tab reaches from the focus, one key at a time, until it is back
// where it began (`shift`: backwards).
std::vector<NQPControl*> tabWalk;
NQPControl* tabBegan = nullptr;
bool tabBack = false;
void TabStep(NQPWindow* w);
void CloseStep(NQPWindow* w);

void TabStep(NQPWindow* w)
{
    NQPControl* now = NQP_KeyboardFocus(w);
    // With nothing focused as it opens, the walk begins where the first Tab
    // goes; a window that Tab takes nowhere has nothing to walk.
    if (!tabBegan) {
        if (!now && tabWalk.empty()) {
            tabWalk.push_back(nullptr);
            Key(w, kTab);
            NQP_ResponderQueue(act::Call(TabStep));
            return;
        }
        tabWalk.clear();
        if (!now) {
            NQP_ResponderQueue(act::Call(CloseStep));
            return;
        }
        tabBegan = now;
    }
    const bool back = now == tabBegan && !tabWalk.empty();
    if (!back && tabWalk.size() < 60) {
        tabWalk.push_back(now);
        Key(w, kTab, tabBack ? 1 : 0);
        NQP_ResponderQueue(act::Call(TabStep));
        return;
    }
    static std::vector<NQPControl*> forwards;
    if (!back)
        Problem(std::string("Tab ") + (tabBack ? "backwards " : "") + "never came back to where it began");
    if (!tabBack) {
        forwards = tabWalk;
        tabWalk.clear();
        tabBack = true;
        NQP_ResponderQueue(act::Call(TabStep));
        return;
    }
    std::sort(forwards.begin(), forwards.end());
    std::sort(tabWalk.begin(), tabWalk.end());
    if (forwards != tabWalk)
        Problem("Tab reaches " + std::to_string(forwards.size()) + " controls going forwards and " +
                std::to_string(tabWalk.size()) + " going backwards");
    NQP_ResponderQueue(act::Call(CloseStep));
}

// A request to iconify the window, as its title bar's button makes: the
// window and the one it belongs to are soon on the screen again.
void IconifyRequested(NQPWindow* w)
{
    if (!UnderWindowManager()) return;
    WatchRoot();
    AskWindowManager(Id(w), "WM_CHANGE_STATE", {3 /* IconicState */, 0, 0});
    xcb_flush(X());
    WaitForWindowManager();
    NQPWindow* level = levelEDIT ? PlatformWindow(levelEDIT->window) : nullptr;
    if (!WaitFor([&] { return Viewable(Id(w)) && (!level || Viewable(Id(level))); }))
        Problem("iconified: it or its level window stays off the screen");
}

Effect before;

// The modal window while it is up: checked, the windows behind it clicked,
// checked again; then Tab walked round it, and its key typed.
void Look(NQPWindow* w);
void LookThenClose(NQPWindow* w)
{
    seen = true;
    keysLost = false;
    WaitMapped(w);
    if (byButton) {
        CloseStep(w);
        return;
    }
    before = Now();
    Look(w);
    tabWalk.clear();
    tabBack = false;
    tabBegan = NQP_KeyboardFocus(w);
    NQP_ResponderQueue(act::Call(TabStep));
}

// In front, titled, owned and on the screen, after clicks on the windows
// behind it and an iconify request too.
void Look(NQPWindow* w)
{
    const std::string title = Title(w);
    if (title.empty() || title == "Tarn Level Editor") Problem("titled \"" + title + "\"");
    const std::string shownTitle = TextProperty(Id(w), "_NET_WM_NAME");
    if (!shownTitle.empty() && shownTitle != title)
        Problem("the window system shows \"" + shownTitle + "\" for \"" + title + "\"");
    if (NQP_WindowFrameWidget(w)->accessibleName().isEmpty()) Problem("no accessible name");
    // Window managers put up to four buttons beside the title; a narrow dialog
    // lost its title to them ("Ju… o").
    if (current->modal && NQP_WindowFrameWidget(w)->width() < NQP_TitleBarWidth(w))
        Problem("too narrow for its title beside the title bar's buttons");
    NQPWindow* level = levelEDIT ? PlatformWindow(levelEDIT->window) : nullptr;
    if (current->modal && level) {
        const xcb_window_t owner = WindowProperty(Id(w), XCB_ATOM_WM_TRANSIENT_FOR);
        if (owner != Id(level)) Problem("transient for " + std::to_string(owner) + ", not its level window");
    }
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Where the designer sees it: the program's own idea of its place may be
    // a step behind the window manager's on a busy machine.
    QRect shown;
    if (!WaitFor([&] { return screen.contains(shown = FrameOnServer(w)); }))
        Problem("leaves the screen: its frame " + Text(shown) + " on " + Text(screen));
    if (std::string above = OnTop(w); !above.empty()) Problem("as it opened: " + above);
    if (level) {
        ClickedByWindowManager(level);
        if (std::string above = OnTop(w); !above.empty())
            Problem("after a click on the level window: " + above);
    }
    for (NQPWindow* p : Visible())
        if (IsPalette(p)) {
            ClickedByWindowManager(p);
            if (std::string above = OnTop(w); !above.empty()) Problem("after a click on a palette: " + above);
        }
    if (current->modal) {
        IconifyRequested(w);
        if (std::string above = OnTop(w); !above.empty()) Problem("after an iconify request: " + above);
    }
}

void CloseStep(NQPWindow* w)
{
    if (current->typed)
        for (const char* c = current->typed; *c; ++c)
            Key(w, xcb_keysym_t(*c));
    if (byButton)
        NQP_ResponderQueue(act::Press(current->defaultCmd));
    else
        Key(w, current->key);
}

void Choose(SInt16 menu, SInt16 item)
{
    ChooseAndDispatch(menu, item, 2);
}

// Opens a case's window and runs the look at it to its key; gives what the
// program left behind.
Effect RunCase(const Case& c, NQPResponse answer)
{
    if (!levelEDIT) {
        EXPECT_NE(OpenLevelWindow("Garden Path"), nullptr);
    }
    if (!psetWIND) DoMenuCommand(kPsetsMenuID, 8);
    Settle();
    current = &c;
    seen = false;
    NQP_ResponderClear();
    NQP_ResponderQueue(answer);
    c.open();
    Settle();
    EXPECT_TRUE(seen) << c.what << ": no modal window opened";
    EXPECT_EQ(NQP_ResponderPending(), 0) << c.what;
    for (const NQPDialogRecord& r : NQP_ResponderRecords())
        EXPECT_FALSE(r.unanswered) << c.what << ": \"" << r.name << "\" stayed up after its key";
    NQP_ResponderClear();
    return Now();
}

class Modal : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!toolsWINDOW.context.Context() || !X()) {
            if (DisplayRequired()) FAIL() << "no X display or GL context although a display is required";
            GTEST_SKIP() << "these tests need an X display";
        }
        static KeyCounter* counter = new KeyCounter;
        qApp->installEventFilter(counter);
        NQP_ResponderClear();
        Settle();
        saved = Files();
    }
    void TearDown() override
    {
        NQP_TestScriptClear();
        CloseAllLevelWindows();
        Restore();
        Settle();
    }
    // The game's files as they were before the case.
    void Restore()
    {
        std::error_code ec;
        for (const auto& [path, bytes] : Files())
            if (!saved.count(path)) fs::remove(path, ec);
        for (const auto& [path, bytes] : saved)
            WriteFile(path, bytes);
    }
    std::map<std::string, std::string> saved;
};

} // namespace

// Every modal window of the menus, under whatever window manager runs: in
// front, owned, titled, answerable after an iconify request; Tab goes round
// every control; Escape (after a change typed in) leaves the files and the
// open level as they were, and Return does what the default button does.
TEST_F(Modal, EveryModalWindowIsOnTopOwnedTitledAndAnsweredByItsKeys)
{
    const uint32_t ok = FourCC("ok  ");
    const Case cases[] = {
        {"New Level", [] { Choose(kLevelMenuID, 1); }, kEscape, "zq", 0},
        {"Rename Level", [] { Choose(kLevelMenuID, 2); }, kEscape, "zq", 0},
        {"Resize Level", [] { Choose(kLevelMenuID, 3); }, kEscape, "7", 0},
        {"Delete Level", [] { Choose(kLevelMenuID, 4); }, kEscape, nullptr, 0},
        {"Jump To", [] { Choose(kViewMenuID, 4); }, kEscape, "3", 0},
        {"Configure Exits, cancelled", [] { Choose(kLevelToolsMenuID, 8); }, kEscape, "zq", 0},
        {"Configure Exits, answered", [] { Choose(kLevelToolsMenuID, 8); }, kReturn, "zq", ok},
        {"the sky-map editor", [] { Choose(kSkyMapMenuID, 1); }, kEscape, nullptr, 0},
        {"the piece-set chooser", [] { Choose(kPsetsMenuID, 4); }, kEscape, nullptr, 0},
        {"File Options", [] { Choose(kFileMenuID, 8); }, kEscape, nullptr, 0},
    };
    for (const Case& c : cases) {
        byButton = false;
        const Effect after = RunCase(c, act::Call(LookThenClose));
        if (c.key == kEscape) {
            if (std::string changed = Differs(before, after); !changed.empty())
                ADD_FAILURE() << c.what << ": Escape changed" << changed;
            continue;
        }
        // The same change answered by a click on the default button.
        CloseAllLevelWindows();
        Restore();
        byButton = true;
        const Effect clicked = RunCase(c, act::Call(LookThenClose));
        byButton = false;
        EXPECT_NE(Differs(before, clicked), "") << c.what << ": the default button changed nothing";
        if (std::string differs = Differs(after, clicked); !differs.empty())
            ADD_FAILURE() << c.what << ": Return and the default button differ in" << differs;
        CloseAllLevelWindows();
        Restore();
    }
    for (const std::string& p : problems)
        ADD_FAILURE() << p;
    problems.clear();
}

// A window manager may put another window of ours over a modal one after it
// mapped, the modal one not told: it is put back on top. Without a window
// manager the test does what one does: restacks, and publishes the order.
TEST_F(Modal, AWindowRaisedOverAModalOneAfterItMappedGoesBackUnderIt)
{
    static const Case exits{"Configure Exits under a raised palette", [] { Choose(kLevelToolsMenuID, 8); },
                            kEscape, nullptr, 0};
    static void (*look)(NQPWindow*) = [](NQPWindow* w) {
        seen = true;
        WaitMapped(w);
        if (std::string above = OnTop(w); !above.empty()) Problem("as it opened: " + above);
        NQPWindow* palette = nullptr;
        for (NQPWindow* p : Visible())
            if (IsPalette(p) && (!palette || Title(p) == "Tutorial")) palette = p;
        if (!palette) {
            Problem("no palette is up");
            NQP_ResponderQueue(act::Call(CloseStep));
            return;
        }
        const xcb_window_t raised = Id(palette), modal = Id(w);
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        // Raised as the window manager raises it, and nothing of ours asked for
        // or told: the test's own connection reads the order before the
        // program runs again. A window manager may publish its clients in the
        // order they were mapped (fluxbox), never as it restacks them: the
        // server's own stacking shows the raise then.
        auto publishedAbove = [&] {
            const std::vector<xcb_window_t> list = Published();
            const auto p = std::find(list.begin(), list.end(), raised);
            const auto m = std::find(list.begin(), list.end(), modal);
            return (p != list.end() && m != list.end() && p > m) || Height(palette) > Height(w);
        };
        bool over = false;
        if (UnderWindowManager()) {
            AskWindowManager(raised, "_NET_RESTACK_WINDOW",
                             {2 /* a pager's request */, 0, XCB_STACK_MODE_ABOVE});
            xcb_configure_window(X(), raised, XCB_CONFIG_WINDOW_STACK_MODE, &above);
            xcb_flush(X());
            // The program is not run while it waits: it would put the palette back at once.
            const long long until = SteadyMs() + (long long)(kHangSeconds * 1000);
            while (!(over = publishedAbove()) && SteadyMs() < until)
                usleep(5000);
        } else {
            xcb_configure_window(X(), raised, XCB_CONFIG_WINDOW_STACK_MODE, &above);
            std::vector<xcb_window_t> order;
            xcb_query_tree_reply_t* r = xcb_query_tree_reply(X(), xcb_query_tree(X(), Root()), nullptr);
            for (int i = 0; r && i < xcb_query_tree_children_length(r); ++i)
                for (NQPWindow* x : Visible())
                    if (Id(x) == xcb_query_tree_children(r)[i]) order.push_back(Id(x));
            std::free(r);
            xcb_change_property(X(), XCB_PROP_MODE_REPLACE, Root(), Atom("_NET_CLIENT_LIST_STACKING"),
                                XCB_ATOM_WINDOW, 32, uint32_t(order.size()), order.data());
            xcb_flush(X());
            over = publishedAbove();
        }
        if (!over)
            Problem("the palette \"" + Title(palette) +
                    "\" was never above it after the request to raise it: nothing was "
                    "checked");
        else if (std::string still = OnTop(w); !still.empty())
            Problem("after the palette was raised: " + still);
        if (!UnderWindowManager()) {
            xcb_delete_property(X(), Root(), Atom("_NET_CLIENT_LIST_STACKING"));
            xcb_flush(X());
        }
        NQP_ResponderQueue(act::Call(CloseStep));
    };
    byButton = false;
    RunCase(exits, act::Call(look));
    for (const std::string& p : problems)
        ADD_FAILURE() << p;
    problems.clear();
}

// Keys as the X server delivers them, to the window the window manager gave
// the keyboard, sheets included: each window closes by its Escape, even after
// a click on the level window behind it.
TEST_F(Modal, KeysThroughTheXServerReachTheWindowHoldingTheKeyboard)
{
    const Case cases[] = {
        {"Rename Level", [] { Choose(kLevelMenuID, 2); }, kEscape, nullptr, 0},
        {"Jump To", [] { Choose(kViewMenuID, 4); }, kEscape, nullptr, 0},
        {"Configure Exits", [] { Choose(kLevelToolsMenuID, 8); }, kEscape, nullptr, 0},
    };
    throughX = true;
    for (const Case& c : cases)
        RunCase(c, act::Call([](NQPWindow* w) {
                    seen = true;
                    keysLost = false;
                    WaitMapped(w);
                    if (NQPWindow* level = levelEDIT ? PlatformWindow(levelEDIT->window) : nullptr)
                        ClickedByWindowManager(level);
                    Key(w, current->key);
                }));
    throughX = false;
    for (const std::string& p : problems)
        ADD_FAILURE() << p;
    problems.clear();
}

// A key the X server gives the level window while a sheet blocks it (the
// server's focus put on the level window itself, before the program or the
// window manager can move it) goes to the sheet, and its Escape closes it,
// the program reading the focus change and the key together.
TEST_F(Modal, AKeyTheServerGivesTheBlockedLevelWindowReachesTheSheet)
{
    const Case cases[] = {
        {"Rename Level", [] { Choose(kLevelMenuID, 2); }, kEscape, nullptr, 0},
        {"Jump To", [] { Choose(kViewMenuID, 4); }, kEscape, nullptr, 0},
        {"Configure Exits", [] { Choose(kLevelToolsMenuID, 8); }, kEscape, nullptr, 0},
    };
    for (const Case& c : cases)
        RunCase(c, act::Call([](NQPWindow* w) {
                    seen = true;
                    NQPWindow* level = levelEDIT ? PlatformWindow(levelEDIT->window) : nullptr;
                    if (!level) {
                        Problem("no level window behind it");
                        Key(w, current->key);
                        return;
                    }
                    WaitMapped(w);
                    // The program has done what the sheet's opening asked of it.
                    if (!WaitFor([&] {
                            return QGuiApplication::focusWindow() == NQP_WindowFrameWidget(w)->windowHandle();
                        }))
                        Problem("never took the keyboard as it opened");
                    QCoreApplication::processEvents();
                    xcb_set_input_focus(X(), XCB_INPUT_FOCUS_PARENT, Id(level), XCB_CURRENT_TIME);
                    const std::string lost = XKey(NQP_WindowFrameWidget(w), current->key, 0, Id(level));
                    if (lost.empty()) return;
                    Problem("given to the level window: " + lost);
                    Key(w, current->key);
                }));
    for (const std::string& p : problems)
        ADD_FAILURE() << p;
    problems.clear();
}

// A window manager that iconifies the level window, the sheet over it going
// with it: both are soon on the screen again, the sheet in front.
TEST_F(Modal, ALevelWindowIconifiedUnderItsSheetComesBackWithIt)
{
    static const Case exits{"Configure Exits over an iconified level window",
                            [] { Choose(kLevelToolsMenuID, 8); }, kEscape, nullptr, 0};
    RunCase(exits, act::Call([](NQPWindow* w) {
                seen = true;
                WaitMapped(w);
                NQPWindow* level = levelEDIT ? PlatformWindow(levelEDIT->window) : nullptr;
                if (!level) {
                    Problem("no level window behind it");
                    Key(w, current->key);
                    return;
                }
                // The unmapping the window manager does is read on the test's
                // own connection: the program may map the window again at once.
                const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
                xcb_change_window_attributes(X(), Id(level), XCB_CW_EVENT_MASK, &mask);
                if (UnderWindowManager()) {
                    AskWindowManager(Id(level), "WM_CHANGE_STATE", {3 /* IconicState */, 0, 0});
                } else {
                    // What a window manager does: each window unmapped and marked iconic.
                    const uint32_t iconic[] = {3, 0};
                    for (NQPWindow* x : {level, w}) {
                        xcb_unmap_window(X(), Id(x));
                        xcb_change_property(X(), XCB_PROP_MODE_REPLACE, Id(x), Atom("WM_STATE"),
                                            Atom("WM_STATE"), 32, 2, iconic);
                    }
                }
                xcb_flush(X());
                bool unmapped = false;
                WaitFor([&] {
                    while (xcb_generic_event_t* e = xcb_poll_for_event(X())) {
                        if ((e->response_type & 0x7F) == XCB_UNMAP_NOTIFY &&
                            reinterpret_cast<xcb_unmap_notify_event_t*>(e)->window == Id(level))
                            unmapped = true;
                        std::free(e);
                    }
                    return unmapped;
                });
                const uint32_t none = 0;
                xcb_change_window_attributes(X(), Id(level), XCB_CW_EVENT_MASK, &none);
                xcb_flush(X());
                if (!unmapped)
                    Problem("the level window was never unmapped after the request to iconify it");
                else if (!WaitFor([&] { return Viewable(Id(level)) && Viewable(Id(w)); }))
                    Problem(std::string("long after the level window was iconified, ") +
                            (Viewable(Id(level)) ? "the sheet"
                             : Viewable(Id(w))   ? "the level window"
                                                 : "both") +
                            " still off the screen");
                else if (std::string above = OnTop(w); !above.empty())
                    Problem("after the level window came back: " + above);
                Key(w, current->key);
            }));
    for (const std::string& p : problems)
        ADD_FAILURE() << p;
    problems.clear();
}

// The window that holds the X server's keyboard, named for a failure: one of
// ours by its title (or the window manager's frame around it), the root
// window, or another client's window by its id.
std::string KeyboardHolder()
{
    xcb_get_input_focus_reply_t* f = xcb_get_input_focus_reply(X(), xcb_get_input_focus(X()), nullptr);
    const xcb_window_t focus = f ? f->focus : xcb_window_t(XCB_NONE);
    std::free(f);
    const std::string id = " (" + std::to_string(focus) + ")";
    if (focus == XCB_NONE) return "no window";
    if (focus == XCB_INPUT_FOCUS_POINTER_ROOT) return "the window under the pointer (PointerRoot)";
    if (focus == Root()) return "the root window" + id + ", no window of ours";
    for (NQPWindow* x : Visible()) {
        if (Id(x) == focus) return "\"" + Title(x) + "\"" + id;
        if (TopOf(Id(x)) == TopOf(focus)) return "the frame or a part of \"" + Title(x) + "\"" + id;
    }
    return "a window not of ours" + id;
}

// The toolkit's focus window, named for a failure.
std::string ToolkitFocus()
{
    const QWindow* toolkit = QGuiApplication::focusWindow();
    return toolkit ? "\"" + toolkit->title().toStdString() + "\"" : std::string("none");
}

// Whether the X server has the keyboard in `w` (or in the window manager's
// frame around it).
bool HoldsKeyboard(NQPWindow* w)
{
    xcb_get_input_focus_reply_t* f = xcb_get_input_focus_reply(X(), xcb_get_input_focus(X()), nullptr);
    const xcb_window_t focus = f ? f->focus : xcb_window_t(XCB_NONE);
    std::free(f);
    return focus > XCB_INPUT_FOCUS_POINTER_ROOT && focus != Root() && TopOf(focus) == TopOf(Id(w));
}

// How long a window may take to get the keyboard back on a busy machine: a
// wait ends as soon as it has it.
constexpr double kKeyboardWait = 30;

// A menu's key typed through the X server's own input to the level window
// holding the keyboard, and the program run until the window it opens has
// been looked at (or the wait for it runs out).
void TypeMenuKey(const char* keys)
{
    NQPWindow* level = levelEDIT ? PlatformWindow(levelEDIT->window) : nullptr;
    // The window manager hands the keyboard back once the last window closed,
    // or the program does where there is none.
    if (!level || !WaitFor([&] { return HoldsKeyboard(level); }, kKeyboardWait)) {
        Problem("the level window did not get the keyboard back within " +
                std::to_string(int(kKeyboardWait)) + " s, for its menu key (the server's keyboard: " +
                KeyboardHolder() + ", the toolkit's focus: " + ToolkitFocus() + ")");
        return;
    }
    if (std::system((std::string("xdotool key ") + keys).c_str()) != 0) {
        Problem("xdotool could not type");
        return;
    }
    WaitFor([] {
        Passes(1);
        return seen;
    });
}

// A sheet takes the first key typed a moment after it appears, whatever the
// window manager did with the focus as it mapped: Escape typed 0.2 to 0.5 s
// after the map, through the X server's own input (as a finger types it,
// to wherever the server has the keyboard), closes it; many times over,
// since the focus races the map.
TEST_F(Modal, ASheetTakesAKeyTypedJustAfterItAppears)
{
    const Case cases[] = {
        {"New Level", [] { TypeMenuKey("ctrl+n"); }, kEscape, nullptr, 0},
        {"Jump To", [] { TypeMenuKey("ctrl+j"); }, kEscape, nullptr, 0},
        {"Configure Exits", [] { TypeMenuKey("ctrl+e"); }, kEscape, nullptr, 0},
        {"Configure Piece Sets", [] { TypeMenuKey("ctrl+k"); }, kEscape, nullptr, 0},
    };
    static int attempt = 0, missed = 0;
    attempt = missed = 0;
    for (int round = 0; round < 5; ++round)
        for (const Case& c : cases)
            RunCase(c, act::Call([](NQPWindow* w) {
                        seen = true;
                        const long long shown = SteadyMs();
                        WaitMapped(w);
                        const int delay = 200 + (attempt++ * 70) % 300;
                        WaitFor([&] { return SteadyMs() - shown >= delay; }, 1);
                        const int before = keysTaken;
                        keyWindow = nullptr;
                        if (std::system("xdotool key Escape") != 0) {
                            Problem("xdotool could not type");
                            Key(w, current->key);
                            return;
                        }
                        QWidget* frame = NQP_WindowFrameWidget(w);
                        if (WaitFor([&] { return keysTaken > before && keyWindow == frame; }, kKeyboardWait))
                            return;
                        ++missed;
                        Problem("Escape typed " + std::to_string(delay) +
                                " ms after it was shown did not reach it within " +
                                std::to_string(int(kKeyboardWait)) + " s (the server's keyboard: " +
                                KeyboardHolder() + ", the toolkit's focus: " + ToolkitFocus() + ")");
                        Key(w, current->key);
                    }));
    EXPECT_EQ(attempt, 20) << "sheets opened";
    for (const std::string& p : problems)
        ADD_FAILURE() << p;
    problems.clear();
    EXPECT_EQ(missed, 0) << "of " << attempt << " sheets, " << missed << " took no key";
}

// The window manager stopped for a moment, as a busy one is (the process
// with_wm.sh names), and let go again; nothing where none runs.
struct StoppedWindowManager
{
    pid_t pid = 0;
    StoppedWindowManager()
    {
        if (!UnderWindowManager()) return;
        const char* named = std::getenv("TARN_TEST_WM_PID");
        pid = named ? pid_t(std::atoi(named)) : 0;
        if (pid <= 0 || kill(pid, SIGSTOP) != 0) {
            pid = 0;
            Problem("could not stop the window manager: TARN_TEST_WM_PID names no process of ours");
        }
    }
    void Resume()
    {
        if (pid > 0) kill(pid, SIGCONT);
        pid = 0;
    }
    ~StoppedWindowManager() { Resume(); }
};
StoppedWindowManager* stoppedManager = nullptr;

// A modal window closed by its key while the window manager is too busy to
// move the keyboard (stopped), or where none runs: the menu key typed next,
// through the X server's own input, still reaches the level window and opens
// its window. The closing window hands the keyboard on itself; else it stays
// with the window manager's frame or the root window and the key is lost.
TEST_F(Modal, AMenuKeyTypedJustAfterAModalWindowClosesReachesTheLevelWindow)
{
    struct KeyCase
    {
        Case c;
        const char* keys;
    };
    const KeyCase cases[] = {
        {{"Jump To", [] { TypeMenuKey("ctrl+j"); }, kEscape, nullptr, 0}, "ctrl+j"},
        {{"Configure Exits", [] { TypeMenuKey("ctrl+e"); }, kEscape, nullptr, 0}, "ctrl+e"},
    };
    for (const auto& [c, keys] : cases) {
        if (HasFailure() || !problems.empty()) break;
        RunCase(
            c, act::Call([](NQPWindow* w) {
                seen = true;
                WaitMapped(w);
                if (!WaitFor([&] { return HoldsKeyboard(w); }, kKeyboardWait)) {
                    Problem("never got the keyboard as it opened (the server's keyboard: " +
                            KeyboardHolder() + ")");
                    Key(w, current->key);
                    return;
                }
                // The pointer off our windows, where a window manager
                // that lets the keyboard follow the pointer when the
                // focused window goes would give it no window of ours.
                const QRect screen = QGuiApplication::primaryScreen()->geometry();
                QPoint away(-1, -1);
                for (const QPoint corner : {screen.bottomRight(), screen.bottomLeft(), screen.topRight()}) {
                    const QPoint p = corner + QPoint(corner.x() > screen.center().x() ? -2 : 2,
                                                     corner.y() > screen.center().y() ? -2 : 2);
                    bool covered = false;
                    for (NQPWindow* x : Visible())
                        covered = covered || FrameOnServer(x).contains(p);
                    if (!covered) {
                        away = p;
                        break;
                    }
                }
                if (away.x() < 0)
                    Problem("our windows cover every corner of the screen");
                else if (std::system(("xdotool mousemove " + std::to_string(away.x()) + " " +
                                      std::to_string(away.y()))
                                         .c_str()) != 0)
                    Problem("xdotool could not move the pointer");
                stoppedManager = new StoppedWindowManager;
                const int before = keysTaken;
                keyWindow = nullptr;
                if (std::system("xdotool key Escape") != 0) Problem("xdotool could not type");
                QWidget* frame = NQP_WindowFrameWidget(w);
                if (!WaitFor([&] { return keysTaken > before && keyWindow == frame; }, kKeyboardWait)) {
                    Problem("its Escape did not reach it (the server's keyboard: " + KeyboardHolder() + ")");
                    Key(w, current->key);
                }
            }));
        // The window is gone and the window manager, if any, still stopped.
        seen = false;
        NQP_ResponderClear();
        NQP_ResponderQueue(act::Call([](NQPWindow* w) {
            seen = true;
            if (stoppedManager) stoppedManager->Resume();
            WaitMapped(w);
            Key(w, kEscape);
        }));
        if (std::system((std::string("xdotool key ") + keys).c_str()) != 0) Problem("xdotool could not type");
        const long long until = SteadyMs() + (long long)(kKeyboardWait * 1000);
        while (!seen && SteadyMs() < until)
            Passes(1);
        if (!seen)
            Problem(std::string("its menu key typed again just after it closed opened nothing in ") +
                    std::to_string(int(kKeyboardWait)) + " s (the server's keyboard: " + KeyboardHolder() +
                    ", the toolkit's focus: " + ToolkitFocus() + ")");
        delete stoppedManager;
        stoppedManager = nullptr;
        Settle();
        NQP_ResponderClear();
    }
    for (const std::string& p : problems)
        ADD_FAILURE() << p;
    problems.clear();
}

// The about box and the preview run in the program's own loop: they are
// looked at from a step of the test's script.
TEST_F(Modal, TheAboutBoxAndThePreviewStayInFrontAndCloseByKey)
{
    const WindowRef level = OpenLevelWindow("Garden Path");
    ASSERT_NE(level, nullptr);
    if (!psetWIND) DoMenuCommand(kPsetsMenuID, 8);
    Settle();

    static const Case about{"About", nullptr, ' ', nullptr, 0};
    current = &about;
    seen = false;
    // Looked at once it is up: a wait of the program before it opened passes on.
    static void (*step)() = [] {
        NQPWindow* front = NQP_FrontWindow();
        if (front && NQP_IsDialogWindow(front)) {
            seen = true;
            keysLost = false;
            WaitMapped(front);
            Look(front);
            Key(front, ' ');
        } else
            NQP_TestScriptStep(step);
    };
    NQP_TestScriptStep(step);
    Choose(kAppleMenuID, 1);
    Settle();
    EXPECT_TRUE(seen) << "the about box";
    for (NQPWindow* w : Visible())
        EXPECT_FALSE(NQP_IsDialogWindow(w)) << "\"" << Title(w) << "\" stayed up after a key";
    NQP_TestScriptClear();

    Choose(kLevelToolsMenuID, 3);
    ASSERT_NE(previewWIND, nullptr);
    for (int i = 0; i < 120; ++i) // two seconds of the program's own passes
        Passes(1);
    NQPWindow* shown = PlatformWindow(previewWIND);
    WaitMapped(shown);
    // Palettes float above every document window, the preview included, once
    // the window manager has stacked it.
    WaitFor([&] { return Height(shown) > Height(PlatformWindow(level)); });
    EXPECT_GT(Height(shown), Height(PlatformWindow(level)))
        << "the preview, two seconds after it opened, is above the level window it shows";
    Key(shown, kEscape);
    Passes(3);
    EXPECT_EQ(previewWIND, nullptr) << "Escape closes the preview";

    for (const std::string& p : problems)
        ADD_FAILURE() << p;
    problems.clear();
}

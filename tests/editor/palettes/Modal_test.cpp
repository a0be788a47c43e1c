// Every modal window the designer can open, opened through the editor's menus
// over a level window with the palettes up, read back from the X server while
// it is up: on top of every window of ours, transient for the window it
// belongs to, wholly on the screen and titled with its own name, still on top
// after the level window and a palette are clicked; the keyboard closes it.
#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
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

xcb_window_t Id(NQPWindow* w)
{
    return xcb_window_t(NQP_WindowFrameWidget(w)->winId());
}

// Until the server (and the window manager) has mapped the window.
void WaitMapped(NQPWindow* w)
{
    WaitUntilMapped(w);
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

std::string Title(NQPWindow* w)
{
    return NQP_WindowFrameWidget(w)->windowTitle().toStdString();
}

// Empty when `w` stands above every other window of ours that is shown.
std::string OnTopNow(NQPWindow* w);

// The window manager and the program answer a click in turn: a second at most.
std::string OnTop(NQPWindow* w)
{
    std::string above;
    for (int i = 0; i < 100 && !(above = OnTopNow(w)).empty(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return above;
}

std::string OnTopNow(NQPWindow* w)
{
    QCoreApplication::processEvents();
    const int h = Height(w);
    for (NQPWindow* other : Visible())
        if (other != w && Height(other) > h) return "\"" + Title(other) + "\" is above it";
    return "";
}

// What a designer's click on a window makes the window manager do: raise it
// (and activate it, when it takes the keyboard). Without one a click raises
// nothing.
void ClickedByWindowManager(NQPWindow* w)
{
    if (!UnderWindowManager()) return;
    xcb_client_message_event_t ask{};
    ask.response_type = XCB_CLIENT_MESSAGE;
    ask.format = 32;
    ask.window = Id(w);
    ask.type = Atom("_NET_ACTIVE_WINDOW");
    ask.data.data32[0] = 2; // the designer's own choice
    ask.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(X(), 0, Root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ask));
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(X(), Id(w), XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_flush(X());
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// A key as the toolkit delivers it to the window holding the keyboard.
void TypeKey(NQPWindow* w, int key)
{
    const QString text = key == Qt::Key_Escape   ? QString(QChar(27))
                         : key == Qt::Key_Return ? QString(QChar(13))
                                                 : QString(QChar(key));
    QWidget* target = QApplication::focusWidget();
    if (!target || target->window() != NQP_WindowFrameWidget(w)) target = NQP_WindowContentWidget(w);
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &release);
}

struct Case
{
    const char* what;
    void (*open)();
    int key; // the key that closes it
    bool modal = true;
};
const Case* current = nullptr;
std::vector<std::string> problems;
bool seen = false;

void Problem(const std::string& text)
{
    problems.push_back(std::string(current->what) + ": " + text);
}

// The modal window while it is up: checked, the windows behind it clicked,
// checked again, then closed by its key.
void LookThenClose(NQPWindow* w)
{
    seen = true;
    WaitMapped(w);
    const std::string title = Title(w);
    if (title.empty() || title == "Tarn Level Editor") Problem("titled \"" + title + "\"");
    const std::string shownTitle = TextProperty(Id(w), "_NET_WM_NAME");
    if (!shownTitle.empty() && shownTitle != title)
        Problem("the window system shows \"" + shownTitle + "\" for \"" + title + "\"");
    if (NQP_WindowFrameWidget(w)->accessibleName().isEmpty()) Problem("no accessible name");
    NQPWindow* level = levelEDIT ? PlatformWindow(levelEDIT->window) : nullptr;
    if (current->modal && level) {
        const xcb_window_t owner = WindowProperty(Id(w), XCB_ATOM_WM_TRANSIENT_FOR);
        if (owner != Id(level)) Problem("transient for " + std::to_string(owner) + ", not its level window");
    }
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    if (!screen.contains(NQP_WindowFrameWidget(w)->frameGeometry())) Problem("leaves the screen");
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
            break;
        }
    TypeKey(w, current->key);
}

void Choose(SInt16 menu, SInt16 item)
{
    ChooseAndDispatch(menu, item, 2);
}

class Modal : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!toolsWINDOW.context.Context() || !X()) GTEST_SKIP() << "these tests need an X display";
        NQP_ResponderClear();
        Settle();
        saved = ReadFile(LevelPath("Garden Path"));
    }
    void TearDown() override
    {
        NQP_TestScriptClear();
        CloseAllLevelWindows();
        WriteFile(LevelPath("Garden Path"), saved);
        Settle();
    }
    std::string saved;
};

} // namespace

TEST_F(Modal, EveryModalWindowIsOnTopOwnedTitledAndClosedByItsKey)
{
    const Case cases[] = {
        {"New Level", [] { Choose(kLevelMenuID, 1); }, Qt::Key_Escape},
        {"Rename Level", [] { Choose(kLevelMenuID, 2); }, Qt::Key_Escape},
        {"Resize Level", [] { Choose(kLevelMenuID, 3); }, Qt::Key_Escape},
        {"Delete Level", [] { Choose(kLevelMenuID, 4); }, Qt::Key_Escape},
        {"Jump To", [] { Choose(kViewMenuID, 4); }, Qt::Key_Escape},
        {"Configure Exits, cancelled", [] { Choose(kLevelToolsMenuID, 8); }, Qt::Key_Escape},
        {"Configure Exits, answered", [] { Choose(kLevelToolsMenuID, 8); }, Qt::Key_Return},
        {"the sky-map editor", [] { Choose(kSkyMapMenuID, 1); }, Qt::Key_Escape},
        {"the piece-set chooser", [] { Choose(kPsetsMenuID, 4); }, Qt::Key_Escape},
        {"File Options", [] { Choose(kFileMenuID, 8); }, Qt::Key_Escape},
    };
    for (const Case& c : cases) {
        if (!levelEDIT) ASSERT_NE(OpenLevelWindow("Garden Path"), nullptr);
        if (!psetWIND) DoMenuCommand(kPsetsMenuID, 8);
        Settle();
        current = &c;
        seen = false;
        NQP_ResponderClear();
        NQP_ResponderQueue(act::Call(LookThenClose));
        c.open();
        Settle();
        EXPECT_TRUE(seen) << c.what << ": no modal window opened";
        EXPECT_EQ(NQP_ResponderPending(), 0) << c.what;
        for (const NQPDialogRecord& r : NQP_ResponderRecords())
            EXPECT_FALSE(r.unanswered) << c.what << ": \"" << r.name << "\" stayed up after its key";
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

    static const Case about{"About", nullptr, Qt::Key_Space};
    current = &about;
    seen = false;
    // Looked at once it is up: a wait of the program before it opened passes on.
    static void (*step)() = [] {
        NQPWindow* front = NQP_FrontWindow();
        if (front && NQP_IsDialogWindow(front))
            LookThenClose(front);
        else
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
    // Palettes float above every document window, the preview included.
    EXPECT_GT(Height(shown), Height(PlatformWindow(level)))
        << "the preview, two seconds after it opened, is above the level window it shows";
    TypeKey(shown, Qt::Key_Escape);
    Passes(3);
    EXPECT_EQ(previewWIND, nullptr) << "Escape closes the preview";

    for (const std::string& p : problems)
        ADD_FAILURE() << p;
    problems.clear();
}

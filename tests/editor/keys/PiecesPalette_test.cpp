// The pieces palette over a level window: it comes back where it was after
// Ctrl+S whatever the answer. The launch palette worked by keys.
#include "KeysKit.h"

#include <QWidget>

#include <cstdlib>
#include <string>
#include <vector>

#include "LaunchScreen.h"
#include "LevelEditorApp.h"
#include "NQP_Accessible.h"
#include "NQP_Testing.h"

using namespace editortest;

// Ctrl+S with the pieces palette out: the save question puts it away while it
// asks, and whether the level is saved or not the palette is back where it was.
TEST_F(Keys, ThePiecesPaletteComesBackAfterCtrlS)
{
    struct Case
    {
        const char* what;
        int answer; // the key that answers the question
    };
    const Case cases[] = {{"saved", 13}, {"not saved", 27}};
    for (const Case& c : cases) {
        NQPWindow* level = OpenLevel();
        if (!level) return;
        OpenPieceSetWindow();
        ASSERT_NE(psetWIND, nullptr);
        NQP_MoveWindow(PlatformWindow(psetWIND), 700, 120);
        Settle();
        const NQPRect was = NQP_GetWindowContentBounds(PlatformWindow(psetWIND));
        levelEDIT->LevelChanged();
        NQP_ResponderClear();
        NQP_ResponderQueue(act::Key(c.answer));
        ASSERT_EQ(Type("ctrl+s", Qt::Key_Control), "");
        EXPECT_TRUE(WaitFor(
            [] {
                Passes(1);
                return NQP_ResponderPending() == 0;
            },
            kAnswerSeconds))
            << "the save question did not come";
        PassesUntilQuiet();
        EXPECT_EQ(levelEDIT->changed != 0, c.answer != 13) << c.what;
        ASSERT_NE(psetWIND, nullptr) << "the palette stayed away after the level was " << c.what;
        // The window manager frames the palette opened again at its corner
        // before it puts it in place.
        NQPRect now{};
        WaitFor([&] {
            Passes(1);
            now = NQP_GetWindowContentBounds(PlatformWindow(psetWIND));
            return now.left == was.left && now.top == was.top;
        });
        EXPECT_TRUE(now.left == was.left && now.top == was.top)
            << c.what << ": at " << now.left << ", " << now.top << " not " << was.left << ", " << was.top;
        levelEDIT->changed = 0;
        CloseAllLevelWindows();
    }
}

// The palette the program placed beside one level window stays where it is
// as the designer goes from one level window to another whose current set
// has the palette's size: it does not jump beside each.
TEST_F(Keys, ThePiecesPaletteStaysPutAsLevelWindowsComeToTheFront)
{
    ASSERT_NE(OpenLevel("Garden Path"), nullptr);
    WindowRef pathWindow = levelEDIT->window;
    ASSERT_NE(OpenLevelWindow("Garden Shed"), nullptr);
    WindowRef shedWindow = levelEDIT->window;
    WaitUntilMapped(PlatformWindow(shedWindow));
    OpenPieceSetWindow();
    ASSERT_NE(psetWIND, nullptr);
    WaitUntilMapped(PlatformWindow(psetWIND));
    // Framed, at the window manager's corner until it is put in place.
    NQPRect was{};
    ASSERT_TRUE(WaitFor([&] {
        Passes(1);
        was = NQP_GetWindowContentBounds(PlatformWindow(psetWIND));
        return was.left != 0 || was.top != 0;
    })) << "the palette stayed at the screen's corner";
    for (WindowRef front : {pathWindow, shedWindow, pathWindow}) {
        ActivateByWindowManager(front);
        ASSERT_TRUE(WaitFor([front] {
            Passes(1);
            return levelEDIT && levelEDIT->window == front;
        })) << "the level window brought to the front is not the one the editor works in";
        PassesUntilQuiet();
        ASSERT_NE(psetWIND, nullptr);
        const NQPRect now = NQP_GetWindowContentBounds(PlatformWindow(psetWIND));
        EXPECT_TRUE(now.left == was.left && now.top == was.top)
            << "at " << now.left << ", " << now.top << " not " << was.left << ", " << was.top;
    }
}

// F6 in the level window gives the pieces palette the keyboard (opening it
// the first time) and F6 in the palette gives it back, round after round:
// the window manager gives each the keyboard, and the arrows typed in the
// palette move its highlight, not the level's cursor.
TEST_F(Keys, F6GivesThePiecesPaletteTheKeyboardAndTakesItBack)
{
    NQPWindow* level = OpenLevel();
    ASSERT_NE(level, nullptr);
    for (const char* round : {"opening the palette", "the palette out", "the palette out again"}) {
        ASSERT_EQ(Type("F6", Qt::Key_F6), "") << round;
        PassesUntilQuiet();
        ASSERT_NE(psetWIND, nullptr) << round << ": F6 opened no palette";
        ASSERT_TRUE(HoldsKeyboard(PlatformWindow(psetWIND)))
            << round << ": F6 did not give the palette the keyboard";
        const SInt32 column = levelEDIT->paletteColumn;
        ASSERT_EQ(Type("Right", Qt::Key_Right), "") << round;
        PassesUntilQuiet();
        EXPECT_EQ(levelEDIT->paletteColumn, column + 1) << round << ": Right did not reach the palette";
        ASSERT_EQ(Type("F6", Qt::Key_F6), "") << round;
        PassesUntilQuiet();
        ASSERT_TRUE(HoldsKeyboard(level)) << round << ": F6 did not give the keyboard back to the level";
    }
}

namespace {
std::vector<std::string> launched;

// Which of the launch palette's buttons the X server shows framed: the pixel
// just inside each button's top-left corner (off its round face) in the
// frame's blue.
std::vector<size_t> FramedOnServer(NQPWindow* palette)
{
    QWidget* content = NQP_WindowContentWidget(palette);
    QWidget* frame = NQP_WindowFrameWidget(palette);
    if (!content || !frame) return {};
    std::vector<size_t> framed;
    for (UInt32 i = 0; i < launchSCREEN.buttons.Size(); ++i) {
        const Rect& b = launchSCREEN.buttons[i].bounds;
        const QPoint at = content->mapTo(frame, QPoint(b.left + 3, b.top + 3));
        xcb_get_image_reply_t* image =
            xcb_get_image_reply(X(),
                                xcb_get_image(X(), XCB_IMAGE_FORMAT_Z_PIXMAP, xcb_window_t(frame->winId()),
                                              int16_t(at.x()), int16_t(at.y()), 1, 1, ~0u),
                                nullptr);
        if (!image) return {};
        const uint32_t pixel = xcb_get_image_data_length(image) == 4
                                   ? *reinterpret_cast<const uint32_t*>(xcb_get_image_data(image))
                                   : 0;
        std::free(image);
        const int red = int(pixel >> 16 & 0xFF), green = int(pixel >> 8 & 0xFF), blue = int(pixel & 0xFF);
        if (std::abs(red - 51) <= 3 && std::abs(green - 115) <= 3 && std::abs(blue - 230) <= 3)
            framed.push_back(i);
    }
    return framed;
}
} // namespace

// The launch palette by keys: Tab and the arrows move the framed button
// (round from the last to the first, Shift+Tab back), told to a reader and
// framed on the screen, and Return or Space presses it as a click does.
TEST_F(Keys, TheLaunchPalettesButtonsTakeTabTheArrowsAndReturn)
{
    ASSERT_TRUE(launchWINDOW.IsVisible());
    ASSERT_GE(launchSCREEN.buttons.Size(), 2u) << "the sample has a levels file";
    const LaunchCommands saved = launchCOMMANDS;
    launched.clear();
    launchCOMMANDS.newLevelsFile = [] {
        launched.push_back("New File");
        return false;
    };
    launchCOMMANDS.openLevelsFile = [](const char* name) {
        launched.push_back(name);
        return false;
    };
    NQPWindow* palette = PlatformWindow(launchWINDOW.context.Window());
    NQP_SelectWindow(palette);
    ASSERT_TRUE(HoldsKeyboard(palette)) << "the launch palette does not take the keyboard";
    launchSCREEN.keyFocus = 0;
    const size_t last = launchSCREEN.buttons.Size() - 1;
    struct Case
    {
        const char* keys;
        int last;
        size_t focus;
        bool presses;
    };
    const Case cases[] = {
        {"Tab", Qt::Key_Tab, 1, false},
        {"Return", Qt::Key_Return, 1, true},
        {"shift+Tab shift+Tab", Qt::Key_Tab, last, false},
        {"Right", Qt::Key_Right, 0, false},
        {"space", Qt::Key_Space, 0, true},
    };
    for (const Case& c : cases) {
        launched.clear();
        ASSERT_EQ(Type(c.keys, c.last), "");
        PassesUntilQuiet();
        EXPECT_EQ(launchSCREEN.keyFocus, c.focus) << c.keys;
        std::vector<size_t> framed;
        EXPECT_TRUE(WaitFor(
            [&] {
                Passes(1);
                framed = FramedOnServer(palette);
                return framed == std::vector<size_t>{c.focus};
            },
            kAnswerSeconds))
            << c.keys << ": " << framed.size() << " buttons framed on the screen, the first "
            << (framed.empty() ? std::string("none") : std::to_string(framed[0])) << ", not button "
            << c.focus;
        std::string told;
        for (const NQPAccessiblePart& p : NQP_AccessibleParts(palette))
            if (p.focused) told = p.name;
        const std::string name = c.focus == 0 ? "New File" : launchSCREEN.buttons[UInt32(c.focus)].fullName;
        EXPECT_EQ(told, name) << c.keys;
        EXPECT_EQ(launched, c.presses ? std::vector<std::string>{name} : std::vector<std::string>{})
            << c.keys;
    }
    launchCOMMANDS = saved;
}

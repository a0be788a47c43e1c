// Keys as a finger types them on the program's own X server: the layout set
// as a designer picks it, keys sent by key symbol (xdotool finds each
// symbol's key in the layout), what reached the toolkit, the keyboard's
// holder, quit requests and the game's files.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "HostileFiles.h"
#include "LevelTools.h"
#include "MenuIDs.h"
#include "MenuTable.h"
#include "NQP_Menus.h"
#include "NQP_AppleEvents.h"
#include "ResponderActions.h"
#include "Watchdog.h"
#include "editor/GLPaletteKit.h"
#include "editor/menus/MenusKit.h"
#include "editor/palettes/XServerKit.h"

namespace editortest {

// Generous for a sanitizer build on a busy machine: a loop never ends.
constexpr int kAnswerSeconds = 10;

// The keys released as the X server delivered them, by the toolkit's key.
inline std::vector<int> released;
class ReleaseWatch : public QObject
{
  protected:
    bool eventFilter(QObject*, QEvent* ev) override
    {
        if (ev->type() == QEvent::KeyRelease && ev->spontaneous())
            released.push_back(static_cast<QKeyEvent*>(ev)->key());
        return false;
    }
};

inline xcb_window_t KeyboardHolder()
{
    xcb_get_input_focus_reply_t* f = xcb_get_input_focus_reply(X(), xcb_get_input_focus(X()), nullptr);
    const xcb_window_t focus = f ? f->focus : 0;
    std::free(f);
    return focus;
}

// Whether `w` holds the keyboard in the X server, soon (generous for a
// sanitizer build on a busy machine; the wait ends once it does).
inline bool HoldsKeyboard(NQPWindow* w)
{
    return WaitFor([&] { return KeyboardHolder() == Id(w); }, 30);
}

// The X server's layout, as a designer picks it on the desktop.
inline bool SetLayout(const char* layout)
{
    const std::string command = std::string("setxkbmap ") + layout;
    return std::system(command.c_str()) == 0;
}

// Keys typed into the window that holds the keyboard, given by key symbol
// ("Up", "ctrl+s", "x"), until the toolkit has the release of `last`.
inline std::string Type(const std::string& keys, int last)
{
    released.clear();
    const std::string command = "xdotool key --delay 15 " + keys;
    if (std::system(command.c_str()) != 0) return "\"" + command + "\" failed";
    if (!WaitFor([&] { return std::find(released.begin(), released.end(), last) != released.end(); }, 20))
        return "the keys \"" + keys + "\" did not all reach the program";
    return "";
}

// Passes until Space's release has come and the run the arrows painted
// while it was held has ended; false when that never comes.
inline bool SpaceRunEnded()
{
    return WaitFor([] {
        Passes(1);
        return std::find(released.begin(), released.end(), Qt::Key_Space) != released.end() &&
               !ToolPressUnderWay();
    });
}

// The actions of a menu the arrows stop at, in order.
inline std::vector<QAction*> Stops(QMenu* menu)
{
    const bool disabledToo = menu->style()->styleHint(QStyle::SH_Menu_AllowActiveAndDisabled, nullptr, menu);
    std::vector<QAction*> stops;
    for (QAction* a : menu->actions())
        if (a->isVisible() && !a->isSeparator() && (a->isEnabled() || disabledToo)) stops.push_back(a);
    return stops;
}

inline std::string Times(const char* key, size_t n)
{
    std::string keys;
    for (size_t i = 0; i < n; ++i)
        keys += std::string(" ") + key;
    return keys;
}

// The keys that choose the item `item` of the menu `title` of a window's
// bar: F10, Right to the menu (Right opens the submenu of an item first
// picked that has one), Down to the item, Return. Empty when the bar has no
// such item.
inline std::string MenuKeys(NQPWindow* window, const std::string& title, const std::string& item)
{
    // A title's or an item's words, without the mark of its letter and its keys.
    auto words = [](const QAction* a) {
        QString text = a->text().section('\t', 0, 0);
        text.remove('&');
        return text.toStdString();
    };
    QMenuBar* bar = NQP_WindowMenuBar(window);
    if (!bar) return "";
    std::string keys = "F10";
    const QList<QAction*> titles = bar->actions();
    for (qsizetype t = 0; t < titles.size(); ++t) {
        if (t > 0) {
            const std::vector<QAction*> before = Stops(titles[t - 1]->menu());
            keys += !before.empty() && before[0]->menu() ? " Right Right" : " Right";
        }
        if (words(titles[t]) != title || !titles[t]->menu()) continue;
        const std::vector<QAction*> stops = Stops(titles[t]->menu());
        for (size_t i = 0; i < stops.size(); ++i)
            if (words(stops[i]) == item) return keys + Times("Down", i) + " Return";
        return "";
    }
    return "";
}

// The game's data as it is on disk now.
inline std::map<std::string, std::string> GameFiles()
{
    return hostile::Snapshot(std::filesystem::path(levelsFILE).parent_path().string());
}

// Quit requests counted, in place of the program's quitting.
inline int quitRequests = 0;
struct QuitCounter
{
    NQPAEHandlerProc saved = nullptr;
    intptr_t savedRef = 0;
    QuitCounter()
    {
        quitRequests = 0;
        NQP_AEGetEventHandler(NQPCode("aevt"), NQPCode("quit"), &saved, &savedRef);
        NQP_AEInstallEventHandler(
            NQPCode("aevt"), NQPCode("quit"),
            [](const NQPAppleEvent*, NQPAppleEvent*, intptr_t) -> int16_t {
                ++quitRequests;
                return 0;
            },
            0);
    }
    ~QuitCounter() { NQP_AEInstallEventHandler(NQPCode("aevt"), NQPCode("quit"), saved, savedRef); }
};

class Keys : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!toolsWINDOW.context.Context() || !X())
            FAIL() << "no X display or GL context on its own X server";
        static ReleaseWatch* watch = new ReleaseWatch;
        qApp->installEventFilter(watch);
        NQP_ResponderClear();
        Settle();
    }
    void TearDown() override
    {
        Dog().Disarm();
        CloseAllLevelWindows();
        EXPECT_TRUE(SetLayout("us"));
        Settle();
    }

    // The level window of "Garden Path" (or `name`), in front and holding the keyboard.
    NQPWindow* OpenLevel(const char* name = "Garden Path")
    {
        if (!levelEDIT) {
            EXPECT_NE(OpenLevelWindow(name), nullptr) << name;
        }
        if (!levelEDIT) return nullptr;
        Settle();
        NQPWindow* level = PlatformWindow(levelEDIT->window);
        WaitUntilMapped(level);
        ActivateByWindowManager(levelEDIT->window);
        EXPECT_TRUE(HoldsKeyboard(level)) << "the level window does not hold the keyboard";
        return level;
    }
};

} // namespace editortest

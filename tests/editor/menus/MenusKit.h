// The menu bar as text, and the editor's menus built again from scratch on a
// chosen levels file, for the menu and dispatch tests.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <QKeyEvent>
#include <QMouseEvent>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "Commands.h"
#include "Menus.h"
#include "NQ_MacRoman.h"
#include "NQP_Menus.h"
#include "NQP_Testing.h"
#include "Preferences.h"
#include "editor/LevelWindowKit.h"

namespace menutest {

using namespace editortest;

// One menu: "id "title" on|off", then a line per item: its number, text, key,
// state, check mark and submenu; a separator is "n -".
inline std::string Dump(SInt16 id)
{
    MenuRef m = GetMenuHandle(id);
    if (!m) return std::to_string(id) + " missing\n";
    const bool menuOn = NQP_IsMenuItemEnabled(m, 0);
    unsigned char title[256];
    const int titleLength = NQP_GetMenuTitle(m, title);
    std::string out = std::to_string(id) + " \"" + MacRomanToUTF8(title, size_t(titleLength)) + "\" " +
                      (menuOn ? "on" : "off") + "\n";
    for (int item = 1; item <= NQP_CountMenuItems(m); ++item) {
        out += std::to_string(item);
        if (NQP_IsMenuItemSeparator(m, item)) {
            out += " -\n";
            continue;
        }
        unsigned char text[256];
        const int n = NQP_GetMenuItemText(m, item, text);
        out += " \"" + MacRomanToUTF8(text, size_t(n)) + "\"";
        char key[64];
        if (NQP_GetMenuItemKeyText(m, item, key, sizeof key) > 0) out += std::string(" [") + key + "]";
        // An item's own state, whatever its menu's.
        NQP_EnableMenuItem(m, 0, true);
        const bool on = NQP_IsMenuItemEnabled(m, item);
        NQP_EnableMenuItem(m, 0, menuOn);
        out += on ? " on" : " off";
        if (NQP_IsMenuItemChecked(m, item)) out += " checked";
        if (int16_t sub = NQP_GetMenuItemSubmenu(m, item)) out += " >" + std::to_string(sub);
        out += "\n";
    }
    return out;
}

// The editor's menus built as start-up builds them, with `file` the open
// levels file (empty: none).
inline void RebuildMenus(const std::string& file)
{
    levelsFILE.clear();
    for (SInt16 id = 129; id <= 136; ++id)
        DeleteMenu(id);
    InitLocalMenus();
    levelsFILE = file;
    BuildLevelFilesMenu();
    BuildLevelMenu();
}

// The sample levels file, as the level-window tests expect it.
inline std::string SampleFile()
{
    return levelsFOLD + "/" + kSampleLevelsFile;
}

// Keys as the toolkit delivers them to a window's content.
inline void SendKey(WindowRef window, QEvent::Type type, int key, Qt::KeyboardModifiers mods,
                    const QString& text)
{
    QKeyEvent e(type, key, mods, text);
    QApplication::sendEvent(NQP_WindowContentWidget(PlatformWindow(window)), &e);
}

// The mouse over a window's content, where the level editor acts on keys.
inline void MoveMouse(WindowRef window, QPoint at)
{
    QWidget* w = NQP_WindowContentWidget(PlatformWindow(window));
    QMouseEvent e(QEvent::MouseMove, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// While it lives, the dispatch records the pairs it is given and the
// commands it would run, and runs none.
struct ChoiceLog
{
    std::vector<std::string> commands;
    std::vector<std::pair<SInt16, SInt16>> choices;
    ChoiceLog()
    {
        menuCommandLOG = &commands;
        menuChoiceLOG = &choices;
    }
    ~ChoiceLog()
    {
        menuCommandLOG = nullptr;
        menuChoiceLOG = nullptr;
    }
};

// A level window of the sample level holding at least `sets` piece sets, its
// menus built for them; the level's own list comes back when the test ends.
class LevelWindowWithSets : public ::testing::Test
{
  protected:
    void OpenWithSets(int sets)
    {
        NQP_ResponderClear();
        NQP_TestSetApplicationActive(true);
        RebuildMenus(SampleFile());
        w = OpenLevelWindow("Garden Path");
        ASSERT_NE(w, nullptr);
        level = levelEDIT->level;
        hadSets = level->numPieceSets;
        hadNames = level->psetName.Size();
        for (int i = 0; level->NumPieceSets() < sets; ++i)
            level->AddPieceSet(("Extra " + std::to_string(i)).c_str());
        BuildPieceSetsMenu();
    }
    void TearDown() override
    {
        if (level) {
            level->numPieceSets = hadSets;
            level->psetName.Resize(hadNames, 0);
        }
        CloseAllLevelWindows();
        RebuildMenus(SampleFile());
    }
    WindowRef w = nullptr;
    Level* level = nullptr;
    SInt16 hadSets = 0;
    UInt32 hadNames = 0;
};

} // namespace menutest

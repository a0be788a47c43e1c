// Menu bars through many menu changes: an item's change reaches its widget in
// place, a bar's menu is made again only where its structure changed, and what
// it drops is gone at once.
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>

#include "MenusKit.h"
#include "NQP_Menus.h"
#include "MenuIDs.h"

using namespace menutest;

namespace {

struct Census
{
    qsizetype menus = 0, actions = 0;
    bool operator==(const Census&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Census& c)
{
    return out << c.menus << " menus, " << c.actions << " actions";
}

// The menus under these actions, and theirs.
void Reachable(const QList<QAction*>& actions, std::vector<QMenu*>& out)
{
    for (QAction* a : actions)
        if (QMenu* m = a->menu()) {
            out.push_back(m);
            Reachable(m->actions(), out);
        }
}

// What a bar shows: its menus and their actions, each once.
Census Count(const QMenuBar* bar)
{
    std::vector<QMenu*> menus;
    Reachable(bar->actions(), menus);
    Census c{qsizetype(menus.size()), 0};
    for (QMenu* m : menus)
        c.actions += m->actions().size();
    return c;
}

// Every menu widget of the program but the toolkit's own overflow menu of
// each bar.
qsizetype MenusAlive()
{
    qsizetype n = 0;
    for (QWidget* w : QApplication::allWidgets())
        if (qobject_cast<QMenu*>(w) && !qobject_cast<QMenuBar*>(w->parent())) ++n;
    return n;
}

// The menus every bar shows, each counted once.
qsizetype ShownByBars()
{
    std::vector<QMenu*> menus;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* b = qobject_cast<QMenuBar*>(w)) Reachable(b->actions(), menus);
    std::sort(menus.begin(), menus.end());
    return qsizetype(std::unique(menus.begin(), menus.end()) - menus.begin());
}

// The menu under the bar's title `title` (its letter's mark aside), null when there is none.
QMenu* MenuTitled(QMenuBar* bar, const QString& title)
{
    for (QAction* a : bar->actions())
        if (QString(a->text()).remove('&') == title) return a->menu();
    return nullptr;
}

QAction* ActionTitled(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions())
        if (a->text().section('\t', 0, 0) == text) return a;
    return nullptr;
}

std::vector<QMenu*> ShownMenus(QMenuBar* bar)
{
    std::vector<QMenu*> menus;
    for (QAction* a : bar->actions())
        menus.push_back(a->menu());
    return menus;
}

class BarChurn : public LevelWindowWithSets
{
  protected:
    void SetUp() override
    {
        roomGrid = PREFS.roomGrid;
        OpenWithSets(3);
        if (HasFatalFailure()) return;
        MoveMouse(w, QPoint(200, 200));
        Passes(10);
        bar = NQP_WindowMenuBar(PlatformWindow(w));
        ASSERT_NE(bar, nullptr);
    }
    void TearDown() override
    {
        for (NQPWindow* made : madeWindows)
            NQP_DisposeWindow(made);
        PREFS.roomGrid = roomGrid;
        LevelWindowWithSets::TearDown();
    }
    void Type(int key, const QString& text)
    {
        SendKey(w, QEvent::KeyPress, key, Qt::NoModifier, text);
        Passes(1);
        SendKey(w, QEvent::KeyRelease, key, Qt::NoModifier, text);
        Passes(1);
    }
    // Passes until the program has done it (a loaded machine may take a
    // choice a pass later), then one more: the bars show the menus at the
    // pump after the change.
    template <class Done> void PassUntil(const char* what, Done done)
    {
        for (int pass = 0; pass < 60 && !done(); ++pass)
            Passes(1);
        EXPECT_TRUE(done()) << "60 passes went by before " << what;
        Passes(1);
    }
    // A window carrying a bar made now from the same menus.
    QMenuBar* FreshBar()
    {
        NQPWindow* made = NQP_NewWindow(40, 80, 64, 48, 32, kNQPWindowHasMenuBar);
        madeWindows.push_back(made);
        return NQP_WindowMenuBar(made);
    }
    QMenuBar* bar = nullptr;
    UInt8 roomGrid = 0;
    std::vector<NQPWindow*> madeWindows;
};

TEST_F(BarChurn, TenThousandChangesLeaveEachBarAsANewBarOfTheSameMenus)
{
    const std::vector<QMenu*> before = ShownMenus(bar);
    QMenu* view = MenuTitled(bar, "View");
    ASSERT_NE(view, nullptr);
    const uint32_t start = NQP_TestMenuChanges();
    for (int step = 0; NQP_TestMenuChanges() - start < 10000; ++step) {
        switch (step % 5) {
        case 0:
            Type(Qt::Key_3, "3");
            break;
        case 1:
            Type(Qt::Key_4, "4");
            break;
        case 2:
            Type(Qt::Key_BracketRight, "]");
            break;
        case 3:
            Type(Qt::Key_BracketLeft, "[");
            break;
        default:
            // A check mark chosen in the bar itself, as a click chooses it.
            QAction* grid = ActionTitled(view, "Room Grid");
            ASSERT_NE(grid, nullptr);
            grid->trigger();
            Passes(1);
            break;
        }
    }
    Passes(2);

    // None of these changed a menu's structure: the bar shows the menus it showed.
    EXPECT_EQ(ShownMenus(bar), before);
    const Census fresh = Count(FreshBar());
    Passes(1);
    EXPECT_GT(fresh.menus, 9);
    for (NQPWindow* x = NQP_FrontWindow(); x; x = NQP_NextWindow(x))
        if (QMenuBar* shown = NQP_WindowMenuBar(x)) {
            EXPECT_EQ(Count(shown), fresh);
        }
    EXPECT_EQ(MenusAlive(), ShownByBars()) << "no menu is left over";
}

// Each bar shows menus of its own, made for its window, with the same items:
// a further window adds its own and nothing else; a menu made again is made
// again in every bar, none left over.
TEST_F(BarChurn, AFurtherWindowsBarHasMenusOfItsOwnWithTheSameItems)
{
    const std::vector<QMenu*> shown = ShownMenus(bar);
    const qsizetype alive = MenusAlive();
    QMenuBar* fresh = FreshBar();
    Passes(1);
    for (QMenu* m : ShownMenus(fresh))
        EXPECT_EQ(std::find(shown.begin(), shown.end(), m), shown.end()) << "a menu shown by another bar";
    EXPECT_EQ(Count(fresh), Count(bar));
    EXPECT_EQ(MenusAlive(), alive + Count(fresh).menus);

    BuildPieceSetsMenu();
    Passes(2);
    EXPECT_EQ(Count(fresh), Count(bar));
    EXPECT_EQ(MenusAlive(), ShownByBars()) << "no menu is left over";
}

TEST_F(BarChurn, AnItemsChangeReachesItsActionInPlace)
{
    QMenu* layers = MenuTitled(bar, "Layer");
    ASSERT_NE(layers, nullptr);
    QAction* items = ActionTitled(layers, "Items");
    QAction* midground = ActionTitled(layers, "Midground");
    ASSERT_NE(items, nullptr);
    ASSERT_NE(midground, nullptr);
    // Chosen in the bar, as a click chooses them.
    items->trigger();
    PassUntil("the layer became Items", [&] { return levelEDIT->layer == 4; });
    EXPECT_TRUE(items->isChecked());
    midground->trigger();
    PassUntil("the layer became Midground", [&] { return levelEDIT->layer == 3; });
    EXPECT_EQ(MenuTitled(bar, "Layer"), layers);
    EXPECT_EQ(ActionTitled(layers, "Items"), items);
    EXPECT_FALSE(items->isChecked());
    EXPECT_TRUE(midground->isChecked());

    // A text, a key and a menu turned off, each in place.
    MenuRef layer = GetMenuHandle(kLayerMenuID);
    Str255 text;
    GetMenuItemText(layer, 8, text);
    SetMenuItemText(layer, 8, PStr("Renamed"));
    SetItemCmd(layer, 8, 'K');
    DisableMenuItem(layer, 0);
    Passes(1);
    EXPECT_EQ(MenuTitled(bar, "Layer"), layers);
    EXPECT_EQ(midground->text(), "Renamed");
    EXPECT_EQ(midground->shortcut(), QKeySequence(QStringLiteral("K")));
    EXPECT_FALSE(layers->isEnabled());
    SetMenuItemText(layer, 8, text);
    EnableMenuItem(layer, 0);
}

TEST_F(BarChurn, AChangeThatChangesNothingIsNoChange)
{
    MenuRef layer = GetMenuHandle(kLayerMenuID);
    const bool checked = NQP_IsMenuItemChecked(layer, 8);
    Str255 text;
    GetMenuItemText(layer, 8, text);
    const uint32_t start = NQP_TestMenuChanges();
    CheckMenuItem(layer, 8, checked);
    SetMenuItemText(layer, 8, text);
    EnableMenuItem(layer, 0);
    SetItemMark(layer, 8, NQP_GetItemMark(layer, 8));
    SetMenuItemModifiers(layer, 8, NQP_GetMenuItemModifiers(layer, 8));
    EXPECT_EQ(NQP_TestMenuChanges(), start);
    CheckMenuItem(layer, 8, !checked);
    EXPECT_EQ(NQP_TestMenuChanges(), start + 1);
    CheckMenuItem(layer, 8, checked);
}

TEST_F(BarChurn, AMenuMadeAgainWhileOpenLeavesNoMenuOnScreen)
{
    QMenu* sets = MenuTitled(bar, "Piece Sets");
    ASSERT_NE(sets, nullptr);
    QMenu* file = MenuTitled(bar, "File");
    for (QAction* a : bar->actions())
        if (a->menu() == sets) bar->setActiveAction(a);
    Passes(1);
    ASSERT_TRUE(sets->isVisible());
    BuildPieceSetsMenu(); // a new menu of the same id: made again
    Passes(2);
    QMenu* now = MenuTitled(bar, "Piece Sets");
    ASSERT_NE(now, nullptr);
    EXPECT_NE(now, sets);
    EXPECT_EQ(MenuTitled(bar, "File"), file) << "a menu whose structure stayed is kept";
    // Every menu on screen is one a bar shows.
    std::vector<QMenu*> shown;
    for (NQPWindow* x = NQP_FrontWindow(); x; x = NQP_NextWindow(x))
        if (QMenuBar* b = NQP_WindowMenuBar(x)) Reachable(b->actions(), shown);
    int open = 0;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* m = qobject_cast<QMenu*>(top);
        if (!m || !m->isVisible()) continue;
        ++open;
        EXPECT_NE(std::find(shown.begin(), shown.end(), m), shown.end()) << "an orphan menu is shown";
    }
    EXPECT_LE(open, 1);
    bar->setActiveAction(nullptr);
}

} // namespace

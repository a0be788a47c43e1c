// Each window's menu bar as a screen reader sees it through the desktop's
// accessibility bus (AT-SPI): with two level windows and the launch palette
// open, every title of a level window's bar is that bar's own child and lies
// inside it, and pressing one opens its menu under that bar.
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include <string>
#include <vector>

#include "NQP_Testing.h"
#include "NQP_Window.h"
#include "editor/GLPaletteKit.h"
#include "LaunchScreen.h"
#include "LevelEditorApp.h"
#include "editor/access/ReaderKit.h"

using namespace editortest;

namespace {

QJsonObject ReadBars(const QStringList& press = {})
{
    return RunReader(TARN_MENU_BARS_READER, press);
}

QRect RectOf(const QJsonValue& v)
{
    const QJsonArray a = v.toArray();
    return QRect(a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt());
}

std::string Text(const QRect& r)
{
    return std::to_string(r.width()) + "x" + std::to_string(r.height()) + "+" + std::to_string(r.x()) + "+" +
           std::to_string(r.y());
}

class AccessibleMenuBars : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        PALETTES_NEED_GL();
        NQP_TestSetApplicationActive(true);
    }
    void TearDown() override { CloseAllLevelWindows(); }
};

TEST_F(AccessibleMenuBars, EachTitleIsItsOwnBarsChildInsideItAndOpensItsMenuThere)
{
    const WindowRef first = OpenLevelWindow("Garden Path");
    const WindowRef second = OpenLevelWindow("Garden Shed");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    if (!launchWINDOW.IsVisible()) launchWINDOW.Show();
    for (int i = 0; i < 30; ++i) {
        Passes(1);
        NQP_WaitNextTick();
    }
    ASSERT_TRUE(launchWINDOW.IsVisible());

    struct Window
    {
        WindowRef ref;
        std::string name;
        QMenuBar* bar;
    };
    std::vector<Window> levels;
    for (WindowRef w : {first, second}) {
        NQPWindow* pw = PlatformWindow(w);
        levels.push_back(
            {w, NQP_WindowFrameWidget(pw)->accessibleName().toStdString(), NQP_WindowMenuBar(pw)});
        ASSERT_NE(levels.back().bar, nullptr);
        ASSERT_FALSE(levels.back().name.empty());
    }
    ASSERT_NE(levels[0].name, levels[1].name);

    // The toolkit registers on the accessibility bus in its own time.
    const auto barOf = [](const QJsonArray& bars, const std::string& window) {
        for (const QJsonValue& b : bars)
            if (b.toObject()["window"].toString().toStdString() == window) return true;
        return false;
    };
    QJsonArray bars;
    const long long until = SteadyMs() + 30000;
    do
        bars = ReadBars()["bars"].toArray();
    while (!(barOf(bars, levels[0].name) && barOf(bars, levels[1].name)) && SteadyMs() < until &&
           !HasFailure());
    for (const Window& level : levels) {
        int seen = 0;
        for (const QJsonValue& b : bars) {
            const QJsonObject bar = b.toObject();
            if (bar["window"].toString().toStdString() != level.name) continue;
            ++seen;
            const QRect place = RectOf(bar["extents"]);
            const QJsonArray titles = bar["titles"].toArray();
            EXPECT_EQ(titles.size(), level.bar->actions().size())
                << level.name << ": the reader finds a title for each the bar shows";
            for (const QJsonValue& t : titles) {
                const QJsonObject title = t.toObject();
                const std::string name = title["name"].toString().toStdString();
                EXPECT_TRUE(title["parentIsBar"].toBool())
                    << level.name << ": \"" << name << "\" reports \""
                    << title["parent"].toString().toStdString() << "\" as its parent, not its window's bar";
                const QRect at = RectOf(title["extents"]);
                EXPECT_TRUE(!at.isEmpty() && place.contains(at))
                    << level.name << ": \"" << name << "\" at " << Text(at) << ", outside its bar at "
                    << Text(place);
            }
        }
        EXPECT_EQ(seen, 1) << "menu bars the reader finds in \"" << level.name << "\" within 30 s";
    }

    // Pressed as a screen reader presses it, a title of the window in front
    // of the other opens its menu, under that window's bar.
    const Window& pressedIn = levels[0];
    QMenu* sets = nullptr;
    for (QAction* a : pressedIn.bar->actions())
        if (QString(a->text()).remove('&') == QStringLiteral("Piece Sets")) sets = a->menu();
    ASSERT_NE(sets, nullptr) << "a Piece Sets menu";
    const QJsonObject pressed =
        ReadBars({QString::fromStdString(pressedIn.name), QStringLiteral("Piece Sets")});
    EXPECT_TRUE(pressed["pressed"].toBool())
        << "the reader pressed \"Piece Sets\" of \"" << pressedIn.name << "\"";
    const long long opened = SteadyMs() + 20000;
    while (!sets->isVisible() && SteadyMs() < opened)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(sets->isVisible()) << "the Piece Sets menu opened";
    if (sets->isVisible()) {
        const QRect barOnScreen(pressedIn.bar->mapToGlobal(QPoint(0, 0)), pressedIn.bar->size());
        const QRect menu = sets->geometry();
        EXPECT_TRUE(menu.left() >= barOnScreen.left() && menu.left() < barOnScreen.right() &&
                    std::abs(menu.top() - barOnScreen.bottom()) <= 8)
            << "the menu at " << Text(menu) << " opened under another bar than its window's at "
            << Text(barOnScreen);
        sets->hide();
    }
    for (int i = 0; i < 3; ++i)
        Passes(1);
}

} // namespace

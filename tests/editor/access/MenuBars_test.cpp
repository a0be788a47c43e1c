// Each window's menu bar as a screen reader sees it through the desktop's
// accessibility bus (AT-SPI): with two level windows and the launch palette
// open, every title of a level window's bar is that bar's own child and lies
// inside it, and pressing one opens its menu under that bar; an item pressed
// in a bar acts on that bar's window, whose steps and states the bar shows,
// and the click after it in the window's view acts.
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "NQP_Testing.h"
#include "NQP_Window.h"
#include "editor/GLPaletteKit.h"
#include "LaunchScreen.h"
#include "LevelEditor.h"
#include "LevelEditorApp.h"
#include "LevelFill.h"
#include "LevelView.h"
#include "editor/LevelWindowKit.h"
#include "MenuTable.h"
#include "NQ_Levels.h"
#include "ResponderActions.h"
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

struct MenuItems
{
    bool found = false;
    std::vector<std::pair<std::string, bool>> items; // name, enabled
    bool pressed = false;
};

// The items of the menu `title` in the bar of the window `window` as the
// reader finds them; with `press`, that item pressed as a reader presses it
// while the editor's passes run.
MenuItems ReadMenu(const std::string& window, const char* title, const std::string& press = {})
{
    QStringList args{QString::fromStdString(window), QString::fromUtf8(title)};
    if (!press.empty()) args << QString::fromStdString(press);
    const QJsonObject o = RunReader(TARN_MENU_ITEMS_READER, args, !press.empty());
    MenuItems m;
    m.found = o["found"].toBool();
    m.pressed = o["pressed"].toBool();
    for (const QJsonValue& v : o["items"].toArray())
        m.items.push_back({v.toObject()["name"].toString().toStdString(), v.toObject()["enabled"].toBool()});
    return m;
}

// Whether the menu read has an item named `name`, enabled as `enabled` says.
::testing::AssertionResult HasItem(const MenuItems& m, const std::string& name, bool enabled)
{
    std::string seen;
    for (const auto& [n, on] : m.items) {
        if (n == name && on == enabled) return ::testing::AssertionSuccess();
        seen += " \"" + n + "\"" + (on ? "" : " (disabled)");
    }
    return ::testing::AssertionFailure()
           << "no " << (enabled ? "enabled" : "disabled") << " item \"" << name << "\" among" << seen;
}

LevelEditor* EditorOf(WindowRef w)
{
    L_WindowData* data = RecordOfWindow(w);
    return data ? &data->windEditor : nullptr;
}

std::vector<UInt16> LayerCells(LevelEditor* e)
{
    std::vector<UInt16> cells;
    for (SInt32 cell = 0; cell < e->level->NumPieces(); ++cell)
        cells.push_back(e->level->piece[UInt32(e->layer)][UInt32(cell)]);
    return cells;
}

// Made current as a click on it makes it, until the editor follows.
void MakeCurrent(WindowRef w)
{
    NQP_SelectWindow(PlatformWindow(w));
    for (int i = 0; i < 600 && (!levelEDIT || levelEDIT->window != w); ++i)
        Passes(1);
    ASSERT_TRUE(levelEDIT && levelEDIT->window == w) << "the window did not become the current one";
}

// A layer of the current level that holds pieces, made current by its item.
void ChooseFullLayer()
{
    LevelEditor* e = levelEDIT;
    for (SInt8 layer = 0; layer < 9; ++layer)
        for (SInt32 cell = 0; cell < e->level->NumPieces(); ++cell)
            if (e->level->piece[UInt32(layer)][UInt32(cell)] != 0) {
                const MenuCommand item = CommandAfter(MenuCommand::kScenery, layer);
                ChooseAndDispatch(MenuOf(item), ItemOf(item));
                ASSERT_EQ(e->layer, layer);
                return;
            }
    FAIL() << "the level has no pieces";
}

// Garden Path (A) with a step of its own, Garden Shed (B) current with none:
// the reader finds A's step in A's Edit menu and none in B's, and Undo and
// Clear Layer pressed in A's bar act on A, leaving B as it was.
TEST_F(AccessibleMenuBars, AnItemPressedInABarActsOnThatBarsWindowWhoseStepsItNames)
{
    const WindowRef a = OpenLevelWindow("Garden Path");
    ASSERT_NE(a, nullptr);
    ASSERT_NO_FATAL_FAILURE(ChooseFullLayer());
    LevelEditor* editorA = levelEDIT;
    const std::vector<UInt16> cellsA = LayerCells(editorA);
    NQP_ResponderClear();
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    ChooseAndDispatch(MenuOf(MenuCommand::kClearLayer), ItemOf(MenuCommand::kClearLayer));
    ASSERT_EQ(editorA->history.UndoName(), "Clear Layer");
    const WindowRef b = OpenLevelWindow("Garden Shed");
    ASSERT_NE(b, nullptr);
    ASSERT_NO_FATAL_FAILURE(MakeCurrent(b));
    ASSERT_NO_FATAL_FAILURE(ChooseFullLayer());
    LevelEditor* editorB = EditorOf(b);
    const std::vector<UInt16> cellsB = LayerCells(editorB);
    ASSERT_EQ(editorB->history.UndoName(), "");
    for (int i = 0; i < 30; ++i) {
        Passes(1);
        NQP_WaitNextTick();
    }
    const std::string nameA = NQP_WindowFrameWidget(PlatformWindow(a))->accessibleName().toStdString();
    const std::string nameB = NQP_WindowFrameWidget(PlatformWindow(b))->accessibleName().toStdString();

    // The toolkit registers on the accessibility bus in its own time.
    MenuItems editA;
    const long long until = SteadyMs() + 30000;
    do
        editA = ReadMenu(nameA, "Edit");
    while (!editA.found && SteadyMs() < until && !HasFailure());
    ASSERT_TRUE(editA.found) << "the reader finds no Edit menu in \"" << nameA << "\" within 30 s";
    EXPECT_TRUE(HasItem(editA, "Undo Clear Layer", true)) << nameA << "'s Edit menu, " << nameB << " current";
    const MenuItems editB = ReadMenu(nameB, "Edit");
    EXPECT_TRUE(HasItem(editB, "Undo", false)) << nameB << "'s Edit menu";
    EXPECT_TRUE(HasItem(ReadMenu(nameA, "File"), "Save", true)) << nameA << "'s File menu";
    EXPECT_TRUE(HasItem(ReadMenu(nameB, "File"), "Save", false)) << nameB << "'s File menu";

    // Undo pressed in A's bar takes back A's step.
    EXPECT_TRUE(ReadMenu(nameA, "Edit", "Undo Clear Layer").pressed) << "the reader pressed Undo Clear Layer";
    for (int i = 0; i < 600 && editorA->history.UndoName() != ""; ++i)
        Passes(1);
    EXPECT_EQ(editorA->history.UndoName(), "") << nameA << "'s step after Undo was pressed in its bar";
    EXPECT_TRUE(LayerCells(editorA) == cellsA) << nameA << "'s layer is not back";
    EXPECT_TRUE(LayerCells(editorB) == cellsB && editorB->history.UndoName() == "") << nameB << " changed";

    // Clear Layer pressed in A's bar asks about A and clears A's layer.
    ASSERT_NO_FATAL_FAILURE(MakeCurrent(b));
    NQP_ResponderClear();
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    EXPECT_TRUE(ReadMenu(nameA, "Layer", "Clear Layer").pressed) << "the reader pressed Clear Layer";
    for (int i = 0; i < 600 && NQP_ResponderPending() > 0; ++i)
        Passes(1);
    PassesUntilQuiet();
    EXPECT_EQ(DialogsSaying("Garden Path"), 1) << "Clear Layer asked about another level than Garden Path";
    EXPECT_EQ(editorA->history.UndoName(), "Clear Layer") << nameA << "'s layer was not cleared";
    EXPECT_TRUE(LayerCells(editorB) == cellsB && editorB->history.UndoName() == "") << nameB << " changed";
    NQP_ResponderClear();
}

} // namespace

namespace {

// A cell of the current layer in view that is empty, and one that is not.
bool CellsInView(LevelEditor* e, SInt32* empty, SInt32* full)
{
    *empty = *full = -1;
    const LevelView view = ViewOf(*e);
    const SInt32 columns = std::min<SInt32>(e->level->sizeX, view.LevelWidth() / view.pieceW - 1);
    const SInt32 rows = std::min<SInt32>(e->level->sizeY, view.LevelHeight() / view.pieceH - 1);
    for (SInt32 row = 0; row < rows; ++row)
        for (SInt32 column = 0; column < columns; ++column) {
            const SInt32 cell = row * e->level->sizeX + column;
            (e->level->piece[UInt32(e->layer)][UInt32(cell)] ? *full : *empty) = cell;
        }
    return *empty >= 0 && *full >= 0;
}

} // namespace

// Flood Fill chosen through a reader in the level window's own bar: the next
// click in its view fills, one step.
TEST_F(AccessibleMenuBars, AClickAfterFloodFillPressedThroughAReaderFills)
{
    const WindowRef w = OpenLevelWindow("Garden Path");
    ASSERT_NE(w, nullptr);
    ASSERT_NO_FATAL_FAILURE(ChooseFullLayer());
    LevelEditor* e = levelEDIT;
    SInt32 empty = -1, full = -1;
    ASSERT_TRUE(CellsInView(e, &empty, &full)) << "no empty and no full cell of the layer in view";
    e->buffW = e->buffH = 1;
    e->pieceBuff[0] = e->level->piece[UInt32(e->layer)][UInt32(full)];
    for (int i = 0; i < 30; ++i) {
        Passes(1);
        NQP_WaitNextTick();
    }
    const std::string name = NQP_WindowFrameWidget(PlatformWindow(w))->accessibleName().toStdString();
    MenuItems layer;
    const long long until = SteadyMs() + 30000;
    do
        layer = ReadMenu(name, "Layer");
    while (!layer.found && SteadyMs() < until && !HasFailure());
    ASSERT_TRUE(layer.found) << "the reader finds no Layer menu in \"" << name << "\" within 30 s";
    EXPECT_TRUE(ReadMenu(name, "Layer", "Flood Fill").pressed) << "the reader pressed Flood Fill";
    for (int i = 0; i < 600 && fillMODE != FillMode::kFlood; ++i)
        Passes(1);
    ASSERT_EQ(fillMODE, FillMode::kFlood) << "Flood Fill pressed through the reader chose no flood fill";

    // A click with the X server's own mouse.
    const Rect r = ViewOf(*e).CellRect(empty % e->level->sizeX, empty / e->level->sizeX);
    const QPoint at = NQP_WindowContentWidget(PlatformWindow(w))
                          ->mapToGlobal(QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    const std::string click =
        "xdotool mousemove " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " click 1";
    ASSERT_EQ(std::system(click.c_str()), 0) << click;
    for (int i = 0; i < 600 && e->history.UndoName() != "Fill"; ++i)
        Passes(1);
    EXPECT_EQ(e->history.UndoName(), "Fill") << "the click after the reader's choice";
    EXPECT_EQ(e->level->piece[UInt32(e->layer)][UInt32(empty)], e->pieceBuff[0]);
    fillMODE = FillMode::kNone;
}

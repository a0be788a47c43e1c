// The palettes and level windows on the X server as a designer meets them,
// opened through the editor's menus: the stacking order and the keyboard
// focus read back from the server, and the places where windows open.
#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>

#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Commands.h"
#include "HelpScreen.h"
#include "LaunchScreen.h"
#include "LevelCommands.h"
#include "LevelEditorApp.h"
#include "LevelOverview.h"
#include "LevelsFileCommands.h"
#include "Menus.h"
#include "NQ_EventHandler.h"
#include "NQ_Menus.h"
#include "NQP_Accessible.h"
#include "NQP_App.h"
#include "NQP_Executable.h"
#include "NQP_Launch.h"
#include "NQP_Testing.h"
#include "NQP_Window.h"
#include "ToolsScreen.h"
#include "WorldWindow.h"
#include "NQ_World.h"
#include "ResponderActions.h"
#include "editor/GLPaletteKit.h"
#include "MenuIDs.h"
#include "MenuTable.h"
#include "editor/palettes/XServerKit.h"

using namespace editortest;

namespace {

// Every palette shown stands above every level window on the server.
::testing::AssertionResult PalettesAboveLevels(size_t palettesWanted)
{
    // The server has taken every request the toolkit made.
    QCoreApplication::processEvents();
    int lowestPalette = 1 << 30, highestLevel = -1;
    size_t palettes = 0, levels = 0;
    std::string shown;
    for (NQPWindow* w : Visible()) {
        const int h = Height(w);
        shown += " \"" + NQP_WindowFrameWidget(w)->windowTitle().toStdString() + "\" at " + std::to_string(h);
        if (IsPalette(w)) {
            ++palettes;
            lowestPalette = std::min(lowestPalette, h);
        } else if (IsLevelWindow(EngineWindow(w))) {
            ++levels;
            highestLevel = std::max(highestLevel, h);
        }
    }
    if (palettes != palettesWanted || levels == 0)
        return ::testing::AssertionFailure()
               << palettes << " palettes and " << levels << " level windows shown";
    if (lowestPalette <= highestLevel)
        return ::testing::AssertionFailure()
               << "a palette at " << lowestPalette << " is below a level window at " << highestLevel << ":"
               << shown;
    return ::testing::AssertionSuccess();
}

// The window of ours that holds the server's keyboard focus.
NQPWindow* FocusHolder()
{
    QCoreApplication::processEvents();
    xcb_get_input_focus_reply_t* r = xcb_get_input_focus_reply(X(), xcb_get_input_focus(X()), nullptr);
    if (!r) return nullptr;
    const xcb_window_t focus = r->focus;
    std::free(r);
    if (focus <= 1) return nullptr; // none, or the pointer's root
    const xcb_window_t top = TopOf(focus);
    for (NQPWindow* w : Visible())
        if (TopOf(xcb_window_t(NQP_WindowFrameWidget(w)->winId())) == top) return w;
    return nullptr;
}

// A level opened from the Level menu, as the designer opens it.
WindowRef OpenFromMenu(const char* name)
{
    const SInt16 item = MenuItemReading(kLevelMenuID, name);
    if (item == 0) return nullptr;
    DoMenuCommand(kLevelMenuID, item);
    for (NQPWindow* w : Visible())
        if (L_WindowData* data = RecordOfWindow(EngineWindow(w)))
            if (std::string(reinterpret_cast<const char*>(data->windLevel.name + 1),
                            data->windLevel.name[0]) == name)
                return EngineWindow(w);
    return nullptr;
}

// What the screen shows, for a person to look at.
void SaveRootPicture(const char* name)
{
    if (QScreen* s = QGuiApplication::primaryScreen())
        s->grabWindow(0).save(QString::fromStdString(LevelWindowEnvironment::BuildDir() + "/" + name));
}

// A click of the left button in a window's content; the release comes while
// the editor waits for it. A window manager sees a designer's click first.
void ClickIn(WindowRef window, QPoint local)
{
    if (UnderWindowManager()) ActivateByWindowManager(window);
    QWidget* content = NQP_WindowContentWidget(PlatformWindow(window));
    const QPointF global = content->mapToGlobal(QPointF(local));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(local), global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(content, &press);
    NQP_TestScriptStep([content, local, global] {
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(local), global, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(content, &release);
    });
    Passes(2);
    NQP_TestScriptClear();
}

class Windows : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!toolsWINDOW.context.Context() || !X()) {
            if (DisplayRequired()) FAIL() << "no X display or GL context although a display is required";
            GTEST_SKIP() << "these tests need an X display";
        }
        NQP_ResponderClear();
        Settle();
    }
    void TearDown() override
    {
        HelpWindow::Close();
        CloseAllLevelWindows();
        ForgetPalettePlace();
        NQP_TestSetScreenArea(0, 0, 0, 0);
        if (!launchWINDOW.IsVisible()) launchWINDOW.Show();
        Settle();
    }
};

} // namespace

// Whether a window shown just now, once the server (and the window manager)
// has mapped and stacked it, stands above every palette: empty when it does.
std::string AbovePalettes(NQPWindow* w)
{
    WaitUntilMapped(w);
    std::string above;
    WaitFor([&] {
        above.clear();
        const int h = Height(w);
        for (NQPWindow* p : Visible())
            if (IsPalette(p) && Height(p) > h)
                above = "\"" + NQP_WindowFrameWidget(p)->windowTitle().toStdString() + "\" at " +
                        std::to_string(Height(p)) + " is above it at " + std::to_string(h);
        return above.empty();
    });
    return above;
}

// No palette holds the server's keyboard focus.
::testing::AssertionResult NoPaletteHasTheFocus()
{
    NQPWindow* holder = FocusHolder();
    if (holder && IsPalette(holder))
        return ::testing::AssertionFailure()
               << "the palette \"" << NQP_WindowFrameWidget(holder)->windowTitle().toStdString()
               << "\" has the keyboard focus";
    return ::testing::AssertionSuccess();
}

TEST_F(Windows, PalettesStayAboveEveryLevelWindow)
{
    // The window manager restacks and moves the focus in its own time.
    const auto expectAbove = [](size_t palettes, const char* step) {
        Settle();
        WaitFor([&] { return PalettesAboveLevels(palettes) && NoPaletteHasTheFocus(); });
        EXPECT_TRUE(PalettesAboveLevels(palettes)) << step;
        EXPECT_TRUE(NoPaletteHasTheFocus()) << step;
    };
    WindowRef first = OpenFromMenu("Garden Path");
    ASSERT_NE(first, nullptr);
    DoMenuCommand(kPsetsMenuID, 8); // the piece-set palette
    ASSERT_NE(psetWIND, nullptr);
    expectAbove(2, "opened");

    ClickIn(first, QPoint(600, 420));
    expectAbove(2, "after a click in the level");

    DoMenuCommand(kHelpMenuID, 1);
    Settle();
    ClickIn(first, QPoint(560, 400));
    expectAbove(3, "after the help palette opened and a click in the level");

    WindowRef second = OpenFromMenu("Garden Shed");
    ASSERT_NE(second, nullptr);
    expectAbove(psetWIND ? 3 : 2, "after a second level window opened");
    if (!psetWIND) DoMenuCommand(kPsetsMenuID, 8);
    expectAbove(3, "the second level's palette");

    // A click in the level window behind brings it forward, under the palettes.
    ClickIn(first, QPoint(40, 300));
    expectAbove(psetWIND ? 3 : 2, "after a click in the level window behind");
    if (!psetWIND) DoMenuCommand(kPsetsMenuID, 8);
    Settle();
    if (UnderWindowManager()) {
        ActivateByWindowManager(second);
        expectAbove(3, "after the title bar of the level window behind was clicked");
    }

    // A modal dialog over them, above the palettes while it is up, answered and closed.
    static std::string dialogStacking;
    dialogStacking = "not seen";
    NQP_ResponderQueue(act::Call([](NQPWindow* dialog) { dialogStacking = AbovePalettes(dialog); }));
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    AlertDialog("A message", "", "OK");
    EXPECT_EQ(dialogStacking, "") << "the modal dialog";
    expectAbove(3, "after a modal dialog closed");

    CloseLevelWindow(second);
    expectAbove(psetWIND ? 3 : 2, "after a level window closed");
    ClickIn(first, QPoint(620, 430));
    expectAbove(psetWIND ? 3 : 2, "after a click in the level left open");
    SaveRootPicture(UnderWindowManager() ? "windows-palettes-above-openbox.png"
                                         : "windows-palettes-above.png");
}

TEST_F(Windows, ALevelWindowOpenedFromTheMenuTakesTheKeyboard)
{
    // The program and the window manager hand the keyboard over in their own time.
    const auto takes = [](WindowRef w) {
        WaitFor([w] {
            Passes(1);
            return NQP_ActiveWindow() == PlatformWindow(w) && FocusHolder() == PlatformWindow(w);
        });
    };
    WindowRef first = OpenFromMenu("Garden Path");
    ASSERT_NE(first, nullptr);
    Settle();
    takes(first);
    EXPECT_EQ(NQP_ActiveWindow(), PlatformWindow(first));
    EXPECT_EQ(FocusHolder(), PlatformWindow(first));
    WindowRef second = OpenFromMenu("Garden Shed");
    ASSERT_NE(second, nullptr);
    Settle();
    takes(second);
    EXPECT_EQ(NQP_ActiveWindow(), PlatformWindow(second));
    EXPECT_EQ(FocusHolder(), PlatformWindow(second)) << "the second level window";
}

// The pieces palette, chosen, clicked (the window manager activates it) and
// put away again, leaves the keyboard with the level window:
// a window manager left to choose (i3) gave it to the tools palette, which
// takes no keys, and the editor stood inactive, its next stroke lost.
TEST_F(Windows, ThePiecesPalettePutAwayHandsTheKeyboardBack)
{
    WindowRef level = OpenFromMenu("Garden Path");
    ASSERT_NE(level, nullptr);
    Settle();
    WaitUntilMapped(PlatformWindow(level));
    const SInt16 selectPieces = ItemOf(MenuCommand::kSelectPieces);
    DoMenuCommand(kPsetsMenuID, selectPieces);
    Settle();
    ASSERT_NE(psetWIND, nullptr) << "Select Pieces opened no palette";
    // A window manager takes no request for a window it does not manage yet.
    WaitUntilMapped(PlatformWindow(psetWIND));
    // A click on a piece: a window manager that activates what is clicked
    // (i3) names the palette active; the others leave it as it was.
    AskWindowManager(xcb_window_t(NQP_WindowFrameWidget(PlatformWindow(psetWIND))->winId()),
                     "_NET_ACTIVE_WINDOW", {2, XCB_CURRENT_TIME, 0});
    xcb_flush(X());
    Settle();
    DoMenuCommand(kPsetsMenuID, selectPieces);
    Settle();
    ASSERT_EQ(psetWIND, nullptr) << "Select Pieces again left the palette open";
    EXPECT_TRUE(WaitFor([&] { return FocusHolder() == PlatformWindow(level); }))
        << "the keyboard is with "
        << (FocusHolder() ? NQP_WindowFrameWidget(FocusHolder())->windowTitle().toStdString()
                          : "no window of ours");
    EXPECT_TRUE(NQP_IsFrontProcess()) << "the editor is not the active program";
}

// The pointer moved out of a level window takes the brush's frame with it:
// the window hears of no motion outside it, and the frame stood blinking at
// the last place seen inside, the edge of the window. Coming back in one
// jump brings it back: the window saw the pointer outside until it moved.
TEST_F(Windows, TheBrushFrameLeavesWithThePointer)
{
    WindowRef level = OpenFromMenu("Garden Path");
    ASSERT_NE(level, nullptr);
    Settle();
    // The pointer is moved into a window the server shows.
    WaitUntilMapped(PlatformWindow(level));
    L_WindowData* data = RecordOfWindow(level);
    LevelEditor& e = data->windEditor;
    GiveWhiteBrush(e);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(X())).data->root;
    auto pointerTo = [&](QPoint global) {
        xcb_warp_pointer(X(), XCB_NONE, root, 0, 0, 0, 0, int16_t(global.x()), int16_t(global.y()));
        xcb_flush(X());
    };
    auto frameShows = [&] { return PixelsOverLevel(level, data->buildPmap, e.prevFrame) > 0; };
    QWidget* content = NQP_WindowContentWidget(PlatformWindow(level));
    pointerTo(content->mapToGlobal(QPoint(300, 200)));
    ASSERT_TRUE(WaitFor([&] {
        Passes(1);
        return !EmptyRect(&e.prevFrame) && frameShows();
    })) << "no frame under the pointer";
    // Out of the window, clear of every window of ours: right of it, or
    // where a tiling window manager that fills the screen with it left room.
    std::vector<NQPWindow*> palettes;
    for (NQPWindow* w : Visible())
        if (IsPalette(w)) palettes.push_back(w);
    const QPoint outside = OutsideWindow(PlatformWindow(level), palettes);
    ASSERT_GE(outside.x(), 0) << "the level window and the palettes cover the whole screen";
    pointerTo(outside);
    EXPECT_TRUE(WaitFor([&] {
        Passes(1);
        return !frameShows();
    })) << "the frame stayed in the window after the pointer left it";
    // Back in one jump, without moving once inside: the window sees it come.
    pointerTo(content->mapToGlobal(QPoint(400, 260)));
    EXPECT_TRUE(WaitFor([&] {
        Passes(1);
        return !EmptyRect(&e.prevFrame) && frameShows();
    })) << "no frame after the pointer came back into the window";
}

// The pieces palette that the designer dragged somewhere keeps that place:
// a newly opened level does not move it beside itself, and put away and
// shown again it comes back there.
TEST_F(Windows, ThePiecesPalettePlacedByTheDesignerKeepsItsPlace)
{
    WindowRef first = OpenFromMenu("Garden Path");
    ASSERT_NE(first, nullptr);
    Settle();
    const SInt16 selectPieces = ItemOf(MenuCommand::kSelectPieces);
    DoMenuCommand(kPsetsMenuID, selectPieces);
    ASSERT_NE(psetWIND, nullptr);
    NQPWindow* palette = PlatformWindow(psetWIND);
    WaitUntilMapped(palette);
    const NQPRect opened = NQP_GetWindowContentBounds(palette);
    // Dragged by its title bar: the window manager (or the server) moves it.
    const std::string move = "xdotool windowmove " + std::to_string(Id(palette)) + " " +
                             std::to_string(opened.left - 40) + " " + std::to_string(opened.top + 60);
    ASSERT_EQ(std::system(move.c_str()), 0) << move;
    ASSERT_TRUE(WaitFor([&] {
        Passes(1);
        return NQP_WindowMovedByUser(palette);
    })) << "the palette was never seen moved by the designer";
    Settle();
    const NQPRect placed = NQP_GetWindowContentBounds(palette);
    const auto at = [](const NQPRect& r) { return std::to_string(r.left) + "," + std::to_string(r.top); };

    WindowRef second = OpenFromMenu("Garden Shed");
    ASSERT_NE(second, nullptr);
    Settle();
    if (!psetWIND) DoMenuCommand(kPsetsMenuID, selectPieces);
    ASSERT_NE(psetWIND, nullptr);
    Settle();
    EXPECT_EQ(at(NQP_GetWindowContentBounds(PlatformWindow(psetWIND))), at(placed))
        << "a newly opened level moved the palette";

    DoMenuCommand(kPsetsMenuID, selectPieces);
    ASSERT_EQ(psetWIND, nullptr) << "Select Pieces again left the palette open";
    DoMenuCommand(kPsetsMenuID, selectPieces);
    ASSERT_NE(psetWIND, nullptr);
    WaitUntilMapped(PlatformWindow(psetWIND));
    Settle();
    // Some window managers (i3, fluxbox) put a window shown again at a
    // place asked for by its frame, a title bar lower: near is there.
    const NQPRect again = NQP_GetWindowContentBounds(PlatformWindow(psetWIND));
    EXPECT_TRUE(std::abs(again.left - placed.left) <= 32 && std::abs(again.top - placed.top) <= 32)
        << "the palette shown again at " << at(again) << " left the designer's place at " << at(placed);
}

// Every cell of every layer of a window's level.
std::vector<UInt16> CellsOf(WindowRef window)
{
    Level& level = RecordOfWindow(window)->windLevel;
    std::vector<UInt16> cells;
    for (SInt16 layer = 0; layer < level.NumLayers(); ++layer)
        for (SInt32 cell = 0; cell < level.NumPieces(); ++cell)
            cells.push_back(level.GetPiece(SInt8(layer), cell));
    return cells;
}

// A piece of the window's current set on its current layer (0: none).
long PieceOfCurrentLayer(WindowRef window)
{
    LevelEditor& e = RecordOfWindow(window)->windEditor;
    Level& level = RecordOfWindow(window)->windLevel;
    PieceSet* set = level.pset[UInt32(e.curPset)];
    long piece = 0;
    for (SInt32 i = 0; set && i < set->NumPieces() && !piece; ++i)
        if (set->Layer(UInt16(i)) == e.layer && level.propTable[set->GlobalPiece(UInt16(i))] != 0)
            piece = set->GlobalPiece(UInt16(i));
    return piece;
}

// A stroke in a level window, made current first: one step
// with a brush of a piece of the current layer, the cells before it kept in
// `before`. Empty when it changed the level.
std::string StrokeIn(WindowRef window, QPoint at, std::vector<UInt16>& before)
{
    // A window manager may still be handing the focus to the window opened
    // last: the window is chosen again until it is current and the window
    // manager has given it the keyboard, where the press goes.
    const auto keyboardHere = [&] {
        if (!UnderWindowManager()) return true;
        xcb_get_input_focus_reply_t* f = xcb_get_input_focus_reply(X(), xcb_get_input_focus(X()), nullptr);
        const bool here = f && f->focus == Id(PlatformWindow(window));
        std::free(f);
        return here;
    };
    const bool current = WaitFor([&] {
        if (!levelEDIT || levelEDIT->window != window) SelectLevelWindow(window);
        Settle();
        return levelEDIT && levelEDIT->window == window && keyboardHere();
    });
    if (!current) return "the window did not become current with the keyboard";
    LevelEditor& e = RecordOfWindow(window)->windEditor;
    const long piece = PieceOfCurrentLayer(window);
    if (!piece) return "no piece on the current layer";
    e.ClearBuffer();
    e.SetBufferSize(3, 3);
    for (UInt32 row = 0; row < 3; ++row)
        for (UInt32 column = 0; column < 3; ++column)
            e.pieceBuff[column + row * 20] = piece;
    before = CellsOf(window);
    // A press taken while another window is current only selects this one:
    // no stroke starts, and the release scripted for its loop never comes.
    if (!PressThenScriptedRelease(NQP_WindowContentWidget(PlatformWindow(window)), QPointF(at)))
        return levelEDIT && levelEDIT->window == window
                   ? "the stroke's release never came"
                   : "the press came while another window was current: no stroke started";
    Passes(2);
    return CellsOf(window) != before && e.changed ? "" : "the stroke changed nothing";
}

// The X server's pointer to a global point, and a click of its left button.
bool ClickOnServer(QPoint global)
{
    const std::string click =
        "xdotool mousemove " + std::to_string(global.x()) + " " + std::to_string(global.y()) + " click 1";
    return std::system(click.c_str()) == 0;
}

// The entry of a window's menu bar titled `title`, and its menu's item whose
// text begins with `item`.
struct BarItem
{
    QMenuBar* bar = nullptr;
    QAction* title = nullptr;
    QAction* item = nullptr;
};
BarItem FindBarItem(WindowRef window, const QString& title, const QString& item)
{
    BarItem found;
    found.bar = NQP_WindowFrameWidget(PlatformWindow(window))->findChild<QMenuBar*>();
    for (QAction* a : found.bar ? found.bar->actions() : QList<QAction*>())
        if (QString(a->text()).remove(QLatin1Char('&')) == title && a->menu()) found.title = a;
    for (QAction* a : found.title ? found.title->menu()->actions() : QList<QAction*>())
        if (a->text().startsWith(item)) found.item = a;
    return found;
}

// Edit > Undo chosen in a level window's own bar, with the pointer, while
// another level window is current, takes back that window's step: without
// a window manager a click on a bar activates nothing, and the current
// window's step was taken back (and that window then closed without asking,
// its change lost). A choice that reaches the bars while a modal dialog is
// up (a screen reader acts on the items of a blocked bar) is refused, not
// run after the dialog on what it did.
TEST_F(Windows, AMenuActsOnTheWindowWhoseBarItWasChosenIn)
{
    WindowRef a = OpenFromMenu("Garden Path");
    ASSERT_NE(a, nullptr);
    WindowRef b = OpenFromMenu("Garden Shed");
    ASSERT_NE(b, nullptr);
    Settle();
    std::vector<UInt16> aBefore, bBefore;
    ASSERT_EQ(StrokeIn(a, QPoint(300, 200), aBefore), "") << "Garden Path";
    ASSERT_EQ(StrokeIn(b, QPoint(300, 200), bBefore), "") << "Garden Shed";
    const std::vector<UInt16> bStroked = CellsOf(b);
    ASSERT_EQ(levelEDIT->window, b);

    // Undo reached while an alert is up, as a screen reader presses it.
    static QAction* undoItem = nullptr;
    undoItem = FindBarItem(b, "Edit", "Undo").item;
    ASSERT_NE(undoItem, nullptr) << "no Edit > Undo in the bar";
    NQP_ResponderQueue(act::Call([](NQPWindow*) { undoItem->trigger(); }));
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    AlertDialog("A message", "", "OK");
    EXPECT_FALSE(NQP_MenuChoicePending()) << "a choice made under the alert was kept";
    Passes(3);
    EXPECT_EQ(CellsOf(b), bStroked) << "a choice made under the alert took back the step after it";

    // Window A's bar clicked while B is current, and Undo chosen in it with
    // Return: the pass takes the choice before the window system has told
    // of any activation that choosing may bring.
    const BarItem edit = FindBarItem(a, "Edit", "Undo");
    ASSERT_TRUE(edit.title && edit.item);
    ASSERT_TRUE(ClickOnServer(edit.bar->mapToGlobal(edit.bar->actionGeometry(edit.title).center())));
    QMenu* menu = edit.title->menu();
    ASSERT_TRUE(WaitFor([&] { return menu->isVisible() && QApplication::activePopupWidget() == menu; }))
        << "Edit did not open";
    menu->setActiveAction(edit.item);
    QKeyEvent choose(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(menu, &choose);
    ASSERT_TRUE(NQP_MenuChoicePending()) << "Return chose nothing";
    theEVENT.what = nullEvent;
    HandleEvents();
    EXPECT_EQ(CellsOf(a), aBefore) << "Garden Path's step was not taken back";
    EXPECT_EQ(CellsOf(b), bStroked) << "Garden Shed's step was taken back";
    Settle();
    EXPECT_EQ(RecordOfWindow(a)->windEditor.changed, 0) << "Garden Path is back at its saved state";

    // Garden Shed still asks before it closes.
    NQP_ResponderClear();
    NQP_ResponderQueue(PressCommand(FourCC("dont")));
    EXPECT_EQ(CloseLevelWindow(b), 1);
    EXPECT_EQ(DialogsSaying("Save changes to level \"Garden Shed\""), 1)
        << "Garden Shed closed without asking";
}

// The pixels the X server shows in a level window's content, next to the
// window's own 16-bit picture widened as the screen shows it; pixels under
// another window of ours are left out. Empty when they all agree.
std::string ShownAsDrawn(WindowRef window)
{
    NQPWindow* w = PlatformWindow(window);
    QWidget* frame = NQP_WindowFrameWidget(w);
    QWidget* content = NQP_WindowContentWidget(w);
    const NQPPixMap& map = NQP_GetWindowPort(w)->pixMap;
    if (map.pixelSize != 16) return "the window's picture is not 16-bit";
    const QRect area(content->mapToGlobal(QPoint(0, 0)),
                     QSize(std::min(content->width(), int(map.bounds.right - map.bounds.left)),
                           std::min(content->height(), int(map.bounds.bottom - map.bounds.top))));
    std::vector<QRect> covered;
    for (NQPWindow* other : Visible())
        if (other != w && Height(other) > Height(w)) covered.push_back(FrameOnServer(other));
    const QPoint at = content->mapTo(frame, QPoint(0, 0));
    xcb_get_image_reply_t* image = xcb_get_image_reply(
        X(),
        xcb_get_image(X(), XCB_IMAGE_FORMAT_Z_PIXMAP, xcb_window_t(frame->winId()), int16_t(at.x()),
                      int16_t(at.y()), uint16_t(area.width()), uint16_t(area.height()), ~0u),
        nullptr);
    if (!image) return "the server gave no picture";
    std::string differs;
    size_t compared = 0;
    if (image->depth != 24 || xcb_get_image_data_length(image) != area.width() * area.height() * 4) {
        differs = "the server's picture is not 24-bit";
    } else {
        const auto* shown = reinterpret_cast<const uint32_t*>(xcb_get_image_data(image));
        for (int y = 0; y < area.height() && differs.empty(); ++y) {
            const auto* row = reinterpret_cast<const uint16_t*>(static_cast<const char*>(map.baseAddr) +
                                                                size_t(y) * size_t(map.rowBytes));
            for (int x = 0; x < area.width(); ++x) {
                const QPoint global = area.topLeft() + QPoint(x, y);
                if (std::any_of(covered.begin(), covered.end(),
                                [&](const QRect& c) { return c.contains(global); }))
                    continue;
                const uint16_t p = row[x];
                const uint32_t want = uint32_t(Widen5((p >> 10) & 31)) << 16 |
                                      uint32_t(Widen5((p >> 5) & 31)) << 8 | Widen5(p & 31);
                ++compared;
                if ((shown[size_t(y) * size_t(area.width()) + size_t(x)] & 0xFFFFFF) != want) {
                    differs = "the pixel at " + std::to_string(x) + "," + std::to_string(y) + " differs";
                    break;
                }
            }
        }
    }
    std::free(image);
    if (differs.empty() && compared < size_t(area.width() * area.height() / 2))
        differs = "only " + std::to_string(compared) + " pixels could be compared";
    return differs;
}

// The same, once the program has painted and the server shows it.
std::string ShownAsDrawnSoon(WindowRef window)
{
    std::string differs;
    WaitFor([&] {
        if ((differs = ShownAsDrawn(window)).empty()) return true;
        Passes(1);
        NQP_WaitNextTick();
        return false;
    });
    return differs;
}

// What the screen shows of a level window is its picture, to the pixel, after
// it opened and after its whole view changed.
TEST_F(Windows, ALevelWindowShowsItsPictureToThePixel)
{
    WindowRef level = OpenFromMenu("Garden Path");
    ASSERT_NE(level, nullptr);
    Settle();
    EXPECT_EQ(ShownAsDrawnSoon(level), "") << "as it opened";
    JumpTo(8);
    Settle();
    EXPECT_EQ(ShownAsDrawnSoon(level), "") << "after a jump to the far corner";
}

// No window covers the menu bar of a window below it or the tools palette,
// and each lies on the screen with its title bar and close box, whatever the
// screen's size and the scale the desktop draws at (QT_SCALE_FACTOR=2 in one
// of the window managers' runs). The screen's size is in the server's pixels.
class FirstPlaces : public Windows, public ::testing::WithParamInterface<QSize>
{
  protected:
    // The server's pixels to one of the program's.
    static double Scale() { return qApp->devicePixelRatio(); }

    static ::testing::AssertionResult NothingCovered(const char* step)
    {
        // Places as the X server shows them: the program's own idea of a
        // window's place can lag the window manager's on a busy machine.
        const QRect screen(QPoint(0, 0), GetParam());
        NQPWindow* tools = PlatformWindow(toolsWINDOW.context.Window());
        for (NQPWindow* w : Visible()) {
            QWidget* frame = NQP_WindowFrameWidget(w);
            const QRect r = FrameOnServer(w);
            if (!screen.contains(r))
                return ::testing::AssertionFailure()
                       << step << ": \"" << frame->windowTitle().toStdString() << "\" leaves the screen at "
                       << r.x() << "," << r.y() << " " << r.width() << " x " << r.height();
            if (w != tools && r.intersects(FrameOnServer(tools)))
                return ::testing::AssertionFailure() << step << ": \"" << frame->windowTitle().toStdString()
                                                     << "\" covers the tools palette";
            for (NQPWindow* other : Visible()) {
                QMenuBar* bar = NQP_WindowMenuBar(other);
                if (other == w || !bar || Height(w) < Height(other)) continue;
                if (r.intersects(BarOnServer(other)))
                    return ::testing::AssertionFailure()
                           << step << ": \"" << frame->windowTitle().toStdString()
                           << "\" covers the menu bar of \""
                           << NQP_WindowFrameWidget(other)->windowTitle().toStdString() << "\" (" << r.x()
                           << "," << r.y() << " " << r.width() << " x " << r.height() << " over the bar at "
                           << BarOnServer(other).x() << "," << BarOnServer(other).y() << " "
                           << BarOnServer(other).width() << " x " << BarOnServer(other).height() << ")";
            }
        }
        return ::testing::AssertionSuccess();
    }

    // Where the server shows a level window's menu bar, and its view below it.
    static QRect BarOnServer(NQPWindow* w)
    {
        QMenuBar* bar = NQP_WindowMenuBar(w);
        const QRect client = ClientOnServer(w);
        return QRect(client.topLeft() + bar->mapTo(NQP_WindowFrameWidget(w), QPoint(0, 0)) * Scale(),
                     bar->size() * Scale());
    }
    static QRect ViewOnServer(NQPWindow* w)
    {
        const QRect client = ClientOnServer(w), bar = BarOnServer(w);
        return QRect(QPoint(client.left(), bar.bottom() + 1), client.bottomRight());
    }

    // Whether the server shows the frame of `w`, once mapped, wholly on the
    // screen, soon (a window manager may place it more than once); `at`:
    // where it stands last.
    static bool LiesOnTheScreenSoon(NQPWindow* w, QRect* at)
    {
        WaitUntilMapped(w);
        const QRect screen(QPoint(0, 0), GetParam());
        return WaitFor([&] {
            Passes(1);
            *at = FrameOnServer(w);
            return screen.contains(*at);
        });
    }

    // The Tutorial or Hot Keys chosen from the Help menu, once the server shows it.
    static NQPWindow* OpenHelp(MenuCommand command)
    {
        DoMenuCommand(kHelpMenuID, ItemOf(command));
        Settle();
        WindowRef help = helpWINDOW.context.Window();
        if (!help || !NQP_IsWindowVisible(PlatformWindow(help))) return nullptr;
        WaitUntilMapped(PlatformWindow(help));
        return PlatformWindow(help);
    }
};

TEST_P(FirstPlaces, NoWindowCoversAMenuBarOrTheToolsAndAllStayOnTheScreen)
{
    NQP_TestSetScreenArea(0, 0, int(GetParam().width() / Scale()), int(GetParam().height() / Scale()));
    // The Tutorial up first, as on the first start, and a level opened under it.
    ASSERT_NE(OpenHelp(MenuCommand::kTutorial), nullptr) << "Help > Tutorial showed no window";
    EXPECT_TRUE(NothingCovered("the Tutorial alone"));
    WindowRef first = OpenFromMenu("Garden Path");
    ASSERT_NE(first, nullptr);
    Settle();
    EXPECT_TRUE(NothingCovered("the level under the Tutorial"));
    HelpWindow::Close();
    Settle();
    DoMenuCommand(kPsetsMenuID, 8);
    ASSERT_NE(psetWIND, nullptr);
    Settle();
    WaitUntilMapped(PlatformWindow(psetWIND));
    EXPECT_TRUE(NothingCovered("the piece-set palette"));
    const QRect palette = FrameOnServer(PlatformWindow(psetWIND));
    const QRect view = ViewOnServer(PlatformWindow(first));
    // Beside the level's view where the screen has room for both; where it
    // has not (twice the scale), over the least of it: beside it, pushed back
    // onto its edge, not below it over most of it.
    const QRect covered = palette & view;
    const long long coveredArea = covered.isEmpty() ? 0 : (long long)covered.width() * covered.height();
    const long long mostCovered = GetParam().width() / Scale() >= 1280 ? 0 : view.width() * view.height() / 2;
    EXPECT_LE(coveredArea, mostCovered)
        << "the palette at " << palette.x() << "," << palette.y() << " covers " << covered.width() << " x "
        << covered.height() << " of the view at " << view.x() << "," << view.y() << " " << view.width()
        << " x " << view.height();
    for (const MenuCommand command : {MenuCommand::kTutorial, MenuCommand::kHotKeys}) {
        const std::string step = std::string("Help > ") + MenuItemTitle(command);
        ASSERT_NE(OpenHelp(command), nullptr) << step << " showed no window";
        EXPECT_TRUE(NothingCovered(step.c_str()));
        SaveRootPicture(("windows-first-places-help-" + std::to_string(GetParam().width()) + "-" +
                         std::to_string(int(Scale())) + "x.png")
                            .c_str());
        HelpWindow::Close();
        Settle();
    }
    WindowRef second = OpenFromMenu("Garden Shed");
    ASSERT_NE(second, nullptr);
    Settle();
    // A second level window has a place clear of the first one's menu bar
    // where the screen holds it below that bar; at twice the scale on a
    // 1920 x 1080 screen (960 x 540) it does not, and the window only stays
    // on the screen.
    const QRect firstBar = BarOnServer(PlatformWindow(first));
    const QRect secondFrame = FrameOnServer(PlatformWindow(second));
    const bool roomBelowTheBar = firstBar.bottom() + 1 + secondFrame.height() <= GetParam().height();
    const auto placed = [&](const char* step) {
        if (roomBelowTheBar) return NothingCovered(step);
        const QRect r = FrameOnServer(PlatformWindow(second));
        if (QRect(QPoint(0, 0), GetParam()).contains(r)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << step << ": the second level window leaves the screen at " << r.x() << "," << r.y() << " "
               << r.width() << " x " << r.height();
    };
    EXPECT_TRUE(placed("a second level"));
    if (!psetWIND) DoMenuCommand(kPsetsMenuID, 8);
    Settle();
    EXPECT_TRUE(placed("the second level's palette"));
    SaveRootPicture(("windows-first-places-" + std::to_string(GetParam().width()) +
                     (UnderWindowManager() ? "-openbox" : "") + ".png")
                        .c_str());
}

// The Tutorial and Hot Keys lie on the screen with their page arrows inside
// them, on a screen smaller than their pages at the scale it draws at: the
// window is made to fit and shows its pages smaller, and Next clicked where
// it is shown turns the page.
TEST_P(FirstPlaces, TheHelpWindowLiesOnTheScreenWithItsArrows)
{
    NQP_TestSetScreenArea(0, 0, int(GetParam().width() / Scale()), int(GetParam().height() / Scale()));
    const QRect screen(QPoint(0, 0), GetParam());
    for (const MenuCommand command : {MenuCommand::kTutorial, MenuCommand::kHotKeys}) {
        const std::string step = std::string("Help > ") + MenuItemTitle(command);
        NQPWindow* help = OpenHelp(command);
        ASSERT_NE(help, nullptr) << step << " showed no window";
        const QRect frame = FrameOnServer(help), client = ClientOnServer(help);
        EXPECT_TRUE(screen.contains(frame)) << step << " leaves the screen at " << frame.x() << ","
                                            << frame.y() << " " << frame.width() << " x " << frame.height();
        int arrows = 0;
        QRect next;
        for (const NQPAccessiblePart& part : NQP_AccessibleParts(help)) {
            if (part.name != "Prev" && part.name != "Next") continue;
            ++arrows;
            const QRect r(client.topLeft() + QPoint(part.bounds.left, part.bounds.top) * Scale(),
                          QSize(part.bounds.right - part.bounds.left, part.bounds.bottom - part.bounds.top) *
                              Scale());
            EXPECT_TRUE(client.contains(r) && screen.contains(r))
                << step << ": " << part.name << " at " << r.x() << "," << r.y() << " " << r.width() << " x "
                << r.height() << ", the window's content at " << client.x() << "," << client.y() << " "
                << client.width() << " x " << client.height();
            if (part.name == "Next") next = r;
        }
        EXPECT_EQ(arrows, 2) << step << " has no page arrows";
        // A click on Next, where it is shown, turns the page.
        EXPECT_TRUE(ClickOnServer(next.center())) << "xdotool could not click";
        EXPECT_TRUE(WaitFor(
            [] {
                Passes(1);
                return helpSCREEN.page == 1;
            },
            10))
            << step << ": a click on Next at " << next.center().x() << "," << next.center().y()
            << " left page " << helpSCREEN.page + 1 << " shown";
        HelpWindow::Close();
        Settle();
    }
}

// A level window lies on the screen, its status strip with it, whatever the
// screen's size and scale: on a screen too small for the usual view it shows
// less of the level, and a click in the view's last row shown lands in the
// cell under the pointer.
TEST_P(FirstPlaces, ALevelWindowLiesOnTheScreenAndTakesAStrokeInItsLastRow)
{
    NQP_TestSetScreenArea(0, 0, int(GetParam().width() / Scale()), int(GetParam().height() / Scale()));
    const QRect screen(QPoint(0, 0), GetParam());
    WindowRef window = OpenFromMenu("Garden Path");
    ASSERT_NE(window, nullptr);
    Settle();
    NQPWindow* w = PlatformWindow(window);
    WaitUntilMapped(w);
    const QRect frame = FrameOnServer(w);
    EXPECT_TRUE(screen.contains(frame)) << "the level window leaves the screen at " << frame.x() << ","
                                        << frame.y() << " " << frame.width() << " x " << frame.height();
    QWidget* content = NQP_WindowContentWidget(w);
    const QRect client = ClientOnServer(w);
    const QRect view(client.topLeft() + content->mapTo(NQP_WindowFrameWidget(w), QPoint(0, 0)) * Scale(),
                     content->size() * Scale());
    EXPECT_TRUE(screen.contains(view)) << "the view at " << view.x() << "," << view.y() << " " << view.width()
                                       << " x " << view.height() << " leaves the screen";

    // One piece of the current layer as the brush, clicked near the view's
    // bottom edge: the level opens at its top-left corner, so the cell is
    // the one under the pointer's place in the view.
    LevelEditor& e = RecordOfWindow(window)->windEditor;
    Level& level = RecordOfWindow(window)->windLevel;
    SInt16 x = -1, y = -1;
    level.GetXY(&x, &y);
    ASSERT_EQ(x, 0);
    ASSERT_EQ(y, 0);
    ASSERT_EQ(level.pieceWidth, 32);
    ASSERT_EQ(level.pieceHeight, 32);
    const long piece = PieceOfCurrentLayer(window);
    ASSERT_NE(piece, 0) << "no piece on the current layer";
    e.ClearBuffer();
    e.SetBufferSize(1, 1);
    e.pieceBuff[0] = piece;
    const QPoint local(5 * 32 + 16, content->height() - 3);
    const SInt32 cell = SInt32(local.y() / 32) * level.sizeX + local.x() / 32;
    const std::vector<UInt16> before = CellsOf(window);
    if (UnderWindowManager()) ActivateByWindowManager(window);
    Settle();
    const QPoint at = view.topLeft() + local * Scale();
    ASSERT_TRUE(ClickOnServer(at)) << "xdotool could not click";
    const bool changed = WaitFor([&] {
        Passes(1);
        return CellsOf(window) != before;
    });
    ASSERT_TRUE(changed) << "a click at " << at.x() << "," << at.y() << " changed nothing";
    std::vector<UInt16> wanted = before;
    const size_t index = size_t(e.layer) * size_t(level.NumPieces()) + size_t(cell);
    wanted[index] = UInt16(piece);
    EXPECT_EQ(level.GetPiece(SInt8(e.layer), cell), UInt16(piece))
        << "the cell in row " << local.y() / 32 << ", column " << local.x() / 32 << " was not stroked";
    EXPECT_TRUE(CellsOf(window) == wanted) << "another cell than the one under the pointer changed";
}

// Resize Level lies on the screen with its fields and buttons, its map made
// smaller where the screen is, and Escape typed through the X server closes
// it as Cancel does.
TEST_P(FirstPlaces, TheResizeLevelDialogLiesOnTheScreenAndClosesByKeys)
{
    NQP_TestSetScreenArea(0, 0, int(GetParam().width() / Scale()), int(GetParam().height() / Scale()));
    static QRect screen;
    static std::string problems;
    static bool seen = false;
    screen = QRect(QPoint(0, 0), GetParam());
    problems.clear();
    seen = false;
    WindowRef level = OpenFromMenu("Garden Path");
    ASSERT_NE(level, nullptr);
    Settle();
    const SInt16 sizeX = RecordOfWindow(level)->windLevel.sizeX;
    NQP_ResponderClear();
    NQP_ResponderQueue(act::Call([](NQPWindow* w) {
        seen = true;
        WaitUntilMapped(w);
        QWidget* frame = NQP_WindowFrameWidget(w);
        const QRect outer = FrameOnServer(w), client = ClientOnServer(w);
        const auto at = [](const QRect& r) {
            return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
                   " x " + std::to_string(r.height());
        };
        if (!screen.contains(outer)) problems += " the dialog leaves the screen at " + at(outer) + ";";
        int parts = 0;
        for (QWidget* part : frame->findChildren<QWidget*>()) {
            if (!qobject_cast<QAbstractButton*>(part) && !qobject_cast<QLineEdit*>(part)) continue;
            if (!part->isVisible()) continue;
            ++parts;
            const QRect r(client.topLeft() + part->mapTo(frame, QPoint(0, 0)) * Scale(),
                          part->size() * Scale());
            if (!screen.contains(r))
                problems += " \"" + part->accessibleName().toStdString() + "\" (" +
                            part->metaObject()->className() + ") leaves the screen at " + at(r) + ";";
        }
        if (parts < 6) problems += " only " + std::to_string(parts) + " buttons and fields;";
        if (!WaitFor([&] { return FocusHolder() == w; }, 10)) problems += " it never got the keyboard;";
        if (std::system("xdotool key Escape") != 0) {
            problems += " xdotool could not type;";
            NQP_ResponderQueue(act::Key(27));
        }
    }));
    DoMenuCommand(MenuOf(MenuCommand::kResizeLevel), ItemOf(MenuCommand::kResizeLevel));
    Settle();
    EXPECT_TRUE(seen) << "Resize Level opened no dialog";
    EXPECT_EQ(problems, "");
    EXPECT_EQ(RecordOfWindow(level)->windLevel.sizeX, sizeX) << "Escape resized the level";
    EXPECT_FALSE(RecordOfWindow(level)->windEditor.changed) << "Escape changed the level";
    NQP_ResponderClear();
}

INSTANTIATE_TEST_SUITE_P(Screens, FirstPlaces,
                         ::testing::Values(QSize(1280, 800), QSize(1366, 768), QSize(1920, 1080)),
                         [](const auto& info) {
                             return std::to_string(info.param.width()) + "x" +
                                    std::to_string(info.param.height());
                         });

namespace {

NQPWindow* OverviewOnScreen()
{
    for (NQPWindow* w : Visible())
        if (IsOverviewWindow(EngineWindow(w))) return w;
    return nullptr;
}

bool OverviewChecked()
{
    return NQP_IsMenuItemChecked(GetMenuHandle(MenuOf(MenuCommand::kOverview)),
                                 ItemOf(MenuCommand::kOverview));
}

// A rectangle as its size and place, for a failure.
std::string PlaceOf(const QRect& r)
{
    return std::to_string(r.width()) + "x" + std::to_string(r.height()) + "+" + std::to_string(r.x()) + "+" +
           std::to_string(r.y());
}

// Whether the server shows the Overview clear of the pieces palette, soon.
::testing::AssertionResult ClearOfThePalette(NQPWindow* overview, NQPWindow* palette)
{
    QRect at, beside;
    if (WaitFor([&] {
            Passes(1);
            at = FrameOnServer(overview);
            beside = FrameOnServer(palette);
            return !at.intersects(beside);
        }))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the overview at " << PlaceOf(at) << " lies over the pieces palette at " << PlaceOf(beside);
}

// Two levels whose overviews differ in size, written into the levels file
// and taken out again.
const std::vector<std::pair<std::string, std::pair<SInt16, SInt16>>> kOverviewLevels = {
    {"Overview Small", {20, 14}}, {"Overview Large", {300, 200}}};

::testing::AssertionResult WriteOverviewLevels()
{
    for (const auto& [name, size] : kOverviewLevels)
        if (!WriteGardenPathCopy(name, size.first, size.second))
            return ::testing::AssertionFailure() << "could not write " << name;
    BuildLevelMenu();
    return ::testing::AssertionSuccess();
}

// Hides the shown Overview, opens the pieces palette, and shows the Overview
// again: the server must show it clear of the palette. Leaves it hidden.
void HideShowAgainBesideThePalette(SInt16 overviewItem)
{
    DoMenuCommand(kViewMenuID, overviewItem);
    ASSERT_FALSE(OverviewShown());
    DoMenuCommand(kPsetsMenuID, ItemOf(MenuCommand::kSelectPieces));
    ASSERT_NE(psetWIND, nullptr) << "Select Pieces opened no palette";
    NQPWindow* palette = PlatformWindow(psetWIND);
    WaitUntilMapped(palette);
    Settle();
    DoMenuCommand(kViewMenuID, overviewItem);
    ASSERT_TRUE(OverviewShown());
    NQPWindow* overview = OverviewOnScreen();
    ASSERT_NE(overview, nullptr);
    WaitUntilMapped(overview);
    EXPECT_TRUE(ClearOfThePalette(overview, palette));
    DoMenuCommand(kViewMenuID, overviewItem);
}

void RemoveOverviewLevels()
{
    std::error_code ignored;
    for (const auto& [name, size] : kOverviewLevels)
        std::filesystem::remove(std::string(levelsFILE) + "/" + name + ".plist", ignored);
    BuildLevelMenu();
}

} // namespace

// The Overview shown for a small level, then for a larger one, where it
// grows: placed again as it grows, wholly on the screen and clear of the
// level window's menu bar; View > Overview's check follows whether it shows.
TEST_F(Windows, TheOverviewStaysOnTheScreenClearOfTheMenuBarAsItGrows)
{
    ASSERT_TRUE(WriteOverviewLevels());
    const SInt16 overviewItem = ItemOf(MenuCommand::kOverview);
    for (const auto& [name, size] : kOverviewLevels) {
        WindowRef level = OpenFromMenu(name.c_str());
        ASSERT_NE(level, nullptr) << name;
        Settle();
        if (!OverviewShown()) DoMenuCommand(kViewMenuID, overviewItem);
        ASSERT_TRUE(OverviewShown()) << name;
        EXPECT_TRUE(OverviewChecked()) << "View > Overview unchecked while the overview shows";
        NQPWindow* overview = OverviewOnScreen();
        ASSERT_NE(overview, nullptr);
        WaitUntilMapped(overview);
        QMenuBar* bar = NQP_WindowMenuBar(PlatformWindow(level));
        ASSERT_NE(bar, nullptr);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        const QRect barOnScreen(bar->mapToGlobal(QPoint(0, 0)), bar->size());
        QRect at;
        const bool placed = WaitFor([&] {
            Passes(1);
            const NQPRect b = NQP_GetWindowPortBounds(overview);
            at = FrameOnServer(overview);
            return b.right - b.left >= size.first / 20 && screen.contains(at) && !at.intersects(barOnScreen);
        });
        EXPECT_TRUE(placed) << name << ": the overview at " << PlaceOf(at) << ", the screen "
                            << PlaceOf(screen) << ", the level window's menu bar " << PlaceOf(barOnScreen);
    }
    DoMenuCommand(kViewMenuID, overviewItem);
    EXPECT_FALSE(OverviewShown());
    EXPECT_FALSE(OverviewChecked()) << "View > Overview checked while the overview is hidden";
    CloseAllLevelWindows();
    RemoveOverviewLevels();
}

// The program asks whether a window stands where the designer dragged it
// whenever it places a window: here at every move the window manager reports.
class AskedAtEveryMove : public QObject
{
  public:
    explicit AskedAtEveryMove(NQPWindow* w) : window(w) {}
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Move) NQP_WindowMovedByUser(window);
        return false;
    }

  private:
    NQPWindow* window;
};

// Two levels of different sizes brought forward in turn while the window
// manager is too busy to move the Overview (stopped): the Overview is placed
// twice before the first move is reported, and that late report, of a place
// the program itself asked, is not the designer's drag. The Overview shown
// again then still opens clear of the pieces palette.
TEST_F(Windows, AnOverviewPlacedTwiceBeforeTheWindowManagerMovesItIsNotTakenAsDragged)
{
    // Where none runs, the places come at once and the same holds.
    const char* named = std::getenv("TARN_TEST_WM_PID");
    const pid_t manager = UnderWindowManager() && named ? pid_t(std::atoi(named)) : 0;
    if (UnderWindowManager()) {
        ASSERT_GT(manager, 0) << "TARN_TEST_WM_PID names no window manager";
    }
    ASSERT_TRUE(WriteOverviewLevels());
    WindowRef small = OpenFromMenu("Overview Small");
    ASSERT_NE(small, nullptr);
    Settle();
    WindowRef large = OpenFromMenu("Overview Large");
    ASSERT_NE(large, nullptr);
    Settle();
    const SInt16 overviewItem = ItemOf(MenuCommand::kOverview);
    if (!OverviewShown()) DoMenuCommand(kViewMenuID, overviewItem);
    ASSERT_TRUE(OverviewShown());
    NQPWindow* overview = OverviewOnScreen();
    ASSERT_NE(overview, nullptr);
    WaitUntilMapped(overview);
    // Where the server shows the Overview of the large level, known to the program too.
    const auto settled = [&] {
        return WaitFor([&] {
            Passes(1);
            const NQPRect b = NQP_GetWindowContentBounds(overview);
            const QRect client = ClientOnServer(overview);
            return b.left == client.x() && b.top == client.y() && b.right - b.left == client.width();
        });
    };
    ASSERT_TRUE(settled()) << "the program never saw the Overview where the server shows it";
    ASSERT_FALSE(NQP_WindowMovedByUser(overview)) << "no one dragged the Overview yet";

    AskedAtEveryMove asking(overview);
    NQP_WindowFrameWidget(overview)->installEventFilter(&asking);
    if (manager > 0) {
        ASSERT_EQ(kill(manager, SIGSTOP), 0);
    }
    for (WindowRef front : {small, large}) {
        SelectLevelWindow(front);
        Settle();
    }
    if (manager > 0) kill(manager, SIGCONT);
    const bool caughtUp = settled();
    NQP_WindowFrameWidget(overview)->removeEventFilter(&asking);
    EXPECT_TRUE(caughtUp) << "the Overview never came to where the program put it";
    EXPECT_FALSE(NQP_WindowMovedByUser(overview))
        << "the window manager's late moves were taken as the designer's drag";

    ASSERT_NO_FATAL_FAILURE(HideShowAgainBesideThePalette(overviewItem));
    CloseAllLevelWindows();
    RemoveOverviewLevels();
}

// The Overview of a level larger than any screen, shown from the View menu,
// lies wholly on the screen, whatever places its window manager gives it.
TEST_P(FirstPlaces, TheOverviewLiesOnTheScreen)
{
    NQP_TestSetScreenArea(0, 0, int(GetParam().width() / Scale()), int(GetParam().height() / Scale()));
    const QRect screen(QPoint(0, 0), GetParam());
    ASSERT_TRUE(WriteGardenPathCopy("Overview Placed", 300, 200));
    BuildLevelMenu();
    WindowRef level = OpenFromMenu("Overview Placed");
    ASSERT_NE(level, nullptr);
    Settle();
    if (!OverviewShown()) DoMenuCommand(kViewMenuID, ItemOf(MenuCommand::kOverview));
    ASSERT_TRUE(OverviewShown());
    NQPWindow* overview = OverviewOnScreen();
    ASSERT_NE(overview, nullptr);
    QRect at;
    const bool placed = LiesOnTheScreenSoon(overview, &at);
    EXPECT_TRUE(placed) << "the overview at " << PlaceOf(at) << " leaves the screen " << PlaceOf(screen)
                        << "; the level window at " << PlaceOf(FrameOnServer(PlatformWindow(level)));
    DoMenuCommand(kViewMenuID, ItemOf(MenuCommand::kOverview));
    CloseAllLevelWindows();
    std::error_code ignored;
    std::filesystem::remove(std::string(levelsFILE) + "/Overview Placed.plist", ignored);
    BuildLevelMenu();
}

// The Overview shown while the pieces palette stands beside the level
// window, where the Overview would stand too, opens clear of the palette:
// also when it was shown before the palette opened, and is shown again.
TEST_F(Windows, TheOverviewOpensClearOfThePiecesPalette)
{
    WindowRef level = OpenFromMenu("Garden Path");
    ASSERT_NE(level, nullptr);
    Settle();
    const SInt16 overviewItem = ItemOf(MenuCommand::kOverview);
    if (!OverviewShown()) DoMenuCommand(kViewMenuID, overviewItem);
    ASSERT_TRUE(OverviewShown());
    WaitUntilMapped(OverviewOnScreen());
    ASSERT_NO_FATAL_FAILURE(HideShowAgainBesideThePalette(overviewItem));
    EXPECT_FALSE(OverviewShown());
}

namespace {

// How long the keyboard may take to reach a window on a busy machine: a
// wait ends as soon as it is there.
constexpr double kKeysWait = 30;

std::string KeysHolder()
{
    NQPWindow* w = FocusHolder();
    return w ? "\"" + NQP_WindowFrameWidget(w)->windowTitle().toStdString() + "\""
             : std::string("no window of ours");
}

bool TakesKeys(NQPWindow* w)
{
    return WaitFor([&] { return FocusHolder() == w; }, kKeysWait);
}

std::string escapeProblem;
bool dialogSeen = false;

// Escape typed through the X server once the dialog holds the keyboard.
void EscapeOnceItHoldsTheKeyboard(NQPWindow* w)
{
    dialogSeen = true;
    WaitUntilMapped(w);
    if (!TakesKeys(w)) {
        escapeProblem = "New Levels File's dialog never got the keyboard (it is with " + KeysHolder() + ")";
        NQP_ResponderQueue(act::Key(27));
        return;
    }
    if (std::system("xdotool key Escape") != 0) escapeProblem = "xdotool could not type";
}

NQPWindow* TutorialWindow()
{
    return helpWINDOW.context.Window() ? PlatformWindow(helpWINDOW.context.Window()) : nullptr;
}

} // namespace

// With no level window open the designer works in the launch palette: the
// Tutorial of the first start and a dialog the palette opens, each closed by
// Escape typed through the X server, give the keyboard back to it, with or
// without a window manager; without one the server would leave it on the
// root window, where every key is lost.
TEST_F(Windows, AWindowClosedOverTheLaunchPaletteGivesItTheKeyboardBack)
{
    CloseAllLevelWindows();
    if (!launchWINDOW.IsVisible()) launchWINDOW.Show();
    Settle();
    NQPWindow* launch = PlatformWindow(launchWINDOW.context.Window());
    ASSERT_NE(launch, nullptr);
    WaitUntilMapped(launch);
    ASSERT_TRUE(TakesKeys(launch)) << "the launch palette did not take the keyboard as it showed (it is with "
                                   << KeysHolder() << ")";

    HelpWindow::Init("Tutorial");
    Settle();
    ASSERT_NE(TutorialWindow(), nullptr);
    WaitUntilMapped(TutorialWindow());
    // A window manager that keeps a window a program shows from taking the
    // keyboard (xfwm4) gives it as the designer clicks the window.
    if (!WaitFor([&] { return FocusHolder() == TutorialWindow(); }, 3))
        ActivateByWindowManager(helpWINDOW.context.Window());
    ASSERT_TRUE(TakesKeys(TutorialWindow())) << "the Tutorial did not take the keyboard as it opened";
    ASSERT_EQ(std::system("xdotool key Escape"), 0);
    ASSERT_TRUE(WaitFor(
        [] {
            Passes(1);
            return TutorialWindow() == nullptr;
        },
        kKeysWait))
        << "Escape did not close the Tutorial";
    EXPECT_TRUE(TakesKeys(launch)) << "after the Tutorial closed the keyboard is with " << KeysHolder()
                                   << ", not the launch palette";

    dialogSeen = false;
    escapeProblem.clear();
    NQP_ResponderClear();
    NQP_ResponderQueue(act::Call(EscapeOnceItHoldsTheKeyboard));
    // The Escape typed comes through the X server in its own time: the
    // dialog's loop runs until it ends, up to a bound only a lost key reaches.
    NQP_ResponderQueue(act::Wait(int(kKeysWait * 1000)));
    Menu_NewLevelsFile();
    Settle();
    EXPECT_TRUE(dialogSeen) << "New Levels File opened no dialog";
    EXPECT_EQ(escapeProblem, "");
    for (const NQPDialogRecord& r : NQP_ResponderRecords())
        EXPECT_FALSE(r.unanswered) << "\"" << r.name << "\" stayed up after Escape";
    NQP_ResponderClear();
    EXPECT_TRUE(TakesKeys(launch)) << "after New Levels File's dialog closed the keyboard is with "
                                   << KeysHolder() << ", not the launch palette";
}

// The Edit menu's Undo item as it reads, " (dimmed)" where it cannot be chosen.
std::string UndoWords()
{
    MenuRef menu = GetMenuHandle(kEditMenuID);
    if (!menu) return "(no Edit menu)";
    Str255 text;
    GetMenuItemText(menu, ItemOf(MenuCommand::kUndo), text);
    return std::string(reinterpret_cast<const char*>(text) + 1, text[0]) +
           (IsMenuItemEnabled(menu, ItemOf(MenuCommand::kUndo)) ? "" : " (dimmed)");
}

// The world shown by its key from a level window, hidden by it and shown
// again from the level window, holds the keyboard wherever the server's
// focus puts it: Ctrl+Z typed through the server takes its step back, never
// the level window's, whatever the window manager.
TEST_F(Windows, TheWorldShownAgainFromALevelWindowTakesCtrlZ)
{
    // The program's passes run until `done` holds: the server and the window manager act in their own time.
    const auto until = [](auto done) {
        return WaitFor(
            [&] {
                Passes(1);
                return done();
            },
            kKeysWait);
    };
    WindowRef level = OpenFromMenu("Garden Path");
    ASSERT_NE(level, nullptr);
    Settle();
    WaitUntilMapped(PlatformWindow(level));
    ASSERT_TRUE(until([&] { return FocusHolder() == PlatformWindow(level); }))
        << "the level window never took the keyboard (it is with " << KeysHolder() << ")";
    const auto type = [](const char* keys) {
        return std::system((std::string("xdotool key ") + keys).c_str()) == 0;
    };
    // The world holds the keyboard and keeps it a few passes, as long as a
    // hand takes to type the next key: a window manager may hand it back
    // just after it gave it.
    const auto worldTakes = [&] {
        const auto holds = [] {
            return WorldHoldsKeyboard() && FocusHolder() && IsWorldWindow(EngineWindow(FocusHolder()));
        };
        return until([&] {
            if (!holds()) return false;
            Passes(6);
            return holds();
        });
    };
    const auto placed = [] {
        WorldPlaces places;
        LoadWorldPlaces(levelsFILE, &places, nullptr);
        return places.places.size();
    };
    ASSERT_EQ(placed(), 0u);
    ASSERT_TRUE(type("ctrl+shift+w"));
    ASSERT_TRUE(worldTakes()) << "the world's key did not give the world the keyboard (it is with "
                              << KeysHolder() << ")";
    // A step in the world: the chosen level moved a cell down by the keys.
    ASSERT_TRUE(type("alt+Down"));
    ASSERT_TRUE(until([&] { return placed() == 1; })) << "Alt+Down moved no level";
    // Hidden by its key, and shown again from the level window by it.
    ASSERT_TRUE(type("ctrl+shift+w"));
    ASSERT_TRUE(until([] { return !WorldShown(); })) << "the world's key did not hide the world";
    ASSERT_TRUE(until([&] { return FocusHolder() == PlatformWindow(level); }))
        << "the level window did not take the keyboard back (it is with " << KeysHolder() << ")";
    ASSERT_TRUE(type("ctrl+shift+w"));
    ASSERT_TRUE(worldTakes()) << "the world shown again does not hold the keyboard (it is with "
                              << KeysHolder() << ")";
    ASSERT_TRUE(type("ctrl+z"));
    EXPECT_TRUE(until([&] { return placed() == 0; }))
        << "Ctrl+Z did not take the world's move back: Edit's first item reads \"" << UndoWords()
        << "\", the world " << (WorldHoldsKeyboard() ? "holds" : "does not hold")
        << " the keyboard, which is with " << KeysHolder();
    CloseWorld();
    Settle();
}

// The pieces palette that F6 typed in a level window opens lies on the
// screen with its title bar, whatever the screen's size and the scale the
// desktop draws at: at 1366 x 768 at twice the scale beside a level window
// made to fit the screen, where a window manager may frame it lower than the
// program asked.
TEST_P(FirstPlaces, ThePiecesPaletteOpenedByF6LiesOnTheScreen)
{
    NQP_TestSetScreenArea(0, 0, int(GetParam().width() / Scale()), int(GetParam().height() / Scale()));
    const QRect screen(QPoint(0, 0), GetParam());
    ClosePieceSetWindow();
    WindowRef level = OpenFromMenu("Garden Path");
    ASSERT_NE(level, nullptr);
    Settle();
    NQPWindow* w = PlatformWindow(level);
    WaitUntilMapped(w);
    if (UnderWindowManager()) ActivateByWindowManager(level);
    ASSERT_TRUE(TakesKeys(w)) << "the level window does not take the keyboard; it is with " << KeysHolder();
    ASSERT_EQ(std::system("xdotool key F6"), 0);
    ASSERT_TRUE(WaitFor(
        [] {
            Passes(1);
            return psetWIND && NQP_IsWindowVisible(PlatformWindow(psetWIND));
        },
        kKeysWait))
        << "F6 opened no palette";
    NQPWindow* palette = PlatformWindow(psetWIND);
    QRect at;
    const bool placed = LiesOnTheScreenSoon(palette, &at);
    EXPECT_TRUE(placed) << "the palette at " << PlaceOf(at) << " leaves the screen " << PlaceOf(screen)
                        << "; the level window at " << PlaceOf(FrameOnServer(w));
    CloseAllLevelWindows();
}

namespace {

// A window property of 32-bit values (empty when it is not set).
std::vector<uint32_t> Property32(xcb_window_t w, const char* name, xcb_atom_t type)
{
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(X(), xcb_get_property(X(), 0, w, Atom(name), type, 0, 16), nullptr);
    std::vector<uint32_t> values;
    if (r && r->format == 32) {
        const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r));
        values.assign(v, v + xcb_get_property_value_length(r) / 4);
    }
    std::free(r);
    return values;
}

// The window that holds the server's keyboard focus.
xcb_window_t FocusOnServer()
{
    QCoreApplication::processEvents();
    xcb_get_input_focus_reply_t* r = xcb_get_input_focus_reply(X(), xcb_get_input_focus(X()), nullptr);
    const xcb_window_t focus = r ? r->focus : 0;
    std::free(r);
    return focus;
}

// Who learns first that the game has ended: the editor's own notice, or a
// look at whether it still runs (a menu's, a test run's) made before it.
enum class FirstToKnow {
    TheNotice,
    ALook,
};

void PrintTo(FirstToKnow first, std::ostream* os)
{
    *os << (first == FirstToKnow::ALook ? "a look before the notice" : "the notice");
}

// The games this program started and that still run: its children running
// the game's executable, found whatever window holds the keyboard.
std::vector<pid_t> OurGames()
{
    char executable[PATH_MAX] = {};
    if (NQP_ResolveExecutable(PathOfFSRef(&mainApplFILE.ref).c_str(), executable, sizeof executable) != 0)
        return {};
    std::vector<pid_t> games;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path() / "exe", error).string() != executable || error)
            continue;
        // The parent's pid follows the name in brackets, after the state.
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const size_t named = line.rfind(')');
        if (named == std::string::npos) continue;
        std::istringstream rest(line.substr(named + 1));
        char state = 0;
        pid_t parent = 0;
        if (rest >> state >> parent && parent == getpid() && state != 'Z')
            games.push_back(pid_t(std::stoi(name)));
    }
    return games;
}

// The game a test run started, ended with the case however it went: a game
// left running would be the next case's, which would then see no launch.
class AfterATestRun : public Windows, public ::testing::WithParamInterface<FirstToKnow>
{
  protected:
    void TearDown() override
    {
        for (pid_t left : OurGames())
            if (left != game) kill(left, SIGTERM);
        if (game > 0) kill(game, SIGTERM);
        EXPECT_TRUE(WaitFor([&] {
            return OurGames().empty() && (game <= 0 || !NQP_IsLaunchedProcessRunning(game));
        })) << "the game did not end on SIGTERM";
        Windows::TearDown();
    }
    pid_t game = 0;
};

// The window that holds the server's keyboard, named for a failure by whose
// it is: the game's, one of ours, or another program's.
std::string FocusNamed(xcb_window_t focus, pid_t game)
{
    const std::string id = "window " + std::to_string(focus);
    if (focus == XCB_NONE) return "no window";
    if (focus == XCB_INPUT_FOCUS_POINTER_ROOT) return "the window under the pointer (PointerRoot)";
    if (focus == Root()) return "the root window";
    for (NQPWindow* x : Visible())
        if (TopOf(Id(x)) == TopOf(focus))
            return id + ", of the editor's \"" + NQP_WindowFrameWidget(x)->windowTitle().toStdString() + "\"";
    const std::vector<uint32_t> pid = Property32(TopOf(focus), "_NET_WM_PID", XCB_ATOM_CARDINAL);
    if (pid.size() != 1) return id + ", of a program that does not name its process";
    if (pid_t(pid[0]) == game) return id + ", the game's";
    return id + ", of process " + std::to_string(pid[0]) +
           (pid_t(pid[0]) == getpid() ? " (the editor's own)" : "") + ", not the game's (" +
           std::to_string(game) + ")";
}

// Waits until the game has ended, turning no event loop (so the editor has
// not noticed it yet), and leaves it unreaped.
bool EndedUnnoticed(pid_t pid)
{
    const long long until = SteadyMs() + (long long)(kHangSeconds * 1000);
    for (;;) {
        siginfo_t info{};
        if (waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
            return true;
        if (SteadyMs() > until) return false;
        usleep(10000);
    }
}

} // namespace

// Test Run plays the level in the game, whose window takes the keyboard; when
// the game ends and no window manager gives the keyboard on (the server
// leaves it on no window, where no key reaches any program), the level window
// takes it back, whoever learns first that the game has ended. Left out of
// the window managers' runs: each gives it back itself.
TEST_P(AfterATestRun, TheLevelWindowTakesTheKeyboardBackWhenTheGameEnds)
{
    WindowRef level = OpenFromMenu("Garden Path");
    ASSERT_NE(level, nullptr);
    Settle();
    NQPWindow* w = PlatformWindow(level);
    WaitUntilMapped(w);
    if (UnderWindowManager()) ActivateByWindowManager(level);
    ASSERT_TRUE(TakesKeys(w)) << "the level window does not take the keyboard; it is with " << KeysHolder();

    ASSERT_TRUE(OurGames().empty()) << "a game runs before the test run";
    DoMenuCommand(MenuOf(MenuCommand::kTestRun), ItemOf(MenuCommand::kTestRun));
    EXPECT_TRUE(NQP_ResponderRecords().empty()) << "Test Run showed a dialog";
    // The game the test run started: its process, then its window, named by
    // its process, holding the keyboard. The server's focus is read once for
    // each look: read twice, the keyboard may move between the two reads.
    ASSERT_TRUE(WaitFor([&] {
        Passes(1);
        const std::vector<pid_t> games = OurGames();
        if (games.size() == 1) game = games[0];
        return game > 0;
    })) << "Test Run started no game";
    ASSERT_TRUE(NQP_IsLaunchedProcessRunning(game)) << "the game " << game << " is not said to run";
    xcb_window_t shown = 0;
    const bool taken = WaitFor([&] {
        Passes(1);
        shown = FocusOnServer();
        if (shown <= XCB_INPUT_FOCUS_POINTER_ROOT || shown == Root()) return false;
        const std::vector<uint32_t> pid = Property32(TopOf(shown), "_NET_WM_PID", XCB_ATOM_CARDINAL);
        return pid.size() == 1 && pid_t(pid[0]) == game;
    });
    ASSERT_TRUE(taken) << "no window of the game took the keyboard; it is with " << FocusNamed(shown, game);

    ASSERT_EQ(kill(game, SIGTERM), 0);
    if (GetParam() == FirstToKnow::ALook) {
        ASSERT_TRUE(EndedUnnoticed(game)) << "the game did not end on SIGTERM";
        EXPECT_FALSE(NQP_IsLaunchedProcessRunning(game)) << "the game that ended is said to run";
    }
    EXPECT_TRUE(TakesKeys(w)) << "after the game ended the keyboard is with "
                              << FocusNamed(FocusOnServer(), game);
    EXPECT_TRUE(WaitFor([&] { return !NQP_IsLaunchedProcessRunning(game); })) << "the game did not end";
    game = 0;
    EXPECT_EQ(NQP_ActiveWindow(), w);
}

INSTANTIATE_TEST_SUITE_P(FirstToKnow, AfterATestRun,
                         ::testing::Values(FirstToKnow::TheNotice, FirstToKnow::ALook),
                         [](const auto& info) -> std::string {
                             return info.param == FirstToKnow::ALook ? "ALookBeforeTheNotice" : "TheNotice";
                         });

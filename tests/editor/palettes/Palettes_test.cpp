// The tools and launch palettes as a designer uses them: synthetic mouse
// input on the palette windows, passes of the main loop, pixels read back
// from GL, the commands and click sounds recorded.
#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <QMouseEvent>
#include <QMenuBar>
#include <QToolButton>
#include <QPalette>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "LaunchScreen.h"
#include "Menus.h"
#include "NQ_Audio.h"
#include "NQ_ImageUtilsOLD.h"
#include "NQ_Menus.h"
#include "NQ_ProgramUtils.h"
#include "NQP_Window.h"
#include "NQP_App.h"
#include "NQP_GL.h"
#include "NQP_Menus.h"
#include "NQP_Testing.h"
#include "NQ_Windows.h"
#include "ResponderActions.h"
#include "ToolsScreen.h"
#include "editor/GLPaletteKit.h"
#include "LevelCommands.h"
#include "LevelFiles.h"
#include "LevelsFileCommands.h"
#include "MenuIDs.h"
#include "Pictures.h"

using namespace editortest;

namespace {

int clicks = 0;
void CountClick(UInt32, UInt32, int, int, float, float, UInt8)
{
    ++clicks;
}

// What the palette asked of the commands, in order.
struct CommandLog
{
    std::vector<std::string> calls;
    bool newAnswer = false, openAnswer = false;
    void (*beforeNew)() = nullptr;
};
CommandLog commandLOG;

bool RecordNewLevelsFile()
{
    commandLOG.calls.push_back("NewLevelsFile");
    if (commandLOG.beforeNew) commandLOG.beforeNew();
    return commandLOG.newAnswer;
}
void RecordNewLevel()
{
    commandLOG.calls.push_back("NewLevel");
}
bool RecordOpenLevelsFile(const char* name)
{
    commandLOG.calls.push_back(std::string("OpenLevelsFile ") + name);
    return commandLOG.openAnswer;
}
void RecordOpenLevel(SInt16 item)
{
    commandLOG.calls.push_back("OpenLevel " + std::to_string(item));
}

// The GL surface of the palette window that covers a global point.
QWindow* SurfaceAt(QPoint global)
{
    for (QWindow* w : QGuiApplication::allWindows())
        if (w->surfaceType() == QSurface::OpenGLSurface && w->isVisible() &&
            QRect(w->mapToGlobal(QPoint(0, 0)), w->size()).contains(global))
            return w;
    return nullptr;
}

// A press goes to the palette under the pointer; its release goes to the same
// surface wherever the pointer is, as the window system's implicit grab does.
void Mouse(QPoint global, bool down);

// The pointer dragged with the button held.
void Drag(QPoint from, QPoint to)
{
    QWindow* surface = SurfaceAt(from);
    ASSERT_NE(surface, nullptr);
    QMouseEvent e(QEvent::MouseMove, surface->mapFromGlobal(QPointF(to)), QPointF(to), Qt::NoButton,
                  Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(surface, &e);
}

void Mouse(QPoint global, bool down)
{
    static QWindow* grabbed = nullptr;
    QWindow* surface = down || !grabbed ? SurfaceAt(global) : grabbed;
    grabbed = down ? surface : nullptr;
    ASSERT_NE(surface, nullptr) << "no palette at " << global.x() << ", " << global.y();
    const QPointF local = surface->mapFromGlobal(QPointF(global));
    QMouseEvent e(down ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, local, QPointF(global),
                  Qt::LeftButton, down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(surface, &e);
}

// A press and release on a palette while the editor is in the background.
void ClickInTheBackground(QPoint global)
{
    NQP_TestSetApplicationActive(false);
    QWindow* surface = SurfaceAt(global);
    ASSERT_NE(surface, nullptr);
    const QPointF local = surface->mapFromGlobal(QPointF(global));
    QMouseEvent press(QEvent::MouseButtonPress, local, QPointF(global), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(surface, &press);
    Passes(1);
    QMouseEvent release(QEvent::MouseButtonRelease, local, QPointF(global), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(surface, &release);
    Passes(1);
}

// The levels folder holds the levels files `names` (in Mac Roman) and no
// others: the rest wait in a folder beside it until RestoreLevelsFiles. The
// program lists them again as it does after a file is made or deleted.
std::string StashFolder()
{
    return LevelWindowEnvironment::Home().root + "/stashed-levels-files";
}
std::string LevelsFileDiskName(const std::string& name)
{
    const std::string file = name + ".tnhlevels";
    std::string disk;
    EXPECT_TRUE(MacRomanToDiskName(reinterpret_cast<const unsigned char*>(file.data()), file.size(), &disk));
    return disk;
}
void ListLevelsFiles(const std::vector<std::string>& names)
{
    namespace fs = std::filesystem;
    std::vector<std::string> wanted;
    for (const std::string& name : names)
        wanted.push_back(LevelsFileDiskName(name));
    fs::create_directories(StashFolder());
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(levelsFOLD, ec)) {
        const std::string file = entry.path().filename().string();
        if (entry.path().extension() == ".tnhlevels" &&
            std::find(wanted.begin(), wanted.end(), file) == wanted.end())
            fs::rename(entry.path(), StashFolder() + "/" + file);
    }
    for (const std::string& file : wanted) {
        if (fs::exists(StashFolder() + "/" + file))
            fs::rename(StashFolder() + "/" + file, levelsFOLD + "/" + file);
        else
            fs::create_directories(levelsFOLD + "/" + file);
    }
    BuildLevelFilesMenu();
}
// The levels folder as the sample game installed it.
void RestoreLevelsFiles()
{
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::exists(StashFolder(), ec)) return;
    for (const auto& entry : fs::directory_iterator(levelsFOLD, ec))
        if (entry.path().extension() == ".tnhlevels" && fs::is_empty(entry.path(), ec))
            fs::remove(entry.path(), ec);
    for (const auto& entry : fs::directory_iterator(StashFolder(), ec))
        fs::rename(entry.path(), levelsFOLD + "/" + entry.path().filename().string());
    fs::remove_all(StashFolder(), ec);
    BuildLevelFilesMenu();
}

::testing::AssertionResult Near(std::array<int, 3> got, std::array<int, 3> want, int tolerance = 3)
{
    for (int i = 0; i < 3; ++i)
        if (std::abs(got[size_t(i)] - want[size_t(i)]) > tolerance)
            return ::testing::AssertionFailure()
                   << "got (" << got[0] << ", " << got[1] << ", " << got[2] << ") want (" << want[0] << ", "
                   << want[1] << ", " << want[2] << ")";
    return ::testing::AssertionSuccess();
}

// A picture of one colour, with an opaque square in it, written as a PNG and
// loaded as the palettes load theirs.
void SolidImage(ImageGL* image, int size, std::array<UInt8, 3> colour, int squareFrom, int squareTo)
{
    std::vector<UInt8> rgba(size_t(size) * size_t(size) * 4, 0);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            UInt8* p = &rgba[(size_t(y) * size_t(size) + size_t(x)) * 4];
            const bool in = x >= squareFrom && x < squareTo && y >= squareFrom && y < squareTo;
            p[0] = colour[0], p[1] = colour[1], p[2] = colour[2], p[3] = in ? 255 : 0;
        }
    const std::string path = LevelWindowEnvironment::BuildDir() + "/palette-fixture.png";
    ASSERT_EQ(SavePNG(path.c_str(), rgba.data(), size, size, 0, nullptr, 0), 1);
    LoadImage(image, path.substr(0, path.size() - 4).c_str(), 1);
}

// Where a launch button's title leaves ink: the button drawn alone at `at`,
// with its title and without, compared pixel by pixel.
struct Ink
{
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    bool Any() const { return right >= 0; }
    int Height() const { return bottom - top + 1; }
};
Ink TitleInk(LaunchButton& b, const Rect& at)
{
    const Rect kept = b.bounds;
    b.bounds = at;
    auto draw = [&] {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        b.Draw();
    };
    const Snapshot with = Capture(launchWINDOW, draw);
    ImageGL none; // without a texture it draws nothing
    b.customImage = &none;
    const Snapshot without = Capture(launchWINDOW, draw);
    b.customImage = nullptr;
    b.bounds = kept;
    Ink ink;
    for (int y = 0; y < with.height; ++y)
        for (int x = 0; x < with.width; ++x)
            if (with.Rgb(x, y) != without.Rgb(x, y)) {
                ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y), ink.bottom = std::max(ink.bottom, y);
            }
    return ink;
}

// Runs the toolkit's events until `done` holds, waiting for them: the X
// server shows a change in its own time, a minute only if never.
template <class Done> bool EventsUntil(Done done)
{
    QElapsedTimer clock;
    clock.start();
    QTimer wake;
    while (!done()) {
        if (clock.elapsed() > 60000) return false;
        wake.start(5);
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// What the X server shows in a rectangle of the screen, as RGB rows, once it
// has taken every request of the program.
std::vector<std::array<int, 3>> ScreenPixels(const QRect& r)
{
    std::vector<std::array<int, 3>> pixels;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) return pixels;
    xcb_connection_t* c = x11->connection();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_get_image_reply_t* image =
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, int16_t(r.x()),
                                          int16_t(r.y()), uint16_t(r.width()), uint16_t(r.height()), ~0u),
                            nullptr);
    if (!image) return pixels;
    const uint8_t* data = xcb_get_image_data(image);
    if (image->depth == 24 && xcb_get_image_data_length(image) == r.width() * r.height() * 4)
        for (int i = 0; i < r.width() * r.height(); ++i)
            pixels.push_back({data[4 * i + 2], data[4 * i + 1], data[4 * i]});
    std::free(image);
    return pixels;
}

// The share of pixels of `got` within a few levels of `want`, leaving out
// those in `skip` (rectangle-relative indices).
double ShareAlike(const std::vector<std::array<int, 3>>& got, const std::vector<std::array<int, 3>>& want,
                  const std::vector<bool>& skip)
{
    if (got.size() != want.size() || got.empty()) return 0;
    size_t alike = 0, seen = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        if (skip[i]) continue;
        ++seen;
        bool near = true;
        for (size_t k = 0; k < 3; ++k)
            near = near && std::abs(got[i][k] - want[i][k]) <= 8;
        alike += near;
    }
    return seen ? double(alike) / double(seen) : 0;
}

class Palettes : public ::testing::Test
{
  protected:
    static constexpr QPoint kTools{12, 48};
    static constexpr QPoint kLaunch{60, 52};

    void SetUp() override
    {
        PALETTES_NEED_GL();
        // The launch palette as the start-up left it, before any test rebuilds it.
        static bool seen = false;
        if (!seen) {
            seen = true;
            startFileCount = levelFileCOUNT;
            startMenu = GetMenuHandle(200) != nullptr;
            startWidth = launchWINDOW.context.Width();
            for (UInt32 i = 0; i < launchSCREEN.buttons.Size(); ++i)
                startTitles.push_back(static_cast<const char*>(launchSCREEN.buttons[i].GetTitle()));
        }
        NQP_TestSetApplicationActive(true);
        playSound2DRECORDER = CountClick;
        launchCOMMANDS = {RecordNewLevelsFile, RecordNewLevel, RecordOpenLevelsFile, RecordOpenLevel};
        commandLOG = CommandLog{};
        clicks = 0;
        Passes(2);
    }
    void TearDown() override
    {
        CloseAllLevelWindows();
        RestoreLevelsFiles();
        playSound2DRECORDER = nullptr;
        launchCOMMANDS = {Menu_NewLevelsFile, Menu_NewLevel, Menu_OpenLevelsFile, Menu_OpenLevel};
        if (!launchWINDOW.IsVisible()) launchWINDOW.Show();
        Passes(2);
    }

    // A press and a release at a global point, with a pass after each.
    // Each seen by the palette: passes until the pass that took it has run.
    static void Click(QPoint global)
    {
        Mouse(global, true);
        PassesUntilTaken(kNQPMouseDownEvt);
        Mouse(global, false);
        PassesUntilTaken(kNQPMouseUpEvt);
        Passes(1);
    }
    // The windows' own events (activation, exposure) first, with the editor in front.
    static void Settle()
    {
        NQP_TestSetApplicationActive(true);
        for (int i = 0; i < 10; ++i) {
            Passes(1);
            NQP_WaitNextTick();
        }
    }
    static QPoint Tool(int i) { return kTools + QPoint(16, 32 * i + 16); }
    static QWidget* Frame(GLWindow& window)
    {
        return NQP_WindowFrameWidget(PlatformWindow(window.context.Window()));
    }

    static inline int startFileCount = -1, startWidth = -1;
    static inline bool startMenu = false;
    static inline std::vector<std::string> startTitles;
    static QPoint LaunchButtonAt(int left) { return kLaunch + QPoint(left + 64, 64); }
    static int ToolHighlighted()
    {
        int found = -1;
        for (UInt32 i = 0; i < toolsSCREEN.buttons.Size(); ++i)
            if (toolsSCREEN.buttons[i].pressed) found = found == -1 ? int(i) : -2;
        return found;
    }
    static void Rebuild(const std::vector<std::string>& names)
    {
        ListLevelsFiles(names);
        // The menu's rebuild replaces a shown palette; a hidden one is replaced here.
        if (!launchWINDOW.IsVisible()) LaunchWindow::Update();
        Passes(5); // the new window's own events first
    }
};

} // namespace

// ---- drawing ---------------------------------------------------------------------------------

TEST_F(Palettes, ASelectedDisabledToolDrawsDownFrameAndShiftedIconAtHalfAlpha)
{
    ToolButton& hand = toolsSCREEN.buttons[kHandTool];
    ImageGL savedIcon;
    SolidImage(&toolsSCREEN.downFrame, 32, {255, 0, 0}, 0, 32);
    toolsSCREEN.downFrame.SetBright(0.75f);
    SolidImage(&hand.titleImage, 32, {0, 0, 255}, 10, 18);
    hand.pressed = 1;
    hand.enabled = 0;
    const Snapshot s = Capture(toolsWINDOW, [&] {
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        hand.Draw();
    });
    const int top = 96;
    // The down frame at brightness 0.75 and alpha 0.5 over the white of the window.
    EXPECT_TRUE(Near(s.Rgb(2, top + 2), {223, 128, 128}));
    EXPECT_TRUE(Near(s.Rgb(10, top + 10), {223, 128, 128})) << "the icon moved off its own place";
    EXPECT_TRUE(Near(s.Rgb(11, top + 11), {111, 64, 191})) << "the icon moved 1 right and down, half alpha";
    EXPECT_TRUE(Near(s.Rgb(18, top + 18), {111, 64, 191}));
    EXPECT_FLOAT_EQ(toolsSCREEN.downFrame.vars.alpha, 1.0f);
    EXPECT_FLOAT_EQ(hand.titleImage.vars.alpha, 1.0f);
    // The palette's own pictures again.
    LoadImage(&toolsSCREEN.downFrame, "Graphics/Tools/Button-Down", 0);
    toolsSCREEN.downFrame.SetBright(0.75f);
    LoadImage(&hand.titleImage, "Graphics/Tools/Hand", 1);
    toolsSCREEN.EnableTools(0);
}

TEST_F(Palettes, DrawWithShadowDrawsAHalfBlackCopyBelowRightThenTheImage)
{
    ImageGL image;
    SolidImage(&image, 8, {0, 255, 0}, 0, 8);
    image.vars.alpha = 0.3f;
    const Snapshot s = Capture(toolsWINDOW, [&] {
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        DrawWithShadow(&image, Rect{10, 10, 18, 18}, 2, 2, 0.5f);
    });
    EXPECT_TRUE(Near(s.Rgb(10, 10), {0, 255, 0}));
    EXPECT_TRUE(Near(s.Rgb(17, 17), {0, 255, 0}));
    EXPECT_TRUE(Near(s.Rgb(19, 19), {128, 128, 128})) << "the shadow alone";
    EXPECT_TRUE(Near(s.Rgb(9, 9), {255, 255, 255}));
    EXPECT_FLOAT_EQ(image.vars.alpha, 1.0f);
    EXPECT_FLOAT_EQ(image.vars.red, 1.0f);
}

TEST_F(Palettes, LaunchButtonIconPlacementAndPressedDimming)
{
    struct Case
    {
        Rect bounds;
        UInt8 pressed;
        Rect icon;
    } cases[] = {
        {{0, 0, 128, 128}, 0, {20, 32, 84, 96}},
        {{0, 0, 128, 127}, 0, {20, 31, 84, 95}}, // the halving truncates
        {{0, 152, 128, 280}, 0, {20, 184, 84, 248}},
    };
    for (const Case& c : cases) {
        LaunchButton b;
        b.bounds = c.bounds;
        const Rect r = b.IconRect(64, 64);
        EXPECT_EQ(r.left, c.icon.left);
        EXPECT_EQ(r.top, c.icon.top);
        EXPECT_EQ(r.right, c.icon.right);
        EXPECT_EQ(r.bottom, c.icon.bottom);
    }

    Rebuild({});
    SolidImage(&launchSCREEN.levelsIcon, 64, {0, 255, 0}, 0, 64);
    ImageGL red;
    SolidImage(&red, 64, {255, 0, 0}, 0, 64);
    LaunchButton b;
    b.bounds = Rect{0, 0, 128, 128};
    Snapshot up = Capture(launchWINDOW, [&] { b.Draw(); });
    EXPECT_TRUE(Near(up.Rgb(32, 20), {0, 255, 0}));
    EXPECT_TRUE(Near(up.Rgb(95, 83), {0, 255, 0}));
    EXPECT_FALSE(Near(up.Rgb(96, 84), {0, 255, 0}));
    EXPECT_FALSE(Near(up.Rgb(31, 20), {0, 255, 0}));
    b.pressed = 1;
    Snapshot down = Capture(launchWINDOW, [&] { b.Draw(); });
    EXPECT_TRUE(Near(down.Rgb(34, 22), {0, 128, 0})) << "moved 2 right and down, dimmed";
    EXPECT_TRUE(Near(down.Rgb(97, 85), {0, 128, 0}));
    EXPECT_FALSE(Near(down.Rgb(33, 22), {0, 128, 0}));
    b.icon = &red;
    Snapshot own = Capture(launchWINDOW, [&] { b.Draw(); });
    EXPECT_TRUE(Near(own.Rgb(34, 22), {255, 0, 0})) << "New File's own picture is not dimmed";
    LoadImage(&launchSCREEN.levelsIcon, "Graphics/Launch/Levels", 1);
}

// ---- the tools palette -----------------------------------------------------------------------

TEST_F(Palettes, AtStartBothPalettesStandAtTheirPlaces)
{
    const NQPRect tools = NQP_GetWindowContentBounds(PlatformWindow(toolsWINDOW.context.Window()));
    EXPECT_EQ(tools.left, 12);
    EXPECT_EQ(tools.top, 48);
    EXPECT_EQ(tools.right - tools.left, 32);
    EXPECT_EQ(tools.bottom - tools.top, 128);
    const NQPRect launch = NQP_GetWindowContentBounds(PlatformWindow(launchWINDOW.context.Window()));
    EXPECT_EQ(launch.left, 60);
    EXPECT_EQ(launch.top, 52);
    EXPECT_EQ(launch.right - launch.left, LaunchWidth(levelFileCOUNT));
    EXPECT_EQ(launch.bottom - launch.top, 128);
    EXPECT_TRUE(launchWINDOW.IsVisible());
    EXPECT_EQ(ToolHighlighted(), kArrowTool);
    // A window manager that titles every window (i3) shows the tools palette's
    // title over its width and a frame: the program's name was cut to "Tarn Lev".
    const QWidget* frame = NQP_WindowFrameWidget(PlatformWindow(toolsWINDOW.context.Window()));
    const QString title = frame->windowTitle();
    EXPECT_FALSE(title.trimmed().isEmpty());
    EXPECT_LE(frame->fontMetrics().horizontalAdvance(title), 32 + 16) << title.toStdString();
    Capture(toolsWINDOW, [] { toolsSCREEN.Draw(); }).Save("palette-tools-start.png");
}

TEST_F(Palettes, WithoutALevelEditorAToolClickChangesNothingAndIsSilent)
{
    ASSERT_EQ(levelEDIT, nullptr);
    Click(Tool(kHandTool));
    Click(Tool(kArrowTool));
    EXPECT_EQ(ToolHighlighted(), kArrowTool);
    EXPECT_EQ(clicks, 0);
}

TEST_F(Palettes, PressingHandSetsTheToolOnThePressAndClicksEachTime)
{
    WindowRef w = OpenLevelWindow("Garden Path");
    ASSERT_NE(w, nullptr);
    ASSERT_NE(levelEDIT, nullptr);
    toolsSCREEN.EnableTools(1);
    Settle();
    clicks = 0; // the level opened on its Stamps layer with the layer's switch sound
    Mouse(Tool(kHandTool), true);
    Passes(1);
    EXPECT_EQ(ToolHighlighted(), kHandTool) << "on the press";
    EXPECT_EQ(levelEDIT->tool, kHandTool);
    EXPECT_EQ(levelEDIT->paletteTool, kHandTool);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(NQP_ActiveWindow(), PlatformWindow(w)) << "the level window stays active";
    Mouse(Tool(kHandTool), false);
    Passes(2);
    Click(Tool(kHandTool));
    EXPECT_EQ(ToolHighlighted(), kHandTool);
    EXPECT_EQ(clicks, 2) << "choosing it again clicks again";
    Capture(toolsWINDOW, [] { toolsSCREEN.Draw(); }).Save("palette-tools-hand.png");

    Passes(2); // a fire-on-press tool fires once more after the release
    // The editor's own tool stays while another window's editor is current.
    LevelEditor* first = levelEDIT;
    WindowRef second = OpenLevelWindow("Garden Shed");
    ASSERT_NE(second, nullptr);
    Passes(1);
    EXPECT_EQ(ToolHighlighted(), kHandTool);
    EXPECT_EQ(levelEDIT->paletteTool, 0);
    EXPECT_EQ(first->paletteTool, kHandTool);

    // The press of Arrow as the click handling asks for it, served in the same pass.
    Passes(3);
    levelEDIT->tool = kPickupTool;
    const int before = clicks;
    toolsSCREEN.PressArrow();
    ProcessScreens(); // the screens' step of the pass whose event dispatch asked
    EXPECT_EQ(ToolHighlighted(), kArrowTool);
    EXPECT_EQ(levelEDIT->tool, kArrowTool);
    EXPECT_EQ(clicks, before + 1);
}

// A press asked of a palette's button while the program idles, its passes
// left out for finding nothing, is served by the very next pass.
TEST_F(Palettes, APressAskedOfAnIdleProgramIsServedByTheNextPass)
{
    WindowRef w = OpenLevelWindow("Garden Path");
    ASSERT_NE(w, nullptr);
    toolsSCREEN.EnableTools(1);
    Settle();
    for (int i = 0; i < 30; ++i) { // idle with Arrow on: passes are left out
        Passes(1);
        NQP_WaitNextTick();
    }
    ASSERT_EQ(levelEDIT->tool, kArrowTool);
    const int before = clicks;
    toolsSCREEN.buttons[kHandTool].Press(1);
    Passes(1);
    EXPECT_EQ(ToolHighlighted(), kHandTool);
    EXPECT_EQ(levelEDIT->tool, kHandTool);
    EXPECT_EQ(clicks, before + 1);
}

// Pieces chosen in the palette window while another tool is on take the
// editor back to Arrow, as a click on Arrow does.
TEST_F(Palettes, ChoosingPiecesWithAnotherToolGoesBackToArrow)
{
    WindowRef w = OpenLevelWindow("Garden Path");
    ASSERT_NE(w, nullptr);
    toolsSCREEN.EnableTools(1);
    Settle();
    // A click on a piece, its release seen by the selection's own loop.
    auto choosePiece = [](int column) {
        QWidget* content = NQP_WindowContentWidget(PlatformWindow(psetWIND));
        EXPECT_TRUE(PressThenScriptedRelease(content, QPointF(column * 24 + 6, 6)));
        Passes(3);
    };
    int column = 2;
    for (UInt8 tool : {kPickupTool, kInfoTool, kHandTool}) {
        // The tool first: the piece-set window opens over the tools palette.
        Click(Tool(tool));
        ASSERT_EQ(levelEDIT->tool, tool);
        OpenPieceSetWindow();
        ASSERT_NE(psetWIND, nullptr);
        Passes(2);
        lastClick = 0xFFFFFFFF; // a new selection, not a second click in one
        choosePiece(++column);
        EXPECT_EQ(ToolHighlighted(), kArrowTool) << int(tool);
        EXPECT_EQ(levelEDIT->tool, kArrowTool) << int(tool);
        EXPECT_EQ(levelEDIT->paletteTool, kArrowTool) << int(tool);
        ClosePieceSetWindow();
        Passes(2);
    }
}

TEST_F(Palettes, EnableToolsHighlightsArrowAndDisablesTheOthers)
{
    WindowRef w = OpenLevelWindow("Garden Path");
    ASSERT_NE(w, nullptr);
    toolsSCREEN.EnableTools(1);
    Settle();
    Click(Tool(kInfoTool));
    ASSERT_EQ(ToolHighlighted(), kInfoTool);
    levelEDIT->tool = 2;
    toolsSCREEN.EnableTools(0);
    EXPECT_EQ(ToolHighlighted(), kArrowTool);
    EXPECT_EQ(toolsSCREEN.buttons[kArrowTool].enabled, 1);
    for (int i : {kPickupTool, kInfoTool, kHandTool})
        EXPECT_EQ(toolsSCREEN.buttons[UInt32(i)].enabled, 0) << i;
    EXPECT_EQ(levelEDIT->tool, 2) << "the editor's bytes are left alone";
    EXPECT_EQ(levelEDIT->paletteTool, kInfoTool);
    toolsSCREEN.EnableTools(1);
    EXPECT_EQ(ToolHighlighted(), kArrowTool);
    for (UInt32 i = 0; i < 4; ++i)
        EXPECT_EQ(toolsSCREEN.buttons[i].enabled, 1);
}

TEST(PalettesNeverOpened, CallsIntoThemDoNothing)
{
    ToolsScreen screen;
    screen.EnableTools(0);
    screen.EnableTools(1);
    screen.PressArrow();
    EXPECT_EQ(screen.buttons.Size(), 0u);
    LaunchWindow window;
    window.Show();
    window.Hide();
    EXPECT_FALSE(window.IsVisible());
}

// ---- the launch palette ----------------------------------------------------------------------

TEST_F(Palettes, TheLaunchPaletteIsSizedForItsLevelsFiles)
{
    Rebuild({});
    EXPECT_EQ(launchSCREEN.buttons.Size(), 1u);
    EXPECT_EQ(launchWINDOW.context.Width(), 128);
    EXPECT_EQ(launchWINDOW.context.Height(), 128);
    Capture(launchWINDOW, [] { launchSCREEN.Draw(); }).Save("palette-launch-empty.png");

    Rebuild({"Sample Adventure", "Caf\x8E", "Locked Keep"});
    ASSERT_EQ(launchSCREEN.buttons.Size(), 4u);
    EXPECT_EQ(launchWINDOW.context.Width(), 536);
    const int lefts[] = {0, 152, 280, 408};
    const char* titles[] = {"New File", "Caf\x8E", "Locked Keep", "Sample Adventure"};
    for (UInt32 i = 0; i < 4; ++i) {
        EXPECT_EQ(launchSCREEN.buttons[i].bounds.left, lefts[i]);
        EXPECT_EQ(std::string(static_cast<const char*>(launchSCREEN.buttons[i].GetTitle())), titles[i]);
    }
    Capture(launchWINDOW, [] { launchSCREEN.Draw(); }).Save("palette-launch-three.png");
    EXPECT_EQ(LaunchWidth(200), 126 * 128 + 152);
}

// While no level window is open the palette carries the menu bar: all nine
// menus stand on it in reach, none behind the bar's overflow button, with or
// without levels files, and the palette's own content keeps its size.
TEST_F(Palettes, TheLaunchPaletteShowsEveryMenuOfTheBar)
{
    for (const std::vector<std::string>& names : {std::vector<std::string>{}, {"Sample Adventure"}}) {
        Rebuild(names);
        SCOPED_TRACE(names.size());
        QWidget* frame = Frame(launchWINDOW);
        QMenuBar* bar = NQP_WindowMenuBar(PlatformWindow(launchWINDOW.context.Window()));
        ASSERT_NE(frame, nullptr);
        ASSERT_NE(bar, nullptr);
        const QList<QAction*> titles = bar->actions();
        ASSERT_EQ(titles.size(), 9);
        for (QAction* title : titles) {
            const QRect at = bar->actionGeometry(title);
            EXPECT_FALSE(at.isEmpty()) << title->text().toStdString() << " is behind the overflow";
            EXPECT_TRUE(bar->rect().contains(at)) << title->text().toStdString();
        }
        const auto* overflow = bar->findChild<QToolButton*>(QStringLiteral("qt_menubar_ext_button"));
        EXPECT_TRUE(!overflow || !overflow->isVisible());
        EXPECT_EQ(launchWINDOW.context.Width(), LaunchWidth(levelFileCOUNT));
        EXPECT_GE(frame->width(), LaunchWidth(levelFileCOUNT));
        frame->grab().save(
            QString::fromStdString("palette-launch-menubar-" + std::to_string(names.size()) + ".png"));
    }
}

TEST_F(Palettes, NewFileCallsNewLevelOnlyWhenAFileWasMade)
{
    Rebuild({"Sample Adventure"});
    Mouse(LaunchButtonAt(0), true);
    Passes(1);
    Capture(launchWINDOW, [] { launchSCREEN.Draw(); }).Save("palette-launch-new-held.png");
    Mouse(LaunchButtonAt(0), false);
    Passes(2);
    EXPECT_EQ(commandLOG.calls, std::vector<std::string>{"NewLevelsFile"});
    commandLOG = CommandLog{};
    commandLOG.newAnswer = true;
    Click(LaunchButtonAt(0));
    Passes(1);
    EXPECT_EQ(commandLOG.calls, (std::vector<std::string>{"NewLevelsFile", "NewLevel"}));
}

TEST_F(Palettes, AFileButtonOpensItsFileThenTheFirstLevel)
{
    const std::string longName(40, 'L');
    Rebuild({"Sample Adventure", longName});
    Click(LaunchButtonAt(280));
    Passes(1);
    EXPECT_EQ(commandLOG.calls, std::vector<std::string>{"OpenLevelsFile Sample Adventure"});
    commandLOG = CommandLog{};
    commandLOG.openAnswer = true;
    Click(LaunchButtonAt(152));
    Passes(1);
    EXPECT_EQ(commandLOG.calls, (std::vector<std::string>{"OpenLevelsFile " + longName,
                                                          "OpenLevel " + std::to_string(firstLevelITEM)}));
    EXPECT_EQ(std::string(static_cast<const char*>(launchSCREEN.buttons[1].GetTitle())).back(), '\xC9')
        << "shortened";

    commandLOG = CommandLog{};
    Mouse(LaunchButtonAt(280), true);
    Passes(1);
    Drag(LaunchButtonAt(280), LaunchButtonAt(280) + QPoint(200, 0));
    Passes(1);
    Mouse(LaunchButtonAt(280) + QPoint(200, 0), false);
    Passes(2);
    EXPECT_TRUE(commandLOG.calls.empty()) << "a release outside does nothing";
}

TEST_F(Palettes, MakingAFileFromThePaletteReplacesItsWindow)
{
    Rebuild({});
    WindowRef old = launchWINDOW.context.Window();
    commandLOG.beforeNew = [] {
        ListLevelsFiles({"Fresh"}); // rebuilds the palette as making a file does
        PushPort();
        SetPort_Window(launchWINDOW.context.Window());
        PopPort();
    };
    Click(LaunchButtonAt(0));
    Passes(1);
    EXPECT_EQ(commandLOG.calls, std::vector<std::string>{"NewLevelsFile"});
    EXPECT_FALSE(NQP_IsWindow(PlatformWindow(old)));
    EXPECT_EQ(launchWINDOW.context.Width(), 280);
    EXPECT_EQ(launchSCREEN.buttons.Size(), 2u);
}

TEST_F(Palettes, AHiddenLaunchPaletteNeitherDrawsNorTakesAClickAndLetsGoOfAPress)
{
    Rebuild({"Sample Adventure"});
    Mouse(LaunchButtonAt(0), true);
    Passes(1);
    ASSERT_EQ(launchSCREEN.buttons[0].pressed, 1);
    launchWINDOW.Hide();
    Passes(1);
    Mouse(LaunchButtonAt(0), false);
    Passes(1);
    EXPECT_EQ(launchSCREEN.buttons[0].pressed, 0);
    EXPECT_EQ(pressedCONTROL, nullptr);

    // The tools palette takes the next press.
    WindowRef w = OpenLevelWindow("Garden Path");
    ASSERT_NE(w, nullptr);
    toolsSCREEN.EnableTools(1);
    Settle();
    Click(Tool(kPickupTool));
    EXPECT_EQ(ToolHighlighted(), kPickupTool);
    EXPECT_TRUE(commandLOG.calls.empty());

    // A tool held while the level editor goes: New File then takes a press.
    Mouse(Tool(kInfoTool), true);
    Passes(1);
    CloseAllLevelWindows();
    launchWINDOW.Show();
    Passes(1);
    Mouse(Tool(kInfoTool), false);
    Passes(1);
    NQP_TestSetApplicationActive(true);
    Passes(3);
    Click(LaunchButtonAt(0));
    Passes(3);
    EXPECT_EQ(commandLOG.calls, std::vector<std::string>{"NewLevelsFile"});
}

TEST_F(Palettes, LaunchTitlesStayInTheirButtonsAndAShortOneKeepsItsSize)
{
    const std::string shortName = "Moor", longName = "Moorland Crossing",
                      name31 = "The Lanterns of Hollow Deep Pit";
    ASSERT_EQ(name31.size(), 31u);
    Rebuild({shortName, longName, name31});
    ASSERT_EQ(launchSCREEN.buttons.Size(), 4u);
    Capture(launchWINDOW, [] { launchSCREEN.Draw(); }).Save("palette-launch-titles.png");

    // Each title drawn alone on a button in the middle of the palette, with
    // room on both sides for ink that would leave it.
    const SInt16 left = SInt16((launchWINDOW.context.Width() - 128) / 2);
    const Rect middle{0, left, 128, SInt16(left + 128)};
    std::map<std::string, LaunchButton*> byName;
    for (UInt32 i = 0; i < launchSCREEN.buttons.Size(); ++i) {
        LaunchButton& b = launchSCREEN.buttons[i];
        byName[b.fullName] = &b;
        const std::string title = static_cast<const char*>(b.GetTitle());
        const Ink ink = TitleInk(b, middle);
        ASSERT_TRUE(ink.Any()) << "\"" << title << "\" leaves no ink";
        EXPECT_GE(ink.left, middle.left) << "\"" << title << "\"";
        EXPECT_LT(ink.right, middle.right) << "\"" << title << "\"";
    }
    ASSERT_EQ(byName.count(name31), 1u);

    // The short name at the GUI's size: as tall as the name rendered so.
    LaunchButton full;
    full.SetTitle(shortName.c_str());
    RGBAColorF& paint = mainGUI.imageBuff->paintColor;
    const RGBAColorF kept = paint;
    paint.red = paint.green = paint.blue = 1.0f;
    full.Render();
    paint = kept;
    EXPECT_EQ(TitleInk(*byName[shortName], middle).Height(), TitleInk(full, middle).Height());
    EXPECT_EQ(std::string(static_cast<const char*>(byName[shortName]->GetTitle())), shortName);

    // The 31-character name is shortened with an ellipsis (Mac Roman 0xC9),
    // and its button opens the file by its full name.
    LaunchButton& cut = *byName[name31];
    const std::string title = static_cast<const char*>(cut.GetTitle());
    ASSERT_GE(title.size(), 2u);
    EXPECT_EQ(title.back(), '\xC9');
    EXPECT_EQ(name31.compare(0, title.size() - 1, title, 0, title.size() - 1), 0) << title;
    Click(kLaunch + QPoint(cut.bounds.left + 64, 64));
    Passes(1);
    EXPECT_EQ(commandLOG.calls, std::vector<std::string>{"OpenLevelsFile " + name31});
}

namespace {

// What the test saw of the launch palette's place on the screen while the
// password prompt was up.
struct BehindTheDialog
{
    QRect area;                              // the palette's content on the screen
    std::vector<std::array<int, 3>> palette; // the palette as it draws itself
    std::vector<bool> skip;                  // pixels under other windows
    double shown = -1, uncovered = -1;       // shares of pixels like the palette's
    bool sawPalette = false, covered = false;
} behindDIALOG;

// Pixels of the palette's place under other windows (the prompt among them)
// are not looked at.
void SkipOtherWindows(const QWidget* cover)
{
    BehindTheDialog& b = behindDIALOG;
    QWidget* launchFrame = NQP_WindowFrameWidget(PlatformWindow(launchWINDOW.context.Window()));
    b.skip.assign(size_t(b.area.width() * b.area.height()), false);
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || w == launchFrame || w == cover) continue;
        const QRect over = w->frameGeometry() & b.area;
        for (int y = over.top(); y <= over.bottom(); ++y)
            for (int x = over.left(); x <= over.right(); ++x)
                b.skip[size_t((y - b.area.y()) * b.area.width() + (x - b.area.x()))] = true;
    }
}

// With the prompt up: what the palette, shown again as the level closed,
// shows; then the same after a window of one colour covered it and went.
void LookAtTheLaunchPalette(NQPWindow*)
{
    BehindTheDialog& b = behindDIALOG;
    b.sawPalette = launchWINDOW.IsVisible();
    SkipOtherWindows(nullptr);
    EventsUntil([&] { return ShareAlike(ScreenPixels(b.area), b.palette, b.skip) > 0.99; });
    b.shown = ShareAlike(ScreenPixels(b.area), b.palette, b.skip);

    QWidget cover(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                               Qt::WindowDoesNotAcceptFocus);
    QPalette colours;
    colours.setColor(QPalette::Window, QColor(255, 0, 255));
    cover.setPalette(colours);
    cover.setAutoFillBackground(true);
    cover.setGeometry(b.area);
    cover.show();
    const std::vector<std::array<int, 3>> magenta(b.skip.size(), {255, 0, 255});
    b.covered = EventsUntil([&] { return ShareAlike(ScreenPixels(b.area), magenta, b.skip) > 0.99; });
    cover.hide();
    EventsUntil([&] { return ShareAlike(ScreenPixels(b.area), b.palette, b.skip) > 0.99; });
    b.uncovered = ShareAlike(ScreenPixels(b.area), b.palette, b.skip);
}

} // namespace

TEST_F(Palettes, BehindAPasswordPromptTheLaunchPaletteShowsItself)
{
    Rebuild({"Locked Keep", "Sample Adventure"});
    Settle();
    BehindTheDialog& b = behindDIALOG;
    b = BehindTheDialog{};
    const NQPRect content = NQP_GetWindowContentBounds(PlatformWindow(launchWINDOW.context.Window()));
    b.area = QRect(content.left, content.top, content.right - content.left, content.bottom - content.top);
    const Snapshot drawn = Capture(launchWINDOW, [] { launchSCREEN.Draw(); });
    ASSERT_EQ(drawn.width * drawn.height, b.area.width() * b.area.height());
    for (int y = 0; y < drawn.height; ++y)
        for (int x = 0; x < drawn.width; ++x)
            b.palette.push_back(drawn.Rgb(x, y));
    SkipOtherWindows(nullptr);
    ASSERT_TRUE(EventsUntil([&] { return ShareAlike(ScreenPixels(b.area), b.palette, b.skip) > 0.99; }))
        << "the palette is on the screen before";
    int item = 0;
    for (UInt32 i = 1; i < launchSCREEN.buttons.Size(); ++i)
        if (launchSCREEN.buttons[i].fullName == "Locked Keep") item = firstFileITEM + int(i);
    ASSERT_NE(item, 0);

    // A level open hides the palette; File > Open Levels > Locked Keep closes
    // the level, which shows the palette, and asks for the password.
    ASSERT_NE(OpenLevelWindow("Garden Path"), nullptr);
    Settle();
    ASSERT_FALSE(launchWINDOW.IsVisible());
    launchCOMMANDS = {Menu_NewLevelsFile, Menu_NewLevel, Menu_OpenLevelsFile, Menu_OpenLevel};
    NQP_ResponderQueue(act::Call(LookAtTheLaunchPalette));
    NQP_ResponderQueue(act::Press(NQPCode("not!")));
    NQP_ChooseMenuItem(kLevelFilesMenuID, SInt16(item));
    Passes(4);
    EXPECT_EQ(NQP_ResponderPending(), 0) << "the password prompt came";

    EXPECT_TRUE(b.sawPalette);
    size_t looked = 0;
    for (bool s : b.skip)
        looked += !s;
    EXPECT_GT(looked, b.skip.size() / 2) << "most of the palette is clear of other windows";
    EXPECT_GT(b.shown, 0.99) << "the palette shows itself";
    EXPECT_TRUE(b.covered) << "the window of one colour never showed over the palette";
    EXPECT_GT(b.uncovered, 0.99) << "uncovered, the palette shows itself again";
    LevelWindowEnvironment::OpenSampleLevelsFile();
}

// ---- focus, the background, ports ----------------------------------------------------------------

TEST_F(Palettes, OnTheSampleGameTheLaunchPaletteOffersItsThreeLevelsFiles)
{
    EXPECT_EQ(startFileCount, 3);
    EXPECT_EQ(startWidth, 536);
    ASSERT_EQ(startTitles.size(), 4u);
    EXPECT_EQ(startTitles[0], "New File");
    // The files' titles come from menu 200, once start-up builds it.
    // In the order the menu lists them.
    if (startMenu) {
        std::vector<std::string> files(startTitles.begin() + 1, startTitles.end());
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, (std::vector<std::string>{"Locked Keep", "Sample Adventure", "Terrain Garden"}));
    }
}

TEST_F(Palettes, TheLaunchPaletteTakesTheFocusTheToolsPaletteNever)
{
    Rebuild({"Sample Adventure"});
    EXPECT_TRUE(Frame(toolsWINDOW)->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_FALSE(Frame(launchWINDOW)->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    NQPWindow* launch = PlatformWindow(launchWINDOW.context.Window());
    // Shown.
    launchWINDOW.Hide();
    Passes(1);
    launchWINDOW.Show();
    EXPECT_EQ(NQP_TestFocusAskedFor(), launch);
    // Clicked, after a level window took the focus.
    WindowRef w = OpenLevelWindow("Garden Path");
    ASSERT_NE(w, nullptr);
    Settle();
    ASSERT_EQ(NQP_TestFocusAskedFor(), PlatformWindow(w));
    Click(Tool(kHandTool));
    EXPECT_EQ(NQP_TestFocusAskedFor(), PlatformWindow(w)) << "the tools palette takes nothing";
    EXPECT_EQ(NQP_ActiveWindow(), PlatformWindow(w));
    // Opening the level hid the launch palette; shown again, and the level
    // brought to the front, so that the click reaches it with the level in front.
    EXPECT_FALSE(launchWINDOW.IsVisible());
    launchWINDOW.Show();
    Settle();
    Click(Tool(kHandTool)); // a press elsewhere first: the launch palette's own click must ask again
    Click(LaunchButtonAt(152));
    EXPECT_EQ(NQP_TestFocusAskedFor(), launch);
    EXPECT_EQ(NQP_ActiveWindow(), PlatformWindow(w)) << "the level window stays the current document";
}

TEST_F(Palettes, AClickInTheBackgroundOnlyBringsTheEditorForward)
{
    Rebuild({"Sample Adventure"});
    // With a level window: that window is activated, the tool stays.
    WindowRef w = OpenLevelWindow("Garden Path");
    ASSERT_NE(w, nullptr);
    toolsSCREEN.EnableTools(1);
    Settle();
    clicks = 0; // the level opened on its Stamps layer with the layer's switch sound
    launchWINDOW.Show();
    ASSERT_EQ(ToolHighlighted(), kArrowTool);
    ClickInTheBackground(Tool(kHandTool));
    EXPECT_EQ(NQP_TestFocusAskedFor(), PlatformWindow(w));
    EXPECT_EQ(ToolHighlighted(), kArrowTool);
    EXPECT_EQ(levelEDIT->tool, 0);
    EXPECT_EQ(clicks, 0);
    ClickInTheBackground(LaunchButtonAt(152));
    EXPECT_EQ(NQP_TestFocusAskedFor(), PlatformWindow(w)) << "the level window, not the launch palette";
    EXPECT_TRUE(commandLOG.calls.empty());

    // Without one: the launch palette.
    CloseAllLevelWindows();
    Passes(2);
    ClickInTheBackground(Tool(kHandTool));
    EXPECT_EQ(NQP_TestFocusAskedFor(), PlatformWindow(launchWINDOW.context.Window()));
    ClickInTheBackground(LaunchButtonAt(0));
    EXPECT_TRUE(commandLOG.calls.empty()) << "the click does nothing more";
    EXPECT_FALSE(NQP_Button());

    // In front again, the next click acts.
    Settle();
    Click(LaunchButtonAt(0));
    Passes(1);
    EXPECT_EQ(commandLOG.calls, std::vector<std::string>{"NewLevelsFile"});
}

TEST_F(Palettes, ADisposedWindowIsNeitherCurrentNorSavedAsAPort)
{
    Rebuild({});
    CGrafPtr before = nullptr, now = nullptr;
    GDHandle device = nullptr;
    GetGWorld(&before, &device);
    WindowRef old = launchWINDOW.context.Window();
    const SInt16 depth = PortStackSize();
    // The launch screen's Process runs with its window's port current, and
    // saved, when a command replaces the window.
    PushPort();
    SetPort_Window(old);
    PushPort();
    ListLevelsFiles({"Fresh"}); // rebuilds the palette as making a file does
    ASSERT_FALSE(NQP_IsWindow(PlatformWindow(old)));
    GetGWorld(&now, nullptr);
    EXPECT_EQ(now, nullptr) << "the current port was the disposed window's";
    // A dialog's push and pop.
    PushPort();
    SetPort_Window(launchWINDOW.context.Window());
    PopPort();
    GetGWorld(&now, nullptr);
    EXPECT_EQ(now, nullptr);
    PopPort();
    GetGWorld(&now, nullptr);
    EXPECT_EQ(now, nullptr) << "the saved port of the disposed window comes back as none";
    PopPort();
    GetGWorld(&now, nullptr);
    EXPECT_EQ(now, before);
    EXPECT_EQ(PortStackSize(), depth);
    Passes(2);
}

TEST_F(Palettes, AFrameLikeTheLastOneIsNotDrawnAgain)
{
    WindowRef w = OpenLevelWindow("Garden Path");
    ASSERT_NE(w, nullptr);
    toolsSCREEN.EnableTools(1);
    Settle();
    Passes(3);
    const int tools = ToolsWindow::framesDrawn, launch = LaunchWindow::framesDrawn;
    Passes(5);
    EXPECT_EQ(ToolsWindow::framesDrawn, tools) << "nothing changed";
    EXPECT_EQ(LaunchWindow::framesDrawn, launch);
    // A press changes what the tools palette shows.
    Click(Tool(kHandTool));
    Passes(2);
    EXPECT_GT(ToolsWindow::framesDrawn, tools);
    EXPECT_EQ(LaunchWindow::framesDrawn, launch);
    // Shown again, the launch palette is drawn again.
    launchWINDOW.Hide();
    Passes(1);
    launchWINDOW.Show();
    // The window system's expose comes when it comes: a minute only if never.
    for (const UInt32 until = TickCount() + 3600;
         LaunchWindow::framesDrawn == launch && TickCount() < until;) {
        Passes(1);
        NQP_WaitNextTick();
    }
    EXPECT_GT(LaunchWindow::framesDrawn, launch);
    // The window system may expose a window it just mapped more than once (a
    // loaded machine delivers them apart): each expose draws. Once they stop,
    // a frame like the last one is not drawn again.
    int shown = LaunchWindow::framesDrawn;
    for (int quiet = 0, i = 0; quiet < 3 && i < 30; ++i) {
        Passes(1);
        NQP_WaitNextTick();
        quiet = LaunchWindow::framesDrawn == shown ? quiet + 1 : 0;
        shown = LaunchWindow::framesDrawn;
    }
    Passes(5);
    EXPECT_EQ(LaunchWindow::framesDrawn, shown);
}

// The help palette as a designer uses it: synthetic mouse input on its
// window beside the tools and launch palettes, passes of the main loop,
// pixels read back from GL, the sounds and the piece-set commands recorded.
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Commands.h"
#include "HelpScreen.h"
#include "MenuIDs.h"
#include "MenuTable.h"
#include "LaunchScreen.h"
#include "LevelHistory.h"
#include "LevelMenus.h"
#include "LevelEditorApp.h"
#include "NQ_Audio.h"
#include "NQ_FileClass.h"
#include "NQ_ImageUtilsOLD.h"
#include "NQ_PLISTs.h"
#include "NQ_ProgramUtils.h"
#include "NQ_ScreensGL.h"
#include "NQP_Accessible.h"
#include "NQP_App.h"
#include "NQP_GL.h"
#include "NQP_Menus.h"
#include "NQP_Testing.h"
#include "SampleArt.h"
#include "SampleResources.h"
#include "ToolsScreen.h"
#include "editor/GLPaletteKit.h"
#include "editor/menus/MenusKit.h"
#include "Pictures.h"

using namespace editortest;

namespace {

// ---- sounds and commands recorded ----------------------------------------------------------

std::vector<UInt32> soundsPLAYED;
void RecordSound(UInt32 buffer, UInt32, int, int, float, float, UInt8)
{
    soundsPLAYED.push_back(buffer);
}
int Played(ALSound& sound)
{
    int n = 0;
    for (UInt32 b : soundsPLAYED)
        n += b == sound.Buffer(0) && b != 0;
    return n;
}

std::vector<std::string> addedSETS;
bool addANSWER = true;
bool RecordAddPieceSet(const char* name)
{
    addedSETS.push_back(name);
    return addANSWER;
}

// ---- synthetic mouse input -----------------------------------------------------------------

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
// A release whose window has gone is lost, as with a window system.
void Mouse(QPoint global, bool down)
{
    static QPointer<QWindow> grabbed;
    static bool holding = false;
    if (!down && holding && !grabbed) {
        holding = false;
        return;
    }
    QWindow* surface = down || !grabbed ? SurfaceAt(global) : grabbed.data();
    grabbed = down ? surface : nullptr;
    holding = down;
    ASSERT_NE(surface, nullptr) << "no palette at " << global.x() << ", " << global.y();
    const QPointF local = surface->mapFromGlobal(QPointF(global));
    QMouseEvent e(down ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, local, QPointF(global),
                  Qt::LeftButton, down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(surface, &e);
}

void Drag(QPoint from, QPoint to)
{
    QWindow* surface = SurfaceAt(from);
    ASSERT_NE(surface, nullptr);
    QMouseEvent e(QEvent::MouseMove, surface->mapFromGlobal(QPointF(to)), QPointF(to), Qt::NoButton,
                  Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(surface, &e);
}

// ---- pixels --------------------------------------------------------------------------------

template <class Fn> Snapshot Capture(Fn draw)
{
    return editortest::Capture(helpWINDOW, draw);
}

Snapshot Frame()
{
    return Capture([] { helpSCREEN.Draw(); });
}

::testing::AssertionResult Near(std::array<int, 4> got, std::array<int, 3> want, int tolerance = 4)
{
    for (int i = 0; i < 3; ++i)
        if (std::abs(got[size_t(i)] - want[size_t(i)]) > tolerance)
            return ::testing::AssertionFailure()
                   << "got (" << got[0] << ", " << got[1] << ", " << got[2] << ") want (" << want[0] << ", "
                   << want[1] << ", " << want[2] << ")";
    return ::testing::AssertionSuccess();
}

QImage PagePicture(const std::string& name)
{
    return QImage(QString::fromStdString(GetResourcesPath() + "/Graphics/" + name + ".png"))
        .convertToFormat(QImage::Format_RGBA8888);
}

// The lines of text a frame of a page shows above its arrows, read in the
// pages' 3 x 5 font (two pixels a dot, from (24, 64), a line every 12
// pixels), each with its runs of spaces made one.
std::vector<std::string> PageLines(const Snapshot& s)
{
    // The font's characters, each drawn alone, by the dots it lights.
    std::map<unsigned, char> font;
    for (char c : std::string(" ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.:/?![]',*=&`")) {
        Canvas glyph(4, 5, kKeyWhite);
        glyph.Text(0, 0, std::string(1, c), RGB(0, 0, 0));
        unsigned dots = 0;
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 3; ++x)
                dots = dots << 1 | (glyph.Get(x, y).r < 128);
        font.emplace(dots, c);
    }
    std::vector<std::string> lines;
    // The lines above the page arrows.
    for (int top = 64; top < 64 + 12 * kHotKeyLines && top + 10 <= s.height; top += 12) {
        std::string line;
        for (int left = 24; left + 6 <= s.width; left += 8) {
            unsigned dots = 0;
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 3; ++x) {
                    const auto p = s.At(left + 2 * x + 1, top + 2 * y + 1);
                    dots = dots << 1 | (p[0] + p[1] + p[2] < 3 * 128);
                }
            const auto found = font.find(dots);
            const char c = found == font.end() ? '~' : found->second;
            if (c != ' ' || (!line.empty() && line.back() != ' ')) line += c;
        }
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

// The modifiers a hot key is typed with.
uint16_t ModifiersOf(const HotKey& k)
{
    return uint16_t((k.command ? cmdKey : 0) | (k.shift ? shiftKey : 0));
}

// Two steps in the front level's history, the last one undone: Undo and Redo
// both enabled.
void StepToUndoAndStepToRedo()
{
    for (SInt32 cell : {0, 1}) {
        LevelStepScope step(levelEDIT, "Stamp");
        SetLevelCell(levelEDIT, 0, cell, levelEDIT->level->GetPiece(0, cell) == 0 ? 1 : 0);
    }
    Menu_Undo();
}

// A level window in which every key has its item enabled: a set of its own
// in the middle of its sets, current with its palette open, something to
// save, a step to undo and one to redo. Null when the sample has none such.
WindowRef LevelWithEveryKeyEnabled()
{
    WindowRef w = OpenLevelWindow("Garden Path");
    if (!w) return nullptr;
    Level* level = levelEDIT->level;
    SInt8 slot = 1;
    while (slot < level->NumPieceSets() && level->pset[UInt32(slot)]->builtIn)
        ++slot;
    // A built-in set after it, for Next Piece Set.
    if (slot + 1 == level->NumPieceSets()) levelEDIT->AddPieceSet("Castle Extras");
    EXPECT_TRUE(slot + 1 < level->NumPieceSets()) << "Garden Path has no set of its own after its first";
    if (slot + 1 >= level->NumPieceSets()) return nullptr;
    levelEDIT->ChoosePieceSet(slot, 1);
    OpenPieceSetWindow();
    if (!psetWIND) return nullptr;
    // A piece picked, its second, for the tools that work on picked pieces.
    Rect second{0, smallEditSIZE, smallEditSIZE, SInt16(2 * smallEditSIZE)};
    levelEDIT->chosenRect = second;
    levelEDIT->FillBuffer(&second);
    EXPECT_NE(levelEDIT->pieceBuff[0], 0) << "the palette's second piece is empty";
    BuildPieceSetsMenu();
    levelEDIT->LevelChanged();
    StepToUndoAndStepToRedo();
    return w;
}

std::array<int, 3> PixelOf(const QImage& image, int x, int y)
{
    const QColor c = image.pixelColor(x, y);
    return {c.red(), c.green(), c.blue()};
}

// Points above the book buttons where two pictures differ clearly.
std::vector<QPoint> Differing(const QImage& a, const QImage& b)
{
    std::vector<QPoint> out;
    for (int y = 4; y < 400 && out.size() < 24; y += 13)
        for (int x = 4; x < 636 && out.size() < 24; x += 17) {
            const auto p = PixelOf(a, x, y), q = PixelOf(b, x, y);
            if (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 90)
                out.push_back(QPoint(x, y));
        }
    return out;
}

// The frame shows `page` (a picture of the Tutorial folder) at the points.
::testing::AssertionResult Shows(const Snapshot& s, const QImage& page, const std::vector<QPoint>& points)
{
    if (points.empty()) return ::testing::AssertionFailure() << "no points to compare";
    for (const QPoint& p : points)
        if (auto r = Near(s.At(p.x(), p.y()), PixelOf(page, p.x(), p.y()), 6); !r)
            return r << " at " << p.x() << ", " << p.y();
    return ::testing::AssertionSuccess();
}

// A picture of one colour, written as a PNG and loaded as the palettes load theirs.
void SolidImage(ImageGL* image, int size, std::array<UInt8, 3> colour)
{
    std::vector<UInt8> rgba(size_t(size) * size_t(size) * 4, 255);
    for (size_t i = 0; i < rgba.size(); i += 4)
        rgba[i] = colour[0], rgba[i + 1] = colour[1], rgba[i + 2] = colour[2];
    const std::string path = LevelWindowEnvironment::BuildDir() + "/help-fixture-" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".png";
    ASSERT_EQ(SavePNG(path.c_str(), rgba.data(), size, size, 0, nullptr, 0), 1);
    LoadImage(image, path.substr(0, path.size() - 4).c_str(), 1);
}

// ---- the picks as the assistants list them ---------------------------------------------------

struct PickCase
{
    const char* topic;
    int pick;
    const char* brush; // "w x h: row / row ...", "." for a cell the pick leaves empty
};

// Every topic and pick: width x height, then the rows.
const PickCase kPicks[] = {
    {"Catapult", 0,
     "8x4: . . . 068F 0690 . . . / . . 078E 078F 0790 . . . / . 088D 088E 088F 0890 . . . / "
     "098C 098D 098E 098F 0990 0991 0992 0993"},
    {"Catapult", 1, "2x1: 0791 0792"},
    {"Catapult", 2, "2x1: 0891 0892"},
    {"Catapult", 3, "1x1: 0E04"},
    {"Catapult", 4, "1x1: 0B12"},
    {"Catapult", 5, "4x2: . 0D8D 0D8E . / 0E8C 0E8D 0E8E 0E8F"},
    {"Chopper", 0, "2x2: . 0A92 / 0B91 0B92"},
    {"Chopper", 1, "2x2: 0A93 . / 0B93 0B94"},
    {"Chopper", 2, "1x1: 0E05"},
    {"Chopper", 3, "1x1: 0808"},
    {"Chopper", 4, "1x1: 0809"},
    {"Doors", 0, "2x3: 0B3C 0B3D / 0C3C 0C3D / 0D3C 0D3D"},
    {"Doors", 1, "2x3: 0C46 0C47 / 0D46 0D47 / 0E46 0E47"},
    {"Doors", 2, "2x3: 0C4E 0C4F / 0D4E 0D4F / 0E4E 0E4F"},
    {"Dungeons", 0, "4x3: 0FC8 0FC9 0FCA 0FCB / 10C8 10C9 10CA 10CB / 11C8 11C9 11CA 11CB"},
    {"Dungeons", 1, "3x2: 0FCF 0FD0 0FD1 / 10CF 10D0 10D1"},
    {"Dungeons", 2, "1x1: 0518"},
    {"Dungeons", 3, "1x1: 0519"},
    {"Henchmen", 0, "1x1: 0407"},
    {"Henchmen", 1, "1x1: 0508"},
    {"Henchmen", 2, "1x1: 0607"},
    {"Henchmen", 3, "2x1: 0C14 0C15"},
    {"Henchmen", 4, "1x1: 0507"},
    {"Henchmen", 5, "1x1: 091A"},
    {"Henchmen", 6, "1x1: 000C"},
    {"Henchmen", 7, "1x1: 0408"},
    {"Henchmen", 8, "1x1: 0608"},
    {"Henchmen", 9, "2x1: 0D14 0D15"},
    {"Henchmen", 10, "2x1: 0E14 0E15"},
    {"Henchmen", 11, "3x2: . 0D19 . / 0E18 0E19 0E1A"},
    {"Henchmen", 12, "1x1: 000B"},
    {"Henchmen", 13, "1x1: 000D"},
    {"Lasers", 0, "1x2: 008C / 048C"},
    {"Lasers", 1, "1x2: 008D / 048D"},
    {"Lasers", 2, "1x1: 0E08"},
    {"Lasers", 3, "1x1: 0E09"},
    {"Platforms", 0, "1x1: 0901"},
    {"Platforms", 1, "1x1: 0902"},
    {"Platforms", 2, "1x1: 0905"},
    {"Platforms", 3, "1x1: 0A00"},
    {"Platforms", 4, "1x1: 0A03"},
    {"Platforms", 5, "1x1: 0A04"},
    {"Platforms", 6, "1x1: 0908"},
    {"Platforms", 7, "1x1: 0909"},
    {"Platforms", 8, "1x1: 0A09"},
    {"Platforms", 9, "1x1: 0D09"},
    {"Scrolling", 0, "1x1: 0E0B"},
    {"Scrolling", 1, "1x1: 0E0C"},
    {"Scrolling", 2, "1x1: 0E0D"},
    {"Secrets", 0, "1x1: 0412"},
    {"Secrets", 1, "1x1: 0413"},
    {"Switches", 0, "1x2: 0614 / 0714"},
    {"Switches", 1, "1x2: 021A / 031A"},
    {"Switches", 2, "1x1: 0A18"},
    {"Switches", 3, "1x2: 0615 / 0715"},
    {"Switches", 4, "1x3: 011D / 021D / 031D"},
    {"Switches", 5, "1x3: 084E / 094E / 0A4E"},
    {"Switches", 6, "2x1: 001C 001D"},
    {"Switches", 7, "2x1: 0B17 0B18"},
    {"Switches", 8, "1x1: 070A"},
    {"Switches", 9, "1x1: 070B"},
    {"Switches", 10, "1x1: 070C"},
    {"Switches", 11, "1x1: 0712"},
};

struct Brush
{
    int width = 0, height = 0;
    std::vector<long> cells; // row by row; 0 for a cell left empty
};

Brush Parse(const char* text)
{
    Brush b;
    std::string s(text);
    std::replace(s.begin(), s.end(), 'x', ' ');
    std::replace(s.begin(), s.end(), ':', ' ');
    std::istringstream in(s);
    in >> b.width >> b.height;
    std::string token;
    while (in >> token)
        if (token != "/") b.cells.push_back(token == "." ? 0 : std::stol(token, nullptr, 16));
    return b;
}

// Each topic's Pick count and the left and top of its first and last Pick.
struct TopicCase
{
    const char* topic;
    int picks;
    int firstLeft, firstTop, lastLeft, lastTop;
};
const TopicCase kTopicCases[] = {
    {"Catapult", 6, 120, 280, 488, 280},  {"Chopper", 5, 56, 200, 480, 424},
    {"Doors", 3, 30, 240, 158, 240},      {"Dungeons", 4, 64, 240, 296, 240},
    {"Henchmen", 14, 544, 128, 592, 432}, {"Lasers", 4, 24, 232, 168, 232},
    {"Platforms", 10, 32, 240, 488, 416}, {"Scrolling", 3, 40, 192, 136, 192},
    {"Secrets", 2, 16, 344, 16, 424},     {"Switches", 12, 40, 192, 184, 416},
};

NQPResponse PressTitle(const char* title)
{
    NQPResponse r;
    r.kind = kNQPRespondPress;
    r.text = title;
    return r;
}

// The loaded set of the level that holds a global piece number, or null.
PieceSet* HoldingSet(Level* level, long piece)
{
    for (SInt8 i = 0; i < level->NumPieceSets(); ++i) {
        PieceSet* set = level->pset[UInt32(i)];
        if (!set) continue;
        const long row = (piece >> 8) - (set->BasePiece() >> 8),
                   col = (piece & 0xFF) - (set->BasePiece() & 0xFF);
        if (row >= 0 && col >= 0 && row < set->PiecesV() && col < set->PiecesH()) return set;
    }
    return nullptr;
}

// Opens a level of the game's built-in levels file in a level window.
WindowRef OpenBuiltInLevelWindow(const std::string& name)
{
    const std::string file = levelsFILE;
    Str31 key;
    std::memcpy(key, filePREFS.cryptKey, sizeof key);
    levelsFILE = mainLevelsFILE;
    std::memcpy(filePREFS.cryptKey, builtInCryptKEY, sizeof key);
    WindowRef w = OpenLevelWindow(name);
    levelsFILE = file;
    std::memcpy(filePREFS.cryptKey, key, sizeof key);
    return w;
}

class Help : public ::testing::Test
{
  protected:
    static constexpr QPoint kTools{12, 48};

    void SetUp() override
    {
        PALETTES_NEED_GL();
        NQP_TestSetApplicationActive(true);
        NQP_ResponderClear();
        playSound2DRECORDER = RecordSound;
        assistantCOMMANDS.addPieceSet = RecordAddPieceSet;
        addedSETS.clear();
        addANSWER = true;
        // An Arrow asked for while no level editor was current waits for one.
        if (toolsSCREEN.buttons.Size()) toolsSCREEN.buttons[kArrowTool].pressRequest = 0;
        Passes(2);
        soundsPLAYED.clear();
    }
    void TearDown() override
    {
        CloseAllLevelWindows();
        if (helpWINDOW.context.Window()) HelpWindow::Close();
        helpGRAPHICS = "Graphics";
        playSound2DRECORDER = nullptr;
        assistantCOMMANDS.addPieceSet = AddPieceSetToLevel;
        if (!launchWINDOW.IsVisible()) launchWINDOW.Show();
        Passes(2);
        PassesUntilQuiet();
    }

    // A press and a release at a global point, with a pass after each; a
    // button that fires on the release fires in the pass after that, also run.
    // Each seen by the palette: passes until the pass that took it has run.
    static void Click(QPoint global)
    {
        Mouse(global, true);
        PassesUntilTaken(kNQPMouseDownEvt);
        Mouse(global, false);
        PassesUntilTaken(kNQPMouseUpEvt);
        Passes(2);
    }
    // The windows' own events (activation, exposure) first, with the editor in front.
    static void Settle()
    {
        NQP_TestSetApplicationActive(true);
        for (int i = 0; i < 10; ++i) {
            Passes(1);
            NQP_WaitNextTick();
        }
        PassesUntilQuiet();
    }
    static NQPRect HelpBounds()
    {
        return NQP_GetWindowContentBounds(PlatformWindow(helpWINDOW.context.Window()));
    }
    // The centre of a rectangle of the help window, in global coordinates.
    static QPoint InHelp(const Rect& r)
    {
        const NQPRect b = HelpBounds();
        return QPoint(b.left + (r.left + r.right) / 2, b.top + (r.top + r.bottom) / 2);
    }
    static QPoint Prev() { return InHelp(helpSCREEN.navButtons[0].bounds); }
    static QPoint Next() { return InHelp(helpSCREEN.navButtons[1].bounds); }
    static QPoint Pick(int i) { return InHelp(helpSCREEN.pickButtons[UInt32(i)].bounds); }
    static QPoint Tool(int i) { return kTools + QPoint(16, 32 * i + 16); }
    static std::string Title() { return NQP_WindowTitle(PlatformWindow(helpWINDOW.context.Window())); }
    static int ToolHighlighted()
    {
        int found = -1;
        for (UInt32 i = 0; i < toolsSCREEN.buttons.Size(); ++i)
            if (toolsSCREEN.buttons[i].pressed) found = found == -1 ? int(i) : -2;
        return found;
    }
    // Help > Hot Keys as its frames show it and a reader is told it.
    struct HotKeysRead
    {
        std::vector<std::string> lines, words;
    };
    static HotKeysRead ReadHotKeys();
    static void Open(const char* topic)
    {
        HelpWindow::Init(topic);
        Settle();
        soundsPLAYED.clear();
    }
};

} // namespace

// ---- the tutorial --------------------------------------------------------------------------

TEST_F(Help, TheTutorialOpensBesideThePalettesOnPageOne)
{
    ASSERT_EQ(helpWINDOW.context.Window(), nullptr);
    Open("Tutorial");
    ASSERT_NE(helpWINDOW.context.Window(), nullptr);
    const NQPRect b = HelpBounds();
    EXPECT_EQ(b.left, 712);
    EXPECT_EQ(b.top, 52);
    EXPECT_EQ(b.right - b.left, 640);
    EXPECT_EQ(b.bottom - b.top, 460);
    EXPECT_EQ(Title(), "Tutorial");
    EXPECT_TRUE(helpSCREEN.IsOpen());
    EXPECT_TRUE(toolsSCREEN.IsOpen());
    EXPECT_TRUE(launchWINDOW.IsVisible());
    EXPECT_EQ(helpSCREEN.page, 0);
    EXPECT_EQ(helpSCREEN.pageCount, int(TutorialPages().size()));
    EXPECT_EQ(helpSCREEN.pickButtons.Size(), 0u);
    ASSERT_EQ(helpSCREEN.navButtons.Size(), 2u);
    EXPECT_EQ(helpSCREEN.navButtons[0].enabled, 0);
    EXPECT_EQ(helpSCREEN.navButtons[1].enabled, 1);
    // Three quarters of the 48-pixel arrows, centred on (32, 436) and (608, 436).
    const Rect& prev = helpSCREEN.navButtons[0].bounds;
    const Rect& next = helpSCREEN.navButtons[1].bounds;
    EXPECT_EQ(prev.left, 14);
    EXPECT_EQ(prev.top, 418);
    EXPECT_EQ(prev.right, 50);
    EXPECT_EQ(prev.bottom, 454);
    EXPECT_EQ(next.left, 590);
    EXPECT_EQ(next.right, 626);
    EXPECT_EQ(helpSCREEN.navButtons[0].clickSound, nullptr);
    EXPECT_EQ(helpSCREEN.pageRect.right, 640);
    EXPECT_EQ(helpSCREEN.pageRect.bottom, 460);

    const QImage one = PagePicture("Tutorial/Tutorial - 1"), two = PagePicture("Tutorial/Tutorial - 2");
    const Snapshot s = Frame();
    EXPECT_TRUE(Shows(s, one, Differing(one, two)));
    s.Save("help-tutorial-page-1.png");
}

// Nothing a page draws lies under Prev or Next: the page's number stands clear
// of the arrow beside it ("8" was cut by the Next arrow).
TEST_F(Help, NoPageDrawsUnderItsArrows)
{
    struct Topic
    {
        const char* name;
        std::vector<std::string> pictures;
    };
    Topic topics[] = {{"Tutorial", {}}, {"Hot Keys", {}}};
    for (int page = 1; page <= int(TutorialPages().size()); ++page)
        topics[0].pictures.push_back("Tutorial/Tutorial - " + std::to_string(page));
    for (int page = 0; page < int(HotKeyPages().size()); ++page)
        topics[1].pictures.push_back("Assistants/" + HotKeysPageName(page));
    for (const Topic& t : topics) {
        Open(t.name);
        ASSERT_EQ(helpSCREEN.navButtons.Size(), 2u) << t.name;
        EXPECT_EQ(helpSCREEN.pageCount, int(t.pictures.size())) << t.name;
        for (const std::string& name : t.pictures) {
            const QImage picture = PagePicture(name);
            ASSERT_FALSE(picture.isNull()) << name;
            for (UInt32 b = 0; b < 2; ++b) {
                const Rect& r = helpSCREEN.navButtons[b].bounds;
                const QRgb paper = picture.pixel(r.left, r.top);
                int drawn = 0;
                for (int y = r.top; y < r.bottom; ++y)
                    for (int x = r.left; x < r.right; ++x)
                        drawn += picture.pixel(x, y) != paper;
                EXPECT_EQ(drawn, 0) << name << " draws " << drawn << " pixels under "
                                    << (b ? "Next" : "Prev");
            }
        }
    }
}

TEST_F(Help, NextAndPrevTurnThePagesWithTheirSound)
{
    Open("Tutorial");
    const QImage one = PagePicture("Tutorial/Tutorial - 1"), two = PagePicture("Tutorial/Tutorial - 2");
    Click(Next());
    EXPECT_EQ(helpSCREEN.page, 1);
    EXPECT_EQ(Played(pageSND), 1);
    EXPECT_EQ(Played(mainGUI.buttonSound), 0) << "the book buttons do not click";
    EXPECT_EQ(helpSCREEN.navButtons[0].enabled, 1);
    EXPECT_EQ(helpSCREEN.pageRect.right, 640);
    EXPECT_TRUE(Shows(Frame(), two, Differing(two, one)));

    const int last = int(TutorialPages().size()) - 1;
    for (int i = 2; i <= last; ++i)
        Click(Next());
    EXPECT_EQ(helpSCREEN.page, last);
    EXPECT_EQ(helpSCREEN.navButtons[1].enabled, 0);
    soundsPLAYED.clear();
    Click(Next());
    EXPECT_EQ(helpSCREEN.page, last) << "a disabled Next does nothing";
    EXPECT_TRUE(soundsPLAYED.empty());

    Click(Prev());
    EXPECT_EQ(helpSCREEN.page, last - 1);
    EXPECT_EQ(Played(pageSND), 1);

    // Released outside its button, a book button does nothing.
    soundsPLAYED.clear();
    Mouse(Prev(), true);
    Passes(1);
    Drag(Prev(), Prev() + QPoint(200, -200));
    Passes(1);
    Mouse(Prev() + QPoint(200, -200), false);
    Passes(2);
    EXPECT_EQ(helpSCREEN.page, last - 1);
    EXPECT_TRUE(soundsPLAYED.empty());
}

TEST_F(Help, AnUnchangedFrameIsNotDrawnAgain)
{
    Open("Tutorial");
    // A frame drawn makes the help window's context current; a frame skipped leaves the tools'.
    NQP_GLSetCurrentContext(toolsWINDOW.context.Context());
    HelpWindow::Draw();
    EXPECT_EQ(NQP_GLGetCurrentContext(), toolsWINDOW.context.Context()) << "nothing changed";
    helpSCREEN.navButtons[1].flashCount = 4;
    HelpWindow::Draw();
    EXPECT_EQ(NQP_GLGetCurrentContext(), helpWINDOW.context.Context()) << "Next darkened";
    NQP_GLSetCurrentContext(toolsWINDOW.context.Context());
    Click(Next());
    NQP_GLSetCurrentContext(toolsWINDOW.context.Context());
    HelpWindow::Draw();
    EXPECT_EQ(NQP_GLGetCurrentContext(), toolsWINDOW.context.Context())
        << "the new page was drawn in its pass";
    helpSCREEN.pageImage.vars.alpha = 0.5f;
    HelpWindow::Draw();
    EXPECT_EQ(NQP_GLGetCurrentContext(), helpWINDOW.context.Context());
    helpSCREEN.pageImage.vars.alpha = 1.0f;
}

TEST_F(Help, BookButtonsDrawDarkenedOncePressedAndFadedWhileDisabled)
{
    Open("Tutorial");
    struct Case
    {
        UInt8 pressed, flashCount, enabled, visible;
        std::array<int, 3> colour; // over white
    } cases[] = {
        {0, 0, 1, 1, {0, 0, 255}},     {1, 0, 1, 1, {0, 0, 255}},
        {0, 4, 1, 1, {0, 0, 204}}, // pressed once: brightness 0.8 from then on
        {1, 4, 1, 1, {0, 0, 204}},     {0, 0, 0, 1, {191, 191, 255}}, // alpha 0.25
        {1, 4, 1, 0, {255, 255, 255}},                                // invisible, even while pressed
    };
    BookButton b;
    SolidImage(&b.titleImage, 32, {0, 0, 255});
    b.bounds = Rect{100, 100, 132, 132};
    for (const Case& c : cases) {
        b.pressed = c.pressed;
        b.flashCount = c.flashCount;
        b.enabled = c.enabled;
        b.visible = c.visible;
        const Snapshot s = Capture([&] {
            glClearColor(1, 1, 1, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            b.Draw();
        });
        EXPECT_TRUE(Near(s.At(116, 116), c.colour))
            << int(c.pressed) << int(c.flashCount) << int(c.enabled) << int(c.visible);
        EXPECT_FLOAT_EQ(b.titleImage.vars.alpha, 1.0f);
    }

    // A real press leaves the counter at 4: the button stays darker.
    Click(Next());
    EXPECT_EQ(helpSCREEN.navButtons[1].flashCount, 4);
    EXPECT_EQ(helpSCREEN.navButtons[1].pressed, 0);
    helpSCREEN.navButtons[1].Animate();
    EXPECT_EQ(helpSCREEN.navButtons[1].flashCount, 4);
}

// ---- other topics and the window -----------------------------------------------------------

TEST_F(Help, HotKeysThenAnAssistantKeepTheWindowWhereTheUserMovedIt)
{
    Open("Hot Keys");
    EXPECT_EQ(Title(), "Assistant");
    // Its pages turn as the Tutorial's do.
    EXPECT_EQ(helpSCREEN.navButtons.Size(), 2u);
    EXPECT_EQ(helpSCREEN.pageCount, int(HotKeyPages().size()));
    EXPECT_EQ(helpSCREEN.pickButtons.Size(), 0u);
    EXPECT_TRUE(helpSCREEN.pageImage.HasTexture());
    const QImage keys = PagePicture("Assistants/Hot Keys"), catapult = PagePicture("Assistants/Catapult");
    EXPECT_TRUE(Shows(Frame(), keys, Differing(keys, catapult)));

    NQPWindow* window = PlatformWindow(helpWINDOW.context.Window());
    NQP_MoveWindow(window, 500, 300);
    Passes(3);
    Open("Catapult");
    EXPECT_EQ(PlatformWindow(helpWINDOW.context.Window()), window);
    EXPECT_EQ(HelpBounds().left, 500);
    EXPECT_EQ(HelpBounds().top, 300);
    EXPECT_EQ(Title(), "Assistant");
    EXPECT_EQ(helpSCREEN.pickButtons.Size(), 6u);
    EXPECT_EQ(helpSCREEN.navButtons.Size(), 0u);

    // A topic that matches nothing: its picture alone (none here), a blank white page.
    Open("Nothing");
    EXPECT_EQ(helpSCREEN.pickButtons.Size(), 0u);
    EXPECT_FALSE(helpSCREEN.pageImage.HasTexture());
    EXPECT_TRUE(Near(Frame().At(320, 230), {255, 255, 255}));
}

// Every key the Hot Keys page names, pressed with a level window open, is
// taken by the editor's key handling as the menu item that does what the page
// says: the page and the program are read from the one table of keys.
TEST_F(Help, EveryHotKeyThePageNamesChoosesItsItem)
{
    WindowRef w = LevelWithEveryKeyEnabled();
    ASSERT_NE(w, nullptr);
    for (const HotKey& k : HotKeys()) {
        ASSERT_EQ(k.items.size(), size_t(k.last - k.first + 1)) << k.keys;
        for (int ch = k.first; ch <= k.last; ++ch) {
            const uint32_t choice = NQP_MenuKey(UInt8(ch), ModifiersOf(k), k.virtualKey);
            ASSERT_NE(choice, 0u) << k.keys << " (" << char(ch) << ") is no key of the editor";
            Str255 text;
            GetMenuItemText(GetMenuHandle(SInt16(choice >> 16)), SInt16(choice & 0xFFFF), text);
            std::string title(reinterpret_cast<const char*>(text + 1), text[0]);
            while (!title.empty() && title.back() == ' ')
                title.pop_back();
            const std::string& item = k.items[size_t(ch - k.first)];
            // Undo and Redo name the step they take.
            if (title == item + " Stamp") title = item;
            EXPECT_EQ(title, item) << k.keys << " " << k.effect;
        }
    }
    levelEDIT->changed = 0;
    CloseLevelWindow(w);
}

// The text of the Tutorial's page of that title on one line; empty where
// no page has the title.
std::string TutorialPageText(const std::string& wanted)
{
    std::string text;
    for (const auto& [title, page] : TutorialPages())
        if (title == wanted) text = page;
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

// The Tutorial's Layers page says what the Layer menu does: each of its
// layer items, chosen through the menu, makes that layer the one stamped in.
// The menu shows and hides nothing.
TEST_F(Help, TheTutorialsLayersPageSaysWhatTheLayerMenuDoes)
{
    const std::string text = TutorialPageText("LAYERS");
    ASSERT_FALSE(text.empty()) << "no LAYERS page";
    EXPECT_NE(text.find("THE LAYER MENU CHOOSES THE LAYER YOU STAMP IN."), std::string::npos) << text;
    EXPECT_EQ(text.find("HIDE"), std::string::npos) << text;

    WindowRef w = OpenLevelWindow("Garden Path");
    ASSERT_NE(w, nullptr);
    MenuRef menu = GetMenuHandle(kLayerMenuID);
    ASSERT_NE(menu, nullptr);
    int layers = 0;
    const SInt16 first = ItemOf(MenuCommand::kScenery), last = ItemOf(MenuCommand::kStamps);
    for (SInt16 item = 1; item <= CountMenuItems(menu); ++item) {
        Str255 name;
        GetMenuItemText(menu, item, name);
        std::string upper(reinterpret_cast<const char*>(name + 1), name[0]);
        for (char& c : upper)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(upper.find("SHOW"), std::string::npos) << upper;
        EXPECT_EQ(upper.find("HIDE"), std::string::npos) << upper;
        // The tools, Clear Layer, the lines, Select Cells and the fills choose no layer.
        if (item < first || item > last) continue;
        DoMenuCommand(kLayerMenuID, item);
        EXPECT_EQ(levelEDIT->layer, item - first) << upper;
        ++layers;
    }
    EXPECT_EQ(layers, levelEDIT->level->numLayers);
    CloseLevelWindow(w);
}

// The Tutorial's Terrains page tells of the Terrains window's large piece:
// the piece chosen, marked by clicks on its spots.
TEST_F(Help, TheTutorialsTerrainsPageTellsOfTheTerrainsWindowsLargePiece)
{
    const std::string text = TutorialPageText("TERRAINS");
    ASSERT_FALSE(text.empty()) << "no TERRAINS page";
    for (const char* words : {"PIECE SETS > TOOLS > TERRAINS", "THE LARGE PIECE IN THE TERRAINS WINDOW",
                              "IS THE PIECE CHOSEN: CLICK A CORNER, AN EDGE OR ITS MIDDLE"})
        EXPECT_NE(text.find(words), std::string::npos) << "\"" << words << "\" is not on the page: " << text;
}

// The Tutorial's Find and Show page names the keys that show and hide the
// layers as Help > Hot Keys names them, and tells that the overview marks the
// found piece and that Replace Piece keeps to the selected cells.
TEST_F(Help, TheTutorialsFindAndShowPageNamesTheLayerKeys)
{
    const std::string text = TutorialPageText("FIND AND SHOW");
    ASSERT_FALSE(text.empty()) << "no FIND AND SHOW page";
    const std::string first = MenuKeyName(MenuCommand::kShowScenery);
    ASSERT_FALSE(first.empty()) << "View > Layers > Scenery has no key";
    const auto line = std::find_if(HotKeys().begin(), HotKeys().end(),
                                   [&](const HotKey& k) { return k.keys.rfind(first, 0) == 0; });
    ASSERT_NE(line, HotKeys().end()) << "Help > Hot Keys does not name " << first;
    std::string keys = line->keys;
    for (char& c : keys)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_NE(text.find(keys), std::string::npos) << keys << " is not on the page: " << text;
    EXPECT_NE(text.find("MARKS IT IN THE OVERVIEW"), std::string::npos) << text;
    EXPECT_NE(text.find("IN THE SELECTED CELLS"), std::string::npos) << text;
}

// The page names every key as the menus show it on the item the key chooses
// ("Ctrl+S", never a key this system has not got).
TEST_F(Help, TheHotKeysPageNamesEachKeyAsItsMenuItemShowsIt)
{
    WindowRef w = LevelWithEveryKeyEnabled();
    ASSERT_NE(w, nullptr);
    // The key text of the item a character chooses.
    auto keyText = [](const HotKey& k, int ch) {
        const uint32_t choice = NQP_MenuKey(UInt8(ch), ModifiersOf(k), k.virtualKey);
        char text[64] = {0};
        NQP_GetMenuItemKeyText(GetMenuHandle(SInt16(choice >> 16)), int(choice & 0xFFFF), text, sizeof text);
        return std::string(text);
    };
    for (const HotKey& k : HotKeys()) {
        std::string shown = keyText(k, k.first);
        if (k.last != k.first) {
            // A run names its last key without the modifiers it shares with
            // the first ("Ctrl+Shift+1 TO 9").
            std::string last = keyText(k, k.last);
            const size_t modifiers = shown.rfind('+') + 1;
            if (modifiers > 0) {
                EXPECT_EQ(last.substr(0, modifiers), shown.substr(0, modifiers)) << k.keys;
                last.erase(0, modifiers);
            }
            shown += " TO " + last;
        }
        EXPECT_EQ(k.keys, shown) << k.effect;
    }
    levelEDIT->changed = 0;
    CloseLevelWindow(w);
}

// Help > Hot Keys chosen from its menu, each of its pages turned to: the
// lines the frames show, and the words a reader is told, page after page.
Help::HotKeysRead Help::ReadHotKeys()
{
    HotKeysRead read;
    ChooseAndDispatch(kHelpMenuID, ItemOf(MenuCommand::kHotKeys));
    Settle();
    EXPECT_TRUE(helpSCREEN.IsOpen());
    EXPECT_EQ(NQP_WindowTitle(PlatformWindow(helpWINDOW.context.Window())), "Assistant");
    for (SInt32 page = 0; page < std::max<SInt32>(1, helpSCREEN.pageCount); ++page) {
        helpSCREEN.TurnTo(page);
        HelpWindow::Draw();
        for (const std::string& line : PageLines(Frame()))
            read.lines.push_back(line);
        const std::vector<NQPAccessiblePart>& parts =
            NQP_AccessibleParts(PlatformWindow(helpWINDOW.context.Window()));
        EXPECT_FALSE(parts.empty()) << "page " << page + 1 << " is told nothing";
        if (parts.empty()) continue;
        std::istringstream text(parts[0].text);
        std::string line;
        std::getline(text, line); // the title
        while (std::getline(text, line))
            read.words.push_back(line);
    }
    return read;
}

// Help > Hot Keys shows a line for each key, Undo's and Redo's among them,
// the Shift of Redo's named as its menu item names it; a reader is told each
// page's lines as they are drawn.
TEST_F(Help, TheHotKeysPageShowsUndoAndRedo)
{
    const HotKeysRead read = ReadHotKeys();
    const std::vector<std::string>& lines = read.lines;
    auto shows = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    EXPECT_TRUE(shows("CTRL+Z UNDO THE LAST STEP"));
    EXPECT_TRUE(shows("CTRL+SHIFT+Z REDO THE STEP UNDONE"));
    EXPECT_TRUE(shows("CTRL+S SAVE THE LEVEL")) << "the other keys' lines stay";
    EXPECT_TRUE(shows("0 TO 8 CHOOSE THE CURRENT LAYER"));
    EXPECT_TRUE(shows("CTRL+SHIFT+1 TO 9 SHOW OR HIDE A LAYER"));
    EXPECT_TRUE(shows("KEYPAD ENTER, ESC BACK TO THE TOP LEFT CORNER")) << "two keys that do the same";
    std::string all;
    for (const std::string& line : lines)
        all += line + "\n";
    EXPECT_EQ(lines.size(), HotKeys().size() + LevelKeys().size()) << "a line a key:\n" << all;
    // The words are the drawn lines, in capitals with a space between keys and effect.
    std::vector<std::string> words;
    for (std::string w : read.words) {
        std::string squeezed;
        for (char c : w)
            if (c != ' ' || (!squeezed.empty() && squeezed.back() != ' '))
                squeezed += char(std::toupper(static_cast<unsigned char>(c)));
        words.push_back(squeezed);
    }
    EXPECT_EQ(words, lines);
}

// Every key of the menus is named on a page of Help > Hot Keys as a reader is
// told it: a key given to an item and left off the pages is found here. A
// line names its keys before its effect, several by ", " and a run by "TO".
TEST_F(Help, EveryKeyOfTheMenusIsOnTheHotKeysPages)
{
    std::set<std::string> listed;
    auto upper = [](std::string t) {
        for (char& c : t)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        return t;
    };
    for (const std::string& line : ReadHotKeys().words) {
        const std::string keys = upper(line.substr(0, line.find("  ")));
        size_t from = 0;
        while (from <= keys.size()) {
            size_t end = keys.find(", ", from);
            if (end == std::string::npos) end = keys.size();
            const std::string key = keys.substr(from, end - from);
            const size_t to = key.find(" TO ");
            if (to == std::string::npos) {
                listed.insert(key);
            } else {
                // "CTRL+SHIFT+1 TO 9", "CTRL+0 TO CTRL+9": every key between.
                const std::string first = key.substr(0, to);
                std::string last = key.substr(to + 4);
                const std::string modifiers = first.substr(0, first.rfind('+') + 1);
                if (last.rfind(modifiers, 0) == 0) last.erase(0, modifiers.size());
                for (char c = first.back(); c <= last.back(); ++c)
                    listed.insert(modifiers + c);
            }
            from = end + 2;
        }
    }
    int keys = 0;
    for (const MenuSpec& menu : menutable::kMenus)
        for (SInt16 i = 0; i < menu.count; ++i) {
            const std::string key = MenuKeyName(menu.items[i].command);
            if (key.empty()) continue;
            ++keys;
            EXPECT_EQ(listed.count(upper(key)), 1u)
                << key << " (" << MenuItemTitle(menu.items[i].command) << ") is on no Hot Keys page";
        }
    EXPECT_GT(keys, 0) << "no key read from the menu table";
}

// The page's lines for the keys the level window reads itself are shown, and
// those that move the view move it where they say: each typed on a level
// larger than its view, from the middle. Ctrl+0 to Ctrl+9 choose piece sets.
TEST_F(Help, TheHotKeysPagesMovingKeysMoveTheViewAsItSays)
{
    const std::vector<std::string> lines = ReadHotKeys().lines;
    HelpWindow::Close();
    for (const LevelKey& k : LevelKeys()) {
        std::string line = k.keys + " " + k.effect;
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    }

    ASSERT_TRUE(WriteGardenPathCopy("Wide Path", 120, 60));
    WindowRef w = OpenLevelWindow("Wide Path");
    ASSERT_NE(w, nullptr);
    Level* level = levelEDIT->level;
    const int viewW = level->destRect.right - level->destRect.left;
    const int viewH = level->destRect.bottom - level->destRect.top;
    const int maxX = level->sizeX * level->pieceWidth - viewW,
              maxY = level->sizeY * level->pieceHeight - viewH;
    ASSERT_GT(maxX, 2 * viewW);
    ASSERT_GT(maxY, 2 * viewH);
    const struct
    {
        const char* name;
        int key;
        Qt::KeyboardModifiers mods;
    } keysByName[] = {{"HOME", Qt::Key_Home, {}},
                      {"END", Qt::Key_End, {}},
                      {"PAGE UP", Qt::Key_PageUp, {}},
                      {"PAGE DOWN", Qt::Key_PageDown, {}},
                      {"KEYPAD ENTER", Qt::Key_Enter, Qt::KeypadModifier},
                      {"ESC", Qt::Key_Escape, {}}};
    // Each key of a line: a line names one key, or keys that do the same
    // one after another ("KEYPAD ENTER, ESC").
    struct Typed
    {
        const LevelKey* line;
        std::string keys;
    };
    std::vector<Typed> typed;
    for (const LevelKey& k : LevelKeys()) {
        if (k.move == LevelKey::Move::kStays) continue;
        for (size_t from = 0; from <= k.keys.size();) {
            const size_t comma = std::min(k.keys.find(", ", from), k.keys.size());
            typed.push_back({&k, k.keys.substr(from, comma - from)});
            from = comma + 2;
        }
    }
    for (const auto& [line, keys] : typed) {
        const LevelKey& k = *line;
        const bool alt = keys.rfind("ALT+", 0) == 0;
        const std::string name = alt ? keys.substr(4) : keys;
        const auto* found = std::find_if(std::begin(keysByName), std::end(keysByName),
                                         [&](const auto& b) { return name == b.name; });
        ASSERT_NE(found, std::end(keysByName)) << keys << " is no key the test knows";
        const int fromX = maxX / 2, fromY = maxY / 2;
        level->SetXY(SInt16(fromX), SInt16(fromY));
        menutest::MoveMouse(w, QPoint(viewW / 2, viewH / 2));
        const Qt::KeyboardModifiers mods = found->mods | (alt ? Qt::AltModifier : Qt::NoModifier);
        menutest::SendKey(w, QEvent::KeyPress, found->key, mods, QString());
        menutest::SendKey(w, QEvent::KeyRelease, found->key, mods, QString());
        PassesUntilQuiet();
        Passes(1);
        // Where the line says the view goes along one axis.
        auto moved = [&](bool moves, int from, int view, int end) {
            if (!moves) return from;
            switch (k.move) {
            case LevelKey::Move::kToStart:
                return 0;
            case LevelKey::Move::kToEnd:
                return end;
            case LevelKey::Move::kViewBack:
                return from - view;
            case LevelKey::Move::kViewOn:
                return from + view;
            default:
                return 0;
            }
        };
        const bool corner = k.move == LevelKey::Move::kToCorner;
        const int x = moved(k.across || corner, fromX, viewW, maxX);
        const int y = moved(k.down || corner, fromY, viewH, maxY);
        SInt16 nx = 0, ny = 0;
        level->GetXY(&nx, &ny);
        EXPECT_EQ(nx, x) << keys << " " << k.effect;
        EXPECT_EQ(ny, y) << keys << " " << k.effect;
    }
    EXPECT_EQ(typed.size(), 10u) << "the scroll keys, with and without Alt, keypad Enter and Escape";
    for (SInt16 slot = 0; slot < level->NumPieceSets() && slot <= 9; ++slot) {
        const uint32_t choice = NQP_MenuKey(UInt8('0' + slot), cmdKey, 0xFF);
        EXPECT_EQ(choice >> 16, uint32_t(kPsetsMenuID)) << "Ctrl+" << slot;
        EXPECT_EQ(SInt16(choice & 0xFFFF), SInt16(firstPsetITEM + slot)) << "Ctrl+" << slot;
    }
}

TEST_F(Help, EachTopicHasItsPickButtonsTitledPickInBlack)
{
    for (const TopicCase& c : kTopicCases) {
        SCOPED_TRACE(c.topic);
        HelpWindow::Init(c.topic);
        ASSERT_EQ(int(helpSCREEN.pickButtons.Size()), c.picks);
        const Rect& first = helpSCREEN.pickButtons[0].bounds;
        const Rect& last = helpSCREEN.pickButtons[UInt32(c.picks - 1)].bounds;
        EXPECT_EQ(first.left, c.firstLeft);
        EXPECT_EQ(first.top, c.firstTop);
        EXPECT_EQ(first.right - first.left, 32);
        EXPECT_EQ(first.bottom - first.top, 16);
        EXPECT_EQ(last.left, c.lastLeft);
        EXPECT_EQ(last.top, c.lastTop);
        for (UInt32 i = 0; i < helpSCREEN.pickButtons.Size(); ++i)
            EXPECT_EQ(std::string(static_cast<const char*>(helpSCREEN.pickButtons[i].GetTitle())), "Pick");
        EXPECT_EQ(Title(), "Assistant");
    }
    Open("Henchmen");
    Frame().Save("help-henchmen.png");

    // The title alone over white: dark pixels, and nothing coloured.
    ToolButton& pick = helpSCREEN.pickButtons[0];
    const Snapshot s = Capture([&] {
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        pick.titleImage.Draw(&pick.bounds);
    });
    int darkest = 255 * 3;
    for (int y = pick.bounds.top; y < pick.bounds.bottom; ++y)
        for (int x = pick.bounds.left; x < pick.bounds.right; ++x) {
            const auto p = s.At(x, y);
            darkest = std::min(darkest, p[0] + p[1] + p[2]);
            EXPECT_LE(std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}), 8) << x << ", " << y;
        }
    EXPECT_LT(darkest, 200);
}

TEST_F(Help, AWindowManagerCloseTakesTheWindowAwayAndInitMakesANewOne)
{
    Open("Tutorial");
    NQP_MoveWindow(PlatformWindow(helpWINDOW.context.Window()), 400, 200);
    Passes(2);
    QWidget* frame = NQP_WindowFrameWidget(PlatformWindow(helpWINDOW.context.Window()));
    ASSERT_NE(frame, nullptr);
    frame->close();
    Passes(4);
    EXPECT_EQ(helpWINDOW.context.Window(), nullptr);
    EXPECT_EQ(helpWINDOW.context.Context(), nullptr);
    EXPECT_FALSE(helpSCREEN.IsOpen());
    EXPECT_FALSE(helpSCREEN.pageImage.HasTexture());
    HelpWindow::Draw(); // nothing to draw into
    Passes(2);
    EXPECT_TRUE(toolsSCREEN.IsOpen());

    Open("Tutorial");
    ASSERT_NE(helpWINDOW.context.Context(), nullptr);
    EXPECT_EQ(HelpBounds().left, 712);
    EXPECT_EQ(HelpBounds().top, 52);
    EXPECT_TRUE(helpSCREEN.IsOpen());
    EXPECT_TRUE(helpSCREEN.pageImage.HasTexture());
    EXPECT_TRUE(helpSCREEN.navButtons[1].titleImage.HasTexture());
    const QImage one = PagePicture("Tutorial/Tutorial - 1"), two = PagePicture("Tutorial/Tutorial - 2");
    EXPECT_TRUE(Shows(Frame(), one, Differing(one, two)));
}

TEST_F(Help, NextHeldWhileTheWindowClosesLeavesTheToolsFreeToPress)
{
    WindowRef w = OpenLevelWindow("Garden Path");
    ASSERT_NE(w, nullptr);
    toolsSCREEN.EnableTools(1);
    Open("Tutorial");
    Mouse(Next(), true);
    PassesUntilTaken(kNQPMouseDownEvt);
    ASSERT_EQ(pressedCONTROL, &helpSCREEN.navButtons[1]);
    HelpWindow::Close(); // as the close box does
    Passes(1);
    Mouse(QPoint(-50, -50), false);
    Passes(1);
    EXPECT_EQ(pressedCONTROL, nullptr);
    EXPECT_EQ(firstCONTROL, nullptr);
    Settle();
    Click(Tool(kHandTool));
    EXPECT_EQ(ToolHighlighted(), kHandTool);
    EXPECT_EQ(levelEDIT->tool, kHandTool);
}

TEST_F(Help, AMissingPageShowsBlankAndTheBookGoesOn)
{
    namespace fs = std::filesystem;
    const std::string copy = LevelWindowEnvironment::BuildDir() + "/help-missing-page/Graphics";
    fs::remove_all(copy);
    fs::create_directories(copy + "/Tutorial");
    fs::copy(GetResourcesPath() + "/Graphics/Tutorial", copy + "/Tutorial");
    fs::remove(copy + "/Tutorial/Tutorial - 3.png");
    helpGRAPHICS = copy;

    Open("Tutorial");
    Click(Next());
    ASSERT_EQ(helpSCREEN.page, 1);
    Click(Next());
    ASSERT_EQ(helpSCREEN.page, 2);
    EXPECT_FALSE(helpSCREEN.pageImage.HasTexture());
    const Snapshot blank = Frame();
    for (QPoint p : {QPoint(5, 5), QPoint(320, 230), QPoint(600, 100)})
        EXPECT_TRUE(Near(blank.At(p.x(), p.y()), {255, 255, 255})) << p.x() << ", " << p.y();
    EXPECT_EQ(blank.At(320, 230)[3], 255);
    EXPECT_EQ(helpSCREEN.navButtons[1].enabled, 1);

    const QImage two = PagePicture("Tutorial/Tutorial - 2"), four = PagePicture("Tutorial/Tutorial - 4");
    Click(Next());
    EXPECT_EQ(helpSCREEN.page, 3);
    EXPECT_TRUE(Shows(Frame(), four, Differing(four, two)));
    Click(Prev());
    Click(Prev());
    EXPECT_EQ(helpSCREEN.page, 1);
    EXPECT_TRUE(Shows(Frame(), two, Differing(two, four)));
    fs::remove_all(LevelWindowEnvironment::BuildDir() + "/help-missing-page");
}

// ---- picks ---------------------------------------------------------------------------------

TEST_F(Help, EveryPickLoadsItsConstructionAndBringsBackTheArrow)
{
    // Tower Top holds the required sets but "Dungeon Items", which Deep Cellar holds.
    std::string levelName;
    WindowRef w = nullptr;
    std::string openTopic;
    for (const PickCase& c : kPicks) {
        SCOPED_TRACE(std::string(c.topic) + " pick " + std::to_string(c.pick));
        const std::string wanted = std::string(c.topic) == "Dungeons" ? "Deep Cellar" : "Tower Top";
        if (wanted != levelName) {
            CloseAllLevelWindows();
            w = OpenBuiltInLevelWindow(wanted);
            ASSERT_NE(w, nullptr);
            levelName = wanted;
            toolsSCREEN.EnableTools(1);
            openTopic.clear();
        }
        LevelEditor* editor = levelEDIT;
        ASSERT_EQ(editor, &RecordOfWindow(w)->windEditor);
        if (openTopic != c.topic) {
            Open(c.topic);
            openTopic = c.topic;
        }
        // Half the picks start from the Pickup tool, half with Arrow already chosen.
        const UInt8 tool = c.pick % 2 ? kPickupTool : kArrowTool;
        editor->tool = editor->paletteTool = tool;
        editor->SetBufferSize(5, 5);
        for (UInt32 i = 0; i < editor->pieceBuff.Size(); ++i)
            editor->pieceBuff[i] = 0x0407; // a brush left from before
        soundsPLAYED.clear();

        Click(Pick(c.pick));
        EXPECT_EQ(Played(editor->pickupSnd), 1);
        EXPECT_EQ(NQP_ActiveWindow(), PlatformWindow(w)) << "the level window stays active";
        const Brush want = Parse(c.brush);
        EXPECT_EQ(editor->buffW, want.width);
        EXPECT_EQ(editor->buffH, want.height);
        SInt8 layer = -1;
        for (int row = 0; row < want.height; ++row)
            for (int col = 0; col < want.width; ++col) {
                const long piece = want.cells[size_t(col + row * want.width)];
                EXPECT_EQ(editor->pieceBuff[UInt32(col + row * 20)], piece ? piece : -2)
                    << "cell " << col << ", " << row;
                if (!piece) continue;
                PieceSet* set = HoldingSet(editor->level, piece);
                ASSERT_NE(set, nullptr) << std::hex << piece;
                layer = set->Layer(set->LocalPiece(UInt16(piece)));
            }
        EXPECT_EQ(editor->layer, layer);

        // The Arrow comes back in one of the palette's next frames, with its click.
        for (int i = 0; i < 20 && ToolHighlighted() != kArrowTool; ++i)
            Passes(1);
        Passes(1);
        EXPECT_EQ(ToolHighlighted(), kArrowTool);
        EXPECT_EQ(editor->tool, kArrowTool);
        EXPECT_EQ(editor->paletteTool, kArrowTool);
        EXPECT_EQ(Played(mainGUI.buttonSound), 2) << "the pick's own click and the Arrow's";
    }
}

TEST_F(Help, APickWithoutALevelEditorChangesNothing)
{
    ASSERT_EQ(levelEDIT, nullptr);
    Open("Henchmen");
    Click(Pick(0));
    Passes(1);
    EXPECT_EQ(Played(mainGUI.buttonSound), 1) << "the Pick's own click";
    EXPECT_EQ(soundsPLAYED.size(), 1u) << "no Pickup sound, no Arrow click";
    EXPECT_EQ(toolsSCREEN.buttons[kArrowTool].pressRequest, 0);
    EXPECT_EQ(helpSCREEN.pickButtons[0].pressed, 0);
}

TEST_F(Help, APickDropsTheParametersPickedUpBefore)
{
    WindowRef w = OpenLevelWindow("Garden Path");
    ASSERT_NE(w, nullptr);
    // A Stamps-layer cell with its parameters, as picking it up leaves the brush.
    pickupPlist = new PlistTag;
    levelEDIT->SetBufferSize(1, 1);
    levelEDIT->pieceBuff[0] = 0x000C;
    HelpWindow::Init("Henchmen");
    PickAssistant(0);
    EXPECT_EQ(pickupPlist, nullptr);
    EXPECT_EQ(levelEDIT->pieceBuff[0], 0x0407);
}

TEST_F(Help, PiecesOfAMissingSetLeaveTheirCellsEmpty)
{
    // Garden Path holds "Basic Stamps", "Basic Stuff" and its own set, not "Castle Extras".
    WindowRef w = OpenLevelWindow("Garden Path");
    ASSERT_NE(w, nullptr);
    LevelEditor* editor = levelEDIT;
    ASSERT_EQ(editor->level->HasPieceSet("Castle Extras"), nullptr);
    HelpWindow::Init("Catapult");
    int placed = 0, empty = 0;
    for (const PickCase& c : kPicks) {
        if (std::string(c.topic) != "Catapult") continue;
        SCOPED_TRACE(c.pick);
        const SInt8 layerBefore = editor->layer;
        PickAssistant(SInt16(c.pick));
        const Brush want = Parse(c.brush);
        EXPECT_EQ(editor->buffW, want.width);
        EXPECT_EQ(editor->buffH, want.height);
        bool any = false;
        for (int row = 0; row < want.height; ++row)
            for (int col = 0; col < want.width; ++col) {
                const long piece = want.cells[size_t(col + row * want.width)];
                PieceSet* set = piece ? HoldingSet(editor->level, piece) : nullptr;
                EXPECT_EQ(editor->pieceBuff[UInt32(col + row * 20)], set ? piece : -2) << col << ", " << row;
                if (set) ++placed, any = true;
                if (piece && !set) ++empty;
            }
        if (!any) {
            EXPECT_EQ(editor->layer, layerBefore) << "a pick of missing pieces only keeps the layer";
        }
    }
    EXPECT_GT(empty, 0);
    EXPECT_GT(placed, 0) << "the sample's Catapult picks one piece of another set";
}

TEST_F(Help, PickIndicesOutsideTheTopicLeaveOneEmptyCell)
{
    WindowRef w = OpenLevelWindow("Garden Path");
    ASSERT_NE(w, nullptr);
    for (const char* topic : {"Secrets", "Hot Keys"}) {
        HelpWindow::Init(topic);
        for (SInt16 pick : {SInt16(-1), SInt16(2), SInt16(99)}) {
            levelEDIT->SetBufferSize(3, 3);
            levelEDIT->pieceBuff[0] = 0x0407;
            PickAssistant(pick);
            EXPECT_EQ(levelEDIT->buffW, 1) << topic << " " << pick;
            EXPECT_EQ(levelEDIT->buffH, 1);
            EXPECT_EQ(levelEDIT->pieceBuff[0], -2);
        }
    }
    EXPECT_EQ(toolsSCREEN.buttons[kArrowTool].pressRequest, 1) << "the Arrow is asked for all the same";
    PickAssistant(0); // nothing without a level editor either way
}

// ---- the tools palette around a level window -----------------------------------------------

TEST_F(Help, ThePaletteSelectionsArrowPressAndTheLastWindowsClose)
{
    WindowRef w = OpenLevelWindow("Garden Path");
    ASSERT_NE(w, nullptr);
    toolsSCREEN.EnableTools(1);
    Settle();
    Click(Tool(kPickupTool));
    ASSERT_EQ(levelEDIT->tool, kPickupTool);
    ASSERT_EQ(levelEDIT->paletteTool, kPickupTool);
    soundsPLAYED.clear();
    // The selection asks for the Arrow in event dispatch, before the screens' step.
    ToolsWindow::PressArrow();
    ProcessScreens();
    EXPECT_EQ(ToolHighlighted(), kArrowTool);
    EXPECT_EQ(levelEDIT->tool, 0);
    EXPECT_EQ(levelEDIT->paletteTool, 0);
    EXPECT_EQ(Played(mainGUI.buttonSound), 1);

    launchWINDOW.Hide(); // as opening a level window from the menu hides it
    CloseLevelWindow(w);
    Passes(2);
    EXPECT_TRUE(launchWINDOW.IsVisible());
}

// ---- the Assistants menu -------------------------------------------------------------------

TEST_F(Help, TheAssistantsMenuOffersTheMissingSetsFirst)
{
    struct Case
    {
        const char* name;
        const char* level; // "" for no level window; "Tower Top" is built in
        SInt16 item;
        std::vector<const char*> answers; // the button pressed, by its title, for each question
        bool addAnswer;
        std::vector<std::string> asked; // the sets named by the questions
        std::vector<std::string> added;
        bool opens;
        const char* alert;
    } cases[] = {
        {"Henchmen opens at once", "Garden Path", 5, {}, true, {}, {}, true, nullptr},
        {"Platforms opens at once", "Garden Path", 7, {}, true, {}, {}, true, nullptr},
        {"Scrolling opens at once", "Garden Path", 8, {}, true, {}, {}, true, nullptr},
        {"Secrets opens at once", "Garden Path", 9, {}, true, {}, {}, true, nullptr},
        {"Catapult, Cancel", "Garden Path", 1, {"Cancel"}, true, {"Castle Extras"}, {}, false, nullptr},
        {"Catapult, Add",
         "Garden Path",
         1,
         {"Add"},
         true,
         {"Castle Extras"},
         {"Castle Extras"},
         true,
         nullptr},
        {"Catapult on a level with the set", "Tower Top", 1, {}, true, {}, {}, true, nullptr},
        {"Switches, both added",
         "No Stuff",
         10,
         {"Add", "Add"},
         true,
         {"Basic Stuff", "Doors & Windows"},
         {"Basic Stuff", "Doors & Windows"},
         true,
         nullptr},
        {"Switches, the second refused",
         "No Stuff",
         10,
         {"Add", "Cancel"},
         true,
         {"Basic Stuff", "Doors & Windows"},
         {"Basic Stuff"},
         false,
         nullptr},
        {"Switches, the first refused",
         "No Stuff",
         10,
         {"Cancel"},
         true,
         {"Basic Stuff"},
         {},
         false,
         nullptr},
        {"Add refused, as with 10 sets",
         "Garden Path",
         2,
         {"Add"},
         false,
         {"Castle Extras"},
         {"Castle Extras"},
         false,
         nullptr},
        {"No level editor: Catapult",
         "",
         1,
         {},
         true,
         {},
         {},
         false,
         "The Level Editor class is not selected."},
        {"No level editor: Henchmen", "", 5, {}, true, {}, {}, true, nullptr},
        {"Item 0", "Garden Path", 0, {}, true, {}, {}, false, nullptr},
        {"Item 11", "Garden Path", 11, {}, true, {}, {}, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloseAllLevelWindows();
        if (helpWINDOW.context.Window()) HelpWindow::Close();
        const std::string level = c.level;
        if (level == "Tower Top") {
            ASSERT_NE(OpenBuiltInLevelWindow(level), nullptr);
        } else if (!level.empty()) {
            ASSERT_NE(OpenLevelWindow("Garden Path"), nullptr);
            if (level == "No Stuff") levelEDIT->level->RemovePieceSet(PStr("Basic Stuff"), 0);
        }
        NQP_ResponderClear();
        for (const char* a : c.answers)
            NQP_ResponderQueue(PressTitle(a));
        if (c.alert) NQP_ResponderQueue(PressTitle("OK"));
        addedSETS.clear();
        addANSWER = c.addAnswer;

        HandleAssistantMenu(203, c.item);

        std::vector<std::string> asked;
        for (const NQPDialogRecord& r : NQP_ResponderRecords())
            for (const std::string& t : r.texts) {
                const std::string head = "The piece set \"", tail = "\" is required.  Add it now?";
                if (t.rfind(head, 0) == 0 && t.size() > head.size() + tail.size() &&
                    t.compare(t.size() - tail.size(), tail.size(), tail) == 0)
                    asked.push_back(t.substr(head.size(), t.size() - head.size() - tail.size()));
            }
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(addedSETS, c.added);
        EXPECT_EQ(helpWINDOW.context.Window() != nullptr, c.opens);
        if (c.opens) {
            EXPECT_EQ(Title(), "Assistant");
            EXPECT_EQ(helpSCREEN.topic, AssistantTopicAt(c.item - 1).name);
        }
        if (c.alert) {
            EXPECT_EQ(DialogsSaying(c.alert), 1);
        }
        EXPECT_EQ(NQP_ResponderPending(), 0) << "every answer was taken";
    }
}

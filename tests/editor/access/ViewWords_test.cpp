// What a reader hears as the level view changes: keys typed through the X
// server in the view of a level made from "Garden Path", and the events the toolkit raises for
// the accessibility bus caught where it hands them over.
#include <QAccessible>
#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "LevelEditorApp.h"
#include "LevelView.h"
#include "MenuTable.h"
#include "NQP_Testing.h"
#include "NQP_Window.h"
#include "NQ_Levels.h"
#include "ResponderActions.h"
#include "editor/GLPaletteKit.h"
#include "editor/access/ReaderKit.h"

using namespace editortest;

namespace {

// The events raised while a case runs, recorded in place of being sent on:
// what changed and on which widget.
struct Heard
{
    QAccessible::Event type;
    QObject* object;
};
std::vector<Heard> raised;
void Hear(QAccessibleEvent* event)
{
    raised.push_back({event->type(), event->object()});
}

class Listening
{
  public:
    Listening() : before(QAccessible::installUpdateHandler(Hear)) { raised.clear(); }
    ~Listening() { QAccessible::installUpdateHandler(before); }
    Listening(const Listening&) = delete;
    Listening& operator=(const Listening&) = delete;

  private:
    QAccessible::UpdateHandler before;
};

bool HeardOn(QAccessible::Event type, const QObject* object)
{
    return std::any_of(raised.begin(), raised.end(),
                       [&](const Heard& h) { return h.type == type && h.object == object; });
}

QWidget* View()
{
    return NQP_WindowContentWidget(PlatformWindow(levelEDIT->window));
}

std::string Told()
{
    return ViewTold(levelEDIT->window);
}

std::string LayerName(SInt32 layer)
{
    return MenuItemTitle(CommandAfter(MenuCommand::kScenery, int(layer)));
}

// Ctrl+Shift with a layer's digit counted from 1 hides it: on the US layout,
// Ctrl and the digit's shifted symbol.
std::string HideKey(SInt32 layer)
{
    static const char* const kShifted[] = {"exclam",      "at",        "numbersign", "dollar",   "percent",
                                           "asciicircum", "ampersand", "asterisk",   "parenleft"};
    return std::string("ctrl+") + kShifted[layer];
}

class ViewWords : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        PALETTES_NEED_GL();
        // The toolkit's bridge speaks once the accessibility bus is up, which
        // the session starts when a reader first asks for it: asked here as a
        // reader asks.
        if (!QAccessible::isActive()) {
            ASSERT_EQ(std::system("dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus "
                                  "org.a11y.Bus.GetAddress > /dev/null"),
                      0)
                << "the session started no accessibility bus";
        }
        const long long bridge = SteadyMs() + 10000;
        while (!QAccessible::isActive() && SteadyMs() < bridge)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_TRUE(QAccessible::isActive()) << "no accessibility bridge listened within 10 s";
        NQP_TestSetApplicationActive(true);
        NQP_ResponderClear();
        // Three rooms wide and tall, so that a page scrolls.
        ASSERT_TRUE(WriteGardenPathCopy(kWalk, 60, 42));
        ASSERT_NE(OpenLevelWindow(kWalk), nullptr);
        for (int i = 0; i < 20; ++i) {
            Passes(1);
            NQP_WaitNextTick();
        }
        ASSERT_TRUE(ActivateForKeys(PlatformWindow(levelEDIT->window)))
            << "the level window did not become active within 10 s";
        View()->setFocus(Qt::OtherFocusReason);
        Passes(2);
        ASSERT_EQ(QApplication::focusWidget(), View());
    }
    void TearDown() override
    {
        NQP_ResponderClear();
        CloseAllLevelWindows();
        std::error_code ignored;
        std::filesystem::remove(LevelPath(kWalk), ignored);
    }
    static constexpr const char* kWalk = "Garden Walk";

    // Keys typed by key symbol into the view, the passes run until the view's
    // description holds `words`; a failure names what was waited for.
    static ::testing::AssertionResult TypeUntilTold(const std::string& keys, const std::string& words)
    {
        if (std::system(("xdotool key --delay 15 " + keys).c_str()) != 0)
            return ::testing::AssertionFailure() << "xdotool could not type " << keys;
        const long long until = SteadyMs() + 10000;
        while (Told().find(words) == std::string::npos && SteadyMs() < until) {
            Passes(1);
            NQP_WaitNextTick();
        }
        Passes(2);
        if (Told().find(words) == std::string::npos)
            return ::testing::AssertionFailure() << "waited 10 s after " << keys << " to be told \"" << words
                                                 << "\"; told \"" << Told() << "\"";
        return ::testing::AssertionSuccess();
    }
};

// Moving the cursor, scrolling, Select All Cells, Find Next, the fill mode,
// the Terrain tool, the eraser, an edge reached, a block carried, zooming, a layer key,
// hiding a layer and locking one each change the view's words and raise the
// event a reader hears them by; what changes the status strip's words raises
// its name's change too.
TEST_F(ViewWords, EachActionOnTheViewIsTold)
{
    Level& level = *levelEDIT->level;
    // The first piece of the level, the brush's piece for Find Next.
    UInt16 found = 0;
    for (SInt8 l = 0; l < level.NumLayers() && !found; ++l)
        for (SInt32 cell = 0; cell < level.NumPieces() && !found; ++cell)
            found = level.piece[UInt32(l)][UInt32(cell)];
    ASSERT_NE(found, 0) << "the level holds no piece";
    levelEDIT->ClearBuffer();
    levelEDIT->SetBufferSize(1, 1);
    levelEDIT->SetBuffer(0, 0, long(found));
    const SInt32 first = levelEDIT->layer, other = first == 0 ? 1 : 0;
    QAccessibleInterface* bar = LevelStatusBar(levelEDIT->window);
    ASSERT_NE(bar, nullptr) << "a reader finds no status bar in the level window";
    QObject* strip = bar->object();

    ASSERT_TRUE(TypeUntilTold("k", "; cursor at cell "));
    struct Case
    {
        const char* what;
        std::string keys, says;
        bool strip; // the strip's words change too
    };
    const Case cases[] = {
        {"the cursor", "Right", "; cursor at cell ", true},
        {"Page Down", "Next", "; showing cells ", false},
        {"Home", "Home", "; showing cells 0, ", false},
        {"Select All Cells", "ctrl+shift+a", "; selected cells 0, 0 to ", false},
        {"Find Next", "Escape ctrl+g", "; placement 1 of ", false},
        {"Box Fill", "ctrl+b", "; tool: Box Fill; ", true},
        {"Flood Fill", "shift+ctrl+f", "; tool: Flood Fill; ", true},
        {"stamping again", "shift+ctrl+f", "; tool: Stamp; ", true},
        {"the Terrain tool", "g", "; tool: Terrain; ", true},
        {"a terrain Box Fill", "ctrl+b", "; tool: Terrain Box Fill; ", true},
        {"stamps again", "ctrl+b g", "; tool: Stamp; ", true},
        {"the eraser", "e", "; tool: Stamp, erasing; ", true},
        {"an edge reached", "ctrl+Up ctrl+Up ctrl+Up ctrl+Up", "; at the level's top edge", false},
        {"a block carried", "ctrl+shift+a ctrl+shift+c ctrl+shift+v", "; carrying 60 x 42 cells; ", true},
        {"the block dropped", "Escape", "; tool: Select Cells; ", true},
        {"zooming out", "ctrl+minus", "1/2, layer ", true},
        {"a layer key", std::to_string(other), "layer " + LayerName(other), true},
        {"hiding another layer", HideKey(first), "; hidden: " + LayerName(first), false},
        {"hiding the current layer", HideKey(other), "layer " + LayerName(other) + " (hidden)", true},
        {"locking", "ctrl+l", "layer " + LayerName(other) + " (hidden) (locked)", true},
    };
    // Find Next tells the count in an alert first.
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = Told(), shown = bar->text(QAccessible::Name).toStdString();
        Listening listening;
        ASSERT_TRUE(TypeUntilTold(c.keys, c.says));
        EXPECT_NE(Told(), before);
        EXPECT_TRUE(HeardOn(QAccessible::DescriptionChanged, View())) << "no change of the view was raised";
        if (c.strip) {
            EXPECT_NE(bar->text(QAccessible::Name).toStdString(), shown);
            EXPECT_TRUE(HeardOn(QAccessible::NameChanged, strip)) << "no change of the status bar was raised";
        }
    }
}

} // namespace

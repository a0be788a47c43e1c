// The export's progress window as a designer who works by keys or with a
// screen reader meets it: a large level exported from the File menu, the
// window read over the accessibility bus while the level draws, and its Stop
// button reached by keys typed through the X server or pressed by the reader.
#include <unistd.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "LevelEditorApp.h"
#include "NQP_Dialog.h"
#include "NQP_Testing.h"
#include "NQP_Window.h"
#include "NQ_InterfaceBuilder.h"
#include "ResponderActions.h"
#include "ToolsScreen.h"
#include "editor/GLPaletteKit.h"
#include "editor/access/ReaderKit.h"
#include "editor/export/ExportKit.h"

using namespace editortest;
namespace fs = std::filesystem;

namespace {

constexpr const char* kLevel = "Long Heard";
constexpr const char* kTitle = "Export Level as Image";

// A part of a window as the reader found it.
struct Part
{
    std::string role, name;
    std::vector<std::string> actions;
    double value = -1;
    bool focused = false;
};

// The parts of the window named `title` the reader finds; none when it finds
// no such window, and `role` then stays empty.
std::vector<Part> ReadWindow(const std::string& title, std::string* role)
{
    std::vector<Part> parts;
    const QJsonObject o = RunReader(TARN_WINDOWS_READER);
    for (const QJsonValue& w : o["windows"].toArray()) {
        if (w.toObject()["name"].toString().toStdString() != title) continue;
        *role = w.toObject()["role"].toString().toStdString();
        for (const QJsonValue& n : w.toObject()["inside"].toArray()) {
            const QJsonObject p = n.toObject();
            Part part;
            part.role = p["role"].toString().toStdString();
            part.name = p["name"].toString().toStdString();
            for (const QJsonValue& a : p["actions"].toArray())
                part.actions.push_back(a.toString().toStdString());
            part.value = p["value"].toDouble(-1);
            part.focused = p["focused"].toBool();
            parts.push_back(part);
        }
    }
    return parts;
}

const Part* WithRole(const std::vector<Part>& parts, const std::string& role)
{
    for (const Part& p : parts)
        if (p.role == role) return &p;
    return nullptr;
}

// The toolkit's events only (the export holds the editor's pass) until
// `done` holds; false when `ms` ran out.
template <typename Done> bool EventsUntil(Done done, int ms)
{
    const long long until = SteadyMs() + ms;
    while (!done() && SteadyMs() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

class ProgressHeard : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        PALETTES_NEED_GL();
        NQP_TestSetApplicationActive(true);
        NQP_ResponderClear();
        folder = fs::temp_directory_path() / ("tarn-progress-" + std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        // 400 x 260 cells: at 1:1 a picture of 12,800 x 8,320 pixels, drawn a
        // band of rows at a time under the progress window.
        ASSERT_TRUE(WriteGardenPathCopy(kLevel, 400, 260));
        level = OpenLevelWindow(kLevel);
        ASSERT_NE(level, nullptr);
        ASSERT_TRUE(ActivateForKeys(PlatformWindow(level)))
            << "the level window did not become active within 10 s";
    }
    void TearDown() override
    {
        NQP_ResponderClear();
        CloseAllLevelWindows();
        std::error_code ignored;
        fs::remove(LevelPath(kLevel), ignored);
        fs::remove_all(folder, ignored);
    }
    fs::path folder;
    WindowRef level = nullptr;
};

// While the level draws, the reader finds the window as a dialog named by
// its title, its words, its bar with the share drawn as its value, and its
// Stop button with an action; it hears the bar's value rise and, as Tab
// reaches Stop, the button take the focus. Stop reached by Tab and pressed
// by Space or Return, or pressed by the reader, ends the export as its click
// does: no alert, the picture that was at the path kept, nothing beside it,
// and the keyboard back in the level window.
TEST_F(ProgressHeard, TheExportsProgressIsHeardAndItsStopIsReachedByKeysAndByAReader)
{
    ReaderEvents reader;
    ASSERT_TRUE(reader.Start(PlatformWindow(toolsWINDOW.context.Window())));
    const std::string path = (folder / "Long Heard.png").string();
    enum class Way { kTabSpace, kTabReturn, kReader };
    for (const Way way : {Way::kTabSpace, Way::kTabReturn, Way::kReader}) {
        SCOPED_TRACE(way == Way::kTabSpace    ? "Tab, then Space"
                     : way == Way::kTabReturn ? "Tab, then Return"
                                              : "the reader's press");
        WriteFile(path, "the picture before");
        reader.heard.clear();
        // Once the bar shows some of the level drawn, inside the export's own
        // wait for events: the toolkit answers the reader from there.
        bool looked = false;
        std::string role;
        std::vector<Part> parts;
        bool active = false;
        QTimer watch;
        watch.setInterval(0);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (looked || !progressDLOG || GetControlValue(progressBAR) < 3) return;
            looked = true;
            parts = ReadWindow(kTitle, &role);
            QWidget* frame = NQP_WindowFrameWidget(PlatformWindow(progressDLOG));
            active = EventsUntil([&] { return frame->isActiveWindow(); }, 10000);
            if (way == Way::kReader) {
                const QJsonObject o = RunReader(TARN_WINDOWS_READER, {"press", kTitle, "Stop"});
                EXPECT_TRUE(o["pressed"].toBool()) << "the reader found no Stop to press";
            } else if (active) {
                EXPECT_TRUE(Typed(way == Way::kTabSpace ? "Tab space" : "Tab Return"));
            }
        });
        watch.start();
        ExportFromMenu(1, path);
        watch.stop();

        ASSERT_TRUE(looked) << "the export showed no progress window, or its bar never moved";
        EXPECT_EQ(role, "dialog") << "the reader finds no window \"" << kTitle << "\" as a dialog";
        const Part* words = WithRole(parts, "label");
        EXPECT_TRUE(words && words->name == "Drawing the level\xE2\x80\xA6")
            << "the window's words are not heard";
        const Part* bar = WithRole(parts, "progress bar");
        ASSERT_NE(bar, nullptr) << "the reader finds no progress bar";
        EXPECT_GE(bar->value, 3) << "the bar's value is not the share drawn";
        EXPECT_LT(bar->value, 100);
        const Part* stop = WithRole(parts, "push button");
        ASSERT_NE(stop, nullptr) << "the reader finds no button";
        EXPECT_EQ(stop->name, "Stop");
        EXPECT_FALSE(stop->actions.empty()) << "the Stop button has no action a reader can take";
        EXPECT_TRUE(active) << "the progress window did not take the keyboard within 10 s";

        EXPECT_FALSE(ProgressDialogVisible());
        EXPECT_EQ(DialogsSaying("The level cannot be exported"), 0) << "a stop is no failure";
        const std::string held = ReadFile(path);
        EXPECT_EQ(held.size() < 100 ? held : "a picture of " + std::to_string(held.size()) + " bytes",
                  "the picture before")
            << "the export was not stopped, or lost the older picture";
        std::vector<std::string> files;
        for (const fs::directory_entry& e : fs::directory_iterator(folder))
            files.push_back(e.path().filename().string());
        EXPECT_EQ(files, std::vector<std::string>{"Long Heard.png"});

        EXPECT_TRUE(reader.Wait(
            [&] {
                const std::vector<std::string> values =
                    reader.Told("object:property-change:accessible-value");
                return !values.empty();
            },
            10))
            << "the reader was told no value of the bar";
        if (way != Way::kReader) {
            EXPECT_TRUE(reader.Wait(
                [&] {
                    const std::vector<std::string> focus = reader.Told(ReaderEvents::kFocused);
                    return std::find(focus.begin(), focus.end(), "push button Stop") != focus.end();
                },
                10))
                << "the reader was not told Stop took the focus";
        }
        QWidget* levelFrame = NQP_WindowFrameWidget(PlatformWindow(level));
        EXPECT_TRUE(reader.Wait([&] { return levelFrame->isActiveWindow(); }, 10))
            << "the keyboard did not come back to the level window";
    }
}

} // namespace

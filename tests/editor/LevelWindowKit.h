// Level windows for the editor's tests: the editor started once per test
// program on the installed sample game, the custom levels file "Sample
// Adventure" opened and its level windows opened by the program's own
// commands, with the menu bar the program builds.
//
// A test program includes this header, registers LevelWindowEnvironment in
// its main (after the toolkit and the responder are up), and closes its
// windows with CloseAllLevelWindows when a test ends.
#pragma once

#include <gtest/gtest.h>

#include <QAccessible>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Commands.h"
#include "EventHandler.h"
#include "FileOptions.h"
#include "Globals.h"
#include "LevelEditor.h"
#include "LevelCommands.h"
#include "LevelEditorApp.h"
#include "MainProgram.h"
#include "Menus.h"
#include "NQ_Dialogs.h"
#include "NQ_Engine.h"
#include "NQ_Globals.h"
#include "NQ_ImageUtilsOLD.h"
#include "NQ_Levels.h"
#include "NQ_Menus.h"
#include "NQ_Paths.h"
#include "NQ_PixMaps.h"
#include "NQ_StringUtils.h"
#include "NQP_Dialog.h"
#include "NQP_Events.h"
#include "NQP_Testing.h"
#include "NQP_Menus.h"
#include "NQP_Window.h"
#include "PieceParams.h"
#include "Preferences.h"
#include "SkyMaps.h"
#include "editor/EditorTestEnv.h"
#include "LevelFiles.h"
#include "LevelsFileCommands.h"

namespace editortest {

// A 5-bit channel of a 16-bit pixel as the screen shows it in 8 bits.
inline UInt8 Widen5(UInt16 v)
{
    return UInt8((v << 3) | (v >> 2));
}

constexpr const char* kSampleLevelsFile = "Sample Adventure.tnhlevels";

// A press and its release at once, before any pass of the program: a quick
// click or a tap on a touchpad.
inline void QuickClick(QWidget* content, QPointF at, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    const QPointF global = content->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, mods);
    QCoreApplication::sendEvent(content, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, mods);
    QCoreApplication::sendEvent(content, &release);
}

// The editor started once: the preference names the game, so start-up asks nothing.
class LevelWindowEnvironment : public ::testing::Environment
{
  public:
    static EditorHome& Home()
    {
        static EditorHome home;
        return home;
    }

    // The build tree, where screenshots go (start-up changes the working folder).
    static std::string& BuildDir()
    {
        static std::string dir;
        return dir;
    }

    void SetUp() override
    {
        BuildDir() = std::filesystem::current_path().string();
        StartOnSampleGame(Home());
        OpenSampleLevelsFile();
    }
    void TearDown() override { Home().TearDown(); }

    // The editor started in a new home with the sample game installed and
    // named by the preferences, as a designer who has used it before starts it.
    static void StartOnSampleGame(EditorHome& home)
    {
        home.SetUp();
        home.WritePrefsNamingGame();
        ClickThroughSplash();
        StartEditor();
        NQP_TestScriptClear();
        StartMainProgram();
    }

    // A click on the splash, as a designer clicks it away: it closes at
    // once instead of after its two seconds.
    static void ClickThroughSplash()
    {
        NQP_TestScriptStep([] {
            NQPWindow* splash = NQP_FrontWindow();
            if (QWidget* content = splash ? NQP_WindowContentWidget(splash) : nullptr)
                QuickClick(content, QPointF(10, 10));
        });
    }

    // The custom levels file opened by the program's own command.
    static void OpenSampleLevelsFile()
    {
        std::string stem = kSampleLevelsFile;
        stem.resize(stem.size() - std::strlen(".tnhlevels"));
        ASSERT_TRUE(Menu_OpenLevelsFile(stem.c_str()));
    }
};

// The steady clock, in milliseconds.
inline long long SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// When the pass running now began (SteadyMs), or 0 between passes: while a
// pass runs the program, not the test, must answer.
inline std::atomic<long long> passBegan{0};

// One pass of the main loop, n times.
inline void Passes(int n)
{
    for (int i = 0; i < n; ++i) {
        const bool outermost = passBegan == 0;
        if (outermost) passBegan = SteadyMs();
        MainLoopPass();
        if (outermost) passBegan = 0;
    }
}

// A shell command (xdotool sending the X server's events as a hand makes
// them) run while the program's passes go on, as they do for a designer:
// its exit status once it has ended.
inline int RunWhilePassing(const std::string& command)
{
    std::atomic<int> status{-1};
    std::atomic<bool> sent{false};
    std::thread hand([&] {
        status = std::system(command.c_str());
        sent = true;
    });
    while (!sent)
        Passes(1);
    hand.join();
    return status;
}

// Passes until no event of the classic kind `what` (kNQPMouseDownEvt, ...)
// is queued any more: the pass that took the last one has run, however many
// passes the events queued ahead of it (updates, say) took.
inline void PassesUntilTaken(uint16_t what)
{
    Passes(1);
    for (int i = 0; i < 1000 && NQP_EventKindQueued(uint16_t(1u << what)); ++i)
        Passes(1);
}

// Passes until the queue is empty: a pass takes one event, and a case that
// opened and closed many windows leaves their events to the next case, ahead
// of its input.
inline void PassesUntilQuiet()
{
    for (int i = 0; i < 1000 && NQP_QueueLength() > 0; ++i)
        Passes(1);
}

// The window's pixels inside its view, against those of a full redraw of
// the level: "" when they are the same, else how many differ and where the
// first is.
inline std::string DiffersFromAFullRedraw(WindowRef w, LevelEditor* editor)
{
    // The brush frame is drawn over the window, never into its picture.
    editor->HideEditFrame();
    auto shown = [&] {
        const NQPPixMap& map = NQP_GetWindowPort(PlatformWindow(w))->pixMap;
        std::vector<UInt16> px;
        for (int v = editor->portRect.top; v < editor->portRect.bottom; ++v)
            for (int h = editor->portRect.left; h < editor->portRect.right; ++h)
                px.push_back(reinterpret_cast<const UInt16*>(static_cast<const UInt8*>(map.baseAddr) +
                                                             v * map.rowBytes)[h] &
                             0x7FFF);
        return px;
    };
    const std::vector<UInt16> before = shown();
    editor->Redraw();
    const std::vector<UInt16> after = shown();
    if (before.size() != after.size()) return "the window changed size";
    size_t differ = 0, first = 0;
    for (size_t i = 0; i < before.size(); ++i)
        if (before[i] != after[i] && differ++ == 0) first = i;
    if (differ == 0) return "";
    const int width = editor->portRect.right - editor->portRect.left;
    return std::to_string(differ) + " pixels differ, the first at (" + std::to_string(int(first) % width) +
           ", " + std::to_string(int(first) / width) + ")";
}

// Mouse and key input on a window's content, as the toolkit delivers it.
inline void ContentMouse(WindowRef window, QEvent::Type type, QPoint at, Qt::MouseButton button,
                         Qt::MouseButtons held, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWidget* w = NQP_WindowContentWidget(PlatformWindow(window));
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, held, mods);
    QCoreApplication::sendEvent(w, &e);
}

inline void ContentKey(WindowRef window, QEvent::Type type, int key,
                       Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent e(type, key, mods);
    QCoreApplication::sendEvent(NQP_WindowContentWidget(PlatformWindow(window)), &e);
}

// A key pressed and released on a window, each seen by a pass of its own.
inline void TapKey(WindowRef window, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    ContentKey(window, QEvent::KeyPress, key, mods);
    PassesUntilTaken(kNQPKeyDownEvt);
    ContentKey(window, QEvent::KeyRelease, key, mods);
    PassesUntilTaken(kNQPKeyUpEvt);
}

// A level file of the open levels file, as the editor writes it.
// A press in `content`, its release (then `after`) scripted to come once the
// program looks at the mouse (a stroke's or a selection's own loop), and
// passes until it has come. Gives whether it came.
inline bool PressThenScriptedRelease(QWidget* content, QPointF at,
                                     Qt::KeyboardModifiers mods = Qt::NoModifier,
                                     std::function<void()> after = {})
{
    const QPointF global = content->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, mods);
    QCoreApplication::sendEvent(content, &press);
    NQP_TestScriptStep([content, at, global, mods, after] {
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, mods);
        QCoreApplication::sendEvent(content, &release);
        if (after) after();
    });
    // However loaded the machine, the release comes within a bound only a
    // hang reaches.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (NQP_TestScriptPending() > 0 && std::chrono::steady_clock::now() < until)
        Passes(1);
    const bool came = NQP_TestScriptPending() == 0;
    NQP_TestScriptClear();
    return came;
}

// A Command-click on a level cell whose Stamps layer holds `piece`: the
// parameter tool opens the piece's dialog.
inline void CommandClickPiece(UInt16 piece)
{
    WindowRef w = levelEDIT->window;
    (*levelEDIT->level)(3, 3, 8) = SInt16(piece);
    QWidget* content = NQP_WindowContentWidget(PlatformWindow(w));
    const QPointF at(3 * 32 + 5, 3 * 32 + 5), global = content->mapToGlobal(at);
    QKeyEvent command(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
    QCoreApplication::sendEvent(content, &command);
    QMouseEvent move(QEvent::MouseMove, at, global, Qt::NoButton, Qt::NoButton, Qt::ControlModifier);
    QCoreApplication::sendEvent(content, &move);
    Passes(2);
    PressThenScriptedRelease(content, at, Qt::ControlModifier, [content] {
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
        QCoreApplication::sendEvent(content, &up);
    });
    Passes(2);
}

// Chooses a menu item as a person does and runs passes until the choice was
// dispatched (a pass may find other work first), then `after` more.
inline void ChooseAndDispatch(SInt16 menu, SInt16 item, int after = 0)
{
    std::vector<std::pair<SInt16, SInt16>> log;
    auto* saved = menuChoiceLOG;
    menuChoiceLOG = &log;
    NQP_ChooseMenuItem(menu, item);
    for (int i = 0; i < 100 && log.empty(); ++i)
        Passes(1);
    Passes(after);
    menuChoiceLOG = saved;
    EXPECT_EQ(log.size(), 1u) << menu << "/" << item;
}

// The item of a menu that reads `text`; 0 when none does.
inline SInt16 MenuItemReading(SInt16 menu, const std::string& text)
{
    MenuRef m = GetMenuHandle(menu);
    for (SInt16 item = 1; m && item <= SInt16(CountMenuItems(m)); ++item) {
        Str255 t;
        GetMenuItemText(m, item, t);
        if (std::string(reinterpret_cast<const char*>(t + 1), t[0]) == text) return item;
    }
    return 0;
}

inline std::string LevelPath(const std::string& name)
{
    return levelsFILE + "/" + name + ".plist";
}

inline L_WindowData* RecordOfWindow(WindowRef window)
{
    return LevelWindowRecord(window);
}

// Opens the level `name` of the open levels file in a new level window with
// the program's own command; null (after its alert) when it does not open.
inline WindowRef OpenLevelWindow(const std::string& name)
{
    Str255 pname;
    CToPStr(name.c_str(), pname);
    return OpenLevelByName(pname);
}

// Writes the level `name` into the open levels file: "Garden Path" resized
// to `width` x `height` cells from its top-left corner (new cells empty),
// saved as the editor saves it from a window the program opened.
inline bool WriteGardenPathCopy(const std::string& name, SInt16 width, SInt16 height)
{
    WindowRef source = OpenLevelWindow("Garden Path");
    if (!source) return false;
    Level& level = RecordOfWindow(source)->windLevel;
    CopyCString(name.c_str(), level.name);
    level.SetLevelCorners(0, 0, width, height);
    const bool saved = level.Save(levelsFILE) == 0;
    RecordOfWindow(source)->windEditor.changed = 0;
    CloseLevelWindow(source);
    return saved;
}

// Closes every level window without asking, and the palette and preview windows.
// An answer still queued was meant for a dialog that never opened: the test
// fails (a test that means to leave one clears the queue first, saying why).
inline void CloseAllLevelWindows()
{
    EXPECT_EQ(NQP_ResponderPending(), 0) << "scripted dialog answers left unused";
    NQP_ResponderClear();
    for (int guard = 0; guard < 20; ++guard) {
        NQPWindow* found = nullptr;
        for (NQPWindow* w = NQP_FrontWindow(); w && !found; w = NQP_NextWindow(w))
            if (LevelWindowRecord(EngineWindow(w))) found = w;
        if (!found) break;
        LevelWindowRecord(EngineWindow(found))->windEditor.changed = 0;
        CloseLevelWindow(EngineWindow(found));
    }
    ClosePieceSetWindow();
    // The next level window opens at 640 x 448, as at a first start.
    PREFS.levelWindowSize = Point{0, 0};
    if (previewWIND) {
        DisposeWindow(previewWIND);
        previewWIND = nullptr;
    }
    levelEDIT = nullptr;
    applQUIT = 0;
}

// The window's pixel at (h, v), as a 16-bit colour.
inline UInt16 WindowPixel(WindowRef window, int h, int v)
{
    const NQPPixMap& map = NQP_GetWindowPort(PlatformWindow(window))->pixMap;
    return reinterpret_cast<const UInt16*>(static_cast<const UInt8*>(map.baseAddr) + v * map.rowBytes)[h];
}

inline UInt16 MapPixel(PixMapHandle map, int h, int v)
{
    const UInt8* base = reinterpret_cast<const UInt8*>(GetPixBaseAddr(map));
    return reinterpret_cast<const UInt16*>(base + v * GetPixRowBytes(map))[h] & 0x7FFF;
}

// A piece of the editor's current set that lies on its current layer and
// draws (its property is set), for a click to stamp; 0 when the set has none.
inline UInt16 APieceOfTheLayer(LevelEditor& e)
{
    Level* level = e.level;
    if (!level || e.curPset < 0) return 0;
    PieceSet* set = level->pset[UInt32(e.curPset)];
    for (SInt32 i = 0; set && i < set->NumPieces(); ++i)
        if (set->Layer(UInt16(i)) == e.layer && level->propTable[set->GlobalPiece(UInt16(i))] != 0)
            return set->GlobalPiece(UInt16(i));
    return 0;
}

// Gives the editor a 3 x 2 brush of white cells, unlike any level, so that
// its frame shows wherever it is drawn.
inline void GiveWhiteBrush(LevelEditor& e)
{
    e.buffW = 3;
    e.buffH = 2;
    for (int i : {0, 1, 2, 20, 21, 22})
        e.pieceBuff[UInt32(i)] = 0;
}

// How many pixels of `area` a level window shows other than its level (the
// brush's frame, where it is drawn).
inline int PixelsOverLevel(WindowRef window, PixMapHandle build, const Rect& area)
{
    int differing = 0;
    for (int v = area.top; v < area.bottom; ++v)
        for (int h = area.left; h < area.right; ++h)
            differing += (WindowPixel(window, h, v) & 0x7FFF) != MapPixel(build, h, v);
    return differing;
}

// Writes a 16-bit map as a PNG for a person to look at.
inline bool SaveScreenshot(const NQPPixMap& map, const std::string& path)
{
    const int w = map.bounds.right - map.bounds.left, h = map.bounds.bottom - map.bounds.top;
    std::vector<UInt8> rgba(size_t(w) * size_t(h) * 4);
    for (int v = 0; v < h; ++v)
        for (int x = 0; x < w; ++x) {
            const UInt16 p = reinterpret_cast<const UInt16*>(static_cast<const UInt8*>(map.baseAddr) +
                                                             v * map.rowBytes)[x];
            UInt8* o = &rgba[(size_t(v) * size_t(w) + size_t(x)) * 4];
            o[0] = UInt8(((p >> 10) & 31) * 255 / 31);
            o[1] = UInt8(((p >> 5) & 31) * 255 / 31);
            o[2] = UInt8((p & 31) * 255 / 31);
            o[3] = 255;
        }
    return SavePNG(path.c_str(), rgba.data(), w, h, 0, nullptr, 0) == 1;
}

inline NQPResponse PressCommand(OSType command)
{
    NQPResponse r;
    r.kind = kNQPRespondPress;
    r.command = command;
    return r;
}

// The texts of the dialog records, each record's texts joined.
inline std::vector<std::string> DialogTexts()
{
    std::vector<std::string> all;
    for (const NQPDialogRecord& r : NQP_ResponderRecords()) {
        std::string joined;
        for (const std::string& t : r.texts)
            if (!t.empty()) joined += (joined.empty() ? "" : " | ") + t;
        all.push_back(joined);
    }
    return all;
}

// The records of dialogs that say `text`.
inline int DialogsSaying(const std::string& text)
{
    int n = 0;
    for (const NQPDialogRecord& r : NQP_ResponderRecords())
        for (const std::string& t : r.texts)
            if (t.find(text) != std::string::npos) {
                ++n;
                break;
            }
    return n;
}

// The dialogs that say both texts.
inline int DialogsSayingBoth(const std::string& a, const std::string& b)
{
    int n = 0;
    for (const NQPDialogRecord& r : NQP_ResponderRecords()) {
        bool hasA = false, hasB = false;
        for (const std::string& t : r.texts) {
            hasA = hasA || t.find(a) != std::string::npos;
            hasB = hasB || t.find(b) != std::string::npos;
        }
        n += hasA && hasB;
    }
    return n;
}

// A test on the sample level "Garden Path" in its window: the level file is
// put back as it was when the test ends, whatever the test saved.
class GardenPathWindow : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        NQP_ResponderClear();
        saved = ReadFile(LevelPath("Garden Path"));
        w = OpenLevelWindow("Garden Path");
        ASSERT_NE(w, nullptr);
        editor = &RecordOfWindow(w)->windEditor;
        level = editor->level;
    }
    void TearDown() override
    {
        CloseAllLevelWindows();
        std::error_code ignored;
        std::filesystem::remove_all(LevelPath("Garden Path"), ignored);
        WriteFile(LevelPath("Garden Path"), saved);
    }
    std::string saved;
    WindowRef w = nullptr;
    LevelEditor* editor = nullptr;
    Level* level = nullptr;
};

// A level window's status bar as a reader finds it among its frame's children.
inline QAccessibleInterface* LevelStatusBar(WindowRef window)
{
    QAccessibleInterface* frame =
        QAccessible::queryAccessibleInterface(NQP_WindowFrameWidget(PlatformWindow(window)));
    for (int i = 0; frame && i < frame->childCount(); ++i)
        if (QAccessibleInterface* child = frame->child(i); child && child->role() == QAccessible::StatusBar)
            return child;
    return nullptr;
}

// What a reader is told of a level window's view.
inline std::string ViewTold(WindowRef window)
{
    QAccessibleInterface* view =
        QAccessible::queryAccessibleInterface(NQP_WindowContentWidget(PlatformWindow(window)));
    return view ? view->text(QAccessible::Description).toStdString() : std::string("(no view)");
}

} // namespace editortest

// Random designer actions, chosen from a seed, through the editor's own input:
// real mouse, key and wheel events on its windows and items chosen in its
// menus, dialogs answered by the scripted responder. After every action the
// run checks what must always hold and stops at the first break, with the
// seed, the action's number and the last actions, so that it can be replayed.
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QWheelEvent>
#include <QWidget>

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <signal.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "MenuTable.h"
#include "CheckLevels.h"
#include "Commands.h"
#include "FaultSeams.h"
#include "NQP_App.h"
#include "NQP_Clipboard.h"
#include "NQP_Launch.h"
#include "NQP_Menus.h"
#include "NQP_Testing.h"
#include "NQ_Launcher.h"
#include "NQ_PLISTs.h"
#include "NQ_Windows.h"
#include "PieceFlavor.h"
#include "editor/LevelWindowKit.h"
#include "soak/SoakRun.h"
#include "MenuIDs.h"

namespace soak {
namespace {

using namespace editortest;
namespace fs = std::filesystem;

constexpr const char* kPlainFile = "Sample Adventure";
constexpr const char* kLockedFile = "Locked Keep";
constexpr const char* kLockedPassword = "Moss&Lantern7";
constexpr int kCell = 32;
constexpr int kViewW = 640, kViewH = 448;
constexpr long kMB = 1024 * 1024;

std::string unansweredNote;
// The Resize Level window's fields as the run found them.
std::string resizeFields;

// The stand-in game that test runs started, ended with the run however it ends.
std::atomic<int32_t> gamePid{0};

// The most the program has spent without answering the watchdog since the
// last check, in ms: of its own CPU time (a spin), and neither running nor
// waiting for a CPU (a block: a lock, a sleep). Time it waited for a CPU is a
// busy machine's, not the program's, and counts in neither.
std::atomic<long long> longestSpin{0}, longestBlock{0};

// A fault the run makes the program commit on purpose (TARN_SOAK_BREAK), to
// show that its checks see it; empty in a real run.
std::string BreakAsked()
{
    const char* b = std::getenv("TARN_SOAK_BREAK");
    return b ? b : "";
}
// The action before which a "spin" break makes the next pass spin.
constexpr int kSpinAt = 20;
constexpr int kSpinMs = 3000;

// Refusals of a save that the program explains with an alert.
const char* const kSaveRefusals[] = {"Hero start location is required.",
                                     "Side exits must be placed over floors."};
bool SaveRefusalShown()
{
    for (const char* text : kSaveRefusals)
        if (DialogsSaying(text) > 0) return true;
    return false;
}

void EndGame()
{
    const int32_t pid = gamePid.exchange(0);
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 500 && NQP_IsLaunchedProcessRunning(pid); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// TARN_SOAK_SKIP names invariants left unchecked ("answer": no pass spinning
// or blocked for 2 s without answering, "memory": back near the baseline
// with every window closed, "per-window": the bound while windows are open,
// "palette", "screen", "files", "model", "brush"), to look past a known
// fault by hand.
bool Checked(const char* invariant)
{
    const char* skip = std::getenv("TARN_SOAK_SKIP");
    return !skip || std::string(skip).find(invariant) == std::string::npos;
}

// A figure of /proc/self/status, in KB.
long StatusKB(const char* field)
{
    const std::string status = ReadFile("/proc/self/status");
    const size_t at = status.find(field);
    return at == std::string::npos ? 0 : std::atol(status.c_str() + at + std::strlen(field));
}

// What the program holds: the pages the allocator keeps free are given
// back first, so that where a freed block happened to lie does not count.
long ResidentBytes()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
    return StatusKB("VmRSS:") * 1024;
}

// The bytes of what is on the clipboard, in every form it is offered in.
[[maybe_unused]] long ClipboardBytes()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    long bytes = 0;
    if (data)
        for (const QString& format : data->formats())
            bytes += data->data(format).size();
    return bytes;
}

// ---- input, as the toolkit delivers it --------------------------------------------------

QWidget* Content(WindowRef window)
{
    return NQP_WindowContentWidget(PlatformWindow(window));
}

void Mouse(WindowRef window, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held,
           Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWidget* w = Content(window);
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, held, mods);
    QApplication::sendEvent(w, &e);
}

void Move(WindowRef window, QPoint at, Qt::MouseButtons held = Qt::NoButton,
          Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    Mouse(window, QEvent::MouseMove, at, Qt::NoButton, held, mods);
}

void Key(WindowRef window, QEvent::Type type, int key, Qt::KeyboardModifiers mods = Qt::NoModifier,
         const QString& text = {})
{
    QKeyEvent e(type, key, mods, text);
    QApplication::sendEvent(Content(window), &e);
}

void PassesUntilTaken(uint16_t what)
{
    Passes(1);
    for (int i = 0; i < 20 && NQP_EventKindQueued(uint16_t(1u << what)); ++i)
        Passes(1);
}

// Passes until the queue is empty: what the last input started has been handled.
void Settle()
{
    for (int i = 0; i < 20 && NQP_QueueLength() > 0; ++i)
        Passes(1);
}

void Tap(WindowRef window, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {})
{
    Key(window, QEvent::KeyPress, key, mods, text);
    PassesUntilTaken(kNQPKeyDownEvt);
    Key(window, QEvent::KeyRelease, key, mods, text);
    PassesUntilTaken(kNQPKeyUpEvt);
}

void RunScript(int after = 1)
{
    for (int i = 0; i < 200 && NQP_TestScriptPending() > 0; ++i)
        Passes(1);
    NQP_TestScriptClear();
    Passes(after);
}

int ModifierKey(Qt::KeyboardModifiers mods)
{
    if (mods & Qt::AltModifier) return Qt::Key_Alt;
    if (mods & Qt::ControlModifier) return Qt::Key_Control;
    if (mods & Qt::MetaModifier) return Qt::Key_Meta;
    return 0;
}

// A press at `at` and the release at `to` (a drag when they differ), the
// modifier key held throughout; the later steps arrive as the program waits
// on the button.
void Press(WindowRef window, QPoint at, QPoint to, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    const int modKey = ModifierKey(mods);
    if (modKey) Key(window, QEvent::KeyPress, modKey, mods);
    Move(window, at, Qt::NoButton, mods);
    // The key and the move are taken, and a pass has seen them, before the press.
    Settle();
    Passes(1);
    Mouse(window, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, mods);
    if (to != at) NQP_TestScriptStep([=] { Move(window, to, Qt::LeftButton, mods); });
    NQP_TestScriptStep(
        [=] { Mouse(window, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, mods); });
    RunScript();
    if (modKey) Key(window, QEvent::KeyRelease, modKey, Qt::NoModifier);
    if (modKey) Passes(1);
}

void Wheel(WindowRef window, QPoint at, int delta)
{
    QWidget* w = Content(window);
    QWheelEvent e(QPointF(at), w->mapToGlobal(QPointF(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
    Settle();
}

// Whether a click at the window's point reaches it, not a window above it.
bool Uncovered(WindowRef window, QPoint at)
{
    const QPoint global = Content(window)->mapToGlobal(at);
    NQPWindow* under = nullptr;
    const int16_t part = NQP_FindWindow(NQPPoint{int16_t(global.y()), int16_t(global.x())}, &under);
    return under == PlatformWindow(window) && part == kNQPInContent;
}

bool ItemEnabled(SInt16 menu, SInt16 item)
{
    MenuRef m = GetMenuHandle(menu);
    return m && item >= 1 && item <= SInt16(CountMenuItems(m)) && NQP_IsMenuItemEnabled(m, 0) &&
           NQP_IsMenuItemEnabled(m, item);
}

// An item chosen in the menu bar, taken by the next pass as a click's choice is.
bool Choose(SInt16 menu, SInt16 item)
{
    if (!ItemEnabled(menu, item)) return false;
    // A pass may find other work first: passes run until the choice was dispatched.
    std::vector<std::pair<SInt16, SInt16>> taken;
    menuChoiceLOG = &taken;
    NQP_ChooseMenuItem(menu, item);
    for (int i = 0; i < 100 && taken.empty(); ++i)
        Passes(1);
    menuChoiceLOG = nullptr;
    EXPECT_FALSE(taken.empty()) << "100 passes went by before the choice of " << menu << "/" << item
                                << " was dispatched";
    return true;
}

void Answer(NQPResponseKind kind, const char* command = nullptr, const std::string& text = {})
{
    NQPResponse r;
    r.kind = kind;
    if (command)
        r.command = OSType(UInt8(command[0])) << 24 | OSType(UInt8(command[1])) << 16 |
                    OSType(UInt8(command[2])) << 8 | OSType(UInt8(command[3]));
    r.text = text;
    NQP_ResponderQueue(r);
}

std::string ItemText(SInt16 menu, SInt16 item)
{
    Str255 text;
    GetMenuItemText(GetMenuHandle(menu), item, text);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// ---- the run's own model of the levels ---------------------------------------------------

struct Cells
{
    int w = 0, h = 0, layers = 0;
    std::vector<UInt16> v;
    bool operator==(const Cells&) const = default;
    UInt16& At(int layer, int column, int row) { return v[size_t((layer * h + row) * w + column)]; }
    UInt16 At(int layer, int column, int row) const { return v[size_t((layer * h + row) * w + column)]; }
};

// The cells of a level resized to w x h whose new first cell was the old
// (left, top): what lay outside the old level is empty.
Cells Resized(const Cells& old, int left, int top, int w, int h)
{
    Cells c{w, h, old.layers, {}};
    c.v.assign(size_t(w) * size_t(h) * size_t(old.layers), 0);
    for (int l = 0; l < old.layers; ++l)
        for (int r = 0; r < h; ++r)
            for (int col = 0; col < w; ++col) {
                const int oc = col + left, orow = r + top;
                if (oc >= 0 && orow >= 0 && oc < old.w && orow < old.h) c.At(l, col, r) = old.At(l, oc, orow);
            }
    return c;
}

Cells CellsOf(Level& level)
{
    Cells c{level.sizeX, level.sizeY, level.NumLayers(), {}};
    c.v.resize(size_t(c.w) * size_t(c.h) * size_t(c.layers));
    for (int l = 0; l < c.layers; ++l)
        for (int r = 0; r < c.h; ++r)
            for (int col = 0; col < c.w; ++col)
                c.At(l, col, r) = level(SInt16(col), SInt16(r), SInt8(l));
    return c;
}

// The first difference, for the report.
std::string Difference(const Cells& want, const Cells& got)
{
    if (want.w != got.w || want.h != got.h || want.layers != got.layers)
        return "size " + std::to_string(got.w) + "x" + std::to_string(got.h) + "x" +
               std::to_string(got.layers) + ", expected " + std::to_string(want.w) + "x" +
               std::to_string(want.h) + "x" + std::to_string(want.layers);
    for (size_t i = 0; i < want.v.size(); ++i)
        if (want.v[i] != got.v[i]) {
            const int plane = want.w * want.h;
            return "layer " + std::to_string(int(i) / plane) + " column " +
                   std::to_string(int(i) % plane % want.w) + " row " +
                   std::to_string(int(i) % plane / want.w) + " holds " + std::to_string(got.v[i]) +
                   ", expected " + std::to_string(want.v[i]);
        }
    return "";
}

// A level file read back with the engine's reader, as the levels checker reads it.
bool ReadLevelFile(const std::string& folder, const std::string& name, const std::string& password,
                   Cells* out, const std::function<void(Level&)>& inspect = {})
{
    FILE* file = OpenFileInDirectory((name + ".plist").c_str(), folder, "rb");
    if (!file) return false;
    Level level;
    level.baseFolder = folder;
    level.basePieceSetsFolder = folder + "/Piece Sets/\x01none";
    level.baseSkyMapsFolder = folder + "/Sky Maps/\x01none";
    level.customFolder = folder;
    level.customPieceSetsFolder = folder + "/Piece Sets";
    level.customSkyMapsFolder = folder + "/Sky Maps";
    level.SetCryptKey(PStr(password.c_str()));
    const SInt16 err = level.Load(file, false, true);
    CloseFile(&file);
    const bool ok = err == 0 && level.numLayers > 0;
    if (ok) *out = CellsOf(level);
    if (ok && inspect) inspect(level);
    level.Dispose();
    return ok;
}

struct LevelModel
{
    Cells saved, now;
};

// ---- files outside the game's and the editor's folders -------------------------------------

using Snapshot = std::map<std::string, std::pair<uintmax_t, fs::file_time_type>>;

Snapshot TakeSnapshot(const std::string& root, const std::vector<std::string>& skip)
{
    Snapshot s;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const std::string path = it->path().string();
        bool skipped = false;
        for (const std::string& k : skip)
            skipped = skipped || path == k || path.rfind(k + "/", 0) == 0;
        if (skipped) {
            if (it->is_directory(ec)) it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file(ec)) s[path] = {it->file_size(ec), it->last_write_time(ec)};
    }
    return s;
}

std::string SnapshotDifference(const Snapshot& was, const Snapshot& is)
{
    for (const auto& [path, meta] : is) {
        auto found = was.find(path);
        if (found == was.end()) return "new file " + path;
        if (found->second != meta) return "changed file " + path;
    }
    for (const auto& [path, meta] : was)
        if (!is.count(path)) return "removed file " + path;
    return "";
}

// ---- the run -------------------------------------------------------------------------------

class Soak
{
  public:
    Soak(std::uint64_t seed, int actions) : seed(seed), actions(actions), rng(seed) {}

    // The run; empty when every invariant held, else the report.
    std::string Run(EditorHome& home);

    struct Figures
    {
        long baseline = 0, peak = 0, final = 0;
        int done = 0, saves = 0, verified = 0, stamps = 0, opened = 0;
        long long spin = 0, block = 0; // the most a pass spun or blocked unanswered, in ms
    } figures;

  private:
    // The actions; each gives its line for the log, empty when it could not apply.
    std::string OpenLevelsFile();
    std::string OpenLevel();
    std::string CloseLevel();
    std::string Save();
    std::string Revert();
    std::string PickFromPalette(bool drag);
    std::string PickPiece() { return PickFromPalette(false); }
    std::string PickPieces() { return PickFromPalette(true); }
    std::string Stamp(bool drag);
    std::string StampClick() { return Stamp(false); }
    std::string StampDrag() { return Stamp(true); }
    std::string Pickup();
    std::string LayerKey();
    std::string PieceSetKey();
    std::string ScrollKey();
    std::string HandScroll();
    std::string BrushArrow();
    std::string SkyMapEditorCancelled();
    std::string ViewToggle();
    std::string CopyPieces();
    std::string Preview();
    std::string SwitchWindow();
    std::string ParamsClick();
    std::string ResizeLevelCancelled();
    std::string ResizeLevel();
    std::string TestRun();
    std::string CopyPastePieces();
    std::string FillParams();
    bool SelectPaletteBlock(int c, int r, int w, int h);
    std::vector<std::string> LevelsOfFile() const;
    std::vector<std::string> ChangedOpenLevels() const;
    void VerifyNowSaved(const std::vector<std::string>& wereChanged);
    std::string CancelledDialog(SInt16 menu, SInt16 item, const char* what);
    std::string JumpToCancelled();

    std::string Check(int action);
    std::string Report(const std::string& broken, int action) const;
    std::string ModelKey(const std::string& level) const { return openFile + "/" + level; }
    LevelModel& ModelOf(const std::string& level);
    std::string VerifySaved(const std::string& level);
    std::string CurrentName() const;
    int Pick(int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); }

    std::uint64_t seed;
    int actions;
    std::mt19937_64 rng;
    std::deque<std::string> log;
    std::map<std::string, LevelModel> model;
    // Each level window's brush, as the designer made it: width and height.
    std::map<const LevelEditor*, std::pair<int, int>> brushSize;
    std::string openFile, password, failure;
    EditorHome* home = nullptr;
    Snapshot outside;
    std::vector<std::string> skipped;
    bool everOpened = false;
    // The stand-in game's log: one line for each test run it was told of.
    std::string gameLog;
    int warmUp = std::clamp(actions / 10, 100, 1000);
    int lastMemLog = -1000000;
};

// The brush's first entry once a selection starting at piece k of the set
// and pressed at piece `pressed` fills it: the piece, or empty (-2) when it
// lies past the set's end or on a layer other than the current one, which a
// press on a piece makes that piece's layer.
long BrushStart(PieceSet& set, UInt32 k, UInt32 pressed)
{
    const UInt32 n = UInt32(set.NumPieces());
    const SInt8 layer = pressed < n ? SInt8(set.Layer(UInt16(pressed))) : levelEDIT->layer;
    if (k >= n || set.Layer(UInt16(k)) != layer) return -2;
    return long(set.GlobalPiece(UInt16(k)));
}

std::string Soak::CurrentName() const
{
    if (!levelEDIT || !levelEDIT->level) return "";
    Str255 name;
    levelEDIT->level->GetName(name);
    return std::string(reinterpret_cast<const char*>(name + 1), name[0]);
}

LevelModel& Soak::ModelOf(const std::string& level)
{
    auto found = model.find(ModelKey(level));
    if (found != model.end()) return found->second;
    LevelModel m;
    if (!ReadLevelFile(levelsFILE, level, password, &m.saved))
        failure = "level \"" + level + "\" of " + openFile + " does not read back before any change";
    m.now = m.saved;
    return model[ModelKey(level)] = m;
}

std::string Soak::VerifySaved(const std::string& level)
{
    ++figures.saves;
    std::vector<CheckedFile> files;
    const int failed = CheckLevelsFile(
        levelsFILE, password,
        std::string(reinterpret_cast<const char*>(optionsCryptKEY + 1), optionsCryptKEY[0]), &files);
    if (failed != 0) {
        for (const CheckedFile& f : files)
            if (f.failed) return "the levels checker refuses " + f.name + ": " + f.text;
        return "the levels checker refuses the levels file";
    }
    LevelModel& m = ModelOf(level);
    Cells disk;
    if (!ReadLevelFile(levelsFILE, level, password, &disk))
        return "saved level \"" + level + "\" does not read back";
    if (const std::string d = Difference(m.now, disk); !d.empty())
        return "saved level \"" + level + "\" differs from what the run stamped: " + d;
    m.saved = disk;
    ++figures.verified;
    return "";
}

std::string Soak::OpenLevelsFile()
{
    if (CountLevelWindows() > 0) return "";
    const int kind = Pick(3);
    const char* file = kind == 0 ? kPlainFile : kLockedFile;
    const SInt16 item = FindMenuItemByText(GetMenuHandle(kLevelFilesMenuID), PStr(file), 3);
    if (item <= 0) return "";
    NQP_ResponderClear();
    if (kind == 1) {
        Answer(kNQPRespondType, nullptr, kLockedPassword);
        Answer(kNQPRespondPress, "ok  ");
    } else if (kind == 2) {
        for (const char* guess : {"moss", "Lantern", "Moss&Lantern8"}) {
            Answer(kNQPRespondType, nullptr, guess);
            Answer(kNQPRespondPress, "ok  ");
            NQPResponse enter;
            enter.kind = kNQPRespondKey;
            enter.key = 13;
            NQP_ResponderQueue(enter);
        }
    }
    Choose(kLevelFilesMenuID, item);
    const std::string shouldOpen = kind == 2 ? "" : file;
    const std::string opened = levelsFILE.empty() ? "" : fs::path(levelsFILE).stem().string();
    openFile = opened;
    password = kind == 1 && opened == kLockedFile ? kLockedPassword : "";
    if (opened != shouldOpen)
        failure = std::string("opening ") + file + (kind == 2 ? " with a wrong password" : "") + " left \"" +
                  opened + "\" open";
    return std::string("open levels file ") + file +
           (kind == 1   ? " (right password)"
            : kind == 2 ? " (wrong password)"
                        : "");
}

std::string Soak::OpenLevel()
{
    MenuRef menu = GetMenuHandle(kLevelMenuID);
    if (levelsFILE.empty() || !menu || CountLevelWindows() >= 3) return "";
    const int first = firstLevelITEM, last = CountMenuItems(menu);
    if (last < first) return "";
    const SInt16 item = SInt16(first + Pick(last - first + 1));
    const std::string name = ItemText(kLevelMenuID, item);
    const int before = CountLevelWindows();
    if (!Choose(kLevelMenuID, item)) return "";
    if (CountLevelWindows() > before) {
        LevelModel& m = ModelOf(name);
        m.now = m.saved;
        ++figures.opened;
        if (levelEDIT) brushSize[levelEDIT] = {levelEDIT->buffW, levelEDIT->buffH};
        everOpened = true;
    }
    return "open level \"" + name + "\" (item " + std::to_string(item) + ")";
}

std::string Soak::CloseLevel()
{
    if (!levelEDIT) return "";
    const std::string name = CurrentName();
    const bool changed = levelEDIT->changed;
    const LevelEditor* editor = levelEDIT;
    static const char* const answers[] = {"ok  ", "dont", "not!"};
    const int a = Pick(3);
    NQP_ResponderClear();
    Answer(kNQPRespondPress, answers[a]);
    Answer(kNQPRespondPress, "ok  "); // a refused save's alert
    const int before = CountLevelWindows();
    Choose(kFileMenuID, 2);
    const bool closed = CountLevelWindows() < before;
    const std::string line = "close \"" + name + "\"" +
                             (changed ? std::string(" answering ") + answers[a] : "") +
                             (closed ? "" : " (stays open)");
    // Only Cancel keeps the window, and a save refused with the program's alert.
    const bool cancelled = changed && a == 2;
    const bool refused = changed && a == 0 && !closed && SaveRefusalShown();
    if (closed && cancelled) failure = "a close answered Cancel closed the window of \"" + name + "\"";
    if (!closed && !cancelled && !refused)
        failure = "a close " +
                  std::string(!changed ? "of an unchanged level"
                              : a == 1 ? "answered Don't Save"
                                       : "answered Save, whose save failed without the program's alert,") +
                  " left the window of \"" + name + "\" open";
    if (closed) {
        brushSize.erase(editor);
        LevelModel& m = ModelOf(name);
        if (changed && a == 0) {
            if (std::string broken = VerifySaved(name); !broken.empty()) failure = broken;
        }
        m.now = m.saved;
    }
    return line;
}

std::string Soak::Save()
{
    if (!levelEDIT || !ItemEnabled(kFileMenuID, 5)) return "";
    const std::string name = CurrentName();
    NQP_ResponderClear();
    Answer(kNQPRespondPress, "ok  ");
    Answer(kNQPRespondPress, "ok  ");
    Choose(kFileMenuID, 5);
    if (levelEDIT && !levelEDIT->changed && CurrentName() == name) {
        if (std::string broken = VerifySaved(name); !broken.empty()) failure = broken;
        return "save \"" + name + "\"";
    }
    // A save that fails says why.
    if (!SaveRefusalShown() && failure.empty())
        failure = "the save of \"" + name + "\" failed without the program's alert";
    return "save \"" + name + "\" (refused)";
}

std::string Soak::Revert()
{
    if (!levelEDIT || !ItemEnabled(kFileMenuID, 6)) return "";
    const std::string name = CurrentName();
    const bool yes = Pick(2) == 0;
    NQP_ResponderClear();
    Answer(kNQPRespondPress, yes ? "ok  " : "not!");
    Choose(kFileMenuID, 6);
    if (yes) ModelOf(name).now = ModelOf(name).saved;
    return "revert \"" + name + "\"" + (yes ? "" : " cancelled");
}

std::string Soak::PickFromPalette(bool drag)
{
    if (!levelEDIT) return "";
    if (!psetWIND) Choose(kPsetsMenuID, 8);
    if (!psetWIND || !levelEDIT) return "";
    Level* level = levelEDIT->level;
    if (levelEDIT->curPset < 0 || levelEDIT->curPset >= level->NumPieceSets()) return "";
    PieceSet* set = level->pset[UInt32(levelEDIT->curPset)];
    if (!set || set->PiecesH() <= 0 || set->PiecesV() <= 0) return "";
    const Rect port = GetPortRect(psetWIND);
    const int size = smallEditSIZE;
    const int cols = std::min<int>(set->PiecesH(), (port.right - port.left) / size);
    const int rows = std::min<int>(set->PiecesV(), (port.bottom - port.top) / size);
    if (cols <= 0 || rows <= 0) return "";
    int c = Pick(cols), r = Pick(rows);
    // Dragged down a column, along a row or across, sometimes as far as the palette goes.
    int c1 = c, r1 = r;
    if (drag) {
        c1 = Pick(3) == 0 ? c : Pick(cols);
        r1 = Pick(3) == 0 ? r : Pick(rows);
        if (Pick(3) == 0) {
            r = 0;
            r1 = rows - 1;
        }
    }
    // A second click within half a second whose brush starts as the last
    // one did is a double click, which opens the piece's shadows: the run
    // picks elsewhere. A drag's selection starts at its top-left.
    const UInt32 k = UInt32(std::min(c, c1) + std::min(r, r1) * set->PiecesH());
    if (UInt32(BrushStart(*set, k, UInt32(c + r * set->PiecesH()))) == lastPiece) return "";
    const Rect& chosen = levelEDIT->chosenRect;
    // A second click in the selection opens the piece's own editors.
    if (c * size >= chosen.left && c * size < chosen.right && r * size >= chosen.top &&
        r * size < chosen.bottom)
        return "";
    const QPoint at(c * size + size / 2, r * size + size / 2), to(c1 * size + size / 2, r1 * size + size / 2);
    // Where a level window hides the palette, the click would be the level window's.
    if (!Uncovered(psetWIND, at) || !Uncovered(psetWIND, to)) return "";
    NQP_ResponderClear();
    Press(psetWIND, at, to);
    // The brush takes the selection, at most 20 by 15 pieces.
    brushSize[levelEDIT] = {std::min(20, std::abs(c1 - c) + 1), std::min(15, std::abs(r1 - r) + 1)};
    return "pick palette cell " + std::to_string(c) + "," + std::to_string(r) +
           (drag ? " to " + std::to_string(c1) + "," + std::to_string(r1) : "");
}

// A click (or a drag to another cell) with the brush where all of it is in
// view, so that its cells are where the mouse put them.
std::string Soak::Stamp(bool drag)
{
    if (!levelEDIT || !levelEDIT->level || levelEDIT->tool != 0) return "";
    LevelEditor& e = *levelEDIT;
    Level& level = *e.level;
    SInt16 x = 0, y = 0;
    level.GetXY(&x, &y);
    const int bw = e.buffW, bh = e.buffH;
    std::vector<std::pair<int, int>> spots;
    for (int col = x / kCell; col * kCell - x < kViewW; ++col)
        for (int row = y / kCell; row * kCell - y < kViewH; ++row)
            if (col * kCell >= x && row * kCell >= y && (col + bw) * kCell - x <= kViewW &&
                (row + bh) * kCell - y <= kViewH && row + bh <= level.sizeY &&
                Uncovered(e.window, QPoint(col * kCell + kCell / 2 - x, row * kCell + kCell / 2 - y)))
                spots.emplace_back(col, row);
    if (spots.empty()) return "";
    const auto [c0, r0] = spots[size_t(Pick(int(spots.size())))];
    auto [c1, r1] = drag ? spots[size_t(Pick(int(spots.size())))] : std::pair<int, int>{c0, r0};
    if (c1 == c0 && r1 == r0) drag = false;
    const std::string name = CurrentName();
    LevelModel& m = ModelOf(name);
    // The brush as the designer sees it, applied where the run put the mouse.
    const SInt8 layer = e.layer;
    std::vector<long> brush(size_t(bw * bh));
    for (int r = 0; r < bh; ++r)
        for (int c = 0; c < bw; ++c)
            brush[size_t(r * bw + c)] = e.pieceBuff[UInt32(c + r * 20)];
    auto apply = [&](int col0, int row0) {
        for (int r = 0; r < bh; ++r)
            for (int c = 0; c < bw; ++c) {
                const long v = brush[size_t(r * bw + c)];
                if (v != 0 && level.propTable[UInt16(v)] == 0) continue;
                const int col = col0 + c, row = row0 + r;
                if (col < 0 || row < 0 || col >= m.now.w || row >= m.now.h) continue;
                m.now.At(layer, col, row) = UInt16(v);
            }
    };
    const QPoint at(c0 * kCell + kCell / 2 - x, r0 * kCell + kCell / 2 - y);
    const QPoint to(c1 * kCell + kCell / 2 - x, r1 * kCell + kCell / 2 - y);
    // A stroke stamps every cell of the line from the press to the release:
    // the cells nearest the straight line, a column or a row a step, whichever
    // the line runs along more, halves rounded away from the press.
    std::vector<std::pair<int, int>> line{{c0, r0}};
    const int steps = std::max(std::abs(c1 - c0), std::abs(r1 - r0));
    auto along = [steps](int from, int d, int i) {
        return from + (2 * d * i + (d >= 0 ? steps : -steps)) / (2 * steps);
    };
    for (int i = 1; i <= steps; ++i)
        line.emplace_back(along(c0, c1 - c0, i), along(r0, r1 - r0, i));
    NQP_ResponderClear();
    // A single object marker asks for its parameters where it lands, in each
    // cell of the stroke: each dialog is cancelled.
    for (size_t i = 0; i < line.size(); ++i)
        Answer(kNQPRespondPress, "not!");
    Press(e.window, at, to);
    for (const auto& [col, row] : line)
        apply(col, row);
    ++figures.stamps;
    return std::string(drag ? "drag" : "stamp") + " " + std::to_string(bw) + "x" + std::to_string(bh) +
           " brush on layer " + std::to_string(layer) + " at " + std::to_string(c0) + "," +
           std::to_string(r0) + (drag ? " to " + std::to_string(c1) + "," + std::to_string(r1) : "") +
           " of \"" + name + "\"";
}

std::string Soak::Pickup()
{
    if (!levelEDIT) return "";
    const QPoint at(Pick(kViewW / kCell) * kCell + 16, Pick(kViewH / kCell) * kCell + 16);
    if (!Uncovered(levelEDIT->window, at)) return "";
    Press(levelEDIT->window, at, at, Qt::MetaModifier);
    return "pick up at " + std::to_string(at.x()) + "," + std::to_string(at.y());
}

std::string Soak::LayerKey()
{
    if (!levelEDIT) return "";
    WindowRef w = levelEDIT->window;
    Move(w, QPoint(320, 200));
    Passes(1);
    const int kind = Pick(3), digit = Pick(10);
    if (kind == 0) {
        Tap(w, Qt::Key_0 + digit, Qt::KeypadModifier, QString::number(digit));
        return "keypad " + std::to_string(digit);
    }
    if (kind == 1) {
        const bool left = Pick(2) == 0;
        Tap(w, left ? Qt::Key_BracketLeft : Qt::Key_BracketRight, Qt::NoModifier, left ? "[" : "]");
        return left ? "key [" : "key ]";
    }
    Tap(w, Qt::Key_0 + digit, Qt::NoModifier, QString::number(digit));
    return "key " + std::to_string(digit);
}

std::string Soak::PieceSetKey()
{
    if (!levelEDIT) return "";
    if (Pick(2) == 0) {
        const int delta = Pick(2) == 0 ? 120 : -120;
        Wheel(levelEDIT->window, QPoint(320, 200), delta);
        return "wheel " + std::to_string(delta);
    }
    const SInt16 item = Pick(2) == 0 ? 10 : 11;
    Choose(kPsetsMenuID, item);
    return item == 10 ? "previous piece set" : "next piece set";
}

std::string Soak::ScrollKey()
{
    if (!levelEDIT) return "";
    static const int keys[] = {Qt::Key_Home, Qt::Key_End, Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Escape};
    static const char* const names[] = {"Home", "End", "Page Up", "Page Down", "Escape"};
    const int k = Pick(5);
    const bool vertical = k < 4 && Pick(2) == 0;
    WindowRef w = levelEDIT->window;
    Move(w, QPoint(320, 200));
    Passes(1);
    if (vertical) Key(w, QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    Tap(w, keys[k], vertical ? Qt::AltModifier : Qt::NoModifier);
    if (vertical) Key(w, QEvent::KeyRelease, Qt::Key_Alt);
    Passes(1);
    return std::string(vertical ? "Option-" : "") + names[k];
}

std::string Soak::HandScroll()
{
    if (!levelEDIT) return "";
    const QPoint from(100 + Pick(440), 100 + Pick(248));
    const QPoint to(from.x() + Pick(161) - 80, from.y() + Pick(161) - 80);
    if (!Uncovered(levelEDIT->window, from)) return "";
    Press(levelEDIT->window, from, to, Qt::AltModifier);
    return "hand tool from " + std::to_string(from.x()) + "," + std::to_string(from.y()) + " to " +
           std::to_string(to.x()) + "," + std::to_string(to.y());
}

std::string Soak::BrushArrow()
{
    if (!levelEDIT) return "";
    static const int keys[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down};
    static const char* const names[] = {"Left", "Right", "Up", "Down"};
    const int k = Pick(4);
    WindowRef w = levelEDIT->window;
    // The keys act while the mouse is over the level.
    const QPoint at(32 + Pick(18) * kCell, 32 + Pick(12) * kCell);
    if (!Uncovered(w, at) || levelEDIT->tool > 1) return "";
    Move(w, at);
    Passes(1);
    Tap(w, keys[k]);
    // Each key grows or shrinks its own side by one: 1 to 20 across, 1 to 14
    // down by key (a taller brush comes only from the palette).
    auto found = brushSize.find(levelEDIT);
    if (found != brushSize.end()) {
        auto& [bw, bh] = found->second;
        if (k == 0 && bw > 1) --bw;
        if (k == 1 && bw < 20) ++bw;
        if (k == 2 && bh > 1) --bh;
        if (k == 3 && bh < 14) ++bh;
    }
    return std::string("arrow ") + names[k];
}

// A dialog opened from its menu item and cancelled.
std::string Soak::CancelledDialog(SInt16 menu, SInt16 item, const char* what)
{
    if (!ItemEnabled(menu, item)) return "";
    NQP_ResponderClear();
    Answer(kNQPRespondPress, "not!");
    Choose(menu, item);
    return std::string(what) + ", cancelled";
}

std::string Soak::SkyMapEditorCancelled()
{
    return CancelledDialog(kSkyMapMenuID, 2, "sky-map editor");
}

std::string Soak::ViewToggle()
{
    const SInt16 item = SInt16(1 + Pick(2));
    if (!Choose(kViewMenuID, item)) return "";
    return item == 1 ? "toggle piece params" : "toggle room grid";
}

std::string Soak::CopyPieces()
{
    if (!levelEDIT || !psetWIND) return "";
    NQP_ResponderClear();
    Answer(kNQPRespondPress, "ok  "); // a built-in set's pieces are refused
    if (!Choose(kEditMenuID, ItemOf(MenuCommand::kCopy))) return "";
    return "copy pieces";
}

// The preview of the current level, then closed from the File menu.
std::string Soak::Preview()
{
    if (!levelEDIT || !ItemEnabled(kLevelToolsMenuID, 3)) return "";
    const std::string name = CurrentName();
    NQP_ResponderClear();
    // What the preview finds wrong in the level (a jump puzzle it cannot
    // build, say), it says, each in an alert.
    for (int i = 0; i < 8; ++i)
        Answer(kNQPRespondPress, "ok  ");
    Choose(kLevelToolsMenuID, 3);
    const bool shown = previewWIND != nullptr;
    if (shown && !levelEDIT) Choose(kFileMenuID, 2);
    if (previewWIND) failure = "the preview stays open after File > Close";
    return "preview \"" + name + "\"" + (shown ? "" : " (not shown)");
}

// A click on another level window where it shows, which makes it current.
std::string Soak::SwitchWindow()
{
    for (NQPWindow* w = NQP_FrontWindow(); w; w = NQP_NextWindow(w)) {
        auto* data = static_cast<L_WindowData*>(NQP_GetWindowRefCon(w));
        if (!data || &data->windEditor == levelEDIT || !NQP_IsWindowVisible(w)) continue;
        WindowRef window = EngineWindow(w);
        for (int tries = 0; tries < 8; ++tries) {
            const QPoint at(16 + Pick(20) * kCell, 16 + Pick(14) * kCell);
            if (!Uncovered(window, at)) continue;
            Press(window, at, at);
            Str255 name;
            data->windLevel.GetName(name);
            if (levelEDIT != &data->windEditor)
                failure = "a click on a level window left another one current";
            return "click on the window of \"" +
                   std::string(reinterpret_cast<const char*>(name + 1), name[0]) + "\"";
        }
    }
    return "";
}

// Command-click on a cell: a cell with an object opens its parameters,
// which are cancelled; an empty one beeps.
std::string Soak::ParamsClick()
{
    if (!levelEDIT) return "";
    const QPoint at(16 + Pick(20) * kCell, 16 + Pick(14) * kCell);
    if (!Uncovered(levelEDIT->window, at)) return "";
    NQP_ResponderClear();
    Answer(kNQPRespondPress, "not!");
    Answer(kNQPRespondPress, "ok  "); // a piece without parameters says so
    Press(levelEDIT->window, at, at, Qt::ControlModifier);
    return "parameters at " + std::to_string(at.x()) + "," + std::to_string(at.y()) + ", cancelled";
}

std::string Soak::ResizeLevelCancelled()
{
    return levelEDIT ? CancelledDialog(kLevelMenuID, 3, "resize level") : "";
}

std::string Soak::JumpToCancelled()
{
    return levelEDIT ? CancelledDialog(kViewMenuID, 4, "jump to") : "";
}

// ---- the levels of the open file --------------------------------------------------------------

std::vector<std::string> Soak::LevelsOfFile() const
{
    std::vector<std::string> names;
    MenuRef menu = GetMenuHandle(kLevelMenuID);
    if (levelsFILE.empty() || !menu) return names;
    for (int item = firstLevelITEM; item <= int(CountMenuItems(menu)); ++item)
        names.push_back(ItemText(kLevelMenuID, SInt16(item)));
    return names;
}

std::vector<std::string> Soak::ChangedOpenLevels() const
{
    std::vector<std::string> names;
    for (NQPWindow* w = NQP_FrontWindow(); w; w = NQP_NextWindow(w)) {
        auto* data = static_cast<L_WindowData*>(NQP_GetWindowRefCon(w));
        if (!data || !data->windEditor.level || !data->windEditor.changed) continue;
        Str255 name;
        data->windLevel.GetName(name);
        names.emplace_back(reinterpret_cast<const char*>(name + 1), name[0]);
    }
    return names;
}

// Each level that had changes and has none now was saved: its file must
// hold what the run made of it.
void Soak::VerifyNowSaved(const std::vector<std::string>& wereChanged)
{
    const std::vector<std::string> still = ChangedOpenLevels();
    for (const std::string& name : wereChanged)
        if (std::find(still.begin(), still.end(), name) == still.end() && failure.empty())
            failure = VerifySaved(name);
}

// ---- the new actions ----------------------------------------------------------------------

// Level > Resize Level…: a corner of the outline dragged by whole cells, or
// a width typed in rooms, with the window's own mouse and keys; then saved.
std::string Soak::ResizeLevel()
{
    if (!levelEDIT || !levelEDIT->level || !ItemEnabled(kLevelMenuID, 3)) return "";
    Level& level = *levelEDIT->level;
    const std::string name = CurrentName();
    const int w = level.sizeX, h = level.sizeY;
    // The window: 8 pixels a cell, the drawing area from (8, 8) to (632, 424),
    // its origin where one room is centred, the outline at the resize origin.
    constexpr int kPiece = 8, kLeft = 8, kTop = 8, kRight = 632, kBottom = 424;
    const int left = 240 + level.resizeOrigin.h * kPiece, top = 160 + level.resizeOrigin.v * kPiece;
    auto inside = [&](int x, int y) {
        return x >= kLeft + 12 && x < kRight - 12 && y >= kTop + 12 && y < kBottom - 12;
    };
    // A size of 20 to 60 cells across and 14 to 42 down, so the outline stays in view.
    auto pickSize = [&](int now, int low, int high) { return std::clamp(now + Pick(41) - 20, low, high); };
    const int kind = Pick(3);
    int newW = w, newH = h, dh = 0, dv = 0;
    std::vector<NQPResponse> steps;
    auto mouse = [](NQPResponseKind k, int x, int y) {
        NQPResponse r;
        r.kind = k;
        r.h = int16_t(x);
        r.v = int16_t(y);
        return r;
    };
    std::string what;
    if (kind == 2) {
        // Rooms typed into the width field, which has the keyboard and its
        // text selected: the first key replaces the text.
        const int rooms = 1 + Pick(3);
        NQPResponse type;
        type.kind = kNQPRespondType;
        type.text = std::to_string(rooms);
        steps.push_back(type);
        // What the fields show once typed, for the report.
        NQPResponse look;
        look.kind = kNQPRespondCall;
        look.proc = [](NQPWindow* window) {
            resizeFields.clear();
            QWidget* content = NQP_WindowContentWidget(window);
            for (QLineEdit* e : content ? content->findChildren<QLineEdit*>() : QList<QLineEdit*>())
                resizeFields +=
                    " \"" + e->text().toStdString() + "\"" + (e->hasFocus() ? " focused" : "") +
                    (e->hasSelectedText() ? " selected \"" + e->selectedText().toStdString() + "\"" : "");
        };
        steps.push_back(look);
        newW = rooms * 20;
        what = "width typed as " + std::to_string(rooms) + " rooms";
    } else {
        // A few sizes are tried for one whose drag stays inside the drawing area.
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        bool found = false;
        for (int tries = 0; tries < 8 && !found; ++tries) {
            newW = pickSize(w, 20, 60);
            newH = pickSize(h, 14, 42);
            if (kind == 0) {
                // The bottom-right thumb: the top-left corner stays.
                dh = dv = 0;
                x0 = left + w * kPiece - 4;
                y0 = top + h * kPiece - 4;
                x1 = x0 + (newW - w) * kPiece;
                y1 = y0 + (newH - h) * kPiece;
            } else {
                // The top-left thumb: the bottom-right corner stays.
                dh = w - newW;
                dv = h - newH;
                x0 = left + 4;
                y0 = top + 4;
                x1 = x0 + dh * kPiece;
                y1 = y0 + dv * kPiece;
            }
            found = (newW != w || newH != h) && inside(x0, y0) && inside(x1, y1);
        }
        if (!found) return "";
        what = kind == 0 ? "bottom-right corner" : "top-left corner";
        steps.push_back(mouse(kNQPRespondMouseDown, x0, y0));
        steps.push_back(mouse(kNQPRespondMouseDrag, x1, y1));
        steps.push_back(mouse(kNQPRespondMouseUp, x1, y1));
        what += " dragged to " + std::to_string(newW) + "x" + std::to_string(newH);
    }
    const bool smaller = newW < w || newH < h;
    const bool confirm = !smaller || Pick(4) != 0;
    NQP_ResponderClear();
    for (const NQPResponse& r : steps)
        NQP_ResponderQueue(r);
    Answer(kNQPRespondPress, "ok  ");
    if (smaller) Answer(kNQPRespondPress, confirm ? "ok  " : "not!");
    Choose(kLevelMenuID, 3);
    const bool applied = confirm && (newW != w || newH != h);
    LevelModel& m = ModelOf(name);
    if (applied) m.now = Resized(m.now, dh, dv, newW, newH);
    if (levelEDIT && (level.sizeX != m.now.w || level.sizeY != m.now.h))
        failure = "the level is " + std::to_string(level.sizeX) + "x" + std::to_string(level.sizeY) +
                  " after the resize, expected " + std::to_string(m.now.w) + "x" + std::to_string(m.now.h) +
                  (kind == 2 ? "; once typed the fields were" + resizeFields : "");
    std::string line =
        "resize \"" + name + "\": " + what + (smaller ? (confirm ? ", confirmed" : ", cancelled") : "");
    if (applied && failure.empty()) line += ", " + Save();
    return line;
}

// Level Tools > Test Run: the changed levels saved as asked, then the
// stand-in game told which level to play; it writes that to its log.
std::string Soak::TestRun()
{
    if (!levelEDIT || !ItemEnabled(kLevelToolsMenuID, 1)) return "";
    const std::string name = CurrentName();
    const std::vector<std::string> changed = ChangedOpenLevels();
    const bool save = changed.empty() || Pick(4) != 0;
    NQP_ResponderClear();
    for (size_t i = 0; i < changed.size(); ++i) {
        Answer(kNQPRespondPress, save ? "ok  " : "not!");
        if (save) Answer(kNQPRespondPress, "ok  "); // a refused save's alert
    }
    const std::string logBefore = ReadFile(gameLog);
    const size_t before = size_t(std::count(logBefore.begin(), logBefore.end(), '\n'));
    Choose(kLevelToolsMenuID, 1);
    VerifyNowSaved(changed);
    const bool allSaved = ChangedOpenLevels().empty() || changed.empty();
    if (!allSaved && save && !SaveRefusalShown())
        failure = "a save before the test run of \"" + name + "\" failed without the program's alert";
    if (!allSaved) return "test run \"" + name + "\", a save declined or refused: no game";
    // The game answers in its own time: its line is waited for, at most 20 s.
    const std::string want = fs::path(levelsFILE).stem().string() + "\t" + name;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::vector<std::string> lines;
    while (std::chrono::steady_clock::now() < until) {
        std::ifstream in(gameLog);
        lines.clear();
        for (std::string l; std::getline(in, l);)
            lines.push_back(l);
        if (lines.size() > before) break;
        Passes(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The running game, given back by the launcher, to be ended with the run.
    ProcessSerialNumber psn{0, 0};
    if (gamePid == 0 && LaunchApp(&mainApplFILE, &psn) == 0) gamePid = int32_t(psn.lowLongOfPSN);
    if (lines.size() <= before)
        failure = "the stand-in game never told of the test run of \"" + name + "\"";
    else if (lines.back() != want)
        failure = "the stand-in game was told \"" + lines.back() + "\", not \"" + want + "\"";
    return "test run \"" + name + "\"" + (changed.empty() ? "" : ", changed levels saved");
}

// A block of the palette chosen by a drag from its first piece to its last.
bool Soak::SelectPaletteBlock(int c, int r, int w, int h)
{
    if (!levelEDIT || !psetWIND) return false;
    Level* level = levelEDIT->level;
    PieceSet* set = level->pset[UInt32(levelEDIT->curPset)];
    const int size = smallEditSIZE;
    const UInt32 k = UInt32(c + r * set->PiecesH());
    // A second click on the last piece, or in the selection, opens the piece's editors.
    if (k >= UInt32(set->NumPieces()) || UInt32(BrushStart(*set, k, k)) == lastPiece) return false;
    const Rect& chosen = levelEDIT->chosenRect;
    if (c * size >= chosen.left && c * size < chosen.right && r * size >= chosen.top &&
        r * size < chosen.bottom)
        return false;
    const QPoint at(c * size + size / 2, r * size + size / 2);
    const QPoint to((c + w - 1) * size + size / 2, (r + h - 1) * size + size / 2);
    if (!Uncovered(psetWIND, at) || !Uncovered(psetWIND, to)) return false;
    NQP_ResponderClear();
    Press(psetWIND, at, to);
    brushSize[levelEDIT] = {w, h};
    return levelEDIT->firstChosen == k && levelEDIT->buffW == w && levelEDIT->buffH == h;
}

// Edit > Copy Pieces and Edit > Paste Pieces on the levels file's own set:
// the block's pieces move, and every placement of them in the file's levels
// is renumbered.
std::string Soak::CopyPastePieces()
{
    if (!levelEDIT || !levelEDIT->level || levelsFILE.empty()) return "";
    SInt8 slot = -1;
    for (SInt16 s = 0; s < levelEDIT->level->NumPieceSets(); ++s)
        if (PieceSet* set = levelEDIT->level->pset[UInt32(s)]; set && !set->builtIn) slot = SInt8(s);
    if (slot < 0) return "";
    if (levelEDIT->curPset != slot || !psetWIND) Choose(kPsetsMenuID, SInt16(firstPsetITEM + slot));
    if (!levelEDIT || levelEDIT->curPset != slot || !psetWIND) return "";
    PieceSet* set = levelEDIT->level->pset[UInt32(slot)];
    const Rect port = GetPortRect(psetWIND);
    const int across = set->PiecesH();
    const int cols = std::min<int>(across, (port.right - port.left) / smallEditSIZE);
    const int rows = std::min<int>(set->PiecesV(), (port.bottom - port.top) / smallEditSIZE);
    if (cols < 2 || rows < 1) return "";
    const int bw = 1 + Pick(std::min(3, cols - 1)), bh = 1 + Pick(std::min(2, rows));
    // Half the time the block starts at the set's first piece, which the sample's levels place.
    const bool placed = Pick(2) == 0;
    const int c0 = placed ? 0 : Pick(cols - bw + 1), r0 = placed ? 0 : Pick(rows - bh + 1);
    const int c1 = Pick(cols - bw + 1), r1 = Pick(rows - bh + 1);
    // The destination's first piece lies outside the source block (a press there would open its editors).
    if (c1 >= c0 && c1 < c0 + bw && r1 >= r0 && r1 < r0 + bh) return "";
    if (!SelectPaletteBlock(c0, r0, bw, bh)) return "";
    const std::string block = std::to_string(bw) + "x" + std::to_string(bh);
    NQP_ResponderClear();
    Answer(kNQPRespondPress, "ok  ");
    Choose(kEditMenuID, ItemOf(MenuCommand::kCopy));
    if (!NQP_ClipboardHas(kPieceFlavorType)) return "copy " + block + " pieces (nothing copied)";
    std::vector<UInt16> srce, dest;
    for (int i = 0; i < bw * bh; ++i)
        srce.push_back(set->GlobalPiece(UInt16(c0 + i % bw + (r0 + i / bw) * across)));
    if (!levelEDIT || !SelectPaletteBlock(c1, r1, bw, bh))
        return "copy " + block + " pieces (no destination)";
    for (int i = 0; i < bw * bh; ++i)
        dest.push_back(set->GlobalPiece(UInt16(c1 + i % bw + (r1 + i / bw) * across)));
    // Every level of the file in the model as it is on disk now, before any moves.
    for (const std::string& level : LevelsOfFile())
        ModelOf(level);
    const std::vector<std::string> changed = ChangedOpenLevels();
    NQP_ResponderClear();
    for (size_t i = 0; i < changed.size(); ++i) {
        Answer(kNQPRespondPress, "ok  ");
        Answer(kNQPRespondPress, "ok  "); // a refused save's alert
    }
    Answer(kNQPRespondPress, "ok  ");
    Choose(kEditMenuID, ItemOf(MenuCommand::kPaste));
    const std::string line = "copy " + block + " pieces at " + std::to_string(c0) + "," + std::to_string(r0) +
                             ", paste at " + std::to_string(c1) + "," + std::to_string(r1);
    if (NQP_ClipboardHas(kPieceFlavorType)) {
        // Not pasted: what was saved before it stopped is on disk.
        VerifyNowSaved(changed);
        return line + " (not pasted)";
    }
    // The open levels were saved, then every placement renumbered on disk,
    // and the windows read the levels again.
    for (const std::string& level : changed)
        ModelOf(level).saved = ModelOf(level).now;
    std::vector<SInt32> index(65536, -1);
    for (size_t i = srce.size(); i-- > 0;)
        index[srce[i]] = SInt32(i);
    index[0] = -1;
    const std::string prefix = openFile + "/";
    int moved = 0;
    for (auto& [key, m] : model) {
        if (key.rfind(prefix, 0) != 0) continue;
        for (UInt16& v : m.saved.v)
            if (index[v] >= 0 && v != dest[size_t(index[v])]) {
                v = dest[size_t(index[v])];
                ++moved;
            }
        m.now = m.saved;
    }
    for (const std::string& level : LevelsOfFile())
        if (failure.empty()) failure = VerifySaved(level);
    return line + ", " + std::to_string(moved) + " placements renumbered";
}

// Command-click on a placed object with one delay a skill: its timing dialog
// filled in and taken, then the level saved and the cell's dictionary read back.
std::string Soak::FillParams()
{
    if (!levelEDIT || !levelEDIT->level || levelEDIT->level->NumLayers() < 9) return "";
    LevelEditor& e = *levelEDIT;
    Level& level = *e.level;
    SInt16 x = 0, y = 0;
    level.GetXY(&x, &y);
    // The pieces whose dialog is the one-delay timing: the first skill it sets.
    auto firstSkill = [](UInt16 p) {
        if (p >= 1 && p <= 7) return 0;
        for (UInt16 base : {256, 1025, 1026})
            for (int k = 0; k < 3; ++k)
                if (p == base + 256 * k) return k;
        return -1;
    };
    const int bw = e.buffW, bh = e.buffH;
    std::vector<std::pair<int, int>> spots;
    for (int col = (x + kCell - 1) / kCell; (col + bw) * kCell - x <= kViewW && col < level.sizeX; ++col)
        for (int row = (y + kCell - 1) / kCell; (row + bh) * kCell - y <= kViewH && row < level.sizeY; ++row)
            if (firstSkill(level(SInt16(col), SInt16(row), 8)) >= 0 &&
                Uncovered(e.window, QPoint(col * kCell + kCell / 2 - x, row * kCell + kCell / 2 - y)))
                spots.emplace_back(col, row);
    if (spots.empty()) return "";
    const auto [col, row] = spots[size_t(Pick(int(spots.size())))];
    const UInt16 piece = level(SInt16(col), SInt16(row), 8);
    const int first = firstSkill(piece);
    static const char* const kDelays[] = {"0", "0.5", "1.25", "2", "7.5", "12", "99.99"};
    static const char* const kSkills[] = {"Beginner", "Intermediate", "Advanced"};
    std::vector<std::string> typed(3);
    NQP_ResponderClear();
    for (int j = first; j < 3; ++j) {
        typed[size_t(j)] = kDelays[Pick(7)];
        NQPResponse r;
        r.kind = kNQPRespondSetText;
        r.signature = OSType('d') << 24 | OSType('l') << 16 | OSType('a') << 8 | OSType('y');
        r.id = j;
        r.text = typed[size_t(j)];
        NQP_ResponderQueue(r);
    }
    Answer(kNQPRespondPress, "ok  ");
    const std::string name = CurrentName();
    Press(e.window, QPoint(col * kCell + kCell / 2 - x, row * kCell + kCell / 2 - y),
          QPoint(col * kCell + kCell / 2 - x, row * kCell + kCell / 2 - y), Qt::ControlModifier);
    std::string line = "parameters of piece " + std::to_string(piece) + " at " + std::to_string(col) + "," +
                       std::to_string(row) + " of \"" + name + "\" filled in";
    if (NQP_ResponderPending() > 0) {
        failure = "the timing dialog of piece " + std::to_string(piece) + " did not take its answers";
        return line;
    }
    const std::string saved = Save();
    line += ", " + saved;
    if (saved.find("refused") != std::string::npos || !failure.empty()) return line;
    // What the file holds for the cell.
    Cells disk;
    std::string stored;
    const long cell = long(row) * ModelOf(name).now.w + col;
    ReadLevelFile(levelsFILE, name, password, &disk, [&](Level& read) {
        PlistTag* dict =
            read.pieceParams ? read.pieceParams->FindDictionary(std::to_string(cell).c_str(), 0) : nullptr;
        PlistTag* timing = dict ? dict->FindDictionary("Timing", 0) : nullptr;
        for (int j = first; j < 3; ++j) {
            PlistTag* skill = timing ? timing->FindDictionary(kSkills[j], 0) : nullptr;
            double v = -1;
            if (!skill || !skill->GetRealNumber("Delay", &v, 0)) {
                stored += std::string(kSkills[j]) + " missing; ";
                continue;
            }
            if (std::abs(v - std::atof(typed[size_t(j)].c_str())) > 0.005)
                stored +=
                    std::string(kSkills[j]) + " " + std::to_string(v) + " for " + typed[size_t(j)] + "; ";
        }
    });
    if (!stored.empty())
        failure = "the saved parameters of cell " + std::to_string(cell) + " of \"" + name + "\": " + stored;
    return line;
}

// ---- the invariants ------------------------------------------------------------------------

std::string Soak::Check([[maybe_unused]] int action)
{
    if (!failure.empty()) return failure;
    // Every dialog was one the action expected and answered.
    if (!unansweredNote.empty()) return "a dialog the run did not expect:" + unansweredNote;
    // The program answers the watchdog's questions while it runs: a pass may
    // be slow on a busy machine, but neither spins nor blocks for 2 s.
    const long long spun = longestSpin.exchange(0), blocked = longestBlock.exchange(0);
    figures.spin = std::max(figures.spin, spun);
    figures.block = std::max(figures.block, blocked);
    if (spun > 2000 && Checked("answer"))
        return "the program computed for " + std::to_string(spun) + " ms of its own time without answering";
    if (blocked > 2000 && Checked("answer"))
        return "the program was blocked for " + std::to_string(blocked) +
               " ms (neither running nor waiting for a CPU) without answering";
    // Every open level holds exactly what the run did to it.
    for (NQPWindow* w = Checked("model") ? NQP_FrontWindow() : nullptr; w; w = NQP_NextWindow(w)) {
        auto* data = static_cast<L_WindowData*>(NQP_GetWindowRefCon(w));
        if (!data || !data->windEditor.level) continue;
        Str255 name;
        data->windLevel.GetName(name);
        const std::string level(reinterpret_cast<const char*>(name + 1), name[0]);
        const Cells now = CellsOf(data->windLevel);
        if (const std::string d = Difference(ModelOf(level).now, now); !d.empty())
            return "level \"" + level + "\" in its window differs from the run's model: " + d;
    }
    // Every brush is the size the run made it.
    if (Checked("brush"))
        for (const auto& [editor, size] : brushSize)
            if (editor->buffW != size.first || editor->buffH != size.second)
                return "the brush is " + std::to_string(editor->buffW) + "x" + std::to_string(editor->buffH) +
                       ", made " + std::to_string(size.first) + "x" + std::to_string(size.second);
    // Memory: under a bound that grows with the windows open, and back near
    // the baseline once every window is closed. What the designer last copied
    // stays on the clipboard, whatever is closed, until the next copy: it is
    // the designer's, not the program's, and is left out of the bounds.
    const long rss = ResidentBytes();
    figures.peak = std::max(figures.peak, rss);
    figures.final = rss;
#if !defined(__SANITIZE_ADDRESS__)
    const long clipboard = ClipboardBytes();
    const long held = rss - clipboard;
    auto heldText = [&] {
        return "resident memory " + std::to_string(rss / 1024) + " KB (" + std::to_string(clipboard / 1024) +
               " KB of it on the clipboard)";
    };
    const int windows = CountLevelWindows();
    // TARN_SOAK_MEMLOG=N prints, every N actions or so with every window
    // closed, where the resident memory lies: anonymous pages and pages of
    // files (the program's code and libraries, fonts), the heap in use, its
    // free blocks, and the blocks mapped on their own.
    if (const char* every = std::getenv("TARN_SOAK_MEMLOG");
        windows == 0 && every && action - lastMemLog >= std::max(1, std::atoi(every))) {
        lastMemLog = action;
        const struct mallinfo2 m = mallinfo2();
        std::fprintf(
            stderr,
            "soak memory at %d: resident %ld KB (anonymous %ld, files %ld), heap in use %zu KB, free %zu "
            "KB, mapped %zu KB\n",
            action, rss / 1024, StatusKB("RssAnon:"), StatusKB("RssFile:"), m.uordblks / 1024,
            m.fordblks / 1024, m.hblkhd / 1024);
    }
    // The baseline: the most the program holds with every window closed over
    // a settling stretch after the warm-up. The toolkit and the program fill
    // caches the first time a kind of window or dialog comes up (pixmaps,
    // glyphs, the preview's maps), at moments a seed's timing moves; the
    // first closed reading alone would count a cache filled later as growth.
    const bool settling = action <= 3 * warmUp;
    if (everOpened && windows == 0 && action > warmUp && settling)
        figures.baseline = std::max(figures.baseline, held);
    if (figures.baseline != 0 && !settling) {
        // A level window of the sample's size (one room) costs about 8.2 MB
        // (its four sky maps and their alpha maps are 3.7 MB of it): 9 MB
        // each, and 5 MB of slack for the toolkit's caches. A level the run
        // resized larger is given 1 MB for each further room.
        long bound = figures.baseline + 5 * kMB;
        for (NQPWindow* w = NQP_FrontWindow(); w; w = NQP_NextWindow(w))
            if (auto* data = static_cast<L_WindowData*>(NQP_GetWindowRefCon(w));
                data && data->windEditor.level) {
                const long rooms =
                    long((data->windLevel.sizeX + 19) / 20) * long((data->windLevel.sizeY + 13) / 14);
                bound += 9 * kMB + kMB * std::max(0L, rooms - 1);
            }
        if (windows == 0 && held > figures.baseline + 5 * kMB && Checked("memory"))
            return heldText() + " with every window closed, baseline " +
                   std::to_string(figures.baseline / 1024) + " KB";
        if (held > bound && Checked("per-window"))
            return heldText() + " with " + std::to_string(windows) + " level windows open, bound " +
                   std::to_string(bound / 1024) + " KB";
    }
#endif
    // Windows: the palette above every level window; every window on the screen.
    if (psetWIND && NQP_IsWindowVisible(PlatformWindow(psetWIND)) && Checked("palette")) {
        for (NQPWindow* w = NQP_FrontWindow(); w && w != PlatformWindow(psetWIND); w = NQP_NextWindow(w))
            if (NQP_GetWindowRefCon(w) && NQP_IsWindowVisible(w))
                return "the palette is behind a level window";
    }
    if (QScreen* screen = Checked("screen") ? QGuiApplication::primaryScreen() : nullptr) {
        const QRect s = screen->geometry();
        for (NQPWindow* w = NQP_FrontWindow(); w; w = NQP_NextWindow(w)) {
            if (!NQP_IsWindowVisible(w)) continue;
            const NQPRect b = NQP_GetWindowContentBounds(w);
            if (b.left < s.left() || b.top < s.top() || b.right > s.right() + 1 || b.bottom > s.bottom() + 1)
                return "a window lies off the screen at " + std::to_string(b.left) + "," +
                       std::to_string(b.top) + " to " + std::to_string(b.right) + "," +
                       std::to_string(b.bottom);
        }
    }
    // No file outside the game's folder and the editor's support folder changed.
    if (const std::string d =
            Checked("files") ? SnapshotDifference(outside, TakeSnapshot(home->home, skipped)) : "";
        !d.empty())
        return "outside the game's and the editor's folders: " + d;
    return "";
}

std::string Soak::Report(const std::string& broken, int action) const
{
    std::string out = "soak: " + broken + "\n  seed " + std::to_string(seed) + ", action " +
                      std::to_string(action) + " of " + std::to_string(actions) + "\n  the last actions:\n";
    int n = action - int(log.size()) + 1;
    for (const std::string& line : log)
        out += "    " + std::to_string(n++) + ". " + line + "\n";
    const char* skip = std::getenv("TARN_SOAK_SKIP");
    const std::string fault = BreakAsked();
    out += "  replay: scripts/soak.sh --actions " + std::to_string(action) + " --seed " +
           std::to_string(seed) + (skip && *skip ? std::string(" --skip ") + skip : std::string()) +
           (fault.empty() ? std::string() : " --break " + fault) + "\n";
    return out;
}

std::mutex reportLock;
std::string lastReport;
std::atomic<long long> heartbeat{0};

// What the program's thread has spent, in ms: its own CPU time, and the time
// it was ready to run but waited for a CPU (the kernel's figures for the
// thread; without them none counts as waiting, and no block is seen).
struct ThreadTimes
{
    long long wall = 0;
    double cpu = 0, waited = 0;
};
ThreadTimes TimesNow(clockid_t cpuClock, const std::string& schedstat)
{
    ThreadTimes t;
    t.wall = SteadyMs();
    timespec cpu{};
    clock_gettime(cpuClock, &cpu);
    t.cpu = double(cpu.tv_sec) * 1000.0 + double(cpu.tv_nsec) / 1e6;
    std::ifstream in(schedstat);
    unsigned long long ran = 0, waited = 0;
    t.waited = in >> ran >> waited ? double(waited) / 1e6 : -1;
    return t;
}

// A question put to the program from the watchdog's thread: an event posted
// to the program's thread, answered when any of its loops (the main loop's,
// a dialog's) delivers it. Only the time a pass was running counts: between
// passes the run itself is busy.
const QEvent::Type kQuestion = QEvent::Type(QEvent::User + 57);
class Questioner : public QObject
{
  public:
    std::atomic<bool> open{false};
    bool event(QEvent* e) override
    {
        if (e->type() != kQuestion) return QObject::event(e);
        open = false;
        return true;
    }
    // The watchdog's look, every 100 ms, with the thread's times now: puts a
    // question when none is open and a pass runs; else gives what the
    // program spent on the open one in this pass: its CPU time (`spin`) and
    // the time it neither ran nor waited for a CPU (`block`).
    void Look(const ThreadTimes& now, long long began, long long* spin, long long* block)
    {
        *spin = *block = 0;
        if (began == 0) return;
        if (!open || began != baseBegan) {
            base = now;
            baseBegan = began;
            if (!open) {
                open = true;
                QCoreApplication::postEvent(this, new QEvent(kQuestion));
            }
            return;
        }
        const double cpu = now.cpu - base.cpu;
        const double waited = now.waited < 0 ? double(now.wall - base.wall) - cpu : now.waited - base.waited;
        *spin = (long long)cpu;
        *block = std::max(0LL, (long long)(double(now.wall - base.wall) - cpu - waited));
    }

  private:
    ThreadTimes base;
    long long baseBegan = 0;
};

void RaiseTo(std::atomic<long long>& most, long long value)
{
    for (long long was = most; value > was && !most.compare_exchange_weak(was, value);) {
    }
}

std::string Soak::Run(EditorHome& h)
{
    home = &h;
    skipped = {h.GameFolder(), h.data + "/Tarn Level Editor"};
    // The stand-in game that test runs start inherits where to write its log.
    gameLog = h.root + "/stand-in.log";
    setenv("TNH_STANDIN_LOG", gameLog.c_str(), 1);
    outside = TakeSnapshot(h.home, skipped);
    using Action = std::string (Soak::*)();
    struct Weighted
    {
        Action action;
        int weight;
    };
    const Weighted table[] = {
        // files and levels
        {&Soak::OpenLevelsFile, 2},
        {&Soak::OpenLevel, 6},
        {&Soak::CloseLevel, 4},
        {&Soak::Save, 5},
        {&Soak::Revert, 2},
        {&Soak::SwitchWindow, 3},
        // pieces and the brush
        {&Soak::PickPiece, 8},
        {&Soak::PickPieces, 4},
        {&Soak::StampClick, 14},
        {&Soak::StampDrag, 6},
        {&Soak::Pickup, 4},
        {&Soak::BrushArrow, 6},
        {&Soak::CopyPieces, 2},
        {&Soak::ParamsClick, 2},
        // layers, piece sets and the view
        {&Soak::LayerKey, 6},
        {&Soak::PieceSetKey, 5},
        {&Soak::ScrollKey, 6},
        {&Soak::HandScroll, 3},
        {&Soak::ViewToggle, 2},
        // dialogs and other windows
        {&Soak::Preview, 1},
        {&Soak::ResizeLevelCancelled, 1},
        {&Soak::ResizeLevel, 1},
        {&Soak::TestRun, 1},
        {&Soak::CopyPastePieces, 1},
        {&Soak::FillParams, 2},
        {&Soak::JumpToCancelled, 1},
        {&Soak::SkyMapEditorCancelled, 1},
    };
    int total = 0;
    for (const Weighted& w : table)
        total += w.weight;
    // The program must answer without spinning or blocking for 2 s (checked
    // after each action), and an action that never ends stops the run with
    // the report.
    const long long limitMs =
        std::getenv("TARN_SOAK_STALL_MS") ? std::atoll(std::getenv("TARN_SOAK_STALL_MS")) : 60000;
    std::atomic<bool> done{false};
    heartbeat = SteadyMs();
    Questioner questioner;
    clockid_t cpuClock = CLOCK_THREAD_CPUTIME_ID;
    pthread_getcpuclockid(pthread_self(), &cpuClock);
    const std::string schedstat = "/proc/self/task/" + std::to_string(gettid()) + "/schedstat";
    std::thread watchdog([&] {
        while (!done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            long long spin = 0, block = 0;
            questioner.Look(TimesNow(cpuClock, schedstat), passBegan, &spin, &block);
            RaiseTo(longestSpin, spin);
            RaiseTo(longestBlock, block);
            if (!done && SteadyMs() - heartbeat > limitMs) {
                std::lock_guard<std::mutex> hold(reportLock);
                std::fprintf(stderr, "soak: the program did not answer for %lld ms\n%s", limitMs,
                             lastReport.c_str());
                std::fflush(nullptr);
                EndGame();
                std::_Exit(3);
            }
        }
    });
    // The faults asked for on purpose.
    const std::string fault = BreakAsked();
    faultSEAMS = FaultSeams{};
    faultSEAMS.savedCellOffByOne = fault == "cell";
    faultSEAMS.windowLeftOpen = fault == "window";
    faultSEAMS.paletteBehind = fault == "palette";
    std::string result;
    for (int i = 1; i <= actions && result.empty(); ++i) {
        if (fault == "spin" && i == kSpinAt) faultSEAMS.spinMs = kSpinMs;
        std::string line;
        for (int tries = 0; tries < 20 && line.empty(); ++tries) {
            int r = Pick(total);
            const Weighted* chosen = table;
            for (; r >= chosen->weight; ++chosen)
                r -= chosen->weight;
            {
                std::lock_guard<std::mutex> hold(reportLock);
                lastReport = Report("stalled in the action after these", i);
            }
            unansweredNote.clear();
            line = (this->*(chosen->action))();
        }
        Settle();
        if (line.empty()) line = "(nothing applied)";
        NQP_ResponderClear();

        heartbeat = SteadyMs();
        figures.done = i;
        log.push_back(line + unansweredNote);
        // TARN_SOAK_TRACE prints every action, to follow a replay.
        if (std::getenv("TARN_SOAK_TRACE")) std::fprintf(stderr, "soak %d. %s\n", i, log.back().c_str());
        if (log.size() > 20) log.pop_front();
        if (const std::string broken = Check(i); !broken.empty()) result = Report(broken, i);
    }
    done = true;
    watchdog.join();
    faultSEAMS = FaultSeams{};
    QCoreApplication::removePostedEvents(&questioner, kQuestion);
    EndGame();
    unsetenv("TNH_STANDIN_LOG");
    return result;
}

TEST(Soak, RandomDesignerActionsKeepEveryInvariant)
{
    EditorHome& home = LevelWindowEnvironment::Home();
    LevelWindowEnvironment::StartOnSampleGame(home);
    ASSERT_FALSE(HasFatalFailure());
    NQP_TestSetApplicationActive(true);
    Passes(3);
    const std::uint64_t seed = SeedToRun();
    const int actions = ActionsToRun();
    const auto start = std::chrono::steady_clock::now();
    Soak run(seed, actions);
    const std::string report = run.Run(home);
    const double minutes =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / 60.0;
    std::printf("soak: seed %llu, %d actions in %.2f minutes; resident memory baseline %ld KB, peak %ld KB, "
                "final %ld "
                "KB; %d stamps, %d level windows opened, %d saves, %d verified; unanswered at most %lld ms "
                "spinning, %lld ms blocked\n",
                static_cast<unsigned long long>(seed), run.figures.done, minutes, run.figures.baseline / 1024,
                run.figures.peak / 1024, run.figures.final / 1024, run.figures.stamps, run.figures.opened,
                run.figures.saves, run.figures.verified, run.figures.spin, run.figures.block);
    EXPECT_TRUE(report.empty()) << report;
    if (!report.empty()) std::fprintf(stderr, "%s", report.c_str());
    CloseAllLevelWindows();
    home.TearDown();
}

} // namespace

void NoteUnanswered(const char* message)
{
    unansweredNote += std::string(" [unanswered: ") + message + "]";
}

// The suite's run: 1,000 actions, 300 under the sanitizers, which slow the
// editor's drawing several times; both stay well under a minute on two cores.
int ActionsToRun()
{
    const char* set = std::getenv("TARN_SOAK_ACTIONS");
    if (set && *set) return std::atoi(set);
#if defined(__SANITIZE_ADDRESS__)
    return 300;
#else
    return 1000;
#endif
}

std::uint64_t SeedToRun()
{
    const char* set = std::getenv("TARN_SOAK_SEED");
    return set && *set ? std::strtoull(set, nullptr, 10) : 4;
}

} // namespace soak

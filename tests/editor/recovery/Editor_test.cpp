// The editor's side: started as a designer starts it, then its script, step
// by step (see Editor::Start).
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <functional>

#include <QApplication>
#include <QKeyEvent>
#include <condition_variable>
#include <mutex>
#include <sstream>

#include "FileCommands.h"
#include "NQP_App.h"
#include "NQP_Events.h"
#include "NQP_Internal.h"
#include "MenuTable.h"
#include "NQ_Globals.h"
#include "NQ_PLISTs.h"
#include "NQ_TextUtils.h"
#include "ResponderActions.h"
#include "editor/KillKit.h"
#include "editor/recovery/RecoveryKit.h"

namespace editortest {
namespace {

std::string sync;
std::string results;

void Note(const std::string& line)
{
    results += line + "\n";
    WriteFile(sync + "/results.part", results);
    fs::rename(sync + "/results.part", sync + "/results.txt");
}

void Choose(MenuCommand command)
{
    ChooseAndDispatch(MenuOf(command), ItemOf(command), 2);
}

unsigned long long InodeOf(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<unsigned long long>(st.st_ino) : 0;
}

void PassFor(int ms)
{
    const long long until = SteadyMs() + ms;
    while (SteadyMs() < until) {
        Passes(1);
        NQP_WaitNextTick();
    }
}

// The pieces of the front window's set and layer a one-piece brush may
// stamp: not those whose stamp asks for their parameters (a note, a timer).
void BrushPieces(std::vector<UInt16>* pieces)
{
    ASSERT_NE(levelEDIT, nullptr);
    LevelEditor* editor = levelEDIT;
    Level* level = editor->level;
    PieceSet* set = level->pset[UInt32(editor->curPset)];
    ASSERT_NE(set, nullptr);
    for (SInt32 i = 0; i < set->NumPieces(); ++i)
        if (const UInt16 g = set->GlobalPiece(UInt16(i));
            set->Layer(UInt16(i)) == editor->layer && level->propTable[g] != 0 && g != 8 && g != 3593)
            pieces->push_back(g);
    ASSERT_GE(pieces->size(), 2u);
}

// Where the last click of Strokes was.
QPointF lastCLICK(48, 80);

// The drop delay a brush carries from now on (0: none), as a piece picked up
// with its parameters carries them to the first cell each stroke stamps.
long carriedDELAY = 0;

void CarryParameters()
{
    if (carriedDELAY == 0) return;
    ClearPickupPlist();
    pickupPlist = new PlistTag;
    pickupPlist->SetNumber("Delay", carriedDELAY);
}

// n clicks of a one-piece brush, each at a cell of its own, in the front window.
void Strokes(int n)
{
    std::vector<UInt16> pieces;
    ASSERT_NO_FATAL_FAILURE(BrushPieces(&pieces));
    LevelEditor* editor = levelEDIT;
    // Each editor its own rounds: one that restored another's strokes makes others.
    static int round = int(getpid() % 1000);
    ++round;
    QWidget* content = NQP_WindowContentWidget(PlatformWindow(editor->window));
    for (int i = 0; i < n; ++i) {
        editor->ClearBuffer();
        editor->SetBufferSize(1, 1);
        editor->pieceBuff[0] = long(pieces[size_t(round + i) % pieces.size()]);
        CarryParameters();
        const UInt32 before = editor->editGeneration;
        lastCLICK = QPointF(48 + 64 * (i % 9), 80 + 64 * ((i / 9 + round) % 5));
        QuickClick(content, lastCLICK);
        for (int k = 0; k < 100 && editor->editGeneration == before; ++k)
            Passes(1);
    }
}

// The copies attempted so far: started, or refused before they could be.
std::atomic<int> copyATTEMPTS{0};

void CountAttempt()
{
    ++copyATTEMPTS;
}

// Copies whose building began while the button was down.
std::atomic<bool> buttonDOWN{false};
std::atomic<int> startedDOWN{0};

void CountStartsWhileDown()
{
    if (buttonDOWN) ++startedDOWN;
}

// A stroke held down for about `ms`: a press, moves between two cells a
// few times a second, then the release, as a designer paints; how many
// copies were started meanwhile.
void HeldStroke(int ms)
{
    std::vector<UInt16> pieces;
    ASSERT_NO_FATAL_FAILURE(BrushPieces(&pieces));
    LevelEditor* editor = levelEDIT;
    editor->ClearBuffer();
    editor->SetBufferSize(1, 1);
    editor->pieceBuff[0] = long(pieces[0]);
    QWidget* content = NQP_WindowContentWidget(PlatformWindow(editor->window));
    auto send = [content](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, content->mapToGlobal(at),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(content, &event);
    };
    const QPointF a(48, 80), b(112, 80);
    startedDOWN = 0;
    buttonDOWN = true;
    SetRecoveryBuildHook(CountStartsWhileDown);
    send(QEvent::MouseButtonPress, a, Qt::LeftButton);
    for (int i = 1; i <= std::max(1, ms / 100); ++i)
        NQP_TestScriptStep([=] { send(QEvent::MouseMove, i % 2 ? b : a, Qt::LeftButton); }, 5);
    NQP_TestScriptStep(
        [=] {
            buttonDOWN = false;
            send(QEvent::MouseButtonRelease, a, Qt::NoButton);
        },
        5);
    const long long until = SteadyMs() + 30000;
    while (NQP_TestScriptPending() > 0 && SteadyMs() < until)
        PassFor(10);
    buttonDOWN = false;
    ASSERT_EQ(NQP_TestScriptPending(), 0) << "waited 30 s for the stroke's moves and release to be taken";
    PassFor(50);
    SetRecoveryBuildHook(nullptr);
    Note("copies started with the button down: " + std::to_string(startedDOWN.load()));
}

// A flick as a quick hand makes it: pressed in a cell, moved three cells
// right and released, all come before the editor's next pass. Noted: the
// cells of the row the flick set.
void Flick()
{
    std::vector<UInt16> pieces;
    ASSERT_NO_FATAL_FAILURE(BrushPieces(&pieces));
    LevelEditor* editor = levelEDIT;
    editor->ClearBuffer();
    editor->SetBufferSize(1, 1);
    editor->pieceBuff[0] = long(pieces[0]);
    QWidget* content = NQP_WindowContentWidget(PlatformWindow(editor->window));
    const QPointF a(48, 80), b(48 + 3 * 32, 80);
    auto send = [content](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, content->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(content, &event);
    };
    send(QEvent::MouseButtonPress, a, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, b, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, b, Qt::LeftButton, Qt::NoButton);
    const long long until = SteadyMs() + 30000;
    while ((pieceEditMODE || NQP_QueueLength() > 0) && SteadyMs() < until)
        Passes(1);
    ASSERT_EQ(pieceEditMODE, 0) << "waited 30 s for the flick to end";
    const SInt32 column = 48 / 32, row = 80 / 32;
    std::string set;
    for (SInt32 c = column; c <= column + 3; ++c)
        if ((*editor->level)(SInt16(c), SInt16(row), editor->layer) == pieces[0])
            set += (set.empty() ? "" : " ") + std::to_string(c);
    Note("flick set columns " + set);
}

void WriteLayers(const std::string& tag);
void ReleaseHeldBuild();

// The mouse pressed in the front window, at the last click of Strokes, with
// a one-piece brush of another piece, and held down until the tests' signal
// `until` (a minute at most): still, the stroke waits in its first cell;
// moving, it goes between that cell and another a few times a second and
// the main loop runs its passes; selecting, Layer > Select Cells is chosen
// first and the press is a selection's drag, which opens no step. Once the
// press is taken, a copy's building held up is let go, and "pressing" signalled.
void PressUntil(const std::string& until, bool moving, bool selecting)
{
    LevelEditor* editor = levelEDIT;
    if (selecting) {
        const SInt16 item = MenuItemReading(kLayerMenuID, "Select Cells");
        ASSERT_NE(item, 0) << "the Layer menu has no Select Cells";
        ChooseAndDispatch(kLayerMenuID, item, 2);
        moving = true;
    } else {
        std::vector<UInt16> pieces;
        ASSERT_NO_FATAL_FAILURE(BrushPieces(&pieces));
        const long stroked = editor->pieceBuff.Size() > 0 ? editor->pieceBuff[0] : 0;
        editor->ClearBuffer();
        editor->SetBufferSize(1, 1);
        editor->pieceBuff[0] = long(pieces[0]) == stroked ? long(pieces[1]) : long(pieces[0]);
        CarryParameters();
    }
    QWidget* content = NQP_WindowContentWidget(PlatformWindow(editor->window));
    auto send = [content](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, content->mapToGlobal(at),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(content, &event);
    };
    const QPointF a = lastCLICK, b(lastCLICK.x() + 32, lastCLICK.y() + 32);
    const UInt32 before = editor->editGeneration;
    const long long giveUp = SteadyMs() + 60000;
    static std::function<void(int)> hold;
    hold = [=](int i) {
        NQP_TestScriptStep(
            [=] {
                // A pass takes one event: the press may wait behind an update
                // queued ahead of it (a blink's, on a slow machine).
                if (i == 0 && NQP_EventKindQueued(uint16_t(1u << kNQPMouseDownEvt)) && SteadyMs() < giveUp) {
                    hold(0);
                    return;
                }
                if (i == 0) {
                    Note(std::string("the press changed the level: ") +
                         (editor->editGeneration != before && editor->history.Recording() ? "yes" : "no"));
                    ReleaseHeldBuild();
                    WriteFile(sync + "/pressing", "");
                }
                if (fs::exists(sync + "/" + until) || SteadyMs() > giveUp) {
                    send(QEvent::MouseButtonRelease, moving && i % 2 ? b : a, Qt::NoButton);
                    return;
                }
                if (moving) send(QEvent::MouseMove, i % 2 ? a : b, Qt::LeftButton);
                hold(i + 1);
            },
            moving ? 5 : 1);
    };
    send(QEvent::MouseButtonPress, a, Qt::LeftButton);
    hold(0);
    while (NQP_TestScriptPending() > 0 && SteadyMs() < giveUp + 5000)
        PassFor(10);
    ASSERT_EQ(NQP_TestScriptPending(), 0) << "the press was never let go";
}

// Replace Piece in the front window: the first piece placed on its layer by
// another of the layer's pieces, found with Find Piece and replaced on that
// layer. The alert that says the change is held up, its loop running, for a
// minute: as it shows, the layers are written as <tag>.layers and "alerting" signalled.
std::string alertTAG;
void AtTheAlert(NQPWindow*)
{
    WriteLayers(alertTAG);
    WriteFile(sync + "/alerting", "");
}

void ReplaceAndHoldTheAlert(const std::string& tag)
{
    std::vector<UInt16> pieces;
    ASSERT_NO_FATAL_FAILURE(BrushPieces(&pieces));
    LevelEditor* editor = levelEDIT;
    Level* level = editor->level;
    UInt16 from = 0;
    for (SInt32 i = 0; i < level->NumPieces() && from == 0; ++i) {
        const UInt16 piece = level->piece[UInt32(editor->layer)][UInt32(i)];
        if (std::find(pieces.begin(), pieces.end(), piece) != pieces.end()) from = piece;
    }
    ASSERT_NE(from, 0) << "no piece of the brush's layer is placed in the level";
    const UInt16 to = pieces[0] == from ? pieces[1] : pieces[0];
    editor->ClearBuffer();
    editor->SetBufferSize(1, 1);
    editor->pieceBuff[0] = long(from);
    Press("ok  ");
    Choose(MenuCommand::kFindPiece);
    editor->pieceBuff[0] = long(to);
    NQPResponse replace;
    replace.kind = kNQPRespondPress;
    replace.text = "Replace";
    NQP_ResponderQueue(replace);
    alertTAG = tag;
    NQP_ResponderQueue(act::Call(AtTheAlert));
    NQP_ResponderQueue(act::Wait(60000));
    Choose(MenuCommand::kReplacePiece);
}

void WriteLayers(const std::string& tag)
{
    ASSERT_NE(levelEDIT, nullptr);
    Level* level = levelEDIT->level;
    std::string bytes;
    for (SInt16 l = 0; l < level->NumLayers(); ++l)
        bytes.append(reinterpret_cast<const char*>(level->piece[UInt32(l)].data),
                     size_t(level->NumPieces()) * sizeof(UInt16));
    WriteFile(sync + "/" + tag + ".layers", bytes);
}

// The first copy's building held up on its thread until released (or a
// while has passed, so that an editor that builds it on the main thread goes on).
struct HeldCopy
{
    std::mutex lock;
    std::condition_variable wake;
    bool entered = false, left = false, released = false;
} held;

void HoldBuild()
{
    std::unique_lock<std::mutex> hold(held.lock);
    if (held.entered) return;
    held.entered = true;
    held.wake.notify_all();
    held.wake.wait_for(hold, std::chrono::seconds(20), [] { return held.released; });
    held.left = true;
}

void ReleaseHeldBuild()
{
    {
        std::lock_guard<std::mutex> hold(held.lock);
        held.released = true;
    }
    held.wake.notify_all();
}

// Whether the held copy's building began, and whether it ended.
std::pair<bool, bool> HeldState()
{
    std::lock_guard<std::mutex> hold(held.lock);
    return {held.entered, held.left};
}

// Tab until Later holds the offer's keyboard (a few at most), then Return.
int tabsToLater = 0;
void TabToLaterThenReturn(NQPWindow* w)
{
    NQPControl* focus = NQP_KeyboardFocus(w);
    if ((focus && NQP_ControlCommand(focus) == kLaterCommand) || tabsToLater++ >= 8) {
        NQP_ResponderQueue(act::Key(13));
        return;
    }
    NQP_ResponderQueue(act::Key(9));
    NQP_ResponderQueue(act::Call(TabToLaterThenReturn));
}

void Answer(const std::string& answer)
{
    if (answer == "restore")
        NQP_ResponderQueue(PressCommand(kRestoreCommand));
    else if (answer == "discard")
        NQP_ResponderQueue(PressCommand(kDiscardCommand));
    else if (answer == "later")
        NQP_ResponderQueue(PressCommand(kLaterCommand));
    else if (answer == "tab-later-return")
        NQP_ResponderQueue(act::Call(TabToLaterThenReturn));
    else if (answer == "ok")
        Press("ok  ");
    else if (answer.rfind("password:", 0) == 0) {
        // The levels file's password typed into its prompt, then OK.
        NQPResponse typed;
        typed.kind = kNQPRespondType;
        typed.text = answer.substr(9);
        NQP_ResponderQueue(typed);
        Press("ok  ");
    } else
        ADD_FAILURE() << "no such answer: " << answer;
}

// Passes until `ready` holds, 30 s at most; whether it came.
template <class Ready> bool PassUntil(Ready ready)
{
    const long long until = SteadyMs() + 30000;
    while (!ready() && SteadyMs() < until)
        PassFor(10);
    return ready();
}

// A save question of a quit is up: the tests are told ("asking"), and the
// question stays up, unanswered, until a quit signal comes to end it.
void AwaitQuitSignal(NQPWindow*)
{
    WriteFile(sync + "/asking", "");
    pollfd quit{NQPI_QuitPipeFD(), POLLIN, 0};
    const long long until = SteadyMs() + 60000;
    // The signal's own arrival ends a wait early (EINTR): the pipe then holds its byte.
    while (poll(&quit, 1, 1000) != 1)
        if (SteadyMs() > until) {
            ADD_FAILURE() << "waited a minute at the question for a quit signal";
            return;
        }
}

// Ctrl+Q typed in the front level window, as a designer quits.
void TypeControlQ()
{
    ASSERT_NE(levelEDIT, nullptr);
    QWidget* content = NQP_WindowContentWidget(PlatformWindow(levelEDIT->window));
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent key(type, Qt::Key_Q, Qt::ControlModifier, "");
        QApplication::sendEvent(content, &key);
    }
}

// The main loop until the quit ends it, then the program's end, as MainProgram runs them.
void RunUntilQuit()
{
    const long long until = SteadyMs() + 60000;
    while (!applQUIT && SteadyMs() < until)
        PassFor(10);
    ASSERT_TRUE(applQUIT) << "waited a minute for the quit";
    FinishMainProgram();
}

TEST(RecoveryEditor, FollowsItsScript)
{
    sync = std::getenv(Editor::kSyncVariable);
    LevelWindowEnvironment::ClickThroughSplash();
    StartEditor();
    NQP_TestScriptClear();
    std::stringstream start(std::getenv(Editor::kStartVariable));
    for (std::string answer; start >> answer;)
        Answer(answer);
    SetRecoveryAttemptHook(CountAttempt);
    StartMainProgram();
    EXPECT_EQ(NQP_ResponderPending(), 0) << "an answer for the start that no alert took";
    RecordDialogs(sync);
    Note("started");

    bool ahead = false; // answers were queued for the steps to come
    for (const ScriptStep& step : ScriptSteps(std::getenv(Editor::kScriptVariable))) {
        const std::string &verb = step.verb, &rest = step.rest;
        SCOPED_TRACE(step.text);
        if (verb == "open") {
            if (levelsFILE.empty()) {
                ASSERT_TRUE(Menu_OpenLevelsFile(kAdventure));
            }
        } else if (verb == "password") {
            ASSERT_EQ(ChangePassword(rest), 0);
        } else if (verb == "level") {
            Str255 name;
            CToPStr(rest.c_str(), name);
            // A window the start restored is the level's window already.
            if (WindowRef open = WindowOfLevel(name))
                SelectLevelWindow(open);
            else
                ASSERT_NE(OpenLevelWindow(rest), nullptr);
        } else if (verb == "strokes") {
            // "strokes <n> ok": an alert that comes meanwhile is answered OK.
            if (rest.find(" ok") != std::string::npos) Press("ok  ");
            Strokes(std::atoi(rest.c_str()));
        } else if (verb == "layer") {
            // The front window's layer, chosen as its menu item chooses it.
            ASSERT_NE(levelEDIT, nullptr);
            levelEDIT->SelectLayer(SInt8(std::atoi(rest.c_str())));
        } else if (verb == "carry") {
            // "carry <delay>": the strokes and presses after stamp it as the cell's parameters.
            carriedDELAY = std::atol(rest.c_str());
        } else if (verb == "pass") {
            PassFor(std::atoi(rest.c_str()));
        } else if (verb == "layers") {
            WriteLayers(rest);
        } else if (verb == "export") {
            // The front level's file as its save would write it now.
            ASSERT_NE(levelEDIT, nullptr);
            TextBuffer buffer;
            levelEDIT->level->SaveToBuffer(&buffer);
            WriteFile(sync + "/" + rest + ".level",
                      std::string(reinterpret_cast<const char*>(buffer.Start()), size_t(buffer.DataSize())));
        } else if (verb == "snapshot") {
            // The files of Recovery/ as they are now, copied to <tag>/ in the shared folder.
            const std::string to = sync + "/" + rest;
            fs::create_directories(to);
            for (const std::string& name : NamesIn(RecoveryEnvironment::Copies()))
                fs::copy_file(RecoveryEnvironment::Copies() + "/" + name, to + "/" + name,
                              fs::copy_options::overwrite_existing);
        } else if (verb == "copy-noted") {
            // "copied", noted: for scripts that count the copies made.
            ASSERT_TRUE(PassUntil(CopiesHoldEveryChange))
                << "waited 30 s for copies that hold every unsaved level as it is now";
            Note("copied");
        } else if (verb == "undo") {
            Choose(MenuCommand::kUndo);
        } else if (verb == "drag") {
            HeldStroke(std::atoi(rest.c_str()));
        } else if (verb == "flick") {
            Flick();
        } else if (verb == "arm") {
            // Killed at the given file operation in the copies' folder from now on.
            killkit::Watched() = RecoveryEnvironment::Copies();
            killkit::Countdown() = std::atoi(rest.c_str());
            killkit::CountsFileOperations() = true;
        } else if (verb == "killat") {
            // Killed at the first file operation of the kind (its letter) in the copies' folder from now on.
            killkit::Watched() = RecoveryEnvironment::Copies();
            killkit::CountedKind() = rest.empty() ? 0 : rest[0];
            killkit::Countdown() = 1;
            killkit::CountsFileOperations() = true;
        } else if (verb == "files") {
            // The kinds of the files in the copies' folder but the locks, by what ends their names.
            std::string kinds;
            for (const std::string& name : NamesIn(RecoveryEnvironment::Copies()))
                if (name.size() < 5 || name.compare(name.size() - 5, 5, ".lock") != 0)
                    kinds += " " + name.substr(name.find(".copy") == std::string::npos ? name.rfind('.')
                                                                                       : name.find(".copy"));
            Note("files" + kinds);
        } else if (verb == "limit") {
            // "limit <bytes>": files limited to that size from now on, as `ulimit -f` limits them.
            rlimit limit;
            ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
            limit.rlim_cur = rlim_t(std::atoll(rest.c_str()));
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        } else if (verb == "attempts") {
            // Passes until that many copies were attempted since the start (started or refused).
            const int n = std::atoi(rest.c_str());
            ASSERT_TRUE(PassUntil([n] { return copyATTEMPTS.load() >= n; }))
                << "waited 30 s for copy attempt " << n << "; there were " << copyATTEMPTS.load();
        } else if (verb == "clear") {
            // Layer > Clear Layer of the front window's layer, its question answered Clear.
            Press("ok  ");
            Choose(MenuCommand::kClearLayer);
        } else if (verb == "inode") {
            // The copy's file, by its inode: a copy written whole anew is another.
            std::string inode;
            for (const std::string& name : CopyNames(RecoveryEnvironment::Copies()))
                inode +=
                    " " + name + " " + std::to_string(InodeOf(RecoveryEnvironment::Copies() + "/" + name));
            Note("copy" + inode);
        } else if (verb == "ledger") {
            killkit::Watched() = RecoveryEnvironment::Copies();
            killkit::Ledger().on = true;
        } else if (verb == "owed") {
            Note("owed: " + killkit::Ledger().Owed(RecoveryEnvironment::Copies()));
        } else if (verb == "changed") {
            ASSERT_NE(levelEDIT, nullptr);
            Note("changed " + std::to_string(int(levelEDIT->changed)));
        } else if (verb == "copies") {
            // "copies <n>": passes until there are n (a copy's end waits for its write).
            if (!rest.empty())
                PassUntil([&] { return CopiesIn(RecoveryEnvironment::Copies()) == std::atoi(rest.c_str()); });
            Note("copies " + std::to_string(CopiesIn(RecoveryEnvironment::Copies())));
        } else if (verb == "copied") {
            ASSERT_TRUE(PassUntil(CopiesHoldEveryChange))
                << "waited 30 s for copies that hold every unsaved level as it is now";
        } else if (verb == "answer") {
            std::stringstream answers(rest);
            for (std::string answer; answers >> answer;)
                Answer(answer);
        } else if (verb == "unanswered") {
            // The next save question waits for a quit signal.
            NQP_ResponderQueue(act::Call(AwaitQuitSignal));
        } else if (verb == "ctrlq") {
            TypeControlQ();
            RunUntilQuit();
        } else if (verb == "run") {
            RunUntilQuit();
        } else if (verb == "save") {
            Press("ok  ");
            // The file changed on disk: its question answered Cancel, the file kept.
            if (rest == "keep") Press("not!");
            // Its question answered Replace.
            if (rest == "replace") Press("ok  ");
            Choose(MenuCommand::kSave);
        } else if (verb == "revert") {
            Press("ok  ");
            Choose(MenuCommand::kRevert);
        } else if (verb == "close") {
            if (!rest.empty()) Press(rest == "save" ? "ok  " : "dont");
            Choose(MenuCommand::kClose);
        } else if (verb == "shut") {
            // The front window closed as a quit closes each window between
            // its questions: "dont" answers its own, and no pass runs after.
            ASSERT_NE(levelEDIT, nullptr);
            Press(rest == "save" ? "ok  " : "dont");
            ASSERT_EQ(CloseLevelWindow(levelEDIT->window), 1);
        } else if (verb == "quit") {
            if (levelEDIT && levelEDIT->changed) Press("dont");
            quitEVENT = 1;
            for (int i = 0; i < 1000 && !applQUIT; ++i)
                Passes(1);
            ASSERT_TRUE(applQUIT);
            FinishMainProgram();
        } else if (verb == "hold") {
            SetRecoveryBuildHook(HoldBuild);
        } else if (verb == "held") {
            // Passes until a copy's building is under way.
            const long long until = SteadyMs() + 30000;
            while (!HeldState().first && SteadyMs() < until)
                PassFor(10);
            ASSERT_TRUE(HeldState().first) << "waited 30 s for a copy to be started";
        } else if (verb == "during") {
            // Whether the copy is still being built, now that the strokes are done.
            const auto [entered, left] = HeldState();
            Note(std::string("strokes while the copy was built: ") + (entered && !left ? "yes" : "no"));
        } else if (verb == "release") {
            ReleaseHeldBuild();
        } else if (verb == "press") {
            // "press <signal> [moving|selecting]"
            std::stringstream words(rest);
            std::string until, how;
            words >> until >> how;
            PressUntil(until, how == "moving", how == "selecting");
        } else if (verb == "replace") {
            ReplaceAndHoldTheAlert(rest);
        } else if (verb == "held-question") {
            // The next save question stays up, its loop running, for a minute ("asking" when it is up).
            NQP_ResponderQueue(act::Call([](NQPWindow*) { WriteFile(sync + "/asking", ""); }));
            NQP_ResponderQueue(act::Wait(60000));
        } else if (verb == "signal") {
            WriteFile(sync + "/" + rest, "");
        } else if (verb == "wait") {
            ASSERT_TRUE(SignalCame(sync, rest));
        } else if (verb == "soak") {
            // Strokes until killed, a few a second, each one's layers and
            // moment (the system's monotonic clock) written after it.
            for (int n = 0;; ++n) {
                if (n > 0) Strokes(1);
                WriteLayers("snap-" + std::to_string(n));
                Note("snap " + std::to_string(n) + " " + std::to_string(SteadyMs()));
                if (n == 0) WriteFile(sync + "/soaking", "");
                PassFor(100 + std::rand() % 300);
            }
        } else if (verb == "idle") {
            for (;;)
                PassFor(1000);
        } else {
            ADD_FAILURE() << "no such step";
        }
        // An answer queued by "answer", "unanswered" or "held-question" is for a step after it.
        if (verb == "answer" || verb == "unanswered" || verb == "held-question")
            ahead = true;
        else if (!ahead || NQP_ResponderPending() == 0) {
            EXPECT_EQ(NQP_ResponderPending(), 0) << "an answer no dialog took";
            ahead = false;
        }
        RecordDialogs(sync);
    }
    Note("done");
}

} // namespace
} // namespace editortest

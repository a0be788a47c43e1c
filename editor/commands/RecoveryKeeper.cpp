#include "RecoveryKeeper.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "Globals.h"
#include "LevelEditor.h"
#include "LevelEditorApp.h"
#include "LevelFiles.h"
#include "LevelHistory.h"
#include "NQ_DataUtils.h"
#include "NQ_Dialogs.h"
#include "NQ_Levels.h"
#include "NQ_Report.h"
#include "NQ_StringUtils.h"
#include "NQ_Windows.h"
#include "NQP_App.h"
#include "NQP_Events.h"
#include "NQP_Window.h"
#include "RecoveryCopy.h"
#include "RecoveryJournal.h"
#include "RecoveryLock.h"

namespace {

std::atomic<void (*)()> buildHOOK{nullptr};
void (*attemptHOOK)() = nullptr;

// A copy being made: taken on the main thread between strokes (the level's
// layers and settings copied, nothing more), its bytes built and written by a
// thread of its own, which reads nothing else.
// A copy is either the level whole or, when the window's history knows what
// changed since the copy last written, a record of those cells appended to
// the copy's journal.
struct WriteJob
{
    std::string path;
    RecoveryCopy copy; // all but its data; a whole copy's salt is its own
    LevelFileImage image;
    LevelEditor* editor = nullptr;
    UInt32 generation = 0;
    UInt64 mark = 0;     // the history's state the copy holds
    bool marked = false; // the history can tell what changes after it
    std::string record;  // a record to append; empty: the level whole
    off_t steps = 0;     // the journal's length before (for a record) and after
    UInt64 check = 0;    // the copy's or its last record's check, once written
    size_t wholeBytes = 0;
    std::string settings; // SettingsOf the level as copied
    int error = 0;
    std::atomic<bool> done{false};
};

void BuildAndWrite(WriteJob& job)
{
    if (void (*hook)() = buildHOOK.load()) hook();
    if (!job.record.empty()) {
        job.error = AppendSteps(StepsPathOf(job.path), &job.steps, job.record);
        job.done = true;
        return;
    }
    job.error = WriteCopyFile(job.path, [&job](const CopyPut& put) {
        return WriteWholeRecoveryCopy(job.copy, job.image, put, &job.check, &job.wholeBytes);
    });
    // The journal of the copy before follows no more: it goes.
    if (job.error == 0 && unlink(StepsPathOf(job.path).c_str()) == 0) SyncFolderOf(job.path);
    job.done = true;
}

void* RunWriteJob(void* arg)
{
    auto* held = static_cast<std::shared_ptr<WriteJob>*>(arg);
    std::shared_ptr<WriteJob> job = *held;
    delete held;
    BuildAndWrite(*job);
    return nullptr;
}

struct Keeper
{
    pid_t owner = 0;     // the process that keeps copies
    bool forked = false; // a forked child of it, which keeps none
    std::vector<TrackedCopy> tracked;
    std::shared_ptr<WriteJob> running;
    std::chrono::steady_clock::time_point lastStart{};
    std::chrono::steady_clock::time_point retryAfter{};
    bool failureSaid = false;
    // The editor whose open step a copy waits for, since when.
    LevelEditor* openEditor = nullptr;
    std::chrono::steady_clock::time_point openSince{};
    // The editor whose latest change a copy waits for: its generation, when
    // it was seen, and when the first change not yet copied was.
    LevelEditor* freshEditor = nullptr;
    UInt32 freshGeneration = 0;
    std::chrono::steady_clock::time_point freshSince{}, freshFirst{};
    bool keeping = false; // a quit nobody answered is copying what is unsaved
    // A whole copy of a level as its closed steps left it, taken as a step
    // opened with the button down (a stroke's press, before its first cell),
    // to be written while the step stays open; what it holds is the mark's.
    std::shared_ptr<WriteJob> takenAtStep;
    // The keeper's own clock, which every loop serves (the main loop's wait, a
    // modal dialog's, a menu's), so that a dialog up or a button held stops no
    // copy; set while the keeper has work (null: none waits); and whether the keeper is at work (a dialog it
    // raises runs those loops).
    NQPTimer* timer = nullptr;
    bool busy = false;
    bool silent = false; // the window system is gone: nothing can be said
    std::string unsaid;  // a failure to say once the button is up
};

Keeper keeper;

void RecoveryPassOnTheClock(NQPTimer*, void*)
{
    RecoveryPass();
}

// Sets the keeper's clock going, unless it runs. A tenth of a second: a step
// is in a copy within the pace of copies and their settle.
void StartKeeperClock()
{
    if (!keeper.timer) keeper.timer = NQP_InstallQuietTimer(0.1, 0.1, RecoveryPassOnTheClock, nullptr);
}

// How long a level's latest change is left to reach the screen before a copy
// of it starts.
constexpr std::chrono::milliseconds kSettleTime{250};

std::string LevelName(const Level& level)
{
    return Bytes(level.name);
}

// Says once, until a copy is written again, that copies cannot be kept, and
// why: the level window and its level are left as they are.
void SayCopiesCannotBeWritten(const std::string& reason)
{
    if (keeper.failureSaid || keeper.silent) return;
    // Not in the middle of a stroke or a drag: said once the button is up.
    if (NQP_Button()) {
        keeper.unsaid = reason;
        return;
    }
    keeper.unsaid.clear();
    keeper.failureSaid = true;
    AlertDialogUTF8("Recovery copies of changed levels cannot be written: " + reason + ".",
                    "Your levels are not affected, but save often: a crash would lose the unsaved changes.",
                    "OK");
}

// A copy that could not be started, said as above.
void SayCopiesFail(const std::string& reason)
{
    if (attemptHOOK) attemptHOOK();
    SayCopiesCannotBeWritten(reason);
}

// The copy of a level window's level as it is now, but its data: the
// level's image instead (when asked for), for the copy's thread to build the
// data from.
RecoveryCopy CopyOf(LevelEditor& editor, LevelFileImage* image)
{
    RecoveryCopy copy;
    copy.levelsFile = levelsFILE;
    copy.level = LevelName(*editor.level);
    copy.when = time(nullptr);
    const std::string disk = RecoveryLevelFilePath(levelsFILE, copy.level);
    copy.seenKnown = !disk.empty() && LastSeenOf(disk, &copy.seen);
    copy.sealed = !EmptyString(editor.level->cryptKey);
    if (image) editor.level->TakeFileImage(image, true);
    return copy;
}

// A record is of no more cells than this (their list about four megabytes
// while it is made) and takes no more than a megabyte, cells that run on in
// one piece taken as runs: a larger change is written whole.
constexpr size_t kMostRecordCells = 1000000;
constexpr size_t kMostRecordBytes = size_t(1) << 20;

// What a record cannot carry and the next whole copy must: the level's file
// on disk as last read or saved, its size and its key.
std::string SettingsOf(const RecoveryCopy& copy, const Level& level)
{
    const unsigned char* key = level.cryptKey;
    char text[96];
    std::snprintf(text, sizeof text, "|%d %d %d|%016llx", int(level.sizeX), int(level.sizeY),
                  int(level.numLayers),
                  static_cast<unsigned long long>(HashBytes(0x9E3779B97F4A7C15ULL, key, size_t(key[0]) + 1)));
    return RecoveryCopySeenText(copy) + text;
}

std::vector<LevelEditor*> OpenEditors()
{
    std::vector<LevelEditor*> editors;
    for (NQPWindow* w = NQP_FrontWindow(); w; w = NQP_NextWindow(w))
        if (L_WindowData* data = LevelWindowRecord(EngineWindow(w))) editors.push_back(&data->windEditor);
    return editors;
}

void FinishJob()
{
    std::shared_ptr<WriteJob> job = keeper.running;
    keeper.running.reset();
    for (TrackedCopy& t : keeper.tracked) {
        if (t.editor != job->editor || t.path != job->path) continue;
        if (job->error != 0) {
            // What the journal holds is not known: the next copy is whole.
            t.journal = false;
            continue;
        }
        t.written = true;
        t.generation = job->generation;
        t.journal = job->marked;
        t.mark = job->mark;
        t.check = job->check;
        t.settings = job->settings;
        t.steps = job->steps;
        if (job->record.empty()) {
            t.wholeBytes = job->wholeBytes;
            t.salt = job->copy.salt;
        }
    }
    // A journal another hand changed is no failure to tell: the copy is written whole.
    if (job->error == ESTALE) return;
    if (job->error != 0) {
        keeper.retryAfter = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        SayCopiesCannotBeWritten(FileErrorText(job->error));
        return;
    }
    keeper.failureSaid = false;
    keeper.unsaid.clear();
}

// The cells of the level's open step put back as the steps closed before it
// left them while the scope lasts, then forward again: a record taken in it
// holds those steps and never half of the open one.
class OpenStepSetAside
{
  public:
    OpenStepSetAside(LevelEditor& editor, bool setAside) : level(editor.level)
    {
        if (!setAside) return;
        for (const auto& [packed, before] : editor.history.OpenStepBefore()) {
            const SInt8 layer = PackedLayer(packed);
            const SInt32 cell = PackedIndex(packed);
            if (layer < 0 || layer >= level->numLayers || cell >= level->numPieces) continue;
            UInt16& piece = level->piece[UInt32(layer)][UInt32(cell)];
            now.push_back({packed, piece});
            piece = before;
        }
    }
    ~OpenStepSetAside()
    {
        for (const auto& [packed, piece] : now)
            level->piece[UInt32(PackedLayer(packed))][UInt32(PackedIndex(packed))] = piece;
    }
    OpenStepSetAside(const OpenStepSetAside&) = delete;
    OpenStepSetAside& operator=(const OpenStepSetAside&) = delete;

  private:
    Level* level;
    std::vector<std::pair<UInt32, UInt16>> now;
};

// What a copy takes of a level: the level as it is now (a record of what
// changed since the copy, or the level whole); the steps closed before an
// open one (a button held, a step open) as a record only; or those steps as
// a record or, when no record can say them, the level whole as they left it:
// the level now when no step is open, else the copy taken as the open step began.
enum class Take { kLevel, kClosedRecord, kClosedSteps };

// Whether the steps closed in the editor's level hold a change its copy (null:
// none yet) lacks.
bool ClosedStepsUncopied(const TrackedCopy* t, const LevelEditor& editor)
{
    if (!t || !t->written) return !editor.history.AtSaved();
    return editor.history.Mark() != t->mark;
}

// Whether a record appended to the editor's copy can say every change the
// level's closed steps made since it, as far as can be told before building it.
bool ARecordCanFollow(const TrackedCopy* t, LevelEditor& editor)
{
    std::vector<UInt32> cells;
    return t && t->written && t->journal &&
           SettingsOf(CopyOf(editor, nullptr), *editor.level) == t->settings &&
           editor.history.CellsChangedSince(t->mark, kMostRecordCells, &cells);
}

// The whole copy taken as the editor's open step began, when it holds the
// steps closed before it.
std::shared_ptr<WriteJob> TakenAtOpenStep(const LevelEditor& editor)
{
    const std::shared_ptr<WriteJob>& taken = keeper.takenAtStep;
    if (!taken || taken->editor != &editor || !editor.history.Recording() ||
        taken->mark != editor.history.Mark())
        return nullptr;
    return taken;
}

// The job's thread started (or, with no thread to be had, the job done here).
void LaunchJob(const std::shared_ptr<WriteJob>& job)
{
    if (attemptHOOK) attemptHOOK();
    keeper.lastStart = std::chrono::steady_clock::now();
    pthread_t thread;
    auto* arg = new std::shared_ptr<WriteJob>(job);
    if (pthread_create(&thread, nullptr, RunWriteJob, arg) != 0) {
        delete arg;
        // No thread to be had: written here, between strokes all the same.
        BuildAndWrite(*job);
    } else {
        pthread_detach(thread);
    }
    keeper.running = job;
}

// Starts a copy of the editor's level, taking what `take` says: false, and
// nothing started, when there is none to take.
bool StartJob(TrackedCopy& t, LevelEditor& editor, Take take)
{
    const bool closedOnly = take != Take::kLevel;
    if (closedOnly && !ClosedStepsUncopied(&t, editor)) return false;
    if (take == Take::kClosedRecord && (!t.written || !t.journal)) return false;
    auto job = std::make_shared<WriteJob>();
    job->path = t.path;
    job->editor = &editor;
    // A copy of the closed steps leaves the level's latest change to a copy after it.
    job->generation = closedOnly ? t.generation : editor.editGeneration;
    // A step still open (a stroke whose release is not yet taken) is in the
    // level but in no step: what changed after a whole copy of it cannot be told.
    job->marked = closedOnly || !editor.history.Recording();
    job->mark = editor.history.Mark();
    job->copy = CopyOf(editor, nullptr);
    const std::string settings = SettingsOf(job->copy, *editor.level);
    std::vector<UInt32> cells;
    if (t.written && t.journal && job->marked && settings == t.settings &&
        editor.history.CellsChangedSince(t.mark, kMostRecordCells, &cells)) {
        job->steps = t.steps;
        const OpenStepSetAside closed(editor, closedOnly);
        job->record = StepsRecord(editor.level, cells, job->copy.when, editor.level->cryptKey, t.salt,
                                  t.steps, t.check, &job->check);
        // A journal that would outgrow its copy is ended by a whole copy.
        if (job->record.size() > kMostRecordBytes || size_t(t.steps) + job->record.size() > t.wholeBytes)
            job->record.clear();
    }
    job->settings = settings;
    if (job->record.empty() && closedOnly && editor.history.Recording()) {
        // The level whole as the closed steps left it: the copy taken as the open step began.
        if (take == Take::kClosedRecord) return false;
        job = TakenAtOpenStep(editor);
        if (!job) return false;
        keeper.takenAtStep.reset();
        job->path = t.path;
        job->generation = t.generation;
    } else if (job->record.empty()) {
        if (take == Take::kClosedRecord) return false;
        editor.level->TakeFileImage(&job->image, true);
        job->copy.salt = NewRecoveryCopySalt();
    }
    LaunchJob(job);
    return true;
}

// As a step opens with the button down (a stroke's press, before its first
// cell), the level is as its closed steps left it: when they hold changes
// no copy has and only a whole copy can hold, that copy is taken now, to be
// written while the step stays open (a stroke may change any cell's
// parameters, which nothing can set aside).
void TakeLevelAsAStepOpens(const LevelHistory& history)
{
    if (!KeepsRecoveryCopies()) return;
    StartKeeperClock();
    if (keeper.keeping || !NQP_Button() || levelsFILE.empty()) return;
    LevelEditor* editor = nullptr;
    for (LevelEditor* e : OpenEditors())
        if (&e->history == &history) editor = e;
    if (!editor || !editor->changed || !editor->level || editor->level->builtIn) return;
    const auto it = std::find_if(keeper.tracked.begin(), keeper.tracked.end(),
                                 [editor](const TrackedCopy& t) { return t.editor == editor; });
    const TrackedCopy* t = it == keeper.tracked.end() ? nullptr : &*it;
    if (!ClosedStepsUncopied(t, *editor) || ARecordCanFollow(t, *editor)) return;
    const std::shared_ptr<WriteJob>& taken = keeper.takenAtStep;
    if (taken && taken->editor == editor && taken->mark == history.Mark()) return;
    auto job = std::make_shared<WriteJob>();
    job->editor = editor;
    job->mark = history.Mark();
    job->marked = true;
    job->copy = CopyOf(*editor, &job->image);
    job->copy.salt = NewRecoveryCopySalt();
    job->settings = SettingsOf(job->copy, *editor->level);
    keeper.takenAtStep = job;
}

void WaitForJob()
{
    while (keeper.running && !keeper.running->done)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (keeper.running) FinishJob();
}

// A copy goes with its changes: saved, reverted, closed unsaved.
void DropEnded(const std::vector<LevelEditor*>& editors)
{
    for (size_t i = 0; i < keeper.tracked.size();) {
        TrackedCopy& t = keeper.tracked[i];
        if (t.kept) {
            ++i;
            continue;
        }
        const bool open = std::find(editors.begin(), editors.end(), t.editor) != editors.end();
        const bool live = open && t.editor->changed && t.editor->level && t.levelsFile == levelsFILE &&
                          t.level == LevelName(*t.editor->level);
        if (live || (keeper.running && keeper.running->path == t.path)) {
            ++i;
            continue;
        }
        if (t.written) RemoveRecoveryCopyFile(t.path);
        keeper.tracked.erase(keeper.tracked.begin() + std::ptrdiff_t(i));
    }
}

// The editor's copy, ready to be written: the copies' folder made, this
// editor's lock held, the copy tracked. Null (said once, tried again later)
// when the folder or the lock cannot be had.
TrackedCopy* ReadyToCopy(LevelEditor* editor, std::chrono::steady_clock::time_point now)
{
    // The reason is the one these calls give, never one an earlier call left.
    errno = 0;
    const std::string folder = RecoveryFolder(true);
    if (folder.empty() || !HoldRecoveryLock(folder)) {
        const int error = errno;
        keeper.retryAfter = now + std::chrono::seconds(10);
        SayCopiesFail(folder.empty() ? RecoveryFolderProblem(error) : FileErrorText(error ? error : EIO));
        return nullptr;
    }
    auto it = std::find_if(keeper.tracked.begin(), keeper.tracked.end(),
                           [editor](const TrackedCopy& t) { return t.editor == editor; });
    if (it != keeper.tracked.end()) return &*it;
    TrackedCopy t;
    t.editor = editor;
    t.levelsFile = levelsFILE;
    t.level = LevelName(*editor->level);
    t.path = NewRecoveryCopyPath(folder);
    keeper.tracked.push_back(t);
    return &keeper.tracked.back();
}

// The keeper's work, each pass of the main loop and each time its clock
// comes round in any loop.
void KeepCopies()
{
    if (keeper.running && keeper.running->done) FinishJob();
    const std::vector<LevelEditor*> editors = OpenEditors();
    DropEnded(editors);

    // A press may be a stroke's beginning, which waits for no whole copy:
    // only the steps closed before it are appended meanwhile.
    const bool pressed = !keeper.keeping && NQP_Button();
    if (!pressed && !keeper.unsaid.empty()) SayCopiesFail(std::string(keeper.unsaid));
    // Once the button is up the level is copied as it is.
    if (!pressed) keeper.takenAtStep.reset();
    if (keeper.running) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - keeper.lastStart < std::chrono::seconds(1) || now < keeper.retryAfter) return;
    for (LevelEditor* editor : editors) {
        if (!editor->changed || !editor->level || editor->level->builtIn || levelsFILE.empty()) continue;
        auto it = std::find_if(keeper.tracked.begin(), keeper.tracked.end(),
                               [editor](const TrackedCopy& t) { return t.editor == editor; });
        if (it != keeper.tracked.end() && it->written && it->generation == editor->editGeneration) continue;
        const bool open = editor->history.Recording() && !keeper.keeping;
        if ((pressed || open) && it != keeper.tracked.end() && StartJob(*it, *editor, Take::kClosedRecord))
            return;
        if (pressed) {
            // No record can say the steps closed before the press (the level's
            // first change, or one that needs a whole copy): the level whole
            // as they left it, taken as the press's step began.
            const TrackedCopy* t = it == keeper.tracked.end() ? nullptr : &*it;
            if (!ClosedStepsUncopied(t, *editor)) continue;
            if (editor->history.Recording() && !TakenAtOpenStep(*editor)) continue;
            if (TrackedCopy* ready = ReadyToCopy(editor, now)) StartJob(*ready, *editor, Take::kClosedSteps);
            return;
        }
        // A stroke released is ended by this pass's level loop: its copy waits
        // for it, so as to be a record of its cells, unless it stays open.
        if (open) {
            if (keeper.openEditor != editor) {
                keeper.openEditor = editor;
                keeper.openSince = now;
            }
            if (now - keeper.openSince < std::chrono::seconds(1)) continue;
        }
        keeper.openEditor = nullptr;
        // A change just made is shown first: taking a copy of a large level
        // holds the processor for tens of milliseconds. Changes that keep
        // coming are copied all the same once the first is a second old.
        if (!keeper.keeping) {
            if (keeper.freshEditor != editor || keeper.freshGeneration != editor->editGeneration) {
                if (keeper.freshEditor != editor) keeper.freshFirst = now;
                keeper.freshEditor = editor;
                keeper.freshGeneration = editor->editGeneration;
                keeper.freshSince = now;
            }
            if (now - keeper.freshSince < kSettleTime && now - keeper.freshFirst < std::chrono::seconds(1))
                return;
        }
        keeper.freshEditor = nullptr;
        if (TrackedCopy* ready = ReadyToCopy(editor, now)) StartJob(*ready, *editor, Take::kLevel);
        return;
    }
}

// The keeper at work for the length of the scope; false when it already was.
class KeeperAtWork
{
  public:
    KeeperAtWork() : first(!keeper.busy) { keeper.busy = true; }
    ~KeeperAtWork()
    {
        if (first) keeper.busy = false;
    }
    KeeperAtWork(const KeeperAtWork&) = delete;
    KeeperAtWork& operator=(const KeeperAtWork&) = delete;
    explicit operator bool() const { return first; }

  private:
    bool first;
};

// The window system gone, the program ends at once: every unsaved level's
// copy is written up to the level as it is, and kept, with nothing shown.
void KeepCopiesAsTheWindowSystemGoes()
{
    keeper.silent = true;
    KeepCopiesOfUnsavedWork();
}

} // namespace

namespace {

// Whether the keeper has work on its clock: a copy running or taken to be
// written, a failure to say, a step open (a change under way), or a level
// changed since its copy.
bool KeeperHasWork()
{
    if (keeper.running || keeper.takenAtStep || !keeper.unsaid.empty()) return true;
    for (LevelEditor* editor : OpenEditors()) {
        if (editor->history.Recording()) return true;
        if (!editor->changed || !editor->level || editor->level->builtIn || levelsFILE.empty()) continue;
        const auto it = std::find_if(keeper.tracked.begin(), keeper.tracked.end(),
                                     [editor](const TrackedCopy& t) { return t.editor == editor; });
        if (it == keeper.tracked.end() || !it->written || it->generation != editor->editGeneration)
            return true;
    }
    return false;
}

// The keeper's clock runs while it has work, and only then: a still editor
// with every change copied is not woken for it. A change comes with input,
// whose pass sets the clock going again, or opens a step first, which sets it
// going (a command that changes the level and then asks in a dialog).
void RunClockWhileWorkWaits()
{
    const bool work = KeeperHasWork();
    if (work) {
        StartKeeperClock();
    } else if (keeper.timer) {
        NQP_RemoveTimer(keeper.timer);
        keeper.timer = nullptr;
    }
}

} // namespace

void StartRecoveryKeeper()
{
    if (keeper.owner == 0) pthread_atfork(nullptr, nullptr, [] { keeper.forked = true; });
    keeper.owner = getpid();
    RunClockWhileWorkWaits();
    NQP_SetWindowSystemGoneProc(KeepCopiesAsTheWindowSystemGoes);
    SetStepOpeningHook(TakeLevelAsAStepOpens);
}

// Without a system call: a pass asks on every tick.
bool KeepsRecoveryCopies()
{
    return keeper.owner != 0 && !keeper.forked;
}

void SetRecoveryBuildHook(void (*hook)())
{
    buildHOOK = hook;
}

void SetRecoveryAttemptHook(void (*hook)())
{
    attemptHOOK = hook;
}

void DropCopiesOfEndedWork()
{
    if (KeepsRecoveryCopies()) DropEnded(OpenEditors());
}

void RecoveryPass()
{
    if (!KeepsRecoveryCopies()) return;
    if (const KeeperAtWork atWork; atWork) {
        KeepCopies();
        RunClockWhileWorkWaits();
    }
}

void KeepCopiesOfUnsavedWork()
{
    if (!KeepsRecoveryCopies()) return;
    const KeeperAtWork atWork;
    // What was saved or given up before goes as it always does.
    WaitForJob();
    DropEnded(OpenEditors());
    // A pass starts one copy at most: two passes a window (a journal that
    // would not take its record is written whole by the next), each copy
    // waited for, none held back by the pace of copies, nor by a step still
    // open or a press: nothing follows a quit.
    keeper.keeping = true;
    const size_t windows = OpenEditors().size();
    for (size_t i = 0; i < 2 * windows; ++i) {
        keeper.lastStart = {};
        KeepCopies();
        if (!keeper.running) break;
        WaitForJob();
    }
    keeper.keeping = false;
    for (TrackedCopy& t : keeper.tracked)
        if (t.written) t.kept = true;
}

bool CopiesHoldEveryChange()
{
    if (!KeepsRecoveryCopies() || keeper.running) return false;
    for (LevelEditor* editor : OpenEditors()) {
        if (!editor->changed || !editor->level || editor->level->builtIn || levelsFILE.empty()) continue;
        const auto it =
            std::find_if(keeper.tracked.begin(), keeper.tracked.end(), [editor](const TrackedCopy& t) {
                return t.editor == editor && t.written && t.generation == editor->editGeneration;
            });
        if (it == keeper.tracked.end() || access(it->path.c_str(), F_OK) != 0) return false;
    }
    return true;
}

void EndRecovery()
{
    if (!KeepsRecoveryCopies()) return;
    const KeeperAtWork atWork;
    NQP_RemoveTimer(keeper.timer);
    keeper.timer = nullptr;
    NQP_SetWindowSystemGoneProc(nullptr);
    SetStepOpeningHook(nullptr);
    keeper.takenAtStep.reset();
    WaitForJob();
    bool kept = false;
    for (const TrackedCopy& t : keeper.tracked) {
        kept = kept || t.kept;
        if (t.written && !t.kept) RemoveRecoveryCopyFile(t.path);
    }
    keeper.tracked.clear();
    // Copies left for the next start keep their lock file, as a stopped editor's do.
    ReleaseRecoveryLock(kept);
}

void TrackRestoredCopy(const TrackedCopy& copy)
{
    keeper.tracked.push_back(copy);
}

std::string RecoverySettingsOf(LevelEditor& editor)
{
    return SettingsOf(CopyOf(editor, nullptr), *editor.level);
}

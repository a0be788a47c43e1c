#include "Recovery.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "AppSlots.h"
#include "FileOptions.h"
#include "Globals.h"
#include "LevelEditor.h"
#include "LevelEditorApp.h"
#include "LevelFiles.h"
#include "LevelMenus.h"
#include "LevelsFileCommands.h"
#include "NQ_DataUtils.h"
#include "NQ_Dialogs.h"
#include "NQ_Engine.h"
#include "NQ_FileClass.h"
#include "NQ_Globals.h"
#include "NQ_InterfaceBuilder.h"
#include "NQ_Levels.h"
#include "NQ_MacRoman.h"
#include "NQ_PLISTs.h"
#include "NQ_Paths.h"
#include "NQ_Report.h"
#include "NQ_StringUtils.h"
#include "NQ_TextUtils.h"
#include "NQ_Windows.h"
#include "NQP_App.h"
#include "NQP_Dialog.h"
#include "NQP_Events.h"
#include "NQP_Window.h"
#include "PieceParams.h"
#include "RecoveryJournal.h"
#include "SkyScenes.h"

namespace {

// An older editor's copies begin with the first line, this one's with the second.
constexpr char kMagic[] = "Tarn Level Editor recovery copy 1\n";
constexpr char kMagic2[] = "Tarn Level Editor recovery copy 2\n";
// The place in its salt's streams of a copy's data (its records take theirs
// from their journal, far below).
constexpr UInt64 kDataPlace = ~UInt64(0);
constexpr size_t kSaltBytes = 16;
// The folder of the copies, in the editor's own data folder.
constexpr char kFolderName[] = "Recovery";
constexpr char kCopyExtension[] = ".copy";
constexpr char kLockExtension[] = ".lock";
constexpr char kDamagedExtension[] = ".damaged";
// A copy is a level and a few lines: anything this large is no copy.
constexpr size_t kMaxCopyBytes = size_t(1) << 30;

// A check of the whole copy, eight bytes a step: a copy costs no more than a
// save. An older editor's seeded it with the copy's length; this one's is
// made as the copy is written, before its length is known.
UInt64 CopyHash(const char* p, size_t n)
{
    return HashBytes(1469598103934665603ULL ^ n, p, n);
}
constexpr UInt64 kCheckSeed = 0x5461726e436f7079ULL;

// A copy's bytes as they are made, handed on a block at a time and checked
// as they go: the whole is never in memory.
class CopyOutput
{
  public:
    explicit CopyOutput(const CopyPut& sink) : sink(sink) { block.reserve(kBlock); }
    int Put(const char* bytes, size_t size)
    {
        while (error == 0 && size > 0) {
            const size_t n = std::min(size, kBlock - block.size());
            block.append(bytes, n);
            bytes += n;
            size -= n;
            if (block.size() == kBlock) Flush();
        }
        return error;
    }
    int Put(const std::string& text) { return Put(text.data(), text.size()); }
    // The check's line after the rest: 0, or the reason a write failed.
    int End()
    {
        Flush();
        char end[32];
        std::snprintf(end, sizeof end, "end %016llx\n", static_cast<unsigned long long>(check));
        if (error == 0) error = sink(end, std::strlen(end));
        size += std::strlen(end);
        return error;
    }
    UInt64 Check() const { return check; }
    size_t Size() const { return size; }

  private:
    // A multiple of the check's eight-byte steps: its blocks check as the whole does.
    static constexpr size_t kBlock = 65536;
    void Flush()
    {
        if (error != 0 || block.empty()) return;
        check = HashBytes(check, block.data(), block.size());
        size += block.size();
        error = sink(block.data(), block.size());
        block.clear();
    }
    const CopyPut& sink;
    std::string block;
    UInt64 check = kCheckSeed;
    size_t size = 0;
    int error = 0;
};

// One field: its tag, its length and its bytes, so that any byte may stand in a value.
void PutField(std::string* out, const char* tag, const std::string& value)
{
    *out += tag;
    *out += ' ';
    *out += std::to_string(value.size());
    *out += '\n';
    *out += value;
    *out += '\n';
}

bool TakeField(const std::string& in, size_t* at, const char* tag, std::string* value)
{
    const size_t tagLength = std::strlen(tag);
    if (in.compare(*at, tagLength, tag) != 0 || *at + tagLength >= in.size() || in[*at + tagLength] != ' ')
        return false;
    size_t p = *at + tagLength + 1;
    size_t length = 0, digits = 0;
    while (p < in.size() && in[p] >= '0' && in[p] <= '9' && digits < 12) {
        length = length * 10 + size_t(in[p] - '0');
        ++p;
        ++digits;
    }
    if (digits == 0 || p >= in.size() || in[p] != '\n') return false;
    ++p;
    if (length > in.size() - p || p + length >= in.size() || in[p + length] != '\n') return false;
    value->assign(in, p, length);
    *at = p + length + 1;
    return true;
}

std::string SeenText(const RecoveryCopy& copy)
{
    if (!copy.seenKnown) return std::string();
    const FileSeen& s = copy.seen;
    char text[256];
    std::snprintf(text, sizeof text, "%llu %llu %lld %lld %ld %lld %ld %d %llu %d",
                  static_cast<unsigned long long>(s.device), static_cast<unsigned long long>(s.inode),
                  static_cast<long long>(s.size), static_cast<long long>(s.modified.tv_sec),
                  s.modified.tv_nsec, static_cast<long long>(s.changed.tv_sec), s.changed.tv_nsec,
                  s.hashed ? 1 : 0, static_cast<unsigned long long>(s.hash), s.racy ? 1 : 0);
    return text;
}

bool ReadSeen(const std::string& text, RecoveryCopy* copy)
{
    copy->seenKnown = !text.empty();
    if (text.empty()) return true;
    unsigned long long device = 0, inode = 0, hash = 0;
    long long size = 0, mSec = 0, cSec = 0;
    long mNsec = 0, cNsec = 0;
    int hashed = 0, racy = 0;
    if (std::sscanf(text.c_str(), "%llu %llu %lld %lld %ld %lld %ld %d %llu %d", &device, &inode, &size,
                    &mSec, &mNsec, &cSec, &cNsec, &hashed, &hash, &racy) != 10)
        return false;
    FileSeen& s = copy->seen;
    s.device = dev_t(device);
    s.inode = ino_t(inode);
    s.size = off_t(size);
    s.modified = {time_t(mSec), mNsec};
    s.changed = {time_t(cSec), cNsec};
    s.hashed = hashed != 0;
    s.hash = hash;
    s.racy = racy != 0;
    return true;
}

// ---- writing, off the main thread -------------------------------------------------------------

// The copy's lines before its data, which runs from them to the check's line.
int PutCopyHead(CopyOutput* out, const RecoveryCopy& copy);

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

// The whole copy: its lines, then the level's file a piece at a time (under
// a levels file's password, enciphered with the copy's salt, not as the
// level's file is), then its check.
int WriteWholeCopy(WriteJob& job, const CopyPut& put)
{
    CopyOutput out(put);
    int error = PutCopyHead(&out, job.copy);
    const unsigned char* key = job.image.Key();
    std::unique_ptr<SaltedCipher> cipher;
    if (!EmptyString(key))
        cipher = std::make_unique<SaltedCipher>(key, job.copy.salt.data(), job.copy.salt.size(), kDataPlace);
    std::vector<char> piece;
    const bool whole = error == 0 && job.image.WritePlain([&](const char* bytes, size_t size) {
        if (cipher) {
            piece.assign(bytes, bytes + size);
            cipher->Apply(piece.data(), size);
            bytes = piece.data();
        }
        error = out.Put(bytes, size);
        return error == 0;
    });
    if (!whole && error == 0) error = EIO;
    if (error == 0) error = out.Put("\n", 1);
    if (error == 0) error = out.End();
    job.check = out.Check();
    job.wholeBytes = out.Size();
    return error;
}

void BuildAndWrite(WriteJob& job)
{
    if (void (*hook)() = buildHOOK.load()) hook();
    if (!job.record.empty()) {
        job.error = AppendSteps(StepsPathOf(job.path), &job.steps, job.record);
        job.done = true;
        return;
    }
    job.error = WriteCopyFile(job.path, [&job](const CopyPut& put) { return WriteWholeCopy(job, put); });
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

// ---- this editor's copies -----------------------------------------------------------------

// A level window whose changes have a copy, or are getting one.
struct Tracked
{
    LevelEditor* editor = nullptr;
    std::string levelsFile;
    std::string level;
    std::string path;
    bool written = false;  // a copy stands at path
    UInt32 generation = 0; // the editor's generation that copy holds
    bool kept = false;     // a quit nobody answered left it for the next start
    // What the next copy may append to: the history's state the copy holds,
    // the check its last record (or the whole copy) ends with, the journal's
    // length, and what decides that a record cannot say what changed.
    bool journal = false;
    UInt64 mark = 0, check = 0;
    off_t steps = 0;
    size_t wholeBytes = 0;
    std::string settings;
    std::string salt; // the whole copy's, which its records take
};

struct Keeper
{
    pid_t owner = 0;     // the process that keeps copies
    bool forked = false; // a forked child of it, which keeps none
    std::string id;      // this editor's, in its copies' and its lock's names
    int lockFd = -1;
    unsigned next = 0;
    std::vector<Tracked> tracked;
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
    // The keeper's own clock, which every loop serves (the main loop's wait, a
    // modal dialog's, a menu's), so that a dialog up or a button held stops no
    // copy; and whether the keeper is at work (a dialog it raises runs those loops).
    NQPTimer* timer = nullptr;
    bool busy = false;
    bool silent = false; // the window system is gone: nothing can be said
    std::string unsaid;  // a failure to say once the button is up
};

Keeper keeper;

// How long a level's latest change is left to reach the screen before a copy
// of it starts.
constexpr std::chrono::milliseconds kSettleTime{250};

// Without a system call: a pass asks on every tick.
bool IsOwner()
{
    return keeper.owner != 0 && !keeper.forked;
}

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

// The path of the copies' folder, whatever stands there; empty without a data folder.
std::string FolderPath()
{
    const std::string support = supportFOLD.empty() ? GetApplicationSupportPath(nullptr) : supportFOLD;
    std::string path;
    if (support.empty() || !JoinPathName(support, kFolderName, &path)) return std::string();
    return path;
}

// Why the folder of the copies cannot be had: what the system said, or that
// something that is not a folder has its name.
std::string FolderProblem(int error)
{
    const std::string path = FolderPath();
    struct stat st;
    if (!path.empty() && lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
        return "\"" + path + (S_ISLNK(st.st_mode) ? "\" is a link, not a folder" : "\" is not a folder");
    return FileErrorText(error ? error : EIO);
}

// The copies' folder is the editor's own: a link in its place is followed by
// neither the copies nor the offer, which says so once.
void SayIfFolderIsLink()
{
    static bool said = false;
    const std::string path = FolderPath();
    struct stat st;
    if (said || path.empty() || lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return;
    said = true;
    AlertDialogUTF8("Recovery copies of changed levels cannot be read: " + FolderProblem(0) + ".",
                    "The editor keeps its copies only in a folder of its own: nothing where the link leads "
                    "was read or changed.",
                    "OK");
}

// This editor's lock, made before its first copy: a file in the folder under
// flock, put in place already locked, so that no other editor ever finds it
// free while this one runs.
bool HoldLock(const std::string& folder)
{
    if (keeper.lockFd >= 0) return true;
    std::random_device randomDevice;
    for (int attempt = 0; attempt < 8; ++attempt) {
        char id[64];
        std::snprintf(id, sizeof id, "%d-%08x", int(getpid()), unsigned(randomDevice()));
        const std::string temp = folder + "/." + id + kLockExtension + kSaveTempMarker + "000000";
        const int fd = open(temp.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        const std::string lock = folder + "/" + id + kLockExtension;
        struct stat st;
        if (flock(fd, LOCK_EX | LOCK_NB) != 0 || lstat(lock.c_str(), &st) == 0 ||
            rename(temp.c_str(), lock.c_str()) != 0) {
            unlink(temp.c_str());
            close(fd);
            continue;
        }
        keeper.lockFd = fd;
        keeper.id = id;
        return true;
    }
    return false;
}

std::string NewCopyPath(const std::string& folder)
{
    return folder + "/" + keeper.id + "." + std::to_string(++keeper.next) + kCopyExtension;
}

// The journal first: a copy left without it is an earlier state, whole.
void RemoveCopyFile(const std::string& path)
{
    unlink(StepsPathOf(path).c_str());
    if (unlink(path.c_str()) == 0) SyncFolderOf(path);
}

// A copy and its journal under a new name: the journal is linked first, so
// that a kill at any point leaves the copy with its journal under one name.
bool MoveCopyFile(const std::string& from, const std::string& to)
{
    const std::string stepsFrom = StepsPathOf(from), stepsTo = StepsPathOf(to);
    bool linked = link(stepsFrom.c_str(), stepsTo.c_str()) == 0;
    if (!linked && errno != ENOENT) linked = rename(stepsFrom.c_str(), stepsTo.c_str()) == 0;
    if (rename(from.c_str(), to.c_str()) != 0) {
        if (linked) rename(stepsTo.c_str(), stepsFrom.c_str());
        return false;
    }
    if (linked) unlink(stepsFrom.c_str());
    SyncFolderOf(to);
    return true;
}

std::string LevelFilePath(const std::string& levelsFile, const std::string& level)
{
    std::string path;
    const std::string file = level + ".plist";
    if (!JoinPathName(levelsFile, file.c_str(), &path)) return std::string();
    return path;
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
    const std::string disk = LevelFilePath(levelsFILE, copy.level);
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
    return SeenText(copy) + text;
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
    for (Tracked& t : keeper.tracked) {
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

// A whole copy's salt: never the same twice.
std::string NewSalt()
{
    static std::random_device randomDevice;
    std::string salt;
    while (salt.size() < kSaltBytes) {
        const unsigned word = randomDevice();
        salt.append(reinterpret_cast<const char*>(&word), std::min(sizeof word, kSaltBytes - salt.size()));
    }
    return salt;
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
// a record or, when no record can say them, the level whole as they left it,
// the open step's cells put back as they were at its beginning.
enum class Take { kLevel, kClosedRecord, kClosedSteps };

// Whether the steps closed in the editor's level hold a change its copy (null:
// none yet) lacks.
bool ClosedStepsUncopied(const Tracked* t, const LevelEditor& editor)
{
    if (!t || !t->written) return !editor.history.AtSaved();
    return editor.history.Mark() != t->mark;
}

// Starts a copy of the editor's level, taking what `take` says: false, and
// nothing started, when there is none to take.
bool StartJob(Tracked& t, LevelEditor& editor, Take take)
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
    if (job->record.empty()) {
        // The level whole without the open step's cells: only when they are all it changed.
        if (take == Take::kClosedRecord || (closedOnly && !editor.history.OpenStepCellsOnly())) return false;
        const OpenStepSetAside closed(editor, closedOnly);
        editor.level->TakeFileImage(&job->image, true);
        job->copy.salt = NewSalt();
    }
    job->settings = settings;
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
    return true;
}

void WaitForJob()
{
    while (keeper.running && !keeper.running->done)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (keeper.running) FinishJob();
}

// ---- loading a copy into a window -------------------------------------------------------------

// The copy's level in place of the window's, as a revert reads the level's
// file, then the steps after it (enciphered as the copy was, under
// `stepsKey`); the window is drawn again. 0, or what the level's load gave
// (the level as it was).
SInt16 LoadIntoWindow(L_WindowData* data, const std::string& bytes, const std::string& steps,
                      const unsigned char* stepsKey, const std::string& salt)
{
    LevelEditor& editor = data->windEditor;
    Level* level = &data->windLevel;
    SInt16 x = 0, y = 0;
    level->GetXY(&x, &y);
    std::vector<StepsCell> cells;
    if (!StepsCells(steps, stepsKey, salt, &cells)) return kLevelsUnreadableErr;
    FILE* file = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
    if (!file) return kLevelsUnreadableErr;
    LendSkyPictureMap(level->skyMap);
    const SInt16 err = level->Load(file, true, true);
    std::fclose(file);
    if (err != 0) {
        EndSkyPictureMap(level->skyMap);
        return err;
    }
    PutStepsCells(level, cells);
    editor.BindLoadedLevel(data, x, y);
    CheckPlistTags();
    editor.DrawWindow(1);
    BuildPieceSetsMenu();
    editor.LevelChanged();
    return 0;
}

// A copy's level data, read under `key`, as the level's file is enciphered
// now (under `fileKey`): the level and its sets then load as the file's own.
std::string UnderFileKey(std::string bytes, const unsigned char* key, const unsigned char* fileKey)
{
    if (EqualStr(key, fileKey)) return bytes;
    if (!EmptyString(key)) CryptData(bytes.data(), long(bytes.size()), key);
    if (!EmptyString(fileKey)) CryptData(bytes.data(), long(bytes.size()), fileKey);
    return bytes;
}

// A copy's level data as the level's file would hold it under `key`: a
// copy's own salt taken off.
std::string LevelDataUnder(const RecoveryCopy& copy, const unsigned char* key)
{
    if (copy.salt.empty() || EmptyString(key)) return copy.data;
    std::string bytes = copy.data;
    SaltedCipher(key, copy.salt.data(), copy.salt.size(), kDataPlace).Apply(bytes.data(), bytes.size());
    CryptData(bytes.data(), long(bytes.size()), key);
    return bytes;
}

// Whether a copy's level data reads under `key` (empty: none); nothing changes.
bool ReadsWithKey(const std::string& bytes, const unsigned char* key)
{
    FILE* file = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
    if (!file) return false;
    PlistTag root;
    bool whole = false;
    const short read =
        EmptyString(key) ? root.LoadFile(file, &whole) : root.LoadEncryptedFile(file, key, &whole);
    root.DeleteChildren();
    std::fclose(file);
    return read == 0 && whole;
}

bool CopyReadsWith(const unsigned char* typed, void* copy)
{
    return ReadsWithKey(LevelDataUnder(*static_cast<const RecoveryCopy*>(copy), typed), typed);
}

// The key a copy reads with: none for a plain copy, whatever the file's
// password is now; for a sealed one the file's password, or, when the file's
// password changed since, the one it was sealed with, asked for. False when
// that was not given.
bool KeyOfCopy(const RecoveryCopy& copy, Str31 key)
{
    ClearString(key);
    if (!copy.sealed) return true;
    CopyString(filePREFS.cryptKey, key);
    if (!EmptyString(key) && ReadsWithKey(LevelDataUnder(copy, key), key)) return true;
    Str255 name;
    CopyCString255(copy.level.c_str(), name);
    ParamText_(name, nullptr, nullptr, nullptr);
    return PasswordDialogChecked(PStr("The copy of the level \"^0\" is enciphered with a password its levels "
                                      "file had before:"),
                                 CopyReadsWith, const_cast<RecoveryCopy*>(&copy), key) == FourCC("ok  ");
}

// Why a copy's level did not load, as a sentence.
std::string CopyReadReason(SInt16 err)
{
    // Read with the key it was written with: what does not read is damaged, whatever the file's password.
    if (err == kLevelsUnreadableErr) return "Its data is damaged: it is not a level the editor can read.";
    const std::string reason = LevelOpenReason(0, err);
    return reason.empty() ? "It could not be read (" + std::to_string(err) + ")." : reason;
}

// ---- offering ------------------------------------------------------------------------------

constexpr char kOfferedAgain[] = "it is offered again when its levels file is opened, or at the next start.";

struct Offer
{
    std::string path; // the copy's file
    std::string session;
    std::vector<std::string> twins; // copies of the same level that hold the very same
    RecoveryCopy copy;
    enum class State { kReady, kNoLevelsFile, kNoLevel, kSavedSince } state = State::kReady;
    // Part of the journal after the copy did not read: the records that did,
    // and the name the journal as it was was set aside under.
    bool stepsDamaged = false;
    size_t stepsRead = 0;
    std::string stepsSetAside;
    // Where the next record after the copy would go: the journal's length and
    // the check it ends with. Unknown when the journal ends in a record cut short.
    bool stepsKnown = false;
    off_t stepsLength = 0;
    UInt64 stepsCheck = 0;
    size_t copyBytes = 0;
};

struct HeldSession
{
    std::string id;
    int fd = -1;
};

bool EndsWith(const std::string& s, const char* tail)
{
    const size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

bool ReadWhole(const std::string& path, std::string* bytes)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && size_t(st.st_size) <= kMaxCopyBytes;
    if (ok) {
        bytes->resize(size_t(st.st_size));
        size_t done = 0;
        while (ok && done < bytes->size()) {
            const ssize_t n = read(fd, bytes->data() + done, bytes->size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0)
                ok = false;
            else
                done += size_t(n);
        }
    }
    close(fd);
    return ok;
}

std::string Quoted(const std::string& macRoman)
{
    return "\"" + MacRomanToUTF8(macRoman) + "\"";
}

std::string TimeText(time_t when)
{
    struct tm local;
    char text[64] = "";
    // A no-break space holds the day and the time together on one line of the offer.
    if (localtime_r(&when, &local)) std::strftime(text, sizeof text, "%Y-%m-%d\xC2\xA0%H:%M:%S", &local);
    return text;
}

std::string OfferLine(const Offer& o)
{
    std::string line = Quoted(o.copy.level) + " in " + Quoted(LastPathItem(o.copy.levelsFile.c_str(), 0)) +
                       ", copied " + TimeText(o.copy.when);
    switch (o.state) {
    case Offer::State::kNoLevelsFile:
        line += " (its levels file is missing or was renamed: it cannot be restored)";
        break;
    case Offer::State::kNoLevel:
        line += " (the level is no longer in its levels file: it cannot be restored)";
        break;
    case Offer::State::kSavedSince:
        line += " (the level was saved on disk since the copy: saving the restored level asks first)";
        break;
    default:
        break;
    }
    if (o.stepsDamaged) {
        line += "; part of the copy could not be read: " +
                (o.stepsRead == 1 ? std::string("1 later change was")
                                  : std::to_string(o.stepsRead) + " later changes were") +
                " read, the last copied " + TimeText(o.copy.when) +
                ", and Restore brings back only what was read";
        line += o.stepsSetAside.empty() ? ". The part that could not be read stays beside the copy"
                                        : ". The part that could not be read was set aside as \"" +
                                              o.stepsSetAside.substr(o.stepsSetAside.rfind('/') + 1) + "\"";
    }
    return line;
}

// The alert that offers the copies: its button's command.
// `more`: how many other copies of these levels wait for their turn.
OSType OfferDialog(const std::vector<Offer>& offers, size_t more)
{
    std::string text =
        offers.size() == 1
            ? "The editor stopped before these changes were saved. A copy of the level was kept:\n"
            : "The editor stopped before these changes were saved. Copies of the levels were kept:\n";
    for (const Offer& o : offers)
        text += "\n" + OfferLine(o);
    if (more > 0)
        text += more == 1
                    ? "\n\nAnother copy of the same level was kept as well: it is offered after this."
                    : "\n\nOther copies of the same levels were kept as well: each is offered in its turn.";
    text += offers.size() == 1
                ? "\n\nRestore opens it with its changes, for you to save. Discard deletes the copy. "
                  "Later keeps it for the next start."
                : "\n\nRestore opens them with their changes, for you to save. Discard deletes the "
                  "copies. Later keeps them for the next start.";
    const SInt16 dw = 480, dh = 150;
    Rect r = DlogPosition(dw, dh, 0);
    WindowRef w = NewStandardDialog(&r, PStr(""), 0);
    if (!w) return kLaterCommand;
    NQP_SetDialogName(PlatformWindow(w), "Recovery");
    const Rect local{0, 0, dh, dw};
    const char* titles[3] = {"Restore", "Discard", "Later"};
    const OSType commands[3] = {kRestoreCommand, kDiscardCommand, kLaterCommand};
    for (int i = 0; i < 3; ++i) {
        Rect b = ButtonPosition_Dlog(&local, SInt8(i));
        ControlRef c = NewDialogControl(w, &b, 368, PStr(titles[i]), 0, 0, 1);
        SetControlCommandID(c, commands[i]);
        if (i == 0) SetDefaultControl(c, 1);
        if (i == 2) SetCancelControl(c, 1);
    }
    Rect ir = IconPosition();
    NewDialogControl(w, &ir, 321, nullptr, 2, 0, 0);
    const Rect tr = TextPosition(&local);
    NQPControl* t = NQP_NewControl(PlatformWindow(w), nullptr, kNQPStaticText,
                                   NQPRect{tr.top, tr.left, tr.bottom, tr.right}, "", 0, 0, 0);
    NQP_SetControlText(t, text.c_str());
    const NQPRect screen = NQP_MainDevice()->bounds;
    NQP_FitDialogTexts(PlatformWindow(w), std::max<int>(dw, screen.right - screen.left - 80),
                       std::max<int>(dh, screen.bottom - screen.top - 100));
    NQP_TitleDialogByText(PlatformWindow(w));
    const OSType result = RunStandardDialog(w, nullptr, 0);
    DisposeWindow(w);
    return result == kRestoreCommand || result == kDiscardCommand ? result : kLaterCommand;
}

// The journal beside a copy whose part after its last record that reads is
// damaged, as it was, under a name of its own beside the copy; the journal
// then holds what reads. The name given to it ("" when it could not be).
std::string SetJournalAside(const std::string& path, const std::string& journal, size_t readBytes)
{
    const std::string steps = StepsPathOf(path);
    for (int n = 1; n <= 9; ++n) {
        const std::string aside = steps + kDamagedExtension + (n == 1 ? "" : "-" + std::to_string(n));
        // Linked first: a kill before the journal is cut leaves both, never neither.
        if (link(steps.c_str(), aside.c_str()) != 0) {
            if (errno == EEXIST) continue;
            return std::string();
        }
        if (WriteCopyFile(steps, journal.substr(0, readBytes)) != 0) return std::string();
        return aside;
    }
    return std::string();
}

// The steps appended since the copy was written whole: its complete records.
// A part after them that is damaged (not a record a kill cut short) is set aside.
void ReadSteps(Offer* o, const std::string& copyBytes)
{
    UInt64 seed = 0;
    if (!CopyCheckOf(copyBytes, &seed)) return;
    o->copyBytes = copyBytes.size();
    o->stepsKnown = true;
    o->stepsCheck = seed;
    std::string journal;
    if (!ReadWhole(StepsPathOf(o->path), &journal)) return;
    StepsRead read;
    o->copy.steps = StepsFollowing(journal, seed, &read);
    if (read.count > 0) o->copy.when = read.when;
    o->stepsCheck = read.check;
    // Another copy's journal is replaced by the next record; one cut short is no place to append.
    o->stepsLength = off_t(read.readBytes);
    o->stepsKnown = read.readBytes == 0 || read.readBytes == journal.size();
    if (!read.damaged) return;
    o->stepsDamaged = true;
    o->stepsRead = read.count;
    o->stepsSetAside = SetJournalAside(o->path, journal, read.readBytes);
    o->stepsKnown = !o->stepsSetAside.empty();
}

void StateOf(Offer* o)
{
    const std::string& file = o->copy.levelsFile;
    struct stat st;
    // Only a levels file of the levels folder is opened, under its own name.
    if (file.empty() || GetParentDirectory(file.c_str()) != levelsFOLD || stat(file.c_str(), &st) != 0 ||
        !S_ISDIR(st.st_mode)) {
        o->state = Offer::State::kNoLevelsFile;
        return;
    }
    const std::string disk = LevelFilePath(file, o->copy.level);
    if (disk.empty() || !IsOwnRegularFile(disk.c_str())) {
        o->state = Offer::State::kNoLevel;
        return;
    }
    if (o->copy.seenKnown && !StillAsSeen(disk, o->copy.seen)) o->state = Offer::State::kSavedSince;
}

// Opens the copy's levels file (its password asked) and its level's window,
// then the copy into it: the copy becomes this editor's. False (the copy
// left where it is) when any of it fails.
bool Restore(Offer& o, std::string* kept)
{
    if (o.state == Offer::State::kNoLevelsFile || o.state == Offer::State::kNoLevel) return false;
    if (levelsFILE != o.copy.levelsFile) {
        if (!levelsFILE.empty()) {
            *kept += "\n" + Quoted(o.copy.level) + " in " +
                     Quoted(LastPathItem(o.copy.levelsFile.c_str(), 0)) +
                     ": one levels file is open at a time; its copy " + kOfferedAgain;
            return false;
        }
        if (!Menu_OpenLevelsFile(LastPathItem(o.copy.levelsFile.c_str(), 0).c_str())) return false;
        if (levelsFILE != o.copy.levelsFile) return false;
    }
    Str31 key;
    if (!KeyOfCopy(o.copy, key)) {
        *kept += "\n" + Quoted(o.copy.level) + ": the password its copy was enciphered with was not given; " +
                 kOfferedAgain;
        return false;
    }
    Str255 name;
    CopyCString255(o.copy.level.c_str(), name);
    WindowRef window = WindowOfLevel(name);
    if (!window) window = OpenLevelByName(name);
    L_WindowData* data = window ? LevelWindowRecord(window) : nullptr;
    if (!data) {
        SecureZero(key, sizeof key);
        return false;
    }
    SelectLevelWindow(window);
    // The steps were enciphered with the key the copy was, whatever the file's is now.
    const SInt16 err =
        LoadIntoWindow(data, UnderFileKey(LevelDataUnder(o.copy, key), key, data->windLevel.cryptKey),
                       o.copy.steps, key, o.copy.salt);
    // Read under another key than the file's now: the copy is written again under the file's own.
    const bool otherKey = !EqualStr(key, data->windLevel.cryptKey);
    SecureZero(key, sizeof key);
    if (err != 0) {
        *kept += "\n" + Quoted(o.copy.level) + ": its copy does not read. " + CopyReadReason(err) + " " +
                 kOfferedAgain;
        return false;
    }
    // A level saved since the copy: its next save asks before it replaces what is on disk now.
    const std::string disk = LevelFilePath(levelsFILE, o.copy.level);
    if (o.copy.seenKnown && !StillAsSeen(disk, o.copy.seen)) SetLastSeenOf(disk, o.copy.seen);
    // The copy holds just what the window now shows: it is taken over as this editor's own.
    const std::string folder = RecoveryFolder(true);
    if (!folder.empty() && HoldLock(folder)) {
        Tracked t;
        t.editor = &data->windEditor;
        t.levelsFile = levelsFILE;
        t.level = o.copy.level;
        t.path = NewCopyPath(folder);
        if (MoveCopyFile(o.path, t.path)) {
            t.written = true;
            t.generation = data->windEditor.editGeneration - (otherKey ? 1 : 0);
            t.mark = data->windEditor.history.Mark();
            // The next change is a record after the copy's, not a copy of the
            // level whole: unless the copy is to be enciphered anew, or is
            // sealed at all. A sealed record's stream is its copy's salt and
            // its place in the journal, and a record once at the journal's end
            // may stand at that place elsewhere: in a damaged part set aside,
            // or cut off by a kill or a failed write, in this start or an
            // earlier one. A whole copy takes a salt no record ever took.
            if (!otherKey && o.stepsKnown && !o.copy.sealed) {
                t.journal = true;
                t.check = o.stepsCheck;
                t.steps = o.stepsLength;
                t.wholeBytes = o.copyBytes;
                t.salt = o.copy.salt;
                t.settings = SettingsOf(CopyOf(data->windEditor, nullptr), data->windLevel);
            }
        }
        keeper.tracked.push_back(t);
    }
    return true;
}

} // namespace

// ---- the copy's bytes ------------------------------------------------------------------------

namespace {

std::string HexOf(const std::string& bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += kDigits[c >> 4];
        hex += kDigits[c & 15];
    }
    return hex;
}

bool FromHex(const std::string& hex, std::string* bytes)
{
    auto digit = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    if (hex.size() % 2 != 0) return false;
    bytes->clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int high = digit(hex[i]), low = digit(hex[i + 1]);
        if (high < 0 || low < 0) return false;
        *bytes += char(high * 16 + low);
    }
    return true;
}

int PutCopyHead(CopyOutput* out, const RecoveryCopy& copy)
{
    std::string head = kMagic2;
    PutField(&head, "levels", copy.levelsFile);
    PutField(&head, "level", copy.level);
    PutField(&head, "when", std::to_string(static_cast<long long>(copy.when)));
    PutField(&head, "seen", SeenText(copy));
    PutField(&head, "sealed", copy.sealed ? "1" : "0");
    PutField(&head, "salt", HexOf(copy.salt));
    head += "data\n";
    return out->Put(head);
}

} // namespace

std::string RecoveryCopyBytes(const RecoveryCopy& copy)
{
    std::string bytes;
    const CopyPut put = [&bytes](const char* p, size_t n) {
        bytes.append(p, n);
        return 0;
    };
    CopyOutput out(put);
    PutCopyHead(&out, copy);
    out.Put(copy.data);
    out.Put("\n", 1);
    out.End();
    return bytes;
}

void SetRecoveryBuildHook(void (*hook)())
{
    buildHOOK = hook;
}

void SetRecoveryAttemptHook(void (*hook)())
{
    attemptHOOK = hook;
}

bool ReadRecoveryCopy(const std::string& bytes, RecoveryCopy* copy)
{
    const size_t magic = sizeof kMagic - 1;
    static_assert(sizeof kMagic == sizeof kMagic2);
    const bool older = bytes.compare(0, magic, kMagic) == 0;
    if (bytes.size() < magic + 21 || (!older && bytes.compare(0, magic, kMagic2) != 0)) return false;
    const size_t endAt = bytes.size() - 21;
    char end[32];
    std::snprintf(end, sizeof end, "end %016llx\n",
                  static_cast<unsigned long long>(older ? CopyHash(bytes.data(), endAt)
                                                        : HashBytes(kCheckSeed, bytes.data(), endAt)));
    if (bytes.compare(endAt, 21, end) != 0) return false;
    const std::string body = bytes.substr(0, endAt);
    size_t at = magic;
    std::string when, seen, sealed, salt;
    RecoveryCopy read;
    if (!TakeField(body, &at, "levels", &read.levelsFile) || !TakeField(body, &at, "level", &read.level) ||
        !TakeField(body, &at, "when", &when) || !TakeField(body, &at, "seen", &seen) ||
        !TakeField(body, &at, "sealed", &sealed))
        return false;
    if (older) {
        if (!TakeField(body, &at, "data", &read.data) || at != body.size()) return false;
    } else {
        // The data runs from its line to the line before the check.
        if (!TakeField(body, &at, "salt", &salt) || !FromHex(salt, &read.salt) ||
            body.compare(at, 5, "data\n") != 0 || body.size() < at + 6 || body.back() != '\n')
            return false;
        read.data = body.substr(at + 5, body.size() - 1 - (at + 5));
    }
    if (read.level.empty() || read.level.size() > 31 || read.data.empty() || when.empty() ||
        when.find_first_not_of("0123456789") != std::string::npos || !ReadSeen(seen, &read))
        return false;
    read.when = time_t(std::stoll(when));
    read.sealed = sealed == "1";
    *copy = std::move(read);
    return true;
}

std::string RecoveryFolder(bool make)
{
    const std::string support = supportFOLD.empty() ? GetApplicationSupportPath(nullptr) : supportFOLD;
    if (support.empty()) return std::string();
    if (make) return GetOwnDirectory(kFolderName, support, nullptr);
    // Found as it is made: a folder of its own, never one a link leads to.
    const std::string path = FolderPath();
    struct stat st;
    return !path.empty() && lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? path : std::string();
}

// ---- the pass --------------------------------------------------------------------------------

namespace {

// A copy goes with its changes: saved, reverted, closed unsaved.
void DropEnded(const std::vector<LevelEditor*>& editors)
{
    for (size_t i = 0; i < keeper.tracked.size();) {
        Tracked& t = keeper.tracked[i];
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
        if (t.written) RemoveCopyFile(t.path);
        keeper.tracked.erase(keeper.tracked.begin() + std::ptrdiff_t(i));
    }
}

} // namespace

void DropCopiesOfEndedWork()
{
    if (IsOwner()) DropEnded(OpenEditors());
}

namespace {

// The editor's copy, ready to be written: the copies' folder made, this
// editor's lock held, the copy tracked. Null (said once, tried again later)
// when the folder or the lock cannot be had.
Tracked* ReadyToCopy(LevelEditor* editor, std::chrono::steady_clock::time_point now)
{
    // The reason is the one these calls give, never one an earlier call left.
    errno = 0;
    const std::string folder = RecoveryFolder(true);
    if (folder.empty() || !HoldLock(folder)) {
        const int error = errno;
        keeper.retryAfter = now + std::chrono::seconds(10);
        SayCopiesFail(folder.empty() ? FolderProblem(error) : FileErrorText(error ? error : EIO));
        return nullptr;
    }
    auto it = std::find_if(keeper.tracked.begin(), keeper.tracked.end(),
                           [editor](const Tracked& t) { return t.editor == editor; });
    if (it != keeper.tracked.end()) return &*it;
    Tracked t;
    t.editor = editor;
    t.levelsFile = levelsFILE;
    t.level = LevelName(*editor->level);
    t.path = NewCopyPath(folder);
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
    if (keeper.running) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - keeper.lastStart < std::chrono::seconds(1) || now < keeper.retryAfter) return;
    for (LevelEditor* editor : editors) {
        if (!editor->changed || !editor->level || editor->level->builtIn || levelsFILE.empty()) continue;
        auto it = std::find_if(keeper.tracked.begin(), keeper.tracked.end(),
                               [editor](const Tracked& t) { return t.editor == editor; });
        if (it != keeper.tracked.end() && it->written && it->generation == editor->editGeneration) continue;
        const bool open = editor->history.Recording() && !keeper.keeping;
        if ((pressed || open) && it != keeper.tracked.end() && StartJob(*it, *editor, Take::kClosedRecord))
            return;
        if (pressed) {
            // No record can say the steps closed before the press (the level's
            // first change, or one that needs a whole copy): the level whole
            // as they left it, its stroke's cells as they were at the press.
            const Tracked* t = it == keeper.tracked.end() ? nullptr : &*it;
            if (!editor->history.OpenStepCellsOnly() || !ClosedStepsUncopied(t, *editor)) continue;
            if (Tracked* ready = ReadyToCopy(editor, now)) StartJob(*ready, *editor, Take::kClosedSteps);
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
        if (Tracked* ready = ReadyToCopy(editor, now)) StartJob(*ready, *editor, Take::kLevel);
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

} // namespace

void RecoveryPass()
{
    if (!IsOwner()) return;
    if (const KeeperAtWork atWork; atWork) KeepCopies();
}

void KeepCopiesOfUnsavedWork()
{
    if (!IsOwner()) return;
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
    for (Tracked& t : keeper.tracked)
        if (t.written) t.kept = true;
}

bool CopiesHoldEveryChange()
{
    if (!IsOwner() || keeper.running) return false;
    for (LevelEditor* editor : OpenEditors()) {
        if (!editor->changed || !editor->level || editor->level->builtIn || levelsFILE.empty()) continue;
        const auto it =
            std::find_if(keeper.tracked.begin(), keeper.tracked.end(), [editor](const Tracked& t) {
                return t.editor == editor && t.written && t.generation == editor->editGeneration;
            });
        if (it == keeper.tracked.end() || access(it->path.c_str(), F_OK) != 0) return false;
    }
    return true;
}

void EndRecovery()
{
    if (!IsOwner()) return;
    const KeeperAtWork atWork;
    NQP_RemoveTimer(keeper.timer);
    keeper.timer = nullptr;
    NQP_SetWindowSystemGoneProc(nullptr);
    WaitForJob();
    bool kept = false;
    for (const Tracked& t : keeper.tracked) {
        kept = kept || t.kept;
        if (t.written && !t.kept) RemoveCopyFile(t.path);
    }
    keeper.tracked.clear();
    if (keeper.lockFd >= 0) {
        // Copies left for the next start keep their lock file, as a stopped editor's do.
        const std::string folder = RecoveryFolder(false);
        if (!folder.empty() && !kept) unlink((folder + "/" + keeper.id + kLockExtension).c_str());
        close(keeper.lockFd);
        keeper.lockFd = -1;
    }
}

// ---- the offer ---------------------------------------------------------------------------------

namespace {

// The copies no running editor holds, of the levels file `only` (empty: of
// any), each offered until the designer decides it: a level's copies one at a
// time, oldest first, those that hold the very same as one.
void OfferCopies(const std::string& only)
{
    // A restore opens a levels file: its offer is this one.
    static bool offering = false;
    if (offering) return;
    offering = true;
    const std::string folder = RecoveryFolder(false);
    if (folder.empty()) {
        SayIfFolderIsLink();
        offering = false;
        return;
    }
    // Copies a kill left half written.
    RemoveStaleSaveTemps(folder);

    std::map<std::string, std::vector<std::string>> copiesOf;
    if (DIR* dir = opendir(folder.c_str())) {
        while (struct dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.empty() || name[0] == '.') continue;
            const size_t dot = name.find('.');
            const std::string id = name.substr(0, dot);
            if (EndsWith(name, kCopyExtension))
                copiesOf[id].push_back(name);
            else if (EndsWith(name, kLockExtension) && dot + std::strlen(kLockExtension) == name.size())
                copiesOf[id];
        }
        closedir(dir);
    }

    std::vector<HeldSession> held;
    std::vector<Offer> offers;
    std::vector<std::string> damaged;
    for (auto& [id, names] : copiesOf) {
        if (id == keeper.id) continue;
        const std::string lock = folder + "/" + id + kLockExtension;
        const int fd = open(lock.c_str(), O_CREAT | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) continue;
        // An editor that still runs holds its lock: its copies are its own.
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            close(fd);
            continue;
        }
        held.push_back(HeldSession{id, fd});
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            Offer o;
            o.path = folder + "/" + name;
            o.session = id;
            std::string bytes;
            if (!ReadWhole(o.path, &bytes) || !ReadRecoveryCopy(bytes, &o.copy)) {
                // Set aside, never deleted: it may be all there is of the work.
                if (rename(o.path.c_str(), (o.path + kDamagedExtension).c_str()) == 0) SyncFolderOf(o.path);
                damaged.push_back(name);
                continue;
            }
            if (!only.empty() && o.copy.levelsFile != only) continue;
            ReadSteps(&o, bytes);
            // The same level as another copy only with the same steps after it too.
            const auto twin = std::find_if(offers.begin(), offers.end(), [&o](const Offer& other) {
                return other.copy.levelsFile == o.copy.levelsFile && other.copy.level == o.copy.level &&
                       other.copy.data == o.copy.data && other.copy.steps == o.copy.steps;
            });
            if (twin != offers.end()) {
                twin->twins.push_back(o.path);
                continue;
            }
            StateOf(&o);
            offers.push_back(std::move(o));
        }
    }

    const bool palette = !offers.empty() || !damaged.empty();
    if (palette) HideLaunchPalette_App();
    if (!damaged.empty()) {
        std::string names;
        for (const std::string& n : damaged)
            names += (names.empty() ? "\"" : ", \"") + n + "\"";
        const std::string message =
            damaged.size() == 1
                ? "A recovery copy of a changed level is damaged and cannot be read: " + names + "."
                : "Recovery copies of changed levels are damaged and cannot be read: " + names + ".";
        AlertDialogUTF8(message,
                        "It was set aside in \"" + folder + "\" with \"" + kDamagedExtension +
                            "\" added to its name; nothing else was changed.",
                        "OK");
    }
    // Oldest first; a round offers one copy of each level, the next ones wait for their turn.
    std::sort(offers.begin(), offers.end(), [](const Offer& a, const Offer& b) {
        return a.copy.levelsFile != b.copy.levelsFile ? a.copy.levelsFile < b.copy.levelsFile
                                                      : a.copy.when < b.copy.when;
    });
    while (!offers.empty()) {
        std::vector<Offer> round, rest;
        for (Offer& o : offers) {
            const bool levelIn = std::any_of(round.begin(), round.end(), [&o](const Offer& r) {
                return r.copy.levelsFile == o.copy.levelsFile && r.copy.level == o.copy.level;
            });
            (levelIn ? rest : round).push_back(std::move(o));
        }
        offers = std::move(rest);
        const OSType answer = OfferDialog(round, offers.size());
        if (answer == kLaterCommand) break;
        if (answer == kDiscardCommand) {
            for (const Offer& o : round) {
                RemoveCopyFile(o.path);
                for (const std::string& twin : o.twins)
                    RemoveCopyFile(twin);
            }
            continue;
        }
        std::string kept;
        for (Offer& o : round)
            if (Restore(o, &kept))
                for (const std::string& twin : o.twins)
                    RemoveCopyFile(twin);
        // A level's window holds one copy: its other copies wait.
        for (const Offer& o : offers)
            kept += "\n" + Quoted(o.copy.level) + " in " +
                    Quoted(LastPathItem(o.copy.levelsFile.c_str(), 0)) + ", copied " + TimeText(o.copy.when) +
                    ": another copy of the level is open now; " + kOfferedAgain;
        if (!kept.empty()) AlertDialogUTF8("Some copies were not restored:" + kept, "", "OK");
        break;
    }

    // A stopped editor's lock goes with its last copy.
    for (const HeldSession& h : held) {
        RemoveOrphanSteps(folder, h.id);
        bool left = false;
        if (DIR* dir = opendir(folder.c_str())) {
            while (struct dirent* entry = readdir(dir)) {
                const std::string name = entry->d_name;
                if (name.compare(0, h.id.size() + 1, h.id + ".") == 0 && EndsWith(name, kCopyExtension))
                    left = true;
            }
            closedir(dir);
        }
        if (!left) unlink((folder + "/" + h.id + kLockExtension).c_str());
        close(h.fd);
    }
    if (palette && CountLevelWindows() == 0) ShowLaunchPalette_App();
    offering = false;
}

} // namespace

namespace {

// The window system gone, the program ends at once: every unsaved level's
// copy is written up to the level as it is, and kept, with nothing shown.
void KeepCopiesAsTheWindowSystemGoes()
{
    keeper.silent = true;
    KeepCopiesOfUnsavedWork();
}

} // namespace

void OfferRecoveryCopies()
{
    if (keeper.owner == 0) pthread_atfork(nullptr, nullptr, [] { keeper.forked = true; });
    keeper.owner = getpid();
    // A tenth of a second: a step is in a copy within the pace of copies and their settle.
    if (!keeper.timer)
        keeper.timer = NQP_InstallQuietTimer(
            0.1, 0.1, [](NQPTimer*, void*) { RecoveryPass(); }, nullptr);
    NQP_SetWindowSystemGoneProc(KeepCopiesAsTheWindowSystemGoes);
    OfferCopies(std::string());
}

void OfferRecoveryCopiesOf(const std::string& levelsFile)
{
    if (IsOwner() && !levelsFile.empty()) OfferCopies(levelsFile);
}

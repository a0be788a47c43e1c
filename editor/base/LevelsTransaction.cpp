#include "LevelsTransaction.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <set>

#include "Globals.h"
#include "LevelsFileLock.h"
#include "NQ_Engine.h"
#include "NQ_Paths.h"
#include "NQ_Report.h"
#include "NQ_StringUtils.h"
#include "NQ_Windows.h"

TxnFault (*levelsTransactionHOOK)(TxnStep step, const std::string& path) = nullptr;

namespace {

namespace fs = std::filesystem;

constexpr const char kJournal[] = "Journal.txt";
constexpr const char* const kSubFolders[] = {"Piece Sets", "Sky Maps"};
// A journal longer than any command writes is not one.
constexpr off_t kJournalLimit = 4 << 20;
constexpr size_t kCommandLimit = 100;

// The files a command never makes: they are always there while the levels
// file is open, and a repair that took one for new would delete it.
constexpr const char* const kNeverNew[] = {"Options.txt", kLevelsFileLockName};

// A file of the command: whether it was there before.
struct Entry
{
    std::string place; // relative to the levels file
    bool existed;
    // A new file: the file system's time just before it was journaled. Only
    // a file made (or renamed there) since is the command's own.
    struct timespec since = {0, 0};
};

bool IsNeverNew(const std::string& place)
{
    for (const char* name : kNeverNew)
        if (place == name) return true;
    return false;
}

// Whether the file at `path` was made or renamed there at or after `since`.
bool MadeSince(const std::string& path, const struct timespec& since)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return st.st_ctim.tv_sec > since.tv_sec ||
           (st.st_ctim.tv_sec == since.tv_sec && st.st_ctim.tv_nsec >= since.tv_nsec);
}

struct Active
{
    std::string command;
    std::string root;   // the levels file the command works on
    std::string folder; // its change folder
    bool begun = false, failed = false;
    bool abandoned = false; // a joined transaction did not finish
    int journal = -1;
    std::vector<Entry> entries;
    std::map<std::string, bool> seen;
    bool (*previousHook)(const std::string&) = nullptr;
};
Active* active = nullptr;

bool Ask(TxnStep step, const std::string& path)
{
    return !levelsTransactionHOOK || levelsTransactionHOOK(step, path) == TxnFault::kGoOn;
}

// Removes the tree at `path`, never through a link, asking before each entry
// goes: false when one could not go.
bool RemoveTree(const std::string& path)
{
    const char kind = EntryKind(path);
    if (kind == '-') return true;
    if (kind == 'd') {
        std::vector<std::string> names;
        if (!FolderEntries(path, &names)) return false;
        for (const std::string& name : names)
            if (!RemoveTree(path + "/" + name)) return false;
        if (!Ask(TxnStep::kRemove, path)) return false;
        return rmdir(path.c_str()) == 0 || errno == ENOENT;
    }
    if (!Ask(TxnStep::kRemove, path)) return false;
    return unlink(path.c_str()) == 0 || errno == ENOENT;
}

// Removes what a cleanup killed midway left: the folder under its removal
// name. Anything there but a real folder is no such leftover and stays.
bool RemoveFinished(const std::string& root)
{
    const std::string gone = root + "/" + kFinishedFolder;
    const char kind = EntryKind(gone);
    if (kind == '-') return true;
    if (kind != 'd' || !RemoveTree(gone)) return false;
    SyncFolderOf(gone);
    return true;
}

// Removes a command's folder once it is settled. It first takes the removal
// name in one rename: a kill at any point leaves either the folder as it was
// (the next open settles it again) or one that the next open removes.
bool Discard(const std::string& root, const std::string& folder)
{
    if (!RemoveFinished(root)) return false;
    const std::string gone = root + "/" + kFinishedFolder;
    if (!Ask(TxnStep::kCleanUp, folder) || rename(folder.c_str(), gone.c_str()) != 0) return false;
    SyncFolderOf(gone);
    return RemoveFinished(root);
}

bool IsFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name != kChangeFolder &&
           name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

// A place a command may change: a file of the levels file's own folder, of
// its "Piece Sets" or of its "Sky Maps".
bool IsPlace(const std::string& place)
{
    const size_t slash = place.find('/');
    if (slash == std::string::npos) return IsFileName(place);
    const std::string sub = place.substr(0, slash);
    return (sub == kSubFolders[0] || sub == kSubFolders[1]) && IsFileName(place.substr(slash + 1));
}

// The place of a path inside the levels file `root`; false for any other path.
bool PlaceOf(const std::string& root, const std::string& path, std::string* place)
{
    if (root.empty() || path.size() <= root.size() + 1 || path.compare(0, root.size(), root) != 0 ||
        path[root.size()] != '/')
        return false;
    *place = path.substr(root.size() + 1);
    return IsPlace(*place);
}

// Journal lines hold one place each: line breaks and '%' are escaped.
std::string Escape(const std::string& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x20 || c == '%' || c == 0x7F) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

bool Unescape(const std::string& text, std::string* out)
{
    out->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = UInt8(text[i]);
        if (c < 0x20 || c == 0x7F) return false;
        if (c != '%') {
            *out += char(c);
            continue;
        }
        if (i + 2 >= text.size()) return false;
        auto digit = [](char h) {
            return h >= '0' && h <= '9' ? h - '0' : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
        };
        const int hi = digit(text[i + 1]), lo = digit(text[i + 2]);
        if (hi < 0 || lo < 0) return false;
        *out += char(hi * 16 + lo);
        i += 2;
    }
    return true;
}

bool WriteAll(int fd, const std::string& text)
{
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// A journal line, on disk before anything it names changes.
bool Append(const std::string& line)
{
    return active->journal >= 0 && WriteAll(active->journal, line + "\n") && fsync(active->journal) == 0;
}

// The change folder with its journal and "old" folders.
bool Begin()
{
    Active& a = *active;
    if (a.begun || a.failed) return !a.failed;
    a.failed = true;
    // A folder already there is a change no repair could settle: nothing is changed over it.
    if (mkdir(a.folder.c_str(), 0700) != 0) return false;
    a.begun = true;
    const std::string journal = a.folder + "/" + kJournal;
    a.journal = open(journal.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (a.journal < 0) return false;
    // Held until the folder is gone: another editor's repair leaves a running
    // command alone. Lost to a repair that removed the folder meanwhile, the
    // folder of that name is no longer this command's to remove.
    if (LockChangeJournal(a.journal, journal) == JournalLock::kBusy) {
        a.begun = false;
        return false;
    }
    if (!Append("command " + Escape(a.command))) return false;
    bool ok = mkdir((a.folder + "/old").c_str(), 0700) == 0;
    for (const char* sub : kSubFolders)
        ok = ok && mkdir((a.folder + "/old/" + sub).c_str(), 0700) == 0;
    if (!ok) return false;
    for (const std::string& folder : {a.folder + "/old/.", a.folder + "/.", a.folder})
        SyncFolderOf(folder);
    if (!Ask(TxnStep::kBegun, a.folder)) return false;
    a.failed = false;
    return true;
}

// A copy of the original where it cannot be linked: read whole first, so
// that no part of a copy is ever taken for the original.
bool CopyFile(const std::string& from, const std::string& to)
{
    FILE* in = OpenOwnFile(from.c_str(), "rb");
    if (!in) return false;
    std::string bytes;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, in)) > 0)
        bytes.append(buffer, n);
    const bool read = !ferror(in);
    CloseFile(&in);
    if (!read) return false;
    FILE* out = OpenOwnFile(to.c_str(), "wb");
    if (!out) return false;
    fwrite(bytes.data(), 1, bytes.size(), out);
    return CloseFile(&out) == 0;
}

// Before the file at `path` changes: it is journaled, and its original kept.
// False when it could not be (the change must not happen).
bool Keep(const std::string& path)
{
    Active& a = *active;
    std::string place;
    if (!PlaceOf(a.root, path, &place)) return true;
    if (a.seen.count(place)) return !a.failed;
    if (!Begin()) return false;
    const char kind = EntryKind(path);
    // What is no regular file is for the save itself to refuse.
    if (kind != 'f' && kind != '-') return true;
    const bool existed = kind == 'f';
    Entry entry{place, existed};
    std::string line = "keep " + Escape(place);
    if (!existed) {
        // The options and the lock are there while the file is open: one
        // missing is not the command's to make.
        struct stat st;
        if (IsNeverNew(place) || fstat(a.journal, &st) != 0) {
            a.failed = true;
            return false;
        }
        // The journal's last write came before the new file: its time, from
        // the same clock as the file's, marks what the command made.
        entry.since = st.st_mtim;
        line = "new " + Escape(place) + " " + std::to_string(entry.since.tv_sec) + " " +
               std::to_string(entry.since.tv_nsec);
    }
    if (!Ask(TxnStep::kKeep, path) || !Append(line)) {
        a.failed = true;
        return false;
    }
    a.seen[place] = existed;
    a.entries.push_back(entry);
    if (!existed) return true;
    const std::string backup = a.folder + "/old/" + place;
    bool kept = Ask(TxnStep::kBackUp, path);
    if (kept && link(path.c_str(), backup.c_str()) != 0) kept = CopyFile(path, backup);
    if (!kept) {
        a.failed = true;
        return false;
    }
    SyncFolderOf(backup);
    return true;
}

bool SaveHook(const std::string& target)
{
    if (active->previousHook && !active->previousHook(target)) return false;
    return Keep(target);
}

// Every journaled file back as it was, last first: false when one could not be.
bool Restore(const std::string& root, const std::string& folder, const std::vector<Entry>& entries)
{
    bool ok = true;
    for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
        const std::string place = root + "/" + e->place;
        if (e->existed) {
            // No original kept: the file was never changed.
            const std::string backup = folder + "/old/" + e->place;
            if (EntryKind(backup) != 'f') continue;
            if (!Ask(TxnStep::kRestore, place) || rename(backup.c_str(), place.c_str()) != 0) {
                ok = false;
                continue;
            }
        } else {
            // Only the file the command made goes; one made by no one it knows stays.
            if (EntryKind(place) == '-' || !MadeSince(place, e->since)) continue;
            if (!Ask(TxnStep::kRestore, place) || unlink(place.c_str()) != 0) {
                ok = false;
                continue;
            }
        }
        SyncFolderOf(place);
    }
    return ok;
}

void End()
{
    if (active->journal >= 0) close(active->journal);
    saveBeginHOOK = active->previousHook;
    delete active;
    active = nullptr;
}

void SetParams(const std::string& command)
{
    Str255 file, what;
    CopyCString255(LastPathItem(levelsFILE.c_str(), 0).c_str(), file);
    CopyCString255(command.c_str(), what);
    ParamText_(file, what, nullptr, nullptr);
}

// ---- the repair ----

struct Plan
{
    bool journaled = false, committed = false;
    // When the journal was made, where the file system tells: no file the
    // command made is older.
    bool born = false;
    struct timespec birth = {0, 0};
    std::string command;
    std::vector<Entry> entries;
};

// The time at the end of a "new" line, taken off `text`: false when there is none.
bool ParseSince(std::string* text, struct timespec* since)
{
    const size_t nsec = text->rfind(' ');
    if (nsec == std::string::npos || nsec == 0) return false;
    const size_t sec = text->rfind(' ', nsec - 1);
    if (sec == std::string::npos) return false;
    auto number = [](const std::string& digits, long long limit, long long* out) {
        if (digits.empty() || digits.size() > 18) return false;
        *out = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') return false;
            *out = *out * 10 + (c - '0');
        }
        return *out <= limit;
    };
    long long s = 0, ns = 0;
    if (!number(text->substr(sec + 1, nsec - sec - 1), (1LL << 62), &s) ||
        !number(text->substr(nsec + 1), 999999999, &ns))
        return false;
    since->tv_sec = time_t(s);
    since->tv_nsec = long(ns);
    text->resize(sec);
    return true;
}

// What the folder's journal says, or false when the folder holds anything a
// transaction does not make.
bool PlanRepair(const std::string& root, const std::string& folder, Plan* plan)
{
    std::vector<std::string> names;
    if (EntryKind(folder) != 'd' || !FolderEntries(folder, &names)) return false;
    std::set<std::string> kept;
    bool hasJournal = false;
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        const char kind = EntryKind(path);
        if (name == kJournal && kind == 'f') {
            hasJournal = true;
        } else if (name == "old" && kind == 'd') {
            std::vector<std::string> olds;
            if (!FolderEntries(path, &olds)) return false;
            for (const std::string& old : olds) {
                const char oldKind = EntryKind(path + "/" + old);
                if ((old == kSubFolders[0] || old == kSubFolders[1]) && oldKind == 'd') {
                    std::vector<std::string> files;
                    if (!FolderEntries(path + "/" + old, &files)) return false;
                    for (const std::string& file : files) {
                        if (EntryKind(path + "/" + old + "/" + file) != 'f' || !IsFileName(file))
                            return false;
                        // A copy cut short by the kill.
                        if (!IsSaveTempName(file)) kept.insert(old + "/" + file);
                    }
                } else if (oldKind != 'f' || !IsFileName(old)) {
                    return false;
                } else if (!IsSaveTempName(old)) {
                    kept.insert(old);
                }
            }
        } else if (!(kind == 'f' && IsSaveTempName(name))) {
            return false;
        }
    }

    std::string text;
    if (hasJournal) {
        const std::string path = folder + "/" + kJournal;
        const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        struct stat st;
        if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kJournalLimit) {
            if (fd >= 0) close(fd);
            return false;
        }
        struct statx sx;
        if (statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME)) {
            plan->born = true;
            plan->birth = {time_t(sx.stx_btime.tv_sec), long(sx.stx_btime.tv_nsec)};
        }
        text.resize(size_t(st.st_size));
        const ssize_t n = read(fd, text.data(), text.size());
        close(fd);
        if (n != ssize_t(text.size())) return false;
    }
    // Only whole lines count: a line cut short was never acted on.
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (lines.empty()) return kept.empty(); // killed before its first file: nothing changed
    if (lines[0].compare(0, 8, "command ") != 0 || !Unescape(lines[0].substr(8), &plan->command) ||
        plan->command.empty() || plan->command.size() > kCommandLimit)
        return false;
    plan->journaled = true;
    std::set<std::string> journaled;
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line == "commit" && i + 1 == lines.size()) {
            plan->committed = true;
            continue;
        }
        const bool keep = line.compare(0, 5, "keep ") == 0, made = line.compare(0, 4, "new ") == 0;
        Entry e{std::string(), keep};
        std::string place = line.substr(keep ? 5 : made ? 4 : 0);
        if (made && !ParseSince(&place, &e.since)) return false;
        // A new file's time before its journal was made is no command's.
        if (made && plan->born &&
            (e.since.tv_sec < plan->birth.tv_sec ||
             (e.since.tv_sec == plan->birth.tv_sec && e.since.tv_nsec < plan->birth.tv_nsec)))
            return false;
        if ((!keep && !made) || !Unescape(place, &e.place) || !IsPlace(e.place) ||
            (made && IsNeverNew(e.place)) || !journaled.insert(e.place).second)
            return false;
        // The place is a regular file or nothing, in a real folder of the levels file.
        const size_t slash = e.place.find('/');
        if (slash != std::string::npos && EntryKind(root + "/" + e.place.substr(0, slash)) != 'd')
            return false;
        const char there = EntryKind(root + "/" + e.place);
        if (there != 'f' && there != '-') return false;
        plan->entries.push_back(e);
    }
    // Every original kept belongs to a file the journal names as kept.
    for (const std::string& place : kept) {
        bool named = false;
        for (const Entry& e : plan->entries)
            named = named || (e.existed && e.place == place);
        if (!named) return false;
    }
    return true;
}

// The lock of a change folder's journal, taken for a repair: `busy` when a
// running command holds it (where locks are not had, when this editor opened
// the file anyway: its holder settles it).
struct JournalHold
{
    int fd = -1;
    bool busy = false;
    explicit JournalHold(const std::string& folder)
    {
        const std::string path = folder + "/" + kJournal;
        // No journal: nothing is running there (one starting fails its own check).
        fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return;
        const JournalLock lock = LockChangeJournal(fd, path);
        busy = lock == JournalLock::kBusy ||
               (lock == JournalLock::kUnsupported && LevelsFileLockRoleNow() == LevelsFileLockRole::kGuest);
    }
    ~JournalHold()
    {
        if (fd >= 0) close(fd);
    }
    JournalHold(const JournalHold&) = delete;
    JournalHold& operator=(const JournalHold&) = delete;
};

} // namespace

// The kind of entry at a path, never through a link: 'd' a real folder, 'f' a
// regular file, '-' nothing there, '?' anything else (a link, a pipe ...).
char EntryKind(const std::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return errno == ENOENT ? '-' : '?';
    return S_ISDIR(st.st_mode) ? 'd' : S_ISREG(st.st_mode) ? 'f' : '?';
}

// The entries of a real folder as the file system names them; false when it
// cannot be listed.
bool FolderEntries(const std::string& folder, std::vector<std::string>* names)
{
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) return false;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) return false;
        names->push_back(it->path().filename().string());
    }
    return !error;
}

LevelsTransaction::LevelsTransaction(const char* command)
{
    if (active || !IsPathOpen(levelsFILE)) return;
    outermost = true;
    active = new Active;
    active->command = command ? command : "";
    active->root = levelsFILE;
    active->folder = levelsFILE + "/" + kChangeFolder;
    active->previousHook = saveBeginHOOK;
    saveBeginHOOK = SaveHook;
}

LevelsTransaction::~LevelsTransaction() noexcept(false)
{
    if (!outermost || ended) return;
    // Unwound by an exception, the command stopped where it was: what it
    // wrote is left for the repair, as after a crash.
    if (std::uncaught_exceptions() > 0)
        End();
    else
        Finish(false);
}

bool LevelsTransaction::Failed() const
{
    return active && active->failed;
}

// Ends the transaction however its end goes, an exception included.
struct EndGuard
{
    ~EndGuard()
    {
        if (active) End();
    }
};

bool LevelsTransaction::Commit()
{
    if (!outermost || ended || !active) return !(active && active->abandoned);
    if (!active->begun) {
        ended = true;
        const EndGuard guard;
        return !active->abandoned;
    }
    if (active->failed || active->abandoned || !Ask(TxnStep::kCommit, active->folder) || !Append("commit")) {
        RollBack();
        return false;
    }
    ended = true;
    const EndGuard guard;
    // The change stands from the commit line on; a folder that stays is
    // finished by the next open.
    Discard(active->root, active->folder);
    return true;
}

bool LevelsTransaction::RollBack()
{
    if (!outermost || ended || !active) return true;
    ended = true;
    const EndGuard guard;
    if (!active->begun) return true;
    // Without every original back, the folder stays for the next open.
    leftForRepair = !Restore(active->root, active->folder, active->entries);
    if (!leftForRepair) Discard(active->root, active->folder);
    return !leftForRepair;
}

void LevelsTransaction::Finish(bool done)
{
    if (!active) return;
    if (!outermost) {
        if (!done) active->abandoned = true;
        return;
    }
    if (ended) return;
    const bool begun = active->begun;
    const std::string command = active->command;
    const bool ok = done ? Commit() : RollBack();
    if ((done && ok) || !begun) return;
    SetParams(command);
    AlertDialog(leftForRepair ? "The command \"^1\" could not finish, and not every file could be put back.  "
                                "The file \"^0\" will be repaired when it is next opened."
                              : "The command \"^1\" could not finish, so it was undone: no file of \"^0\" "
                                "was changed.",
                "", "OK");
}

SInt16 LevelsTransaction::Remove(const std::string& path)
{
    if (active && !Keep(path)) return -1;
    return DeleteFileAtPath(path.c_str());
}

OSErr LevelsTransaction::Rename(const std::string& from, const std::string& to,
                                OSErr (*rename)(const char* from, const char* to))
{
    if (active && (!Keep(from) || !Keep(to))) return -36;
    return rename(from.c_str(), to.c_str());
}

void RepairLevelsTransaction()
{
    if (!IsPathOpen(levelsFILE)) return;
    // A cleanup cut short by a kill is finished.
    RemoveFinished(levelsFILE);
    const std::string folder = levelsFILE + "/" + kChangeFolder;
    if (EntryKind(folder) == '-') return;
    // Only an abandoned command is repaired: a running one holds its journal's
    // lock, which is held here until the repair has ended.
    const JournalHold hold(folder);
    if (hold.busy) {
        SetParams("");
        AlertDialog(
            "Another editor is changing the file \"^0\" right now.  Its change is left for it to finish.", "",
            "OK");
        return;
    }
    Plan plan;
    if (!PlanRepair(levelsFILE, folder, &plan)) {
        // Not what an interrupted command leaves: nothing in it is trusted or touched.
        AlertDialog("The levels file holds an unfinished change that cannot be repaired.", kChangeFolder,
                    "OK");
        return;
    }
    if (!plan.journaled) {
        Discard(levelsFILE, folder);
        return;
    }
    SetParams(plan.command);
    if (!plan.committed && !Restore(levelsFILE, folder, plan.entries)) {
        // What went back stays back; the rest is tried again at the next open.
        AlertDialog(
            "The interrupted command \"^1\" in the file \"^0\" could not be undone.  Its files were kept.",
            kChangeFolder, "OK");
        return;
    }
    Discard(levelsFILE, folder);
    AlertDialog(
        plan.committed
            ? "The file \"^0\" was repaired: the interrupted command \"^1\" was completed."
            : "The file \"^0\" was repaired: the interrupted command \"^1\" was undone, and its files "
              "are as they were before it.",
        "", "OK");
}

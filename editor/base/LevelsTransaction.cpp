#include "LevelsTransaction.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cctype>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <set>

#include "Globals.h"
#include "LevelsFileLock.h"
#include "NQ_Engine.h"
#include "NQ_Levels.h"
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

// What the command left at a place after its last change there: the file it
// wrote (identity, size and a hash of its bytes) or nothing. An undo puts an
// original back only where the place still holds it; anything else there was
// written by another program since, and stays.
struct Mark
{
    enum Kind : UInt8 { kNone, kWrote, kGone } kind = kNone;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    UInt64 hash = 0;
};

// A file of the command: whether it was there before.
struct Entry
{
    std::string place; // relative to the levels file
    bool existed;
    // A new file: the file system's time just before it was journaled. Only
    // a file made (or renamed there) since is the command's own.
    struct timespec since = {0, 0};
    Mark mark; // none in a journal of an earlier version, or cut short by a kill
    // In the editor that runs the command: whether it changed the file.
    bool changed = false;
};

// A file another program changed or removed after the command did: that
// program's version went to the kept folder, and the file went back.
struct Kept
{
    std::string place;
    std::string keptAs; // in the levels file's kept folder; empty when removed
    bool removed;       // the other program removed it
    bool existed;       // the file was there before the command
    size_t files = 0;   // the files kept with it (its set's or map's pictures)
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
    int error = 0;          // the system's reason of the first failure
    int journal = -1;
    // The levels file's folder and the change folder, held by identity: an
    // undo follows them where another program moved them meanwhile.
    int rootFd = -1;
    dev_t folderDevice = 0;
    ino_t folderInode = 0;
    std::vector<Entry> entries;
    std::map<std::string, bool> seen;
    bool (*previousHook)(const std::string&) = nullptr;
    void (*previousDone)(const std::string&, int) = nullptr;
};
Active* active = nullptr;

// The folders of finished commands that could not be removed yet: the levels
// file, and the change folder's identity while it still stands (0 once only
// the finished folder is left).
struct Leftover
{
    std::string root;
    dev_t device = 0;
    ino_t inode = 0;
};
std::vector<Leftover> leftovers;

// Asked before an operation; a refusal leaves its reason in errno.
bool Ask(TxnStep step, const std::string& path)
{
    errno = 0;
    if (!levelsTransactionHOOK || levelsTransactionHOOK(step, path) == TxnFault::kGoOn) return true;
    if (errno == 0) errno = EIO;
    return false;
}

// The transaction fails with the system's reason (its first failure's).
bool Fail(int error)
{
    active->failed = true;
    if (active->error == 0) active->error = error ? error : EIO;
    return false;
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

// The identity of a real folder, or false.
bool FolderIdentity(const std::string& path, dev_t* device, ino_t* inode)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    *device = st.st_dev;
    *inode = st.st_ino;
    return true;
}

// Tries the leftovers of `root` (every levels file's when empty) again: true
// when none of them is left.
bool RetryLeftovers(const std::string& root)
{
    bool clear = true;
    for (auto it = leftovers.begin(); it != leftovers.end();) {
        if (!root.empty() && it->root != root) {
            ++it;
            continue;
        }
        const std::string folder = it->root + "/" + kChangeFolder;
        dev_t device;
        ino_t inode;
        // A change folder of that name that is no longer this one is no longer ours to remove.
        const bool ours = it->inode != 0 && FolderIdentity(folder, &device, &inode) && device == it->device &&
                          inode == it->inode;
        const bool done = ours ? Discard(it->root, folder) : RemoveFinished(it->root);
        if (done) {
            it = leftovers.erase(it);
        } else {
            if (ours && EntryKind(folder) != 'd') it->inode = 0;
            clear = false;
            ++it;
        }
    }
    return clear;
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

bool BeginJournal();

// The change folder with its journal and "old" folders.
bool Begin()
{
    Active& a = *active;
    if (a.begun || a.failed) return !a.failed;
    // A folder already there is a change no repair could settle: nothing is
    // changed over it. It is another editor's running command, or one of
    // this editor's that the file system would not let go.
    if (mkdir(a.folder.c_str(), 0700) != 0) {
        const int error = errno;
        if (error != EEXIST) return Fail(error);
        dev_t device;
        ino_t inode;
        for (const Leftover& left : leftovers)
            if (left.root == a.root && left.inode != 0 && FolderIdentity(a.folder, &device, &inode) &&
                device == left.device && inode == left.inode) {
                errno = 0;
                if (!RetryLeftovers(a.root) && EntryKind(a.folder) == 'd') return Fail(errno ? errno : EIO);
                if (mkdir(a.folder.c_str(), 0700) != 0) return Fail(errno);
                return BeginJournal();
            }
        return Fail(EWOULDBLOCK);
    }
    return BeginJournal();
}

// The journal and the "old" folders of the change folder just made.
bool BeginJournal()
{
    Active& a = *active;
    a.begun = true;
    a.rootFd = open(a.root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (a.rootFd < 0 || !FolderIdentity(a.folder, &a.folderDevice, &a.folderInode)) return Fail(errno);
    const std::string journal = a.folder + "/" + kJournal;
    a.journal = open(journal.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (a.journal < 0) return Fail(errno);
    // Held until the folder is gone: another editor's repair leaves a running
    // command alone. Lost to a repair that removed the folder meanwhile, the
    // folder of that name is no longer this command's to remove.
    if (LockChangeJournal(a.journal, journal) == JournalLock::kBusy) {
        a.begun = false;
        return Fail(EWOULDBLOCK);
    }
    if (!Append("command " + Escape(a.command))) return Fail(errno);
    bool ok = mkdir((a.folder + "/old").c_str(), 0700) == 0;
    for (const char* sub : kSubFolders)
        ok = ok && mkdir((a.folder + "/old/" + sub).c_str(), 0700) == 0;
    if (!ok) return Fail(errno);
    for (const std::string& folder : {a.folder + "/old/.", a.folder + "/.", a.folder})
        SyncFolderOf(folder);
    if (!Ask(TxnStep::kBegun, a.folder)) return Fail(errno);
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

// A copy of the original kept by hand, not by a save of the program (which
// would count as a save of that file): written under a save's temporary name
// beside it, which a repair takes for a copy cut short, then renamed.
bool CopyOriginal(const std::string& from, const std::string& to)
{
    const int in = open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) return false;
    const size_t slash = to.rfind('/');
    std::string temp =
        to.substr(0, slash + 1) + "." + to.substr(slash + 1, 200) + kSaveTempMarker + std::string(6, 'X');
    const int out = mkostemp(temp.data(), O_CLOEXEC);
    // Put back, it has the original's permissions.
    struct stat st;
    bool ok = out >= 0 && fstat(in, &st) == 0 && fchmod(out, st.st_mode & 07777) == 0;
    char buffer[65536];
    for (ssize_t n; ok && (n = read(in, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0 && WriteAll(out, std::string(buffer, size_t(n)));
    }
    const int error = errno;
    close(in);
    if (out >= 0) {
        ok = ok && fsync(out) == 0;
        ok = close(out) == 0 && ok;
        ok = ok && rename(temp.c_str(), to.c_str()) == 0;
        if (!ok) {
            const int why = errno;
            unlink(temp.c_str());
            errno = why;
        }
    } else {
        errno = error;
    }
    return ok;
}

// Before the file at `path` changes: it is journaled, and its original kept.
// False when it could not be (the change must not happen). A file that keeps
// its identity through the change (a rename) is kept as a copy: another
// program that rewrites it in place afterwards must not change the original.
bool Keep(const std::string& path, bool copy = false)
{
    Active& a = *active;
    std::string place;
    if (!PlaceOf(a.root, path, &place)) return true;
    if (a.seen.count(place)) {
        if (a.failed) return false;
        // Changed again: until this change is noted, a repair cannot tell the
        // command's file by what it left there before.
        for (const Entry& e : a.entries)
            if (e.place == place && e.mark.kind != Mark::kNone && !Append("again " + Escape(place)))
                return Fail(errno);
        return true;
    }
    if (!Begin()) return false;
    const char kind = EntryKind(path);
    // What is no regular file is for the save itself to refuse.
    if (kind != 'f' && kind != '-') return true;
    const bool existed = kind == 'f';
    Entry entry{place, existed, {0, 0}, Mark(), false};
    std::string line = "keep " + Escape(place);
    if (!existed) {
        // The options and the lock are there while the file is open: one
        // missing is not the command's to make.
        struct stat st;
        if (IsNeverNew(place)) return Fail(EEXIST);
        if (fstat(a.journal, &st) != 0) return Fail(errno);
        // The journal's last write came before the new file: its time, from
        // the same clock as the file's, marks what the command made.
        entry.since = st.st_mtim;
        line = "new " + Escape(place) + " " + std::to_string(entry.since.tv_sec) + " " +
               std::to_string(entry.since.tv_nsec);
    }
    if (!Ask(TxnStep::kKeep, path) || !Append(line)) return Fail(errno);
    a.seen[place] = existed;
    a.entries.push_back(entry);
    if (!existed) return true;
    const std::string backup = a.folder + "/old/" + place;
    bool kept = Ask(TxnStep::kBackUp, path);
    if (kept && copy)
        kept = CopyOriginal(path, backup);
    else if (kept && link(path.c_str(), backup.c_str()) != 0)
        kept = CopyFile(path, backup);
    if (!kept) return Fail(errno);
    SyncFolderOf(backup);
    return true;
}

bool SaveHook(const std::string& target)
{
    if (active->previousHook && !active->previousHook(target)) return false;
    if (Keep(target)) return true;
    errno = active->error;
    return false;
}

// What is at `path` now, through `fd` when given (the file a save just put there).
Mark MarkOf(const std::string& path, int fd)
{
    Mark mark;
    const int own = fd >= 0 ? -1 : open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && own < 0) {
        if (EntryKind(path) == '-') mark.kind = Mark::kGone;
        return mark;
    }
    struct stat st;
    const int at = fd >= 0 ? fd : own;
    if (fstat(at, &st) == 0 && S_ISREG(st.st_mode) && HashFile(at, &mark.hash)) {
        mark.kind = Mark::kWrote;
        mark.device = st.st_dev;
        mark.inode = st.st_ino;
        mark.size = st.st_size;
    }
    if (own >= 0) close(own);
    return mark;
}

// Whether the place at `path` still holds what the command left there.
bool Holds(const std::string& path, const Mark& mark)
{
    if (mark.kind == Mark::kGone) return EntryKind(path) == '-';
    if (mark.kind != Mark::kWrote) return false;
    const Mark now = MarkOf(path, -1);
    return now.kind == Mark::kWrote && now.device == mark.device && now.inode == mark.inode &&
           now.size == mark.size && now.hash == mark.hash;
}

// After the command changed the file at `path` (`fd` the file a save put
// there, or -1): what it left there is journaled.
void Note(const std::string& path, int fd)
{
    Active& a = *active;
    std::string place;
    if (!a.begun || !PlaceOf(a.root, path, &place) || !a.seen.count(place)) return;
    for (Entry& e : a.entries) {
        if (e.place != place) continue;
        e.changed = true;
        e.mark = MarkOf(path, fd);
        // An undo must tell this write from any later one: one it cannot tell is not made.
        if (e.mark.kind == Mark::kNone) {
            Fail(EIO);
            return;
        }
        const std::string line = e.mark.kind == Mark::kGone
                                     ? "gone " + Escape(place)
                                     : "wrote " + Escape(place) + " " + std::to_string(e.mark.device) + " " +
                                           std::to_string(e.mark.inode) + " " + std::to_string(e.mark.size) +
                                           " " + std::to_string(e.mark.hash);
        if (!Append(line)) Fail(errno);
        return;
    }
}

void DoneHook(const std::string& target, int fd)
{
    if (active->previousDone) active->previousDone(target, fd);
    Note(target, fd);
}

// The files of the set or sky map the file at `place` belongs to (its
// property list and pictures), each as the text after their common stem, and
// that stem ("Piece Sets/Garden Bricks"); any other file is a group of its own.
std::vector<std::string> GroupOf(const std::string& place, std::string* stem)
{
    const size_t slash = place.find('/');
    const std::string sub = slash == std::string::npos ? std::string() : place.substr(0, slash);
    auto endsWith = [](const std::string& text, const std::string& tail) {
        return text.size() > tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
    };
    std::vector<std::string> times = {""};
    if (sub == kSubFolders[1])
        for (int t = 1; t < 4; ++t)
            times.push_back(kSkyTimeSuffix[t]);
    if (!sub.empty()) {
        std::string base;
        if (endsWith(place, ".plist")) base = place.substr(0, place.size() - 6);
        if (sub == kSubFolders[0] && endsWith(place, ".terrains")) base = place.substr(0, place.size() - 9);
        for (const std::string& picture : {std::string(" (alpha).png"), std::string(".png")})
            if (base.empty() && endsWith(place, picture)) {
                base = place.substr(0, place.size() - picture.size());
                for (size_t t = times.size(); t-- > 1;)
                    if (endsWith(base, times[t])) {
                        base.resize(base.size() - times[t].size());
                        break;
                    }
            }
        if (base.size() > sub.size() + 1) {
            *stem = base;
            std::vector<std::string> tails = {".plist"};
            for (const std::string& time : times)
                for (const char* picture : {".png", " (alpha).png"})
                    tails.push_back(time + picture);
            if (sub == kSubFolders[0]) tails.push_back(".terrains");
            return tails;
        }
    }
    const size_t dot = place.rfind('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    *stem = hasExtension ? place.substr(0, dot) : place;
    return {hasExtension ? place.substr(dot) : std::string()};
}

// The real folder `path`, made when missing: false for anything else there.
bool OwnFolder(const std::string& path)
{
    if (mkdir(path.c_str(), 0755) == 0) {
        SyncFolderOf(path);
        return true;
    }
    return errno == EEXIST && EntryKind(path) == 'd';
}

// A copy of `from` at `to`, never over anything there: a link where the
// file system has them, else a copy written under a temporary name first.
OSErr CopyAside(const std::string& from, const std::string& to)
{
    if (link(from.c_str(), to.c_str()) == 0) return noErr;
    if (errno == EEXIST) return dupFNErr;
    const std::string temp = to + kSaveTempMarker;
    if (!CopyOriginal(from, temp)) return OSErrFromErrno(errno);
    const OSErr moved = RenameNoReplace(temp.c_str(), to.c_str());
    if (moved != noErr) unlink(temp.c_str());
    return moved;
}

// A name of at most 31 characters, as the editor names files: the stem cut
// to leave room for the number that makes it free.
std::string NumberedStem(const std::string& stem, int n)
{
    const std::string number = n > 1 ? " " + std::to_string(n) : std::string();
    std::string macRoman;
    if (!DiskNameToMacRoman(stem, &macRoman)) macRoman = stem;
    if (macRoman.size() + number.size() <= 31) return stem + number;
    macRoman.resize(31 - number.size());
    while (!macRoman.empty() && macRoman.back() == ' ')
        macRoman.pop_back();
    std::string disk;
    if (!MacRomanToDiskName(reinterpret_cast<const unsigned char*>(macRoman.data()), macRoman.size(), &disk))
        disk = macRoman;
    return disk + number;
}

// Puts another program's version of the file at `place`, with the rest of
// its set or map, in the kept folder, never over anything: the whole group
// or none of it. The files in `moving` leave their places (the undo puts
// the command's originals there); the others stay and are copied. The kept
// place of the file ("Kept Versions/Piece Sets/Garden Bricks.plist") and of
// each file kept, or false.
bool KeepAside(const std::string& root, const std::string& place, const std::set<std::string>& moving,
               std::string* keptAs, std::vector<std::string>* keptFiles)
{
    std::string stem;
    const std::vector<std::string> tails = GroupOf(place, &stem);
    std::vector<std::string> members;
    for (const std::string& tail : tails) {
        const char kind = EntryKind(root + "/" + stem + tail);
        if (kind == '?') return false;
        if (kind == 'f') members.push_back(tail);
    }
    const size_t slash = stem.find('/');
    const std::string sub = slash == std::string::npos ? std::string() : stem.substr(0, slash + 1);
    const std::string name = stem.substr(sub.size());
    const std::string kept = std::string(kKeptFolder) + "/" + sub;
    if (!OwnFolder(root + "/" + kKeptFolder) || (!sub.empty() && !OwnFolder(root + "/" + kept))) return false;
    for (int n = 1; n < 1000; ++n) {
        // A name already taken, by an earlier kept version or anyone's file,
        // refuses the move itself: the next number is tried.
        const std::string to = kept + NumberedStem(name, n);
        std::vector<std::string> done;
        OSErr error = noErr;
        for (const std::string& tail : members) {
            const std::string from = root + "/" + stem + tail, at = root + "/" + to + tail;
            error =
                moving.count(stem + tail) ? RenameNoReplace(from.c_str(), at.c_str()) : CopyAside(from, at);
            if (error != noErr) break;
            done.push_back(tail);
        }
        if (error == noErr) {
            SyncFolderOf(root + "/" + to);
            *keptAs = to + tails[0];
            for (const std::string& tail : members)
                keptFiles->push_back(to + tail);
            return true;
        }
        // Not the whole group: what was kept goes back.
        for (const std::string& tail : done) {
            const std::string from = root + "/" + stem + tail, at = root + "/" + to + tail;
            if (moving.count(stem + tail))
                RenameNoReplace(at.c_str(), from.c_str());
            else
                unlink(at.c_str());
        }
        if (error != dupFNErr) return false;
    }
    return false;
}

// Every journaled file back as it was, last first: false when one could not
// be. The levels file ends wholly as before the command: where another
// program wrote a file since the command changed it, that program's version
// (with the rest of its set or map) goes to the kept folder first, and
// `kept` says which; `live` in the editor that ran the command, which knows
// every file it changed, not only those its journal names.
bool Restore(const std::string& root, const std::string& folder, const std::vector<Entry>& entries, bool live,
             std::vector<Kept>* kept)
{
    bool ok = true;
    auto goesBack = [&](const Entry& e) {
        return !(live && !e.changed) && (!e.existed || EntryKind(folder + "/old/" + e.place) == 'f');
    };
    // What another program wrote over the command's files, found before any goes back.
    std::set<std::string> moving, others;
    for (const Entry& e : entries) {
        if (!goesBack(e)) continue;
        const std::string place = root + "/" + e.place;
        const bool marked = e.mark.kind != Mark::kNone, holds = marked && Holds(place, e.mark);
        if (marked && !holds) others.insert(e.place);
        // A new file that is no one's the command knows stays where it is.
        if (EntryKind(place) != '-' && (e.existed || marked || MadeSince(place, e.since)))
            moving.insert(e.place);
    }
    std::set<std::string> refused, keptGroups;
    for (const Entry& e : entries) {
        if (!others.count(e.place)) continue;
        const std::string place = root + "/" + e.place;
        if (EntryKind(place) == '-') {
            kept->push_back(Kept{e.place, std::string(), true, e.existed});
            continue;
        }
        std::string stem;
        const std::vector<std::string> tails = GroupOf(e.place, &stem);
        if (keptGroups.count(stem)) continue;
        Kept k{e.place, std::string(), false, e.existed};
        std::vector<std::string> files;
        if (!Ask(TxnStep::kRestore, place) || !KeepAside(root, e.place, moving, &k.keptAs, &files)) {
            // Nothing of its group goes back over it.
            for (const std::string& tail : tails)
                refused.insert(stem + tail);
            ok = false;
            continue;
        }
        keptGroups.insert(stem);
        k.files = files.size();
        kept->push_back(k);
    }
    for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
        if (!goesBack(*e) || refused.count(e->place)) continue;
        const std::string place = root + "/" + e->place;
        const bool marked = e->mark.kind != Mark::kNone;
        if (e->existed) {
            const std::string backup = folder + "/old/" + e->place;
            if (!Ask(TxnStep::kRestore, place) || rename(backup.c_str(), place.c_str()) != 0) {
                ok = false;
                continue;
            }
        } else {
            // Only the file the command made goes; one made by no one it knows stays.
            if (EntryKind(place) == '-') continue;
            if (marked ? !Holds(place, e->mark) : !MadeSince(place, e->since)) continue;
            if (!Ask(TxnStep::kRestore, place) || unlink(place.c_str()) != 0) {
                ok = false;
                continue;
            }
        }
        SyncFolderOf(place);
    }
    return ok;
}

// The files an undo met changed by another program, for the designer: one line each.
std::string KeptText(const std::vector<Kept>& kept)
{
    std::string text;
    auto shown = [](const std::string& diskName) {
        std::string name;
        return DiskNameToMacRoman(diskName, &name) ? name : diskName;
    };
    for (const Kept& k : kept) {
        if (!text.empty()) text += "\r";
        const std::string was =
            k.existed ? "is back as it was before the command" : "was removed with the command";
        if (k.removed) {
            text += "\"" + shown(k.place) + "\" was removed by another program meanwhile; it " + was + ".";
            continue;
        }
        text += "\"" + shown(k.place) + "\" was changed by another program meanwhile; it " + was +
                ", and that program's version was kept as \"" + shown(k.keptAs) + "\"" +
                (k.files > 1 ? " with its pictures" : "") + ", which is not part of the levels file.";
    }
    return text;
}

// The system's reason, for an alert's detail: "The disk is full."
std::string ReasonText(int error)
{
    if (error == 0) return std::string();
    std::string text = FileErrorText(error);
    if (!text.empty()) text[0] = char(std::toupper(static_cast<unsigned char>(text[0])));
    return text + ".";
}

// Removes the folder of a command that has ended, trying again at once; what
// the file system still refuses is tried again later, and its journal says
// that the command ended, so that no repair takes it for an interrupted one.
void EndCleanUp(const std::string& root, const std::string& folder)
{
    if (Discard(root, folder) || Discard(root, folder)) return;
    Leftover left{root};
    if (FolderIdentity(folder, &left.device, &left.inode)) Append("ended");
    leftovers.push_back(left);
}

// Where the command's levels file is now: its path, or where another program
// moved its folder while the command ran. False when its folder or change
// folder is no longer to be found, or is no longer the one the command made.
bool FollowRoot(std::string* root)
{
    const Active& a = *active;
    *root = a.root;
    struct stat held, there;
    if (a.rootFd < 0 || fstat(a.rootFd, &held) != 0) return false;
    auto same = [&](const std::string& path) {
        return stat(path.c_str(), &there) == 0 && there.st_dev == held.st_dev && there.st_ino == held.st_ino;
    };
    if (!same(a.root)) {
        char path[4096];
        const ssize_t n =
            readlink(("/proc/self/fd/" + std::to_string(a.rootFd)).c_str(), path, sizeof path - 1);
        if (n <= 0 || !same(std::string(path, size_t(n)))) return false;
        *root = std::string(path, size_t(n));
    }
    dev_t device;
    ino_t inode;
    return FolderIdentity(*root + "/" + kChangeFolder, &device, &inode) && device == a.folderDevice &&
           inode == a.folderInode;
}

// The reason of the last transaction that ended, for its alert.
int endedERROR = 0;

void End()
{
    endedERROR = active->error;
    if (active->journal >= 0) close(active->journal);
    if (active->rootFd >= 0) close(active->rootFd);
    saveBeginHOOK = active->previousHook;
    saveDoneHOOK = active->previousDone;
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
    bool ended = false; // the command ended; only its folder was left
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

// The identity, size and hash at the end of a "wrote" line, taken off `text`.
bool ParseMark(std::string* text, Mark* mark)
{
    UInt64 values[4];
    for (int i = 3; i >= 0; --i) {
        const size_t space = text->rfind(' ');
        if (space == std::string::npos || space == 0) return false;
        const std::string digits = text->substr(space + 1);
        if (digits.empty() || digits.size() > 20) return false;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), values[i]);
        if (error != std::errc() || end != digits.data() + digits.size()) return false;
        text->resize(space);
    }
    mark->device = dev_t(values[0]);
    mark->inode = ino_t(values[1]);
    mark->size = off_t(values[2]);
    mark->hash = values[3];
    return values[2] <= UInt64(1) << 62;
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
        const bool last = i + 1 == lines.size();
        if (line == "commit" && (last || (i + 2 == lines.size() && lines[i + 1] == "ended"))) {
            plan->committed = true;
            continue;
        }
        if (line == "ended" && last) {
            plan->ended = true;
            continue;
        }
        // What the command left at a place it journaled before; "again"
        // when it changes the place once more.
        const bool wrote = line.compare(0, 6, "wrote ") == 0, gone = line.compare(0, 5, "gone ") == 0,
                   again = line.compare(0, 6, "again ") == 0;
        if (wrote || gone || again) {
            Mark mark;
            mark.kind = wrote ? Mark::kWrote : gone ? Mark::kGone : Mark::kNone;
            std::string text = line.substr(gone ? 5 : 6), place;
            if (wrote && !ParseMark(&text, &mark)) return false;
            if (!Unescape(text, &place) || !journaled.count(place)) return false;
            for (Entry& e : plan->entries)
                if (e.place == place) e.mark = mark;
            continue;
        }
        const bool keep = line.compare(0, 5, "keep ") == 0, made = line.compare(0, 4, "new ") == 0;
        Entry e{std::string(), keep, {0, 0}, Mark(), false};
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
    active->previousDone = saveDoneHOOK;
    saveDoneHOOK = DoneHook;
    // What an earlier command could not remove goes first, where the file system now lets it.
    RetryLeftovers(std::string());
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
        if (!active->failed && !active->abandoned) Fail(errno);
        RollBack();
        return false;
    }
    ended = true;
    const EndGuard guard;
    // The change stands from the commit line on; a folder that stays is
    // tried again later, and finished by the next open.
    EndCleanUp(active->root, active->folder);
    return true;
}

bool LevelsTransaction::RollBack()
{
    if (!outermost || ended || !active) return true;
    ended = true;
    const EndGuard guard;
    if (!active->begun) return true;
    // Without every original back, the folder stays for the next open.
    std::vector<Kept> kept;
    std::string root = active->root;
    // Nothing journaled, nothing to find again: only the folder goes.
    if (!active->entries.empty() && !FollowRoot(&root)) {
        // Its originals are out of reach: what the command wrote stays for
        // the repair of the next open that finds them.
        leftForRepair = true;
        return false;
    }
    if (root != active->root) movedTo = root;
    const std::string folder = root + "/" + kChangeFolder;
    leftForRepair = !Restore(root, folder, active->entries, true, &kept);
    keptNewer = KeptText(kept);
    if (!leftForRepair) EndCleanUp(root, folder);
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
    const bool begun = active->begun, refused = active->failed;
    const std::string command = active->command;
    const bool ok = done ? Commit() : RollBack();
    if ((done && ok) || (!begun && !refused)) return;
    // The reason is the system's first refusal, where the transaction met one.
    const std::string reason = ReasonText(endedERROR);
    SetParams(command);
    if (!begun)
        AlertDialog("The command \"^1\" could not begin: no file of \"^0\" was changed.", reason.c_str(),
                    "OK");
    else if (leftForRepair)
        AlertDialog("The command \"^1\" could not finish, and not every file could be put back.  "
                    "The file \"^0\" will be repaired when it is next opened.",
                    reason.c_str(), "OK");
    else if (!movedTo.empty()) {
        // The alert says where the file now is, and what else happened there.
        std::string shown;
        if (!DiskNameToMacRoman(movedTo, &shown)) shown = movedTo;
        const std::string detail =
            "It is now \"" + shown + "\"." + (keptNewer.empty() ? "" : "\r" + keptNewer);
        AlertDialog("The command \"^1\" could not finish, so it was undone: another program moved the file "
                    "\"^0\" while it ran, and at its new place every file is as it was before the command.",
                    detail.c_str(), "OK");
    } else if (!keptNewer.empty())
        AlertDialog(
            "The command \"^1\" could not finish, so it was undone: every file of \"^0\" is as it was "
            "before it.  Another program changed some of them meanwhile; its versions were kept aside:",
            keptNewer.c_str(), "OK");
    else
        AlertDialog("The command \"^1\" could not finish, so it was undone: no file of \"^0\" was changed.",
                    reason.c_str(), "OK");
}

SInt16 LevelsTransaction::Remove(const std::string& path)
{
    if (active && !Keep(path)) return -1;
    const SInt16 removed = DeleteFileAtPath(path.c_str());
    if (removed == 0 && active) Note(path, -1);
    return removed;
}

OSErr LevelsTransaction::Rename(const std::string& from, const std::string& to,
                                OSErr (*rename)(const char* from, const char* to))
{
    if (active && (!Keep(from, true) || !Keep(to))) return -36;
    const OSErr renamed = rename(from.c_str(), to.c_str());
    if (renamed == noErr && active) {
        Note(from, -1);
        Note(to, -1);
    }
    return renamed;
}

void RepairLevelsTransaction()
{
    if (!IsPathOpen(levelsFILE)) return;
    // A cleanup cut short by a kill, or refused by the file system, is finished.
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
    // A command that ended, whose folder the file system would not let go:
    // nothing was interrupted.
    if (!plan.journaled || plan.ended) {
        Discard(levelsFILE, folder);
        return;
    }
    SetParams(plan.command);
    std::vector<Kept> kept;
    if (!plan.committed && !Restore(levelsFILE, folder, plan.entries, false, &kept)) {
        // What went back stays back; the rest is tried again at the next open.
        AlertDialog(
            "The interrupted command \"^1\" in the file \"^0\" could not be undone.  Its files were kept.",
            kChangeFolder, "OK");
        return;
    }
    Discard(levelsFILE, folder);
    if (!kept.empty()) {
        const std::string detail = KeptText(kept);
        AlertDialog("The file \"^0\" was repaired: the interrupted command \"^1\" was undone, and its files "
                    "are as they were before it.  Another program changed some of them meanwhile; its "
                    "versions were kept aside:",
                    detail.c_str(), "OK");
        return;
    }
    AlertDialog(
        plan.committed
            ? "The file \"^0\" was repaired: the interrupted command \"^1\" was completed."
            : "The file \"^0\" was repaired: the interrupted command \"^1\" was undone, and its files "
              "are as they were before it.",
        "", "OK");
}

void RetryLevelsCleanup()
{
    if (!active) RetryLeftovers(std::string());
}

#include "LevelFilesOnDisk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "Globals.h"
#include "LevelEditor.h"
#include "LevelEditorApp.h"
#include "LevelFiles.h"
#include "LevelTools.h"
#include "NQ_Dialogs.h"
#include "NQ_EventHandler.h"
#include "NQ_Globals.h"
#include "NQ_LevelConflicts.h"
#include "NQ_Levels.h"
#include "NQ_Paths.h"
#include "NQ_StringUtils.h"
#include "NQ_Windows.h"
#include "NQP_Events.h"
#include "NQP_FileWatch.h"
#include "NQP_Window.h"

namespace {

// Two seconds between looks while the program is in front, where the system
// cannot tell of changes to the files.
constexpr UInt32 kLookTicks = 120;

UInt32 lastLook = 0;
// The open levels' files followed by the system's notices (with the levels
// file's folder, where a file removed comes back and a merge's list comes):
// where all are followed, a look waits for a notice, which is looked at a
// moment later, once the other program has likely written the whole file.
constexpr UInt32 kSettleTicks = 15;
NQPFileWatch* watch = nullptr;
bool watched = false;
std::vector<std::string> watchedFor; // the open levels' files when last set
UInt32 noticedAt = 0;                // 0: no notice waits
bool lookWaits = false;              // a look was due while a press was held
bool wasFront = false;
NQPWindow* lastActive = nullptr;
bool looking = false; // an alert of the look is up

// Words first in the window's status strip, where a reader hears them, until
// the next press or key after they are shown.
void Notice(LevelEditor& editor, const char* words)
{
    editor.notice = words;
    editor.noticeShown = false;
}

void Tell(LevelEditor& editor, const char* message, const std::string& detail)
{
    ParamText_(editor.level->name, nullptr, nullptr, nullptr);
    AlertDialog(message, detail.c_str(), "OK");
}

// The name of the set the editor's palette shows, empty for none.
std::string CurrentSetName(const LevelEditor& editor)
{
    const Level* level = editor.level;
    if (editor.curPset < 0 || editor.curPset >= level->numPieceSets ||
        UInt32(editor.curPset) >= level->psetName.Size())
        return std::string();
    return Bytes(level->psetName[UInt32(editor.curPset)]);
}

// Whether the file stood still between two looks at it: the same bytes where
// both were hashed, else the same identity, size and times. A file changed
// within its clock's tick just before the first look may look the same; its
// next change does not, and the look after it finds that.
bool StoodStill(const FileSeen& a, const FileSeen& b)
{
    if (a.hashed && b.hashed) return a.size == b.size && a.hash == b.hash;
    return a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec &&
           a.changed.tv_sec == b.changed.tv_sec && a.changed.tv_nsec == b.changed.tv_nsec;
}

// After a look that found the file's bytes those seen: where only its bytes
// could tell (its times moved, or it was seen within their tick), what was
// seen takes its times now, so that the next looks compare times alone
// instead of reading every byte again.
void RenewSeen(const std::string& path, const FileSeen& seen)
{
    struct stat st;
    if (!seen.hashed || lstat(path.c_str(), &st) != 0) return;
    const FileSeen times{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim, false, 0, false};
    if (!seen.racy && StoodStill(seen, times)) return;
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    FileSeen now;
    if (SeeOpenFile(fd, &now) && now.hashed && !now.racy && now.size == seen.size && now.hash == seen.hash)
        SetLastSeenOf(path, now);
    close(fd);
}

// The level read again from its file as the other program left it: 0, or the
// load's error (or kLevelsUnreadableErr for a file that did not open), the
// level then as it was. The read is not what this program saw of the file
// unless the level came of it whole and the file stood still meanwhile: a
// version that does not read stays one the next save asks about. `opened`
// is what was there as the read began (false when nothing was seen).
SInt16 ReadAgain(LevelEditor& editor, const std::string& path, FileSeen* opened, bool* seen, int* error)
{
    const UnrecordedReads look;
    *seen = false;
    errno = 0;
    FILE* file = OpenFileInDirectory(LevelFileName(editor.level->name).c_str(), levelsFILE, "rb");
    if (!file) {
        *error = errno ? errno : EIO;
        return kLevelsUnreadableErr;
    }
    *error = 0;
    *seen = SeeOpenFile(fileno(file), opened);
    const SInt16 err = editor.ReadLevelAgain(file);
    FileSeen after;
    const bool steady = *seen && SeeOpenFile(fileno(file), &after) && StoodStill(*opened, after);
    CloseFile(&file);
    if (err == 0 && steady) SetLastSeenOf(path, *opened);
    return err;
}

// A merge's list that came beside a level whose bytes stayed (the merge kept
// ours at every place): read as an open reads it, once for each version of
// the list. Whether it was believed.
bool MergeListArrived(LevelEditor& editor)
{
    std::string listPath;
    if (editor.mergeListed ||
        !JoinPathName(levelsFILE, (LevelFileName(editor.level->name) + kConflictListSuffix).c_str(),
                      &listPath))
        return false;
    struct stat st;
    const std::string now = lstat(listPath.c_str(), &st) == 0
                                ? std::to_string(st.st_ino) + " " + std::to_string(st.st_size) + " " +
                                      std::to_string(st.st_mtim.tv_sec) + "." +
                                      std::to_string(st.st_mtim.tv_nsec)
                                : std::string();
    if (now == editor.mergeListSeen) return false;
    editor.mergeListSeen = now;
    if (now.empty()) return false;
    ReadMergeConflicts(editor, editor.level->name);
    if (!editor.mergeListed) return false;
    editor.Redraw();
    return true;
}

// Whether the window's level or words changed.
bool FollowLevelFile(WindowRef window)
{
    L_WindowData* data = LevelWindowRecord(window);
    if (!data) return false;
    LevelEditor& editor = data->windEditor;
    if (!editor.level) return false;
    LevelEditor::DiskNews& news = editor.disk;
    std::string path;
    FileSeen seen;
    // A level never read from its file, or saved there, follows none.
    if (!JoinPathName(levelsFILE, LevelFileName(editor.level->name).c_str(), &path) ||
        !LastSeenOf(path, &seen))
        return false;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT || news.goneTold) return false;
        news.goneTold = true;
        Notice(editor, "Its file was removed from disk: the level is kept in this window.");
        Tell(editor, "The file of the level \"^0\" was removed from the levels file by another program.",
             "The level is kept in its window: saving it writes its file again.");
        return true;
    }
    news.goneTold = false;
    if (!ChangedSince(path, seen)) {
        news = LevelEditor::DiskNews{};
        // A level with unsaved changes keeps what was seen as its recovery
        // copy holds it: new times there would make the next copy whole
        // rather than a record of the steps.
        if (!editor.changed) RenewSeen(path, seen);
        return !editor.changed && MergeListArrived(editor);
    }
    if (editor.changed) {
        if (news.changedTold) return false;
        news.changedTold = true;
        Notice(editor, "Its file was changed on disk: your unsaved changes are kept.");
        Tell(editor, "The level \"^0\" was changed on disk by another program.",
             "Your unsaved changes are kept in its window, and its file is left as the other program wrote "
             "it. Saving the level asks before it replaces that file; Revert reads the file in place of "
             "your changes.");
        return true;
    }
    // The version that did not read is not read again.
    if (news.unreadKnown && !ChangedSince(path, news.unread)) return false;
    const std::string setShown = CurrentSetName(editor);
    const std::vector<ConflictCell> conflicts = editor.conflicts;
    editor.conflicts.clear();
    FileSeen opened;
    bool openedSeen = false;
    int error = 0;
    const SInt16 err = ReadAgain(editor, path, &opened, &openedSeen, &error);
    if (err != 0) {
        editor.conflicts = conflicts;
        news.unreadKnown = openedSeen;
        news.unread = opened;
        if (news.unreadTold) return false;
        // Told of the change this way, the designer is not told of it again
        // when the level is changed in its window.
        news.unreadTold = news.changedTold = true;
        Notice(editor, "Its file on disk cannot be read: the level is kept as it was.");
        const std::string reason = LevelOpenReason(error, error ? 0 : err);
        Tell(editor, "The level \"^0\" was changed on disk, but its file cannot be read.",
             (reason.empty() ? std::string() : reason + " ") +
                 "The level is kept in its window as it was, and read again when its file changes.");
        return true;
    }
    news = LevelEditor::DiskNews{};
    Notice(editor, "Reloaded: its file was changed on disk.");
    if (editor.curPset >= editor.level->numPieceSets) editor.curPset = 0;
    if (&editor == levelEDIT && CurrentSetName(editor) != setShown) editor.ChoosePieceSet(0, 1);
    // A merge that left conflicts in the new version says so as an open does.
    ReadMergeConflicts(editor, editor.level->name);
    if (!editor.conflicts.empty() || !conflicts.empty()) editor.Redraw();
    return true;
}

} // namespace

namespace {

// The files of the open levels, and the levels file's folder after them.
std::vector<std::string> OpenLevelFiles()
{
    std::vector<std::string> paths;
    for (NQPWindow* w = NQP_FrontWindow(); w; w = NQP_NextWindow(w)) {
        const L_WindowData* data = LevelWindowRecord(EngineWindow(w));
        std::string path;
        if (data && data->windEditor.level &&
            JoinPathName(levelsFILE, LevelFileName(data->windEditor.level->name).c_str(), &path))
            paths.push_back(path);
    }
    if (!paths.empty()) paths.push_back(levelsFILE);
    return paths;
}

// Follows the files a look reads from now on: the open levels' files and
// their folder (`files`), and each merge's list there is.
void WatchLevelFiles(std::vector<std::string> files)
{
    watchedFor = files;
    for (size_t i = 0; i + 1 < watchedFor.size(); ++i) {
        struct stat st;
        const std::string list = watchedFor[i] + kConflictListSuffix;
        if (lstat(list.c_str(), &st) == 0) files.push_back(list);
    }
    if (!watch && !files.empty()) watch = NQP_NewFileWatch();
    watched = watch && NQP_SetWatchedPaths(watch, files);
}

// The tick a look is due at by the clock or a notice; 0 when none is.
UInt32 LookDueAt()
{
    if (!watched) return lastLook + kLookTicks;
    if (NQP_TakeFileNotice(watch) && !noticedAt) noticedAt = TickCount() | 1;
    return noticedAt ? noticedAt + kSettleTicks : 0;
}

} // namespace

UInt32 LevelFilesLookDue()
{
    if (!IsFrontProcess() || watchedFor.empty()) return 0;
    return LookDueAt();
}

bool FollowLevelFilesOnDisk()
{
    const bool front = IsFrontProcess() != 0;
    NQPWindow* active = NQP_ActiveWindow();
    const bool cameForward = front && (!wasFront || active != lastActive);
    wasFront = front;
    lastActive = active;
    if (!front || looking) return false;
    const UInt32 now = TickCount();
    // The windows that came or went since the last pass change what is followed.
    if (std::vector<std::string> files = OpenLevelFiles(); files != watchedFor)
        WatchLevelFiles(std::move(files));
    const UInt32 due = LookDueAt();
    if (!cameForward && !lookWaits && (!due || SInt32(now - due) < 0)) return false;
    // A press this pass took, or one still queued (a quick click's press and
    // release come together), belongs to a stroke that acts on the level as
    // it is shown: the level is read again only once the stroke is over.
    const bool pressComing =
        theEVENT.what == mouseDown || NQP_EventKindQueued(UInt16((1u << mouseDown) | (1u << mouseUp)));
    if (pieceEditMODE || ToolPressUnderWay() || NQP_Button() || pressComing) {
        lookWaits = true;
        return false;
    }
    lookWaits = false;
    lastLook = now;
    noticedAt = 0;
    std::vector<WindowRef> windows;
    for (NQPWindow* w = NQP_FrontWindow(); w; w = NQP_NextWindow(w))
        if (LevelWindowRecord(EngineWindow(w))) windows.push_back(EngineWindow(w));
    bool any = false;
    looking = true;
    for (WindowRef window : windows)
        // An alert's answer may have closed a window behind it.
        if (NQP_IsWindow(PlatformWindow(window)) && FollowLevelFile(window)) any = true;
    looking = false;
    // The alerts' own windows came and went: what is active now is no news.
    lastActive = NQP_ActiveWindow();
    // A file replaced is followed again as it now stands.
    WatchLevelFiles(OpenLevelFiles());
    return any;
}

void MakeLevelFilesLookDue()
{
    lastLook = TickCount() - kLookTicks;
    noticedAt = (TickCount() - kSettleTicks) | 1;
}

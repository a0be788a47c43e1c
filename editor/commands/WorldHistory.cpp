/*
 * Keeps two stacks of steps made to the world of one levels folder and carries out the undo and
 * redo of adding a level beside another. A command records its step; undoing one reads the top
 * step, does the work on the files, then moves the step across to the other stack, and redo runs
 * the opposite way. The stack functions touch no files, and TakeBackNewLevel and PutBackNewLevel
 * touch no stack, so the caller must join the two and move a step only after its work succeeded.
 * Checks and questions come before any write, and the writes to the two level files are grouped in
 * one LevelsTransaction.
 */
#include "WorldHistory.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "AppSlots.h"
#include "FileOptions.h"
#include "Globals.h"
#include "LevelEditor.h"
#include "LevelEditorApp.h"
#include "LevelFiles.h"
#include "LevelsTransaction.h"
#include "NQ_Dialogs.h"
#include "NQ_Levels.h"
#include "NQ_MacRoman.h"
#include "NQ_Paths.h"
#include "NQ_Report.h"
#include "NQ_StringUtils.h"
#include "NQ_Windows.h"
#include "TNHLevelExtra.h"

namespace {

struct History
{
    // Steps name levels by file name alone, so they mean something only within this folder.
    std::string folder;
    // The back of each vector is the next step to take.
    std::vector<WorldStep> undo, redo;
};

// Built on first use and kept for the life of the process; nothing here writes it to disk, so the
// history ends with the editor.
History& H()
{
    static History history;
    return history;
}

// Mixes each byte in by xor and then multiplies, so the order of the bytes counts as well as their
// values. Overflow wraps, as unsigned arithmetic does, and empty input gives the starting value.
UInt64 HashOf(const std::string& bytes)
{
    UInt64 h = 1469598103934665603ull;
    for (unsigned char c : bytes)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

// A file that can't be opened leaves the bytes as they were; an error midway leaves the part read
// so far, so use them only on true.
bool ReadWhole(const std::string& path, std::string* bytes)
{
    FILE* file = OpenFile(path.c_str(), "rb");
    if (!file) return false;
    bytes->clear();
    char chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes->append(chunk, got);
    // fread returns 0 both at the end and on an error, and the stream must be asked which before
    // it is closed.
    const bool failed = std::ferror(file) != 0;
    CloseFile(&file);
    return !failed;
}

// What a level saved since it was made holds, in a designer's words: its
// cells of pieces, counted over its layers.
std::string WorkIn(const std::string& name)
{
    // A level that can't be read counts 0 cells and gets the general wording, as does one without
    // pieces; 1 cell reads "1 cell of pieces", 12 read "12 cells of pieces".
    Level level;
    SInt32 cells = 0;
    if (ReadPlainLevel(name, &level) == 0)
        for (SInt16 layer = 0; layer < level.NumLayers(); ++layer)
            for (SInt16 y = 0; y < level.sizeY; ++y)
                for (SInt16 x = 0; x < level.sizeX; ++x)
                    cells += level(x, y, layer) != 0;
    level.Dispose();
    if (cells == 0) return "the changes saved in it";
    return std::to_string(cells) + (cells == 1 ? " cell" : " cells") +
           " of pieces and every other change saved in it";
}

// Where the level's side exit `slot` leads (Mac Roman): empty for nowhere.
std::string ExitOf(Level& level, int slot)
{
    // A level may hold fewer exits than the slot asks for; a missing one leads nowhere.
    if (UInt32(slot) >= level.sideExit.Size()) return std::string();
    const unsigned char* exit = level.sideExit[UInt32(slot)];
    // The exit is a Pascal string: exit[0] is its length and the text starts one byte later.
    return IsExitLink(exit) ? std::string(reinterpret_cast<const char*>(exit) + 1, exit[0]) : std::string();
}

} // namespace

// Level names are held in Mac Roman, while the alerts here take UTF-8. Names given to ParamText_
// skip this conversion.
std::string QuotedLevelName(const std::string& macRoman)
{
    return "\"" + MacRomanToUTF8(macRoman) + "\"";
}

// Null when the level has no window open, which callers take as nothing to protect or refresh.
L_WindowData* LevelWindowDataOf(const std::string& name)
{
    Str255 pname;
    CopyCString(name.c_str(), pname);
    WindowRef window = WindowOfLevel(pname);
    return window ? LevelWindowRecord(window) : nullptr;
}

// The same folder keeps the history. Another one empties both stacks, and coming back later does
// not restore them.
void FollowWorldHistory(const std::string& folder)
{
    History& h = H();
    if (h.folder == folder) return;
    h.folder = folder;
    h.undo.clear();
    h.redo.clear();
}

void RecordWorldStep(const WorldStep& step)
{
    H().undo.push_back(step);
    // A new step starts from the world as it is now, so the steps undone before it can no longer
    // be redone.
    H().redo.clear();
}

// The pointer goes to the stack's own element and holds only until the stack changes; copy the
// step before changing it or moving it across.
const WorldStep* WorldStepToUndo()
{
    return H().undo.empty() ? nullptr : &H().undo.back();
}

const WorldStep* WorldStepToRedo()
{
    return H().redo.empty() ? nullptr : &H().redo.back();
}

// Pushes the caller's step, not the one popped, so that the file bytes TakeBackNewLevel stored in
// it reach Redo. It must be a copy: a reference to the top of the undo stack would dangle after
// pop_back.
void WorldStepTakenBack(const WorldStep& step)
{
    History& h = H();
    if (h.undo.empty()) return;
    h.undo.pop_back();
    h.redo.push_back(step);
}

void WorldStepPutBack()
{
    History& h = H();
    if (h.redo.empty()) return;
    WorldStep step = h.redo.back();
    h.redo.pop_back();
    // The level's file as the step first made it stays its mark: one put
    // back with the work saved in it since asks again before it goes.
    step.removed.clear();
    h.undo.push_back(step);
}

// The step is forgotten, not moved to Redo, and the redo stack stays as it is.
void DropWorldStepToUndo()
{
    if (!H().undo.empty()) H().undo.pop_back();
}

std::string WorldUndoWords()
{
    const WorldStep* step = WorldStepToUndo();
    return !step ? "Undo" : step->newLevel ? "Undo New Level Beside" : "Undo Move Level";
}

std::string WorldRedoWords()
{
    const WorldStep* step = WorldStepToRedo();
    return !step ? "Redo" : step->newLevel ? "Redo New Level Beside" : "Redo Move Level";
}

// Both stacks are searched, and a level can be the subject of one step and the neighbour in
// another. Without this, later undos would look for a file under the old name.
void RenameInWorldHistory(const std::string& from, const std::string& to)
{
    for (std::vector<WorldStep>* steps : {&H().undo, &H().redo})
        for (WorldStep& step : *steps) {
            if (step.level == from) step.level = to;
            if (step.neighbour == from) step.neighbour = to;
        }
}

// On failure size is -1, hash 0 and bytes untouched. False covers a missing file as well as an
// unreadable one; TakeBackNewLevel tells them apart itself.
bool StampLevelFile(const std::string& name, off_t* size, UInt64* hash, std::string* bytes)
{
    std::string path, read;
    *size = -1;
    *hash = 0;
    if (!JoinPathName(levelsFILE, (name + ".plist").c_str(), &path) || !ReadWhole(path, &read)) return false;
    *size = off_t(read.size());
    *hash = HashOf(read);
    if (bytes) *bytes = std::move(read);
    return true;
}

// Returns 0 or an error code, with kLevelsNotFoundErr when the file can't be opened. The callers
// here call Dispose on the level whatever the result.
SInt16 ReadPlainLevel(const std::string& name, Level* level)
{
    // Set before Load, so that they are in force while the file is read.
    level->pmapsOnDemand = 1;
    level->loadGraphics = 0;
    level->loadSkyMap = 0;
    level->SetCryptKey(filePREFS.cryptKey);
    const SInt16 folders = level->SetupFolders(mainLevelsFILE, levelsFILE);
    if (folders != 0) return folders;
    CopyCString(name.c_str(), level->name);
    FILE* file = OpenFileInDirectory((name + ".plist").c_str(), levelsFILE, "rb");
    if (!file) return kLevelsNotFoundErr;
    const SInt16 read = level->Load(file, false, true);
    CloseFile(&file);
    return read;
}

void SetExit(Level& level, int slot, const std::string& to)
{
    // A level with fewer exits gets a full array first: those it has are copied and the rest start
    // as empty strings. With 2 exits, slots 0 and 1 keep their names. The slot must lie within the
    // resulting array.
    if (level.sideExit.Size() < UInt32(kWorldSideExits)) {
        Array<Str31> grown(UInt32(kWorldSideExits), "theLevel->sideExit");
        for (UInt32 i = 0; i < UInt32(kWorldSideExits); ++i) {
            grown[i][0] = 0;
            if (i < level.sideExit.Size()) std::memcpy(grown[i], level.sideExit[i], sizeof(Str31));
        }
        level.sideExit = std::move(grown);
    }
    // An empty name stores kNoExitName rather than an empty string.
    if (to.empty())
        CopyString(kNoExitName, level.sideExit[UInt32(slot)]);
    else
        CopyCString(to.c_str(), level.sideExit[UInt32(slot)]);
}

// True means the alert has been shown already, so the caller just returns.
bool RefusedByUnsaved(const std::string& name, const char* command)
{
    L_WindowData* data = LevelWindowDataOf(name);
    if (!data || !data->windEditor.changed) return false;
    AlertDialogUTF8(
        std::string(command) + " cannot change the level " + QuotedLevelName(name) + ".",
        "Its window has changes that are not saved, and the command rewrites its file. Save or revert "
        "the level, then choose the command again.",
        "OK");
    return true;
}

// Call after the file is written. RefusedByUnsaved must have passed before that, or reading again
// would replace unsaved work in the window.
void ReadWindowAgain(const std::string& name)
{
    if (L_WindowData* data = LevelWindowDataOf(name)) {
        if (FILE* file = OpenFileInDirectory((name + ".plist").c_str(), levelsFILE, "rb")) {
            data->windEditor.ReadLevelAgain(file);
            CloseFile(&file);
        }
    }
}

// Changes nothing itself: true means the caller may write the place. An empty `now` means the
// level has no place of its own. If the move went to 4, 2 and the level is still there, Undo
// passes without a question; at 5, 2 it asks.
bool MoveStillAsLeft(const WorldStep& step, const std::optional<WorldPlace>& now, bool undo)
{
    // Undo finds the place the move set; Redo the place it took the level from.
    const std::optional<WorldPlace> left = undo            ? std::optional<WorldPlace>(step.to)
                                           : step.hadPlace ? std::optional<WorldPlace>(step.place)
                                                           : std::nullopt;
    const auto same = [](const std::optional<WorldPlace>& a, const std::optional<WorldPlace>& b) {
        // Two empty places are equal; the coordinates are read only when both have a value.
        return a.has_value() == b.has_value() && (!a || (a->x == b->x && a->y == b->y));
    };
    if (same(now, left)) return true;
    const std::string where =
        now ? std::to_string(now->x) + ", " + std::to_string(now->y) : std::string("where its exits put it");
    Str255 name, at;
    CopyCString(step.level.c_str(), name);
    CopyCString255(where.c_str(), at);
    ParamText_(name, at, nullptr, nullptr);
    dlogPARAMS.iconID = 2;
    // Cancel is the default, so writing over the other place takes a deliberate choice.
    dlogPARAMS.cancelIsDefault = 1;
    dlogPARAMS.SetOKString(undo ? "Take Back" : "Put Back");
    return ConfirmDialog(
               undo ? "Another program has moved \"^0\" since its move, to ^1. Undo Move Level writes "
                      "over that place. Take the move back?"
                    : "Another program has moved \"^0\" since Undo, to ^1. Redo Move Level writes over "
                      "that place. Put the move back?",
               0) == FourCC("ok  ");
}

bool TakeBackNewLevel(WorldStep* step)
{
    const char* command = "Undo New Level Beside";
    // Both files are about to change, the level's by removal and the neighbour's by its exit.
    if (RefusedByUnsaved(step->level, command) || RefusedByUnsaved(step->neighbour, command)) return false;
    off_t size = -1;
    UInt64 hash = 0;
    std::string bytes;
    // The bytes are read now because they are Redo's only source once the file is gone.
    const bool there = StampLevelFile(step->level, &size, &hash, &bytes);
    std::string path;
    // A file that is simply missing lets the undo go on, leaving just the exit to clear; one that
    // exists but can't be read stops it.
    if (!there && JoinPathName(levelsFILE, (step->level + ".plist").c_str(), &path) &&
        access(path.c_str(), F_OK) == 0) {
        AlertDialogUTF8(
            "Undo New Level Beside cannot take back the level " + QuotedLevelName(step->level) + ".",
            "Its file cannot be read, so it could not be put back by Redo: " +
                FileErrorText(errno ? errno : EIO) +
                ". Nothing was changed; let the file be read, or delete the level with Delete Level.",
            "OK");
        return false;
    }
    // Work saved in the level since it was made would go with its file: asked first.
    if (there && (size != step->madeSize || hash != step->madeHash)) {
        // The hash catches a change that keeps the length, such as one digit replaced by another,
        // which the size alone would miss.
        Str255 name, work;
        CopyCString(step->level.c_str(), name);
        CopyCString255(WorkIn(step->level).c_str(), work);
        ParamText_(name, work, nullptr, nullptr);
        dlogPARAMS.iconID = 2;
        dlogPARAMS.cancelIsDefault = 1;
        dlogPARAMS.SetOKString("Delete");
        if (ConfirmDialog(
                "Undo New Level Beside deletes the level \"^0\", saved since it was made: ^1 would go. "
                "Redo puts it back while the editor stays open. Delete it?",
                0) != FourCC("ok  "))
            return false;
    }
    Level neighbour;
    const SInt16 read = ReadPlainLevel(step->neighbour, &neighbour);
    // A neighbour that is gone has no exit to clear and does not stop the undo; one that is there
    // but unreadable does.
    const bool neighbourThere = read != kLevelsNotFoundErr;
    if (read != 0 && neighbourThere) {
        const std::string fault = LevelsFileFault(read);
        neighbour.Dispose();
        AlertDialogUTF8("Undo New Level Beside cannot take back the level " + QuotedLevelName(step->level) +
                            ".",
                        "The level " + QuotedLevelName(step->neighbour) + " beside it cannot be read" +
                            (fault.empty() ? "." : ": " + fault) +
                            " Nothing was changed; mend that level, then choose Undo again.",
                        "OK");
        return false;
    }
    Str255 pname;
    CopyCString(step->level.c_str(), pname);
    // The window closes before its file is removed; if it won't close, no file has been touched
    // yet.
    if (WindowRef window = WindowOfLevel(pname))
        if (!CloseLevelWindow(window)) {
            neighbour.Dispose();
            return false;
        }
    // The neighbour's exit is cleared only where it still leads to the level:
    // one the designer led elsewhere since is theirs.
    const bool clear = read == 0 && ExitOf(neighbour, step->slot) == step->level;
    bool done = false;
    std::string failed;
    {
        // The braces end the transaction before the alert below is shown.
        LevelsTransaction change(command);
        errno = 0;
        // With no file to remove, this part counts as done.
        done = !there || (JoinPathName(levelsFILE, (step->level + ".plist").c_str(), &path) &&
                          LevelsTransaction::Remove(path) == 0);
        if (!done) failed = "the level's file could not be removed: " + FileErrorText(errno ? errno : EIO);
        if (done && clear) {
            SetExit(neighbour, step->slot, "");
            errno = 0;
            done = neighbour.Save(levelsFILE) == 0;
            if (!done)
                failed = "the file of " + QuotedLevelName(step->neighbour) +
                         " could not be written: " + FileErrorText(errno ? errno : EIO);
        }
        change.Finish(done);
    }
    neighbour.Dispose();
    // What could not finish, and why: the transaction says only that every file is back.
    if (!done)
        AlertDialogUTF8("Undo New Level Beside could not take back the level " +
                            QuotedLevelName(step->level) + ".",
                        "Its step stays in the world's history: " + failed +
                            ". Free some room or make the levels file writable, then choose Undo again.",
                        "OK");
    if (!done) return false;
    // Stored only after success, so a failed undo leaves the step as it was.
    step->removed = there ? bytes : std::string();
    if (clear) ReadWindowAgain(step->neighbour);
    BuildLevelMenu_App();
    return true;
}

bool PutBackNewLevel(const WorldStep& step)
{
    const char* command = "Redo New Level Beside";
    // An open window counts as well as a file, since a level of that name may be open without one
    // on disk.
    if (FileExistsInDirectory((step.level + ".plist").c_str(), levelsFILE) || [&] {
            Str255 pname;
            CopyCString(step.level.c_str(), pname);
            return WindowOfLevel(pname) != nullptr;
        }()) {
        AlertDialogUTF8("Redo New Level Beside cannot put back the level " + QuotedLevelName(step.level) +
                            ".",
                        "A level of that name is in the levels file now, and the Redo would write over it. "
                        "Rename or delete that level, then choose Redo again.",
                        "OK");
        return false;
    }
    if (RefusedByUnsaved(step.neighbour, command)) return false;
    Level neighbour;
    // Unlike Undo, a missing neighbour also stops Redo, as there would be no exit to lead to the
    // level.
    const SInt16 read = ReadPlainLevel(step.neighbour, &neighbour);
    if (read != 0) {
        const std::string fault = LevelsFileFault(read);
        neighbour.Dispose();
        AlertDialogUTF8("Redo New Level Beside cannot put back the level " + QuotedLevelName(step.level) +
                            ".",
                        "The level " + QuotedLevelName(step.neighbour) + " beside it cannot be read" +
                            (fault.empty() ? "." : ": " + fault) +
                            " Nothing was changed; mend or put back that level, then choose Redo again.",
                        "OK");
        return false;
    }
    const std::string led = ExitOf(neighbour, step.slot);
    // An exit that is empty or already leads to this level may be set; any other destination is
    // kept and Redo refuses.
    if (!led.empty() && led != step.level) {
        neighbour.Dispose();
        AlertDialogUTF8(
            "Redo New Level Beside cannot put back the level " + QuotedLevelName(step.level) + ".",
            "The exit of " + QuotedLevelName(step.neighbour) + " that led to it leads to " +
                QuotedLevelName(led) +
                " now. Nothing was changed; clear that exit with Configure Exits, then choose Redo "
                "again.",
            "OK");
        return false;
    }
    // `written` speaks for the level's own file, `done` for that file and the neighbour's
    // together.
    bool done = false, written = false;
    int error = 0;
    {
        LevelsTransaction change(command);
        FILE* file = OpenFileInDirectory((step.level + ".plist").c_str(), levelsFILE, "wb");
        written = file != nullptr;
        if (file && std::fwrite(step.removed.data(), 1, step.removed.size(), file) != step.removed.size()) {
            // Taken at once, before a later call can change errno.
            error = errno;
            AbandonFile(&file);
            written = false;
        }
        // Buffered bytes may reach the disk only on closing, so a failed close counts as a failed
        // write.
        if (file) written = CloseFile(&file) == 0 && written;
        if (!written && !error) error = errno ? errno : EIO;
        done = written;
        if (done) {
            // The exit is set only once the level's file is written, so the neighbour is never
            // saved leading to a file that failed.
            SetExit(neighbour, step.slot, step.level);
            done = neighbour.Save(levelsFILE) == 0;
        }
        change.Finish(done);
    }
    neighbour.Dispose();
    if (!written)
        AlertDialogUTF8("Redo New Level Beside cannot put back the level " + QuotedLevelName(step.level) +
                            ".",
                        "Its file could not be written: " + FileErrorText(error) +
                            ". Nothing was changed; free some room or make the levels file writable, then "
                            "choose Redo again.",
                        "OK");
    if (!done) return false;
    ReadWindowAgain(step.neighbour);
    BuildLevelMenu_App();
    return true;
}

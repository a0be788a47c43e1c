#include "RecoveryOffer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <vector>

#include "AppSlots.h"
#include "FileOptions.h"
#include "Globals.h"
#include "LevelEditor.h"
#include "LevelEditorApp.h"
#include "LevelFiles.h"
#include "LevelMenus.h"
#include "NQ_DataUtils.h"
#include "NQ_Dialogs.h"
#include "NQ_FileClass.h"
#include "NQ_InterfaceBuilder.h"
#include "NQ_Levels.h"
#include "NQ_MacRoman.h"
#include "NQ_PLISTs.h"
#include "NQ_Paths.h"
#include "NQ_StringUtils.h"
#include "NQ_TextUtils.h"
#include "NQ_Windows.h"
#include "PieceParams.h"
#include "NQP_Dialog.h"
#include "NQP_Window.h"
#include "RecoveryCopy.h"
#include "RecoveryJournal.h"
#include "RecoveryKeeper.h"
#include "RecoveryLock.h"
#include "SkyScenes.h"

namespace {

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

bool CopyReadsWith(const unsigned char* typed, void* copy)
{
    return RecoveryDataReadsWithKey(RecoveryCopyDataUnder(*static_cast<const RecoveryCopy*>(copy), typed),
                                    typed);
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
    if (!EmptyString(key) && RecoveryDataReadsWithKey(RecoveryCopyDataUnder(copy, key), key)) return true;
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

std::string Quoted(const std::string& macRoman)
{
    return "\"" + MacRomanToUTF8(macRoman) + "\"";
}

// The time a copy was made, in the offer's words. TARN_RECOVERY_OFFER_TIME
// (seconds since 1970), when set, stands for every copy's time there and
// nowhere else: scripts/manual-pictures.sh sets it so that the manual's
// picture of the offer is the same on every run.
std::string TimeText(time_t when)
{
    if (const char* fixed = std::getenv("TARN_RECOVERY_OFFER_TIME"); fixed && *fixed) {
        char* end = nullptr;
        const long long seconds = std::strtoll(fixed, &end, 10);
        if (*end == 0) when = time_t(seconds);
    }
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
        const std::string aside = steps + kRecoveryDamagedExtension + (n == 1 ? "" : "-" + std::to_string(n));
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
    if (!ReadRecoveryFile(StepsPathOf(o->path), &journal)) return;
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
    const std::string disk = RecoveryLevelFilePath(file, o->copy.level);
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
        if (!OpenLevelsFile_App(LastPathItem(o.copy.levelsFile.c_str(), 0).c_str())) return false;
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
    const SInt16 err = LoadIntoWindow(
        data, RecoveryDataUnderFileKey(RecoveryCopyDataUnder(o.copy, key), key, data->windLevel.cryptKey),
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
    const std::string disk = RecoveryLevelFilePath(levelsFILE, o.copy.level);
    if (o.copy.seenKnown && !StillAsSeen(disk, o.copy.seen)) {
        SetLastSeenOf(disk, o.copy.seen);
        // The offer said so: the window says it no more.
        data->windEditor.disk.changedTold = true;
    }
    // The copy holds just what the window now shows: it is taken over as this editor's own.
    const std::string folder = RecoveryFolder(true);
    if (!folder.empty() && HoldRecoveryLock(folder)) {
        TrackedCopy t;
        t.editor = &data->windEditor;
        t.levelsFile = levelsFILE;
        t.level = o.copy.level;
        t.path = NewRecoveryCopyPath(folder);
        if (MoveRecoveryCopyFile(o.path, t.path)) {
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
                t.settings = RecoverySettingsOf(data->windEditor);
            }
        }
        TrackRestoredCopy(t);
    }
    return true;
}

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
        SayIfRecoveryFolderIsLink();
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
            if (EndsWith(name, kRecoveryCopyExtension))
                copiesOf[id].push_back(name);
            else if (EndsWith(name, kRecoveryLockExtension) &&
                     dot + std::strlen(kRecoveryLockExtension) == name.size())
                copiesOf[id];
        }
        closedir(dir);
    }

    std::vector<HeldSession> held;
    std::vector<Offer> offers;
    std::vector<std::string> damaged;
    for (auto& [id, names] : copiesOf) {
        if (id == RecoveryLockId()) continue;
        const std::string lock = folder + "/" + id + kRecoveryLockExtension;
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
            if (!ReadRecoveryFile(o.path, &bytes) || !ReadRecoveryCopy(bytes, &o.copy)) {
                // Set aside, never deleted: it may be all there is of the work.
                if (rename(o.path.c_str(), (o.path + kRecoveryDamagedExtension).c_str()) == 0)
                    SyncFolderOf(o.path);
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
                        "It was set aside in \"" + folder + "\" with \"" + kRecoveryDamagedExtension +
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
                RemoveRecoveryCopyFile(o.path);
                for (const std::string& twin : o.twins)
                    RemoveRecoveryCopyFile(twin);
            }
            continue;
        }
        std::string kept;
        for (Offer& o : round)
            if (Restore(o, &kept))
                for (const std::string& twin : o.twins)
                    RemoveRecoveryCopyFile(twin);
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
                if (name.compare(0, h.id.size() + 1, h.id + ".") == 0 &&
                    EndsWith(name, kRecoveryCopyExtension))
                    left = true;
            }
            closedir(dir);
        }
        if (!left) unlink((folder + "/" + h.id + kRecoveryLockExtension).c_str());
        close(h.fd);
    }
    if (palette && CountLevelWindows() == 0) ShowLaunchPalette_App();
    offering = false;
}

} // namespace

void OfferRecoveryCopies()
{
    StartRecoveryKeeper();
    OfferCopies(std::string());
}

void OfferRecoveryCopiesOf(const std::string& levelsFile)
{
    if (KeepsRecoveryCopies() && !levelsFile.empty()) OfferCopies(levelsFile);
}

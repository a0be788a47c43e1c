#include "FileCommands.h"

#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "NQ_DataUtils.h"
#include "FileOptions.h"
#include "Globals.h"
#include "LevelEditorApp.h"
#include "LevelsTransaction.h"
#include "NQ_BasicUtils.h"
#include "NQ_Cursors.h"
#include "NQ_Dialogs.h"
#include "NQ_Engine.h"
#include "NQ_EventHandler.h"
#include "NQ_Globals.h"
#include "NQ_InterfaceBuilder.h"
#include "NQ_Menus.h"
#include "NQ_PLISTs.h"
#include "NQ_Paths.h"
#include "NQ_StringUtils.h"
#include "NQ_TextUtils.h"
#include "NQP_Window.h"
#include "NQ_Windows.h"
#include "TNHLevelExtra.h"
#include "ChooserDialog.h"
#include "FaultSeams.h"
#include "LevelsSweep.h"
#include "MenuIDs.h"

namespace {

constexpr const char kOpenWindowsMessage[] =
    "All open level windows must be closed before performing this action.";

void SetLevelsFileParam()
{
    Str255 name;
    CopyCString255(LastPathItem(levelsFILE.c_str(), 0).c_str(), name);
    ParamText_(name, nullptr, nullptr, nullptr);
}

} // namespace

// ---- File Options ------------------------------------------------------------------------------

OSType FileOptionsDialog()
{
    const Boolean wasVisible = cursorVIS;
    const SInt16 width = 280, height = 88;
    Rect bounds = DlogPosition(width, height, 0);
    WindowRef dialog = NewStandardDialog(&bounds, PStr("File Options"), 0);
    if (!dialog) return FourCC("not!");
    NQP_SetDialogName(PlatformWindow(dialog), "File Options");
    if (levelEDIT && levelEDIT->window) CenterDialogInWindow(dialog, levelEDIT->window);
    const Rect local{0, 0, height, width};

    Rect saveRect = ButtonPosition_Dlog(&local, 0);
    OffsetRect(&saveRect, -4, 0);
    SetDefaultControl(NewDialogControl(dialog, &saveRect, 368, PStr("Save"), 0, 0, 1), 1);
    Rect cancelRect = ButtonPosition_Dlog(&local, 1);
    OffsetRect(&cancelRect, -4, 0);
    SetCancelControl(NewDialogControl(dialog, &cancelRect, 368, PStr("Cancel"), 0, 0, 1), 1);

    MenuRef menu = NewMenu(kStartLevelPopupID, PStr(""));
    InsertMenu(menu, hierMenu);
    const SInt16 levels = BuildLevelsPopup(menu);
    ControlRef popup = NewTitledPopup(dialog, local, PStr("Start Level"), menu, kStartLevelPopupSignature,
                                      kStartLevelPopupControlID);
    // The current start level by its exact bytes; else the first level.
    SInt16 selected = 1;
    for (SInt16 item = 1; item <= levels; ++item) {
        Str255 text;
        GetMenuItemText(menu, item, text);
        if (EqualStr(text, filePREFS.startLevel)) {
            selected = item;
            break;
        }
    }
    if (levels > 0) SetControlValue(popup, selected);

    SetCCursor(nullptr);
    ShowCursor();
    cursorVIS = 1;
    const OSType result = RunStandardDialog(dialog, nullptr, 0);
    if (result == FourCC("ok  ") && levels > 0) {
        const SInt16 chosen = GetControlValue(popup);
        if (chosen >= 1 && chosen <= levels) {
            Str255 text;
            GetMenuItemText(menu, chosen, text);
            // Level names are Str31; a longer file name cannot be one.
            if (text[0] <= 31) CopyString(text, filePREFS.startLevel);
        }
    }
    DisposePopupMenu(menu, kStartLevelPopupID);
    DisposeWindow(dialog);
    NQFlushEvents(kMouseAndKeyEvents, 0, nullptr);
    if (!wasVisible) {
        HideCursor();
        cursorVIS = 0;
    }
    return result;
}

void Menu_FileOptions()
{
    if (!IsPathOpen(levelsFILE)) return;
    if (FileOptionsDialog() == FourCC("ok  ")) SaveFileOptions();
}

// ---- the password change -----------------------------------------------------------------------

namespace {

namespace fs = std::filesystem;

// The folders of a levels file whose property lists a password change rewrites.
enum FileKind { kLevelFile, kPieceSetFile, kSkyMapFile };
const char* const kKindFolders[] = {"", "Piece Sets", "Sky Maps"};

std::string KindFolder(const std::string& root, FileKind kind)
{
    return kind == kLevelFile ? root : root + "/" + kKindFolders[kind];
}

// A file of the change.
struct ChangeFile
{
    FileKind kind;
    std::string name;  // Mac Roman, with extension
    std::string place; // the file the game reads

    std::string Shown() const
    {
        return kind == kLevelFile ? name : std::string(kKindFolders[kind]) + "/" + name;
    }
};

// The whole file in `text`: false when it cannot be read or is too short to
// be enciphered (the cipher refuses fewer than 32 bytes).
bool LoadWholeFile(const std::string& path, TextBuffer* text)
{
    FILE* file = OpenOwnFile(path.c_str(), "rb");
    if (!file) return false;
    const short loaded = text->LoadFile(file, 0);
    CloseFile(&file);
    return loaded == 0 && text->DataSize() >= 32;
}

bool Parses(TextBuffer* text)
{
    PlistTag root;
    const bool ok = root.LoadBuffer(text) == 0;
    root.DeleteChildren();
    return ok;
}

// Whether the file deciphers under `key` and parses (parses plain for an empty key).
bool ReadsUnder(const std::string& path, const unsigned char* key)
{
    TextBuffer text;
    if (!LoadWholeFile(path, &text)) return false;
    text.CryptData(key);
    return Parses(&text);
}

// The "plist" entries of one folder of the levels file as files of the change.
void ListFiles(FileKind kind, const std::string& root, std::vector<ChangeFile>* out)
{
    Array<std::string> names;
    const std::string folder = KindFolder(root, kind);
    if (CountFilesInDirectory(folder, "plist", &names, 1) <= 0) return;
    for (UInt32 i = 0; i < names.Size(); ++i) {
        ChangeFile f;
        f.kind = kind;
        f.name = names[i];
        if (!JoinPathName(folder, f.name.c_str(), &f.place)) continue;
        struct stat st;
        if (stat(f.place.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        out->push_back(f);
    }
}

// How one file of the change reads.
enum class KeyRead : UInt8 {
    kOldKey,   // under the old key: it takes part
    kPlain,    // a custom sky map kept plain: it stays as it is
    kEmpty,    // no bytes, the same under every key: it stays as it is
    kOtherKey, // under another key, or none, or too short to encipher: left, and named
    kFailed,   // it could not be read, or it is damaged: the change stops
};

struct FileRead
{
    KeyRead how = KeyRead::kFailed;
    FileSeen seen;   // the file as it was read
    std::string why; // kFailed: a sentence for the designer
};

// The bytes deciphered under `key` (as they are for an empty key); false
// when they are too short for the cipher.
bool DecipheredBytes(const std::string& bytes, const unsigned char* key, TextBuffer* text)
{
    if (!EmptyString(key) && bytes.size() < 32) return false;
    if (text->LoadData(bytes.data(), long(bytes.size())) != 0) return false;
    if (!EmptyString(key)) text->CryptData(key);
    return true;
}

// Whether the bytes deciphered under `key` parse to their end: a file cut
// short parses as far as it goes.
bool ParsesWhole(TextBuffer* text)
{
    PlistTag root;
    bool whole = false;
    const bool ok = root.LoadBuffer(text, &whole) == 0 && whole;
    root.DeleteChildren();
    return ok;
}

bool ParsesUnder(const std::string& bytes, const unsigned char* key)
{
    TextBuffer text;
    return DecipheredBytes(bytes, key, &text) && ParsesWhole(&text);
}

// Whether the bytes deciphered under `key` begin as a property list does: a
// file that does and still does not parse is damaged, not under another key
// (whose bytes would decipher to noise).
bool BeginsAsPlistUnder(const std::string& bytes, const unsigned char* key)
{
    TextBuffer text;
    if (!DecipheredBytes(bytes, key, &text)) return false;
    std::string head(reinterpret_cast<const char*>(text.Start()),
                     size_t(std::min<long>(text.DataSize(), 64)));
    if (head.compare(0, 3, "\xEF\xBB\xBF") == 0) head.erase(0, 3);
    const size_t start = head.find_first_not_of(" \t\r\n");
    if (start == std::string::npos) return false;
    for (const char* opening : {"<?xml", "<!DOCTYPE", "<plist", "<dict"})
        if (head.compare(start, std::strlen(opening), opening) == 0) return true;
    return false;
}

// Reads the file whole, as it is now: false (with the reason) when it cannot
// be opened or read, or when another program wrote it while it was read.
bool ReadWhole(const std::string& path, std::string* bytes, FileSeen* seen, std::string* why)
{
    errno = 0;
    int error = ReadFaultAt(path, true);
    FILE* file = error ? nullptr : OpenOwnFile(path.c_str(), "rb");
    if (!file && !error) error = errno ? errno : EIO;
    bool steady = false, loaded = false;
    if (file) {
        steady = SeeOpenFile(fileno(file), seen);
        error = ReadFaultAt(path, false);
        TextBuffer text;
        if (!error) {
            errno = 0;
            loaded = text.LoadFile(file, 0) == 0;
            if (!loaded && std::ferror(file)) error = errno ? errno : EIO;
            if (loaded) bytes->assign(reinterpret_cast<const char*>(text.Start()), size_t(text.DataSize()));
        }
        FileSeen after;
        steady = steady && SeeOpenFile(fileno(file), &after) && SameFileSeen(*seen, after);
        CloseFile(&file);
        if (faultSEAMS.levelReadHOOK) faultSEAMS.levelReadHOOK(path);
    }
    if (error) {
        *why = ReadErrorSentence(error);
        return false;
    }
    if (!loaded) {
        *why = "It is too large to be a file of the levels file.";
        return false;
    }
    if (!steady) {
        *why = "Another program was writing it while it was read.";
        return false;
    }
    return true;
}

FileRead ReadForChange(const ChangeFile& f, const unsigned char* oldKey)
{
    static const unsigned char kPlain[1] = {0};
    FileRead r;
    std::string bytes;
    if (!ReadWhole(f.place, &bytes, &r.seen, &r.why)) return r;
    if (bytes.empty()) {
        r.how = KeyRead::kEmpty;
    } else if (f.kind == kSkyMapFile && ParsesUnder(bytes, kPlain)) {
        // Custom sky maps are read plain first: only enciphered ones change.
        r.how = KeyRead::kPlain;
    } else if (ParsesUnder(bytes, oldKey)) {
        // A plain file too short for the cipher cannot take the new key.
        r.how = bytes.size() >= 32 ? KeyRead::kOldKey : KeyRead::kOtherKey;
    } else if (BeginsAsPlistUnder(bytes, oldKey) ||
               (!ParsesUnder(bytes, kPlain) && BeginsAsPlistUnder(bytes, kPlain))) {
        r.why = "It is damaged.";
    } else {
        r.how = KeyRead::kOtherKey;
    }
    return r;
}

// Rewrites the file's text, deciphered under oldKey, enciphered under newKey,
// when it is still the file that was read; false (with the reason) when not.
bool Reencipher(const ChangeFile& f, const FileSeen& read, const unsigned char* oldKey,
                const unsigned char* newKey, std::string* why)
{
    std::string bytes;
    FileSeen seen;
    if (!ReadWhole(f.place, &bytes, &seen, why)) return false;
    TextBuffer text;
    if (!SameFileSeen(read, seen) || !DecipheredBytes(bytes, oldKey, &text) || !ParsesWhole(&text)) {
        *why = "Another program changed it while the password was being changed.";
        return false;
    }
    text.CryptData(newKey);
    FILE* file = OpenOwnFile(f.place.c_str(), "wb");
    if (!file) return false;
    const short written = text.SaveFile(file);
    return CloseFile(&file) == 0 && written == 0;
}

bool RemoveFolder(const std::string& path)
{
    std::error_code error;
    fs::remove_all(path, error);
    return !error;
}

// The final alert's detail: the files left as they were, under another key,
// each by name.
std::string UnreadDetail(const std::vector<std::string>& left)
{
    if (left.empty()) return std::string();
    if (left.size() == 1)
        return "The file \"" + left[0] + "\" could not be read with the old password and was left as it was.";
    std::string names;
    for (const std::string& name : left)
        names += (names.empty() ? "\"" : ", \"") + name + "\"";
    return "These files could not be read with the old password and were left as they were: " + names + ".";
}

bool Exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// A name the change could have given one of its files: a ".plist" with a Mac
// Roman form, as the levels file's own files are listed.
bool IsChangeFileName(const std::string& name)
{
    std::string macRoman;
    return name.size() > 6 && name.compare(name.size() - 6, 6, ".plist") == 0 &&
           DiskNameToMacRoman(name, &macRoman);
}

bool IsStagedName(const std::string& name)
{
    return IsChangeFileName(name) || IsSaveTempName(name);
}

// One original of the backup going back into its place.
struct RepairMove
{
    std::string from, to;
    bool replace; // the place holds a copy that does not read under the key
};

// What the interrupted change in `staging` needs to be undone, or false when
// the folder holds anything that change did not make: it must be a real
// folder holding "new" and "old" (real folders), each holding regular
// ".plist" files and the real folders "Piece Sets" and "Sky Maps" with
// regular ".plist" files only (and the temporaries of the copies the kill cut
// short, which go with the folder); every original in "old" must belong here
// (its place in the levels file, or its copy in "new") and read under the
// levels file's key wherever it goes back.
bool PlanRepair(const std::string& staging, std::vector<RepairMove>* moves)
{
    std::vector<std::string> sides;
    if (EntryKind(staging) != 'd' || !FolderEntries(staging, &sides)) return false;
    for (const std::string& side : sides) {
        if ((side != "new" && side != "old") || EntryKind(staging + "/" + side) != 'd') return false;
        std::vector<std::string> entries;
        if (!FolderEntries(staging + "/" + side, &entries)) return false;
        for (const std::string& entry : entries) {
            const std::string path = staging + "/" + side + "/" + entry;
            if (entry == kKindFolders[kPieceSetFile] || entry == kKindFolders[kSkyMapFile]) {
                std::vector<std::string> files;
                if (EntryKind(path) != 'd' || !FolderEntries(path, &files)) return false;
                for (const std::string& file : files)
                    if (!IsStagedName(file) || EntryKind(path + "/" + file) != 'f') return false;
            } else if (!IsStagedName(entry) || EntryKind(path) != 'f') {
                return false;
            }
        }
    }
    for (FileKind kind : {kLevelFile, kPieceSetFile, kSkyMapFile}) {
        const std::string kept = KindFolder(staging + "/old", kind);
        std::vector<std::string> files;
        if (EntryKind(kept) != 'd' || !FolderEntries(kept, &files)) continue;
        const std::string place = KindFolder(levelsFILE, kind);
        for (const std::string& file : files) {
            if (kind == kLevelFile && EntryKind(kept + "/" + file) == 'd')
                continue;                          // "Piece Sets", "Sky Maps"
            if (!IsChangeFileName(file)) continue; // a cut-short temporary
            if (EntryKind(place) != 'd') return false;
            RepairMove move{kept + "/" + file, place + "/" + file, false};
            const char there = EntryKind(move.to);
            if (there == 'f' && ReadsUnder(move.to, filePREFS.cryptKey)) continue;
            if (there == '?' || !ReadsUnder(move.from, filePREFS.cryptKey)) return false;
            // Copies are all written before the first original moves.
            if (there == '-' && EntryKind(KindFolder(staging + "/new", kind) + "/" + file) != 'f')
                return false;
            move.replace = there == 'f';
            moves->push_back(move);
        }
    }
    return true;
}

} // namespace

void RepairPasswordChange()
{
    if (!IsPathOpen(levelsFILE)) return;
    const std::string staging = levelsFILE + "/" + kPasswordChangeFolder;
    if (!Exists(staging)) return;
    std::vector<RepairMove> moves;
    if (!PlanRepair(staging, &moves)) {
        // Not what an interrupted change leaves: nothing in it is trusted or touched.
        AlertDialog("The levels file holds an unfinished password change that cannot be repaired.", "", "OK");
        return;
    }
    bool ok = true;
    for (const RepairMove& move : moves) {
        const bool moved = move.replace ? rename(move.from.c_str(), move.to.c_str()) == 0
                                        : RenameNoReplace(move.from.c_str(), move.to.c_str()) == noErr;
        if (moved)
            SyncFolderOf(move.to);
        else
            ok = false;
    }
    // Without every original back, the backup stays for the next open.
    if (!ok || !RemoveFolder(staging)) return;
    SyncFolderOf(staging);
    SetLevelsFileParam();
    AlertDialog("The file \"^0\" was repaired after an interrupted password change.", "", "OK");
}

SInt16 EncryptLevelsFile(const unsigned char* oldKey, const unsigned char* newKey,
                         std::vector<std::string>* left)
{
    if (CountLevelWindows() > 0) {
        AlertDialog(kOpenWindowsMessage, "", "OK");
        return -1;
    }
    if (!IsPathOpen(levelsFILE) || !oldKey || !newKey) return -1;
    const std::string root = levelsFILE;
    auto fail = [&](const std::string& what) {
        SetLevelsFileParam();
        AlertDialog("The password encryption for the file \"^0\" could not be changed.  No file was changed.",
                    what.c_str(), "OK");
        return SInt16(-1);
    };
    // What an earlier change left behind is settled first.
    RepairLevelsTransaction();
    if (Exists(root + "/" + kChangeFolder)) return fail(kChangeFolder);
    RepairPasswordChange();
    if (Exists(root + "/" + kPasswordChangeFolder)) return fail(kPasswordChangeFolder);

    // Which files take part: every level and custom set that reads under the
    // old key, and the custom sky maps enciphered under it. One that cannot
    // be read, or is damaged, stops the change before anything is written:
    // it would be left under the old key while the options name the new one.
    std::vector<ChangeFile> listed, files;
    for (FileKind kind : {kLevelFile, kPieceSetFile, kSkyMapFile})
        ListFiles(kind, root, &listed);
    std::vector<FileRead> reads;
    std::vector<std::string> others;
    for (const ChangeFile& f : listed) {
        reads.push_back(ReadForChange(f, oldKey));
        const FileRead& r = reads.back();
        if (r.how == KeyRead::kFailed)
            return fail("The file \"" + f.Shown() + "\" could not be read.  " + r.why);
        if (r.how == KeyRead::kOldKey) files.push_back(f);
        if (r.how == KeyRead::kOtherKey) others.push_back(f.Shown());
    }

    // The change keeps "Options.txt" and never makes it: a file without one
    // is given its options as they are first.
    if (EntryKind(root + "/Options.txt") == '-' && WriteFileOptions() != 0) return fail("Options.txt");
    // Every file, then the new key in "Options.txt", as one change.
    LevelsTransaction change("Password");
    // Whether or not every original went back, no later save may use the new key.
    auto undone = [&](const std::string& what) {
        CopyString(oldKey, filePREFS.cryptKey);
        if (!change.LeftForRepair() && !change.KeptNewer().empty()) {
            // Every file went back; another program's newer ones were kept aside.
            SetLevelsFileParam();
            AlertDialog(
                "The password encryption for the file \"^0\" could not be changed, so it was undone: "
                "every file is as it was before.  Another program changed some of them meanwhile; its "
                "versions were kept aside:",
                change.KeptNewer().c_str(), "OK");
            return SInt16(-1);
        }
        if (!change.LeftForRepair()) return fail(what);
        SetLevelsFileParam();
        AlertDialog("The password encryption for the file \"^0\" could not be changed, and not every file "
                    "could be put back.  The file will be repaired when it is next opened.",
                    what.c_str(), "OK");
        return SInt16(-1);
    };
    auto rollBack = [&](const std::string& what) {
        change.RollBack();
        return undone(what);
    };
    for (size_t i = 0; i < listed.size(); ++i) {
        const ChangeFile& f = listed[i];
        if (reads[i].how != KeyRead::kOldKey) continue;
        std::string why;
        if (!Reencipher(f, reads[i].seen, oldKey, newKey, &why))
            return rollBack(why.empty() ? f.Shown()
                                        : "The file \"" + f.Shown() + "\" could not be read.  " + why);
        // What was written is what the last look expects.
        if (!LastSeenOf(f.place, &reads[i].seen)) return rollBack(f.Shown());
    }
    CopyString(newKey, filePREFS.cryptKey);
    if (WriteFileOptions() != 0) return rollBack("Options.txt");
    // The last look: a file another program added, removed or changed
    // meanwhile would be left under a key the options no longer name.
    std::vector<ChangeFile> now;
    for (FileKind kind : {kLevelFile, kPieceSetFile, kSkyMapFile})
        ListFiles(kind, root, &now);
    for (const ChangeFile& f : now) {
        bool known = false;
        for (const ChangeFile& g : listed)
            known = known || g.place == f.place;
        if (!known)
            return rollBack("The file \"" + f.Shown() +
                            "\" was added by another program while the password "
                            "was being changed.");
    }
    for (size_t i = 0; i < listed.size(); ++i)
        if (!StillAsSeen(listed[i].place, reads[i].seen))
            return rollBack(
                "The file \"" + listed[i].Shown() +
                "\" was changed or removed by another program while the password was being changed.");
    if (!change.Commit()) return undone(kChangeFolder);
    if (left) *left = others;
    return SInt16(others.size());
}

void Menu_FilePassword()
{
    if (!IsPathOpen(levelsFILE)) return;
    if (CountLevelWindows() > 0) {
        AlertDialog(kOpenWindowsMessage, "", "OK");
        return;
    }
    const bool hadKey = !EmptyString(filePREFS.cryptKey);
    const char* prompt = hadKey ? "Change the password encryption for the file \"^0:\""
                                : "Enter a password to encrypt all levels and piece sets in the file \"^0:\"";
    Str31 oldKey, newKey;
    CopyString(filePREFS.cryptKey, oldKey);
    for (;;) {
        CopyString(oldKey, newKey);
        SetLevelsFileParam();
        const OSType answer = NewPasswordDialog(
            PStr(prompt), newKey,
            PStr("Are you sure you want to remove password encryption for the file \"^0?\""));
        if (answer != FourCC("ok  ")) {
            SecureZero(oldKey, sizeof oldKey);
            SecureZero(newKey, sizeof newKey);
            return;
        }
        // "Options.txt" could not hold it, and the files would be enciphered under a key no one can give.
        if (IsPlistStorable(newKey)) break;
        Beep();
        dlogPARAMS.iconID = 0;
        AlertDialog("The password cannot contain \"<\", \">\", tabs or line breaks.  Please use a different "
                    "password.",
                    "", "OK");
    }
    std::vector<std::string> left;
    const SInt16 changed = EncryptLevelsFile(oldKey, newKey, &left);
    const bool removed = EmptyString(newKey);
    SecureZero(oldKey, sizeof oldKey);
    SecureZero(newKey, sizeof newKey);
    if (changed < 0) return;
    SetLevelsFileParam();
    AlertDialog(removed ? "The password encryption for the file \"^0\" has been removed."
                        : "The file \"^0\" has been password encrypted.",
                UnreadDetail(left).c_str(), "OK");
}

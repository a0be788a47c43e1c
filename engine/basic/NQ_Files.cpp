/*
 * Finds, creates, renames, trashes, locks and opens the items of a folder, taking length-prefixed
 * or C string names and turning them into disk paths before it calls the system. The C string
 * forms check the length, convert, and hand over to the length-prefixed forms, so the real work
 * sits in the latter. Searching goes through SearchFolder, and free names come from StripCopyCount
 * and NextCopyName, which the Trash shares with UniqueFileName. Open items are tracked in one
 * process-wide list: OpenFile and OpenBundleResourceFile add to it, CloseFile removes from it, and
 * the read and replace calls refuse an object that is not in it.
 */
#include "NQ_Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <vector>

#include "NQ_Report.h"
#include "NQ_Globals.h"
#include "NQ_MacRoman.h"
#include "NQ_Paths.h"
#include "NQ_StringUtils.h"
#include "NQP_ImageFormat.h"

static std::string PString(const unsigned char* name)
{
    return name ? std::string(reinterpret_cast<const char*>(name + 1), name[0]) : std::string();
}

// The buffer must have room for 256 bytes. A text over 255 bytes is refused and leaves the buffer
// untouched, since the length has to fit in the first byte.
static bool StoreStr255(const std::string& text, unsigned char* name)
{
    if (text.size() > 255) return false;
    name[0] = UInt8(text.size());
    std::memcpy(name + 1, text.data(), text.size());
    return true;
}

static std::string ItemPath(const FSRef* item)
{
    return item ? std::string(item->path) : std::string();
}

// Works on the text alone: "/a/b" gives "/a", "/a" gives "/", and a path with no slash gives an
// empty string. "/" gives itself, so callers that climb must stop when the result equals the
// input.
static std::string FolderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return std::string();
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// ---- Finding ----------------------------------------------------------------

// The search of FindFile; with `strict`, any error in reading an item's
// information ends it, as a link whose item is gone does not otherwise.
static OSErr SearchFolder(FileClass* out, const unsigned char* name, FileClass* folder, OSType creator,
                          OSType type, char kind, bool strict)
{
    if (!out || !name || !folder || !FSRefIsValid(&folder->ref)) return -1;
    FolderIterator items(&folder->ref);
    for (;;) {
        // The caller's object serves as the cursor as well as the result, so after a failed search
        // it can hold an item that did not match. Running out of items gives -1, the result that
        // FindNewFolder and FindNewFile take as leave to create.
        if (items.Next(&out->ref) != noErr) return -1;
        OSErr err = out->GetInfo(nullptr);
        if (err != noErr && (strict || (err != fnfErr && err != -35))) return err;
        if (err != noErr) out->isFolder = 0; // a link that leads nowhere
        Str255 itemName;
        out->GetName(itemName);
        if (kind == kFindFileItem && out->isFolder) continue;
        if (kind == kFindFolderItem && !out->isFolder) continue;
        // An empty name matches the first item that is not a folder and passes the type and
        // creator tests. Otherwise the length and the bytes must agree exactly, so case matters.
        bool named = name[0] == 0 ? !out->isFolder
                                  : itemName[0] == name[0] && !std::memcmp(itemName + 1, name + 1, name[0]);
        if (!named) continue;
        // A folder is accepted on its name alone, before the type and creator are looked at; those
        // two only filter files.
        if (out->isFolder) return BlessFolder(out);
        if ((type != kAnyFileType && out->info.fileType != type) ||
            (creator != kAnyFileType && out->info.fileCreator != creator))
            continue;
        out->isFolder = 0;
        out->isValid = 1;
        return noErr;
    }
}

OSErr FindFile(FileClass* out, const unsigned char* name, FileClass* folder, OSType creator, OSType type,
               char kind)
{
    return SearchFolder(out, name, folder, creator, type, kind, false);
}

OSErr FindApplicationPackage(FileClass* out, const unsigned char* name, OSType creator, OSType type,
                             FileClass* folder)
{
    return SearchFolder(out, name, folder, creator, type, kFindAnyItem, true);
}

OSErr FindFile(FileClass* out, const char* name, FileClass* folder, OSType creator, OSType type, char kind)
{
    Str255 pname;
    if (!name || std::strlen(name) > 255) return -1;
    StoreStr255(name, pname);
    return FindFile(out, pname, folder, creator, type, kind);
}

bool FileExistsInFolder(const char* name, FileClass* folder)
{
    FileClass found;
    return FindFile(&found, name, folder, kAnyFileType, kAnyFileType, kFindAnyItem) == noErr;
}

// Uses lstat, so a link whose target is gone still counts as a taken name. A null or refused name,
// or an invalid folder, gives false just as a free name does.
bool FileNameExists(const unsigned char* name, FileClass* folder)
{
    std::string path;
    struct stat st;
    return name && folder && FSRefIsValid(&folder->ref) &&
           JoinPathName(folder->ref.path, name + 1, name[0], &path) && lstat(path.c_str(), &st) == 0;
}

// ---- Renaming ---------------------------------------------------------------

OSErr FSRefRename255(FSRef* item, const unsigned char* newName)
{
    if (!item || !newName) return paramErr;
    if (!FSRefIsValid(item)) return fnfErr;
    std::string to;
    if (!JoinPathName(FolderOf(item->path), newName + 1, newName[0], &to)) return paramErr;
    if (to == item->path) return noErr; // already so named
    return RenameNoReplace(item->path, to.c_str());
}

OSErr FSRefRename(FSRef* item, const char* newName)
{
    if (!newName || std::strlen(newName) > 255) return paramErr;
    Str255 pname;
    StoreStr255(newName, pname);
    return FSRefRename255(item, pname);
}

// ---- The copy-count rule ------------------------------------------------------

SInt32 StripCopyCount(std::string* name, UInt8 anyNumber)
{
    if (!name || name->size() < 5) return 0;
    const std::string& s = *name;
    size_t length = s.size();
    if (s.compare(length - 5, 5, " copy") == 0) return -1;
    // Positions count from 1; the scan stops at the sixth character.
    size_t p = length;
    while (p >= 6 && s[p - 1] >= '0' && s[p - 1] <= '9')
        p--;
    if (p < 6) return 0;
    size_t digits = length - p;
    if (!anyNumber && (digits == 0 || s.compare(p - 6, 6, " copy ") != 0)) return 0;
    SInt32 count = 0;
    // A number too large for the type settles at INT32_MAX - 1 instead of overflowing, and further
    // digits keep it there. NextCopyName takes that value as the sign that it cannot count on.
    for (size_t i = p; i < length; i++)
        count = count > (INT32_MAX - 10) / 10 ? INT32_MAX - 1 : count * 10 + (s[i] - '0');
    name->erase(p);
    return count;
}

SInt32 StripCopyCount(unsigned char* name, UInt8 anyNumber)
{
    if (!name) return 0;
    std::string text = PString(name);
    SInt32 count = StripCopyCount(&text, anyNumber);
    StoreStr255(text, name);
    return count;
}

// The next name of the copy-count rule: "Name.ext" becomes "Name copy.ext",
// then "Name copy 1.ext", "Name copy 2.ext"... (with anyNumber "Name 2.ext",
// "Name 3.ext"...). False when the next name would pass `limit` or could not
// change any more.
static bool NextCopyName(std::string* name, UInt8 anyNumber, size_t limit)
{
    std::string base = *name;
    std::string ext;
    // Only the last dot starts the extension, so "a.tar.gz" is counted as "a.tar copy.gz". The
    // extension is set aside first because the count is looked for at the very end of the base
    // name.
    size_t dot = base.rfind('.');
    bool hasExt = dot != std::string::npos;
    if (hasExt) {
        ext = base.substr(dot + 1);
        base.erase(dot);
    }
    SInt32 n = StripCopyCount(&base, anyNumber);
    if (n == -1)
        base += " 1";
    else if (n == 0)
        base += anyNumber ? " 2" : " copy";
    else if (n < INT32_MAX - 1)
        base += std::to_string(n + 1);
    else
        return false;
    if (hasExt) base += "." + ext;
    // The name is written only once the new one is known to fit and to differ, so a refusal leaves
    // it as it was. The difference also guarantees progress for the callers, which loop until a
    // name is free.
    if (base.size() > limit || base == *name) return false;
    *name = base;
    return true;
}

OSErr UniqueFileName(unsigned char* name, FileClass* folder, UInt8 anyNumber)
{
    if (!folder || !FSRefIsValid(&folder->ref))
        ErrorDialog("Source folder is invalid.", "UniqueFileName()", 0, 1);
    if (!name) ErrorDialog("The file name is nil.", "UniqueFileName()", 0, 1);
    if (!folder || !name) return paramErr;
    std::string text = PString(name);
    // The text copy and the caller's buffer move in step: the next name is made from the text,
    // then stored back for the next test. On dupFNErr the buffer holds the last name tried, not
    // the one passed in.
    while (FileNameExists(name, folder)) {
        if (!NextCopyName(&text, anyNumber, 31)) return dupFNErr;
        StoreStr255(text, name);
    }
    return noErr;
}

OSErr UniqueFileName(std::string* name, const std::string& folder, UInt8 anyNumber)
{
    if (folder.empty()) return -1;
    if (!name) return -2;
    while (FileExistsInDirectory(name->c_str(), folder))
        if (!NextCopyName(name, anyNumber, 255)) return dupFNErr;
    return noErr;
}

// ---- The Trash ----------------------------------------------------------------

namespace {
struct Trash
{
    std::string files; // .../Trash/files
    std::string info;  // .../Trash/info
    std::string top;   // the volume's top folder for a volume's own Trash; empty for the home Trash
};

bool IsRealFolder(const std::string& path, struct stat* st)
{
    return lstat(path.c_str(), st) == 0 && S_ISDIR(st->st_mode);
}

// An existing folder counts as success, which also covers another process making it first. A link
// or a plain file in its place is a failure, because lstat does not follow links. The mode keeps
// trashed items private to the user.
bool MakeFolder(const std::string& path)
{
    struct stat st;
    if (mkdir(path.c_str(), 0700) == 0) return true;
    return errno == EEXIST && IsRealFolder(path, &st);
}

// Climbs by recursion to the nearest folder that exists, then makes the missing ones on the way
// back down. The climb ends with false at a path without a parent, or at the root, whose parent is
// itself.
bool MakeFolders(const std::string& path)
{
    struct stat st;
    if (IsRealFolder(path, &st)) return true;
    std::string parent = FolderOf(path);
    if (parent.empty() || parent == path) return false;
    return MakeFolders(parent) && MakeFolder(path);
}

bool SetUpTrash(const std::string& trashFolder, const std::string& top, Trash* trash)
{
    if (!MakeFolder(trashFolder) || !MakeFolder(trashFolder + "/files") || !MakeFolder(trashFolder + "/info"))
        return false;
    trash->files = trashFolder + "/files";
    trash->info = trashFolder + "/info";
    trash->top = top;
    return true;
}

// The Trash that takes an item by a rename: the home Trash when the item is
// on the same volume, else the volume's own. Volumes kept in memory have none.
OSErr FindTrash(const std::string& itemPath, Trash* trash)
{
    struct stat item;
    if (lstat(itemPath.c_str(), &item) != 0) return OSErrFromErrno(errno);
    std::string data = GetUserDataPath();
    struct stat st;
    // Compares device numbers because a rename cannot cross file systems. Once the home Trash is
    // on the right device it is the only choice: failing to set it up ends the search instead of
    // falling back to a volume Trash.
    if (!data.empty() && MakeFolders(data) && stat(data.c_str(), &st) == 0 && st.st_dev == item.st_dev)
        return SetUpTrash(data + "/Trash", std::string(), trash) ? OSErr(noErr) : OSErr(dirNFErr);

    // The volume's top folder: the last folder upwards on the item's device.
    std::string top = FolderOf(itemPath);
    // For an item in /media/usb/a, with usb a mount point, top starts at /media/usb/a and moves up
    // to /media/usb. It stops there because /media is on another device.
    for (;;) {
        std::string up = FolderOf(top);
        if (up.empty() || up == top || stat(up.c_str(), &st) != 0 || st.st_dev != item.st_dev) break;
        top = up;
    }
    struct statfs fs;
    if (statfs(top.c_str(), &fs) != 0) return dirNFErr;
    if (fs.f_type == TMPFS_MAGIC || fs.f_type == RAMFS_MAGIC) return dirNFErr;
    std::string uid = std::to_string(getuid());
    // The root becomes an empty prefix so that the joined paths begin with one slash, not two.
    std::string base = top == "/" ? std::string() : top;
    // An administrator's shared .Trash counts only when it is a sticky folder, not a link.
    if (IsRealFolder(base + "/.Trash", &st) && (st.st_mode & S_ISVTX) &&
        SetUpTrash(base + "/.Trash/" + uid, top, trash))
        return noErr;
    std::string own = base + "/.Trash-" + uid;
    // The folder may already exist, so its owner is checked after MakeFolder; one that belongs to
    // another user is not used.
    if (MakeFolder(own) && lstat(own.c_str(), &st) == 0 && st.st_uid == getuid() &&
        SetUpTrash(own, top, trash))
        return noErr;
    return dirNFErr;
}

// Keeps letters, digits, slashes and four marks, and writes other bytes as % and two hex digits,
// so a space (32, hex 20) becomes %20. The loop variable is unsigned because its upper half
// indexes the digit table, and a negative char would reach outside it.
std::string PercentEncoded(const std::string& path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' ||
            c == '-' || c == '_' || c == '.' || c == '~')
            out += char(c);
        else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// A write may take only part of the data or be interrupted by a signal, so the loop goes on from
// where the last one ended. Zero bytes written counts as failure, which keeps the loop from
// running forever.
bool WriteAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// Reserves the name with its .trashinfo, then moves the item in. dupFNErr
// when the Trash already holds that name.
OSErr MoveIntoTrash(const std::string& itemPath, const std::string& diskName, const Trash& trash)
{
    std::string infoPath = trash.info + "/" + diskName + ".trashinfo";
    // O_EXCL makes creating this file the claim on the name: of two processes trashing items with
    // the same name, only one gets it. From here on, each failure has to remove the file again, or
    // the Trash would list an item it does not hold.
    int fd = open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return OSErrFromErrno(errno);
    std::string original = itemPath;
    // A volume's own Trash records the path relative to the volume's top, so it still holds if the
    // volume is mounted elsewhere. With top "/media/usb", 10 characters, the item "/media/usb/a
    // b.txt" is cut at 11 to "a b.txt" and encoded as "a%20b.txt". The home Trash keeps the full
    // path.
    if (!trash.top.empty() && trash.top != "/")
        original = itemPath.substr(trash.top.size() + 1);
    else if (trash.top == "/")
        original = itemPath.substr(1);
    char date[32];
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    std::string text = "[Trash Info]\nPath=" + PercentEncoded(original) + "\nDeletionDate=" + date + "\n";
    bool written = WriteAll(fd, text);
    // The descriptor must be closed even when the write failed, so close stands first in the test.
    // Its own result counts too, since some file systems report a write error only then.
    written = close(fd) == 0 && written;
    if (!written) {
        unlink(infoPath.c_str());
        return -36; // ioErr
    }
    OSErr err = RenameNoReplace(itemPath.c_str(), (trash.files + "/" + diskName).c_str());
    if (err) unlink(infoPath.c_str());
    return err;
}

// Gives the item already in the Trash under `macName` the next free
// copy-count name, its .trashinfo going along.
OSErr RenameTrashedItem(const Trash& trash, const std::string& macName, const std::string& diskName)
{
    std::string oldItem = trash.files + "/" + diskName;
    std::string oldInfo = trash.info + "/" + diskName + ".trashinfo";
    struct stat st;
    // Either half can exist without the other, and each alone blocks the name: a leftover
    // .trashinfo stops the exclusive create, a leftover item stops the rename. Whichever halves
    // exist are moved.
    bool hasItem = lstat(oldItem.c_str(), &st) == 0;
    bool hasInfo = lstat(oldInfo.c_str(), &st) == 0;
    if (!hasItem && !hasInfo) return dupFNErr;
    std::string work = macName;
    for (;;) {
        if (!NextCopyName(&work, 0, 255)) return dupFNErr;
        std::string newDisk;
        if (!MacRomanToDiskName(reinterpret_cast<const unsigned char*>(work.data()), work.size(), &newDisk))
            return -37; // bdNamErr
        std::string newItem = trash.files + "/" + newDisk;
        std::string newInfo = trash.info + "/" + newDisk + ".trashinfo";
        // Both names must be free before either is used, so that the item and its .trashinfo stay
        // a pair. The working name is kept across rounds, so every retry tries the next count.
        if (lstat(newItem.c_str(), &st) == 0 || lstat(newInfo.c_str(), &st) == 0) continue;
        if (hasItem) {
            OSErr err = RenameNoReplace(oldItem.c_str(), newItem.c_str());
            // The name was taken between the check and the rename, so the next one is tried; the
            // rename replaces nothing.
            if (err == dupFNErr) continue;
            if (err) return err;
        }
        if (hasInfo) {
            OSErr err = RenameNoReplace(oldInfo.c_str(), newInfo.c_str());
            if (err) {
                // Puts the item back under its old name when its .trashinfo could not follow, so
                // that the two are not left under different names.
                if (hasItem) RenameNoReplace(newItem.c_str(), oldItem.c_str());
                return err;
            }
        }
        return noErr;
    }
}
} // namespace

OSErr MoveToTrash(FSRef* item)
{
    if (!item || !FSRefIsValid(item)) return fnfErr;
    std::string itemPath = ItemPath(item);
    Str255 name;
    OSErr err = FSRefGetName(item, name);
    if (err) return err;
    // Two forms of the name are needed: the Mac Roman one is what the copy-count rule works on,
    // while the disk form names the files in the Trash exactly as the item was named.
    std::string macName = PString(name);
    std::string diskName = itemPath.substr(itemPath.rfind('/') + 1);
    Trash trash;
    err = FindTrash(itemPath, &trash);
    if (err) return err;
    err = MoveIntoTrash(itemPath, diskName, trash);
    if (err != dupFNErr) return err;
    // The new item keeps its name and the older one in the Trash gives way. There is one retry
    // only, so if the name is taken again in the meantime the caller gets dupFNErr and the item
    // stays where it was.
    err = RenameTrashedItem(trash, macName, diskName);
    if (err) return err;
    return MoveIntoTrash(itemPath, diskName, trash);
}

// ---- Creating ---------------------------------------------------------------

static bool JoinInFolder(FileClass* folder, const unsigned char* name, std::string* path)
{
    return name && folder && FSRefIsValid(&folder->ref) &&
           JoinPathName(folder->ref.path, name + 1, name[0], path);
}

OSErr CreateFolder(FileClass* out, const unsigned char* name, FileClass* folder)
{
    std::string path;
    if (!out || !JoinInFolder(folder, name, &path)) return paramErr;
    if (mkdir(path.c_str(), 0777) != 0) return OSErrFromErrno(errno);
    out->ref = FSRefOfPath(path.c_str());
    return BlessFolder(out);
}

OSErr CreateFolder(FileClass* out, const char* name, FileClass* folder)
{
    Str255 pname;
    if (!name || !StoreStr255(name, pname)) return paramErr;
    return CreateFolder(out, pname, folder);
}

OSErr CreateFilePackage(FileClass* out, const unsigned char* name, FileClass* folder)
{
    return CreateFolder(out, name, folder);
}

OSErr CreateFile(FileClass* out, const unsigned char* name, FileClass* folder, OSType, OSType)
{
    std::string path;
    if (!out || !JoinInFolder(folder, name, &path)) return paramErr;
    // O_EXCL makes an existing item of that name an error instead of opening it. The given creator
    // and type are not used: the object records kAnyFileType for both.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return OSErrFromErrno(errno);
    close(fd);
    out->ref = FSRefOfPath(path.c_str());
    out->isFolder = 0;
    out->info.fileType = kAnyFileType;
    out->info.fileCreator = kAnyFileType;
    return noErr;
}

OSErr CreateFile(FileClass* out, const char* name, FileClass* folder, OSType creator, OSType type)
{
    Str255 pname;
    if (!name || !StoreStr255(name, pname)) return paramErr;
    return CreateFile(out, pname, folder, creator, type);
}

OSErr FindNewFolder(FileClass* out, const unsigned char* name, FileClass* folder, UInt8* created)
{
    if (created) *created = 0;
    OSErr err = FindFile(out, name, folder, kAnyFileType, kAnyFileType, kFindFolderItem);
    // Only -1 leads to creation; another error, such as an unreadable item met during the search,
    // goes back to the caller. An invalid folder also gives -1, and CreateFolder then answers
    // paramErr.
    if (err == -1) {
        err = CreateFolder(out, name, folder);
        if (!err && created) *created = 1;
    }
    if (!err) BlessFolder(out);
    return err;
}

OSErr FindNewFolder(FileClass* out, const char* name, FileClass* folder, UInt8* created)
{
    Str255 pname;
    if (!name || !StoreStr255(name, pname)) return paramErr;
    return FindNewFolder(out, pname, folder, created);
}

OSErr FindNewFile(FileClass* out, const unsigned char* name, FileClass* folder, OSType creator, OSType type,
                  UInt8* created)
{
    if (created) *created = 0;
    // Searches by name without regard to type, so an existing file is returned even when its type
    // or creator differs from those asked for.
    OSErr err = FindFile(out, name, folder, kAnyFileType, kAnyFileType, kFindFileItem);
    if (err == -1) {
        err = CreateFile(out, name, folder, creator, type);
        if (!err && created) *created = 1;
    }
    return err;
}

OSErr FindNewFile(FileClass* out, const char* name, FileClass* folder, OSType creator, OSType type,
                  UInt8* created)
{
    Str255 pname;
    if (!name || !StoreStr255(name, pname)) return paramErr;
    return FindNewFile(out, pname, folder, creator, type, created);
}

SInt64 CountFilesInFolder(FSRef* folder, const char* extension, Array<std::string>* list)
{
    if (!folder) return -1;
    if (!FSRefIsValid(folder)) return -2;
    return CountFilesInDirectory(folder->path, extension, list, 1);
}

// ---- Locks ------------------------------------------------------------------

OSErr NQCheckLock(const FSRef* item)
{
    if (!FSRefIsValid(item)) return fnfErr;
    struct statvfs vfs;
    if (statvfs(item->path, &vfs) == 0 && (vfs.f_flag & ST_RDONLY)) return -46; // vLckdErr
    if (access(item->path, W_OK) != 0) {
        if (errno == EROFS) return -46;
        if (errno == EACCES || errno == EPERM) return -45; // fLckdErr
        return OSErrFromErrno(errno);
    }
    return noErr;
}

bool CheckFileLockedVolume(FileClass* file)
{
    return !file || NQCheckLock(&file->ref) != noErr;
}

bool IsFileLocked(FileClass* file)
{
    return !file || NQCheckLock(&file->ref) != noErr;
}

bool IsVolumeLocked(SInt16 volume)
{
    if (volume < 1) return true;
    FILE* mounts = std::fopen("/proc/self/mounts", "re");
    if (!mounts) return true;
    // Each line: device, mount point (spaces and such written as \ooo), type, options...
    char* line = nullptr;
    size_t capacity = 0;
    std::string mountPoint;
    // Whole lines, however long: the options of a layered mount run long.
    for (int n = 1; getline(&line, &capacity, mounts) > 0; ++n) {
        if (n != volume) continue;
        const char* field = std::strchr(line, ' ');
        if (!field) break;
        for (const char* p = field + 1; *p && *p != ' ' && *p != '\n'; ++p) {
            // Decodes one escaped byte: \040 gives 0 * 64 + 4 * 8 + 0 = 32, a space. A first digit
            // of at most 3 keeps the value within a byte. Skipping 3 here, plus the loop's own
            // step, passes all four characters.
            if (p[0] == '\\' && p[1] >= '0' && p[1] <= '3' && p[2] >= '0' && p[2] <= '7' && p[3] >= '0' &&
                p[3] <= '7') {
                mountPoint += char((p[1] - '0') * 64 + (p[2] - '0') * 8 + (p[3] - '0'));
                p += 3;
            } else {
                mountPoint += *p;
            }
        }
        break;
    }
    std::free(line);
    std::fclose(mounts);
    struct statvfs vfs;
    if (mountPoint.empty() || statvfs(mountPoint.c_str(), &vfs) != 0) return true;
    return (vfs.f_flag & ST_RDONLY) != 0;
}

OSErr LockFileName(FileClass*, UInt8)
{
    DebugDialog("LockFileName() is broken in OS X.  We need to update it.", "", 0);
    return noErr;
}

void SwitchFileName(FileClass*, const unsigned char*) {}

void OpenGameFile(FileClass*) {}

// ---- Open items ---------------------------------------------------------------

static std::vector<FileClass*>& fileLIST()
{
    static std::vector<FileClass*> list;
    return list;
}

OSErr OpenFile(FileClass* file, UInt8 readWrite, UInt8 noFallback)
{
    if (!file) return 1;
    if (file->isOpen) return noErr;
    if (!FSRefIsValid(&file->ref)) return fnfErr;
    int fd = -1;
    if (readWrite) {
        fd = open(file->ref.path, O_RDWR | O_CLOEXEC);
        // Without noFallback a failed read-write open is tried again as read-only and still
        // reports success. The caller learns of it only later, when ReplaceOpenFile gives
        // wrPermErr.
        if (fd < 0 && noFallback) return OSErrFromErrno(errno);
    }
    if (fd < 0) fd = open(file->ref.path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return OSErrFromErrno(errno);
    // refNum is a 16-bit number, so a descriptor above 32767 would be cut to a wrong one; it is
    // closed and refused instead.
    if (fd > SHRT_MAX) {
        close(fd);
        return -1;
    }
    file->refNum = SInt16(fd);
    file->isOpen = 1;
    file->isValid = 1;
    fileLIST().push_back(file);
    return noErr;
}

OSErr OpenBundleResourceFile(FileClass* bundle)
{
    if (!bundle) return 1;
    if (bundle->isOpen) return noErr;
    if (!FSRefIsValid(&bundle->ref)) return fnfErr;
    std::string resources = std::string(bundle->ref.path) + "/Contents/Resources";
    int fd = open(resources.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return fnfErr;
    if (fd > SHRT_MAX) {
        close(fd);
        return -1;
    }
    bundle->refNum = SInt16(fd);
    bundle->isOpen = 1;
    bundle->isValid = 1;
    fileLIST().push_back(bundle);
    return noErr;
}

OSErr CloseFile(FileClass* file)
{
    if (!file) return 1;
    if (!file->isOpen) return noErr;
    std::vector<FileClass*>& list = fileLIST();
    auto it = std::find(list.begin(), list.end(), file);
    // Only descriptors this list opened are closed (the home file's is not one).
    if (it != list.end()) {
        close(file->refNum);
        list.erase(it);
    }
    file->isOpen = 0;
    file->isValid = 0;
    return noErr;
}

void DefaultFile(FileClass* file)
{
    if (!file) return;
    CloseFile(file);
    *file = homeFILE;
}

// The descriptor is closed first, and stays closed even if the removal then fails. std::remove
// also takes an empty folder, but fails on one that has items in it.
OSErr DeleteFile(FileClass* file)
{
    if (!file) return paramErr;
    CloseFile(file);
    if (std::remove(file->ref.path) != 0) return OSErrFromErrno(errno);
    return noErr;
}

enum { ioErr = -36, rfNumErr = -51, wrPermErr = -61 };

// The object's descriptor, when OpenFile opened it; -1 otherwise (the home
// file's number is not a descriptor of ours).
static int ListedDescriptor(FileClass* file)
{
    if (!file || !file->isOpen) return -1;
    std::vector<FileClass*>& list = fileLIST();
    return std::find(list.begin(), list.end(), file) != list.end() ? file->refNum : -1;
}

OSErr GetOpenFileEOF(FileClass* file, SInt64* size)
{
    int fd = ListedDescriptor(file);
    if (fd < 0) return rfNumErr;
    struct stat st;
    if (fstat(fd, &st) != 0) return ioErr;
    *size = SInt64(st.st_size);
    return noErr;
}

OSErr ReadOpenFile(FileClass* file, void* dst, SInt64 size)
{
    int fd = ListedDescriptor(file);
    if (fd < 0) return rfNumErr;
    char* p = static_cast<char*>(dst);
    for (SInt64 done = 0; done < size;) {
        // Reads at explicit offsets from the start, so the descriptor's current position does not
        // matter. Reaching the end before `size` bytes is an ioErr, and the buffer may by then be
        // partly filled. After success the position is set just past the data read.
        ssize_t n = pread(fd, p + done, size_t(size - done), off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return ioErr;
        done += n;
    }
    if (lseek(fd, off_t(size), SEEK_SET) < 0) return ioErr;
    return noErr;
}

OSErr ReplaceOpenFile(FileClass* file, const void* src, SInt64 size)
{
    int fd = ListedDescriptor(file);
    if (fd < 0) return rfNumErr;
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0) return rfNumErr;
    // Asks the descriptor for its real access mode, because a read-write request may have ended in
    // a read-only open.
    if ((flags & O_ACCMODE) == O_RDONLY) return wrPermErr;

    FILE* stream = OpenFile(file->ref.path, "wb");
    if (!stream) return ioErr;
    // A short write marks the stream, and closing it then keeps the old file.
    if (size > 0) std::fwrite(src, 1, size_t(size), stream);
    if (CloseFile(&stream) != 0) return ioErr;

    // The descriptor still reads the replaced data: move it to the new file,
    // keeping its number.
    int fresh = open(file->ref.path, (flags & O_ACCMODE) | O_CLOEXEC);
    if (fresh >= 0) {
        // dup3 closes the old descriptor and gives its number to the new file in one step, so
        // refNum stays as it is. The close-on-exec flag is passed again because a duplicate does
        // not inherit it.
        dup3(fresh, fd, O_CLOEXEC);
        close(fresh);
    }
    lseek(fd, off_t(size), SEEK_SET);
    return noErr;
}

SInt32 FileListCount()
{
    return SInt32(fileLIST().size());
}

SInt32 OpenFileCount()
{
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return 0;
    SInt32 count = 0;
    while (struct dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.') count++;
    closedir(dir);
    return count - 1; // the listing's own descriptor
}

SInt32 GetFileCreationDate(FileClass*)
{
    return -1;
}

// ---- image file types -------------------------------------------------------

namespace {

// The file types of each kind the image importer reads; the first is the
// one a file of that kind is given.
struct ImportKind
{
    const char* format;
    OSType type;
};
// Order matters where a format has several rows: TypeOfFileContents returns the first match, so a
// bmp file is given 'BMP ' and not 'BMPf'. IsImageFileOfTypes goes on through the later rows, so a
// list holding only 'BMPf' accepts that file too.
constexpr ImportKind kImportKinds[] = {
    {"png", FourCC("PNGf")}, {"jpeg", FourCC("JPEG")}, {"gif", FourCC("GIFf")},  {"tiff", FourCC("TIFF")},
    {"bmp", FourCC("BMP ")}, {"bmp", FourCC("BMPf")},  {"psd", FourCC("8BPS")},  {"pdf", FourCC("PDF ")},
    {"pdf", FourCC("pdf ")}, {"tga", FourCC("TPIC")},  {"pict", FourCC("PICT")},
};

} // namespace

// The file type a file's first bytes show, or 0.
OSType TypeOfFileContents(const char* path)
{
    const std::string format = NQP_ImageFormatOfContent(path);
    for (const ImportKind& k : kImportKinds)
        if (format == k.format) return k.type;
    return 0;
}

bool IsImageFileOfTypes(const char* path, const OSType* types, int count)
{
    if (!types || count <= 0) return false;
    const OSType* end = types + count;
    const std::string format = NQP_ImageFormatOfFile(path);
    for (const ImportKind& k : kImportKinds)
        if (format == k.format && std::find(types, end, k.type) != end) return true;
    return false;
}

// ---- type lists ----------------------------------------------------------------

NavTypeList* NewTypeList(const OSType* types, char count)
{
    NavTypeList* list = new (std::nothrow) NavTypeList();
    if (!list) {
        ErrorDialog("Sorry, a memory error has occured.", "NewTypeList()", 0, 1);
        return nullptr;
    }
    list->componentSignature = APPL.creatorCode;
    list->reserved = 0;
    // A plain char can be signed or unsigned depending on the platform. A negative count becomes
    // 0, and where char is unsigned a count such as 200 is cut to the 127 entries the array holds.
    int n = types && count > 0 ? count : 0;
    if (n > kMaxTypeListTypes) n = kMaxTypeListTypes;
    list->osTypeCount = SInt16(n);
    for (int i = 0; i < n; ++i)
        list->osType[i] = types[i];
    return list;
}

NavTypeList* NewTypeList(OSType type)
{
    return NewTypeList(&type, 1);
}

void CheckFilePath(FSRef* item)
{
    std::string roman;
    const std::string path = PathOfFSRef(item);
    // A path that cannot be put into Mac Roman is shown with its original bytes, so the alert
    // still has something to show.
    if (!UTF8ToMacRoman(path, roman)) roman = path;
    AlertDialog(roman.c_str(), "", "OK");
}

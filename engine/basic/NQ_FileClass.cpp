#include "NQ_FileClass.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>

#include "NQ_Report.h"
#include "NQ_Globals.h"
#include "NQ_MacRoman.h"
#include "NQ_Paths.h"
#include "NQ_StackClass.h"
#include "NQP_Executable.h"

FileClass homeFILE;
FileClass nqelFILE;
UInt8 nqelMODE = 0;
UInt8 homeFileSetup = 0;
FileClass desktopFOLD;

// ---- Canonical paths ----------------------------------------------------------

// The absolute form of a path with its folders resolved and its last item
// kept as it is, so that a link names the link. False when a folder on the
// way does not exist.
static bool CanonicalPath(const char* path, std::string* out)
{
    if (!path || !*path) return false;
    std::string p(path);
    if (p[0] != '/') {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd)) return false;
        p = std::string(cwd) + "/" + p;
    }
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    size_t slash = p.rfind('/');
    std::string last = p.substr(slash + 1);
    std::string parent = slash == 0 ? std::string("/") : p.substr(0, slash);
    if (last.empty() || last == "." || last == "..") {
        char* real = realpath(p.c_str(), nullptr);
        if (!real) return false;
        *out = real;
        free(real);
        return true;
    }
    char* real = realpath(parent.c_str(), nullptr);
    if (!real) return false;
    std::string folder(real);
    free(real);
    *out = (folder == "/" ? std::string() : folder) + "/" + last;
    return true;
}

static bool SetRefPath(FSRef* ref, const std::string& path)
{
    std::memset(ref, 0, sizeof *ref);
    if (path.size() >= sizeof ref->path) return false;
    std::memcpy(ref->path, path.data(), path.size());
    return true;
}

static bool IsDirectory(const std::string& path)
{
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// ---- FileClass --------------------------------------------------------------

FileClass::FileClass()
{
    std::memset(&ref, 0, sizeof ref);
    refNum = 0;
    std::memset(&info, 0, sizeof info);
    std::memset(&catInfo, 0, sizeof catInfo);
    Init();
}

FileClass::FileClass(const FileClass& other) : FileClass()
{
    *this = other;
}

FileClass& FileClass::operator=(const FileClass& other)
{
    if (this == &other) return *this;
    ref = other.ref;
    refNum = other.refNum;
    info = other.info;
    isOpen = other.isOpen;
    isFolder = other.isFolder;
    wasAlias = other.wasAlias;
    isValid = other.isValid;
    return *this;
}

void FileClass::Init()
{
    isOpen = 0;
    isFolder = 0;
    wasAlias = 0;
    isValid = 0;
}

OSErr FileClass::GetInfo(FileInfo* out)
{
    FileInfo* target = out ? out : &info;
    struct stat st;
    // An item that vanished since it was listed is not found, not a reason to
    // end the program.
    if (!ref.path[0] || lstat(ref.path, &st) != 0) return fnfErr;
    wasAlias = 0;
    if (S_ISLNK(st.st_mode)) {
        char* real = realpath(ref.path, nullptr);
        if (!real) return fnfErr;
        bool fits = SetRefPath(&ref, real);
        free(real);
        if (!fits || stat(ref.path, &st) != 0) return fnfErr;
        wasAlias = 1;
    }
    isFolder = S_ISDIR(st.st_mode) ? 1 : 0;
    catInfo.nodeFlags = isFolder ? kFSNodeIsDirectoryMask : 0;
    target->fileType = kAnyFileType;
    target->fileCreator = kAnyFileType;
    return noErr;
}

OSErr FileClass::GetName(unsigned char* name)
{
    return FSRefGetName(&ref, name);
}

OSErr FileClass::GetFolderName()
{
    return noErr;
}

OSErr BlessFolder(FileClass* file)
{
    if (file) {
        file->isFolder = 1;
        file->isValid = 1;
    }
    return noErr;
}

OSErr GetSubDirectory(FileClass* file)
{
    if (file && file->isFolder) return noErr;
    ErrorDialog("The FileClass is not a folder.", "GetSubDirectory()", 0, 1);
    return paramErr;
}

void GetFolderParentID(FileClass*) {}

// ---- FolderIterator ---------------------------------------------------------

FolderIterator::FolderIterator() : whichInfo(0), catInfo(), itemRef(), isOpen(0), next(0) {}

FolderIterator::FolderIterator(FileClass* folder) : FolderIterator()
{
    if (folder) Init(&folder->ref);
}

FolderIterator::FolderIterator(FSRef* folder) : FolderIterator()
{
    if (folder) Init(folder);
}

FolderIterator::~FolderIterator()
{
    Dispose();
}

OSErr FolderIterator::Init(FSRef* folder)
{
    Dispose();
    whichInfo = kFSCatInfoNodeFlags | kFSCatInfoFinderInfo;
    if (!folder || !folder->path[0]) return paramErr;
    DIR* dir = opendir(folder->path);
    if (!dir) return OSErrFromErrno(errno);
    std::vector<std::pair<std::string, std::string>> named; // (Mac Roman, on disk)
    while (struct dirent* entry = readdir(dir)) {
        if (!std::strcmp(entry->d_name, ".") || !std::strcmp(entry->d_name, "..")) continue;
        std::string macName;
        if (DiskNameToMacRoman(entry->d_name, &macName)) named.emplace_back(macName, entry->d_name);
    }
    closedir(dir);
    std::sort(named.begin(), named.end());
    for (auto& n : named)
        items.push_back(std::move(n.second));
    folderPath = folder->path;
    if (folderPath == "/") folderPath.clear();
    next = 0;
    isOpen = 1;
    return noErr;
}

OSErr FolderIterator::Next(FSRef* out)
{
    if (!isOpen) return -1;
    OSErr result = errFSNoMoreItems;
    while (next < items.size()) {
        std::string path = folderPath + "/" + items[next++];
        FSRef ref = FSRefOfPath(path.c_str());
        if (!ref.path[0]) continue; // gone since the folder was read
        itemRef = ref;
        struct stat st;
        catInfo.nodeFlags = stat(ref.path, &st) == 0 && S_ISDIR(st.st_mode) ? kFSNodeIsDirectoryMask : 0;
        result = noErr;
        break;
    }
    if (out) *out = itemRef;
    return result;
}

void FolderIterator::Dispose()
{
    items.clear();
    folderPath.clear();
    next = 0;
    isOpen = 0;
}

// ---- References and paths ---------------------------------------------------

bool FSRefIsValid(const FSRef* ref)
{
    struct stat st;
    return ref && ref->path[0] && lstat(ref->path, &st) == 0;
}

std::string PathOfFSRef(const FSRef* ref)
{
    if (!FSRefIsValid(ref)) return std::string();
    return std::string(ref->path);
}

FSRef FSRefOfPath(const char* path)
{
    FSRef ref;
    std::memset(&ref, 0, sizeof ref);
    std::string canonical;
    struct stat st;
    if (CanonicalPath(path, &canonical) && lstat(canonical.c_str(), &st) == 0) SetRefPath(&ref, canonical);
    return ref;
}

FileClass FileClassOfPath(const char* path)
{
    FileClass file;
    file.ref = FSRefOfPath(path);
    return file;
}

FSRef FSRefOfFileInDirectory(const char* name, const std::string& folder)
{
    std::string path;
    if (FileExistsInDirectory(name, folder) && JoinPathName(folder, name, &path))
        return FSRefOfPath(path.c_str());
    FSRef ref;
    std::memset(&ref, 0, sizeof ref);
    return ref;
}

OSErr GetFolderParent(FSRef* item, FSRef* parent)
{
    if (!item || !parent || !item->path[0]) return paramErr;
    std::string path = std::string(item->path) + "/..";
    char* real = realpath(path.c_str(), nullptr); // a plain file cannot take "/.."
    if (!real) return OSErrFromErrno(errno);
    std::string folder(real);
    free(real);
    FSRef ref = FSRefOfPath(folder.c_str());
    if (!ref.path[0]) return fnfErr;
    *parent = ref;
    return noErr;
}

SInt16 GetParentFolder(FSRef* item, FileClass* out)
{
    if (!out) return paramErr;
    FSRef parent;
    OSErr err = GetFolderParent(item, &parent);
    if (err) return err;
    out->ref = parent;
    BlessFolder(out);
    return noErr;
}

OSErr FSRefGetName(const FSRef* ref, unsigned char* name)
{
    if (!name) return paramErr;
    name[0] = 0;
    if (!FSRefIsValid(ref)) return fnfErr;
    std::string path(ref->path);
    std::string macName;
    if (!DiskNameToMacRoman(path.substr(path.rfind('/') + 1), &macName) || macName.size() > 255) return -37;
    name[0] = UInt8(macName.size());
    std::memcpy(name + 1, macName.data(), macName.size());
    return noErr;
}

// ---- Special folders ----------------------------------------------------------

static std::string AbsoluteEnv(const char* name)
{
    const char* value = std::getenv(name);
    return value && value[0] == '/' ? std::string(value) : std::string();
}

static std::string HomePath()
{
    std::string home = AbsoluteEnv("HOME");
    if (!home.empty()) return home;
    struct passwd pw;
    struct passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &pw, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return found->pw_dir;
    return std::string();
}

std::string GetUserDataPath()
{
    std::string data = AbsoluteEnv("XDG_DATA_HOME");
    if (!data.empty()) return data;
    std::string home = HomePath();
    return home.empty() ? home : home + "/.local/share";
}

// The desktop folder as the user's XDG folders file names it.
static std::string DesktopFromUserDirs(const std::string& home)
{
    std::string config = AbsoluteEnv("XDG_CONFIG_HOME");
    if (config.empty()) config = home + "/.config";
    std::ifstream file(config + "/user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_DESKTOP_DIR=\"";
    while (std::getline(file, line)) {
        if (line.compare(0, key.size(), key) != 0 || line.size() < key.size() + 1 || line.back() != '"')
            continue;
        std::string value = line.substr(key.size(), line.size() - key.size() - 1);
        if (value.compare(0, 6, "$HOME/") == 0) return home + value.substr(5);
        if (!value.empty() && value[0] == '/') return value;
    }
    return home + "/Desktop";
}

// Makes every missing folder of an absolute path with mode 0700.
static bool MakeFolders(const std::string& path)
{
    if (IsDirectory(path)) return true;
    size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return false;
    if (!MakeFolders(path.substr(0, slash))) return false;
    return mkdir(path.c_str(), 0700) == 0 || (errno == EEXIST && IsDirectory(path));
}

static bool SetFolder(FileClass* folder, const std::string& path)
{
    folder->ref = FSRefOfPath(path.c_str());
    if (!folder->ref.path[0] || !IsDirectory(folder->ref.path)) return false;
    BlessFolder(folder);
    return true;
}

Boolean FindApplicationSupportFolder(FileClass* folder, UInt8 allUsers)
{
    if (!folder) return 0;
    folder->isValid = 0;
    std::string path;
    if (allUsers) {
        // The first system data folder; a user cannot make it.
        const char* dirs = std::getenv("XDG_DATA_DIRS");
        std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
        path = list.substr(0, list.find(':'));
        if (path.empty() || path[0] != '/' || !IsDirectory(path)) return 0;
    } else {
        path = GetUserDataPath();
        if (path.empty() || !MakeFolders(path)) return 0;
    }
    SetFolder(folder, path);
    return folder->isValid;
}

void FindDesktopFolder(FileClass* folder)
{
    if (!folder) return;
    std::string home = HomePath();
    // Many desktops have no Desktop folder: the home folder serves instead.
    if (!home.empty() && (SetFolder(folder, DesktopFromUserDirs(home)) || SetFolder(folder, home))) return;
    ErrorDialog("Unable to locate the Desktop folder.", SInt16(fnfErr), 0, 1);
}

std::string GetDesktopPath()
{
    FileClass desktop;
    FindDesktopFolder(&desktop);
    return PathOfFSRef(&desktop.ref);
}

namespace {
// The private temporary folder of this run; removed when the run ends.
struct TemporaryFolder
{
    std::string path;
    pid_t owner = 0;
    ~TemporaryFolder()
    {
        if (path.empty() || owner != getpid()) return;
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};
TemporaryFolder temporaryFOLD;
} // namespace

void FindTemporaryFolder(FileClass* folder)
{
    if (!folder) return;
    if (temporaryFOLD.path.empty() || !IsDirectory(temporaryFOLD.path)) {
        // Others may write predictable names into a shared folder: make our own.
        std::string base = AbsoluteEnv("XDG_RUNTIME_DIR");
        if (!IsDirectory(base)) base = AbsoluteEnv("TMPDIR");
        if (!IsDirectory(base)) base = "/tmp";
        std::string templ = base + "/tarn-level-editor-XXXXXX";
        if (mkdtemp(templ.data())) {
            temporaryFOLD.path = templ;
            temporaryFOLD.owner = getpid();
        }
    }
    if (!temporaryFOLD.path.empty() && SetFolder(folder, temporaryFOLD.path)) return;
    ErrorDialog("Unable to locate the Temporary folder.", "", 0, 1);
}

std::string GetApplicationSupportPath(const char* name)
{
    FileClass support;
    // Without the folder the result is an error, never a folder at the root.
    if (!FindApplicationSupportFolder(&support, 0)) return std::string();
    char applName[256];
    if (!name) {
        std::memcpy(applName, APPL.name + 1, APPL.name[0]);
        applName[APPL.name[0]] = 0;
        name = applName;
    }
    return GetNewDirectory(name, PathOfFSRef(&support.ref), nullptr);
}

std::string GetPreferencesPath()
{
    return GetApplicationSupportPath(nullptr);
}

// ---- Bundle and home file ----------------------------------------------------

// The bundle is the install prefix: the nearest folder, from the executable's
// own folder upwards, that holds Contents/Resources. Installed, that is the
// prefix (the program in <prefix>/Contents/MacOS or <prefix>/bin); in the
// build tree it is the build folder, which holds the copied resources, for
// the program and the test programs alike.
std::string GetBundlePath()
{
    static const std::string bundle = NQP_BundleFolder();
    return bundle;
}

std::string GetResourcesPath()
{
    return GetBundlePath() + "/" + "Contents" + "/" + "Resources";
}

void SetUpHomeFile()
{
    if (homeFileSetup) return;
    homeFILE.refNum = 0; // resources are plain files: there is no open resource file
    homeFILE.isOpen = 1;
    if (APPL.bundleApp) {
        std::string bundle = GetBundlePath();
        homeFILE.ref = FSRefOfPath(bundle.c_str());
        BlessFolder(&homeFILE);
    }
    if (!nqelMODE) nqelFILE = homeFILE;
    homeFileSetup = 1;
    homeFOLD = PathOfFSRef(&homeFILE.ref) + "/..";
}

// ---- Default folder and working directory -----------------------------------

// The default folder for calls that take none; unset means the working directory.
static FSRef defaultFOLD;

static FSRef CurrentDefault()
{
    if (defaultFOLD.path[0]) return defaultFOLD;
    char cwd[PATH_MAX];
    return getcwd(cwd, sizeof cwd) ? FSRefOfPath(cwd) : FSRef();
}

OSErr NQSetDefault(const FSRef* folder, FSRef* previous)
{
    if (!folder) return paramErr;
    struct stat st;
    if (!folder->path[0] || stat(folder->path, &st) != 0) return fnfErr;
    if (!S_ISDIR(st.st_mode)) return dirNFErr;
    if (previous) {
        FSRef current = CurrentDefault();
        if (!current.path[0]) return fnfErr;
        *previous = current;
    }
    defaultFOLD = *folder;
    return noErr;
}

bool SwitchToFolder(const char* path)
{
    if (!path || !*path) return false;
    FSRef folder = FSRefOfPath(path);
    NQSetDefault(&folder, nullptr);
    // As on the Mac, only a path that cannot be used at all is a failure.
    if (chdir(path) != 0) return true;
    return true;
}

bool SwitchToFolder(const FSRef* folder)
{
    if (NQSetDefault(folder, nullptr) != noErr) return false;
    return chdir(folder->path) == 0;
}

bool SwitchToFileParent(const FSRef* file)
{
    if (!file) return false;
    return SwitchToFileParent(file->path);
}

bool SwitchToFileParent(const char* path)
{
    if (!path) return false;
    std::string p(path);
    size_t slash = p.rfind('/');
    if (slash == std::string::npos) return false;
    return SwitchToFolder(slash == 0 ? "/" : p.substr(0, slash).c_str());
}

void RealignCWD()
{
    FSRef folder = CurrentDefault();
    if (!folder.path[0])
        ErrorDialog("Can't get url", "", 0, 1);
    else if (chdir(folder.path) != 0)
        return;
}

void RealignDefaultFolder()
{
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd)) defaultFOLD = FSRefOfPath(cwd);
}

// ---- Descriptors --------------------------------------------------------------

OSErr GetAEDescFromFSRef(AEDesc* out, const FSRef* ref)
{
    if (!out || !ref) return paramErr;
    if (!FSRefIsValid(ref) || !std::memchr(ref->path, 0, sizeof ref->path)) return fnfErr;
    FSRef* copy = new (std::nothrow) FSRef(*ref);
    if (!copy) return memFullErr;
    *out = AEDesc{typeFSRef, copy};
    return noErr;
}

OSErr GetFSRefFromAEDesc(FSRef* out, const AEDesc* desc)
{
    if (!out || !desc) return paramErr;
    if (desc->descriptorType != typeFSRef && desc->descriptorType != typeFSS) return errAECoercionFail;
    const FSRef* ref = static_cast<const FSRef*>(desc->dataHandle);
    // A path must end within the reference and name something: an empty
    // reference is never handed back as a success.
    if (!ref || !std::memchr(ref->path, 0, sizeof ref->path) || !FSRefIsValid(ref)) return fnfErr;
    *out = *ref;
    return noErr;
}

// ---- More folders and the bundle ------------------------------------------------

static bool WritableFolder(const std::string& path)
{
    return IsDirectory(path) && access(path.c_str(), W_OK) == 0;
}

void FindSharedFolder(FileClass* folder)
{
    if (folder) {
        folder->isValid = 0;
        const char* dirs = std::getenv("XDG_DATA_DIRS");
        std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
        for (size_t start = 0; start <= list.size();) {
            size_t end = list.find(':', start);
            if (end == std::string::npos) end = list.size();
            std::string path = list.substr(start, end - start);
            start = end + 1;
            if (path.empty() || path[0] != '/') continue;
            if ((WritableFolder(path) || (!IsDirectory(path) && MakeFolders(path))) &&
                SetFolder(folder, path))
                return;
        }
    }
    ErrorDialog("Unable to locate the Shared folder.", "", 0, 1);
}

void FindPreferencesFolder(FileClass* folder, UInt8 allUsers)
{
    OSErr err = fnfErr;
    if (folder) {
        folder->isValid = 0;
        std::string path;
        if (allUsers) {
            const char* dirs = std::getenv("XDG_CONFIG_DIRS");
            std::string list = dirs && *dirs ? dirs : "/etc/xdg";
            path = list.substr(0, list.find(':'));
        } else {
            path = AbsoluteEnv("XDG_CONFIG_HOME");
            if (path.empty()) {
                std::string home = HomePath();
                if (!home.empty()) path = home + "/.config";
            }
        }
        if (!path.empty() && path[0] == '/') {
            errno = 0;
            if (MakeFolders(path) && SetFolder(folder, path)) return;
            if (errno) err = OSErrFromErrno(errno);
        }
    }
    ErrorDialog("Unable to locate the Preferences folder.", SInt16(err), 0, 1);
}

std::string UnicodePath(const std::string& macRomanPath)
{
    return MacRomanToUTF8(macRomanPath);
}

void GetApplicationBundleLocation(FileClass* bundle, FileClass*)
{
    if (!bundle || !FSRefIsValid(&bundle->ref)) {
        ErrorDialog("The file URL is nil.", "GetApplicationBundleLocation()", 0, 1);
        return;
    }
    bundle->ref = FSRefOfPath(bundle->ref.path);
}

OSErr GetBundleResourceFile(FileClass* bundle)
{
    char executable[kFSRefPathSize];
    bool found = false;
    if (bundle && FSRefIsValid(&bundle->ref)) {
        std::string own = GetBundlePath();
        if (!own.empty() && FSRefOfPath(own.c_str()).path == std::string(bundle->ref.path)) {
            ssize_t n = readlink("/proc/self/exe", executable, sizeof executable - 1);
            if (n > 0) executable[n] = 0;
            found = n > 0;
        } else {
            found = NQP_ResolveExecutable(bundle->ref.path, executable, sizeof executable) == 0;
        }
    }
    FSRef ref;
    if (found) ref = FSRefOfPath(executable);
    if (!found || !ref.path[0]) {
        AlertDialog("The fileUrl is nil.", "", "OK");
        return fnfErr;
    }
    bundle->ref = ref;
    return noErr;
}

std::string ApplescriptPath(const std::string&)
{
    return std::string();
}

OSErr FindOnDiskByCreator(OSType, OSType, FileClass*)
{
    return fnfErr;
}

OSErr FindInFolderByCreator(FileClass*, OSType, OSType, FileClass*)
{
    return fnfErr;
}

OSErr GetFolderNameFromDirID(SInt16, SInt32, unsigned char*)
{
    return noErr;
}

// ---- Working-directory and default-folder stacks ------------------------------

Stack<CWDPath>* GetCWDStack()
{
    static Stack<CWDPath>* stack = nullptr;
    if (!stack) stack = new (std::nothrow) Stack<CWDPath>(kCWDStackSize);
    if (!stack || !stack->capacity) ErrorDialog("Not enough memory to allocate CWDStack", "", 0, 1);
    return stack;
}

Stack<FSRef>* GetDefaultFolderStack()
{
    static Stack<FSRef>* stack = nullptr;
    if (!stack) stack = new (std::nothrow) Stack<FSRef>(kCWDStackSize);
    if (!stack || !stack->capacity) ErrorDialog("Not enough memory to allocate DefaultFolderStack", "", 0, 1);
    return stack;
}

void PushCWD()
{
    CWDPath entry;
    // A directory whose path is too long is pushed empty, so that pushes and
    // pops still pair.
    if (!getcwd(entry.path, sizeof entry.path)) entry.path[0] = 0;
    if (Stack<CWDPath>* stack = GetCWDStack()) stack->Push(entry);
}

OSErr PopCWD()
{
    Stack<CWDPath>* stack = GetCWDStack();
    CWDPath entry;
    if (!stack || !stack->Pop(&entry)) return -1;
    if (!entry.path[0] || chdir(entry.path) != 0) return fnfErr;
    return noErr;
}

void PushDefaultFolder()
{
    if (Stack<FSRef>* stack = GetDefaultFolderStack()) stack->Push(CurrentDefault());
}

OSErr PopDefaultFolder()
{
    Stack<FSRef>* stack = GetDefaultFolderStack();
    FSRef entry;
    if (!stack || !stack->Pop(&entry)) return -1;
    return NQSetDefault(&entry, nullptr) == noErr ? noErr : fnfErr;
}

void PushDirectory()
{
    PushCWD();
    PushDefaultFolder();
}

OSErr PopDirectory()
{
    OSErr cwd = PopCWD();
    OSErr folder = PopDefaultFolder();
    return cwd != noErr ? cwd : folder;
}

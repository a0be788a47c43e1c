/*
 * Stands in for the Mac bundle and Launch Services calls using plain folders, Info.plist files and
 * desktop entries. ActivateBundleResources sets up the shared folder URLs and
 * DeactivateBundleResources releases them. ReadBundleInfo is the base of the type queries:
 * LSGetApplicationTypeCreator turns its strings into four-character codes, and LSIsApplication
 * judges by them and by file modes. LSFindApplicationForInfo first follows the Exec lines of
 * desktop entries up to an enclosing application folder, then looks in a few fixed places, putting
 * each candidate through IsWantedApplication.
 */
#include "NQ_OSXFrameworks.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "NQ_Report.h"
#include "NQ_Globals.h"

#include "NQ_FileClass.h"
#include "NQ_Files.h"
#include "NQ_MacRoman.h"
#include "NQ_PLISTs.h"
#include "NQ_Paths.h"

// A bundle or folder reference: the folder's POSIX path.
struct OpaqueCFURL
{
    std::string path;
};
struct OpaqueCFBundle
{
    std::string path;
};

FSRef appFileREF;

namespace {
// Static storage for the program's own bundle. appBundleREF points at it, so that reference is
// cleared and never deleted.
OpaqueCFBundle mainBundle;

std::string BundlePath()
{
    return GetBundlePath();
}

CFURLRef NewURL(const std::string& path)
{
    return new OpaqueCFURL{path};
}

void ReleaseURL(CFURLRef& url)
{
    delete url;
    url = nullptr;
}
} // namespace

// The pointer belongs to the URL and lasts until it is released or its path changes. A null URL
// gives an empty string, so callers need no check.
const char* URLPath(CFURLRef url)
{
    return url ? url->path.c_str() : "";
}

void ActivateBundleResources(CFBundleRef bundle)
{
    mainBundle.path = BundlePath();
    appBundleREF = mainBundle.path.empty() ? nullptr : &mainBundle;
    // A null argument means the program's own bundle. An error is reported only when that has no
    // path either.
    if (!bundle) bundle = appBundleREF;
    if (!bundle) {
        ErrorDialog("CFBundleGetMainBundle() failed.", "ActivateBundleResources()", 0, 1);
        return;
    }
    // These globals own their URLs and are overwritten without a release, so a second activation
    // must come after DeactivateBundleResources.
    appFolderURL = NewURL(bundle->path);
    resourcesFoldURL = NewURL(bundle->path + "/Contents/Resources");
    const std::string resources = resourcesFoldURL->path;
    appFileREF = FSRefOfPath(bundle->path.c_str());
    resourcesFOLD = resources;
    SwitchToFolder(resourcesFOLD.c_str());
    fontsFoldURL = NewURL(resources + "/Fonts");
    soundsFoldURL = NewURL(resources + "/Sounds");
    musicFoldURL = NewURL(resources + "/Music");
    layoutsFoldURL = NewURL(resources + "/Layouts");
}

void DeactivateBundleResources()
{
    // The reference is only cleared, since it points at static storage, while the URLs below were
    // made with new and are deleted. The null checks make a repeated call harmless.
    appBundleREF = nullptr;
    if (appFolderURL) ReleaseURL(appFolderURL);
    if (resourcesFoldURL) ReleaseURL(resourcesFoldURL);
    if (fontsFoldURL) ReleaseURL(fontsFoldURL);
    if (layoutsFoldURL) ReleaseURL(layoutsFoldURL);
    if (musicFoldURL) ReleaseURL(musicFoldURL);
    if (soundsFoldURL) ReleaseURL(soundsFoldURL);
}

// ---- system questions with no counterpart ------------------------------------------

OSStatus LoadFrameworkBundle(const char*, CFBundleRef* bundle)
{
    if (bundle) *bundle = nullptr;
    return -4960;
}

static Byte bsdLoaded = 0;

OSStatus InitBSD()
{
    bsdLoaded = 1;
    return 0;
}

void ImportLaunchServicesFramework() {}

int sysctlbyname_with_pid(const char*, int, void*, size_t*, void*, size_t)
{
    // No such interface: every name is unknown.
    errno = ENOENT;
    return -1;
}

int is_pid_native(int pid)
{
    size_t size = sizeof(int);
    int answer = 0;
    // An unknown name is taken to mean that no translation exists, so the process counts as native
    // (1); another error gives -1.
    if (sysctlbyname_with_pid("sysctl.proc_native", pid, &answer, &size, nullptr, 0) == -1)
        return errno == ENOENT ? 1 : -1;
    return answer;
}

Boolean InRosetta()
{
    static int cached = -1;
    // The answer can't change while the program runs, so it is worked out once, with -1 marking it
    // as not yet asked. The query fails with ENOENT, is_pid_native gives 1, and the cached value
    // becomes 0.
    if (cached == -1) cached = !is_pid_native(0);
    return Boolean(cached);
}

// ---- bundles and Launch Services ---------------------------------------------------

bool ReadBundleInfo(const char* path, BundleInfo* info)
{
    if (!path || !*path) return false;
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    const std::string plist = std::string(path) + "/Contents/Info.plist";
    // A folder counts as a bundle when it holds a regular file at Contents/Info.plist; its own
    // name plays no part.
    if (stat(plist.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (!info) return true;
    *info = BundleInfo{};
    FILE* file = OpenFile(plist.c_str(), "rb");
    // A plist that exists but can't be opened still makes this a bundle. Info then keeps its
    // default values, so callers must look at readable before they rely on the strings.
    if (!file) return true;
    PlistTag tree;
    info->readable = tree.LoadFile(file) == 0;
    CloseFile(&file);
    if (info->readable) {
        // GetString255 fills a Pascal string: byte 0 holds the length and the text starts at byte
        // 1. A missing key leaves its field empty, which CodeOfText later turns into kAnyFileType.
        Str255 text;
        if (tree.GetString255("CFBundlePackageType", text, 0))
            info->packageType.assign(reinterpret_cast<const char*>(text + 1), text[0]);
        if (tree.GetString255("CFBundleSignature", text, 0))
            info->signature.assign(reinterpret_cast<const char*>(text + 1), text[0]);
    }
    tree.DeleteChildren();
    return true;
}

static OSType CodeOfText(const std::string& text)
{
    // A code needs exactly four bytes, packed with the first one highest: "APPL" becomes
    // 0x4150504C. The casts through UInt8 keep bytes above 127 from being sign-extended over their
    // neighbours.
    if (text.size() != 4) return kAnyFileType;
    return (OSType(UInt8(text[0])) << 24) | (OSType(UInt8(text[1])) << 16) | (OSType(UInt8(text[2])) << 8) |
           OSType(UInt8(text[3]));
}

OSStatus LSGetApplicationTypeCreator(const FSRef* item, OSType* type, OSType* creator)
{
    if (!item || !FSRefIsValid(item)) return kLSApplicationNotFoundErr;
    OSType foundType = 0, foundCreator = kAnyFileType;
    BundleInfo info;
    struct stat st;
    // A bundle answers from its plist. A plain file is typed by its contents and keeps
    // kAnyFileType as creator, since it has no signature to read.
    if (ReadBundleInfo(item->path, &info)) {
        if (!info.readable) return kLSApplicationNotFoundErr;
        foundType = CodeOfText(info.packageType);
        foundCreator = CodeOfText(info.signature);
    } else if (stat(item->path, &st) == 0 && S_ISREG(st.st_mode)) {
        foundType = TypeOfFileContents(item->path);
        if (!foundType) return kLSApplicationNotFoundErr;
    } else {
        return kLSApplicationNotFoundErr;
    }
    // The outputs are written only on success, so on an error the caller's values stay as they
    // were.
    if (type) *type = foundType;
    if (creator) *creator = foundCreator;
    return noErr;
}

namespace {

// A desktop entry larger than this is not one.
constexpr off_t kMaxDesktopEntrySize = 64 * 1024;

// The value of a desktop entry's string key with its escapes (\s \n \t \r \\)
// undone; false for an unknown escape.
bool UnescapeEntryValue(const std::string& raw, std::string* out)
{
    out->clear();
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\') {
            out->push_back(raw[i]);
            continue;
        }
        // Steps to the character after the backslash; a backslash at the very end has none, and
        // the value is refused.
        if (++i == raw.size()) return false;
        switch (raw[i]) {
        case 's':
            out->push_back(' ');
            break;
        case 'n':
            out->push_back('\n');
            break;
        case 't':
            out->push_back('\t');
            break;
        case 'r':
            out->push_back('\r');
            break;
        case '\\':
            out->push_back('\\');
            break;
        default:
            return false;
        }
    }
    return true;
}

// The program of an Exec line: its first word, quoted or not. False when the
// line is malformed (an unclosed quote, a bad escape inside quotes).
bool ExecProgram(const std::string& exec, std::string* program)
{
    program->clear();
    size_t i = exec.find_first_not_of(' ');
    if (i == std::string::npos) return false;
    if (exec[i] != '"') {
        // An unquoted program ends at the first space, so "/usr/bin/tool %f" gives /usr/bin/tool.
        // Quotes, backslashes, backticks and dollar signs need quoting, so a word that holds one
        // is refused.
        const size_t end = exec.find(' ', i);
        *program = exec.substr(i, end == std::string::npos ? std::string::npos : end - i);
        return program->find_first_of("\"'\\`$") == std::string::npos;
    }
    for (++i; i < exec.size(); ++i) {
        const char c = exec[i];
        // The closing quote must also end the word: "/opt/My App/run" followed by a space and
        // arguments gives /opt/My App/run, while text joined directly to the quote makes the line
        // malformed.
        if (c == '"') return i + 1 == exec.size() || exec[i + 1] == ' ';
        if (c == '\\') {
            if (++i == exec.size()) return false;
            // Inside quotes a backslash may stand before a double quote, backtick, dollar sign or
            // backslash. This is a second layer of escapes, applied after UnescapeEntryValue has
            // undone the first.
            if (std::strchr("\"`$\\", exec[i]) == nullptr) return false;
            program->push_back(exec[i]);
        } else if (c == '`' || c == '$') {
            return false;
        } else {
            program->push_back(c);
        }
    }
    return false;
}

// The program an entry's Exec key names, when the entry reads as one.
bool DesktopEntryProgram(const std::string& path, std::string* program)
{
    struct stat st;
    // The size is checked before reading because the whole file goes into memory, and the
    // regular-file test keeps a pipe or device from blocking the read.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxDesktopEntrySize)
        return false;
    FILE* file = OpenFile(path.c_str(), "rb");
    if (!file) return false;
    std::string text(size_t(st.st_size), '\0');
    const size_t n = std::fread(text.data(), 1, text.size(), file);
    CloseFile(&file);
    // The text is cut to what was really read, in case the file shrank after its size was taken.
    text.resize(n);
    if (text.find('\0') != std::string::npos) return false;
    bool inMainGroup = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            // Other groups, such as those for extra actions, can carry Exec keys of their own, so
            // keys count only inside the main group.
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup) continue;
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        std::string key = line.substr(0, equals);
        // Spaces on either side of the equals sign are not part of the key or value, so "Exec =
        // /bin/x" reads like "Exec=/bin/x".
        while (!key.empty() && key.back() == ' ')
            key.pop_back();
        if (key != "Exec") continue;
        const size_t valueStart = line.find_first_not_of(' ', equals + 1);
        std::string value;
        if (!UnescapeEntryValue(valueStart == std::string::npos ? std::string() : line.substr(valueStart),
                                &value))
            return false;
        // The first Exec key of the main group decides, even when it is malformed; later ones are
        // not tried.
        return ExecProgram(value, program);
    }
    return false;
}

bool IsExecutableFile(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Whether the folder is the application asked for.
bool IsWantedApplication(const std::string& folder, OSType creator, const std::string& name)
{
    const size_t slash = folder.rfind('/');
    const std::string item = slash == std::string::npos ? folder : folder.substr(slash + 1);
    std::string roman;
    if (!UTF8ToMacRoman(item, roman)) return false;
    // With no name given the item must end in ".app" with at least one character before it. A
    // given name must match the whole item exactly, both sides being Mac Roman.
    if (name.empty() ? roman.size() < 5 || roman.compare(roman.size() - 4, 4, ".app") != 0 : roman != name)
        return false;
    FSRef ref = FSRefOfPath(folder.c_str());
    OSType type = 0, signature = 0;
    return LSGetApplicationTypeCreator(&ref, &type, &signature) == noErr && type == FourCC("APPL") &&
           signature == creator;
}

// The application folder an entry's program lies in.
bool ApplicationOfProgram(const std::string& program, OSType creator, const std::string& name,
                          std::string* app)
{
    if (program.empty() || program[0] != '/' || !IsExecutableFile(program)) return false;
    std::string folder = program;
    // Climbs one folder at a time and takes the innermost match: /opt/Foo.app/Contents/bin/foo
    // tries bin, then Contents, then Foo.app. Reaching the root ends the search.
    for (;;) {
        const size_t slash = folder.rfind('/');
        if (slash == std::string::npos || slash == 0) return false;
        folder.erase(slash);
        if (IsWantedApplication(folder, creator, name)) {
            *app = folder;
            return true;
        }
    }
}

std::vector<std::string> ApplicationsFolders()
{
    std::vector<std::string> folders;
    const std::string data = GetUserDataPath();
    // The user's own folder comes first, so an entry there wins over a system-wide one.
    if (!data.empty()) folders.push_back(data + "/applications");
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::string list = dirs && *dirs ? dirs : "/usr/local/share/:/usr/share/";
    size_t start = 0;
    // Splits the list at its colons. An empty piece, as from two colons in a row or one at the
    // end, is dropped below together with relative paths.
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        std::string dir = list.substr(start, end - start);
        start = end + 1;
        while (dir.size() > 1 && dir.back() == '/')
            dir.pop_back();
        if (!dir.empty() && dir[0] == '/') folders.push_back(dir + "/applications");
    }
    return folders;
}

std::vector<std::string> SortedEntries(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        // Names starting with a dot are left out, which also removes the "." and ".." entries.
        while (struct dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') names.push_back(entry->d_name);
        closedir(dir);
    }
    // readdir gives no set order, so sorting makes the choice among several matches the same on
    // every run.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

OSStatus LSFindApplicationForInfo(OSType creator, const char* name, FSRef* app)
{
    const std::string wanted = name ? name : "";
    std::string found;
    for (const std::string& folder : ApplicationsFolders()) {
        for (const std::string& entry : SortedEntries(folder)) {
            // Nine characters is the shortest name with something before ".desktop".
            if (entry.size() < 9 || entry.compare(entry.size() - 8, 8, ".desktop") != 0) continue;
            std::string program;
            // found is set only when both steps succeed, so the test after this loop can tell a
            // match from a folder that ran out of entries.
            if (DesktopEntryProgram(folder + "/" + entry, &program) &&
                ApplicationOfProgram(program, creator, wanted, &found))
                break;
        }
        if (!found.empty()) break;
    }
    // No desktop entry led to the application, so the search goes on beside this program's bundle,
    // then inside it, then in the Applications folder under HOME.
    if (found.empty()) {
        std::vector<std::string> places;
        const std::string bundle = GetBundlePath();
        if (!bundle.empty()) {
            // The folder that holds the bundle.
            const size_t slash = bundle.rfind('/');
            places.push_back(slash == std::string::npos ? std::string()
                             : slash == 0               ? std::string("/")
                                                        : bundle.substr(0, slash));
            places.push_back(bundle);
        }
        const char* home = std::getenv("HOME");
        if (home && *home == '/') places.push_back(std::string(home) + "/Applications");
        for (const std::string& place : places) {
            if (place.empty()) continue;
            std::vector<std::string> candidates;
            // A known name needs just one path per place. It is Mac Roman, so JoinPathName builds
            // the path, and if that fails the place offers no candidate. Without a name, every
            // visible item is tried.
            if (!wanted.empty()) {
                std::string path;
                if (JoinPathName(place, reinterpret_cast<const unsigned char*>(wanted.data()), wanted.size(),
                                 &path))
                    candidates.push_back(path);
            } else {
                for (const std::string& item : SortedEntries(place))
                    candidates.push_back(place + "/" + item);
            }
            for (const std::string& candidate : candidates)
                if (IsWantedApplication(candidate, creator, wanted)) {
                    found = candidate;
                    break;
                }
            if (!found.empty()) break;
        }
    }
    if (found.empty()) return kLSApplicationNotFoundErr;
    if (app) *app = FSRefOfPath(found.c_str());
    // A path that doesn't make a valid reference counts as not found. A caller passing a null app
    // learns only whether the application exists.
    return app && !FSRefIsValid(app) ? kLSApplicationNotFoundErr : OSStatus(noErr);
}

OSStatus LSIsApplication(const FSRef* item, Boolean* isApplication, Boolean* isPackage)
{
    if (!item || !FSRefIsValid(item)) return kLSApplicationNotFoundErr;
    bool application = false;
    BundleInfo info;
    bool package = ReadBundleInfo(item->path, &info);
    struct stat st;
    if (package) {
        std::string path(item->path);
        bool appName = path.size() > 4 && path.compare(path.size() - 4, 4, ".app") == 0;
        // Either sign is enough for a bundle: a name ending in ".app", which works even with an
        // unreadable plist, or the package type "APPL".
        application = appName || (info.readable && info.packageType == "APPL");
    } else if (stat(item->path, &st) == 0) {
        // A plain file is an application if any of its three execute bits is set, whether or not
        // this user may run it; IsExecutableFile asks the stricter question.
        application = S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
    }
    if (isApplication) *isApplication = application;
    if (isPackage) *isPackage = package;
    // An item that is neither kind is still a success, with both answers false.
    return noErr;
}

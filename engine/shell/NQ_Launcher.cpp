#include "NQ_Launcher.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "NQ_CarbonText.h"
#include "NQ_Dialogs.h"
#include "NQ_Engine.h"
#include "NQ_Files.h"
#include "NQ_Globals.h"
#include "NQ_InterfaceBuilder.h"
#include "NQ_MacRoman.h"
#include "NQ_OSXFrameworks.h"
#include "NQ_Menus.h"
#include "NQ_Paths.h"
#include "NQ_ProgramUtils.h"
#include "NQ_Startup.h"
#include "NQ_StringUtils.h"
#include "NQP_AppleEvents.h"
#include "NQP_Dialog.h"
#include "NQP_Launch.h"
#include "NQP_Window.h"

namespace {
ProcessSerialNumber OwnProcess()
{
    return ProcessSerialNumber{0, UInt32(getpid())};
}

void NullDesc(AEDesc* desc)
{
    if (desc) *desc = AEDesc{typeNull, nullptr};
}
} // namespace

void AEDisposeDesc(AEDesc* desc)
{
    if (!desc) return;
    if (desc->descriptorType == typeFSRef || desc->descriptorType == typeFSS)
        delete static_cast<FSRef*>(desc->dataHandle);
    NullDesc(desc);
}

// ---- processes -------------------------------------------------------------------

short LaunchApp(FileClass* file, ProcessSerialNumber* psn)
{
    std::string path = file ? PathOfFSRef(&file->ref) : std::string();
    if (path.empty()) return fnfErr;
    int32_t pid = 0;
    bool reused = false;
    short err = NQP_LaunchApplication(path.c_str(), nullptr, &pid, &reused);
    if (err != noErr) return err;
    ProcessSerialNumber launched{0, UInt32(pid)};
    if (psn) *psn = launched;
    SetFrontProcess(&launched);
    return noErr;
}

short GetProcessSerialNumber(OSType creator, ProcessSerialNumber* psn)
{
    // The program's own process is the only one whose signature is known here.
    if (creator == 0 || creator != APPL.creatorCode) return procNotFound;
    if (psn) *psn = OwnProcess();
    return noErr;
}

OSErr SetFrontProcess(const ProcessSerialNumber* psn)
{
    if (!psn) return paramErr;
    if (psn->highLongOfPSN == 0 && psn->lowLongOfPSN == OwnProcess().lowLongOfPSN) {
        // The active document window comes forward again; the palettes, in
        // front of it, never take the activation.
        NQPWindow* front = NQP_ActiveWindow();
        if (!front) front = NQP_FrontWindow();
        if (front) NQP_SelectWindow(front);
        return noErr;
    }
    bool ours = psn->highLongOfPSN == 0 && NQP_IsLaunchedProcessRunning(int32_t(psn->lowLongOfPSN));
    return ours ? OSErr(noErr) : OSErr(procNotFound);
}

// ---- scripts ---------------------------------------------------------------------

Byte InitAppleScript()
{
    return 0;
}

void DisposeAppleScript() {}

OSStatus RunAppleScript(const char* text)
{
    return LowRunAppleScript(text, 0, nullptr);
}

OSStatus LowRunAppleScript(const void*, long, AEDesc* result)
{
    NullDesc(result);
    return paramErr;
}

OSStatus ExecuteAppleScriptEvent(const void*, long, const void*, AEDesc* result)
{
    NullDesc(result);
    return paramErr;
}

// ---- the desktop -----------------------------------------------------------------

OSStatus OpenInFinder(const char* path)
{
    return NQP_OpenPath(path);
}

OSStatus OpenInFinder(FileClass* file)
{
    if (!file) return paramErr;
    std::string path = PathOfFSRef(&file->ref);
    return path.empty() ? OSStatus(fnfErr) : OpenInFinder(path.c_str());
}

OSStatus RevealInFinder(const char* path)
{
    if (!path || !*path) return fnfErr;
    struct stat st;
    if (stat(path, &st) != 0) return fnfErr;
    if (NQP_ShowItemInFileManager(path)) return noErr;
    // No file manager answered: its folder opens, without the selection.
    std::string folder = GetParentDirectory(path);
    if (folder.empty()) folder = "/";
    return NQP_OpenPath(folder.c_str());
}

OSStatus RevealInFinder(FSRef* ref)
{
    std::string path = PathOfFSRef(ref);
    return path.empty() ? OSStatus(fnfErr) : RevealInFinder(path.c_str());
}

OSStatus RevealInFinder(FileClass* file)
{
    return file ? RevealInFinder(&file->ref) : OSStatus(paramErr);
}

OSStatus ShowFolderOrSay(const char* path)
{
    const OSStatus err = OpenInFinder(path);
    if (err == noErr) return err;
    const std::string folder = path ? path : "";
    if (err == fnfErr)
        AlertDialogUTF8("The folder \"" + folder + "\" cannot be shown: it is not there.", "", "OK");
    else
        AlertDialogUTF8("The folder \"" + folder + "\" cannot be shown.",
                        "Nothing on this desktop opens folders: install a file manager, or open the folder "
                        "from one by hand.",
                        "OK");
    return err;
}

OSStatus LaunchURL(const char* url, const Str255)
{
    if (!url) return paramErr;
    return NQP_OpenURL(MacRomanToUTF8(url).c_str());
}

// ---- the address dialog ------------------------------------------------------------

namespace {
enum : short { kPushButtonProc = 368, kBevelButtonProc = 32, kStaticTextProc = 288, kIconProc = 321 };
enum : short { kCondense = 32, kUnderline = 4 };

// The link's click opens its title and is consumed, so the dialog stays open.
OSStatus LinkHit(ControlRef link)
{
    std::string address;
    if (UTF8ToMacRoman(NQP_ControlTitle(PlatformControl(link)), address)) LaunchURL(address.c_str(), nullptr);
    return noErr;
}

short CondensedWidth(const unsigned char* text)
{
    PushTextParams();
    DefaultTextParams();
    SetTextParams(kCondense, GetTextFont(), GetTextMode(), GetTextSize());
    short width = TextRunWidth(text + 1, text[0]);
    PopTextParams();
    return width;
}
} // namespace

OSType LaunchURLDialog(const Str255 message, const Str255 url, const Str255 buttonTitle, short iconID)
{
    const Byte menuVisible = IsMenuBarVisible();
    const Boolean cursorVisible = cursorVIS;
    const WindowRef parent = dlogPARAMS.parentWindow;
    const Boolean sheet = dlogPARAMS.useSheet;
    dlogPARAMS.Reset();
    if (!message) message = kEmptyStr;
    if (!url) url = kEmptyStr;
    if (!buttonTitle) buttonTitle = kEmptyStr;

    const short width = 500, height = 128;
    Rect r = DlogPosition(width, height, 0);
    WindowRef w = NewStandardDialog(&r, kEmptyStr, sheet);
    if (!w) {
        Shutdown(0);
        return FourCC("not!");
    }
    NQP_SetDialogName(PlatformWindow(w), "Launch URL");
    NQ_ShowMenuBar();
    const Rect local{0, 0, height, width};

    Rect br = ButtonPosition_Dlog(&local, 0);
    PushTextParams();
    DefaultTextParams();
    const short titleWidth = short(TextRunWidth(buttonTitle + 1, buttonTitle[0]) + 16);
    PopTextParams();
    if (titleWidth > br.right - br.left) br.left = SInt16(br.right - titleWidth);
    ControlRef button = NewDialogControl(w, &br, kPushButtonProc, buttonTitle, 0, 0, 1);
    SetDefaultControl(button, 1);

    // The link sits under the message, as wide as the address, clear of the button.
    Rect lr = TextPosition(&local);
    OffsetRect(&lr, 0, 64);
    lr.bottom = SInt16(lr.top + 16);
    lr.right = SInt16(std::min<long>(lr.left + CondensedWidth(url), br.left - 8));
    ControlRef link = NewDialogControl(w, &lr, kBevelButtonProc, url, 0, 0, 0);
    const uint32_t blue = 0x0000FF;
    NQP_SetControlFontStyle(PlatformControl(link), 0, kUnderline, 0, &blue);
    DialogHandler linkHandler;
    linkHandler.controlProc = LinkHit;
    InstallCustomControlHandler(&linkHandler, link);

    Rect tr = TextPosition(&local);
    tr.bottom = SInt16(tr.top + 48);
    NewDialogControl(w, &tr, kStaticTextProc, message, 0, 0, 0);
    Rect ir = IconPosition();
    NewDialogControl(w, &ir, kIconProc, nullptr, iconID, 0, 0);

    SetApplCursor();
    cursorVIS = 1;
    const OSType command = RunStandardDialog(w, parent, sheet);
    linkHandler.Dispose();
    DisposeWindow(w);
    if (!menuVisible) NQ_HideMenuBar();
    if (!cursorVisible) cursorVIS = 0;
    return command;
}

// ---- searches with nothing to find -------------------------------------------------

OSErr LaunchControlPanelByCreator(OSType)
{
    return fnfErr;
}

OSErr LaunchAppByCreator(short, long, OSType, OSType)
{
    return fnfErr;
}

OSErr LaunchPreferencePane(const Str255)
{
    // The system's preference-pane folder does not exist here.
    return fnfErr;
}

OSErr LaunchApplicationByCreator(OSType, OSType)
{
    return 1;
}

OSErr LaunchLocalApp(const Str255, Boolean)
{
    return -1;
}

// ---- protocol helpers --------------------------------------------------------------

namespace {

const char kDefaultsGroup[] = "[Default Applications]";

std::string ConfigHome()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') return config;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.config";
    return std::string();
}

// A URL scheme: a letter, then letters, digits, '+', '-' and '.'.
bool IsScheme(const char* protocol)
{
    if (!protocol || !std::isalpha(UInt8(protocol[0]))) return false;
    for (const char* p = protocol; *p; ++p)
        if (!std::isalnum(UInt8(*p)) && *p != '+' && *p != '-' && *p != '.') return false;
    return std::strlen(protocol) <= 64;
}

std::string Lower(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(UInt8(c)));
    return s;
}

std::string Trim(const std::string& s)
{
    const size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t\r");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// The lines of a key file; false when one is neither blank, a comment, a
// group header nor a key with a value. A missing file is empty.
bool ReadKeyFile(const std::string& path, std::vector<std::string>* lines, bool* exists)
{
    lines->clear();
    FILE* file = OpenFile(path.c_str(), "rb");
    *exists = file != nullptr;
    if (!file) return true;
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0 && text.size() < (1u << 20))
        text.append(buffer, n);
    const bool tooLong = text.size() >= (1u << 20);
    CloseFile(&file);
    if (tooLong) return false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines->push_back(text.substr(start, end - start));
        start = end + 1;
    }
    for (const std::string& line : *lines) {
        const std::string t = Trim(line);
        if (t.empty() || t[0] == '#') continue;
        if (t.front() == '[' && t.back() == ']') continue;
        if (t.find('=') != std::string::npos && t[0] != '=') continue;
        return false;
    }
    return true;
}

// Where the key stands in the defaults group: its line, or the line after
// which it would go (npos: no such group).
struct KeyPlace
{
    size_t line = std::string::npos;
    size_t groupEnd = std::string::npos;
};

KeyPlace FindKey(const std::vector<std::string>& lines, const std::string& key)
{
    KeyPlace place;
    bool inGroup = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string t = Trim(lines[i]);
        if (!t.empty() && t.front() == '[') {
            inGroup = t == kDefaultsGroup;
            if (inGroup) place.groupEnd = i;
            continue;
        }
        if (!inGroup) continue;
        if (!t.empty() && t[0] != '#') place.groupEnd = i;
        const size_t eq = t.find('=');
        if (eq != std::string::npos && Lower(Trim(t.substr(0, eq))) == key && place.line == std::string::npos)
            place.line = i;
    }
    return place;
}

std::string ValueOf(const std::string& line)
{
    return Trim(line.substr(line.find('=') + 1));
}

bool WriteKeyFile(const std::string& folder, const std::string& path, const std::vector<std::string>& lines)
{
    // The configuration folder is made when missing, as the desktop would.
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    FILE* file = OpenFile(path.c_str(), "wb");
    if (!file) return false;
    bool ok = true;
    for (const std::string& line : lines)
        ok = ok && std::fputs(line.c_str(), file) >= 0 && std::fputc('\n', file) != EOF;
    return CloseFile(&file) == 0 && ok;
}

// A desktop-file id that may name a file: no '/', not hidden, no control
// characters or list separators.
bool IsDesktopID(const std::string& id)
{
    if (id.empty() || id[0] == '.' || id.size() > 255) return false;
    for (char c : id)
        if (c == '/' || c == ';' || c == '=' || UInt8(c) < 32 || c == 127) return false;
    return true;
}

// The creator of the program a desktop file starts: the signature of the
// "*.app" folder its executable lies in, else '????'.
OSType CreatorOfDesktopID(const std::string& id)
{
    std::vector<std::string> folders;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (dataHome && dataHome[0] == '/')
        folders.push_back(dataHome);
    else if (home && home[0] == '/')
        folders.push_back(std::string(home) + "/.local/share");
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
    for (size_t start = 0; start <= list.size();) {
        size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        if (end > start && list[start] == '/') folders.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    for (const std::string& folder : folders) {
        std::vector<std::string> lines;
        bool exists = false;
        ReadKeyFile(folder + "/applications/" + id, &lines, &exists);
        if (!exists) continue;
        bool inEntry = false;
        for (const std::string& line : lines) {
            const std::string t = Trim(line);
            if (!t.empty() && t.front() == '[') inEntry = t == "[Desktop Entry]";
            if (!inEntry || t.compare(0, 5, "Exec=") != 0) continue;
            std::string exec = Trim(t.substr(5));
            std::string program;
            if (!exec.empty() && exec[0] == '"') {
                const size_t close = exec.find('"', 1);
                program = exec.substr(1, close == std::string::npos ? std::string::npos : close - 1);
            } else {
                program = exec.substr(0, exec.find(' '));
            }
            if (program.empty() || program[0] != '/') return kAnyFileType;
            // The innermost "*.app" folder holding the program.
            for (size_t slash = program.rfind('/'); slash != std::string::npos && slash > 0;
                 slash = program.rfind('/', slash - 1)) {
                const std::string folderPath = program.substr(0, slash);
                if (folderPath.size() > 4 && folderPath.compare(folderPath.size() - 4, 4, ".app") == 0) {
                    BundleInfo info;
                    if (ReadBundleInfo(folderPath.c_str(), &info) && info.signature.size() == 4) {
                        const std::string& c = info.signature;
                        return (OSType(UInt8(c[0])) << 24) | (OSType(UInt8(c[1])) << 16) |
                               (OSType(UInt8(c[2])) << 8) | OSType(UInt8(c[3]));
                    }
                    return kAnyFileType;
                }
            }
            return kAnyFileType;
        }
        return kAnyFileType;
    }
    return kAnyFileType;
}

} // namespace

OSStatus GetProtocolHelperApp(const char* protocol, unsigned char* name, OSType* creator)
{
    if (!IsScheme(protocol)) return paramErr;
    const std::string folder = ConfigHome();
    if (folder.empty()) return icPrefNotFoundErr;
    std::vector<std::string> lines;
    bool exists = false;
    if (!ReadKeyFile(folder + "/mimeapps.list", &lines, &exists)) return -1;
    const KeyPlace place = FindKey(lines, "x-scheme-handler/" + Lower(protocol));
    if (place.line == std::string::npos) return icPrefNotFoundErr;
    const std::string value = ValueOf(lines[place.line]);
    std::string id;
    for (size_t start = 0; start <= value.size() && id.empty();) {
        size_t end = value.find(';', start);
        if (end == std::string::npos) end = value.size();
        id = Trim(value.substr(start, end - start));
        start = end + 1;
    }
    if (id.empty()) return icPrefNotFoundErr;
    std::string roman;
    if (!UTF8ToMacRoman(id, roman) || roman.size() > 63) return -1;
    if (name) {
        name[0] = UInt8(roman.size());
        std::memcpy(name + 1, roman.data(), roman.size());
    }
    if (creator) *creator = CreatorOfDesktopID(id);
    return noErr;
}

OSStatus SetProtocolHelperApp(const char* protocol, const unsigned char* name, OSType creator)
{
    if (!IsScheme(protocol)) return paramErr;
    Str255 chosen;
    CopyString255(name ? name : APPL.name, chosen);
    if (creator == 0) creator = APPL.creatorCode;
    if (EqualStr(chosen, APPL.name) && creator == APPL.creatorCode)
        CopyCString255(program_invocation_short_name, chosen);
    std::string id = MacRomanToUTF8(chosen + 1, chosen[0]);
    if (id.size() < 8 || id.compare(id.size() - 8, 8, ".desktop") != 0) id += ".desktop";
    if (!IsDesktopID(id)) return paramErr;

    Str63 oldName;
    OSType oldCreator = 0;
    const OSStatus had = GetProtocolHelperApp(protocol, oldName, &oldCreator);
    if (had == noErr && oldCreator == creator) return noErr;
    if (had != noErr && had != icPrefNotFoundErr) return -1;

    const std::string folder = ConfigHome();
    if (folder.empty()) return -1;
    const std::string path = folder + "/mimeapps.list";
    std::vector<std::string> lines;
    bool exists = false;
    if (!ReadKeyFile(path, &lines, &exists)) return -1;
    const std::string key = "x-scheme-handler/" + Lower(protocol);
    const std::string entry = key + "=" + id + ";";
    const KeyPlace place = FindKey(lines, key);
    if (place.line != std::string::npos)
        lines[place.line] = entry;
    else if (place.groupEnd != std::string::npos)
        lines.insert(lines.begin() + std::ptrdiff_t(place.groupEnd + 1), entry);
    else {
        if (!lines.empty() && !Trim(lines.back()).empty()) lines.push_back("");
        lines.push_back(kDefaultsGroup);
        lines.push_back(entry);
    }
    return WriteKeyFile(folder, path, lines) ? OSStatus(noErr) : OSStatus(-1);
}

OSStatus RemoveProtocolHelper(const char* protocol)
{
    if (!IsScheme(protocol)) return paramErr;
    const std::string folder = ConfigHome();
    if (folder.empty()) return icPrefNotFoundErr;
    const std::string path = folder + "/mimeapps.list";
    std::vector<std::string> lines;
    bool exists = false;
    if (!ReadKeyFile(path, &lines, &exists)) return -1;
    const KeyPlace place = FindKey(lines, "x-scheme-handler/" + Lower(protocol));
    if (place.line == std::string::npos) return icPrefNotFoundErr;
    lines.erase(lines.begin() + std::ptrdiff_t(place.line));
    return WriteKeyFile(folder, path, lines) ? OSStatus(noErr) : OSStatus(-1);
}

// ---- events for other programs --------------------------------------------------

OSErr MakeOpenURLEvent(const char* url, NQPAppleEvent** event, OSType creator,
                       const ProcessSerialNumber* target, long flag)
{
    if (!url || !event) return paramErr;
    const bool mosaic = creator == FourCC("MOS!");
    NQPAppleEvent* e =
        NQP_AECreateEvent(mosaic ? FourCC("mos!") : FourCC("WWW!"), mosaic ? FourCC("ourl") : FourCC("OURL"));
    NQP_AESetTarget(e, target ? 0 : creator, target ? int32_t(target->lowLongOfPSN) : 0);
    const std::string text = MacRomanToUTF8(url);
    NQP_AEAddItem(e, FourCC("utf8"), text.data(), text.size());
    const SInt32 window = SInt32(flag);
    NQP_AEPutParam(e, FourCC("WIND"), FourCC("long"), &window, sizeof window);
    *event = e;
    return noErr;
}

OSErr QuitApplicationByCreator(OSType creator)
{
    // Our own process is never asked; others are found by their bundle.
    const SInt32 pid = creator ? FindOtherRunningApp(0, creator, nullptr) : 0;
    if (pid <= 0) return procNotFound;
    return kill(pid_t(pid), SIGTERM) == 0 ? OSErr(noErr) : OSErr(-1);
}

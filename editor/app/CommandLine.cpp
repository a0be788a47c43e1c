/*
 * Turns the paths named at a start of the editor into an open levels file and level windows,
 * either in this process or in an editor that already runs. The options are read apart from the
 * paths; the paths can then be made absolute and offered, one event each, to a listening editor.
 * The handler that receives such an event calls the same opening routine a fresh editor uses, so
 * both ways meet the same checks. Files are compared by their resolved paths, so a link and its
 * target count as one.
 */
#include "CommandLine.h"

#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "Globals.h"
#include "LevelEditorApp.h"
#include "LevelFiles.h"
#include "LevelsFileCommands.h"
#include "MenuIDs.h"
#include "NQ_MacRoman.h"
#include "NQ_Menus.h"
#include "NQ_Paths.h"
#include "NQ_Report.h"
#include "NQP_AppleEvents.h"
#include "NQP_Window.h"
#include "TestRun.h"

#ifndef TARN_VERSION
#define TARN_VERSION "unknown"
#endif

namespace {

const char kUsage[] =
    "usage: TarnLevelEditor [<levels file> | <level file>]...\n"
    "       TarnLevelEditor --help | --version\n"
    "Starts the level editor of Tarnhollow. A levels file (a folder \"<name>.tnhlevels\" in\n"
    "the game's \"TNH Custom Levels\" folder) opens as File > Open Levels opens it; a\n"
    "level's file inside it (\"<level>.plist\") opens that level's window too. While an\n"
    "editor runs, a second start hands its paths to that editor and ends.\n";

constexpr const char kLevelsExtension[] = ".tnhlevels";
constexpr const char kLevelExtension[] = ".plist";

const uint32_t kTypeText = FourCC("TEXT");

// The text must be longer than the ending, which keeps the subtraction from wrapping below zero
// and means that ".plist" by itself does not match.
bool EndsWith(const std::string& text, const char* end)
{
    const size_t n = std::strlen(end);
    return text.size() > n && text.compare(text.size() - n, n, end) == 0;
}

// The resolved path, "" when nothing is there.
std::string Resolved(const std::string& path)
{
    char resolved[PATH_MAX];
    // realpath follows links, removes "." and ".." and drops a trailing slash, so a folder typed
    // as "Caves.tnhlevels/" still passes the test of its ending.
    return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// "/a/b.plist" gives "/a". An item directly under the root, or a text without a slash, gives "/",
// so the result is never empty.
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool IsFolder(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Callers pass the path as it was given, not the resolved one, so the alert shows what was typed.
void Refuse(const std::string& path, const char* why)
{
    AlertDialogUTF8("The editor cannot open \"" + path + "\".", why, "OK");
}

// Opens the levels file at `file` (resolved) unless it is the open one.
bool OpenLevelsFileAt(const std::string& file, const std::string& given)
{
    // When the levels folder itself cannot be resolved the right side is "", which FolderOf never
    // returns, so the file is refused.
    if (FolderOf(file) != Resolved(levelsFOLD)) {
        Refuse(given, "A levels file opens from the game's \"TNH Custom Levels\" folder: "
                      "copy or move it there first.");
        return false;
    }
    // The file already open counts as success without opening it again, so a level inside it can
    // still be opened next.
    if (!levelsFILE.empty() && Resolved(levelsFILE) == file) return true;
    const std::string stem = LastPathItem(file.c_str(), 0);
    if (stem.empty()) {
        Refuse(given, "Its name has characters the editor's names cannot hold.");
        return false;
    }
    return Menu_OpenLevelsFile(stem.c_str());
}

// The Level menu's item of the level named `name` (Mac Roman), 0 when none.
SInt16 LevelItem(const std::string& name)
{
    MenuRef menu = GetMenuHandle(kLevelMenuID);
    // The length test comes before the menu is walked: a name over 31 bytes is taken as not
    // listed.
    if (!menu || name.empty() || name.size() > 31) return 0;
    const SInt16 last = SInt16(CountMenuItems(menu));
    // A firstLevelITEM of 0 or less ends the loop at once, and the result is 0.
    for (SInt16 item = firstLevelITEM; item > 0 && item <= last; ++item) {
        Str255 text;
        GetMenuItemText(menu, item, text);
        // Lengths are compared before bytes, so "Cave" does not match "Caves"; the comparison also
        // tells capitals from small letters.
        if (text[0] == name.size() && std::memcmp(text + 1, name.data(), name.size()) == 0) return item;
    }
    return 0;
}

// Returns 0 whether or not anything was opened; a message that does not hold one whole absolute
// path is dropped without an alert.
int16_t OpenPathHandler(const NQPAppleEvent* event, NQPAppleEvent*, intptr_t)
{
    // Only a peer of our own user reaches this, a message of bounded size
    // (platform/NQP_AESocket.cpp); what it names is only ever opened.
    char path[kNQPAEMaxParameterSize + 1];
    size_t actual = 0;
    if (NQP_AEGetNthItem(event, 1, kTypeText, path, sizeof path - 1, &actual) != 0 || actual == 0) return 0;
    path[actual < sizeof path - 1 ? actual : sizeof path - 1] = 0;
    // A length that differs from `actual` means a zero byte inside the path or a path cut short. A
    // relative path is dropped too, since the sender's working folder is not known here.
    if (std::strlen(path) != actual || path[0] != '/') return 0;
    OpenPathFromCommandLine(path);
    return 0;
}

int16_t ComeForwardHandler(const NQPAppleEvent* event, NQPAppleEvent*, intptr_t)
{
    char id[kNQPAEMaxParameterSize + 1] = {};
    size_t actual = 0;
    // A missing or unreadable id counts as an empty one, so the editor is still brought forward.
    if (NQP_AEGetNthItem(event, 1, kTypeText, id, sizeof id - 1, &actual) != 0) actual = 0;
    id[actual < sizeof id - 1 ? actual : sizeof id - 1] = 0;
    // The level window the paths opened is the one in front.
    NQP_BringForward(levelEDIT && levelEDIT->window ? PlatformWindow(levelEDIT->window) : nullptr, id);
    return 0;
}

} // namespace

int ReadEditorCommandLine(int argc, char** argv, std::vector<std::string>* paths)
{
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // After "--" each argument is a path, even one that begins with a dash. A lone "-" is a
        // path in any case, because an option needs more than one character.
        if (options && arg == "--") {
            options = false;
        } else if (options && (arg == "--help" || arg == "-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (options && arg == "--version") {
            std::printf("Tarn Level Editor %s\n", TARN_VERSION);
            return 0;
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "TarnLevelEditor: unknown option %s\n%s", arg.c_str(), kUsage);
            return 2;
        } else if (paths) {
            paths->push_back(arg);
        }
    }
    return -1;
}

void MakePathsWhole(std::vector<std::string>* paths)
{
    // If the working folder cannot be read, the paths stay as they were given.
    std::error_code failed;
    const std::filesystem::path here = std::filesystem::current_path(failed);
    if (failed) return;
    for (std::string& path : *paths)
        if (!path.empty() && path[0] != '/') path = (here / path).string();
}

bool HandPathsToRunningEditor(const std::vector<std::string>& paths, const std::string& startupId)
{
    // A start without paths has nothing to hand over, so it goes on as an editor of its own.
    if (paths.empty()) return false;
    NQP_AEScopeToDisplay(kEditorCreator);
    std::vector<std::string> absolute;
    for (const std::string& path : paths) {
        // A path the running editor cannot see as this one does (relative to
        // this working folder) goes whole; one that does not exist is this
        // editor's to refuse.
        const std::string whole = Resolved(path);
        // Every path is checked before the first is sent, so one that is missing or too long keeps
        // them all with this editor.
        if (whole.empty() || whole.size() > kNQPAEMaxParameterSize) return false;
        absolute.push_back(whole);
    }
    for (size_t i = 0; i < absolute.size(); ++i) {
        NQPAppleEvent* event = NQP_AECreateEvent(kEditorCreator, kOpenPathEventID);
        if (!event) return false;
        NQP_AEAddItem(event, kTypeText, absolute[i].data(), absolute[i].size());
        const int16_t sent = NQP_AESendToSignature(kEditorCreator, event, 0);
        NQP_AEDisposeEvent(event);
        // None listens: this editor opens them all. Once one went, the rest
        // follow it there.
        if (sent != 0 && i == 0) return false;
        // From the second path on, a failed delivery is only reported: the first has already gone
        // to the other editor.
        if (sent != 0) std::fprintf(stderr, "TarnLevelEditor: %s was not handed over\n", absolute[i].c_str());
    }
    // An id too long for the message is the launcher's to time out.
    const std::string id = startupId.size() <= kNQPAEMaxParameterSize ? startupId : std::string();
    if (NQPAppleEvent* forward = NQP_AECreateEvent(kEditorCreator, kComeForwardEventID)) {
        NQP_AEAddItem(forward, kTypeText, id.data(), id.size());
        if (NQP_AESendToSignature(kEditorCreator, forward, 0) != 0)
            std::fprintf(stderr, "TarnLevelEditor: the running editor was not asked to come forward\n");
        NQP_AEDisposeEvent(forward);
    }
    return true;
}

// For "/L/Caves.tnhlevels/Start.plist" the folder "/L/Caves.tnhlevels" is opened first, then
// "Start" is looked up in the Level menu, which must list the levels of that file by then.
void OpenPathFromCommandLine(const std::string& path)
{
    const std::string file = Resolved(path);
    if (file.empty()) {
        Refuse(path, "Nothing is there.");
        return;
    }
    if (IsFolder(file) && EndsWith(file, kLevelsExtension)) {
        OpenLevelsFileAt(file, path);
        return;
    }
    const std::string folder = FolderOf(file);
    if (IsFolder(file) || !EndsWith(file, kLevelExtension) || !EndsWith(folder, kLevelsExtension)) {
        Refuse(path, "It is neither a levels file (a folder whose name ends in \".tnhlevels\") nor a "
                     "level's file in one.");
        return;
    }
    // The helper has shown its own refusal where it makes one, so no second alert is added here.
    if (!OpenLevelsFileAt(folder, path)) return;
    const std::string name = LastPathItem(file.c_str(), 0);
    const SInt16 item = LevelItem(name);
    if (item == 0) {
        Refuse(path, "The levels file lists no level of that name.");
        return;
    }
    Menu_OpenLevel(item);
}

void InstallOpenPathHandler()
{
    // Failure is only reported, and the editor still works by itself. If the first handler cannot
    // be installed, the second is not tried.
    if (NQP_AEInstallEventHandler(kEditorCreator, kOpenPathEventID, OpenPathHandler, 0) != 0 ||
        NQP_AEInstallEventHandler(kEditorCreator, kComeForwardEventID, ComeForwardHandler, 0) != 0)
        std::fprintf(stderr, "TarnLevelEditor: paths from another start of the editor cannot be received\n");
}

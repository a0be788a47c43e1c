#include "NQ_Preferences.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "NQ_AudioPreferences.h"
#include "NQ_Dialogs.h"
#include "NQ_Engine.h"
#include "NQ_FileClass.h"
#include "NQ_Globals.h"
#include "NQ_Launcher.h"
#include "NQ_Menus.h"
#include "NQ_OSXFrameworks.h"
#include "NQ_PLISTs.h"
#include "NQ_Paths.h"
#include "NQ_ProgramUtils.h"
#include "NQ_Startup.h"
#include "NQ_StringUtils.h"
#include "NQ_TextUtils.h"
#include "NQP_Dialog.h"
#include "NQP_Window.h"
#include "NQ_Windows.h"

MainPrefs mainPREFS;
Byte prefsNEW = 0;

namespace {
size_t Count(std::string_view text, std::string_view what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

// Whether every dictionary and array the text opens is closed. The reader
// takes a text that stops early as far as it goes; a preference file cut
// short (a full disk, a copy broken off) must load nothing instead.
bool IsWhole(TextBuffer& buffer)
{
    std::string_view text(reinterpret_cast<const char*>(buffer.Start()), size_t(buffer.DataSize()));
    return Count(text, "<dict>") == Count(text, "</dict>") &&
           Count(text, "<array>") == Count(text, "</array>");
}
} // namespace

MainPrefs::MainPrefs() : fullScreen(0), altGraphics(0), monitorMode(0) {}

void MainPrefs::SetFileName(const char* name)
{
    fileName = name ? name : "";
}

std::string MainPrefs::FilePath()
{
    std::string folder = GetPreferencesPath();
    std::string path;
    // The name is checked where it meets the folder: one that could not be a
    // file name gives no path, and so no file.
    if (folder.empty() || !JoinPathName(folder, (fileName + ".plist").c_str(), &path)) return std::string();
    return path;
}

// The two broken invariants Load and Save share, with the same texts: 0 when
// a file name is set and a tree was given.
short MainPrefs::CheckReady(PlistTag* tree) const
{
    if (fileName.empty()) {
        ErrorDialog("Must call MainPrefs::SetFileName() before MainPrefs:Load()", "", 0, 1);
        return -1;
    }
    if (!tree) {
        ErrorDialog("MainPrefs:Load() requires a valid PLIST dictionary to return custom prefs.", "", 0, 1);
        return -2;
    }
    return 0;
}

short MainPrefs::Load(PlistTag* tree)
{
    if (short refused = CheckReady(tree)) return refused;
    std::string path = FilePath();
    FILE* file = path.empty() ? nullptr : OpenFile(path.c_str(), "rb");
    if (!file) {
        Defaults(true);
        return -3;
    }
    // Text that is not a whole property list leaves the tree empty, so every
    // key below keeps its value.
    TextBuffer text;
    if (text.LoadFile(file, 0) != 0 || !IsWhole(text) || tree->LoadBuffer(&text) != 0) tree->DeleteChildren();
    char mode = char(monitorMode);
    tree->GetChar("Monitor Mode", &mode, 0);
    monitorMode = Byte(mode);
    tree->GetBoolean("Full Screen", &fullScreen, 0);
    tree->GetPoint("Window Size", &windowSIZE);
    if (APPL.hasOnlinePrefs) LoadOnlinePrefs(tree);
    LoadAudioPrefs(tree);
    CloseFile(&file);
    return 0;
}

short MainPrefs::Save(PlistTag* tree)
{
    if (short refused = CheckReady(tree)) return refused;
    std::string path = FilePath();
    // A stream on a temporary file: the old file is replaced only once the
    // new one is completely written.
    FILE* file = path.empty() ? nullptr : OpenFile(path.c_str(), "wb");
    if (!file) return -3;
    AddKeys(tree);
    short written = tree->SaveFile(file);
    short closed = CloseFile(&file);
    return written == 0 && closed == 0 ? 0 : -3;
}

void MainPrefs::AddKeys(PlistTag* tree)
{
    tree->SetChar("Monitor Mode", char(monitorMode));
    tree->SetBoolean("Full Screen", fullScreen);
    tree->SetPoint("Window Size", windowSIZE);
    if (APPL.hasOnlinePrefs) SaveOnlinePrefs(tree);
    SaveAudioPrefs(tree);
}

void MainPrefs::Defaults(Boolean full)
{
    monitorMode = 1;
    if (full) fullScreen = 1;
    altGraphics = 1;
}

Boolean MainPrefs::FullScreen()
{
    return fullScreen;
}

void SaveOnlinePrefs(PlistTag* tree)
{
    if (tree) tree->FindDictionary("Online Prefs", 1);
}

void LoadOnlinePrefs(PlistTag*) {}

void NewOnlinePrefs() {}

void DefaultPrefs(Boolean full)
{
    mainPREFS.Defaults(full);
}

void CheckPrefsLockedVolume() {}

// ---- the preferences windows ---------------------------------------------------------

DialogHandler mainPrefsDialogHandlerUPP;

namespace {

constexpr SInt16 kIconButtonStep = 64; // a 56-point button and 8 points of space
constexpr SInt16 kIconButtonWidth = 56;

const char kRumbleMessage[] = "No force feedback joystick was found.";
const char kRumbleLink[] = "https://www.kernel.org/doc/html/latest/input/ff.html";

// Puts an icon file of the bundle on a button; a missing file leaves it plain.
void SetButtonIcon(ControlRef button, const char* file, OSType type)
{
    if (!button) return;
    IconRef icon = nullptr;
    if (LoadIconFile(&icon, file, APPL.creatorCode, type, nullptr) != noErr) return;
    SetControlIconRef(button, icon);
    ReleaseIconRef(icon);
}

// The notice of the rumble button, over the preferences window.
void RumbleNotice(WindowRef window)
{
    dlogPARAMS.parentWindow = window;
    LaunchURLDialog(PStr(kRumbleMessage), PStr(kRumbleLink), PStr("OK"), 2);
}

// Adds an icon button after the last one and widens the window for it.
ControlRef AddIconButton(WindowRef window, SInt16 index, const char* title, OSType command)
{
    Rect r{16, SInt16(20 + index * kIconButtonStep), 80,
           SInt16(20 + index * kIconButtonStep + kIconButtonWidth)};
    ControlRef button = NewDialogControl(window, &r, 32, PStr(title), 0, 0, 1);
    if (button) SetControlCommandID(button, command);
    const Rect bounds = GetPortRect(window);
    SizeWindow(window, SInt16(bounds.right - bounds.left + kIconButtonStep),
               SInt16(bounds.bottom - bounds.top), 1);
    // The buttons at the bottom keep their place at the right edge.
    for (OSType moved : {FourCC("ok  "), FourCC("not!")})
        OffsetControl(GetControlByCommand(window, moved), kIconButtonStep, 0);
    return button;
}

} // namespace

void MainPrefsDialogHandler(WindowRef window, UInt32 command, ControlPartCode)
{
    switch (command) {
    case FourCC("ok  "):
    case FourCC("not!"):
    case FourCC("quit"):
        QuitAppModalLoopForWindow(window);
        break;
    case FourCC("game"):
        APPL.PrefsDialog(window);
        break;
    case FourCC("keys"):
        APPL.KeyboardDialog();
        break;
    case FourCC("rumb"):
        RumbleNotice(window);
        break;
    default:
        break;
    }
}

OSType MainPrefsDialog(short)
{
    WindowRef window = GetNibWindow(NQEngineNIB, "Main Prefs");
    if (!window) {
        AlertDialog("CreateWindowFromNib() failed.", long(-25), "OK");
        return FourCC("not!");
    }
    SetWTitle(window, JoinPStrs2(APPL.name, PStr(" Preferences")));
    NQ_ShowMenuBar();
    SetApplCursor();

    HideControl(GetControlByCommand(window, FourCC("quit")));
    SetControlValue(GetControlByCommand(window, FourCC("full")), mainPREFS.fullScreen ? 1 : 0);
    ControlRef graphics = GetControlByCommand(window, FourCC("graf"));
    SetControlValue(graphics, 1);
    for (int i = 1; graphics && i <= NQP_CountSubControls(PlatformControl(graphics)); ++i)
        DeactivateControl(EngineControl(NQP_IndexedSubControl(PlatformControl(graphics), i)));
    const struct
    {
        OSType command;
        const char* file;
        bool active;
    } icons[] = {{FourCC("inpu"), "NQ Resources/Inputs.png", false},
                 {FourCC("rumb"), "NQ Resources/Rumble.png", false},
                 {FourCC("audi"), "NQ Resources/Audio.png", true}};
    for (const auto& i : icons) {
        ControlRef button = GetControlByCommand(window, i.command);
        SetButtonIcon(button, i.file, i.command);
        if (button && !i.active) DeactivateControl(button);
    }

    SInt16 next = 3;
    if (APPL.hasOnlinePrefs)
        SetButtonIcon(AddIconButton(window, next++, "Online", FourCC("onln")), "NQ Resources/Online.png",
                      FourCC("onln"));
    if (APPL.hasGamePrefs) {
        ControlRef game = AddIconButton(window, next++, "Game", FourCC("game"));
        if (game && APPL.iconRef) SetControlIconRef(game, APPL.iconRef);
    }
    if (APPL.hasKeyboardPrefs) {
        ControlRef keys = AddIconButton(window, next++, "Keys", FourCC("keys"));
        if (keys) SetControlIconCode(keys, FourCC("kbrd"));
    }

    mainPrefsDialogHandlerUPP.Dispose();
    mainPrefsDialogHandlerUPP.customProc = MainPrefsDialogHandler;
    InstallCustomDialogHandler(&mainPrefsDialogHandlerUPP, window);
    // The icon buttons open other windows; only the push buttons end this one.
    dlogPARAMS.bevelEndsDialog = 0;
    const OSType command = RunStandardDialog(window, nullptr, 0);
    if (command == FourCC("ok  ")) {
        mainPREFS.fullScreen = GetControlValue(GetControlByCommand(window, FourCC("full"))) ? 1 : 0;
        mainPREFS.altGraphics = GetControlValue(graphics) == 2 ? 1 : 0;
    }
    DisposeWindow(window);
    mainPrefsDialogHandlerUPP.Dispose();
    mainPrefsDialogHandlerUPP.customProc = nullptr;
    if (command == FourCC("quit")) Shutdown(0);
    APPL.UpdateLocalMenus();
    SetApplCursor();
    return command;
}

OSType OnlinePrefsDialog(WindowRef parent)
{
    WindowRef window = GetNibWindow(NQEngineNIB, "Online Settings");
    if (!window) {
        AlertDialog("CreateWindowFromNib() failed.", long(-25), "OK");
        return FourCC("not!");
    }
    ControlRef tabs = GetControlByCommand(window, FourCC("tabs"));
    InstallTabsControlHandler(tabs);
    SwitchTabControl(window, tabs, 1);
    SetButtonIcon(GetControlByCommand(window, FourCC("icon")), "NQ Resources/Online.png", FourCC("onln"));
    NumberParams port;
    port.minimum = 0;
    port.maximum = 65535;
    port.decimals = 0;
    InstallNumberFieldHandler(GetControlByCommand(window, FourCC("port")), &port);
    const Boolean sheet = parent != nullptr;
    const OSType command = RunStandardDialog(window, parent, sheet);
    if (sheet) HideWindow(window);
    DisposeWindow(window);
    return command;
}

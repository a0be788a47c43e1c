/*
 * Starts applications, opens files, folders and web addresses, and answers Mac process, script and
 * creator-lookup calls through the NQP platform layer. File objects and FSRefs are turned into
 * paths first, and an empty path ends the call with fnfErr. A process is named by a
 * ProcessSerialNumber whose low half is the process id: LaunchApp fills one in and SetFrontProcess
 * reads it back. Script calls and creator lookups have nothing behind them and return fixed
 * results. LaunchURLDialog builds its window control by control, runs it, and then restores the
 * menu bar and cursor state it found.
 */
#include "NQ_Launcher.h"

#include <unistd.h>

#include <algorithm>
#include <string>

#include "NQ_CarbonText.h"
#include "NQ_Dialogs.h"
#include "NQ_Engine.h"
#include "NQ_Globals.h"
#include "NQ_InterfaceBuilder.h"
#include "NQ_MacRoman.h"
#include "NQ_Menus.h"
#include "NQ_Paths.h"
#include "NQ_ProgramUtils.h"
#include "NQ_Startup.h"
#include "NQ_StringUtils.h"
#include "NQP_Dialog.h"
#include "NQP_Launch.h"
#include "NQP_Window.h"

namespace {
// The high half stays 0 and the process id goes in the low half. SetFrontProcess compares against
// this same form, so every serial number made here must follow it.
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
    // For these two types dataHandle owns an FSRef made with new, so it is deleted through that
    // type. The descriptor then becomes typeNull, so disposing of it a second time deletes
    // nothing.
    if (desc->descriptorType == typeFSRef || desc->descriptorType == typeFSS) delete static_cast<FSRef*>(desc->dataHandle);
    NullDesc(desc);
}

// ---- processes -------------------------------------------------------------------

short LaunchApp(FileClass* file, ProcessSerialNumber* psn)
{
    std::string path = file ? PathOfFSRef(&file->ref) : std::string();
    // An empty path stands for both a null file and a reference that gives no path.
    if (path.empty()) return fnfErr;
    int32_t pid = 0;
    bool reused = false;
    short err = NQP_LaunchApplication(path.c_str(), nullptr, &pid, &reused);
    if (err != noErr) return err;
    ProcessSerialNumber launched{0, UInt32(pid)};
    if (psn) *psn = launched;
    // The result is ignored: the launch has already succeeded, and a program that quits at once
    // must not turn that into an error.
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
    // For this program the front window is selected. Having no window is still a success.
    if (psn->highLongOfPSN == 0 && psn->lowLongOfPSN == OwnProcess().lowLongOfPSN) {
        if (NQPWindow* front = NQP_FrontWindow()) NQP_SelectWindow(front);
        return noErr;
    }
    // Another process can't be raised from here, so the answer tells whether it is a launched
    // process that still runs.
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
    // The result is made a null descriptor even on failure, so the caller can pass it to
    // AEDisposeDesc without checking the error first.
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
    // The desktop offers no portable way to select an item: its folder opens.
    std::string folder = GetParentDirectory(path);
    // An item without a parent in its path falls back to the root folder.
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

OSStatus LaunchURL(const char* url, const Str255)
{
    if (!url) return paramErr;
    // Addresses arrive in Mac Roman, while the platform call takes UTF-8.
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
    // The control hands its title back as UTF-8, but LaunchURL expects Mac Roman, hence the
    // conversion. A title that can't be converted opens nothing.
    if (UTF8ToMacRoman(NQP_ControlTitle(PlatformControl(link)), address)) LaunchURL(address.c_str(), nullptr);
    return noErr;
}

// Measures a Pascal string (length in byte 0, text from byte 1) in the condensed style. The
// caller's text settings are pushed first and popped afterwards, so measuring leaves them
// unchanged.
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
    // The parent window and sheet choice are copied before Reset clears the shared parameters, so
    // they apply to this dialog and not to the next one.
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
        // Without a window there is nothing to ask with: the program is told to shut down, and the
        // caller gets 'not!' in place of a button's command.
        Shutdown(0);
        return FourCC("not!");
    }
    NQP_SetDialogName(PlatformWindow(w), "Launch URL");
    NQ_ShowMenuBar();
    const Rect local{0, 0, height, width};

    Rect br = ButtonPosition_Dlog(&local, 0);
    PushTextParams();
    DefaultTextParams();
    // The button must hold its title plus 16 pixels. If it is too narrow, its left edge moves and
    // its right edge stays: with a right edge of 480 and a title 100 wide, the left edge becomes
    // 364.
    const short titleWidth = short(TextRunWidth(buttonTitle + 1, buttonTitle[0]) + 16);
    PopTextParams();
    if (titleWidth > br.right - br.left) br.left = SInt16(br.right - titleWidth);
    ControlRef button = NewDialogControl(w, &br, kPushButtonProc, buttonTitle, 0, 0, 1);
    SetDefaultControl(button, 1);

    // The link sits under the message, as wide as the address, clear of the button.
    Rect lr = TextPosition(&local);
    OffsetRect(&lr, 0, 64);
    lr.bottom = SInt16(lr.top + 16);
    // The link ends at least 8 pixels before the button. The button's final left edge is needed
    // here, so it has to be laid out first.
    lr.right = SInt16(std::min<long>(lr.left + CondensedWidth(url), br.left - 8));
    ControlRef link = NewDialogControl(w, &lr, kBevelButtonProc, url, 0, 0, 0);
    const uint32_t blue = 0x0000FF;
    NQP_SetControlFontStyle(PlatformControl(link), 0, kUnderline, 0, &blue);
    // The handler lives on this stack frame, so it must stay installed through RunStandardDialog
    // and be disposed of before the function returns.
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
    // The menu bar and cursor were forced visible for the dialog, so each is hidden again only if
    // it was hidden on entry.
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

#include "NQ_Launcher.h"

#include <unistd.h>

#include <string>

#include "NQ_Globals.h"
#include "NQ_MacRoman.h"
#include "NQ_Paths.h"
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
        if (NQPWindow* front = NQP_FrontWindow()) NQP_SelectWindow(front);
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
    // The desktop offers no portable way to select an item: its folder opens.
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

OSStatus LaunchURL(const char* url, const Str255)
{
    if (!url) return paramErr;
    return NQP_OpenURL(MacRomanToUTF8(url).c_str());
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

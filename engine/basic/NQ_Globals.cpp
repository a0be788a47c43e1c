/*
 * Holds the storage for the engine's shared globals and for APPL, the record through which the
 * framework reaches the application. Its constructor clears the record and sets a few defaults, so
 * the hook slots start empty. The hook methods then only forward: each tests its slot, calls what
 * is there, and otherwise does nothing or returns a fixed value. The basic colours other than
 * black stay zero until InitGlobals runs, so it must come before code that draws with them.
 */
#include "NQ_Globals.h"

#include "NQ_MacRoman.h"
#include "NQ_StringUtils.h"

#include <cstring>

// Constructed during static initialization. Its order against static objects of other source files
// is not defined, so their constructors must not rely on it.
ApplInfo APPL;

RGBColor whiteRGB, grayRGB, redRGB, greenRGB, blueRGB;
// The extern declaration in the header gives this const external linkage; without it the name
// would be private to this file.
const RGBColor blackRGB = {0, 0, 0};
Boolean cursorVIS = 1;
Rect mainRECT;
Boolean applQUIT;
Point theMOUSE, oldMOUSE;
Point windowSIZE, windowCORN;
SInt16 offsH, offsV;
SInt16 rectW, rectH;
Boolean lineSKIPPING, lineINTERLACE;
Boolean animON, inputMouseON, aquaLAYOUT, hasPowerMGR;
UInt8 grayINDEX[16];
SInt16 grayRGBINDEX[16];

Rect updateRECT;
Boolean menuCLICKED;
SInt16 theMENU, theITEM;
Boolean resumeEVENT, suspendEVENT, quitEVENT, prefsEVENT, closeBoxEVENT, dragWindowEVENT;
Rect menuBarRECT, gMenuBarRECT;
Boolean menuBarINIT;
SInt16 quitItemID, prefsItemID, windowMenuID, fullScreenItemID;

WindowRef mainWIND;
WindowRef activeWIND;
GDHandle mainDEVICE;
DateTimeRec mainDATE;
UInt32 mainTIME;
IconRef applICON;
ProcessInfoRec processINFO;
ProcessSerialNumber processNUM;
EventRecord theEVENT;
WindowRef updateWIND;
SInt16 menuBarHeight;
CFBundleRef appBundleREF;
CFURLRef appFolderURL, resourcesFoldURL, fontsFoldURL, soundsFoldURL, musicFoldURL, layoutsFoldURL;

ApplInfo::ApplInfo()
{
    // Every field without a default starts at zero, as the record always has.
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    // Must follow the clearing, which would wipe these defaults.
    Init();
}

void ApplInfo::Init()
{
    // ApplSize lists the height first: this is 1024 wide and 768 high.
    gameSize = {768, 1024};
    size2 = {480, 640};
    size3 = {768, 1024};
    bundleApp = 1;
    CopyCString("8.6", systemText);
}

ApplHookProc ApplNameProc = nullptr;

void ApplInfo::SetName(const char* newName, const char* newShortName)
{
    CopyString(PStr(newName), name);
    CopyString(PStr(EmptyString(newShortName) ? newName : newShortName), shortName);
    // Called last, so that a hook reading the record finds both names already updated.
    if (ApplNameProc) ApplNameProc();
}

void ApplInfo::SetCreatorCode(OSType code)
{
    creatorCode = code;
    // The text form is derived here; assigning creatorCode directly would leave creatorText stale.
    GetStringFromCode(creatorText, code);
}

void ApplInfo::InitLocalMenus()
{
    if (initLocalMenusHook) initLocalMenusHook();
}
void ApplInfo::UpdateLocalMenus()
{
    if (updateLocalMenusHook) updateLocalMenusHook();
}
void ApplInfo::InitLocalAppleEvents()
{
    if (initLocalAppleEventsHook) initLocalAppleEventsHook();
}
void ApplInfo::CustomEvents()
{
    if (customEventsHook) customEventsHook();
}
void ApplInfo::AboutDialog()
{
    if (aboutDialogHook) aboutDialogHook();
}
void ApplInfo::Shutdown()
{
    if (shutdownHook) shutdownHook();
}
void ApplInfo::LockLocalPixMaps()
{
    if (lockLocalPixMapsHook) lockLocalPixMapsHook();
}
void ApplInfo::UnlockLocalPixMaps()
{
    if (unlockLocalPixMapsHook) unlockLocalPixMapsHook();
}
void ApplInfo::KeyboardDialog()
{
    if (keyboardDialogHook) keyboardDialogHook();
}
Boolean ApplInfo::PrefsDialog(WindowRef window)
{
    return prefsDialogHook ? prefsDialogHook(window) : 0;
}
SInt16 ApplInfo::AE_OpenFile(FSSpec* file)
{
    return aeOpenFileHook ? aeOpenFileHook(file) : -1;
}
void ApplInfo::AE_OpenFilesDone()
{
    if (aeOpenFilesDoneHook) aeOpenFilesDoneHook();
}
void ApplInfo::AE_GetURL(const char* url)
{
    if (aeGetURLHook) aeGetURLHook(url);
}
SInt16 ApplInfo::CalcCustomPieceProp(PieceSet* set, UInt16 piece)
{
    return calcCustomPiecePropHook ? calcCustomPiecePropHook(set, piece) : -1;
}
void ApplInfo::ErrorTrap()
{
    if (errorTrapHook) errorTrapHook();
}

void InitGlobals()
{
    // Channels run to 65535, so 32768 is about half intensity.
    whiteRGB = {65535, 65535, 65535};
    grayRGB = {32768, 32768, 32768};
    redRGB = {65535, 0, 0};
    greenRGB = {0, 65535, 0};
    blueRGB = {0, 0, 65535};
}

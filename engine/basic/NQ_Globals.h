// The application record: the program's identity, its display settings and
// the hook slots through which the framework calls the application; and the
// engine's shared globals defined with it.
#pragma once

#include "NQ_Types.h"

class PieceSet;
class Level;

typedef void (*ApplHookProc)();
typedef Boolean (*PrefsDialogHookProc)(WindowRef window);
typedef SInt16 (*AEOpenFileHookProc)(FSSpec* file);
typedef void (*AEGetURLHookProc)(const char* url);
typedef SInt16 (*CalcCustomPiecePropHookProc)(PieceSet* set, UInt16 piece);
typedef void* SpareHookSlot;

struct ApplSize
{
    SInt16 height;
    SInt16 width;
};

class ApplInfo
{
  public:
    Str31 name;
    Str31 shortName;
    OSType creatorCode;
    Str31 creatorText;
    Boolean fullScreenApp;
    Boolean hasOnlinePrefs;
    Boolean hasKeyboardPrefs;
    Boolean hasGamePrefs;
    Boolean interlace;
    UInt8 depth; // bits per pixel of off-screen drawing: 8, 16 or 32
    UInt8 depth2;
    UInt8 depth3;
    ApplSize gameSize;
    ApplSize size2;
    ApplSize size3;
    Str31 systemText;
    NumVersion version;
    Str255 versionText;
    RGBColor backgroundColor;
    IconRef iconRef;
    Level* previewLevel;
    Boolean bundleApp;

    // Hook slots, in their order; an empty slot has the default of its caller.
    ApplHookProc initLocalMenusHook;
    ApplHookProc updateLocalMenusHook;
    ApplHookProc initLocalAppleEventsHook;
    ApplHookProc customEventsHook;
    ApplHookProc aboutDialogHook;
    SpareHookSlot spareSlots1[4];
    ApplHookProc shutdownHook;
    ApplHookProc lockLocalPixMapsHook;
    ApplHookProc unlockLocalPixMapsHook;
    SpareHookSlot spareSlots2[4];
    ApplHookProc keyboardDialogHook;
    PrefsDialogHookProc prefsDialogHook;
    AEOpenFileHookProc aeOpenFileHook;
    ApplHookProc aeOpenFilesDoneHook;
    AEGetURLHookProc aeGetURLHook;
    SpareHookSlot spareSlots3[5];
    CalcCustomPiecePropHookProc calcCustomPiecePropHook;
    SpareHookSlot spareSlots4[1];
    ApplHookProc errorTrapHook;

    ApplInfo();
    void Init();
    // A name over 31 characters is not stored; an empty short name repeats the
    // name. ApplNameProc is told of the new name.
    void SetName(const char* newName, const char* newShortName);
    void SetCreatorCode(OSType code);

    void InitLocalMenus();
    void UpdateLocalMenus();
    void InitLocalAppleEvents();
    void CustomEvents();
    void AboutDialog();
    void Shutdown();
    void LockLocalPixMaps();
    void UnlockLocalPixMaps();
    void KeyboardDialog();
    Boolean PrefsDialog(WindowRef window); // 0 without a hook
    SInt16 AE_OpenFile(FSSpec* file);      // -1 without a hook
    void AE_OpenFilesDone();
    void AE_GetURL(const char* url);
    SInt16 CalcCustomPieceProp(PieceSet* set, UInt16 piece); // -1 without a hook: keep the computed one
    void ErrorTrap();
};

extern ApplInfo APPL;
// Called after each change of APPL's name: the shell passes the name on to
// the desktop.
extern ApplHookProc ApplNameProc;

void InitGlobals();

extern RGBColor whiteRGB, grayRGB, redRGB, greenRGB, blueRGB;
extern const RGBColor blackRGB;
extern Boolean cursorVIS;
extern Rect mainRECT;
extern Boolean applQUIT;
extern Point theMOUSE, oldMOUSE;
extern Point windowSIZE, windowCORN;
extern SInt16 offsH, offsV;
extern SInt16 rectW, rectH; // scratch size of the rectangle a layout function just built
extern Boolean lineSKIPPING, lineINTERLACE;
extern Boolean animON, inputMouseON, aquaLAYOUT, hasPowerMGR;
extern UInt8 grayINDEX[16];
extern SInt16 grayRGBINDEX[16];

// The synthetic event flags and the menu bar's state.
extern Rect updateRECT;
extern Boolean menuCLICKED;
extern SInt16 theMENU, theITEM;
extern Boolean resumeEVENT, suspendEVENT, quitEVENT, prefsEVENT, closeBoxEVENT, dragWindowEVENT;
extern Rect menuBarRECT, gMenuBarRECT;
extern Boolean menuBarINIT;
extern SInt16 quitItemID, prefsItemID, windowMenuID, fullScreenItemID;

// ---- globals whose types are platform records ---------------------------------

#include "NQ_PlatformTypes.h"

extern WindowRef mainWIND; // null in the editor
extern WindowRef activeWIND;
extern GDHandle mainDEVICE;
extern DateTimeRec mainDATE;
extern UInt32 mainTIME; // the tick count when the program started: its time base
extern IconRef applICON;
extern ProcessInfoRec processINFO;
extern ProcessSerialNumber processNUM;
extern EventRecord theEVENT;
extern WindowRef updateWIND;
extern SInt16 menuBarHeight;
extern CFBundleRef appBundleREF;
extern CFURLRef appFolderURL, resourcesFoldURL, fontsFoldURL, soundsFoldURL, musicFoldURL, layoutsFoldURL;

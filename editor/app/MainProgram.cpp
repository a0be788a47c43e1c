#include "MainProgram.h"
#include "LevelEditorApp.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "AppSlots.h"
#include "CommandLine.h"
#include "SkyMaps.h"
#include "DiskChanges.h"
#include "EventHandler.h"
#include "NQ_DataUtils.h"
#include "FileOptions.h"
#include "Globals.h"
#include "HelpScreen.h"
#include "LaunchScreen.h"
#include "LevelsFileCommands.h"
#include "LevelsFileLock.h"
#include "LevelsTransaction.h"
#include "LevelEditor.h"
#include "LevelOverview.h"
#include "Manual.h"
#include "Menus.h"
#include "TestRun.h"
#include "NQ_AppleEvents.h"
#include "NQ_Audio.h"
#include "NQ_BasicUtils.h"
#include "NQ_ButtonsGL.h"
#include "NQ_Cursors.h"
#include "NQ_Dialogs.h"
#include "NQ_EventHandler.h"
#include "NQ_Files.h"
#include "NQ_OSXFrameworks.h"
#include "NQ_Globals.h"
#include "NQ_ImageBuffer.h"
#include "NQ_GLWindows.h"
#include "NQ_ImageGL.h"
#include "NQ_ImageUtilsOLD.h"
#include "NQ_InterfaceBuilder.h"
#include "NQ_Levels.h"
#include "NQ_MacRoman.h"
#include "NQ_Menus.h"
#include "NQ_PLISTs.h"
#include "NQ_Paths.h"
#include "NQ_Preferences.h"
#include "NQ_Report.h"
#include "NQ_ProgramUtils.h"
#include "NQ_Sprites.h"
#include "NQ_Startup.h"
#include "NQ_StringUtils.h"
#include "NQP_Menus.h"
#include "NQP_Chooser.h"
#include "NQP_GL.h"
#include "NQP_Events.h"
#include "PieceHash.h"
#include "PieceSetsLayout.h"
#include "Preferences.h"
#include "Recovery.h"
#include "TNHLevelExtra.h"
#include "ToolsScreen.h"
#include "MenuIDs.h"

const char kGameApplicationName[] = "Tarnhollow.app";

namespace {

constexpr int kKeyLength = 9;

// Asks the levels code's question about a missing piece set.
OSType ConfirmPieceSetRemoval(const unsigned char* message)
{
    dlogPARAMS.iconID = 2;
    dlogPARAMS.SetOKString("Remove");
    char text[256];
    PToCStr(message, text);
    OSType answer = ConfirmDialog(text, 0);
    dlogPARAMS.Reset();
    return answer;
}

void Fatal(const char* message, const char* detail = "")
{
    ErrorDialog(message, detail, 0, 1);
}

// A folder's item by name: the folder path joined with a plain name.
std::string ItemIn(const std::string& folder, const char* name)
{
    std::string path;
    return JoinPathName(folder, name, &path) ? path : std::string();
}

// The game file `name` beside the game, else in its resources; fatal when in neither.
std::string FindGameFile(const char* name, const char* missing)
{
    std::string path = GetDirectory(name, mainApplFOLD);
    if (path.empty()) path = GetDirectory(name, mainResourcesFOLD);
    if (path.empty()) Fatal(missing);
    return path;
}

UInt16 PackHSL(const HSLColor& hsl)
{
    RGBColor rgb;
    HSL2RGB(&hsl, &rgb);
    return RGBTo16(rgb);
}

void NewTable(UInt16** table)
{
    if (*table) return;
    *table = new (std::nothrow) UInt16[kColourTableEntries];
    if (!*table) Fatal("Out of memory.", "BuildViewTables()");
}

void MakePixMap(SInt8 depth, PixMapHandle* map, SInt16 width, SInt16 height)
{
    CreatePixMap(depth, map, Rect{0, 0, height, width}, 1, 0, 1);
}

// The chooser's callbacks over the editor's filter.
bool ShowInChooser(const char* path, void*)
{
    AEDesc desc{typeNull, nullptr};
    FSRef ref = FSRefOfPath(path);
    AEDescOfFSRef(&ref, &desc);
    const bool show = NavLaunchServicesFilterProc(&desc, nullptr, nullptr, 0);
    AEDisposeDesc(&desc);
    return show;
}

bool ChooseInChooser(const char* path, void*)
{
    return IsGameApplication(path);
}

} // namespace

// ---- the entry -------------------------------------------------------------------------------

void StartEditor()
{
    // 1. Identity. The bundle's resources hold the nibs opened before the engine starts.
    APPL.SetName("Tarn Level Editor", "Tarn Level Editor");
    APPL.SetCreatorCode(FourCC("TNHE"));
    APPL.bundleApp = 1;
    APPL.depth = APPL.depth2 = APPL.depth3 = 16;
    resourcesFOLD = GetResourcesPath();

    // 2. Hooks.
    APPL.aboutDialogHook = AboutDialog;
    APPL.initLocalMenusHook = InitLocalMenus;
    // The test-run receiver installs its handler and opens the editor's socket.
    APPL.initLocalAppleEventsHook = InitLocalAppleEvents;
    APPL.customEventsHook = [] { CustomEvents(); };
    APPL.calcCustomPiecePropHook = CalcCustomPieceProp;
    // A level naming a missing piece set asks before the set is removed.
    psetCONFIRM = ConfirmPieceSetRemoval;
    levelsIDLE = SystemIdle;
    // Files that no list can show are named to the designer.
    unlistedNameHOOK = NoteUnlistedName;
    // A level, set, map or options file changed on disk is not replaced unasked.
    saveCheckHOOK = CheckSaveOnDisk;
    // What the level windows and the commands ask of the menus and palettes.
    appSLOTS.buildLevelFilesMenu = BuildLevelFilesMenu;
    appSLOTS.buildLevelMenu = BuildLevelMenu;
    appSLOTS.enableLevelMenus = EnableLevelMenus;
    appSLOTS.disableLevelMenus = DisableLevelMenus;
    appSLOTS.showLaunchPalette = [] { launchWINDOW.Show(); };
    appSLOTS.hideLaunchPalette = [] { launchWINDOW.Hide(); };
    appSLOTS.launchPaletteVisible = [] { return launchWINDOW.IsVisible(); };
    appSLOTS.setLevelSkyMap = SetLevelSkyMap;
    appSLOTS.levelWindowClosing = OverviewLevelClosing;
    appSLOTS.levelWindowClosed = DropCopiesOfEndedWork;
    appSLOTS.keepUnsavedWork = KeepCopiesOfUnsavedWork;
    appSLOTS.openLevelsFile = Menu_OpenLevelsFile;
    appSLOTS.sayInFrontWindow = [](const char* words) {
        if (!levelEDIT) return;
        levelEDIT->notice = words;
        levelEDIT->noticeShown = false;
    };
    // U with any modifier is read by CustomKeys: Alt+U opens no menu.
    NQP_SetMenuLettersTaken("U");

    // 3. The "Main" nib.
    CreateNibReference("Main", &mainNIB);

    // 4. Engine services.
    InitTime();
    InitAppleEvents();
    InitScaleTable();
    InitAudio();
    FindDesktopFolder(&desktopFOLD);
    SetUpHomeFile();
    LoadNQEngineNib();
    LoadCursorHotSpots();

    // 5. QuickDraw's patterns.
    GetQDGlobalsBlack(&blackPATT);
    GetQDGlobalsWhite(&whitePATT);
    GetQDGlobalsGray(&grayPATT);

    // 6. The engine.
    Startup();

    // 7. The shared image buffer.
    imageBUFF.Init(1024, 1024, 32, false);

    // 8. The splash.
    splashTimer = 1;
    AboutDialog();

    // 9. Preferences.
    mainPREFS.SetFileName("Tarn Level Editor Prefs");
    PREFS.Load();

    // 10. The menu bar.
    InitMenuBar(0);

    // 11. Sound.
    int sources = 0;
    for (int i = 0; i < kNumALSources; ++i)
        if (InitALSource() != 0) ++sources;
    // A machine without a sound device has the library all the same: it is
    // told so, and the editor runs silent.
    if (sources == 0) {
        if (!myALDevice)
            NoSoundDeviceAlert();
        else
            OpenALRequiredAlert();
    }
    Rect soundArea{0, 0, 480, 640};
    SetupSound2DRect(&soundArea);

    // 12. The mouse wheel.
    NQP_InstallEventHandler(NQP_ApplicationTarget(), kNQPClassMouse, kNQPMouseWheel, ScrollWheelHandler,
                            nullptr);
    // A window coming to the front as the preview makes the preview current.
    InstallWindowActivatedHandler();
}

int EditorMain(int argc, char** argv)
{
    // Read before anything starts: --help and --version need no display, and
    // a path for an editor that already runs is handed to it.
    std::vector<std::string> paths;
    if (const int status = ReadEditorCommandLine(argc, argv, &paths); status >= 0) return status;
    MakePathsWhole(&paths);
    // The desktop's start-up notification of this start goes with the paths:
    // the running editor ends it as it comes forward.
    const char* startupId = std::getenv("DESKTOP_STARTUP_ID");
    if (HandPathsToRunningEditor(paths, startupId ? startupId : "")) return 0;
    // Without GL no window of the editor can be drawn: the designer is told
    // why and what to set (also on the terminal it was started from), and the
    // editor ends.
    glUnavailableHOOK = [](const GLUnavailableWords& words) {
        std::fprintf(stderr, "TarnLevelEditor: %s %s\n", words.why.c_str(), words.whatToSet.c_str());
        ErrorDialog(words.why.c_str(), words.whatToSet.c_str(), 0, 1);
    };
    StartEditor();
    InstallOpenPathHandler();
    MainProgram(paths);
    SavePreferences();
    Shutdown(0);
    return 0;
}

// ---- the main program --------------------------------------------------------------------------

void LoadBuiltInKeys()
{
    const std::string settings = resourcesFOLD + "/Settings.plist";
    LoadKeyMask(settings.c_str());
    if (LoadBuiltInCryptKey(settings.c_str()) != 0)
        Fatal("The settings file holds no valid \"Built-in Key\".", settings.c_str());
    Str255 key;
    const bool valid = ReadSettingString(settings.c_str(), "Options Key", key) == 0 && key[0] == kKeyLength;
    if (valid)
        CopyString(key, optionsCryptKEY);
    else
        ClearString(optionsCryptKEY);
    SecureZero(key, sizeof key);
    if (!valid) Fatal("The settings file holds no valid \"Options Key\".", settings.c_str());
}

void StartMainProgram()
{
    // 1. The nibs of the parameter dialogs and the sky-map editor.
    CreateNibReference("PLIST Interface", &plistNIB);
    CreateNibReference("SkyMaps", &skymapsNIB);

    // 2. "High Contrast".
    LoadLookupTable16(&contrastTABLE, PStr("High Contrast"));

    // 3. The keys.
    LoadBuiltInKeys();

    // 4. The game and its files.
    SetupFilesAndFolders();

    // 5. The main colour table and rectangles.
    mainCLUT = GetCTable(128);
    mainRECT = Rect{0, 0, 480, 640};
    smallRECT = Rect{0, 0, 30, 40};

    // 6.-8. The pixel maps.
    MakePixMap(8, &masksPMAP, 640, 480);
    CreatePixMap2(16, &piecesPMAP, Rect{0, 0, 480, 640}, 1, 0, 1);
    MakePixMap(8, &shadowsPMAP, 640, 480);
    MakePixMap(16, &previewPMAP, 640, 480);
    MakePixMap(16, &originalPMAP, 640, 480);
    MakePixMap(8, &previewWallsPMAP, 640, 480);
    MakePixMap(32, &alphaPMAP, 640, 480);
    if (CTabHandle masks = GetCTable(-128)) {
        SetPixMapColorTable(masksPMAP, masks);
        DisposeCTable(masks);
    } else {
        AlertDialog("The colour table of the piece masks could not be loaded.",
                    "Masks are drawn with the default colours.", "OK");
    }
    MakePixMap(16, &xPMAP, 64, 32);
    MakePixMap(16, &tempPMAP, 32, 32);
    MakePixMap(32, &build32PMAP, 640, 480);

    // 9. The page sound.
    LoadSound_Editor(&pageSND, "Page");

    // 10.-13. The shadow colours and the tables made from them.
    LoadShadowColours();
    MakeShadowTables();

    // 14. The mask sheet, "X" and "Dot".
    PlacePNG_Point((mainLevelsFILE + "/Piece Masks (indexed).png").c_str(), masksPMAP, 0, 0, nullptr);
    const std::string graphics = GetResourcesPath() + "/Graphics/";
    PlacePNG_Point((graphics + "X.png").c_str(), xPMAP, 0, 0, nullptr);
    dotPICT = PlacePNG_Point((graphics + "Dot.png").c_str(), xPMAP, 32, 0, nullptr);

    // 15. The navigation arrows.
    LoadNavigationPictures(graphics + "Navigation.png");

    // 16.-17. The buttons' typeface and the controls' shared look.
    if (LoadGameFont(&buttonFONT, "DejaVuSans") != 0) {
        const std::string fonts = GetResourcesPath() + "/Fonts";
        std::fprintf(stderr, "TarnLevelEditor: the typeface DejaVuSans cannot be read in %s\n",
                     fonts.c_str());
        AlertDialogUTF8("The buttons' typeface \"DejaVuSans\" cannot be read.",
                        "The launch palette's buttons are drawn without titles. Reinstall the editor, or put "
                        "DejaVuSans.ttf in \"" +
                            fonts + "\".",
                        "OK");
    }
    LoadSound_Editor(&mainGUI.buttonSound, "Button");
    mainGUI.imageBuff = &imageBUFF;
    mainGUI.buttonFace = buttonFONT;
    mainGUI.buttonSize = 24.0f;
    mainGUI.buttonTitleScale.v = 1.1f;
    mainGUI.buttonTitleAdjust.v = -2.0f;
    mainGUI.buttonTitleOffset.v = 40.0f;

    // 18. The palettes; F1 in a dialog.
    TakeHelpKeyInDialogs();
    ToolsWindow::Init();
    LaunchWindow::Init();
    // A palette uncovered while a modal dialog is up draws itself then.
    NQP_GLSetModalExposeProc([] {
        GLContext* drawing = currentCONTEXT;
        DrawPalettes();
        currentCONTEXT = drawing;
    });

    // 19. The piece-set grid and the piece hash.
    smallEditSIZE = 24;
    InitPieceSetsLayout(0);
    SetupPieceHash();

    // Copies of changed levels that an editor stopped without saving, offered before the launch palette.
    OfferRecoveryCopies();

    // 20. The tutorial for a new designer.
    if (prefsNEW || levelFileCOUNT == 0) HelpWindow::Init("Tutorial");
}

void FinishMainProgram()
{
    // 22. The open levels file keeps a start level: the first one listed.
    if (IsPathOpen(levelsFILE)) {
        MenuRef levels = GetMenuHandle(kLevelMenuID);
        if (EmptyString(filePREFS.startLevel) && levels && firstLevelITEM > 0 &&
            firstLevelITEM <= SInt16(CountMenuItems(levels))) {
            Str255 item;
            GetMenuItemText(levels, firstLevelITEM, item);
            CopyString(item, filePREFS.startLevel);
        }
        SaveFileOptions();
    }
    // A finished command's folder the file system refused so far goes now, where it can.
    RetryLevelsCleanup();
    EndRecovery();
    ReleaseLevelsFileLock();
    // 23.
    if (cursorVIS) {
        HideCursor();
        cursorVIS = 0;
    }
}

void MainProgram(const std::vector<std::string>& paths)
{
    StartMainProgram();
    for (const std::string& path : paths)
        OpenPathFromCommandLine(path);
    LetPassesSleep(true);
    while (!applQUIT)
        MainLoopPass();
    LetPassesSleep(false);
    FinishMainProgram();
}

// ---- the tables ----------------------------------------------------------------------------------

void LoadShadowColours()
{
    LoadCLUT(&shadowsCLUT, "Shadows CLUT");
    if (!shadowsCLUT || (*shadowsCLUT)->ctSize < kShadowColours - 1) Fatal("Failed to load shadow CLUT.");
    SetPixMapColorTable(shadowsPMAP, shadowsCLUT);
    alphaCLUT = GetNamedCTable(PStr("Alpha Grays (32)"));
}

void MakeShadowTables()
{
    // Each shadow colour as a 16-bit pixel gives it back.
    PushPort();
    SetPort_(piecesPMAP, nullptr);
    for (int i = 0; i < kShadowColours; ++i) {
        SetCPixel(0, 0, &(*shadowsCLUT)->ctTable[i].rgb);
        GetCPixel(0, 0, &shadowRGB[i]);
    }
    PopPort();
    BuildShadowTable(&shadTABLE, previewPMAP, shadowsCLUT);
    if (!shadTABLE) Fatal("Out of memory.", "BuildShadowTable()");
    BuildViewTables();
}

void LoadNavigationPictures(const std::string& path)
{
    const Rect placed = PlacePNG_Point(path.c_str(), build32PMAP, 0, 0, nullptr);
    const SInt16 width = SInt16(placed.right - placed.left), height = SInt16(placed.bottom - placed.top);
    const SInt16 slice = SInt16(width / 9);
    for (int k = 0; k < 9; ++k) {
        KillPicture(navArrowPICT[k]);
        const Rect r{0, SInt16(k * slice), height, SInt16(k * slice + slice)};
        navArrowPICT[k] = MakePicture(build32PMAP, &r);
    }
}

void BuildViewTables()
{
    NewTable(&noShadowsTABLE);
    NewTable(&justShadowsTABLE);
    NewTable(&filterTABLE);
    NewTable(&allShadowsTABLE);
    for (int c = 0; c < kColourTableEntries; ++c) {
        noShadowsTABLE[c] = UInt16(c);
        justShadowsTABLE[c] = 0x7FFF;
        filterTABLE[c] = UInt16(c);
        RGBColor rgb;
        IndexToRGB_16(c, &rgb);
        HSLColor hsl;
        RGB2HSL(&rgb, &hsl);
        hsl.hue = 0xE000;
        hsl.saturation = 0xFFFF;
        allShadowsTABLE[c] = PackHSL(hsl);
    }
    if (!previewPMAP) return;
    const UInt16* row0 = reinterpret_cast<const UInt16*>(GetPixBaseAddr(previewPMAP));
    for (int k = 0; k < kShadowColours; ++k) {
        const UInt16 v = row0[k] & 0x7FFF;
        noShadowsTABLE[v] = 0x7FFF;
        justShadowsTABLE[v] = v;
        HSLColor hsl;
        RGB2HSL(&shadowRGB[k], &hsl);
        hsl.hue = UInt16(hsl.hue + (k <= 16 ? 1000 : k <= 29 ? 3000 : 6000));
        filterTABLE[v] = PackHSL(hsl);
    }
}

// ---- finding the game ----------------------------------------------------------------------------

void AEDescOfFSRef(const FSRef* ref, AEDesc* desc)
{
    if (!desc) return;
    desc->descriptorType = typeNull;
    desc->dataHandle = nullptr;
    if (!ref) return;
    FSRef* copy = new (std::nothrow) FSRef(*ref);
    if (!copy) return;
    desc->descriptorType = typeFSRef;
    desc->dataHandle = copy;
}

bool IsGameApplication(const char* path)
{
    if (!path) return false;
    const FSRef ref = FSRefOfPath(path);
    OSType type = 0, creator = 0;
    return LSGetApplicationTypeCreator(&ref, &type, &creator) == noErr && type == FourCC("APPL") &&
           creator == kGameCreatorCode;
}

Boolean NavLaunchServicesFilterProc(AEDesc* item, void*, void*, SInt16 filterMode)
{
    if (filterMode != 0) return 1;
    if (!item || (item->descriptorType != typeFSRef && item->descriptorType != typeFSS) || !item->dataHandle)
        return 0;
    const FSRef* ref = static_cast<const FSRef*>(item->dataHandle);
    if (!FSRefIsValid(ref)) return 0;
    struct stat st;
    if (stat(ref->path, &st) != 0 || !S_ISDIR(st.st_mode)) return 0; // files: the editor opens none
    BundleInfo info;
    if (!ReadBundleInfo(ref->path, &info)) return 1; // a plain folder
    if (info.readable && !info.packageType.empty()) return IsGameApplication(ref->path);
    return 0; // any other package
}

void FindMainApplicationDialog(AEDesc* defaultLocation)
{
    NQPChooserOptions options;
    options.title = MacRomanToUTF8(std::string_view("Please locate Tarnhollow"));
    if (defaultLocation && defaultLocation->descriptorType == typeFSRef && defaultLocation->dataHandle)
        options.folder = PathOfFSRef(static_cast<const FSRef*>(defaultLocation->dataHandle));
    if (!options.folder.empty() && FileExists(ItemIn(options.folder, kGameApplicationName).c_str()))
        options.selection = kGameApplicationName;
    options.show = ShowInChooser;
    options.choosable = ChooseInChooser;
    NQFlushEvents(kMouseAndKeyEvents, 0, nullptr);
    std::string chosen;
    if (!NQP_ChooseItemDialog(options, &chosen)) {
        Shutdown(0);
        return;
    }
    mainApplFILE = FileClassOfPath(chosen.c_str());
}

void SetupFilesAndFolders()
{
    supportFOLD = GetPreferencesPath();
    resourcesFOLD = GetResourcesPath();

    if (!FSRefIsValid(&mainApplFILE.ref)) {
        AEDesc location{typeNull, nullptr};
        FSRef app, parent;
        if (LSFindApplicationForInfo(kGameCreatorCode, kGameApplicationName, &app) == noErr &&
            GetFolderParent(&app, &parent) == noErr)
            AEDescOfFSRef(&parent, &location);
        FindMainApplicationDialog(&location);
        AEDisposeDesc(&location);
        // Remembered at once: a start after a crash does not ask again.
        SavePreferences();
    }

    const std::string app = PathOfFSRef(&mainApplFILE.ref);
    mainApplFOLD = GetParentDirectory(app.c_str());
    mainResourcesFOLD = app + "/Contents/Resources";
    mainSupportFOLD = GetApplicationSupportPath("Tarnhollow");

    mainLevelsFILE = FindGameFile("TNH Levels.tnhlevels", "Couldn't find the \"TNH Levels\" file.");
    mainGrafxFILE = FindGameFile("TNH Graphics.tnhdata", "Couldn't find the \"TNH Graphics\" file.");

    levelsFOLD = GetDirectory("TNH Custom Levels", mainApplFOLD);
    if (levelsFOLD.empty()) levelsFOLD = GetNewDirectory("TNH Custom Levels", mainSupportFOLD, nullptr);
    if (levelsFOLD.empty()) Fatal("Couldn't create the \"TNH Custom Levels\" folder.");

    FileClass temp;
    FindTemporaryFolder(&temp);
    tempFOLD = PathOfFSRef(&temp.ref);

    BuildLevelFilesMenu();
    BuildLevelMenu();
}

// ---- loaders -------------------------------------------------------------------------------------

void LoadCLUT(CTabHandle* table, const char* name)
{
    if (!table) return;
    std::string file = name ? name : "";
    file += ".plist";
    const std::string path = ItemIn(mainGrafxFILE + "/Color Tables", file.c_str());
    FILE* probe = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
    if (!probe) {
        Fatal("Couldn't find the CLUT:", name ? name : "");
        return;
    }
    std::fclose(probe);
    *table = LoadCTableFile(path.c_str());
}

SInt16 LoadGameFont(FT_Face* face, const char* name)
{
    if (!face) return -1;
    *face = LoadBundledFont(name);
    return *face ? 0 : -1;
}

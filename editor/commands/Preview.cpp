#include "Preview.h"

#include <cstring>

#include "AppSlots.h"
#include "Globals.h"
#include "LevelEditor.h"
#include "LevelEditorApp.h"
#include "NQ_Cursors.h"
#include "NQ_Dialogs.h"
#include "NQ_Engine.h"
#include "NQ_Globals.h"
#include "NQ_InterfaceBuilder.h"
#include "NQ_Levels.h"
#include "NQ_Paths.h"
#include "NQ_PixMaps.h"
#include "NQ_ProgramUtils.h"
#include "NQ_Sprites.h"
#include "NQ_StringUtils.h"
#include "NQP_Window.h"
#include "NQ_Windows.h"
#include "SkyMaps.h"
#include "TNHLevelExtra.h"
#include "TNHLevelObjects.h"
#include "LevelSky.h"
#include "LevelMenus.h"

Rect piecesRect = {0, 0, 0, 0};
UInt8 editAlphaMode = 0;
PicHandle previewPict = nullptr;
ControlRef piecesWell = nullptr;

namespace {

constexpr SInt16 kPreviewWidth = 640, kPreviewHeight = 448;
const char kBasicAssembly[] = "Basic Assembly";
const char* const kSkillNames[3] = {" (Beginner)", " (Intermediate)", " (Advanced)"};

L_WindowData* RecordOf(WindowRef window)
{
    return window ? static_cast<L_WindowData*>(NQP_GetWindowRefCon(PlatformWindow(window))) : nullptr;
}

// "Preview:  " + the level's name + the skill.
void PreviewTitle(const unsigned char* levelName, unsigned char* title)
{
    std::string text = "Preview:  ";
    text.append(reinterpret_cast<const char*>(levelName + 1), levelName[0]);
    text += kSkillNames[skillLEVEL <= 2 ? skillLEVEL : 0];
    CopyCString255(text.c_str(), title);
}

bool NamesBasicAssembly(const Level& level)
{
    const size_t n = std::strlen(kBasicAssembly);
    for (UInt32 i = 0; i < UInt32(level.numPieceSets) && i < level.psetName.Size(); i++) {
        const unsigned char* name = level.psetName[i];
        if (name[0] == n && std::memcmp(name + 1, kBasicAssembly, n) == 0) return true;
    }
    return false;
}

// The sky map of the copy has its day picture.
bool HasSkyPicture(const SkyMap& sky)
{
    return !EmptyString(sky.name) && sky.pictRect.right > sky.pictRect.left &&
           sky.pictRect.bottom > sky.pictRect.top;
}

// The preview's sky record as a new level has it: no name, no pictures, no maps.
void ForgetSky(SkyMap& sky)
{
    for (int t = 0; t < 4; t++) {
        sky.pict[t] = sky.alphaPict[t] = nullptr;
        sky.pmap[t] = sky.alphaPmap[t] = nullptr;
    }
    sky.Init();
    sky.pictRect = {0, 0, 0, 0};
    sky.skyWidth = sky.skyHeight = 0;
    sky.driftingH = sky.driftingV = 0;
}

// Lets go of everything the preview level holds: its layers, tile cache and
// piece sets, the maps it drew through (which belong to the edited window),
// its sky record and the four sky maps made for it.
void ReleasePreviewLevel(PixMapHandle (&skyMaps)[4])
{
    Level& level = previewLEVEL;
    level.SetInfoPmap(0, nullptr);
    level.Dispose();
    level.SetDestPmap(nullptr);
    level.SetBackPmap(nullptr);
    level.tempPmap = nullptr;
    level.tempBase = nullptr;
    level.scratchPmap = nullptr;
    level.scratchBase = level.scratchAlphaBase = nullptr;
    level.shadowTable = nullptr;
    level.SetBackProc_Clip(nullptr);
    level.SetBackProc_NoClip(nullptr);
    level.ClearAssemblyPieceSets();
    ForgetSky(level.skyMap);
    for (PixMapHandle& map : skyMaps)
        DestroyPixMap(&map);
    if (APPL.previewLevel == &level) APPL.previewLevel = nullptr;
}

} // namespace

void Menu_Preview()
{
    // 1. The edited level, its window record, name and scroll position.
    LevelEditor* editor = levelEDIT;
    if (!editor || !editor->level) return;
    L_WindowData* data = RecordOf(editor->window);
    if (!data || !data->buildPmap || !data->scenePmap) return;
    Level& edited = *editor->level;
    Str255 levelName;
    edited.GetName(levelName);
    SInt16 x = 0, y = 0;
    edited.GetXY(&x, &y);
    SetCCursor(nullptr);

    Level& level = previewLEVEL;
    PixMapHandle skyMaps[4] = {nullptr, nullptr, nullptr, nullptr};
    // A copy that cannot be made or read stops the preview before anything
    // is changed: the palette stays, an open preview window keeps its picture.
    auto fail = [&] {
        ReleasePreviewLevel(skyMaps);
        ParamText_(levelName, nullptr, nullptr, nullptr);
        AlertDialog("Error opening level \"^0.\"", "", "OK");
    };

    // 2. The copy in the temporary folder.
    if (editor->SavePreviewLevel() != 0) return fail();

    // 4. Open it.
    const std::string fileName = std::string(static_cast<const char*>(Str(levelName))) + ".plist";
    FILE* tempFILE = OpenFileInDirectory(fileName.c_str(), tempFOLD, "rb");
    if (!tempFILE) return fail();

    // 5. The preview level: its sky maps, the pool, the key and folders, the copy.
    ForgetSky(level.skyMap);
    level.SetBackProc_Clip(nullptr);
    level.SetBackProc_NoClip(nullptr);
    level.ClearAssemblyPieceSets();
    const Rect skyBounds = {0, 0, 480, 640};
    for (int t = 0; t < 4; t++) {
        CreatePixMap2(16, &skyMaps[t], skyBounds, 1, 0, 1);
        level.skyMap.pmap[t] = skyMaps[t];
    }
    level.pmapsOnDemand = 1;
    level.SetCryptKey(edited.cryptKey);
    if (level.SetupFolders(mainLevelsFILE, levelsFILE) != 0) {
        CloseFile(&tempFILE);
        return fail();
    }
    const SInt16 loaded = level.Load(tempFILE, true, true);
    CloseFile(&tempFILE);
    if (loaded != 0 || level.numLayers <= 0) return fail();

    level.SetDestRect(&viewRECT);
    level.SetDestPmap(data->buildPmap);
    level.SetInfoPmap(0, masksPMAP);
    level.SetBackPmap(data->scenePmap);
    level.SetXY(x, y);
    level.cacheLayer = 4;
    level.shadowTable = shadTABLE;
    level.SetActionHV(64, 64);

    // 6. The game always has "Basic Assembly".
    level.AddAssemblyPieceSet(kBasicAssembly);
    if (!NamesBasicAssembly(level)) {
        const UInt32 count = UInt32(level.numPieceSets);
        level.psetName.Resize(count + 1, 0);
        level.psetName.SetName("previewLEVEL.psetName", -1);
        ClearString(level.psetName[count]);
        CopyCString(kBasicAssembly, level.psetName[count]);
        level.DisposePieceSets();
        level.numPieceSets = SInt16(count + 1);
        level.InitPsets();
        if (level.LoadPieceSets() != 0) return fail();
        level.CheckPieceRanges(0);
        level.SetInfoPmap(0, masksPMAP);
    }

    // The copy is in: now the palette goes and the window is made or retitled.
    ClosePieceSetWindow();
    Str255 title;
    PreviewTitle(levelName, title);
    if (!previewWIND) {
        const Rect at = DlogPosition(kPreviewWidth, kPreviewHeight, 0);
        NQPWindow* w = NQP_NewWindow(at.left, at.top, kPreviewWidth, kPreviewHeight, 16,
                                     kNQPWindowHasMenuBar | kNQPWindowHasCloseBox);
        if (!w) {
            ReleasePreviewLevel(skyMaps);
            return;
        }
        previewWIND = EngineWindow(w);
        NQP_ShowWindow(w);
        NQP_SelectWindow(w);
    }
    SetWTitle(previewWIND, title);

    // 7. The sky of the edited level, when the copy's sky map has a picture.
    // The record is shared but the copy keeps its own sky maps, so binding
    // it writes nothing of the edited level's.
    if (HasSkyPicture(level.skyMap)) {
        level.skyMap = edited.skyMap;
        for (int t = 0; t < 4; t++) {
            level.skyMap.pmap[t] = skyMaps[t];
            level.skyMap.alphaPmap[t] = GetPixMapAlpha(skyMaps[t]);
        }
        SetupSkyMap(&level, BackProc_Clip, BackProc_NoClip);
    }

    // 8. Draw with the mask sheet as the port; the copy is the current level.
    CGrafPtr savedPort = nullptr;
    GDHandle savedDevice = nullptr;
    GetGWorld(&savedPort, &savedDevice);
    PixMaps::SetPort_(masksPMAP, nullptr);
    APPL.previewLevel = &level;

    // 9. The game's objects at the preview skill.
    TNH_SetupCustomStairs(&level, &previewLevelEXTRA);
    BuildLevelObjects(&level, &previewLevelEXTRA);

    // 10. Every layer but the Stamps layer.
    level.PrepareTempPmap(1);
    for (SInt16 l = 0; l < level.numLayers - 1; l++)
        level.Draw(l);

    // 11. Into the window.
    NQPPort* port = NQP_GetWindowPort(PlatformWindow(previewWIND));
    if (port) CopyBits(data->buildPmap, &port->pixMap, &viewRECT, &viewRECT, srcCopy, nullptr);
    FlushWindow(previewWIND, &viewRECT);
    ReleasePreviewLevel(skyMaps);

    // 12. The edited window's build map shows its own level again.
    editor->DrawWindow(0);

    // 13. The preview in front, the cursor shown.
    NQP_ShowWindow(PlatformWindow(previewWIND));
    NQP_SelectWindow(PlatformWindow(previewWIND));
    if (!cursorVIS) {
        ShowCursor();
        cursorVIS = 1;
    }
    SetGWorld(savedPort, savedDevice);

    // 14. No level window is current while the preview is in front.
    DisableLevelMenus_App(0);
    SetCurrentLevelEditor(nullptr);
    BuildPieceSetsMenu();
}

// ---- the shadows and alpha editor's preview ---------------------------------------------------

void UpdatePreview(bool setWell)
{
    if (!piecesPMAP || !shadowsPMAP || !previewPMAP) return;
    CGrafPtr savedPort = nullptr;
    GDHandle savedDevice = nullptr;
    GetGWorld(&savedPort, &savedDevice);
    PixMaps::SetPort_(previewPMAP, nullptr);
    if (editAlphaMode) {
        EraseRect(&piecesRect);
        CopySpriteRGB(piecesPMAP, previewPMAP, nullptr, &piecesRect, &piecesRect, &piecesRect, 0, -1, nullptr,
                      nullptr, 0, 0, 0, nullptr, shadowsPMAP, nullptr);
    } else if (build32PMAP) {
        CopyBits(shadowsPMAP, build32PMAP, &piecesRect, &piecesRect, srcCopy, nullptr);
        CopyBits(build32PMAP, previewPMAP, &piecesRect, &piecesRect, srcCopy, nullptr);
        CopyBits(piecesPMAP, previewPMAP, &piecesRect, &piecesRect, transparent, nullptr);
    }
    SetGWorld(savedPort, savedDevice);

    if (previewPict) KillPicture(previewPict);
    previewPict = MakePicture(previewPMAP, &piecesRect);
    if (setWell && piecesWell) SetControlPict(piecesWell, previewPict);
}

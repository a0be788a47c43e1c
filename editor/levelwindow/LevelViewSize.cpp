/*
 * Swaps a level window's build map and sky scene for ones of the fitted size. Both new maps are
 * made before the level or the window's record is touched, so a failure returns with the old view
 * still whole. After that the level is pointed at the new maps, its place is set again and the
 * window redrawn.
 */
#include "LevelViewSize.h"

#include "Globals.h"
#include "LevelEditor.h"
#include "LevelEditorApp.h"
#include "LevelView.h"
#include "NQ_Engine.h"
#include "NQ_Globals.h"
#include "NQ_Levels.h"
#include "NQ_PixMaps.h"
#include "NQ_Windows.h"
#include "SkyScenes.h"

bool SetViewSize(L_WindowData* data, SInt32 width, SInt32 height)
{
    if (!data) return false;
    Level& level = data->windLevel;
    LevelEditor& editor = data->windEditor;
    const Rect view = FitView(level, width, height);
    if (view.right == level.destRect.right && view.bottom == level.destRect.bottom) return true;
    // A row of cells below the view, as the first window's build map has.
    PixMapHandle build = nullptr;
    if (CreatePixMap(SInt8(APPL.depth), &build, Rect{0, 0, SInt16(view.bottom + 32), view.right}, 1, 0, 1) !=
            noErr ||
        !build)
        return false;
    SetPixMapName(build, PStr("windData->buildPmap"));
    // The sky as it is shown, spread over the new size.
    const Rect& pict = level.skyMap.pictRect;
    const Rect area{0, 0, std::min<SInt16>(pict.bottom, 480), std::min<SInt16>(pict.right, 640)};
    PixMapHandle scene = ShareSkyScene(data->scenePmap, area, view);
    if (!scene) {
        // Only the new build map is given up here; the window still owns and shows its old one.
        DestroyPixMap(&build);
        return false;
    }
    editor.DrawFrame(0);
    editor.prevFrame = Rect{0, 0, 0, 0};
    SInt16 x = 0, y = 0;
    // Read before the level's rectangle changes, to be set again once both maps are in.
    level.GetXY(&x, &y);
    level.SetDestRect(&view);
    level.SetDestPmap(build);
    // The level already draws into the new map, so the old one can go.
    DestroyPixMap(&data->buildPmap);
    data->buildPmap = build;
    ReleaseSkyScene(&data->scenePmap);
    data->scenePmap = scene;
    level.SetBackPmap(scene);
    level.SetXY(x, y);
    level.PrepareTempPmap(1);
    editor.portRect = view;
    if (editor.portRgn) RectRgn(editor.portRgn, &editor.portRect);
    editor.DrawWindow(0);
    return true;
}

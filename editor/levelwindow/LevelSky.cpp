/*
 * Turns the level's sky map, or the default sky picture, into the window's shared background
 * picture and hands it to the level that draws it.
 */
#include "LevelSky.h"

#include <algorithm>
#include <cstdint>

#include "Globals.h"
#include "LevelEditor.h"
#include "LevelEditorApp.h"
#include "NQ_CopyTile.h"
#include "NQ_Engine.h"
#include "NQ_Globals.h"
#include "NQ_ImageUtilsOLD.h"
#include "NQ_Levels.h"
#include "NQ_PixMaps.h"
#include "NQ_StringUtils.h"
#include "SkyScenes.h"

void LoadSkyMapImages(L_WindowData* data)
{
    if (!data) return;
    Level& level = data->windLevel;
    // A window whose view is set keeps its size; a new one has the first view's.
    const Rect view = EmptyRect(&level.destRect) ? viewRECT : level.destRect;
    Rect area{0, 0, 0, 0};
    PixMapHandle source = LevelSkySource(level, build32PMAP, mainGrafxFILE + "/Sky/Day Sky.png", &area);
    PixMapHandle scene = ShareSkyScene(source, area, view);
    EndSkyPictureMap(level.skyMap);
    // With no scene made, the window and the level both keep the picture they had, since neither
    // is touched before this test.
    if (!scene) return;
    ReleaseSkyScene(&data->scenePmap);
    data->scenePmap = scene;
    level.SetBackPmap(scene);
}

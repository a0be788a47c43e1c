#include "SkyMaps.h"

#include "Globals.h"
#include "LevelEditorApp.h"
#include "NQ_ImageUtilsOLD.h"
#include "NQ_Levels.h"
#include "NQ_PixMaps.h"

// Stand-in: every level gets the default sky, the game's "Sky/Day Sky.png".
void LoadSkyMapImages(L_WindowData* data)
{
    if (!data || !data->scenePmap || !build32PMAP) return;
    const Rect all{0, 0, 480, 640};
    PlacePNG_Point((mainGrafxFILE + "/Sky/Day Sky.png").c_str(), build32PMAP, 0, 0, nullptr);
    DitherRect32To16(build32PMAP, &all, nullptr);
    CopyBits(build32PMAP, data->scenePmap, &all, &all, srcCopy, nullptr);
    SkyMap& sky = data->windLevel.skyMap;
    sky.pictRect = all;
    sky.skyWidth = 640;
    sky.skyHeight = 480;
    sky.driftOffsetH = sky.driftOffsetV = 0;
    sky.scrollH = sky.scrollV = 0;
}

// Stand-ins: the sky-map commands are built with the sky-map editor.
void SetLevelSkyMap(Level*, unsigned char*) {}
void RenameSkyMapDialog() {}
void DeleteSkyMapDialog() {}
void EditSkyMapDialog(UInt8) {}

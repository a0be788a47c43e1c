// The sky a level's view draws behind its pieces: the picture it takes (the
// level's sky map's, or the game's day sky), the scene made of it for a view,
// and the level's background callbacks that draw it, parallax and drift
// included. The level window and a level's exported picture share them.
#pragma once

#include <string>

#include "NQ_PlatformTypes.h"
#include "NQ_Types.h"

class Level;
class SkyMap;

// Switch the parallax terms of the sky on: both 1, nothing changes them.
extern UInt8 horzScrollON, vertScrollON;

// The level's background callbacks for a sky map: they draw the sky picture
// (the level's back pixel map, skyWidth x skyHeight) repeated without end,
// offset by the drift and by the scroll position times the parallax factors,
// under the tile `source` of the tile cache drawn at `destination` with its
// draw property. NoClip serves tiles wholly inside the view, Clip the tiles
// on its edge. 16 bits per pixel only.
void BackProc_NoClip(Level* level, const Rect* source, const Rect* destination, char property);
void BackProc_Clip(Level* level, const Rect* source, const Rect* destination, char property);

// The size of the sky picture at the top-left of the level's back map, at
// which the sky repeats at every scale: the sky map's, never past the back
// map's edge. 0 x 0 without a back map.
void SkyRepeatSize(const Level& level, SInt32* width, SInt32* height);

// Lends the sky a 640 x 480 map (with its alpha companion) for its day
// picture, as pmap[0], while a read of the sky map and the choice of its
// picture run; nothing when it already has one.
void LendSkyPictureMap(SkyMap& sky);
// Frees the lent map (nothing when there is none).
void EndSkyPictureMap(SkyMap& sky);

// The picture of a level's sky and its part `*area`: the sky map's day
// picture read into the lent map, with the level's background callbacks
// set; or, for a level without a readable map, the day sky at `defaultSky`
// (a PNG file) placed into `work32` (a 32-bit map of 640 x 480 or more) and
// dithered to 16 bits there, the level's sky settings made the default's.
// Null when there is none to take.
PixMapHandle LevelSkySource(Level& level, PixMapHandle work32, const std::string& defaultSky, Rect* area);
// A scene holding `source`'s pixels in `area` (a rectangle at the top-left of
// the source), at the program's depth and as large as the area but never
// smaller than the view, the area repeated over the rest. A null source
// gives an erased scene. Null when no map can be made.
PixMapHandle MakeSkyScene(PixMapHandle source, const Rect& area, const Rect& view);

// The sky behind a level's pieces: the window's background picture and the
// level's background callbacks that draw the sky map.
#pragma once

#include "NQ_Types.h"

class Level;
struct L_WindowData;

// Prepares the window's background picture from the level's sky map, or from
// the game's default sky.
void LoadSkyMapImages(L_WindowData* data);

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

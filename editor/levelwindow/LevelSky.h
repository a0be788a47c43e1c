// The sky behind a level's pieces: the window's background picture, drawn
// by the level's background callbacks (NQ_SkyDraw.h).
#pragma once

#include "NQ_SkyDraw.h"
#include "NQ_Types.h"

class Level;
struct L_WindowData;

// Prepares the window's background picture from the level's sky map, or from
// the game's default sky.
void LoadSkyMapImages(L_WindowData* data);

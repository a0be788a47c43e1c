// The sky-map commands and a level window's background picture.
#pragma once

#include "NQ_Types.h"

struct L_WindowData;

// Prepares the window's background picture from the level's sky map, or from
// the game's default sky.
void LoadSkyMapImages(L_WindowData* data);

class Level;

// Gives the level the sky map `name` (a Str31; empty for the default sky).
void SetLevelSkyMap(Level* level, unsigned char* name);
void RenameSkyMapDialog();
void DeleteSkyMapDialog();
// The sky-map editor on a new sky map, or on one chosen.
void EditSkyMapDialog(UInt8 newMap);

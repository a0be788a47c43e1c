// The sky-map commands and a level window's background picture.
#pragma once

struct L_WindowData;

// Prepares the window's background picture from the level's sky map, or from
// the game's default sky.
void LoadSkyMapImages(L_WindowData* data);

// The sky-map commands, a level window's background picture, and the sky
// drawn behind a level's pieces.
#pragma once

#include "NQ_InterfaceBuilder.h"
#include "NQ_Types.h"

class Level;
struct L_WindowData;

// The focus ring of a pair of image wells, installed on each well for control
// draws and hits with a ControlRef* (the focused well) as its data: a well
// that has drawn itself gets the ring 4 pixels inside it when it is the
// focused one; a hit clears the window's keyboard focus and moves the focus
// to the hit well. Both events go on to the next handler.
OSStatus ImageWellFocusHandler(NQPTarget* target, const NQPEvent* event, void* focusedWell);
extern EventHandlerProcPtr imageWellHandlerUPP;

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

// Gives the level the sky map `name` (a Str31; empty for the default sky).
void SetLevelSkyMap(Level* level, unsigned char* name);
void RenameSkyMapDialog();
void DeleteSkyMapDialog();
// The sky-map editor on a new sky map, or on one chosen.
void EditSkyMapDialog(UInt8 newMap);

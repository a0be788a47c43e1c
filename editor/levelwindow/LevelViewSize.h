// A level window's view made again at a new size.
#pragma once

#include "NQ_Types.h"

struct L_WindowData;

// Gives the window's view the new size (fitted): the build map, the sky
// scene and the tile cache are made again at that size, and the view keeps
// its top-left where the level allows. The window's map is the caller's to
// resize. False, the view as it was, when a map cannot be made.
bool SetViewSize(L_WindowData* data, SInt32 width, SInt32 height);

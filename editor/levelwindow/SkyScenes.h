// The sky a level window draws behind its pieces (its scene), one map per
// picture: windows that show the same sky share it, and the last of them to
// let go frees it. A level's sky map reads its day picture into a map lent
// for the read, not into maps each window keeps.
#pragma once

#include <cstddef>

#include "NQ_PlatformTypes.h"
#include "NQ_SkyDraw.h"
#include "NQ_Types.h"

// A scene holding `source`'s pixels in `area` (a rectangle at the top-left of
// the source), at the program's depth and as large as the area but never
// smaller than the window's view, the area repeated over the rest: the one
// already made with those pixels, or a new one. A null source gives an
// erased scene. Null when no map can be made.
PixMapHandle ShareSkyScene(PixMapHandle source, const Rect& area, const Rect& view);
// Lets go of a scene, and sets *scene to null (nothing for null).
void ReleaseSkyScene(PixMapHandle* scene);
// The scenes in memory.
size_t SkySceneCount();

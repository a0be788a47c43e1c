// The shared scale table belongs to the sprite dispatchers; this program has
// none, so the harness plays the dispatcher and points it at each call's table.
#include "NQ_SpriteKernels.h"

SInt32* scaleTABLE = nullptr;

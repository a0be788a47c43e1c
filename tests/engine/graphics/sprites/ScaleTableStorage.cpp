// The shared scale table belongs to the sprite dispatchers; the harness plays
// the dispatcher and points it at each call's own table. Weak, so that the
// dispatchers' table takes its place wherever they are linked in.
#include "NQ_SpriteKernels.h"

[[gnu::weak]] SInt32* scaleTABLE = nullptr;

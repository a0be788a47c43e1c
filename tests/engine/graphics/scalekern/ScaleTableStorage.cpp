// The shared scale table belongs to the sprite dispatchers; these tests play the
// dispatcher and point it at each call's own table. Weak, so that the dispatchers'
// table takes its place wherever they are linked in.
#include "NQ_SpriteKernels.h"

[[gnu::weak]] SInt32* scaleTABLE = nullptr;

#include "PieceHash.h"

// Stand-in: the hash comes with the object builders.
void SetupPieceHash() {}

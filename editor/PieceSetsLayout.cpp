#include "PieceSetsLayout.h"

// Stand-in: the grid is built with the piece-set commands.
void InitPieceSetsLayout(UInt8) {}

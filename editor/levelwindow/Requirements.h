// What a level must hold before it is saved.
#pragma once

#include "NQ_Types.h"

class Level;

// True when the level may be saved; otherwise the reason has been shown.
bool CheckLevelRequirments(Level* level);
// True when any cell of any layer of the level holds `piece`.
bool CheckPieceUsage(Level* level, SInt32 piece);

// Tests may refuse levels through this: when set, its answer stands.
extern bool (*levelRequirementsTEST)(Level* level);

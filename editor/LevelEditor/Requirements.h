// What a level must hold before it is saved.
#pragma once

class Level;

// True when the level may be saved; otherwise the reason has been shown.
bool CheckLevelRequirments(Level* level);

// Tests may refuse levels through this: when set, its answer stands.
extern bool (*levelRequirementsTEST)(Level* level);

#include "Requirements.h"

bool (*levelRequirementsTEST)(Level* level) = nullptr;

// Stand-in: every level may be saved.
bool CheckLevelRequirments(Level* level)
{
    if (levelRequirementsTEST) return levelRequirementsTEST(level);
    return true;
}

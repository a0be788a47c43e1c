#include "PieceParams.h"

#include <string>

#include "LevelEditorApp.h"
#include "NQ_Levels.h"
#include "NQ_PLISTs.h"

// Stand-in: the flags follow the level's dictionaries, named by cell index.
void CheckPlistTags()
{
    if (!levelEDIT || !levelEDIT->level) return;
    Level* level = levelEDIT->level;
    Array<unsigned char>& flags = levelEDIT->hasParams;
    for (UInt32 i = 0; i < flags.Size(); ++i)
        flags[i] = 0;
    if (!level->pieceParams) return;
    for (UInt32 i = 0; i < flags.Size(); ++i)
        flags[i] = level->pieceParams->FindDictionary(std::to_string(i).c_str(), 0) ? 1 : 0;
}

void ClearOldPlistTags() {}

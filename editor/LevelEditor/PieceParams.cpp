#include "PieceParams.h"

#include <string>

#include "LevelEditorApp.h"
#include "NQ_Levels.h"
#include "NQ_PLISTs.h"
#include "LevelEditor.h"
#include "NQ_Dialogs.h"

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

void CheckPieceHasParams(long cell)
{
    if (!levelEDIT || !levelEDIT->level || cell < 0) return;
    Level* level = levelEDIT->level;
    PlistTag* dict = level->pieceParams ? level->pieceParams->FindDictionary(std::to_string(cell).c_str(), 0)
                                        : nullptr;
    if (dict) {
        dict->Cleanup();
        if (dict->NumChildren() == 0) {
            level->pieceParams->DeleteTag(std::to_string(cell).c_str());
            dict = nullptr;
        }
    }
    if (UInt32(cell) < levelEDIT->hasParams.Size()) levelEDIT->hasParams[UInt32(cell)] = dict ? 1 : 0;
}

void SetPieceParams(long cell, PlistTag* params)
{
    if (!levelEDIT || !levelEDIT->level || !params || cell < 0) return;
    Level* level = levelEDIT->level;
    if (!level->pieceParams) return;
    PlistTag* dict = level->pieceParams->FindDictionary(std::to_string(cell).c_str(), 1);
    if (!dict) return;
    // The copy takes the source's key too: the cell's own name is put back.
    params->CopyTo(dict);
    dict->SetTagName(std::to_string(cell).c_str());
    CheckPieceHasParams(cell);
}

bool ClearPlistTags(long cell)
{
    if (!levelEDIT || !levelEDIT->level || cell < 0) return false;
    Level* level = levelEDIT->level;
    const bool had = level->pieceParams && level->pieceParams->DeleteTag(std::to_string(cell).c_str()) == 0;
    if (UInt32(cell) < levelEDIT->hasParams.Size()) levelEDIT->hasParams[UInt32(cell)] = 0;
    return had;
}

// Stand-in: the dialogs of the pieces come with the parameter dispatch.
void EditPieceParams(long, UInt16)
{
    AlertDialog("This piece has no special parameters.", "", "OK");
}

// Stand-in: the exits dialog is built with the parameter dialogs.
bool SetExitsDialog(Level*, unsigned char, WindowRef)
{
    return false;
}

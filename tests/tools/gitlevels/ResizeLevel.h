// A level resized in a test as the editor's Resize does it.
#pragma once

#include "NQ_Levels.h"
#include "NQ_PLISTs.h"

#include <string>

// Resizes a level as the editor's Resize does: the grid's corners moved, the
// cells' parameters with their cells, those cut away gone.
inline void Resize(Level& level, SInt16 left, SInt16 top, SInt16 right, SInt16 bottom)
{
    const long oldWidth = level.sizeX;
    level.SetLevelCorners(left, top, right, bottom);
    PlistTag* moved = new PlistTag;
    moved->SetTagName("Piece Params");
    for (unsigned short i = 0; i < level.pieceParams->NumChildren(); i++) {
        PlistTag* cell = level.pieceParams->GetChild(i);
        const long index = std::stol(cell->GetName());
        const long x = index % oldWidth - left, y = index / oldWidth - top;
        if (x < 0 || y < 0 || x >= level.sizeX || y >= level.sizeY) continue;
        const std::string name = std::to_string(y * level.sizeX + x);
        PlistTag* copy = moved->NewDictionary(name.c_str());
        cell->CopyTo(copy);
        copy->SetTagName(name.c_str());
    }
    level.pieceParams->DeleteChildren();
    delete level.pieceParams;
    level.pieceParams = moved;
}

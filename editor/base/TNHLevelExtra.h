// The game's record beside every level, the shadow table, and the editor's
// other game-specific rules.
#pragma once

#include "NQ_ArrayClass.h"
#include "NQ_ColorTables.h"
#include "NQ_PixMaps.h"
#include "NQ_Types.h"

#include <string>

class PieceSet;

// The game keeps this beside a level while it runs; the editor fills only the
// custom stairs, the random count and pick, and the piece-set flags. The
// fields the game alone uses are kept, with their widths and order.
class LevelExtra
{
  public:
    Array<short> sideExit;
    Array<short> doorExit;
    SInt32 gameValue;
    Str255 gameText;
    UInt8 gameBytes1[4];
    SInt8 randCount; // alternative markers found by the object builder, 0 to 5
    UInt8 randPick;  // the alternative chosen, below randCount
    UInt8 gameBytes2[6];
    SInt16 gameCounters[6];
    SInt32 gameLongs[4];
    UInt8 setFlags[5]; // [1] the level uses "Water", [2] "Tangled Roots"
    UInt8 gameBytes3[3];
    Array<char> comboMatch;
    Array<char> comboSwitch;
    Array<unsigned char> switchReady;
    Array<unsigned char> startSwitch;
    UInt8 gameBytes4[3];
    UInt8 gameBytes5[3];
    SInt16 gameShorts1[2];
    SInt16 gameShorts2[2];
    UInt8 gameBytes6[2];
    SInt16 gameShorts3[2];
    SInt16 gameShorts4[2];
    SInt16 gameShort5;
    Array<unsigned char> seventhArray;
    UInt16 customStairs[2]; // the two pieces of the level's custom stairs; 0 none
    SInt16 gameShorts6[2];
    SInt16 gameShorts7[2];
    UInt8 gameBytes7[2];

    LevelExtra();
    ~LevelExtra();
    LevelExtra(const LevelExtra&) = delete;
    LevelExtra& operator=(const LevelExtra&) = delete;

    // Every field back to its start, the named arrays made afresh with their
    // sizes; gameValue and seventhArray are left as they are.
    void Reset();
};

class Level;

// The level's custom stair pieces: the first piece of mask 249, in slot
// order, and the piece before it. A set whose first piece carries the mask
// gives no pair; the search goes on with the next set.
void TNH_SetupCustomStairs(Level* level, LevelExtra* extra);
// The flags of the "Water" and "Tangled Roots" piece sets (names compared byte for byte).
void TNH_CheckPieceSets(Level* level, LevelExtra* extra);
// Whether a levels-file path is, or is not, the game's built-in levels file.
bool IsMainLevelsFile(const std::string& path);
bool IsCustomLevelsFile(const std::string& path);
// Appends the name of every level of the open levels file to the menu, in
// the folder's order, each item's text set literally; gives the count.
SInt16 BuildLevelsPopup(MenuRef menu);

// The editor's draw-property rule for a piece (the application's hook): a
// property, or -1 to keep the engine's own.
SInt16 CalcCustomPieceProp(PieceSet* set, UInt16 index);

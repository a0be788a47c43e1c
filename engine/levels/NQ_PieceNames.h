// The words a designer meets a piece by, wherever the program names one: the
// palette, the level window's words, Find, Replace, Check Usage, and the
// levels' text form and conflict lists for git.
#pragma once

#include "NQ_Types.h"

#include <string>

class Level;
class PieceSet;

// The name the set keeps for its piece `index` (UTF-8, no trailing blanks);
// empty where it keeps none.
std::string KeptPieceName(PieceSet* set, SInt32 index);
// The one name the designer meets a piece by (UTF-8): the name its set keeps
// for it, else "piece 12 of the set "Garden Bricks", Stamps", numbered from 0
// in reading order as the palette lays the set out, and the layer the set
// gives it (left out without `withLayer`, where the words say the layer the
// piece lies on). Empty outside the set.
std::string PieceName(PieceSet* set, SInt32 index, bool withLayer = true);
// The same for a piece number of `level`, through the sets it has loaded
// (its psetTable); a number no set of the level holds is "piece N".
std::string PieceName(Level& level, UInt16 piece, bool withLayer = true);
// The set of `level` that holds a piece number; null when none does.
PieceSet* PieceSetOf(Level& level, UInt16 piece);

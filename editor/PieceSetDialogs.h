// The piece-set management dialogs: New, Rename and Delete Piece Set, the
// piece-set chooser, and the guard that keeps built-in sets unchanged.
#pragma once

#include "NQ_PlatformTypes.h"
#include "NQ_Types.h"

class PieceSet;

// True when the set is one of the game's built-in sets: after a beep and, the
// first time in a run, the alert "Built-in piece sets cannot be modified.".
// The caller then abandons its change.
bool CheckBuiltInModify(PieceSet* set);
// Set once the built-in warning has been shown in this run.
extern bool didAlert;
// The piece-set chooser: verb titles its default button and starts its
// window title; the chosen set's name goes to nameOut (a Str31). With
// keepOpen the window stays in psetDLOG for the caller to dispose of. True
// when the default button ended it.
bool ChoosePieceSetDialog(const unsigned char* verb, unsigned char* nameOut, UInt8 withBuiltIn,
                          UInt8 keepOpen);
// The chooser's window while a caller keeps it, else null.
extern WindowRef psetDLOG;

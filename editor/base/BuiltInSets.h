// The guard of the game's built-in piece sets, which no command may change.
#pragma once

class PieceSet;

// True when the set is one of the game's built-in sets: after a beep and, the
// first time in a run, the alert "Built-in piece sets cannot be modified.".
// The caller then abandons its change.
bool CheckBuiltInModify(PieceSet* set);
// Set once the built-in warning has been shown in this run.
extern bool didAlert;

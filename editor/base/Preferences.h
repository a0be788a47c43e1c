// The editor's keys of the preference file "Tarn Level Editor Prefs".
#pragma once

#include "NQ_ArrayClass.h"
#include "NQ_Types.h"

class Preferences
{
  public:
    UInt8 roomGrid;            // View > Room Grid
    UInt8 highContrast;        // the piece-set palette through "High Contrast"
    UInt8 pieceParams;         // View > Piece Params
    Array<Str31> recentWindow; // the level windows open at the last quit, front first
    // The view the designer last sized a level window to (h width, v height);
    // 0 x 0 until then, and then no key is written.
    Point levelWindowSize{0, 0};

    Preferences();
    void Defaults();
    // 1 when the file was read; 0 when it was missing and the defaults were
    // set (prefsNEW then set too).
    UInt8 Load();
    // Writes the editor's keys with the engine's. A remembered name that a
    // property-list key cannot hold is left out, and so is a game path over
    // 255 bytes (the next start asks for the game again).
    void Save();
};

extern Preferences PREFS;

void SavePreferences();
void LoadPreferences();

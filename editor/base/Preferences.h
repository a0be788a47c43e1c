// The editor's keys of the preference file "Tarn Level Editor Prefs".
#pragma once

#include <chrono>
#include <string>

#include "NQ_ArrayClass.h"
#include "NQ_Types.h"

class PlistTag;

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
    // Writes them when they differ from what was last read or written: at
    // most once a second, so that a kill loses only the latest second.
    void SaveWhenChanged();

  private:
    // The editor's keys, to which a save adds the engine's.
    void Fill(PlistTag* tree);
    // The text of the whole tree a save would write now.
    std::string Text();
    // Its text as last read or written; empty before.
    std::string written;
    std::chrono::steady_clock::time_point lastLook{};
};

extern Preferences PREFS;

void SavePreferences();
void LoadPreferences();
// The main loop's share, each pass: the preferences written soon after they change.
void SavePreferencesWhenChanged();

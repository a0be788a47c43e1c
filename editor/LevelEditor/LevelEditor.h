// The level editor of one level window, and the editor's sound operations,
// which the GL palettes use as well.
#pragma once

#include "NQ_Types.h"

class ALSound;
class Level;
class LevelExtra;

class LevelEditor
{
  public:
    UInt8 tool;        // 0 stamp, 1 pick up, 2 piece parameters, 3 hand
    UInt8 paletteTool; // the tool chosen in the tools palette
    WindowRef window;
    Level* level;
    LevelExtra* levelExtra;
    SInt8 curPset; // the current piece-set slot of the level

    LevelEditor();

    // The editor's share of every main-loop pass.
    void EventLoop();
    void DrawWindow(char full);
    void HideEditFrame();
    // Makes slot n current, kept within the level's piece sets.
    void ChoosePieceSet(SInt8 n, UInt8 playSound);
};

// Loads the bundle's "Sounds/<name>.ogg" into buffer slot 0 of the sound: 0,
// or the loader's error, the sound then staying silent. Nothing is reported.
SInt16 LoadSound_Editor(ALSound* sound, const char* name);
// The next source for an editor sound, preferring one that is not playing; 0 when none.
UInt32 NextChan_Editor();
// Plays buffer slot 0 of the sound on `chan` at the centre of `where`, or of
// mainRECT when it is null. The volume and pitch given are not used: 1.0 is.
void PlaySound_Editor(ALSound* sound, UInt32 chan, Rect* where, float volume, float pitch, UInt8 flag);
// Frees both of the sound's buffers.
void DisposeSound_Editor(ALSound* sound);

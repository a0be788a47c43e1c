#include "LevelEditor.h"

#include <string>

#include "NQ_Audio.h"
#include "NQ_FileClass.h"
#include "NQ_Globals.h"
#include "NQ_Levels.h"

LevelEditor::LevelEditor()
    : tool(0), paletteTool(0), window(nullptr), level(nullptr), levelExtra(nullptr), curPset(0)
{
}

// Stand-in: the editor's pass arrives with the level editor.
void LevelEditor::EventLoop() {}

// Stand-in.
void LevelEditor::DrawWindow(char) {}

// Stand-in.
void LevelEditor::HideEditFrame() {}

// Stand-in: clamps and sets the slot.
void LevelEditor::ChoosePieceSet(SInt8 n, UInt8)
{
    const SInt8 last = level ? SInt8(level->NumPieceSets() - 1) : 0;
    if (n > last) n = last;
    if (n < 0) n = 0;
    curPset = n;
}

// ---- sounds ---------------------------------------------------------------------------

SInt16 LoadSound_Editor(ALSound* sound, const char* name)
{
    if (!sound || !name) return -1;
    const std::string path = GetResourcesPath() + "/Sounds/" + name + ".ogg";
    NQSndCommand command;
    const SInt16 err = LoadSoundFile(&command, path.c_str());
    if (err == 0) SetupALSound(sound, &command.command, 0, nullptr);
    DisposeSound(&command);
    return err;
}

UInt32 NextChan_Editor()
{
    return NextALSource(1);
}

void PlaySound_Editor(ALSound* sound, UInt32 chan, Rect* where, float, float, UInt8 flag)
{
    if (!sound) return;
    const Rect& r = where ? *where : mainRECT;
    Point centre{SInt16(r.top + (r.bottom - r.top) / 2), SInt16(r.left + (r.right - r.left) / 2)};
    PlaySound2D(sound->Buffer(0), chan, &centre, 1.0f, 1.0f, flag);
}

void DisposeSound_Editor(ALSound* sound)
{
    if (sound) sound->Dispose(-1);
}

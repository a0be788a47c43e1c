// The world's history: the steps of the world window (a level moved, a
// level made beside another) for as long as their levels file is open, what
// Undo takes back and what Redo then puts back, and what each asks first.
// A step owns exactly its own work: taking back a new level that was saved
// since it was made asks first, naming the level and what would go; a step
// whose levels were since renamed follows them; one that can no longer be
// taken back says why, and leaves the steps before it within reach.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "NQ_Types.h"
#include "NQ_World.h"

class Level;
struct L_WindowData;

struct WorldStep
{
    bool newLevel = false;
    std::string level;     // the level moved, or the level made (Mac Roman)
    bool hadPlace = false; // a move: the place set by hand before it, if any
    WorldPlace place;
    WorldPlace to;         // a move: where it put the level
    std::string neighbour; // a new level: the level beside which it was made
    int slot = 0;          // and the neighbour's exit that leads to it
    // A new level: its file as the step left it (size and a hash of its
    // bytes), and, once an Undo removed it, its bytes for the Redo.
    off_t madeSize = -1;
    UInt64 madeHash = 0;
    std::string removed;
};

// The history of the levels file `folder`: emptied when another levels file is followed.
void FollowWorldHistory(const std::string& folder);
// A new step: nothing is left to put back.
void RecordWorldStep(const WorldStep& step);
// The step Undo would take back, and the one Redo would put back; null for none.
const WorldStep* WorldStepToUndo();
const WorldStep* WorldStepToRedo();
// The step to undo was taken back (`step` as it was taken back: Redo's), or
// the one to redo put back; or dropped, when it can no longer be taken back.
void WorldStepTakenBack(const WorldStep& step);
void WorldStepPutBack();
void DropWorldStepToUndo();
// The Edit menu's words: "Undo Move Level", "Redo New Level Beside", or bare.
std::string WorldUndoWords();
std::string WorldRedoWords();
// A level renamed (or deleted: `to` empty): the steps that name it follow.
// A deleted level's steps can no longer be taken back, and say so.
void RenameInWorldHistory(const std::string& from, const std::string& to);

// A level's name (Mac Roman) as the words quote it: "\"Home\"" in UTF-8.
std::string QuotedLevelName(const std::string& macRoman);
// The level window showing the level `name`, else null.
L_WindowData* LevelWindowDataOf(const std::string& name);

// A new level's file as a step keeps it: false when it cannot be read.
bool StampLevelFile(const std::string& name, off_t* size, UInt64* hash, std::string* bytes = nullptr);

// Reads a level of the open levels file without its pictures, to change its
// exits and write it: 0, or the load's error.
SInt16 ReadPlainLevel(const std::string& name, Level* level);
// Sets a level's side exit `slot` to lead to `to` (none where empty).
void SetExit(Level& level, int slot, const std::string& to);
// The window of a level, when it has unsaved changes, refuses a command that
// rewrites the level's file: said, and true.
bool RefusedByUnsaved(const std::string& name, const char* command);
// A level open in a window takes its file again after the world rewrote it.
void ReadWindowAgain(const std::string& name);

// A move taken back (`undo`) or put back finds the level's place set by hand
// `now` as its step left it; where another program (a git pull) moved the
// level since, asks before it writes over that place: whether to go on.
bool MoveStillAsLeft(const WorldStep& step, const std::optional<WorldPlace>& now, bool undo);

// Takes back the new level of `step` (its file removed, its neighbour's exit
// to it cleared), asking first where it was saved since it was made; its
// bytes are left in step->removed for the Redo. False after saying why, or
// when the designer kept it.
bool TakeBackNewLevel(WorldStep* step);
// Puts a new level taken back there again, as it was, and its neighbour's
// exit to it: false after saying why not.
bool PutBackNewLevel(const WorldStep& step);

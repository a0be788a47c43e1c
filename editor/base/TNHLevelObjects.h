// The game's level objects: walls, ladders, stairs, exit frames, jump puzzles
// and the skill-dependent pieces that the game grows from the marker pieces
// of a level when it loads it. The preview runs them on its copy of a level.
#pragma once

#include "NQ_Types.h"

class Level;
class LevelExtra;

// The generator's seed at the start of the last jump puzzle built.
extern UInt32 jumpPuzzleSeed;

// The highest mask value at a level pixel over the Midground, Items,
// Animation, Foreground and Lighting layers; 140 and above is solid.
UInt16 WallPixel(Level* level, SInt16 x, SInt16 y);

// Writes `piece` dx columns and dy rows from `cell`, only when `cell` is in
// the level, the column stays on its row and the target is in the level.
void SetPiece_Safe_(Level* level, SInt8 layer, SInt32 cell, SInt16 dx, SInt16 dy, SInt16 piece);
// Writes `piece` at `cell` + rows x SizeX, joined with an exit frame's piece there.
void ApplyPiece_(Level* level, SInt8 layer, SInt32 cell, SInt16 rows, UInt16 piece);
// Writes one stair piece into the Items layer, joined through the piece hash.
void SetPiece_Stairs(Level* level, SInt32 cell, UInt16 piece, SInt8 kind, SInt8 direction, SInt32 custom);

void BuildWall(Level* level, UInt16 marker, SInt32 cell, UInt8 variant);
void BuildLadder(Level* level, UInt16 marker, SInt32 cell);
void BuildStairs(Level* level, LevelExtra* extra, SInt32 cell, SInt8 direction, SInt8 kind, UInt8 pair);

// The object passes over a level copy at the preview's skill (skillLEVEL);
// sets the extra's random count and pick.
void BuildLevelObjects(Level* level, LevelExtra* extra);
// A jump puzzle from the START marker at `start`; with Option held, the
// previous puzzle again.
void BuildJumpPuzzle(Level* level, SInt32 start);

// Exit frames: mask values 7 to 9 in the Background, Lighting and Midground layers.
UInt16 ExitPixel_(Level* level, SInt16 x, SInt16 y);
// Walks left from (x, y) to an exit frame, then to its left and top edges.
// True when a frame was found; `frame`, when given, gets its rectangle.
bool FindExitPixels_(Level* level, SInt16& x, SInt16& y, const Rect* limit, Rect* frame);
// Doors, the same for mask value 5 in the Midground or Lighting layer.
UInt16 DoorPixel_(Level* level, SInt16 x, SInt16 y);
bool FindDoorPixels_(Level* level, SInt16& x, SInt16& y, const Rect* limit, Rect* frame);
// Copies `found` into an empty `exitRect`, or else raises its top to found's.
void SetExitRect(Rect* exitRect, const Rect* found);

// Box Fill and Flood Fill: modes of the stamp tool that repeat the brush over
// many cells of the current layer at once, each fill one step of the history.
#pragma once

#include "NQ_Types.h"

class LevelEditor;

enum class FillMode : UInt8 { kNone, kBox, kFlood };

// The mode a press of the stamp tool takes in a level window.
extern FillMode fillMODE;

// Layer > Box Fill and Layer > Flood Fill: the mode chosen, or stamping again
// when it was the one chosen. The menu's marks follow.
void Menu_FillMode(FillMode mode);

// Columns left .. right - 1 and rows top .. bottom - 1 (cut to the level) of
// the current layer take the brush repeated from their top-left cell. False,
// after saying why, when refused (a locked layer, a piece that cannot be
// placed); nothing changes then.
bool BoxFill(LevelEditor* editor, SInt32 left, SInt32 top, SInt32 right, SInt32 bottom);
// The cells 4-connected to (column, row) on the current layer that hold its
// piece take the brush repeated from that cell. False as BoxFill, and for a
// cell outside the level.
bool FloodFill(LevelEditor* editor, SInt32 column, SInt32 row);

// A press of the stamp tool in the level window while a fill mode is on: Box
// Fill follows the pointer's drag with an outline and fills on release
// (`dragged` false, as for a key's press, it fills the pressed cell alone and
// reads no pointer); Flood Fill fills from the pressed cell.
void FillPress(LevelEditor* editor, bool dragged);

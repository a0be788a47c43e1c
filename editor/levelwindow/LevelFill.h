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
// Fill begins a drag anchored at the pressed cell and gives true, the passes
// then following it (FollowBoxFill) with an outline to the release, which
// fills (`dragged` false, as for a key's press, it fills the pressed cell
// alone and reads no pointer); Flood Fill fills from the pressed cell.
bool FillPress(LevelEditor* editor, bool dragged);
// A Box Fill drag is under way.
bool BoxFillUnderWay();
// One pass of the Box Fill drag: the outline to the pointer's cell; at the
// press's release the box filled and false given.
bool FollowBoxFill(LevelEditor* editor);
// Escape during the drag: the outline taken away, nothing filled.
void CancelBoxFill(LevelEditor* editor);

// The level window's tool of the moment, and the press it is given: the
// dispatch from the window's pass and from a press to the tool objects
// (LevelTool.h).
#pragma once

#include "NQ_Types.h"

class LevelEditor;
class LevelTool;

// The tool a press in the editor's window takes now: the tools palette's
// choice, or the one the held modifier keys chose over it; the stamp's press
// with the Terrain tool on is the Terrain tool's.
LevelTool& ToolOf(const LevelEditor& editor);
// A press of the window's tool at the window point `at`: the parameters, a
// pick-up, the Select tool, a fill or the start of a stroke, as a click of
// the pointer there. A key's press (`byKey`) is at the cursor's cell, `at`
// its point: it reads no pointer, so no drag follows it. A press still under
// way ends first.
void ToolPress(LevelEditor& editor, Point at, bool byKey);
// A press over the view that the window's pass found (the button went down
// this pass): given to the tool that takes its presses there (the Hand).
void ToolPassPress(LevelEditor& editor);
// The press under way followed one pass along the pointer's path, and ended
// at its release.
void FollowToolPress(LevelEditor& editor);
// Escape given to the press under way: true when its tool took it.
bool CancelToolPress(LevelEditor& editor);
// Whether a press of a tool is under way: the passes follow it.
bool ToolPressUnderWay();

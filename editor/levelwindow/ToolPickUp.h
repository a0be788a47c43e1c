// The Pick Up tool: a press takes the level's cells under the brush's frame
// into the brush, with the parameters of its first cell.
#pragma once

class LevelTool;

LevelTool& PickUpTool();

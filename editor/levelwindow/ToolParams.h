// The Piece Parameters tool: a press opens the parameters of the marker in
// the one cell its frame shows.
#pragma once

class LevelEditor;
class LevelTool;

LevelTool& ParamsTool();
// The Piece Parameters of the marker under the frame, one step; a beep for
// an empty Stamps cell.
void OpenParamsAtFrame(LevelEditor& editor);

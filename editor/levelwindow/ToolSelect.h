// The Select tool: a drag selects a rectangle of cells, a drag from inside
// the selection moves its cells, a click places a carried block or drops the
// selection; Space at the keyboard cursor selects its cell.
#pragma once

class LevelTool;

LevelTool& SelectTool();

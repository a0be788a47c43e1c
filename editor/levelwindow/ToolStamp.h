// The Stamp tool: a press stamps the brush and a drag stamps it along the
// pointer's path, one step a stroke; a brush of nothing but empty cells is
// the eraser, a random brush stamps a piece of its choice in each cell. With
// a fill mode the press fills instead, and Control held picks up.
#pragma once

class LevelTool;

LevelTool& StampTool();

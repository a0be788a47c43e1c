// The Hand tool: a press over the view drags the level with the pointer,
// scrolling the view as far as the pointer moves (times the view's scale).
#pragma once

class LevelTool;

LevelTool& HandTool();

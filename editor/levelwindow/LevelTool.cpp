#include "LevelTool.h"

LevelTool::~LevelTool() = default;

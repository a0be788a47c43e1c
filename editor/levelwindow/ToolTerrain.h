// The Terrain tool: the stamp's press with the Terrain tool on paints the
// current set's terrain along the pointer's path (LevelTerrain paints it),
// one step a stroke; a key's press paints the cursor's one cell.
#pragma once

class LevelTool;

LevelTool& TerrainTool();

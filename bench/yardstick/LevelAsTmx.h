// The yardstick map of bench/page_zoomed_out.sh: a level written as a map of
// the general tile-map editor (TMX), so that it shows the same cells with the
// same pictures. Each piece set becomes a tileset over its picture exported as
// PNG (the key colour clear), each layer a tile layer in the level's order, the
// sky an image layer repeated behind them.
#pragma once

#include <string>

class Level;

// Writes `folder`/level.tmx and the PNGs beside it; false, saying why on
// stderr, when a file cannot be written.
bool WriteLevelAsTmx(Level& level, const std::string& folder);

// A level drawn whole as a picture at a scale, and written as a PNG file: the
// layers a view shows, each cell's topmost piece pixel that is not the key
// colour over the ones below, transparent where no layer shows one.
#pragma once

#include <functional>
#include <string>

#include "NQ_Types.h"

class Level;

// The scales a level is exported at: 1:1 down to a pixel a cell.
constexpr SInt32 kLevelImageScales[] = {1, 2, 4, 8, 16, 32};

// The divisor at which a cell of the level is a pixel (its piece size), or
// 0 when its pieces are not square.
SInt32 LevelImagePixelACell(const Level& level);
// Why the level cannot be drawn at 1/divisor (its piece size is no multiple
// of it, the picture would pass 2^31 - 1 pixels a side, it has no cells), as a
// sentence; empty when it can.
std::string LevelImageRefusal(const Level& level, SInt32 divisor);
// The picture's width and height at 1/divisor.
void LevelImageSize(const Level& level, SInt32 divisor, SInt32* width, SInt32* height);
// Draws the level's row of cells `row` at 1/divisor into `rgba`: the
// picture's rows of that row of cells, each width x 4 bytes (R, G, B, A). The
// layers whose bit is set in leftOut are left out.
void DrawLevelImageRow(Level& level, SInt32 divisor, UInt16 leftOut, SInt32 row, UInt8* rgba);

enum class LevelImageResult { kWritten, kCancelled, kFailed };
// Writes the picture as a PNG file at `path` through a temporary file beside
// it, moved over it only once whole: a failure or a cancel leaves what was
// there before, and nothing else. `progress` (may be empty) hears the rows of
// cells done of all after each; its false cancels. A failure says why in `why`.
LevelImageResult WriteLevelImage(Level& level, const std::string& path, SInt32 divisor, UInt16 leftOut,
                                 const std::function<bool(SInt32 done, SInt32 rows)>& progress,
                                 std::string* why);

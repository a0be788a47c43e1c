// A level drawn whole as a picture at a scale, and written as a PNG file, as
// the level's view draws it: the sky behind, the layers the view shows over
// it, each piece in its drawing mode. At 1:1 the picture is the view's own
// drawing, page after page of the view's size, each the view scrolled there
// with the sky as it lies behind the level's first page (a sky that scrolls
// at a speed of its own would otherwise break at each page's edge); below
// 1:1 it is the view's reduced drawing, the view at the level's top-left
// carried on over the whole level.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "NQ_PlatformTypes.h"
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
// The size of the view a picture at 1:1 is drawn as, page by page: the
// level window's, or the first window's for a level without one.
struct LevelImageView
{
    SInt32 width = 640, height = 448;
};

// The highest layer a level window's tile cache holds. A level drawn
// outside the editor holds the same, so that its pieces are drawn alike.
constexpr SInt16 kViewCacheLayer = 4;

// What a level's view draws with besides its pieces, made for a level read
// outside the editor as a level window makes them: the sky (the level's sky
// map, or the game's day sky), the shadow table and the tile cache's top
// layer. Made before the level is read, so that its sky map's picture is
// read with it; let go of with the looks.
class LevelImageLooks
{
  public:
    explicit LevelImageLooks(Level& level);
    ~LevelImageLooks();
    LevelImageLooks(const LevelImageLooks&) = delete;
    LevelImageLooks& operator=(const LevelImageLooks&) = delete;
    // Once the level is read: its sky and shadows from the game's graphics
    // folder ("TNH Graphics.tnhdata"), its sky spread over `view`. False,
    // with why in `why`, when the folder lacks the day sky or the shadow
    // colours (the level is then drawn without them).
    bool Prepare(const std::string& graphicsFolder, const LevelImageView& view, std::string* why);

  private:
    Level& level;
    PixMapHandle work32 = nullptr, scene = nullptr, shadowMap = nullptr;
    UInt16* shadows = nullptr;
};

enum class LevelImageResult { kWritten, kCancelled, kFailed };
// Writes the picture as a PNG file at `path` through a temporary file beside
// it, moved over it only once whole: a failure or a cancel leaves what was
// there before, and nothing else; it is written only once whole at its path
// (its last bytes, its sync, its rename and its folder's sync each checked).
// A picture opaque throughout is stored without alpha. At 1:1 the level's view (its map, its size,
// its scroll) is lent to the drawing and given back as it was. `progress`
// (may be empty) hears the rows of pixels done of all after each band; its
// false cancels. A failure says why in `why`.
LevelImageResult WriteLevelImage(Level& level, const std::string& path, SInt32 divisor, UInt16 leftOut,
                                 const LevelImageView& view,
                                 const std::function<bool(SInt32 done, SInt32 rows)>& progress,
                                 std::string* why);

// The level's picture at 1/divisor (2 or more) in memory, as WriteLevelImage
// draws it: `*width` x `*height` pixels of xRGB (0xFFRRGGBB), row after row,
// black where neither a piece nor the sky shows. False, with nothing made,
// when the level cannot be drawn at that scale (LevelImageRefusal).
bool DrawLevelPicture(Level& level, SInt32 divisor, UInt16 leftOut, std::vector<UInt32>* pixels,
                      SInt32* width, SInt32* height);

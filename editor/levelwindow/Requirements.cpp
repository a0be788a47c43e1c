/*
 * Checks a level before a save: a hero start piece must lie on some layer, then each side exit
 * marker must have solid ground below it. The first failure shows one alert and returns false.
 */
#include "Requirements.h"

#include "NQ_Levels.h"
#include "NQ_StringUtils.h"
#include "PieceUsage.h"
#include "TNHLevelObjects.h"

bool (*levelRequirementsTEST)(Level* level) = nullptr;

namespace {
constexpr SInt8 kStampsLayer = 8;
// Every refusal stops a save: the alert says so beside the reason.
constexpr const char* kNotSaved = "The level was not saved.";
} // namespace

bool CheckPieceUsage(Level* level, SInt32 piece)
{
    if (!level) return false;
    for (SInt16 layer = 0; layer < level->NumLayers(); ++layer)
        for (SInt32 c = 0; c < level->NumPieces(); ++c)
            if (level->GetPiece(SInt8(layer), c) == piece) return true;
    return false;
}

bool CheckLevelRequirments(Level* level)
{
    // When set, this hook's answer replaces all the checks below, the null test included.
    if (levelRequirementsTEST) return levelRequirementsTEST(level);
    if (!level) return false;

    if (!CheckPieceUsage(level, 3603) && !CheckPieceUsage(level, 3602)) {
        PieceUsageDialog(3603, PStr("Hero start location is required."), 1, kNotSaved, "Hero start marker");
        return false;
    }

    // Layers count from 0, so a level of 8 layers or fewer has no layer 8 to scan and passes.
    if (level->NumLayers() <= kStampsLayer) return true;
    const SInt16 bottom = level->levelRect.bottom;
    for (SInt32 c = 0; c < level->NumPieces(); ++c) {
        const UInt16 marker = level->GetPiece(kStampsLayer, c);
        if (marker != 2048 && marker != 2049 && marker != 2052 && marker != 2053) continue;
        Rect r = level->GetPieceRect(c);
        const SInt16 x = SInt16(r.left + (r.right - r.left) / 2);
        // Down in steps of 4 pixels to the first solid pixel.
        SInt32 probe = r.bottom;
        // A value of 140 or more ends the drop. With r.bottom 100 and bottom 110, rows 100, 104
        // and 108 are read, and reaching 112 refuses the level.
        while (WallPixel(level, x, SInt16(probe)) < 140) {
            probe += 4;
            if (probe >= bottom) {
                PieceUsageDialog(marker, PStr("Side exits must be placed over floors."), 1, kNotSaved,
                                 "Side exit marker");
                return false;
            }
        }
    }
    return true;
}

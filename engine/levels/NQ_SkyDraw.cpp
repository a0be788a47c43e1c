#include "NQ_SkyDraw.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "NQ_CopyTile.h"
#include "NQ_Globals.h"
#include "NQ_ImageUtilsOLD.h"
#include "NQ_Levels.h"
#include "NQ_PixMaps.h"
#include "NQ_StringUtils.h"

// ---- the sky behind a level's pieces ------------------------------------------------------

UInt8 horzScrollON = 1, vertScrollON = 1;

namespace {

// The properties whose tile is drawn over the background with its key-colour
// pixels left out.
bool KeyedProperty(char property)
{
    switch (property) {
    case 2:
    case 3:
    case 4:
    case 7:
    case 8:
    case 9:
        return true;
    default:
        return false;
    }
}

Rect Intersect(const Rect& a, const Rect& b)
{
    Rect r;
    SectRect(&a, &b, &r);
    return r;
}

bool IsEmptyRect(const Rect& r)
{
    return EmptyRect(&r);
}

// a mod m, never negative (m > 0).
SInt32 Wrap(SInt64 a, SInt32 m)
{
    const SInt64 r = a % m;
    return SInt32(r < 0 ? r + m : r);
}

// The picture offset along one axis: the drift in whole pixels plus, when the
// parallax term is on, the scroll position times the factor, truncated toward
// zero. The sum is taken modulo the picture's size while still a double, so a
// huge or negative factor from a sky-map file gives an in-range offset; a sum
// that is not finite counts as 0.
SInt32 SkyOffset(SInt32 drift, SInt16 scroll, double factor, UInt8 on, SInt32 size)
{
    const SInt32 whole = drift / 256;
    if (!on) return Wrap(whole, size);
    const double sum = std::trunc(double(whole) + double(scroll) * factor);
    if (!std::isfinite(sum)) return 0;
    double r = std::fmod(sum, double(size));
    if (r < 0) r += double(size);
    return r >= 0 && r < double(size) ? SInt32(r) : 0;
}

template <bool kClip> void DrawSkyTile(Level* level, const Rect* src, const Rect* dst, char property)
{
    if (!level || !src || !dst || !level->destBase) return;
    // Translucent tiles have left their marks in the cache slot: shown as keyed ones.
    if (property == 5 || property == 6) property = 2;
    const bool keyed = KeyedProperty(property);
    if (property != 0 && !keyed) return;

    // The view in the destination map; an edge tile draws only inside it.
    Rect view = level->destRect;
    if (level->destPmap) view = Intersect(view, GetPixBounds(level->destPmap));
    const Rect area = kClip ? Intersect(*dst, view) : *dst;
    if (IsEmptyRect(area)) return;

    UInt8* const dest = level->destBase;
    const SInt16 destRow = level->destRow;
    const UInt8* const tile = level->tempBase;
    const SInt16 tileRow = level->tempRow;
    auto keyedTile = [&] {
        if (!tile) return;
        if (kClip)
            BlitTilePartial_16_Chars_Clip(src, dst, tile, dest, tileRow, destRow, view);
        else
            BlitTilePartial_16_Chars_NoClip2(src, dst, tile, dest, tileRow, destRow);
    };

    SkyMap& sky = level->skyMap;
    SInt32 W = 0, H = 0;
    if (level->backBase) SkyRepeatSize(*level, &W, &H);
    if (W < 1 || H < 1) {
        // No picture: no sky, the keyed tile alone.
        if (keyed) keyedTile();
        return;
    }

    const SInt32 spanH = W * 256, spanV = H * 256;
    sky.driftOffsetH = Wrap(SInt64(spanH) + sky.driftOffsetH % spanH, spanH);
    sky.driftOffsetV = Wrap(SInt64(spanV) + sky.driftOffsetV % spanV, spanV);
    const SInt32 ox = SkyOffset(sky.driftOffsetH, level->scrollX, sky.scrollH, horzScrollON, W);
    const SInt32 oy = SkyOffset(sky.driftOffsetV, level->scrollY, sky.scrollV, vertScrollON, H);
    const SInt32 sx = Wrap(SInt64(ox) + (dst->left - level->destRect.left), W);
    const SInt32 sy = Wrap(SInt64(oy) + (dst->top - level->destRect.top), H);

    const UInt8* const back = level->backBase;
    const SInt16 backRow = level->backRow;
    const SInt32 tw = dst->right - dst->left, th = dst->bottom - dst->top;
    if (tw <= 0 || th <= 0) return;

    if (sx + tw > W || sy + th > H) {
        // The tile reaches past the picture's right or bottom edge: the sky in
        // parts, each continuing from column 0 or row 0 (many for a picture
        // smaller than a tile), then the keyed tile over it.
        for (SInt32 j = 0, y = sy; j < th; y = 0) {
            const SInt32 h = std::min(H - y, th - j);
            for (SInt32 i = 0, x = sx; i < tw; x = 0) {
                const SInt32 w = std::min(W - x, tw - i);
                const Rect part = {SInt16(dst->top + j), SInt16(dst->left + i), SInt16(dst->top + j + h),
                                   SInt16(dst->left + i + w)};
                const Rect from = {SInt16(y), SInt16(x), SInt16(y + h), SInt16(x + w)};
                const Rect inside = Intersect(part, area);
                if (!IsEmptyRect(inside))
                    BlitTile_16_Chars_Clip(&from, &part, back, dest, backRow, destRow, area);
                i += w;
            }
            j += h;
        }
        if (keyed) keyedTile();
        return;
    }

    // One piece of sky.
    const Rect from = {SInt16(sy), SInt16(sx), SInt16(sy + th), SInt16(sx + tw)};
    if (property == 0) {
        if (kClip)
            BlitTile_16_Chars_Clip(&from, dst, back, dest, backRow, destRow, view);
        else
            BlitTile_16_Chars_NoClip2(&from, dst, back, dest, backRow, destRow);
    } else if (tile) {
        if (kClip)
            BlitTileMask_16_Chars_Clip(src, dst, &from, tile, dest, back, tileRow, destRow, backRow, view);
        else
            BlitTileMask_16_Chars_NoClip2(src, dst, &from, tile, dest, back, tileRow, destRow, backRow);
    }
}

} // namespace

void BackProc_NoClip(Level* level, const Rect* source, const Rect* destination, char property)
{
    DrawSkyTile<false>(level, source, destination, property);
}

void BackProc_Clip(Level* level, const Rect* source, const Rect* destination, char property)
{
    DrawSkyTile<true>(level, source, destination, property);
}

void SkyRepeatSize(const Level& level, SInt32* width, SInt32* height)
{
    *width = *height = 0;
    if (!level.backPmap) return;
    // The picture lies at the top-left of the back map and never reaches past it.
    const Rect b = GetPixBounds(level.backPmap);
    *width = std::max<SInt32>(0, std::min<SInt32>(level.skyMap.skyWidth, b.right - b.left));
    *height = std::max<SInt32>(0, std::min<SInt32>(level.skyMap.skyHeight, b.bottom - b.top));
}

void LendSkyPictureMap(SkyMap& sky)
{
    if (sky.pmap[0]) return;
    CreatePixMap2(16, &sky.pmap[0], Rect{0, 0, 480, 640}, 1, 0, 1);
}

void EndSkyPictureMap(SkyMap& sky)
{
    if (sky.pmap[0]) DestroyPixMap(&sky.pmap[0]);
    sky.alphaPmap[0] = nullptr;
}

PixMapHandle LevelSkySource(Level& level, PixMapHandle work32, const std::string& defaultSky, Rect* area)
{
    SkyMap& sky = level.skyMap;
    const Rect all{0, 0, 480, 640};
    // A map whose settings did not read has no picture: it shows the default sky.
    if (!EmptyString(sky.name) && sky.pmap[0] && !EmptyRect(&sky.pictRect)) {
        SetupSkyMap(&level, BackProc_Clip, BackProc_NoClip);
        // The sky is drawn from no further than the picture and its map reach.
        *area =
            Rect{0, 0, std::min(sky.pictRect.bottom, all.bottom), std::min(sky.pictRect.right, all.right)};
        return sky.pmap[0];
    }
    if (work32) {
        PlacePNG_Point(defaultSky.c_str(), work32, 0, 0, nullptr);
        DitherRect32To16(work32, &all, nullptr);
    }
    sky.pictRect = all;
    sky.skyWidth = 640;
    sky.skyHeight = 480;
    sky.driftOffsetH = sky.driftOffsetV = 0;
    sky.scrollH = sky.scrollV = 0;
    *area = all;
    return work32;
}

PixMapHandle MakeSkyScene(PixMapHandle source, const Rect& area, const Rect& view)
{
    const SInt16 height = std::max<SInt16>(area.bottom, SInt16(view.bottom - view.top));
    const SInt16 width = std::max<SInt16>(area.right, SInt16(view.right - view.left));
    PixMapHandle made = nullptr;
    if (CreatePixMap(SInt8(APPL.depth), &made, Rect{0, 0, height, width}, 1, 0, 1) != noErr || !made)
        return nullptr;
    // A view larger than the picture shows it repeated, as the game's sky repeats.
    const SInt16 stepV = SInt16(area.bottom - area.top), stepH = SInt16(area.right - area.left);
    if (source && stepV > 0 && stepH > 0)
        for (SInt16 top = area.top; top < height; top = SInt16(top + stepV))
            for (SInt16 left = area.left; left < width; left = SInt16(left + stepH)) {
                Rect to{top, left, SInt16(top + stepV), SInt16(left + stepH)};
                CopyBits(source, made, &area, &to, srcCopy, nullptr);
            }
    return made;
}

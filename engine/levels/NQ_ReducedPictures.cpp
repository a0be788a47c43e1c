/*
 * Shrinks a set's 16-bit picture by averaging square blocks, and keeps the results in one list
 * shared by the whole program. A request is answered from the list if set, divisor and source
 * picture match; otherwise results made from the set's former picture are dropped and a new one is
 * built. Entries know a set only by its address, so they must be let go before another set can
 * take that address.
 */
#include "NQ_ReducedPictures.h"

#include <algorithm>
#include <vector>

#include "NQ_GraphicUtils.h"
#include "NQ_Levels.h"
#include "NQ_PixMaps.h"

namespace {

struct Reduced
{
    const PieceSet* set;
    PixMapHandle source; // the picture it was made from: a set given a new one is made again
    SInt32 divisor, width;
    std::vector<UInt16> pixels;
};

std::vector<Reduced>& Cache()
{
    static std::vector<Reduced> cache;
    return cache;
}

UInt64& Generation()
{
    static UInt64 generation = 0;
    return generation;
}

UInt16 Average(const UInt8* base, SInt32 rowBytes, SInt32 left, SInt32 top, SInt32 divisor)
{
    SInt32 red = 0, green = 0, blue = 0, shown = 0;
    for (SInt32 y = top; y < top + divisor; ++y) {
        const UInt16* row = reinterpret_cast<const UInt16*>(base + y * rowBytes);
        for (SInt32 x = left; x < left + divisor; ++x) {
            // The top bit is dropped before the comparison, leaving five bits each for red, green
            // and blue.
            const UInt16 p = row[x] & 0x7FFF;
            if (p == kKeyColor16) continue;
            red += (p >> 10) & 31;
            green += (p >> 5) & 31;
            blue += p & 31;
            ++shown;
        }
    }
    // With divisor 4, 7 visible pixels of 16 give the key colour and 8 give an average. This also
    // keeps shown from being 0 in the divisions below.
    if (shown * 2 < divisor * divisor) return kKeyColor16;
    const UInt16 p = UInt16(((red / shown) << 10) | ((green / shown) << 5) | (blue / shown));
    // An average that happens to be the key colour still shows.
    return p == kKeyColor16 ? UInt16(kKeyColor16 - 1) : p;
}

} // namespace

const UInt16* ReducedPicture(PieceSet* set, SInt32 divisor, SInt32* width)
{
    if (!set || !set->pmap || divisor < 2 || GetPixDepth(set->pmap) != 16) return nullptr;
    std::vector<Reduced>& cache = Cache();
    for (const Reduced& r : cache)
        if (r.set == set && r.divisor == divisor && r.source == set->pmap) {
            *width = r.width;
            return r.pixels.data();
        }
    // The set's pictures at other scales stay, but none made from a picture it no longer has.
    const PixMapHandle now = set->pmap;
    const auto stale = std::remove_if(
        cache.begin(), cache.end(), [set, now](const Reduced& r) { return r.set == set && r.source != now; });
    if (stale != cache.end()) {
        cache.erase(stale, cache.end());
        ++Generation();
    }
    const Rect bounds = GetPixBounds(set->pmap);
    // Division drops an incomplete last block: 100 pixels at divisor 32 give 3, so Average reads
    // only 96 and stays inside the picture.
    const SInt32 w = (bounds.right - bounds.left) / divisor, h = (bounds.bottom - bounds.top) / divisor;
    const UInt8* base = reinterpret_cast<const UInt8*>(GetPixBaseAddr(set->pmap));
    const SInt32 rowBytes = GetPixRowBytes(set->pmap) & 0x7FFF;
    if (!base || w < 1 || h < 1) return nullptr;
    Reduced made{set, set->pmap, divisor, w, std::vector<UInt16>(size_t(w) * size_t(h))};
    for (SInt32 y = 0; y < h; ++y)
        for (SInt32 x = 0; x < w; ++x)
            made.pixels[size_t(y) * size_t(w) + size_t(x)] =
                Average(base, rowBytes, x * divisor, y * divisor, divisor);
    // Growing the list moves the entries but not their pixel memory, so pointers returned earlier
    // hold until their own entry is erased.
    cache.push_back(std::move(made));
    ++Generation();
    *width = w;
    return cache.back().pixels.data();
}

void FreeReducedPictures(const PieceSet* set)
{
    std::vector<Reduced>& cache = Cache();
    // Moves even if the set had no reduced pictures.
    ++Generation();
    cache.erase(std::remove_if(cache.begin(), cache.end(), [set](const Reduced& r) { return r.set == set; }),
                cache.end());
}

void FreeLevelReducedPictures(Level* level)
{
    if (!level) return;
    // Assigned afresh, the kept pictures' memory goes back.
    if (KeptLayerPictures().level == level) KeptLayerPictures() = LayerPictures{};
    for (SInt16 i = 0; i < level->NumPieceSets(); ++i)
        FreeReducedPictures(level->pset[UInt32(i)]);
}

LayerPictures& KeptLayerPictures()
{
    static LayerPictures pictures;
    return pictures;
}

SInt32 ReducedPictureCount()
{
    return SInt32(Cache().size());
}

UInt64 ReducedPicturesGeneration()
{
    return Generation();
}

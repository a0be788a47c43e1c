// The pixel maps of the level model: the pool that holds the pictures of
// piece sets, placing and writing those pictures, the automatic draw
// property, and reading the mask sheet.
#include "NQ_Levels.h"

#include "NQ_ColorTables.h"
#include "NQ_Report.h"
#include "NQ_FileClass.h"
#include "NQ_GraphicUtils.h"
#include "NQ_Globals.h"
#include "NQ_ImageUtilsOLD.h"
#include "NQ_PixMaps.h"
#include "NQ_ReducedPictures.h"
#include "NQ_Paths.h"
#include "NQ_Ports.h"
#include "NQ_StringUtils.h"

#include <cstring>

namespace {
// name + suffix as a Mac Roman C string, or false when it passes 255 characters.
bool FileNameOf(const unsigned char* stem, const char* suffix, std::string* out)
{
    Str255 s;
    // A nonzero result from either call means the name did not fit. `out` is then left as it was,
    // so callers test the result first in an && chain, and a name too long counts as no file.
    if (CopyString255(stem, s) != 0 || AddCString255(suffix, s) != 0) return false;
    *out = static_cast<const char*>(Str(s));
    return true;
}

Rect BoundsOf(PixMapHandle pm)
{
    return GetPixBounds(pm);
}
} // namespace

// ---- the pool ----------------------------------------------------------------------------

PixMapHandle Level::NewPixMap(SInt16 w, SInt16 h, UInt8 withAlpha)
{
    return MakePoolPixMap(w, h, withAlpha, 1);
}

// The one place that adds to the pool. On failure it returns null and the pool is unchanged.
// `report` goes straight to the map's creation.
PixMapHandle Level::MakePoolPixMap(SInt16 w, SInt16 h, UInt8 withAlpha, UInt8 report)
{
    // A Rect runs top, left, bottom, right, so the height comes before the width: 320 by 64 gives
    // {0, 0, 64, 320}.
    Rect r = {0, 0, h, w};
    PixMapHandle pm = nullptr;
    OSErr err = withAlpha ? CreatePixMap2(SInt8(APPL.depth), &pm, r, report, 0, 1)
                          : CreatePixMap(SInt8(APPL.depth), &pm, r, report, 0, 1);
    if (err != 0 || !pm) return nullptr;
    SetClutUpdate(pm, 1);
    SetPixMapName(pm, PStr("level pixmap"));
    pmapPool.push_back(pm);
    // A new map starts out free. Until LoadPict marks it, FirstFreePoolPixMap can hand it out and
    // TrimPool would destroy it.
    SetPixMapInUse(pm, 0);
    return pm;
}

// Empties the pool whatever the in-use marks say. PieceSet::Dispose still touches its map's mark,
// so sets that hold pool maps have to be disposed before this runs.
void Level::DisposePixMaps()
{
    AlertDialog("Pictures held for piece sets before they are freed:", long(pmapPool.size()), "OK");
    UInt8 counter = 0;
    while (!pmapPool.empty()) {
        PixMapHandle pm = pmapPool.front();
        Str255 pmName;
        GetPixMapName(pm, pmName);
        AlertDialog(PStr(Str("Freeing piece set picture %d:", int(counter))), pmName, "OK");
        // Out of the list before it is destroyed, so the pool never names a freed map.
        pmapPool.pop_front();
        DestroyPixMap(&pm);
        AlertDialog("Piece set pictures still held:", long(pmapPool.size()), "OK");
        counter++;
    }
}

// Frees nothing by itself. A TrimPool straight after would empty the pool, so maps still wanted
// must be marked again first, as LoadPict does.
void Level::ClearPoolInUse()
{
    for (PixMapHandle pm : pmapPool)
        SetPixMapInUse(pm, 0);
}

// The map found is not marked here: a second call before it is marked returns the same one. Null
// means that all are in use.
PixMapHandle Level::FirstFreePoolPixMap()
{
    for (PixMapHandle pm : pmapPool)
        if (!GetPixMapInUse(pm)) return pm;
    return nullptr;
}

// Erasing ends the use of the iterator, so each removal starts again from the front until a whole
// pass finds nothing free. With A free, B in use and C free, the first pass drops A, the second C,
// and the third ends the loop.
void Level::TrimPool()
{
    bool found = true;
    while (found) {
        found = false;
        for (auto it = pmapPool.begin(); it != pmapPool.end(); ++it)
            if (!GetPixMapInUse(*it)) {
                // The handle is copied out because `it` cannot be read after the erase.
                PixMapHandle pm = *it;
                pmapPool.erase(it);
                DestroyPixMap(&pm);
                found = true;
                break;
            }
    }
}

// Destroys only the maps the level owns. Clearing each flag makes a second call do nothing.
void Level::DisposeOwnPixMaps()
{
    if (ownsTempPmap) {
        DestroyPixMap(&tempPmap);
        ownsTempPmap = 0;
    }
    if (ownsScratchPmap) {
        DestroyPixMap(&scratchPmap);
        ownsScratchPmap = 0;
    }
}

void PieceSet::Dispose(Level* level)
{
    // A set made later at this one's address must not find its reduced pictures.
    FreeReducedPictures(this);
    rect.Dispose();
    if (pmap) {
        SetPixMapInUse(pmap, 0);
        // Only a level that makes its maps on demand destroys the map here. Otherwise it stays in
        // the pool, marked free for another set.
        if (level && level->pmapsOnDemand) {
            for (auto it = level->pmapPool.begin(); it != level->pmapPool.end(); ++it)
                if (*it == pmap) {
                    level->pmapPool.erase(it);
                    DestroyPixMap(&pmap);
                    break;
                }
        }
    }
    pmap = nullptr;
}

// ---- placing and writing the pictures ----------------------------------------------------

SInt16 PieceSet::LoadPict(Level* level, PixMapHandle pm)
{
    // The map may be one this set or another had before, at the same address.
    FreeReducedPictures(this);
    // Without on-demand maps the caller must pass one, since it is used at once below. The size is
    // the whole grid: 10 pieces of 32 pixels across make 320, and the product has to fit 16 bits.
    if (!pm && level->pmapsOnDemand) {
        pm = level->NewPixMap(SInt16(pieceWidth * piecesH), SInt16(pieceHeight * piecesV), 1);
        SetPixMapName(pm, name);
    }
    SetPixMapInUse(pm, 1);

    const std::string& folder = builtIn ? level->basePieceSetsFolder : level->customPieceSetsFolder;
    std::string fileName, path;
    // Stays empty when there is no file to place. The method still returns 0, so this rectangle is
    // what shows a missing picture.
    pictRect = {0, 0, 0, 0};
    // Only the levels file's own pictures: never one through a link.
    if (FileNameOf(name, ".png", &fileName) && JoinPathName(folder, fileName.c_str(), &path) &&
        IsOwnRegularFile(path.c_str()))
        pictRect = PlacePNG_Point(path.c_str(), pm, 0, 0, nullptr);

    pmap = pm;
    pmapBase = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm));
    // The top bit of a pixel map's row bytes is a flag, so it is masked off wherever a stride is
    // taken.
    pmapRow = SInt16(GetPixRowBytes(pm) & 0x7FFF);

    hasAlpha = 0;
    alphaPmap = GetPixMapAlpha(pm);
    if (alphaPmap) {
        alphaBase = reinterpret_cast<UInt8*>(GetPixBaseAddr(alphaPmap));
        alphaRow = SInt16(GetPixRowBytes(alphaPmap) & 0x7FFF);
        Rect placed = {0, 0, 0, 0};
        if (FileNameOf(name, " (alpha).png", &fileName) && JoinPathName(folder, fileName.c_str(), &path) &&
            IsOwnRegularFile(path.c_str()))
            placed = PlacePNG_Point(path.c_str(), alphaPmap, 0, 0, nullptr);
        if (!EmptyRect(&placed)) {
            // Brings the file's 0..255 values down to the 0..32 kept in memory; SaveAlpha does the
            // reverse.
            Convert8BitTo5Bit(alphaPmap, &placed);
            hasAlpha = 1;
        } else {
            // A map used before may still hold another set's alpha, so it is wiped when no alpha
            // picture was placed. `hasAlpha` stays 0.
            Rect all = BoundsOf(alphaPmap);
            PushPort();
            PixMaps::SetPort_(alphaPmap, nullptr);
            EraseRect(&all);
            PopPort();
        }
    }
    return 0;
}

SInt16 PieceSet::SavePict(const std::string& folder)
{
    // The picture is written after each change to its pixels: what was made from them goes.
    FreeReducedPictures(this);
    std::string target = GetOwnDirectory("Piece Sets", folder, nullptr);
    std::string fileName;
    if (target.empty() || !pmap || !FileNameOf(name, ".png", &fileName)) return kLevelsWriteErr;
    // Covers the set's grid of pieces, not the map's bounds, which may differ.
    Rect r = {0, 0, SInt16(piecesV * pieceHeight), SInt16(piecesH * pieceWidth)};
    FSRef ref = FSRefOfPath(target.c_str());
    return ExportPixMapPNG(fileName.c_str(), pmap, &r, &ref, 0, 0) == 1 ? 0 : kLevelsWriteErr;
}

// The alpha map is widened to 0..255 in a copy, so the set's own map keeps
// its 0..32 values whatever happens to the export.
SInt16 PieceSet::SaveAlpha(const std::string& folder)
{
    // A set without alpha has nothing to write, which counts as success.
    if (!hasAlpha || !alphaPmap) return 0;
    std::string target = GetOwnDirectory("Piece Sets", folder, nullptr);
    std::string fileName;
    if (target.empty() || !FileNameOf(name, " (alpha).png", &fileName)) return kLevelsWriteErr;
    Rect all = BoundsOf(alphaPmap);
    PixMapHandle wide = nullptr;
    if (CreatePixMap(8, &wide, all, 0, 0, 0) != 0 || !wide) return kLevelsWriteErr;
    SInt32 srcRow = GetPixRowBytes(alphaPmap) & 0x7FFF, dstRow = GetPixRowBytes(wide) & 0x7FFF;
    const UInt8* src = reinterpret_cast<const UInt8*>(GetPixBaseAddr(alphaPmap));
    UInt8* dst = reinterpret_cast<UInt8*>(GetPixBaseAddr(wide));
    // Copied row by row because the two maps may have different strides.
    for (SInt32 y = 0; y < all.bottom - all.top; y++)
        std::memcpy(dst + y * dstRow, src + y * srcRow, size_t(all.right - all.left));
    Convert5BitTo8Bit(wide, nullptr);
    Rect r = {0, 0, SInt16(piecesV * pieceHeight), SInt16(piecesH * pieceWidth)};
    FSRef ref = FSRefOfPath(target.c_str());
    UInt8 written = ExportPixMapPNG(fileName.c_str(), wide, &r, &ref, 1, 1);
    DestroyPixMap(&wide);
    return written == 1 ? 0 : kLevelsWriteErr;
}

// `h` and `v` count pieces, not pixels. The picture is read again from its file into the new map,
// so pixel changes not yet written by SavePict are lost.
void PieceSet::ResizePict(SInt16 h, SInt16 v, Level* level)
{
    level->pmapPool.remove(pmap);
    DestroyPixMap(&pmap);
    PixMapHandle pm = level->NewPixMap(SInt16(h * level->pieceWidth), SInt16(v * level->pieceHeight), 1);
    pmap = pm;
    LoadPict(level, pm);
}

// ---- draw properties ---------------------------------------------------------------------

SInt16 PieceSet::CalcPieceProp(UInt16 i)
{
    SInt16 prop = 0;
    if (pmap) {
        SInt16 depth = GetPixDepth(pmap);
        // The key colour is index 0 at 8 bits, and white, with all colour bits set, at 16 and 32.
        long key = depth == 8 ? 0 : depth == 16 ? 0x7FFF : 0x00FFFFFF;
        // Only the part of the piece inside the picture map is read.
        Rect r = rect[i], bounds = BoundsOf(pmap);
        if (!SectRect(&r, &bounds, &r)) r = {0, 0, 0, 0};
        UInt8 has = RectHasColor(reinterpret_cast<const UInt8*>(GetPixBaseAddr(pmap)),
                                 short(GetPixRowBytes(pmap) & 0x7FFF), depth, &r, key);
        prop = has == 0 ? 1 : has == 1 ? 2 : 0;
    }
    // An answer of -1 keeps the property worked out from the pixels; any other replaces it, even
    // for a set with no picture.
    SInt16 custom = APPL.CalcCustomPieceProp(this, i);
    if (custom != -1) prop = custom;
    return prop;
}

// Returns 2 when every pixel matches, 1 when some do and 0 when none does: of 1024 pixels, 1023
// matches give 1. Without an alpha map the colour alone decides. `r` is not clipped, so it must
// lie inside the map.
UInt8 RectHasColorAlpha16(PixMapHandle pm, const Rect* r, SInt32 colour, SInt32 alpha)
{
    if (!pm) {
        ErrorDialog(JoinCStrs2("Tried to pass a nil pixmap to RectHasColorAlpha", Str("%d", 2), nullptr), "",
                    0, 1);
        return 0;
    }
    // Halved to count 16-bit pixels rather than bytes.
    SInt32 stride = (GetPixRowBytes(pm) & 0x7FFF) / 2;
    const UInt16* base = reinterpret_cast<const UInt16*>(GetPixBaseAddr(pm));
    PixMapHandle alphaMap = GetPixMapAlpha(pm);
    const UInt8* alphaBase = alphaMap ? reinterpret_cast<const UInt8*>(GetPixBaseAddr(alphaMap)) : nullptr;
    SInt32 alphaStride = alphaMap ? (GetPixRowBytes(alphaMap) & 0x7FFF) : 0;
    SInt32 w = r->right - r->left, h = r->bottom - r->top;
    SInt32 count = 0;
    for (SInt32 y = r->top; y < r->bottom; y++)
        for (SInt32 x = r->left; x < r->right; x++) {
            if (base[y * stride + x] != colour) continue;
            if (alphaBase && alphaBase[y * alphaStride + x] != alpha) continue;
            count++;
        }
    // An empty rectangle also gives 2.
    if (count == w * h || w <= 0 || h <= 0) return 2;
    return count > 0 ? 1 : 0;
}

// Acts only on properties 3 and 4 and leaves 7, so a second call on the same piece does nothing.
void PieceSet::ConvertShadowToAlpha(UInt16 i)
{
    if (piece[i].prop != 3 && piece[i].prop != 4) return;
    if (!hasAlpha) {
        alphaPmap = GetPixMapAlpha(pmap);
        Rect all = BoundsOf(alphaPmap);
        PushPort();
        PixMaps::SetPort_(alphaPmap, nullptr);
        // The first conversion in a set without alpha fills the whole map with entry 32, the top
        // of the alpha range, so that the set's other pieces stay opaque.
        RGBForeColor(&(*mainCLUT)->ctTable[32].rgb);
        PaintRect(&all);
        RGBForeColor(&blackRGB);
        PopPort();
        hasAlpha = 1;
    }
    Rect r = rect[i];
    CopyBits(pmap, alphaPmap, &r, &r, srcCopy, nullptr);
    piece[i].prop = 7;
}

// ---- the mask sheet ----------------------------------------------------------------------

UInt8 Level::GetMaskPixel8(SInt16 h, SInt16 v, SInt16 layer, UInt8 animated)
{
    if (pieceWidth == 0 || pieceHeight == 0) return 0;
    // Points outside the level read its nearest edge pixel.
    if (h < 0) h = 0;
    if (v < 0) v = 0;
    if (h >= levelRect.right) h = SInt16(levelRect.right - 1);
    if (v >= levelRect.bottom) v = SInt16(levelRect.bottom - 1);
    // With 32-pixel pieces and sizeX 100, the point (70, 40) is column 2 of row 1, so index 102.
    UInt16 n = piece[UInt32(layer)][UInt32(SInt32(v / pieceHeight) * sizeX + h / pieceWidth)];
    if (n == 0) return 0;
    if (animated) n = animTable[n];
    UInt16 m = UInt16(maskTable[n]);

    // An index outside the sheet's cells reads nothing.
    if (infoPmap.Size() == 0 || !infoPmap[0] || infoBase.Size() == 0 || !infoBase[0]) return 0;
    Rect sheet = BoundsOf(infoPmap[0]);
    // Whole cells only: a sheet 330 wide with 32-pixel pieces has 10 across.
    SInt32 cellsAcross = (sheet.right - sheet.left) / pieceWidth;
    SInt32 cellsDown = (sheet.bottom - sheet.top) / pieceHeight;
    if (cellsAcross <= 0 || SInt32(m) >= cellsAcross * cellsDown) return 0;
    // The point's place inside its piece, moved to the mask's cell. For (70, 40) and mask 23 on a
    // sheet 10 cells across, x is 6 + 3 * 32 = 102 and y is 8 + 2 * 32 = 72.
    SInt32 x = (h % pieceWidth) + (m % cellsAcross) * pieceWidth;
    SInt32 y = (v % pieceHeight) + (m / cellsAcross) * pieceHeight;
    return infoBase[0][x + y * infoRow[0]];
}

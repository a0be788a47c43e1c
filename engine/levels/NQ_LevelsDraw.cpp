// Level drawing: the view, the wrap-around tile cache, the drawing of layers
// into the destination pixel map, piece updates and sprites masked by the
// cache.
#include "NQ_LevelsDraw.h"

#include "NQ_Audio.h"
#include "NQ_Report.h"
#include "NQ_Globals.h"
#include "NQ_ImageUtilsOLD.h"
#include "NQ_PixMaps.h"
#include "NQ_Sprites.h"
#include "NQ_StringUtils.h"

#include <algorithm>
#include <cstdlib>

// Draws a scrolling tile level through a cache map one tile wider and higher than the view, in
// which the lower layers are already combined, so that scrolling composes only the cells that come
// into view. SetDestRect sizes and empties that cache and must run before drawing. Draw then notes
// which tiles are hidden by opaque pieces, tops up the cache, shows the highest cached layer from
// it and puts the layers above it straight onto the destination. Changes to the piece grid must
// pass through SetTempPiece or the piece updates, since a slot is otherwise refilled only when its
// cell changes. The sprite copiers at the end read the same slots as masks.
SInt16 levelOldX = 0, levelOldY = 0;

const char kViewLargerThanLevelMessage[] = "The level is smaller than the window's view of it.";

namespace {

// The answer of functions that have no rect to report; IsEmpty holds for it.
const Rect kNoRect = {0, 0, 0, 0};

// The pixel value that stands for an empty pixel in the cache. It depends on the drawing depth and
// must stay equal to the keys that CopyRectTable passes to TableRows, because both write into maps
// that are read as masks.
UInt32 KeyColour()
{
    return APPL.depth == 8 ? 0u : APPL.depth == 16 ? 0x7FFFu : 0x00FFFFFFu;
}

// x raised to the next multiple of step, unless it is one.
SInt32 RoundUp(SInt32 x, SInt32 step)
{
    // Integer division drops the remainder, so 100 with step 32 gives 131 / 32 = 4, times 32 =
    // 128, while 96 stays 96. The step must not be zero; callers check the piece size first.
    return (x + step - 1) / step * step;
}

// Arguments come left first, but a Rect stores top first, so the swap is done here once. The sums
// are made in 32 bits and then narrowed to 16.
Rect TileRect(SInt32 left, SInt32 top, SInt32 width, SInt32 height)
{
    return {SInt16(top), SInt16(left), SInt16(top + height), SInt16(left + width)};
}

Rect Intersection(const Rect& a, const Rect& b)
{
    Rect r = {std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom),
              std::min(a.right, b.right)};
    // Rects that do not meet give an edge pair in the wrong order: 0 to 10 against 20 to 30 yields
    // left 20, right 10. Pulling right up to left makes the width 0 instead of negative.
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

bool IsEmpty(const Rect& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

// The destination map's bounds moved to its own origin, and the offset that
// moves destRect into the same coordinates.
Rect LocalBounds(PixMapHandle pm, SInt16* dh, SInt16* dv)
{
    // Without a map the bounds are empty, so a view cut to them is empty too and callers draw
    // nothing.
    if (!pm) {
        *dh = *dv = 0;
        return kNoRect;
    }
    // Bounds starting at left 100 give an offset of -100, which turns a destination x of 130 into
    // 30, the column counted from the map's base address.
    Rect b = GetPixBounds(pm);
    *dh = SInt16(-b.left);
    *dv = SInt16(-b.top);
    return {0, 0, SInt16(b.bottom - b.top), SInt16(b.right - b.left)};
}

Rect Offset(Rect r, SInt16 dh, SInt16 dv)
{
    r.left = SInt16(r.left + dh);
    r.right = SInt16(r.right + dh);
    r.top = SInt16(r.top + dv);
    r.bottom = SInt16(r.bottom + dv);
    return r;
}

// A piece as the drawers see it: its set, its index there and its draw
// property. A piece that cannot be drawn (no set, an index outside its set, a
// set without picture, a property whose table or alpha map is missing, a
// property outside 0 to 9) has no set and property 0: it is drawn as an
// empty cell everywhere, so no drawer leaves a stale tile behind it.
struct PieceSource
{
    // Borrowed from the level, not owned. Drawers reach for the picture only after checking this
    // pointer or a nonzero property.
    PieceSet* set;
    // Filled in before the checks, so it can hold a slot number that was refused; use it as an
    // index only when set is not null.
    SInt16 slot;
    SInt16 index;
    SInt8 prop;
};

// The low byte of a piece number is its column and the high byte its row on a picture grid, and
// the set's base piece is the grid's origin. With base 0x0102 and 10 pieces across, piece 0x0305
// gives (5 - 2) + (3 - 1) * 10 = 23. A piece before the base can give a negative index, which
// Resolve refuses.
inline SInt16 LocalIndex(UInt16 piece, const PieceSet* set)
{
    return SInt16(((piece & 0xFF) - (set->basePiece & 0xFF)) +
                  ((piece >> 8) - (set->basePiece >> 8)) * set->piecesH);
}

// `stored` as it lies in the grid; with `animated` its animation target is
// drawn, looked up in the stored piece's set.
PieceSource Resolve(const Level* level, UInt16 stored, bool animated)
{
    // The table entry is narrowed to a signed byte, so values such as 0xFF become negative and
    // fail the range check below.
    PieceSource p = {nullptr, SInt8(level->psetTable[stored]), 0, 0};
    // Piece 0 is the empty cell and belongs to no set.
    if (stored == 0) return p;
    if (p.slot < 0 || p.slot >= level->numPieceSets || UInt32(p.slot) >= level->pset.Size()) return p;
    PieceSet* set = level->pset[UInt32(p.slot)];
    if (!set) return p;
    const UInt16 target = animated ? level->animTable[stored] : stored;
    // The target's index is counted from the stored piece's set, so a target outside that set
    // falls out of range in the next check and the cell is drawn empty.
    p.index = LocalIndex(target, set);
    // The index is tested against the set's count and against the rect array's real size, because
    // PieceRect reads that array without a check of its own.
    if (p.index < 0 || p.index >= set->numPieces || UInt32(p.index) >= set->rect.Size() || !set->pmapBase)
        return p;
    // The property is that of the piece really drawn: the animation target when one is asked for,
    // else the stored piece.
    SInt8 prop = level->propTable[target];
    // Each group needs its own extra data: 3 and 4 the shadow table, 5 and 6 the translucency
    // table, 7 to 9 the set's alpha map. Checking here lets the drawers pass those pointers on
    // without testing them. Properties 0, 1 and 2 pass through the default unchanged.
    switch (prop) {
    case 3:
    case 4:
        if (!level->shadowTable) prop = 0;
        break;
    case 5:
    case 6:
        if (!level->transTable) prop = 0;
        break;
    case 7:
    case 8:
    case 9:
        if (!set->alphaBase) prop = 0;
        break;
    default:
        if (prop < 0 || prop > 9) prop = 0;
    }
    p.set = set;
    p.prop = prop;
    return p;
}

// Leaves the piece last looked at in the shared locals, overwriting the one before. The cached
// drawers record the stored piece, BlitRect its animation target.
inline void Record(LevelDrawLocals& locals, UInt16 piece, const PieceSource& p)
{
    locals.piece = piece;
    locals.psetSlot = p.slot;
    locals.pieceIndex = p.index;
}

// The source rect of a piece: its top-left in its set's picture, the level's piece size.
inline Rect PieceRect(const Level* level, const PieceSource& p)
{
    // Only the corner of the stored rect is used. Taking the size from the level keeps source and
    // destination tiles equal in size, as the tile drawers get no scale.
    const Rect& r = p.set->rect[UInt32(p.index)];
    return TileRect(r.left, r.top, level->pieceWidth, level->pieceHeight);
}

// A cell's piece as drawn: none on a hidden layer.
inline UInt16 DrawnPiece(const Level* level, SInt16 layer, SInt32 cell)
{
    // A hidden layer answers piece 0, so it neither draws nor hides what lies below it. The grid
    // itself stays untouched.
    if (level->hiddenLayers & (1u << layer)) return 0;
    return level->piece[UInt32(layer)][UInt32(cell)];
}

// Whether the animation target of a cell's piece is opaque and can be drawn.
inline bool IsOpaque(const Level* level, SInt16 layer, SInt32 cell)
{
    const UInt16 stored = DrawnPiece(level, layer, cell);
    // The plain table lookup comes first because it is cheap and rules out pieces of other kinds.
    // The full Resolve then makes sure the piece can be drawn; otherwise a piece without a picture
    // would hide the layers below and leave a hole.
    return level->propTable[level->animTable[stored]] == 1 && Resolve(level, stored, true).prop == 1;
}

// A cache fill never skips rows, even while interlaced drawing is on.
void FillSlot(Level* level, LevelDrawLocals& locals)
{
    // Slots are kept from frame to frame, so rows skipped now would still show old pixels when a
    // later frame draws the other rows. The setting is put back afterwards for the drawing to the
    // destination.
    const Boolean saved = lineSKIPPING;
    if (APPL.interlace) lineSKIPPING = 0;
    // The drawers are structs whose constructor does the whole job; building the temporary is the
    // call.
    BlitTempUpdateRect<Doubles, 0>{level, locals};
    if (APPL.interlace) lineSKIPPING = saved;
}

// Whether the cache holds `layer` and it holds a blended piece right above it.
inline bool UnderBlend(const Level* level, SInt16 layer, SInt16 top, SInt32 cell)
{
    // A piece on the highest cached layer never counts, even with a blended piece above it, since
    // that one is drawn straight to the destination by BlitRect.
    return layer + 1 <= top && Resolve(level, DrawnPiece(level, SInt16(layer + 1), cell), false).prop == 9;
}

} // namespace

// ---- the cache fill ---------------------------------------------------------------------

template <DrawMode M, int C>
BlitTempUpdateRect<M, C>::BlitTempUpdateRect(Level* level, LevelDrawLocals& locals)
{
    // Composes one cell of all cached layers into its slot, from the bottom up. It first looks for
    // the lowest layer that still shows, fills the slot completely from there so no old pixel
    // survives, and then lays the higher pieces over it. A piece below one with property 9 takes a
    // detour through the scratch map.
    const SInt16 top = level->CachedTopLayer();
    const SInt16 pw = SInt16(level->pieceWidth), ph = SInt16(level->pieceHeight);
    const Rect D = TileRect(locals.fillX, locals.fillY, pw, ph);
    // The same tile size at the corner of the scratch map, which is one tile large.
    const Rect Z = TileRect(0, 0, pw, ph);
    const Rect clip = locals.clip;
    const UInt32 key = KeyColour();
    UInt8* const temp = level->tempBase;
    const SInt16 tempRow = level->tempRow;
    const SInt32 cell = locals.cell;
    auto stored = [&](SInt16 layer) { return DrawnPiece(level, layer, cell); };
    auto source = [&](SInt16 layer) { return Resolve(level, stored(layer), false); };

    // With no layer in the cache the slot becomes all key colour, so it masks nothing when a
    // shadow or sprite reads it.
    if (top < 0) {
        SetTile<Doubles, 0>{&D, temp, tempRow, clip, key};
        return;
    }

    // Down to the highest opaque piece that is not blended into the one above it.
    SInt16 start = top;
    // Say layers 0 and 1 are opaque and layer 2 has property 9. Layer 2 is not opaque, and layer 1
    // is but lies under the blend, so the walk ends at 0. Layer 0 then fills the slot, layer 1
    // goes to the scratch map, and layer 2 is blended there before the result is copied over the
    // slot.
    while (start > 0) {
        if (source(start).prop == 1 && !UnderBlend(level, start, top, cell)) break;
        start--;
    }
    if (start == 0) {
        // The slot is cleared here and start stays 0, so the loop below still handles layer 0 and
        // sends it to the scratch map.
        if (UnderBlend(level, 0, top, cell)) {
            SetTile<Doubles, 0>{&D, temp, tempRow, clip, key};
        } else {
            // The bottom piece is copied whole whatever its nonzero property, because nothing lies
            // under it in the cache to mix with. This also overwrites every pixel of the cell that
            // held the slot before.
            const PieceSource p = source(0);
            Record(locals, stored(0), p);
            if (p.prop == 0) {
                SetTile<Doubles, 0>{&D, temp, tempRow, clip, key};
            } else {
                const Rect S = PieceRect(level, p);
                BlitTile<Doubles, 0>{&S, &D, p.set->pmapBase, temp, p.set->pmapRow, tempRow, clip};
            }
            // Layer 0 is done; starting at 0 again would draw it twice.
            start = 1;
        }
    }

    // When the walk stopped at an opaque piece above layer 0, the first pass draws that piece over
    // the whole slot, which is why no clearing is needed in that case.
    for (SInt16 k = start; k <= top; k++) {
        const PieceSource p = source(k);
        Record(locals, stored(k), p);
        if (UnderBlend(level, k, top, cell)) {
            // The piece under a blended one waits in the scratch map.
            if (!p.set) {
                // The scratch map still holds the last tile put there, so an empty piece must
                // clear it or the blend above would mix with an unrelated tile.
                SetTile<Doubles, 0>{&Z, level->scratchBase, level->scratchRow, clip, key};
            } else {
                const Rect S = PieceRect(level, p);
                BlitTile<Doubles, 0>{
                    &S, &Z, p.set->pmapBase, level->scratchBase, p.set->pmapRow, level->scratchRow, clip};
            }
            continue;
        }
        // An empty piece leaves the slot as the lower layers made it.
        if (p.prop == 0) continue;
        const Rect S = PieceRect(level, p);
        const UInt8* src = p.set->pmapBase;
        const SInt16 srcRow = p.set->pmapRow;
        switch (p.prop) {
        case 1:
            BlitTile<Doubles, 0>{&S, &D, src, temp, srcRow, tempRow, clip};
            break;
        case 2:
            BlitTilePartial<Chars, 0>{&S, &D, src, temp, srcRow, tempRow, clip};
            break;
        case 3:
            BlitTile_TransSolid<0>{&S, &D, src, temp, srcRow, tempRow, clip, level->shadowTable};
            break;
        case 4:
            BlitTile_TransPartial<0>{&S, &D, src, temp, srcRow, tempRow, clip, level->shadowTable};
            break;
        case 5:
            BlitTile_TransSolid<0>{&S, &D, src, temp, srcRow, tempRow, clip, level->transTable};
            break;
        case 6:
            BlitTile_TransPartial<0>{&S, &D, src, temp, srcRow, tempRow, clip, level->transTable};
            break;
        case 7:
        case 8:
            BlitTile_AlphaSolid<0>{&S,  &D, src, temp, p.set->alphaBase, srcRow, tempRow, p.set->alphaRow,
                                   clip};
            break;
        case 9:
            // The pass just before this one has filled the scratch map: a piece with property 9 is
            // never where the walk stops, and the layer below it always takes the scratch branch.
            // The alpha blend is therefore done there first, and only its result is laid over the
            // slot.
            BlitTile_AlphaSolid<0>{&S,
                                   &Z,
                                   src,
                                   level->scratchBase,
                                   p.set->alphaBase,
                                   srcRow,
                                   level->scratchRow,
                                   p.set->alphaRow,
                                   clip};
            BlitTilePartial<Chars, 0>{&Z, &D, level->scratchBase, temp, level->scratchRow, tempRow, clip};
            locals.pieceIndex = 0;
            break;
        }
    }
}

// The template body lives in this file, so the form that other code can link against has to be
// made here. FillSlot uses just this one.
template struct BlitTempUpdateRect<Doubles, 0>;

// ---- the tile drawers ---------------------------------------------------------------------

template <DrawMode M, int C> BlitTempRect<M, C>::BlitTempRect(Level* level, LevelDrawLocals& locals)
{
    // The first piece met going down that decides alone (1, 8, 9), else the lowest one seen.
    SInt8 deciding = 0;
    // Reads properties only, no pixels. With property 5 on layer 1 and an opaque piece on layer 0
    // the walk ends at 1, and the slot can be copied whole. With layer 0 empty it ends at 5, so
    // the background must show through the gaps.
    for (SInt16 k = locals.layer; k >= 0; k--) {
        const UInt16 stored = DrawnPiece(level, k, locals.cell);
        const PieceSource p = Resolve(level, stored, false);
        Record(locals, stored, p);
        if (p.prop == 0) continue;
        deciding = p.prop;
        if (p.prop == 1 || p.prop == 8 || p.prop == 9) break;
    }
    // Translucent pieces have left their marks in the slot: show it over the background.
    if (deciding == 5 || deciding == 6) deciding = 2;

    const SInt16 pw = SInt16(level->pieceWidth), ph = SInt16(level->pieceHeight);
    // T is the tile on the destination and K its slot in the cache. The background is read at T as
    // well, so its map has to line up with the destination map pixel for pixel.
    Rect T = TileRect(locals.destX, locals.destY, pw, ph);
    Rect K = TileRect(locals.tempX, locals.tempY, pw, ph);
    // A background procedure, when there is one, takes precedence over the background map in both
    // branches below. It receives the deciding property so it can tell a bare tile (0) from a
    // masked one.
    const BackProcPtr back = BackProc<C>::Func(level);
    switch (deciding) {
    // No cached layer has a piece here, so only the background is put back, which also wipes what
    // the last frame left. With neither procedure nor map the destination keeps its pixels.
    case 0:
        if (back)
            back(level, &T, &T, 0);
        else if (level->backBase)
            BlitTile<M, C>{&T,         &T, level->backBase, level->destBase, level->backRow, level->destRow,
                           locals.clip};
        break;
    case 1:
        // An opaque piece fills the slot without gaps, so a plain copy is enough and the
        // background is not read.
        BlitTile<M, C>{&K, &T, level->tempBase, level->destBase, level->tempRow, level->destRow, locals.clip};
        break;
    // The slot may have gaps in key colour. They are filled from the procedure or the background
    // map in the same pass; with neither, the slot's pixels are laid over whatever the destination
    // holds.
    default:
        if (back)
            back(level, &K, &T, char(deciding));
        else if (level->backBase)
            BlitTileMask<Chars, C>{&K,
                                   &T,
                                   &T,
                                   level->tempBase,
                                   level->destBase,
                                   level->backBase,
                                   level->tempRow,
                                   level->destRow,
                                   level->backRow,
                                   locals.clip};
        else
            BlitTilePartial<Chars, C>{
                &K, &T, level->tempBase, level->destBase, level->tempRow, level->destRow, locals.clip};
    }
}

// Draws one piece of a layer above the cache from its set's picture straight onto the destination.
// The lower layers must already be there, because several cases mix with the pixels they find.
template <DrawMode M, int C> BlitRect<M, C>::BlitRect(Level* level, LevelDrawLocals& locals)
{
    const UInt16 stored = DrawnPiece(level, locals.layer, locals.cell);
    const PieceSource p = Resolve(level, stored, true);
    // Here the animation target is recorded and drawn, so pieces above the cache can animate
    // without any slot being composed again.
    Record(locals, level->animTable[stored], p);
    if (p.prop == 0) return;

    const SInt16 pw = SInt16(level->pieceWidth), ph = SInt16(level->pieceHeight);
    const Rect S = PieceRect(level, p);
    const Rect D = TileRect(locals.destX, locals.destY, pw, ph);
    const Rect K = TileRect(locals.tempX, locals.tempY, pw, ph);
    const UInt8* src = p.set->pmapBase;
    const SInt16 srcRow = p.set->pmapRow;
    UInt8* dst = level->destBase;
    const SInt16 dstRow = level->destRow;
    switch (p.prop) {
    case 1:
        BlitTile<M, C>{&S, &D, src, dst, srcRow, dstRow, locals.clip};
        break;
    // Blending through the scratch map exists only in the cache fill; above the cache a piece with
    // property 9 is drawn like one with property 2.
    case 2:
    case 9:
        BlitTilePartial<Chars, C>{&S, &D, src, dst, srcRow, dstRow, locals.clip};
        break;
    // Shadows take the cell's slot as a mask beside the destination, so the slot must be current
    // even where an opaque piece above the cache covers it. UpdatePiece refreshes it for that
    // reason.
    case 3:
        BlitTileMask_TransSolid<C>{&S,
                                   &D,
                                   &K,
                                   src,
                                   dst,
                                   level->tempBase,
                                   srcRow,
                                   dstRow,
                                   level->tempRow,
                                   locals.clip,
                                   level->shadowTable};
        break;
    case 4:
        BlitTileMask_TransPartial<C>{&S,
                                     &D,
                                     &K,
                                     src,
                                     dst,
                                     level->tempBase,
                                     srcRow,
                                     dstRow,
                                     level->tempRow,
                                     locals.clip,
                                     level->shadowTable};
        break;
    // Translucent pieces mix with the destination pixels through the table and do not need the
    // slot.
    case 5:
        BlitTile_TransSolid<C>{&S, &D, src, dst, srcRow, dstRow, locals.clip, level->transTable};
        break;
    case 6:
        BlitTile_TransPartial<C>{&S, &D, src, dst, srcRow, dstRow, locals.clip, level->transTable};
        break;
    case 7:
    case 8:
        BlitTile_AlphaSolid<C>{&S,         &D, src, dst, p.set->alphaBase, srcRow, dstRow, p.set->alphaRow,
                               locals.clip};
        break;
    }
}

// DrawLayer chooses the mode by its template argument and the second number by whether the tile
// must be clipped, so each mix of the two has to exist. UpdatePiece uses the clipped Chars forms.
template struct BlitTempRect<Chars, 0>;
template struct BlitTempRect<Chars, 1>;
template struct BlitTempRect<Doubles, 0>;
template struct BlitTempRect<Doubles, 1>;
template struct BlitRect<Chars, 0>;
template struct BlitRect<Chars, 1>;
template struct BlitRect<Doubles, 0>;
template struct BlitRect<Doubles, 1>;

// ---- the view --------------------------------------------------------------------------------

bool Level::CoversView() const
{
    // The products are made in 32 bits because a level's width in pixels can pass the 16-bit
    // range. A level exactly as large as its view counts as covering it. Drawing and cache filling
    // are refused otherwise, as the cell arithmetic would run off the grid.
    return SInt32(sizeX) * pieceWidth >= destRect.right - destRect.left &&
           SInt32(sizeY) * pieceHeight >= destRect.bottom - destRect.top;
}

// Moves the view and derives the rects that follow it. The position is always stored, clamped,
// even when the answer is an error, so the rects agree with the scroll either way.
SInt16 Level::SetXY(SInt16 x, SInt16 y)
{
    // These two are shared by all levels and hold the position before the last SetXY on whichever
    // level it was; GetOldXY reports them. The members below keep the same values for this level.
    levelOldX = scrollX;
    levelOldY = scrollY;
    oldScrollX = scrollX;
    oldScrollY = scrollY;
    const SInt32 w = destRect.right - destRect.left, h = destRect.bottom - destRect.top;
    // The furthest scroll that still fills the view: 40 cells of 32 pixels and a view of 640 give
    // 1280 - 640 = 640, so a request for 700 ends at 640. It is negative when the level is smaller
    // than the view.
    const SInt32 maxX = SInt32(sizeX) * pieceWidth - w, maxY = SInt32(sizeY) * pieceHeight - h;
    SInt32 sx = x, sy = y;
    if (sx < 0) sx = 0;
    if (sy < 0) sy = 0;
    if (sx > maxX) sx = maxX;
    if (sy > maxY) sy = maxY;
    // A level smaller than its view stays at its top-left corner and is not drawn.
    if (sx < 0) sx = 0;
    // The upper limit may have just made the position negative, so zero has to be applied again
    // after it.
    if (sy < 0) sy = 0;
    scrollX = SInt16(sx);
    scrollY = SInt16(sy);

    viewRect = {scrollY, scrollX, SInt16(scrollY + h), SInt16(scrollX + w)};
    // The view widened by the action margins and then cut to the level. At scroll 0 with a margin
    // of 100 the left edge would be -100 and is brought back to the level's edge.
    actionRect = {SInt16(viewRect.top - actionV), SInt16(viewRect.left - actionH),
                  SInt16(viewRect.bottom + actionV), SInt16(viewRect.right + actionH)};
    if (actionRect.left < levelRect.left) actionRect.left = levelRect.left;
    if (actionRect.right > levelRect.right) actionRect.right = levelRect.right;
    if (actionRect.top < levelRect.top) actionRect.top = levelRect.top;
    if (actionRect.bottom > levelRect.bottom) actionRect.bottom = levelRect.bottom;
    // Built from the rect already cut but not cut again, so it can reach 32 pixels beyond the
    // level.
    outerActionRect = {SInt16(actionRect.top - 32), SInt16(actionRect.left - 32),
                       SInt16(actionRect.bottom + 32), SInt16(actionRect.right + 32)};
    return maxX < 0 || maxY < 0 ? kLevelViewTooLargeErr : 0;
}

void Level::GetXY(SInt16* x, SInt16* y)
{
    *x = scrollX;
    *y = scrollY;
}

void Level::GetOldXY(SInt16* x, SInt16* y)
{
    *x = levelOldX;
    *y = levelOldY;
}

void Level::GetDestRect(Rect* rect)
{
    *rect = destRect;
}

void Level::GetLevelCorners(SInt16* h, SInt16* v)
{
    // Counted in cells, not pixels. Either pointer may be null when only one size is wanted.
    if (h) *h = sizeX;
    if (v) *v = sizeY;
}

void Level::SetActionHV(SInt16 h, SInt16 v)
{
    // The margins are only stored; the action rects change at the next SetXY.
    actionH = h;
    actionV = v;
}

void MapLevelRect(Level* level, Rect* rect)
{
    // Level pixels become destination pixels by taking off the scroll and adding the view's
    // corner: with the view at 20 and a scroll of 100, level x 150 lands at 70. The rect is not
    // clipped and may lie outside the view.
    const SInt16 dh = SInt16(level->destRect.left - level->scrollX);
    const SInt16 dv = SInt16(level->destRect.top - level->scrollY);
    *rect = Offset(*rect, dh, dv);
}

Rect GetLevelRect(const Rect* rect, Level* level)
{
    Rect r = *rect;
    // Without a level the preview level stands in, and without that the rect comes back unmoved.
    // The caller's rect is not changed in either case.
    if (!level) level = APPL.previewLevel;
    if (level) MapLevelRect(level, &r);
    return r;
}

SInt16 GetLevelLocH(SInt16 h)
{
    const Level* level = APPL.previewLevel;
    // The same shift as MapLevelRect for a single coordinate. With no preview level the value is
    // taken as a destination coordinate already and handed back.
    return level ? SInt16(level->destRect.left + h - level->scrollX) : h;
}

SInt16 GetLevelLocV(SInt16 v)
{
    const Level* level = APPL.previewLevel;
    return level ? SInt16(level->destRect.top + v - level->scrollY) : v;
}

void FrameLevelRect(Rect* rect)
{
    if (!APPL.previewLevel || !rect) return;
    // Mapping works in place, so a copy is framed and the caller's rect stays in level
    // coordinates.
    Rect r = *rect;
    MapLevelRect(APPL.previewLevel, &r);
    FrameRect(&r);
}

void PlayLevelSound_(Level* level, ALSound* sound, UInt32 source, Rect* rect, SInt16 volume, UInt8 note)
{
    if (!level || !rect) return;
    Rect r = *rect;
    MapLevelRect(level, &r);
    // The volume is in 256ths, so 256 plays at 1.0 and 128 at 0.5. The rect passed is the mapped
    // one, which ties the sound to the place on the destination rather than in the level.
    PlaySound(sound, source, &r, float(volume) / 256.0f, GetNotePitch(note), 0);
}

void PlayLevelSound(ALSound* sound, UInt32 source, Rect* rect, SInt16 volume, UInt8 note)
{
    PlayLevelSound_(APPL.previewLevel, sound, source, rect, volume, note);
}

// ---- the tile cache ---------------------------------------------------------------------------

SInt16 Level::SetDestRect(const Rect* view)
{
    // Stores the view, clamps the scroll to it and builds a new, empty cache of matching size.
    // Everything held in the old cache is lost, and the next PrepareTempPmap fills it again.
    destRect = *view;
    if (destRect.right < destRect.left) destRect.right = destRect.left;
    if (destRect.bottom < destRect.top) destRect.bottom = destRect.top;
    const SInt32 W = destRect.right - destRect.left, H = destRect.bottom - destRect.top;
    const SInt32 pw = pieceWidth, ph = pieceHeight;

    SInt32 sx = scrollX, sy = scrollY;
    if (sx < 0) sx = 0;
    if (sx > SInt32(sizeX) * pw - W) sx = SInt32(sizeX) * pw - W;
    if (sy < 0) sy = 0;
    if (sy > SInt32(sizeY) * ph - H) sy = SInt32(sizeY) * ph - H;
    scrollX = SInt16(std::max<SInt32>(sx, 0));
    scrollY = SInt16(std::max<SInt32>(sy, 0));
    // A piece size of zero would divide by zero below. The view and scroll are already stored by
    // then, but the cache arrays and maps are left as they were.
    if (pw <= 0 || ph <= 0) return kLevelViewTooLargeErr;

    // One more tile than the view holds, because a view that starts inside a tile touches an extra
    // one. A width of 640 with tiles of 32 gives 20 + 1 = 21 columns, and 650 gives 21 + 1 = 22.
    tempW = SInt16(RoundUp(W, pw) / pw + 1);
    tempH = SInt16(RoundUp(H, ph) / ph + 1);
    const UInt32 slots = UInt32(tempW) * UInt32(tempH);
    // One entry for each tile position of the view. FindVisibleLayers and DrawLayer compute the
    // same row length as tempW from the view, so a change to the size rule here must be made there
    // as well.
    visLayer.ManualInit(slots);
    visLayer.SetName("visLayer", -1);
    tempRect.ManualInit(slots);
    tempRect.SetName("tempRect", -1);
    tempSourceX.ManualInit(slots);
    tempSourceX.SetName("tempSourceX", -1);
    tempSourceY.ManualInit(slots);
    tempSourceY.SetName("tempSourceY", -1);
    for (SInt16 i = 0; i < tempH; i++)
        for (SInt16 j = 0; j < tempW; j++) {
            const UInt32 slot = UInt32(i * tempW + j);
            tempRect[slot] = TileRect(j * pw, i * ph, pw, ph);
            // No cell has column -1, so the comparison in PrepareTempPmap fails and the slot is
            // filled at its first use.
            tempSourceX[slot] = -1;
            tempSourceY[slot] = -1;
        }

    // The size follows the view, so the cache map is made anew each time and the old one is
    // released only if this level created it.
    if (ownsTempPmap) DestroyPixMap(&tempPmap);
    CreatePixMap(SInt8(APPL.depth), &tempPmap, TileRect(0, 0, tempW * pw, tempH * ph), 1, 1, 1);
    SetClutUpdate(tempPmap, 1);
    tempBase = reinterpret_cast<UInt8*>(GetPixBaseAddr(tempPmap));
    // The top bit of a QuickDraw pixel map's row length is a flag, not part of the length, so it
    // is masked off before the value is used as a stride.
    tempRow = SInt16(GetPixRowBytes(tempPmap) & 0x7FFF);
    ownsTempPmap = 1;
    // The scratch map is one tile large and does not depend on the view, so it is made once and
    // kept through later calls.
    if (!ownsScratchPmap) {
        CreatePixMap2(SInt8(APPL.depth), &scratchPmap, TileRect(0, 0, pw, ph), 1, 1, 1);
        scratchBase = reinterpret_cast<UInt8*>(GetPixBaseAddr(scratchPmap));
        scratchRow = SInt16(GetPixRowBytes(scratchPmap) & 0x7FFF);
        PixMapHandle alpha = GetPixMapAlpha(scratchPmap);
        // The scratch map may have no alpha map, in which case base and row are cleared together.
        scratchAlphaBase = alpha ? reinterpret_cast<UInt8*>(GetPixBaseAddr(alpha)) : nullptr;
        scratchAlphaRow = alpha ? SInt16(GetPixRowBytes(alpha) & 0x7FFF) : 0;
    }
    SetPixMapName(tempPmap, JoinPStrs2(name, PStr(": tempPmap"), nullptr));
    SetPixMapName(scratchPmap, JoinPStrs2(name, PStr("scratchPmap"), nullptr));
    ownsScratchPmap = 1;
    // The cache has been built even when this reports that the level is too small; the drawing
    // functions test CoversView again themselves.
    return CoversView() ? 0 : kLevelViewTooLargeErr;
}

// Makes the slots of the cells now in view current. A slot is composed when its cell differs from
// the one it holds, or in any case when full is set. An edited piece in an unmoved cell is not
// noticed here; SetTempPiece takes care of that.
void Level::PrepareTempPmap(UInt8 full)
{
    if (numPieceSets < 1) return;
    if (!tempBase || !scratchBase || tempW <= 0 || tempH <= 0 || numLayers <= 0 || numPieces <= 0 ||
        !CoversView())
        return;
    const SInt32 pw = pieceWidth, ph = pieceHeight;
    LevelDrawLocals locals = {};
    locals.layer = 0;
    locals.clip = destRect;
    locals.firstCol = SInt16(scrollX / pw);
    locals.firstRow = SInt16(scrollY / ph);
    // The window is no wider than the cache, so no two of its columns share a slot. It may reach
    // one column past the level, and that column is read from column 0 by the remainder below.
    // With 40 columns, a first column of 20 and 21 slots, the loop runs from 20 to 40.
    const SInt32 endCol = std::min<SInt32>(locals.firstCol + tempW, sizeX + 1);
    const SInt32 endRow = std::min<SInt32>(locals.firstRow + tempH, sizeY + 1);
    // After a jump of a whole cache width or height none of the held cells can still be in the
    // window, so all slots are composed again.
    if (std::abs(scrollX - tempScrollX) >= tempW * pw || std::abs(scrollY - tempScrollY) >= tempH * ph)
        full = 1;
    if (full) ++cacheRefills;

    for (SInt32 r = locals.firstRow; r < endRow; r++)
        for (SInt32 c = locals.firstCol; c < endCol; c++) {
            // Cells map to slots by remainder, so a cell keeps its slot while it stays in view.
            // With 21 by 16 slots, row 17 and column 45 give row 1 and column 3, slot 1 * 21 + 3 =
            // 24.
            const UInt32 slot = UInt32((r % tempH) * tempW + c % tempW);
            const SInt16 sx = SInt16(c % sizeX), sy = SInt16(r % sizeY);
            // This is what makes scrolling cheap: moving one tile to the right leaves the other
            // columns in place and fills only the new one.
            if (!full && tempSourceX[slot] == sx && tempSourceY[slot] == sy) continue;
            tempSourceX[slot] = sx;
            tempSourceY[slot] = sy;
            locals.cell = SInt32(sy) * sizeX + sx;
            locals.fillX = tempRect[slot].left;
            locals.fillY = tempRect[slot].top;
            FillSlot(this, locals);
        }
    // Kept for the jump test of the next call.
    tempScrollX = scrollX;
    tempScrollY = scrollY;
}

Rect Level::SetTempPiece(SInt16 column, SInt16 row, SInt16 layer, UInt16 newPiece)
{
    if (layer < 0 || layer >= numLayers || numPieces <= 0) return kNoRect;
    (*this)(column, row, layer) = newPiece;
    // A layer above the cache is not part of any slot, so storing the piece in the grid is all
    // there is to do.
    if (CachedTopLayer() < layer || !tempBase || !scratchBase) return kNoRect;
    Rect slotRect;
    // The cell lies outside the window. Its slot belongs to another cell and must not be
    // overwritten; this cell is composed when scrolling brings it in.
    if (!GetTempRect(column, row, &slotRect)) return kNoRect;
    LevelDrawLocals locals = {};
    locals.layer = layer;
    locals.clip = destRect;
    locals.cell = SInt32(row) * sizeX + column;
    locals.fillX = slotRect.left;
    locals.fillY = slotRect.top;
    // The slot is a mixture of all cached layers, so it is composed again from all of them and not
    // only from the changed one.
    FillSlot(this, locals);
    // In cache map coordinates, not those of the destination.
    return slotRect;
}

UInt8 Level::GetTempRect(SInt16 column, SInt16 row, Rect* out)
{
    if (column < 0 || column >= sizeX || row < 0 || row >= sizeY) return 0;
    if (pieceWidth == 0 || pieceHeight == 0) return 0;
    // The window begins at the cell under the view's corner, the same start as in PrepareTempPmap.
    // Without this test the remainder would answer the slot of a different cell for a distant one.
    // On failure the caller's rect is left alone.
    const SInt32 firstCol = scrollX / SInt32(pieceWidth), firstRow = scrollY / SInt32(pieceHeight);
    if (column < firstCol || column >= firstCol + tempW || row < firstRow || row >= firstRow + tempH)
        return 0;
    *out = tempRect[UInt32((row % tempH) * tempW + column % tempW)];
    return 1;
}

SInt16 Level::GetTempPixel(SInt16 h, SInt16 v)
{
    // The point is counted from the view's corner, not in destination coordinates; outside the
    // view the answer is -1.
    if (h < 0 || h >= destRect.right - destRect.left || v < 0 || v >= destRect.bottom - destRect.top)
        return -1;
    if (!tempBase || pieceWidth == 0 || pieceHeight == 0) return -1;
    // With a scroll of 100 and tiles of 32, h = 10 becomes level x 110: column 3, 14 pixels into
    // the tile. The column leads to the slot and the 14 is added to the slot's left edge.
    const SInt32 lh = SInt32(h) + scrollX, lv = SInt32(v) + scrollY;
    const SInt32 column = lh / pieceWidth, row = lv / pieceHeight;
    const Rect& slot = tempRect[UInt32((row % tempH) * tempW + column % tempW)];
    const SInt32 x = slot.left + lh % pieceWidth, y = slot.top + lv % pieceHeight;
    return tempBase[y * tempRow + x];
}

void Level::SetDestPmap(PixMapHandle pm)
{
    // The map stays the caller's; its address and row length are copied here so that drawers need
    // not ask for them at each tile. If the pixels move, Realign must be called before the next
    // drawing.
    destPmap = pm;
    destBase = pm ? reinterpret_cast<UInt8*>(GetPixBaseAddr(pm)) : nullptr;
    destRow = pm ? SInt16(GetPixRowBytes(pm) & 0x7FFF) : 0;
}

void Level::SetBackPmap(PixMapHandle pm)
{
    backPmap = pm;
    backBase = pm ? reinterpret_cast<UInt8*>(GetPixBaseAddr(pm)) : nullptr;
    backRow = pm ? SInt16(GetPixRowBytes(pm) & 0x7FFF) : 0;
}

void Level::SetInfoPmap(UInt8 index, PixMapHandle pm)
{
    // The info arrays exist only after InitPsets.
    if (index >= infoPmap.Size() || index >= infoBase.Size() || index >= infoRow.Size()) return;
    // Entry 0 has a use of its own in this code: it is the sheet of masks that
    // PrepareSpriteScratch reads.
    infoPmap[index] = pm;
    infoBase[index] = pm ? reinterpret_cast<UInt8*>(GetPixBaseAddr(pm)) : nullptr;
    infoRow[index] = pm ? SInt16(GetPixRowBytes(pm) & 0x7FFF) : 0;
}

void Level::Realign()
{
    // Reads the pixel addresses again from the map handles after the pixels may have moved. Row
    // lengths are not read again, so a map of a different shape has to be set anew instead.
    // Missing sets and maps are passed over.
    for (SInt16 i = 0; i < numPieceSets && UInt32(i) < pset.Size(); i++) {
        PieceSet* set = pset[UInt32(i)];
        if (!set) continue;
        if (set->pmap) set->pmapBase = reinterpret_cast<UInt8*>(GetPixBaseAddr(set->pmap));
        if (set->alphaPmap) set->alphaBase = reinterpret_cast<UInt8*>(GetPixBaseAddr(set->alphaPmap));
    }
    for (UInt32 i = 0; i < infoPmap.Size() && i < infoBase.Size(); i++)
        if (infoPmap[i]) infoBase[i] = reinterpret_cast<UInt8*>(GetPixBaseAddr(infoPmap[i]));
    backBase = backPmap ? reinterpret_cast<UInt8*>(GetPixBaseAddr(backPmap)) : nullptr;
    destBase = destPmap ? reinterpret_cast<UInt8*>(GetPixBaseAddr(destPmap)) : nullptr;
}

void RealignLevels()
{
    // The list is made on first use, so this may be called before any level exists.
    if (!levelList) levelList = new std::list<Level*>;
    for (Level* level : *levelList)
        level->Realign();
}

// ---- drawing ---------------------------------------------------------------------------------

namespace {

// For each tile position of the view, the highest layer above 0 whose piece
// (through its animation target) is opaque; lower layers of the tile are not drawn.
void FindVisibleLayers(Level* level)
{
    // Fills visLayer for the current scroll. A value of 0 means that no piece above layer 0 hides
    // the tile. Layer 0 is not tested because nothing lies below it.
    const SInt32 pw = level->pieceWidth, ph = level->pieceHeight;
    const SInt32 n = RoundUp(level->destRect.right - level->destRect.left, pw) / pw;
    const SInt32 m = RoundUp(level->destRect.bottom - level->destRect.top, ph) / ph;
    SInt32 x = std::max<SInt32>(level->scrollX, 0), y = std::max<SInt32>(level->scrollY, 0);
    // The limit differs from the pixel limit in DrawLayer but leads to the same first cell. With
    // 40 columns of 32 and a view of 650, n is 21 and the limit is 19 * 32 = 608, while DrawLayer
    // stops at 630; both divide to column 19.
    x = std::min<SInt32>(x, (level->sizeX - n) * pw);
    y = std::min<SInt32>(y, (level->sizeY - m) * ph);
    const SInt32 first = (y / ph) * level->sizeX + x / pw;
    for (SInt32 r = 0; r <= m; r++) {
        const SInt32 rowStart = first + r * level->sizeX;
        // Both loops include their upper bound, which covers the extra tile of a view that starts
        // inside one. The row length is thus n + 1, the same as stride in DrawLayer.
        for (SInt32 c = 0; c <= n; c++) {
            const SInt32 cell = rowStart + c;
            const UInt32 index = UInt32(r * (n + 1) + c);
            // At the end of the grid or of the array the rest of this row is left out.
            if (cell >= level->numPieces || index >= level->visLayer.Size()) break;
            UInt8 v = 0;
            // Goes from the top down, so the first hit is the highest opaque piece and the search
            // can stop.
            for (SInt16 k = SInt16(level->numLayers - 1); k >= 1; k--)
                if (IsOpaque(level, k, cell)) {
                    v = UInt8(k);
                    break;
                }
            level->visLayer[index] = v;
        }
    }
}

// Draws one layer over the whole view, tile by tile. The cached top layer stands for itself and
// all below it; other layers are drawn on their own. It relies on the visLayer values of the last
// FindVisibleLayers and does not refresh them.
template <DrawMode M> void DrawLayer(Level* level, SInt16 layer)
{
    if (layer < 0 || layer >= level->numLayers) return;
    const SInt32 pw = level->pieceWidth, ph = level->pieceHeight;
    if (IsEmpty(level->destRect) || pw == 0 || ph == 0) return;
    if (!level->destBase || !level->tempBase || !level->CoversView()) return;

    // The view in the destination map's own coordinates (D), cut to the map (V).
    SInt16 dh, dv;
    const Rect bounds = LocalBounds(level->destPmap, &dh, &dv);
    const Rect D = Offset(level->destRect, dh, dv);
    const Rect V = Intersection(D, bounds);
    // The view lies wholly outside the map, or there is no map.
    if (IsEmpty(V)) return;
    const SInt32 W = D.right - D.left, H = D.bottom - D.top;

    SInt32 x = std::max<SInt32>(level->scrollX, 0), y = std::max<SInt32>(level->scrollY, 0);
    x = std::min<SInt32>(x, SInt32(level->sizeX) * pw - W);
    y = std::min<SInt32>(y, SInt32(level->sizeY) * ph - H);
    // The first tile usually begins outside the view: with D.left 0, a scroll of 100 and tiles of
    // 32, 100 % 32 = 4 puts it at -4.
    const SInt32 X0 = D.left - x % pw, Y0 = D.top - y % ph;
    const SInt32 F = (y / ph) * level->sizeX + x / pw;
    // The cache's size in pixels, equal to tempW times the piece width and tempH times the piece
    // height. Slot positions wrap at these values.
    const SInt32 CW = RoundUp(W, pw) + pw, CH = RoundUp(H, ph) + ph;

    // Must come before any slot is read. For the second and later layers of a frame with an
    // unchanged scroll it finds the slots current and fills none.
    level->PrepareTempPmap(0);

    // The slot position of the first visible column, in pixels. With CW 672 and a scroll of 700,
    // the tile starts at 672, and 672 % 672 = 0, the same slot that column 21 % 21 gives in
    // PrepareTempPmap.
    const SInt32 TX0 = (level->scrollX - level->scrollX % pw) % CW;
    const SInt32 TY0 = (level->scrollY - level->scrollY % ph) % CH;
    const SInt32 stride = CW / pw;
    const SInt16 top = level->CachedTopLayer();
    LevelDrawLocals locals = {};
    locals.layer = layer;
    locals.clip = V;
    locals.rowX = SInt16(X0);
    for (SInt32 r = 0; Y0 + r * ph < V.bottom; r++) {
        locals.destY = SInt16(Y0 + r * ph);
        locals.tempY = SInt16((TY0 + r * ph) % CH);
        locals.tempRowX = SInt16(TX0);
        for (SInt32 c = 0; X0 + c * pw < V.right; c++) {
            const UInt32 index = UInt32(r * stride + c);
            if (index >= level->visLayer.Size()) break;
            // An opaque piece on a higher layer covers this tile, so drawing it would be wasted.
            // The layer that holds the opaque piece is equal to the value and is drawn.
            if (layer < level->visLayer[index]) continue;
            locals.destX = SInt16(X0 + c * pw);
            locals.cell = F + r * level->sizeX + c;
            locals.tempX = SInt16((TX0 + c * pw) % CW);
            // Tiles wholly inside V can use the drawers without clipping. The first row and column
            // are always treated as cut, as they are the ones that may begin before the view.
            const bool whole = r >= 1 && c >= 1 && locals.destX >= V.left && locals.destY >= V.top &&
                               locals.destX + pw <= V.right && locals.destY + ph <= V.bottom;
            // The cached layer comes from its slot and restores the background too, so it has to
            // be drawn before the layers above it.
            if (layer == top) {
                if (whole)
                    BlitTempRect<M, 0>{level, locals};
                else
                    BlitTempRect<M, 1>{level, locals};
            } else {
                if (whole)
                    BlitRect<M, 0>{level, locals};
                else
                    BlitRect<M, 1>{level, locals};
            }
        }
    }
}

} // namespace

void Level::Draw(SInt16 layer)
{
    // Layers below the cached top are refused because they are already part of the slots.
    if (numPieceSets <= 0 || layer < CachedTopLayer() || layer >= numLayers || !CoversView()) return;
    // Visibility is worked out once a frame, at the cached top layer, and used by all later
    // layers. Each frame must therefore begin with that layer and go upward. When no layer is
    // cached its number is -1, and drawing that layer refreshes the visibility without drawing
    // anything.
    if (layer == CachedTopLayer() && pieceWidth && pieceHeight) FindVisibleLayers(this);
    DrawLayer_Chars(layer);
}

void Level::DrawLayer_Chars(SInt16 layer)
{
    DrawLayer<Chars>(this, layer);
}

void Level::DrawLayer_Doubles(SInt16 layer)
{
    // Called directly, this uses the visibility left by the last Draw of the cached top layer.
    DrawLayer<Doubles>(this, layer);
}

// ---- piece updates -------------------------------------------------------------------------

Rect Level::UpdatePiece(SInt16 column, SInt16 row, UInt8 draw)
{
    // Refreshes one cell after a change: first its cache slot, then, if asked, the tile on the
    // destination. The answer is the tile's rect in the destination map's own coordinates, given
    // even when the cell is outside the level or nothing was drawn.
    const SInt32 pw = pieceWidth, ph = pieceHeight;
    if (pw == 0 || ph == 0) return kNoRect;
    SInt16 dh, dv;
    const Rect bounds = LocalBounds(destPmap, &dh, &dv);
    const Rect C = Offset(destRect, dh, dv);
    LevelDrawLocals locals = {};
    locals.layer = 0;
    locals.clip = Intersection(C, bounds);

    const SInt32 Wc = RoundUp(C.right - C.left, pw) + pw, Hc = RoundUp(C.bottom - C.top, ph) + ph;
    SInt32 s = std::max<SInt32>(scrollX, 0), t = std::max<SInt32>(scrollY, 0);
    s = std::min<SInt32>(s, SInt32(sizeX) * pw - (C.right - C.left));
    t = std::min<SInt32>(t, SInt32(sizeY) * ph - (C.bottom - C.top));
    // The first visible tile's position plus the distance in whole tiles. With C.left 0, a scroll
    // of 100 and tiles of 32, column 5 gives 0 - 4 + 160 - 96 = 60, which is 5 * 32 - 100.
    const SInt32 x = C.left - s % pw + column * pw - (scrollX - scrollX % pw);
    const SInt32 y = C.top - t % ph + row * ph - (scrollY - scrollY % ph);
    locals.rowX = locals.destX = SInt16(x);
    locals.destY = SInt16(y);
    locals.cell = SInt32(row) * sizeX + column;
    const Rect result = TileRect(x, y, pw, ph);
    // The grid is read from here on, so a cell outside it has to leave now.
    if (column < 0 || column >= sizeX || row < 0 || row >= sizeY || numLayers <= 0) return result;

    // Nothing under the highest opaque piece needs redrawing.
    SInt16 low = SInt16(numLayers - 1);
    // Stops at layer 0 even if that is not opaque, so there is always a layer to begin with.
    while (low > 0 && !IsOpaque(this, low, locals.cell))
        low--;
    // The slot is refreshed even under an opaque piece above the cache: translucent
    // pieces over that one read the slot as their mask.
    const SInt16 top = CachedTopLayer();
    // Passes the piece already stored there, which leaves the grid as it is and has the slot
    // composed again from all cached layers.
    if (top >= 0) SetTempPiece(column, row, top, piece[UInt32(top)][UInt32(locals.cell)]);
    // With draw off the work ends at the cache, and the change appears when the level is next
    // drawn.
    if (!draw || !destBase || !tempBase) return result;

    // The same slot that DrawLayer finds by wrapping, here computed directly from the cell.
    locals.tempRowX = locals.tempX = SInt16((column * pw) % Wc);
    locals.tempY = SInt16((row * ph) % Hc);
    // Layers between low and the cached top are passed over because the slot contains them. If low
    // lies above the cached top, the slot is not drawn at all. Clipping is always on, as the tile
    // may hang over the edge of the view or lie outside it.
    for (SInt16 k = low; k < numLayers; k++) {
        locals.layer = k;
        locals.destX = SInt16(x);
        if (k == top)
            BlitTempRect<Chars, 1>{this, locals};
        else if (k > top)
            BlitRect<Chars, 1>{this, locals};
    }
    return result;
}

void UpdatePiece(UInt16 cell, UInt8 draw)
{
    Level* level = APPL.previewLevel;
    if (!level || level->sizeX <= 0) return;
    // Splits the cell number by the row length: with 40 columns, cell 85 is column 5 of row 2.
    level->UpdatePiece(SInt16(cell % UInt16(level->sizeX)), SInt16(cell / UInt16(level->sizeX)), draw);
}

void SetUpdatePiece(SInt8 layer, SInt32 column, SInt16 row, UInt16 piece)
{
    const Level* level = APPL.previewLevel;
    if (!level) return;
    // Joins column and row into a cell number without checking the column, so a column past the
    // end of a row runs on into the next one. The range check on the whole grid is in the function
    // below.
    SetUpdatePiece(layer, column + SInt32(row) * level->sizeX, piece);
}

void SetUpdatePiece(SInt8 layer, SInt32 cell, UInt16 piece)
{
    Level* level = APPL.previewLevel;
    if (!level || cell < 0 || cell >= level->numPieces || layer < 0 || layer >= level->numLayers) return;
    level->piece[UInt32(layer)][UInt32(cell)] = piece;
    // Only the cache slot is refreshed, so many pieces can be set before a single drawing shows
    // them.
    UpdatePiece(UInt16(cell), 0);
}

// ---- sprites masked by the cache -----------------------------------------------------------

namespace {

// The cell column under destination x: through the scroll, whole pieces, kept within 0 to `count`.
SInt32 CellOf(SInt32 x, SInt16 scroll, SInt16 origin, SInt32 size, SInt32 count)
{
    // With a scroll of 100 and the view at 20, x = 50 is level pixel 130, which is column 4 with
    // tiles of 32. The upper limit is one past the last cell; GetTempRect refuses that one later.
    const SInt32 c = SInt16(scroll + x - origin) / size;
    return std::clamp<SInt32>(c, 0, count);
}

// The part of srcRect that the sprite's orientation lays onto `part` of dstRect.
Rect SourceOf(const Rect* dstRect, const Rect& part, const Rect* srcRect, UInt8 flipH, UInt8 flipV,
              SInt8 rotation)
{
    Rect o;
    TransformSubRect(dstRect, &part, srcRect, &o, flipH, flipV, UInt8(rotation));
    return o;
}

// One sprite cell: where the cell lies in the destination (M), the part of it
// that is drawn (P = M cut to the clip and the sprite) and how far P's corner
// lies from M's.
struct SpriteCell
{
    Rect M, P;
    // Never negative, since P lies inside M. They are added to the slot's corner to find the
    // matching mask pixels.
    SInt16 dx, dy;
};

template <typename Pixel>
void TableRows(const UInt8* src, SInt32 srcRow, UInt8* dst, SInt32 dstRow, const Rect& S, const Rect& D,
               const void* table, Pixel key)
{
    // Each source byte is an index into the table, whose entries are finished destination pixels.
    // An entry equal to the key leaves the destination pixel alone, so the table decides which
    // pixels are see-through.
    const Pixel* entries = static_cast<const Pixel*>(table);
    const SInt32 width = D.right - D.left, height = D.bottom - D.top;
    SInt32 s = S.top, d = D.top;
    const SInt32 sEnd = S.top + height, dEnd = D.bottom;
    SInt32 sStep = 1, dStep = 1, copies = 1;
    if (APPL.interlace && lineSKIPPING) {
        // Only the rows of the current field are touched: source and destination each move on to
        // the first row of the wanted parity and then go in twos.
        if (lineSKIPPING == 2 || lineSKIPPING == 3) {
            if ((s & 1) != lineINTERLACE) s++;
            if ((d & 1) != lineINTERLACE) d++;
            sStep = dStep = 2;
        } else if (lineSKIPPING == 1) {
            // Half the source rows, each drawn twice: from s = 4 and d = 0, source row 4 goes to
            // rows 0 and 1, row 6 to rows 2 and 3. With an odd height the second copy could pass
            // the bottom, hence the test of d in both loops.
            if (s & 1) s++;
            sStep = 2;
            copies = 2;
        }
    }
    // Rows that would fall below the clipped destination are not drawn.
    for (; s < sEnd && d < dEnd; s += sStep)
        for (SInt32 copy = 0; copy < copies && d < dEnd; copy++, d += dStep) {
            const UInt8* from = src + s * srcRow + S.left;
            // The row length is in bytes and D.left in pixels, so the cast has to stand between
            // the two additions.
            Pixel* to = reinterpret_cast<Pixel*>(dst + d * dstRow) + D.left;
            for (SInt32 x = 0; x < width; x++)
                if (entries[from[x]] != key) to[x] = key;
        }
}

} // namespace

void CopyRectTable(PixMapHandle src, PixMapHandle dst, const Rect* srcRect, const Rect* dstRect,
                   const Rect* clipRect, const void* table)
{
    // Copies a rect of byte pixels through a table into a map of the drawing depth, without
    // scaling. If any condition is not met nothing is drawn, and only an unsupported depth is
    // reported.
    if (!src || !dst || !srcRect || !dstRect || !clipRect || !table) return;
    const Rect sb = GetPixBounds(src), db = GetPixBounds(dst);
    // Both rects are moved to their map's own origin, so they can be used with the base addresses
    // directly.
    Rect S = Offset(*srcRect, SInt16(-sb.left), SInt16(-sb.top));
    Rect D = Offset(*dstRect, SInt16(-db.left), SInt16(-db.top));
    const Rect C = Offset(Intersection(*clipRect, db), SInt16(-db.left), SInt16(-db.top));
    if (S.right - S.left != D.right - D.left || S.bottom - S.top != D.bottom - D.top) return;
    const Rect cut = Intersection(D, C);
    if (IsEmpty(cut)) return;
    // What the clip takes from the destination is taken from the source on the same side. If D
    // begins at -5 and the cut at 0, the source begins 5 pixels later, and every remaining pixel
    // keeps its partner.
    S.left = SInt16(S.left + cut.left - D.left);
    S.top = SInt16(S.top + cut.top - D.top);
    S.right = SInt16(S.right - (D.right - cut.right));
    S.bottom = SInt16(S.bottom - (D.bottom - cut.bottom));
    D = cut;

    const SInt16 depth = APPL.depth;
    if (depth != 8 && depth != 16 && depth != 32) {
        ErrorDialog(PStr(Str("Bit Depth unsupported: %d", int(depth))), PStr("CopyRectTable()"), 0, 1);
        return;
    }
    // The source is read a byte a pixel and must hold every pixel read; the
    // destination is written in pixels of the drawing depth.
    const Rect srcLocal = {0, 0, SInt16(sb.bottom - sb.top), SInt16(sb.right - sb.left)};
    // Tested after clipping, so a source rect may hang over its map as long as the part really
    // read lies inside.
    if (S.left < 0 || S.top < 0 || S.right > srcLocal.right || S.bottom > srcLocal.bottom) return;
    if (GetPixDepth(dst) != depth) return;
    const UInt8* srcBase = reinterpret_cast<const UInt8*>(GetPixBaseAddr(src));
    UInt8* dstBase = reinterpret_cast<UInt8*>(GetPixBaseAddr(dst));
    const SInt32 srcRow = GetPixRowBytes(src) & 0x7FFF, dstRow = GetPixRowBytes(dst) & 0x7FFF;
    // The pixel type sets the width of the table's entries too, so the caller must supply a table
    // made for the current depth.
    if (depth == 8)
        TableRows<UInt8>(srcBase, srcRow, dstBase, dstRow, S, D, table, UInt8(0));
    else if (depth == 16)
        TableRows<UInt16>(srcBase, srcRow, dstBase, dstRow, S, D, table, UInt16(0x7FFF));
    else
        TableRows<UInt32>(srcBase, srcRow, dstBase, dstRow, S, D, table, UInt32(0x00FFFFFF));
}

namespace {

// Walks the cells that a sprite's destination rect covers and that lie in
// the cache window, cut to the clip; calls draw(cell, slot rect, column, row).
template <typename F>
void ForEachSpriteCell(Level* level, const Rect* dstRect, const Rect* clipRect, Rect* clip, F draw)
{
    const SInt32 pw = level->pieceWidth, ph = level->pieceHeight;
    *clip = clipRect ? Intersection(*dstRect, *clipRect) : *dstRect;
    // The range includes both ends. A sprite whose right edge falls exactly on a tile border also
    // names the next cell, which is dropped below because its part is empty.
    const SInt32 c0 = CellOf(dstRect->left, level->scrollX, level->destRect.left, pw, level->sizeX);
    const SInt32 c1 = CellOf(dstRect->right, level->scrollX, level->destRect.left, pw, level->sizeX);
    const SInt32 r0 = CellOf(dstRect->top, level->scrollY, level->destRect.top, ph, level->sizeY);
    const SInt32 r1 = CellOf(dstRect->bottom, level->scrollY, level->destRect.top, ph, level->sizeY);
    for (SInt32 r = r0; r <= r1; r++)
        for (SInt32 c = c0; c <= c1; c++) {
            Rect slot;
            // Cells outside the cache window have no slot and so no mask, and the sprite is not
            // drawn there.
            if (!level->GetTempRect(SInt16(c), SInt16(r), &slot)) continue;
            SpriteCell cell;
            // The cell's place on the destination in the same coordinates as the sprite's rect,
            // before any clipping.
            cell.M = TileRect(c * pw - level->scrollX + level->destRect.left,
                              r * ph - level->scrollY + level->destRect.top, pw, ph);
            // Only the part of the cell inside the clip (and so inside the sprite) is drawn,
            // so the source read stays inside the sprite.
            cell.P = Intersection(cell.M, *clip);
            if (IsEmpty(cell.P)) continue;
            cell.dx = SInt16(cell.P.left - cell.M.left);
            cell.dy = SInt16(cell.P.top - cell.M.top);
            draw(cell, slot, SInt16(c), SInt16(r));
        }
}

} // namespace

// The cell's cached pixels in the scratch map, with the masks of the chosen
// layers' pieces added as key colour. Answers the scratch map's mask rect.
static Rect PrepareSpriteScratch(Level* level, const SpriteCell& cell, const Rect& slot, SInt16 column,
                                 SInt16 row, UInt32 layerMask, const void* maskLookup, bool animated)
{
    // The drawn part counted from the cell's corner. The scratch map uses the same positions, and
    // adding the slot's corner gives the same part in the cache.
    const Rect A = Offset(cell.P, SInt16(-cell.M.left), SInt16(-cell.M.top));
    const Rect T = Offset(A, slot.left, slot.top);
    CopySprite(level->tempPmap, level->scratchPmap, nullptr, &T, &A, &A, 0, -1, nullptr, nullptr, 0, 0, 0,
               nullptr);

    // Without a mask sheet or lookup table the scratch map holds just the cached pixels, and the
    // sprite is masked by those alone.
    PixMapHandle sheet = level->infoPmap.Size() ? level->infoPmap[0] : nullptr;
    if (sheet && maskLookup) {
        const Rect sb = GetPixBounds(sheet);
        // The sheet is a grid of tiles of the level's piece size; a remainder at its edge is not
        // used.
        const SInt32 across = (sb.right - sb.left) / level->pieceWidth;
        const SInt32 down = (sb.bottom - sb.top) / level->pieceHeight;
        const SInt32 cellIndex = SInt32(row) * level->sizeX + column;
        for (SInt16 k = 0; k < level->numLayers; k++) {
            // One bit for each layer. The bit number wraps at 32, so layer 32 answers to the same
            // bit as layer 0.
            if (!(layerMask & (1u << (k % 32)))) continue;
            UInt16 n = level->piece[UInt32(k)][UInt32(cellIndex)];
            if (n == 0) continue;
            const SInt8 slotOfSet = SInt8(level->psetTable[n]);
            if (slotOfSet < 0 || slotOfSet >= level->numPieceSets || UInt32(slotOfSet) >= level->pset.Size())
                continue;
            const PieceSet* set = level->pset[UInt32(slotOfSet)];
            if (!set || set->hidden) continue;
            // The hidden test above was made on the stored piece's set; from here on only the mask
            // is chosen by the animation target.
            if (animated) n = level->animTable[n];
            const UInt16 i = UInt16(level->maskTable[n]);
            // A mask index past the sheet adds nothing.
            if (across <= 0 || SInt32(i) >= across * down) continue;
            // Mask 23 on a sheet 10 tiles across lies in column 3 of row 2. Starting from A keeps
            // the clipped part the same as in the cell.
            const Rect S = Offset(A, SInt16(sb.left + (i % across) * level->pieceWidth),
                                  SInt16(sb.top + (i / across) * level->pieceHeight));
            CopyRectTable(sheet, level->scratchPmap, &S, &A, &A, maskLookup);
        }
    }
    // The same area as A, so the caller's mask rect fits what has just been prepared. It holds
    // only until the next cell, which uses the same scratch map.
    return TileRect(cell.dx, cell.dy, cell.P.right - cell.P.left, cell.P.bottom - cell.P.top);
}

void Level::CopyTempSprite(PixMapHandle src, PixMapHandle dst, PixMapHandle mask, const Rect* srcRect,
                           const Rect* dstRect, const Rect* clipRect, SInt8 mode, SInt16 color,
                           const void* lookup, const void* trans, UInt8 flipH, UInt8 flipV, SInt8 rotation,
                           UInt32 layerMask, const void* maskLookup, UInt8 useAnimTable)
{
    (void)mask;
    // Draws a sprite cell by cell, because neighbouring cells of the level can lie far apart in
    // the wrapped cache and one mask rect could not cover them. The mask argument is not read; the
    // cache takes its place.
    if (!srcRect || !dstRect || !tempPmap || !scratchPmap || pieceWidth == 0 || pieceHeight == 0) return;
    Rect clip;
    ForEachSpriteCell(
        this, dstRect, clipRect, &clip, [&](const SpriteCell& cell, const Rect& slot, SInt16 c, SInt16 r) {
            // Each cell takes its own part of the source, with flips and rotation applied to the
            // whole sprite, so the parts join without a seam.
            const Rect O = SourceOf(dstRect, cell.P, srcRect, flipH, flipV, rotation);
            // With no layers chosen the slot itself is the mask and no copying is needed.
            // Otherwise a copy is prepared in the scratch map, so the added masks do not spoil the
            // cached tile.
            if (layerMask == 0) {
                const Rect maskRect = Offset(slot, cell.dx, cell.dy);
                CopySprite(src, dst, tempPmap, &O, &cell.P, &clip, mode, color, lookup, trans, flipH, flipV,
                           rotation, &maskRect);
            } else {
                const Rect maskRect =
                    PrepareSpriteScratch(this, cell, slot, c, r, layerMask, maskLookup, useAnimTable);
                CopySprite(src, dst, scratchPmap, &O, &cell.P, &clip, mode, color, nullptr, nullptr, flipH,
                           flipV, rotation, &maskRect);
            }
        });
}

void Level::CopyTempSpriteRGB(PixMapHandle src, PixMapHandle dst, PixMapHandle mask, const Rect* srcRect,
                              const Rect* dstRect, const Rect* clipRect, SInt8 mode, SInt16 color,
                              const void* lookup, const RGBAColor16* transform, UInt8 flipH, UInt8 flipV,
                              SInt8 rotation, const Rect* maskRect, PixMapHandle alphaMap,
                              const Rect* alphaRect, UInt32 layerMask, const void* maskLookup,
                              UInt8 useAnimTable)
{
    (void)mask;
    (void)maskRect;
    (void)useAnimTable;
    // Follows the same path as CopyTempSprite, with a colour transform and an optional alpha map
    // passed on for each cell.
    if (!srcRect || !dstRect || !tempPmap || !scratchPmap || pieceWidth == 0 || pieceHeight == 0) return;
    Rect clip;
    ForEachSpriteCell(
        this, dstRect, clipRect, &clip, [&](const SpriteCell& cell, const Rect& slot, SInt16 c, SInt16 r) {
            const Rect O = SourceOf(dstRect, cell.P, srcRect, flipH, flipV, rotation);
            // The alpha map is read at the same part of the sprite as the source.
            Rect alphaPart;
            if (alphaRect)
                alphaPart =
                    Offset(O, SInt16(alphaRect->left - srcRect->left), SInt16(alphaRect->top - srcRect->top));
            // Without an alpha rect a null pointer is passed on, as alphaPart has not been set.
            const Rect* alphaOf = alphaRect ? &alphaPart : nullptr;
            if (layerMask == 0) {
                const Rect cellMask = Offset(slot, cell.dx, cell.dy);
                CopySpriteRGB(src, dst, tempPmap, &O, &cell.P, &clip, mode, color, lookup, transform, flipH,
                              flipV, rotation, &cellMask, alphaMap, alphaOf);
            } else {
                // The masks are chosen by the stored pieces here, not by their animation targets.
                const Rect cellMask =
                    PrepareSpriteScratch(this, cell, slot, c, r, layerMask, maskLookup, false);
                CopySpriteRGB(src, dst, scratchPmap, &O, &cell.P, &clip, mode, color, lookup, transform,
                              flipH, flipV, rotation, &cellMask, alphaMap, alphaOf);
            }
        });
}

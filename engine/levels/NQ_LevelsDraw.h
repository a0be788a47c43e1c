// Level drawing: the view and its coordinates, the tile cache that holds the
// lower layers composited per cell, the drawing of any layer of the view into
// a pixel map, single-piece updates and sprites masked by the cache.
//
// Tiles are drawn by function objects whose constructor does the work,
// templated on the row-move width and on clipping, so that the choice is made
// once per tile and the kernels run without per-pixel clipping tests.
#pragma once

#include "NQ_CopyTile.h"
#include "NQ_Levels.h"

class ALSound;
struct RGBAColor16;

// The scroll position that the most recently scrolled level had before that
// scroll; shared by all levels.
extern SInt16 levelOldX, levelOldY;

// What SetXY and SetDestRect give for a level smaller than its view; the
// opener shows kViewLargerThanLevelMessage.
const SInt16 kLevelViewTooLargeErr = -20;
extern const char kViewLargerThanLevelMessage[];

// ---- tiles ----------------------------------------------------------------------------

// How the unclipped copy and fill kernels move rows: 4 or 8 bytes at a time.
enum DrawMode { Chars = 0, Doubles = 1 };

// The position and identity of one tile, handed to the tile drawers.
struct LevelDrawLocals
{
    SInt16 layer;      // the layer drawn
    SInt16 rowX;       // destination x of the row's first tile
    SInt16 destY;      // destination top of the tile
    SInt16 destX;      // destination left of the tile
    SInt16 fillX;      // left of the cache slot the cache fill draws into
    SInt16 fillY;      // top of that slot
    SInt16 firstCol;   // first column of the cache window
    SInt16 firstRow;   // first row of the cache window
    UInt16 piece;      // out: the piece drawn
    SInt16 psetSlot;   // out: its set slot, -1 for none
    SInt16 pieceIndex; // out: its index in that set
    Rect clip;         // clip rect in destination coordinates
    SInt16 tempX;      // left of the tile's cache slot
    SInt16 tempRowX;   // tempX of the row's first tile
    SInt16 tempY;      // top of the tile's cache slot
    SInt32 cell;       // row * sizeX + column
};

// The tile functors: each forwards its arguments to one depth-neutral tile
// kernel. An unclipped instance ignores its clip argument.
template <DrawMode M, int C> struct BlitTile
{
    BlitTile(const Rect* srcRect, const Rect* dstRect, const UInt8* srcBase, UInt8* dstBase, SInt16 srcRow,
             SInt16 dstRow, Rect clip)
    {
        if constexpr (M == Chars && C == 0)
            BlitTile_Chars_NoClip2(srcRect, dstRect, srcBase, dstBase, srcRow, dstRow);
        if constexpr (M == Chars && C == 1)
            BlitTile_Chars_Clip(srcRect, dstRect, srcBase, dstBase, srcRow, dstRow, clip);
        if constexpr (M == Doubles && C == 0)
            BlitTile_Doubles_NoClip2(srcRect, dstRect, srcBase, dstBase, srcRow, dstRow);
        if constexpr (M == Doubles && C == 1)
            BlitTile_Doubles_Clip(srcRect, dstRect, srcBase, dstBase, srcRow, dstRow, clip);
        (void)clip;
    }
};

template <DrawMode M, int C> struct BlitTilePartial
{
    static_assert(M == Chars, "key-colour copies have only the Chars form");
    BlitTilePartial(const Rect* srcRect, const Rect* dstRect, const UInt8* srcBase, UInt8* dstBase,
                    SInt16 srcRow, SInt16 dstRow, Rect clip)
    {
        if constexpr (C == 0)
            BlitTilePartial_Chars_NoClip2(srcRect, dstRect, srcBase, dstBase, srcRow, dstRow);
        else
            BlitTilePartial_Chars_Clip(srcRect, dstRect, srcBase, dstBase, srcRow, dstRow, clip);
        (void)clip;
    }
};

template <DrawMode M, int C> struct BlitTileMask
{
    static_assert(M == Chars, "masked copies have only the Chars form");
    BlitTileMask(const Rect* srcRect, const Rect* dstRect, const Rect* layer2Rect, const UInt8* srcBase,
                 UInt8* dstBase, const UInt8* layer2Base, SInt16 srcRow, SInt16 dstRow, SInt16 layer2Row,
                 Rect clip)
    {
        if constexpr (C == 0)
            BlitTileMask_Chars_NoClip2(srcRect, dstRect, layer2Rect, srcBase, dstBase, layer2Base, srcRow,
                                       dstRow, layer2Row);
        else
            BlitTileMask_Chars_Clip(srcRect, dstRect, layer2Rect, srcBase, dstBase, layer2Base, srcRow,
                                    dstRow, layer2Row, clip);
        (void)clip;
    }
};

template <int C> struct BlitTile_TransSolid
{
    BlitTile_TransSolid(const Rect* srcRect, const Rect* dstRect, const UInt8* srcBase, UInt8* dstBase,
                        SInt16 srcRow, SInt16 dstRow, Rect clip, const void* table)
    {
        auto t = static_cast<const unsigned char*>(table);
        if constexpr (C == 0)
            BlitTile_TransSolid_NoClip2(srcRect, dstRect, srcBase, dstBase, srcRow, dstRow, t);
        else
            BlitTile_TransSolid_Clip(srcRect, dstRect, srcBase, dstBase, srcRow, dstRow, clip, t);
        (void)clip;
    }
};

template <int C> struct BlitTile_TransPartial
{
    BlitTile_TransPartial(const Rect* srcRect, const Rect* dstRect, const UInt8* srcBase, UInt8* dstBase,
                          SInt16 srcRow, SInt16 dstRow, Rect clip, const void* table)
    {
        auto t = static_cast<const unsigned char*>(table);
        if constexpr (C == 0)
            BlitTile_TransPartial_NoClip2(srcRect, dstRect, srcBase, dstBase, srcRow, dstRow, t);
        else
            BlitTile_TransPartial_Clip(srcRect, dstRect, srcBase, dstBase, srcRow, dstRow, clip, t);
        (void)clip;
    }
};

template <int C> struct BlitTileMask_TransSolid
{
    BlitTileMask_TransSolid(const Rect* srcRect, const Rect* dstRect, const Rect* layer2Rect,
                            const UInt8* srcBase, UInt8* dstBase, const UInt8* layer2Base, SInt16 srcRow,
                            SInt16 dstRow, SInt16 layer2Row, Rect clip, const void* table)
    {
        auto t = static_cast<const unsigned char*>(table);
        if constexpr (C == 0)
            BlitTileMask_TransSolid_NoClip2(srcRect, dstRect, layer2Rect, srcBase, dstBase, layer2Base,
                                            srcRow, dstRow, layer2Row, t);
        else
            BlitTileMask_TransSolid_Clip(srcRect, dstRect, layer2Rect, srcBase, dstBase, layer2Base, srcRow,
                                         dstRow, layer2Row, clip, t);
        (void)clip;
    }
};

template <int C> struct BlitTileMask_TransPartial
{
    BlitTileMask_TransPartial(const Rect* srcRect, const Rect* dstRect, const Rect* layer2Rect,
                              const UInt8* srcBase, UInt8* dstBase, const UInt8* layer2Base, SInt16 srcRow,
                              SInt16 dstRow, SInt16 layer2Row, Rect clip, const void* table)
    {
        auto t = static_cast<const unsigned char*>(table);
        if constexpr (C == 0)
            BlitTileMask_TransPartial_NoClip2(srcRect, dstRect, layer2Rect, srcBase, dstBase, layer2Base,
                                              srcRow, dstRow, layer2Row, t);
        else
            BlitTileMask_TransPartial_Clip(srcRect, dstRect, layer2Rect, srcBase, dstBase, layer2Base, srcRow,
                                           dstRow, layer2Row, clip, t);
        (void)clip;
    }
};

template <int C> struct BlitTile_AlphaSolid
{
    BlitTile_AlphaSolid(const Rect* srcRect, const Rect* dstRect, const UInt8* srcBase, UInt8* dstBase,
                        const UInt8* alphaBase, SInt16 srcRow, SInt16 dstRow, SInt16 alphaRow, Rect clip)
    {
        if constexpr (C == 0)
            BlitTile_AlphaSolid_NoClip2(srcRect, dstRect, srcBase, dstBase, alphaBase, srcRow, dstRow,
                                        alphaRow);
        else
            BlitTile_AlphaSolid_Clip(srcRect, dstRect, srcBase, dstBase, alphaBase, srcRow, dstRow, alphaRow,
                                     clip);
        (void)clip;
    }
};

template <DrawMode M, int C> struct SetTile
{
    static_assert(M == Doubles && C == 0, "the fill has only the unclipped Doubles form");
    SetTile(const Rect* dstRect, UInt8* dstBase, SInt16 dstRow, Rect, UInt32 colour)
    {
        SetTile_Doubles_NoClip2(dstRect, dstBase, dstRow, colour);
    }
};

// The level's background callback for the clip kind, or null.
template <int C> struct BackProc
{
    static BackProcPtr Func(Level* level) { return C ? level->backProcClip : level->backProcNoClip; }
};

// The tile drawers. BlitTempUpdateRect composites one cache slot from the
// cached layers of record.cell; BlitTempRect draws one tile of the cache layer
// (the slot, the background, or both); BlitRect draws one tile of the record's
// layer by the draw property of its piece's animation target.
template <DrawMode M, int C> struct BlitTempUpdateRect
{
    static_assert(M == Doubles && C == 0, "the cache is filled whole, with 8-byte moves");
    BlitTempUpdateRect(Level* level, LevelDrawLocals& locals);
};

template <DrawMode M, int C> struct BlitTempRect
{
    BlitTempRect(Level* level, LevelDrawLocals& locals);
};

template <DrawMode M, int C> struct BlitRect
{
    BlitRect(Level* level, LevelDrawLocals& locals);
};

extern template struct BlitTempUpdateRect<Doubles, 0>;
extern template struct BlitTempRect<Chars, 0>;
extern template struct BlitTempRect<Chars, 1>;
extern template struct BlitTempRect<Doubles, 0>;
extern template struct BlitTempRect<Doubles, 1>;
extern template struct BlitRect<Chars, 0>;
extern template struct BlitRect<Chars, 1>;
extern template struct BlitRect<Doubles, 0>;
extern template struct BlitRect<Doubles, 1>;

// ---- level coordinates ------------------------------------------------------------------

// Moves a rect of level pixels to destination pixels, in place.
void MapLevelRect(Level* level, Rect* rect);
// The same on a copy; a null level means the application's current level.
Rect GetLevelRect(const Rect* rect, Level* level);
// Destination coordinates of a level coordinate of the current level.
SInt16 GetLevelLocH(SInt16 h);
SInt16 GetLevelLocV(SInt16 v);
// Outlines a level rect of the current level in the current port.
void FrameLevelRect(Rect* rect);
// Plays a sound at the destination position of a level rect; volume 256 is full.
void PlayLevelSound_(Level* level, ALSound* sound, UInt32 source, Rect* rect, SInt16 volume, UInt8 note);
void PlayLevelSound(ALSound* sound, UInt32 source, Rect* rect, SInt16 volume, UInt8 note);

// ---- piece updates on the current level ---------------------------------------------------

void UpdatePiece(UInt16 cell, UInt8 draw);
void SetUpdatePiece(SInt8 layer, SInt32 column, SInt16 row, UInt16 piece);
void SetUpdatePiece(SInt8 layer, SInt32 cell, UInt16 piece);

// Level::Realign for every level in the list.
void RealignLevels();

// ---- masks for sprites ----------------------------------------------------------------

// Writes the key colour into dst wherever table (indexed by the 8-bit source
// pixel, entries of the drawing depth) holds something other than the key
// colour; the rects are in each map's coordinates.
void CopyRectTable(PixMapHandle src, PixMapHandle dst, const Rect* srcRect, const Rect* dstRect,
                   const Rect* clipRect, const void* table);

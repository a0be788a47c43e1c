// Tile kernels: draw one rectangular tile from a source block into a destination
// block, pixel for pixel, at 8, 16 or 32 bits, clipped (Clip) or not (NoClip2).
//
// Blocks are plain memory: pixel (x, y) lies at base + y * rowBytes + x * bytes per
// pixel; row byte counts are multiples of 8. Source and layer rectangles give only
// their top-left corner (the pixel that meets the destination's top-left pixel) and
// their width, which equals the destination's. The alpha map is addressed with
// srcRect and its own row bytes. A kernel writes only the destination pixels of
// dstRect (intersected with clipRect) and reads only the matching source pixels.
// The caller keeps every rectangle inside its block, and clipRect inside the
// destination block.
//
// Rows are drawn every one, or every second one when the application's interlace
// byte and lineSKIPPING are both set (starting on the row whose parity equals
// lineINTERLACE). The unclipped fill and copy kernels move whole 4-byte (Chars) or
// 8-byte (Doubles) words and leave the pixels past the last whole word of a row
// untouched; every other kernel draws exact widths.
#pragma once

#include "NQ_Types.h"

// The translucent and alpha kernels at 16 bits (and the 16-bit sprite copies that
// choose between pixels) have variants for wider vector instructions, chosen at run
// time: the best the processor has, from the first call on. Every variant draws
// exactly what the baseline draws.
enum TileKernelLevel : int {
    kTileBaseline = 0, // what every processor of the build's architecture runs
    kTileSSE41 = 1,
    kTileAVX2 = 2,
    kTileAVX512 = 3, // AVX-512BW: wider sprite copies; the tiles run their AVX2 variants
};
bool TileKernelLevelSupported(int level);
int TileKernelLevelInUse();
// Makes later calls use `level`; false, changing nothing, when the processor lacks it.
bool UseTileKernelLevel(int level);

// Argument lists of the kernel families; every kernel gives no result.
#define NQ_FILL_NOCLIP_PARAMS                                                                                \
    const Rect *dstRect, unsigned char *dstBase, short dstRowBytes, unsigned long color
#define NQ_FILL_CLIP_PARAMS                                                                                  \
    const Rect *dstRect, unsigned char *dstBase, short dstRowBytes, Rect clipRect, unsigned long color
#define NQ_COPY_NOCLIP_PARAMS                                                                                \
    const Rect *srcRect, const Rect *dstRect, const unsigned char *srcBase, unsigned char *dstBase,          \
        short srcRowBytes, short dstRowBytes
#define NQ_COPY_CLIP_PARAMS NQ_COPY_NOCLIP_PARAMS, Rect clipRect
#define NQ_LAYER2_NOCLIP_PARAMS                                                                              \
    const Rect *srcRect, const Rect *dstRect, const Rect *layer2Rect, const unsigned char *srcBase,          \
        unsigned char *dstBase, const unsigned char *layer2Base, short srcRowBytes, short dstRowBytes,       \
        short layer2RowBytes
#define NQ_LAYER2_CLIP_PARAMS NQ_LAYER2_NOCLIP_PARAMS, Rect clipRect
#define NQ_LAYER3_NOCLIP_PARAMS                                                                              \
    const Rect *srcRect, const Rect *dstRect, const Rect *layer2Rect, const Rect *layer3Rect,                \
        const unsigned char *srcBase, unsigned char *dstBase, const unsigned char *layer2Base,               \
        const unsigned char *layer3Base, short srcRowBytes, short dstRowBytes, short layer2RowBytes,         \
        short layer3RowBytes
#define NQ_LAYER3_CLIP_PARAMS NQ_LAYER3_NOCLIP_PARAMS, Rect clipRect
#define NQ_TRANS_NOCLIP_PARAMS NQ_COPY_NOCLIP_PARAMS, const unsigned char* transTable
#define NQ_TRANS_CLIP_PARAMS NQ_COPY_NOCLIP_PARAMS, Rect clipRect, const unsigned char *transTable
#define NQ_TRANSLAYER2_NOCLIP_PARAMS NQ_LAYER2_NOCLIP_PARAMS, const unsigned char* transTable
#define NQ_TRANSLAYER2_CLIP_PARAMS NQ_LAYER2_NOCLIP_PARAMS, Rect clipRect, const unsigned char *transTable
#define NQ_ALPHA_NOCLIP_PARAMS                                                                               \
    const Rect *srcRect, const Rect *dstRect, const unsigned char *srcBase, unsigned char *dstBase,          \
        const unsigned char *alphaBase, short srcRowBytes, short dstRowBytes, short alphaRowBytes
#define NQ_ALPHA_CLIP_PARAMS NQ_ALPHA_NOCLIP_PARAMS, Rect clipRect

// ---- Fill with `color` (a pixel value of the depth) ----------------------------------
void SetTile_8_Chars_NoClip2(NQ_FILL_NOCLIP_PARAMS);
void SetTile_16_Chars_NoClip2(NQ_FILL_NOCLIP_PARAMS);
void SetTile_32_Chars_NoClip2(NQ_FILL_NOCLIP_PARAMS);
void SetTile_8_Doubles_NoClip2(NQ_FILL_NOCLIP_PARAMS);
void SetTile_16_Doubles_NoClip2(NQ_FILL_NOCLIP_PARAMS);
void SetTile_32_Doubles_NoClip2(NQ_FILL_NOCLIP_PARAMS);
void SetTile_8_Chars_Clip(NQ_FILL_CLIP_PARAMS);
void SetTile_16_Chars_Clip(NQ_FILL_CLIP_PARAMS);
void SetTile_32_Chars_Clip(NQ_FILL_CLIP_PARAMS);
void SetTile_8_Doubles_Clip(NQ_FILL_CLIP_PARAMS);
void SetTile_16_Doubles_Clip(NQ_FILL_CLIP_PARAMS);
void SetTile_32_Doubles_Clip(NQ_FILL_CLIP_PARAMS);

// ---- Copy ------------------------------------------------------------------------------
void BlitTile_8_Chars_NoClip2(NQ_COPY_NOCLIP_PARAMS);
void BlitTile_16_Chars_NoClip2(NQ_COPY_NOCLIP_PARAMS);
void BlitTile_32_Chars_NoClip2(NQ_COPY_NOCLIP_PARAMS);
void BlitTile_8_Doubles_NoClip2(NQ_COPY_NOCLIP_PARAMS);
void BlitTile_16_Doubles_NoClip2(NQ_COPY_NOCLIP_PARAMS);
void BlitTile_32_Doubles_NoClip2(NQ_COPY_NOCLIP_PARAMS);
void BlitTile_8_Chars_Clip(NQ_COPY_CLIP_PARAMS);
void BlitTile_16_Chars_Clip(NQ_COPY_CLIP_PARAMS);
void BlitTile_32_Chars_Clip(NQ_COPY_CLIP_PARAMS);
void BlitTile_8_Doubles_Clip(NQ_COPY_CLIP_PARAMS);
void BlitTile_16_Doubles_Clip(NQ_COPY_CLIP_PARAMS);
void BlitTile_32_Doubles_Clip(NQ_COPY_CLIP_PARAMS);

// ---- Copy with key transparency: key-colour source pixels leave the destination --------
void BlitTilePartial_8_Chars_NoClip2(NQ_COPY_NOCLIP_PARAMS);
void BlitTilePartial_16_Chars_NoClip2(NQ_COPY_NOCLIP_PARAMS);
void BlitTilePartial_32_Chars_NoClip2(NQ_COPY_NOCLIP_PARAMS);
void BlitTilePartial_8_Chars_Clip(NQ_COPY_CLIP_PARAMS);
void BlitTilePartial_16_Chars_Clip(NQ_COPY_CLIP_PARAMS);
void BlitTilePartial_32_Chars_Clip(NQ_COPY_CLIP_PARAMS);

// ---- Copy over layer 2 (and 3): key-colour source pixels take the layer below ----------
void BlitTileMask_8_Chars_NoClip2(NQ_LAYER2_NOCLIP_PARAMS);
void BlitTileMask_16_Chars_NoClip2(NQ_LAYER2_NOCLIP_PARAMS);
void BlitTileMask_32_Chars_NoClip2(NQ_LAYER2_NOCLIP_PARAMS);
void BlitTileMask_8_Chars_Clip(NQ_LAYER2_CLIP_PARAMS);
void BlitTileMask_16_Chars_Clip(NQ_LAYER2_CLIP_PARAMS);
void BlitTileMask_32_Chars_Clip(NQ_LAYER2_CLIP_PARAMS);
void BlitTileTwiceMask_8_Chars_NoClip2(NQ_LAYER3_NOCLIP_PARAMS);
void BlitTileTwiceMask_16_Chars_NoClip2(NQ_LAYER3_NOCLIP_PARAMS);
void BlitTileTwiceMask_32_Chars_NoClip2(NQ_LAYER3_NOCLIP_PARAMS);
void BlitTileTwiceMask_8_Chars_Clip(NQ_LAYER3_CLIP_PARAMS);
void BlitTileTwiceMask_16_Chars_Clip(NQ_LAYER3_CLIP_PARAMS);
void BlitTileTwiceMask_32_Chars_Clip(NQ_LAYER3_CLIP_PARAMS);

// ---- Translucent copy through transTable -------------------------------------------
// 8 bits: 65,536 bytes, entry source * 256 + destination. 16 bits: 32,768 16-bit
// entries by source pixel; bit 15 set shades the destination by (entry & 0x7FFF)/32,
// clear copies the source. 32 bits: the kernels draw nothing.
void BlitTile_8_TransSolid_NoClip2(NQ_TRANS_NOCLIP_PARAMS);
void BlitTile_16_TransSolid_NoClip2(NQ_TRANS_NOCLIP_PARAMS);
void BlitTile_32_TransSolid_NoClip2(NQ_TRANS_NOCLIP_PARAMS);
void BlitTile_8_TransSolid_Clip(NQ_TRANS_CLIP_PARAMS);
void BlitTile_16_TransSolid_Clip(NQ_TRANS_CLIP_PARAMS);
void BlitTile_32_TransSolid_Clip(NQ_TRANS_CLIP_PARAMS);
void BlitTile_8_TransPartial_NoClip2(NQ_TRANS_NOCLIP_PARAMS);
void BlitTile_16_TransPartial_NoClip2(NQ_TRANS_NOCLIP_PARAMS);
void BlitTile_32_TransPartial_NoClip2(NQ_TRANS_NOCLIP_PARAMS);
void BlitTile_8_TransPartial_Clip(NQ_TRANS_CLIP_PARAMS);
void BlitTile_16_TransPartial_Clip(NQ_TRANS_CLIP_PARAMS);
void BlitTile_32_TransPartial_Clip(NQ_TRANS_CLIP_PARAMS);

// ---- Translucent copy limited to where layer 2 is not the key colour -------------------
void BlitTileMask_8_TransSolid_NoClip2(NQ_TRANSLAYER2_NOCLIP_PARAMS);
void BlitTileMask_16_TransSolid_NoClip2(NQ_TRANSLAYER2_NOCLIP_PARAMS);
void BlitTileMask_32_TransSolid_NoClip2(NQ_TRANSLAYER2_NOCLIP_PARAMS);
void BlitTileMask_8_TransSolid_Clip(NQ_TRANSLAYER2_CLIP_PARAMS);
void BlitTileMask_16_TransSolid_Clip(NQ_TRANSLAYER2_CLIP_PARAMS);
void BlitTileMask_32_TransSolid_Clip(NQ_TRANSLAYER2_CLIP_PARAMS);
void BlitTileMask_8_TransPartial_NoClip2(NQ_TRANSLAYER2_NOCLIP_PARAMS);
void BlitTileMask_16_TransPartial_NoClip2(NQ_TRANSLAYER2_NOCLIP_PARAMS);
void BlitTileMask_32_TransPartial_NoClip2(NQ_TRANSLAYER2_NOCLIP_PARAMS);
void BlitTileMask_8_TransPartial_Clip(NQ_TRANSLAYER2_CLIP_PARAMS);
void BlitTileMask_16_TransPartial_Clip(NQ_TRANSLAYER2_CLIP_PARAMS);
void BlitTileMask_32_TransPartial_Clip(NQ_TRANSLAYER2_CLIP_PARAMS);

// ---- Blend by an alpha map of weights 0..32 (16 bits only; 8 and 32 draw nothing) ------
void BlitTile_8_AlphaSolid_NoClip2(NQ_ALPHA_NOCLIP_PARAMS);
void BlitTile_16_AlphaSolid_NoClip2(NQ_ALPHA_NOCLIP_PARAMS);
void BlitTile_32_AlphaSolid_NoClip2(NQ_ALPHA_NOCLIP_PARAMS);
void BlitTile_8_AlphaSolid_Clip(NQ_ALPHA_CLIP_PARAMS);
void BlitTile_16_AlphaSolid_Clip(NQ_ALPHA_CLIP_PARAMS);
void BlitTile_32_AlphaSolid_Clip(NQ_ALPHA_CLIP_PARAMS);

// ---- Depth-neutral entry points --------------------------------------------------------
// Each forwards its arguments to the kernel of the application's depth: the 16-bit
// kernel at depth 16, the 8-bit one at depth 8, the 32-bit one at any other depth.
void SetTile_Chars_NoClip2(NQ_FILL_NOCLIP_PARAMS);
void SetTile_Doubles_NoClip2(NQ_FILL_NOCLIP_PARAMS);
void BlitTile_Chars_NoClip2(NQ_COPY_NOCLIP_PARAMS);
void BlitTile_Doubles_NoClip2(NQ_COPY_NOCLIP_PARAMS);
void BlitTileMask_Chars_NoClip2(NQ_LAYER2_NOCLIP_PARAMS);
void BlitTileTwiceMask_Chars_NoClip2(NQ_LAYER3_NOCLIP_PARAMS);
void BlitTilePartial_Chars_NoClip2(NQ_COPY_NOCLIP_PARAMS);
void BlitTile_TransSolid_NoClip2(NQ_TRANS_NOCLIP_PARAMS);
void BlitTile_TransPartial_NoClip2(NQ_TRANS_NOCLIP_PARAMS);
void BlitTileMask_TransSolid_NoClip2(NQ_TRANSLAYER2_NOCLIP_PARAMS);
void BlitTileMask_TransPartial_NoClip2(NQ_TRANSLAYER2_NOCLIP_PARAMS);
void BlitTile_AlphaSolid_NoClip2(NQ_ALPHA_NOCLIP_PARAMS);
void BlitTile_Chars_Clip(NQ_COPY_CLIP_PARAMS);
void BlitTile_Doubles_Clip(NQ_COPY_CLIP_PARAMS);
void BlitTileMask_Chars_Clip(NQ_LAYER2_CLIP_PARAMS);
void BlitTileTwiceMask_Chars_Clip(NQ_LAYER3_CLIP_PARAMS);
void BlitTilePartial_Chars_Clip(NQ_COPY_CLIP_PARAMS);
void BlitTile_TransSolid_Clip(NQ_TRANS_CLIP_PARAMS);
void BlitTile_TransPartial_Clip(NQ_TRANS_CLIP_PARAMS);
void BlitTileMask_TransSolid_Clip(NQ_TRANSLAYER2_CLIP_PARAMS);
void BlitTileMask_TransPartial_Clip(NQ_TRANSLAYER2_CLIP_PARAMS);
void BlitTile_AlphaSolid_Clip(NQ_ALPHA_CLIP_PARAMS);

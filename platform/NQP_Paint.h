// Text drawn into an engine pixel map. The toolkit paints over the map's own
// memory (no copy); 8-bit maps take the colour index wherever a glyph covers
// at least half a pixel, since the toolkit cannot paint indexed images.
#pragma once

#include <cstdint>

#include "NQP_Types.h"

enum : uint8_t {
    kNQPFaceBold = 1,
    kNQPFaceItalic = 2,
    kNQPFaceUnderline = 4,
};

struct NQPTextStyle
{
    const char* family; // UTF-8 family name; null or empty: the toolkit's default font
    int16_t size;       // pixels; 0 means 12
    uint8_t face;       // kNQPFace* bits
};

struct NQPFontMetrics
{
    int16_t ascent, descent, leading, widMax;
};

// Draws `utf8` with the left end of its baseline at (h, v), in the map's local
// coordinates, clipped to `clip` (null: the map's bounds). `colour` is an xRGB
// word for 16- and 32-bit maps and the colour index for 8-bit maps.
void NQP_PaintText(const NQPPixMap* map, const NQPRect* clip, int16_t h, int16_t v, const char* utf8,
                   const NQPTextStyle* style, uint32_t colour);
// The advance width of the text in whole pixels.
int16_t NQP_TextWidth(const char* utf8, const NQPTextStyle* style);
NQPFontMetrics NQP_FontMetrics(const NQPTextStyle* style);

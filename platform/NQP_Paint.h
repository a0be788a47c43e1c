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
    kNQPFaceOutline = 8,   // the glyphs' outlines only
    kNQPFaceShadow = 16,   // outlined, with the outline again one pixel down and right
    kNQPFaceCondense = 32, // one pixel less between characters
    kNQPFaceExtend = 64,   // one pixel more
};

// Transfer modes of drawn text.
enum : int16_t {
    kNQPTextCopy = 0, // the text's box (advance x ascent + descent) in the back colour, then the glyphs
    kNQPTextOr = 1,   // the glyphs only
    kNQPTextXor = 2,  // the pixels under the glyphs inverted (twice gives the map back)
    kNQPTextBic = 3,  // the pixels under the glyphs in the back colour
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
// The same in a transfer mode (other values draw as kNQPTextOr); `back` is a
// pixel colour as `colour` is. Inverting and the back colour work on whole
// pixels (those a glyph covers half or more).
void NQP_PaintTextMode(const NQPPixMap* map, const NQPRect* clip, int16_t h, int16_t v, const char* utf8,
                       const NQPTextStyle* style, uint32_t colour, int16_t mode, uint32_t back);
// Lays out text (rich text as HTML when `rich`, else plain) to the width of
// `rect` with a justification (0 left, 1 centre, -1 right) and paints it over
// the map inside rect ∩ clip, nothing erased; `colour` is the default text
// colour. Indexed maps take the nearest entry where the text covers half a pixel.
void NQP_PaintRichText(const NQPPixMap* map, const NQPRect* clip, NQPRect rect, const char* utf8, bool rich,
                       const NQPTextStyle* style, uint32_t colour, int justification);
// The advance width of the text in whole pixels.
int16_t NQP_TextWidth(const char* utf8, const NQPTextStyle* style);
NQPFontMetrics NQP_FontMetrics(const NQPTextStyle* style);

// Text drawn in the current port, through the toolkit's typefaces.
#pragma once

#include "NQ_PixMaps.h"
#include "NQ_Types.h"

// Draws Mac Roman text at the pen and moves the pen past it, in the port's
// text mode: srcOr the glyphs in the foreground colour, srcCopy the same over
// the text's box in the back colour, srcXor the pixels under the glyphs
// inverted, srcBic those pixels in the back colour.
void DrawString(const unsigned char* text);
SInt16 StringWidth(const unsigned char* text);
struct FontInfo
{
    SInt16 ascent, descent, widMax, leading;
};
// The metrics of the current port's font, as DrawString draws it.
void GetFontInfo(FontInfo* info);
// Lays out UTF-8 text (rich text as HTML when `rich`) to the width of `rect`
// in the port's font and foreground colour, justified (1 centre, -1 right,
// else left), and paints it inside rect and the clip; nothing is erased.
void PaintTextBox(const char* utf8, bool rich, const Rect* rect, SInt16 justification);

// A name written over a picture on a small dark band, as the world's map
// names its levels: in the bundle's typeface at one size, so that the window
// and the pictures written from it hold the same pixels.
#pragma once

#include <string>

#include "NQ_FreeType.h"
#include "NQ_Types.h"

constexpr float kNameTagTextSize = 11;            // the text's size in pixels
constexpr SInt32 kNameTagHeight = 15;             // the band's height in pixels
constexpr SInt32 kNameTagMargin = 3;              // the band's room left and right of the text
constexpr UInt32 kNameTagBandColour = 0xFF14171A; // three parts of four over the picture
constexpr UInt32 kNameTagTextColour = 0xFFF4F4F4;

// The typeface names are written in: the bundle's DejaVuSans, read once;
// null when it cannot be read (then no name is written).
FT_Face NameTagFace();

// Writes `text` (UTF-8) at the top-left corner of the rectangle [left,
// right) x [top, bottom) of `pixels` (xRGB, width x height, rows of width) on
// a band as wide as the text, clipped to the rectangle and the pixels:
// shortened with an ellipsis where the rectangle is narrower than the band,
// left out where it is lower than the band or too narrow for a letter and
// the ellipsis. Whether it was written.
bool DrawNameTag(UInt32* pixels, SInt32 width, SInt32 height, SInt32 left, SInt32 top, SInt32 right,
                 SInt32 bottom, const std::string& text, FT_Face face);

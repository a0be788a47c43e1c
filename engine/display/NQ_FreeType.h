// Text rendered on the CPU with FreeType into an image buffer: faces, the
// width of a line, anti-aliased lines in the paint colour, word-wrapped text
// and glyph outlines flattened into polylines.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <vector>

#include "NQ_ImageBuffer.h"
#include "NQ_OpenGL.h"
#include "NQ_Types.h"

typedef std::vector<PointF> ContourF;
typedef std::vector<ContourF> ContoursF;

class OutlineInfo
{
  public:
    ContoursF contours;
    float minV, minH, maxV, maxH;

    OutlineInfo() : minV(0), minH(0), maxV(0), maxH(0) {}
};

extern FT_Library fontLibrary;

// 0, or FreeType's error code when the library cannot be made.
FT_Error InitFreeType();
FT_Face LoadFont(const char* path);
// A typeface of the bundle's resources: Fonts/<name>, else Fonts/<name>.ttf; null when neither reads.
FT_Face LoadBundledFont(const char* name);
SInt32 DrawTextWidth(const char* text, FT_Face face, float size);
SInt16 DrawText(ImageBuffer* buffer, const char* text, FT_Face face, float size, float x, float y,
                UInt8 alignment);
SInt16 DrawTextInRect(ImageBuffer* buffer, const char* text, FT_Face face, float size, const Rect& rect,
                      float scale, float spacing);
ContoursF DrawTextOutline(const char* text, FT_Face face, float size, float x, float y, UInt8 alignment,
                          RectF* bounds);

// Decodes one UTF-8 character of at most n bytes: the bytes used, 0 for NUL,
// or -1 when the bytes do not start a valid, complete, shortest-form sequence.
int UTF8toWide(wchar_t* out, const char* text, size_t n);

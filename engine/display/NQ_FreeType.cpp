// FreeType text into image buffers.
#include "NQ_FreeType.h"

#include FT_GLYPH_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "NQ_FileClass.h"

// Turns UTF-8 text into pixels, widths or polylines with FreeType. Text is decoded by ForEachChar
// through UTF8toWide, and a pen in 26.6 fixed point, set as the face's transform, places the
// glyphs one after another. DrawTextInRect breaks words with DrawTextWidth and hands finished
// lines to DrawText, while DrawTextOutline lets FreeType call back into MoveTo, LineTo, ConicTo
// and CubicTo, whose points CloseLine aligns and gathers. A face carries its size and transform
// from call to call, so the drawing and measuring routines set the size first and put the
// translation back to zero at the end.
FT_Library fontLibrary = nullptr;

// ---- characters --------------------------------------------------------------------

int UTF8toWide(wchar_t* out, const char* text, size_t n)
{
    // The length is tested before the first byte is read, so n == 0 is an error and not a NUL.
    if (!text || n == 0) return -1;
    const auto* s = reinterpret_cast<const UInt8*>(text);
    const UInt8 b0 = s[0];
    if (b0 < 0x80) {
        if (out) *out = wchar_t(b0);
        return b0 ? 1 : 0;
    }
    int len;
    UInt32 c, min;
    // The smallest lead is 0xC2, since 0xC0 and 0xC1 could only begin overlong forms of ASCII.
    // Each branch keeps the payload bits of the lead and the least value its length may encode.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        c = b0 & 0x1F;
        min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        c = b0 & 0x0F;
        min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        c = b0 & 0x07;
        min = 0x10000;
    } else {
        return -1; // a continuation byte, an overlong lead or beyond the code space
    }
    // Tested before the loop, which would otherwise read past the n bytes of a sequence cut short.
    if (n < size_t(len)) return -1;
    // Each continuation byte adds six bits: E2 82 AC gives 0x02, then 0x82, then 0x20AC.
    for (int i = 1; i < len; ++i) {
        if ((s[i] & 0xC0) != 0x80) return -1;
        c = (c << 6) | (s[i] & 0x3F);
    }
    // Refuses what the byte patterns alone let through: E0 80 80 decodes to 0, below the 0x800 of
    // its length; F4 90 80 80 gives 0x110000; D800 to DFFF are surrogates.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return -1;
    if (out) *out = wchar_t(c);
    return len;
}

namespace {

// Calls handle(character) for each decoded character; invalid bytes are skipped one at a time.
template <class F> void ForEachChar(const char* text, F handle)
{
    if (!text) return;
    const size_t n = std::strlen(text);
    size_t pos = 0;
    while (pos < n) {
        wchar_t ch = 0;
        const int used = UTF8toWide(&ch, text + pos, n - pos);
        // Moving on by a single byte finds the next valid lead again, so a stray 0xFF between A
        // and B loses neither letter.
        if (used <= 0) {
            ++pos;
            continue;
        }
        pos += size_t(used);
        handle(FT_ULong(ch));
    }
}

// Measuring, drawing and outlines load glyphs with the same flags, so their advances agree and
// aligned text lands where it was measured.
const FT_Int32 kLoadFlags = FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;

// Sizes are in 1/64 units: 12.5 becomes 800. With both resolutions 0 FreeType assumes 72 dpi,
// which makes a point one pixel.
void SetSize(FT_Face face, float size)
{
    const FT_F26Dot6 s = FT_F26Dot6(size * 64);
    FT_Set_Char_Size(face, s, s, 0, 0);
}

} // namespace

// ---- faces -------------------------------------------------------------------------

FT_Error InitFreeType()
{
    // A second call finds the library made and reports success without making another.
    if (fontLibrary) return 0;
    return FT_Init_FreeType(&fontLibrary);
}

FT_Face LoadFont(const char* path)
{
    if (!path) return nullptr;
    // LoadFont makes the library itself when InitFreeType has not run; after a failure the handle
    // stays null, so the next call tries again.
    if (!fontLibrary && FT_Init_FreeType(&fontLibrary) != 0) {
        fontLibrary = nullptr;
        return nullptr;
    }
    FT_Face face = nullptr;
    if (FT_New_Face(fontLibrary, path, 0, &face) != 0) return nullptr;
    // Takes the encoding of the face's first character map. A face without maps is still accepted,
    // but one whose map cannot be selected is released here, because the caller gets null and
    // could not free it.
    if (face->num_charmaps > 0 && FT_Select_Charmap(face, face->charmaps[0]->encoding) != 0) {
        FT_Done_Face(face);
        return nullptr;
    }
    return face;
}

FT_Face LoadBundledFont(const char* name)
{
    // The name is tried as given before ".ttf" is added, so a name that already has its extension
    // works too. A null name counts as empty.
    const std::string path = GetResourcesPath() + "/Fonts/" + (name ? name : "");
    FT_Face face = LoadFont(path.c_str());
    return face ? face : LoadFont((path + ".ttf").c_str());
}

// ---- lines -------------------------------------------------------------------------

SInt32 DrawTextWidth(const char* text, FT_Face face, float size)
{
    // -1 marks a missing face or a zero size; an empty text with a good face measures 0.
    if (!face || size == 0) return -1;
    SetSize(face, size);
    FT_Vector pen{0, 0};
    FT_Set_Transform(face, nullptr, &pen);
    ForEachChar(text, [&](FT_ULong ch) {
        FT_Set_Transform(face, nullptr, &pen);
        FT_Load_Glyph(face, FT_Get_Char_Index(face, ch), kLoadFlags);
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
        pen.x += face->glyph->advance.x;
        pen.y += face->glyph->advance.y;
    });
    FT_Vector zero{0, 0};
    FT_Set_Transform(face, nullptr, &zero);
    // Rounds up to whole pixels: a pen at 130 is 2.03 pixels and gives 3, while 128 gives exactly
    // 2.
    return SInt32((pen.x + 63) >> 6);
}

SInt16 DrawText(ImageBuffer* buffer, const char* text, FT_Face face, float size, float x, float y,
                UInt8 alignment)
{
    if (!buffer) return -1;
    if (!buffer->pixels) return -2;
    if (!face) return -3;
    // x is the anchor: the left edge for 0, the right edge for 2, the middle for other values.
    // With x 100 and a width of 75, right alignment starts at 25 and centring at 63, as the half
    // is taken in whole pixels.
    if (alignment != 0) {
        const SInt32 w = DrawTextWidth(text, face, size);
        x -= alignment == 2 ? float(w) : float(w / 2);
    }
    SetSize(face, size);
    const SInt32 W = buffer->width, H = buffer->height;
    const RGBAColorF& paint = buffer->paintColor;
    const SInt32 red8 = SInt32(paint.red * 255), green8 = SInt32(paint.green * 255),
                 blue8 = SInt32(paint.blue * 255);
    const float alpha255 = paint.alpha * 255;
    // The buffer's rows count down from the top and FreeType's y counts up, hence the flip: in a
    // buffer 100 high a baseline at y 20 becomes 80, or 5120 in 26.6.
    FT_Vector pen{FT_Pos(x * 64), FT_Pos((float(H) - y) * 64)};

    ForEachChar(text, [&](FT_ULong ch) {
        FT_Set_Transform(face, nullptr, &pen);
        FT_Load_Glyph(face, FT_Get_Char_Index(face, ch), kLoadFlags);
        FT_GlyphSlot slot = face->glyph;
        // Read before rendering, because FT_Render_Glyph turns an outline slot into a bitmap slot
        // and the difference would be lost.
        const bool wasBitmap = slot->format == FT_GLYPH_FORMAT_BITMAP;
        FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL);
        SInt32 left = slot->bitmap_left, top = slot->bitmap_top;
        if (wasBitmap) {
            // A bitmap glyph ignores the transform: place it at the pen.
            left = SInt32(pen.x / 64);
            top = SInt32(pen.y / 64) + slot->bitmap_top;
        }
        const FT_Bitmap& bm = slot->bitmap;
        // Passes on the rows the glyph's bitmap spans, before the clipping below; a space has no
        // columns and passes nothing.
        if (bm.width > 0) buffer->Written(H - top, H - top + SInt32(bm.rows));
        for (SInt32 i = 0; i < SInt32(bm.rows); ++i) {
            const SInt32 row = H - top + i;
            // Clipping goes pixel by pixel, so a glyph that crosses an edge still shows its inner
            // part.
            if (row < 0 || row >= H) continue;
            for (SInt32 j = 0; j < SInt32(bm.width); ++j) {
                const SInt32 col = left + j;
                if (col < 0 || col >= W) continue;
                const UInt8* line = bm.buffer + ptrdiff_t(i) * bm.pitch;
                SInt32 c;
                // Mono bitmaps pack eight pixels in a byte, leftmost in the highest bit: pixel 10
                // is bit 5 of byte 1. Other modes are read as one coverage byte per pixel.
                if (bm.pixel_mode == FT_PIXEL_MODE_MONO)
                    c = (line[j / 8] >> (7 - j % 8)) & 1 ? 255 : 0;
                else
                    c = line[j];
                // Coverage times paint alpha: coverage 128 at alpha 0.5 gives a weight t of 64 out
                // of 255.
                const SInt32 t = SInt32(float(c) * alpha255 / 255);
                UInt8* p = buffer->pixels + (size_t(row) * size_t(W) + size_t(col)) * 4;
                // Mixes paint and old colour by t in integers: red 255 over 0 with t 64 leaves 64.
                p[0] = UInt8((red8 * t + p[0] * (255 - t)) / 255);
                p[1] = UInt8((green8 * t + p[1] * (255 - t)) / 255);
                p[2] = UInt8((blue8 * t + p[2] * (255 - t)) / 255);
                // Alpha grows by t's share of what is missing to 255: 0 with t 64 becomes 64, and
                // an opaque pixel stays 255.
                p[3] = UInt8(p[3] + (255 - p[3]) * t / 255);
            }
        }
        pen.x += slot->advance.x;
        pen.y += slot->advance.y;
    });
    FT_Vector zero{0, 0};
    FT_Set_Transform(face, nullptr, &zero);
    return 0;
}

SInt16 DrawTextInRect(ImageBuffer* buffer, const char* text, FT_Face face, float size, const Rect& rect,
                      float scale, float spacing)
{
    if (!text) return 0;
    // The rectangle is in scaled units and the text in buffer pixels: 300 wide at scale 2 leaves
    // 150.
    const SInt16 maxWidth = SInt16((rect.right - rect.left) / scale);
    const float lineHeight = spacing * size;
    const float m = size / 6;
    int lineNumber = 0;
    std::string line, word;
    auto draw = [&](const std::string& s) {
        DrawText(buffer, s.c_str(), face, size, m, m * 6.5f + float(lineNumber) * lineHeight, 0);
        ++lineNumber;
    };
    // Adds the pending word to the line when both together stay below the width, else draws the
    // line and starts the next one with the word. The word still has its trailing space, which
    // counts in the width.
    auto place = [&]() {
        if (DrawTextWidth(line.c_str(), face, size) + DrawTextWidth(word.c_str(), face, size) < maxWidth) {
            line += word;
        } else {
            draw(line);
            line = word;
        }
        word.clear();
    };
    for (const char* p = text; *p; ++p) {
        if (*p == '\r') {
            // The pending word has to be placed before the line is drawn, or it would slip below
            // the break. Two returns in a row leave a blank line.
            place();
            draw(line);
            line.clear();
            continue;
        }
        word += *p;
        if (*p == ' ') place();
    }
    // The last word has no space after it and the last line no return, so both are flushed here.
    place();
    draw(line);
    return 0;
}

// ---- outlines ----------------------------------------------------------------------

namespace {

// State handed through FreeType's user pointer. The callbacks receive control and end points but
// not the start, so the last point is kept here.
struct OutlineWalk
{
    OutlineInfo* line;
    PointF last;
};

void AddPoint(OutlineWalk* w, float x, float y)
{
    OutlineInfo* o = w->line;
    if (o->contours.empty()) o->contours.emplace_back();
    ContourF& c = o->contours.back();
    w->last = PointF{y, x};
    // Drops a point equal to the one before it, such as the first sample of a curve, which repeats
    // its start. The last point has been updated by then.
    if (!c.empty() && c.back().v == y && c.back().h == x) return;
    c.push_back(PointF{y, x});
    o->minV = std::min(o->minV, y);
    o->maxV = std::max(o->maxV, y);
    o->minH = std::min(o->minH, x);
    o->maxH = std::max(o->maxH, x);
}

int MoveTo(const FT_Vector* to, void* user)
{
    auto* w = static_cast<OutlineWalk*>(user);
    // A move starts a new contour, so the holes in a letter become contours of their own.
    w->line->contours.emplace_back();
    AddPoint(w, float(to->x) / 64, float(to->y) / 64);
    return 0;
}

int LineTo(const FT_Vector* to, void* user)
{
    AddPoint(static_cast<OutlineWalk*>(user), float(to->x) / 64, float(to->y) / 64);
    return 0;
}

// Flattens a quadratic curve into eleven samples, t from 0 to 1. From (0,0) with control (5,10) to
// (10,0), t 0.5 gives (5,5). The start is copied first because AddPoint overwrites it.
int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user)
{
    auto* w = static_cast<OutlineWalk*>(user);
    const float x0 = w->last.h, y0 = w->last.v;
    const float cx = float(control->x) / 64, cy = float(control->y) / 64;
    const float ex = float(to->x) / 64, ey = float(to->y) / 64;
    float t = 0;
    for (int i = 0; i < 11; ++i, t += 0.1f) {
        const float a = (1 - t) * (1 - t), b = 2 * (1 - t) * t, c = t * t;
        // The weights sum to 1 but for rounding, which the division takes out.
        const float d = a + b + c;
        AddPoint(w, (a * x0 + b * cx + c * ex) / d, (a * y0 + b * cy + c * ey) / d);
    }
    return 0;
}

int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user)
{
    auto* w = static_cast<OutlineWalk*>(user);
    const float P0[2] = {w->last.h, w->last.v};
    const float C1[2] = {float(c1->x) / 64, float(c1->y) / 64};
    const float C2[2] = {float(c2->x) / 64, float(c2->y) / 64};
    const float E[2] = {float(to->x) / 64, float(to->y) / 64};
    float e[2], f[2], g[2];
    for (int k = 0; k < 2; ++k) {
        e[k] = 3 * (C1[k] - P0[k]);
        f[k] = 3 * (C2[k] - C1[k]) - e[k];
        g[k] = E[k] - P0[k] - e[k] - f[k];
    }
    float t = 0;
    for (int i = 0; i < 11; ++i, t += 0.1f) {
        const float px = g[0] * t * t * t + f[0] * t * t + e[0] * t + P0[0];
        const float py = g[1] * t * t * t + f[1] * t * t + e[1] * t + P0[1];
        AddPoint(w, px, py);
    }
    return 0;
}

// Reversed infinities mean empty: the first point replaces all four values, and max below min
// shows that no point came.
void ResetBounds(OutlineInfo& o)
{
    const float inf = std::numeric_limits<float>::infinity();
    o.minV = o.minH = inf;
    o.maxV = o.maxH = -inf;
}

// Shifts a finished line by its alignment and moves its contours into the whole. With x 100 and a
// right edge at 160, right alignment shifts by 60 and centring by 30. The edge is that of the
// drawn shapes, not of the advances DrawText uses.
void CloseLine(OutlineInfo& text, OutlineInfo& line, float x, UInt8 alignment)
{
    float s = 0;
    // An empty line has no extent to align.
    if (alignment != 0 && line.maxH >= line.minH) {
        s = line.maxH - x;
        if (alignment == 1) s /= 2;
    }
    for (ContourF& c : line.contours) {
        for (PointF& p : c)
            p.h -= s;
        text.contours.push_back(std::move(c));
    }
    line.contours.clear();
    // A line without points keeps its infinities away from the shift and from the whole text's
    // bounds.
    if (line.maxH >= line.minH) {
        line.minH -= s;
        line.maxH -= s;
        text.minV = std::min(text.minV, line.minV);
        text.maxV = std::max(text.maxV, line.maxV);
        text.minH = std::min(text.minH, line.minH);
        text.maxH = std::max(text.maxH, line.maxH);
    }
}

} // namespace

// Outlines of one or more lines, with y growing upward as in FreeType, unlike DrawText. Line feeds
// separate the lines, and the points are in pixels.
ContoursF DrawTextOutline(const char* text, FT_Face face, float size, float x, float y, UInt8 alignment,
                          RectF* bounds)
{
    OutlineInfo whole, line;
    ResetBounds(whole);
    ResetBounds(line);
    // Without a face the bounds are left unwritten.
    if (!face) return {};
    SetSize(face, size);
    FT_Vector pen{FT_Pos(x * 64), FT_Pos(y * 64)};
    FT_Outline_Funcs funcs{};
    funcs.move_to = MoveTo;
    funcs.line_to = LineTo;
    funcs.conic_to = ConicTo;
    funcs.cubic_to = CubicTo;
    // The walk points at the one line object, which serves again for the next line once CloseLine
    // has emptied it.
    OutlineWalk walk{&line, PointF{0, 0}};
    bool lastWasFeed = false;
    ForEachChar(text, [&](FT_ULong ch) {
        FT_Set_Transform(face, nullptr, &pen);
        lastWasFeed = ch == 10;
        if (ch == 10) {
            CloseLine(whole, line, x, alignment);
            ResetBounds(line);
            const FT_Size_Metrics& m = face->size->metrics;
            // FreeType's descender is negative, so body is ascender less depth. With 768, -192 and
            // a height of 1152 it is 576, and the step down is 576 + 288 = 864, or 13.5 pixels.
            const FT_Pos body = m.ascender + m.descender;
            pen.x = FT_Pos(x * 64);
            pen.y -= body + (m.height - body) / 2;
        } else if (ch != 13) {
            // Carriage returns do not get here, so CR LF breaks the line once and draws no glyph
            // for the return.
            FT_Load_Glyph(face, FT_Get_Char_Index(face, ch), kLoadFlags);
            if (face->glyph->format == FT_GLYPH_FORMAT_OUTLINE)
                FT_Outline_Decompose(&face->glyph->outline, &funcs, &walk);
            pen.x += face->glyph->advance.x;
            pen.y += face->glyph->advance.y;
        }
    });
    // A text ending in a feed has had its last line closed in the loop.
    if (!lastWasFeed) CloseLine(whole, line, x, alignment);
    FT_Vector zero{0, 0};
    FT_Set_Transform(face, nullptr, &zero);
    // For a text without points the bounds are still the reversed infinities, so a caller has to
    // test for them before computing a size.
    if (bounds) *bounds = RectF(whole.minV, whole.minH, whole.maxV, whole.maxH);
    return std::move(whole.contours);
}

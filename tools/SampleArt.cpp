/*
 * Draws into a row-major array of colours that each Canvas owns. Shapes, text and pasted pictures
 * all come down to Set, which drops pixels outside the canvas, so a drawing may hang over an edge;
 * Blend does its own bounds test because it has to read the pixel under it. Text looks each
 * character up in the glyph table and paints a square per lit dot through Fill. Drawing overwrites
 * what was there, so the order of calls decides what shows on top. RGBA flattens the finished
 * picture to bytes for a writer.
 */
#include "SampleArt.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

// Each glyph is 5 rows of 3 bits, the top row in the high bits.
struct Glyph
{
    char c;
    unsigned short bits;
};

// Each argument must fit in 3 bits (0 to 7), or it would run into the row above. 'A' is G(2, 5, 7,
// 5, 5) = 0x2BED, its top row 2 being the single middle dot.
constexpr unsigned short G(int a, int b, int c, int d, int e)
{
    return (unsigned short)((a << 12) | (b << 9) | (c << 6) | (d << 3) | e);
}

constexpr Glyph kGlyphs[] = {
    {'A', G(2, 5, 7, 5, 5)},
    {'B', G(6, 5, 6, 5, 6)},
    {'C', G(3, 4, 4, 4, 3)},
    {'D', G(6, 5, 5, 5, 6)},
    {'E', G(7, 4, 6, 4, 7)},
    {'F', G(7, 4, 6, 4, 4)},
    {'G', G(3, 4, 5, 5, 3)},
    {'H', G(5, 5, 7, 5, 5)},
    {'I', G(7, 2, 2, 2, 7)},
    {'J', G(1, 1, 1, 5, 2)},
    {'K', G(5, 5, 6, 5, 5)},
    {'L', G(4, 4, 4, 4, 7)},
    {'M', G(5, 7, 7, 5, 5)},
    {'N', G(6, 5, 5, 5, 5)},
    {'O', G(2, 5, 5, 5, 2)},
    {'P', G(6, 5, 6, 4, 4)},
    {'Q', G(2, 5, 5, 6, 3)},
    {'R', G(6, 5, 6, 5, 5)},
    {'S', G(3, 4, 2, 1, 6)},
    {'T', G(7, 2, 2, 2, 2)},
    {'U', G(5, 5, 5, 5, 7)},
    {'V', G(5, 5, 5, 5, 2)},
    {'W', G(5, 5, 7, 7, 5)},
    {'X', G(5, 5, 2, 5, 5)},
    {'Y', G(5, 5, 2, 2, 2)},
    {'Z', G(7, 1, 2, 4, 7)},
    {'0', G(7, 5, 5, 5, 7)},
    {'1', G(2, 6, 2, 2, 7)},
    {'2', G(6, 1, 2, 4, 7)},
    {'3', G(6, 1, 2, 1, 6)},
    {'4', G(5, 5, 7, 1, 1)},
    {'5', G(7, 4, 6, 1, 6)},
    {'6', G(3, 4, 7, 5, 7)},
    {'7', G(7, 1, 2, 2, 2)},
    {'8', G(7, 5, 7, 5, 7)},
    {'9', G(7, 5, 7, 1, 6)},
    {'-', G(0, 0, 7, 0, 0)},
    {'<', G(1, 2, 4, 2, 1)},
    {'>', G(4, 2, 1, 2, 4)},
    {'+', G(0, 2, 7, 2, 0)},
    {'.', G(0, 0, 0, 0, 2)},
    {'!', G(2, 2, 2, 0, 2)},
    {'?', G(6, 1, 2, 0, 2)},
    {'/', G(1, 1, 2, 4, 4)},
    {'#', G(5, 7, 5, 7, 5)},
    {'&', G(2, 5, 2, 5, 3)},
    {':', G(0, 2, 0, 2, 0)},
    {'=', G(0, 7, 0, 7, 0)},
    {'(', G(1, 2, 2, 2, 1)},
    {')', G(4, 2, 2, 2, 4)},
    {',', G(0, 0, 0, 2, 4)},
    {'\'', G(2, 2, 0, 0, 0)},
    {'"', G(5, 5, 0, 0, 0)},
    {'^', G(2, 5, 0, 0, 0)},
    {'_', G(0, 0, 0, 0, 7)},
    {'*', G(5, 2, 7, 2, 5)},
    {'%', G(5, 1, 2, 4, 5)},
    {'[', G(3, 2, 2, 2, 3)},
    {']', G(6, 2, 2, 2, 6)},
    {'`', G(4, 2, 0, 0, 0)},
    {' ', 0},
};

// Lower case shares the capitals' glyphs, and a character the table lacks comes out as the hollow
// box that also serves as '0'. The cast comes first because toupper is undefined for negative char
// values.
unsigned short GlyphBits(char c)
{
    c = char(std::toupper(static_cast<unsigned char>(c)));
    for (const Glyph& g : kGlyphs)
        if (g.c == c) return g.bits;
    return G(7, 5, 5, 5, 7);
}

// Limits before converting, since a double outside the byte's range has no defined conversion. The
// fraction is cut off, not rounded.
std::uint8_t Clamp(double v)
{
    return std::uint8_t(std::clamp(v, 0.0, 255.0));
}

} // namespace

// Up to 1 the channels are multiplied; above 1 they move by f - 1 of their distance to 255, so 2
// gives white. Channel 100 at 1.15 becomes 100 + 155 * 0.15 = 123. Alpha is kept.
Colour Shade(Colour c, double f)
{
    if (f <= 1.0) return Colour{Clamp(c.r * f), Clamp(c.g * f), Clamp(c.b * f), c.a};
    double t = f - 1.0;
    return Colour{Clamp(c.r + (255 - c.r) * t), Clamp(c.g + (255 - c.g) * t), Clamp(c.b + (255 - c.b) * t),
                  c.a};
}

Canvas::Canvas(int w, int h, Colour fill) : width(w), height(h), pixels(size_t(w) * size_t(h), fill) {}

Colour Canvas::Get(int x, int y) const
{
    // Reading outside gives the key colour, as if the canvas lay on an endless transparent sheet.
    if (x < 0 || y < 0 || x >= width || y >= height) return kKeyWhite;
    return pixels[size_t(y) * size_t(width) + size_t(x)];
}

void Canvas::Set(int x, int y, Colour c)
{
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    pixels[size_t(y) * size_t(width) + size_t(x)] = c;
}

// Integer division rounds down: 200 at alpha 128 over 100 gives (25600 + 12700) / 255 = 150. The
// pixel's alpha becomes the larger of the two, so blending never makes it more transparent.
void Canvas::Blend(int x, int y, Colour c)
{
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    Colour& d = pixels[size_t(y) * size_t(width) + size_t(x)];
    const int a = c.a;
    d.r = std::uint8_t((c.r * a + d.r * (255 - a)) / 255);
    d.g = std::uint8_t((c.g * a + d.g * (255 - a)) / 255);
    d.b = std::uint8_t((c.b * a + d.b * (255 - a)) / 255);
    d.a = std::uint8_t(std::max<int>(d.a, a));
}

void Canvas::Fill(int x, int y, int w, int h, Colour c)
{
    for (int j = y; j < y + h; j++)
        for (int i = x; i < x + w; i++)
            Set(i, j, c);
}

// The border lies inside the rectangle. The bars overlap at the corners, which does no harm as Set
// overwrites.
void Canvas::Frame(int x, int y, int w, int h, Colour c, int t)
{
    Fill(x, y, w, t, c);
    Fill(x, y + h - t, w, t, c);
    Fill(x, y, t, h, c);
    Fill(x + w - t, y, t, h, c);
}

// Bresenham's line with both ends drawn. dy is kept negative so that one error term serves both
// axes: from (0,0) to (3,1) it visits (0,0), (1,0), (2,1), (3,1). A t by t square is stamped at
// each step; an even t reaches one pixel further left and up.
void Canvas::Line(int x0, int y0, int x1, int y1, Colour c, int t)
{
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        Fill(x0 - t / 2, y0 - t / 2, t, t, c);
        if (x0 == x1 && y0 == y1) break;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

// The extra r / 2 rounds the outline: at radius 2 the limit is 5, which lets in (2,1) but not
// (2,2).
void Canvas::Disc(int cx, int cy, int r, Colour c)
{
    for (int y = -r; y <= r; y++)
        for (int x = -r; x <= r; x++)
            if (x * x + y * y <= r * r + r / 2) Set(cx + x, cy + y, c);
}

void Canvas::Ring(int cx, int cy, int r, Colour c, int t)
{
    // The hole uses the same rounding as Disc, so a ring fits round a disc of radius r - t. With t
    // at or above r, just the centre pixel stays open.
    const int inner = std::max(0, r - t);
    for (int y = -r; y <= r; y++)
        for (int x = -r; x <= r; x++) {
            const int d = x * x + y * y;
            if (d <= r * r + r / 2 && d > inner * inner + inner / 2) Set(cx + x, cy + y, c);
        }
}

void Canvas::Gradient(int x, int y, int w, int h, Colour top, Colour bottom)
{
    for (int j = 0; j < h; j++) {
        // Dividing by h - 1 gives the last row exactly the bottom colour; a single row takes the
        // top one.
        const double t = h > 1 ? double(j) / (h - 1) : 0.0;
        const Colour c{Clamp(top.r + (bottom.r - top.r) * t), Clamp(top.g + (bottom.g - top.g) * t),
                       Clamp(top.b + (bottom.b - top.b) * t), 255};
        Fill(x, y + j, w, 1, c);
    }
}

void Canvas::Text(int x, int y, const std::string& text, Colour c, int scale)
{
    int cx = x;
    for (char ch : text) {
        if (ch == '\n') {
            cx = x;
            y += 6 * scale;
            continue;
        }
        const unsigned short bits = GlyphBits(ch);
        // Bit 14 is the top left dot and bit 0 the bottom right one.
        for (int row = 0; row < 5; row++)
            for (int col = 0; col < 3; col++)
                if (bits & (1 << ((4 - row) * 3 + (2 - col))))
                    Fill(cx + col * scale, y + row * scale, scale, scale, c);
        cx += 4 * scale;
    }
}

// Measures the longest line at 4 dots a character less the last gap, so three characters are 11
// wide. Empty text is 0, not minus one dot.
int Canvas::TextWidth(const std::string& text, int scale)
{
    size_t longest = 0, run = 0;
    for (char ch : text) {
        run = ch == '\n' ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    return longest ? int(longest) * 4 * scale - scale : 0;
}

void Canvas::TextCentred(int cx, int y, const std::string& text, Colour c, int scale)
{
    size_t start = 0;
    // The test is <= so that empty text and a trailing newline still pass through as an empty
    // line; start then steps past the end and the loop stops.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        Text(cx - TextWidth(line, scale) / 2, y, line, c, scale);
        y += 6 * scale;
        start = end + 1;
    }
}

// Copies key-coloured pixels too, so a paste covers what lies beneath.
void Canvas::Paste(const Canvas& src, int x, int y)
{
    for (int j = 0; j < src.height; j++)
        for (int i = 0; i < src.width; i++)
            Set(x + i, y + j, src.Get(i, j));
}

std::vector<std::uint8_t> Canvas::RGBA() const
{
    std::vector<std::uint8_t> out;
    out.reserve(pixels.size() * 4);
    for (const Colour& c : pixels) {
        out.push_back(c.r);
        out.push_back(c.g);
        out.push_back(c.b);
        out.push_back(c.a);
    }
    return out;
}

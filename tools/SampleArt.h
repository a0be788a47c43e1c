// A small drawing surface for the sample game's art: 32-bit xRGB pixels,
// filled shapes, lines and a 3 x 5 pixel font scaled by whole steps. The
// generator draws every picture of the sample game with it, so that the
// output depends on nothing but this code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Colour
{
    std::uint8_t r, g, b, a;
};

constexpr Colour RGB(int r, int g, int b, int a = 255)
{
    return Colour{std::uint8_t(r), std::uint8_t(g), std::uint8_t(b), std::uint8_t(a)};
}

// The transparent key colour of piece pictures.
constexpr Colour kKeyWhite = RGB(255, 255, 255);

class Canvas
{
  public:
    Canvas(int width, int height, Colour fill = kKeyWhite);

    int Width() const { return width; }
    int Height() const { return height; }
    Colour Get(int x, int y) const;
    void Set(int x, int y, Colour c);
    // Source-over blend of c by its alpha.
    void Blend(int x, int y, Colour c);

    void Fill(int x, int y, int w, int h, Colour c);
    void Frame(int x, int y, int w, int h, Colour c, int thickness = 1);
    void Line(int x0, int y0, int x1, int y1, Colour c, int thickness = 1);
    void Disc(int cx, int cy, int radius, Colour c);
    void Ring(int cx, int cy, int radius, Colour c, int thickness = 1);
    // Vertical gradient from top to bottom colour.
    void Gradient(int x, int y, int w, int h, Colour top, Colour bottom);
    // Text in the 3 x 5 font at `scale` pixels a dot; '\n' starts a new line.
    void Text(int x, int y, const std::string& text, Colour c, int scale = 1);
    static int TextWidth(const std::string& text, int scale = 1);
    // Text centred on x.
    void TextCentred(int cx, int y, const std::string& text, Colour c, int scale = 1);
    void Paste(const Canvas& src, int x, int y);

    // RGBA bytes, row by row.
    std::vector<std::uint8_t> RGBA() const;

  private:
    int width, height;
    std::vector<Colour> pixels;
};

// A colour scaled towards black (f < 1) or white (f > 1), clamped.
Colour Shade(Colour c, double f);

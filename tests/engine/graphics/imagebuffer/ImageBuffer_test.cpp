// PNG loading into the image buffer, the reduction and the fills.
#include <gtest/gtest.h>

#include <png.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include "NQ_ImageBuffer.h"

namespace {

using RGBA = std::array<int, 4>;

// Gives each test a temporary folder of its own, writes PNG files into it with libpng and reads
// pixels back from 32-bit buffers. Tests that need no file use the separate ImageBufferFills suite
// further down.
class ImageBufferTest : public ::testing::Test
{
  protected:
    std::string folder;

    void SetUp() override
    {
        // mkdtemp writes the final name over the six X characters, so this must be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/imagebufferXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Writes an RGBA (or, with rgb, an RGB) PNG of w x h pixels.
    std::string Png(const char* name, int w, int h, const std::vector<RGBA>& pixels, bool rgb = false)
    {
        std::vector<png_byte> bytes;
        // The list runs row by row from the top and must hold w * h entries, because the rows are
        // later taken by offset without a check. With rgb the fourth component is dropped.
        for (const RGBA& p : pixels)
            for (int c = 0; c < (rgb ? 3 : 4); ++c)
                bytes.push_back(png_byte(p[size_t(c)]));
        const std::string path = folder + "/" + name;
        FILE* file = fopen(path.c_str(), "wb");
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, file);
        // No gamma chunk: the values are stored as given.
        png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8,
                     rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        // Rows are packed without padding: 100 RGBA pixels take 400 bytes, 100 RGB pixels 300.
        const size_t rowBytes = size_t(w) * (rgb ? 3 : 4);
        for (int y = 0; y < h; ++y)
            png_write_row(png, bytes.data() + size_t(y) * rowBytes);
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        // Closing flushes the stream; the tests open the same path again through LoadImage
        // straight afterwards.
        fclose(file);
        return path;
    }

    // Holds for 32-bit buffers only: four bytes a pixel, rows of b.width pixels, top row first.
    // The coordinates are not checked. The stride is the width of the block, not of the picture,
    // so in a 128-wide block pixel (0, 1) starts at byte 512.
    static RGBA At(const ImageBuffer& b, int x, int y)
    {
        const UInt8* p = b.pixels + (size_t(y) * size_t(b.width) + size_t(x)) * 4;
        return RGBA{p[0], p[1], p[2], p[3]};
    }
};

const RGBA kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kClear{0, 0, 0, 0};

// A buffer without a block gets one at the first load, each side rounded up to a power of two: 100
// becomes 128 and 60 becomes 64. The picture's own size is reported separately.
TEST_F(ImageBufferTest, EmptyBufferGetsPowerOfTwoBlock)
{
    const std::string path = Png("a.png", 100, 60, std::vector<RGBA>(6000, RGBA{10, 20, 30, 255}));
    ImageBuffer empty;
    ASSERT_EQ(empty.LoadImage(path.c_str(), 1.0f, true, false), 0);
    EXPECT_EQ(empty.Width(), 128);
    EXPECT_EQ(empty.Height(), 64);
    EXPECT_EQ(empty.ImageWidth(), 100);
    EXPECT_EQ(empty.ImageHeight(), 60);

    // Into a large buffer it fills only the top-left corner.
    ImageBuffer big(1024, 1024, 32, true);
    ASSERT_EQ(big.LoadImage(path.c_str(), 1.0f, true, false), 0);
    EXPECT_EQ(big.ImageWidth(), 100);
    EXPECT_EQ(big.ImageHeight(), 60);
    // The last pixel of the picture is at (99, 59); the next two checks look one column to its
    // right and one row below it.
    EXPECT_EQ(At(big, 99, 59), (RGBA{10, 20, 30, 255}));
    EXPECT_EQ(At(big, 100, 0), kClear);
    EXPECT_EQ(At(big, 0, 60), kClear);
}

// With alphaMode left at its default, keeping alpha multiplies the colours by it: 200 * 128 / 255
// is 100.4 and becomes 100, and likewise 100 gives 50 and 50 gives 25. At alpha 0 the colour in
// the file is lost altogether.
TEST_F(ImageBufferTest, PremultipliedWithKeepAlpha)
{
    const std::string path = Png("p.png", 2, 1, {RGBA{200, 100, 50, 128}, RGBA{90, 80, 70, 0}});
    ImageBuffer b(4, 4, 32, true);
    ASSERT_EQ(b.LoadImage(path.c_str(), 1.0f, true, false), 0);
    EXPECT_EQ(At(b, 0, 0), (RGBA{100, 50, 25, 128}));
    EXPECT_EQ(At(b, 1, 0), kClear);
}

TEST_F(ImageBufferTest, BleedTakesVisibleNeighboursOnly)
{
    // red, clear, blue, clear, clear: the second pixel sits between red and blue,
    // the fourth sees only blue, the fifth no visible pixel at all.
    const std::string path = Png("b.png", 5, 1, {kRed, kClear, kBlue, kClear, kClear});
    ImageBuffer b(8, 8, 32, true);
    // In this mode a pixel with alpha 0 takes the mean colour of its visible neighbours and keeps
    // alpha 0. Between red and blue, 255 / 2 gives 127 in both channels.
    b.alphaMode = 0;
    ASSERT_EQ(b.LoadImage(path.c_str(), 1.0f, true, false), 0);
    EXPECT_EQ(At(b, 1, 0), (RGBA{127, 0, 127, 0}));
    EXPECT_EQ(At(b, 3, 0), (RGBA{0, 0, 255, 0}));
    // Pixel 3 has turned blue by now, but its alpha is still 0, so it does not count as visible
    // and passes nothing on.
    EXPECT_EQ(At(b, 4, 0), kClear);
    EXPECT_EQ(At(b, 0, 0), kRed);
}

// Dropping alpha must leave the colours unmultiplied and set alpha to 255, even where the file
// says 0. A fresh buffer for each mode keeps one result from standing in for the next.
TEST_F(ImageBufferTest, WithoutKeepAlphaEveryPixelIsOpaqueInEveryMode)
{
    const std::string path = Png("o.png", 2, 1, {RGBA{200, 100, 50, 128}, RGBA{90, 80, 70, 0}});
    for (UInt8 mode : {0, 1, 2}) {
        ImageBuffer b(4, 4, 32, true);
        b.alphaMode = mode;
        ASSERT_EQ(b.LoadImage(path.c_str(), 1.0f, false, false), 0);
        EXPECT_EQ(At(b, 0, 0), (RGBA{200, 100, 50, 255})) << int(mode);
        EXPECT_EQ(At(b, 1, 0), (RGBA{90, 80, 70, 255})) << int(mode);
    }
}

TEST_F(ImageBufferTest, PngWithoutAlphaIsOpaqueOnlyWithoutKeepAlpha)
{
    // The fourth component never reaches the file, since rgb is set.
    const std::string path = Png("rgb.png", 1, 1, {RGBA{40, 50, 60, 0}}, true);
    ImageBuffer b(4, 4, 32, true);
    ASSERT_EQ(b.LoadImage(path.c_str(), 1.0f, false, false), 0);
    EXPECT_EQ(At(b, 0, 0), (RGBA{40, 50, 60, 255}));
    // The same buffer is loaded again. With alpha kept, a file that has none counts as alpha 0,
    // and multiplying by that leaves the pixel all zero.
    ASSERT_EQ(b.LoadImage(path.c_str(), 1.0f, true, false), 0);
    EXPECT_EQ(At(b, 0, 0), kClear);
}

TEST_F(ImageBufferTest, HalfScaleAveragesTwoByTwoBlocks)
{
    std::vector<RGBA> px;
    // Red rises by 4 a column and green by 4 a row, up to 252, so both fit a byte. Blue is a
    // checkerboard of 100 and 200, so each 2 x 2 block holds two of each and averages 150.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            px.push_back(RGBA{x * 4, y * 4, (x + y) % 2 ? 200 : 100, 255});
    const std::string path = Png("s.png", 64, 64, px);
    ImageBuffer b(64, 64, 32, true);
    ASSERT_EQ(b.LoadImage(path.c_str(), 0.5f, true, false), 0);
    for (int dy = 0; dy < 32; dy += 7)
        for (int dx = 0; dx < 32; dx += 5) {
            // For dx = 5 the block covers columns 10 and 11, whose reds 40 and 44 average 42,
            // which is 4 * 10 + 2.
            const int x = dx * 2, y = dy * 2;
            EXPECT_EQ(At(b, dx, dy), (RGBA{4 * x + 2, 4 * y + 2, 150, 255})) << dx << "," << dy;
        }
    // The reduced picture is 32 pixels wide, so column 32 is the first one it must leave alone.
    EXPECT_EQ(At(b, 32, 0), kClear);
    EXPECT_EQ(b.ImageWidth(), 64); // the image's own size, whatever the scale
}

TEST_F(ImageBufferTest, ScaleIsClamped)
{
    const std::string path = Png("c.png", 2, 2, std::vector<RGBA>(4, kRed));
    ImageBuffer above(4, 4, 32, true);
    ASSERT_EQ(above.LoadImage(path.c_str(), 3.0f, true, false), 0);
    EXPECT_EQ(At(above, 1, 1), kRed); // as at scale 1
    ImageBuffer below(4, 4, 32, true);
    ASSERT_EQ(below.LoadImage(path.c_str(), -2.0f, true, false), 0);
    EXPECT_EQ(At(below, 0, 0), kClear); // scale 0 writes nothing
}

TEST_F(ImageBufferTest, PngLargerThanBufferIsClippedAndReportsWhatWasLoaded)
{
    std::vector<RGBA> px;
    // Each pixel carries its own coordinates, so a shifted or wrongly strided row would show in
    // the comparison.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            px.push_back(RGBA{x, y, 7, 255});
    const std::string path = Png("l.png", 40, 20, px);
    ImageBuffer b(32, 16, 32, true);
    ASSERT_EQ(b.LoadImage(path.c_str(), 1.0f, true, true), 0);
    EXPECT_EQ(b.ImageWidth(), 32);
    EXPECT_EQ(b.ImageHeight(), 16);
    EXPECT_EQ(At(b, 31, 15), (RGBA{31, 15, 7, 255}));
    ImageBuffer scaled(32, 16, 32, true);
    // Halved, the picture would be 20 x 10 and fit, yet the reported size is still the file's size
    // cut to the block: 32 x 16.
    ASSERT_EQ(scaled.LoadImage(path.c_str(), 0.5f, true, false), 0);
    EXPECT_EQ(scaled.ImageWidth(), 32);
    EXPECT_EQ(scaled.ImageHeight(), 16);
}

TEST_F(ImageBufferTest, PadZeroesTheRestOfTheBlock)
{
    const std::string path = Png("pad.png", 2, 2, std::vector<RGBA>(4, kRed));
    ImageBuffer b(4, 4, 32, false);
    // Every byte is 255 before the load, so the zeroes found beyond the 2 x 2 picture can only
    // come from the padding.
    b.White();
    ASSERT_EQ(b.LoadImage(path.c_str(), 1.0f, true, true), 0);
    EXPECT_EQ(At(b, 1, 1), kRed);
    EXPECT_EQ(At(b, 2, 0), kClear);
    EXPECT_EQ(At(b, 0, 3), kClear);
}

TEST_F(ImageBufferTest, FailedLoadsChangeNothing)
{
    ImageBuffer b(4, 4, 32, false);
    b.White();
    const std::string notPng = folder + "/n.png";
    FILE* f = fopen(notPng.c_str(), "w");
    fputs("not a picture", f);
    fclose(f);
    // One path cannot be opened, the other opens but lacks the PNG signature. Both must fail
    // before a pixel or the reported size changes.
    for (const std::string& path : {folder + "/missing.png", notPng}) {
        EXPECT_EQ(b.LoadImage(path.c_str(), 1.0f, true, false), -1) << path;
        EXPECT_EQ(At(b, 0, 0), (RGBA{255, 255, 255, 255}));
        EXPECT_EQ(b.ImageWidth(), 0);
    }
}

TEST_F(ImageBufferTest, IndexedLoadKeepsIndicesAndPalette)
{
    // A grey image read at depth 8 gives its grey levels and a grey palette.
    const std::string path = Png("g.png", 2, 1, {RGBA{0, 0, 0, 255}, RGBA{255, 255, 255, 255}});
    // At depth 8 a pixel is a single byte, so the pixels are read directly here and not through
    // At.
    ImageBuffer b(4, 4, 8, true);
    ASSERT_EQ(b.LoadImage(path.c_str(), 1.0f, true, false), 0);
    EXPECT_EQ(b.pixels[0], 0);
    EXPECT_EQ(b.pixels[1], 255);
    ASSERT_NE(b.palette, nullptr);
    EXPECT_EQ(b.paletteCount, 256);
}

TEST(ImageBufferFills, PaintRectClipsToTheBuffer)
{
    ImageBuffer b(4, 4, 32, true);
    b.paintColor.red = 1;
    b.paintColor.green = 0.5f;
    b.paintColor.blue = 0;
    b.paintColor.alpha = 1;
    // Rect lists top, left, bottom, right. This one spans rows -5 to 1 and columns 2 to 39, and
    // clipping leaves rows 0 and 1 and columns 2 and 3.
    EXPECT_EQ(b.PaintRect(Rect{-5, 2, 2, 40}), 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const UInt8* p = b.pixels + (y * 4 + x) * 4;
            const bool inside = y < 2 && x >= 2;
            EXPECT_EQ(p[0], inside ? 255 : 0) << x << "," << y;
            // 0.5 * 255 is 127.5, cut to 127.
            EXPECT_EQ(p[1], inside ? 127 : 0);
            EXPECT_EQ(p[3], inside ? 255 : 0);
        }
    // An empty intersection counts as success; -1 is returned when there is no block.
    EXPECT_EQ(b.PaintRect(Rect{10, 10, 20, 20}), 0); // wholly outside: nothing
}

TEST(ImageBufferFills, FrameRectPaintsTheOutline)
{
    ImageBuffer b(5, 5, 8, true);
    b.paintColor.alpha = 1;
    // Bottom and right are exclusive, so the last painted row and column are 4.
    EXPECT_EQ(b.FrameRect(Rect{0, 0, 5, 5}), 0);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(b.pixels[y * 5 + x], (x == 0 || y == 0 || x == 4 || y == 4) ? 255 : 0) << x << "," << y;
    ImageBuffer row(5, 5, 8, true);
    row.paintColor.alpha = 1;
    // Covers row 2, columns 1 to 3. Top and bottom edge fall on the same row and must not spill
    // into row 1.
    row.FrameRect(Rect{2, 1, 3, 4}); // one pixel high: its row, painted twice
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(row.pixels[2 * 5 + x], (x >= 1 && x < 4) ? 255 : 0);
    EXPECT_EQ(row.pixels[1 * 5 + 1], 0);
}

TEST(ImageBufferFills, SixteenBitPixels)
{
    ImageBuffer b(2, 1, 16, true);
    b.paintColor.red = 1;
    b.paintColor.green = 0;
    b.paintColor.blue = 0.5f;
    b.paintColor.alpha = 0.5f;
    b.PaintRect(Rect{0, 0, 1, 1});
    // The low byte comes first in memory.
    const UInt16 v = UInt16(b.pixels[0] | (b.pixels[1] << 8));
    // Red sits in the low five bits, green above it, blue from bit 10 and alpha in the top bit.
    // Blue 0.5 gives 127, then 127 >> 3 = 15, and alpha 0.5 already sets the top bit: 0xBC1F in
    // all.
    EXPECT_EQ(v, 0x1F | (127 >> 3) << 10 | 0x8000);
}

// Clear zeroes only the rows written since the last clear: every way of
// writing must count, or an earlier picture shows through the next one.
TEST_F(ImageBufferTest, ClearAfterEveryKindOfWriteLeavesNothing)
{
    const std::string png = Png("w.png", 3, 5, std::vector<RGBA>(15, kRed));
    const struct
    {
        const char* what;
        std::function<void(ImageBuffer&)> write;
    } cases[] = {
        {"a picture", [&](ImageBuffer& b) { b.LoadImage(png.c_str(), 1.0f, false, false); }},
        {"a picture, reduced", [&](ImageBuffer& b) { b.LoadImage(png.c_str(), 0.5f, true, false); }},
        {"a picture, padded", [&](ImageBuffer& b) { b.LoadImage(png.c_str(), 1.0f, false, true); }},
        {"a painted rectangle low down",
         [](ImageBuffer& b) {
             // Rows 40 to 43, columns 3 to 8: far from row 0, so a clear that counted from the top
             // by height alone would miss them.
             b.PaintRect(Rect{40, 3, 44, 9});
         }},
        {"a frame",
         [](ImageBuffer& b) {
             // The right edge would be column 19, beyond the 16 columns of the buffer, so only
             // part of the outline is drawn.
             b.FrameRect(Rect{10, 10, 60, 20});
         }},
        {"black", [](ImageBuffer& b) { b.Black(); }},
        {"white", [](ImageBuffer& b) { b.White(); }},
        {"two writes apart",
         [](ImageBuffer& b) {
             // The rows to clear must grow to take in both writes, row 1 and rows 62 and 63, and
             // not just the latest.
             b.PaintRect(Rect{1, 0, 2, 4});
             b.PaintRect(Rect{62, 0, 64, 4});
         }},
    };
    for (const auto& c : cases) {
        ImageBuffer b(16, 64, 32, false);
        // Gives the painted cases a non-zero alpha byte whatever the other components hold.
        b.paintColor.alpha = 1;
        c.write(b);
        // Without this check a case that wrote nothing would pass the test below unnoticed.
        EXPECT_NE(std::count(b.pixels, b.pixels + b.byteSize, 0), b.byteSize) << c.what << " wrote nothing";
        EXPECT_EQ(b.Clear(), 0);
        EXPECT_EQ(std::count(b.pixels, b.pixels + b.byteSize, 0), b.byteSize) << c.what;
        // A second clear with nothing written in between changes nothing.
        EXPECT_EQ(b.Clear(), 0);
        EXPECT_EQ(std::count(b.pixels, b.pixels + b.byteSize, 0), b.byteSize) << c.what;
    }
}

TEST(ImageBufferFills, WithoutBlockEveryFillFails)
{
    // A default buffer owns no pixels, so each fill and Dispose must report -1 without touching
    // memory.
    ImageBuffer b;
    EXPECT_EQ(b.Clear(), -1);
    EXPECT_EQ(b.Black(), -1);
    EXPECT_EQ(b.White(), -1);
    EXPECT_EQ(b.PaintRect(Rect{0, 0, 1, 1}), -1);
    EXPECT_EQ(b.FrameRect(Rect{0, 0, 1, 1}), -1);
    EXPECT_EQ(b.Dispose(), -1);
    ImageBuffer k(2, 2, 32, false);
    EXPECT_EQ(k.Black(), 0);
    // Black is opaque: the colour bytes are 0 and alpha is 255.
    EXPECT_EQ(k.pixels[3], 255);
    EXPECT_EQ(k.pixels[0], 0);
    EXPECT_EQ(k.Dispose(), 0);
    EXPECT_EQ(k.pixels, nullptr);
}

} // namespace

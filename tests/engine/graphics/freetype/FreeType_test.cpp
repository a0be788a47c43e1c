// FreeType text into image buffers: decoding, measuring, drawing, outlines.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <utility>
#include <algorithm>
#include <string>

#include "NQ_FreeType.h"

namespace {

// Checks FreeType text from bytes to pixels: UTF-8 decoding, font loading, width measurement,
// drawing into 32-bit buffers and outline extraction. One font serves all the tests, found under
// TARN_BUNDLE or, when that is unset, under the current directory, and Face() loads it on first
// use. The drawing tests share a fixture with a 64 x 64 buffer and read its bytes directly.
// Several also prove that ink was drawn, because a blank buffer would otherwise satisfy their
// comparisons.
std::string FontPath()
{
    const char* bundle = std::getenv("TARN_BUNDLE");
    std::string p = std::string(bundle ? bundle : ".") + "/Contents/Resources/Fonts/DejaVuSans.ttf";
    return p;
}

FT_Face Face()
{
    // The static is set once per process, so a failed load stays null and each later test that
    // asserts on Face() stops there too.
    static FT_Face face = LoadFont(FontPath().c_str());
    return face;
}

TEST(UTF8toWide, DecodesShortestFormsAndRefusesTheRest)
{
    struct Case
    {
        const char* bytes;
        size_t n;
        // Bytes consumed, with -1 for a refused sequence and 0 for NUL, so a caller can tell the
        // end of the text from bad input.
        int used;
        // Needs a wchar_t wider than 16 bits for 0x1F600. For E2 82 AC the payload bits give
        // 0x2000 + 0x80 + 0x2C = 0x20AC.
        wchar_t ch;
    } cases[] = {
        {"A", 1, 1, L'A'},
        {"\xC3\xA9", 2, 2, 0xE9},
        {"\xE2\x82\xAC", 3, 3, 0x20AC},
        {"\xF0\x9F\x98\x80", 4, 4, 0x1F600},
        {"\x80", 1, -1, 0},             // lone continuation byte
        {"\xC0\x80", 2, -1, 0},         // overlong NUL
        {"\xE0\x80\x80", 3, -1, 0},     // overlong three-byte form
        {"\xED\xA0\x80", 3, -1, 0},     // a surrogate
        {"\xF4\x90\x80\x80", 4, -1, 0}, // beyond U+10FFFF
        {"\xE2\x82", 2, -1, 0},         // incomplete
        {"\xE2\x82\xAC", 2, -1, 0},     // complete, but fewer bytes allowed
        {"\xC3\x28", 2, -1, 0},         // bad continuation
        {"", 1, 0, 0},                  // NUL
    };
    for (const Case& c : cases) {
        wchar_t ch = 0;
        EXPECT_EQ(UTF8toWide(&ch, c.bytes, c.n), c.used) << c.bytes;
        if (c.used > 0) {
            EXPECT_EQ(ch, c.ch);
        }
    }
}

TEST(FreeTypeFaces, LoadAndFail)
{
    EXPECT_EQ(InitFreeType(), 0);
    EXPECT_EQ(InitFreeType(), 0); // once made, kept
    EXPECT_NE(Face(), nullptr) << FontPath();
    EXPECT_EQ(LoadFont("/nonexistent/font.ttf"), nullptr);
    EXPECT_EQ(LoadFont(nullptr), nullptr);
}

TEST(DrawTextWidth, MeasuresDecodedCharacters)
{
    ASSERT_NE(Face(), nullptr);
    // Empty text has a valid width of 0, while a zero size or a null face gives -1, so callers
    // must check for a negative result first.
    EXPECT_EQ(DrawTextWidth("", Face(), 20), 0);
    EXPECT_EQ(DrawTextWidth("A", Face(), 0), -1);
    EXPECT_EQ(DrawTextWidth("A", nullptr, 20), -1);
    const SInt32 ab = DrawTextWidth("AB", Face(), 20);
    EXPECT_GT(ab, DrawTextWidth("A", Face(), 20));
    // Bytes that start no character are skipped one by one.
    EXPECT_EQ(DrawTextWidth("A\x80\xC3(B", Face(), 20), DrawTextWidth("A(B", Face(), 20));
    // Non-ASCII text is measured whatever the process locale.
    EXPECT_GT(DrawTextWidth("\xC3\xA9\xC3\xA9", Face(), 20), DrawTextWidth("\xC3\xA9", Face(), 20));
    EXPECT_EQ(DrawTextWidth("\xC3\xA9", Face(), 20), DrawTextWidth("\xC3\xA9\x80", Face(), 20));
}

class DrawTextTest : public ::testing::Test
{
  protected:
    ImageBuffer buffer{64, 64, 32, true};
    void SetUp() override { ASSERT_NE(Face(), nullptr); }
    // Rows are packed with no padding, 4 bytes a pixel: (20, 30) is at byte (30 * 64 + 20) * 4 =
    // 7760. Both coordinates must be 0 to 63.
    const UInt8* At(int x, int y) const { return buffer.pixels + (size_t(y) * 64 + size_t(x)) * 4; }
};

TEST_F(DrawTextTest, Codes)
{
    EXPECT_EQ(DrawText(nullptr, "A", Face(), 20, 0, 30, 0), -1);
    ImageBuffer empty;
    EXPECT_EQ(DrawText(&empty, "A", Face(), 20, 0, 30, 0), -2);
    EXPECT_EQ(DrawText(&buffer, "A", nullptr, 20, 0, 30, 0), -3);
    EXPECT_EQ(DrawText(&buffer, "", Face(), 20, 0, 30, 0), 0);
    for (int i = 0; i < 64 * 64 * 4; ++i)
        ASSERT_EQ(buffer.pixels[i], 0);
}

// U+2588 FULL BLOCK covers its cell completely.
const char* const kBlock = "\xE2\x96\x88";

TEST_F(DrawTextTest, FullCoverageOverTransparentGivesThePaint)
{
    buffer.paintColor.red = 1;
    buffer.paintColor.green = 0;
    buffer.paintColor.blue = 0;
    buffer.paintColor.alpha = 1;
    ASSERT_EQ(DrawText(&buffer, kBlock, Face(), 40, 10, 40, 0), 0);
    const UInt8* p = At(20, 30);
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(p[2], 0);
    EXPECT_EQ(p[3], 255);
    const UInt8* q = At(2, 2); // outside the glyph
    EXPECT_EQ(q[3], 0);
}

// The buffer clears only rows written since its last clear: text counts.
TEST_F(DrawTextTest, ClearRemovesTheText)
{
    buffer.paintColor.alpha = 1;
    // The g reaches below the baseline, so the rows to be cleared lie on both sides of y 50.
    const std::string text = "Ag" + std::string(kBlock);
    ASSERT_EQ(DrawText(&buffer, text.c_str(), Face(), 30, 2, 50, 0), 0);
    // Fails when every byte is still zero, since clearing an untouched buffer would prove nothing.
    ASSERT_NE(std::count(buffer.pixels, buffer.pixels + buffer.byteSize, 0), buffer.byteSize)
        << "no text drawn";
    ASSERT_EQ(buffer.Clear(), 0);
    for (int i = 0; i < 64 * 64 * 4; ++i)
        ASSERT_EQ(buffer.pixels[i], 0) << i;
}

TEST_F(DrawTextTest, HalfWeightOverOpaqueWhite)
{
    buffer.White();
    buffer.paintColor.red = 1;
    buffer.paintColor.green = 0;
    buffer.paintColor.blue = 0;
    // 0.502 * 255 is 128.01, so the weight is 128; green and blue drop from 255 to 255 - 128 =
    // 127, while red and alpha stay at 255.
    buffer.paintColor.alpha = 0.502f; // ink weight 128
    ASSERT_EQ(DrawText(&buffer, kBlock, Face(), 40, 10, 40, 0), 0);
    const UInt8* p = At(20, 30);
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[1], 127);
    EXPECT_EQ(p[2], 127);
    EXPECT_EQ(p[3], 255);
}

TEST_F(DrawTextTest, GlyphsAreClippedNotWrapped)
{
    buffer.paintColor.alpha = 1;
    // Starting at x 50, a block of size 40 overruns column 63. A write past the row's end would
    // land in the first columns of the next row, which the loop below examines.
    ASSERT_EQ(DrawText(&buffer, kBlock, Face(), 40, 50, 40, 0), 0);
    // The block reaches past the right edge: nothing may appear at the left.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(At(x, y)[3], 0) << x << "," << y;
    EXPECT_EQ(At(60, 30)[3], 255);
    ASSERT_EQ(DrawText(&buffer, kBlock, Face(), 40, -20, 70, 0), 0); // below and left: clipped
}

TEST_F(DrawTextTest, AlignmentMovesTheLeftEnd)
{
    buffer.paintColor.alpha = 1;
    const SInt32 w = DrawTextWidth(kBlock, Face(), 20);
    // Redraws on a cleared buffer and returns the first and last columns holding a pixel with
    // alpha above 128, or (-1, -1) when there are none. Faint edge pixels are left out.
    auto inkColumns = [&](UInt8 alignment, float x) {
        buffer.Clear();
        DrawText(&buffer, kBlock, Face(), 20, x, 40, alignment);
        int first = -1, last = -1;
        for (int col = 0; col < 64; ++col)
            for (int y = 0; y < 64; ++y)
                if (At(col, y)[3] > 128) {
                    if (first < 0) first = col;
                    last = col;
                    break;
                }
        return std::pair<int, int>(first, last);
    };
    const auto left = inkColumns(0, 20);
    const auto right = inkColumns(2, 20 + float(w));
    // Integer division: a width of 15 would put the centre at 27, not 27.5, and the ink must still
    // land in the same columns.
    const auto centre = inkColumns(1, 20 + float(w / 2));
    EXPECT_EQ(left, right);
    EXPECT_EQ(left, centre);
    // Also rules out (-1, -1), which would let the two comparisons above pass with nothing drawn.
    EXPECT_GE(left.first, 20);
}

TEST_F(DrawTextTest, InvalidBytesAreSkippedAndTheRestDrawn)
{
    buffer.paintColor.alpha = 1;
    ImageBuffer clean(64, 64, 32, true);
    clean.paintColor = buffer.paintColor;
    DrawText(&buffer, "\x80H\xFFi", Face(), 20, 4, 40, 0);
    DrawText(&clean, "Hi", Face(), 20, 4, 40, 0);
    EXPECT_EQ(0, std::memcmp(buffer.pixels, clean.pixels, 64 * 64 * 4));
    bool any = false;
    for (int i = 3; i < 64 * 64 * 4; i += 4)
        any = any || clean.pixels[i];
    EXPECT_TRUE(any);
}

TEST(DrawTextInRect, WrapsWordsIntoLines)
{
    ASSERT_NE(Face(), nullptr);
    ImageBuffer one(256, 128, 32, true), wrapped(256, 128, 32, true);
    one.paintColor.alpha = wrapped.paintColor.alpha = 1;
    DrawTextInRect(&one, "wide words", Face(), 16, Rect{0, 0, 100, 250}, 1, 1.2f);
    DrawTextInRect(&wrapped, "wide words", Face(), 16, Rect{0, 0, 100, 50}, 1, 1.2f);
    // Returns the index of the lowest row with ink, not a number of rows; a blank buffer gives 0.
    auto inkRows = [](const ImageBuffer& b) {
        int rows = 0;
        for (int y = 0; y < b.height; ++y) {
            bool ink = false;
            for (int x = 0; x < b.width && !ink; ++x)
                ink = b.pixels[(size_t(y) * size_t(b.width) + size_t(x)) * 4 + 3] != 0;
            rows = ink ? y : rows;
        }
        return rows;
    };
    // The narrow rectangle puts the second word on a second line.
    EXPECT_GT(inkRows(wrapped), inkRows(one) + 10);
    ImageBuffer cr(256, 128, 32, true);
    cr.paintColor.alpha = 1;
    // The rectangle is wide enough for both words, so the carriage return alone causes the second
    // line.
    DrawTextInRect(&cr, "wide\rwords", Face(), 16, Rect{0, 0, 100, 250}, 1, 1.2f);
    EXPECT_GT(inkRows(cr), inkRows(one) + 10);
}

TEST(DrawTextOutline, ContoursAndBounds)
{
    ASSERT_NE(Face(), nullptr);
    RectF bounds;
    const ContoursF outline = DrawTextOutline("o", Face(), 32, 10, 100, 0, &bounds);
    ASSERT_EQ(outline.size(), 2u); // outer and inner ring
    EXPECT_GT(outline[0].size(), 10u);
    EXPECT_GE(bounds.left, 10);
    EXPECT_LT(bounds.left, 20);
    // With y upward, top is the smaller value: the round o may dip up to 1 below baseline 100, and
    // its upper edge is bounds.bottom.
    EXPECT_GE(bounds.top, 99); // y upward from the baseline
    EXPECT_GT(bounds.bottom, bounds.top + 10);
    for (const ContourF& c : outline)
        for (size_t i = 1; i < c.size(); ++i)
            EXPECT_FALSE(c[i].h == c[i - 1].h && c[i].v == c[i - 1].v);
    // Right alignment moves the line so that it ends at x.
    RectF right;
    DrawTextOutline("o", Face(), 32, 100, 100, 2, &right);
    EXPECT_NEAR(right.right, 100, 0.01);
    // Two lines: the second lies below the first.
    RectF two;
    DrawTextOutline("o\no", Face(), 32, 10, 100, 0, &two);
    EXPECT_LT(two.top, bounds.top - 20);
    EXPECT_TRUE(DrawTextOutline("o", nullptr, 32, 0, 0, 0, nullptr).empty());
}

} // namespace

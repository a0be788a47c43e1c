// Text drawn into pixel maps: transfer modes and faces, boxed strings,
// wrapped strings inside a rectangle, and text laid out in a box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/graphics/pixmaps/PixMapTestKit.h"

#include "NQ_CarbonText.h"
#include "NQ_ColorTables.h"
#include "NQ_EditText.h"
#include "NQ_Paths.h"
#include "NQ_PixMaps.h"
#include "NQ_ProgramUtils.h"
#include "NQ_StringUtils.h"
#include "NQ_PortText.h"

namespace {

// Channels run from 0 to 0xFFFF; Canvas::Pixel turns such a colour into the value a map of a given
// depth stores.
const RGBColor kBlack{0, 0, 0}, kWhite{0xFFFF, 0xFFFF, 0xFFFF}, kRed{0xFFFF, 0, 0}, kGreen{0, 0xFFFF, 0};

// A white map of one depth that is the current port while the test runs.
struct Canvas
{
    kit::Map map;
    Canvas(SInt8 depth, SInt16 width, SInt16 height) : map(depth, width, height)
    {
        // The earlier port is pushed before the map becomes current, so the destructor's PopPort
        // can bring it back.
        PushPort();
        SetPort_(map.h, nullptr);
        // PaintRect fills with the foreground colour, so white is set for the fill and black comes
        // after it for the text.
        RGBForeColor(&kWhite);
        Rect all{0, 0, height, width};
        PaintRect(&all);
        RGBForeColor(&kBlack);
        RGBBackColor(&kWhite);
        TextFont(0);
        TextFace(0);
        TextMode(srcOr);
        TextSize(14);
    }
    // The map member is destroyed after this body has run, so the port is put back while the map
    // still exists.
    ~Canvas() { PopPort(); }
    SInt8 Depth() const { return SInt8(GetPixDepth(map.h)); }
    // Reads one pixel in a form that compares with Pixel(). The masks drop the top bit of a 16-bit
    // pixel and the top byte of a 32-bit one, which carry no colour; pure red at depth 32 thus
    // reads as 0xFF0000.
    UInt32 At(int x, int y) const
    {
        switch (Depth()) {
        case 8:
            return map.At<UInt8>(x, y);
        case 16:
            return map.At<UInt16>(x, y) & 0x7FFF;
        default:
            return map.At<UInt32>(x, y) & 0xFFFFFF;
        }
    }
    UInt32 Pixel(const RGBColor& c) const { return ColorToPixel(*map.h, &c); }
    // Copies whole rows by their row bytes, padding included, so two copies are equal just when
    // the map's memory is unchanged.
    std::vector<UInt8> Bytes() const
    {
        const Rect b = GetPixBounds(map.h);
        const char* base = GetPixBaseAddr(map.h);
        return std::vector<UInt8>(base, base + size_t(GetPixRowBytes(map.h)) * size_t(b.bottom - b.top));
    }
    // The box holding every pixel that is not white, or an empty box.
    Rect Ink() const
    {
        const Rect b = GetPixBounds(map.h);
        // The box starts inside out, so the first inked pixel sets all four edges. If no pixel is
        // found, top stays 32767 and bottom -32768, and the test at the end gives the zero box.
        Rect r{32767, 32767, -32768, -32768};
        for (int y = 0; y < b.bottom; ++y)
            for (int x = 0; x < b.right; ++x)
                if (At(x, y) != Pixel(kWhite)) {
                    r.top = SInt16(std::min<int>(r.top, y));
                    r.left = SInt16(std::min<int>(r.left, x));
                    // Bottom and right lie one past the last pixel: a single inked pixel at x 7, y
                    // 3 gives top 3, left 7, bottom 4, right 8.
                    r.bottom = SInt16(std::max<int>(r.bottom, y + 1));
                    r.right = SInt16(std::max<int>(r.right, x + 1));
                }
        return r.top > r.bottom ? Rect{0, 0, 0, 0} : r;
    }
    // Looks for ink in the half-open band from top to bottom, and from left to right if given. The
    // limits are clamped to the map, so the default right of 32767 means the full width.
    bool InkInRows(int top, int bottom, int left = 0, int right = 32767) const
    {
        const Rect b = GetPixBounds(map.h);
        for (int y = std::max(0, top); y < std::min<int>(bottom, b.bottom); ++y)
            for (int x = std::max(0, left); x < std::min<int>(right, b.right); ++x)
                if (At(x, y) != Pixel(kWhite)) return true;
        return false;
    }
};

// Edges may coincide. The zero box that Ink() gives for a blank map does not lie inside a
// rectangle starting at 10 or 20, so the checks made with both also fail when nothing was drawn.
bool Inside(const Rect& inner, const Rect& outer)
{
    return inner.top >= outer.top && inner.left >= outer.left && inner.bottom <= outer.bottom &&
           inner.right <= outer.right;
}

// The standard table as the main colour table for a test.
struct MainTable
{
    // This initializer runs before the constructor's body, so it holds the table that was current
    // before the new one replaces it. Without putting it back, mainCLUT would go on pointing at a
    // disposed table.
    CTabHandle saved = mainCLUT;
    MainTable() { mainCLUT = GetCTable(8); }
    ~MainTable()
    {
        DisposeCTable(mainCLUT);
        mainCLUT = saved;
    }
};

// Entries of the standard table: 255 black, 0 white; 35 is pure red there.
SInt16 IndexOf(const RGBColor& c)
{
    return SInt16(Color2Index(&c));
}

// The parameter is the pixel depth the canvas is made with.
class TextModeTest : public ::testing::TestWithParam<int>
{
};

TEST_P(TextModeTest, EachModeTreatsBoxAndGlyphsAsItShould)
{
    const SInt8 depth = SInt8(GetParam());
    // The first byte is the length, as in the other Pascal strings here. A full stop inks little
    // more than the baseline, so the upper corner of its text box shows whether the box itself was
    // painted.
    const unsigned char dot[] = "\001.";
    // srcOr draws the glyph only; srcCopy also paints the box in the back colour.
    for (SInt16 mode : {srcOr, srcCopy}) {
        Canvas c(depth, 60, 30);
        RGBBackColor(&kRed);
        TextMode(mode);
        MoveTo(4, 20);
        DrawString(dot);
        FontInfo info;
        GetFontInfo(&info);
        // The pen is on the baseline, so the text box begins at x 4 and the font's ascent above y
        // 20.
        const UInt32 corner = c.At(4, 20 - info.ascent);
        EXPECT_EQ(corner, c.Pixel(mode == srcCopy ? kRed : kWhite)) << "mode " << mode;
        // Just past the string's width the map must still be white in both modes: srcCopy paints
        // no further than the text reaches.
        EXPECT_EQ(c.At(4 + StringWidth(dot) + 1, 20 - info.ascent), c.Pixel(kWhite)) << "mode " << mode;
    }
    // srcXor inverts under the glyphs; twice gives the map back.
    {
        Canvas c(depth, 60, 30);
        const unsigned char text[] = "\004Tarn";
        const std::vector<UInt8> before = c.Bytes();
        TextMode(srcXor);
        MoveTo(4, 20);
        DrawString(text);
        EXPECT_NE(c.Bytes(), before);
        // Drawing has moved the pen along, so it must go back to the same place for the second
        // pass to hit the same pixels.
        MoveTo(4, 20);
        DrawString(text);
        EXPECT_EQ(c.Bytes(), before);
    }
    // srcBic puts the back colour under the glyphs, nothing else.
    {
        // With green ground, red background and black foreground, a pixel that is neither red nor
        // green would betray the foreground colour or a blended edge. Counting red as well keeps
        // the test from passing when nothing was drawn.
        Canvas c(depth, 60, 30);
        RGBForeColor(&kGreen);
        Rect all{0, 0, 30, 60};
        PaintRect(&all);
        RGBBackColor(&kRed);
        TextMode(srcBic);
        MoveTo(4, 20);
        DrawString(PStr("W"));
        int red = 0, other = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 60; ++x) {
                if (c.At(x, y) == c.Pixel(kRed))
                    ++red;
                else if (c.At(x, y) != c.Pixel(kGreen))
                    ++other;
            }
        EXPECT_GT(red, 5);
        EXPECT_EQ(other, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, TextModeTest, ::testing::Values(8, 16, 32));

TEST(TextFaces, CondenseAndExtendMoveEachCharacterByOnePixel)
{
    Canvas c(32, 10, 10);
    const unsigned char text[] = "\004Tarn";
    // The string has four characters, so one pixel for each makes four: a plain width of 30 would
    // become 26 condensed and 34 extended. StringWidth goes by the port's text face, which is why
    // a canvas is needed although nothing is drawn.
    const SInt16 plain = StringWidth(text);
    TextFace(32);
    EXPECT_EQ(StringWidth(text), plain - 4);
    TextFace(64);
    EXPECT_EQ(StringWidth(text), plain + 4);
    TextFace(0x28); // outline and condense, the shadow of drawn strings
    EXPECT_EQ(StringWidth(text), plain - 4);
}

TEST(TextFaces, OutlineDrawsLessInkThanFilledGlyphs)
{
    // Draws a large M in one face on a fresh canvas and counts the fully black pixels; grey edge
    // pixels are not counted. Outline (8) is compared with bold (1).
    auto inked = [](SInt16 face) {
        Canvas c(32, 80, 50);
        TextSize(40);
        TextFace(face);
        MoveTo(4, 40);
        DrawString(PStr("M"));
        int n = 0;
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 80; ++x)
                n += c.At(x, y) == 0;
        return n;
    };
    EXPECT_LT(inked(8), inked(1));
}

// ---- DrawString2 ----------------------------------------------------------------------

struct BoxCase
{
    const char* name;
    // 0 is left, 1 centre and 2 right; the case with 7 expects another value to act as left.
    SInt16 justification;
    // When set, the box is built around the pen's position instead of a given left and top.
    bool atPen;
};

// GoogleTest finds this by its name and uses it to show the parameter in messages.
void PrintTo(const BoxCase& c, std::ostream* os)
{
    *os << c.name;
}

class DrawString2Test : public ::testing::TestWithParam<BoxCase>
{
};

TEST_P(DrawString2Test, BoxFollowsJustificationAndHoldsTheText)
{
    const BoxCase& k = GetParam();
    MainTable table;
    Canvas c(32, 240, 80);
    const unsigned char text[] = "\004Tarn";
    const SInt16 margin = 3, w = StringWidth(text);
    FontInfo info;
    GetFontInfo(&info);
    const SInt16 a = info.ascent, d = info.descent;

    Rect expected;
    // Works out the box by hand. At the pen, the margin goes outward from the text; otherwise left
    // and top are the box's own corner. With a text width of 30 and the margin of 3, the box is 36
    // wide: 117 to 153 at the pen, 120 to 156 otherwise.
    if (k.atPen)
        expected = Rect{SInt16(50 - a - margin), SInt16(120 - margin), SInt16(50 + d + margin),
                        SInt16(120 + w + margin)};
    else
        expected = Rect{20, 120, SInt16(20 + a + d + 2 * margin), SInt16(120 + w + 2 * margin)};
    const SInt16 width = SInt16(expected.right - expected.left);
    // Justification moves the box left by its width or half of it. A box of 120 to 156 becomes 102
    // to 138 when centred and 84 to 120 when right-justified.
    const SInt16 shift = k.justification == 2 ? width : k.justification == 1 ? SInt16(width / 2) : SInt16(0);
    expected.left = SInt16(expected.left - shift);
    expected.right = SInt16(expected.right - shift);

    if (k.atPen) MoveTo(120, 50);
    const SInt16 box = IndexOf(kGreen);
    // A left of -32768 asks for the box around the pen, and the top of 20 then plays no part in
    // the expected box. The green box colour is passed in both cases, so the pen case also shows
    // that it is not painted.
    const Rect r = DrawString2(text, k.atPen ? -32768 : 120, 20, k.justification, box, -1, margin, -1);
    EXPECT_EQ(r.top, expected.top);
    EXPECT_EQ(r.left, expected.left);
    EXPECT_EQ(r.bottom, expected.bottom);
    EXPECT_EQ(r.right, expected.right);
    // The box is painted unless it was built around the pen.
    EXPECT_EQ(c.At(r.left, r.top), c.Pixel(k.atPen ? kWhite : kGreen));
    EXPECT_TRUE(Inside(c.Ink(), r));
    // Painting the green box must not leave green as the port's foreground.
    RGBColor fore;
    GetForeColor(&fore);
    EXPECT_EQ(fore.red, 0);
    EXPECT_EQ(fore.green, 0);
}

INSTANTIATE_TEST_SUITE_P(Justifications, DrawString2Test,
                         ::testing::Values(BoxCase{"left", 0, false}, BoxCase{"centre", 1, false},
                                           BoxCase{"right", 2, false}, BoxCase{"other", 7, false},
                                           BoxCase{"penLeft", 0, true}, BoxCase{"penRight", 2, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DrawString2, NumbersAndColoursOfTextAndShadow)
{
    MainTable table;
    Rect byText, byNumber;
    {
        Canvas c(32, 200, 60);
        byText = DrawString2(PStr("-1234"), 10, 10, 0, -1, -1, 2, -1);
    }
    {
        Canvas c(32, 200, 60);
        // The number goes to the overload taking a long, whose box must reach as far as that of
        // the same digits given as text.
        byNumber = DrawString2(-1234L, 10, 10, 0, -1, -1, 2, -1);
    }
    EXPECT_EQ(byText.right, byNumber.right);
    EXPECT_EQ(byText.bottom, byNumber.bottom);

    Canvas c(32, 200, 60);
    TextSize(24);
    // The text is black and its shadow red, so the two can be counted apart by their pixel values.
    // The larger size gives both room to show solid pixels.
    DrawString2(PStr("Wm"), 10, 10, 0, -1, IndexOf(kBlack), 2, IndexOf(kRed));
    int red = 0, black = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 200; ++x) {
            red += c.At(x, y) == 0xFF0000;
            black += c.At(x, y) == 0;
        }
    EXPECT_GT(red, 0);   // the shadow shows past the text's own glyphs
    EXPECT_GT(black, 0); // the text is drawn over it
    RGBColor fore;
    GetForeColor(&fore);
    EXPECT_EQ(fore.red, 0);
}

// ---- DrawStringInRect -----------------------------------------------------------------

const char kLongText[] = "The tarn lies still under the hill, and the keep stands over it. "
                         "Stones roll down the slope\rwhen the wind comes from the north, "
                         "and nobody goes down to the water after dark.";

TEST(DrawStringInRect, DrawsItsLinesInsideTheClip)
{
    Canvas c(32, 240, 200);
    // DrawStringInRect takes plain bytes with a separate length, not a string with a length byte
    // in front.
    const auto* text = reinterpret_cast<const unsigned char*>(kLongText);
    const long length = long(std::strlen(kLongText));
    const Rect rect{20, 20, 80, 140};
    const long margin = 2;
    FontInfo info;
    GetFontInfo(&info);
    // The line height of -1 passed below stands for the font's own: ascent plus descent, with the
    // margin above and below.
    const long lineHeight = info.ascent + info.descent + 2 * margin;
    const long lines = DrawStringInRect(text, length, &rect, -1, 0, 0, 1, margin, -1);
    // The rectangle is 120 wide, and a margin of 2 on both sides leaves 116 for wrapping. The
    // count covers the lines below the rectangle too.
    EXPECT_EQ(lines, MeasureStringLines(text, length, 120 - 2 * margin));
    ASSERT_GT(lines * lineHeight, 60) << "the text must overflow the rectangle";

    EXPECT_TRUE(Inside(c.Ink(), rect));
    // Each line whose top lies inside the rectangle is drawn in its band.
    for (long i = 0; i < lines && i * lineHeight < 60; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(c.InkInRows(int(20 + i * lineHeight), int(20 + (i + 1) * lineHeight)));
    }
    CGrafPtr port = nullptr;
    GetGWorld(&port, nullptr);
    // The clip used for drawing must not stay behind in the port: these edges are those of a
    // wide-open clip.
    const Rect clip = GetPortClipRect(port);
    EXPECT_EQ(clip.top, -32768);
    EXPECT_EQ(clip.right, 32767);
}

TEST(DrawStringInRect, WithoutClipTheLinesRunPastTheRectangle)
{
    Canvas c(32, 240, 200);
    const auto* text = reinterpret_cast<const unsigned char*>(kLongText);
    const long length = long(std::strlen(kLongText));
    const Rect rect{20, 20, 80, 140};
    // The seventh argument turns clipping on or off; it is 0 here, so lines below y 80 reach the
    // map. Wrapping still keeps the text near the rectangle's sides.
    const long lines = DrawStringInRect(text, length, &rect, -1, 0, 0, 0, 2, -1);
    EXPECT_GT(lines, 3);
    EXPECT_TRUE(c.InkInRows(80, 200));
    const Rect ink = c.Ink();
    EXPECT_GE(ink.left, 20);
    EXPECT_LE(ink.right, 140 + 8); // a hanging space or a glyph's overhang at most
}

TEST(DrawStringInRect, ScrollingAndLineHeights)
{
    const auto* text = reinterpret_cast<const unsigned char*>(kLongText);
    const long length = long(std::strlen(kLongText));
    const Rect rect{20, 20, 80, 140};
    {
        // No line is drawn with a line height that is not positive, but all are counted.
        Canvas c(32, 240, 200);
        EXPECT_EQ(DrawStringInRect(text, length, &rect, 0, 0, 0, 1, 2, -1),
                  MeasureStringLines(text, length, 116));
        EXPECT_FALSE(c.InkInRows(0, 200));
    }
    {
        // Scrolled by two lines of 20: the first band shows line 2, nothing above the rectangle.
        Canvas c(32, 240, 200);
        DrawStringInRect(text, length, &rect, 20, 0, 40, 1, 2, -1);
        EXPECT_TRUE(c.InkInRows(20, 40));
        EXPECT_TRUE(Inside(c.Ink(), rect));
    }
    Canvas c(32, 240, 200);
    // No text or no rectangle counts as no lines.
    EXPECT_EQ(DrawStringInRect(text, 0, &rect, -1, 0, 0, 1, 2, -1), 0);
    EXPECT_EQ(DrawStringInRect(text, length, nullptr, -1, 0, 0, 1, 2, -1), 0);
}

// ---- DrawText and PlaceText -------------------------------------------------------------

TEST(DrawText, ErasesOnlyWhenAskedAndDrawsInTheGivenStyle)
{
    const Rect rect{10, 10, 60, 190};
    for (Byte erase : {0, 1}) {
        Canvas c(32, 200, 80);
        RGBForeColor(&kGreen);
        Rect all{0, 0, 80, 200};
        PaintRect(&all);
        RGBForeColor(&kBlack);
        // The style is null here, so the text takes the port's own settings. The point (185, 55)
        // lies inside the rectangle but far from the short text, and (5, 5) lies outside it.
        DrawText(PStr("Hi"), &rect, nullptr, 0, erase);
        // A corner of the rectangle is the back colour only when erased.
        EXPECT_EQ(c.At(185, 55), c.Pixel(erase ? kWhite : kGreen)) << int(erase);
        EXPECT_EQ(c.At(5, 5), c.Pixel(kGreen)) << int(erase);
    }
    Canvas c(32, 200, 80);
    // 11 differs from both the canvas's 14 and the style's 20, so the check below can tell that
    // the port's own size was put back.
    TextSize(11);
    const TextStyle style{0, 1, 20, kRed};
    DrawText(PStr("Hi"), &rect, &style, -1, 1);
    const Rect ink = c.Ink();
    // The rectangle's middle is at x 100, and ink wholly to the right of it shows that -1
    // justifies to the right.
    EXPECT_GT(ink.left, 100); // right-justified
    EXPECT_TRUE(Inside(ink, rect));
    EXPECT_EQ(GetTextSize(), 11);
    EXPECT_EQ(NQ_GetTextFace(), 0);
    RGBColor fore;
    GetForeColor(&fore);
    EXPECT_EQ(fore.red, 0);
    bool red = false;
    for (int y = ink.top; y < ink.bottom; ++y)
        for (int x = ink.left; x < ink.right; ++x)
            red = red || c.At(x, y) == 0xFF0000;
    EXPECT_TRUE(red);
}

class PlaceTextTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The global folder is kept before it is pointed at the temporary one, and TearDown puts
        // it back for the tests that follow.
        saved = resourcesFOLD;
        std::filesystem::create_directories(folder.path + "/Styled Text");
        // The unnamed stream closes at the end of this statement, so the file is complete on disk
        // before a test reads it.
        std::ofstream(folder.File("Styled Text/Note.html"))
            << "<p><span style=\"color:#0000ff; font-size:20px\">Blue</span> note</p>";
        resourcesFOLD = folder.path;
    }
    void TearDown() override { resourcesFOLD = saved; }
    kit::TempFolder folder;
    std::string saved;
};

TEST_F(PlaceTextTest, DrawsTheStyledTextInItsRectangle)
{
    Canvas c(32, 200, 80);
    const Rect rect{10, 10, 70, 190};
    PlaceText(PStr("Note"), &rect);
    EXPECT_TRUE(Inside(c.Ink(), rect));
    // The styled word must show its own colour and the rest of the sentence the default black, so
    // both are looked for.
    bool blue = false, black = false;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 200; ++x) {
            blue = blue || c.At(x, y) == 0x0000FF;
            black = black || c.At(x, y) == 0;
        }
    EXPECT_TRUE(blue);
    EXPECT_TRUE(black);
}

TEST_F(PlaceTextTest, MissingOrUnsafeNamesAreFatal)
{
    // A name that climbs out of the folder must end just as a missing one does.
    for (const char* name : {"Missing", "../Note", ".."}) {
        SCOPED_TRACE(name);
        // The canvas is made inside the lambda because EXPECT_EXIT runs it in a child process,
        // which ends there while the test goes on.
        auto place = [name] {
            Canvas c(32, 20, 20);
            Rect r{0, 0, 20, 20};
            PlaceText(PStr(name), &r);
        };
        EXPECT_EXIT(place(), ::testing::ExitedWithCode(1), "Failed to load 'styl' resource.");
    }
}

} // namespace

// Images, filled and framed rectangles, clipped drawing and text, drawn into a
// 256 x 256 palette and read back.
#include "GLTestKit.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "NQ_FreeType.h"
#include "NQ_ImageBuffer.h"
#include "NQ_ImageGL.h"
#include "NQ_ImageUtilsOLD.h"

namespace {

// Draws images through ImageGL into the palette and compares single pixels of the back buffer with
// the expected colours. A test paints its source into an ImageBuffer in main memory, opens a
// frame, uploads the buffer with New or a file with Load, draws it into a rectangle and reads back
// before EndDraw. The upload comes after the frame is opened because texture calls need a current
// context. The fixture is built anew for each test, so paint never carries over from one to the
// next.
class DrawTest : public GLFixture
{
  protected:
    ImageBuffer buffer{64, 64, 32, true};

    // Rectangles run top, left, bottom, right, with bottom and right exclusive. The paint colour
    // stays set in the buffer afterwards.
    void Fill(const RGBAColorF& c, const Rect& r)
    {
        buffer.paintColor = c;
        buffer.PaintRect(r);
    }
    static RGBAColorF Colour(float r, float g, float b, float a = 1)
    {
        RGBAColorF c;
        c.red = r;
        c.green = g;
        c.blue = b;
        c.alpha = a;
        return c;
    }
};

TEST_F(DrawTest, PaintedAndFramedRectanglesThroughAnImage)
{
    Fill(Colour(1, 0, 0), Rect{8, 8, 56, 56});
    buffer.paintColor = Colour(0, 0, 1);
    // The frame is one pixel wide and lies inside the rectangle, so buffer pixel (1, 1) is still
    // unpainted.
    buffer.FrameRect(Rect{0, 0, 64, 64});
    ImageGL image;
    Frame(1, 1, 1);
    image.New(&buffer, Rect{0, 0, 64, 64}, 1.0f);
    ASSERT_TRUE(image.HasTexture());
    // Top 10, left 20, bottom 74, right 84, while ReadPixel takes x first. The last pixel inside
    // is therefore (83, 73), and buffer pixel (32, 32) shows at (52, 42).
    RectF dst(10, 20, 74, 84); // one texel per window pixel
    image.Draw(&dst, 1, nullptr, nullptr, nullptr);
    EXPECT_TRUE(Near(ReadPixel(20, 10), Pixel{0, 0, 255, 255}, 0));     // frame, top-left corner
    EXPECT_TRUE(Near(ReadPixel(83, 73), Pixel{0, 0, 255, 255}, 0));     // frame, bottom-right corner
    EXPECT_TRUE(Near(ReadPixel(21, 11), Pixel{0, 0, 0, 255}, 0));       // cleared buffer, opaque texture
    EXPECT_TRUE(Near(ReadPixel(52, 42), Pixel{255, 0, 0, 255}, 0));     // the painted rectangle
    EXPECT_TRUE(Near(ReadPixel(19, 10), Pixel{255, 255, 255, 255}, 0)); // outside the image
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    palette.context.EndDraw();
}

TEST_F(DrawTest, TintedAndTranslucentImagesBlend)
{
    Fill(Colour(1, 1, 1), Rect{0, 0, 64, 64});
    ImageGL image;
    Frame(0, 0, 0);
    image.New(&buffer, Rect{0, 0, 64, 64}, 1.0f);
    image.vars.alpha = 0.5f;
    RectF dst(0, 0, 64, 64);
    image.Draw(&dst, 1, nullptr, nullptr, nullptr);
    // Premultiplied white at half alpha over black.
    EXPECT_TRUE(Near(ReadPixel(32, 32), Pixel{128, 128, 128, 255}, 2));
    image.vars.alpha = 1;
    // Brightness darkens the colour while alpha is back at 1: white at 0.5 gives about 128 as
    // well, this time without any blending needed. The second rectangle starts at x 100, clear of
    // the first.
    image.SetBright(0.5f);
    RectF right(0, 100, 64, 164);
    image.Draw(&right, 1, nullptr, nullptr, nullptr);
    EXPECT_TRUE(Near(ReadPixel(132, 32), Pixel{128, 128, 128, 255}, 2));
    palette.context.EndDraw();
}

TEST_F(DrawTest, BlendStateOfAnImage)
{
    ImageGL image;
    Frame(0, 0, 0);
    image.New(&buffer, Rect{0, 0, 8, 8}, 1.0f);
    // Switched off first, so that the state seen after BeginDraw is the image's own choice.
    glDisable(GL_BLEND);
    image.BeginDraw();
    EXPECT_FALSE(glIsEnabled(GL_BLEND)); // opaque, untinted, no blend flag
    image.EndDraw();
    // An alpha below 1 is enough to turn blending on, even though the blend flag is not set.
    image.vars.alpha = 0.5f;
    image.BeginDraw();
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    GLint src = 0, dst = 0;
    glGetIntegerv(GL_BLEND_SRC_RGB, &src);
    glGetIntegerv(GL_BLEND_DST_RGB, &dst);
    // The source factor is GL_ONE because the colours are already multiplied by alpha;
    // GL_SRC_ALPHA would apply it twice and darken the image.
    EXPECT_EQ(src, GL_ONE);
    EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
    image.EndDraw();
    image.alphaOnly = 1;
    // The colour mask is lasting GL state. If this draw left a channel masked, later drawing and
    // clears would silently lose it, so all four must be on again afterwards. The cast picks the
    // RectF overload for a null destination.
    image.Draw(static_cast<const RectF*>(nullptr), 1, nullptr, nullptr, nullptr);
    GLboolean mask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_TRUE(mask[0] && mask[1] && mask[2] && mask[3]);
    palette.context.EndDraw();
}

TEST_F(DrawTest, TexturePaddingRepeatsTheLastColumnAndRow)
{
    // The buffer is larger than the 100 x 60 image taken from it. Each image pixel stores its own
    // x and y, so a texel read back tells which pixel it was copied from, and the area outside is
    // left unfilled.
    ImageBuffer b(128, 64, 32, true);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 100; ++x) {
            UInt8* p = b.pixels + (size_t(y) * 128 + size_t(x)) * 4;
            p[0] = UInt8(x);
            p[1] = UInt8(y);
            p[2] = 9;
            p[3] = 255;
        }
    ImageGL image;
    Frame(0, 0, 0);
    image.New(b.pixels, b.rowBytes, 32, Rect{0, 0, 60, 100}, 1.0f, nullptr, 0);
    // Each side is rounded up to a power of two: 100 to 128 and 60 to 64.
    EXPECT_EQ(image.Pow2TextureWidth(), 128);
    EXPECT_EQ(image.Pow2TextureHeight(), 64);
    std::vector<UInt8> tex(128 * 64 * 4);
    glBindTexture(GL_TEXTURE_2D, image.texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, tex.data());
    auto at = [&](int x, int y) { return tex.data() + (size_t(y) * 128 + size_t(x)) * 4; };
    // Filtering at the image's edge can reach one texel beyond it. Repeating the last column and
    // row there keeps foreign colours from bleeding in.
    EXPECT_EQ(at(100, 30)[0], 99); // column 100 repeats column 99
    EXPECT_EQ(at(100, 30)[1], 30);
    EXPECT_EQ(at(40, 60)[0], 40); // row 60 repeats row 59
    EXPECT_EQ(at(40, 60)[1], 59);
    EXPECT_EQ(at(100, 60)[0], 99); // the corner repeats the bottom-right pixel
    EXPECT_EQ(at(100, 60)[1], 59);
    // The last corner ends where the image does, at 100 / 128 = 0.78125 and 60 / 64 = 0.9375, so
    // the padding stays outside the drawn quad.
    EXPECT_FLOAT_EQ(image.texCoords[6], 100.0f / 128);
    EXPECT_FLOAT_EQ(image.texCoords[7], 60.0f / 64);
    palette.context.EndDraw();
}

TEST_F(DrawTest, DefaultDestinationAndFlips)
{
    // Left half red, right half green.
    Fill(Colour(1, 0, 0), Rect{0, 0, 64, 32});
    Fill(Colour(0, 1, 0), Rect{0, 32, 64, 64});
    ImageGL image;
    Frame(0, 0, 0);
    image.New(&buffer, Rect{0, 0, 64, 64}, 1.0f);
    image.Draw(static_cast<const RectF*>(nullptr), 1, nullptr, nullptr, nullptr); // (100,100)-(200,200)
    // The 64 texels are stretched over 100 pixels, so the colours meet at x 150.
    EXPECT_TRUE(Near(ReadPixel(110, 150), Pixel{255, 0, 0, 255}, 2));
    EXPECT_TRUE(Near(ReadPixel(190, 150), Pixel{0, 255, 0, 255}, 2));
    EXPECT_TRUE(Near(ReadPixel(90, 150), Pixel{0, 0, 0, 255}, 0));
    image.vars.flipHorizontal = 1;
    RectF one(10, 20, 50, 60);
    image.Draw(&one, 1, nullptr, nullptr, nullptr);
    EXPECT_TRUE(Near(ReadPixel(22, 30), Pixel{0, 255, 0, 255}, 2)); // mirrored
    EXPECT_TRUE(Near(ReadPixel(58, 30), Pixel{255, 0, 0, 255}, 2));
    // The flip flag is still set here, and the red left edge at x 222 shows that it is ignored for
    // more than one rectangle.
    RectF two[2] = {RectF(10, 220, 50, 250), RectF(60, 220, 100, 250)};
    image.Draw(two, 2, nullptr, nullptr, nullptr); // with two quads no flip
    EXPECT_TRUE(Near(ReadPixel(222, 30), Pixel{255, 0, 0, 255}, 2));
    palette.context.EndDraw();
}

TEST_F(DrawTest, DrawArrayRestoresABoundBuffer)
{
    ImageGL image;
    Frame(0, 0, 0);
    image.New(&buffer, Rect{0, 0, 8, 8}, 1.0f);
    GLuint name = 0;
    glGenBuffers(1, &name);
    // While a buffer is bound, GL takes vertex pointers as offsets into it, so drawing from main
    // memory must unbind it for a moment. The caller's binding has to be back afterwards.
    glBindBuffer(GL_ARRAY_BUFFER, name);
    RectF dst(0, 0, 8, 8);
    image.Draw(&dst, 1, nullptr, nullptr, nullptr);
    GLint bound = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(GLuint(bound), name);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDeleteBuffers(1, &name);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    palette.context.EndDraw();
}

TEST_F(DrawTest, LoadFromPngAndMissingFile)
{
    // Starts all zero; the loop then sets green to 200 and alpha to 255 in every pixel.
    std::vector<UInt8> rgba(100 * 60 * 4, 0);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i + 1] = 200;
        rgba[i + 3] = 255;
    }
    const std::string path = "gl_load_test.png";
    // Success is 1 for SavePNG but 0 for Load, which answers -1 on failure.
    ASSERT_EQ(SavePNG(path.c_str(), rgba.data(), 100, 60, 0, nullptr, 0), 1);
    ImageBuffer shared(1024, 1024, 32, true);
    ImageGL image;
    Frame(0, 0, 0);
    ASSERT_EQ(image.Load(&shared, path.c_str(), 1, 1.0f), 0);
    // The size is that of the picture in the file, not of the 1024 x 1024 buffer passed to Load.
    EXPECT_EQ(image.Width(), 100);
    EXPECT_EQ(image.Height(), 60);
    RectF dst(0, 0, 60, 100);
    image.Draw(&dst, 1, nullptr, nullptr, nullptr);
    EXPECT_TRUE(Near(ReadPixel(50, 30), Pixel{0, 200, 0, 255}, 1));
    const GLuint texture = image.texture;
    // A failed load must leave the image as it was, with the same texture name and size, so the
    // earlier picture can still be drawn.
    EXPECT_EQ(image.Load(&shared, "missing.png", 1, 1.0f), -1);
    EXPECT_EQ(image.Width(), 100);
    EXPECT_EQ(image.texture, texture);
    std::remove(path.c_str());
    palette.context.EndDraw();
}

TEST_F(DrawTest, ClipRectGLBoxesAndClippedDrawing)
{
    // Identity projection in a 200 x 100 viewport.
    palette.context.BeginDraw(-1, -1);
    const glm::mat4 identity(1.0f);
    SetProjectionMatrixGL(&identity[0][0]);
    glViewport(0, 0, 200, 100);
    // Under an identity projection the rectangle is in clip space, where y runs up, so top is 1
    // and bottom -1. It spans all of clip space and gives the whole 200 x 100 viewport.
    ClipRectGL(Rect{1, -1, -1, 1});
    GLint box[4];
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(box[0], 0);
    EXPECT_EQ(box[1], 0);
    EXPECT_EQ(box[2], 200);
    EXPECT_EQ(box[3], 100);
    // The frame projection of a 32 x 128 area in a window of the same size.
    glViewport(0, 0, 32, 128);
    const LetterboxGL b = Letterbox(32, 128, 32, 128);
    SetProjectionMatrixGL(&b.projection[0][0]);
    ClipRectGL(Rect{0, 0, 128, 32});
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(box[0], 0);
    EXPECT_EQ(box[1], 0);
    EXPECT_EQ(box[2], 32);
    EXPECT_EQ(box[3], 128);
    ClipRectGL(Rect{0, 0, 32, 32});
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(box[0], 0);
    // Scissor boxes are measured from the bottom: the top 32 rows of 128 start at 128 - 32 = 96.
    EXPECT_EQ(box[1], 96);
    EXPECT_EQ(box[2], 32);
    EXPECT_EQ(box[3], 32);
    palette.context.EndDraw();

    // Drawing clipped to a box in the palette.
    Fill(Colour(1, 1, 0), Rect{0, 0, 64, 64});
    ImageGL image;
    // Frame calls BeginDraw, which sets up the palette's own projection and viewport again after
    // the ones tried out above.
    Frame(0, 0, 0);
    image.New(&buffer, Rect{0, 0, 64, 64}, 1.0f);
    // Has to follow Frame, since BeginDraw sets a clip box of its own. Columns 30 to 49 and rows
    // 20 to 39 remain drawable, and the pixels tested lie just inside and just outside those
    // edges.
    ClipRectGL(Rect{20, 30, 40, 50});
    RectF all(0, 0, 256, 256);
    image.Draw(&all, 1, nullptr, nullptr, nullptr);
    EXPECT_TRUE(Near(ReadPixel(30, 20), Pixel{255, 255, 0, 255}, 0));
    EXPECT_TRUE(Near(ReadPixel(49, 39), Pixel{255, 255, 0, 255}, 0));
    EXPECT_TRUE(Near(ReadPixel(29, 20), Pixel{0, 0, 0, 255}, 0));
    EXPECT_TRUE(Near(ReadPixel(50, 39), Pixel{0, 0, 0, 255}, 0));
    EXPECT_TRUE(Near(ReadPixel(30, 40), Pixel{0, 0, 0, 255}, 0));
    palette.context.EndDraw();
}

TEST_F(DrawTest, LetterboxBandsStayUndrawn)
{
    // A 128 x 256 logical area in the 256 x 256 window: 64-pixel bands left and right.
    Frame(0, 0, 0);
    // Changes the logical size within the same frame. The scale is the smaller of 256 / 128 and
    // 256 / 256, so 1, and the area covers columns 64 to 191. The bands keep the black that Frame
    // cleared.
    palette.context.BeginDraw(128, 256);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT); // only the clip box: the letterboxed area
    EXPECT_TRUE(Near(ReadPixel(63, 100), Pixel{0, 0, 0, 255}, 0));
    EXPECT_TRUE(Near(ReadPixel(64, 100), Pixel{255, 0, 0, 255}, 0));
    EXPECT_TRUE(Near(ReadPixel(191, 100), Pixel{255, 0, 0, 255}, 0));
    EXPECT_TRUE(Near(ReadPixel(192, 100), Pixel{0, 0, 0, 255}, 0));
    palette.context.EndDraw();
}

TEST_F(DrawTest, LineOfTextAndScreenshot)
{
    FT_Face face = LoadFont(FontPath().c_str());
    ASSERT_NE(face, nullptr) << FontPath();
    ImageBuffer text(256, 64, 32, true);
    text.paintColor = Colour(1, 1, 1);
    ASSERT_EQ(DrawText(&text, "Tarn \xE2\x96\x88", face, 32, 8, 44, 0), 0);
    ImageGL image;
    Frame(0, 0, 0.5f);
    image.New(&text, Rect{0, 0, 64, 256}, 1.0f);
    // Without the blend flag the unpainted part of the buffer would be drawn as opaque black, as
    // in the first test, and hide the blue background.
    image.blend = 1;
    // The same size as the buffer, so text row 0 falls on window row 100.
    RectF dst(100, 0, 164, 256);
    image.Draw(&dst, 1, nullptr, nullptr, nullptr);
    // Ink somewhere in the word, the background above it, the block solid.
    int ink = 0;
    // Adds one for each pixel with red above 200. The background has no red, so only the text can
    // count.
    for (int y = 100; y < 164; ++y)
        for (int x = 0; x < 120; ++x)
            ink += ReadPixel(x, y)[0] > 200;
    EXPECT_GT(ink, 100);
    EXPECT_TRUE(Near(ReadPixel(8, 105), Pixel{0, 0, 128, 255}, 1));
    // The text starts at 8; adding the width of what precedes the block, plus 5, lands inside the
    // block and off its softened edge.
    const int blockX = 8 + DrawTextWidth("Tarn ", face, 32) + 5;
    EXPECT_TRUE(Near(ReadPixel(blockX, 100 + 30), Pixel{255, 255, 255, 255}, 0));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // A screenshot of the palette for inspection.
    std::vector<UInt8> shot(size_t(kSize) * kSize * 4), flipped(shot.size());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Read before EndDraw, because the back buffer's contents are undefined after a swap.
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, shot.data());
    // GL returns the bottom row first while a PNG starts at the top, so row 0 is copied from row
    // 255, and so on.
    for (int y = 0; y < kSize; ++y)
        std::memcpy(&flipped[size_t(y) * kSize * 4], &shot[size_t(kSize - 1 - y) * kSize * 4],
                    size_t(kSize) * 4);
    EXPECT_EQ(SavePNG("gl_palette_screenshot.png", flipped.data(), kSize, kSize, 0, nullptr, 0), 1);
    palette.context.EndDraw();
    FT_Done_Face(face);
}

} // namespace

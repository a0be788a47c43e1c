// Push buttons drawn into a palette and read back: the three-part frame, its
// shadow and press states, and the rendered titles.
#include "display/gl/GLTestKit.h"

#include <string>

#include "NQ_ButtonsGL.h"
#include "NQ_FreeType.h"
#include "NQ_ImageBuffer.h"
#include "NQ_ImageGL.h"

namespace {

// Draws push buttons through the palette's GL context and compares pixels read back, then checks
// the sizes of rendered title images. The frame tests replace the cap, middle and title images
// with flat colours, so a pixel's colour tells which picture was drawn there. The title tests use
// a real font and a shared image buffer instead. Both fixtures set fields of the global mainGUI
// before drawing and reset them in TearDown, so that one test's look does not reach the next.
RGBAColorF Colour(float r, float g, float b)
{
    RGBAColorF c;
    c.red = r;
    c.green = g;
    c.blue = b;
    c.alpha = 1;
    return c;
}

const Pixel kWhite{255, 255, 255, 255}, kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kCyan{0, 255, 255, 255},
    kBlue{0, 0, 255, 255}, kBlack{0, 0, 0, 255};
// Black at 0.15 over white.
const Pixel kShadow{217, 217, 217, 255};

// The look the tests change, put back for the next one.
void ResetLook()
{
    mainGUI.imageScale = 1.0f;
    mainGUI.buttonTitleOffset = PointF{1.0f, 1.0f};
}

// Caps 10 wide (red, blue) and a middle 16 wide whose halves are green and
// cyan, so that each middle piece shows where it starts and ends.
class ButtonsTest : public GLFixture
{
  protected:
    ImageBuffer buffer{64, 64, 32, true};
    ButtonGL button;

    void SetUp() override
    {
        GLFixture::SetUp();
        // A skip in the base SetUp only returns from that function, so without this check the GL
        // calls below would still run.
        if (IsSkipped()) return;
        Frame(1, 1, 1);
        Picture(mainGUI.buttonImages[0], 10, kRed, kRed);
        Picture(mainGUI.buttonImages[1], 16, kGreen, kCyan);
        Picture(mainGUI.buttonImages[2], 10, kBlue, kBlue);
        Picture(button.titleImage, 20, kBlack, kBlack, 10);
        mainGUI.buttonTitleOffset = PointF{40.0f, 1.0f};
        // Top, left, bottom, right: 100 wide and 40 high, so the button's centre is (v 40, h 50).
        button.bounds = Rect{20, 0, 60, 100};
    }

    void TearDown() override
    {
        if (!IsSkipped()) {
            // These images live in the global mainGUI and outlive the fixture, so their textures
            // are released here, before drawing ends.
            for (ImageGL& image : mainGUI.buttonImages)
                image.Dispose();
            button.titleImage.Dispose();
            palette.context.EndDraw();
        }
        ResetLook();
        GLFixture::TearDown();
    }

    // Paints the two halves into the buffer and makes the texture from that rectangle. For width
    // 16 the colours meet at column 8; an odd width gives the extra column to the right half.
    void Picture(ImageGL& image, int width, const Pixel& left, const Pixel& right, int height = 20)
    {
        buffer.Clear();
        buffer.paintColor = Colour(float(left[0]) / 255, float(left[1]) / 255, float(left[2]) / 255);
        buffer.PaintRect(Rect{0, 0, SInt16(height), SInt16(width / 2)});
        buffer.paintColor = Colour(float(right[0]) / 255, float(right[1]) / 255, float(right[2]) / 255);
        buffer.PaintRect(Rect{0, SInt16(width / 2), SInt16(height), SInt16(width)});
        image.New(&buffer, Rect{0, 0, SInt16(height), SInt16(width)}, 1.0f);
    }

    // A pixel on the button's middle row.
    static Pixel Row(int x) { return ReadPixel(x, 40); }
};

TEST_F(ButtonsTest, MiddlePiecesFillTheSpaceBetweenTheCaps)
{
    struct Case
    {
        // The left edge is 0, so this is also the button's width. Less the two 10-pixel caps, 100
        // leaves 80, exactly five middle pieces of 16, and 105 leaves 85, five pieces and 5 pixels
        // over.
        SInt16 right;
        std::vector<std::pair<int, Pixel>> pixels;
    };
    const Case cases[] = {
        // Exact fit: pieces at 10-26, 26-42, 42-58, 58-74, 74-90.
        {100,
         {{0, kRed},
          {9, kRed},
          {10, kGreen},
          {17, kGreen},
          {18, kCyan},
          {25, kCyan},
          {26, kGreen},
          {42, kGreen},
          {58, kGreen},
          {73, kCyan},
          {74, kGreen},
          {89, kCyan},
          {90, kBlue},
          {99, kBlue}}},
        // One more piece squeezed into 90-95.
        {105, {{74, kGreen}, {89, kCyan}, {90, kGreen}, {94, kCyan}, {95, kBlue}, {104, kBlue}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.right);
        Frame(1, 1, 1);
        button.bounds.right = c.right;
        button.Draw();
        for (const auto& [x, want] : c.pixels)
            EXPECT_TRUE(Near(Row(x), want, 0)) << "at " << x;
    }
}

TEST_F(ButtonsTest, ShadowPressedAndDisabledFaces)
{
    struct Case
    {
        const char* name;
        UInt8 enabled, pressed;
        std::vector<std::pair<Point, Pixel>> pixels; // (v, h)
    };
    // The title, 20 wide and 10 high, centred on (v 40, h 50) starts at (35, 40); the offset moves
    // it to (75, 41), and pressing adds 1 each way. Pressed colours are 255 * 0.75 = 191. Disabled
    // paint is a quarter strength over white, so black also gives 191, and no shadow appears.
    const Case cases[] = {
        {"enabled",
         1,
         0,
         {{{40, 0}, kRed},
          {{40, 99}, kBlue},
          {{40, 102}, kShadow},
          {{40, 103}, kWhite},
          {{62, 50}, kShadow},
          {{63, 50}, kWhite},
          {{23, 101}, kShadow},
          {{22, 101}, kWhite}, // the shadow starts 3 below the face
          {{61, 2}, kWhite},   // and 3 right of it
          {{61, 3}, kShadow},
          {{75, 41}, kBlack}, // title: 1 right of, 40 below the centre
          {{84, 60}, kBlack},
          {{75, 40}, kWhite},
          {{74, 41}, kWhite},
          {{85, 60}, kWhite},
          {{84, 61}, kWhite}}},
        {"pressed",
         1,
         1,
         {{{40, 0}, kWhite},
          {{40, 1}, Pixel{191, 0, 0, 255}},
          {{40, 10}, Pixel{191, 0, 0, 255}},
          {{40, 100}, Pixel{0, 0, 191, 255}},
          {{40, 102}, kShadow}, // the shadow does not move
          {{40, 103}, kWhite},
          {{75, 41}, kWhite},
          {{76, 42}, kBlack},
          {{85, 61}, kBlack}}},
        {"disabled",
         0,
         0,
         {{{40, 0}, Pixel{255, 191, 191, 255}},
          {{40, 100}, kWhite},
          {{62, 50}, kWhite},
          {{75, 41}, Pixel{191, 191, 191, 255}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Frame(1, 1, 1);
        button.enabled = c.enabled;
        button.pressed = c.pressed;
        button.Draw();
        // Points hold v first but ReadPixel takes h first. The tolerance of 2 absorbs rounding in
        // the blended colours.
        for (const auto& [at, want] : c.pixels)
            EXPECT_TRUE(Near(ReadPixel(at.h, at.v), want, 2)) << "at h " << at.h << ", v " << at.v;
    }
}

TEST_F(ButtonsTest, FramesWithoutTexturesOrWidthDrawTheTitle)
{
    ImageGL bare[3];
    button.frameImages = bare;
    button.Draw();
    // Column 5 lies where both the face and its shadow would fall, so white shows that neither was
    // drawn.
    EXPECT_TRUE(Near(Row(5), kWhite, 0));
    EXPECT_TRUE(Near(ReadPixel(41, 75), kBlack, 0));

    // Middle pieces less than a pixel wide: the frame is one squeezed piece.
    Frame(1, 1, 1);
    button.frameImages = mainGUI.buttonImages;
    // A middle piece becomes 16 * 0.05 = 0.8 pixel wide. The middle picture then covers the full
    // width, so its halves replace the red and blue caps.
    mainGUI.imageScale = 0.05f;
    button.Draw();
    EXPECT_TRUE(Near(Row(5), kGreen, 0));
    EXPECT_TRUE(Near(Row(95), kCyan, 0));
}

// The editor's look: face, size 24 and the vertical scale, adjustment and offset.
class TitleTest : public GLFixture
{
  protected:
    ImageBuffer buffer{1024, 1024, 32, true};
    FT_Face face = nullptr;

    void SetUp() override
    {
        GLFixture::SetUp();
        if (IsSkipped()) return;
        face = LoadFont(FontPath().c_str());
        ASSERT_NE(face, nullptr);
        // Only borrowed: buffer is a member of the fixture, so TearDown must clear this pointer
        // before the buffer is destroyed.
        mainGUI.imageBuff = &buffer;
        mainGUI.buttonFace = face;
        mainGUI.buttonSize = 24.0f;
        mainGUI.buttonTitleScale.v = 1.1f;
        mainGUI.buttonTitleAdjust.v = -2.0f;
        mainGUI.buttonTitleOffset.v = 40.0f;
        Frame(1, 1, 1);
    }
    void TearDown() override
    {
        if (!IsSkipped()) palette.context.EndDraw();
        mainGUI.imageBuff = nullptr;
        mainGUI.buttonFace = nullptr;
        mainGUI.buttonSize = 12.0f;
        mainGUI.buttonTitleScale.v = 1.0f;
        mainGUI.buttonTitleAdjust.v = 1.0f;
        mainGUI.buttonTitleOffset.v = 1.0f;
        GLFixture::TearDown();
    }
};

TEST_F(TitleTest, RenderedTitleSize)
{
    ButtonGL b;
    b.SetTitle("Levels");
    b.Render();
    // 24 * 1.1 = 26.4, cut to 26.
    EXPECT_EQ(b.titleImage.Height(), 26);
    EXPECT_EQ(b.titleImage.Width(), DrawTextWidth("Levels", face, 24) + 9);
    EXPECT_TRUE(b.titleImage.HasTexture());
    EXPECT_EQ(b.titleImage.blend, 1);
    b.titleImage.Dispose();
}

TEST_F(TitleTest, MacRomanTitleShowsItsAccent)
{
    ButtonGL plain, accented;
    plain.SetTitle("Caf");
    accented.SetTitle("Caf\x8E"); // "Café" in Mac Roman
    plain.Render();
    accented.Render();
    // Read as UTF-8, a lone 8E byte would be skipped and both widths would be equal, so this fails
    // if the title is not converted first.
    EXPECT_GT(accented.titleImage.Width(), plain.titleImage.Width());
    EXPECT_EQ(accented.titleImage.Width(), DrawTextWidth("Caf\xC3\xA9", face, 24) + 9);
    plain.titleImage.Dispose();
    accented.titleImage.Dispose();
}

TEST_F(TitleTest, TitleImageIsCutToTheBuffer)
{
    struct Case
    {
        SInt16 size;
        SInt16 height;
    };
    // Heights are size * 1.1: 400 gives 440, which fits, while 1000 gives 1100 and is cut to the
    // buffer's 1024. Twenty W's are too wide at either size.
    for (const Case c : {Case{400, 440}, Case{1000, 1024}}) {
        SCOPED_TRACE(c.size);
        ButtonGL b;
        b.SetTitle("WWWWWWWWWWWWWWWWWWWW");
        b.titleSize = c.size;
        b.Render();
        EXPECT_EQ(b.titleImage.Width(), 1024);
        EXPECT_EQ(b.titleImage.Height(), c.height);
        b.titleImage.Dispose();
    }
}

TEST_F(TitleTest, NoBufferRendersNothing)
{
    ImageGL image;
    mainGUI.imageBuff = nullptr;
    // Without the shared buffer the call gives back an empty rectangle and leaves the image
    // without a texture.
    const Rect r = RenderButtonTitle(&image, "Levels", 24);
    EXPECT_EQ(r.right, 0);
    EXPECT_EQ(r.bottom, 0);
    EXPECT_FALSE(image.HasTexture());
}

} // namespace

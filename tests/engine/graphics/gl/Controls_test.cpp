// Check boxes, radio buttons and text fields drawn into a palette and read
// back.
#include "display/gl/GLTestKit.h"

#include <string>
#include <vector>

#include "NQ_ControlsGL.h"
#include "NQ_FreeType.h"
#include "NQ_Globals.h"
#include "NQ_ImageBuffer.h"
#include "NQ_ImageGL.h"

namespace {

const Pixel kWhite{255, 255, 255, 255}, kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kBlack{0, 0, 0, 255};
// Black at 0.15 over white.
const Pixel kShadow{217, 217, 217, 255};

class ControlsGLTest : public GLFixture
{
  protected:
    ImageBuffer buffer{1024, 1024, 32, true};
    FT_Face face = nullptr;
    Rect savedMain;

    void SetUp() override
    {
        GLFixture::SetUp();
        if (IsSkipped()) return;
        face = LoadFont(FontPath().c_str());
        ASSERT_NE(face, nullptr);
        savedMain = mainRECT;
        mainRECT = Rect{0, 0, 480, 640};
        Frame(1, 1, 1);
    }
    void TearDown() override
    {
        if (!IsSkipped()) {
            for (ImageGL* image : {&mainGUI.checkImages[0], &mainGUI.checkImages[1], &mainGUI.radioImages[0],
                                   &mainGUI.radioImages[1]})
                image->Dispose();
            palette.context.EndDraw();
            mainRECT = savedMain;
        }
        mainGUI.imageBuff = nullptr;
        mainGUI.checkFace = nullptr;
        mainGUI.fieldFace = nullptr;
        selectedCONTROL = nullptr;
        GLFixture::TearDown();
    }

    // Texts in black, through the field face.
    void FieldText()
    {
        mainGUI.imageBuff = &buffer;
        mainGUI.fieldFace = face;
        buffer.paintColor.red = buffer.paintColor.green = buffer.paintColor.blue = 0;
        buffer.paintColor.alpha = 1;
    }

    // A solid picture, made through the image buffer.
    void Picture(ImageGL& image, int width, int height, float r, float g, float b)
    {
        buffer.Clear();
        buffer.paintColor.red = r;
        buffer.paintColor.green = g;
        buffer.paintColor.blue = b;
        buffer.paintColor.alpha = 1;
        buffer.PaintRect(Rect{0, 0, SInt16(height), SInt16(width)});
        image.New(&buffer, Rect{0, 0, SInt16(height), SInt16(width)}, 1.0f);
    }
};

// Boxes 12 x 12 (red off, blue on), a black title 20 x 10, bounds 40 high
// from (v 20, h 10): the check box's box at the top, the radio button's
// centred; both titles centred, 4 pixels right of the box, over a shadow.
TEST_F(ControlsGLTest, CheckBoxAndRadioButton)
{
    Picture(mainGUI.checkImages[0], 12, 12, 1, 0, 0);
    Picture(mainGUI.checkImages[1], 12, 12, 0, 0, 1);
    Picture(mainGUI.radioImages[0], 12, 12, 1, 0, 0);
    Picture(mainGUI.radioImages[1], 12, 12, 0, 0, 1);
    CheckboxGL check;
    RadioGL radio;
    for (ControlGL* c : std::vector<ControlGL*>{&check, &radio}) {
        c->bounds = Rect{20, 10, 60, 150};
        Picture(c->titleImage, 20, 10, 0, 0, 0);
    }

    struct Case
    {
        const char* name;
        ControlGL* control;
        SInt16 value;
        std::vector<std::pair<Point, Pixel>> pixels; // (v, h)
    };
    const Case cases[] = {
        {"check box off",
         &check,
         0,
         {{{20, 10}, kRed}, {{31, 21}, kRed}, {{32, 15}, kWhite}, {{40, 15}, kWhite}}},
        {"check box on", &check, 1, {{{20, 10}, kBlue}, {{31, 21}, kBlue}, {{32, 15}, kWhite}}},
        {"radio button off",
         &radio,
         0,
         {{{33, 15}, kWhite}, {{34, 10}, kRed}, {{45, 21}, kRed}, {{46, 15}, kWhite}}},
        {"radio button on", &radio, 1, {{{34, 10}, kBlue}, {{45, 21}, kBlue}, {{25, 15}, kWhite}}},
    };
    // The title, the same for every case: 4 pixels right of the 12-pixel box.
    const std::vector<std::pair<Point, Pixel>> title = {
        {{35, 26}, kBlack},  {{44, 45}, kBlack},  {{40, 25}, kWhite}, {{34, 30}, kWhite},
        {{46, 30}, kShadow}, {{40, 47}, kShadow}, {{35, 47}, kWhite}, {{47, 28}, kWhite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Frame(1, 1, 1);
        c.control->value = c.value;
        c.control->Draw();
        for (const auto& [at, want] : c.pixels)
            EXPECT_TRUE(Near(ReadPixel(at.h, at.v), want, 2)) << "box at h " << at.h << ", v " << at.v;
        for (const auto& [at, want] : title)
            EXPECT_TRUE(Near(ReadPixel(at.h, at.v), want, 2)) << "title at h " << at.h << ", v " << at.v;
    }
    check.titleImage.Dispose();
    radio.titleImage.Dispose();
}

// Rendering converts the Mac Roman title and sizes the control around it.
TEST_F(ControlsGLTest, RenderedTitleResizesTheControl)
{
    Picture(mainGUI.checkImages[0], 12, 12, 1, 0, 0);
    mainGUI.imageBuff = &buffer;
    mainGUI.checkFace = face;
    CheckboxGL check;
    check.bounds = Rect{20, 10, 60, 30};
    check.SetTitle("Caf\x8E"); // "Café"
    check.Render();
    const SInt32 margin = SInt32(mainGUI.checkSize / 8);
    EXPECT_EQ(check.titleImage.Width(), DrawTextWidth("Caf\xC3\xA9", face, mainGUI.checkSize) + 3 * margin);
    EXPECT_EQ(check.titleImage.Height(), SInt16(mainGUI.buttonSize * mainGUI.buttonTitleScale.v));
    EXPECT_EQ(check.bounds.right, 10 + 12 + check.titleImage.Width() + 8);
    check.titleImage.Dispose();
}

// A static text's image is at least as wide as its rectangle and grows with
// its scale.
TEST_F(ControlsGLTest, StaticTextSize)
{
    FieldText();
    StaticTextGL text;
    text.textRect = Rect{10, 10, 30, 60};
    text.text = "Caf\x8E";
    struct Case
    {
        float scale;
        SInt16 width;
    };
    const SInt16 wide = SInt16(DrawTextWidth("Caf\xC3\xA9", face, 24.0f) + 12);
    for (const Case c : {Case{1.0f, 50}, Case{2.0f, wide}}) {
        SCOPED_TRACE(c.scale);
        text.textScale = c.scale;
        text.Render();
        EXPECT_EQ(text.textImage.Width(), c.width);
        EXPECT_EQ(text.textImage.Height(), 20);
        EXPECT_EQ(text.textImage.blend, 1);
    }
    text.textImage.Dispose();
}

TEST_F(ControlsGLTest, LongTextFieldIsCutToTheBuffer)
{
    FieldText();
    TextFieldGL field;
    field.bounds = Rect{20, 10, 44, 210};
    field.textRect = Rect{24, 14, 40, 206};
    field.text = std::string(2000, 'W');
    field.Render();
    EXPECT_EQ(field.textImage.Width(), buffer.Width());
    EXPECT_EQ(field.textImage.Height(), 16);
    // Selected, the text slides left to show the caret at its end.
    field.Select();
    for (UInt8 selected : {0, 1}) {
        SCOPED_TRACE(int(selected));
        selectedCONTROL = selected ? &field : nullptr;
        Frame(1, 1, 1);
        field.Draw();
        // Text inside the text rectangle, and clipped to it. Selected, the
        // caret lies past what the buffer could hold: the field shows blank.
        int dark = 0;
        for (int x = 14; x < 206; ++x)
            dark += ReadPixel(x, 32)[0] < 128;
        EXPECT_EQ(dark > 10, selected == 0) << dark;
        EXPECT_TRUE(Near(ReadPixel(207, 32), kWhite, 0));
        EXPECT_TRUE(Near(ReadPixel(13, 32), kWhite, 0));
        EXPECT_TRUE(Near(ReadPixel(100, 23), kWhite, 0));
    }
    field.textImage.Dispose();
}

TEST_F(ControlsGLTest, TextFieldShowsItsText)
{
    FieldText();
    TextFieldGL field;
    field.bounds = Rect{20, 10, 44, 210};
    field.textRect = Rect{24, 14, 40, 206};
    field.text = "IIII";
    field.Render();
    Frame(1, 1, 1);
    field.Draw();
    int dark = 0;
    for (int x = 14; x < 60; ++x)
        for (int y = 24; y < 40; ++y)
            dark += ReadPixel(x, y)[0] < 128;
    EXPECT_GT(dark, 20);
    field.textImage.Dispose();
}

} // namespace

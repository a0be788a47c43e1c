// The text field's keys and presses, and the static text's failure without
// an image buffer.
#include "ControlsKit.h"

#include <cstdlib>
#include <string>

#include "NQ_FreeType.h"
#include "NQ_ImageBuffer.h"

using namespace controls_kit;

namespace {

// Feeds a text field keys and button states pass by pass and checks its text, caret, sounds and
// blink, along with the shared press and selection pointers. Selection decides which field gets
// typed and pasted text, so a test selects the field first, then sets the caret, then types. Text
// is measured with a real font, loaded on the first call and kept for the whole run, because some
// checks compare pixel positions. The last test takes the image buffer away and expects rendering
// to end the process.
FT_Face TitleFace()
{
    static FT_Face face = [] {
        const char* bundle = std::getenv("TARN_BUNDLE");
        const std::string path =
            std::string(bundle ? bundle : ".") + "/Contents/Resources/Fonts/DejaVuSans.ttf";
        return LoadFont(path.c_str());
    }();
    return face;
}

// A selected field with both sounds, measured with the bundle's face so that
// the caret moves with the text.
class TextFieldTest : public ControlsTest
{
  protected:
    ImageBuffer buffer{64, 64, 32, true};
    ALSound typeSound, eraseSound;
    TextFieldGL field;

    void SetUp() override
    {
        ControlsTest::SetUp();
        // A fatal failure here skips the test body, but TearDown still runs and clears the
        // pointers.
        ASSERT_NE(TitleFace(), nullptr);
        mainGUI.imageBuff = &buffer;
        mainGUI.fieldFace = TitleFace();
        field.bounds = Rect{0, 0, 20, 200};
        field.textRect = Rect{2, 4, 18, 196};
        field.typeSound = &typeSound;
        field.eraseSound = &eraseSound;
    }
    void TearDown() override
    {
        // The buffer is a member of the fixture, so mainGUI has to let go of it before the fixture
        // is destroyed.
        mainGUI.imageBuff = nullptr;
        mainGUI.fieldFace = nullptr;
        ControlsTest::TearDown();
    }

    // Selects the field with the text and the caret, as a press would leave it.
    void Start(const char* text, int caret)
    {
        field.text = text;
        field.Select();
        // Set after Select, so that it holds whatever Select does with the caret.
        field.caret = SInt16(caret);
    }
    // One pass per key, the button up and the pointer away.
    void Type(const std::string& keys)
    {
        for (char k : keys) {
            UserInput in = Input(0, 500, 500);
            EXPECT_EQ(field.HandleInput(&in, k), &field);
        }
    }
};

TEST_F(TextFieldTest, Keys)
{
    struct Case
    {
        const char* name;
        const char* text;
        int caret;
        std::string keys;
        const char* wantText;
        int wantCaret;
        int wantSounds;
    };
    // Some control bytes are editing keys: 08 erases before the caret, 7F after it, and 1C to 1F
    // go left, right, to the start and to the end. A sound is expected for each change of the
    // text, none for a move or for erasing at an edge: left then delete turns "ab" into "a" with 1
    // sound. The last two rows tell which other bytes are typed and which are ignored.
    const Case cases[] = {
        {"backspace at the end", "abc", 3, "\x08", "ab", 2, 1},
        {"delete at the end does nothing", "ab", 2, "\x7F", "ab", 2, 0},
        {"left arrow then delete", "ab", 2, "\x1C\x7F", "a", 1, 1},
        {"backspace at the start does nothing", "abc", 0, "\x08", "abc", 0, 0},
        {"delete in the middle keeps the caret", "abc", 1, "\x7F", "ac", 1, 1},
        {"right arrow stops at the end", "abc", 2, "\x1D\x1D\x1D", "abc", 3, 0},
        {"left arrow stops at the start", "abc", 1, "\x1C\x1C", "abc", 0, 0},
        {"up arrow to the start", "abc", 1, "\x1E", "abc", 0, 0},
        {"down arrow to the end", "abc", 1, "\x1F", "abc", 3, 0},
        {"typing inserts at the caret", "abc", 1, "xy", "axybc", 3, 2},
        {"control and high bytes are typed too", "", 0, "\x02\x05\x0A\x8E", "\x02\x05\x0A\x8E", 4, 4},
        {"the ignored keys", "abc", 1, "\x01\x03\x04\x09\x0B\x0C\x0D\x1B", "abc", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sounds.clear();
        Start(c.text, c.caret);
        // Starts away from 0, so the check below shows that the pass set it back, even for keys
        // that change nothing.
        field.blink = 5;
        Type(c.keys);
        EXPECT_EQ(field.text, c.wantText);
        EXPECT_EQ(field.caret, c.wantCaret);
        EXPECT_EQ(int(sounds.size()), c.wantSounds);
        EXPECT_EQ(field.blink, 0);
    }
}

// A sound plays at the centre of the caret as it stood before the key.
TEST_F(TextFieldTest, SoundsPlayWhereTheCaretWas)
{
    for (char key : {'\x08', 'w'}) {
        SCOPED_TRACE(int(key));
        sounds.clear();
        Start("abcdef", 6);
        const Rect before = field.GetCaret();
        Type(std::string(1, key));
        ASSERT_EQ(sounds.size(), 1u);
        EXPECT_EQ(sounds[0].h, before.left + (before.right - before.left) / 2);
        EXPECT_EQ(sounds[0].v, before.top + (before.bottom - before.top) / 2);
        // The caret has to have moved, or the two checks above could not tell the place before the
        // key from the one after it.
        EXPECT_NE(field.GetCaret().left, before.left);
    }
}

TEST_F(TextFieldTest, UnsetSoundsStaySilent)
{
    field.typeSound = nullptr;
    field.eraseSound = nullptr;
    Start("abc", 3);
    // "abc" loses c, gains x, and delete finds nothing at the end. A hex digit straight after an
    // escape would be read as part of it; x is not one.
    Type("\x08x\x7F");
    EXPECT_EQ(field.text, "abx");
    EXPECT_TRUE(sounds.empty());
}

TEST_F(TextFieldTest, AFieldThatIsNotSelectedIgnoresKeys)
{
    field.text = "abc";
    field.caret = 1;
    TextFieldGL other;
    other.Select();
    // Type also expects the field itself back, so an enabled field reports the pass even when the
    // keys are not for it.
    Type("x\x08");
    EXPECT_EQ(field.text, "abc");
    EXPECT_EQ(field.caret, 1);
    EXPECT_TRUE(sounds.empty());

    field.enabled = 0;
    field.Select();
    UserInput in = Input(0, 500, 500);
    // Selected but disabled: the key is dropped and the field does not report itself.
    EXPECT_EQ(field.HandleInput(&in, 'x'), nullptr);
    EXPECT_EQ(field.text, "abc");
}

TEST_F(TextFieldTest, PressSelectsAndPutsTheCaretAtTheEnd)
{
    field.text = "hello";
    UserInput in = Input(1, 50, 10);
    EXPECT_EQ(field.HandleInput(&in, 0), &field);
    EXPECT_EQ(selectedCONTROL, &field);
    EXPECT_EQ(pressedCONTROL, &field);
    EXPECT_EQ(navCONTROL, &field);
    // The end of the text, not the letter under the pointer at h 50.
    EXPECT_EQ(field.caret, 5);
    EXPECT_EQ(TextFieldGL::firstControl, &field);
    in = Input(0, 50, 10);
    field.HandleInput(&in, 0);
    EXPECT_EQ(pressedCONTROL, nullptr);
    EXPECT_EQ(TextFieldGL::firstControl, nullptr);
    // A press request is not for text fields.
    selectedCONTROL = nullptr;
    field.Press(1);
    in = Input(0, 500, 500);
    // A slider would turn such a pass into a press at its thumb; here the input stays as it was
    // and nothing is selected.
    field.HandleInput(&in, 0);
    EXPECT_EQ(in.state, 0);
    EXPECT_EQ(selectedCONTROL, nullptr);
}

TEST_F(TextFieldTest, PastingGoesToTheSelectedField)
{
    PasteTextGL("lost"); // nothing selected
    field.text = "ad";
    field.Select();
    field.caret = 1;
    PasteTextGL("bc");
    EXPECT_EQ(field.text, "abcd");
    // Inserted between a and d, with the caret moved past the new text: 1 + 2.
    EXPECT_EQ(field.caret, 3);
    EXPECT_TRUE(sounds.empty());

    ButtonGL button; // a selected control that is not a field
    // selectedCONTROL may hold a control of another kind, so pasting has to tell fields from the
    // rest.
    selectedCONTROL = &button;
    PasteTextGL("x");
    EXPECT_EQ(field.text, "abcd");
}

// The caret is a 16-bit index: the text stops growing where it cannot follow.
TEST_F(TextFieldTest, TextStopsAtTheLongestTheCaretReaches)
{
    field.Select();
    const std::string big(40000, 'a');
    // The text is cut at 32767, the largest SInt16, rather than refused as a whole.
    field.InsertText(big.c_str());
    EXPECT_EQ(field.text.size(), 32767u);
    EXPECT_EQ(field.caret, 32767);
    Type("b");
    EXPECT_EQ(field.text.size(), 32767u);
    // Erasing still works at the limit and makes room again.
    Type("\x08");
    EXPECT_EQ(field.caret, 32766);
}

TEST_F(TextFieldTest, BlinkAndAlert)
{
    field.alert = 2;
    std::string phases;
    for (int i = 0; i < 10; ++i) {
        field.Animate();
        // blink counts up to 8 and then returns to 0, nine phases in all, so one digit is enough
        // for each.
        phases += char('0' + field.blink);
    }
    EXPECT_EQ(phases, "1234567801");
    EXPECT_EQ(field.alert, 0);
}

TEST_F(TextFieldTest, OffsetIsZeroUntilTheTextOverflows)
{
    field.text = "ab";
    EXPECT_EQ(field.GetOffset(), 0);
    field.text = std::string(100, 'W');
    const SInt32 w = DrawTextWidth(field.text.c_str(), TitleFace(), mainGUI.fieldSize);
    // The text area is 196 - 4 = 192 wide. The offset is 0.6 of what sticks out, with the fraction
    // cut: a text 292 wide gives 60.
    EXPECT_EQ(field.GetOffset(), SInt16((w - 192) * 0.6));
}

using TextFieldDeathTest = TextFieldTest;

// EXPECT_EXIT runs its statement in a child process, so the exit ends only the child and the
// second check still runs. It compares both the exit code and the message on stderr. googletest
// runs suites whose names end in DeathTest before the others.
TEST_F(TextFieldDeathTest, RenderingWithoutABufferIsFatal)
{
    mainGUI.imageBuff = nullptr;
    EXPECT_EXIT(field.Render(), ::testing::ExitedWithCode(1), "mainGUI.imageBuff is nil");
    StaticTextGL text;
    EXPECT_EXIT(text.Render(), ::testing::ExitedWithCode(1), "mainGUI.imageBuff is nil");
}

} // namespace

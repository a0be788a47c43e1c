// The further GL controls: text field, static text, check box, radio button,
// list, slider, the drawn cursor and keyboard navigation.
#include "NQ_ControlsGL.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "NQP_Desktop.h"
#include "NQ_Dialogs.h"
#include "NQ_EventHandler.h"
#include "NQ_Globals.h"
#include "NQ_MacRoman.h"
#include "NQ_Menus.h"
#include "NQ_PixMaps.h"
#include "NQ_ProgramUtils.h"

// Draws GL controls and turns per-pass mouse and key input into selection, values and scroll
// positions. An input pass calls HandleInput, which claims or lets go of the global pressedCONTROL
// and moves navCONTROL; a draw pass then reads the resulting state. Text goes through Render
// first: it is drawn into the shared mainGUI.imageBuff and cut out as an image that Draw reuses,
// so changed text needs a new Render. Text fields, lists and sliders each keep a class-wide
// goodOrigin and firstControl that judge where a press began. Keyboard navigation follows the
// controls' navigation links and moves the mouse onto its target.
UInt8 TextFieldGL::goodOrigin = 1;
ControlGL* TextFieldGL::firstControl = nullptr;
UInt8 ListGL::goodOrigin = 1;
ControlGL* ListGL::firstControl = nullptr;
// One time stamp serves all lists. SelectAt also demands an unchanged selection, so the time alone
// does not make a double click.
UInt32 ListGL::lastClickTicks = 0;
UInt8 SliderGL::goodOrigin = 1;
ControlGL* SliderGL::firstControl = nullptr;

namespace {

// The caret is a 16-bit index: the text may not grow past what it can reach.
constexpr std::size_t kMaxFieldText = std::numeric_limits<SInt16>::max();

// Truncates toward zero into the 32-bit range (NaN gives 0): text widths and
// scales come from outside and a float beyond the range may not be converted.
SInt32 Trunc(double x)
{
    // NaN fails both comparisons below and would reach the cast, which is undefined for it, so it
    // is caught first.
    if (std::isnan(x)) return 0;
    if (x >= 2147483647.0) return std::numeric_limits<SInt32>::max();
    if (x <= -2147483648.0) return std::numeric_limits<SInt32>::min();
    return SInt32(x);
}

// Saturates instead of wrapping: 40000 becomes 32767. A rectangle pushed past the 16-bit range is
// cut off at the limit and does not reappear on the opposite side.
SInt16 ToS16(SInt64 x)
{
    return SInt16(
        std::clamp<SInt64>(x, std::numeric_limits<SInt16>::min(), std::numeric_limits<SInt16>::max()));
}

Rect MakeRect(SInt64 top, SInt64 left, SInt64 bottom, SInt64 right)
{
    return Rect{ToS16(top), ToS16(left), ToS16(bottom), ToS16(right)};
}

// Halves round toward zero.
Point RectCentre(const Rect& r)
{
    return Point{SInt16(r.top + (r.bottom - r.top) / 2), SInt16(r.left + (r.right - r.left) / 2)};
}

// The right and bottom edges do not belong to the rectangle, so of two rectangles that share an
// edge just one contains a point on it. An empty rectangle contains no point.
bool Inside(const Rect& r, Point p)
{
    return p.h >= r.left && p.h < r.right && p.v >= r.top && p.v < r.bottom;
}

// A text image is cut from the top-left of the shared buffer: never more than
// the buffer holds.
Rect CutToBuffer(const ImageBuffer* buffer, SInt32 height, SInt32 width)
{
    // The buffer is dereferenced unchecked; the Render functions test it for null before they come
    // here.
    return MakeRect(0, 0, std::clamp<SInt32>(height, 0, buffer->Height()),
                    std::clamp<SInt32>(width, 0, buffer->Width()));
}

// A control without a sound passes null and stays silent.
void PlayAt(ALSound* sound, Rect* where)
{
    if (!sound) return;
    PlaySound2D(sound->Buffer(0), NextALSource(1), where, 1.0f, 1.0f, 0);
}

bool HasTextures(const ImageGL* images, int count)
{
    if (!images) return false;
    for (int i = 0; i < count; ++i)
        if (!images[i].HasTexture()) return false;
    return true;
}

// The images can be shared through mainGUI and keep the colour of their last use, so both branches
// set it before drawing.
void Colour(ImageGL& image, bool alerted)
{
    if (alerted) {
        image.vars.red = mainGUI.hiliteColor.red;
        image.vars.green = mainGUI.hiliteColor.green;
        image.vars.blue = mainGUI.hiliteColor.blue;
    } else {
        image.SetBright(1.0f);
    }
}

// A three-part frame along one axis of r (across for a horizontal frame, down
// for a vertical one): the caps at both ends, then middle pieces from the
// first cap on, the last one squeezed against the second cap. Each piece
// advances `overlap` pixels less than it is long, so that neighbours overlap.
void DrawFrame(ImageGL* images, const Rect& r, float k, SInt32 overlap, bool vertical)
{
    // Example across, with no overlap: r from 0 to 100, k 1, caps of 10 and a middle of 30. The
    // caps take 0-10 and 90-100, full middle pieces take 10-40 and 40-70, and the last one is
    // squeezed from 30 pixels into 70-90.
    const SInt32 start = vertical ? r.top : r.left;
    const SInt32 end = vertical ? r.bottom : r.right;
    auto length = [&](int i) { return float(vertical ? images[i].Height() : images[i].Width()) * k; };
    auto piece = [&](int i, SInt32 from, SInt32 to) {
        const Rect p = vertical ? MakeRect(from, r.left, to, r.right) : MakeRect(r.top, from, r.bottom, to);
        images[i].Draw(&p);
    };
    const SInt32 capStart = Trunc(double(start) + length(0));
    const SInt32 capEnd = Trunc(double(end) - length(2));
    const SInt32 middle = Trunc(length(1));
    piece(0, start, capStart);
    piece(2, capEnd, end);

    // The middle run starts and ends `overlap` pixels inside the caps. With an overlap of 2 the
    // example above gives pieces at 8-38 and 36-66, then a closing one at 64-92.
    SInt32 from = capStart - overlap;
    const SInt32 limit = capEnd + overlap;
    // A middle piece no longer than the overlap would never reach the end cap.
    if (middle - overlap > 0) {
        while (from + middle < limit) {
            piece(1, from, from + middle);
            from += middle - overlap;
        }
    }
    // Drawn whatever the loop did: it closes the gap up to the end cap, and is the sole middle
    // piece when the space is short or the loop was skipped.
    piece(1, from, limit);
}

// The press handling that text fields, lists and sliders share, with the
// gesture state of their own class.
struct ClassGesture
{
    // References to the statics of the class, so one control's judgement of a press holds for its
    // siblings too. HandleInput calls Lose or Release first and NoteFirst last.
    UInt8& goodOrigin;
    ControlGL*& firstControl;

    // State 1 outside, or after a press that began where this class may not take it.
    void Lose(ControlGL* c) const
    {
        // While some control holds the press, goodOrigin stays as it is, so the pointer may leave
        // the holder and come back. If nobody holds it when the first control is asked again, the
        // press began on no taker, and dragging it onto a control of this class has no effect
        // until the release.
        c->pressed = 0;
        if (firstControl == c && !pressedCONTROL) goodOrigin = 0;
    }
    // State 0; gives the control when the release reports it.
    ControlGL* Release(ControlGL* c) const
    {
        ControlGL* result = nullptr;
        // Just the holder may clear pressedCONTROL and be reported. The class state below is reset
        // by whichever control sees state 0, ready for the next press.
        if (pressedCONTROL == c) {
            result = c->pressed ? c : nullptr;
            c->pressed = 0;
            pressedCONTROL = nullptr;
        }
        firstControl = nullptr;
        goodOrigin = 1;
        return result;
    }
    // Must run after Lose. On the first pass of a press firstControl is still null, so Lose cannot
    // spoil goodOrigin before the other controls of the class have had their chance to take the
    // press; that can happen from the second pass on.
    void NoteFirst(ControlGL* c, const UserInput* in) const
    {
        if (in->state != 0 && !firstControl) firstControl = c;
    }
};

} // namespace

// ---- text field ---------------------------------------------------------------------

TextFieldGL::TextFieldGL()
    : frameImages(mainGUI.fieldImages), hiliteImages(mainGUI.fieldHiliteImages), typeSound(nullptr),
      eraseSound(nullptr), face(nullptr), size(0.0f), textRect{0, 0, 0, 0}, caret(0), position(0), blink(0),
      alert(0)
{
    type = kTextFieldType;
}

TextFieldGL::~TextFieldGL()
{
    // The static would otherwise point at a dead control, and NoteFirst would accept no new one
    // until a release.
    if (firstControl == this) firstControl = nullptr;
}

void TextFieldGL::Animate()
{
    // Counts 0 to 8 and starts again. Draw shows the caret for 0 to 3, so it is visible for four
    // steps and hidden for five.
    blink = UInt8(blink >= 8 ? 0 : blink + 1);
    if (alert > 0) --alert;
}

void TextFieldGL::Select()
{
    selectedCONTROL = this;
    // The caret goes behind the last character, and blink 0 makes it visible at once.
    caret = SInt16(std::min(text.size(), kMaxFieldText));
    blink = 0;
}

void TextFieldGL::InsertText(const char* insert)
{
    if (!insert) return;
    // Takes as much as still fits: with 32760 characters present, at most 7 more go in. The caret
    // set at the end therefore stays within its 16 bits.
    const std::size_t n = std::min(std::strlen(insert), kMaxFieldText - std::min(text.size(), kMaxFieldText));
    // The text may have been shortened elsewhere since the caret was set, and std::string::insert
    // throws when the position lies past the end.
    const std::size_t at = std::clamp<std::size_t>(std::size_t(std::max<SInt16>(caret, 0)), 0, text.size());
    text.insert(at, insert, n);
    Render();
    caret = SInt16(at + n);
}

void PasteTextGL(const char* text)
{
    // The type test is what makes the cast valid, as the selected control may be of another class.
    // Without a selected text field the paste does nothing.
    if (selectedCONTROL && selectedCONTROL->Type() == kTextFieldType)
        static_cast<TextFieldGL*>(selectedCONTROL)->InsertText(text);
}

Rect TextFieldGL::GetCaret()
{
    const float k = mainGUI.imageScale;
    const std::size_t at = std::clamp<std::size_t>(std::size_t(std::max<SInt16>(caret, 0)), 0, text.size());
    // The caret counts MacRoman bytes, one per character. Cutting before the conversion keeps the
    // index right; in the UTF-8 text an accented letter takes several bytes and could be split.
    const std::string before = MacRomanToUTF8(std::string_view(text).substr(0, at));
    const SInt32 w = DrawTextWidth(before.c_str(), mainGUI.fieldFace, mainGUI.fieldSize * k);
    // The width is measured at the scaled size, so dividing by k brings it back to control
    // coordinates. The 4 matches the left inset used by Render. With k 2 and a measured width of
    // 60 the caret stands at textRect.left + 34 and is 4 wide.
    const SInt32 left = Trunc(double(textRect.left) + 4.0 + double(w) / double(k));
    const SInt32 width = Trunc(2.0 * double(k));
    return MakeRect(textRect.top, left, textRect.bottom, SInt64(left) + width);
}

SInt16 TextFieldGL::GetOffset()
{
    const float k = mainGUI.imageScale;
    const SInt32 w = DrawTextWidth(MacRomanToUTF8(text).c_str(), mainGUI.fieldFace, mainGUI.fieldSize * k);
    // Gives six tenths of the overflow, in scaled pixels: text 300 wide in a field of 100 at scale
    // 2 gives (300 - 200) * 0.6 = 60. Text that fits gives 0.
    const SInt32 offset = Trunc((double(w) - double(textRect.right - textRect.left) * double(k)) * 0.6);
    return offset < 0 ? 0 : ToS16(offset);
}

void TextFieldGL::Render()
{
    // Unset values are filled in once and then kept, so a later change of the mainGUI defaults
    // does not reach a field that has been rendered.
    if (!face) face = mainGUI.fieldFace;
    if (size == 0.0f) size = mainGUI.fieldSize;
    const float k = mainGUI.imageScale;
    // Measured and drawn once, in UTF-8.
    const std::string utf8 = MacRomanToUTF8(text);
    const SInt32 w = DrawTextWidth(utf8.c_str(), face, size * k);
    // The image is at least as wide as the field and grows with the text. Draw relies on the
    // surplus when it slides long text to the left.
    const SInt32 width = std::max(Trunc(double(w) + 6.0 * double(k)),
                                  Trunc(double(textRect.right - textRect.left) * double(k)));
    const SInt32 height = Trunc(double(textRect.bottom - textRect.top) * double(k));
    ImageBuffer* buffer = mainGUI.imageBuff;
    if (!buffer) {
        ErrorDialog("mainGUI.imageBuff is nil.", "TextFieldGL::Render()", 0, 1);
        return;
    }
    // Other controls draw their text into the same buffer, so what they left has to go first.
    buffer->Clear();
    DrawText(buffer, utf8.c_str(), face, size * k, textOffsetH + 4.0f,
             float(height) / 2 + mainGUI.fieldSize * k * 0.35f + textOffsetV, 0);
    textImage.New(buffer, CutToBuffer(buffer, height, width), 1.0f);
    textImage.blend = 1;
}

void TextFieldGL::DrawFrame(ImageGL* images, float alpha, bool alerted)
{
    // The height is a divisor just below, so a zero must be turned away here.
    if (!HasTextures(images, 3) || images[1].Height() <= 0) return;
    // Fits the frame to the height of the bounds: bounds 30 high with an image of 60 give 0.5, and
    // the caps shrink by the same factor.
    const float k = float(bounds.bottom - bounds.top) / float(images[1].Height());
    for (int i = 0; i < 3; ++i) {
        Colour(images[i], alerted);
        images[i].vars.alpha = alpha;
    }
    ::DrawFrame(images, bounds, k, 0, false);
}

void TextFieldGL::DrawHilite()
{
    DrawFrame(hiliteImages, 1.0f, alert != 0);
}

void TextFieldGL::Draw()
{
    if (!visible) return;
    DrawFrame(frameImages, enabled ? 1.0f : 0.33f, false);

    const float k = mainGUI.imageScale;
    const bool selected = selectedCONTROL == this;
    Rect caretRect = GetCaret();
    // The caret stays in view: the text slides left under the clip.
    const SInt32 shift = selected && caretRect.right > textRect.right ? caretRect.right - textRect.right : 0;
    ClipRectGL(textRect);
    Colour(textImage, alert != 0);
    const SInt32 left = SInt32(textRect.left) - shift;
    const Rect dest =
        MakeRect(textRect.top, left, SInt64(textRect.top) + Trunc(textImage.TextureHeight() / k),
                 SInt64(left) + Trunc(textImage.TextureWidth() / k));
    textImage.Draw(&dest);
    // The clip is global drawing state. It has to be opened again before the caret and the
    // highlight, which reaches beyond the text rectangle.
    ClipRectGL(mainRECT);

    if (selected && blink <= 3) {
        ImageGL& caretImage = mainGUI.caretImage;
        Colour(caretImage, alert != 0);
        caretRect = MakeRect(caretRect.top, SInt32(caretRect.left) - shift, caretRect.bottom,
                             SInt32(caretRect.right) - shift);
        caretImage.Draw(&caretRect);
    }
    DrawHilite();
}

void TextFieldGL::PlayAtCaret(ALSound* sound, Rect* caretRect)
{
    PlayAt(sound, caretRect);
}

ControlGL* TextFieldGL::HandleInput(UserInput* input, char key)
{
    if (!enabled) return nullptr;
    if (EmptyRect(&hitRect)) hitRect = bounds;
    const ClassGesture gesture{goodOrigin, firstControl};
    // A text field takes no press request.
    if (input->state == 1 && Inside(bounds, input->mousePoint) && goodOrigin) {
        if (!pressedCONTROL || pressedCONTROL == this) {
            pressedCONTROL = this;
            navCONTROL = this;
            Select();
        }
    } else if (input->state == 1) {
        gesture.Lose(this);
    }
    if (input->state == 0) gesture.Release(this);
    gesture.NoteFirst(this, input);

    // Taken before the edit, so the key sound comes from where the caret stood when the key was
    // struck.
    Rect caretRect = GetCaret();
    if (selectedCONTROL != this || key == 0) return this;

    const std::size_t length = text.size();
    std::size_t at = std::clamp<std::size_t>(std::size_t(std::max<SInt16>(caret, 0)), 0, length);
    // The keys handled here use codes below 128. Converted to unsigned, MacRoman characters from
    // 128 up reach the default case and are inserted as single bytes.
    switch (UInt8(key)) {
    case 1:  // Home
    case 3:  // Enter
    case 4:  // End
    case 9:  // Tab
    case 11: // Page Up
    case 12: // Page Down
    case 13: // Return
    case 27: // Escape
        break;
    case 8: // Backspace
        if (at > 0) {
            text.erase(at - 1, 1);
            Render();
            --at;
            PlayAtCaret(eraseSound, &caretRect);
        }
        break;
    case 127: // Delete
        if (at < length) {
            // The caret index stays, as the following characters move up to it; Backspace has to
            // step back as well.
            text.erase(at, 1);
            Render();
            PlayAtCaret(eraseSound, &caretRect);
        }
        break;
    case 28: // left arrow
        if (at > 0) --at;
        break;
    case 29: // right arrow
        if (at < length) ++at;
        break;
    case 30: // up arrow
        at = 0;
        break;
    case 31: // down arrow
        at = length;
        break;
    default:
        if (length < kMaxFieldText) {
            text.insert(at, 1, key);
            Render();
            ++at;
            PlayAtCaret(typeSound, &caretRect);
        }
        break;
    }
    // Still within range: insertion stops at kMaxFieldText, and the other keys keep the index
    // between 0 and the text length.
    caret = SInt16(at);
    blink = 0;
    return this;
}

// ---- static text --------------------------------------------------------------------

StaticTextGL::StaticTextGL() : face(nullptr), size(0.0f), textRect{0, 0, 0, 0}
{
    type = kStaticTextType;
}

void StaticTextGL::Render()
{
    if (!face) face = mainGUI.fieldFace;
    if (size == 0.0f) size = mainGUI.fieldSize;
    // The scale applies to the letters, not to the rectangle: width and height below come from
    // textRect unscaled. Text wider than the rectangle gives a wider image, which Draw fits into
    // textRect.
    const float k = mainGUI.imageScale * textScale;
    const std::string utf8 = MacRomanToUTF8(text);
    const SInt32 w = DrawTextWidth(utf8.c_str(), face, size * k);
    const SInt32 width = std::max(Trunc(double(w) + 6.0 * double(k)), SInt32(textRect.right - textRect.left));
    const SInt32 height = textRect.bottom - textRect.top;
    ImageBuffer* buffer = mainGUI.imageBuff;
    if (!buffer) {
        ErrorDialog("mainGUI.imageBuff is nil.", "StaticTextGL::Render()", 0, 1);
        return;
    }
    buffer->Clear();
    DrawText(buffer, utf8.c_str(), face, size * k, 4.0f, float(height) / 2 + size * k * 0.35f, textAlign);
    textImage.New(buffer, CutToBuffer(buffer, height, width), 1.0f);
    textImage.blend = 1;
}

void StaticTextGL::Draw()
{
    if (visible) textImage.Draw(&textRect);
}

// ---- check box and radio button -----------------------------------------------------

namespace {

ImageGL* BoxImage(ControlGL& c, ImageGL* boxImages)
{
    // Image 0 is the off state and image 1 serves any positive value. The array must hold both.
    return boxImages ? &boxImages[c.value > 0 ? 1 : 0] : nullptr;
}

void DrawBox(ControlGL& c, ImageGL* boxImages, bool centred)
{
    ImageGL* box = BoxImage(c, boxImages);
    if (!box) return;
    const float s = mainGUI.imageScale;
    const SInt32 w = Trunc(float(box->Width()) * s), h = Trunc(float(box->Height()) * s);
    // A radio button is centred in its bounds, while a check box hangs from the top edge.
    const SInt32 top = centred ? c.bounds.top + (c.bounds.bottom - c.bounds.top) / 2 - h / 2 : c.bounds.top;
    box->SetBright(c.pressed ? 0.75f : 1.0f);
    const Rect r = MakeRect(top, c.bounds.left, SInt64(top) + h, SInt64(c.bounds.left) + w);
    box->Draw(&r);
}

// The title sits 4 pixels right of the box, centred in the bounds, over its
// shadow; a disabled control is not dimmed.
void DrawBoxTitle(ControlGL& c, ImageGL* boxImages)
{
    const float s = mainGUI.imageScale;
    const ImageGL* box = BoxImage(c, boxImages);
    const float boxWidth = box ? float(box->Width()) : 0.0f;
    ImageGL& title = c.titleImage;
    // Example: left 20, a box image 32 wide and scale 0.5 put the title at 20 + 16 + 4 = 40.
    const SInt32 left = Trunc(double(c.bounds.left) + double(boxWidth * s) + 4.0);
    const SInt32 w = Trunc(float(title.Width()) * s), h = Trunc(float(title.Height()) * s);
    const SInt32 top = c.bounds.top + (c.bounds.bottom - c.bounds.top) / 2 - h / 2;

    // Shadow and title are the same image drawn twice, so brightness and alpha have to be set anew
    // before each pass. The shadow comes first to lie underneath.
    title.SetBright(0.0f);
    title.vars.alpha = 0.15f;
    Rect r = MakeRect(top + 2, left + 2, SInt64(top) + h + 2, SInt64(left) + w + 2);
    title.Draw(&r);

    // A pressed title is darker and moves one pixel down and right, while its shadow stays in
    // place.
    const SInt32 d = c.pressed ? 1 : 0;
    title.SetBright(c.pressed ? 0.75f : 1.0f);
    title.vars.alpha = 1.0f;
    r = MakeRect(top + d, left + d, SInt64(top) + h + d, SInt64(left) + w + d);
    title.Draw(&r);
}

void AutoResizeBox(ControlGL& c, ImageGL* boxImages)
{
    const float s = mainGUI.imageScale;
    // Image 0 is measured whatever the value, so switching the control does not change its width.
    // With a box of 32, a title of 120 and scale 0.5 the width is 16 + 60 + 8 = 84: the 8 covers
    // the gap of 4 before the title and 4 behind it.
    const float boxWidth = boxImages ? float(boxImages[0].Width()) : 0.0f;
    c.bounds.right = ToS16(SInt64(c.bounds.left) +
                           Trunc(double(boxWidth * s) + double(float(c.titleImage.Width()) * s) + 8.0));
}

} // namespace

void RenderCheckboxTitle(ControlGL* control)
{
    const SInt32 margin = Trunc(mainGUI.checkSize / 8);
    ImageBuffer* buffer = mainGUI.imageBuff;
    if (!buffer || !control) return;
    const std::string utf8 = PStrToUTF8(control->title);
    // One margin lies left of the text and two are left over on the right. A checkSize of 40 gives
    // a margin of 5 and an image 15 pixels wider than the text.
    const SInt32 right = DrawTextWidth(utf8.c_str(), mainGUI.checkFace, mainGUI.checkSize) + 3 * margin;
    const SInt32 bottom = Trunc(mainGUI.buttonSize * mainGUI.buttonTitleScale.v);
    buffer->Clear();
    DrawText(buffer, utf8.c_str(), mainGUI.checkFace, mainGUI.checkSize,
             float(margin) + mainGUI.checkTitleAdjust.h,
             float(bottom / 2 + 4 * margin) + mainGUI.checkTitleAdjust.v, 0);
    control->titleImage.New(buffer, CutToBuffer(buffer, bottom, right), 1.0f);
    control->titleImage.blend = 1;
}

CheckboxGL::CheckboxGL() : boxImages(mainGUI.checkImages)
{
    type = kCheckboxType;
}

void CheckboxGL::Draw()
{
    if (!visible) return;
    DrawBox(*this, boxImages, false);
    DrawTitle();
}

void CheckboxGL::DrawTitle()
{
    DrawBoxTitle(*this, boxImages);
}

void CheckboxGL::PlaySound()
{
    PlayAt(&mainGUI.checkSound, &bounds);
}

void CheckboxGL::AutoResize()
{
    AutoResizeBox(*this, boxImages);
}

void CheckboxGL::Render()
{
    // The title image must exist before AutoResize, which takes its width for the new right edge.
    RenderCheckboxTitle(this);
    AutoResize();
}

RadioGL::RadioGL() : boxImages(mainGUI.radioImages)
{
    type = kRadioType;
}

void RadioGL::Draw()
{
    if (!visible) return;
    DrawBox(*this, boxImages, true);
    DrawTitle();
}

void RadioGL::DrawTitle()
{
    DrawBoxTitle(*this, boxImages);
}

void RadioGL::PlaySound()
{
    PlayAt(&mainGUI.checkSound, &bounds);
}

void RadioGL::AutoResize()
{
    AutoResizeBox(*this, boxImages);
}

void RadioGL::Render()
{
    RenderCheckboxTitle(this);
    AutoResize();
}

// ---- list ---------------------------------------------------------------------------

ListGL::ListGL()
    : entries(0, "(unnamed)"), lines(0, "(unnamed)"), arrowImage(&mainGUI.listArrows),
      selectSound(&mainGUI.listSound), scrollSound(&mainGUI.listScrollSound), scrollRequest(0),
      navigationLine(-1), selected(0), spare(0), first(0), scrolled(0), indirect(0), allowEmptyLines(0),
      alwaysDouble(0), clickState(0), pulseStep(1)
{
    type = kListType;
    DefaultControlNavigation();
}

ListGL::~ListGL()
{
    if (firstControl == this) firstControl = nullptr;
}

Rect ListGL::LineRect(SInt16 line) const
{
    // A line outside the list gives an empty rectangle, so callers may pass one that has scrolled
    // out of view.
    if (line < 0 || line >= NumLines()) return Rect{0, 0, 0, 0};
    return lines[UInt32(line)].rect;
}

void ListGL::SelectEntry(SInt16 line)
{
    navigationLine = line;
    selected = ToS16(SInt32(line) + first);
}

UInt8 ListGL::Scroll(UInt8 sound)
{
    const SInt32 entryCount = NumEntries(), lineCount = NumLines();
    if (scrollRequest != 0 && lineCount < entryCount) {
        const SInt16 old = first;
        SInt32 f = SInt32(first) + scrollRequest;
        // With 20 entries on 6 lines, first may run from 0 to 14. The last limit matters for a
        // list without lines, where the one before would allow an index past the last entry.
        f = std::max(f, 0);
        f = std::min(f, entryCount - lineCount);
        f = std::min(f, entryCount - 1);
        first = SInt16(f);
        scrollRequest = 0;
        // A request beyond either end is used up silently, with neither sound nor the scrolled
        // mark.
        if (first != old) {
            if (sound) PlayAt(scrollSound, &bounds);
            scrolled = 1;
        }
    }
    return scrolled;
}

void ListGL::PlaySound()
{
    if (!selectSound || selected < 0 || selected >= NumEntries()) return;
    Rect r = LineRect(ToS16(SInt32(selected) - first));
    PlayAt(selectSound, &r);
}

void ListGL::SelectAt(UserInput* input, char* result)
{
    // The old selection is needed twice: to play the sound on a change, and to recognise a second
    // click on the same entry. A click that hits no line leaves -1, and PlaySound is silent for
    // that.
    const SInt16 remembered = selected;
    selected = -1;
    for (SInt16 i = 0; i < NumLines(); ++i)
        if (Inside(lines[UInt32(i)].rect, input->mousePoint) && (i < NumEntries() || allowEmptyLines))
            SelectEntry(i);
    if (selected != remembered) PlaySound();

    // Only a click that selects an entry can be a double click.
    const UInt32 now = input->when;
    // The unsigned difference stays right when the tick counter wraps. With a limit of 30 ticks,
    // clicks at 1000 and 1020 on the same entry make a double click. A time of 0 does not count.
    const bool quick = now != 0 && selected == remembered && now - lastClickTicks < NQP_DoubleClickTicks();
    if (selected >= 0 && (alwaysDouble || quick)) {
        if (result) *result = 2;
        clickState = 2;
    }
    lastClickTicks = now;
}

ControlGL* ListGL::HandleInput(UserInput* input, char* result)
{
    // The arrows pulse, fading in and out over 16 passes.
    if (arrowImage) {
        // Alpha moves by an eighth per pass and is set exactly to 0 or 1 at the ends, where the
        // direction turns.
        float alpha = arrowImage->vars.alpha + float(pulseStep) / 8;
        if (alpha >= 1.0f) {
            alpha = 1.0f;
            pulseStep = -1;
        } else if (alpha <= 0.0f) {
            alpha = 0.0f;
            pulseStep = 1;
        }
        arrowImage->vars.alpha = alpha;
    }
    // With 20 entries on 6 lines the down arrow shows up to first 13 and goes at 14, when the last
    // entry is in view. A list that fits on its lines has no down arrow.
    upArrow.visible = first != 0;
    downArrow.visible = first < NumEntries() - NumLines() && NumLines() < NumEntries();
    if (upArrow.HandleInput(input)) scrollRequest = -1;
    if (downArrow.HandleInput(input)) scrollRequest = 1;
    Scroll(1);

    if (!enabled) return nullptr;
    if (EmptyRect(&hitRect)) hitRect = bounds;
    const ClassGesture gesture{goodOrigin, firstControl};
    if (pressRequest) {
        // The request is used up at once, so it makes a single press, unlike the slider's. It
        // writes a mouse press into the caller's input and stamps the current time, so two
        // requests in quick succession can count as a double click.
        pressRequest = 0;
        // Without a navigation line there is nowhere to press.
        if (navigationLine >= 0 && navigationLine < NumLines()) {
            input->state = 1;
            input->mousePoint = RectCentre(LineRect(navigationLine));
            input->when = TickCount();
            goodOrigin = 1;
        }
    }

    ControlGL* reported = nullptr;
    if (input->state == 1 && Inside(bounds, input->mousePoint) && goodOrigin) {
        if (!pressedCONTROL || pressedCONTROL == this) {
            // Runs just when the press is taken, so dragging across the lines afterwards does not
            // change the selection.
            if (pressedCONTROL != this) SelectAt(input, result);
            pressedCONTROL = this;
            navCONTROL = this;
            if (clickState == 2) pressedCONTROL = nullptr;
        }
    } else if (input->state == 1) {
        gesture.Lose(this);
    }
    if (input->state == 0) reported = gesture.Release(this);
    gesture.NoteFirst(this, input);
    return reported;
}

void ListGL::DrawArrows()
{
    if (!enabled || !arrowImage || !arrowImage->HasTexture()) return;
    const float s = mainGUI.imageScale;
    const SInt32 w = Trunc(float(arrowImage->Width()) * s), h = Trunc(float(arrowImage->Height()) * s);
    // Gives the arrows the size of the scaled image around their old centre. Adding the whole
    // width to the left edge keeps odd sizes exact: centre 50 and width 15 give 43 to 58, whose
    // centre is again 50, so repeated calls do not drift.
    for (ButtonGL* arrow : {&upArrow, &downArrow}) {
        const Point c = RectCentre(arrow->bounds);
        arrow->bounds = MakeRect(c.v - h / 2, c.h - w / 2, SInt64(c.v) - h / 2 + h, SInt64(c.h) - w / 2 + w);
    }
    if (upArrow.visible) arrowImage->Draw(&upArrow.bounds);
    if (downArrow.visible) {
        arrowImage->vars.flipVertical = 1;
        arrowImage->Draw(&downArrow.bounds);
        // Both arrows share one image, so the flip must be undone or the next up arrow would be
        // drawn upside down.
        arrowImage->vars.flipVertical = 0;
    }
}

// The keys must match the direction strings given to NavigateControl. The arrows lead back to the
// list, and the list leads to them once the navigation runs off its first or last line.
void ListGL::DefaultControlNavigation()
{
    upArrow.navigation.clear();
    downArrow.navigation.clear();
    navigation["Up"] = &upArrow;
    navigation["Down"] = &downArrow;
    upArrow.navigation["Down"] = this;
    downArrow.navigation["Up"] = this;
}

// ---- slider -------------------------------------------------------------------------

SliderGL::SliderGL()
    : vertical(0), trackImages(mainGUI.sliderImages), thumbImage(&mainGUI.sliderThumb),
      sound(&mainGUI.sliderSound), thumbRect{0, 0, 0, 0}
{
    type = kSliderType;
}

SliderGL::~SliderGL()
{
    if (firstControl == this) firstControl = nullptr;
}

// The active length: the hit rectangle, which takes the bounds once when empty.
const Rect& SliderGL::ActiveRect()
{
    if (EmptyRect(&hitRect)) hitRect = bounds;
    return hitRect;
}

void SliderGL::ValueFromPoint(Point p)
{
    const Rect& hit = ActiveRect();
    const SInt64 range = SInt64(maxValue) - minValue;
    const SInt64 length = vertical ? hit.bottom - hit.top : hit.right - hit.left;
    SInt64 v = minValue;
    // An empty range or length has nowhere to go but the start.
    if (range != 0 && length != 0) {
        // A vertical slider grows upwards from the bottom edge. Example across: 0 to 100 over a
        // hit rectangle from 50 to 250, with the pointer at 120, gives 70 * 100 / 200 = 35. The
        // product can exceed 32 bits, hence the 64-bit arithmetic.
        const SInt64 along = vertical ? SInt64(hit.bottom) - p.v : SInt64(p.h) - hit.left;
        v = minValue + along * range / length;
    }
    if (v < minValue) v = minValue;
    if (v > maxValue) v = maxValue;
    // The pointer is evaluated on each pass of a drag, so the sound is tied to a real change of
    // value.
    if (v != value) {
        value = SInt16(v);
        PlayAt(sound, &bounds);
    }
}

void SliderGL::UpdateThumb()
{
    const Rect& hit = ActiveRect();
    const float s = mainGUI.imageScale;
    const SInt32 tw = thumbImage ? Trunc(float(thumbImage->Width()) * s) : 0;
    const SInt32 th = thumbImage ? Trunc(float(thumbImage->Height()) * s) : 0;
    const SInt64 range = SInt64(maxValue) - minValue;
    const SInt64 length = vertical ? hit.bottom - hit.top : hit.right - hit.left;
    // The reverse of ValueFromPoint: value 35 in the same example lies 70 along, at 120. The thumb
    // is centred there, so at either end half of it reaches past the hit rectangle.
    const SInt64 p = range != 0 && length != 0 ? (SInt64(value) - minValue) * length / range : 0;
    if (vertical) {
        const SInt64 top = hit.bottom - p - th / 2;
        const SInt64 left = hit.left + (hit.right - hit.left) / 2 - tw / 2;
        thumbRect = MakeRect(top, left, top + th, left + tw);
    } else {
        const SInt64 left = hit.left + p - tw / 2;
        const SInt64 top = hit.top + (hit.bottom - hit.top) / 2 - th / 2;
        thumbRect = MakeRect(top, left, top + th, left + tw);
    }
}

void SliderGL::AdjustValue(SInt16 delta)
{
    // The sum is formed in 32 bits so that it cannot wrap before it is limited. No sound is played
    // here.
    SInt32 v = SInt32(value) + delta;
    if (v < minValue) v = minValue;
    if (v > maxValue) v = maxValue;
    value = SInt16(v);
    UpdateThumb();
}

ControlGL* SliderGL::HandleInput(UserInput* input)
{
    if (!enabled) return nullptr;
    ActiveRect();
    const ClassGesture gesture{goodOrigin, firstControl};
    // The request stays: every pass presses at the thumb until Press(0).
    if (pressRequest) {
        UpdateThumb();
        Point at = RectCentre(thumbRect);
        // One pixel makes up for the division that rounds down on a horizontal slider. With a
        // range of 3 over 100 pixels, value 1 puts the thumb at 33, and 33 * 3 / 100 would read
        // back as 0, whereas 34 gives 1.
        at.h = ToS16(SInt32(at.h) + 1);
        input->state = 1;
        input->mousePoint = at;
        goodOrigin = 1;
    }

    ControlGL* result = nullptr;
    if (input->state == 1 && Inside(bounds, input->mousePoint) && goodOrigin) {
        if (!pressedCONTROL || pressedCONTROL == this) {
            pressedCONTROL = this;
            navCONTROL = this;
        }
    } else if (input->state == 1) {
        gesture.Lose(this);
    }
    // Asks who holds the press, not where the pointer is, so a drag goes on outside the bounds
    // with the value held at its limits. On the release pass it sets pressed once more, and
    // Release therefore reports the slider.
    if (pressedCONTROL == this && goodOrigin) {
        ValueFromPoint(input->mousePoint);
        pressed = 1;
        result = this;
    }
    if (input->state == 0) result = gesture.Release(this);
    gesture.NoteFirst(this, input);
    return result;
}

void SliderGL::DrawTrack(float alpha)
{
    if (!HasTextures(trackImages, 3)) return;
    for (int i = 0; i < 3; ++i) {
        trackImages[i].SetBright(1.0f);
        trackImages[i].vars.alpha = alpha;
    }
    ::DrawFrame(trackImages, bounds, mainGUI.imageScale, 2, vertical != 0);
}

void SliderGL::DrawThumb(float alpha)
{
    if (!thumbImage) return;
    // Placed anew on each draw, so a value or range set from outside shows without a call to
    // UpdateThumb.
    UpdateThumb();
    if (enabled) {
        thumbImage->SetBright(0.0f);
        thumbImage->vars.alpha = 0.15f;
        const Rect shadow = MakeRect(SInt32(thumbRect.top) + 2, SInt32(thumbRect.left) + 2,
                                     SInt32(thumbRect.bottom) + 2, SInt32(thumbRect.right) + 2);
        thumbImage->Draw(&shadow);
    }
    thumbImage->SetBright(pressed ? 0.75f : 1.0f);
    thumbImage->vars.alpha = alpha;
    thumbImage->Draw(&thumbRect);
}

void SliderGL::Draw()
{
    if (!visible) return;
    if (vertical) {
        Draw_Vertical();
        return;
    }
    const float alpha = enabled ? 1.0f : 0.33f;
    DrawTrack(alpha);
    DrawThumb(alpha);
}

void SliderGL::Draw_Vertical()
{
    if (!visible) return;
    const float alpha = enabled ? 1.0f : 0.33f;
    DrawTrack(alpha);
    DrawThumb(alpha);
}

// ---- drawn cursor -------------------------------------------------------------------

CursorGL::CursorGL()
    : image(&mainGUI.cursorImage), position{0.0f, 0.0f}, lastPosition{0.0f, 0.0f}, shown(0), obscured(0),
      inside(0), hotSpot{0, 0}, scale(1.0f)
{
}

void CursorGL::Show()
{
    // Shows and hides are counted, so nested calls balance. The count stops at 255, as a wrap to 0
    // would turn one more show into a hide.
    if (shown < 255) ++shown;
    obscured = 0;
}

void CursorGL::Hide()
{
    if (shown > 0) --shown;
}

void CursorGL::Obscure(PointF* point)
{
    if (obscured || !point) return;
    obscured = 1;
    // Recording the point keeps the cursor obscured while the mouse rests: HandleInput lifts it
    // when a later position differs.
    position = *point;
    lastPosition = *point;
}

RectF CursorGL::HandleInput(PointF* point)
{
    // Without a point the last position stays, and the rectangle still follows a changed image,
    // hot spot or scale.
    if (point) {
        position = *point;
        if (position.v != lastPosition.v || position.h != lastPosition.h) obscured = 0;
        lastPosition = *point;
    }
    const float w = image ? float(image->Width()) : 0.0f, h = image ? float(image->Height()) : 0.0f;
    // Puts the hot spot on the mouse position: position 100, hot spot 4 and scale 2 give a left
    // edge of 92.
    rect.left = position.h - float(hotSpot.h) * scale;
    rect.top = position.v - float(hotSpot.v) * scale;
    rect.right = rect.left + w * scale;
    rect.bottom = rect.top + h * scale;
    return rect;
}

void ShowCursorGL()
{
    mainCURS.Show();
}

void HideCursorGL()
{
    mainCURS.Hide();
}

void ObscureCursorGL()
{
    PointF p = GetGameMouseF();
    mainCURS.Obscure(&p);
}

void HandleCursorGL()
{
    PointF p = GetGameMouseF();
    mainCURS.HandleInput(&p);
    const bool inMain =
        p.h >= mainRECT.left && p.h < mainRECT.right && p.v >= mainRECT.top && p.v < mainRECT.bottom;
    // In full screen a visible menu bar gives the mouse back to the system cursor; in a window the
    // menu bar makes no difference.
    if (inMain && (!IsMenuBarVisible() || !IsFullScreen()) && IsFrontProcess()) {
        mainCURS.inside = 1;
        // cursorVIS keeps hides and shows of the system cursor balanced.
        if (cursorVIS) {
            NQP_ShowSystemCursor(false);
            cursorVIS = 0;
        }
    } else {
        mainCURS.inside = 0;
        if (!cursorVIS) {
            NQP_ShowSystemCursor(true);
            cursorVIS = 1;
        }
    }
}

// ---- keyboard navigation ------------------------------------------------------------

UInt8 SnapMouseToListGL(ListGL* list, SInt16 line)
{
    if (!list || line < 0 || line >= list->NumEntries() || line >= list->NumLines() || !list->visible)
        return 0;
    if (InputMode() != 0) {
        list->navigationLine = line;
        // The entry shown on the line, or with indirect set the one its order names.
        SInt32 entry = SInt32(list->first) + line;
        if (entry >= 0 && entry < list->NumEntries() && list->indirect)
            entry = list->entries[UInt32(entry)].order;
        const SInt32 offset =
            entry >= 0 && entry < list->NumEntries() ? list->entries[UInt32(entry)].textOffset : 0;
        const Rect r = list->LineRect(line);
        SetGameMouse(Point{SInt16(r.top + (r.bottom - r.top) / 2), ToS16(SInt32(r.left) + offset + 24)});
    }
    navCONTROL = list;
    return 1;
}

UInt8 SnapMouseToControl(ControlGL* control)
{
    if (!control || !control->visible) return 0;
    // In mode 0 the mouse is not moved; the control just becomes the starting point for the next
    // navigation step.
    if (InputMode() == 0) {
        navCONTROL = control;
        return 1;
    }
    const Rect& b = control->bounds;
    const SInt32 height = b.bottom - b.top;
    switch (control->Type()) {
    case kButtonType: {
        const Point c = RectCentre(b);
        // The first byte of the title is its length. An untitled button is met at its centre, a
        // titled one half its height in from the right edge: bounds from 100 to 300 and 40 high
        // give 280.
        const SInt32 h = control->title[0] == 0 ? c.h : b.right - height / 2;
        SetGameMouse(Point{c.v, ToS16(h)});
        break;
    }
    case kCheckboxType:
    case kRadioType:
        // Half the height in from the left lands near the box, not on the title.
        SetGameMouse(Point{ToS16(b.top + height / 2), ToS16(b.left + height / 2)});
        break;
    case kSliderType: {
        auto* slider = static_cast<SliderGL*>(control);
        // The thumb rectangle may be older than the value, so it is brought up to date before the
        // mouse is sent there.
        slider->UpdateThumb();
        SetGameMouse(RectCentre(slider->thumbRect));
        break;
    }
    case kListType: {
        auto* list = static_cast<ListGL*>(control);
        // Without a navigation line there is no point to go to, so the call fails and navCONTROL
        // stays as it was.
        if (list->navigationLine < 0) return 0;
        return SnapMouseToListGL(list, list->navigationLine);
    }
    default: // no point of its own: it only becomes the navigation control
        break;
    }
    navCONTROL = control;
    return 1;
}

UInt8 NavigateControl(const char* direction)
{
    if (!navCONTROL || !direction) return 0;
    ControlGL* current = navCONTROL;
    // Ends a press request on the control being left; a slider would otherwise go on pressing at
    // its thumb.
    current->Press(0);
    const std::string dir = direction;
    const bool up = dir == "Up", down = dir == "Down";

    // Within a list first, from line to line.
    if (current->Type() == kListType) {
        auto* list = static_cast<ListGL*>(current);
        const SInt16 line = list->navigationLine;
        if (up && line > 0) return SnapMouseToListGL(list, SInt16(line - 1));
        if (down && line < list->NumEntries() - 1 && line < list->NumLines() - 1)
            return SnapMouseToListGL(list, SInt16(line + 1));
    }

    // A chain of invisible neighbours may close on itself: the walk ends there.
    std::vector<ControlGL*> passed{current};
    for (;;) {
        // find is used because operator[] would add an empty link for each direction asked for.
        const auto found = current->navigation.find(dir);
        ControlGL* next = found == current->navigation.end() ? nullptr : found->second;
        if (!next) return 0;
        if (std::find(passed.begin(), passed.end(), next) != passed.end()) return 0;
        passed.push_back(next);
        if (next->visible) {
            if (next->Type() == kListType && (up || down)) {
                auto* list = static_cast<ListGL*>(next);
                const SInt16 line = down ? 0 : std::min<SInt16>(list->NumEntries() - 1, list->NumLines() - 1);
                if (SnapMouseToListGL(list, line)) return 1;
            }
            return SnapMouseToControl(next);
        }
        // An invisible control is stepped over by following its own link in the same direction.
        // The walk fails if it has none, as with a hidden down arrow that has just the default
        // link back up.
        current = next;
    }
}

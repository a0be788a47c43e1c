// The GL control toolkit: press protocol, push buttons, control lists and the
// shared look.
#include "NQ_ButtonsGL.h"

#include <algorithm>

#include "NQ_ControlsGL.h"
#include "NQ_MacRoman.h"
#include "NQ_PixMaps.h"

// Carries a control from construction, where it joins the active list, through input passes to
// drawing. HandleInput turns a shared input record into presses, releases and repeats, and the
// global pointers let one control hold the press while the others stay out of it. A button's title
// is first rendered through the shared buffer into its own image, and Draw then places that image
// over the face, so Render has to follow a change of title or size. Fitting, rendering and drawing
// share the same margin and placement helpers, which keeps measured and drawn positions in step.
GUIVars mainGUI;
// After mainGUI, whose cursor image it draws: one file keeps the order.
CursorGL mainCURS;
// New controls join this list as they are constructed, so it must be activated before they are
// made; while it is null they join none.
ControlListGL* activeControlLIST = nullptr;
ControlGL* pressedCONTROL = nullptr;
// Where the current hold began. It outlives pressedCONTROL until the button is up, so dragging
// onto another control does not press that one.
ControlGL* firstCONTROL = nullptr;
ControlGL* navCONTROL = nullptr;
ControlGL* selectedCONTROL = nullptr;

namespace {

// Halves round toward zero, as the integer division of the rectangle's sides.
Point RectCentre(const Rect& r)
{
    // For a rectangle that is not empty the centre passes HandleInput's inside test: 32, 32, 48,
    // 64 gives v 40, h 48.
    return Point{SInt16(r.top + (r.bottom - r.top) / 2), SInt16(r.left + (r.right - r.left) / 2)};
}

Rect MakeRect(SInt32 top, SInt32 left, SInt32 bottom, SInt32 right)
{
    return Rect{SInt16(top), SInt16(left), SInt16(bottom), SInt16(right)};
}

} // namespace

// ---- GUIVars ------------------------------------------------------------------------

GUIVars::GUIVars()
    : imageBuff(nullptr), imageScale(1.0f), guiFlag(0), buttonFace(nullptr),
      buttonSize(12.0f), buttonTitleScale{1.0f, 1.0f}, buttonTitleAdjust{1.0f, 1.0f}, buttonTitleOffset{1.0f,
                                                                                                        1.0f},
      checkFace(nullptr), checkSize(12.0f),
      checkGap(8), checkTitleScale{1.0f, 1.0f}, checkTitleAdjust{1.0f, 1.0f}, checkTitleOffset{1.0f, 1.0f},
      fieldFace(nullptr), fieldSize(12.0f)
{
    hiliteColor.red = 1.0f;
    hiliteColor.green = 0.0f;
    hiliteColor.blue = 0.0f;
}

// ---- ControlGL ----------------------------------------------------------------------

ControlGL::ControlGL()
{
    Reset();
    if (activeControlLIST) activeControlLIST->Add(this);
}

ControlGL::~ControlGL()
{
    // Only the list active at this moment drops the control, so destroy it while the list that
    // holds it is active.
    if (activeControlLIST) activeControlLIST->Remove(this);
    // No global may name a freed control: palettes rebuild their buttons.
    for (ControlGL** global : {&pressedCONTROL, &firstCONTROL, &navCONTROL, &selectedCONTROL})
        if (*global == this) *global = nullptr;
}

// Leaves navigation and titleImage as they are. The type goes back to kControlType, so a derived
// control has to set its own again afterwards.
void ControlGL::Reset()
{
    pressed = 0;
    animCount = 0;
    animFrames = 0;
    flashCount = 0;
    flashFrames = 4;
    textAlign = 0;
    textScale = 1.0f;
    repeat = 0;
    repeatDelay = 0.05f;
    type = kControlType;
    pressRequest = 0;
    repeatTime = 0.0f;
    customImage = nullptr;
    bounds = Rect{32, 32, 48, 64};
    hitRect = Rect{0, 0, 0, 0};
    enabled = 1;
    visible = 1;
    fireOnPress = 0;
    value = 0;
    minValue = 0;
    maxValue = 100;
    titleSize = 0;
    // The first byte of a Pascal string is its length, so this alone empties the title.
    title[0] = 0;
    textOffsetV = 0.0f;
    textOffsetH = 0.0f;
}

namespace {
UInt64 pressesAsked = 0;
} // namespace

UInt64 ControlPressesAsked()
{
    return pressesAsked;
}

// The request waits for the next HandleInput, which plays it as a press at the control's centre.
// It is counted even when a disabled or hidden control drops it, and a request of 0 cancels one
// still waiting.
void ControlGL::Press(UInt8 request)
{
    ++pressesAsked;
    if (enabled && visible) pressRequest = request;
}

SInt16 ControlGL::Toggle()
{
    // Any value but 0 counts as on: 5 becomes 0, and 0 becomes 1. The minimum and maximum play no
    // part.
    value = value == 0 ? 1 : 0;
    return value;
}

// Changes the stored text alone; a button shows the old title image until Render runs.
void ControlGL::SetTitle(const char* text)
{
    if (!text) return;
    CopyString(PStr(text), title);
}

Str ControlGL::GetTitle() const
{
    return Str(title);
}

ControlGL* ControlGL::HandleInput(UserInput* input)
{
    if (!visible || !enabled) return nullptr;
    const Rect& hit = EmptyRect(&hitRect) ? bounds : hitRect;

    if (pressRequest) {
        // The record is shared: the controls after this one see the press too.
        input->state = 1;
        input->mousePoint = RectCentre(hit);
        pressRequest = 0;
    }

    const Point p = input->mousePoint;
    // The right and bottom edges lie outside, so controls that share an edge never both claim a
    // point.
    const bool inside = p.h >= hit.left && p.h < hit.right && p.v >= hit.top && p.v < hit.bottom;
    ControlGL* result = nullptr;

    if (input->state == 1) {
        if (inside) {
            if ((!firstCONTROL || firstCONTROL == this) && (!pressedCONTROL || pressedCONTROL == this)) {
                // True once per press, as later held passes find this control already in
                // pressedCONTROL. Without the test the sound would restart and the repeat time
                // move on at each pass.
                if (pressedCONTROL != this) {
                    PlaySound();
                    if (repeat) repeatTime = input->clock + repeatDelay;
                }
                pressedCONTROL = this;
                navCONTROL = this;
                pressed = 1;
                animCount = animFrames;
                flashCount = flashFrames;
                firstCONTROL = this;
                // Returned at once, so the caller gets the control on every held pass inside it
                // and the repeat code below is not reached.
                if (fireOnPress) return this;
            }
        } else if (!fireOnPress) {
            // Dragged off: pressedCONTROL stays, so a release out here ends the press with no
            // result, while coming back inside presses again without a sound.
            pressed = 0;
        }
    } else if (input->state == 0 && animCount == 0) {
        if (pressedCONTROL == this) {
            result = pressed ? this : nullptr;
            pressed = 0;
            pressedCONTROL = nullptr;
        }
        firstCONTROL = nullptr;
    }

    // firstCONTROL stays: the next held pass inside presses the control anew.
    if (repeat && input->timed && pressedCONTROL == this && input->clock > repeatTime) {
        // With a delay of 0.05, a press at clock 2.00 fires on the first timed pass after 2.05.
        // The new press that follows sets the next time from its own clock.
        result = this;
        pressed = 0;
        pressedCONTROL = nullptr;
    }
    return result;
}

// ---- ButtonGL -----------------------------------------------------------------------

ButtonGL::ButtonGL() : frameImages(mainGUI.buttonImages), clickSound(&mainGUI.buttonSound)
{
    // Has to come after the base constructor, whose Reset stores kControlType.
    type = kButtonType;
}

void ButtonGL::PlaySound()
{
    if (!clickSound) return;
    PlaySound2D(clickSound->Buffer(0), NextALSource(1), &bounds, 1.0f, 1.0f, 0);
}

void ButtonGL::Render()
{
    // The fraction is dropped: with no title size of its own, a GUI size of 12.5 renders at 12.
    const SInt16 size = titleSize ? titleSize : SInt16(SInt32(mainGUI.buttonSize));
    // Titles are Mac Roman; the text functions read UTF-8.
    RenderButtonTitle(&titleImage, PStrToUTF8(title).c_str(), size);
}

void ButtonGL::Draw()
{
    if (!visible) return;
    char offset = 0;
    ImageGL* images = frameImages;
    if (images && images[0].HasTexture() && images[1].HasTexture() && images[2].HasTexture()) {
        const float scale = mainGUI.imageScale;
        const float faceAlpha = enabled ? 1.0f : 0.25f;
        const SInt32 capLeft = SInt32(float(bounds.left) + float(images[0].Width()) * scale);
        const SInt32 capRight = SInt32(float(bounds.right) - float(images[2].Width()) * scale);
        const SInt32 middle = SInt32(float(images[1].Width()) * scale);

        // Pass 1 is the shadow, pass 0 the face.
        for (int p = enabled ? 1 : 0; p >= 0; --p) {
            // The shadow lies 3 pixels right and down of the face. A disabled button skips that
            // pass and shows a faded face alone.
            SInt32 s = 3 * p;
            for (int i = 0; i < 3; ++i) {
                // The frame images may be shared by many buttons, so brightness and alpha are set
                // afresh before each pass.
                images[i].SetBright(float(1 - p));
                images[i].vars.alpha = float(1.0 - 0.85 * p);
                if (p == 0) {
                    images[i].vars.alpha = faceAlpha;
                    if (pressed) images[i].SetBright(0.75f);
                }
            }
            if (p == 0 && pressed) s = 1;
            const SInt32 top = bounds.top + s, bottom = bounds.bottom + s;

            Rect r = MakeRect(top, bounds.left + s, bottom, capLeft + s);
            images[0].Draw(&r);
            r = MakeRect(top, capRight + s, bottom, bounds.right + s);
            images[2].Draw(&r);

            SInt32 left = capLeft, right = capLeft + middle;
            // A middle piece narrower than a pixel would never reach the right cap.
            if (middle > 0) {
                // With caps ending at 18 and starting at 102 and a middle of 20, this draws four
                // pieces up to 98. The last piece, drawn after the loop, is squeezed into 98 to
                // 102, so the tiles never run over the right cap.
                while (right < capRight) {
                    r = MakeRect(top, left + s, bottom, right + s);
                    images[1].Draw(&r);
                    left += middle;
                    right += middle;
                }
            }
            right = capRight;
            r = MakeRect(top, left + s, bottom, right + s);
            images[1].Draw(&r);
            // The face is the last pass, so the title gets its shift: 1 when pressed, otherwise 0.
            offset = char(s);
        }
    }
    DrawTitle(offset);
}

namespace {

// Where DrawTitle puts a title image of w x h on a button, moved right and
// down by offset.
Rect TitleRect(const Rect& bounds, SInt32 w, SInt32 h, SInt32 offset)
{
    const SInt32 dh = SInt32(mainGUI.buttonTitleOffset.h) + offset;
    const SInt32 dv = SInt32(mainGUI.buttonTitleOffset.v) + offset;
    // An image 31 wide on a button from 0 to 100, with a title offset of 1, starts at 50 - 15 + 1
    // = 36.
    const SInt32 left = bounds.left + (bounds.right - bounds.left) / 2 - w / 2 + dh;
    const SInt32 top = bounds.top + (bounds.bottom - bounds.top) / 2 - h / 2 + dv;
    return MakeRect(top, left, top + h, left + w);
}

// The margin follows the GUI's size, whatever size the title is rendered at.
SInt32 TitleMargin()
{
    return SInt32(mainGUI.buttonSize / 8);
}

// The width of the image RenderButtonTitle makes of a text of this width.
SInt32 TitleImageWidth(SInt32 textWidth)
{
    // At a GUI size of 12 the margin is 1, so a text 60 wide needs an image 63 wide.
    return textWidth + 3 * TitleMargin();
}

} // namespace

void ButtonGL::DrawTitle(char offset)
{
    titleImage.vars.alpha = enabled ? 1.0f : 0.25f;
    ImageGL* image = customImage ? customImage : &titleImage;
    const SInt32 w = SInt32(float(image->Width()) * mainGUI.imageScale);
    const SInt32 h = SInt32(float(image->Height()) * mainGUI.imageScale);
    const Rect r = TitleRect(bounds, w, h, offset);
    image->Draw(&r);
}

FittedTitle FitButtonTitle(const ButtonGL& button, const std::string& macRoman, SInt16 minSize,
                           SInt32 maxOffset)
{
    constexpr size_t kMaxTitle = 31; // a Str31
    const float scale = mainGUI.imageScale;
    // The text starts this far into its image.
    const float lead = float(TitleMargin()) + mainGUI.buttonTitleAdjust.h;
    // Repeats the arithmetic of RenderButtonTitle and DrawTitle, so a change there must be made
    // here too. The left side is tested unmoved and the right side at maxOffset, the worst case
    // for each.
    auto fits = [&](const std::string& text, SInt16 at) {
        if (text.size() > kMaxTitle) return false;
        const SInt32 width = DrawTextWidth(MacRomanToUTF8(text).c_str(), mainGUI.buttonFace, at);
        const SInt32 w = SInt32(float(TitleImageWidth(width)) * scale);
        const float first = float(TitleRect(button.bounds, w, 0, 0).left) + lead * scale;
        const float last =
            float(TitleRect(button.bounds, w, 0, maxOffset).left) + (lead + float(width)) * scale;
        return first >= float(button.bounds.left) && last <= float(button.bounds.right);
    };
    const SInt16 size = button.titleSize ? button.titleSize : SInt16(SInt32(mainGUI.buttonSize));
    // Keeps the search range in order when the button's own size is already below the minimum.
    minSize = std::min(minSize, size);
    if (fits(macRoman, size)) return {macRoman, size};
    // Each measure renders the text: the largest size that fits is found by halving.
    if (fits(macRoman, minSize)) {
        SInt16 fitting = minSize, tooWide = size;
        // Here fitting is known to fit and tooWide not to. From 9 and 12 it tries 10, then 11; if
        // 11 is too wide, 10 is the answer.
        while (tooWide - fitting > 1) {
            const SInt16 at = SInt16((fitting + tooWide) / 2);
            (fits(macRoman, at) ? fitting : tooWide) = at;
        }
        return {macRoman, fitting};
    }
    // The one-character ellipsis (Mac Roman 0xC9) where the face has it.
    const bool hasEllipsis = mainGUI.buttonFace && FT_Get_Char_Index(mainGUI.buttonFace, 0x2026) != 0;
    const std::string ellipsis = hasEllipsis ? std::string(1, char(0xC9)) : std::string("...");
    // Trailing spaces go, so the ellipsis follows a letter: the first 5 characters of "Save as"
    // give "Save" and the ellipsis.
    auto cut = [&](size_t n) {
        std::string text = macRoman.substr(0, n);
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        return text + ellipsis;
    };
    // The longest start that fits, by halving too.
    size_t fitting = 0, tooLong = std::min(macRoman.size(), kMaxTitle);
    // If 20 characters of a 40-character title fit, the tries are 15, 23, 19, 21 and 20. When not
    // even one fits, the result is the ellipsis alone.
    while (tooLong - fitting > 1) {
        const size_t n = (fitting + tooLong) / 2;
        (fits(cut(n), minSize) ? fitting : tooLong) = n;
    }
    return {cut(fitting), minSize};
}

Rect RenderButtonTitle(ImageGL* image, const char* text, SInt16 size)
{
    const SInt32 margin = TitleMargin();
    ImageBuffer* buffer = mainGUI.imageBuff;
    if (!buffer) return Rect{0, 0, 0, 0};

    const SInt32 right = TitleImageWidth(DrawTextWidth(text, mainGUI.buttonFace, size));
    const SInt32 bottom = SInt32(float(size) * mainGUI.buttonTitleScale.v);
    // Cut to the buffer: a long title at a large size would read past it.
    const Rect rect = MakeRect(0, 0, std::clamp<SInt32>(bottom, 0, buffer->Height()),
                               std::clamp<SInt32>(right, 0, buffer->Width()));

    // The buffer is shared by all titles, and the previous one would show through.
    buffer->Clear();
    // With the default adjustments and size 12 the text is placed at 1 + 1 = 2 across and 6 + 3 +
    // 1 = 10 down.
    DrawText(buffer, text, mainGUI.buttonFace, size, float(margin) + mainGUI.buttonTitleAdjust.h,
             float(bottom / 2 + 3 * margin) + mainGUI.buttonTitleAdjust.v, 0);
    // Without an image the text is still drawn into the buffer, and the caller gets its rectangle.
    if (image) {
        image->New(buffer, rect, 1.0f);
        image->blend = 1;
    }
    return rect;
}

// ---- ControlListGL ------------------------------------------------------------------

void ControlListGL::Activate()
{
    activeControlLIST = this;
}

void ControlListGL::Deactivate()
{
    // Clears the active list whichever it is; the one that was active before is not restored.
    activeControlLIST = nullptr;
}

void ControlListGL::Add(ControlGL* control)
{
    controls.push_back(control);
}

void ControlListGL::Remove(ControlGL* control)
{
    // Drops every entry of the control, as it may have been added more than once.
    controls.erase(std::remove(controls.begin(), controls.end(), control), controls.end());
}

void ControlListGL::Animate()
{
    // An Animate that creates or destroys a control would change the vector under this loop if the
    // list is the active one.
    for (ControlGL* c : controls)
        c->Animate();
}

void ControlListGL::Draw()
{
    // List order is paint order: later controls cover earlier ones.
    for (ControlGL* c : controls)
        c->Draw();
}

// ---- free functions -----------------------------------------------------------------

bool AnyControlGLPressed()
{
    return pressedCONTROL != nullptr;
}

ControlGL* ActiveControl()
{
    // Gives the control where the hold began, which can be set while pressedCONTROL is null, as
    // just after a repeat.
    return firstCONTROL;
}

void ClearPressedControl()
{
    // Leaves firstCONTROL alone, so if the button is still held inside that control, the next pass
    // presses it again.
    pressedCONTROL = nullptr;
}

void SetNavigationControl(ControlGL* control)
{
    navCONTROL = control;
}

ControlGL* GetNavigationControl()
{
    return navCONTROL;
}

void ProcessButtons() {}

void DrawButtons() {}

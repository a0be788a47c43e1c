// The further GL controls: the single-line text field, the static text, the
// check box and radio button, the scrolling list, the slider, the drawn
// cursor (mainCURS) and keyboard navigation between controls.
//
// Texts are Mac Roman bytes, as control titles are; they are turned into
// UTF-8 only where they are measured and drawn.
#pragma once

#include <string>

#include "NQ_ArrayClass.h"
#include "NQ_ButtonsGL.h"

// ---- text field ---------------------------------------------------------------------

class TextFieldGL : public ControlGL
{
  public:
    ImageGL* frameImages;  // left cap, middle, right cap; not owned
    ImageGL* hiliteImages; // the highlight frame; not owned
    ALSound* typeSound;    // not owned; null: typing is silent
    ALSound* eraseSound;   // not owned; null: erasing is silent
    FT_Face face;          // null: Render takes mainGUI.fieldFace
    float size;            // 0: Render takes mainGUI.fieldSize
    std::string text;      // Mac Roman
    ImageGL textImage;
    Rect textRect; // where the text shows, and is clipped; set by the owner
    SInt16 caret;  // a character index
    SInt16 position;
    UInt8 blink; // caret phase, 0 to 8
    UInt8 alert; // while not 0 the field takes mainGUI.hiliteColor

    // Presses of every text field share these, in place of firstCONTROL.
    static UInt8 goodOrigin;
    static ControlGL* firstControl;

    TextFieldGL();
    ~TextFieldGL();

    void Animate() override;
    void Draw() override;
    using ControlGL::HandleInput; // the plain button protocol
    virtual void Process() {}
    virtual void Render();
    virtual void DrawTitle() {}
    virtual void DrawHilite();
    virtual Rect GetCaret();
    virtual SInt16 GetOffset();
    virtual void Select();
    virtual void InsertText(const char* insert);
    // The text field's own press handling and editing; gives the field while
    // it is enabled.
    virtual ControlGL* HandleInput(UserInput* input, char key);

  private:
    void DrawFrame(ImageGL* images, float alpha, bool alerted);
    void PlayAtCaret(ALSound* sound, Rect* caretRect);
};

// When the selected control is a text field, inserts the text at its caret.
void PasteTextGL(const char* text);

// ---- static text --------------------------------------------------------------------

class StaticTextGL : public ControlGL
{
  public:
    ImageGL textImage;
    FT_Face face;     // null: Render takes mainGUI.fieldFace
    float size;       // 0: Render takes mainGUI.fieldSize
    std::string text; // Mac Roman
    Rect textRect;    // set by the owner

    StaticTextGL();

    void Draw() override;
    virtual void Render();
};

// ---- check box and radio button -----------------------------------------------------

// Check boxes and radio buttons differ only in their pictures and in where
// the box sits: a radio button's is centred in the bounds, a check box's at
// the top.
class CheckboxGL : public ControlGL
{
  public:
    ImageGL* boxImages; // off, on; not owned

    CheckboxGL();

    void Draw() override;
    void PlaySound() override;
    virtual void Process() {}
    virtual void AutoResize();
    virtual void Render();
    virtual void DrawTitle();
};

class RadioGL : public ControlGL
{
  public:
    ImageGL* boxImages; // off, on; not owned

    RadioGL();

    void Draw() override;
    void PlaySound() override;
    virtual void Process() {}
    virtual void AutoResize();
    virtual void Render();
    virtual void DrawTitle();
};

// Renders the control's title with the GUI's check box face and size into its
// title image; does nothing without an image buffer.
void RenderCheckboxTitle(ControlGL* control);

// ---- list ---------------------------------------------------------------------------

struct ListEntryGL
{
    ImageGL image;
    char text[256];
    SInt16 order;      // with ListGL::indirect set: the entry whose text offset is used
    SInt16 textOffset; // of the entry's text within its line

    ListEntryGL() : text{}, order(0), textOffset(0) {}
};

struct ListLineGL
{
    Rect rect;
};

class ListGL : public ControlGL
{
  public:
    Array<ListEntryGL> entries;
    Array<ListLineGL> lines; // the visible lines
    ImageGL* arrowImage;     // not owned
    ALSound* selectSound;    // not owned
    ALSound* scrollSound;    // not owned
    SInt16 scrollRequest;    // lines to scroll at the next Scroll
    SInt16 navigationLine;
    SInt16 selected; // -1 after a press on no line
    SInt16 spare;
    SInt16 first; // the entry shown on line 0
    UInt8 scrolled;
    UInt8 indirect;
    ButtonGL upArrow;
    ButtonGL downArrow;
    UInt8 allowEmptyLines;
    UInt8 alwaysDouble;
    UInt8 clickState; // 2 after a double click; cleared by the owner
    SInt8 pulseStep;

    static UInt8 goodOrigin;
    static ControlGL* firstControl;
    static UInt32 lastClickTicks; // of the last selecting click

    ListGL();
    ~ListGL();

    void PlaySound() override;
    using ControlGL::HandleInput;
    // Scrolls, selects and reports a double click (result 2); gives the list
    // only in the release pass of a press that set its pressed flag.
    virtual ControlGL* HandleInput(UserInput* input, char* result);

    void SelectEntry(SInt16 line);
    SInt16 NumEntries() const { return SInt16(entries.Size()); }
    SInt16 NumLines() const { return SInt16(lines.Size()); }
    // The rectangle of a line; empty for a line the list does not have.
    Rect LineRect(SInt16 line) const;
    SInt16 NavigationEntry() const { return navigationLine; }
    UInt8 Scroll(UInt8 sound);
    void DrawArrows();
    void DefaultControlNavigation();

  private:
    void SelectAt(UserInput* input, char* result);
};

// ---- slider -------------------------------------------------------------------------

class SliderGL : public ControlGL
{
  public:
    UInt8 vertical;
    ImageGL* trackImages; // start cap, middle, end cap; not owned
    ImageGL* thumbImage;  // not owned
    ALSound* sound;       // not owned
    Rect thumbRect;

    static UInt8 goodOrigin;
    static ControlGL* firstControl;

    SliderGL();
    ~SliderGL();

    void Draw() override;
    ControlGL* HandleInput(UserInput* input) override;
    virtual void Process() {}
    virtual void Draw_Vertical();
    virtual void DrawTitle() {}

    void UpdateThumb();
    void AdjustValue(SInt16 delta);

  private:
    const Rect& ActiveRect();
    void ValueFromPoint(Point p);
    void DrawTrack(float alpha);
    void DrawThumb(float alpha);
};

// ---- drawn cursor -------------------------------------------------------------------

// The owner draws the image in the rectangle while the cursor is shown, not
// obscured and inside.
class CursorGL
{
  public:
    ImageGL* image; // not owned
    RectF rect;
    PointF position;
    PointF lastPosition;
    UInt8 shown; // a counter
    UInt8 obscured;
    UInt8 inside;
    Point hotSpot;
    float scale;

    CursorGL();

    void Show();
    void Hide();
    void Obscure(PointF* point);
    RectF HandleInput(PointF* point);
};

// Built by the toolkit's static initialiser, right after mainGUI, whose cursor
// image it draws.
extern CursorGL mainCURS;

void ShowCursorGL();
void HideCursorGL();
void ObscureCursorGL();
// Follows the game pointer, and hides the system cursor while the drawn one
// stands for it.
void HandleCursorGL();

// ---- keyboard navigation ------------------------------------------------------------

// Moves the navigation control to its neighbour in a direction ("Up", "Down",
// ...), passing over invisible ones; 1 when a control was reached.
UInt8 NavigateControl(const char* direction);
UInt8 SnapMouseToControl(ControlGL* control);
UInt8 SnapMouseToListGL(ListGL* list, SInt16 line);

// The GL control toolkit: the control base with its press, release and
// auto-repeat protocol, the three-part push button, the list of live controls
// and the shared look of every control (mainGUI).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "NQ_Audio.h"
#include "NQ_EventHandler.h"
#include "NQ_FreeType.h"
#include "NQ_ImageBuffer.h"
#include "NQ_ImageGL.h"
#include "NQ_StringUtils.h"
#include "NQ_Types.h"

enum : UInt8 {
    kControlType = 0,
    kButtonType = 1,
    kCheckboxType = 2,
    kRadioType = 3,
    kSliderType = 4,
    kStaticTextType = 5,
    kTextFieldType = 6,
    kListType = 7
};

struct RGBColorF
{
    float red, green, blue;

    RGBColorF() { Reset(); }
    void Reset() { red = green = blue = 1.0f; }
};

// Controls have no virtual destructor: each is destroyed through its own type.
class ControlGL
{
  public:
    std::map<std::string, ControlGL*> navigation; // keyboard neighbours by direction, not owned
    UInt8 pressed;
    UInt8 animCount; // a release counts only while this is 0; nothing here counts it down
    UInt8 animFrames;
    UInt8 flashCount;
    UInt8 flashFrames;
    UInt8 textAlign;
    float textScale;
    UInt8 repeat;
    float repeatDelay; // in the unit of UserInput::clock
    UInt8 type;
    UInt8 pressRequest;
    float repeatTime;
    ImageGL titleImage;
    ImageGL* customImage; // not owned; drawn in place of titleImage when set
    Rect bounds;
    Rect hitRect; // empty: bounds are tested
    UInt8 enabled;
    UInt8 visible;
    UInt8 fireOnPress;
    SInt16 value;
    SInt16 minValue;
    SInt16 maxValue;
    SInt16 titleSize; // 0: mainGUI.buttonSize
    Str31 title;      // Mac Roman
    float textOffsetV;
    float textOffsetH;

    ControlGL();
    ~ControlGL();
    ControlGL(const ControlGL&) = delete;
    ControlGL& operator=(const ControlGL&) = delete;

    void Reset();
    void Press(UInt8 request);
    UInt8 Type() const { return type; }
    SInt16 Toggle();
    void SetTitle(const char* text);
    Str GetTitle() const;

    virtual void Animate() {}
    virtual void Draw() {}
    virtual void PlaySound() {}
    virtual ControlGL* HandleInput(UserInput* input);
};

class ButtonGL : public ControlGL
{
  public:
    ImageGL* frameImages; // left cap, middle, right cap; not owned
    ALSound* clickSound;  // not owned; null: silent

    ButtonGL();

    void Draw() override;
    void PlaySound() override;
    virtual void Process() {}
    virtual void Render();
    virtual void DrawTitle(char offset);
};

// Renders text (UTF-8) with the GUI's button face into the image through
// mainGUI.imageBuff; gives the image's rectangle in the buffer, empty when
// there is no buffer.
Rect RenderButtonTitle(ImageGL* image, const char* text, SInt16 size);
// A title (Mac Roman, at most a Str31) and the size at which DrawTitle
// draws its text within the button's sides, also when moved right by up to
// maxOffset: the whole title at the largest size from the button's title
// size down to minSize that fits; otherwise, at minSize, the longest start
// of it that fits with an ellipsis after it.
struct FittedTitle
{
    std::string text;
    SInt16 size;
};
FittedTitle FitButtonTitle(const ButtonGL& button, const std::string& macRoman, SInt16 minSize,
                           SInt32 maxOffset);

// An ordered list of controls it does not own; a control may stand more than once.
class ControlListGL
{
  public:
    std::vector<ControlGL*> controls;

    void Activate();
    void Deactivate();
    void Add(ControlGL* control);
    void Remove(ControlGL* control);
    void Animate();
    void Draw();
    SInt16 Size() const { return SInt16(controls.size()); }
    void Clear() { controls.clear(); }
};

// The shared look of all controls. Owns its images and sounds.
class GUIVars
{
  public:
    ImageGL cursorImage;
    ImageBuffer* imageBuff; // not owned
    float imageScale;
    UInt8 guiFlag;
    ImageGL buttonImages[3];
    ALSound buttonSound;
    FT_Face buttonFace;
    float buttonSize;
    PointF buttonTitleScale;
    PointF buttonTitleAdjust;
    PointF buttonTitleOffset;
    ImageGL checkImages[2];
    ImageGL radioImages[2];
    ALSound checkSound;
    FT_Face checkFace;
    float checkSize;
    SInt16 checkGap;
    PointF checkTitleScale;
    PointF checkTitleAdjust;
    PointF checkTitleOffset;
    ImageGL sliderImages[3];
    ImageGL sliderThumb;
    ImageGL sliderImages2[3];
    ALSound sliderSound;
    ImageGL fieldImages[3];
    ImageGL caretImage;
    ImageGL fieldHiliteImages[3];
    ALSound fieldSound;
    FT_Face fieldFace;
    float fieldSize;
    ImageGL listArrows;
    ALSound listSound;
    ALSound listScrollSound;
    RGBColorF hiliteColor;

    GUIVars();
    GUIVars(const GUIVars&) = delete;
    GUIVars& operator=(const GUIVars&) = delete;
};

extern GUIVars mainGUI;
extern ControlListGL* activeControlLIST;
extern ControlGL* pressedCONTROL;
extern ControlGL* firstCONTROL;
extern ControlGL* navCONTROL;
extern ControlGL* selectedCONTROL;

bool AnyControlGLPressed();
// How many presses have been asked of controls so far (ControlGL::Press).
UInt64 ControlPressesAsked();
ControlGL* ActiveControl();
void ClearPressedControl();
void SetNavigationControl(ControlGL* control);
ControlGL* GetNavigationControl();
void ProcessButtons();
void DrawButtons();

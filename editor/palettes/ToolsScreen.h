// The floating tools palette: four radio tool buttons, Arrow, Pickup, Info and
// Hand, that choose the current level editor's tool.
#pragma once

#include "NQ_ArrayClass.h"
#include "NQ_ButtonsGL.h"
#include "NQ_GLWindows.h"
#include "NQ_ImageGL.h"
#include "NQ_ScreensGL.h"
#include "NQP_Accessible.h"

// A square frame picture with an icon (its titleImage) on it. Every tool
// button, also on the help palette, draws with the tools screen's frames.
// Lets go of a palette's context and window without asking the toolkit.
inline void ForgetContext(GLContext& context)
{
    context.aglContext = nullptr;
    context.window = nullptr;
}

class ToolButton : public ButtonGL
{
  public:
    // Lowers the flash counter by one while it is not 0.
    void Animate() override;
    void Draw() override;
};

// What a screen reader finds for a palette's button: its name (Mac Roman),
// its place, whether it can be pressed and whether it is down.
NQPAccessiblePart ButtonPart(const ControlGL& button, const std::string& macRomanName, UInt8 role);

// Draws a black copy of the image at the shadow alpha, dx right and dy down,
// then the image itself; leaves the image at brightness 1.0 and alpha 1.0.
void DrawWithShadow(ImageGL* image, const Rect& rect, SInt8 dx, SInt8 dy, float shadowAlpha);

enum : UInt8 { kArrowTool = 0, kPickupTool = 1, kInfoTool = 2, kHandTool = 3, kToolCount = 4 };

class ToolsScreen : public ScreenGL
{
  public:
    ImageGL upFrame;
    ImageGL downFrame; // drawn at brightness 0.75
    Array<ToolButton> buttons;

    void Open();
    void Process() override;
    void Draw() override;
    // 1: every tool enabled, the highlight kept. 0: Arrow highlighted and the
    // only enabled tool, and the arrow cursor. Acts only on buttons that exist.
    void EnableTools(UInt8 enable);
    // Asks for a press of Arrow, served by the next Process like a click on it;
    // nothing before the palette is open.
    void PressArrow();
    // Lets go of a press that one of the buttons holds; the highlight stays.
    void ReleasePress();
};

class ToolsWindow : public GLWindow
{
  public:
    // At exit the toolkit has taken the windows and their contexts down already.
    ~ToolsWindow() { ForgetContext(context); }
    // Makes the window at (12, 48), 32 x 128, opens the screen and shows it.
    static void Init();
    // Draws the palette into its window, every pass; a frame the same as the
    // last one drawn is skipped. The frames drawn are counted for tests.
    static void Draw();
    static inline int framesDrawn = 0;
    // Presses the first button, the Arrow, which selects the stamp tool.
    static void PressArrow();
};

extern ToolsScreen toolsSCREEN;
extern ToolsWindow toolsWINDOW;

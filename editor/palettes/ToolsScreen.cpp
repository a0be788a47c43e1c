/*
 * Runs the floating tools palette, a strip of buttons that behave as one radio group and set the
 * tool of the current level editor. ToolsWindow::Init makes the window and its GL context, then
 * opens the screen, which loads the pictures and lays out the buttons. From then on Process turns
 * input into a tool choice, and Draw repaints only when the described frame has changed. The
 * window's static methods all work on the globals toolsWINDOW and toolsSCREEN. ButtonPart also
 * serves the launch palette.
 */
#include "ToolsScreen.h"

#include "PaletteFrame.h"
#include "LevelEditor.h"
#include "LevelEditorApp.h"
#include "NQ_Engine.h"
#include "NQ_MacRoman.h"
#include "NQ_EventHandler.h"
#include "NQ_PlatformTypes.h"
#include "NQ_ProgramUtils.h"
#include "NQP_Window.h"
#include "Pictures.h"
#include "NQ_Windows.h"

ToolsScreen toolsSCREEN;
ToolsWindow toolsWINDOW;

namespace {

// Indexed by the tool enum, as is kToolNames: a button's index is also the tool number that
// Process stores, so these lists and the enum must keep the same order.
const char* const kToolIcons[kToolCount] = {"Graphics/Tools/Arrow", "Graphics/Tools/Pickup",
                                            "Graphics/Tools/Info", "Graphics/Tools/Hand"};
const char* const kToolNames[kToolCount] = {"Arrow", "Pickup", "Info", "Hand"};

} // namespace

// ---- tool buttons --------------------------------------------------------------------------

void ToolButton::Animate()
{
    if (flashCount) --flashCount;
}

void ToolButton::Draw()
{
    Rect icon = bounds;
    // The frame pictures belong to the screen and are shared by its buttons, so whatever is
    // changed on them here must be undone before returning.
    ImageGL& frame = pressed ? toolsSCREEN.downFrame : toolsSCREEN.upFrame;
    if (pressed) {
        icon.left += 1;
        icon.right += 1;
        icon.top += 1;
        icon.bottom += 1;
    }
    if (!enabled) {
        frame.vars.alpha = 0.5f;
        titleImage.vars.alpha = 0.5f;
    }
    frame.Draw(&bounds);
    titleImage.Draw(&icon);
    // Without this reset, one disabled button would leave the shared frame half transparent for
    // the next button drawn.
    frame.vars.alpha = 1.0f;
    titleImage.vars.alpha = 1.0f;
}

NQPAccessiblePart ButtonPart(const ControlGL& button, const std::string& macRomanName, UInt8 role)
{
    NQPAccessiblePart part;
    part.name = MacRomanToUTF8(macRomanName);
    part.bounds = NQPRect{button.bounds.top, button.bounds.left, button.bounds.bottom, button.bounds.right};
    part.role = role;
    part.enabled = button.enabled;
    part.checked = role != kNQPPartButton && button.pressed; // a button's press shows no state
    return part;
}

// The shadow is drawn first so that the image covers it. With dx 2 and dy 3, a rect with left 10
// and top 20 casts its shadow from left 12 and top 23, at the same size. A null image draws
// nothing.
void DrawWithShadow(ImageGL* image, const Rect& rect, SInt8 dx, SInt8 dy, float shadowAlpha)
{
    if (!image) return;
    Rect shadow = rect;
    shadow.left = SInt16(shadow.left + dx);
    shadow.right = SInt16(shadow.right + dx);
    shadow.top = SInt16(shadow.top + dy);
    shadow.bottom = SInt16(shadow.bottom + dy);
    image->SetBright(0.0f);
    image->vars.alpha = shadowAlpha;
    image->Draw(&shadow);
    image->SetBright(1.0f);
    image->vars.alpha = 1.0f;
    image->Draw(&rect);
}

// ---- the screen ----------------------------------------------------------------------------

void ToolsScreen::Open()
{
    buttons.ManualInit(kToolCount);
    buttons.SetName("button", -1);
    for (UInt32 i = 0; i < buttons.Size(); ++i)
        LoadImage(&buttons[i].titleImage, kToolIcons[i], 1);
    // Needs the buttons made by ManualInit above; the palette starts with Arrow as the one usable
    // tool.
    EnableTools(0);
    for (UInt32 i = 0; i < buttons.Size(); ++i) {
        ToolButton& b = buttons[i];
        // Rect runs top, left, bottom, right, so the buttons stack downwards: button 2 spans 64 to
        // 96, and the four together fill the window's height of 128.
        b.bounds = Rect{SInt16(32 * i), 0, SInt16(32 * i + 32), 32};
        b.fireOnPress = 1;
    }
    LoadImage(&upFrame, "Graphics/Tools/Button-Up", 0);
    LoadImage(&downFrame, "Graphics/Tools/Button-Down", 0);
    downFrame.SetBright(0.75f);
    ScreenGL::Open(1);
}

// The held press is global state that another palette's button may own, so it is cleared only when
// it points at one of these buttons. The pressed fields are left alone because here they mark the
// chosen tool.
void ToolsScreen::ReleasePress()
{
    for (UInt32 i = 0; i < buttons.Size(); ++i) {
        ControlGL* b = &buttons[i];
        if (pressedCONTROL == b) ClearPressedControl();
        if (firstCONTROL == b) firstCONTROL = nullptr;
    }
}

void ToolsScreen::Process()
{
    UserInput input;
    // Each way out of this method has to reach a PopPort to match this.
    PushPort();
    SetPort_Window(toolsWINDOW.context.Window());
    GetUserInput(&input);
    if (!levelEDIT) {
        // No tool to set: a press held on a button is let go.
        ReleasePress();
        PopPort();
        return;
    }
    for (UInt32 i = 0; i < buttons.Size(); ++i) {
        if (!buttons[i].HandleInput(&input)) continue;
        for (UInt32 j = 0; j < buttons.Size(); ++j)
            buttons[j].pressed = 0;
        // The whole group is cleared first, so exactly one button stays down. A hit on Info, index
        // 2, leaves only that one pressed and stores 2 as the editor's tool.
        buttons[i].pressed = 1;
        if (levelEDIT) {
            levelEDIT->paletteTool = UInt8(i);
            levelEDIT->tool = UInt8(i);
        }
    }
    PopPort();
}

void ToolsScreen::Draw()
{
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (UInt32 i = 0; i < buttons.Size(); ++i)
        buttons[i].Draw();
}

// Enabling leaves the highlight where it is, while disabling moves it to Arrow. Neither writes to
// the level editor; the tool stored there changes in Process.
void ToolsScreen::EnableTools(UInt8 enable)
{
    if (enable) {
        for (UInt32 i = 0; i < buttons.Size(); ++i)
            buttons[i].enabled = 1;
        return;
    }
    for (UInt32 i = 0; i < buttons.Size(); ++i) {
        buttons[i].pressed = i == kArrowTool ? 1 : 0;
        buttons[i].enabled = i == kArrowTool ? 1 : 0;
    }
    SetApplCursor();
}

void ToolsScreen::PressArrow()
{
    if (buttons.Size() > kArrowTool) buttons[kArrowTool].Press(1);
}

// ---- the window ----------------------------------------------------------------------------

void ToolsWindow::Init()
{
    NQPWindow* window = NQP_NewWindow(12, 48, 32, 128, 32, kNQPWindowFloating);
    // Without GL there is no palette: the window goes and the screen stays closed.
    if (!window || !toolsWINDOW.context.Init(EngineWindow(window), -1, -1, 0)) {
        // Also reached when no window could be made, hence the check before disposing of it. The
        // context is let go before its window.
        toolsWINDOW.context.Dispose();
        if (NQP_IsWindow(window)) NQP_DisposeWindow(window);
        return;
    }
    // A short title of its own: the program's name does not fit the palette's width.
    NQP_SetWindowTitle(window, "Tools");
    // The screen loads its images, so it opens only once the context exists. Draw then runs before
    // Show, ahead of the window being shown.
    toolsSCREEN.Open();
    Draw();
    toolsWINDOW.Show();
}

void ToolsWindow::Draw()
{
    if (!toolsWINDOW.context.Context()) return;
    // A frame the same as the last one drawn is not drawn again.
    static std::string lastFrame, scratch;
    PaletteFrame frame(scratch);
    frame.AddWindow(toolsWINDOW.context);
    frame.Add(toolsSCREEN.upFrame);
    frame.Add(toolsSCREEN.downFrame);
    for (UInt32 i = 0; i < toolsSCREEN.buttons.Size(); ++i)
        frame.Add(static_cast<const ControlGL&>(toolsSCREEN.buttons[i]));
    // A differing frame is recorded as the last one by this very call, so the drawing below must
    // follow; returning in between would make the next pass skip a frame that was never painted.
    if (!frame.DiffersFrom(&lastFrame)) return;
    // A screen reader finds the tools, the chosen one checked.
    std::vector<NQPAccessiblePart> parts;
    // The second bound keeps the index inside kToolNames.
    for (UInt32 i = 0; i < toolsSCREEN.buttons.Size() && i < kToolCount; ++i)
        parts.push_back(ButtonPart(toolsSCREEN.buttons[i], kToolNames[i], kNQPPartChoice));
    NQP_SetAccessibleParts(PlatformWindow(toolsWINDOW.context.Window()), parts);
    ++framesDrawn;
    toolsWINDOW.context.BeginDraw(-1, -1);
    toolsSCREEN.Draw();
    toolsWINDOW.context.EndDraw();
}

// A selection of pieces in the palette window presses the Arrow.
void ToolsWindow::PressArrow()
{
    toolsSCREEN.PressArrow();
}

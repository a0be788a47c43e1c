#include "LaunchScreen.h"

#include "PaletteFrame.h"
#include <algorithm>
#include <string>

#include "Globals.h"
#include "NQ_Engine.h"
#include "NQ_Globals.h"
#include "NQ_EventHandler.h"
#include "NQ_Menus.h"
#include "NQ_OpenGL.h"
#include "NQ_PlatformTypes.h"
#include "NQ_ProgramUtils.h"
#include "NQ_StringUtils.h"
#include "NQP_GL.h"
#include "NQP_Window.h"
#include "LevelCommands.h"
#include "LevelFiles.h"
#include "LevelsFileCommands.h"
#include "Pictures.h"
#include "NQ_Windows.h"
#include "MenuIDs.h"

LaunchScreen launchSCREEN;
LaunchWindow launchWINDOW;
LevelsWindow levelsWINDOW;
int LaunchWindow::shownCount = 0;

LaunchCommands launchCOMMANDS = {Menu_NewLevelsFile, Menu_NewLevel, Menu_OpenLevelsFile, Menu_OpenLevel};

namespace {

constexpr int kButtonSize = 128;
constexpr int kDividerWidth = 24;
// A title too wide for its button is drawn smaller, down to this size, and
// then shortened with an ellipsis.
constexpr SInt16 kMinTitleSize = 12;
// The light copy of a title is drawn up to 4 pixels right of it (while pressed).
constexpr int kTitleShift = 4;

// The brightness of the shared image buffer's paint colour, which titles render in.
void SetPaintBrightness(float value)
{
    if (!mainGUI.imageBuff) return;
    RGBAColorF& c = mainGUI.imageBuff->paintColor;
    c.red = c.green = c.blue = value;
}

int ShownFiles(int count)
{
    return std::clamp(count, 0, kMaxLaunchFiles);
}

// The text of a menu item; empty when the menu or the item is not there.
std::string ItemText(SInt16 menuID, int item)
{
    MenuRef menu = GetMenuHandle(menuID);
    if (!menu || item < 1 || item > int(CountMenuItems(menu))) return {};
    Str255 text;
    text[0] = 0;
    GetMenuItemText(menu, SInt16(item), text);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// Gives the button its title at the size that fits the button, and renders it.
void RenderFittedTitle(LaunchButton& b, const std::string& name)
{
    const FittedTitle t = FitButtonTitle(b, name, kMinTitleSize, kTitleShift);
    b.titleSize = t.size;
    b.SetTitle(t.text.c_str());
    b.Render();
}

} // namespace

int LaunchWidth(int fileCount)
{
    const int n = ShownFiles(fileCount);
    return n == 0 ? kButtonSize : n * kButtonSize + kButtonSize + kDividerWidth;
}

// ---- launch buttons ------------------------------------------------------------------------

void LaunchButton::Animate()
{
    if (flashCount) --flashCount;
}

Rect LaunchButton::IconRect(SInt16 w, SInt16 h) const
{
    const int L = bounds.left, T = bounds.top, R = bounds.right, B = bounds.bottom;
    const int left = L + (R - L) / 2 - w / 2;
    const int top = T + (B - T) / 2 - h / 2 - 12;
    return Rect{SInt16(top), SInt16(left), SInt16(top + h), SInt16(left + w)};
}

void LaunchButton::Draw()
{
    LaunchScreen& screen = launchSCREEN;
    Rect iconRect = IconRect(screen.levelsIcon.Width(), screen.levelsIcon.Height());
    if (pressed) {
        screen.downFrame.Draw(&bounds);
        iconRect.left += 2;
        iconRect.right += 2;
        iconRect.top += 2;
        iconRect.bottom += 2;
        screen.levelsIcon.SetBright(0.5f);
    } else {
        screen.upFrame.Draw(&bounds);
        screen.levelsIcon.SetBright(1.0f);
    }
    (icon ? icon : &screen.levelsIcon)->Draw(&iconRect);

    titleImage.SetBright(float(0.9 - 0.25 * pressed));
    DrawTitle(char(2 * (pressed + 1)));
    titleImage.SetBright(0.0f);
    DrawTitle(char(2 * pressed));
}

// ---- the screen ----------------------------------------------------------------------------

void LaunchScreen::Open()
{
    const int n = ShownFiles(levelFileCOUNT);
    buttons.ManualInit(UInt32(n + 1));
    buttons.SetName("button", -1);
    buttons[0].icon = &newIcon;

    SetPaintBrightness(1.0f);
    for (int i = 0; i <= n; ++i) {
        LaunchButton& b = buttons[UInt32(i)];
        int left = kButtonSize * i;
        if (i > 0) {
            left += kDividerWidth;
            // The title may be shortened; the button still opens the file
            // by its full name.
            b.fullName = ItemText(kLevelFilesMenuID, firstFileITEM + i);
        }
        b.bounds = Rect{0, SInt16(left), SInt16(kButtonSize), SInt16(left + kButtonSize)};
        RenderFittedTitle(b, i == 0 ? std::string("New File") : b.fullName);
    }
    SetPaintBrightness(0.0f);

    if (!loaded) {
        LoadImage(&upFrame, "Graphics/Launch/Button-Up", 0);
        LoadImage(&downFrame, "Graphics/Launch/Button-Down", 0);
        downFrame.SetBright(0.75f);
        LoadImage(&newIcon, "Graphics/Launch/New", 1);
        LoadImage(&divider, "Graphics/Launch/Divider", 0);
        LoadImage(&levelsIcon, "Graphics/Launch/Levels", 1);
        loaded = 1;
    }
    ScreenGL::Open(1);
}

void LaunchScreen::ReleasePress()
{
    for (UInt32 i = 0; i < buttons.Size(); ++i) {
        ControlGL* b = &buttons[i];
        if (pressedCONTROL == b) ClearPressedControl();
        if (firstCONTROL == b) firstCONTROL = nullptr;
        b->pressed = 0;
    }
}

void LaunchScreen::Process()
{
    UserInput input;
    if (!launchWINDOW.IsVisible()) {
        ReleasePress();
        return;
    }
    PushPort();
    SetPort_Window(launchWINDOW.context.Window());
    GetUserInput(&input);
    // A command may rebuild the buttons: the count is read at every step.
    for (int i = 0; i < int(buttons.Size()); ++i) {
        if (!buttons[UInt32(i)].HandleInput(&input)) continue;
        if (i == 0) {
            if (launchCOMMANDS.newLevelsFile()) launchCOMMANDS.newLevel();
        } else {
            const std::string name = buttons[UInt32(i)].fullName;
            if (launchCOMMANDS.openLevelsFile(name.c_str())) launchCOMMANDS.openLevel(firstLevelITEM);
        }
    }
    PopPort();
}

void LaunchScreen::Draw()
{
    if (buttons.Size() > 1) {
        const Rect r{0, SInt16(kButtonSize), SInt16(kButtonSize), SInt16(kButtonSize + kDividerWidth)};
        divider.Draw(&r);
    }
    for (UInt32 i = 0; i < buttons.Size(); ++i)
        buttons[i].Draw();
    // The button the keys are on is framed, two pixels inside its edge.
    if (keyFocus < buttons.Size()) {
        const Rect& b = buttons[keyFocus].bounds;
        const float l = b.left + 2, t = b.top + 2, r = b.right - 2, d = b.bottom - 2, w = 2;
        // Plain quads of one colour: no program the buttons' images left in
        // use (it would texture them), and the images' projection in the
        // fixed-function one.
        const SInt32 program = GetShaderByID();
        if (program) SetShaderByID(0);
        float projection[16];
        GetMVPMatrixGL(projection);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadMatrixf(projection);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_BLEND);
        glColor4f(0.2f, 0.45f, 0.9f, 1);
        auto band = [](float x0, float y0, float x1, float y1) {
            glBegin(GL_QUADS);
            glVertex2f(x0, y0);
            glVertex2f(x1, y0);
            glVertex2f(x1, y1);
            glVertex2f(x0, y1);
            glEnd();
        };
        band(l, t, r, t + w);
        band(l, d - w, r, d);
        band(l, t, l + w, d);
        band(r - w, t, r, d);
        glPopAttrib();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        if (program) SetShaderByID(program);
    }
}

// ---- the windows ---------------------------------------------------------------------------

void LaunchWindow::Init()
{
    const int width = LaunchWidth(levelFileCOUNT);
    // The palette carries the menu bar, so the menus stay in reach while no
    // level window is open.
    NQPWindow* window = NQP_NewWindow(60, 52, SInt16(width), 128, 32,
                                      kNQPWindowFloating | kNQPWindowTakesFocus | kNQPWindowHasMenuBar);
    NQP_SetWindowTitle(window, "Tarn Level Editor");
    // Without GL there is no palette: the window goes and the screen stays closed.
    if (!window || !launchWINDOW.context.Init(EngineWindow(window), -1, -1, 0)) {
        launchWINDOW.context.window = nullptr;
        if (NQP_IsWindow(window)) NQP_DisposeWindow(window);
        return;
    }
    launchSCREEN.Open();
    Draw();
    launchWINDOW.Show();
}

void LaunchWindow::Update()
{
    WindowRef old = launchWINDOW.context.Window();
    if (old) NQP_HideWindow(PlatformWindow(old));
    Init();
    Draw();
    if (old) DisposeWindow(old);
}

void LaunchWindow::Draw()
{
    if (!launchWINDOW.IsVisible() || !launchWINDOW.context.Context()) return;
    // A frame the same as the last one drawn is not drawn again.
    static std::string lastFrame, scratch;
    LaunchScreen& screen = launchSCREEN;
    PaletteFrame frame(scratch);
    frame.AddWindow(launchWINDOW.context);
    for (const ImageGL* image :
         {&screen.upFrame, &screen.downFrame, &screen.divider, &screen.levelsIcon, &screen.newIcon})
        frame.Add(*image);
    frame.Add(screen.buttons.Size());
    frame.Add(screen.keyFocus);
    for (UInt32 i = 0; i < screen.buttons.Size(); ++i) {
        frame.Add(static_cast<const ControlGL&>(screen.buttons[i]));
        frame.Add(screen.buttons[i].icon);
    }
    if (!frame.DiffersFrom(&lastFrame)) return;
    // A screen reader finds the buttons by the whole name of their levels file.
    std::vector<NQPAccessiblePart> parts;
    for (UInt32 i = 0; i < screen.buttons.Size(); ++i) {
        parts.push_back(ButtonPart(screen.buttons[i],
                                   i == 0 ? std::string("New File") : screen.buttons[i].fullName,
                                   kNQPPartButton));
        parts.back().focused = i == screen.keyFocus;
    }
    NQP_SetAccessibleParts(PlatformWindow(launchWINDOW.context.Window()), parts);
    ++framesDrawn;
    launchWINDOW.context.BeginDraw(-1, -1);
    launchSCREEN.Draw();
    launchWINDOW.context.EndDraw();
}

bool LaunchWindow::TakeKey()
{
    WindowRef window = launchWINDOW.context.Window();
    const UInt16 what = theEVENT.what;
    LaunchScreen& screen = launchSCREEN;
    const UInt32 count = screen.buttons.Size();
    if (!window || (what != keyDown && what != autoKey) || KeyEventWindow() != window || count == 0)
        return false;
    constexpr UInt8 kTab = 48, kReturn = 36, kKeypadEnter = 76, kSpace = 49, kLeft = 123, kRight = 124,
                    kDown = 125, kUp = 126;
    const UInt8 key = UInt8((theEVENT.message >> 8) & 0xFF);
    const UInt16 modifiers = theEVENT.modifiers & (cmdKey | shiftKey | optionKey | controlKey);
    SInt32 step = 0;
    if (key == kTab && (modifiers == 0 || modifiers == shiftKey))
        step = modifiers == shiftKey ? -1 : 1;
    else if (modifiers == 0 && (key == kLeft || key == kUp))
        step = -1;
    else if (modifiers == 0 && (key == kRight || key == kDown))
        step = 1;
    else if (modifiers == 0 && (key == kReturn || key == kKeypadEnter || key == kSpace)) {
        if (what == keyDown) screen.buttons[std::min(screen.keyFocus, count - 1)].Press(1);
        return true;
    } else
        return false;
    // Round from the last button to the first, as Tab goes round a dialog.
    screen.keyFocus =
        UInt32((SInt32(std::min(screen.keyFocus, count - 1)) + step + SInt32(count)) % SInt32(count));
    return true;
}

void LaunchWindow::Show()
{
    ++shownCount;
    GLWindow::Show();
}

bool LaunchWindow::IsVisible() const
{
    WindowRef w = context.Window();
    return w && NQP_IsWindowVisible(PlatformWindow(w));
}

void LevelsWindow::Draw()
{
    levelsWINDOW.context.BeginDraw(-1, -1);
    levelsWINDOW.context.EndDraw();
}

// The floating launch palette: "New File" and one button per levels file,
// which create and open levels files.
#pragma once

#include "NQ_ArrayClass.h"
#include "NQ_ButtonsGL.h"
#include "NQ_GLWindows.h"
#include "NQ_ImageGL.h"
#include "NQ_ScreensGL.h"
#include "ToolsScreen.h"

// A large picture button: the launch screen's frames, an icon and the title.
class LaunchButton : public ButtonGL
{
  public:
    ImageGL* icon = nullptr; // not owned; null: the launch screen's levels icon
    std::string fullName;    // the levels file's name, also when the title cuts it

    void Animate() override;
    void Draw() override;
    // The icon rectangle for an icon of w x h in the bounds.
    Rect IconRect(SInt16 w, SInt16 h) const;
};

// The palette shows at most this many levels files; File > Open Levels reaches the rest.
constexpr int kMaxLaunchFiles = 126;

class LaunchScreen : public ScreenGL
{
  public:
    ImageGL upFrame;
    ImageGL downFrame; // drawn at brightness 0.75
    ImageGL divider;
    ImageGL levelsIcon;
    ImageGL newIcon;
    UInt8 loaded = 0;
    Array<LaunchButton> buttons;
    UInt32 keyFocus = 0; // the button Return presses, framed; Tab and the arrows move it

    void Open();
    void Process() override;
    void Draw() override;
    // Lets go of a press that one of the buttons holds.
    void ReleasePress();
};

class LaunchWindow : public GLWindow
{
  public:
    // At exit the toolkit has taken the windows and their contexts down already.
    ~LaunchWindow() { ForgetContext(context); }
    // Makes the window at (60, 52), sized for the levels files, opens the
    // screen and shows it.
    static void Init();
    // A new window for the current levels files in place of the old one.
    static void Update();
    // Draws the palette while it is visible; a frame the same as the last one
    // drawn is skipped. The frames drawn are counted for tests.
    static void Draw();
    static inline int framesDrawn = 0;
    // A key the pass took that was typed in the palette: Tab, Shift+Tab and
    // the arrows move the framed button, Return, keypad Enter and Space press
    // it. False for any other key, and for a key typed elsewhere.
    static bool TakeKey();
    // Shows the palette (nothing without a window); counted for tests.
    void Show();
    bool IsVisible() const;
    static int shownCount;
};

// A palette window class that nothing shows: Init and Update do nothing,
// Draw makes an empty frame.
class LevelsWindow : public GLWindow
{
  public:
    // At exit the toolkit has taken the windows and their contexts down already.
    ~LevelsWindow() { ForgetContext(context); }
    static void Init() {}
    static void Update() {}
    static void Draw();
};

// The commands the palette starts. Tests put recording functions in their place.
struct LaunchCommands
{
    bool (*newLevelsFile)();
    void (*newLevel)();
    bool (*openLevelsFile)(const char* name);
    void (*openLevel)(SInt16 item);
};
extern LaunchCommands launchCOMMANDS;

// The width of the palette for a number of levels files.
int LaunchWidth(int fileCount);

extern LaunchScreen launchSCREEN;
extern LaunchWindow launchWINDOW;
extern LevelsWindow levelsWINDOW;

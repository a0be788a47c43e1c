// The floating help palette: the tutorial's pages and the Hot Keys pages
// with Prev and Next, the assistant pages with their Pick buttons, and any
// other page picture. The assistants behind the Assistants menu and the Pick
// buttons.
#pragma once

#include <string>

#include "NQ_ArrayClass.h"
#include "NQ_ButtonsGL.h"
#include "NQ_GLWindows.h"
#include "NQ_ImageGL.h"
#include "NQ_ScreensGL.h"
#include "NQ_Types.h"
#include "ToolsScreen.h"

// The tutorial's Prev and Next: the button's picture (its titleImage) alone,
// darkened once pressed and faded while disabled.
class BookButton : public ButtonGL
{
  public:
    // Nothing counts the flash down: a button pressed once stays darkened.
    void Animate() override;
    void Draw() override;
};

class HelpScreen : public ScreenGL
{
  public:
    ImageGL pageImage;
    Rect pageRect{0, 0, 0, 0}; // sized by the picture the last Open loaded
    SInt8 page = 0;            // the tutorial page, from 0
    SInt8 pageCount = 0;
    std::string topic;
    std::string pageText;          // the tutorial page's words, its title first; empty when none are kept
    Array<BookButton> navButtons;  // Prev, Next; tutorial only
    Array<ToolButton> pickButtons; // pick i is element i; assistant topics only

    // Builds the buttons and the page of a topic and opens the screen.
    void Open(const char* newTopic);
    // Releases the page's texture and a press that a button holds, then
    // closes the screen. The topic and the buttons stay until the next Open.
    void Close();
    void Process() override;
    void Draw() override;
    // The picture of tutorial page `page` + 1, and its words for screen
    // readers; a picture that does not load leaves the page blank.
    void LoadPage();
    // Prev enabled off the first page, Next before the last.
    void UpdateButtons();
    // Turns to a tutorial page (from 0, kept within the pages), as Prev and
    // Next do; nothing when it is the page shown.
    void TurnTo(SInt32 newPage);
};

class HelpWindow : public GLWindow
{
  public:
    // At exit the toolkit has taken the windows and their contexts down already.
    ~HelpWindow() { ForgetContext(context); }
    // Opens the palette on a topic ("Tutorial", "Hot Keys" or an assistant),
    // making its window at (712, 52) when there is none; an existing window
    // stays where it is.
    static void Init(const char* topic);
    // Draws the palette into its window, called every pass: nothing without a
    // window, and no frame while what it shows is as in the last one.
    static void Draw();
    // Nothing to release: the window goes through its close box.
    void Dispose() {}
    // The close box: closes the help screen and releases the window with its GL context.
    static void Close();
    // A key the pass took that was typed in the palette: Escape and Ctrl+W
    // close it, the arrows, Page Up and Page Down, Home and End turn the
    // Tutorial's pages, F6 gives the keyboard back to the level window with
    // the palette left open, and no key but F1 (the manual) reaches the menus or a window
    // behind. False for a key typed elsewhere, for F1 and for no key.
    static bool TakeKey();
    // Whether the window is the help palette's.
    static bool IsHelpWindow(WindowRef window);
};

extern HelpScreen helpSCREEN;
extern HelpWindow helpWINDOW;

// ---- the assistants ----------------------------------------------------------------------

// An item of the Assistants menu: offers the topic's missing piece sets, then
// opens the palette on the topic. Items other than 1 to 10 do nothing.
void HandleAssistantMenu(SInt16 menu, SInt16 item);
// True when the current level holds the set at the end, after offering to add it.
bool CheckRequiredPieceSet(const char* name);
// Loads the construction of a Pick of the current topic into the current
// level editor's brush and asks for the Arrow tool. Needs a level editor.
void PickAssistant(SInt16 pick);

// The command the assistants start. Tests put a recording function in its place.
struct AssistantCommands
{
    bool (*addPieceSet)(const char* name);
};
extern AssistantCommands assistantCOMMANDS;
// The folder of the palette's pictures in the bundle's resources ("Graphics");
// tests name a folder of their own by its full path.
extern std::string helpGRAPHICS;
// Adds a set to the current level editor's level; false without one.
bool AddPieceSetToLevel(const char* name);

// The assistant topics and their picks, for tests and the menu.
constexpr int kAssistantTopics = 10;
struct AssistantPick
{
    UInt8 width, height;
    UInt16 cells[32]; // row by row; 0: a cell the pick leaves empty
};
struct PickSpot
{
    SInt16 left, top;
};
struct AssistantTopic
{
    const char* name;
    const char* required[2]; // asked in this order; null: none
    int pickCount;
    PickSpot picks[14];           // each Pick button's left and top
    const AssistantPick* brushes; // pickCount entries
};
const AssistantTopic& AssistantTopicAt(int index);

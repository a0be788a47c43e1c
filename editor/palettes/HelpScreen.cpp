#include "HelpScreen.h"

#include <algorithm>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Globals.h"
#include "NQ_FileClass.h"
#include "LevelEditor.h"
#include "LevelEditorApp.h"
#include "LevelKeyboard.h"
#include "NQ_Dialogs.h"
#include "NQ_Engine.h"
#include "NQ_EventHandler.h"
#include "NQ_Globals.h"
#include "NQ_Levels.h"
#include "NQ_PlatformTypes.h"
#include "NQ_ProgramUtils.h"
#include "NQ_StringUtils.h"
#include "NQP_GL.h"
#include "NQP_Window.h"
#include "Pictures.h"
#include "NQ_Windows.h"
#include "PaletteFrame.h"

HelpScreen helpSCREEN;
HelpWindow helpWINDOW;

AssistantCommands assistantCOMMANDS = {AddPieceSetToLevel};
std::string helpGRAPHICS = "Graphics";

namespace {

constexpr SInt16 kWindowLeft = 712;
constexpr SInt16 kWindowTop = 52;
constexpr SInt16 kWindowWidth = 640;
constexpr SInt16 kWindowHeight = 460;
constexpr SInt8 kTutorialPages = 15;
constexpr SInt16 kPickWidth = 32;
constexpr SInt16 kPickHeight = 16;

// ---- the assistants' constructions (global piece numbers) ----

const AssistantPick kCatapult[] = {
    {8, 4, {0,      0,      0,      0x068F, 0x0690, 0,      0,      0, //
            0,      0,      0x078E, 0x078F, 0x0790, 0,      0,      0, //
            0,      0x088D, 0x088E, 0x088F, 0x0890, 0,      0,      0, //
            0x098C, 0x098D, 0x098E, 0x098F, 0x0990, 0x0991, 0x0992, 0x0993}},
    {2, 1, {0x0791, 0x0792}},
    {2, 1, {0x0891, 0x0892}},
    {1, 1, {0x0E04}},
    {1, 1, {0x0B12}},
    {4, 2, {0, 0x0D8D, 0x0D8E, 0, 0x0E8C, 0x0E8D, 0x0E8E, 0x0E8F}},
};

const AssistantPick kChopper[] = {
    {2, 2, {0, 0x0A92, 0x0B91, 0x0B92}},
    {2, 2, {0x0A93, 0, 0x0B93, 0x0B94}},
    {1, 1, {0x0E05}},
    {1, 1, {0x0808}},
    {1, 1, {0x0809}},
};

// The first door takes the next sheet row for its third row, as the other two do.
const AssistantPick kDoors[] = {
    {2, 3, {0x0B3C, 0x0B3D, 0x0C3C, 0x0C3D, 0x0D3C, 0x0D3D}},
    {2, 3, {0x0C46, 0x0C47, 0x0D46, 0x0D47, 0x0E46, 0x0E47}},
    {2, 3, {0x0C4E, 0x0C4F, 0x0D4E, 0x0D4F, 0x0E4E, 0x0E4F}},
};

const AssistantPick kDungeons[] = {
    {4, 3, {0x0FC8, 0x0FC9, 0x0FCA, 0x0FCB, 0x10C8, 0x10C9, 0x10CA, 0x10CB, 0x11C8, 0x11C9, 0x11CA, 0x11CB}},
    {3, 2, {0x0FCF, 0x0FD0, 0x0FD1, 0x10CF, 0x10D0, 0x10D1}},
    {1, 1, {0x0518}},
    {1, 1, {0x0519}},
};

const AssistantPick kHenchmen[] = {
    {1, 1, {0x0407}},         {1, 1, {0x0508}},         {1, 1, {0x0607}},
    {2, 1, {0x0C14, 0x0C15}}, {1, 1, {0x0507}},         {1, 1, {0x091A}},
    {1, 1, {0x000C}},         {1, 1, {0x0408}},         {1, 1, {0x0608}},
    {2, 1, {0x0D14, 0x0D15}}, {2, 1, {0x0E14, 0x0E15}}, {3, 2, {0, 0x0D19, 0, 0x0E18, 0x0E19, 0x0E1A}},
    {1, 1, {0x000B}},         {1, 1, {0x000D}},
};

const AssistantPick kLasers[] = {
    {1, 2, {0x008C, 0x048C}},
    {1, 2, {0x008D, 0x048D}},
    {1, 1, {0x0E08}},
    {1, 1, {0x0E09}},
};

const AssistantPick kPlatforms[] = {
    {1, 1, {0x0901}}, {1, 1, {0x0902}}, {1, 1, {0x0905}}, {1, 1, {0x0A00}}, {1, 1, {0x0A03}},
    {1, 1, {0x0A04}}, {1, 1, {0x0908}}, {1, 1, {0x0909}}, {1, 1, {0x0A09}}, {1, 1, {0x0D09}},
};

const AssistantPick kScrolling[] = {
    {1, 1, {0x0E0B}},
    {1, 1, {0x0E0C}},
    {1, 1, {0x0E0D}},
};

const AssistantPick kSecrets[] = {
    {1, 1, {0x0412}},
    {1, 1, {0x0413}},
};

const AssistantPick kSwitches[] = {
    {1, 2, {0x0614, 0x0714}},
    {1, 2, {0x021A, 0x031A}},
    {1, 1, {0x0A18}},
    {1, 2, {0x0615, 0x0715}},
    {1, 3, {0x011D, 0x021D, 0x031D}},
    {1, 3, {0x084E, 0x094E, 0x0A4E}},
    {2, 1, {0x001C, 0x001D}},
    {2, 1, {0x0B17, 0x0B18}},
    {1, 1, {0x070A}},
    {1, 1, {0x070B}},
    {1, 1, {0x070C}},
    {1, 1, {0x0712}},
};

// In the order of the Assistants menu.
const AssistantTopic kTopics[kAssistantTopics] = {
    {"Catapult",
     {"Castle Extras", nullptr},
     6,
     {{120, 280}, {264, 280}, {312, 280}, {360, 280}, {408, 280}, {488, 280}},
     kCatapult},
    {"Chopper",
     {"Castle Extras", nullptr},
     5,
     {{56, 200}, {120, 200}, {176, 200}, {432, 424}, {480, 424}},
     kChopper},
    {"Doors", {"Doors & Windows", nullptr}, 3, {{30, 240}, {98, 240}, {158, 240}}, kDoors},
    {"Dungeons", {"Dungeon Items", nullptr}, 4, {{64, 240}, {176, 240}, {248, 240}, {296, 240}}, kDungeons},
    {"Henchmen",
     {nullptr, nullptr},
     14,
     {{544, 128},
      {592, 128},
      {448, 208},
      {496, 208},
      {448, 288},
      {496, 288},
      {544, 288},
      {288, 432},
      {336, 432},
      {384, 432},
      {432, 432},
      {488, 432},
      {544, 432},
      {592, 432}},
     kHenchmen},
    {"Lasers", {"Castle Extras", nullptr}, 4, {{24, 232}, {72, 232}, {120, 232}, {168, 232}}, kLasers},
    {"Platforms",
     {nullptr, nullptr},
     10,
     {{32, 240},
      {80, 240},
      {128, 240},
      {176, 240},
      {224, 240},
      {272, 240},
      {344, 416},
      {392, 416},
      {440, 416},
      {488, 416}},
     kPlatforms},
    {"Scrolling", {nullptr, nullptr}, 3, {{40, 192}, {88, 192}, {136, 192}}, kScrolling},
    {"Secrets", {nullptr, nullptr}, 2, {{16, 344}, {16, 424}}, kSecrets},
    {"Switches",
     {"Basic Stuff", "Doors & Windows"},
     12,
     {{40, 192},
      {88, 192},
      {136, 192},
      {184, 192},
      {40, 336},
      {88, 336},
      {136, 336},
      {184, 336},
      {40, 416},
      {88, 416},
      {136, 416},
      {184, 416}},
     kSwitches},
};

// The Hot Keys topic: pages like the Tutorial's, as many as the bundle holds.
constexpr const char* kHotKeys = "Hot Keys";

// A picture of the bundle by its name under the resources (or in full), with `extension`.
std::string ResourceFile(const std::string& name, const char* extension)
{
    return (name[0] == '/' ? name : GetResourcesPath() + "/" + name) + extension;
}

// The picture of a page of a paged topic (from 0), without its extension.
std::string PagePicture(const std::string& topic, SInt32 page)
{
    if (topic == kHotKeys)
        return helpGRAPHICS + "/Assistants/Hot Keys" + (page > 0 ? " " + std::to_string(page + 1) : "");
    return helpGRAPHICS + "/Tutorial/Tutorial - " + std::to_string(page + 1);
}

// How the page (kWindowWidth x kWindowHeight) stands in the help window.
LetterboxGL PageInWindow()
{
    return Letterbox(kWindowWidth, kWindowHeight, helpWINDOW.context.WindowWidth(),
                     helpWINDOW.context.WindowHeight());
}

// A point of the help window on its page.
Point PagePoint(Point at)
{
    const LetterboxGL box = PageInWindow();
    return Point{SInt16(std::floor((float(at.v) - box.offY) / box.scale)),
                 SInt16(std::floor((float(at.h) - box.offX) / box.scale))};
}

// A rectangle of the page in the help window, as a reader is told where it is.
NQPRect WindowRect(const Rect& r)
{
    const LetterboxGL box = PageInWindow();
    auto x = [&](SInt16 h) { return SInt16(std::lround(box.offX + float(h) * box.scale)); };
    auto y = [&](SInt16 v) { return SInt16(std::lround(box.offY + float(v) * box.scale)); };
    return NQPRect{y(r.top), x(r.left), y(r.bottom), x(r.right)};
}

// The assistant topic of that exact name, or null.
const AssistantTopic* FindTopic(const std::string& name)
{
    for (const AssistantTopic& t : kTopics)
        if (name == t.name) return &t;
    return nullptr;
}

// The brightness of the shared image buffer's paint colour, which titles render in.
void SetPaintBrightness(float value)
{
    if (!mainGUI.imageBuff) return;
    RGBAColorF& c = mainGUI.imageBuff->paintColor;
    c.red = c.green = c.blue = value;
}

// A topic names a picture file: one that could leave its folder names none.
bool UsableInPath(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Lets go of a press that one of the buttons holds.
template <class Button> void ReleaseArray(Array<Button>& buttons)
{
    for (UInt32 i = 0; i < buttons.Size(); ++i) {
        ControlGL* b = &buttons[i];
        if (pressedCONTROL == b) ClearPressedControl();
        if (firstCONTROL == b) firstCONTROL = nullptr;
    }
}

// The help window's context made current, so textures go to the palettes' share group.
void MakeHelpContextCurrent()
{
    if (AGLContext context = helpWINDOW.context.Context()) NQP_GLSetCurrentContext(context);
}

// What the help window's last frame was drawn from; empty: draw the next one.
std::string lastFRAME;

// Everything the help window's frame shows, and the window system's requests
// to show it again; a book button's flash dims its title.
void DescribeFrame(PaletteFrame& frame)
{
    frame.AddWindow(helpWINDOW.context);
    frame.Add(helpSCREEN.pageImage);
    frame.Add(helpSCREEN.pageRect);
    frame.Add(toolsSCREEN.upFrame);
    frame.Add(toolsSCREEN.downFrame);
    auto addButtons = [&frame](const auto& buttons) {
        frame.Add(buttons.Size());
        for (UInt32 i = 0; i < buttons.Size(); ++i) {
            frame.Add(static_cast<const ControlGL&>(buttons[i]));
            frame.Add(buttons[i].flashCount);
        }
    };
    addButtons(helpSCREEN.pickButtons);
    addButtons(helpSCREEN.navButtons);
}

} // namespace

const AssistantTopic& AssistantTopicAt(int index)
{
    return kTopics[index];
}

// ---- book buttons --------------------------------------------------------------------------

void BookButton::Animate() {}

void BookButton::Draw()
{
    if (!visible || EmptyRect(&bounds)) return;
    titleImage.SetBright(pressed || flashCount ? 1.0f - float(flashCount) / 20.0f : 1.0f);
    const float alpha = titleImage.vars.alpha;
    if (!enabled) titleImage.vars.alpha = alpha * 0.25f;
    titleImage.Draw(&bounds);
    titleImage.vars.alpha = alpha;
}

// ---- the screen ----------------------------------------------------------------------------

void HelpScreen::Open(const char* newTopic)
{
    navButtons.Dispose();
    pickButtons.Dispose();
    topic = newTopic ? newTopic : "";

    if (const AssistantTopic* t = FindTopic(topic)) {
        pickButtons.ManualInit(UInt32(t->pickCount));
        pickButtons.SetName("button", -1);
        for (int i = 0; i < t->pickCount; ++i) {
            const PickSpot& at = t->picks[i];
            pickButtons[UInt32(i)].bounds =
                Rect{at.top, at.left, SInt16(at.top + kPickHeight), SInt16(at.left + kPickWidth)};
        }
    }

    const bool tutorial = topic == "Tutorial";
    // Hot Keys turns its pages as the Tutorial does where it has more than one.
    SInt8 hotKeyPages = 0;
    if (topic == kHotKeys)
        while (hotKeyPages < 99 &&
               std::filesystem::exists(ResourceFile(PagePicture(topic, hotKeyPages), ".png")))
            ++hotKeyPages;
    const bool paged = tutorial || hotKeyPages > 1;
    if (paged) {
        navButtons.ManualInit(2);
        navButtons.SetName("navButton", -1);
        const std::string pictures[2] = {helpGRAPHICS + "/Tutorial/Prev", helpGRAPHICS + "/Tutorial/Next"};
        const SInt16 centres[2] = {32, 608};
        for (UInt32 i = 0; i < 2; ++i) {
            BookButton& b = navButtons[i];
            LoadImage(&b.titleImage, pictures[i].c_str(), 1);
            const SInt16 w = SInt16(float(b.titleImage.Width()) * 0.75f);
            const SInt16 h = SInt16(float(b.titleImage.Height()) * 0.75f);
            const SInt16 left = SInt16(centres[i] - w / 2), top = SInt16(436 - h / 2);
            b.bounds = Rect{top, left, SInt16(top + h), SInt16(left + w)};
            // Turning a page plays its own sound instead of the click.
            b.clickSound = nullptr;
        }
    }

    SetPaintBrightness(0.0f);
    for (UInt32 i = 0; i < pickButtons.Size(); ++i) {
        pickButtons[i].SetTitle("Pick");
        pickButtons[i].Render();
    }

    if (paged) {
        page = 0;
        pageCount = tutorial ? kTutorialPages : hotKeyPages;
        LoadPage();
        UpdateButtons();
    } else {
        pageImage.Dispose();
        pageText.clear();
        page = 0;
        pageCount = 0;
        if (UsableInPath(topic)) LoadImage(&pageImage, (helpGRAPHICS + "/Assistants/" + topic).c_str(), 0);
    }
    pageRect = Rect{0, 0, pageImage.Height(), pageImage.Width()};
    ScreenGL::Open(1);
}

void HelpScreen::Close()
{
    // A press held on a button of a screen that is no longer processed would
    // keep every other palette's buttons from being pressed.
    ReleaseArray(pickButtons);
    ReleaseArray(navButtons);
    pageImage.Dispose();
    ScreenGL::Close();
}

void HelpScreen::LoadPage()
{
    // A picture that does not load leaves the image as it was: without its
    // texture the page shows blank rather than the previous page.
    pageImage.Dispose();
    const std::string name = PagePicture(topic, page);
    LoadImage(&pageImage, name.c_str(), 0);
    // The words drawn on the page are kept beside its picture.
    std::ifstream file(ResourceFile(name, ".txt"), std::ios::binary);
    pageText.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void HelpScreen::UpdateButtons()
{
    if (navButtons.Size() < 2) return;
    navButtons[0].enabled = page != 0 ? 1 : 0;
    navButtons[1].enabled = page + 1 < pageCount ? 1 : 0;
}

void HelpScreen::TurnTo(SInt32 newPage)
{
    if (pageCount < 1) return;
    newPage = std::clamp<SInt32>(newPage, 0, pageCount - 1);
    if (newPage == page) return;
    page = SInt8(newPage);
    LoadPage();
    UpdateButtons();
    PlaySound_Editor(&pageSND, NextChan_Editor(), nullptr, 1.0f, 1.0f, 0);
}

void HelpScreen::Process()
{
    UserInput input;
    PushPort();
    SetPort_Window(helpWINDOW.context.Window());
    GetUserInput(&input);
    // The buttons stand on the page, which the window may show smaller.
    input.mousePoint = PagePoint(input.mousePoint);
    input.clickPoint = PagePoint(input.clickPoint);
    for (UInt32 i = 0; i < pickButtons.Size(); ++i) {
        if (!pickButtons[i].HandleInput(&input) || !levelEDIT) continue;
        PlaySound_Editor(&levelEDIT->pickupSnd, NextChan_Editor(), nullptr, 1.0f, 1.0f, 0);
        PickAssistant(SInt16(i));
    }
    for (UInt32 i = 0; i < navButtons.Size(); ++i) {
        if (navButtons[i].HandleInput(&input)) TurnTo(i == 0 ? page - 1 : page + 1);
    }
    PopPort();
}

void HelpScreen::Draw()
{
    if (pageImage.HasTexture()) {
        pageImage.Draw(&pageRect);
    } else {
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    for (UInt32 i = 0; i < pickButtons.Size(); ++i)
        pickButtons[i].Draw();
    for (UInt32 i = 0; i < navButtons.Size(); ++i)
        navButtons[i].Draw();
}

// ---- the window ----------------------------------------------------------------------------

void HelpWindow::Init(const char* topic)
{
    if (!topic) return;
    if (!helpWINDOW.context.Window()) {
        // On a small screen (or a large scale) the window is made smaller to
        // fit the screen, its pages drawn smaller with it, arrows included.
        const NQPRect room = NQP_WindowRoomOnScreen(nullptr);
        const int roomWidth = room.right - room.left, roomHeight = room.bottom - room.top;
        const float fit =
            std::min({1.0f, float(roomWidth) / kWindowWidth, float(roomHeight) / kWindowHeight});
        const SInt16 width = SInt16(std::max(1.0f, std::floor(kWindowWidth * fit)));
        const SInt16 height = SInt16(std::max(1.0f, std::floor(kWindowHeight * fit)));
        const SInt16 left =
            SInt16(std::clamp<int>(kWindowLeft, room.left, std::max<int>(room.left, room.right - width)));
        const SInt16 top =
            SInt16(std::clamp<int>(kWindowTop, room.top, std::max<int>(room.top, room.bottom - height)));
        NQPWindow* window = NQP_NewWindow(left, top, width, height, 32,
                                          kNQPWindowFloating | kNQPWindowHasCloseBox | kNQPWindowTakesFocus);
        NQP_SetWindowTitle(window, " ");
        // Without GL there is no palette: the window goes and the screen stays closed.
        // The pages are drawn at their own size into the window's, whatever it is.
        if (!window || !helpWINDOW.context.Init(EngineWindow(window), kWindowWidth, kWindowHeight, 0)) {
            helpWINDOW.context.Dispose();
            if (NQP_IsWindow(window)) NQP_DisposeWindow(window);
            return;
        }
    }
    NQP_SetWindowTitle(PlatformWindow(helpWINDOW.context.Window()),
                       std::strcmp(topic, "Tutorial") == 0 ? "Tutorial" : "Assistant");
    MakeHelpContextCurrent();
    helpSCREEN.Close();
    helpSCREEN.Open(topic);
    lastFRAME.clear();
    Draw();
    helpWINDOW.Show();
}

void HelpWindow::Draw()
{
    if (!helpWINDOW.context.Context()) return;
    // A frame like the one shown already is not drawn again: the window keeps it.
    static std::string scratch;
    PaletteFrame frame(scratch);
    DescribeFrame(frame);
    if (!frame.DiffersFrom(&lastFRAME)) return;
    // A screen reader finds the page by its topic and number, and the buttons.
    std::vector<NQPAccessiblePart> parts;
    NQPAccessiblePart page;
    page.name = helpSCREEN.topic;
    if (helpSCREEN.pageCount > 1)
        page.name +=
            ", page " + std::to_string(helpSCREEN.page + 1) + " of " + std::to_string(helpSCREEN.pageCount);
    page.bounds = WindowRect(helpSCREEN.pageRect);
    // A tutorial page is read as a document of its words.
    page.role = helpSCREEN.pageText.empty() ? kNQPPartItem : kNQPPartText;
    page.text = helpSCREEN.pageText;
    // The page is where the keys act: a reader is told each page it turns to.
    page.focused = true;
    parts.push_back(page);
    auto buttonPart = [&parts](const ControlGL& button, const std::string& name) {
        parts.push_back(ButtonPart(button, name, kNQPPartButton));
        parts.back().bounds = WindowRect(button.bounds);
    };
    for (UInt32 i = 0; i < helpSCREEN.navButtons.Size() && i < 2; ++i)
        buttonPart(helpSCREEN.navButtons[i], i == 0 ? "Prev" : "Next");
    for (UInt32 i = 0; i < helpSCREEN.pickButtons.Size(); ++i)
        buttonPart(helpSCREEN.pickButtons[i], "Pick " + std::to_string(i + 1));
    NQP_SetAccessibleParts(PlatformWindow(helpWINDOW.context.Window()), parts);
    helpWINDOW.context.BeginDraw(-1, -1);
    helpSCREEN.Draw();
    helpWINDOW.context.EndDraw();
}

void HelpWindow::Close()
{
    MakeHelpContextCurrent();
    helpSCREEN.Close();
    helpWINDOW.context.Dispose();
    lastFRAME.clear();
}

bool HelpWindow::TakeKey()
{
    WindowRef window = helpWINDOW.context.Window();
    const UInt16 what = theEVENT.what;
    if (!window || (what != keyDown && what != autoKey && what != keyUp) || KeyEventWindow() != window)
        return false;
    const UInt8 ch = UInt8(theEVENT.message & 0xFF);
    const bool closeKey = ch == 27 || ((theEVENT.modifiers & cmdKey) && (ch == 'w' || ch == 'W'));
    // The page keys, with no modifier: a step back or on, the first, the last.
    constexpr UInt8 kLeft = 123, kRight = 124, kDown = 125, kUp = 126, kHome = 115, kEnd = 119, kPageUp = 116,
                    kPageDown = 121;
    const UInt8 key = UInt8((theEVENT.message >> 8) & 0xFF);
    // F1 is Help > Manual's, here as in every window: the manual at the
    // Tutorial's page.
    constexpr UInt8 kF1 = 122;
    if (key == kF1 && !(theEVENT.modifiers & (cmdKey | shiftKey | optionKey | controlKey))) return false;
    if (what != keyUp && !(theEVENT.modifiers & (cmdKey | shiftKey | optionKey | controlKey)) &&
        helpSCREEN.navButtons.Size() >= 2) {
        const SInt32 page = helpSCREEN.page;
        if (key == kLeft || key == kUp || key == kPageUp)
            helpSCREEN.TurnTo(page - 1);
        else if (key == kRight || key == kDown || key == kPageDown)
            helpSCREEN.TurnTo(page + 1);
        else if (key == kHome)
            helpSCREEN.TurnTo(0);
        else if (key == kEnd)
            helpSCREEN.TurnTo(helpSCREEN.pageCount - 1);
    }
    // F6 gives the keyboard back to the level window and leaves the palette
    // open beside it, as it does from the pieces palette.
    if (what == keyDown && key == kPaletteKey &&
        !(theEVENT.modifiers & (cmdKey | shiftKey | optionKey | controlKey))) {
        NQP_SetWindowTakesKeyboard(PlatformWindow(window), false);
        return true;
    }
    if (what == keyDown && closeKey) {
        Close();
        // The keyboard goes back to the level the palette stood over.
        if (levelEDIT && levelEDIT->window) NQP_SelectWindow(PlatformWindow(levelEDIT->window));
    }
    return true;
}

bool HelpWindow::IsHelpWindow(WindowRef window)
{
    return window && window == helpWINDOW.context.Window();
}

// ---- the assistants ------------------------------------------------------------------------

bool AddPieceSetToLevel(const char* name)
{
    return levelEDIT && levelEDIT->AddPieceSet(name);
}

bool CheckRequiredPieceSet(const char* name)
{
    if (!levelEDIT) {
        AlertDialog("The Level Editor class is not selected.", "", "OK");
        return false;
    }
    if (levelEDIT->level && levelEDIT->level->HasPieceSet(name)) return true;
    dlogPARAMS.SetOKString("Add");
    Str255 setName;
    CToPStr(name ? name : "", setName);
    const unsigned char empty[1] = {0};
    ParamText_(setName, empty, empty, empty);
    if (ConfirmDialog("The piece set \"^0\" is required.  Add it now?", 0) != FourCC("ok  ")) return false;
    return assistantCOMMANDS.addPieceSet(name);
}

void HandleAssistantMenu(SInt16, SInt16 item)
{
    if (item < 1 || item > kAssistantTopics) return;
    const AssistantTopic& t = kTopics[item - 1];
    for (const char* set : t.required)
        if (set && !CheckRequiredPieceSet(set)) return;
    HelpWindow::Init(t.name);
}

void PickAssistant(SInt16 pick)
{
    LevelEditor* editor = levelEDIT;
    if (!editor) return;
    toolsSCREEN.PressArrow();
    // Every pick starts from an empty brush: no piece, selection or
    // parameters of the brush before it stay behind.
    editor->ClearBuffer();
    editor->SetBufferSize(1, 1);
    const AssistantTopic* t = FindTopic(helpSCREEN.topic);
    if (!t || pick < 0 || pick >= t->pickCount) return;
    const AssistantPick& p = t->brushes[pick];
    for (UInt8 row = 0; row < p.height; ++row)
        for (UInt8 col = 0; col < p.width; ++col)
            if (const UInt16 piece = p.cells[col + row * p.width]) editor->SetBuffer(col, row, piece);
    editor->SetBufferSize(p.width, p.height);
}

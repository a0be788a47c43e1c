// The editor's windows as a screen reader finds them through the desktop's
// accessibility bus: each window by its role and title, the menu items by
// their names with their keys apart, the palettes' tools, buttons and pieces
// by name and pressed as a reader presses them, and a marker's name shown
// under the pointer.
#include <QJsonArray>
#include <QJsonObject>
#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QMouseEvent>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "HelpScreen.h"
#include "LaunchScreen.h"
#include "LevelEditorApp.h"
#include "LevelFiles.h"
#include "LevelsFileCommands.h"
#include "MenuIDs.h"
#include "MenuTable.h"
#include "NQP_Menus.h"
#include "NQP_Testing.h"
#include "NQP_Window.h"
#include "NQ_MacRoman.h"
#include "NQ_Menus.h"
#include "ResponderActions.h"
#include "SampleResources.h"
#include "ToolsScreen.h"
#include "editor/GLPaletteKit.h"
#include "editor/access/ReaderKit.h"

using namespace editortest;

namespace {

struct Node
{
    std::string role, name;
    std::vector<std::string> keys, labelledBy;
    std::string text, description;
    bool checked = false, focused = false, isDefault = false;
    int depth = 0;
};

struct Window
{
    std::string role, name;
    std::vector<Node> inside;
};

Node NodeOf(const QJsonObject& o)
{
    Node n;
    n.role = o["role"].toString().toStdString();
    n.name = o["name"].toString().toStdString();
    for (const QJsonValue& k : o["keys"].toArray())
        n.keys.push_back(k.toString().toStdString());
    for (const QJsonValue& l : o["labelledBy"].toArray())
        n.labelledBy.push_back(l.toString().toStdString());
    n.checked = o["checked"].toBool();
    n.text = o["text"].toString().toStdString();
    n.description = o["description"].toString().toStdString();
    n.focused = o["focused"].toBool();
    n.isDefault = o["default"].toBool();
    n.depth = o["depth"].toInt();
    return n;
}

// What the reader finds in this program (the menus' items only when asked);
// with a window name and a part name, that part is pressed first, while the
// editor's passes run or (busy) while they wait.
std::vector<Window> ReadWindows(const QStringList& press = {}, bool* pressed = nullptr, bool menus = false,
                                bool busy = false)
{
    const QStringList args = !press.isEmpty() ? QStringList{QStringLiteral("press")} + press
                             : menus          ? QStringList{QStringLiteral("menus")}
                                              : QStringList{};
    const QJsonObject o = RunReader(TARN_WINDOWS_READER, args, !press.isEmpty() && !busy);
    if (pressed) *pressed = o["pressed"].toBool();
    std::vector<Window> windows;
    for (const QJsonValue& w : o["windows"].toArray()) {
        Window window;
        const Node top = NodeOf(w.toObject());
        window.role = top.role;
        window.name = top.name;
        for (const QJsonValue& n : w.toObject()["inside"].toArray())
            window.inside.push_back(NodeOf(n.toObject()));
        windows.push_back(std::move(window));
    }
    return windows;
}

const Window* Named(const std::vector<Window>& windows, const std::string& name)
{
    for (const Window& w : windows)
        if (w.name == name) return &w;
    return nullptr;
}

// The toolkit registers on the accessibility bus in its own time: read until
// every window named is there.
std::vector<Window> ReadWindowsWhenThere(const std::vector<std::string>& names, bool menus = false)
{
    std::vector<Window> windows;
    const long long until = SteadyMs() + 30000;
    for (;;) {
        windows = ReadWindows({}, nullptr, menus);
        bool all = true;
        for (const std::string& n : names)
            all = all && Named(windows, n);
        if (all || SteadyMs() > until || ::testing::Test::HasFailure()) break;
    }
    for (const std::string& n : names)
        EXPECT_NE(Named(windows, n), nullptr) << "the reader finds no window \"" << n << "\" within 30 s";
    return windows;
}

void SettlePasses()
{
    for (int i = 0; i < 20; ++i) {
        Passes(1);
        NQP_WaitNextTick();
    }
}

class AccessibleWindows : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        PALETTES_NEED_GL();
        NQP_TestSetApplicationActive(true);
        NQP_ResponderClear();
        ASSERT_NE(OpenLevelWindow("Garden Path"), nullptr);
        if (!launchWINDOW.IsVisible()) launchWINDOW.Show();
        SettlePasses();
    }
    void TearDown() override
    {
        NQP_ResponderClear();
        CloseAllLevelWindows();
    }
};

// The windows seen while a dialog the level window opened was up.
std::vector<Window> seenWithDialog;
void ReadWithDialog(NQPWindow* dialog)
{
    seenWithDialog = ReadWindowsWhenThere({NQP_WindowTitle(dialog)});
}

TEST_F(AccessibleWindows, EachWindowIsHeardByItsRoleAndNamedByItsTitle)
{
    OpenPieceSetWindow();
    SettlePasses();
    const std::vector<Window> windows = ReadWindowsWhenThere({"Garden Path", "Tools", "Tarn Level Editor"});
    for (const Window& w : windows)
        EXPECT_NE(w.role, "filler") << "the window \"" << w.name << "\"";
    const Window* level = Named(windows, "Garden Path");
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->role, "frame");
    bool view = false;
    for (const Node& n : level->inside)
        view = view || (n.role == "canvas" && n.name == "Garden Path");
    EXPECT_TRUE(view) << "the level window holds a canvas named by its level";
    // Its status strip is heard as a status bar named by the words it shows.
    const Node* status = nullptr;
    for (const Node& n : level->inside)
        if (n.role == "status bar") status = &n;
    ASSERT_NE(status, nullptr) << "the level window holds no status bar";
    EXPECT_EQ(status->name.rfind("1:1, layer ", 0), 0u) << "the status bar says \"" << status->name << "\"";

    // A dialog and an alert the level window leads to, read while each is up.
    struct Case
    {
        const char* what;
        SInt16 menu, item;
        const char* role;
    } cases[] = {
        {"Jump To", kViewMenuID, 4, "dialog"},
        {"Resize Level", kLevelMenuID, 3, "dialog"},
        {"the alert of Delete Level", kLevelMenuID, 4, "alert"},
    };
    for (const Case& c : cases) {
        seenWithDialog.clear();
        NQP_ResponderClear();
        NQP_ResponderQueue(act::Call(ReadWithDialog));
        NQP_ResponderQueue(act::Press(FourCC("not!")));
        ChooseAndDispatch(c.menu, c.item);
        ASSERT_FALSE(NQP_ResponderRecords().empty()) << c.what << " opened no dialog";
        const std::string title = NQP_ResponderRecords().front().title;
        const Window* dialog = Named(seenWithDialog, title);
        ASSERT_NE(dialog, nullptr) << c.what << ": the reader found no window \"" << title << "\"";
        EXPECT_EQ(dialog->role, c.role) << c.what << " (\"" << title << "\")";
        for (const Window& w : seenWithDialog)
            EXPECT_NE(w.role, "filler") << c.what << ": the window \"" << w.name << "\"";
    }
    NQP_ResponderClear();
}

// A label's words as a name: without the colon it ends in.
std::string Words(std::string text)
{
    while (!text.empty() && (text.back() == ':' || text.back() == ' '))
        text.pop_back();
    return text;
}

// Every field of the dialogs the level window's menus open is heard by the
// label beside it (a pop-up menu, which the toolkit names by its value, by
// the label it is labelled by); the two fields of a size by the words over
// them, else by their row's label and which they are.
TEST_F(AccessibleWindows, EveryFieldIsNamedByItsLabel)
{
    struct Case
    {
        const char* what;
        void (*open)();
    } cases[] = {
        {"New Level", [] { ChooseAndDispatch(kLevelMenuID, 1); }},
        {"Rename Level", [] { ChooseAndDispatch(kLevelMenuID, 2); }},
        {"Resize Level", [] { ChooseAndDispatch(kLevelMenuID, 3); }},
        {"File Options", [] { ChooseAndDispatch(kFileMenuID, 8); }},
        {"Configure Exits", [] { ChooseAndDispatch(kLevelToolsMenuID, 8); }},
        {"the sky-map editor", [] { ChooseAndDispatch(kSkyMapMenuID, 1); }},
        {"New Piece Set", [] { ChooseAndDispatch(kPsetsMenuID, 1); }},
        {"Rename Piece Set", [] { ChooseAndDispatch(kPsetsMenuID, 2); }},
        {"Rename Sky Map", [] { ChooseAndDispatch(kSkyMapMenuID, 3); }},
        {"the Timing parameters", [] { CommandClickPiece(3); }},
        {"the Generator parameters", [] { CommandClickPiece(257); }},
        {"the Exits parameters", [] { CommandClickPiece(1795); }},
        {"the Platform parameters", [] { CommandClickPiece(2560); }},
        {"the Lasers parameters", [] { CommandClickPiece(3593); }},
    };
    const std::vector<std::string> generic{"Text field",  "Password field", "Slider",
                                           "Pop-up menu", "List",           "Control"};
    for (const Case& c : cases) {
        seenWithDialog.clear();
        NQP_ResponderClear();
        NQP_ResponderQueue(act::Call(ReadWithDialog));
        NQP_ResponderQueue(act::Press(FourCC("not!")));
        c.open();
        ASSERT_FALSE(NQP_ResponderRecords().empty()) << c.what << " opened no dialog";
        const Window* dialog = Named(seenWithDialog, NQP_ResponderRecords().front().title);
        ASSERT_NE(dialog, nullptr) << c.what;
        std::vector<std::string> labels;
        for (const Node& n : dialog->inside)
            if ((n.role == "label" || n.role == "check box") && Words(n.name).size() > 1)
                labels.push_back(Words(n.name)); // a size's "x" names nothing
        int fields = 0;
        for (const Node& n : dialog->inside) {
            const bool popup = n.role == "combo box";
            if (!popup && n.role != "text" && n.role != "password text" && n.role != "slider" &&
                n.role != "spin button")
                continue;
            ++fields;
            const std::string said = popup && !n.labelledBy.empty() ? Words(n.labelledBy[0]) : n.name;
            EXPECT_TRUE(said.size() > 1 && std::find(generic.begin(), generic.end(), said) == generic.end())
                << c.what << ": a " << n.role << " is named \"" << said << "\"";
            bool labelled = false;
            // A skill's tab's field by its label and its skill.
            for (const std::string& l : labels)
                for (const char* more :
                     {"", ", width", ", height", ", Beginner", ", Intermediate", ", Advanced"})
                    labelled = labelled || said == l + more;
            EXPECT_TRUE(labelled) << c.what << ": a " << n.role << " named \"" << said
                                  << "\" is named by no label of its dialog";
        }
        EXPECT_GT(fields, 0) << c.what << ": fields the reader finds";
    }
    NQP_ResponderClear();
}

// Fields and choices that look alike are heard apart: a timing's field on
// each skill's tab by its skill, each exit's radio with the level it links,
// the pop-up by the exit it links.
TEST_F(AccessibleWindows, ControlsThatLookAlikeAreHeardApart)
{
    struct Case
    {
        const char* what;
        void (*open)();
        std::vector<std::pair<std::string, std::string>> heard; // role, name (a pop-up's: its description)
    } cases[] = {
        {"the Timing parameters",
         [] { CommandClickPiece(3); },
         {{"text", "Release Delay, Beginner"},
          {"text", "Release Delay, Intermediate"},
          {"text", "Release Delay, Advanced"}}},
        {"the Exits parameters",
         [] { CommandClickPiece(1795); },
         {{"combo box", "links Top 1"},
          {"radio button", "Top 1, no link"},
          {"radio button", "Door 1, Garden Shed"}}},
    };
    for (const Case& c : cases) {
        seenWithDialog.clear();
        NQP_ResponderClear();
        NQP_ResponderQueue(act::Call(ReadWithDialog));
        NQP_ResponderQueue(act::Press(FourCC("not!")));
        // The first click in a window just opened may go to its activation.
        for (int tries = 0; tries < 2 && NQP_ResponderRecords().empty(); ++tries)
            c.open();
        ASSERT_FALSE(NQP_ResponderRecords().empty()) << c.what << " opened no dialog";
        const Window* dialog = Named(seenWithDialog, NQP_ResponderRecords().front().title);
        ASSERT_NE(dialog, nullptr) << c.what;
        std::string all;
        for (const Node& n : dialog->inside)
            all += "\n  " + n.role + " \"" + n.name + "\" (" + n.description + ")";
        for (const auto& [role, name] : c.heard) {
            bool found = false;
            for (const Node& n : dialog->inside)
                found = found || (n.role == role && (role == "combo box" ? n.description : n.name) == name);
            EXPECT_TRUE(found) << c.what << ": no " << role << " \"" << name << "\" in" << all;
        }
    }
    NQP_ResponderClear();
}

// A dialog opens with the keyboard on a control a reader hears, never on its
// background: an alert on its default button, Configure Piece Sets on its
// list of sets, Configure Exits and Jump To on a control of their own.
TEST_F(AccessibleWindows, DialogsOpenOnAControl)
{
    struct Case
    {
        const char* what;
        MenuCommand command;
        const char* role; // the focused control's; null: any control
        bool isDefault;
    } cases[] = {
        {"Clear Layer's question", MenuCommand::kClearLayer, "push button", true},
        {"Configure Piece Sets", MenuCommand::kConfigurePieceSets, "list", false},
        {"Configure Exits", MenuCommand::kConfigureExits, nullptr, false},
        {"Jump To", MenuCommand::kJumpTo, nullptr, false},
    };
    for (const Case& c : cases) {
        seenWithDialog.clear();
        NQP_ResponderClear();
        NQP_ResponderQueue(act::Call(ReadWithDialog));
        NQP_ResponderQueue(act::Press(FourCC("not!")));
        ChooseAndDispatch(MenuOf(c.command), ItemOf(c.command));
        ASSERT_FALSE(NQP_ResponderRecords().empty()) << c.what << " opened no dialog";
        const Window* dialog = Named(seenWithDialog, NQP_ResponderRecords().front().title);
        ASSERT_NE(dialog, nullptr) << c.what;
        const Node* focused = nullptr;
        for (const Node& n : dialog->inside)
            if (n.focused) focused = &n;
        ASSERT_NE(focused, nullptr) << c.what << ": nothing in it has the keyboard";
        EXPECT_TRUE(focused->role != "filler" && focused->role != "panel" && focused->role != "label")
            << c.what << ": the keyboard is on a " << focused->role << " \"" << focused->name << "\"";
        // A list with a current row is heard at that row.
        if (c.role) {
            EXPECT_TRUE(focused->role == c.role || focused->role == std::string(c.role) + " item")
                << c.what << ": the keyboard is on a " << focused->role << " \"" << focused->name << "\"";
        }
        if (c.isDefault) {
            EXPECT_TRUE(focused->isDefault)
                << c.what << ": \"" << focused->name << "\" is not its default button";
        }
    }
    NQP_ResponderClear();
}

// Each item with a key is heard by its name alone, its key as the item's key
// binding, the name as the menu shows it (no trailing blank).
TEST_F(AccessibleWindows, MenuItemsCarryTheirKeyAsABindingApartFromTheirName)
{
    const std::vector<Window> windows = ReadWindowsWhenThere({"Garden Path"}, true);
    const Window* level = Named(windows, "Garden Path");
    ASSERT_NE(level, nullptr);
    std::map<std::string, std::string> heard; // name -> key binding
    int items = 0;
    for (const Node& n : level->inside) {
        if (n.role != "menu item") continue;
        ++items;
        EXPECT_EQ(n.name.find('\t'), std::string::npos) << "\"" << n.name << "\" carries its key in its name";
        EXPECT_TRUE(!n.name.empty() && n.name.back() != ' ') << "\"" << n.name << "\" ends in a blank";
        heard[n.name] = n.keys.empty() ? "" : n.keys[0];
    }
    EXPECT_GT(items, 80) << "menu items the reader finds in the level window";
    int keyed = 0;
    for (SInt16 id : {kFileMenuID, kEditMenuID, kViewMenuID, kLevelMenuID, kPsetsMenuID, kLayerMenuID,
                      kSkyMapMenuID, kHelpMenuID, kLevelToolsMenuID, kPsetToolsMenuID}) {
        MenuRef m = GetMenuHandle(id);
        ASSERT_NE(m, nullptr) << "menu " << id;
        for (int item = 1; item <= int(CountMenuItems(m)); ++item) {
            char key[64];
            if (NQP_GetMenuItemKeyText(m, item, key, sizeof key) <= 0) continue;
            Str255 t;
            GetMenuItemText(m, SInt16(item), t);
            std::string name = MacRomanToUTF8(t + 1, t[0]);
            while (!name.empty() && name.back() == ' ')
                name.pop_back();
            ++keyed;
            const auto at = heard.find(name);
            ASSERT_NE(at, heard.end()) << "the reader finds no item \"" << name << "\"";
            EXPECT_EQ(at->second, key) << "the key binding of \"" << name << "\"";
        }
    }
    EXPECT_GT(keyed, 30) << "items with a key";
}

// The keys the items show as bindings stay our own table's: typed through
// the X server with the menu bar holding the keyboard (as the keyboard's way
// into the menus leaves it), no item's binding fires as the toolkit's
// shortcut, and a key typed in the level view still reaches the editor.
TEST_F(AccessibleWindows, ABindingNeverFiresAsAShortcut)
{
    struct CountShortcuts : QObject
    {
        int fired = 0;
        bool eventFilter(QObject* o, QEvent* ev) override
        {
            if (ev->type() == QEvent::Shortcut && qobject_cast<QAction*>(o)) ++fired;
            return false;
        }
    } counter;
    qApp->installEventFilter(&counter);
    ASSERT_NE(levelEDIT, nullptr);
    NQPWindow* level = PlatformWindow(levelEDIT->window);
    QMenuBar* bar = NQP_WindowMenuBar(level);
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(ActivateForKeys(level)) << "the level window did not become active within 10 s";
    const UInt8 layer = levelEDIT->layer;
    for (QWidget* holder : {static_cast<QWidget*>(bar), NQP_WindowContentWidget(level)}) {
        holder->setFocus(Qt::MenuBarFocusReason);
        Passes(2);
        ASSERT_EQ(QApplication::focusWidget(), holder);
        // "3" chooses the Midground layer, "Ctrl+Shift+Z" redoes nothing.
        ASSERT_EQ(std::system("xdotool key 3 ctrl+shift+z"), 0) << "xdotool could not type";
        const long long typed = SteadyMs() + 3000;
        while (SteadyMs() < typed && !(holder != bar && levelEDIT->layer == 3)) {
            Passes(1);
            NQP_WaitNextTick();
        }
    }
    qApp->removeEventFilter(&counter);
    EXPECT_EQ(counter.fired, 0) << "bindings fired as the toolkit's shortcuts";
    EXPECT_EQ(int(levelEDIT->layer), 3)
        << "the layer after \"3\" typed in the level view (it was " << int(layer) << ")";
}

// The reader presses a tool and the level editor takes it; it presses a
// levels file's button on the launch palette and that file opens.
TEST_F(AccessibleWindows, ToolsAndLaunchButtonsArePressedAsAReaderPressesThem)
{
    const std::vector<Window> windows = ReadWindowsWhenThere({"Tools", "Tarn Level Editor"});
    const Window* tools = Named(windows, "Tools");
    ASSERT_NE(tools, nullptr);
    std::vector<std::string> names;
    for (const Node& n : tools->inside)
        if (n.role == "radio button") names.push_back(n.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Arrow", "Pickup", "Info", "Hand"}));

    const Window* launch = Named(windows, "Tarn Level Editor");
    ASSERT_NE(launch, nullptr);
    std::vector<std::string> buttons;
    for (const Node& n : launch->inside)
        if (n.role == "push button") buttons.push_back(n.name);
    std::vector<std::string> want{"New File"};
    for (UInt32 i = 1; i < launchSCREEN.buttons.Size(); ++i)
        want.push_back(MacRomanToUTF8(launchSCREEN.buttons[i].fullName));
    EXPECT_EQ(buttons, want);

    ASSERT_NE(levelEDIT, nullptr);
    for (const auto& [tool, name] :
         std::vector<std::pair<UInt8, const char*>>{{kHandTool, "Hand"}, {kArrowTool, "Arrow"}}) {
        // Pressed first while the editor is busy: it takes the press later.
        bool pressed = false;
        ReadWindows({QStringLiteral("Tools"), QString::fromUtf8(name)}, &pressed, false, tool == kHandTool);
        EXPECT_TRUE(pressed) << "the reader pressed \"" << name << "\"";
        const long long until = SteadyMs() + 10000;
        while (levelEDIT->paletteTool != tool && SteadyMs() < until) {
            Passes(1);
            NQP_WaitNextTick();
        }
        EXPECT_EQ(int(levelEDIT->paletteTool), int(tool))
            << "the tool after the reader pressed \"" << name << "\"";
    }

    // The button of a levels file opens it, as a click would.
    static std::vector<std::string> opened;
    opened.clear();
    const LaunchCommands saved = launchCOMMANDS;
    launchCOMMANDS.openLevelsFile = [](const char* name) {
        opened.push_back(name);
        return false;
    };
    ASSERT_GE(want.size(), 2u);
    bool pressed = false;
    ReadWindows({QStringLiteral("Tarn Level Editor"), QString::fromStdString(want.back())}, &pressed);
    EXPECT_TRUE(pressed) << "the reader pressed \"" << want.back() << "\"";
    const long long until = SteadyMs() + 10000;
    while (opened.empty() && SteadyMs() < until) {
        Passes(1);
        NQP_WaitNextTick();
    }
    launchCOMMANDS = saved;
    EXPECT_EQ(opened,
              std::vector<std::string>{launchSCREEN.buttons[launchSCREEN.buttons.Size() - 1].fullName});
}

// The page's words as the Tutorial draws them: its title, then its text.
std::string PageWords(int page)
{
    const auto pages = TutorialPages();
    return pages[size_t(page)].first + "\n" + pages[size_t(page)].second;
}

// The Tutorial's page is heard by its topic and number and read as a
// document of the words it shows, and its Next pressed as a reader presses
// it turns the page, whose words are read in turn.
TEST_F(AccessibleWindows, TheTutorialsPageAndButtonsAreFoundAndPressed)
{
    ChooseAndDispatch(kHelpMenuID, 1);
    SettlePasses();
    ASSERT_EQ(helpSCREEN.topic, "Tutorial");
    ASSERT_GT(helpSCREEN.pageCount, 1);
    ASSERT_EQ(size_t(helpSCREEN.pageCount), TutorialPages().size());
    const std::vector<Window> windows = ReadWindowsWhenThere({"Tutorial"});
    const Window* help = Named(windows, "Tutorial");
    ASSERT_NE(help, nullptr);
    std::vector<std::string> parts;
    std::string read;
    for (const Node& n : help->inside) {
        if (n.role == "document frame" || n.role == "push button") parts.push_back(n.name);
        if (n.role == "document frame") read = n.text;
    }
    EXPECT_EQ(parts, (std::vector<std::string>{"Tutorial, page 1 of " + std::to_string(helpSCREEN.pageCount),
                                               "Prev", "Next"}));
    EXPECT_EQ(read, PageWords(0));
    bool pressed = false;
    ReadWindows({QStringLiteral("Tutorial"), QStringLiteral("Next")}, &pressed);
    EXPECT_TRUE(pressed) << "the reader pressed \"Next\"";
    const long long until = SteadyMs() + 10000;
    while (helpSCREEN.page != 1 && SteadyMs() < until) {
        Passes(1);
        NQP_WaitNextTick();
    }
    EXPECT_EQ(int(helpSCREEN.page), 1) << "the Tutorial's page after the reader pressed \"Next\"";
    SettlePasses();
    read.clear();
    for (const Window& w : ReadWindowsWhenThere({"Tutorial"}))
        for (const Node& n : w.inside)
            if (w.name == "Tutorial" && n.role == "document frame") read = n.text;
    EXPECT_EQ(read, PageWords(1));
    HelpWindow::Close();
    Passes(2);
}

// Each piece of the palette is heard by the name its set keeps, else by its
// index and layer; the pointer over a marker shows its name.
TEST_F(AccessibleWindows, PiecesAreNamedAndAMarkerShowsItsNameUnderThePointer)
{
    ASSERT_NE(levelEDIT, nullptr);
    // The set of markers, which keeps their names.
    SInt8 stamps = -1;
    for (SInt16 i = 0; i < levelEDIT->level->NumPieceSets(); ++i) {
        Str31 name;
        levelEDIT->level->GetPieceSetName(SInt8(i), name);
        if (PStrToUTF8(name) == "Basic Stamps") stamps = SInt8(i);
    }
    ASSERT_GE(stamps, 0) << "Garden Path uses Basic Stamps";
    levelEDIT->ChoosePieceSet(stamps, 1);
    OpenPieceSetWindow();
    SettlePasses();
    ASSERT_NE(psetWIND, nullptr);
    PieceSet* set = levelEDIT->level->pset[UInt32(stamps)];
    SInt32 heroStart = -1;
    for (SInt32 i = 0; i < set->NumPieces(); ++i)
        if (PStrToUTF8(set->piece[UInt32(i)].name) == "Hero Start") heroStart = i;
    ASSERT_GE(heroStart, 0) << "Basic Stamps names a hero start";

    const std::vector<Window> windows = ReadWindowsWhenThere({"Basic Stamps"});
    const Window* palette = Named(windows, "Basic Stamps");
    ASSERT_NE(palette, nullptr);
    std::vector<std::string> pieces;
    for (const Node& n : palette->inside)
        if (n.role == "list item") pieces.push_back(n.name);
    ASSERT_EQ(pieces.size(), size_t(set->NumPieces()));
    EXPECT_EQ(pieces[size_t(heroStart)], "Hero Start");
    EXPECT_EQ(pieces[0], set->piece[0].name[0] ? PStrToUTF8(set->piece[0].name)
                                               : "Piece 0 of the set \"Basic Stamps\", Stamps");

    // The pointer over the hero start, then over the level: its name shows, then goes.
    QWidget* content = NQP_WindowContentWidget(PlatformWindow(psetWIND));
    const SInt32 columns = set->PiecesH();
    const QPointF at(heroStart % columns * smallEditSIZE + 5, heroStart / columns * smallEditSIZE + 5);
    QMouseEvent move(QEvent::MouseMove, at, content->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(content, &move);
    const long long until = SteadyMs() + 10000;
    while (!(NQP_HelpTagShown() && std::string(NQP_LastHelpTag()) == "Hero Start") && SteadyMs() < until) {
        Passes(1);
        NQP_WaitNextTick();
    }
    EXPECT_TRUE(NQP_HelpTagShown()) << "a tool tip under the pointer over the hero start";
    EXPECT_STREQ(NQP_LastHelpTag(), "Hero Start");
    ClosePieceSetWindow();
    Passes(2);
}

} // namespace

// Controls whose faces show a shape are heard by their use: the arrows of
// Configure Piece Sets, its ">>" and "<<", the buttons of Jump To, and the
// marker the save refusal shows; their faces keep their texts.
TEST_F(AccessibleWindows, ControlsThatShowAShapeAreNamedByTheirUse)
{
    struct Case
    {
        const char* what;
        void (*open)();
        std::vector<std::pair<std::string, std::string>> heard; // role, name
        OSType answer;
        bool asksFirst = false; // Save asks whether to save first
    } cases[] = {
        {"Configure Piece Sets",
         [] {
             ChooseAndDispatch(MenuOf(MenuCommand::kConfigurePieceSets),
                               ItemOf(MenuCommand::kConfigurePieceSets));
         },
         {{"push button", "Add to level's sets"},
          {"push button", "Remove from level's sets"},
          {"push button", "Move set up"},
          {"push button", "Move set down"}},
         FourCC("not!")},
        {"Jump To",
         [] { ChooseAndDispatch(MenuOf(MenuCommand::kJumpTo), ItemOf(MenuCommand::kJumpTo)); },
         {{"push button", "Top left room"},
          {"push button", "Centre room"},
          {"push button", "Bottom right room"}},
         FourCC("not!")},
        {"the save refusal without a hero start",
         [] {
             // Garden Path without its hero start, as a new level starts.
             Level* level = levelEDIT->level;
             for (SInt16 layer = 0; layer < level->NumLayers(); ++layer)
                 for (SInt32 c = 0; c < level->NumPieces(); ++c)
                     if (const UInt16 p = level->GetPiece(SInt8(layer), c); p == 3602 || p == 3603)
                         level->SetPiece(SInt8(layer), c, 0);
             levelEDIT->LevelChanged();
             ChooseAndDispatch(MenuOf(MenuCommand::kSave), ItemOf(MenuCommand::kSave));
         },
         {{"image", "Hero Start, Stamps"}}, // the name its set keeps
         FourCC("ok  "),
         true},
    };
    for (const Case& c : cases) {
        seenWithDialog.clear();
        NQP_ResponderClear();
        if (c.asksFirst) NQP_ResponderQueue(act::Press(FourCC("ok  ")));
        NQP_ResponderQueue(act::Call(ReadWithDialog));
        NQP_ResponderQueue(act::Press(c.answer));
        c.open();
        ASSERT_GT(NQP_ResponderRecords().size(), size_t(c.asksFirst)) << c.what << " opened no dialog";
        const Window* dialog = Named(seenWithDialog, NQP_ResponderRecords().back().title);
        ASSERT_NE(dialog, nullptr) << c.what;
        for (const auto& [role, name] : c.heard) {
            bool found = false;
            for (const Node& n : dialog->inside)
                found = found || (n.role == role && n.name == name);
            EXPECT_TRUE(found) << c.what << ": no " << role << " \"" << name << "\"";
        }
        for (const Node& n : dialog->inside)
            EXPECT_TRUE(n.name.find("Button,") != 0 && n.name != "Image well" && n.name.find("Arrow") != 0)
                << c.what << ": a " << n.role << " is named by its shape, \"" << n.name << "\"";
    }
    NQP_ResponderClear();
}

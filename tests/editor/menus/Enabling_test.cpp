// Which commands the menus offer after each thing a designer does, read from
// the menus the program built: a table of states and the items each enables.
#include <algorithm>
#include <cctype>
#include <functional>

#include "MenusKit.h"

using namespace menutest;

namespace {

// The menus' command items (the lists of levels, piece sets and sky maps
// that follow them are left out).
const std::pair<SInt16, int> kCommandItems[] = {{129, 10}, {130, 2},  {131, 4}, {132, 5}, {201, 8},
                                                {133, 11}, {134, 13}, {135, 6}, {136, 4}};

// A state's items with Edit's Undo and Redo: Undo on when the current level
// window has a step to take back (none is ever redone here).
std::string WithUndo(std::string items, bool undo)
{
    return items.insert(items.find('\n') + 1, undo ? "130 on: 1\n" : "130 on:\n");
}

// Each menu as "id on|off:" and the numbers of the items enabled in it (their
// own state, whatever the menu's), separators left out.
std::string EnabledItems()
{
    std::string out;
    for (const auto& [id, last] : kCommandItems) {
        MenuRef m = GetMenuHandle(id);
        if (!m) {
            out += std::to_string(id) + " missing\n";
            continue;
        }
        const bool menuOn = NQP_IsMenuItemEnabled(m, 0);
        out += std::to_string(id) + (menuOn ? " on:" : " off:");
        NQP_EnableMenuItem(m, 0, true);
        for (int item = 1; item <= std::min(last, NQP_CountMenuItems(m)); ++item)
            if (!NQP_IsMenuItemSeparator(m, item) && NQP_IsMenuItemEnabled(m, item))
                out += " " + std::to_string(item);
        NQP_EnableMenuItem(m, 0, menuOn);
        out += "\n";
    }
    return out;
}

void PressAnswer(const char (&command)[5])
{
    NQP_ResponderQueue(PressCommand(FourCC(command)));
}

WindowRef WindowOfName(const std::string& name)
{
    for (NQPWindow* w = NQP_FrontWindow(); w; w = NQP_NextWindow(w))
        if (L_WindowData* data = LevelWindowRecord(EngineWindow(w))) {
            Str255 title;
            data->windLevel.GetName(title);
            if (std::string(reinterpret_cast<const char*>(title + 1), title[0]) == name)
                return EngineWindow(w);
        }
    return nullptr;
}

// A click in a level window's content, as a designer brings it forward.
void ClickInto(WindowRef window)
{
    QWidget* content = NQP_WindowContentWidget(PlatformWindow(window));
    ASSERT_TRUE(PressThenScriptedRelease(content, QPointF(300, 200)));
    Passes(2);
}

class MenuEnabling : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        NQP_ResponderClear();
        NQP_TestSetApplicationActive(true);
        CloseAllLevelWindows();
        for (const char* level : {"Garden Path", "Garden Shed"})
            savedLevels.emplace_back(level, ReadFile(LevelPath(level)));
    }
    void TearDown() override
    {
        CloseAllLevelWindows();
        if (levelsFILE != SampleFile()) {
            ASSERT_TRUE(Menu_OpenLevelsFile("Sample Adventure"));
        }
        for (const auto& [level, bytes] : savedLevels)
            WriteFile(LevelPath(level), bytes);
    }
    std::vector<std::pair<std::string, std::string>> savedLevels;
};

TEST_F(MenuEnabling, EachStateEnablesItsCommands)
{
    // File: Open Levels, Close, Support Files, Save, Revert, Options, Password.
    // Edit: Undo, Redo. View: Piece Params, Room Grid, Jump To. Level: New, Rename, Resize,
    // Delete, Tools (201: Test Run, Preview, the skills, Configure Exits).
    // Piece Sets: New, Rename, Resize, Delete, Tools, Animation, Select
    // Pieces, Configure, Prev, Next. Layer: Eraser, Pickup, Clear Layer, the
    // nine layers. Sky Map: New, Edit, Rename, Delete, Default. Help:
    // Tutorial, Hot Keys, Manual, Assistants.
    const std::string noFile = "129 on: 1 3\n"
                               "131 on: 1 2\n"
                               "132 off: 1 5\n"
                               "201 off: 1 3 4 5 6 8\n"
                               "133 off: 1 2 4 5\n"
                               "134 off: 1 2 3 5 6 7 8 9 10 11 12 13\n"
                               "135 off: 1 2 3 4\n"
                               "136 on: 1 2 3\n";
    const std::string fileOpen = "129 on: 1 3 8 10\n"
                                 "131 on: 1 2\n"
                                 "132 on: 1 5\n"
                                 "201 off: 1 3 4 5 6 8\n"
                                 "133 on: 1 2 4 5\n"
                                 "134 off: 1 2 3 5 6 7 8 9 10 11 12 13\n"
                                 "135 on: 1 2 3 4\n"
                                 "136 on: 1 2 3\n";
    // A level window of an unchanged level: everything but Save and Revert.
    const std::string unchanged = "129 on: 1 2 3 8 10\n"
                                  "131 on: 1 2 4\n"
                                  "132 on: 1 2 3 4 5\n"
                                  "201 on: 1 3 4 5 6 8\n"
                                  "133 on: 1 2 4 5 6 8 9 11\n"
                                  "134 on: 1 2 3 5 6 7 8 9 10 11 12 13\n"
                                  "135 on: 1 2 3 4 6\n"
                                  "136 on: 1 2 3 4\n";
    std::string changed = unchanged;
    changed.replace(0, changed.find('\n'), "129 on: 1 2 3 5 6 8 10");
    std::string preview = fileOpen;
    preview.replace(0, preview.find('\n'), "129 on: 1 2 3 8 10");

    struct Step
    {
        const char* what;
        std::function<void()> act;
        std::string enabled;
    } steps[] = {
        {"no levels file: a new one made, then deleted",
         [] {
             NQP_ResponderQueue([] {
                 NQPResponse r;
                 r.kind = kNQPRespondSetText;
                 r.command = FourCC("inpu");
                 r.text = "Menus Scratch";
                 return r;
             }());
             PressAnswer("ok  ");
             ChooseAndDispatch(200, 1, 2);
             ASSERT_EQ(levelsFILE, levelsFOLD + "/Menus Scratch.tnhlevels");
             // The chooser lists the levels files sorted, whatever their case.
             std::vector<std::string> names;
             for (const auto& e : std::filesystem::directory_iterator(levelsFOLD))
                 if (e.path().extension() == ".tnhlevels") names.push_back(e.path().stem().string());
             std::sort(names.begin(), names.end(), [](std::string a, std::string b) {
                 for (std::string* s : {&a, &b})
                     std::transform(s->begin(), s->end(), s->begin(),
                                    [](unsigned char c) { return std::tolower(c); });
                 return a < b;
             });
             NQPResponse pick;
             pick.kind = kNQPRespondPopup;
             pick.signature = kLevelsFilePopupSignature;
             pick.id = kLevelsFilePopupControlID;
             pick.item = int(std::find(names.begin(), names.end(), "Menus Scratch") - names.begin()) + 1;
             NQP_ResponderQueue(pick);
             PressAnswer("ok  ");
             PressAnswer("ok  "); // Delete
             ChooseAndDispatch(200, 2, 2);
         },
         WithUndo(noFile, false)},
        {"a levels file opened from File > Open Levels",
         [] { ChooseAndDispatch(200, MenuItemReading(200, "Sample Adventure"), 2); },
         WithUndo(fileOpen, false)},
        {"a level opened from the Level menu",
         [] { ChooseAndDispatch(132, MenuItemReading(132, "Garden Path"), 2); }, WithUndo(unchanged, false)},
        {"a layer cleared",
         [] {
             ChooseAndDispatch(134, 5, 1);
             PressAnswer("ok  ");
             ChooseAndDispatch(134, 3, 2);
         },
         WithUndo(changed, true)},
        {"the level saved",
         [] {
             PressAnswer("ok  ");
             ChooseAndDispatch(129, 5, 2);
         },
         WithUndo(unchanged, true)},
        {"changed again, then reverted",
         [] {
             PressAnswer("ok  ");
             ChooseAndDispatch(134, 3, 2);
             PressAnswer("ok  ");
             ChooseAndDispatch(129, 6, 2);
         },
         WithUndo(unchanged, false)},
        {"another level opened and changed",
         [] {
             ChooseAndDispatch(132, MenuItemReading(132, "Garden Shed"), 2);
             ChooseAndDispatch(134, 5, 1);
             PressAnswer("ok  ");
             ChooseAndDispatch(134, 3, 2);
         },
         WithUndo(changed, true)},
        // The preview window is current: no level window, but Close closes it.
        {"the preview shown", [] { ChooseAndDispatch(201, 3, 2); }, WithUndo(preview, false)},
        {"the preview closed", [] { ChooseAndDispatch(129, 2, 2); }, WithUndo(changed, true)},
        {"the unchanged level's window clicked", [] { ClickInto(WindowOfName("Garden Path")); },
         WithUndo(unchanged, false)},
        {"the changed level's window clicked", [] { ClickInto(WindowOfName("Garden Shed")); },
         WithUndo(changed, true)},
        {"the changed level closed without saving",
         [] {
             PressAnswer("dont");
             ChooseAndDispatch(129, 2, 2);
         },
         WithUndo(unchanged, false)},
        {"the last level window closed", [] { ChooseAndDispatch(129, 2, 2); }, WithUndo(fileOpen, false)},
    };
    for (const Step& s : steps) {
        NQP_ResponderClear();
        s.act();
        if (HasFatalFailure()) return;
        EXPECT_EQ(NQP_ResponderPending(), 0) << s.what << ": answers left unused";
        EXPECT_EQ(EnabledItems(), s.enabled) << s.what;
    }
}

} // namespace

// What opening and closing a levels file shows in the menus: File > Options...
// and File > Password..., and the check mark in the levels-files menu.
#include "editor/levelsfiles/LevelsFilesKit.h"

#include "NQP_Menus.h"
#include "LaunchScreen.h"
#include "LevelsFileCommands.h"

#include <algorithm>

namespace editortest {
namespace {

constexpr SInt16 kOptionsItem = 8, kPasswordItem = 10;

// Menu 200's item of a levels file, 0 when it is not listed.
SInt16 FileItem(const std::string& name)
{
    MenuRef files = GetMenuHandle(200);
    for (SInt16 i = firstFileITEM + 1; files && i <= SInt16(CountMenuItems(files)); ++i) {
        Str255 text;
        GetMenuItemText(files, i, text);
        if (Text(text) == name) return i;
    }
    return 0;
}

// Chooses a menu item as a person does and lets the passes run it.
void Choose(SInt16 menu, SInt16 item)
{
    ChooseAndDispatch(menu, item, 1);
}

// Opens a levels file as the designer does, from the Level Files menu built
// anew, with any alert on the way answered.
void OpenFromLevelFilesMenu(const std::string& name)
{
    BuildLevelFilesMenu();
    const SInt16 item = FileItem(name);
    ASSERT_NE(item, 0) << name << " is not in the Level Files menu";
    NQP_ResponderClear();
    Press("ok  ");
    Choose(200, item);
}

struct MenuState
{
    bool options, password;
    std::vector<std::string> checked;
    bool operator==(const MenuState&) const = default;
};
std::ostream& operator<<(std::ostream& out, const MenuState& s)
{
    out << "options " << s.options << ", password " << s.password << ", checked {";
    for (const std::string& c : s.checked)
        out << " " << c;
    return out << " }";
}

MenuState State()
{
    MenuState s{};
    MenuRef file = GetMenuHandle(129);
    s.options = file && IsMenuItemEnabled(file, kOptionsItem);
    s.password = file && IsMenuItemEnabled(file, kPasswordItem);
    MenuRef files = GetMenuHandle(200);
    for (SInt16 i = 1; files && i <= SInt16(CountMenuItems(files)); ++i)
        if (NQP_IsMenuItemChecked(files, i)) {
            Str255 text;
            GetMenuItemText(files, i, text);
            s.checked.push_back(Text(text));
        }
    return s;
}

TEST_F(LevelsFiles, OpeningEnablesTheFileOptionsAndChecksTheFile)
{
    BuildLevelFilesMenu();
    ASSERT_NE(FileItem("Sample Adventure"), 0);
    ASSERT_NE(FileItem("Locked Keep"), 0);
    EXPECT_EQ(State(), (MenuState{false, false, {}}));

    ASSERT_TRUE(Menu_OpenLevelsFile("Sample Adventure"));
    EXPECT_EQ(State(), (MenuState{true, true, {"Sample Adventure"}}));
    TypePassword(kLockedKeepPassword);
    ASSERT_TRUE(Menu_OpenLevelsFile("Locked Keep"));
    EXPECT_EQ(State(), (MenuState{true, true, {"Locked Keep"}}));
    ASSERT_TRUE(CloseLevelsFile());
    EXPECT_EQ(State(), (MenuState{false, false, {}}));
}

TEST_F(LevelsFiles, ANewFileIsListedAndCheckedAndADeletedOneIsNot)
{
    BuildLevelFilesMenu();
    AnswerName("Fresh (Part 2)");
    ASSERT_TRUE(Menu_NewLevelsFile());
    ASSERT_NE(FileItem("Fresh (Part 2)"), 0) << "listed with its text as it is";
    EXPECT_EQ(State(), (MenuState{true, true, {"Fresh (Part 2)"}}));

    PickLevelsFile(1);
    Press("ok  ");
    Press("ok  ");
    ASSERT_TRUE(Menu_DeleteLevelsFile());
    EXPECT_EQ(FileItem("Fresh (Part 2)"), 0);
    EXPECT_EQ(State(), (MenuState{false, false, {}}));
}

// Files whose names have no Mac Roman form stay out of every list, and each
// command that lists them names them in one alert, five at most.
TEST_F(LevelsFiles, FilesWhoseNamesCannotBeUsedAreNamedOncePerCommand)
{
    const std::string file = LevelsFilePath("Sample Adventure");
    const std::string level = ReadFile(file + "/Garden Path.plist");
    struct Odd
    {
        std::string disk, shown; // its name on disk, and as the alert shows it
    };
    // Long names, each shown whole in its own characters: none reads like another.
    const std::vector<Odd> odd = {
        {"Tower \xe5\xa1\x94 of the Long Northern Winter.plist",
         "Tower \xe5\xa1\x94 of the Long Northern Winter.plist"}, // a Han character
        {"\xd0\x92\xd0\xbe\xd1\x80\xd0\xbe\xd1\x82\xd0\xb0WithAVeryLongUnbrokenNameThatRunsOnAndOn.plist",
         "\xd0\x92\xd0\xbe\xd1\x80\xd0\xbe\xd1\x82\xd0\xb0WithAVeryLongUnbrokenNameThatRunsOnAndOn."
         "plist"}, // Cyrillic
        {"\xc5\xbburaw Gardens Beyond the Eastern Gate.plist",
         "\xc5\xbburaw Gardens Beyond the Eastern Gate.plist"}, // a Polish letter
        {"Bad \xff\xfe.plist", "Bad \\xFF\\xFE.plist"},         // no UTF-8 at all
        {"Bad \xfe\xff.plist", "Bad \\xFE\\xFF.plist"},         // the same bytes the other way
        {"Snow \xe2\x98\x83.plist", "Snow \xe2\x98\x83.plist"},
    };
    for (const Odd& o : odd)
        WriteFile(file + "/" + o.disk, level);
    WriteFile(file + "/Moss \xe8\x8b\x94.png", "not a level"); // no level, not named
    BuildLevelFilesMenu();
    const SInt16 item = FileItem("Sample Adventure");
    ASSERT_NE(item, 0);

    for (int command = 0; command < 2; ++command) {
        NQP_ResponderClear();
        Press("ok  ");
        Choose(200, item);
        EXPECT_EQ(
            DialogsSaying("Some files are not listed: their names hold characters that the game's files "
                          "cannot store."),
            1)
            << "one alert for the command, not one per file";
        // The first five by their disk names, then how many more.
        std::vector<Odd> sorted = odd;
        std::sort(sorted.begin(), sorted.end(), [](const Odd& a, const Odd& b) { return a.disk < b.disk; });
        std::string detail;
        for (size_t i = 0; i < 5; ++i)
            detail += (i ? ", \"" : "\"") + sorted[i].shown + "\"";
        EXPECT_EQ(DialogsSaying(detail + " and 1 more. Rename them to list them."), 1) << detail;
        for (const NQPDialogRecord& r : NQP_ResponderRecords())
            EXPECT_TRUE(r.clipped.empty()) << "the alert shows every name whole: " << r.clipped[0];
        EXPECT_EQ(DialogsSaying("Moss"), 0);
        // None of them is in the Level menu.
        MenuRef levels = GetMenuHandle(132);
        for (SInt16 i = 1; levels && i <= SInt16(CountMenuItems(levels)); ++i) {
            Str255 text;
            GetMenuItemText(levels, i, text);
            EXPECT_EQ(Text(text).find('?'), std::string::npos) << Text(text);
        }
    }

    // A command that lists no folder says nothing.
    NQP_ResponderClear();
    Passes(3);
    EXPECT_TRUE(NQP_ResponderRecords().empty());
}

// A level the editor cannot open by its name is not in the Level menu: it is
// named, with the reason, in the one alert of the files left out.
TEST_F(LevelsFiles, ALevelThatCannotBeOpenedByItsNameIsNotListedButNamed)
{
    const std::string file = LevelsFilePath("Sample Adventure");
    const std::string level = ReadFile(file + "/Garden Path.plist");
    const std::string longName(249, 'L'); // with ".plist", the longest name the disk holds
    WriteFile(file + "/" + longName + ".plist", level);
    WriteFile(file + "/Tower \xe5\xa1\x94.plist", level); // no Mac Roman form
    const std::string fitting(31, 'F');
    WriteFile(file + "/" + fitting + ".plist", level);
    OpenFromLevelFilesMenu("Sample Adventure");
    EXPECT_EQ(DialogsSaying("Some files are not listed: the editor cannot open them by their names."), 1);
    // Each name whole, in its own characters.
    EXPECT_EQ(DialogsSaying(
                  "\"" + longName +
                  ".plist\" (its name is longer than 31 characters), "
                  "\"Tower \xe5\xa1\x94.plist\" (its name holds characters the game's files cannot store). "
                  "Rename them to list them."),
              1)
        << ::testing::PrintToString(DialogTexts());
    std::vector<std::string> listed;
    MenuRef levels = GetMenuHandle(132);
    for (SInt16 i = firstLevelITEM; levels && i <= SInt16(CountMenuItems(levels)); ++i) {
        Str255 text;
        GetMenuItemText(levels, i, text);
        listed.push_back(Text(text));
    }
    EXPECT_EQ(listed, (std::vector<std::string>{fitting, "Garden Path", "Garden Shed"}));
    // Every level listed opens.
    for (const std::string& name : listed) {
        SCOPED_TRACE(name);
        EXPECT_NE(OpenLevelByName(PStr(name.c_str())), nullptr);
    }
    CloseAllLevelWindows();
}

// A levels file of more levels than a menu can number (its items are counted
// in 16 bits) opens with the levels that fit listed, says so in words, and
// its first level opens from the Level menu as from the launch palette.
TEST_F(LevelsFiles, ALevelsFileOfMoreLevelsThanTheLevelMenuNumbersSaysSoAndOpens)
{
    constexpr int kAdded = 33000;
    const std::string file = LevelsFilePath("Sample Adventure");
    const std::string level = file + "/Garden Path.plist";
    for (int i = 0; i < kAdded; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/Level %05d.plist", i);
        ASSERT_EQ(link(level.c_str(), (file + name).c_str()), 0) << name;
    }
    const int levels = kAdded + 2; // and Garden Path, Garden Shed
    OpenFromLevelFilesMenu("Sample Adventure");
    ASSERT_EQ(levelsFILE, file);
    MenuRef menu = GetMenuHandle(132);
    ASSERT_NE(menu, nullptr);
    const int listed = int(CountMenuItems(menu)) - firstLevelITEM + 1;
    EXPECT_EQ(CountMenuItems(menu), 32767u);
    EXPECT_EQ(DialogsSaying("This levels file holds more levels than the editor lists."), 1)
        << ::testing::PrintToString(DialogTexts());
    EXPECT_EQ(DialogsSaying("The Level menu lists the first " + std::to_string(listed) + " of its " +
                            std::to_string(levels) + " levels."),
              1);
    Str255 text;
    GetMenuItemText(menu, firstLevelITEM, text);
    EXPECT_EQ(Text(text), "Garden Path");
    GetMenuItemText(menu, SInt16(CountMenuItems(menu)), text);
    char last[32];
    std::snprintf(last, sizeof last, "Level %05d", listed - 3);
    EXPECT_EQ(Text(text), last);

    Choose(132, firstLevelITEM);
    ASSERT_NE(levelEDIT, nullptr);
    Str255 title;
    levelEDIT->level->GetName(title);
    EXPECT_EQ(Text(title), "Garden Path");
    EXPECT_TRUE(NQP_IsMenuItemChecked(menu, firstLevelITEM));
    // Said once for the file, not at every listing of it.
    BuildLevelMenu();
    EXPECT_EQ(DialogsSaying("This levels file holds more levels than the editor lists."), 1);
    CloseAllLevelWindows();
}

// A custom levels folder of more levels files than a menu can number: the
// Level Files menu and the Delete chooser list what fits, the launch palette
// shows its buttons, and the folder is said to hold more, once.
TEST_F(LevelsFiles, AFolderOfMoreLevelsFilesThanTheMenusNumberSaysSoAndListsWhatFits)
{
    constexpr int kAdded = 33000;
    const std::string empty = LevelsFilesEnvironment::Home().root + "/empty.tnhlevels";
    WriteFile(empty, "");
    for (int i = 0; i < kAdded; ++i) {
        char name[40];
        std::snprintf(name, sizeof name, "/Zone %05d.tnhlevels", i);
        ASSERT_EQ(link(empty.c_str(), (levelsFOLD + name).c_str()), 0) << name;
    }
    const int files = kAdded + int(Entries(LevelsFilesEnvironment::Pristine()).size());
    const std::string words = "The custom levels folder holds more levels files than the editor lists.";

    Press("ok  ");
    BuildLevelFilesMenu();
    MenuRef menu = GetMenuHandle(200);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(CountMenuItems(menu), 32767u);
    EXPECT_EQ(levelFileCOUNT, 32767 - firstFileITEM);
    EXPECT_EQ(DialogsSaying(words), 1) << ::testing::PrintToString(DialogTexts());
    EXPECT_EQ(DialogsSaying("The editor lists the first " + std::to_string(levelFileCOUNT) + " of its " +
                            std::to_string(files) + " levels files."),
              1);
    Str255 text;
    GetMenuItemText(menu, SInt16(CountMenuItems(menu)), text);
    char last[32];
    std::snprintf(last, sizeof last, "Zone %05d", levelFileCOUNT - (files - kAdded) - 1);
    EXPECT_EQ(Text(text), last);
    ASSERT_TRUE(launchWINDOW.IsVisible());
    ASSERT_EQ(launchSCREEN.buttons.Size(), UInt32(kMaxLaunchFiles + 1));
    EXPECT_EQ(launchSCREEN.buttons[1].fullName, "Locked Keep");

    // The chooser lists what fits and says nothing more of the same folder.
    static UInt16 chooserItems;
    chooserItems = 0;
    Call([](NQPWindow*) { chooserItems = CountMenuItems(GetMenuHandle(1000)); });
    Press("not!");
    EXPECT_FALSE(Menu_DeleteLevelsFile());
    EXPECT_EQ(chooserItems, 32767u);
    EXPECT_EQ(DialogsSaying(words), 1);

    std::error_code ignored;
    for (int i = 0; i < kAdded; ++i) {
        char name[40];
        std::snprintf(name, sizeof name, "/Zone %05d.tnhlevels", i);
        fs::remove(levelsFOLD + name, ignored);
    }
    BuildLevelFilesMenu();
}

} // namespace
} // namespace editortest

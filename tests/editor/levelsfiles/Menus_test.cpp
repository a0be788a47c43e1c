// What opening and closing a levels file shows in the menus: File > Options...
// and File > Password..., and the check mark in the levels-files menu.
#include "editor/levelsfiles/LevelsFilesKit.h"

#include "NQP_Menus.h"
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

// Chooses a menu item as a person does and lets the passes run it.
void Choose(SInt16 menu, SInt16 item)
{
    ChooseAndDispatch(menu, item, 1);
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
    const std::vector<Odd> odd = {
        {"Tower \xe5\xa1\x94.plist", "Tower ?.plist"},   // a Han character
        {"\xd0\x92\xd0\xbe\xd1\x80.plist", "???.plist"}, // Cyrillic
        {"\xc5\xbburaw.plist", "?uraw.plist"},           // a Polish letter
        {"Bad \xff\xfe.plist", "Bad ??.plist"},          // no UTF-8 at all
        {"Snow \xe2\x98\x83.plist", "Snow ?.plist"},     {"\xce\x9b.plist", "?.plist"},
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

} // namespace
} // namespace editortest

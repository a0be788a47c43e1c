// What opening and closing a levels file shows in the menus: File > Options...
// and File > Password..., and the check mark in the levels-files menu.
#include "editor/levelsfiles/LevelsFilesKit.h"

#include "NQP_Menus.h"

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

} // namespace
} // namespace editortest

// Keys typed in the Tutorial, through the X server: Escape and Ctrl+W close
// it, the page keys turn its pages, none reaches the menus or the level
// window behind it.
#include "HelpScreen.h"
#include "KeysKit.h"
#include "NQP_Accessible.h"

using namespace editortest;

namespace {

NQPWindow* HelpPalette()
{
    return helpWINDOW.context.Window() ? PlatformWindow(helpWINDOW.context.Window()) : nullptr;
}

} // namespace

// Ctrl+W, Escape and a plain key typed in the Tutorial: the first two close
// it, none reaches the menus or the level (scrolled off its corner, where
// Escape would send it), and the keyboard is the level's again.
TEST_F(Keys, TheTutorialTakesTheKeysTypedInIt)
{
    struct Case
    {
        const char* keys;
        int last;
        bool closes;
    };
    const Case cases[] = {
        {"ctrl+w", Qt::Key_Control, true}, {"Escape", Qt::Key_Escape, true}, {"e", Qt::Key_E, false}};
    // A level larger than its view, scrolled off its corner.
    ASSERT_TRUE(WriteGardenPathCopy("Wide Path", 60, 40));
    for (const Case& c : cases) {
        NQPWindow* level = OpenLevel("Wide Path");
        if (!level) return;
        WindowRef window = levelEDIT->window;
        levelEDIT->level->SetXY(64, 32);
        SInt16 x = 0, y = 0;
        levelEDIT->level->GetXY(&x, &y);
        ASSERT_TRUE(x == 64 && y == 32) << "the level is larger than its view";
        ChooseAndDispatch(kHelpMenuID, ItemOf(MenuCommand::kTutorial));
        Settle();
        ASSERT_NE(HelpPalette(), nullptr);
        ASSERT_TRUE(HoldsKeyboard(HelpPalette())) << "the Tutorial does not take the keyboard as it opens";

        menutest::ChoiceLog log;
        ASSERT_EQ(Type(c.keys, c.last), "");
        PassesUntilQuiet();
        Settle();
        EXPECT_EQ(HelpPalette() == nullptr, c.closes) << c.keys << " typed in the Tutorial";
        EXPECT_TRUE(log.choices.empty()) << c.keys << " chose a menu item";
        ASSERT_TRUE(levelEDIT && levelEDIT->window == window) << c.keys << " closed the level";
        SInt16 nx = 0, ny = 0;
        levelEDIT->level->GetXY(&nx, &ny);
        EXPECT_TRUE(nx == x && ny == y) << c.keys << " moved the level to " << nx << ", " << ny;
        if (c.closes) {
            EXPECT_TRUE(HoldsKeyboard(level)) << "the keyboard did not come back to the level";
        }
        HelpWindow::Close();
        CloseAllLevelWindows();
    }
}

// The Tutorial's pages turned by the keys typed in it: the arrows a page back
// or on, Page Up and Page Down as well, Home and End to the first and the
// last; none goes past either end, and a reader is told the page turned to.
TEST_F(Keys, TheTutorialsPagesTurnByKeys)
{
    ASSERT_NE(OpenLevel(), nullptr);
    ChooseAndDispatch(kHelpMenuID, ItemOf(MenuCommand::kTutorial));
    Settle();
    ASSERT_NE(HelpPalette(), nullptr);
    ASSERT_TRUE(HoldsKeyboard(HelpPalette()));
    const int last = helpSCREEN.pageCount - 1;
    ASSERT_GT(last, 2);
    struct Case
    {
        const char* keys;
        int last;
        int page;
    };
    const Case cases[] = {
        {"Right", Qt::Key_Right, 1},       {"Down Next", Qt::Key_PageDown, 3},
        {"Left Prior", Qt::Key_PageUp, 1}, {"Up Up Up", Qt::Key_Up, 0},
        {"End", Qt::Key_End, last},        {"Right Next", Qt::Key_PageDown, last},
        {"Home", Qt::Key_Home, 0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Type(c.keys, c.last), "");
        PassesUntilQuiet();
        EXPECT_EQ(helpSCREEN.page, c.page) << c.keys;
        std::string told;
        for (const NQPAccessiblePart& p : NQP_AccessibleParts(HelpPalette()))
            if (p.focused) told = p.name;
        EXPECT_EQ(told, "Tutorial, page " + std::to_string(c.page + 1) + " of " +
                            std::to_string(helpSCREEN.pageCount))
            << c.keys;
    }
    EXPECT_NE(HelpPalette(), nullptr) << "a page key closed the Tutorial";
    HelpWindow::Close();
}

// F6 typed in the Tutorial gives the keyboard back to the level window and
// leaves the Tutorial open beside it: the level's own keys work again.
TEST_F(Keys, F6LeavesTheTutorialOpenBesideTheLevelWorkedByKeys)
{
    NQPWindow* level = OpenLevel();
    ASSERT_NE(level, nullptr);
    ChooseAndDispatch(kHelpMenuID, ItemOf(MenuCommand::kTutorial));
    Settle();
    ASSERT_NE(HelpPalette(), nullptr);
    ASSERT_TRUE(HoldsKeyboard(HelpPalette()));
    ASSERT_EQ(Type("F6", Qt::Key_F6), "");
    PassesUntilQuiet();
    EXPECT_NE(HelpPalette(), nullptr) << "F6 closed the Tutorial";
    ASSERT_TRUE(HoldsKeyboard(level)) << "F6 did not give the keyboard back to the level";
    ASSERT_EQ(Type("k", Qt::Key_K), "");
    PassesUntilQuiet();
    EXPECT_TRUE(levelEDIT->keyboardMode) << "K typed after F6 did not reach the level";
    levelEDIT->keyboardMode = false;
    HelpWindow::Close();
}

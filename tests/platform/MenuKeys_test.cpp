// Key matching of the menu model: modifiers, letters against other
// characters, physical keys, disabled items and submenus.
#include <gtest/gtest.h>

#include <cstring>

#include "NQP_Events.h"
#include "NQP_Menus.h"

namespace {

// Builds the same three menus before each test: 400 and 401 in the bar, and 402 as a submenu of
// 401. The tests look keys up through NQP_MenuKey, which searches this shared menu bar, so it is
// cleared both before and after.
class MenuKeyTable : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        NQP_ClearMenuBar();
        // 400: a letter with and without Command, a Shift letter, punctuation,
        // a digit, Backspace with Command, Tab, a digit with Command and with
        // Command and Shift; 401 hangs 402 under item 2.
        main = Menu(400, 0,
                    {"Eraser/E", "Exits/E", "New Set/N", "New/N", "Check/?", "Layer/3", "Clear", "Pick/T",
                     "Prev/[", "Set/4", "Show/4"});
        // Items count from 1, and a key given after the slash needs Command unless this is set. So
        // E alone is item 1, while Command-E is item 2.
        NQP_SetMenuItemModifiers(main, 1, kNQPMenuNoCommandModifier);
        NQP_SetMenuItemModifiers(main, 3, kNQPMenuShiftModifier);
        NQP_SetMenuItemModifiers(main, 5, kNQPMenuNoCommandModifier);
        NQP_SetMenuItemModifiers(main, 6, kNQPMenuNoCommandModifier);
        // Character 8 is Backspace, which cannot be written after a slash in the item text.
        NQP_SetItemCmd(main, 7, 8);
        // Takes away the T given in the text, then ties the item to physical key 48, Tab. The
        // table below checks that T no longer finds it.
        NQP_SetItemCmd(main, 8, 0);
        NQP_SetMenuItemVirtualKey(main, 8, 48);
        NQP_SetMenuItemModifiers(main, 8, kNQPMenuNoCommandModifier);
        NQP_SetMenuItemModifiers(main, 9, kNQPMenuNoCommandModifier);
        NQP_SetMenuItemModifiers(main, 11, kNQPMenuShiftModifier);
        outer = Menu(401, 0, {"Plain/K", "Tools"});
        sub = Menu(402, kNQPHierMenu, {"Layer/L", "Run/R"});
        NQP_SetMenuItemModifiers(sub, 1, kNQPMenuNoCommandModifier);
        // The link is made by menu ID, not by pointer, so 402 has to match the ID given to sub
        // above.
        NQP_SetMenuItemSubmenu(outer, 2, 402);
    }
    void TearDown() override { NQP_ClearMenuBar(); }
    NQPMenu* Menu(int16_t id, int16_t before, std::initializer_list<const char*> items)
    {
        NQPMenu* m = NQP_NewMenu(id, reinterpret_cast<const unsigned char*>("M"), 1);
        // Position 99 is past the end of these short menus, so each text is appended and the items
        // keep the order of the list.
        for (const char* s : items)
            NQP_InsertMenuItemText(m, reinterpret_cast<const unsigned char*>(s), int(std::strlen(s)), 99);
        NQP_InsertMenu(m, before);
        return m;
    }
    NQPMenu *main = nullptr, *outer = nullptr, *sub = nullptr;
};

constexpr uint16_t kCmd = kNQPCmdKey, kShift = kNQPShiftKey, kAlt = kNQPOptionKey, kCtl = kNQPControlKey;

// The form of NQP_MenuKey's result: menu ID in the high 16 bits, item in the low 16. Item(400, 1)
// is 400 * 65536 + 1 = 26214401; 0 means that no item matched.
uint32_t Item(int16_t menu, int item)
{
    return (uint32_t(menu) << 16) | uint32_t(item);
}

TEST_F(MenuKeyTable, EachKeyFindsItsItem)
{
    // Option, Control and Caps Lock do not affect the match. Shift counts for letters and for keys
    // with Command, but a plain punctuation mark or digit is matched by the character typed,
    // however it was reached. The key code tells a keypad digit from one on the main row.
    struct Case
    {
        const char* name;
        unsigned char character;
        uint16_t modifiers;
        uint8_t keyCode;
        uint32_t expected;
    } cases[] = {
        {"e", 'e', 0, 14, Item(400, 1)},
        {"E with Caps Lock", 'E', kNQPAlphaLock, 14, Item(400, 1)},
        {"Shift-E", 'E', kShift, 14, 0},
        {"Cmd-E", 'e', kCmd, 14, Item(400, 2)},
        {"Cmd-Option-Control-E", 'e', kCmd | kAlt | kCtl, 14, Item(400, 2)},
        {"Option-E", 'e', kAlt, 14, Item(400, 1)},
        {"Cmd-N", 'n', kCmd, 45, Item(400, 4)},
        {"Shift-Cmd-N", 'N', kCmd | kShift, 45, Item(400, 3)},
        {"N alone", 'n', 0, 45, 0},
        {"? with Shift", '?', kShift, 44, Item(400, 5)},
        {"/ under the same key", '/', 0, 44, 0},
        {"3", '3', 0, 20, Item(400, 6)},
        {"3 typed with Shift (French)", '3', kShift, 20, Item(400, 6)},
        // A keypad digit alone is the level window's layer key, no menu's.
        {"keypad 3", '3', 0, 85, 0},
        {"Cmd-3", '3', kCmd, 20, 0},
        // Shift alone tells the two items of a digit with Command apart; a
        // keypad digit is the digit with or without Shift.
        {"Cmd-4", '4', kCmd, 21, Item(400, 10)},
        {"Shift-Cmd-4", '4', kCmd | kShift, 21, Item(400, 11)},
        {"Cmd-keypad 4", '4', kCmd, 86, Item(400, 10)},
        {"Shift-Cmd-keypad 4", '4', kCmd | kShift, 86, Item(400, 10)},
        {"Cmd-Backspace", 8, kCmd, 51, Item(400, 7)},
        {"Backspace", 8, 0, 51, 0},
        {"Tab", 9, 0, 48, Item(400, 8)},
        {"Shift-Tab", 9, kShift, 48, 0},
        {"Cmd-Tab", 9, kCmd, 48, 0},
        {"T, the item's old character", 't', 0, 17, 0},
        {"[", '[', 0, 33, Item(400, 9)},
        {"Cmd-K", 'k', kCmd, 40, Item(401, 1)},
        {"L from the submenu", 'l', 0, 37, Item(402, 1)},
        {"Cmd-R from the submenu", 'r', kCmd, 15, Item(402, 2)},
        {"no character", 0, kCmd, 127, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NQP_MenuKey(c.character, c.modifiers, c.keyCode), c.expected) << c.name;
}

TEST_F(MenuKeyTable, DisabledItemsMenusAndTheirSubmenusTakeNoKey)
{
    NQP_EnableMenuItem(main, 2, false);
    EXPECT_EQ(NQP_MenuKey('e', kCmd, 14), 0u);
    // Item 0 stands for the whole menu. Item 1 is itself still enabled, yet its key stops working
    // with the menu.
    NQP_EnableMenuItem(main, 0, false);
    EXPECT_EQ(NQP_MenuKey('e', 0, 14), 0u);
    // A submenu is reached only through its enabled item of an enabled menu.
    EXPECT_EQ(NQP_MenuKey('l', 0, 37), Item(402, 1));
    NQP_EnableMenuItem(outer, 2, false);
    EXPECT_EQ(NQP_MenuKey('l', 0, 37), 0u);
    NQP_EnableMenuItem(outer, 2, true);
    NQP_EnableMenuItem(sub, 0, false);
    EXPECT_EQ(NQP_MenuKey('l', 0, 37), 0u);
    // A menu hung nowhere is not searched.
    NQP_SetMenuItemSubmenu(outer, 2, 0);
    // Enabled again, so that the missing link is the one thing left that can keep L from being
    // found.
    NQP_EnableMenuItem(sub, 0, true);
    EXPECT_EQ(NQP_MenuKey('l', 0, 37), 0u);
}

TEST_F(MenuKeyTable, KeysAreShownAsShortcutText)
{
    // Command is shown as Ctrl, the key that plays its part on this platform. An item without a
    // key, such as the one that opens the submenu, gives an empty string.
    struct Shown
    {
        NQPMenu* menu;
        int item;
        const char* text;
    } shown[] = {
        {main, 1, "E"},       {main, 2, "Ctrl+E"},         {main, 3, "Ctrl+Shift+N"},
        {main, 5, "?"},       {main, 7, "Ctrl+Backspace"}, {main, 8, "Tab"},
        {main, 10, "Ctrl+4"}, {main, 11, "Ctrl+Shift+4"},  {outer, 2, ""},
    };
    for (const Shown& s : shown) {
        // Starts non-empty, so the empty text expected for the submenu item has to be written by
        // the call.
        char text[64] = "x";
        NQP_GetMenuItemKeyText(s.menu, s.item, text, sizeof text);
        EXPECT_STREQ(text, s.text) << s.item;
    }
}

} // namespace

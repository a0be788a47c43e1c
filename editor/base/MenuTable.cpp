/*
 * Builds menus from the constant table and later sets their states and check marks by walking the
 * same rows. Row i is item i + 1 of its menu, so listed names must follow the fixed rows. Menus
 * are found by id on each call: until one is built, setting its states, marks or submenu does
 * nothing.
 */
#include "MenuTable.h"

#include <cstring>

#include "NQ_Menus.h"
#include "NQ_StringUtils.h"
#include "NQ_Windows.h"

MenuRef MakeMenuFromTable(SInt16 menuID, SInt16 beforeID)
{
    const MenuSpec* spec = MenuSpecOf(menuID);
    MenuRef old = GetMenuHandle(menuID);
    // The handle is fetched first because a lookup by id no longer finds the menu once it is
    // deleted from the bar.
    DeleteMenu(menuID);
    if (old) DisposeMenu(old);
    MenuRef menu = NewMenu(menuID, PStr(spec ? spec->title : ""));
    InsertMenu(menu, beforeID);
    if (!spec) return menu;
    for (SInt16 i = 0; i < spec->count; ++i) {
        const MenuItemSpec& row = spec->items[i];
        const SInt16 item = AppendMenuItem(menu, PStr(row.text));
        if (row.keyChar) SetMenuItemCommandKey(menu, item, false, row.keyChar);
        if (row.virtualKey != kNoVirtualKey) SetMenuItemCommandKey(menu, item, true, row.virtualKey);
        if (row.keyFlags & kKeyShift) SetMenuItemModifiers(menu, item, kMenuShiftModifier);
        if (row.keyFlags & kKeyPlain) SetMenuItemModifiers(menu, item, kMenuNoCommandModifier);
    }
    return menu;
}

SInt16 AppendMenuName(MenuRef menu, const std::string& name)
{
    // AppendMenuItem would read "/" or "(" in a name as notation, so a placeholder goes in and its
    // text is replaced.
    const SInt16 item = AppendMenuItem(menu, PStr("x"));
    Str255 text;
    text[0] = UInt8(name.size() > 255 ? 255 : name.size());
    std::memcpy(text + 1, name.data(), text[0]);
    SetMenuItemText(menu, item, text);
    return item;
}

void SetRuleItems(SInt16 menuID, MenuRule rule, bool on)
{
    const MenuSpec* spec = MenuSpecOf(menuID);
    MenuRef menu = GetMenuHandle(menuID);
    if (!spec || !menu) return;
    for (SInt16 i = 0; i < spec->count; ++i) {
        if (spec->items[i].rule != rule) continue;
        if (on)
            EnableMenuItem(menu, SInt16(i + 1));
        else
            DisableMenuItem(menu, SInt16(i + 1));
    }
}

void SetMarkItems(SInt16 menuID, MenuMark mark, int index)
{
    const MenuSpec* spec = MenuSpecOf(menuID);
    MenuRef menu = GetMenuHandle(menuID);
    if (!spec || !menu) return;
    int n = 0;
    // n counts only rows with this mark: for kSkill and index 1, Beginner is 0 and Intermediate
    // gets the check.
    for (SInt16 i = 0; i < spec->count; ++i)
        if (spec->items[i].mark == mark) CheckMenuItem(menu, SInt16(i + 1), n++ == index);
}

void SetMarkBits(SInt16 menuID, MenuMark mark, UInt32 bits)
{
    const MenuSpec* spec = MenuSpecOf(menuID);
    MenuRef menu = GetMenuHandle(menuID);
    if (!spec || !menu) return;
    int n = 0;
    // At n = 32 the test ends before the shift, so further marked items are unchecked.
    for (SInt16 i = 0; i < spec->count; ++i)
        if (spec->items[i].mark == mark) CheckMenuItem(menu, SInt16(i + 1), n < 32 && (bits >> n++) & 1);
}

void HangSubmenu(MenuCommand item, SInt16 submenuID)
{
    if (MenuRef menu = GetMenuHandle(MenuOf(item))) SetMenuItemHierarchicalID(menu, ItemOf(item), submenuID);
}

// The menu bar with its Apple menu, menu items found by their text, and the
// menu calls the engine and the editor use.
#pragma once

#include "NQ_PlatformTypes.h"

template <class T> class Array;
typedef struct OpaqueControlRef* ControlRef;

void InitMenuBar(Byte hide);
void NQ_ShowMenuBar();
void NQ_HideMenuBar();
Byte IsMenuBarVisible();
SInt16 GetMenuBarBounds(Rect* r);
void GlobalizeMenuBar();

SInt16 FindMenuItemByText(MenuRef menu, const unsigned char* text, SInt16 start);
SInt16 EnableMenuItemByText(MenuRef menu, const unsigned char* text, SInt16 start);
SInt16 DisableMenuItemByText(MenuRef menu, const unsigned char* text, SInt16 start);
SInt16 CheckMenuItemByText(MenuRef menu, const unsigned char* text, Byte mark, SInt16 start);
// Shows `menu` in a pop-up control, with the range 0 to its item count.
void SetControlPopupMenuHandle_(ControlRef control, MenuRef menu);

MenuRef FindAppleMenu();
void AddMenuItems(MenuRef from, MenuRef* to);
void InsertWindowMenu(SInt16 id);
SInt16 FreeMenuID();
void BuildMenuAlphabetic(MenuRef menu, Array<Str255>* names);

// ---- menu calls --------------------------------------------------------------------

MenuRef NewMenu(SInt16 id, const unsigned char* title);
void DisposeMenu(MenuRef menu);
// beforeID hierMenu (-1) puts the menu into the menu list without the bar.
enum : SInt16 { hierMenu = -1 };
void InsertMenu(MenuRef menu, SInt16 beforeID);
void DeleteMenu(SInt16 id);
MenuRef GetMenuHandle(SInt16 id);
SInt16 GetMenuID(MenuRef menu);
void ClearMenuBar();
void DrawMenuBar();
void HiliteMenu(SInt16 id);
// Inserts after item `afterItem`, interpreting "/x", "(" and a lone "-".
void InsertMenuItem(MenuRef menu, const unsigned char* text, SInt16 afterItem);
void DeleteMenuItem(MenuRef menu, SInt16 item);
UInt16 CountMenuItems(MenuRef menu);
// Sets the text literally.
void SetMenuItemText(MenuRef menu, SInt16 item, const unsigned char* text);
void GetMenuItemText(MenuRef menu, SInt16 item, unsigned char* text);
void EnableMenuItem(MenuRef menu, SInt16 item);
void DisableMenuItem(MenuRef menu, SInt16 item);
Boolean IsMenuItemEnabled(MenuRef menu, SInt16 item);
void CheckMenuItem(MenuRef menu, SInt16 item, Boolean checked);
void SetItemCmd(MenuRef menu, SInt16 item, unsigned char key);
// The mark character shown beside an item (Mac Roman; 0 none).
void SetItemMark(MenuRef menu, SInt16 item, unsigned char mark);
void GetItemMark(MenuRef menu, SInt16 item, unsigned char* mark);
// Pops the menu up with its top-left at the global point (left, top) and
// runs it to the end: (menu id << 16) | item chosen, 0 when none was.
// popUpItem is not used: the menu opens at the point.
SInt32 PopUpMenuSelect(MenuRef menu, SInt16 top, SInt16 left, SInt16 popUpItem);
// How an item's key is typed: with Shift as well, or without Command.
enum : UInt8 { kMenuShiftModifier = 1, kMenuNoCommandModifier = 8 };
void SetMenuItemModifiers(MenuRef menu, SInt16 item, UInt8 modifiers);
// With virtualKey the key is a physical key (a virtual key code) in place of
// the command character.
void SetMenuItemCommandKey(MenuRef menu, SInt16 item, Boolean virtualKey, UInt16 key);
// Hangs the menu `id` (inserted with hierMenu) under the item; 0 removes it.
void SetMenuItemHierarchicalID(MenuRef menu, SInt16 item, SInt16 id);

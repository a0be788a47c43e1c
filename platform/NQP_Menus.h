// One menu model (menu ids, 1-based items), shown as a menu bar in every
// editor window. Texts are Mac Roman bytes; the model stores them without
// metacharacters and converts them only when handing them to the toolkit.
#pragma once

#include <cstdint>

#include "NQP_Types.h"

NQPMenu* NQP_NewMenu(int16_t id, const unsigned char* title, int titleLength);
void NQP_DisposeMenu(NQPMenu* menu);
enum : int16_t { kNQPHierMenu = -1 };
// Puts a menu into the menu bar before the menu `beforeID` (0: at the end);
// kNQPHierMenu puts it into the menu list without showing it in the bar
// (pop-up menus). Look-up by id and deleting cover both.
void NQP_InsertMenu(NQPMenu* menu, int16_t beforeID);
void NQP_DeleteMenu(int16_t id);
NQPMenu* NQP_GetMenuHandle(int16_t id);
int16_t NQP_GetMenuID(const NQPMenu* menu);
// Copies the title (at most 255 bytes); gives its length, -1 for no menu.
int NQP_GetMenuTitle(const NQPMenu* menu, unsigned char* text);
void NQP_ClearMenuBar();

// Inserts after item `afterItem` (past the end appends), interpreting "/x"
// (command key x), "(" (disabled) and a lone "-" (separator).
void NQP_InsertMenuItemText(NQPMenu* menu, const unsigned char* text, int length, int afterItem);
void NQP_DeleteMenuItem(NQPMenu* menu, int item);
int NQP_CountMenuItems(const NQPMenu* menu);
// Sets the text literally.
void NQP_SetMenuItemText(NQPMenu* menu, int item, const unsigned char* text, int length);
// Copies the item's text (at most 255 bytes); gives its length, -1 when none.
int NQP_GetMenuItemText(const NQPMenu* menu, int item, unsigned char* text);
bool NQP_IsMenuItemSeparator(const NQPMenu* menu, int item);
// Item 0 stands for the whole menu.
void NQP_EnableMenuItem(NQPMenu* menu, int item, bool enable);
bool NQP_IsMenuItemEnabled(const NQPMenu* menu, int item);
void NQP_CheckMenuItem(NQPMenu* menu, int item, bool checked);
bool NQP_IsMenuItemChecked(const NQPMenu* menu, int item);
// A mark character (Mac Roman, 0 for none) shown before the item's text.
void NQP_SetItemMark(NQPMenu* menu, int item, unsigned char mark);
unsigned char NQP_GetItemMark(const NQPMenu* menu, int item);
void NQP_SetItemCmd(NQPMenu* menu, int item, unsigned char key);
unsigned char NQP_GetItemCmd(const NQPMenu* menu, int item);

// How an item's key is typed. By default with Command (Ctrl) alone.
enum : uint8_t {
    kNQPMenuShiftModifier = 1,     // Shift as well (letters only)
    kNQPMenuNoCommandModifier = 8, // without Command
};
void NQP_SetMenuItemModifiers(NQPMenu* menu, int item, uint8_t modifiers);
uint8_t NQP_GetMenuItemModifiers(const NQPMenu* menu, int item);
// The item's key becomes a physical key (a Mac virtual key code, as events
// carry it) in place of its character; kNQPNoKey (0xFF) removes it.
void NQP_SetMenuItemVirtualKey(NQPMenu* menu, int item, uint8_t keyCode);
uint8_t NQP_GetMenuItemVirtualKey(const NQPMenu* menu, int item);
// Hangs the menu `submenuID` (put into the menu list with kNQPHierMenu) under
// an item; 0 removes it. The submenu is looked up by id when shown.
void NQP_SetMenuItemSubmenu(NQPMenu* menu, int item, int16_t submenuID);
int16_t NQP_GetMenuItemSubmenu(const NQPMenu* menu, int item);
// The key as the menus show it ("Ctrl+Shift+N", "Tab", "E", "Ctrl+Backspace"),
// UTF-8; empty when the item has none.
int NQP_GetMenuItemKeyText(const NQPMenu* menu, int item, char* text, int size);

// The key look-up of our own table, over the menus of the bar and the
// submenus hung under their enabled items: the first enabled item of an
// enabled menu whose key this is. The Command state must be the item's;
// a letter is compared without case, with Shift held exactly for a Shift
// item; any other character is compared as typed; a virtual-key item
// compares `keyCode`, with Shift as for letters. Option and Control do not
// matter. Gives (menu id << 16) | item, or 0.
uint32_t NQP_MenuKey(unsigned char character, uint16_t modifiers, uint8_t keyCode = 0xFF);

// Shows the menu as a pop-up with its top-left at the global point (left,
// top) and runs it to the end: the item chosen, 0 when it was dismissed.
// Choices made here never become menu choices. Under the test responder
// nothing is shown and a kNQPRespondMenuPopup action answers.
int NQP_PopUpMenuSelect(NQPMenu* menu, int16_t top, int16_t left);

// Letters the program reads with Option (Alt) held outside the menus. A
// title of the bar is reached by Alt with a letter of its own only where no
// item's plain key and none of these letters is that letter, and no other
// title has it.
void NQP_SetMenuLettersTaken(const char* letters);

// Menu items chosen with the mouse since the last call, oldest first. Such
// choices never enter the event queue. `window` (optional) is the window
// whose bar the item was chosen in while it is shown, else null. A choice
// made while a modal dialog is up is refused.
bool NQP_TakeMenuChoice(int16_t* menuID, int16_t* item, NQPWindow** window = nullptr);
// Whether a choice is there to take.
bool NQP_MenuChoicePending();
// Chooses an item as a click would (tests; the Quit item is menu 0, item 0).
void NQP_ChooseMenuItem(int16_t menuID, int16_t item);

// Sets the menus' items (texts, enabled states, marks; never their
// structure) as they are for `window` while it is not the active window;
// false where they are the active window's. Each bar shows its window's
// menus this way: the platform keeps the model's items and puts them back
// after.
typedef bool (*NQPMenuWindowProc)(NQPWindow* window);
void NQP_SetMenuWindowProc(NQPMenuWindowProc proc);

// The converter from Mac Roman to UTF-8 the toolkit boundary uses; the engine
// installs its own. Without one, bytes above 0x7F show as '?'.
typedef int (*NQPMacRomanToUTF8Proc)(const unsigned char* text, int length, char* out, int outSize);
void NQP_SetMacRomanConverter(NQPMacRomanToUTF8Proc proc);

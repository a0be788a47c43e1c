/*
 * Puts Mac-style menu calls, with Pascal strings in Mac Roman, on top of the toolkit's NQP_ menus.
 * The thin wrappers pass a text as pointer and length. The helpers further down (items by text,
 * the window menu, sorted lists) are built on those wrappers and count items from 1. InitMenuBar
 * builds the first menu, lets APPL add its own, then stores a menu bar rectangle without height.
 * Showing and hiding the bar changes a flag kept here and makes no toolkit call.
 */
#include "NQ_Menus.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "NQ_ArrayClass.h"
#include "NQ_Dialogs.h"
#include "NQ_Engine.h"
#include "NQ_Globals.h"
#include "NQ_MacRoman.h"
#include "NQ_ProgramUtils.h"
#include "NQ_StringUtils.h"
#include "NQP_App.h"
#include "NQP_Dialog.h"
#include "NQP_Menus.h"
#include "NQP_Window.h"
#include "NQ_Windows.h"

// Read through IsMenuBarVisible, so that a caller such as LaunchURLDialog can show the bar and
// later put the earlier state back.
static Byte menuBarVisible = 1;

namespace {
// The toolkit boundary's one conversion of menu texts.
int MacRomanToUTF8Out(const unsigned char* text, int length, char* out, int outSize)
{
    std::string s = MacRomanToUTF8(text, size_t(length));
    // UTF-8 can be longer than its source: the single byte 0xC9 (an ellipsis) becomes three. A
    // text that does not fit gives -1 with nothing written, rather than a character cut in half.
    // No terminator is added; the returned byte count marks the end.
    if (int(s.size()) > outSize) return -1;
    std::memcpy(out, s.data(), s.size());
    return int(s.size());
}

// The constructor runs during static initialization, so the converter is normally in place before
// main. Static objects in other source files have no guaranteed order against this one and should
// not build menus.
struct ConverterInstaller
{
    ConverterInstaller() { NQP_SetMacRomanConverter(MacRomanToUTF8Out); }
} converterInstaller;
} // namespace

// ---- menu calls --------------------------------------------------------------------

MenuRef NewMenu(SInt16 id, const unsigned char* title)
{
    // Byte 0 of a Pascal string is its length and the characters follow without a terminator. A
    // null title becomes an empty one.
    return NQP_NewMenu(id, title ? title + 1 : nullptr, title ? title[0] : 0);
}
void DisposeMenu(MenuRef menu)
{
    NQP_DisposeMenu(menu);
}
void InsertMenu(MenuRef menu, SInt16 beforeID)
{
    NQP_InsertMenu(menu, beforeID);
}
void DeleteMenu(SInt16 id)
{
    NQP_DeleteMenu(id);
}
MenuRef GetMenuHandle(SInt16 id)
{
    return NQP_GetMenuHandle(id);
}
SInt16 GetMenuID(MenuRef menu)
{
    return NQP_GetMenuID(menu);
}
void ClearMenuBar()
{
    NQP_ClearMenuBar();
}
void DrawMenuBar() {}      // every change of the model shows at the next pass
void HiliteMenu(SInt16) {} // the toolkit unhighlights its own menus

void InsertMenuItem(MenuRef menu, const unsigned char* text, SInt16 afterItem)
{
    if (text) NQP_InsertMenuItemText(menu, text + 1, text[0], afterItem);
}
void DeleteMenuItem(MenuRef menu, SInt16 item)
{
    NQP_DeleteMenuItem(menu, item);
}
UInt16 CountMenuItems(MenuRef menu)
{
    return UInt16(NQP_CountMenuItems(menu));
}
void SetMenuItemText(MenuRef menu, SInt16 item, const unsigned char* text)
{
    if (text) NQP_SetMenuItemText(menu, item, text + 1, text[0]);
}
void GetMenuItemText(MenuRef menu, SInt16 item, unsigned char* text)
{
    if (!text) return;
    // The toolkit is not told the buffer's size, so callers pass a full Str255. A negative count
    // becomes an empty string instead of wrapping to a large length byte.
    int n = NQP_GetMenuItemText(menu, item, text + 1);
    text[0] = UInt8(n < 0 ? 0 : n);
}
void EnableMenuItem(MenuRef menu, SInt16 item)
{
    NQP_EnableMenuItem(menu, item, true);
}
void DisableMenuItem(MenuRef menu, SInt16 item)
{
    NQP_EnableMenuItem(menu, item, false);
}
Boolean IsMenuItemEnabled(MenuRef menu, SInt16 item)
{
    return NQP_IsMenuItemEnabled(menu, item);
}
void CheckMenuItem(MenuRef menu, SInt16 item, Boolean checked)
{
    NQP_CheckMenuItem(menu, item, checked);
}
void SetItemMark(MenuRef menu, SInt16 item, unsigned char mark)
{
    NQP_SetItemMark(menu, item, mark);
}
void GetItemMark(MenuRef menu, SInt16 item, unsigned char* mark)
{
    if (mark) *mark = NQP_GetItemMark(menu, item);
}
SInt32 PopUpMenuSelect(MenuRef menu, SInt16 top, SInt16 left, SInt16)
{
    const int item = NQP_PopUpMenuSelect(menu, top, left);
    // The menu ID goes in the high word and the item in the low word: item 3 of menu 128 gives
    // 0x00800003. 0 means nothing was chosen.
    return item > 0 ? SInt32((UInt32(UInt16(GetMenuID(menu))) << 16) | UInt32(item)) : 0;
}
void SetItemCmd(MenuRef menu, SInt16 item, unsigned char key)
{
    NQP_SetItemCmd(menu, item, key);
}
void SetMenuItemModifiers(MenuRef menu, SInt16 item, UInt8 modifiers)
{
    NQP_SetMenuItemModifiers(menu, item, modifiers);
}
void SetMenuItemCommandKey(MenuRef menu, SInt16 item, Boolean virtualKey, UInt16 key)
{
    // An item keeps one kind of shortcut, so setting either kind clears the other. The cleared
    // virtual key is 0xFF because 0 is a real key code, while character 0 can stand for none.
    if (virtualKey) {
        NQP_SetItemCmd(menu, item, 0);
        NQP_SetMenuItemVirtualKey(menu, item, UInt8(key));
    } else {
        NQP_SetMenuItemVirtualKey(menu, item, 0xFF);
        NQP_SetItemCmd(menu, item, UInt8(key));
    }
}
void SetMenuItemHierarchicalID(MenuRef menu, SInt16 item, SInt16 id)
{
    NQP_SetMenuItemSubmenu(menu, item, id);
}

// ---- menu bar ----------------------------------------------------------------------

void InitMenuBar(Byte hide)
{
    // A full-screen program keeps the flag at visible, whatever the caller asked.
    if (APPL.fullScreenApp) hide = 0;
    // The first menu of every window's bar is titled with the program's name.
    NQP_SetApplicationName(PStrToUTF8(APPL.name).c_str());
    const unsigned char appleTitle[] = {1, 0x14};
    MenuRef apple = NewMenu(128, appleTitle);
    InsertMenu(apple, 0);
    Str255 about;
    CopyCString255("About ", about);
    AddString255(APPL.name, about);
    // The ellipsis is written as its Mac Roman byte, since a literal in the source could be stored
    // as several UTF-8 bytes.
    const unsigned char ellipsis[] = {1, 0xC9};
    AddString255(ellipsis, about);
    InsertMenuItem(apple, about, 0);
    APPL.InitLocalMenus();
    menuBarINIT = 1;
    DrawMenuBar();
    // Menus live in each window's own bar: no point of the screen is in a menu bar.
    menuBarHeight = GetMenuBarBounds(&menuBarRECT);
    if (hide) NQ_HideMenuBar();
}

void NQ_ShowMenuBar()
{
    if (!menuBarVisible) menuBarVisible = 1;
}

void NQ_HideMenuBar()
{
    if (menuBarVisible) menuBarVisible = 0;
}

Byte IsMenuBarVisible()
{
    return menuBarVisible;
}

SInt16 GetMenuBarBounds(Rect* r)
{
    NQPRect screen = NQP_MainDevice()->bounds;
    // Top and bottom are both the screen's top edge, so the rectangle contains no point. A screen
    // of 1920 by 1080 at the origin gives {0, 0, 0, 1920}, matching the returned height of 0.
    if (r) *r = Rect{screen.top, screen.left, screen.top, screen.right};
    return 0;
}

void GlobalizeMenuBar()
{
    // Without a main window there are no local coordinates to convert to, and gMenuBarRECT keeps
    // its last value.
    if (!mainWIND) return;
    PushPort();
    SetPort_Window(mainWIND, nullptr);
    // Despite the function's name, the result is local to mainWIND: both corners are converted
    // from global coordinates. PushPort and PopPort must stay paired so the caller's port comes
    // back.
    NQPPoint a{menuBarRECT.top, menuBarRECT.left}, b{menuBarRECT.bottom, menuBarRECT.right};
    NQP_GlobalToLocal(PlatformWindow(mainWIND), &a);
    NQP_GlobalToLocal(PlatformWindow(mainWIND), &b);
    gMenuBarRECT = Rect{a.v, a.h, b.v, b.h};
    PopPort();
}

// ---- items by text -------------------------------------------------------------------

SInt16 FindMenuItemByText(MenuRef menu, const unsigned char* text, SInt16 start)
{
    SInt16 count = SInt16(CountMenuItems(menu));
    for (SInt16 i = start; i <= count; ++i) {
        Str255 item;
        GetMenuItemText(menu, i, item);
        // The match is exact, byte for byte, with lengths compared first. Among duplicates the
        // first at or after `start` wins, so searching again from i + 1 finds the next. A null
        // text matches nothing.
        if (text && item[0] == text[0] && std::memcmp(item + 1, text + 1, text[0]) == 0) return i;
    }
    return -1;
}

SInt16 EnableMenuItemByText(MenuRef menu, const unsigned char* text, SInt16 start)
{
    SInt16 i = FindMenuItemByText(menu, text, start);
    if (i != -1) EnableMenuItem(menu, i);
    return i;
}

SInt16 DisableMenuItemByText(MenuRef menu, const unsigned char* text, SInt16 start)
{
    SInt16 i = FindMenuItemByText(menu, text, start);
    if (i != -1) DisableMenuItem(menu, i);
    return i;
}

SInt16 CheckMenuItemByText(MenuRef menu, const unsigned char* text, Byte mark, SInt16 start)
{
    SInt16 i = FindMenuItemByText(menu, text, start);
    if (i != -1) CheckMenuItem(menu, i, mark);
    return i;
}

void SetControlPopupMenuHandle_(ControlRef control, MenuRef menu)
{
    NQPControl* c = reinterpret_cast<NQPControl*>(control);
    NQP_SetControlMenu(c, menu);
    NQP_SetControlMinimum(c, 0);
    // The maximum is the item count at this moment; fill the menu before attaching it.
    NQP_SetControlMaximum(c, CountMenuItems(menu));
}

// ---- also provided ---------------------------------------------------------------------

MenuRef FindAppleMenu()
{
    return nullptr;
}

void AddMenuItems(MenuRef from, MenuRef* to)
{
    if (!to) return;
    SInt16 n = SInt16(CountMenuItems(from));
    for (SInt16 i = 1; i <= n; ++i) {
        Str255 text;
        GetMenuItemText(from, i, text);
        // Only texts are copied, not marks, shortcuts or enabled state. Item i goes in after
        // position i of the target: X and Y copied into A, B, C give A, X, Y, B, C.
        InsertMenuItem(*to, text, i);
    }
}

void InsertWindowMenu(SInt16 id)
{
    windowMenuID = id;
    // The octal \006 is the length byte and must change with the title.
    const unsigned char title[] = "\006Window";
    MenuRef menu = NewMenu(id, title);
    // In the classic menu notation a character after '/' is the command key and "-" alone is a
    // divider.
    for (const char* item : {"Small/1", "Large/2", "-", "Full Screen/F"}) {
        Str255 text;
        CopyCString255(item, text);
        AppendMenuItem(menu, text);
    }
    InsertMenu(menu, 0);
    // Taking the count as the item's number works because Full Screen is appended last; an item
    // added after it would receive the check mark instead.
    fullScreenItemID = SInt16(CountMenuItems(menu));
    if (IsFullScreen()) CheckMenuItem(menu, fullScreenItemID, 1);
}

SInt16 FreeMenuID()
{
    // Gives the lowest unused ID from 128 up, filling gaps. Nothing is reserved, so two calls with
    // no menu created between them give the same ID.
    SInt16 id = 128;
    while (GetMenuHandle(id))
        ++id;
    return id;
}

void BuildMenuAlphabetic(MenuRef menu, Array<Str255>* names)
{
    if (!names) return;
    // Sorting indices leaves the caller's array in its own order and avoids moving 256-byte
    // strings. The nothrow form returns null on failure, which leads to the dialog below.
    UInt32* order = new (std::nothrow) UInt32[names->size ? names->size : 1];
    if (!order) {
        ErrorDialog("Not enough memory available to sort resource menu.", "BuildMenuAlphabetic()", 0, 1);
        return;
    }
    for (UInt32 i = 0; i < names->size; ++i)
        order[i] = i;
    // Pear, Apple, Fig turn the order 0, 1, 2 into 1, 2, 0. The stable sort keeps names that
    // compare equal in their original sequence.
    std::stable_sort(order, order + names->size,
                     [&](UInt32 a, UInt32 b) { return CompString(names->data[a], names->data[b]) < 0; });
    for (UInt32 i = 0; i < names->size; ++i)
        AppendMenuItem(menu, names->data[order[i]]);
    delete[] order;
}

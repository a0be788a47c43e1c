/*
 * Asks the user to pick one item from a pop-up menu, in three steps that share the caller's
 * ChooserDialog. Opening makes the window, its buttons and an empty menu; the menu has to be
 * filled before the run, which counts its items and builds the pop-up over it. Closing disposes of
 * the menu and, unless told otherwise, the window, and hides the cursor again if it was hidden at
 * the start.
 */
#include "ChooserDialog.h"

#include "Commands.h"
#include "NQ_Cursors.h"
#include "NQ_Dialogs.h"
#include "NQ_Engine.h"
#include "NQ_EventHandler.h"
#include "NQ_Globals.h"
#include "NQ_InterfaceBuilder.h"
#include "NQ_Menus.h"
#include "NQ_StringUtils.h"
#include "NQP_Dialog.h"
#include "NQP_Menus.h"
#include "NQP_Window.h"

namespace {
constexpr SInt16 kWidth = 280, kHeight = 92;
// Bits 1 to 5 of the event mask, 2 + 4 + 8 + 16 + 32: mouse down and up, key down, key up and key
// repeat.
constexpr UInt16 kMouseAndKeyEvents = 62;
} // namespace

bool OpenChooserDialog(ChooserDialog* chooser, const unsigned char* verb, const char* titleEnd,
                       const char* dialogName, SInt16 menuID)
{
    *chooser = ChooserDialog{};
    chooser->wasVisible = cursorVIS;
    Rect bounds = DlogPosition(kWidth, kHeight, 0);
    Str255 title;
    CopyString255(verb ? verb : PStr(""), title);
    AddString255(PStr(titleEnd), title);
    chooser->window = NewStandardDialog(&bounds, title, 0);
    if (!chooser->window) return false;
    WindowRef dialog = chooser->window;
    NQP_SetDialogName(PlatformWindow(dialog), dialogName);
    const Rect local{0, 0, kHeight, kWidth};

    Rect okRect = ButtonPosition_Dlog(&local, 0);
    okRect.left = SInt16(okRect.left - 4);
    SetDefaultControl(NewDialogControl(dialog, &okRect, 368, verb, 0, 0, 1), 1);
    Rect cancelRect = ButtonPosition_Dlog(&local, 1);
    OffsetRect(&cancelRect, -4, 0);
    SetCancelControl(NewDialogControl(dialog, &cancelRect, 368, PStr("Cancel"), 0, 0, 1), 1);

    chooser->menuID = menuID;
    chooser->menu = NewMenu(menuID, PStr(""));
    // Inserted as a hierarchical menu, it joins the menu list without a title in the menu bar.
    InsertMenu(chooser->menu, hierMenu);
    return true;
}

OSType RunChooserDialog(ChooserDialog* chooser, const char* popupTitle, unsigned char* chosen,
                        OSType signature, SInt32 id)
{
    // Length 0, which is what the caller finds after anything but a valid choice.
    chosen[0] = 0;
    WindowRef dialog = chooser->window;
    const Rect local{0, 0, kHeight, kWidth};
    chooser->popup = NewTitledPopup(dialog, local, PStr(popupTitle), chooser->menu, signature, id);
    // The first item that can be chosen.
    MenuRef menu = chooser->menu;
    const SInt16 items = SInt16(CountMenuItems(menu));
    SInt16 first = 1;
    // Stops at the last item without testing it, so a menu with nothing to choose still gets a
    // value; the check after the dialog turns that one down.
    while (first < items && (!IsMenuItemEnabled(menu, first) || NQP_IsMenuItemSeparator(menu, first)))
        ++first;
    SetControlValue(chooser->popup, first);

    SetCCursor(nullptr);
    ShowCursor();
    cursorVIS = 1;
    OSType result = RunStandardDialog(dialog, nullptr, 0);
    const SInt16 item = GetControlValue(chooser->popup);
    if (result == FourCC("ok  ")) {
        if (item >= 1 && item <= items && IsMenuItemEnabled(menu, item) &&
            !NQP_IsMenuItemSeparator(menu, item))
            GetMenuItemText(menu, item, chosen);
        else
            result = FourCC("not!");
    }
    return result;
}

void CloseChooserDialog(ChooserDialog* chooser, bool keepWindow)
{
    DisposePopupMenu(chooser->menu, chooser->menuID);
    chooser->menu = nullptr;
    // A kept window stays in chooser->window, and the caller has to dispose of it.
    if (!keepWindow && chooser->window) {
        DisposeWindow(chooser->window);
        chooser->window = nullptr;
    }
    // Clicks and keys left over from the dialog would otherwise reach the window beneath.
    NQFlushEvents(kMouseAndKeyEvents, 0, nullptr);
    if (!chooser->wasVisible) {
        HideCursor();
        cursorVIS = 0;
    }
}

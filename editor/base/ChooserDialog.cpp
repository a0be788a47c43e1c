/*
 * Builds and runs a small modal dialog with one pop-up menu, in three calls that share a
 * ChooserDialog. OpenChooserDialog makes the window and an empty menu, the caller fills that menu,
 * and RunChooserDialog lays the pop-up over it and reads the choice. CloseChooserDialog then
 * releases the menu and puts the cursor back as it was.
 */
#include "ChooserDialog.h"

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
// Must agree with the size NewChooserDialog gives the window, because RunChooserDialog lays out
// the pop-up from these numbers.
constexpr SInt16 kWidth = 280, kHeight = 92;
} // namespace

bool OpenChooserDialog(ChooserDialog* chooser, const unsigned char* verb, const char* titleEnd,
                       const char* dialogName, SInt16 menuID)
{
    *chooser = ChooserDialog{};
    // Noted before anything shows the cursor: RunChooserDialog sets cursorVIS to 1, and
    // CloseChooserDialog needs the earlier state.
    chooser->wasVisible = cursorVIS;
    chooser->window = NewChooserDialog(verb, titleEnd, dialogName);
    if (!chooser->window) return false;

    chooser->menuID = menuID;
    chooser->menu = NewMenu(menuID, PStr(""));
    InsertMenu(chooser->menu, hierMenu);
    return true;
}

OSType RunChooserDialog(ChooserDialog* chooser, const char* popupTitle, unsigned char* chosen,
                        OSType signature, SInt32 id)
{
    chosen[0] = 0;
    WindowRef dialog = chooser->window;
    const Rect local{0, 0, kHeight, kWidth};
    chooser->popup = NewTitledPopup(dialog, local, PStr(popupTitle), chooser->menu, signature, id);
    // The first item that can be chosen.
    MenuRef menu = chooser->menu;
    const SInt16 items = SInt16(CountMenuItems(menu));
    SInt16 first = 1;
    // With item 1 disabled, item 2 a separator and item 3 enabled, this stops at 3. It also stops
    // at the last item without testing it, and at 1 for an empty menu, so the choice is tested
    // again after the dialog.
    while (first < items && (!IsMenuItemEnabled(menu, first) || NQP_IsMenuItemSeparator(menu, first)))
        ++first;
    SetControlValue(chooser->popup, first);

    SetCCursor(nullptr);
    ShowCursor();
    cursorVIS = 1;
    OSType result = RunStandardDialog(dialog, nullptr, 0);
    const SInt16 item = GetControlValue(chooser->popup);
    if (result == FourCC("ok  ")) {
        // An OK on an item that cannot be chosen is turned into a cancel, so 'ok  ' means a real
        // item was picked.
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
    // A kept window stays in the struct, and disposing of it is then up to the caller.
    if (!keepWindow && chooser->window) {
        DisposeWindow(chooser->window);
        chooser->window = nullptr;
    }
    NQFlushEvents(kMouseAndKeyEvents, 0, nullptr);
    if (!chooser->wasVisible) {
        HideCursor();
        cursorVIS = 0;
    }
}

WindowRef NewChooserDialog(const unsigned char* verb, const char* kind, const char* name)
{
    const SInt16 width = 280, height = 92;
    Rect bounds = DlogPosition(width, height, 0);
    Str255 title;
    CopyString255(verb ? verb : PStr(""), title);
    AddString255(PStr(kind), title);
    WindowRef dialog = NewStandardDialog(&bounds, title, 0);
    if (!dialog) return nullptr;
    NQP_SetDialogName(PlatformWindow(dialog), name);
    const Rect local{0, 0, height, width};
    Rect okRect = ButtonPosition_Dlog(&local, 0);
    // Only the left edge moves, so this button grows 4 pixels wider, while Cancel below shifts
    // whole.
    okRect.left = SInt16(okRect.left - 4);
    SetDefaultControl(NewDialogControl(dialog, &okRect, 368, verb, 0, 0, 1), 1);
    Rect cancelRect = ButtonPosition_Dlog(&local, 1);
    OffsetRect(&cancelRect, -4, 0);
    SetCancelControl(NewDialogControl(dialog, &cancelRect, 368, PStr("Cancel"), 0, 0, 1), 1);
    return dialog;
}

ControlRef NewTitledPopup(WindowRef dialog, const Rect& local, const unsigned char* title, MenuRef menu,
                          OSType signature, SInt32 id)
{
    const SInt16 top = TextPosition(&local).top, left = 12, titleWidth = 72;
    // In a dialog 280 wide the title spans 12 to 84 and the pop-up 84 to 268, leaving a margin of
    // 12 on both sides.
    Rect titleRect{SInt16(top + 2), left, SInt16(top + 18), SInt16(left + titleWidth)};
    NewDialogControl(dialog, &titleRect, 288, title, 0, 0, 0);
    Rect popupRect{top, SInt16(left + titleWidth), SInt16(top + 16), SInt16(local.right - 12)};
    ControlRef popup = NewDialogControl(dialog, &popupRect, 1008, title, 0, 0, 0);
    SetControlPopupMenuHandle_(popup, menu);
    NQP_SetControlID(PlatformControl(popup), signature, id);
    return popup;
}

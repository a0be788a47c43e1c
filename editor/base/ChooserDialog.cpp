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
} // namespace

bool OpenChooserDialog(ChooserDialog* chooser, const unsigned char* verb, const char* titleEnd,
                       const char* dialogName, SInt16 menuID)
{
    *chooser = ChooserDialog{};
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

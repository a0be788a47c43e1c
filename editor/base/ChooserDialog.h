// The chooser dialogs of the editor: a 280 x 92 dialog titled after its verb,
// whose default button is the verb, with one titled pop-up of names.
#pragma once

#include "NQ_InterfaceBuilder.h"
#include "NQ_PlatformTypes.h"
#include "NQ_Types.h"

struct ChooserDialog
{
    WindowRef window = nullptr;
    ControlRef popup = nullptr;
    MenuRef menu = nullptr;
    SInt16 menuID = 0;
    Boolean wasVisible = 0;
};

// Makes the dialog: the window titled verb + titleEnd and named dialogName,
// the verb's default button and Cancel, and the empty pop-up menu `menuID`
// (inserted) for the caller to fill. False when no window could be made.
bool OpenChooserDialog(ChooserDialog* chooser, const unsigned char* verb, const char* titleEnd,
                       const char* dialogName, SInt16 menuID);
// Adds the pop-up titled popupTitle over the filled menu, shows the arrow
// cursor and runs the dialog: its command, with the chosen item's text in
// `chosen` (a Str255; empty unless 'ok  '). A non-zero signature gives the
// pop-up that control ID.
OSType RunChooserDialog(ChooserDialog* chooser, const char* popupTitle, unsigned char* chosen,
                        OSType signature = 0, SInt32 id = 0);
// Disposes of the menu and, unless kept, of the window; flushes the mouse and
// keys and hides the cursor again if it was hidden.
void CloseChooserDialog(ChooserDialog* chooser, bool keepWindow);

typedef struct OpaqueControlRef* ControlRef;
// The 280 x 92 chooser dialog titled verb + kind (" Levels File", " Sky
// Map"...), recorded under `name`, with its verb button (the default, 'ok  ')
// and Cancel ('not!'), moved 4 pixels left; null when it cannot be made.
WindowRef NewChooserDialog(const unsigned char* verb, const char* kind, const char* name);
// A pop-up of `menu` with its title (72 pixels wide) before it, across a
// dialog of content `local` at the top of its text area; the pop-up control
// takes the control ID (signature, id).
ControlRef NewTitledPopup(WindowRef dialog, const Rect& local, const unsigned char* title, MenuRef menu,
                          OSType signature, SInt32 id);

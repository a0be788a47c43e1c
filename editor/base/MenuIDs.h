// The editor's menu ids, every one of them: the bar, its submenus, the
// pop-ups kept out of the bar and those of the modal dialogs.
#pragma once

#include "NQ_Types.h"

// Menu ids, in the order the menus stand in the bar, then the submenus and
// the pop-ups that are kept out of the bar.
enum : SInt16 {
    kAppleMenuID = 128,
    kFileMenuID = 129,
    kEditMenuID = 130,
    kViewMenuID = 131,
    kLevelMenuID = 132,
    kPsetsMenuID = 133,
    kLayerMenuID = 134,
    kSkyMapMenuID = 135,
    kHelpMenuID = 136,
    kLevelFilesMenuID = 200,
    kLevelToolsMenuID = 201,
    kPsetToolsMenuID = 202,
    kAssistantsMenuID = 203,
    kShownLayersMenuID = 204,
    kLayerPopupID = 300,
    kPropertyPopupID = 301,
};

// The pop-ups of the modal dialogs. Only one such dialog is up at a time, and
// each disposes of its pop-ups when it closes, so they share ids.
enum : SInt16 {
    kDialogPopupID = 1000,
    kLevelsFilePopupID = kDialogPopupID,
    kStartLevelPopupID = kDialogPopupID,
    kSkyMapPopupID = kDialogPopupID,
    kPsetChooserPopupID = kDialogPopupID,
    kNewLayerPopupID = kDialogPopupID + 1,
    kExitLinkPopupID = kDialogPopupID,
    kImageScalePopupID = kDialogPopupID,
    // The retired piece-set dialog's pop-ups, one per row from here.
    kOldPsetFirstPopupID = kDialogPopupID,
};

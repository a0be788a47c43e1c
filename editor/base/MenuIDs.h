// The editor's menu ids.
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
    kLayerPopupID = 300,
    kPropertyPopupID = 301,
};

// The editor's menu bar.
#pragma once

#include "NQ_Types.h"

// The local-menus hook of the application record.
void InitLocalMenus();
// Rebuilds the levels-files menu from the custom levels folder; counts the
// levels files into levelFileCOUNT.
void BuildLevelFilesMenu();
void BuildLevelMenu();
void UpdateMenu_SkyMap();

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

// Every level-dependent item set for the current level editor.
void EnableLevelMenus();
// The reverse, for no level editor current; closeToo disables Close as well.
void DisableLevelMenus(UInt8 closeToo);
// The Piece Sets menu from the current level's sets.
void BuildPieceSetsMenu();

// The calls the level menus have had, for tests that check them.
struct LevelMenuCalls
{
    int enabled = 0, disabled = 0, piecesMenuBuilt = 0;
    int lastCloseToo = -1;
};
extern LevelMenuCalls levelMenuCALLS;

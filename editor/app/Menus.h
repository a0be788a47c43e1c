// The editor's menu bar: every menu built in code, the menus that follow the
// disk and the current level window rebuilt from scratch, the others only
// enabled, disabled and checked.
#pragma once

#include <string>

#include "LevelMenus.h"
#include "MenuIDs.h"
#include "NQ_Types.h"

struct FSSpec;
class LevelEditor;
struct NQPWindow;

// The local-menus hook of the application record: File, Edit, View, Layer,
// Help and the two pop-ups.
void InitLocalMenus();
// Help and its Assistants submenu.
void InitHelpMenu();
// Rebuilds the levels-files menu from the custom levels folder; counts the
// levels files into levelFileCOUNT.
void BuildLevelFilesMenu();
// Rebuilds the Level menu and its Tools from the open levels file, then the
// Piece Sets menu (levelwindow/LevelMenus.h, with the Sky Map menu).
void BuildLevelMenu();

// Every level-dependent item set for the current level editor.
void EnableLevelMenus();
// The items a level window sets for itself (whether it can be closed, its
// level changed, its layers' marks, its steps), nothing else.
void ShowLevelWindowItems(LevelEditor* editor);
// The items as they are for `window`'s level, for that window's own bar;
// false for a window that is not a level window.
bool ShowMenusOfWindow(NQPWindow* window);
// The reverse, for no level editor current; closeToo disables Close as well.
void DisableLevelMenus(UInt8 closeToo);
// A levels file is open when its path is not empty.
bool IsFileOpen(const std::string& path);

// Empty: no menu, key or event reaches them.
OSErr OpenFile_AE(FSSpec* file);
void Menu_Preferences();

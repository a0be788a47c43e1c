// The menus that follow the current level window and need nothing above it:
// Piece Sets with its Tools, Sky Map, and File's items that follow the open
// levels file. Built from the menu table (base/MenuTable.h).
#pragma once

#include <string>

#include "NQ_Types.h"

// The Piece Sets menu and its Tools from the current level's sets, then the
// Sky Map menu.
void BuildPieceSetsMenu();
// Piece Sets > Tools as the current level window allows: the menu while it
// has a current piece set (Terrains and High Contrast need no more), the
// items that work on picked pieces while the palette has some picked.
void ShowPieceSetTools();
// Rebuilds the Sky Map menu.
void UpdateMenu_SkyMap();
// File's items that need an open levels file follow fileOpen; a levels file
// open (or not) against fileOpen is a fatal error.
void UpdateMenus_File(bool fileOpen);

// Items are numbered in 16 bits: a menu holds at most this many.
constexpr UInt16 kMaxMenuItem = 32767;
// A menu that lists only some of the `count` items of `where` says so with
// the message and its detail, once for each place and count of each message.
void TellBeyondMenu(const std::string& where, UInt32 count, const char* message, const char* detail);
// A custom levels folder holding more levels files than a menu can number is
// said so, once for each folder and count: `listed` of `listed + beyond`.
void TellLevelsFilesBeyondMenu(UInt32 listed, UInt32 beyond);

// The calls the level menus have had, for tests that check them.
struct LevelMenuCalls
{
    int enabled = 0, disabled = 0, piecesMenuBuilt = 0;
    int lastCloseToo = -1;
};
extern LevelMenuCalls levelMenuCALLS;

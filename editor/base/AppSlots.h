// What the layers below the application ask of it: the menus that follow the
// open levels file and the current level window, the launch palette and the
// level windows' redraw. The application fills the table at start-up; a
// slot left empty does nothing, so the lower layers also work on their own.
#pragma once

#include "NQ_Types.h"

struct AppSlots
{
    void (*buildLevelFilesMenu)() = nullptr; // the levels files of the levels folder
    void (*updateFileMenu)(bool fileOpen) = nullptr;
    void (*buildLevelMenu)() = nullptr;     // the open levels file's levels
    void (*buildPieceSetsMenu)() = nullptr; // the current level's piece sets
    void (*updateSkyMapMenu)() = nullptr;   // the sky maps and the current level's check
    void (*enableLevelMenus)() = nullptr;   // a level window became current
    void (*disableLevelMenus)(UInt8 closeToo) = nullptr;
    void (*showLaunchPalette)() = nullptr;
    void (*hideLaunchPalette)() = nullptr;
    bool (*launchPaletteVisible)() = nullptr;
    void (*updateLevelWindows)() = nullptr; // every level window drawn again
};

extern AppSlots appSLOTS;

// The calls through the table.
void BuildLevelFilesMenu_App();
void UpdateFileMenu_App(bool fileOpen);
void BuildLevelMenu_App();
void BuildPieceSetsMenu_App();
void UpdateSkyMapMenu_App();
void EnableLevelMenus_App();
void DisableLevelMenus_App(UInt8 closeToo);
void ShowLaunchPalette_App();
void HideLaunchPalette_App();
bool LaunchPaletteVisible_App();
void UpdateLevelWindows_App();

// What the layers below the application ask of it: the menus it owns that
// follow the open levels file and the current level window (they need the
// palettes), and the launch palette. The application fills the table at
// start-up; a slot left empty does nothing, so the lower layers also work on
// their own.
#pragma once

#include "NQ_Types.h"

class Level;
class LevelEditor;

struct AppSlots
{
    void (*buildLevelFilesMenu)() = nullptr; // the levels files of the levels folder
    void (*buildLevelMenu)() = nullptr;      // the open levels file's levels
    void (*enableLevelMenus)() = nullptr;    // a level window became current
    void (*disableLevelMenus)(UInt8 closeToo) = nullptr;
    void (*showLaunchPalette)() = nullptr;
    void (*hideLaunchPalette)() = nullptr;
    bool (*launchPaletteVisible)() = nullptr;
    // The level takes the sky map of that name (empty: the default sky).
    void (*setLevelSkyMap)(Level* level, unsigned char* name) = nullptr;
    // A level window is closing, its editor still whole; `last`: no other stays open.
    void (*levelWindowClosing)(const LevelEditor& editor, bool last) = nullptr;
    // A level window has closed (its level saved, or its changes given up).
    void (*levelWindowClosed)() = nullptr;
    // A quit nobody answered (a quit signal ended its question): the unsaved
    // levels' recovery copies are made current and kept for the next start.
    void (*keepUnsavedWork)() = nullptr;
    // Opens the levels file of that name in the levels folder, as its menu
    // does (the offer of recovery copies restores into it): whether it opened.
    bool (*openLevelsFile)(const char* name) = nullptr;
    // Words for the designer where an alert would be one too many: in the
    // current level window's status strip, where a reader hears them.
    void (*sayInFrontWindow)(const char* words) = nullptr;
};

extern AppSlots appSLOTS;

// The calls through the table.
void BuildLevelFilesMenu_App();
void BuildLevelMenu_App();
void EnableLevelMenus_App();
void DisableLevelMenus_App(UInt8 closeToo);
void ShowLaunchPalette_App();
void HideLaunchPalette_App();
bool LaunchPaletteVisible_App();
void KeepUnsavedWork_App();
bool OpenLevelsFile_App(const char* name);
void SayInFrontWindow_App(const char* words);

#include "Menus.h"

#include "Globals.h"
#include "LaunchScreen.h"
#include "NQ_Paths.h"
#include "ToolsScreen.h"

// Stand-in: the menus are built with the command dispatch.
void InitLocalMenus() {}

// Stand-in: only the count of levels files, which start-up's tutorial rule reads.
void BuildLevelFilesMenu()
{
    const SInt32 count = CountFilesInDirectory(levelsFOLD, "tnhlevels", nullptr, 0);
    levelFileCOUNT = SInt16(count > 0 ? count : 0);
    if (count >= 0 && launchWINDOW.IsVisible()) LaunchWindow::Update();
}

// Stand-in.
void BuildLevelMenu() {}

// Stand-in.
void UpdateMenu_SkyMap() {}

LevelMenuCalls levelMenuCALLS;

// Stand-in: the call is recorded.
void EnableLevelMenus()
{
    ++levelMenuCALLS.enabled;
    toolsSCREEN.EnableTools(1);
}

// Stand-in: the call is recorded.
void DisableLevelMenus(UInt8 closeToo)
{
    ++levelMenuCALLS.disabled;
    levelMenuCALLS.lastCloseToo = closeToo;
    toolsSCREEN.EnableTools(0);
}

// Stand-in: the call is recorded.
void BuildPieceSetsMenu()
{
    ++levelMenuCALLS.piecesMenuBuilt;
}

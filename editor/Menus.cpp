#include "Menus.h"

#include "Globals.h"
#include "NQ_Paths.h"

// Stand-in: the menus are built with the command dispatch.
void InitLocalMenus() {}

// Stand-in: only the count of levels files, which start-up's tutorial rule reads.
void BuildLevelFilesMenu()
{
    const SInt32 count = CountFilesInDirectory(levelsFOLD, "tnhlevels", nullptr, 0);
    levelFileCOUNT = SInt16(count > 0 ? count : 0);
}

// Stand-in.
void BuildLevelMenu() {}

// Stand-in.
void UpdateMenu_SkyMap() {}

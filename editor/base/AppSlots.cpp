/*
 * Passes requests from the lower layers to the functions held in one shared table, so those layers
 * need no link to the application. The void forwarders go through a template that tests the slot
 * first; the two bool ones test it themselves and answer false when it is empty.
 */
#include "AppSlots.h"

AppSlots appSLOTS;

namespace {

template <class... A> void Call(void (*slot)(A...), A... args)
{
    if (slot) slot(args...);
}

} // namespace

void BuildLevelFilesMenu_App()
{
    Call(appSLOTS.buildLevelFilesMenu);
}
void BuildLevelMenu_App()
{
    Call(appSLOTS.buildLevelMenu);
}
void EnableLevelMenus_App()
{
    Call(appSLOTS.enableLevelMenus);
}
void DisableLevelMenus_App(UInt8 closeToo)
{
    Call(appSLOTS.disableLevelMenus, closeToo);
}
void ShowLaunchPalette_App()
{
    Call(appSLOTS.showLaunchPalette);
}
void HideLaunchPalette_App()
{
    Call(appSLOTS.hideLaunchPalette);
}
bool LaunchPaletteVisible_App()
{
    return appSLOTS.launchPaletteVisible && appSLOTS.launchPaletteVisible();
}
void KeepUnsavedWork_App()
{
    Call(appSLOTS.keepUnsavedWork);
}
bool OpenLevelsFile_App(const char* name)
{
    return appSLOTS.openLevelsFile && appSLOTS.openLevelsFile(name);
}
void SayInFrontWindow_App(const char* words)
{
    Call(appSLOTS.sayInFrontWindow, words);
}

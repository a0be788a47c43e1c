#include "Manual.h"

#include "LevelEditorApp.h"
#include "LevelOverview.h"
#include "NQP_Manual.h"
#include "NQP_Window.h"
#include "NQ_FileClass.h"
#include "NQ_PlatformTypes.h"
#include "NQ_Report.h"
#include "WorldWindow.h"

std::string ManualPageFor(WindowRef window)
{
    if (!window) return "README.md";
    if (IsWorldWindow(window)) return "world.md";
    if (IsOverviewWindow(window)) return "levels.md#zoom-whole-level-and-the-overview";
    if (NQP_GetWindowKind(PlatformWindow(window)) == kLevelWindowKind) return "levels.md";
    return "README.md";
}

namespace {

// The window in front: the one with the keyboard (the World window takes it
// and stays a window beside the current level's), else the current one.
NQPWindow* WindowInFront()
{
    for (NQPWindow* w = NQP_FrontWindow(); w; w = NQP_NextWindow(w))
        if (NQP_WindowHoldsKeyboard(w)) return w;
    return NQP_ActiveWindow();
}

} // namespace

void Menu_Manual()
{
    const std::string folder = GetResourcesPath() + "/Manual";
    const std::string page = ManualPageFor(EngineWindow(WindowInFront()));
    char reason[1024] = {0};
    if (NQP_ShowManual(folder.c_str(), page.c_str(), reason, sizeof reason)) return;
    AlertDialogUTF8(
        "The manual cannot be shown: its pages are missing from the editor's installed files.",
        std::string(reason) +
            ". Reinstall the editor (its package, or cmake --install), which puts the pages in \"" + folder +
            "\".",
        "OK");
}

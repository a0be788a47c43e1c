#include "LevelEditorApp.h"

#include "LevelEditor.h"
#include "Preferences.h"

LevelEditor* levelEDIT = nullptr;

// Stand-in: with no level windows there is nothing left to select.
void SelectTopLevelWindow()
{
    levelEDIT = nullptr;
}

// Stand-in: level windows arrive with their own code.
UInt8 CloseLevelWindow(WindowRef window)
{
    if (!window) return 0;
    levelEDIT = nullptr;
    return 1;
}

// Stand-in: no level window is open, so the list becomes empty.
void SaveRecentWindows()
{
    PREFS.recentWindow.Dispose();
    PREFS.recentWindow.SetName("recentWindow", -1);
}

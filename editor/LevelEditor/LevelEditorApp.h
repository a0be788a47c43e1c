// Level windows: one window per open level, and the current level editor.
#pragma once

#include "LevelEditor.h"
#include "NQ_Types.h"

// A level window's record; the window's reference constant points to it.
struct L_WindowData
{
    LevelEditor windEditor;
};

// The editor of the selected level window; null while none is current.
extern LevelEditor* levelEDIT;

// When no level window is left, makes no level editor current.
void SelectTopLevelWindow();
// Closes a level window: 1 when closed, 0 when the user cancelled or the window is null.
UInt8 CloseLevelWindow(WindowRef window);
// Remembers the names of the open level windows in the preferences.
void SaveRecentWindows();

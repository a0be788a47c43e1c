// The floating help palette.
#pragma once

#include "NQ_Types.h"

class HelpWindow
{
  public:
    // Opens the palette on a topic ("Tutorial", "Hot Keys" or an assistant).
    static void Init(const char* topic);
    static void Draw();
    // Closes the help screen and releases its window's GL context.
    static void Close();
    // Whether the window is the help palette's.
    static bool IsHelpWindow(WindowRef window);
};

// An item of the Assistants submenu opens the help palette on its topic.
void HandleAssistantMenu(SInt16 menu, SInt16 item);

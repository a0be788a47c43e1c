#include "ToolsScreen.h"

#include "Commands.h"

// Stand-ins: the palette arrives with the GL palettes.
void ToolsWindow::Init() {}
void ToolsWindow::Draw() {}

// Stand-in: the press is recorded.
void ToolsWindow::PressArrow()
{
    StandInCalls().push_back("ToolsWindow::PressArrow()");
}

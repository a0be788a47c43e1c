#include "ToolsScreen.h"

// Stand-ins: the palette arrives with the GL palettes.
void ToolsWindow::Init() {}
void ToolsWindow::Draw() {}

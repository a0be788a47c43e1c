// The floating tools palette.
#pragma once

class ToolsWindow
{
  public:
    static void Init();
    static void Draw();
    // Presses the first button, the Arrow, which selects the stamp tool.
    static void PressArrow();
};

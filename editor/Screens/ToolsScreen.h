// The floating tools palette.
#pragma once

class ToolsWindow
{
  public:
    static void Init();
    static void Draw();
};

// The floating launch palette.
#pragma once

class LaunchWindow
{
  public:
    static void Init();
    static void Draw();
};

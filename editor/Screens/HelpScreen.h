// The floating help palette.
#pragma once

class HelpWindow
{
  public:
    // Opens the palette on a topic ("Tutorial", "Hot Keys" or an assistant).
    static void Init(const char* topic);
    static void Draw();
};

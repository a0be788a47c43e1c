// The floating launch palette.
#pragma once

class LaunchWindow
{
  public:
    static void Init();
    static void Draw();
    // Shows the palette again.
    static void Show();
    // How many times it was shown, for tests.
    static int shownCount;
};

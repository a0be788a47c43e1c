#include "LaunchScreen.h"

// Stand-ins: the palette arrives with the GL palettes.
void LaunchWindow::Init() {}
void LaunchWindow::Draw() {}

int LaunchWindow::shownCount = 0;

// Stand-in: the call is recorded.
void LaunchWindow::Show()
{
    ++shownCount;
}

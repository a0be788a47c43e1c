#include "LaunchScreen.h"

// Stand-ins: the palette arrives with the GL palettes.
void LaunchWindow::Init() {}
void LaunchWindow::Draw() {}

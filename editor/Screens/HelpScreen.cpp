#include "HelpScreen.h"

// Stand-ins: the palette arrives with the help pages.
void HelpWindow::Init(const char*) {}
void HelpWindow::Draw() {}

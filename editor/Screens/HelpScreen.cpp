#include "HelpScreen.h"

#include "Commands.h"

// Stand-ins: the palette arrives with the help pages.
void HelpWindow::Init(const char*) {}
void HelpWindow::Draw() {}

// Stand-ins: the closing is recorded; no window is the help palette's yet.
void HelpWindow::Close()
{
    StandInCalls().push_back("HelpWindow::Close()");
}
bool HelpWindow::IsHelpWindow(WindowRef)
{
    return false;
}

// Stand-in: the assistants arrive with the help pages.
void HandleAssistantMenu(SInt16, SInt16) {}

// Help > Manual: the manual's pages where the editor is installed (its
// bundle's "Manual" folder), opened at the page of the window in front.
#pragma once

#include <string>

#include "NQ_Types.h"

// The page the manual opens at for a window, at the section that describes
// it: the world's page for the World window, the levels page at its Overview
// for the overview and at the preview for the preview, the piece sets' page
// for the pieces palette, the first start for the Tutorial, a dialog's page
// (the menus' page for an alert), the levels page for a level window, the
// contents for no window.
std::string ManualPageFor(WindowRef window);
// Shows the manual at the page of the window in front; pages that are not
// there are said in words, with the way to get them back.
void Menu_Manual();
// Shows the manual at the page of `window`.
void ShowManualFor(WindowRef window);
// F1 in a dialog shows the manual at the dialog's page, as Help > Manual does
// in the editor's other windows.
void TakeHelpKeyInDialogs();

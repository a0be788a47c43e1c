// Help > Manual: the manual's pages where the editor is installed (its
// bundle's "Manual" folder), opened at the page of the window in front.
#pragma once

#include <string>

#include "NQ_Types.h"

// The page the manual opens at for a window: the world's page for the World
// window, the levels page at its Overview for the overview, the levels page
// for a level window, the contents for any other window or none.
std::string ManualPageFor(WindowRef window);
// Shows the manual at the page of the window in front; pages that are not
// there are said in words, with the way to get them back.
void Menu_Manual();

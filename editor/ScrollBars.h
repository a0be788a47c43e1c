// Window utilities kept from the layout-window design.
#pragma once

#include "NQ_Types.h"

// Does nothing: the palette window redraws itself on its update event.
WindowRef MyUpdateWindow(WindowRef window);

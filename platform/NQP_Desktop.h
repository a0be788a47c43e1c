// What the engine asks of the desktop's settings, and the system pointer's
// visibility.
#pragma once

#include <cstdint>

// The desktop's double-click time, in ticks of 1/60 s (at least 1).
uint32_t NQP_DoubleClickTicks();

// Hides (false) or shows again (true) the system pointer over every window
// of the program. Calls do not nest: one show undoes any number of hides.
void NQP_ShowSystemCursor(bool show);

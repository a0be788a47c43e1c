/*
 * Returns the window reference it is given, null included.
 */
#include "ScrollBars.h"

WindowRef MyUpdateWindow(WindowRef window)
{
    return window;
}

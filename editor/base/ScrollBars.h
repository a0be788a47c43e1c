// Window utilities kept from the layout-window design.
#pragma once

#include "NQ_Types.h"
#include "NQP_ScrollBar.h"

typedef NQPScrollBar* ScrollBarRef;

enum : SInt16 { kScrollBarWidth = 16 };

// Does nothing: the palette window redraws itself on its update event.
WindowRef MyUpdateWindow(WindowRef window);

// Dispose of the window's bar in *bar (when there is one) and put a new
// 16-pixel bar along the bottom (Horz) or the right (Vert) edge of the
// window's port, leaving the 16 x 16 corner between them free. The new bar
// goes into *bar and is given back; null for a null window.
ScrollBarRef NewScrollBar_Horz(WindowRef window, ScrollBarRef* bar);
ScrollBarRef NewScrollBar_Vert(WindowRef window, ScrollBarRef* bar);
// The bars' action procedures: they do nothing.
void HScrollProc(ScrollBarRef bar, int32_t value, void* data);
void VScrollProc(ScrollBarRef bar, int32_t value, void* data);

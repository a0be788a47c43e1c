// Scroll bars on any window: a toolkit scroll bar laid over a window's
// content at a window-local rectangle, with a value range and an action
// procedure called whenever the user moves it.
#pragma once

#include <cstdint>

#include "NQP_Types.h"

struct NQPScrollBar;

// Called after the user moved the bar, with its new value.
typedef void (*NQPScrollBarAction)(NQPScrollBar* bar, int32_t value, void* data);

// A visible bar over the window's content; horizontal when the rectangle is
// wider than it is high. Null for a window that is gone.
NQPScrollBar* NQP_NewScrollBar(NQPWindow* window, NQPRect rect, int32_t value, int32_t minimum,
                               int32_t maximum);
// Removes the bar; nothing for null or a bar already disposed of. Disposing
// of the window first takes the bar's widget with it; the record stays until
// this call.
void NQP_DisposeScrollBar(NQPScrollBar* bar);
bool NQP_IsScrollBar(const NQPScrollBar* bar);
NQPWindow* NQP_ScrollBarWindow(const NQPScrollBar* bar);
NQPRect NQP_ScrollBarBounds(const NQPScrollBar* bar);
bool NQP_ScrollBarHorizontal(const NQPScrollBar* bar);
// Whether the bar is shown over a window that still exists.
bool NQP_ScrollBarShown(const NQPScrollBar* bar);
int32_t NQP_ScrollBarValue(const NQPScrollBar* bar);
int32_t NQP_ScrollBarMinimum(const NQPScrollBar* bar);
int32_t NQP_ScrollBarMaximum(const NQPScrollBar* bar);
// Setting the value (kept in the range) calls no action procedure.
void NQP_SetScrollBarValue(NQPScrollBar* bar, int32_t value);
void NQP_SetScrollBarRange(NQPScrollBar* bar, int32_t minimum, int32_t maximum);
void NQP_SetScrollBarAction(NQPScrollBar* bar, NQPScrollBarAction action, void* data);
// The bars of a window, oldest first (at most `max` written); their count.
int NQP_WindowScrollBars(NQPWindow* window, NQPScrollBar** bars, int max);

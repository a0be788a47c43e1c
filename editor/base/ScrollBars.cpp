/*
 * Makes a window's scroll bars along its bottom and right edges, replacing the bar the caller
 * already holds. Both public makers go through ReplaceBar, which differs between them only in
 * rectangle and action.
 */
#include "ScrollBars.h"

#include "NQ_PixMaps.h"
#include "NQ_PlatformTypes.h"
#include "NQP_Window.h"

WindowRef MyUpdateWindow(WindowRef window)
{
    return window;
}

namespace {

NQPRect BarRect(WindowRef window, bool horizontal)
{
    const NQPRect port = NQP_GetWindowPortBounds(PlatformWindow(window));
    // Both bars stop one bar width short of the bottom right corner, so they do not overlap there.
    if (horizontal)
        return NQPRect{SInt16(port.bottom - kScrollBarWidth), port.left, port.bottom,
                       SInt16(port.right - kScrollBarWidth)};
    return NQPRect{port.top, SInt16(port.right - kScrollBarWidth), SInt16(port.bottom - kScrollBarWidth),
                   port.right};
}

ScrollBarRef ReplaceBar(WindowRef window, ScrollBarRef* bar, bool horizontal)
{
    // The old bar goes first, even if the window then proves invalid; the caller's variable is
    // null by then, not dangling.
    if (bar && *bar) {
        NQP_DisposeScrollBar(*bar);
        *bar = nullptr;
    }
    auto* w = PlatformWindow(window);
    if (!NQP_IsWindow(w)) return nullptr;
    ScrollBarRef made = NQP_NewScrollBar(w, BarRect(window, horizontal), 0, 0, 0);
    if (made) NQP_SetScrollBarAction(made, horizontal ? HScrollProc : VScrollProc, nullptr);
    if (bar) *bar = made;
    return made;
}

} // namespace

ScrollBarRef NewScrollBar_Horz(WindowRef window, ScrollBarRef* bar)
{
    return ReplaceBar(window, bar, true);
}

ScrollBarRef NewScrollBar_Vert(WindowRef window, ScrollBarRef* bar)
{
    return ReplaceBar(window, bar, false);
}

void HScrollProc(ScrollBarRef, int32_t, void*) {}

void VScrollProc(ScrollBarRef, int32_t, void*) {}

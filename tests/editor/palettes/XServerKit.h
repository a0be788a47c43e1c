// The X server as the palettes' tests read it: a connection of their own,
// the stacking order, window properties, and what a window manager does when
// a designer clicks a window.
#pragma once

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "NQP_Testing.h"
#include "NQP_Window.h"
#include "editor/LevelWindowKit.h"

namespace editortest {

// A connection of the tests' own to the program's X server, which has taken
// every request the toolkit made before each look.
inline xcb_connection_t* X()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) return nullptr;
    xcb_flush(x11->connection());
    static xcb_connection_t* own = nullptr;
    if (!own) own = xcb_connect(nullptr, nullptr);
    return xcb_connection_has_error(own) ? nullptr : own;
}

// The child of the root window that holds `w`: the window itself, or the
// window manager's frame around it.
inline xcb_window_t TopOf(xcb_window_t w)
{
    for (;;) {
        xcb_query_tree_reply_t* r = xcb_query_tree_reply(X(), xcb_query_tree(X(), w), nullptr);
        if (!r) return 0;
        const xcb_window_t parent = r->parent, root = r->root;
        std::free(r);
        if (parent == root || parent == 0) return w;
        w = parent;
    }
}

// The X window of one of our windows.
inline xcb_window_t Id(NQPWindow* w)
{
    return xcb_window_t(NQP_WindowFrameWidget(w)->winId());
}

// How long what the window manager and the program do may take before the
// wait for it fails: a bound only a hang reaches, however loaded the machine.
constexpr double kHangSeconds = 60;

// Runs the program's events until `done` holds or `seconds` have passed on the
// clock: what the window manager and the program do comes in their own time.
template <class Done> bool WaitFor(Done done, double seconds = kHangSeconds)
{
    const long long until = SteadyMs() + (long long)(seconds * 1000);
    while (!done()) {
        if (SteadyMs() > until) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

inline xcb_atom_t Atom(const char* name)
{
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(X(), xcb_intern_atom(X(), 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return atom;
}

inline xcb_window_t Root()
{
    return xcb_setup_roots_iterator(xcb_get_setup(X())).data->root;
}

// A window named by a property of the root window (none when it is not set).
inline xcb_window_t RootWindowProperty(const char* name)
{
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        X(), xcb_get_property(X(), 0, Root(), Atom(name), XCB_ATOM_WINDOW, 0, 1), nullptr);
    xcb_window_t w = 0;
    if (r && xcb_get_property_value_length(r) == 4)
        w = *static_cast<const xcb_window_t*>(xcb_get_property_value(r));
    std::free(r);
    return w;
}

// A request about `window` sent to the window manager, as a pager or a
// title bar's button sends it (the caller flushes).
inline void AskWindowManager(xcb_window_t window, const char* type, std::array<uint32_t, 3> data)
{
    xcb_client_message_event_t ask{};
    ask.response_type = XCB_CLIENT_MESSAGE;
    ask.format = 32;
    ask.window = window;
    ask.type = Atom(type);
    std::copy(data.begin(), data.end(), ask.data.data32);
    xcb_send_event(X(), 0, Root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ask));
}

// Whether a window manager runs on the display.
inline bool UnderWindowManager()
{
    return RootWindowProperty("_NET_SUPPORTING_WM_CHECK") != 0;
}

// Whether the server shows the window `id` (its parents mapped too).
inline bool Viewable(xcb_window_t id)
{
    xcb_get_window_attributes_reply_t* a =
        xcb_get_window_attributes_reply(X(), xcb_get_window_attributes(X(), id), nullptr);
    const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(a);
    return viewable;
}

// Until the server has mapped `w` and the window manager, when one runs, has
// framed it; a failure naming the window when that never comes.
inline void WaitUntilMapped(NQPWindow* w)
{
    const auto id = xcb_window_t(NQP_WindowFrameWidget(w)->winId());
    EXPECT_TRUE(WaitFor([&] { return Viewable(id) && (!UnderWindowManager() || TopOf(id) != id); }))
        << "\"" << NQP_WindowFrameWidget(w)->windowTitle().toStdString() << "\" was never "
        << (UnderWindowManager() ? "mapped and framed by the window manager" : "mapped");
}

// The place of a window in the server's stacking order (0 at the bottom).
inline int Height(NQPWindow* w)
{

    const xcb_window_t top = TopOf(xcb_window_t(NQP_WindowFrameWidget(w)->winId()));

    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(X())).data;
    xcb_query_tree_reply_t* r = xcb_query_tree_reply(X(), xcb_query_tree(X(), screen->root), nullptr);
    if (!r) return -1;
    const xcb_window_t* children = xcb_query_tree_children(r);
    const int n = xcb_query_tree_children_length(r);
    const int at = int(std::find(children, children + n, top) - children);
    std::free(r);
    return at < n ? at : -1;
}

// Where the server shows `w` with the window manager's frame, in the root
// window's coordinates: the program's own idea of it may be a step behind.
inline QRect FrameOnServer(NQPWindow* w)
{
    const xcb_window_t top = TopOf(xcb_window_t(NQP_WindowFrameWidget(w)->winId()));
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(X(), xcb_get_geometry(X(), top), nullptr);
    if (!g) return QRect();
    const int b = g->border_width;
    const QRect r(g->x, g->y, g->width + 2 * b, g->height + 2 * b);
    std::free(g);
    return r;
}

// Where the server shows `w`'s own window, without the window manager's
// frame, in the root window's coordinates.
inline QRect ClientOnServer(NQPWindow* w)
{
    const auto id = xcb_window_t(NQP_WindowFrameWidget(w)->winId());
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(X(), xcb_get_geometry(X(), id), nullptr);
    xcb_translate_coordinates_reply_t* t =
        xcb_translate_coordinates_reply(X(), xcb_translate_coordinates(X(), id, Root(), 0, 0), nullptr);
    const QRect r = g && t ? QRect(t->dst_x, t->dst_y, g->width, g->height) : QRect();
    std::free(g);
    std::free(t);
    return r;
}

// A point of the screen where the pointer is outside `w`'s own window and
// every palette's frame, nearest the middle of `w`'s right edge: right of the
// window where there is room, else where the window manager left some (a
// tiling one may fill the screen with the window but for its title bar).
inline QPoint OutsideWindow(NQPWindow* w, const std::vector<NQPWindow*>& palettes)
{
    const QRect client = ClientOnServer(w);
    std::vector<QRect> ours{client.adjusted(-2, -2, 2, 2)};
    for (NQPWindow* p : palettes)
        ours.push_back(FrameOnServer(p).adjusted(-2, -2, 2, 2));
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(X())).data;
    const QPoint from(client.right() + 40, client.center().y());
    QPoint best(-1, -1);
    long bestDistance = -1;
    for (int y = 1; y < screen->height_in_pixels - 1; y += 3)
        for (int x = 1; x < screen->width_in_pixels - 1; x += 3) {
            const QPoint at(x, y);
            if (std::any_of(ours.begin(), ours.end(), [&](const QRect& r) { return r.contains(at); }))
                continue;
            const long d = long(x - from.x()) * (x - from.x()) + long(y - from.y()) * (y - from.y());
            if (bestDistance < 0 || d < bestDistance) {
                best = at;
                bestDistance = d;
            }
        }
    return best;
}

inline bool IsPalette(NQPWindow* w)
{
    return NQP_WindowFrameWidget(w)->windowType() == Qt::Tool;
}

inline std::vector<NQPWindow*> Visible()
{
    std::vector<NQPWindow*> all;
    for (NQPWindow* w = NQP_FrontWindow(); w; w = NQP_NextWindow(w))
        all.push_back(w);
    return all;
}

// The windows' own events (mapping, activation, exposure) first.
inline void Settle()
{
    NQP_TestSetApplicationActive(true);
    for (int i = 0; i < 10; ++i) {
        Passes(1);
        NQP_WaitNextTick();
    }
}

// What a window manager does with a click on a window's title bar: it raises
// the window and gives it the focus, as a pager's request makes it do.
inline void ActivateByWindowManager(WindowRef window)
{
    const auto id = xcb_window_t(NQP_WindowFrameWidget(PlatformWindow(window))->winId());
    // From a pager: the designer's own choice.
    AskWindowManager(id, "_NET_ACTIVE_WINDOW", {2, XCB_CURRENT_TIME, 0});
    xcb_flush(X());
    // A window manager that raises a palette only by activating it (i3)
    // names the palette active at once, the keyboard staying in the window.
    const auto taken = [id] {
        if (RootWindowProperty("_NET_ACTIVE_WINDOW") == id) return true;
        xcb_get_input_focus_reply_t* f = xcb_get_input_focus_reply(X(), xcb_get_input_focus(X()), nullptr);
        const bool here = f && f->focus == id;
        std::free(f);
        return here;
    };
    EXPECT_TRUE(WaitFor([&] {
        if (taken()) return true;
        Settle();
        return false;
    })) << "the window manager never took the request: the window is not active and does not hold the "
           "keyboard";
}

} // namespace editortest

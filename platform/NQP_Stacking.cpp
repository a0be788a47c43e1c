// The windows in layers and the window manager's part: transient hints, the
// stacking it publishes, iconify and activation.
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "NQP_App.h"
#include "NQP_AppleEvents.h"
#include "NQP_Dialog.h"
#include "NQP_Drag.h"
#include "NQP_Internal.h"
#include "NQP_Keys.h"
#include "NQP_Menus.h"
#include "NQP_Testing.h"
#include "NQP_Window.h"
#include "NQP_WindowWidgets.h"

namespace {

// A window shown modally, or one running its own modal loop however it was
// shown: nothing else takes input while it is up, so it stays in front.
bool IsModalDialog(const NQPWindow* w)
{
    return w->frame->isVisible() && (w->frame->windowModality() != Qt::NonModal || NQP_InModalLoop(w));
}

// The window list is kept in layers, front to back: a modal dialog shown,
// then the palettes, then the other windows. A window brought forward comes
// to the front of its own layer only.
int Layer(const NQPWindow* w)
{
    if (!IsDocument(w)) return 1;
    return IsModalDialog(w) ? 2 : 0;
}

// After a window changed layer (shown or hidden as a modal dialog).
void SortLayers()
{
    auto& ws = C().windows;
    std::stable_sort(ws.begin(), ws.end(),
                     [](const NQPWindow* a, const NQPWindow* b) { return Layer(a) > Layer(b); });
}

} // namespace

void BringToFront(NQPWindow* w)
{
    SortLayers();
    auto& ws = C().windows;
    auto it = std::find(ws.begin(), ws.end(), w);
    if (it == ws.end()) return;
    const int layer = Layer(w);
    auto front = std::find_if(ws.begin(), it, [layer](const NQPWindow* x) { return Layer(x) <= layer; });
    std::rotate(front, it, it + 1);
}

// A window manager keeps a window above the one it is transient for, however
// it raises windows, and keeps it out of the focus as a utility window (the
// toolkit's tool window): the palettes are transient for the active document
// window and follow it. The toolkit writes the hint only when it shows a
// window, so a palette on screen has it rewritten on the server.
void PointPalettes()
{
    NQPWindow* over = C().palettesOver;
    QWindow* parent = over ? over->frame->windowHandle() : nullptr;
    if (!parent) return;
    // Only the X11 platform's windows are X windows (the offscreen one may
    // still hold an X connection of its own).
    QNativeInterface::QX11Application* x11 = nullptr;
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    for (NQPWindow* p : C().windows) {
        QWindow* handle = IsDocument(p) ? nullptr : p->frame->windowHandle();
        if (!handle || handle->transientParent() == parent) continue;
        handle->setTransientParent(parent);
        if (x11 && p->frame->isVisible()) {
            const auto to = xcb_window_t(parent->winId());
            xcb_change_property(x11->connection(), XCB_PROP_MODE_REPLACE, xcb_window_t(handle->winId()),
                                XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &to);
        }
    }
}

// The palettes follow a document window that comes forward; a dialog keeps
// them where they are, below it.
void PalettesOver(NQPWindow* w)
{
    if (!IsDocument(w) || NQP_IsDialogWindow(w) || !w->frame->windowHandle()) return;
    C().palettesOver = w;
    PointPalettes();
}

namespace {

// Writes an X window's property on the server at once (the toolkit writes
// some only as it maps a window); nothing off the X11 platform.
void WriteXProperty(QWidget* frame, xcb_atom_t property, xcb_atom_t type, int format, uint32_t length,
                    const void* data)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !frame->windowHandle()) return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) return;
    xcb_change_property(x11->connection(), XCB_PROP_MODE_REPLACE, xcb_window_t(frame->winId()), property,
                        type, uint8_t(format), length, data);
}

xcb_atom_t XAtom(const char* name)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return XCB_ATOM_NONE;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) return XCB_ATOM_NONE;
    xcb_connection_t* c = x11->connection();
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return atom;
}

// The toolkit takes an activation message to its own window as the focus
// arriving there (queued: it reaches the toolkit before what is sent after it).
void TellToolkitActive(xcb_connection_t* conn, xcb_window_t id)
{
    static const xcb_atom_t activeAtom = XAtom("_NET_ACTIVE_WINDOW");
    xcb_client_message_event_t told{};
    told.response_type = XCB_CLIENT_MESSAGE;
    told.format = 32;
    told.window = id;
    told.type = activeAtom;
    xcb_send_event(conn, 0, id, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&told));
}

// The window the root window's property `atom` names (the window manager's
// own, the active one), or none.
xcb_window_t RootWindowNamed(xcb_connection_t* conn, xcb_atom_t atom)
{
    if (atom == XCB_ATOM_NONE) return XCB_NONE;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(conn, xcb_get_property(conn, 0, root, atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
    xcb_window_t named = XCB_NONE;
    if (r && xcb_get_property_value_length(r) == 4)
        named = *static_cast<const xcb_window_t*>(xcb_get_property_value(r));
    std::free(r);
    return named;
}

// Sends the window manager the message `type` about window `id` with its
// first three values, as a pager or the window itself asks.
void AskWindowManager(xcb_connection_t* conn, xcb_window_t id, xcb_atom_t type, uint32_t d0, uint32_t d1,
                      uint32_t d2)
{
    xcb_client_message_event_t ask{};
    ask.response_type = XCB_CLIENT_MESSAGE;
    ask.format = 32;
    ask.window = id;
    ask.type = type;
    ask.data.data32[0] = d0;
    ask.data.data32[1] = d1;
    ask.data.data32[2] = d2;
    xcb_send_event(conn, 0, xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ask));
}

// A palette that takes the keyboard (the help) but does not hold it is put
// above the others as a pager asks, unactivated: a window manager may take a
// plain raise of a window that accepts the keyboard for its activation (xfwm4
// does) and give it the keys the level window had. Other windows, and every
// window without a window manager, are raised.
void RaisePalette(NQPWindow* w)
{
    const bool wouldTakeKeys = (w->flags & kNQPWindowTakesFocus) && w->frame->windowHandle() &&
                               QGuiApplication::focusWindow() != w->frame->windowHandle();
    auto* x11 = QGuiApplication::platformName() == QLatin1String("xcb")
                    ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                    : nullptr;
    if (xcb_connection_t* conn = wouldTakeKeys && x11 ? x11->connection() : nullptr) {
        static const xcb_atom_t check = XAtom("_NET_SUPPORTING_WM_CHECK"),
                                restack = XAtom("_NET_RESTACK_WINDOW");
        if (RootWindowNamed(conn, check) != XCB_NONE && restack != XCB_ATOM_NONE) {
            AskWindowManager(conn, xcb_window_t(w->frame->winId()), restack, 2, XCB_NONE,
                             XCB_STACK_MODE_ABOVE);
            xcb_flush(conn);
            return;
        }
    }
    w->frame->raise();
}

} // namespace

// Whether the server has already given the keyboard to another document
// window of ours than `w`: the toolkit's report of `w`'s activation is then
// one the window manager has moved past, with the other's report to follow.
bool KeyboardMovedToAnotherDocument(const NQPWindow* w)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* conn = x11 ? x11->connection() : nullptr;
    if (!conn) return false;
    xcb_get_input_focus_reply_t* f = xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr);
    const xcb_window_t focus = f ? f->focus : XCB_NONE;
    std::free(f);
    for (NQPWindow* x : C().windows)
        if (x != w && IsDocument(x) && x->frame->isVisible() && x->frame->windowHandle() &&
            xcb_window_t(x->frame->winId()) == focus)
            return true;
    return false;
}

// Whether `w` holds the keyboard, which it hands on as it goes. A busy
// program may not yet have read the focus arriving at the window (nor a
// window manager's late move of it), so the server, which sends the keys, is
// asked too.
bool HoldsKeyboard(const NQPWindow* w)
{
    if (!w->frame->isVisible() || !w->frame->windowHandle()) return false;
    if (QGuiApplication::focusWindow() == w->frame->windowHandle()) return true;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* conn = x11 ? x11->connection() : nullptr;
    if (!conn) return false;
    xcb_get_input_focus_reply_t* f = xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr);
    const bool holds = f && f->focus == xcb_window_t(w->frame->winId());
    std::free(f);
    return holds;
}

// A modal window that goes holding the keyboard hands it on at once: some
// window managers, busy, leave the keyboard on no window for seconds after
// a modal window closes, and the designer's next keys would be lost.
bool HoldsKeyboardAsModal(const NQPWindow* w)
{
    return IsModalDialog(w) && HoldsKeyboard(w);
}

namespace {
// The server's keyboard focus on the top-level window `frame`, the toolkit
// told that it is active.
void FocusOnFrame(QWidget* frame)
{
    if (!frame->windowHandle()) return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* conn = x11 ? x11->connection() : nullptr;
    if (!conn) return;
    const auto id = xcb_window_t(frame->winId());
    xcb_set_input_focus(conn, XCB_INPUT_FOCUS_PARENT, id, XCB_CURRENT_TIME);
    TellToolkitActive(conn, id);
    xcb_flush(conn);
}
} // namespace

// The keyboard goes to the window that held it last before the one leaving,
// a palette that takes it too (the launch palette), else to the document
// window in front: without a window manager the server would leave it on
// the root window, where no key reaches the program.
void HandKeyboardOn(const NQPWindow* leaving)
{
    NQPWindow* w = nullptr;
    for (NQPWindow* x : C().windows) {
        const bool takes = IsDocument(x) || (x->flags & kNQPWindowTakesFocus);
        if (x == leaving || !takes || !x->frame->isVisible() || x->frame->isMinimized()) continue;
        if (!w || x->keyboardAt > w->keyboardAt || (!w->keyboardAt && !IsDocument(w) && IsDocument(x))) w = x;
    }
    if (w) FocusOnFrame(w->frame);
}

void HandKeyboardTo(QWidget* frame)
{
    if (!frame || !frame->isVisible()) return;
    frame->raise();
    // A window manager raises and activates the window it is asked to; the
    // server's own focus is set too, which alone serves where there is none.
    frame->activateWindow();
    FocusOnFrame(frame);
}

// A program this one started (a test run's game) has ended: the keyboard it
// held falls to no window once the server has taken its windows away, and
// without a window manager stays there, where no key reaches any program. For
// a few seconds the server's focus is watched: once it lies on no window, the
// window the designer worked in here takes it back; on one of ours it is
// left there, and so it is on another program's once the time is over.
void KeyboardBackFromChild()
{
    auto* x11 = QGuiApplication::platformName() == QLatin1String("xcb")
                    ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                    : nullptr;
    if (!x11) return;
    auto* timer = new QTimer(qApp);
    const uint32_t until = NQP_TickCount() + 180;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, until, x11] {
        xcb_connection_t* conn = x11->connection();
        xcb_get_input_focus_reply_t* f = xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr);
        const xcb_window_t focus = f ? f->focus : XCB_NONE;
        std::free(f);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
        const bool nowhere = focus == XCB_NONE || focus == XCB_INPUT_FOCUS_POINTER_ROOT || focus == root;
        bool ours = false;
        for (NQPWindow* w : C().windows)
            if (w->frame->windowHandle() && xcb_window_t(w->frame->winId()) == focus) ours = true;
        if (nowhere) HandKeyboardOn(nullptr);
        // Another program's window (the game's, still going) is waited out.
        if (nowhere || ours || NQP_TickCount() > until) timer->deleteLater();
    });
    timer->start(50);
}

namespace {

// Notes the window the toolkit gave the keyboard to.
void NoteKeyboardWindow()
{
    QWindow* focus = QGuiApplication::focusWindow();
    if (!focus) return;
    for (NQPWindow* x : C().windows)
        if (x->frame->windowHandle() == focus) {
            x->keyboardAt = ++C().keyboardTurns;
            return;
        }
}

} // namespace

// The toolkit puts the program's name after every window's title; only the
// level windows (with a menu bar, not floating, not dialogs) keep it there,
// where it tells the program's windows apart in a task list. A palette's or
// a dialog's frame is narrow, and the name would push its own title out.
void WriteBareTitle(NQPWindow* w)
{
    const bool named = (w->flags & kNQPWindowHasMenuBar) && IsDocument(w) && !NQP_IsDialogWindow(w);
    if (named || !w->frame->windowHandle() || w->frame->windowTitle().isEmpty()) return;
    const QByteArray title = w->frame->windowTitle().toUtf8();
    static const xcb_atom_t utf8 = XAtom("UTF8_STRING"), netName = XAtom("_NET_WM_NAME");
    if (!utf8 || !netName) return;
    WriteXProperty(w->frame, netName, utf8, 8, uint32_t(title.size()), title.constData());
    WriteXProperty(w->frame, XCB_ATOM_WM_NAME, utf8, 8, uint32_t(title.size()), title.constData());
}

// Palettes stay above the document windows, and a modal dialog above them.
// Without a window manager nothing restacks, so each time a document window
// comes forward the palettes and dialogs are raised again, back to front.
void Restack()
{
    SortLayers();
    auto& ws = C().windows;
    for (auto it = ws.rbegin(); it != ws.rend(); ++it)
        if (!IsDocument(*it) && (*it)->frame->isVisible()) RaisePalette(*it);
    for (auto it = ws.rbegin(); it != ws.rend(); ++it)
        if (IsDocument(*it) && IsModalDialog(*it)) (*it)->frame->raise();
}

// The window a modal dialog belongs to: the modal window in front (a
// question asked from a dialog), else the active document window.
NQPWindow* ModalOwner(const NQPWindow* dialog)
{
    for (NQPWindow* x : C().windows)
        if (x != dialog && IsModalDialog(x)) return x;
    NQPWindow* a = C().active;
    return a && a != dialog && a->frame->isVisible() ? a : nullptr;
}

namespace {

// Maps a window the window manager iconified again: the toolkit's idea of
// its state follows, and the map request is how a client leaves the iconic
// state with any window manager.
void Deiconify(NQPWindow* w)
{
    w->frame->setWindowState(w->frame->windowState() & ~Qt::WindowMinimized);
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !w->frame->windowHandle()) return;
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
        xcb_map_window(x11->connection(), xcb_window_t(w->frame->winId()));
        xcb_flush(x11->connection());
    }
}

} // namespace

// While a modal window is up, it, the windows it belongs to and the palettes
// stay on the screen: whatever of them the window manager iconified is shown
// again, and the modal window takes the keyboard back.
void KeepModalsAnswerable()
{
    std::vector<NQPWindow*> modal;
    for (NQPWindow* w : C().windows)
        if (IsModalDialog(w)) modal.push_back(w);
    if (modal.empty()) return;
    std::vector<QWindow*> needed;
    for (NQPWindow* m : modal)
        for (QWindow* h = m->frame->windowHandle(); h; h = h->transientParent())
            needed.push_back(h);
    bool restored = false;
    for (NQPWindow* w : C().windows) {
        if (!w->frame->isVisible() || !(w->frame->windowState() & Qt::WindowMinimized)) continue;
        const bool owner = std::find(needed.begin(), needed.end(), w->frame->windowHandle()) != needed.end();
        if (!owner && IsDocument(w)) continue;
        Deiconify(w);
        restored = true;
    }
    if (!restored) return;
    Restack();
    modal.front()->frame->activateWindow();
}

// Makes a document window the active one and delivers its activated event
// before returning; nothing when it already is.
void Activate(NQPWindow* w, bool askToolkit)
{
    Core& c = C();
    if (!w || !IsDocument(w) || c.active == w) return;
    c.active = w;
    BringToFront(w);
    PalettesOver(w);
    if (askToolkit) {
        c.requested = w;
        c.requestRounds = 0;
        c.askedAt = NQP_TickCount();
        c.focusAsked = w;
        w->frame->raise();
        Restack();
        w->frame->activateWindow();
    } else {
        // The window manager raised the window it activated: the palettes
        // come back over it.
        Restack();
    }
    NQPEvent e = BaseEvent(w, kNQPClassWindow, kNQPWindowActivated, kNQPActivateEvt);
    e.message = w->id;
    e.modifiers = uint16_t(NQP_CurrentModifiers() | kNQPActiveFlag);
    NQP_SendEvent(w->target, &e);
}

// A floating window made to take the focus (the launch palette) takes it.
void TakeFocus(NQPWindow* w)
{
    if (!w || !(w->flags & kNQPWindowTakesFocus) || !w->frame->isVisible()) return;
    C().focusAsked = w;
    BringToFront(w);
    w->frame->raise();
    w->frame->activateWindow();
}

// A click on a palette while the program is in the background brings the
// program forward, and does nothing more: the active document window, or else
// a palette that takes the focus, is activated.
void BringProgramForward(NQPWindow* clicked)
{
    Core& c = C();
    if (c.active && c.active->frame->isVisible()) {
        c.focusAsked = c.active;
        c.active->frame->raise();
        Restack();
        c.active->frame->activateWindow();
        return;
    }
    if (clicked->flags & kNQPWindowTakesFocus) {
        TakeFocus(clicked);
        return;
    }
    for (NQPWindow* x : c.windows)
        if ((x->flags & kNQPWindowTakesFocus) && x->frame->isVisible()) {
            TakeFocus(x);
            return;
        }
}

// A click in a document window while a palette that takes the focus holds
// the keyboard (the help) gives the keyboard back to the document window, as
// a window manager gives it to a window clicked; the palettes stay above.
void TakeKeyboardBack(NQPWindow* clicked)
{
    if (!clicked || !IsDocument(clicked) || !clicked->frame->isVisible()) return;
    QWindow* focus = QGuiApplication::focusWindow();
    for (NQPWindow* x : C().windows)
        if (x != clicked && (x->flags & kNQPWindowTakesFocus) && focus && x->frame->windowHandle() == focus) {
            C().focusAsked = clicked;
            clicked->frame->activateWindow();
            return;
        }
}

namespace {

// The time a launcher wrote into a start-up id ("<...>_TIME<n>"), 0 when none.
uint32_t StartupTime(const std::string& id)
{
    const size_t at = id.rfind("_TIME");
    if (at == std::string::npos) return 0;
    const char* digits = id.c_str() + at + 5;
    char* end = nullptr;
    const unsigned long t = std::strtoul(digits, &end, 10);
    return end != digits && *end == 0 ? uint32_t(t) : 0;
}

// Tells the desktop that the start it announced with `id` is over (its busy
// cursor and its entry in a task list go): the message "remove: ID=<id>" to
// the root window, twenty bytes at a time, as the launchers read it.
void EndStartupNotification(xcb_connection_t* conn, xcb_window_t from, const std::string& id)
{
    std::string text = "remove: ID=";
    for (const char c : id) {
        if (c == ' ' || c == '"' || c == '\\') text += '\\';
        text += c;
    }
    text.push_back('\0');
    static const xcb_atom_t begin = XAtom("_NET_STARTUP_INFO_BEGIN"), more = XAtom("_NET_STARTUP_INFO");
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
    for (size_t at = 0; at < text.size(); at += 20) {
        xcb_client_message_event_t part{};
        part.response_type = XCB_CLIENT_MESSAGE;
        part.format = 8;
        part.window = from;
        part.type = at == 0 ? begin : more;
        std::memcpy(part.data.data8, text.data() + at, std::min<size_t>(20, text.size() - at));
        xcb_send_event(conn, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE, reinterpret_cast<const char*>(&part));
    }
}

// The window a program asked to come forward shows: a modal window up (it
// answers first), else `w`, else the active document window, else a palette
// that takes the keyboard (the launch palette).
NQPWindow* ForwardWindow(NQPWindow* w)
{
    Core& c = C();
    for (NQPWindow* x : c.windows)
        if (IsModalDialog(x)) return x;
    if (w && w->frame->isVisible()) return w;
    if (c.active && c.active->frame->isVisible()) return c.active;
    for (NQPWindow* x : c.windows)
        if ((x->flags & kNQPWindowTakesFocus) && x->frame->isVisible()) return x;
    return nullptr;
}

} // namespace

void NQP_BringForward(NQPWindow* window, const char* startupId)
{
    NQPWindow* w = ForwardWindow(Live(window));
    const std::string id = startupId ? startupId : "";
    if (w && IsDocument(w) && !IsModalDialog(w) && C().active != w) {
        Activate(w, true);
    } else if (w) {
        C().focusAsked = w;
        BringToFront(w);
        w->frame->raise();
        Restack();
        w->frame->activateWindow();
    }
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* conn = x11 ? x11->connection() : nullptr;
    if (!conn) return;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
    const xcb_window_t to = w && w->frame->windowHandle() ? xcb_window_t(w->frame->winId()) : XCB_NONE;
    if (to != XCB_NONE) {
        // The launcher's time is the designer's latest act: a window manager
        // that keeps new windows from taking the keyboard lets this one.
        const uint32_t time = StartupTime(id);
        static const xcb_atom_t startupAtom = XAtom("_NET_STARTUP_ID"), utf8 = XAtom("UTF8_STRING"),
                                userTime = XAtom("_NET_WM_USER_TIME"),
                                check = XAtom("_NET_SUPPORTING_WM_CHECK"),
                                activeAtom = XAtom("_NET_ACTIVE_WINDOW");
        if (!id.empty()) WriteXProperty(w->frame, startupAtom, utf8, 8, uint32_t(id.size()), id.data());
        if (time) WriteXProperty(w->frame, userTime, XCB_ATOM_CARDINAL, 32, 1, &time);
        if (RootWindowNamed(conn, check) != XCB_NONE) {
            AskWindowManager(conn, to, activeAtom, 1, time ? time : uint32_t(XCB_CURRENT_TIME), XCB_NONE);
        } else {
            // Nothing else gives the keyboard without a window manager.
            xcb_set_input_focus(conn, XCB_INPUT_FOCUS_PARENT, to, XCB_CURRENT_TIME);
            TellToolkitActive(conn, to);
        }
    }
    if (!id.empty()) EndStartupNotification(conn, to != XCB_NONE ? to : root, id);
    xcb_flush(conn);
}

namespace {

// A window manager raises a window that is clicked, a palette too, and keeps
// a modal dialog above only the window it is transient for: when the stacking
// it publishes puts another window of ours above a modal one, the modal
// windows are raised again.
class StackingWatcher : public QAbstractNativeEventFilter
{
  public:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t") return false;
        auto* ev = static_cast<xcb_generic_event_t*>(message);
        const uint8_t kind = ev->response_type & 0x7F;
        if (kind == XCB_KEY_PRESS || kind == XCB_KEY_RELEASE)
            return KeyToItsWindow(*reinterpret_cast<xcb_key_press_event_t*>(ev));
        if (kind == XCB_FOCUS_IN || kind == XCB_FOCUS_OUT) {
            FollowToolkitFocus(*reinterpret_cast<xcb_focus_in_event_t*>(ev));
            return false;
        }
        if (kind == XCB_CLIENT_MESSAGE) {
            const auto& m = *reinterpret_cast<xcb_client_message_event_t*>(ev);
            // The toolkit takes any activation message naming a window of its
            // own as the focus arriving there, ours and the window manager's.
            static const xcb_atom_t active = XAtom("_NET_ACTIVE_WINDOW");
            if (active != XCB_ATOM_NONE && m.type == active && ToolkitWindow(m.window)) keysGoTo = m.window;
            return FocusTakenUnderModal(m);
        }
        if (kind != XCB_PROPERTY_NOTIFY) return false;
        // The window manager publishes each restack and each activation it
        // makes: either may have put a window over a modal one.
        static const xcb_atom_t stacking = XAtom("_NET_CLIENT_LIST_STACKING"),
                                active = XAtom("_NET_ACTIVE_WINDOW");
        const xcb_atom_t atom = reinterpret_cast<xcb_property_notify_event_t*>(ev)->atom;
        if (atom == XCB_ATOM_NONE || (atom != stacking && atom != active) || pending) return false;
        Recheck();
        return false;
    }

    // After each activation or restack the window manager reports, and each
    // change of the toolkit's focus window, once the events of the round are in.
    void Recheck()
    {
        if (pending) return;
        pending = true;
        QTimer::singleShot(0, [this] {
            pending = false;
            FollowKeyboard();
            RaiseModalsIfCovered();
            RaisePalettesIfCovered();
        });
    }

  private:
    bool pending = false;
    // Keys sent again behind a focus change, until each comes back, with the
    // times each went round: a press and its release are resent together, so
    // one mark would let each wipe the other's and send them round forever.
    // Each keeps the place it was typed in: a key read after it (the focus
    // change arriving meanwhile) must not reach the window before it.
    struct Resent
    {
        xcb_key_press_event_t key;
        int rounds;
        uint64_t place;
    };
    std::vector<Resent> resent;
    uint64_t nextPlace = 0;
    // A key waiting behind one that never comes back goes through at last.
    static constexpr int kMostRounds = 16;
    // The window the toolkit gives the keys it reads next (none: each key's
    // own window). It moves as the toolkit reads each focus change and
    // activation message, in the order the server sent them, while the focus
    // window it reports follows only once the events read together are
    // handled: a key read with a focus change to a blocked window goes there
    // although the modal window is still reported to have the focus.
    xcb_window_t keysGoTo = XCB_NONE;

    static bool ToolkitWindow(xcb_window_t id)
    {
        for (QWindow* w : QGuiApplication::allWindows())
            if (w->handle() && xcb_window_t(w->winId()) == id) return true;
        return false;
    }

    // As the toolkit takes the focus events: a focus that moves only because
    // of the pointer is none.
    void FollowToolkitFocus(const xcb_focus_in_event_t& f)
    {
        if (f.detail == XCB_NOTIFY_DETAIL_POINTER) return;
        if ((f.response_type & 0x7F) == XCB_FOCUS_OUT)
            keysGoTo = XCB_NONE;
        else if (ToolkitWindow(f.event))
            keysGoTo = f.event;
    }

    // A key the X server delivered to a window of ours that the toolkit does
    // not count as its focus window would go to that other window (and be
    // lost to a modal one's block): the toolkit is told of the focus first,
    // and the key comes again behind that message. A window a modal one
    // blocks never takes the focus (the toolkit hands it on to the modal
    // window), so its key goes to the modal window itself. A key that comes
    // back behind another focus change goes round again, a few times at most.
    bool KeyToItsWindow(const xcb_key_press_event_t& key)
    {
        xcb_key_press_event_t bare = key;
        bare.response_type &= 0x7F;
        bare.sequence = 0;
        int rounds = 0;
        uint64_t place = 0;
        for (auto it = resent.begin(); it != resent.end(); ++it)
            if (std::memcmp(&bare, &it->key, sizeof bare) == 0) {
                rounds = it->rounds;
                place = it->place;
                resent.erase(it);
                break;
            }
        if (!rounds) place = ++nextPlace;
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (!x11) return false;
        for (NQPWindow* w : C().windows) {
            QWindow* handle = w->frame->windowHandle();
            if (!handle || !w->frame->isVisible() || xcb_window_t(w->frame->winId()) != key.event) continue;
            NQPWindow* to = w;
            if (!IsModalDialog(w))
                for (NQPWindow* m : C().windows)
                    if (IsModalDialog(m) && m->frame->windowHandle() && m->frame->isVisible()) {
                        to = m;
                        break;
                    }
            QWindow* toHandle = to->frame->windowHandle();
            const auto id = xcb_window_t(to->frame->winId());
            const bool reaches = (keysGoTo ? keysGoTo : key.event) == id;
            // A key typed earlier is still on its way round to the same
            // window: this one follows it there, in the order they were typed.
            const bool behind = std::any_of(resent.begin(), resent.end(), [&](const Resent& r) {
                return r.key.event == id && r.place < place;
            });
            if (rounds >= kMostRounds) return false;
            if (behind) {
                // Goes round again behind it.
            } else if (rounds) {
                if (reaches || rounds >= 4) return false;
            } else if (to == w && reaches &&
                       (QGuiApplication::focusWindow() == handle || !QGuiApplication::focusWindow())) {
                // Even while the toolkit still counts the blocked window as
                // its focus (the modal one just opened), it drops a key given
                // there.
                return false;
            }
            xcb_connection_t* conn = x11->connection();
            if (QGuiApplication::focusWindow() != toHandle || !reaches) TellToolkitActive(conn, id);
            bare.event = id;
            if (resent.size() >= 256) resent.erase(resent.begin());
            resent.push_back({bare, rounds + 1, place});
            xcb_send_event(conn, 0, id, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&bare));
            xcb_flush(conn);
            return true;
        }
        return false;
    }

    // A window manager that hands the keyboard to another window of ours
    // while a modal one is up (xfwm4 does, to a palette, each time it is
    // asked to activate the level window) has the modal window activated
    // instead. The toolkit would ask for the window the modal one is
    // transient for, and the two would trade the focus until a key typed
    // meanwhile went to the level window and was dropped there.
    static bool FocusTakenUnderModal(const xcb_client_message_event_t& m)
    {
        static const xcb_atom_t protocols = XAtom("WM_PROTOCOLS"), takeFocus = XAtom("WM_TAKE_FOCUS");
        if (m.format != 32 || m.type != protocols || m.data.data32[0] != takeFocus) return false;
        for (NQPWindow* w : C().windows)
            if (IsModalDialog(w) && w->frame->windowHandle()) {
                if (xcb_window_t(w->frame->winId()) == m.window) return false;
                w->frame->windowHandle()->requestActivate();
                return true;
            }
        return false;
    }

    // The window manager gave one of our windows the keyboard: one that a
    // modal window blocks (a click on the level window under a sheet) hands
    // it on to the modal window, which must answer first; and the toolkit,
    // which may still count another window as the focus window (a sheet over
    // its level window under xfwm4) and send the keys there, is told.
    static void FollowKeyboard()
    {
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (!x11) return;
        xcb_connection_t* conn = x11->connection();
        const xcb_window_t focus = KeyboardHolder(conn);
        NQPWindow* modal = nullptr;
        for (NQPWindow* w : C().windows)
            if (IsModalDialog(w) && w->frame->windowHandle()) {
                modal = w;
                break;
            }
        for (NQPWindow* w : C().windows) {
            if (!w->frame->windowHandle() || !w->frame->isVisible() ||
                xcb_window_t(w->frame->winId()) != focus)
                continue;
            NQPWindow* to = modal && !IsModalDialog(w) ? modal : w;
            // Just after the engine asked for another window's activation
            // the server's focus is still where it was: the window manager
            // has yet to move it (fluxbox maps the new window first).
            if (to == w && C().active && C().active != w && NQP_TickCount() - C().askedAt < 30) return;
            const auto id = xcb_window_t(to->frame->winId());
            if (to != w) xcb_set_input_focus(conn, XCB_INPUT_FOCUS_PARENT, id, XCB_CURRENT_TIME);
            if (QGuiApplication::focusWindow() != to->frame->windowHandle()) TellToolkitActive(conn, id);
            xcb_flush(conn);
            return;
        }
        if (focus == XCB_NONE || focus == XCB_INPUT_FOCUS_POINTER_ROOT) KeyboardToNoWindow(conn, modal);
    }

    // The window manager named a palette of ours active, which takes no keys,
    // and left the keyboard on no window (i3 does, choosing the tools palette
    // after the pieces palette was put away): the program is the one in front,
    // so the window that answers its keys takes the keyboard.
    static void KeyboardToNoWindow(xcb_connection_t* conn, NQPWindow* modal)
    {
        static const xcb_atom_t activeAtom = XAtom("_NET_ACTIVE_WINDOW");
        const xcb_window_t named = RootWindowNamed(conn, activeAtom);
        if (named == XCB_NONE) return;
        bool paletteNamed = false;
        for (NQPWindow* w : C().windows)
            if (w->frame->windowHandle() && w->frame->isVisible() && xcb_window_t(w->frame->winId()) == named)
                paletteNamed = !IsDocument(w) && !(w->flags & kNQPWindowTakesFocus);
        if (!paletteNamed) return;
        NQPWindow* to = modal ? modal : C().active;
        if (!to || !to->frame->windowHandle() || !to->frame->isVisible() || !IsDocument(to)) return;
        const auto id = xcb_window_t(to->frame->winId());
        xcb_set_input_focus(conn, XCB_INPUT_FOCUS_PARENT, id, XCB_CURRENT_TIME);
        TellToolkitActive(conn, id);
        xcb_flush(conn);
    }

    // The window that holds the server's keyboard focus, or none.
    static xcb_window_t KeyboardHolder(xcb_connection_t* conn)
    {
        xcb_get_input_focus_reply_t* f = xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr);
        const xcb_window_t focus = f ? f->focus : XCB_NONE;
        std::free(f);
        return focus;
    }

    // The child of the root window that holds `w`: the window itself, or the
    // window manager's frame around it.
    static xcb_window_t TopOf(xcb_connection_t* conn, xcb_window_t w)
    {
        for (int depth = 0; depth < 8; ++depth) {
            xcb_query_tree_reply_t* r = xcb_query_tree_reply(conn, xcb_query_tree(conn, w), nullptr);
            if (!r) return w;
            const xcb_window_t parent = r->parent, root = r->root;
            std::free(r);
            if (parent == root || parent == XCB_NONE) return w;
            w = parent;
        }
        return w;
    }

    // Our shown windows that the window manager lists, bottom to top as the
    // server stacks them; false where it lists none. Some window managers
    // (fluxbox) publish their clients in the order they were mapped and never
    // as they restack them, so the order is the server's own.
    static bool PublishedStacking(xcb_connection_t* conn, std::vector<NQPWindow*>* published)
    {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
        static const xcb_atom_t stacking = XAtom("_NET_CLIENT_LIST_STACKING");
        xcb_get_property_reply_t* r = xcb_get_property_reply(
            conn, xcb_get_property(conn, 0, root, stacking, XCB_ATOM_WINDOW, 0, 4096), nullptr);
        if (!r) return false;
        const auto* list = static_cast<const xcb_window_t*>(xcb_get_property_value(r));
        const int n = xcb_get_property_value_length(r) / 4;
        for (int i = 0; i < n; ++i)
            for (NQPWindow* w : C().windows)
                if (w->frame->isVisible() && w->frame->windowHandle() &&
                    xcb_window_t(w->frame->winId()) == list[i])
                    published->push_back(w);
        std::free(r);
        if (published->size() < 2) return true;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(conn, xcb_query_tree(conn, root), nullptr);
        if (!tree) return true;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        const int count = xcb_query_tree_children_length(tree);
        std::vector<std::pair<int, NQPWindow*>> placed;
        for (NQPWindow* w : *published) {
            const xcb_window_t top = TopOf(conn, xcb_window_t(w->frame->winId()));
            placed.emplace_back(int(std::find(children, children + count, top) - children), w);
        }
        std::free(tree);
        // Windows under one frame keep the order the window manager gave them.
        std::stable_sort(placed.begin(), placed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t i = 0; i < placed.size(); ++i)
            (*published)[i] = placed[i].second;
        return true;
    }

    static void RaiseModalsIfCovered()
    {
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (!x11) return;
        std::vector<NQPWindow*> modal;
        for (NQPWindow* w : C().windows)
            if (IsModalDialog(w)) modal.push_back(w);
        if (modal.empty()) return;
        std::vector<NQPWindow*> published;
        if (!PublishedStacking(x11->connection(), &published)) return;
        // Bottom to top: the highest of our other windows, the lowest modal one.
        int lowestModal = int(published.size()), highestOther = -1;
        for (int i = 0; i < int(published.size()); ++i)
            if (IsModalDialog(published[size_t(i)]))
                lowestModal = std::min(lowestModal, i);
            else
                highestOther = i;
        if (highestOther < lowestModal) return;
        for (auto it = modal.rbegin(); it != modal.rend(); ++it)
            (*it)->frame->raise();
    }

    // Asked to activate a window that takes no keyboard (a palette), fluxbox
    // raises and focuses the window the palette was transient for when it
    // was mapped: a level window behind a newly opened one. It restacks a
    // window on a pager's request instead.
    static bool RaisesOnlyByRestack(xcb_connection_t* conn)
    {
        static int fluxbox = -1;
        if (fluxbox >= 0) return fluxbox;
        static const xcb_atom_t check = XAtom("_NET_SUPPORTING_WM_CHECK"), name = XAtom("_NET_WM_NAME");
        const xcb_window_t wm = RootWindowNamed(conn, check);
        if (wm == XCB_NONE) return false; // none yet: asked again next time
        xcb_get_property_reply_t* r = xcb_get_property_reply(
            conn, xcb_get_property(conn, 0, wm, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr);
        const std::string named = r ? std::string(static_cast<const char*>(xcb_get_property_value(r)),
                                                  size_t(xcb_get_property_value_length(r)))
                                    : std::string();
        std::free(r);
        fluxbox = named == "Fluxbox";
        return fluxbox;
    }

    // Each palette shown asks the window manager, back to front, with the
    // message `type` and its first three values. A palette that takes the
    // keyboard (the help) is never asked to be activated, which would take
    // the keys from the window that has them: it is restacked as a pager asks.
    static void AskForEachPalette(xcb_connection_t* conn, xcb_atom_t type, uint32_t d0, uint32_t d1,
                                  uint32_t d2)
    {
        static const xcb_atom_t activeAtom = XAtom("_NET_ACTIVE_WINDOW"),
                                restack = XAtom("_NET_RESTACK_WINDOW");
        SortLayers();
        auto& ws = C().windows;
        for (auto it = ws.rbegin(); it != ws.rend(); ++it) {
            if (IsDocument(*it) || !(*it)->frame->isVisible() || !(*it)->frame->windowHandle()) continue;
            const auto id = xcb_window_t((*it)->frame->winId());
            if (type == activeAtom && ((*it)->flags & kNQPWindowTakesFocus))
                AskWindowManager(conn, id, restack, 2, XCB_NONE, XCB_STACK_MODE_ABOVE);
            else
                AskWindowManager(conn, id, type, d0, d1, d2);
        }
        xcb_flush(conn);
    }

    // A window manager that stacks floating windows in the order it focused
    // them (i3) honours no hint that keeps a palette above a document window
    // (transient-for, the utility type, a raise request): it puts the window
    // it activates on top. While one of ours holds the keyboard and no modal
    // window is up, a palette the published stacking shows under a document
    // window is asked to be activated, which raises it; a palette takes no
    // keyboard, so the keys stay in the window that has them.
    static void RaisePalettesIfCovered()
    {
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (!x11) return;
        xcb_connection_t* conn = x11->connection();
        const xcb_window_t focus = KeyboardHolder(conn);
        bool ours = false;
        for (NQPWindow* w : C().windows) {
            // A modal window up is raised over everything by itself.
            if (IsModalDialog(w)) return;
            if (w->frame->isVisible() && w->frame->windowHandle() && xcb_window_t(w->frame->winId()) == focus)
                ours = true;
        }
        if (!ours) return;
        std::vector<NQPWindow*> published;
        if (!PublishedStacking(conn, &published)) return;
        // Bottom to top: the lowest palette, the highest document window
        // (a dialog and a modal window stand above the palettes anyway).
        int lowestPalette = int(published.size()), highestDocument = -1;
        for (int i = 0; i < int(published.size()); ++i) {
            NQPWindow* w = published[size_t(i)];
            if (!IsDocument(w))
                lowestPalette = std::min(lowestPalette, i);
            else if (!IsModalDialog(w) && !NQP_IsDialogWindow(w))
                highestDocument = i;
        }
        if (highestDocument < lowestPalette) return;
        if (RaisesOnlyByRestack(conn)) {
            // As a pager asks: the window manager honours it unfocused.
            static const xcb_atom_t restack = XAtom("_NET_RESTACK_WINDOW");
            AskForEachPalette(conn, restack, 2, XCB_NONE, XCB_STACK_MODE_ABOVE);
            return;
        }
        // Activation from the application, the keyboard's holder named.
        static const xcb_atom_t activeAtom = XAtom("_NET_ACTIVE_WINDOW");
        AskForEachPalette(conn, activeAtom, 1, XCB_CURRENT_TIME, focus);
    }
};

} // namespace

void WatchStacking()
{
    // One for the whole run, kept to its end.
    static auto* watcher = new StackingWatcher;
    QCoreApplication::instance()->installNativeEventFilter(watcher);
    QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, [] {
        NoteKeyboardWindow();
        watcher->Recheck();
    });
    // The root window's property changes reach the program (the toolkit may
    // ask for them already; its own mask is kept).
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
        xcb_connection_t* conn = x11->connection();
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
        xcb_get_window_attributes_reply_t* a =
            xcb_get_window_attributes_reply(conn, xcb_get_window_attributes(conn, root), nullptr);
        if (a) {
            const uint32_t mask = a->your_event_mask | XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_change_window_attributes(conn, root, XCB_CW_EVENT_MASK, &mask);
            std::free(a);
        }
    }
}

// What the files of windows, stacking and the event loop share: the window
// record, the platform's state, and the helpers that turn toolkit input into
// queue entries.
#pragma once

#include <QImage>
#include <QMargins>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <Qt>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "NQP_Drag.h"
#include "NQP_Events.h"
#include "NQP_Internal.h"
#include "NQP_Window.h"

class QMenuBar;
class QSocketNotifier;
class QTimer;
class QWidget;

class FrameWidget;
class ContentWidget;

struct NQPWindow
{
    uint32_t id = 0;
    uint32_t flags = 0;
    FrameWidget* frame = nullptr;
    ContentWidget* content = nullptr;
    QMenuBar* menuBar = nullptr;
    class StatusStrip* status = nullptr; // with kNQPWindowHasStatusLine
    uint32_t menuGeneration = 0;
    std::vector<uint64_t> storage; // 8-byte aligned pixel memory
    QImage image;
    uint32_t colours[256] = {};
    NQPPort port{};
    NQPTarget* target = nullptr;
    void* refCon = nullptr;
    int32_t kind = 0;
    bool closePending = false;
    NQPPoint closePoint{};
    bool updatePending = false;
    NQPRect updateRect{};
    bool zoomed = false;       // maximised or full screen, as last told to the engine
    bool exposed = false;      // the window system shows it
    bool deactivated = false;  // the toolkit took the activation away
    bool placedByCode = false; // moved by the engine after it was made
    bool shownOnce = false;
    // When it last took the keyboard, on the count of Core::keyboardTurns: a
    // window that goes hands the keyboard back to the latest still shown.
    uint64_t keyboardAt = 0;
    // The designer dragged it: its place is kept. Latched by MovedByUser once
    // a move the window manager reported leaves the window elsewhere.
    mutable bool movedByUser = false;
    bool moveReported = false; // the window manager moved it since it was shown
    QPoint askedAt;            // where the platform last put the content
    // The last places the platform put it before that, each a place the
    // window manager may still report, late on a busy machine: such a report
    // is the platform's own move, not a drag.
    mutable std::vector<QPoint> askedBefore;
    // Where the content's corner is on the screen, kept with the geometries of the
    // frame and its window and the content's place in the frame that it was found
    // for (ContentOrigin).
    mutable bool originKnown = false;
    mutable QRect originFrame, originWindow;
    mutable QPoint originInFrame, origin;
    QObject* exposeFilter = nullptr;
    NQPDropHandler dropHandler = nullptr;
    void* dropData = nullptr;
};

// ---- time -----------------------------------------------------------------

inline uint64_t Micros()
{
    return NQP_Microseconds();
}

// ---- state ----------------------------------------------------------------

struct Core
{
    bool setUp = false;
    bool front = true;
    bool desktopFocusIgnored = false; // tests: only they move the program to the back
    NQPWindow* focusAsked = nullptr;  // the window last asked to take the focus
    uint64_t keyboardTurns = 0;       // windows that took the keyboard so far
    std::string appName = "Tarn";
    std::vector<NQPWindow*> windows; // front to back
    // Every window's bar shows the menus of this generation, until a window
    // comes or the name they show changes (false).
    bool menuBarsCurrent = false;
    uint32_t menuBarsGeneration = 0;
    uint32_t nextID = 1;
    NQPDevice mainDevice{{0, 0, 768, 1024}, 32};
    // Mouse: the button that started the current press; a right press acts
    // as a left press with Control held until it is released.
    Qt::MouseButton pressButton = Qt::NoButton;
    bool controlClick = false;
    // The window the press began in: the press ends with it.
    NQPWindow* pressWindow = nullptr;
    // The window system's answer to where the last press the program took
    // landed: a point over a palette and a document window behind it belongs
    // to the window that was clicked, whatever order our list holds them in.
    NQPWindow* takenPressWindow = nullptr;
    NQPPoint takenPressAt{};
    QPointF lastGlobal;
    // What ends every idle wait at the next tick, made once: a source of the
    // toolkit's glib loop, or where that loop is not glib's a toolkit timer.
    // The event loop's own wait ends at it, so an idle pass costs no system
    // call beyond that wait (a kernel timer cost a re-arm and a read a pass).
    struct TickSource* tickSource = nullptr;
    QTimer* tickTimer = nullptr;
    uint64_t tickArmedFor = 0;
    // When the last wait that ran the toolkit's loop ended, whether the tick
    // or input ended it (0 when it did not run the loop): the loop has just
    // taken all there was, so a pump right after it need not look again.
    uint64_t waitEnded = 0;
    QSocketNotifier* quitNotifier = nullptr;
    // Wheel movement not yet making a whole step, in eighths of a degree.
    int wheelUnits = 0;
    // The active document window, and the one the engine last asked the
    // toolkit to activate: the toolkit's answers come later, in its rounds
    // of events, and change nothing. They are awaited for 30 rounds and
    // half a second from the first round (`requestedAt`): a program that
    // does not process events for a while has every answer still to come.
    NQPWindow* active = nullptr;
    NQPWindow* requested = nullptr;
    uint32_t requestedAt = 0;
    uint32_t requestRounds = 0;
    // When the engine last asked for a window's activation (ticks): until the
    // window manager has moved the keyboard, the server still gives it to the
    // window that had it.
    uint32_t askedAt = 0;
    // The document window the palettes are transient for.
    NQPWindow* palettesOver = nullptr;
};

inline Core& C()
{
    static Core core;
    return core;
}

inline int quitPipe[2] = {-1, -1};

inline NQPWindow* Live(const NQPWindow* w)
{
    for (NQPWindow* x : C().windows)
        if (x == w) return x;
    return nullptr;
}

inline NQPPoint ToPoint(const QPointF& p)
{
    return NQPPoint{int16_t(std::floor(p.y())), int16_t(std::floor(p.x()))};
}

inline uint16_t MapModifiers(Qt::KeyboardModifiers m)
{
    uint16_t r = 0;
    if (m & Qt::ControlModifier) r |= kNQPCmdKey;
    if (m & Qt::ShiftModifier) r |= kNQPShiftKey;
    if (m & Qt::AltModifier) r |= kNQPOptionKey;
    if (m & Qt::MetaModifier) r |= kNQPControlKey;
    return r;
}

inline uint16_t EventModifiers(Qt::KeyboardModifiers m)
{
    uint16_t r = MapModifiers(m);
    if (NQPI_CapsLock()) r |= kNQPAlphaLock;
    if (C().controlClick) r |= kNQPControlKey;
    return r;
}

inline NQPEvent BaseEvent(NQPWindow* w, uint32_t cls, uint32_t kind, uint16_t what)
{
    NQPEvent e{};
    e.eventClass = cls;
    e.kind = kind;
    e.what = what;
    e.when = NQP_TickCount();
    e.window = w;
    e.where = NQP_GlobalMouse();
    e.modifiers = NQP_CurrentModifiers();
    e.hasModifiers = true;
    return e;
}

inline void SetFront(bool front)
{
    Core& c = C();
    if (front == c.front) return;
    c.front = front;
    NQPEvent e =
        BaseEvent(nullptr, kNQPClassApplication, front ? kNQPAppActivated : kNQPAppDeactivated, kNQPOSEvt);
    e.message = kNQPSuspendResumeMessage | (front ? uint32_t(kNQPResumeFlag) : 0u);
    if (!front) NQP_ClearKeyMap();
    NQP_PostEvent(e);
}

inline bool IsDocument(const NQPWindow* w)
{
    return !(w->flags & kNQPWindowFloating);
}

void BringToFront(NQPWindow* w);
void Restack();
void Activate(NQPWindow* w, bool askToolkit);
void TakeFocus(NQPWindow* w);
void BringProgramForward(NQPWindow* clicked);
void TakeKeyboardBack(NQPWindow* clicked);
void KeepModalsAnswerable();

// The layers and the window manager (NQP_Stacking.cpp).
void PointPalettes();
void PalettesOver(NQPWindow* w);
void WriteBareTitle(NQPWindow* w);
NQPWindow* ModalOwner(const NQPWindow* dialog);
bool HoldsKeyboard(const NQPWindow* w);
bool HoldsKeyboardAsModal(const NQPWindow* w);
bool KeyboardMovedToAnotherDocument(const NQPWindow* w);
void HandKeyboardOn(const NQPWindow* leaving);
// Gives the keyboard to a top-level window of the program, raised, with or
// without a window manager: with none the server's focus is set to it.
void HandKeyboardTo(QWidget* frame);
// Follows the stacking the window manager publishes (an X server only).
void WatchStacking();

// The loop (NQP_Loop.cpp).
int32_t WindowStandard(NQPTarget* target, const NQPEvent* e, void* data);
void UpdateMenuBars();

// Windows (NQP_Windows.cpp).
void AllocatePixels(NQPWindow* w, int16_t width, int16_t height, int16_t depth);
// A window the program placed whose window manager framed it where the
// window itself was asked to stand (its title bar and borders then hang past
// the place asked), off the screen: moved back onto it, once framed.
void KeepFrameOnScreen(NQPWindow* w);

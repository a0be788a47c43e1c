// Platform windows: made, shown, placed, moved and asked about; and the
// widgets tests reach them by.
#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QMenuBar>
#include <QPalette>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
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

void AllocatePixels(NQPWindow* w, int16_t width, int16_t height, int16_t depth)
{
    const int bytesPerPixel = depth == 8 ? 1 : depth == 16 ? 2 : 4;
    const int32_t rowBytes = (int32_t(width) * bytesPerPixel + 7) & ~7;
    w->storage.assign(size_t(rowBytes) * size_t(std::max<int16_t>(height, 1)) / 8 + 1, 0);
    uchar* base = reinterpret_cast<uchar*>(w->storage.data());
    QImage::Format f = depth == 8    ? QImage::Format_Indexed8
                       : depth == 16 ? QImage::Format_RGB555
                                     : QImage::Format_RGB32;
    w->image = QImage(base, width, height, rowBytes, f);
    if (depth == 8) {
        QList<QRgb> table(256);
        for (int i = 0; i < 256; ++i)
            table[i] = 0xFF000000u | (w->colours[i] & 0xFFFFFF);
        w->image.setColorTable(table);
    }
    w->port.pixMap =
        NQPPixMap{base, rowBytes, NQPRect{0, 0, height, width}, depth, depth == 8 ? w->colours : nullptr};
    w->port.window = w;
}

// ---- windows ------------------------------------------------------------------

// Whether two places differ by more than the pixel a desktop drawn at twice
// the scale rounds a place to.
static bool Apart(QPoint a, QPoint b)
{
    return std::abs(a.x() - b.x()) > 1 || std::abs(a.y() - b.y()) > 1;
}

// A window the window manager moved stands where the designer dragged it
// once it stands elsewhere than the platform put it, not at the screen's
// corner, where a window manager holds a window it is still framing, and not
// framed with the frame's own corner where the window itself was asked to
// stand, as some window managers place a window the program moves. Nor at a
// place the platform asked before the last, whose report came late. Latched:
// the place is the designer's from then on.
static bool MovedByUser(const NQPWindow* w)
{
    if (!w->movedByUser && w->moveReported && w->frame->isVisible() && !w->zoomed) {
        const QRect inner = w->frame->geometry(), outer = w->frame->frameGeometry();
        const QPoint at = inner.topLeft();
        const auto placedAt = [&](QPoint asked) {
            const bool framedWhereAsked = outer != inner && !Apart(outer.topLeft(), asked);
            return !Apart(at, asked) || framedWhereAsked;
        };
        if (!placedAt(w->askedAt) && !at.isNull() &&
            std::none_of(w->askedBefore.begin(), w->askedBefore.end(), placedAt))
            w->movedByUser = true;
    }
    return w->movedByUser;
}

// Places a window's own area (inside the window manager's frame) at a global
// point: move() would place the outer frame there, shifting the content by the
// frame's margins.
static void PlaceFrame(NQPWindow* w, int left, int top)
{
    MovedByUser(w); // a drag before the program moves it stays the designer's
    // The window manager may yet report the window at its last places.
    constexpr size_t kLatePlaces = 8;
    if (!w->askedAt.isNull() && Apart(w->askedAt, QPoint(left, top))) {
        if (w->askedBefore.size() == kLatePlaces) w->askedBefore.erase(w->askedBefore.begin());
        w->askedBefore.push_back(w->askedAt);
    }
    w->askedAt = QPoint(left, top);
    w->frame->setGeometry(QRect(w->askedAt, w->frame->size()));
}

namespace {

// The window manager's frame around our windows: measured on a window it
// decorates (nothing before the first one, nor without a window manager).
QMargins Decoration()
{
    QMargins m;
    for (NQPWindow* x : C().windows)
        if (x->frame->isVisible()) {
            const QRect f = x->frame->frameGeometry(), g = x->frame->geometry();
            m.setLeft(std::max(m.left(), g.left() - f.left()));
            m.setTop(std::max(m.top(), g.top() - f.top()));
            m.setRight(std::max(m.right(), f.right() - g.right()));
            m.setBottom(std::max(m.bottom(), f.bottom() - g.bottom()));
        }
    return m;
}

QRect testScreenArea;

QRect ScreenArea(const QWidget* frame)
{
    if (!testScreenArea.isEmpty()) return testScreenArea;
    QScreen* s = frame->screen() ? frame->screen() : QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
}

// Moves a frame whose own area would be at `at` onto the screen, its title bar too.
QPoint OnScreen(QPoint at, QSize size, QRect screen, QMargins d)
{
    const int x =
        std::clamp(at.x(), screen.left() + d.left(),
                   std::max(screen.left() + d.left(), screen.right() + 1 - size.width() - d.right()));
    const int y =
        std::clamp(at.y(), screen.top() + d.top(),
                   std::max(screen.top() + d.top(), screen.bottom() + 1 - size.height() - d.bottom()));
    return QPoint(x, y);
}

// What no window the program opens may cover: the menu bars of the other
// windows (with their title bars) and, unless only the bars are asked for,
// the palettes that cannot be closed.
std::vector<QRect> KeptClear(const NQPWindow* w, QMargins d, bool barsOnly = false)
{
    std::vector<QRect> kept;
    for (NQPWindow* x : C().windows) {
        if (x == w || !x->frame->isVisible() || NQP_IsDialogWindow(x)) continue;
        if (x->menuBar) {
            const QRect bar(x->menuBar->mapToGlobal(QPoint(0, 0)), x->menuBar->size());
            kept.push_back(bar.adjusted(-d.left(), -d.top(), d.right(), 0));
        }
        if (!barsOnly && !IsDocument(x) && !(x->flags & kNQPWindowHasCloseBox))
            kept.push_back(x->frame->geometry().marginsAdded(d));
    }
    return kept;
}

// A window's first place: where it was asked to open, moved right and down
// as little as needed to leave the menu bars and the tools palette visible,
// on the screen. A place the engine gave it since (a place the designer
// chose earlier) stays.
void Settle(NQPWindow* w)
{
    if (w->placedByCode || w->zoomed || NQP_IsDialogWindow(w)) return;
    const QMargins d = Decoration();
    const QSize size = w->frame->size();
    const QRect screen = ScreenArea(w->frame);
    const QPoint asked = w->frame->geometry().topLeft();
    const std::vector<QRect> kept = KeptClear(w, d), bars = KeptClear(w, d, true);
    std::vector<QRect> floating;
    if (w->menuBar)
        for (NQPWindow* x : C().windows)
            if (x != w && !IsDocument(x) && x->frame->isVisible())
                floating.push_back(x->frame->geometry().marginsAdded(d));
    constexpr int kGap = 4;
    std::vector<int> xs{asked.x()}, ys{asked.y()};
    for (const std::vector<QRect>* list : std::initializer_list<const std::vector<QRect>*>{&kept, &floating})
        for (const QRect& k : *list) {
            xs.push_back(k.right() + 1 + kGap + d.left());
            ys.push_back(k.bottom() + 1 + kGap + d.top());
        }
    QPoint best = OnScreen(asked, size, screen, d);
    long bestCost = -1;
    for (int x : xs)
        for (int y : ys) {
            if (x < asked.x() || y < asked.y()) continue;
            const QPoint at = OnScreen(QPoint(x, y), size, screen, d);
            const QRect outer = QRect(at, size).marginsAdded(d);
            const auto hides = [&](const std::vector<QRect>& list) {
                return std::any_of(list.begin(), list.end(),
                                   [&](const QRect& k) { return k.intersects(outer); });
            };
            if (hides(bars)) continue;
            long cost = std::abs(at.x() - asked.x()) + std::abs(at.y() - asked.y());
            // On a screen too small to leave both, the menu bars stay clear
            // rather than the palettes that cannot be closed.
            if (hides(kept)) cost += 2 * (long(screen.width()) + screen.height());
            // Its own menu bar stays out from under the palettes, which float
            // above it, where the screen has room; the other windows' menu bars
            // come first, as a palette can be moved out of the way and they cannot.
            if (w->menuBar) {
                const QRect bar = QRect(at, QSize(size.width(), w->menuBar->sizeHint().height()))
                                      .adjusted(-d.left(), -d.top(), d.right(), 0);
                if (std::any_of(floating.begin(), floating.end(),
                                [&](const QRect& f) { return f.intersects(bar); }))
                    cost += long(screen.width()) + screen.height();
            }
            if (bestCost < 0 || cost < bestCost) bestCost = cost, best = at;
        }
    if (best != asked) PlaceFrame(w, best.x(), best.y());
}

// The palettes that a window about to be shown would have its menu bar under
// step down below that bar where the screen has room: a window wider than
// the room beside such a palette has no place of its own clear of it. One the
// designer placed stays.
void StepPalettesOffBar(NQPWindow* w)
{
    if (!w->menuBar) return;
    const QMargins d = Decoration();
    const QRect bar =
        QRect(w->frame->geometry().topLeft(), QSize(w->frame->width(), w->menuBar->sizeHint().height()))
            .adjusted(-d.left(), -d.top(), d.right(), 0);
    constexpr int kGap = 4;
    for (NQPWindow* x : C().windows) {
        if (x == w || IsDocument(x) || MovedByUser(x) || !x->frame->isVisible() || NQP_IsDialogWindow(x) ||
            !(x->flags & kNQPWindowHasCloseBox) || !x->frame->geometry().marginsAdded(d).intersects(bar))
            continue;
        const QPoint at = OnScreen(QPoint(x->frame->x(), bar.bottom() + 1 + kGap + d.top()), x->frame->size(),
                                   ScreenArea(x->frame), d);
        if (!QRect(at, x->frame->size()).marginsAdded(d).intersects(bar)) PlaceFrame(x, at.x(), at.y());
    }
}

// The point that centres a top level of `size` on the front document window,
// or on the screen when there is none, wholly on the screen with its title bar.
QPoint CentredOnFront(QSize size, const QWidget* frame)
{
    const QWidget* front = nullptr;
    for (NQPWindow* x : C().windows)
        if (x->frame != frame && x->frame->isVisible() && IsDocument(x) && !NQP_IsDialogWindow(x)) {
            front = x->frame;
            break;
        }
    const QRect screen = ScreenArea(front ? front : frame);
    const QRect onto = front ? front->geometry() : screen;
    const QPoint at = onto.center() - QPoint(size.width() / 2, size.height() / 2);
    return OnScreen(at, size, screen, Decoration());
}

// A dialog's place as it is first shown: centred on the front document
// window, or on the screen, unless the engine placed it; wholly on the screen
// with its title bar either way.
void PlaceDialog(NQPWindow* w)
{
    const QSize size = w->frame->size();
    QPoint at = w->frame->geometry().topLeft();
    if (!w->placedByCode)
        at = CentredOnFront(size, w->frame);
    else
        at = OnScreen(at, size, ScreenArea(w->frame), Decoration());
    if (at != w->frame->geometry().topLeft()) PlaceFrame(w, at.x(), at.y());
}

} // namespace

void NQPI_PlaceToolkitDialog(QWidget* dialog)
{
    dialog->adjustSize();
    dialog->setGeometry(QRect(CentredOnFront(dialog->size(), dialog), dialog->size()));
}

NQPWindow* NQP_NewWindow(int16_t left, int16_t top, int16_t width, int16_t height, int16_t depth,
                         uint32_t flags)
{
    if (!NQP_InitApplication(0, nullptr) || width <= 0 || height <= 0) return nullptr;
    if (depth != 8 && depth != 16) depth = 32;
    Core& c = C();
    auto* w = new NQPWindow;
    w->id = c.nextID++;
    w->flags = flags;
    for (int i = 0; i < 256; ++i)
        w->colours[i] = uint32_t(i * 0x010101);
    AllocatePixels(w, width, height, depth);
    w->target = NQP_NewTarget(NQP_ApplicationTarget());
    NQP_SetStandardHandler(w->target, WindowStandard, w);

    w->frame = new FrameWidget(w);
    w->frame->setProperty("nqpWindow", true); // a window of ours, also to the menus' key filter
    if (flags & kNQPWindowFloating) {
        // Palettes float and never take the keyboard: the document window stays active.
        w->frame->setWindowFlag(Qt::Tool);
        if (!(flags & kNQPWindowTakesFocus)) w->frame->setWindowFlag(Qt::WindowDoesNotAcceptFocus);
        // The GL layer keeps this when it puts a surface in the window.
        w->frame->setProperty("nqpTakesFocus", bool(flags & kNQPWindowTakesFocus));
    }
    const bool zoomable = flags & kNQPWindowHasZoomBox;
    if (!zoomable && !(flags & kNQPWindowFloating)) {
        // Its size is the map's: the window manager offers no maximise.
        w->frame->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                                 Qt::WindowCloseButtonHint);
    }
    if (zoomable) {
        // It may cover the screen: its content stays the map's size, centred on black.
        w->frame->setWindowFlags(w->frame->windowFlags() | Qt::WindowMinMaxButtonsHint);
        QPalette black = w->frame->palette();
        black.setColor(QPalette::Window, Qt::black);
        w->frame->setPalette(black);
        w->frame->setAutoFillBackground(true);
    }
    auto* layout = new QVBoxLayout(w->frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setSizeConstraint(zoomable ? QLayout::SetMinimumSize : QLayout::SetFixedSize);
    if (flags & kNQPWindowHasMenuBar) {
        w->menuBar = new QMenuBar(w->frame);
        w->menuBar->setNativeMenuBar(false);
        // A menu every bar shares tells which bar it was chosen in this way.
        QObject::connect(w->menuBar, &QMenuBar::triggered, [id = w->id](QAction*) { NQPI_MenuChosenIn(id); });
        layout->setMenuBar(w->menuBar);
    }
    w->content = new ContentWidget(w, w->frame);
    w->content->setFixedSize(width, height);
    layout->addWidget(w->content, 0, zoomable ? Qt::AlignCenter : Qt::Alignment());
    if (flags & kNQPWindowHasStatusLine) {
        w->status = new StatusStrip(w->frame);
        layout->addWidget(w->status);
    }
    w->frame->setFocusProxy(w->content);
    c.windows.insert(c.windows.begin(), w);
    c.menuBarsCurrent = false;
    NQP_AddWindowPort(&w->port, [](NQPPort* port, const NQPRect* r) { NQP_FlushWindow(port->window, r); });
    BringToFront(w);
    UpdateMenuBars();
    PlaceFrame(w, left, top - (w->menuBar ? w->menuBar->sizeHint().height() : 0));
    return w;
}

void NQP_SetWindowStatus(NQPWindow* window, const char* utf8)
{
    NQPWindow* w = Live(window);
    if (w && w->status && utf8) w->status->SetWords(QString::fromUtf8(utf8));
}

void NQP_DisposeWindow(NQPWindow* window)
{
    NQPWindow* w = Live(window);
    if (!w) return;
    Core& c = C();
    c.windows.erase(std::find(c.windows.begin(), c.windows.end(), w));
    NQPI_RemoveWindowEvents(w);
    NQP_RemoveWindowPort(&w->port);
    // The window system ends a press whose window goes, and its release
    // reaches none of ours: without this no later press would be taken.
    if (c.pressWindow == w) {
        c.pressWindow = nullptr;
        c.pressButton = Qt::NoButton;
        c.controlClick = false;
        NQPI_SetControlFromButton(false);
        NQPI_SetButton(false);
    }
    NQP_DisposeTarget(w->target);
    // A window that goes holding the keyboard hands it on (below): a modal
    // one always, another where no document window is activated in its place.
    const bool asModal = HoldsKeyboardAsModal(w), handsKeyboard = asModal || HoldsKeyboard(w);
    NQPI_ForgetAccessibleParts(w);
    w->frame->owner = nullptr;
    w->content->owner = nullptr;
    if (auto* f = static_cast<ExposeFilter*>(w->exposeFilter)) f->owner = nullptr;
    w->frame->hide();
    delete w->frame;
    if (c.requested == w) c.requested = nullptr;
    if (c.focusAsked == w) c.focusAsked = nullptr;
    if (c.takenPressWindow == w) c.takenPressWindow = nullptr;
    if (c.palettesOver == w) c.palettesOver = nullptr;
    const bool wasActive = c.active == w;
    if (wasActive) c.active = nullptr;
    delete w;
    // The document window in front becomes the active one.
    bool activated = false;
    if (wasActive)
        for (NQPWindow* x : c.windows)
            if (IsDocument(x) && x->frame->isVisible()) {
                Activate(x, true);
                activated = true;
                break;
            }
    if (asModal || (handsKeyboard && !activated)) HandKeyboardOn(nullptr);
}

bool NQP_IsWindow(const NQPWindow* window)
{
    return Live(window) != nullptr;
}

void NQP_SetWindowTitle(NQPWindow* window, const char* utf8)
{
    NQPWindow* w = Live(window);
    if (!w) return;
    const QString title = QString::fromUtf8(utf8 ? utf8 : "");
    w->frame->setWindowTitle(title);
    // What a screen reader says for the window.
    w->frame->setAccessibleName(title.trimmed());
    WriteBareTitle(w);
}

void NQP_ShowWindow(NQPWindow* window)
{
    NQPWindow* w = Live(window);
    if (!w || w->frame->isVisible()) return;
    // The filter is in place before the window system can expose the window.
    w->frame->winId();
    if (!w->exposeFilter && w->frame->windowHandle()) {
        w->exposeFilter = new ExposeFilter(w);
        w->exposeFilter->setParent(w->frame);
        w->frame->windowHandle()->installEventFilter(w->exposeFilter);
    }
    const bool first = !w->shownOnce;
    w->shownOnce = true;
    if (first) {
        if (QLayout* l = w->frame->layout()) l->activate(); // its final size
        if (NQP_IsDialogWindow(w)) {
            PlaceDialog(w);
        } else {
            Settle(w);
            StepPalettesOffBar(w);
        }
    }
    const QSize placedAt = w->frame->size();
    if (!IsDocument(w)) PointPalettes();
    w->frame->show();
    WriteBareTitle(w);
    // A dialog's handler may resize it as it is first shown (the sky-map
    // editor keeps its wells' shape): it is placed again at its final size.
    if (first && NQP_IsDialogWindow(w) && w->frame->size() != placedAt) PlaceDialog(w);
    NQP_InvalWindowRect(w, nullptr);
    // A document window selected before it was shown takes the keyboard now:
    // the window system gives none to a window it does not show.
    if (IsDocument(w) && C().active == w) {
        PalettesOver(w);
        C().focusAsked = w;
        w->frame->raise();
        w->frame->activateWindow();
    }
    Restack();
    TakeFocus(w);
}

void NQP_HideWindow(NQPWindow* window)
{
    NQPWindow* w = Live(window);
    if (!w) return;
    const bool handsKeyboard = HoldsKeyboard(w);
    w->frame->hide();
    if (handsKeyboard) HandKeyboardOn(w);
}

bool NQP_IsWindowVisible(const NQPWindow* window)
{
    const NQPWindow* w = Live(window);
    return w && w->frame->isVisible();
}

void NQP_SetWindowFullScreen(NQPWindow* window, bool on)
{
    NQPWindow* w = Live(window);
    if (!w || !(w->flags & kNQPWindowHasZoomBox)) return;
    w->zoomed = on;
    if (on)
        w->frame->setWindowState(w->frame->windowState() | Qt::WindowFullScreen);
    else
        w->frame->setWindowState(w->frame->windowState() & ~(Qt::WindowFullScreen | Qt::WindowMaximized));
}

bool NQP_IsWindowFullScreen(const NQPWindow* window)
{
    const NQPWindow* w = Live(window);
    return w && (w->frame->windowState() & Qt::WindowFullScreen);
}

void NQPI_MakeModal(NQPWindow* window, NQPWindow* parent, bool sheet)
{
    NQPWindow* w = Live(window);
    if (!w) return;
    NQPWindow* owner = sheet && Live(parent) ? Live(parent) : ModalOwner(w);
    const Qt::WindowModality modality = sheet && owner ? Qt::WindowModal : Qt::ApplicationModal;
    // The toolkit takes modality and the owner only as it maps a window.
    const bool shown = w->frame->isVisible();
    if (shown) w->frame->hide();
    w->frame->setWindowModality(modality);
    w->frame->winId();
    QWindow* to = owner ? owner->frame->windowHandle() : nullptr;
    if (QWindow* handle = w->frame->windowHandle(); handle && handle != to) handle->setTransientParent(to);
    if (shown) {
        w->frame->show();
        WriteBareTitle(w);
        Restack();
    }
}

void NQP_SelectWindow(NQPWindow* window)
{
    NQPWindow* w = Live(window);
    if (!w) return;
    if (!IsDocument(w)) {
        // A palette comes forward without taking the activation; the one
        // made to take the focus takes the keyboard.
        BringToFront(w);
        w->frame->raise();
        Restack();
        TakeFocus(w);
        return;
    }
    if (C().active == w) {
        BringToFront(w);
        w->frame->raise();
        Restack();
        return;
    }
    Activate(w, true);
}

void NQP_SetWindowTakesKeyboard(NQPWindow* window, bool take)
{
    NQPWindow* w = Live(window);
    if (!w || !(w->flags & kNQPWindowFloating)) return;
    // The native window's flag changes the window manager's hint in place; the
    // widget's would hide and make the window again. A palette made to take
    // the focus keeps taking it.
    if (QWindow* handle = w->frame->windowHandle(); handle && !(w->flags & kNQPWindowTakesFocus))
        handle->setFlag(Qt::WindowDoesNotAcceptFocus, !take);
    if (!take) {
        // The keyboard goes back to the active document window.
        if (NQPWindow* active = C().active; active && active->frame->isVisible()) {
            C().focusAsked = active;
            active->frame->activateWindow();
        }
        return;
    }
    BringToFront(w);
    w->frame->raise();
    Restack();
    w->frame->activateWindow();
}

NQPWindow* NQP_ActiveWindow()
{
    return C().active;
}

bool NQP_WindowHoldsKeyboard(NQPWindow* window)
{
    NQPWindow* w = Live(window);
    return w && w->frame && w->frame->isVisible() && w->frame->isActiveWindow();
}

void NQP_MoveWindow(NQPWindow* window, int16_t left, int16_t top)
{
    NQPWindow* w = Live(window);
    if (!w) return;
    QPoint offset = w->content->mapTo(w->frame, QPoint(0, 0));
    w->placedByCode = true;
    PlaceFrame(w, left - offset.x(), top - offset.y());
}

NQPRect NQP_WindowRoomOnScreen(const NQPWindow* window)
{
    const NQPWindow* w = Live(window);
    QRect room = w ? ScreenArea(w->frame) : testScreenArea;
    if (room.isEmpty()) {
        QScreen* s = QGuiApplication::primaryScreen();
        room = s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
    }
    room = room.marginsRemoved(Decoration());
    return NQPRect{int16_t(room.top()), int16_t(room.left()), int16_t(room.bottom() + 1),
                   int16_t(room.right() + 1)};
}

NQPRect NQP_ContentRoomOnScreen(const NQPWindow* window)
{
    NQPRect room = NQP_WindowRoomOnScreen(window);
    // At a scale above one the window manager's frame and the strips are
    // measured in whole pixels of ours, the parts of one not counted: two
    // are kept free on each side for them.
    if (qApp->devicePixelRatio() > 1) {
        constexpr int kSlack = 2;
        room.top = int16_t(room.top + kSlack);
        room.left = int16_t(room.left + kSlack);
        room.bottom = int16_t(room.bottom - kSlack);
        room.right = int16_t(room.right - kSlack);
    }
    if (const NQPWindow* w = Live(window)) {
        if (w->menuBar) room.top = int16_t(room.top + w->menuBar->sizeHint().height());
        if (w->status) room.bottom = int16_t(room.bottom - w->status->sizeHint().height());
    }
    return room;
}

void NQP_PlaceBeside(NQPWindow* window, const NQPWindow* beside)
{
    NQPWindow* w = Live(window);
    const NQPWindow* b = Live(beside);
    if (!w || !b || w == b) return;
    if (QLayout* l = w->frame->layout()) l->activate(); // its final size
    const QMargins d = Decoration();
    const QSize size = w->frame->size();
    const QRect screen = ScreenArea(b->frame);
    const QRect view(b->content->mapToGlobal(QPoint(0, 0)), b->content->size());
    const QRect outer = b->frame->geometry().marginsAdded(d);
    constexpr int kGap = 4;
    // Level with the view's top, or, where the screen pushes it back over the
    // window, with its title bar under the window's menu bar.
    const int right = outer.right() + 1 + kGap + d.left(),
              left = outer.left() - kGap - d.right() - size.width();
    const int underBar = view.top() + kGap + d.top();
    const QPoint sides[] = {
        {right, view.top()},
        {right, underBar},
        {view.left(), outer.bottom() + 1 + kGap + d.top()},
        {left, view.top()},
        {left, underBar},
        {view.left(), outer.top() - kGap - d.bottom() - size.height()},
    };
    const std::vector<QRect> kept = KeptClear(w, d);
    QPoint best;
    long long bestCost = -1;
    for (const QPoint& side : sides) {
        const QPoint at = OnScreen(side, size, screen, d);
        const QRect taken = QRect(at, size).marginsAdded(d);
        const QRect covered = taken & view;
        long long cost = covered.isEmpty() ? 0 : (long long)covered.width() * covered.height();
        // A menu bar or a fixed palette hidden costs more than any view covered.
        if (std::any_of(kept.begin(), kept.end(), [&](const QRect& k) { return k.intersects(taken); }))
            cost += (long long)screen.width() * screen.height() + 1;
        if (bestCost < 0 || cost < bestCost) bestCost = cost, best = at;
    }
    w->placedByCode = true;
    PlaceFrame(w, best.x(), best.y());
}

void KeepFrameOnScreen(NQPWindow* w)
{
    if (!w->placedByCode || w->zoomed || !w->frame->isVisible()) return;
    const QRect outer = w->frame->frameGeometry(), screen = ScreenArea(w->frame);
    // Framed where the window itself was asked to stand: the frame's corner
    // there, its own area pushed right and down by the title bar and borders.
    if (outer.topLeft() != w->askedAt || outer == w->frame->geometry() || screen.contains(outer)) return;
    const int dx = std::max(0, outer.right() - screen.right()),
              dy = std::max(0, outer.bottom() - screen.bottom());
    if (dx == 0 && dy == 0) return;
    PlaceFrame(w, std::max(screen.left(), w->askedAt.x() - dx), std::max(screen.top(), w->askedAt.y() - dy));
}

bool NQP_WindowMovedByUser(const NQPWindow* window)
{
    const NQPWindow* w = Live(window);
    return w && MovedByUser(w);
}

void NQP_SizeWindow(NQPWindow* window, int16_t width, int16_t height)
{
    NQPWindow* w = Live(window);
    if (!w || width <= 0 || height <= 0) return;
    AllocatePixels(w, width, height, w->port.pixMap.pixelSize);
    w->content->setFixedSize(width, height);
    NQP_InvalWindowRect(w, nullptr);
}

void NQP_SetWindowRefCon(NQPWindow* window, void* refCon)
{
    if (NQPWindow* w = Live(window)) w->refCon = refCon;
}

void* NQP_GetWindowRefCon(const NQPWindow* window)
{
    const NQPWindow* w = Live(window);
    return w ? w->refCon : nullptr;
}

void NQP_SetWindowKind(NQPWindow* window, int32_t kind)
{
    if (NQPWindow* w = Live(window)) w->kind = kind;
}

int32_t NQP_GetWindowKind(const NQPWindow* window)
{
    const NQPWindow* w = Live(window);
    return w ? w->kind : 0;
}

void NQP_SetWindowColours(NQPWindow* window, const uint32_t* colours)
{
    NQPWindow* w = Live(window);
    if (!w || !colours) return;
    std::copy(colours, colours + 256, w->colours);
    if (w->port.pixMap.pixelSize == 8) {
        QList<QRgb> table(256);
        for (int i = 0; i < 256; ++i)
            table[i] = 0xFF000000u | (w->colours[i] & 0xFFFFFF);
        w->image.setColorTable(table);
    }
}

NQPPort* NQP_GetWindowPort(NQPWindow* window)
{
    NQPWindow* w = Live(window);
    return w ? &w->port : nullptr;
}

NQPWindow* NQP_GetWindowFromPort(const NQPPort* port)
{
    return port ? Live(port->window) : nullptr;
}

NQPRect NQP_GetWindowPortBounds(const NQPWindow* window)
{
    const NQPWindow* w = Live(window);
    return w ? w->port.pixMap.bounds : NQPRect{0, 0, 0, 0};
}

namespace {

// Where the content's top-left corner is on the screen. The toolkit's answer maps
// through every widget and window up to the screen, which the idle loop asked for
// several times a pass for the mouse; it stands while the geometries of the frame
// and its window and the content's place in the frame stay as they were.
QPoint ContentOrigin(const NQPWindow* w)
{
    const QRect frame = w->frame->geometry();
    const QWindow* handle = w->frame->windowHandle();
    const QRect window = handle ? handle->geometry() : QRect();
    const QPoint inFrame = w->content->pos();
    if (!w->originKnown || frame != w->originFrame || window != w->originWindow ||
        inFrame != w->originInFrame) {
        w->origin = w->content->mapToGlobal(QPoint(0, 0));
        w->originFrame = frame;
        w->originWindow = window;
        w->originInFrame = inFrame;
        w->originKnown = true;
    }
    return w->origin;
}

} // namespace

NQPRect NQP_GetWindowContentBounds(const NQPWindow* window)
{
    const NQPWindow* w = Live(window);
    if (!w) return NQPRect{0, 0, 0, 0};
    const QPoint g = ContentOrigin(w);
    const NQPRect& b = w->port.pixMap.bounds;
    return NQPRect{int16_t(g.y()), int16_t(g.x()), int16_t(g.y() + b.bottom), int16_t(g.x() + b.right)};
}

NQPTarget* NQP_GetWindowTarget(NQPWindow* window)
{
    NQPWindow* w = Live(window);
    return w ? w->target : nullptr;
}

uint32_t NQP_WindowID(const NQPWindow* window)
{
    const NQPWindow* w = Live(window);
    return w ? w->id : 0;
}

NQPWindow* NQP_WindowFromID(uint32_t id)
{
    for (NQPWindow* w : C().windows)
        if (w->id == id) return w;
    return nullptr;
}

NQPWindow* NQP_FrontWindow()
{
    for (NQPWindow* w : C().windows)
        if (w->frame->isVisible()) return w;
    return nullptr;
}

NQPWindow* NQP_NextWindow(const NQPWindow* window)
{
    auto& ws = C().windows;
    auto it = std::find(ws.begin(), ws.end(), window);
    if (it == ws.end()) return nullptr;
    for (++it; it != ws.end(); ++it)
        if ((*it)->frame->isVisible()) return *it;
    return nullptr;
}

int16_t NQP_FindWindow(NQPPoint where, NQPWindow** window)
{
    if (window) *window = nullptr;
    for (NQPWindow* w : C().windows) {
        if (w->closePending && w->closePoint.h == where.h && w->closePoint.v == where.v) {
            if (window) *window = w;
            return kNQPInGoAway;
        }
    }
    const auto inContent = [&](const NQPWindow* w) {
        if (!w->frame->isVisible()) return false;
        const NQPRect r = NQP_GetWindowContentBounds(w);
        return where.v >= r.top && where.v < r.bottom && where.h >= r.left && where.h < r.right;
    };
    Core& c = C();
    NQPWindow* found = nullptr;
    if (c.takenPressWindow && c.takenPressAt.h == where.h && c.takenPressAt.v == where.v &&
        inContent(c.takenPressWindow))
        found = c.takenPressWindow;
    for (auto it = c.windows.begin(); !found && it != c.windows.end(); ++it)
        if (inContent(*it)) found = *it;
    if (window) *window = found;
    return found ? kNQPInContent : kNQPInDesk;
}

bool NQP_TrackGoAway(NQPWindow* window, NQPPoint where)
{
    NQPWindow* w = Live(window);
    return w && w->closePending && w->closePoint.h == where.h && w->closePoint.v == where.v;
}

void NQP_LocalToGlobal(const NQPWindow* window, NQPPoint* point)
{
    if (!point) return;
    NQPRect r = NQP_GetWindowContentBounds(window);
    point->h = int16_t(point->h + r.left);
    point->v = int16_t(point->v + r.top);
}

void NQP_GlobalToLocal(const NQPWindow* window, NQPPoint* point)
{
    if (!point) return;
    NQPRect r = NQP_GetWindowContentBounds(window);
    point->h = int16_t(point->h - r.left);
    point->v = int16_t(point->v - r.top);
}

void NQP_FlushWindow(NQPWindow* window, const NQPRect* rect)
{
    NQPWindow* w = Live(window);
    if (!w) return;
    if (rect)
        w->content->update(QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top));
    else
        w->content->update();
}

void NQP_InvalWindowRect(NQPWindow* window, const NQPRect* rect)
{
    NQPWindow* w = Live(window);
    if (!w) return;
    NQPRect r = rect ? *rect : w->port.pixMap.bounds;
    if (w->updatePending) {
        NQPRect& u = w->updateRect;
        u = NQPRect{std::min(u.top, r.top), std::min(u.left, r.left), std::max(u.bottom, r.bottom),
                    std::max(u.right, r.right)};
        return;
    }
    w->updatePending = true;
    w->updateRect = r;
    NQPEvent e = BaseEvent(w, kNQPClassWindow, kNQPWindowUpdate, kNQPUpdateEvt);
    e.message = w->id;
    e.rect = r;
    NQP_PostEvent(e);
}

NQPDevice* NQP_MainDevice()
{
    return &C().mainDevice;
}

void NQP_SetGlobalMouse(NQPPoint where)
{
    NQPI_SetMouse(where);
    C().lastGlobal = QPointF(where.h, where.v);
    if (NQP_HasApplication()) QCursor::setPos(where.h, where.v);
}

// ---- test access ------------------------------------------------------------

QWidget* NQP_WindowContentWidget(NQPWindow* window)
{
    NQPWindow* w = Live(window);
    return w ? w->content : nullptr;
}

QWidget* NQP_WindowFrameWidget(NQPWindow* window)
{
    NQPWindow* w = Live(window);
    return w ? w->frame : nullptr;
}

QMenuBar* NQP_WindowMenuBar(NQPWindow* window)
{
    NQPWindow* w = Live(window);
    if (!w) return nullptr;
    UpdateMenuBars();
    return w->menuBar;
}

void NQP_TestSetApplicationActive(bool active)
{
    SetFront(active);
}

void NQP_TestIgnoreDesktopFocus(bool ignore)
{
    C().desktopFocusIgnored = ignore;
}

void NQP_TestSetScreenArea(int left, int top, int width, int height)
{
    testScreenArea = QRect(left, top, width, height);
}

NQPWindow* NQP_TestFocusAskedFor()
{
    return C().focusAsked;
}

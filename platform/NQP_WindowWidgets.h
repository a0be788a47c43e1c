// The toolkit widgets behind a platform window: the frame, and the content
// that shows the window's pixel map and turns the toolkit's input into
// queue entries (its keys are in NQP_KeyRouting.cpp).
#pragma once

#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QRegion>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include "NQP_WindowInternal.h"

// The painting of a 16-bit picture (NQP_WindowWidgets.cpp).
void DrawWidened(QPainter& p, const QImage& image, const QRect& area);
QImage* BackingImage(QPainter& p, QPoint* origin);
bool WidenIntoBackingStore(QPainter& p, const QImage& image, const QRegion& region);

// Posts a window's draw-content event when the window system starts showing it.
class ExposeFilter : public QObject
{
  public:
    explicit ExposeFilter(NQPWindow* w) : owner(w) {}
    NQPWindow* owner;

  protected:
    bool eventFilter(QObject* object, QEvent* ev) override
    {
        if (owner && ev->type() == QEvent::Expose) {
            auto* handle = qobject_cast<QWindow*>(object);
            const bool now = handle && handle->isExposed();
            if (now && !owner->exposed) {
                NQPEvent e = BaseEvent(owner, kNQPClassWindow, kNQPWindowDrawContent, kNQPNullEvent);
                e.message = owner->id;
                NQP_PostEvent(e);
            }
            owner->exposed = now;
        }
        return false;
    }
};

class ContentWidget : public QWidget
{
  public:
    explicit ContentWidget(NQPWindow* w, QWidget* parent) : QWidget(parent), owner(w)
    {
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    NQPWindow* owner;

  protected:
    bool event(QEvent* ev) override
    {
        // Input for a window the engine has disposed of goes nowhere.
        if (!owner) {
            switch (ev->type()) {
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::MouseMove:
            case QEvent::Wheel:
                return true;
            default:
                break;
            }
        }
        // The pointer gone from the window: no motion outside reaches it, so
        // the place it went is asked of the window system, or the program
        // would go on seeing the pointer at the last place inside.
        if (ev->type() == QEvent::Leave && C().pressButton == Qt::NoButton) {
            const QPointF g = QCursor::pos();
            C().lastGlobal = g;
            NQPI_SetMouse(ToPoint(g));
        }
        const bool handled = QWidget::event(ev);
        if (ev->type() == QEvent::FocusIn && owner) NQPI_TellFocusedPart(owner);
        return handled;
    }
    void paintEvent(QPaintEvent* ev) override
    {
        if (!owner) return;
        QPainter p(this);
        if (owner->image.format() != QImage::Format_RGB555) {
            p.drawImage(ev->rect(), owner->image, ev->rect());
            return;
        }
        if (WidenIntoBackingStore(p, owner->image, ev->region())) return;
        for (const QRect& r : ev->region())
            DrawWidened(p, owner->image, r);
    }
    void mousePressEvent(QMouseEvent* ev) override { Press(ev); }
    void mouseDoubleClickEvent(QMouseEvent* ev) override { Press(ev); }
    void mouseReleaseEvent(QMouseEvent* ev) override
    {
        Core& c = C();
        NQPI_SetMouse(ToPoint(ev->globalPosition()));
        if (ev->button() != c.pressButton) return;
        NQPEvent e = MouseEvent(ev, kNQPMouseUp, kNQPMouseUpEvt);
        c.pressButton = Qt::NoButton;
        c.controlClick = false;
        NQPI_SetControlFromButton(false);
        c.pressWindow = nullptr;
        NQPI_SetButton(false);
        NQPI_FollowModifierKeys(MapModifiers(ev->modifiers()));
        NQP_PostEvent(e);
    }
    void mouseMoveEvent(QMouseEvent* ev) override
    {
        Core& c = C();
        QPointF g = ev->globalPosition();
        NQPEvent e =
            MouseEvent(ev, c.pressButton != Qt::NoButton ? kNQPMouseDragged : kNQPMouseMoved, kNQPOSEvt);
        e.message = kNQPMouseMovedMessage;
        e.deltaH = float(g.x() - c.lastGlobal.x());
        e.deltaV = float(g.y() - c.lastGlobal.y());
        c.lastGlobal = g;
        NQPI_SetMouse(ToPoint(g));
        NQP_PostEvent(e);
    }
    void wheelEvent(QWheelEvent* ev) override
    {
        NQPEvent e = BaseEvent(owner, kNQPClassMouse, kNQPMouseWheel, kNQPNullEvent);
        e.where = ToPoint(ev->globalPosition());
        e.local = ToPoint(ev->position());
        e.modifiers = EventModifiers(ev->modifiers());
        // A notch is 120 units; finer wheels and touchpads send parts of one,
        // which add up across events. Either axis counts, whichever moved more.
        const QPoint angle = ev->angleDelta();
        C().wheelUnits += std::abs(angle.y()) >= std::abs(angle.x()) ? angle.y() : angle.x();
        e.wheelDelta = C().wheelUnits / 120;
        if (e.wheelDelta == 0) return;
        C().wheelUnits -= e.wheelDelta * 120;
        NQP_PostEvent(e);
    }
    void keyPressEvent(QKeyEvent* ev) override { Key(ev, true); }
    void keyReleaseEvent(QKeyEvent* ev) override { Key(ev, false); }
    bool focusNextPrevChild(bool) override { return false; } // Tab is a key here

    // File drags: the window's drop handler decides.
    void dragEnterEvent(QDragEnterEvent* ev) override { Drag(ev, kNQPDragEnterWindow); }
    void dragMoveEvent(QDragMoveEvent* ev) override { Drag(ev, kNQPDragInWindow); }
    void dragLeaveEvent(QDragLeaveEvent*) override
    {
        if (!owner || !owner->dropHandler) return;
        NQPDrag d{kNQPDragLeaveWindow, lastDrag, NQPPoint{}, {}, false};
        owner->dropHandler(owner, d, owner->dropData);
    }
    void dropEvent(QDropEvent* ev) override { Drag(ev, kNQPDragDrop); }

  private:
    NQPPoint lastDrag{};

    void Drag(QDropEvent* ev, NQPDragMessage message)
    {
        if (!owner || !owner->dropHandler) {
            ev->ignore();
            return;
        }
        NQPDrag d;
        d.message = message;
        d.where = ToPoint(ev->position());
        d.global = ToPoint(mapToGlobal(ev->position()));
        lastDrag = d.where;
        for (const QUrl& url : ev->mimeData()->urls())
            d.uris.push_back(url.toString(QUrl::FullyEncoded).toStdString());
        d.fromOwnWindow = ev->source() != nullptr || ev->mimeData()->hasFormat(kOwnDragFormat);
        if (owner->dropHandler(owner, d, owner->dropData))
            ev->acceptProposedAction();
        else
            ev->ignore();
    }

  public:
    // Drags that start in this program carry this format as well.
    static constexpr const char* kOwnDragFormat = "application/x-tarn-own-drag";

  private:
    NQPEvent MouseEvent(QMouseEvent* ev, uint32_t kind, uint16_t what)
    {
        NQPEvent e = BaseEvent(owner, kNQPClassMouse, kind, what);
        e.where = ToPoint(ev->globalPosition());
        e.local = ToPoint(ev->position());
        e.modifiers = EventModifiers(ev->modifiers());
        e.part = kNQPInContent;
        NQPI_SetModifiers(e.modifiers);
        return e;
    }

    void Press(QMouseEvent* ev)
    {
        Core& c = C();
        NQPI_SetMouse(ToPoint(ev->globalPosition()));
        c.lastGlobal = ev->globalPosition();
        // A press of the button the program holds as pressed: its release
        // never reached us (a modal window that opened during the press
        // blocked this window, and the window system dropped the release
        // there), for the server presses no button twice. That press ended.
        if (c.pressButton != Qt::NoButton && ev->button() == c.pressButton) {
            c.pressButton = Qt::NoButton;
            c.controlClick = false;
            NQPI_SetControlFromButton(false);
            c.pressWindow = nullptr;
            NQPI_SetButton(false);
        }
        if (c.pressButton != Qt::NoButton) return; // one press at a time
        if (ev->button() != Qt::LeftButton && ev->button() != Qt::RightButton) return;
        if (owner && (owner->flags & kNQPWindowFloating)) {
            if (!c.front) {
                BringProgramForward(owner);
                return;
            }
            TakeFocus(owner);
        } else {
            TakeKeyboardBack(owner);
        }
        c.pressButton = ev->button();
        c.controlClick = ev->button() == Qt::RightButton;
        NQPI_SetControlFromButton(c.controlClick);
        c.pressWindow = owner;
        NQPI_SetButton(true);
        NQPI_FollowModifierKeys(MapModifiers(ev->modifiers()));
        NQP_PostEvent(MouseEvent(ev, kNQPMouseDown, kNQPMouseDownEvt));
    }
    void Key(QKeyEvent* ev, bool press);
    static uint32_t CommandCharacter(const QKeyEvent* ev, uint8_t mac);
};

// A line of words along a window's bottom edge, under its content: it
// takes the window's width and no more, and draws only when its words change.
class StatusStrip : public QWidget
{
  public:
    explicit StatusStrip(QWidget* parent) : QWidget(parent)
    {
        setFixedHeight(fontMetrics().height() + 2 * kMargin);
        setMinimumWidth(0);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::NoFocus);
    }
    QSize sizeHint() const override { return QSize(0, height()); }
    QSize minimumSizeHint() const override { return QSize(0, height()); }
    const QString& Words() const { return words; }
    // The toolkit tells readers of the new name as it is set.
    void SetWords(const QString& now)
    {
        if (now == words) return;
        words = now;
        setAccessibleName(words);
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().window());
        p.setPen(palette().color(QPalette::Mid));
        p.drawLine(0, 0, width() - 1, 0);
        p.setPen(palette().color(QPalette::WindowText));
        const QRect text = rect().adjusted(2 * kMargin, kMargin, -2 * kMargin, -kMargin);
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                   fontMetrics().elidedText(words, Qt::ElideRight, text.width()));
    }

  private:
    static constexpr int kMargin = 3;
    QString words;
};

class FrameWidget : public QWidget
{
  public:
    explicit FrameWidget(NQPWindow* w) : owner(w) {}
    NQPWindow* owner;

  protected:
    void closeEvent(QCloseEvent* ev) override
    {
        // The window manager's close is the window's close-box click; the
        // engine decides whether the window goes.
        ev->ignore();
        if (!owner) return;
        NQPRect c = NQP_GetWindowContentBounds(owner);
        NQPEvent e = BaseEvent(owner, kNQPClassMouse, kNQPMouseDown, kNQPMouseDownEvt);
        e.where = NQPPoint{int16_t(c.top - 12), int16_t(c.left + 8)};
        e.part = kNQPInGoAway;
        e.modifiers = NQP_CurrentModifiers() & kNQPAlphaLock;
        owner->closePending = true;
        owner->closePoint = e.where;
        NQP_PostEvent(e);
    }
    void moveEvent(QMoveEvent* ev) override
    {
        // A move the window manager reports may be the designer's drag; it
        // is judged where it ends (MovedByUser), as reports come on the way:
        // the window at 0,0 of its frame while the window manager maps it.
        if (owner && ev->spontaneous() && isVisible() && !owner->zoomed) {
            owner->moveReported = true;
            // Once the report is taken, where the frame really stands is known.
            QTimer::singleShot(0, this, [this] {
                if (owner) KeepFrameOnScreen(owner);
            });
        }
        QWidget::moveEvent(ev);
    }
    void changeEvent(QEvent* ev) override
    {
        // A window manager may iconify a dialog whatever its hints ask, and
        // the window it belongs to with it: a modal question hidden so leaves
        // nothing on the screen to answer it, so it comes back at once.
        if (owner && ev->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized))
            QTimer::singleShot(0, [] { KeepModalsAnswerable(); });
        // The desktop maximised or restored a zoomable window: the engine
        // hears it as a click in the zoom box. A change the engine asked for
        // itself is already recorded in `zoomed`.
        if (owner && ev->type() == QEvent::WindowStateChange && (owner->flags & kNQPWindowHasZoomBox)) {
            const bool now = windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
            if (now != owner->zoomed) {
                owner->zoomed = now;
                NQPEvent e = BaseEvent(owner, kNQPClassWindow, kNQPWindowZoom, kNQPNullEvent);
                e.part = now ? kNQPInZoomOut : kNQPInZoomIn;
                NQP_PostEvent(e);
            }
        }
        QWidget::changeEvent(ev);
    }
    bool event(QEvent* ev) override
    {
        if (owner && ev->type() == QEvent::WindowActivate) {
            // The window manager activated one of our windows. The toolkit's
            // answer to an activation the engine asked for comes late: it
            // changes nothing, nor does a stale one for an earlier request.
            Core& c = C();
            const bool stale = c.requested && c.requested != owner &&
                               (c.requestRounds < 30 || NQP_TickCount() - c.requestedAt < 30);
            if (c.requested == owner) c.requested = nullptr;
            if (stale) {
                // an earlier request's late answer
            } else if (c.active != owner && KeyboardMovedToAnotherDocument(owner)) {
                // The window manager has moved on. Taken, the activation
                // restacked the windows and pointed the palettes at this one,
                // which i3 answered by passing the focus back here, and then
                // to the other window again: two level windows traded the
                // activation for ever, and a click found the other current.
            } else if (c.active != owner) {
                Activate(owner, false);
            } else if (owner->deactivated) {
                // Back from the background: the activation is heard as an event.
                NQPEvent e = BaseEvent(owner, kNQPClassWindow, kNQPWindowActivated, kNQPActivateEvt);
                e.message = owner->id;
                e.modifiers = uint16_t(NQP_CurrentModifiers() | kNQPActiveFlag);
                NQP_PostEvent(e);
            }
            owner->deactivated = false;
        } else if (owner && ev->type() == QEvent::WindowDeactivate) {
            owner->deactivated = true;
            NQP_ClearKeyMap();
            NQPEvent e = BaseEvent(owner, kNQPClassWindow, kNQPWindowDeactivated, kNQPActivateEvt);
            e.message = owner->id;
            e.modifiers = uint16_t(NQP_CurrentModifiers() & ~kNQPActiveFlag);
            NQP_PostEvent(e);
        }
        return QWidget::event(ev);
    }
};

// The toolkit side of the platform: the application object, windows backed
// by pixel maps, Qt events turned into queue entries, time and quit sources.
#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDialog>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QDir>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QEventLoop>
#include <QImage>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPalette>
#include <QPixmapCache>
#include <QPointer>
#include <QPaintEngine>
#include <QPainter>
#include <QProxyStyle>
#include <QScreen>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <glib.h>
#include <xcb/xcb.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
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

namespace {
class FrameWidget;
class ContentWidget;
} // namespace

struct NQPWindow
{
    uint32_t id = 0;
    uint32_t flags = 0;
    FrameWidget* frame = nullptr;
    ContentWidget* content = nullptr;
    QMenuBar* menuBar = nullptr;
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
    bool movedByUser = false; // the designer dragged it: its place is kept
    QPoint askedAt;           // where the platform last put the content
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

namespace {

// ---- time -----------------------------------------------------------------

uint64_t Micros()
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
    std::string appName = "Tarn";
    std::vector<NQPWindow*> windows; // front to back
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
    // The document window the palettes are transient for.
    NQPWindow* palettesOver = nullptr;
};

Core& C()
{
    static Core core;
    return core;
}

int quitPipe[2] = {-1, -1};

NQPWindow* Live(const NQPWindow* w)
{
    for (NQPWindow* x : C().windows)
        if (x == w) return x;
    return nullptr;
}

NQPPoint ToPoint(const QPointF& p)
{
    return NQPPoint{int16_t(std::floor(p.y())), int16_t(std::floor(p.x()))};
}

uint16_t MapModifiers(Qt::KeyboardModifiers m)
{
    uint16_t r = 0;
    if (m & Qt::ControlModifier) r |= kNQPCmdKey;
    if (m & Qt::ShiftModifier) r |= kNQPShiftKey;
    if (m & Qt::AltModifier) r |= kNQPOptionKey;
    if (m & Qt::MetaModifier) r |= kNQPControlKey;
    return r;
}

uint16_t EventModifiers(Qt::KeyboardModifiers m)
{
    uint16_t r = MapModifiers(m);
    if (NQPI_CapsLock()) r |= kNQPAlphaLock;
    if (C().controlClick) r |= kNQPControlKey;
    return r;
}

NQPEvent BaseEvent(NQPWindow* w, uint32_t cls, uint32_t kind, uint16_t what)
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

void SetFront(bool front)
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

bool IsDocument(const NQPWindow* w)
{
    return !(w->flags & kNQPWindowFloating);
}

void BringToFront(NQPWindow* w);
void Restack();
void Activate(NQPWindow* w, bool askToolkit);
void TakeFocus(NQPWindow* w);
void BringProgramForward(NQPWindow* clicked);
void KeepModalsAnswerable();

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

// The menu bar never takes the keyboard with a lone Alt: Alt is Option here.
class NoAltStyle : public QProxyStyle
{
  public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* ret) const override
    {
        if (hint == QStyle::SH_MenuBar_AltKeyNavigation) return 0;
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }
};

// ---- widgets ----------------------------------------------------------------

// Draws the part `area` of a 16-bit picture. The toolkit would convert it
// for its 32-bit backing store at every paint; here only the painted rows are
// widened, a band at a time into a small 32-bit image it copies as it is.
void DrawWidened(QPainter& p, const QImage& image, const QRect& area)
{
    const QRect a = area & image.rect();
    if (a.isEmpty()) return;
    constexpr int kBandRows = 32; // a band stays in the cache between widening and drawing
    static std::vector<uint32_t> band;
    const int width = a.width();
    if (band.size() < size_t(width) * kBandRows) band.resize(size_t(width) * kBandRows);
    for (int y = a.top(); y <= a.bottom(); y += kBandRows) {
        const int rows = std::min(kBandRows, a.bottom() + 1 - y);
        for (int j = 0; j < rows; ++j)
            NQPI_WidenRGB555(band.data() + size_t(j) * size_t(width),
                             reinterpret_cast<const uint16_t*>(image.constScanLine(y + j)) + a.left(), width);
        const QImage part(reinterpret_cast<const uchar*>(band.data()), width, rows, width * 4,
                          QImage::Format_RGB32);
        p.drawImage(QPoint(a.left(), y), part);
    }
}

// The 32-bit image a paint into a window's backing store lands in, and where
// the painted widget's origin lies in it; null when the painter draws
// elsewhere or scales (then the toolkit draws).
QImage* BackingImage(QPainter& p, QPoint* origin)
{
    QPaintEngine* engine = p.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster) return nullptr;
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image) return nullptr;
    auto* image = static_cast<QImage*>(device);
    const QImage::Format f = image->format();
    // Shared pixels would be copied by the first row asked for, the paint then lost.
    if ((f != QImage::Format_RGB32 && f != QImage::Format_ARGB32_Premultiplied) ||
        image->devicePixelRatio() != 1.0 || !image->isDetached())
        return nullptr;
    const QTransform t = p.deviceTransform();
    if (t.type() > QTransform::TxTranslate) return nullptr;
    *origin = QPoint(int(t.dx()), int(t.dy()));
    if (t.dx() != origin->x() || t.dy() != origin->y()) return nullptr;
    return image;
}

// The part `area` of a 16-bit picture widened straight into the backing
// store's rows, where the band above would be widened and then copied; false
// when the backing store is not a plain 32-bit image of the window.
bool WidenIntoBackingStore(QPainter& p, const QImage& image, const QRegion& region)
{
    QPoint origin;
    QImage* store = BackingImage(p, &origin);
    if (!store) return false;
    const QRect bounds = store->rect().translated(-origin);
    for (const QRect& r : region)
        if (!bounds.contains(r & image.rect())) return false;
    for (const QRect& r : region) {
        const QRect a = r & image.rect();
        for (int y = a.top(); y <= a.bottom(); ++y)
            NQPI_WidenRGB555(reinterpret_cast<uint32_t*>(store->scanLine(y + origin.y())) + a.left() +
                                 origin.x(),
                             reinterpret_cast<const uint16_t*>(image.constScanLine(y)) + a.left(), a.width());
    }
    return true;
}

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
        return QWidget::event(ev);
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
        if (c.pressButton != Qt::NoButton) return; // one press at a time
        if (ev->button() != Qt::LeftButton && ev->button() != Qt::RightButton) return;
        if (owner && (owner->flags & kNQPWindowFloating)) {
            if (!c.front) {
                BringProgramForward(owner);
                return;
            }
            TakeFocus(owner);
        }
        c.pressButton = ev->button();
        c.controlClick = ev->button() == Qt::RightButton;
        NQPI_SetControlFromButton(c.controlClick);
        c.pressWindow = owner;
        NQPI_SetButton(true);
        NQPI_FollowModifierKeys(MapModifiers(ev->modifiers()));
        NQP_PostEvent(MouseEvent(ev, kNQPMouseDown, kNQPMouseDownEvt));
    }

    void Key(QKeyEvent* ev, bool press)
    {
        const int key = ev->key();
        const uint32_t scan = ev->nativeScanCode();
        const bool keypad = ev->modifiers() & Qt::KeypadModifier;
        uint8_t mac = scan ? NQP_MacKeyFromX11(scan) : uint8_t(kNQPNoKey);
        if (mac == kNQPNoKey) mac = NQP_MacKeyFromQtKey(key, keypad);
        const uint32_t physical =
            scan ? scan : (0x80000000u | uint32_t(key & 0x3FFFFFFF) | (keypad ? 0x40000000u : 0));

        // Caps Lock follows the lock state: the X11 state in a real event is
        // the state before it; a synthetic press toggles.
        if (key == Qt::Key_CapsLock) {
            if (press && !ev->isAutoRepeat())
                NQPI_SetCapsLock(scan ? !(ev->nativeModifiers() & 0x2) : !NQPI_CapsLock());
        } else if (scan) {
            NQPI_SetCapsLock(ev->nativeModifiers() & 0x2);
        }

        uint16_t mods = EventModifiers(ev->modifiers());
        uint16_t modBit = 0;
        switch (mac) {
        case 55:
            modBit = kNQPCmdKey;
            break;
        case 56:
            modBit = kNQPShiftKey;
            break;
        case 58:
            modBit = kNQPOptionKey;
            break;
        case 59:
            modBit = kNQPControlKey;
            break;
        default:
            break;
        }
        if (modBit || key == Qt::Key_CapsLock) {
            if (modBit) {
                if (press) {
                    NQPI_KeyPressed(physical, mac);
                    mods |= modBit;
                } else {
                    NQPI_KeyReleased(physical, mac);
                    // The same modifier may still be held on the other side.
                    if (NQPI_MacKeyHeld(mac))
                        mods |= modBit;
                    else
                        mods &= uint16_t(~modBit);
                }
            }
            NQPI_SetModifiers(mods);
            NQPEvent e = BaseEvent(owner, kNQPClassKeyboard, kNQPRawKeyModifiersChanged, kNQPNullEvent);
            e.modifiers = mods;
            NQP_PostEvent(e);
            return;
        }
        NQPI_SetModifiers(mods);
        if (!press && ev->isAutoRepeat()) return; // X11 pairs each repeat with a release
        if (press)
            NQPI_KeyPressed(physical, mac);
        else
            NQPI_KeyReleased(physical, mac);

        uint32_t kind = press ? (ev->isAutoRepeat() ? kNQPRawKeyRepeat : kNQPRawKeyDown) : kNQPRawKeyUp;
        uint16_t what = press ? (ev->isAutoRepeat() ? kNQPAutoKeyEvt : kNQPKeyDownEvt) : kNQPKeyUpEvt;
        NQPEvent e = BaseEvent(owner, kNQPClassKeyboard, kind, what);
        e.modifiers = mods;
        // A key with no Mac counterpart gets the unused code 127, not the A key's 0.
        e.keyCode = mac == kNQPNoKey ? 127 : mac;

        // The character: control codes for non-printing keys; under Command
        // (where the toolkit gives control characters) the key's own
        // character, as command keys are matched by; else what the toolkit typed.
        uint32_t ch = mac < 128 ? NQP_ControlCodeForMacKey(mac) : 0;
        const bool keypadKey = mac >= 65 && mac <= 92 && mac != 71 && mac != 76;
        if (!ch) {
            const QString text = ev->text();
            const bool printable =
                !text.isEmpty() && text.at(0).unicode() >= 0x20 && text.at(0).unicode() != 0x7F;
            if (keypadKey) {
                ch = NQP_CharForMacKey(mac);
            } else if (printable && !(mods & kNQPCmdKey)) {
                ch = text.at(0).unicode();
            } else if (mac < 128) {
                ch = CommandCharacter(key, mac);
                if (ch >= 'a' && ch <= 'z' && (mods & (kNQPShiftKey | kNQPAlphaLock))) ch -= 32;
            }
        }
        e.unicode = ch;
        e.message = (uint32_t(e.keyCode) << 8) | (ch < 0x80 ? ch : 0);
        NQP_PostEvent(e);

        // Ctrl+Q stays a key and also asks to quit, as the Quit item does.
        if (press && !ev->isAutoRepeat() && (ch == 'q' || ch == 'Q') &&
            (mods & (kNQPCmdKey | kNQPOptionKey | kNQPControlKey)) == kNQPCmdKey)
            NQPI_PostQuitEvent();
    }

    // The character of a key pressed with Command: what the layout puts on
    // the key, as desktop programs match their shortcuts (the toolkit gives a
    // letter of another Latin group of the keymap where the current one has
    // none). By the key's place on a US keyboard: the digit row, which some
    // layouts give signs unshifted, and keys that have no letter or sign of
    // ASCII (Cyrillic, Greek, accented letters).
    static uint32_t CommandCharacter(int key, uint8_t mac)
    {
        if (key >= Qt::Key_A && key <= Qt::Key_Z) return uint32_t('a' + (key - Qt::Key_A));
        const uint32_t place = NQP_CharForMacKey(mac);
        if (place >= '0' && place <= '9') return place;
        if (key > 0x20 && key < 0x7F) return uint32_t(key);
        return place;
    }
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
        // A move the window manager reports that ends elsewhere than the
        // platform put the window is the designer's drag: that place is kept.
        if (owner && ev->spontaneous() && isVisible() && !owner->zoomed &&
            geometry().topLeft() != owner->askedAt)
            owner->movedByUser = true;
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

// Whether a modal window holds the keyboard, which it hands on as it goes.
// The window in front of the others then takes it at once: some window
// managers, busy, leave the keyboard on no window for seconds after a modal
// window closes, and the designer's next keys would be lost.
bool HoldsKeyboardAsModal(const NQPWindow* w)
{
    return IsModalDialog(w) && w->frame->windowHandle() &&
           QGuiApplication::focusWindow() == w->frame->windowHandle();
}

void HandKeyboardOn(const NQPWindow* leaving)
{
    NQPWindow* w = nullptr;
    for (NQPWindow* x : C().windows)
        if (x != leaving && IsDocument(x) && x->frame->isVisible() && !x->frame->isMinimized()) {
            w = x;
            break;
        }
    if (!w || !w->frame->windowHandle()) return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* conn = x11 ? x11->connection() : nullptr;
    if (!conn) return;
    const auto id = xcb_window_t(w->frame->winId());
    xcb_set_input_focus(conn, XCB_INPUT_FOCUS_PARENT, id, XCB_CURRENT_TIME);
    TellToolkitActive(conn, id);
    xcb_flush(conn);
}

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
        if (!IsDocument(*it) && (*it)->frame->isVisible()) (*it)->frame->raise();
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

// ---- taking events --------------------------------------------------------

bool quitPending = false; // a signal's quit event is not yet taken by the program

void OnTaken(NQPEvent* e)
{
    // The program takes the quit: dialogs from now on are its own questions.
    if (e->what == kNQPHighLevelEvt && e->aeClass == NQPCode("aevt") && e->aeID == NQPCode("quit") &&
        !NQPI_InModalLoop())
        quitPending = false;
    Core& c = C();
    if (e->what == kNQPMouseDownEvt && e->part == kNQPInContent && e->window) {
        c.takenPressWindow = e->window;
        c.takenPressAt = e->where;
    }
    for (NQPWindow* w : c.windows) {
        if (w->closePending && !(e->window == w && e->part == kNQPInGoAway)) w->closePending = false;
        if (e->what == kNQPUpdateEvt && e->window == w) {
            e->rect = w->updateRect;
            w->updatePending = false;
        }
    }
}

int32_t WindowStandard(NQPTarget* target, const NQPEvent* e, void* data)
{
    auto* w = static_cast<NQPWindow*>(data);
    if (e->eventClass == kNQPClassMouse && e->kind == kNQPMouseDown && e->part == kNQPInGoAway) {
        NQPEvent close = *e;
        close.eventClass = kNQPClassWindow;
        close.kind = kNQPWindowClickCloseRgn;
        close.window = w;
        return NQP_SendEvent(target, &close) == 0 ? 0 : int32_t(kNQPEventNotHandled);
    }
    return kNQPEventNotHandled;
}

void QuitSignal(int)
{
    const char b = 'q';
    if (quitPipe[1] >= 0) {
        ssize_t r = write(quitPipe[1], &b, 1);
        (void)r;
    }
}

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
    // Keys sent again behind a focus change, until each comes back: a press
    // and its release are resent together, so one mark would let each wipe
    // the other's and send them round forever.
    std::vector<xcb_key_press_event_t> resent;

    // A key the X server delivered to a window of ours that the toolkit does
    // not count as its focus window would go to that other window (and be
    // lost to a modal one's block): the toolkit is told of the focus first,
    // and the key comes again behind that message. A window a modal one
    // blocks never takes the focus (the toolkit hands it on to the modal
    // window), so its key goes to the modal window itself.
    bool KeyToItsWindow(const xcb_key_press_event_t& key)
    {
        xcb_key_press_event_t bare = key;
        bare.response_type &= 0x7F;
        bare.sequence = 0;
        for (auto it = resent.begin(); it != resent.end(); ++it)
            if (std::memcmp(&bare, &*it, sizeof bare) == 0) {
                resent.erase(it);
                return false;
            }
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
            // Even while the toolkit still counts the blocked window as its
            // focus (the modal one just opened), it drops a key given there.
            if (to == w && (QGuiApplication::focusWindow() == handle || !QGuiApplication::focusWindow()))
                return false;
            QWindow* toHandle = to->frame->windowHandle();
            const auto id = xcb_window_t(to->frame->winId());
            xcb_connection_t* conn = x11->connection();
            if (QGuiApplication::focusWindow() != toHandle) TellToolkitActive(conn, id);
            bare.event = id;
            if (resent.size() >= 16) resent.erase(resent.begin());
            resent.push_back(bare);
            xcb_send_event(conn, 0, id, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&bare));
            xcb_flush(conn);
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
        xcb_get_input_focus_reply_t* f = xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr);
        const xcb_window_t focus = f ? f->focus : XCB_NONE;
        std::free(f);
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
            const auto id = xcb_window_t(to->frame->winId());
            if (to != w) xcb_set_input_focus(conn, XCB_INPUT_FOCUS_PARENT, id, XCB_CURRENT_TIME);
            if (QGuiApplication::focusWindow() != to->frame->windowHandle()) TellToolkitActive(conn, id);
            xcb_flush(conn);
            return;
        }
    }

    static void RaiseModalsIfCovered()
    {
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (!x11) return;
        std::vector<NQPWindow*> modal;
        for (NQPWindow* w : C().windows)
            if (IsModalDialog(w)) modal.push_back(w);
        if (modal.empty()) return;
        xcb_connection_t* conn = x11->connection();
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
        static const xcb_atom_t stacking = XAtom("_NET_CLIENT_LIST_STACKING");
        xcb_get_property_reply_t* r = xcb_get_property_reply(
            conn, xcb_get_property(conn, 0, root, stacking, XCB_ATOM_WINDOW, 0, 4096), nullptr);
        if (!r) return;
        const auto* list = static_cast<const xcb_window_t*>(xcb_get_property_value(r));
        const int n = xcb_get_property_value_length(r) / 4;
        // Bottom to top: the highest of our other windows, the lowest modal one.
        int lowestModal = n, highestOther = -1;
        for (int i = 0; i < n; ++i)
            for (NQPWindow* w : C().windows) {
                if (!w->frame->isVisible() || !w->frame->windowHandle() ||
                    xcb_window_t(w->frame->winId()) != list[i])
                    continue;
                if (IsModalDialog(w))
                    lowestModal = std::min(lowestModal, i);
                else
                    highestOther = i;
            }
        std::free(r);
        if (highestOther < lowestModal) return;
        for (auto it = modal.rbegin(); it != modal.rend(); ++it)
            (*it)->frame->raise();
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
        xcb_get_input_focus_reply_t* f = xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr);
        const xcb_window_t focus = f ? f->focus : XCB_NONE;
        std::free(f);
        bool ours = false;
        for (NQPWindow* w : C().windows) {
            // A modal window up is raised over everything by itself.
            if (IsModalDialog(w)) return;
            if (w->frame->isVisible() && w->frame->windowHandle() && xcb_window_t(w->frame->winId()) == focus)
                ours = true;
        }
        if (!ours) return;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
        static const xcb_atom_t stacking = XAtom("_NET_CLIENT_LIST_STACKING");
        xcb_get_property_reply_t* r = xcb_get_property_reply(
            conn, xcb_get_property(conn, 0, root, stacking, XCB_ATOM_WINDOW, 0, 4096), nullptr);
        if (!r) return;
        const auto* list = static_cast<const xcb_window_t*>(xcb_get_property_value(r));
        const int n = xcb_get_property_value_length(r) / 4;
        // Bottom to top: the lowest palette, the highest document window
        // (a dialog and a modal window stand above the palettes anyway).
        int lowestPalette = n, highestDocument = -1;
        for (int i = 0; i < n; ++i)
            for (NQPWindow* w : C().windows) {
                if (!w->frame->isVisible() || !w->frame->windowHandle() ||
                    xcb_window_t(w->frame->winId()) != list[i])
                    continue;
                if (!IsDocument(w))
                    lowestPalette = std::min(lowestPalette, i);
                else if (!IsModalDialog(w) && !NQP_IsDialogWindow(w))
                    highestDocument = i;
            }
        std::free(r);
        if (highestDocument < lowestPalette) return;
        static const xcb_atom_t activeAtom = XAtom("_NET_ACTIVE_WINDOW");
        SortLayers();
        auto& ws = C().windows;
        for (auto it = ws.rbegin(); it != ws.rend(); ++it) {
            if (IsDocument(*it) || !(*it)->frame->isVisible() || !(*it)->frame->windowHandle()) continue;
            xcb_client_message_event_t ask{};
            ask.response_type = XCB_CLIENT_MESSAGE;
            ask.format = 32;
            ask.window = xcb_window_t((*it)->frame->winId());
            ask.type = activeAtom;
            ask.data.data32[0] = 1; // from the application
            ask.data.data32[1] = XCB_CURRENT_TIME;
            ask.data.data32[2] = focus;
            xcb_send_event(conn, 0, root,
                           XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                           reinterpret_cast<const char*>(&ask));
        }
        xcb_flush(conn);
    }
};

// The wait for the next tick, where the toolkit's loop is glib's: a source of
// the loop's own that makes its poll end at the tick and is then ready. Unlike
// a timer it is set once and then only moved, so a pass that waits registers,
// allocates and delivers nothing.
struct TickSource
{
    GSource base;
    uint64_t due; // our clock; 0: no wait
};

gboolean TickPrepare(GSource* source, gint* timeout)
{
    const uint64_t due = reinterpret_cast<TickSource*>(source)->due;
    if (!due) {
        *timeout = -1;
        return FALSE;
    }
    const uint64_t now = Micros();
    if (now >= due) {
        *timeout = 0;
        return TRUE;
    }
    // Whole milliseconds, rounded up: the poll never ends before the tick.
    *timeout = gint((due - now + 999) / 1000);
    return FALSE;
}

gboolean TickCheck(GSource* source)
{
    const uint64_t due = reinterpret_cast<TickSource*>(source)->due;
    return due && Micros() >= due;
}

gboolean TickDispatch(GSource* source, GSourceFunc, gpointer)
{
    reinterpret_cast<TickSource*>(source)->due = 0;
    return G_SOURCE_CONTINUE;
}

GSourceFuncs tickSourceFuncs = {TickPrepare, TickCheck, TickDispatch, nullptr, nullptr, nullptr};

void AttachTickSource()
{
    Core& c = C();
    auto* dispatcher = QAbstractEventDispatcher::instance();
    if (c.tickSource || !dispatcher || !dispatcher->inherits("QEventDispatcherGlib")) return;
    // The toolkit's main loop runs the default context.
    GMainContext* context = g_main_context_default();
    GSource* source = g_source_new(&tickSourceFuncs, sizeof(TickSource));
    reinterpret_cast<TickSource*>(source)->due = 0;
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_attach(source, context);
    c.tickSource = reinterpret_cast<TickSource*>(source);
}

uint64_t deliveries = 0;

// Counts every event the toolkit delivers to the program's objects and every
// event it reads from the window system, but for the tick timer's own.
class DeliveryCounter : public QObject, public QAbstractNativeEventFilter
{
  public:
    bool eventFilter(QObject* to, QEvent* e) override
    {
        if (e->type() != QEvent::Timer || to != C().tickTimer) ++deliveries;
        return false;
    }
    bool nativeEventFilter(const QByteArray&, void*, qintptr*) override
    {
        ++deliveries;
        return false;
    }
};

void SetUp()
{
    Core& c = C();
    if (c.setUp || !QCoreApplication::instance()) return;
    c.setUp = true;
    // One for the whole run, kept to its end.
    static auto* counter = new DeliveryCounter;
    QCoreApplication::instance()->installEventFilter(counter);
    QCoreApplication::instance()->installNativeEventFilter(counter);
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        // One for the whole run, kept to its end.
        static auto* watcher = new StackingWatcher;
        QCoreApplication::instance()->installNativeEventFilter(watcher);
        QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, [] { watcher->Recheck(); });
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
    // The toolkit's pixmap cache serves only dialogs and widget styling here
    // (windows draw from the program's own pixel maps): 4 MB holds all of
    // that, where the default 10 MB would sit mostly on pictures of dialogs
    // long closed. Set however the application object came to be.
    QPixmapCache::setCacheLimit(4 * 1024);
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (app) {
        app->setQuitOnLastWindowClosed(false);
        app->setStyle(new NoAltStyle);
        if (QScreen* s = QGuiApplication::primaryScreen()) {
            QRect g = s->geometry();
            c.mainDevice.bounds =
                NQPRect{int16_t(g.top()), int16_t(g.left()), int16_t(g.bottom() + 1), int16_t(g.right() + 1)};
        }
        QObject::connect(app, &QGuiApplication::applicationStateChanged, [](Qt::ApplicationState s) {
            if (!C().desktopFocusIgnored) SetFront(s == Qt::ApplicationActive);
        });
        QObject::connect(app, &QGuiApplication::commitDataRequest,
                         [](QSessionManager&) { NQPI_PostQuitEvent(); });
    }
    c.lastGlobal = QCursor::pos();
    AttachTickSource();
    if (!c.tickSource) {
        c.tickTimer = new QTimer;
        c.tickTimer->setSingleShot(true);
        c.tickTimer->setTimerType(Qt::PreciseTimer);
    }
    NQPI_AEWatchSocket();
    if (quitPipe[0] >= 0) {
        c.quitNotifier = new QSocketNotifier(quitPipe[0], QSocketNotifier::Read);
        QObject::connect(c.quitNotifier, &QSocketNotifier::activated, [] { NQPI_DrainQuitPipe(); });
    }
}

void UpdateMenuBars()
{
    const uint32_t gen = NQPI_MenuGeneration();
    for (NQPWindow* w : C().windows) {
        if (w->menuBar && w->menuGeneration != gen) {
            NQPI_UpdateMenuBar(w->menuBar, C().appName.c_str());
            w->menuGeneration = gen;
        }
    }
}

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

} // namespace

// ---- application ------------------------------------------------------------

bool NQP_InitApplication(int argc, char** argv)
{
    if (!QCoreApplication::instance()) {
        static int keptArgc = 1;
        static char name[] = "TarnLevelEditor";
        static char* keptArgv[] = {name, nullptr};
        if (argc > 0 && argv) {
            keptArgc = argc;
            new QApplication(keptArgc, argv);
        } else {
            new QApplication(keptArgc, keptArgv);
        }
    }
    SetUp();
    NQPI_SetTakenProc(OnTaken);
    return QCoreApplication::instance() != nullptr;
}

bool NQP_HasApplication()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

void NQP_SetApplicationName(const char* utf8)
{
    C().appName = utf8 ? utf8 : "";
    // Both are kept by the toolkit whether or not the application object exists yet.
    const QString name = QString::fromUtf8(C().appName.c_str());
    QGuiApplication::setApplicationDisplayName(name);
    QGuiApplication::setDesktopFileName(name.toLower().simplified().replace(' ', '-'));
    for (NQPWindow* w : C().windows)
        w->menuGeneration = 0;
}

namespace {

// Once the toolkit's loop watches the quit pipe, its notifier drains it: a
// read here would only cost a system call every pass.
void DrainUnwatchedQuitPipe()
{
    if (!C().quitNotifier) NQPI_DrainQuitPipe();
}

} // namespace

namespace {
constexpr uint64_t kFreshWaitMicros = 2000;
} // namespace

void NQP_Pump()
{
    NQPI_SetTakenProc(OnTaken);
    if (QCoreApplication::instance()) {
        SetUp();
        UpdateMenuBars();
        // A pass looks at the toolkit once: the pump that follows a wait
        // within a couple of milliseconds (the tick or input ended it) leaves
        // the toolkit's loop to the next wait, which takes whatever came
        // meanwhile at once. Not while an answer to an activation is awaited:
        // those are counted in rounds of the loop.
        Core& c = C();
        const bool awaiting = c.requested && c.requestRounds < 30;
        const bool justWaited = c.waitEnded && !awaiting && Micros() - c.waitEnded < kFreshWaitMicros;
        c.waitEnded = 0;
        if (!justWaited) NQPI_ProcessEvents(false);
        // Without exec() the toolkit never delivers deferred deletions on its
        // own: every deleteLater (ours or the toolkit's) would keep its object.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    DrainUnwatchedQuitPipe();
    // Messages from other programs become high-level events here.
    NQPI_AEServiceSocket();
}

void NQPI_ProcessEvents(bool wait)
{
    Core& c = C();
    if (c.requested && c.requestRounds < 30 && c.requestRounds++ == 0) c.requestedAt = NQP_TickCount();
    QCoreApplication::processEvents(wait ? QEventLoop::WaitForMoreEvents : QEventLoop::AllEvents);
}

void NQP_SystemIdle()
{
    NQP_Pump();
}

namespace {

// Sets the tick timer to go off at `micros` (our clock), unless it already is.
void ArmTickTimer(uint64_t micros)
{
    Core& c = C();
    if (c.tickSource) {
        c.tickSource->due = micros;
        return;
    }
    if (c.tickArmedFor == micros && c.tickTimer->isActive()) return;
    c.tickArmedFor = micros;
    // Whole milliseconds, rounded up: the timer never goes off before the tick.
    c.tickTimer->start(int((micros - std::min(micros, Micros()) + 999) / 1000));
}

// Sleeps in the toolkit's event loop until the next tick, or sooner once
// `wake` says so; without an application object it only sleeps.
template <typename Wake> void WaitForTickOr(Wake wake)
{
    const uint64_t now = Micros();
    const uint64_t next = (now * 60 / 1000000 + 1) * 1000000 / 60 + 1;
    if (!QCoreApplication::instance()) {
        NQPI_DrainQuitPipe();
        if (wake()) return;
        std::this_thread::sleep_for(std::chrono::microseconds(next - now));
        NQPI_DrainQuitPipe();
        return;
    }
    SetUp();
    Core& c = C();
    c.waitEnded = 0;
    for (bool waited = false;; waited = true) {
        DrainUnwatchedQuitPipe();
        const uint64_t t = Micros();
        if (wake() || t >= next) {
            if (waited) c.waitEnded = std::max<uint64_t>(t, 1);
            break;
        }
        ArmTickTimer(next);
        NQPI_ProcessEvents(true);
    }
    // Woken before the tick, the loop's next look must not wait for it.
    if (c.tickSource) c.tickSource->due = 0;
}

} // namespace

uint64_t NQP_DeliveryCount()
{
    return deliveries;
}

void NQP_WaitNextTick()
{
    NQPI_TestInputWait();
    WaitForTickOr([] { return NQP_EventAvail(); });
}

void NQP_IdleUntilNextTick()
{
    const int queued = NQP_QueueLength();
    NQPI_TestInputWait();
    WaitForTickOr([queued] { return NQP_QueueLength() > queued; });
}

bool NQP_IsFrontProcess()
{
    return C().front;
}

void NQP_InstallQuitSources()
{
    if (quitPipe[0] >= 0) return;
    if (pipe2(quitPipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        quitPipe[0] = quitPipe[1] = -1;
        return;
    }
    struct sigaction sa
    {
    };
    sa.sa_handler = QuitSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    if (C().setUp && !C().quitNotifier) {
        C().quitNotifier = new QSocketNotifier(quitPipe[0], QSocketNotifier::Read);
        QObject::connect(C().quitNotifier, &QSocketNotifier::activated, [] { NQPI_DrainQuitPipe(); });
    }
}

int NQPI_QuitPipeFD()
{
    return quitPipe[0];
}

namespace {
uint32_t quitSignals = 0;
// The toolkit dialogs running modally, innermost last.
std::vector<QPointer<QDialog>> execDialogs;
} // namespace

uint32_t NQP_QuitSignalCount()
{
    return quitSignals;
}

bool NQPI_QuitPending()
{
    return quitPending;
}

int NQPI_ExecDialog(QDialog& dialog)
{
    if (quitPending) return QDialog::Rejected;
    execDialogs.emplace_back(&dialog);
    const int result = dialog.exec();
    execDialogs.pop_back();
    return result;
}

void NQPI_DrainQuitPipe()
{
    if (quitPipe[0] < 0) return;
    char buf[64];
    bool any = false;
    while (read(quitPipe[0], buf, sizeof buf) > 0)
        any = true;
    if (!any) return;
    ++quitSignals;
    quitPending = true;
    // The engine's own dialogs look at the count in their loops.
    for (auto it = execDialogs.rbegin(); it != execDialogs.rend(); ++it)
        if (*it) (*it)->reject();
    NQPI_PostQuitEvent();
}

// ---- fonts ----------------------------------------------------------------------

namespace {
std::vector<int> activeFonts;
}

int NQP_ActivateFonts(const char* folderUtf8)
{
    if (!folderUtf8 || !NQP_HasApplication()) return 0;
    QDir dir(QString::fromUtf8(folderUtf8));
    int added = 0;
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
        int id = QFontDatabase::addApplicationFont(dir.filePath(name));
        if (id >= 0) {
            activeFonts.push_back(id);
            ++added;
        }
    }
    return added;
}

void NQP_DeactivateFonts()
{
    for (int id : activeFonts)
        QFontDatabase::removeApplicationFont(id);
    activeFonts.clear();
}

// ---- windows ------------------------------------------------------------------

// Places a window's own area (inside the window manager's frame) at a global
// point: move() would place the outer frame there, shifting the content by the
// frame's margins.
static void PlaceFrame(NQPWindow* w, int left, int top)
{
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
// windows (with their title bars) and the palettes that cannot be closed.
std::vector<QRect> KeptClear(const NQPWindow* w, QMargins d)
{
    std::vector<QRect> kept;
    for (NQPWindow* x : C().windows) {
        if (x == w || !x->frame->isVisible() || NQP_IsDialogWindow(x)) continue;
        if (x->menuBar) {
            const QRect bar(x->menuBar->mapToGlobal(QPoint(0, 0)), x->menuBar->size());
            kept.push_back(bar.adjusted(-d.left(), -d.top(), d.right(), 0));
        }
        if (!IsDocument(x) && !(x->flags & kNQPWindowHasCloseBox))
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
    const std::vector<QRect> kept = KeptClear(w, d);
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
            if (std::any_of(kept.begin(), kept.end(), [&](const QRect& k) { return k.intersects(outer); }))
                continue;
            // Its own menu bar stays out from under the palettes, which float above it.
            if (w->menuBar) {
                const QRect bar = QRect(at, QSize(size.width(), w->menuBar->sizeHint().height()))
                                      .adjusted(-d.left(), -d.top(), d.right(), 0);
                if (std::any_of(floating.begin(), floating.end(),
                                [&](const QRect& f) { return f.intersects(bar); }))
                    continue;
            }
            const long cost = std::abs(at.x() - asked.x()) + std::abs(at.y() - asked.y());
            if (bestCost < 0 || cost < bestCost) bestCost = cost, best = at;
        }
    if (best != asked) PlaceFrame(w, best.x(), best.y());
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
        layout->setMenuBar(w->menuBar);
    }
    w->content = new ContentWidget(w, w->frame);
    w->content->setFixedSize(width, height);
    layout->addWidget(w->content, 0, zoomable ? Qt::AlignCenter : Qt::Alignment());
    w->frame->setFocusProxy(w->content);
    c.windows.insert(c.windows.begin(), w);
    NQP_AddWindowPort(&w->port, [](NQPPort* port, const NQPRect* r) { NQP_FlushWindow(port->window, r); });
    BringToFront(w);
    UpdateMenuBars();
    PlaceFrame(w, left, top - (w->menuBar ? w->menuBar->sizeHint().height() : 0));
    return w;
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
    // A modal window that goes holding the keyboard hands it to the window
    // it leaves in front (below).
    const bool handsKeyboard = HoldsKeyboardAsModal(w);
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
    if (wasActive)
        for (NQPWindow* x : c.windows)
            if (IsDocument(x) && x->frame->isVisible()) {
                Activate(x, true);
                break;
            }
    if (handsKeyboard) HandKeyboardOn(nullptr);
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
        if (NQP_IsDialogWindow(w))
            PlaceDialog(w);
        else
            Settle(w);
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
    const bool handsKeyboard = HoldsKeyboardAsModal(w);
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

NQPWindow* NQP_ActiveWindow()
{
    return C().active;
}

void NQP_MoveWindow(NQPWindow* window, int16_t left, int16_t top)
{
    NQPWindow* w = Live(window);
    if (!w) return;
    QPoint offset = w->content->mapTo(w->frame, QPoint(0, 0));
    w->placedByCode = true;
    PlaceFrame(w, left - offset.x(), top - offset.y());
}

bool NQP_WindowMovedByUser(const NQPWindow* window)
{
    const NQPWindow* w = Live(window);
    return w && w->movedByUser;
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

// ---- windows the user resizes ------------------------------------------------

namespace {

struct Resizing
{
    NQPRect current{}, previous{};
    bool active = false;
};
std::map<const NQPWindow*, Resizing> resizingWindows;

// Watches the content's size: each change the window system makes is
// offered to the window's handlers, and the window takes the size they leave.
class ResizeWatcher : public QObject
{
  public:
    ResizeWatcher(NQPWindow* w, void (*after)(NQPWindow*)) : QObject(w->content), owner(w), afterProc(after)
    {
    }

  protected:
    bool eventFilter(QObject*, QEvent* ev) override
    {
        if (ev->type() == QEvent::Resize && !busy) Changed();
        return false;
    }

  private:
    void Changed()
    {
        NQPWindow* w = Live(owner);
        if (!w) return;
        const QSize size = w->content->size();
        const NQPRect& b = w->port.pixMap.bounds;
        if (size.width() == b.right && size.height() == b.bottom) return;
        const QPoint g = w->content->mapToGlobal(QPoint(0, 0));
        Resizing& r = resizingWindows[w];
        r.previous =
            NQPRect{int16_t(g.y()), int16_t(g.x()), int16_t(g.y() + b.bottom), int16_t(g.x() + b.right)};
        r.current = NQPRect{r.previous.top, r.previous.left, int16_t(r.previous.top + size.height()),
                            int16_t(r.previous.left + size.width())};
        r.active = true;
        NQPEvent e{};
        e.eventClass = kNQPClassWindow;
        e.kind = kNQPWindowBoundsChanging;
        e.when = NQP_TickCount();
        e.window = w;
        e.rect = r.current;
        NQP_SendEvent(w->target, &e);
        r.active = false;
        const int width = std::max(1, r.current.right - r.current.left);
        const int height = std::max(1, r.current.bottom - r.current.top);
        resizingWindows.erase(w);
        AllocatePixels(w, int16_t(width), int16_t(height), w->port.pixMap.pixelSize);
        if (afterProc) afterProc(w);
        NQP_InvalWindowRect(w, nullptr);
        if (width != size.width() || height != size.height()) {
            busy = true;
            w->frame->resize(w->frame->size() + QSize(width - size.width(), height - size.height()));
            w->content->resize(width, height);
            busy = false;
        }
    }

    NQPWindow* owner;
    void (*afterProc)(NQPWindow*);
    bool busy = false;
};

} // namespace

void NQPI_SetWindowResizable(NQPWindow* window, void (*afterResize)(NQPWindow*))
{
    NQPWindow* w = Live(window);
    if (!w || !w->frame || !w->content) return;
    if (QLayout* layout = w->frame->layout()) layout->setSizeConstraint(QLayout::SetNoConstraint);
    w->content->setMinimumSize(1, 1);
    w->content->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    w->content->installEventFilter(new ResizeWatcher(w, afterResize));
}

bool NQP_GetChangingBounds(NQPWindow* window, NQPRect* current, NQPRect* previous)
{
    auto it = resizingWindows.find(window);
    if (it == resizingWindows.end() || !it->second.active) return false;
    if (current) *current = it->second.current;
    if (previous) *previous = it->second.previous;
    return true;
}

void NQP_SetChangingBounds(NQPWindow* window, NQPRect bounds)
{
    auto it = resizingWindows.find(window);
    if (it != resizingWindows.end() && it->second.active) it->second.current = bounds;
}

// ---- file drags ------------------------------------------------------------

void NQP_SetWindowDropHandler(NQPWindow* window, NQPDropHandler handler, void* data)
{
    NQPWindow* w = Live(window);
    if (!w) return;
    w->dropHandler = handler;
    w->dropData = data;
    if (w->content) w->content->setAcceptDrops(handler != nullptr);
}

bool NQP_LocalFileOfURI(const std::string& uri, std::string* path)
{
    const QUrl url(QString::fromStdString(uri), QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile()) return false;
    // A file on another host is not local, whatever its scheme says.
    if (!url.host().isEmpty() && url.host() != "localhost") return false;
    const QString local = url.host().isEmpty() ? url.toLocalFile() : url.path(QUrl::FullyDecoded);
    if (local.isEmpty()) return false;
    if (path) *path = local.toStdString();
    return true;
}

std::string NQP_URIOfLocalFile(const std::string& path)
{
    return QUrl::fromLocalFile(QString::fromStdString(path)).toString(QUrl::FullyEncoded).toStdString();
}

namespace {

QMimeData* DragData(const std::vector<std::string>& uris, bool own)
{
    auto* mime = new QMimeData;
    QList<QUrl> urls;
    for (const std::string& u : uris)
        urls.push_back(QUrl(QString::fromStdString(u)));
    mime->setUrls(urls);
    if (own) mime->setData(ContentWidget::kOwnDragFormat, QByteArray("1"));
    return mime;
}

} // namespace

bool NQP_StartFileDrag(NQPWindow* window, const std::vector<std::string>& paths)
{
    NQPWindow* w = Live(window);
    if (!w || !w->content || paths.empty() || !NQP_HasApplication()) return false;
    if (QGuiApplication::platformName() == "offscreen") return false;
    std::vector<std::string> uris;
    for (const std::string& p : paths)
        uris.push_back(NQP_URIOfLocalFile(p));
    auto* drag = new QDrag(w->content);
    drag->setMimeData(DragData(uris, true));
    return drag->exec(Qt::CopyAction) != Qt::IgnoreAction;
}

bool NQP_SendDrag(NQPWindow* window, NQPDragMessage message, NQPPoint where,
                  const std::vector<std::string>& uris, bool fromOwnWindow)
{
    NQPWindow* w = Live(window);
    if (!w || !w->content) return false;
    std::unique_ptr<QMimeData> mime(DragData(uris, fromOwnWindow));
    const QPointF at(where.h, where.v);
    switch (message) {
    case kNQPDragEnterWindow: {
        QDragEnterEvent ev(at.toPoint(), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w->content, &ev);
        return ev.isAccepted();
    }
    case kNQPDragInWindow: {
        QDragMoveEvent ev(at.toPoint(), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w->content, &ev);
        return ev.isAccepted();
    }
    case kNQPDragLeaveWindow: {
        QDragLeaveEvent ev;
        QCoreApplication::sendEvent(w->content, &ev);
        return true;
    }
    case kNQPDragDrop: {
        QDropEvent ev(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w->content, &ev);
        return ev.isAccepted();
    }
    }
    return false;
}

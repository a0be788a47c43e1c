// The application object, the pump, the wait for the next tick, quit signals
// and fonts.
#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFontDatabase>
#include <QPixmapCache>
#include <QPointer>
#include <QProxyStyle>
#include <QScreen>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <fcntl.h>
#include <glib.h>
#include <xcb/xcb.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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
#include "NQP_WindowWidgets.h"

namespace {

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

} // namespace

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

namespace {

void QuitSignal(int)
{
    const char b = 'q';
    if (quitPipe[1] >= 0) {
        ssize_t r = write(quitPipe[1], &b, 1);
        (void)r;
    }
}

} // namespace

// The wait for the next tick, where the toolkit's loop is glib's: a source of
// the loop's own that makes its poll end at the tick and is then ready. Unlike
// a timer it is set once and then only moved, so a pass that waits registers,
// allocates and delivers nothing.
struct TickSource
{
    GSource base;
    uint64_t due; // our clock; 0: no wait
};

namespace {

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
        if (e->type() != QEvent::Timer || (to != C().tickTimer && !NQPI_IsQuietTimer(to))) ++deliveries;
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
    NQPI_InstallAccessibility();
    // One for the whole run, kept to its end.
    static auto* counter = new DeliveryCounter;
    QCoreApplication::instance()->installEventFilter(counter);
    QCoreApplication::instance()->installNativeEventFilter(counter);
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        WatchStacking();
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

} // namespace

void UpdateMenuBars()
{
    Core& c = C();
    const uint32_t gen = NQPI_MenuGeneration();
    if (c.menuBarsCurrent && c.menuBarsGeneration == gen) return;
    for (NQPWindow* w : c.windows) {
        if (w->menuBar && w->menuGeneration != gen) {
            NQPI_UpdateMenuBar(w->menuBar, c.appName.c_str(), w);
            w->menuGeneration = gen;
        }
    }
    c.menuBarsCurrent = true;
    c.menuBarsGeneration = gen;
}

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
    // Every place the pointer goes reaches the queue, where a stroke follows
    // its path: the toolkit would otherwise drop motions that wait behind
    // others. The queue joins two that follow with nothing between.
    QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, false);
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
    C().menuBarsCurrent = false;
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

// The time the last wait was to end by itself, as NQP_TestLastWaitDue gives it.
uint64_t lastWaitDue = 0;

// The next tick's time after `now`.
uint64_t NextTick(uint64_t now)
{
    return (now * 60 / 1000000 + 1) * 1000000 / 60 + 1;
}

// Sleeps in the toolkit's event loop until `next` (our clock; kNoTime: no
// time of its own), or sooner once `wake` says so; without an application
// object it only sleeps, to the next tick at most.
constexpr uint64_t kNoTime = ~uint64_t(0);
template <typename Wake> void WaitUntilOr(uint64_t next, Wake wake)
{
    const uint64_t now = Micros();
    lastWaitDue = next;
    if (!QCoreApplication::instance()) {
        next = std::min(next, NextTick(now));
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
        if (next != kNoTime)
            ArmTickTimer(next);
        else if (c.tickSource)
            c.tickSource->due = 0;
        else
            c.tickTimer->stop();
        NQPI_ProcessEvents(true);
    }
    // Woken before the tick, the loop's next look must not wait for it.
    if (c.tickSource) c.tickSource->due = 0;
}

template <typename Wake> void WaitForTickOr(Wake wake)
{
    WaitUntilOr(NextTick(Micros()), wake);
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

void NQP_WaitForInput(uint64_t untilMicros, uint64_t deliveriesSeen)
{
    // Scripted input comes only in waits that end at the tick, and a message
    // still being read from the event socket is read by the passes' pumps.
    if (NQP_TestScriptPending() > 0 || NQPI_AEReading()) {
        NQP_WaitNextTick();
        return;
    }
    WaitUntilOr(untilMicros ? untilMicros : kNoTime,
                [deliveriesSeen] { return deliveries != deliveriesSeen || NQP_EventAvail(); });
}

uint64_t NQP_TestLastWaitDue()
{
    return lastWaitDue == kNoTime ? 0 : lastWaitDue;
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
    // A closed terminal or the end of a login session: a quit like any other,
    // unless the program was started to outlive its terminal (nohup), which
    // leaves the hang-up ignored.
    struct sigaction hangUp
    {
    };
    if (sigaction(SIGHUP, nullptr, &hangUp) != 0 || hangUp.sa_handler != SIG_IGN)
        sigaction(SIGHUP, &sa, nullptr);
    if (C().setUp && !C().quitNotifier) {
        C().quitNotifier = new QSocketNotifier(quitPipe[0], QSocketNotifier::Read);
        QObject::connect(C().quitNotifier, &QSocketNotifier::activated, [] { NQPI_DrainQuitPipe(); });
    }
}

namespace {

void (*windowSystemGone)() = nullptr;

bool WindowSystemConnectionBroken()
{
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb")) return false;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    return connection && xcb_connection_has_error(connection) != 0;
}

} // namespace

void NQP_SetWindowSystemGoneProc(void (*proc)())
{
    static bool registered = false;
    windowSystemGone = proc;
    if (registered || !proc) return;
    registered = true;
    // The toolkit ends the program with exit() when its connection breaks:
    // the handlers of the program's end still run, the toolkit still there.
    std::atexit([] {
        void (*proc)() = windowSystemGone;
        windowSystemGone = nullptr;
        if (proc && WindowSystemConnectionBroken()) proc();
    });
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

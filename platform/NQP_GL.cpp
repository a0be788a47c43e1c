// GL contexts on the toolkit's OpenGL support: a QOpenGLContext per context
// and, per window, a native GL surface embedded over the window's content.
// No GL call is made here: the engine calls the GL through GLEW, and a file
// that needs both includes GLEW's header before any of the toolkit's GL headers.
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QPointer>
#include <QSurfaceFormat>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "NQP_App.h"
#include "NQP_GL.h"
#include "NQP_Internal.h"
#include "NQP_Testing.h"
#include "NQP_Window.h"

namespace {

void DrawBehindModalDialog();

// Input that reaches the GL surface goes to the window's content widget, which
// turns it into queue entries as for any other window.
class SurfaceWindow : public QWindow
{
  public:
    SurfaceWindow(QWidget* content, int interval) : owner(content)
    {
        setSurfaceType(QSurface::OpenGLSurface);
        setFlag(Qt::WindowDoesNotAcceptFocus, true);
        setFormat(SurfaceFormat(interval));
    }
    static QSurfaceFormat SurfaceFormat(int interval)
    {
        QSurfaceFormat f;
        f.setRenderableType(QSurfaceFormat::OpenGL);
        f.setProfile(QSurfaceFormat::CompatibilityProfile);
        f.setVersion(2, 1);
        f.setDepthBufferSize(24);
        f.setStencilBufferSize(8);
        f.setRedBufferSize(8);
        f.setGreenBufferSize(8);
        f.setBlueBufferSize(8);
        f.setAlphaBufferSize(8);
        f.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
        f.setSwapInterval(interval);
        return f;
    }
    QPointer<QWidget> owner;
    uint32_t exposures = 0;

  protected:
    bool event(QEvent* ev) override
    {
        switch (ev->type()) {
        case QEvent::Expose: {
            // Every expose may have damaged what the surface shows.
            ++exposures;
            const bool done = QWindow::event(ev);
            if (isExposed()) DrawBehindModalDialog();
            return done;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            if (owner) QCoreApplication::sendEvent(owner, ev);
            return true;
        default:
            return QWindow::event(ev);
        }
    }
};

// Keeps the embedded surface over the whole content as the content resizes.
class FollowSize : public QObject
{
  public:
    FollowSize(QWidget* content, QWidget* container) : QObject(container), container(container)
    {
        content->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* ev) override
    {
        if (ev->type() == QEvent::Resize) {
            if (auto* w = qobject_cast<QWidget*>(watched)) container->setGeometry(w->rect());
        }
        return false;
    }
    QWidget* container;
};

// One GL surface per window, shared by every context bound to it.
struct Surface
{
    NQPWindow* window;
    QPointer<QWidget> container;
    QPointer<SurfaceWindow> surface;
    int interval;
    QPointer<QWindow> madeIn; // the window's native window when the surface was made in it on screen
};

std::vector<Surface>& Surfaces()
{
    static auto* list = new std::vector<Surface>; // never destroyed: no Qt object at exit
    return *list;
}

NQPGLContext* currentContext = nullptr;

Surface* FindSurface(const NQPWindow* window)
{
    for (Surface& s : Surfaces())
        if (s.window == window) return &s;
    return nullptr;
}

// Drops the records of windows that are gone.
void Prune()
{
    auto& list = Surfaces();
    for (size_t i = 0; i < list.size();) {
        if (!NQP_IsWindow(list[i].window) || !list[i].surface)
            list.erase(list.begin() + long(i));
        else
            ++i;
    }
}

void ReplaceSurface(Surface* s, int interval)
{
    QWidget* content = NQP_WindowContentWidget(s->window);
    if (!content) return;
    if (s->container) {
        s->container->hide();
        delete s->container; // owns the surface window
    }
    auto* surface = new SurfaceWindow(content, interval);
    surface->resize(content->size());
    QWidget* container = QWidget::createWindowContainer(surface, content);
    container->setFocusPolicy(Qt::NoFocus);
    container->setGeometry(content->rect());
    new FollowSize(content, container);
    // The native window exists before the window is shown, so a context can
    // draw into it at once.
    surface->create();
    container->show();
    s->container = container;
    s->surface = surface;
    s->interval = interval;
}

Surface* SurfaceFor(NQPWindow* window, int interval)
{
    Prune();
    if (!NQP_IsWindow(window)) return nullptr;
    Surface* s = FindSurface(window);
    if (!s) {
        // A floating palette never takes the keyboard from the document window,
        // unless it was made to take the focus.
        if (QWidget* frame = NQP_WindowFrameWidget(window)) {
            if ((frame->windowFlags() & Qt::Tool) && !frame->property("nqpTakesFocus").toBool()) {
                const bool shown = frame->isVisible();
                frame->setWindowFlag(Qt::WindowDoesNotAcceptFocus, true);
                if (shown) frame->show();
            }
        }
        Surfaces().push_back(Surface{window, nullptr, nullptr, interval, nullptr});
        s = &Surfaces().back();
        ReplaceSurface(s, interval);
    }
    return s->surface ? s : nullptr;
}

struct PrepareAtLoad
{
    PrepareAtLoad() { NQP_GLPrepareEnvironment(); }
} prepareAtLoad;

} // namespace

struct NQPGLContext
{
    QOpenGLContext* gl = nullptr; // null once the application object is gone
    NQPWindow* window = nullptr;
    int interval = 1;
};

namespace {

bool OnWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

// On Wayland a surface takes its place in its window as it is first shown:
// one made before its window was on screen (a palette's, bound before the
// palette is shown), or in a native window the toolkit has since made anew,
// stays outside and is never exposed. Once the window is on screen the
// surface is made again in it, once for each native window.
void KeepInWindow(Surface* s)
{
    if (!s || !s->surface || !s->container || s->surface->isExposed() || !OnWayland()) return;
    QWindow* top = s->container->window()->windowHandle();
    if (!top || !top->isExposed() || !s->container->isVisible() || s->madeIn == top) return;
    if (currentContext && currentContext->window == s->window) {
        if (currentContext->gl) currentContext->gl->doneCurrent();
        currentContext = nullptr;
    }
    ReplaceSurface(s, s->interval);
    s->madeIn = top;
}

// Every context not yet disposed of, so that their toolkit contexts can go
// while the toolkit can still release them.
std::vector<NQPGLContext*>& LiveContexts()
{
    static auto* list = new std::vector<NQPGLContext*>; // never destroyed: records outlive the toolkit
    return *list;
}

// As the application object goes (before its platform does) the toolkit's
// contexts go with it; the records stay until their owners dispose of them.
void ReleaseToolkitContexts()
{
    currentContext = nullptr;
    for (NQPGLContext* c : LiveContexts()) {
        if (!c->gl) continue;
        if (QOpenGLContext::currentContext() == c->gl) c->gl->doneCurrent();
        delete c->gl;
        c->gl = nullptr;
    }
}

void (*modalExposeProc)() = nullptr;

// The program draws its GL windows in its own pass, which a modal dialog's
// loop holds up: meanwhile an uncovered window is drawn here, or it would
// show whatever covered it until the dialog closes.
void DrawBehindModalDialog()
{
    static bool drawing = false;
    if (!modalExposeProc || drawing || !(NQPI_InModalLoop() || QApplication::activeModalWidget())) return;
    drawing = true;
    NQPGLContext* was = currentContext;
    modalExposeProc();
    if (currentContext != was) NQP_GLSetCurrentContext(was);
    drawing = false;
}

} // namespace

void NQP_GLSetModalExposeProc(void (*proc)())
{
    modalExposeProc = proc;
}

void NQP_GLPrepareEnvironment()
{
    if (QCoreApplication::instance()) return;
    // Without a platform given, the X11 one (through XWayland on Wayland),
    // unless only a Wayland display is there.
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool waylandOnly = !(x && *x) && wayland && *wayland;
    setenv("QT_QPA_PLATFORM", waylandOnly ? "wayland" : "xcb", 0);
    setenv("QT_XCB_GL_INTEGRATION", "xcb_glx", 1);
}

const char* NQP_GLPlatformName()
{
    static std::string name;
    name = QGuiApplication::platformName().toStdString();
    return name.c_str();
}

NQPGLContext* NQP_GLNewContext(NQPGLContext* share)
{
    if (!NQP_InitApplication(0, nullptr)) return nullptr;
    static bool watching = false;
    if (!watching) {
        watching = true;
        qAddPostRoutine(ReleaseToolkitContexts);
    }
    auto* c = new NQPGLContext;
    c->gl = new QOpenGLContext;
    c->gl->setFormat(SurfaceWindow::SurfaceFormat(c->interval));
    if (share && share->gl) c->gl->setShareContext(share->gl);
    if (!c->gl->create()) {
        delete c->gl;
        delete c;
        return nullptr;
    }
    LiveContexts().push_back(c);
    return c;
}

void NQP_GLDisposeContext(NQPGLContext* context)
{
    if (!context) return;
    auto& live = LiveContexts();
    live.erase(std::remove(live.begin(), live.end(), context), live.end());
    if (currentContext == context) currentContext = nullptr;
    if (context->gl) {
        if (QOpenGLContext::currentContext() == context->gl) context->gl->doneCurrent();
        delete context->gl;
    }
    delete context;
}

bool NQP_GLSetDrawable(NQPGLContext* context, NQPWindow* window)
{
    if (!context) return false;
    if (!window) {
        context->window = nullptr;
        return true;
    }
    if (!SurfaceFor(window, context->interval)) return false;
    context->window = window;
    return true;
}

NQPWindow* NQP_GLGetDrawable(const NQPGLContext* context)
{
    if (!context || !NQP_IsWindow(context->window)) return nullptr;
    return context->window;
}

bool NQP_GLSetCurrentContext(NQPGLContext* context)
{
    if (!context) {
        if (currentContext && currentContext->gl) currentContext->gl->doneCurrent();
        currentContext = nullptr;
        return true;
    }
    if (!context->gl) return false;
    Surface* s = SurfaceFor(context->window, context->interval);
    if (!s) return false;
    if (s->interval != context->interval) {
        // The interval is part of the surface's format: a new one takes a new surface.
        if (currentContext) currentContext->gl->doneCurrent();
        currentContext = nullptr;
        ReplaceSurface(s, context->interval);
        if (!s->surface) return false;
    }
    if (!context->gl->makeCurrent(s->surface)) return false;
    currentContext = context;
    return true;
}

NQPGLContext* NQP_GLGetCurrentContext()
{
    return currentContext;
}

void NQP_GLSetSwapInterval(NQPGLContext* context, int interval)
{
    if (!context) return;
    interval = interval ? 1 : 0;
    if (context->interval == interval) return;
    context->interval = interval;
    if (currentContext == context) NQP_GLSetCurrentContext(context);
}

int NQP_GLGetSwapInterval(const NQPGLContext* context)
{
    return context ? context->interval : 0;
}

bool NQP_GLSwapBuffers(NQPGLContext* context)
{
    if (!context || !context->gl || !NQP_IsWindow(context->window)) return false;
    Surface* s = FindSurface(context->window);
    KeepInWindow(s);
    if (!s || !s->surface || !s->surface->isExposed()) return false;
    if (QOpenGLContext::currentContext() != context->gl) {
        if (!context->gl->makeCurrent(s->surface)) return false;
        currentContext = context;
    }
    context->gl->swapBuffers(s->surface);
    return true;
}

int NQP_GLWindowWidth(const NQPWindow* window)
{
    NQPRect r = NQP_GetWindowPortBounds(window);
    return r.right - r.left;
}

int NQP_GLWindowHeight(const NQPWindow* window)
{
    NQPRect r = NQP_GetWindowPortBounds(window);
    return r.bottom - r.top;
}

double NQP_GLDevicePixelRatio(const NQPWindow* window)
{
    const Surface* s = FindSurface(window);
    if (s && s->surface) return s->surface->devicePixelRatio();
    if (QWidget* w = NQP_WindowContentWidget(const_cast<NQPWindow*>(window))) return w->devicePixelRatioF();
    return 1.0;
}

bool NQP_GLWindowExposed(const NQPWindow* window)
{
    Surface* s = FindSurface(window);
    KeepInWindow(s);
    return s && s->surface && s->surface->isExposed();
}

uint32_t NQP_GLWindowExposures(const NQPWindow* window)
{
    Surface* s = FindSurface(window);
    KeepInWindow(s);
    return s && s->surface ? s->surface->exposures : 0;
}

// GL contexts bound to windows, their list, the frame protocol and the
// window-keyed interface.
#include "NQ_GLWindows.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "NQ_Dialogs.h"
#include "NQ_Engine.h"
#include "NQ_Globals.h"
#include "NQ_PixMaps.h"
#include "NQ_Preferences.h"
#include "NQ_ProgramUtils.h"
#include "NQ_Startup.h"
#include "NQ_StringUtils.h"
#include "NQP_Events.h"
#include "NQP_GL.h"
#include "NQP_Window.h"
#include "NQ_Windows.h"

// Binds GL contexts to windows and finds them again by window through one list. GLBuildForWindow
// finds or makes a GLContext and runs Init, which creates the platform context, checks GL, makes
// the texture names, clears the window and lists the context last. A frame lies between BeginDraw,
// which resets GL state and sets the letterbox projection, and EndDraw, which swaps;
// currentCONTEXT is set between them. CopyGWorldToWindowTiled draws an off-screen world through
// that letterbox as textured tiles. Dispose undoes it all in the reverse direction: list entry,
// textures, platform context, then the window itself.
std::list<GLContext*>* contextLIST = nullptr;
bool sharingContext = true;
GLContext* sharedContext = nullptr;
GLContext* currentCONTEXT = nullptr;

namespace {

NQPWindow* Plat(WindowRef w)
{
    return PlatformWindow(w);
}

// Content size of a window in logical pixels.
int ContentWidth(WindowRef w)
{
    NQPRect r = NQP_GetWindowContentBounds(Plat(w));
    return r.right - r.left;
}
int ContentHeight(WindowRef w)
{
    NQPRect r = NQP_GetWindowContentBounds(Plat(w));
    return r.bottom - r.top;
}

// The viewport in device pixels: a window manager or a screen change may
// alter the pixel size of a window without a new Init.
void SetDeviceViewport(WindowRef w)
{
    // Window sizes are logical while glViewport wants device pixels: 801 wide at a ratio of 1.25
    // is 1001.25 and rounds to 1001.
    const double ratio = NQP_GLDevicePixelRatio(Plat(w));
    glViewport(0, 0, GLsizei(std::lround(ContentWidth(w) * ratio)),
               GLsizei(std::lround(ContentHeight(w) * ratio)));
}

} // namespace

// Fits a W by H picture into a window at one scale, centred, with bars on the longer side. For 640
// by 480 in 1920 by 1080 the scales are 3 and 2.25; the smaller wins, leaving offX 240 and offY 0.
LetterboxGL Letterbox(int W, int H, int Ww, int Wh)
{
    LetterboxGL b{};
    if (W <= 0 || H <= 0 || Ww <= 0 || Wh <= 0) {
        // Nothing to fit: a one-to-one map keeps the numbers finite.
        b.scale = 1;
    } else {
        const float sx = float(Ww) / float(W);
        const float sy = float(Wh) / float(H);
        b.scale = sx > sy ? sy : sx;
        b.offX = (float(Ww) - float(W) * b.scale) / 2;
        b.offY = (float(Wh) - float(H) * b.scale) / 2;
    }
    // The whole window measured in picture units, bars included: 640 + 480 / 2.25 is 853.33 wide.
    // Clip space is 2 wide, so kx is 2 / 853.33.
    const float sumX = float(W) + 2 * b.offX / b.scale;
    const float sumY = float(H) + 2 * b.offY / b.scale;
    b.kx = sumX != 0 ? float(2.0 / double(sumX)) : 0;
    // Negative, because picture rows count downward and clip space counts upward.
    b.ky = sumY != 0 ? float(-2.0 / double(sumY)) : 0;
    // Moves the picture's middle to the origin. The halves are whole numbers, so an odd width of
    // 641 shifts by 320.
    b.tx = -W / 2;
    b.ty = -H / 2;
    // The translation is multiplied on the right and so acts first. In the example x 0 goes to
    // -320 and then to -0.75, which is 240 pixels into the 1920 wide window.
    b.projection = glm::scale(glm::mat4(1.0f), glm::vec3(b.kx, b.ky, 1.0f));
    b.projection = glm::translate(b.projection, glm::vec3(float(b.tx), float(b.ty), 0.0f));
    return b;
}

// ---- no GL ----------------------------------------------------------------------------------

void (*glUnavailableHOOK)(const GLUnavailableWords& words) = nullptr;

namespace {

// Once a window had its GL, a later refusal is that window's own (one gone
// before it was drawn), not the platform's.
bool glStarted = false;

// Reports a refusal through the hook at most once in a run. While no hook is set nothing is marked
// as told, so a hook set later still hears of the next failure.
void TellGLUnavailable(SInt32 glewError)
{
    static bool told = false;
    if (told || glStarted || !glUnavailableHOOK) return;
    told = true;
    glUnavailableHOOK(DescribeGLUnavailable(glewError, NQP_GLPlatformName()));
}

} // namespace

// Builds the two sentences of the message separately: the remedy follows from the platform's name
// alone, the reason from the error code, with the platform named where it helps.
GLUnavailableWords DescribeGLUnavailable(SInt32 glewError, const std::string& platform)
{
    GLUnavailableWords w;
    const std::string set = "QT_QPA_PLATFORM=" + platform;
    // The way out depends on where the editor stands: on Wayland, X through
    // XWayland; on X, the system's GL drivers; elsewhere, either desktop.
    const std::string toX =
        "Set QT_QPA_PLATFORM=xcb to run the editor through XWayland, then start it again.";
    const std::string drivers =
        "Install the Mesa GL drivers (the package libgl1-mesa-dri) or your graphics card's, "
        "or on a Wayland desktop set QT_QPA_PLATFORM=wayland, then start the editor again.";
    const std::string either = "Set QT_QPA_PLATFORM=xcb (an X desktop, or XWayland on a Wayland desktop) or "
                               "QT_QPA_PLATFORM=wayland (a Wayland desktop), then start the editor again.";
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    const bool wayland = platform.rfind("wayland", 0) == 0; // "wayland", "wayland-egl"
    w.whatToSet = wayland ? toX : platform == "xcb" ? drivers : either;
    switch (glewError) {
    case kGLNoContext:
        w.why = wayland
                    ? "The Wayland desktop gives the editor no OpenGL (through EGL) to draw its windows with."
                : platform == "xcb"
                    ? "The X display gives the editor no OpenGL (through GLX) to draw its windows with."
                    : "With " + set + " the editor gets no OpenGL to draw its windows with.";
        break;
    case GLEW_ERROR_NO_GL_VERSION:
        w.why = "The OpenGL the editor was given (" + set + ") does not say its version.";
        break;
    case GLEW_ERROR_GL_VERSION_10_ONLY:
        w.why = "The OpenGL the editor was given (" + set + ") is version 1.0; the editor needs 2.1.";
        break;
    case GLEW_ERROR_GLX_VERSION_11_ONLY:
        w.why = "The X display's GLX is older than version 1.2, which the editor needs.";
        break;
    // Codes without a case of their own count as a failure to build the shader programs.
    default:
        w.why = "The OpenGL the editor was given (" + set + ") cannot build the programs it draws with.";
        break;
    }
    return w;
}

// ---- GLContext -----------------------------------------------------------------------------

GLContext::GLContext()
    : aglContext(nullptr), window(nullptr), width(0), height(0), textures(nullptr), vblSync(1)
{
    clearColor.SetBright(1);
}

GLContext::~GLContext()
{
    Dispose();
}

int GLContext::WindowWidth() const
{
    // Without a context both sizes are 0, which Letterbox answers with its one-to-one map.
    return aglContext ? ContentWidth(window) : 0;
}

int GLContext::WindowHeight() const
{
    return aglContext ? ContentHeight(window) : 0;
}

// Can run again on a context that is already set up: the platform context and the textures are
// kept, while the size, viewport and drawable are renewed. After a failure the platform context is
// gone but the window field is still set; GLBuildForWindow deals with that.
bool GLContext::Init(WindowRef newWindow, int w, int h, UInt8 textureFlag)
{
    window = newWindow;
    if (!aglContext) {
        AGLContext share = nullptr;
        GLContext* shared = GLGetSharedContext();
        // Sharing lets the new context use the texture names of the shared one. While no context
        // is set or listed, share stays null and the new context stands alone.
        if (GLSharingContext() && shared) share = shared->aglContext;
        aglContext = SetupAGL(window, share);
    }
    if (!aglContext) {
        TellGLUnavailable(kGLNoContext);
        return false;
    }

    // Needs a current context, which SetupAGL leaves behind when it has just made one.
    const SInt32 err = InitOpenGL();
    if (err != 0) {
        TellGLUnavailable(err);
        CleanupAGL(aglContext);
        aglContext = nullptr;
        return false;
    }

    if (textureFlag && !textures) {
        // The names start as zeros. If memory runs out, Init still succeeds, and a tiled copy
        // given null textures draws nothing.
        textures = new (std::nothrow) GLuint[kContextTextureCount]();
        if (textures) {
            // An error left by an earlier call would otherwise be read below and taken for a
            // failure of glGenTextures.
            DrainGLErrors();
            glGenTextures(kContextTextureCount, textures);
            if (glGetError() != GL_NO_ERROR) {
                delete[] textures;
                textures = nullptr;
                CleanupAGL(aglContext);
                aglContext = nullptr;
                return false;
            }
        }
    }

    // Repeated after SetupAGL because a second Init skips that call, and the clear below has to
    // reach this window.
    NQP_GLSetDrawable(aglContext, Plat(window));
    NQP_GLSetCurrentContext(aglContext);

    // A negative size means the window's own content size. BeginDraw treats a negative size
    // differently and keeps the size it has.
    if (w < 0 || h < 0) {
        width = ContentWidth(window);
        height = ContentHeight(window);
    } else {
        width = w;
        height = h;
    }

    SetDeviceViewport(window);
    // A scissor box left from an earlier frame would keep part of the window uncleared.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(clearColor.red, clearColor.green, clearColor.blue, clearColor.alpha);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Brings the cleared buffer to the screen, so the window shows the clear colour until the
    // first frame.
    NQP_GLSwapBuffers(aglContext);

    // Listed only once the steps above have succeeded, so a context whose first Init failed cannot
    // be found by window.
    GLAddContext(this);
    glStarted = true;
    return true;
}

// Starts a frame: binds the context to its window and puts GL into a known state, since code that
// drew before may have left other settings. Width and height are the logical picture size, which
// may differ from the window's; the letterbox makes up the difference.
void GLContext::BeginDraw(int w, int h)
{
    // Returns before currentCONTEXT is set, so after this GLGetContext does not name this context.
    if (!aglContext) return;
    if (w >= 0 && h >= 0) {
        width = w;
        height = h;
    }
    // Uses logical window sizes although the viewport is in device pixels; both sides grow by the
    // same ratio, so the fit is unchanged.
    const LetterboxGL box = Letterbox(width, height, WindowWidth(), WindowHeight());

    // The drawable and the current context are switched only when they differ, which spares the
    // platform a rebind on each frame. Both must be right before the GL calls that follow.
    if (NQP_GLGetDrawable(aglContext) != Plat(window)) NQP_GLSetDrawable(aglContext, Plat(window));
    NQP_GLSetSwapInterval(aglContext, vblSync ? 1 : 0);
    if (NQP_GLGetCurrentContext() != aglContext) NQP_GLSetCurrentContext(aglContext);

    SetDeviceViewport(window);

    for (GLenum cap : {GL_ALPHA_TEST, GL_BLEND, GL_DEPTH_TEST, GL_DITHER, GL_FOG, GL_LIGHTING, GL_LOGIC_OP,
                       GL_STENCIL_TEST, GL_TEXTURE_1D, GL_TEXTURE_2D})
        glDisable(cap);
    // Unit scales and zero biases keep pixel uploads unchanged; a leftover value would tint them.
    glPixelTransferi(GL_MAP_COLOR, GL_FALSE);
    glPixelTransferf(GL_RED_SCALE, 1.0f);
    glPixelTransferf(GL_GREEN_SCALE, 1.0f);
    glPixelTransferf(GL_BLUE_SCALE, 1.0f);
    glPixelTransferf(GL_ALPHA_SCALE, 1.0f);
    glPixelTransferf(GL_RED_BIAS, 0.0f);
    glPixelTransferf(GL_GREEN_BIAS, 0.0f);
    glPixelTransferf(GL_BLUE_BIAS, 0.0f);
    glPixelTransferf(GL_ALPHA_BIAS, 0.0f);
    // The imaging subset exists only with its extension; elsewhere each call
    // would raise GL_INVALID_ENUM every frame.
    if (HasGLExtension("GL_ARB_imaging")) {
        for (GLenum cap : {GL_CONVOLUTION_1D, GL_CONVOLUTION_2D, GL_SEPARABLE_2D, GL_HISTOGRAM, GL_MINMAX})
            glDisable(cap);
    }
    glDisable(GL_TEXTURE_3D);
    glClearColor(clearColor.red, clearColor.green, clearColor.blue, clearColor.alpha);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glShadeModel(GL_FLAT);
    // Lets rows of uploaded pixels begin at any byte; GL's default of 4 would misread tightly
    // packed rows of odd length.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // The letterbox goes to the toolkit's own projection, while the fixed-function one was set to
    // identity above. Fixed-function drawing therefore has to load it first, as
    // CopyGWorldToWindowTiled does.
    SetProjectionMatrixGL(glm::value_ptr(box.projection));
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRasterPos2i(0, height);
    glPixelZoom(1.0f, 1.0f);
    // The order is top, left, bottom, right, in picture units.
    ClipRectGL(Rect{0, 0, SInt16(height), SInt16(width)});
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);

    // Set last, when the state above is ready for drawing. EndDraw clears it again.
    currentCONTEXT = this;
}

void GLContext::EndDraw()
{
    if (aglContext) NQP_GLSwapBuffers(aglContext);
    currentCONTEXT = nullptr;
}

// Takes the context down and then its window too. Pointers are cleared on the way, so a second
// call, such as the destructor's after an explicit Dispose, finds nothing to do.
void GLContext::Dispose()
{
    if (aglContext) {
        // Leaves the list first, so a search by window no longer finds a context that is half
        // taken down.
        GLRemoveContext(this);
        // The names have to be deleted before CleanupAGL, which leaves no context current to
        // delete them in.
        if (textures) {
            // Without a current context (at exit) the names go with the context.
            if (!shuttingDown && NQP_GLGetCurrentContext()) glDeleteTextures(kContextTextureCount, textures);
            delete[] textures;
            textures = nullptr;
        }
        CleanupAGL(aglContext);
        aglContext = nullptr;
    }
    if (currentCONTEXT == this) currentCONTEXT = nullptr;
    if (window) {
        // During shut-down the toolkit takes its windows down itself.
        if (!shuttingDown) NQP_DisposeWindow(Plat(window));
        window = nullptr;
    }
}

void GLWindow::Hide()
{
    NQP_HideWindow(PlatformWindow(context.Window()));
}

void GLWindow::Show()
{
    NQP_ShowWindow(PlatformWindow(context.Window()));
}

// ---- the list of contexts ---------------------------------------------------------------

void InitContextList()
{
    // Called at the start of the list functions, so the list exists whichever of them runs first.
    if (contextLIST) return;
    contextLIST = new (std::nothrow) std::list<GLContext*>;
    if (!contextLIST) ErrorDialog("Couldn't init context list", kEmptyStr, 0, 1);
}

bool GLAddContext(GLContext* context)
{
    InitContextList();
    // Adds a context once, however often Init runs on it.
    if (std::find(contextLIST->begin(), contextLIST->end(), context) == contextLIST->end())
        contextLIST->push_back(context);
    return true;
}

bool GLRemoveContext(GLContext* context)
{
    InitContextList();
    // The size before and after tells whether the context was listed.
    const size_t before = contextLIST->size();
    contextLIST->remove(context);
    return contextLIST->size() != before;
}

bool GLIsContext(GLContext* context)
{
    InitContextList();
    return std::find(contextLIST->begin(), contextLIST->end(), context) != contextLIST->end();
}

GLContext* GLFindContext(WindowRef window)
{
    InitContextList();
    for (GLContext* c : *contextLIST)
        if (c->Window() == window) return c;
    return nullptr;
}

GLContext* GLFirstContext()
{
    InitContextList();
    return contextLIST->empty() ? nullptr : contextLIST->front();
}

// Steps through the list after GLFirstContext; null at the end or for a context that is not
// listed. A loop that deletes contexts has to ask for the next one before deleting.
GLContext* GLNextContext(GLContext* context)
{
    InitContextList();
    auto it = std::find(contextLIST->begin(), contextLIST->end(), context);
    // The iterator is advanced only after the test for not found, since moving past the end is not
    // allowed.
    if (it == contextLIST->end() || ++it == contextLIST->end()) return nullptr;
    return *it;
}

void GLShareContext(bool share)
{
    sharingContext = share;
}

bool GLSharingContext()
{
    return sharingContext;
}

void GLSetSharedContext(GLContext* context)
{
    // Null chooses the oldest listed context, and stays null while the list is empty.
    sharedContext = context ? context : GLFirstContext();
}

GLContext* GLGetSharedContext()
{
    // Chosen at the first request, and tried again on later ones for as long as none was found.
    if (!sharedContext) GLSetSharedContext(nullptr);
    return sharedContext;
}

GLContext* GLGetContext()
{
    return currentCONTEXT;
}

// Makes a context and attaches it to the window. On success it is left current, which Init counts
// on for its GL calls; on failure it is disposed of and null returned.
AGLContext SetupAGL(WindowRef window, AGLContext share)
{
    AGLContext context = NQP_GLNewContext(share);
    if (!context) return nullptr;
    if (!NQP_GLSetDrawable(context, Plat(window)) || !NQP_GLSetCurrentContext(context)) {
        NQP_GLDisposeContext(context);
        return nullptr;
    }
    return context;
}

// Leaves no context current, whichever one was before, so GL work in another window needs its
// BeginDraw first.
void CleanupAGL(AGLContext context)
{
    if (!context) return;
    // Also at shut-down: the platform releases what the toolkit still holds.
    NQP_GLSetCurrentContext(nullptr);
    NQP_GLDisposeContext(context);
}

// ---- window-keyed interface ---------------------------------------------------------------

namespace {

// Null stands for the main window throughout the functions below; before InitWindowGL has set
// mainWIND it stays null, and Find then gives null.
WindowRef Resolve(WindowRef window)
{
    return window ? window : mainWIND;
}

GLContext* Find(WindowRef window)
{
    window = Resolve(window);
    return window ? GLFindContext(window) : nullptr;
}

} // namespace

// Gives the window's context, initialised again if it was already listed, or null. A null window
// means the main one.
GLContext* GLBuildForWindow(WindowRef window, int width, int height, UInt8 textureFlag)
{
    window = Resolve(window);
    if (!window) return nullptr;
    GLContext* context = GLFindContext(window);
    if (!context) {
        context = new GLContext;
        context->clearColor.SetBright(0);
    }
    if (context->Init(window, width, height, textureFlag)) return context;
    // A context already in the list stays there when a renewed Init fails, because others may hold
    // a pointer to it; a fresh one is deleted.
    if (!GLIsContext(context)) {
        // Not listed, so nothing else can reach it; keep its window for its owner.
        context->window = nullptr;
        delete context;
    }
    return nullptr;
}

void GLBeginDraw(WindowRef window, int width, int height)
{
    if (GLContext* c = Find(window)) c->BeginDraw(width, height);
}

void GLEndDraw(WindowRef window)
{
    if (GLContext* c = Find(window)) c->EndDraw();
}

void GLDisposeForWindow(WindowRef window)
{
    // The destructor runs Dispose, so this closes the window as well as its context.
    if (GLContext* c = Find(window)) delete c;
}

bool VBLSyncEnabled(WindowRef window)
{
    GLContext* c = Find(window);
    // A window without a context answers true, the same as a new context's setting.
    return c ? c->VBLSyncEnabled() != 0 : true;
}

void EnableVBLSync(WindowRef window)
{
    if (GLContext* c = Find(window)) c->EnableVBLSync();
}

void DisableVBLSync(WindowRef window)
{
    if (GLContext* c = Find(window)) c->DisableVBLSync();
}

// Draws into whichever context is current and does not switch to the window's own, so it belongs
// between GLBeginDraw and GLEndDraw for that window.
void GLCopyGWorldToWindow(GWorldPtr world, WindowRef window)
{
    GLContext* c = Find(window);
    if (!c) return;
    CopyGWorldToWindowTiled(world, Resolve(window), c->Texture());
}

// Uploads the part of a pixel block that lies inside the bound texture. GL refuses a block
// reaching over an edge as a whole, so it is cut here first.
void glTexSubImage2DClipped(GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height,
                            GLenum format, GLenum type, const void* pixels)
{
    GLint tw = 0, th = 0;
    glGetTexLevelParameteriv(target, level, GL_TEXTURE_WIDTH, &tw);
    glGetTexLevelParameteriv(target, level, GL_TEXTURE_HEIGHT, &th);
    if (x >= tw || y >= th) return;
    // The source pointer is moved in bytes, so the pixel size is needed: 2 for the 1-5-5-5 type, 4
    // for other types.
    const int bpp = type == GL_UNSIGNED_SHORT_1_5_5_5_REV ? 2 : 4;
    GLint rowLength = 0;
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
    const UInt8* p = static_cast<const UInt8*>(pixels);
    if (x + width > tw) width = tw - x;
    if (y + height > th) height = th - y;
    // Columns left of the texture are skipped in the source: x -3 with width 10 and 4 bytes per
    // pixel moves p by 12 and leaves width 7 at x 0.
    if (x < 0) {
        p += ptrdiff_t(-x) * bpp;
        width += x;
        x = 0;
    }
    if (y < 0) {
        p += ptrdiff_t(-y) * (rowLength ? rowLength : width) * bpp;
        height += y;
        y = 0;
    }
    if (width <= 0 || height <= 0) return;
    glTexSubImage2D(target, level, x, y, width, height, format, type, p);
}

// Draws an off-screen world into the window as a grid of textures, then blackens the bars around
// it. The textures array has to hold kContextTextureCount names.
void CopyGWorldToWindowTiled(GWorldPtr world, WindowRef window, GLuint* textures)
{
    if (!world || !window || !textures) return;
    const PixMap& map = world->pixMap;
    const int worldW = map.bounds.right - map.bounds.left;
    const int worldH = map.bounds.bottom - map.bounds.top;
    const int winW = ContentWidth(window);
    const int winH = ContentHeight(window);

    glLoadIdentity();
    const LetterboxGL box = Letterbox(worldW, worldH, winW, winH);
    SetProjectionMatrixGL(glm::value_ptr(box.projection));
    // The tiles and bands are fixed-function quads: they need the letterbox in
    // the fixed-function projection too, and no program in use.
    GLint matrixMode = GL_MODELVIEW;
    // The matrix mode is read and put back, so the caller goes on with the matrix it had selected.
    glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(glm::value_ptr(box.projection));
    glMatrixMode(GLenum(matrixMode));
    // Remembered here and put in use again at the end.
    const SInt32 program = GetShaderByID();
    if (program) SetShaderByID(0);

    if (!(worldW == winW && worldH == winH) && worldW > 0 && worldH > 0 && map.baseAddr) {
        // A depth of 16 is read as 1-5-5-5 pixels, other depths as four bytes per pixel.
        const bool sixteen = map.pixelSize == 16;
        const int bpp = sixteen ? 2 : 4;
        const GLenum type = sixteen ? GL_UNSIGNED_SHORT_1_5_5_5_REV : GL_UNSIGNED_INT_8_8_8_8_REV;
        const GLint internal = sixteen ? GL_RGB5 : GL_RGBA8;
        const int tileW = std::min(256, PowBaseTwo(NextLogTwo(worldW)));
        const int tileH = std::min(256, PowBaseTwo(NextLogTwo(worldH)));
        // A tile shows two texels less than it holds, leaving a border on both sides. Linear
        // filtering reads across the edge of a quad, and without the neighbours' pixels there the
        // seams would show.
        const int innerW = std::max(1, tileW - 2);
        const int innerH = std::max(1, tileH - 2);
        // Start of the last column. With tiles of 256, innerW is 254 and a world 640 wide gives
        // 508, so columns start at 0, 254 and 508. For a width of 508 the loop's second test drops
        // the column that would be empty.
        const int lastX = worldW / innerW * innerW;
        const int lastY = worldH / innerH * innerH;

        glEnable(GL_TEXTURE_2D);
        // Counted in pixels. A tile takes only part of a world row, so GL has to be told how far
        // apart the rows lie.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, map.rowBytes / bpp);
        int tile = 0;
        for (int y = 0; y <= lastY && y < worldH; y += innerH) {
            for (int x = 0; x <= lastX && x < worldW; x += innerW) {
                // The context has 64 names: a larger world shows its first 64 tiles.
                if (tile >= kContextTextureCount) break;
                glBindTexture(GL_TEXTURE_2D, textures[tile++]);
                glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
                // Only sets aside storage. A tile at the right or bottom edge may be filled in
                // part, and its quad covers just that part.
                glTexImage2D(GL_TEXTURE_2D, 0, internal, tileW, tileH, 0, GL_BGRA, type, nullptr);
                // The interior with one texel of neighbouring pixels where the world has them.
                const int srcX = std::max(0, x - 1);
                const int srcY = std::max(0, y - 1);
                // The first column has no left neighbour and takes one texel less. At x 254 the
                // copy starts at 253 and takes 256 pixels; at x 508 in a world 640 wide it starts
                // at 507 and takes the remaining 133.
                const int copyW = std::min(worldW - srcX, x == 0 ? innerW + 1 : innerW + 2);
                const int copyH = std::min(worldH - srcY, y == 0 ? innerH + 1 : innerH + 2);
                const UInt8* src = static_cast<const UInt8*>(map.baseAddr) + ptrdiff_t(srcY) * map.rowBytes +
                                   ptrdiff_t(srcX) * bpp;
                glTexSubImage2DClipped(GL_TEXTURE_2D, 0, 0, 0, copyW, copyH, GL_BGRA, type, src);
                // Texture coordinates of the interior within the tile.
                const float u0 = float(x == 0 ? 0 : 1) / float(tileW);
                const float v0 = float(y == 0 ? 0 : 1) / float(tileH);
                // The last tile draws only what is left: at x 508 of 640 qw is 132, and u runs
                // from 1/256 to 133/256, past the border texel.
                const int qw = std::min(innerW, worldW - x);
                const int qh = std::min(innerH, worldH - y);
                const float u1 = u0 + float(qw) / float(tileW);
                const float v1 = v0 + float(qh) / float(tileH);
                glBegin(GL_QUADS);
                glTexCoord2f(u0, v0);
                glVertex2f(float(x), float(y));
                glTexCoord2f(u1, v0);
                glVertex2f(float(x + qw), float(y));
                glTexCoord2f(u1, v1);
                glVertex2f(float(x + qw), float(y + qh));
                glTexCoord2f(u0, v1);
                glVertex2f(float(x), float(y + qh));
                glEnd();
            }
            // The break above leaves only the inner loop; this one ends the rows too.
            if (tile >= kContextTextureCount) break;
        }
        // The row length is global state, and a later upload with another width would read the
        // wrong rows.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glDisable(GL_TEXTURE_2D);

        // Keeps the black colour set for the bands from reaching later drawing.
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glColor4f(0, 0, 0, 1);
        const float fw = float(worldW), fh = float(worldH), ww = float(winW), wh = float(winH);
        auto band = [](float l, float t, float r, float b) {
            glBegin(GL_QUADS);
            glVertex2f(l, t);
            glVertex2f(r, t);
            glVertex2f(r, b);
            glVertex2f(l, b);
            glEnd();
        };
        // The bands are in world units and drawn after the tiles. Each reaches half a unit into
        // the picture, covering its edge so that no gap shows beside the bar.
        band(-ww, -wh, 0.5f, wh);     // left
        band(-ww, -wh, ww, 0.5f);     // top
        band(fw - 0.5f, -wh, ww, wh); // right
        band(-ww, fh - 0.5f, ww, wh); // bottom
        glPopAttrib();
    }
    glRasterPos2i(0, worldH);
    glPixelZoom(1.0f, 1.0f);
    // Program 0 was in use if nothing was remembered, and it still is.
    if (program) SetShaderByID(program);
}

// ---- the engine's main window -------------------------------------------------------------

namespace {

// The zoom box of the main window: zooming out covers the screen, zooming
// in gives the window back. An event without a part code changes nothing.
int32_t ZoomEventHandler(NQPTarget*, const NQPEvent* event, void*)
{
    // Both window and engine are told: the window changes its size, and FullScreenMode receives 1
    // or 0.
    if (event->part != kNQPInDesk) {
        const bool on = event->part == kNQPInZoomOut;
        NQP_SetWindowFullScreen(event->window, on);
        FullScreenMode(on ? 1 : 0);
    }
    return kNQPEventNotHandled;
}

} // namespace

// Makes the main window, fills it with the background colour, shows it and builds its GL context.
// The order matters: mainWIND has to be set before painting and before the context, which are both
// keyed by it.
void InitWindowGL(SInt16 width, SInt16 height)
{
    // A size already present in windowSIZE wins over the argument, separately for width and
    // height; 0 means not set.
    if (windowSIZE.h == 0) windowSIZE.h = width;
    if (windowSIZE.v == 0) windowSIZE.v = height;
    // The logical picture has the game's size, whatever the window's. BeginDraw's letterbox fits
    // one into the other.
    mainRECT = Rect{0, 0, APPL.gameSize.height, APPL.gameSize.width};
    const NQPRect screen = NQP_MainDevice()->bounds;
    rectW = windowSIZE.h;
    rectH = windowSIZE.v;
    // Centres the window on the main screen: a screen from 0 to 1920 and a width of 1280 give 320.
    // Adding screen.left keeps this right for a screen that does not start at 0.
    offsH = SInt16(screen.left + (screen.right - screen.left - rectW) / 2);
    offsV = SInt16(screen.top + (screen.bottom - screen.top - rectH) / 2);
    windowCORN = Point{offsV, offsH};
    NQPWindow* w =
        NQP_NewWindow(offsH, offsV, rectW, rectH, 32, kNQPWindowHasCloseBox | kNQPWindowHasZoomBox);
    // Without a window mainWIND is left as it was, and no context is built.
    if (!w) {
        ErrorDialog("BuildGLForWindow()", kEmptyStr, 0, 1);
        return;
    }
    mainWIND = EngineWindow(w);
    NQP_InstallEventHandler(NQP_GetWindowTarget(w), kNQPClassWindow, kNQPWindowZoom, ZoomEventHandler,
                            nullptr);
    NQP_SetWindowTitle(w, Str(APPL.name));
    // The content starts in the program's background colour.
    PushPort();
    // Painting goes through the port, so the current one is pushed before and popped after, and
    // the foreground colour is put back to black.
    SetPort_Window(mainWIND);
    RGBForeColor(&APPL.backgroundColor);
    PaintRect(&mainRECT);
    RGBForeColor(&blackRGB);
    PopPort();
    NQP_ShowWindow(w);
    // Passes the game's size rather than the window's, and asks for the texture names that the
    // tiled copy needs. On failure the window stays open, but the full-screen preference is not
    // applied.
    if (!GLBuildForWindow(mainWIND, mainRECT.right - mainRECT.left, mainRECT.bottom - mainRECT.top, 1)) {
        ErrorDialog("BuildGLForWindow()", kEmptyStr, 0, 1);
        return;
    }
    LockWindow(mainWIND);
    FullScreenMode(mainPREFS.FullScreen() ? 255 : 0);
}

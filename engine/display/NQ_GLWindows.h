// GL drawing surfaces: a window with one rendering context, the list of
// contexts with the shared one, the letterboxed frame protocol, the palette
// window base, and the window-keyed interface of a game-style main window.
#pragma once

#include <list>
#include <string>

#include "NQ_OpenGL.h"
#include "NQ_PlatformTypes.h"
#include "NQ_Types.h"

struct NQPGLContext;
typedef NQPGLContext* AGLContext;

class GLContext
{
  public:
    RGBAColorF clearColor;
    AGLContext aglContext;
    WindowRef window;
    SInt32 width;
    SInt32 height;
    GLuint* textures; // 64 names for the tiled copy, or null
    UInt8 vblSync;

    GLContext();
    ~GLContext();
    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

    bool Init(WindowRef window, int width, int height, UInt8 textureFlag);
    void BeginDraw(int width, int height);
    void EndDraw();
    void Dispose();

    AGLContext Context() const { return aglContext; }
    WindowRef Window() const { return window; }
    GLuint* Texture() const { return textures; }
    SInt32 Width() const { return width; }
    SInt32 Height() const { return height; }
    int WindowWidth() const;
    int WindowHeight() const;
    void EnableVBLSync() { vblSync = 1; }
    void DisableVBLSync() { vblSync = 0; }
    UInt8 VBLSyncEnabled() const { return vblSync; }
};

class GLWindow
{
  public:
    GLContext context;

    void Hide();
    void Show();
};

constexpr int kContextTextureCount = 64;

// Why a window got no GL and what the designer can set to get it, in words.
// `glewError` is InitOpenGL's answer, or kGLNoContext when the toolkit made
// no context; `platform` is the toolkit's platform ("xcb", "wayland", ...).
constexpr SInt32 kGLNoContext = -2;
struct GLUnavailableWords
{
    std::string why, whatToSet;
};
GLUnavailableWords DescribeGLUnavailable(SInt32 glewError, const std::string& platform);
// Called (once) when a window cannot get its GL before any window had it;
// null: the window is only refused. The program sets it to tell the designer
// and end.
extern void (*glUnavailableHOOK)(const GLUnavailableWords& words);

// The letterbox of a logical area in a window: the uniform scale, the bands
// and the projection that centres the area, y downward.
struct LetterboxGL
{
    float scale, offX, offY, kx, ky;
    int tx, ty;
    glm::mat4 projection;
};
LetterboxGL Letterbox(int logicalWidth, int logicalHeight, int windowWidth, int windowHeight);

// ---- the list of contexts ---------------------------------------------------------------

extern std::list<GLContext*>* contextLIST;
extern bool sharingContext;
extern GLContext* sharedContext;
extern GLContext* currentCONTEXT;

void InitContextList();
bool GLAddContext(GLContext* context);
bool GLRemoveContext(GLContext* context);
bool GLIsContext(GLContext* context);
GLContext* GLFindContext(WindowRef window);
GLContext* GLFirstContext();
GLContext* GLNextContext(GLContext* context);
void GLShareContext(bool share);
bool GLSharingContext();
void GLSetSharedContext(GLContext* context);
GLContext* GLGetSharedContext();
GLContext* GLGetContext();

AGLContext SetupAGL(WindowRef window, AGLContext share);
void CleanupAGL(AGLContext context);

// ---- window-keyed interface (null window: the engine's main window) ------------------------

GLContext* GLBuildForWindow(WindowRef window, int width, int height, UInt8 textureFlag);
void GLBeginDraw(WindowRef window, int width, int height);
void GLEndDraw(WindowRef window);
void GLDisposeForWindow(WindowRef window);
bool VBLSyncEnabled(WindowRef window);
void EnableVBLSync(WindowRef window);
void DisableVBLSync(WindowRef window);
void GLCopyGWorldToWindow(GWorldPtr world, WindowRef window);
void CopyGWorldToWindowTiled(GWorldPtr world, WindowRef window, GLuint* textures);
void glTexSubImage2DClipped(GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height,
                            GLenum format, GLenum type, const void* pixels);

// The engine's full-window set-up of a game-style main window.
void InitWindowGL(SInt16 width, SInt16 height);

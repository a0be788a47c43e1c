// OpenGL rendering contexts that draw into the content of a window.
// Compatibility-profile 2.1 contexts with depth 24 and stencil 8, all in one
// share group, on GLX (X11) or EGL (Wayland). No toolkit or GL header is
// included here.
#pragma once

#include <cstdint>

#include "NQP_Types.h"

struct NQPGLContext;

// Chooses the toolkit's platform when the environment gives none: X11 with
// its GLX integration (XWayland on a Wayland desktop), or Wayland where there
// is no X display. A platform given by the environment is kept. Runs before
// the application object exists (also from a static initialiser); later
// calls change nothing.
void NQP_GLPrepareEnvironment();

// The toolkit's platform the windows are on ("xcb", "wayland", "offscreen"...).
const char* NQP_GLPlatformName();

// A new context sharing its objects with `share` (null: none). Null when the
// GL cannot make one.
NQPGLContext* NQP_GLNewContext(NQPGLContext* share);
// Leaves nothing current when the context is current, then releases it. Safe
// at any time: as the application object goes, the toolkit's contexts go with
// it, and a record disposed of later only frees itself.
void NQP_GLDisposeContext(NQPGLContext* context);

// Binds the context to the content of a window. The window's native surface
// is made at once, so the context can draw before the window is shown.
bool NQP_GLSetDrawable(NQPGLContext* context, NQPWindow* window);
// The window bound, or null (also after the window was disposed of).
NQPWindow* NQP_GLGetDrawable(const NQPGLContext* context);
// Makes the context current on its window; null makes no context current.
bool NQP_GLSetCurrentContext(NQPGLContext* context);
NQPGLContext* NQP_GLGetCurrentContext();
// 1: swaps wait for the vertical blank; 0: they do not. Applied through the
// surface's format.
void NQP_GLSetSwapInterval(NQPGLContext* context, int interval);
int NQP_GLGetSwapInterval(const NQPGLContext* context);
// The program's drawing of its GL windows, called when the window system
// exposes one of them while a modal dialog runs its own loop (the program's
// pass, which draws them otherwise, waits for the dialog). The context
// current before the call is current again after it. Null: none.
void NQP_GLSetModalExposeProc(void (*proc)());
// Shows the back buffer. Skipped (false) while the window is not exposed.
bool NQP_GLSwapBuffers(NQPGLContext* context);

// The content size of a window in logical pixels, and its device-pixel ratio.
int NQP_GLWindowWidth(const NQPWindow* window);
int NQP_GLWindowHeight(const NQPWindow* window);
double NQP_GLDevicePixelRatio(const NQPWindow* window);
// Whether the window's GL surface is on screen.
bool NQP_GLWindowExposed(const NQPWindow* window);
// How many times the window system has exposed the surface (shown it, or
// uncovered part of it): what it showed may need drawing again.
uint32_t NQP_GLWindowExposures(const NQPWindow* window);

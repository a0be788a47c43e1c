// Drawing ports without the window system: the current port and device, and
// the ports of the windows that exist. The window code registers each
// window's port as it makes the window and tells when it goes, so drawing
// code finds a window's port, and sends it to the screen, without depending
// on the window system.
#pragma once

#include "NQP_Types.h"

// The current drawing port and device.
void NQP_SetGWorld(NQPPort* port, NQPDevice* device);
void NQP_GetGWorld(NQPPort** port, NQPDevice** device);
// Told the port of each window being disposed of, once the platform has made
// it no longer current: the engine keeps no saved port that names it.
typedef void (*NQPPortGoneProc)(NQPPort* port);
void NQP_SetPortGoneProc(NQPPortGoneProc proc);

// The port of a window that exists (null for none), and the window port that
// draws into a pixel map (null when no window's does).
NQPPort* NQP_PortOfWindow(const NQPWindow* window);
NQPPort* NQP_WindowPortOfMap(const NQPPixMap* map);
// Repaints the rectangle of a window's port (null: the whole port) from its
// pixel map; nothing for a port that is no window's.
void NQP_FlushPort(NQPPort* port, const NQPRect* rect);

// For the window code: a window's port from its making (with how it reaches
// the screen) to its disposal, when it stops being current and the gone
// procedure is told.
typedef void (*NQPFlushPortProc)(NQPPort* port, const NQPRect* rect);
void NQP_AddWindowPort(NQPPort* port, NQPFlushPortProc flush);
void NQP_RemoveWindowPort(NQPPort* port);

/*
 * Keeps one process-wide record of the current port and device, beside a list that pairs window
 * ports with their flush procedures. Lookups and flushes walk that list, so a window port is found
 * only between its add and its remove. The pointers are borrowed: a listed port must stay alive,
 * because the searches read through it.
 */
#include "NQP_Ports.h"

#include <algorithm>
#include <vector>

namespace {

struct WindowPort
{
    NQPPort* port;
    NQPFlushPortProc flush;
};

struct Ports
{
    NQPPort* current = nullptr;
    NQPDevice* device = nullptr;
    NQPPortGoneProc gone = nullptr;
    std::vector<WindowPort> windows;
};

Ports& P()
{
    static Ports ports;
    return ports;
}

const WindowPort* Find(const NQPPort* port)
{
    // The result points into the vector, so it is good only until the next add or remove.
    for (const WindowPort& w : P().windows)
        if (w.port == port) return &w;
    return nullptr;
}

} // namespace

void NQP_SetGWorld(NQPPort* port, NQPDevice* device)
{
    P().current = port;
    P().device = device;
}

void NQP_GetGWorld(NQPPort** port, NQPDevice** device)
{
    if (port) *port = P().current;
    if (device) *device = P().device;
}

void NQP_SetPortGoneProc(NQPPortGoneProc proc)
{
    P().gone = proc;
}

NQPPort* NQP_PortOfWindow(const NQPWindow* window)
{
    if (!window) return nullptr;
    for (const WindowPort& w : P().windows)
        if (w.port->window == window) return w.port;
    return nullptr;
}

NQPPort* NQP_WindowPortOfMap(const NQPPixMap* map)
{
    if (!map) return nullptr;
    for (const WindowPort& w : P().windows)
        if (&w.port->pixMap == map) return w.port;
    return nullptr;
}

void NQP_FlushPort(NQPPort* port, const NQPRect* rect)
{
    if (const WindowPort* w = Find(port))
        if (w->flush) w->flush(port, rect);
}

void NQP_AddWindowPort(NQPPort* port, NQPFlushPortProc flush)
{
    // Adding a port twice keeps its first flush procedure.
    if (!port || Find(port)) return;
    P().windows.push_back(WindowPort{port, flush});
}

void NQP_RemoveWindowPort(NQPPort* port)
{
    Ports& p = P();
    p.windows.erase(std::remove_if(p.windows.begin(), p.windows.end(),
                                   [port](const WindowPort& w) { return w.port == port; }),
                    p.windows.end());
    // Cleared first, so the gone procedure finds the port no longer current; the device stays.
    if (p.current == port) p.current = nullptr;
    if (p.gone) p.gone(port);
}

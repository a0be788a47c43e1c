/*
 * Sends screen flushes, full-screen calls and port setting through replaceable function pointers,
 * and keeps a stack of saved port and device pairs. A static ProgramUtils object fills the hooks
 * that are still null during static initialisation, so the free functions can call through them
 * untested. PushPort saves the platform's current pair and PopPort makes it current again, so
 * calls must balance.
 */
#include "NQ_Ports.h"

#include "NQ_Engine.h"
#include "NQ_Globals.h"
#include "NQ_PixMaps.h"
#include "NQ_Report.h"
#include "NQ_StackClass.h"
#include "NQP_Ports.h"

// ---- display hooks ---------------------------------------------------------------

FlushToScreenProcPtr FlushToScreenProc;
IsFullScreenProcPtr IsFullScreenProc;
FullScreenModeProcPtr FullScreenModeProc;
SetPortProcPtr SetPort_Proc;

ProgramUtils::ProgramUtils()
{
    // Inside the class these names mean the static members, not the free functions below. A hook
    // pointing at its own free function would call itself without end.
    if (!FlushToScreenProc) FlushToScreenProc = FlushToScreen;
    if (!IsFullScreenProc) IsFullScreenProc = IsFullScreen;
    if (!FullScreenModeProc) FullScreenModeProc = FullScreenMode;
    if (!SetPort_Proc) SetPort_Proc = SetPort_;
}

void ProgramUtils::FlushToScreen(WindowRef w)
{
    NQP_FlushPort(NQP_PortOfWindow(PlatformWindow(w ? w : mainWIND)), nullptr);
}
Boolean ProgramUtils::IsFullScreen()
{
    return 0;
}
void ProgramUtils::FullScreenMode(Boolean) {}
void ProgramUtils::SetPort_(PixMap**, GDHandle) {}

static ProgramUtils programUtils;
static Stack<GWorldInfo> gWorldStack(128);

void FlushToScreen(WindowRef w)
{
    FlushToScreenProc(w ? w : mainWIND);
}
Byte IsFullScreen()
{
    return Byte(IsFullScreenProc() ? 1 : 0);
}
void FullScreenMode(Boolean on)
{
    FullScreenModeProc(on);
}
void SetPort_(PixMap** pixmap, GDHandle device)
{
    SetPort_Proc(pixmap, device);
}

// ---- ports -----------------------------------------------------------------------

void GetGWorld(CGrafPtr* port, GDHandle* device)
{
    NQP_GetGWorld(port, device);
}
void SetGWorld(CGrafPtr port, GDHandle device)
{
    NQP_SetGWorld(port, device);
}

// A disposed window's port saved on the stack is restored as none, and its
// drawing state goes with it (a later port at the same address starts afresh).
static void ForgetPort(CGrafPtr port)
{
    // top is the index of the last entry, hence the inclusive bound. Entries are blanked, not
    // removed, so pushes and pops still pair up.
    for (SInt16 i = 0; i <= gWorldStack.top; ++i)
        if (gWorldStack.data[i].port == port) gWorldStack.data[i].port = nullptr;
    ForgetPortState(port);
}

void WatchPortsGone()
{
    static bool watching = false;
    if (!watching) {
        NQP_SetPortGoneProc(ForgetPort);
        watching = true;
    }
}

void PushPort()
{
    WatchPortsGone();
    GWorldInfo info{};
    GetGWorld(&info.port, &info.device);
    if (!gWorldStack.Push(info)) ErrorDialog("GWorld stack is full!", "", 0, 1);
}

void PopPort()
{
    GWorldInfo info{};
    if (!gWorldStack.Pop(&info)) {
        ErrorDialog("GWorld stack is empty!", "PopPort()", 0, 1);
        return;
    }
    SetGWorld(info.port, info.device);
}

SInt16 PortStackSize()
{
    return gWorldStack.Size();
}

Byte GetOldPort(CGrafPtr* port, GDHandle* device)
{
    GWorldInfo info{};
    // On an empty stack the outputs stay untouched; either pointer may be null.
    if (!gWorldStack.Top(&info)) return 0;
    if (port) *port = info.port;
    if (device) *device = info.device;
    return 1;
}

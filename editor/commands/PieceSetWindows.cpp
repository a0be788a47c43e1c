/*
 * Gives the piece-set windows their common drawing and setup steps. A window is shown first, which
 * yields the pixel map of its port; each redraw then paints into previewPMAP and copies the
 * finished area across at the same coordinates.
 */
#include "PieceSetWindows.h"

#include "Globals.h"
#include "NQ_Engine.h"
#include "NQ_Levels.h"
#include "NQP_Window.h"
#include "NQ_Windows.h"

void DrawSetPicture(PieceSet* set, const Rect* dest, const RGBColor* tint)
{
    if (!set || !set->pmap || !dest) return;
    const Rect source{0, 0, SInt16(set->PiecesV() * set->pieceHeight),
                      SInt16(set->PiecesH() * set->pieceWidth)};
    const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
    RGBForeColor(tint);
    // CopyBits colours the picture by the port's foreground and background. White here and a black
    // tint leave its colours as they are. Both settings stay in the port afterwards.
    RGBBackColor(&white);
    CopyBits(set->pmap, previewPMAP, &source, dest, ditherCopy, nullptr);
}

void CopyAreaToWindow(WindowRef window, PixMapHandle portPixMap, const Rect* area)
{
    if (!window || !portPixMap || !previewPMAP) return;
    CopyBits(previewPMAP, portPixMap, area, area, srcCopy, nullptr);
    Rect shown = *area;
    FlushWindow(window, &shown);
}

std::vector<NQPHandler*> InstallWindowMouseHandlers(WindowRef window, EventHandlerProcPtr proc, void* data)
{
    NQPTarget* target = NQP_GetWindowTarget(PlatformWindow(window));
    std::vector<NQPHandler*> handlers;
    for (UInt32 kind : {kNQPMouseDown, kNQPMouseUp, kNQPMouseDragged})
        handlers.push_back(NQP_InstallEventHandler(target, kNQPClassMouse, kind, proc, data));
    return handlers;
}

PixMapHandle ShowPieceSetWindow(WindowRef window)
{
    NQP_ShowDialog(PlatformWindow(window), nullptr, false);
    SetPort_(window, nullptr);
    return GetPortPixMap(NQP_GetWindowPort(PlatformWindow(window)));
}

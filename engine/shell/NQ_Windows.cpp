/*
 * Carries the engine's window, port, menu and mouse calls over to the platform layer, and keeps
 * the texts for the next dialogs. Windows go through PlatformWindow, and points and rectangles are
 * converted to the platform's form, except in InvalWindowRect, which relies on the layout check
 * above it. ParamText_ fills four static strings and ParamTextValue hands out pointers into them,
 * so a later ParamText_ changes what an earlier pointer shows.
 */
#include "NQ_Windows.h"

#include <cstddef>
#include <cstring>

#include "NQP_Alert.h"
#include "NQP_Events.h"
#include "NQP_Menus.h"
#include "NQP_Window.h"

void SetPort_(WindowRef window, GDHandle device)
{
    NQP_SetGWorld(NQP_GetWindowPort(PlatformWindow(window)), device);
}

void SetPort_Window(WindowRef window, GDHandle device)
{
    SetPort_(window, device);
}

Rect GetPortRect(WindowRef window)
{
    // A null window gives an empty rectangle at 0,0 without asking the platform.
    Rect r = {0, 0, 0, 0};
    if (window) r = ToRect(NQP_GetWindowPortBounds(PlatformWindow(window)));
    return r;
}

Rect GetWindowPortRect(WindowRef window)
{
    return GetPortRect(window);
}

SInt16 AppendMenuItem(MenuRef menu, const unsigned char* text)
{
    // Item numbers start at 1: a menu of three items gets the text as item 4. text[0] is the
    // length byte, so the characters start at text + 1.
    SInt16 index = SInt16(NQP_CountMenuItems(menu) + 1);
    if (text) NQP_InsertMenuItemText(menu, text + 1, text[0], index);
    return index;
}

void FlushWindow(WindowRef window, Rect* rect)
{
    if (!rect) {
        NQP_FlushWindow(PlatformWindow(window), nullptr);
        return;
    }
    NQPRect r{rect->top, rect->left, rect->bottom, rect->right};
    NQP_FlushWindow(PlatformWindow(window), &r);
}

Point GlobalToWindow(WindowRef window, Point global)
{
    NQPPoint p{global.v, global.h};
    NQP_GlobalToLocal(PlatformWindow(window), &p);
    return Point{p.v, p.h};
}

Point WindowMouse(WindowRef window)
{
    const NQPPoint p = NQP_GlobalMouse();
    return GlobalToWindow(window, Point{p.v, p.h});
}

// The engine's rectangle and the platform's are the same four 16-bit sides in
// the same order, so one is passed where the other is asked for.
static_assert(sizeof(Rect) == sizeof(NQPRect) && offsetof(Rect, top) == offsetof(NQPRect, top) &&
              offsetof(Rect, left) == offsetof(NQPRect, left) &&
              offsetof(Rect, bottom) == offsetof(NQPRect, bottom) &&
              offsetof(Rect, right) == offsetof(NQPRect, right));

void InvalWindowRect(WindowRef window, const Rect& rect)
{
    NQP_InvalWindowRect(PlatformWindow(window), reinterpret_cast<const NQPRect*>(&rect));
}

static Str255 paramTEXTS[4];

void ParamText_(const unsigned char* text0, const unsigned char* text1, const unsigned char* text2,
                const unsigned char* text3)
{
    const unsigned char* texts[4] = {text0, text1, text2, text3};
    for (int i = 0; i < 4; ++i) {
        const unsigned char* t = texts[i];
        const UInt8 n = t ? t[0] : 0;
        // A null text stores length 0, which empties the entry instead of leaving the previous
        // text in place.
        paramTEXTS[i][0] = n;
        if (n) std::memcpy(paramTEXTS[i] + 1, t + 1, n);
    }
}

const unsigned char* ParamTextValue(int n)
{
    static const unsigned char empty[1] = {0};
    return n >= 0 && n < 4 ? paramTEXTS[n] : empty;
}

void Beep()
{
    NQP_Beep();
}

#include "NQ_Engine.h"

#include "NQ_Report.h"
#include "NQP_App.h"
#include "NQP_Events.h"
#include "NQP_Menus.h"
#include "NQP_Window.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

// ---- allocation -------------------------------------------------------------
// Every block starts zero-filled. The throwing forms never return null: a
// failure is the fatal out-of-memory report (and abort when that report
// returns because a fatal error is already being handled).

static void* ZeroAlloc(std::size_t size, std::size_t align)
{
    if (size == 0) size = 1;
    // calloc leaves memory new to the process untouched (it is zero already):
    // a large block costs no page until it is used.
    if (align <= alignof(std::max_align_t)) return std::calloc(1, size);
    std::size_t rounded = (size + align - 1) / align * align;
    if (rounded < size) return nullptr;
    void* p = std::aligned_alloc(align, rounded);
    if (p) std::memset(p, 0, size);
    return p;
}

static void* ZeroAllocOrFail(std::size_t size, std::size_t align)
{
    void* p = ZeroAlloc(size, align);
    if (!p) {
        ErrorDialog("Out of memory.", "operator new()", 0, 1);
        std::abort();
    }
    return p;
}

void* operator new(std::size_t size)
{
    return ZeroAllocOrFail(size, 0);
}
void* operator new[](std::size_t size)
{
    return ZeroAllocOrFail(size, 0);
}
void* operator new(std::size_t size, std::align_val_t a)
{
    return ZeroAllocOrFail(size, std::size_t(a));
}
void* operator new[](std::size_t size, std::align_val_t a)
{
    return ZeroAllocOrFail(size, std::size_t(a));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return ZeroAlloc(size, 0);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return ZeroAlloc(size, 0);
}
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return ZeroAlloc(size, std::size_t(a));
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return ZeroAlloc(size, std::size_t(a));
}

void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(p);
}

// ---- rectangles -------------------------------------------------------------

static SInt16 Wrap16(SInt32 v)
{
    return SInt16(UInt16(UInt32(v)));
}

void SetRect(Rect* r, SInt16 left, SInt16 top, SInt16 right, SInt16 bottom)
{
    r->left = left;
    r->top = top;
    r->right = right;
    r->bottom = bottom;
}

void OffsetRect(Rect* r, SInt16 dh, SInt16 dv)
{
    r->left = Wrap16(r->left + dh);
    r->right = Wrap16(r->right + dh);
    r->top = Wrap16(r->top + dv);
    r->bottom = Wrap16(r->bottom + dv);
}

void InsetRect(Rect* r, SInt16 dh, SInt16 dv)
{
    r->left = Wrap16(r->left + dh);
    r->top = Wrap16(r->top + dv);
    r->right = Wrap16(r->right - dh);
    r->bottom = Wrap16(r->bottom - dv);
}

void SetRect2(Rect* r, SInt32 left, SInt32 top, SInt32 width, SInt32 height)
{
    r->left = Wrap16(left);
    r->top = Wrap16(top);
    r->right = Wrap16(r->left + Wrap16(width));
    r->bottom = Wrap16(r->top + Wrap16(height));
}

// ---- big-endian writers -----------------------------------------------------

void PtrWrite_Char(unsigned char*& p, UInt8 value)
{
    *p++ = value;
}

void PtrWrite_Short(unsigned char*& p, SInt16 value)
{
    UInt16 v = UInt16(value);
    *p++ = UInt8(v >> 8);
    *p++ = UInt8(v);
}

void PtrWrite_Long(unsigned char*& p, SInt32 value)
{
    UInt32 v = UInt32(value);
    *p++ = UInt8(v >> 24);
    *p++ = UInt8(v >> 16);
    *p++ = UInt8(v >> 8);
    *p++ = UInt8(v);
}

static void WritePadded(unsigned char*& p, const unsigned char* s, std::size_t capacity)
{
    if (!s) return;
    std::size_t n = s[0];
    if (n > capacity - 1) n = capacity - 1;
    p[0] = UInt8(n);
    std::memcpy(p + 1, s + 1, n);
    std::memset(p + 1 + n, 0, capacity - 1 - n);
    p += capacity;
}

void PtrWrite_Str31(unsigned char*& p, const unsigned char* s)
{
    WritePadded(p, s, 32);
}
void PtrWrite_Str255(unsigned char*& p, const unsigned char* s)
{
    WritePadded(p, s, 256);
}

// ---- checked array indices ----------------------------------------------------

[[noreturn]] void ArrayIndexFailure(const unsigned char* name, UInt32 index, UInt32 size)
{
    // A broken invariant of the caller: stop at once, naming the array.
    std::fprintf(stderr, "Array index %u out of range for array %.*s[%u].\n", unsigned(index),
                 name ? int(name[0]) : 0, name ? reinterpret_cast<const char*>(name + 1) : "",
                 unsigned(size));
    std::abort();
}

// ---- wrappers over the platform's ports, windows and menus ------------------

UInt32 TickCount()
{
    return NQP_TickCount();
}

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
        paramTEXTS[i][0] = n;
        if (n) std::memcpy(paramTEXTS[i] + 1, t + 1, n);
    }
}

const unsigned char* ParamTextValue(int n)
{
    static const unsigned char empty[1] = {0};
    return n >= 0 && n < 4 ? paramTEXTS[n] : empty;
}

/*
 * Replaces the global new and delete operators with zero-filling ones, and supplies raw blocks,
 * 16-bit rectangle arithmetic, big-endian writers, the array index failure and the tick clock. The
 * new operators go through ZeroAlloc, the throwing ones by way of ZeroAllocOrFail, which ends the
 * program instead of returning null. Memory from here is released with free, whichever function
 * gave it. The writers share one convention: the caller's pointer is moved past what was written,
 * so successive calls lay out a record field by field.
 */
#include "NQ_Engine.h"

#include "NQ_Report.h"
#include "NQP_Clock.h"

#include <sys/mman.h>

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
    // calloc may return null for zero bytes, which ZeroAllocOrFail would take for exhausted
    // memory.
    if (size == 0) size = 1;
    // calloc leaves memory new to the process untouched (it is zero already):
    // a large block costs no page until it is used.
    if (align <= alignof(std::max_align_t)) return std::calloc(1, size);
    // aligned_alloc is given a whole multiple of the alignment: 100 bytes at alignment 64 become
    // 128. A sum that wraps round comes out smaller than size and is refused below.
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
        // The last argument marks the report as fatal, so normally it does not return; abort
        // covers the case where it does.
        ErrorDialog("Out of memory.", "operator new()", 0, 1);
        std::abort();
    }
    return p;
}

// Unlike operator new, this leaves the contents undefined, so the caller must write each byte
// before reading it. Failure gives null, not a report.
void* NewBlockForOverwrite(std::size_t size) noexcept
{
    // A large block is in whole large pages where the system gives them: a
    // fault per 2 MB instead of one per 4 KB, which is most of the time of
    // filling it the first time.
    const std::size_t large = std::size_t(2) << 20;
    // Blocks from 1 MB up take this path and are rounded up to whole 2 MB units: 3 MB becomes 4
    // MB. Smaller ones would waste more than half of a large page.
    if (size >= large / 2) {
        const std::size_t rounded = (size + large - 1) & ~(large - 1);
        if (rounded < size) return nullptr;
        void* p = nullptr;
        if (posix_memalign(&p, large, rounded) != 0) return nullptr;
        // Only a hint: the result is ignored because the block is just as usable in ordinary
        // pages.
        madvise(p, rounded, MADV_HUGEPAGE);
        return p;
    }
    return std::malloc(size ? size : 1);
}

void* NewZeroBlock(std::size_t size) noexcept
{
    return std::calloc(1, size ? size : 1);
}

void FreeBlock(void* block) noexcept
{
    std::free(block);
}

void* operator new(std::size_t size)
{
    // Alignment 0 means no special demand, which leads ZeroAlloc to its calloc branch.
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

// The delete forms can ignore size and alignment because both calloc and aligned_alloc blocks are
// released by free.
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
    // Keeps the low 16 bits, so coordinates wrap instead of saturating: 32767 + 1 gives -32768.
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

// Positive amounts shrink the rectangle and negative ones grow it: sides 10 and 20 inset by 2
// become 12 and 18. Nothing stops the sides from crossing when the inset is more than half the
// size.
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
    // Starts from the left side already wrapped, so right minus left equals the width modulo
    // 65536. Left 10 and width 20 give right 30.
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
    // Shifting the unsigned form gives the two's complement bytes of negative values: -2 is
    // written as FF FE.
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

// Writes a length-prefixed string as a field of exactly `capacity` bytes, length byte included. A
// null s writes nothing and leaves p where it was.
static void WritePadded(unsigned char*& p, const unsigned char* s, std::size_t capacity)
{
    if (!s) return;
    std::size_t n = s[0];
    // Cuts the text to what fits after the length byte: with capacity 32, a length of 40 is stored
    // as 31.
    if (n > capacity - 1) n = capacity - 1;
    p[0] = UInt8(n);
    std::memcpy(p + 1, s + 1, n);
    // Clears the tail so the output depends on the text alone: 5 characters in a 32-byte field are
    // followed by 26 zeros.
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

// ---- the clock ---------------------------------------------------------------

UInt32 TickCount()
{
    return NQP_TickCount();
}

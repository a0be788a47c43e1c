// The lowest layer: zero-filling allocation, rectangles and the big-endian
// writers that build fixed binary records.
#pragma once

#include "NQ_Types.h"

#include <cstddef>

// A block of `size` bytes left as the allocator finds it, not zero-filled, for
// a caller that writes every byte before it reads one; FreeBlock frees it.
// Null when there is no room.
void* NewBlockForOverwrite(std::size_t size) noexcept;
// A zero-filled block of the same kind; FreeBlock frees it. Null when there is no room.
void* NewZeroBlock(std::size_t size) noexcept;
// Frees a block of NewBlockForOverwrite or NewZeroBlock; null frees nothing.
// A block of operator new goes back through operator delete instead: a heap
// checker holds each block to the way it was made.
void FreeBlock(void* block) noexcept;
// For a std::unique_ptr that owns such a block.
struct BlockFree
{
    void operator()(void* block) const noexcept { FreeBlock(block); }
};

// Rectangle arithmetic is 16-bit: arguments are cut to 16 bits and sums wrap.
void SetRect(Rect* r, SInt16 left, SInt16 top, SInt16 right, SInt16 bottom);
void OffsetRect(Rect* r, SInt16 dh, SInt16 dv);
void InsetRect(Rect* r, SInt16 dh, SInt16 dv);
void SetRect2(Rect* r, SInt32 left, SInt32 top, SInt32 width, SInt32 height);

// A rectangle made in place where a call wants a Rect*: (left, top, right, bottom).
class QuickRect
{
  public:
    QuickRect(SInt16 left, SInt16 top, SInt16 right, SInt16 bottom) { SetRect(&r, left, top, right, bottom); }
    operator Rect*() { return &r; }
    Rect r;
};

// The same from (left, top, width, height).
class QuickRect2
{
  public:
    QuickRect2(SInt16 left, SInt16 top, SInt16 width, SInt16 height)
    {
        SetRect2(&r, left, top, width, height);
    }
    operator Rect*() { return &r; }
    Rect r;
};

// Each writer stores at p and moves p past what it wrote.
void PtrWrite_Char(unsigned char*& p, UInt8 value);
void PtrWrite_Short(unsigned char*& p, SInt16 value);
void PtrWrite_Long(unsigned char*& p, SInt32 value);
// The length byte and the characters, then zeros up to the full 32/256 bytes,
// so nothing past the string's end leaves the program. A null string writes nothing.
void PtrWrite_Str31(unsigned char*& p, const unsigned char* s);
void PtrWrite_Str255(unsigned char*& p, const unsigned char* s);

// The platform's records (windows, ports, menus) as the engine names them.
#include "NQ_PlatformTypes.h"

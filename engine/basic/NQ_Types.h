// Basic types of the engine: the fixed-width integers, length-prefixed
// strings, rectangles and codes that every file of the program shares.
// They keep the sizes and layouts the stored files and records rely on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

typedef uint8_t UInt8;
typedef int8_t SInt8;
typedef uint16_t UInt16;
typedef int16_t SInt16;
typedef uint32_t UInt32;
typedef int32_t SInt32;
typedef uint64_t UInt64;
typedef int64_t SInt64;

typedef unsigned char Byte;
typedef signed char SignedByte;
typedef unsigned char Boolean;
typedef char* Ptr;
typedef Ptr* Handle;

typedef SInt16 OSErr;
typedef SInt32 OSStatus;
typedef UInt32 OSType;
typedef UInt32 FourCharCode;

typedef unsigned char Str15[16];
typedef unsigned char Str31[32];
typedef unsigned char Str63[64];
typedef unsigned char Str255[256];
typedef unsigned char* StringPtr;
typedef const unsigned char* ConstStringPtr;
typedef const unsigned char* ConstStr31Param;
typedef const unsigned char* ConstStr255Param;

#ifndef nil
#define nil nullptr
#endif

enum {
    noErr = 0,
    paramErr = -50,
    fnfErr = -43,
    dupFNErr = -48,
    memFullErr = -108,
    errAECoercionFail = -1700
};

// The 64-bit unsigned value as two halves, high first.
struct UnsignedWide
{
    UInt32 hi;
    UInt32 lo;
};

struct NumVersion
{
    UInt8 majorRev;
    UInt8 minorAndBugRev;
    UInt8 stage;
    UInt8 nonRelRev;
};

// Records of the platform layer, seen by the engine only through pointers.
typedef struct OpaqueWindowPtr* WindowRef;
typedef struct OpaqueIconRef* IconRef;
struct FSSpec;

struct Point
{
    SInt16 v;
    SInt16 h;
};

// A point with fractions, in the same order.
struct PointF
{
    float v, h;
};

// The rectangle: four signed 16-bit fields in the order top, left, bottom, right.
// Its default constructor leaves the fields unset, as plain records do.
struct Rect
{
    SInt16 top;
    SInt16 left;
    SInt16 bottom;
    SInt16 right;
};

struct RGBColor
{
    UInt16 red;
    UInt16 green;
    UInt16 blue;
};

// A four-character code from a literal: FOUR_CC("ok  ") == 'ok  '.
constexpr OSType FourCC(const char (&s)[5])
{
    return (OSType(UInt8(s[0])) << 24) | (OSType(UInt8(s[1])) << 16) | (OSType(UInt8(s[2])) << 8) |
           OSType(UInt8(s[3]));
}

// The base of objects that several owners share. The creator is the first
// owner; the last Release deletes the object through its own type.
class RefCount
{
  public:
    RefCount() : refCount(1) {}
    virtual ~RefCount() = default;
    RefCount(const RefCount&) = delete;
    RefCount& operator=(const RefCount&) = delete;

    RefCount* Acquire()
    {
        ++refCount;
        return this;
    }
    SInt32 Count() const { return refCount; }
    void Release()
    {
        // A release too many is a broken invariant in every build type.
        if (!(refCount > 0)) {
            std::fprintf(stderr, "NQ_Types.h: Release: Assertion `refCount > 0' failed.\n");
            std::abort();
        }
        if (--refCount <= 0) delete this;
    }

  protected:
    SInt32 refCount;
};

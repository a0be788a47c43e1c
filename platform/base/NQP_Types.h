// Plain records shared by the platform layer and the engine. No toolkit
// header is included here: the engine sees only these types.
#pragma once

#include <cstdint>

struct NQPRect
{
    int16_t top, left, bottom, right;
};

struct NQPPoint
{
    int16_t v, h;
};

// A pixel map: plain memory the engine draws into. 8-bit maps index the
// colour table (xRGB words), 16-bit maps hold x1r5g5b5 words, 32-bit maps xRGB.
struct NQPPixMap
{
    void* baseAddr;
    int32_t rowBytes;
    NQPRect bounds;
    int16_t pixelSize;
    const uint32_t* colours; // 256 xRGB entries for 8-bit maps, else null
};

struct NQPWindow;
struct NQPMenu;

// A drawing port: a window's pixel-map area or an off-screen world.
struct NQPPort
{
    NQPPixMap pixMap;
    NQPWindow* window; // null for an off-screen world
    void* refCon;      // free for the port's owner
};

// Opaque display device (one main device here).
struct NQPDevice
{
    NQPRect bounds;
    int16_t pixelSize;
};

// Four-character codes.
constexpr uint32_t NQPCode(const char (&s)[5])
{
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
           (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}

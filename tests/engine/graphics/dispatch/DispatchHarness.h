// Pixel maps for the dispatcher tests, and recording kernel tables that note
// the slot a dispatcher chose and the arguments it passed.
#pragma once

#include "NQ_Sprites.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

// A pixel map over a block of exactly its rows, so that a read or write past
// it is a heap overflow the sanitizer reports. Rows may carry padding pixels
// past the map's width; the map's bounds may start anywhere.
template <typename T> struct Map
{
    std::vector<T> pixels;
    int width = 0, height = 0, row = 0;
    int left = 0, top = 0;
    SInt16 pixelSize = SInt16(sizeof(T) * 8);
    PixMap pm{};
    PixMap* ptr = nullptr;

    Map() = default;
    Map(int w, int h, int originX = 0, int originY = 0, int padding = 0)
        : pixels(size_t(w + padding) * h), width(w), height(h), row(w + padding), left(originX), top(originY)
    {
    }
    // The handle, pointing at this object's current record.
    PixMapHandle Handle()
    {
        pm.baseAddr = pixels.empty() ? nullptr : pixels.data();
        pm.rowBytes = SInt32(row * sizeof(T));
        pm.bounds = NQPRect{SInt16(top), SInt16(left), SInt16(top + height), SInt16(left + width)};
        pm.pixelSize = pixelSize;
        pm.colours = nullptr;
        ptr = &pm;
        return &ptr;
    }
    // By pixel offsets from the first pixel.
    T& At(int x, int y) { return pixels[size_t(y) * row + x]; }
    const T& At(int x, int y) const { return pixels[size_t(y) * row + x]; }
    // In the map's own coordinates.
    T& Coord(int x, int y) { return At(x - left, y - top); }

    template <typename Gen> void Fill(Gen gen)
    {
        for (T& p : pixels)
            p = T(gen());
    }
    void Fill(T value) { std::fill(pixels.begin(), pixels.end(), value); }
};

inline Rect R(int left, int top, int right, int bottom)
{
    return Rect{SInt16(top), SInt16(left), SInt16(bottom), SInt16(right)};
}

// A 32-bit lookup table is indexed by the whole pixel; this one reaches the
// 32-bit key colour.
inline const std::vector<UInt32>& Lookup32()
{
    static const std::vector<UInt32> table = [] {
        std::vector<UInt32> t(size_t(1) << 24);
        UInt32* p = t.data();
        for (UInt32 i = 0; i < (1u << 24); ++i)
            p[i] = (i * 2654435761u) >> 8;
        return t;
    }();
    return table;
}

// ---- recording tables ----------------------------------------------------------------

// The nineteen arguments of a basic kernel call.
struct BasicCall
{
    bool called = false;
    int slot = -1;
    SInt32 mode = 0;
    const void* src = nullptr;
    const void* dst = nullptr;
    const void* mask = nullptr;
    SInt32 srcStep = 0, srcRow = 0, dstRow = 0, maskRow = 0, srcRowSkip = 0, rowInc = 0, rowMod = 0;
    SInt32 dstEnd = 0, width = 0, advanceKind = 0, shrinkH = 0, rowAcc = 0;
    const void* lookup = nullptr;
    SInt32 color = 0;
    const void* trans = nullptr;
    std::vector<SInt32> scale; // scaleTABLE's first width + 1 entries, for scaled calls
};

inline BasicCall basicCALL;

template <typename T, int kSlot>
void RecordBasic(SInt32 mode, const T* src, T* dst, const T* mask, SInt32 srcStep, SInt32 srcRow,
                 SInt32 dstRow, SInt32 maskRow, SInt32 srcRowSkip, SInt32 rowInc, SInt32 rowMod,
                 SInt32 dstEnd, SInt32 width, SInt32 advanceKind, SInt32 shrinkH, SInt32 rowAcc,
                 const T* lookup, SInt32 color, const T* trans)
{
    BasicCall& c = basicCALL;
    c = BasicCall{true,    kSlot,   mode,       src,    dst,    mask,   srcStep, srcRow,
                  dstRow,  maskRow, srcRowSkip, rowInc, rowMod, dstEnd, width,   advanceKind,
                  shrinkH, rowAcc,  lookup,     color,  trans,  {}};
    if (rowMod != 0 && scaleTABLE) c.scale.assign(scaleTABLE, scaleTABLE + width + 1);
}

template <typename T, int kSlot>
void RecordEffect(SInt32 mode, const T* src, T* dst, const T* mask, SInt32 srcStep, SInt32 srcRow,
                  SInt32 dstRow, SInt32 maskRow, SInt32 srcRowSkip, SInt32 rowInc, SInt32 rowMod,
                  SInt32 dstEnd, SInt32 width, SInt32 advanceKind, SInt32 shrinkH, SInt32 rowAcc,
                  const T* table, SInt32 color)
{
    RecordBasic<T, kSlot>(mode, src, dst, mask, srcStep, srcRow, dstRow, maskRow, srcRowSkip, rowInc, rowMod,
                          dstEnd, width, advanceKind, shrinkH, rowAcc, table, color, nullptr);
}

template <typename T, std::size_t... kSlots>
std::array<SpriteKernelT<T>, kSpriteJumpSlots> MakeBasicRecorder(std::index_sequence<kSlots...>)
{
    return {&RecordBasic<T, int(kSlots)>...};
}

template <typename T> const std::array<SpriteKernelT<T>, kSpriteJumpSlots>& BasicRecorder()
{
    static const auto table = MakeBasicRecorder<T>(std::make_index_sequence<kSpriteJumpSlots>());
    return table;
}

template <typename T> const std::array<EffectKernelT<T>, kSpriteJumpSlots>& EffectRecorder()
{
    static const std::array<EffectKernelT<T>, kSpriteJumpSlots> table = {&RecordEffect<T, 0>,
                                                                         &RecordEffect<T, 1>};
    return table;
}

// The 31 arguments of a colour-transform kernel call.
struct RGB16Call
{
    bool called = false;
    unsigned slot = 0;
    SpriteRGB16Args args;
    std::vector<SInt32> scale;
};

inline RGB16Call rgbCALL;

template <unsigned kSlot> void RecordRGB16(const SpriteRGB16Args& a)
{
    rgbCALL.called = true;
    rgbCALL.slot = kSlot;
    rgbCALL.args = a;
    rgbCALL.scale.clear();
    if (a.scaleSpan != 0 && scaleTABLE) rgbCALL.scale.assign(scaleTABLE, scaleTABLE + a.width + 1);
}

template <std::size_t... kSlots>
std::array<SpriteRGB16Kernel, 128> MakeRGB16Recorder(std::index_sequence<kSlots...>)
{
    return {&RecordRGB16<unsigned(kSlots)>...};
}

inline const std::array<SpriteRGB16Kernel, 128>& RGB16Recorder()
{
    static const auto table = MakeRGB16Recorder(std::make_index_sequence<128>());
    return table;
}

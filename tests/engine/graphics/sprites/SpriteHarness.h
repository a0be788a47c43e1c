// Test harness for the sprite kernels: small pixel maps with guard borders,
// a stand-in dispatcher that works out the kernel arguments from
// CalcRectStart and BuildScaleTable, and a slow per-pixel reference model that
// places every destination pixel from its indices alone.
#pragma once

#include "NQ_SpriteKernels.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

template <typename T> constexpr T KeyOf()
{
    if constexpr (sizeof(T) == 1)
        return kKeyColor8;
    else if constexpr (sizeof(T) == 2)
        return kKeyColor16;
    else
        return kKeyColor32;
}

// Tables cover the colour bits: 15 at 16 bits, 24 at 32 bits (the top byte is alpha).
template <typename T> size_t TableIndex(T v)
{
    if constexpr (sizeof(T) == 2)
        return v & 0x7FFF;
    else if constexpr (sizeof(T) == 4)
        return v & 0x00FFFFFF;
    else
        return v;
}

// A pixel map with a guard border of kGuard elements before and after its
// rows, so that a stray write shows up as a changed guard.
template <typename T> struct TestMap
{
    static constexpr int kGuard = 24;
    static constexpr T kGuardValue = T(0xA5A5A5A5u);

    int width = 0;
    int height = 0;
    int row = 0;
    std::vector<T> store;

    TestMap() = default;
    TestMap(int w, int h, int extra = 0) : width(w), height(h), row(w + extra)
    {
        store.assign(size_t(row) * height + 2 * kGuard, kGuardValue);
    }
    T* Base() { return store.data() + kGuard; }
    const T* Base() const { return store.data() + kGuard; }
    T& At(int x, int y) { return Base()[size_t(y) * row + x]; }
    const T& At(int x, int y) const { return Base()[size_t(y) * row + x]; }
    bool GuardsIntact() const
    {
        for (int i = 0; i < kGuard; ++i)
            if (store[i] != kGuardValue || store[store.size() - 1 - i] != kGuardValue) return false;
        return true;
    }
    Rect Bounds() const { return Rect{0, 0, SInt16(height), SInt16(width)}; }
};

inline Rect MakeRect(int left, int top, int width, int height)
{
    return Rect{SInt16(top), SInt16(left), SInt16(top + height), SInt16(left + width)};
}

inline bool SectRect(const Rect& a, const Rect& b, Rect& out)
{
    out.left = std::max(a.left, b.left);
    out.top = std::max(a.top, b.top);
    out.right = std::min(a.right, b.right);
    out.bottom = std::min(a.bottom, b.bottom);
    return out.left < out.right && out.top < out.bottom;
}

inline std::string RectText(const Rect& r)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "(%d,%d,%d,%d)", r.left, r.top, r.right, r.bottom);
    return buf;
}

enum class Walk { kCopy, kScale };

// Which rule a kernel carries out.
struct KernelRule
{
    enum Kind {
        kSlotted, // a specialised kernel: its options are its slot's bits
        kGeneric, // TEST16 copy kernel: options taken from the arguments
        kShadow   // TEST16 effect kernel: the shadow reading of the table
    } kind = kSlotted;
    int slot = 0;
};

template <typename T> struct SpriteCall
{
    const TestMap<T>* src = nullptr;
    TestMap<T>* dst = nullptr;
    const TestMap<T>* mask = nullptr;
    Rect srcRect{};
    Rect dstRect{};
    std::optional<Rect> clip;     // the caller's clip; cut to the destination's bounds
    std::optional<Rect> maskRect; // without one the mask is read at the clipped destination
    SInt32 mode = 0;
    SInt32 color = -1;
    const T* lookup = nullptr;
    const T* trans = nullptr;
    UInt8 flipH = 0;
    UInt8 flipV = 0;
    SInt8 rotation = 0;

    std::string Describe() const
    {
        char buf[256];
        std::snprintf(buf, sizeof buf, "src %s dst %s clip %s mask %s rot %d flip %d,%d mode %d color %d",
                      RectText(srcRect).c_str(), RectText(dstRect).c_str(),
                      clip ? RectText(*clip).c_str() : "-", maskRect ? RectText(*maskRect).c_str() : "-",
                      rotation, flipH, flipV, mode, color);
        return buf;
    }
};

// The clip rectangle the dispatcher hands on, and the clipped destination.
template <typename T> bool ClipOf(const SpriteCall<T>& c, Rect& clip, Rect& clipped)
{
    const Rect bounds = c.dst->Bounds();
    if (c.clip) {
        if (!SectRect(*c.clip, bounds, clip)) return false;
    } else
        clip = bounds;
    return SectRect(c.dstRect, clip, clipped);
}

// Works out the kernel arguments as a dispatcher does and calls kernel once.
// The scale table is made exactly as large as the call needs (clipped width
// + 1), so a read past it is caught. Answers false when nothing is drawn.
template <typename T, typename Kernel, typename... Extra>
bool Dispatch(const SpriteCall<T>& c, Walk walk, Kernel kernel, Extra... extra)
{
    Rect clip, k;
    if (!ClipOf(c, clip, k)) return false;
    Rect s = c.srcRect;
    Rect m = c.maskRect.value_or(Rect{});
    SInt32 startKind, stepKind, backKind, advanceKind;
    UInt8 shrinkH, shrinkV;
    CalcRectStart(s, c.dstRect, clip, c.maskRect ? &m : nullptr, c.flipH, c.flipV, c.rotation, startKind,
                  stepKind, backKind, advanceKind, shrinkH, shrinkV);

    const SInt32 srcRow = c.src->row;
    const SInt32 dstRow = c.dst->row;
    const SInt32 maskRow = c.mask ? c.mask->row : 0;
    const SInt32 stepOf[4] = {1, -srcRow, -1, srcRow};
    const SInt32 backOf[4] = {s.left - s.right, (s.bottom - s.top) * srcRow, s.right - s.left,
                              (s.top - s.bottom) * srcRow};
    const SInt32 advanceOf[4] = {srcRow, 1, -srcRow, -1};
    const SInt32 srcStep = stepOf[stepKind];
    const SInt32 srcRowSkip = backOf[backKind] + advanceOf[advanceKind];
    int sx = 0, sy = 0;
    switch (startKind) {
    case 0:
        sx = s.left, sy = s.top;
        break;
    case 1:
        sx = s.left, sy = s.bottom - 1;
        break;
    case 2:
        sx = s.right - 1, sy = s.bottom - 1;
        break;
    case 3:
        sx = s.right - 1, sy = s.top;
        break;
    }
    const T* src = &c.src->At(sx, sy);
    T* dst = &c.dst->At(k.left, k.top);
    const T* mask = nullptr;
    if (c.mask) mask = c.maskRect ? &c.mask->At(m.left, m.top) : &c.mask->At(k.left, k.top);
    const SInt32 width = k.right - k.left;
    const SInt32 dstEnd = (k.bottom - k.top) * dstRow;

    SInt32 rowInc = 0, rowMod = 0, rowAcc = 0;
    std::vector<SInt32> table;
    scaleTABLE = nullptr;
    if (walk == Walk::kScale) {
        table.assign(size_t(width) + 1, 0x5A5A5A5A);
        BuildScaleTable(&c.srcRect, &c.dstRect, &k, c.rotation, srcStep, table.data(), &rowAcc);
        scaleTABLE = table.data();
        const bool odd = c.rotation & 1;
        rowInc = odd ? c.srcRect.right - c.srcRect.left : c.srcRect.bottom - c.srcRect.top;
        rowMod = c.dstRect.bottom - c.dstRect.top;
    }
    kernel(c.mode, src, dst, mask, srcStep, srcRow, dstRow, maskRow, srcRowSkip, rowInc, rowMod, dstEnd,
           width, advanceKind, shrinkH, rowAcc, extra...);
    scaleTABLE = nullptr;
    return true;
}

// Each 1-5-5-5 channel times f / 32, the word formula taken channel by channel
// into the spread layout (blue 0-4, red 10-14, green 21-25, bit 15 kept).
inline UInt16 RefDim16(UInt16 d, UInt32 f)
{
    const UInt32 blue = d & 0x1F, green = (d >> 5) & 0x1F, red = (d >> 10) & 0x1F, top = d & 0x8000;
    const UInt32 spread = blue | (red << 10) | top | (green << 21);
    const UInt32 t = ((spread * f) >> 5);
    return UInt16(((t & 0x1F) | (t & 0x7C00) | (((t >> 21) & 0x1F) << 5)));
}

// The rule for one pixel; answers the pixel written, or nothing.
template <typename T>
std::optional<T> RefPixel(const KernelRule& rule, SInt32 mode, T s, T d, const T* maskPixel, const T* lookup,
                          SInt32 color, const T* trans)
{
    const T key = KeyOf<T>();
    const bool validMode = mode >= 0 && mode <= 19 && (mode & 0xC) == 0;
    if (!validMode) return std::nullopt;
    const int base = mode & 3;
    const bool invert = (mode & kModeMaskInvert) != 0;
    const bool slotted = rule.kind == KernelRule::kSlotted;
    const bool hasMask = slotted ? (rule.slot & kSlotMask) : maskPixel != nullptr;
    const bool hasLookup = slotted ? (rule.slot & kSlotLookup) : lookup != nullptr;
    const bool hasColor = slotted ? (rule.slot & kSlotColor) : color != -1;
    const bool hasTrans = slotted ? (rule.slot & kSlotTrans) : trans != nullptr;

    if (slotted && invert && !hasMask) return std::nullopt;
    if (base == 3 && (rule.kind == KernelRule::kShadow || !hasLookup)) return std::nullopt;
    if (hasMask && ((*maskPixel == key) == invert)) return std::nullopt;

    auto look = [&](T v) { return lookup[TableIndex(v)]; };
    if (base == 1 && s == key) return std::nullopt;
    if (base == 2 && (s == key || d == key)) return std::nullopt;
    if (base == 3) {
        if (look(s) == key) return std::nullopt;
        // The lookup-and-translucency kernel with a mask also spares key destinations.
        if (slotted && rule.slot == 11 && d == key) return std::nullopt;
    }
    if (rule.kind == KernelRule::kShadow) {
        const UInt16 t = UInt16(lookup[TableIndex(s)]);
        if (t & 0x8000) return T(RefDim16(UInt16(d), t & 0x7FFF));
        return s;
    }
    T v = hasColor ? T(color) : base == 3 ? look(s) : s;
    if (hasLookup && base != 3) v = look(v);
    if (hasTrans) return trans[size_t(v) * 256 + d];
    return v;
}

// Positions along one axis of the turned and mirrored source, for each drawn
// destination pixel of that axis: the first one is the clipped-off amount
// truncated; an accumulator in 1/dstExtent of a source pixel, starting half a
// source pixel ahead, governs the others. Across an enlarging row it gives up
// one source pixel at most per destination pixel; otherwise every whole pixel
// it holds is passed at once.
inline std::vector<long> RefAxis(long srcExtent, long dstExtent, long cut, long drawn, bool oneAtATime)
{
    std::vector<long> at;
    long pos = cut * srcExtent / dstExtent;
    long acc = cut * srcExtent % dstExtent + srcExtent / 2;
    for (long i = 0; i < drawn; ++i) {
        at.push_back(pos);
        acc += srcExtent;
        if (oneAtATime) {
            if (acc >= dstExtent) acc -= dstExtent, ++pos;
        } else
            while (acc >= dstExtent)
                acc -= dstExtent, ++pos;
    }
    return at;
}

// The source pixel shown at the turned and mirrored position (u, v): undo the
// flips, then the turn.
template <typename T> T RefSource(const SpriteCall<T>& c, long u, long v)
{
    const int rot = c.rotation & 3;
    const long sw = c.srcRect.right - c.srcRect.left, sh = c.srcRect.bottom - c.srcRect.top;
    const long ws = (rot & 1) ? sh : sw, hs = (rot & 1) ? sw : sh;
    if (c.flipH) u = ws - 1 - u;
    if (c.flipV) v = hs - 1 - v;
    long px = 0, py = 0;
    switch (rot) {
    case 0:
        px = u, py = v;
        break;
    case 1:
        px = v, py = sh - 1 - u;
        break;
    case 2:
        px = sw - 1 - u, py = sh - 1 - v;
        break;
    case 3:
        px = sw - 1 - v, py = u;
        break;
    }
    EXPECT_TRUE(px >= 0 && px < sw && py >= 0 && py < sh) << "reference left the source";
    return c.src->At(c.srcRect.left + int(px), c.srcRect.top + int(py));
}

// The destination as the reference model draws it.
template <typename T>
TestMap<T> Reference(const SpriteCall<T>& c, const KernelRule& rule, const TestMap<T>& before)
{
    TestMap<T> out = before;
    Rect clip, k;
    if (!ClipOf(c, clip, k)) return out;
    int mx = k.left, my = k.top;
    if (c.maskRect) {
        mx = c.maskRect->left + (k.left - c.dstRect.left);
        my = c.maskRect->top + (k.top - c.dstRect.top);
    }
    const int rot = c.rotation & 3;
    const long sw = c.srcRect.right - c.srcRect.left, sh = c.srcRect.bottom - c.srcRect.top;
    const long ws = (rot & 1) ? sh : sw, hs = (rot & 1) ? sw : sh;
    const long wd = c.dstRect.right - c.dstRect.left, hd = c.dstRect.bottom - c.dstRect.top;
    const auto across = RefAxis(ws, wd, k.left - c.dstRect.left, k.right - k.left, wd >= ws);
    const auto down = RefAxis(hs, hd, k.top - c.dstRect.top, k.bottom - k.top, false);
    for (int y = k.top; y < k.bottom; ++y)
        for (int x = k.left; x < k.right; ++x) {
            const T* maskPixel = c.mask ? &c.mask->At(mx + x - k.left, my + y - k.top) : nullptr;
            T& d = out.At(x, y);
            const auto v = RefPixel(rule, c.mode, RefSource(c, across[x - k.left], down[y - k.top]), d,
                                    maskPixel, c.lookup, c.color, c.trans);
            if (v) d = *v;
        }
    return out;
}

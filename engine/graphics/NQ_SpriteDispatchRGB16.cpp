// The 16-bit colour-transform dispatchers: the 16-bit sprite dispatch with a
// colour transform decoded once per call into the kernels' multipliers and
// addends, a solid colour tinted once, and an alpha map walked in step with
// the source; and their depth wrappers.
#include "NQ_SpritePlan.h"

#include <algorithm>

namespace {

constexpr UInt32 kUnchanged = 32;

// Channel weights run to 64 and the opacity to 32; beyond that the folded
// multipliers would turn negative and the blend overshoot.
UInt32 ClampWeight(UInt8 w)
{
    return std::min<UInt32>(w, 64);
}

UInt32 ClampOpacity(SInt8 a)
{
    return UInt32(std::clamp<SInt32>(a, 0, 32));
}

// A weight w above 32 moves its channel toward white: multiplier 64 - w and
// addend (w - 32) x 32, the last step 31 x 32 so that 64 gives 31, not 32.
UInt32 FoldWeight(UInt32 w)
{
    return w > kUnchanged ? 64 - w : w;
}

UInt32 AddendOf(UInt32 w, UInt32 m)
{
    if (w <= kUnchanged) return 0;
    return m == 0 ? 31 * 32 : (kUnchanged - m) * 32;
}

// Sets the nine kernel parameters from the transform. Answers whether the
// channel weights change anything (only then is a solid colour tinted).
bool DecodeTransform(const RGBAColor16* transform, SpriteRGB16Args& a)
{
    if (!transform) return false;
    a.opacity = ClampOpacity(transform->alpha);
    const UInt32 r = ClampWeight(transform->red), g = ClampWeight(transform->green),
                 b = ClampWeight(transform->blue);
    if (r == kUnchanged && g == kUnchanged && b == kUnchanged) return false;

    a.redMul = FoldWeight(r);
    a.greenMul = FoldWeight(g);
    a.blueMul = FoldWeight(b);
    a.redAdd = AddendOf(r, a.redMul);
    a.greenAdd = AddendOf(g, a.greenMul);
    a.blueAdd = AddendOf(b, a.blueMul);

    // Three equal weights scale the whole packed pixel with one multiply. The
    // channel values stay as they are: the generic kernel reads those.
    if (r == g && g == b) {
        const UInt32 m = a.redMul;
        a.brightMul = m;
        if (r <= kUnchanged)
            a.brightAdd = 0;
        else if (m == 0)
            a.brightAdd = kSpreadMask16;
        else
            a.brightAdd = (kUnchanged - m) | (kUnchanged - m) << 10 | (kUnchanged - m) << 21;
    }
    return true;
}

// A solid colour takes the transform once here, so the colour kernels need no
// channel arithmetic.
void TintColor(SpriteRGB16Args& a)
{
    const UInt32 c = UInt32(a.color);
    const UInt32 red = (((c >> 10) & 31) * a.redMul + a.redAdd) >> 5;
    const UInt32 green = (((c >> 5) & 31) * a.greenMul + a.greenAdd) >> 5;
    const UInt32 blue = ((c & 31) * a.blueMul + a.blueAdd) >> 5;
    a.color = SInt32(red << 10 | green << 5 | blue);
    a.redMul = a.greenMul = a.blueMul = kUnchanged;
    a.brightMul = kUnchanged;
}

// The alpha map is laid out like the source: read at the narrowed source
// rectangle, or at the caller's alpha rectangle (source coordinates, the
// source rectangle's size) with its edges moved as the clip moved the
// source's, and walked in the source's directions.
bool PlanAlpha(const SpritePlan& p, PixMapHandle alphaMap, const Rect* alphaRect, SpriteRGB16Args& a)
{
    SpriteMapView view;
    if (!ViewPixMap(alphaMap, view) || view.depth != 8) return false;
    SpriteBox box = BoxOf(p.src0);
    if (alphaRect) {
        const SpriteBox given = Offset(BoxOf(*alphaRect), -p.src.left, -p.src.top);
        const SpriteBox caller = BoxOf(p.callerSrc);
        if (given.Width() != caller.Width() || given.Height() != caller.Height()) return false;
        box.left = given.left + (p.src0.left - caller.left);
        box.top = given.top + (p.src0.top - caller.top);
        box.right = given.right + (p.src0.right - caller.right);
        box.bottom = given.bottom + (p.src0.bottom - caller.bottom);
    }
    Rect r;
    if (!InsideMap(box, view.width, view.height) || !RectOf(box, r)) return false;

    SInt32 x, y;
    WalkStart(r, p.startKind, x, y);
    a.alpha = view.base + std::ptrdiff_t(y) * view.rowBytes + x;
    a.alphaStep = WalkStep(p.stepKind, view.rowBytes);
    a.alphaRowBytes = view.rowBytes;
    a.alphaRowSkip = WalkRowSkip(r, p.backKind, p.advanceKind, view.rowBytes);
    return true;
}

} // namespace

void DispatchSpriteRGB16(const std::array<SpriteRGB16Kernel, 128>& table, bool scale, NQ_SPRITE_RGB16_PARAMS)
{
    SpritePlan p;
    if (!PlanSprite(srcMap, dstMap, maskMap, srcRect, dstRect, clipRect, flipH, flipV, rotation, maskRect, 16,
                    scale, p))
        return;
    // The alpha map is a map of weights of its own, never the picture.
    if (alphaMap && (alphaMap == srcMap || *alphaMap == *srcMap)) return;

    SpriteRGB16Args a;
    a.mode = mode;
    a.color = color;
    a.lookup = static_cast<UInt16*>(const_cast<void*>(lookup));
    // A colour meets a table only here: looked up once (by its low 15 bits),
    // the table dropped. Mode 3 needs a table; without one it is mode 1.
    if (a.lookup && a.color != -1) {
        a.color = a.lookup[a.color & 0x7FFF];
        a.lookup = nullptr;
    }
    if (!a.lookup && (a.mode & 3) == 3) a.mode = (a.mode & kModeMaskInvert) | kModeSkipKey;

    if (DecodeTransform(transform, a) && a.color != -1) TintColor(a);
    if (alphaMap && !PlanAlpha(p, alphaMap, alphaRect, a)) return;

    const bool bright = a.brightMul != kUnchanged;
    const bool mapping =
        !bright && (a.redMul != kUnchanged || a.greenMul != kUnchanged || a.blueMul != kUnchanged);
    unsigned slot = 0;
    if (bright) slot |= kOptBright16;
    if (mapping) slot |= kOptMapping16;
    if (a.alpha) slot |= kOptAlpha16;
    if (a.lookup) slot |= kOptLookup16;
    if (a.color != -1) slot |= kOptColor16;
    if (a.opacity != kUnchanged) slot |= kOptTrans16;
    if (p.hasMask) slot |= kOptMask16;
    const SpriteRGB16Kernel kernel = table[slot];
    if (!kernel) return;

    if (scale) {
        if (!ReserveScaleTable(p.width + 1)) return;
        // With an alpha map the entries count source pixels; the kernel steps
        // the source and the alpha map by them.
        BuildScaleTable(&p.callerSrc, &p.dstRect, &p.clipped, p.rotation, a.alpha ? 1 : p.srcStep, scaleTABLE,
                        &a.scaleStart);
        a.scaleStep = p.rowInc;
        a.scaleSpan = p.rowMod;
    }
    a.src = reinterpret_cast<UInt16*>(p.src.base) + p.srcStart;
    a.dst = reinterpret_cast<UInt16*>(p.dst.base) + p.dstStart;
    a.mask = p.hasMask ? reinterpret_cast<UInt16*>(p.mask.base) + p.maskStart : nullptr;
    a.srcStep = p.srcStep;
    a.srcRowPixels = p.srcRow;
    a.dstRowPixels = p.dstRow;
    a.maskRowPixels = p.maskRow;
    a.srcRowSkip = p.srcRowSkip;
    a.dstEnd = p.dstEnd;
    a.width = p.width;
    a.rowStepKind = p.advanceKind;
    a.shrink = p.shrinkH;
    kernel(a);
}

#define NQ_SPRITE_RGB16_ARGS                                                                                 \
    srcMap, dstMap, maskMap, srcRect, dstRect, clipRect, mode, color, lookup, transform, flipH, flipV,       \
        rotation, maskRect, alphaMap, alphaRect

void CopySpriteRGB16(NQ_SPRITE_RGB16_PARAMS)
{
    DispatchSpriteRGB16(CopySpriteRGB16Jump, false, NQ_SPRITE_RGB16_ARGS);
}

void ScaleSpriteRGB16(NQ_SPRITE_RGB16_PARAMS)
{
    DispatchSpriteRGB16(ScaleSpriteRGB16Jump, true, NQ_SPRITE_RGB16_ARGS);
}

void TestSpriteRGB16(NQ_SPRITE_RGB16_PARAMS)
{
    DispatchSpriteRGB16(TestSpriteRGB16Jump, false, NQ_SPRITE_RGB16_ARGS);
}

// ---- depth wrappers ---------------------------------------------------------------------

static bool Is16Bit(PixMapHandle map)
{
    return map && *map && (*map)->pixelSize == 16;
}

void CopySpriteRGB(NQ_SPRITE_RGB16_PARAMS)
{
    if (Is16Bit(dstMap)) CopySpriteRGB16(NQ_SPRITE_RGB16_ARGS);
}

void ScaleSpriteRGB(NQ_SPRITE_RGB16_PARAMS)
{
    if (Is16Bit(dstMap)) ScaleSpriteRGB16(NQ_SPRITE_RGB16_ARGS);
}

void CopyScaleSpriteRGB(NQ_SPRITE_RGB16_PARAMS)
{
    if (!srcRect || !dstRect) return;
    const SInt32 sw = srcRect->right - srcRect->left, sh = srcRect->bottom - srcRect->top;
    const SInt32 dw = dstRect->right - dstRect->left, dh = dstRect->bottom - dstRect->top;
    const bool same = (rotation & 1) ? (sw == dh && sh == dw) : (sw == dw && sh == dh);
    if (same)
        CopySpriteRGB(NQ_SPRITE_RGB16_ARGS);
    else
        ScaleSpriteRGB(NQ_SPRITE_RGB16_ARGS);
}

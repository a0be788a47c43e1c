// Orientation and clipping of a sprite copy, the scale table, and the
// colour-transform record.
#include "NQ_SpriteKernels.h"

// Source edges, by the side of the source rectangle.
enum { kEdgeLeft, kEdgeTop, kEdgeRight, kEdgeBottom };

static SInt32 Swap02(SInt32 kind)
{
    return kind == 0 ? 2 : kind == 2 ? 0 : kind;
}

static SInt32 Swap13(SInt32 kind)
{
    return kind == 1 ? 3 : kind == 3 ? 1 : kind;
}

static int OppositeEdge(int edge)
{
    return (edge + 2) & 3;
}

// Moves one edge inward: a left or top edge grows, a right or bottom edge
// shrinks. Edges are 16-bit, as the rectangle stores them.
static void MoveEdgeInward(Rect& r, int edge, SInt64 amount)
{
    switch (edge) {
    case kEdgeLeft:
        r.left = SInt16(r.left + amount);
        break;
    case kEdgeTop:
        r.top = SInt16(r.top + amount);
        break;
    case kEdgeRight:
        r.right = SInt16(r.right - amount);
        break;
    case kEdgeBottom:
        r.bottom = SInt16(r.bottom - amount);
        break;
    }
}

void CalcRectStart(Rect& srcRect, const Rect& dstRect, const Rect& clipRect, Rect* maskRect, UInt8 flipH,
                   UInt8 flipV, SInt8 rotation, SInt32& startKind, SInt32& stepKind, SInt32& backKind,
                   SInt32& advanceKind, UInt8& shrinkH, UInt8& shrinkV)
{
    const SInt32 rot = rotation & 3;

    // One flip turns a quarter turn the other way.
    SInt32 r = rot;
    if ((flipH != 0) != (flipV != 0)) {
        if (rot == 1)
            r = 3;
        else if (rot == 3)
            r = 1;
    }
    SInt32 start = r;
    SInt32 step = r;
    SInt32 advance = r;
    if (flipH) {
        start = 3 - start;
        step = Swap02(step);
        advance = Swap13(advance);
    }
    if (flipV) {
        start ^= 1;
        step = Swap13(step);
        advance = Swap02(advance);
    }
    startKind = start;
    stepKind = step;
    backKind = step;
    advanceKind = advance;

    SInt32 srcW = srcRect.right - srcRect.left;
    SInt32 srcH = srcRect.bottom - srcRect.top;
    if (rot & 1) {
        const SInt32 t = srcW;
        srcW = srcH;
        srcH = t;
    }
    const SInt32 dstW = dstRect.right - dstRect.left;
    const SInt32 dstH = dstRect.bottom - dstRect.top;
    shrinkH = dstW < srcW;
    shrinkV = dstH < srcH;

    const SInt32 cutLeft = clipRect.left - dstRect.left;
    const SInt32 cutRight = dstRect.right - clipRect.right;
    const SInt32 cutTop = clipRect.top - dstRect.top;
    const SInt32 cutBottom = dstRect.bottom - clipRect.bottom;
    // All four from the rectangles as they came in; 64-bit products.
    const SInt64 amountLeft = SInt64(cutLeft) * srcW / dstW;
    const SInt64 amountRight = SInt64(cutRight) * srcW / dstW;
    const SInt64 amountTop = SInt64(cutTop) * srcH / dstH;
    const SInt64 amountBottom = SInt64(cutBottom) * srcH / dstH;

    // The source edges that land on the destination's left and top edges
    // follow from the directions the walk takes across and down.
    static const int kEdgeAtLeft[4] = {kEdgeLeft, kEdgeBottom, kEdgeRight, kEdgeTop};
    static const int kEdgeAtTop[4] = {kEdgeTop, kEdgeLeft, kEdgeBottom, kEdgeRight};
    const int atLeft = kEdgeAtLeft[step];
    const int atTop = kEdgeAtTop[advance];

    if (cutLeft > 0) {
        MoveEdgeInward(srcRect, atLeft, amountLeft);
        if (maskRect) MoveEdgeInward(*maskRect, kEdgeLeft, cutLeft);
    }
    if (cutRight > 0) {
        MoveEdgeInward(srcRect, OppositeEdge(atLeft), amountRight);
        if (maskRect) MoveEdgeInward(*maskRect, kEdgeRight, cutRight);
    }
    if (cutTop > 0) {
        MoveEdgeInward(srcRect, atTop, amountTop);
        if (maskRect) MoveEdgeInward(*maskRect, kEdgeTop, cutTop);
    }
    if (cutBottom > 0) {
        MoveEdgeInward(srcRect, OppositeEdge(atTop), amountBottom);
        if (maskRect) MoveEdgeInward(*maskRect, kEdgeBottom, cutBottom);
    }
}

void BuildScaleTable(const Rect* srcRect, const Rect* dstRect, const Rect* clipRect, SInt32 rotation,
                     SInt32 srcStep, SInt32* table, SInt32* rowAcc)
{
    SInt32 ws = srcRect->right - srcRect->left;
    SInt32 hs = srcRect->bottom - srcRect->top;
    if (rotation & 1) {
        const SInt32 t = ws;
        ws = hs;
        hs = t;
    }
    const SInt32 wd = dstRect->right - dstRect->left;
    const SInt32 hd = dstRect->bottom - dstRect->top;
    const Rect& clip = clipRect ? *clipRect : *dstRect;
    const SInt32 wc = clip.right - clip.left;

    // Error terms in 1/wd of a source pixel, starting half a pixel ahead.
    SInt64 acc = SInt64(clip.left - dstRect->left) * ws % wd + ws / 2;
    table[0] = 0;
    if (wd < ws) {
        for (SInt32 j = 0; j < wc; ++j) {
            acc += ws;
            const SInt64 passed = acc / wd;
            acc -= passed * wd;
            table[j] = SInt32(passed * srcStep);
        }
    } else {
        SInt32 j = 0;
        for (SInt32 i = 0; i < wc; ++i) {
            acc += ws;
            ++table[j];
            if (acc >= wd) {
                acc -= wd;
                table[++j] = 0;
            }
        }
    }
    *rowAcc = SInt32(SInt64(clip.top - dstRect->top) * hs % hd + hs / 2);
}

void RGBAColor16::Reset()
{
    red = 32;
    green = 32;
    blue = 32;
    alpha = 32;
}

QuickRGBA16::QuickRGBA16(UInt16 red, UInt16 green, UInt16 blue, UInt16 alpha)
{
    color.red = UInt8(red & 0xFF);
    color.green = UInt8(green & 0xFF);
    color.blue = UInt8(blue & 0xFF);
    color.alpha = SInt8(alpha & 0xFF);
}

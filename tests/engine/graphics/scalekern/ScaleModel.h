// The copy kernels' slow model extended to scaling: each destination pixel finds its
// source column from the prefix sums of the step table (shrink form) or from the run
// it falls in (enlarge form), and its source row from the row accumulator, both worked
// out from indices rather than by walking. The pixel rules are the copy model's.
#pragma once

#include "engine/graphics/copykern/CopyModel.h"
#include "NQ_SpriteKernels.h"

#include <algorithm>

namespace scalemodel {

using namespace copymodel;

// A case of the copy model with a scaled source, and the step table for the call:
// exactly the entries the kernel may read, so reading one more is an overflow.
struct ScaleCase
{
    Case c;
    std::vector<SInt32> table;

    std::string Describe() const
    {
        const SpriteRGB16Args& a = c.args;
        std::string t;
        for (SInt32 e : table)
            t += std::to_string(e) + ",";
        return c.Describe() + (a.shrink ? " shrink" : " enlarge") + " table " + t + " rows " +
               std::to_string(a.scaleStep) + "/" + std::to_string(a.scaleSpan) + " from " +
               std::to_string(a.scaleStart) + " kind " + std::to_string(a.rowStepKind);
    }
};

inline std::ptrdiff_t RowStep(SInt32 kind, std::ptrdiff_t rowLength)
{
    return kind == 0 ? rowLength : kind == 1 ? 1 : kind == 2 ? -rowLength : kind == 3 ? -1 : 0;
}

// Source rows passed before destination row r: none before the first row; after
// that the accumulator has grown by r steps of scaleStep.
inline std::ptrdiff_t RowsPassed(const SpriteRGB16Args& a, SInt32 r)
{
    return r == 0 ? 0 : (std::ptrdiff_t(a.scaleStart) + std::ptrdiff_t(r) * a.scaleStep) / a.scaleSpan;
}

// Source columns passed before destination column i (alpha kernels, and the enlarge
// form), or the source offset itself (shrink form of the other kernels).
inline std::vector<std::ptrdiff_t> ColumnsPassed(const ScaleCase& s)
{
    const SInt32 width = s.c.args.width;
    std::vector<std::ptrdiff_t> passed(size_t(width), 0);
    if (s.c.args.shrink)
        for (SInt32 i = 1; i < width; i++)
            passed[size_t(i)] = passed[size_t(i - 1)] + s.table[size_t(i - 1)];
    else {
        std::ptrdiff_t run = 0, runEnd = s.table[0];
        for (SInt32 i = 0; i < width; i++) {
            while (i >= runEnd)
                runEnd += s.table[size_t(++run)];
            passed[size_t(i)] = run;
        }
    }
    return passed;
}

inline void RunScaleModel(Case& c, const ScaleCase& s)
{
    const SpriteRGB16Args& a = c.args;
    if (!Draws(c.slot, a, c.lookup)) return;
    // No mode-3 shape test for a colour in this family.
    if ((c.slot & kOptColor16) && (a.mode & 3) == 3) return;
    const bool counts = !a.shrink || (c.slot & kOptAlpha16);
    const std::vector<std::ptrdiff_t> cols = ColumnsPassed(s);
    const std::ptrdiff_t srcRowStep = RowStep(a.rowStepKind, a.srcRowPixels);
    const std::ptrdiff_t alphaRowStep = RowStep(a.rowStepKind, a.alphaRowBytes);
    for (SInt32 r = 0; r < c.height; r++)
        for (SInt32 i = 0; i < c.width; i++) {
            const std::ptrdiff_t rows = RowsPassed(a, r), col = cols[size_t(i)];
            const std::ptrdiff_t src = c.srcWalk.start + rows * srcRowStep + (counts ? col * a.srcStep : col);
            const UInt16 m = (c.slot & kOptMask16) ? c.MaskMap().data[size_t(c.maskWalk.At(r, i))] : K;
            UInt8 alphaByte = 0;
            if (c.slot & kOptAlpha16)
                alphaByte = c.alpha.data[size_t(c.alphaWalk.start + rows * alphaRowStep + col * a.alphaStep)];
            ModelPixel(c.slot, a, c.lookup, c.src.data[size_t(src)],
                       c.DstMap().data[size_t(c.dstWalk.At(r, i))], m, alphaByte);
        }
}

// Points scaleTABLE at the case's table, then compares kernel and model.
inline bool ScaleAgrees(const ScaleCase& s, SpriteRGB16Kernel kernel, std::string& where)
{
    scaleTABLE = const_cast<SInt32*>(s.table.data());
    const bool same = AgreesWith(s.c, kernel, where, [&](Case& m) { RunScaleModel(m, s); });
    scaleTABLE = nullptr;
    return same;
}

// The horizontal and vertical scaling of a case: counts of source columns per
// destination column (shrink) or runs (enlarge), and the accumulator's numbers.
struct Scaling
{
    bool shrink = false;
    std::vector<SInt32> entries; // counts or runs, as the kernel of an alpha map reads them
    SInt32 columns = 0;          // source columns the row reaches
    SInt32 rowInc = 1, rowMod = 1, rowAcc = 0;
};

// What the dispatcher's table builder makes for a clipped part of a scaled copy.
inline Scaling DispatcherScaling(Rng& rng, SInt32 width, SInt32 height)
{
    Scaling sc;
    const SInt32 dstW = width + SInt32(rng.Below(6)), dstH = height + SInt32(rng.Below(6));
    const SInt32 srcW = 1 + SInt32(rng.Below(UInt32(2 * dstW + 3)));
    const SInt32 srcH = 1 + SInt32(rng.Below(UInt32(2 * dstH + 3)));
    const SInt32 clipL = SInt32(rng.Below(UInt32(dstW - width + 1)));
    const SInt32 clipT = SInt32(rng.Below(UInt32(dstH - height + 1)));
    const Rect src = {0, 0, SInt16(srcH), SInt16(srcW)}, dst = {0, 0, SInt16(dstH), SInt16(dstW)};
    const Rect clip = {SInt16(clipT), SInt16(clipL), SInt16(clipT + height), SInt16(clipL + width)};
    std::vector<SInt32> built(size_t(width) + 1, -99);
    BuildScaleTable(&src, &dst, &clip, 0, 1, built.data(), &sc.rowAcc);
    sc.shrink = dstW < srcW;
    sc.rowInc = srcH;
    sc.rowMod = dstH;
    SInt32 used = 0;
    for (SInt32 x = 0; x < width; used++)
        x += sc.shrink ? 1 : built[size_t(used)];
    sc.entries.assign(built.begin(), built.begin() + used);
    return sc;
}

// Any table the kernels accept: counts of at least one, or runs of at least one
// adding up to the width (all ones: equal widths); any positive accumulator numbers.
inline Scaling RandomScaling(Rng& rng, SInt32 width, SInt32 height)
{
    Scaling sc;
    sc.shrink = rng.Chance(50);
    const bool equal = !sc.shrink && rng.Chance(20);
    const UInt32 most = rng.Chance(80) ? 3 : 7;
    for (SInt32 x = 0; x < width;) {
        SInt32 e = equal ? 1 : 1 + SInt32(rng.Below(most));
        if (!sc.shrink) e = std::min(e, width - x);
        sc.entries.push_back(e);
        x += sc.shrink ? 1 : e;
    }
    sc.rowMod = 1 + SInt32(rng.Below(UInt32(height + 8)));
    sc.rowInc = 1 + SInt32(rng.Below(UInt32(2 * sc.rowMod + 2)));
    sc.rowAcc = SInt32(rng.Below(UInt32(sc.rowMod))) + sc.rowInc / 2;
    return sc;
}

// A random scaled case for one slot and mode: the copy model's destination, mask,
// transform numbers and table, a source and alpha map shaped by the scaling, in one
// of eight orientations, and now and then a row step kind that moves no row.
inline ScaleCase MakeScaleCase(Rng& rng, unsigned slot, SInt32 mode, const std::vector<UInt16>* lookup,
                               Ranges ranges, SInt32 maxSize)
{
    ScaleCase s;
    s.c = MakeCase(rng, slot, mode, lookup, ranges, maxSize);
    Case& c = s.c;
    SpriteRGB16Args& a = c.args;
    const SInt32 width = c.width, height = c.height;

    const Scaling sc =
        rng.Chance(40) ? DispatcherScaling(rng, width, height) : RandomScaling(rng, width, height);
    const bool vertical = rng.Chance(50), stepBack = rng.Chance(50), rowBack = rng.Chance(50);
    SInt32 kind = vertical ? (rowBack ? 3 : 1) : (rowBack ? 2 : 0);
    if (rng.Chance(8)) kind = rng.Chance(50) ? 4 + SInt32(rng.Below(100)) : -1 - SInt32(rng.Below(100));
    a.shrink = sc.shrink ? 1 : 0;
    a.scaleStep = sc.rowInc, a.scaleSpan = sc.rowMod, a.scaleStart = sc.rowAcc;
    a.rowStepKind = kind;

    std::ptrdiff_t columns = 1;
    if (sc.shrink)
        for (SInt32 i = 0; i + 1 < width; i++)
            columns += sc.entries[size_t(i)];
    else
        columns = std::ptrdiff_t(sc.entries.size());
    const std::ptrdiff_t rows = (kind >= 0 && kind <= 3) ? RowsPassed(a, height - 1) + 1 : 1;
    const std::ptrdiff_t rectW = vertical ? rows : columns, rectH = vertical ? columns : rows;

    auto srcPixel = [&] { return RandomPixel(rng, ranges.clearBit15); };
    if (c.sharedDst) {
        // Source and destination in one map, usually overlapping.
        MakeMap(rng, c.src, std::max<std::ptrdiff_t>(rectW, width) + rng.Below(3),
                std::max<std::ptrdiff_t>(rectH, height) + rng.Below(3), srcPixel);
        c.dstWalk = Place(rng, c.src, rng.Below(UInt32(c.src.rows - height + 1)),
                          rng.Below(UInt32(c.src.rowPixels - width + 1)), width, height, false, false, false);
        a.dstRowPixels = SInt32(c.src.rowPixels);
        a.dstEnd = SInt32(height * c.src.rowPixels);
        if (c.sharedMask) {
            c.maskWalk = c.dstWalk;
            a.maskRowPixels = a.dstRowPixels;
        }
    } else
        MakeMap(rng, c.src, rectW, rectH, srcPixel);
    c.srcWalk =
        Place(rng, c.src, rng.Below(UInt32(c.src.rows - rectH + 1)),
              rng.Below(UInt32(c.src.rowPixels - rectW + 1)), rectW, rectH, vertical, stepBack, rowBack);
    a.srcStep = SInt32(c.srcWalk.step);
    a.srcRowPixels = SInt32(c.src.rowPixels);

    if (slot & kOptAlpha16) {
        auto alphaByte = [&] {
            return UInt8(ranges.inContract || rng.Chance(70) ? rng.Below(33) : rng.Below(256));
        };
        MakeMap(rng, c.alpha, rectW, rectH, alphaByte);
        c.alphaWalk = Place(rng, c.alpha, rng.Below(UInt32(c.alpha.rows - rectH + 1)),
                            rng.Below(UInt32(c.alpha.rowPixels - rectW + 1)), rectW, rectH, vertical,
                            stepBack, rowBack);
        a.alphaStep = SInt32(c.alphaWalk.step);
        a.alphaRowBytes = SInt32(c.alpha.rowPixels);
    }

    // Without an alpha map the shrink entries carry the column step themselves.
    s.table = sc.entries;
    if (sc.shrink && !(slot & kOptAlpha16))
        for (SInt32& e : s.table)
            e *= a.srcStep;

    // Read by no scale kernel.
    a.srcRowSkip = SInt32(rng.Word()), a.alphaRowSkip = SInt32(rng.Word());
    c.Bind();
    return s;
}

} // namespace scalemodel

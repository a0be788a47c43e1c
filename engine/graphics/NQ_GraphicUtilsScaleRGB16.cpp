// The 16-bit colour-transform scale kernels: a sprite drawn at another size with
// brightness, colour mapping, an alpha map, a lookup table, a solid colour, opacity
// and a mask. Each of the 56 combinations the dispatcher makes is the copy family's
// pixel rule over the scale walk; the other 72 slots hold stubs that name themselves
// in an alert.
#include "NQ_GraphicUtilsRGB16.h"

#include "NQ_Report.h"
#include "NQ_SpriteKernels.h"
#include "NQ_StringUtils.h"

#include <algorithm>
#include <utility>

namespace {

// Source step of one row step kind: down, right, up, left; any other kind stays.
inline std::ptrdiff_t RowAdvanceRGB16(SInt32 kind, std::ptrdiff_t rowLength)
{
    switch (kind) {
    case 0:
        return rowLength;
    case 1:
        return 1;
    case 2:
        return -rowLength;
    case 3:
        return -1;
    default:
        return 0;
    }
}

// Across a row, scaleTABLE decides which source pixel each destination pixel shows:
// with shrink set, entry x is the source advance after destination pixel x (counts
// of columns when the kernel has an alpha map, which it scales by both column steps;
// otherwise already multiples of srcStep); without it, entry k is the number of
// destination pixels that show the k-th source column. Down the rows an accumulator
// grows by scaleStep per row and gives one source row step per scaleSpan.
//
// Every position is an offset from the block's pointers; the advance past the last
// pixel of a row or the last row is never turned into a pointer. The alpha row start
// lives in a local, so a call leaves nothing behind but its pixels.
struct ScaleWalkRGB16
{
    template <class Rule> static void Walk(const SpriteRGB16Args& a, const Rule& rule)
    {
        const SInt32* const table = scaleTABLE;
        const std::ptrdiff_t width = a.width;
        const std::ptrdiff_t srcAdvance = RowAdvanceRGB16(a.rowStepKind, a.srcRowPixels);
        const std::ptrdiff_t alphaAdvance =
            Rule::kAlpha ? RowAdvanceRGB16(a.rowStepKind, a.alphaRowBytes) : 0;
        std::ptrdiff_t srcRow = 0, alphaRow = 0, mi = 0;
        SInt32 acc = a.scaleStart;
        for (std::ptrdiff_t row = 0; row < a.dstEnd; row += a.dstRowPixels) {
            UInt16* const d = a.dst + row;
            std::ptrdiff_t si = srcRow, ai = alphaRow;
            auto pixel = [&](std::ptrdiff_t x) {
                rule(a.src + si, d + x, Rule::kMask ? a.mask + (mi + x) : nullptr,
                     Rule::kAlpha ? a.alpha + ai : nullptr);
            };
            if (a.shrink) {
                for (std::ptrdiff_t x = 0; x < width; x++) {
                    pixel(x);
                    const std::ptrdiff_t e = table[x];
                    if constexpr (Rule::kAlpha) {
                        si += e * a.srcStep;
                        ai += e * a.alphaStep;
                    } else
                        si += e;
                }
            } else {
                // Each source pixel is read again for every pixel of its run, so that
                // every pixel of a run is tested and drawn on its own.
                const SInt32* run = table;
                std::ptrdiff_t x = 0;
                while (x < width) {
                    const std::ptrdiff_t runEnd = std::min<std::ptrdiff_t>(x + *run++, width);
                    do
                        pixel(x);
                    while (++x < runEnd);
                    si += a.srcStep;
                    if constexpr (Rule::kAlpha) ai += a.alphaStep;
                }
            }
            if constexpr (Rule::kMask) mi += a.maskRowPixels;
            acc += a.scaleStep;
            while (acc >= a.scaleSpan) {
                acc -= a.scaleSpan;
                srcRow += srcAdvance;
                if constexpr (Rule::kAlpha) alphaRow += alphaAdvance;
            }
        }
    }
};

// A slot the dispatcher never chooses: if one is ever reached, say which.
template <unsigned kSlot> void ScaleStubRGB16(const SpriteRGB16Args&)
{
    static constexpr KernelNameRGB16 kName = MakeKernelNameRGB16("SCALE16", kSlot, true);
    AlertDialog(kName.text, static_cast<const char*>(kEmptyStr), "OK");
}

// Colour kernels of this family have no mode-3 shape test: they draw nothing in mode 3.
template <unsigned kSlot> constexpr SpriteRGB16Kernel ScaleSlotRGB16()
{
    if constexpr (IsKernelSlotRGB16(kSlot))
        return &KernelRGB16<kSlot, false, ScaleWalkRGB16>::Run;
    else
        return &ScaleStubRGB16<kSlot>;
}

template <std::size_t... kSlots>
constexpr std::array<SpriteRGB16Kernel, 128> MakeScaleTable(std::index_sequence<kSlots...>)
{
    return {ScaleSlotRGB16<kSlots>()...};
}

} // namespace

const std::array<SpriteRGB16Kernel, 128> ScaleSpriteRGB16Jump =
    MakeScaleTable(std::make_index_sequence<128>());

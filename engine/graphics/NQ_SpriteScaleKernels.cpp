// The scaled sprite kernels: one per depth and slot, generated from the
// scale walk and the slot's pixel rule; the effect-table kernels, which are
// the lookup scale kernels reading the effect table; and the generic 16-bit
// effect kernel that reads its table as a shadow table.
#include "NQ_SpriteWalk.h"

template <typename T, int kSlot>
void ScaleKernel(SInt32 mode, const T* src, T* dst, const T* mask, SInt32 srcStep, SInt32 srcRow,
                 SInt32 dstRow, SInt32 maskRow, SInt32 srcRowSkip, SInt32 rowInc, SInt32 rowMod,
                 SInt32 dstEnd, SInt32 width, SInt32 advanceKind, SInt32 shrinkH, SInt32 rowAcc,
                 const T* lookup, SInt32 color, const T* trans)
{
    const SpriteArgs<T> a = NQ_SK_ARGS_INIT;
    RunSpriteKernel<T, kSlot, true>(mode, a, lookup, color, trans);
}

#define NQ_SK_INSTANTIATE_SCALE(l, c, t, m, T)                                                               \
    template void ScaleKernel<T, (l)*8 + (c)*4 + (t)*2 + (m)>(NQ_SK_PARAM_TYPES(T));
NQ_SK_SLOTS(NQ_SK_INSTANTIATE_SCALE, UInt8)
NQ_SK_SLOTS(NQ_SK_INSTANTIATE_SCALE, UInt16)
NQ_SK_SLOTS(NQ_SK_INSTANTIATE_SCALE, UInt32)

#define NQ_SK_ENTRY(l, c, t, m, Family, T) &Family<T, (l)*8 + (c)*4 + (t)*2 + (m)>,
const SpriteKernel8 kScaleKernels8[kSpriteKernelSlots] = {NQ_SK_SLOTS(NQ_SK_ENTRY, ScaleKernel, UInt8)};
const SpriteKernel16 kScaleKernels16[kSpriteKernelSlots] = {NQ_SK_SLOTS(NQ_SK_ENTRY, ScaleKernel, UInt16)};
const SpriteKernel32 kScaleKernels32[kSpriteKernelSlots] = {NQ_SK_SLOTS(NQ_SK_ENTRY, ScaleKernel, UInt32)};

// Recolouring through an effect table draws exactly as the lookup scale
// kernel with the effect table for the lookup table.
template <typename T, bool kMask>
void EffectKernel(SInt32 mode, const T* src, T* dst, const T* mask, SInt32 srcStep, SInt32 srcRow,
                  SInt32 dstRow, SInt32 maskRow, SInt32 srcRowSkip, SInt32 rowInc, SInt32 rowMod,
                  SInt32 dstEnd, SInt32 width, SInt32 advanceKind, SInt32 shrinkH, SInt32 rowAcc,
                  const T* effectTable, SInt32 /*color*/)
{
    if (!effectTable) return; // recolouring needs a table; without one nothing is drawn
    const SpriteArgs<T> a = NQ_SK_ARGS_INIT;
    RunSpriteKernel<T, kSlotLookup | (kMask ? kSlotMask : 0), true>(mode, a, effectTable, -1, nullptr);
}

#define NQ_SK_EFFECT_PARAM_TYPES(T)                                                                          \
    SInt32, const T*, T*, const T*, SInt32, SInt32, SInt32, SInt32, SInt32, SInt32, SInt32, SInt32, SInt32,  \
        SInt32, SInt32, SInt32, const T*, SInt32
template void EffectKernel<UInt8, false>(NQ_SK_EFFECT_PARAM_TYPES(UInt8));
template void EffectKernel<UInt8, true>(NQ_SK_EFFECT_PARAM_TYPES(UInt8));
template void EffectKernel<UInt16, false>(NQ_SK_EFFECT_PARAM_TYPES(UInt16));
template void EffectKernel<UInt16, true>(NQ_SK_EFFECT_PARAM_TYPES(UInt16));
template void EffectKernel<UInt32, false>(NQ_SK_EFFECT_PARAM_TYPES(UInt32));
template void EffectKernel<UInt32, true>(NQ_SK_EFFECT_PARAM_TYPES(UInt32));

void TEST16___lookup___color___mask(SInt32 mode, const UInt16* src, UInt16* dst, const UInt16* mask,
                                    SInt32 srcStep, SInt32 srcRow, SInt32 dstRow, SInt32 maskRow,
                                    SInt32 srcRowSkip, SInt32 rowInc, SInt32 rowMod, SInt32 dstEnd,
                                    SInt32 width, SInt32 advanceKind, SInt32 shrinkH, SInt32 rowAcc,
                                    const UInt16* effectTable, SInt32 /*color*/)
{
    using P = SpritePixel<UInt16>;
    const int base = mode & 3;
    if ((mode & ~(kModeMaskInvert | 3)) != 0 || base == kModeSkipLookupKey || !effectTable) return;
    const bool invert = (mode & kModeMaskInvert) != 0;

    const SpriteArgs<UInt16> a = NQ_SK_ARGS_INIT;
    ScaleWalk(a, [&](UInt16& d, ptrdiff_t so, ptrdiff_t mo) {
        if (mask && (mask[mo] == P::kKey) == invert) return;
        const UInt16 s = src[so];
        if (base != kModeCopy && s == P::kKey) return;
        if (base == kModeSkipKeyBoth && d == P::kKey) return;
        const UInt16 t = effectTable[P::Index(s)];
        d = (t & 0x8000u) ? ShadePixel16(d, t & 0x7FFFu) : s;
    });
}

// The unscaled sprite kernels: one per depth and slot, generated from the
// copy walk and the slot's pixel rule, and the generic 16-bit kernel that
// tests every option per pixel.
#include "NQ_SpriteWalk.h"

// Binds one depth and slot at compile time, so the slot's options need no test per pixel. The
// third template argument is false here because this is the unscaled family.
template <typename T, int kSlot>
void CopyKernel(SInt32 mode, const T* src, T* dst, const T* mask, SInt32 srcStep, SInt32 srcRow,
                SInt32 dstRow, SInt32 maskRow, SInt32 srcRowSkip, SInt32 rowInc, SInt32 rowMod, SInt32 dstEnd,
                SInt32 width, SInt32 advanceKind, SInt32 shrinkH, SInt32 rowAcc, const T* lookup,
                SInt32 color, const T* trans)
{
    const SpriteArgs<T> a = NQ_SK_ARGS_INIT;
    RunSpriteKernel<T, kSlot, false>(mode, a, lookup, color, trans);
}

// The four flags form the slot number with lookup as 8, color as 4, trans as 2 and mask as 1, so
// lookup with mask is slot 9. The entry macro below uses the same sum, and the two must stay in
// step.
#define NQ_SK_INSTANTIATE_COPY(l, c, t, m, T)                                                                \
    template void CopyKernel<T, (l)*8 + (c)*4 + (t)*2 + (m)>(NQ_SK_PARAM_TYPES(T));
NQ_SK_SLOTS(NQ_SK_INSTANTIATE_COPY, UInt8)
NQ_SK_SLOTS(NQ_SK_INSTANTIATE_COPY, UInt16)
NQ_SK_SLOTS(NQ_SK_INSTANTIATE_COPY, UInt32)

#define NQ_SK_ENTRY(l, c, t, m, Family, T) &Family<T, (l)*8 + (c)*4 + (t)*2 + (m)>,
const SpriteKernel8 kCopyKernels8[kSpriteKernelSlots] = {NQ_SK_SLOTS(NQ_SK_ENTRY, CopyKernel, UInt8)};
const SpriteKernel16 kCopyKernels16[kSpriteKernelSlots] = {NQ_SK_SLOTS(NQ_SK_ENTRY, CopyKernel, UInt16)};
const SpriteKernel32 kCopyKernels32[kSpriteKernelSlots] = {NQ_SK_SLOTS(NQ_SK_ENTRY, CopyKernel, UInt32)};

void TEST16___lookup___color___trans___mask(SInt32 mode, const UInt16* src, UInt16* dst, const UInt16* mask,
                                            SInt32 srcStep, SInt32 srcRow, SInt32 dstRow, SInt32 maskRow,
                                            SInt32 srcRowSkip, SInt32 rowInc, SInt32 rowMod, SInt32 dstEnd,
                                            SInt32 width, SInt32 advanceKind, SInt32 shrinkH, SInt32 rowAcc,
                                            const UInt16* lookup, SInt32 color, const UInt16* trans)
{
    using P = SpritePixel<UInt16>;
    // Any mode bit beyond the low two and the mask inversion makes the call draw nothing.
    if ((mode & ~(kModeMaskInvert | 3)) != 0) return;
    const int base = mode & 3;
    const bool invert = (mode & kModeMaskInvert) != 0;
    if (base == kModeSkipLookupKey && !lookup) return;

    const SpriteArgs<UInt16> a = NQ_SK_ARGS_INIT;
    CopyWalk(a, [&](UInt16& d, ptrdiff_t so, ptrdiff_t mo) {
        // Without inversion a pixel is drawn only where the mask holds the key; with it, only
        // where the mask holds anything else. The return leaves just this pixel undrawn.
        if (mask && (mask[mo] == P::kKey) == invert) return;
        const UInt16 s = src[so];
        // These tests look at the source pixel even when a fixed colour is drawn, so the sprite's
        // shape survives. A base without a case here skips nothing.
        switch (base) {
        case kModeSkipKey:
            if (s == P::kKey) return;
            break;
        case kModeSkipKeyBoth:
            if (s == P::kKey || d == P::kKey) return;
            break;
        case kModeSkipLookupKey:
            if (lookup[P::Index(s)] == P::kKey) return;
            break;
        }
        UInt16 v;
        if (color != -1)
            v = UInt16(color);
        else if (base == kModeSkipLookupKey)
            v = lookup[P::Index(s)];
        else
            v = s;
        // With kModeSkipLookupKey the source pixel has already been through the table, so a second
        // lookup is avoided.
        if (lookup && base != kModeSkipLookupKey) v = lookup[P::Index(v)];
        d = trans ? trans[size_t(v) * 256 + d] : v;
    });
}

/*
 * Builds an identity lookup table first, then marks the shadow colours in it by drawing and
 * reading them back, so an early return in between still leaves a complete table.
 */
#include "NQ_LevelShadows.h"

#include <new>

#include "NQ_PixMaps.h"
#include "NQ_Ports.h"

void BuildShadowTable(UInt16** table, PixMapHandle pixmap, CTabHandle colours)
{
    if (!table) return;
    UInt16* entries = new (std::nothrow) UInt16[kColourTableEntries];
    if (!entries) return;
    *table = entries;
    for (int i = 0; i < kColourTableEntries; ++i)
        entries[i] = UInt16(i);
    if (!colours || !*colours || !pixmap || GetPixDepth(pixmap) != 16) return;
    const Rect bounds = GetPixBounds(pixmap);
    // ctSize is the entry count less one, so last is inclusive: 31 colours give 30.
    int last = (*colours)->ctSize < kShadowColours - 1 ? (*colours)->ctSize : kShadowColours - 1;
    if (last > bounds.right - bounds.left - 1) last = bounds.right - bounds.left - 1;
    PushPort();
    SetPort_(pixmap, nullptr);
    const UInt16* row0 = reinterpret_cast<const UInt16*>(GetPixBaseAddr(pixmap));
    for (int i = 0; i <= last; ++i) {
        SetCPixel(SInt16(i), 0, &(*colours)->ctTable[i].rgb);
        // Dropping the top bit keeps the index below 32768, inside the table.
        const UInt16 c = row0[i] & 0x7FFF;
        entries[c] = UInt16(0x8000 | (i + 1));
    }
    PopPort();
}

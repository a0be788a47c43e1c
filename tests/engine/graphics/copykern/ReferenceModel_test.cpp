// Every kernel of the copy table against the slow model, on random cases: all
// orientations, overlapping maps, every mode from -1 to 20, transform numbers inside
// and outside the dispatcher's ranges, guards around every map.
#include <gtest/gtest.h>

#include "CopyModel.h"
#include "NQ_CopyTile.h"

#include <string>

using namespace copymodel;

namespace {

const std::vector<UInt16>& RandomTable()
{
    static const std::vector<UInt16> table = [] {
        Rng rng(77);
        std::vector<UInt16> t(0x8000);
        for (UInt16& e : t)
            e = rng.Chance(10) ? K : UInt16(rng.Word());
        return t;
    }();
    return table;
}

void CheckSlotsAtLevel(unsigned first, unsigned last)
{
    for (unsigned slot = first; slot <= last; slot++) {
        if (!IsKernelSlotRGB16(slot)) continue;
        Rng rng(1000 + slot);
        for (int n = 0; n < 1000; n++) {
            // Half the cases in the modes that draw something, half anywhere from -1 to 20.
            static const SInt32 kModes[] = {0, 1, 2, 3, 16, 17, 18, 19};
            const SInt32 mode = rng.Chance(50) ? kModes[rng.Below(8)] : SInt32(rng.Below(22)) - 1;
            Ranges ranges;
            ranges.inContract = rng.Chance(50);
            const Case c = MakeCase(rng, slot, mode, &RandomTable(), ranges, rng.Chance(70) ? 12 : 40);
            std::string where;
            ASSERT_TRUE(Agrees(c, CopySpriteRGB16Jump[slot], where))
                << "case " << n << ": " << c.Describe() << ": " << where;
        }
    }
}

// Every kernel level the processor has draws what the model draws.
void CheckSlots(unsigned first, unsigned last)
{
    const int inUse = TileKernelLevelInUse();
    for (int level = kTileBaseline; level <= kTileAVX512; level++) {
        if (!UseTileKernelLevel(level)) continue;
        SCOPED_TRACE("kernel level " + std::to_string(level));
        CheckSlotsAtLevel(first, last);
        if (::testing::Test::HasFatalFailure()) break;
    }
    UseTileKernelLevel(inUse);
}

TEST(CopyKernelModel, PlainAndOpacitySlotsAgree)
{
    CheckSlots(0, 15);
}

TEST(CopyKernelModel, AlphaMapSlotsAgree)
{
    CheckSlots(16, 31);
}

TEST(CopyKernelModel, ColourMappedSlotsAgree)
{
    CheckSlots(32, 63);
}

TEST(CopyKernelModel, BrightenedSlotsAgree)
{
    CheckSlots(64, 127);
}

} // namespace

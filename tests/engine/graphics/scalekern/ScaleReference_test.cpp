// Every kernel of the scale table against the slow model, on random cases: shrink,
// enlarge and equal widths, the dispatcher's tables and any other valid ones, all
// orientations, overlapping maps, every mode from -1 to 20, transform numbers inside
// and outside the dispatcher's ranges, guards around every map and an exact-size table.
#include <gtest/gtest.h>

#include "ScaleModel.h"

using namespace scalemodel;

namespace {

const std::vector<UInt16>& RandomTable()
{
    static const std::vector<UInt16> table = [] {
        Rng rng(78);
        std::vector<UInt16> t(0x8000);
        for (UInt16& e : t)
            e = rng.Chance(10) ? K : UInt16(rng.Word());
        return t;
    }();
    return table;
}

void CheckSlots(unsigned first, unsigned last)
{
    for (unsigned slot = first; slot <= last; slot++) {
        if (!IsKernelSlotRGB16(slot)) continue;
        Rng rng(2000 + slot);
        for (int n = 0; n < 400; n++) {
            // Half the cases in the modes that draw something, half anywhere from -1 to 20.
            static const SInt32 kModes[] = {0, 1, 2, 3, 16, 17, 18, 19};
            const SInt32 mode = rng.Chance(50) ? kModes[rng.Below(8)] : SInt32(rng.Below(22)) - 1;
            Ranges ranges;
            ranges.inContract = rng.Chance(50);
            const ScaleCase s =
                MakeScaleCase(rng, slot, mode, &RandomTable(), ranges, rng.Chance(70) ? 12 : 40);
            std::string where;
            ASSERT_TRUE(ScaleAgrees(s, ScaleSpriteRGB16Jump[slot], where))
                << "case " << n << ": " << s.Describe() << ": " << where;
        }
    }
}

TEST(ScaleKernelModel, PlainAndOpacitySlotsAgree)
{
    CheckSlots(0, 15);
}

TEST(ScaleKernelModel, AlphaMapSlotsAgree)
{
    CheckSlots(16, 31);
}

TEST(ScaleKernelModel, ColourMappedSlotsAgree)
{
    CheckSlots(32, 63);
}

TEST(ScaleKernelModel, BrightenedSlotsAgree)
{
    CheckSlots(64, 127);
}

} // namespace

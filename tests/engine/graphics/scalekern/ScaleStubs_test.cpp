// The scale table's unfilled slots: each shows its own name in an alert and draws
// nothing; every name spells its slot's options.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "ScaleModel.h"

using namespace scalemodel;

namespace {

// The alert a stub shows, as the alert report writes it to standard error: the
// message, the detail line and, where the report names it, the button as "[title]".
struct Alert
{
    std::string message, detail, button, rest;
};

Alert StubAlert(unsigned slot)
{
    SpriteRGB16Args nothing; // stubs read none of it
    nothing.src = nothing.dst = nothing.mask = nothing.lookup = nullptr;
    nothing.alpha = nullptr;
    testing::internal::CaptureStderr();
    ScaleSpriteRGB16Jump[slot](nothing);
    std::istringstream text(testing::internal::GetCapturedStderr());
    Alert alert;
    std::getline(text, alert.message);
    std::getline(text, alert.detail);
    std::getline(text, alert.button);
    std::getline(text, alert.rest, '\0');
    return alert;
}

void ExpectStubAlert(unsigned slot, const std::string& name)
{
    const Alert alert = StubAlert(slot);
    EXPECT_EQ(alert.message, name);
    EXPECT_EQ(alert.detail, "");
    if (!alert.button.empty()) {
        EXPECT_EQ(alert.button, "[OK]");
    }
    EXPECT_EQ(alert.rest, ""); // one alert per call
}

// Reads a name's seven option elements back into a slot index, bright first.
int DecodeSlot(const std::string& name)
{
    static const char* const kWords[7] = {"bright", "mapping", "alpha", "lookup", "color", "trans", "mask"};
    if (name.rfind("SCALE16", 0) != 0) return -1;
    size_t at = 7;
    int slot = 0;
    for (const char* word : kWords) {
        const std::string element = name.substr(at, 3);
        if (element != "_X_" && element != "___") return -1;
        if (name.compare(at + 3, std::string(word).size(), word) != 0) return -1;
        slot = slot * 2 + (element == "_X_");
        at += 3 + std::string(word).size();
    }
    return name.substr(at) == "_UNUSED" ? slot : -1;
}

TEST(ScaleStubs, FirstAndLastStubShowTheirNames)
{
    ExpectStubAlert(12, "SCALE16___bright___mapping___alpha_X_lookup_X_color___trans___mask_UNUSED");
    ExpectStubAlert(127, "SCALE16_X_bright_X_mapping_X_alpha_X_lookup_X_color_X_trans_X_mask_UNUSED");
}

TEST(ScaleStubs, EveryStubNameDecodesToItsSlot)
{
    std::string stubs;
    for (unsigned slot = 0; slot < 128; slot++) {
        if (IsKernelSlotRGB16(slot)) continue;
        stubs += std::to_string(slot) + " ";
        const Alert alert = StubAlert(slot);
        EXPECT_EQ(alert.message.size(), 73u) << slot;
        EXPECT_EQ(DecodeSlot(alert.message), int(slot)) << alert.message;
        EXPECT_EQ(alert.detail, "") << slot;
    }
    EXPECT_EQ(stubs,
              "12 13 14 15 28 29 30 31 36 37 38 39 44 45 46 47 52 53 54 55 60 61 62 63 68 69 70 71 76 "
              "77 78 79 84 85 86 87 92 93 94 95 96 97 98 99 100 101 102 103 104 105 106 107 108 109 110 "
              "111 112 113 114 115 116 117 118 119 120 121 122 123 124 125 126 127 ");
}

TEST(ScaleStubs, KernelsAreNotStubs)
{
    for (unsigned slot = 0; slot < 128; slot++) {
        ASSERT_NE(ScaleSpriteRGB16Jump[slot], nullptr);
        if (!IsKernelSlotRGB16(slot)) continue;
        EXPECT_NE(ScaleSpriteRGB16Jump[slot], CopySpriteRGB16Jump[slot]) << slot;
        for (unsigned other = slot + 1; other < 128; other++)
            EXPECT_NE(ScaleSpriteRGB16Jump[slot], ScaleSpriteRGB16Jump[other]) << slot << " " << other;
    }
}

TEST(ScaleStubs, AStubLeavesTheDestinationAlone)
{
    std::vector<UInt16> src(4, 0x1111), dst(4, 0x2222);
    SpriteRGB16Args a;
    a.src = src.data(), a.dst = dst.data(), a.srcStep = 1, a.srcRowPixels = a.dstRowPixels = 2;
    a.dstEnd = 4, a.width = 2, a.color = 0x7C00, a.scaleStep = a.scaleSpan = 1;
    std::vector<UInt16> lookup(0x8000, 0x3333);
    a.lookup = lookup.data();
    testing::internal::CaptureStderr();
    ScaleSpriteRGB16Jump[12](a); // lookup with colour
    ScaleSpriteRGB16Jump[12](a); // two calls, two alerts
    const std::string text = testing::internal::GetCapturedStderr();
    const std::string name = "SCALE16___bright___mapping___alpha_X_lookup_X_color___trans___mask_UNUSED";
    size_t alerts = 0;
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1))
        alerts++;
    EXPECT_EQ(alerts, 2u);
    EXPECT_EQ(dst, std::vector<UInt16>(4, 0x2222));
}

} // namespace

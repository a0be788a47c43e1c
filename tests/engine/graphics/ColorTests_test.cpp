// Colour tests on a rectangle of a pixel block.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "NQ_GraphicUtils.h"

namespace {

// A block of 6 x 4 pixels of the given size, every pixel `fill`, with row bytes of 32.
struct Pixels
{
    static constexpr short kRowBytes = 32;
    int bytes;
    std::vector<UInt8> data;
    Pixels(int pixelSize, UInt32 fill) : bytes(pixelSize / 8), data(kRowBytes * 4)
    {
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 6; x++)
                Set(x, y, fill);
    }
    void Set(int x, int y, UInt32 v) { std::memcpy(&data[y * kRowBytes + x * bytes], &v, bytes); }
    const UInt8* Base() const { return data.data(); }
};

const Rect kWhole{0, 0, 4, 6};

TEST(RectHasColor, NoneSomeOrAll)
{
    struct Case
    {
        int pixelSize;
        UInt32 fill, odd; // odd goes at pixel (3, 2)
        Rect rect;
        long color;
        UInt8 result;
    };
    const Case cases[] = {
        {16, 0x7FFF, 0x7FFF, kWhole, 0x7FFF, 2},
        {16, 0x7FFF, 0x1234, kWhole, 0x7FFF, 1},
        {16, 0x7FFF, 0x1234, kWhole, 0x1234, 1},
        {16, 0x7FFF, 0x1234, kWhole, 0x0421, 0},
        {16, 0x7FFF, 0x1234, Rect{0, 0, 2, 6}, 0x7FFF, 2}, // the odd pixel lies outside
        {16, 0x7FFF, 0x1234, Rect{2, 3, 3, 4}, 0x1234, 2},
        {16, 0x1234, 0x1234, Rect{2, 2, 2, 5}, 0x7FFF, 2}, // empty: all of nothing
        {16, 0x1234, 0x1234, Rect{1, 3, 3, 3}, 0x7FFF, 2},
        {16, 0xFFFF, 0xFFFF, kWhole, 0x7FFF, 0},  // 0xFFFF is not the key
        {16, 0x7FFF, 0x7FFF, kWhole, 0x17FFF, 0}, // bits above the pixel match nothing
        {8, 0, 0, kWhole, 0x100, 0},
        {8, 0, 5, kWhole, 0, 1},
        {32, 0x00FFFFFF, 0x00FFFFFF, kWhole, 0x00FFFFFF, 2},
        {32, 0xFFFFFFFF, 0xFFFFFFFF, kWhole, 0x00FFFFFF, 0},
        {32, 0xFFFFFFFF, 0xFFFFFFFF, kWhole, -1, 2}, // the argument is read as 32 unsigned bits
    };
    for (const Case& c : cases) {
        Pixels p(c.pixelSize, c.fill);
        p.Set(3, 2, c.odd);
        EXPECT_EQ(RectHasColor(p.Base(), Pixels::kRowBytes, short(c.pixelSize), &c.rect, c.color), c.result)
            << c.pixelSize << "-bit, fill " << std::hex << c.fill << ", odd " << c.odd << ", colour "
            << c.color;
    }
}

TEST(RectHasColor, DepthSwitchAndRowBytes)
{
    // Any pixel size but 8 and 16 reads 32-bit pixels.
    Pixels p32(32, 0x00FFFFFF);
    EXPECT_EQ(RectHasColor(p32.Base(), Pixels::kRowBytes, 24, &kWhole, 0x00FFFFFF), 2);
    EXPECT_EQ(RectHasColor(p32.Base(), Pixels::kRowBytes, 0, &kWhole, 0x00FFFFFF), 2);

    // The flag bit of the row bytes is not part of the stride.
    Pixels p16(16, 0x7FFF);
    p16.Set(0, 3, 0x0001);
    const short flagged = short(0x8000 | Pixels::kRowBytes);
    EXPECT_EQ(RectHasColor16(p16.Base(), flagged, &kWhole, 0x7FFF), 1);
    const Rect lastRow{3, 0, 4, 1};
    EXPECT_EQ(RectHasColor16(p16.Base(), flagged, &lastRow, 0x0001), 2);

    // A stride that is not a whole number of pixels is rounded down to one.
    std::vector<UInt32> words(16, 7);
    words[4] = 9; // row 1 starts here with a stride of 16 bytes, though the row bytes say 18
    const Rect row1{1, 0, 2, 1};
    EXPECT_EQ(RectHasColor32(reinterpret_cast<UInt8*>(words.data()), 18, &row1, 9), 2);
}

TEST(RectContainsColors, RangesTablesAndTheKey)
{
    Pixels p(16, 0x0100);
    p.Set(1, 1, 0x7FFF);
    p.Set(4, 2, 0x0005);
    UInt8 noKey = 9;

    EXPECT_EQ(RectContainsColors(p.Base(), Pixels::kRowBytes, 16, &kWhole, 1, 31, &noKey, nullptr), 1);
    EXPECT_EQ(noKey, 0);
    const Rect right{0, 2, 4, 6};
    EXPECT_EQ(RectContainsColors(p.Base(), Pixels::kRowBytes, 16, &right, 1, 31, &noKey, nullptr), 1);
    EXPECT_EQ(noKey, 1);
    EXPECT_EQ(RectContainsColors(p.Base(), Pixels::kRowBytes, 16, &right, 6, 31, &noKey, nullptr), 0);

    // low above high counts nothing; the no-key byte is still stored.
    noKey = 9;
    EXPECT_EQ(RectContainsColors(p.Base(), Pixels::kRowBytes, 16, &kWhole, 31, 1, &noKey, nullptr), 0);
    EXPECT_EQ(noKey, 0);
    // An empty rectangle: nothing counts, and no key was seen.
    const Rect empty{2, 2, 2, 6};
    EXPECT_EQ(RectContainsColors(p.Base(), Pixels::kRowBytes, 16, &empty, 0, 0xFFFF, &noKey, nullptr), 0);
    EXPECT_EQ(noKey, 1);

    // With a table, a pixel counts by its entry's bit 15, whatever the range says.
    std::vector<UInt16> table(32768, 0x7FFF);
    EXPECT_EQ(RectContainsColors(p.Base(), Pixels::kRowBytes, 16, &kWhole, 0, 0xFFFF, nullptr, table.data()),
              0);
    table[0x0005] = 0x8001;
    EXPECT_EQ(RectContainsColors(p.Base(), Pixels::kRowBytes, 16, &kWhole, 7, 7, nullptr, table.data()), 1);

    // Bit 15 of a pixel is no colour: the table covers the low 15 bits. It is
    // made twice as long here, the second half saying the opposite of the
    // first, so that a pixel read with its bit 15 would count differently.
    struct Flagged
    {
        UInt16 pixel, entry;
        UInt8 result;
    } flagged[] = {
        {0x8005, 0x8001, 1},
        {0x8005, 0x7FFF, 0},
        {0xFFFF, 0x8000, 1}, // the key's entry; 0xFFFF is not the key itself
        {0xFFFF, 0x0000, 0},
    };
    for (const Flagged& c : flagged) {
        Pixels q(16, 0x0100);
        q.Set(2, 3, c.pixel);
        std::vector<UInt16> twice(65536, 0x7FFF);
        for (size_t i = 32768; i < twice.size(); i++)
            twice[i] = 0x8001;
        twice[c.pixel & 0x7FFF] = c.entry;
        twice[c.pixel] = c.entry ^ 0x8000;
        noKey = 9;
        EXPECT_EQ(RectContainsColors(q.Base(), Pixels::kRowBytes, 16, &kWhole, 0, 0, &noKey, twice.data()),
                  c.result)
            << std::hex << "pixel " << c.pixel << ", entry " << c.entry;
        EXPECT_EQ(noKey, 1);
    }

    // 8 and 32 bits keep to the range and ignore the table.
    Pixels p8(8, 0);
    p8.Set(5, 3, 200);
    EXPECT_EQ(RectContainsColors(p8.Base(), Pixels::kRowBytes, 8, &kWhole, 200, 200, &noKey, table.data()),
              1);
    EXPECT_EQ(noKey, 0);
    Pixels p32(32, 0xFFFFFFFF);
    EXPECT_EQ(
        RectContainsColors(p32.Base(), Pixels::kRowBytes, 32, &kWhole, 0, 0xFFFFFFFE, &noKey, table.data()),
        0);
    EXPECT_EQ(noKey, 1);
}

TEST(ColorTestsDeathTest, NilBlockIsFatal)
{
    const auto anyExit = [](int) { return true; };
    EXPECT_EXIT(RectHasColor16(nullptr, 32, &kWhole, 0), anyExit,
                "Tried to pass a nil pixmap to RectHasColorName2");
    EXPECT_EXIT(RectContainsColors32(nullptr, 32, &kWhole, 0, 1, nullptr, nullptr), anyExit,
                "Tried to pass a nil pixmap to RectContainsColorsName4");
}

} // namespace

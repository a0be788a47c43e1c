// CopyBits between maps of one depth copies whole runs instead of converting
// pixel by pixel; both ways must leave every byte of the destination the same.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "PixMapTestKit.h"

using kit::Map;

namespace {

// MakeClip turns these into regions. None means a null region, so the copy is limited by nothing
// but the maps and rectangles.
enum class Clip { None, Box, Ring, Round };

// The sides are given as top, left, bottom, right and may lie outside the 29 by 37 maps:
// PastTheSourceEdge16 starts at row -4, column -6.
struct PathCase
{
    const char* name;
    int srcDepth, dstDepth;
    // The two sizes set the scale. Doubled16 takes 14 rows by 18 columns to 28 by 36, exactly
    // twice; Stretched16 takes 10 by 13 to 27 by 35, which is no whole factor.
    Rect srcRect, dstRect;
    Clip clip;
    SInt16 mode;
    bool sameMap = false; // source and destination are one map
};

constexpr SInt16 kW = 37, kH = 29; // odd sizes: no row is a whole number of words

// clang-format off
const PathCase kCases[] = {
    {"Same16",              16, 16, {0, 0, kH, kW},     {0, 0, kH, kW},    Clip::None,  srcCopy},
    {"Same8",                8,  8, {0, 0, kH, kW},     {0, 0, kH, kW},    Clip::None,  srcCopy},
    {"Same32",              32, 32, {0, 0, kH, kW},     {0, 0, kH, kW},    Clip::None,  srcCopy},
    {"Shifted16",           16, 16, {3, 5, 20, 30},     {7, 2, 24, 27},    Clip::None,  srcCopy},
    {"PastTheSourceEdge16", 16, 16, {-4, -6, 20, 45},   {0, 0, 24, 51},    Clip::None,  srcCopy},
    {"PastTheDestEdge32",   32, 32, {0, 0, 20, 30},     {15, 20, 35, 50},  Clip::None,  srcCopy},
    {"Box16",               16, 16, {0, 0, kH, kW},     {0, 0, kH, kW},    Clip::Box,   srcCopy},
    {"Ring8",                8,  8, {2, 1, 27, 33},     {1, 3, 26, 35},    Clip::Ring,  srcCopy},
    {"Round32",             32, 32, {0, 0, kH, kW},     {0, 0, kH, kW},    Clip::Round, srcCopy},
    {"Doubled16",           16, 16, {0, 0, 14, 18},     {0, 0, 28, 36},    Clip::None,  srcCopy},
    {"Tripled8",             8,  8, {1, 1, 10, 12},     {0, 0, 27, 33},    Clip::None,  srcCopy},
    {"DoubledRing32",       32, 32, {0, 0, 14, 18},     {0, 0, 28, 36},    Clip::Ring,  srcCopy},
    {"DoubledPastEdges16",  16, 16, {-3, -2, 12, 16},   {-4, -6, 26, 30},  Clip::None,  srcCopy},
    {"Stretched16",         16, 16, {0, 0, 10, 13},     {0, 0, 27, 35},    Clip::Box,   srcCopy},
    {"Shrunk32",            32, 32, {0, 0, kH, kW},     {2, 2, 13, 20},    Clip::None,  srcCopy},
    {"WideOnly8",            8,  8, {0, 0, 20, 10},     {0, 0, 20, 30},    Clip::None,  srcCopy},
    {"OtherMode16",         16, 16, {0, 0, kH, kW},     {0, 0, kH, kW},    Clip::Ring,  srcOr},
    {"Transparent16",       16, 16, {0, 0, kH, kW},     {0, 0, kH, kW},    Clip::None,  transparent},
    {"Dither32To16",        32, 16, {0, 0, kH, kW},     {0, 0, kH, kW},    Clip::None,  ditherCopy},
    {"Widened16To32",       16, 32, {0, 0, 14, 18},     {0, 0, 28, 36},    Clip::Box,   srcCopy},
    {"OneMapOverlapping16", 16, 16, {0, 0, 20, 30},     {4, 3, 24, 33},    Clip::None,  srcCopy, true},
    {"OneMapDoubled8",       8,  8, {0, 0, 10, 12},     {5, 5, 25, 29},    Clip::Round, srcCopy, true},
};
// clang-format on

void Scramble(const Map& m, unsigned seed)
{
    // A fixed seed gives both passes of the test the same starting bytes. Without that the two
    // results could not be compared.
    std::mt19937 rng(seed);
    PixMapHandle h = m;
    // Counts whole rows, with any padding after the last pixel, so a copy that writes past a row's
    // end shows up as well.
    const size_t bytes = size_t(GetPixRowBytes(h)) * size_t((*h)->bounds.bottom - (*h)->bounds.top);
    for (size_t i = 0; i < bytes; ++i)
        GetPixBaseAddr(h)[i] = char(rng());
}

// Copies the memory out, because the map is destroyed at the end of its pass while the result is
// needed after both.
std::vector<char> Bytes(const Map& m)
{
    PixMapHandle h = m;
    const size_t bytes = size_t(GetPixRowBytes(h)) * size_t((*h)->bounds.bottom - (*h)->bounds.top);
    return std::vector<char>(GetPixBaseAddr(h), GetPixBaseAddr(h) + bytes);
}

// The caller owns the region and must dispose of it, unless it is null.
RgnHandle MakeClip(Clip clip)
{
    if (clip == Clip::None) return nullptr;
    RgnHandle rgn = NewRgn();
    // The outer box covers rows 2 to 27 and columns 3 to 32. The inner one lies wholly within it.
    const Rect outer{2, 3, SInt16(kH - 1), SInt16(kW - 4)}, inner{8, 9, 18, 22};
    if (clip == Clip::Box) RectRgn(rgn, &outer);
    if (clip == Clip::Round) RoundRectRgn(rgn, &outer, 12, 10);
    // With one box inside the other, the exclusive-or is the outer box with a hole, so a row
    // through the hole has two separate runs.
    if (clip == Clip::Ring) {
        RgnHandle a = NewRgn(), b = NewRgn();
        RectRgn(a, &outer);
        RectRgn(b, &inner);
        XorRgn(a, b, rgn);
        DisposeRgn(a);
        DisposeRgn(b);
    }
    return rgn;
}

class CopyBitsPaths : public testing::TestWithParam<PathCase>
{
};

TEST_P(CopyBitsPaths, RowCopiesEqualThePixelByPixelCopy)
{
    const PathCase& c = GetParam();
    RgnHandle clip = MakeClip(c.clip);
    std::vector<char> results[2];
    // Fresh maps for each pass: with sameMap the first copy changes its own source, so it could
    // not serve the second.
    for (int path = 0; path < 2; ++path) {
        Map src(SInt8(c.srcDepth), kW, kH), dst(SInt8(c.dstDepth), kW, kH);
        Scramble(src, 11);
        Scramble(dst, 12);
        // With sameMap the separate destination goes unused, and the bytes compared are those of
        // the source map.
        const Map& into = c.sameMap ? src : dst;
        if (path == 0)
            CopyBits(src.h, into.h, &c.srcRect, &c.dstRect, c.mode, clip);
        else
            CopyBitsPixelByPixel(*src.h, *into.h, &c.srcRect, &c.dstRect, c.mode, clip);
        results[path] = Bytes(into);
    }
    if (clip) DisposeRgn(clip);
    ASSERT_EQ(results[0].size(), results[1].size());
    // Finds the first mismatch. Reaching the full size means none, and a failure prints one offset
    // instead of two whole buffers.
    size_t differ = 0;
    while (differ < results[0].size() && results[0][differ] == results[1][differ])
        ++differ;
    EXPECT_EQ(differ, results[0].size()) << "first differing byte";
}

INSTANTIATE_TEST_SUITE_P(Cases, CopyBitsPaths, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<PathCase>& info) {
                             // GoogleTest builds the test's name from this, so case names must be
                             // unique and hold no spaces or dashes.
                             return std::string(info.param.name);
                         });

} // namespace

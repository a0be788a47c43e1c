// The copy table's promises: worked pixel values of every group, relations between
// slots, the stubs and their texts, and the generic kernel with its differences.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>

#include "CopyModel.h"

using namespace copymodel;

namespace {

// The three addends are packed like brightAdd: blue from bit 0, red from bit 10, green from bit
// 21. Each value is the amount that keeps white at 31 after scaling: for k = 16, 31 * 16 / 32
// rounds down to 15, and 15 + 16 = 31.
constexpr UInt32 kAdd16 = 16u | (16u << 10) | (16u << 21); // lightening addend for k = 16
constexpr UInt32 kAdd8 = 8u | (8u << 10) | (8u << 21);     // ... for k = 24
// The same packing with 31 in each channel. One constant serves both k values because 31 * 1 / 32
// already rounds down to 0, so k = 1 needs the full 31 just as k = 0 does.
constexpr UInt32 kAdd31 = 0x03E07C1F;                      // ... for k = 0 and k = 1

// One destination pixel drawn by one slot (or by the generic kernel with the same
// arguments given). The slot's bits say which of mask, alpha, table and colour exist.
struct Px
{
    const char* what;
    unsigned slot;
    bool generic = false;
    SInt32 mode = 0;
    // The mask starts as K, the only value that counts as open, so a case in modes 0 to 3 draws
    // unless it sets a mask itself.
    UInt16 src = 0, dst = 0, mask = K;
    // Weights and multipliers are counted in 32nds, so 32 means full strength. These defaults
    // matter most to the generic kernel, which receives the numbers whatever the slot is; with
    // them it neither blends nor transforms.
    UInt8 alpha = 32;
    UInt32 opacity = 32;
    SInt32 color = -1;
    bool table = true; // colour slots: give a table (read only for the shape test)
    bool hasEntry = false;
    UInt16 entry = 0; // the table's entry for src (the table is otherwise the identity)
    // A channel becomes (value * mul + add) / 32, rounded down, so the addends are in 32nds too.
    // With mul 8 and add 768, 16 becomes (128 + 768) / 32 = 28.
    UInt32 mul[3] = {32, 32, 32}, add[3] = {0, 0, 0};
    UInt32 brightMul = 32, brightAdd = 0;
    UInt16 expect = 0;

    // The setters return a reference to the object they were called on, which in the tables is a
    // temporary. That works because each array element or named Px is copied from it before the
    // full expression ends; binding a chain's result to a reference would leave it dangling.
    Px(const char* w, unsigned s) : what(w), slot(s) {}
    Px& Generic() { return generic = true, *this; }
    Px& Mode(SInt32 m) { return mode = m, *this; }
    Px& Src(UInt16 v) { return src = v, *this; }
    Px& Dst(UInt16 v) { return dst = v, *this; }
    Px& Mask(UInt16 v) { return mask = v, *this; }
    Px& Alpha(UInt8 v) { return alpha = v, *this; }
    Px& Opacity(UInt32 v) { return opacity = v, *this; }
    Px& Color(SInt32 v) { return color = v, *this; }
    Px& NoTable() { return table = false, *this; }
    // Replaces the one table entry that src selects, so a case can tell a test on the source pixel
    // from a test on its entry.
    Px& Entry(UInt16 v) { return hasEntry = true, entry = v, *this; }
    Px& Bytes(unsigned r, unsigned g, unsigned b)
    {
        // Derives each channel's pair from a byte, where 32 leaves the channel as it is. Smaller
        // bytes darken: 16 takes 31 to 15. Larger ones lighten: 40 gives multiplier 24 and addend
        // 256, which takes 16 to (384 + 256) / 32 = 20.
        ChannelNumbers(r, mul[0], add[0]);
        ChannelNumbers(g, mul[1], add[1]);
        ChannelNumbers(b, mul[2], add[2]);
        return *this;
    }
    Px& Map(UInt32 rm, UInt32 gm, UInt32 bm, UInt32 ra, UInt32 ga, UInt32 ba)
    {
        // Sets the pairs directly, for combinations that Bytes() may not produce, such as
        // multiplier 32 with addend 992, where the sum leaves the five-bit range.
        mul[0] = rm, mul[1] = gm, mul[2] = bm, add[0] = ra, add[1] = ga, add[2] = ba;
        return *this;
    }
    Px& Bright(UInt32 k, UInt32 a) { return brightMul = k, brightAdd = a, *this; }
    Px& Expect(UInt16 v) { return expect = v, *this; }
};

// Runs one kernel on a 1 by 1 rectangle built from locals and returns the destination pixel
// afterwards. Kernel and generic runs get identical arguments; only the jump table differs, which
// is what lets the difference tests compare the two.
UInt16 Draw(const Px& p)
{
    // One entry for each 15-bit source value. Starting as the identity, it leaves the source
    // colour visible unless the case sets an entry.
    std::vector<UInt16> table(0x8000);
    for (size_t i = 0; i < table.size(); i++)
        table[i] = UInt16(i);
    // The index drops bit 15 because the lookup uses only the low 15 bits: source 0x8421 reads
    // entry 0x0421.
    if (p.hasEntry) table[p.src & 0x7FFF] = p.entry;
    UInt16 src = p.src, dst = p.dst, mask = p.mask;
    UInt8 alpha = p.alpha;

    SpriteRGB16Args a;
    a.mode = p.mode;
    a.src = &src;
    a.dst = &dst;
    a.srcStep = 1;
    a.dstRowPixels = 1;
    a.dstEnd = 1;
    a.width = 1;
    a.maskRowPixels = 1;
    // Mask, alpha, table and colour are handed over only when the slot has their bit. The generic
    // kernel does not receive the slot number, so a null pointer or a colour of -1 is how it
    // learns that a feature is absent.
    a.mask = (p.slot & kOptMask16) ? &mask : nullptr;
    if (p.slot & kOptAlpha16) a.alpha = &alpha, a.alphaStep = 1;
    // A lookup slot gets the table regardless of NoTable(). A colour slot gets it by default,
    // since mode 3 there tests the source's entry although the painted pixel is the colour.
    if ((p.slot & kOptLookup16) || ((p.slot & kOptColor16) && p.table)) a.lookup = table.data();
    a.color = (p.slot & kOptColor16) ? p.color : -1;
    // The numbers are passed even when the slot has no use for them, so one Px can carry both a
    // mapping and a brightness, as the fourth difference test needs.
    a.opacity = p.opacity;
    a.redMul = p.mul[0], a.greenMul = p.mul[1], a.blueMul = p.mul[2];
    a.redAdd = p.add[0], a.greenAdd = p.add[1], a.blueAdd = p.add[2];
    a.brightMul = p.brightMul, a.brightAdd = p.brightAdd;
    (p.generic ? TestSpriteRGB16Jump : CopySpriteRGB16Jump)[p.slot](a);
    return dst;
}

// Takes the array by reference so that its length is deduced. EXPECT rather than ASSERT lets the
// remaining cases run after a mismatch, and the label identifies the one that failed.
template <size_t N> void CheckAll(const Px (&cases)[N])
{
    for (const Px& p : cases)
        EXPECT_EQ(Draw(p), p.expect) << p.what;
}

// clang-format off
const Px kPlain[] = {
    Px("slot 0 mode 1 copies 0xFFFF", 0).Mode(1).Src(0xFFFF).Expect(0xFFFF),
    Px("slot 0 copies bit 15", 0).Src(0x8421).Expect(0x8421),
    Px("slot 0 mode 1 skips the key", 0).Mode(1).Src(K).Dst(5).Expect(5),
    Px("slot 0 mode 2 keeps a key destination", 0).Mode(2).Src(0x1234).Dst(K).Expect(K),
    Px("slot 0 mode 2 writes over 0x7FFE", 0).Mode(2).Src(0x1234).Dst(0x7FFE).Expect(0x1234),
    Px("slot 0 has no mode 3", 0).Mode(3).Src(0x1234).Dst(5).Expect(5),
    Px("slot 0 without mask has no mode 16", 0).Mode(16).Src(0x1234).Dst(5).Expect(5),
    Px("slot 0 mode 5 draws nothing", 0).Mode(5).Src(0x1234).Dst(5).Expect(5),
    Px("slot 0 mode 20 draws nothing", 0).Mode(20).Src(0x1234).Dst(5).Expect(5),
    Px("slot 0 mode -1 draws nothing", 0).Mode(-1).Src(0x1234).Dst(5).Expect(5),
    Px("slot 1 open mask draws", 1).Src(0x1234).Mask(K).Expect(0x1234),
    Px("slot 1 closed mask keeps", 1).Src(0x1234).Dst(5).Mask(0).Expect(5),
    Px("slot 1 mask 0xFFFF is not open", 1).Src(0x1234).Dst(5).Mask(0xFFFF).Expect(5),
    Px("slot 1 mode 16 draws under a closed mask", 1).Mode(16).Src(0x1234).Mask(0).Expect(0x1234),
    Px("slot 1 mode 16 keeps under an open mask", 1).Mode(16).Src(0x1234).Dst(5).Mask(K).Expect(5),
    Px("slot 4 paints over a key source", 4).Color(0x1234).Src(K).Expect(0x1234),
    Px("slot 4 mode 3 without a table draws nothing", 4).Mode(3).Color(0x1234).NoTable().Dst(5).Expect(5),
    Px("slot 4 mode 3 tests the source's entry", 4).Mode(3).Color(0x1234).Src(0x0421).Entry(K).Dst(5).Expect(5),
    Px("slot 4 paints the key colour itself", 4).Mode(1).Color(K).Src(1).Expect(K),
    Px("slot 8 mode 0 looks up a key source", 8).Src(K).Entry(0x0123).Expect(0x0123),
    Px("slot 8 mode 1 writes a key entry", 8).Mode(1).Src(0x0421).Entry(K).Expect(K),
    Px("slot 8 mode 3 draws a key source's entry", 8).Mode(3).Src(K).Entry(0x001F).Expect(0x001F),
    Px("slot 8 mode 3 leaves a key entry", 8).Mode(3).Src(0x0421).Entry(K).Dst(5).Expect(5),
    Px("slot 8 looks up with the low 15 bits", 8).Src(0x8421).Expect(0x0421),
    Px("slot 9 mode 19 draws under a closed mask", 9).Mode(19).Src(0x0421).Entry(0x0101).Mask(0).Expect(0x0101),
    Px("slot 9 mode 19 keeps under an open mask", 9).Mode(19).Src(0x0421).Entry(0x0101).Mask(K).Dst(5).Expect(5),
    Px("slot 9 mode 19 keeps a key entry", 9).Mode(19).Src(0x0421).Entry(K).Mask(0).Dst(5).Expect(5),
};
// clang-format on
TEST(WorkedValues, Plain)
{
    // Modes 0 to 3 differ in their key test: none, on the source, on the destination, on the table
    // entry. So in slot 8 mode 1 writes an entry equal to K, while mode 3 skips it but draws a K
    // source whose entry is another colour. Adding 16 draws where the mask is not K, and exists
    // only in slots with a mask. A mode the slot lacks leaves the destination alone.
    CheckAll(kPlain);
}
// clang-format off

const Px kOpacity[] = {
    Px("slot 2 black onto white", 2).Opacity(8).Src(0).Dst(K).Expect(Rgb(23, 23, 23)),
    Px("slot 2 white onto black", 2).Opacity(8).Src(K).Dst(0).Expect(Rgb(7, 7, 7)),
    Px("slot 2 mode 1 skips the key", 2).Opacity(8).Mode(1).Src(K).Dst(0x1234).Expect(0x1234),
    Px("slot 2 mode 1 blends 0xFFFF with its bit 15 in red", 2).Opacity(8).Mode(1).Src(0xFFFF).Expect(Rgb(15, 7, 7)),
    Px("slot 2 mode 2 keeps a key destination", 2).Opacity(8).Mode(2).Src(0).Dst(K).Expect(K),
    Px("slot 2 opacity 0 clears bit 15", 2).Opacity(0).Src(0x1234).Dst(0xFFFF).Expect(0x7FFF),
    Px("slot 6 mode 3 without a table draws nothing", 6).Opacity(8).Mode(3).Color(K).NoTable().Dst(5).Expect(5),
    Px("slot 10 mode 1 blends toward a key entry", 10).Opacity(8).Mode(1).Src(0x0421).Entry(K).Expect(Rgb(7, 7, 7)),
    Px("slot 10 mode 3 leaves a key entry", 10).Opacity(8).Mode(3).Src(0x0421).Entry(K).Dst(5).Expect(5),
    Px("slot 10 mode 3 draws a key source's entry", 10).Opacity(8).Mode(3).Src(K).Entry(0).Dst(K).Expect(Rgb(23, 23, 23)),
    Px("slot 3 closed mask keeps", 3).Opacity(8).Src(K).Mask(0).Dst(5).Expect(5),
    Px("slot 7 mode 16 blends under a closed mask", 7).Opacity(8).Mode(16).Color(K).Mask(0).Expect(Rgb(7, 7, 7)),
    Px("slot 11 open mask blends as slot 10", 11).Opacity(8).Src(K).Entry(K).Mask(K).Expect(Rgb(7, 7, 7)),
};
// clang-format on
TEST(WorkedValues, Opacity)
{
    // Each channel becomes (src * w + dst * (32 - w)) / 32, rounded down. Black onto white at 8
    // gives 31 * 24 / 32 = 23, and white onto black gives 7, so rounding favours neither end.
    // Source bit 15 acts as a sixth red bit here: 0xFFFF has red 63, and 63 * 8 / 32 gives 15.
    CheckAll(kOpacity);
}
// clang-format off

const Px kAlphaMap[] = {
    Px("blue 0 onto 31 at weight 1", 16).Alpha(1).Src(0).Dst(31).Expect(30),
    Px("blue 31 onto 0 at weight 1", 16).Alpha(1).Src(31).Dst(0).Expect(0),
    Px("red 31 onto 0 at weight 16", 16).Alpha(16).Src(Rgb(31, 0, 0)).Dst(0).Expect(Rgb(15, 0, 0)),
    Px("red 0 onto 31 at weight 16", 16).Alpha(16).Src(0).Dst(Rgb(31, 0, 0)).Expect(Rgb(15, 0, 0)),
    Px("weight 0 clears bit 15", 16).Alpha(0).Src(0).Dst(0xFFFF).Expect(0x7FFF),
    Px("weight 32 gives the target", 16).Alpha(32).Src(0x1234).Dst(0xFFFF).Expect(0x1234),
    Px("mode 0 blends a key source as white", 16).Alpha(32).Src(K).Expect(K),
    Px("mode 2 keeps a key destination at weight 32", 16).Mode(2).Alpha(32).Src(0).Dst(K).Expect(K),
    Px("alpha 16 and opacity 31 weigh 15", 18).Alpha(16).Opacity(31).Src(31).Expect(14),
    Px("alpha 6 and opacity 6 weigh 1", 18).Alpha(6).Opacity(6).Src(31).Expect(0),
    Px("alpha 32 and opacity 8 weigh 8", 18).Alpha(32).Opacity(8).Src(K).Expect(Rgb(7, 7, 7)),
    Px("alpha 1 and opacity 31 weigh 0", 18).Alpha(1).Opacity(31).Src(K).Dst(0x0421).Expect(0x0421),
    Px("slot 20 tints toward the colour", 20).Alpha(16).Color(0x001F).Src(K).Dst(0x7C00).Expect(0x3C0F),
    Px("slot 20 mode 3 without a table draws nothing", 20).Mode(3).Color(0x001F).NoTable().Dst(5).Expect(5),
    Px("slot 24 mode 3 draws a key source's entry", 24).Mode(3).Alpha(32).Src(K).Entry(0x0123).Expect(0x0123),
    Px("slot 16 has no mode 3", 16).Mode(3).Src(0x1234).Dst(5).Expect(5),
};
// clang-format on
TEST(WorkedValues, AlphaMap)
{
    // With both alpha and opacity the weight is alpha * opacity / 32, rounded down before the
    // blend. Alpha 16 with opacity 31 weighs 15, so 31 over 0 becomes 465 / 32 = 14. Alpha 1 with
    // opacity 31 weighs 0 and leaves the colour unchanged. Mode 2's destination test still applies
    // at weight 32.
    CheckAll(kAlphaMap);
}
// clang-format off

const Px kMapping[] = {
    Px("bytes 32, 16, 0 map white", 32).Bytes(32, 16, 0).Src(K).Expect(Rgb(31, 15, 0)),
    Px("bytes 32, 16, 0 map 0xFFFF", 32).Bytes(32, 16, 0).Src(0xFFFF).Expect(Rgb(31, 15, 0)),
    Px("bytes 32, 16, 0 map 0x8000", 32).Bytes(32, 16, 0).Src(0x8000).Expect(0),
    Px("red byte 48 lifts 0 to 16", 32).Bytes(48, 32, 32).Src(Rgb(0, 5, 7)).Expect(Rgb(16, 5, 7)),
    Px("red byte 48 lifts 16 to 24", 32).Bytes(48, 32, 32).Src(Rgb(16, 5, 7)).Expect(Rgb(24, 5, 7)),
    Px("red byte 48 keeps 31", 32).Bytes(48, 32, 32).Src(Rgb(31, 5, 7)).Expect(Rgb(31, 5, 7)),
    Px("bytes 64, 63, 64 give white", 32).Mode(1).Bytes(64, 63, 64).Src(0x1234).Expect(K),
    Px("red 32 with 992 cuts 62 to 30", 32).Map(32, 32, 32, 992, 0, 0).Src(Rgb(31, 0, 0)).Expect(Rgb(30, 0, 0)),
    Px("red 32 with 992 lifts 0 to 31", 32).Map(32, 32, 32, 992, 0, 0).Src(0).Expect(Rgb(31, 0, 0)),
    Px("opacity 16 over black", 34).Bytes(32, 32, 0).Opacity(16).Src(K).Expect(Rgb(15, 15, 0)),
    Px("opacity 16 over magenta", 34).Bytes(32, 32, 0).Opacity(16).Src(K).Dst(Rgb(31, 0, 31)).Expect(Rgb(31, 15, 15)),
    Px("opacity 1 over magenta", 34).Bytes(32, 32, 0).Opacity(1).Src(K).Dst(Rgb(31, 0, 31)).Expect(Rgb(31, 0, 30)),
    Px("opacity 1 over black", 34).Bytes(32, 32, 0).Opacity(1).Src(K).Dst(0).Expect(0),
    Px("opacity 0 clears bit 15", 34).Bytes(32, 32, 0).Opacity(0).Src(K).Dst(0xFFFF).Expect(0x7FFF),
    Px("destination bit 15 lowers red", 34).Bytes(32, 16, 16).Opacity(8).Src(Rgb(20, 0, 0)).Dst(0x8000 | Rgb(10, 0, 0)).Expect(Rgb(4, 0, 0)),
    Px("destination bit 15 under black", 34).Bytes(32, 16, 16).Opacity(8).Src(0).Dst(0x8000 | Rgb(10, 0, 0)).Expect(Rgb(31, 0, 0)),
    Px("slot 40 mode 1 maps a key entry", 40).Mode(1).Bytes(32, 16, 0).Src(0x0421).Entry(K).Expect(Rgb(31, 15, 0)),
    Px("slot 33 mode 17 skips under an open mask", 33).Mode(17).Bytes(32, 16, 0).Src(0x1234).Mask(K).Dst(5).Expect(5),
    Px("slot 33 mode 17 maps under 0xFFFF", 33).Mode(17).Bytes(32, 16, 0).Src(Rgb(31, 31, 30)).Mask(0xFFFF).Expect(Rgb(31, 15, 0)),
    Px("slot 32 has no mode 16", 32).Mode(16).Bytes(32, 16, 0).Src(K).Dst(5).Expect(5),
    Px("slot 34 has no mode 3", 34).Mode(3).Bytes(32, 16, 0).Src(K).Dst(5).Expect(5),
    Px("multiplier 8 and 768 lift 0 to 24", 48).Map(8, 32, 32, 768, 0, 0).Src(0).Expect(Rgb(24, 0, 0)),
    Px("multiplier 8 and 768 lift 16 to 28", 48).Map(8, 32, 32, 768, 0, 0).Src(Rgb(16, 0, 0)).Expect(Rgb(28, 0, 0)),
    Px("multiplier 8 and 768 keep 31", 48).Map(8, 32, 32, 768, 0, 0).Src(Rgb(31, 0, 0)).Expect(Rgb(31, 0, 0)),
    Px("weight 1: 31 under 0 becomes 30", 48).Alpha(1).Bytes(32, 32, 16).Src(0).Dst(31).Expect(30),
    Px("weight 1: 0 under 31 stays 0", 48).Alpha(1).Bytes(32, 32, 16).Src(Rgb(31, 0, 0)).Dst(0).Expect(0),
    Px("weight 8: 10 under 20 becomes 12", 48).Alpha(8).Bytes(32, 32, 16).Src(Rgb(20, 0, 0)).Dst(Rgb(10, 0, 0)).Expect(Rgb(12, 0, 0)),
    Px("weight 8: 20 under 10 becomes 17", 48).Alpha(8).Bytes(32, 32, 16).Src(Rgb(10, 0, 0)).Dst(Rgb(20, 0, 0)).Expect(Rgb(17, 0, 0)),
    Px("weight 8 over bit 15", 48).Alpha(8).Bytes(32, 16, 16).Src(Rgb(20, 0, 0)).Dst(0x8000 | Rgb(10, 0, 0)).Expect(Rgb(4, 0, 0)),
    Px("alpha 32 and opacity 16 weigh 16", 50).Alpha(32).Opacity(16).Bytes(32, 32, 16).Src(Rgb(31, 0, 0)).Expect(Rgb(15, 0, 0)),
    Px("alpha 20 and opacity 8 weigh 5", 50).Alpha(20).Opacity(8).Bytes(32, 32, 16).Src(Rgb(31, 0, 0)).Expect(Rgb(4, 0, 0)),
    Px("alpha 1 and opacity 31 weigh 0", 50).Alpha(1).Opacity(31).Bytes(32, 32, 16).Src(Rgb(31, 0, 0)).Expect(0),
    Px("slot 56 mode 3 skips a key entry", 56).Mode(3).Bytes(32, 16, 0).Src(K).Entry(K).Dst(5).Expect(5),
};
// clang-format on
TEST(WorkedValues, Mapping)
{
    // Mapping ignores the source's bit 15, since 0x8000 maps to black, but the blend counts the
    // destination's as 32 in red. With source red 20 at weight 8 over red 10 with bit 15 set, (160
    // + 42 * 24) / 32 = 36, which wraps to 4 in five bits. Addends wrap the same way: red 31 with
    // multiplier 32 and addend 992 reaches 62 and is stored as 30.
    CheckAll(kMapping);
}
// clang-format off

const Px kBright[] = {
    Px("white at k 16 dims to 15", 64).Bright(16, 0).Src(K).Expect(Rgb(15, 15, 15)),
    Px("white at k 16 lightened stays white", 64).Bright(16, kAdd16).Src(K).Expect(K),
    Px("black at k 16 lightened is 16", 64).Bright(16, kAdd16).Src(0).Expect(Rgb(16, 16, 16)),
    Px("16 at k 24 lightened is 20", 64).Bright(24, kAdd8).Src(Rgb(16, 16, 16)).Expect(Rgb(20, 20, 20)),
    Px("white at k 31 is 30", 64).Bright(31, 0).Src(K).Expect(Rgb(30, 30, 30)),
    Px("k 0 gives black", 64).Bright(0, 0).Src(0x1234).Expect(0),
    Px("k 0 with 31s gives the key", 64).Bright(0, kAdd31).Src(0x1234).Expect(K),
    Px("k 1 with 31s gives the key", 64).Bright(1, kAdd31).Src(0).Expect(K),
    Px("bit 15 counts as a sixth red bit", 64).Bright(8, 0).Src(0x8000).Expect(Rgb(8, 0, 0)),
    Px("brightened 15 over black at opacity 16", 66).Bright(16, 0).Opacity(16).Src(K).Expect(Rgb(7, 7, 7)),
    Px("brightened 15 over white at opacity 8", 66).Bright(16, 0).Opacity(8).Src(K).Dst(K).Expect(Rgb(27, 27, 27)),
    Px("opacity 0 keeps the destination", 66).Bright(16, 0).Opacity(0).Src(K).Dst(0x1234).Expect(0x1234),
    Px("slot 72 mode 1 skips a key source", 72).Mode(1).Bright(16, 0).Src(K).Entry(0).Dst(5).Expect(5),
    Px("slot 72 mode 1 brightens a key entry", 72).Mode(1).Bright(16, 0).Src(0x0421).Entry(K).Expect(Rgb(15, 15, 15)),
    Px("slot 72 mode 3 brightens a key source's entry", 72).Mode(3).Bright(16, 0).Src(K).Entry(Rgb(31, 0, 0)).Expect(Rgb(15, 0, 0)),
    Px("slot 65 mode 16 draws under 0xFFFF", 65).Mode(16).Bright(16, 0).Src(K).Mask(0xFFFF).Expect(Rgb(15, 15, 15)),
    Px("slot 64 has no mode 3", 64).Mode(3).Bright(16, 0).Src(K).Dst(5).Expect(5),
    Px("0x8000 at k 8 through alpha 32", 80).Bright(8, 0).Src(0x8000).Expect(Rgb(8, 0, 0)),
    Px("brightened 15 at weight 8 over 0x8000", 80).Bright(16, 0).Alpha(8).Src(K).Dst(0x8000).Expect(Rgb(27, 3, 3)),
    Px("k 16 at alpha 16 over black", 80).Bright(16, 0).Alpha(16).Src(K).Expect(Rgb(7, 7, 7)),
    Px("k 16 lightened black at alpha 32", 80).Bright(16, kAdd16).Src(0).Expect(Rgb(16, 16, 16)),
    Px("k 0 with 31s at alpha 32 gives the key", 80).Bright(0, kAdd31).Src(0x1234).Expect(K),
    Px("brightened black at weight 1 over white", 80).Bright(0, 0).Alpha(1).Src(0x1234).Dst(K).Expect(Rgb(30, 30, 30)),
    Px("alpha 0 clears bit 15", 80).Bright(16, 0).Alpha(0).Dst(0xFFFF).Expect(0x7FFF),
    Px("alpha 16 and opacity 31 weigh 15", 82).Bright(0, 0).Alpha(16).Opacity(31).Dst(31).Expect(16),
    Px("slot 88 mode 1 brightens a key entry", 88).Mode(1).Bright(16, 0).Src(0x0421).Entry(K).Expect(Rgb(15, 15, 15)),
    Px("slot 82 has no mode 16", 82).Mode(16).Bright(16, 0).Src(K).Dst(5).Expect(5),
};
// clang-format on
TEST(WorkedValues, Bright)
{
    // Unlike mapping, brightness counts source bit 15 as part of red: 0x8000 at k = 8 gives 32 * 8
    // / 32 = 8. Scaling is rounded before blending, so white at k = 16 and opacity 16 over black
    // goes 31, 15, 7. Over 0x8000 at weight 8, brightened white has red (120 + 768) / 32 = 27 but
    // green and blue 3.
    CheckAll(kBright);
}
// clang-format off

const Px kGeneric[] = {
    Px("drops bit 15 of the source", 0).Generic().Src(0x8001).Dst(0x1234).Expect(0x0001),
    Px("opacity 16: red over black", 2).Generic().Opacity(16).Src(0x7C00).Expect(0x3C00),
    Px("opacity 16: black over red", 2).Generic().Opacity(16).Src(0).Dst(0x7C00).Expect(0x3C00),
    Px("opacity 16: white over black", 2).Generic().Opacity(16).Src(K).Expect(0x3DEF),
    Px("opacity 16: black over white", 2).Generic().Opacity(16).Src(0).Dst(K).Expect(0x3DEF),
    Px("opacity 1: black over white", 2).Generic().Opacity(1).Src(0).Dst(K).Expect(0x7BDE),
    Px("opacity 1: white over black", 2).Generic().Opacity(1).Src(K).Expect(0),
    Px("opacity 0 keeps the destination", 2).Generic().Opacity(0).Src(K).Dst(0x1234).Expect(0x1234),
    Px("alpha 16 and opacity 16 weigh 8", 18).Generic().Alpha(16).Opacity(16).Src(0x7C00).Expect(0x1C00),
    Px("alpha 16 and opacity 32 weigh 16", 16).Generic().Alpha(16).Src(0x7C00).Expect(0x3C00),
    Px("multipliers 16 halve white", 32).Generic().Map(16, 16, 16, 0, 0, 0).Src(K).Expect(0x3DEF),
    Px("multipliers 16 with 512 lift black", 32).Generic().Map(16, 16, 16, 512, 512, 512).Src(0).Expect(0x4210),
    Px("multipliers 0 with 992 give white", 32).Generic().Map(0, 0, 0, 992, 992, 992).Src(0x1234).Expect(K),
    Px("a colour ignores the transform", 6).Generic().Color(0x001F).Opacity(16).Map(5, 6, 7, 8, 9, 10).Src(0x1234).Dst(0x7C00).Expect(0x3C0F),
    Px("mode 1 skips a key source", 8).Generic().Mode(1).Src(K).Entry(0x0123).Dst(5).Expect(5),
    Px("mode 3 skips a key entry", 8).Generic().Mode(3).Src(0x0421).Entry(K).Dst(5).Expect(5),
    Px("mode 3 draws a key source's entry", 8).Generic().Mode(3).Src(K).Entry(0x0123).Expect(0x0123),
    Px("mode 16 draws without a mask", 0).Generic().Mode(16).Src(0x0123).Expect(0x0123),
    Px("mode 5 draws nothing", 0).Generic().Mode(5).Src(0x0123).Dst(5).Expect(5),
    Px("mode -1 draws nothing", 0).Generic().Mode(-1).Src(0x0123).Dst(5).Expect(5),
    Px("mode 17 skips under an open mask", 1).Generic().Mode(17).Src(0x0123).Mask(K).Dst(5).Expect(5),
    Px("mode 17 draws under a closed mask", 1).Generic().Mode(17).Src(0x0123).Mask(0).Expect(0x0123),
    Px("mode 17 still skips a key source", 1).Generic().Mode(17).Src(K).Mask(0).Dst(5).Expect(5),
};
// clang-format on
TEST(WorkedValues, Generic)
{
    // The generic kernel works on five-bit channels and drops bit 15. A given colour bypasses the
    // transform: 0x001F at opacity 16 over 0x7C00 yields 15 in red and blue, or 0x3C0F, despite
    // the odd multipliers. A missing mask does not stop modes 16 and up, whereas modes 5 and -1
    // still draw nothing.
    CheckAll(kGeneric);
}

// ---- Whole rectangles ----------------------------------------------------------------

SpriteRGB16Args RowArgs(UInt16* src, UInt16* dst, SInt32 width, SInt32 rows, SInt32 rowPixels)
{
    // Describes a left-to-right rectangle whose source and destination share one row length. Mask,
    // alpha, colour and mode are left for the caller to set.
    SpriteRGB16Args a;
    a.src = src;
    a.dst = dst;
    a.srcStep = 1;
    a.srcRowPixels = rowPixels;
    // Added to the source position after width steps have been taken, so it covers only the rest
    // of the row, not a whole one.
    a.srcRowSkip = rowPixels - width;
    a.dstRowPixels = rowPixels;
    // An exclusive limit in destination pixels rather than a row count: the row offset grows by
    // dstRowPixels until it reaches this value.
    a.dstEnd = rows * rowPixels;
    a.width = width;
    return a;
}

TEST(CopyRectangle, WashingARectangleOntoItselfLightensIt)
{
    // Source and destination are the same buffer, so each pixel has to be read before it is
    // written. The fourth pixel lies outside the width of 3 and must stay 0x1111.
    std::vector<UInt16> map = {Rgb(0, 0, 0), Rgb(31, 31, 31), Rgb(15, 0, 31), 0x1111};
    SpriteRGB16Args a = RowArgs(map.data(), map.data(), 3, 1, 4);
    a.color = K;
    a.opacity = 8;
    CopySpriteRGB16Jump[6](a);
    // At opacity 8 toward white, 0 becomes 7 and 31 stays 31, while 15 becomes (15 * 24 + 31 * 8)
    // / 32 = 19.
    EXPECT_EQ(map, (std::vector<UInt16>{Rgb(7, 7, 7), Rgb(31, 31, 31), Rgb(19, 7, 31), 0x1111}));
}

TEST(CopyRectangle, CopyingOntoItselfKeepsEveryPixel)
{
    // The values include K and two pixels with bit 15 set, because a plain copy in mode 0 must
    // carry all 16 bits and skip nothing.
    std::vector<UInt16> map = {0x8001, K, 0xFFFF, 0x1234, 0, 0x7FFE};
    const std::vector<UInt16> before = map;
    SpriteRGB16Args a = RowArgs(map.data(), map.data(), 3, 2, 3);
    CopySpriteRGB16Jump[0](a);
    EXPECT_EQ(map, before);
}

TEST(CopyRectangle, MaskedColourPaintsOnlyWhereTheMaskIsClosedInMode16)
{
    // The first two pixels of each row are open and the last two closed. Two rows are used so that
    // a wrong mask row advance would shift the second row's result.
    std::vector<UInt16> src(8, 0x1111), dst(8, 0), mask = {K, K, 0, 0, K, K, 0, 0};
    SpriteRGB16Args a = RowArgs(src.data(), dst.data(), 4, 2, 4);
    a.mode = 16;
    a.color = 0x001F;
    a.mask = mask.data();
    a.maskRowPixels = 4;
    CopySpriteRGB16Jump[5](a);
    EXPECT_EQ(dst, (std::vector<UInt16>{0, 0, 0x1F, 0x1F, 0, 0, 0x1F, 0x1F}));
}

TEST(CopyRectangle, StepBackMirrorsEachRow)
{
    std::vector<UInt16> src = {1, 2, 3, 4, 5, 6}, dst(6, 0);
    // The source starts at the last pixel of the first row because each row is read backwards.
    SpriteRGB16Args a = RowArgs(src.data() + 2, dst.data(), 3, 2, 3);
    a.srcStep = -1;
    // After three steps of -1 the position is 3 before the start; adding 6 lands 3 after it, on
    // the last pixel of the second row (value 6).
    a.srcRowSkip = 3 + 3; // width plus srcRowPixels
    CopySpriteRGB16Jump[0](a);
    EXPECT_EQ(dst, (std::vector<UInt16>{3, 2, 1, 6, 5, 4}));
}

TEST(CopyRectangle, NoRowsReadsAndDrawsNothing)
{
    // Every pointer null: a kernel that touched anything would fault.
    SpriteRGB16Args a;
    a.width = 4;
    a.dstRowPixels = 4;
    // With the end at 0 the row loop must finish before its first pass, even though width and row
    // length are not zero.
    a.dstEnd = 0;
    a.opacity = 8;
    a.color = 0x1234;
    // Stub slots are left out because calling one shows an alert. The modes cover both mask
    // senses, including those a slot does not have.
    for (unsigned slot = 0; slot < 128; slot++)
        if (IsKernelSlotRGB16(slot))
            for (SInt32 mode : {0, 1, 2, 3, 16, 17, 18, 19}) {
                a.mode = mode;
                CopySpriteRGB16Jump[slot](a);
            }
    a.mode = 0;
    TestSpriteRGB16Jump[0](a);
}

// ---- Relations between slots -----------------------------------------------------------

std::vector<UInt16> ClearTable()
{
    // The fixed seed makes the table the same on each run, so a failing case can be repeated.
    Rng rng(5);
    std::vector<UInt16> t(0x8000);
    // Key entries are put in deliberately: a random 15-bit value would rarely equal K, and mode
    // 3's skip would hardly be exercised. Other entries have bit 15 clear, since a plain lookup
    // copies that bit but the generic kernel drops it.
    for (UInt16& e : t)
        e = rng.Chance(10) ? K : UInt16(rng.Word() & 0x7FFF);
    return t;
}

// Dst map after running one kernel on a copy of a case.
std::vector<UInt16> After(Case c, unsigned slot, SpriteRGB16Kernel kernel)
{
    c.slot = slot;
    // Binding has to follow both the copy and the slot change, so that args describe this copy and
    // this slot. Callers adjust multipliers, addends and opacity before calling, so Bind() must
    // leave those numbers alone.
    c.Bind();
    kernel(c.args);
    return c.DstMap().data;
}

// Weight 32 takes the source entirely, and with opacity the product 32 * opacity / 32 is the
// opacity itself. A full alpha map must therefore match the slot without the alpha bit, whose
// number is 16 lower.
TEST(CopyRelations, FullAlphaEqualsTheKernelSixteenSlotsBelow)
{
    const std::vector<UInt16> table = ClearTable();
    Rng rng(11);
    Ranges ranges;
    // Bit 15 is kept clear because plain copies carry it through while blends do not, which would
    // make the two slots differ for a reason this relation does not cover.
    ranges.inContract = ranges.clearBit15 = true;
    for (unsigned slot = 0; slot < 128; slot++) {
        if (!IsKernelSlotRGB16(slot) || !(slot & kOptAlpha16)) continue;
        for (int n = 0; n < 150; n++) {
            // Gives modes -1 to 20, so modes that neither slot handles are compared too; there
            // both must leave the destination unchanged.
            const SInt32 mode = SInt32(rng.Below(22)) - 1;
            Case c = MakeCase(rng, slot, mode, &table, ranges, 10);
            // Overwrites the random weights after the case is made, so everything else about it
            // stays random.
            for (UInt8& b : c.alpha.data)
                b = 32;
            ASSERT_EQ(After(c, slot, CopySpriteRGB16Jump[slot]),
                      After(c, slot - 16, CopySpriteRGB16Jump[slot - 16]))
                << c.Describe();
        }
    }
}

// The loops with the additions, run directly with zero addends.
struct PlainWalk
{
    // Visits the rectangle pixel by pixel in the simplest order and leaves each decision to the
    // rule. Separate running indices are needed because source, mask and alpha each have their own
    // row length.
    template <class Rule> static void Walk(const SpriteRGB16Args& a, const Rule& rule)
    {
        std::ptrdiff_t si = 0, mi = 0, ai = 0;
        for (std::ptrdiff_t row = 0; row < a.dstEnd; row += a.dstRowPixels) {
            for (SInt32 x = 0; x < a.width; x++) {
                // Mask and alpha addresses are formed only when the rule uses them, as the
                // pointers may be null in other slots.
                rule(a.src + si, a.dst + row + x, Rule::kMask ? a.mask + mi : nullptr,
                     Rule::kAlpha ? a.alpha + ai : nullptr);
                si += a.srcStep, mi++, ai += a.alphaStep;
            }
            si += a.srcRowSkip, ai += a.alphaRowSkip;
            // The mask moves one pixel per column and has no skip of its own in the arguments, so
            // the rest of its row is worked out here.
            if constexpr (Rule::kMask) mi += a.maskRowPixels - a.width;
        }
    }
};

// Turns the run-time mode into a rule type. Modes 16 to 19 reuse the tests of modes 0 to 3 with
// the third argument true, which reverses the mask's sense; the last argument keeps the additions
// in. It does not reject modes 16 to 18 for a slot without a mask, so callers must check Handles()
// first.
template <unsigned kSlot> void GeneralLoops(const SpriteRGB16Args& a)
{
    // Mode 3 tests a table entry, so it exists only for slots with a lookup or a colour. For the
    // others, if constexpr keeps the rule from being instantiated and the mode draws nothing.
    constexpr bool kShape = kSlot & (kOptLookup16 | kOptColor16);
    switch (a.mode) {
    case 0:
        return PlainWalk::Walk(a, PixelRuleRGB16<kSlot, 0, false, true>(a));
    case 1:
        return PlainWalk::Walk(a, PixelRuleRGB16<kSlot, 1, false, true>(a));
    case 2:
        return PlainWalk::Walk(a, PixelRuleRGB16<kSlot, 2, false, true>(a));
    case 3:
        if constexpr (kShape) return PlainWalk::Walk(a, PixelRuleRGB16<kSlot, 3, false, true>(a));
        return;
    case 16:
        return PlainWalk::Walk(a, PixelRuleRGB16<kSlot, 0, true, true>(a));
    case 17:
        return PlainWalk::Walk(a, PixelRuleRGB16<kSlot, 1, true, true>(a));
    case 18:
        return PlainWalk::Walk(a, PixelRuleRGB16<kSlot, 2, true, true>(a));
    case 19:
        if constexpr (kShape) return PlainWalk::Walk(a, PixelRuleRGB16<kSlot, 3, true, true>(a));
        return;
    }
}

template <std::size_t... kSlots>
std::array<SpriteRGB16Kernel, 128> GeneralTable(std::index_sequence<kSlots...>)
{
    // Only mapping and brightness slots have addends to compare, so the rest are null and skipped
    // by the test. Both arms of the conditional are still compiled, so GeneralLoops must compile
    // for all 128 numbers.
    return {((IsKernelSlotRGB16(kSlots) && (kSlots & (kOptMapping16 | kOptBright16))) ? &GeneralLoops<kSlots>
                                                                                      : nullptr)...};
}

TEST(CopyRelations, ZeroAddendLoopsEqualTheGeneralLoops)
{
    const auto general = GeneralTable(std::make_index_sequence<128>());
    const std::vector<UInt16> table = ClearTable();
    Rng rng(12);
    for (unsigned slot = 0; slot < 128; slot++) {
        if (!general[slot]) continue;
        for (int n = 0; n < 150; n++) {
            static const SInt32 kModes[] = {0, 1, 2, 3, 16, 17, 18, 19};
            const SInt32 mode = kModes[rng.Below(8)];
            // Skipped draws still count toward the 150, so slots with fewer modes run fewer cases.
            if (!Handles(slot, mode)) continue;
            Ranges ranges;
            // Values outside the contract are mixed in, because both sides must agree there as
            // well, wraps and bit 15 included.
            ranges.inContract = rng.Chance(50);
            Case c = MakeCase(rng, slot, mode, &table, ranges, 10);
            // Clears the mapping and brightness addends together, so one line serves both kinds of
            // slot. The result must not depend on whether the additions are carried out.
            c.args.redAdd = c.args.greenAdd = c.args.blueAdd = c.args.brightAdd = 0;
            ASSERT_EQ(After(c, slot, CopySpriteRGB16Jump[slot]), After(c, slot, general[slot]))
                << c.Describe();
        }
    }
}

// ---- Stubs and names -------------------------------------------------------------------

// The alert a stub shows, as the alert report writes it to standard error: the
// message, the detail line and, where the report names it, the button as "[title]".
struct Alert
{
    std::string message, detail, button;
};

Alert StubAlert(unsigned slot)
{
    SpriteRGB16Args nothing; // stubs read none of it
    nothing.src = nothing.dst = nothing.mask = nothing.lookup = nullptr;
    // Capture has to begin before the call and is ended by GetCapturedStderr(), so the text holds
    // what this one stub wrote.
    testing::internal::CaptureStderr();
    CopySpriteRGB16Jump[slot](nothing);
    std::istringstream text(testing::internal::GetCapturedStderr());
    Alert alert;
    // A line that is not there leaves its string empty, which is how a report without a button
    // line is recognised later.
    std::getline(text, alert.message);
    std::getline(text, alert.detail);
    std::getline(text, alert.button);
    return alert;
}

void ExpectStubAlert(unsigned slot, const std::string& name)
{
    const Alert alert = StubAlert(slot);
    EXPECT_EQ(alert.message, name);
    EXPECT_EQ(alert.detail, "");
    // The button is checked only when the report names one; the message and the empty detail line
    // are required either way.
    if (!alert.button.empty()) {
        EXPECT_EQ(alert.button, "[OK]");
    }
}

TEST(CopyStubs, Slot12And127ShowTheirNames)
{
    // Slot 12 sets both lookup and colour, which no kernel combines; slot 127 sets every bit.
    ExpectStubAlert(12, "COPY16___bright___mapping___alpha_X_lookup_X_color___trans___mask_UNUSED");
    ExpectStubAlert(127, "COPY16_X_bright_X_mapping_X_alpha_X_lookup_X_color_X_trans_X_mask_UNUSED");
}

TEST(CopyStubs, EveryStubShowsItsOwnSeventyTwoCharacterName)
{
    int stubs = 0;
    for (unsigned slot = 0; slot < 128; slot++) {
        if (IsKernelSlotRGB16(slot)) continue;
        stubs++;
        const std::string name = MakeKernelNameRGB16("COPY16", slot, true).text;
        // The length is fixed because a set bit is spelled _X_ and a clear one ___. It is 6 for
        // the prefix, 38 for the seven words, 21 for their marks and 7 for _UNUSED.
        EXPECT_EQ(name.size(), 72u);
        ExpectStubAlert(slot, name);
    }
    // Guards against a loop that checks too few slots: 128 less the 56 kernels leaves 72.
    EXPECT_EQ(stubs, 72);
}

TEST(CopyStubs, KernelsFillExactlyTheSlotsTheDispatcherMakes)
{
    std::string kernels;
    for (unsigned slot = 0; slot < 128; slot++)
        if (IsKernelSlotRGB16(slot)) kernels += std::to_string(slot) + " ";
    // The list follows three exclusions: lookup with colour, mapping with brightness, and colour
    // with either of those. That leaves 24 plain or coloured slots, 16 with mapping and 16 with
    // brightness.
    EXPECT_EQ(kernels,
              "0 1 2 3 4 5 6 7 8 9 10 11 16 17 18 19 20 21 22 23 24 25 26 27 32 33 34 35 40 41 42 43 "
              "48 49 50 51 56 57 58 59 64 65 66 67 72 73 74 75 80 81 82 83 88 89 90 91 ");
}

TEST(CopyStubs, NamesSpellTheSlotBits)
{
    // Words run from the highest bit to the lowest, bright being 64 and mask 1. Slot 9 is 8 + 1,
    // so lookup and mask are marked; slot 52 is 32 + 16 + 4, so mapping, alpha and colour are.
    EXPECT_STREQ(MakeKernelNameRGB16("COPY16", 0, false).text,
                 "COPY16___bright___mapping___alpha___lookup___color___trans___mask");
    EXPECT_STREQ(MakeKernelNameRGB16("COPY16", 9, false).text,
                 "COPY16___bright___mapping___alpha_X_lookup___color___trans_X_mask");
    EXPECT_STREQ(MakeKernelNameRGB16("COPY16", 64, false).text,
                 "COPY16_X_bright___mapping___alpha___lookup___color___trans___mask");
    EXPECT_STREQ(MakeKernelNameRGB16("COPY16", 52, true).text,
                 "COPY16___bright_X_mapping_X_alpha___lookup_X_color___trans___mask_UNUSED");
    EXPECT_STREQ(MakeKernelNameRGB16("COPY16", 96, true).text,
                 "COPY16_X_bright_X_mapping___alpha___lookup___color___trans___mask_UNUSED");
}

// ---- The generic kernel ----------------------------------------------------------------

TEST(GenericKernel, FillsEveryTestSlot)
{
    // One function fills the whole table, so its behaviour can depend only on the arguments, never
    // on the slot it was called through.
    for (SpriteRGB16Kernel k : TestSpriteRGB16Jump)
        EXPECT_EQ(k, &TEST16___bright___mapping___alpha___lookup___color___trans___mask);
}

// The same case as the generic kernel receives it: brightness as three equal channels.
Case AsGeneric(Case c)
{
    SpriteRGB16Args& a = c.args;
    if (c.slot & kOptBright16) {
        a.redMul = a.greenMul = a.blueMul = a.brightMul;
        // brightAdd is added after the division by 32 and the channel addends before it, hence the
        // factor 32: a packed 16 becomes 512. Both routes then round alike, as a whole multiple of
        // 32 does not affect the remainder.
        a.blueAdd = 32 * (a.brightAdd & 31);
        a.redAdd = 32 * ((a.brightAdd >> 10) & 31);
        a.greenAdd = 32 * ((a.brightAdd >> 21) & 31);
    } else if (!(c.slot & kOptMapping16)) {
        // A slot without mapping or brightness ignores these numbers, but the generic kernel would
        // apply them, so they are set to leave colours unchanged.
        a.redMul = a.greenMul = a.blueMul = 32;
        a.redAdd = a.greenAdd = a.blueAdd = 0;
    }
    // For the same reason opacity becomes full when the slot has no trans bit.
    if (!(c.slot & kOptTrans16)) a.opacity = 32;
    return c;
}

TEST(GenericKernel, AgreesWithEveryKernelWithinTheContract)
{
    const std::vector<UInt16> table = ClearTable();
    Rng rng(13);
    Ranges ranges;
    // Staying in the contract with bit 15 clear keeps out the third and fourth differences, which
    // have tests of their own below.
    ranges.inContract = ranges.clearBit15 = true;
    for (unsigned slot = 0; slot < 128; slot++) {
        if (!IsKernelSlotRGB16(slot)) continue;
        for (int n = 0; n < 150; n++) {
            static const SInt32 kModes[] = {0, 1, 2, 3, 16, 17, 18, 19};
            // A chosen mode is used if the slot handles it. Mode 3 is also kept for slots without
            // a lookup, since with no table both kernels should leave the destination alone.
            const SInt32 mode = kModes[rng.Below(8)];
            // Modes 16-18 without a mask are the first documented difference.
            if (!Handles(slot, mode) && !(mode == 3 && !(slot & kOptLookup16))) continue;
            Case c = MakeCase(rng, slot, mode, &table, ranges, 10);
            ASSERT_EQ(After(c, slot, CopySpriteRGB16Jump[slot]),
                      After(AsGeneric(c), slot, TestSpriteRGB16Jump[slot]))
                << c.Describe();
        }
    }
}

TEST(GenericKernel, Difference1_MaskModesDrawWithoutAMask)
{
    // Mode 19 is not in the list because it needs a table, which slot 0 does not have.
    for (SInt32 mode : {16, 17, 18}) {
        const Px p = Px("", 0).Mode(mode).Src(0x0123).Dst(5);
        EXPECT_EQ(Draw(p), 5) << mode;
        // The copy of p changes only which jump table is used, so the two results come from equal
        // arguments.
        EXPECT_EQ(Draw(Px(p).Generic()), 0x0123) << mode;
    }
}

TEST(GenericKernel, Difference2_Mode3WithoutATableDrawsNothing)
{
    for (SInt32 mode : {3, 19}) {
        // Mode 3 needs an open mask and mode 19 a closed one. Choosing the mask to suit lets the
        // pixel through, so only the missing table can stop the drawing.
        const UInt16 open = mode == 3 ? K : 0;
        EXPECT_EQ(Draw(Px("", 1).Generic().Mode(mode).Src(0x0123).Mask(open).Dst(5)), 5) << mode;
        EXPECT_EQ(Draw(Px("", 5).Generic().Mode(mode).Color(0x0123).NoTable().Mask(open).Dst(5)), 5) << mode;
        // With a table the same call draws.
        EXPECT_EQ(Draw(Px("", 9).Generic().Mode(mode).Src(0x0123).Mask(open).Dst(5)), 0x0123) << mode;
    }
}

TEST(GenericKernel, Difference3_Bit15IsNeverACarrier)
{
    EXPECT_EQ(Draw(Px("", 0).Src(0x8001)), 0x8001);
    EXPECT_EQ(Draw(Px("", 0).Generic().Src(0x8001)), 0x0001);
    // 0xFFFF is not K, so mode 1 draws it in both kernels. The slot's kernel blends red 63 into
    // 15, the generic one blends red 31 into 7. Had the generic kernel dropped bit 15 before its
    // key test, the pixel would have been skipped and stayed 0.
    EXPECT_EQ(Draw(Px("", 2).Mode(1).Opacity(8).Src(0xFFFF)), Rgb(15, 7, 7));
    EXPECT_EQ(Draw(Px("", 2).Generic().Mode(1).Opacity(8).Src(0xFFFF)), Rgb(7, 7, 7));
    EXPECT_EQ(Draw(Px("", 8).Src(0x0001).Entry(0x8002)), 0x8002);
    EXPECT_EQ(Draw(Px("", 8).Generic().Src(0x0001).Entry(0x8002)), 0x0002);
}

TEST(GenericKernel, Difference4_UnequalValuesWithOneMultiplier)
{
    // Red 24, green 40, blue 24: every multiplier 24, green's addend 256, brightAdd from red alone.
    const Px p = Px("", 64).Bytes(24, 40, 24).Bright(24, 0).Src(0x4210).Dst(0x1111);
    // Source 0x4210 has 16 in each channel. Brightness scales all three to 16 * 24 / 32 = 12,
    // giving 0x318C. The generic kernel reads the separate addends instead, so green becomes (384
    // + 256) / 32 = 20 and the pixel 0x328C.
    EXPECT_EQ(Draw(p), 0x318C);
    EXPECT_EQ(Draw(Px(p).Generic()), 0x328C);
}

} // namespace

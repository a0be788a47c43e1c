/*
 * Checks the PNG reader and writer, on files and on bytes in memory, and the calls that move
 * pictures between PNG files and pixel maps. Most fixtures are written by libpng into a scratch
 * folder; one is put together chunk by chunk because its header promises pixels that are not
 * there. Pictures are read in two forms, one byte a pixel or four, and DecodeCases lists the
 * expected bytes of both for the file and the memory reader alike. Refused input must give a null
 * block, and a failed save must leave the old file as it was.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <vector>

#include "NQ_FileClass.h"
#include "NQ_Globals.h"
#include "PixMapTestKit.h"

using kit::Map;
using kit::PngSpec;

namespace {

// Owns the block a load returns and frees it with the array form of delete; a null block needs no
// special case.
struct Loaded
{
    UInt8* block = nullptr;
    // Start at -1 so that a 0 afterwards must have been written by the loader.
    int width = -1, height = -1;
    ~Loaded() { delete[] block; }
};

// Non-zero indexed asks for one byte a pixel, 0 for four. Pass a fresh Loaded, since a block it
// already held would be overwritten without being freed.
void Load(const std::string& path, UInt8 indexed, Loaded* out, png_color* palette = nullptr,
          int* count = nullptr)
{
    out->block = LoadPNG(path.c_str(), &out->width, &out->height, indexed, palette, count);
}

// ---- a fixture of each kind decodes to known pixels ---------------------------------

struct DecodeCase
{
    const char* name;
    PngSpec spec;
    std::vector<UInt8> indexed; // one byte a pixel
    std::vector<UInt8> rgba;    // four bytes a pixel
};

// The sample list needs width x height x channels values, because the PNG writer of the test kit
// reads that many without checking.
PngSpec Spec(int width, int height, int colorType, int bitDepth, std::vector<unsigned> samples)
{
    PngSpec s;
    s.width = width;
    s.height = height;
    s.colorType = colorType;
    s.bitDepth = bitDepth;
    s.samples = std::move(samples);
    return s;
}

// In the four-byte form the last byte is the alpha. It is 0 throughout when the file carries no
// transparency at all, and 255 for opaque pixels only when it does.
std::vector<DecodeCase> DecodeCases()
{
    std::vector<DecodeCase> cases;
    {
        // Five 2-bit pixels fill one byte and part of a second; the indexed form must still give
        // one index a byte.
        PngSpec s = Spec(5, 1, PNG_COLOR_TYPE_PALETTE, 2, {0, 1, 2, 3, 1});
        s.palette = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {255, 0, 0}};
        cases.push_back({"palette2", s, {0, 1, 2, 3, 1}, {10, 20, 30,  0, 40, 50, 60, 0,  70, 80,
                                                          90, 0,  255, 0, 0,  0,  40, 50, 60, 0}});
    }
    {
        // The order 2, 0, 1 shows that colours are looked up by index and not taken in sequence.
        PngSpec s = Spec(3, 1, PNG_COLOR_TYPE_PALETTE, 8, {2, 0, 1});
        s.palette = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
        s.trnsAlpha = {0, 128}; // entry 2 has no alpha: opaque
        cases.push_back({"palette8 tRNS", s, {2, 0, 1}, {7, 8, 9, 255, 1, 2, 3, 0, 4, 5, 6, 128}});
    }
    // Grey of low depth is stretched to the full range, so a 1-bit 1 becomes 255.
    cases.push_back({"grey1",
                     Spec(3, 1, PNG_COLOR_TYPE_GRAY, 1, {1, 0, 1}),
                     {255, 0, 255},
                     {255, 255, 255, 0, 0, 0, 0, 0, 255, 255, 255, 0}});
    // Two bits have steps of 255 / 3 = 85.
    cases.push_back({"grey2",
                     Spec(4, 1, PNG_COLOR_TYPE_GRAY, 2, {0, 1, 2, 3}),
                     {0, 85, 170, 255},
                     {0, 0, 0, 0, 85, 85, 85, 0, 170, 170, 170, 0, 255, 255, 255, 0}});
    // Four bits have steps of 255 / 15 = 17, so 5 becomes 85.
    cases.push_back({"grey4",
                     Spec(3, 1, PNG_COLOR_TYPE_GRAY, 4, {0, 5, 15}),
                     {0, 85, 255},
                     {0, 0, 0, 0, 85, 85, 85, 0, 255, 255, 255, 0}});
    cases.push_back(
        {"grey8", Spec(2, 1, PNG_COLOR_TYPE_GRAY, 8, {7, 200}), {7, 200}, {7, 7, 7, 0, 200, 200, 200, 0}});
    // Sixteen bits keep the high byte: 0xABCD becomes 0xAB.
    cases.push_back({"grey16",
                     Spec(2, 1, PNG_COLOR_TYPE_GRAY, 16, {0xABCD, 0x1200}),
                     {0xAB, 0x12},
                     {0xAB, 0xAB, 0xAB, 0, 0x12, 0x12, 0x12, 0}});
    // The one-byte form drops the alpha; the four-byte form keeps it, 9 and 255.
    cases.push_back({"grey alpha",
                     Spec(2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {50, 9, 60, 255}),
                     {50, 60},
                     {50, 50, 50, 9, 60, 60, 60, 255}});
    {
        // The transparent grey is given at the file's own depth: sample 3 matches and gets alpha
        // 0, though its level comes out as 3 x 17 = 51. Sample 9 does not match and is opaque.
        PngSpec s = Spec(2, 1, PNG_COLOR_TYPE_GRAY, 4, {3, 9});
        s.hasTrnsColor = true;
        s.trnsColor.gray = 3;
        cases.push_back({"grey4 tRNS", s, {51, 153}, {51, 51, 51, 0, 153, 153, 153, 255}});
    }
    cases.push_back({"rgb",
                     Spec(2, 1, PNG_COLOR_TYPE_RGB, 8, {255, 255, 255, 0, 0, 0}),
                     {255, 0},
                     {255, 255, 255, 0, 0, 0, 0, 0}});
    {
        // With weights of about 0.30, 0.59 and 0.11 the two pixels sum to 1.81 and 4.81, hence the
        // indexed bytes 1 and 4.
        PngSpec s = Spec(2, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6});
        s.hasTrnsColor = true;
        s.trnsColor.red = 1;
        s.trnsColor.green = 2;
        s.trnsColor.blue = 3;
        // libpng truncates the weighted sum.
        cases.push_back({"rgb tRNS", s, {1, 4}, {1, 2, 3, 0, 4, 5, 6, 255}});
    }
    cases.push_back({"rgba",
                     Spec(2, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {10, 10, 10, 1, 255, 255, 255, 2}),
                     {10, 255},
                     {10, 10, 10, 1, 255, 255, 255, 2}});
    {
        // Adam7 with every pass holding pixels: 9 x 9 of distinct greys.
        std::vector<unsigned> samples;
        std::vector<UInt8> indexed, rgba;
        // The highest value is 80 x 3 = 240, so all 81 fit a byte and stay different. A pixel put
        // in the wrong place is noticed.
        for (unsigned i = 0; i < 81; ++i) {
            samples.push_back(i * 3);
            indexed.push_back(UInt8(i * 3));
            rgba.insert(rgba.end(), {UInt8(i * 3), UInt8(i * 3), UInt8(i * 3), 0});
        }
        PngSpec s = Spec(9, 9, PNG_COLOR_TYPE_GRAY, 8, samples);
        s.interlaced = true;
        cases.push_back({"interlaced", s, indexed, rgba});
    }
    return cases;
}

// One file name serves all cases, each overwriting the last, and both forms are read from the same
// file.
TEST(LoadPNG, EveryColourTypeAndDepthDecodesToKnownPixels)
{
    kit::TempFolder folder;
    for (const DecodeCase& c : DecodeCases()) {
        const std::string path = folder.File("fixture.png");
        ASSERT_TRUE(kit::WritePng(path, c.spec)) << c.name;
        // Declared inside the loop, so both blocks are freed before the next case.
        Loaded idx, rgba;
        Load(path, 1, &idx);
        Load(path, 0, &rgba);
        ASSERT_NE(idx.block, nullptr) << c.name;
        ASSERT_NE(rgba.block, nullptr) << c.name;
        EXPECT_EQ(idx.width, c.spec.width) << c.name;
        EXPECT_EQ(idx.height, c.spec.height) << c.name;
        EXPECT_EQ(std::vector<UInt8>(idx.block, idx.block + c.indexed.size()), c.indexed) << c.name;
        EXPECT_EQ(std::vector<UInt8>(rgba.block, rgba.block + c.rgba.size()), c.rgba) << c.name;
    }
}

TEST(LoadPNG, ColourLoadedIndexedIsWeightedGrey)
{
    kit::TempFolder folder;
    const std::string path = folder.File("rgba16.png");
    // One full channel in each pixel, so each result is that channel's weight times 255. The three
    // alphas differ to show that they have no effect on the grey.
    PngSpec s = Spec(3, 1, PNG_COLOR_TYPE_RGB_ALPHA, 16,
                     {0xFFFF, 0, 0, 0x1234, 0, 0xFFFF, 0, 0xFFFF, 0, 0, 0xFFFF, 0});
    ASSERT_TRUE(kit::WritePng(path, s));
    Loaded l;
    Load(path, 1, &l);
    ASSERT_NE(l.block, nullptr);
    EXPECT_NEAR(l.block[0], 0.30 * 255, 1.0);
    EXPECT_NEAR(l.block[1], 0.59 * 255, 1.0);
    EXPECT_NEAR(l.block[2], 0.11 * 255, 1.0);
}

TEST(LoadPNG, PalettesAndGreyRamps)
{
    kit::TempFolder folder;
    const std::string path = folder.File("p.png");
    PngSpec s = Spec(1, 1, PNG_COLOR_TYPE_PALETTE, 8, {0});
    s.palette = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}};
    ASSERT_TRUE(kit::WritePng(path, s));
    png_color palette[256];
    // The count goes in as the room in the palette and comes back as the entries stored: with room
    // for 2, the file's third colour is left out.
    int count = 2;
    Loaded l;
    Load(path, 1, &l, palette, &count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(palette[1].red, 2);
    count = 256;
    EXPECT_EQ(GetPNGPalette(path.c_str(), palette, &count), 0);
    EXPECT_EQ(count, 3);

    ASSERT_TRUE(kit::WritePng(path, Spec(1, 1, PNG_COLOR_TYPE_GRAY, 8, {0})));
    // Room for 300 still gives 256, the number of levels in a grey ramp and the real length of the
    // array.
    count = 300;
    Loaded g;
    Load(path, 1, &g, palette, &count);
    EXPECT_EQ(count, 256);
    EXPECT_EQ(palette[200].green, 200);
    // Asked for the palette alone, a grey file reports none; the ramp is supplied only when the
    // picture is loaded.
    count = 9;
    EXPECT_EQ(GetPNGPalette(path.c_str(), palette, &count), 0);
    EXPECT_EQ(count, 0);
}

TEST(LoadPNG, RefusesWhatIsNotAReadablePNG)
{
    kit::TempFolder folder;
    Loaded missing;
    Load(folder.File("none.png"), 0, &missing);
    EXPECT_EQ(missing.block, nullptr);
    // The loader sets the size to 0 when it cannot read a header.
    EXPECT_EQ(missing.width, 0);
    int w = 1, h = 1;
    // A missing file has its own error code; a file that is there but is no PNG gives -1.
    EXPECT_EQ(GetPNGDimensions(folder.File("none.png").c_str(), &w, &h), fnfErr);

    // Nine bytes, one more than a PNG signature, so there is enough text to compare and find
    // wrong.
    kit::WriteAll(folder.File("text.png"), {'n', 'o', 't', ' ', 'p', 'n', 'g', '!', '!'});
    Loaded text;
    Load(folder.File("text.png"), 0, &text);
    EXPECT_EQ(text.block, nullptr);
    EXPECT_EQ(text.width, 0);
    EXPECT_EQ(GetPNGDimensions(folder.File("text.png").c_str(), &w, &h), -1);

    // Cut short in the image data: the header's size is kept, no block.
    std::vector<unsigned> samples(64 * 64 * 3);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = unsigned(i * 7919 % 251);
    ASSERT_TRUE(kit::WritePng(folder.File("whole.png"), Spec(64, 64, PNG_COLOR_TYPE_RGB, 8, samples)));
    std::vector<char> bytes = kit::ReadAll(folder.File("whole.png"));
    // The signature and header chunk take the first 33 bytes, so half the file keeps them and
    // loses the end of the image data.
    bytes.resize(bytes.size() / 2);
    kit::WriteAll(folder.File("cut.png"), bytes);
    Loaded cut;
    Load(folder.File("cut.png"), 0, &cut);
    EXPECT_EQ(cut.block, nullptr);
    EXPECT_EQ(cut.width, 64);
    // The size comes from the header alone, so the cut file still answers.
    EXPECT_EQ(GetPNGDimensions(folder.File("cut.png").c_str(), &w, &h), 0);
    EXPECT_EQ(w, 64);
}

TEST(LoadPNG, RefusesImagesWiderOrHigherThanTheLimit)
{
    kit::TempFolder folder;
    // One side at a time goes one past the limit, with the other at 1, so each side is tested by
    // itself and the picture stays small.
    for (auto [width, height] : {std::pair{kMaxPNGSide + 1, 1}, std::pair{1, kMaxPNGSide + 1}}) {
        std::vector<unsigned> samples(size_t(width) * size_t(height), 0);
        ASSERT_TRUE(
            kit::WritePng(folder.File("big.png"), Spec(width, height, PNG_COLOR_TYPE_GRAY, 1, samples)));
        Loaded l;
        Load(folder.File("big.png"), 1, &l);
        EXPECT_EQ(l.block, nullptr);
        // The size is reported although the picture is refused, so a caller can tell this from an
        // unreadable file.
        EXPECT_EQ(l.width, width);
        EXPECT_EQ(l.height, height);
    }
    // At the limit it still loads.
    std::vector<unsigned> samples(size_t(kMaxPNGSide), 1);
    ASSERT_TRUE(
        kit::WritePng(folder.File("edge.png"), Spec(kMaxPNGSide, 1, PNG_COLOR_TYPE_GRAY, 1, samples)));
    Loaded edge;
    Load(folder.File("edge.png"), 1, &edge);
    ASSERT_NE(edge.block, nullptr);
    // The last pixel shows the whole row was decoded: a 1-bit 1 comes out as 255.
    EXPECT_EQ(edge.block[kMaxPNGSide - 1], 255);
}

// The highest resident size of the process since the last reset, in kB.
long PeakResidentKB()
{
    FILE* f = std::fopen("/proc/self/status", "r");
    // Gives -1 when the file cannot be opened or has no such line.
    if (!f) return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
    std::fclose(f);
    return kb;
}

// On Linux, writing 5 to this file resets the peak to the present size. If it cannot be opened,
// the old peak simply stays.
void ResetPeakResident()
{
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

// Builds a PNG chunk: the length of the data, the type, the data and a checksum. The length counts
// the data only, while the checksum covers type and data.
std::string Chunk(const char* type, const std::string& data)
{
    // PNG numbers are stored with the highest byte first.
    auto be32 = [](UInt32 v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    std::string body = std::string(type, 4) + data;
    // The standard CRC-32: it starts with all bits set and is inverted at the end.
    UInt32 crc = 0xFFFFFFFF;
    for (unsigned char c : body) {
        crc ^= c;
        // Subtracting the low bit from 0 gives all ones or all zeros, so the polynomial is applied
        // only when the bit shifted out was 1.
        for (int k = 0; k < 8; k++)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return be32(UInt32(data.size())) + body + be32(~crc);
}

// 57 bytes: a header naming 16384 x 16384 RGBA pixels (1 GiB once loaded), an
// empty data chunk and the end chunk.
std::string HugeHeaderWithoutPixels()
{
    // The bytes 0, 0, 0x40, 0 make 0x4000 = 16384, for width and then height. Next come 8 bits a
    // channel and colour type 6, RGBA. The braces keep the zero bytes, at which a plain C string
    // would end.
    const std::string ihdr{0, 0, 0x40, 0, 0, 0, 0x40, 0, 8, 6, 0, 0, 0};
    return std::string("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", ihdr) + Chunk("IDAT", "") + Chunk("IEND", "");
}

TEST(LoadPNG, RefusesAHeaderWhosePixelsTheFileCannotHoldBeforeAllocatingThem)
{
    kit::TempFolder folder;
    const std::string path = folder.File("huge.png");
    const std::string bytes = HugeHeaderWithoutPixels();
    // 8 bytes of signature, 25 of header chunk and 12 for each of the two empty chunks.
    ASSERT_EQ(bytes.size(), 57u);
    kit::WriteAll(path, std::vector<char>(bytes.begin(), bytes.end()));

    // Has to come before the first reading; otherwise a high peak from earlier tests could hide a
    // large allocation here.
    ResetPeakResident();
    const long before = PeakResidentKB();
    // The sides are exactly at the limit, so the limit on sides does not refuse them; the refusal
    // has to come from the missing pixels.
    for (UInt8 indexed : {0, 1}) {
        Loaded l;
        Load(path, indexed, &l);
        EXPECT_EQ(l.block, nullptr);
        EXPECT_EQ(l.width, kMaxPNGSide);
        EXPECT_EQ(l.height, kMaxPNGSide);
    }
    Map map(32, 16, 16);
    // Placing the same file must fail as well and report an empty rectangle.
    const Rect placed = PlacePNG_Point(path.c_str(), map, 0, 0, nullptr);
    EXPECT_TRUE(EmptyRect(&placed));
    // The block it names would be 1 GiB; nothing near it was ever held.
    EXPECT_LT(PeakResidentKB() - before, 100 * 1024);
}

TEST(LoadPNG, TheMostCompressiblePictureStillLoads)
{
    // One grey level throughout, packed as hard as zlib can: close to the
    // 1032 : 1 that deflate allows at best.
    kit::TempFolder folder;
    const int side = 2048;
    // About 4 million equal pixels, the counterpart to the huge empty picture: a very small file
    // that really does hold them all.
    PngSpec s = Spec(side, side, PNG_COLOR_TYPE_GRAY, 8, std::vector<unsigned>(size_t(side) * side, 0));
    s.compressionLevel = 9;
    ASSERT_TRUE(kit::WritePng(folder.File("flat.png"), s));
    // Makes sure the fixture packs by more than 1000 to 1, which for 4194304 pixels means at most
    // 4194 bytes. A weaker ratio would not come near the reader's bound.
    ASSERT_LT(std::filesystem::file_size(folder.File("flat.png")) * 1000, size_t(side) * side);
    Loaded l;
    Load(folder.File("flat.png"), 1, &l);
    ASSERT_NE(l.block, nullptr);
    EXPECT_EQ(l.width, side);
    // The last pixel, so the picture was decoded to its end.
    EXPECT_EQ(l.block[size_t(side) * side - 1], 0);
}

// ---- saving ----------------------------------------------------------------------------

TEST(SavePNG, WritesEachKindAndReadsBack)
{
    kit::TempFolder folder;
    const UInt8 grey[4] = {0, 50, 100, 255};
    const UInt8 rgba[8] = {1, 2, 3, 4, 250, 251, 252, 253};
    const png_color palette[2] = {{9, 8, 7}, {6, 5, 4}};
    const UInt8 indices[4] = {1, 0, 0, 1};
    // After the pixels come width, height, the indexed flag, the palette and its length; 1 means
    // saved. Without a palette, indexed pixels are written as grey.
    ASSERT_EQ(SavePNG(folder.File("g.png").c_str(), grey, 2, 2, 1, nullptr, 0), 1);
    ASSERT_EQ(SavePNG(folder.File("c.png").c_str(), rgba, 2, 1, 0, nullptr, 0), 1);
    ASSERT_EQ(SavePNG(folder.File("p.png").c_str(), indices, 4, 1, 1, palette, 2), 1);
    Loaded g, c, p;
    Load(folder.File("g.png"), 1, &g);
    Load(folder.File("c.png"), 0, &c);
    png_color back[256];
    int count = 256;
    Load(folder.File("p.png"), 1, &p, back, &count);
    ASSERT_TRUE(g.block && c.block && p.block);
    EXPECT_EQ(0, std::memcmp(g.block, grey, 4));
    EXPECT_EQ(0, std::memcmp(c.block, rgba, 8));
    // The indices themselves must come back, not the colours they stand for.
    EXPECT_EQ(0, std::memcmp(p.block, indices, 4));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(back[1].blue, 4);
}

TEST(SavePNG, AFailedSaveLeavesTheOldFile)
{
    kit::TempFolder folder;
    const std::string path = folder.File("old.png");
    const std::vector<char> old = {'o', 'l', 'd', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'};
    kit::WriteAll(path, old);
    const UInt8 pixels[4] = {1, 2, 3, 4};

    // libpng refuses a palette of no entries.
    const png_color palette[1] = {{0, 0, 0}};
    // The refusal comes while writing is under way, so the old content can survive only if the new
    // picture does not go straight into that file.
    EXPECT_EQ(SavePNG(path.c_str(), pixels, 4, 1, 1, palette, 0), 0);
    EXPECT_EQ(kit::ReadAll(path), old);
    // A width of zero is refused too.
    EXPECT_EQ(SavePNG(path.c_str(), pixels, 0, 1, 1, nullptr, 0), 0);
    EXPECT_EQ(kit::ReadAll(path), old);

    // The disk refuses the writes: a file-size limit far below the image's size.
    std::vector<UInt8> noise(256 * 256 * 4);
    // Unsigned arithmetic wraps by definition, so the noise is the same on each run. It hardly
    // compresses, so the 262144 bytes cannot shrink below the limit of 4096.
    UInt32 x = 12345;
    for (UInt8& b : noise)
        b = UInt8((x = x * 1103515245u + 12345u) >> 24);
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // The default action of this signal ends the process. Ignored, it lets the write fail with an
    // error that SavePNG can report, so it must be set before the limit is lowered.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered; the hard one stays, so the old value can be restored.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const UInt8 result = SavePNG(path.c_str(), noise.data(), 256, 256, 0, nullptr, 0);
    // Restored before the checks, so that nothing else the process writes is held to 4096 bytes.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(kit::ReadAll(path), old);

    // A folder where the file should be: nothing is written.
    std::filesystem::create_directory(folder.File("dir.png"));
    EXPECT_EQ(SavePNG(folder.File("dir.png").c_str(), pixels, 2, 2, 1, nullptr, 0), 0);
    EXPECT_TRUE(std::filesystem::is_directory(folder.File("dir.png")));

    // No temporary files are left behind.
    int items = 0;
    for (auto& e : std::filesystem::directory_iterator(folder.path)) {
        (void)e;
        ++items;
    }
    // The two are old.png and the folder dir.png.
    EXPECT_EQ(items, 2);
}

// ---- pixel maps --------------------------------------------------------------------------

TEST(ExportPixMapPNG, SixteenBitMapRoundTripsExactly)
{
    kit::TempFolder folder;
    FSRef ref = FSRefOfPath(folder.path.c_str());
    Map m(16, 37, 23), back(16, 37, 23);
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x)
            m.At<UInt16>(x, y) = UInt16((x * 887 + y * 3301) & 0x7FFF);
    ASSERT_EQ(ExportPixMapPNG("Sky", m, nullptr, &ref, 0, 0), 1);
    Rect placed{};
    PlacePNG_Point(folder.File("Sky.png").c_str(), back, 0, 0, &placed);
    // The drawn rectangle starts at (0, 0), so its right and bottom are the picture's width and
    // height.
    EXPECT_EQ(placed.right, 37);
    EXPECT_EQ(placed.bottom, 23);
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x)
            ASSERT_EQ(back.At<UInt16>(x, y), m.At<UInt16>(x, y)) << x << "," << y;
}

TEST(ExportPixMapPNG, NamesAndPixelValues)
{
    kit::TempFolder folder;
    std::filesystem::create_directory(folder.File("art.png"));
    FSRef ref = FSRefOfPath(folder.File("art.png").c_str());
    Map m(16, 2, 1);
    m.At<UInt16>(0, 0) = 0x7FFF;
    // Each channel is 1, which widens to 8, so the pixel is expected as 8, 8, 8 with alpha 255.
    m.At<UInt16>(1, 0) = 0x0421;
    // The folder's name holds ".png": the file still gets its extension.
    ASSERT_EQ(ExportPixMapPNG("Pieces", m, nullptr, &ref, 0, 0), 1);
    EXPECT_TRUE(std::filesystem::exists(folder.File("art.png/Pieces.png")));
    ASSERT_EQ(ExportPixMapPNG("Masks.png", m, nullptr, &ref, 0, 0), 1);
    EXPECT_TRUE(std::filesystem::exists(folder.File("art.png/Masks.png")));
    // A name that already ends in the extension does not get a second one.
    EXPECT_FALSE(std::filesystem::exists(folder.File("art.png/Masks.png.png")));

    Loaded l;
    Load(folder.File("art.png/Pieces.png"), 0, &l);
    ASSERT_NE(l.block, nullptr);
    const UInt8 expected[8] = {255, 255, 255, 255, 8, 8, 8, 255};
    EXPECT_EQ(0, std::memcmp(l.block, expected, 8));

    // A rectangle reaching past the map reads only the pixels inside it.
    ASSERT_EQ(ExportPixMapPNG("Wide", m, QuickRect(1, 0, 4, 1), &ref, 0, 0), 1);
    Loaded wide;
    Load(folder.File("art.png/Wide.png"), 0, &wide);
    ASSERT_NE(wide.block, nullptr);
    // The file keeps the full width asked for, 4 - 1 = 3, although the map is only 2 wide.
    EXPECT_EQ(wide.width, 3);
    // The first pixel is the map's second one; the two past the edge are zero throughout, alpha
    // included.
    const UInt8 clipped[12] = {8, 8, 8, 255, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(wide.block, clipped, 12));
}

TEST(ExportPixMapPNG, IndexedMapsWriteThePaletteOrGreyLevels)
{
    kit::TempFolder folder;
    FSRef ref = FSRefOfPath(folder.path.c_str());
    Map m(8, 3, 1);
    // Table channels have 16 bits and the PNG palette 8, so the high byte is kept: 0x3400 becomes
    // 0x34.
    CTabHandle table = kit::MakeTable({{0xFFFF, 0xFFFF, 0xFFFF}, {0x1200, 0x3400, 0x5600}, {0, 0, 0}});
    SetPixMapColorTable(m, table);
    m.At<UInt8>(0, 0) = 2;
    m.At<UInt8>(1, 0) = 1;
    // This value lies past the three table entries, yet the grey export must keep it as level 32.
    m.At<UInt8>(2, 0) = 32;
    ASSERT_EQ(ExportPixMapPNG("Indexed", m, nullptr, &ref, 1, 0), 1);
    // The last argument turns the palette off, so the indices are written as grey levels and the
    // file reports no palette.
    ASSERT_EQ(ExportPixMapPNG("Alpha", m, nullptr, &ref, 1, 1), 1);
    png_color palette[256];
    int count = 256;
    EXPECT_EQ(GetPNGPalette(folder.File("Indexed.png").c_str(), palette, &count), 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(palette[1].green, 0x34);
    count = 256;
    EXPECT_EQ(GetPNGPalette(folder.File("Alpha.png").c_str(), palette, &count), 0);
    EXPECT_EQ(count, 0);
    Loaded alpha;
    Load(folder.File("Alpha.png"), 1, &alpha);
    ASSERT_NE(alpha.block, nullptr);
    EXPECT_EQ(alpha.block[2], 32);
    DisposeCTable(table);
}

TEST(PlacePNG, CentredAndClipped)
{
    kit::TempFolder folder;
    std::vector<unsigned> samples(40 * 30 * 3);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = (i % 3 == 0) ? 255 : 0; // red
    ASSERT_TRUE(kit::WritePng(folder.File("r.png"), Spec(40, 30, PNG_COLOR_TYPE_RGB, 8, samples)));
    Map big(16, 200, 200);
    // A global option that the next placing uses up: it reads 0 again after the call.
    imagePARAMS.centre = 1;
    Rect r = PlacePNG_Point(folder.File("r.png").c_str(), big, 100, 100, nullptr);
    // A 40 by 30 picture centred on (100, 100) begins 20 to the left and 15 above, at (80, 85).
    EXPECT_EQ(r.left, 80);
    EXPECT_EQ(r.top, 85);
    EXPECT_EQ(r.right, 120);
    EXPECT_EQ(r.bottom, 115);
    EXPECT_EQ(imagePARAMS.centre, 0);
    EXPECT_EQ(big.At<UInt16>(80, 85), 0x7C00);
    EXPECT_EQ(big.At<UInt16>(79, 85), 0x7FFF);

    Map small(32, 32, 32);
    Rect placed{};
    // Without centring, the point is the top-left corner. The rectangle returned is the whole
    // picture's, from -10 to 30 and 20, not the visible part.
    r = PlacePNG_Point(folder.File("r.png").c_str(), small, -10, -10, &placed);
    EXPECT_EQ(r.left, -10);
    EXPECT_EQ(r.top, -10);
    EXPECT_EQ(r.right, 30);
    EXPECT_EQ(r.bottom, 20);
    EXPECT_EQ(placed.right, 30);
    // Counts the pixels drawn: 10 columns and 10 rows fall off the map, leaving 30 by 20.
    int red = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            red += small.At<UInt32>(x, y) == 0x00FF0000u;
    EXPECT_EQ(red, 30 * 20);

    // A file that does not load consumes the options and draws nothing.
    imagePARAMS.centre = 1;
    // A marker: a failed load must leave the caller's rectangle as it was, while the returned one
    // is all zeros.
    placed = Rect{1, 1, 1, 1};
    r = PlacePNG_Point(folder.File("missing.png").c_str(), small, 0, 0, &placed);
    // The bitwise or is zero only when all four sides are zero.
    EXPECT_EQ(r.left | r.top | r.right | r.bottom, 0);
    EXPECT_EQ(placed.left, 1);
    EXPECT_EQ(imagePARAMS.centre, 0);
}

TEST(PlacePNG, IndexedMapsTakeIndicesOfNarrowPalettes)
{
    kit::TempFolder folder;
    PngSpec s = Spec(4, 1, PNG_COLOR_TYPE_PALETTE, 4, {3, 0, 15, 7});
    // All 16 colours are black, so matching by colour could not tell them apart. The expected
    // values appear only if the indices themselves are copied.
    s.palette.assign(16, png_color{0, 0, 0});
    ASSERT_TRUE(kit::WritePng(folder.File("p4.png"), s));
    Map m(8, 4, 1);
    PlacePNG_Point(folder.File("p4.png").c_str(), m, 0, 0, nullptr);
    EXPECT_EQ(m.At<UInt8>(0, 0), 3);
    EXPECT_EQ(m.At<UInt8>(1, 0), 0);
    EXPECT_EQ(m.At<UInt8>(2, 0), 15);
    EXPECT_EQ(m.At<UInt8>(3, 0), 7);
}

TEST(PlacePNGDeath, NilMapIsFatal)
{
    // The file need not exist: a missing file by itself returns an empty rectangle, so the exit
    // with code 1 is due to the nil map.
    EXPECT_EXIT(PlacePNG_Point("x.png", nullptr, 0, 0, nullptr), ::testing::ExitedWithCode(1),
                "The pixmap is nil");
}

} // namespace

namespace {

// Gives unsigned bytes, as the memory reader takes them; a file that cannot be opened gives an
// empty vector.
std::vector<UInt8> FileBytes(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::vector<UInt8> bytes;
    if (!f) return bytes;
    UInt8 buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    return bytes;
}

} // namespace

// The same decoder over bytes in memory: what a file gives, and nothing it refuses.
TEST(LoadPNGBytes, DecodesAsTheFileWouldAndRefusesTheSame)
{
    kit::TempFolder folder;
    for (const DecodeCase& c : DecodeCases()) {
        // Adds the case's name to any failure below, as the checks do not print it themselves.
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(kit::WritePng(folder.File("c.png"), c.spec));
        const std::vector<UInt8> bytes = FileBytes(folder.File("c.png"));
        for (UInt8 indexed : {UInt8(0), UInt8(1)}) {
            Loaded fromFile;
            Load(folder.File("c.png"), indexed, &fromFile);
            int w = 0, h = 0;
            UInt8* block = LoadPNGBytes(bytes.data(), bytes.size(), &w, &h, indexed, nullptr, nullptr);
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(w, fromFile.width);
            EXPECT_EQ(h, fromFile.height);
            // One byte or four for each pixel, so the whole block is compared.
            const size_t n = size_t(w) * size_t(h) * (indexed ? 1 : 4);
            EXPECT_EQ(std::vector<UInt8>(block, block + n),
                      std::vector<UInt8>(fromFile.block, fromFile.block + n));
            // The block belongs to the caller and no Loaded holds it here.
            delete[] block;
        }
        // Cut anywhere after the signature, the bytes are refused.
        for (size_t keep : {size_t(8), size_t(20), bytes.size() / 2, bytes.size() - 1}) {
            // The lengths keep the bare signature, part of the header chunk, half the file, and
            // all but the last byte. That last cut touches only the end chunk's checksum, yet is
            // refused.
            int w = 0, h = 0;
            EXPECT_EQ(LoadPNGBytes(bytes.data(), keep, &w, &h, 0, nullptr, nullptr), nullptr) << keep;
        }
    }
    std::vector<unsigned> samples(size_t(kMaxPNGSide + 1), 0);
    ASSERT_TRUE(
        kit::WritePng(folder.File("big.png"), Spec(kMaxPNGSide + 1, 1, PNG_COLOR_TYPE_GRAY, 1, samples)));
    const std::vector<UInt8> big = FileBytes(folder.File("big.png"));
    int w = 0, h = 0;
    EXPECT_EQ(LoadPNGBytes(big.data(), big.size(), &w, &h, 1, nullptr, nullptr), nullptr);
    // As with files, the width is reported although the picture is refused.
    EXPECT_EQ(w, kMaxPNGSide + 1);
    EXPECT_EQ(LoadPNGBytes(nullptr, 0, &w, &h, 1, nullptr, nullptr), nullptr);
}

TEST(SavePNGBytes, RoundTripsAndKeepsWithinTheLimit)
{
    const std::vector<UInt8> rgba = {1, 2, 3, 255, 40, 50, 60, 255, 200, 100, 0, 255};
    std::vector<UInt8> png;
    ASSERT_TRUE(SavePNGBytes(&png, rgba.data(), 3, 1, 0, nullptr, 0));
    int w = 0, h = 0;
    UInt8* back = LoadPNGBytes(png.data(), png.size(), &w, &h, 0, nullptr, nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::vector<UInt8>(back, back + 12), rgba);
    delete[] back;
    const std::vector<UInt8> grey = {0, 7, 32, 255};
    // The vector from the first save is used again. If the new picture were added behind the old
    // one, reading it back would give the first picture.
    ASSERT_TRUE(SavePNGBytes(&png, grey.data(), 2, 2, 1, nullptr, 0));
    back = LoadPNGBytes(png.data(), png.size(), &w, &h, 1, nullptr, nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::vector<UInt8>(back, back + 4), grey);
    delete[] back;
    // Nothing the reader would refuse is written.
    std::vector<UInt8> row(size_t(kMaxPNGSide + 1), 0);
    EXPECT_FALSE(SavePNGBytes(&png, row.data(), kMaxPNGSide + 1, 1, 1, nullptr, 0));
    // Null pixels are refused even at a valid size of 1 by 1.
    EXPECT_FALSE(SavePNGBytes(&png, nullptr, 1, 1, 1, nullptr, 0));
}

// The shadow colours and the tables made from them; the colour-table loader;
// the navigation slices.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Globals.h"
#include "MainProgram.h"
#include "NQ_ColorTables.h"
#include "NQ_ImageUtilsOLD.h"
#include "NQ_PixMaps.h"
#include "NQ_StringUtils.h"
#include "TNHLevelExtra.h"
#include "Pictures.h"

namespace {

namespace fs = std::filesystem;

// Each 5-bit channel widened to 16 bits, as a 16-bit pixel gives it back.
UInt16 Widen(int c)
{
    // The five bits are repeated down the sixteen, so 0 stays 0 and 31 becomes 0xFFFF. For 20,
    // 40960 + 1280 + 40 + 1 = 42281, or 0xA529.
    return UInt16((c << 11) + (c << 6) + (c << 1) + (c >> 4));
}

RGBColor RGB5(int r, int g, int b)
{
    return RGBColor{Widen(r), Widen(g), Widen(b)};
}

UInt16 Pixel(int r, int g, int b)
{
    // Five bits a channel with the top bit clear, so full red is 0x7C00. The channels are not
    // masked: each must be 0 to 31.
    return UInt16((r << 10) | (g << 5) | b);
}

CTabHandle Table(const std::vector<RGBColor>& colours)
{
    // NewCTab takes the number of colours, while ctSize holds the last index, one less. The caller
    // disposes of the table.
    CTabHandle t = NewCTab(SInt16(colours.size()));
    for (size_t i = 0; i < colours.size(); ++i)
        (*t)->ctTable[i].rgb = colours[i];
    return t;
}

class ShadowTablesTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_EQ(CreatePixMap(16, &previewPMAP, Rect{0, 0, 480, 640}, 1, 0, 1), noErr);
        ASSERT_EQ(CreatePixMap2(16, &piecesPMAP, Rect{0, 0, 480, 640}, 1, 0, 1), noErr);
    }
    void TearDown() override
    {
        DestroyPixMap(&previewPMAP);
        DestroyPixMap(&piecesPMAP);
        // A test may build only some of these tables. Deleting a null pointer does nothing, and
        // nulling each one afterwards keeps the next test from freeing it twice.
        for (UInt16** t : {&shadTABLE, &noShadowsTABLE, &justShadowsTABLE, &filterTABLE, &allShadowsTABLE}) {
            delete[] * t;
            *t = nullptr;
        }
        if (shadowsCLUT) DisposeCTable(shadowsCLUT);
        shadowsCLUT = nullptr;
    }
};

TEST_F(ShadowTablesTest, WithoutColoursEveryEntryIsItself)
{
    BuildShadowTable(&shadTABLE, previewPMAP, nullptr);
    ASSERT_NE(shadTABLE, nullptr);
    // ASSERT stops at the first wrong entry, where EXPECT would report thousands.
    for (int c = 0; c < kColourTableEntries; ++c)
        ASSERT_EQ(shadTABLE[c], c);
}

TEST_F(ShadowTablesTest, ShadowColoursAreMarkedWithTheirIndexAndTheLaterOfTwoWins)
{
    // Greys, except 4 and 9, which fall on the same 16-bit value (the
    // channels differ only below the five bits a pixel keeps).
    std::vector<RGBColor> colours;
    for (int i = 0; i < kShadowColours; ++i)
        colours.push_back(RGB5(i, i, i));
    // 0x2000 and 0x27FF both give 4 when shifted right by 11, so both colours land on the entry
    // for grey 4.
    colours[4] = RGBColor{0x2000, 0x2000, 0x2000};
    colours[9] = RGBColor{0x27FF, 0x27FF, 0x27FF};
    CTabHandle table = Table(colours);
    BuildShadowTable(&shadTABLE, previewPMAP, table);
    for (int i = 0; i < kShadowColours; ++i) {
        // Entry 4 is checked on its own below, and grey 9 is no longer a shadow colour now that
        // colour 9 has moved.
        if (i == 4 || i == 9) continue;
        // The mark is the index plus one under the top bit, which plain 15-bit colours leave
        // clear: colour 5 gives 0x8006.
        EXPECT_EQ(shadTABLE[Pixel(i, i, i)], 0x8000 | (i + 1)) << i;
        EXPECT_LT(SInt16(shadTABLE[Pixel(i, i, i)]), 0) << "a shadow colour reads as negative";
    }
    EXPECT_EQ(shadTABLE[Pixel(4, 4, 4)], 0x8000 | 10) << "the later colour of the two";
    EXPECT_EQ(shadTABLE[Pixel(31, 0, 0)], Pixel(31, 0, 0));
    EXPECT_EQ(shadTABLE[0x7FFF], 0x7FFF);
    // Building the table draws the colours into the preview map, colour i at column i. The mask
    // drops the top bit, which is no part of the colour.
    const UInt16* row0 = reinterpret_cast<const UInt16*>(GetPixBaseAddr(previewPMAP));
    EXPECT_EQ(row0[5] & 0x7FFF, Pixel(5, 5, 5)) << "each colour stays drawn at its column of row 0";
    DisposeCTable(table);
}

TEST_F(ShadowTablesTest, ViewTablesKeepRemoveImposeOrShiftTheShadows)
{
    // Shadow colours: blues at 0, 17 and 30 (one of each hue shift), greys elsewhere.
    std::vector<RGBColor> colours;
    for (int i = 0; i < kShadowColours; ++i)
        colours.push_back(RGB5(i, i, i));
    colours[0] = RGB5(0, 0, 16);
    colours[17] = RGB5(0, 0, 20);
    colours[30] = RGB5(0, 0, 24);
    shadowsCLUT = Table(colours);
    // MakeShadowTables works from the global shadowsCLUT, so that has to be set first; TearDown
    // disposes of it.
    MakeShadowTables();
    ASSERT_TRUE(noShadowsTABLE && justShadowsTABLE && filterTABLE && allShadowsTABLE);
    EXPECT_EQ(shadowRGB[17].blue, Widen(20));

    const UInt16 plain = Pixel(31, 0, 0); // not a shadow colour
    // 0x7FFF is white, which is what a table gives for the pixels it hides: noShadowsTABLE whitens
    // the shadow colours and justShadowsTABLE all the others.
    EXPECT_EQ(noShadowsTABLE[plain], plain);
    EXPECT_EQ(filterTABLE[plain], plain);
    EXPECT_EQ(justShadowsTABLE[plain], 0x7FFF);
    const UInt16 grey = Pixel(7, 7, 7); // shadow colour 7
    EXPECT_EQ(noShadowsTABLE[grey], 0x7FFF);
    EXPECT_EQ(justShadowsTABLE[grey], grey);
    EXPECT_EQ(filterTABLE[grey], grey) << "a grey has no hue to shift";

    // Worked by hand: the blue's hue 43690 moves by 1000, 3000 and 6000; full
    // saturation and the lightness kept, then the top five bits of each channel.
    EXPECT_EQ(filterTABLE[Pixel(0, 0, 16)], 0x0410);
    EXPECT_EQ(filterTABLE[Pixel(0, 0, 20)], 0x1414);
    EXPECT_EQ(filterTABLE[Pixel(0, 0, 24)], 0x3418);

    // Every colour recoloured to hue 0xE000 at full saturation, its lightness kept.
    EXPECT_EQ(allShadowsTABLE[0], 0);
    EXPECT_EQ(allShadowsTABLE[0x7FFF], 0x7FFF);
    EXPECT_EQ(allShadowsTABLE[Pixel(16, 16, 16)], 0x7C38);
    // Hue 0xE000 is 5.25 sixths round, which puts blue at three quarters of red. With red 16, or
    // 33825 widened, blue is about 25369, whose top five bits are 12: 0x400C.
    EXPECT_EQ(allShadowsTABLE[Pixel(0, 0, 16)], 0x400C);
}

// ---- colour tables --------------------------------------------------------------------------

class CLUTTest : public ::testing::Test
{
  protected:
    std::string folder;
    void SetUp() override
    {
        // The process number in the name keeps test programs running at the same time out of each
        // other's folders.
        folder = fs::temp_directory_path() / ("clut-test-" + std::to_string(getpid()));
        fs::create_directories(folder + "/Color Tables");
        mainGrafxFILE = folder;
    }
    void TearDown() override
    {
        fs::remove_all(folder);
        mainGrafxFILE.clear();
    }
    void Write(const char* name, int entries)
    {
        std::vector<RGBColor> colours;
        // Red rises as blue falls, so entry 12 has red 12 and blue 31 - 12 = 19, the values looked
        // for after loading.
        for (int i = 0; i < entries; ++i)
            colours.push_back(RGB5(i, 0, 31 - i));
        CTabHandle t = Table(colours);
        ASSERT_EQ(SaveCTableFile(t, (folder + "/Color Tables/" + name + ".plist").c_str()), 0);
        DisposeCTable(t);
    }
};

TEST_F(CLUTTest, LoadsAGoodTable)
{
    Write("Shadows CLUT", 31);
    CTabHandle t = nullptr;
    LoadCLUT(&t, "Shadows CLUT");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ((*t)->ctSize, 30);
    EXPECT_EQ((*t)->ctTable[12].rgb.red, Widen(12));
    EXPECT_EQ((*t)->ctTable[12].rgb.blue, Widen(19));
    DisposeCTable(t);
}

// The exit runs in a child process, and the pattern asks for the table's name after the message,
// so the report must say which file is missing.
TEST_F(CLUTTest, AMissingFileIsFatalWithItsName)
{
    CTabHandle t = nullptr;
    EXPECT_EXIT(LoadCLUT(&t, "Lost Colours"), testing::ExitedWithCode(1),
                "Couldn't find the CLUT:.*Lost Colours");
}

// The loader accepts a table of any such size; the count is checked a step later, in
// LoadShadowColours. The first half shows that the file is good, so the exit can only be about its
// 20 colours.
TEST_F(CLUTTest, AShadowTableOfTwentyColoursIsFatalAtStartUp)
{
    Write("Shadows CLUT", 20);
    CTabHandle t = nullptr;
    LoadCLUT(&t, "Shadows CLUT");
    ASSERT_NE(t, nullptr) << "the table itself reads";
    EXPECT_EQ((*t)->ctSize, 19);
    DisposeCTable(t);
    EXPECT_EXIT(LoadShadowColours(), testing::ExitedWithCode(1), "Failed to load shadow CLUT.");
}

// ---- navigation pictures ---------------------------------------------------------------------

TEST(NavigationPictures, NineSlicesOfAWholeNinthEach)
{
    ASSERT_EQ(CreatePixMap(32, &build32PMAP, Rect{0, 0, 480, 640}, 1, 0, 1), noErr);
    const std::string path = fs::temp_directory_path() / ("nav-" + std::to_string(getpid()) + ".png");
    // 90 divides evenly by nine. 95 / 9 is 10 with 5 columns left over, and those must be dropped,
    // not spread over the slices or added to the last.
    for (int width : {90, 95}) {
        SCOPED_TRACE(width);
        // Column x is coloured x / 10, so each slice shows which tenth it took.
        const int height = 12;
        std::vector<UInt8> rgba(size_t(width) * height * 4);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                UInt8* p = &rgba[(size_t(y) * width + x) * 4];
                // Slice k should hold columns 10k to 10k + 9, all with red 20k: slice 8 has 160.
                // The leftover columns of the wider picture have 180, so a slice that reached into
                // them would show it.
                p[0] = UInt8(x / 10 * 20);
                p[1] = 0;
                p[2] = 0;
                p[3] = 255;
            }
        ASSERT_EQ(SavePNG(path.c_str(), rgba.data(), width, height, 0, nullptr, 0), 1);
        LoadNavigationPictures(path);
        for (int k = 0; k < 9; ++k) {
            ASSERT_NE(navArrowPICT[k], nullptr);
            const Picture& pict = **navArrowPICT[k];
            EXPECT_EQ(pict.width, 10) << k;
            EXPECT_EQ(pict.height, height) << k;
            for (int x = 0; x < pict.width; ++x)
                EXPECT_EQ((pict.pixels[x] >> 16) & 0xFF, UInt32(k * 20)) << k << " " << x;
        }
    }
    fs::remove(path);
    // The slices are global, so each is set to null once freed, and no later code can use a dead
    // picture.
    for (PicHandle& p : navArrowPICT) {
        KillPicture(p);
        p = nullptr;
    }
    DestroyPixMap(&build32PMAP);
}

} // namespace

namespace {

TEST(DrawPictureFix, DrawsThroughTheScratchMapIntoAnyDepth)
{
    ASSERT_EQ(CreatePixMap(32, &build32PMAP, Rect{0, 0, 480, 640}, 1, 0, 1), noErr);
    PixMapHandle source = nullptr, dest = nullptr;
    ASSERT_EQ(CreatePixMap(32, &source, Rect{0, 0, 8, 8}, 1, 0, 1), noErr);
    ASSERT_EQ(CreatePixMap(16, &dest, Rect{0, 0, 40, 40}, 1, 0, 1), noErr);
    UInt32* pixels = reinterpret_cast<UInt32*>(GetPixBaseAddr(source));
    // Left half red, right half blue. The row step comes from the map's row bytes, divided by 4
    // for 32-bit pixels, because a row may be longer than its 8 pixels.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            pixels[y * GetPixRowBytes(source) / 4 + x] = x < 4 ? 0xFF0000 : 0x0000FF;
    const Rect all{0, 0, 8, 8};
    PicHandle picture = MakePicture(source, &all);
    ASSERT_NE(picture, nullptr);
    // The same 8 x 8 size as the picture, so nothing is scaled: (20, 10) is the picture's first
    // pixel, red, and (27, 17) its last, blue.
    const Rect target{10, 20, 18, 28}; // top, left, bottom, right
    DrawPicture_Fix(picture, &target, dest, srcCopy);
    // The row offset is in bytes and is added before the cast; h then counts 16-bit pixels.
    auto at = [&](int h, int v) {
        return reinterpret_cast<const UInt16*>(GetPixBaseAddr(dest) + v * GetPixRowBytes(dest))[h];
    };
    EXPECT_EQ(at(20, 10), Pixel(31, 0, 0));
    EXPECT_EQ(at(27, 17), Pixel(0, 0, 31));
    // Column 19 is just left of the rectangle and must still have the white of a new map.
    EXPECT_EQ(at(19, 10), 0x7FFF) << "nothing outside the rectangle";
    KillPicture(picture);
    DestroyPixMap(&source);
    DestroyPixMap(&dest);
    DestroyPixMap(&build32PMAP);
}

} // namespace

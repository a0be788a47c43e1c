/*
 * Checks the tables that map 16-bit and 8-bit pixels, the colour tables stored as property lists,
 * and the conversions between RGB, 16-bit and HSV colours. Two globals steer the code under test:
 * APPL.depth decides the size of a new lookup table, and resourcesFOLD is where tables are looked
 * up by name or number. Both are swapped for the length of a scope or a test and then put back,
 * since later tests in the same process read them too. Tables made or loaded here are released by
 * the test that asked for them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "NQ_Globals.h"
#include "NQ_Paths.h"
#include "PixMapTestKit.h"

namespace {

// Sets the application's depth for one scope. The destructor restores it even when a failed ASSERT
// returns early. Scopes may nest, as each object keeps the value it found.
class AtDepth
{
  public:
    explicit AtDepth(UInt8 depth) : saved(APPL.depth) { APPL.depth = depth; }
    ~AtDepth() { APPL.depth = saved; }
    UInt8 saved;
};

// At depth 16 the table has 32,768 two-byte entries, at depth 8 it has 256 bytes, and at 32 there
// is none. A new table maps each value to itself.
TEST(LookupTables, MadeByTheApplicationsDepth)
{
    // Must start as null, because NewLookupTable frees whatever the pointer holds before making a
    // table.
    Ptr table = nullptr;
    {
        AtDepth d(16);
        NewLookupTable(&table);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(reinterpret_cast<UInt16*>(table)[12345], 12345);
        EXPECT_EQ(reinterpret_cast<UInt16*>(table)[32767], 32767);
        Ptr copy = nullptr;
        NewLookupTable(&copy);
        reinterpret_cast<UInt16*>(table)[7] = 99;
        // The source comes first. Entry 7 was changed to 99 only in the source, so finding it in
        // the copy shows which way the data went.
        CopyLookupTable(table, copy);
        EXPECT_EQ(reinterpret_cast<UInt16*>(copy)[7], 99);
        ResetLookupTable(&copy);
        EXPECT_EQ(reinterpret_cast<UInt16*>(copy)[7], 7);
        DisposeLookupTable(&copy);
        EXPECT_EQ(copy, nullptr);
    }
    {
        AtDepth d(8);
        NewLookupTable(&table); // the old one is freed first
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(reinterpret_cast<UInt8*>(table)[200], 200);
    }
    {
        AtDepth d(32);
        NewLookupTable(&table);
        // The 8-bit table from the block above must not be left behind in the pointer.
        EXPECT_EQ(table, nullptr);
    }
    // The pointer is null by now, which DisposeLookupTable has to accept.
    DisposeLookupTable(&table);
}

// Points the resource folder at a temporary one, so that the loaders find only the files a test
// has written there.
class BundleTables : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        saved = resourcesFOLD;
        resourcesFOLD = folder.path;
    }
    void TearDown() override { resourcesFOLD = saved; }
    // Writes a .tabl file of zero bytes with known first and last entries. The size is free, so
    // that files of the wrong length can be made as well.
    void WriteTable(const std::string& name, size_t size, unsigned char first = 0x7F,
                    unsigned char second = 0xFF)
    {
        std::vector<char> bytes(size, 0);
        if (size >= 2) {
            bytes[0] = char(first);
            bytes[1] = char(second);
        }
        // A full table is 32,768 entries of two bytes, so the last one, entry 32767, starts at
        // byte 65534.
        if (size >= 65536) {
            bytes[65534] = 0x12;
            bytes[65535] = 0x34;
        }
        kit::WriteAll(folder.File(name + ".tabl"), bytes);
    }
    kit::TempFolder folder;
    std::string saved;
};

TEST_F(BundleTables, LoadsBigEndianEntriesAtAnyDepth)
{
    WriteTable("High Contrast", 65536);
    // These files always hold 16-bit tables, so the application's depth must not change how they
    // are read.
    for (UInt8 depth : {16, 8}) {
        AtDepth d(depth);
        Ptr table = nullptr;
        // Names are Pascal strings: the first byte is the length, here 0x0d for the 13 characters
        // of the name.
        LoadLookupTable16(&table, reinterpret_cast<const unsigned char*>("\x0dHigh Contrast"));
        ASSERT_NE(table, nullptr);
        // The file holds 7F then FF, high byte first; read in little-endian order without swapping
        // it would come out as 0xFF7F.
        EXPECT_EQ(reinterpret_cast<UInt16*>(table)[0], 0x7FFF);
        EXPECT_EQ(reinterpret_cast<UInt16*>(table)[32767], 0x1234);
        DisposeLookupTable(&table);
    }
}

TEST_F(BundleTables, MissingOrWrongSizedTablesAreRefused)
{
    // One byte too few and one too many: only exactly 65536 is accepted.
    WriteTable("Short", 65535);
    WriteTable("Long", 65537);
    for (const char* name : {"\x05Short", "\x04Long", "\x07Missing"}) {
        // The loader ends the process on failure, so it runs in a child process; the exit code and
        // the text on stderr are checked from here. The label skips the length byte of the name.
        EXPECT_EXIT(
            {
                Ptr table = nullptr;
                LoadLookupTable16(&table, reinterpret_cast<const unsigned char*>(name));
            },
            ::testing::ExitedWithCode(1), "LoadLookupTable16")
            << name + 1;
    }
}

TEST_F(BundleTables, ColourTablesRoundTripAsPropertyLists)
{
    std::filesystem::create_directory(folder.File("Color Tables"));
    CTabHandle t = kit::MakeTable({{0xFFFF, 0xFFFF, 0xFFFF}, {0x1234, 0xABCD, 0x0001}, {0, 0, 0}});
    (*t)->ctSeed = 777;
    (*t)->ctFlags = 0x4000;
    // The number in the file name is the one GetCTable is asked for below.
    ASSERT_EQ(SaveCTableFile(t, folder.File("Color Tables/128.plist").c_str()), 0);
    CTabHandle back = GetCTable(128);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ((*back)->ctSeed, 777);
    EXPECT_EQ((*back)->ctFlags, 0x4000);
    // ctSize is the index of the last entry, so three colours give 2.
    EXPECT_EQ((*back)->ctSize, 2);
    EXPECT_EQ((*back)->ctTable[1].rgb.green, 0xABCD);
    EXPECT_EQ((*back)->ctTable[1].value, 1);
    DisposeCTable(back);
    DisposeCTable(t);
    EXPECT_EQ(GetCTable(129), nullptr);
}

TEST_F(BundleTables, NamedColourTables)
{
    std::filesystem::create_directory(folder.File("Color Tables"));
    CTabHandle t = kit::MakeTable({{1, 2, 3}});
    ASSERT_EQ(SaveCTableFile(t, folder.File("Color Tables/Alpha Grays (32).plist").c_str()), 0);
    // The length byte is a literal of its own because a hex escape takes every hex digit after it:
    // written together, the A of Alpha would become part of the number.
    CTabHandle back = GetNamedCTable(reinterpret_cast<const unsigned char*>("\x10"
                                                                            "Alpha Grays (32)"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ((*back)->ctTable[0].rgb.blue, 3);
    // A name made of two dots must give nil and not be followed as a path.
    EXPECT_EQ(GetNamedCTable(reinterpret_cast<const unsigned char*>("\x02..")), nullptr);
    DisposeCTable(back);
    DisposeCTable(t);
}

TEST(LookupTables, FromAPicture)
{
    kit::TempFolder folder;
    // Pixel i holds the 1-5-5-5 value 32767 - i as RGB.
    kit::PngSpec s;
    s.width = 256;
    s.height = 128;
    s.colorType = PNG_COLOR_TYPE_RGB;
    // 256 * 128 is 32,768, one pixel for each entry. Counting down makes the table differ from the
    // identity a new one holds, so a load that did nothing would be noticed.
    for (int i = 0; i < 32768; ++i) {
        // Widening to eight bits a channel and narrowing again gives back the same 16-bit value,
        // so the entries can be compared exactly.
        const UInt32 xrgb = Convert16To32(UInt16(32767 - i));
        s.samples.insert(s.samples.end(), {(xrgb >> 16) & 0xFF, (xrgb >> 8) & 0xFF, xrgb & 0xFF});
    }
    ASSERT_TRUE(kit::WritePng(folder.File("t.png"), s));
    AtDepth d(16);
    Ptr table = nullptr;
    ASSERT_EQ(LoadLookupTable_PNG(&table, folder.File("t.png").c_str()), 0);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(reinterpret_cast<UInt16*>(table)[0], 32767);
    EXPECT_EQ(reinterpret_cast<UInt16*>(table)[12345], 32767 - 12345);
    EXPECT_EQ(LoadLookupTable_PNG(&table, folder.File("none.png").c_str()), -1);
    DisposeLookupTable(&table);
    {
        // A 256-byte table is never written as a 32,768-entry one.
        AtDepth d8(8);
        NewLookupTable(&table);
        EXPECT_EQ(LoadLookupTable_PNG(&table, folder.File("t.png").c_str()), -1);
        DisposeLookupTable(&table);
    }
}

TEST_F(BundleTables, UnreadableColourTablesGiveNil)
{
    // Since ctSize is the last index, 256 would mean 257 entries, one more than allowed. A missing
    // size must be refused as well and not taken for 0.
    const struct
    {
        const char* what;
        const char* text;
    } cases[] = {
        {"not a property list", "colours!"},
        {"size past 256 entries", "<plist><dict><key>ctSize</key><integer>256</integer></dict></plist>"},
        {"negative size", "<plist><dict><key>ctSize</key><integer>-1</integer></dict></plist>"},
        {"no size", "<plist><dict><key>ctSeed</key><integer>5</integer></dict></plist>"},
    };
    for (const auto& c : cases) {
        const std::string path = folder.File("bad.plist");
        kit::WriteAll(path, std::vector<char>(c.text, c.text + std::strlen(c.text)));
        EXPECT_EQ(LoadCTableFile(path.c_str()), nullptr) << c.what;
    }
    // Entries without keys stay zero.
    const char* sparse =
        "<plist><dict><key>ctSize</key><integer>1</integer><key>ctTable</key><dict>"
        "<key>rgb 1</key><dict><key>Red</key><integer>65535</integer></dict></dict></dict></plist>";
    // Entry 0 has no key at all and entry 1 names only its red, yet both must exist because ctSize
    // is 1.
    kit::WriteAll(folder.File("sparse.plist"), std::vector<char>(sparse, sparse + std::strlen(sparse)));
    CTabHandle t = LoadCTableFile(folder.File("sparse.plist").c_str());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ((*t)->ctTable[0].rgb.red, 0);
    EXPECT_EQ((*t)->ctTable[1].rgb.red, 0xFFFF);
    DisposeCTable(t);
}

TEST(ColourTables, StandardTableHasWhiteFirstAndBlackLast)
{
    CTabHandle t = GetCTable(8);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ((*t)->ctSize, 255);
    EXPECT_EQ((*t)->ctTable[0].rgb.red, 0xFFFF);
    EXPECT_EQ((*t)->ctTable[0].rgb.blue, 0xFFFF);
    EXPECT_EQ((*t)->ctTable[255].rgb.red, 0);
    EXPECT_EQ((*t)->ctTable[255].rgb.green, 0);
    CTabHandle copy = nullptr;
    NewCTable(&copy);
    // A new table gets a seed of its own, so that tables can be told apart by it.
    EXPECT_NE((*copy)->ctSeed, (*t)->ctSeed);
    DisposeCTable(copy);
    DisposeCTable(t);
}

TEST(ColourTables, CopyNeverGrowsTheDestination)
{
    CTabHandle big = kit::MakeTable(std::vector<RGBColor>(10, RGBColor{1, 2, 3}));
    CTabHandle small = kit::MakeTable(std::vector<RGBColor>(4, RGBColor{0, 0, 0}));
    // Only as many colours as the destination holds are copied: four of the ten, so ctSize stays
    // 3. The seed is taken over as well.
    CopyCTable(big, small);
    EXPECT_EQ((*small)->ctSize, 3);
    EXPECT_EQ((*small)->ctTable[3].rgb.blue, 3);
    EXPECT_EQ((*small)->ctSeed, (*big)->ctSeed);
    DisposeCTable(big);
    DisposeCTable(small);
}

TEST(Colours, SixteenBitWidening)
{
    RGBColor c;
    IndexToRGB_16(0x7FFF, &c);
    EXPECT_EQ(c.red, 65535);
    EXPECT_EQ(c.green, 65535);
    EXPECT_EQ(c.blue, 65535);
    IndexToRGB_16(0x4000, &c);
    // 0x4000 has 16 in its red field, and 16 * 65535 / 31 is 33825. Keeping the top five bits of
    // that gives 16 again, so the way back is exact.
    EXPECT_EQ(c.red, 33825);
    EXPECT_EQ(c.green, 0);
    EXPECT_EQ(RGBTo16(c), 0x4000);
}

TEST(Colours, HSVConversions)
{
    // Hue runs once round the circle over the 16-bit range, so green is a third, 21845, and blue
    // two thirds, 43690. Value is the largest channel. Greys and black have no hue, and 0 stands
    // for it.
    const struct
    {
        RGBColor rgb;
        UInt16 hue, saturation, value;
    } cases[] = {
        {{65535, 0, 0}, 0, 65535, 65535},
        {{0, 65535, 0}, 21845, 65535, 65535},
        {{0, 0, 65535}, 43690, 65535, 65535},
        {{1000, 1000, 1000}, 0, 0, 1000},
        {{0, 0, 0}, 0, 0, 0},
    };
    for (const auto& c : cases) {
        HSVColor hsv;
        RGBToHSV(&c.rgb, &hsv);
        EXPECT_EQ(hsv.hue, c.hue);
        EXPECT_EQ(hsv.saturation, c.saturation);
        EXPECT_EQ(hsv.value, c.value);
    }
    // With no saturation the hue of 123 must have no effect on the result.
    HSVColor grey{123, 0, 1000};
    RGBColor rgb;
    HSVToRGB(&grey, &rgb);
    EXPECT_EQ(rgb.red, 1000);
    EXPECT_EQ(rgb.green, 1000);
    EXPECT_EQ(rgb.blue, 1000);
    // Primaries go back close to where they came from.
    HSVColor green{21845, 65535, 65535};
    HSVToRGB(&green, &rgb);
    // Integer rounding keeps the result from being exact, hence the bounds.
    EXPECT_LT(rgb.red, 8);
    EXPECT_GT(rgb.green, 65500);
    EXPECT_EQ(rgb.blue, 0);
    EXPECT_EQ(Minimum(3, -2, 7), -2);
    EXPECT_EQ(Maximum(3, -2, 7), 7);
}

TEST(Colours, HueTableKeepsTheEndsAndTurnsGreysNowhere)
{
    AtDepth d(16);
    Ptr table = nullptr;
    NewLookupTable(&table);
    MakeHueTable(table, 0, 65536, 65536);
    auto* t = reinterpret_cast<UInt16*>(table);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[32767], 32767);
    // 0x4210 holds 16 in all three fields.
    EXPECT_EQ(t[0x4210], 0x4210); // a grey has no saturation to move
    EXPECT_EQ(t[0x03E0], 0x7C00); // pure green turned red
    DisposeLookupTable(&table);
}

} // namespace

// The small pixel helpers of the program utilities, and picture and icon
// files of the resources.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "NQ_Dialogs.h"
#include "NQ_Globals.h"
#include "NQ_Paths.h"
#include "NQ_ProgramUtils.h"
#include "PixMapTestKit.h"

namespace {

// A 1-bit map of plain memory, as the registry makes none.
struct BitMap1
{
    // This vector owns the pixels, map points into it and ptr points at map, so an object of this
    // type must stay where it was built. A copy would still point into the first one.
    std::vector<UInt8> bits;
    PixMap map;
    PixMapPtr ptr = &map;
    BitMap1(SInt16 width, SInt16 height)
    {
        // Rounds a row up to whole 16-bit words: 20 pixels take 4 bytes, 8 pixels take 2.
        const SInt32 rowBytes = (width + 15) / 16 * 2;
        bits.assign(size_t(rowBytes) * height, 0);
        // Comes after the assign, which settles the address that the map stores.
        map = PixMap{bits.data(), rowBytes, NQPRect{0, 0, height, width}, 1, nullptr};
    }
    // A handle is a pointer to a pointer, hence the address of the stored pointer.
    operator PixMapHandle() { return &ptr; }
    // The leftmost pixel is the highest bit of its byte: x = 5 tests 0x04 in the row's first byte.
    bool Bit(int x, int y) const { return bits[size_t(y) * map.rowBytes + x / 8] & (0x80 >> (x % 8)); }
};

} // namespace

TEST(CopyBlack, NonZeroBytesBecomeSetBits)
{
    kit::Map src(8, 12, 4);
    // Zeros run along diagonals and the other bytes are x + 1, so many different non-zero values
    // must all count as black.
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 12; x++)
            src.At<UInt8>(x, y) = UInt8((x + y) % 3 == 0 ? 0 : x + 1);
    // Ten columns by two rows each. The destination starts at column 5 and ends before 15, so
    // neither end falls on a byte boundary.
    const Rect from{1, 2, 3, 12}, to{0, 5, 2, 15};

    for (Boolean merge : {Boolean(0), Boolean(1)}) {
        BitMap1 dst(20, 3);
        // Starting from set bits shows the difference: without merge a zero byte must clear its
        // bit, with merge the bit must survive.
        std::memset(dst.bits.data(), 0xFF, dst.bits.size()); // every bit set beforehand
        CopyBlack(src, dst, &from, &to, merge);
        for (int y = 0; y < 3; y++)
            for (int x = 0; x < 20; x++) {
                const bool inside = y < 2 && x >= 5 && x < 15;
                // Takes the destination pixel back to its source: column 5, row 0 comes from
                // column 2, row 1.
                const bool want = !inside || merge || src.At<UInt8>(x - 5 + 2, y + 1) != 0;
                ASSERT_EQ(dst.Bit(x, y), want) << "merge " << int(merge) << " at " << x << "," << y;
            }
    }
}

// Each call runs in a child process that must exit with code 1. The pattern lets any text, line
// ends included, stand between the message and the routine's name.
TEST(CopyBlackDeathTest, WrongDestinationOrSizesAreFatal)
{
    kit::Map src(8, 8, 8), notOneBit(8, 8, 8);
    BitMap1 bits(8, 8);
    // Four columns against five, with equal heights, so the width alone makes the sizes differ.
    const Rect r{0, 0, 4, 4}, wider{0, 0, 4, 5};
    EXPECT_EXIT(CopyBlack(src, notOneBit, &r, &r, 0), ::testing::ExitedWithCode(1),
                "Destination must be a one bit PixMap \\(BitMap\\)\\.(.|\n)*CopyBlack\\(\\)");
    EXPECT_EXIT(CopyBlack(src, bits, &r, &wider, 0), ::testing::ExitedWithCode(1),
                "Source & destination rects are not equal size\\.(.|\n)*CopyBlack\\(\\)");
}

TEST(FlipPixels, MirrorsTheRectangleOnly)
{
    kit::Map map(16, 9, 3);
    // The value spells out its place, row times 100 plus column, so a pixel that moved can be
    // traced.
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 9; x++)
            map.At<UInt16>(x, y) = UInt16(y * 100 + x);
    const Rect r{1, 2, 3, 7};
    FlipPixels(map, &r);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 9; x++) {
            const bool inside = y >= 1 && x >= 2 && x < 7;
            // Columns 2 to 6 mirror about column 4: 2 trades with 6, 3 with 5, and 4 stays.
            const int from = inside ? 2 + 6 - x : x;
            ASSERT_EQ(map.At<UInt16>(x, y), y * 100 + from) << x << "," << y;
        }
    FlipPixels(map, &r);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 9; x++)
            ASSERT_EQ(map.At<UInt16>(x, y), y * 100 + x) << "twice is the identity";
}

TEST(CopyRect, ClippedAndInterlaced)
{
    kit::Map src(8, 8, 8);
    // Values run from 1 to 64, leaving 0 to mean a destination pixel that was not written.
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++)
            src.At<UInt8>(x, y) = UInt8(y * 8 + x + 1);
    // The copy lands on rows 2 to 5 and columns 3 to 6; the clip ends before row 5 and column 6,
    // which cuts off the last row and last column.
    const Rect from{0, 0, 4, 4}, to{2, 3, 6, 7}, clip{0, 0, 5, 6};

    struct Case
    {
        const char* what;
        bool interlace;
        // Rows are skipped only when interlace and skipping are both on. Parity then names the
        // rows copied: 0 for even, 1 for odd.
        Boolean skipping, parity;
        const Rect* clip;
    } cases[] = {
        {"plain", false, 0, 0, nullptr},
        {"clipped", false, 0, 0, &clip},
        {"interlaced, even rows", true, 1, 0, nullptr},
        {"interlaced, odd rows", true, 1, 1, nullptr},
        {"interlace on without skipping", true, 0, 0, nullptr},
    };
    // These settings are globals that other tests also see, so they are put back after the loop.
    const UInt8 savedInterlace = APPL.interlace;
    const Boolean savedSkipping = lineSKIPPING, savedParity = lineINTERLACE;
    for (const Case& c : cases) {
        kit::Map dst(8, 8, 8);
        APPL.interlace = c.interlace;
        lineSKIPPING = c.skipping;
        lineINTERLACE = c.parity;
        CopyRect(src, dst, &from, &to, c.clip);
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++) {
                bool copied = y >= 2 && y < 6 && x >= 3 && x < 7;
                if (c.clip) copied = copied && y < 5 && x < 6;
                if (c.interlace && c.skipping) copied = copied && (y & 1) == c.parity;
                // The expected value is worked out from the source position: destination (4, 3)
                // comes from (1, 1), which holds 8 + 1 + 1 = 10.
                const UInt8 want = copied ? UInt8((y - 2) * 8 + (x - 3) + 1) : 0;
                ASSERT_EQ(dst.At<UInt8>(x, y), want) << c.what << " at " << x << "," << y;
            }
    }
    APPL.interlace = savedInterlace;
    lineSKIPPING = savedSkipping;
    lineINTERLACE = savedParity;
}

TEST(ResetGWorldClut, EightBitWorldsTakeTheMainTable)
{
    CTabHandle saved = mainCLUT;
    // All 256 entries are black except number 5, so finding red there shows the main table
    // arrived.
    CTabHandle table = kit::MakeTable(std::vector<RGBColor>(256, RGBColor{0, 0, 0}));
    (*table)->ctTable[5].rgb = RGBColor{65535, 0, 0};
    kit::Map eight(8, 4, 4), sixteen(16, 4, 4);
    mainCLUT = table;
    ResetGWorldClut(GetPixMapGWorld(eight));
    // A 16-bit world and a null one must simply be accepted; nothing further is checked for them.
    ResetGWorldClut(GetPixMapGWorld(sixteen));
    ResetGWorldClut(nullptr);
    mainCLUT = saved;
    CTabHandle given = GetPixMapColorTable(eight);
    ASSERT_NE(given, nullptr);
    EXPECT_EQ((*given)->ctTable[5].rgb.red, 65535);
    EXPECT_EQ((*given)->ctTable[5].rgb.green, 0);
    DisposeCTable(table);
}

// Points the resource folder at a scratch folder holding one good picture and one broken one.
class ResourceFiles : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        saved = resourcesFOLD;
        resourcesFOLD = folder.path;
        // The subfolder has to exist before the files are written, as opening a file does not
        // create it.
        std::filesystem::create_directories(folder.File("NQ Resources"));
        kit::PngSpec png;
        png.width = png.height = 2;
        // Four RGB pixels: red, green, blue and white.
        png.samples = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
        ASSERT_TRUE(kit::WritePng(folder.File("NQ Resources/Audio.png"), png));
        kit::WriteAll(folder.File("NQ Resources/Broken.png"), {'n', 'o', 't'});
    }
    void TearDown() override { resourcesFOLD = saved; }
    // Removed with the fixture object, which is after TearDown has put the real folder back.
    kit::TempFolder folder;
    std::string saved;
};

// Beside missing and broken files, the list has a folder, a path that climbs out with two dots and
// an absolute path. All of these must fail.
TEST_F(ResourceFiles, IconFilesOfTheResources)
{
    struct Case
    {
        const char* name;
        OSStatus want;
    } cases[] = {
        {"NQ Resources/Audio.png", noErr},
        {"NQ Resources/Missing.png", -1},
        {"NQ Resources/Broken.png", -1},
        {"NQ Resources", -1},
        {"../NQ Resources/Audio.png", -1},
        {"/etc/hostname", -1},
        {"", -1},
    };
    for (const Case& c : cases) {
        // Starts as a non-null dummy, so the null expected after a failure has to be written by
        // the call itself.
        IconRef icon = reinterpret_cast<IconRef>(1);
        EXPECT_EQ(LoadIconFile(&icon, c.name, FourCC("TARN"), FourCC("audi"), nullptr), c.want) << c.name;
        if (c.want == noErr) {
            ASSERT_NE(icon, nullptr);
            // A loaded icon belongs to the caller, who releases it.
            ReleaseIconRef(icon);
        } else {
            EXPECT_EQ(icon, nullptr) << c.name;
        }
    }
}

TEST_F(ResourceFiles, PictureFilesResolveButLoadNothing)
{
    PicHandle none = nullptr;
    Rect frame{1, 1, 1, 1};
    EXPECT_EQ(LoadPictFile(&none, "NQ Resources/Audio.png", nullptr, &frame), noErr);
    EXPECT_EQ(none, nullptr);
    EXPECT_TRUE(EmptyRect(&frame));
    EXPECT_EQ(LoadPictFile(&none, "NQ Resources/Missing.pict", nullptr, &frame), -1);

    // The frame is that of the picture handed in.
    kit::Map map(32, 6, 4);
    Rect all{0, 0, 4, 6};
    // The picture is 6 wide and 4 high, while the file named in the next call is 2 by 2, so the
    // frame shows which of them was measured.
    PicHandle picture = MakePicture(map, &all);
    EXPECT_EQ(LoadPictFile(&picture, "NQ Resources/Audio.png", nullptr, &frame), noErr);
    EXPECT_EQ(frame.right - frame.left, 6);
    EXPECT_EQ(frame.bottom - frame.top, 4);
    KillPicture(picture);
}

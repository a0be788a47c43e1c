// Image files read for import: every format to the same pixels, sizes from
// headers, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#define STB_IMAGE_WRITE_IMPLEMENTATION // this program's one copy
#include "ImageFiles.h"
#include "NQP_Image.h"
#include "NQP_Jpeg.h"
#include "NQP_Testing.h"

using namespace images;

namespace {

// Fixture that gives each test its own directory under the system's temporary folder. The tests
// put their sample files there and pass the paths to the import calls, so no picture files need to
// be kept beside the tests.
class ImportFiles : public ::testing::Test, protected ImageFolder
{
  protected:
    void SetUp() override
    {
        // The process id and the test's name keep runs side by side apart: two copies of the
        // program, or two tests of one copy, get different folders.
        folder = std::filesystem::temp_directory_path() /
                 ("tarn-images-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
    }
    // Runs after a failed ASSERT too, and takes subfolders such as "not a module" with it.
    void TearDown() override { std::filesystem::remove_all(folder); }
};

// The CRC of a PNG chunk (type and data).
uint32_t Crc32(const uint8_t* data, size_t size)
{
    // PNG's CRC starts from all ones and is inverted at the end.
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // One bit a turn, low bit first: 0u - 1 is all ones and lets the polynomial through, 0u -
        // 0 is zero and leaves a plain shift.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Each channel within `slack` of the quadrant colour, at a grid of points
// away from the quadrant edges.
::testing::AssertionResult ShowsQuadrants(const std::vector<uint32_t>& pixels, int w, int h, int slack)
{
    // Checked first, because the loop below indexes by w and h and would read past the end of a
    // shorter vector.
    if (pixels.size() != size_t(w) * size_t(h))
        return ::testing::AssertionFailure() << "size " << pixels.size();
    // For 200 x 200 the coordinates are 10, 55, 100, 145 and 190; 100 falls on the middle and is
    // skipped, which leaves 4 x 4 points. A picture with a side of 10 or less has no point
    // compared.
    for (int y = 10; y < h; y += 45)
        for (int x = 10; x < w; x += 45) {
            if (std::abs(x - w / 2) < 6 || std::abs(y - h / 2) < 6) continue;
            const uint32_t got = pixels[size_t(y) * size_t(w) + size_t(x)], want = QuadrantColour(x, y, w, h);
            // Red, green and blue are compared; the top byte is not.
            for (int shift : {16, 8, 0})
                if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > slack)
                    return ::testing::AssertionFailure() << std::hex << "pixel " << std::dec << x << "," << y
                                                         << " is " << std::hex << got << ", not " << want;
        }
    return ::testing::AssertionSuccess();
}

TEST_F(ImportFiles, EveryFormatGivesTheSamePixels)
{
    struct Case
    {
        std::string path, format;
        // The most a channel may differ: 0 asks for exact colours, while JPEG is lossy and is
        // given 12.
        int slack;
    };
    const Case cases[] = {
        {Saved("a.png", "PNG"), "png", 0},
        {Saved("a.jpg", "JPEG"), "jpeg", 12},
        {Saved("a.bmp", "BMP"), "bmp", 0},
        {Saved("a.tiff", "TIFF"), "tiff", 0},
        {Written("a.gif", Gif(200, 200)), "gif", 0},
        {Tga("a.tga", 200, 200), "tga", 0},
        {Written("a.psd", Psd(200, 200)), "psd", 0},
        {Written("a.pdf", Pdf(200, 200)), "pdf", 2},
        {Written("a.pict", Pict()), "pict", 0},
        {Written("picture", Pict()), "pict", 0},
        // Kinds by content, whatever the name says.
        {Saved("UPPER.JPG", "JPEG"), "jpeg", 12},
        {Saved("no extension", "PNG"), "png", 0},
        {Saved("png inside.tif", "PNG"), "png", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(NQP_ImageFormatOfFile(c.path.c_str()), c.format);
        int w = 0, h = 0;
        EXPECT_EQ(NQP_ImageFileSize(c.path.c_str(), 16384, &w, &h), kNQPImageOK);
        EXPECT_EQ(w, 200);
        EXPECT_EQ(h, 200);
        std::vector<uint32_t> pixels;
        // ASSERT here and for the sides, since ShowsQuadrants relies on them; a failure ends the
        // test before the remaining formats.
        ASSERT_EQ(NQP_LoadImageFile(c.path.c_str(), 16384, &pixels, &w, &h), kNQPImageOK);
        ASSERT_EQ(w, 200);
        ASSERT_EQ(h, 200);
        EXPECT_TRUE(ShowsQuadrants(pixels, w, h, c.slack));
    }
}

TEST_F(ImportFiles, SidesOverTheLimitAreRefusedFromTheHeader)
{
    // Headers that claim 100,000 x 100,000 pixels, with no pixels behind them.
    std::vector<uint8_t> png = ReadBytes(Saved("small.png", "PNG", 2, 2));
    ASSERT_GT(png.size(), 24u);
    // PNG keeps both sides as four bytes, high byte first: 0x000186A0 is 65536 + 34304 + 160 =
    // 100,000.
    for (int i : {16, 20}) { // the IHDR width and height
        png[size_t(i)] = 0;
        png[size_t(i) + 1] = 0x01;
        png[size_t(i) + 2] = 0x86;
        png[size_t(i) + 3] = 0xA0;
    }
    // The changed sides make the old checksum wrong, and a reader could then refuse the file as
    // damaged instead of too large. The type starts at 12, after the 8-byte signature and the
    // 4-byte length.
    const uint32_t crc = Crc32(png.data() + 12, 17); // "IHDR" and its 13 bytes
    // The checksum follows the data, at 12 + 17 = 29, high byte first.
    for (int k = 0; k < 4; ++k)
        png[size_t(29 + k)] = uint8_t(crc >> (24 - 8 * k));
    std::vector<uint8_t> psd = Psd(2, 2);
    // A PSD header has its height at 14 and its width at 18, high byte first, with no checksum to
    // renew.
    for (int i : {14, 18}) {
        psd[size_t(i)] = 0;
        psd[size_t(i) + 1] = 0x01;
        psd[size_t(i) + 2] = 0x86;
        psd[size_t(i) + 3] = 0xA0;
    }
    // An uncompressed 24-bit TGA: both sides are 0xFFFF, 65535, and a single pixel follows the
    // 18-byte header.
    std::vector<uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 24, 0, 1, 2, 3};
    // A picture whose frame runs from -32768 to 32767 each way.
    std::vector<uint8_t> pict = Pict();
    ASSERT_GT(pict.size(), 526u);
    // Top, left, bottom, right as signed 16-bit numbers, high byte first. The difference, 65535,
    // does not fit in a signed 16-bit number.
    const uint8_t frame[8] = {0x80, 0x00, 0x80, 0x00, 0x7F, 0xFF, 0x7F, 0xFF};
    // The frame comes after the 512-byte file header and a 2-byte size.
    std::copy(frame, frame + 8, pict.begin() + 514);
    // The order matters: the loop takes the first five, and later checks use 4 (the PICT) and 5
    // (the BMP, which is within 16384). The PDF has just one side over the limit.
    const std::string files[] = {
        Written("huge.png", png), Written("huge.psd", psd),   Written("huge.pdf", Pdf(20000, 300)),
        Written("huge.tga", tga), Written("huge.pict", pict), Saved("wide.bmp", "BMP", 20, 2)};
    int w = 0, h = 0;
    std::vector<uint32_t> pixels;
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(files[i]);
        EXPECT_EQ(NQP_ImageFileSize(files[i].c_str(), 16384, &w, &h), kNQPImageTooLarge);
        EXPECT_EQ(NQP_LoadImageFile(files[i].c_str(), 16384, &pixels, &w, &h), kNQPImageTooLarge);
        EXPECT_TRUE(pixels.empty());
    }
    // A picture's size is its frame's, from signed sides.
    EXPECT_EQ(NQP_ImageFileSize(files[4].c_str(), 16384, &w, &h), kNQPImageTooLarge);
    EXPECT_EQ(w, 65535);
    EXPECT_EQ(h, 65535);
    // The limit is the caller's.
    EXPECT_EQ(NQP_LoadImageFile(files[5].c_str(), 16, &pixels, &w, &h), kNQPImageTooLarge);
    // A side equal to the limit is allowed: 20 passes at 20.
    EXPECT_EQ(NQP_LoadImageFile(files[5].c_str(), 20, &pixels, &w, &h), kNQPImageOK);
    const std::string picture = Written("picture.pict", Pict());
    EXPECT_EQ(NQP_LoadImageFile(picture.c_str(), 199, &pixels, &w, &h), kNQPImageTooLarge);
}

TEST_F(ImportFiles, UnreadableFilesAreRefused)
{
    std::vector<uint8_t> png = ReadBytes(Saved("whole.png", "PNG"));
    // Half the file keeps the header whole, so the size is known but pixels are missing.
    png.resize(png.size() / 2);
    std::vector<uint8_t> jpeg = ReadBytes(Saved("whole.jpg", "JPEG"));
    jpeg.resize(40);
    const std::vector<uint8_t> pict = Pict();
    ASSERT_GT(pict.size(), 700u);
    std::vector<uint8_t> flat = pict;
    // The frame's height becomes 0 while its width stays.
    flat[518] = flat[514]; // bottom = top
    flat[519] = flat[515];
    const std::string files[] = {
        Written("truncated.png", png),
        Written("truncated.jpg", jpeg),
        Written("deep.psd", Psd(20, 20, 16)), // 16 bits a channel
        Written("text.png", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'}),
        Written("empty.gif", {}),
        Written("broken.pdf", {'%', 'P', 'D', 'F', '-', '1', '.', '4', '\n'}),
        Written("truncated.pict", std::vector<uint8_t>(pict.begin(), pict.begin() + 700)),
        Written("no frame.pict", flat),
        Path("missing.png"),
    };
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        int w = 0, h = 0;
        std::vector<uint32_t> pixels;
        EXPECT_EQ(NQP_LoadImageFile(f.c_str(), 16384, &pixels, &w, &h), kNQPImageUnreadable);
        EXPECT_TRUE(pixels.empty());
    }
    // Content that matches no known kind falls back on the extension; "notes.txt" has neither and
    // gives an empty string.
    EXPECT_EQ(NQP_ImageFormatOfFile(Path("text.png").c_str()), "png")
        << "by its name, then refused by its reader";
    EXPECT_EQ(NQP_ImageFormatOfFile(Written("notes.txt", {'h', 'i'}).c_str()), "");
}

// A small picture imported leaves the toolkit's readers as they were: a
// larger picture read after it (a sky map's JPEG of 1024 x 768, 3 MB
// decoded) still reads whole.
TEST_F(ImportFiles, ASmallPictureReadLeavesRoomForALargerOneAfterIt)
{
    const std::string small = Saved("small.png", "PNG", 40, 40);
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    ASSERT_EQ(NQP_LoadImageFile(small.c_str(), 16384, &pixels, &w, &h), kNQPImageOK);
    const std::vector<uint8_t> jpeg = ReadBytes(Saved("sky.jpg", "JPEG", 1024, 768));
    ASSERT_FALSE(jpeg.empty());
    // Decoded straight from memory, not by a second NQP_LoadImageFile, which might set up the
    // readers anew and hide a limit left by the first.
    ASSERT_TRUE(NQP_DecodeJPEG(jpeg.data(), jpeg.size(), &pixels, &w, &h));
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 768);
}

// PDF pages and Mac pictures are read by a module loaded on the first such
// picture. Without it (not there, or not a module) they are refused as
// unreadable, whatever the call, the reason said once on standard error;
// every other kind still reads, and the module found again reads them all.
TEST_F(ImportFiles, WithoutTheReadersModulePdfAndPictAreRefusedAndSaidWhy)
{
    const std::string pdf = Written("a.pdf", Pdf(200, 200)), pict = Written("a.pict", Pict());
    const std::string png = Saved("a.png", "PNG");
    int w = 0, h = 0;
    std::vector<uint32_t> pixels;
    std::filesystem::create_directories(folder / "not a module");
    // Has the module's name but plain text inside, so it is found and then fails to load.
    Written("not a module/libnq_picture_readers.so", {'n', 'o', 't', ' ', 'E', 'L', 'F'});
    struct Case
    {
        // The text expected after the common start of the message; the second case asks just for
        // the path, leaving the loader's own wording open.
        std::string folder, reason;
    };
    const Case cases[] = {
        {Path("nowhere"), "libnq_picture_readers.so is not beside the program (in " + Path("nowhere") + ")"},
        {Path("not a module"), Path("not a module") + "/libnq_picture_readers.so"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        NQP_TestSetPictureReadersFolder(c.folder.c_str());
        ::testing::internal::CaptureStderr();
        // Two files and two calls each make four refusals, so a message repeated per call would be
        // caught below.
        for (const std::string& f : {pdf, pict}) {
            SCOPED_TRACE(f);
            EXPECT_EQ(NQP_ImageFileSize(f.c_str(), 16384, &w, &h), kNQPImageUnreadable);
            EXPECT_EQ(NQP_LoadImageFile(f.c_str(), 16384, &pixels, &w, &h), kNQPImageUnreadable);
            EXPECT_TRUE(pixels.empty());
            // In the second case w still holds 200 from the PNG read before, so the refusal itself
            // has to set it to 0.
            EXPECT_EQ(w, 0);
        }
        ASSERT_EQ(NQP_LoadImageFile(png.c_str(), 16384, &pixels, &w, &h), kNQPImageOK)
            << "other kinds still read";
        EXPECT_TRUE(ShowsQuadrants(pixels, w, h, 0));
        const std::string said = ::testing::internal::GetCapturedStderr();
        const std::string line = "PDF and PICT pictures cannot be read: ";
        EXPECT_NE(said.find(line + c.reason), std::string::npos) << said;
        // First and last occurrence at the same place means one message; the check above rules out
        // none at all.
        EXPECT_EQ(said.find(line), said.rfind(line)) << "said once:\n" << said;
    }
    // Back to the usual folder: the same two files must now load, so an earlier failure may not be
    // remembered.
    NQP_TestSetPictureReadersFolder(nullptr);
    EXPECT_EQ(NQP_LoadImageFile(pdf.c_str(), 16384, &pixels, &w, &h), kNQPImageOK);
    EXPECT_TRUE(ShowsQuadrants(pixels, w, h, 2));
    EXPECT_EQ(NQP_LoadImageFile(pict.c_str(), 16384, &pixels, &w, &h), kNQPImageOK);
    EXPECT_TRUE(ShowsQuadrants(pixels, w, h, 0));
}

} // namespace

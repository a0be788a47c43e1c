/*
 * Exercises the pixmap registry, pictures and port drawing through real maps and windows, then
 * reads back raw pixels, counts and files to judge the result. The tests share global state:
 * pixmapMAP, mainCLUT, the port stack and the current port. Registry counts are therefore compared
 * with a value taken earlier in the same test, and a changed global is put back at the end.
 * Drawing tests follow one order: PushPort, SetPort_ on the map, set colour and pen, draw,
 * PopPort. Failures that end the program run under EXPECT_EXIT, in a child process, so the
 * parent's registry is untouched.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "NQ_FileClass.h"
#include "NQ_Globals.h"
#include "NQ_Ports.h"
#include "NQ_ProgramUtils.h"
#include "NQ_StringUtils.h"
#include "NQP_Window.h"
#include "NQ_PortText.h"
#include "PixMapTestKit.h"

using kit::Map;

namespace {

// Turns a Pascal string into a std::string: byte 0 is the length and the characters start at byte
// 1, with no terminator needed. "\x05tiles" gives the five characters "tiles".
std::string Text(const unsigned char* p)
{
    return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

// Pairs a depth with the whole bytes one pixel takes, so a test can step through raw memory
// without asking the map under test.
struct DepthCase
{
    SInt8 depth;
    SInt32 bytesPerPixel;
};

// Printed in test names as its depth, the same from build to build.
void PrintTo(const DepthCase& c, std::ostream* os)
{
    *os << int(c.depth) << "-bit";
}

class EachDepth : public ::testing::TestWithParam<DepthCase>
{
};

// A new map asked to be erased holds the white background in every pixel,
// whether its block is its own (zeroed, not written) or an aligned one.
TEST_P(EachDepth, ErasedMapIsWhiteEverywhere)
{
    const DepthCase c = GetParam();
    for (UInt8 aligned : {UInt8(0), UInt8(1)}) {
        PixMapHandle h = nullptr;
        // The three numbers after the rectangle ask for failures to be reported, for an aligned
        // block and for an erase. Rect runs top, left, bottom, right, so this map is 37 wide and 9
        // high; the odd width leaves padding after the pixels of a row.
        ASSERT_EQ(CreatePixMap(c.depth, &h, Rect{0, 0, 9, 37}, 1, aligned, 1), 0);
        const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
        const UInt32 expected = ColorToPixel(*h, &white);
        const auto* base = reinterpret_cast<const UInt8*>(GetPixBaseAddr(h));
        // The top two bits of a QuickDraw rowBytes are flags, so they are masked off before the
        // value is used as a stride.
        const SInt32 rowBytes = GetPixRowBytes(h) & 0x3FFF;
        int wrong = 0;
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 37; ++x) {
                // Must start at zero, because the copy below fills just one, two or four bytes.
                // The comparison relies on a little-endian machine, where those bytes land at the
                // low end of v.
                UInt32 v = 0;
                std::memcpy(&v, base + size_t(y) * size_t(rowBytes) + size_t(x) * size_t(c.bytesPerPixel),
                            size_t(c.bytesPerPixel));
                // Mismatches are counted rather than asserted one by one, so a bad erase gives one
                // failure per map and not up to 333.
                wrong += v != expected;
            }
        EXPECT_EQ(wrong, 0) << "aligned " << int(aligned);
        DestroyPixMap(&h);
    }
}

TEST_P(EachDepth, MadeNamedFoundAndDestroyed)
{
    const DepthCase c = GetParam();
    PixMapHandle h = nullptr;
    ASSERT_EQ(CreatePixMap(c.depth, &h, Rect{0, 0, 7, 13}, 1, 0, 1), 0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GetPixDepth(h), c.depth);
    // With 13 pixels across, the 8-bit map needs 13 bytes, and the nearest stride that satisfies
    // both checks is 16.
    EXPECT_EQ(GetPixRowBytes(h) % 8, 0);
    EXPECT_GE(GetPixRowBytes(h), 13 * c.bytesPerPixel);
    EXPECT_EQ(pixmapMAP.count(h), 1u);

    Str255 name;
    GetPixMapName(h, name);
    EXPECT_EQ(Text(name), "(unnamed pixmap)");
    // The hex escape ends at the first character that is not a hex digit. A name beginning with a
    // letter from a to f would be swallowed into the length byte and would need a split literal.
    SetPixMapName(h, reinterpret_cast<const unsigned char*>("\x05tiles"));
    GetPixMapName(h, name);
    EXPECT_EQ(Text(name), "tiles");

    EXPECT_EQ(GetPixMapInUse(h), 0);
    SetPixMapInUse(h, 1);
    EXPECT_EQ(GetPixMapInUse(h), 1);
    SetClutUpdate(h, 1);
    EXPECT_EQ(GetClutUpdate(h), 1);
    // CreatePixMap makes no alpha companion; that is the work of CreatePixMap2.
    EXPECT_EQ(GetPixMapAlpha(h), nullptr);

    // Locking leaves every map where it is.
    Ptr base = GetPixBaseAddr(h);
    LockPixMaps();
    UnlockPixMaps();
    EXPECT_EQ(GetPixBaseAddr(h), base);

    // The port hook makes the map's own world current.
    PushPort();
    SetPort_(h, nullptr);
    CGrafPtr port = nullptr;
    GDHandle device = nullptr;
    GetGWorld(&port, &device);
    EXPECT_EQ(port, GetPixMapGWorld(h));
    EXPECT_EQ(GetGWorldPixMap(port), h);
    PopPort();

    DestroyPixMap(&h);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(pixmapMAP.count(h), 0u);
}

INSTANTIATE_TEST_SUITE_P(Depths, EachDepth,
                         ::testing::Values(DepthCase{8, 1}, DepthCase{16, 2}, DepthCase{32, 4}));

TEST(Registry, EraseGivesEachDepthsWhite)
{
    // The table is global, so the old one is kept and the new one must be in place before the maps
    // are made: they are erased as they are constructed, and nothing below erases them again.
    CTabHandle saved = mainCLUT;
    // White sits at index 3 of this table, so the 8-bit erase must look it up.
    mainCLUT = kit::MakeTable({{0, 0, 0}, {0xFFFF, 0, 0}, {0, 0xFFFF, 0}, {0xFFFF, 0xFFFF, 0xFFFF}});
    Map m8(8, 5, 3), m16(16, 5, 3), m32(32, 5, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            EXPECT_EQ(m8.At<UInt8>(x, y), 3);
            // White has all five bits of each component set and the top bit clear, giving 0x7FFF.
            // At 32 bits the unused top byte is likewise zero.
            EXPECT_EQ(m16.At<UInt16>(x, y), 0x7FFF);
            EXPECT_EQ(m32.At<UInt32>(x, y), 0x00FFFFFFu);
        }
    // Dispose first, then restore. In the other order this would free the saved table that later
    // tests still use.
    DisposeCTable(mainCLUT);
    mainCLUT = saved;
}

TEST(Registry, AlignedLayout)
{
    Map m(16, 100, 50, 1);
    // A row holds 100 x 2 = 200 bytes. The next multiple of 32 would be 224, so the expected 256
    // shows that rows are padded further than the 32-byte alignment asked of the base address.
    EXPECT_EQ(GetPixRowBytes(m), 256);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(GetPixBaseAddr(m)) % 32, 0u);
    EXPECT_EQ(pixmapMAP[m.h].aligned, 1);
    EXPECT_LT(pixmapMAP[m.h].alignPad, 32);

    // A width of zero is accepted and gives a stride of zero, unlike the negative widths that are
    // refused.
    Map empty(16, 0, 4, 1);
    EXPECT_EQ(GetPixRowBytes(empty), 0);
}

TEST(Registry, CompanionComesAndGoesWithItsMap)
{
    PixMapHandle h = nullptr;
    ASSERT_EQ(CreatePixMap2(16, &h, Rect{0, 0, 8, 8}, 1, 0, 1), 0);
    PixMapHandle alpha = GetPixMapAlpha(h);
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(GetPixDepth(alpha), 8);
    EXPECT_EQ(pixmapMAP.count(alpha), 1u);
    EXPECT_NE(GetPixMapGWorld(alpha), GetPixMapGWorld(h));
    EXPECT_EQ(GetGWorldPixMap(GetPixMapGWorld(alpha)), alpha);
    // Counted while both maps are registered, so destroying the main map has to remove two
    // entries, its own and the companion's.
    const size_t before = pixmapMAP.size();
    DestroyPixMap(&h);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(pixmapMAP.size(), before - 2);
    DestroyPixMap(&h); // nil: nothing
}

// The registry stores a 40-character name whole, but GetPixMapName leaves the caller's buffer
// alone when the name is that long. The buffer is filled with "kept" beforehand so that an
// untouched result can be told from a copied one.
TEST(Registry, LongNamesAreKeptButNotCopiedOut)
{
    Map m(8, 4, 4);
    std::string forty(40, 'n');
    Str255 name;
    CopyCString255(forty.c_str(), name);
    SetPixMapName(m, name);
    EXPECT_EQ(Text(pixmapMAP[m.h].name), forty);
    Str255 out;
    CopyCString("kept", out);
    GetPixMapName(m, out);
    EXPECT_EQ(Text(out), "kept");

    SetPixMapPictName(m, reinterpret_cast<const unsigned char*>("\x03pic"));
    GetPixMapPictName(m, out);
    EXPECT_EQ(Text(out), "pic");
}

// A shape or depth that creation must turn down. The bounds run top, left, bottom, right, so {0,
// 0, 10, -5} has its right edge left of its left edge, while 8192 pixels at 32 bits need 32768
// bytes a row, more than the 14 bits of a stride can hold.
struct RefusedCase
{
    const char* what;
    SInt8 depth;
    Rect bounds;
};

// Printed in test names as what it is.
void PrintTo(const RefusedCase& c, std::ostream* os)
{
    *os << c.what;
}

class Refused : public ::testing::TestWithParam<RefusedCase>
{
};

TEST_P(Refused, QuietlyWithoutReporting)
{
    const RefusedCase c = GetParam();
    const size_t before = pixmapMAP.size();
    for (UInt8 aligned : {0, 1}) {
        // Starts as a junk non-null value, so finding nullptr afterwards proves that the failed
        // call cleared the handle itself.
        PixMapHandle h = reinterpret_cast<PixMapHandle>(&h);
        // The zero after the bounds turns reporting off, so the failure comes back as a nonzero
        // result instead of ending the program.
        EXPECT_NE(CreatePixMap(c.depth, &h, c.bounds, 0, aligned, 1), 0) << c.what;
        EXPECT_EQ(h, nullptr) << c.what;
    }
    EXPECT_EQ(pixmapMAP.size(), before);
}

INSTANTIATE_TEST_SUITE_P(Shapes, Refused,
                         ::testing::Values(RefusedCase{"inverted across", 16, Rect{0, 0, 10, -5}},
                                           RefusedCase{"inverted down", 16, Rect{0, 0, -1, 10}},
                                           RefusedCase{"row bytes too wide", 32, Rect{0, 0, 2, 8192}},
                                           RefusedCase{"no such depth", 24, Rect{0, 0, 4, 4}}));

TEST(RegistryDeath, ReportedFailuresAndBrokenInvariantsEndTheProgram)
{
    EXPECT_EXIT(
        {
            PixMapHandle h = nullptr;
            CreatePixMap(16, &h, Rect{0, 0, -1, 10}, 1, 0, 1);
        },
        ::testing::ExitedWithCode(1), "CreatePixMap\\(\\) failed");
    // Bounds that do not start at (0, 0) count as a broken invariant: the program ends even though
    // reporting is off here.
    EXPECT_EXIT(
        {
            PixMapHandle h = nullptr;
            CreatePixMap(16, &h, Rect{5, 5, 10, 10}, 0, 0, 1);
        },
        ::testing::ExitedWithCode(1), "\\(0, 0\\)");
    // The handle is well formed but was never registered, so the lookup itself must fail. Using a
    // real local PixMap keeps the dereference valid.
    EXPECT_EXIT(
        {
            PixMap dummy{};
            PixMap* master = &dummy;
            GetPixMapInUse(&master);
        },
        ::testing::ExitedWithCode(1), "That pixmap was not in the list");
    EXPECT_EXIT(
        {
            PixMap dummy{};
            PixMap* master = &dummy;
            PixMapHandle h = &master;
            DestroyPixMap(&h);
        },
        ::testing::ExitedWithCode(1), "Pixmap was not located in the list");
}

TEST(Registry, WindowsMapsAreFoundByTheirPorts)
{
    NQPWindow* w = NQP_NewWindow(0, 0, 20, 10, 16, 0);
    ASSERT_NE(w, nullptr);
    NQP_ShowWindow(w); // the search runs over the shown windows
    CGrafPtr port = NQP_GetWindowPort(w);
    PixMapHandle h = GetPortPixMap(port);
    // The handle must lead to the PixMap embedded in the port, not to a copy, or changes made
    // through it would miss the window.
    EXPECT_EQ(*h, &port->pixMap);
    EXPECT_EQ(GetPixMapGWorld(h), port);
    NQP_DisposeWindow(w);
}

// A window's drawing state (pen, colours, clip) goes with its window: kept, a
// window opened later at the same address would start with the old pen, and
// every window ever opened would cost memory for the rest of the session.
TEST(Registry, AWindowsDrawingStateGoesWithIt)
{
    const size_t before = PortStateCount();
    for (int i = 0; i < 3; i++) {
        NQPWindow* w = NQP_NewWindow(0, 0, 20, 10, 16, 0);
        ASSERT_NE(w, nullptr);
        CGrafPtr saved = nullptr;
        GDHandle device = nullptr;
        GetGWorld(&saved, &device);
        SetGWorld(NQP_GetWindowPort(w), nullptr);
        PenSize(3, 3);
        // The earlier port is made current again before the window goes, so the current port never
        // refers to a disposed window.
        SetGWorld(saved, device);
        EXPECT_EQ(PortStateCount(), before + 1);
        NQP_DisposeWindow(w);
        EXPECT_EQ(PortStateCount(), before);
    }
}

// ---- pictures ----------------------------------------------------------------------

TEST(Pictures, RecordAndDrawScaled)
{
    Map src(16, 8, 8), dst(16, 16, 16);
    // Each pixel gets its own value from 0 to 63, such as 18 at (2, 2) and 27 at (3, 3), so a
    // shifted or swapped copy shows up.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            src.At<UInt16>(x, y) = UInt16(y * 8 + x);
    PicHandle pic = MakePicture(src, QuickRect(2, 2, 4, 4));
    ASSERT_NE(pic, nullptr);
    Rect frame = QDGetPictureBounds(pic);
    EXPECT_EQ(frame.left, 2);
    EXPECT_EQ(frame.bottom, 4);

    Rect placed{};
    Rect r = PlacePicHandle_Point(pic, dst, 5, 6, 0, nullptr, &placed);
    EXPECT_EQ(r.left, 5);
    EXPECT_EQ(r.top, 6);
    EXPECT_EQ(r.right, 7);
    EXPECT_EQ(r.bottom, 8);
    EXPECT_EQ(placed.right, 7);
    EXPECT_EQ(dst.At<UInt16>(5, 6), src.At<UInt16>(2, 2));
    EXPECT_EQ(dst.At<UInt16>(6, 7), src.At<UInt16>(3, 3));
    // The right edge is exclusive: a 2-pixel picture placed at 5 covers columns 5 and 6, and
    // column 7 stays white.
    EXPECT_EQ(dst.At<UInt16>(7, 6), 0x7FFF);

    // Twice the size: every source pixel covers a 2 x 2 block.
    PlacePicHandle_Coord(pic, dst, 0, 0, 4, 4, nullptr, nullptr);
    EXPECT_EQ(dst.At<UInt16>(0, 0), src.At<UInt16>(2, 2));
    EXPECT_EQ(dst.At<UInt16>(1, 1), src.At<UInt16>(2, 2));
    EXPECT_EQ(dst.At<UInt16>(2, 3), src.At<UInt16>(3, 3));
    KillPicture(pic);
}

TEST(Pictures, EmptyAndMissing)
{
    Map m(16, 4, 4);
    const int depth = PortStackSize();
    // A frame of zero width gives no picture. The port stack must be as deep as before, since a
    // push left behind on this early way out would upset later pops.
    EXPECT_EQ(MakePicture(m, QuickRect(2, 2, 2, 4)), nullptr);
    EXPECT_EQ(PortStackSize(), depth);
    Rect placed{1, 1, 1, 1};
    Rect r = PlacePicHandle_Point(nullptr, m, 1, 1, 1, nullptr, &placed);
    // The OR is zero only when all four sides are zero. The caller's placed rectangle, by
    // contrast, must keep its old values when there is no picture.
    EXPECT_EQ(r.left | r.top | r.right | r.bottom, 0);
    EXPECT_EQ(placed.left, 1);
}

TEST(Pictures, CentredOnTheWindowsPort)
{
    NQPWindow* w = NQP_NewWindow(0, 0, 640, 480, 16, 0);
    Map src(16, 101, 51), dst(16, 640, 480);
    PicHandle pic = MakePicture(src, QuickRect(0, 0, 101, 51));
    Rect r = PlacePicHandle_Point(pic, dst, 0, 0, 1, EngineWindow(w), nullptr);
    // Odd sizes pin down the rounding: (640 - 101) / 2 is 269.5 and (480 - 51) / 2 is 214.5, and
    // both must come out rounded up. The 0, 0 passed in is ignored when centring is on.
    EXPECT_EQ(r.left, 270);
    EXPECT_EQ(r.top, 215);
    EXPECT_EQ(rectW, 101);
    EXPECT_EQ(rectH, 51);
    KillPicture(pic);
    NQP_DisposeWindow(w);
}

TEST(Pictures, SavedAsFilesOfTheirFrameAndPixels)
{
    kit::TempFolder folder;
    FileClass dir;
    dir.ref = FSRefOfPath(folder.path.c_str());
    dir.isFolder = 1;
    dir.isValid = 1;
    Map src(32, 3, 2);
    src.At<UInt32>(1, 0) = 0x00123456;
    PicHandle pic = MakePicture(src, QuickRect(1, 0, 3, 2));
    ASSERT_EQ(SavePictFile(pic, reinterpret_cast<const unsigned char*>("\x04Shot"), &dir), 0);
    const std::vector<char> bytes = kit::ReadAll(folder.File("Shot.pct"));
    // The layout is 512 zero bytes, an 8-byte frame, then 2 x 2 pixels of 4 bytes, 536 in all. The
    // frame is stored as top, left, bottom, right in big-endian 16-bit values, and pixels are
    // big-endian too, whatever the machine's own order.
    ASSERT_EQ(bytes.size(), 512u + 8 + 4 * 4);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ(bytes[size_t(i)], 0);
    const unsigned char frame[8] = {0, 0, 0, 1, 0, 2, 0, 3};
    EXPECT_EQ(0, std::memcmp(bytes.data() + 512, frame, 8));
    const unsigned char first[4] = {0, 0x12, 0x34, 0x56};
    EXPECT_EQ(0, std::memcmp(bytes.data() + 520, first, 4));
    // Saving again replaces the file.
    ASSERT_EQ(SavePictFile(pic, reinterpret_cast<const unsigned char*>("\x04Shot"), &dir), 0);
    EXPECT_EQ(kit::ReadAll(folder.File("Shot.pct")).size(), bytes.size());
    KillPicture(pic);
    EXPECT_EXIT(SavePictFile(nullptr, reinterpret_cast<const unsigned char*>("\x01x"), &dir),
                ::testing::ExitedWithCode(1), "The picHandle is nil");
}

// ---- drawing in the port ---------------------------------------------------------------

TEST(Drawing, PaintFrameAndPixels)
{
    Map m(32, 6, 6);
    PushPort();
    SetPort_(m, nullptr);
    RGBColor red{0xFFFF, 0, 0};
    RGBForeColor(&red);
    // The frame lies inside its rectangle, so the far corner is painted at (4, 4) and not at (5,
    // 5).
    FrameRect(QuickRect(1, 1, 5, 5));
    EXPECT_EQ(m.At<UInt32>(1, 1), 0x00FF0000u);
    EXPECT_EQ(m.At<UInt32>(4, 4), 0x00FF0000u);
    EXPECT_EQ(m.At<UInt32>(2, 2), 0x00FFFFFFu);
    PaintRect(QuickRect(-3, -3, 2, 2)); // clipped to the map
    EXPECT_EQ(m.At<UInt32>(0, 0), 0x00FF0000u);
    RGBColor c;
    GetCPixel(4, 1, &c);
    EXPECT_EQ(c.red, 0xFFFF);
    EXPECT_EQ(c.green, 0);
    RGBColor blue{0, 0, 0xFFFF};
    SetCPixel(3, 3, &blue);
    EXPECT_EQ(m.At<UInt32>(3, 3), 0x000000FFu);
    PopPort();
}

TEST(Drawing, LinesIncludeBothEndsAndStayInsideTheMap)
{
    Map m(32, 12, 10);
    PushPort();
    SetPort_(m, nullptr);
    const RGBColor red{0xFFFF, 0, 0};
    RGBForeColor(&red);
    // Scans row by row, so the expected dots must be listed by y and then x, whichever way the
    // line was drawn. The upward line is therefore listed from its top end.
    auto painted = [&] {
        std::vector<std::pair<int, int>> dots;
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 12; ++x)
                if (m.At<UInt32>(x, y) == 0x00FF0000u) dots.emplace_back(x, y);
        return dots;
    };
    struct Case
    {
        SInt16 h0, v0, h1, v1;
        std::vector<std::pair<int, int>> dots;
    };
    const Case cases[] = {
        {2, 3, 5, 3, {{2, 3}, {3, 3}, {4, 3}, {5, 3}}}, // across, both ends
        {4, 6, 4, 4, {{4, 4}, {4, 5}, {4, 6}}},         // upwards
        {1, 1, 4, 4, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}}, // diagonal
        {0, 0, 3, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}}, // shallow slope
        {-5, 2, 1, 2, {{0, 2}, {1, 2}}},                // clipped at the left
        {10, 8, 30000, 8, {{10, 8}, {11, 8}}},          // clipped at the right
        {7, 7, 7, 7, {{7, 7}}},                         // a single point
        {-30000, -30000, -20000, -20000, {}},           // wholly outside
    };
    for (const Case& c : cases) {
        EraseRect(QuickRect(0, 0, 12, 10));
        MoveTo(c.h0, c.v0);
        LineTo(c.h1, c.v1);
        EXPECT_EQ(painted(), c.dots) << c.h0 << "," << c.v0 << " to " << c.h1 << "," << c.v1;
        Point pen;
        GetPen(&pen);
        // The pen moves to the requested end even when the line was clipped, as with 30000 on a
        // map 12 wide.
        EXPECT_EQ(pen.h, c.h1);
        EXPECT_EQ(pen.v, c.v1);
    }
    PopPort();
}

TEST(Drawing, PenSizedLinesAndFilledOvals)
{
    Map m(16, 20, 12);
    PushPort();
    SetPort_(m, nullptr);
    const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF}, blue{0, 0, 0xFFFF};
    RGBBackColor(&white);
    EraseRect(QuickRect(0, 0, 20, 12));
    // Draws the map as text, with # where a pixel equals ink, so a failure prints a readable
    // picture. The top bit of a 16-bit pixel carries no colour and is masked off.
    auto rows = [&](UInt16 ink) {
        std::vector<std::string> out;
        for (int y = 0; y < 12; ++y) {
            std::string row;
            for (int x = 0; x < 20; ++x)
                row += (m.At<UInt16>(x, y) & 0x7FFF) == ink ? '#' : '.';
            out.push_back(row);
        }
        return out;
    };
    // A 2 x 2 pen: its square hangs below and right of every point, both ends included.
    RGBForeColor(&blue);
    PenSize(2, 2);
    MoveTo(1, 1);
    LineTo(5, 1);
    // An 8 x 8 oval is a filled circle.
    PaintOval(QuickRect(10, 2, 18, 10));
    PenNormal();
    const std::vector<std::string> expected = {
        "....................", //
        ".######.............", //
        ".######.....####....", //
        "...........######...", //
        "..........########..", //
        "..........########..", //
        "..........########..", //
        "..........########..", //
        "...........######...", //
        "............####....", //
        "....................", //
        "....................", //
    };
    EXPECT_EQ(rows(0x001F), expected);

    // An inverting 2 x 2 pen touches each pixel once, so a diagonal drawn
    // twice leaves the map as it was, although its squares overlap.
    RGBForeColor(&blue);
    PenSize(2, 2);
    PenMode(patXor);
    const std::vector<std::string> before = rows(0x001F);
    for (int pass = 0; pass < 2; ++pass) {
        MoveTo(0, 0);
        LineTo(8, 8);
        if (pass == 0) {
            // This pixel lies under the pen squares at both (0, 0) and (1, 1). Flipped once, blue
            // 0x001F becomes 0x7FE0; flipped for each square, it would be back at 0x001F.
            EXPECT_EQ(m.At<UInt16>(1, 1) & 0x7FFF, 0x7FFF ^ 0x001F); // blue, inverted
        }
    }
    EXPECT_EQ(rows(0x001F), before);
    PenNormal();
    PopPort();
}

TEST(Drawing, TextLandsInTheForegroundColour)
{
    for (SInt8 depth : {8, 16, 32}) {
        Map m(depth, 80, 24);
        PushPort();
        SetPort_(m, nullptr);
        RGBColor black{0, 0, 0};
        RGBForeColor(&black);
        TextSize(14);
        const unsigned char text[] = "\x04Tarn";
        EXPECT_GT(StringWidth(text), 10) << int(depth);
        MoveTo(2, 18);
        DrawString(text);
        Point pen;
        GetPen(&pen);
        // The width is measured before PopPort, while the port with text size 14 is still current.
        EXPECT_EQ(pen.h, 2 + StringWidth(text));
        PopPort();
        // An 8-bit pixel is a table index, so black has to be looked up; at 16 and 32 bits black
        // is simply zero. The loose threshold of 10 pixels keeps the test independent of the exact
        // glyph shapes.
        const UInt32 ink = depth == 8 ? UInt32(ColorToPixel(*m.h, &black)) : 0;
        int inked = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 80; ++x) {
                const UInt32 p = depth == 8    ? m.At<UInt8>(x, y)
                                 : depth == 16 ? m.At<UInt16>(x, y)
                                               : m.At<UInt32>(x, y);
                if (p == ink) ++inked;
            }
        EXPECT_GT(inked, 10) << int(depth);
    }
}

} // namespace

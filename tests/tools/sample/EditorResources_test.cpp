/*
 * Tests the editor's resources: the checked-in folder is compared with freshly generated files,
 * then its pictures, colour tables, sounds and cursors are checked for the properties listed in
 * each test. Files supplies the sorted relative paths that let one name be looked up under two
 * roots. ReadHeader takes a picture's size and format straight from its bytes, while Pixels
 * decodes the whole picture. The last test checks the stairs picture against the built-in mask
 * sheet pixel by pixel. The tests share no variables, so each can run alone.
 */
#include "SampleTestEnv.h"

#include "NQ_Audio.h"
#include "NQ_ColorTables.h"
#include "NQ_ImageUtilsOLD.h"
#include "NQ_PLISTs.h"

#include <algorithm>

namespace {

// Gives paths relative to root, so a caller can append them to another root. The extension is
// compared with its dot and its case, and a root that does not exist throws. Sorting is needed
// because directory iteration has no set order.
std::vector<std::string> Files(const std::string& root, const std::string& ext)
{
    std::vector<std::string> files;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file() && e.path().extension() == ext)
            files.push_back(fs::relative(e.path(), root).string());
    std::sort(files.begin(), files.end());
    return files;
}

struct PNGHeader
{
    int width = 0, height = 0, depth = 0, colourType = -1;
    bool gamma = false;
};

// Reads fixed offsets instead of decoding: 8 signature bytes, then the first chunk's length and
// type, put the width at 16, the height at 20, the depth at 24 and the colour type at 25. A file
// that is too short or lacks the PNG mark returns the defaults, zero sizes and colour type -1.
PNGHeader ReadHeader(const std::string& path)
{
    const std::string b = ReadBytes(path);
    PNGHeader h;
    if (b.size() < 33 || b.compare(1, 3, "PNG") != 0) return h;
    // PNG numbers are big-endian: bytes 0, 0, 1, 0 give 256. The casts to UInt8 come first because
    // a signed char of 128 or more would be sign-extended and spoil the sum.
    auto be = [&](size_t at) {
        return int((UInt8(b[at]) << 24) | (UInt8(b[at + 1]) << 16) | (UInt8(b[at + 2]) << 8) |
                   UInt8(b[at + 3]));
    };
    h.width = be(16);
    h.height = be(20);
    h.depth = UInt8(b[24]);
    h.colourType = UInt8(b[25]);
    h.gamma = b.find("gAMA") != std::string::npos;
    return h;
}

} // namespace

// The pixels of a PNG, or empty when it does not load.
std::string Pixels(const std::string& path)
{
    int w = 0, h = 0;
    UInt8* rgba = LoadPNG(path.c_str(), &w, &h, 0, nullptr, nullptr);
    if (!rgba) return "";
    std::string pixels(reinterpret_cast<const char*>(rgba), size_t(w) * size_t(h) * 4);
    delete[] rgba;
    // The size goes in front so that pictures of different shape stay different: 2 x 8 and 4 x 4
    // both have 64 bytes of pixels and could otherwise compare equal.
    return std::to_string(w) + "x" + std::to_string(h) + pixels;
}

TEST(EditorResources, TheCheckedInFilesAreWhatTheToolWrites)
{
    // Pictures are compared by their pixels, the compressor's bytes may vary
    // between library versions; sounds depend on the encoder and are left out.
    for (const char* ext : {".png", ".plist", ".tabl"}) {
        const std::vector<std::string> generated = Files(GeneratedResources(), ext);
        // An empty list would let the loop below pass without comparing anything.
        ASSERT_FALSE(generated.empty()) << ext;
        for (const std::string& f : generated) {
            const std::string a = GeneratedResources() + "/" + f, b = CheckedInResources() + "/" + f;
            // Pixels returns an empty string on failure, so two pictures that both fail to load
            // would count as equal without the second condition.
            if (std::string(ext) == ".png")
                EXPECT_TRUE(Pixels(a) == Pixels(b) && !Pixels(a).empty()) << f;
            else
                EXPECT_TRUE(ReadBytes(a) == ReadBytes(b)) << f;
        }
    }
}

TEST(EditorResources, PicturesHaveTheirSizesAndARealAlphaChannel)
{
    // With exact set, both sides must match; otherwise they are upper limits and the picture may
    // be smaller, though not zero, which is what ReadHeader gives for an unreadable file.
    struct Size
    {
        const char* file;
        int maxWidth, maxHeight;
        bool exact;
    };
    const Size sizes[] = {
        {"Graphics/Tools/Button-Up.png", 32, 32, true},
        {"Graphics/Tools/Arrow.png", 32, 32, true},
        {"Graphics/Tools/Hand.png", 32, 32, true},
        {"Graphics/Launch/Button-Down.png", 128, 128, true},
        {"Graphics/Launch/Divider.png", 24, 128, true},
        {"Graphics/Launch/New.png", 64, 64, true},
        {"Graphics/Tutorial/Tutorial - 8.png", 640, 460, false},
        {"Graphics/Assistants/Hot Keys.png", 640, 460, false},
        {"Graphics/Assistants/Switches.png", 640, 460, false},
        {"Graphics/X.png", 32, 32, false},
        {"Graphics/Dot.png", 32, 32, false},
        {"Graphics/Property Icons.png", 160, 32, true},
        {"Graphics/Custom Stairs.png", 256, 96, true},
    };
    for (const Size& s : sizes) {
        const PNGHeader h = ReadHeader(CheckedInResources() + "/" + s.file);
        EXPECT_TRUE(s.exact ? h.width == s.maxWidth && h.height == s.maxHeight
                            : h.width > 0 && h.width <= s.maxWidth && h.height > 0 && h.height <= s.maxHeight)
            << s.file << " is " << h.width << " x " << h.height;
    }
    EXPECT_EQ(ReadHeader(CheckedInResources() + "/Graphics/Navigation.png").width % 9, 0);
    for (const std::string& f : Files(CheckedInResources(), ".png")) {
        const PNGHeader h = ReadHeader(CheckedInResources() + "/" + f);
        EXPECT_EQ(h.colourType, 6) << f << ": RGBA";
        EXPECT_EQ(h.depth, 8) << f;
        EXPECT_FALSE(h.gamma) << f;
    }
    // The tools' icons are see-through around their drawing.
    int w = 0, h = 0;
    UInt8* rgba =
        LoadPNG((CheckedInResources() + "/Graphics/Tools/Arrow.png").c_str(), &w, &h, 0, nullptr, nullptr);
    ASSERT_NE(rgba, nullptr);
    // Pixels are four bytes each, so index 3 is the alpha of the first pixel.
    EXPECT_EQ(rgba[3], 0) << "corner alpha";
    delete[] rgba;
}

TEST(EditorResources, ColourTablesLookupTableAndSounds)
{
    struct Table
    {
        const char* name;
        int size;
    };
    for (const Table& t : {Table{"128", 255}, Table{"-128", 255}, Table{"Alpha Grays (32)", 32}}) {
        CTabHandle table =
            LoadCTableFile((CheckedInResources() + "/Color Tables/" + t.name + ".plist").c_str());
        ASSERT_NE(table, nullptr) << t.name;
        EXPECT_EQ((*table)->ctSize, t.size) << t.name;
        if (std::string(t.name) == "Alpha Grays (32)") {
            // ctSize is the number of entries less one, so 32 means 33 greys and the loop includes
            // 32. The division drops the fraction: entry 16 is 1048560 / 32 = 32767, and entry 32
            // reaches the full 65535.
            for (int v = 0; v <= 32; v++)
                EXPECT_EQ((*table)->ctTable[v].rgb.red, UInt16(v * 65535 / 32)) << v;
        }
        if (std::string(t.name) == "-128") {
            // Solid collision values are dark, the open value white.
            EXPECT_EQ((*table)->ctTable[0].rgb.red, 65535);
            // The largest component must stay below half of the range, so no single bright channel
            // passes. 140 is also the lowest sheet value the stairs test counts as solid.
            for (int v : {140, 200, 255}) {
                const RGBColor& c = (*table)->ctTable[v].rgb;
                EXPECT_LT(std::max({c.red, c.green, c.blue}), 32768) << v;
            }
        }
        DisposeCTable(table);
    }
    EXPECT_EQ(fs::file_size(CheckedInResources() + "/High Contrast.tabl"), 65536u);

    for (const char* name : {"Page", "Button", "Resize", "Pickup", "Edit", "Small", "Switch"}) {
        const std::string bytes = ReadBytes(CheckedInResources() + "/Sounds/" + name + ".ogg");
        ASSERT_GT(bytes.size(), 58u) << name;
        EXPECT_EQ(bytes.substr(0, 4), "OggS") << name;
        EXPECT_NE(bytes.find("vorbis"), std::string::npos) << name;
        // The engine's loader decodes it into a short mono sound.
        NQSndCommand command;
        const std::string path = CheckedInResources() + "/Sounds/" + name + ".ogg";
        // These two checks stop the test before a sound header that was never loaded is read.
        ASSERT_EQ(LoadSoundFile(&command, path.c_str()), 0) << name;
        ASSERT_NE(command.command.param2, nullptr);
        EXPECT_EQ(GetSoundHeaderNumChannels(command.command.param2), 1u) << name;
        const UInt32 frames = GetSoundHeaderNumFrames(command.command.param2);
        EXPECT_GT(frames, 500u) << name;
        EXPECT_LT(frames, 22050u) << name << ": under a second";
    }
    PlistTag spots;
    FILE* f = std::fopen((CheckedInResources() + "/Cursors/Hot Spots.plist").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(spots.LoadFile(f), 0);
    std::fclose(f);
    // A cursor needs both parts: a dictionary under its name in the hot spots file and a picture
    // of the same name.
    for (const char* cursor : {"-128", "-129", "-130", "-132", "-133", "Dropper"}) {
        EXPECT_NE(spots.FindDictionary(cursor, 0), nullptr) << cursor;
        EXPECT_TRUE(fs::is_regular_file(CheckedInResources() + "/Cursors/" + cursor + ".png")) << cursor;
    }
    spots.DeleteChildren();
}

TEST(EditorResources, CustomStairsDrawTheSlopesOfTheirMasks)
{
    // The mask each piece of the 8 x 3 custom stairs receives.
    const int masks[3][8] = {{247, 248, 247, 248, 249, 250, 249, 250},
                             {265, 266, 267, 0, 0, 270, 271, 272},
                             {285, 0, 250, 0, 0, 247, 0, 292}};
    int w = 0, h = 0, sw = 0, sh = 0, count = 256;
    png_color palette[256];
    UInt8* stairs =
        LoadPNG((CheckedInResources() + "/Graphics/Custom Stairs.png").c_str(), &w, &h, 0, nullptr, nullptr);
    // Unlike the stairs, read as four bytes per pixel, the sheet is read below as one index byte
    // per pixel. The palette is not looked at afterwards.
    UInt8* sheet =
        LoadPNG((BuiltInLevels() + "/Piece Masks (indexed).png").c_str(), &sw, &sh, 1, palette, &count);
    ASSERT_NE(stairs, nullptr);
    ASSERT_NE(sheet, nullptr);
    // The pixel arithmetic below has the row length of 256 built in, so another width would read
    // the wrong pixels.
    ASSERT_EQ(w, 256);
    int mismatched = 0;
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 8; c++)
            for (int y = 0; y < 32; y++)
                for (int x = 0; x < 32; x++) {
                    const UInt8* p = stairs + ((r * 32 + y) * 256 + c * 32 + x) * 4;
                    // A pixel counts as undrawn when all three colours are 248 or more, which
                    // allows for nearly white; alpha plays no part.
                    const bool drawn = !(p[0] >= 248 && p[1] >= 248 && p[2] >= 248);
                    const int m = masks[r][c];
                    // The sheet holds 20 masks of 32 pixels per row, 640 across. Mask 247 is in
                    // row 12, column 7, so it starts at y 384, x 224. A 0 in the table means the
                    // piece must be blank, and the sheet is not read for it.
                    const bool solid = m != 0 && sheet[((m / 20) * 32 + y) * 640 + (m % 20) * 32 + x] >= 140;
                    // Adds one for each pixel that differs, so a failure reports a single total
                    // out of 24576 instead of a message per pixel.
                    mismatched += drawn != solid;
                }
    EXPECT_EQ(mismatched, 0);
    delete[] stairs;
    delete[] sheet;
}

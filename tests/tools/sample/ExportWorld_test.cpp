// TarnExportLevel --world: the world of a levels file as one picture, each
// level its Whole Level picture in its place, the links over them.
#include "SampleTestEnv.h"

#include "HostileFiles.h"

#include "NQ_ImageUtilsOLD.h"
#include "NQ_World.h"

namespace {

struct Png
{
    int width = 0, height = 0;
    std::vector<UInt8> rgba;
    UInt32 At(int h, int v) const
    {
        const UInt8* p = rgba.data() + (size_t(v) * size_t(width) + size_t(h)) * 4;
        return UInt32(p[0]) << 16 | UInt32(p[1]) << 8 | p[2];
    }
};

Png ReadPng(const std::string& path)
{
    Png p;
    UInt8* pixels = LoadPNG(path.c_str(), &p.width, &p.height, 0, nullptr, nullptr);
    if (pixels) p.rgba.assign(pixels, pixels + size_t(p.width) * size_t(p.height) * 4);
    delete[] pixels;
    return p;
}

hostile::ChildRun Export(const std::vector<std::string>& args)
{
    std::vector<std::string> all = args;
    all.insert(all.end(), {"--settings", TARN_SETTINGS_FILE});
    return hostile::RunBounded(TARN_EXPORT_LEVEL, all, SampleOut() + "/export-world.txt",
                               std::chrono::seconds(120));
}

} // namespace

// Sample Adventure laid out: Garden Path at (0, 0), Garden Shed to its
// right; 42 x 16 cells with a cell's margin, its levels' pictures at 1/2 (16
// pixels a cell).
TEST(ExportWorld, TheSamplesWorldIsItsLevelsPicturesInPlaceWithTheirLinks)
{
    const std::string scratch = SampleOut() + "/export-world";
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    const std::string copy = scratch + "/" + kSampleCustomFolderName + "/" + kSamplePlainFileName;
    fs::create_directories(copy);
    fs::copy(CustomLevels(kSamplePlainFileName), copy, fs::copy_options::recursive);
    // The game's own levels and graphics beside, as installed.
    fs::copy(BuiltInLevels(), scratch + "/" + kBuiltInLevelsName, fs::copy_options::recursive);
    fs::copy(fs::path(BuiltInLevels()).parent_path() / kSampleGraphicsName,
             scratch + "/" + kSampleGraphicsName, fs::copy_options::recursive);

    const std::string world = scratch + "/world.png", shed = scratch + "/shed.png";
    hostile::ChildRun run = Export({"--world", copy, world});
    ASSERT_TRUE(run.finished) << run.output;
    ASSERT_EQ(run.status, 0) << run.output;
    run = Export({copy + "/Garden Shed.plist", shed, "--scale", "1/2"});
    ASSERT_EQ(run.status, 0) << run.output;
    const Png w = ReadPng(world), s = ReadPng(shed);
    ASSERT_EQ(w.width, 672);
    ASSERT_EQ(w.height, 256);
    ASSERT_EQ(s.width, 320);
    // Garden Shed stands at cells (20, 0): pixels (336, 16) on, its Whole Level picture there.
    for (const auto& [h, v] : std::vector<std::pair<int, int>>{{40, 60}, {100, 120}, {300, 200}, {5, 20}})
        EXPECT_EQ(w.At(336 + h, 16 + v), s.At(h, v)) << h << "," << v;
    // Each level's name at its corner inside its frame, as the editor's world
    // writes it: a band fifteen pixels high, three parts of four dark over the
    // picture, its text light; the picture again under it and right of it.
    auto light = [](UInt32 p) {
        return (p >> 16 & 0xFF) > 0xC0 && (p >> 8 & 0xFF) > 0xC0 && (p & 0xFF) > 0xC0;
    };
    for (const int left : {16, 336}) {
        SCOPED_TRACE(left == 16 ? "Garden Path" : "Garden Shed");
        for (int v = 17; v < 32; ++v) {
            const UInt32 p = w.At(left + 2, v);
            EXPECT_TRUE((p >> 16 & 0xFF) < 0x50 && (p >> 8 & 0xFF) < 0x50 && (p & 0xFF) < 0x50)
                << "no dark band at row " << v << ": " << std::hex << p;
        }
        int text = 0;
        for (int v = 17; v < 32; ++v)
            for (int h = left + 1; h < left + 80; ++h)
                text += light(w.At(h, v));
        EXPECT_GT(text, 30) << "no name on the band";
    }
    EXPECT_EQ(w.At(336 + 2, 16 + 17), s.At(2, 17)) << "the band is higher than a line";
    EXPECT_EQ(w.At(336 + 150, 16 + 5), s.At(150, 5)) << "the band runs across the level";

    // A bundle without the typeface: the world drawn as before, without names.
    const std::string bundle = scratch + "/bundle without fonts";
    fs::create_directories(bundle + "/Contents/Resources");
    fs::create_directories(bundle + "/bin");
    fs::copy_file(TARN_EXPORT_LEVEL, bundle + "/bin/TarnExportLevel");
    const std::string bare = scratch + "/bare.png";
    run = hostile::RunBounded(bundle + "/bin/TarnExportLevel",
                              {"--world", copy, bare, "--settings", TARN_SETTINGS_FILE},
                              SampleOut() + "/export-world.txt", std::chrono::seconds(120));
    ASSERT_EQ(run.status, 0) << run.output;
    const Png b = ReadPng(bare);
    ASSERT_EQ(b.width, 672);
    for (const auto& [h, v] : std::vector<std::pair<int, int>>{{2, 2}, {5, 5}, {20, 8}, {40, 60}})
        EXPECT_EQ(b.At(336 + h, 16 + v), s.At(h, v)) << h << "," << v;
    EXPECT_EQ(b.At(336, 216), 0x40D040u);
    // Garden Path's first right exit (row 12) meets Garden Shed's first left across their edge.
    EXPECT_EQ(w.At(336, 216), 0x40D040u);
    // Outside the world, the back.
    EXPECT_EQ(w.At(2, 250), 0x303438u);

    // Garden Shed's left exit leads elsewhere: Garden Path's right exit leads one way, drawn red.
    Level level;
    ASSERT_EQ(level.SetupFolders(BuiltInLevels(), copy), 0);
    level.SetCryptKey(PStr(""));
    FILE* f = std::fopen((copy + "/Garden Shed.plist").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(level.Load(f, false, true), 0);
    std::fclose(f);
    CopyCString("    -", level.sideExit[0]);
    CopyCString("Garden Shed", level.name);
    ASSERT_EQ(level.Save(copy), 0);
    level.Dispose();
    run = Export({"--world", copy, world});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(ReadPng(world).At(336, 216), 0xE02020u);
    // Marked as meant in the places file, green again.
    WorldPlaces places;
    places.oneWayMeant.insert({"Garden Path", 1});
    ASSERT_EQ(SaveWorldPlaces(copy, places), 0);
    run = Export({"--world", copy, world});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(ReadPng(world).At(336, 216), 0x40D040u);

    // A picture that cannot be written is refused in words, and nothing is left.
    run = Export({"--world", copy, scratch + "/no folder/world.png"});
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("of the world was not written. It cannot be written there"), std::string::npos)
        << run.output;
}

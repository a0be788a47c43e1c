// What the commands that walk every level of a levels file rely on: cells
// probed outside the grid, names taken from file names, and loading without
// pictures or sky maps.
#include "LevelsTestEnv.h"

namespace {

class SweepTest : public LevelsTest
{
  protected:
    std::string LevelPath(const std::string& name) { return custom + "/" + name + ".plist"; }

    // A custom level (key "Pass") of 3 x 2 cells in 2 layers naming "Rocks",
    // with the sky map "Dusk" and an empty parameter dictionary, saved.
    void SaveLevel(const char* levelName, UInt16 mark)
    {
        Level level;
        SetupCustomLevel(level, "Pass");
        level.Init(3, 2, 2, 0);
        level.AddPieceSet("Rocks");
        level.SetPiece(1, 4, mark);
        CopyCString("Dusk", level.skyMap.name);
        level.doorExit.ManualInit(1);
        CopyCString("Cellar", level.doorExit[0]);
        level.pieceParams = new PlistTag;
        level.pieceParams->SetTagName("Piece Params");
        CopyCString(levelName, level.name);
        ASSERT_EQ(level.Save(custom), 0);
        level.Dispose();
    }

    // Loads a level file into the scratch level, re-initialised; the file is closed here.
    static SInt16 LoadFile(Level& level, const std::string& path, bool sets)
    {
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) return -100;
        SInt16 r = level.Load(f, sets, true);
        std::fclose(f);
        return r;
    }
};

} // namespace

TEST_F(LevelsTest, CellsOutsideTheGridReadAsNoneAndTakeNoWrites)
{
    Level level;
    level.Init(5, 3, 2, 0);
    const SInt32 last = level.numPieces - 1;
    struct Case
    {
        SInt32 cell;
        bool inside;
    } cases[] = {{-1, false}, {-5 - 1, false}, {0, true}, {last, true}, {last + 1, false}};
    for (const Case& c : cases) {
        for (SInt8 layer : {SInt8(0), SInt8(1)}) {
            std::vector<UInt16> before(level.piece[UInt32(layer)].data,
                                       level.piece[UInt32(layer)].data + level.numPieces);
            level.SetPiece(layer, c.cell, 0x4242);
            if (c.inside) {
                EXPECT_EQ(level.GetPiece(layer, c.cell), 0x4242) << c.cell;
                level.SetPiece(layer, c.cell, 0);
            } else {
                EXPECT_EQ(level.GetPiece(layer, c.cell), 0xFFFF) << c.cell;
                EXPECT_TRUE(std::equal(before.begin(), before.end(), level.piece[UInt32(layer)].data))
                    << "a write to cell " << c.cell << " changed the grid";
            }
        }
    }
    level.Dispose();
}

TEST_F(LevelsTest, FileNamesLoseTheirExtensionBeforeTheLengthCheck)
{
    const std::string name31(31, 'n');
    struct Case
    {
        std::string file, name;
    } cases[] = {
        {"Mill Race.plist", "Mill Race"},
        {"Twenty-eight characters long.plist", "Twenty-eight characters long"},
        {name31 + ".plist", name31},
        {"Lock.Gate.plist", "Lock.Gate"},
        {"No extension", "No extension"},
        {name31 + "x.plist", ""}, // too long even without it: no name, never the previous one
        {name31 + "x", ""},
    };
    for (const Case& c : cases) {
        Level level;
        CopyCString("Previous", level.name);
        level.SetFileName(c.file.c_str());
        EXPECT_EQ(Text(level.name), c.name) << c.file;
    }
}

TEST_F(SweepTest, LongNamedLevelIsSavedIntoItsOwnFile)
{
    const std::string longName = "Twenty-eight characters long";
    ASSERT_EQ(longName.size(), 28u);
    SaveLevel("Short", 11);
    SaveLevel(longName.c_str(), 22);
    const std::string shortBytes = ReadBytes(LevelPath("Short"));

    // The sweep: one scratch level, every file loaded, renamed from its file
    // name and saved back, in this order.
    Level scratch;
    SetupCustomLevel(scratch, "Pass");
    scratch.loadGraphics = 0;
    for (const std::string& stem : {std::string("Short"), longName}) {
        ASSERT_EQ(LoadFile(scratch, LevelPath(stem), false), 0) << stem;
        scratch.SetFileName((stem + ".plist").c_str());
        ASSERT_EQ(scratch.Save(custom), 0) << stem;
        scratch.Dispose();
    }

    EXPECT_EQ(ReadBytes(LevelPath("Short")), shortBytes) << "the long-named level went over another file";
    Level check;
    SetupCustomLevel(check, "Pass");
    ASSERT_EQ(LoadFile(check, LevelPath(longName), false), 0);
    EXPECT_EQ(check.GetPiece(1, 4), 22);
    check.Dispose();
}

TEST_F(SweepTest, LevelLoadedWithoutGraphicsTakesNoPictureMapsAndKeepsItsSkyMapName)
{
    WriteSet(custom, "Rocks", 2, 2, 256, "Pass");
    SaveLevel("Mill Race", 257);
    const std::string original = ReadBytes(LevelPath("Mill Race"));

    for (UInt8 onDemand : {0, 1}) {
        // With no free pool map and none made on demand, loading pictures
        // would stop the program.
        Level level;
        SetupCustomLevel(level, "Pass");
        level.pmapsOnDemand = onDemand;
        level.loadGraphics = 0;
        level.loadSkyMap = 0;
        ASSERT_EQ(LoadFile(level, LevelPath("Mill Race"), true), 0) << int(onDemand);
        ASSERT_NE(level.pset[0], nullptr);
        EXPECT_EQ(level.pset[0]->PixMap(), nullptr);
        EXPECT_TRUE(level.pmapPool.empty()) << int(onDemand);
        EXPECT_EQ(level.psetTable[257], 0) << "the set's numbers are still known";
        EXPECT_EQ(Text(level.skyMap.name), "Dusk");

        level.SetFileName("Mill Race.plist");
        ASSERT_EQ(level.Save(custom), 0);
        EXPECT_EQ(ReadBytes(LevelPath("Mill Race")), original) << int(onDemand);
        level.Dispose();
    }
}

TEST_F(SweepTest, SkyMapIsLoadedOnlyWithBothFlagsOn)
{
    Tree sky;
    sky.root.SetRealNumber("Scroll H", 3, 2);
    WriteTree(sky.root, custom + "/Sky Maps/Dusk.plist", "Pass");
    SaveLevel("Mill Race", 1);

    struct Case
    {
        UInt8 graphics, skyMap;
        bool loaded;
    } cases[] = {{1, 1, true}, {1, 0, false}, {0, 1, false}, {0, 0, false}};
    for (const Case& c : cases) {
        Level level;
        SetupCustomLevel(level, "Pass");
        level.loadGraphics = c.graphics;
        level.loadSkyMap = c.skyMap;
        ASSERT_EQ(LoadFile(level, LevelPath("Mill Race"), false), 0);
        EXPECT_EQ(Text(level.skyMap.name), "Dusk");
        EXPECT_EQ(level.skyMap.scrollH, c.loaded ? 3.0 : 0.0)
            << "graphics " << int(c.graphics) << ", sky map " << int(c.skyMap);
        level.Dispose();
    }

    // A map that is not there loses its name only when it was looked for.
    fs::remove(custom + "/Sky Maps/Dusk.plist");
    for (UInt8 flag : {0, 1}) {
        Level level;
        SetupCustomLevel(level, "Pass");
        level.loadSkyMap = flag;
        ASSERT_EQ(LoadFile(level, LevelPath("Mill Race"), false), 0);
        EXPECT_EQ(Text(level.skyMap.name), flag ? "" : "Dusk");
        level.Dispose();
    }
}

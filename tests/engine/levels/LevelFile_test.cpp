/*
 * Checks that levels survive being written to property list files and read back, and that files
 * which cannot be used are refused without touching the level in memory. Most tests fill a level,
 * save it into the fixture's custom folder and load it again through LoadInto, or read the file as
 * a tag tree, change the tree, write it out and load the result. A level needs its folders and key
 * set up before it is saved or loaded, and is disposed of at the end. Other tests cover file
 * images taken for saving on another thread, the making of folders and the built-in key.
 */
#include "LevelsTestEnv.h"
#include "NQ_TextUtils.h"

#include <thread>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A 40 x 28, 9-layer level whose cells hold numbers from their place.
void FillLevel(Level& level)
{
    level.Init(40, 28, 9, 0);
    // The numbers differ from cell to cell and between layers, so a shifted or swapped block shows
    // up. Layer 1 begins with 7919; the last cell of layer 8 is 63352 + 34689 = 98041, which wraps
    // to 32505 in 16 bits.
    for (SInt16 l = 0; l < 9; l++)
        for (SInt32 c = 0; c < level.numPieces; c++)
            level.SetPiece(SInt8(l), c, UInt16((l * 7919 + c * 31) & 0xFFFF));
    // This replaces the 31 the formula gives for cell 1. Its two bytes differ, so a swap of high
    // and low byte can be seen.
    level.SetPiece(0, 1, 0x1234);
    level.AddPieceSet("Rocks");
    level.AddPieceSet("Trees");
    CopyCString("Dusk", level.skyMap.name);
    // The list gets its size first; the names are then copied into slots that exist.
    level.doorExit.ManualInit(2);
    CopyCString("Cellar", level.doorExit[0]);
    CopyCString("Tower", level.doorExit[1]);
    level.sideExit.ManualInit(1);
    CopyCString("Meadow", level.sideExit[0]);
    level.resizeOrigin = {3, 4};
    level.compressed = 1;
    level.pieceParams = new PlistTag;
    level.pieceParams->SetTagName("Piece Params");
    PlistTag* p = level.pieceParams->NewDictionary("1234");
    p->NewShort("Strength", 5);
    p->NewString("Label", "gate");
    // Save takes the file's name from here: saving into a folder writes "Mill Race.plist", the
    // default of LevelPath.
    CopyCString("Mill Race", level.name);
}

// The grid of a level file of 2 x 2 cells of 32 x 32 pixels in one layer,
// its cells holding pieces 1 to 4.
void AddTwoByTwoGrid(PlistTag& root)
{
    root.NewShort("Piece Width", 32);
    root.NewShort("Piece Height", 32);
    root.NewShort("Size X", 2);
    root.NewShort("Size Y", 2);
    root.NewShort("Layers", 1);
    // Two bytes for a cell, high byte first: 2 x 2 cells in one layer make 8 bytes.
    UInt8 cells[8] = {0, 1, 0, 2, 0, 3, 0, 4};
    root.SetData("Pieces", cells, 8, 1, nullptr);
}

} // namespace

class LevelFileTest : public LevelsTest
{
  protected:
    // The default is the name FillLevel gives.
    std::string LevelPath(const char* name = "Mill Race") { return custom + "/" + name + ".plist"; }

    SInt16 LoadInto(Level& level, const std::string& path, bool sets, bool init)
    {
        // Load works on an open file and this helper closes it. A file that cannot be opened gives
        // -100 from here, without a call to Load.
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) return -100;
        SInt16 r = level.Load(f, sets, init);
        std::fclose(f);
        return r;
    }
};

TEST_F(LevelFileTest, RoundTripPlainAndEnciphered)
{
    for (const char* key : {"", "Swordfish"}) {
        Level saved;
        SetupCustomLevel(saved, key);
        FillLevel(saved);
        ASSERT_EQ(saved.Save(custom), 0) << key;

        std::string text = ReadBytes(LevelPath());
        // The key names can be found in the file's bytes just when it was written without
        // enciphering, so a search for one of them tells the two kinds apart.
        EXPECT_EQ(text.find("<key>Size X</key>") != std::string::npos, *key == 0)
            << "plain only without a key";

        Level loaded;
        SetupCustomLevel(loaded, key);
        ASSERT_EQ(LoadInto(loaded, LevelPath(), false, true), 0) << key;
        EXPECT_EQ(loaded.builtIn, 0);
        EXPECT_EQ(loaded.sizeX, 40);
        EXPECT_EQ(loaded.sizeY, 28);
        EXPECT_EQ(loaded.numLayers, 9);
        EXPECT_EQ(loaded.pieceWidth, 32);
        EXPECT_EQ(loaded.compressed, 1);
        // A layer is 40 * 28 = 1120 cells of two bytes, and is compared whole.
        for (UInt32 l = 0; l < 9; l++)
            ASSERT_EQ(std::memcmp(loaded.piece[l].data, saved.piece[l].data, 1120 * 2), 0) << "layer " << l;
        ASSERT_EQ(loaded.numPieceSets, 2);
        EXPECT_EQ(Text(loaded.psetName[0]), "Rocks");
        EXPECT_EQ(Text(loaded.psetName[1]), "Trees");
        // The fixture has no sky map of this name, and loading then leaves the name blank.
        EXPECT_EQ(Text(loaded.skyMap.name), "") << "no such sky map in either folder";
        ASSERT_EQ(loaded.doorExit.Size(), 2u);
        EXPECT_EQ(Text(loaded.doorExit[1]), "Tower");
        ASSERT_EQ(loaded.sideExit.Size(), 1u);
        EXPECT_EQ(Text(loaded.sideExit[0]), "Meadow");
        EXPECT_EQ(loaded.resizeOrigin.h, 0) << "not read back";
        ASSERT_NE(loaded.pieceParams, nullptr);
        PlistTag* p = loaded.pieceParams->FindDictionary("1234", 0);
        ASSERT_NE(p, nullptr);
        short strength = 0;
        p->GetShort("Strength", &strength, 0);
        EXPECT_EQ(strength, 5);

        // A second save of what was read gives the same file.
        CopyCString("Mill Race 2", loaded.name);
        // Loading blanked the sky map's name and did not read the origin, so both are set again by
        // hand. Without this the second file would differ from the first.
        CopyCString("Dusk", loaded.skyMap.name);
        loaded.resizeOrigin = {3, 4};
        ASSERT_EQ(loaded.Save(custom), 0);
        // Goes once more around, from the second file to a third. The third must equal both the
        // second and the very first, so nothing drifts with repeated saves.
        Level again;
        SetupCustomLevel(again, key);
        ASSERT_EQ(LoadInto(again, LevelPath("Mill Race 2"), false, true), 0);
        CopyCString("Mill Race 3", again.name);
        CopyCString("Dusk", again.skyMap.name);
        again.resizeOrigin = {3, 4};
        ASSERT_EQ(again.Save(custom), 0);
        EXPECT_EQ(ReadBytes(LevelPath("Mill Race 3")), ReadBytes(LevelPath("Mill Race 2"))) << key;
        EXPECT_EQ(ReadBytes(LevelPath("Mill Race 3")), text) << key;
        saved.Dispose();
        loaded.Dispose();
        again.Dispose();
    }
}

TEST_F(LevelFileTest, KeysInOrderAndPiecesBytes)
{
    Level level;
    SetupCustomLevel(level);
    FillLevel(level);
    ASSERT_EQ(level.Save(custom), 0);

    Tree t;
    ASSERT_EQ(ReadTree(t.root, LevelPath(), P("")), 0);
    // The order matters as well as the names: Keys lists the tags as they stand in the file, and
    // the comparison is of whole lists.
    std::vector<std::string> want = {"Compressed", "Piece Width",   "Piece Height", "Size X",  "Size Y",
                                     "Layers",     "Pieces",        "Piece Sets",   "Sky Map", "Door Exits",
                                     "Side Exits", "Resize Origin", "Piece Params"};
    EXPECT_EQ(Keys(t.root), want);
    EXPECT_EQ(Keys(*t.root.FindDictionary("Resize Origin", 0)),
              (std::vector<std::string>{"Origin H", "Origin V"}));
    // Exits are filed under their numbers, while piece sets use their names as keys.
    EXPECT_EQ(Keys(*t.root.FindDictionary("Door Exits", 0)), (std::vector<std::string>{"0", "1"}));
    EXPECT_EQ(Keys(*t.root.FindDictionary("Piece Sets", 0)), (std::vector<std::string>{"Rocks", "Trees"}));

    // The block by hand: layer after layer, cell by cell, high byte first.
    std::vector<UInt8> expected;
    // Builds the block from the formula in FillLevel instead of from the level, so that a mistake
    // shared by saving and loading cannot hide itself.
    for (int l = 0; l < 9; l++)
        for (int c = 0; c < 1120; c++) {
            UInt16 n = UInt16((l * 7919 + c * 31) & 0xFFFF);
            if (l == 0 && c == 1) n = 0x1234;
            expected.push_back(UInt8(n >> 8));
            expected.push_back(UInt8(n));
        }
    UInt8* block = nullptr;
    long length = 0;
    ASSERT_EQ(t.root.GetData("Pieces", &block, &length, 1, nullptr), 0);
    // 9 layers of 1120 cells at two bytes make 20160 bytes. The length is asserted before the
    // block is indexed and compared.
    ASSERT_EQ(length, 20160);
    // Cell 1 of layer 0 takes bytes 2 and 3, so 0x12 has to come before 0x34.
    EXPECT_EQ(block[2], 0x12);
    EXPECT_EQ(block[3], 0x34);
    EXPECT_EQ(std::memcmp(block, expected.data(), expected.size()), 0);
    // The first cell of layer 1 is number 1,121.
    EXPECT_EQ((block[1120 * 2] << 8) | block[1120 * 2 + 1], 7919);
    // GetData hands over a block that the caller must free with delete[].
    delete[] block;
    level.Dispose();
}

// An image taken with its own layers gives, on another thread and after the
// level changed (a cell, an exit, a piece's parameters), the bytes the save
// wrote when it was taken; plain and enciphered.
TEST_F(LevelFileTest, AnImageGivesTheBytesOfTheLevelAsItWasTaken)
{
    for (const char* key : {"", "Swordfish"}) {
        Level level;
        SetupCustomLevel(level, key);
        FillLevel(level);
        ASSERT_EQ(level.Save(custom), 0) << key;
        // The save comes before the image and before the changes, so these bytes show the level as
        // it was when the image was taken.
        const std::string saved = ReadBytes(LevelPath());

        LevelFileImage image;
        // With true the image copies the layers. The three changes below then reach the level but
        // must not reach the image.
        level.TakeFileImage(&image, true);
        level.SetPiece(3, 17, 0x0BAD);
        CopyCString("Attic", level.doorExit[1]);
        level.pieceParams->FindDictionary("1234", 0)->NewShort("Strength", 6);
        std::string built;
        // The thread is joined at once, so the buffer and image it uses by reference outlive it.
        // What is checked is that the image needs nothing from the level or the thread that took
        // it.
        std::thread([&] {
            TextBuffer buffer;
            image.SaveToBuffer(&buffer);
            built.assign(reinterpret_cast<const char*>(buffer.Start()), size_t(buffer.DataSize()));
        }).join();
        // Comparing inside EXPECT_TRUE keeps a failure from printing both files in full.
        EXPECT_TRUE(built == saved) << key << ": the image gave other bytes than the save";
        level.Dispose();
    }
}

// Layers with runs longer than the image keeps in one, runs of just three,
// pairs and long stretches of other numbers: the image taken with its own
// copy, in runs, gives the bytes the level's save gives, and a level read
// back from them holds every number.
TEST_F(LevelFileTest, AnImageInRunsGivesTheBytesOfTheSave)
{
    Level level;
    SetupCustomLevel(level, "Swordfish");
    // 300 x 200 gives 60,000 cells in a layer, enough for very long runs.
    level.Init(300, 200, 4, 0);
    // Layer 0 is a single run of zeros, and layer 1 has no two equal neighbours. Layer 2 mixes
    // pairs with differing numbers: cells 3 to 14 hold 1, 2, 2, 3, 3, 0, 0, 1, 1, 12, 13, 14.
    // Layer 3 is a run of 40,000 nines followed by alternating 0 and 1.
    for (SInt32 c = 0; c < level.numPieces; c++) {
        level.SetPiece(0, c, 0);
        level.SetPiece(1, c, UInt16(c % 5 + (c / 40000)));
        level.SetPiece(2, c, UInt16((c / 3) % 4 == 0 ? c : (c / 2) & 3));
        level.SetPiece(3, c, UInt16(c < 40000 ? 9 : c % 2));
    }
    TextBuffer saved;
    level.SaveToBuffer(&saved);
    LevelFileImage image;
    level.TakeFileImage(&image, true);
    // Unpacked, the four layers would take 60,000 * 2 * 4 = 480,000 bytes, and the image's own
    // copy must stay below that.
    EXPECT_LT(image.LayerBytes(), size_t(level.numPieces) * 2 * 4) << "the runs took more than the layers";
    TextBuffer built;
    image.SaveToBuffer(&built);
    // Equal sizes are asserted first, because the comparison below reads that many bytes from both
    // buffers.
    ASSERT_EQ(built.DataSize(), saved.DataSize());
    EXPECT_EQ(std::memcmp(built.Start(), saved.Start(), size_t(saved.DataSize())), 0)
        << "the image gave other bytes than the save";
    level.Dispose();
}

TEST_F(LevelFileTest, ReadingBackRules)
{
    // Exits with a gap, assembly names joining the set names, no parameters.
    Tree t;
    t.root.NewBoolean("Compressed", 0);
    AddTwoByTwoGrid(t.root);
    PlistTag* sets = t.root.NewDictionary("Piece Sets");
    sets->NewString("Rocks", "");
    sets->NewString("Basic Stamps", "");
    t.root.NewString("Sky Map", "");
    PlistTag* doors = t.root.NewDictionary("Door Exits");
    // Three entries make a list of three, numbered 0 to 2. Exit 2 has no entry and reads as blank,
    // while "3" lies beyond the list and is dropped.
    doors->NewString("0", "A");
    doors->NewString("1", "B");
    doors->NewString("3", "D");
    t.root.NewDictionary("Side Exits");
    WriteTree(t.root, LevelPath("Gaps"), "");

    for (bool listed : {true, false}) {
        // The second pass renames the tag in the tree shared by both passes, so the pass that
        // still needs the name in the file has to run first.
        if (!listed) sets->FindString("Basic Stamps", 0)->SetTagName("Trees");
        WriteTree(t.root, LevelPath("Gaps"), "");
        Level level;
        SetupCustomLevel(level);
        // The assembly's set is known to the level before loading. If the file lists it, the count
        // stays at two; if not, it joins behind "Rocks" and "Trees" as a third. It is the last
        // name either way.
        level.AddAssemblyPieceSet("Basic Stamps");
        ASSERT_EQ(LoadInto(level, LevelPath("Gaps"), false, true), 0);
        EXPECT_EQ(level.numPieceSets, listed ? 2 : 3);
        EXPECT_EQ(Text(level.psetName[UInt32(level.numPieceSets - 1)]), "Basic Stamps");
        ASSERT_EQ(level.doorExit.Size(), 3u);
        EXPECT_EQ(Text(level.doorExit[1]), "B");
        EXPECT_EQ(Text(level.doorExit[2]), "") << "no key \"2\"";
        EXPECT_EQ(level.GetPiece(0, 3), 4);
        // The file has no "Piece Params", yet the level gets an empty dictionary, so callers can
        // use the pointer after a load. The save further down writes it out even though it is
        // empty.
        ASSERT_NE(level.pieceParams, nullptr);
        EXPECT_EQ(level.pieceParams->NumChildren(), 0);

        CopyCString("Gaps Again", level.name);
        ASSERT_EQ(level.Save(custom), 0);
        Tree back;
        ASSERT_EQ(ReadTree(back.root, LevelPath("Gaps Again"), P("")), 0);
        ASSERT_NE(back.root.FindDictionary("Piece Params", 0), nullptr) << "an empty dictionary is written";
        Str31 sky;
        back.root.GetString("Sky Map", sky, 0);
        EXPECT_EQ(Text(sky), "");
        level.Dispose();
    }
}

TEST_F(LevelFileTest, BuiltInLevelsUseTheBuiltInKey)
{
    // A level counts as built in when it has no custom folder or when that folder is the base
    // folder itself.
    struct Case
    {
        const char* what;
        std::string customFolder;
    } cases[] = {{"no custom folder", ""}, {"the built-in file opened as custom", base}};
    for (const Case& c : cases) {
        Level level;
        level.customFolder = c.customFolder;
        // Another key is set first so that CheckBuiltIn can be seen replacing it.
        level.SetCryptKey(P("Other"));
        level.CheckBuiltIn();
        EXPECT_EQ(level.builtIn, 1) << c.what;
        EXPECT_EQ(level.customFolder, "") << c.what;
        EXPECT_EQ(Text(level.cryptKey), BuiltInKey()) << c.what;
    }
    // With a separate custom folder CheckBuiltIn must leave both the folder and the level's own
    // key alone.
    Level level;
    level.customFolder = custom;
    level.SetCryptKey(P("Other"));
    level.CheckBuiltIn();
    EXPECT_EQ(level.builtIn, 0);
    EXPECT_EQ(Text(level.cryptKey), "Other");

    // A built-in level saved and read again with the built-in key.
    Level saved;
    ASSERT_EQ(saved.SetupFolders(base, ""), 0);
    // This gives the level the built-in key, so it has to come before the save that uses it.
    saved.CheckBuiltIn();
    FillLevel(saved);
    ASSERT_EQ(saved.Save(base), 0);
    Tree t;
    EXPECT_NE(ReadTree(t.root, base + "/Mill Race.plist", P("")), 0) << "enciphered";
    Level loaded;
    // CheckBuiltIn is not called on this level by the test. Load still reads the enciphered file
    // and marks the level as built in, so loading has to settle the key itself.
    ASSERT_EQ(loaded.SetupFolders(base, ""), 0);
    FILE* f = std::fopen((base + "/Mill Race.plist").c_str(), "rb");
    ASSERT_EQ(loaded.Load(f, false, true), 0);
    std::fclose(f);
    EXPECT_EQ(loaded.sizeX, 40);
    EXPECT_EQ(loaded.builtIn, 1);
    saved.Dispose();
    loaded.Dispose();
}

TEST_F(LevelFileTest, WrongKeyAndEmptyFile)
{
    Level saved;
    SetupCustomLevel(saved, "Right");
    FillLevel(saved);
    ASSERT_EQ(saved.Save(custom), 0);

    Level level;
    SetupCustomLevel(level, "Wrong");
    // A small level with a known number in layer 1, cell 4, the middle of its 3 x 3 grid. If a
    // refused load changed the grid or its contents, one of the checks below would show it.
    level.Init(3, 3, 2, 0);
    level.SetPiece(1, 4, 77);
    EXPECT_EQ(LoadInto(level, LevelPath(), false, true), kLevelsUnreadableErr);
    EXPECT_EQ(level.sizeX, 3) << "nothing overwritten";
    EXPECT_EQ(level.GetPiece(1, 4), 77);

    // An empty file is no error: the load answers 0 and the level keeps what it had.
    WriteBytes(LevelPath("Empty"), "");
    level.SetCryptKey(P("Right"));
    EXPECT_EQ(LoadInto(level, LevelPath("Empty"), false, true), 0);
    EXPECT_EQ(level.sizeX, 3);
    EXPECT_EQ(level.GetPiece(1, 4), 77);

    // Bytes that are no property list must be refused both with a key and without one.
    WriteBytes(LevelPath("Garbage"), std::string(200, '\x01'));
    EXPECT_EQ(LoadInto(level, LevelPath("Garbage"), false, true), kLevelsUnreadableErr);
    level.SetCryptKey(P(""));
    EXPECT_EQ(LoadInto(level, LevelPath("Garbage"), false, true), kLevelsUnreadableErr);
    EXPECT_EQ(level.GetPiece(1, 4), 77);
    saved.Dispose();
    level.Dispose();
}

TEST_F(LevelFileTest, DamagedLevelsAreErrorsThatChangeNothing)
{
    // The undamaged file has 40 x 28 cells, which the pixel limits work against. A piece width of
    // 820 makes 32,800 pixels across and a height of 1171 makes 32,788 down, both past what a
    // signed 16-bit coordinate holds; 819 and 1170 would both give 32,760. These two cases have
    // their own error code.
    struct Case
    {
        const char* what;
        // Edits the tree of a good file before it is written again. The lambdas in the table
        // capture nothing, so they convert to this plain function pointer.
        void (*damage)(PlistTag& root);
        SInt16 result;
    } cases[] = {
        {"no Pieces", [](PlistTag& r) { r.DeleteTag("Pieces"); }, kLevelsDamagedErr},
        {"short Pieces",
         [](PlistTag& r) {
             // Ten bytes instead of the 20,160 that the stated grid needs.
             UInt8 b[10] = {};
             r.SetData("Pieces", b, 10, 1, nullptr);
         },
         kLevelsDamagedErr},
        {"Pieces that do not unpack",
         [](PlistTag& r) {
             UInt8 b[2] = {0x7F, 0x01};
             r.SetData("Pieces", b, 2, 0, nullptr);
         },
         kLevelsDamagedErr},
        {"no Piece Sets", [](PlistTag& r) { r.DeleteTag("Piece Sets"); }, kLevelsDamagedErr},
        {"no Door Exits", [](PlistTag& r) { r.DeleteTag("Door Exits"); }, kLevelsDamagedErr},
        {"no Side Exits", [](PlistTag& r) { r.DeleteTag("Side Exits"); }, kLevelsDamagedErr},
        {"twelve set names",
         [](PlistTag& r) {
             PlistTag* d = r.FindDictionary("Piece Sets", 0);
             // FillLevel has put in two names, so ten more make the twelve that are refused.
             for (int i = 0; i < 10; i++)
                 d->NewString(Str("Set %d", i), "");
         },
         kLevelsDamagedErr},
        {"size X 0", [](PlistTag& r) { r.SetShort("Size X", 0); }, kLevelsDamagedErr},
        {"size Y negative", [](PlistTag& r) { r.SetShort("Size Y", -4); }, kLevelsDamagedErr},
        {"no layers", [](PlistTag& r) { r.SetShort("Layers", 0); }, kLevelsDamagedErr},
        {"128 layers", [](PlistTag& r) { r.SetShort("Layers", 128); }, kLevelsDamagedErr},
        {"piece width 0", [](PlistTag& r) { r.SetShort("Piece Width", 0); }, kLevelsDamagedErr},
        {"piece height negative", [](PlistTag& r) { r.SetShort("Piece Height", -32); }, kLevelsDamagedErr},
        {"32,768 pixels across", [](PlistTag& r) { r.SetShort("Piece Width", 820); }, kLevelsTooLargeErr},
        {"32,768 pixels down", [](PlistTag& r) { r.SetShort("Piece Height", 1171); }, kLevelsTooLargeErr},
        {"a grid larger than its pieces can fill",
         [](PlistTag& r) {
             // Pieces of one pixel keep the level at 32,767 pixels either way, within the size
             // limit. The refusal therefore has to come from the block being far too short for
             // over a billion cells in a layer.
             r.SetShort("Piece Width", 1);
             r.SetShort("Piece Height", 1);
             r.SetShort("Size X", 32767);
             r.SetShort("Size Y", 32767);
         },
         kLevelsDamagedErr},
        {"a longer block is read in part",
         [](PlistTag& r) {
             UInt8* b = nullptr;
             long n = 0;
             r.GetData("Pieces", &b, &n, 1, nullptr);
             // The longer copy is made before the block from GetData is freed. Its ten extra bytes
             // must be passed over without an error.
             std::vector<UInt8> longer(b, b + n);
             longer.resize(size_t(n) + 10, 0xEE);
             delete[] b;
             r.SetData("Pieces", longer.data(), long(longer.size()), 1, nullptr);
         },
         0},
    };
    Level source;
    SetupCustomLevel(source);
    FillLevel(source);
    ASSERT_EQ(source.Save(custom), 0);
    // The good file is read afresh for each case, so one case's damage does not carry over into
    // the next.
    for (const Case& c : cases) {
        Tree t;
        ASSERT_EQ(ReadTree(t.root, LevelPath(), P("")), 0);
        c.damage(t.root);
        WriteTree(t.root, LevelPath("Damaged"), "");
        Level level;
        SetupCustomLevel(level);
        // Gives the level contents that a failed load must leave as they are: its grid, a number,
        // a set name and an exit list.
        level.Init(3, 3, 2, 0);
        level.SetPiece(1, 4, 77);
        level.AddPieceSet("Kept");
        level.doorExit.ManualInit(1);
        SInt16 result = LoadInto(level, LevelPath("Damaged"), false, true);
        EXPECT_EQ(result, c.result) << c.what;
        // The last case in the table loads without error and replaces the contents, so the checks
        // for an unchanged level do not apply to it.
        if (result != 0) {
            EXPECT_EQ(level.sizeX, 3) << c.what;
            EXPECT_EQ(level.numLayers, 2) << c.what;
            EXPECT_EQ(level.GetPiece(1, 4), 77) << c.what;
            EXPECT_EQ(level.numPieceSets, 1) << c.what;
            EXPECT_EQ(level.doorExit.Size(), 1u) << c.what;
        }
        level.Dispose();
    }
    source.Dispose();
}

// A small level that claims a huge grid (32767 x 32767 cells of one pixel in
// 127 layers: 254 GB of layers) with 64 bytes of pieces is refused as damaged
// before its layers are made. Read in a process that may map only 1 GB more
// than it holds, a load that made them first would end the process.
TEST_F(LevelFileTest, AGridItsPiecesCannotFillIsRefusedBeforeItsLayersAreMade)
{
    Tree t;
    t.root.NewBoolean("Compressed", 0);
    t.root.NewShort("Piece Width", 1);
    t.root.NewShort("Piece Height", 1);
    t.root.NewShort("Size X", 32767);
    t.root.NewShort("Size Y", 32767);
    t.root.NewShort("Layers", 127);
    // A stated length, then runs of 128 zeros.
    std::vector<UInt8> packed = {0xFF, 0xFF, 0xFF, 0xFF};
    // Thirty pairs bring the block from 4 bytes to 64.
    while (packed.size() < 64)
        packed.insert(packed.end(), {0x81, 0x00});
    t.root.SetData("Pieces", packed.data(), long(packed.size()), 1, nullptr);
    t.root.NewDictionary("Piece Sets");
    t.root.NewString("Sky Map", "");
    t.root.NewDictionary("Door Exits");
    t.root.NewDictionary("Side Exits");
    WriteTree(t.root, LevelPath("Huge"), "");
    ASSERT_LT(fs::file_size(LevelPath("Huge")), 2000u);

    // Buffered output is written out first, so the child does not start with a copy of text that
    // belongs to the parent.
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The limit is set in a child process, because lowering it here would bind the remaining tests
    // too. The child reports by its exit code: 0 for the expected refusal, 90 when the limit could
    // not be set, 91 for another result.
    if (child == 0) {
        // What the process maps now, sanitizer shadows included, and 1 GB more.
        std::ifstream statm("/proc/self/statm");
        // The first number in statm is the size of the process's address space in pages.
        unsigned long long pages = 0;
        statm >> pages;
        // Pages times page size, plus 1 << 30 bytes. With 50,000 pages of 4,096 bytes that is
        // 204,800,000 + 1,073,741,824 = 1,278,541,824.
        const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(1) << 30);
        const rlimit r{limit, limit};
        if (pages == 0 || setrlimit(RLIMIT_AS, &r) != 0) _exit(90);
        Level level;
        SetupCustomLevel(level);
        const SInt16 result = LoadInto(level, LevelPath("Huge"), false, true);
        // The layer count is checked as well as the result, since a refusal must leave the level
        // without layers. _exit ends the child here, so it does not go on to run the remaining
        // tests.
        _exit(result == kLevelsDamagedErr && level.numLayers == 0 ? 0 : 91);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit code to read, so this is asserted before the code is
    // looked at.
    ASSERT_TRUE(WIFEXITED(status)) << "the load ended the process (signal " << WTERMSIG(status) << ")";
    EXPECT_NE(WEXITSTATUS(status), 90) << "the memory limit could not be set";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the load did not come back refusing the level as damaged";
}

// Exits are kept under their numbers. Only a string under a number written as
// the editor writes it ("1", never "01") is an exit, and a name over 31
// characters reads as no exit.
TEST_F(LevelFileTest, ExitsAreReadByTheirNumbers)
{
    Tree t;
    AddTwoByTwoGrid(t.root);
    t.root.NewDictionary("Piece Sets");
    t.root.NewDictionary("Door Exits");
    PlistTag* sides = t.root.NewDictionary("Side Exits");
    // The entries are out of order on purpose: an exit's place comes from its key, not from its
    // position in the file.
    sides->NewString("5", "Five");
    sides->NewString("01", "Leading Zero");
    sides->NewString("0", "Zero");
    // A number under a valid key is not a string, so exit 2 stays blank.
    sides->NewShort("2", 2);
    // 32 characters is one more than a name may have, so exit 3 stays blank as well.
    sides->NewString("3", std::string(32, 'x').c_str());
    sides->NewString("1", "One");
    sides->NewString("x", "Not A Number");
    sides->NewString("9", "Beyond The Count");
    WriteTree(t.root, LevelPath("Exits"), "");

    Level level;
    SetupCustomLevel(level);
    ASSERT_EQ(LoadInto(level, LevelPath("Exits"), false, true), 0);
    // Eight entries give eight exits, 0 to 7. Places 4, 6 and 7 have no entry, and key "9" falls
    // outside the list.
    const std::vector<std::string> expected = {"Zero", "One", "", "", "", "Five", "", ""};
    ASSERT_EQ(level.sideExit.Size(), 8u) << "one exit for each entry";
    for (UInt32 i = 0; i < level.sideExit.Size(); i++)
        EXPECT_EQ(Text(level.sideExit[i]), expected[i]) << "exit " << i;
    EXPECT_EQ(level.doorExit.Size(), 0u);
    level.Dispose();
}

// A file cut short (a copy or a disk that stopped half-way) must not read as
// a level with what is missing left empty: the next save would make the loss
// final.
TEST_F(LevelFileTest, AFileCutShortIsCalledCutShort)
{
    Level source;
    SetupCustomLevel(source);
    FillLevel(source);
    ASSERT_EQ(source.Save(custom), 0);
    const std::string whole = ReadBytes(LevelPath());
    ASSERT_GT(whole.size(), 40u);
    // The cuts range from half the file to its last three bytes. Even the smallest loss, which
    // comes after the level's own data, must be noticed and reported with its own error code.
    for (size_t keep : {whole.size() / 2, whole.size() - 12, whole.size() - 3}) {
        WriteBytes(LevelPath("Cut"), whole.substr(0, keep));
        Level level;
        SetupCustomLevel(level);
        level.Init(3, 3, 2, 0);
        level.SetPiece(1, 4, 77);
        EXPECT_EQ(LoadInto(level, LevelPath("Cut"), false, true), kLevelsCutShortErr) << keep;
        EXPECT_EQ(level.sizeX, 3) << keep;
        EXPECT_EQ(level.GetPiece(1, 4), 77) << keep;
        level.Dispose();
    }
    source.Dispose();
}

TEST_F(LevelFileTest, LoadWithoutInitNeedsTheSameGrid)
{
    Level source;
    SetupCustomLevel(source);
    FillLevel(source);
    ASSERT_EQ(source.Save(custom), 0);

    Level level;
    SetupCustomLevel(level);
    level.Init(40, 28, 9, 0);
    // The last argument is false, so the level must already have the file's grid, and the load
    // just fills it.
    ASSERT_EQ(LoadInto(level, LevelPath(), false, false), 0);
    EXPECT_EQ(level.GetPiece(0, 1), 0x1234);

    // One row fewer than the file, and further down one layer fewer, must both be refused, leaving
    // the level's own size as it is.
    level.Init(40, 27, 9, 0);
    EXPECT_EQ(LoadInto(level, LevelPath(), false, false), kLevelsMismatchErr);
    EXPECT_EQ(level.sizeY, 27);
    level.Init(40, 28, 8, 0);
    EXPECT_EQ(LoadInto(level, LevelPath(), false, false), kLevelsMismatchErr);
    level.Dispose();
    EXPECT_EQ(LoadInto(level, LevelPath(), false, false), kLevelsMismatchErr) << "no grid at all";

    // Reload reads the file again into the same grid.
    level.Init(40, 28, 9, 0);
    // Reload finds its file through filePath. The 5 set in the next line must be overwritten by
    // the file's 0x1234.
    level.filePath = LevelPath();
    level.SetPiece(0, 1, 5);
    EXPECT_EQ(level.Reload(), 0);
    EXPECT_EQ(level.GetPiece(0, 1), 0x1234);
    level.filePath = LevelPath("Missing");
    EXPECT_EQ(level.Reload(), kLevelsNotFoundErr);
    source.Dispose();
    level.Dispose();
}

TEST_F(LevelFileTest, SaveNeedsAName)
{
    Level level;
    SetupCustomLevel(level);
    level.Init(2, 2, 1, 0);
    // The report goes to the standard error stream, which is captured from here until
    // GetCapturedStderr is called.
    testing::internal::CaptureStderr();
    EXPECT_NE(level.Save(custom), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("The level could not be saved: it has no name."),
              std::string::npos);
    // A refused save must leave nothing behind, neither in the sky maps folder nor as a file made
    // from a blank name.
    EXPECT_TRUE(fs::is_empty(custom + "/Sky Maps"));
    EXPECT_FALSE(fs::exists(custom + "/.plist"));
    level.Dispose();
}

TEST_F(LevelFileTest, FailedSaveKeepsTheOldFile)
{
    Level level;
    SetupCustomLevel(level);
    FillLevel(level);
    ASSERT_EQ(level.Save(custom), 0);
    std::string before = ReadBytes(LevelPath());
    // The level now differs from its file, so a save that reached the old file by mistake would
    // change its bytes.
    level.SetPiece(0, 0, 4242);
    testing::internal::CaptureStderr();
    EXPECT_EQ(level.Save(root + "/No Such Folder"), kLevelsWriteErr);
    // The text is not looked at; the call is needed to end the capture.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(ReadBytes(LevelPath()), before);
    level.Dispose();
}

TEST_F(LevelFileTest, SetupFoldersReportsWhatItCannotMake)
{
    Level level;
    ASSERT_EQ(level.SetupFolders(base, custom), 0);
    EXPECT_EQ(level.basePieceSetsFolder, base + "/Piece Sets");
    EXPECT_EQ(level.customSkyMapsFolder, custom + "/Sky Maps");

    std::string bare = root + "/Bare.tnhlevels";
    // The new folder is empty, and SetupFolders has to make both subfolders in it.
    fs::create_directories(bare);
    ASSERT_EQ(level.SetupFolders(base, bare), 0);
    EXPECT_TRUE(fs::is_directory(bare + "/Piece Sets"));
    EXPECT_TRUE(fs::is_directory(bare + "/Sky Maps"));

    // A file where the folder should be: it can be neither found nor made.
    struct Case
    {
        const char* what;
        const char* blocked;
        bool inBase;
    } cases[] = {{"base piece sets", "Piece Sets", true},
                 {"base sky maps", "Sky Maps", true},
                 {"custom piece sets", "Piece Sets", false},
                 {"custom sky maps", "Sky Maps", false}};
    // A plain file takes the place of one subfolder at a time, in the base or the custom folder,
    // while the other of the two is good. The message must name the blocked subfolder and say
    // which of the two it belongs to.
    for (const Case& c : cases) {
        std::string blocked = root + "/Blocked " + c.what;
        fs::create_directories(blocked);
        WriteBytes(blocked + "/" + c.blocked, "not a folder");
        testing::internal::CaptureStderr();
        SInt16 result = c.inBase ? level.SetupFolders(blocked, custom) : level.SetupFolders(base, blocked);
        std::string report = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, kLevelsNoFolderErr) << c.what;
        EXPECT_NE(report.find(std::string(c.inBase ? "The levels file cannot be opened: its \""
                                                   : "The custom levels cannot be opened: their \"") +
                              c.blocked + "\" folder cannot be found or made."),
                  std::string::npos)
            << c.what << ": " << report;
    }
}

TEST_F(LevelsTest, BuiltInKeyComesFromTheSettingsFile)
{
    struct Case
    {
        const char* what;
        const char* text;
        SInt16 result;
    } cases[] = {
        {"nine characters", "<dict><key>Built-in Key</key><string>abcdefghi</string></dict>", 0},
        {"eight characters", "<dict><key>Built-in Key</key><string>abcdefgh</string></dict>", -1},
        {"no key", "<dict><key>Key Mask</key><string>x</string></dict>", -1},
        {"not a property list", "nothing here", -1},
    };
    // The good key comes first, so the refusal of the eight-character one also shows that a failed
    // load clears the key set before it instead of keeping it.
    for (const Case& c : cases) {
        WriteBytes(root + "/Settings.plist", c.text);
        EXPECT_EQ(LoadBuiltInCryptKey((root + "/Settings.plist").c_str()), c.result) << c.what;
        EXPECT_EQ(BuiltInKey(), c.result == 0 ? "abcdefghi" : "") << c.what;
    }
    EXPECT_EQ(LoadBuiltInCryptKey((root + "/Missing.plist").c_str()), -1);
    EXPECT_EQ(LoadBuiltInCryptKey(nullptr), -1);
    // The key is shared by the whole program, so the fixture's own settings are loaded again after
    // the failures above. The first byte of the stored key is its length, 9.
    ASSERT_EQ(LoadBuiltInCryptKey(SettingsPath().c_str()), 0);
    EXPECT_EQ(builtInCryptKEY[0], 9);
}

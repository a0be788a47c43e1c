// Pictures of piece sets and sky maps, the automatic draw property and the
// mask sheet, on small maps drawn in the tests.
#include "LevelsTestEnv.h"

#include "NQ_ColorTables.h"
#include "NQ_FileClass.h"
#include "NQ_ImageUtilsOLD.h"
#include "NQ_PixMaps.h"

namespace {

// The caller owns the map and gives it back with DestroyPixMap. With withAlpha the map also
// carries an 8-bit companion, reached through GetPixMapAlpha.
PixMapHandle MakeMap(SInt8 depth, SInt16 w, SInt16 h, bool withAlpha = false)
{
    PixMapHandle pm = nullptr;
    // A Rect runs top, left, bottom, right, so the height comes before the width.
    Rect r = {0, 0, h, w};
    if (withAlpha)
        CreatePixMap2(depth, &pm, r, 1, 0, 1);
    else
        CreatePixMap(depth, &pm, r, 1, 0, 1);
    return pm;
}

// Returns a reference, so the tests both read and write through it. The row step is in bytes and
// is added before the cast, because a row may be longer than its pixels. Nothing checks x and y;
// they must lie inside the map.
UInt16& Pixel16(PixMapHandle pm, int x, int y)
{
    return reinterpret_cast<UInt16*>(GetPixBaseAddr(pm) + y * GetPixRowBytes(pm))[x];
}

// The same arithmetic for one byte a pixel: mask sheets, grey pictures and alpha companions.
UInt8& Pixel8(PixMapHandle pm, int x, int y)
{
    return reinterpret_cast<UInt8*>(GetPixBaseAddr(pm) + y * GetPixRowBytes(pm))[x];
}

// The ASSERT here only leaves this helper: a failed export marks the test as failed, but the
// caller goes on.
void Export(PixMapHandle pm, SInt16 w, SInt16 h, const std::string& folder, const std::string& name,
            bool grey)
{
    Rect r = {0, 0, h, w};
    FSRef ref = FSRefOfPath(folder.c_str());
    ASSERT_EQ(ExportPixMapPNG(name.c_str(), pm, &r, &ref, grey, grey), 1) << name;
}

// A colour that is never the key colour, from a place.
UInt16 Colour(int x, int y, int seed)
{
    // Five bits each for red, green and blue, but blue is masked with 15, so it never reaches 31
    // and the result can't be 0x7FFF. Colour(1, 0, 3) is red 6, green 0, blue 4, that is 0x1804.
    return UInt16(((x * 3 + seed) & 31) << 10 | ((y * 5) & 31) << 5 | ((x + y + seed) & 15));
}

// Answers for one piece and returns -1 for the others, so a single hook shows both an override and
// the fallback.
SInt16 SeventhForPieceThree(PieceSet*, UInt16 piece)
{
    return piece == 3 ? 7 : -1;
}

} // namespace

// Pieces are numbered row by row, so in the 8 x 8 map piece 1 is the top right quarter and piece 2
// the bottom left. The property is 0 for a piece wholly in the key colour, 1 for one without it
// and 2 for a mixture.
TEST_F(LevelsTest, AutomaticDrawProperty)
{
    PieceSet set;
    set.pieceWidth = set.pieceHeight = 4;
    set.piecesH = set.piecesV = 2;
    set.SetPieceRects();
    set.piece.ManualInit(300);
    EXPECT_EQ(set.CalcPieceProp(0), 0) << "no picture, no rule";

    PixMapHandle pm = MakeMap(16, 8, 8);
    // Everything starts in the key colour, so piece 2, which is never drawn on, counts as empty.
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++)
            Pixel16(pm, x, y) = 0x7FFF;
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
            Pixel16(pm, x, y) = Colour(x, y, 1); // piece 0: no key colour
    Pixel16(pm, 5, 2) = 0x001F;                  // piece 1: one pixel drawn
    for (int y = 4; y < 8; y++)
        for (int x = 4; x < 8; x++)
            Pixel16(pm, x, y) = 0x03E0; // piece 3: solid
    // The set only borrows the map here; the test destroys it itself at the end.
    set.pmap = pm;
    EXPECT_EQ(set.CalcPieceProp(0), 1);
    EXPECT_EQ(set.CalcPieceProp(1), 2);
    EXPECT_EQ(set.CalcPieceProp(2), 0);
    EXPECT_EQ(set.CalcPieceProp(3), 1);

    APPL.calcCustomPiecePropHook = SeventhForPieceThree;
    EXPECT_EQ(set.CalcPieceProp(3), 7);
    EXPECT_EQ(set.CalcPieceProp(1), 2) << "the rule's -1 keeps the computed property";
    // The hook is global. Left in place it would answer 7 for piece 3 in the checks below, and
    // would reach later tests as well.
    APPL.calcCustomPiecePropHook = nullptr;

    // A piece lying past the picture map reads only what is inside it.
    set.rect[3] = {4, 4, 12, 12};
    // Only x and y from 4 to 7 of this rectangle lie on the map, and those pixels are all solid.
    // The next rectangle misses the map entirely, so no pixel counts as drawn.
    EXPECT_EQ(set.CalcPieceProp(3), 1);
    set.rect[3] = {40, 40, 44, 44};
    EXPECT_EQ(set.CalcPieceProp(3), 0);
    DestroyPixMap(&pm);
}

// The answer is 0 when no pixel matches, 1 when some do and 2 when all do, and a match needs both
// the colour and the alpha. Column 0 has the key colour with alpha 32, column 1 the key colour
// with alpha 10, and the other two another colour with alpha 10.
TEST_F(LevelsTest, ColourTestWithAlpha)
{
    PixMapHandle pm = MakeMap(16, 4, 2, true);
    PixMapHandle alpha = GetPixMapAlpha(pm);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 4; x++) {
            Pixel16(pm, x, y) = x < 2 ? 0x7FFF : 0x1234;
            Pixel8(alpha, x, y) = x == 0 ? 32 : 10;
        }
    // In top, left, bottom, right order: `left` is column 0 alone, and `none` has no height or
    // width.
    Rect all = {0, 0, 2, 4}, left = {0, 0, 2, 1}, none = {1, 1, 1, 1};
    EXPECT_EQ(RectHasColorAlpha16(pm, &all, 0x7FFF, 32), 1);
    EXPECT_EQ(RectHasColorAlpha16(pm, &left, 0x7FFF, 32), 2);
    EXPECT_EQ(RectHasColorAlpha16(pm, &all, 0x1234, 32), 0);
    EXPECT_EQ(RectHasColorAlpha16(pm, &none, 0x1234, 32), 2) << "an empty rect";
    // The low 16 bits of 0x17FFF are 0x7FFF, so a comparison cut to 16 bits would find column 0
    // and answer 1.
    EXPECT_EQ(RectHasColorAlpha16(pm, &all, 0x17FFF, 32), 0) << "a colour above 0xFFFF never matches";
    PixMapHandle plain = MakeMap(16, 4, 2);
    for (int x = 0; x < 4; x++)
        Pixel16(plain, x, 0) = Pixel16(plain, x, 1) = 0x7FFF;
    EXPECT_EQ(RectHasColorAlpha16(plain, &all, 0x7FFF, 99), 2) << "no alpha companion: colour only";
    // The call ends the program, so EXPECT_EXIT runs it in a child process and matches the message
    // on its error output.
    EXPECT_EXIT(RectHasColorAlpha16(nullptr, &all, 0, 0), testing::ExitedWithCode(1),
                "Tried to pass a nil pixmap to RectHasColorAlpha2");
    DestroyPixMap(&pm);
    DestroyPixMap(&plain);
}

// Puts picture files beside a set's property list and runs the load and save round trip. Alpha
// goes from 0 to 255 in a file but from 0 to 32 in memory, so expected values have to be picked
// for the right side.
class PictureFileTest : public LevelsTest
{
  protected:
    // The picture of a 2 x 2 set of 8-pixel pieces, and its alpha map of file values.
    void WriteStampPictures(const std::string& levelsFile, const char* name)
    {
        PixMapHandle pict = MakeMap(16, 16, 16);
        PixMapHandle alpha = MakeMap(8, 16, 16);
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++) {
                // Diagonals of key colour cross the picture, so each 8-pixel piece holds both
                // key-coloured and drawn pixels.
                Pixel16(pict, x, y) = (x + y) % 7 == 0 ? 0x7FFF : Colour(x, y, 3);
                // Since 16 is a multiple of 8, the index comes down to x % 8: every row repeats
                // the same eight values, and columns 0 and 8 both hold 255.
                Pixel8(alpha, x, y) = UInt8(kFileAlpha[(x + y * 16) % kFileAlphaCount]);
            }
        Export(pict, 16, 16, levelsFile + "/Piece Sets", std::string(name) + ".png", false);
        Export(alpha, 16, 16, levelsFile + "/Piece Sets", std::string(name) + " (alpha).png", true);
        DestroyPixMap(&pict);
        DestroyPixMap(&alpha);
    }

    static constexpr int kFileAlphaCount = 8;
    static constexpr int kFileAlpha[kFileAlphaCount] = {255, 250, 128, 127, 5, 4, 0, 200};
    // What each entry of kFileAlpha becomes on loading, index by index; the tables must be changed
    // together. The pairs agree with (v + 3) / 8 in whole numbers: 255 gives 32, 127 gives 16, 5
    // gives 1 and 4 gives 0.
    static constexpr int kMemoryAlpha[kFileAlphaCount] = {32, 31, 16, 16, 1, 0, 0, 25};

    // Loads, saves (list, picture, alpha) into `to` and releases the set.
    void LoadAndSave(Level& level, const char* name, const std::string& to)
    {
        PieceSet* set = new PieceSet;
        // The list is enciphered, so the key has to be in the set before Load.
        CopyCString("Pass", set->cryptKey);
        ASSERT_EQ(set->Load(P(name), nullptr, &level, 1), 0);
        ASSERT_EQ(set->hasAlpha, 1);
        ASSERT_EQ(set->Save(to), 0);
        ASSERT_EQ(set->SavePict(to), 0);
        ASSERT_EQ(set->SaveAlpha(to), 0);
        // Dispose takes the level because the set's map belongs to that level's pool. Release
        // follows, since TearDown fails a test that leaves sets in psetLIST.
        set->Dispose(&level);
        set->Release();
    }
};

TEST_F(PictureFileTest, PieceSetWithAlphaRoundTrips)
{
    WriteSet(custom, "Basic Stamps", 2, 2, 512, "Pass", false, 8);
    Tree t;
    ASSERT_EQ(ReadTree(t.root, custom + "/Piece Sets/Basic Stamps.plist", P("Pass")), 0);
    // WriteSet leaves the name table empty, so the file is read back, given one name and written
    // again. The key is the piece's index as text, which is why the name turns up in piece[2]
    // after loading.
    t.root.FindDictionary("Name Table", 0)->NewString("2", "Stamp Two");
    WriteTree(t.root, custom + "/Piece Sets/Basic Stamps.plist", "Pass");
    WriteStampPictures(custom, "Basic Stamps");

    Level level;
    SetupCustomLevel(level, "Pass");
    // The pool is empty, so Load must make its own map; that is the single pool entry checked
    // below.
    level.pmapsOnDemand = 1;
    level.Init(2, 2, 1, 0);
    PieceSet* set = new PieceSet;
    CopyCString("Pass", set->cryptKey);
    ASSERT_EQ(set->Load(P("Basic Stamps"), nullptr, &level, 1), 0);
    ASSERT_NE(set->pmap, nullptr);
    EXPECT_EQ(level.pmapPool.size(), 1u);
    EXPECT_EQ(GetPixMapInUse(set->pmap), 1);
    EXPECT_EQ(set->pictRect.right, 16);
    EXPECT_EQ(Text(set->piece[2].name), "Stamp Two");
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            ASSERT_EQ(Pixel16(set->pmap, x, y), (x + y) % 7 == 0 ? 0x7FFF : Colour(x, y, 3)) << x << "," << y;
            ASSERT_EQ(Pixel8(set->alphaPmap, x, y), kMemoryAlpha[(x + y * 16) % kFileAlphaCount])
                << x << "," << y;
        }
    // alphaBase is a raw pointer into the alpha map's pixels, so it must be set again whenever the
    // set gets another map.
    EXPECT_EQ(set->alphaBase, reinterpret_cast<UInt8*>(GetPixBaseAddr(set->alphaPmap)));

    // The alpha map keeps its values whatever the export does.
    std::string copy1 = root + "/Copy1.tnhlevels";
    // Only the levels folder is made; the save has to create "Piece Sets" inside it.
    fs::create_directories(copy1);
    ASSERT_EQ(set->SaveAlpha(copy1), 0);
    // The file wants 255 where memory holds 32. Had the save scaled the set's own map in place,
    // this pixel would have changed.
    EXPECT_EQ(Pixel8(set->alphaPmap, 0, 0), 32);
    PixMapHandle written = MakeMap(8, 16, 16);
    // Read into a plain 8-bit map, the file's values arrive without being narrowed to 0 to 32.
    PlacePNG_Point((copy1 + "/Piece Sets/Basic Stamps (alpha).png").c_str(), written, 0, 0, nullptr);
    EXPECT_EQ(Pixel8(written, 0, 0), 255);
    // The three values checked fit 8 * v - 1: 32 gives 255, 16 gives 127 and 1 gives 7. Narrowed
    // again they return to 32, 16 and 1, so a second save changes nothing.
    EXPECT_EQ(Pixel8(written, 2, 0), 127) << "16 is written as 127";
    EXPECT_EQ(Pixel8(written, 4, 0), 7) << "1 is written as 7";
    DestroyPixMap(&written);
    set->Dispose(&level);
    set->Release();
    EXPECT_TRUE(level.pmapPool.empty()) << "an on-demand map goes with its set";

    // load -> save -> load -> save gives the same three files.
    std::string copy2 = root + "/Copy2.tnhlevels";
    fs::create_directories(copy2);
    // The comparison is between the first and second saved copies, not with the source files: a
    // source alpha of 128 becomes 16 in memory and is written as 127, so the first save may differ
    // from its source.
    LoadAndSave(level, "Basic Stamps", copy1);
    Level second;
    ASSERT_EQ(second.SetupFolders(base, copy1), 0);
    second.SetCryptKey(P("Pass"));
    second.pmapsOnDemand = 1;
    second.Init(2, 2, 1, 0);
    LoadAndSave(second, "Basic Stamps", copy2);
    for (const char* file : {"Basic Stamps.plist", "Basic Stamps.png", "Basic Stamps (alpha).png"}) {
        std::string a = ReadBytes(copy1 + "/Piece Sets/" + file),
                    b = ReadBytes(copy2 + "/Piece Sets/" + file);
        // ReadBytes returns an empty string for a file it can't open, so two absent files would
        // otherwise pass as equal.
        EXPECT_FALSE(a.empty()) << file;
        EXPECT_EQ(a, b) << file;
    }
    level.Dispose();
    second.Dispose();
}

TEST_F(PictureFileTest, SetWithoutAlphaPictureHasNoAlphaMap)
{
    WriteSet(custom, "Plain", 2, 2, 512, "Pass", false, 8);
    PixMapHandle pict = MakeMap(16, 16, 16);
    Export(pict, 16, 16, custom + "/Piece Sets", "Plain.png", false);
    DestroyPixMap(&pict);
    Level level;
    SetupCustomLevel(level, "Pass");
    level.pmapsOnDemand = 1;
    PieceSet set;
    CopyCString("Pass", set.cryptKey);
    ASSERT_EQ(set.Load(P("Plain"), nullptr, &level, 1), 0);
    EXPECT_EQ(set.hasAlpha, 0);
    // The companion map exists even though no alpha picture was found. hasAlpha, not the pointer,
    // says whether the set has alpha, and SaveAlpha then succeeds without writing a file.
    ASSERT_NE(set.alphaPmap, nullptr);
    fs::create_directories(root + "/Copy.tnhlevels");
    EXPECT_EQ(set.SaveAlpha(root + "/Copy.tnhlevels"), 0);
    EXPECT_FALSE(fs::exists(root + "/Copy.tnhlevels/Piece Sets/Plain (alpha).png"));
    set.Dispose(&level);
}

// A custom set whose files are links into the built-in levels file: read
// without the linked pictures, and never saved through the links.
TEST_F(PictureFileTest, LinkedFilesAreNeitherReadNorSavedThrough)
{
    WriteSet(base, "Theirs", 2, 2, 512, "Pass", false, 8);
    WriteStampPictures(base, "Theirs");
    WriteSet(custom, "Basic Stamps", 2, 2, 512, "Pass", false, 8);
    // "Basic Stamps" is 12 characters long, so substr(12) leaves ".png" or " (alpha).png" to put
    // after "Theirs".
    for (const char* file : {"Basic Stamps.png", "Basic Stamps (alpha).png"})
        fs::create_symlink(base + "/Piece Sets/Theirs" + std::string(file).substr(12),
                           custom + "/Piece Sets/" + file);
    const std::string theirs = ReadBytes(base + "/Piece Sets/Theirs.png");

    Level level;
    SetupCustomLevel(level, "Pass");
    level.pmapsOnDemand = 1;
    PieceSet* set = new PieceSet;
    CopyCString("Pass", set->cryptKey);
    // The list itself is a real file at this point, so the load succeeds; only the pictures are
    // links.
    ASSERT_EQ(set->Load(P("Basic Stamps"), nullptr, &level, 1), 0);
    EXPECT_TRUE(EmptyRect(&set->pictRect)) << "the linked picture is not read";
    EXPECT_EQ(set->hasAlpha, 0);

    // In place of the list as well, the links stay and what they lead to is untouched.
    fs::rename(custom + "/Piece Sets/Basic Stamps.plist", custom + "/Piece Sets/Kept.plist");
    fs::create_symlink(base + "/Piece Sets/Theirs.plist", custom + "/Piece Sets/Basic Stamps.plist");
    // Set by hand, because without alpha SaveAlpha would return 0 before it had anything to write,
    // and the link would go untested.
    set->hasAlpha = 1;
    // The refused Save may print a message. It is caught and dropped, as only the return value
    // matters here.
    testing::internal::CaptureStderr();
    EXPECT_NE(set->Save(custom), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(set->SavePict(custom), kLevelsWriteErr);
    EXPECT_EQ(set->SaveAlpha(custom), kLevelsWriteErr);
    for (const char* file : {"Basic Stamps.plist", "Basic Stamps.png", "Basic Stamps (alpha).png"})
        EXPECT_TRUE(fs::is_symlink(custom + "/Piece Sets/" + file)) << file;
    EXPECT_EQ(ReadBytes(base + "/Piece Sets/Theirs.png"), theirs);
    Tree t;
    EXPECT_EQ(ReadTree(t.root, base + "/Piece Sets/Theirs.plist", P("Pass")), 0);
    set->Dispose(&level);
    set->Release();
}

// Maps from NewPixMap join the end of the pool with an in-use count of 0. Loading a set raises the
// count of the map it takes, and disposing the set lowers it again.
TEST_F(PictureFileTest, PoolMapsAreReusedAndTrimmed)
{
    Level level;
    PixMapHandle first = level.NewPixMap(8, 8, 1);
    PixMapHandle second = level.NewPixMap(8, 8, 0);
    ASSERT_EQ(level.pmapPool.size(), 2u);
    EXPECT_EQ(level.pmapPool.front(), first);
    EXPECT_EQ(GetPixMapInUse(first), 0);
    EXPECT_EQ(GetPixMapInUse(second), 0);
    EXPECT_NE(GetPixMapAlpha(first), nullptr);
    EXPECT_EQ(GetPixMapAlpha(second), nullptr);

    // Without on-demand maps, a set gets the first free pool map and gives it back.
    WriteSet(custom, "Rocks", 2, 2, 256, "Pass", false, 4);
    SetupCustomLevel(level, "Pass");
    level.Init(2, 2, 1, 0);
    // Matches the 4-pixel pieces written for "Rocks"; its 2 x 2 grid then needs 8 x 8 pixels, the
    // size of the pool maps.
    level.pieceWidth = level.pieceHeight = 4;
    level.AddPieceSet("Rocks");
    ASSERT_EQ(level.LoadPieceSets(), 0);
    ASSERT_NE(level.pset[0], nullptr);
    EXPECT_EQ(level.pset[0]->pmap, first);
    EXPECT_EQ(GetPixMapInUse(first), 1);
    // Only the loaded sets go. The level keeps their names, which is why LoadPieceSets can bring
    // "Rocks" back below without another AddPieceSet.
    level.DisposePieceSets();
    EXPECT_EQ(level.pmapPool.size(), 2u);
    EXPECT_EQ(GetPixMapInUse(first), 0);

    // On demand, the maps no set holds are destroyed after loading.
    level.pmapsOnDemand = 1;
    ASSERT_EQ(level.LoadPieceSets(), 0);
    ASSERT_EQ(level.pmapPool.size(), 1u) << "the free maps were reused or trimmed";
    EXPECT_EQ(level.pmapPool.front(), level.pset[0]->pmap);
    level.Dispose();
    EXPECT_TRUE(level.pmapPool.empty());
}

TEST_F(PictureFileTest, MaskSheetLookups)
{
    Level level;
    level.pieceWidth = level.pieceHeight = 4;
    level.Init(3, 2, 2, 0);
    PixMapHandle sheet = MakeMap(8, 12, 8); // 3 cells across, 2 down
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 12; x++)
            Pixel8(sheet, x, y) = UInt8((y / 4) * 3 + x / 4 + 1) * 16 + UInt8((y % 4) * 4 + x % 4);
    level.InitPsets();
    // The map, its base address and its row length describe one sheet and are set by hand
    // together, as no mask picture is loaded.
    level.infoPmap[0] = sheet;
    level.infoBase[0] = reinterpret_cast<UInt8*>(GetPixBaseAddr(sheet));
    level.infoRow[0] = SInt16(GetPixRowBytes(sheet));

    level.SetPiece(0, 0, 300);
    // Mask indexes count along the rows of the sheet: row 1 * 3 cells + column 1 = 4.
    level.maskTable[300] = 4; // column 1, row 1
    level.SetPiece(0, 2, 301);
    level.maskTable[301] = 6; // past the sheet's six cells
    level.SetPiece(1, 1, 302);
    // Piece 302 has mask 0 itself but animates to 303, which has mask 2, so the two ways of
    // looking it up give different cells.
    level.animTable[302] = 303;
    level.maskTable[302] = 0;
    level.maskTable[303] = 2;

    // A point left of and above the level is pulled to pixel (0, 0), which lies in cell 0 with
    // mask 4: 5 * 16 = 80.
    EXPECT_EQ(level.GetMaskPixel8(-5, -5, 0, 0), (4 + 1) * 16 + 0);
    EXPECT_EQ(level.GetMaskPixel8(3, 2, 0, 0), (4 + 1) * 16 + 2 * 4 + 3);
    EXPECT_EQ(level.GetMaskPixel8(4, 0, 0, 0), 0) << "an empty cell";
    EXPECT_EQ(level.GetMaskPixel8(8, 0, 0, 0), 0) << "a mask index beyond the sheet";
    // x 5, y 1 falls in level cell 1, one pixel in and one down. Layer 1 has mask 0 there, giving
    // 16 + 5 = 21; with the last argument on, mask 2 gives 48 + 5 = 53.
    EXPECT_EQ(level.GetMaskPixel8(5, 1, 1, 0), (0 + 1) * 16 + 1 * 4 + 1);
    EXPECT_EQ(level.GetMaskPixel8(5, 1, 1, 1), (2 + 1) * 16 + 1 * 4 + 1) << "through the animation table";
    EXPECT_EQ(level.PieceMask(1, 1, 1), 2);

    // Three pixels across hold 3 / 4 = 0 whole cells, so no mask index can be on this sheet, not
    // even for the piece in cell 0.
    PixMapHandle narrow = MakeMap(8, 3, 8);
    level.infoPmap[0] = narrow;
    level.infoBase[0] = reinterpret_cast<UInt8*>(GetPixBaseAddr(narrow));
    EXPECT_EQ(level.GetMaskPixel8(0, 0, 0, 0), 0) << "a sheet narrower than one piece";
    DestroyPixMap(&narrow);
    DestroyPixMap(&sheet);
    level.Dispose();
}

// Owns four 640 x 480 maps with alpha, one for each time of day, and lends them to the sky maps
// under test. They outlive every SkyMap, so one test can load several in turn into the same maps.
class SkyPictureTest : public LevelsTest
{
  protected:
    PixMapHandle maps[4] = {};

    void SetUp() override
    {
        // The base class makes the test folder and must succeed first; TearDown goes the other way
        // and frees the maps before the folder goes.
        LevelsTest::SetUp();
        for (auto& m : maps)
            m = MakeMap(16, 640, 480, true);
    }
    void TearDown() override
    {
        for (auto& m : maps)
            DestroyPixMap(&m);
        LevelsTest::TearDown();
    }

    // Only the pointers are handed over, and this has to come before Load, which draws into these
    // maps.
    void Give(SkyMap& sky)
    {
        for (int t = 0; t < 4; t++)
            sky.pmap[t] = maps[t];
    }

    // The sky-map editor's pictures of what was loaded.
    static void MakePictures(SkyMap& sky)
    {
        // Without transitions only index 0, the day picture, is in use.
        for (int t = 0; t < (sky.transitions ? 4 : 1); t++) {
            sky.pict[t] = MakePicture(sky.pmap[t], &sky.pictRect);
            if (sky.hasAlpha[t]) sky.alphaPict[t] = MakePicture(sky.alphaPmap[t], &sky.pictRect);
        }
    }
};

TEST_F(SkyPictureTest, SkyMapWithTransitionsRoundTrips)
{
    std::string folder0 = custom + "/Sky Maps";
    // The order is that of the sky map's arrays: day, sunset, night, sunrise.
    const char* stems[4] = {"Dusk", "Dusk (sunset)", "Dusk (night)", "Dusk (sunrise)"};
    for (int t = 0; t < 4; t++) {
        PixMapHandle pict = MakeMap(16, 24, 16);
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 24; x++)
                Pixel16(pict, x, y) = Colour(x, y, t * 7);
        Export(pict, 24, 16, folder0, std::string(stems[t]) + ".png", false);
        DestroyPixMap(&pict);
        if (t == 2) continue; // night without alpha
        PixMapHandle alpha = MakeMap(8, 24, 16);
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 24; x++)
                Pixel8(alpha, x, y) = UInt8((x * 11 + y * 3 + t) % 256);
        Export(alpha, 24, 16, folder0, std::string(stems[t]) + " (alpha).png", true);
        DestroyPixMap(&alpha);
    }
    {
        SkyMap sky;
        sky.transitions = 1;
        sky.skyColor[0] = {65535, 65535, 65535};
        sky.skyColor[2] = {100, 200, 300};
        sky.scrollH = 0.5;
        CopyCString("Pass", sky.cryptKey);
        // The editor's own pictures of the first files.
        for (int t = 0; t < 4; t++) {
            PixMapHandle m = MakeMap(16, 24, 16, true);
            Rect r = {0, 0, 16, 24};
            PlacePNG_Point((folder0 + "/" + stems[t] + ".png").c_str(), m, 0, 0, nullptr);
            sky.pict[t] = MakePicture(m, &r);
            // Night has no alpha file, so the returned rectangle is empty and hasAlpha[2] stays 0.
            Rect a = PlacePNG_Point((folder0 + "/" + stems[t] + " (alpha).png").c_str(), GetPixMapAlpha(m), 0,
                                    0, nullptr);
            if (!EmptyRect(&a)) {
                // Save expects alpha pictures on the in-memory scale, so the file's values are
                // narrowed before the picture is made.
                Convert8BitTo5Bit(GetPixMapAlpha(m), &a);
                sky.alphaPict[t] = MakePicture(GetPixMapAlpha(m), &r);
                sky.hasAlpha[t] = 1;
            }
            // The pictures keep their own copy of the pixels, so each map can go at once.
            DestroyPixMap(&m);
        }
        ASSERT_EQ(sky.Save("Dusk", folder0), 0);
        sky.Dispose();
    }

    std::string folders[2] = {root + "/Sky1", root + "/Sky2"};
    std::string from = folder0;
    // The first round reads the original folder and writes Sky1; the second reads Sky1 and writes
    // Sky2. Files that survive a round trip unchanged are then the same in both.
    for (const std::string& to : folders) {
        fs::create_directories(to);
        SkyMap sky;
        Give(sky);
        CopyCString("Pass", sky.cryptKey);
        ASSERT_EQ(sky.Load("Dusk", from, nullptr), 0);
        EXPECT_EQ(sky.pictRect.right, 24);
        EXPECT_EQ(sky.pictRect.bottom, 16);
        EXPECT_EQ(sky.hasAlpha[0], 1);
        EXPECT_EQ(sky.skyColor[2].green, 200);
        EXPECT_EQ(Pixel16(sky.pmap[1], 3, 4), Colour(3, 4, 7));
        EXPECT_LE(Pixel8(sky.alphaPmap[0], 23, 15), 32) << "alpha is narrowed on loading";
        // Save writes from pict and alphaPict, which Load leaves to the caller, so they are made
        // from the loaded maps first.
        MakePictures(sky);
        ASSERT_EQ(sky.Save("Dusk", to), 0);
        sky.Dispose();
        from = to;
    }
    for (const char* stem : stems)
        for (const char* suffix : {".png", " (alpha).png"}) {
            std::string file = std::string("/") + stem + suffix;
            // The night alpha file is in neither folder and compares as two empty strings. The
            // check on the sunrise alpha below shows that alpha files were written at all.
            EXPECT_EQ(ReadBytes(folders[0] + file), ReadBytes(folders[1] + file)) << file;
        }
    EXPECT_EQ(ReadBytes(folders[0] + "/Dusk.plist"), ReadBytes(folders[1] + "/Dusk.plist"));
    EXPECT_FALSE(ReadBytes(folders[1] + "/Dusk (sunrise) (alpha).png").empty());

    Tree t;
    ASSERT_EQ(ReadTree(t.root, folders[1] + "/Dusk.plist", P("Pass")), 0);
    // "Transitions" stands twice: first the on/off value, then the dictionary with the other three
    // times of day. FindDictionary has to pass over the first to reach the second.
    EXPECT_EQ(Keys(t.root),
              (std::vector<std::string>{"Version", "Scroll H", "Scroll V", "Drift H", "Drift V",
                                        "Transitions", "Sky Objects", "Sky Color", "Pict Compressed",
                                        "Pict Quality", "Alpha Compressed", "Alpha Quality", "Transitions"}));
    EXPECT_EQ(Keys(*t.root.FindDictionary("Transitions", 0))[0], "Sky Color 1");
    // The two spaces before the 1 are part of the key as written in the file.
    EXPECT_EQ(Keys(*t.root.FindDictionary("Transitions", 0))[2], "Pict Quality  1");
}

TEST_F(SkyPictureTest, SaveNeedsItsPictures)
{
    SkyMap sky;
    // The message is matched as a regular expression, hence the escaped brackets. The exit happens
    // in a child process, so `sky` can still be used afterwards.
    EXPECT_EXIT(sky.Save("Empty", root), testing::ExitedWithCode(1), "The Sky Map's pict\\[0\\] is nil.");
    PixMapHandle m = MakeMap(16, 4, 4);
    Rect r = {0, 0, 4, 4};
    sky.pict[0] = MakePicture(m, &r);
    sky.transitions = 1;
    EXPECT_EXIT(sky.Save("Empty", root), testing::ExitedWithCode(1), "The Sky Map's pict\\[1\\] is nil.");
    // With transitions off, the one picture is enough, and the saves below get past the picture
    // check.
    sky.transitions = 0;
    EXPECT_EQ(sky.Save("Plain", root + "/Missing"), -1);
    EXPECT_EQ(sky.Save("Plain", root), 0);
    EXPECT_TRUE(fs::exists(root + "/Plain.png"));
    EXPECT_FALSE(fs::exists(root + "/Plain (alpha).png"));
    Tree t;
    // The sky map was given no key, so its list was saved plain and is read with an empty one.
    ASSERT_EQ(ReadTree(t.root, root + "/Plain.plist", P("")), 0);
    EXPECT_EQ(t.root.FindDictionary("Transitions", 0), nullptr);
    sky.Dispose();
    DestroyPixMap(&m);
}

namespace {
int clippedCalls = 0;
void Clipped(Level*, const Rect*, const Rect*, char)
{
    clippedCalls++;
}
void Whole(Level*, const Rect*, const Rect*, char) {}
} // namespace

TEST_F(SkyPictureTest, SetupSkyMapSizesTheSkyAndInstallsTheCallbacks)
{
    Level level;
    // Recognisable values: the first call must leave the size alone, having no picture to take it
    // from, but clear both offsets, as nothing drifts.
    level.skyMap.skyWidth = 11;
    level.skyMap.driftOffsetH = 99;
    level.skyMap.driftOffsetV = 98;
    SetupSkyMap(&level, Clipped, Whole);
    EXPECT_EQ(level.backProcClip, &Clipped);
    EXPECT_EQ(level.backProcNoClip, &Whole);
    EXPECT_EQ(level.skyMap.skyWidth, 11) << "no picture: the size stays";
    EXPECT_EQ(level.skyMap.driftOffsetH, 0);
    EXPECT_EQ(level.skyMap.driftOffsetV, 0);

    PixMapHandle m = MakeMap(16, 30, 20);
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < 30; x++)
            Pixel16(m, x, y) = Colour(x, y, 5);
    Rect r = {0, 0, 20, 30};
    level.skyMap.pict[0] = MakePicture(m, &r);
    // With a picture present, SetupSkyMap draws it into the day map, so the maps have to be lent
    // first. The bottom right pixel checked below shows that the whole picture arrived.
    Give(level.skyMap);
    level.skyMap.driftingH = 1;
    level.skyMap.driftOffsetH = 99;
    SetupSkyMap(&level, Clipped, Whole);
    EXPECT_EQ(level.skyMap.skyWidth, 30);
    EXPECT_EQ(level.skyMap.skyHeight, 20);
    EXPECT_EQ(level.skyMap.driftOffsetH, 99) << "drifting keeps its offset";
    EXPECT_EQ(Pixel16(maps[0], 29, 19), Colour(29, 19, 5));
    level.skyMap.Dispose();
    DestroyPixMap(&m);
}

TEST_F(PictureFileTest, ResizeRemakesAnOnDemandPicture)
{
    WriteSet(custom, "Stamps", 2, 2, 512, "Pass", false, 8);
    WriteStampPictures(custom, "Stamps");
    Level level;
    SetupCustomLevel(level, "Pass");
    level.pmapsOnDemand = 1;
    level.pieceWidth = level.pieceHeight = 8;
    level.Init(2, 2, 1, 0);
    level.AddPieceSet("Stamps");
    ASSERT_EQ(level.LoadPieceSets(), 0);
    PieceSet* set = level.pset[0];
    ASSERT_NE(set, nullptr);
    // Three pieces of 8 pixels by one need a 24 x 8 map. The new one takes the old one's place in
    // the pool, so the count stays at 1.
    set->Resize(3, 1, &level);
    ASSERT_EQ(level.pmapPool.size(), 1u);
    EXPECT_EQ(level.pmapPool.front(), set->pmap);
    Rect b = GetPixBounds(set->pmap);
    EXPECT_EQ(b.right, 24);
    EXPECT_EQ(b.bottom, 8);
    EXPECT_EQ(Pixel16(set->pmap, 1, 0), Colour(1, 0, 3)) << "the picture is placed again";
    // pmapBase pointed into the old map, so it has to move along with the picture.
    EXPECT_EQ(set->pmapBase, reinterpret_cast<UInt8*>(GetPixBaseAddr(set->pmap)));
    // 514 is the last of the three pieces left, and 0 is the set's index in the level.
    EXPECT_EQ(level.psetTable[512 + 2], 0);
    EXPECT_EQ(level.psetTable[512 + 256], -1);
    level.Dispose();
}

TEST_F(LevelsTest, ShadowPiecesBecomeAlphaPieces)
{
    CTabHandle saved = mainCLUT;
    // The conversion paints with the main colour table, which may not be loaded in this program.
    // One made here is disposed at the end, while one found is left alone, and the saved value is
    // put back either way.
    if (!mainCLUT) mainCLUT = GetCTable(8);
    ASSERT_NE(mainCLUT, nullptr);
    PieceSet set;
    set.pieceWidth = set.pieceHeight = 2;
    set.piecesH = 3;
    set.piecesV = 1;
    set.SetPieceRects();
    set.piece.ManualInit(300);
    // Properties 3 and 4 are the ones converted, both to 7. Property 1 is left as it is and must
    // not turn alpha on.
    set.piece[0].prop = 1;
    set.piece[1].prop = 3;
    set.piece[2].prop = 4;
    set.pmap = MakeMap(16, 6, 2, true);

    set.ConvertShadowToAlpha(0);
    EXPECT_EQ(set.piece[0].prop, 1);
    EXPECT_EQ(set.hasAlpha, 0);

    set.ConvertShadowToAlpha(1);
    EXPECT_EQ(set.piece[1].prop, 7);
    EXPECT_EQ(set.hasAlpha, 1);
    ASSERT_EQ(set.alphaPmap, GetPixMapAlpha(set.pmap));
    UInt8 painted = Pixel8(set.alphaPmap, 5, 1);
    EXPECT_EQ(painted, 32) << "colour 32 of the main table";
    EXPECT_EQ(Pixel8(set.alphaPmap, 0, 0), painted) << "the whole map is painted";
    // A mark one step off the painted value: if the second conversion painted the map again, it
    // would be wiped out.
    Pixel8(set.alphaPmap, 0, 1) = UInt8(painted + 1);
    set.ConvertShadowToAlpha(2);
    EXPECT_EQ(set.piece[2].prop, 7);
    EXPECT_EQ(Pixel8(set.alphaPmap, 0, 0), painted);
    EXPECT_EQ(Pixel8(set.alphaPmap, 0, 1), UInt8(painted + 1)) << "painted only once";
    DestroyPixMap(&set.pmap);
    if (mainCLUT != saved) DisposeCTable(mainCLUT);
    mainCLUT = saved;
}

TEST_F(SkyPictureTest, StagedPicturesAreDitheredIntoTheDayMap)
{
    PixMapHandle pict = MakeMap(16, 8, 4);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 8; x++)
            Pixel16(pict, x, y) = Colour(x, y, 9);
    Export(pict, 8, 4, root, "Staged.png", false);
    DestroyPixMap(&pict);
    Tree t;
    // Transitions are off, so Load needs only the day picture.
    t.root.NewBoolean("Transitions", 0);
    WriteTree(t.root, root + "/Staged.plist", "");

    // Given a 32-bit staging map, Load puts the picture there first and dithers it down into the
    // 16-bit day map.
    PixMapHandle staging = MakeMap(32, 640, 480);
    SkyMap sky;
    Give(sky);
    ASSERT_EQ(sky.Load("Staged", root, staging), 0);
    EXPECT_EQ(sky.pictRect.right, 8);
    // Error diffusion may move a channel by one step, never more.
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 8; x++)
            for (int shift : {0, 5, 10}) {
                // Channels are compared one at a time, five bits each: shift 0 is blue, 5 green
                // and 10 red. Comparing whole pixels would make one step of red look like a
                // difference of 1024.
                int got = (Pixel16(maps[0], x, y) >> shift) & 31, want = (Colour(x, y, 9) >> shift) & 31;
                ASSERT_LE(std::abs(got - want), 1) << x << "," << y;
            }
    EXPECT_EQ(Pixel16(maps[0], 8, 0), Pixel16(maps[0], 9, 0)) << "nothing copied past the picture";
    DestroyPixMap(&staging);
}

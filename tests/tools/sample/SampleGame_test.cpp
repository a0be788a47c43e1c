/*
 * Checks the generated sample game by reading it back through the engine's own loaders. Two
 * generated trees are compared byte for byte, then the layout, property list and colour table of
 * the first are examined. The built-in sets are loaded once into a shared map from piece number to
 * set, layer, mask and property, with the mask sheet beside it. Later tests look up the editor's
 * piece numbers there and check the built-in levels against it. The custom levels files are opened
 * with their own password and then with a wrong one.
 */
#include "SampleTestEnv.h"

#include "NQ_ColorTables.h"
#include "NQ_ImageUtilsOLD.h"
#include "NQ_PLISTs.h"

#include <algorithm>
#include <set>

namespace {

::testing::Environment* const sampleENV = ::testing::AddGlobalTestEnvironment(new SampleEnvironment);

// Paths are relative to the root and sorted, since directory iteration has no fixed order. Two
// trees with the same content therefore give equal lists.
std::vector<std::string> Files(const std::string& root)
{
    std::vector<std::string> files;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) files.push_back(fs::relative(e.path(), root).string());
    std::sort(files.begin(), files.end());
    return files;
}

// Lists one folder without descending, so the sets in "Piece Sets" are not taken for levels. The 6
// is the length of ".plist": "Garden Shed.plist" has 17 characters and gives the first 11.
std::vector<std::string> Stems(const std::string& folder)
{
    std::vector<std::string> stems;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (e.is_regular_file() && e.path().extension() == ".plist")
            stems.push_back(name.substr(0, name.size() - 6));
    }
    std::sort(stems.begin(), stems.end());
    return stems;
}

// Loads every set of a levels file's "Piece Sets" folder through the engine.
void LoadSets(Level& level, const std::string& folder, const char* key, std::vector<LoadedSet>* sets,
              std::map<UInt16, LoadedPiece>* pieces)
{
    for (const std::string& stem : Stems(folder + "/Piece Sets")) {
        PieceSet* set = new PieceSet;
        CopyCString(key, set->cryptKey);
        // ASSERT returns from the function it stands in, which works only in a void function. That
        // is why the results go back through pointers.
        ASSERT_EQ(set->Load(PStr(stem.c_str()), nullptr, &level, 1), 0) << stem;
        // What the tests need is copied out here, because the set itself is disposed of at the end
        // of the round.
        sets->push_back({stem, set->basePiece, set->piecesH, set->piecesV, set->privateSet != 0,
                         set->hidden != 0, set->hasAlpha != 0});
        for (SInt16 i = 0; i < set->numPieces; i++) {
            const Piece& p = set->piece[UInt32(i)];
            // Inside a set the pieces count from 0, while levels store the global number, so the
            // map is keyed by the latter. The overlap check has to come before the assignment,
            // which would replace the earlier piece.
            const UInt16 n = set->GlobalPiece(UInt16(i));
            EXPECT_EQ(pieces->count(n), 0u) << "piece " << n << " of " << stem << " overlaps another set";
            (*pieces)[n] = {stem, p.layer, p.mask, p.prop};
        }
        set->Dispose(&level);
        set->Release();
    }
}

// The loaded data is static and shared by the tests of this fixture, which only read it. Loading
// the sets for each test would repeat the same work.
class BuiltInSample : public ::testing::Test
{
  protected:
    static inline std::vector<LoadedSet> sets;
    static inline std::map<UInt16, LoadedPiece> pieces;
    static inline std::vector<UInt8> masks; // the mask sheet, one byte a pixel

    static void SetUpTestSuite()
    {
        // GoogleTest can run the suite setup again in one process, for instance when tests are
        // repeated. A second load would report each piece as overlapping itself.
        if (!sets.empty()) return;
        ScratchLevel scratch;
        LoadSets(scratch.level, BuiltInLevels(), Text(builtInCryptKEY).c_str(), &sets, &pieces);
        int w = 0, h = 0, count = 256;
        png_color palette[256];
        UInt8* sheet =
            LoadPNG((BuiltInLevels() + "/Piece Masks (indexed).png").c_str(), &w, &h, 1, palette, &count);
        ASSERT_NE(sheet, nullptr);
        // The size is checked before the copy, because the copy below takes exactly 640 * 480
        // bytes and MaskPixel() counts on that width.
        ASSERT_EQ(w, 640);
        ASSERT_EQ(h, 480);
        masks.assign(sheet, sheet + 640 * 480);
        delete[] sheet;
    }

    // Gives null for a number that no built-in set holds, so the caller can name the number in its
    // failure. The result points into the shared map, from which nothing is erased.
    static const LoadedPiece* Find(UInt16 n)
    {
        auto it = pieces.find(n);
        return it == pieces.end() ? nullptr : &it->second;
    }

    // The sheet holds 300 masks of 32 x 32 pixels, 20 across and 15 down. Mask 249 is in row 12,
    // column 9, so its pixel (16, 31) is at (12 * 32 + 31) * 640 + 9 * 32 + 16 = 265904. A mask
    // outside 0 to 299 reads as empty; x and y must be 0 to 31.
    static int MaskPixel(SInt16 mask, int x, int y)
    {
        if (mask < 0 || mask >= 300) return 0;
        return masks[size_t(((mask / 20) * 32 + y) * 640 + (mask % 20) * 32 + x)];
    }

    // The highest mask value at a level pixel on the layers the builders probe.
    static int WallPixel(Level& level, int x, int y)
    {
        int best = 0;
        // Outside the level there is no wall, so a search that runs off the bottom keeps reading
        // 0.
        if (x < 0 || y < 0 || x >= level.sizeX * 32 || y >= level.sizeY * 32) return 0;
        for (int layer : {3, 4, 6, 7, 2}) {
            // Cells are stored row by row. In a level 20 cells wide, pixel (50, 70) falls in
            // column 1, row 2, which is cell 41, at (18, 6) inside it.
            const UInt16 n = level.piece[UInt32(layer)][UInt32((y / 32) * level.sizeX + x / 32)];
            // Number 0 is an empty cell, not a piece.
            if (!n) continue;
            const LoadedPiece* p = Find(n);
            if (p) best = std::max(best, MaskPixel(p->mask, x % 32, y % 32));
        }
        return best;
    }
};

// ---- the numbers the editor uses ------------------------------------------------------------

enum : int { kAny = -1 };

struct Expected
{
    UInt16 number;
    int layer;
};

void Add(std::vector<Expected>& out, std::initializer_list<int> numbers, int layer)
{
    for (int n : numbers)
        out.push_back({UInt16(n), layer});
}

// The last number is included: 2936 to 2941 adds six entries.
void AddRange(std::vector<Expected>& out, int first, int last, int layer)
{
    for (int n = first; n <= last; n++)
        out.push_back({UInt16(n), layer});
}

// Builds the list by the same kind of arithmetic on base numbers, direction and look, so that
// whole families are covered. A number may come up several times; that is harmless, as each entry
// is only looked up.
std::vector<Expected> ExpectedNumbers()
{
    std::vector<Expected> e;
    // Stair joins, both looks.
    const int existing[] = {124, 123, 125, 122, 125, 122, 1044, 276, 20, 1044, 276, 20, 379, 380};
    const int placed[] = {635, 636, 379, 380, 635, 636, 123, 379, 635, 124, 380, 636, 2936, 2936};
    const int joined[] = {126, 121, 127, 120, 634, 637, 1912, 1400, 1656, 1913, 1401, 1657, 2944, 2945};
    // The three rows are read side by side and must each have 14 entries. Column 0 gives 124, 635
    // and 126, and with g = 8 also 132, 643 and 134.
    for (int i = 0; i < 14; i++)
        for (int g : {0, 8})
            Add(e, {existing[i] + g, placed[i] + g, joined[i] + g}, 4);
    // Joined placement.
    Add(e, {276, 2440, 2696, 2955, 2442, 3211, 2698, 532, 2439}, 4);
    // Stairs, both directions and both looks.
    for (int L : {0, 1}) {
        // L mirrors the stairs and d is the matching step along the row. With g = 0, the formula
        // 636 - L + 2 * d gives 638 for L = 0 and 633 for L = 1.
        const int d = L ? -1 : 1;
        for (int g : {0, 8}) {
            Add(e,
                {890 - L + g, 891 - 3 * L + g, 893 - L + g, 124 - L + g, 124 - L + d + g, 380 - L + g,
                 636 - L + g, 636 - L + 2 * d + g, 639 - 7 * L + g},
                4);
            // The three following pieces run away from the base in the direction of d: 381, 382,
            // 383 for L = 0, and 378, 377, 376 for L = 1, before g is added.
            for (int n = 1; n <= 3; n++)
                Add(e, {380 - L + n * d + g}, 4);
        }
    }
    Add(e, {3343}, 8);
    // Walls.
    Add(e, {1416, 1670, 1672, 1415, 1669, 1671, 1414, 1413, 1665, 1921, 2177, 1666,
            1410, 2178, 1664, 1920, 2176, 1153, 1409, 1154, 1152, 1408, 897,  896},
        4);
    // Ladders.
    AddRange(e, 2936, 2941, 4);
    // The bases are 256 apart, one row of the piece grid. Each row gives two groups of three, such
    // as 3192 to 3194 and 3198 to 3200.
    for (int base : {3192, 3448, 3704})
        for (int h : {0, 6})
            AddRange(e, base + h, base + h + 2, 4);
    for (int base : {3195, 3451, 3707})
        AddRange(e, base, base + 2, 4);
    AddRange(e, 8096, 8101, 4);
    // Exit frames.
    for (int base : {2952, 3209, 3465, 3721})
        AddRange(e, base, base + 2, 4);
    Add(e, {2955}, 4);
    Add(e, {3142, 3145}, 3);
    // Markers read from the Stamps layer.
    Add(e, {18, 19, 274, 275, 530, 531, 786, 787, 1042, 1043, 2886, 3339, 3340, 2835, 15, 3602, 3603}, 8);
    AddRange(e, 2058, 2062, 8);
    AddRange(e, 2816, 2819, 8);
    AddRange(e, 3072, 3079, 8);
    for (int base : {15480, 15736, 15992})
        AddRange(e, base, base + 5, 8);
    for (int base : {16248, 16504})
        AddRange(e, base, base + 9, 8);
    Add(e, {19430}, 4);
    // Skill-gated pieces.
    Add(e, {2424, 2425, 2426, 2680, 2681, 2682}, 6);
    Add(e, {286, 288, 33, 34, 1069, 555, 41, 553, 554, 552}, 3);
    // Jump puzzle platforms.
    Add(e, {2344, 2600, 2601, 2856, 2857}, 3);
    // Torches: holders, their decorations and the re-based pieces.
    Add(e, {17228, 17484, 17231, 17487, 17229, 17230, 17740, 17743}, 6);
    // k2 goes up in twos and each round adds a pair from both rows, so together they cover 17468
    // to 17483 and 17724 to 17739 without a gap.
    for (int k2 = 0; k2 < 16; k2 += 2)
        Add(e, {17468 + k2, 17469 + k2, 17724 + k2, 17725 + k2}, 7);
    // Some runs count down and others up, as a mirrored pair would. Each covers twenty numbers,
    // the full width of a set: 16719 - a goes from 16719 down to 16700.
    for (int a = 0; a < 20; a++)
        Add(e, {16719 - a, 15695 - a, 15420 + a, 16188 + a, 16975 - a, 16444 + a, 18255 - a, 17980 + a}, 6);
    // Pieces that open a parameter dialog.
    AddRange(e, 1, 8, 8);
    // Each round moves one grid row down: 256, 512 and 768 for the first entry, 1024, 1280 and
    // 1536 for the ninth.
    for (int s = 0; s < 3; s++)
        Add(e,
            {256 + 256 * s, 257 + 256 * s, 258 + 256 * s, 262 + 256 * s, 265 + 256 * s, 266 + 256 * s,
             267 + 256 * s, 268 + 256 * s, 1024 + 256 * s, 1025 + 256 * s, 1026 + 256 * s},
            8);
    Add(e, {1032, 1543, 1038, 1299, 2304, 2305, 2560, 2561,  2312,  2313,  2568, 2569,
            2824, 2825, 3080, 3081, 3336, 3337, 3593, 16256, 16257, 16512, 16513},
        8);
    AddRange(e, 1792, 1799, 8);
    AddRange(e, 2048, 2055, 8);
    for (int base : {2576, 2832, 3088, 3344})
        AddRange(e, base, base + 3, 8);
    AddRange(e, 2826, 2831, 8);
    return e;
}

// The required names are the sets a topic may draw on besides the two that are allowed for every
// topic. An empty list means those two must be enough.
struct Topic
{
    const char* name;
    std::vector<const char*> required;
    std::vector<int> picks;
};

// In hexadecimal the last two digits of a pick are its grid column and the digits before them its
// row. 0x0B3C is row 11, column 60, and column 60 is where "Doors & Windows" begins.
const std::vector<Topic>& Topics()
{
    static const std::vector<Topic> topics = {
        {"Catapult", {"Castle Extras"}, {0x068F, 0x0690, 0x078E, 0x078F, 0x0790, 0x088D, 0x088E, 0x088F,
                                         0x0890, 0x098C, 0x098D, 0x098E, 0x098F, 0x0990, 0x0991, 0x0992,
                                         0x0993, 0x0791, 0x0792, 0x0891, 0x0892, 0x0E04, 0x0B12, 0x0D8D,
                                         0x0D8E, 0x0E8C, 0x0E8D, 0x0E8E, 0x0E8F}},
        {"Chopper",
         {"Castle Extras"},
         {0x0A92, 0x0B91, 0x0B92, 0x0A93, 0x0B93, 0x0B94, 0x0E05, 0x0808, 0x0809}},
        {"Doors",
         {"Doors & Windows"},
         {0x0B3C, 0x0B3D, 0x0C3C, 0x0C3D, 0x0D3C, 0x0D3D, 0x0C46, 0x0C47, 0x0D46, 0x0D47, 0x0E46, 0x0E47,
          0x0C4E, 0x0C4F, 0x0D4E, 0x0D4F, 0x0E4E, 0x0E4F}},
        {"Dungeons", {"Dungeon Items"}, {0x0FC8, 0x0FC9, 0x0FCA, 0x0FCB, 0x10C8, 0x10C9, 0x10CA,
                                         0x10CB, 0x11C8, 0x11C9, 0x11CA, 0x11CB, 0x0FCF, 0x0FD0,
                                         0x0FD1, 0x10CF, 0x10D0, 0x10D1, 0x0518, 0x0519}},
        {"Henchmen", {}, {0x0407, 0x0508, 0x0607, 0x0C14, 0x0C15, 0x0507, 0x091A, 0x000C, 0x0408, 0x0608,
                          0x0D14, 0x0D15, 0x0E14, 0x0E15, 0x0D19, 0x0E18, 0x0E19, 0x0E1A, 0x000B, 0x000D}},
        {"Lasers", {"Castle Extras"}, {0x008C, 0x048C, 0x008D, 0x048D, 0x0E08, 0x0E09}},
        {"Platforms", {}, {0x0901, 0x0902, 0x0905, 0x0A00, 0x0A03, 0x0A04, 0x0908, 0x0909, 0x0A09, 0x0D09}},
        {"Scrolling", {}, {0x0E0B, 0x0E0C, 0x0E0D}},
        {"Secrets", {}, {0x0412, 0x0413}},
        {"Switches",
         {"Basic Stuff", "Doors & Windows"},
         {0x0614, 0x0714, 0x021A, 0x031A, 0x0A18, 0x0615, 0x0715, 0x011D, 0x021D, 0x031D, 0x084E,
          0x094E, 0x0A4E, 0x001C, 0x001D, 0x0B17, 0x0B18, 0x070A, 0x070B, 0x070C, 0x0712}},
    };
    return topics;
}

} // namespace

// ---- output ---------------------------------------------------------------------------------

TEST(SampleOutput, TwoRunsWriteTheSameBytes)
{
    ASSERT_TRUE(SampleEnvironment::generated);
    const std::vector<std::string> a = Files(SampleA()), b = Files(SampleB());
    // The lists must match before the contents are compared, since the loop below goes by the
    // names of the first tree alone.
    ASSERT_EQ(a, b);
    // Two empty trees would also be equal, so a minimum number of files is asked for.
    EXPECT_GT(a.size(), 50u);
    for (const std::string& f : a)
        EXPECT_TRUE(ReadBytes(SampleA() + "/" + f) == ReadBytes(SampleB() + "/" + f)) << f;
}

TEST(SampleOutput, TheGameLayoutIsComplete)
{
    for (const char* f :
         {"Tarnhollow.app/Contents/Info.plist", "Tarnhollow.app/Contents/MacOS/Tarnhollow",
          "TNH Levels.tnhlevels/Piece Masks (indexed).png",
          "TNH Graphics.tnhdata/Color Tables/Shadows CLUT.plist", "TNH Graphics.tnhdata/Sky/Day Sky.png",
          "TNH Custom Levels/Sample Adventure.tnhlevels/Options.txt",
          "TNH Custom Levels/Locked Keep.tnhlevels/Options.txt"})
        EXPECT_TRUE(fs::is_regular_file(SampleA() + "/" + f)) << f;
    EXPECT_TRUE(fs::status(SampleA() + "/Tarnhollow.app/Contents/MacOS/Tarnhollow").permissions() !=
                fs::perms::none);

    PlistTag info;
    FILE* f = std::fopen((SampleA() + "/Tarnhollow.app/Contents/Info.plist").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(info.LoadFile(f), 0);
    std::fclose(f);
    Str255 value;
    info.GetString255("CFBundlePackageType", value, 0);
    EXPECT_EQ(Text(value), "APPL");
    info.GetString255("CFBundleSignature", value, 0);
    EXPECT_EQ(Text(value), "TNH\xC6") << "the Mac Roman bytes of TNH and the increment sign";
    info.GetString255("CFBundleExecutable", value, 0);
    EXPECT_EQ(Text(value), "Tarnhollow");
    info.DeleteChildren();

    int w = 0, h = 0;
    ASSERT_EQ(GetPNGDimensions((SampleA() + "/TNH Graphics.tnhdata/Sky/Day Sky.png").c_str(), &w, &h), 0);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
}

TEST(SampleOutput, ShadowColoursAreThirtyOneDistinctColours)
{
    CTabHandle table =
        LoadCTableFile((SampleA() + "/TNH Graphics.tnhdata/Color Tables/Shadows CLUT.plist").c_str());
    ASSERT_NE(table, nullptr);
    // ctSize is the highest index, not the count, so 30 stands for 31 colours. The loop below
    // includes it for the same reason.
    EXPECT_EQ((*table)->ctSize, 30);
    // The colours are compared after reduction to 16 bits, with five bits a channel. Two that
    // differ only in their lowest bits would fall together here and make the set smaller than 31.
    std::set<UInt16> seen;
    for (int i = 0; i <= (*table)->ctSize; i++)
        seen.insert(RGBTo16((*table)->ctTable[i].rgb));
    EXPECT_EQ(seen.size(), 31u);
    EXPECT_EQ(seen.count(0x7FFF), 0u) << "white is the key colour";
    DisposeCTable(table);
    const std::string text = ReadBytes(SampleA() + "/TNH Graphics.tnhdata/Color Tables/Shadows CLUT.plist");
    EXPECT_NE(text.find("<key>ctSize</key>"), std::string::npos) << "plain property-list text";
}

// ---- the built-in sets ------------------------------------------------------------------------

TEST_F(BuiltInSample, EverySetOwnsOneSlotOfTheBuiltInGrid)
{
    std::set<UInt16> slotBases;
    // There are 96 slots, twelve across and eight down. A slot is 20 numbers wide, and the next
    // row of slots starts 3840 = 15 * 256 numbers on. Slot 13 therefore begins at 20 + 3840 =
    // 3860.
    for (int s = 0; s < 96; s++)
        slotBases.insert(UInt16((s % 12) * 20 + (s / 12) * 3840));
    std::map<UInt16, std::string> owners;
    for (const LoadedSet& s : sets) {
        EXPECT_TRUE(slotBases.count(s.base)) << s.name << " at " << s.base;
        // emplace does not replace an existing entry, so on a clash the message can still name the
        // set that came first.
        EXPECT_TRUE(owners.emplace(s.base, s.name).second) << s.name << " conflicts with " << owners[s.base];
        // These limits keep a set inside its slot: a 21st column or a 16th row would run into the
        // next one's numbers.
        EXPECT_LE(s.piecesH, 20) << s.name;
        EXPECT_LE(s.piecesV, 15) << s.name;
    }
    for (const char* name : {"Basic Stamps", "Basic Stuff", "Basic Assembly", "Doors & Windows",
                             "Castle Extras", "Dungeon Items", "Water", "Tangled Roots"})
        EXPECT_TRUE(std::any_of(sets.begin(), sets.end(), [&](const LoadedSet& s) { return s.name == name; }))
            << name;
    // This loop says nothing about a set that is absent, so it relies on the presence check above
    // it.
    for (const LoadedSet& s : sets) {
        if (s.name == "Basic Stamps") {
            EXPECT_EQ(s.base, 0);
            EXPECT_TRUE(s.hidden);
        }
        if (s.name == "Basic Stuff") {
            EXPECT_EQ(s.base, 20);
        }
        if (s.name == "Doors & Windows") {
            EXPECT_EQ(s.base, 60);
        }
        if (s.name == "Basic Assembly") {
            EXPECT_EQ(s.base, 120);
            EXPECT_TRUE(s.privateSet);
        }
    }
}

TEST_F(BuiltInSample, EveryNumberTheEditorUsesIsAPieceOfTheExpectedLayer)
{
    for (const Expected& e : ExpectedNumbers()) {
        const LoadedPiece* p = Find(e.number);
        // A missing piece has to stop the test here, because its layer is read next.
        ASSERT_NE(p, nullptr) << "piece " << e.number << " is in no built-in set";
        if (e.layer != kAny) {
            EXPECT_EQ(p->layer, e.layer) << "piece " << e.number << " of " << p->set;
        }
    }
    // Everything the wall, ladder and stair builders write is in the set the preview adds.
    for (UInt16 n : {123, 124, 635, 1408, 2176, 896, 2936, 3704, 3712, 2952, 3721, 2440, 2698})
        EXPECT_EQ(Find(n)->set, "Basic Assembly") << n;
}

TEST_F(BuiltInSample, EveryAssistantPickLiesInTheTopicsSets)
{
    for (const Topic& t : Topics()) {
        // A pick from any other set would be a piece that the topic does not list as required.
        std::set<std::string> allowed = {"Basic Stamps", "Basic Stuff"};
        allowed.insert(t.required.begin(), t.required.end());
        for (int n : t.picks) {
            const LoadedPiece* p = Find(UInt16(n));
            ASSERT_NE(p, nullptr) << t.name << " pick " << std::hex << n;
            EXPECT_TRUE(allowed.count(p->set)) << t.name << " pick " << std::hex << n << " is in " << p->set;
        }
    }
}

TEST_F(BuiltInSample, MasksMatchWhatTheBuildersProbe)
{
    // Collision values of the sheet: solid, ledges, doors and the three exit values.
    std::set<int> values(masks.begin(), masks.end());
    for (int v : {0, 4, 5, 7, 8, 9})
        EXPECT_TRUE(values.count(v)) << v;
    // From 140 up a mask value counts as solid in these tests, the same limit the floor search
    // under the side exits uses.
    EXPECT_TRUE(std::any_of(values.begin(), values.end(), [](int v) { return v >= 140; }));
    // The custom-stairs slopes are drawn; mask 249 marks custom stairs only.
    for (SInt16 m : {247, 248, 249, 250, 265, 266, 267, 270, 271, 272, 285, 292})
        EXPECT_GE(MaskPixel(m, 16, 31), 140) << m;
    for (const auto& [n, p] : pieces)
        EXPECT_NE(p.mask, 249) << n;
    // The exit frame's top-left cell is an exit pixel only right of its 8-pixel edge.
    const LoadedPiece* frame = Find(3142);
    // The two probes lie on either side of the edge: x = 4 is still inside the 8 pixels and must
    // be empty, x = 12 is past them.
    EXPECT_EQ(MaskPixel(frame->mask, 4, 4), 0);
    EXPECT_EQ(MaskPixel(frame->mask, 12, 4), 7);
    // Floors and walls are solid; a wall piece fills its cell.
    EXPECT_GE(MaskPixel(Find(30)->mask, 16, 16), 140);
    // The bottom left pixel is probed instead of the centre, to show that the fill reaches the
    // border of the cell.
    EXPECT_GE(MaskPixel(Find(1408)->mask, 0, 31), 140);
}

TEST_F(BuiltInSample, PropertiesFollowTheKeyColourAndShadows)
{
    // Shadow colours only in shadow pieces: property 3 or 4 appears, and only on the Lighting layer.
    int shadows = 0;
    for (const auto& [n, p] : pieces)
        if (p.prop == 3 || p.prop == 4) {
            // The count proves that shadow pieces exist at all; without one the layer check would
            // never run.
            shadows++;
            EXPECT_EQ(p.layer, 2) << n;
        }
    EXPECT_GT(shadows, 0);
    EXPECT_EQ(Find(30)->prop, 1) << "a full block has no key colour";
    EXPECT_EQ(Find(3603)->prop, 2) << "a marker is drawn over the key colour";
    // The alpha set draws some pieces through its alpha map.
    EXPECT_TRUE(std::any_of(pieces.begin(), pieces.end(), [](const auto& kv) {
        return kv.second.set == "Tangled Roots" && kv.second.prop == 9;
    }));
}

TEST_F(BuiltInSample, StoredPropertiesAgreeWithTheEnginesAutomaticRule)
{
    // Without the editor's hook the engine gives the automatic property; the
    // stored one differs only where the editor's rule (shadows, alpha) applies.
    ScratchLevel scratch;
    int compared = 0;
    // The sets are loaded afresh because the shared map keeps only the stored property, while
    // CalcPieceProp() needs the live set.
    for (const LoadedSet& s : sets) {
        PieceSet* set = new PieceSet;
        CopyCString(Text(builtInCryptKEY).c_str(), set->cryptKey);
        ASSERT_EQ(set->Load(PStr(s.name.c_str()), nullptr, &scratch.level, 1), 0);
        for (SInt16 i = 0; i < set->numPieces; i++) {
            const SInt16 stored = set->piece[UInt32(i)].prop;
            // Properties above 2 are the ones the editor's rule gives, such as 3 and 4 for shadows
            // and 9 for alpha. The engine's automatic rule is not expected to agree on them.
            if (stored > 2) continue;
            EXPECT_EQ(stored, set->CalcPieceProp(UInt16(i))) << s.name << " piece " << i;
            compared++;
        }
        set->Dispose(&scratch.level);
        set->Release();
    }
    // Guards against a run in which nearly every piece was skipped and the comparison proved
    // little.
    EXPECT_GT(compared, 1000);
}

// ---- the built-in levels -------------------------------------------------------------------

TEST_F(BuiltInSample, LevelsLoadBackAndMeetTheSaveChecks)
{
    const std::vector<std::string> names = Stems(BuiltInLevels());
    // The names are gathered before any level is opened, so that an exit can lead to a level that
    // comes later in the list.
    ASSERT_GE(names.size(), 3u);
    std::set<std::string> nameSet(names.begin(), names.end());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        Level level;
        ASSERT_EQ(level.SetupFolders(BuiltInLevels(), ""), 0);
        level.pmapsOnDemand = 1;
        FILE* f = std::fopen((BuiltInLevels() + "/" + name + ".plist").c_str(), "rb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(level.Load(f, true, true), 0);
        std::fclose(f);
        EXPECT_EQ(level.sizeX % 20, 0);
        EXPECT_EQ(level.sizeY % 14, 0);
        EXPECT_EQ(level.numLayers, 9);
        EXPECT_EQ(level.pieceWidth, 32);
        EXPECT_TRUE(level.HasPieceSet("Basic Stamps"));
        EXPECT_TRUE(level.HasPieceSet("Basic Stuff"));
        EXPECT_FALSE(EmptyString(level.skyMap.name)) << "the sky map loaded";
        // An empty name means there is no exit on that side. Any other must be the name of a level
        // in this same folder, or the exit would lead nowhere.
        for (UInt32 i = 0; i < level.sideExit.Size(); i++)
            if (!EmptyString(level.sideExit[i])) {
                EXPECT_TRUE(nameSet.count(Text(level.sideExit[i])));
            }
        for (UInt32 i = 0; i < level.doorExit.Size(); i++)
            if (!EmptyString(level.doorExit[i])) {
                EXPECT_TRUE(nameSet.count(Text(level.doorExit[i])));
            }

        // Every piece resolves to a set the level names, and sits on that piece's layer.
        std::set<UInt16> used;
        for (SInt16 l = 0; l < level.numLayers; l++)
            for (SInt32 c = 0; c < level.numPieces; c++) {
                // The first index is the layer and the second the cell, counted row by row. The
                // numbers met here are collected in "used", which the checks after the loops need
                // complete.
                const UInt16 n = level.piece[UInt32(l)][UInt32(c)];
                if (!n) continue;
                used.insert(n);
                const LoadedPiece* p = Find(n);
                ASSERT_NE(p, nullptr) << n;
                EXPECT_EQ(p->layer, l) << "piece " << n;
                EXPECT_TRUE(level.HasPieceSet(p->set.c_str())) << p->set;
            }
        EXPECT_TRUE(used.count(3603)) << "hero start";
        for (UInt16 n : {18, 2816, 3073, 17228, 3142, 2886, 2048})
            EXPECT_TRUE(used.count(n)) << n;

        // Side exits stand over floors.
        for (SInt32 c = 0; c < level.numPieces; c++) {
            // Layer 8 holds the markers, and the four numbers picked out below are the side exits
            // that need ground under them.
            const UInt16 n = level.piece[8][UInt32(c)];
            if (n != 2048 && n != 2049 && n != 2052 && n != 2053) continue;
            // The search starts at the middle of the cell's width, on the first pixel row under
            // it. In a level 20 cells wide, cell 45 is column 5, row 2, which gives x = 176 and
            // bottom = 96.
            const int x = (c % level.sizeX) * 32 + 16;
            int bottom = (c / level.sizeX + 1) * 32;
            // Goes down four pixels at a time until something solid is met. WallPixel() gives 0
            // below the level, so without the bound inside the loop a missing floor would keep it
            // running for ever.
            while (WallPixel(level, x, bottom) < 140) {
                bottom += 4;
                ASSERT_LT(bottom, level.sizeY * 32) << "side exit " << n << " over no floor";
            }
        }
        level.Dispose();
    }
}

// ---- the custom levels files ---------------------------------------------------------------------

struct CustomCase
{
    const char* file;
    // An empty password stands for a levels file that is not protected.
    const char* password;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CustomCase. Without it a failure would show the raw bytes of the two pointers.
void PrintTo(const CustomCase& c, std::ostream* os)
{
    *os << c.file;
}

class CustomSample : public ::testing::TestWithParam<CustomCase>
{
};

TEST_P(CustomSample, OpensWithItsPasswordAndRefusesAWrongOne)
{
    const std::string folder = CustomLevels(GetParam().file);
    const char* password = GetParam().password;

    // Options.txt names the password under the options key.
    PlistTag options;
    FILE* f = std::fopen((folder + "/Options.txt").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // The options file is read with the shared options key in both cases, even where the levels
    // have no password. The password found in it is what the level files are then opened with.
    ASSERT_EQ(options.LoadEncryptedFile(f, PStr(SampleEnvironment::keys.options.c_str())), 0);
    std::fclose(f);
    Str31 key;
    ASSERT_NE(options.GetString("Crypt Key", key, 0), nullptr);
    EXPECT_EQ(Text(key), password);
    options.DeleteChildren();

    const std::vector<std::string> names = Stems(folder);
    ASSERT_EQ(names.size(), 2u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string path = folder + "/" + name + ".plist";
        const std::string bytes = ReadBytes(path);
        // The key name can be found as text only in an unencrypted file, so the search must
        // succeed exactly when the password is empty.
        EXPECT_EQ(bytes.find("<key>Pieces</key>") != std::string::npos, !*password)
            << "plain only without a password";

        ScratchLevel right(folder, password);
        f = std::fopen(path.c_str(), "rb");
        ASSERT_EQ(right.level.Load(f, true, true), 0);
        std::fclose(f);
        EXPECT_EQ(right.level.numPieceSets, 3);
        // With three sets in the level, index 2 is the last one, which is expected to be the
        // levels file's own.
        PieceSet* custom = right.level.pset[2];
        ASSERT_NE(custom, nullptr);
        EXPECT_GE(custom->basePiece, 30720) << "a custom-grid base";
        // The custom grid begins at 30720 = 8 * 3840, right after the eight rows of built-in
        // slots, and its slots are also 20 wide. A base of 34600 is 3880 past the start, leaves 40
        // within its row and so falls on a slot.
        EXPECT_EQ((custom->basePiece - 30720) % 3840 % 20, 0);
        EXPECT_FALSE(EmptyString(right.level.skyMap.name));
        right.level.DisposePieceSets();

        // A wrong password must give the unreadable error for the plain file too, not only for the
        // protected one.
        ScratchLevel wrong(folder, "not the password");
        f = std::fopen(path.c_str(), "rb");
        EXPECT_EQ(wrong.level.Load(f, true, true), kLevelsUnreadableErr);
        std::fclose(f);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, CustomSample,
                         ::testing::Values(CustomCase{kSamplePlainFileName, ""},
                                           CustomCase{kSampleProtectedFileName, kSamplePassword}),
                         [](const ::testing::TestParamInfo<CustomCase>& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so the file names with their spaces and dots cannot serve.
                             // The password tells the two cases apart.
                             return std::string(*info.param.password ? "Protected" : "Plain");
                         });

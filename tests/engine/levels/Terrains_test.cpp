#include "LevelsTestEnv.h"

#include "NQ_Terrains.h"

namespace {

const UInt8 A = kTerrainAny, E = kTerrainEmpty;

// A 16-piece corner set of one terrain, grass (1): piece i has grass at its
// top-left when bit 0 of i is set, top-right bit 1, bottom-right bit 2,
// bottom-left bit 3; no grass elsewhere; its edges and middle do not matter.
TerrainSet CornerSet()
{
    TerrainSet set;
    set.terrains.push_back({"grass", 40, 200, 40});
    for (UInt16 i = 0; i < 16; ++i) {
        PieceMarks m;
        m.at[kSpotTopLeft] = (i & 1) ? 1 : E;
        m.at[kSpotTopRight] = (i & 2) ? 1 : E;
        m.at[kSpotBottomRight] = (i & 4) ? 1 : E;
        m.at[kSpotBottomLeft] = (i & 8) ? 1 : E;
        set.marks[i] = m;
    }
    return set;
}

// A 47-piece blob set of one terrain, wall (1), in the order of the masks
// (top 1, right 2, bottom 4, left 8, top-left 16, top-right 32, bottom-right
// 64, bottom-left 128) whose corners lie between two edges of wall.
TerrainSet BlobSet()
{
    TerrainSet set;
    set.terrains.push_back({"wall", 90, 80, 70});
    UInt16 piece = 0;
    for (int mask = 0; mask < 256; ++mask) {
        auto bit = [&](int b) { return (mask >> b) & 1; };
        if ((bit(4) && !(bit(0) && bit(3))) || (bit(5) && !(bit(0) && bit(1))) ||
            (bit(6) && !(bit(2) && bit(1))) || (bit(7) && !(bit(2) && bit(3))))
            continue;
        PieceMarks m;
        const TerrainSpot spots[8] = {kSpotTop,     kSpotRight,    kSpotBottom,      kSpotLeft,
                                      kSpotTopLeft, kSpotTopRight, kSpotBottomRight, kSpotBottomLeft};
        for (int b = 0; b < 8; ++b)
            m.at[spots[b]] = bit(b) ? 1 : E;
        m.at[kSpotMiddle] = 1;
        set.marks[piece++] = m;
    }
    return set;
}

TerrainSpots Spots(std::initializer_list<UInt8> values)
{
    TerrainSpots s;
    std::copy(values.begin(), values.end(), s.begin());
    return s;
}

} // namespace

TEST(TerrainSets, TheFixturesHoldSixteenAndFortySevenPieces)
{
    EXPECT_EQ(CornerSet().marks.size(), 16u);
    EXPECT_EQ(BlobSet().marks.size(), 47u);
    // The engine's layouts, which the sample's art and the editor's tests use, are these.
    TerrainSet corner, blob;
    corner.terrains = CornerSet().terrains;
    blob.terrains = BlobSet().terrains;
    MarkCornerLayout(&corner, 0, 1);
    MarkBlobLayout(&blob, 0, 1);
    EXPECT_TRUE(corner == CornerSet());
    EXPECT_TRUE(blob == BlobSet());
    EXPECT_FALSE(CornerSet().FillsCells());
    EXPECT_TRUE(BlobSet().FillsCells());
}

// What a cell asks for (top-left, top, top-right, right, bottom-right, bottom,
// bottom-left, left, middle) and the piece it takes.
TEST(TerrainMatcher, ChoosesThePieceOfEachNeighbourhood)
{
    struct Case
    {
        const char* what;
        bool blob;
        TerrainSpots wanted;
        SInt32 piece;
        bool exact;
    };
    const Case cases[] = {
        {"corner: grass at the bottom-right only", false, Spots({E, A, E, A, 1, A, E, A, A}), 4, true},
        {"corner: grass all round", false, Spots({1, A, 1, A, 1, A, 1, A, A}), 15, true},
        {"corner: grass along the top", false, Spots({1, A, 1, A, E, A, E, A, A}), 3, true},
        {"corner: grass on a diagonal", false, Spots({1, A, E, A, 1, A, E, A, A}), 5, true},
        {"corner: nothing asked keeps the cell empty", false, Spots({E, A, E, A, E, A, E, A, A}), -1, true},
        {"corner: a wildcard corner takes the first of both", false, Spots({1, A, 1, A, 1, A, A, A, A}), 7,
         true},
        {"corner: a terrain the set lacks: the nearest", false, Spots({2, A, 1, A, 1, A, 1, A, A}), 14,
         false},
        {"blob: an island", true, Spots({E, E, E, E, E, E, E, E, 1}), 0, true},
        {"blob: wall all round", true, Spots({1, 1, 1, 1, 1, 1, 1, 1, 1}), 46, true},
        {"blob: a row's left end", true, Spots({E, E, E, 1, E, E, E, E, 1}), 2, true},
        {"blob: an inner corner, open at the bottom-right", true, Spots({1, 1, 1, 1, E, 1, 1, 1, 1}), 41,
         true},
        {"blob: a corner wall without its edges is no piece: the nearest", true,
         Spots({1, E, E, E, E, E, E, E, 1}), 0, false},
    };
    for (const Case& c : cases) {
        const TerrainSet set = c.blob ? BlobSet() : CornerSet();
        TerrainMatcher matcher(set);
        matcher.random = [](UInt32) { return 0u; };
        const TerrainChoice got = matcher.Choose(c.wanted, -1);
        EXPECT_EQ(got.piece, c.piece) << c.what;
        EXPECT_EQ(got.exact, c.exact) << c.what;
    }
}

TEST(TerrainMatcher, DrawsAmongMatchesByWeightAndKeepsAMatchInPlace)
{
    TerrainSet set = CornerSet();
    // Two more full-grass pieces: 16 of weight 3, 17 of weight 1 beside 15 of weight 1.
    PieceMarks full = set.marks[15];
    full.weight = 3;
    set.marks[16] = full;
    full.weight = 1;
    set.marks[17] = full;
    TerrainMatcher matcher(set);
    const TerrainSpots all = Spots({1, A, 1, A, 1, A, 1, A, A});
    EXPECT_EQ(matcher.Matches(all), (std::vector<UInt16>{15, 16, 17}));
    const std::pair<UInt32, SInt32> draws[] = {{0, 15}, {1, 16}, {3, 16}, {4, 17}};
    for (auto [draw, piece] : draws) {
        matcher.random = [draw](UInt32 n) {
            EXPECT_EQ(n, 5u);
            return draw;
        };
        EXPECT_EQ(matcher.Choose(all, -1).piece, piece) << "draw " << draw;
        // A piece that already matches stays whatever the draw.
        EXPECT_EQ(matcher.Choose(all, 17).piece, 17);
    }
}

// ---- painting a layer ------------------------------------------------------------------------

class TerrainPaint : public ::testing::Test
{
  protected:
    static constexpr SInt16 W = 8, H = 6;
    Level level;
    PieceSet* pieces = nullptr;

    void SetUp() override
    {
        level.Init(W, H, 1, 0);
        pieces = new PieceSet;
        pieces->piecesH = 16;
        pieces->piecesV = 3;
        pieces->basePiece = 0x0300;
        pieces->numPieces = 48;
        Drawn();
    }
    // Each piece of the set drawn, as a loaded set's are: the painter places no other.
    void Drawn()
    {
        for (UInt16 j = 0; j < 48; ++j)
            level.propTable[pieces->GlobalPiece(j)] = 1;
    }
    void TearDown() override
    {
        pieces->Release();
        level.Dispose();
    }

    // The layer as pieces of the set (-1 empty, -2 a number not of the set).
    std::vector<int> Layer()
    {
        std::vector<int> out;
        for (SInt32 i = 0; i < SInt32(W) * H; ++i) {
            const UInt16 n = level.GetPiece(0, i);
            const UInt16 local = pieces->LocalPiece(n);
            out.push_back(n == 0 ? -1 : pieces->GlobalPiece(local) == n && local < 48 ? int(local) : -2);
        }
        return out;
    }

    std::vector<SInt32> Cells(std::initializer_list<std::pair<int, int>> xy)
    {
        std::vector<SInt32> out;
        for (auto [x, y] : xy)
            out.push_back(x + y * W);
        return out;
    }

    // Paints the cells into the layer, all at once or one call a cell as a stroke does.
    int Paint(const TerrainSet& set, const std::vector<SInt32>& cells, UInt8 terrain, bool cellByCell)
    {
        TerrainPainter painter(level, 0, *pieces, set);
        painter.Matcher().random = [](UInt32) { return 0u; };
        int unmatched = 0;
        auto put = [&](SInt16 x, SInt16 y, UInt16 n) { level.SetPiece(0, x + y * W, n); };
        auto missed = [&](SInt16, SInt16) { ++unmatched; };
        if (!cellByCell) {
            painter.Paint(cells, terrain, put, missed);
        } else {
            for (SInt32 c : cells)
                painter.Paint({c}, terrain, put, missed);
        }
        return unmatched;
    }

    const std::vector<SInt32> blob =
        Cells({{2, 1}, {3, 1}, {4, 1}, {2, 2}, {3, 2}, {4, 2}, {2, 3}, {3, 3}, {6, 4}});
    const std::vector<int> empty = std::vector<int>(size_t(W) * H, -1);
};

TEST_F(TerrainPaint, ABlobOnAnEmptyLayerGivesTheTablesPiecesAndErasesBackToEmpty)
{
    const std::vector<int> blobPieces = {
        -1, -1, -1, -1, -1, -1, -1, -1, //
        -1, -1, 26, 42, 34, -1, -1, -1, //
        -1, -1, 31, 41, 16, -1, -1, -1, //
        -1, -1, 20, 16, -1, -1, -1, -1, //
        -1, -1, -1, -1, -1, -1, 0,  -1, //
        -1, -1, -1, -1, -1, -1, -1, -1,
    };
    const std::vector<int> cornerPieces = {
        -1, 4,  12, 12, 12, 8, -1, -1, //
        -1, 6,  15, 15, 15, 9, -1, -1, //
        -1, 6,  15, 15, 15, 9, -1, -1, //
        -1, 6,  15, 15, 11, 5, 12, 8,  //
        -1, 2,  3,  3,  1,  6, 15, 9,  //
        -1, -1, -1, -1, -1, 2, 3,  1,
    };
    for (bool cellByCell : {false, true})
        for (bool isBlob : {true, false}) {
            const TerrainSet set = isBlob ? BlobSet() : CornerSet();
            const char* what = isBlob ? (cellByCell ? "blob, a cell a call" : "blob, at once")
                                      : (cellByCell ? "corner, a cell a call" : "corner, at once");
            EXPECT_EQ(Paint(set, blob, 1, cellByCell), 0) << what;
            EXPECT_EQ(Layer(), isBlob ? blobPieces : cornerPieces) << what;
            EXPECT_EQ(Paint(set, blob, kTerrainEmpty, cellByCell), 0) << what;
            EXPECT_EQ(Layer(), empty) << what;
        }
}

TEST_F(TerrainPaint, PaintingOverTerrainJoinsItReadingThePiecesPlaced)
{
    const std::vector<int> blobPieces = {
        -1, -1, -1, -1, -1, -1, -1, -1, //
        -1, -1, 26, 42, 34, -1, -1, -1, //
        -1, -1, 31, 41, 16, -1, -1, -1, //
        -1, -1, 20, 16, -1, 4,  -1, -1, //
        -1, -1, -1, -1, -1, 3,  8,  -1, //
        -1, -1, -1, -1, -1, -1, -1, -1,
    };
    const std::vector<int> cornerPieces = {
        -1, 4,  12, 12, 12, 8,  -1, -1, //
        -1, 6,  15, 15, 15, 9,  -1, -1, //
        -1, 6,  15, 15, 15, 13, 8,  -1, //
        -1, 6,  15, 15, 15, 15, 13, 8,  //
        -1, 2,  3,  3,  7,  15, 15, 9,  //
        -1, -1, -1, -1, 2,  3,  3,  1,
    };
    for (bool isBlob : {true, false}) {
        const TerrainSet set = isBlob ? BlobSet() : CornerSet();
        Paint(set, blob, 1, false);
        // A second stroke, its own painter: the first stroke's terrain comes from the pieces.
        EXPECT_EQ(Paint(set, Cells({{5, 3}, {5, 4}}), 1, true), 0);
        EXPECT_EQ(Layer(), isBlob ? blobPieces : cornerPieces) << (isBlob ? "blob" : "corner");
        Paint(set, Cells({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}}), 1, false);
        for (SInt16 y = 1; y < H; ++y)
            for (SInt16 x = 0; x < W; ++x)
                Paint(set, Cells({{x, y}}), kTerrainEmpty, false);
        Paint(set, Cells({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}}), kTerrainEmpty,
              false);
        EXPECT_EQ(Layer(), empty) << (isBlob ? "blob" : "corner");
    }
}

TEST_F(TerrainPaint, PiecesOfNoTerrainAroundAStrokeStayAndACellWithoutAPieceIsCounted)
{
    const TerrainSet set = BlobSet();
    // An unmarked piece of the set, and a number of no set, beside the stroke.
    level.SetPiece(0, 1 + 1 * W, pieces->GlobalPiece(47));
    level.SetPiece(0, 3 + 1 * W, 0x0105);
    EXPECT_EQ(Paint(set, Cells({{2, 1}}), 1, false), 0);
    EXPECT_EQ(Layer()[1 + 1 * W], 47);
    EXPECT_EQ(level.GetPiece(0, 3 + 1 * W), 0x0105);
    EXPECT_EQ(Layer()[2 + 1 * W], 0);

    // A set without the row's middle piece: the nearest is placed, and said.
    TerrainSet lacking = set;
    lacking.marks.erase(10);
    EXPECT_EQ(lacking.MarksOf(10).Marked(), false);
    EXPECT_GT(Paint(lacking, Cells({{4, 4}, {5, 4}, {6, 4}}), 1, false), 0);
    for (int x : {4, 5, 6})
        EXPECT_GE(Layer()[size_t(x + 4 * W)], 0) << "cell " << x << " left without a piece";

    // A set numbered from 0: its first piece, the island, is number 0, which
    // no cell can hold. A lone cell takes the nearest piece, and is said.
    pieces->basePiece = 0;
    Drawn();
    EXPECT_EQ(Paint(set, Cells({{6, 1}}), 1, false), 1);
    EXPECT_GT(Layer()[size_t(6 + 1 * W)], 0);
}

// ---- the file --------------------------------------------------------------------------------

class TerrainFiles : public LevelsTest
{
};

TEST_F(TerrainFiles, MarksGoRoundTheFileAndAnEmptySetRemovesIt)
{
    TerrainSet set = BlobSet();
    set.terrains.push_back({"water", 10, 20, 250});
    set.marks[3].weight = 7;
    const std::string folder = custom + "/Piece Sets";
    ASSERT_EQ(SaveTerrains(folder, "Cave", set), 0);
    ASSERT_TRUE(fs::exists(folder + "/Cave.terrains"));
    TerrainSet read;
    std::string fault;
    ASSERT_EQ(LoadTerrains(folder, "Cave", &read, &fault), 0) << fault;
    EXPECT_TRUE(read == set);
    EXPECT_EQ(read.DescribeMarks(2),
              "top-left empty, top empty, top-right empty, right wall, bottom-right empty, "
              "bottom empty, bottom-left empty, left empty, middle wall");
    // No file: no marks, and no fault.
    ASSERT_EQ(LoadTerrains(folder, "Moss", &read, &fault), 0);
    EXPECT_TRUE(read.Empty());
    ASSERT_EQ(SaveTerrains(folder, "Cave", TerrainSet()), 0);
    EXPECT_FALSE(fs::exists(folder + "/Cave.terrains"));
}

TEST_F(TerrainFiles, ADamagedFileIsRefusedInWords)
{
    const std::string good = TerrainsText(CornerSet());
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
        return text;
    };
    struct Case
    {
        std::string text;
        const char* words;
    };
    const Case cases[] = {
        {"", "not a property list"},
        {"<plist><dict><key>Version</key>", "ends before its last value"},
        {good.substr(0, good.size() / 2), "ends before its last value"},
        {replaced("<integer>1</integer>", "<integer>9</integer>"), "version"},
        {replaced("<string>grass</string>", "<string></string>"), "no name"},
        {replaced("<key>1</key>", "<key>one</key>"), "numbered 1 to 1"},
        {replaced("<string>0 - 0 - 0 - 0 - -</string>", "<string>0 - 0 -</string>"), "marks of piece 0"},
        {replaced("<string>0 - 0 - 0 - 0 - -</string>", "<string>0 - 0 - 0 - 0 - 99</string>"),
         "marks of piece 0"},
        {replaced("<integer>40</integer>", "<integer>400</integer>"), "colour"},
        {replaced("<string>grass</string>", "<string>" + std::string(300, 'g') + "</string>"),
         "the name of its terrain 1 is longer than the 31 characters a terrain's name holds"},
    };
    for (const Case& c : cases) {
        TerrainSet read = CornerSet();
        std::string fault;
        EXPECT_NE(ReadTerrains(c.text, &read, &fault), 0) << c.words;
        EXPECT_NE(fault.find(c.words), std::string::npos) << "said: " << fault;
        EXPECT_TRUE(read.Empty()) << c.words;
    }
}

TEST_F(TerrainFiles, FaultsNamePiecesPastTheSetAndTerrainsItDoesNotName)
{
    TerrainSet set = CornerSet();
    set.marks[20] = set.marks[3];
    set.marks[2].at[kSpotTopRight] = 3;
    EXPECT_EQ(set.Faults(16), (std::vector<std::string>{
                                  "piece 2 marks its top-right with terrain 3, which the set does not name",
                                  "piece 20 is marked but the set has 16 pieces"}));
    EXPECT_TRUE(CornerSet().Faults(16).empty());
}

// A terrain named twice (a hand's edit, a merge) costs none of the marks:
// the file reads whole and its fault names the double.
TEST_F(TerrainFiles, ATerrainNamedTwiceIsReadWithEveryMarkAndTheDoubleNamed)
{
    TerrainSet set = CornerSet();
    set.terrains.push_back({"stone", 90, 90, 90});
    set.terrains.push_back({"grass", 10, 200, 10});
    set.marks[2].at[kSpotTopRight] = 3;
    TerrainSet read;
    std::string fault;
    ASSERT_EQ(ReadTerrains(TerrainsText(set), &read, &fault), 0) << fault;
    EXPECT_TRUE(read == set);
    EXPECT_EQ(read.Faults(16), (std::vector<std::string>{"terrains 1 and 3 are both named \"grass\""}));
}

// A name typed for a terrain: each refusal its own reason, with what it needs.
TEST(TerrainNames, EachNameThatCannotBeATerrainsSaysWhy)
{
    TerrainSet set;
    set.terrains = {{"grass", 0, 0, 0}, {"stone", 0, 0, 0}};
    struct Case
    {
        std::string typed;
        int renaming;
        TerrainNameFault why;
        std::string character;
        size_t length;
        UInt8 inUse;
    };
    const Case cases[] = {
        {"", -1, TerrainNameFault::kEmpty, "", 0, 0},
        {"\xE6\xB0\xB4 pond", -1, TerrainNameFault::kUnstorable, "\xE6\xB0\xB4", 0, 0},
        {"pond<deep>", -1, TerrainNameFault::kUnstorable, "<", 0, 0},
        {std::string(32, 'm'), -1, TerrainNameFault::kTooLong, "", 32, 0},
        {std::string(31, 'm'), -1, TerrainNameFault::kNone, "", 0, 0},
        {"stone", -1, TerrainNameFault::kInUse, "", 0, 2},
        {"stone", 0, TerrainNameFault::kInUse, "", 0, 2},
        {"stone", 1, TerrainNameFault::kNone, "", 0, 0},
        {"caf\xC3\xA9", -1, TerrainNameFault::kNone, "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const TerrainNameCheck check = CheckTerrainName(c.typed, set, c.renaming);
        EXPECT_EQ(int(check.why), int(c.why));
        EXPECT_EQ(check.character, c.character);
        EXPECT_EQ(check.length, c.length);
        EXPECT_EQ(check.inUse, c.inUse);
    }
    EXPECT_EQ(CheckTerrainName("caf\xC3\xA9", set, -1).macRoman, "caf\x8E");
}

// A piece drawn halved (16 pixels) where the Terrains window shrinks a large
// set, its cell hanging past the picture's right edge: the thirds it is
// clicked in, and its marks drawn clipped to the picture.
TEST(TerrainMarksDrawn, AHalvedPieceIsClickedInThirdsAndItsMarksAreClipped)
{
    const Rect cell{8, 20, 24, 36}; // top, left, bottom, right
    struct Case
    {
        SInt16 h, v;
        TerrainSpot spot;
    };
    for (const Case& c : {Case{20, 8, kSpotTopLeft}, Case{28, 12, kSpotTop}, Case{35, 8, kSpotTopRight},
                          Case{35, 15, kSpotRight}, Case{35, 23, kSpotBottomRight}, Case{28, 23, kSpotBottom},
                          Case{20, 23, kSpotBottomLeft}, Case{24, 16, kSpotLeft}, Case{28, 16, kSpotMiddle},
                          Case{19, 8, kTerrainSpots}, Case{36, 8, kTerrainSpots}, Case{20, 24, kTerrainSpots},
                          Case{20, 7, kTerrainSpots}})
        EXPECT_EQ(TerrainSpotAt(cell, c.h, c.v), c.spot) << c.h << ", " << c.v;

    TerrainSet set;
    set.terrains.push_back({"moss", 0x28, 0xA0, 0x3C});
    PieceMarks m;
    m.at[kSpotTopLeft] = 1;
    m.at[kSpotRight] = 1;
    m.at[kSpotBottom] = kTerrainEmpty;
    m.at[kSpotMiddle] = 7; // a terrain the set does not name: nothing drawn
    // The picture is 34 pixels wide: the right mark's square (32..35) is cut at 34.
    const SInt32 w = 34, h = 30;
    std::vector<UInt32> pixels(size_t(w * h), 0x123456u);
    DrawTerrainMarks(pixels.data(), w, h, cell, m, set);
    auto at = [&](SInt32 x, SInt32 y) { return pixels[size_t(y * w + x)]; };
    struct Pixel
    {
        SInt32 x, y;
        UInt32 colour;
    };
    for (const Pixel& p :
         {Pixel{20, 8, 0u}, Pixel{21, 9, 0x28A03Cu}, Pixel{22, 10, 0x28A03Cu}, Pixel{23, 11, 0u},
          Pixel{24, 12, 0x123456u}, Pixel{32, 14, 0u}, Pixel{33, 15, 0x28A03Cu}, Pixel{26, 20, 0u},
          Pixel{27, 21, 0xFFFFFFu}, Pixel{28, 22, 0xFFFFFFu}, Pixel{29, 23, 0u}, Pixel{27, 17, 0x123456u},
          Pixel{28, 16, 0x123456u}})
        EXPECT_EQ(at(p.x, p.y), p.colour) << p.x << ", " << p.y;
}

// Paste: the block moved to its destination, its placements renumbered in
// every level of the open levels file, and the source block cleared.
#include "editor/clipboard/ClipboardKit.h"

#include "LevelTerrain.h"
#include "NQ_Terrains.h"

namespace {
using namespace cliptest;

// The sample's file with a second custom set "Moss Bricks" (Garden Bricks'
// art from 0x9000), and the level "Clip Main" naming both open.
class Pasting : public ClipboardFile
{
  protected:
    void SetUp() override
    {
        ClipboardFile::SetUp();
        WriteSet("Moss Bricks", kMossBase);
    }

    void OpenMain(const std::vector<Placed>& pieces = {})
    {
        OpenWith("Clip Main", {"Basic Stamps", "Garden Bricks", "Moss Bricks"}, pieces);
    }

    SInt8 SlotOf(const char* name)
    {
        for (SInt16 s = 0; s < level->numPieceSets; ++s)
            if (std::string(Str(level->psetName[UInt32(s)])) == name) return SInt8(s);
        return -1;
    }

    void CopyFrom(const char* set, int column, int row, int w, int h)
    {
        editor->ChoosePieceSet(SlotOf(set), 1);
        Select(column, row, w, h);
        Copy();
        ASSERT_EQ(clipWIDTH, w);
    }

    void PasteInto(const char* set, int column, int row, int w, int h)
    {
        editor->ChoosePieceSet(SlotOf(set), 1);
        Select(column, row, w, h);
        Paste();
    }

    // A paste that is refused before any write: the alert's texts, a beep,
    // every file as it was and the clipboard kept.
    void ExpectRefused(const char* set, int column, int row, int w, int h,
                       const std::vector<std::string>& texts)
    {
        const auto before = Snapshot(levelsFILE);
        NQP_ResponderClear();
        NQP_ResponderQueue(Respond(kNQPRespondPress, FourCC("ok  ")));
        const int beeps = NQP_BeepCount();
        PasteInto(set, column, row, w, h);
        for (const std::string& t : texts)
            EXPECT_TRUE(Said(t)) << t;
        EXPECT_EQ(NQP_BeepCount(), beeps + 1);
        EXPECT_EQ(Snapshot(levelsFILE), before) << "no file was written";
        EXPECT_TRUE(NQP_ClipboardHas(kPieceFlavorType)) << "the clipboard stays";
    }

    // Gives pieces of the set in the open level known tables and writes them.
    void MarkPieces(const char* setName, const std::vector<int>& locals, SInt16 firstMask)
    {
        PieceSet* set = level->pset[UInt32(SlotOf(setName))];
        SInt16 mask = firstMask;
        for (int k : locals) {
            set->piece[UInt32(k)].mask = mask++;
            set->piece[UInt32(k)].prop = 2;
            set->piece[UInt32(k)].layer = 5;
            set->piece[UInt32(k)].animDelay = 6;
        }
        ASSERT_EQ(set->Save(levelsFILE), 0);
    }
};

TEST_F(Pasting, ASelectionOfAnotherSizeIsRefusedNamingTheClipboardsSize)
{
    OpenMain();
    CopyFrom("Garden Bricks", 0, 0, 3, 2);
    ExpectRefused(
        "Moss Bricks", 0, 0, 2, 3,
        {"The dimensions of the selection do not match the clipboard contents.", "Clipboard: 3 x 2"});
}

TEST_F(Pasting, MovingToAnotherSetRenumbersEveryLevelThatNamesTheSource)
{
    MakeLevel("Clip Other", {"Garden Bricks"},
              {{2, Cell(7, 0), Garden(1, 0)}, {2, Cell(8, 0), Garden(5, 2)}});
    MakeLevel("Clip Unrelated", {"Basic Stamps"}, {{2, Cell(9, 0), Garden(0, 0)}});
    OpenMain({{2, Cell(5, 0), Garden(0, 0)}, {3, Cell(6, 0), Garden(5, 2)}});
    const std::string unrelated = ReadFile(LevelPath("Clip Unrelated"));
    // A chain inside the block, and a destination piece with a target of its own.
    PieceSet* garden = level->pset[UInt32(SlotOf("Garden Bricks"))];
    garden->piece[0].anim = Garden(1, 0);
    garden->piece[0].animDelay = 4;
    garden->piece[1].anim = 0;
    garden->piece[1].animDelay = 8;
    garden->piece[0].layer = 3;
    garden->piece[1].layer = 3;
    ASSERT_EQ(garden->Save(levelsFILE), 0);
    PieceSet* moss = level->pset[UInt32(SlotOf("Moss Bricks"))];
    moss->piece[14].anim = 0x9123; // column 4, row 1
    moss->piece[14].animDelay = 1;
    ASSERT_EQ(moss->Save(levelsFILE), 0);
    const DiskSet gardenBefore = ReadDiskSet("Garden Bricks");

    CopyFrom("Garden Bricks", 0, 0, 2, 1);
    editor->layer = 0;
    PasteInto("Moss Bricks", 3, 1, 2, 1);
    EXPECT_TRUE(NQP_ResponderRecords().empty() || !Said("Error")) << "no alert";

    const DiskLevel main = ReadDiskLevel("Clip Main");
    EXPECT_EQ(main.cells.at({2, Cell(5, 0)}), Moss(3, 1));
    EXPECT_EQ(main.cells.at({3, Cell(6, 0)}), Garden(5, 2)) << "other pieces stay";
    const DiskLevel other = ReadDiskLevel("Clip Other");
    EXPECT_EQ(other.cells.at({2, Cell(7, 0)}), Moss(4, 1));
    EXPECT_EQ(other.cells.at({2, Cell(8, 0)}), Garden(5, 2));
    EXPECT_EQ(other.sets, (std::vector<std::string>{"Garden Bricks", "Moss Bricks"}))
        << "appended at the end";
    EXPECT_EQ(ReadFile(LevelPath("Clip Unrelated")), unrelated)
        << "a level not naming the source is not touched";

    const DiskSet mossAfter = ReadDiskSet("Moss Bricks");
    ASSERT_TRUE(mossAfter.loaded);
    EXPECT_EQ(mossAfter.pieces[13].anim, Moss(4, 1)) << "the link is applied at the destination";
    EXPECT_EQ(mossAfter.pieces[13].animDelay, 4);
    EXPECT_EQ(mossAfter.pieces[14].anim, 0x9123) << "a link of 0 keeps the target";
    EXPECT_EQ(mossAfter.pieces[14].animDelay, 8) << "the delay is taken in any case";
    EXPECT_EQ(mossAfter.pieces[13].layer, 3);
    // The art moved: the destination block shows the source block's pixels.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(mossAfter.picture[size_t(32 + y) * 320 + size_t(96 + x)],
                      gardenBefore.picture[size_t(y) * 320 + size_t(x)])
                << x << "," << y;
    // The current level names the source set: its block is wiped.
    const DiskSet gardenAfter = ReadDiskSet("Garden Bricks");
    EXPECT_EQ(gardenAfter.pieces[0].anim, 0);
    EXPECT_EQ(gardenAfter.pieces[0].animDelay, 0);
    EXPECT_EQ(gardenAfter.pieces[1].animDelay, 0);

    // The editor afterwards: the first destination piece's layer, the
    // destination block in the stamp buffer, the clipboard empty.
    EXPECT_EQ(levelEDIT->layer, 3);
    EXPECT_EQ(levelEDIT->pieceBuff[0], Moss(3, 1));
    EXPECT_EQ(levelEDIT->pieceBuff[1], Moss(4, 1));
    EXPECT_FALSE(NQP_ClipboardHas(kPieceFlavorType));
    EXPECT_EQ(clipWIDTH, 0);
    EXPECT_EQ(clipHEIGHT, 0);

    // A second Paste finds nothing to paste.
    const auto after = Snapshot(levelsFILE);
    NQP_ResponderClear();
    Paste();
    EXPECT_TRUE(NQP_ResponderRecords().empty());
    EXPECT_EQ(Snapshot(levelsFILE), after);
}

TEST_F(Pasting, ALevelThatWouldNeedAnEleventhSetStopsTheMoveBeforeAnyWrite)
{
    std::vector<std::string> ten = {"Basic Stamps", "Basic Stuff", "Garden Bricks"};
    for (int i = 0; i < 7; ++i) {
        const std::string name = "Extra " + std::to_string(i);
        WriteSet(name, UInt16(0xA000 + i * 0x400));
        ten.push_back(name);
    }
    MakeLevel("Clip Full", ten, {{1, Cell(3, 3), Garden(0, 0)}});
    OpenMain();
    CopyFrom("Garden Bricks", 0, 0, 1, 1);
    ExpectRefused("Moss Bricks", 2, 2, 1, 1,
                  {"The piece set \"Moss Bricks\" cannot be added to the level \"Clip Full\""});

    // Pasting into the source set itself runs no limit check.
    NQP_ResponderClear();
    PasteInto("Garden Bricks", 4, 2, 1, 1);
    EXPECT_FALSE(Said("cannot be added"));
    EXPECT_EQ(ReadDiskLevel("Clip Full").cells.at({1, Cell(3, 3)}), Garden(4, 2));

    // A full level that already names the destination lets the move go on.
    ten.back() = "Moss Bricks";
    MakeLevel("Clip Full", ten, {{1, Cell(3, 3), Garden(0, 1)}});
    CopyFrom("Garden Bricks", 0, 1, 1, 1);
    NQP_ResponderClear();
    PasteInto("Moss Bricks", 2, 2, 1, 1);
    EXPECT_FALSE(Said("cannot be added"));
    EXPECT_EQ(ReadDiskLevel("Clip Full").cells.at({1, Cell(3, 3)}), Moss(2, 2));
}

TEST_F(Pasting, ACurrentLevelNotNamingTheSourceLeavesTheSourceArtAndTables)
{
    MakeLevel("Clip Other", {"Garden Bricks"}, {{2, Cell(7, 0), Garden(3, 0)}});
    OpenMain();
    MarkPieces("Garden Bricks", {3}, 21);
    CopyFrom("Garden Bricks", 3, 0, 1, 1);
    CloseAllLevelWindows();
    OpenWith("Clip Moss", {"Basic Stamps", "Moss Bricks"});
    const std::string gardenTables = ReadFile(PieceSetsFolder() + "/Garden Bricks.plist");
    const std::string gardenArt = ReadFile(PieceSetsFolder() + "/Garden Bricks.png");
    PasteInto("Moss Bricks", 0, 2, 1, 1);
    EXPECT_EQ(ReadFile(PieceSetsFolder() + "/Garden Bricks.plist"), gardenTables);
    EXPECT_EQ(ReadFile(PieceSetsFolder() + "/Garden Bricks.png"), gardenArt);
    EXPECT_EQ(ReadDiskLevel("Clip Other").cells.at({2, Cell(7, 0)}), Moss(0, 2)) << "placements still move";
    EXPECT_EQ(ReadDiskSet("Moss Bricks").pieces[20].mask, 21);
}

// Blocks overlapping in one set: every moved placement is found on its
// destination piece, and only the source pieces outside the destination are wiped.
TEST_F(Pasting, OverlappingBlocksKeepEveryMovedPlacement)
{
    struct Case
    {
        const char* what;
        int column, row;
    };
    const Case cases[] = {
        {"one column right", 3, 0}, {"one row down, one column right", 3, 1}, {"itself", 2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CloseAllLevelWindows();
        // Source block (2, 0) 2 x 2: locals 2, 3, 12, 13, each placed once.
        const std::vector<UInt16> srce = {Garden(2, 0), Garden(3, 0), Garden(2, 1), Garden(3, 1)};
        std::vector<Placed> placed;
        for (size_t i = 0; i < srce.size(); ++i)
            placed.push_back({4, Cell(int(i), 5), srce[i]});
        OpenMain(placed);
        MarkPieces("Garden Bricks", {2, 3, 12, 13}, 11);
        const std::string mainBefore = ReadFile(LevelPath("Clip Main"));
        CopyFrom("Garden Bricks", 2, 0, 2, 2);
        PasteInto("Garden Bricks", c.column, c.row, 2, 2);

        const DiskLevel main = ReadDiskLevel("Clip Main");
        for (size_t i = 0; i < srce.size(); ++i) {
            const UInt16 dest = Garden(c.column + int(i % 2), c.row + int(i / 2));
            EXPECT_EQ(main.cells.count({4, Cell(int(i), 5)}) ? main.cells.at({4, Cell(int(i), 5)}) : 0, dest)
                << i;
        }
        if (c.column == 2 && c.row == 0) {
            EXPECT_EQ(ReadFile(LevelPath("Clip Main")), mainBefore) << "no level changes";
        }
        const DiskSet set = ReadDiskSet("Garden Bricks");
        ASSERT_TRUE(set.loaded);
        for (int col = 2; col < 5; ++col)
            for (int row = 0; row < 3; ++row) {
                const bool inSource = col < 4 && row < 2;
                const bool inDest = col >= c.column && col < c.column + 2 && row >= c.row && row < c.row + 2;
                const Piece& p = set.pieces[size_t(col + 10 * row)];
                if (inDest) {
                    const int i = (col - c.column) + 2 * (row - c.row);
                    EXPECT_EQ(p.mask, 11 + i) << col << "," << row << " takes the pasted tables";
                } else if (inSource) {
                    EXPECT_EQ(p.mask, 0) << col << "," << row << " is wiped";
                    EXPECT_EQ(p.animDelay, 0);
                }
            }
    }
}

TEST_F(Pasting, ABlockFromAnotherLevelsFileIsPastedAsACopy)
{
    OpenMain({{2, Cell(5, 0), Garden(0, 0)}});
    CopyFrom("Garden Bricks", 0, 0, 1, 1);
    const DiskSet source = ReadDiskSet("Garden Bricks");
    CloseAllLevelWindows();
    // The other file has a set of the same name whose placements must stay.
    const std::string other = levelsFOLD + "/Clip Other File.tnhlevels";
    std::error_code ignored;
    fs::remove_all(other, ignored);
    fs::copy(levelsFOLD + "/" + kSampleLevelsFile, other, fs::copy_options::recursive);
    const std::string first = levelsFILE;
    levelsFILE = other;
    WriteSet("Moss Bricks", kMossBase);
    MakeLevel("Clip Elsewhere", {"Garden Bricks"}, {{2, Cell(5, 0), Garden(0, 0)}});
    OpenWith("Clip Main", {"Basic Stamps", "Garden Bricks", "Moss Bricks"});
    auto before = Snapshot(levelsFILE);
    PasteInto("Moss Bricks", 1, 1, 1, 1);
    auto after = Snapshot(levelsFILE);
    EXPECT_NE(after["Piece Sets/Moss Bricks.png"], before["Piece Sets/Moss Bricks.png"]) << "the art arrived";
    for (const char* file : {"Piece Sets/Moss Bricks.png", "Piece Sets/Moss Bricks.plist"}) {
        before.erase(file);
        after.erase(file);
    }
    EXPECT_EQ(after, before) << "no level and no same-named set of this file changed";
    EXPECT_EQ(ReadDiskSet("Moss Bricks").picture[size_t(32) * 320 + 32], source.picture[0]);
    CloseAllLevelWindows();
    levelsFILE = first;
    fs::remove_all(other, ignored);
}

// The pieces' terrain marks go with them. Garden Bricks marks its block (2, 0)
// 2 x 2 (places 2, 3, 12 and 13), the piece at (5, 0) the paste covers, and
// one at (5, 2) no paste touches, each with a weight of its own. Pasted at
// (5, 0) of the same set the block's marks move there; pasted into Moss
// Bricks they go there with their terrain, which Moss Bricks lacks and
// takes after its own, and leave Garden Bricks with the pieces cleared.
TEST_F(Pasting, TerrainMarksGoWithThePiecesTheirTerrainWithThem)
{
    auto marksOf = [](const std::vector<std::pair<UInt16, UInt16>>& weights, UInt8 terrain) {
        std::map<UInt16, PieceMarks> marks;
        for (const auto& [piece, weight] : weights) {
            PieceMarks m;
            m.at[kSpotMiddle] = terrain;
            m.weight = weight;
            marks[piece] = m;
        }
        return marks;
    };
    struct Case
    {
        const char* into;
        // Each set's marks and terrains after the paste.
        std::map<UInt16, PieceMarks> garden, moss;
        std::vector<std::string> mossTerrains;
    };
    std::map<UInt16, PieceMarks> mossTakes = marksOf({{5, 102}, {6, 103}, {15, 112}, {16, 113}}, 2);
    mossTakes.merge(marksOf({{25, 225}}, 1));
    const Case cases[] = {{"Garden Bricks",
                           marksOf({{5, 102}, {6, 103}, {15, 112}, {16, 113}, {25, 125}}, 1),
                           marksOf({{5, 205}, {25, 225}}, 1),
                           {"water"}},
                          {"Moss Bricks", marksOf({{5, 105}, {25, 125}}, 1), mossTakes, {"water", "moss"}}};
    // Each case from Garden Bricks as the file has it.
    const std::map<std::string, std::string> sets = Snapshot(PieceSetsFolder());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("into ") + c.into);
        CloseAllLevelWindows();
        for (const auto& [name, bytes] : sets)
            if (name.rfind("Garden Bricks", 0) == 0) WriteFile(PieceSetsFolder() + "/" + name, bytes);
        WriteSet("Moss Bricks", kMossBase);
        TerrainSet garden, moss;
        garden.terrains.push_back({"moss", 40, 160, 60});
        garden.marks = marksOf({{2, 102}, {3, 103}, {12, 112}, {13, 113}, {5, 105}, {25, 125}}, 1);
        moss.terrains.push_back({"water", 20, 60, 200});
        moss.marks = marksOf({{5, 205}, {25, 225}}, 1);
        ASSERT_EQ(SaveTerrains(PieceSetsFolder(), "Garden Bricks", garden), 0);
        ASSERT_EQ(SaveTerrains(PieceSetsFolder(), "Moss Bricks", moss), 0);
        // Written as another program writes them: the editor reads them afresh.
        ForgetTerrains();
        OpenMain();
        CopyFrom("Garden Bricks", 2, 0, 2, 2);
        PasteInto(c.into, 5, 0, 2, 2);

        struct Set
        {
            const char* name;
            const std::map<UInt16, PieceMarks>& marks;
            std::vector<std::string> terrains;
        };
        for (const Set& want :
             {Set{"Garden Bricks", c.garden, {"moss"}}, Set{"Moss Bricks", c.moss, c.mossTerrains}}) {
            SCOPED_TRACE(want.name);
            TerrainSet after;
            std::string fault;
            ASSERT_EQ(LoadTerrains(PieceSetsFolder(), want.name, &after, &fault), 0) << fault;
            EXPECT_TRUE(after.marks == want.marks) << TerrainsText(after);
            std::vector<std::string> names;
            for (const TerrainKind& k : after.terrains)
                names.push_back(k.name);
            EXPECT_EQ(names, want.terrains);
        }
    }
}

} // namespace

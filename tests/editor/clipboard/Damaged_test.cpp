// What another program may put under the piece type, alpha pictures beyond
// the map's range, and source sets that changed after the copy.
#include "NQ_ImageUtilsOLD.h"
#include "editor/clipboard/ClipboardKit.h"

namespace {
using namespace cliptest;

// Opens a level with two custom sets, so a block can be copied from Garden Bricks (slot 1) and
// pasted into Moss Bricks (slot 2). Moss Bricks is written to disk before the level that names it
// is opened.
class Damaged : public ClipboardFile
{
  protected:
    void SetUp() override
    {
        ClipboardFile::SetUp();
        WriteSet("Moss Bricks", kMossBase);
        OpenWith("Clip Main", {"Basic Stamps", "Garden Bricks", "Moss Bricks"});
    }
    // The set comes first, since the selection is made in the current set. The same selection
    // serves as the source for Copy and as the destination for Paste.
    void Choose(SInt8 slot, int column, int row, int w, int h)
    {
        editor->ChoosePieceSet(slot, 1);
        Select(column, row, w, h);
    }
};

TEST_F(Damaged, BlocksThatDoNotReadAreRefusedWithEveryFileUnchanged)
{
    Choose(1, 0, 0, 2, 1); // Garden Bricks
    Copy();
    const std::vector<UInt8> good = ClipboardBytes();
    ASSERT_EQ(clipWIDTH, 2);
    struct Case
    {
        const char* what;
        std::function<void(std::vector<UInt8>&)> damage;
    };
    const size_t n = 2;
    // Offsets follow the block's layout for two pieces: name length at 0, columns, rows and
    // has-alpha at 32 to 34, numbers from 35, layers from 47, picture size at 119. Raising byte 38
    // by 5 turns the second number from 0x7801 into 0x7806, which is no longer the neighbour of
    // 0x7800.
    const Case cases[] = {
        {"short", [](std::vector<UInt8>& b) { b.resize(60); }},
        {"no header", [](std::vector<UInt8>& b) { b.resize(20); }},
        {"columns 0", [](std::vector<UInt8>& b) { b[32] = 0; }},
        {"columns 21", [](std::vector<UInt8>& b) { b[32] = 21; }},
        {"rows 16", [](std::vector<UInt8>& b) { b[33] = 16; }},
        {"P past the end",
         [&](std::vector<UInt8>& b) {
             // The size becomes 0x00FFFFFF, about 16.7 million bytes, far more than follow it. The
             // top byte stays 0, so the number is also positive when read as signed.
             const size_t at = 35 + 42 * n;
             b[at] = 0x00;
             b[at + 1] = 0xFF;
             b[at + 2] = 0xFF;
             b[at + 3] = 0xFF;
         }},
        {"picture not a PNG", [&](std::vector<UInt8>& b) { b[35 + 42 * n + 4] = 'X'; }},
        {"has-alpha 2", [](std::vector<UInt8>& b) { b[34] = 2; }},
        {"has-alpha 1 without an alpha picture", [](std::vector<UInt8>& b) { b[34] = 1; }},
        {"a layer byte of 9", [&](std::vector<UInt8>& b) { b[35 + 6 * n + 1] = 9; }},
        {"numbers that are not a block", [](std::vector<UInt8>& b) { b[38] = UInt8(b[38] + 5); }},
        {"a name longer than 31", [](std::vector<UInt8>& b) { b[0] = 40; }},
    };
    // The destination has the copied block's size, 2 x 1, so a refusal comes from the damaged
    // bytes and not from a mismatch of dimensions.
    Choose(2, 4, 1, 2, 1); // Moss Bricks
    const auto before = Snapshot(levelsFILE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<UInt8> bytes = good;
        c.damage(bytes);
        PutFlavor(bytes);
        // Starts from sizes that are wrong on purpose, so the zeros expected next must have been
        // set by the check itself.
        clipWIDTH = clipHEIGHT = 9;
        CheckClipboardPieces();
        EXPECT_EQ(clipWIDTH, 0);
        EXPECT_EQ(clipHEIGHT, 0);
        // Drops what earlier rounds left behind, so the text found below belongs to this round's
        // alert. The new reply has to be queued after this.
        NQP_ResponderClear();
        NQP_ResponderQueue(Respond(kNQPRespondPress, FourCC("ok  ")));
        Paste();
        EXPECT_TRUE(Said("Couldn't read scrap data."));
        EXPECT_EQ(Snapshot(levelsFILE), before);
        EXPECT_TRUE(levelEDIT != nullptr);
    }
    // The undamaged block still reads.
    PutFlavor(good);
    // The counterpart to the refusals: the same bytes without damage bring the width back from 0
    // to 2.
    CheckClipboardPieces();
    EXPECT_EQ(clipWIDTH, 2);
}

// An alpha set: values 0..32 survive a copy and a paste exactly; a picture
// holding larger values is taken as 32 and its set's alpha image saves and
// reads back without wrapping.
TEST_F(Damaged, AlphaValuesArriveWithinTheMapsRange)
{
    PieceSet* garden = level->pset[1];
    ASSERT_NE(garden->alphaPmap, nullptr);
    UInt8* base = reinterpret_cast<UInt8*>(GetPixBaseAddr(garden->alphaPmap));
    // The low 14 bits are the row's length in bytes; QuickDraw keeps flags in the top bits of this
    // value.
    const SInt32 rowBytes = GetPixRowBytes(garden->alphaPmap) & 0x3FFF;
    // Fills piece 0 with a diagonal pattern that takes each value from 0 to 32. A shifted, scaled
    // or clipped copy would show up as differing pixels.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            base[y * rowBytes + x] = UInt8((x + y) % 33);
    garden->hasAlpha = 1;
    ASSERT_EQ(garden->SaveAlpha(levelsFILE), 0);
    Choose(1, 0, 0, 1, 1);
    Copy();
    ASSERT_EQ(ClipboardBytes()[34], 1) << "has-alpha";

    Choose(2, 6, 0, 1, 1);
    NQP_ResponderQueue(Respond(kNQPRespondPress, FourCC("ok  "))); // "Create"
    Paste();
    EXPECT_TRUE(Said("does not have an alpha image.  Would you like to create one?"));
    DiskSet moss = ReadDiskSet("Moss Bricks");
    ASSERT_TRUE(moss.hasAlpha);
    // The destination is column 6, so its pixels start at x = 192 in the set's alpha image.
    int differ = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            differ += moss.alpha[size_t(y) * size_t(moss.alphaWidth) + size_t(6 * 32 + x)] != (x + y) % 33;
    EXPECT_EQ(differ, 0);

    // A block another program made, its alpha picture holding 40s.
    PieceFlavor f;
    CopyCString("Elsewhere", f.setName);
    f.columns = f.rows = 1;
    f.hasAlpha = 1;
    f.globals = {0x4000};
    f.masks = {0};
    f.props = {0};
    f.layers = {0};
    f.links = {0};
    f.delays = {0};
    f.picWidth = f.picHeight = f.alphaWidth = f.alphaHeight = 32;
    f.picture.assign(32 * 32, 0x00336699);
    f.alpha.assign(32 * 32, 40);
    std::vector<UInt8> bytes;
    ASSERT_TRUE(WritePieceFlavor(f, &bytes));
    PutFlavor(bytes);
    Choose(2, 7, 0, 1, 1);
    Paste();
    // Read again, as the earlier copy dates from before this paste. No reply was queued this time,
    // because Moss Bricks has had an alpha image since the first paste.
    moss = ReadDiskSet("Moss Bricks");
    for (int x : {0, 17, 31})
        EXPECT_EQ(moss.alpha[size_t(5) * size_t(moss.alphaWidth) + size_t(7 * 32 + x)], 32);
    EXPECT_EQ(moss.picture[size_t(5) * 320 + size_t(7 * 32)], Convert16To32(Convert32To16(0x00336699u)))
        << "16-bit colour as the set holds it";
}

// The source set changed after the copy: the block is pasted and its
// placements renumbered, but the set as it is now is not cleared.
TEST_F(Damaged, ASourceSetChangedSinceTheCopyIsNotCleared)
{
    struct Case
    {
        const char* what;
        int column, row;
        SInt16 across, down;
    };
    // With two rows left, row 2 lies outside the grid. With five pieces across, index 7 still
    // exists among the 15 but now falls at column 2, row 1, so its number no longer matches the
    // copied one.
    const Case cases[] = {
        {"made smaller: the block is outside the grid", 2, 2, 10, 2},
        {"made narrower: the first number is another piece", 7, 0, 5, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeLevel("Clip Other", {"Garden Bricks"}, {{2, 41, Garden(c.column, c.row)}});
        Choose(1, c.column, c.row, 1, 1);
        Copy();
        ASSERT_EQ(clipWIDTH, 1);
        // Fetched anew in each round, because the paste reads the open sets again from disk; this
        // pointer is not used after Paste.
        PieceSet* garden = level->pset[1];
        garden->piecesH = c.across;
        garden->piecesV = c.down;
        // The rectangles depend on the piece counts, so they are worked out again after the
        // change. The set is changed in memory and not saved, and only after Copy has taken the
        // block from the full grid.
        garden->SetPieceRects();
        const std::string tables = ReadFile(PieceSetsFolder() + "/Garden Bricks.plist");
        const std::string art = ReadFile(PieceSetsFolder() + "/Garden Bricks.png");
        Choose(2, 0, 0, 1, 1);
        Paste();
        // The placement sits in a level that is not open, which shows that renumbering reaches the
        // file's other levels even when the source set is left uncleared.
        EXPECT_EQ(ReadDiskLevel("Clip Other").cells.at({2, 41}), Moss(0, 0));
        EXPECT_EQ(ReadFile(PieceSetsFolder() + "/Garden Bricks.plist"), tables);
        EXPECT_EQ(ReadFile(PieceSetsFolder() + "/Garden Bricks.png"), art);
        // The open levels were read again from disk: the set is whole again.
        EXPECT_EQ(level->pset[1]->piecesH, 10);
    }
}

} // namespace

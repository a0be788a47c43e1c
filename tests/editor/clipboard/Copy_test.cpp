// Copy: the flavour's bytes against vectors written by hand, the clipboard
// sizes the palette outline reads, and Escape.
#include <QImage>

#include "editor/clipboard/ClipboardKit.h"

namespace {
using namespace cliptest;

// Builds the fixed 32-byte name field: a length byte, then the characters, then zeros to the end.
// "Garden Bricks" gives 13 in byte 0 and its letters in bytes 1 to 13. Names must be at most 31
// characters long, as the length byte takes the first place.
std::vector<UInt8> NameField(const char* name)
{
    std::vector<UInt8> field(32, 0);
    field[0] = UInt8(std::strlen(name));
    std::memcpy(field.data() + 1, name, field[0]);
    return field;
}

// Reads a big-endian number, so 00 00 01 2C gives 300. Bytes are widened before the shift, because
// a UInt8 would be promoted to a signed int and a shift by 24 could reach its sign bit. The caller
// makes sure that four bytes exist from the offset on.
UInt32 Big32(const std::vector<UInt8>& b, size_t at)
{
    return (UInt32(b[at]) << 24) | (UInt32(b[at + 1]) << 16) | (UInt32(b[at + 2]) << 8) | b[at + 3];
}

class Copying : public ClipboardFile
{
  protected:
    void SetUp() override
    {
        ClipboardFile::SetUp();
        // The order of the names gives the slots: Basic Stamps is 0, Garden Bricks 1. Tests that
        // choose no set rely on Garden Bricks being the current one.
        OpenWith("Clip Copy", {"Basic Stamps", "Garden Bricks"});
    }
};

TEST_F(Copying, OnePieceWithoutAlphaMatchesTheHandWrittenLayout)
{
    PieceSet* set = Current();
    ASSERT_FALSE(set->hasAlpha);
    Piece& p = set->piece[12]; // column 2, row 1
    p.mask = 0x0102;
    p.prop = 3;
    p.layer = 4;
    p.anim = 0;
    p.animDelay = 7;
    editor->layer = 4;
    Select(2, 1, 1, 1);
    Copy();

    const std::vector<UInt8> b = ClipboardBytes();
    std::vector<UInt8> expected = NameField("Garden Bricks");
    // Columns, rows and has-alpha close the 35-byte header. Then come the piece's number 0x7902
    // (base 0x7800, row 1 in the high byte, column 2 in the low), mask 0x0102, prop 3 in two
    // bytes, and layer 4 in one.
    const std::vector<UInt8> tables = {1, 1, 0, 0x79, 0x02, 0x01, 0x02, 0x00, 0x03, 4};
    expected.insert(expected.end(), tables.begin(), tables.end());
    expected.insert(expected.end(), 32, 0); // the name, never carried
    // A two-byte link, 0 because the piece has no animation, and the one-byte delay. That makes 42
    // bytes for a piece: 2 + 2 + 2 + 1 + 32 + 2 + 1.
    const std::vector<UInt8> tail = {0x00, 0x00, 7};
    expected.insert(expected.end(), tail.begin(), tail.end());
    // Stops here on a short block, since the prefix comparison and the four-byte picture size
    // below read this far without checks of their own.
    ASSERT_GT(b.size(), expected.size() + 4);
    EXPECT_EQ(std::vector<UInt8>(b.begin(), b.begin() + long(expected.size())), expected);
    const UInt32 pSize = Big32(b, 35 + 42);
    EXPECT_EQ(b.size(), 35u + 42u + 4u + pSize) << "nothing follows the picture without alpha";

    // P is a PNG of the piece as the set's picture holds it.
    QImage png;
    ASSERT_TRUE(png.loadFromData(b.data() + 35 + 42 + 4, int(pSize), "PNG"));
    ASSERT_EQ(png.width(), 32);
    ASSERT_EQ(png.height(), 32);
    const Rect r = set->PieceRect(12);
    PicHandle shown = MakePicture(set->pmap, &r);
    ASSERT_NE(shown, nullptr);
    int differ = 0;
    // QImage returns the opacity in the top byte of a pixel, so it is masked off and just the
    // colour is compared. Counting the differences gives one failure instead of up to 1024.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            differ += (png.pixel(x, y) & 0xFFFFFF) != (*shown)->pixels[y * 32 + x];
    EXPECT_EQ(differ, 0);
    KillPicture(shown);
    EXPECT_EQ(clipWIDTH, 1);
    EXPECT_EQ(clipHEIGHT, 1);
    // The levels file it came from rides along.
    const std::vector<UInt8> source = ClipboardBytes(kPieceSourceType);
    EXPECT_EQ(std::string(source.begin(), source.end()), fs::canonical(levelsFILE).string());
}

TEST_F(Copying, AnAnimationInsideTheBlockIsCarriedAsLinks)
{
    PieceSet* set = Current();
    // The target is the block's second piece, so it has to be written as link 1 and not as the
    // number 0x7801.
    set->piece[0].anim = Garden(1, 0);
    set->piece[0].animDelay = 3;
    set->piece[1].anim = 0;
    set->piece[1].animDelay = 9;
    Select(0, 0, 2, 1);
    Copy();
    const std::vector<UInt8> b = ClipboardBytes();
    const size_t n = 2;
    ASSERT_GT(b.size(), 35 + 42 * n);
    EXPECT_EQ(b[32], 2);
    EXPECT_EQ(b[33], 1);
    EXPECT_EQ(std::vector<UInt8>(b.begin() + 35, b.begin() + 39),
              (std::vector<UInt8>{0x78, 0x00, 0x78, 0x01}));
    // Each table holds its values for all pieces before the next table starts. The links therefore
    // follow 39 bytes per piece: at 113 for two pieces, with the two delays at 117 and 118.
    const size_t links = 35 + 39 * n;
    EXPECT_EQ(std::vector<UInt8>(b.begin() + long(links), b.begin() + long(links + 6)),
              (std::vector<UInt8>{0x00, 0x01, 0x00, 0x00, 3, 9}));
    EXPECT_EQ(clipWIDTH, 2);
    EXPECT_EQ(clipHEIGHT, 1);
}

TEST_F(Copying, SizesFollowTheClipboardThroughPicturesAndEscape)
{
    Select(0, 0, 3, 2);
    Copy();
    EXPECT_EQ(clipWIDTH, 3);
    EXPECT_EQ(clipHEIGHT, 2);
    // Escape in the main loop takes the pieces off the clipboard.
    Tap(window, Qt::Key_Escape);
    EXPECT_EQ(clipWIDTH, 0);
    EXPECT_EQ(clipHEIGHT, 0);
    EXPECT_FALSE(NQP_ClipboardHas(kPieceFlavorType));

    // Nothing is selected again: Escape empties the clipboard but leaves the palette selection, so
    // the same 3 x 2 block is copied.
    Copy();
    EXPECT_EQ(clipWIDTH, 3);
    const Rect r{0, 0, 8, 8};
    PicHandle picture = MakePicture(Current()->pmap, &r);
    CopyPicture(picture);
    EXPECT_EQ(clipWIDTH, 0);
    EXPECT_EQ(clipHEIGHT, 0);
    // Escape leaves a picture alone.
    Tap(window, Qt::Key_Escape);
    EXPECT_TRUE(NQP_ClipboardHas("image/png"));
    PicHandle back = PastePicture();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::vector<UInt32>((*back)->pixels, (*back)->pixels + 64),
              std::vector<UInt32>((*picture)->pixels, (*picture)->pixels + 64));
    KillPicture(back);
    KillPicture(picture);
}

TEST_F(Copying, CommandKeysCopyAndPaste)
{
    Select(0, 0, 1, 1);
    Tap(window, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipWIDTH, 1);
    EXPECT_TRUE(NQP_ClipboardHas(kPieceFlavorType));
    // The destination is 1 x 1 like the copied block, because a selection of another size would be
    // refused and the block would stay on the clipboard.
    Select(9, 2, 1, 1);
    Tap(window, Qt::Key_V, Qt::ControlModifier);
    EXPECT_FALSE(NQP_ClipboardHas(kPieceFlavorType)) << "the paste took the block";
    EXPECT_EQ(clipWIDTH, 0);
}

TEST_F(Copying, ABuiltInSetLeavesTheClipboardAsItWas)
{
    // Plain text serves as a witness: had Copy cleared or replaced the clipboard before refusing,
    // this type would be gone.
    NQP_ClipboardPut({{"text/plain", {'h', 'i'}}});
    editor->ChoosePieceSet(0, 1); // Basic Stamps, one of the game's
    Select(1, 0, 1, 1);           // a piece (the first cell, piece 0, is none)
    // Makes sure a real piece is picked, so that the refusal below can only come from the set
    // being built in and not from an empty selection.
    ASSERT_NE(editor->pieceBuff[0], 0);
    // The alert comes the first time in a run: no other test of this program
    // copies from a built-in set.
    NQP_ResponderQueue(Respond(kNQPRespondPress, FourCC("ok  ")));
    const int beeps = NQP_BeepCount();
    Copy();
    EXPECT_EQ(NQP_BeepCount(), beeps + 1);
    EXPECT_EQ(DialogsSaying("Built-in piece sets cannot be modified."), 1);
    EXPECT_TRUE(NQP_ClipboardHas("text/plain"));
    EXPECT_FALSE(NQP_ClipboardHas(kPieceFlavorType));
    EXPECT_EQ(clipWIDTH, 0);
}

TEST_F(Copying, WithoutASelectionCopyBeepsAndSaysWhy)
{
    editor->ClearBuffer();
    // The reply is queued before Copy, because the alert waits for its answer inside that call.
    NQP_ResponderQueue(Respond(kNQPRespondPress, FourCC("ok  ")));
    const int beeps = NQP_BeepCount();
    Copy();
    EXPECT_EQ(NQP_BeepCount(), beeps + 1);
    EXPECT_EQ(
        DialogsSaying("No pieces are picked in the palette to copy: click or drag over the pieces in the "
                      "palette first."),
        1);
    EXPECT_FALSE(NQP_ClipboardHas(kPieceFlavorType));
}

} // namespace

// Resize Level by keys alone, through the X server: Tab to the fields of the
// cells added at the left and the top, a number typed in each (a negative one
// cuts), Return to save and to the question a cut asks; the level saved by its
// key and read back, then Ctrl+Z puts it back in one step.
#include "FieldKit.h"

#include <string>
#include <vector>

#include "NQP_Dialog.h"

namespace editortest {
namespace {

std::string problem;

// Whether the dialog `w` is up and holds the keyboard; the problem when not.
// Keys typed sooner, while the window manager still gave the keyboard to the
// window below (a busy machine is slow to hand it over), go to that window,
// which the dialog blocks: a Return's press was lost there and only its
// release reached the question.
bool UpWithTheKeyboard(NQPWindow* w, const char* what)
{
    WaitUntilMapped(w);
    if (HoldsKeyboard(w)) return true;
    problem = std::string(what) + " never held the keyboard";
    return false;
}

// In Resize Level, opened on its width field: Tab past the height to the
// cells added at the left, 3, Tab to those at the top, -2, and Return. The
// dialog takes the keys once this step returns.
void TypeOffsets(NQPWindow* w)
{
    if (UpWithTheKeyboard(w, "Resize Level")) problem = Type("Tab Tab 3 Tab minus 2 Return", Qt::Key_Return);
}

// The question a cut asks: Return; Escape in Resize Level when the keys
// before went wrong and it is still up.
void ReturnToTheQuestion(NQPWindow* w)
{
    if (!problem.empty()) {
        NQP_ResponderQueue(act::Key(27));
        return;
    }
    if (!UpWithTheKeyboard(w, "the question")) return;
    if (std::string lost = Type("Return", Qt::Key_Return); !lost.empty()) problem = lost;
}

class ResizeKeys : public Field
{
};

TEST_F(ResizeKeys, CellsAddedAtTheLeftAndCutAtTheTopByKeysAreSavedAndUndoneInOneStep)
{
    std::vector<UInt16> p;
    ASSERT_NE(OpenLevel(kField), nullptr);
    ASSERT_TRUE(ChoosePieces(&p));
    const SInt8 layer = levelEDIT->layer;
    Level* level = levelEDIT->level;
    // Whole rooms, three by three, which Tab passing the size fields keeps
    // (a part of a room is made whole as a size field takes the keyboard).
    const SInt32 w = 60, h = 42;
    level->SetLevelCorners(0, 0, SInt16(w), SInt16(h));
    level->resizeOrigin = Point{0, 0};
    levelEDIT->hasParams.ManualInit(UInt32(level->NumPieces()));
    levelEDIT->stampChanged.ManualInit(UInt32(level->NumPieces()));
    level->SetXY(0, 0);
    levelEDIT->history.Clear(true);
    level->SetPiece(8, (h - 1) * w + w - 1, kHeroStart);
    struct Cell
    {
        SInt32 column, row;
        UInt16 piece;
    } placed[] = {{0, 0, p[0]}, {4, 5, p[1]}, {w - 1, 3, p[2]}, {10, 2, p[0]}};
    for (const Cell& c : placed)
        level->SetPiece(layer, c.row * w + c.column, c.piece);
    const std::vector<UInt16> before = Memory(layer), stampsBefore = Memory(8);

    problem.clear();
    NQP_ResponderClear();
    NQP_ResponderQueue(act::Call(TypeOffsets));
    NQP_ResponderQueue(act::Call(ReturnToTheQuestion));
    ASSERT_TRUE(Key(MenuKeys(PlatformWindow(levelEDIT->window), "Level", "Resize Level\xE2\x80\xA6"),
                    Qt::Key_Return));
    ASSERT_TRUE(WaitFor([&] {
        Passes(1);
        return levelEDIT->level->sizeX != w;
    })) << "Resize Level by keys left the level at "
        << levelEDIT->level->sizeX << " x " << levelEDIT->level->sizeY
        << (problem.empty() ? "" : ": " + problem);
    PassesUntilQuiet();
    EXPECT_EQ(problem, "");
    EXPECT_EQ(NQP_ResponderPending(), 0);
    ASSERT_GE(NQP_ResponderRecords().size(), 2u) << "a cut asks first";

    // Three columns added at the left, two rows cut at the top: the cells
    // move three right and two up, the top two rows gone.
    const SInt32 nw = w + 3, nh = h - 2;
    std::unique_ptr<Level> disk = SaveAndRead();
    ASSERT_TRUE(disk);
    ASSERT_EQ(disk->sizeX, nw);
    ASSERT_EQ(disk->sizeY, nh);
    std::vector<UInt16> expected(size_t(nw * nh), 0), stamps(size_t(nw * nh), 0);
    for (SInt32 row = 2; row < h; ++row)
        for (SInt32 column = 0; column < w; ++column) {
            expected[size_t((row - 2) * nw + column + 3)] = before[size_t(row * w + column)];
            stamps[size_t((row - 2) * nw + column + 3)] = stampsBefore[size_t(row * w + column)];
        }
    EXPECT_EQ(Cells(disk.get(), layer), expected);
    EXPECT_EQ(Cells(disk.get(), 8), stamps) << "the hero start moves with the cells";
    EXPECT_EQ(disk->GetPiece(layer, 3 * nw + 4 + 3), p[1]);

    // One step back: the level as it was.
    ASSERT_TRUE(Key("ctrl+z", Qt::Key_Control));
    ASSERT_EQ(levelEDIT->level->sizeX, w);
    ASSERT_EQ(levelEDIT->level->sizeY, h);
    EXPECT_EQ(Memory(layer), before);
    EXPECT_EQ(Memory(8), stampsBefore);
}

} // namespace
} // namespace editortest

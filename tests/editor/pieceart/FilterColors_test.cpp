// Filter Colors on the brush's block of the set's picture.
#include "NQP_Alert.h"
#include "PieceArtKit.h"
#include "FilterColors.h"
#include "LevelView.h"
#include "MenuTable.h"
#include "NQ_ReducedPictures.h"

namespace {
using namespace pieceart;

class FilterColors : public PieceArtFile
{
  protected:
    // Filter Colors answered with the button titled `answer`.
    void Run(const char* answer)
    {
        NQP_ResponderClear();
        NQPResponse r;
        r.kind = kNQPRespondPress;
        r.text = answer;
        NQP_ResponderQueue(r);
        Menu_FilterColors();
    }

    // Every pixel of the saved picture: inside the block as `inside` says, outside as drawn.
    void ExpectSaved(const Rect& block, UInt16 (*inside)(int, int))
    {
        PixMapHandle saved = ReadPicture(SetPicture());
        for (int y = 0; y < kRows * 32; ++y)
            for (int x = 0; x < kColumns * 32; ++x) {
                const bool in = x >= block.left && x < block.right && y >= block.top && y < block.bottom;
                const UInt16 want = in ? inside(x, y) : FixturePixel(x, y);
                ASSERT_EQ(MapPixel(saved, x, y), want) << x << "," << y;
                ASSERT_EQ(SetPixel(x, y), want) << x << "," << y;
            }
        DestroyPixMap(&saved);
    }
};

UInt16 Cleared(int x, int y)
{
    return noShadowsTABLE[FixturePixel(x, y)];
}

TEST_F(FilterColors, OnlyTheBrushBlockChangesAndEachAnswerHasItsPixels)
{
    Open();
    ASSERT_FALSE(HasFatalFailure());
    Select(0, 0, 1, 0);
    Run("Clear");
    const NQPDialogRecord* q = FindDialog("Filter Shadows");
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->width, 352);
    EXPECT_EQ(q->height, 120);
    ASSERT_FALSE(q->texts.empty());
    EXPECT_EQ(q->texts[0], "Are you sure you want to filter all shadow colors from the selected pieces?");
    ExpectSaved(Rect{0, 0, 32, 64}, Cleared);
    // Piece 1 was drawn in shadow colours only: it is white now.
    for (int x = 32; x < 64; ++x)
        EXPECT_EQ(SetPixel(x, 10), kWhite);

    Run("Filter");
    ExpectSaved(Rect{0, 0, 32, 64}, Cleared); // nothing left to filter
    Select(9, 1, 9, 1);
    ASSERT_EQ(editor->pieceBuff[0], long(set->GlobalPiece(19)))
        << editor->chosenRect.left << "," << editor->chosenRect.top;
    Run("Filter");
    EXPECT_EQ(SetPixel(300, 40), filterTABLE[ShadowColour()]);
}

// Zoomed out, the level window shows the filtered pixels at each scale it
// showed before the filter: 1/2 and 1/4, each looked at again after the other.
// Going back and forth between the scales makes no reduced picture again.
TEST_F(FilterColors, TheZoomedOutViewShowsTheFilteredPixelsAtEveryScaleShownBefore)
{
    Open();
    ASSERT_FALSE(HasFatalFailure());
    // Piece 1, all shadow, in a row of cells of the level's first layer.
    const UInt16 shadowPiece = set->GlobalPiece(1);
    for (SInt16 c = 1; c <= 3; ++c)
        (*level)(c, 1, 0) = shadowPiece;
    editor->Redraw();
    const UInt16 before = ShadowColour(), after = UInt16(filterTABLE[before] & 0x7FFF);
    ASSERT_NE(before, after);
    auto zoomTo = [&](SInt32 divisor) {
        while (editor->viewDivisor < divisor)
            ChooseAndDispatch(kViewMenuID, ItemOf(MenuCommand::kZoomOut), 2);
        while (editor->viewDivisor > divisor)
            ChooseAndDispatch(kViewMenuID, ItemOf(MenuCommand::kZoomIn), 2);
        ASSERT_EQ(editor->viewDivisor, divisor);
        Passes(2);
    };
    // Every pixel of the three cells is `want`: the first that is not, or "".
    auto cellsShow = [&](UInt16 want) {
        for (SInt16 c = 1; c <= 3; ++c) {
            const Rect cell = ViewOf(*editor).CellRect(c, 1);
            for (int v = cell.top; v < cell.bottom; ++v)
                for (int h = cell.left; h < cell.right; ++h) {
                    const UInt16 got = WindowPixel(window, h, v) & 0x7FFF;
                    if (got != want)
                        return "cell " + std::to_string(c) + ",1 at " + std::to_string(h) + "," +
                               std::to_string(v) + ": " + std::to_string(got) + ", not " +
                               std::to_string(want);
                }
        }
        return std::string();
    };
    for (SInt32 divisor : {2, 4, 2}) {
        ASSERT_NO_FATAL_FAILURE(zoomTo(divisor));
        EXPECT_EQ(cellsShow(before), "") << "before the filter, at 1/" << divisor;
    }
    const UInt64 made = ReducedPicturesGeneration();
    for (SInt32 divisor : {4, 2, 4, 2})
        ASSERT_NO_FATAL_FAILURE(zoomTo(divisor));
    EXPECT_EQ(ReducedPicturesGeneration(), made) << "a scale shown before was made again";
    Select(1, 0, 1, 0);
    Run("Filter");
    ASSERT_EQ(SetPixel(40, 10), after);
    for (SInt32 divisor : {2, 4, 2}) {
        ASSERT_NO_FATAL_FAILURE(zoomTo(divisor));
        EXPECT_EQ(cellsShow(after), "") << "after the filter, at 1/" << divisor;
    }
}

TEST_F(FilterColors, CancelAndASelectionWithoutShadowsLeaveThePixels)
{
    Open();
    ASSERT_FALSE(HasFatalFailure());
    Select(0, 0, 1, 0);
    const std::string before = ReadFile(SetPicture());
    Run("Cancel");
    EXPECT_EQ(ReadFile(SetPicture()), before);
    Select(2, 0, 3, 0); // green and white with a blue dot
    Run("Filter");
    ExpectSaved(Rect{0, 64, 32, 128}, FixturePixel);
}

TEST_F(FilterColors, AnEmptyFirstEntryFiltersTheSelectedBlock)
{
    Open();
    ASSERT_FALSE(HasFatalFailure());
    Select(1, 1, 0, 1); // from piece 11 to piece 10 of another layer
    ASSERT_EQ(editor->pieceBuff[0], -2);
    Run("Clear");
    ExpectSaved(Rect{32, 0, 64, 64}, Cleared);
}

TEST_F(FilterColors, ABuiltInSetBeepsAndAsksNothing)
{
    Open("Basic Stuff");
    ASSERT_FALSE(HasFatalFailure());
    Select(1, 0, 1, 0);
    const int beeps = NQP_BeepCount();
    NQP_ResponderClear();
    NQPResponse ok; // the built-in alert, shown once in a run
    ok.kind = kNQPRespondPress;
    ok.text = "OK";
    NQP_ResponderQueue(ok);
    Menu_FilterColors();
    EXPECT_EQ(NQP_BeepCount(), beeps + 1);
    EXPECT_EQ(FindDialog("Filter Shadows"), nullptr);
    NQP_ResponderClear();
}

} // namespace

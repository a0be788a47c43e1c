// A piece is called by one name wherever the designer meets it: the palette
// a reader reads, Find Piece, Find Next, Replace Piece and Check Usage.
#include "NQ_MacRoman.h"
#include "NQP_Accessible.h"
#include "NQP_Window.h"
#include "PieceCmdsKit.h"

using namespace piececmdstest;

namespace {

class PieceNames : public PieceCmds
{
  protected:
    void TearDown() override
    {
        // Replace changed the open level; nothing of it is to be saved.
        if (editor) editor->changed = 0;
        PieceCmds::TearDown();
    }

    static void Choose(MenuCommand command) { ChooseAndDispatch(MenuOf(command), ItemOf(command), 2); }
};

TEST_F(PieceNames, APieceIsCalledAlikeInThePaletteFindReplaceAndCheckUsage)
{
    // Each piece is placed twice in "Uses"; Brick(5) replaces it.
    MakeLevel("Uses", BricksLevelSets(),
              {{kMidground, 10, Brick(1)},
               {kMidground, 30, Brick(1)},
               {kMidground, 12, Brick(3)},
               {kMidground, 50, Brick(3)},
               {kMidground, 14, Brick(0)},
               {kMidground, 60, Brick(0)},
               {kMidground, 16, Brick(29)},
               {kMidground, 70, Brick(29)}});
    ASSERT_NO_FATAL_FAILURE(OpenOn("Uses"));
    PieceSet* set = Set();
    for (int local : {0, 1, 5, 29})
        ASSERT_EQ(set->piece[UInt32(local)].name[0], 0) << "the sample names brick " << local;
    // A name the set keeps for a piece stands for it everywhere.
    UTF8ToPStr("Moss Brick", set->piece[3].name, 31);
    PublishPaletteParts(set);
    const std::string by = "piece 5 of the set \"Garden Bricks\", Midground";

    struct Case
    {
        int local;
        std::string name; // as it opens a sentence
        std::string inside;
    };
    const Case cases[] = {
        {1, "Piece 1 of the set \"Garden Bricks\", Midground",
         "piece 1 of the set \"Garden Bricks\", Midground"},
        {3, "Moss Brick", "Moss Brick"},
        // The set's first piece, after numbers no set of the level holds, and its last.
        {0, "Piece 0 of the set \"Garden Bricks\", Midground",
         "piece 0 of the set \"Garden Bricks\", Midground"},
        {29, "Piece 29 of the set \"Garden Bricks\", Midground",
         "piece 29 of the set \"Garden Bricks\", Midground"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<NQPAccessiblePart>& parts = NQP_AccessibleParts(PlatformWindow(psetWIND));
        ASSERT_GT(parts.size(), size_t(c.local));
        EXPECT_EQ(parts[size_t(c.local)].name, c.name) << "the palette";

        Select(c.local % 10, c.local / 10, 1, 1);
        NQP_ResponderClear();
        NQP_ResponderQueue(PressCommand(FourCC("ok  "))); // Continue at the level
        NQP_ResponderQueue(PressCommand(FourCC("ok  "))); // the list
        Choose(MenuCommand::kCheckUsage);
        EXPECT_EQ(DialogsSaying("The level \"Uses\" is using this piece."), 1);
        EXPECT_EQ(DialogsSaying(c.name + ": \"Uses\" 2."), 1) << "Check Usage's list";

        NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
        Choose(MenuCommand::kFindPiece);
        EXPECT_EQ(DialogsSaying(c.name + " is placed 2 times in the level \"Uses\""), 1) << "Find Piece";
        Choose(MenuCommand::kFindNext);
        EXPECT_NE(ViewTold(levelEDIT->window).find("placement 2 of 2 of " + c.name), std::string::npos)
            << ViewTold(levelEDIT->window);

        Select(5, 0, 1, 1);
        NQP_ResponderClear();
        NQP_ResponderQueue(act::PressTitled("Replace"));
        NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
        Choose(MenuCommand::kReplacePiece);
        EXPECT_EQ(
            DialogsSaying("Replace " + c.inside + " with " + by + " in 2 cells of the Midground layer."), 1)
            << "Replace Piece's question";
        EXPECT_EQ(DialogsSaying("Piece 5 of the set \"Garden Bricks\", Midground now stands where " +
                                c.inside + " stood"),
                  1)
            << "Replace Piece's alert";
        EXPECT_EQ(ViewTold(levelEDIT->window).find("; placement "), std::string::npos)
            << "the count outlived the Replace: " << ViewTold(levelEDIT->window);

        // Gone from the level: Find Next says so by the same name.
        NQP_ResponderClear();
        NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
        Choose(MenuCommand::kFindNext);
        EXPECT_EQ(DialogsSaying(c.name + " is not placed in the level \"Uses\"."), 1) << "Find Next";
        EXPECT_EQ(ViewTold(levelEDIT->window).find("; placement "), std::string::npos)
            << "the count outlived the find: " << ViewTold(levelEDIT->window);
    }
}

} // namespace

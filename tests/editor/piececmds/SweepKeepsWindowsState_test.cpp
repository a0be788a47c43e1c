// A pass over every level (Check Usage, and every command that sweeps the
// levels) keeps what it sees of the files to itself: a level window whose file
// another program changed still asks before its save replaces that change.
#include "PieceCmdsKit.h"

using namespace piececmdstest;

namespace {

class SweepAndWindow : public PieceCmds
{
};

TEST_F(SweepAndWindow, ACheckUsageBetweenAnOutsideChangeAndTheSaveLeavesTheQuestion)
{
    MakeLevel("Uses", BricksLevelSets(), {{kMidground, 10, Brick(0)}});
    MakeLevel("Theirs", {"Basic Stamps", "Basic Stuff"}, {{kMidground, 3, Brick(2)}});
    OpenOn("Uses");
    // Another program puts its version in place.
    const std::string theirs = ReadFile(LevelPath("Theirs"));
    WriteFile(LevelPath("Uses"), theirs);

    Select(2, 0, 1, 1);
    NQP_ResponderClear();
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    Menu_CheckUsage();
    EXPECT_EQ(DialogsSaying("None of the selected pieces are being used."), 1);

    level->piece[kMidground][11] = Brick(1);
    editor->changed = 1;
    NQP_ResponderClear();
    // Cancel is the question's default.
    NQP_ResponderQueue(PressCommand(FourCC("not!")));
    // The window's write, as its Save makes it once the level's requirements
    // are met (these small levels have no hero).
    EXPECT_NE(level->Save(levelsFILE), 0);
    EXPECT_EQ(DialogsSaying("\"Uses.plist\" was changed on disk since you opened it."), 1);
    EXPECT_EQ(ReadFile(LevelPath("Uses")), theirs) << "their version stays";
    NQP_ResponderClear();
}

} // namespace

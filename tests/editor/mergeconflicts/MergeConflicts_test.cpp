// The list of conflicts a merge writes beside a level: the level opens
// saying so, its cells framed in the view and the overview, Find Next
// visiting them, and a save takes the list and the marks away.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "LevelFiles.h"
#include "LevelOverview.h"
#include "MenuTable.h"
#include "NQ_LevelConflicts.h"
#include "editor/LevelWindowKit.h"

namespace {
using namespace editortest;
namespace fs = std::filesystem;

// Two cells of Garden Path, one past its edge, and a field.
const char kList[] =
    "# TarnLevelText merge conflicts\n"
    "# The merge of \"Garden Path.plist\" found 4 places both sides changed, each its own way.\n"
    "Stamps at 17,12: base 18, ours 0, theirs 2816\n"
    "Midground at 5,3: base 798, ours 0, theirs 799\n"
    "Scenery at 25,3: base 0, ours 1, theirs 2\n"
    "sky map: base \"Garden Sky\", ours \"Valley\", theirs \"Dusk Hills\"\n";

class MergeConflicts : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        NQP_ResponderClear();
        saved = ReadFile(LevelPath("Garden Path"));
        list = LevelPath("Garden Path") + kConflictListSuffix;
    }
    void TearDown() override
    {
        CloseAllLevelWindows();
        std::error_code ignored;
        fs::remove(list, ignored);
        WriteFile(LevelPath("Garden Path"), saved);
    }
    void Open()
    {
        w = OpenLevelWindow("Garden Path");
        ASSERT_NE(w, nullptr);
        editor = &RecordOfWindow(w)->windEditor;
        PassesUntilQuiet();
    }
    // Whether the view frames the cell in red (its left edge, at a pixel a cell).
    bool Framed(int column, int row)
    {
        return (WindowPixel(w, column * 32, row * 32 + 16) & 0x7FFF) == 0x7C00;
    }
    std::string saved, list;
    WindowRef w = nullptr;
    LevelEditor* editor = nullptr;
};

WindowRef OverviewWindow()
{
    for (NQPWindow* x = NQP_FrontWindow(); x; x = NQP_NextWindow(x))
        if (IsOverviewWindow(EngineWindow(x))) return EngineWindow(x);
    return nullptr;
}

} // namespace

TEST_F(MergeConflicts, TheLevelOpensWithItsConflictsMarkedUntilItIsSaved)
{
    WriteFile(list, kList);
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(DialogsSayingBoth("The level \"Garden Path\" was merged with conflicts.",
                                "2 cells of it hold this branch's pieces"),
              1);
    EXPECT_EQ(DialogsSaying("Garden Path.plist.conflicts"), 1);
    ASSERT_EQ(editor->conflicts, (std::vector<ConflictCell>{{3, 5, 3}, {8, 17, 12}})) << "in reading order";
    EXPECT_TRUE(Framed(5, 3));
    EXPECT_TRUE(Framed(17, 12));
    EXPECT_FALSE(Framed(6, 3));

    ChooseAndDispatch(kViewMenuID, MenuItemReading(kViewMenuID, "Overview"), 2);
    WindowRef overview = OverviewWindow();
    ASSERT_NE(overview, nullptr);
    PassesUntilQuiet();
    std::vector<std::pair<int, int>> red;
    for (int v = 0; v < 14; ++v)
        for (int h = 0; h < 20; ++h)
            if ((WindowPixel(overview, h, v) & 0x7FFF) == kOverviewConflictColour) red.emplace_back(h, v);
    EXPECT_EQ(red, (std::vector<std::pair<int, int>>{{5, 3}, {17, 12}}));

    // Find Next goes from one to the next and round, Find Previous back.
    const std::pair<int, int> visits[] = {{3, 3 * 20 + 5}, {8, 12 * 20 + 17}, {3, 3 * 20 + 5}};
    for (const auto& [layer, cell] : visits) {
        ChooseAndDispatch(MenuOf(MenuCommand::kFindNext), ItemOf(MenuCommand::kFindNext), 2);
        EXPECT_EQ(editor->foundLayer, layer);
        EXPECT_EQ(editor->foundCell, cell);
    }
    ChooseAndDispatch(MenuOf(MenuCommand::kFindPrevious), ItemOf(MenuCommand::kFindPrevious), 2);
    EXPECT_EQ(editor->foundCell, 12 * 20 + 17);

    ASSERT_EQ(Menu_SaveLevel(false, false), FourCC("ok  "));
    // The level's passes bring the overview up to it.
    Passes(2);
    EXPECT_FALSE(fs::exists(list)) << "the list stays after the save";
    EXPECT_TRUE(editor->conflicts.empty());
    EXPECT_FALSE(Framed(5, 3));
    EXPECT_NE(WindowPixel(overview, 5, 3) & 0x7FFF, kOverviewConflictColour);
}

TEST_F(MergeConflicts, AFileOfThatNameWithoutTheListsFirstLineIsLeftAlone)
{
    const std::string other = "notes of a designer\nMidground at 5,3: base 0, ours 798, theirs 799\n";
    WriteFile(list, other);
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(DialogsSaying("was merged with conflicts"), 0);
    EXPECT_TRUE(editor->conflicts.empty());
    EXPECT_FALSE(Framed(5, 3));
    ASSERT_EQ(Menu_SaveLevel(false, false), FourCC("ok  "));
    EXPECT_EQ(ReadFile(list), other);
}

TEST_F(MergeConflicts, AListOfNoCellSaysWhatElseItHolds)
{
    WriteFile(list,
              std::string(kConflictListMarker) +
                  "\n# The merge found 3 places\nsize: base 20 x 14 x 9 (pieces 32 x 32), ours 40 x 14 x 9 "
                  "(pieces 32 x 32), theirs 20 x 28 x 9 (pieces 32 x 32)\nMidground at 3,4 of theirs, cut "
                  "away by ours' resize: base 0, ours none, theirs 799\nsky map: base \"Garden Sky\", ours "
                  "\"Valley\", theirs \"Dusk Hills\"\n");
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(
        DialogsSayingBoth("The level \"Garden Path\" was merged with conflicts.",
                          "None of its cells is in conflict, but this branch's version was kept where the "
                          "other branch changed these its own way: size, Midground at 3,4 of theirs, cut "
                          "away by ours' resize, sky map."),
        1);
    EXPECT_TRUE(editor->conflicts.empty());
    ASSERT_EQ(Menu_SaveLevel(false, false), FourCC("ok  "));
    EXPECT_FALSE(fs::exists(list));
}

TEST_F(MergeConflicts, AListTheLevelNoLongerMatchesIsNotBelieved)
{
    // The conflict was resolved by taking theirs: the level holds theirs' piece where the list says ours'.
    WriteFile(list, std::string(kConflictListMarker) + "\nMidground at 5,3: base 798, ours 286, theirs 0\n");
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(DialogsSaying("was merged with conflicts"), 0);
    EXPECT_TRUE(editor->conflicts.empty());
    EXPECT_FALSE(Framed(5, 3));
}

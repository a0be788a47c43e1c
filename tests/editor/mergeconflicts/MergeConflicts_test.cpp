// The list of conflicts a merge writes beside a level: the level opens
// saying so, its cells framed in the view and the overview, Find Next
// visiting them, and a save takes the list and the marks away.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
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
        // A case may have made the levels folder a repository.
        fs::remove_all(fs::path(LevelPath("Garden Path")).parent_path() / ".git", ignored);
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

TEST_F(MergeConflicts, ALevelKeptAsMergedIsSavedFromTheFileMenu)
{
    // Ours is what the designer wants at every place: nothing is changed in
    // the window, or a change is undone, and File > Save still ends the conflicts.
    const struct
    {
        const char* what;
        std::string list;
        bool undoneChange;
    } cases[] = {
        {"a list of cells, nothing changed", kList, false},
        {"a list of cells, a change undone", kList, true},
        {"a list of no cell, nothing changed",
         std::string(kConflictListMarker) +
             "\nsky map: base \"Garden Sky\", ours \"Valley\", theirs \"Dusk Hills\"\n",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(list, c.list);
        NQP_ResponderClear();
        NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
        ASSERT_NO_FATAL_FAILURE(Open());
        ASSERT_EQ(DialogsSaying("was merged with conflicts"), 1);
        if (c.undoneChange) {
            NQPResponse clear;
            clear.kind = kNQPRespondPress;
            clear.text = "Clear";
            NQP_ResponderQueue(clear);
            editor->SelectLayer(3);
            ChooseAndDispatch(MenuOf(MenuCommand::kClearLayer), ItemOf(MenuCommand::kClearLayer), 2);
            ASSERT_EQ(editor->changed, 1);
            ChooseAndDispatch(MenuOf(MenuCommand::kUndo), ItemOf(MenuCommand::kUndo), 2);
        }
        ASSERT_EQ(editor->changed, 0);
        ASSERT_TRUE(IsMenuItemEnabled(GetMenuHandle(kFileMenuID), ItemOf(MenuCommand::kSave)))
            << "Save is off: the conflicts can only be ended by changing a cell";
        NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
        ChooseAndDispatch(MenuOf(MenuCommand::kSave), ItemOf(MenuCommand::kSave), 2);
        EXPECT_FALSE(fs::exists(list)) << "the list stays after the save";
        EXPECT_TRUE(editor->conflicts.empty());
        EXPECT_FALSE(Framed(5, 3));
        EXPECT_FALSE(IsMenuItemEnabled(GetMenuHandle(kFileMenuID), ItemOf(MenuCommand::kSave)))
            << "saved, the level has nothing left to save";
        CloseAllLevelWindows();
        NQP_ResponderClear();
    }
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

namespace {

// The levels folder made a git repository whose one commit holds the level,
// committed at `when` (seconds since 1970); false when git did not run.
bool CommitTheLevel(const std::string& level, long long when)
{
    const fs::path folder = fs::path(level).parent_path();
    const std::string git = "cd '" + folder.string() + "' && GIT_CONFIG_NOSYSTEM=1 GIT_COMMITTER_DATE='@" +
                            std::to_string(when) + " +0000' GIT_AUTHOR_DATE='@" + std::to_string(when) +
                            " +0000' git -c user.name=Designer -c user.email=designer@example.com ";
    const std::string command = git + "init -q && " + git + "add 'Garden Path.plist' && " + git +
                                "commit -q -m level > /dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// The level of the repository CommitTheLevel made left in conflict, as a
// merge that stopped on it leaves it: the common version, ours and theirs in
// git's index in place of the level; false when git did not run.
bool LeaveTheLevelInConflict(const std::string& level)
{
    const fs::path folder = fs::path(level).parent_path();
    const std::string command =
        "cd '" + folder.string() +
        "' && blob=$(git rev-parse ':Garden Path.plist') && printf '0 %040d\\tGarden Path.plist\\n"
        "100644 %s 1\\tGarden Path.plist\\n100644 %s 2\\tGarden Path.plist\\n100644 %s 3\\tGarden "
        "Path.plist\\n' 0 $blob $blob $blob | git update-index --index-info > /dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

long long Now()
{
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

TEST_F(MergeConflicts, AListWhoseLevelGitNoLongerHoldsInConflictIsNotBelieved)
{
    // The words name pieces as the editor does; the numbers at the end are
    // what the editor reads, whatever the words hold ("ours 286" in a name).
    const std::string text =
        std::string(kConflictListMarker) +
        "\nMidground at 5,3: base Wall, ours 286, ours empty, theirs piece 71 of the set "
        "\"Basic Stuff\" (pieces 18, 0, 799)\n";
    const struct
    {
        const char* what;
        long long commitAge, listAge; // seconds before now
        bool inConflict, believed;
    } cases[] = {
        {"the level in conflict, the list written after its commit (the merge under way)", 3600, 0, true,
         true},
        {"the level committed after the list was written (resolved without the editor)", 0, 3600, false,
         false},
        {"the level in conflict, the list left by an earlier merge", 0, 3600, true, false},
        {"the level no longer in conflict, the list written after its commit (the merge aborted)", 3600, 0,
         false, false},
    };
    const fs::path git = fs::path(LevelPath("Garden Path")).parent_path() / ".git";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ignored;
        fs::remove_all(git, ignored);
        ASSERT_TRUE(CommitTheLevel(LevelPath("Garden Path"), Now() - c.commitAge));
        if (c.inConflict) {
            ASSERT_TRUE(LeaveTheLevelInConflict(LevelPath("Garden Path")));
        }
        WriteFile(list, text);
        fs::last_write_time(list, fs::file_time_type::clock::now() - std::chrono::seconds(c.listAge));
        NQP_ResponderClear();
        if (c.believed) NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
        ASSERT_NO_FATAL_FAILURE(Open());
        EXPECT_EQ(DialogsSaying("was merged with conflicts"), c.believed ? 1 : 0);
        const std::vector<ConflictCell> framed =
            c.believed ? std::vector<ConflictCell>{{3, 5, 3}} : std::vector<ConflictCell>{};
        EXPECT_EQ(editor->conflicts, framed);
        EXPECT_EQ(Framed(5, 3), c.believed);
        CloseAllLevelWindows();
        fs::remove_all(git, ignored);
    }
}

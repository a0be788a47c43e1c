// The lists of piece sets on disk, as menus and the Configure sheet show them.
#include "editor/psets/PsetsKit.h"

namespace {
using namespace psetstest;

// In the order the menus must show them, sorted without regard to case. The tests compare whole
// lists, so a name's place counts as much as its presence.
const std::vector<std::string> kBuiltInListed = {
    "Basic Assembly", "Basic Stuff", "Castle Extras", "Doors & Windows", "Dungeon Items", "Items",
    "Ladder Tops",    "Platforms",   "Tangled Roots", "Torches",         "Water"};

class Lists : public PsetsFile
{
  protected:
    void SetUp() override
    {
        PsetsFile::SetUp();
        menu = NewMenu(FreeMenuID(), PStr("Sets"));
    }
    void TearDown() override
    {
        DisposeMenu(menu);
        PsetsFile::TearDown();
    }
    MenuRef menu = nullptr;
};

TEST_F(Lists, TheLevelsFilesSetsThenASeparatorAndTheBuiltInOnesWithoutHiddenSets)
{
    // The result counts sets, not menu rows: 1 custom set and 11 built-in ones give 12, while the
    // menu holds 13 items with the separator.
    EXPECT_EQ(BuildPieceSetsPopup(menu, 1), 12);
    std::vector<std::string> expected = {"Garden Bricks", "-"};
    expected.insert(expected.end(), kBuiltInListed.begin(), kBuiltInListed.end());
    EXPECT_EQ(MenuTexts(menu), expected);
}

TEST_F(Lists, WithoutTheBuiltInSetsThereIsNoSeparator)
{
    EXPECT_EQ(BuildPieceSetsPopup(menu, 0), 1);
    EXPECT_EQ(MenuTexts(menu), std::vector<std::string>{"Garden Bricks"});
}

TEST_F(Lists, TheGamesOwnLevelsFileListsItsSetsOnceWithoutASeparator)
{
    // With the open file and the main file the same, each set could come up twice. The base
    // TearDown opens the sample file again for later tests.
    levelsFILE = mainLevelsFILE;
    EXPECT_EQ(BuildPieceSetsPopup(menu, 1), SInt16(kBuiltInListed.size()));
    EXPECT_EQ(MenuTexts(menu), kBuiltInListed);
}

TEST_F(Lists, NamesSortWithoutCaseAndKeepTheirMetacharacters)
{
    WriteSet("apple Stones", 30740);
    WriteSet("Cave (2)", 30760, false, false); // no picture: the lists never read one
    WriteSet("Zinc", 30780, true);             // hidden
    WriteBrokenSet("Broken");
    EXPECT_EQ(AddPieceSetsToMenu(menu, 1), 3);
    // Plain byte order would put the lower-case "apple Stones" last.
    EXPECT_EQ(MenuTexts(menu), (std::vector<std::string>{"apple Stones", "Cave (2)", "Garden Bricks"}));
    // Item 2 is "Cave (2)". The Menu Manager's AppendMenu takes "(" as a mark that disables an
    // item, so an enabled item with its full text shows the name was used literally.
    EXPECT_TRUE(IsMenuItemEnabled(menu, 2));
    EXPECT_TRUE(NQP_ResponderRecords().empty()) << "a set that does not load is left out silently";
}

TEST(SortStringList, AscendingWithoutCaseEmptyNamesFirst)
{
    struct Case
    {
        std::vector<std::string> in, out;
    };
    // Names that differ only in case keep their input order, and a name comes before a longer one
    // that begins with it.
    const Case cases[] = {
        {{"b", "A", "", "C"}, {"", "A", "b", "C"}},
        {{"Water", "basic stuff", "Basic Assembly"}, {"Basic Assembly", "basic stuff", "Water"}},
        {{"Torch", "Torches", "torch"}, {"Torch", "torch", "Torches"}},
        {{"one"}, {"one"}},
    };
    for (const Case& c : cases) {
        Array<Str255> list(UInt32(c.in.size()), "list");
        for (size_t i = 0; i < c.in.size(); ++i)
            CopyCString(c.in[i].c_str(), list[UInt32(i)]);
        SortStringList(&list, 0);
        std::vector<std::string> got;
        for (UInt32 i = 0; i < list.Size(); ++i)
            got.push_back(std::string(Str(list[i])));
        EXPECT_EQ(got, c.out);
    }
}

} // namespace

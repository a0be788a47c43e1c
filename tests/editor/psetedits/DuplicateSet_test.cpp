// Duplicate Piece Set, chosen from the Piece Sets menu: the copy's files on
// disk, its base piece, its terrain marks, and the copy taken into the level.
#include "editor/psetedits/PsetEditsKit.h"
#include "LevelTerrain.h"
#include "MenuTable.h"
#include "NQ_Terrains.h"
#include "PieceSetDialogs.h"
#include "PieceSetsLayout.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {
using namespace pseteditstest;

// The base of the custom grid's second slot: the sample's own set holds the first.
constexpr UInt16 kSecondSlotBase = 30740;

class DuplicateSet : public PsetEdits
{
  protected:
    void SetUp() override
    {
        PsetEdits::SetUp();
        ForgetTerrains();
        InitPieceSetsLayout(1);
    }
    void TearDown() override
    {
        saveFailHOOK = nullptr;
        ForgetTerrains();
        PsetEdits::TearDown();
        InitPieceSetsLayout(1);
    }
    // The set chosen in the chooser, the prompt's first text read, `to` typed.
    void Answer(const std::string& set, const std::string& to)
    {
        NQP_ResponderQueue(ChoosePopup("Piece Set", SetChooserItem(set)));
        NQP_ResponderQueue(Ok());
        NQP_ResponderQueue(Call([](NQPWindow* w) {
            Prompted() =
                NQP_ControlText(PlatformControl(GetControlByCommand(EngineWindow(w), FourCC("inpu"))));
        }));
        NQP_ResponderQueue(Type(to));
        NQP_ResponderQueue(Ok());
    }
    static std::string& Prompted()
    {
        static std::string text;
        return text;
    }
    void Duplicate()
    {
        ChooseAndDispatch(MenuOf(MenuCommand::kDuplicatePieceSet), ItemOf(MenuCommand::kDuplicatePieceSet),
                          2);
    }
    std::vector<std::string> GridNames()
    {
        std::vector<std::string> names;
        for (UInt32 s = 0; s < psetGRID[1].Size(); ++s)
            if (psetGRID[1][s].name[0]) names.push_back(std::string(Str(psetGRID[1][s].name)));
        return names;
    }
};

TEST_F(DuplicateSet, TheCopyTakesTheSetsFilesAndMarksAFreeBaseAndIsOpenedInTheLevel)
{
    OpenBricksLevel();
    TerrainSet marked;
    marked.terrains.push_back({"moss", 40, 160, 60});
    marked.terrains.push_back({"water", 16, 32, 240});
    MarkCornerLayout(&marked, 0, 1);
    MarkCornerLayout(&marked, 16, 2);
    const std::string marks = TerrainsText(marked);
    WriteFile(SetFile(kBricks, ".terrains"), marks);
    const std::string picture = ReadFile(SetFile(kBricks, ".png"));
    const std::string original = ReadFile(SetFile(kBricks));
    const std::string folder = SetFolderOf(*editor, Bricks());
    // The marks held before, as the Terrain tool holds them.
    ASSERT_TRUE(*TerrainsOf(Bricks(), folder) == marked);

    NQP_ResponderClear();
    Answer(kBricks, "Moss Bricks");
    Duplicate();
    EXPECT_EQ(NQP_ResponderPending(), 0) << "the chooser and the prompt did not take every answer";
    EXPECT_EQ(Prompted(), "Garden Bricks copy");
    EXPECT_EQ(NQP_ResponderRecords().size(), 2u) << "the chooser and the prompt, no alert";

    // On disk: the set's own files as they were, the copy's beside them, the
    // picture and the marks byte for byte, the property list with its own base.
    EXPECT_EQ(FilesOf(kBricks), (std::vector<std::string>{".plist", ".png", ".terrains"}));
    EXPECT_EQ(ReadFile(SetFile(kBricks)), original);
    EXPECT_EQ(FilesOf("Moss Bricks"), (std::vector<std::string>{".plist", ".png", ".terrains"}));
    EXPECT_EQ(ReadFile(SetFile("Moss Bricks", ".png")), picture);
    EXPECT_EQ(ReadFile(SetFile("Moss Bricks", ".terrains")), marks);
    {
        DiskSet copy("Moss Bricks"), was(kBricks);
        ASSERT_NE(copy.set, nullptr);
        ASSERT_NE(was.set, nullptr);
        EXPECT_EQ(copy.set->basePiece, kSecondSlotBase);
        EXPECT_EQ(was.set->basePiece, kBricksBase);
        EXPECT_EQ(copy.set->piecesH, 10);
        EXPECT_EQ(copy.set->piecesV, 3);
        ASSERT_EQ(copy.set->NumPieces(), was.set->NumPieces());
        for (SInt16 i = 0; i < was.set->NumPieces(); ++i) {
            EXPECT_EQ(copy.set->piece[UInt32(i)].layer, was.set->piece[UInt32(i)].layer) << i;
            EXPECT_EQ(copy.set->piece[UInt32(i)].prop, was.set->piece[UInt32(i)].prop) << i;
            EXPECT_EQ(copy.set->piece[UInt32(i)].mask, was.set->piece[UInt32(i)].mask) << i;
        }
    }
    EXPECT_EQ(GridNames(), (std::vector<std::string>{kBricks, "Moss Bricks"}));

    // The copy is the level's current set, saved so, and paints with its own marks.
    const SInt8 slot = SlotOf(level, "Moss Bricks");
    ASSERT_GE(slot, 0);
    EXPECT_EQ(editor->curPset, slot);
    EXPECT_TRUE(psetWIND != nullptr) << "the palette shows the copy";
    DiskLevel saved("Edit Test");
    ASSERT_TRUE(saved.ok);
    EXPECT_EQ(saved.Sets(),
              (std::vector<std::string>{"Basic Stamps", "Basic Stuff", kBricks, "Moss Bricks"}));
    PieceSet* copy = level->pset[UInt32(slot)];
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->BasePiece(), kSecondSlotBase);
    EXPECT_TRUE(*TerrainsOf(copy, folder) == marked) << TerrainsOf(copy, folder)->marks.size() << " marked";
}

TEST_F(DuplicateSet, ANameInUseIsRefusedAndACopyWithoutMarksHasNoMarksFile)
{
    WriteSet("Other Set", kSecondSlotBase);
    InitPieceSetsLayout(1);
    WriteFile(SetFile("Png Only", ".png"), "picture");
    WriteFile(SetFile("Marks Only", ".terrains"), "marks");
    OpenBricksLevel();
    const std::string edited = ReadFile(LevelPath("Edit Test"));
    // Another custom set, a custom file of another set's, a built-in set, the set itself.
    for (const char* used : {"Other Set", "Png Only", "Marks Only", "Basic Stuff", kBricks}) {
        NQP_ResponderClear();
        Answer(kBricks, used);
        NQP_ResponderQueue(Ok());     // the refusal
        NQP_ResponderQueue(Cancel()); // asked again
        Duplicate();
        EXPECT_EQ(NQP_ResponderPending(), 0) << used;
        EXPECT_EQ(DialogsSaying(std::string("A Piece Set named \"") + used +
                                "\" already exists.  Please choose a different name."),
                  1)
            << used;
        EXPECT_EQ(ReadFile(LevelPath("Edit Test")), edited) << used;
        EXPECT_EQ(GridNames(), (std::vector<std::string>{kBricks, "Other Set"})) << used;
    }
    EXPECT_EQ(FilesOf("Png Only"), std::vector<std::string>{".png"});
    EXPECT_EQ(FilesOf("Marks Only"), std::vector<std::string>{".terrains"});
    EXPECT_EQ(SlotOf(level, kBricks), bricksSlot);
    EXPECT_EQ(level->numPieceSets, 3);

    // A name of its own, for a set with no marks file: the copy has none, and
    // the first slot still free gives its base.
    NQP_ResponderClear();
    Answer(kBricks, "Plain Bricks");
    Duplicate();
    EXPECT_EQ(NQP_ResponderPending(), 0);
    EXPECT_EQ(FilesOf("Plain Bricks"), (std::vector<std::string>{".plist", ".png"}));
    DiskSet copy("Plain Bricks");
    ASSERT_NE(copy.set, nullptr);
    EXPECT_EQ(copy.set->basePiece, 30760);
    EXPECT_TRUE(TerrainsOf(level->pset[UInt32(SlotOf(level, "Plain Bricks"))], SetFolderOf(*editor, Bricks()))
                    ->Empty());
}

// A property list the disk refuses leaves no file of the copy and the slot free.
TEST_F(DuplicateSet, ACopyThatCannotBeWrittenLeavesNoFileOfIt)
{
    OpenBricksLevel();
    WriteFile(SetFile(kBricks, ".terrains"), TerrainsText([] {
                  TerrainSet t;
                  t.terrains.push_back({"moss", 40, 160, 60});
                  MarkCornerLayout(&t, 0, 1);
                  return t;
              }()));
    const std::string edited = ReadFile(LevelPath("Edit Test"));
    saveFailHOOK = [](const std::string& target) {
        return target.find("Moss Bricks.plist") != std::string::npos;
    };
    NQP_ResponderClear();
    Answer(kBricks, "Moss Bricks");
    NQP_ResponderQueue(Ok());
    NQP_ResponderQueue(Ok());
    Duplicate();
    saveFailHOOK = nullptr;
    EXPECT_EQ(NQP_ResponderPending(), 0);
    EXPECT_EQ(DialogsSaying("Moss Bricks"), 1) << "the failure names the set";
    EXPECT_EQ(FilesOf("Moss Bricks"), std::vector<std::string>{});
    EXPECT_EQ(GridNames(), std::vector<std::string>{kBricks});
    EXPECT_EQ(SlotOf(level, "Moss Bricks"), -1);
    EXPECT_EQ(ReadFile(LevelPath("Edit Test")), edited);
}

} // namespace

namespace {
using namespace pseteditstest;

// The piece set commands need every open level saved first. A level that
// cannot be saved (it has no hero start) stops each of them, with a word,
// before its own dialog; the other open level is asked about and saved all
// the same, as every command that saves the open levels first does.
TEST_F(DuplicateSet, ALevelThatCannotBeSavedStopsEverySetCommandWithAWord)
{
    OpenBricksLevel("Other Level");
    LevelEditor* other = editor;
    OpenBricksLevel();
    level->SetPiece(8, 0, 0); // its hero start
    const std::vector<std::string> grid = GridNames();
    const std::pair<MenuCommand, std::string> commands[] = {
        {MenuCommand::kDuplicatePieceSet, "Duplicate Piece Set"},
        {MenuCommand::kNewPieceSet, "New Piece Set"},
        {MenuCommand::kRenamePieceSet, "Rename Piece Set"},
        {MenuCommand::kDeletePieceSet, "Delete Piece Set"},
    };
    for (const auto& [command, title] : commands) {
        SCOPED_TRACE(title);
        other->LevelChanged();
        editor->LevelChanged();
        NQP_ResponderClear();
        // Save, twice; the refusal for want of a hero start; the word.
        for (int i = 0; i < 4; ++i)
            NQP_ResponderQueue(Ok());
        ChooseAndDispatch(MenuOf(command), ItemOf(command), 2);
        EXPECT_EQ(NQP_ResponderPending(), 0) << "the answers were not all taken";
        EXPECT_EQ(DialogsSaying(title + " was not done: it needs every open level saved first"), 1);
        EXPECT_EQ(DialogsSaying("Hero start location is required."), 1);
        EXPECT_EQ(other->changed, 0) << "the other level was not saved";
        EXPECT_NE(editor->changed, 0);
        EXPECT_EQ(GridNames(), grid);
    }
}

} // namespace

// The Resize Piece Set window worked with the mouse and the keyboard, and
// what a resize leaves in the set's files and in the levels naming the set.
#include "PsetWindowsKit.h"

#include <map>

#include "LevelTerrain.h"
#include "NQ_Terrains.h"

using namespace psetwindowstest;

namespace {

constexpr SInt16 kResizeItem = 3;
const std::string kShrinkQuestion = "reduce the size of the piece set \"Test Set?\"";

class ResizeWindow : public PsetWindows
{
  protected:
    void RunResize() { HandleMenu(kPieceSetsMenuID, kResizeItem); }

    // The cells of a level file that hold any of `pieces`, on any layer.
    static int Holding(const std::string& levelName, const std::vector<UInt16>& pieces)
    {
        Level l;
        l.loadGraphics = 0;
        l.SetupFolders(mainLevelsFILE, levelsFILE);
        FILE* file = OpenFileInDirectory((levelName + ".plist").c_str(), levelsFILE, "rb");
        if (!file) return -1;
        const SInt16 err = l.Load(file, true, true);
        CloseFile(&file);
        if (err != 0) {
            l.Dispose();
            return -1;
        }
        int n = 0;
        for (SInt16 layer = 0; layer < l.NumLayers(); ++layer)
            for (SInt32 cell = 0; cell < l.NumPieces(); ++cell)
                for (UInt16 p : pieces)
                    if (l.piece[UInt32(layer)][UInt32(cell)] == p) ++n;
        // The level lets go of the sets it shares with the open levels.
        l.Dispose();
        return n;
    }
};

TEST_F(ResizeWindow, TheThumbTheDragAndTheFieldsFollowEachOther)
{
    MakeLevel("Resize A", {kTestSet}, {});
    ASSERT_NE(OpenOnTestSet("Resize A"), nullptr);
    const std::string before = ReadFile(SetFile());
    static std::vector<std::string> seen;
    seen.clear();
    auto note = [](NQPWindow*) {
        const PsetResize& r = psetRESIZE;
        seen.push_back(std::to_string(r.thumb.left) + "," + std::to_string(r.thumb.top) + " " +
                       FieldText(r.widthField) + "x" + FieldText(r.heightField) + " " +
                       std::to_string(r.width) + "x" + std::to_string(r.height));
    };
    NQP_ResponderQueue(Call(note));
    NQP_ResponderQueue(
        WithText(kNQPRespondGrab, LevelWindowEnvironment::BuildDir() + "/psetwindows_resize.png"));
    // Typed sizes out of range come back into it when the field loses the focus.
    NQP_ResponderQueue(WithText(kNQPRespondType, "25"));
    NQP_ResponderQueue(Key(9));
    NQP_ResponderQueue(Call(note));
    NQP_ResponderQueue(WithText(kNQPRespondType, "0"));
    NQP_ResponderQueue(Key(9));
    NQP_ResponderQueue(Call(note));
    // The thumb now sits at 20 x 1; dragged past the area's corner it stops at 20 x 15.
    NQP_ResponderQueue(Mouse(kNQPRespondMouseDown, CellH(19), CellV(0)));
    NQP_ResponderQueue(Mouse(kNQPRespondMouseDrag, 600, 500));
    NQP_ResponderQueue(Call(note));
    NQP_ResponderQueue(Mouse(kNQPRespondMouseDrag, 0, 0));
    NQP_ResponderQueue(Call(note));
    NQP_ResponderQueue(Mouse(kNQPRespondMouseUp, 0, 0));
    // A press off the thumb drags nothing.
    NQP_ResponderQueue(Mouse(kNQPRespondMouseDown, CellH(5), CellV(5)));
    NQP_ResponderQueue(Mouse(kNQPRespondMouseDrag, CellH(9), CellV(9)));
    NQP_ResponderQueue(Mouse(kNQPRespondMouseUp, CellH(9), CellV(9)));
    NQP_ResponderQueue(Call(note));
    NQP_ResponderQueue(PressCommand(FourCC("not!")));
    RunResize();

    EXPECT_EQ(seen, (std::vector<std::string>{"125,47 10x4 10x4", "255,47 20x4 20x4", "255,8 20x1 20x1",
                                              "255,190 20x15 20x15", "8,8 1x1 1x1", "8,8 1x1 1x1"}));
    EXPECT_EQ(NQP_ResponderPending(), 0);
    EXPECT_EQ(ReadFile(SetFile()), before) << "Cancel writes nothing";
    EXPECT_EQ(PngSize(LevelWindowEnvironment::BuildDir() + "/psetwindows_resize.png"),
              (std::pair<int, int>{276, 248}));
}

TEST_F(ResizeWindow, ATypedHeightThenReturnResizesToIt)
{
    MakeLevel("Resize A", {kTestSet}, {});
    ASSERT_NE(OpenOnTestSet("Resize A"), nullptr);
    NQP_ResponderQueue(Key(9)); // to the height field
    // Tab selects the field's text, but a window the test's X server never
    // activates can lose that selection: the old digit is deleted outright.
    NQP_ResponderQueue(Key(8));
    NQP_ResponderQueue(Key(8));
    NQP_ResponderQueue(WithText(kNQPRespondType, "6"));
    NQP_ResponderQueue(Key(13));
    RunResize();
    StoredSet stored(false);
    ASSERT_NE(stored.set, nullptr);
    EXPECT_EQ(stored.set->PiecesH(), 10);
    EXPECT_EQ(stored.set->PiecesV(), 6);
}

TEST_F(ResizeWindow, SaveWithTheSizeUnchangedWritesNothing)
{
    MakeLevel("Resize A", {kTestSet}, {{7, 0, Global(9, 3)}});
    ASSERT_NE(OpenOnTestSet("Resize A"), nullptr);
    const std::string set = ReadFile(SetFile()), pict = ReadFile(PictFile()),
                      lvl = ReadFile(LevelPath("Resize A"));
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    RunResize();
    EXPECT_EQ(ReadFile(SetFile()), set);
    EXPECT_EQ(ReadFile(PictFile()), pict);
    EXPECT_EQ(ReadFile(LevelPath("Resize A")), lvl);
    EXPECT_EQ(NQP_ResponderRecords().size(), 1u) << "no question, no progress window";
}

TEST_F(ResizeWindow, GrowingKeepsEveryPieceAndStripsNoLevel)
{
    MakeLevel("Resize A", {kTestSet}, {{7, 0, Global(0, 0)}, {7, 1, Global(9, 3)}, {6, 2, Global(4, 2)}});
    MakeLevel("Resize B", {kTestSet}, {{7, 5, Global(9, 0)}});
    ASSERT_NE(OpenOnTestSet("Resize A"), nullptr);
    OpenPieceSetWindow();
    ASSERT_NE(psetWIND, nullptr);
    const std::string other = ReadFile(LevelPath("Resize B"));
    DragThumb(10, 4, 12, 6);
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    RunResize();

    EXPECT_EQ(DialogsSaying(kShrinkQuestion), 0);
    StoredSet stored(false);
    ASSERT_NE(stored.set, nullptr);
    ASSERT_EQ(stored.set->PiecesH(), 12);
    ASSERT_EQ(stored.set->PiecesV(), 6);
    for (int row = 0; row < 6; ++row)
        for (int column = 0; column < 12; ++column) {
            const Piece& p = stored.set->piece[UInt32(row * 12 + column)];
            const bool old = column < 10 && row < 4;
            EXPECT_EQ(p.mask, old ? row * 10 + column : 0) << column << "," << row;
            EXPECT_EQ(p.prop, old ? 1 : 0) << column << "," << row;
            if (old) {
                EXPECT_EQ(p.layer, 7) << column << "," << row;
            }
        }
    EXPECT_EQ(PngSize(PictFile()), (std::pair<int, int>{12 * kPiece, 6 * kPiece}));
    for (auto [column, row] : {std::pair{0, 0}, {9, 3}, {4, 2}})
        EXPECT_EQ(PngPixel(PictFile(), column * kPiece + 5, row * kPiece + 7),
                  Through16(PieceColour(column, row)));
    for (auto [column, row] : {std::pair{10, 0}, {11, 3}, {0, 4}, {11, 5}})
        EXPECT_EQ(PngPixel(PictFile(), column * kPiece + 5, row * kPiece + 7), 0xFFFFFFu)
            << column << "," << row;
    EXPECT_EQ(ReadFile(LevelPath("Resize B")), other) << "no level is stripped";
    EXPECT_EQ(Holding("Resize A", {Global(0, 0), Global(9, 3), Global(4, 2)}), 3);

    ASSERT_NE(psetWIND, nullptr);
    const NQPRect port = NQP_GetWindowPortBounds(PlatformWindow(psetWIND));
    EXPECT_EQ(port.right - port.left, 12 * 24);
    EXPECT_EQ(port.bottom - port.top, 6 * 24);
}

TEST_F(ResizeWindow, ShrinkingAsksThenStripsTheLostPiecesFromTheLevelsNamingTheSet)
{
    MakeLevel("Resize A", {kTestSet}, {{7, 0, Global(8, 0)}, {7, 1, Global(9, 3)}, {6, 2, Global(2, 1)}});
    MakeLevel("Resize B", {"Garden Bricks", kTestSet}, {{5, 9, Global(8, 2)}});
    MakeLevel("Not Naming", {"Garden Bricks"}, {{7, 3, Global(9, 0)}});
    ASSERT_NE(OpenOnTestSet("Resize A"), nullptr);
    const std::string untouched = ReadFile(LevelPath("Not Naming"));

    // Declined, nothing changes; accepted, the set shrinks.
    for (OSType answer : {FourCC("not!"), FourCC("ok  ")}) {
        NQP_ResponderClear();
        DragThumb(10, 4, 8, 4);
        NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
        NQP_ResponderQueue(PressCommand(answer));
        RunResize();
        EXPECT_EQ(DialogsSaying(kShrinkQuestion), 1);
        StoredSet stored(false);
        ASSERT_NE(stored.set, nullptr);
        EXPECT_EQ(stored.set->PiecesH(), answer == FourCC("ok  ") ? 8 : 10);
        EXPECT_EQ(stored.set->PiecesV(), 4);
    }
    EXPECT_EQ(Holding("Resize A", {Global(8, 0), Global(9, 3)}), 0);
    EXPECT_EQ(Holding("Resize A", {Global(2, 1)}), 1);
    EXPECT_EQ(Holding("Resize B", {Global(8, 2)}), 0);
    EXPECT_EQ(ReadFile(LevelPath("Not Naming")), untouched);
    // The open level was read again.
    ASSERT_NE(levelEDIT, nullptr);
    EXPECT_EQ(levelEDIT->level->piece[7][0], 0);
}

TEST_F(ResizeWindow, GrowingOneWayAndShrinkingTheOtherAsksStripsAndXesTheNewPieces)
{
    MakeLevel("Resize A", {kTestSet}, {{7, 0, Global(3, 3)}, {7, 1, Global(3, 2)}});
    ASSERT_NE(OpenOnTestSet("Resize A"), nullptr);
    DragThumb(10, 4, 12, 3);
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    RunResize();
    EXPECT_EQ(DialogsSaying(kShrinkQuestion), 1);
    StoredSet stored(false);
    ASSERT_NE(stored.set, nullptr);
    ASSERT_EQ(stored.set->PiecesH(), 12);
    ASSERT_EQ(stored.set->PiecesV(), 3);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(stored.set->piece[UInt32(row * 12 + 9)].mask, row * 10 + 9);
        EXPECT_EQ(stored.set->piece[UInt32(row * 12 + 10)].mask, 0);
        EXPECT_EQ(stored.set->piece[UInt32(row * 12 + 11)].prop, 0);
    }
    EXPECT_EQ(PngPixel(PictFile(), 10 * kPiece + 3, 2 * kPiece + 3), 0xFFFFFFu);
    EXPECT_EQ(Holding("Resize A", {Global(3, 3)}), 0);
    EXPECT_EQ(Holding("Resize A", {Global(3, 2)}), 1);
}

TEST_F(ResizeWindow, ABuiltInSetIsRefusedBeforeAnythingOpens)
{
    MakeLevel("Resize A", {"Basic Stamps", kTestSet}, {});
    ASSERT_NE(Open("Resize A"), nullptr);
    editor->ChoosePieceSet(0, 1);
    ASSERT_EQ(std::string(Str(level->psetName[0])), "Basic Stamps");
    const std::string setFolder = mainLevelsFILE + "/Piece Sets";
    // The built-in alert shows once a run; an OK is there for it.
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    RunResize();
    for (const NQPDialogRecord& r : NQP_ResponderRecords())
        EXPECT_NE(r.name, "Resize Piece Set");
    NQP_ResponderClear();
}

TEST_F(ResizeWindow, AFailedWriteOfTheSetStopsTheResizeBeforeAnythingElseIsWritten)
{
    MakeLevel("Resize A", {kTestSet}, {{7, 0, Global(9, 0)}});
    MakeLevel("Resize B", {kTestSet}, {{7, 1, Global(9, 1)}});
    ASSERT_NE(OpenOnTestSet("Resize A"), nullptr);
    const std::string a = ReadFile(LevelPath("Resize A")), b = ReadFile(LevelPath("Resize B"));
    const std::string pict = ReadFile(PictFile()), before = ReadFile(SetFile());
    // A folder where the set's file goes: the write cannot replace it.
    DragThumb(10, 4, 8, 4);
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    NQP_ResponderQueue(PressCommand(FourCC("ok  "))); // the shrink question
    // While the failure is shown, the set's old file comes back.
    static std::string setFile, setBytes;
    setFile = SetFile();
    fs::remove(setFile);
    WriteFile(setFile, before);
    fs::rename(setFile, setFile + ".kept");
    fs::create_directory(setFile);
    NQP_ResponderQueue(Call([](NQPWindow*) {
        fs::remove_all(setFile);
        fs::rename(setFile + ".kept", setFile);
    }));
    NQP_ResponderQueue(PressCommand(FourCC("ok  "))); // the failure
    RunResize();
    // One error, the engine's own for the file it could not open.
    int errors = 0;
    for (const NQPDialogRecord& r : NQP_ResponderRecords())
        errors += r.name == "Error";
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(DialogsSaying("The piece set file \""), 1);
    EXPECT_EQ(ReadFile(PictFile()), pict);
    EXPECT_EQ(ReadFile(LevelPath("Resize A")), a);
    EXPECT_EQ(ReadFile(LevelPath("Resize B")), b);
    EXPECT_EQ(ReadFile(SetFile()), before);
    // The open level was read again: its set is the one on disk.
    ASSERT_NE(levelEDIT, nullptr);
    EXPECT_EQ(levelEDIT->PiecesH(), 10);
    EXPECT_EQ(levelEDIT->level->piece[7][0], Global(9, 0));
}

// Each piece's terrain marks go with the piece to its place in the grid the
// set is resized to (a piece's place in its set is its row times the set's
// columns plus its column); the marks of a piece cut away go with it.
TEST_F(ResizeWindow, TerrainMarksGoWithTheirPiecesToTheNewGrid)
{
    // Pieces (column, row) marked, each with a weight of its own to tell it by.
    const std::vector<std::pair<int, int>> marked = {{0, 0}, {9, 3}, {4, 2}, {8, 1}};
    struct Case
    {
        int columns, rows;
        std::map<UInt16, UInt16> weightAt; // the place in the set after the resize, the weight there
    };
    for (const Case& c :
         {Case{12, 6, {{0, 100}, {45, 193}, {28, 142}, {20, 181}}}, Case{8, 4, {{0, 100}, {20, 142}}}}) {
        SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows));
        NQP_ResponderClear();
        WriteTestSet(10, 4);
        TerrainSet marks;
        marks.terrains.push_back({"moss", 40, 160, 60});
        for (const auto& [column, row] : marked) {
            PieceMarks m;
            m.at[kSpotMiddle] = 1;
            m.weight = UInt16(100 + column * 10 + row);
            marks.marks[UInt16(row * 10 + column)] = m;
        }
        ASSERT_EQ(SaveTerrains(PieceSetsFolder(), kTestSet, marks), 0);
        // Written as another program writes them: the editor reads them afresh.
        ForgetTerrains();
        MakeLevel("Resize A", {kTestSet}, {});
        ASSERT_NE(OpenOnTestSet("Resize A"), nullptr);
        DragThumb(10, 4, c.columns, c.rows);
        NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
        if (c.columns < 10)
            NQP_ResponderQueue(PressCommand(FourCC("ok  "))); // the question of the lost pieces
        RunResize();
        EXPECT_EQ(NQP_ResponderPending(), 0);
        StoredSet stored(false);
        ASSERT_NE(stored.set, nullptr);
        ASSERT_EQ(stored.set->PiecesH(), c.columns);
        TerrainSet after;
        std::string fault;
        ASSERT_EQ(LoadTerrains(PieceSetsFolder(), kTestSet, &after, &fault), 0) << fault;
        std::map<UInt16, UInt16> weightAt;
        for (const auto& [piece, m] : after.marks)
            weightAt[piece] = m.weight;
        EXPECT_EQ(weightAt, c.weightAt);
        CloseAllLevelWindows();
    }
    // No marks left for the cases after this one.
    EXPECT_EQ(SaveTerrains(PieceSetsFolder(), kTestSet, TerrainSet()), 0);
}

} // namespace

// A level made and worked by keys alone, as a designer without a pointer
// works it: K puts the view in keyboard mode with its cell cursor, F6 gives
// the keyboard to the pieces palette and back, the arrows move the cursor or
// the palette's highlighted piece, Return picks a piece, Space stamps, Shift
// and the arrows select, Alt and the arrows move the selection. No pointer
// event is sent; the level is saved with its key and read back from disk.
#include "FieldKit.h"

#include <string>
#include <vector>

#include "Commands.h"
#include "LevelEditorApp.h"
#include "LevelFill.h"
#include "LevelRegion.h"
#include "NQP_Accessible.h"
#include "NQP_Alert.h"
#include "NQP_Testing.h"

#include <QAccessible>
#include <QWidget>

namespace editortest {
namespace {

// The names a reader hears the image wells of a dialog by.
void CollectWellNames(NQPControl* parent, std::vector<std::string>* names)
{
    for (int i = 1; i <= NQP_CountSubControls(parent); ++i) {
        NQPControl* c = NQP_IndexedSubControl(parent, i);
        if (NQP_ControlKind(c) == kNQPImageWell)
            names->push_back(NQP_ControlWidget(c)->accessibleName().toStdString());
        CollectWellNames(c, names);
    }
}
std::vector<std::string> wellNames;

constexpr const char* kTrail = "Keyboard Trail";

// The test run's request, in place of starting the game.
std::string testRunLevel;
OSErr RecordTestRun(const unsigned char*, const unsigned char* level)
{
    testRunLevel.assign(reinterpret_cast<const char*>(level + 1), level[0]);
    return 0;
}

class CellCursor : public Field
{
  protected:
    void TearDown() override
    {
        fillMODE = FillMode::kNone;
        testRunPROC = savedTestRun;
        Field::TearDown();
        std::error_code ignored;
        std::filesystem::remove(std::string(levelsFILE) + "/" + kTrail + ".plist", ignored);
    }

    // The slot of the level's set that holds `piece`; -1 for none.
    static SInt8 SlotOf(UInt16 piece)
    {
        const SInt8 slot = levelEDIT->level->psetTable[piece];
        return slot < levelEDIT->level->NumPieceSets() ? slot : SInt8(-1);
    }

    // The first placeable piece of `layer` in the level's sets; 0 for none.
    static UInt16 PieceOfLayer(SInt8 layer)
    {
        Level* level = levelEDIT->level;
        for (SInt16 s = 0; s < level->NumPieceSets(); ++s) {
            PieceSet* set = level->pset[UInt32(s)];
            for (SInt32 k = 0; set && k < set->NumPieces(); ++k)
                if (set->Layer(UInt16(k)) == layer && level->propTable[set->GlobalPiece(UInt16(k))] != 0)
                    return set->GlobalPiece(UInt16(k));
        }
        return 0;
    }

    // F6 from the level window: the palette holds the keyboard.
    ::testing::AssertionResult ToPalette()
    {
        if (auto r = Key("F6", Qt::Key_F6); !r) return r;
        if (!psetWIND) return ::testing::AssertionFailure() << "F6 opened no palette";
        if (!HoldsKeyboard(PlatformWindow(psetWIND)))
            return ::testing::AssertionFailure() << "F6 did not give the palette the keyboard";
        return ::testing::AssertionSuccess();
    }

    // F6 from the palette: the level window holds the keyboard again.
    ::testing::AssertionResult ToLevel()
    {
        if (auto r = Key("F6", Qt::Key_F6); !r) return r;
        if (!HoldsKeyboard(PlatformWindow(levelEDIT->window)))
            return ::testing::AssertionFailure() << "F6 did not give the keyboard back to the level";
        return ::testing::AssertionSuccess();
    }

    // The piece chosen by keys: its set made current with ] and [, F6, the
    // arrows from the highlighted piece to it, Return, and F6 back. The
    // palette's focused part is named as the palette names the piece.
    ::testing::AssertionResult PickByKeys(UInt16 piece)
    {
        const SInt8 slot = SlotOf(piece);
        if (slot < 0) return ::testing::AssertionFailure() << "no set of the level holds piece " << piece;
        for (int tries = 0; levelEDIT->curPset != slot && tries < 10; ++tries) {
            const bool next = levelEDIT->curPset < slot;
            if (auto r = Key(next ? "bracketright" : "bracketleft",
                             next ? Qt::Key_BracketRight : Qt::Key_BracketLeft);
                !r)
                return r;
        }
        if (levelEDIT->curPset != slot)
            return ::testing::AssertionFailure() << "] and [ did not reach set " << int(slot);
        if (auto r = ToPalette(); !r) return r;
        PieceSet* set = levelEDIT->level->pset[UInt32(slot)];
        const SInt32 index = set->LocalPiece(piece), columns = set->PiecesH();
        const SInt32 dx = index % columns - levelEDIT->paletteColumn,
                     dy = index / columns - levelEDIT->paletteRow;
        std::string keys = Times(dx < 0 ? "Left" : "Right", size_t(std::abs(dx))) +
                           Times(dy < 0 ? "Up" : "Down", size_t(std::abs(dy))) + " Return";
        if (auto r = Key(keys, Qt::Key_Return); !r) return r;
        if (levelEDIT->pieceBuff[0] != long(piece))
            return ::testing::AssertionFailure()
                   << "Return put " << levelEDIT->pieceBuff[0] << " in the brush, not " << piece;
        const std::vector<NQPAccessiblePart>& parts = NQP_AccessibleParts(PlatformWindow(psetWIND));
        std::string focused;
        for (const NQPAccessiblePart& p : parts)
            if (p.focused) focused = p.name;
        if (focused != PaletteCellName(set, index))
            return ::testing::AssertionFailure()
                   << "a reader is told \"" << focused << "\", not \"" << PaletteCellName(set, index) << "\"";
        return ToLevel();
    }

    // The cursor's cell is wholly in the view.
    static bool CursorInView()
    {
        const LevelView view = ViewOf(*levelEDIT);
        const Rect r = view.CellRect(levelEDIT->cursorColumn, levelEDIT->cursorRow);
        return r.left >= view.left && r.top >= view.top && r.right <= view.left + view.width &&
               r.bottom <= view.top + view.height;
    }

    // What a reader is told of the level view.
    static std::string Told() { return ViewTold(levelEDIT->window); }

    // The field in keyboard mode with the first of three pieces of its
    // current layer in the brush.
    ::testing::AssertionResult KeyboardField(std::vector<UInt16>* p)
    {
        if (!OpenLevel(kField)) return ::testing::AssertionFailure() << "the field did not open";
        if (auto r = ChoosePieces(p); !r) return r;
        if (auto r = Key("k", Qt::Key_K); !r) return r;
        Brush({(*p)[0]}, 1);
        return ::testing::AssertionSuccess();
    }

    OSErr (*savedTestRun)(const unsigned char*, const unsigned char*) = testRunPROC;
};

// From a level window, Ctrl+N makes a level by its typed name; pieces of two
// layers and the hero start are placed with the cursor and the palette's
// keys, each stamp one step; Ctrl+S saves it (the levels checker passes on
// the file) and Ctrl+R test-runs it.
TEST_F(CellCursor, ALevelIsMadeSavedAndTestRunByKeysAlone)
{
    ASSERT_NE(OpenLevel(kField), nullptr);
    // The New Level dialog opens on its name field: the name typed, Return.
    NQP_ResponderClear();
    NQP_ResponderQueue(act::Call([](NQPWindow* w) {
        WaitUntilMapped(w);
        if (!HoldsKeyboard(w) || !Type("K e y b o a r d space T r a i l Return", Qt::Key_Return).empty())
            NQP_ResponderQueue(act::Press(FourCC("not!")));
    }));
    // Then the level's piece sets: Return takes those offered.
    NQP_ResponderQueue(act::Call([](NQPWindow* w) {
        WaitUntilMapped(w);
        if (!HoldsKeyboard(w) || !Type("Return", Qt::Key_Return).empty())
            NQP_ResponderQueue(act::Press(FourCC("not!")));
    }));
    ASSERT_TRUE(Key("ctrl+n", Qt::Key_Control));
    ASSERT_TRUE(WaitFor([] {
        Passes(1);
        return levelEDIT && std::string(reinterpret_cast<const char*>(levelEDIT->level->name + 1),
                                        levelEDIT->level->name[0]) == kTrail;
    })) << "Ctrl+N made no level named by the keys";
    written.push_back(kTrail);
    ASSERT_TRUE(HoldsKeyboard(PlatformWindow(levelEDIT->window)));

    ASSERT_TRUE(Key("k", Qt::Key_K));
    ASSERT_TRUE(levelEDIT->keyboardMode) << "K did not put the view in keyboard mode";
    ASSERT_TRUE(CursorInView());

    struct Placed
    {
        SInt8 layer;
        UInt16 piece;
        SInt32 column, row;
    };
    std::vector<Placed> placed;
    for (SInt8 layer = 0; layer < 8 && placed.size() < 2; ++layer) {
        const UInt16 piece = PieceOfLayer(layer);
        if (!piece) continue;
        placed.push_back({layer, piece, 3 + SInt32(placed.size()) * 2, 5});
    }
    ASSERT_EQ(placed.size(), 2u) << "the new level's sets have no placeable pieces on two layers";
    // Without its hero start the level is not saved, and the alert names
    // the missing marker in words where it shows its picture.
    wellNames.clear();
    NQP_ResponderClear();
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    NQP_ResponderQueue(act::Call([](NQPWindow* w) {
        if (ControlRef root = GetRootControl(EngineWindow(w)))
            CollectWellNames(PlatformControl(root), &wellNames);
        NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    }));
    ASSERT_TRUE(Key("ctrl+s", Qt::Key_Control));
    EXPECT_NE(levelEDIT->changed, 0);
    ASSERT_EQ(wellNames.size(), 1u) << "the alert shows no piece";
    EXPECT_TRUE(wellNames[0].rfind("Hero", 0) == 0 && wellNames[0].find(", Stamps") != std::string::npos)
        << "a reader hears the missing marker as \"" << wellNames[0] << "\"";
    placed.push_back({8, kHeroStart, 6, 9});
    for (const Placed& p : placed) {
        SCOPED_TRACE("piece " + std::to_string(p.piece));
        ASSERT_TRUE(PickByKeys(p.piece));
        EXPECT_EQ(levelEDIT->layer, p.layer) << "the piece's layer is not current";
        ASSERT_TRUE(CursorTo(p.column, p.row));
        const UInt32 before = levelEDIT->editGeneration;
        ASSERT_TRUE(Key("space", Qt::Key_Space));
        EXPECT_NE(levelEDIT->editGeneration, before) << "Space stamped nothing";
        EXPECT_EQ(levelEDIT->history.UndoName(), "Stamp");
        EXPECT_EQ((*levelEDIT->level)(SInt16(p.column), SInt16(p.row), p.layer), p.piece);
    }

    std::unique_ptr<Level> disk = SaveAndRead(kTrail);
    ASSERT_TRUE(disk);
    for (const Placed& p : placed)
        EXPECT_EQ((*disk)(SInt16(p.column), SInt16(p.row), p.layer), p.piece) << "layer " << int(p.layer);

    testRunLevel.clear();
    testRunPROC = RecordTestRun;
    NQP_ResponderClear();
    ASSERT_TRUE(Key("ctrl+r", Qt::Key_Control));
    EXPECT_EQ(testRunLevel, kTrail) << "Ctrl+R did not test-run the level";
    EXPECT_TRUE(NQP_ResponderRecords().empty())
        << "the test run was refused: " << NQP_ResponderRecords()[0].texts[0];

    // Escape leaves keyboard mode.
    ASSERT_TRUE(Key("Escape", Qt::Key_Escape));
    EXPECT_FALSE(levelEDIT->keyboardMode);
}

// A block selected from the cursor with Shift and the arrows is moved with
// Alt and the arrows and box-filled with Space, each one step that Ctrl+Z
// takes back; Ctrl and the arrows move the cursor a room at a time, the view
// following it at a quarter of full size too.
TEST_F(CellCursor, ASelectionMadeByKeysIsMovedFilledAndUndone)
{
    std::vector<UInt16> p;
    ASSERT_NE(OpenLevel(kField), nullptr);
    ASSERT_TRUE(ChoosePieces(&p));
    const SInt8 layer = levelEDIT->layer;
    ASSERT_TRUE(Key("k", Qt::Key_K));
    ASSERT_TRUE(levelEDIT->keyboardMode);

    // Two pieces stamped side by side at 3,3 and 4,3.
    Brush({p[0]}, 1);
    ASSERT_TRUE(CursorTo(3, 3));
    ASSERT_TRUE(Key("space Right space", Qt::Key_Space));
    std::vector<UInt16> stamped(size_t(kFieldWidth * kFieldHeight), 0);
    stamped[size_t(3 * kFieldWidth + 3)] = stamped[size_t(3 * kFieldWidth + 4)] = p[0];
    ASSERT_EQ(Memory(layer), stamped);

    // Selected from 3,3 to 4,4.
    ASSERT_TRUE(CursorTo(3, 3));
    ASSERT_TRUE(Key("shift+Right shift+Down", Qt::Key_Down));
    const CellRect s = levelEDIT->selection;
    EXPECT_TRUE(s.left == 3 && s.top == 3 && s.right == 5 && s.bottom == 5)
        << s.left << "," << s.top << " - " << s.right << "," << s.bottom;

    // Moved two columns right, a step each.
    ASSERT_TRUE(Key("alt+Right alt+Right", Qt::Key_Right));
    EXPECT_EQ(levelEDIT->history.UndoName(), "Move Cells");
    std::vector<UInt16> moved(size_t(kFieldWidth * kFieldHeight), 0);
    moved[size_t(3 * kFieldWidth + 5)] = moved[size_t(3 * kFieldWidth + 6)] = p[0];
    EXPECT_EQ(Memory(layer), moved);
    EXPECT_EQ(levelEDIT->selection.left, 5);

    // Box Fill over the selection with the second piece.
    Brush({p[1]}, 1);
    ASSERT_TRUE(Key("ctrl+b", Qt::Key_Control));
    ASSERT_EQ(fillMODE, FillMode::kBox);
    ASSERT_TRUE(Key("space", Qt::Key_Space));
    EXPECT_EQ(levelEDIT->history.UndoName(), "Fill");
    std::vector<UInt16> filled(size_t(kFieldWidth * kFieldHeight), 0);
    for (SInt32 r = 3; r < 5; ++r)
        for (SInt32 c = 5; c < 7; ++c)
            filled[size_t(r * kFieldWidth + c)] = p[1];
    EXPECT_EQ(Memory(layer), filled);

    // The fill and the two moves are taken back one by one.
    ASSERT_TRUE(Key("ctrl+z", Qt::Key_Control));
    EXPECT_EQ(Memory(layer), moved);
    ASSERT_TRUE(Key("ctrl+z ctrl+z", Qt::Key_Control));
    EXPECT_EQ(Memory(layer), stamped);
    EXPECT_EQ(Saved(layer), stamped);

    // Escape drops the selection first, and keyboard mode stays.
    ASSERT_TRUE(Key("Escape", Qt::Key_Escape));
    EXPECT_TRUE(levelEDIT->selection.Empty());
    EXPECT_TRUE(levelEDIT->keyboardMode);

    // Delete erases the cursor's cell, P picks up there, and with cells
    // selected Backspace deletes them; each a step Ctrl+Z takes back.
    ASSERT_TRUE(CursorTo(4, 3));
    ASSERT_TRUE(Key("Delete", Qt::Key_Delete));
    EXPECT_EQ(levelEDIT->history.UndoName(), "Erase");
    std::vector<UInt16> erased = stamped;
    erased[size_t(3 * kFieldWidth + 4)] = 0;
    EXPECT_EQ(Memory(layer), erased);
    ASSERT_TRUE(CursorTo(3, 3));
    levelEDIT->ClearBuffer();
    ASSERT_TRUE(Key("p", Qt::Key_P));
    EXPECT_EQ(levelEDIT->pieceBuff[0], long(p[0])) << "P did not pick up at the cursor";
    ASSERT_TRUE(Key("shift+Left BackSpace", Qt::Key_Backspace));
    EXPECT_EQ(levelEDIT->history.UndoName(), "Delete Cells");
    EXPECT_EQ(Memory(layer), std::vector<UInt16>(size_t(kFieldWidth * kFieldHeight), 0));
    ASSERT_TRUE(Key("ctrl+z ctrl+z", Qt::Key_Control));
    EXPECT_EQ(Memory(layer), stamped);
    ASSERT_TRUE(Key("Escape", Qt::Key_Escape));

    // A room at a time, at full size and at a quarter of it: the view follows.
    for (const char* zoom : {"", "ctrl+minus ctrl+minus"}) {
        SCOPED_TRACE(*zoom ? "at 1/4" : "at full size");
        if (*zoom) {
            ASSERT_TRUE(Key(zoom, Qt::Key_Control));
        }
        ASSERT_TRUE(CursorTo(0, 0));
        ASSERT_TRUE(Key("ctrl+Right ctrl+Right ctrl+Right ctrl+Down ctrl+Down ctrl+Down", Qt::Key_Control));
        EXPECT_EQ(levelEDIT->cursorColumn, 60);
        EXPECT_EQ(levelEDIT->cursorRow, 42);
        EXPECT_TRUE(CursorInView()) << "the cursor left the view";
    }
}

std::string StatusWords()
{
    QAccessibleInterface* bar = LevelStatusBar(levelEDIT->window);
    return bar ? bar->text(QAccessible::Name).toStdString() : std::string("(no status bar)");
}

// The words of the pieces the field's sets give, as a designer meets them:
// the first layer with three placeable pieces is Scenery, and its first
// piece lies in the middle of the set "Basic Stuff".
constexpr UInt16 kSceneryPiece = 3102;
const std::string kSceneryWords = "Piece 250 of the set \"Basic Stuff\", Scenery";

// The level view tells a reader, in words, the scale, the current layer and
// whether it is locked, the cursor's cell and room with each piece there and
// its layer, what Space does, the brush, the selection, and which placement
// of a found piece Find Next brought into view and where.
TEST_F(CellCursor, TheViewTellsAReaderWhereItIs)
{
    std::vector<UInt16> p;
    ASSERT_TRUE(KeyboardField(&p));
    ASSERT_EQ(p[0], kSceneryPiece) << "the sample's sets changed: the words below name another piece";
    ASSERT_EQ(levelEDIT->layer, 0);
    // Three placements, in three rooms of two room rows.
    const SInt32 cells[][2] = {{25, 16}, {5, 5}, {8, 5}};
    for (const auto& c : cells) {
        ASSERT_TRUE(CursorTo(c[0], c[1]));
        ASSERT_TRUE(Key("space", Qt::Key_Space));
    }
    struct Case
    {
        const char* keys;
        int last;
        std::vector<std::string> says;
    };
    const Case cases[] = {
        {"Left Left Left",
         Qt::Key_Left,
         {"1:1, layer Scenery; tool: Stamp; cursor at cell 5, 5 in room 0, 0: " + kSceneryWords +
          "; showing cells 5, 3 to 24, 16; brush: " + kSceneryWords}},
        {"Down", Qt::Key_Down, {"; cursor at cell 5, 6 in room 0, 0: empty; showing"}},
        {"ctrl+Right", Qt::Key_Control, {"; cursor at cell 25, 6 in room 1, 0: empty"}},
        {"ctrl+Down", Qt::Key_Control, {"; cursor at cell 25, 20 in room 1, 1: empty"}},
        {"ctrl+Down", Qt::Key_Control, {"; cursor at cell 25, 34 in room 1, 2: empty"}},
        {"ctrl+Up ctrl+Up Down Down", Qt::Key_Down, {"; cursor at cell 25, 8 in room 1, 0: empty"}},
        {"ctrl+l", Qt::Key_Control, {"1:1, layer Scenery (locked); tool: Stamp; cursor at cell 25, 8"}},
        // Wider than tall, then taller than wide.
        {"ctrl+l shift+Right shift+Right shift+Down",
         Qt::Key_Down,
         {"1:1, layer Scenery; tool: Stamp; cursor at cell 27, 9 in room 1, 0",
          "; selected cells 25, 8 to 27, 9 (3 x 2)"}},
        {"Escape Left shift+Down shift+Down shift+Down shift+Right",
         Qt::Key_Right,
         {"; selected cells 26, 9 to 27, 12 (2 x 4)"}},
        {"shift+Down shift+Down", Qt::Key_Down, {"; selected cells 26, 9 to 27, 14 (2 x 6)"}},
        // Ctrl and Shift: a room at a time.
        {"ctrl+shift+Right ctrl+shift+Down",
         Qt::Key_Control,
         {"; cursor at cell 47, 28 in room 2, 2", "; selected cells 26, 9 to 47, 28 (22 x 20)"}},
        // Past the level's edge the cursor stays, and that is said.
        {"Escape Home ctrl+Up ctrl+Up ctrl+Up",
         Qt::Key_Control,
         {"; cursor at cell 47, 0 in room 2, 0: empty; showing", "; at the level's top edge"}},
        {"ctrl+Left ctrl+Left Left Left Left Left Left Left Left",
         Qt::Key_Left,
         {"; cursor at cell 0, 0 in room 0, 0: empty; showing"}},
        {"Left", Qt::Key_Left, {"; cursor at cell 0, 0 in room 0, 0", "; at the level's left edge"}},
        {"Up", Qt::Key_Up, {"; cursor at cell 0, 0 in room 0, 0", "; at the level's top edge"}},
        {"Down", Qt::Key_Down, {"; cursor at cell 0, 1 in room 0, 0: empty; showing"}},
        {"ctrl+minus", Qt::Key_Control, {"1/2, layer Scenery; tool: Stamp; cursor at cell 0, 1"}},
        {"Home", Qt::Key_Home, {"showing cells 0, 0 to 39, 27"}},
        {"Next", Qt::Key_PageDown, {"showing cells 30, 0 to 69, 27"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        const int beeps = NQP_BeepCount();
        ASSERT_TRUE(Key(c.keys, c.last));
        for (const std::string& words : c.says)
            EXPECT_NE(Told().find(words), std::string::npos) << "told \"" << Told() << "\"";
        // An arrow that cannot go on beeps, and only that.
        const bool stopped = c.says.back().find(" edge") != std::string::npos;
        EXPECT_EQ(NQP_BeepCount() - beeps, stopped ? 1 : 0);
    }
    EXPECT_EQ(Told().find("(locked)"), std::string::npos) << Told();
    EXPECT_EQ(Told().find("edge"), std::string::npos) << "an edge left behind is still told: " << Told();

    // Find Next from the brush's piece: an alert tells the count, then each
    // Ctrl+G the placement shown, in reading order, with the cursor on it.
    NQP_ResponderClear();
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    ASSERT_TRUE(Key("ctrl+g", Qt::Key_Control));
    struct Found
    {
        const char* keys;
        SInt32 column, row;
        std::string says;
    };
    const Found found[] = {
        {"", 5, 5, "; placement 1 of 3 of " + kSceneryWords + " at cell 5, 5"},
        {"ctrl+g ctrl+g", 25, 16, "; placement 3 of 3 of " + kSceneryWords + " at cell 25, 16"},
        {"ctrl+shift+g", 8, 5, "; placement 2 of 3 of " + kSceneryWords + " at cell 8, 5"},
    };
    for (const Found& f : found) {
        SCOPED_TRACE(f.keys);
        if (*f.keys) {
            ASSERT_TRUE(Key(f.keys, Qt::Key_Control));
        }
        EXPECT_NE(Told().find(f.says), std::string::npos) << Told();
        const std::string cursor = "1/2, layer Scenery; tool: Stamp; cursor at cell " +
                                   std::to_string(f.column) + ", " + std::to_string(f.row);
        EXPECT_EQ(Told().rfind(cursor, 0), 0u) << Told();
        EXPECT_EQ(levelEDIT->cursorColumn, f.column);
        EXPECT_EQ(levelEDIT->cursorRow, f.row);
    }
    // Space at the found placement acts there: the placement's piece erased
    // by Delete, and the count no longer said of a level that changed.
    ASSERT_TRUE(Key("Delete", Qt::Key_Delete));
    EXPECT_EQ((*levelEDIT->level)(8, 5, 0), 0) << "Delete did not act on the placement found";
    EXPECT_EQ(Told().find("; placement "), std::string::npos) << "the count outlived the change: " << Told();
    ASSERT_TRUE(Key("ctrl+g", Qt::Key_Control));
    EXPECT_NE(Told().find("; placement 2 of 2 of " + kSceneryWords + " at cell 25, 16"), std::string::npos)
        << Told();
}

// At every scale, from 1:1 to a pixel a cell, the cursor goes round the
// field's four corners and along its four edges: an arrow past an edge
// leaves it on the level's last cell that way, in view, beeps and says which
// edge stopped it. The field is 70 x 50 cells, rooms 20 x 14.
TEST_F(CellCursor, TheCursorStopsAtEveryEdgeAndCornerAtEveryScale)
{
    std::vector<UInt16> p;
    ASSERT_TRUE(KeyboardField(&p));
    ASSERT_TRUE(Key(Times("ctrl+Left", 4) + Times("ctrl+Up", 4), Qt::Key_Control));
    ASSERT_TRUE(levelEDIT->cursorColumn == 0 && levelEDIT->cursorRow == 0);
    struct Case
    {
        const char* where;
        std::string keys;
        int last;
        SInt32 column, row;
        const char* cell; // as told: the cell and its room
        const char* edge;
        int beeps; // the arrows that went nowhere
    };
    const Case cases[] = {
        {"top-left corner", "Left Up", Qt::Key_Up, 0, 0, "0, 0 in room 0, 0", "top", 2},
        {"top edge", "ctrl+Right Up", Qt::Key_Up, 20, 0, "20, 0 in room 1, 0", "top", 1},
        {"top-right corner", Times("ctrl+Right", 3) + " Right Up", Qt::Key_Up, 69, 0, "69, 0 in room 3, 0",
         "top", 2},
        {"right edge", "ctrl+Down Right", Qt::Key_Right, 69, 14, "69, 14 in room 3, 1", "right", 1},
        {"right edge, by a room", "ctrl+Right", Qt::Key_Control, 69, 14, "69, 14 in room 3, 1", "right", 1},
        {"bottom-right corner", Times("ctrl+Down", 3) + " Right Down", Qt::Key_Down, 69, 49,
         "69, 49 in room 3, 3", "bottom", 2},
        {"bottom edge", "ctrl+Left Down", Qt::Key_Down, 49, 49, "49, 49 in room 2, 3", "bottom", 1},
        {"bottom-left corner", Times("ctrl+Left", 3) + " Left Down", Qt::Key_Down, 0, 49,
         "0, 49 in room 0, 3", "bottom", 2},
        {"left edge", "ctrl+Up Left", Qt::Key_Left, 0, 35, "0, 35 in room 0, 2", "left", 1},
        {"top-left corner, by rooms", Times("ctrl+Up", 3), Qt::Key_Control, 0, 0, "0, 0 in room 0, 0", "top",
         0},
    };
    const struct
    {
        SInt32 divisor;
        const char* said;
    } scales[] = {{1, "1:1"}, {2, "1/2"}, {4, "1/4"}, {8, "1/8"}, {16, "1/16"}, {32, "1/32"}};
    for (const auto& scale : scales) {
        SCOPED_TRACE(scale.said);
        if (scale.divisor > 1) {
            ASSERT_TRUE(Key("ctrl+minus", Qt::Key_Control));
        }
        ASSERT_EQ(levelEDIT->viewDivisor, scale.divisor);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.where);
            const int beeps = NQP_BeepCount();
            ASSERT_TRUE(Key(c.keys, c.last));
            EXPECT_EQ(levelEDIT->cursorColumn, c.column);
            EXPECT_EQ(levelEDIT->cursorRow, c.row);
            EXPECT_TRUE(CursorInView()) << "the cursor's cell is out of the view";
            const std::string told = Told();
            EXPECT_EQ(told.rfind(std::string(scale.said) + ", layer ", 0), 0u) << told;
            EXPECT_NE(told.find(std::string("; cursor at cell ") + c.cell + ": "), std::string::npos) << told;
            EXPECT_NE(told.find(std::string("; at the level's ") + c.edge + " edge"), std::string::npos)
                << told;
            EXPECT_EQ(NQP_BeepCount() - beeps, c.beeps);
        }
    }
}

// Each piece is told by its own name in the strip and the view's words, at
// the start, in the middle and at the end of its set and of the level's
// pieces, in every room row: the first piece of the second set follows the
// last of the first's palette row, and the first of a set's second palette
// row follows numbers no set holds. P takes a piece into the brush, which is
// said, and Find names it alike.
TEST_F(CellCursor, EachPieceIsToldByItsOwnNameWhereverItLies)
{
    struct Placed
    {
        SInt32 column, row;
        SInt8 layer;
        UInt16 piece;
    };
    const Placed placed[] = {
        {0, 0, 8, 1},     {19, 13, 8, 19},   {20, 14, 4, 20},
        {20, 14, 8, 256}, {40, 28, 0, 3102}, {69, 42, 2, 3623},
    };
    ASSERT_NO_FATAL_FAILURE(WriteField("Named Field", [&](Level& level) {
        for (const Placed& p : placed)
            level.SetPiece(p.layer, p.row * kFieldWidth + p.column, p.piece);
    }));
    ASSERT_NE(OpenLevel("Named Field"), nullptr);
    ASSERT_TRUE(Key("k 8", Qt::Key_8));
    ASSERT_EQ(levelEDIT->layer, 8);
    const std::string stuff0 = "Piece 0 of the set \"Basic Stuff\", Items";
    struct Case
    {
        SInt32 column, row;
        std::string strip, told;
    };
    const Case cases[] = {
        {0, 0, "cursor at cell 0, 0 in room 0, 0: Trap Release, Stamps", ""},
        {19, 13, "cursor at cell 19, 13 in room 0, 0: Wall, Stamps", ""},
        {20, 14, "cursor at cell 20, 14 in room 1, 1: Attack Timer, Stamps",
         "; every piece there: Attack Timer, Stamps; " + stuff0},
        {40, 28, "cursor at cell 40, 28 in room 2, 2: none on this layer; top: " + kSceneryWords, ""},
        {69, 42,
         "cursor at cell 69, 42 in room 3, 3: none on this layer; top: Piece 299 of the set \"Basic Stuff\", "
         "Lighting",
         ""},
        {69, 49, "cursor at cell 69, 49 in room 3, 3: Hero Start, Stamps", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strip);
        ASSERT_TRUE(CursorTo(c.column, c.row));
        EXPECT_EQ(StatusWords(), "1:1, layer Stamps; tool: Stamp, erasing; " + c.strip);
        EXPECT_EQ(Told().rfind(StatusWords(), 0), 0u) << Told();
        if (!c.told.empty()) {
            EXPECT_NE(Told().find(c.told), std::string::npos) << Told();
        }
    }

    // P at the first set's second row's first piece: the brush holds it,
    // and Find counts it by the same name.
    ASSERT_TRUE(CursorTo(20, 14));
    levelEDIT->ClearBuffer();
    ASSERT_TRUE(Key("p", Qt::Key_P));
    EXPECT_NE(Told().find("; brush: Attack Timer, Stamps"), std::string::npos) << Told();
    NQP_ResponderClear();
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    ASSERT_TRUE(Key("ctrl+g", Qt::Key_Control));
    EXPECT_EQ(DialogsSaying("Attack Timer is placed 1 time in the level \"Named Field\": Stamps 1."), 1);
    EXPECT_NE(Told().find("; placement 1 of 1 of Attack Timer, Stamps at cell 20, 14"), std::string::npos)
        << Told();
    // Items' digit, and P takes the second set's first piece.
    ASSERT_TRUE(Key("4 p", Qt::Key_P));
    EXPECT_EQ(StatusWords(), "1:1, layer Items; tool: Stamp; cursor at cell 20, 14 in room 1, 1: " + stuff0);
    EXPECT_NE(Told().find("; brush: " + stuff0), std::string::npos) << Told();
}

// A pixel of the view's build map, at a point of the window.
UInt16& BuildPixel(SInt32 h, SInt32 v)
{
    PixMapHandle map = levelEDIT->level->destPmap;
    auto* base = reinterpret_cast<UInt8*>(GetPixBaseAddr(map));
    return reinterpret_cast<UInt16*>(base + v * (GetPixRowBytes(map) & 0x7FFF))[h];
}

// The view's build map as it stands.
std::vector<UInt16> BuildMap()
{
    PixMapHandle map = levelEDIT->level->destPmap;
    const Rect& view = levelEDIT->level->destRect;
    if (!map || GetPixDepth(map) != 16) return {};
    const auto* base = reinterpret_cast<const UInt8*>(GetPixBaseAddr(map));
    const SInt32 rowBytes = GetPixRowBytes(map) & 0x7FFF;
    std::vector<UInt16> pixels;
    for (SInt32 v = view.top; v < view.bottom; ++v) {
        const auto* line = reinterpret_cast<const UInt16*>(base + v * rowBytes);
        pixels.insert(pixels.end(), line + view.left, line + view.right);
    }
    return pixels;
}

// At Whole Level on a level of 1000 x 700 cells two cells share a pixel: the
// words follow the cursor cell by cell all the same, and each arrow redraws
// only what it changed, exactly as a whole redraw draws it, at every scale
// down to 1:1.
TEST_F(CellCursor, AtWholeLevelTheCursorIsToldCellByCellAndRedrawnWhereItMoves)
{
    constexpr SInt16 kWide = 1000, kTall = 700;
    ASSERT_NO_FATAL_FAILURE(WriteField(
        "Wide Field",
        [](Level& level) {
            level.SetPiece(0, 350 * kWide + 500, 3102);
            level.SetPiece(0, 350 * kWide + 501, 3103);
        },
        kWide, kTall));
    ASSERT_NE(OpenLevel("Wide Field"), nullptr);
    ASSERT_TRUE(Key("k 0", Qt::Key_0));
    ASSERT_TRUE(Key(MenuKeys(PlatformWindow(levelEDIT->window), "View", "Whole Level"), Qt::Key_Return));
    ASSERT_EQ(levelEDIT->viewDivisor, 64) << "Whole Level shows this level at 1/64 in the first window";
    // 500 columns and 350 rows: 25 rooms each way.
    ASSERT_TRUE(Key(Times("ctrl+Right", 25) + Times("ctrl+Down", 25), Qt::Key_Control));
    const std::string at = "1/64, layer Scenery; tool: Stamp, erasing; cursor at cell ";
    struct Case
    {
        const char* keys;
        int last;
        std::string strip, title;
    };
    const Case cases[] = {
        {"", 0, at + "500, 350 in room 25, 25: " + kSceneryWords, "cell 500, 350  room 25, 25"},
        {"Right", Qt::Key_Right,
         at + "501, 350 in room 25, 25: Piece 251 of the set \"Basic Stuff\", Scenery",
         "cell 501, 350  room 25, 25"},
        {"Right", Qt::Key_Right, at + "502, 350 in room 25, 25: empty", "cell 502, 350  room 25, 25"},
        {"Down", Qt::Key_Down, at + "502, 351 in room 25, 25: empty", "cell 502, 351  room 25, 25"},
        {"Left Left Up", Qt::Key_Up, at + "500, 350 in room 25, 25: " + kSceneryWords,
         "cell 500, 350  room 25, 25"},
        {"Up", Qt::Key_Up, at + "500, 349 in room 25, 24: empty", "cell 500, 349  room 25, 24"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        if (*c.keys) {
            ASSERT_TRUE(Key(c.keys, c.last));
        }
        EXPECT_EQ(StatusWords(), c.strip);
        const std::string title = NQP_WindowTitle(PlatformWindow(levelEDIT->window));
        EXPECT_NE(title.find("Wide Field (1/64)  \xE2\x80\x94  " + c.title), std::string::npos) << title;
    }

    // At the level's last cell the cursor's frame lies on the dark past the
    // level's edges: an arrow away from it takes it off the dark too.
    ASSERT_TRUE(Key(Times("ctrl+Right", 25) + Times("ctrl+Down", 26), Qt::Key_Control));
    ASSERT_EQ(StatusWords(), at + "999, 699 in room 49, 49: none on this layer; top: Hero Start, Stamps");
    const std::vector<UInt16> corner = BuildMap();
    ASSERT_TRUE(Key("Left Up", Qt::Key_Up));
    const std::vector<UInt16> inside = BuildMap();
    EXPECT_TRUE(inside != corner) << "the cursor's move drew nothing";
    levelEDIT->DrawWindow(1);
    EXPECT_TRUE(BuildMap() == inside) << "the arrows' redraw off the level's edge differs from a whole one";
    ASSERT_TRUE(Key("Down Right", Qt::Key_Right));
    EXPECT_TRUE(BuildMap() == corner) << "the arrows' redraw onto the level's edge differs from the first";
    ASSERT_TRUE(Key(Times("ctrl+Left", 25) + Times("ctrl+Up", 25), Qt::Key_Control));

    // Arrows that leave the view where it is draw only the cells they
    // change: a pixel far from the cursor painted over in the build map
    // stays as it was painted, and what they drew is what a whole redraw
    // draws.
    for (const char* zoom : {"", "ctrl+equal ctrl+equal ctrl+equal ctrl+equal", "ctrl+equal", "ctrl+equal"}) {
        SCOPED_TRACE(*zoom ? zoom : "at Whole Level");
        if (*zoom) {
            // A zoom keeps the view's middle: an arrow brings the cursor back into view.
            ASSERT_TRUE(Key(std::string(zoom) + " Right Left", Qt::Key_Left));
        }
        const SInt32 divisor = levelEDIT->viewDivisor;
        // Towards the view's middle, so that it stays where it is.
        SInt32 firstColumn = 0, firstRow = 0, lastColumn = 0, lastRow = 0;
        ViewOf(*levelEDIT).VisibleCells(&firstColumn, &firstRow, &lastColumn, &lastRow);
        const bool left = levelEDIT->cursorColumn > (firstColumn + lastColumn) / 2,
                   up = levelEDIT->cursorRow > (firstRow + lastRow) / 2;
        const std::string across = left ? "Left" : "Right", back = left ? "Right" : "Left";
        const std::string down = up ? "Up" : "Down", again = up ? "Down" : "Up";
        const std::vector<UInt16> before = BuildMap();
        ASSERT_FALSE(before.empty());
        // In the view's corner away from the cursor, off the room grid's red.
        const Rect& shown = levelEDIT->level->destRect;
        SInt32 h = 0, v = 0;
        for (SInt32 i = 4; i < 40; ++i) {
            h = left ? shown.left + i : shown.right - 1 - i;
            v = up ? shown.top + i : shown.bottom - 1 - i;
            if (BuildPixel(h, v) != 0x7C00) break;
        }
        const UInt16 was = BuildPixel(h, v), painted = UInt16(was ^ 0x1F);
        BuildPixel(h, v) = painted;
        SInt16 x = 0, y = 0, movedX = 0, movedY = 0;
        levelEDIT->level->GetXY(&x, &y);
        ASSERT_TRUE(Key(across + " " + across + " " + down, up ? Qt::Key_Up : Qt::Key_Down));
        levelEDIT->level->GetXY(&movedX, &movedY);
        ASSERT_TRUE(movedX == x && movedY == y) << "the view scrolled at 1/" << divisor;
        EXPECT_EQ(BuildPixel(h, v), painted) << "at 1/" << divisor << " the arrows redrew the whole view";
        BuildPixel(h, v) = was;
        const std::vector<UInt16> moved = BuildMap();
        EXPECT_TRUE(moved != before) << "the cursor's move drew nothing";
        levelEDIT->DrawWindow(1);
        EXPECT_TRUE(BuildMap() == moved)
            << "at 1/" << divisor << " the arrows' redraw differs from a whole one";
        ASSERT_TRUE(Key(again + " " + back + " " + back, left ? Qt::Key_Right : Qt::Key_Left));
        EXPECT_TRUE(BuildMap() == before) << "at 1/" << divisor << " the cursor's old frame stayed";
    }
    EXPECT_EQ(levelEDIT->viewDivisor, 1) << "the last arrows were not at 1:1";
}

// The strip as the X server shows it.
std::vector<uint32_t> StripOnServer()
{
    QAccessibleInterface* bar = LevelStatusBar(levelEDIT->window);
    auto* strip = bar ? qobject_cast<QWidget*>(bar->object()) : nullptr;
    if (!strip || strip->width() <= 0) return {};
    QWidget* frame = NQP_WindowFrameWidget(PlatformWindow(levelEDIT->window));
    const QPoint at = strip->mapTo(frame, QPoint(0, 0));
    xcb_get_image_reply_t* image = xcb_get_image_reply(
        X(),
        xcb_get_image(X(), XCB_IMAGE_FORMAT_Z_PIXMAP, xcb_window_t(frame->winId()), int16_t(at.x()),
                      int16_t(at.y()), uint16_t(strip->width()), uint16_t(strip->height()), ~0u),
        nullptr);
    if (!image) return {};
    const auto* data = reinterpret_cast<const uint32_t*>(xcb_get_image_data(image));
    std::vector<uint32_t> pixels(data, data + xcb_get_image_data_length(image) / 4);
    std::free(image);
    return pixels;
}

// Under the view, a strip shows the scale, the current layer, the cursor's
// cell and room and the piece there (else the piece on top and its layer),
// and a reader finds the same words as the window's status bar and at the
// head of the view's description; each change is drawn. The view keeps its
// size: the strip lies below it. (That a reader hears each change is the
// accessibility program's, where a bridge listens.)
TEST_F(CellCursor, TheStatusStripShowsWhereTheCursorIsAndIsHeardAsItChanges)
{
    std::vector<UInt16> p;
    ASSERT_TRUE(KeyboardField(&p));
    ASSERT_EQ(p[0], kSceneryPiece) << "the sample's sets changed: the words below name another piece";
    ASSERT_TRUE(CursorTo(5, 5));
    ASSERT_TRUE(Key("space Right", Qt::Key_Right));

    QWidget* content = NQP_WindowContentWidget(PlatformWindow(levelEDIT->window));
    QAccessibleInterface* bar = LevelStatusBar(levelEDIT->window);
    ASSERT_NE(bar, nullptr) << "a reader finds no status bar in the level window";
    auto* strip = qobject_cast<QWidget*>(bar->object());
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(content->height(), levelEDIT->level->destRect.bottom) << "the view lost height to the strip";
    EXPECT_GE(strip->mapToGlobal(QPoint(0, 0)).y(), content->mapToGlobal(QPoint(0, content->height())).y())
        << "the strip covers the view";
    EXPECT_EQ(strip->width(), content->width());

    // Background's digit makes it current, with nothing on it at 5, 5, and
    // empties the brush: the stamp and the fills then erase, and say so; the
    // tool and the fill mode change by their keys; the rooms are 14 rows tall.
    const std::string top = ": none on this layer; top: " + kSceneryWords;
    struct Case
    {
        std::string keys;
        int last;
        std::string shows;
    };
    const Case cases[] = {
        {"Left", Qt::Key_Left,
         "1:1, layer Scenery; tool: Stamp; cursor at cell 5, 5 in room 0, 0: " + kSceneryWords},
        {"1", Qt::Key_1,
         "1:1, layer Background; tool: Stamp, erasing; cursor at cell 5, 5 in room 0, 0" + top},
        {"ctrl+b", Qt::Key_Control,
         "1:1, layer Background; tool: Box Fill, erasing; cursor at cell 5, 5 in room 0, 0" + top},
        {"shift+ctrl+f", Qt::Key_Control,
         "1:1, layer Background; tool: Flood Fill, erasing; cursor at cell 5, 5 in room 0, 0" + top},
        {"ctrl+minus", Qt::Key_Control,
         "1/2, layer Background; tool: Flood Fill, erasing; cursor at cell 5, 5 in room 0, 0" + top},
        {"shift+ctrl+f", Qt::Key_Control,
         "1/2, layer Background; tool: Stamp, erasing; cursor at cell 5, 5 in room 0, 0" + top},
        {"Down", Qt::Key_Down,
         "1/2, layer Background; tool: Stamp, erasing; cursor at cell 5, 6 in room 0, 0: empty"},
        {"ctrl+Down Down Down Down Down Down Down Down", Qt::Key_Down,
         "1/2, layer Background; tool: Stamp, erasing; cursor at cell 5, 27 in room 0, 1: empty"},
        {"Down", Qt::Key_Down,
         "1/2, layer Background; tool: Stamp, erasing; cursor at cell 5, 28 in room 0, 2: empty"},
        {"ctrl+Right ctrl+Right ctrl+Right ctrl+Down ctrl+Down", Qt::Key_Control,
         "1/2, layer Background; tool: Stamp, erasing; cursor at cell 65, 49 in room 3, 3: empty"},
        // A block copied and carried by Paste Cells, which takes the Select
        // tool: Space puts the block down.
        {"shift+Left shift+Left shift+Up shift+ctrl+c shift+ctrl+v", Qt::Key_Control,
         "1/2, layer Background; carrying 3 x 2 cells; cursor at cell 63, 48 in room 3, 3: empty"},
        {"Escape", Qt::Key_Escape,
         "1/2, layer Background; tool: Select Cells; cursor at cell 63, 48 in room 3, 3: empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        const std::vector<uint32_t> before = StripOnServer();
        ASSERT_FALSE(before.empty()) << "the server gave no picture of the strip";
        ASSERT_TRUE(Key(c.keys, c.last));
        EXPECT_EQ(StatusWords(), c.shows);
        EXPECT_EQ(Told().rfind(c.shows, 0), 0u) << "the view's description is \"" << Told() << "\"";
        EXPECT_TRUE(WaitFor([&] {
            Passes(1);
            return StripOnServer() != before;
        })) << "the strip on the screen did not change";
    }

    // Passes that change nothing draw nothing of the strip.
    struct CountPaints : QObject
    {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* ev) override
        {
            paints += ev->type() == QEvent::Paint;
            return false;
        }
    } counter;
    strip->installEventFilter(&counter);
    Passes(30);
    strip->removeEventFilter(&counter);
    EXPECT_EQ(counter.paints, 0) << "the strip was drawn again with the same words";
}

} // namespace
} // namespace editortest

// Space presses the tool at the cursor's cell and nowhere else: the X
// server's pointer is parked on the screen away from the level window, as a
// designer who works by keys leaves it, and no tool pressed by a key may
// take a cell from it. Each tool is pressed at 1:1, 1/2, 1/8 and Whole Level
// in rooms of four room rows; the level is saved with its key and read back.
#include "FieldKit.h"

#include <QElapsedTimer>
#include <QScreen>
#include <QWidget>

#include <cstdlib>
#include <string>
#include <vector>

#include "LevelFill.h"
#include "LevelRegion.h"
#include "NQP_Testing.h"

namespace editortest {
namespace {

// The note's field as the Note dialog opened with it, read while it runs.
std::string noteShown;

class SpaceAtCursor : public Field
{
  protected:
    void TearDown() override
    {
        fillMODE = FillMode::kNone;
        Field::TearDown();
    }

    // The X server's pointer parked at a corner of the screen the level
    // window does not cover.
    ::testing::AssertionResult ParkPointer()
    {
        QWidget* frame = NQP_WindowFrameWidget(PlatformWindow(levelEDIT->window));
        if (!frame) return ::testing::AssertionFailure() << "the level window has no frame";
        const QRect window = frame->frameGeometry().adjusted(-2, -2, 2, 2);
        const QRect screen = frame->screen()->geometry();
        for (const QPoint corner : {screen.bottomRight(), screen.bottomLeft(), screen.topRight()}) {
            const QPoint at =
                corner + QPoint(corner.x() > screen.center().x() ? -1 : 1, corner.y() > 0 ? -1 : 1);
            if (window.contains(at)) continue;
            const std::string park = "xdotool mousemove " + At(at);
            if (std::system(park.c_str()) != 0) return ::testing::AssertionFailure() << park << " failed";
            PassesUntilQuiet();
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "the level window covers every corner of the screen";
    }

    // Space, which must change the level.
    ::testing::AssertionResult SpaceChanges()
    {
        const UInt32 before = levelEDIT->editGeneration;
        if (auto r = Key("space", Qt::Key_Space); !r) return r;
        if (levelEDIT->editGeneration == before)
            return ::testing::AssertionFailure() << "Space changed nothing";
        return ::testing::AssertionSuccess();
    }

    static ::testing::AssertionResult Selected(SInt32 left, SInt32 top, SInt32 right, SInt32 bottom)
    {
        const CellRect& s = levelEDIT->selection;
        if (s.left == left && s.top == top && s.right == right && s.bottom == bottom)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "selected " << s.left << ", " << s.top << " to " << s.right << ", " << s.bottom << ", not "
               << left << ", " << top << " to " << right << ", " << bottom;
    }
};

TEST_F(SpaceAtCursor, EveryToolPressedBySpaceTakesItsCellsFromTheCursorAtEveryScale)
{
    struct Scale
    {
        const char* name;
        SInt32 divisor;
        SInt32 column, row; // the cells this scale's presses use lie right of and below it
    };
    const Scale scales[] = {
        {"1:1", 1, 6, 4}, {"1/2", 2, 27, 18}, {"1/8", 8, 48, 32}, {"Whole Level", 4, 58, 44}};
    // Each scale's Note marker, whose note the Info tool's dialog shows.
    ASSERT_NO_FATAL_FAILURE(WriteField("Noted Field", [&](Level& level) {
        level.pieceParams = new PlistTag;
        level.pieceParams->SetTagName("Piece Params");
        for (const Scale& s : scales) {
            const SInt32 cell = s.row * kFieldWidth + s.column + 8;
            level.SetPiece(8, cell, kNoteMarker);
            level.pieceParams->NewDictionary(std::to_string(cell).c_str())
                ->SetString255("Note", (std::string("note at ") + s.name).c_str());
        }
    }));
    std::vector<UInt16> p;
    ASSERT_NE(OpenLevel("Noted Field"), nullptr);
    ASSERT_TRUE(ChoosePieces(&p));
    const SInt8 layer = levelEDIT->layer;
    ASSERT_TRUE(Key("k", Qt::Key_K));
    ASSERT_TRUE(ParkPointer());

    std::vector<UInt16> expected(size_t(kFieldWidth * kFieldHeight), 0);
    auto put = [&](SInt32 column, SInt32 row, UInt16 piece) {
        expected[size_t(row * kFieldWidth + column)] = piece;
    };
    const std::string wholeLevel = MenuKeys(PlatformWindow(levelEDIT->window), "View", "Whole Level");
    ASSERT_FALSE(wholeLevel.empty());
    const std::string zoomKeys[] = {"", "ctrl+minus", "ctrl+minus ctrl+minus ctrl+minus", wholeLevel};
    for (size_t i = 0; i < std::size(scales); ++i) {
        const Scale& s = scales[i];
        SCOPED_TRACE(s.name);
        const SInt32 c = s.column, r = s.row;
        if (!zoomKeys[i].empty()) {
            ASSERT_TRUE(Key(zoomKeys[i], i < 3 ? Qt::Key_Control : Qt::Key_Return));
        }
        ASSERT_EQ(levelEDIT->viewDivisor, s.divisor);

        // Box Fill with no selection fills the cursor's cell alone.
        ASSERT_TRUE(Key("ctrl+b", Qt::Key_Control));
        ASSERT_EQ(fillMODE, FillMode::kBox);
        Brush({p[1]}, 1);
        ASSERT_TRUE(CursorTo(c + 2, r));
        ASSERT_TRUE(SpaceChanges());
        put(c + 2, r, p[1]);
        EXPECT_EQ(Memory(layer), expected) << "Box Fill without a selection";

        // With a selection, the selection.
        ASSERT_TRUE(CursorTo(c + 4, r));
        ASSERT_TRUE(Key("shift+Right shift+Down", Qt::Key_Down));
        ASSERT_TRUE(Selected(c + 4, r, c + 6, r + 2));
        Brush({p[2]}, 1);
        ASSERT_TRUE(SpaceChanges());
        put(c + 4, r, p[2]), put(c + 5, r, p[2]), put(c + 4, r + 1, p[2]), put(c + 5, r + 1, p[2]);
        EXPECT_EQ(Memory(layer), expected) << "Box Fill over the selection";
        ASSERT_TRUE(Key("Escape", Qt::Key_Escape));
        ASSERT_TRUE(levelEDIT->selection.Empty());

        // The brush stamped with no fill mode.
        ASSERT_TRUE(Key("ctrl+b", Qt::Key_Control));
        ASSERT_EQ(fillMODE, FillMode::kNone);
        Brush({p[0]}, 1);
        ASSERT_TRUE(CursorTo(c, r));
        ASSERT_TRUE(SpaceChanges());
        put(c, r, p[0]);
        EXPECT_EQ(Memory(layer), expected) << "the stamp";

        // Flood Fill from the cursor's cell: it holds a piece none beside it
        // holds, so only it changes.
        ASSERT_TRUE(Key("ctrl+shift+f", Qt::Key_Control));
        ASSERT_EQ(fillMODE, FillMode::kFlood);
        Brush({p[1]}, 1);
        ASSERT_TRUE(SpaceChanges());
        put(c, r, p[1]);
        EXPECT_EQ(Memory(layer), expected) << "Flood Fill";
        ASSERT_TRUE(Key("ctrl+shift+f", Qt::Key_Control));
        ASSERT_EQ(fillMODE, FillMode::kNone);

        // The Pickup tool, as the Tools palette chooses it, takes the cursor's piece.
        levelEDIT->paletteTool = 1;
        levelEDIT->ClearBuffer();
        ASSERT_TRUE(CursorTo(c + 5, r + 1));
        ASSERT_TRUE(Key("space", Qt::Key_Space));
        EXPECT_EQ(levelEDIT->pieceBuff[0], long(p[2])) << "the Pickup tool";

        // The Info tool opens the parameters of the marker under the cursor.
        levelEDIT->paletteTool = 2;
        noteShown = "(no dialog)";
        NQP_ResponderClear();
        NQP_ResponderQueue(act::Call([](NQPWindow* w) {
            ControlRef field = GetControlByCommand(EngineWindow(w), FourCC("text"));
            noteShown = field ? NQP_ControlText(PlatformControl(field)) : "(no note field)";
        }));
        NQP_ResponderQueue(PressCommand(FourCC("not!")));
        ASSERT_TRUE(CursorTo(c + 8, r));
        ASSERT_TRUE(Key("space", Qt::Key_Space));
        EXPECT_EQ(noteShown, std::string("note at ") + s.name) << "the Info tool";
        EXPECT_EQ(NQP_ResponderPending(), 0);
        levelEDIT->paletteTool = 0;

        // Select Cells selects the cursor's cell; Space inside the selection
        // moves nothing.
        ASSERT_TRUE(Key("q", Qt::Key_Q));
        ASSERT_TRUE(CursorTo(c + 2, r));
        ASSERT_TRUE(Key("space", Qt::Key_Space));
        EXPECT_TRUE(Selected(c + 2, r, c + 3, r + 1)) << "Select Cells";
        ASSERT_TRUE(Key("space", Qt::Key_Space));
        EXPECT_TRUE(Selected(c + 2, r, c + 3, r + 1)) << "Space inside the selection";
        EXPECT_EQ(Memory(layer), expected) << "Space inside the selection";
        ASSERT_TRUE(Key("Escape", Qt::Key_Escape));
        ASSERT_TRUE(levelEDIT->keyboardMode);

        ASSERT_TRUE(Key(MenuKeys(PlatformWindow(levelEDIT->window), "View", "Actual Size"), Qt::Key_Return));
        ASSERT_EQ(levelEDIT->viewDivisor, 1);
    }
    std::unique_ptr<Level> disk = SaveAndRead("Noted Field");
    ASSERT_TRUE(disk);
    EXPECT_EQ(Cells(disk.get(), layer), expected) << "the saved file";
}

// The keys typed into a dialog once it holds the keyboard; Cancel pressed
// when they cannot be.
std::string dialogKeys;
void TypeIntoDialog(const char* keys)
{
    dialogKeys = keys;
    NQP_ResponderQueue(act::Call([](NQPWindow* w) {
        WaitUntilMapped(w);
        if (!HoldsKeyboard(w) || !Type(dialogKeys, Qt::Key_Return).empty())
            NQP_ResponderQueue(PressCommand(FourCC("not!")));
    }));
}

// A Note marker stamped by Space opens its dialog, and I opens it again once
// let go: the note holds what was typed into the dialog and never the key
// that opened it.
TEST_F(SpaceAtCursor, TheKeyThatOpensANotesDialogIsNeverTypedIntoIt)
{
    ASSERT_NE(OpenLevel(kField), nullptr);
    ASSERT_TRUE(Key("8", Qt::Key_8));
    ASSERT_EQ(levelEDIT->layer, 8);
    ASSERT_TRUE(Key("k", Qt::Key_K));
    Brush({kNoteMarker}, 1);
    const SInt32 column = 23, row = 17;
    const std::string key = std::to_string(row * kFieldWidth + column);
    ASSERT_TRUE(CursorTo(column, row));
    struct Case
    {
        const char* opens;
        int last;
        const char* typed;
        const char* note;
    };
    const Case cases[] = {{"space", Qt::Key_Space, "x Return", "x"},
                          {"i", Qt::Key_I, "y z Return", "yz"},
                          {"i", Qt::Key_I, "Return", "yz"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opens);
        NQP_ResponderClear();
        TypeIntoDialog(c.typed);
        if (c.last == Qt::Key_I) {
            // Held a while first, as a finger holds it: I's dialog waits for
            // the key to be let go, so that neither the key nor its repeats
            // reach the note.
            ASSERT_EQ(std::system("xdotool keydown i"), 0);
            QElapsedTimer held;
            held.start();
            while (held.elapsed() < 400)
                Passes(1);
            const bool openedWhileHeld = !NQP_ResponderRecords().empty();
            ASSERT_EQ(std::system("xdotool keyup i"), 0);
            EXPECT_FALSE(openedWhileHeld) << "the dialog opened while I was held";
        } else {
            ASSERT_TRUE(Key(c.opens, c.last));
        }
        ASSERT_TRUE(WaitFor([] {
            Passes(1);
            return NQP_ResponderPending() == 0 && !NQP_ResponderRecords().empty();
        })) << "no dialog took the typed keys";
        PassesUntilQuiet();
        EXPECT_EQ(NQP_ResponderRecords().size(), 1u);
        EXPECT_EQ((*levelEDIT->level)(SInt16(column), SInt16(row), 8), kNoteMarker);
        using Notes_ = std::vector<std::pair<std::string, std::string>>;
        EXPECT_EQ(Notes(levelEDIT->level), (Notes_{{key, c.note}}));
    }
    std::unique_ptr<Level> disk = SaveAndRead();
    ASSERT_TRUE(disk);
    EXPECT_EQ(Notes(disk.get()), (std::vector<std::pair<std::string, std::string>>{{key, "yz"}}));
}

// View > Go To Cell takes the cell cursor with the view: Space then stamps
// the cell typed, whether keyboard mode was on through the dialog or K turns
// it on after (where the old cursor is still in view near the level's corner).
TEST_F(SpaceAtCursor, GoToCellTakesTheCursorToTheCellTyped)
{
    std::vector<UInt16> p;
    NQPWindow* window = OpenLevel(kField);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(ChoosePieces(&p));
    const SInt8 layer = levelEDIT->layer;
    ASSERT_TRUE(Key("k", Qt::Key_K));
    ASSERT_TRUE(ParkPointer());
    const std::string goTo = MenuKeys(window, "View", "Go To Cell\u2026");
    ASSERT_FALSE(goTo.empty());
    struct Case
    {
        const char* typed;
        bool keyboardMode; // through the dialog
        SInt32 column, row;
        size_t piece;
    };
    const Case cases[] = {{"6 1 Tab 4 3 Return", true, 61, 43, 0}, {"6 3 Tab 4 4 Return", false, 63, 44, 1}};
    std::vector<UInt16> expected(size_t(kFieldWidth * kFieldHeight), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        if (levelEDIT->keyboardMode != c.keyboardMode) {
            ASSERT_TRUE(Key("k", Qt::Key_K));
        }
        NQP_ResponderClear();
        TypeIntoDialog(c.typed);
        ASSERT_TRUE(Key(goTo, Qt::Key_Return));
        ASSERT_TRUE(WaitFor(
            [] {
                Passes(1);
                return NQP_ResponderPending() == 0 && !NQP_ResponderRecords().empty();
            },
            kAnswerSeconds))
            << "no Go To Cell dialog took the typed cell";
        PassesUntilQuiet();
        if (!levelEDIT->keyboardMode) {
            ASSERT_TRUE(Key("k", Qt::Key_K));
        }
        EXPECT_TRUE(levelEDIT->cursorColumn == c.column && levelEDIT->cursorRow == c.row)
            << "the cursor is at " << levelEDIT->cursorColumn << ", " << levelEDIT->cursorRow;
        Brush({p[c.piece]}, 1);
        ASSERT_TRUE(SpaceChanges());
        expected[size_t(c.row * kFieldWidth + c.column)] = p[c.piece];
        EXPECT_EQ(Memory(layer), expected) << "Space after Go To Cell";
    }
    EXPECT_EQ(Saved(layer), expected) << "the saved file";
}

// Below a pixel a cell no tool acts on cells: Space brings the cursor's own
// cell to 1:1, centred, though the pixel it lies in stands for its neighbour
// too.
TEST_F(SpaceAtCursor, BelowAPixelACellSpaceBringsTheCursorsCellToActualSize)
{
    ASSERT_TRUE(WriteGardenPathCopy("Long Path", 1000, 28));
    written.push_back("Long Path");
    NQPWindow* window = OpenLevel("Long Path");
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(Key("k", Qt::Key_K));
    ASSERT_TRUE(ParkPointer());
    ASSERT_TRUE(Key(MenuKeys(window, "View", "Whole Level"), Qt::Key_Return));
    ASSERT_EQ(levelEDIT->viewDivisor, 64);
    // Column 333 by rooms and cells, row 17.
    const SInt32 rooms = (333 - levelEDIT->cursorColumn) / 20;
    ASSERT_GT(rooms, 0);
    ASSERT_TRUE(Key(Times("ctrl+Right", size_t(rooms)), Qt::Key_Control));
    ASSERT_TRUE(CursorTo(333, 17));
    const LevelView before = ViewOf(*levelEDIT);
    ASSERT_TRUE(before.width == 640 && before.height == 448) << before.width << " x " << before.height;
    const UInt32 edits = levelEDIT->editGeneration;
    ASSERT_TRUE(Key("space", Qt::Key_Space));
    EXPECT_EQ(levelEDIT->viewDivisor, 1);
    SInt16 x = 0, y = 0;
    levelEDIT->level->GetXY(&x, &y);
    // Centred on the cell: 333 * 32 + 16 - 320 across, 17 * 32 + 16 - 224 down.
    EXPECT_EQ(x, 10352);
    EXPECT_EQ(y, 336);
    EXPECT_EQ(levelEDIT->editGeneration, edits) << "Space changed the level below a pixel a cell";
    EXPECT_TRUE(levelEDIT->cursorColumn == 333 && levelEDIT->cursorRow == 17);
}

} // namespace
} // namespace editortest

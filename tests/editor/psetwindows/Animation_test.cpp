// The Piece Set Animation window worked with the mouse (Control-drags made
// with Meta and with the right button), its Clear and Delay buttons, and
// what Save and Cancel leave in the set's file.
#include <algorithm>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

#include "NQP_Testing.h"
#include "PsetWindowsKit.h"

using namespace psetwindowstest;

namespace {

constexpr SInt16 kAnimationItem = 6;

// Cells are 24 pixels wide and start 8 pixels into the window, so column 3 covers 80 to 103 and
// its centre is 8 + 72 + 12 = 92.
int CentreH(int column)
{
    return 8 + column * 24 + 12;
}
int CentreV(int row)
{
    return 8 + row * 24 + 12;
}

// A drag from the centre of one cell to another's.
void Drag(int fromColumn, int fromRow, int toColumn, int toRow, uint16_t modifiers = 0)
{
    // These only join the queue; the window takes them in this order once RunAnimation has opened
    // it. The release repeats the last drag point, so the drag ends in the target cell.
    NQP_ResponderQueue(Mouse(kNQPRespondMouseDown, CentreH(fromColumn), CentreV(fromRow), modifiers));
    NQP_ResponderQueue(Mouse(kNQPRespondMouseDrag, CentreH(toColumn), CentreV(toRow), modifiers));
    NQP_ResponderQueue(Mouse(kNQPRespondMouseUp, CentreH(toColumn), CentreV(toRow), modifiers));
}

// The same drag made with the right button, which the platform turns into a
// left press with Control held.
QPoint rightFrom, rightTo;
// Follows Qt's rules for mouse events: a move names no button but lists the right one as held,
// while a release names the button and no longer lists it as held.
void RightButton(QEvent::Type type, QPoint at, NQPWindow* dialog)
{
    QWidget* content = NQP_WindowContentWidget(dialog);
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::RightButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::RightButton;
    QMouseEvent ev(type, QPointF(at), QPointF(content->mapToGlobal(at)), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(content, &ev);
}
void RightDrag(int fromColumn, int fromRow, int toColumn, int toRow)
{
    // The queued calls capture nothing and run later, so they read the points from these shared
    // variables. A second RightDrag queued before the first has run would change the first one's
    // points too.
    rightFrom = QPoint(CentreH(fromColumn), CentreV(fromRow));
    rightTo = QPoint(CentreH(toColumn), CentreV(toRow));
    NQP_ResponderQueue(Call([](NQPWindow* d) { RightButton(QEvent::MouseButtonPress, rightFrom, d); }));
    NQP_ResponderQueue(Call([](NQPWindow* d) { RightButton(QEvent::MouseMove, rightTo, d); }));
    NQP_ResponderQueue(Call([](NQPWindow* d) { RightButton(QEvent::MouseButtonRelease, rightTo, d); }));
}

NQPResponse SetInputText(const std::string& text)
{
    return WithText(kNQPRespondSetText, text, FourCC("inpu"));
}

class AnimationWindow : public PsetWindows
{
  protected:
    // Queue every action before calling this, including the one that closes the window; the tests'
    // checks after it look at what the finished window left behind.
    void RunAnimation() { HandleMenu(kPieceSetsMenuID, kAnimationItem); }
};

// Filled by queued calls while the window is open and read after RunAnimation. It outlives each
// test, so a test that uses it clears it first.
std::vector<std::string> notes;

TEST_F(AnimationWindow, ControlDragsLinkPiecesDrawnInTheirColoursAndSaveStoresThem)
{
    MakeLevel("Anim A", {kTestSet}, {});
    ASSERT_NE(OpenOnTestSet("Anim A"), nullptr);
    notes.clear();
    // Piece 3 to piece 4 with Meta (the Mac's Control key).
    Drag(3, 0, 4, 0, kNQPControlKey);
    NQP_ResponderQueue(Call([](NQPWindow* d) {
        const PsetAnimation& a = psetAnimation;
        // The table is indexed by local piece number but holds global ones: piece 3 now points to
        // 30740 + 0 * 256 + 4 = 30744. The selection moves to the target of the link.
        EXPECT_EQ(a.animTable[3], Global(4, 0));
        EXPECT_EQ(a.selectedPiece, 4);
        EXPECT_FALSE(a.pressed);
        // Piece 3's cell is framed and its line drawn in the forward colour;
        // the dot sits on piece 4.
        WindowRef w = EngineWindow(d);
        // All three points lie in row 0: 85 is near the left edge of piece 3's cell, 98 is on the
        // way from its centre at 92 to the next, and 116 is the centre of piece 4.
        EXPECT_TRUE(Near(WindowChannels(w, 85, 30), Split(a.forwardColor)));
        EXPECT_TRUE(Near(WindowChannels(w, 98, 20), Split(a.forwardColor)));
        EXPECT_TRUE(Near(WindowChannels(w, 116, 20), Split(a.forwardColor)));
    }));
    // Piece 4 back to piece 3 with the right button.
    RightDrag(4, 0, 3, 0);
    NQP_ResponderQueue(Call([](NQPWindow* d) {
        const PsetAnimation& a = psetAnimation;
        EXPECT_EQ(a.animTable[4], Global(3, 0));
        WindowRef w = EngineWindow(d);
        // This link leads to a lower piece, hence the other colour. The frame is now on piece 4,
        // whose cell covers 104 to 127, and the dot on piece 3's centre at 92.
        EXPECT_TRUE(Near(WindowChannels(w, 120, 30), Split(a.backwardColor)));
        EXPECT_TRUE(Near(WindowChannels(w, 92, 20), Split(a.backwardColor)));
        // An unlinked piece shows the set's picture, tinted.
        const Channels p = WindowChannels(w, CentreH(7), CentreV(2));
        // White would mean that no picture was drawn, since no piece of the test picture is white.
        EXPECT_FALSE(Near(p, Split(RGBColor{0xFFFF, 0xFFFF, 0xFFFF})));
    }));
    // A press and release on one piece links nothing.
    Drag(6, 1, 6, 1, kNQPControlKey);
    // The grab has to come before the OK, which closes the window.
    NQP_ResponderQueue(
        WithText(kNQPRespondGrab, LevelWindowEnvironment::BuildDir() + "/psetwindows_animation.png"));
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    RunAnimation();

    EXPECT_EQ(NQP_ResponderPending(), 0);
    // The test set's pieces are on layer 7, which brings no warning; the test with layer 4 below
    // shows the other case.
    EXPECT_EQ(DialogsSaying("For performance reasons"), 0);
    // Reads the set again from disk, so the checks see what Save wrote and not what the editor
    // holds in memory.
    StoredSet stored(false);
    ASSERT_NE(stored.set, nullptr);
    EXPECT_EQ(stored.set->piece[3].anim, Global(4, 0));
    EXPECT_EQ(stored.set->piece[4].anim, Global(3, 0));
    // Piece 16 is column 6 of row 1, the one pressed and released without moving.
    EXPECT_EQ(stored.set->piece[16].anim, 0);
    EXPECT_EQ(PngSize(LevelWindowEnvironment::BuildDir() + "/psetwindows_animation.png"),
              (std::pair<int, int>{498, 452}));
}

TEST_F(AnimationWindow, APlainDragSelectsTheBlockAndDelaySetsIt)
{
    MakeLevel("Anim A", {kTestSet}, {});
    ASSERT_NE(OpenOnTestSet("Anim A"), nullptr);
    notes.clear();
    // Dragged up and to the right, so the selection has to be put in order: top comes from the
    // release and left from the press.
    Drag(2, 1, 5, 0);
    NQP_ResponderQueue(Call([](NQPWindow*) {
        const PsetAnimation& a = psetAnimation;
        EXPECT_EQ(a.selection.top, 8);
        // Right and bottom lie just past the last cell: columns 2 to 5 give 56 to 152, rows 0 and
        // 1 give 8 to 56.
        EXPECT_EQ(a.selection.bottom, 8 + 2 * 24);
        EXPECT_EQ(a.selection.left, 8 + 2 * 24);
        EXPECT_EQ(a.selection.right, 8 + 6 * 24);
        // The block's top left piece, not piece 12 where the drag began.
        EXPECT_EQ(a.selectedPiece, 2);
    }));
    // Delay asks in a dialog of its own. The first OK answers that, the field is then read in the
    // animation window, and the second OK saves.
    NQP_ResponderQueue(PressCommand(FourCC("dela")));
    NQP_ResponderQueue(SetInputText("6"));
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    NQP_ResponderQueue(Call([](NQPWindow*) { notes.push_back(FieldText(psetAnimation.delayText)); }));
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    RunAnimation();

    EXPECT_EQ(notes, std::vector<std::string>{"6"});
    EXPECT_EQ(DialogsSaying("Set animation delay:"), 1);
    StoredSet stored(false);
    ASSERT_NE(stored.set, nullptr);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 10; ++column) {
            const bool in = row <= 1 && column >= 2 && column <= 5;
            EXPECT_EQ(stored.set->piece[UInt32(row * 10 + column)].animDelay, in ? 6 : 0)
                << column << "," << row;
        }
}

TEST_F(AnimationWindow, ClearThenCancelLeavesTheSetFileAsItWas)
{
    // Three pieces linked in a ring with delays, so that Clear has something to remove from each.
    WriteTestSet(10, 4, 7, {{0, Global(1, 0), 5}, {1, Global(2, 0), 5}, {2, Global(0, 0), 5}});
    MakeLevel("Anim A", {kTestSet}, {});
    ASSERT_NE(OpenOnTestSet("Anim A"), nullptr);
    const std::string before = ReadFile(SetFile());
    Drag(0, 0, 2, 0);
    NQP_ResponderQueue(PressCommand(FourCC("clea")));
    // Answers the question that Clear asks; the window itself stays open.
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    NQP_ResponderQueue(Call([](NQPWindow*) {
        // The window's own tables are already empty here, so the unchanged file below is due to
        // Cancel and not to a Clear that did nothing.
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(psetAnimation.animTable[UInt32(i)], 0);
            EXPECT_EQ(psetAnimation.animDelay[UInt32(i)], 0);
        }
    }));
    NQP_ResponderQueue(PressCommand(FourCC("not!")));
    RunAnimation();
    EXPECT_EQ(DialogsSaying("Are you sure you want to clear the animation for the selected pieces?"), 1);
    EXPECT_EQ(ReadFile(SetFile()), before);
}

TEST_F(AnimationWindow, LinksOnTheItemsLayerWarnOnceAndAreSavedAllTheSame)
{
    // Layer 4 in place of the usual 7, for every piece.
    WriteTestSet(10, 4, 4);
    MakeLevel("Anim A", {kTestSet}, {});
    ASSERT_NE(OpenOnTestSet("Anim A"), nullptr);
    // Three links on that layer, to show that the warning comes once for the save and not once for
    // each link.
    Drag(0, 0, 1, 0, kNQPControlKey);
    Drag(1, 0, 2, 0, kNQPControlKey);
    Drag(2, 0, 3, 0, kNQPControlKey);
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    NQP_ResponderQueue(PressCommand(FourCC("ok  "))); // the warning
    RunAnimation();
    EXPECT_EQ(DialogsSaying("For performance reasons, only the \"Secret\", \"Animation\", and \"Foreground\" "
                            "layers support animation."),
              1);
    StoredSet stored(false);
    ASSERT_NE(stored.set, nullptr);
    EXPECT_EQ(stored.set->piece[0].anim, Global(1, 0));
    EXPECT_EQ(stored.set->piece[1].anim, Global(2, 0));
    EXPECT_EQ(stored.set->piece[2].anim, Global(3, 0));
}

TEST_F(AnimationWindow, ADelayOverEightBitsIsStoredAs255)
{
    MakeLevel("Anim A", {kTestSet}, {});
    ASSERT_NE(OpenOnTestSet("Anim A"), nullptr);
    notes.clear();
    // Without Control, a press and release in one cell selects just that piece, here 1 * 10 + 1 =
    // 11.
    Drag(1, 1, 1, 1);
    NQP_ResponderQueue(PressCommand(FourCC("dela")));
    NQP_ResponderQueue(SetInputText("300"));
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    NQP_ResponderQueue(Call([](NQPWindow*) { notes.push_back(FieldText(psetAnimation.delayText)); }));
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    RunAnimation();
    EXPECT_EQ(notes, std::vector<std::string>{"255"});
    StoredSet stored(false);
    ASSERT_NE(stored.set, nullptr);
    // The cast makes the check hold even if the stored byte reads back as -1.
    EXPECT_EQ(UInt8(stored.set->piece[11].animDelay), 255);
    EXPECT_EQ(stored.set->piece[12].animDelay, 0);
}

TEST_F(AnimationWindow, ASelectionLeftOnABigSetIsCutToASmallOne)
{
    WriteTestSet(20, 15);
    MakeLevel("Anim Big", {kTestSet}, {});
    ASSERT_NE(OpenOnTestSet("Anim Big"), nullptr);
    Drag(0, 0, 19, 14);
    NQP_ResponderQueue(PressCommand(FourCC("not!")));
    RunAnimation();
    // The selection outlives the window, even a cancelled one. The rest of the test depends on
    // this, hence the assert.
    ASSERT_EQ(psetAnimation.selection.right, 8 + 20 * 24);
    CloseAllLevelWindows();

    WriteTestSet(4, 4);
    MakeLevel("Anim Small", {kTestSet}, {});
    ASSERT_NE(OpenOnTestSet("Anim Small"), nullptr);
    // Makes sure the small set is the current one before the old selection meets it.
    ASSERT_EQ(editor->PiecesH(), 4);
    NQP_ResponderQueue(Call([](NQPWindow*) {
        const Rect& s = psetAnimation.selection;
        // The old selection reached 8 + 20 * 24 = 488 across; it must now end at 8 + 4 * 24 = 104
        // both ways.
        EXPECT_EQ(s.left, 8);
        EXPECT_EQ(s.top, 8);
        EXPECT_EQ(s.right, 8 + 4 * 24);
        EXPECT_EQ(s.bottom, 8 + 4 * 24);
    }));
    // Clear and Delay both work through the selected cells, so a selection left too large would
    // lead them past the 16 pieces of this set.
    NQP_ResponderQueue(PressCommand(FourCC("clea")));
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    NQP_ResponderQueue(PressCommand(FourCC("dela")));
    NQP_ResponderQueue(SetInputText("7"));
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    RunAnimation();
    StoredSet stored(false);
    ASSERT_NE(stored.set, nullptr);
    ASSERT_EQ(stored.set->NumPieces(), 16);
    for (UInt32 i = 0; i < 16; ++i)
        EXPECT_EQ(stored.set->piece[i].animDelay, 7) << i;
}

TEST_F(AnimationWindow, APressOutsideTheAreaReachesTheButtons)
{
    MakeLevel("Anim A", {kTestSet}, {});
    ASSERT_NE(OpenOnTestSet("Anim A"), nullptr);
    const std::string before = ReadFile(SetFile());
    // Gives the window a change to lose; without it an unchanged file would prove nothing.
    Drag(3, 0, 4, 0, kNQPControlKey);
    // The Cancel button, pressed with the mouse: nothing is saved.
    NQP_ResponderQueue(Mouse(kNQPRespondMouseDown, 357, 422));
    NQP_ResponderQueue(Mouse(kNQPRespondMouseUp, 357, 422));
    RunAnimation();
    EXPECT_EQ(NQP_ResponderPending(), 0);
    EXPECT_EQ(ReadFile(SetFile()), before);
    for (const NQPDialogRecord& r : NQP_ResponderRecords())
        EXPECT_FALSE(r.unanswered) << r.name;
}

TEST_F(AnimationWindow, TheHintAndTheButtonsAreShownWhole)
{
    MakeLevel("Anim A", {kTestSet}, {});
    ASSERT_NE(OpenOnTestSet("Anim A"), nullptr);
    NQP_ResponderQueue(PressCommand(FourCC("not!")));
    RunAnimation();
    bool shown = false;
    for (const NQPDialogRecord& r : NQP_ResponderRecords()) {
        if (r.name != "Piece Set Animation") continue;
        shown = true;
        EXPECT_NE(std::find(r.texts.begin(), r.texts.end(),
                            "(Click and drag w/ control key to link piece animations.)"),
                  r.texts.end());
        // The streamed element is only evaluated when the check fails, that is, when the list has
        // a first entry.
        EXPECT_TRUE(r.clipped.empty()) << r.clipped[0];
        EXPECT_TRUE(r.clippedButtons.empty()) << r.clippedButtons[0];
    }
    // Without this the test would pass if the window never came up, as the checks in the loop
    // would be skipped.
    EXPECT_TRUE(shown);
}

TEST_F(AnimationWindow, ABuiltInSetIsRefused)
{
    MakeLevel("Anim A", {"Basic Stamps", kTestSet}, {});
    ASSERT_NE(Open("Anim A"), nullptr);
    // Sets are numbered in the order the level names them, so 0 is "Basic Stamps". OpenOnTestSet
    // would choose the custom set instead.
    editor->ChoosePieceSet(0, 1);
    NQP_ResponderQueue(PressCommand(FourCC("ok  "))); // the built-in alert, shown once a run
    RunAnimation();
    for (const NQPDialogRecord& r : NQP_ResponderRecords())
        EXPECT_NE(r.name, "Piece Set Animation");
    // The alert may already have come up earlier in the run, which leaves its OK unused, so the
    // test clears the responder and does not check for pending actions.
    NQP_ResponderClear();
}

} // namespace

// Keys typed in a level window choose their items through our own key table.
#include "MenuIDs.h"
#include "MenuTable.h"
#include "MenusKit.h"

using namespace menutest;

namespace {

struct KeyCase
{
    const char* name;
    int key;
    Qt::KeyboardModifiers mods;
    QString text;
    SInt16 menu, item; // 0, 0: no item
};

class MenuKeys : public LevelWindowWithSets
{
  protected:
    void SetUp() override
    {
        OpenWithSets(5);
        if (HasFatalFailure()) return;
        OpenPieceSetWindow();
        // The program comes to the front before it takes keys.
        Passes(10);
        ASSERT_NE(psetWIND, nullptr);
        ASSERT_FALSE(levelEDIT->changed);
    }
    // The pairs chosen by one key, pressed and released, each in a pass.
    std::vector<std::pair<SInt16, SInt16>> Choices(const KeyCase& k)
    {
        // Events left by earlier steps are taken first, one a pass.
        Passes(4);
        ChoiceLog log;
        SendKey(w, QEvent::KeyPress, k.key, k.mods, k.text);
        Passes(4);
        SendKey(w, QEvent::KeyRelease, k.key, k.mods, k.text);
        Passes(4);
        return log.choices;
    }
};

TEST_F(MenuKeys, EachKeyChoosesItsItemOrNone)
{
    const Qt::KeyboardModifiers none = Qt::NoModifier, ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier,
                                alt = Qt::AltModifier;
    const KeyCase cases[] = {
        {"E", Qt::Key_E, none, "e", 134, 1},
        {"Cmd-E", Qt::Key_E, ctrl, "", 201, 8},
        {"Shift-E", Qt::Key_E, shift, "E", 0, 0},
        {"P", Qt::Key_P, none, "p", 134, 2},
        {"Cmd-P", Qt::Key_P, ctrl, "", 201, 3},
        {"Cmd-Alt-P", Qt::Key_P, ctrl | alt, "", 201, 3},
        {"X", Qt::Key_X, none, "x", 202, 9},
        {"Cmd-X", Qt::Key_X, ctrl, "", 130, 4},
        {"S", Qt::Key_S, none, "s", 202, 5},
        {"A", Qt::Key_A, none, "a", 202, 6},
        {"Cmd-A", Qt::Key_A, ctrl, "", 133, 6},
        {"C", Qt::Key_C, none, "c", 202, 12},
        {"Cmd-C", Qt::Key_C, ctrl, "", 130, 5},
        {"F", Qt::Key_F, none, "f", 202, 8},
        {"Cmd-F", Qt::Key_F, ctrl, "", 129, 3},
        {"R", Qt::Key_R, none, "r", 202, 2},
        {"Cmd-R", Qt::Key_R, ctrl, "", 201, 1},
        {"Shift-Cmd-N", Qt::Key_N, ctrl | shift, "", 133, 1},
        {"Cmd-N", Qt::Key_N, ctrl, "", 132, 1},
        {"Tab", Qt::Key_Tab, none, "\t", 133, 8},
        {"Cmd-Tab", Qt::Key_Tab, ctrl, "", 0, 0},
        {"Cmd-Backspace", Qt::Key_Backspace, ctrl, "", 134, 3},
        {"Backspace", Qt::Key_Backspace, none, "\b", 0, 0},
        {"?", Qt::Key_Question, shift, "?", 202, 11},
        {"[", Qt::Key_BracketLeft, none, "[", 133, 10},
        {"]", Qt::Key_BracketRight, none, "]", 133, 11},
        {"3", Qt::Key_3, none, "3", 134, 8},
        // The keypad's digits are the level window's layer keys, which keep
        // the brush: no Layer menu item, which empties it.
        {"keypad 3", Qt::Key_3, Qt::KeypadModifier, "3", 0, 0},
        {"keypad 1 with Num Lock off", Qt::Key_End, Qt::KeypadModifier, "", 0, 0},
        {"Cmd-3", Qt::Key_3, ctrl, "", 133, 17},
        {"Cmd-0", Qt::Key_0, ctrl, "", 133, 14},
        // With Shift the digit shows or hides a layer, from 1 (Scenery) to 9
        // (Stamps); there is no tenth layer.
        {"Shift-Cmd-1", Qt::Key_1, ctrl | shift, "", 204, 1},
        {"Shift-Cmd-3", Qt::Key_3, ctrl | shift, "", 204, 3},
        {"Shift-Cmd-9", Qt::Key_9, ctrl | shift, "", 204, 9},
        {"Shift-Cmd-0", Qt::Key_0, ctrl | shift, "", 0, 0},
        {"Shift-Cmd-keypad 3", Qt::Key_3, ctrl | shift | Qt::KeypadModifier, "", 133, 17},
        {"Cmd-S of an unchanged level", Qt::Key_S, ctrl, "", 0, 0},
        {"Cmd-Z of the disabled Undo", Qt::Key_Z, ctrl, "", 0, 0},
        {"Shift-Cmd-Z of the disabled Redo", Qt::Key_Z, ctrl | shift, "", 0, 0},
        {"Q", Qt::Key_Q, none, "q", 134, 15},
        {"Shift-Cmd-C", Qt::Key_C, ctrl | shift, "", 130, 12},
        {"W", Qt::Key_W, none, "w", 0, 0},
    };
    // The items that work on picked pieces take their keys once a click
    // in the palette picked one: its second piece.
    QuickClick(NQP_WindowContentWidget(PlatformWindow(psetWIND)),
               QPointF(smallEditSIZE * 1.5, smallEditSIZE / 2));
    Passes(4);
    ASSERT_TRUE(IsMenuItemEnabled(GetMenuHandle(kPsetToolsMenuID), ItemOf(MenuCommand::kSetLayer)))
        << "the click picked no piece";
    for (const KeyCase& k : cases) {
        const auto chosen = Choices(k);
        if (k.menu == 0)
            EXPECT_TRUE(chosen.empty()) << k.name << " chose " << (chosen.empty() ? 0 : chosen[0].first)
                                        << "/" << (chosen.empty() ? 0 : chosen[0].second);
        else
            EXPECT_EQ(chosen, (std::vector<std::pair<SInt16, SInt16>>{{k.menu, k.item}})) << k.name;
    }
}

TEST_F(MenuKeys, CmdSSavesAChangedLevel)
{
    const std::string saved = ReadFile(LevelPath("Garden Path"));
    const UInt16 edited = UInt16(level->GetPiece(3, 0) + 1);
    level->SetPiece(3, 0, edited);
    levelEDIT->LevelChanged();
    // Written with the level's extra pieces: put back as they were first.
    level->numPieceSets = hadSets;
    level->psetName.Resize(hadNames, 0);
    BuildPieceSetsMenu();

    EXPECT_EQ(Choices({"Cmd-S of a changed level", Qt::Key_S, Qt::ControlModifier, "", 129, 5}),
              (std::vector<std::pair<SInt16, SInt16>>{{129, 5}}));
    // Chosen again, now carried out: the save is asked first.
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    NQP_TestSetApplicationActive(true);
    Passes(4);
    SendKey(w, QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier, "");
    PassesUntilTaken(kNQPKeyDownEvt);
    SendKey(w, QEvent::KeyRelease, Qt::Key_S, Qt::ControlModifier, "");
    PassesUntilTaken(kNQPKeyUpEvt);
    EXPECT_EQ(DialogsSaying("Save changes to level \"Garden Path\""), 1);
    EXPECT_EQ(levelEDIT->changed, 0);
    const std::string written = ReadFile(LevelPath("Garden Path"));
    WriteFile(LevelPath("Garden Path"), saved);
    EXPECT_NE(written, saved);
    // The file holds the edit: a window opened on it shows it.
    const std::string probe = LevelPath("Cmd S Probe");
    WriteFile(probe, written);
    WindowRef reopened = OpenLevelWindow("Cmd S Probe");
    std::filesystem::remove(probe);
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(RecordOfWindow(reopened)->windLevel.GetPiece(3, 0), edited);
}

TEST_F(MenuKeys, TheToolsOfAClosedPaletteTakeNoKey)
{
    ClosePieceSetWindow();
    Passes(1);
    for (const KeyCase& k : {KeyCase{"L", Qt::Key_L, Qt::NoModifier, "l", 0, 0},
                             KeyCase{"X", Qt::Key_X, Qt::NoModifier, "x", 0, 0},
                             KeyCase{"?", Qt::Key_Question, Qt::ShiftModifier, "?", 0, 0}})
        EXPECT_TRUE(Choices(k).empty()) << k.name;
}

TEST_F(MenuKeys, AKeyThatChoosesAnItemStillReachesTheLevelEditor)
{
    // "[" is Prev Piece Set and also the layer key that moves one layer down.
    ClosePieceSetWindow();
    MoveMouse(w, QPoint(200, 200));
    Passes(4);
    levelEDIT->SelectLayer(4);
    const auto chosen = Choices({"[", Qt::Key_BracketLeft, Qt::NoModifier, "[", 133, 10});
    EXPECT_EQ(chosen.size(), 1u);
    EXPECT_EQ(levelEDIT->layer, 3);
}

TEST_F(MenuKeys, KeysInsideADialogChooseNoItem)
{
    // Typed into a modal dialog's field, keys are the field's.
    ChoiceLog log;
    NQPResponse type;
    type.kind = kNQPRespondType;
    type.text = "E\tP";
    NQP_ResponderQueue(type);
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    std::string text;
    EXPECT_EQ(InputDialog("Name:", &text), FourCC("ok  "));
    Passes(2);
    EXPECT_EQ(text.substr(0, 1), "E");
    EXPECT_TRUE(log.choices.empty());
}

} // namespace

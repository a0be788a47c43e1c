// Menu keys typed on layouts without Latin letters (Greek, Russian), a dead
// key alone, and Ctrl+Q at the quit's own question, sent by key symbol
// through the X server.
#include "KeysKit.h"
#include "LevelEditor.h"
#include "LevelHistory.h"

using namespace editortest;

namespace {

// Where the level's piece sets let both "[" and "]" choose: a set before the
// current one and one after it.
void StandBetweenPieceSets()
{
    ASSERT_GE(levelEDIT->level->NumPieceSets(), 3) << "Garden Path has too few piece sets";
    levelEDIT->ChoosePieceSet(1, 0);
    Settle();
}

// Both Undo and Redo enabled: two steps on one cell, the last one undone.
void GiveUndoAndRedo()
{
    if (!levelEDIT->history.UndoName().empty() && !levelEDIT->history.RedoName().empty()) return;
    Level* level = levelEDIT->level;
    for (SInt8 layer = 0; layer < level->numLayers; ++layer)
        for (SInt32 cell = 0; cell < level->numPieces; ++cell)
            if (const UInt16 piece = level->piece[UInt32(layer)][UInt32(cell)]; piece != 0) {
                for (UInt16 value : {UInt16(0), piece}) {
                    const LevelStepScope step(levelEDIT, "Stamp");
                    SetLevelCell(levelEDIT, layer, cell, value);
                    levelEDIT->LevelChanged();
                }
                Menu_Undo();
                Settle();
                ASSERT_EQ(levelEDIT->history.UndoName(), "Stamp");
                ASSERT_EQ(levelEDIT->history.RedoName(), "Stamp");
                return;
            }
    FAIL() << "Garden Path has no piece to take away";
}

std::string Choices(const std::vector<std::pair<SInt16, SInt16>>& choices)
{
    std::string s;
    for (const auto& [menu, item] : choices)
        s += " " + std::to_string(menu) + "/" + std::to_string(item);
    return s.empty() ? " nothing" : s;
}

} // namespace

// On a layout without Latin letters a menu key is the key at the letter's US
// place, plain (E picks the Eraser) and with Ctrl (Greek gives ";" at Q, and
// Ctrl+Q still asks to quit). On a Latin layout a sign stays the sign
// (Dvorak's "'" at Q quits nothing), and a dead key alone chooses nothing
// (the French circumflex at "[" is not Prev Piece Set); with Ctrl it is its
// US place's sign where a Ctrl item has that sign (the German circumflex
// at "`" goes to the next level window), and so is a sign a US keyboard
// types only with Shift that the layout types alone and that no item bears
// (the German "^" without dead keys).
// Undo and Redo (Ctrl+Z, Shift+Ctrl+Z) are found at Z's place on every layout.
TEST_F(Keys, MenuKeysFollowTheLettersUSPlacesWhereTheLayoutHasNoLatinLetters)
{
    using C = MenuCommand;
    struct LayoutKey
    {
        const char* layout;
        const char* keys; // by key symbol, on the layout
        MenuCommand chooses;
        int quits;
    };
    const LayoutKey cases[] = {
        {"gr", "Greek_epsilon", C::kEraser, 0},
        {"gr", "Greek_pi", C::kPickup, 0},
        {"gr", "ctrl+semicolon", C::kNone, 1},
        {"gr", "ctrl+Greek_finalsmallsigma", C::kClose, 0},
        {"gr", "Greek_EPSILON", C::kNone, 0},
        {"gr", "ctrl+Greek_zeta", C::kUndo, 0},
        {"gr", "ctrl+shift+Greek_zeta", C::kRedo, 0},
        {"gr", "ctrl+Greek_gamma", C::kFindNext, 0},
        {"gr", "ctrl+Greek_lamda", C::kLockLayer, 0},
        {"ru", "Cyrillic_u", C::kEraser, 0},
        {"ru", "Cyrillic_ze", C::kPickup, 0},
        {"ru", "Cyrillic_ha", C::kPrevPieceSet, 0},
        {"ru", "Cyrillic_hardsign", C::kNextPieceSet, 0},
        {"ru", "ctrl+Cyrillic_shorti", C::kNone, 1},
        {"ru", "ctrl+Cyrillic_ya", C::kUndo, 0},
        {"ru", "ctrl+shift+Cyrillic_ya", C::kRedo, 0},
        {"ru", "ctrl+Cyrillic_pe", C::kFindNext, 0},
        {"ru", "ctrl+Cyrillic_de", C::kLockLayer, 0},
        {"ru", "ctrl+minus", C::kZoomOut, 0},
        {"ru", "ctrl+equal", C::kZoomIn, 0},
        {"us -variant dvorak", "ctrl+apostrophe", C::kNone, 0},
        {"us -variant dvorak", "e", C::kEraser, 0},
        // "[" stands where US has "-", and is no shifted sign: it zooms nothing.
        {"us -variant dvorak", "ctrl+bracketleft", C::kNone, 0},
        {"fr", "dead_circumflex", C::kNone, 0},
        {"fr", "ctrl+dead_circumflex", C::kNone, 0},
        {"fr", "e", C::kEraser, 0},
        {"fr", "ctrl+z", C::kUndo, 0},
        {"fr", "ctrl+shift+z", C::kRedo, 0},
        // The digit row's keys are digits with Ctrl (its "-" is Ctrl+6):
        // the keypad's signs zoom on every layout.
        {"fr", "ctrl+equal", C::kZoomIn, 0},
        {"fr", "ctrl+KP_Subtract", C::kZoomOut, 0},
        {"fr", "ctrl+KP_Add", C::kZoomIn, 0},
        // ")" alone where US has "-" (beside "=", as on US) is its place's "-".
        {"fr", "ctrl+parenright", C::kZoomOut, 0},
        {"de", "ctrl+z", C::kUndo, 0},
        {"de", "ctrl+shift+z", C::kRedo, 0},
        // "+" has a key of its own, and "=" stands over Shift and 0, where
        // Ctrl+0 is kept by its place.
        {"de", "ctrl+minus", C::kZoomOut, 0},
        {"de", "ctrl+plus", C::kZoomIn, 0},
        // The circumflex is dead where "`" stands (key code 49: xdotool would
        // send the circumflex that AltGr gives at "'"): Next Level Window by its place.
        {"de", "ctrl+49", C::kNextLevelWindow, 0},
        {"de", "49", C::kNone, 0},
        // Without dead keys the same key types a plain "^", a sign no menu
        // key bears: with Ctrl it is "`" by its place too. "+" and "-" keep
        // their own items; "#", where US has a backslash, has none there.
        {"de -variant nodeadkeys", "ctrl+49", C::kNextLevelWindow, 0},
        {"de -variant nodeadkeys", "49", C::kNone, 0},
        {"de -variant nodeadkeys", "ctrl+plus", C::kZoomIn, 0},
        {"de -variant nodeadkeys", "ctrl+minus", C::kZoomOut, 0},
        {"de -variant nodeadkeys", "ctrl+numbersign", C::kNone, 0},
        {"us", "ctrl+plus", C::kZoomIn, 0},
    };
    std::string current;
    for (const LayoutKey& k : cases) {
        if (current != k.layout) {
            current = k.layout;
            ASSERT_TRUE(SetLayout(k.layout)) << "setxkbmap " << k.layout;
            if (!OpenLevel()) return;
            StandBetweenPieceSets();
            if (HasFatalFailure()) return;
            GiveUndoAndRedo();
            if (HasFatalFailure()) return;
        }
        QuitCounter quits;
        // The choices are recorded, their commands not run.
        menutest::ChoiceLog log;
        // Shift, released last, tells when every key has come.
        ASSERT_EQ(Type(std::string(k.keys) + " Shift_L", Qt::Key_Shift), "")
            << "under \"" << k.layout << "\"";
        PassesUntilQuiet();
        std::vector<std::pair<SInt16, SInt16>> expected;
        if (k.chooses != C::kNone) expected.emplace_back(MenuOf(k.chooses), ItemOf(k.chooses));
        EXPECT_EQ(log.choices, expected)
            << k.keys << " under \"" << k.layout << "\" chose" << Choices(log.choices);
        EXPECT_EQ(quitRequests, k.quits) << k.keys << " under \"" << k.layout << "\": quit requests";
    }
}

namespace {

std::vector<std::string> quitProblems;

// The quit's question is up: Ctrl+Q typed into it, then Cancel.
void CtrlQAtTheQuestionStep(NQPWindow* w)
{
    WaitUntilMapped(w);
    if (!HoldsKeyboard(w))
        quitProblems.push_back("the question does not hold the keyboard");
    else if (std::string lost = Type("ctrl+q", Qt::Key_Control); !lost.empty())
        quitProblems.push_back(lost);
    NQP_ResponderQueue(act::Press(FourCC("not!")));
}

} // namespace

// Ctrl+Q on a changed level asks whether to save it; Ctrl+Q again at that
// question is the same quit: Cancel there keeps the editor running with its
// window, and no second question comes.
TEST_F(Keys, CtrlQAtTheQuitQuestionAsksNothingMore)
{
    ASSERT_TRUE(SetLayout("us"));
    if (!OpenLevel()) return;
    levelEDIT->LevelChanged();
    Settle();
    const auto before = GameFiles();
    quitProblems.clear();
    NQP_ResponderClear();
    NQP_ResponderQueue(act::Call(CtrlQAtTheQuestionStep));
    ASSERT_EQ(Type("ctrl+q", Qt::Key_Control), "");
    Dog().Arm("the editor did not answer within " + std::to_string(3 * kAnswerSeconds) +
                  " s of Ctrl+Q at its quit question",
              3 * kAnswerSeconds);
    PassesUntilQuiet();
    Passes(10);
    PassesUntilQuiet();
    Dog().Disarm();
    for (const std::string& p : quitProblems)
        ADD_FAILURE() << p;
    EXPECT_EQ(NQP_ResponderPending(), 0) << "the quit asked nothing";
    EXPECT_EQ(DialogsSaying("Save changes to level \"Garden Path\""), 1) << "questions asked";
    EXPECT_FALSE(applQUIT) << "the editor is quitting after Cancel";
    ASSERT_NE(levelEDIT, nullptr) << "the level window closed after Cancel";
    EXPECT_TRUE(levelEDIT->changed) << "the level was saved or dropped";
    EXPECT_EQ(GameFiles(), before) << "the files changed";
    NQP_ResponderClear();
}

// The timing, generator, laser, option, platform and note dialogs: each case
// stores some values, answers the dialog and compares the cell's dictionary.
#include <QWidget>

#include "NQP_Alert.h"
#include "NQP_Testing.h"
#include "ParamsKit.h"

namespace paramstest {
namespace {

// Runs the parameter dialogs on scripted answers and checks what each leaves in the level. A table
// case seeds one cell, queues presses, typing and menu choices, opens the dialog through Edit and
// compares the cell's dictionary, written out as text, with the expected text. Where a test must
// see a running dialog, it queues a Call whose function copies what is shown into a static or
// global variable, checked after Edit returns. An action list has to end with something that
// closes the dialog: OK, Cancel, Clear or, in the note, Return.
struct Seed
{
    const char* path;
    const char* type;
    // A plist boolean is an empty element with no text, so its seed is the element's name with the
    // slash, "true/".
    const char* value;
};

struct Case
{
    const char* what;
    UInt16 piece;
    std::vector<Seed> stored;
    std::vector<NQPResponse> actions;
    // The notation shows the type: Delay=2 is a real, Count=#3 an integer, Option=?true a boolean
    // and Type='Slow' a string; "(none)" means the cell has no dictionary. Key order counts too:
    // seeded keys come first, in seed order, then the keys the dialog adds.
    std::string after;
};

class Dialogs : public ParamCell
{
  protected:
    void RunCases(const std::vector<Case>& cases)
    {
        for (const Case& c : cases) {
            // The cases of a table share one cell and fixture, so values left by the case before
            // would otherwise show up in this one's text.
            ClearPlistTags(kCell);
            SetGuiSkill(0);
            for (const Seed& s : c.stored)
                Put(s.path, s.type, s.value);
            Edit(c.piece, c.actions);
            EXPECT_EQ(CellText(), c.after) << c.what;
            // The cell's flag has to agree with its dictionary: 0 once the last setting is gone, 1
            // while one remains, even after Cancel.
            EXPECT_EQ(editor->hasParams[UInt32(kCell)], c.after == "(none)" ? 0 : 1) << c.what;
        }
    }
};

const NQPResponse kOK = Press(FourCC("ok  "));
const NQPResponse kCancel = Press(FourCC("not!"));
const NQPResponse kClear = Press(FourCC("clea"));

TEST_F(Dialogs, Timing)
{
    const std::vector<Seed> three = {{"Timing/Beginner/Delay", "real", "2"},
                                     {"Timing/Intermediate/Delay", "real", "3"},
                                     {"Timing/Advanced/Delay", "real", "4"}};
    // Piece 512 starts at Intermediate, so the 9 put in Beginner's field is ignored and the stored
    // 7 stays, while Intermediate gets its 5. In the two-delay case Intermediate's only delay is
    // emptied, which removes that skill's dictionary; Beginner has just Delay2 set, and its other
    // delay is not written. Clear takes the whole Timing dictionary but leaves the Note beside it.
    RunCases({
        {"emptying Intermediate removes only its dictionary",
         256,
         three,
         {SetField("dlay", 1, ""), kOK},
         "Timing{Beginner{Delay=2} Advanced{Delay=4}}"},
        {"1.50 is stored as 1.5", 3, {}, {SetField("dlay", 0, "1.50"), kOK}, "Timing{Beginner{Delay=1.5}}"},
        {"a first skill of Intermediate leaves Beginner alone",
         512,
         {{"Timing/Beginner/Delay", "real", "7"}},
         {SetField("dlay", 0, "9"), SetField("dlay", 1, "5"), kOK},
         "Timing{Beginner{Delay=7} Intermediate{Delay=5}}"},
        {"Clear removes every timing dialog's data",
         1299,
         {{"Timing/Beginner/Delay2", "real", "1"}, {"Note", "string", "n"}},
         {kClear},
         "Note='n'"},
        {"two delays: one set keeps the skill, none set deletes it",
         1299,
         {{"Timing/Intermediate/Delay", "real", "1"}},
         {SetField("dla2", 0, "0.5"), SetField("dla1", 1, ""), kOK},
         "Timing{Beginner{Delay2=0.5}}"},
        {"Timing 3 with an option writes the option first",
         2826,
         {},
         {PressID("gopt", 0), SetField("dla3", 0, "8"), kOK},
         "Timing{Option=?true Beginner{Delay3=8}}"},
        {"Cancel writes nothing",
         256,
         three,
         {SetField("dlay", 0, "9"), kCancel},
         "Timing{Beginner{Delay=2} Intermediate{Delay=3} Advanced{Delay=4}}"},
    });
}

TEST_F(Dialogs, DelaysShowWithoutTrailingZerosAndAreClampedByTheField)
{
    // Static because the lambda captures nothing and can reach only variables that outlive the
    // call.
    static std::string shown;
    Put("Timing/Beginner/Delay", "real", "1.50");
    Edit(3, {Call([](NQPWindow* w) {
                 Str255 t;
                 GetControlText(GetControlBySignature(EngineWindow(w), Sig("dlay"), 0), t);
                 shown = Text(t);
             }),
             kCancel});
    EXPECT_EQ(shown, "1.5");

    // The three steps need this order: focus sends the typing to Beginner's field, and emptying it
    // first keeps the 150 from joining the 1.5 already shown. The typed 150 is then stored as
    // 99.99.
    NQPResponse focus = PressID("dlay", 0);
    focus.kind = kNQPRespondFocus;
    NQPResponse type;
    type.kind = kNQPRespondType;
    type.text = "150";
    Edit(3, {focus, SetField("dlay", 0, ""), type, kOK});
    EXPECT_EQ(CellText(), "Timing{Beginner{Delay=99.99}}");
}

TEST_F(Dialogs, MultiGenerator)
{
    // The stored direction is the menu item less 2: item 3 gives 1, item 1 gives -1, and the
    // middle item gives 0, which is stored as no key at all. Ropes of 0 are dropped the same way.
    // With both removed nothing is left, so the cell ends at "(none)".
    RunCases({
        {"direction right", 265, {}, {Popup("dirn", 0, 3), kOK}, "Generator{Direction=#1}"},
        {"direction left, ropes and counts",
         265,
         {},
         {Popup("dirn", 0, 1), SetField("rope", 0, "4"), SetField("coun", 0, "3"), SetField("dla1", 0, "2"),
          kOK},
         "Generator{Direction=#-1 Ropes=#4 Beginner{Count=#3 Min Delay=2}}"},
        {"the middle item and no ropes remove both",
         265,
         {{"Generator/Direction", "integer", "1"}, {"Generator/Ropes", "integer", "3"}},
         {Popup("dirn", 0, 2), SetField("rope", 0, "0"), kOK},
         "(none)"},
        {"a stored direction and ropes survive OK",
         265,
         {{"Generator/Direction", "integer", "-1"}, {"Generator/Ropes", "integer", "3"}},
         {kOK},
         "Generator{Direction=#-1 Ropes=#3}"},
        {"an emptied count is removed",
         265,
         {{"Generator/Beginner/Count", "integer", "5"}, {"Generator/Beginner/Max Delay", "real", "9"}},
         {SetField("coun", 0, ""), kOK},
         "Generator{Beginner{Max Delay=9}}"},
        {"Clear removes everything",
         265,
         {{"Generator/Direction", "integer", "1"},
          {"Generator/Ropes", "integer", "3"},
          {"Generator/Advanced/Count", "integer", "2"}},
         {kClear},
         "(none)"},
    });
}

TEST_F(Dialogs, Generator)
{
    // OK alone writes a count of 1 for each skill the piece covers: piece 513 starts at
    // Intermediate and gets no Beginner entry.
    RunCases({
        {"counts default to 1 from the first skill",
         513,
         {},
         {kOK},
         "Generator{Intermediate{Count=#1} Advanced{Count=#1}}"},
        {"the option and a count",
         267,
         {},
         {PressID("gopt", 0), SetField("coun", 2, "7"), kOK},
         "Generator{Option=?true Beginner{Count=#1} Intermediate{Count=#1} Advanced{Count=#7}}"},
    });
}

TEST_F(Dialogs, Lasers)
{
    const std::string order = "1st=#1 2nd=#2 3rd=#3 4th=#4 5th=#5 6th=#6";
    // Only Beginner has defaults for Space and Delay; the other two skills get just the firing
    // order. In the last case Advanced keeps its stored Space and 4th, and item 4 chosen for "1st
    // " is stored as 4. Tab counts skills from 1 and the control ids from 0, so Tab(3) goes with
    // id 2.
    RunCases({
        {"OK without changes writes the defaults",
         3593,
         {},
         {kOK},
         "Lasers{Beginner{Space=0.88 Delay=6 " + order + "} Intermediate{" + order + "} Advanced{" + order +
             "}}"},
        {"Clear removes the lasers",
         3593,
         {{"Lasers/Advanced/Space", "real", "2"}},
         {Tab(2), Popup("3rd ", 1, 5), kClear},
         "(none)"},
        {"stored values come back",
         3593,
         {{"Lasers/Advanced/Space", "real", "2"}, {"Lasers/Advanced/4th", "integer", "1"}},
         {Tab(3), Popup("1st ", 2, 4), kOK},
         "Lasers{Advanced{Space=2 4th=#1 1st=#4 2nd=#2 3rd=#3 5th=#5 6th=#6}"
         " Beginner{Space=0.88 Delay=6 " +
             order + "} Intermediate{" + order + "}}"},
    });
}

TEST_F(Dialogs, Options)
{
    // Options are written even when off, so OK leaves an explicit false for each skill or option
    // not pressed. When Enabled is itself a dictionary, the boolean inside it is read, and the
    // result goes in as a second Enabled entry beside it; the inner one stays. Clear is narrower
    // for a basic option: Exit Options keeps its Other key.
    RunCases({
        {"every skill is written on OK",
         274,
         {},
         {Tab(2), PressID("optn", 1), kOK},
         "Bomb Wall{Beginner{Enabled=?false} Intermediate{Enabled=?true} Advanced{Enabled=?false}}"},
        {"an inner dictionary is read and the value written beside it",
         2312,
         {{"Stopper/Advanced/Enabled/Enabled", "boolean", "true/"}},
         {kOK},
         "Stopper{Advanced{Enabled{Enabled=?true} Enabled=?true} Beginner{Enabled=?false} "
         "Intermediate{Enabled=?false}}"},
        {"Clear removes the title's dictionary",
         2576,
         {{"Offset/Beginner/Enabled", "boolean", "true/"}},
         {kClear},
         "(none)"},
        {"a basic option", 1038, {}, {PressID("optn", 0), kOK}, "Flies{Use Light=?true}"},
        {"the Clear of a basic option removes only its boolean",
         2048,
         {{"Exit Options/Secret Exit", "boolean", "true/"}, {"Exit Options/Other", "boolean", "true/"}},
         {kClear},
         "Exit Options{Other=?true}"},
        {"two options",
         1032,
         {},
         {PressID("optn", 1), kOK},
         "Henchman{Lob Boulders=?false Pass Floors=?true}"},
        {"a stored option shows and is kept",
         1032,
         {{"Henchman/Lob Boulders", "boolean", "true/"}},
         {kOK},
         "Henchman{Lob Boulders=?true Pass Floors=?false}"},
    });
}

TEST_F(Dialogs, Platform)
{
    // What OK writes for a skill with nothing stored or chosen.
    const std::string plain = "Type='Horizontal' Speed='Slow' Break='Never' Stop=?false";
    // "Teleport" is no item of the type menu, yet OK must write it back unchanged; only choosing
    // an item, here the second, replaces it with "Vertical". An inner Platform dictionary supplies
    // Break, which is written again one level up while the inner copy stays.
    RunCases({
        {"OK writes every skill",
         2304,
         {},
         {Tab(2), Popup("sped", 1, 3), Tab(3), PressID("stop", 2), kOK},
         "Platform{Beginner{" + plain +
             "} Intermediate{Type='Horizontal' Speed='Fast' Break='Never' Stop=?false}" +
             " Advanced{Type='Horizontal' Speed='Slow' Break='Never' Stop=?true}}"},
        {"an unknown stored type survives OK",
         2305,
         {{"Platform/Beginner/Type", "string", "Teleport"}},
         {kOK},
         "Platform{Beginner{Type='Teleport' Speed='Slow' Break='Never' Stop=?false} Intermediate{" + plain +
             "} Advanced{" + plain + "}}"},
        {"choosing an item replaces it",
         2305,
         {{"Platform/Beginner/Type", "string", "Teleport"}},
         {Popup("type", 0, 2), kOK},
         "Platform{Beginner{Type='Vertical' Speed='Slow' Break='Never' Stop=?false} Intermediate{" + plain +
             "} Advanced{" + plain + "}}"},
        {"an inner Platform dictionary is read",
         2560,
         {{"Platform/Intermediate/Platform/Break", "string", "After Delay"}},
         {kOK},
         "Platform{Intermediate{Platform{Break='After Delay'} Type='Horizontal' Speed='Slow' Break='After "
         "Delay' "
         "Stop=?false} Beginner{" +
             plain + "} Advanced{" + plain + "}}"},
    });
}

// The items are stored in level files: they never change.
TEST_F(Dialogs, PlatformItemTextsArePinned)
{
    static std::vector<std::string> items[3];
    Edit(2304, {Call([](NQPWindow* w) {
                    const char* sigs[3] = {"type", "sped", "brek"};
                    for (int k = 0; k < 3; ++k) {
                        items[k].clear();
                        NQPControl* c =
                            PlatformControl(GetControlBySignature(EngineWindow(w), Sig(sigs[k]), 1));
                        // Menu items count from 1, and the order read here matters as well as the
                        // texts: Popup chooses by position, so item 3 of "sped" has to be "Fast".
                        for (int i = 1; i <= NQP_CountControlItems(c); ++i)
                            items[k].push_back(NQP_ControlItem(c, i));
                    }
                }),
                kCancel});
    EXPECT_EQ(items[0], (std::vector<std::string>{"Horizontal", "Vertical", "Diagonal Up", "Diagonal Down",
                                                  "Circular"}));
    EXPECT_EQ(items[1], (std::vector<std::string>{"Slow", "Medium", "Fast"}));
    EXPECT_EQ(items[2], (std::vector<std::string>{"Never", "When Stood On", "After Delay"}));
}

// Goes in as typing to whatever field has the focus; the note's field takes it without a focus
// step.
NQPResponse Typed(const std::string& text)
{
    NQPResponse r;
    r.kind = kNQPRespondType;
    r.text = text;
    return r;
}

NQPResponse Pasted(const std::string& text)
{
    NQPResponse r;
    r.kind = kNQPRespondPaste;
    r.text = text;
    return r;
}

NQPResponse Key(int key)
{
    NQPResponse r;
    r.kind = kNQPRespondKey;
    r.key = key;
    return r;
}

// Replaces the field's whole text at once, found by its command, so a case can start from an empty
// field.
NQPResponse NoteText(const std::string& text)
{
    NQPResponse r;
    r.kind = kNQPRespondSetText;
    r.command = FourCC("text");
    r.text = text;
    return r;
}

TEST_F(Dialogs, Note)
{
    const std::string full(255, 'a');
    // The extra letters are b after 255 a's, so the result shows that the end was dropped and not
    // the beginning. Typing 256 characters loses the last; pasting 259 loses four. The last case
    // pastes eight characters, of which the line feed, tab, both brackets and return go, leaving
    // "xyz".
    RunCases({
        {"a note", 8, {}, {Typed("gate"), kOK}, "Note='gate'"},
        {"Return ends the dialog as OK", 8, {}, {Typed("gate"), Key(13)}, "Note='gate'"},
        {"255 characters are kept, a 256th is refused",
         8,
         {},
         {NoteText(""), Typed(full + "b"), kOK},
         "Note='" + full + "'"},
        {"a pasted over-long note is cut to 255",
         8,
         {},
         {NoteText(""), Pasted(full + "bbbb"), kOK},
         "Note='" + full + "'"},
        {"OK on an empty field deletes the only setting",
         8,
         {{"Note", "string", "old"}},
         {NoteText(""), kOK},
         "(none)"},
        {"OK on an empty field keeps other settings",
         8,
         {{"Note", "string", "old"}, {"Flies/Use Light", "boolean", "true/"}},
         {NoteText(""), kOK},
         "Flies{Use Light=?true}"},
        {"Cancel after emptying keeps the note",
         8,
         {{"Note", "string", "old"}},
         {NoteText(""), kCancel},
         "Note='old'"},
        {"Clear deletes the note", 8, {{"Note", "string", "old"}}, {kClear}, "(none)"},
        {"'<' and '>' cannot be typed", 8, {}, {NoteText(""), Typed("a<b>c"), kOK}, "Note='abc'"},
        {"pasted line breaks, tabs and brackets go",
         8,
         {},
         {NoteText(""), Pasted("x\ny\t<z>\r"), kOK},
         "Note='xyz'"},
    });
}

// What the note's field said under it and to a reader, read while the dialog runs.
std::string noteWORDS, noteHEARD;

void ReadNoteWords(NQPWindow* w)
{
    Str255 t;
    GetControlText(GetControlByCommand(EngineWindow(w), FourCC("word")), t);
    noteWORDS = Text(t);
    // Screen readers take the accessible description from the widget, so it is read there and not
    // from the control's text.
    noteHEARD = NQP_ControlWidget(PlatformControl(GetControlByCommand(EngineWindow(w), FourCC("text"))))
                    ->accessibleDescription()
                    .toStdString();
}

// A character the level's file cannot keep in a note, typed: a beep, and
// under the field (and to a reader) the words that say why, naming the
// character; the field and the note keep the rest. (No key types a line
// feed: Return ends the dialog.)
TEST_F(Dialogs, ATypedRefusedCharacterBeepsAndSaysWhy)
{
    const struct
    {
        const char* typed;
        const char* said;
    } cases[] = {
        {"<", "A note cannot hold \"<\": the level's file reads a note only up to a < or a >. Write the note "
              "without it."},
        {">", "A note cannot hold \">\": the level's file reads a note only up to a < or a >. Write the note "
              "without it."},
    };
    for (const auto& c : cases) {
        ClearPlistTags(kCell);
        // A marker no dialog shows: if ReadNoteWords never ran, the check for empty words would
        // fail instead of passing on a leftover empty string.
        noteWORDS = noteHEARD = "(unread)";
        Edit(8, {Call(ReadNoteWords), kCancel});
        EXPECT_EQ(noteWORDS, "") << "the words before any refusal";
        // The beep count runs on across dialogs, so only its growth is compared: one beep for the
        // five characters typed.
        const int before = NQP_BeepCount();
        Edit(8, {Typed(std::string("ga") + c.typed + "te"), Call(ReadNoteWords), kOK});
        EXPECT_EQ(NQP_BeepCount(), before + 1) << c.said;
        EXPECT_EQ(noteWORDS, c.said);
        EXPECT_EQ(noteHEARD, c.said);
        EXPECT_EQ(CellText(), "Note='gate'") << c.said;
    }
}

TEST_F(Dialogs, TheNextDialogOpensOnTheTabTheLastOneClosedOn)
{
    static int shown = 0;
    auto readTab = [](NQPWindow* w) {
        shown = GetControlValue(GetControlBySignature(EngineWindow(w), Sig("skil"), 0));
    };
    // The tab carries over between dialogs of different kinds, and after Cancel as well as OK.
    // These pieces have all three tabs enabled, so the remembered tab can be shown.
    Edit(256, {Tab(3), kCancel});
    Edit(2304, {Call(readTab), kCancel});
    EXPECT_EQ(shown, 3);
    Edit(274, {Tab(2), kOK});
    Edit(3593, {Call(readTab), kCancel});
    EXPECT_EQ(shown, 2);
}

TEST_F(Dialogs, OKMarksTheLevelChangedAndCancelDoesNot)
{
    // Cancel goes first because nothing resets the changed mark between the two runs.
    Edit(3, {SetField("dlay", 0, "1"), kCancel});
    EXPECT_EQ(editor->changed, 0);
    Edit(3, {SetField("dlay", 0, "1"), kOK});
    EXPECT_EQ(editor->changed, 1);
}

} // namespace
} // namespace paramstest

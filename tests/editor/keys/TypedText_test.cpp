// Names and passwords typed by key symbol through the X server under a Russian
// layout: a character the files cannot store is refused in words that name
// it, the dialog stays up with what was typed, and the files are as they
// were; a name or a password in Latin letters still goes through.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "FileCommands.h"
#include "KeysKit.h"

// Names of their own: the program's files share one translation unit.
namespace typedtext {

using namespace editortest;

std::string PText(const unsigned char* p)
{
    return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

// The texts of a dialog's text and password fields, in the order they were made.
void CollectFields(NQPControl* parent, std::vector<std::string>* texts)
{
    const int n = NQP_CountSubControls(parent);
    for (int i = 1; i <= n; ++i) {
        NQPControl* c = NQP_IndexedSubControl(parent, i);
        if (NQP_ControlKind(c) == kNQPEditText || NQP_ControlKind(c) == kNQPPasswordText)
            texts->push_back(NQP_ControlText(c));
        CollectFields(c, texts);
    }
}

std::vector<std::string> FieldTexts(NQPWindow* w)
{
    std::vector<std::string> texts;
    if (ControlRef root = GetRootControl(EngineWindow(w))) CollectFields(PlatformControl(root), &texts);
    return texts;
}

// ---- one dialog, typed into and answered -----------------------------------

enum class Outcome {
    kRefused,           // an alert names the character; the dialog stays up and is cancelled
    kAccepted,          // the dialog closes
    kAcceptedWithAlert, // the dialog closes and an alert says what was done
    kCancelled,         // the fields are read and the dialog is cancelled
};

struct Case
{
    const char* what;
    const char* layout;
    MenuCommand command;
    const char* keys;  // typed into the first field, by key symbol
    bool twice;        // and again into the second (a new password and its confirmation)
    const char* reads; // what each field then reads
    Outcome outcome;
    // Typed first into the window the dialog blocks, as the X server gives a
    // key to the window a window manager just activated under the dialog.
    const char* toBlocked = nullptr;
};

const Case* current = nullptr;
std::vector<std::string> problems;
// What the fields read when the dialog was up again after the refusal.
std::vector<std::string> readAfterRefusal;
int alertWaits = 0;

std::string Where()
{
    return std::string(current->what) + " under \"" + current->layout + "\": ";
}

void Problem(const std::string& what)
{
    problems.push_back(Where() + what);
}

void SubmitStep(NQPWindow* w);
void AlertStep(NQPWindow* w);
void StillUpStep(NQPWindow* w);

// The dialog is up: the keys are typed into its focused field (and, for a
// confirmation, Tab and the same keys into the next); End ends them.
void TypeStep(NQPWindow* w)
{
    WaitUntilMapped(w);
    if (!HoldsKeyboard(w)) {
        Problem("the dialog does not hold the keyboard");
        NQP_ResponderQueue(act::Press(FourCC("not!")));
        return;
    }
    if (current->toBlocked) {
        const std::string command = "xdotool key --window " +
                                    std::to_string(Id(PlatformWindow(levelEDIT->window))) + " " +
                                    current->toBlocked;
        if (std::system(command.c_str()) != 0) {
            Problem("\"" + command + "\" failed");
            NQP_ResponderQueue(act::Press(FourCC("not!")));
            return;
        }
    }
    std::string keys = current->keys;
    if (current->twice) keys += std::string(" Tab ") + current->keys;
    if (std::string lost = Type(keys + " End", Qt::Key_End); !lost.empty()) {
        Problem(lost);
        NQP_ResponderQueue(act::Press(FourCC("not!")));
        return;
    }
    // The dialog takes the keys once this step returns.
    NQP_ResponderQueue(act::Call(SubmitStep));
}

// The fields read what was typed; Return accepts the dialog.
void SubmitStep(NQPWindow* w)
{
    const std::vector<std::string> expected(current->twice ? 2 : 1, current->reads);
    std::vector<std::string> texts = FieldTexts(w);
    texts.resize(std::min(texts.size(), expected.size()));
    if (texts != expected)
        Problem("the fields read \"" + (texts.empty() ? "" : texts[0]) + "\" before Return");
    if (current->outcome == Outcome::kCancelled) {
        NQP_ResponderQueue(act::Press(FourCC("not!")));
        return;
    }
    if (std::string lost = Type("Return", Qt::Key_Return); !lost.empty()) {
        Problem(lost);
        NQP_ResponderQueue(act::Press(FourCC("not!")));
        return;
    }
    alertWaits = 0;
    if (current->outcome != Outcome::kAccepted) NQP_ResponderQueue(act::Call(AlertStep));
    // The sample's other level leads to the renamed one: its exits stay.
    else if (current->command == MenuCommand::kRenameLevel)
        NQP_ResponderQueue(act::Press(FourCC("dont")));
}

// The alert that follows Return: OK closes it. Until it is up (the dialog may
// take a pass or two for Return) the step waits.
void AlertStep(NQPWindow* w)
{
    if (NQP_DialogName(w) != "Alert") {
        if (++alertWaits > 2000) {
            Problem("no alert followed Return; \"" + NQP_DialogName(w) + "\" is up");
            NQP_ResponderQueue(act::Press(FourCC("not!")));
            return;
        }
        NQP_ResponderQueue(act::Wait(5));
        NQP_ResponderQueue(act::Call(AlertStep));
        return;
    }
    NQP_ResponderQueue(act::Press(FourCC("ok  ")));
    if (current->outcome == Outcome::kRefused) NQP_ResponderQueue(act::Call(StillUpStep));
}

// After the refusal the dialog is up again with what was typed: Cancel ends it.
void StillUpStep(NQPWindow* w)
{
    readAfterRefusal = FieldTexts(w);
    readAfterRefusal.resize(std::min<size_t>(readAfterRefusal.size(), current->twice ? 2 : 1));
    NQP_ResponderQueue(act::Press(FourCC("not!")));
}

class TypedText : public Keys
{
  protected:
    void SetUp() override
    {
        Keys::SetUp();
        problems.clear();
    }

    // The level window of "Garden Path" in front, holding the keyboard; for the
    // password, no level window (the command asks for them all closed).
    bool Prepare(const Case& c)
    {
        if (c.command == MenuCommand::kPassword) {
            CloseAllLevelWindows();
            Settle();
            return true;
        }
        return OpenLevel() != nullptr;
    }

    // Chooses the case's command and answers its dialog by typing through X.
    void Run(const Case& c)
    {
        current = &c;
        readAfterRefusal.clear();
        NQP_ResponderClear();
        NQP_ResponderQueue(act::Call(TypeStep));
        ChooseAndDispatch(MenuOf(c.command), ItemOf(c.command), 2);
        PassesUntilQuiet();
        EXPECT_EQ(NQP_ResponderPending(), 0) << Where() << "the dialogs did not take every answer";
        for (const NQPDialogRecord& r : NQP_ResponderRecords())
            EXPECT_FALSE(r.unanswered) << Where() << "\"" << r.name << "\" was left unanswered";
        for (const std::string& p : problems)
            ADD_FAILURE() << p;
        problems.clear();
    }

    // The alerts' first texts, in order.
    static std::vector<std::string> Alerts()
    {
        std::vector<std::string> said;
        for (const NQPDialogRecord& r : NQP_ResponderRecords())
            if (r.name == "Alert") said.push_back(r.texts.empty() ? std::string() : r.texts[0]);
        return said;
    }
};

const char kCannotStore[] = " cannot be used: the files cannot store the character ";
const char kUseOthers[] = ".  Please use other characters.";

} // namespace typedtext

namespace typedtext {

// Under a Russian layout a level name and a password hold letters the files
// cannot store: the dialog says which, keeps what was typed, and nothing on
// disk changes (a password typed with digits was cut to the digits, an
// all-Cyrillic one left Set off without a word, a name lost its letters).
TEST_F(TypedText, ALetterTheFilesCannotStoreIsRefusedByName)
{
    using C = MenuCommand;
    struct Refusal
    {
        Case c;
        const char* said; // the alert's text
    };
    const char* kUrovenKeys =
        "Cyrillic_U Cyrillic_er Cyrillic_o Cyrillic_ve Cyrillic_ie Cyrillic_en Cyrillic_softsign space 2";
    const char* kParolKeys = "Cyrillic_pe Cyrillic_a Cyrillic_er Cyrillic_o Cyrillic_el Cyrillic_softsign";
    const std::string parol12Keys = std::string(kParolKeys) + " 1 2";
    const std::string name = std::string("\"\u2068Уровень 2\u2069\"") + kCannotStore + "\"У\"" + kUseOthers;
    const std::string newName = std::string("\"\u2068Лес 5\u2069\"") + kCannotStore + "\"Л\"" + kUseOthers;
    const std::string password = std::string("The password") + kCannotStore + "\"п\"" + kUseOthers;
    const Refusal cases[] = {
        {{"Rename Level", "ru", C::kRenameLevel, kUrovenKeys, false, "Уровень 2", Outcome::kRefused},
         name.c_str()},
        {{"New Level", "ru", C::kNewLevel, "Cyrillic_EL Cyrillic_ie Cyrillic_es space 5", false, "Лес 5",
          Outcome::kRefused},
         newName.c_str()},
        {{"Password", "ru", C::kPassword, parol12Keys.c_str(), true, "пароль12", Outcome::kRefused},
         password.c_str()},
        {{"Password, all Cyrillic", "ru", C::kPassword, kParolKeys, true, "пароль", Outcome::kRefused},
         password.c_str()},
    };
    for (const Refusal& r : cases) {
        ASSERT_TRUE(SetLayout(r.c.layout)) << "setxkbmap " << r.c.layout;
        if (!Prepare(r.c)) return;
        const auto before = GameFiles();
        Str31 key;
        CopyString(filePREFS.cryptKey, key);
        Run(r.c);
        EXPECT_EQ(Alerts(), std::vector<std::string>{r.said}) << Where();
        EXPECT_EQ(readAfterRefusal, std::vector<std::string>(r.c.twice ? 2 : 1, r.c.reads))
            << Where() << "the dialog did not keep what was typed";
        EXPECT_EQ(GameFiles(), before) << Where() << "the files changed";
        EXPECT_TRUE(EqualStr(filePREFS.cryptKey, key)) << Where() << "the password changed";
        if (levelEDIT) {
            EXPECT_EQ(PText(levelEDIT->level->name), "Garden Path") << Where();
        }
    }
}

// The same dialogs take a Latin name and a Latin password typed the same way:
// the level is renamed on disk, the file is enciphered under the password typed.
TEST_F(TypedText, LatinNamesAndPasswordsStillGoThrough)
{
    using C = MenuCommand;
    const Case rename{"Rename Level", "us",          C::kRenameLevel,   "M e a d o w space P a t h",
                      false,          "Meadow Path", Outcome::kAccepted};
    ASSERT_TRUE(SetLayout(rename.layout));
    ASSERT_TRUE(Prepare(rename));
    Run(rename);
    EXPECT_TRUE(Alerts().empty()) << Where();
    EXPECT_TRUE(std::filesystem::exists(LevelPath("Meadow Path"))) << Where();
    EXPECT_FALSE(std::filesystem::exists(LevelPath("Garden Path"))) << Where();
    ASSERT_NE(levelEDIT, nullptr);
    EXPECT_EQ(PText(levelEDIT->level->name), "Meadow Path");
    // Back as it was, for the other cases.
    NQP_ResponderClear();
    NQP_ResponderQueue(act::Type("Garden Path"));
    NQP_ResponderQueue(act::Press(FourCC("ok  ")));
    Menu_RenameLevel();
    ASSERT_TRUE(std::filesystem::exists(LevelPath("Garden Path")));

    const Case password{
        "Password", "us", C::kPassword, "s e c r e t 1 2", true, "secret12", Outcome::kAcceptedWithAlert};
    ASSERT_TRUE(Prepare(password));
    const std::string level = ReadFile(LevelPath("Garden Path"));
    Run(password);
    EXPECT_EQ(Alerts(),
              std::vector<std::string>{"The file \"Sample Adventure\" has been password encrypted."});
    EXPECT_EQ(PText(filePREFS.cryptKey), "secret12");
    EXPECT_NE(ReadFile(LevelPath("Garden Path")), level) << "the level was not enciphered";
    // No password again: None, the question, and the alert that says so.
    NQP_ResponderClear();
    NQP_ResponderQueue(act::Press(FourCC("clea")));
    NQP_ResponderQueue(act::Press(FourCC("ok  ")));
    NQP_ResponderQueue(act::Press(FourCC("ok  ")));
    Menu_FilePassword();
    EXPECT_TRUE(EmptyString(filePREFS.cryptKey));
}

// A key the X server gave the level window under the dialog (a window manager
// activated it a moment) reaches the dialog's field before the keys typed
// after it, which the dialog had straight away.
TEST_F(TypedText, AKeyGivenTheBlockedWindowKeepsItsPlace)
{
    const Case rename{"Rename Level", "us",          MenuCommand::kRenameLevel, "e a d o w space P a t h",
                      false,          "Meadow Path", Outcome::kCancelled,       "M"};
    ASSERT_TRUE(SetLayout(rename.layout));
    ASSERT_TRUE(Prepare(rename));
    const auto before = GameFiles();
    Run(rename);
    EXPECT_TRUE(Alerts().empty()) << Where();
    EXPECT_EQ(GameFiles(), before) << Where() << "the files changed";
}

} // namespace typedtext

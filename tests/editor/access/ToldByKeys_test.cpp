// What a screen reader is told as keys typed through the X server change
// what it already read: the events themselves, read over the accessibility
// bus as a reader that keeps what each told it gets them.
#include <QApplication>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "HelpScreen.h"
#include "LevelEditorApp.h"
#include "MenuIDs.h"
#include "NQP_Accessible.h"
#include "NQP_Alert.h"
#include "NQP_Dialog.h"
#include "NQ_InterfaceBuilder.h"
#include "NQP_Testing.h"
#include "NQP_Window.h"
#include "NQ_Levels.h"
#include "NQ_MacRoman.h"
#include "PieceParams.h"
#include "ResponderActions.h"
#include "SampleResources.h"
#include "ToolsScreen.h"
#include "editor/GLPaletteKit.h"
#include "editor/access/ReaderKit.h"

using namespace editortest;

namespace {

class ToldByKeys : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        PALETTES_NEED_GL();
        NQP_TestSetApplicationActive(true);
        NQP_ResponderClear();
        // Larger than its view and scrolled off its corner, where Home would take it.
        ASSERT_TRUE(WriteGardenPathCopy(kLevel, 60, 42));
        ASSERT_NE(OpenLevelWindow(kLevel), nullptr);
        levelEDIT->level->SetXY(64, 32);
        Settle();
        ASSERT_TRUE(ActivateForKeys(PlatformWindow(levelEDIT->window)))
            << "the level window did not become active within 10 s";
    }
    void TearDown() override
    {
        HelpWindow::Close();
        NQP_ResponderClear();
        CloseAllLevelWindows();
        std::error_code ignored;
        std::filesystem::remove(LevelPath(kLevel), ignored);
    }
    static void Settle()
    {
        for (int i = 0; i < 20; ++i) {
            Passes(1);
            NQP_WaitNextTick();
        }
    }
    static constexpr const char* kLevel = "Garden Heard";
};

// The window the reader's start sets a description on: the tools palette,
// whose description nothing else sets.
NQPWindow* Calibrated()
{
    return PlatformWindow(toolsWINDOW.context.Window());
}

std::string SetName(SInt8 slot)
{
    Str31 name;
    levelEDIT->level->GetPieceSetName(slot, name);
    return PStrToUTF8(name);
}

// Whether any of `told` holds `words`.
bool AnyHolds(const std::vector<std::string>& told, const std::string& words)
{
    return std::any_of(told.begin(), told.end(),
                       [&](const std::string& t) { return t.find(words) != std::string::npos; });
}

std::string Listed(const std::vector<std::string>& told)
{
    std::string s;
    for (const std::string& t : told)
        s += "\n  \"" + t + "\"";
    return s.empty() ? " nothing" : s;
}

// Each page the keys turn the Tutorial to is told by its new name and its
// words, in the order turned: a reader that keeps the name it was told first
// would otherwise say page 1 on every page.
TEST_F(ToldByKeys, TheTutorialsPageTurnsAreTold)
{
    ChooseAndDispatch(kHelpMenuID, 1);
    Settle();
    ASSERT_EQ(helpSCREEN.topic, "Tutorial");
    const auto pages = TutorialPages();
    ASSERT_GE(pages.size(), 4u);
    const std::string count = std::to_string(pages.size());
    NQPWindow* help = PlatformWindow(helpWINDOW.context.Window());
    ASSERT_TRUE(ActivateForKeys(help)) << "the Tutorial did not become active within 10 s";
    ReaderEvents reader;
    ASSERT_TRUE(reader.Start(Calibrated()));
    const std::vector<std::pair<const char*, size_t>> turns{
        {"Right", 1}, {"Right", 2}, {"End", pages.size() - 1}, {"Home", 0}};
    const char* kName = "object:property-change:accessible-name";
    const char* kWords = "object:text-changed:insert";
    for (const auto& [key, page] : turns) {
        reader.heard.clear();
        const std::string name = "Tutorial, page " + std::to_string(page + 1) + " of " + count;
        const std::string words = pages[page].first + "\n" + pages[page].second;
        ASSERT_TRUE(Typed(key));
        auto told = [&](const char* kind, const std::string& what) {
            const std::vector<std::string> all = reader.Told(kind);
            return std::find(all.begin(), all.end(), what) != all.end();
        };
        reader.Wait([&] { return told(kName, name) && told(kWords, words); }, 10);
        EXPECT_TRUE(told(kName, name))
            << key << " (on page " << helpSCREEN.page + 1 << "): waited 10 s to be told the name \"" << name
            << "\"; told:" << Listed(reader.Told(kName));
        EXPECT_TRUE(told(kWords, words)) << key << ": waited 10 s to be told the words of page " << page + 1
                                         << "; told:" << Listed(reader.Told(kWords));
    }
}

// [ and ], and Ctrl with a digit, typed in the level change the palette's set
// and the view's words say which, the palette out or not; past the last set
// (or before the first) the words say there is none.
TEST_F(ToldByKeys, ThePalettesSetIsToldAsTheKeysChangeIt)
{
    const SInt8 sets = SInt8(levelEDIT->level->NumPieceSets());
    ASSERT_GE(sets, 3) << "the level uses three sets or more";
    levelEDIT->ChoosePieceSet(0, 1);
    Settle();
    ReaderEvents reader;
    ASSERT_TRUE(reader.Start(Calibrated()));
    const std::string of = " of " + std::to_string(sets);
    struct Case
    {
        std::string keys, told;
        SInt8 slot;
        int beeps;
    };
    const std::vector<Case> cases{
        {"bracketright", "pieces from " + SetName(1) + ", set 2" + of, 1, 0},
        {"bracketleft bracketleft", "pieces from " + SetName(0) + ", set 1" + of + ", no set before it", 0,
         1},
        {"ctrl+" + std::to_string(sets - 1),
         "pieces from " + SetName(SInt8(sets - 1)) + ", set " + std::to_string(sets) + of, SInt8(sets - 1),
         0},
        {"bracketright",
         "pieces from " + SetName(SInt8(sets - 1)) + ", set " + std::to_string(sets) + of +
             ", no set after it",
         SInt8(sets - 1), 1},
    };
    const char* kDescription = "object:property-change:accessible-description";
    for (const Case& c : cases) {
        reader.heard.clear();
        const int beeps = NQP_BeepCount();
        ASSERT_TRUE(Typed(c.keys));
        const bool told = reader.Wait([&] { return AnyHolds(reader.Told(kDescription), c.told); }, 10);
        EXPECT_TRUE(told) << c.keys << ": waited 10 s to be told \"" << c.told
                          << "\"; told:" << Listed(reader.Told(kDescription));
        EXPECT_EQ(int(levelEDIT->curPset), int(c.slot)) << c.keys;
        EXPECT_EQ(NQP_BeepCount() - beeps, c.beeps) << c.keys;
    }
}

// F6 takes the keyboard to the palette, a panel named by its set, and the
// highlighted piece is told at once; Home and End there go to its first and
// last piece, told, and leave the level where it was.
TEST_F(ToldByKeys, ThePalettesKeysAreToldAndStayInThePalette)
{
    levelEDIT->ChoosePieceSet(0, 1);
    levelEDIT->paletteColumn = 1;
    levelEDIT->paletteRow = 0;
    // The palette out beside the level, its highlight as F6 finds it.
    OpenPieceSetWindow();
    PieceSet* set = levelEDIT->level->pset[0];
    PublishPaletteParts(set);
    Settle();
    ASSERT_GE(set->NumPieces(), 3);
    const std::string setName = PStrToUTF8(set->name);
    ReaderEvents reader;
    ASSERT_TRUE(reader.Start(Calibrated()));
    const std::string second = "list item " + PaletteCellName(set, 1),
                      first = "list item " + PaletteCellName(set, 0),
                      last = "list item " + PaletteCellName(set, set->NumPieces() - 1);
    ASSERT_TRUE(Typed("F6"));
    reader.Wait([&] { return AnyHolds(reader.Told(ReaderEvents::kFocused), second); }, 10);
    const std::vector<std::string> onF6 = reader.Told(ReaderEvents::kFocused);
    ASSERT_FALSE(onF6.empty()) << "nothing was told to have the keyboard after F6";
    EXPECT_EQ(onF6.back(), second) << "what was told to take the keyboard:" << Listed(onF6);
    for (const std::string& f : onF6)
        if (f.rfind("panel", 0) == 0) {
            EXPECT_EQ(f, "panel " + setName) << "the palette is told as a panel";
        }

    for (const auto& [keys, told] :
         std::vector<std::pair<std::string, std::string>>{{"Home", first}, {"End", last}}) {
        reader.heard.clear();
        ASSERT_TRUE(Typed(keys));
        const bool heard =
            reader.Wait([&] { return AnyHolds(reader.Told(ReaderEvents::kFocused), told); }, 10);
        EXPECT_TRUE(heard) << keys << " in the palette: told" << Listed(reader.Told(ReaderEvents::kFocused));
        SInt16 x = 0, y = 0;
        levelEDIT->level->GetXY(&x, &y);
        EXPECT_TRUE(x == 64 && y == 32) << keys << " in the palette moved the level to " << x << ", " << y;
    }
}

// A dialog closed by its key gives the keyboard straight back to the level:
// the next thing told to take it is the level's view, never a palette's
// piece or tool on the way, with the palettes out beside it.
TEST_F(ToldByKeys, TheKeyboardComesStraightBackToTheLevelAfterADialog)
{
    OpenPieceSetWindow();
    Settle();
    NQPWindow* level = PlatformWindow(levelEDIT->window);
    ASSERT_TRUE(ActivateForKeys(level));
    ReaderEvents reader;
    ASSERT_TRUE(reader.Start(Calibrated()));
    for (const char* keys : {"ctrl+j", "ctrl+j"}) { // twice: the first and a later one
        reader.heard.clear();
        NQP_ResponderClear();
        // Escape typed in the dialog, which takes it once this step returns.
        NQP_ResponderQueue(act::Call([](NQPWindow*) { EXPECT_TRUE(Typed("Escape")); }));
        NQP_ResponderQueue(act::Wait(10000));
        ASSERT_TRUE(Typed(keys));
        ASSERT_TRUE(reader.Wait([] { return NQP_ResponderPending() == 0; }, 10))
            << keys << " opened no dialog";
        const std::string view = "canvas " + std::string(kLevel);
        auto told = [&] { return reader.Told(ReaderEvents::kFocused); };
        reader.Wait([&] { return AnyHolds(told(), view); }, 10);
        const std::vector<std::string> after = told();
        ASSERT_TRUE(AnyHolds(after, view))
            << "the level's view was not told to take the keyboard:" << Listed(after);
        for (const std::string& f : after) {
            if (f == view) break;
            EXPECT_TRUE(f.rfind("list item", 0) != 0 && f.rfind("radio button", 0) != 0)
                << "on the way back to the level the keyboard was told on " << f
                << "; all told:" << Listed(after);
        }
    }
}

// The skill tabs of a marker's timing (I at the cursor opens its dialog):
// each tab the arrows turn to is told by the tabs' new name, the skill
// shown, and the keyboard stays on the tabs for the next arrow; a reader
// would otherwise go on saying Beginner's page whatever was shown.
int skillTABS = 0, skillShown = 0;
std::string skillFault;
void TurnTheSkillTabs(NQPWindow* w)
{
    auto again = [] {
        NQP_ResponderQueue(act::Wait(150));
        NQP_ResponderQueue(act::Call(TurnTheSkillTabs));
    };
    ControlRef tabs = GetControlBySignature(EngineWindow(w), FourCC("skil"), 0);
    if (!tabs) {
        skillFault = "the dialog has no skill tabs";
        NQP_ResponderQueue(act::Key(27));
        return;
    }
    if (NQP_KeyboardFocus(w) != PlatformControl(tabs)) {
        if (++skillTABS > 12 || !Typed("Tab")) {
            skillFault = "Tab never reached the skill tabs";
            NQP_ResponderQueue(act::Key(27));
            return;
        }
        return again();
    }
    // Two turns, each told while the dialog is up, then Escape.
    if (!Typed("Right")) skillFault = "Right was not typed";
    NQP_ResponderQueue(act::Wait(1500));
    NQP_ResponderQueue(act::Call([](NQPWindow*) { EXPECT_TRUE(Typed("Right")); }));
    NQP_ResponderQueue(act::Wait(1500));
    NQP_ResponderQueue(act::Call([](NQPWindow* dialog) {
        skillShown = GetControlValue(GetControlBySignature(EngineWindow(dialog), FourCC("skil"), 0));
        EXPECT_TRUE(Typed("Escape"));
    }));
    NQP_ResponderQueue(act::Wait(10000));
}

TEST_F(ToldByKeys, TheSkillTabTurnedByKeysIsTold)
{
    // A Release Delay marker, one delay a skill, at the cursor of keyboard mode.
    ASSERT_TRUE(Typed("k"));
    Settle();
    ASSERT_TRUE(levelEDIT->keyboardMode) << "K did not turn keyboard mode on";
    Level* level = levelEDIT->level;
    level->piece[8][UInt32(levelEDIT->cursorRow * level->sizeX + levelEDIT->cursorColumn)] = 3;
    SetGuiSkill(0);
    ReaderEvents reader;
    ASSERT_TRUE(reader.Start(Calibrated()));
    skillTABS = skillShown = 0;
    skillFault.clear();
    NQP_ResponderClear();
    NQP_ResponderQueue(act::Call(TurnTheSkillTabs));
    ASSERT_TRUE(Typed("i"));
    // The names the tabs were told by after the dialog showed Beginner's page.
    auto named = [&] {
        std::vector<std::string> told;
        for (const ReaderEvent& e : reader.heard)
            if (e.type == "object:property-change:accessible-name" && e.role == "page tab list" &&
                (!told.empty() || e.data != "Beginner"))
                told.push_back(e.data);
        return told;
    };
    const std::vector<std::string> expected{"Intermediate", "Advanced"};
    reader.Wait([&] { return NQP_ResponderPending() == 0 && named() == expected; }, 20);
    EXPECT_EQ(NQP_ResponderPending(), 0) << "the dialog was not closed by its keys";
    ASSERT_EQ(skillFault, "");
    EXPECT_EQ(skillShown, 3) << "two Rights on the tabs";
    EXPECT_EQ(named(), expected) << "the tabs' names told as Right turned them twice";
    for (const std::string& f : reader.Told(ReaderEvents::kFocused))
        EXPECT_NE(f, "filler ") << "the keyboard went to an unnamed part:"
                                << Listed(reader.Told(ReaderEvents::kFocused));
}

} // namespace

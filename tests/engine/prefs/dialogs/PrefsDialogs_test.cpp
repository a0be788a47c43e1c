// The engine's preferences and online settings windows, answered by the
// scripted responder: what they show, what OK and Cancel keep, the buttons
// a program's settings add, and the tabs and port field of the online window.
#include "NQ_Preferences.h"

#include "NQ_Globals.h"
#include "NQ_StringUtils.h"
#include "NQP_Window.h"
#include "platform/dialogs/DialogTestEnv.h"

#include <string>
#include <vector>

namespace {

// Converts the engine's control reference to the toolkit's. The result is null when the window has
// no control with that command, which is how LookAtMainPrefs tells which optional buttons are
// present.
NQPControl* Ctl(NQPWindow* w, OSType command)
{
    return PlatformControl(GetControlByCommand(EngineWindow(w), command));
}

// What a call inside the dialog saw, for checks after it closed.
struct Seen
{
    // The defaults are the opposite of what the tests expect, or values no control reports, such
    // as -1. A look that never ran therefore fails the checks instead of passing them by chance.
    int width = 0;
    int full = -1, graphics = -1;
    bool quitShown = true, inputsActive = true, rumbleActive = true, audioActive = false;
    bool radiosActive = true, iconsLoaded = false;
    // Filled together with addedCommands, so index i describes the same button in both.
    std::vector<NQPRect> added; // the added buttons, in their order
    std::vector<OSType> addedCommands;
    NQPRect ok{}, cancel{};
    bool paneOneShown = false, paneTwoShown = false;
    std::string port;
} seen;

// Handed to Call, so it runs while the dialog is open. The controls are gone once MainPrefsDialog
// returns, so everything the checks need is copied into seen here.
void LookAtMainPrefs(NQPWindow* w)
{
    seen.width = NQP_GetWindowPortBounds(w).right;
    seen.full = NQP_ControlValue(Ctl(w, FourCC("full")));
    NQPControl* graphics = Ctl(w, FourCC("graf"));
    seen.graphics = NQP_ControlValue(graphics);
    // Cleared first because the loop ORs into it: one active radio button is enough to make it
    // true.
    seen.radiosActive = false;
    // Sub-controls are numbered from 1, so the loop includes the count itself.
    for (int i = 1; i <= NQP_CountSubControls(graphics); ++i)
        seen.radiosActive |= NQP_IsControlActive(NQP_IndexedSubControl(graphics, i));
    seen.quitShown = NQP_IsControlShown(Ctl(w, FourCC("quit")));
    seen.inputsActive = NQP_IsControlActive(Ctl(w, FourCC("inpu")));
    seen.rumbleActive = NQP_IsControlActive(Ctl(w, FourCC("rumb")));
    seen.audioActive = NQP_IsControlActive(Ctl(w, FourCC("audi")));
    // Starts true because the loop ANDs into it: a single missing or default icon among the three
    // makes it false.
    seen.iconsLoaded = true;
    for (OSType c : {FourCC("inpu"), FourCC("rumb"), FourCC("audi")}) {
        NQPIcon* icon = NQP_ControlIcon(Ctl(w, c));
        seen.iconsLoaded &= icon && !NQP_IconIsDefault(icon);
    }
    // A test may open the dialog several times; without clearing, the buttons of an earlier run
    // would be counted again.
    seen.added.clear();
    seen.addedCommands.clear();
    // This is the left-to-right order the buttons are expected in. The position checks of the
    // widening test take entry i to be the i-th added button.
    for (OSType c : {FourCC("onln"), FourCC("game"), FourCC("keys")})
        if (NQPControl* b = Ctl(w, c)) {
            seen.added.push_back(NQP_ControlBounds(b));
            seen.addedCommands.push_back(c);
        }
    seen.ok = NQP_ControlBounds(Ctl(w, FourCC("ok  ")));
    seen.cancel = NQP_ControlBounds(Ctl(w, FourCC("not!")));
}

// Saves the engine globals the dialogs read and write, and puts them back afterwards, so a test
// may change APPL and mainPREFS freely.
class PrefsDialogs : public DialogTest
{
  protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        saved = APPL;
        savedFull = mainPREFS.fullScreen;
        savedAlt = mainPREFS.altGraphics;
        // The main window's title is built from this name, as the first test checks.
        APPL.SetName("Tarn Level Editor", "");
        // Each test starts without optional buttons and switches on the ones it needs.
        APPL.hasOnlinePrefs = APPL.hasGamePrefs = APPL.hasKeyboardPrefs = 0;
        seen = Seen();
    }
    void TearDown() override
    {
        APPL = saved;
        mainPREFS.fullScreen = savedFull;
        mainPREFS.altGraphics = savedAlt;
        DialogTest::TearDown();
    }
    ApplInfo saved;
    Byte savedFull = 0, savedAlt = 0;
};

} // namespace

TEST_F(PrefsDialogs, MainPrefsShowsTheSettingsWithTheFixedChoicesDisabled)
{
    mainPREFS.fullScreen = 1;
    // Answers are queued before the dialog opens, because MainPrefsDialog returns only once it has
    // been closed. They are used in the order queued: first the look, then the button.
    Call(LookAtMainPrefs);
    Press(FourCC("not!"));
    EXPECT_EQ(MainPrefsDialog(0), FourCC("not!"));
    EXPECT_EQ(Last().name, "Main Prefs");
    EXPECT_EQ(Last().title, "Tarn Level Editor Preferences");
    EXPECT_EQ(seen.full, 1);
    // The radio group counts its choices from 1, while the stored altGraphics for this same first
    // choice is 0.
    EXPECT_EQ(seen.graphics, 1);
    EXPECT_FALSE(seen.radiosActive);
    EXPECT_FALSE(seen.quitShown);
    EXPECT_FALSE(seen.inputsActive);
    EXPECT_FALSE(seen.rumbleActive);
    EXPECT_TRUE(seen.audioActive);
    EXPECT_TRUE(seen.iconsLoaded);
}

TEST_F(PrefsDialogs, OKStoresTheFullScreenBoxAndCancelNothing)
{
    // Each case gives the box's starting value, the way the dialog is answered, the command it
    // should return and the value that should remain. Return must behave as OK and Escape as
    // Cancel.
    const struct
    {
        const char* what;
        Byte start;
        bool toggle;
        void (*answer)();
        OSType command;
        Byte want;
    } cases[] = {
        {"OK after ticking", 0, true, [] { Press(FourCC("ok  ")); }, FourCC("ok  "), 1},
        {"OK after unticking", 1, true, [] { Press(FourCC("ok  ")); }, FourCC("ok  "), 0},
        {"Return after ticking", 0, true, [] { Return(); }, FourCC("ok  "), 1},
        {"Cancel after ticking", 0, true, [] { Press(FourCC("not!")); }, FourCC("not!"), 0},
        {"Escape after unticking", 1, true, [] { Escape(); }, FourCC("not!"), 1},
    };
    for (const auto& c : cases) {
        mainPREFS.fullScreen = c.start;
        // OK stores 0 here, so starting from 1 makes a store and an untouched value tell apart.
        mainPREFS.altGraphics = 1;
        if (c.toggle) {
            // Queued ahead of the answer, so the box has already flipped when the dialog closes.
            NQPResponse r;
            r.kind = kNQPRespondToggle;
            r.command = FourCC("full");
            NQP_ResponderQueue(r);
        }
        c.answer();
        EXPECT_EQ(MainPrefsDialog(0), c.command) << c.what;
        EXPECT_EQ(mainPREFS.fullScreen, c.want) << c.what;
        // OK stores the graphics choice too: the first one, the only one offered.
        EXPECT_EQ(mainPREFS.altGraphics, c.command == FourCC("ok  ") ? 0 : 1) << c.what;
    }
}

TEST_F(PrefsDialogs, EachOptionalButtonWidensTheWindowBy64)
{
    // A first run without optional buttons measures the plain window; the cases below are checked
    // against it rather than against a fixed width.
    Call(LookAtMainPrefs);
    Press(FourCC("ok  "));
    MainPrefsDialog(0);
    const int base = seen.width;
    const NQPRect baseOK = seen.ok;

    const struct
    {
        // Each is 0 or 1, so their sum is the number of added buttons. {1, 1, 0} gives n = 2, a
        // window 128 wider and the label "110".
        Byte online, game, keys;
    } cases[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, 1, 1}};
    for (const auto& c : cases) {
        APPL.hasOnlinePrefs = c.online;
        APPL.hasGamePrefs = c.game;
        APPL.hasKeyboardPrefs = c.keys;
        const int n = c.online + c.game + c.keys;
        const std::string label = std::to_string(c.online) + std::to_string(c.game) + std::to_string(c.keys);
        Call(LookAtMainPrefs);
        Press(FourCC("ok  "));
        MainPrefsDialog(0);
        EXPECT_EQ(seen.width, base + 64 * n) << label;
        // The responder's own record of the dialog must agree with the width read from inside it.
        EXPECT_EQ(Last().width, base + 64 * n) << label;
        // An ASSERT, because the loop below indexes the list up to n.
        ASSERT_EQ(int(seen.added.size()), n) << label;
        // Side by side after the three fixed buttons, 56 wide, inside the window.
        for (int i = 0; i < n; ++i) {
            // The first added button starts at 20 + 64 * 3 = 212, the next ones at 276 and 340.
            // With a width of 56 that leaves a gap of 8 between neighbours.
            EXPECT_EQ(seen.added[size_t(i)].left, 20 + 64 * (3 + i)) << label << " button " << i;
            EXPECT_EQ(seen.added[size_t(i)].right - seen.added[size_t(i)].left, 56) << label;
            EXPECT_LE(seen.added[size_t(i)].right, seen.width) << label;
        }
        // OK and Cancel keep their distance from the right edge.
        EXPECT_EQ(seen.ok.left, baseOK.left + 64 * n) << label;
        // Cancel ends 8 to the left of OK, however wide the window is.
        EXPECT_EQ(seen.cancel.right + 8, seen.ok.left) << label;
    }
}

namespace {
// The hooks are plain functions without a context argument, so they leave their traces in these
// variables; the test resets them before use.
std::vector<std::string> calls;
WindowRef prefsParent = nullptr;
Boolean GameHook(WindowRef w)
{
    calls.push_back("game");
    prefsParent = w;
    return 1;
}
void KeysHook()
{
    calls.push_back("keys");
}
} // namespace

TEST_F(PrefsDialogs, ButtonsOpenTheProgramsWindowsAndTheRumbleNotice)
{
    APPL.hasGamePrefs = APPL.hasKeyboardPrefs = 1;
    APPL.prefsDialogHook = GameHook;
    APPL.keyboardDialogHook = KeysHook;
    calls.clear();
    prefsParent = nullptr;
    // Neither button closes the dialog: both hooks run, and the queue goes on to the next answer.
    Press(FourCC("game"));
    Press(FourCC("keys"));
    // The rumble button is disabled: its hit is sent as the program would.
    Call([](NQPWindow* w) { NQP_SendControlHit(Ctl(w, FourCC("rumb")), 1); });
    Press(FourCC("ok  ")); // the notice
    // The notice opens over the dialog and takes the first OK, which leaves this one for the
    // dialog itself.
    Press(FourCC("ok  "));
    EXPECT_EQ(MainPrefsDialog(0), FourCC("ok  "));
    EXPECT_EQ(calls, (std::vector<std::string>{"game", "keys"}));
    EXPECT_NE(prefsParent, nullptr);
    const auto& records = NQP_ResponderRecords();
    ASSERT_GE(records.size(), 2u);
    // The notice closed before the dialog, yet its record comes last, because it was the later one
    // to open.
    const NQPDialogRecord& notice = records[records.size() - 1];
    EXPECT_EQ(notice.name, "Launch URL");
    ASSERT_FALSE(notice.texts.empty());
    EXPECT_NE(notice.texts[0].find("force feedback"), std::string::npos);
}

// ---- online settings ---------------------------------------------------------------

namespace {
// The two tab panes carry the same signature as the tabs control, with IDs 1 and 2. The signature
// is therefore read from the control first and then used to find each pane.
void LookAtOnline(NQPWindow* w)
{
    uint32_t signature = 0;
    NQP_GetControlID(Ctl(w, FourCC("tabs")), &signature, nullptr);
    seen.paneOneShown =
        NQP_IsControlShown(PlatformControl(GetControlBySignature(EngineWindow(w), signature, 1)));
    seen.paneTwoShown =
        NQP_IsControlShown(PlatformControl(GetControlBySignature(EngineWindow(w), signature, 2)));
    seen.port = NQP_ControlText(Ctl(w, FourCC("port")));
    NQPIcon* icon = NQP_ControlIcon(Ctl(w, FourCC("icon")));
    seen.iconsLoaded = icon && !NQP_IconIsDefault(icon);
}
} // namespace

TEST_F(PrefsDialogs, OnlineSettingsSwitchTabsAndTakeAWholePortNumber)
{
    Focus(FourCC("port"));
    // The letter and the dash must be dropped, leaving "8080". Focus then moves to another field,
    // so the text is read after the port field has lost it.
    Type("80x8-0");
    Focus(FourCC("host"));
    PressTab(FourCC("tabs"), 2);
    Call(LookAtOnline);
    Press(FourCC("not!"));
    EXPECT_EQ(OnlinePrefsDialog(nullptr), FourCC("not!"));
    EXPECT_EQ(Last().name, "Online Settings");
    // Without a parent the dialog is a window of its own; the next test gives it one and expects a
    // sheet.
    EXPECT_FALSE(Last().sheet);
    EXPECT_TRUE(seen.iconsLoaded);
    EXPECT_FALSE(seen.paneOneShown);
    EXPECT_TRUE(seen.paneTwoShown);
    EXPECT_EQ(seen.port, "8080");
}

TEST_F(PrefsDialogs, OnlineSettingsStartOnTheFirstTabAndAreASheetOfAParent)
{
    NQPWindow* parent = NQP_NewWindow(100, 100, 500, 400, 32, 0);
    NQP_ShowWindow(parent);
    Call(LookAtOnline);
    Press(FourCC("ok  "));
    EXPECT_EQ(OnlinePrefsDialog(EngineWindow(parent)), FourCC("ok  "));
    EXPECT_TRUE(Last().sheet);
    EXPECT_TRUE(seen.paneOneShown);
    EXPECT_FALSE(seen.paneTwoShown);
    // The parent belongs to the test and has to outlive the sheet attached to it, so it goes last.
    NQP_DisposeWindow(parent);
}

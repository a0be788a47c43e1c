// The audio settings dialog driven by the scripted responder: what it shows on
// opening, the live edits of its controls, and OK keeping or Cancel undoing them.
#include "NQ_AudioDialog.h"

#include "NQ_AudioPreferences.h"
#include "NQ_PLISTs.h"
#include "NQ_Paths.h"
#include "NQP_Testing.h"
#include "NQP_Window.h"
#include "platform/dialogs/DialogTestEnv.h"

#include <QWidget>

#include <string>

namespace {

// Owns what the dialog writes below the root. The destructor also runs when a failed ASSERT leaves
// the test early.
struct Tree
{
    PlistTag root;
    ~Tree() { root.DeleteChildren(); }
};

// The array type admits only literals of exactly four characters, which is why "ok  " carries its
// two spaces.
NQPControl* Ctl(NQPWindow* w, const char (&command)[5])
{
    return PlatformControl(GetControlByCommand(EngineWindow(w), Code(command)));
}

// Stands for dragging a slider: the value changes and the control is hit.
template <int Value> void Drag(NQPWindow* w, const char (&command)[5])
{
    NQPControl* c = Ctl(w, command);
    // The value has to be in place before the hit, since the hit is what makes the dialog act on
    // it.
    NQP_SetControlValue(c, Value);
    NQP_SendControlHit(c, 129);
}

// What a call inside the dialog saw, for checks after it closed.
struct Seen
{
    // No control shows -1, so a value left at it means that Look never ran.
    int soundCheck = -1, soundSlider = -1, musicCheck = -1, musicSlider = -1, channels = -1;
    std::string soundField, musicField;
    bool soundSliderActive = false, soundFieldActive = false, musicSliderActive = false;
    bool iconShown = false, iconDefault = false;
    AudioPrefs prefs;
} seen;

// Runs as a scripted step while the dialog is open, because the controls cannot be read once it
// has closed. The step receives nothing but the window, so the results go to a global.
void Look(NQPWindow* w)
{
    seen.soundCheck = NQP_ControlValue(Ctl(w, "schk"));
    seen.soundSlider = NQP_ControlValue(Ctl(w, "svol"));
    seen.soundField = NQP_ControlText(Ctl(w, "sprc"));
    seen.musicCheck = NQP_ControlValue(Ctl(w, "mchk"));
    seen.musicSlider = NQP_ControlValue(Ctl(w, "mvol"));
    seen.musicField = NQP_ControlText(Ctl(w, "mprc"));
    seen.channels = NQP_ControlValue(Ctl(w, "chan"));
    seen.soundSliderActive = NQP_IsControlActive(Ctl(w, "svol"));
    seen.soundFieldActive = NQP_IsControlActive(Ctl(w, "sprc"));
    seen.musicSliderActive = NQP_IsControlActive(Ctl(w, "mvol"));
    NQPIcon* icon = NQP_ControlIcon(Ctl(w, "icon"));
    seen.iconShown = icon != nullptr;
    seen.iconDefault = NQP_IconIsDefault(icon);
    // A full copy, so later edits or an undo by Cancel do not alter what was seen.
    seen.prefs = audioPREFS;
}

void ChooseChannels8(NQPWindow* w)
{
    NQPControl* c = Ctl(w, "chan");
    // The menu value is the item's position, not a channel count: item 4 stands for 8 channels, as
    // item 3 does for 6.
    NQP_SetControlValue(c, 4);
    NQP_SendControlHit(c, 1);
}

// Only queues the click. It happens once the dialog runs, in order with the other queued steps, so
// the script has to be complete before AudioPrefsDialog is called.
void Toggle(OSType command)
{
    NQPResponse r;
    r.kind = kNQPRespondToggle;
    r.command = command;
    NQP_ResponderQueue(r);
}

// Clears both globals that a test changes, the preferences and the snapshot. The base class is set
// up first and torn down last, around this work.
class AudioDialog : public DialogTest
{
  protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        audioPREFS = AudioPrefs();
        seen = Seen();
    }
    void TearDown() override
    {
        audioPREFS = AudioPrefs();
        DialogTest::TearDown();
    }
};

} // namespace

TEST_F(AudioDialog, OpensWithTheCurrentSettings)
{
    audioPREFS.soundVol = 192; // 75 %
    // Levels run from 0 to 256, so 100 * 100 / 256 = 39.06 is shown as 39.
    audioPREFS.musicVol = 100; // 39 %
    audioPREFS.numChans = 6;
    Call(Look);
    Press(Code("not!"));
    // The result is the last character of the command that closed the dialog: '!' from "not!" for
    // Cancel, a space from "ok  " for OK.
    EXPECT_EQ(AudioPrefsDialog(nullptr, nullptr), UInt8('!'));

    EXPECT_EQ(Last().name, "Audio Settings");
    EXPECT_EQ(seen.soundCheck, 1);
    EXPECT_EQ(seen.soundSlider, 75);
    EXPECT_EQ(seen.soundField, "75");
    EXPECT_EQ(seen.musicSlider, 39);
    EXPECT_EQ(seen.musicField, "39");
    EXPECT_EQ(seen.channels, 3);
    EXPECT_TRUE(seen.soundSliderActive);
    EXPECT_TRUE(seen.iconShown);
    EXPECT_FALSE(seen.iconDefault);
    EXPECT_EQ(audioVars.window, nullptr); // nothing left pointing at the closed window
}

TEST_F(AudioDialog, MissingIconLeavesTheControlEmpty)
{
    // The folder is a global that later tests need, so it is put back as soon as the dialog
    // returns.
    const std::string resources = resourcesFOLD;
    resourcesFOLD = ::testing::TempDir(); // no "NQ Resources/Audio.png" there
    Call(Look);
    Press(Code("ok  "));
    // The dialog still opens and closes normally without its icon.
    EXPECT_EQ(AudioPrefsDialog(nullptr, nullptr), UInt8(' '));
    resourcesFOLD = resources;
    EXPECT_FALSE(seen.iconShown);
}

// The text serves both as the expected field content and as part of the test name, so it may hold
// digits only.
struct SliderCase
{
    void (*drag)(NQPWindow*);
    SInt16 level;
    const char* text;
};

// Printed in test names as the percentage it shows.
void PrintTo(const SliderCase& c, std::ostream* os)
{
    *os << c.text << "%";
}

class AudioDialogSlider : public AudioDialog, public ::testing::WithParamInterface<SliderCase>
{
};

TEST_P(AudioDialogSlider, DraggingSetsLevelAndPercentAndOKKeepsThem)
{
    Tree tree;
    Call(GetParam().drag);
    // Queued after the drag, so the snapshot shows the field as the slider left it.
    Call(Look);
    Press(Code("ok  "));
    EXPECT_EQ(AudioPrefsDialog(&tree.root, nullptr), UInt8(' '));
    EXPECT_EQ(seen.soundField, GetParam().text);
    EXPECT_EQ(audioPREFS.soundVol, GetParam().level);
    PlistTag* prefs = tree.root.FindDictionary("Audio Prefs", 0);
    ASSERT_NE(prefs, nullptr);
    // Starts at -1 so that a stored level of 0 differs from nothing stored.
    short stored = -1;
    ASSERT_NE(prefs->GetShort("Sound Volume", &stored, 0), nullptr);
    EXPECT_EQ(stored, GetParam().level);
}

// The drag member is a plain function pointer, so these lambdas cannot capture anything.
INSTANTIATE_TEST_SUITE_P(Values, AudioDialogSlider,
                         ::testing::Values(SliderCase{[](NQPWindow* w) { Drag<100>(w, "svol"); }, 256, "100"},
                                           SliderCase{[](NQPWindow* w) { Drag<0>(w, "svol"); }, 0, "0"},
                                           SliderCase{[](NQPWindow* w) { Drag<75>(w, "svol"); }, 192, "75"}),
                         [](const ::testing::TestParamInfo<SliderCase>& info) {
                             // Test names may not contain a percent sign, hence the word in front.
                             return std::string("Percent") + info.param.text;
                         });

TEST_F(AudioDialog, MusicSliderSetsMusicLevel)
{
    Call([](NQPWindow* w) { Drag<50>(w, "mvol"); });
    Call(Look);
    Press(Code("ok  "));
    AudioPrefsDialog(nullptr, nullptr);
    EXPECT_EQ(seen.musicField, "50");
    EXPECT_EQ(audioPREFS.musicVol, 128);
}

TEST_F(AudioDialog, PercentFieldTakesDigitsOnlyAndIsLimitedOnLeaving)
{
    // Emptied first, or the typed digits would join the number already there.
    SetText(Code("sprc"), "");
    Focus(Code("sprc"));
    Type("1x5a0");
    Focus(Code("mprc")); // leaving the field takes its number
    Call(Look);
    Press(Code("ok  "));
    EXPECT_EQ(AudioPrefsDialog(nullptr, nullptr), UInt8(' '));
    // 150 is brought down to 100 in the field, and the slider and the level follow the limited
    // number.
    EXPECT_EQ(seen.soundField, "100"); // "150": the letters were swallowed, then limited
    EXPECT_EQ(seen.soundSlider, 100);
    EXPECT_EQ(audioPREFS.soundVol, 256);
}

TEST_F(AudioDialog, FieldNumberTakenWhenTheDialogEndsWithReturn)
{
    SetText(Code("mprc"), "");
    Focus(Code("mprc"));
    Type("25");
    // The field still has the focus here, so closing itself has to take the number: 25 % of 256 is
    // 64.
    Return();
    EXPECT_EQ(AudioPrefsDialog(nullptr, nullptr), UInt8(' '));
    EXPECT_EQ(audioPREFS.musicVol, 64);
}

TEST_F(AudioDialog, CancelRestoresEverySetting)
{
    audioPREFS.Init();
    // Taken after Init and before the dialog opens, so it holds what Cancel must bring back.
    const AudioPrefs before = audioPREFS;
    Tree tree;
    Call([](NQPWindow* w) { Drag<10>(w, "svol"); });
    Call([](NQPWindow* w) { Drag<20>(w, "mvol"); });
    Toggle(Code("schk"));
    Toggle(Code("mchk"));
    Call(ChooseChannels8);
    Call(Look);
    Escape();
    EXPECT_EQ(AudioPrefsDialog(&tree.root, nullptr), UInt8('!'));

    // The changes were live while the dialog was open...
    EXPECT_EQ(seen.prefs.soundOn, 0);
    EXPECT_EQ(seen.prefs.musicOn, before.musicOn ? 0 : 1);
    // Percentages are rounded up to a level: 10 % is 25.6, giving 26, and 20 % is 51.2, giving 52.
    // Showing a level cuts the fraction off, so 52 reads as 20 % again, while 51 would read as 19
    // %.
    EXPECT_EQ(seen.prefs.soundVol, 26);
    EXPECT_EQ(seen.prefs.musicVol, 52);
    EXPECT_EQ(seen.prefs.numChans, 8);
    // ...and are all undone, with nothing written.
    EXPECT_EQ(audioPREFS.soundOn, before.soundOn);
    EXPECT_EQ(audioPREFS.musicOn, before.musicOn);
    EXPECT_EQ(audioPREFS.soundVol, before.soundVol);
    EXPECT_EQ(audioPREFS.musicVol, before.musicVol);
    EXPECT_EQ(audioPREFS.numChans, before.numChans);
    EXPECT_EQ(audioPREFS.sampRate, before.sampRate);
    EXPECT_EQ(audioPREFS.sampSize, before.sampSize);
    EXPECT_EQ(audioPREFS.stereo, before.stereo);
    EXPECT_EQ(audioPREFS.formatCode, before.formatCode);
    // Cancel must not create the dictionary, not even with the old values in it.
    EXPECT_EQ(tree.root.FindDictionary("Audio Prefs", 0), nullptr);
}

TEST_F(AudioDialog, OKKeepsChannelsAndSwitches)
{
    Tree tree;
    Toggle(Code("schk"));
    Call(ChooseChannels8);
    Press(Code("ok  "));
    EXPECT_EQ(AudioPrefsDialog(&tree.root, nullptr), UInt8(' '));
    EXPECT_EQ(audioPREFS.soundOn, 0);
    EXPECT_EQ(audioPREFS.numChans, 8);
    PlistTag* prefs = tree.root.FindDictionary("Audio Prefs", 0);
    ASSERT_NE(prefs, nullptr);
    char channels = 0;
    // The channel count is stored as a char, while the volumes are shorts, so each needs its own
    // getter.
    ASSERT_NE(prefs->GetChar("Num Channels", &channels, 0), nullptr);
    EXPECT_EQ(channels, 8);

    // What OK stored is what the next opening shows and keeps on Cancel.
    Call(Look);
    Press(Code("not!"));
    AudioPrefsDialog(nullptr, nullptr);
    EXPECT_EQ(seen.soundCheck, 0);
    EXPECT_EQ(seen.channels, 4);
    // Cancel goes back to the values at this opening, which are those OK kept before, and not to
    // the defaults.
    EXPECT_EQ(audioPREFS.numChans, 8);
}

TEST_F(AudioDialog, SoundOffStartsInactiveAndTickingActivates)
{
    audioPREFS.soundOn = 0;
    // Queued before the toggle, so the snapshot shows the inactive opening state; the step after
    // the toggle checks the controls directly.
    Call(Look);
    Toggle(Code("schk"));
    Call([](NQPWindow* w) {
        EXPECT_TRUE(NQP_IsControlActive(Ctl(w, "svol")));
        EXPECT_TRUE(NQP_IsControlActive(Ctl(w, "sprc")));
    });
    Press(Code("ok  "));
    AudioPrefsDialog(nullptr, nullptr);
    EXPECT_EQ(seen.soundCheck, 0);
    EXPECT_FALSE(seen.soundSliderActive);
    EXPECT_FALSE(seen.soundFieldActive);
    // Each switch governs its own controls, so sound being off leaves the music slider active.
    EXPECT_TRUE(seen.musicSliderActive);
    EXPECT_EQ(audioPREFS.soundOn, 1);
}

TEST_F(AudioDialog, UnusualChannelCountLeavesTheMenuAndIsKept)
{
    audioPREFS.numChans = 5;
    Call(Look);
    Press(Code("ok  "));
    AudioPrefsDialog(nullptr, nullptr);
    EXPECT_EQ(seen.channels, 1); // the nib's first item stays
    // No menu item stands for 5. OK must not write back the item shown, or a count the user never
    // touched would change.
    EXPECT_EQ(audioPREFS.numChans, 5);
}

// Starts at a modality that neither opening uses, so a step that did not run would show.
Qt::WindowModality shownModality = Qt::NonModal;

void LookModality(NQPWindow* w)
{
    shownModality = NQP_WindowFrameWidget(w)->windowModality();
}

TEST_F(AudioDialog, ParentGivenShowsASheetAndNoneAModalWindow)
{
    NQPWindow* parent = NQP_NewWindow(40, 50, 700, 500, 32, 0);
    // The parent is on screen before the dialog opens as its sheet.
    NQP_ShowWindow(parent);
    Call(LookModality);
    Press(Code("ok  "));
    EXPECT_EQ(AudioPrefsDialog(nullptr, EngineWindow(parent)), UInt8(' '));
    // A sheet blocks only its parent; without a parent the dialog blocks the whole application.
    EXPECT_EQ(shownModality, Qt::WindowModal);
    NQP_DisposeWindow(parent);

    Call(LookModality);
    Press(Code("ok  "));
    AudioPrefsDialog(nullptr, nullptr);
    EXPECT_EQ(shownModality, Qt::ApplicationModal);
}

// Whole start-ups of the editor on the sample game, installed as a user
// installs it. Each start-up runs in a process of its own (a death test),
// steps the main loop pass by pass, and ends as the program ends.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QGuiApplication>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <cstdio>
#include <string>

#include "DisplayRequired.h"
#include "EventHandler.h"
#include "Globals.h"
#include "HelpScreen.h"
#include "LaunchScreen.h"
#include "LevelEditor.h"
#include "LevelFiles.h"
#include "MainProgram.h"
#include "NQ_Audio.h"
#include "NQ_ButtonsGL.h"
#include "NQ_Dialogs.h"
#include "NQ_Globals.h"
#include "NQ_ImageBuffer.h"
#include "NQ_Levels.h"
#include "NQ_Paths.h"
#include "NQ_Preferences.h"
#include "NQ_Startup.h"
#include "NQ_StringUtils.h"
#include "NQP_Dialog.h"
#include "NQP_Image.h"
#include "NQP_Menus.h"
#include "NQP_Window.h"
#include "Preferences.h"
#include "ResponderActions.h"
#include "editor/KillKit.h"
#include "editor/LevelWindowKit.h"
#include "Recovery.h"
#include "MenuIDs.h"
#include "MenuTable.h"

namespace {

using namespace editortest;

// Checks inside a death test's child, where gtest's own assertions do not
// reach the parent: each failure is written out, and the last line says
// whether everything held.
class ChildChecks
{
  public:
    void operator()(bool ok, const std::string& what)
    {
        if (ok) return;
        std::fprintf(stderr, "CHECK FAILED: %s\n", what.c_str());
        ++failed;
    }
    void Done()
    {
        if (!failed) std::fprintf(stderr, "ALL CHECKS PASSED\n");
        std::fflush(stderr);
    }

  private:
    int failed = 0;
};

const NQPDialogRecord* FindRecord(const std::string& name)
{
    for (const NQPDialogRecord& r : NQP_ResponderRecords())
        if (r.name == name) return &r;
    return nullptr;
}

// The dialogs seen so far, for a failure's message.
std::string Dialogs()
{
    std::string out;
    for (const NQPDialogRecord& r : NQP_ResponderRecords()) {
        out += "\n  [" + r.name + "] " + r.title;
        for (const std::string& t : r.texts)
            out += " | " + t;
    }
    return out;
}

int CountRecordsSaying(const std::string& text)
{
    int n = 0;
    for (const NQPDialogRecord& r : NQP_ResponderRecords())
        for (const std::string& t : r.texts)
            if (t.find(text) != std::string::npos) {
                ++n;
                break;
            }
    return n;
}

NQPResponse Key(int key)
{
    NQPResponse r;
    r.kind = kNQPRespondKey;
    r.key = key;
    return r;
}

NQPResponse Press(OSType command)
{
    NQPResponse r;
    r.kind = kNQPRespondPress;
    r.command = command;
    return r;
}

NQPResponse Choose(const std::string& path)
{
    NQPResponse r;
    r.kind = kNQPRespondChoose;
    r.text = path;
    return r;
}

// Whether the picture readers' module is in this process's memory.
bool ReadersModuleMapped()
{
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find("libnq_picture_readers") != std::string::npos) return true;
    return false;
}

// Reads the Mac picture of the fixtures, as an import does.
bool ReadsFixturePict()
{
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    const std::string pict = std::string(std::getenv("TARN_FIXTURES")) + "/images/quadrants.pict";
    return NQP_LoadImageFile(pict.c_str(), 16384, &pixels, &w, &h) == kNQPImageOK;
}

// The quit request as the desktop sends it, then passes until the loop would end.
bool QuitBySignal(ChildChecks& check)
{
    for (int pass = 0; pass < 5; ++pass)
        MainLoopPass();
    check(!applQUIT, "the loop runs until told to quit");
    std::raise(SIGTERM);
    for (int pass = 0; pass < 120 && !applQUIT; ++pass)
        MainLoopPass();
    check(applQUIT, "SIGTERM sets the quit flag within a pass or two");
    return applQUIT;
}

// What the program does after its loop: the options, the preferences, the shut-down.
[[noreturn]] void EndAsTheProgramEnds(ChildChecks& check)
{
    FinishMainProgram();
    SavePreferences();
    check.Done();
    Shutdown(0);
    std::_Exit(3); // Shutdown(0) never returns
}

class StartupTest : public ::testing::Test
{
  protected:
    EditorHome home;
    void SetUp() override { home.SetUp(); }
    void TearDown() override { home.TearDown(); }
};

TEST_F(StartupTest, FirstRunLocatesTheGameAndRemembersIt)
{
    EXPECT_EXIT(
        {
            ChildChecks check;
            NQP_ResponderQueue(Key(13)); // Return takes the pre-selected game
            // The splash waits for a click or its time: seen while it waits, it
            // is left to close by itself, however slowly a loaded machine gets
            // there (only a minute means it never would).
            bool splashWaited = false;
            NQP_TestScriptStep([&] { splashWaited = NQP_FrontWindow() != nullptr; });
            const UInt32 before = TickCount();
            StartEditor();
            const UInt32 ticks = TickCount() - before;
            check(splashWaited, "the splash shows and waits");
            check(ticks >= 120 && ticks < 3600,
                  "the splash closes by itself after 120 ticks (took " + std::to_string(ticks) + ")");
            check(prefsNEW == 1, "no preference file");
            StartMainProgram();

            const NQPDialogRecord* chooser = FindRecord("Choose Item");
            check(chooser != nullptr, "the locate dialog opens");
            if (chooser) {
                check(chooser->title == "Please locate Tarnhollow", "its title: " + chooser->title);
                check(chooser->folder == home.GameFolder(), "it opens beside the game: " + chooser->folder);
                check(chooser->selection == "Tarnhollow.app", "the game selected: " + chooser->selection);
            }
            check(PathOfFSRef(&mainApplFILE.ref) == home.GameApp(), "the game chosen");
            check(mainApplFOLD == home.GameFolder(), "mainApplFOLD " + mainApplFOLD);
            check(mainResourcesFOLD == home.GameApp() + "/Contents/Resources", "mainResourcesFOLD");
            check(mainSupportFOLD == home.data + "/Tarnhollow", "mainSupportFOLD " + mainSupportFOLD);
            check(mainLevelsFILE == home.GameFolder() + "/TNH Levels.tnhlevels", "mainLevelsFILE");
            check(mainGrafxFILE == home.GameFolder() + "/TNH Graphics.tnhdata", "mainGrafxFILE");
            check(levelsFOLD == home.GameFolder() + "/TNH Custom Levels", "levelsFOLD " + levelsFOLD);
            check(levelFileCOUNT == 3, "the sample's three custom levels files");
            check(supportFOLD == home.data + "/Tarn Level Editor", "supportFOLD " + supportFOLD);
            check(!tempFOLD.empty(), "tempFOLD");
            check(levelsFILE.empty(), "no levels file open");
            check(PREFS.pieceParams == 1 && PREFS.roomGrid == 0, "Piece Params on by default");

            // What the rest of the editor draws with.
            check(masksPMAP && piecesPMAP && shadowsPMAP && previewPMAP && originalPMAP && previewWallsPMAP &&
                      alphaPMAP && build32PMAP && xPMAP && tempPMAP,
                  "the pixel maps");
            check(shadowsCLUT && (*shadowsCLUT)->ctSize == 30 && alphaCLUT, "the colour tables");
            check(shadTABLE && noShadowsTABLE && justShadowsTABLE && filterTABLE && allShadowsTABLE &&
                      contrastTABLE,
                  "the lookup tables");
            check(dotPICT.left == 32 && dotPICT.top == 0 && dotPICT.right > 32, "Dot.png beside X.png");
            check(navArrowPICT[0] && navArrowPICT[8], "the navigation slices");
            check(buttonFONT != nullptr, "the buttons' typeface");
            check(mainGUI.buttonFace == buttonFONT && mainGUI.imageBuff == &imageBUFF &&
                      mainGUI.buttonSize == 24.0f && mainGUI.buttonTitleScale.v == 1.1f &&
                      mainGUI.buttonTitleAdjust.v == -2.0f && mainGUI.buttonTitleOffset.v == 40.0f,
                  "the controls' shared look");
            check(mainGUI.buttonSound.Buffer(0) != 0 && pageSND.Buffer(0) != 0, "the sounds");
            check(NumALSources() == kNumALSources, "32 sources");
            check(smallEditSIZE == 24, "smallEditSIZE");
            // With GL the tutorial opens beside the tools and launch palettes;
            // where a display is required, GL is too.
            check(toolsWINDOW.context.Context() || !DisplayRequired(),
                  "the palettes have no GL context although a display is required");
            if (toolsWINDOW.context.Context()) {
                check(launchWINDOW.IsVisible(), "the launch palette");
                check(helpWINDOW.context.Context() && helpSCREEN.IsOpen() && helpSCREEN.topic == "Tutorial" &&
                          helpSCREEN.page == 0,
                      "the tutorial opens on its first page");
                const NQPRect help = NQP_GetWindowContentBounds(PlatformWindow(helpWINDOW.context.Window()));
                check(help.left == 712 && help.top == 52 && help.right - help.left == 640 &&
                          help.bottom - help.top == 460,
                      "the tutorial beside the palettes");
            }
            check(builtInCryptKEY[0] == 9 && optionsCryptKEY[0] == 9, "the keys");

            QuitBySignal(check);
            EndAsTheProgramEnds(check);
        },
        testing::ExitedWithCode(0), "ALL CHECKS PASSED");
    const std::string prefs = ReadFile(home.PrefsFile());
    EXPECT_NE(prefs.find("<key>TNH Application</key>"), std::string::npos) << prefs;
    EXPECT_NE(prefs.find("<string>" + home.GameApp() + "</string>"), std::string::npos) << prefs;
}

// Whether the preference file's text says High Contrast is on.
bool SaysHighContrast(const std::string& prefs)
{
    const size_t key = prefs.find("<key>High Contrast</key>");
    return key != std::string::npos &&
           prefs.find_first_not_of(" \t\r\n", prefs.find('>', key + 5) + 1) == prefs.find("<true/>", key);
}

// A kill on the first afternoon loses neither where the game is, remembered
// as it is chosen, nor a preference changed a moment before the kill: the
// next start asks for no game, opens no tutorial and has the preference.
TEST_F(StartupTest, AKillAfterTheFirstStartForgetsNeitherTheGameNorAPreference)
{
    EXPECT_EXIT(
        {
            NQP_ResponderQueue(Key(13)); // Return takes the pre-selected game
            StartEditor();
            StartMainProgram();
            if (!FindRecord("Choose Item")) std::_Exit(4);
            // Before the main loop's first pass: the game's place is written as it is chosen.
            if (ReadFile(home.PrefsFile()).find("<string>" + home.GameApp() + "</string>") ==
                std::string::npos)
                std::_Exit(6);
            ChooseAndDispatch(MenuOf(MenuCommand::kHighContrast), ItemOf(MenuCommand::kHighContrast));
            if (PREFS.highContrast != 1) std::_Exit(5);
            // The main loop until the preference file holds it (ten seconds at most), then the kill.
            for (int pass = 0; pass < 600 && !SaysHighContrast(ReadFile(home.PrefsFile())); ++pass) {
                MainLoopPass();
                NQP_WaitNextTick();
            }
            std::raise(SIGKILL);
        },
        testing::KilledBySignal(SIGKILL), "");
    ASSERT_TRUE(SaysHighContrast(ReadFile(home.PrefsFile()))) << ReadFile(home.PrefsFile());
    EXPECT_EXIT(
        {
            ChildChecks check;
            StartEditor();
            check(prefsNEW == 0, "the preference file was read");
            check(PREFS.highContrast == 1, "High Contrast is on, as it was at the kill");
            StartMainProgram();
            check(FindRecord("Choose Item") == nullptr, "no locate dialog" + Dialogs());
            check(mainApplFOLD == home.GameFolder(), "the game from the preference: " + mainApplFOLD);
            check(helpWINDOW.context.Window() == nullptr, "no tutorial the second time");
            QuitBySignal(check);
            EndAsTheProgramEnds(check);
        },
        testing::ExitedWithCode(0), "ALL CHECKS PASSED");
}

// The front level's layers, as bytes.
std::string FrontLayers()
{
    Level* level = levelEDIT ? levelEDIT->level : nullptr;
    std::string bytes;
    for (SInt16 l = 0; level && l < level->NumLayers(); ++l)
        bytes.append(reinterpret_cast<const char*>(level->piece[UInt32(l)].data),
                     size_t(level->NumPieces()) * sizeof(UInt16));
    return bytes;
}

// The X server going away ends the editor at once (the toolkit ends it), but
// not before a copy holds the change made just before: the next start offers
// it, and Restore brings the change back.
TEST_F(StartupTest, TheXServerGoingAwayLeavesACopyOfTheLatestChange)
{
    home.WritePrefsNamingGame();
    const std::string changed = home.root + "/changed.layers";
    EXPECT_EXIT(
        {
            StartEditor();
            StartMainProgram();
            if (QGuiApplication::platformName() != "xcb") std::_Exit(4); // no X server to lose
            if (!Menu_OpenLevelsFile("Sample Adventure") || !OpenLevelWindow("Garden Path")) std::_Exit(5);
            // A click of a one-piece brush with a piece of the layer that the cell does not hold.
            LevelEditor* editor = levelEDIT;
            const UInt16 there = (*editor->level)(1, 2, editor->layer);
            PieceSet* set = editor->level->pset[UInt32(editor->curPset)];
            UInt16 piece = 0;
            for (SInt32 i = 0; set && i < set->NumPieces() && piece == 0; ++i)
                if (const UInt16 g = set->GlobalPiece(UInt16(i)); set->Layer(UInt16(i)) == editor->layer &&
                                                                  editor->level->propTable[g] != 0 &&
                                                                  g != there && g != 8 && g != 3593)
                    piece = g;
            editor->ClearBuffer();
            editor->SetBufferSize(1, 1);
            editor->pieceBuff[0] = long(piece);
            const UInt32 before = editor->editGeneration;
            QuickClick(NQP_WindowContentWidget(PlatformWindow(editor->window)), QPointF(48, 80));
            for (int pass = 0; pass < 100 && editor->editGeneration == before; ++pass)
                MainLoopPass();
            if (editor->editGeneration == before) std::_Exit(6);
            WriteFile(changed, FrontLayers());
            // The connection to the X server broken, as its going away breaks it.
            for (int fd : killkit::DisplaySockets())
                shutdown(fd, SHUT_RDWR);
            for (int pass = 0; pass < 600; ++pass) {
                MainLoopPass();
                NQP_WaitNextTick();
            }
            std::_Exit(7); // reached only when the editor outlived its X server
        },
        testing::ExitedWithCode(1), "");
    ASSERT_FALSE(ReadFile(changed).empty());
    EXPECT_EXIT(
        {
            ChildChecks check;
            NQP_ResponderQueue(Press(kRestoreCommand));
            StartEditor();
            StartMainProgram();
            check(CountRecordsSaying("\"Garden Path\" in \"Sample Adventure\"") == 1,
                  "the copy is offered" + Dialogs());
            check(FrontLayers() == ReadFile(changed), "Restore brings back the change");
            check.Done();
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "ALL CHECKS PASSED");
}

TEST_F(StartupTest, SecondStartAsksNothingAndConfirmsAMissingPieceSet)
{
    home.WritePrefsNamingGame();
    EXPECT_EXIT(
        {
            ChildChecks check;
            StartEditor();
            check(prefsNEW == 0, "the preference file was read");
            StartMainProgram();
            check(FindRecord("Choose Item") == nullptr, "no locate dialog");
            check(helpWINDOW.context.Window() == nullptr,
                  "no tutorial with a preference file and levels files");
            check(mainApplFOLD == home.GameFolder(), "the game from the preference");
            check(QGuiApplication::applicationDisplayName() == "Tarn Level Editor",
                  "the name the desktop shows: " + QGuiApplication::applicationDisplayName().toStdString());
            check(QGuiApplication::desktopFileName() == "tarn-level-editor",
                  "the desktop file name: " + QGuiApplication::desktopFileName().toStdString());
            // The picture readers' module, and the forty libraries it brings,
            // wait for the first picture that needs them.
            check(!ReadersModuleMapped(), "a start maps no picture readers' module");
            check(ReadsFixturePict(), "a Mac picture reads");
            check(ReadersModuleMapped(), "the first Mac picture maps the readers' module");

            // A built-in level naming a piece set that is gone asks whether to remove it.
            std::rename((mainLevelsFILE + "/Piece Sets/Torches.plist").c_str(),
                        (mainLevelsFILE + "/Piece Sets/Torches.gone").c_str());
            NQP_ResponderQueue(Press(FourCC("not!")));
            Level level;
            level.SetupFolders(mainLevelsFILE, "");
            level.SetCryptKey(builtInCryptKEY);
            level.pmapsOnDemand = 1;
            CopyCString("Castle Gate", level.name); // as opening a level names it
            FILE* file = std::fopen((mainLevelsFILE + "/Castle Gate.plist").c_str(), "rb");
            check(file != nullptr, "the sample level");
            if (file) level.Load(file, true, true);
            check(CountRecordsSaying(
                      "The piece set \"Torches\" could not be found.  Would you like to remove it "
                      "from the level \"Castle Gate?\"") == 1,
                  "the question is asked through the confirmation dialog" + Dialogs());
            check(dlogPARAMS.iconID == -1, "the question's dialog settings do not outlive it");
            level.Dispose();

            QuitBySignal(check);
            EndAsTheProgramEnds(check);
        },
        testing::ExitedWithCode(0), "ALL CHECKS PASSED");
}

TEST_F(StartupTest, CancelInTheLocateDialogEndsTheProgramAndWritesNothing)
{
    EXPECT_EXIT(
        {
            NQP_ResponderQueue(Choose(""));
            StartEditor();
            StartMainProgram();
            std::_Exit(3); // reached only when Cancel did not end the program
        },
        testing::ExitedWithCode(0), "");
    EXPECT_FALSE(fs::exists(home.PrefsFile()));
}

// The program's own start where its platform gives no OpenGL; a minute of
// its passes without the editor ending fails.
[[noreturn]] void StartWithoutOpenGL()
{
    static long long until = 0;
    static std::function<void()> look;
    look = [] {
        if (until == 0) until = SteadyMs() + 60000;
        if (SteadyMs() < until) {
            NQP_TestScriptStep(look, 1);
            return;
        }
        std::fprintf(stderr, "waited a minute for the editor to end without OpenGL\n");
        std::_Exit(3);
    };
    NQP_TestScriptStep(look, 1);
    std::string program = "TarnLevelEditor";
    char* argv[] = {program.data(), nullptr};
    EditorMain(1, argv);
    std::_Exit(3); // EditorMain ends the program
}

// Where the toolkit's platform gives no OpenGL (the offscreen one with no X
// display to take it from) the editor says in an alert why and what to set,
// and ends: it does not run on with no window to show.
TEST_F(StartupTest, WithoutOpenGLAnAlertSaysWhyAndWhatToSetAndTheEditorEnds)
{
    home.WritePrefsNamingGame();
    const char* wasDisplay = std::getenv("DISPLAY");
    const char* wasPlatform = std::getenv("QT_QPA_PLATFORM");
    const std::string display = wasDisplay ? wasDisplay : "", platform = wasPlatform ? wasPlatform : "";
    // The death test's process starts anew from this environment.
    unsetenv("DISPLAY");
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The alert nobody answers is written out by the responder with its texts.
    EXPECT_EXIT(StartWithoutOpenGL(), testing::ExitedWithCode(1),
                "\n  Error:  With QT_QPA_PLATFORM=offscreen the editor gets no OpenGL to draw its windows "
                "with\\.\n  Set QT_QPA_PLATFORM=xcb \\(an X desktop, or XWayland on a Wayland desktop\\) or "
                "QT_QPA_PLATFORM=wayland \\(a Wayland desktop\\), then start the editor again\\.\n");
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
    if (platform.empty())
        unsetenv("QT_QPA_PLATFORM");
    else
        setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
}

TEST_F(StartupTest, WithoutAnAudioDeviceTheAlertShowsOnceAndStartUpGoesOn)
{
    home.WritePrefsNamingGame();
    const std::string drivers = std::getenv("ALSOFT_DRIVERS") ? std::getenv("ALSOFT_DRIVERS") : "";
    setenv("ALSOFT_DRIVERS", "no-such-driver", 1);
    EXPECT_EXIT(
        {
            ChildChecks check;
            NQP_ResponderQueue(Press(FourCC("ok  ")));
            StartEditor();
            check(NumALSources() == 0, "no sources");
            // The library is there; what is missing is a device, and the alert says so.
            check(CountRecordsSaying("No sound device could be opened.") == 1, "the alert, once");
            check(CountRecordsSaying("The editor runs without sound.") == 1,
                  "it says the editor goes on silent");
            check(CountRecordsSaying("OpenAL is required for sound playback.") == 0,
                  "no word of the library");
            StartMainProgram();
            check(!mainLevelsFILE.empty(), "start-up went on");
            QuitBySignal(check);
            EndAsTheProgramEnds(check);
        },
        testing::ExitedWithCode(0), "ALL CHECKS PASSED");
    setenv("ALSOFT_DRIVERS", drivers.c_str(), 1);
}

// The program's own start with one path on its command line, its dialogs
// answered; once the level's window is open (a minute at most) what is open
// is checked and the program quit.
[[noreturn]] void StartWithAPath(const std::string& folder, const std::string& level,
                                 const std::string& levelsFile)
{
    if (chdir(folder.c_str()) != 0) std::_Exit(4);
    static ChildChecks check;
    static std::string file;
    file = levelsFile;
    NQP_ResponderQueue(Press(FourCC("ok  "))); // the sound alert
    NQP_ResponderQueue(Key(13));               // Return takes the pre-selected game
    static long long until = 0;
    static std::function<void()> look;
    look = [] {
        if (until == 0) until = SteadyMs() + 60000;
        if (!WindowOfLevel(PStr("Garden Path")) && SteadyMs() < until) {
            NQP_TestScriptStep(look, 1);
            return;
        }
        check(FindRecord("Choose Item") != nullptr, "the locate dialog opened" + Dialogs());
        check(CountRecordsSaying("No sound device could be opened.") == 1, "the sound alert" + Dialogs());
        check(helpSCREEN.IsOpen() && helpSCREEN.topic == "Tutorial", "the Tutorial opened");
        check(levelsFILE == file, "the level's levels file is open: \"" + levelsFILE + "\"" + Dialogs());
        check(WindowOfLevel(PStr("Garden Path")) != nullptr,
              "waited a minute for the level's window" + Dialogs());
        check(levelEDIT && levelEDIT->window == WindowOfLevel(PStr("Garden Path")),
              "the level's window is the front level window");
        check.Done();
        std::raise(SIGTERM);
    };
    NQP_TestScriptStep(look, 1);
    std::string program = "TarnLevelEditor", path = level;
    char* argv[] = {program.data(), path.data(), nullptr};
    EditorMain(2, argv);
    std::_Exit(3); // EditorMain ends the program
}

// A level's file named on the command line of the very first start (no
// preference file: the sound alert of a machine without an audio device, the
// locate dialog and the Tutorial come first) opens once the game is
// located, as the program's own start-up runs it, the Tutorial beside it:
// a whole path, and one from the folder the program was started in.
TEST_F(StartupTest, APathGivenAtTheFirstStartOpensOnceTheGameIsLocated)
{
    const std::string custom = home.GameFolder() + "/TNH Custom Levels";
    const std::string levelsFile = custom + "/Sample Adventure.tnhlevels";
    ASSERT_TRUE(fs::exists(levelsFile + "/Garden Path.plist"));
    const struct
    {
        std::string folder, path;
    } cases[] = {{home.data, levelsFile + "/Garden Path.plist"},
                 {custom, "Sample Adventure.tnhlevels/Garden Path.plist"},
                 {levelsFile, "./Garden Path.plist"}};
    const std::string drivers = std::getenv("ALSOFT_DRIVERS") ? std::getenv("ALSOFT_DRIVERS") : "";
    setenv("ALSOFT_DRIVERS", "no-such-driver", 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " started in " + c.folder);
        // Each start the first: no preference file.
        std::error_code ignored;
        fs::remove(home.PrefsFile(), ignored);
        EXPECT_EXIT(StartWithAPath(c.folder, c.path, levelsFile), testing::ExitedWithCode(0),
                    "ALL CHECKS PASSED");
    }
    setenv("ALSOFT_DRIVERS", drivers.c_str(), 1);
}

// ---- quit signals while a dialog is up --------------------------------------------------------

// The signal arrives at a dialog's turn; a dialog that stays up then takes
// the answers a person would give it.
void RaiseQuitSignalThenSave(NQPWindow*)
{
    std::raise(SIGTERM);
    NQP_ResponderQueue(act::Press(FourCC("ok  ")));
}

void RaiseQuitSignalThenGiveThePassword(NQPWindow*)
{
    std::raise(SIGTERM);
    NQP_ResponderQueue(act::Type("Moss&Lantern7"));
    NQP_ResponderQueue(act::Press(FourCC("ok  ")));
}

// Chooses the item of `menu` that reads `text`, as a click on it does, and
// runs passes until the program has taken the choice.
bool ChooseItemReading(SInt16 menu, const std::string& text)
{
    MenuRef m = GetMenuHandle(menu);
    for (SInt16 item = 1; m && item <= SInt16(CountMenuItems(m)); ++item) {
        Str255 itemText;
        GetMenuItemText(m, item, itemText);
        if (std::string(reinterpret_cast<char*>(itemText + 1), itemText[0]) != text) continue;
        NQP_ChooseMenuItem(menu, item);
        for (int pass = 0; pass < 4; ++pass)
            MainLoopPass();
        return true;
    }
    return false;
}

// The editor started as a designer starts it, clicking the splash away.
void StartClickingThroughTheSplash()
{
    LevelWindowEnvironment::ClickThroughSplash();
    StartEditor();
    StartMainProgram();
}

// Passes until the loop would end, a few seconds of passes at most.
void PassUntilQuit()
{
    for (int pass = 0; pass < 200 && !applQUIT; ++pass)
        MainLoopPass();
}

// A program that keeps waiting for a person is ended after a while: the test
// fails rather than hangs.
void EndIfStillUpLater()
{
    QTimer::singleShot(30000, [] { std::_Exit(4); });
}

// The signal arrives while a toolkit dialog of this kind is on screen.
template <class Dialog> void RaiseWhenShown()
{
    struct Watch : QObject
    {
        bool eventFilter(QObject* watched, QEvent* e) override
        {
            if (e->type() == QEvent::Show && qobject_cast<Dialog*>(watched)) {
                EndIfStillUpLater();
                std::raise(SIGTERM);
            }
            return false;
        }
    };
    qApp->installEventFilter(new Watch);
}

TEST_F(StartupTest, AQuitSignalEndsTheLocateDialogAsCancelDoes)
{
    EXPECT_EXIT(
        {
            LevelWindowEnvironment::ClickThroughSplash();
            StartEditor();
            // The chooser shows itself: no scripted answer stands in for it.
            NQP_ResponderEnable(false);
            RaiseWhenShown<QFileDialog>();
            StartMainProgram();
            std::_Exit(3); // reached only when the program did not end
        },
        testing::ExitedWithCode(0), "");
    EXPECT_FALSE(fs::exists(home.PrefsFile()));
}

// The signal comes while the start-up's sound alert is up: the locate dialog,
// which opens before the program has taken the quit, ends at once too.
TEST_F(StartupTest, AQuitSignalDuringStartUpEndsTheDialogsThatFollowIt)
{
    const std::string drivers = std::getenv("ALSOFT_DRIVERS") ? std::getenv("ALSOFT_DRIVERS") : "";
    setenv("ALSOFT_DRIVERS", "no-such-driver", 1);
    EXPECT_EXIT(
        {
            LevelWindowEnvironment::ClickThroughSplash();
            NQP_ResponderQueue(act::Call([](NQPWindow*) {
                // The dialogs after this one show themselves.
                NQP_ResponderEnable(false);
                EndIfStillUpLater();
                std::raise(SIGTERM);
            }));
            StartEditor();
            StartMainProgram();
            std::_Exit(3);
        },
        testing::ExitedWithCode(0), "");
    setenv("ALSOFT_DRIVERS", drivers.c_str(), 1);
    EXPECT_FALSE(fs::exists(home.PrefsFile()));
}

TEST_F(StartupTest, AQuitSignalEndsThePasswordPromptAndThenTheProgram)
{
    home.WritePrefsNamingGame();
    EXPECT_EXIT(
        {
            ChildChecks check;
            StartClickingThroughTheSplash();
            NQP_ResponderQueue(act::Call(RaiseQuitSignalThenGiveThePassword));
            check(ChooseItemReading(kLevelFilesMenuID, "Locked Keep"), "Locked Keep in File > Open Levels");
            check(FindRecord("Password") != nullptr, "the password prompt" + Dialogs());
            check(levelsFILE.find("Locked Keep") == std::string::npos, "the protected file stays closed");
            NQP_ResponderClear();
            PassUntilQuit();
            check(applQUIT, "the quit follows");
            EndAsTheProgramEnds(check);
        },
        testing::ExitedWithCode(0), "ALL CHECKS PASSED");
}

TEST_F(StartupTest, QuitSignalsEndTheSaveQuestionsAndNothingIsSaved)
{
    home.WritePrefsNamingGame();
    EXPECT_EXIT(
        {
            ChildChecks check;
            StartClickingThroughTheSplash();
            check(ChooseItemReading(kLevelFilesMenuID, "Sample Adventure"), "Sample Adventure");
            check(ChooseItemReading(kLevelMenuID, "Garden Path"), "Garden Path in the Level menu");
            check(levelEDIT != nullptr, "the level window");
            if (!levelEDIT) std::_Exit(5);
            struct stat opened
            {
            };
            check(stat(LevelPath("Garden Path").c_str(), &opened) == 0, "the level file");
            levelEDIT->LevelChanged();
            // The first signal ends the question of Close; the quit then asks
            // again, and a second signal ends that question too.
            NQP_ResponderQueue(act::Call(RaiseQuitSignalThenSave));
            NQP_ResponderQueue(act::Call(RaiseQuitSignalThenSave));
            NQP_ChooseMenuItem(kFileMenuID, 2);
            PassUntilQuit();
            check(applQUIT, "the quit went on");
            check(levelEDIT == nullptr, "the level window closed");
            check(CountRecordsSaying("Garden Path") == 2, "two save questions" + Dialogs());
            struct stat after
            {
            };
            check(stat(LevelPath("Garden Path").c_str(), &after) == 0 && after.st_ino == opened.st_ino &&
                      after.st_mtim.tv_sec == opened.st_mtim.tv_sec &&
                      after.st_mtim.tv_nsec == opened.st_mtim.tv_nsec,
                  "the level was not saved");
            EndAsTheProgramEnds(check);
        },
        testing::ExitedWithCode(0), "ALL CHECKS PASSED");
}

} // namespace

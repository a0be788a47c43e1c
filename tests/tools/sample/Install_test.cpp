// Installing the sample game as a user installs a game, and again over it.
#include "SampleTestEnv.h"

#include <sys/stat.h>
#include <unistd.h>

#include "NQ_FileClass.h"
#include "NQ_Files.h"
#include "NQ_OSXFrameworks.h"
#include "SampleInstall.h"

namespace {

// Each test works in a tree of its own under the sample output. The process id in its name keeps
// test processes running side by side from deleting each other's files. HOME and the XDG variables
// point into that tree, so the install and the lookup after it share one set of folders.
class InstallTest : public ::testing::Test
{
  protected:
    std::string root;
    void SetUp() override
    {
        // The path is made absolute because the XDG base directory rules tell programs to ignore
        // relative ones.
        root = fs::absolute(SampleOut() + "/install-" + std::to_string(getpid())).string();
        fs::remove_all(root);
        fs::create_directories(root + "/home");
        fs::create_directories(root + "/system");
        setenv("HOME", (root + "/home").c_str(), 1);
        // The system folder stays empty, so an entry found later can only come from the data
        // folder the test installed into.
        setenv("XDG_DATA_DIRS", (root + "/system").c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("XDG_DATA_HOME");
        unsetenv("XDG_DATA_DIRS");
        fs::remove_all(root);
    }
    // The variable is set in this process and inherited by the child, and it stays set afterwards.
    // Found() relies on that, so call Install() first. The result is the raw status of
    // std::system, good only for comparing with 0.
    static int Install(const std::string& dataHome)
    {
        setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
        return std::system((Quote(TARN_SAMPLE_GAME) + " --install >/dev/null").c_str());
    }
    // A failed lookup gives "(none)" instead of an empty path, so the failure message shows what
    // happened.
    static std::string Found()
    {
        FSRef app{};
        return LSFindApplicationForInfo(FourCC("TNH\xC6"), "Tarnhollow.app", &app) == noErr
                   ? PathOfFSRef(&app)
                   : "(none)";
    }
};

TEST_F(InstallTest, TheDesktopEntryLeadsTheEditorToTheGame)
{
    // A plain data folder, and one whose path needs every escape the entry has.
    for (const std::string& dataHome : {root + "/home/.local/share", root + "/odd \"data\" $HOME `x` \\y"}) {
        SCOPED_TRACE(dataHome);
        ASSERT_EQ(Install(dataHome), 0);
        const std::string game = dataHome + "/Tarnhollow Sample";
        EXPECT_TRUE(fs::is_directory(game + "/TNH Levels.tnhlevels"));
        EXPECT_TRUE(fs::is_directory(game + "/TNH Custom Levels/Sample Adventure.tnhlevels"));
        const std::string entry = ReadBytes(dataHome + "/applications/tarnhollow-sample.desktop");
        EXPECT_NE(entry.find("[Desktop Entry]\n"), std::string::npos);
        EXPECT_NE(entry.find("\nExec=\""), std::string::npos) << "quoted for the space";
        EXPECT_EQ(Found(), game + "/Tarnhollow.app");
    }
}

TEST_F(InstallTest, AgainOverTheGameKeepsItsDataAndRefreshesOnlyTheProgram)
{
    const std::string data = root + "/home/.local/share";
    const std::string game = data + "/Tarnhollow Sample";
    const std::string program = game + "/Tarnhollow.app/Contents/MacOS/Tarnhollow";
    ASSERT_EQ(Install(data), 0);
    // The program's bytes are taken before anything overwrites them. They are the reference for
    // both refreshes below.
    const std::string built = ReadBytes(program);
    ASSERT_FALSE(built.empty());

    // Directory order is unspecified, so this may settle on either level. The test only needs one
    // that exists.
    std::string level;
    for (const fs::directory_entry& e :
         fs::directory_iterator(game + "/TNH Custom Levels/Sample Adventure.tnhlevels"))
        if (e.path().extension() == ".plist") level = e.path().string();
    ASSERT_FALSE(level.empty());
    const std::string edited = ReadBytes(level) + "<!-- the designer's edit -->";
    WriteBytes(level, edited);
    WriteBytes(game + "/TNH Custom Levels/Mine.tnhlevels", "a levels file of the designer's");
    const std::string builtIn = game + "/TNH Levels.tnhlevels/Castle Gate.plist";
    WriteBytes(builtIn, "changed");

    // Twice over: the edits stay, the program is the build's.
    WriteBytes(program, "an older program");
    // The first run must replace the older program. The second meets a program that is already
    // current and must leave everything as it is.
    ASSERT_EQ(Install(data), 0);
    ASSERT_EQ(Install(data), 0);
    EXPECT_EQ(ReadBytes(level), edited);
    EXPECT_EQ(ReadBytes(game + "/TNH Custom Levels/Mine.tnhlevels"), "a levels file of the designer's");
    EXPECT_EQ(ReadBytes(builtIn), "changed");
    EXPECT_EQ(ReadBytes(program), built);
    EXPECT_EQ(access(program.c_str(), X_OK), 0);

    // With the game gone but the designer's levels there, only what is missing comes back.
    fs::remove_all(game + "/Tarnhollow.app");
    // Only the app bundle was removed, so this run has to restore the program beside levels that
    // differ from the build's.
    ASSERT_EQ(Install(data), 0);
    EXPECT_EQ(ReadBytes(program), built);
    EXPECT_EQ(ReadBytes(level), edited);
    EXPECT_EQ(ReadBytes(builtIn), "changed");
    for (const fs::directory_entry& e : fs::directory_iterator(data))
        EXPECT_EQ(e.path().filename().string()[0] == '.', false) << "nothing left aside: " << e.path();
}

TEST(DesktopExec, QuotesAndEscapesAsTheFormatSays)
{
    EXPECT_EQ(DesktopExecValue("/a b/c"), "\"/a b/c\"");
    // Two rules apply in turn. Quoting puts one backslash before a quote, dollar, backtick or
    // backslash, then the entry's string rule doubles each backslash. So a dollar ends up behind
    // two backslashes, and a single backslash becomes four.
    EXPECT_EQ(DesktopExecValue("/a\"b$c`d\\e"), "\"/a\\\\\"b\\\\$c\\\\`d\\\\\\\\e\"");
}

// The installer is library code: it prints nothing on standard output and
// says what it did to its caller, so a benchmark that installs the game keeps
// its own report readable.
TEST_F(InstallTest, InstallingPrintsNothingAndSaysWhatWasDone)
{
    SampleKeys keys;
    ASSERT_TRUE(LoadSampleKeys(TARN_SETTINGS_FILE, &keys));
    const std::string data = root + "/home/.local/share";
    const std::string standIn = (fs::path(TARN_SAMPLE_GAME).parent_path() / "TarnStandInGame").string();
    struct Round
    {
        std::string program, said;
    };
    // The rounds run in order over the same folder, each starting from what the last one left:
    // nothing there, the same program, a different program.
    const Round rounds[] = {
        {standIn, "Installed the sample game in \"" + data + "/Tarnhollow Sample\"."},
        {standIn, ""},
        {TARN_SAMPLE_GAME, "Refreshed the sample game's program."}, // another program: refreshed
    };
    for (const Round& round : rounds) {
        // The second round expects an empty message, so the string starts out non-empty to prove
        // that the installer cleared it.
        std::string done = "unset";
        testing::internal::CaptureStdout();
        const int result = InstallSampleGame(data, keys, round.program, &done);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(result, 0);
        EXPECT_EQ(done, round.said);
    }
}

} // namespace

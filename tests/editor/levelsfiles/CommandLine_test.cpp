// Paths named on the editor's command line, or handed over by a second start:
// what opens, what is refused and in which words.
#include "CommandLine.h"
#include "LevelFiles.h"
#include "editor/levelsfiles/LevelsFilesKit.h"

#include <unistd.h>

namespace editortest {
namespace {

TEST(EditorCommandLine, OptionsEndTheRunAndPathsAreKept)
{
    struct Case
    {
        std::vector<std::string> args;
        int status;
        std::vector<std::string> paths;
        const char* printed; // the start of what goes to stdout
    } cases[] = {
        {{}, -1, {}, ""},
        {{"--help"}, 0, {}, "usage: TarnLevelEditor"},
        {{"-h"}, 0, {}, "usage: TarnLevelEditor"},
        {{"--version"}, 0, {}, "Tarn Level Editor 0."},
        {{"a.tnhlevels", "--version"}, 0, {"a.tnhlevels"}, "Tarn Level Editor 0."},
        {{"--frobnicate"}, 2, {}, ""},
        {{"a b.tnhlevels", "c.plist"}, -1, {"a b.tnhlevels", "c.plist"}, ""},
        // After "--" a name that looks like an option is a path.
        {{"--", "--help", "-x"}, -1, {"--help", "-x"}, ""},
        // A lone "-" is a path, as the shells' tools take it.
        {{"-"}, -1, {"-"}, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"TarnLevelEditor"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> paths;
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        const int status = ReadEditorCommandLine(int(args.size()), argv.data(), &paths);
        const std::string out = ::testing::internal::GetCapturedStdout();
        const std::string err = ::testing::internal::GetCapturedStderr();
        SCOPED_TRACE(args.size() > 1 ? args[1] : "(none)");
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(paths, c.paths);
        EXPECT_EQ(out.rfind(c.printed, 0), 0u) << out;
        EXPECT_EQ(err.empty(), c.status != 2) << err;
    }
}

class CommandLinePaths : public LevelsFiles
{
  protected:
    std::string Level(const std::string& file, const std::string& level)
    {
        return LevelsFilePath(file) + "/" + level + ".plist";
    }
    std::string Outside() { return LevelsFilesEnvironment::Home().root + "/elsewhere"; }
};

TEST_F(CommandLinePaths, ALevelsFileOpensAsTheMenuOpensIt)
{
    OpenPathFromCommandLine(LevelsFilePath("Sample Adventure"));
    EXPECT_EQ(levelsFILE, LevelsFilePath("Sample Adventure"));
    EXPECT_TRUE(NQP_ResponderRecords().empty()) << "nothing asked of a plain file";
    EXPECT_EQ(WindowOfLevel(PStr("Garden Path")), nullptr) << "no level opens with the file alone";

    // Its password is asked, as File > Open Levels asks it.
    TypePassword(kLockedKeepPassword);
    OpenPathFromCommandLine(LevelsFilePath("Locked Keep") + "/");
    ASSERT_EQ(NQP_ResponderRecords().size(), 1u);
    EXPECT_EQ(NQP_ResponderRecords()[0].name, "Password");
    EXPECT_EQ(levelsFILE, LevelsFilePath("Locked Keep"));
}

TEST_F(CommandLinePaths, ALevelsFileIsFoundFromTheWorkingFolder)
{
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(levelsFOLD.c_str()), 0);
    OpenPathFromCommandLine("Sample Adventure.tnhlevels/Garden Path.plist");
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_EQ(levelsFILE, LevelsFilePath("Sample Adventure"));
    EXPECT_NE(WindowOfLevel(PStr("Garden Path")), nullptr);
}

TEST_F(CommandLinePaths, ALevelsFileOpensThenTheLevelsWindow)
{
    OpenPathFromCommandLine(Level("Sample Adventure", "Garden Path"));
    EXPECT_EQ(levelsFILE, LevelsFilePath("Sample Adventure"));
    EXPECT_NE(WindowOfLevel(PStr("Garden Path")), nullptr);
    // Another level of the same file: the file stays open, a second window opens.
    OpenPathFromCommandLine(Level("Sample Adventure", "Garden Shed"));
    EXPECT_NE(WindowOfLevel(PStr("Garden Path")), nullptr);
    EXPECT_NE(WindowOfLevel(PStr("Garden Shed")), nullptr);
    EXPECT_TRUE(NQP_ResponderRecords().empty());
}

TEST_F(CommandLinePaths, WhatIsNoLevelsFileIsRefusedInWords)
{
    fs::create_directories(Outside() + "/Copied.tnhlevels");
    fs::copy(LevelsFilePath("Sample Adventure"), Outside() + "/Copied.tnhlevels",
             fs::copy_options::recursive);
    WriteFile(Outside() + "/notes.txt", "notes");
    WriteFile(Outside() + "/Loose Level.plist", "<dict/>");
    const char* neither = "It is neither a levels file";
    struct Case
    {
        std::string path;
        const char* why;
    } cases[] = {
        {Outside() + "/notes.txt", neither},
        {Outside(), neither},
        {Outside() + "/Loose Level.plist", neither},
        {Outside() + "/nothing here.tnhlevels", "Nothing is there."},
        {Outside() + "/Copied.tnhlevels", "from the game's \"TNH Custom Levels\" folder"},
        {Outside() + "/Copied.tnhlevels/Garden Path.plist", "from the game's \"TNH Custom Levels\" folder"},
        {Level("Sample Adventure", "No Such Level"), "Nothing is there."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        NQP_ResponderClear();
        ReturnKey();
        OpenPathFromCommandLine(c.path);
        EXPECT_EQ(DialogsSayingBoth("The editor cannot open \"" + c.path + "\".", c.why), 1);
        EXPECT_TRUE(levelsFILE.empty());
    }
    // A level's file whose name no level can have (longer than 31 characters):
    // the editor names it after the open, and the path is refused.
    const std::string unlisted = LevelsFilePath("Sample Adventure") + "/" + std::string(40, 'n') + ".plist";
    fs::copy_file(Level("Sample Adventure", "Garden Path"), unlisted);
    NQP_ResponderClear();
    ReturnKey();
    ReturnKey();
    OpenPathFromCommandLine(unlisted);
    Passes(1); // where the names the open could not list are said
    EXPECT_EQ(DialogsSayingBoth("The editor cannot open \"" + unlisted + "\".",
                                "The levels file lists no level of that name."),
              1);
    EXPECT_EQ(DialogsSaying("Some files are not listed"), 1);
}

// A second start hands its paths to the editor listening on the editor's
// signature, as this test program's editor does, and they open at its next passes.
TEST_F(CommandLinePaths, ASecondStartHandsItsPathsToTheRunningEditor)
{
    InstallOpenPathHandler();
    ASSERT_TRUE(HandPathsToRunningEditor({Level("Sample Adventure", "Garden Path")}));
    for (int i = 0; i < 500 && !WindowOfLevel(PStr("Garden Path")); ++i)
        Passes(1);
    EXPECT_NE(WindowOfLevel(PStr("Garden Path")), nullptr) << "waited 500 passes for the level's window";
    EXPECT_EQ(levelsFILE, LevelsFilePath("Sample Adventure"));

    // What cannot go whole (a path longer than a message carries, one that is
    // not there) is this start's own to open or refuse.
    const std::string deep =
        Outside() + "/" + std::string(150, 'x') + "/" + std::string(150, 'y') + ".tnhlevels";
    fs::create_directories(deep);
    EXPECT_FALSE(HandPathsToRunningEditor({deep}));
    EXPECT_FALSE(HandPathsToRunningEditor({Outside() + "/not there"}));
    EXPECT_FALSE(HandPathsToRunningEditor({}));
}

} // namespace
} // namespace editortest

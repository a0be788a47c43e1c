// Opening and closing a levels file: the password prompt, refusals, the
// game's own file, and a cancelled save prompt.
#include "editor/levelsfiles/LevelsFilesKit.h"
#include "LevelsFileCommands.h"

namespace editortest {
namespace {

TEST_F(LevelsFiles, APlainFileOpensWithoutAPrompt)
{
    EXPECT_TRUE(Menu_OpenLevelsFile("Sample Adventure"));
    EXPECT_TRUE(NQP_ResponderRecords().empty());
    EXPECT_EQ(levelsFILE, LevelsFilePath("Sample Adventure"));
    EXPECT_TRUE(CloseLevelsFile());
    EXPECT_TRUE(levelsFILE.empty());
    // Closing answers true whether or not a file was open, so a caller need not look at levelsFILE
    // first.
    EXPECT_TRUE(CloseLevelsFile()) << "also with none open";
}

// A start level that names no level of the file is said at the open, in
// words, and left for the designer to choose: the options stay as they were.
TEST_F(LevelsFiles, AStartLevelThatIsNotALevelOfTheFileIsSaidAtTheOpen)
{
    const std::string missing =
        "The start level \"Gone Level\" of this levels file is not one of its levels.";
    struct Case
    {
        const char* start;
        // Serves twice: as the number of dialogs with the start-level text and as the total number
        // of dialogs. An empty start level counts as none chosen and raises no alert.
        int alerts;
    } cases[] = {{"Gone Level", 1}, {"Garden Shed", 0}, {"", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        NQP_ResponderClear();
        // The options on disk still hold the previous pass's start level. In the "Garden Shed"
        // pass this open meets "Gone Level" and uses up the OK; in the other passes the answer
        // stays queued until it is cleared below.
        Press("ok  "); // the last case's start level may be missing
        ASSERT_TRUE(Menu_OpenLevelsFile("Sample Adventure"));
        CopyCString(c.start, filePREFS.startLevel);
        ASSERT_EQ(SaveFileOptions(), 0);
        ASSERT_TRUE(CloseLevelsFile());
        // Taken after the close, so that any write made by opening or closing the file again shows
        // up as a difference in the comparison at the end of the pass.
        const std::string options = ReadFile(OptionsPath("Sample Adventure"));
        NQP_ResponderClear();
        Press("ok  ");
        EXPECT_TRUE(Menu_OpenLevelsFile("Sample Adventure"));
        EXPECT_EQ(DialogsSaying(missing), c.alerts);
        EXPECT_EQ(int(NQP_ResponderRecords().size()), c.alerts) << "nothing else is asked";
        EXPECT_EQ(Text(filePREFS.startLevel), c.start);
        EXPECT_TRUE(CloseLevelsFile());
        EXPECT_EQ(ReadFile(OptionsPath("Sample Adventure")), options) << "said, not mended";
        NQP_ResponderClear();
    }
}

TEST_F(LevelsFiles, AProtectedFileOpensWithItsPassword)
{
    // The prompt runs inside the open call, so its answers have to be queued before that call is
    // made.
    TypePassword(kLockedKeepPassword);
    EXPECT_TRUE(Menu_OpenLevelsFile("Locked Keep"));
    ASSERT_EQ(NQP_ResponderRecords().size(), 1u);
    EXPECT_EQ(NQP_ResponderRecords()[0].name, "Password");
    EXPECT_EQ(NQP_ResponderRecords()[0].texts.at(0), "\"Locked Keep\" is encrypted with a password:");
    EXPECT_EQ(levelsFILE, LevelsFilePath("Locked Keep"));
    EXPECT_EQ(Text(filePREFS.cryptKey), kLockedKeepPassword);
}

TEST_F(LevelsFiles, ARefusedPasswordLeavesNoFileOpen)
{
    struct Case
    {
        const char* name;
        void (*script)();
    };
    const Case cases[] = {
        {"Cancel", [] { Press("not!"); }},
        {"three wrong tries",
         [] {
             // Each wrong guess raises a sheet that takes its own Return before the next guess can
             // be typed. After the third the open gives up and returns false, without a fourth
             // prompt.
             for (const char* guess : {"moss", "lantern", "Moss&Lantern8"}) {
                 TypePassword(guess);
                 ReturnKey(); // the "Password Wrong" sheet
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with another file open. The empty levelsFILE afterwards shows that this
        // file is closed by the time the password is refused, and that a refusal does not bring it
        // back.
        ASSERT_TRUE(Menu_OpenLevelsFile("Sample Adventure"));
        NQP_ResponderClear();
        c.script();
        EXPECT_FALSE(Menu_OpenLevelsFile("Locked Keep"));
        EXPECT_TRUE(levelsFILE.empty());
        EXPECT_EQ(CountLevelWindows(), 0);
        EXPECT_EQ(Text(filePREFS.cryptKey), "") << "the password is not kept";
        EXPECT_EQ(DialogsSaying("Unable to open"), 0) << "no further alert";
    }
}

TEST_F(LevelsFiles, AFolderNamedAsTheGamesOwnFileIsRefused)
{
    // The copy has the full contents of a levels file that opens, so its name is the only thing
    // left to refuse.
    fs::copy(LevelsFilePath("Sample Adventure"), LevelsFilePath("TNH Levels"), fs::copy_options::recursive);
    ASSERT_TRUE(Menu_OpenLevelsFile("Sample Adventure"));
    Press("ok  ");
    // This refusal comes before the open file is closed, unlike a refused password, which leaves
    // no file open.
    EXPECT_FALSE(Menu_OpenLevelsFile("TNH Levels"));
    EXPECT_EQ(DialogTexts(), (std::vector<std::string>{"Unable to open TNH Levels file."}));
    EXPECT_EQ(levelsFILE, LevelsFilePath("Sample Adventure")) << "the open file stays open";
}

TEST_F(LevelsFiles, AMissingFolderIsReported)
{
    Press("ok  ");
    EXPECT_FALSE(Menu_OpenLevelsFile("Nowhere"));
    EXPECT_EQ(DialogTexts(), (std::vector<std::string>{"Couldn't find the file \"Nowhere.tnhlevels.\""}));
    EXPECT_TRUE(levelsFILE.empty());
    // A name that is not one item of the levels folder is not found either.
    Press("ok  ");
    EXPECT_FALSE(Menu_OpenLevelsFile("../TNH Custom Levels/Sample Adventure"));
    EXPECT_TRUE(levelsFILE.empty());
}

TEST_F(LevelsFiles, OpeningClosesTheLevelWindowsOfTheOpenFile)
{
    ASSERT_TRUE(Menu_OpenLevelsFile("Sample Adventure"));
    ASSERT_NE(OpenLevelWindow("Garden Path"), nullptr);
    // Only the password is queued: the level window has no changes, so closing it asks nothing
    // that could take these answers first.
    TypePassword(kLockedKeepPassword);
    EXPECT_TRUE(Menu_OpenLevelsFile("Locked Keep"));
    EXPECT_EQ(CountLevelWindows(), 0);
}

TEST_F(LevelsFiles, CancellingASavePromptWhileOpeningKeepsTheOpenFile)
{
    ASSERT_TRUE(Menu_OpenLevelsFile("Sample Adventure"));
    WindowRef w = OpenLevelWindow("Garden Path");
    ASSERT_NE(w, nullptr);
    // Marks the level as changed, which is what makes closing its window ask about saving.
    RecordOfWindow(w)->windEditor.LevelChanged();
    Press("not!");
    // The single Cancel goes to the save prompt and ends the open there. The level windows are
    // therefore asked before levelsFILE is replaced, and both the file and its window remain.
    EXPECT_FALSE(Menu_OpenLevelsFile("Locked Keep"));
    EXPECT_EQ(DialogsSaying("Save changes to level \"Garden Path\""), 1);
    EXPECT_EQ(levelsFILE, LevelsFilePath("Sample Adventure"));
    EXPECT_EQ(CountLevelWindows(), 1);
}

} // namespace
} // namespace editortest

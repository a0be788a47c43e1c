// "Options.txt": written and read back whole, enciphered, its keys in order;
// bad files refused without ending the program or being written; values the
// text cannot hold refused before anything is written; the quit step.
#include "editor/levelsfiles/LevelsFilesKit.h"
#include "LevelsFileCommands.h"

#include <cstring>

namespace editortest {
namespace {

using Keys = std::vector<std::pair<std::string, std::string>>;

TEST_F(LevelsFiles, OptionsAreWrittenEncipheredInOrderAndReadBack)
{
    ASSERT_TRUE(Menu_OpenLevelsFile("Sample Adventure"));
    filePREFS.version = 3;
    // An ampersand and quotes are characters that marked-up text has to escape, so this value
    // shows that they survive the round trip.
    CopyCString("k&y \"x\"", filePREFS.cryptKey);
    CopyCString("Garden Path", filePREFS.startLevel);
    EXPECT_EQ(SaveFileOptions(), 0);

    const std::string raw = ReadFile(OptionsPath("Sample Adventure"));
    // Looks at the bytes as they lie on disk: neither a tag nor a key name may be readable there.
    // ReadOptions below gives the plain keys and values.
    EXPECT_EQ(raw.find("<dict>"), std::string::npos) << "enciphered as a whole";
    EXPECT_EQ(raw.find("Start Level"), std::string::npos);
    // Keys is a vector of pairs, so this comparison fixes the order of the keys as well as their
    // values.
    EXPECT_EQ(ReadOptions(OptionsPath("Sample Adventure")),
              (Keys{{"Version", "3"}, {"Crypt Key", "k&y \"x\""}, {"Start Level", "Garden Path"}}));

    // Read back by opening again: the password is asked for.
    TypePassword("k&y \"x\"");
    // Opening the file that is already open loads it again from disk. Its Crypt Key is no longer
    // empty, so the open now needs the password queued above.
    ASSERT_TRUE(Menu_OpenLevelsFile("Sample Adventure"));
    EXPECT_EQ(filePREFS.version, 3);
    EXPECT_EQ(Text(filePREFS.cryptKey), "k&y \"x\"");
    EXPECT_EQ(Text(filePREFS.startLevel), "Garden Path");
}

TEST_F(LevelsFiles, TheSampleGeneratorsOptionsReadBack)
{
    const Keys written = ReadOptions(OptionsPath("Sample Adventure"));
    ASSERT_EQ(written.size(), 3u);
    ASSERT_TRUE(Menu_OpenLevelsFile("Sample Adventure"));
    // The pairs are taken by position: 0 is the version, 1 the password and 2 the start level.
    EXPECT_EQ(std::to_string(filePREFS.version), written[0].second);
    EXPECT_EQ(Text(filePREFS.cryptKey), "");
    EXPECT_EQ(Text(filePREFS.startLevel), written[2].second);
    // Without this, the comparison above would also pass if both sides were empty.
    EXPECT_FALSE(Text(filePREFS.startLevel).empty());
}

TEST_F(LevelsFiles, AMissingKeyReadsEmptyNotAsThePreviousFilesValue)
{
    ASSERT_TRUE(Menu_OpenLevelsFile("Sample Adventure"));
    // The first file must have a start level, or a value left over from it could not be told from
    // an empty one.
    ASSERT_FALSE(Text(filePREFS.startLevel).empty());
    // Version and Start Level are left out. An absent number has to read as 0 and an absent text
    // as empty, whatever filePREFS held before.
    WriteOptions(OptionsPath("Bare"), {{"Crypt Key", ""}});
    ASSERT_TRUE(Menu_OpenLevelsFile("Bare"));
    EXPECT_EQ(filePREFS.version, 0);
    EXPECT_EQ(Text(filePREFS.startLevel), "");
    // The next save writes all three keys, none of them the other file's.
    EXPECT_EQ(SaveFileOptions(), 0);
    EXPECT_EQ(ReadOptions(OptionsPath("Bare")),
              (Keys{{"Version", "0"}, {"Crypt Key", ""}, {"Start Level", ""}}));
}

TEST_F(LevelsFiles, BadOptionsFilesAreRefusedAndLeftAsTheyWere)
{
    // Template is not opened itself. It supplies well-formed enciphered bytes, from which the
    // cut-short cases below take their first quarter, half, three quarters or 20 bytes.
    WriteOptions(OptionsPath("Template"), {{"Version", "1"}, {"Crypt Key", ""}, {"Start Level", "Hall"}});
    const std::string valid = ReadFile(OptionsPath("Template"));
    struct Case
    {
        const char* name;
        bool present;
        std::string bytes;
    };
    const Case cases[] = {
        {"missing", false, ""},
        {"empty", true, ""},
        {"garbage", true, std::string(200, '\x5A')},
        {"a quarter", true, valid.substr(0, valid.size() / 4)},
        {"a half", true, valid.substr(0, valid.size() / 2)},
        {"three quarters", true, valid.substr(0, valid.size() * 3 / 4)},
        {"a short tail", true, valid.substr(0, 20)},
    };
    for (const Case& c : cases) {
        const std::string path = OptionsPath(c.name);
        // The folder is made for the "missing" case too, so that the refusal is about the options
        // file and not about a levels file that cannot be found.
        fs::create_directories(LevelsFilePath(c.name));
        if (c.present) WriteFile(path, c.bytes);
    }
    // Values over 31 characters would read as absent: no password at all.
    WriteOptions(OptionsPath("long key"),
                 {{"Version", "1"}, {"Crypt Key", std::string(32, 'k')}, {"Start Level", ""}});
    WriteOptions(OptionsPath("long start"),
                 {{"Version", "1"}, {"Crypt Key", ""}, {"Start Level", std::string(32, 's')}});
    // The damaged files and those with an overlong value go through one list, so both kinds must
    // give the same alert and the same end state.
    std::vector<std::string> names;
    for (const Case& c : cases)
        names.push_back(c.name);
    names.push_back("long key");
    names.push_back("long start");

    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // A good file is open before each attempt. The checks below then show that it has been
        // closed and that nothing of the refused file, its password included, stays in filePREFS.
        ASSERT_TRUE(Menu_OpenLevelsFile("Sample Adventure"));
        // Presence and bytes are noted before the attempt, since a refused open may neither create
        // a missing options file nor rewrite a bad one.
        const bool present = fs::exists(OptionsPath(name));
        const std::string before = present ? ReadFile(OptionsPath(name)) : "";
        NQP_ResponderClear();
        Press("ok  ");
        EXPECT_FALSE(Menu_OpenLevelsFile(name.c_str()));
        // The alert has two texts, the message and the path of the file, which DialogTexts joins
        // with " | ".
        EXPECT_EQ(DialogTexts(), (std::vector<std::string>{
                                     "The options of the levels file \"" + name +
                                     "\" cannot be read: their file is missing, damaged, cut short or not "
                                     "a plain file. | " +
                                     OptionsPath(name)}));
        EXPECT_TRUE(levelsFILE.empty()) << "closed";
        EXPECT_EQ(Text(filePREFS.cryptKey), "");
        EXPECT_EQ(fs::exists(OptionsPath(name)), present);
        if (present) {
            EXPECT_EQ(ReadFile(OptionsPath(name)), before);
        }
        EXPECT_FALSE(errorShutdown);
    }
}

TEST_F(LevelsFiles, ValuesTheTextCannotHoldAreRefusedBeforeWriting)
{
    ASSERT_TRUE(Menu_OpenLevelsFile("Sample Adventure"));
    const std::string before = ReadFile(OptionsPath("Sample Adventure"));
    // Restored before each case, so that only the field under test holds a bad character and a
    // refusal cannot come from the case before.
    const FilePrefs kept = filePREFS;
    // Five characters in each of two fields give ten cases. One such character in either field is
    // enough to refuse the whole save.
    for (const char* bad : {"a<b", "a>b", "a\tb", "a\rb", "a\nb"})
        for (bool inKey : {false, true}) {
            SCOPED_TRACE(std::string(inKey ? "key " : "start ") + bad);
            filePREFS = kept;
            CopyCString(bad, inKey ? filePREFS.cryptKey : filePREFS.startLevel);
            NQP_ResponderClear();
            Press("ok  ");
            // Refused with a nonzero result and one alert. The file must keep its old bytes, so
            // the values are checked before it is touched.
            EXPECT_NE(SaveFileOptions(), 0);
            EXPECT_EQ(DialogTexts(),
                      (std::vector<std::string>{
                          "The options of the levels file \"Sample Adventure\" could not "
                          "be saved: a value holds a character their file cannot store (<, >, a tab "
                          "or a line break). | " +
                          OptionsPath("Sample Adventure")}));
            EXPECT_EQ(ReadFile(OptionsPath("Sample Adventure")), before);
        }
}

TEST_F(LevelsFiles, LoadingWithNoLevelsFileOpenSaysSo)
{
    Press("ok  ");
    EXPECT_EQ(LoadFileOptions(), 1);
    EXPECT_EQ(DialogTexts(), (std::vector<std::string>{
                                 "The options of the levels file cannot be read: no levels file is open."}));
    // Loading with no file open is an error with an alert, but saving then counts as done and
    // returns 0.
    EXPECT_EQ(SaveFileOptions(), 0) << "nothing to write";
}

// ---- the quit step ---------------------------------------------------------------------------

TEST_F(LevelsFiles, QuittingRewritesTheOptionsWithAStartLevel)
{
    // A level that the Level menu lists first.
    fs::copy_file(LevelsFilePath("Sample Adventure") + "/Garden Path.plist",
                  LevelsFilePath("Sample Adventure") + "/Cellar.plist");
    ASSERT_TRUE(Menu_OpenLevelsFile("Sample Adventure"));
    // The start level is emptied in memory and the options file is removed, so whatever is read
    // back below was written by the quit step. With no start level set it takes the first level
    // listed, "Cellar", which sorts before "Garden Path".
    ClearString(filePREFS.startLevel);
    fs::remove(OptionsPath("Sample Adventure"));
    FinishMainProgram();
    const Keys keys = ReadOptions(OptionsPath("Sample Adventure"));
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[2], (std::pair<std::string, std::string>{"Start Level", "Cellar"}));

    // A start level already set stays.
    CopyCString("Garden Path", filePREFS.startLevel);
    // The quit step runs a second time in the same test. "Cellar" is still the first level listed,
    // so keeping "Garden Path" shows that the default fills only an empty value.
    FinishMainProgram();
    EXPECT_EQ(ReadOptions(OptionsPath("Sample Adventure"))[2].second, "Garden Path");
}

TEST_F(LevelsFiles, QuittingWithAnUnwritableOptionsFileReportsItAndGoesOn)
{
    ASSERT_TRUE(Menu_OpenLevelsFile("Sample Adventure"));
    fs::remove(OptionsPath("Sample Adventure"));
    fs::create_directories(OptionsPath("Sample Adventure")); // cannot be replaced by a file
    Press("ok  ");
    FinishMainProgram();
    // The file and the reason, in words the designer can act on.
    EXPECT_EQ(DialogTexts(),
              (std::vector<std::string>{
                  "The options of the levels file \"Sample Adventure\" (Options.txt) could not "
                  "be saved: a folder has its name. | " +
                  OptionsPath("Sample Adventure")}));
    // The failure is reported once and the quit goes on without marking an error shutdown. The
    // folder in the way is left in place, not removed to make room.
    EXPECT_FALSE(errorShutdown);
    EXPECT_TRUE(fs::is_directory(OptionsPath("Sample Adventure")));
}

TEST_F(LevelsFiles, QuittingWithNoLevelsFileOpenWritesNothing)
{
    const std::string before = ReadFile(OptionsPath("Sample Adventure"));
    FinishMainProgram();
    // The sample file exists on disk but is not open, so the quit step has to leave it alone and
    // raise no dialog.
    EXPECT_TRUE(NQP_ResponderRecords().empty());
    EXPECT_EQ(ReadFile(OptionsPath("Sample Adventure")), before);
}

} // namespace
} // namespace editortest

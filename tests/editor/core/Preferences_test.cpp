// The editor's keys of the preference file, read and written.
#include <gtest/gtest.h>

#include "Globals.h"
#include "NQ_Globals.h"
#include "NQ_PLISTs.h"
#include "NQ_Preferences.h"
#include "NQ_StringUtils.h"
#include "Preferences.h"
#include "editor/EditorTestEnv.h"

namespace {

using namespace editortest;

// Checks how the editor's keys of the preference file are loaded into PREFS and a few globals, and
// how they are saved again. Reading tests write plist text and call Load; writing tests fill
// PREFS, call Save and look at the file. Reset runs before and after each test, and between a save
// and a load, so that nothing left in memory can pass for something read. Level names are Pascal
// strings, a length byte and then the characters, which the two small helpers turn into
// std::string and back.
std::string Name(const unsigned char* s)
{
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

void SetName(unsigned char* s, const std::string& text)
{
    // One byte holds the length, so text can be at most 255 characters, and s needs room for one
    // byte more than the text. No terminator is written.
    s[0] = UInt8(text.size());
    std::memcpy(s + 1, text.data(), text.size());
}

class PreferencesTest : public ::testing::Test
{
  protected:
    EditorHome home;
    std::string file;

    void SetUp() override
    {
        home.SetUp(false);
        APPL.SetName("Tarn Level Editor", "Tarn Level Editor");
        mainPREFS.SetFileName("Tarn Level Editor Prefs");
        file = home.PrefsFile();
        Reset();
    }
    void TearDown() override
    {
        Reset();
        home.TearDown();
    }
    static void Reset()
    {
        // 7 is neither 0 nor 1, the values the tests expect, so a flag that Load leaves untouched
        // shows up as a failure.
        PREFS.roomGrid = PREFS.highContrast = PREFS.pieceParams = 7;
        PREFS.recentWindow.Dispose();
        skillLEVEL = 0;
        prefsNEW = 0;
        mainApplFILE = FileClass();
    }
};

// The rows show the defaults as well as the values read: without a key, Piece Params is 1 and the
// other two flags are 0. A Skill of 1 is taken, while 7 and -1 both become 0.
TEST_F(PreferencesTest, FilesAsTheyRead)
{
    const std::string game = home.root + "/Tarnhollow.app";
    // The path in the file counts as the game only if something is there, so the folder is made
    // before the row that expects it to be found.
    fs::create_directories(game);
    struct Case
    {
        const char* what;
        const char* body; // null: no file
        UInt8 loaded, pieceParams, roomGrid, highContrast, skill, isNew;
        bool gameFound;
        std::vector<std::string> recent;
    };
    // A remembered level is a key with an empty string for its value; the name is the key itself.
    const std::string withGame =
        "<dict><key>TNH Application</key><string>" + game +
        "</string><key>Recent Windows</key><dict><key>A</key><string></string><key>B</key><string></string>"
        "</dict></dict>";
    // body only borrows its text, so withGame has to outlive this table.
    const Case cases[] = {
        {"no file", nullptr, 0, 1, 0, 0, 2, 1, false, {}},
        {"without View", "<dict></dict>", 1, 1, 0, 0, 2, 0, false, {}},
        {"View and PieceSets set",
         "<dict><key>View</key><dict><key>Piece Params</key><false/><key>Room Grid</key><true/></dict>"
         "<key>PieceSets</key><dict><key>High Contrast</key><true/></dict></dict>",
         1,
         0,
         1,
         1,
         2,
         0,
         false,
         {}},
        {"Skill 1",
         "<dict><key>Preview</key><dict><key>Skill</key><integer>1</integer></dict></dict>",
         1,
         1,
         0,
         0,
         1,
         0,
         false,
         {}},
        {"Skill 7",
         "<dict><key>Preview</key><dict><key>Skill</key><integer>7</integer></dict></dict>",
         1,
         1,
         0,
         0,
         0,
         0,
         false,
         {}},
        {"Skill -1",
         "<dict><key>Preview</key><dict><key>Skill</key><integer>-1</integer></dict></dict>",
         1,
         1,
         0,
         0,
         0,
         0,
         false,
         {}},
        {"the game and two remembered levels", withGame.c_str(), 1, 1, 0, 0, 2, 0, true, {"A", "B"}},
        {"a game that has gone",
         "<dict><key>TNH Application</key><string>/nowhere/Tarnhollow.app</string></dict>",
         1,
         1,
         0,
         0,
         2,
         0,
         false,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset sets skillLEVEL to 0, so it has to come before the 2 below.
        Reset();
        skillLEVEL = 2; // kept when the file says nothing of it
        fs::remove(file);
        if (c.body) WriteFile(file, c.body);
        // An empty dictionary still counts as loaded. Only the row with no file gives 0 here and
        // sets prefsNEW.
        EXPECT_EQ(PREFS.Load(), c.loaded);
        EXPECT_EQ(PREFS.pieceParams, c.pieceParams);
        EXPECT_EQ(PREFS.roomGrid, c.roomGrid);
        EXPECT_EQ(PREFS.highContrast, c.highContrast);
        EXPECT_EQ(skillLEVEL, c.skill);
        EXPECT_EQ(prefsNEW, c.isNew);
        EXPECT_EQ(FSRefIsValid(&mainApplFILE.ref), c.gameFound);
        std::vector<std::string> recent;
        for (UInt32 i = 0; i < PREFS.recentWindow.Size(); ++i)
            recent.push_back(Name(PREFS.recentWindow[i]));
        EXPECT_EQ(recent, c.recent);
    }
}

TEST_F(PreferencesTest, RememberedLevelsAreEmptyStringsAndUnstorableNamesAreLeftOut)
{
    PREFS.pieceParams = 1;
    PREFS.roomGrid = 0;
    PREFS.highContrast = 0;
    PREFS.recentWindow.ManualInit(3);
    SetName(PREFS.recentWindow[0], "A");
    // The angle brackets make this the name that cannot be stored. It sits between the other two
    // to show that the names on either side are kept, in order.
    SetName(PREFS.recentWindow[1], "Tower <old>");
    SetName(PREFS.recentWindow[2], "B");
    PREFS.Save();

    PlistTag root;
    FILE* f = std::fopen(file.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(root.LoadFile(f), 0);
    std::fclose(f);
    PlistTag* recent = root.FindDictionary("Recent Windows", 0);
    ASSERT_NE(recent, nullptr);
    ASSERT_EQ(recent->NumChildren(), 2);
    for (UInt16 i = 0; i < 2; ++i) {
        PlistTag* child = recent->GetChild(i);
        EXPECT_EQ(child->GetName(), i == 0 ? "A" : "B");
        EXPECT_EQ(Name(child->type), "string");
        EXPECT_EQ(child->value[0], 0);
    }
    root.DeleteChildren();

    // The file then reads back and is written again byte for byte.
    const std::string first = ReadFile(file);
    // This puts 7 in the flags and empties the list, so the second save can match the first only
    // if Load brought everything back.
    Reset();
    ASSERT_EQ(PREFS.Load(), 1);
    PREFS.Save();
    EXPECT_EQ(ReadFile(file), first);
}

TEST_F(PreferencesTest, AGamePathTooLongForTheFileIsLeftOut)
{
    std::string deep = home.root;
    // The path grows by short folder names, because one very long name could be refused by the
    // file system. It ends at over 300 characters.
    while (deep.size() < 300)
        deep += "/a-long-folder-name";
    deep += "/Tarnhollow.app";
    fs::create_directories(deep);
    mainApplFILE = FileClassOfPath(deep.c_str());
    // The reference itself must be good, otherwise the missing key would prove nothing about the
    // length.
    ASSERT_TRUE(FSRefIsValid(&mainApplFILE.ref));
    PREFS.Save();
    EXPECT_EQ(ReadFile(file).find("TNH Application"), std::string::npos);
    Reset();
    EXPECT_EQ(PREFS.Load(), 1);
    EXPECT_FALSE(FSRefIsValid(&mainApplFILE.ref)) << "the next start asks for the game again";
}

} // namespace

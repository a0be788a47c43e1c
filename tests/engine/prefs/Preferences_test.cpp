// The main preference file: its place, its keys and their order, and what
// happens when it is missing, damaged or cannot be written.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "NQ_AudioPreferences.h"
#include "NQ_Globals.h"
#include "NQ_PLISTs.h"
#include "NQ_Preferences.h"

namespace fs = std::filesystem;

namespace {
// Frees a whole tree at the end of a test.
struct Tree
{
    PlistTag root;
    // As a destructor this also runs when an ASSERT leaves the test early.
    ~Tree() { root.DeleteChildren(); }
};

// Reads without any newline conversion so that files can be compared byte for byte. A file that
// cannot be opened gives an empty string.
std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces the whole content. The folder must exist already, since a stream that fails to open
// reports nothing here.
void WriteBytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Lists the names in the order the tree holds them, because the tests check the order of the keys
// as well as their presence.
std::vector<std::string> TopKeys(PlistTag* root)
{
    std::vector<std::string> keys;
    for (unsigned short i = 0; i < root->NumChildren(); ++i)
        keys.push_back(root->GetChild(i)->GetName());
    return keys;
}
} // namespace

class MainPreferences : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        char templ[] = "/tmp/nq_prefs_XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dataHome = templ;
        // The value is copied before setenv runs, as the pointer from getenv may not outlive that
        // call. The flag tells a variable that was unset from one that was empty, so TearDown can
        // restore either state.
        const char* old = std::getenv("XDG_DATA_HOME");
        hadDataHome = old != nullptr;
        if (old) oldDataHome = old;
        setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
        // The name also becomes the folder under the data directory, as Folder() spells out.
        APPL.SetName("Tarn Level Editor", "Tarn Level Editor");
        APPL.hasOnlinePrefs = 0;
        mainPREFS = MainPrefs();
        // Must come after the assignment above, which also replaces the file name. Loading or
        // saving without a name ends the program.
        mainPREFS.SetFileName("Tarn Level Editor Prefs");
        audioPREFS = AudioPrefs();
        // The vertical size comes first: this is 600 high and 800 wide.
        windowSIZE = Point{600, 800};
    }

    void TearDown() override
    {
        if (hadDataHome)
            setenv("XDG_DATA_HOME", oldDataHome.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        APPL.hasOnlinePrefs = 0;
        audioPREFS = AudioPrefs();
        fs::remove_all(dataHome);
    }

    // Nothing in SetUp creates this folder. A save makes it, and tests that write the file by hand
    // create it themselves.
    fs::path Folder() const { return dataHome / "Tarn Level Editor"; }
    fs::path File() const { return Folder() / "Tarn Level Editor Prefs.plist"; }

    // Saves the engine's keys into a new tree holding one key of the program.
    short SaveFresh()
    {
        // The program's key goes in before the save, so it comes first in the file and the
        // engine's keys follow it.
        Tree tree;
        tree.root.SetString("Editor Key", "kept");
        return mainPREFS.Save(&tree.root);
    }

    fs::path dataHome;
    std::string oldDataHome;
    bool hadDataHome = false;
};

TEST_F(MainPreferences, FirstRunSetsDefaultsThenSaveCreatesTheFile)
{
    // 8-bit mono differs from the format code audioPREFS starts with. Until these settings are
    // read from a file the code stays 3; once they are, it becomes 0.
    audioPREFS.sampSize = 8;
    audioPREFS.stereo = 0;
    Tree tree;
    // A missing file gives -3 but still sets the defaults. Callers can go on with the values, and
    // the tree stays empty.
    EXPECT_EQ(mainPREFS.Load(&tree.root), -3);
    EXPECT_EQ(mainPREFS.monitorMode, 1);
    EXPECT_EQ(mainPREFS.fullScreen, 1);
    EXPECT_EQ(mainPREFS.altGraphics, 1);
    EXPECT_EQ(windowSIZE.v, 600);
    EXPECT_EQ(windowSIZE.h, 800);
    EXPECT_EQ(tree.root.NumChildren(), 0);
    // Without a file the audio settings are not read: their format is not re-derived.
    EXPECT_EQ(audioPREFS.formatCode, 3);

    ASSERT_EQ(mainPREFS.Save(&tree.root), 0);
    ASSERT_TRUE(fs::is_regular_file(File()));
    std::string text = ReadBytes(File());
    EXPECT_NE(text.find("<key>Monitor Mode</key>"), std::string::npos);
    EXPECT_NE(text.find("<integer>1</integer>"), std::string::npos);
    EXPECT_NE(text.find("<key>Full Screen</key>"), std::string::npos);
    EXPECT_NE(text.find("<true/>"), std::string::npos);
    EXPECT_NE(text.find("<key>Audio Prefs</key>"), std::string::npos);

    Tree back;
    // The values in memory are wiped, so what the checks below find can only come from the file.
    // The file name is lost with them and must be set again.
    mainPREFS = MainPrefs();
    mainPREFS.SetFileName("Tarn Level Editor Prefs");
    windowSIZE = Point{0, 0};
    ASSERT_EQ(mainPREFS.Load(&back.root), 0);
    EXPECT_EQ(mainPREFS.monitorMode, 1);
    EXPECT_EQ(mainPREFS.fullScreen, 1);
    EXPECT_EQ(mainPREFS.altGraphics, 0); // not saved
    EXPECT_EQ(windowSIZE.v, 600);
    EXPECT_EQ(windowSIZE.h, 800);
    EXPECT_EQ(audioPREFS.formatCode, 0); // the loaded 8-bit mono settings, derived
}

TEST_F(MainPreferences, KeysFollowTheProgramsKeysInTheirOrder)
{
    struct Case
    {
        // Turns on an extra, empty Online Prefs dictionary, which is placed before Audio Prefs and
        // not at the end.
        Boolean online;
        std::vector<std::string> keys;
    } cases[] = {
        {0, {"Editor Key", "Monitor Mode", "Full Screen", "Window Size", "Audio Prefs"}},
        {1, {"Editor Key", "Monitor Mode", "Full Screen", "Window Size", "Online Prefs", "Audio Prefs"}},
    };
    for (const Case& c : cases) {
        APPL.hasOnlinePrefs = c.online;
        // Neither value is the default, so a load that fell back to the defaults would be noticed.
        mainPREFS.monitorMode = 2;
        mainPREFS.fullScreen = 0;
        ASSERT_EQ(SaveFresh(), 0);

        Tree back;
        ASSERT_EQ(mainPREFS.Load(&back.root), 0);
        EXPECT_EQ(TopKeys(&back.root), c.keys) << "online " << int(c.online);
        PlistTag* size = back.root.FindDictionary("Window Size", 0);
        ASSERT_NE(size, nullptr);
        EXPECT_EQ(TopKeys(size), (std::vector<std::string>{"H", "V"}));
        long n = 0;
        ASSERT_NE(back.root.GetNumber("Monitor Mode", &n, 0), nullptr);
        EXPECT_EQ(n, 2);
        // Starts as the opposite of the saved value, so the zero below must have been read from
        // the file.
        unsigned char full = 1;
        ASSERT_NE(back.root.GetBoolean("Full Screen", &full, 0), nullptr);
        EXPECT_EQ(full, 0);
        if (c.online) {
            PlistTag* online = back.root.FindDictionary("Online Prefs", 0);
            ASSERT_NE(online, nullptr);
            EXPECT_EQ(online->NumChildren(), 0);
        }
    }
}

TEST_F(MainPreferences, KeysTheProgramAlreadyPutAreReplacedNotRepeated)
{
    Tree tree;
    // This key is there before the save, with another value and in first place. The save changes 9
    // to 3 but leaves the key where it is, and only the keys not yet present are appended.
    tree.root.SetChar("Monitor Mode", 9);
    tree.root.SetString("Editor Key", "kept");
    mainPREFS.monitorMode = 3;
    ASSERT_EQ(mainPREFS.Save(&tree.root), 0);
    Tree back;
    ASSERT_EQ(mainPREFS.Load(&back.root), 0);
    EXPECT_EQ(TopKeys(&back.root), (std::vector<std::string>{"Monitor Mode", "Editor Key", "Full Screen",
                                                             "Window Size", "Audio Prefs"}));
    EXPECT_EQ(mainPREFS.monitorMode, 3);
}

TEST_F(MainPreferences, SavingTwiceWritesTheSameBytes)
{
    mainPREFS.Defaults(true);
    Tree tree;
    tree.root.SetString("Editor Key", "kept");
    ASSERT_EQ(mainPREFS.Save(&tree.root), 0);
    std::string first = ReadBytes(File());
    // The same tree again, then a fresh tree: the file is rewritten whole.
    ASSERT_EQ(mainPREFS.Save(&tree.root), 0);
    EXPECT_EQ(ReadBytes(File()), first);
    ASSERT_EQ(SaveFresh(), 0);
    EXPECT_EQ(ReadBytes(File()), first);
    // A tree loaded from the file saves back to the same text.
    Tree back;
    // The loaded tree already holds the engine's keys. Saving it must update them in place, or the
    // text would grow with each load and save.
    ASSERT_EQ(mainPREFS.Load(&back.root), 0);
    ASSERT_EQ(mainPREFS.Save(&back.root), 0);
    EXPECT_EQ(ReadBytes(File()), first);
}

TEST_F(MainPreferences, MissingKeysKeepTheirValues)
{
    fs::create_directories(Folder());
    // A well-formed file with a single key. That key is taken over, and the values set just below
    // must survive because their keys are absent.
    WriteBytes(File(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                       "\t<key>Full Screen</key>\n\t<false/>\n</dict>\n</plist>\n");
    mainPREFS.monitorMode = 5;
    mainPREFS.fullScreen = 1;
    audioPREFS.soundVol = 77;
    Tree tree;
    ASSERT_EQ(mainPREFS.Load(&tree.root), 0);
    EXPECT_EQ(mainPREFS.fullScreen, 0);
    EXPECT_EQ(mainPREFS.monitorMode, 5);
    EXPECT_EQ(windowSIZE.v, 600);
    EXPECT_EQ(windowSIZE.h, 800);
    EXPECT_EQ(audioPREFS.soundVol, 77);
    EXPECT_EQ(tree.root.FindTag("", "Window Size", 0), nullptr); // nothing created
}

TEST_F(MainPreferences, DamagedFilesLoadNothingAndKeepTheValues)
{
    // The file holds other values than those in memory when it is read.
    mainPREFS.monitorMode = 2;
    mainPREFS.fullScreen = 1;
    windowSIZE = Point{111, 222};
    ASSERT_EQ(SaveFresh(), 0);
    const std::string good = ReadBytes(File());
    // Used to cut the file just before its last key, where everything read up to then is intact.
    const size_t audio = good.find("<key>Audio Prefs</key>");
    ASSERT_NE(audio, std::string::npos);

    // The cases range from an empty file to one lacking only its last three characters. The binary
    // case gives its length because it holds zero bytes, at which a plain C string would end.
    const std::string cases[] = {
        "",
        "garbage without any structure",
        std::string("\0\x01\xff<dict\0>", 10),
        good.substr(0, good.size() / 2),
        good.substr(0, good.find("<key>Monitor Mode</key>") + 30),
        good.substr(0, audio),
        good.substr(0, good.size() - 3),
        good.substr(0, good.size() - 7),
        "<dict><key>Monitor Mode</key><integer>7</integer>",
        "<dict><key>Monitor Mode</key><integer>7</integer><dict>",
        std::string(70000, '<'),
    };
    for (const std::string& bytes : cases) {
        // Only the first 80 characters are shown on a failure, since one case is 70000 characters
        // long.
        SCOPED_TRACE(bytes.substr(0, 80));
        WriteBytes(File(), bytes);
        mainPREFS.monitorMode = 4;
        mainPREFS.fullScreen = 0;
        windowSIZE = Point{600, 800};
        Tree tree;
        // A damaged file is not reported as an error: the result is 0, unlike the -3 for a missing
        // file. Nothing of it is used, not even the keys before the damage.
        EXPECT_EQ(mainPREFS.Load(&tree.root), 0);
        EXPECT_EQ(mainPREFS.monitorMode, 4);
        EXPECT_EQ(mainPREFS.fullScreen, 0);
        EXPECT_EQ(windowSIZE.h, 800);
        EXPECT_EQ(tree.root.NumChildren(), 0);
        // The damaged file stays as it was until the next save.
        EXPECT_EQ(ReadBytes(File()), bytes);
    }

    // The whole file, by contrast, gives its values.
    WriteBytes(File(), good);
    Tree tree;
    ASSERT_EQ(mainPREFS.Load(&tree.root), 0);
    EXPECT_EQ(mainPREFS.monitorMode, 2);
    EXPECT_EQ(mainPREFS.fullScreen, 1);
    EXPECT_EQ(windowSIZE.h, 222);
}

TEST_F(MainPreferences, FailedSaveKeepsTheOldFile)
{
    mainPREFS.monitorMode = 2;
    ASSERT_EQ(SaveFresh(), 0);
    const std::string old = ReadBytes(File());

    // Writing fails part-way: the file-size limit is below the new text's size.
    mainPREFS.monitorMode = 3;
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the size limit raises SIGXFSZ, which would end the test program. While it is
    // ignored, the write fails with an ordinary error that Save can handle.
    void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered, so the process may raise it again afterwards. 64 bytes is
    // less than even the opening lines and a few keys need.
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    short result = SaveFresh();
    // Restored before any check runs, because the limit applies to each file the process writes
    // and not only to the preferences.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(result, -3);
    EXPECT_EQ(ReadBytes(File()), old);
    // No temporary file is left beside it.
    size_t items = 0;
    for (const auto& entry : fs::directory_iterator(Folder())) {
        (void)entry;
        ++items;
    }
    EXPECT_EQ(items, 1u);

    // The file cannot be opened for writing at all (its name is a folder).
    fs::remove(File());
    // A folder in the file's place blocks the save in another way. It must still be there
    // afterwards, neither removed nor replaced.
    fs::create_directory(File());
    EXPECT_EQ(SaveFresh(), -3);
    EXPECT_TRUE(fs::is_directory(File()));
}

TEST_F(MainPreferences, NamesThatCannotBeFileNamesGiveNoFile)
{
    // Both names hold a slash, and the second would lead out of the program's folder. They are
    // refused with -3 for saving and loading alike, and the checks below confirm that nothing was
    // created at either place.
    for (const char* name : {"a/b", "../Elsewhere"}) {
        mainPREFS.SetFileName(name);
        Tree tree;
        EXPECT_EQ(mainPREFS.Save(&tree.root), -3) << name;
        EXPECT_EQ(mainPREFS.Load(&tree.root), -3) << name;
    }
    EXPECT_FALSE(fs::exists(Folder() / "a"));
    EXPECT_FALSE(fs::exists(dataHome / "Elsewhere.plist"));
}

TEST_F(MainPreferences, DefaultsLeaveFullScreenWhenNotAsked)
{
    mainPREFS.fullScreen = 0;
    // The argument decides only about full screen: with false it keeps its value while the other
    // defaults are still set.
    DefaultPrefs(false);
    EXPECT_EQ(mainPREFS.fullScreen, 0);
    EXPECT_EQ(mainPREFS.monitorMode, 1);
    EXPECT_EQ(mainPREFS.altGraphics, 1);
    DefaultPrefs(true);
    EXPECT_EQ(mainPREFS.FullScreen(), 1);
}

TEST(MainPreferencesDeath, CallsWithoutANameOrTreeAreFatal)
{
    Tree tree;
    MainPrefs unnamed;
    // EXPECT_EXIT runs the call in a child process, so the exit does not end the tests. The
    // message is a regular expression, which is why its parentheses are escaped.
    EXPECT_EXIT(unnamed.Load(&tree.root), testing::ExitedWithCode(1),
                "Must call MainPrefs::SetFileName\\(\\) before MainPrefs:Load\\(\\)");
    EXPECT_EXIT(unnamed.Save(&tree.root), testing::ExitedWithCode(1), "Must call MainPrefs::SetFileName");
    MainPrefs named;
    // With a name set, the check for a name passes and the one for a null tree is reached.
    named.SetFileName("Prefs");
    EXPECT_EXIT(named.Load(nullptr), testing::ExitedWithCode(1), "requires a valid PLIST dictionary");
    EXPECT_EXIT(named.Save(nullptr), testing::ExitedWithCode(1), "requires a valid PLIST dictionary");
}

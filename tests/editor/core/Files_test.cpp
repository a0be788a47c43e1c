// Finding the game's files, the locate dialog's filter, and the built-in keys.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "Globals.h"
#include "MainProgram.h"
#include "NQ_Files.h"
#include "NQ_Globals.h"
#include "NQ_Levels.h"
#include "NQ_PLISTs.h"
#include "NQ_Paths.h"
#include "NQ_StringUtils.h"
#include "editor/EditorTestEnv.h"

namespace {

using namespace editortest;

// Checks how the editor finds the game's data folders, what the locate dialog lets through, and
// how the built-in keys load. The fixtures lay out a throwaway home and application folder on
// disk, point a global such as mainApplFILE or resourcesFOLD at it, run the real routine and
// compare the globals or the answer it gives. Each fixture puts back the global it set, because
// the next test in the process would see it. The fatal cases run as death tests, so the exit ends
// a child process and leaves the parent's globals alone.
bool IsDir(const std::string& path)
{
    struct stat st;
    // stat follows symbolic links, so a link to a folder counts as one. It must come first: st is
    // not initialised and holds something only once stat has returned 0, which also makes a
    // missing path false.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An application folder whose Info.plist gives a package type and signature.
void MakeApp(const std::string& path, const std::string& type, const std::string& signature)
{
    std::string text = "<dict>\n";
    // An empty type or signature leaves its key out altogether instead of writing an empty string,
    // which is how Plugin.bundle below gets a plist with neither.
    if (!type.empty()) text += "\t<key>CFBundlePackageType</key>\n\t<string>" + type + "</string>\n";
    if (!signature.empty()) text += "\t<key>CFBundleSignature</key>\n\t<string>" + signature + "</string>\n";
    WriteFile(path + "/Contents/Info.plist", text + "</dict>\n");
    fs::create_directories(path + "/Contents/Resources");
}

// Each test starts with an application that has a plist but neither levels nor graphics, so a test
// adds just the data it is about. game is the folder the application stands in, and inside is the
// Resources folder within it.
class GameFilesTest : public ::testing::Test
{
  protected:
    EditorHome home;
    std::string game, app, inside;

    void SetUp() override
    {
        home.SetUp(false);
        APPL.SetName("Tarn Level Editor", "Tarn Level Editor");
        game = home.root + "/Games";
        app = game + "/Tarnhollow.app";
        inside = app + "/Contents/Resources";
        MakeApp(app, "APPL", "TNH\xC6");
        mainApplFILE = FileClassOfPath(app.c_str());
    }
    void TearDown() override
    {
        // The path names a folder of this test's home, so it must not stay in the global for the
        // next test.
        mainApplFILE = FileClass();
        home.TearDown();
    }
};

// Each case builds one layout and runs the whole search. Where both copies exist, as in the first
// case, the expected path is the one beside the game; in the second case the levels exist only
// inside, so that path alone moves into Resources.
TEST_F(GameFilesTest, DataBesideTheGameWinsOverItsResources)
{
    struct Case
    {
        const char* what;
        bool levelsBeside, levelsInside, graphicsBeside, graphicsInside, customBeside;
    };
    const Case cases[] = {
        {"both in both places, custom levels beside", true, true, true, true, true},
        {"levels only inside", false, true, true, false, true},
        {"graphics only inside", true, false, false, true, true},
        {"no custom levels beside", true, false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one home, so whatever an earlier case made has to go first, or a folder
        // meant to be missing would be found.
        fs::remove_all(game + "/TNH Levels.tnhlevels");
        fs::remove_all(game + "/TNH Graphics.tnhdata");
        fs::remove_all(game + "/TNH Custom Levels");
        fs::remove_all(inside + "/TNH Levels.tnhlevels");
        fs::remove_all(inside + "/TNH Graphics.tnhdata");
        // This holds the fallback custom levels folder. Removing it makes the last case prove that
        // the search creates the folder itself.
        fs::remove_all(home.data + "/Tarnhollow");
        if (c.levelsBeside) fs::create_directories(game + "/TNH Levels.tnhlevels");
        if (c.levelsInside) fs::create_directories(inside + "/TNH Levels.tnhlevels");
        if (c.graphicsBeside) fs::create_directories(game + "/TNH Graphics.tnhdata");
        if (c.graphicsInside) fs::create_directories(inside + "/TNH Graphics.tnhdata");
        // The one levels file inside is what makes the expected levelFileCOUNT 1; the fallback
        // folder starts empty and gives 0.
        if (c.customBeside) fs::create_directories(game + "/TNH Custom Levels/Mine.tnhlevels");

        SetupFilesAndFolders();
        EXPECT_EQ(mainApplFOLD, game);
        EXPECT_EQ(mainResourcesFOLD, inside);
        EXPECT_EQ(mainSupportFOLD, home.data + "/Tarnhollow");
        EXPECT_EQ(supportFOLD, home.data + "/Tarn Level Editor");
        EXPECT_EQ(resourcesFOLD, GetResourcesPath());
        EXPECT_EQ(mainLevelsFILE, (c.levelsBeside ? game : inside) + "/TNH Levels.tnhlevels");
        EXPECT_EQ(mainGrafxFILE, (c.graphicsBeside ? game : inside) + "/TNH Graphics.tnhdata");
        EXPECT_TRUE(IsDir(tempFOLD)) << tempFOLD;
        if (c.customBeside) {
            EXPECT_EQ(levelsFOLD, game + "/TNH Custom Levels");
            EXPECT_EQ(levelFileCOUNT, 1);
        } else {
            EXPECT_EQ(levelsFOLD, home.data + "/Tarnhollow/TNH Custom Levels");
            EXPECT_TRUE(IsDir(levelsFOLD)) << "made where it was missing";
            EXPECT_EQ(levelFileCOUNT, 0);
        }
    }
}

// Just one of the two is missing each time, so the message matched can only be about that one:
// first graphics without levels, then levels without graphics.
TEST_F(GameFilesTest, DataInNeitherPlaceIsFatal)
{
    fs::create_directories(inside + "/TNH Graphics.tnhdata");
    EXPECT_EXIT(SetupFilesAndFolders(), testing::ExitedWithCode(1), "Couldn't find the \"TNH Levels\" file.");
    fs::remove_all(inside + "/TNH Graphics.tnhdata");
    fs::create_directories(game + "/TNH Levels.tnhlevels");
    EXPECT_EXIT(SetupFilesAndFolders(), testing::ExitedWithCode(1),
                "Couldn't find the \"TNH Graphics\" file.");
}

TEST_F(GameFilesTest, TheLocateDialogShowsFoldersAndTheGameOnly)
{
    // Other.app has the right type and a wrong signature, Sheet.app the reverse, so both keys are
    // shown to count.
    MakeApp(game + "/Other.app", "APPL", "OTHR");
    MakeApp(game + "/Plugin.bundle", "", "");
    MakeApp(game + "/Sheet.app", "BNDL", "TNH\xC6");
    fs::create_directories(game + "/Plain Folder");
    // With no Info.plist this is a folder like any other in spite of its name: shown, so that it
    // can be opened, but not choosable.
    fs::create_directories(game + "/Folder.app");
    WriteFile(game + "/picture.png", std::string("\x89PNG\r\n\x1a\n", 8));
    WriteFile(game + "/notes.txt", "notes");
    fs::create_symlink(app, game + "/Link To Game.app");

    struct Case
    {
        const char* name;
        bool shown, choosable;
    };
    const Case cases[] = {
        {"Tarnhollow.app", true, true},  {"Link To Game.app", true, true}, {"Other.app", false, false},
        {"Plugin.bundle", false, false}, {"Sheet.app", false, false},      {"Plain Folder", true, false},
        {"Folder.app", true, false},     {"picture.png", false, false},    {"notes.txt", false, false},
        {"missing", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = game + "/" + c.name;
        FSRef ref{};
        // The path is copied in directly so that "missing", which is never created, reaches the
        // filter too. The zeroed ref and the limit one short of the buffer keep the path
        // terminated.
        std::strncpy(ref.path, path.c_str(), sizeof ref.path - 1);
        AEDesc desc{typeNull, nullptr};
        AEDescOfFSRef(&ref, &desc);
        // With a last argument of 0 the filter decides by the item; with 1 it passes even the
        // items hidden here.
        EXPECT_EQ(NavLaunchServicesFilterProc(&desc, nullptr, nullptr, 0) != 0, c.shown);
        EXPECT_NE(NavLaunchServicesFilterProc(&desc, nullptr, nullptr, 1), 0) << "outside the browser list";
        EXPECT_EQ(IsGameApplication(path.c_str()), c.choosable);
        AEDisposeDesc(&desc);
    }
    // A descriptor without data and a null descriptor are both turned away rather than read.
    AEDesc none{typeNull, nullptr};
    EXPECT_EQ(NavLaunchServicesFilterProc(&none, nullptr, nullptr, 0), 0);
    EXPECT_EQ(NavLaunchServicesFilterProc(nullptr, nullptr, nullptr, 0), 0);
}

TEST_F(GameFilesTest, AFolderAsADescriptorReadsBackAsItsPath)
{
    const FSRef ref = FSRefOfPath(game.c_str());
    AEDesc desc{typeNull, nullptr};
    AEDescOfFSRef(&ref, &desc);
    EXPECT_EQ(desc.descriptorType, typeFSRef);
    ASSERT_NE(desc.dataHandle, nullptr);
    // dataHandle points straight at the FSRef, with no second pointer between, hence the single
    // cast.
    EXPECT_EQ(PathOfFSRef(static_cast<FSRef*>(desc.dataHandle)), game);
    AEDisposeDesc(&desc);
    EXPECT_EQ(desc.descriptorType, typeNull);
    EXPECT_EQ(desc.dataHandle, nullptr);
}

// ---- the built-in keys ------------------------------------------------------------------------

class KeysTest : public ::testing::Test
{
  protected:
    EditorHome home;
    std::string saved;
    void SetUp() override
    {
        home.SetUp();
        // Taken after home.SetUp, so TearDown puts back the value that call left.
        saved = resourcesFOLD;
    }
    void TearDown() override
    {
        resourcesFOLD = saved;
        home.TearDown();
    }
};

TEST_F(KeysTest, TheRealSettingsReadTheSampleOptions)
{
    resourcesFOLD = GetResourcesPath();
    LoadBuiltInKeys();
    EXPECT_EQ(builtInCryptKEY[0], 9);
    EXPECT_EQ(optionsCryptKEY[0], 9);
    const std::string options =
        home.GameFolder() + "/TNH Custom Levels/Sample Adventure.tnhlevels/Options.txt";
    FILE* file = std::fopen(options.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    PlistTag root;
    // The options can be read only after LoadBuiltInKeys has filled optionsCryptKEY, so this also
    // proves the key itself and not just its first element.
    EXPECT_EQ(root.LoadEncryptedFile(file, optionsCryptKEY), 0);
    std::fclose(file);
    Str31 start;
    EXPECT_NE(root.GetString("Start Level", start, 0), nullptr);
    // Element 0 of a Str31 is its length, so this asks for a name that is not empty.
    EXPECT_GT(start[0], 0);
    root.DeleteChildren();
}

// "Short123" has 8 characters and "TenLetters" has 10, one under and one over the 9 that the test
// above finds in element 0.
TEST_F(KeysTest, AMissingOrMisSizedKeyIsFatal)
{
    struct Case
    {
        const char* key;
        const char* value; // null: the key is left out
        const char* report;
    };
    const Case cases[] = {
        {"Built-in Key", nullptr, "Built-in Key"}, {"Built-in Key", "Short123", "Built-in Key"},
        {"Options Key", nullptr, "Options Key"},   {"Options Key", "TenLetters", "Options Key"},
        {"Key Mask", nullptr, "Key Mask"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + (c.value ? c.value : "(none)"));
        // Each case begins from the real settings and alters one key, so the other keys cannot be
        // what stops the load.
        PlistTag settings;
        FILE* in = std::fopen((GetResourcesPath() + "/Settings.plist").c_str(), "rb");
        ASSERT_NE(in, nullptr);
        ASSERT_EQ(settings.LoadFile(in), 0);
        std::fclose(in);
        // The old entry goes before the new one is added, so the file never holds the key twice.
        settings.DeleteTag(c.key);
        if (c.value) settings.NewString(c.key, c.value);
        const std::string folder = home.root + "/settings";
        fs::create_directories(folder);
        FILE* out = std::fopen((folder + "/Settings.plist").c_str(), "wb");
        ASSERT_EQ(settings.SaveFile(out), 0);
        std::fclose(out);
        settings.DeleteChildren();
        resourcesFOLD = folder;
        EXPECT_EXIT(LoadBuiltInKeys(), testing::ExitedWithCode(1), c.report);
    }
}

} // namespace

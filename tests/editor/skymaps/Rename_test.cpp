/*
 * Runs the sky-map rename with scripted answers and checks what it leaves in the "Sky Maps"
 * folder, the level files, the open level and the menu. Each test queues its answers before the
 * rename starts, because the dialogs take them while it runs; the order of queueing must therefore
 * match the order of the prompts. Where a rename is refused, a snapshot of paths and inodes taken
 * beforehand is compared with one taken afterwards. The fixture's teardown fails a test that
 * leaves an answer unused.
 */
#include "editor/skymaps/SkyMapsKit.h"
#include "Commands.h"
#include "MenuIDs.h"

namespace editortest {
namespace {

// Every file of the open levels file's "Sky Maps" folder, and every level file
// as it is now (each with its inode, so a save shows even with equal bytes).
struct Snapshot
{
    std::vector<std::pair<std::string, ino_t>> files;
    bool operator==(const Snapshot&) const = default;
};

Snapshot Take()
{
    Snapshot s;
    // Neither folder is walked recursively, so the sky folder is listed by itself, and the
    // regular-file test below skips it as an entry of the levels file.
    for (const std::string& folder : {SkyFolder(), levelsFILE})
        for (const auto& e : fs::directory_iterator(folder))
            if (e.is_regular_file()) {
                s.files.emplace_back(e.path().string(), Inode(e.path().string()));
            }
    // Directory iteration has no fixed order; without the sort two equal folders could compare as
    // different.
    std::sort(s.files.begin(), s.files.end());
    return s;
}

// Lists the property list first, then one name for each of the eight picture suffixes: nine names
// for any map, not just the garden one.
std::vector<std::string> GardenSkyFiles(const std::string& name)
{
    std::vector<std::string> files = {name + ".plist"};
    for (const std::string& suffix : AllPictures())
        files.push_back(name + suffix);
    return files;
}

// Gives the sample's "Garden Sky" all eight files.
void CompleteGardenSky()
{
    std::vector<UInt8> rgba(16 * 16 * 4, 90);
    for (const std::string& file : GardenSkyFiles("Garden Sky"))
        if (!SkyFileExists(file)) {
            ASSERT_EQ(SavePNG((SkyFolder() + "/" + file).c_str(), rgba.data(), 16, 16, 0, nullptr, 0), 1);
        }
}

} // namespace

TEST_F(SkyMaps, RenameUpdatesEveryLevelAndTheEightFiles)
{
    CompleteGardenSky();
    WindowRef w = OpenLevelWindow("Garden Path"); // "Garden Shed" stays closed
    ASSERT_NE(w, nullptr);
    ChooseSkyMap("Garden Sky");
    AnswerName("Meadow Sky");
    DoMenuCommand(kSkyMapMenuID, 3);

    for (const std::string& file : GardenSkyFiles("Garden Sky"))
        EXPECT_FALSE(SkyFileExists(file)) << file;
    for (const std::string& file : GardenSkyFiles("Meadow Sky"))
        EXPECT_TRUE(SkyFileExists(file)) << file;
    // One level is open and the other closed, so both ways of reaching a level file are covered.
    for (const char* level : {"Garden Path", "Garden Shed"}) {
        const std::string bytes = ReadFile(LevelPath(level));
        EXPECT_NE(bytes.find("Meadow Sky"), std::string::npos) << level;
        EXPECT_EQ(bytes.find("Garden Sky"), std::string::npos) << level;
    }
    SkyMap& sky = RecordOfWindow(w)->windLevel.skyMap;
    EXPECT_EQ(Text(sky.name), "Meadow Sky") << "the open level read again";
    EXPECT_EQ(sky.pictRect.right, 480) << "with its pictures";
    EXPECT_GT(SkyMenuItem("Meadow Sky"), 0);
    EXPECT_EQ(SkyMenuItem("Garden Sky"), 0);
    EXPECT_EQ(DialogsSaying("Rename sky map to:"), 1);
    EXPECT_EQ(progressDLOG, nullptr);
}

TEST_F(SkyMaps, RenameToItsOwnNameSavesTheLevelsAndKeepsTheFiles)
{
    const Snapshot before = Take();
    const ino_t shed = Inode(LevelPath("Garden Shed"));
    ChooseSkyMap("Garden Sky");
    AnswerName("Garden Sky");
    RenameSkyMapDialog();
    EXPECT_NE(Inode(LevelPath("Garden Shed")), shed) << "saved again";
    EXPECT_NE(ReadFile(LevelPath("Garden Shed")).find("Garden Sky"), std::string::npos);
    for (const auto& [path, inode] : before.files) {
        // The snapshot holds level files too, and those are expected to get new inodes here; only
        // the map's own files must keep theirs.
        if (path.find("/Sky Maps/") != std::string::npos) {
            EXPECT_EQ(Inode(path), inode) << path;
        }
    }
}

// A used name is refused and asked again; a cancel then changes nothing.
TEST_F(SkyMaps, RenameRefusesAUsedName)
{
    WriteSkyMap("Forest", 1, false, "", {".png"});
    std::vector<UInt8> rgba(16 * 16 * 4, 90);
    // "Lake" gets a night picture but no property list, so a check for "Lake.plist" alone would
    // miss the clash.
    ASSERT_EQ(SavePNG((SkyFolder() + "/Lake (night).png").c_str(), rgba.data(), 16, 16, 0, nullptr, 0), 1);
    const Snapshot before = Take();
    // A custom map, a built-in map, and a name one of whose files is there.
    for (const char* name : {"Forest", "Valley", "Lake"}) {
        // Also drops the dialog records of the name before, so the counts below are for this name
        // only.
        NQP_ResponderClear();
        ChooseSkyMap("Garden Sky");
        AnswerName(name);
        Press("ok  "); // the alert
        Press("not!"); // the prompt, again
        RenameSkyMapDialog();
        EXPECT_EQ(DialogsSaying("There is already a sky map named \"" + std::string(name) + ".\""), 1)
            << name;
        EXPECT_TRUE(Take() == before) << name;
        ASSERT_FALSE(NQP_ResponderRecords().empty());
        EXPECT_EQ(NQP_ResponderRecords().back().name, "Input") << "the prompt came back";
    }
}

TEST_F(SkyMaps, RenameRefusesUnusableNames)
{
    const Snapshot before = Take();
    // "Forest (night)" ends like a picture suffix: its plain picture would be "Forest
    // (night).png", which is also the night picture of a map named "Forest".
    for (const char* name : {"a/b", "..", "Forest (night)", "a<b"}) {
        NQP_ResponderClear();
        const int beeps = NQP_BeepCount();
        ChooseSkyMap("Garden Sky");
        AnswerName(name);
        Press("ok  ");
        Press("not!");
        RenameSkyMapDialog();
        EXPECT_EQ(DialogsSaying("cannot be used.  Please use a different name."), 1) << name;
        EXPECT_EQ(NQP_BeepCount(), beeps + 1) << name;
        EXPECT_TRUE(Take() == before) << name;
    }
}

// The map's property list gone while the new name was asked for: nothing changes.
TEST_F(SkyMaps, RenameOfAMapWithoutItsPropertyListChangesNothing)
{
    ChooseSkyMap("Garden Sky");
    // Queued between the chooser's answer and the new name, so the file disappears after the map
    // has been picked but before the rename has a name to work with.
    Call([](NQPWindow*) { fs::remove(SkyFolder() + "/Garden Sky.plist"); });
    AnswerName("Meadow Sky");
    Press("ok  ");
    const ino_t path = Inode(LevelPath("Garden Path")), shed = Inode(LevelPath("Garden Shed"));
    RenameSkyMapDialog();
    EXPECT_EQ(Inode(LevelPath("Garden Path")), path) << "no level rewritten";
    EXPECT_EQ(Inode(LevelPath("Garden Shed")), shed);
    EXPECT_EQ(DialogsSaying("Can't locate Sky Map."), 1);
    // The picture still under its old name shows that the missing property list stopped the rename
    // before any file moved, not halfway through.
    EXPECT_FALSE(SkyFileExists("Meadow Sky.png"));
    EXPECT_TRUE(SkyFileExists("Garden Sky.png"));
    EXPECT_NE(ReadFile(LevelPath("Garden Shed")).find("Garden Sky"), std::string::npos);
}

} // namespace editortest

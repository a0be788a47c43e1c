// A ".Password Change" folder that no interrupted change of this levels file
// made (links out of it, folders and files it never holds) is left alone and
// reported once: opening the file moves nothing anywhere.
#include "LevelsFileLock.h"
#include "HostileFiles.h"
#include "editor/fileoptions/FileOptionsKit.h"
#include "LevelsFileCommands.h"

using namespace editortest;

namespace {

// ABackupThatNothingCanReplaceIsKept in the fault tests expects this same wording, so a change to
// the alert's text has to be made in both places.
constexpr const char kCannotRepair[] =
    "The levels file holds an unfinished password change that cannot be repaired.";

// The path is built from the file's name and not from levelsFILE, which RestoreLevelsFile clears,
// so a folder can be planted while no levels file is open.
class HostileRepair : public FileCommands
{
  protected:
    std::string Staging() const { return LevelsFilePath("Sample Adventure") + "/" + kPasswordChangeFolder; }
};

// Each round restores the sample, plants one bad folder, takes snapshots, opens the file and
// compares. The folder is planted before the snapshots, so it counts as part of what must stay
// unchanged.
TEST_F(HostileRepair, AChangeThisFileDidNotMakeIsLeftAloneAndReportedOnce)
{
    struct Case
    {
        const char* what;
        // A plain function pointer takes only lambdas that capture nothing, so the staging path
        // comes in as an argument.
        void (*plant)(const std::string& staging);
    } cases[] = {
        {"its backup is a link to the game's levels file",
         [](const std::string& staging) {
             // Making "new" also makes the staging folder itself, without which the link on the
             // next line would have no parent.
             fs::create_directories(staging + "/new");
             fs::create_directory_symlink(mainLevelsFILE, staging + "/old");
         }},
        {"the folder itself is a link to another levels file",
         [](const std::string& staging) {
             fs::create_directory_symlink(LevelsFilePath("Locked Keep"), staging);
         }},
        {"a backed-up level is a link to another levels file's level",
         [](const std::string& staging) {
             fs::create_directories(staging + "/old");
             fs::create_directories(staging + "/new");
             // With the level gone from its place, a copy in "new" and an entry in "old", this
             // looks just like a change stopped between its two moves. Only the entry being a link
             // tells it apart.
             fs::remove(fs::path(staging).parent_path() / "Garden Shed.plist");
             fs::copy_file(LevelsFilePath("Sample Adventure") + "/Garden Path.plist",
                           staging + "/new/Garden Shed.plist");
             fs::create_symlink(LevelsFilePath("Locked Keep") + "/Keep Hall.plist",
                                staging + "/old/Garden Shed.plist");
         }},
        {"a backed-up piece-set folder is a link to the game's sets",
         [](const std::string& staging) {
             fs::create_directories(staging + "/old");
             // Here "old" is a real folder and the link sits one level down, so looking at the top
             // folders alone would not find it.
             fs::create_directory_symlink(mainLevelsFILE + "/Piece Sets", staging + "/old/Piece Sets");
         }},
        {"a subfolder the change never makes",
         [](const std::string& staging) {
             fs::create_directories(staging + "/old/Extra");
             fs::copy_file(LevelsFilePath("Sample Adventure") + "/Garden Path.plist",
                           staging + "/old/Extra/Garden Path.plist");
         }},
        {"a level that is not of this levels file",
         [](const std::string& staging) {
             fs::create_directories(staging + "/old");
             fs::copy_file(LevelsFilePath("Locked Keep") + "/Keep Hall.plist",
                           staging + "/old/Keep Hall.plist");
         }},
        {"a backed-up file this levels file reads but has no copy of",
         [](const std::string& staging) {
             // The bytes are those of a level from this very file. What gives the folder away is
             // the name: Stranger.plist is neither in the levels file nor in "new".
             fs::create_directories(staging + "/old");
             fs::copy_file(LevelsFilePath("Sample Adventure") + "/Garden Path.plist",
                           staging + "/old/Stranger.plist");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // This also clears the last round's folder. remove_all deletes a link and not what it
        // points to, so Locked Keep and the game's file survive.
        RestoreLevelsFile("Sample Adventure");
        c.plant(Staging());
        const std::string levels = levelsFOLD;
        // The snapshot covers the whole levels folder, so a change made through a link into Locked
        // Keep would show too.
        const auto before = hostile::Snapshot(levels);
        const auto game = hostile::Snapshot(mainLevelsFILE);
        NQP_ResponderClear();
        Press("ok  ");
        ASSERT_TRUE(Menu_OpenLevelsFile("Sample Adventure")) << "the file opens as it is";
        EXPECT_EQ(DialogsSaying(kCannotRepair), 1);
        EXPECT_EQ(DialogsSaying("was repaired"), 0);
        // Opened, the file holds its lock besides.
        auto after = hostile::Snapshot(levels);
        // erase returns 1 only if the lock was there, so this checks for the lock and also drops
        // it before the comparison.
        EXPECT_EQ(after.erase("Sample Adventure.tnhlevels/" + std::string(kLevelsFileLockName)), 1u);
        EXPECT_EQ(after, before) << "no file moved, here or in any other levels file";
        EXPECT_EQ(hostile::Snapshot(mainLevelsFILE), game);
        EXPECT_TRUE(CloseLevelsFile());
    }
    RestoreLevelsFile("Sample Adventure");
}

// The counterpart of the test above: a folder laid out as a real change leaves it must still be
// repaired, so refusing every folder would not pass.
TEST_F(HostileRepair, AGenuineInterruptedChangeIsStillRepaired)
{
    // As a change killed after it moved one original into the backup and
    // before the copy took its place; and one killed while it wrote its
    // copies, whose cut-short temporaries are still in the folder.
    for (const bool cutShort : {false, true}) {
        SCOPED_TRACE(cutShort ? "a copy cut short" : "between the moves");
        RestoreLevelsFile("Sample Adventure");
        const std::string file = LevelsFilePath("Sample Adventure");
        // Read first, because the rename below takes the level out of its place.
        const std::string original = ReadFile(file + "/Garden Shed.plist");
        // Two sides by three folders make six; the empty name stands for the side's own top
        // folder.
        for (const char* side : {"/new", "/old"})
            for (const char* folder : {"", "/Piece Sets", "/Sky Maps"})
                fs::create_directories(Staging() + side + folder);
        fs::copy_file(file + "/Garden Shed.plist", Staging() + "/new/Garden Shed.plist");
        if (cutShort) {
            WriteFile(Staging() + "/new/.Garden Path.plist" + std::string(kSaveTempMarker) + "Qa1Zx9",
                      "half a cop");
            WriteFile(Staging() + "/new/Piece Sets/.Garden Bricks.plist" + std::string(kSaveTempMarker) +
                          "K2pQ7w",
                      "half");
        } else {
            // The level is now in "old" and "new" but not in its place, so the repair has to bring
            // it back. In the cut-short round it never left, and "old" holds no files.
            fs::rename(file + "/Garden Shed.plist", Staging() + "/old/Garden Shed.plist");
        }
        NQP_ResponderClear();
        Press("ok  ");
        ASSERT_TRUE(Menu_OpenLevelsFile("Sample Adventure"));
        EXPECT_EQ(DialogsSaying("was repaired after an interrupted password change"), 1);
        EXPECT_EQ(DialogsSaying("cannot be repaired"), 0);
        EXPECT_EQ(ReadFile(file + "/Garden Shed.plist"), original);
        EXPECT_FALSE(fs::exists(Staging()));
        EXPECT_TRUE(CloseLevelsFile());
    }
    RestoreLevelsFile("Sample Adventure");
}

} // namespace

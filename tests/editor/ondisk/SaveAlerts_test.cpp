// A save the file system refuses tells the designer which file and why, in
// words they can act on: a read-only folder, a folder gone, a full disk.
#include "editor/ondisk/OnDiskKit.h"

namespace editortest {
namespace {

// Breaks the disk in one way per table row, tries to save a changed level and changed options,
// then checks both alerts and that neither file's bytes changed. A row's make step sets up the
// refusal and its undo step lifts it, so the next row starts from a levels folder that opens and
// saves again.
TEST_F(OnDisk, EverySaveTheDiskRefusesNamesTheFileAndTheReason)
{
    const std::string file = LevelsFilePath(kSampleStem);
    struct Case
    {
        const char* what;
        std::function<void()> make, undo;
        const char* reason;
    };
    const Case cases[] = {
        {"a read-only folder",
         [&] {
             // Permissions do not stop the superuser: the folder refuses as one would.
             if (geteuid() == 0)
                 saveRefusedHOOK = [](const std::string&) { return EACCES; };
             else
                 fs::permissions(file, fs::perms::owner_read | fs::perms::owner_exec);
         },
         [&] {
             // Both lines run whichever branch make took: clearing an unset hook does nothing, and
             // the folder must be writable again before the next row.
             saveRefusedHOOK = nullptr;
             fs::permissions(file, fs::perms::owner_all);
         },
         "you do not have permission to change it"},
        {"a folder gone", [&] { fs::rename(file, file + " moved"); },
         [&] { fs::rename(file + " moved", file); }, "its folder is no longer there"},
        {"a full disk", [] { saveFailHOOK = [](const std::string&) { return true; }; },
         [] { saveFailHOOK = nullptr; }, "the disk is full"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Menu_OpenLevelsFile(kSampleStem));
        ASSERT_NE(OpenLevelWindow("Garden Path"), nullptr);
        const std::string level = ReadFile(GardenPath());
        const std::string options = ReadFile(OptionsPath(kSampleStem));
        NQP_ResponderClear();
        Stamp(4, 55);
        CopyCString("Garden Shed", filePREFS.startLevel);
        c.make();
        // The press is queued before the call, since the save shows its alert and takes the answer
        // before it returns.
        Press("ok  ");
        EXPECT_NE(Menu_SaveLevel(false, false), FourCC("ok  "));
        Press("ok  ");
        EXPECT_NE(SaveFileOptions(), 0);
        // Undone before the files are read back: in the "folder gone" row both paths lead nowhere
        // until the folder has its own name again.
        c.undo();
        EXPECT_EQ(
            DialogTexts(),
            (std::vector<std::string>{
                "The level file \"Garden Path.plist\" could not be saved: " + std::string(c.reason) + ". | " +
                    file,
                "The options of the levels file \"Sample Adventure\" (Options.txt) could not be saved: " +
                    std::string(c.reason) + ". | " + OptionsPath(kSampleStem)}));
        EXPECT_EQ(ReadFile(GardenPath()), level);
        EXPECT_EQ(ReadFile(OptionsPath(kSampleStem)), options);
        CloseAllLevelWindows();
        CloseLevelsFile();
    }
}

} // namespace
} // namespace editortest

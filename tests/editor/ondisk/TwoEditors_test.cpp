// Two editors on one levels file: the second is told who has it; opened
// anyway, neither's save replaces the other's unseen, and a password change in
// one never leaves the other writing under the old key.
#include "editor/ondisk/OnDiskKit.h"

#include <pwd.h>

namespace editortest {
namespace {

std::string LockPath()
{
    return LevelsFilePath(kSampleStem) + "/" + kLevelsFileLockName;
}

std::string Question(const std::string& file)
{
    return "\"" + file + "\" was changed on disk since you opened it. Replace it with your version?";
}

TEST_F(OnDisk, TheSecondEditorIsToldWhoHasTheFileAndALockOutlivesNoEditor)
{
    ASSERT_TRUE(Menu_OpenLevelsFile(kSampleStem));
    LevelsFileLockHolder holder;
    ASSERT_TRUE(ReadLevelsFileLock(LevelsFilePath(kSampleStem), &holder));
    EXPECT_EQ(holder.pid, long(getpid()));

    // Cancel is the default: Return leaves the file closed in the second editor.
    SecondEditor second;
    second.Start("open Sample Adventure cancel");
    ASSERT_EQ(second.Finish(), 0) << second.Dialogs();
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    const std::string who = "The file \"Sample Adventure\" is open in another editor (" +
                            std::string(getpwuid(geteuid())->pw_name) + " on " + host + ", process " +
                            std::to_string(getpid()) + ", since " + holder.time + ").";
    EXPECT_NE(second.Dialogs().find(who), std::string::npos) << second.Dialogs();
    EXPECT_EQ(second.Results(), "open 0\n");

    // Closed here, the file is the next editor's without a question; a kill
    // leaves the lock's file, and nothing that stops the next open.
    EXPECT_TRUE(CloseLevelsFile());
    EXPECT_FALSE(fs::exists(LockPath())) << "closing lets go of the lock";
    SecondEditor killed;
    killed.Start("open Sample Adventure none;signal opened;wait never");
    ASSERT_TRUE(killed.WaitFor("opened")) << killed.Dialogs();
    ASSERT_TRUE(ReadLevelsFileLock(LevelsFilePath(kSampleStem), &holder));
    EXPECT_EQ(holder.pid, long(killed.Pid()));
    killed.Kill();
    ASSERT_TRUE(fs::exists(LockPath()));
    EXPECT_TRUE(Menu_OpenLevelsFile(kSampleStem)) << "no question: its holder is gone";
    EXPECT_TRUE(NQP_ResponderRecords().empty());
    ASSERT_TRUE(ReadLevelsFileLock(LevelsFilePath(kSampleStem), &holder));
    EXPECT_EQ(holder.pid, long(getpid()));

    // An editor that quits lets go of it too.
    EXPECT_TRUE(CloseLevelsFile());
    SecondEditor quits;
    quits.Start("open Sample Adventure none;quit");
    ASSERT_EQ(quits.Finish(), 0) << quits.Dialogs();
    EXPECT_EQ(quits.Results(), "open 1\n");
    EXPECT_FALSE(fs::exists(LockPath()));
}

TEST_F(OnDisk, OpenedAnywayNeitherEditorsSaveReplacesTheOthersUnseen)
{
    constexpr UInt32 kCell = 5;
    ASSERT_TRUE(Menu_OpenLevelsFile(kSampleStem));
    ASSERT_NE(OpenLevelWindow("Garden Path"), nullptr);

    SecondEditor second;
    second.Start("open Sample Adventure anyway;level Garden Path;stamp 5 11;save none;signal saved;"
                 "wait replaced;stamp 5 33;save cancel;quit");
    ASSERT_TRUE(second.WaitFor("saved")) << second.Dialogs();
    UInt16 piece = 0;
    ASSERT_TRUE(ReadsUnder(GardenPath(), "", &piece, kCell));
    ASSERT_EQ(piece, 11) << "the second editor saved first";
    const std::string theirs = ReadFile(GardenPath());

    // Here: asked, Cancel (the default) keeps their level; Replace writes ours.
    Stamp(kCell, 22);
    ReturnKey();
    EXPECT_NE(Menu_SaveLevel(false, false), FourCC("ok  "));
    EXPECT_EQ(DialogsSaying(Question("Garden Path.plist")), 1);
    EXPECT_EQ(ReadFile(GardenPath()), theirs);
    EXPECT_TRUE(levelEDIT->changed) << "ours is still to be saved";
    Press("ok  ");
    EXPECT_EQ(Menu_SaveLevel(false, false), FourCC("ok  "));
    EXPECT_EQ(DialogsSaying(Question("Garden Path.plist")), 2);
    ASSERT_TRUE(ReadsUnder(GardenPath(), "", &piece, kCell));
    EXPECT_EQ(piece, 22);
    const std::string ours = ReadFile(GardenPath());
    // A second save of ours replaces only what we wrote: no question.
    Stamp(kCell + 1, 23);
    EXPECT_EQ(Menu_SaveLevel(false, false), FourCC("ok  "));
    EXPECT_EQ(DialogsSaying(Question("Garden Path.plist")), 2);
    const std::string oursAgain = ReadFile(GardenPath());

    // There: asked in turn, and its Cancel keeps ours.
    second.Signal("replaced");
    ASSERT_EQ(second.Finish(), 0) << second.Dialogs();
    EXPECT_EQ(second.Results(), "open 1\nlevel 1\nsave 1\nsave 0\n");
    EXPECT_NE(second.Dialogs().find("is open in another editor"), std::string::npos) << second.Dialogs();
    EXPECT_NE(second.Dialogs().find(Question("Garden Path.plist")), std::string::npos) << second.Dialogs();
    EXPECT_EQ(ReadFile(GardenPath()), oursAgain);
    EXPECT_NE(ours, theirs);
}

TEST_F(OnDisk, APasswordChangeInOneEditorLeavesTheOtherWritingNothingUnderTheOldKey)
{
    ASSERT_TRUE(Menu_OpenLevelsFile(kSampleStem));
    ASSERT_NE(OpenLevelWindow("Garden Path"), nullptr);
    const std::string optionsBefore = ReadFile(OptionsPath(kSampleStem));

    SecondEditor second;
    second.Start("open Sample Adventure anyway;password Tarn#7;quit");
    ASSERT_EQ(second.Finish(), 0) << second.Dialogs();
    ASSERT_EQ(second.Results(), "open 1\npassword 0\n");
    const std::string options = ReadFile(OptionsPath(kSampleStem));
    ASSERT_NE(options, optionsBefore);
    ASSERT_EQ(ReadOptions(OptionsPath(kSampleStem)).at(1).second, "Tarn#7");

    // A level saved here is refused, with the way out; its file keeps the new key.
    Stamp(3, 44);
    Press("ok  ");
    EXPECT_NE(Menu_SaveLevel(false, false), FourCC("ok  "));
    EXPECT_EQ(
        DialogsSaying("The password of the file \"Sample Adventure\" was changed in another editor since "
                      "you opened it. Nothing can be saved in it until you close it and open it again."),
        1);
    // So are the file's options, changed or not, and quitting rewrites nothing.
    CopyCString("Garden Shed", filePREFS.startLevel);
    Press("ok  ");
    EXPECT_NE(SaveFileOptions(), 0);
    ClearString(filePREFS.startLevel);
    CopyCString("Garden Path", filePREFS.startLevel);
    CloseAllLevelWindows();
    FinishMainProgram();
    EXPECT_EQ(ReadFile(OptionsPath(kSampleStem)), options);
    for (const char* level : {"Garden Path", "Garden Shed"}) {
        SCOPED_TRACE(level);
        EXPECT_TRUE(ReadsUnder(LevelsFilePath(kSampleStem) + "/" + level + ".plist", "Tarn#7"));
    }

    // Opened again, with the new password, it saves as before.
    CloseLevelsFile();
    TypePassword("Tarn#7");
    ASSERT_TRUE(Menu_OpenLevelsFile(kSampleStem));
    ASSERT_NE(OpenLevelWindow("Garden Path"), nullptr);
    Stamp(3, 44);
    EXPECT_EQ(Menu_SaveLevel(false, false), FourCC("ok  "));
    UInt16 piece = 0;
    EXPECT_TRUE(ReadsUnder(GardenPath(), "Tarn#7", &piece, 3));
    EXPECT_EQ(piece, 44);
}

} // namespace
} // namespace editortest

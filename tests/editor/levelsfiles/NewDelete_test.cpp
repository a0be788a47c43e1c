// Making and deleting levels files: the name checks, a folder that appears
// meanwhile, an options file that cannot be written, the Delete dialog's
// sorted list, the Trash, and cancelled save prompts.
#include "editor/levelsfiles/LevelsFilesKit.h"
#include "LevelsFileCommands.h"

#include <sys/resource.h>

#include <csignal>

namespace editortest {
namespace {

using Keys = std::vector<std::pair<std::string, std::string>>;

// Masking with 07777 drops the file type bits, so a plain owner-only folder gives exactly 0700. A
// path that cannot be read gives 0, which fails the comparison instead of stopping the test.
mode_t ModeOf(const std::string& path)
{
    // The word struct is needed here because the function stat hides the type of the same name.
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// The chooser's items (Mac Roman), with "(off)" after the disabled ones.
std::vector<std::string>& ChooserItems()
{
    // The list outlives the dialog, so a test can check it after the command has returned. It also
    // outlives the test, so a test must queue ReadChooser before it reads the items.
    static std::vector<std::string> items;
    return items;
}
// Queued with Call, so it runs while the chooser is up, the time to read its menu and control. Its
// place in the queue decides whether it sees the value before or after a scripted pick.
void ReadChooser(NQPWindow* w)
{
    ChooserItems() = PopupState(EngineWindow(w), kLevelsFilePopupSignature, kLevelsFilePopupControlID);
}

// Deletes the levels file listed as `item` of the chooser, confirming.
void ScriptDelete(int item)
{
    // Items count from 1 in the chooser's sorted order, including a disabled one. A save prompt
    // would come before the chooser and take the first of these answers, so the script suits
    // levels files with no unsaved windows.
    PickLevelsFile(item);
    Press("ok  ");
    Press("ok  "); // "Are you sure ..."
}

TEST_F(LevelsFiles, NewOpenCloseDeleteRoundTrip)
{
    AnswerName("Fresh Start");
    EXPECT_TRUE(Menu_NewLevelsFile());
    EXPECT_EQ(NQP_ResponderRecords().at(0).texts.at(0), "New levels file:");
    const std::string folder = LevelsFilePath("Fresh Start");
    EXPECT_EQ(levelsFILE, folder) << "opened";
    EXPECT_EQ(ModeOf(folder), mode_t(0700));
    // The lock that tells another editor who has the file open.
    EXPECT_EQ(Entries(folder), (std::vector<std::string>{".Editor Lock", "Options.txt"}));
    const Keys keys = ReadOptions(folder + "/Options.txt");
    // The size is asserted first because the indexing below is unchecked. The indexes also pin the
    // order in which the keys are written.
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[1], (std::pair<std::string, std::string>{"Crypt Key", ""}));
    EXPECT_EQ(keys[2], (std::pair<std::string, std::string>{"Start Level", ""}));

    EXPECT_TRUE(CloseLevelsFile());
    EXPECT_TRUE(levelsFILE.empty());
    EXPECT_EQ(Entries(folder), (std::vector<std::string>{"Options.txt"})) << "closing lets go of the lock";
    // Opened again so that the deletion below also has to close the file, which the empty
    // levelsFILE then shows.
    EXPECT_TRUE(Menu_OpenLevelsFile("Fresh Start"));

    // "Fresh Start", "Locked Keep", "Sample Adventure", "Terrain Garden".
    NQP_ResponderClear();
    ScriptDelete(1);
    EXPECT_TRUE(Menu_DeleteLevelsFile());
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(fs::is_directory(TrashFolder() + "/files/Fresh Start.tnhlevels"));
    EXPECT_TRUE(levelsFILE.empty());
    EXPECT_EQ(DialogsSaying("Are you sure you want to delete the level file \"Fresh Start\"?"), 1);
}

TEST_F(LevelsFiles, NewFileAfterAPasswordFileHasNoPassword)
{
    // Opening the protected file first gives the editor a password that could carry over. The new
    // file's stored key and the key in filePREFS must both come out empty.
    TypePassword(kLockedKeepPassword);
    ASSERT_TRUE(Menu_OpenLevelsFile("Locked Keep"));
    AnswerName("Open Book");
    EXPECT_TRUE(Menu_NewLevelsFile());
    EXPECT_EQ(ReadOptions(OptionsPath("Open Book")).at(1).second, "");
    EXPECT_EQ(levelsFILE, LevelsFilePath("Open Book"));
    EXPECT_EQ(Text(filePREFS.cryptKey), "");
}

// A taken name, or one that cannot be used, brings the question back with
// the name as typed; then Cancel.
void ExpectAskedAgainWith(const std::string& typed)
{
    // The callback is a plain function pointer and can capture nothing, so the expected name is
    // passed through a static. One check must have run before the next is queued, or both would
    // compare with the later name.
    static std::string expected;
    expected = typed;
    NQPResponse check;
    check.kind = kNQPRespondCall;
    check.proc = [](NQPWindow* w) {
        Str255 text;
        // The control gives its text in Mac Roman, so the expected name must be in Mac Roman too,
        // not in UTF-8.
        GetControlText(GetControlByCommand(EngineWindow(w), FourCC("inpu")), text);
        EXPECT_EQ(Text(text), expected);
    };
    NQP_ResponderQueue(check);
    Press("not!");
}

TEST_F(LevelsFiles, ATakenNameIsAskedForAgain)
{
    const int beeps = NQP_BeepCount();
    AnswerName("Sample Adventure");
    // AnswerName has already pressed OK in the question; this press answers the alert, after which
    // the question comes back.
    Press("ok  ");
    ExpectAskedAgainWith("Sample Adventure");
    EXPECT_FALSE(Menu_NewLevelsFile());
    EXPECT_EQ(
        DialogsSaying("A file named \"Sample Adventure\" already exists.  Please use a different name."), 1);
    EXPECT_EQ(NQP_BeepCount(), beeps + 1);
}

TEST_F(LevelsFiles, AFolderMadeMeanwhileIsTakenAndNeverWrittenInto)
{
    // The hook runs after the name has passed its check and before the folder is made, so the
    // clash shows up only when the folder is created.
    newLevelsFileHOOK = [] { fs::create_directory(LevelsFilePath("Racer")); };
    ASSERT_TRUE(Menu_OpenLevelsFile("Sample Adventure"));
    AnswerName("Racer");
    Press("ok  ");
    ExpectAskedAgainWith("Racer");
    EXPECT_FALSE(Menu_NewLevelsFile());
    EXPECT_EQ(DialogsSaying("A file named \"Racer\" already exists."), 1);
    EXPECT_TRUE(Entries(LevelsFilePath("Racer")).empty()) << "stays empty";
    // Sample Adventure was open at the start. By the time the folder turns out to be taken it has
    // been closed, and cancelling the repeated question does not open it again.
    EXPECT_TRUE(levelsFILE.empty());
}

TEST_F(LevelsFiles, NamesThatCannotBeAFolderAreRefused)
{
    const std::vector<std::string> before = Entries(levelsFOLD);
    const std::string parent = fs::path(levelsFOLD).parent_path().string();
    // The parent is compared as well because a name like "../x" would land there, outside the
    // levels folder.
    const std::vector<std::string> beforeParent = Entries(parent);
    // The 250 letters and the 10 of ".tnhlevels" make 260 bytes, over the 255 a file name may
    // have.
    const std::string names[] = {"a/b", "../x", "TNH Levels", std::string(250, 'n'),
                                 // Mac Roman 0x8E, two bytes on disk: 246 + 20 over 255.
                                 std::string(123, '\x8E')};
    for (const std::string& name : names) {
        SCOPED_TRACE(name.substr(0, 20));
        // Clearing the records for each name makes the count of one alert below belong to that
        // name alone.
        NQP_ResponderClear();
        std::string utf8;
        // The scripted answer is typed in UTF-8, while the check reads the control in Mac Roman,
        // so each name is needed in both forms.
        MacRomanToDiskName(reinterpret_cast<const unsigned char*>(name.data()), name.size(), &utf8);
        AnswerName(utf8);
        Press("ok  ");
        ExpectAskedAgainWith(name);
        EXPECT_FALSE(Menu_NewLevelsFile());
        // (A long name pushes the end of the message past 255 characters.)
        EXPECT_EQ(DialogsSaying("The name \"" + utf8.substr(0, 20)), 1);
        EXPECT_EQ(Entries(levelsFOLD), before);
        EXPECT_EQ(Entries(parent), beforeParent);
    }
}

TEST_F(LevelsFiles, ANameWithNoMacRomanFormIsRefused)
{
    const std::vector<std::string> before = Entries(levelsFOLD);
    Queue(kNQPRespondSetText, "\xE6\x97\xA5\xE6\x9C\xAC", FourCC("inpu")); // two CJK characters
    Press("ok  ");
    Press("ok  ");
    Press("not!");
    EXPECT_FALSE(Menu_NewLevelsFile());
    // The alert puts the name between the Unicode marks U+2068 and U+2069, which keep its writing
    // direction apart from the sentence. Of the two characters, the first is the one reported.
    EXPECT_EQ(DialogsSaying("\"\xE2\x81\xA8\xE6\x97\xA5\xE6\x9C\xAC\xE2\x81\xA9\" cannot be used: the files "
                            "cannot store the character "
                            "\"\xE6\x97\xA5\"."),
              1);
    EXPECT_EQ(Entries(levelsFOLD), before);
}

TEST_F(LevelsFiles, AFolderThatCannotBeMadeIsReported)
{
    // A file of that name appears before the folder is made.
    newLevelsFileHOOK = [] { WriteFile(LevelsFilePath("Blocked"), "x"); };
    AnswerName("Blocked");
    // This answers the failure alert. Unlike a folder of the same name, a plain file in the way
    // ends the command without asking for another name.
    Press("ok  ");
    EXPECT_FALSE(Menu_NewLevelsFile());
    EXPECT_EQ(DialogTexts().back(),
              "Couldn't create a new levels file.  The disk may be locked. | Blocked.tnhlevels");
    EXPECT_EQ(ReadFile(LevelsFilePath("Blocked")), "x");
    EXPECT_TRUE(levelsFILE.empty());
}

TEST_F(LevelsFiles, AnOptionsFileThatCannotBeWrittenLeavesNoNewFile)
{
    // Every write fails once the folder is about to be made.
    static rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    // Only the soft limit is lowered, so the saved one can be set again without privileges. A
    // write over the limit also raises SIGXFSZ, which ends a process that neither ignores nor
    // handles it.
    newLevelsFileHOOK = [] {
        rlimit none = saved;
        none.rlim_cur = 0;
        setrlimit(RLIMIT_FSIZE, &none);
    };
    AnswerName("Unwritten");
    Press("ok  ");
    // The result is kept and checked later, so that the limit is back before an expectation may
    // have to write its report.
    const bool created = Menu_NewLevelsFile();
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_FALSE(created);
    EXPECT_EQ(DialogTexts().back(),
              "The options of the levels file \"Unwritten\" (Options.txt) could not be "
              "saved: it is too large for the limits set on this program or its disk. | " +
                  OptionsPath("Unwritten"));
    // The folder was made before the options failed to save, so the command has to take it away
    // again.
    EXPECT_FALSE(fs::exists(LevelsFilePath("Unwritten")));
    EXPECT_TRUE(levelsFILE.empty());
}

TEST_F(LevelsFiles, CancellingASavePromptWhileCreatingChangesNothing)
{
    ASSERT_TRUE(Menu_OpenLevelsFile("Sample Adventure"));
    WindowRef w = OpenLevelWindow("Garden Path");
    ASSERT_NE(w, nullptr);
    // Marks the window as changed, without which closing it would bring no save prompt to cancel.
    RecordOfWindow(w)->windEditor.LevelChanged();
    const std::vector<std::string> before = Entries(levelsFOLD);
    // The name is asked for before the save prompt, yet the folder is made only after it, so a
    // cancel there leaves the disk as it was.
    AnswerName("Other");
    Press("not!"); // the save prompt
    EXPECT_FALSE(Menu_NewLevelsFile());
    EXPECT_EQ(Entries(levelsFOLD), before);
    EXPECT_EQ(levelsFILE, LevelsFilePath("Sample Adventure"));
    EXPECT_EQ(CountLevelWindows(), 1);
}

// ---- the Delete dialog -------------------------------------------------------------------------

TEST_F(LevelsFiles, TheDeleteDialogListsFilesSorted)
{
    // These names try the edges of the list: one is nothing but the suffix, one carries it twice
    // and must lose only the last, and two differ in case to show that sorting ignores it.
    for (const char* name : {".tnhlevels", "x.tnhlevels.tnhlevels", "apple.tnhlevels", "Zed.tnhlevels"})
        fs::create_directory(levelsFOLD + "/" + name);
    // Read before the pick, so "value 2" is the chooser's first selection: item 1 is disabled and
    // is passed over.
    Call(ReadChooser);
    PickLevelsFile(6);
    Press("ok  ");
    Press("ok  ");
    EXPECT_TRUE(Menu_DeleteLevelsFile());
    EXPECT_EQ(ChooserItems(),
              (std::vector<std::string>{"(unnamed pict) (off)", "apple", "Locked Keep", "Sample Adventure",
                                        "Terrain Garden", "x.tnhlevels", "Zed", "value 2"}));
    const NQPDialogRecord& chooser = NQP_ResponderRecords().at(0);
    EXPECT_EQ(chooser.title, "Delete Levels File");
    EXPECT_EQ(chooser.width, 280);
    EXPECT_EQ(chooser.height, 92);
    EXPECT_EQ(DialogsSaying("delete the level file \"x.tnhlevels\"?"), 1);
    EXPECT_FALSE(fs::exists(levelsFOLD + "/x.tnhlevels.tnhlevels"));
    EXPECT_TRUE(fs::exists(levelsFOLD + "/.tnhlevels"));
}

TEST_F(LevelsFiles, TheUnnamedItemCannotBeChosen)
{
    fs::create_directory(levelsFOLD + "/.tnhlevels");
    PickLevelsFile(1);
    // Read after the pick, so the value shows whether the pick took effect.
    Call(ReadChooser);
    Press("not!");
    EXPECT_FALSE(Menu_DeleteLevelsFile());
    EXPECT_EQ(ChooserItems().back(), "value 2") << "the pick of a disabled item is not taken";
}

TEST_F(LevelsFiles, DeletingAnotherFileStillClosesTheOpenOne)
{
    ASSERT_TRUE(Menu_OpenLevelsFile("Sample Adventure"));
    ASSERT_NE(OpenLevelWindow("Garden Path"), nullptr);
    ClosePieceSetWindow();
    // With a level window current the command would be refused, as the next test shows. Here the
    // open file and its window are closed although another file is deleted.
    MakePreviewCurrent(); // no level window current
    ScriptDelete(1);      // "Locked Keep"
    EXPECT_TRUE(Menu_DeleteLevelsFile());
    EXPECT_TRUE(levelsFILE.empty());
    EXPECT_EQ(CountLevelWindows(), 0);
    EXPECT_FALSE(fs::exists(LevelsFilePath("Locked Keep")));
    EXPECT_TRUE(fs::exists(LevelsFilePath("Sample Adventure")));
}

TEST_F(LevelsFiles, TheOpenFileIsNotDeletedUnderACurrentLevelWindow)
{
    ASSERT_TRUE(Menu_OpenLevelsFile("Sample Adventure"));
    ASSERT_NE(OpenLevelWindow("Garden Path"), nullptr);
    // Item 2 is "Sample Adventure", after "Locked Keep".
    PickLevelsFile(2);
    Press("ok  ");
    Press("ok  ");
    EXPECT_FALSE(Menu_DeleteLevelsFile());
    EXPECT_EQ(DialogsSaying("All open level windows must be closed before performing this action."), 1);
    EXPECT_TRUE(fs::exists(LevelsFilePath("Sample Adventure")));
    EXPECT_EQ(levelsFILE, LevelsFilePath("Sample Adventure"));
}

TEST_F(LevelsFiles, CancellingTheDeleteChangesNothing)
{
    ASSERT_TRUE(Menu_OpenLevelsFile("Sample Adventure"));
    WindowRef w = OpenLevelWindow("Garden Path");
    ASSERT_NE(w, nullptr);
    RecordOfWindow(w)->windEditor.LevelChanged();
    const std::vector<std::string> before = Entries(levelsFOLD);

    // At the first save prompt: nothing is asked further.
    Press("not!");
    EXPECT_FALSE(Menu_DeleteLevelsFile());
    EXPECT_EQ(NQP_ResponderRecords().size(), 1u);
    // At the chooser.
    RecordOfWindow(w)->windEditor.changed = 0;
    // The window no longer counts as changed, so no save prompt comes and the next cancel reaches
    // the chooser. The save prompts come before the chooser, but the closing waits, so the window
    // and the file stay open.
    NQP_ResponderClear();
    Press("not!");
    EXPECT_FALSE(Menu_DeleteLevelsFile());
    EXPECT_EQ(Entries(levelsFOLD), before);
    EXPECT_EQ(levelsFILE, LevelsFilePath("Sample Adventure"));
    EXPECT_EQ(CountLevelWindows(), 1);
}

TEST_F(LevelsFiles, TheConfirmationSaysDeleteAndItsCancelKeepsTheFile)
{
    PickLevelsFile(1);
    Press("ok  ");
    // Only the button's title changes; its command is still "ok  ", so scripts that press OK also
    // work on this dialog.
    Call([](NQPWindow* w) {
        EXPECT_EQ(NQP_ControlTitle(PlatformControl(GetControlByCommand(EngineWindow(w), FourCC("ok  ")))),
                  "Delete");
    });
    Press("not!");
    EXPECT_FALSE(Menu_DeleteLevelsFile());
    EXPECT_TRUE(fs::exists(LevelsFilePath("Locked Keep")));
}

TEST_F(LevelsFiles, ATrashThatRefusesTheMoveLeavesTheFolder)
{
    // A plain file stands where the Trash folder belongs, so no folder can be made below it and
    // the move fails.
    WriteFile(TrashFolder(), "not a folder");
    ScriptDelete(1);
    // Answers the failure alert, which comes after the two presses of ScriptDelete.
    Press("ok  ");
    EXPECT_FALSE(Menu_DeleteLevelsFile());
    EXPECT_EQ(DialogTexts().back(), "Failed to delete the level file \"Locked Keep\".");
    EXPECT_TRUE(fs::is_directory(LevelsFilePath("Locked Keep")));
    fs::remove(TrashFolder());
}

TEST_F(LevelsFiles, AnEmptyLevelsFolderHasNothingToChoose)
{
    for (const std::string& name : Entries(levelsFOLD))
        fs::remove_all(levelsFOLD + "/" + name);
    Press("ok  ");
    EXPECT_FALSE(Menu_DeleteLevelsFile());
    EXPECT_EQ(DialogTexts(),
              (std::vector<std::string>{"There are no level files available to choose from."}));
    // The alert is the only dialog shown; the chooser is not left behind, even half made.
    EXPECT_EQ(levelsFileDLOG, nullptr);
}

TEST_F(LevelsFiles, ChooserScreenshot)
{
    static std::string path;
    path = LevelsFilesEnvironment::BuildDir() + "/levels-file-chooser.png";
    std::error_code ignored;
    // A picture from an earlier run would otherwise pass the size check even if this run saved
    // none.
    fs::remove(path, ignored);
    // The picture is queued before the cancel because the dialog must still be up when it is
    // taken.
    Queue(kNQPRespondGrab, path);
    Press("not!");
    std::string name;
    // Called directly rather than through the Delete command, so the cancelled result and the
    // untouched name can be checked.
    EXPECT_FALSE(ChooseLevelsFileDialog(PStr("Delete"), &name, false));
    EXPECT_TRUE(name.empty());
    EXPECT_EQ(levelsFileDLOG, nullptr);
    const NQPDialogRecord& r = NQP_ResponderRecords().at(0);
    EXPECT_EQ(r.width, 280);
    EXPECT_EQ(r.height, 92);
    EXPECT_EQ(r.texts, (std::vector<std::string>{"Levels File"}));
    // The picture is the dialog's content: its PNG header gives 280 x 92.
    EXPECT_EQ(PngSize(path), (std::pair<UInt32, UInt32>{280, 92}));
}

} // namespace
} // namespace editortest

// File > Password...: setting, changing and removing a levels file's
// password, what is rewritten and what is left alone, and the refusals.
#include "editor/fileoptions/FileOptionsKit.h"

#include "HostileFiles.h"

#include "Commands.h"
#include "FileCommands.h"
#include "LevelFiles.h"
#include "LevelsFileCommands.h"

using namespace editortest;

namespace {

// A built-in piece set's name, for a custom set that shares it.
std::string BuiltInSetName()
{
    // The names keep their ".plist" ending, which the caller relies on when it cuts five
    // characters off to make the picture's name.
    Array<std::string> names;
    EXPECT_GT(CountFilesInDirectory(mainLevelsFILE + "/Piece Sets", "plist", &names, 1), 0);
    return names.Size() ? names[0] : std::string();
}

std::string CustomSetFile(const std::string& levelsFile)
{
    // The path is relative to the levels file, as in "Piece Sets/Name.plist", and the first one
    // found is taken. An empty string means the file has no custom set.
    for (const auto& [relative, bytes] : Tree(LevelsFilePath(levelsFile)))
        if (relative.rfind("Piece Sets/", 0) == 0 && IsPlist(relative)) return relative;
    return std::string();
}

std::string SkyMapOfLevel(const std::string& path, const std::string& key)
{
    FILE* file = OpenFile(path.c_str(), "rb");
    // Both failures, a file that does not open and one that does not load under the key, give this
    // text, so neither can pass for a level without a sky map, which gives an empty name.
    if (!file) return "(unreadable)";
    PlistTag root;
    Str31 password;
    CopyCString(key.c_str(), password);
    const short read = root.LoadEncryptedFile(file, password);
    CloseFile(&file);
    Str255 name = {0};
    if (read == 0) root.GetString("Sky Map", name, 0);
    root.DeleteChildren();
    return read == 0 ? Text(name) : "(unreadable)";
}

struct Change
{
    const char* name;
    const char* file;
    const char* oldKey;
    const char* newKey; // "" is removed with None
    const char* prompt;
    const char* done;
};

// Two rows start from "Locked Keep" under its first password, so a test that runs through them has
// to restore the file before each row.
const Change kChanges[] = {
    {"set", "Sample Adventure", "", "Tarn#42",
     "Enter a password to encrypt all levels and piece sets in the file \"Sample Adventure:\"",
     "The file \"Sample Adventure\" has been password encrypted."},
    {"change", "Locked Keep", kLockedKeepPassword, "Lantern&Moss8",
     "Change the password encryption for the file \"Locked Keep:\"",
     "The file \"Locked Keep\" has been password encrypted."},
    {"remove", "Locked Keep", kLockedKeepPassword, "",
     "Change the password encryption for the file \"Locked Keep:\"",
     "The password encryption for the file \"Locked Keep\" has been removed."},
};

TEST_F(FileCommands, APasswordChangeRekeysEveryLevelAndSetTextForText)
{
    for (const Change& c : kChanges) {
        SCOPED_TRACE(c.name);
        // Without a fresh file, "remove" would start from the password "change" left, and the
        // copies below would stop at a target that is already there.
        RestoreLevelsFile(c.file);
        // A custom set that shares a built-in set's name keeps its own tables.
        const std::string custom = CustomSetFile(c.file);
        ASSERT_FALSE(custom.empty());
        const std::string twin = "Piece Sets/" + BuiltInSetName();
        // The last five letters, "plist", become "png" and the dot stays: "Piece Sets/Name.plist"
        // gives "Piece Sets/Name.png".
        const std::string picture = [](std::string p) { return p.replace(p.size() - 5, 5, "png"); }(custom);
        fs::copy_file(LevelsFilePath(c.file) + "/" + custom, LevelsFilePath(c.file) + "/" + twin);
        fs::copy_file(LevelsFilePath(c.file) + "/" + picture,
                      LevelsFilePath(c.file) + "/" + twin.substr(0, twin.size() - 5) + "png");
        // A plain sky map in a file with a password stays as it is too.
        if (*c.oldKey)
            for (const char* ext : {".plist", ".png"})
                fs::copy_file(LevelsFilesEnvironment::Pristine() +
                                  "/Sample Adventure.tnhlevels/Sky Maps/Garden Sky" + ext,
                              LevelsFilePath(c.file) + "/Sky Maps/Plain Sky" + ext);

        ASSERT_TRUE(OpenWithPassword(c.file, c.oldKey));
        // Taken after the extra files are in place and the file is open, so the comparison covers
        // the copied set and sky map and leaves out anything opening may write.
        const auto before = Tree(levelsFILE);
        NQP_ResponderClear();
        if (*c.newKey) {
            AnswerNewPassword(c.newKey);
        } else {
            // Removing takes one more answer than setting: None, then Return for the confirmation,
            // then the OK below for the closing alert.
            Press("clea");
            ReturnKey(); // "Are you sure ...?"
        }
        Press("ok  ");
        DoMenuCommand(kFileMenu, kFilePasswordItem);

        const std::vector<std::string> texts = DialogTexts();
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.front(), c.prompt);
        EXPECT_EQ(texts.back(), c.done);
        if (!*c.newKey) {
            EXPECT_EQ(texts.at(1),
                      "Are you sure you want to remove password encryption for the file \"Locked Keep?\"");
        }
        EXPECT_EQ(Text(filePREFS.cryptKey), c.newKey);
        // The options file records the key too. If it kept the old one, the next opening would ask
        // for a password the levels are no longer under.
        EXPECT_EQ(OptionsKey(c.file), c.newKey);

        const auto after = Tree(levelsFILE);
        std::vector<std::string> names, namesAfter;
        for (const auto& entry : before)
            names.push_back(entry.first);
        for (const auto& entry : after)
            namesAfter.push_back(entry.first);
        EXPECT_EQ(namesAfter, names) << "no file comes or goes";
        int rekeyed = 0;
        for (const auto& [relative, bytes] : before) {
            SCOPED_TRACE(relative);
            // A file that has gone reads as empty here, so the round reports it by name where at()
            // would throw and end the test.
            const std::string& now = after.count(relative) ? after.at(relative) : std::string();
            // Its bytes are meant to differ, as it holds the password; OptionsKey has checked it
            // above.
            if (relative == "Options.txt") continue;
            // A sky map that reads with no key is plain, and stays so even when a password is set.
            // One enciphered under the old password, as in "Locked Keep", falls through and must
            // be rekeyed.
            const bool plainSky = IsSkyMap(relative) && !Deciphered(bytes, "").empty();
            if (!IsPlist(relative) || plainSky) {
                EXPECT_EQ(now, bytes) << "left byte for byte";
                continue;
            }
            const std::string text = Deciphered(bytes, c.oldKey);
            ASSERT_FALSE(text.empty()) << "the sample's file reads under the old key";
            // The deciphered texts are compared, not the bytes, which differ from key to key.
            // Nothing in a level or set may change but its encipherment.
            EXPECT_EQ(Deciphered(now, c.newKey), text);
            EXPECT_TRUE(Deciphered(now, c.oldKey).empty()) << "no longer under the old key";
            // With the password removed the plain text is the wanted result, so this check is for
            // a new password alone.
            if (*c.newKey) {
                EXPECT_TRUE(Deciphered(now, "").empty()) << "not plain";
            }
            ++rekeyed;
        }
        // Guards the loop above: if no file counted as a level or set, its checks would all be
        // skipped and the test would pass on nothing.
        EXPECT_GE(rekeyed, 4) << "two levels and two sets at least";
        EXPECT_EQ(after.count(twin), 1u);
        if (*c.oldKey) {
            EXPECT_FALSE(Deciphered(after.at("Sky Maps/Plain Sky.plist"), "").empty());
        }
        // What the change leaves, plain sky maps included, is what the game
        // reads: the levels checker passes it under the new key.
        std::vector<std::string> args{levelsFILE, "--built-in", mainLevelsFILE, "--settings",
                                      resourcesFOLD + "/Settings.plist"};
        // The key goes second, right after the levels file, and is left out altogether when the
        // password was removed.
        if (*c.newKey) args.insert(args.begin() + 1, c.newKey);
        // The process number in the name keeps test programs running side by side from writing to
        // the same output file.
        const std::string out =
            (fs::temp_directory_path() / ("checker-" + std::to_string(getpid()))).string();
        // The checker is given 60 seconds. Whether it finished and what it returned are checked
        // apart, so a run that hangs is told from one that rejects the files.
        const hostile::ChildRun run =
            hostile::RunBounded(TARN_CHECK_LEVELS, args, out, std::chrono::seconds(60));
        EXPECT_TRUE(run.finished) << run.output;
        EXPECT_EQ(run.status, 0) << run.output;
        std::remove(out.c_str());
    }
}

TEST_F(FileCommands, TheEncipheredSkyMapStillLoadsAndItsLevelKeepsItAfterASave)
{
    for (const Change& c : kChanges) {
        // This leaves "change" and "remove", the rows whose file has its sky map enciphered under
        // the old password, so that the map itself goes through the change.
        if (std::string(c.file) != "Locked Keep") continue;
        SCOPED_TRACE(c.name);
        const std::string level = "Keep Hall", sky = "Keep Sky";
        RestoreLevelsFile(c.file);
        ASSERT_TRUE(OpenWithPassword(c.file, c.oldKey));
        NQP_ResponderClear();
        // Called directly, without the menu's question and closing alert, so a change that
        // succeeds shows no dialog at all.
        ASSERT_EQ(EncryptLevelsFile(filePREFS.cryptKey, PStr(c.newKey)), 0);
        EXPECT_TRUE(DialogTexts().empty());
        WindowRef w = OpenLevelWindow(level);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(Text(RecordOfWindow(w)->windLevel.skyMap.name), sky);
        // Marks the level as changed so that the save has something to write; the sky map's name
        // then has to come back out of the editor, not from the file as it was.
        levelEDIT->changed = 1;
        EXPECT_EQ(Menu_SaveLevel(false, false), FourCC("ok  "));
        EXPECT_EQ(SkyMapOfLevel(LevelPath(level), c.newKey), sky);
        // The next round's change would be refused while a level window is open.
        CloseAllLevelWindows();
    }
}

TEST_F(FileCommands, APasswordChangeIsRefusedWhileALevelWindowIsOpen)
{
    ASSERT_TRUE(Menu_OpenLevelsFile("Sample Adventure"));
    const auto before = Tree(levelsFILE);
    ASSERT_NE(OpenLevelWindow("Garden Path"), nullptr);
    // The second round has no current level editor though the level window is still open, so the
    // refusal cannot rest on levelEDIT being set.
    for (bool previewInFront : {false, true}) {
        SCOPED_TRACE(previewInFront ? "preview in front" : "level window in front");
        if (previewInFront) {
            ClosePieceSetWindow();
            MakePreviewCurrent();
            ASSERT_EQ(levelEDIT, nullptr);
        }
        NQP_ResponderClear();
        Press("ok  ");
        Menu_FilePassword();
        EXPECT_EQ(DialogTexts(),
                  (std::vector<std::string>{
                      "All open level windows must be closed before performing this action."}));
        NQP_ResponderClear();
        Press("ok  ");
        // The function refuses by itself as well, with a negative result and the same alert, so a
        // caller that does not come through the menu is stopped too.
        EXPECT_LT(EncryptLevelsFile(PStr(""), PStr("Tarn#42")), 0);
        EXPECT_EQ(DialogsSaying("All open level windows must be closed before performing this action."), 1);
    }
    // Checked once after both rounds: neither the menu nor the direct calls may have touched a
    // file or the key in memory.
    EXPECT_EQ(Tree(levelsFILE), before);
    EXPECT_TRUE(EmptyString(filePREFS.cryptKey));
}

TEST_F(FileCommands, CancelAndAPasswordTheOptionsCannotHoldWriteNothing)
{
    ASSERT_TRUE(OpenWithPassword("Locked Keep", kLockedKeepPassword));
    const auto before = Tree(levelsFILE);
    NQP_ResponderClear();
    // '<' is refused with the stop alert and the question comes again; then Cancel.
    AnswerNewPassword("moss<lantern");
    Press("ok  ");
    // Escape answers the question that comes again after the alert. Without it the responder would
    // have no answer for that second question.
    Key(27);
    Menu_FilePassword();
    const std::vector<std::string> texts = DialogTexts();
    // Question, alert, question again: the refusal leads back to the same prompt and does not end
    // the command.
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "Change the password encryption for the file \"Locked Keep:\"");
    EXPECT_EQ(
        texts[1],
        "The password cannot contain \"<\", \">\", tabs or line breaks.  Please use a different password.");
    EXPECT_EQ(texts[2], texts[0]);
    EXPECT_EQ(Tree(levelsFILE), before);
    EXPECT_EQ(Text(filePREFS.cryptKey), kLockedKeepPassword);
}

// The password asked when an enciphered file opens: one typed with a letter
// the files cannot store is refused with the letter named (it was cut to the
// letters they can, and compared so), and the same question takes the right one.
TEST_F(FileCommands, AnOpeningPasswordTheFilesCannotStoreIsRefusedByName)
{
    RestoreLevelsFile("Locked Keep");
    NQP_ResponderClear();
    // The literal is split before the 7 because a hex escape takes every hex digit that follows,
    // and "\x8C7" would be read as one character too large for a byte.
    TypePassword("\xD0\xBF\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C"
                 "7"); // Cyrillic, then a digit
    Press("ok  ");     // the alert
    TypePassword(kLockedKeepPassword);
    ASSERT_TRUE(Menu_OpenLevelsFile("Locked Keep"));
    EXPECT_EQ(NQP_ResponderPending(), 0);
    const std::vector<std::string> texts = DialogTexts();
    // The question counts once although it is answered twice: it stays up behind the alert and
    // takes the second password. The alert names the first letter that cannot be stored, not the
    // whole list.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1], "The password cannot be used: the files cannot store the character \"\xD0\xBF\".  "
                        "Please use other characters.");
    EXPECT_EQ(Text(filePREFS.cryptKey), kLockedKeepPassword);
}

TEST_F(FileCommands, FilesUnderAnotherKeyAreLeftAndNamedOneByOne)
{
    struct Case
    {
        const char* name;
        const char* file;
        const char* password;
        std::vector<std::pair<std::string, std::string>> extra; // name, bytes
        const char* detail;
    };
    // These bytes are no level under the old password, so the change has nothing it could decipher
    // and write again.
    const std::string garbage(64, 'x');
    const Case cases[] = {
        {"one undecipherable level",
         "Locked Keep",
         kLockedKeepPassword,
         {{"Broken.plist", garbage}},
         "The file \"Broken.plist\" could not be read with the old password and was left as it was."},
        {"and a short one",
         "Locked Keep",
         kLockedKeepPassword,
         {{"Broken.plist", garbage}, {"Piece Sets/Tiny.plist", "<dict></dict>"}},
         "These files could not be read with the old password and were left as they were: \"Broken.plist\", "
         "\"Piece Sets/Tiny.plist\"."},
        // An empty file is the same under every key.
        {"a short plain level, and an empty one",
         "Sample Adventure",
         "",
         {{"Tiny.plist", "<dict></dict>"}, {"Empty.plist", ""}},
         "The file \"Tiny.plist\" could not be read with the old password and was left as it was."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RestoreLevelsFile(c.file);
        // The bytes are written as they stand, not enciphered, and before the file is opened, so
        // the change meets them among the file's own levels and sets.
        for (const auto& [name, bytes] : c.extra)
            WriteFile(LevelsFilePath(c.file) + "/" + name, bytes);
        ASSERT_TRUE(OpenWithPassword(c.file, c.password));
        NQP_ResponderClear();
        AnswerNewPassword("Fern9");
        Press("ok  ");
        Menu_FilePassword();
        // DialogTexts joins an alert's two texts with " | ". The change counts as done, and the
        // files left out are told in the second text.
        EXPECT_EQ(DialogTexts().back(),
                  "The file \"" + std::string(c.file) + "\" has been password encrypted. | " + c.detail);
        // This covers the empty file too, which the alert does not name but which must still be
        // there and still be empty.
        for (const auto& [name, bytes] : c.extra)
            EXPECT_EQ(ReadFile(LevelsFilePath(c.file) + "/" + name), bytes) << name;
        // One unreadable file must not hold up the others: a level of the file's own has to read
        // under the new password.
        EXPECT_FALSE(Deciphered(ReadFile(LevelsFilePath(c.file) + "/" +
                                         (std::string(c.file) == "Locked Keep" ? "Keep Hall.plist"
                                                                               : "Garden Path.plist")),
                                "Fern9")
                         .empty());
        EXPECT_FALSE(errorShutdown);
    }
}

TEST_F(FileCommands, WithEveryFileReadableTheFinalAlertHasNoDetail)
{
    ASSERT_TRUE(Menu_OpenLevelsFile("Sample Adventure"));
    AnswerNewPassword("Fern9");
    Press("ok  ");
    Menu_FilePassword();
    ASSERT_FALSE(NQP_ResponderRecords().empty());
    // The record is read directly because DialogTexts leaves an empty second text out, and here
    // the point is that the detail is there and empty.
    EXPECT_EQ(NQP_ResponderRecords().back().texts,
              (std::vector<std::string>{"The file \"Sample Adventure\" has been password encrypted.", ""}));
}

TEST_F(FileCommands, TheMenuItemsReachTheRealCommands)
{
    ASSERT_TRUE(Menu_OpenLevelsFile("Sample Adventure"));
    const auto before = Tree(levelsFILE);
    // Each command gets its own way out, the Cancel button for the options and Escape for the
    // password, queued just before the command that takes it.
    Press("not!");
    DoMenuCommand(kFileMenu, kFileOptionsItem);
    Key(27);
    DoMenuCommand(kFileMenu, kFilePasswordItem);
    ASSERT_EQ(NQP_ResponderRecords().size(), 2u);
    EXPECT_EQ(NQP_ResponderRecords()[0].name, "File Options");
    // "Sample Adventure" has no password, so the command comes up with the dialog for a new one.
    EXPECT_EQ(NQP_ResponderRecords()[1].name, "New Password");
    EXPECT_EQ(Tree(levelsFILE), before) << "Cancel writes nothing";
}

} // namespace

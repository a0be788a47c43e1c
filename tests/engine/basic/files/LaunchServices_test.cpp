// Type and creator of items as the file dialogs' filters ask for them.
#include "FilesTestEnv.h"
#include "NQ_FileClass.h"
#include "NQ_Files.h"
#include "NQ_OSXFrameworks.h"

namespace {

// Adds a maker of application folders to the files fixture. The tests here vary only the type and
// signature in the Info.plist, and the game-finding fixture further down builds on the same
// helper.
class TypeCreatorTest : public FilesTest
{
  protected:
    // An application folder with an Info.plist in the engine's property-list text.
    void MakeApp(const std::string& path, const std::string& type, const std::string& signature)
    {
        // The MacOS folder is made too, although it stays empty here, so that MakeGame can put a
        // program in it.
        fs::create_directories(path + "/Contents/MacOS");
        std::string text = "<dict>\n";
        // An empty type leaves the key out altogether instead of writing an empty string, and the
        // signature is treated the same way. That is how Bare.app gets a readable Info.plist that
        // names neither.
        if (!type.empty()) text += "\t<key>CFBundlePackageType</key>\n\t<string>" + type + "</string>\n";
        if (!signature.empty())
            text += "\t<key>CFBundleSignature</key>\n\t<string>" + signature + "</string>\n";
        text += "</dict>\n";
        WriteText(path + "/Contents/Info.plist", text);
    }
};

TEST_F(TypeCreatorTest, ItemsAsTheFiltersSeeThem)
{
    // The signature's last character is the single byte 0xC6, written to the file as it is. That
    // keeps the signature at four bytes, the size of an OSType; in UTF-8 the character would take
    // more.
    MakeApp(work + "/Tarnhollow.app", "APPL", "TNH\xC6");
    MakeApp(work + "/Other.app", "APPL", "OTHR");
    MakeApp(work + "/Bare.app", "", "");
    fs::create_directories(work + "/Broken.app/Contents");
    WriteText(work + "/Broken.app/Contents/Info.plist", "not a property list");
    fs::create_directories(work + "/Plain Folder");
    // The picture and paper files each begin with their format's signature bytes, and what follows
    // is filler.
    WriteText(work + "/picture.png", std::string("\x89PNG\r\n\x1a\n", 8) + "rest");
    WriteText(work + "/photo.jpg", "\xFF\xD8\xFF\xE0 JFIF");
    WriteText(work + "/paper.pdf", "%PDF-1.4\n");
    // The explicit length keeps the NUL, which is part of the signature; built from a plain C
    // string, the text would stop after the asterisk.
    WriteText(work + "/scan.tif", std::string("II*\0", 4) + "....");
    WriteText(work + "/anim.gif", "GIF89a....");
    WriteText(work + "/old.bmp", "BM......");
    WriteText(work + "/layers.psd", "8BPS....");
    WriteText(work + "/notes.txt", "just some text");
    WriteText(work + "/empty", "");

    struct Case
    {
        const char* name;
        OSStatus result;
        OSType type, creator;
    };
    // Bare.app and Broken.app mark the difference between saying nothing and being unreadable: the
    // first succeeds with kAnyFileType for both values, the second is not found. Recognised
    // documents have a type but no creator of their own. The zeros in the failing rows are never
    // compared.
    const Case cases[] = {
        {"Tarnhollow.app", noErr, FourCC("APPL"), FourCC("TNH\xC6")},
        {"Other.app", noErr, FourCC("APPL"), FourCC("OTHR")},
        {"Bare.app", noErr, kAnyFileType, kAnyFileType},
        {"Broken.app", kLSApplicationNotFoundErr, 0, 0},
        {"Plain Folder", kLSApplicationNotFoundErr, 0, 0},
        {"picture.png", noErr, FourCC("PNGf"), kAnyFileType},
        {"photo.jpg", noErr, FourCC("JPEG"), kAnyFileType},
        {"paper.pdf", noErr, FourCC("PDF "), kAnyFileType},
        {"scan.tif", noErr, FourCC("TIFF"), kAnyFileType},
        {"anim.gif", noErr, FourCC("GIFf"), kAnyFileType},
        {"old.bmp", noErr, FourCC("BMP "), kAnyFileType},
        {"layers.psd", noErr, FourCC("8BPS"), kAnyFileType},
        {"notes.txt", kLSApplicationNotFoundErr, 0, 0},
        {"empty", kLSApplicationNotFoundErr, 0, 0},
        {"missing item", kLSApplicationNotFoundErr, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A reference keeps its path after the item is gone.
        FSRef ref{};
        // Copying at most one byte less than the array into a zeroed reference keeps the path
        // terminated.
        std::strncpy(ref.path, (work + "/" + c.name).c_str(), sizeof ref.path - 1);
        // On failure both outputs must still hold this value, so a caller's own defaults survive a
        // failed call.
        const OSType untouched = FourCC("xxxx");
        OSType type = untouched, creator = untouched;
        EXPECT_EQ(LSGetApplicationTypeCreator(&ref, &type, &creator), c.result);
        EXPECT_EQ(type, c.result == noErr ? c.type : untouched);
        EXPECT_EQ(creator, c.result == noErr ? c.creator : untouched);
    }
}

TEST_F(TypeCreatorTest, BundleInfoTellsPackagesFromFolders)
{
    MakeApp(work + "/Game.app", "APPL", "TNH\xC6");
    // A Contents folder without an Info.plist is not enough to make a package.
    fs::create_directories(work + "/Folder/Contents");
    BundleInfo info;
    ASSERT_TRUE(ReadBundleInfo((work + "/Game.app").c_str(), &info));
    EXPECT_TRUE(info.readable);
    EXPECT_EQ(info.packageType, "APPL");
    // The signature comes back as the same four bytes, with 0xC6 not converted.
    EXPECT_EQ(info.signature, "TNH\xC6");
    EXPECT_FALSE(ReadBundleInfo((work + "/Folder").c_str(), &info));
    // The path of the Info.plist itself is refused, since the function expects the folder that
    // holds Contents.
    EXPECT_FALSE(ReadBundleInfo((work + "/Game.app/Contents/Info.plist").c_str(), &info));
    EXPECT_FALSE(ReadBundleInfo("", &info));
    EXPECT_FALSE(ReadBundleInfo(nullptr, &info));
}

TEST_F(TypeCreatorTest, ApplicationsAndPackages)
{
    MakeApp(work + "/Game.app", "APPL", "TNH\xC6");
    MakeApp(work + "/Bare.app", "", "");
    // A package whose type is not APPL: it must count as a package but not as an application.
    MakeApp(work + "/Levels.tnhlevels", "TNHl", "TNH\xC6");
    MakeApp(work + "/Tool Kit", "APPL", "TOOL");
    // The name alone settles this one. Its Info.plist cannot be read, yet it is reported as an
    // application and a package, whereas LSGetApplicationTypeCreator answers "not found" for such
    // a folder.
    fs::create_directories(work + "/Broken.app/Contents");
    WriteText(work + "/Broken.app/Contents/Info.plist", "not a property list");
    fs::create_directories(work + "/Plain Folder");
    WriteText(work + "/run-me", "#!/bin/sh\n");
    // The execute permission is what sets this plain file apart from notes.txt; it makes an
    // application that is not a package.
    chmod((work + "/run-me").c_str(), 0755);
    WriteText(work + "/notes.txt", "text");

    struct Case
    {
        const char* name;
        OSStatus result;
        Boolean application, package;
    } cases[] = {
        {"Game.app", noErr, 1, 1},
        {"Bare.app", noErr, 1, 1},         // named as an application
        {"Levels.tnhlevels", noErr, 0, 1}, // a document package
        {"Tool Kit", noErr, 1, 1},         // its Info.plist says so
        {"Broken.app", noErr, 1, 1},
        {"Plain Folder", noErr, 0, 0},
        {"run-me", noErr, 1, 0},
        {"notes.txt", noErr, 0, 0},
        {"missing", kLSApplicationNotFoundErr, 7, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FSRef ref{};
        std::strncpy(ref.path, (work + "/" + c.name).c_str(), sizeof ref.path - 1);
        // 7 is neither of the two real answers, so the row for the missing item can show that both
        // outputs were left alone.
        Boolean application = 7, package = 7;
        EXPECT_EQ(LSIsApplication(&ref, &application, &package), c.result);
        EXPECT_EQ(application, c.application);
        EXPECT_EQ(package, c.package);
    }
}

} // namespace

namespace {

// Finding the game through the desktop's entries, then the usual folders.
class FindApplicationTest : public TypeCreatorTest
{
  protected:
    std::string dirs; // the one folder of $XDG_DATA_DIRS
    void SetUp() override
    {
        // The base set-up comes first because the folders made below lie under its root and data
        // paths.
        TypeCreatorTest::SetUp();
        dirs = root + "/system-share";
        fs::create_directories(dirs + "/applications");
        fs::create_directories(data + "/applications");
        setenv("XDG_DATA_DIRS", dirs.c_str(), 1);
    }
    void TearDown() override
    {
        // The environment belongs to the whole process; left set, the variable would point later
        // tests at this test's folder.
        unsetenv("XDG_DATA_DIRS");
        TypeCreatorTest::TearDown();
    }
    // A game at `folder`/<name> with its program.
    std::string MakeGame(const std::string& folder, const std::string& signature,
                         const std::string& name = "Tarnhollow.app")
    {
        // Returns the bundle's path, which the tests compare with the search result and also use
        // to build Exec lines.
        const std::string app = folder + "/" + name;
        MakeApp(app, "APPL", signature);
        WriteText(app + "/Contents/MacOS/Tarnhollow", "#!/bin/sh\n");
        chmod((app + "/Contents/MacOS/Tarnhollow").c_str(), 0755);
        return app;
    }
    void Entry(const std::string& folder, const std::string& name, const std::string& exec)
    {
        // The Exec text goes in exactly as given, so the caller supplies any quotes and can also
        // write broken ones.
        WriteText(folder + "/applications/" + name,
                  "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\n");
    }
    std::string Find()
    {
        // Turns the outcome into text, so that a found path and a failed search can be compared in
        // the same way. The search asks for both the signature and the bundle name.
        FSRef app{};
        return LSFindApplicationForInfo(FourCC("TNH\xC6"), "Tarnhollow.app", &app) == noErr
                   ? PathOfFSRef(&app)
                   : "(none)";
    }
};

TEST_F(FindApplicationTest, EntriesLeadingToTheGameWinAndOthersArePassedOver)
{
    // The games lie under work, outside the folders searched without entries, so they can only be
    // found through an entry. The space in this folder's name makes the quotes in Exec necessary.
    const std::string game = MakeGame(work + "/Games Folder", "TNH\xC6");
    const std::string other = MakeGame(work + "/Other", "OTHR");
    // The signature is right but the bundle has another name, so a match on the signature alone
    // would wrongly find it.
    const std::string renamed = MakeGame(work + "/Renamed", "TNH\xC6", "Tarnhollow Old.app");
    const std::string quoted = "\"" + game + "/Contents/MacOS/Tarnhollow\"";

    // Entries are read in name order; each case's entries sit before a last
    // one that leads to nothing, so that "(none)" means all were passed over.
    struct Case
    {
        const char* what;
        std::vector<std::pair<std::string, std::string>> entries; // name, Exec
        std::string expected;
    };
    // An entry counts only when its program, the first word of Exec, is an absolute path to a file
    // inside the right bundle. In "shell words" that word is sh, so the game's path in the
    // arguments does not help; in "a missing program" the bundle is there but the file Gone is
    // not.
    const std::vector<Case> cases = {
        {"the game, quoted for its space", {{"a.desktop", quoted}}, game},
        {"arguments and field codes after it", {{"a.desktop", quoted + " --play %f"}}, game},
        {"another signature, then the game",
         {{"a.desktop", other + "/Contents/MacOS/Tarnhollow"}, {"b.desktop", quoted}},
         game},
        {"another signature only", {{"a.desktop", other + "/Contents/MacOS/Tarnhollow"}}, "(none)"},
        {"the right signature under another name",
         {{"a.desktop", "\"" + renamed + "/Contents/MacOS/Tarnhollow\""}},
         "(none)"},
        {"an unclosed quote", {{"a.desktop", "\"" + game + "/Contents/MacOS/Tarnhollow"}}, "(none)"},
        {"a missing program", {{"a.desktop", "\"" + game + "/Contents/MacOS/Gone\""}}, "(none)"},
        {"a relative program", {{"a.desktop", "Tarnhollow.app/Contents/MacOS/Tarnhollow"}}, "(none)"},
        {"shell words", {{"a.desktop", "sh -c \"" + game + "/Contents/MacOS/Tarnhollow\""}}, "(none)"},
        {"not a desktop entry's name", {{"a.txt", quoted}}, "(none)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Entries left from the case before could answer for this one, so the folder is made anew
        // each time.
        fs::remove_all(data + "/applications");
        fs::create_directories(data + "/applications");
        for (const auto& [name, exec] : c.entries)
            Entry(data, name, exec);
        EXPECT_EQ(Find(), c.expected);
    }

    // A malformed file is passed over too.
    fs::remove_all(data + "/applications");
    fs::create_directories(data + "/applications");
    // The explicit length carries the NUL into the file as its 22nd byte, after the 16 bytes of
    // the heading line and the 5 of Exec=. A plain C string would end there.
    WriteText(data + "/applications/a.desktop", std::string("[Desktop Entry]\nExec=\0oops\n", 26));
    WriteText(data + "/applications/b.desktop", "Exec=" + quoted + "\n"); // outside the entry's group
    // The file receives \q, an escape that desktop entries do not define; the correct path after
    // it must not rescue the line.
    WriteText(data + "/applications/c.desktop", "[Desktop Entry]\nExec=\\q" + quoted + "\n");
    EXPECT_EQ(Find(), "(none)");
    // The system's entries come after the user's.
    Entry(dirs, "z.desktop", quoted);
    // The three bad files are still in the user's folder, so the search has to get past them to
    // reach the system's entry.
    EXPECT_EQ(Find(), game);
}

TEST_F(FindApplicationTest, WithoutEntriesTheUsualFoldersAreSearched)
{
    EXPECT_EQ(Find(), "(none)");
    MakeGame(home + "/Applications", "OTHR");
    EXPECT_EQ(Find(), "(none)") << "another signature";
    // The bundle with the wrong signature goes first, because the next one has the same path.
    fs::remove_all(home + "/Applications");
    const std::string game = MakeGame(home + "/Applications", "TNH\xC6");
    EXPECT_EQ(Find(), game);
    FSRef app{};
    // With no name given, the signature alone decides.
    EXPECT_EQ(LSFindApplicationForInfo(FourCC("TNH\xC6"), nullptr, &app), noErr) << "any application name";
    // The name fits but the signature does not, so the bundle that was just found is refused.
    EXPECT_EQ(LSFindApplicationForInfo(FourCC("OTHR"), "Tarnhollow.app", &app), kLSApplicationNotFoundErr);
}

} // namespace

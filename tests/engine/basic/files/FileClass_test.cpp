// References, folder iteration, special folders and the bundle.
#include <sys/wait.h>

#include "FilesTestEnv.h"
#include "NQ_FileClass.h"
#include "NQ_Globals.h"
#include "NQ_Paths.h"

namespace {

// name[0] holds the length and the text starts at name[1]. A failed lookup gives "?", which
// matches none of the expected names.
std::string NameOf(const FSRef& ref)
{
    Str255 name;
    if (FSRefGetName(&ref, name) != noErr) return "?";
    return std::string(reinterpret_cast<char*>(name + 1), name[0]);
}

TEST_F(FilesTest, ReferencesAreCanonicalPathsOfExistingItems)
{
    fs::create_directories(work + "/a/b");
    WriteText(work + "/a/file", "");
    // The path is tidied as it is looked up: "./" goes, "b/.." cancels out and the last slash is
    // dropped, so a/./b/../b/ becomes a/b.
    FSRef ref = FSRefOfPath((work + "/a/./b/../b/").c_str());
    EXPECT_TRUE(FSRefIsValid(&ref));
    EXPECT_EQ(PathOfFSRef(&ref), work + "/a/b");

    FSRef none = FSRefOfPath((work + "/nothing").c_str());
    EXPECT_FALSE(FSRefIsValid(&none));
    EXPECT_EQ(PathOfFSRef(&none), "");
    FSRef zero{};
    EXPECT_EQ(PathOfFSRef(&zero), "");

    // A reference stops being valid when its item goes.
    FileClass file = FileClassOfPath((work + "/a/file").c_str());
    EXPECT_TRUE(FSRefIsValid(&file.ref));
    // FSRefIsValid asks the disk, as the removal below shows without file.ref being changed.
    // isValid is a stored flag, still off here although the item exists.
    EXPECT_FALSE(file.isValid);
    fs::remove(work + "/a/file");
    EXPECT_FALSE(FSRefIsValid(&file.ref));
    EXPECT_EQ(file.GetInfo(nullptr), fnfErr); // gone since it was found: an error, not the end

    // A link is its own item until GetInfo follows it.
    fs::create_symlink(work + "/a/b", work + "/link");
    FileClass link = FileClassOfPath((work + "/link").c_str());
    EXPECT_EQ(PathOfFSRef(&link.ref), work + "/link");
    // GetInfo replaces link.ref with the target's path and sets wasAlias, so the link's own path
    // has to be checked before this call.
    EXPECT_EQ(link.GetInfo(nullptr), noErr);
    EXPECT_EQ(PathOfFSRef(&link.ref), work + "/a/b");
    EXPECT_TRUE(link.wasAlias);
    EXPECT_TRUE(link.isFolder);
    EXPECT_EQ(link.info.fileType, kAnyFileType);

    fs::create_symlink(work + "/gone", work + "/dangling");
    FileClass dangling = FileClassOfPath((work + "/dangling").c_str());
    // A type set beforehand shows that a failed GetInfo leaves fileType as it was.
    dangling.info.fileType = FourCC("TEXT");
    EXPECT_EQ(dangling.GetInfo(nullptr), fnfErr);
    EXPECT_EQ(dangling.info.fileType, FourCC("TEXT"));
}

TEST_F(FilesTest, ParentsOfFoldersButNotOfFiles)
{
    fs::create_directories(work + "/a/b");
    WriteText(work + "/a/file", "");
    FSRef b = FSRefOfPath((work + "/a/b").c_str());
    FileClass parent;
    EXPECT_EQ(GetParentFolder(&b, &parent), noErr);
    EXPECT_EQ(PathOfFSRef(&parent.ref), work + "/a");
    EXPECT_TRUE(parent.isFolder && parent.isValid);

    FSRef file = FSRefOfPath((work + "/a/file").c_str());
    FileClass untouched;
    // A file is refused although it has a parent on disk, and the output keeps both flags off, so
    // it cannot pass for a found folder.
    EXPECT_NE(GetParentFolder(&file, &untouched), noErr);
    EXPECT_FALSE(untouched.isFolder || untouched.isValid);
}

TEST_F(FilesTest, FolderIteratorGivesSortedItemsThenEnds)
{
    // The last two names are UTF-8. The first of them has a Mac Roman form, the single byte 0x8E;
    // the other has none and is left out, so four files give three names.
    for (const char* name : {"b", "a", "\xC3\xA9", "\xE6\x97\xA5"})
        WriteText(work + "/" + name, "");
    FileClass folder = FileClassOfPath(work.c_str());
    FolderIterator items(&folder);
    FSRef ref;
    std::vector<std::string> names;
    while (items.Next(&ref) == noErr)
        names.push_back(NameOf(ref));
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "\x8E"}));
    EXPECT_EQ(items.Next(&ref), errFSNoMoreItems);

    // The cast picks the FileClass constructor, since a bare nullptr would fit the FSRef one as
    // well. An iterator that could not start gives -1, which tells it apart from an empty folder's
    // errFSNoMoreItems.
    FolderIterator closed(static_cast<FileClass*>(nullptr));
    EXPECT_EQ(closed.Next(&ref), -1);
    FSRef missing = FSRefOfPath((work + "/missing").c_str());
    FolderIterator failed(&missing);
    EXPECT_EQ(failed.Next(&ref), -1);
    fs::create_directories(work + "/empty");
    FSRef empty = FSRefOfPath((work + "/empty").c_str());
    FolderIterator none(&empty);
    EXPECT_EQ(none.Next(&ref), errFSNoMoreItems);
}

TEST_F(FilesTest, AssignmentCopiesFlagsAndCodes)
{
    FileClass a = FileClassOfPath(work.c_str());
    a.isOpen = a.isFolder = a.wasAlias = a.isValid = 1;
    a.info.fileType = FourCC("TEXT");
    a.info.fileCreator = FourCC("TNHE");
    FileClass b;
    b = a;
    EXPECT_EQ(PathOfFSRef(&b.ref), work);
    EXPECT_TRUE(b.isOpen && b.isFolder && b.wasAlias && b.isValid);
    EXPECT_EQ(b.info.fileType, FourCC("TEXT"));
    EXPECT_EQ(b.info.fileCreator, FourCC("TNHE"));
    b = b;
    EXPECT_EQ(PathOfFSRef(&b.ref), work);
}

TEST_F(FilesTest, SupportFoldersArePrivateAndMadeWhenMissing)
{
    // SetUp makes home but not data, so the call below has to make both levels. Mode gives 0 for a
    // missing item, so 0700 proves existence too.
    EXPECT_FALSE(Exists(data));
    std::string game = GetApplicationSupportPath("Tarnhollow");
    EXPECT_EQ(game, data + "/Tarnhollow");
    EXPECT_EQ(Mode(game), 0700u);
    EXPECT_EQ(Mode(data), 0700u);

    APPL.SetName("Tarn Level Editor", "");
    EXPECT_EQ(GetPreferencesPath(), data + "/Tarn Level Editor");
    EXPECT_EQ(Mode(data + "/Tarn Level Editor"), 0700u);

    // Without XDG_DATA_HOME (or with a relative one) the default under HOME.
    setenv("XDG_DATA_HOME", "relative/share", 1);
    EXPECT_EQ(GetApplicationSupportPath("Tarnhollow"), home + "/.local/share/Tarnhollow");
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(GetApplicationSupportPath("Tarnhollow"), home + "/.local/share/Tarnhollow");
    // A name that would climb out of the support folder is refused with an empty path.
    EXPECT_EQ(GetApplicationSupportPath("../out"), "");

    // A data folder that cannot be made is an error, never a folder elsewhere.
    WriteText(root + "/blocker", "");
    setenv("XDG_DATA_HOME", (root + "/blocker/share").c_str(), 1);
    EXPECT_EQ(GetApplicationSupportPath("Tarnhollow"), "");
    FileClass support;
    EXPECT_FALSE(FindApplicationSupportFolder(&support, 0));
}

TEST_F(FilesTest, DesktopFallsBackToHome)
{
    FileClass desktop;
    // Neither a Desktop folder nor user-dirs.dirs exists yet, so home is the answer. The steps
    // below add them in turn, and the later one takes over.
    FindDesktopFolder(&desktop);
    EXPECT_EQ(PathOfFSRef(&desktop.ref), home);
    EXPECT_TRUE(desktop.isFolder && desktop.isValid);

    fs::create_directories(home + "/Desktop");
    FindDesktopFolder(&desktop);
    EXPECT_EQ(PathOfFSRef(&desktop.ref), home + "/Desktop");

    fs::create_directories(home + "/.config");
    fs::create_directories(home + "/Bureau");
    // $HOME inside the value has to be expanded, and the entry wins over the Desktop folder, which
    // still exists.
    WriteText(home + "/.config/user-dirs.dirs", "# comment\nXDG_DESKTOP_DIR=\"$HOME/Bureau\"\n");
    EXPECT_EQ(GetDesktopPath(), home + "/Bureau");
}

TEST_F(FilesTest, TemporaryFolderIsPrivateOncePerRunAndRemovedAtExit)
{
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    // The clean-up runs when a process exits, so a child makes the folder and exits while the test
    // lives on to look at what is left.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        FileClass first, second;
        FindTemporaryFolder(&first);
        FindTemporaryFolder(&second);
        std::string path = PathOfFSRef(&first.ref);
        // A failed expectation in the child would not reach the parent's results, so a mismatch is
        // sent as a path that fails the prefix check there.
        if (path != PathOfFSRef(&second.ref) || !first.isFolder) path = "differs";
        WriteText(path + "/Level 1.plist", "preview");
        if (write(pipeFds[1], path.data(), path.size()) < 0) _exit(2);
        close(pipeFds[1]);
        std::exit(0); // runs the exit-time clean-up
    }
    // With this end still open here, read would wait forever if the child died without writing.
    close(pipeFds[1]);
    char buffer[1024];
    ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
    close(pipeFds[0]);
    int status = 0;
    // The path arrives before the child ends; waiting makes sure the clean-up is over before the
    // folder is looked for.
    waitpid(child, &status, 0);
    ASSERT_GT(n, 0);
    std::string path(buffer, size_t(n));
    EXPECT_EQ(path.rfind(root + "/runtime/", 0), 0u) << path;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(Exists(path));
    EXPECT_TRUE(Entries(root + "/runtime").empty());
}

TEST_F(FilesTest, TemporaryFolderMode)
{
    FileClass temp;
    FindTemporaryFolder(&temp);
    EXPECT_EQ(Mode(PathOfFSRef(&temp.ref)), 0700u);
}

TEST(Bundle, TheBundleHoldsTheResources)
{
    const char* expected = std::getenv("TARN_BUNDLE");
    // The test runner sets it (ctest, scripts/run-test.sh): without it there
    // is no bundle to check.
    ASSERT_NE(expected, nullptr) << "TARN_BUNDLE is not set: run this through ctest or scripts/run-test.sh";
    std::string bundle = fs::canonical(expected).string();
    EXPECT_EQ(GetBundlePath(), bundle);
    EXPECT_EQ(GetResourcesPath(), bundle + "/Contents/Resources");

    SetUpHomeFile();
    // homeFOLD is the bundle path with "/.." added as text, not resolved to the parent's name.
    EXPECT_EQ(homeFOLD, bundle + "/..");
    EXPECT_TRUE(homeFILE.isFolder && homeFILE.isValid && homeFileSetup);
    EXPECT_EQ(PathOfFSRef(&nqelFILE.ref), bundle);
    // A marker value shows whether a second SetUpHomeFile writes homeFOLD again; it must not.
    homeFOLD = "changed";
    SetUpHomeFile();
    EXPECT_EQ(homeFOLD, "changed");
}

TEST_F(FilesTest, DefaultFolderTakesOnlyFolders)
{
    WriteText(work + "/file", "");
    FSRef file = FSRefOfPath((work + "/file").c_str());
    FSRef folder = FSRefOfPath(work.c_str());
    FSRef previous{};
    // A default folder an earlier test set may be gone: start from one that is there.
    FSRef start = FSRefOfPath(root.c_str());
    ASSERT_EQ(NQSetDefault(&start, nullptr), noErr);
    EXPECT_EQ(NQSetDefault(nullptr, nullptr), paramErr);
    EXPECT_EQ(NQSetDefault(&file, &previous), dirNFErr);
    // Still zeroed: a refused call does not fill in previous.
    EXPECT_EQ(previous.path[0], 0);
    EXPECT_EQ(NQSetDefault(&folder, &previous), noErr);
    EXPECT_TRUE(FSRefIsValid(&previous));

    std::string before = fs::current_path().string();
    EXPECT_TRUE(SwitchToFolder(work.c_str()));
    EXPECT_EQ(fs::current_path().string(), work);
    EXPECT_FALSE(SwitchToFolder(""));
    fs::current_path(before);
}

} // namespace

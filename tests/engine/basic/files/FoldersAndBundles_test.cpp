// Descriptors of items, the folder stacks, the shared and preferences
// folders, bundles, volumes and type lists.
#include <fcntl.h>
#include <sys/statvfs.h>

#include "FilesTestEnv.h"
#include "NQ_FileClass.h"
#include "NQ_Files.h"
#include "NQ_Globals.h"
#include "NQ_Launcher.h"
#include "NQ_StackClass.h"

namespace {

// Builds a reference straight from text without looking at the disk, so a test can name an item
// that does not exist or keep a path in an unresolved form. A longer path is cut one byte short of
// the array, and the zeroed reference then still ends in a NUL.
FSRef RefWithPath(const std::string& path)
{
    FSRef ref{};
    std::memcpy(ref.path, path.data(), std::min(path.size(), sizeof ref.path - 1));
    return ref;
}

std::string CurrentDefaultFolder()
{
    // NQSetDefault hands back the folder it replaces: set it back at once.
    FSRef any = FSRefOfPath("/"), previous{};
    // The root folder serves as a temporary default because it exists on every system. Between
    // these two calls the default folder is wrong, so nothing that relies on it may come in
    // between.
    NQSetDefault(&any, &previous);
    NQSetDefault(&previous, nullptr);
    return previous.path;
}

TEST_F(FilesTest, DescriptorsRoundTripAndCoerce)
{
    // The file has to exist before its descriptor is made, because a reference to a missing item
    // is answered with fnfErr, as the end of this test shows.
    WriteText(work + "/Level.plist", "x");
    FSRef item = FSRefOfPath((work + "/Level.plist").c_str());

    AEDesc desc{typeNull, nullptr};
    ASSERT_EQ(GetAEDescFromFSRef(&desc, &item), noErr);
    EXPECT_EQ(desc.descriptorType, typeFSRef);
    FSRef back{};
    ASSERT_EQ(GetFSRefFromAEDesc(&back, &desc), noErr);
    EXPECT_STREQ(back.path, item.path);

    // The older form carries the same reference.
    desc.descriptorType = typeFSS;
    // Cleared so that the path compared below can only come from this second call.
    back = FSRef{};
    EXPECT_EQ(GetFSRefFromAEDesc(&back, &desc), noErr);
    EXPECT_STREQ(back.path, item.path);

    // Any other type cannot be coerced, and leaves the output alone.
    for (DescType other : {FourCC("TEXT"), FourCC("alis"), typeNull}) {
        desc.descriptorType = other;
        // The marker text shows whether a failing call wrote to its output; an empty reference
        // could not tell that apart from one that was cleared.
        back = RefWithPath("untouched");
        EXPECT_EQ(GetFSRefFromAEDesc(&back, &desc), -1700);
        EXPECT_STREQ(back.path, "untouched");
    }
    // The right type is put back, so the failures that follow come from the item and not from the
    // type.
    desc.descriptorType = typeFSRef;

    // A descriptor of an item since removed, or of a path that does not end
    // within the reference, gives -43, never an empty reference with 0.
    fs::remove(work + "/Level.plist");
    back = RefWithPath("untouched");
    EXPECT_EQ(GetFSRefFromAEDesc(&back, &desc), fnfErr);
    EXPECT_STREQ(back.path, "untouched");
    // The descriptor's data is itself an FSRef, so the test can spoil it in place. Filling the
    // whole path with 'a' leaves no NUL, and code that took it for a C string would read past the
    // end of the array.
    FSRef* held = static_cast<FSRef*>(desc.dataHandle);
    std::memset(held->path, 'a', sizeof held->path);
    EXPECT_EQ(GetFSRefFromAEDesc(&back, &desc), fnfErr);
    AEDisposeDesc(&desc);
    EXPECT_EQ(desc.descriptorType, typeNull);
    // The type is right but there is no data behind it, which counts as a missing item and not as
    // a failed coercion.
    AEDesc empty{typeFSRef, nullptr};
    EXPECT_EQ(GetFSRefFromAEDesc(&back, &empty), fnfErr);

    // No descriptor is made for nothing.
    FSRef gone = RefWithPath(work + "/missing");
    desc = AEDesc{typeNull, nullptr};
    EXPECT_EQ(GetAEDescFromFSRef(&desc, &gone), fnfErr);
    EXPECT_EQ(desc.dataHandle, nullptr);
    // The item's file is already gone here, yet the answer is paramErr and not fnfErr: a null
    // output is reported ahead of a missing item.
    EXPECT_EQ(GetAEDescFromFSRef(nullptr, &item), paramErr);
    EXPECT_EQ(GetFSRefFromAEDesc(nullptr, &desc), paramErr);
}

TEST_F(FilesTest, WorkingDirectoryStackReturns)
{
    // The working directory belongs to the whole process, so it is remembered here and put back at
    // the end; later tests would otherwise start in this test's folder.
    std::string before = fs::current_path().string();
    fs::create_directories(work + "/a");
    fs::create_directories(work + "/b");

    // Pushes and pops pair up, innermost first.
    ASSERT_EQ(chdir((work + "/a").c_str()), 0);
    PushCWD();
    ASSERT_EQ(chdir((work + "/b").c_str()), 0);
    PushCWD();
    // The stack now holds a and then b, while the process stands in a third folder. The first pop
    // must therefore visibly move to b and the second to a.
    ASSERT_EQ(chdir(work.c_str()), 0);
    EXPECT_EQ(PopCWD(), noErr);
    EXPECT_EQ(fs::current_path().string(), work + "/b");
    EXPECT_EQ(PopCWD(), noErr);
    EXPECT_EQ(fs::current_path().string(), work + "/a");

    // An empty stack: nothing happens.
    EXPECT_EQ(PopCWD(), -1);
    EXPECT_EQ(fs::current_path().string(), work + "/a");

    // The folder went away meanwhile: stay where we are.
    ASSERT_EQ(chdir((work + "/b").c_str()), 0);
    PushCWD();
    ASSERT_EQ(chdir(work.c_str()), 0);
    fs::remove(work + "/b");
    EXPECT_EQ(PopCWD(), fnfErr);
    EXPECT_EQ(fs::current_path().string(), work);
    // The failed pop still used up its entry. If it had stayed, later pops would keep meeting the
    // folder that is gone.
    EXPECT_EQ(GetCWDStack()->Size(), 0);

    // The default folder has its own stack, and the pair moves both.
    FSRef a = FSRefOfPath((work + "/a").c_str());
    // Here the default folder is a and the working directory is still work. The pair is pushed
    // with these two different values, then both are changed, so a pop that mixed them up would
    // show.
    ASSERT_EQ(NQSetDefault(&a, nullptr), noErr);
    PushDirectory();
    FSRef root = FSRefOfPath(work.c_str());
    NQSetDefault(&root, nullptr);
    ASSERT_EQ(chdir("/"), 0);
    EXPECT_EQ(PopDirectory(), noErr);
    EXPECT_EQ(CurrentDefaultFolder(), work + "/a");
    EXPECT_EQ(fs::current_path().string(), work);
    // The answer for an empty stack shows that PopDirectory also took the default folder's entry.
    EXPECT_EQ(PopDefaultFolder(), -1);

    // The default is a again after the pop above, so a is what gets pushed. Once it is removed,
    // the pop fails and the default stays at work.
    PushDefaultFolder();
    NQSetDefault(&root, nullptr);
    fs::remove(work + "/a");
    EXPECT_EQ(PopDefaultFolder(), fnfErr);
    EXPECT_EQ(CurrentDefaultFolder(), work);
    fs::current_path(before);
}

TEST_F(FilesTest, SharedFolderIsTheFirstUsableDataFolder)
{
    // An entry that exists but is not a folder, to tell "exists" from "usable".
    WriteText(work + "/a-file", "");
    struct Case
    {
        std::string dirs, expected;
    } cases[] = {
        // Relative entries and files are passed over; a missing folder is made.
        {"relative/share:" + work + "/a-file:" + work + "/made/share:" + work, work + "/made/share"},
        {work + "/first:" + work + "/second", work + "/first"},
    };
    // In the first case the relative entry and the file are skipped, and made/share is created
    // although work, further along the list, already exists: order decides, not existence. In the
    // second, first is made and second is not needed.
    for (const Case& c : cases) {
        setenv("XDG_DATA_DIRS", c.dirs.c_str(), 1);
        FileClass shared;
        FindSharedFolder(&shared);
        EXPECT_EQ(PathOfFSRef(&shared.ref), c.expected) << c.dirs;
        EXPECT_TRUE(shared.isFolder && shared.isValid);
        EXPECT_TRUE(fs::is_directory(c.expected));
    }
    setenv("XDG_DATA_DIRS", (work + "/a-file:relative").c_str(), 1);
    FileClass none;
    // EXPECT_EXIT runs the call in a child process, so the exit does not end the test program, and
    // the message is matched against what the child wrote to stderr.
    EXPECT_EXIT(FindSharedFolder(&none), testing::ExitedWithCode(1), "Unable to locate the Shared folder.");
}

TEST_F(FilesTest, PreferencesFolderIsTheConfigFolder)
{
    setenv("XDG_CONFIG_HOME", (home + "/cfg").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (work + "/etc/xdg:" + work + "/other").c_str(), 1);
    FileClass prefs;
    FindPreferencesFolder(&prefs, 0);
    EXPECT_EQ(PathOfFSRef(&prefs.ref), home + "/cfg");
    EXPECT_TRUE(prefs.isFolder && prefs.isValid);
    // With 1 the folder comes from XDG_CONFIG_DIRS instead, and from its first entry: etc/xdg, not
    // other.
    FindPreferencesFolder(&prefs, 1);
    EXPECT_EQ(PathOfFSRef(&prefs.ref), work + "/etc/xdg");

    unsetenv("XDG_CONFIG_HOME");
    FindPreferencesFolder(&prefs, 0);
    // Without the variable the folder is .config under the home folder, the default in the XDG
    // base directory standard.
    EXPECT_EQ(PathOfFSRef(&prefs.ref), home + "/.config");

    WriteText(work + "/a-file", "");
    // No folder can be made beneath a regular file, whatever rights the user has, so this failure
    // also occurs when the tests run as root.
    setenv("XDG_CONFIG_HOME", (work + "/a-file/cfg").c_str(), 1);
    EXPECT_EXIT(FindPreferencesFolder(&prefs, 0), testing::ExitedWithCode(1),
                "Unable to locate the Preferences folder.");
}

TEST_F(FilesTest, BundlesGiveTheirExecutableAndResources)
{
    fs::create_directories(work + "/Game.app/Contents/MacOS");
    fs::create_directories(work + "/Game.app/Contents/Resources");
    WriteText(work + "/Game.app/Contents/MacOS/Game", "#!/bin/sh\n");
    chmod((work + "/Game.app/Contents/MacOS/Game").c_str(), 0755);
    // This bundle has a Contents folder but neither a program nor resources, for the failing calls
    // below.
    fs::create_directories(work + "/Empty.app/Contents");

    FileClass game = FileClassOfPath((work + "/Game.app").c_str());
    // The reference is rewritten in place: it goes in naming the bundle and comes out naming the
    // program inside it.
    EXPECT_EQ(GetBundleResourceFile(&game), noErr);
    EXPECT_EQ(PathOfFSRef(&game.ref), work + "/Game.app/Contents/MacOS/Game");

    // Without an executable or resources: -43, and nothing changes.
    FileClass empty = FileClassOfPath((work + "/Empty.app").c_str());
    EXPECT_EQ(GetBundleResourceFile(&empty), fnfErr);
    EXPECT_EQ(PathOfFSRef(&empty.ref), work + "/Empty.app");
    // Counts are compared with this starting value, so files listed before the test do not matter.
    SInt32 listed = FileListCount();
    EXPECT_EQ(OpenBundleResourceFile(&empty), fnfErr);
    EXPECT_FALSE(empty.isOpen);
    EXPECT_EQ(FileListCount(), listed);

    // Resources open as a folder descriptor, listed until closed.
    FileClass bundle = FileClassOfPath((work + "/Game.app").c_str());
    ASSERT_EQ(OpenBundleResourceFile(&bundle), noErr);
    EXPECT_TRUE(bundle.isOpen && bundle.isValid);
    EXPECT_EQ(FileListCount(), listed + 1);
    struct stat st, expected;
    ASSERT_EQ(fstat(bundle.refNum, &st), 0);
    ASSERT_EQ(stat((work + "/Game.app/Contents/Resources").c_str(), &expected), 0);
    // Equal inode numbers show that refNum is open on the Resources folder itself, not on the
    // bundle.
    EXPECT_EQ(st.st_ino, expected.st_ino);
    EXPECT_EQ(OpenBundleResourceFile(&bundle), noErr); // already open
    EXPECT_EQ(FileListCount(), listed + 1);
    // The number is copied before closing, so the check below does not depend on what CloseFile
    // leaves in refNum.
    int fd = bundle.refNum;
    EXPECT_EQ(CloseFile(&bundle), noErr);
    EXPECT_EQ(FileListCount(), listed);
    EXPECT_EQ(fcntl(fd, F_GETFD), -1); // the descriptor is closed

    // Our own bundle's executable is this program.
    std::string own = GetBundlePath();
    if (!own.empty()) {
        FileClass self = FileClassOfPath(own.c_str());
        ASSERT_EQ(GetBundleResourceFile(&self), noErr);
        EXPECT_EQ(PathOfFSRef(&self.ref), fs::canonical("/proc/self/exe").string());
    }

    // A reference made canonical again; one naming nothing is fatal.
    fs::create_directories(work + "/x");
    FileClass loose;
    loose.ref = RefWithPath(work + "/x/../Game.app");
    GetApplicationBundleLocation(&loose, nullptr);
    EXPECT_EQ(PathOfFSRef(&loose.ref), work + "/Game.app");
    loose.ref = RefWithPath(work + "/none.app");
    EXPECT_EXIT(GetApplicationBundleLocation(&loose, nullptr), testing::ExitedWithCode(1),
                "The file URL is nil.");
}

TEST_F(FilesTest, ApplicationPackagesStopAtAnyUnreadableItem)
{
    fs::create_directories(work + "/Game.app");
    fs::create_symlink(work + "/gone", work + "/A dangling link");
    FileClass folder = FileClassOfPath(work.c_str());
    FileClass out;
    // A length-prefixed name: the first byte, 8, counts the characters of Game.app.
    Str255 name = {8, 'G', 'a', 'm', 'e', '.', 'a', 'p', 'p'};
    // The plain search passes over a link whose item is gone; this one does not.
    EXPECT_EQ(FindFile(&out, name, &folder, kAnyFileType, kAnyFileType, kFindAnyItem), noErr);
    EXPECT_EQ(FindApplicationPackage(&out, name, kAnyFileType, kAnyFileType, &folder), fnfErr);
    // Removing the link is the only change before the same call succeeds, so the link alone caused
    // the failure.
    fs::remove(work + "/A dangling link");
    EXPECT_EQ(FindApplicationPackage(&out, name, kAnyFileType, kAnyFileType, &folder), noErr);
    EXPECT_EQ(PathOfFSRef(&out.ref), work + "/Game.app");
}

TEST(Volumes, MountsCountFromOneAndMissingOnesAreLocked)
{
    std::ifstream mounts("/proc/self/mounts");
    std::vector<std::string> points;
    std::string line;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string device, point;
        fields >> device >> point;
        points.push_back(point);
    }
    ASSERT_FALSE(points.empty());
    const SInt16 count = SInt16(points.size());
    // Numbers outside 1 to count answer "locked". With 30 mounts that covers 0, -1 and 31.
    EXPECT_TRUE(IsVolumeLocked(0));
    EXPECT_TRUE(IsVolumeLocked(-1));
    EXPECT_TRUE(IsVolumeLocked(SInt16(count + 1)));
    // Each entry answers for its own mount point (the first and the last
    // show that counting starts at 1).
    for (SInt16 n : {SInt16(1), count}) {
        const std::string& point = points[size_t(n - 1)];
        struct statvfs vfs;
        // The mounts table writes a space in a path as \040, so a point containing a backslash is
        // not a path that statvfs can use as it stands. Points that cannot be queried are skipped
        // too.
        if (point.find('\\') != std::string::npos || statvfs(point.c_str(), &vfs) != 0) continue;
        EXPECT_EQ(IsVolumeLocked(n), (vfs.f_flag & ST_RDONLY) != 0) << n << " " << point;
    }
}

TEST(TypeLists, CreatorReservedCountAndTypes)
{
    // The list's signature is taken from this global, so it has to be set before the list is made.
    APPL.creatorCode = FourCC("TNHE");
    const OSType types[] = {FourCC("TEXT"), FourCC("PNGf"), FourCC("TNHl")};
    NavTypeList* list = NewTypeList(types, 3);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->componentSignature, FourCC("TNHE"));
    EXPECT_EQ(list->reserved, 0);
    ASSERT_EQ(list->osTypeCount, 3);
    EXPECT_EQ(list->osType[2], FourCC("TNHl"));
    delete list;
    list = NewTypeList(FourCC("PICT"));
    EXPECT_EQ(list->osTypeCount, 1);
    EXPECT_EQ(list->osType[0], FourCC("PICT"));
    delete list;
    // A null array with a count of 4 gives an empty list; the count alone must not lead to reading
    // four types.
    list = NewTypeList(nullptr, 4);
    EXPECT_EQ(list->osTypeCount, 0);
    delete list;
}

TEST(Paths, UnicodePathConvertsMacRoman)
{
    // Byte 0x8E is é in Mac Roman and becomes two bytes in UTF-8. The escape ends at the dot,
    // which is not a hex digit.
    EXPECT_EQ(UnicodePath("/Levels/Caf\x8E.plist"), "/Levels/Caf\u00E9.plist");
    EXPECT_EQ(UnicodePath(""), "");
}

} // namespace

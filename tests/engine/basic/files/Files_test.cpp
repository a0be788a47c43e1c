// Finding, renaming, the copy-count rule and the Trash.
#include <fcntl.h>
#include <sys/vfs.h>
#include <linux/magic.h>

#include "FilesTestEnv.h"
#include "NQ_FileClass.h"
#include "NQ_Files.h"
#include "NQ_Paths.h"

namespace {

std::string P(const unsigned char* s)
{
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

// The length has to fit one byte, so text may hold at most 255 bytes, and s needs room for one
// byte more than the text.
void SetP(unsigned char* s, const std::string& text)
{
    s[0] = UInt8(text.size());
    std::memcpy(s + 1, text.data(), text.size());
}

// The result is the count found: -1 for a bare " copy" at the end, the number after " copy ", or 0
// for no count. A number is cut off but the space before it stays, so "Level copy 12" gives 12 and
// leaves "Level copy ", ready for the next number. Some text has to come before the word, so "copy
// 3" has no count.
TEST(CopyCount, StripCopyCountCases)
{
    struct Case
    {
        const char* name;
        // When set, a number counts without the word copy, but it still needs a space before it:
        // "Sky Map 12" gives 12, "Map12" gives 0. The overlong number in the last row stops at
        // 2147483646, so adding one still fits an SInt32.
        UInt8 anyNumber;
        SInt32 result;
        const char* after;
    } cases[] = {
        {"Level copy", 0, -1, "Level copy"},
        {"Level copy 12", 0, 12, "Level copy "},
        {"Level 7", 0, 0, "Level 7"},
        {"Level", 0, 0, "Level"},
        {"A copy 3", 0, 3, "A copy "},
        {"copy 3", 0, 0, "copy 3"},
        {"A copy", 0, -1, "A copy"},
        {"ABC", 0, 0, "ABC"},
        {"Level copy ", 0, 0, "Level copy "},
        {"Map12", 1, 0, "Map12"},
        {"Sky Map 12", 1, 12, "Sky Map "},
        {"Level 7", 1, 7, "Level "},
        {"Level x", 1, 0, "Level x"},
        {"Level copy 99999999999999999999", 0, 2147483646, "Level copy "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Str255 p;
        SetP(p, c.name);
        EXPECT_EQ(StripCopyCount(p, c.anyNumber), c.result);
        EXPECT_EQ(P(p), c.after);
        // The std::string overload runs on the same row, so the two forms cannot drift apart.
        std::string s = c.name;
        EXPECT_EQ(StripCopyCount(&s, c.anyNumber), c.result);
        EXPECT_EQ(s, c.after);
    }
    EXPECT_EQ(StripCopyCount(static_cast<unsigned char*>(nullptr), 0), 0);
}

TEST_F(FilesTest, UniqueFileNameStepsThroughCopyCounts)
{
    for (const char* name : {"Sky.plist", "Sky copy.plist", "Sky copy 1.plist", "Sky Map", "Sky Map 2"})
        WriteText(work + "/" + name, "");
    std::string name = "Sky.plist";
    // The count goes before the extension: "Sky copy" and "Sky copy 1" are taken, so 2 is the
    // first free one.
    EXPECT_EQ(UniqueFileName(&name, work, 0), noErr);
    EXPECT_EQ(name, "Sky copy 2.plist");
    name = "Sky Map";
    // With anyNumber set the name is numbered without the word copy. "Sky Map 1" is free, yet the
    // answer is 3: numbering starts at 2, which is taken.
    EXPECT_EQ(UniqueFileName(&name, work, 1), noErr);
    EXPECT_EQ(name, "Sky Map 3");
    name = "Free";
    EXPECT_EQ(UniqueFileName(&name, work, 0), noErr);
    EXPECT_EQ(name, "Free");
    // An empty folder path gives -1 and a null name -2, so a caller can tell the two apart.
    EXPECT_EQ(UniqueFileName(&name, "", 0), -1);
    EXPECT_EQ(UniqueFileName(nullptr, work, 0), -2);

    // A taken 31-character name has no longer form: the search ends.
    std::string longName(31, 'L');
    WriteText(work + "/" + longName, "");
    FileClass folder = FileClassOfPath(work.c_str());
    Str255 p;
    SetP(p, longName);
    EXPECT_EQ(UniqueFileName(p, &folder, 0), dupFNErr);
    SetP(p, "Sky.plist");
    EXPECT_EQ(UniqueFileName(p, &folder, 0), noErr);
    EXPECT_EQ(P(p), "Sky copy 2.plist");
}

TEST_F(FilesTest, FindFileByNameAndKind)
{
    // The folder sorts before both files, so the search with an empty name has to pass over it to
    // reach "B file".
    fs::create_directories(work + "/A folder");
    WriteText(work + "/B file", "");
    WriteText(work + "/C file", "");
    FileClass folder = FileClassOfPath(work.c_str());
    FileClass out;

    // An empty name is the first file, never a folder.
    EXPECT_EQ(FindFile(&out, "", &folder, kAnyFileType, kAnyFileType, kFindAnyItem), noErr);
    EXPECT_EQ(PathOfFSRef(&out.ref), work + "/B file");
    EXPECT_TRUE(out.isValid);
    EXPECT_FALSE(out.isFolder);

    // Folders are found by name whatever codes are asked.
    EXPECT_EQ(FindFile(&out, "A folder", &folder, FourCC("TNHE"), FourCC("APPL"), kFindFolderItem), noErr);
    EXPECT_TRUE(out.isFolder && out.isValid);
    // The item exists but is of the other kind: that counts as not found, the same -1 as for a
    // missing name or a missing folder.
    EXPECT_EQ(FindFile(&out, "A folder", &folder, kAnyFileType, kAnyFileType, kFindFileItem), -1);
    EXPECT_EQ(FindFile(&out, "C file", &folder, kAnyFileType, kAnyFileType, kFindFolderItem), -1);
    EXPECT_EQ(FindFile(&out, "C file", &folder, kAnyFileType, kAnyFileType, kFindFileItem), noErr);
    // Names are compared with case, so "c file" does not find "C file".
    EXPECT_EQ(FindFile(&out, "c file", &folder, kAnyFileType, kAnyFileType, kFindAnyItem), -1);
    EXPECT_TRUE(FileExistsInFolder("C file", &folder));

    FileClass gone = FileClassOfPath((work + "/nothing").c_str());
    EXPECT_EQ(FindFile(&out, "C file", &gone, kAnyFileType, kAnyFileType, kFindAnyItem), -1);
}

TEST_F(FilesTest, CreateAndFindNew)
{
    FileClass folder = FileClassOfPath(work.c_str());
    FileClass out;
    // FindNewFolder and FindNewFile succeed whether the item was there or not, and created tells
    // which. CreateFile and CreateFolder treat an existing name as an error instead.
    UInt8 created = 0;
    EXPECT_EQ(FindNewFolder(&out, "Levels", &folder, &created), noErr);
    EXPECT_EQ(created, 1);
    EXPECT_TRUE(fs::is_directory(work + "/Levels"));
    EXPECT_EQ(FindNewFolder(&out, "Levels", &folder, &created), noErr);
    EXPECT_EQ(created, 0);
    EXPECT_EQ(FindNewFile(&out, "Notes", &folder, kAnyFileType, kAnyFileType, &created), noErr);
    EXPECT_EQ(created, 1);
    EXPECT_EQ(CreateFile(&out, "Notes", &folder, kAnyFileType, kAnyFileType), dupFNErr);
    EXPECT_EQ(CreateFolder(&out, "Levels", &folder), dupFNErr);
    // \x05 is the length byte for the five letters. The escape ends there because N is not a hex
    // digit; a name starting with A to F would be swallowed into it.
    EXPECT_TRUE(FileNameExists(reinterpret_cast<const unsigned char*>("\x05Notes"), &folder));
}

// ---- Renames ----------------------------------------------------------------

TEST_F(FilesTest, RenameOntoAnExistingNameReplacesNothing)
{
    WriteText(work + "/one.plist", "one");
    WriteText(work + "/two.plist", "two");
    fs::create_directories(work + "/dir/x");
    FSRef one = FSRefOfFileInDirectory("one.plist", work);
    EXPECT_EQ(FSRefRename(&one, "two.plist"), dupFNErr);
    EXPECT_EQ(ReadText(work + "/one.plist"), "one");
    EXPECT_EQ(ReadText(work + "/two.plist"), "two");
    EXPECT_EQ(FSRefRename(&one, "dir"), dupFNErr);
    EXPECT_TRUE(fs::is_directory(work + "/dir/x"));

    // Renaming an item to the name it already has is not a clash with itself, and the reference
    // stays usable for the next rename.
    EXPECT_EQ(FSRefRename(&one, "one.plist"), noErr);
    EXPECT_EQ(FSRefRename(&one, "three.plist"), noErr);
    EXPECT_EQ(ReadText(work + "/three.plist"), "one");
    EXPECT_FALSE(Exists(work + "/one.plist"));
    EXPECT_FALSE(FSRefIsValid(&one)); // the reference is not updated
}

// Where the file system has no RENAME_NOREPLACE: hard links for files, a
// reserved name for folders; neither may replace anything.
TEST_F(FilesTest, RenameFallbackNeverReplaces)
{
    // A plain rename() would silently replace a file with a file, and an empty folder with a
    // folder. The mixed pairs it refuses by itself; all four have to give dupFNErr here.
    struct Case
    {
        bool fromFolder;
        bool toFolder;
    } cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
    int i = 0;
    for (const Case& c : cases) {
        std::string from = work + "/from" + std::to_string(i);
        // i goes up after its second use, so from and to share a number and no two cases share a
        // path.
        std::string to = work + "/to" + std::to_string(i++);
        if (c.fromFolder)
            fs::create_directories(from + "/inside");
        else
            WriteText(from, "from");
        // Left empty on purpose: a folder with something in it would stop rename() anyway and
        // prove nothing about the fallback.
        if (c.toFolder)
            fs::create_directories(to);
        else
            WriteText(to, "to");
        EXPECT_EQ(RenameNoReplaceFallback(from.c_str(), to.c_str()), dupFNErr);
        EXPECT_TRUE(c.fromFolder ? fs::is_directory(from + "/inside") : ReadText(from) == "from");
        EXPECT_TRUE(c.toFolder ? fs::is_directory(to) && fs::is_empty(to) : ReadText(to) == "to");
        // With the obstacle gone the same call has to succeed, which shows that the refusal above
        // left no reserved name or extra link in the way.
        fs::remove_all(to);
        EXPECT_EQ(RenameNoReplaceFallback(from.c_str(), to.c_str()), noErr);
        EXPECT_FALSE(Exists(from));
        EXPECT_TRUE(c.fromFolder ? fs::is_directory(to + "/inside") : ReadText(to) == "from");
    }
    // A missing source must not leave behind a name reserved at the target.
    EXPECT_EQ(RenameNoReplaceFallback((work + "/missing").c_str(), (work + "/x").c_str()), fnfErr);
    EXPECT_FALSE(Exists(work + "/x"));
}

// ---- The Trash ----------------------------------------------------------------

class TrashTest : public FilesTest
{
  protected:
    std::string trash;

    // The base SetUp has to run first: data is empty until then, and trash would become "/Trash".
    void SetUp() override
    {
        FilesTest::SetUp();
        trash = data + "/Trash";
    }

    // A levels-file folder with one level in it.
    std::string MakeLevels(const std::string& name, const std::string& level)
    {
        std::string path = work + "/" + name;
        fs::create_directories(path);
        WriteText(path + "/" + level + ".plist", level);
        return path;
    }

    // The reference is made afresh from the path on each call, because a move leaves the old one
    // pointing at nothing. A missing path gives an invalid reference, which MoveToTrash has to
    // report.
    OSErr Trash(const std::string& path)
    {
        FSRef ref = FSRefOfPath(path.c_str());
        return MoveToTrash(&ref);
    }

    // ReadText gives an empty string for a missing file, so comparing with the level's own name
    // proves both that the file is there and which folder it came from.
    std::string Level(const std::string& trashed, const std::string& level)
    {
        return ReadText(trash + "/files/" + trashed + "/" + level + ".plist");
    }
};

TEST_F(TrashTest, MovesTheItemWithItsTrashInfo)
{
    std::string item = MakeLevels("My Levels \xC3\xA9.tnhlevels", "First");
    EXPECT_EQ(Trash(item), noErr);
    EXPECT_FALSE(Exists(item));
    EXPECT_EQ(Level("My Levels \xC3\xA9.tnhlevels", "First"), "First");
    std::string info = ReadText(trash + "/info/My Levels \xC3\xA9.tnhlevels.trashinfo");
    EXPECT_EQ(info.rfind("[Trash Info]\nPath=", 0), 0u) << info;
    // The expected path is percent-encoded by hand: spaces become %20 and the two UTF-8 bytes of
    // the accented letter %C3%A9, while slashes stay. The 12 counts bytes: ten for "My Levels "
    // and two for the letter.
    std::string encoded = item;
    encoded.replace(encoded.find("My Levels \xC3\xA9"), 12, "My%20Levels%20%C3%A9");
    EXPECT_NE(info.find("Path=" + encoded + "\n"), std::string::npos) << info;
    EXPECT_NE(info.find("\nDeletionDate=20"), std::string::npos) << info;
    EXPECT_EQ(Mode(trash), 0700u);
}

// The newest item gets the plain name and the one already there moves aside, its .trashinfo with
// it. First becomes "Foo copy" when Second arrives, Second becomes "Foo copy 1" when Third does,
// and Third "Foo copy 2" after Fourth. Items moved aside earlier keep their names.
TEST_F(TrashTest, AnItemAlreadyThereIsRenamedByTheCopyCount)
{
    EXPECT_EQ(Trash(MakeLevels("Foo.tnhlevels", "First")), noErr);
    EXPECT_EQ(Trash(MakeLevels("Foo.tnhlevels", "Second")), noErr);
    EXPECT_EQ(Level("Foo.tnhlevels", "Second"), "Second");
    EXPECT_EQ(Level("Foo copy.tnhlevels", "First"), "First");
    EXPECT_TRUE(Exists(trash + "/info/Foo copy.tnhlevels.trashinfo"));

    EXPECT_EQ(Trash(MakeLevels("Foo.tnhlevels", "Third")), noErr);
    EXPECT_EQ(Level("Foo.tnhlevels", "Third"), "Third");
    EXPECT_EQ(Level("Foo copy 1.tnhlevels", "Second"), "Second");
    EXPECT_EQ(Level("Foo copy.tnhlevels", "First"), "First");

    EXPECT_EQ(Trash(MakeLevels("Foo.tnhlevels", "Fourth")), noErr);
    EXPECT_EQ(Level("Foo copy 2.tnhlevels", "Third"), "Third");
    EXPECT_EQ(Entries(trash + "/info"),
              (std::vector<std::string>{"Foo copy 1.tnhlevels.trashinfo", "Foo copy 2.tnhlevels.trashinfo",
                                        "Foo copy.tnhlevels.trashinfo", "Foo.tnhlevels.trashinfo"}));
    // Each .trashinfo still names its own item.
    EXPECT_NE(ReadText(trash + "/info/Foo copy.tnhlevels.trashinfo").find("Foo.tnhlevels"),
              std::string::npos);
}

// With " copy" the stem grows from 30 to 35 characters, past the 31 that end the search in
// UniqueFileName's test. In the Trash the name may grow, and neither stem nor extension is cut.
TEST_F(TrashTest, LongNamesKeepTheirExtensionWhenCounted)
{
    std::string name = "The Longest Custom Levels Name.tnhlevels"; // 30 characters before the extension
    EXPECT_EQ(Trash(MakeLevels(name, "A")), noErr);
    EXPECT_EQ(Trash(MakeLevels(name, "B")), noErr);
    EXPECT_EQ(Trash(MakeLevels(name, "C")), noErr);
    EXPECT_EQ(Level("The Longest Custom Levels Name copy.tnhlevels", "A"), "A");
    EXPECT_EQ(Level("The Longest Custom Levels Name copy 1.tnhlevels", "B"), "B");
    EXPECT_EQ(Level(name, "C"), "C");
}

// A .trashinfo without an item still holds its name. It is moved aside with its text unchanged,
// not overwritten by the new item's record.
TEST_F(TrashTest, AnOrphanTrashInfoIsMovedAsideToo)
{
    fs::create_directories(trash + "/files");
    fs::create_directories(trash + "/info");
    WriteText(trash + "/info/Bar.tnhlevels.trashinfo", "[Trash Info]\nPath=/old\n");
    EXPECT_EQ(Trash(MakeLevels("Bar.tnhlevels", "One")), noErr);
    EXPECT_EQ(Level("Bar.tnhlevels", "One"), "One");
    EXPECT_EQ(ReadText(trash + "/info/Bar copy.tnhlevels.trashinfo"), "[Trash Info]\nPath=/old\n");
}

TEST_F(TrashTest, ItemsThatCannotBeMovedStayAndReportIt)
{
    EXPECT_EQ(Trash(work + "/missing.tnhlevels"), fnfErr);
    FSRef zero{};
    EXPECT_NE(MoveToTrash(&zero), noErr);
    EXPECT_NE(MoveToTrash(nullptr), noErr);

    // The Trash cannot be made: its place is a file.
    fs::create_directories(data);
    WriteText(trash, "not a folder");
    std::string item = MakeLevels("Stay.tnhlevels", "A");
    EXPECT_NE(Trash(item), noErr);
    EXPECT_EQ(ReadText(item + "/A.plist"), "A");
    // The file has to go, or the next case would fail because the Trash cannot be made and never
    // reach the rename.
    fs::remove(trash);

    // The rename into the Trash fails (a folder cannot go inside itself):
    // the item stays and no .trashinfo is left behind.
    WriteText(data + "/Keep.plist", "kept");
    EXPECT_NE(Trash(data), noErr);
    EXPECT_EQ(ReadText(data + "/Keep.plist"), "kept");
    // Entries throws when its folder is missing, so these two checks also show that the Trash was
    // made this time and the failure came later.
    EXPECT_TRUE(Entries(trash + "/info").empty());
    EXPECT_TRUE(Entries(trash + "/files").empty());

    // Root is not held back by permission bits, so the rename would succeed and the case would
    // prove nothing.
    if (geteuid() != 0) {
        // The item's folder may not be changed: the rename fails, no .trashinfo stays.
        std::string locked = work + "/locked";
        fs::create_directories(locked + "/Held.tnhlevels");
        // Moving an item out takes write permission on the folder that holds it; 0500 leaves
        // reading and searching.
        chmod(locked.c_str(), 0500);
        EXPECT_NE(Trash(locked + "/Held.tnhlevels"), noErr);
        chmod(locked.c_str(), 0700);
        EXPECT_TRUE(fs::is_directory(locked + "/Held.tnhlevels"));
        EXPECT_FALSE(Exists(trash + "/info/Held.tnhlevels.trashinfo"));
    }
}

TEST_F(TrashTest, AFileSystemInMemoryHasNoTrash)
{
    const char* shm = "/dev/shm";
    struct statfs fsInfo;
    ASSERT_TRUE(statfs(shm, &fsInfo) == 0 && fsInfo.f_type == TMPFS_MAGIC && access(shm, W_OK) == 0)
        << "Linux mounts a writable tmpfs at /dev/shm";
    std::string templ = std::string(shm) + "/files-trash-XXXXXX";
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    std::string item = templ + "/Mem.tnhlevels";
    fs::create_directories(item);
    EXPECT_NE(Trash(item), noErr);
    EXPECT_TRUE(fs::is_directory(item));
    // Files on another volume usually go to a .Trash-uid folder at its top; for a file system in
    // memory none may be made beside the item, which would be lost at the next restart.
    EXPECT_FALSE(Exists(templ + "/.Trash-" + std::to_string(getuid())));
    // The folder lies outside root, so TearDown does not remove it.
    fs::remove_all(templ);
}

// ---- Open items ---------------------------------------------------------------

TEST_F(FilesTest, OpenItemsAreListedAndCounted)
{
    WriteText(work + "/f", "x");
    FileClass file = FileClassOfPath((work + "/f").c_str());
    // Compared as a difference, so files already open elsewhere in the process do not matter.
    SInt32 before = OpenFileCount();
    EXPECT_EQ(OpenFile(&file, 1, 0), noErr);
    EXPECT_TRUE(file.isOpen && file.isValid);
    EXPECT_EQ(FileListCount(), 1);
    EXPECT_EQ(OpenFileCount(), before + 1);
    // A second open adds neither a list entry nor an open file, so the single CloseFile below
    // brings both counts back.
    EXPECT_EQ(OpenFile(&file, 1, 0), noErr); // already open
    EXPECT_EQ(FileListCount(), 1);
    EXPECT_EQ(CloseFile(&file), noErr);
    EXPECT_FALSE(file.isOpen);
    EXPECT_EQ(FileListCount(), 0);
    EXPECT_EQ(OpenFileCount(), before);
    // Null gives 1 from both calls. The casts name the overload that is meant.
    EXPECT_EQ(CloseFile(static_cast<FileClass*>(nullptr)), 1);
    EXPECT_EQ(OpenFile(static_cast<FileClass*>(nullptr), 0, 0), 1);
    EXPECT_EQ(NQCheckLock(&file.ref), noErr);
    EXPECT_EQ(DeleteFile(&file), noErr);
    EXPECT_FALSE(Exists(work + "/f"));
}

} // namespace

// Path text, the checked joins, safe saving and folder listings.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>

#include <functional>

#include "FilesTestEnv.h"
#include "NQ_ArrayClass.h"
#include "NQ_FileClass.h"
#include "NQ_Files.h"
#include "NQ_Paths.h"

namespace {

// The file read through once, as the program reads a level.
void ReadThrough(const std::string& path)
{
    FILE* f = OpenFile(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    CloseFile(&f);
}

// `text` saved as the file: CloseFile's answer (-2 when it could not be opened).
SInt16 SaveText(const std::string& path, const char* text)
{
    FILE* f = OpenFile(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (!f) return -2;
    fputs(text, f);
    return CloseFile(&f);
}

// The changed-on-disk answer of every save check from now on, each save let through.
std::vector<bool> changedASKED;
void RecordChangedAsks()
{
    changedASKED.clear();
    saveCheckHOOK = [](const std::string&, bool changed) {
        changedASKED.push_back(changed);
        return true;
    };
}

TEST(PathText, LastPathItemAndParent)
{
    struct Case
    {
        const char* path;
        UInt8 withExtension;
        const char* item;
    } cases[] = {
        {"/a/b/name.plist", 0, "name"},
        {"/a/b/name.plist", 1, "name.plist"},
        {"/a/b.c/name", 0, "name"},
        {"/a/.hidden", 0, ""},
        {"/a/b/", 0, ""},
        {"bare", 0, "bare"},
        {"/a/b/a.b.plist", 0, "a.b"},
        // Names come back in Mac Roman: 'é' is byte 0x8E.
        {"/a/Caf\xC3\xA9.plist", 0, "Caf\x8E"},
        // A name without a Mac Roman form gives nothing rather than bytes in the wrong encoding.
        {"/a/\xE6\x97\xA5.plist", 1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LastPathItem(c.path, c.withExtension), c.item) << c.path << " " << int(c.withExtension);
    EXPECT_EQ(GetFileName(std::string("/x/Level 1.plist"), 0), "Level 1");

    EXPECT_EQ(GetParentDirectory("/a/b/c"), "/a/b");
    EXPECT_EQ(GetParentDirectory("/a/b/"), "/a/b");
    EXPECT_EQ(GetParentDirectory("bare"), "bare");

    std::string open = "/some/levels";
    EXPECT_TRUE(IsPathOpen(open));
    ClosePath(&open);
    EXPECT_FALSE(IsPathOpen(open));
    ClosePath(nullptr);
    EXPECT_STREQ(PathStr(), "/");
}

// Names that would leave the folder, or a folder that would put items at the
// root, are refused by every operation that joins them.
TEST_F(FilesTest, JoinsRefuseBadNamesAndEmptyFolders)
{
    fs::create_directories(work + "/inner");
    WriteText(work + "/inner/keep", "keep");
    const std::string folder = work + "/inner";
    struct Case
    {
        const char* name;
        std::string folder;
    } cases[] = {
        {"a/b", folder}, {"../escape", folder}, {"..", folder}, {".", folder},
        {"", folder},    {"keep", ""},          {"x", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("name '") + c.name + "' folder '" + c.folder + "'");
        EXPECT_FALSE(FileExistsInDirectory(c.name, c.folder));
        FILE* f = OpenFileInDirectory(c.name, c.folder, "wb");
        EXPECT_EQ(f, nullptr);
        if (f) CloseFile(&f);
        EXPECT_EQ(OpenFileInDirectory(c.name, c.folder, "rb"), nullptr);
        EXPECT_EQ(DeleteFileInDirectory(c.name, c.folder), -1);
        EXPECT_EQ(GetDirectory(c.name, c.folder), "");
        EXPECT_EQ(GetNewDirectory(c.name, c.folder, nullptr), "");
        FSRef ref = FSRefOfFileInDirectory(c.name, c.folder);
        EXPECT_FALSE(FSRefIsValid(&ref));
    }
    EXPECT_FALSE(Exists(work + "/escape"));
    EXPECT_EQ(ReadText(folder + "/keep"), "keep");
    EXPECT_TRUE(Exists(folder));

    // A length-prefixed name may hold a NUL or a '/' anywhere.
    FSRef item = FSRefOfPath((folder + "/keep").c_str());
    const unsigned char withNul[] = {3, 'a', 0, 'b'};
    const unsigned char withSlash[] = {4, '.', '.', '/', 'x'};
    const unsigned char dots[] = {2, '.', '.'};
    const unsigned char empty[] = {0};
    for (const unsigned char* bad : {withNul, withSlash, dots, empty})
        EXPECT_EQ(FSRefRename255(&item, bad), paramErr);
    EXPECT_EQ(FSRefRename(&item, "../keep2"), paramErr);

    FileClass dir = FileClassOfPath(folder.c_str());
    FileClass out;
    EXPECT_EQ(CreateFile(&out, "../made", &dir, kAnyFileType, kAnyFileType), paramErr);
    EXPECT_EQ(CreateFolder(&out, "..", &dir), paramErr);
    EXPECT_EQ(CreateFolder(&out, "a/b", &dir), paramErr);
    EXPECT_EQ(ReadText(folder + "/keep"), "keep");
    EXPECT_FALSE(Exists(work + "/made"));
}

TEST_F(FilesTest, NamesAreConvertedWhereTheyMeetTheFileSystem)
{
    FILE* f = OpenFileInDirectory("Caf\x8E.plist", work, "wb");
    ASSERT_NE(f, nullptr);
    fputs("x", f);
    EXPECT_EQ(CloseFile(&f), 0);
    EXPECT_TRUE(Exists(work + "/Caf\xC3\xA9.plist"));
    EXPECT_TRUE(FileExistsInDirectory("Caf\x8E.plist", work));

    FSRef ref = FSRefOfFileInDirectory("Caf\x8E.plist", work);
    ASSERT_TRUE(FSRefIsValid(&ref));
    Str255 name;
    EXPECT_EQ(FSRefGetName(&ref, name), noErr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "Caf\x8E.plist");
    EXPECT_EQ(FSRefRename(&ref, "\xA5 Bullet.plist"), noErr); // 0xA5 is '•'
    EXPECT_TRUE(Exists(work + "/\xE2\x80\xA2 Bullet.plist"));
    EXPECT_EQ(DeleteFileInDirectory("\xA5 Bullet.plist", work), 0);
    EXPECT_EQ(Entries(work).size(), 0u);
}

// A name stored decomposed (e + U+0301) lists in Mac Roman and must lead back
// to that same file, not to a composed twin.
TEST_F(FilesTest, DecomposedNamesLeadBackToTheirFile)
{
    const std::string decomposed = "e\xCC\x81t\xC3\xA9.plist";
    WriteText(work + "/" + decomposed, "old");
    Array<std::string> list;
    ASSERT_EQ(CountFilesInDirectory(work, "plist", &list, 1), 1);
    EXPECT_EQ(list[0], "\x8Et\x8E.plist");
    EXPECT_TRUE(FileExistsInDirectory(list[0].c_str(), work));
    FILE* f = OpenFileInDirectory(list[0].c_str(), work, "wb");
    ASSERT_NE(f, nullptr);
    fputs("new", f);
    EXPECT_EQ(CloseFile(&f), 0);
    EXPECT_EQ(Entries(work), std::vector<std::string>{decomposed});
    EXPECT_EQ(ReadText(work + "/" + decomposed), "new");
    FSRef ref = FSRefOfFileInDirectory(list[0].c_str(), work);
    EXPECT_EQ(FSRefRename(&ref, "plain.plist"), noErr);
    EXPECT_EQ(Entries(work), std::vector<std::string>{"plain.plist"});
}

TEST_F(FilesTest, ListingsAreSortedConvertedAndFiltered)
{
    for (const char* name : {"b.plist", "a.plist", "Z.plist", "\xC3\xA9t\xC3\xA9.plist", "x.txt", "A.PLIST",
                             "plist", "a.b.plist", "\xE6\x97\xA5.plist", "\xFF\xFE.plist"})
        WriteText(work + "/" + name, "");
    fs::create_directories(work + "/folder.plist");

    Array<std::string> list(2, "old");
    list[0] = "stale";
    EXPECT_EQ(CountFilesInDirectory(work, "plist", &list, 1), 7);
    std::vector<std::string> expect = {"Z.plist",      "a.b.plist", "a.plist",        "b.plist",
                                       "folder.plist", "plist",     "\x8Et\x8E.plist"};
    ASSERT_EQ(list.Size(), expect.size());
    for (UInt32 i = 0; i < list.Size(); i++)
        EXPECT_EQ(list[i], expect[i]) << i;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(list.name + 1), list.name[0]), "*fileList");

    // Without the extension: sorted by the whole names, then cut.
    EXPECT_EQ(CountFilesInDirectory(work, "plist", &list, 0), 7);
    std::vector<std::string> bare = {"Z", "a.b", "a", "b", "folder", "plist", "\x8Et\x8E"};
    for (UInt32 i = 0; i < list.Size(); i++)
        EXPECT_EQ(list[i], bare[i]) << i;

    // Every convertible entry with an empty extension, "." and ".." included.
    EXPECT_EQ(CountFilesInDirectory(work, "", nullptr, 1), 11);

    list[0] = "kept";
    EXPECT_EQ(CountFilesInDirectory("", "plist", &list, 1), -1);
    EXPECT_EQ(list[0], "kept");
    EXPECT_EQ(CountFilesInDirectory(work + "/missing", "plist", &list, 1), -3);
    EXPECT_EQ(list.Size(), 0u);
}

// A name with no Mac Roman form is told to the hook, which may list another
// folder meanwhile: both listings come out whole.
TEST_F(FilesTest, TheUnlistedNameHookMayListAnotherFolder)
{
    fs::create_directories(work + "/outer");
    fs::create_directories(work + "/inner");
    for (const char* name : {"b.plist", "a.plist", "\xFF\xFE.plist", "z.txt"})
        WriteText(work + "/outer/" + name, "");
    WriteText(work + "/inner/c.plist", "");
    static std::vector<std::string> told;
    static std::vector<std::string> innerNames;
    static std::string innerFolder;
    told.clear();
    innerNames.clear();
    innerFolder = work + "/inner";
    unlistedNameHOOK = [](const std::string&, const char* diskName) {
        told.push_back(diskName);
        Array<std::string> inner;
        CountFilesInDirectory(innerFolder, "plist", &inner, 1);
        for (UInt32 i = 0; i < inner.Size(); ++i)
            innerNames.push_back(inner[i]);
    };
    Array<std::string> list;
    const SInt64 count = CountFilesInDirectory(work + "/outer", "plist", &list, 0);
    unlistedNameHOOK = nullptr;
    EXPECT_EQ(count, 2);
    ASSERT_EQ(list.Size(), 2u);
    EXPECT_EQ(list[0], "a");
    EXPECT_EQ(list[1], "b");
    EXPECT_EQ(told, std::vector<std::string>{"\xFF\xFE.plist"});
    EXPECT_EQ(innerNames, std::vector<std::string>{"c.plist"});
}

// More names than a 16-bit count holds: every one counted and listed in
// order (the names are links to one empty file, so the folder is quick to make).
TEST_F(FilesTest, AListingOfMoreThan32767FilesCountsAndListsEveryOne)
{
    constexpr int kFiles = 33000;
    const std::string folder = work + "/many";
    fs::create_directories(folder);
    WriteText(work + "/empty", "");
    for (int i = 0; i < kFiles; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/L%05d.plist", i);
        ASSERT_EQ(link((work + "/empty").c_str(), (folder + name).c_str()), 0) << name;
    }
    WriteText(folder + "/other.txt", "");

    Array<std::string> list;
    EXPECT_EQ(CountFilesInDirectory(folder, "plist", &list, 0), kFiles);
    ASSERT_EQ(list.Size(), UInt32(kFiles));
    EXPECT_EQ(list[0], "L00000");
    EXPECT_EQ(list[32767], "L32767");
    EXPECT_EQ(list[kFiles - 1], "L32999");
    EXPECT_EQ(CountFilesInDirectory(folder, "", nullptr, 1), kFiles + 3) << "with other.txt, . and ..";
}

TEST_F(FilesTest, FolderLookUpAndCreation)
{
    UInt8 created = 9;
    std::string made = GetNewDirectory("Levels", work, &created);
    EXPECT_EQ(made, work + "/Levels");
    EXPECT_EQ(created, 1);
    EXPECT_EQ(Mode(made), 0700u);
    EXPECT_EQ(GetNewDirectory("Levels", work, &created), made);
    EXPECT_EQ(created, 0);
    EXPECT_EQ(GetDirectory("Levels", work), made);
    EXPECT_EQ(GetDirectory("Nothing", work), "");
    EXPECT_EQ(GetNewDirectory("Levels", work + "/missing", &created), "");
    WriteText(work + "/plain", "");
    EXPECT_EQ(GetNewDirectory("plain", work, nullptr), "");
    EXPECT_TRUE(FileExistsInDirectory("Levels", work)); // a folder counts as existing
}

// ---- The one save path ------------------------------------------------------------

TEST_F(FilesTest, SaveReplacesTheFileOnlyWhenClosed)
{
    const std::string target = work + "/Level.plist";
    WriteText(target, "old contents");
    chmod(target.c_str(), 0640);

    FILE* f = OpenFileInDirectory("Level.plist", work, "wb");
    ASSERT_NE(f, nullptr);
    fputs("new contents", f);
    fflush(f);
    EXPECT_EQ(ReadText(target), "old contents"); // nothing destroyed before the close
    EXPECT_EQ(CloseFile(&f), 0);
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(ReadText(target), "new contents");
    EXPECT_EQ(Mode(target), 0640u);
    EXPECT_EQ(Entries(work), std::vector<std::string>{"Level.plist"}); // no temporary file left

    // Appending keeps the old contents through the same path.
    f = OpenFile(target.c_str(), "ab");
    ASSERT_NE(f, nullptr);
    fputs("+", f);
    EXPECT_EQ(CloseFile(&f), 0);
    EXPECT_EQ(ReadText(target), "new contents+");

    // The longest name a folder can hold still saves.
    std::string longest = std::string(249, 'n') + ".plist";
    f = OpenFileInDirectory(longest.c_str(), work, "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(CloseFile(&f), 0);
    EXPECT_TRUE(Exists(work + "/" + longest));

    // Reading is a plain stream.
    f = OpenFile(target.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fgetc(f), 'n');
    EXPECT_EQ(CloseFile(&f), 0);
    EXPECT_EQ(CloseFile(&f), -1);
    EXPECT_EQ(CloseFile(static_cast<FILE**>(nullptr)), -1);
}

TEST_F(FilesTest, FailedSaveKeepsTheOldFileAndReportsIt)
{
    const std::string target = work + "/Level.plist";
    WriteText(target, "old contents");

    // A write that fails part-way, as on a full disk: the process may not
    // write files past 4 KB.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    FILE* f = OpenFileInDirectory("Level.plist", work, "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string big(64 * 1024, 'x');
    fwrite(big.data(), 1, big.size(), f);
    SInt16 result = CloseFile(&f);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, SIG_DFL);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(ReadText(target), "old contents");
    EXPECT_EQ(Entries(work), std::vector<std::string>{"Level.plist"});

    // A stream whose error flag is set is never put in place either.
    f = OpenFileInDirectory("Level.plist", work, "wb");
    ASSERT_NE(f, nullptr);
    fputs("half", f);
    EXPECT_EQ(fgetc(f), EOF); // reading a write-only stream fails and marks it
    ASSERT_TRUE(ferror(f));
    EXPECT_EQ(CloseFile(&f), -1);
    EXPECT_EQ(ReadText(target), "old contents");

    // The folder vanished before the close: nothing to rename into.
    fs::create_directories(work + "/sub");
    f = OpenFileInDirectory("New.plist", work + "/sub", "wb");
    ASSERT_NE(f, nullptr);
    fs::remove_all(work + "/sub");
    EXPECT_EQ(CloseFile(&f), -1);
}

// What was read of a file is what a save may replace: one changed since (by
// another program) is put to the save check, and a save refused there keeps it.
TEST_F(FilesTest, ASaveOverAFileChangedSinceItWasReadIsPutToTheCheck)
{
    static std::vector<std::pair<std::string, bool>> asked;
    static bool allow;
    asked.clear();
    saveCheckHOOK = [](const std::string& target, bool changed) {
        asked.emplace_back(target, changed);
        return allow;
    };
    const std::string target = work + "/Level.plist";
    auto save = [&](const char* text) { return SaveText(target, text); };
    WriteText(target, "mine");
    ReadThrough(target);
    allow = false;
    // Same size, same second: only the inode or the nanoseconds tell.
    WriteText(target + ".other", "them");
    fs::rename(target + ".other", target);
    errno = 0;
    EXPECT_EQ(save("ours"), -1);
    EXPECT_EQ(errno, ECANCELED);
    EXPECT_EQ(ReadText(target), "them");
    EXPECT_EQ(Entries(work), std::vector<std::string>{"Level.plist"});
    allow = true;
    EXPECT_EQ(save("ours"), 0);
    EXPECT_EQ(save("ours again"), 0) << "what this program wrote is what it knows";
    EXPECT_EQ(asked,
              (std::vector<std::pair<std::string, bool>>{{target, true}, {target, true}, {target, false}}));

    // A look that is not a read, a file moved by this program, a file gone.
    asked.clear();
    WriteText(target, "theirs");
    {
        UnrecordedReads look;
        ReadThrough(target);
    }
    EXPECT_EQ(save("x"), 0);
    ReadThrough(target);
    ASSERT_EQ(RenameNoReplace(target.c_str(), (work + "/Moved.plist").c_str()), noErr);
    EXPECT_EQ(SaveText(work + "/Moved.plist", ""), 0);
    ReadThrough(work + "/Moved.plist");
    fs::remove(work + "/Moved.plist");
    EXPECT_EQ(SaveText(work + "/Moved.plist", ""), 0);
    EXPECT_EQ(asked, (std::vector<std::pair<std::string, bool>>{
                         {target, true}, {work + "/Moved.plist", false}, {work + "/Moved.plist", false}}));
    saveCheckHOOK = nullptr;
}

// What another program did to a file since it was read: a rewrite counts even
// when it puts the times back (as `rsync --inplace -t` and `touch -r` leave
// it); a touch or a copy of the same bytes does not, for there is nothing to
// lose.
TEST_F(FilesTest, OnlyAChangeOfTheBytesCountsAsChangedOnDisk)
{
    RecordChangedAsks();
    const std::string target = work + "/Level.plist";
    // Rewrites the file in place (same inode), then gives it back its times.
    auto rewriteKeepingTimes = [&](const char* text) {
        struct stat st;
        ASSERT_EQ(stat(target.c_str(), &st), 0);
        const int fd = open(target.c_str(), O_WRONLY | O_TRUNC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, text, std::strlen(text)), ssize_t(std::strlen(text)));
        close(fd);
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ASSERT_EQ(utimensat(AT_FDCWD, target.c_str(), times, 0), 0);
    };
    auto touchLater = [&] {
        struct stat st;
        ASSERT_EQ(stat(target.c_str(), &st), 0);
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        times[1].tv_sec += 7;
        ASSERT_EQ(utimensat(AT_FDCWD, target.c_str(), times, 0), 0);
    };
    struct Case
    {
        const char* what;
        std::function<void()> change;
        bool changed;
    } cases[] = {
        {"rewritten in place, its times put back", [&] { rewriteKeepingTimes("them!"); }, true},
        {"rewritten with as many bytes, then touched",
         [&] {
             rewriteKeepingTimes("them!");
             touchLater();
         },
         true},
        {"grown", [&] { rewriteKeepingTimes("mine and theirs"); }, true},
        {"touched", touchLater, false},
        {"its mode changed", [&] { fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write); },
         false},
        {"replaced by a copy of the same bytes",
         [&] {
             WriteText(target + ".copy", "mine!");
             fs::rename(target + ".copy", target);
         },
         false},
        {"rewritten with the same bytes, its times put back", [&] { rewriteKeepingTimes("mine!"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteText(target, "mine!");
        ReadThrough(target);
        c.change();
        changedASKED.clear();
        EXPECT_EQ(SaveText(target, "ours"), 0);
        EXPECT_EQ(changedASKED, std::vector<bool>{c.changed});
    }
    saveCheckHOOK = nullptr;
}

// A reader that keeps its own states (a pass over every level) neither
// hides another program's change from the rest of the program nor is asked
// about it when it saves what it has just read itself.
TEST_F(FilesTest, AReaderWithItsOwnStatesLeavesWhatTheOthersSawAsItWas)
{
    RecordChangedAsks();
    const std::string target = work + "/Level.plist";
    WriteText(target, "mine");
    ReadThrough(target);
    WriteText(target, "theirs");
    {
        SeparateFileStates pass;
        ReadThrough(target);
        EXPECT_EQ(SaveText(target, "the pass's"), 0);
    }
    EXPECT_EQ(SaveText(target, "mine again"), 0);
    EXPECT_EQ(changedASKED, (std::vector<bool>{false, true}))
        << "the pass saved what it read; the window did not";
    saveCheckHOOK = nullptr;
}

// A failed save leaves its reason in errno, and the reason reads as plain words.
TEST_F(FilesTest, AFailedSaveGivesItsReason)
{
    const std::string target = work + "/Level.plist";
    saveFailHOOK = [](const std::string&) { return true; };
    FILE* f = OpenFile(target.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    errno = 0;
    EXPECT_EQ(CloseFile(&f), -1);
    saveFailHOOK = nullptr;
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(OpenFile((work + "/gone/Level.plist").c_str(), "wb"), nullptr);
    EXPECT_EQ(errno, ENOENT);
    saveRefusedHOOK = [](const std::string&) { return EROFS; };
    EXPECT_EQ(OpenFile(target.c_str(), "wb"), nullptr);
    EXPECT_EQ(errno, EROFS);
    saveRefusedHOOK = nullptr;
    EXPECT_FALSE(Exists(target));
    for (const auto& [error, words] :
         std::vector<std::pair<int, std::string>>{{ENOSPC, "the disk is full"},
                                                  {EROFS, "the disk is read-only"},
                                                  {EACCES, "you do not have permission to change it"},
                                                  {ENOENT, "its folder is no longer there"},
                                                  {EMLINK, "too many links"}})
        EXPECT_EQ(FileErrorText(error), words);
}

// A save is whole only once its folder is synced too: a folder whose sync
// the disk refuses fails the save with the disk's reason, though the new
// file stands in its place (a crash may yet lose its name), and no
// temporary file is left.
TEST_F(FilesTest, ASaveWhoseFolderCannotBeSyncedFails)
{
    const std::string target = work + "/Level.plist";
    WriteText(target, "before");
    folderSyncFailHOOK = [](const std::string&) { return true; };
    FILE* f = OpenFile(target.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_GE(std::fputs("after", f), 0);
    errno = 0;
    EXPECT_EQ(CloseFile(&f), -1);
    folderSyncFailHOOK = nullptr;
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(ReadText(target), "after");
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(work))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"Level.plist"});
}

TEST_F(FilesTest, SaveRefusesFoldersAndReadOnlyFiles)
{
    fs::create_directories(work + "/folder");
    EXPECT_EQ(OpenFileInDirectory("folder", work, "wb"), nullptr);
    if (geteuid() != 0) {
        WriteText(work + "/locked", "locked");
        chmod((work + "/locked").c_str(), 0444);
        EXPECT_EQ(OpenFileInDirectory("locked", work, "wb"), nullptr);
        EXPECT_EQ(ReadText(work + "/locked"), "locked");
    }
    EXPECT_EQ(OpenFileInDirectory("missing", work, "r+b"), nullptr);
    EXPECT_FALSE(Exists(work + "/missing"));
}

TEST_F(FilesTest, SaveThroughALinkReplacesTheFileItLeadsTo)
{
    WriteText(work + "/real.plist", "old");
    fs::create_symlink(work + "/real.plist", work + "/link.plist");
    FILE* f = OpenFile((work + "/link.plist").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("new", f);
    EXPECT_EQ(CloseFile(&f), 0);
    EXPECT_TRUE(fs::is_symlink(work + "/link.plist"));
    EXPECT_EQ(ReadText(work + "/real.plist"), "new");
}

TEST_F(FilesTest, DeleteRemovesFilesAndEmptyFolders)
{
    WriteText(work + "/f", "");
    fs::create_directories(work + "/empty");
    fs::create_directories(work + "/full/x");
    EXPECT_EQ(DeleteFileInDirectory("f", work), 0);
    EXPECT_EQ(DeleteFileAtPath((work + "/empty").c_str()), 0);
    EXPECT_EQ(DeleteFileInDirectory("full", work), -1);
    EXPECT_EQ(DeleteFileInDirectory("f", work), -1);
    EXPECT_EQ(Entries(work), std::vector<std::string>{"full"});
}

} // namespace

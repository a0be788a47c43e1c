// The changed-on-disk question at a level's save: asked for every real change
// another program made, times put back or not, and never for a touch; a save
// waiting on it keeps its temporary while a second editor opens the file.
#include "editor/ondisk/OnDiskKit.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <functional>

namespace editortest {
namespace {

std::string ChangedOnDiskQuestion(const std::string& file)
{
    return "\"" + file + "\" was changed on disk since you opened it. Replace it with your version?";
}

// Writes `bytes` into the file in place (its inode kept) and gives it back
// the times it had, as `rsync --inplace -t` or an edit followed by `touch -r` does.
void RewriteKeepingTimes(const std::string& path, const std::string& bytes)
{
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    close(fd);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Past the first 64 KiB a file's hash reads in one block.
constexpr size_t kLargeGap = 80 * 1024;

// The level's bytes with one byte of layout changed: as long, not the same.
std::string Edited(std::string bytes)
{
    const size_t tab = bytes.find('\t');
    EXPECT_NE(tab, std::string::npos);
    if (tab != std::string::npos) bytes[tab] = ' ';
    return bytes;
}

// The level's bytes made large: more than a block of the hash's reading
// between two of its values, where the layout allows any space.
std::string Large(std::string bytes)
{
    const size_t tab = bytes.find('\t');
    EXPECT_NE(tab, std::string::npos);
    if (tab != std::string::npos) bytes.insert(tab, std::string(kLargeGap, '\t'));
    return bytes;
}

TEST_F(OnDisk, EveryRealChangeIsAskedAboutAndATouchIsNot)
{
    struct Case
    {
        const char* what;
        std::function<void(const std::string&)> change;
        bool asks;
        bool large = false; // the level made larger than the hash's first block before it is opened
    } cases[] = {
        {"rewritten in place, its time put back (rsync --inplace -t, touch -r)",
         [](const std::string& path) { RewriteKeepingTimes(path, Edited(ReadFile(path))); }, true},
        {"a large level rewritten in place past its first 64 KiB, its size and time kept",
         [](const std::string& path) {
             std::string bytes = ReadFile(path);
             ASSERT_GT(bytes.size(), kLargeGap);
             ASSERT_EQ(bytes[kLargeGap - 8], '\t');
             bytes[kLargeGap - 8] = ' ';
             RewriteKeepingTimes(path, bytes);
         },
         true, true},
        {"touched, its bytes the same",
         [](const std::string& path) {
             struct stat st;
             ASSERT_EQ(stat(path.c_str(), &st), 0);
             struct timespec times[2] = {st.st_atim, st.st_mtim};
             times[1].tv_sec += 60;
             ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.large) WriteFile(GardenPath(), Large(ReadFile(GardenPath())));
        ASSERT_TRUE(Menu_OpenLevelsFile(kSampleStem));
        ASSERT_NE(OpenLevelWindow("Garden Path"), nullptr);
        c.change(GardenPath());
        const std::string theirs = ReadFile(GardenPath());
        NQP_ResponderClear();
        Stamp(4, 55);
        // Cancel is the question's default: asked, their file stays.
        ReturnKey();
        const OSType saved = Menu_SaveLevel(false, false);
        EXPECT_EQ(DialogsSaying(ChangedOnDiskQuestion("Garden Path.plist")), c.asks ? 1 : 0);
        if (c.asks) {
            EXPECT_NE(saved, FourCC("ok  "));
            EXPECT_EQ(ReadFile(GardenPath()), theirs);
        } else {
            EXPECT_EQ(saved, FourCC("ok  "));
            UInt16 piece = 0;
            EXPECT_TRUE(ReadsUnder(GardenPath(), "", &piece, 4));
            EXPECT_EQ(piece, 55);
        }
        NQP_ResponderClear();
        CloseAllLevelWindows();
        CloseLevelsFile();
        SetUp();
    }
}

// Run while the first editor's question is up: a second editor opens the file.
SecondEditor* opener = nullptr;
void OpenInTheSecondEditor(NQPWindow*)
{
    opener->Start("open Sample Adventure anyway;signal opened;quit");
    EXPECT_TRUE(opener->WaitFor("opened")) << opener->Dialogs();
    EXPECT_EQ(opener->Finish(), 0) << opener->Dialogs();
}

TEST_F(OnDisk, ASaveWaitingOnTheQuestionKeepsItsTemporaryThroughASecondEditorsOpen)
{
    ASSERT_TRUE(Menu_OpenLevelsFile(kSampleStem));
    ASSERT_NE(OpenLevelWindow("Garden Path"), nullptr);
    RewriteKeepingTimes(GardenPath(), Edited(ReadFile(GardenPath())));
    SecondEditor second;
    opener = &second;
    NQP_ResponderClear();
    Stamp(4, 55);
    NQPResponse call;
    call.kind = kNQPRespondCall;
    call.proc = OpenInTheSecondEditor;
    NQP_ResponderQueue(call);
    Press("ok  ");
    EXPECT_EQ(Menu_SaveLevel(false, false), FourCC("ok  ")) << ::testing::PrintToString(DialogTexts());
    opener = nullptr;
    EXPECT_EQ(second.Results(), "open 1\n");
    EXPECT_EQ(DialogsSaying(ChangedOnDiskQuestion("Garden Path.plist")), 1);
    EXPECT_EQ(DialogsSaying("could not be saved"), 0);
    UInt16 piece = 0;
    EXPECT_TRUE(ReadsUnder(GardenPath(), "", &piece, 4));
    EXPECT_EQ(piece, 55);
    for (const std::string& name : Entries(LevelsFilePath(kSampleStem)))
        EXPECT_FALSE(IsSaveTempName(name)) << name << " is left";
}

} // namespace
} // namespace editortest

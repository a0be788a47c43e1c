// Program utilities without a window: the time counter, fixed-point geometry,
// running applications found by signature, and files on the desktop.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "NQ_FileClass.h"
#include "NQ_Globals.h"
#include "NQ_MathUtils.h"
#include "NQ_PLISTs.h"
#include "NQ_ProgramUtils.h"
#include "NQ_TextUtils.h"

// Checks engine utilities against known answers: tick waits, distances and angles, the search for
// running programs, and export and import of text and plists. Tests that touch the disk work in a
// Scratch folder, which DesktopFiles puts in place of the global desktopFOLD for the length of a
// test. The running-app test builds a small bundle there and starts a real process from it.
// environ is declared here so that this process can inherit our environment.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// A fresh folder, removed at the end.
struct Scratch
{
    // Canonical, so that it compares as text with paths the engine reports; empty if no folder
    // could be made.
    std::string path;
    Scratch()
    {
        std::string pattern = (fs::temp_directory_path() / "nqutil.XXXXXX").string();
        // mkdtemp replaces the X's in place, so pattern already holds the real name when canonical
        // reads it.
        path = mkdtemp(pattern.data()) ? fs::canonical(pattern).string() : std::string();
    }
    ~Scratch()
    {
        // The error_code form reports a failure instead of throwing, which a destructor must not
        // let out.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// A missing file reads as an empty string, so a comparison with expected text fails without an
// exception.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

TEST(TimeCounter, WaitTimeWaitsItsTicks)
{
    CheckMainDate();
    // Read before the count starts: a tick may pass between the two.
    const UInt32 start = TickCount();
    StartTime();
    WaitTime(3);
    // The unsigned subtraction gives the right number of ticks even if the counter wraps past zero
    // in between.
    EXPECT_GE(TickCount() - start, 3u);
    EXPECT_GE(DelayTime(), 3u);
    StartTime();
    // The restart drops the three ticks waited before; the limit of 1 below allows for a tick
    // boundary falling between the calls.
    WaitTime(0);
    EXPECT_LE(DelayTime(), 1u) << "nothing to wait for";
}

TEST(FixedGeometry, DistancesAndAnglesOfKnownPoints)
{
    // Angles start at +h and grow toward +v, so (0,10) is 90 and (0,-10) is 270. Distances round
    // to the nearest whole: (1,2) is 2.24 and gives 2, (2,3) is 3.61 and gives 4. Equal points
    // give 0 for both. In the last case both differences are 60000, so the sum of squares, 7.2
    // billion, does not fit in 32 bits.
    struct Case
    {
        SInt32 h1, v1, h2, v2;
        SInt32 distance;
        SInt16 angle;
    } cases[] = {
        {0, 0, 10, 0, 10, 0},      {0, 0, 0, 10, 10, 90},
        {0, 0, -10, 0, 10, 180},   {0, 0, 0, -10, 10, 270},
        {0, 0, 10, 10, 14, 45},    {0, 0, -10, 10, 14, 135},
        {0, 0, -10, -10, 14, 225}, {0, 0, 10, -10, 14, 315},
        {5, 5, 8, 9, 5, 53},       {0, 0, 1, 2, 2, 63},
        {0, 0, 2, 3, 4, 56},       {0, 0, 100, -1, 100, 359},
        {3, 3, 3, 3, 0, 0},        {-30000, -30000, 30000, 30000, 84853, 45},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DistFromCoords(c.h1, c.v1, c.h2, c.v2), c.distance)
            << c.h1 << "," << c.v1 << " to " << c.h2 << "," << c.v2;
        EXPECT_EQ(AngleFromCoords(c.h1, c.v1, c.h2, c.v2), c.angle)
            << c.h1 << "," << c.v1 << " to " << c.h2 << "," << c.v2;
    }
    // Point lists v before h, so {4, 3} is 4 along v and 3 along h.
    EXPECT_EQ(DistFromPoints(Point{0, 0}, Point{4, 3}), 5);
    EXPECT_EQ(AngleFromPoints(Point{0, 0}, Point{4, 0}), 90);
}

TEST(FixedGeometry, AnglesAreTheNearestWholeDegree)
{
    for (SInt32 v = -25; v <= 25; v++)
        for (SInt32 h = -25; h <= 25; h++) {
            // The origin has no direction to compare.
            if (h == 0 && v == 0) continue;
            const double exact = AngleFromCoords_Slow(0, 0, float(h), float(v));
            const double fraction = exact - std::floor(exact);
            if (std::fabs(fraction - 0.5) < 0.01) continue; // a tie either way is right
            // For h 1, v 2 the exact angle is about 63.43, so 63 is wanted. The remainder keeps a
            // value rounded up to 360 as 0.
            const SInt16 want = SInt16(std::lround(exact) % 360);
            ASSERT_EQ(AngleFromCoords(0, 0, h, v), want) << h << "," << v << " is " << exact;
        }
}

TEST(FixedGeometry, RotatedPointsComeBackAsTheirAngleAndRadius)
{
    // Off the origin and with unequal coordinates, so that ignoring the centre or swapping v and h
    // shows up.
    const Point centre{-40, 70};
    for (SInt16 degrees = -360; degrees < 720; degrees++) {
        Point p{};
        RotatePoint(&p, centre, degrees, 100);
        // In C++ the remainder keeps the sign: -90 stays -90, becomes 270 after adding 360, and
        // the second remainder brings 360 back to 0.
        const SInt16 turned = SInt16(((degrees % 360) + 360) % 360);
        ASSERT_EQ(AngleFromPoints(centre, p), turned) << degrees;
        // The point has whole coordinates, so its distance from the centre can differ slightly
        // from 100.
        ASSERT_LE(std::abs(DistFromPoints(centre, p) - 100), 1) << degrees;
    }
    Point p{};
    RotatePoint(&p, centre, 90, 50);
    EXPECT_EQ(p.h, centre.h);
    EXPECT_EQ(p.v, centre.v + 50);
}

TEST(RunningApps, FoundByTheCreatorOfTheirBundle)
{
    Scratch scratch;
    const std::string app = scratch.path + "/Waiter.app";
    fs::create_directories(app + "/Contents/MacOS");
    {
        PlistTag info;
        info.NewString("CFBundlePackageType", "APPL");
        info.NewString("CFBundleSignature", "Wt9q");
        FILE* f = std::fopen((app + "/Contents/Info.plist").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(info.SaveFile(f), 0);
        // Closing writes out what stdio still buffers, so the plist is complete before the search
        // starts.
        std::fclose(f);
        info.DeleteChildren();
    }
    // A program of its own inside the bundle, so that the process's executable lies there.
    const std::string exe = app + "/Contents/MacOS/Waiter";
    fs::copy_file("/bin/sleep", exe);
    fs::permissions(exe, fs::perms::owner_all);

    ProcessSerialNumber psn{};
    FSRef found{};
    EXPECT_EQ(FindRunningAppBySignature(0, FourCC("Wt9q"), &psn, &found), -600) << "not running yet";

    // Ten minutes of sleep outlasts the one-minute search below, so the process cannot end by
    // itself before it is found.
    char arg0[] = "Waiter", arg1[] = "600";
    char* argv[] = {arg0, arg1, nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, environ), 0);
    // The process shows its own executable once it has started it, however
    // long a loaded machine takes to start it; only a minute gives up.
    OSErr err = -600;
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
         err != noErr && std::chrono::steady_clock::now() < until;) {
        err = FindRunningAppBySignature(0, FourCC("Wt9q"), &psn, &found);
        if (err != noErr) usleep(5000);
    }
    EXPECT_EQ(err, noErr);
    EXPECT_EQ(psn.lowLongOfPSN, UInt32(pid));
    // The reference names the bundle folder, not the executable inside it.
    EXPECT_EQ(PathOfFSRef(&found), app);
    EXPECT_EQ(FindOtherRunningApp(0, FourCC("Wt9q"), nullptr), SInt32(pid));
    EXPECT_EQ(FindRunningAppBySignature(FourCC("Wt9x"), FourCC("Wt9x"), nullptr, nullptr), -600);
    EXPECT_EQ(FindRunningAppBySignature(0, 0, nullptr, nullptr), -600) << "zero codes match nothing";

    // The sleeper has to be killed and then collected with waitpid, or it would stay behind as a
    // zombie until this program ends.
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
}

// gtest makes a new fixture object per test, so a test starts with an empty desktop. The folder is
// created before SetUp and removed after TearDown, hence desktopFOLD does not point at a deleted
// folder in between.
class DesktopFiles : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        saved = desktopFOLD;
        desktopFOLD = FileClassOfPath(desktop.path.c_str());
    }
    void TearDown() override { desktopFOLD = saved; }
    Scratch desktop;
    FileClass saved;
};

TEST_F(DesktopFiles, ExportsNeverReplaceAnOldFile)
{
    TextBuffer text;
    text.Init(64);
    // The octal escape is the length byte of a Pascal string; it does not reach the file.
    text.WriteText(reinterpret_cast<const unsigned char*>("\005first"));
    ASSERT_EQ(text.ExportFile("Report"), 0);
    EXPECT_EQ(ReadText(desktop.path + "/Report.plist"), "first");

    TextBuffer second;
    second.Init(64);
    second.WriteText(reinterpret_cast<const unsigned char*>("\006second"));
    ASSERT_EQ(second.ExportFile("Report"), 0);
    EXPECT_EQ(ReadText(desktop.path + "/Report.plist"), "first") << "the old file stays";
    EXPECT_EQ(ReadText(desktop.path + "/Report 2.plist"), "second");

    PlistTag tree;
    tree.NewString("Level", "Mill Race");
    // Plists and plain texts share one numbering, so this third export under the same name becomes
    // number 3.
    ASSERT_EQ(tree.ExportFile("Report"), 0);
    EXPECT_NE(ReadText(desktop.path + "/Report 3.plist").find("Mill Race"), std::string::npos);
    tree.DeleteChildren();

    testing::internal::CaptureStderr();
    EXPECT_EQ(text.ExportFile("a/b"), -1) << "a name that is not one item";
    fs::permissions(desktop.path, fs::perms::owner_read | fs::perms::owner_exec);
    const bool readOnly = access(desktop.path.c_str(), W_OK) != 0; // not so for a privileged user
    const short locked = text.ExportFile("Locked");
    // Write permission must be back before Scratch removes the folder.
    fs::permissions(desktop.path, fs::perms::owner_all);
    const std::string said = testing::internal::GetCapturedStderr();
    if (readOnly) {
        EXPECT_EQ(locked, -1);
    }
    // Expected even when the folder stayed writable for us; the refused name "a/b" has to produce
    // the message then.
    EXPECT_NE(said.find("Unable to create an output file."), std::string::npos);
}

TEST_F(DesktopFiles, ImportReadsVersionPlist)
{
    PlistTag tree;
    testing::internal::CaptureStderr();
    EXPECT_EQ(tree.ImportFile(), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Couldn't find the specified plist file."),
              std::string::npos);

    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // import reads it.
    std::ofstream(desktop.path + "/version.plist") << "no property list here";
    testing::internal::CaptureStderr();
    EXPECT_EQ(tree.ImportFile(), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Couldn't open the specified plist file."),
              std::string::npos);

    PlistTag version;
    version.NewString("Version", "1.2");
    FILE* f = std::fopen((desktop.path + "/version.plist").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    version.SaveFile(f);
    std::fclose(f);
    version.DeleteChildren();
    ASSERT_EQ(tree.ImportFile(), 0);
    Str255 value;
    // An assertion that stops the test, since value holds nothing readable if the key is not
    // found.
    ASSERT_TRUE(tree.GetString255("Version", value, 0));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(value + 1), value[0]), "1.2");
    tree.DeleteChildren();
}

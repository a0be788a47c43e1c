// Protocol handlers in the desktop's mimeapps.list, the open-URL event, and
// asking another application to quit.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "NQ_Globals.h"
#include "NQ_Launcher.h"
#include "NQ_PLISTs.h"
#include "NQ_StringUtils.h"
#include "NQP_AppleEvents.h"

// Runs the launcher's calls against throwaway folders, hand-built events and a real child process,
// so the user's own settings stay out of it. The protocol tests share a fixture that points the
// XDG variables into a temporary tree; they then call the set, get and remove functions and
// compare the resulting list file byte for byte. MakeApp supplies bundles with a known signature,
// both for the creator lookup behind a desktop entry and for finding a running process. The event
// test needs no files: it builds events and reads their fields back.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// A file that can't be opened gives an empty string, so a missing list shows up as a failed
// comparison and not as an exception.
std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Converts a Pascal string: the first byte is the length and the characters follow without a
// terminator. A 6 followed by "waiter" gives the six characters from p + 1.
std::string Text(const unsigned char* p)
{
    return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

// An environment variable set for one test and restored after it.
class EnvVar
{
  public:
    EnvVar(const char* name, const std::string& value) : name(name)
    {
        // The old value is copied before setenv, because the pointer from getenv may not survive a
        // change to the environment.
        const char* old = std::getenv(name);
        had = old != nullptr;
        if (had) saved = old;
        setenv(name, value.c_str(), 1);
    }
    ~EnvVar()
    {
        // A variable that was unset is removed again and not left empty; the flag keeps these two
        // cases apart.
        if (had)
            setenv(name, saved.c_str(), 1);
        else
            unsetenv(name);
    }

  private:
    // Only the pointer is kept, so the name must outlive the object. The fixture passes string
    // literals.
    const char* name;
    std::string saved;
    bool had = false;
};

// A "*.app" folder whose Info.plist carries the signature, with a copy of a
// small program inside so that its process runs from the bundle.
std::string MakeApp(const std::string& folder, const char* name, const char* signature)
{
    const std::string app = folder + "/" + name + ".app";
    fs::create_directories(app + "/Contents/MacOS");
    PlistTag info;
    info.NewString("CFBundlePackageType", "APPL");
    info.NewString("CFBundleSignature", signature);
    FILE* f = std::fopen((app + "/Contents/Info.plist").c_str(), "wb");
    info.SaveFile(f);
    std::fclose(f);
    info.DeleteChildren();
    // The program file bears the bundle's name, so "Waiter" ends up at
    // Waiter.app/Contents/MacOS/Waiter.
    const std::string exe = app + "/Contents/MacOS/" + name;
    fs::copy_file("/bin/sleep", exe);
    fs::permissions(exe, fs::perms::owner_all);
    return app;
}

class ProtocolHelpers : public ::testing::Test
{
  protected:
    ProtocolHelpers()
        : root(MakeRoot()), config("XDG_CONFIG_HOME", root + "/config"),
          data("XDG_DATA_HOME", root + "/data"), dirs("XDG_DATA_DIRS", root + "/system")
    {
    }
    ~ProtocolHelpers() override
    {
        // The tree goes first, while the variables still point into it; the members restore the
        // environment afterwards. The error code overload keeps a failed removal from throwing out
        // of a destructor.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    void SetUp() override
    {
        const std::string app = MakeApp(root, "Waiter", "Wt9q");
        fs::create_directories(root + "/data/applications");
        fs::create_directories(root + "/system/applications");
        // One entry lies in the user's data folder and the other in the system one, so tests
        // naming both cover both places. The Exec path is quoted, and %u stands for the URL.
        std::ofstream(root + "/data/applications/waiter.desktop")
            << "[Desktop Entry]\nType=Application\nName=Waiter\nExec=\"" << app
            << "/Contents/MacOS/Waiter\" %u\n";
        std::ofstream(root + "/system/applications/viewer.desktop")
            << "[Desktop Entry]\nType=Application\nName=Viewer\nExec=/usr/bin/true %u\n";
    }
    static std::string MakeRoot()
    {
        // mkdtemp replaces the X characters in place, hence the writable buffer. The canonical
        // path has symbolic links resolved.
        std::string pattern = (fs::temp_directory_path() / "nqproto.XXXXXX").string();
        return mkdtemp(pattern.data()) ? fs::canonical(pattern).string() : std::string();
    }
    std::string List() const { return root + "/config/mimeapps.list"; }

    // Must stay declared before the EnvVar members: members are initialised in declaration order,
    // and their values are built from root.
    std::string root;
    EnvVar config, data, dirs;
};

} // namespace

TEST_F(ProtocolHelpers, SetGetSetAgainAndRemove)
{
    Str63 name;
    OSType creator = 0;
    EXPECT_EQ(GetProtocolHelperApp("tarnlvl", name, &creator), icPrefNotFoundErr) << "no file yet";

    // The fixture makes no config folder, so this call has to create the folder as well as the
    // file. The bare name "waiter" is stored with ".desktop" added.
    ASSERT_EQ(SetProtocolHelperApp("tarnlvl", PStr("waiter"), FourCC("Wt9q")), noErr);
    EXPECT_EQ(Read(List()), "[Default Applications]\nx-scheme-handler/tarnlvl=waiter.desktop;\n");
    ASSERT_EQ(GetProtocolHelperApp("TarnLvl", name, &creator), noErr) << "schemes ignore case";
    EXPECT_EQ(Text(name), "waiter.desktop");
    // The creator is not in the list file; it comes from the bundle that the entry's Exec line
    // points into.
    EXPECT_EQ(creator, FourCC("Wt9q"));

    // The same creator under another name: nothing is written.
    const auto written = fs::last_write_time(List());
    ASSERT_EQ(SetProtocolHelperApp("tarnlvl", PStr("viewer.desktop"), FourCC("Wt9q")), noErr);
    EXPECT_EQ(fs::last_write_time(List()), written);
    ASSERT_EQ(GetProtocolHelperApp("tarnlvl", name, &creator), noErr);
    EXPECT_EQ(Text(name), "waiter.desktop");

    // Another creator replaces it; a program outside any bundle has no signature.
    ASSERT_EQ(SetProtocolHelperApp("tarnlvl", PStr("viewer.desktop"), FourCC("View")), noErr);
    ASSERT_EQ(GetProtocolHelperApp("tarnlvl", name, &creator), noErr);
    EXPECT_EQ(Text(name), "viewer.desktop");
    // The variable still held Wt9q from the earlier call, so the question marks prove that the
    // lookup wrote a result.
    EXPECT_EQ(creator, FourCC("????"));

    EXPECT_EQ(RemoveProtocolHelper("tarnlvl"), noErr);
    EXPECT_EQ(GetProtocolHelperApp("tarnlvl", name, &creator), icPrefNotFoundErr);
    EXPECT_EQ(RemoveProtocolHelper("tarnlvl"), icPrefNotFoundErr);
}

TEST_F(ProtocolHelpers, OtherEntriesOfTheFileStay)
{
    fs::create_directories(root + "/config");
    const std::string before = "# the user's own\n[Added Associations]\ntext/plain=viewer.desktop;\n\n"
                               "[Default Applications]\nx-scheme-handler/http=viewer.desktop;\n"
                               "x-scheme-handler/tarnlvl=viewer.desktop;other.desktop;\n\n"
                               "[Removed Associations]\n";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // next call reads it.
    std::ofstream(List()) << before;

    Str63 name;
    OSType creator = 0;
    ASSERT_EQ(GetProtocolHelperApp("tarnlvl", name, &creator), noErr);
    EXPECT_EQ(Text(name), "viewer.desktop") << "the first of the list";

    ASSERT_EQ(SetProtocolHelperApp("tarnlvl", PStr("waiter"), FourCC("Wt9q")), noErr);
    std::string want = before;
    // Replaces the old line up to but not including its newline. Both old handlers give way to the
    // single new one.
    want.replace(want.find("x-scheme-handler/tarnlvl"),
                 std::string("x-scheme-handler/tarnlvl=viewer.desktop;other.desktop;").size(),
                 "x-scheme-handler/tarnlvl=waiter.desktop;");
    EXPECT_EQ(Read(List()), want);

    ASSERT_EQ(SetProtocolHelperApp("tarnftp", PStr("viewer"), FourCC("View")), noErr);
    // The search finds the newline ending the group's last entry; adding 1 puts the new line after
    // it and before the blank line.
    want.insert(want.find("\n\n[Removed") + 1, "x-scheme-handler/tarnftp=viewer.desktop;\n");
    EXPECT_EQ(Read(List()), want) << "a new key goes at the end of its group";
}

TEST_F(ProtocolHelpers, RefusedInputChangesNothing)
{
    fs::create_directories(root + "/config");
    const std::string broken = "[Default Applications]\nthis line is neither a key nor a group\n";
    std::ofstream(List()) << broken;
    Str63 name;
    OSType creator = 0;
    // One line that can't be parsed makes all three calls fail with -1, and the file keeps its
    // bytes.
    EXPECT_EQ(GetProtocolHelperApp("tarnlvl", name, &creator), -1);
    EXPECT_EQ(SetProtocolHelperApp("tarnlvl", PStr("waiter"), FourCC("Wt9q")), -1);
    EXPECT_EQ(RemoveProtocolHelper("tarnlvl"), -1);
    EXPECT_EQ(Read(List()), broken);

    // With the broken file gone, the cases below can't fail because of its contents, and the final
    // check can show that no refused call created a list.
    fs::remove(List());
    struct Case
    {
        const char* protocol;
        // Refused schemes are empty, null, contain a space or an equals sign, or start with a
        // digit. Refused names contain a slash or the list's own semicolon separator, or start
        // with a dot.
        const char* name;
    } cases[] = {{"", "waiter"},      {"two words", "waiter"},  {"x=y", "waiter"},  {"1tarn", "waiter"},
                 {nullptr, "waiter"}, {"tarnlvl", "../waiter"}, {"tarnlvl", "a;b"}, {"tarnlvl", ".hidden"}};
    for (const Case& c : cases) {
        EXPECT_EQ(SetProtocolHelperApp(c.protocol, PStr(c.name), FourCC("Wt9q")), paramErr)
            << (c.protocol ? c.protocol : "null") << " / " << c.name;
    }
    EXPECT_EQ(GetProtocolHelperApp("two words", name, &creator), paramErr);
    EXPECT_FALSE(fs::exists(List()));
}

TEST_F(ProtocolHelpers, TheProgramItselfIsNamedAfterItsProcess)
{
    Str31 savedName;
    // APPL is global state shared with other tests, so its name and creator are saved here and put
    // back after the call.
    CopyString(APPL.name, savedName);
    const OSType savedCreator = APPL.creatorCode;
    APPL.SetName("Tarn Level Editor", "");
    APPL.SetCreatorCode(FourCC("TaRn"));
    // A null name with creator 0 registers the running program. The entry takes the executable's
    // short name, not "Tarn Level Editor" set just above.
    ASSERT_EQ(SetProtocolHelperApp("tarnlvl", nullptr, 0), noErr);
    APPL.SetName(Str(savedName), "");
    APPL.SetCreatorCode(savedCreator);
    EXPECT_EQ(Read(List()), std::string("[Default Applications]\nx-scheme-handler/tarnlvl=") +
                                program_invocation_short_name + ".desktop;\n");
}

TEST(OpenURLEvent, ClassTargetAddressAndWindow)
{
    struct Case
    {
        OSType creator;
        bool byProcess;
        OSType eventClass, eventID;
    } cases[] = {{FourCC("MOS!"), false, FourCC("mos!"), FourCC("ourl")},
                 {FourCC("MOSS"), false, FourCC("WWW!"), FourCC("OURL")},
                 {FourCC("MOS!"), true, FourCC("mos!"), FourCC("ourl")}};
    for (const Case& c : cases) {
        const ProcessSerialNumber psn{0, 4242};
        NQPAppleEvent* event = nullptr;
        // The byte 8E is an accented e in Mac Roman; the event must carry it as UTF-8, the two
        // bytes C3 A9.
        ASSERT_EQ(MakeOpenURLEvent("http://example.org/caf\x8E", &event, c.creator,
                                   c.byProcess ? &psn : nullptr, 7),
                  noErr);
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(NQP_AEEventClass(event), c.eventClass);
        EXPECT_EQ(NQP_AEEventID(event), c.eventID);
        // Both start at 1 so that an expected zero has to be written by the call. A given process
        // number takes precedence: the signature is then 0 and the pid 4242.
        uint32_t signature = 1;
        int32_t pid = 1;
        NQP_AEGetTarget(event, &signature, &pid);
        EXPECT_EQ(signature, c.byProcess ? 0u : c.creator);
        EXPECT_EQ(pid, c.byProcess ? 4242 : 0);
        char text[64] = {};
        size_t size = 0;
        ASSERT_EQ(NQP_AEGetNthItem(event, 1, FourCC("utf8"), text, sizeof text, &size), 0);
        EXPECT_EQ(std::string(text, size), "http://example.org/caf\xC3\xA9");
        SInt32 window = 0;
        ASSERT_EQ(NQP_AEGetParam(event, FourCC("WIND"), FourCC("long"), &window, sizeof window, &size), 0);
        EXPECT_EQ(window, 7);
        // The caller owns the event it was given and has to dispose of it.
        NQP_AEDisposeEvent(event);
    }
    NQPAppleEvent* event = nullptr;
    EXPECT_EQ(MakeOpenURLEvent(nullptr, &event, FourCC("MOS!"), nullptr, 0), paramErr);
    EXPECT_EQ(MakeOpenURLEvent("http://example.org", nullptr, FourCC("MOS!"), nullptr, 0), paramErr);
    EXPECT_EQ(event, nullptr);
}

TEST(QuitApplication, EndsAnotherApplicationOfThatCreator)
{
    std::string pattern = (fs::temp_directory_path() / "nqquit.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string app = MakeApp(pattern, "Sleeper", "Sl7q");
    const std::string exe = app + "/Contents/MacOS/Sleeper";
    // The child sleeps for 600 seconds, far longer than the one-minute search below, so it won't
    // end by itself meanwhile.
    char arg0[] = "Sleeper", arg1[] = "600";
    char* argv[] = {arg0, arg1, nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, environ), 0);

    // A signature differing in one character, or a creator of 0, must match no process and leave
    // the child running.
    EXPECT_EQ(QuitApplicationByCreator(FourCC("Sl7x")), procNotFound);
    EXPECT_EQ(QuitApplicationByCreator(0), procNotFound);
    // Found once it has started, however long a loaded machine takes; only a minute gives up.
    OSErr err = procNotFound;
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
         err == procNotFound && std::chrono::steady_clock::now() < until;) {
        err = QuitApplicationByCreator(FourCC("Sl7q"));
        // Only "not found" is tried again, every 5 milliseconds; any other result ends the loop at
        // once.
        if (err == procNotFound) usleep(5000);
    }
    EXPECT_EQ(err, noErr);
    int status = 0;
    // Waits for the child to end and reaps it, which also yields the status showing that SIGTERM
    // ended it and not a normal exit.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    std::error_code ec;
    fs::remove_all(pattern, ec);
}

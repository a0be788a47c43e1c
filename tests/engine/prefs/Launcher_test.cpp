// Launching applications, finding the program's own process, and handing
// items and addresses to the desktop (through a replaced opener).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QUrl>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "NQ_FileClass.h"
#include "NQ_Globals.h"
#include "NQ_Launcher.h"
#include "NQ_Dialogs.h"
#include "NQP_Dialog.h"
#include "NQP_Launch.h"

namespace fs = std::filesystem;

namespace {
// RecordingOpener adds one entry per address handed to the desktop. SetUp empties the list, and
// tests that loop over cases clear it again so that they can count what a single call opened.
std::vector<std::string> opened;
// The answer RecordingOpener gives back. With false the desktop seems to refuse, which the calls
// under test report as -10814.
bool openerAnswer = true;

// Takes the place of the desktop's opener while a test runs, so no real program starts. It stores
// its own copy of the text, which the test can still compare after the call has returned.
bool RecordingOpener(const char* encodedUrl)
{
    opened.push_back(encodedUrl);
    return openerAnswer;
}

// Follows the link that Linux keeps to the running binary, so the result is a real path whatever
// the working directory or the command line was.
std::string SelfExecutable()
{
    return fs::read_symlink("/proc/self/exe").string();
}

// Despite the name, `exec` false gives a file with only read and write permission. The content is
// no program either way, so these files serve for resolving and refusing, not for running.
void MakeExecutable(const fs::path& path, bool exec)
{
    // The temporary stream closes at the end of this statement, so the content is on disk before
    // the permissions change.
    std::ofstream(path) << "data";
    fs::permissions(path, exec ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
}

// Waits (pumping the event loop) until `done` holds, however slowly a loaded
// machine gets there; a minute only if it never does.
template <class Done> bool WaitFor(Done done)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The condition is tested before the first pause, so one that already holds returns at once.
    // Pumping events is part of the wait: ended children are reaped by the event loop, and a plain
    // sleep would never see them go.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Signal 0 delivers nothing and only asks whether the process exists. A child that has ended but
// is not yet reaped still counts as existing, so ESRCH means that it has been reaped too.
bool Gone(pid_t pid)
{
    return kill(pid, 0) == -1 && errno == ESRCH;
}
} // namespace

class Launcher : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char templ[] = "/tmp/nq_launch_XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        root = templ;
        opened.clear();
        openerAnswer = true;
        NQP_SetURLOpener(RecordingOpener);
    }

    void TearDown() override
    {
        // Only a child not yet reaped is still ours: a reaped one's id may
        // already name another process.
        for (pid_t pid : started) {
            if (!NQP_IsLaunchedProcessRunning(pid)) continue;
            kill(pid, SIGKILL);
            // The kill takes effect only later. Waiting for the reaping keeps a child of this test
            // from living on into the next one.
            WaitFor([pid] { return !NQP_IsLaunchedProcessRunning(pid); });
        }
        NQP_SetURLOpener(nullptr);
        fs::remove_all(root);
    }

    // "<name>.app" whose executable is this test program, which (told by the
    // environment) only waits to be ended.
    fs::path MakeSleeperApp(const std::string& name)
    {
        fs::path app = root / (name + ".app");
        fs::create_directories(app / "Contents" / "MacOS");
        // The entry in MacOS must bear the folder's name without ".app", as in
        // Game.app/Contents/MacOS/Game, or the application does not resolve. The Wrong.app case
        // below shows that.
        fs::create_symlink(SelfExecutable(), app / "Contents" / "MacOS" / name);
        return app;
    }

    short Launch(const fs::path& path, ProcessSerialNumber* psn)
    {
        FileClass file = FileClassOfPath(path.c_str());
        // The child inherits the environment as it is at launch. The variable is removed again
        // right after the call, so programs started later by other means do not see it.
        setenv("TARN_TEST_SLEEPER", "1", 1);
        short err = LaunchApp(&file, psn);
        unsetenv("TARN_TEST_SLEEPER");
        // Only a successful launch is noted, since a failed one leaves the caller's numbers in
        // place and they name no child. A reused process is noted again, which does no harm
        // because TearDown skips ids that no longer run.
        if (err == 0 && psn) started.push_back(pid_t(psn->lowLongOfPSN));
        return err;
    }

    fs::path root;
    // Ids of the processes that TearDown must end, whether or not the test got as far as ending
    // them itself.
    std::vector<pid_t> started;
};

// Separates two refusals: -43 when the item, or the executable expected inside an application
// folder, does not exist, and -50 when something is there but cannot be run.
TEST_F(Launcher, ResolvesExecutablesAndApplicationFolders)
{
    fs::create_directories(root / "Empty.app" / "Contents" / "MacOS");
    // The entry has the expected name but is itself a folder. That gives -50, whereas Empty.app,
    // with no entry at all, gives -43.
    fs::create_directories(root / "Dir.app" / "Contents" / "MacOS" / "Dir");
    fs::create_directories(root / "Plain");
    fs::create_directories(root / "Good.app" / "Contents" / "MacOS");
    MakeExecutable(root / "Good.app" / "Contents" / "MacOS" / "Good", true);
    MakeExecutable(root / "tool", true);
    MakeExecutable(root / "notes.txt", false);
    fs::create_directories(root / "Wrong.app" / "Contents" / "MacOS");
    // The folder does hold an executable, but it is called Other and not Wrong. No other entry is
    // taken in its place, so the result is -43.
    MakeExecutable(root / "Wrong.app" / "Contents" / "MacOS" / "Other", true);

    struct Case
    {
        // Paths are passed as text so that "Good.app/" keeps its trailing slash, which must
        // resolve to the same executable as "Good.app". The empty path counts as missing.
        std::string path;
        int16_t result;
        std::string executable;
    } cases[] = {
        {(root / "missing").string(), -43, ""},
        {(root / "missing.app").string(), -43, ""},
        {(root / "Empty.app").string(), -43, ""},
        {(root / "Wrong.app").string(), -43, ""},
        {(root / "Dir.app").string(), -50, ""},
        {(root / "Plain").string(), -50, ""},
        {(root / "notes.txt").string(), -50, ""},
        {(root / "tool").string(), 0, (root / "tool").string()},
        {(root / "Good.app").string(), 0, (root / "Good.app/Contents/MacOS/Good").string()},
        {(root / "Good.app/").string(), 0, (root / "Good.app/Contents/MacOS/Good").string()},
        {"", -43, ""},
    };
    for (const Case& c : cases) {
        char out[4096] = "untouched";
        EXPECT_EQ(NQP_ResolveExecutable(c.path.c_str(), out, sizeof out), c.result) << c.path;
        if (c.result == 0) {
            // The expected path is made canonical because the result has its symbolic links
            // resolved. A temporary folder reached through a link would otherwise make equal files
            // look different.
            EXPECT_EQ(std::string(out), fs::canonical(c.executable).string()) << c.path;
        }
    }
}

TEST_F(Launcher, RefusesWhatCannotBeLaunched)
{
    fs::create_directories(root / "Empty.app" / "Contents" / "MacOS");
    MakeExecutable(root / "notes", false);
    // Recognizable values that each refusal must leave alone. The two checks at the end would
    // notice a launch that wrote to the numbers before it failed.
    ProcessSerialNumber psn{7, 7};
    EXPECT_EQ(Launch(root / "missing", &psn), -43);
    EXPECT_EQ(Launch(root / "Empty.app", &psn), -43);
    EXPECT_EQ(Launch(root / "notes", &psn), -50);
    // Calls LaunchApp directly because the Launch helper always passes the address of a real
    // FileClass.
    EXPECT_EQ(LaunchApp(nullptr, &psn), -43);
    EXPECT_EQ(psn.highLongOfPSN, 7u);
    EXPECT_EQ(psn.lowLongOfPSN, 7u);
}

TEST_F(Launcher, LaunchesOnceWhileRunningAndAgainAfterItEnds)
{
    fs::path app = MakeSleeperApp("Game");
    ProcessSerialNumber first{9, 9};
    ASSERT_EQ(Launch(app, &first), 0);
    // The low half of the serial number carries the process id and the high half is zero, so the
    // id can be used directly with kill.
    pid_t pid = pid_t(first.lowLongOfPSN);
    EXPECT_EQ(first.highLongOfPSN, 0u);
    // The sleeper runs the same binary as this test, so the ids are compared to prove that a
    // separate process was started.
    EXPECT_NE(pid, getpid());
    EXPECT_EQ(kill(pid, 0), 0);

    // The folder and its executable are the same application: no second process.
    ProcessSerialNumber again{}, inner{};
    ASSERT_EQ(Launch(app, &again), 0);
    // Names the executable inside the folder directly. The running process is recognized by what
    // the path resolves to, not by the path as given.
    ASSERT_EQ(Launch(app / "Contents" / "MacOS" / "Game", &inner), 0);
    EXPECT_EQ(again.lowLongOfPSN, first.lowLongOfPSN);
    EXPECT_EQ(inner.lowLongOfPSN, first.lowLongOfPSN);
    EXPECT_EQ(SetFrontProcess(&again), 0);

    // Once it has ended (and been reaped by the event loop) a new one starts.
    kill(pid, SIGKILL);
    // The wait must end with the child reaped, not merely dead, since an unreaped child would
    // still answer signal 0.
    EXPECT_TRUE(WaitFor([pid] { return Gone(pid); })) << "the ended child was not reaped";
    EXPECT_FALSE(NQP_IsLaunchedProcessRunning(pid));
    ProcessSerialNumber next{};
    ASSERT_EQ(Launch(app, &next), 0);
    // A different id shows that the launcher dropped the ended process and did not hand out its
    // old number again.
    EXPECT_NE(next.lowLongOfPSN, first.lowLongOfPSN);
    EXPECT_EQ(kill(pid_t(next.lowLongOfPSN), 0), 0);
}

TEST_F(Launcher, ArgumentsReachTheProgramWithoutAShell)
{
    fs::path touch = root / "touch";
    fs::copy_file("/usr/bin/touch", touch);
    fs::permissions(touch, fs::perms::owner_all);
    // One argument holding spaces, a semicolon, a command substitution and quotes. Passed on
    // untouched, it makes touch create a single file with this whole name; a shell would have
    // split and expanded it.
    const std::string name = (root / "a b;c $(echo x) 'q'").string();
    // The list holds only the arguments and ends with a null pointer. The program's own name is
    // not in it: touch takes the first entry as the file to create.
    const char* args[] = {name.c_str(), nullptr};
    int32_t pid = 0;
    // Starts as true, so the false expected below must have been written by the call.
    bool reused = true;
    ASSERT_EQ(NQP_LaunchApplication(touch.c_str(), args, &pid, &reused), 0);
    EXPECT_FALSE(reused);
    // touch must have finished before its file is looked for. This process was not started through
    // the Launch helper, so TearDown does not know of it.
    ASSERT_TRUE(WaitFor([pid] { return !NQP_IsLaunchedProcessRunning(pid); }));
    EXPECT_TRUE(fs::exists(name));
    EXPECT_FALSE(fs::exists(root / "x"));
}

TEST_F(Launcher, FindsOnlyItsOwnProcess)
{
    // The program finds itself by comparing the requested code with the one set here. APPL is
    // global, so the last line of the test sets it back to zero.
    APPL.SetCreatorCode(FourCC("TNHE"));
    ProcessSerialNumber psn{5, 5};
    ASSERT_EQ(GetProcessSerialNumber(FourCC("TNHE"), &psn), 0);
    EXPECT_EQ(psn.highLongOfPSN, 0u);
    EXPECT_EQ(psn.lowLongOfPSN, UInt32(getpid()));
    EXPECT_EQ(SetFrontProcess(&psn), 0);

    ProcessSerialNumber other{5, 5};
    // An unknown code gives -600 and leaves the numbers at 5, and so does a code of zero.
    EXPECT_EQ(GetProcessSerialNumber(FourCC("MOSS"), &other), -600);
    EXPECT_EQ(GetProcessSerialNumber(0, &other), -600);
    EXPECT_EQ(other.highLongOfPSN, 5u);
    EXPECT_EQ(other.lowLongOfPSN, 5u);
    // Process 1 exists on the system but is neither this program nor something it launched, so it
    // cannot be brought to the front.
    ProcessSerialNumber stranger{0, 1};
    EXPECT_EQ(SetFrontProcess(&stranger), -600);
    EXPECT_EQ(SetFrontProcess(nullptr), -50);
    APPL.SetCreatorCode(0);
}

TEST_F(Launcher, ScriptsRunNothing)
{
    EXPECT_EQ(InitAppleScript(), 0);
    // Its address serves as a non-null handle, so that the result being reset to null can be
    // noticed.
    int marker = 0;
    AEDesc result{FourCC("utf8"), &marker};
    EXPECT_EQ(LowRunAppleScript("beep", 4, &result), -50);
    EXPECT_EQ(result.descriptorType, typeNull);
    EXPECT_EQ(result.dataHandle, nullptr);
    EXPECT_EQ(RunAppleScript("tell application \"Finder\" to activate"), -50);
    // The first call has emptied the descriptor. It is filled again so that the second call has
    // something to clear.
    result = AEDesc{FourCC("utf8"), &marker};
    EXPECT_EQ(ExecuteAppleScriptEvent("x", 1, nullptr, &result), -50);
    EXPECT_EQ(result.dataHandle, nullptr);
    DisposeAppleScript();
    EXPECT_TRUE(opened.empty());
}

TEST_F(Launcher, OpensItemsWhateverTheirNamesHold)
{
    // Names with quotes, spaces, shell characters, a bare percent sign, a backslash and a two-byte
    // UTF-8 letter. Each must come through the encoding to an address and back unchanged.
    for (const char* name : {"a\"b c", "it's here", "semi;colon & $(x)", "100% \\ back", "caf\xC3\xA9"}) {
        fs::path folder = root / name;
        fs::create_directory(folder);
        opened.clear();
        ASSERT_EQ(OpenInFinder(folder.c_str()), 0) << name;
        ASSERT_EQ(opened.size(), 1u) << name;
        // Strict mode rejects characters that should have been escaped, so the address must arrive
        // fully encoded: a space as %20 and a percent sign as %25.
        QUrl url = QUrl::fromEncoded(QByteArray(opened[0].c_str()), QUrl::StrictMode);
        EXPECT_TRUE(url.isValid()) << opened[0];
        EXPECT_EQ(url.scheme(), "file");
        EXPECT_EQ(url.toLocalFile().toStdString(), folder.string()) << name;

        FileClass file = FileClassOfPath(folder.c_str());
        EXPECT_EQ(OpenInFinder(&file), 0);
        // The FileClass overload adds a second entry to the one from the path overload, because
        // the list is cleared only at the top of the loop.
        EXPECT_EQ(opened.size(), 2u);
    }
}

TEST_F(Launcher, OpeningReportsMissingItemsAndRefusals)
{
    EXPECT_EQ(OpenInFinder((root / "nothing here").c_str()), -43);
    EXPECT_EQ(OpenInFinder(""), -43);
    // The cast picks the path overload; a bare nullptr would fit the FileClass pointer just as
    // well.
    EXPECT_EQ(OpenInFinder(static_cast<const char*>(nullptr)), -43);
    // A missing item is noticed before the opener is asked. From here on the opener refuses, and
    // the same kind of call on an existing folder gives -10814.
    EXPECT_TRUE(opened.empty());
    openerAnswer = false;
    EXPECT_EQ(OpenInFinder(root.c_str()), -10814);
    EXPECT_EQ(LaunchURL("https://example.org/", nullptr), -10814);
}

TEST_F(Launcher, LaunchURLOpensOnlyAbsoluteAddresses)
{
    // The first byte is the length of the text after it, here 6 for Safari.
    const unsigned char safari[] = "\x06Safari";
    const unsigned char other[] = "\x05Other";
    // 20 characters plus 400 make 420, more than a length-prefixed string with its one-byte count
    // could hold. The address must reach the opener without being cut.
    const std::string longAddress = "https://example.org/" + std::string(400, 'p');
    struct Case
    {
        const char* url;
        // Null, Safari and another name lead to the same result: the address goes to the one
        // opener whichever browser is asked for.
        const unsigned char* browser;
        OSStatus result;
    } cases[] = {
        {"https://example.org/levels?x=1&y=2", nullptr, 0},
        {"https://example.org/levels", safari, 0},
        {"mailto:someone@example.org", other, 0},
        {longAddress.c_str(), safari, 0},
        {"", nullptr, -50},
        {"not a url", nullptr, -50},
        {"example.org/levels", safari, -50},
        {"http://exa mple.org/", nullptr, -50},
        {"http:", nullptr, -50},
        {"://example.org", nullptr, -50},
        {"https://example.org/\" & do shell script \"x", safari, -50},
    };
    for (const Case& c : cases) {
        opened.clear();
        EXPECT_EQ(LaunchURL(c.url, c.browser), c.result) << c.url;
        EXPECT_EQ(opened.size(), c.result == 0 ? 1u : 0u) << c.url;
        // The size check above does not stop the test when it fails, so the list is tested again
        // before its first entry is read.
        if (c.result == 0 && !opened.empty()) {
            EXPECT_EQ(opened[0], c.url);
        }
    }
    EXPECT_EQ(LaunchURL(nullptr, nullptr), -50);
}

TEST_F(Launcher, SearchesFindNothing)
{
    // The literal is split because "c" is a hexadecimal digit: written together, it would be read
    // as part of the \x0d escape. The count 0x0d is 13, the length of com.example.x.
    const unsigned char pane[] = "\x0d"
                                 "com.example.x";
    EXPECT_EQ(LaunchControlPanelByCreator(FourCC("ctrl")), -43);
    EXPECT_EQ(LaunchAppByCreator(0, 0, FourCC("TNHG"), FourCC("APPL")), -43);
    EXPECT_EQ(LaunchPreferencePane(pane), -43);
    // The failure codes differ between these calls: 1 here, -1 from LaunchLocalApp and -43 from
    // the others. A caller cannot test them all for the same value.
    EXPECT_EQ(LaunchApplicationByCreator(FourCC("TNHG"), FourCC("APPL")), 1);
    EXPECT_EQ(LaunchLocalApp(pane, 0), -1);
}

TEST_F(Launcher, AddressDialogOpensItsLinkAndEndsOnItsButton)
{
    // 0x1b is 27, the length of the message. The address below happens to have the same length,
    // and the count must change whenever the text does.
    const unsigned char message[] = "\x1b"
                                    "No force-feedback joystick.";
    const unsigned char url[] = "\x1b"
                                "https://example.org/rumble/";
    const unsigned char button[] = "\x02"
                                   "OK";
    NQP_ResponderClear();
    const size_t before = NQP_ResponderRecords().size();

    // The queued answers are used in order. This one finds its target by its text, the next one by
    // its command code.
    NQPResponse link;
    link.kind = kNQPRespondPress;
    link.text = "https://example.org/rumble/";
    NQP_ResponderQueue(link); // the link opens the address; the dialog stays
    NQPResponse ok;
    ok.kind = kNQPRespondPress;
    ok.command = FourCC("ok  ");
    NQP_ResponderQueue(ok);
    // A value set before the dialog applies to that dialog only: it goes from 7 back to -1 by the
    // time the call returns.
    dlogPARAMS.iconID = 7;
    EXPECT_EQ(LaunchURLDialog(message, url, button, 1), FourCC("ok  "));
    EXPECT_EQ(dlogPARAMS.iconID, -1); // the options were used up
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org/rumble/"}));

    const std::vector<NQPDialogRecord>& records = NQP_ResponderRecords();
    // The count is compared with the one taken before the call, so this holds whatever records
    // were there already.
    ASSERT_EQ(records.size(), before + 1);
    const NQPDialogRecord& rec = records.back();
    EXPECT_EQ(rec.width, 500);
    EXPECT_EQ(rec.height, 128);
    EXPECT_FALSE(rec.unanswered);
    ASSERT_FALSE(rec.texts.empty());
    EXPECT_EQ(rec.texts[0], "No force-feedback joystick.");
}

// A folder a designer asked to see opens; when nothing can show it, or it is
// not there, an alert names it and says why instead of nothing happening.
TEST_F(Launcher, AFolderNothingCanShowIsNamedInAnAlert)
{
    const std::string folder = (root / "Support \u00E9\u5854").string();
    fs::create_directories(folder);
    struct Case
    {
        const char* what;
        // `answer` is what the opener returns. `there` chooses between the real folder and a path
        // below it that does not exist.
        bool answer, there;
        OSStatus result;
        std::string says; // empty: no alert
    } cases[] = {
        {"opened", true, true, noErr, ""},
        {"no opener", false, true, -10814, "Nothing on this desktop opens folders"},
        {"gone", true, false, fnfErr, "it is not there"},
    };
    for (const Case& c : cases) {
        NQP_ResponderClear();
        openerAnswer = c.answer;
        const std::string path = c.there ? folder : folder + "/gone";
        // The answer is queued only where an alert is expected, because the alert needs something
        // to close it.
        if (!c.says.empty()) NQP_ResponderQueue(NQPResponse{kNQPRespondKey, "", 0, 0, 0, 0, 13});
        EXPECT_EQ(ShowFolderOrSay(path.c_str()), c.result) << c.what;
        const std::vector<NQPDialogRecord>& records = NQP_ResponderRecords();
        ASSERT_EQ(records.size(), c.says.empty() ? 0u : 1u) << c.what;
        if (c.says.empty()) continue;
        // The alert's words may be spread over several text items, so they are joined before the
        // search.
        std::string all;
        for (const std::string& t : records[0].texts)
            all += t + "\n";
        EXPECT_NE(all.find("The folder \"" + path + "\" cannot be shown"), std::string::npos) << all;
        EXPECT_NE(all.find(c.says), std::string::npos) << all;
        // The path is long and holds non-ASCII letters, yet no text of the alert may be cut off at
        // the edge.
        EXPECT_TRUE(records[0].clipped.empty()) << c.what;
        // Its title never holds a piece of the path (a window list shows it).
        EXPECT_EQ(records[0].cutTitle, "") << c.what;
        EXPECT_EQ(records[0].title.find('/'), std::string::npos) << records[0].title;
    }
}

// Revealing an item: the desktop's file manager is asked over D-Bus to show it
// selected, and its folder opens only when no file manager answers. The file
// manager is a stand-in on a private session bus that the tests start.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QThread>
#include <QUrl>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "NQ_FileClass.h"
#include "NQ_Launcher.h"
#include "NQP_Launch.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> opened;

bool RecordingOpener(const char* encodedUrl)
{
    opened.push_back(encodedUrl);
    return true;
}

// The file manager: records the URIs it is asked to show, and answers unless
// told to keep the caller waiting.
class FileManagerStandIn : public QDBusVirtualObject
{
  public:
    // Set before the object moves to its own thread and left alone afterwards. With false, a
    // request is recorded but gets no reply.
    bool answer = true;

    QString introspect(const QString&) const override { return QString(); }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.interface() != "org.freedesktop.FileManager1" || message.member() != "ShowItems")
            return false;
        {
            // The record is made, and the lock released, before the reply goes out. Once the
            // caller has its answer, the test is sure to find the item in the list.
            std::lock_guard<std::mutex> lock(mutex);
            for (const QString& uri : message.arguments().value(0).toStringList())
                shown.push_back(uri.toStdString());
        }
        if (answer) connection.send(message.createReply());
        // True even when no reply was sent: the message counts as handled, so no error goes back
        // and the caller waits until its own time limit.
        return true;
    }
    // Hands out a copy made under the lock, so the caller can look through it while further
    // requests arrive.
    std::vector<std::string> Shown()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return shown;
    }

  private:
    std::mutex mutex;
    std::vector<std::string> shown;
};

// The program of that name on the PATH, or "".
std::string OnPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    // Walks the entries between colons. For "a:b" the rounds start at 0 and 2, and the next start,
    // 4, lies past the length of 3 and ends the loop.
    for (size_t start = 0; start <= dirs.size();) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
        start = end + 1;
    }
    return "";
}

// A private session bus (no activatable services), started by the first test
// that needs it and ended with the program's tests; it also ends should the
// program die first.
class PrivateBus : public ::testing::Environment
{
  public:
    static PrivateBus& Get()
    {
        // googletest takes ownership of the environment and calls its TearDown after the tests, so
        // nothing here deletes it.
        static PrivateBus* bus =
            static_cast<PrivateBus*>(::testing::AddGlobalTestEnvironment(new PrivateBus));
        return *bus;
    }
    const std::string& Address()
    {
        // The daemon starts at the first request only. After a failure the id is -1, so no later
        // test tries again and each gets the empty address.
        if (pid == 0) Start();
        return address;
    }
    void TearDown() override
    {
        // The check matters because kill with -1 would signal every process the user may signal.
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
        if (!folder.empty()) fs::remove_all(folder);
    }

  private:
    void Start()
    {
        // Marks the start as failed until the fork succeeds, so the early returns below need no
        // handling of their own.
        pid = -1;
        const std::string daemon = OnPath("dbus-daemon");
        char templ[] = "/tmp/nq_bus_XXXXXX";
        if (daemon.empty() || !mkdtemp(templ)) return;
        folder = templ;
        const std::string config = folder + "/bus.conf";
        std::ofstream(config)
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:dir="
            << folder
            << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
               "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
               "<allow own=\"*\"/></policy></busconfig>\n";
        const std::string configArg = "--config-file=" + config;
        // Without forking, the daemon keeps the id of the child started here, which TearDown later
        // signals and waits for.
        const char* argv[] = {daemon.c_str(), configArg.c_str(), "--nofork", "--print-address", nullptr};
        int out[2];
        // Both ends close by themselves when the daemon is executed. The copy that dup2 makes as
        // standard output does not carry the flag and stays open.
        if (pipe2(out, O_CLOEXEC) != 0) return;
        const pid_t parent = getpid();
        pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            // The parent may have ended before the line above took effect, and then no signal
            // would come. A changed parent id shows that.
            if (getppid() != parent) _exit(1);
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(out[1], 1);
            dup2(quiet, 2);
            execv(argv[0], const_cast<char**>(argv));
            // Reached only if the daemon could not be executed. _exit leaves at once, without
            // running the exit handlers inherited from the test program.
            _exit(127);
        }
        // The parent must give up its writing end, or the read below would never see the end of
        // the data should the daemon die without printing.
        close(out[1]);
        // The daemon prints its address once it listens.
        char c;
        // Stops at the end of the line, since the daemon keeps running with its output open. If it
        // ends early the address stays empty, which SetUp reports.
        while (pid > 0 && read(out[0], &c, 1) == 1 && c != '\n')
            address.push_back(c);
        close(out[0]);
    }

    pid_t pid = 0; // 0 not started, -1 ended or failed
    std::string folder, address;
};

class Reveal : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Only variables that are set get saved. TearDown removes both and then puts back the
        // saved ones, so one that was unset ends up unset again.
        for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"})
            if (const char* v = std::getenv(name)) saved.emplace_back(name, v);
        ASSERT_FALSE(PrivateBus::Get().Address().empty()) << "dbus-daemon did not start";
        setenv("DBUS_SESSION_BUS_ADDRESS", PrivateBus::Get().Address().c_str(), 1);
        char templ[] = "/tmp/nq_reveal_XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        root = templ;
        fs::create_directories(root / "a \"b\" c");
        // The spaces, the quotes and the number sign must be escaped in an address; a bare # would
        // cut the path off as a fragment.
        item = root / "a \"b\" c" / "level file #1";
        std::ofstream(item) << "x";
        opened.clear();
        NQP_SetURLOpener(RecordingOpener);
    }
    void TearDown() override
    {
        StopStandIn();
        NQP_SetURLOpener(nullptr);
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        unsetenv("XDG_RUNTIME_DIR");
        for (const auto& [name, value] : saved)
            setenv(name.c_str(), value.c_str(), 1);
        fs::remove_all(root);
    }

    // The stand-in takes the file manager's name on the private bus; it runs
    // on its own thread, as another program would.
    void StartStandIn(bool answer)
    {
        standIn = new FileManagerStandIn;
        // Set while no other thread can see the object yet.
        standIn->answer = answer;
        thread.start();
        standIn->moveToThread(&thread);
        QDBusConnection bus = QDBusConnection::connectToBus(
            QString::fromStdString(PrivateBus::Get().Address()), "file manager stand-in");
        ASSERT_TRUE(bus.isConnected());
        // The object is registered before the name is taken, so whoever finds the name also finds
        // something that answers.
        ASSERT_TRUE(bus.registerVirtualObject("/org/freedesktop/FileManager1", standIn));
        ASSERT_TRUE(bus.registerService("org.freedesktop.FileManager1"));
    }
    void StopStandIn()
    {
        if (!standIn) return;
        // The order matters: the connection is closed so that no new requests come in, then the
        // thread ends, and only then is the object it was running deleted.
        QDBusConnection::disconnectFromBus("file manager stand-in");
        thread.quit();
        thread.wait();
        delete standIn;
        standIn = nullptr;
    }

    // The address of the folder around the item, encoded, which is what the opener should get when
    // the item itself cannot be shown.
    std::string FolderURL() const
    {
        return QUrl::fromLocalFile(QString::fromStdString(item.parent_path().string()))
            .toEncoded()
            .toStdString();
    }

    std::vector<std::pair<std::string, std::string>> saved;
    fs::path root, item;
    FileManagerStandIn* standIn = nullptr;
    QThread thread;
};

TEST_F(Reveal, TheFileManagerShowsTheItemSelected)
{
    StartStandIn(true);
    ASSERT_EQ(RevealInFinder(item.c_str()), 0);
    const std::vector<std::string> shown = standIn->Shown();
    ASSERT_EQ(shown.size(), 1u);
    const QUrl url = QUrl::fromEncoded(QByteArray(shown[0].c_str()), QUrl::StrictMode);
    EXPECT_TRUE(url.isValid()) << shown[0];
    EXPECT_EQ(url.toLocalFile().toStdString(), item.string());
    EXPECT_TRUE(opened.empty()) << "the folder opened as well";

    FileClass file = FileClassOfPath(item.c_str());
    EXPECT_EQ(RevealInFinder(&file), 0);
    EXPECT_EQ(standIn->Shown().size(), 2u);
    EXPECT_TRUE(opened.empty());
}

TEST_F(Reveal, TheFolderOpensWhenNoFileManagerAnswers)
{
    enum Bus { kNoFileManager, kNoBus, kSilentFileManager };
    for (Bus bus : {kNoFileManager, kNoBus, kSilentFileManager}) {
        SCOPED_TRACE(bus);
        if (bus == kNoBus) {
            // With the address gone, a client would look for a bus in the runtime directory.
            // Pointing that at the test's folder, which holds no socket, leaves no bus to find.
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
            setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
        } else {
            // Also brings the bus back for the silent file manager, after the round before has
            // removed its address.
            setenv("DBUS_SESSION_BUS_ADDRESS", PrivateBus::Get().Address().c_str(), 1);
        }
        // One that takes the request and never answers holds the caller a second at most.
        if (bus == kSilentFileManager) StartStandIn(false);
        opened.clear();
        ASSERT_EQ(RevealInFinder(item.c_str()), 0);
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0], FolderURL());
    }
    // The silent file manager did get the request, so the folder opened as a fallback after asking
    // and not instead of it.
    EXPECT_EQ(standIn->Shown().size(), 1u);
}

TEST_F(Reveal, NothingThereIsReported)
{
    StartStandIn(true);
    // A missing item is reported before anyone is asked: neither the running file manager nor the
    // opener hears of it.
    EXPECT_EQ(RevealInFinder((root / "nothing here").c_str()), -43);
    EXPECT_EQ(RevealInFinder(""), -43);
    EXPECT_TRUE(standIn->Shown().empty());
    EXPECT_TRUE(opened.empty());
}

} // namespace

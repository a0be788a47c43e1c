// The two tools on good and bad command lines: --help answers with the usage,
// an unknown option is refused with status 2, a path that cannot be a folder
// gives a message and status 1, and nothing ever ends on an uncaught error.
#include "SampleTestEnv.h"

#include "NQ_World.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

namespace {

struct ToolRun
{
    int status; // the exit status, or -1 when the program did not exit by itself
    std::string output;
};

// Runs the program with the arguments in the folder `in`, stdout and stderr together.
ToolRun RunIn(const std::string& in, const std::string& program, const std::vector<std::string>& args)
{
    static int runs = 0;
    const std::string out =
        SampleOut() + "/command-" + std::to_string(::getpid()) + "-" + std::to_string(++runs) + ".txt";
    std::string command = "cd " + Quote(in) + " && " + Quote(program);
    for (const std::string& a : args)
        command += " " + Quote(a);
    command += " > " + Quote(out) + " 2>&1";
    const int status = std::system(command.c_str());
    ToolRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadBytes(out)};
    std::remove(out.c_str());
    return run;
}

// A run started as a shell starts it under `ulimit -f`: files limited to
// `bytes`, SIGXFSZ at its default, stdout into the file `out`, each of `env`
// set; what it said on stderr, its exit status and the signal that ended it
// (0 for none).
struct LimitedRun
{
    int signal = -1, status = -1;
    std::string said;
};

LimitedRun RunLimited(const std::vector<std::string>& arguments, rlim_t bytes, const std::string& out,
                      const std::map<std::string, std::string>& env = {})
{
    std::vector<std::string> all = arguments;
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    LimitedRun r;
    int fds[2];
    if (pipe(fds) != 0) return r;
    const pid_t pid = fork();
    if (pid == 0) {
        const int file = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(file, 1);
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        rlimit limit;
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
        signal(SIGXFSZ, SIG_DFL);
        for (const auto& [name, value] : env)
            setenv(name.c_str(), value.c_str(), 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    char buffer[512];
    for (ssize_t n = 0; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        r.said.append(buffer, size_t(n));
    close(fds[0]);
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid) {
        r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return r;
}

} // namespace

// Each program started from a shell under a file-size limit writes past it:
// the write fails and is said with the way out, with its status, and the
// program is not ended by SIGXFSZ: the sample game written and installed,
// each text form of TarnLevelText, its merge driver (ours as it was) and the
// levels checker.
TEST(ToolCommandLines, AWritePastAFileSizeLimitIsSaidNotASignal)
{
    const std::string work = SampleOut() + "/file-size-limit";
    std::error_code ignored;
    fs::remove_all(work, ignored);
    fs::create_directories(work);
    const std::string tooLarge = "it is too large for the limits set on this program or its disk";
    const std::string runAgain =
        "Run it again without that file-size limit (ulimit -f), or on a disk that takes larger files.";
    const std::string levels = CustomLevels(kSamplePlainFileName);
    WorldPlaces places;
    places.places["Garden Shed"] = {30, 2};
    ASSERT_EQ(SaveWorldPlaces(work, places), 0);
    const std::string ours = work + "/ours.plist";
    fs::copy_file(levels + "/Garden Path.plist", ours);
    const std::string oursBytes = ReadBytes(ours);
    ASSERT_GT(oursBytes.size(), 512u);
    const std::string game = (fs::path(TARN_SAMPLE_GAME).parent_path() / "TarnStandInGame").string();
    const std::string notText = "TarnLevelText: the text could not be written: ";
    struct Case
    {
        std::vector<std::string> command;
        rlim_t bytes;
        std::string says; // the start of its line on stderr
        std::map<std::string, std::string> env;
    } cases[] = {
        {{TARN_SAMPLE_GAME, "--settings", TARN_SETTINGS_FILE, work + "/game"},
         4096,
         "Could not copy the game program \"" + game + "\": ",
         {}},
        {{TARN_SAMPLE_GAME, "--settings", TARN_SETTINGS_FILE, "--install"},
         4096,
         "Could not copy the game program \"" + game + "\": ",
         {{"XDG_DATA_HOME", work + "/data"}}},
        {{TARN_LEVEL_TEXT, "--settings", TARN_SETTINGS_FILE, levels + "/Garden Path.plist"}, 0, notText, {}},
        {{TARN_LEVEL_TEXT, "--settings", TARN_SETTINGS_FILE, "set",
          levels + "/Piece Sets/Garden Bricks.plist"},
         0,
         notText,
         {}},
        {{TARN_LEVEL_TEXT, "--settings", TARN_SETTINGS_FILE, "sky", levels + "/Sky Maps/Garden Sky.plist"},
         0,
         notText,
         {}},
        {{TARN_LEVEL_TEXT, "--settings", TARN_SETTINGS_FILE, "options", levels + "/Options.txt"},
         0,
         notText,
         {}},
        {{TARN_LEVEL_TEXT, "--settings", TARN_SETTINGS_FILE, "places", work + "/World.places"},
         0,
         notText,
         {}},
        {{TARN_LEVEL_TEXT, "--settings", TARN_SETTINGS_FILE, "merge", levels + "/Garden Path.plist", ours,
          levels + "/Garden Path.plist", "Garden Path.plist"},
         512,
         "TarnLevelText: the level \"Garden Path.plist\" was not merged: the merged level could not be "
         "written: ",
         {}},
        {{TARN_CHECK_LEVELS, "--settings", TARN_SETTINGS_FILE, levels},
         0,
         "TarnCheckLevels: the report could not be written whole: ",
         {}},
    };
    for (const Case& c : cases) {
        std::string line = fs::path(c.command[0]).filename().string();
        for (size_t i = 3; i < c.command.size(); ++i)
            line += " " + fs::path(c.command[i]).filename().string();
        SCOPED_TRACE(line);
        const LimitedRun run = RunLimited(c.command, c.bytes, work + "/out.txt", c.env);
        EXPECT_EQ(run.signal, 0) << run.said;
        EXPECT_EQ(run.status, 1) << run.said;
        EXPECT_NE(run.said.find(c.says + tooLarge + ". " + runAgain), std::string::npos) << run.said;
        EXPECT_EQ(run.said.find("could not be read or written"), std::string::npos) << run.said;
    }
    EXPECT_EQ(ReadBytes(ours), oursBytes) << "the merge driver changed ours";
}

TEST(ToolCommandLines, HelpUnknownOptionsAndBadPaths)
{
    const std::string work = SampleOut() + "/command-lines";
    std::error_code ignored;
    fs::remove_all(work, ignored);
    fs::create_directories(work);
    const std::string aFile = work + "/a file";
    WriteBytes(aFile, "not a folder");

    struct Case
    {
        const char* program;
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {TARN_SAMPLE_GAME, {"--help"}, 0, "usage: TarnSampleGame"},
        {TARN_SAMPLE_GAME, {"--bogus"}, 2, "unknown option --bogus"},
        {TARN_SAMPLE_GAME, {"-x", "out"}, 2, "unknown option -x"},
        {TARN_SAMPLE_GAME, {}, 2, "usage: TarnSampleGame"},
        {TARN_SAMPLE_GAME, {"one", "two"}, 2, "more than one folder"},
        {TARN_SAMPLE_GAME, {"out", "--settings"}, 2, "--settings needs a path"},
        {TARN_SAMPLE_GAME, {"--resources", aFile}, 1, "Cannot make the folder"},
        {TARN_SAMPLE_GAME, {aFile}, 1, "Cannot make the folder"},
        {TARN_SAMPLE_GAME, {aFile + "/inside"}, 1, "Cannot make the folder"},
        {TARN_CHECK_LEVELS, {"--help"}, 0, "usage: TarnCheckLevels"},
        {TARN_CHECK_LEVELS, {"--bogus", "x"}, 2, "unknown option --bogus"},
        {TARN_CHECK_LEVELS, {}, 2, "no levels file"},
        {TARN_CHECK_LEVELS, {"a", "b", "c"}, 2, "more than a levels file"},
        {TARN_CHECK_LEVELS, {aFile}, 1, "not a levels file folder"},
    };
    for (const Case& c : cases) {
        std::string line = fs::path(c.program).filename().string();
        for (const std::string& a : c.args)
            line += " " + a;
        const ToolRun run = RunIn(work, c.program, c.args);
        EXPECT_EQ(run.status, c.status) << line << "\n" << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << line << "\n" << run.output;
    }
    // A damaged settings file is named, its keys are not shown.
    const std::string damaged = work + "/damaged settings.plist";
    WriteBytes(damaged, "<dict><key>Built-in Key</key><string>q7Secret9</string><key>Options Key</key>"
                        "<string>w3Hidden8</string><key>Key Mask</key><string>NOTAVALIDMASK</string></dict>");
    for (const char* program : {TARN_SAMPLE_GAME, TARN_CHECK_LEVELS}) {
        const ToolRun run = RunIn(work, program, {"out", "--settings", damaged});
        EXPECT_NE(run.status, 0) << program;
        EXPECT_NE(run.output.find("damaged settings.plist"), std::string::npos) << run.output;
        for (const char* value : {"q7Secret9", "w3Hidden8", "NOTAVALIDMASK"})
            EXPECT_EQ(run.output.find(value), std::string::npos) << program << " showed " << value;
    }
    fs::remove(damaged);

    // Nothing was written by a command line that was refused or only asked for help.
    std::vector<std::string> made;
    for (const auto& e : fs::directory_iterator(work))
        made.push_back(e.path().filename().string());
    EXPECT_EQ(made, std::vector<std::string>{"a file"});
}
